// Where records, grid lines and markers land, and the probe's factor: the
// worked figures the plot and the export range have to reproduce exactly.
#include "common/Errors.h"
#include "display/DrawingSpeedProbe.h"
#include "display/PlotGeometry.h"

#include <QTest>

using namespace vantrel;

// Each slot checks a geometry function against worked figures, with no image drawn.
class PlotGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void liveTraceX_data();
    void liveTraceX();
    void plotLevelOfChannel_data();
    void plotLevelOfChannel();
    void overviewGrid_data();
    void overviewGrid();
    void gridStepThresholds_data();
    void gridStepThresholds();
    void longFlightGridEveryHour();
    void overviewColumnRecords_data();
    void overviewColumnRecords();
    void markerAndOverviewAgreeOnEveryColumn_data();
    void markerAndOverviewAgreeOnEveryColumn();
    void markerRecord_data();
    void markerRecord();
    void markerRecordOverflow();
    void probeSegmentEnd_data();
    void probeSegmentEnd();
    void probeElapsed_data();
    void probeElapsed();
    void plotDecimation_data();
    void plotDecimation();
};

void PlotGeometryTest::liveTraceX_data()
{
    QTest::addColumn<int>("rateCode");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("x");
    // 0.5 s: halves go to the even column.
    QTest::newRow("0.5 s record 1") << 24 << 1 << 0;
    QTest::newRow("0.5 s record 3") << 24 << 3 << 2;
    QTest::newRow("0.5 s record 5") << 24 << 5 << 2;
    QTest::newRow("0.5 s record 7") << 24 << 7 << 4;
    // A hair below 1 s: record r at column r until the wrap.
    QTest::newRow("1 s record 1") << 49 << 1 << 1;
    QTest::newRow("1 s record 469") << 49 << 469 << 469;
    // A sweep is 470 columns: record 470 wraps to column 0, and record 941, on the third sweep,
    // lands on column 1.
    QTest::newRow("1 s record 470 wraps") << 49 << 470 << 0;
    QTest::newRow("1 s record 941") << 49 << 941 << 1;
    QTest::newRow("0.06 s record 9") << 2 << 9 << 1;
    // 1.5 and 6.5 in extended precision; a double interval lands elsewhere.
    QTest::newRow("0.06 s record 25") << 2 << 25 << 2;
    QTest::newRow("0.26 s record 25") << 12 << 25 << 6;
    // 65535 is the largest record index, at about 5 s per record.
    QTest::newRow("5 s last record") << 249 << 65535 << 85;
}

void PlotGeometryTest::liveTraceX()
{
    QFETCH(int, rateCode);
    QFETCH(int, record);
    QFETCH(int, x);
    // The rate code gives the interval between records; liveTraceX maps the record index to its
    // column with it.
    QCOMPARE(vantrel::liveTraceX(record, SampleInterval(static_cast<std::uint8_t>(rateCode))), x);
}

void PlotGeometryTest::plotLevelOfChannel_data()
{
    QTest::addColumn<int>("recFlagsA");
    QTest::addColumn<int>("adc16");
    QTest::addColumn<int>("highBits");
    QTest::addColumn<int>("adc0Low");
    QTest::addColumn<int>("level");
    // The level is the 16-bit value's top seven bits: 65535 gives 127, 0x8000 gives 64, and 511,
    // one short of a step of 512, gives 0.
    QTest::newRow("adc16 full scale") << 0x01 << 65535 << 0 << 0 << 127;
    QTest::newRow("adc16 zero") << 0x01 << 0 << 3 << 255 << 0;
    QTest::newRow("adc16 just under a step") << 0x01 << 511 << 0 << 0 << 0;
    QTest::newRow("adc16 half") << 0x01 << 0x8000 << 0 << 0 << 64;
    // Flags 0x03 plot the 16-bit channel: 0x4000 gives level 32, whatever ADC 0 holds.
    QTest::newRow("adc16 wins over adc0") << 0x03 << 0x4000 << 3 << 255 << 32;
    QTest::newRow("adc0 full scale") << 0x02 << 0 << 3 << 255 << 127;
    // Only the two low bits of the high-bits byte count: (0xFE & 3) * 256 + 0x48 = 584, and 584 >>
    // 3 gives 73.
    QTest::newRow("adc0 uses only its own high bits") << 0x02 << 0 << 0xFE << 0x48 << 73;
    // Flags naming only ADC4, or no channel at all, plot level 0.
    QTest::newRow("adc4 alone plots nothing") << 0x20 << 65535 << 3 << 255 << 0;
    QTest::newRow("no channel") << 0x00 << 65535 << 3 << 255 << 0;
}

void PlotGeometryTest::plotLevelOfChannel()
{
    QFETCH(int, recFlagsA);
    QFETCH(int, adc16);
    QFETCH(int, highBits);
    QFETCH(int, adc0Low);
    QFETCH(int, level);
    FlightRecord record;
    record[RecordByte::Adc16High] = static_cast<std::uint8_t>(adc16 >> 8);
    record[RecordByte::Adc16Low] = static_cast<std::uint8_t>(adc16);
    record[RecordByte::AdcHighBits] = static_cast<std::uint8_t>(highBits);
    record[RecordByte::Adc0Low] = static_cast<std::uint8_t>(adc0Low);
    QCOMPARE(PlotLevel(record, plottedChannelFor(static_cast<std::uint8_t>(recFlagsA))), level);
}

void PlotGeometryTest::overviewGrid_data()
{
    QTest::addColumn<int>("lastRecordIndex");
    QTest::addColumn<int>("rateCode");
    QTest::addColumn<QList<int>>("xs");
    QTest::addColumn<QList<int>>("labels");
    QTest::newRow("1000 records at 1 s")
        << 1000 << 49 << QList<int>{0, 28, 57, 85, 114, 142, 170, 199, 227, 255, 284, 312, 341, 369, 397, 426, 454}
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // 236.5 rounds to even; the line on x = 473 is drawn.
    QTest::newRow("3600 records at 1 s") << 3600 << 49 << QList<int>{0, 79, 158, 236, 315, 394, 473}
                                         << QList<int>{0, 10, 20, 30, 40, 50, 60};
    QTest::newRow("6 records at 1 s") << 5 << 49 << QList<int>{0} << QList<int>{0};
    // 236.5 on paper, a hair above it in extended precision.
    QTest::newRow("2001 records at 0.06 s") << 2000 << 2 << QList<int>{0, 237, 473} << QList<int>{0, 1, 2};
    // Here it is RecordsPerPixel, read back as a double, that tips the half up.
    QTest::newRow("6001 records at 0.06 s") << 6000 << 2 << QList<int>{0, 79, 158, 237, 315, 394, 473}
                                            << QList<int>{0, 1, 2, 3, 4, 5, 6};
}

void PlotGeometryTest::overviewGrid()
{
    QFETCH(int, lastRecordIndex);
    QFETCH(int, rateCode);
    QFETCH(QList<int>, xs);
    QFETCH(QList<int>, labels);
    QList<int> gotXs;
    QList<int> gotLabels;
    // The grid takes the interval from the rate code and the records per column from the last
    // index and width.
    const auto lines = vantrel::overviewGrid(SampleInterval(static_cast<std::uint8_t>(rateCode)),
                                             RecordsPerPixel(lastRecordIndex, PaintBoxWidth), PaintBoxWidth);
    for (const GridLine& line : lines) {
        gotXs << line.x;
        gotLabels << line.minutes;
    }
    QCOMPARE(gotXs, xs);
    QCOMPARE(gotLabels, labels);
}

void PlotGeometryTest::gridStepThresholds_data()
{
    QTest::addColumn<double>("pixelsPerMinute");
    QTest::addColumn<int>("gridStep");
    // 10 or more pixels a minute gives a line each minute, 1 or more each 10 minutes, and below 1
    // each hour.
    QTest::newRow("10 px") << 10.0 << 1;
    QTest::newRow("just under 10 px") << 9.999 << 10;
    QTest::newRow("1 px") << 1.0 << 10;
    QTest::newRow("just under 1 px") << 0.999 << 60;
}

void PlotGeometryTest::gridStepThresholds()
{
    QFETCH(double, pixelsPerMinute);
    QFETCH(int, gridStep);
    QCOMPARE(GridStep(pixelsPerMinute), gridStep);
}

void PlotGeometryTest::longFlightGridEveryHour()
{
    const long double interval = SampleInterval(249);
    const double recordsPerPixel = RecordsPerPixel(65535, PaintBoxWidth);
    // Over 65535 records at about 5 s, a minute spans less than one column, so the grid goes
    // hourly.
    QVERIFY(pixelsPerMinute(interval, recordsPerPixel) < 1);
    const auto lines = vantrel::overviewGrid(interval, recordsPerPixel, PaintBoxWidth);
    QVERIFY(lines.size() > 80);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].minutes, static_cast<int>(i) * 60);
        if (i > 0)
            QVERIFY(lines[i].x - lines[i - 1].x == 5 || lines[i].x - lines[i - 1].x == 6);
    }
    // The last line lies within the width, and the next one, at most 6 further on, would pass it.
    QVERIFY(lines.back().x <= PaintBoxWidth);
    QVERIFY(lines.back().x + 6 > PaintBoxWidth);
}

void PlotGeometryTest::overviewColumnRecords_data()
{
    QTest::addColumn<int>("lastRecordIndex");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("record");
    // Six records: column c shows record round(c * 5 / 473); 425 gives 4.49, record 4, and 426
    // gives 4.503, record 5.
    QTest::newRow("6 records, column 1") << 5 << 1 << 0;
    QTest::newRow("6 records, column 47") << 5 << 47 << 0;
    QTest::newRow("6 records, column 48") << 5 << 48 << 1;
    QTest::newRow("6 records, column 425") << 5 << 425 << 4;
    QTest::newRow("6 records, column 426") << 5 << 426 << 5;
    QTest::newRow("6 records, column 472") << 5 << 472 << 5;
    // 1 * 1000 / 473 is about 2.11, so column 1 already shows record 2.
    QTest::newRow("1001 records, column 1 skips record 0") << 1000 << 1 << 2;
    QTest::newRow("1001 records, column 472") << 1000 << 472 << 998;
}

void PlotGeometryTest::overviewColumnRecords()
{
    QFETCH(int, lastRecordIndex);
    QFETCH(int, column);
    QFETCH(int, record);
    QCOMPARE(overviewRecordOfColumn(column, RecordsPerPixel(lastRecordIndex, PaintBoxWidth)), record);
}

void PlotGeometryTest::markerAndOverviewAgreeOnEveryColumn_data()
{
    QTest::addColumn<int>("lastRecordIndex");
    // 236 and 237 are the two sides of the point where the last column stops reaching the last
    // record.
    for (int last : {1, 5, 236, 237, 1000, 3600, 65535})
        QTest::newRow(qPrintable(QString::number(last))) << last;
}

void PlotGeometryTest::markerAndOverviewAgreeOnEveryColumn()
{
    QFETCH(int, lastRecordIndex);
    const double recordsPerPixel = RecordsPerPixel(lastRecordIndex, PaintBoxWidth);
    // The marker works from the record count and width, the overview from the records-per-column
    // double; they must pick the same record for every column.
    for (int x = 0; x < PaintBoxWidth; ++x)
        QCOMPARE(markerRecordOfColumn(x, lastRecordIndex, PaintBoxWidth), overviewRecordOfColumn(x, recordsPerPixel));
}

void PlotGeometryTest::markerRecord_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("lastRecordIndex");
    QTest::addColumn<int>("record");
    QTest::newRow("left edge") << 0 << 1000 << 0;
    QTest::newRow("last column, 1001 records") << 472 << 1000 << 998;
    // 472 * 236 / 473 = 235.5 rounds to the even 236, the last record; for 237 records, 236.499
    // gives 236, one short.
    QTest::newRow("last column reaches the end up to 237 records") << 472 << 236 << 236;
    QTest::newRow("last column misses the end from 238 records") << 472 << 237 << 236;
    // 472 * 65535 / 473 is about 65396.45, so 65396.
    QTest::newRow("full store") << 472 << 65535 << 65396;
}

void PlotGeometryTest::markerRecord()
{
    QFETCH(int, column);
    QFETCH(int, lastRecordIndex);
    QFETCH(int, record);
    QCOMPARE(markerRecordOfColumn(column, lastRecordIndex, PaintBoxWidth), record);
}

void PlotGeometryTest::markerRecordOverflow()
{
    QVERIFY_THROWS_EXCEPTION(IntegerOverflowError, markerRecordOfColumn(472, 5'000'000, PaintBoxWidth));
}

void PlotGeometryTest::probeSegmentEnd_data()
{
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("end");
    // From the first segment to the last, the arc runs from (0, 64) to (47, 22) in a box 473 wide.
    QTest::newRow("first") << 0 << 473 << QPoint(0, 64);
    QTest::newRow("middle") << 500 << 473 << QPoint(24, 40);
    QTest::newRow("last") << 1000 << 473 << QPoint(47, 22);
    // The column wraps at 470, as the live trace does.
    QTest::newRow("wide box wraps at 470") << 1000 << 4800 << QPoint(10, 22);
}

void PlotGeometryTest::probeSegmentEnd()
{
    QFETCH(int, i);
    QFETCH(int, width);
    QFETCH(QPoint, end);
    QCOMPARE(vantrel::probeSegmentEnd(i, width), end);
}

void PlotGeometryTest::probeElapsed_data()
{
    QTest::addColumn<QTime>("t1");
    QTest::addColumn<QTime>("t2");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<int>("plotDecimation");
    // Only seconds and milliseconds are read from the two times.
    QTest::newRow("quick") << QTime(10, 0, 5, 100) << QTime(10, 0, 5, 250) << 150 << 1;
    // Seconds alone would give 0.100 - 59.900; across the minute boundary the result is 200 ms.
    QTest::newRow("across a minute") << QTime(10, 0, 59, 900) << QTime(10, 1, 0, 100) << 200 << 3;
    // 21.050 s - 20.000 s = 1050 ms; the hour and minute differences do not count.
    QTest::newRow("hours and minutes ignored") << QTime(9, 59, 20, 0) << QTime(11, 7, 21, 50) << 1050 << 11;
    QTest::newRow("clock went back") << QTime(10, 0, 5, 400) << QTime(10, 0, 5, 250) << -150 << -1;
    // The minute is ignored, so 5.100 s - 5.400 s is -300 ms, not just under a minute.
    QTest::newRow("just under a minute") << QTime(10, 0, 5, 400) << QTime(10, 1, 5, 100) << -300 << -3;
}

void PlotGeometryTest::probeElapsed()
{
    QFETCH(QTime, t1);
    QFETCH(QTime, t2);
    QFETCH(int, elapsed);
    QFETCH(int, plotDecimation);
    QCOMPARE(probeElapsedMilliseconds(t1, t2), elapsed);
    QCOMPARE(plotDecimationFor(probeElapsedMilliseconds(t1, t2)), plotDecimation);
}

void PlotGeometryTest::plotDecimation_data()
{
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<int>("plotDecimation");
    // The factor is always odd: 1 below 200 ms, then 2 more for each further 200 ms (200 gives 3,
    // 400 gives 5, 1050 gives 11); for negative times it stays 1 down to -99 and is -1 from -100,
    // -3 from -300 and -5 from -500.
    const QList<QPair<int, int>> rows{{0, 1},     {199, 1},  {200, 3},   {250, 3},   {399, 3},   {400, 5},
                                      {799, 7},   {999, 9},  {1050, 11}, {1199, 11}, {-1, 1},    {-99, 1},
                                      {-100, -1}, {-299, -1}, {-300, -3}, {-499, -3}, {-500, -5}};
    for (const auto& [elapsed, factor] : rows)
        QTest::newRow(qPrintable(QString::number(elapsed) + " ms")) << elapsed << factor;
}

void PlotGeometryTest::plotDecimation()
{
    QFETCH(int, elapsed);
    QFETCH(int, plotDecimation);
    QCOMPARE(plotDecimationFor(elapsed), plotDecimation);
}

// The slots only compute, so no application object is created.
QTEST_APPLESS_MAIN(PlotGeometryTest)
#include "PlotGeometryTest.moc"
