// Pixels of the live plot, the overview, the marker bands and the probe,
// rendered into images the size of the paint box.
#include "common/Errors.h"
#include "display/AltitudePlot.h"
#include "display/DrawingSpeedProbe.h"
#include "display/ExportMarkers.h"

#include <QTest>

#include <memory>

using namespace vantrel;

namespace {

// A colour outside the plot palette, so a pixel still red afterwards was never painted.
constexpr QRgb Red = 0xFFFF0000;

// A download of records whose plotted value is the given level (0..127).
std::unique_ptr<FlightData> flightWithLevels(std::uint8_t recFlagsA, std::uint8_t rateCode, const QList<int>& levels)
{
    auto data = std::make_unique<FlightData>();
    data->header.RecFlagsA = recFlagsA;
    data->header.RateCode = rateCode;
    // An empty list leaves the index at -1; overviewGridColumns overwrites it afterwards.
    data->LastRecordIndex = static_cast<std::int32_t>(levels.size()) - 1;
    for (int r = 0; r < levels.size(); ++r) {
        FlightRecord& record = data->store.at(r);
        // The 16-bit channel's high byte gets twice the level, and the plotted level is that
        // value's top seven bits, so level 100 gives byte 200 and plots as 100 again.
        record[RecordByte::Adc16High] = static_cast<std::uint8_t>(levels[r] << 1);
        // With the next line, ADC 0 holds eight times the level as a 10-bit value: level 100 is
        // 800, the high bits get 100 >> 5 = 3 (800 >> 8), the low byte 800 & 0xFF = 32, and 800 >>
        // 3 gives 100 back.
        record[RecordByte::AdcHighBits] = static_cast<std::uint8_t>(levels[r] >> 5);
        record[RecordByte::Adc0Low] = static_cast<std::uint8_t>(levels[r] << 3);
    }
    return data;
}

QImage paintBoxImage()
{
    // Every test compares whole images, so each one starts from the same box-sized image in a
    // colour the plot never uses.
    QImage image = newPlotImage(PaintBoxWidth, PaintBoxHeight);
    image.fill(Red); // whatever was there before must go
    return image;
}

// Rows 1..128 of a column that hold the trace colour.
int blackRowsInColumn(const QImage& image, int x)
{
    int count = 0;
    // Row 0 is left out and the axis row is counted, so a line rising from the axis to level 100
    // counts 100 rows.
    for (int y = 1; y <= AxisRow; ++y)
        count += image.pixel(x, y) == PlotBlack;
    return count;
}

bool hasBlackIn(const QImage& image, const QRect& area)
{
    // QRect's bottom() and right() are inclusive, so QRect(10, 20, 45, 12) scans columns 10..54
    // and rows 20..31.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == PlotBlack)
                return true;
    return false;
}

// Every pixel as plotted, except those of the inverted columns from row 22
// down, which must hold the RGB complement.
template <typename ColumnInverted>
void verifyInverted(const QImage& shown, const QImage& plotted, ColumnInverted columnInverted)
{
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            // The bands start at BandTopRow, so the texts and labels above it must stay exactly as
            // plotted.
            const bool inverted = y >= BandTopRow && columnInverted(x);
            // XOR with 0x00FFFFFF flips the three colour bytes and keeps alpha, so a black trace
            // pixel is expected white inside a band, and a white one black.
            const QRgb expected = inverted ? (plotted.pixel(x, y) ^ 0x00FFFFFFu) : plotted.pixel(x, y);
            if (shown.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 inverted %3").arg(x).arg(y).arg(inverted)));
        }
}

// The bands of markers at left and right: columns 1..left (a left click
// inverts column 0 twice) and right..472.
void verifyBands(const QImage& shown, const QImage& plotted, int left, int right)
{
    // A right value of 473, where reset leaves the right marker, selects no column, since the
    // image ends at 472.
    verifyInverted(shown, plotted, [&](int x) { return (x >= 1 && x <= left) || x >= right; });
}

// The overview of 1001 records with the markers clicked to 100 and 300.
struct MarkedOverview {
    MarkedOverview()
    {
        // 1001 records give 1000/473, about 2.11 records per column, so column 100 selects record
        // 211 and column 300 record 634; the ignored-click and set-range tests start from those
        // values.
        const auto data = flightWithLevels(0x01, 49, QList<int>(1001, 64));
        drawOverview(image, *data);
        // The copy is taken before any band is inverted; verifyBands checks against it.
        plotted = image;
        // After the reset, a left click alone leaves the right marker at 473, just past the last
        // column (see the first row of markerClicksMoveTheBands).
        markers.reset(PaintBoxWidth);
        markers.click(Qt::LeftButton, 100, true, 1000, image, range);
        markers.click(Qt::RightButton, 300, true, 1000, image, range);
    }
    QImage image = paintBoxImage();
    QImage plotted;
    ExportMarkers markers;
    ExportRange range{0, 1000};
};

} // namespace

// Each slot paints into a fresh paint-box image and checks pixels, marker columns and selected
// records against worked values.
class PlotDrawingTest : public QObject {
    Q_OBJECT

private slots:
    void liveFrame();
    void liveTraceJoinsRecordsAndLeavesOutTheEndPoint();
    void liveTraceFollowsThePlottedChannel_data();
    void liveTraceFollowsThePlottedChannel();
    void liveDecimationDrawsEveryNthRecord_data();
    void liveDecimationDrawsEveryNthRecord();
    void liveTraceWrapsAt470();
    void overviewGridColumns_data();
    void overviewGridColumns();
    void overviewTraceOfSixRecords();
    void markerClicksMoveTheBands();
    void markerClicksIgnored_data();
    void markerClicksIgnored();
    void markerOverflowKeepsTheMovedMarker();
    void markersSetToARange_data();
    void markersSetToARange();
    void invertingTwiceRestores_data();
    void invertingTwiceRestores();
    void probeDrawsTheArcBetweenTwoClockReadings();
};

void PlotDrawingTest::liveFrame()
{
    QImage bitmap = paintBoxImage();
    LivePlot live(bitmap);
    // A default header has no channel flags, so only the frame is drawn.
    live.prepare(DataHeader{}, 1);

    for (int x = 0; x < PaintBoxWidth; ++x) {
        QCOMPARE(bitmap.pixel(x, AxisRow), PlotBlue);
        // At about one record a second, a minute is 60 columns, so the live frame has lines at
        // 60..420 and, unlike the overview, none at column 0.
        const bool gridColumn = x % 60 == 0 && x >= 60 && x <= 420;
        QCOMPARE(bitmap.pixel(x, 100) == PlotBlue, gridColumn);
    }
    // The grid line at 420 runs from row 22 down to the axis.
    for (int y = 22; y < AxisRow; ++y)
        QCOMPARE(bitmap.pixel(420, y), PlotBlue);
    QCOMPARE(bitmap.pixel(420, GridTopRow), PlotWhite); // end point left out
    // Pixels below the axis must be repainted white too, not left in the red fill.
    QCOMPARE(bitmap.pixel(472, 136), PlotWhite);
    QVERIFY(hasBlackIn(bitmap, QRect(10, 20, 45, 12))); // "altitude"
    for (int i = 1; i <= 7; ++i)
        QVERIFY(hasBlackIn(bitmap, QRect(60 * i, 9, 8, 12))); // minute labels

    // A new download starts from the same empty frame.
    const QImage frame = bitmap;
    const auto data = flightWithLevels(0x01, 49, {100});
    live.prepare(data->header, 1);
    live.step(0, data->store.at(0));
    // A lone record draws the rising line from the axis, rows 29..128, but not its own point at
    // row 28.
    QCOMPARE(blackRowsInColumn(bitmap, 0), 100);
    live.prepare(DataHeader{}, 1);
    QCOMPARE(bitmap, frame);
}

void PlotDrawingTest::liveTraceJoinsRecordsAndLeavesOutTheEndPoint()
{
    // At about 1 s per record, record r lands on column r at row AxisRow minus its level: 118,
    // 108, 98, 88.
    const auto data = flightWithLevels(0x01, 49, {10, 20, 30, 40});
    QImage bitmap = paintBoxImage();
    LivePlot live(bitmap);
    live.prepare(data->header, 1);
    for (int r = 0; r < 3; ++r)
        live.step(r, data->store.at(r));

    QCOMPARE(bitmap.pixel(0, AxisRow), PlotBlack); // record 0 rises from the axis
    QCOMPARE(bitmap.pixel(0, 118), PlotBlack);
    // Record 1's step draws from (0, 118) to (1, 108), which fills in record 0's point.
    QCOMPARE(bitmap.pixel(1, 108), PlotBlack);
    QCOMPARE(bitmap.pixel(2, 98), PlotWhite); // the pen waits there
    QCOMPARE(blackRowsInColumn(bitmap, 3), 0);

    // The fourth step ends the wait at (2, 98) and leaves record 3's point, (3, 88), open.
    live.step(3, data->store.at(3));
    QCOMPARE(bitmap.pixel(2, 98), PlotBlack);
    QCOMPARE(bitmap.pixel(3, 88), PlotWhite);
}

void PlotDrawingTest::liveTraceFollowsThePlottedChannel_data()
{
    QTest::addColumn<int>("recFlagsA");
    QTest::addColumn<int>("blackRows");
    // Record 0 holds 16-bit ADC level 100 and ADC 0 level 40; the first line
    // runs from the axis up to, not including, the record's point.
    QTest::newRow("16-bit ADC") << 0x01 << 100;
    // With both flag bits set the 16-bit channel is plotted, not ADC 0.
    QTest::newRow("16-bit ADC before ADC 0") << 0x03 << 100;
    QTest::newRow("ADC 0") << 0x02 << 40;
    // 0x20 is the ADC4 flag alone, for which PlotLevel gives no plotted channel.
    QTest::newRow("ADC4 only: frame only") << 0x20 << 0;
    QTest::newRow("nothing recorded: frame only") << 0x00 << 0;
}

void PlotDrawingTest::liveTraceFollowsThePlottedChannel()
{
    QFETCH(int, recFlagsA);
    QFETCH(int, blackRows);
    FlightRecord record;
    // 200 is the high byte, so the 16-bit level is 100.
    record[RecordByte::Adc16High] = 200;
    record[RecordByte::AdcHighBits] = 1; // ADC 0 = 320
    // (1 << 8) + 64 = 320, and 320 >> 3 gives level 40.
    record[RecordByte::Adc0Low] = 64;
    DataHeader header;
    header.RecFlagsA = static_cast<std::uint8_t>(recFlagsA);
    header.RateCode = 49;
    QImage bitmap = paintBoxImage();
    LivePlot live(bitmap);
    live.prepare(header, 1);
    live.step(0, record);
    QCOMPARE(blackRowsInColumn(bitmap, 0), blackRows);
}

void PlotDrawingTest::liveDecimationDrawsEveryNthRecord_data()
{
    QTest::addColumn<int>("plotDecimation");
    QTest::newRow("3") << 3;
    QTest::newRow("-3 acts like 3") << -3;
    QTest::newRow("5") << 5;
}

void PlotDrawingTest::liveDecimationDrawsEveryNthRecord()
{
    QFETCH(int, plotDecimation);
    QList<int> levels;
    // Multiples of 37 modulo 128 spread the levels, so a skipped or shifted record changes the
    // picture.
    for (int r = 0; r < 40; ++r)
        levels << (r * 37) % 128;
    const auto data = flightWithLevels(0x01, 49, levels);

    QImage thinned = paintBoxImage();
    LivePlot thinnedPlot(thinned);
    thinnedPlot.prepare(data->header, plotDecimation);
    QImage reference = paintBoxImage();
    LivePlot referencePlot(reference);
    referencePlot.prepare(data->header, 1);
    for (int r = 0; r < levels.size(); ++r) {
        thinnedPlot.step(r, data->store.at(r));
        // The reference still passes each record's own index, so a record keeps its column; the
        // thinned plot must draw records 0, n, 2n, ... in just that way.
        if (r % std::abs(plotDecimation) == 0)
            referencePlot.step(r, data->store.at(r));
    }
    QCOMPARE(thinned, reference);
    const int firstThinnedRecord = std::abs(plotDecimation);
    // Record n lands on column n. It is black because a later drawn record (2n, below 40 for each
    // factor here) ends the pen's wait there.
    QCOMPARE(thinned.pixel(firstThinnedRecord, AxisRow - levels[firstThinnedRecord]), PlotBlack);
}

void PlotDrawingTest::liveTraceWrapsAt470()
{
    // 470 records at level 50 fill columns 0..469 on row 78.
    QList<int> levels(470, 50);
    levels << 100; // record 470: back to column 0, higher up
    const auto data = flightWithLevels(0x01, 49, levels);
    QImage bitmap = paintBoxImage();
    LivePlot live(bitmap);
    live.prepare(data->header, 1);
    for (int r = 0; r < levels.size(); ++r)
        live.step(r, data->store.at(r));

    QCOMPARE(bitmap.pixel(300, 78), PlotBlack); // the first sweep stays
    QCOMPARE(bitmap.pixel(469, 78), PlotBlack); // record 469, start of the wrap line
    // The line from (469, 78) back to (0, 28) passes its midpoint (234.5, 53), drawn at column
    // 235.
    QCOMPARE(bitmap.pixel(235, 53), PlotBlack); // the wrap line across the plot
    // Column 470 is never reached: record 470 maps to column 0.
    QCOMPARE(blackRowsInColumn(bitmap, 470), 0);
}

void PlotDrawingTest::overviewGridColumns_data()
{
    QTest::addColumn<int>("lastRecordIndex");
    QTest::addColumn<QList<int>>("gridColumns");
    // At 1000/473 records per column and 60 records a minute, a minute is about 28.4 columns; that
    // is 10 or more, so there is a line each minute up to 454, and the next, near 482, is off the
    // image.
    QTest::newRow("1001 records")
        << 1000 << QList<int>{0, 28, 57, 85, 114, 142, 170, 199, 227, 255, 284, 312, 341, 369, 397, 426, 454};
    // 3600/473 is about 7.61 records per column, under 10 columns per minute, so lines come every
    // 10 minutes, about 78.8 columns apart; the one at 473 lies outside the image.
    QTest::newRow("3601 records") << 3600 << QList<int>{0, 79, 158, 236, 315, 394};
    QTest::newRow("6 records") << 5 << QList<int>{0};
}

void PlotDrawingTest::overviewGridColumns()
{
    QFETCH(int, lastRecordIndex);
    QFETCH(QList<int>, gridColumns);
    // No channel flag is set, so the records themselves are never read; only the record count
    // shapes the grid.
    auto data = flightWithLevels(0x00, 49, {});
    data->LastRecordIndex = lastRecordIndex;
    QImage image = paintBoxImage();
    drawOverview(image, *data);

    for (int x = 0; x < PaintBoxWidth; ++x) {
        QCOMPARE(image.pixel(x, AxisRow), PlotBlue);
        QCOMPARE(image.pixel(x, 100) == PlotBlue, gridColumns.contains(x));
    }
    for (int x : gridColumns) {
        for (int y = 22; y < AxisRow; ++y)
            QCOMPARE(image.pixel(x, y), PlotBlue);
        QVERIFY(hasBlackIn(image, QRect(x, 9, 8, 12)));
    }
    QVERIFY(hasBlackIn(image, QRect(10, 20, 45, 12)));
    // QRect(0, 34, PaintBoxWidth, AxisRow - 33) covers rows 34 through the axis row.
    QVERIFY(!hasBlackIn(image, QRect(0, 34, PaintBoxWidth, AxisRow - 33))); // no channel: no trace below the texts
}

void PlotDrawingTest::overviewTraceOfSixRecords()
{
    // Six records over 473 columns: each covers about 94.6 columns, so the trace is mostly flat
    // steps.
    const auto data = flightWithLevels(0x01, 49, {10, 20, 30, 40, 50, 60});
    QImage image = paintBoxImage();
    drawOverview(image, *data);

    // Column c shows record round(c * 5 / 473): 47 gives 0.497, record 0; 48 gives 0.507, record
    // 1.
    for (int x = 1; x <= 47; ++x)
        QCOMPARE(image.pixel(x, AxisRow - 10), PlotBlack); // record 0
    QCOMPARE(image.pixel(48, AxisRow - 20), PlotBlack);  // record 1
    // The step from record 0 to record 1 is one line from (47, 118) to (48, 108), so nothing else
    // is black on row 118.
    QCOMPARE(image.pixel(49, AxisRow - 10), PlotWhite);
    // 426 * 5 / 473 is about 4.503, record 5.
    QCOMPARE(image.pixel(430, AxisRow - 60), PlotBlack); // record 5
    QCOMPARE(image.pixel(430, AxisRow - 50), PlotWhite);
    // Columns 470..472 land on 0..2: the trace runs back over the whole width.
    QCOMPARE(image.pixel(200, AxisRow - 60), PlotBlack);
    QCOMPARE(image.pixel(0, AxisRow - 60), PlotBlack);
}

void PlotDrawingTest::markerClicksMoveTheBands()
{
    const auto data = flightWithLevels(0x01, 49, QList<int>(1001, 64));
    QImage image = paintBoxImage();
    drawOverview(image, *data);
    const QImage plotted = image;
    ExportMarkers markers;
    markers.reset(PaintBoxWidth);
    ExportRange range{0, 1000};

    struct Click {
        Qt::MouseButton button;
        int x;
        int left, right, selStart, selEnd;
    };
    // Records follow round(column * 1000 / 473): 100 gives 211.4, 300 gives 634.2, 50 gives 105.7,
    // 472 gives 997.9 and 51 gives 107.8. In the first two rows the right marker stays at 473 and
    // the end stays at the range's initial 1000.
    const Click clicks[] = {
        {Qt::LeftButton, 100, 100, 473, 211, 1000},
        {Qt::LeftButton, 100, 100, 473, 211, 1000}, // same place: same picture
        {Qt::RightButton, 300, 100, 300, 211, 634},
        {Qt::LeftButton, 50, 50, 300, 106, 634},    // band shrinks
        {Qt::RightButton, 472, 50, 472, 106, 998},  // band shrinks to the last column
        {Qt::RightButton, 51, 50, 51, 106, 108},    // band grows
        {Qt::LeftButton, 0, 0, 51, 0, 108},         // no left band left
    };
    for (const Click& click : clicks) {
        // Every click here is taken: the plot is visible, there are 1001 records, and the markers
        // never cross.
        QVERIFY(markers.click(click.button, click.x, true, 1000, image, range));
        QCOMPARE(markers.LeftMarkerX, click.left);
        QCOMPARE(markers.RightMarkerX, click.right);
        QCOMPARE(range.SelStartRecord, click.selStart);
        QCOMPARE(range.SelEndRecord, click.selEnd);
        // The image must hold exactly the current bands, so moving a marker has to restore the
        // columns its old band covered.
        verifyBands(image, plotted, click.left, click.right);
    }
}

void PlotDrawingTest::markerClicksIgnored_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("plotVisible");
    QTest::addColumn<int>("lastRecordIndex");
    // Markers stand at 100 and 300 before the click.
    QTest::newRow("plot hidden (before a download)") << int(Qt::LeftButton) << 50 << false << 1000;
    // With a single record there is nothing to select, so the click is refused.
    QTest::newRow("single record") << int(Qt::LeftButton) << 50 << true << 0;
    QTest::newRow("middle button") << int(Qt::MiddleButton) << 50 << true << 1000;
    // These four rows would put the markers on or past each other; the click is refused.
    QTest::newRow("left on the right marker") << int(Qt::LeftButton) << 300 << true << 1000;
    QTest::newRow("left right of the right marker") << int(Qt::LeftButton) << 400 << true << 1000;
    QTest::newRow("right on the left marker") << int(Qt::RightButton) << 100 << true << 1000;
    QTest::newRow("right left of the left marker") << int(Qt::RightButton) << 20 << true << 1000;
}

void PlotDrawingTest::markerClicksIgnored()
{
    QFETCH(int, button);
    QFETCH(int, x);
    QFETCH(bool, plotVisible);
    QFETCH(int, lastRecordIndex);
    // Before each click, markers stand at 100 and 300 and records 211..634 are selected.
    MarkedOverview overview;
    const QImage before = overview.image;

    QVERIFY(!overview.markers.click(Qt::MouseButton(button), x, plotVisible, lastRecordIndex, overview.image,
                                    overview.range));
    // A refused click returns false and must also leave the image as it was.
    QCOMPARE(overview.image, before);
    QCOMPARE(overview.markers.LeftMarkerX, 100);
    QCOMPARE(overview.markers.RightMarkerX, 300);
    QCOMPARE(overview.range.SelStartRecord, 211);
    QCOMPARE(overview.range.SelEndRecord, 634);
}

void PlotDrawingTest::markerOverflowKeepsTheMovedMarker()
{
    QImage image = paintBoxImage();
    // No overview is drawn, so the expected band is the red fill inverted.
    const QImage plotted = image;
    ExportMarkers markers;
    markers.reset(PaintBoxWidth);
    ExportRange range{0, 5};
    // 5,000,000 records is a count for which markerRecordOfColumn throws at column 472.
    QVERIFY_THROWS_EXCEPTION(IntegerOverflowError,
                             markers.click(Qt::RightButton, 472, true, 5'000'000, image, range));
    // The marker and its band are already moved when the record is computed, so the throw leaves
    // the band drawn but the range end at 5.
    QCOMPARE(markers.RightMarkerX, 472);
    QCOMPARE(range.SelEndRecord, 5);
    verifyBands(image, plotted, 0, 472);
}

void PlotDrawingTest::invertingTwiceRestores_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("firstInverted");
    QTest::addColumn<int>("lastInverted");
    QTest::newRow("inside") << 5 << 40 << 5 << 40;
    QTest::newRow("one column") << 472 << 472 << 472 << 472;
    // firstInverted 1 with lastInverted 0 is an empty set of columns: no pixel may change.
    QTest::newRow("column 473 lies outside") << 473 << 473 << 1 << 0;
    QTest::newRow("reversed draws nothing") << 40 << 5 << 1 << 0;
    // Columns below 0 are dropped, so only 0..2 are inverted.
    QTest::newRow("clipped at the left edge") << -3 << 2 << 0 << 2;
}

void PlotDrawingTest::invertingTwiceRestores()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, firstInverted);
    QFETCH(int, lastInverted);
    const auto data = flightWithLevels(0x01, 49, QList<int>(101, 64));
    QImage image = paintBoxImage();
    drawOverview(image, *data);
    const QImage plotted = image;

    invertBand(image, first, last);
    verifyInverted(image, plotted, [&](int x) { return x >= firstInverted && x <= lastInverted; });
    // XOR with the same mask restores every bit, so a second call on the same columns gives back
    // the plot.
    invertBand(image, first, last);
    QCOMPARE(image, plotted);
}

void PlotDrawingTest::probeDrawsTheArcBetweenTwoClockReadings()
{
    QImage image = paintBoxImage();
    // The two readings are 250 ms apart across a minute boundary.
    QList<QTime> clock{QTime(10, 0, 59, 900), QTime(10, 1, 0, 150)};
    QStringList events;
    int repaints = 0;
    const ProbeHooks hooks{
        [&] {
            events << QStringLiteral("clock");
            return clock.takeFirst();
        },
        [&](bool visible) { events << (visible ? QStringLiteral("show") : QStringLiteral("hide")); },
        [&] {
            // Every repaint is counted, but the event is logged only once to keep the expected
            // order readable.
            if (repaints++ == 0)
                events << QStringLiteral("repaints");
        },
    };
    // 250 ms lies in the 200..399 ms step, where plotDecimationFor gives 3.
    QCOMPARE(Bremse(image, hooks), 3); // 250 ms across a minute
    // The clock is read before the probe is shown and after it is hidden, so the measured time
    // covers every repaint.
    QCOMPARE(events, QStringList({"clock", "show", "repaints", "hide", "clock"}));
    QCOMPARE(repaints, ProbeSegments);

    // The arc's first segment ends at (0, 64), so column 0 holds black from the pen's start down
    // to there.
    QVERIFY(hasBlackIn(image, QRect(0, 0, 1, 64)));  // from the pen's start down to the arc
    QVERIFY(hasBlackIn(image, QRect(24, 39, 1, 3))); // the middle of the arc
    // The last segment ends at column 47, so every pixel from column 48 on must still be red.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 48; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), Red);
}

// A range chosen elsewhere: exactly its records, the markers at their
// columns, and the bands as clicks there draw them. Markers stand at 100 and
// 300 before.
void PlotDrawingTest::markersSetToARange_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");

    // The left marker moves to round(first * 473 / 1000): 150 gives 70.95, column 71.
    QTest::newRow("inside") << 150 << 600 << true << 71 << 284;
    QTest::newRow("past the right marker") << 800 << 900 << true << 378 << 426;
    QTest::newRow("whole flight") << 0 << 1000 << true << 0 << 473;
    QTest::newRow("one record") << 500 << 500 << true << 236 << 237; // 236.5 rounds to even
    // The left marker is 472 here, the last column, not 473.
    QTest::newRow("last record alone") << 1000 << 1000 << true << 472 << 473;
    // A reversed range, or one reaching past record 1000 or below 0, is refused and changes
    // nothing.
    QTest::newRow("reversed") << 600 << 150 << false << 100 << 300;
    QTest::newRow("past the flight") << 10 << 1001 << false << 100 << 300;
    QTest::newRow("negative") << -1 << 10 << false << 100 << 300;
}

void PlotDrawingTest::markersSetToARange()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(bool, taken);
    QFETCH(int, left);
    QFETCH(int, right);
    MarkedOverview overview;
    ExportMarkers& markers = overview.markers;
    const ExportRange before = overview.range;

    // setRange returns whether the range was taken; the bands must match what clicks at the new
    // columns would draw.
    QCOMPARE(markers.setRange(ExportRange{first, last}, true, 1000, overview.image, overview.range), taken);
    QCOMPARE(markers.LeftMarkerX, left);
    QCOMPARE(markers.RightMarkerX, right);
    QCOMPARE(overview.range.SelStartRecord, taken ? first : before.SelStartRecord);
    QCOMPARE(overview.range.SelEndRecord, taken ? last : before.SelEndRecord);
    verifyBands(overview.image, overview.plotted, left, right);
    // With the plot hidden even a valid range is refused.
    QVERIFY(!markers.setRange(ExportRange{0, 10}, false, 1000, overview.image, overview.range));
}

QTEST_MAIN(PlotDrawingTest)
#include "PlotDrawingTest.moc"
