// The analysis window offscreen: opened on a downloaded flight from the main
// window, cursor clicks and the table they fill, "use A to B" and the save it
// feeds, channels hidden and shown under a zoom, the track, the calibration
// shared by every window, the take-off time as typed, the files it saves and
// the keys that close it, the flight report as a PDF; the derived channels,
// their windows and the histogram; the phases and the climbs on the map.
#include "LoggerBytes.h"
#include "SmallFlight.h"
#include "TileServer.h"
#include "WindowFixture.h"
#include "analysis/DerivedWindowsSettings.h"
#include "viewer/AnalysisWindow.h"
#include "viewer/CursorColours.h"
#include "map/TileSource.h"
#include "viewer/DerivedWindowsDialog.h"
#include "viewer/PilotDialog.h"
#include "viewer/SaveFolder.h"
#include "viewer/CalibrationDialog.h"
#include "viewer/TakeoffDialog.h"
#include "library/FlightLibrary.h"
#include "viewer/FlightsWindow.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <tuple>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr int Records = 301; // 1 s apart: five minutes
const QByteArray gpsReference("N\x04\x08?E\x00\x01\x01\x00\x00\x00\x2a", 12);

// The raw values of the fixture's channels.
int altitude(int r) { return 20000 + 3 * r + (r * r) % 50; }
int temperature(int r) { return 100 - r / 4; }
int latMinutes(int r) { return 30000 + 7 * r; }
int lonMinutes(int r) { return 40000 + 11 * r; }

// Records of the 16-bit ADC, the temperature and GPS, as the logger sends them.
QByteArray flightRecords()
{
    QByteArray records;
    auto word = [&](int value) { records.append(char(value >> 8)).append(char(value & 0xFF)); };
    for (int r = 0; r < Records; ++r) {
        word(altitude(r));
        records.append(char(temperature(r)));
        word(latMinutes(r));
        word(lonMinutes(r));
        word(0);
    }
    return records;
}

TForm1& windowWithFlight(WindowFixture& fixture, int loggerSerial = 0, int flightNumber = 1)
{
    fixture.writeSettings(ValidSettings);
    TForm1& window = fixture.create();
    ScriptedLink& link = fixture.useScriptedLink();
    link.sendAt(500, configAnswer(1, configReply(0x01, 0x50, 49, 0, 0, 0x80, 0, loggerSerial, flightNumber, 0)));
    link.onWrite(0x53, "UU\x01" + dataHeader(0x01, 0x50, 9 * Records) + gpsReference + flightRecords());
    window.LoggerButton->click();
    return window;
}

AnalysisWindow& openAnalysis(TForm1& window)
{
    window.AnalysisButton->click();
    auto* analysis = window.findChild<AnalysisWindow*>();
    Q_ASSERT(analysis != nullptr);
    analysis->resize(1000, 700);
    analysis->show();
    if (!QTest::qWaitForWindowExposed(analysis))
        qFatal("the analysis window was not shown");
    analysis->plots()->replot();
    return *analysis;
}

// A click on the first plot where record r stands.
void clickRecord(AnalysisWindow& analysis, Qt::MouseButton button, int record)
{
    ChannelPlots* plots = analysis.plots();
    const int y = plots->rectOf(plots->shownChannels().front())->rect().center().y();
    QTest::mouseClick(plots, button, {}, QPoint(plots->columnOfRecord(record), y));
}

QString cell(const AnalysisWindow& analysis, int row, int column)
{
    const QTableWidgetItem* item = analysis.cursorTable()->item(row, column);
    return item ? item->text() : QString();
}

// What a tool (pdfinfo, unzip) prints about a file; empty when it is missing or fails.
QString toolOutput(const QString& tool, const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {};
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput())
                                                                      : QString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Types into a field as a user does: the old text selected and deleted.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Changes fields of the calibration dialog and presses OK.
std::function<int(QDialog&)> calibrate(std::vector<std::tuple<RecordChannel, CalibrationDialog::Column, QString>> typed)
{
    return [typed = std::move(typed)](QDialog& dialog) {
        auto& calibration = dynamic_cast<CalibrationDialog&>(dialog);
        for (const auto& [channel, column, text] : typed)
            typeInto(calibration.field(channel, column), text);
        if (!calibration.okButton()->isEnabled())
            return int(QDialog::Rejected);
        calibration.okButton()->click();
        return calibration.result();
    };
}

QCPRange timeRangeOf(const AnalysisWindow& analysis, RecordChannel channel)
{
    return analysis.plots()->rectOf(channel)->axis(QCPAxis::atBottom)->range();
}

void setChecked(AnalysisWindow& analysis, int row, bool checked)
{
    analysis.channelList()->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// The 16-Bit-ADC as an altitude in this unit and gain, as the calibration dialog would keep it.
void calibrateAltitude(CalibrationStore& store, const QString& unit, double gain)
{
    Calibration calibration = store.calibration();
    calibration[AltitudeChannel].unit = unit;
    calibration[AltitudeChannel].gain = gain;
    store.change(calibration);
}

// The bars of the histogram tab as (lower edge, count), as the core's bins are.
std::vector<HistogramBin> barsShown(const HistogramView& view, double width)
{
    std::vector<HistogramBin> bins;
    for (auto bar = view.bars()->data()->constBegin(); bar != view.bars()->data()->constEnd(); ++bar)
        bins.push_back({bar->key - width / 2, static_cast<std::int64_t>(bar->value)});
    return bins;
}

// An analysis window of its own on the fixture's flight, its dialogs and
// files answered by the test; its calibration and derived channels' windows
// its own (a program of its own), or ones it shares.
struct OwnAnalysis {
    explicit OwnAnalysis(const FlightData& flight, std::optional<FlightClock> clock = std::nullopt,
                         CalibrationStore* sharedCalibration = nullptr, DerivedWindowsStore* sharedWindows = nullptr,
                         const std::optional<LibraryIdentity>& identity = std::nullopt)
    {
        AnalysisHooks hooks;
        hooks.calibration = sharedCalibration ? sharedCalibration : &ownCalibration;
        ownWindows = std::make_unique<DerivedWindowsStore>(hooks.calibration->path());
        hooks.derivedWindows = sharedWindows ? sharedWindows : ownWindows.get();
        hooks.runDialog = [this](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                offeredFilters << files->nameFilters().join(";;");
                captions << files->windowTitle();
                proposed << files->selectedFiles().value(0);
                if (!chosenFilter.isEmpty())
                    files->selectNameFilter(chosenFilter);
                files->selectFile(chosenFile);
                return int(chosenFile.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
            }
            return answerDialog ? answerDialog(dialog) : int(QDialog::Rejected);
        };
        hooks.showError = [this](const QString& text) { errors << text; };
        hooks.keepClock = [this](const std::optional<FlightClock>& kept) { keptClocks.push_back(kept); };
        hooks.keepTakeoffRecord = [this](const std::optional<std::int32_t>& kept) { keptTakeoffs.push_back(kept); };
        hooks.identify = [](const PilotDetails& pilot) {
            return FlightIdentity{"flight 7", 17, 3, QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC), {}, pilot};
        };
        window = std::make_unique<AnalysisWindow>(flight, identity, FlightTimes{clock, std::nullopt}, std::move(hooks));
        window->resize(1000, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the analysis window was not shown");
        window->plots()->replot();
    }

    QTemporaryDir folder; // the files saved
    QTemporaryDir settingsFolder;
    CalibrationStore ownCalibration{settingsFolder.filePath("vantrel.conf")};
    std::unique_ptr<DerivedWindowsStore> ownWindows;
    QString chosenFile;
    QString chosenFilter; // empty: the first offered
    QStringList offeredFilters;
    QStringList captions; // of the file dialogs
    QStringList proposed; // the file each file dialog started with
    QStringList errors;
    std::vector<std::optional<FlightClock>> keptClocks;
    std::vector<std::optional<std::int32_t>> keptTakeoffs;
    std::function<int(QDialog&)> answerDialog;
    std::unique_ptr<AnalysisWindow> window;
};


// The fixture's values of a channel as the window titles it, in m where the
// calibration gives 0.1 m: from the raw values above, the derived ones by the
// core, whose arithmetic its own tests work by hand.
std::vector<double> fixtureValues(const QString& title)
{
    std::vector<double> seconds, metres, latitude, longitude, temperatures;
    for (int r = 0; r < Records; ++r) {
        seconds.push_back(r);
        metres.push_back(altitude(r) * 0.1);
        latitude.push_back(48 + latMinutes(r) / 60000.0);
        longitude.push_back(11 + lonMinutes(r) / 60000.0);
        temperatures.push_back(temperature(r));
    }
    if (title == "16-Bit-ADC [m]")
        return metres;
    if (title == "vario [m/s]")
        return varioSeries(seconds, metres, 4);
    if (title == "distance [m]")
        return distanceSeries(latitude, longitude);
    return temperatures;
}

// Records of the 16-bit ADC alone, all zero, at rate code 2.
FlightData altitudeOnlyFlight(std::int32_t records)
{
    FlightData flight;
    flight.header.RecFlagsA = 0x01;
    flight.header.RateCode = 2;
    flight.LastRecordIndex = records - 1;
    return flight;
}

} // namespace

class AnalysisWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Local times in the take-off dialog: winter UTC+1, summer UTC+2.
        qputenv("TZ", "Europe/Berlin");
    }

    void opensOnTheDownloadedFlight()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        QCOMPARE(window.AnalysisButton->geometry(), QRect(106, 2, 25, 23));
        QVERIFY(window.AnalysisButton->isEnabled());
        AnalysisWindow& analysis = openAnalysis(window);

        // The recorded channels shown, the derived ones listed after them.
        QCOMPARE(analysis.channelList()->count(), 6);
        QCOMPARE(analysis.channelList()->item(0)->text(), QString("16-Bit-ADC"));
        QCOMPARE(analysis.channelList()->item(1)->text(), QString("temperature"));
        QCOMPARE(analysis.channelList()->item(2)->text(), QString("vario"));
        QCOMPARE(analysis.plots()->axisRectCount(), 2);
        QCOMPARE(timeRangeOf(analysis, RecordChannel::Temperature), QCPRange(0, Records - 1));
        QVERIFY(analysis.tabs()->isTabEnabled(1));
        QCOMPARE(analysis.series().latitude[10], 48 + latMinutes(10) / 60000.0);
        QCOMPARE(analysis.series().longitude[10], 11 + lonMinutes(10) / 60000.0);
        // A second press raises the same window.
        window.AnalysisButton->click();
        QCOMPARE(window.findChildren<AnalysisWindow*>().size(), 1);
        // The download is in the library: its take-off time goes there.
        const FlightClock takeoff{0, QDateTime(QDate(2024, 7, 2), QTime(9, 0), Qt::UTC)};
        analysis.setClock(takeoff);
        QCOMPARE(FlightLibrary(FlightLibrary::defaultPath()).list().front().clock, std::optional(takeoff));
        QVERIFY(fixture.messages.shown.empty());
    }

    void cursorClicksFillTheTable()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        AnalysisWindow& analysis = openAnalysis(window);

        clickRecord(analysis, Qt::LeftButton, 100);
        QCOMPARE(analysis.cursorA(), std::optional(100));
        QCOMPARE(cell(analysis, 0, 1), QString("20300"));
        QCOMPARE(cell(analysis, 0, 2), QString());
        clickRecord(analysis, Qt::RightButton, 40);
        QCOMPARE(analysis.cursorB(), std::optional(40));

        QCOMPARE(analysis.cursorSummary()->text(),
                 QString("A: record 100 at 0:01:40    B: record 40 at 0:00:40    Δt = -0:01:00, 61 records"));
        double minimum = 1e9, maximum = -1e9, sum = 0;
        for (int r = 40; r <= 100; ++r) {
            minimum = std::min(minimum, double(altitude(r)));
            maximum = std::max(maximum, double(altitude(r)));
            sum += altitude(r);
        }
        // Whole raw steps: no decimals; the rate of -180 over -60 s in hundredths.
        const QStringList altitudeRow{"16-Bit-ADC", "20300", "20120", "-180", "3.00 per s", QString::number(minimum),
                                      QString::number(maximum), QString::number(sum / 61, 'f', 0)};
        for (int column = 0; column < altitudeRow.size(); ++column)
            QCOMPARE(cell(analysis, 0, column), altitudeRow[column]);
        QCOMPARE(cell(analysis, 1, 3), QString("15"));
        QCOMPARE(analysis.cursorTable()->horizontalHeaderItem(4)->text(), QString("(B − A) / Δt"));
        // The track marks both cursors and the stretch between them.
        QCOMPARE(analysis.track()->stretchPointCount(), 61);
    }

    void aToBBecomesTheExportRange()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        const QImage before = window.OverviewImage;
        AnalysisWindow& analysis = openAnalysis(window);
        auto* useRange = analysis.findChild<QPushButton*>("useRangeButton");
        QVERIFY(useRange->isVisible());
        QVERIFY(!useRange->isEnabled());
        clickRecord(analysis, Qt::RightButton, 250);
        clickRecord(analysis, Qt::LeftButton, 120);

        useRange->click();
        QCOMPARE(window.Range.SelStartRecord, 120);
        QCOMPARE(window.Range.SelEndRecord, 250);
        // The bands as clicks at the records' columns draw them: 120 x 473 / 300 = 189.2, 250 x 473 / 300 = 394.2.
        QCOMPARE(window.Markers.LeftMarkerX, 189);
        QCOMPARE(window.Markers.RightMarkerX, 394);
        QCOMPARE(window.OverviewImage.pixel(100, 100), ~before.pixel(100, 100) | 0xFF000000u);
        QCOMPARE(window.OverviewImage.pixel(300, 100), before.pixel(300, 100));
        QCOMPARE(window.OverviewImage.pixel(450, 100), ~before.pixel(450, 100) | 0xFF000000u);

        const QString path = fixture.configHome.filePath("flight.csv");
        fixture.answerDialog = [&](QDialog& dialog) {
            dynamic_cast<QFileDialog&>(dialog).selectFile(path);
            return int(QDialog::Accepted);
        };
        window.SaveButton->click();
        const QList<QByteArray> lines = readFile(path).split('\n');
        QCOMPARE(lines.size(), 2 + (250 - 120 + 1) + 1);
        QVERIFY(lines[2].startsWith(QByteArray::number(altitude(120)) + ";0;"));
        QVERIFY(lines[2 + 130].startsWith(QByteArray::number(altitude(250)) + ";0;"));
        QVERIFY(fixture.messages.shown.empty());

        // After "return to beginning" the main window has no flight to mark.
        window.ResetButton1->click();
        QVERIFY(!useRange->isVisible());
        useRange->click();
        QCOMPARE(window.Range.SelEndRecord, 0);
        QVERIFY(fixture.messages.shown.empty());
    }

    void hidingChannelsKeepsTheZoom()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        AnalysisWindow& analysis = openAnalysis(window);
        ChannelPlots* plots = analysis.plots();
        const QPoint inFirstPlot = plots->rectOf(RecordChannel::Adc16)->rect().center();
        QWheelEvent wheel(inFirstPlot, plots->mapToGlobal(inFirstPlot), QPoint(), QPoint(0, 720), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plots, &wheel);
        const QCPRange zoomed = timeRangeOf(analysis, RecordChannel::Adc16);
        QVERIFY(zoomed.size() < Records / 2);
        QCOMPARE(timeRangeOf(analysis, RecordChannel::Temperature), zoomed);

        setChecked(analysis, 0, false);
        QCOMPARE(plots->axisRectCount(), 1);
        QCOMPARE(plots->rectOf(RecordChannel::Adc16), nullptr);
        QCOMPARE(timeRangeOf(analysis, RecordChannel::Temperature), zoomed);
        QCOMPARE(analysis.cursorTable()->rowCount(), 1);
        setChecked(analysis, 0, true);
        QCOMPARE(plots->axisRectCount(), 2);
        QCOMPARE(timeRangeOf(analysis, RecordChannel::Adc16), zoomed);

        QTest::keyClick(&analysis, Qt::Key_Home);
        QCOMPARE(timeRangeOf(analysis, RecordChannel::Adc16), QCPRange(0, Records - 1));

        // Shift+drag: the time between the rectangle's sides, the values as they were.
        QCPAxis* values = plots->rectOf(RecordChannel::Adc16)->axis(QCPAxis::atLeft);
        const QCPRange valuesBefore = values->range();
        const int y = inFirstPlot.y();
        const QPoint from(plots->columnOfRecord(100), y - 10), to(plots->columnOfRecord(200), y + 10);
        auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, plots->mapToGlobal(at), Qt::LeftButton, buttons, Qt::ShiftModifier);
            QApplication::sendEvent(plots, &event);
        };
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
        const QCPRange boxed = timeRangeOf(analysis, RecordChannel::Temperature);
        QVERIFY2(std::abs(boxed.lower - 100) < 1 && std::abs(boxed.upper - 200) < 1,
                 qPrintable(QString("%1..%2").arg(boxed.lower).arg(boxed.upper)));
        QCOMPARE(values->range(), valuesBefore);
        QCOMPARE(analysis.cursorA(), std::nullopt); // a drag sets no cursor
    }

    // A flight of the library, after the main window has let it go: its own
    // window, no export range to set, the take-off time kept in the library.
    void opensOnAStoredFlight()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        window.ResetButton1->click();
        window.FlightsButton->click();
        FlightsWindow* flights = window.flightsWindow();
        QVERIFY(flights != nullptr);
        flights->table->selectRow(0);
        const std::int64_t id = *flights->selectedFlight();
        auto* analysisButton = flights->findChild<QPushButton*>("analysisButton");
        QVERIFY(analysisButton != nullptr);
        analysisButton->click();

        auto* analysis = window.findChild<AnalysisWindow*>();
        QVERIFY(analysis != nullptr);
        QVERIFY(analysis->windowTitle().contains(QString("flight %1 from the library, %2 records").arg(id).arg(Records)));
        QVERIFY(!analysis->findChild<QPushButton*>("useRangeButton")->isVisibleTo(analysis));
        QCOMPARE(analysis->series().channels.size(), std::size_t{2});
        QCOMPARE(analysis->series().channels[0].values[77], double(altitude(77)));
        const FlightClock takeoff{30, QDateTime(QDate(2024, 7, 2), QTime(14, 30), Qt::UTC)};
        analysis->setClock(takeoff);
        analysis->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.findChildren<AnalysisWindow*>().size(), 0);

        analysisButton->click();
        analysis = window.findChild<AnalysisWindow*>();
        QCOMPARE(analysis->clock(), std::optional(takeoff));
        analysis->setCursor(Qt::LeftButton, 0);
        QVERIFY(analysis->cursorSummary()->text().startsWith("A: record 0 at 14:29:30 UTC"));
        QVERIFY(fixture.messages.shown.empty());
    }

    // Another program sets the clock and the take-off of the flight shown:
    // the window follows, and its track takes the new clock.
    void followsTheClockAndTakeoffSetElsewhere()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        // The download's own window: no Flights window follows the library.
        AnalysisWindow* analysis = &openAnalysis(window);
        const std::int64_t id = FlightLibrary(FlightLibrary::defaultPath()).list().front().id;
        QCOMPARE(analysis->clock(), std::nullopt);
        QVERIFY(!analysis->takeoffSet());

        const FlightClock clock{30, QDateTime(QDate(2024, 7, 2), QTime(14, 30), Qt::UTC)};
        {
            FlightLibrary other(FlightLibrary::defaultPath()); // a connection of its own, as another program's
            other.setClock(id, clock);
            other.setTakeoffRecord(id, 40);
        }
        QTRY_COMPARE_WITH_TIMEOUT(analysis->clock(), std::optional(clock), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(analysis->takeoffRecord(), 40, 5000);
        QVERIFY(analysis->takeoffSet());
        QCOMPARE(analysis->findChild<QToolButton*>("takeoffRecordButton")->text(), QString("take-off: record 40"));
        // Record 0 lies 30 s before the clock's record 30.
        analysis->setCursor(Qt::LeftButton, 0);
        QVERIFY2(analysis->cursorSummary()->text().startsWith("A: record 0 at 14:29:30 UTC"),
                 qPrintable(analysis->cursorSummary()->text()));
        QVERIFY(fixture.messages.shown.empty());
    }

    // The take-off record at cursor A, kept; back to the detected one.
    void takeoffRecordAtCursorA()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        AnalysisWindow& analysis = *own.window;
        auto* button = analysis.findChild<QToolButton*>("takeoffRecordButton");
        QCOMPARE(button->accessibleName(), QString("take-off record"));
        auto* atA = analysis.findChild<QAction*>("takeoffAtAAction");
        auto* detected = analysis.findChild<QAction*>("detectedTakeoffAction");
        // The fixture moves about 47 km/h from the first record on: detected at record 0.
        QCOMPARE(analysis.takeoffRecord(), 0);
        QCOMPARE(button->text(), QString("take-off: record 0"));
        QVERIFY(!atA->isEnabled()); // no cursor A yet

        analysis.setCursor(Qt::LeftButton, 57);
        QVERIFY(atA->isEnabled());
        atA->trigger();
        QCOMPARE(analysis.takeoffRecord(), 57);
        QVERIFY(analysis.takeoffSet());
        QCOMPARE(button->text(), QString("take-off: record 57"));
        QCOMPARE(analysis.clock(), std::nullopt); // the clock is another fact

        detected->trigger();
        QCOMPARE(analysis.takeoffRecord(), 0);
        QVERIFY(!analysis.takeoffSet());
        QCOMPARE(own.keptTakeoffs, (std::vector<std::optional<std::int32_t>>{57, std::nullopt}));
        QVERIFY(own.keptClocks.empty());
    }

    // The windows the program opens, of its own flight and of a kept one,
    // hold the one calibration the main window made.
    void theProgramsWindowsShareOneCalibration()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        AnalysisWindow& ownFlight = openAnalysis(window);
        window.ResetButton1->click();
        window.FlightsButton->click();
        window.flightsWindow()->table->selectRow(0);
        window.flightsWindow()->findChild<QPushButton*>("analysisButton")->click();
        const QList<AnalysisWindow*> windows = window.findChildren<AnalysisWindow*>();
        QCOMPARE(windows.size(), 2);
        AnalysisWindow& keptFlight = *windows[windows[0] == &ownFlight ? 1 : 0];

        fixture.answerDialog = calibrate({{RecordChannel::Temperature, CalibrationDialog::GainColumn, "0.5"}});
        keptFlight.findChild<QPushButton*>("calibrationButton")->click();
        ownFlight.setCursor(Qt::LeftButton, 10);
        QCOMPARE(cell(ownFlight, 1, 1), QString("49.0"));
        QCOMPARE(loadCalibration()[RecordChannel::Temperature].gain, 0.5);
        QVERIFY(fixture.messages.shown.empty());
    }

    void calibrationAndTakeoffTime()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        AnalysisWindow& analysis = *own.window;
        QVERIFY(!analysis.findChild<QPushButton*>("useRangeButton")->isVisible());
        analysis.plots()->setTimeRange(QCPRange(10, 60));
        analysis.setCursor(Qt::LeftButton, 10);
        analysis.setCursor(Qt::RightButton, 30);

        own.answerDialog = calibrate({{RecordChannel::Adc16, CalibrationDialog::NameColumn, "altitude"},
                                      {RecordChannel::Adc16, CalibrationDialog::UnitColumn, "m"},
                                      {RecordChannel::Adc16, CalibrationDialog::GainColumn, "0.1"},
                                      {RecordChannel::Adc16, CalibrationDialog::OffsetColumn, "-1500"}});
        analysis.findChild<QPushButton*>("calibrationButton")->click();
        QCOMPARE(cell(analysis, 0, 0), QString("altitude [m]"));
        // Steps of 0.1 m; 6.0 m in 20 s in steps of 0.005 m/s.
        QCOMPARE(cell(analysis, 0, 1), QString("503.0 m"));
        QCOMPARE(cell(analysis, 0, 4), QString("0.300 m/s"));
        QCOMPARE(analysis.channelList()->item(0)->text(), QString("altitude"));
        QCOMPARE(timeRangeOf(analysis, RecordChannel::Adc16), QCPRange(10, 60));
        QCOMPARE(loadCalibration(own.settingsFolder.filePath("vantrel.conf"))[RecordChannel::Adc16].unit, QString("m"));

        // The take-off time is given to cursor A's record.
        own.answerDialog = [](QDialog& dialog) {
            auto& takeoff = dynamic_cast<TakeoffDialog&>(dialog);
            typeInto(takeoff.utcEdit(), "2024-06-01 10:00:00");
            takeoff.okButton()->click();
            return takeoff.result();
        };
        analysis.findChild<QPushButton*>("takeoffButton")->click();
        const FlightClock expected{10, QDateTime(QDate(2024, 6, 1), QTime(10, 0, 0), Qt::UTC)};
        QCOMPARE(analysis.clock(), std::optional(expected));
        QCOMPARE(own.keptClocks.size(), std::size_t{1});
        QCOMPARE(own.keptClocks.front(), std::optional(expected));
        QVERIFY(analysis.cursorSummary()->text().startsWith("A: record 10 at 10:00:00 UTC    B: record 30 at 10:00:20 UTC"));
        QCOMPARE(analysis.plots()->rectOf(RecordChannel::Temperature)->axis(QCPAxis::atBottom)->label(),
                 QString("time (UTC)"));

        // The track then carries altitudes and times.
        own.chosenFile = own.folder.filePath("track"); // no suffix: GPX, the first offered
        analysis.saveTrack(TrackSpan::AToB);
        const QByteArray gpx = readFile(own.chosenFile + ".gpx");
        QCOMPARE(gpx.count("<trkpt "), 21);
        QVERIFY(gpx.contains(QString("<ele>%1</ele><time>2024-06-01T10:00:00Z</time>")
                                 .arg(altitude(10) * 0.1 - 1500, 0, 'f', 1)
                                 .toUtf8()));
        QCOMPARE(own.offeredFilters.last(), QString("GPX track (*.gpx);;KML track (*.kml);;IGC file (*.igc);;KMZ track (*.kmz)"));
        QVERIFY(own.errors.isEmpty());
    }

    // Two windows of one program and another program on the same file: a
    // change shows everywhere at once, and OK writes only what it changed.
    void oneCalibrationForEveryWindow()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        QTemporaryDir folder;
        const QString path = folder.filePath("vantrel.conf");
        CalibrationStore program(path);
        OwnAnalysis first(window.Flight, std::nullopt, &program);
        OwnAnalysis second(window.Flight, std::nullopt, &program);
        first.window->setCursor(Qt::LeftButton, 10);
        second.window->setCursor(Qt::LeftButton, 10);

        first.answerDialog = calibrate({{RecordChannel::Adc16, CalibrationDialog::NameColumn, "altitude"},
                                        {RecordChannel::Adc16, CalibrationDialog::UnitColumn, "m"},
                                        {RecordChannel::Adc16, CalibrationDialog::GainColumn, "0.1"}});
        first.window->findChild<QPushButton*>("calibrationButton")->click();
        QCOMPARE(cell(*second.window, 0, 0), QString("altitude [m]"));
        QCOMPARE(cell(*second.window, 0, 1), QString("2003.0 m"));
        QCOMPARE(second.window->channelList()->item(0)->text(), QString("altitude"));

        CalibrationStore otherProgram(path);
        Calibration theirs = otherProgram.calibration();
        theirs[RecordChannel::Temperature].gain = 0.5;
        otherProgram.change(theirs);

        second.answerDialog = calibrate({});
        second.window->findChild<QPushButton*>("calibrationButton")->click();
        second.answerDialog = calibrate({{RecordChannel::Temperature, CalibrationDialog::UnitColumn, "°C"}});
        second.window->findChild<QPushButton*>("calibrationButton")->click();
        const Calibration kept = loadCalibration(path);
        QCOMPARE(kept[RecordChannel::Adc16], (ChannelCalibration{"altitude", "m", 0.1, 0}));
        QCOMPARE(kept[RecordChannel::Temperature], (ChannelCalibration{"", "°C", 0.5, 0}));
        // The windows show what the file holds, the other program's gain too.
        for (const OwnAnalysis* own : {&first, &second}) {
            QCOMPARE(cell(*own->window, 0, 1), QString("2003.0 m"));
            QCOMPARE(cell(*own->window, 1, 0), QString("temperature [°C]"));
            QCOMPARE(cell(*own->window, 1, 1), QString("49.0 °C"));
            QVERIFY(own->errors.isEmpty());
        }
    }

    // Another program writes vantrel.conf (vantrel-cli calibrate, a window
    // of another process): an open window shows it without being asked.
    void settingsOfAnotherProgramShow()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        AnalysisWindow& analysis = *own.window;
        analysis.setCursor(Qt::LeftButton, 104);
        analysis.channelList()->item(2)->setCheckState(Qt::Checked);
        {
            QSettings otherProgram(own.ownCalibration.path(), QSettings::IniFormat);
            otherProgram.setValue("calibration/adc16/unit", "m");
            otherProgram.setValue("calibration/adc16/gain", "0.1");
        }
        QTRY_COMPARE_WITH_TIMEOUT(cell(analysis, 0, 0), QString("16-Bit-ADC [m]"), 10000);
        QCOMPARE(cell(analysis, 2, 1), QString("1.10 m/s")); // as in derivedWindowsRecomputeTheVario
        {
            QSettings otherProgram(own.ownCalibration.path(), QSettings::IniFormat);
            otherProgram.setValue("analysis/vario_window_seconds", "10");
        }
        QTRY_COMPARE_WITH_TIMEOUT(cell(analysis, 2, 1), QString("0.69 m/s"), 10000);
        QCOMPARE(own.ownWindows->windows(), (DerivedWindows{10, 30}));
        QVERIFY(own.errors.isEmpty());
    }

    void calibrationKeepsEveryDigit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<double>("gain");
        QTest::newRow("5/65536 in decimals") << "0.0000762939453125" << true << 5.0 / 65536;
        QTest::newRow("5/65536 with an exponent") << "7.62939453125e-05" << true << 5.0 / 65536;
        QTest::newRow("a third to the last digit") << "0.3333333333333333" << true << 1.0 / 3;
        QTest::newRow("seventeen digits") << "0.30000000000000004" << true << 0.1 + 0.2;
        QTest::newRow("large and negative") << "-123456789.12345679" << true << -123456789.12345679;
        QTest::newRow("a decimal comma") << "0,25" << true << 0.25;
        QTest::newRow("no number") << "lots" << false << 1.0;
        QTest::newRow("empty") << "" << false << 1.0;
        QTest::newRow("beyond a double") << "1e999" << false << 1.0;
    }

    void calibrationKeepsEveryDigit()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(double, gain);
        const FlightData flight = altitudeOnlyFlight(10);
        OwnAnalysis own(flight);
        bool okEnabled = false;
        own.answerDialog = [&](QDialog& dialog) {
            auto& calibration = dynamic_cast<CalibrationDialog&>(dialog);
            typeInto(calibration.field(RecordChannel::Adc16, CalibrationDialog::GainColumn), typed);
            okEnabled = calibration.okButton()->isEnabled();
            if (!okEnabled)
                return int(QDialog::Rejected);
            calibration.okButton()->click();
            return calibration.result();
        };
        own.window->editCalibration();
        QCOMPARE(okEnabled, taken);

        // Held, written, read back by another program and shown again in the dialog.
        const CalibrationDialog again(own.ownCalibration.calibration());
        const double gains[] = {own.ownCalibration.calibration()[RecordChannel::Adc16].gain,
                                loadCalibration(own.ownCalibration.path())[RecordChannel::Adc16].gain,
                                CalibrationStore(own.ownCalibration.path()).calibration()[RecordChannel::Adc16].gain,
                                again.calibration()[RecordChannel::Adc16].gain};
        for (const double held : gains)
            QVERIFY2(held == gain, qPrintable(QString("%1 for %2").arg(held, 0, 'g', 17).arg(typed)));
        QCOMPARE(again.field(RecordChannel::Adc16, CalibrationDialog::GainColumn)->text(), exactText(gain));
    }

    void savesPlotsAndTracks()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        AnalysisWindow& analysis = *own.window;

        own.chosenFile = own.folder.filePath("plots.png");
        analysis.savePlots();
        QImage png(own.chosenFile);
        QCOMPARE(png.size(), analysis.plots()->size());
        own.chosenFile = own.folder.filePath("plots.pdf");
        analysis.savePlots();
        QCOMPARE(pdfPageCount(own.chosenFile), 1);

        own.chosenFile = own.folder.filePath("whole.kml");
        analysis.saveTrack(TrackSpan::WholeFlight);
        QCOMPARE(readFile(own.chosenFile).count(QByteArrayLiteral("\n          ")), Records); // one coordinate line a record
        // The altitude is not calibrated: the user learns why the track has none.
        QCOMPARE(own.errors, QStringList{"The track has no altitudes: 16-Bit-ADC has no unit. "
                                         "Calibrate it in m or ft in the analysis window."});
        own.errors.clear();

        // From A to B needs both cursors; cancelling writes nothing.
        analysis.saveTrack(TrackSpan::AToB);
        QCOMPARE(own.errors, QStringList{"Set cursor A (left click) and cursor B (right click) first."});
        own.chosenFile.clear();
        analysis.saveTrack(TrackSpan::WholeFlight);
        QCOMPARE(QDir(own.folder.path()).entryList(QDir::Files).size(), 3);
    }

    // IGC with the take-off time and the pilot's details of the program's
    // settings file (refused without a take-off time), and KMZ coloured by
    // the ground speed while the altitude has no unit.
    void savesIgcAndKmz()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        AnalysisWindow& analysis = *own.window;
        // The pilot's details as typed into the window's pilot dialog.
        own.answerDialog = [](QDialog& dialog) {
            auto& pilot = dynamic_cast<PilotDialog&>(dialog);
            pilot.pilotEdit()->setText("Jürgen Müller");
            pilot.gliderTypeEdit()->setText("ASK 21");
            pilot.gliderIdEdit()->setText(" D-1234 ");
            return int(QDialog::Accepted);
        };
        analysis.findChild<QPushButton*>("pilotButton")->click();
        QCOMPARE(loadPilotDetails(own.ownCalibration.path()), (PilotDetails{"Jürgen Müller", "ASK 21", "D-1234"}));
        own.answerDialog = nullptr;

        own.chosenFile = own.folder.filePath("flight.igc");
        analysis.saveTrack(TrackSpan::WholeFlight);
        QCOMPARE(own.errors, QStringList{"An IGC file needs the take-off time for its date and clock times, and "
                                         "flight 7 has none: set it with take-off time… in the analysis window or "
                                         "with vantrel-cli takeoff ID TIME."});
        QVERIFY(!QFile::exists(own.chosenFile));
        own.errors.clear();

        analysis.setClock(FlightClock{0, QDateTime(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC)});
        clickRecord(analysis, Qt::LeftButton, 100);
        clickRecord(analysis, Qt::RightButton, 159);
        analysis.saveTrack(TrackSpan::AToB);
        const QByteArray igc = readFile(own.chosenFile);
        QVERIFY2(igc.startsWith("AXVT017\r\nHFDTEDATE:010624,03\r\nHFPLTPILOTINCHARGE:"), igc.left(80).constData());
        QVERIFY(igc.contains("HFGIDGLIDERID:D-1234\r\n"));
        QCOMPARE(igc.count("\r\nB"), 60);
        QVERIFY2(igc.contains("\r\nB100140"), igc.constData()); // record 100 at 10:01:40
        QCOMPARE(own.errors, QStringList());

        own.chosenFile = own.folder.filePath("flight.kmz");
        analysis.saveTrack(TrackSpan::WholeFlight);
        QVERIFY(readFile(own.chosenFile).startsWith("PK\x03\x04"));
        QCOMPARE(own.errors, QStringList());
        if (QStandardPaths::findExecutable("unzip").isEmpty())
            QSKIP("unzip is not installed: the KMZ file's legend is not read back");
        const QString listing = toolOutput("unzip", {"-p", own.chosenFile, "doc.kml"});
        QVERIFY2(listing.contains("<b>ground_speed [km/h]</b>"), qPrintable(listing.left(600)));
        // Named as the command line names the flight, with its clock times;
        // its altitudes read above the field when the pilot says so.
        QVERIFY2(listing.contains("<name>flight 7, 2024-06-01</name>"), qPrintable(listing.left(600)));
        QCOMPARE(listing.count("<when>"), Records);
        QVERIFY(listing.contains("<when>2024-06-01T10:01:40.000Z</when>")); // record 100
        auto* relative = analysis.findChild<QAction*>("relativeAltitudeAction");
        QVERIFY(relative && !relative->isChecked());
        calibrateAltitude(own.ownCalibration, "m", 0.1);
        relative->trigger();
        analysis.saveTrack(TrackSpan::WholeFlight);
        const QString aboveTheField = toolOutput("unzip", {"-p", own.chosenFile, "doc.kml"});
        QVERIFY(aboveTheField.contains("<altitudeMode>relativeToGround</altitudeMode>"));
        QVERIFY(!aboveTheField.contains("absolute"));
    }

    // The identity the program gives a window, of its own flight or of one
    // opened from the library, in the IGC file's A record and date line and
    // in the report's title: logger 42's flight 9, kept as flight 1.
    void identityReachesTheFiles_data()
    {
        QTest::addColumn<bool>("fromTheLibrary");
        QTest::newRow("the main window's flight") << false;
        QTest::newRow("a flight from the library") << true;
    }
    void identityReachesTheFiles()
    {
        QFETCH(bool, fromTheLibrary);
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("poppler-utils are not installed");
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 42, 9);
        AnalysisWindow* analysis = nullptr;
        if (fromTheLibrary) {
            window.ResetButton1->click();
            window.FlightsButton->click();
            FlightsWindow* flights = window.flightsWindow();
            QVERIFY(flights != nullptr);
            flights->table->selectRow(0);
            flights->findChild<QPushButton*>("analysisButton")->click();
            analysis = window.findChild<AnalysisWindow*>();
            QVERIFY(analysis != nullptr);
            QVERIFY(analysis->windowTitle().contains("flight 1 from the library"));
        } else {
            analysis = &openAnalysis(window);
        }
        QTemporaryDir folder;
        QString chosenFile;
        fixture.answerDialog = [&chosenFile](QDialog& dialog) {
            auto* files = qobject_cast<QFileDialog*>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectFile(chosenFile);
            return int(QDialog::Accepted);
        };
        analysis->setClock(FlightClock{0, QDateTime(QDate(2024, 6, 1), QTime(10, 0), Qt::UTC)});

        chosenFile = folder.filePath("flight.igc");
        analysis->saveTrack(TrackSpan::WholeFlight);
        const QByteArray igc = readFile(chosenFile);
        QVERIFY2(igc.startsWith("AXVT042\r\nHFDTEDATE:010624,09\r\n"), igc.left(80).constData());

        chosenFile = folder.filePath("report.pdf");
        analysis->findChild<QPushButton*>("reportButton")->click();
        const QString text = toolOutput("pdftotext", {"-layout", chosenFile, "-"}).simplified();
        for (const QString& expected : QStringList{"Flight report: flight 1", "Logger serial 042", "Flight number 9"})
            QVERIFY2(text.contains(expected), qPrintable(expected + " not in: " + text));
        QVERIFY(fixture.messages.shown.empty());
    }

    // The report figures the climb and the ground speed over the windows the
    // pilot chose: 0.1 s hold one record, too few for either.
    void reportFollowsTheDerivedWindows()
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("poppler-utils are not installed");
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        calibrateAltitude(own.ownCalibration, "m", 0.1);
        const auto figures = [&own] {
            own.chosenFile = own.folder.filePath("report.pdf");
            own.window->findChild<QPushButton*>("reportButton")->click();
            const QString text = toolOutput("pdftotext", {own.chosenFile, "-"}).simplified();
            const qsizetype start = text.indexOf("Max ground speed ") + 17;
            return text.mid(start, text.indexOf(" 16-Bit-ADC [m]", start) - start);
        };
        // Over the default 4 s; the flight ends higher than it starts: no glide ratio.
        QCOMPARE(figures(), QString("1.3 m/s -0.7 m/s 67.4 km/h Glide ratio –"));
        own.ownWindows->change({0.1, 30});
        QCOMPARE(figures(), QString("– – – Glide ratio –"));
        QVERIFY(own.errors.isEmpty());
    }

    // One A4 page of the whole flight, or of A to B once both cursors are set.
    void reportButtonWritesOnePage()
    {
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("poppler-utils are not installed");
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        AnalysisWindow& analysis = *own.window;
        auto* reportButton = analysis.findChild<QPushButton*>("reportButton");
        QVERIFY(reportButton && !reportButton->accessibleName().isEmpty());

        own.chosenFile = own.folder.filePath("whole");
        reportButton->click();
        QVERIFY2(toolOutput("pdfinfo", {own.chosenFile + ".pdf"}).contains(QRegularExpression("Pages:\\s+1\\n")),
                 qPrintable(own.errors.join('\n')));
        QVERIFY(toolOutput("pdftotext", {own.chosenFile + ".pdf", "-"}).simplified().contains("Records 0 to 300 of 301 (whole flight)"));

        clickRecord(analysis, Qt::RightButton, 40);
        clickRecord(analysis, Qt::LeftButton, 250);
        own.chosenFile = own.folder.filePath("a-to-b.pdf");
        reportButton->click();
        const QString info = toolOutput("pdfinfo", {own.chosenFile});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
        QVERIFY2(info.contains("(A4)"), qPrintable(info));
        const QString text = toolOutput("pdftotext", {"-layout", own.chosenFile, "-"}).simplified();
        QVERIFY2(text.contains("Flight report: flight 7") && text.contains("Records 40 to 250 of 301")
                     && text.contains("Pilot –"),
                 qPrintable(text));
        QCOMPARE(own.errors, QStringList());
    }

    // Cleared with the button or Delete, the cursors leave the report and
    // the track of the whole flight again; the report's dialog says which.
    void clearedCursorsReportTheWholeFlight()
    {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("poppler-utils are not installed");
        WindowFixture fixture;
        OwnAnalysis own(windowWithFlight(fixture).Flight);
        AnalysisWindow& analysis = *own.window;
        auto* clear = analysis.findChild<QPushButton*>("clearCursorsButton");
        auto* reportButton = analysis.findChild<QPushButton*>("reportButton");
        QVERIFY(clear && reportButton);
        QVERIFY(!clear->isEnabled());

        clickRecord(analysis, Qt::LeftButton, 250);
        clickRecord(analysis, Qt::RightButton, 40);
        QVERIFY(clear->isEnabled());
        own.chosenFile = own.folder.filePath("a-to-b.pdf");
        reportButton->click();
        QCOMPARE(own.captions.last(), QString("Save the flight report of A to B (records 40 to 250)"));
        QVERIFY(toolOutput("pdftotext", {own.chosenFile, "-"}).simplified().contains("Records 40 to 250 of 301"));

        analysis.plots()->setFocus();
        QTest::keyClick(analysis.plots(), Qt::Key_Delete);
        QCOMPARE(analysis.cursorA(), std::nullopt);
        QCOMPARE(analysis.cursorB(), std::nullopt);
        QVERIFY(!clear->isEnabled());
        QCOMPARE(analysis.cursorSummary()->text(), QString("left click: cursor A, right click: cursor B"));
        own.chosenFile = own.folder.filePath("whole.pdf");
        reportButton->click();
        QCOMPARE(own.captions.last(), QString("Save the flight report of the whole flight"));
        QVERIFY(toolOutput("pdftotext", {own.chosenFile, "-"}).simplified().contains("Records 0 to 300 of 301 (whole flight)"));

        // The button does the same, also for one cursor alone.
        clickRecord(analysis, Qt::LeftButton, 120);
        QVERIFY(clear->isEnabled());
        clear->click();
        QCOMPARE(analysis.cursorA(), std::nullopt);
        QCOMPARE(analysis.cursorTable()->item(0, 1)->text(), QString());
        QCOMPARE(own.errors, QStringList());
    }

    // The derived channels ticked are ticked again in the next window of
    // the program; one without values here stays kept for the next flight.
    void derivedTicksKeptForTheNextWindow()
    {
        WindowFixture fixture;
        const FlightData withGps = windowWithFlight(fixture).Flight;
        OwnAnalysis first(withGps);
        calibrateAltitude(first.ownCalibration, "m", 0.1);
        // Rows: 16-Bit-ADC, temperature, vario, ground speed, distance, glide ratio.
        setChecked(*first.window, 2, true);
        setChecked(*first.window, 4, true);
        QVERIFY(first.window->plots()->rectOf(DerivedChannel::Distance) != nullptr);

        OwnAnalysis second(withGps, std::nullopt, &first.ownCalibration);
        const QListWidget* list = second.window->channelList();
        QCOMPARE(list->item(2)->checkState(), Qt::Checked);
        QCOMPARE(list->item(3)->checkState(), Qt::Unchecked);
        QCOMPARE(list->item(4)->checkState(), Qt::Checked);
        QVERIFY(second.window->plots()->rectOf(DerivedChannel::Vario) != nullptr);
        QVERIFY(second.window->plots()->rectOf(DerivedChannel::Distance) != nullptr);
        QCOMPARE(second.window->cursorTable()->rowCount(), 4);

        // Without GPS the distance cannot be ticked, and stays kept.
        OwnAnalysis noGps(altitudeOnlyFlight(50), std::nullopt, &first.ownCalibration);
        QCOMPARE(noGps.window->channelList()->item(1)->checkState(), Qt::Checked); // vario
        setChecked(*noGps.window, 1, false);
        OwnAnalysis third(withGps, std::nullopt, &first.ownCalibration);
        QCOMPARE(third.window->channelList()->item(2)->checkState(), Qt::Unchecked);
        QCOMPARE(third.window->channelList()->item(4)->checkState(), Qt::Checked);
        QVERIFY(first.errors.isEmpty() && second.errors.isEmpty() && noGps.errors.isEmpty());
    }

    // With every channel shown, each plot's title lies inside its plot, where
    // no tick label is: the value axis labels its ticks left of the plot,
    // the time axis below the last one; and no title overlaps another.
    void titlesClearOfTickLabels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("as it opens") << QSize(1100, 780);
        QTest::newRow("smaller") << QSize(900, 640);
    }
    void titlesClearOfTickLabels()
    {
        QFETCH(QSize, size);
        WindowFixture fixture;
        OwnAnalysis own(windowWithFlight(fixture).Flight);
        calibrateAltitude(own.ownCalibration, "m", 0.1);
        AnalysisWindow& analysis = *own.window;
        analysis.resize(size);
        for (int row = 0; row < analysis.channelList()->count(); ++row)
            setChecked(analysis, row, true);
        ChannelPlots* plots = analysis.plots();
        QCOMPARE(plots->shownChannels().size(), std::size_t(6));
        plots->replot();
        QList<QRect> titles;
        for (const ShownChannel& channel : plots->shownChannels()) {
            const QCPItemText* title = plots->titleOf(channel);
            QVERIFY(title);
            // Where a plot is shorter still, its title is cut by its own plot.
            QVERIFY(title->clipToAxisRect() && title->clipAxisRect() == plots->rectOf(channel));
            const QRect box = QRectF(title->topLeft->pixelPosition(), title->bottomRight->pixelPosition()).toRect();
            const QRect plot = plots->rectOf(channel)->rect();
            QVERIFY2(plot.contains(box), qPrintable(QString("%1: %2,%3 %4x%5 outside the plot %6,%7 %8x%9")
                                                         .arg(title->text())
                                                         .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                                         .arg(plot.x()).arg(plot.y()).arg(plot.width()).arg(plot.height())));
            // The value axis's tick labels end left of the plot.
            QCPAxis* values = plots->rectOf(channel)->axis(QCPAxis::atLeft);
            QCOMPARE(values->tickLabelSide(), QCPAxis::lsOutside);
            QVERIFY(values->tickLabels());
            for (const QRect& other : titles)
                QVERIFY2(!other.intersects(box), qPrintable(title->text()));
            titles << box;
        }
    }

    // Each save dialog starts in the folder saved to last (at first the main
    // window's export folder) with a name from the flight.
    void saveDialogsProposeTheFlightsNameInTheLastFolder()
    {
        WindowFixture fixture;
        const FlightData flight = windowWithFlight(fixture).Flight;
        OwnAnalysis own(flight, std::nullopt, nullptr, nullptr, LibraryIdentity{12, "f"});
        AnalysisWindow& analysis = *own.window;
        const QString exports = own.folder.filePath("exports"), tracks = own.folder.filePath("tracks");
        QVERIFY(QDir().mkpath(exports) && QDir().mkpath(tracks));
        QSettings(own.ownCalibration.path(), QSettings::IniFormat).setValue("export/lastFolder", exports);

        own.chosenFile = tracks + "/mine.igc";
        analysis.saveTrack(TrackSpan::WholeFlight); // refused without a clock; the folder is kept
        clickRecord(analysis, Qt::LeftButton, 40);
        clickRecord(analysis, Qt::RightButton, 250);
        analysis.saveTrack(TrackSpan::AToB);
        own.chosenFile.clear(); // cancelled
        analysis.saveReport();
        analysis.savePlots();
        QCOMPARE(own.proposed, (QStringList{exports + "/flight-12.gpx", tracks + "/flight-12-records-40-250.gpx",
                                            tracks + "/flight-12-report.pdf", tracks + "/flight-12-plots.png"}));

        // A flight the library does not keep.
        OwnAnalysis unkept(flight);
        unkept.window->savePlots();
        QCOMPARE(QFileInfo(unkept.proposed.value(0)).fileName(), QString("flight-plots.png"));
    }

    // Choosing another filter while the proposed name stands changes its
    // suffix; a name the user typed stays.
    void theProposedNameFollowsTheFilter()
    {
        QTemporaryDir settings;
        QFileDialog dialog;
        dialog.setNameFilters({"GPX track (*.gpx)", "KML track (*.kml)"});
        proposeSaveFile(dialog, settings.filePath("vantrel.conf"), "flight-3.gpx");
        QCOMPARE(dialog.directory().absolutePath(), QDir::homePath());
        dialog.selectNameFilter("KML track (*.kml)");
        emit dialog.filterSelected("KML track (*.kml)");
        QCOMPARE(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QString("flight-3.kml"));
        dialog.selectFile("mine.kml");
        emit dialog.filterSelected("GPX track (*.gpx)");
        QCOMPARE(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QString("mine.kml"));
    }

    void aNameWithoutSuffixTakesTheChosenFilters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("plots as PDF") << "PDF file (*.pdf)" << "plots" << "plots.pdf";
        QTest::newRow("plots as PNG") << "PNG image (*.png)" << "plots" << "plots.png";
        QTest::newRow("plots, the typed suffix wins") << "PDF file (*.pdf)" << "plots.PNG" << "plots.PNG";
        QTest::newRow("track as KML") << "KML track (*.kml)" << "track" << "track.kml";
        QTest::newRow("track as GPX") << "GPX track (*.gpx)" << "track" << "track.gpx";
        QTest::newRow("track with a dot in its name") << "KML track (*.kml)" << "track.day1" << "track.day1.kml";
        QTest::newRow("track as KMZ") << "KMZ track (*.kmz)" << "track" << "track.kmz";
    }

    void aNameWithoutSuffixTakesTheChosenFilters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        own.chosenFilter = filter;
        own.chosenFile = own.folder.filePath(typed);
        if (filter.contains("track"))
            own.window->saveTrack(TrackSpan::WholeFlight);
        else
            own.window->savePlots();

        QCOMPARE(QDir(own.folder.path()).entryList(QDir::Files), QStringList{written});
        const QByteArray start = readFile(own.folder.filePath(written)).left(200);
        const QMap<QString, QByteArray> signatures{
            {"pdf", "%PDF"}, {"png", "\x89PNG"}, {"gpx", "<gpx"}, {"kml", "<kml"}, {"kmz", "PK\x03\x04"}};
        QVERIFY2(start.contains(signatures[QFileInfo(written).suffix().toLower()]), start.constData());
        // The flight's altitude has no unit: a track says it left the heights out.
        for (const QString& error : own.errors)
            QVERIFY2(error.startsWith("The track has no altitudes"), qPrintable(error));
    }

    void takeoffTimeAsTyped_data()
    {
        QTest::addColumn<bool>("inUtc"); // else in local time
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDateTime>("utc"); // invalid: refused
        QTest::addColumn<QString>("otherField");
        QTest::addColumn<QString>("shownAgain"); // UTC | local
        const auto utc = [](int month, int day, int hour, int minute, int ms = 0) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute, 0, ms), Qt::UTC);
        };
        QTest::newRow("UTC, a space between") << true << "2026-12-16 13:05:00" << utc(12, 16, 13, 5)
                                              << "2026-12-16 14:05:00"
                                              << "2026-12-16 13:05:00 | 2026-12-16 14:05:00";
        QTest::newRow("UTC, a T and milliseconds") << true << "2026-12-16T13:05:00.25" << utc(12, 16, 13, 5, 250)
                                                   << "2026-12-16 14:05:00.250"
                                                   << "2026-12-16 13:05:00.250 | 2026-12-16 14:05:00.250";
        QTest::newRow("local summer time, no seconds") << false << "2026-07-01 08:30" << utc(7, 1, 6, 30)
                                                       << "2026-07-01 06:30:00"
                                                       << "2026-07-01 06:30:00 | 2026-07-01 08:30:00";
        QTest::newRow("no month 13") << true << "2026-13-01 10:00:00" << QDateTime() << QString() << QString();
        QTest::newRow("a time without a date") << true << "13:05" << QDateTime() << QString() << QString();
        QTest::newRow("the hour skipped in spring") << false << "2026-03-29 02:30:00" << QDateTime() << QString()
                                                    << QString();
    }

    // Typed into a field as it is, with no click first; the other field
    // follows; OK takes it for cursor A's record.
    void takeoffTimeAsTyped()
    {
        QFETCH(bool, inUtc);
        QFETCH(QString, typed);
        QFETCH(QDateTime, utc);
        QFETCH(QString, otherField);
        QFETCH(QString, shownAgain);
        const FlightData flight = altitudeOnlyFlight(100);
        OwnAnalysis own(flight);
        own.window->setCursor(Qt::LeftButton, 21);
        bool okEnabled = false;
        QString other;
        own.answerDialog = [&](QDialog& dialog) {
            auto& takeoff = dynamic_cast<TakeoffDialog&>(dialog);
            typeInto(inUtc ? takeoff.utcEdit() : takeoff.localEdit(), typed);
            other = (inUtc ? takeoff.localEdit() : takeoff.utcEdit())->text();
            okEnabled = takeoff.okButton()->isEnabled();
            if (!okEnabled)
                return int(QDialog::Rejected);
            takeoff.okButton()->click();
            return takeoff.result();
        };
        own.window->findChild<QPushButton*>("takeoffButton")->click();
        QCOMPARE(okEnabled, utc.isValid());
        if (!utc.isValid()) {
            QCOMPARE(own.window->clock(), std::nullopt);
            return;
        }
        QCOMPARE(other, otherField);
        QCOMPARE(own.window->clock(), std::optional(FlightClock{21, utc}));

        // The dialog shows it again in both; "no take-off time" clears it.
        own.answerDialog = [&](QDialog& dialog) {
            auto& takeoff = dynamic_cast<TakeoffDialog&>(dialog);
            other = takeoff.utcEdit()->text() + " | " + takeoff.localEdit()->text();
            takeoff.noTakeoffButton()->click();
            return takeoff.result();
        };
        own.window->findChild<QPushButton*>("takeoffButton")->click();
        QCOMPARE(other, shownAgain);
        QCOMPARE(own.window->clock(), std::nullopt);
        QCOMPARE(own.keptClocks.size(), std::size_t{2});
    }

    void escapeAndCtrlWClose_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("Escape") << QKeySequence(Qt::Key_Escape);
        QTest::newRow("Ctrl+W") << QKeySequence(Qt::CTRL | Qt::Key_W);
    }

    void escapeAndCtrlWClose()
    {
        QFETCH(QKeySequence, keys);
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        QPointer<AnalysisWindow> analysis = &openAnalysis(window);
        QTest::keySequence(analysis.data(), keys);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(analysis.isNull());
    }

    void derivedChannelsListed_data()
    {
        QTest::addColumn<bool>("gps");
        QTest::addColumn<QString>("unit");  // of the altitude
        QTest::addColumn<double>("gain");
        // Vario, ground speed, distance, glide ratio; empty: enabled, the
        // tooltip saying what the channel is.
        QTest::addColumn<QStringList>("whyNot");
        // At record 100 (records 98 to 102: 20298, 20298, 20300, 20304, 20310
        // raw): the slope is (-2 x 20298 - 20298 + 20304 + 2 x 20310) / 10
        // = 3.0 raw/s, x the gain (in ft: x 0.3048 m); the flight without GPS
        // records zeros.
        QTest::addColumn<QString>("vario"); // empty: none
        const QString noUnit = "%1 needs 16-Bit-ADC calibrated in the unit m or ft";
        const QString noGps = "%1 needs GPS, which this flight does not record";
        QTest::newRow("GPS, the altitude without a unit")
            << true << "" << 1.0 << QStringList{noUnit.arg("vario"), "", "", noUnit.arg("glide ratio")} << "";
        QTest::newRow("GPS, sinking in m") << true << "m" << -0.1 << QStringList{"", "", "", ""} << "-0.30 m/s";
        // -0.3 ft/s x 0.3048 = -0.09144 m/s
        QTest::newRow("GPS, sinking in ft") << true << "ft" << -0.1 << QStringList{"", "", "", ""} << "-0.09 m/s";
        QTest::newRow("GPS, climbing in m: never a glide")
            << true << "m" << 0.1
            << QStringList{"", "", "", "no record of this flight gives it a value (windows of 4 s and 30 s)"}
            << "0.30 m/s";
        QTest::newRow("no GPS, the altitude in m")
            << false << "m" << 0.1 << QStringList{"", noGps.arg("ground speed"), noGps.arg("distance"), noGps.arg("glide ratio")}
            << "0.00 m/s";
        QTest::newRow("no GPS, the altitude without a unit")
            << false << "" << 1.0
            << QStringList{noUnit.arg("vario"), noGps.arg("ground speed"), noGps.arg("distance"),
                           "glide ratio needs 16-Bit-ADC calibrated in the unit m or ft and GPS, which this flight does "
                           "not record"}
            << "";
    }

    // Listed after the recorded channels, disabled with the reason where
    // they have no value; ticked, they are plotted and join the table.
    void derivedChannelsListed()
    {
        QFETCH(bool, gps);
        QFETCH(QString, unit);
        QFETCH(double, gain);
        QFETCH(QStringList, whyNot);
        QFETCH(QString, vario);
        WindowFixture fixture;
        FlightData withoutGps;
        withoutGps.header.RecFlagsA = 0x01;
        withoutGps.header.RateCode = 49;
        withoutGps.LastRecordIndex = Records - 1;
        OwnAnalysis own(gps ? windowWithFlight(fixture).Flight : withoutGps);
        AnalysisWindow& analysis = *own.window;
        calibrateAltitude(own.ownCalibration, unit, gain);
        analysis.setCursor(Qt::LeftButton, 100);
        analysis.setCursor(Qt::RightButton, 40);

        const int recorded = gps ? 2 : 1;
        const QStringList names{"vario", "ground speed", "distance", "glide ratio"};
        const QStringList titles{"vario [m/s]", "ground speed [km/h]", "distance [m]", "glide ratio"};
        QCOMPARE(analysis.channelList()->count(), recorded + 4);
        for (int d = 0; d < 4; ++d) {
            QListWidgetItem* item = analysis.channelList()->item(recorded + d);
            QCOMPARE(item->text(), names[d]);
            if (whyNot[d].isEmpty())
                QVERIFY2(item->toolTip().startsWith(names[d]), qPrintable(item->toolTip()));
            else
                QCOMPARE(item->toolTip(), whyNot[d]);
            QCOMPARE(bool(item->flags() & Qt::ItemIsEnabled), whyNot[d].isEmpty());
            QCOMPARE(item->checkState(), Qt::Unchecked);
            if (item->flags() & Qt::ItemIsEnabled)
                item->setCheckState(Qt::Checked);
        }
        int row = recorded;
        for (int d = 0; d < 4; ++d) {
            const DerivedChannel channel = DerivedChannels[d];
            QCOMPARE(analysis.plots()->rectOf(channel) != nullptr, whyNot[d].isEmpty());
            if (!whyNot[d].isEmpty())
                continue;
            QCOMPARE(cell(analysis, row, 0), titles[d]);
            QCOMPARE(analysis.plots()->titleOf(channel)->text(), cell(analysis, row, 0));
            ++row;
        }
        QCOMPARE(analysis.cursorTable()->rowCount(), row);
        // The vario in hundredths of m/s, its rate per second.
        if (whyNot[0].isEmpty()) {
            QCOMPARE(cell(analysis, recorded, 1), vario);
            QVERIFY2(cell(analysis, recorded, 4).endsWith(" m/s per s"), qPrintable(cell(analysis, recorded, 4)));
        }
        QVERIFY(own.errors.isEmpty());
    }

    // Longer windows smooth the vario: recomputed at once in every window of
    // the program, written to vantrel.conf alone, and where the next program
    // starts.
    void derivedWindowsRecomputeTheVario()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        AnalysisWindow& analysis = *own.window;
        calibrateAltitude(own.ownCalibration, "m", 0.1);
        analysis.setCursor(Qt::LeftButton, 104);
        analysis.channelList()->item(2)->setCheckState(Qt::Checked);
        QCOMPARE(cell(analysis, 2, 1), QString("1.10 m/s")); // 0.3 m/s, and the noise of 5 records
        OwnAnalysis beside(window.Flight, std::nullopt, &own.ownCalibration, own.ownWindows.get());
        beside.window->setCursor(Qt::LeftButton, 104);
        beside.window->channelList()->item(2)->setCheckState(Qt::Checked);
        QCOMPARE(cell(*beside.window, 2, 1), QString("1.10 m/s"));

        DerivedWindows offered;
        own.answerDialog = [&offered](QDialog& dialog) {
            auto& windows = dynamic_cast<DerivedWindowsDialog&>(dialog);
            offered = {windows.varioBox()->value(), windows.glideBox()->value()};
            windows.varioBox()->selectAll();
            QTest::keyClicks(windows.varioBox(), "10");
            windows.okButton()->click();
            return windows.result();
        };
        analysis.findChild<QPushButton*>("derivedButton")->click();
        QCOMPARE(offered, (DerivedWindows{4, 30}));

        std::vector<double> seconds, metres;
        for (int r = 0; r < Records; ++r) {
            seconds.push_back(r);
            metres.push_back(altitude(r) * 0.1);
        }
        QCOMPARE(analysis.channels().derived.vario, varioSeries(seconds, metres, 10));
        QCOMPARE(cell(analysis, 2, 1), QString("0.69 m/s"));
        QCOMPARE(cell(*beside.window, 2, 1), QString("0.69 m/s"));
        QSettings file(own.ownCalibration.path(), QSettings::IniFormat);
        QCOMPARE(file.value("analysis/vario_window_seconds").toString(), QString("10"));
        QVERIFY(!file.contains("analysis/glide_window_seconds"));
        OwnAnalysis next(window.Flight, std::nullopt, &own.ownCalibration);
        QCOMPARE(next.window->channels().windows, (DerivedWindows{10, 30}));
        QVERIFY(own.errors.isEmpty());
    }

    void histogramCountsAreTheCores_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("defaultWidth");
        QTest::addColumn<QString>("typedWidth"); // empty: the default
        QTest::addColumn<bool>("aToB");
        // Worked out by hand for the first row (empty: the core's counts of the
        // fixture's values): 2000 + 0.3 r + ((r x r) mod 50) / 10 m, r = 0 to 300,
        // from 2000 m to 2092.8 m, in bins of 5 m from 2000 m.
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("altitude in steps of 0.1 m, 90 m in bins of 5 m")
            << "16-Bit-ADC [m]" << "5" << "" << false
            << QList<int>{8, 16, 18, 16, 16, 18, 16, 16, 18, 16, 16, 18, 16, 16, 18, 16, 16, 18, 9};
        QTest::newRow("altitude from A to B, typed") << "16-Bit-ADC [m]" << "5" << "0.5" << true << QList<int>{};
        QTest::newRow("temperature, 75 steps in bins of 5, a decimal comma typed")
            << "temperature" << "5" << "2,5" << false << QList<int>{};
        QTest::newRow("vario from A to B") << "vario [m/s]" << "0.1" << "" << true << QList<int>{};
        QTest::newRow("distance") << "distance [m]" << "200" << "" << false << QList<int>{};
    }

    // The bars drawn are the counts of histogram() over the records chosen,
    // the axes name the channel with its unit and the records.
    void histogramCountsAreTheCores()
    {
        QFETCH(QString, channel);
        QFETCH(QString, defaultWidth);
        QFETCH(QString, typedWidth);
        QFETCH(bool, aToB);
        QFETCH(QList<int>, counts);
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        AnalysisWindow& analysis = *own.window;
        calibrateAltitude(own.ownCalibration, "m", 0.1);
        HistogramView& view = *analysis.histogramView();
        analysis.tabs()->setCurrentWidget(&view);
        QVERIFY(!view.aToBButton()->isEnabled());
        analysis.setCursor(Qt::LeftButton, 250);
        analysis.setCursor(Qt::RightButton, 40);
        QVERIFY(view.aToBButton()->isEnabled());

        view.channelBox()->setCurrentText(channel);
        QCOMPARE(view.channelBox()->currentText(), channel);
        QCOMPARE(view.widthEdit()->text(), defaultWidth);
        if (!typedWidth.isEmpty()) {
            typeInto(view.widthEdit(), typedWidth);
            QTest::keyClick(view.widthEdit(), Qt::Key_Return);
        }
        if (aToB)
            view.aToBButton()->click();

        const double width = typedWidth.isEmpty() ? defaultWidth.toDouble() : QString(typedWidth).replace(',', '.').toDouble();
        std::vector<HistogramBin> expected;
        for (int bin = 0; bin < counts.size(); ++bin)
            expected.push_back({2000 + 5.0 * bin, counts[bin]});
        if (counts.isEmpty()) {
            const std::vector<double> values = fixtureValues(channel);
            expected = aToB ? histogram(values, 40, 250, width) : histogram(values, 0, Records - 1, width);
        }
        QVERIFY(expected.size() > 3);
        const std::vector<HistogramBin> shown = barsShown(view, width);
        QCOMPARE(shown.size(), expected.size());
        for (std::size_t bin = 0; bin < shown.size(); ++bin) {
            QVERIFY2(std::abs(shown[bin].lower - expected[bin].lower) < width * 1e-9, qPrintable(QString::number(bin)));
            QCOMPARE(shown[bin].count, expected[bin].count);
        }
        QCOMPARE(view.plot()->xAxis->label(), channel);
        QCOMPARE(view.plot()->yAxis->label(), QString("records"));
        QVERIFY2(view.status()->text().contains(aToB ? "from record 40 to 250" : "in the whole flight"),
                 qPrintable(view.status()->text()));
    }

    // A width that is no number above 0, or makes too many bins, is refused
    // where it was typed; the bars stay as they were.
    void histogramRefusesAWidth_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        QTest::newRow("zero") << "0" << "The bin width must be a number above 0, not \"0\".";
        QTest::newRow("no number") << "wide" << "The bin width must be a number above 0, not \"wide\".";
        QTest::newRow("too many bins")
            << "0.00001" << "The histogram of 16-Bit-ADC: bins of 1e-05 would make 92800001 bins from 20000 to 20928 (at most 100000).";
        // 20000 / 1e-320 overflows: no count of bins, and nothing allocated.
        QTest::newRow("a width too small for any count")
            << "1e-320" << "The histogram of 16-Bit-ADC: bins of 1e-320 would make countless bins from 20000 to 20928 (at most 100000).";
    }

    void histogramRefusesAWidth()
    {
        QFETCH(QString, typed);
        QFETCH(QString, status);
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        OwnAnalysis own(window.Flight);
        HistogramView& view = *own.window->histogramView();
        const int bars = view.bars()->data()->size();
        QVERIFY(bars > 3);
        typeInto(view.widthEdit(), typed);
        QTest::keyClick(view.widthEdit(), Qt::Key_Return);
        QCOMPARE(view.status()->text(), status);
        QCOMPARE(view.bars()->data()->size(), bars);
    }

    // The map and the cursors, both ways: a click near the track sets A
    // (left) or B (right) to the nearest record, a click away from it sets
    // nothing; a cursor set on the plots stands on the map in its colour;
    // hovering names the record and its time; the wheel zooms around the
    // pointer, a drag pans without setting a cursor, "whole flight" fits
    // the track again. No tiles (the tests' VANTREL_TILES=none): no quiet line.
    void mapAndCursorsLinked()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture);
        AnalysisWindow& analysis = openAnalysis(window);
        TrackMapView* map = analysis.track();
        analysis.tabs()->setCurrentWidget(map);
        QTRY_VERIFY(map->isVisible() && map->pixelOfRecord(150).has_value());
        const auto pixel = [map](int record) { return map->pixelOfRecord(record)->toPoint(); };

        QTest::mouseClick(map, Qt::LeftButton, {}, pixel(150));
        QCOMPARE(analysis.cursorA(), std::optional(150));
        QTest::mouseClick(map, Qt::RightButton, {}, pixel(60));
        QCOMPARE(analysis.cursorB(), std::optional(60));
        QVERIFY(analysis.cursorSummary()->text().startsWith("A: record 150 at 0:02:30    B: record 60 at 0:01:00"));
        QCOMPARE(map->stretchPointCount(), 91); // records 60 to 150
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(3, map->height() - 3));
        QCOMPARE(analysis.cursorA(), std::optional(150));

        clickRecord(analysis, Qt::LeftButton, 200);
        const QImage shown = map->grab().toImage();
        const QPoint at = pixel(200);
        int inCursorColour = 0;
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx)
                inCursorColour += shown.pixelColor(at + QPoint(dx, dy)) == CursorAColour;
        QVERIFY2(inCursorColour > 10, qPrintable(QString::number(inCursorColour)));

        QTest::mouseMove(map, pixel(30));
        QTRY_COMPARE(map->hoverText(), QString("record 30 at 0:00:30"));

        const int zoom = map->view().zoom;
        const QPoint pointer = pixel(100);
        QWheelEvent wheel(pointer, map->mapToGlobal(pointer), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(map, &wheel);
        QCOMPARE(map->view().zoom, zoom + 1);
        QVERIFY((map->pixelOfRecord(100)->toPoint() - pointer).manhattanLength() <= 1);
        QTest::mousePress(map, Qt::LeftButton, {}, pointer);
        QTest::mouseMove(map, pointer + QPoint(50, 20));
        QTest::mouseRelease(map, Qt::LeftButton, {}, pointer + QPoint(50, 20));
        QVERIFY((map->pixelOfRecord(100)->toPoint() - pointer - QPoint(50, 20)).manhattanLength() <= 1);
        QCOMPARE(analysis.cursorA(), std::optional(200));
        analysis.findChild<QPushButton*>("wholeFlightButton")->click();
        QCOMPARE(map->view().zoom, zoom);
        QCOMPARE(map->statusText(), QString());
    }

    // Tiles from a server on 127.0.0.1 come without a wait; with the
    // server gone and nothing kept, the empty squares and one quiet line,
    // no message box.
    void mapTilesOnlineAndOffline()
    {
        QTemporaryDir cache;
        qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
        TileServer server;
        QVERIFY(server.listen());
        const QString tileTemplate = server.tileTemplate();
        qputenv("VANTREL_TILES", tileTemplate.toUtf8());
        {
            WindowFixture fixture;
            TForm1& window = windowWithFlight(fixture);
            AnalysisWindow& analysis = openAnalysis(window);
            analysis.tabs()->setCurrentWidget(analysis.track());
            QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty() && !analysis.track()->tiles().busy(), 20000);
            QCOMPARE(server.requests().front().userAgent, QByteArray("Vantrel/" VANTREL_VERSION));
            QVERIFY(server.mostOpenAtOnce() <= 2);
            analysis.track()->repaint();
            QCOMPARE(analysis.track()->statusText(), QString());
            window.close();
        }
        server.stop();
        QVERIFY(QDir(cache.path()).removeRecursively());
        {
            WindowFixture fixture;
            TForm1& window = windowWithFlight(fixture);
            AnalysisWindow& analysis = openAnalysis(window);
            analysis.tabs()->setCurrentWidget(analysis.track());
            QTRY_VERIFY_WITH_TIMEOUT(analysis.track()->statusText().startsWith("map incomplete: "), 20000);
            QVERIFY(fixture.messages.shown.empty());
        }
        qputenv("VANTREL_TILES", "none");
        qunsetenv("XDG_CACHE_HOME");
    }

    void aFlightWithoutGps()
    {
        const FlightData flight = altitudeOnlyFlight(100);
        OwnAnalysis own(flight);
        QVERIFY(!own.window->tabs()->isTabEnabled(1));
        QVERIFY(!own.window->findChild<QToolButton*>("saveTrackButton")->isEnabled());
        own.chosenFile = own.folder.filePath("track.gpx");
        own.window->saveTrack(TrackSpan::WholeFlight);
        QCOMPARE(own.errors, QStringList{"This flight has no GPS track: its records carry no GPS positions."});
        QVERIFY(!QFile::exists(own.chosenFile));
        // 0.06 s records: the cursors' times in hundredths.
        own.window->setCursor(Qt::LeftButton, 21);
        QVERIFY(own.window->cursorSummary()->text().startsWith("A: record 21 at 0:00:01.26"));
    }

    // A climb of 2 m/s for a minute, then a glide: choosing a row of the
    // phases tab sets the cursors to it; calibrated in another unit, the
    // tab says why it has none.
    void phasesRowSetsTheCursors()
    {
        const auto flight = test::climbThenGlide();
        OwnAnalysis own(*flight);
        calibrateAltitude(own.ownCalibration, "m", 0.1);
        PhasesView& view = *own.window->phasesView();
        own.window->tabs()->setCurrentWidget(&view);
        QTableWidget& table = *view.table();
        // The vario over 4 s is above zero up to the corner at record 60
        // (records 58..62 at -4, -2, 0, -1, -2 m: slope 0.5), below it from
        // 61; the glide loses 59 x 1 m in 59 s.
        QCOMPARE(table.rowCount(), 2);
        const QList<QStringList> rows{{"climb", "0", "60", "60", "120.0", "2.00"},
                                      {"glide", "60", "119", "59", "-59.0", "-1.00"}};
        for (int row = 0; row < rows.size(); ++row)
            for (int column = 0; column < rows[row].size(); ++column)
                QCOMPARE(table.item(row, column)->text(), rows[row][column]);
        QCOMPARE(table.horizontalHeaderItem(13)->text(), QString("wind from [°]"));

        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualItemRect(table.item(1, 0)).center());
        QCOMPARE(own.window->cursorA(), std::optional(60));
        QCOMPARE(own.window->cursorB(), std::optional(119));
        QVERIFY(own.window->cursorSummary()->text().startsWith("A: record 60 at 0:01:00    B: record 119 at 0:01:59"));
        QTest::keyClick(&table, Qt::Key_Up);
        QCOMPARE(own.window->cursorA(), std::optional(0));
        QCOMPARE(own.window->cursorB(), std::optional(60));
        // Cleared, the same row sets them again.
        QTest::keyClick(own.window->plots(), Qt::Key_Delete);
        QCOMPARE(own.window->cursorA(), std::nullopt);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualItemRect(table.item(0, 0)).center());
        QCOMPARE(own.window->cursorA(), std::optional(0));
        QCOMPARE(own.window->cursorB(), std::optional(60));

        calibrateAltitude(own.ownCalibration, "hPa", 0.1);
        QCOMPARE(table.rowCount(), 0);
        QCOMPARE(view.status()->text(), QString("No phases: phases need 16-Bit-ADC calibrated in the unit m or ft."));
        QVERIFY(own.errors.isEmpty());
    }

    // The climb of climbThenGlide (records 0 to 60, 120 m in 60 s) marked
    // on the GPS track at its middle record, 30, with its mean climb; the
    // glide unmarked; calibrated in another unit, no climbs and no marks.
    void climbsMarkedOnTheMap()
    {
        const auto flight = test::climbThenGlide();
        OwnAnalysis own(*flight);
        calibrateAltitude(own.ownCalibration, "m", 0.1);
        TrackMapView* map = own.window->track();
        own.window->tabs()->setCurrentWidget(map);
        QTRY_VERIFY(map->isVisible() && map->pixelOfRecord(30).has_value());
        const std::vector<std::pair<QPointF, QString>> labels = map->climbLabels();
        QCOMPARE(labels.size(), std::size_t(1));
        QCOMPARE(labels.front().second, QString("+2.0 m/s"));
        const QPoint at = map->pixelOfRecord(30)->toPoint();
        QCOMPARE(labels.front().first.toPoint(), at);
        const auto inClimbColour = [map](QPoint centre) {
            const QImage shown = map->grab().toImage();
            int count = 0;
            for (int dy = -8; dy <= 8; ++dy)
                for (int dx = -8; dx <= 8; ++dx)
                    count += shown.pixelColor(centre + QPoint(dx, dy)) == MapClimbColour;
            return count;
        };
        QVERIFY2(inClimbColour(at) > 10, qPrintable(QString::number(inClimbColour(at))));

        calibrateAltitude(own.ownCalibration, "hPa", 0.1);
        QVERIFY(map->climbLabels().empty());
        QCOMPARE(inClimbColour(map->pixelOfRecord(30)->toPoint()), 0);
    }
};

QTEST_MAIN(AnalysisWindowTest)
#include "tst_analysis_window.moc"
