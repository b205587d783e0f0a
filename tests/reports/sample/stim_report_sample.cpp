// Writes two sample stimulation reports for a person to look at: a Basic tDCS and an
// Advanced protocol, each with six field views, their PDFs and the PDF pages as PNG.
// The field views are captures of the head model's 3D scene with the montage coloured on
// it (run on the xcb platform, under xvfb-run without a display); elsewhere drawn pictures
// stand in for them.
//
// Usage: stim_report_sample <output folder>
#include "asyncviewprinter.h"
#include "fieldviewfixture.h"
#include "stimsessionreport.h"

#include "recording/channellayoutstore.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include "signalspy.h"

#include <cstdio>

namespace {

// A stand-in for one capture of the field view: a head outline seen from one direction
// with a field hot spot under the stimulating electrode.
QPixmap fieldView(int view, QPointF hotSpot)
{
    QPixmap picture(640, 480);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient field(hotSpot, 170);
    field.setColorAt(0.0, QColor(230, 20, 0));
    field.setColorAt(0.3, QColor(255, 240, 0));
    field.setColorAt(0.6, QColor(0, 230, 255));
    field.setColorAt(1.0, QColor(0, 0, 110));
    painter.setBrush(field);
    painter.setPen(QPen(QColor(59, 60, 65), 3));
    const bool side = view == StimSessionReport::Left || view == StimSessionReport::Right;
    painter.drawEllipse(QPointF(320, 240), side ? 230 : 190, 200);
    painter.setPen(QColor(59, 60, 65));
    // The label is picked by index, so view must be 0 to 5, and the names are in the order the
    // view numbers are read in.
    static const char *const names[] = {"Top", "Bottom", "Front", "Back", "Left", "Right"};
    painter.drawText(QRectF(0, 440, 640, 30), Qt::AlignCenter, QString::fromLatin1(names[view]));
    return picture;
}

bool writeReport(const QString &folder, const ProtocolTemplate &t, const QString &label)
{
    // The folder is emptied first, so snapshots, pages and page pictures from an earlier run
    // cannot mix into this report.
    QDir(folder).removeRecursively();
    StimSessionReport report;
    report.setReportDirectory(folder);
    // Fixed date, operator, subject and device values make every run write the same report apart
    // from the pictures.
    report.setDate(QDateTime(QDate(2026, 12, 14), QTime(11, 5, 0)));
    report.setOperatorAndSubject(QStringLiteral("Operator A"), QStringLiteral("Subject 017"));
    report.setDeviceInfo(QStringLiteral("Tessarin"), QStringLiteral("00:07:80:0A:1B:2C"), QStringLiteral("321"),
                         QStringLiteral("1.4.10"));
    report.setProtocolTemplate(t);
    report.setSnapshotLabel(label);
    // The report folders are made before the snapshot folder; if the snapshot folder cannot be
    // made, the report is given up and false returned.
    report.generateDirectoryStructure();
    if (!report.generateEFieldSnapshotsDirectory())
        return false;
    // One hot-spot position for each view index 0 to 5, used only when the 3D capture could not be
    // opened.
    const QPointF spots[6] = {{250, 200}, {390, 260}, {250, 180}, {390, 180}, {260, 170}, {380, 170}};
    fieldviews::Capture capture;
    // open decides once for all six views: either every view is a scene capture or every view is a
    // drawn picture.
    const bool captured = capture.open(t);
    for (int v = 0; v < 6; ++v)
        report.saveSnapshot(v, captured ? capture.capture(v) : fieldView(v, spots[v]));
    // The spy is made before generateReport so a printFinished sent during that call is not
    // missed; its second argument is the success flag read below.
    SignalSpy printed(report.printer(), &AsyncViewPrinter::printFinished);
    // The second true also asks for the PDF, which is printed after the call returns; a failed
    // call, no signal within the timeout or a false flag each make the whole report fail.
    if (!report.generateReport(true, true) || !printed.wait(testutil::WorkTimeoutMs) || !printed.first().at(1).toBool())
        return false;
    // pdftoppm writes page-1.png and so on beside the PDF at 60 dpi; its exit status is not
    // checked, so a missing tool still counts as success.
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                   folder + QStringLiteral("/report.pdf"),
                                                   folder + QStringLiteral("/page")});
    std::printf("report: %s/report.html and report.pdf\n", qPrintable(folder));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument, the output goes to stim-report-sample under the current directory;
    // mkpath also creates any missing parent folders.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/stim-report-sample";
    QDir().mkpath(out);
    // Set before any template is built; the report test shows that a report made under device type
    // 5 has a template with no channel positions.
    ChannelLayoutStore::setDeviceType(1);

    ProtocolTemplate basic;
    basic.name = QStringLiteral("Motor cortex tDCS");
    basic.protocolType = ProtocolSessionConfiguration::Basic;
    basic.protocolBasicType = ProtocolSessionConfiguration::tDCS;
    basic.stimulationDuration = 1200;
    basic.rampUpDuration = 30;
    basic.rampDownDuration = 30;
    basic.preEEG = 60;
    basic.postEEG = 60;
    // The eight position codes fill electrodes 0 to 7 in order; the field-view test marks
    // electrodes 0 and 1 as C3 and C4.
    basic.setChannelPositions({10017, 10021, 10000, 10002, 10019, 10028, 10030, 10009});
    // 1000 is shown in the page's Amp (uA) column, so the anode drives 1 mA; the return electrode
    // takes 100 in the Return % column.
    basic.electrodes[0].electrodeTypeBasic = ProtocolElectrode::BasicAnodal;
    basic.electrodes[0].ampValue = 1000;
    basic.electrodes[1].electrodeTypeBasic = ProtocolElectrode::BasicReturn;
    basic.electrodes[1].retValue = 100;
    for (int i = 2; i < 8; ++i)
        basic.electrodes[i].electrodeTypeBasic = ProtocolElectrode::BasicEEG;

    // The advanced template starts as a copy of the basic one, so positions, durations and pre and
    // post EEG times carry over, and only the advanced fields are set below.
    ProtocolTemplate advanced = basic;
    advanced.name = QStringLiteral("Alpha tACS + tDCS");
    advanced.protocolType = ProtocolSessionConfiguration::Advanced;
    advanced.trnsFiltering = ProtocolSessionConfiguration::BANDPASS;
    advanced.fc1tRNS = 100;
    advanced.fc2tRNS = 500;
    // All eight are made EEG first, then electrodes 4 and 0 become stimulation and electrode 1 the
    // return, so no electrode is left with an unset advanced type.
    for (int i = 0; i < 8; ++i)
        advanced.electrodes[i].electrodeTypeAdv = ProtocolElectrode::AdvancedEEG;
    advanced.electrodes[4].electrodeTypeAdv = ProtocolElectrode::AdvancedStimulation;
    // Electrodes 4 and 0 get opposite direct offsets (+500 and -500) and the same 750 alternating
    // amplitude at 10 Hz, with phases 0 and 180, so their alternating parts run in antiphase.
    advanced.electrodes[4].Atdcs = 500;
    advanced.electrodes[4].Atacs = 750;
    advanced.electrodes[4].Ftacs = 10.0;
    advanced.electrodes[4].Ptacs = 0;
    advanced.electrodes[0].electrodeTypeAdv = ProtocolElectrode::AdvancedStimulation;
    advanced.electrodes[0].Atdcs = -500;
    advanced.electrodes[0].Atacs = 750;
    advanced.electrodes[0].Ftacs = 10.0;
    advanced.electrodes[0].Ptacs = 180;
    advanced.electrodes[1].electrodeTypeAdv = ProtocolElectrode::AdvancedReturn;

    // && stops at the first failure: if the basic report fails, the advanced one is not written
    // and the program exits with 1.
    const bool ok = writeReport(out + QStringLiteral("/basic"), basic, QStringLiteral("C3-C4"))
                    && writeReport(out + QStringLiteral("/advanced"), advanced, QStringLiteral("Cz & C3"));
    return ok ? 0 : 1;
}
