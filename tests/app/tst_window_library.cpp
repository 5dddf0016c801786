// The window and the flight library: a download is kept without a question,
// the Flights window lists it and opens it again as after its download, and
// a library that cannot be written costs one warning, never the flight.
// Every analysis window stays with its own flight when the main window's
// changes or leaves the library, and a download cut off by the port leaves
// the records that came, nothing of the flight before.
#include "LoggerBytes.h"
#include "PermissionChecks.h"
#include "SimDownload.h"
#include "WindowFixture.h"
#include "export/ExportFile.h"
#include "library/DumpFile.h"
#include "library/FlightLibrary.h"
#include "viewer/AnalysisWindow.h"
#include "viewer/FlightsWindow.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Covers the flight library as the main window uses it. windowWithFlight and NextLogger script
// loggers over a ScriptedLink, and each finished download is stored in the library without a
// question. The Flights window then lists, sorts, filters, annotates, exports, deletes, imports
// and opens those flights. Helpers drive that window and the analysis windows through their
// buttons, with fixture.answerDialog answering each modal dialog. Other tests break the library on
// purpose: a folder without permission, random bytes as the database, a file dialog aimed at the
// library, or a port that fails mid-transfer. Each checks that the flight, its export and every
// open analysis window stay correct.
const QByteArray gpsReference("N\x04\x08?E\x00\x01\x01\x00\x00\x00\x2a", 12);

// Records of the 16-bit ADC, rising and falling.
QByteArray risingAndFalling(int records)
{
    // Two bytes per record, high byte first, as the data header's 2 × records count expects.
    QByteArray samples;
    for (int r = 0; r < records; ++r) {
        // The sample climbs by 40 per record up to the middle, then falls. With 1001 records, r =
        // 500 gives min(500, 501) = 500, so the peak is 21000, and r = 1000 gives min(1000, 1) =
        // 1, so 1040.
        const int value = 1000 + 40 * std::min(r, records - r);
        samples.append(char(value >> 8)).append(char(value & 0xFF));
    }
    return samples;
}

// A window whose logger (serial 17, flight 5) answers the handshake and then
// "S" with `records` records of the 16-bit ADC, rising and falling.
TForm1& windowWithFlight(WindowFixture& fixture, int records)
{
    fixture.writeSettings(ValidSettings);
    TForm1& window = fixture.create();
    ScriptedLink& link = fixture.useScriptedLink();
    // The eighth and ninth reply values are the logger serial 17 and flight 5, which the Flights
    // window later lists.
    link.sendAt(500, configAnswer(1, configReply(0x01, 0, 49, 0, 0, 0x80, 0, 17, 5, 0)));
    // Writing "S" (0x53) makes the link answer with the whole dump: "UU", start byte, header, GPS
    // reference and samples.
    link.onWrite(0x53, "UU\x01" + dataHeader(0x01, 0x00, 2 * records) + gpsReference + risingAndFalling(records));
    return window;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Saves through the save button's dialog.
void save(WindowFixture& fixture, const QString& path)
{
    // The path is captured by value, so the answer stays valid after save returns and serves the
    // next file dialog too.
    fixture.answerDialog = [path](QDialog& dialog) {
        dynamic_cast<QFileDialog&>(dialog).selectFile(path);
        return int(QDialog::Accepted);
    };
    // fixture.window is the window currently owned by the fixture, which NextLogger may have
    // replaced.
    fixture.window->SaveButton->click();
}

FlightsWindow& openFlightsWindow(TForm1& window)
{
    // The click is expected to leave a Flights window, since the pointer is dereferenced without a
    // check.
    window.FlightsButton->click();
    FlightsWindow* flights = window.flightsWindow();
    return *flights;
}

QString cell(const FlightsWindow& flights, int row, int column)
{
    // Reads through the table's current model, so row numbers follow the shown order after sorting
    // or filtering.
    return flights.table->model()->index(row, column).data().toString();
}

// Bytes before the first sample: "UU", the start byte, the 11-byte header and the 12-byte GPS
// reference, so 26 in all.
constexpr int DumpHead = 3 + 11 + 12; // "UU", start byte, header, GPS reference
// Byte count of the handshake answer sent before the dump, used with DumpHead to count bytes up to
// a given record.
constexpr int ConfigAnswerSize = 20;

// Another logger for the same window, after "return to beginning": it answers
// the handshake, then "S" with `records` records of the 16-bit ADC, each
// 3000 + 7 r. The window goes before the link it talks to.
struct NextLogger {
    // Delegates with flight 6, so this logger's flight counts as a new one for serial 17.
    NextLogger(WindowFixture& fixture, int records) : NextLogger(fixture, 6, risingBy7(records)) {}
    // Flight `flightNumber` of serial 17, these samples of the 16-bit ADC.
    NextLogger(WindowFixture& fixture, int flightNumber, const QByteArray& samples) : fixture(fixture)
    {
        // Puts the window on this object's link, replacing the link the fixture set up earlier.
        fixture.window->useLink(link, fixture.context);
        // The handshake answer is queued for virtual time 500, as in windowWithFlight.
        link.send(configAnswer(1, configReply(0x01, 0, 49, 0, 0, 0x80, 0, 17, flightNumber, 0)), 500);
        // The header's byte count is taken from the samples, so any length given to the second
        // constructor stays consistent.
        link.onWrite(0x53, "UU\x01" + dataHeader(0x01, 0x00, int(samples.size())) + gpsReference + samples);
    }
    static QByteArray risingBy7(int records)
    {
        QByteArray samples;
        for (int r = 0; r < records; ++r)
            samples.append(char((3000 + 7 * r) >> 8)).append(char((3000 + 7 * r) & 0xFF));
        return samples;
    }
    // Members are destroyed after this body, so resetting the window here ends it while the link
    // it uses still exists.
    ~NextLogger() { fixture.window.reset(); }
    // Copies are deleted because the window holds a reference to this object's link.
    NextLogger(const NextLogger&) = delete;
    NextLogger& operator=(const NextLogger&) = delete;

    WindowFixture& fixture;
    // Declared after fixture, so the reference is already bound when the link takes the fixture's
    // virtual clock.
    ScriptedLink link{fixture.clock};
};

QPushButton* useRangeButton(const AnalysisWindow& analysis)
{
    // Looks the button up by object name, so it is null if no child has that name.
    return analysis.findChild<QPushButton*>("useRangeButton");
}

// Presses "analysis": the window of the main window's flight, null when none opened.
AnalysisWindow* openMainAnalysis(TForm1& window)
{
    // Raises the current analysis window or opens one. Old windows stay children of the main
    // window.
    window.AnalysisButton->click();
    // Only the window of the main window's current flight shows its use-range button, which tells
    // it apart from older analysis windows.
    for (AnalysisWindow* analysis : window.findChildren<AnalysisWindow*>())
        if (useRangeButton(*analysis)->isVisibleTo(analysis))
            return analysis;
    return nullptr;
}

} // namespace

class WindowLibraryTest : public QObject {
    Q_OBJECT

private slots:
    void theFlightsButtonSitsInTheToolbarsStretch()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        // Fixed geometries: the Flights button sits right after the setup button, and the third
        // tool button is pushed right by the stretch.
        QCOMPARE(window.FlightsButton->geometry(), QRect(81, 2, 25, 23));
        QCOMPARE(window.SetupButton->geometry(), QRect(50, 2, 25, 23));
        QCOMPARE(window.ToolButton3->geometry(), QRect(568, 2, 25, 23));
        QVERIFY(!window.FlightsButton->icon().isNull());
        QVERIFY(!window.FlightsButton->toolTip().isEmpty());
        QCOMPARE(window.FlightsButton->shortcut(), QKeySequence("Ctrl+L"));
    }

    void aDownloadIsKeptAndListed()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 1001);
        window.LoggerButton->click();

        QCOMPARE(window.StatusBar1->panelText(1), QString("1000 data sets read - please save file now"));
        // The download is stored without a question, and the label names its library number.
        QCOMPARE(window.KeptLabel->text(), QString("kept in the library as flight 1"));
        // The label fills the space between the analysis and info buttons.
        QCOMPARE(window.KeptLabel->geometry(), QRect(137, 2, 425, 23)); // between the analysis and info buttons
        QVERIFY(fixture.messages.shown.empty());
        FlightsWindow& flights = openFlightsWindow(window);
        QVERIFY(flights.isVisible());
        QVERIFY(!flights.isModal());
        QCOMPARE(flights.table->model()->rowCount(), 1);
        // The label starts with the count and goes on with the library's location, which differs
        // from run to run.
        QVERIFY2(flights.libraryLabel->text().startsWith("1 flight in "), qPrintable(flights.libraryLabel->text()));
        QCOMPARE(cell(flights, 0, FlightListModel::LoggerSerial), QString("17"));
        QCOMPARE(cell(flights, 0, FlightListModel::FlightNumber), QString("5"));
        QCOMPARE(cell(flights, 0, FlightListModel::Records), QString("1001"));
        // 1001 records at 1 s are 1001 s, so 16 × 60 + 41 gives 0:16:41.
        QCOMPARE(cell(flights, 0, FlightListModel::Duration), QString("0:16:41"));
        QCOMPARE(cell(flights, 0, FlightListModel::Interval), QString("1 s"));
        QCOMPARE(cell(flights, 0, FlightListModel::Channels), QString("16-Bit-ADC"));
        // The time is read back from the library itself and shown in local time, so the test does
        // not depend on the clock or time zone.
        QCOMPARE(cell(flights, 0, FlightListModel::Downloaded),
                 FlightLibrary().list().front().downloaded.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));

        // A second download of the same flight is the same entry, and says so.
        window.ResetButton1->click();
        // Same serial, flight number and samples, so the library must see the same flight and not
        // add a second entry.
        NextLogger again(fixture, 5, risingAndFalling(1001));
        window.LoggerButton->click();
        // Opening FlightLibrary() again in the test reads what the window stored.
        QCOMPARE(FlightLibrary().list().size(), std::size_t(1));
        QCOMPARE(window.StatusBar1->panelText(1), QString("1000 data sets read - please save file now"));
        QCOMPARE(window.KeptLabel->text(), QString("already in the library as flight 1"));
    }

    void openingAFlightIsAsAfterItsDownload()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 1001);
        window.LoggerButton->click();
        // Kept to check that opening the flight from the library rebuilds the overview pixel for
        // pixel.
        const QImage downloadedOverview = window.OverviewImage;
        save(fixture, fixture.dataHome.filePath("downloaded.csv"));
        // Returns the window to its start, so the LoggerButton is visible again and no flight is
        // loaded.
        window.ResetButton1->click();
        QVERIFY(window.LoggerButton->isVisibleTo(&window));

        FlightsWindow& flights = openFlightsWindow(window);
        flights.table->selectRow(0);
        flights.openButton->click();

        QVERIFY(fixture.messages.shown.empty());
        QVERIFY(!window.Startbutton->isVisibleTo(&window));
        QVERIFY(!window.LoggerButton->isVisibleTo(&window));
        QVERIFY(window.ResetButton1->isVisibleTo(&window));
        QVERIFY(window.SaveButton->isEnabled());
        QVERIFY(window.PaintBox1->isVisibleTo(&window));
        QCOMPARE(window.PaintBox1->shownImage(), &window.OverviewImage);
        // The overview must be the same image as after the download.
        QCOMPARE(window.OverviewImage, downloadedOverview);
        QCOMPARE(window.Flight.LastRecordIndex, 1000);
        QCOMPARE(window.StatusBar1->panelText(1).left(40), QString("flight 1 from the library: logger 17, fl"));

        save(fixture, fixture.dataHome.filePath("opened.csv"));
        // The export of the opened flight must match the export of the download byte for byte.
        QCOMPARE(readFile(fixture.dataHome.filePath("opened.csv")),
                 readFile(fixture.dataHome.filePath("downloaded.csv")));
        QTest::mouseClick(window.PaintBox1, Qt::LeftButton, {}, QPoint(100, 60));
        // A range click on the opened overview gives the same record as after the download.
        QCOMPARE(window.Range.SelStartRecord, 211);
        const QString pdf = fixture.dataHome.filePath("opened.pdf");
        // printTo sends the print output to this file, so ToolButton1 makes a PDF whose pages can
        // be counted.
        fixture.printTo(pdf);
        window.ToolButton1->click();
        QCOMPARE(pdfPageCount(pdf), 1);
    }

    // The logger read before counted 2400 records; the flight opened has 1500.
    void openingAFlightShowsItsCount()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        // A simulator logger's configuration, stored as a 1500-record flight before any download.
        const sim::ConfigBlock block = {0x01, 0x40, 24, 0, 0, 0, 0x80, 0, 23, 0, 1};
        FlightLibrary().store(downloadFromSim(simSetup(block, 1500, 1))->kept());
        ScriptedLink& link = fixture.useScriptedLink();
        // The handshake reports 2400 records, which the Data label shows after Start.
        link.sendAt(500, configAnswer(1, configReply(0x01, 0, 49, 2400, 0, 0x80, 0, 17, 5, 0)));
        window.Startbutton->click();
        QCOMPARE(window.Label1->text(), QString("Data: 2400"));

        FlightsWindow& flights = openFlightsWindow(window);
        flights.table->selectRow(0);
        flights.openButton->click();
        QVERIFY(fixture.messages.shown.empty());
        // Opening the kept flight must replace the logger's count with the flight's own.
        QCOMPARE(window.Label1->text(), QString("Data: 1500"));
    }

    void aLibraryThatCannotBeWrittenCostsOneWarningNotTheFlight_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder without permission") << "read-only" << "cannot create its folder: Permission denied";
        QTest::newRow("random bytes as the library") << "random" << "not a flight library (not an SQLite database); "
                                                                    "left as it is";
    }
    void aLibraryThatCannotBeWrittenCostsOneWarningNotTheFlight()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 1001);
        // The library's file inside the data home folder.
        const QString library = fixture.dataHome.filePath("vantrel/flights.sqlite");
        const QByteArray randomBytes = QByteArray(2000, '\x5a') + "not SQLite";
        // Random bytes under the library's name, to check the file is not taken as a database and
        // not overwritten.
        if (fault == "random") {
            QVERIFY(QDir().mkpath(QFileInfo(library).path()));
            QFile file(library);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(randomBytes);
        }
        const QString exportPath = fixture.configHome.filePath("flight.csv");
        // 0555 makes the data home read-only, so the library's folder cannot be created. Otherwise
        // it is only made writable.
        QVERIFY(::chmod(qPrintable(fixture.dataHome.path()), fault == "read-only" ? 0555 : 0755) == 0);
        {
            // The download and the save run while this object lives, then the folder is made
            // writable again.
            PermissionChecksEnforced enforced;
            window.LoggerButton->click();
            save(fixture, exportPath);
        }
        // Write permission is restored before the checks, so later library access and cleanup can
        // work.
        QVERIFY(::chmod(qPrintable(fixture.dataHome.path()), 0755) == 0);

        // One warning only, for both the store after the download and the later steps.
        QCOMPARE(fixture.messages.shown.size(), std::size_t(1));
        const auto& [kind, text] = fixture.messages.shown.front();
        QCOMPARE(kind, MessageKind::Warning);
        QVERIFY2(text.contains("flight library " + library + ": " + reason), qPrintable(text));
        QCOMPARE(window.StatusBar1->panelText(1), QString("1000 data sets read - please save file now"));
        QCOMPARE(window.KeptLabel->text(), QString("not kept in the library"));
        QCOMPARE(window.PaintBox1->shownImage(), &window.OverviewImage);
        // 1001 records plus two header lines give 1003 line ends: the flight was exported in full
        // despite the library.
        QCOMPARE(readFile(exportPath).count('\n'), 1003); // two header lines and every record
        if (fault == "random") {
            // The foreign file is left byte for byte as it was.
            QCOMPARE(readFile(library), randomBytes);
            // The Flights window says the same, and lists nothing.
            FlightsWindow& flights = openFlightsWindow(window);
            QCOMPARE(flights.libraryLabel->text(), "flight library " + library + ": " + reason);
            QCOMPARE(flights.table->model()->rowCount(), 0);
        }
    }

    void theFlightsWindowWorksOnTheSelectedFlight()
    {
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        const sim::ConfigBlock block = {0x01, 0x40, 24, 0, 0, 0, 0x80, 0, 23, 0, 1};
        // Two simulated flights, 120 and 80 records, stored with kept times one month apart.
        const auto first = downloadFromSim(simSetup(block, 120, 1));
        const auto second = downloadFromSim(simSetup(block, 80, 2));
        {
            FlightLibrary library;
            library.store(first->kept(QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC)));
            library.store(second->kept(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC)));
        }
        FlightsWindow& flights = openFlightsWindow(window);
        // The June flight, 80 records, is listed above the May one.
        QCOMPARE(cell(flights, 0, FlightListModel::Records), QString("80")); // newest first
        // Nothing is selected yet, so "save as" is disabled.
        QVERIFY(!flights.saveAsButton->isEnabled());

        flights.table->sortByColumn(FlightListModel::Records, Qt::DescendingOrder);
        QCOMPARE(cell(flights, 0, FlightListModel::Records), QString("120"));
        // The filter matches the Duration text, which leaves only the 120-record flight.
        flights.filterEdit->setText("0:01:00"); // 120 records at 0.5 s
        QCOMPARE(flights.table->model()->rowCount(), 1);
        flights.table->selectRow(0);

        // Answers the note button's input dialog with the text to store.
        fixture.answerDialog = [](QDialog& dialog) {
            dynamic_cast<QInputDialog&>(dialog).setTextValue("ridge soaring");
            return int(QDialog::Accepted);
        };
        flights.noteButton->click();
        QCOMPARE(cell(flights, 0, FlightListModel::Note), QString("ridge soaring"));

        const QString csv = fixture.dataHome.filePath("whole.csv");
        const QString dump = fixture.dataHome.filePath("flight.vfd");
        // Saves the selected flight as CSV and as a dump, each answering its own file dialog.
        for (auto [button, path] : {std::pair{flights.saveAsButton, csv}, std::pair{flights.exportDumpButton, dump}}) {
            // Each answer captures its own path by value, since the loop variable changes.
            fixture.answerDialog = [path = path](QDialog& dialog) {
                dynamic_cast<QFileDialog&>(dialog).selectFile(path);
                return int(QDialog::Accepted);
            };
            button->click();
        }
        const QString fresh = fixture.dataHome.filePath("fresh.csv");
        // Writes the first flight over its whole range directly, as the reference for "save as".
        writeExportFile(fresh, first->flight, first->range);
        QCOMPARE(readFile(csv), readFile(fresh));
        QCOMPARE(readDumpFile(dump).note, QString("ridge soaring"));

        // Answers the delete confirmation with No, which must keep both flights.
        fixture.answerDialog = [](QDialog&) { return int(QMessageBox::No); };
        flights.deleteButton->click();
        QCOMPARE(FlightLibrary().list().size(), std::size_t(2));
        fixture.answerDialog = [](QDialog&) { return int(QMessageBox::Yes); };
        flights.deleteButton->click();
        QCOMPARE(FlightLibrary().list().size(), std::size_t(1));
        QVERIFY(fixture.messages.shown.empty());

        fixture.answerDialog = [dump](QDialog& dialog) {
            dynamic_cast<QFileDialog&>(dialog).selectFile(dump);
            return int(QDialog::Accepted);
        };
        // The same dump is imported twice: the first time stores it, the second finds it already
        // there.
        flights.importDumpButton->click();
        flights.importDumpButton->click();
        QCOMPARE(FlightLibrary().list().size(), std::size_t(2));
        QCOMPARE(fixture.messages.shown.size(), std::size_t(2));
        // It gets number 3, not 2, after flights 1 and 2, so numbers are not reused after a
        // delete.
        QCOMPARE(fixture.messages.shown[0].second, dump + ": stored as flight 3");
        // The second import names the existing entry instead of adding one.
        QCOMPARE(fixture.messages.shown[1].second, dump + ": already in the library as flight 3");
    }

    // The library's own name typed into a file dialog, or a link to it
    // where the dialog adds its suffix, writes nothing over the library.
    void noFileDialogWritesOverTheLibrary_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("suffix"); // of the library's file
        // Each of the seven dialogs is tried against the library file and its "-wal" companion, 14
        // rows in all.
        for (const char* suffix : {"", "-wal"}) {
            for (const char* dialog : {"save", "save as", "export dump", "save track", "report", "save plots", "print"})
                QTest::addRow("%s, flights.sqlite%s", dialog, suffix) << dialog << suffix;
        }
    }
    void noFileDialogWritesOverTheLibrary()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, suffix);
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        const sim::ConfigBlock block = {0x01, 0x40, 24, 0, 0, 0, 0x80, 0, 23, 0, 1}; // altitude and GPS
        // A 60-record simulated flight, the only library entry.
        FlightLibrary().store(downloadFromSim(simSetup(block, 60, 1))->kept());
        const QString library = fixture.dataHome.filePath("vantrel/flights.sqlite");
        FlightsWindow& flights = openFlightsWindow(window);
        flights.table->selectRow(0);
        // Opening the flight leaves the "-wal" file next to the database, as the check below
        // relies on.
        flights.openButton->click();
        QVERIFY(QFile::exists(library + suffix));
        struct stat before {};
        // The inode is recorded so that a replaced file is seen even when its name stays the same.
        QVERIFY(::stat(qPrintable(library), &before) == 0);

        // The analysis window adds its suffix to any other name: a link
        // named with it leads there.
        QString typed = library + suffix;
        // These three dialogs append their own suffix, so the name typed is a link with that
        // suffix pointing at the library file.
        if (dialog == "save track" || dialog == "report" || dialog == "save plots") {
            typed = fixture.dataHome.filePath(dialog == "report" ? "flight.pdf"
                                              : dialog == "save plots" ? "flight.png" : "flight.gpx");
            QVERIFY(QFile::link(library + suffix, typed));
        }
        // The print test writes to the same name through the print route.
        fixture.printTo(typed);
        fixture.answerDialog = [typed](QDialog& shown) {
            dynamic_cast<QFileDialog&>(shown).selectFile(typed);
            return int(QDialog::Accepted);
        };
        if (dialog == "save") {
            window.SaveButton->click();
        } else if (dialog == "save as") {
            flights.saveAsButton->click();
        } else if (dialog == "export dump") {
            flights.exportDumpButton->click();
        } else if (dialog == "print") {
            window.ToolButton1->click();
        } else {
            // The three analysis dialogs are reached through the main window's analysis window.
            AnalysisWindow* analysis = openMainAnalysis(window);
            QVERIFY(analysis);
            if (dialog == "report")
                analysis->findChild<QPushButton*>("reportButton")->click();
            else if (dialog == "save plots")
                analysis->findChild<QPushButton*>("savePlotsButton")->click();
            else
                analysis->findChild<QToolButton*>("saveTrackButton")->menu()->actions().first()->trigger();
        }

        QCOMPARE(fixture.messages.shown.size(), std::size_t(1));
        QCOMPARE(fixture.messages.shown.front().first, MessageKind::Error);
        QCOMPARE(fixture.messages.shown.front().second,
                 QString("cannot write %1: it is the flight library %2.").arg(typed, library));
        struct stat after {};
        QVERIFY(::stat(qPrintable(library), &after) == 0);
        // The same inode, so the library was neither rewritten in place through a new file nor
        // replaced.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(FlightLibrary().list().size(), std::size_t(1));
        // After a refresh the Flights window still lists the one flight.
        flights.refresh();
        QCOMPARE(flights.table->model()->rowCount(), 1);
    }

    // Its old analysis window keeps its flight and cursors but can no longer
    // set the range of the flight that replaced it; "analysis" opens the new one's.
    void anAnalysisWindowStaysWithItsFlight_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("return to beginning") << "reset";
        QTest::newRow("a new download") << "download";
        QTest::newRow("opening a kept flight") << "open";
    }
    void anAnalysisWindowStaysWithItsFlight()
    {
        QFETCH(QString, change);
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 1001);
        window.LoggerButton->click();
        // QPointer turns null if the window is deleted, which is checked after the change.
        const QPointer<AnalysisWindow> old = openMainAnalysis(window);
        QVERIFY(old);
        QCOMPARE(old->windowTitle(), QString("Vantrel analysis: flight 1 in the main window, 1001 records"));
        QVERIFY(useRangeButton(*old)->isVisibleTo(old));
        // Cursors A and B at records 100 and 200, which must survive the change.
        old->setCursor(Qt::LeftButton, 100);
        old->setCursor(Qt::RightButton, 200);

        // Filled only for a new download. Its destructor resets the window at the end of the test.
        std::optional<NextLogger> next;
        window.ResetButton1->click();
        if (change == "download") {
            next.emplace(fixture, 50);
            window.LoggerButton->click();
        } else if (change == "open") {
            const sim::ConfigBlock block = {0x01, 0x40, 24, 0, 0, 0, 0x80, 0, 23, 0, 1};
            // Stored as library flight 2, after the download that became flight 1.
            FlightLibrary().store(downloadFromSim(simSetup(block, 80, 1))->kept());
            FlightsWindow& flights = openFlightsWindow(window);
            flights.selectFlight(2);
            flights.openButton->click();
        }

        QVERIFY(old);
        QVERIFY(old->isVisible());
        // The old window now refers to the library's flight 1, no longer to the main window.
        QCOMPARE(old->windowTitle(), QString("Vantrel analysis: flight 1 from the library, 1001 records"));
        QVERIFY(!useRangeButton(*old)->isVisibleTo(old));
        QVERIFY(!useRangeButton(*old)->isEnabled());
        // Copied so the direct call below can be shown to leave the main range alone.
        const ExportRange before = window.Range;
        // Called directly, bypassing the hidden, disabled button.
        old->useAToBAsExportRange();
        QCOMPARE(window.Range.SelStartRecord, before.SelStartRecord);
        QCOMPARE(window.Range.SelEndRecord, before.SelEndRecord);
        QCOMPARE(old->cursorA(), std::optional(100));
        QVERIFY(fixture.messages.shown.empty());

        if (change == "reset") {
            QVERIFY(!window.AnalysisButton->isEnabled()); // no flight to analyse
            return;
        }
        // For a download or an open, "analysis" opens a new window for the main window's new
        // flight.
        AnalysisWindow* current = openMainAnalysis(window);
        QVERIFY(current && current != old);
        QCOMPARE(current->windowTitle(), change == "download"
                                             ? QString("Vantrel analysis: flight 2 in the main window, 50 records")
                                             : QString("Vantrel analysis: flight 2 in the main window, 80 records"));
        // A second press returns the same window instead of adding a third.
        QCOMPARE(openMainAnalysis(window), current); // raised, not opened again
        QCOMPARE(window.findChildren<AnalysisWindow*>().size(), 2);
    }

    // A deleted flight stays open where it is, with no link to the library
    // left to fail.
    void deletingTheMainWindowsFlightDropsItsLink_data()
    {
        QTest::addColumn<bool>("inTheFlightsWindow");
        QTest::newRow("in the Flights window") << true;
        QTest::newRow("by another program") << false;
    }
    void deletingTheMainWindowsFlightDropsItsLink()
    {
        QFETCH(bool, inTheFlightsWindow);
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 1001);
        window.LoggerButton->click();
        AnalysisWindow* analysis = openMainAnalysis(window);
        QVERIFY(analysis);
        // A clock at takeoff, given to the analysis window after the delete to check it shows no
        // message.
        const FlightClock takeoff{0, QDateTime(QDate(2024, 7, 2), QTime(9, 0), Qt::UTC)};

        if (inTheFlightsWindow) {
            FlightsWindow& flights = openFlightsWindow(window);
            flights.table->selectRow(0);
            fixture.answerDialog = [](QDialog&) { return int(QMessageBox::Yes); };
            // The delete confirmation is answered Yes.
            flights.deleteButton->click();
            QCOMPARE(flights.table->model()->rowCount(), 0);
            // The open window keeps the records and drops the library number from its title.
            QCOMPARE(analysis->windowTitle(), QString("Vantrel analysis: the flight in the main window, 1001 records"));
            analysis->setClock(takeoff);
        } else {
            // Removed behind the window's back, with no notice to the main window.
            FlightLibrary().remove(1);
        }
        analysis->close();
        // Processes deferred deletions now, so a closed window deleted later cannot be picked up
        // by openMainAnalysis.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        analysis = openMainAnalysis(window);
        QCOMPARE(fixture.messages.shown.size(), std::size_t(0));
        QVERIFY(analysis);
        QCOMPARE(analysis->windowTitle(), QString("Vantrel analysis: the flight in the main window, 1001 records"));
        analysis->setClock(takeoff);
        QCOMPARE(fixture.messages.shown.size(), std::size_t(0));
        // The flight is gone from the library but still loaded in the main window with all 1001
        // records.
        QVERIFY(FlightLibrary().list().empty());
        QCOMPARE(window.Flight.LastRecordIndex, 1000);
        QVERIFY(window.SaveButton->isEnabled());
    }

    // A second download cut off by the port is what came, shown, saved and
    // kept as such.
    void aDownloadCutOffIsWhatCame_data()
    {
        // Only whole records count. The port fails one byte into the next record.
        QTest::addColumn<int>("received"); // whole records before the port fails
        QTest::newRow("37 records") << 37;
        QTest::newRow("none") << 0;
    }
    void aDownloadCutOffIsWhatCame()
    {
        QFETCH(int, received);
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 1001);
        window.LoggerButton->click();
        window.ResetButton1->click();
        NextLogger next(fixture, 50);
        // One byte into the next record.
        next.link.failAfterDelivered(ConfigAnswerSize + DumpHead + 2 * received + 1);
        window.LoggerButton->click();

        QCOMPARE(fixture.messages.shown.size(), std::size_t(1));
        QCOMPARE(fixture.messages.shown.front().second, QString("ReadFile function failed (win error code: 5)"));
        // For no records the index is −1, one before record 0.
        QCOMPARE(window.Flight.LastRecordIndex, received - 1);
        QCOMPARE(window.SaveButton->isEnabled(), received > 0);
        QCOMPARE(window.AnalysisButton->isEnabled(), received > 0);
        const std::vector<KeptFlight> kept = FlightLibrary().list();
        if (received == 0) {
            // A transfer with no records adds nothing, so only the first flight is kept.
            QCOMPARE(kept.size(), std::size_t(1));
            return;
        }
        QCOMPARE(kept.size(), std::size_t(2));
        // The library lists newest first, so front() is the cut-off transfer with exactly the
        // records received.
        QCOMPARE(kept.front().records, received);
        QCOMPARE(endingName(kept.front().ending), QString("interrupted"));

        const QString path = fixture.dataHome.filePath("cut-off.csv");
        save(fixture, path);
        const QList<QByteArray> lines = readFile(path).split('\n');
        // Two header lines, one line per record, and the empty piece after the last line end.
        QCOMPARE(lines.size(), 2 + received + 1);
        // The record count in the first header line is what came, not the 50 that were announced.
        QCOMPARE(lines[0].split(';').value(3), QByteArray::number(received));
        // The last record line starts with the last sample: for 37 records, 3000 + 7 × 36 = 3252.
        QVERIFY(lines[2 + received - 1].startsWith(QByteArray::number(3000 + 7 * (received - 1)) + ";"));
        const AnalysisWindow* analysis = openMainAnalysis(window);
        QVERIFY(analysis);
        QCOMPARE(analysis->windowTitle(),
                 QString("Vantrel analysis: flight 2 in the main window, %1 records").arg(received));
    }
};

QTEST_MAIN(WindowLibraryTest)
#include "tst_window_library.moc"
