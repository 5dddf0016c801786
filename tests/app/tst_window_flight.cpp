// The window's flight work over a scripted link in virtual time: "read data"
// with the handshake first, the live plot and the overview, the range clicks
// and the export they feed.
#include "LoggerBytes.h"
#include "WindowFixture.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Drives the main window through a full download over a scripted serial link whose replies arrive
// in virtual time. windowWithFlight queues the handshake answer and a reply to "S", and each test
// then presses "read data" to run the handshake and the download. The tests then check the status
// panels, the overview image, the screen after each record, the range chosen by clicks, the CSV
// export it bounds and the folder the save dialog starts in. altitudeRecords supplies the samples
// that the tests expect to find again in the export.
const QByteArray gpsReference("N\x04\x08?E\x00\x01\x01\x00\x00\x00\x2a", 12);

// Records of the 16-bit ADC alone, rising.
QByteArray altitudeRecords(int count)
{
    // Each record is one 16-bit sample of two bytes, so `count` records give 2 × count bytes, the
    // length windowWithFlight passes to dataHeader.
    QByteArray records;
    for (int r = 0; r < count; ++r) {
        // Record r carries 1000 + 100 r: record 0 is 1000 and record 211 is 22100, the first value
        // the range test expects in its export.
        const int value = 1000 + 100 * r;
        // The high byte goes first, so 1200 is sent as 0x04 then 0xB0.
        records.append(char(value >> 8)).append(char(value & 0xFF));
    }
    return records;
}

// A window whose logger answers the handshake and then "S" with `records`.
TForm1& windowWithFlight(WindowFixture& fixture, int records)
{
    // Settings are written before create() so the window starts from them.
    fixture.writeSettings(ValidSettings);
    TForm1& window = fixture.create();
    ScriptedLink& link = fixture.useScriptedLink();
    // The handshake answer arrives at virtual time 500, after "read data" has begun.
    link.sendAt(500, configAnswer(1, configReply(0x01, 0, 49, 0, 0, 0x80, 0, 0, 1, 0)));
    // 0x53 is ASCII "S": writing it triggers the whole dump, which is "UU", a start byte, the
    // header declaring 2 × records data bytes, the GPS reference and the samples.
    link.onWrite(0x53, "UU\x01" + dataHeader(0x01, 0x00, 2 * records) + gpsReference + altitudeRecords(records));
    return window;
}

// What the screen shows of a widget: the window's pixels as last painted, not
// a fresh rendering.
QImage onScreen(const QWidget& widget)
{
    // Maps the widget's origin into the top-level window, because grabWindow takes the native
    // window and a rectangle inside it.
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    return widget.screen()
        ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing export fails the later comparisons
    // rather than the helper.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class WindowFlightTest : public QObject {
    Q_OBJECT

private slots:
    void readDataDownloadsAndDrawsTheOverview()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 1001);

        // The scripted link is stepped in virtual time, so the click returns with the handshake
        // and the download both finished.
        window.LoggerButton->click();

        // The index is zero-based, so 1001 records end at 1000, while the count panel shows 1001.
        QCOMPARE(window.Flight.LastRecordIndex, 1000);
        QCOMPARE(window.StatusBar1->panelText(0), QString("1001"));
        QCOMPARE(window.StatusBar1->panelText(1), QString("1000 data sets read - please save file now"));
        QVERIFY(fixture.context.messages().contains("synchronized"));
        QVERIFY(fixture.context.messages().contains("data transfer can be finished by switching off the logger"));
        // The link must have received exactly thirty-one 0x0f bytes and then the single "S", and
        // nothing else.
        QCOMPARE(fixture.link.written(), QByteArray(31, '\x0f') + "S");
        QVERIFY(window.SaveButton->isEnabled());
        QVERIFY(!window.Startbutton->isVisibleTo(&window));
        QVERIFY(!window.LoggerButton->isVisibleTo(&window));
        QVERIFY(!window.GroupBox1->isVisibleTo(&window));
        QVERIFY(window.PaintBox1->isVisibleTo(&window));
        // After the download the paint box shows the overview image itself, compared by address,
        // not the live plot bitmap.
        QCOMPARE(window.PaintBox1->shownImage(), &window.OverviewImage);
        // With no click yet, the selection ends at the last record.
        QCOMPARE(window.Range.SelEndRecord, 1000);
        QCOMPARE(int(window.Flight.store.at(1000)[RecordByte::LatDegreeCarry]), 100); // the carry ran
        // The handshake and transfer texts go to the context's message log, and no message box is
        // shown.
        QVERIFY(fixture.messages.shown.empty());
        // The overview's minute grid: 1000 records at 1 s put minute 1 on column 57.
        QCOMPARE(window.OverviewImage.pixel(57, 100), window.OverviewImage.pixel(57, 120));
        QVERIFY(window.OverviewImage.pixel(57, 100) != qRgb(255, 255, 255));
    }

    // The plot is repainted only where a record changed it; the screen must
    // never keep a stale pixel, nor the count panel an old count.
    void theScreenFollowsEveryRecord_data()
    {
        QTest::addColumn<int>("records");
        // How many records go to each plotted point; 3 thins the plot.
        QTest::addColumn<int>("plotDecimation");
        QTest::newRow("a short flight") << 40 << 1;
        QTest::newRow("past the wrap at column 470") << 480 << 1;
        QTest::newRow("thinned, past the wrap") << 480 << 3;
    }
    void theScreenFollowsEveryRecord()
    {
        QFETCH(int, records);
        QFETCH(int, plotDecimation);
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, records);
        // Set before the click so that the whole download is drawn with this thinning.
        window.PlotDecimation = plotDecimation;
        window.show();
        // The window must be exposed, or grabWindow would return pixels that were never painted.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int checked = 0;
        // Called once for each record count the window shows during the download, so each record
        // is checked against the screen.
        fixture.context.afterRecordCount = [&](std::int32_t count) {
            // A QCOMPARE inside the lambda only returns from the lambda, so after a first failure
            // the later calls stop here and do not pile up failures.
            if (QTest::currentTestFailed())
                return;
            // The painted screen must equal the off-screen bitmap that the plot draws into.
            QCOMPARE(onScreen(*window.PaintBox1), window.OffscreenBitmap);
            QLabel& countPanel = *window.StatusBar1->panel(0);
            QCOMPARE(countPanel.text(), QString::number(count));
            // Compares the label's on-screen pixels with a fresh rendering of it, which catches a
            // panel whose text changed but was not repainted.
            QCOMPARE(onScreen(countPanel), countPanel.grab().toImage().convertToFormat(QImage::Format_RGB32));
            ++checked;
        };

        window.LoggerButton->click();

        // Repeats the failure check outside the lambda, since failures inside it do not end the
        // test.
        QVERIFY(!QTest::currentTestFailed());
        // One callback per record: fewer would mean some count was never shown.
        QCOMPARE(checked, records);
    }

    void clicksChooseTheExportedRange()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 1001);
        window.LoggerButton->click();
        // A copy taken before any click, to compare pixels after the selection is drawn.
        const QImage before = window.OverviewImage;

        QTest::mouseClick(window.PaintBox1, Qt::LeftButton, {}, QPoint(100, 60));
        QTest::mouseClick(window.PaintBox1, Qt::RightButton, {}, QPoint(472, 60));
        QCOMPARE(window.Range.SelStartRecord, 211); // 100 x 1000 / 473 = 211.4
        // The right click at column 472 sets the end of the selection and the left click sets its
        // start.
        QCOMPARE(window.Range.SelEndRecord, 998);
        // The area before the new start is drawn inverted at column 50. ~ also flips the alpha
        // byte, so the OR makes it opaque again. Column 0 keeps its pixel.
        QCOMPARE(window.OverviewImage.pixel(50, 100), ~before.pixel(50, 100) | 0xFF000000u);
        QCOMPARE(window.OverviewImage.pixel(0, 100), before.pixel(0, 100));

        const QString path = fixture.configHome.filePath("flight.csv");
        // Records the dialog's filters and its first preselected file, then selects the export
        // path and accepts.
        fixture.answerDialog = [&](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            // dialogTitles gets two entries per dialog: the joined name filters at index 0 and the
            // preselected file at index 1.
            fixture.dialogTitles << files.nameFilters().join(",") << files.selectedFiles().value(0);
            files.selectFile(path);
            return int(QDialog::Accepted);
        };
        window.SaveButton->click();

        QCOMPARE(QFileInfo(fixture.dialogTitles.at(1)).fileName(), QString("*.csv"));
        // The file has CRLF line ends, so each piece split at '\n' still ends in "\r".
        const QList<QByteArray> lines = readFile(path).split('\n');
        QCOMPARE(lines.size(), 2 + (998 - 211 + 1) + 1); // the last split is after the final line end
        QCOMPARE(lines[0], QByteArray("1;0;49;1001;6;7;8;258;\r"));
        QCOMPARE(lines[1], QByteArray("48;11;42;\r"));
        // The first record line starts with 22100, which is record 211's sample, so the export
        // begins at SelStartRecord.
        QCOMPARE(lines[2], QByteArray("22100;0;0;0;0;0;0;0;0;0;0;0;0;4800000;1100000;0;\r"));
        QVERIFY(fixture.messages.shown.empty());
    }

    // The save dialog opens in the home folder, then in the folder of the
    // last export, in this window and the next; a folder gone means home again.
    void saveDialogOpensInTheLastExportFolder()
    {
        WindowFixture fixture;
        QStringList openedIn;
        QString saveTo;
        // An empty saveTo rejects the dialog, so a dialog that is only opened still records its
        // folder without writing.
        fixture.answerDialog = [&](QDialog& dialog) {
            auto& files = dynamic_cast<QFileDialog&>(dialog);
            openedIn << files.directory().absolutePath() + " " + files.nameFilters().join(",");
            files.selectFile(saveTo);
            // Accepting with a file saves there, which becomes the folder the next dialog opens
            // in.
            return int(saveTo.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
        };
        const QString flights = fixture.configHome.filePath("flights");
        QVERIFY(QDir().mkpath(flights));
        saveTo = flights + "/one.csv";
        {
            TForm1& window = windowWithFlight(fixture, 10);
            window.LoggerButton->click();
            window.SaveButton->click();
            saveTo = flights + "/two.csv";
            window.SaveButton->click();
        }
        QVERIFY(QFile::exists(flights + "/two.csv"));
        // From here every dialog is cancelled, so only the folders it opens in are recorded.
        saveTo.clear();
        // A new window created by the same fixture must still open in the last export folder.
        TForm1& next = fixture.create();
        next.SaveButtonClick();
        // With the folder gone, the next dialog must fall back to the home folder.
        QVERIFY(QDir(flights).removeRecursively());
        next.SaveButtonClick();
        const QString home = QDir::homePath() + " *.csv";
        // Order of the dialogs: the first save, the second save, the new window, then after
        // removing the folder.
        QCOMPARE(openedIn, (QStringList{home, flights + " *.csv", flights + " *.csv", home}));
        // The settings file must equal what was written at the start, so remembering the folder
        // never rewrites it.
        QCOMPARE(readFile(settingsFilePath()), QByteArray(ValidSettings));
    }

    void cancellingOrThePatternWritesNothing()
    {
        WindowFixture fixture;
        TForm1& window = windowWithFlight(fixture, 10);
        window.LoggerButton->click();
        // Qt's file dialog keeps its own state there, in QtProject.conf, once a process.
        const auto ourFiles = [folder = QDir(fixture.configHome.path())] {
            QStringList files = folder.entryList(QDir::Files);
            // That file belongs to the dialog and is not an export, so it is left out of the
            // comparison.
            files.removeAll("QtProject.conf");
            return files;
        };
        const QStringList before = ourFiles();

        window.SaveButton->click(); // the fixture cancels dialogs
        fixture.answerDialog = [](QDialog&) { return int(QDialog::Accepted); }; // "*.csv" as it stands
        window.SaveButton->click();

        // Neither the cancelled dialog nor the one accepted with the bare pattern added a file.
        QCOMPARE(ourFiles(), before);
        QVERIFY(fixture.messages.shown.empty());
    }

    void aShortFlightSaysNoData_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("saveEnabled");
        QTest::newRow("four records") << 4 << true;
        QTest::newRow("no start byte") << 0 << false;
    }
    void aShortFlightSaysNoData()
    {
        QFETCH(int, records);
        QFETCH(bool, saveEnabled);
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        ScriptedLink& link = fixture.useScriptedLink();
        link.sendAt(500, configAnswer(1, configReply(0x01, 0, 49, 0, 0, 0x80, 0, 0, 1, 0)));
        // This reply has a start byte but no "UU", and the header declares 100 data bytes while
        // only 4 records of 2 bytes follow. With no rows the logger never answers "S".
        if (records > 0)
            link.onWrite(0x53, "\x01" + dataHeader(0x01, 0, 100) + gpsReference + altitudeRecords(records));

        window.LoggerButton->click();

        // Both rows end in exactly one message box, with this text.
        QCOMPARE(fixture.messages.shown.size(), size_t(1));
        QCOMPARE(fixture.messages.shown[0].second, QString("no data received !!!"));
        // Saving is offered only when some records arrived.
        QCOMPARE(window.SaveButton->isEnabled(), saveEnabled);
        QVERIFY(!window.Startbutton->isVisibleTo(&window));
        QVERIFY(!window.LoggerButton->isVisibleTo(&window));
        // The plot stays hidden when nothing came.
        QCOMPARE(window.PaintBox1->isVisibleTo(&window), records > 0);
    }
};

QTEST_MAIN(WindowFlightTest)
#include "tst_window_flight.moc"
