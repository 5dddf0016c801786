// The Flights window offscreen on a library of its own: another program's
// additions, deletions and notes show while it is open, with the selection,
// scroll position and sort order kept; the id and take-off columns; the
// summary columns, their sorting and calibration, and figuring older flights'
// summaries while shown; the keys.
#include "SimDownload.h"
#include "data/CalibrationStore.h"
#include "library/FlightLibrary.h"
#include "viewer/FlightsWindow.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vantrel;

namespace {

constexpr int FlightCount = 40; // more rows than the window shows
constexpr int FollowIntervalMs = 20;
constexpr int ShownWithinMs = 30000; // generous: a wait ends as soon as the window shows it

const QDateTime FirstDownload(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);

// A listed flight n: downloaded n minutes after the first, 1000 - n records.
KeptFlight listedFlight(int n)
{
    KeptFlight flight;
    flight.downloaded = FirstDownload.addSecs(60 * n);
    flight.records = 1000 - n;
    flight.rateCode = 49;
    flight.capture.bytes = QByteArray::number(n);
    flight.fingerprint = fingerprintOf(flight.capture);
    return flight;
}

// A library file with flights, the program's library object following it
// and a Flights window on it; another library object on the same file is
// the other program.
struct FollowedLibrary {
    FollowedLibrary()
    {
        for (int n = 0; n < FlightCount; ++n)
            ids.push_back(program.store(listedFlight(n)).id);
        FlightsWindowHooks hooks;
        hooks.showMessage = [this](const QString& text, bool) { messages << text; };
        hooks.runDialog = [this](QDialog& dialog) { return answer ? answer(dialog) : int(QDialog::Rejected); };
        window = std::make_unique<FlightsWindow>(&program, QString(), calibration, std::move(hooks));
        program.followChanges(FollowIntervalMs);
        window->refresh();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the Flights window was not shown");
    }

    int rows() const { return window->table->model()->rowCount(); }
    QString cell(int row, int column) const { return window->table->model()->index(row, column).data().toString(); }
    // The row of a flight as the window shows it, -1 when it is not listed.
    int rowOf(std::int64_t id) const
    {
        for (int row = 0; row < rows(); ++row) {
            if (cell(row, FlightListModel::Id) == QString::number(id))
                return row;
        }
        return -1;
    }

    QTemporaryDir folder;
    QString path = folder.filePath("flights.sqlite");
    FlightLibrary program{path};
    FlightLibrary otherProgram{path};
    CalibrationStore calibration{folder.filePath("vantrel.conf")};
    std::vector<std::int64_t> ids; // of flight n
    QStringList messages;
    std::function<int(QDialog&)> answer; // null: every dialog cancelled
    std::unique_ptr<FlightsWindow> window;
};

} // namespace

class FlightsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Times in the list are local: summer time UTC+2.
        qputenv("TZ", "Europe/Berlin");
    }

    void anotherProgramsChangeShows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a flight added") << "add";
        QTest::newRow("a flight deleted") << "delete";
        QTest::newRow("a note") << "note";
        QTest::newRow("the selected flight deleted") << "delete selected";
    }

    void anotherProgramsChangeShows()
    {
        QFETCH(QString, change);
        FollowedLibrary library;
        QTableView* table = library.window->table;
        // Fewest records first; a flight near the top selected, the list
        // scrolled away from it, near the end.
        table->sortByColumn(FlightListModel::Records, Qt::AscendingOrder);
        const std::int64_t selected = library.ids[FlightCount - 5];
        library.window->selectFlight(selected);
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() - 3);
        const int scrolled = table->verticalScrollBar()->value();
        QVERIFY(scrolled > 5);

        if (change == "add") {
            const std::int64_t added = library.otherProgram.store(listedFlight(FlightCount)).id;
            QTRY_VERIFY_WITH_TIMEOUT(library.rowOf(added) == 0, ShownWithinMs);
            QCOMPARE(library.rows(), FlightCount + 1);
        } else if (change == "delete") {
            library.otherProgram.remove(library.ids[10]);
            QTRY_COMPARE_WITH_TIMEOUT(library.rows(), FlightCount - 1, ShownWithinMs);
            QCOMPARE(library.rowOf(library.ids[10]), -1);
        } else if (change == "note") {
            library.otherProgram.setNote(library.ids[20], "ridge soaring");
            QTRY_COMPARE_WITH_TIMEOUT(library.cell(library.rowOf(library.ids[20]), FlightListModel::Note),
                                      QString("ridge soaring"), ShownWithinMs);
        } else {
            library.otherProgram.remove(selected);
            QTRY_COMPARE_WITH_TIMEOUT(library.rows(), FlightCount - 1, ShownWithinMs);
            QCOMPARE(library.window->selectedFlight(), std::nullopt);
            QVERIFY(!library.window->openButton->isEnabled());
        }
        if (change != "delete selected") {
            QCOMPARE(library.window->selectedFlight(), std::optional(selected));
            QVERIFY(library.window->openButton->isEnabled());
        }
        QCOMPARE(table->verticalScrollBar()->value(), scrolled);
        QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), int(FlightListModel::Records));
        QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        for (int row = 1; row < library.rows(); ++row)
            QVERIFY(library.cell(row - 1, FlightListModel::Records).toInt() < library.cell(row, FlightListModel::Records).toInt());
        QVERIFY(library.messages.isEmpty());
    }

    // Rows side by side and rows apart stay selected as they were when
    // another program adds a flight above them.
    void aSelectionOfManyFlightsStays()
    {
        FollowedLibrary library;
        QTableView* table = library.window->table;
        table->selectAll();
        // Rows 3 and 7 taken out: three runs of selected rows.
        for (int row : {3, 7})
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        const QList<qint64> selected = library.window->selectedFlights();
        QCOMPARE(selected.size(), FlightCount - 2);

        const std::int64_t added = library.otherProgram.store(listedFlight(FlightCount)).id;
        QTRY_VERIFY_WITH_TIMEOUT(library.rowOf(added) == 0, ShownWithinMs);
        QCOMPARE(library.window->selectedFlights(), selected);
        QVERIFY(!table->selectionModel()->isRowSelected(0, {}));
        QVERIFY(!table->selectionModel()->isRowSelected(4, {}));
        QVERIFY(!table->selectionModel()->isRowSelected(8, {}));
    }

    // "flight N" in every dialog and command is the library id: it comes first.
    void theIdFirstAndTheTakeoffTime()
    {
        FollowedLibrary library;
        const QDateTime takeoff(QDate(2024, 7, 2), QTime(12, 30, 15), Qt::UTC);
        library.program.setClock(library.ids[5], FlightClock{40, takeoff});
        library.window->refresh();
        QAbstractItemModel* model = library.window->table->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("id"));
        QCOMPARE(model->headerData(FlightListModel::Takeoff, Qt::Horizontal).toString(), QString("take-off"));
        const int row = library.rowOf(library.ids[5]);
        QCOMPARE(library.cell(row, 0), QString::number(library.ids[5]));
        QCOMPARE(library.cell(row, FlightListModel::Takeoff), QString("2024-07-02 14:30:15"));
        QCOMPARE(library.cell(library.rowOf(library.ids[6]), FlightListModel::Takeoff), QString());

        library.window->table->sortByColumn(FlightListModel::Takeoff, Qt::DescendingOrder);
        QCOMPARE(library.cell(0, 0), QString::number(library.ids[5]));
        library.window->table->sortByColumn(FlightListModel::Id, Qt::AscendingOrder);
        QCOMPARE(library.cell(0, 0), QString::number(library.ids[0]));
        QCOMPARE(library.cell(FlightCount - 1, 0), QString::number(library.ids[FlightCount - 1]));
    }

    // Two flights with a summary among forty without one: numbers sort by
    // value and the empty cells stay last both ways; the calibration held
    // turns raw counts into metres (from m or ft), and its change shows at once.
    void summaryColumns()
    {
        FollowedLibrary library;
        KeptFlight high = listedFlight(FlightCount);
        high.facts = FlightFacts{5000, 20000, -10, 20, 12345, 40};
        KeptFlight low = listedFlight(FlightCount + 1);
        low.facts = FlightFacts{1000, 3000, -5, 5, std::nullopt, std::nullopt};
        const std::int64_t highId = library.program.store(high).id;
        const std::int64_t lowId = library.program.store(low).id;
        Calibration metres;
        metres[AltitudeChannel] = {"", "m", 0.1, 0};
        library.calibration.change(metres);

        QAbstractItemModel* model = library.window->table->model();
        QStringList headers;
        for (int column = FlightListModel::MaxAltitude; column <= FlightListModel::MaxGroundSpeed; ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"max alt. m", "min alt. m", "climb m/s", "sink m/s", "distance km", "speed km/h"}));
        const auto summary = [&](std::int64_t id) {
            QStringList cells;
            for (int column = FlightListModel::MaxAltitude; column <= FlightListModel::MaxGroundSpeed; ++column)
                cells << library.cell(library.rowOf(id), column);
            return cells;
        };
        QCOMPARE(summary(highId), (QStringList{"2000", "500", "2.0", "-1.0", "12.3", "40"}));
        QCOMPARE(summary(lowId), (QStringList{"300", "100", "0.5", "-0.5", "", ""}));
        QCOMPARE(summary(library.ids[0]), (QStringList{"", "", "", "", "", ""}));

        const auto firstIds = [&] { return QStringList{library.cell(0, 0), library.cell(1, 0)}; };
        const QString highText = QString::number(highId), lowText = QString::number(lowId);
        library.window->table->sortByColumn(FlightListModel::MaxAltitude, Qt::AscendingOrder);
        QCOMPARE(firstIds(), (QStringList{lowText, highText}));
        library.window->table->sortByColumn(FlightListModel::MaxAltitude, Qt::DescendingOrder);
        QCOMPARE(firstIds(), (QStringList{highText, lowText}));
        library.window->table->sortByColumn(FlightListModel::Distance, Qt::AscendingOrder);
        QCOMPARE(library.cell(0, 0), highText);
        library.window->table->sortByColumn(FlightListModel::Distance, Qt::DescendingOrder);
        QCOMPARE(library.cell(0, 0), highText);

        metres[AltitudeChannel].gain = 0.2;
        library.calibration.change(metres);
        QCOMPARE(summary(highId).mid(0, 4), (QStringList{"4000", "1000", "4.0", "-2.0"}));
        // Feet are a length: 20000 x 0.2 ft x 0.3048 = 1219.2 m, 5000 x 0.2 x
        // 0.3048 = 304.8 m, 20 x 0.2 x 0.3048 = 1.2192 m/s, -10 x 0.2 x 0.3048 = -0.6096 m/s.
        metres[AltitudeChannel].unit = "ft";
        library.calibration.change(metres);
        QCOMPARE(summary(highId), (QStringList{"1219", "305", "1.2", "-0.6", "12.3", "40"}));
        metres[AltitudeChannel].unit = "hPa";
        library.calibration.change(metres);
        QCOMPARE(summary(highId), (QStringList{"", "", "", "", "12.3", "40"}));
    }

    // A flight kept before summaries shows "…" until the library has
    // figured its summary, which it does while the window is open.
    void olderFlightsFillIn()
    {
        KeptFlight unfigured = listedFlight(0);
        FlightListModel model;
        model.setFlights({unfigured});
        QCOMPARE(model.index(0, FlightListModel::Distance).data().toString(), QString("…"));

        QTemporaryDir folder;
        const QString path = folder.filePath("flights.sqlite");
        // 600 records due north by 0.011 minute of latitude each: 599 x
        // 6371008.8 m x 0.011 / 60 x pi / 180 = 599 x 20.3858 m = 12.2 km.
        sim::DeviceSetup north = test::simSetup({0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 17, 0, 5}, 600);
        north.flight.gps = {'N', 47, 'E', 11, 0};
        north.flight.samples.clear();
        for (int r = 0; r < 600; ++r) {
            sim::FlightSample sample;
            sample.adc16 = 20000;
            sample.gpsLatMinutes = quint16(10000 + 11 * r);
            sample.gpsLonMinutes = 30000;
            north.flight.samples << sample;
        }
        FlightLibrary(path).store(test::downloadFromSim(north)->kept());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec("UPDATE flights SET facts_figured = NULL, distance_m = NULL"));
            db.close();
        }
        QSqlDatabase::removeDatabase("older");

        FlightLibrary program(path);
        QCOMPARE(program.list().front().facts, std::nullopt);
        CalibrationStore calibration(folder.filePath("vantrel.conf"));
        FlightsWindow window(&program, QString(), calibration, {});
        window.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(window.table->model()->index(0, FlightListModel::Distance).data().toString(),
                                  QString("12.2"), ShownWithinMs);
    }

    // Save as and the dump start in the folder saved to last, with the
    // flight's name.
    void saveDialogsStartInTheLastFolder()
    {
        FollowedLibrary library;
        FlightsWindow& window = *library.window;
        const QString first = library.folder.filePath("first"), dumps = library.folder.filePath("dumps");
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(dumps));
        QSettings(library.calibration.path(), QSettings::IniFormat).setValue("files/last_folder", first);
        QStringList proposed;
        QString chosen; // empty: cancelled
        library.answer = [&](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            proposed << files.selectedFiles().value(0);
            if (chosen.isEmpty())
                return int(QDialog::Rejected);
            files.selectFile(chosen);
            return int(QDialog::Accepted);
        };
        const std::int64_t id = library.ids[3];
        window.selectFlight(id);
        window.saveAsButton->click();
        chosen = dumps + "/mine.vfd";
        window.exportDumpButton->click();
        QVERIFY(QFileInfo::exists(chosen));
        chosen.clear();
        window.saveAsButton->click();
        QCOMPARE(proposed, (QStringList{QString("%1/flight-%2.csv").arg(first).arg(id),
                                        QString("%1/flight-%2.vfd").arg(first).arg(id),
                                        QString("%1/flight-%2.csv").arg(dumps).arg(id)}));
        QCOMPARE(library.messages, QStringList());
    }

    void keys_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Return in the list") << QKeySequence(Qt::Key_Return) << "table" << true << false;
        QTest::newRow("Enter in the list") << QKeySequence(Qt::Key_Enter) << "table" << true << false;
        QTest::newRow("Return in the filter") << QKeySequence(Qt::Key_Return) << "filter" << true << false;
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape) << "table" << false << true;
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W) << "filter" << false << true;
    }

    void keys()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, focus);
        QFETCH(bool, opens);
        QFETCH(bool, closes);
        FollowedLibrary library;
        FlightsWindow& window = *library.window;
        QSignalSpy opened(&window, &FlightsWindow::openRequested);
        QWidget* focused = focus == "table" ? static_cast<QWidget*>(window.table) : window.filterEdit;

        // Nothing selected: nothing to open.
        QTest::keySequence(focused, keys);
        QCOMPARE(opened.count(), 0);
        QCOMPARE(window.isVisible(), !closes);

        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.selectFlight(library.ids[7]);
        QTest::keySequence(focused, keys);
        QCOMPARE(opened.count(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened.front().front().toLongLong(), library.ids[7]);
        QCOMPARE(window.isVisible(), !closes);
    }
};

QTEST_MAIN(FlightsWindowTest)
#include "tst_flights_window.moc"
