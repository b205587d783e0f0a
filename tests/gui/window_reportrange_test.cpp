// Generate Report as a user meets it, with the real reader and offline engine: From and
// To typed into the page, the button clicked, the confirmation answered by a click. A
// range that ends before it starts, a user's files of the working copy's names beside
// the recording, a temporary folder or a recording folder that cannot be written, and
// the spectrum plots of recordings of known sines at 500 and 1000 samples per second.
#include "guitestprobe.h"
#include "readonlyrun.h"
#include "testutil.h"
#include "window_report_fixture.h"
#include "windowtesthelpers.h"

#include "recording/edfwriter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include "signalspy.h"
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

using windowtest::widget;

namespace
{
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A 20-second recording, rec.easy and rec.info, in `folder`; the ".info" path (empty on
// failure).
QString writeRecording(const QString &folder)
{
    timeplotfixture::Recording recording;
    recording.seconds = 20;
    return recording.write(folder + QStringLiteral("/rec"));
}

// Once the report's confirmation is up, clicks its button of that name with the mouse;
// gives up after about two seconds, or when `owner` goes. `asked` (when given) learns
// that it was asked.
void answerConfirmation(QObject *owner, const QString &buttonName, bool *asked = nullptr)
{
    auto *timer = new QTimer(owner);
    auto attempts = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        const bool confirmation =
            dialog && dialog->contentText().startsWith(QStringLiteral("Report will be generated"));
        if (!confirmation && ++*attempts < 200)
            return;
        timer->stop();
        timer->deleteLater();
        if (!confirmation)
            return;
        if (asked)
            *asked = true;
        if (auto *button = dialog->findChild<QAbstractButton *>(buttonName))
            QTest::mouseClick(button, Qt::LeftButton);
    });
    timer->start(10);
}

// The texts of the message boxes on screen (the window's own status dialogs included).
QStringList shownBoxes()
{
    QStringList texts;
    for (QWidget *w : windowtest::shownWindowsOfClass("Dialog")) {
        if (w->inherits("OutputProgressDialog"))
            continue;
        auto *d = static_cast<Dialog *>(w);
        texts << (d->questionText().isEmpty() ? d->contentText()
                                              : d->contentText() + QStringLiteral("|") + d->questionText());
    }
    return texts;
}

// With VEYRA_REPORT_PICTURES set, the message boxes on screen are kept there as
// <name>-<n>.png for a person to look at.
void keepBoxPictures(const QString &name)
{
    const QString keep = qEnvironmentVariable("VEYRA_REPORT_PICTURES");
    if (keep.isEmpty())
        return;
    int n = 0;
    for (QWidget *box : windowtest::shownWindowsOfClass("Dialog"))
        if (!box->inherits("OutputProgressDialog"))
            box->grab().save(keep + QStringLiteral("/%1-%2.png").arg(name).arg(n++));
}

// A user's entry in a field of the page: a click into it, its text selected and typed
// over, then Tab to the next field.
void typeInto(QAbstractSpinBox *box, const QString &text)
{
    windowtest::reveal(box);
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(windowtest::pressKeyIn(box, Qt::Key_A, Qt::ControlModifier)) << "a click into the field";
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

void typeTime(QTimeEdit *edit, const QString &text)
{
    typeInto(edit, text);
    ASSERT_EQ(edit->time().toString(QStringLiteral("HH:mm:ss")), text);
}

void typeNumber(QDoubleSpinBox *box, const QString &text)
{
    typeInto(box, text);
    ASSERT_DOUBLE_EQ(box->value(), text.toDouble());
}

// The page's window-length choice, picked from its list with the mouse and the keys.
void chooseWindowLength(GUI &window, const QString &seconds)
{
    auto *combo = widget<QComboBox>(window, "comboBoxFeatureWindow_5");
    windowtest::reveal(combo);
    const int target = combo->findText(seconds);
    ASSERT_GE(target, 0);
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *list = combo->view();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }, testutil::WorkTimeoutMs));
    // The open list holds the focus.
    ASSERT_TRUE(windowtest::pressKeyIn(list, Qt::Key_Home));
    for (int i = 0; i < target; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(combo->currentText(), seconds);
    ASSERT_EQ(widget<QComboBox>(window, "comboBoxFeatureWindow")->currentText(), seconds);
}

// A window on screen with the recording at `info` opened through its Open button.
struct OpenWindow
{
    explicit OpenWindow(const QString &info) : window(windowtest::makeWindow())
    {
        window->resize(1032, 788);
        chain = std::make_unique<reportfixture::ReportChain>(window.get());
        opened = chain->linked() && chain->open(info) && windowtest::showActive(*window);
    }
    ~OpenWindow()
    {
        for (QWidget *box : windowtest::shownWindowsOfClass("Dialog"))
            box->close();
    }

    // Types the range, clicks Generate Report and, when asked, confirms with a click.
    void generate(const QString &from, const QString &to, bool confirm = true, bool *asked = nullptr)
    {
        typeTime(widget<QTimeEdit>(*window, "timeEditFrom"), from);
        typeTime(widget<QTimeEdit>(*window, "timeEditTo"), to);
        auto *button = widget<QPushButton>(*window, "btnGenerateReport");
        windowtest::reveal(button);
        answerConfirmation(window.get(), confirm ? QStringLiteral("buttonAccept") : QStringLiteral("buttonReject"), asked);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::unique_ptr<GUI> window;
    std::unique_ptr<reportfixture::ReportChain> chain;
    bool opened = false;
};

// Samples of a sum of sines, one frequency per channel (Hz, amplitude in µV).
struct Sines
{
    int rate = 500;
    int seconds = 20;
    QVector<double> hz{10.0, 15.0, 25.0, 10.0, 15.0, 25.0, 10.0, 15.0};
    double amplitude = 20.0;

    // Writes base + ".easy" and base + ".info" (with the rate); returns the ".info" path.
    QString write(const QString &base) const
    {
        timeplotfixture::Recording recording;
        recording.seconds = 1;
        recording.accelerometer = false;
        const QString info = recording.write(base);
        if (info.isEmpty())
            return QString();
        QByteArray header = readAll(info);
        header.replace("EEG sampling rate: 500", "EEG sampling rate: " + QByteArray::number(rate));
        QFile h(info);
        if (!h.open(QIODevice::WriteOnly | QIODevice::Truncate) || h.write(header) != header.size())
            return QString();
        h.close();
        QByteArray out;
        qint32 v[8];
        const int step = 1000 / rate;
        for (int k = 0; k < seconds * rate; ++k) {
            for (int c = 0; c < 8; ++c)
                v[c] = qint32(std::lround(amplitude * 1000.0 * std::sin(2 * M_PI * hz.at(c) * k / rate + c)));
            appendEasyLine(out, v, 8, 0xFFFFFFFFu, nullptr, nullptr, 0, 1700000000000ull + quint64(k) * step);
        }
        QFile easy(base + QStringLiteral(".easy"));
        if (!easy.open(QIODevice::WriteOnly | QIODevice::Truncate) || easy.write(out) != out.size())
            return QString();
        return info;
    }
};

// Columns of the bottom axis's major tick marks in a report plot: the backbone is the
// long black row under the canvas, the ticks the black runs that hang from it.
QVector<int> tickColumns(const QImage &image)
{
    auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 80; };
    int backbone = -1;
    for (int y = image.height() - 1; y > image.height() / 2 && backbone < 0; --y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x)
            run = dark(x, y) ? run + 1 : 0, backbone = run > image.width() / 2 ? y : backbone;
    }
    QVector<int> ticks;
    if (backbone < 0)
        return ticks;
    for (int x = 0; x < image.width(); ++x) {
        int length = 0;
        while (backbone + 1 + length < image.height() && dark(x, backbone + 1 + length))
            ++length;
        // Major ticks are longer than minor ones; labels start further down.
        if (length >= 6 && length <= 20)
            ticks << x;
    }
    return ticks;
}

// Column of the curve's highest point (the smallest row holding red).
int peakColumn(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80)
                return x;
        }
    return -1;
}
} // namespace

// From later than To, or the same time: the user is told, and nothing is started.
TEST(WindowReportRange, AStartThatIsNotBeforeTheEndIsExplained)
{
    QTemporaryDir dir;
    const QString info = writeRecording(dir.path());
    ASSERT_FALSE(info.isEmpty());
    OpenWindow w(info);
    ASSERT_TRUE(w.opened);
    SignalSpy copies(w.window.get(), SIGNAL(requestCreateTemporaryFile(int,int)));
    SignalSpy parameters(w.window.get(), SIGNAL(requestOfflineParametersUpdate(IOfflineProcessing::Parameterization)));

    struct Case { const char *from, *to; };
    for (const Case &c : {Case{"00:00:15", "00:00:05"}, Case{"00:00:10", "00:00:10"}}) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        bool asked = false;
        w.generate(QString::fromLatin1(c.from), QString::fromLatin1(c.to), false, &asked);
        QCoreApplication::processEvents();
        EXPECT_EQ(shownBoxes(), QStringList{QStringLiteral(
                                    "The report cannot be generated: its start (From) must come before its end (To).")});
        EXPECT_FALSE(asked);
        EXPECT_EQ(copies.count(), 0);
        EXPECT_EQ(parameters.count(), 0);
        keepBoxPictures(QStringLiteral("range-%1").arg(QString::fromLatin1(c.from).remove(QLatin1Char(':'))));
        windowtest::closeMessageBoxes(*w.window);
    }
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"rec.easy", "rec.info"}));
}

// Files of the user's with the working copy's names beside the recording: the report is
// made, they stay as they were, and one box (the outcome) is shown.
TEST(WindowReportRange, AUsersFilesOfTheCopysNamesAreLeftAlone)
{
    QTemporaryDir dir;
    const QString info = writeRecording(dir.path());
    ASSERT_FALSE(info.isEmpty());
    for (const char *name : {"/rec_temp.easy", "/rec_temp.info", "/rec_temp.stim"}) {
        QFile f(dir.path() + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("my own notes");
    }
    OpenWindow w(info);
    ASSERT_TRUE(w.opened);
    reportfixture::Browser browser;
    SignalSpy reduced(w.chain->reader, SIGNAL(reducedFileFinished(QString,int,bool,bool)));
    SignalSpy cleared(w.window.get(), SIGNAL(offlineProcessingClearData()));
    w.generate(QStringLiteral("00:00:02"), QStringLiteral("00:00:12"));
    ASSERT_TRUE(cleared.wait(testutil::WorkTimeoutMs));
    w.chain->settle();

    ASSERT_EQ(reduced.count(), 1);
    EXPECT_FALSE(reduced.at(0).at(3).toBool());
    // The working copy was made elsewhere and is gone again.
    const QString copy = reduced.at(0).at(0).toString();
    EXPECT_NE(QFileInfo(copy).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath()));
    const QString folder = QStringLiteral("rec_00_00_02-00_00_12");
    EXPECT_TRUE(QFileInfo(dir.path() + QLatin1Char('/') + folder + QStringLiteral("/report.html")).isFile());
    EXPECT_EQ(browser.urls.size(), 1);
    for (const char *name : {"/rec_temp.easy", "/rec_temp.info", "/rec_temp.stim"})
        EXPECT_EQ(readAll(dir.path() + QLatin1String(name)), QByteArray("my own notes")) << name;
    EXPECT_EQ(entriesOf(dir.path()),
              (QStringList{"rec.easy", "rec.info", folder, "rec_temp.easy", "rec_temp.info", "rec_temp.stim"}));
    const QStringList boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("Report successfully generated"))) << boxes.first().toStdString();
    keepBoxPictures(QStringLiteral("usersfiles"));
}

// The working copy cannot be made (the temporary folder cannot be written): one box,
// the one that says why.
TEST(WindowReportRange, ACopyThatCannotBeMadeShowsOneBox)
{
    QTemporaryDir dir;
    const QString info = writeRecording(dir.path());
    ASSERT_FALSE(info.isEmpty());
    QFile plain(dir.path() + QStringLiteral("/plainfile"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString badTemp = dir.path() + QStringLiteral("/plainfile");
    const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray before = qgetenv("TMPDIR");
    auto restore = qScopeGuard([wasSet, before] { wasSet ? qputenv("TMPDIR", before) : qunsetenv("TMPDIR"); });

    OpenWindow w(info);
    ASSERT_TRUE(w.opened);
    qputenv("TMPDIR", QFile::encodeName(badTemp));
    SignalSpy reduced(w.chain->reader, SIGNAL(reducedFileFinished(QString,int,bool,bool)));
    SignalSpy analyses(w.window.get(), SIGNAL(requestOfflineProcessing(QString,int,bool)));
    w.generate(QStringLiteral("00:00:02"), QStringLiteral("00:00:12"));
    ASSERT_TRUE(reduced.count() > 0 || reduced.wait(testutil::WorkTimeoutMs));
    w.chain->settle();
    EXPECT_EQ(analyses.count(), 0);
    EXPECT_EQ(shownBoxes(), QStringList{QStringLiteral("The temporary copy for the report cannot be made: the folder %1 "
                                                       "cannot be written.")
                                            .arg(QDir::toNativeSeparators(badTemp))});
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"plainfile", "rec.easy", "rec.info"}));
    keepBoxPictures(QStringLiteral("copyfailure"));
    GUITestProbe probe(*w.window);
    EXPECT_FALSE(probe.reportProgressDialog().isVisible());
}

// The working copy fails with no reason of its own (the recording's ".info" went after
// it was opened) while another component's message comes up: an EDF+ export, wired to
// the window as the controller wires it, fails in the meantime. Its message is shown as
// itself and is not taken for the copy's reason: the copy's failure has its own box.
TEST(WindowReportRange, AnotherMessageDuringTheCopyIsNotTakenForTheCopysFailure)
{
    QTemporaryDir dir;
    const QString info = writeRecording(dir.path());
    ASSERT_FALSE(info.isEmpty());
    OpenWindow w(info);
    ASSERT_TRUE(w.opened);
    ASSERT_TRUE(QFile::remove(info));

    EDFWriter exporter;
    ASSERT_TRUE(QObject::connect(&exporter, SIGNAL(newMessage(int,QString)), w.window.get(),
                                 SLOT(showMessage(int,QString))));
    SignalSpy exporterMessages(&exporter, SIGNAL(newMessage(int,QString)));
    // The export runs once the copy has been asked for, before its answer arrives.
    QObject::connect(w.window.get(), &GUI::requestCreateTemporaryFile, &exporter, [&] {
        exporter.setParameters(dir.path() + QStringLiteral("/other.easy"), QDateTime::currentDateTimeUtc(), 8, 8,
                               500, QStringLiteral("nV"), timeplotfixture::labels(8),
                               dir.path() + QStringLiteral("/other.edf"), false, false);
        exporter.run();
    });
    SignalSpy reduced(w.chain->reader, SIGNAL(reducedFileFinished(QString,int,bool,bool)));
    SignalSpy analyses(w.window.get(), SIGNAL(requestOfflineProcessing(QString,int,bool)));
    w.generate(QStringLiteral("00:00:02"), QStringLiteral("00:00:12"));
    ASSERT_TRUE(reduced.count() > 0 || reduced.wait(testutil::WorkTimeoutMs));
    w.chain->settle();

    ASSERT_TRUE(reduced.at(0).at(3).toBool()); // the copy failed
    ASSERT_EQ(exporterMessages.count(), 1);
    EXPECT_EQ(analyses.count(), 0);
    QStringList boxes;
    for (const QString &box : shownBoxes())
        boxes << box.simplified(); // without the line break the question is given
    boxes.sort();
    EXPECT_EQ(boxes, (QStringList{exporterMessages.at(0).at(1).toString(),
                                  QStringLiteral("Report generation aborted|Check integrity of required input files "
                                                 "(.easy, .info)")}))
        << boxes.join(QStringLiteral(" / ")).toStdString();
    keepBoxPictures(QStringLiteral("copyfailure-and-other"));
}

// A recording in a folder that cannot be written (a read-only mount, which holds for
// every user): the report's folder cannot go beside it, and the user is told which
// folder, before anything is copied or analysed. The test runs itself again inside a
// mount namespace of its own where that folder is mounted read-only.
TEST(WindowReportRange, ARecordingInAReadOnlyFolderNamesTheFolder)
{
    const QByteArray inner = qgetenv("VEYRA_READONLY_RECORDING");
    if (!inner.isEmpty()) {
        const QString folder = QFile::decodeName(inner);
        const QString info = folder + QStringLiteral("/rec.info");
        QFile probe(folder + QStringLiteral("/probe"));
        ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "the folder is not read-only";
        OpenWindow w(info);
        ASSERT_TRUE(w.opened);
        SignalSpy copies(w.window.get(), SIGNAL(requestCreateTemporaryFile(int,int)));
        bool asked = false;
        w.generate(QStringLiteral("00:00:02"), QStringLiteral("00:00:12"), false, &asked);
        QCoreApplication::processEvents();
        EXPECT_EQ(shownBoxes(), QStringList{QStringLiteral("The report cannot be saved beside the recording.\n"
                                                           "The folder %1 cannot be written.")
                                                .arg(QDir::toNativeSeparators(folder))});
        EXPECT_FALSE(asked);
        EXPECT_EQ(copies.count(), 0);
        EXPECT_EQ(entriesOf(folder), (QStringList{"rec.easy", "rec.info"}));
        keepBoxPictures(QStringLiteral("readonly"));
        return;
    }

    QTemporaryDir dir;
    ASSERT_FALSE(writeRecording(dir.path()).isEmpty());
    if (!readonlyrun::available(dir.path()))
        GTEST_SKIP() << "no mount namespace with a read-only bind mount can be made here (unshare -m, mount): "
                        "the read-only folder case is skipped";
    QString output;
    EXPECT_TRUE(readonlyrun::run(dir.path(), QStringLiteral("VEYRA_READONLY_RECORDING"),
                                 QStringLiteral("WindowReportRange.ARecordingInAReadOnlyFolderNamesTheFolder"), &output))
        << output.toStdString();
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"rec.easy", "rec.info"}));
}

// Recordings of known sines, at 500 samples per second with 1-s windows (1 Hz bins) and
// at 1000 with 2-s windows (0.5 Hz bins): the analysis finds each sine at its own
// frequency, and in the spectrum plots the peak stands on a tick, whose label names the
// bin of that frequency.
TEST(WindowReportRange, SpectraOfKnownSinesAtBothRates)
{
    struct Case { int rate; const char *window; double binHz; };
    for (const Case &c : {Case{500, "1", 1.0}, Case{1000, "2", 0.5}}) {
        SCOPED_TRACE(c.rate);
        QTemporaryDir dir;
        Sines sines;
        sines.rate = c.rate;
        const QString info = sines.write(dir.path() + QStringLiteral("/sines"));
        ASSERT_FALSE(info.isEmpty());
        OpenWindow w(info);
        ASSERT_TRUE(w.opened);
        reportfixture::Browser browser;
        chooseWindowLength(*w.window, QString::fromLatin1(c.window));
        typeNumber(widget<QDoubleSpinBox>(*w.window, "spinOfflineBottom"), QStringLiteral("1"));
        typeNumber(widget<QDoubleSpinBox>(*w.window, "spinOfflineUp"), QStringLiteral("48"));
        SignalSpy spectra(&w.chain->engine,
                           SIGNAL(calculatedAverageFFT(QVector<QVector<double> >,QVector<double>,QVector<double>)));
        SignalSpy cleared(w.window.get(), SIGNAL(offlineProcessingClearData()));
        w.generate(QStringLiteral("00:00:00"), QStringLiteral("00:00:20"));
        ASSERT_TRUE(cleared.wait(testutil::WorkTimeoutMs));
        w.chain->settle();
        ASSERT_GE(spectra.count(), 1);

        // The analysis: every channel's largest amplitude in the bin of its sine.
        const auto fft = spectra.last().at(0).value<QVector<QVector<double> > >();
        const auto bins = spectra.last().at(1).value<QVector<double> >();
        ASSERT_EQ(fft.size(), 8);
        ASSERT_GT(bins.size(), 2);
        EXPECT_NEAR(bins.at(1) - bins.at(0), c.binHz, 1e-6);
        for (int ch = 0; ch < 8; ++ch) {
            const int peak = int(std::max_element(fft.at(ch).begin(), fft.at(ch).end()) - fft.at(ch).begin());
            EXPECT_NEAR(bins.at(peak), sines.hz.at(ch), 1e-3) << "channel " << ch;
            EXPECT_NEAR(fft.at(ch).at(peak), sines.amplitude, 0.15 * sines.amplitude) << "channel " << ch;
        }

        // The pictures: the peak of each sine stands on a tick of the frequency axis.
        const QString folder = dir.path() + QStringLiteral("/sines_00_00_00-00_00_20/plot/");
        for (int ch : {0, 1, 2}) {
            for (const char *kind : {"fft", "psd"}) {
                const QString file = folder + QStringLiteral("%1%2.png").arg(QLatin1String(kind)).arg(ch);
                const QImage image(file);
                ASSERT_FALSE(image.isNull()) << file.toStdString();
                const QVector<int> ticks = tickColumns(image);
                const int peak = peakColumn(image);
                ASSERT_GE(ticks.size(), 3) << file.toStdString();
                ASSERT_GE(peak, 0) << file.toStdString();
                int nearest = ticks.first();
                for (int x : ticks)
                    if (std::abs(x - peak) < std::abs(nearest - peak))
                        nearest = x;
                EXPECT_LE(std::abs(nearest - peak), 1) << file.toStdString() << ": peak at column " << peak;
                const QString keep = qEnvironmentVariable("VEYRA_REPORT_PICTURES");
                if (!keep.isEmpty())
                    image.save(keep + QStringLiteral("/sines%1-%2%3.png").arg(c.rate).arg(QLatin1String(kind)).arg(ch));
            }
        }
    }
}
