#pragma once
// Generating a report as a user does, on a shown window wired by a ReportChain.

#include "testutil.h"
#include "window_report_fixture.h"
#include "windowtesthelpers.h"

#include "../widgets/modalanswer.h"

#include <QPushButton>
#include "signalspy.h"

namespace reportfixture
{
// The Generate Report button clicked on its page, the question answered yes; true
// when the report has run to its end (the engine's data cleared) and the answers
// that followed have reached the window.
inline bool generateReport(GUI &window, ReportChain &chain)
{
    SignalSpy cleared(&window, SIGNAL(offlineProcessingClearData()));
    auto *generate = window.findChild<QPushButton *>(QStringLiteral("btnGenerateReport"));
    if (!generate)
        return false;
    windowtest::reveal(generate);
    modal::answer(QStringLiteral("buttonAccept"));
    QTest::mouseClick(generate, Qt::LeftButton);
    if (!cleared.wait(testutil::WorkTimeoutMs))
        return false;
    chain.settle();
    return true;
}
} // namespace reportfixture
