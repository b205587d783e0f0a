// What the report keeps of what it is given: copies, moved traces, parameters.
#include "offlinesessionreport.h"

#include <gtest/gtest.h>

TEST(OfflineSessionReportSetters, MovingTraceSetterEmptiesTheCallerAndKeepsTheOrder)
{
    OfflineSessionReport report;
    QVector<QVector<double> > traces{{1.0, 2.0}, {3.0}, {4.0, 5.0, 6.0}};
    const QVector<QVector<double> > expected = traces;
    // The vector is not const, so it is moved into the report and left empty; the second argument
    // comes back from decimation() as a double.
    report.setRawEEG(traces, 4);
    EXPECT_TRUE(traces.isEmpty());
    EXPECT_EQ(report.rawEEG(), expected);
    EXPECT_DOUBLE_EQ(report.decimation(), 4.0);

    QVector<QVector<double> > filtered{{7.0}};
    // Each trace setter overwrites the shared decimation, so it now reads 2 instead of 4.
    report.setFilteredEEG(filtered, 2);
    EXPECT_TRUE(filtered.isEmpty());
    EXPECT_EQ(report.filteredEEG().size(), 1);
    EXPECT_DOUBLE_EQ(report.decimation(), 2.0);

    const QVector<QVector<double> > kept{{8.0}};
    // A const vector is copied rather than moved: the report holds an equal table and kept still
    // has its one row.
    report.setRawEEG(kept, 3);
    EXPECT_EQ(report.rawEEG(), kept);
    EXPECT_EQ(kept.size(), 1);
}

TEST(OfflineSessionReportSetters, DefaultsAndDirectories)
{
    OfflineSessionReport report;
    EXPECT_EQ(report.parameterization().channels, 0);
    EXPECT_EQ(report.parameterization().reference, 1);
    EXPECT_EQ(report.parameterization().bands.size(), 5);
    report.setReportDirectory(QStringLiteral("/tmp/x y"));
    EXPECT_EQ(report.reportDirectory(), QStringLiteral("/tmp/x y"));
    // pdfDirectory follows reportDirectory, and the path with a space is stored unchanged.
    EXPECT_EQ(report.pdfDirectory(), QStringLiteral("/tmp/x y"));
}
