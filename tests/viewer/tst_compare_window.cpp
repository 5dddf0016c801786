// The compare window offscreen on a library of synthetic flights with known
// altitudes: what the cursor reads, a manual offset typed or dragged, the
// alignments, the calibration followed; the Flights window's compare button, alone and in the program.
#include "SimDownload.h"
#include "WindowFixture.h"
#include "library/FlightLibrary.h"
#include "viewer/CompareWindow.h"
#include "viewer/TrackMapView.h"
#include "viewer/FlightsWindow.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace vantrel;

namespace {

// 16-bit ADC and GPS at 1 s, no fix; the altitude in tenths of a metre.
sim::Flight syntheticFlight(int records, const std::function<int(int)>& decimetres)
{
    sim::Flight flight;
    flight.gps = {'N', 47, 'E', 11, 0};
    for (int r = 0; r < records; ++r) {
        sim::FlightSample sample;
        sample.adc16 = quint16(decimetres(r));
        flight.samples << sample;
    }
    return flight;
}

// On the ground at 500 m for `ground` s, then 2 m/s up.
sim::Flight climb(int ground, int records)
{
    return syntheticFlight(records, [ground](int r) { return r < ground ? 5000 : 5000 + 20 * (r - ground); });
}

// 2000 m sinking 1 m/s.
sim::Flight sink(int records)
{
    return syntheticFlight(records, [](int r) { return 20000 - 10 * r; });
}

const QDateTime Noon({2026, 6, 1}, {12, 0}, Qt::UTC);

// Flight 1 climbs after 20 s (80 records), flight 2 after 27 s (87 records),
// flight 3 sinks (120 records).
QList<qint64> keepFlights(FlightLibrary& library)
{
    QList<qint64> ids;
    const sim::Flight flights[] = {climb(20, 80), climb(27, 87), sink(120)};
    for (const sim::Flight& flight : flights) {
        sim::DeviceSetup setup;
        setup.config = {sim::flagA::Adc16, sim::flagB::Gps, 49, 0, 0, 0, 0, 0, 1, 0, 1};
        setup.memoryUnits = 2;
        setup.flight = flight;
        // A minute apart: the Flights window lists them newest first.
        ids << library.store(test::downloadFromSim(setup)->kept(Noon.addSecs(60 * ids.size()))).id;
    }
    library.setNote(ids[0], "ridge soaring");
    return ids;
}

// The flights, the altitude calibrated to metres.
struct ComparedLibrary {
    ComparedLibrary()
    {
        Calibration calibration;
        calibration[AltitudeChannel].unit = "m";
        calibration[AltitudeChannel].gain = 0.1;
        store.change(calibration);
    }

    std::unique_ptr<CompareWindow> open(const QList<qint64>& compared)
    {
        auto window = std::make_unique<CompareWindow>(library, compared, store, derivedWindows);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the compare window was not shown");
        const int altitude = window->channelBox()->findText(store.calibration().titleOf(AltitudeChannel));
        window->channelBox()->setCurrentIndex(altitude);
        return window;
    }

    QTemporaryDir folder;
    FlightLibrary library{folder.filePath("flights.sqlite")};
    CalibrationStore store{folder.filePath("vantrel.conf")};
    DerivedWindowsStore derivedWindows{folder.filePath("vantrel.conf")};
    QList<qint64> ids = keepFlights(library);
};

QString cell(const CompareWindow& window, int row, int column)
{
    const QTableWidgetItem* item = window.valueTable()->item(row, column);
    return item ? item->text() : QString();
}

// The values and differences column by column, as the table shows them.
QStringList readings(const CompareWindow& window)
{
    QStringList texts;
    for (int row = 0; row < window.valueTable()->rowCount(); ++row)
        texts << cell(window, row, 1) + " / " + cell(window, row, 2);
    return texts;
}

} // namespace

class CompareWindowTest : public QObject {
    Q_OBJECT

private slots:
    void cursorReadsEveryFlight_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QStringList>("shown"); // value / difference to the first flight
        QTest::newRow("all climbing or sinking") << 30.0 << QStringList{"520.0 m / 0.0 m", "506.0 m / -14.0 m", "1970.0 m / 1450.0 m"};
        QTest::newRow("within half an interval") << 30.4 << QStringList{"520.0 m / 0.0 m", "506.0 m / -14.0 m", "1970.0 m / 1450.0 m"};
        QTest::newRow("on the ground") << 0.0 << QStringList{"500.0 m / 0.0 m", "500.0 m / 0.0 m", "2000.0 m / 1500.0 m"};
        QTest::newRow("past two flights' ends") << 100.0 << QStringList{"– / –", "– / –", "1900.0 m / –"};
    }

    void cursorReadsEveryFlight()
    {
        QFETCH(double, seconds);
        QFETCH(QStringList, shown);
        ComparedLibrary library;
        const auto window = library.open(library.ids);
        QCOMPARE(window->plot()->graphCount(), 3);
        // No take-off date without a clock.
        QCOMPARE(window->plot()->graph(0)->name(), QString("flight 1, ridge soaring"));
        QCOMPARE(window->plot()->graph(2)->name(), QString("flight 3"));
        QCOMPARE(window->plot()->graph(1)->pen().color(), window->valueTable()->item(1, 0)->foreground().color());
        QVERIFY(window->plot()->graph(0)->pen().color() != window->plot()->graph(1)->pen().color());

        window->setCursor(seconds);
        QCOMPARE(readings(*window), shown);
        QCOMPARE(window->valueTable()->horizontalHeaderItem(2)->text(), QString("difference to flight 1"));
    }

    void clickAndCalibrationChange()
    {
        ComparedLibrary library;
        const auto window = library.open(library.ids);
        QCustomPlot* plot = window->plot();
        const QPoint at(int(std::lround(plot->xAxis->coordToPixel(30))), plot->axisRect()->center().y());
        QTest::mouseClick(plot, Qt::LeftButton, {}, at);
        QVERIFY(window->cursor());
        QVERIFY(std::abs(*window->cursor() - 30) < 0.5);
        QCOMPARE(readings(*window), (QStringList{"520.0 m / 0.0 m", "506.0 m / -14.0 m", "1970.0 m / 1450.0 m"}));

        // The difference to another flight, then the altitude in feet.
        window->referenceBox()->setCurrentIndex(2);
        QCOMPARE(readings(*window), (QStringList{"520.0 m / -1450.0 m", "506.0 m / -1464.0 m", "1970.0 m / 0.0 m"}));
        Calibration feet = library.store.calibration();
        feet[AltitudeChannel].unit = "ft";
        feet[AltitudeChannel].gain = 0.1 / 0.3048;
        library.store.change(feet);
        QCOMPARE(cell(*window, 0, 1), QString("1706.0 ft"));
        QCOMPARE(window->plot()->yAxis->label(), feet.titleOf(AltitudeChannel));
    }

    void manualOffsetMovesOneFlight()
    {
        ComparedLibrary library;
        const auto window = library.open(library.ids);
        window->setCursor(40);
        QCOMPARE(readings(*window), (QStringList{"540.0 m / 0.0 m", "526.0 m / -14.0 m", "1960.0 m / 1420.0 m"}));

        window->offsetBox(1)->setValue(7);
        QCOMPARE(window->offsets(), (std::vector<double>{0, 7, 0}));
        QCOMPARE(window->plot()->graph(1)->data()->begin()->key, 7.0);
        QCOMPARE(window->plot()->graph(0)->data()->begin()->key, 0.0);
        // Flight 2 at its own 33 s now.
        QCOMPARE(readings(*window), (QStringList{"540.0 m / 0.0 m", "512.0 m / -28.0 m", "1960.0 m / 1420.0 m"}));
    }

    // A curve grabbed at a time and dragged by some seconds: only its flight
    // moves, and the alignment turns manual with the others where they were.
    void dragCurveSetsItsOffset_data()
    {
        QTest::addColumn<QList<int>>("compared"); // of the kept flights
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<int>("grabbed");
        QTest::addColumn<double>("grabbedAt"); // aligned s
        QTest::addColumn<double>("dragged");   // s
        QTest::addColumn<std::vector<double>>("offsets");
        QTest::addColumn<QStringList>("shown"); // at the cursor, aligned 40 s
        // Flight 3 at its own 28 s.
        QTest::newRow("the last flight, aligned by start")
            << QList<int>{0, 1, 2} << "start" << 2 << 40.0 << 12.0 << std::vector<double>{0, 0, 12}
            << QStringList{"540.0 m / 0.0 m", "526.0 m / -14.0 m", "1972.0 m / 1432.0 m"};
        // Take-off at record 22 of flight 1; flight 3 sinks from record 0, so
        // it sits 22 s later. Flight 1 is at its own 45 s.
        QTest::newRow("the first flight, aligned by take-off")
            << QList<int>{0, 2} << "take-off" << 0 << 50.0 << -5.0 << std::vector<double>{-5, 22}
            << QStringList{"550.0 m / 0.0 m", "1982.0 m / 1432.0 m"};
    }

    void dragCurveSetsItsOffset()
    {
        QFETCH(QList<int>, compared);
        QFETCH(QString, alignment);
        QFETCH(int, grabbed);
        QFETCH(double, grabbedAt);
        QFETCH(double, dragged);
        QFETCH(std::vector<double>, offsets);
        QFETCH(QStringList, shown);
        ComparedLibrary library;
        QList<qint64> ids;
        for (int index : compared)
            ids << library.ids[index];
        const auto window = library.open(ids);
        window->alignmentBox()->setCurrentText(alignment);
        window->setCursor(40);
        QCustomPlot* plot = window->plot();
        const QCPGraphDataContainer& curve = *plot->graph(grabbed)->data();
        const double firstKey = curve.constBegin()->key;
        const double value = curve.findBegin(grabbedAt, false)->value;
        const QPoint from(int(std::lround(plot->xAxis->coordToPixel(grabbedAt))),
                          int(std::lround(plot->yAxis->coordToPixel(value))));
        const QPoint to(int(std::lround(plot->xAxis->coordToPixel(grabbedAt + dragged))), from.y());

        QTest::mousePress(plot, Qt::LeftButton, {}, from);
        QTest::mouseMove(plot, to);
        // The curve follows the pointer before the release.
        QCOMPARE(plot->graph(grabbed)->data()->constBegin()->key, firstKey + dragged);
        QTest::mouseRelease(plot, Qt::LeftButton, {}, to);

        QCOMPARE(window->offsets(), offsets);
        QCOMPARE(window->alignmentBox()->currentText(), QString("manual"));
        for (int row = 0; row < int(offsets.size()); ++row) {
            QCOMPARE(window->offsetBox(row)->value(), offsets[std::size_t(row)]);
            QCOMPARE(plot->graph(row)->data()->constBegin()->key, offsets[std::size_t(row)]);
        }
        QCOMPARE(readings(*window), shown);
    }

    // Pressed away from every curve, a drag pans and shifts no flight.
    void dragAwayFromCurvesPans()
    {
        ComparedLibrary library;
        const auto window = library.open(library.ids);
        window->alignmentBox()->setCurrentText("take-off");
        const std::vector<double> aligned = window->offsets();
        QCustomPlot* plot = window->plot();
        const double lower = plot->xAxis->range().lower;
        // 1200 m: halfway between the climbs and the sink.
        const QPoint from(int(std::lround(plot->xAxis->coordToPixel(30))),
                          int(std::lround(plot->yAxis->coordToPixel(1200))));
        const QPoint to(int(std::lround(plot->xAxis->coordToPixel(50))), from.y());
        QTest::mousePress(plot, Qt::LeftButton, {}, from);
        QTest::mouseMove(plot, to);
        QTest::mouseRelease(plot, Qt::LeftButton, {}, to);

        QCOMPARE(window->offsets(), aligned);
        QCOMPARE(window->alignmentBox()->currentText(), QString("take-off"));
        QCOMPARE(window->offsetBox(1)->value(), 0.0);
        QVERIFY(std::abs(plot->xAxis->range().lower - (lower - 20)) < 0.5);
        QVERIFY(!window->cursor());
    }

    void alignment_data()
    {
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<bool>("takeoffTimes");
        QTest::addColumn<int>("pilotsTakeoff"); // of flight 2; -1: none
        QTest::addColumn<std::vector<double>>("offsets");
        QTest::addColumn<QString>("message");
        // Flight 1 takes off at record 22, flight 2 at record 29.
        QTest::newRow("start") << "start" << false << -1 << std::vector<double>{0, 0} << QString();
        QTest::newRow("take-off") << "take-off" << false << -1 << std::vector<double>{0, -7} << QString();
        // The clocks' records (25 and 0) are no take-off.
        QTest::newRow("take-off with clocks") << "take-off" << true << -1 << std::vector<double>{0, -7} << QString();
        // 22 - 35 s.
        QTest::newRow("take-off set by the pilot") << "take-off" << false << 35 << std::vector<double>{0, -13}
                                                   << QString();
        QTest::newRow("clock without take-off times")
            << "UTC clock" << false << -1 << std::vector<double>{0, 0}
            << "not aligned by the clock: flights 1, 2 have no take-off time (set one in the analysis window)";
        // Record 0 of flight 2 ten seconds after record 0 of flight 1.
        QTest::newRow("clock") << "UTC clock" << true << -1 << std::vector<double>{0, 10} << QString();
    }

    void alignment()
    {
        QFETCH(QString, alignment);
        QFETCH(bool, takeoffTimes);
        QFETCH(int, pilotsTakeoff);
        QFETCH(std::vector<double>, offsets);
        QFETCH(QString, message);
        ComparedLibrary library;
        if (takeoffTimes) {
            library.library.setClock(library.ids[0], FlightClock{25, Noon.addSecs(25)});
            library.library.setClock(library.ids[1], FlightClock{0, Noon.addSecs(10)});
        }
        if (pilotsTakeoff >= 0)
            library.library.setTakeoffRecord(library.ids[1], pilotsTakeoff);
        const auto window = library.open(library.ids.mid(0, 2));
        window->alignmentBox()->setCurrentText(alignment);
        QCOMPARE(window->offsets(), offsets);
        QCOMPARE(window->messageLabel()->text(), message);
        QCOMPARE(window->alignmentBox()->currentText(), message.isEmpty() ? alignment : QString("start"));
    }

    // Choosing manual leaves every flight where it was, in its offset box;
    // leaving it aligns afresh.
    void manualKeepsTheCurrentOffsets()
    {
        ComparedLibrary library;
        const auto window = library.open(library.ids.mid(0, 2));
        window->alignmentBox()->setCurrentText("take-off");
        window->offsetBox(0)->setValue(2);
        QCOMPARE(window->offsets(), (std::vector<double>{2, -7}));
        window->alignmentBox()->setCurrentText("manual");
        QCOMPARE(window->offsets(), (std::vector<double>{2, -7}));
        QCOMPARE(window->offsetBox(1)->value(), -7.0);
        window->alignmentBox()->setCurrentText("take-off");
        QCOMPARE(window->offsets(), (std::vector<double>{0, -7}));
        QCOMPARE(window->offsetBox(0)->value(), 0.0);
    }

    void takeoffAlignedCurvesAgree()
    {
        ComparedLibrary library;
        const auto window = library.open(library.ids.mid(0, 2));
        window->alignmentBox()->setCurrentText("take-off");
        // Every aligned time both flights have a record at reads the same.
        const QCPGraphDataContainer& first = *window->plot()->graph(0)->data();
        const QCPGraphDataContainer& second = *window->plot()->graph(1)->data();
        QCOMPARE(second.constBegin()->key, -7.0);
        int compared = 0;
        for (auto point = first.constBegin(); point != first.constEnd(); ++point) {
            const auto other = second.findBegin(point->key, false);
            if (other == second.constEnd() || other->key != point->key)
                continue;
            QCOMPARE(other->value, point->value);
            ++compared;
        }
        QCOMPARE(compared, 80);
        window->setCursor(60);
        QCOMPARE(readings(*window), (QStringList{"580.0 m / 0.0 m", "580.0 m / 0.0 m"}));
    }

    void flightsWindowCompareButton()
    {
        ComparedLibrary library;
        FlightsWindowHooks hooks;
        hooks.showMessage = [](const QString&, bool) {};
        hooks.runDialog = [](QDialog&) { return int(QDialog::Rejected); };
        FlightsWindow flights(&library.library, QString(), library.store, std::move(hooks));
        flights.refresh();
        QSignalSpy requested(&flights, &FlightsWindow::compareRequested);
        QVERIFY(!flights.compareButton->isEnabled());

        flights.table->selectRow(0);
        QVERIFY(!flights.compareButton->isEnabled());
        QVERIFY(flights.openButton->isEnabled());
        // Ctrl+click adds rows: the newest first, as listed.
        for (int row : {2, 1}) {
            const QRect cellAt = flights.table->visualRect(flights.table->model()->index(row, 0));
            QTest::mouseClick(flights.table->viewport(), Qt::LeftButton, Qt::ControlModifier, cellAt.center());
        }
        QVERIFY(flights.compareButton->isEnabled());
        QVERIFY(!flights.openButton->isEnabled());
        QCOMPARE(flights.selectedFlight(), std::nullopt);
        flights.refresh();
        QCOMPARE(flights.selectedFlights().size(), 3);

        flights.compareButton->click();
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().value<QList<qint64>>(), (QList<qint64>{3, 2, 1}));
    }

    // The program's Flights window opens the comparison on its library.
    void theMainWindowOpensIt()
    {
        test::WindowFixture fixture;
        fixture.writeSettings(test::ValidSettings);
        {
            FlightLibrary library;
            keepFlights(library);
        }
        TForm1& window = fixture.create();
        window.FlightsButton->click();
        window.flightsWindow()->table->selectAll();
        window.flightsWindow()->compareButton->click();
        const auto* compared = window.findChild<CompareWindow*>();
        QVERIFY(compared != nullptr);
        QVERIFY(compared->isVisible());
        QCOMPARE(compared->plot()->graphCount(), 3);
        QCOMPARE(compared->plot()->graph(0)->name(), QString("flight 3"));
        QVERIFY(fixture.messages.shown.empty());
    }

    // The legend and the tables name a flight by its id, its take-off date
    // (UTC) when it has a clock, and its note.
    void namesTheTakeoffDate()
    {
        ComparedLibrary library;
        // Record 0 at 23:59:50 on 30 May: the take-off, detected at record 22, on 31 May.
        library.library.setClock(library.ids[0], FlightClock{0, QDateTime({2026, 5, 30}, {23, 59, 50}, Qt::UTC)});
        const auto window = library.open(library.ids.mid(0, 2));
        QCOMPARE(window->plot()->graph(0)->name(), QString("flight 1, 2026-05-31, ridge soaring"));
        QCOMPARE(window->plot()->graph(1)->name(), QString("flight 2"));
        QCOMPARE(window->offsetTable()->item(0, 0)->text(), QString("flight 1, 2026-05-31, ridge soaring"));
        QCOMPARE(window->valueTable()->item(0, 0)->toolTip(), QString("flight 1, 2026-05-31, ridge soaring"));
    }

    // The offset column says where each flight was moved, as vantrel-cli
    // compare does; the shift typed adds to it.
    void offsetColumnShowsTheRealOffset_data()
    {
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<double>("shift"); // of flight 2
        QTest::addColumn<QStringList>("shown");
        // Flight 1 takes off at record 22, flight 2 at 29: 7 s earlier.
        QTest::newRow("start") << "start" << 0.0 << QStringList{"+0.00 s", "+0.00 s"};
        QTest::newRow("take-off") << "take-off" << 0.0 << QStringList{"+0.00 s", "-7.00 s"};
        QTest::newRow("take-off and a shift") << "take-off" << 1.5 << QStringList{"+0.00 s", "-5.50 s"};
        // Record 0 of flight 2 ten seconds after flight 1's.
        QTest::newRow("clock") << "UTC clock" << 0.0 << QStringList{"+0.00 s", "+10.00 s"};
    }
    void offsetColumnShowsTheRealOffset()
    {
        QFETCH(QString, alignment);
        QFETCH(double, shift);
        QFETCH(QStringList, shown);
        ComparedLibrary library;
        library.library.setClock(library.ids[0], FlightClock{25, Noon.addSecs(25)});
        library.library.setClock(library.ids[1], FlightClock{0, Noon.addSecs(10)});
        const auto window = library.open(library.ids.mid(0, 2));
        window->alignmentBox()->setCurrentText(alignment);
        window->offsetBox(1)->setValue(shift);
        QCOMPARE(window->offsetTable()->horizontalHeaderItem(1)->text(), QString("offset"));
        QStringList offsets;
        for (int row = 0; row < 2; ++row)
            offsets << window->offsetTable()->item(row, 1)->text();
        QCOMPARE(offsets, shown);
    }

    // Refused for want of a clock, the message goes as soon as the flights
    // have their clocks (set in another window or program), and names the
    // flights that still lack one meanwhile.
    void missingClockMessageGoesWhenItNoLongerHolds()
    {
        ComparedLibrary library;
        const auto window = library.open(library.ids.mid(0, 2));
        window->alignmentBox()->setCurrentText("UTC clock");
        QCOMPARE(window->messageLabel()->text(),
                 QString("not aligned by the clock: flights 1, 2 have no take-off time (set one in the analysis window)"));
        library.library.setClock(library.ids[0], FlightClock{25, Noon.addSecs(25)});
        QTRY_COMPARE_WITH_TIMEOUT(window->messageLabel()->text(),
                                  QString("not aligned by the clock: flight 2 has no take-off time (set one in the "
                                          "analysis window)"),
                                  30000);
        library.library.setClock(library.ids[1], FlightClock{0, Noon.addSecs(10)});
        QTRY_COMPARE_WITH_TIMEOUT(window->messageLabel()->text(), QString(), 30000);
        window->alignmentBox()->setCurrentText("UTC clock");
        QCOMPARE(window->offsets(), (std::vector<double>{0, 10}));
    }

    // It opens wide enough for every column of both tables; a long note is
    // elided in the tables and the legend, whole in the tooltip.
    void everyColumnShowsAtItsOpeningSize()
    {
        ComparedLibrary library;
        const QString note = "a long day on the ridge: " + QString("thermals to cloud base, ").repeated(8);
        library.library.setNote(library.ids[0], note);
        const auto window = library.open(library.ids);
        window->setCursor(40);
        QApplication::processEvents();
        for (QTableWidget* table : {window->offsetTable(), window->valueTable()}) {
            const QHeaderView* header = table->horizontalHeader();
            for (int column = 0; column < table->columnCount(); ++column)
                QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column)
                             <= table->viewport()->width(),
                         qPrintable(QString("%1, column %2: %3 + %4 > %5 (window %6)").arg(table->objectName()).arg(column)
                                        .arg(header->sectionViewportPosition(column)).arg(header->sectionSize(column))
                                        .arg(table->viewport()->width()).arg(window->width())));
            const QTableWidgetItem* name = table->item(0, 0);
            QCOMPARE(name->toolTip(), "flight 1, " + note);
            QVERIFY(header->sectionSize(0) < table->fontMetrics().horizontalAdvance(name->text()));
            // Elided, it still says which flight and begins its note.
            QVERIFY(header->sectionSize(0) > table->fontMetrics().horizontalAdvance("flight 1, a long day on the ridge…"));
        }
        const QString legend = window->plot()->graph(0)->name();
        QVERIFY2(legend.startsWith("flight 1, a long day on the ridge") && legend.endsWith(QChar(0x2026)),
                 qPrintable(legend));
    }

    // One more than the window shows is refused before any flight is read.
    // Two flights with a fix in every record, flown apart: each track on
    // the map in its flight's colour, and the cursor's record of each
    // marked there: at 30 s record 30 of the first, record 20 of the
    // second, offset by 10 s.
    void tracksOverTheMap()
    {
        ComparedLibrary compared;
        QList<qint64> ids;
        for (int flightIndex = 0; flightIndex < 2; ++flightIndex) {
            sim::Flight flight = climb(10, 60);
            for (int r = 0; r < flight.samples.size(); ++r) {
                flight.samples[r].gpsLatMinutes = quint16(10000 + 20 * r);
                flight.samples[r].gpsLonMinutes = quint16(10000 + 30 * r + 2000 * flightIndex);
            }
            sim::DeviceSetup setup;
            setup.config = {sim::flagA::Adc16, sim::flagB::Gps, 49, 0, 0, 0, 0, 0, 1, 0, 1};
            setup.memoryUnits = 2;
            setup.flight = flight;
            ids << compared.library.store(test::downloadFromSim(setup)->kept(Noon.addSecs(3600 + 60 * flightIndex))).id;
        }
        const auto window = compared.open(ids);
        window->tabs()->setCurrentWidget(window->trackMap());
        TrackMapView* map = window->trackMap();
        QTRY_VERIFY(map->isVisible() && map->pixelOfRecord(0, 1).has_value());
        window->offsetBox(1)->setValue(10);
        window->setCursor(30);
        const QImage shown = map->grab().toImage();
        const auto colourNear = [&](const QPointF& at, const QColor& colour) {
            int count = 0;
            for (int dy = -10; dy <= 10; ++dy)
                for (int dx = -10; dx <= 10; ++dx)
                    count += shown.pixelColor(at.toPoint() + QPoint(dx, dy)) == colour;
            return count;
        };
        const QColor first = window->valueTable()->item(0, 0)->foreground().color();
        const QColor second = window->valueTable()->item(1, 0)->foreground().color();
        // The tracks: their middles in their colours.
        QVERIFY(colourNear(*map->pixelOfRecord(45, 0), first) > 0);
        QVERIFY(colourNear(*map->pixelOfRecord(45, 1), second) > 0);
        // The markers, a ring and a cross in the flight's colour, put far
        // more of it around the cursor's record than the line alone does.
        const int lineAlone = colourNear(*map->pixelOfRecord(45, 1), second);
        QVERIFY(colourNear(*map->pixelOfRecord(30, 0), first) > 2 * lineAlone);
        QVERIFY(colourNear(*map->pixelOfRecord(20, 1), second) > 2 * lineAlone);
        QVERIFY(colourNear(*map->pixelOfRecord(30, 1), second) < 2 * lineAlone);
    }

    void moreFlightsThanItShowsAreRefused()
    {
        test::WindowFixture fixture;
        fixture.writeSettings(test::ValidSettings);
        {
            FlightLibrary library;
            for (int flight = 0; flight <= CompareWindow::MaxComparedFlights; ++flight) {
                sim::DeviceSetup setup;
                setup.config = {sim::flagA::Adc16, sim::flagB::Gps, 49, 0, 0, 0, 0, 0, 1, 0, 1};
                setup.memoryUnits = 2;
                setup.flight = syntheticFlight(5, [flight](int r) { return 5000 + 10 * flight + r; });
                library.store(test::downloadFromSim(setup)->kept(Noon.addSecs(60 * flight)));
            }
        }
        TForm1& window = fixture.create();
        window.FlightsButton->click();
        window.flightsWindow()->table->selectAll();
        window.flightsWindow()->compareButton->click();
        QCOMPARE(window.findChild<CompareWindow*>(), nullptr);
        QCOMPARE(fixture.messages.shown.size(), std::size_t(1));
        QCOMPARE(fixture.messages.shown.front().second,
                 QString("Compare shows at most 20 flights at once, not 21: select fewer."));
    }
};

// On a desktop's screen: the offscreen platform's own is 800 x 600, narrower
// than any desktop the window opens on.
int main(int argc, char* argv[])
{
    QTemporaryDir folder;
    QFile screens(folder.filePath("screens.json"));
    if (!screens.open(QIODevice::WriteOnly)
        || screens.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            < 0)
        qFatal("cannot write the screen's description");
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    QApplication application(argc, argv);
    CompareWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_compare_window.moc"
