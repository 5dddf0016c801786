// One whole session of a pilot with the window, in real time, through the
// real serial port to the simulated logger on a pseudo-terminal: first start
// and port setup, read configuration, edit, write with read-back, reset,
// read data, mark a range, export, print, reset and exit.
#include "WindowFixture.h"
#include "app/SetupDialog.h"
#include "sim/PtyLoggerHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <array>

using namespace vantrel;
using namespace vantrel::test;

namespace {

constexpr int FlightRecords = 300;
constexpr int SessionStepMs = 20000; // bound of one real-time wait; a step takes about a second

// The logger before the session: 16-bit ADC and GPS at 1 s, telemetry off
// with ADC 0 still marked for it, 300 data, offset 7, serial 42, flight 17.
const sim::ConfigBlock LoggerBlock = {0x01, 0x40, 49, 0x01, 0x2C, 0x02, 0x80, 7, 42, 0x00, 0x11};
// What the edit adds: ADC 1, Speed and RC 1 at 0,5 s.
const sim::ConfigBlock EditedBlock = {0x45, 0x41, 24, 0x01, 0x2C, 0x02, 0x80, 7, 42, 0x00, 0x11};

QByteArray bytesOf(const sim::ConfigBlock& block)
{
    return QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()));
}

// What each status panel showed on the screen, in order. The window repaints
// the status bar during its blocking loops, so every text is painted.
class ShownStatusTexts : public QObject {
public:
    explicit ShownStatusTexts(StatusBar& statusBar)
    {
        for (int panel = 0; panel < StatusBar::PanelCount; ++panel) {
            labels_[panel] = statusBar.panel(panel);
            labels_[panel]->installEventFilter(this);
        }
    }

    QStringList shown[StatusBar::PanelCount];

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        for (int panel = 0; panel < StatusBar::PanelCount; ++panel) {
            const QString text = labels_[panel]->text();
            if (watched == labels_[panel] && (shown[panel].isEmpty() || shown[panel].last() != text))
                shown[panel].append(text);
        }
        return false;
    }

private:
    QLabel* labels_[StatusBar::PanelCount];
};

// True when `expected` were shown in this order, others maybe between them.
bool showedInOrder(const QStringList& shown, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& text : expected) {
        at = shown.indexOf(text, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

// The editor's state in the block's first nine bytes, read off the boxes in
// the order of their flag bits; data count bytes are never shown (0).
QByteArray shownBlock(const TForm1& window)
{
    const std::array<QCheckBox*, 16> recording = {
        window.AD16CheckBox, window.AD0CheckBox, window.AD1CheckBox, window.AD2CheckBox,
        window.AD3CheckBox, window.AD4CheckBox, window.SpeedCheckBox, window.FrqCheckBox,
        window.RC1CheckBox, window.RC2CheckBox, window.RC3CheckBox, window.FreiCheckBox,
        window.E1CheckBox, window.E2CheckBox, window.GpsCheckBox, window.TeleCheckBox};
    const std::array<QCheckBox*, 15> telemetry = {
        window.tAD16CheckBox, window.tAD0CheckBox, window.tAD1CheckBox, window.tAD2CheckBox,
        window.tAD3CheckBox, window.tAD4CheckBox, window.tSpeedCheckBox, window.tFrqCheckBox,
        window.tRC1CheckBox, window.tRC2CheckBox, window.tRC3CheckBox, window.tFreiCheckBox,
        window.tE1CheckBox, window.tE2CheckBox, window.tGpsCheckBox};
    const std::array<int, 5> rateCodes = {2, 12, 24, 49, 249};
    int recordingFlags = 0;
    for (int bit = 0; bit < 16; ++bit)
        recordingFlags |= recording[bit]->isChecked() ? 1 << bit : 0;
    int telemetryFlags = window.t4800bpsCheckBox->isChecked() ? 0 : 0x8000;
    for (int bit = 0; bit < 15; ++bit)
        telemetryFlags |= telemetry[bit]->isChecked() ? 1 << bit : 0;
    QByteArray block;
    block.append(char(recordingFlags & 0xFF)).append(char(recordingFlags >> 8));
    block.append(char(rateCodes.at(window.RadioGroup1->itemIndex())));
    block.append(2, '\0');
    block.append(char(telemetryFlags & 0xFF)).append(char(telemetryFlags >> 8));
    block.append(char(window.OffsetMaskEdit->maskedText().toInt()));
    block.append(char(window.SnMaskEdit->maskedText().toInt()));
    return block;
}

QByteArray editorPart(const sim::ConfigBlock& block)
{
    return bytesOf(block).left(9).replace(3, 2, QByteArray(2, '\0'));
}

// "configuration received : " with the id byte and the reply: the block and
// the memory size.
QString receivedText(const sim::ConfigBlock& block)
{
    QString text = "configuration received : 3 ";
    for (quint8 byte : block)
        text += QString::number(byte) + ' ';
    return text + "2 ";
}

// The export's lines for records first..last of the dump. Where the minutes
// jump by more than half a degree between two records, the position went on
// across a whole degree: the degrees follow it along the flight.
QList<QByteArray> expectedExport(const sim::Dump& dump, int first, int last)
{
    const auto& header = dump.dataHeader;
    QList<QByteArray> lines;
    lines << QString("%1;%2;%3;%4;%5;%6;%7;%8;")
                 .arg(header[1]).arg(header[2]).arg(header[3]).arg(dump.records.size())
                 .arg(header[6]).arg(header[7]).arg(header[8]).arg(header[9] * 256 + header[10])
                 .toLatin1();
    lines << QString("%1;%2;%3;").arg(dump.gps.latDegrees).arg(dump.gps.lonDegrees).arg(dump.gps.refValue).toLatin1();

    const auto crossed = [](int previous, int current) {
        return current - previous < -30000 ? 1 : current - previous > 30000 ? -1 : 0;
    };
    const auto field = [](int degrees, int minutes) {
        return QString::number(degrees) + QString::number(minutes).rightJustified(5, '0');
    };
    int latDegrees = dump.gps.latDegrees;
    int lonDegrees = dump.gps.lonDegrees;
    for (int r = 0; r <= last; ++r) {
        const sim::FlightSample& sample = dump.records[r];
        if (r > 0) {
            latDegrees += crossed(dump.records[r - 1].gpsLatMinutes, sample.gpsLatMinutes);
            lonDegrees += crossed(dump.records[r - 1].gpsLonMinutes, sample.gpsLonMinutes);
        }
        if (r < first)
            continue;
        QStringList values = sample.toString().split(';');
        values[13] = field(latDegrees, sample.gpsLatMinutes);
        values[14] = field(lonDegrees, sample.gpsLonMinutes);
        lines << (values.join(';') + ';').toLatin1();
    }
    return lines;
}

// The lines of a file whose every line ends with CR LF.
QList<QByteArray> fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.takeLast() != QByteArray())
        return {};
    for (QByteArray& line : lines) {
        if (!line.endsWith('\r'))
            return {};
        line.chop(1);
    }
    return lines;
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT

private slots:
    void wholeSession();
};

void SessionTest::wholeSession()
{
    sim::HostOptions options;
    options.device.config = LoggerBlock;
    options.device.memoryUnits = 2;
    options.device.flight = sim::generateFlight(7, FlightRecords);
    // A real logger answers a written block only after the line time and a
    // moment more; the write clears the input right after sending.
    options.device.fault = {sim::Fault::LateAnswer, 300};
    options.switchOnDelayMs = 300;
    options.unthrottled = true;
    QCOMPARE(options.device.flight.gps.latHemisphere, 'N');
    QCOMPARE(options.device.flight.gps.lonHemisphere, 'E');
    sim::PtyLoggerHost logger(options);
    logger.start();
    const QByteArray acknowledge(31, '\x0f');

    // First start: no settings file, the setup dialog comes and is cancelled;
    // the defaults are stored all the same.
    WindowFixture fixture;
    TForm1& window = fixture.create(QDialog::Rejected);
    QCOMPARE(fixture.dialogTitles, QStringList{"Setup"});
    QVERIFY(fixture.settingsText().contains("Port=COM2\n"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ShownStatusTexts status(*window.StatusBar1);
    QCOMPARE(window.StatusBar1->panelText(0), QString("offline"));
    QCOMPARE(window.StatusBar1->panelText(1), QString(StartPrompt));

    // The port setup: the logger's device typed into the port list, OK.
    fixture.answerDialog = [&](QDialog& dialog) {
        dynamic_cast<SetupDialog&>(dialog).PortCombo->setCurrentText(logger.devicePath());
        return int(QDialog::Accepted);
    };
    window.SetupButton->click();
    QVERIFY2(fixture.settingsText().contains("Port=" + logger.devicePath().toLocal8Bit() + "\n"),
             fixture.settingsText().constData());

    // Read configuration: the logger switches on once the port is open.
    window.Startbutton->click();
    QVERIFY2(showedInOrder(status.shown[1], {"start init.", "click READ CONFIGURATION button",
                                             "switch on the logger now ", "switch on the logger now <",
                                             receivedText(LoggerBlock)}),
             qPrintable(status.shown[1].join(" | ")));
    QCOMPARE(window.StatusBar1->panelText(0), QString("connected"));
    QCOMPARE(window.StatusBar1->panelText(1), receivedText(LoggerBlock));
    QCOMPARE(shownBlock(window).toHex(' '), editorPart(LoggerBlock).toHex(' '));
    QCOMPARE(window.RadioGroup1->item(3)->text(), QString("1 s"));
    QCOMPARE(window.Label1->text(), QString("Data: 300"));
    QCOMPARE(window.FNLabel->text(), QString("No of flight: 00017"));
    QCOMPARE(window.EEPROMLabel->text(), QString("EEPROM: 64kByte"));
    QVERIFY(window.GroupBox1->isVisible());
    QVERIFY(!window.GroupBox2->isVisible()); // telemetry off
    QVERIFY(!window.Startbutton->isEnabled());
    QVERIFY(window.LoggerButton->isVisible());
    QVERIFY(!window.SchreibButton1->isVisible());
    // The logger reads the line on its own thread.
    QTRY_COMPARE_WITH_TIMEOUT(logger.receivedBytes(), acknowledge, SessionStepMs);

    // The edit: three more channels, 0,5 s.
    window.AD1CheckBox->click();
    window.SpeedCheckBox->click();
    window.RC1CheckBox->click();
    window.RadioGroup1->item(2)->click();
    QVERIFY(window.SchreibButton1->isVisible());
    QVERIFY(window.ZeitLabel->isVisible());

    // Write with read-back: the logger holds the edited block, keeping its
    // data count and flight number, and the window shows what it holds.
    const QString beforeWrite = window.StatusBar1->panelText(1);
    window.SchreibButton1->click();
    QCOMPARE(bytesOf(logger.configBlock()).toHex(' '), bytesOf(EditedBlock).toHex(' '));
    QTRY_COMPARE_WITH_TIMEOUT(logger.receivedBytes().toHex(' '),
                              (acknowledge + 'c' + editorPart(EditedBlock) + acknowledge).toHex(' '), SessionStepMs);
    QVERIFY2(showedInOrder(status.shown[1], {beforeWrite + "<", receivedText(EditedBlock)}),
             qPrintable(status.shown[1].join(" | ")));
    QCOMPARE(window.StatusBar1->panelText(1), receivedText(EditedBlock));
    QCOMPARE(shownBlock(window).toHex(' '), editorPart(EditedBlock).toHex(' '));
    QCOMPARE(window.RadioGroup1->item(2)->text(), QString("0,5 s"));
    QVERIFY(!window.SchreibButton1->isVisible());
    QVERIFY(!window.Startbutton->isVisible());
    QVERIFY(!window.LoggerButton->isVisible());
    QVERIFY(window.ResetButton1->isVisible());

    // Reset: the port closes, which switches the logger off.
    window.ResetButton1->click();
    QCOMPARE(window.StatusBar1->panelText(1), QString(StartPrompt));
    QVERIFY(window.LoggerButton->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!logger.isSwitchedOn(), SessionStepMs);

    // Read data: the handshake first, then the download of the flight.
    status.shown[0].clear();
    status.shown[1].clear();
    window.LoggerButton->click();
    QVERIFY(fixture.messages.shown.empty());
    QVERIFY2(showedInOrder(status.shown[1], {"start init.", "switch on the logger now ", "switch on the logger now <",
                                             receivedText(EditedBlock), "synchronized",
                                             "data transfer can be finished by switching off the logger",
                                             "299 data sets read - please save file now"}),
             qPrintable(status.shown[1].join(" | ")));
    QVERIFY2(showedInOrder(status.shown[0], {"connected", "1", "150", "300"}),
             qPrintable(status.shown[0].join(" | ")));
    QCOMPARE(window.StatusBar1->panelText(0), QString("300"));
    QCOMPARE(window.StatusBar1->panelText(1), QString("299 data sets read - please save file now"));
    QCOMPARE(logger.receivedBytes().right(32), acknowledge + 'S');
    QCOMPARE(logger.switchOnCount(), 2);
    QVERIFY(window.SaveButton->isEnabled());
    QVERIFY(window.PaintBox1->isVisible());
    QVERIFY(!window.GroupBox1->isVisible());
    QVERIFY(!window.LoggerButton->isVisible());
    const std::optional<sim::Dump> dump = logger.sentDump();
    QVERIFY(dump);
    QCOMPARE(dump->records.size(), FlightRecords);

    // The range: a left click at column 100, a right click at column 400.
    QTest::mouseClick(window.PaintBox1, Qt::LeftButton, {}, QPoint(100, 60));
    QTest::mouseClick(window.PaintBox1, Qt::RightButton, {}, QPoint(400, 60));
    QCOMPARE(window.Range.SelStartRecord, 63); // 100 x 299 / 473 = 63.2
    QCOMPARE(window.Range.SelEndRecord, 253);  // 400 x 299 / 473 = 252.9

    // Export of the range, compared with what the logger sent.
    const QString exported = fixture.configHome.filePath("flight.csv");
    fixture.answerDialog = [&](QDialog& dialog) {
        dynamic_cast<QFileDialog&>(dialog).selectFile(exported);
        return int(QDialog::Accepted);
    };
    window.SaveButton->click();
    QVERIFY(fixture.messages.shown.empty());
    const QList<QByteArray> lines = fileLines(exported);
    const QList<QByteArray> expected = expectedExport(*dump, 63, 253);
    QCOMPARE(lines.size(), expected.size());
    QCOMPARE(lines[0], QByteArray("69;65;24;300;") + expected[0].mid(13));
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(lines[i], expected[i]);
    // The range holds records on both sides of a whole degree of latitude
    // and of longitude, so the degrees carried into the records count.
    QSet<QByteArray> latitudes;
    QSet<QByteArray> longitudes;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QList<QByteArray> values = lines[i].split(';');
        latitudes.insert(values[13].chopped(5));
        longitudes.insert(values[14].chopped(5));
    }
    QCOMPARE(latitudes.size(), 2);
    QCOMPARE(longitudes.size(), 2);

    // Print to a PDF file: one page.
    const QString pdf = fixture.configHome.filePath("window.pdf");
    fixture.printTo(pdf);
    window.ToolButton1->click();
    QVERIFY(fixture.messages.shown.empty());
    QCOMPARE(pdfPageCount(pdf), 1);

    // Reset: back to the start, the count and the save button stay.
    window.ResetButton1->click();
    QCOMPARE(window.StatusBar1->panelText(0), QString("300"));
    QCOMPARE(window.StatusBar1->panelText(1), QString(StartPrompt));
    QVERIFY(window.Startbutton->isVisible() && window.Startbutton->isEnabled());
    QVERIFY(window.LoggerButton->isVisible());
    QVERIFY(!window.PaintBox1->isVisible());
    QVERIFY(window.SaveButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!logger.isSwitchedOn(), SessionStepMs);

    // Exit ends the event loop.
    QTimer::singleShot(0, window.ExitButton, &QToolButton::click);
    QTimer stuck;
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(SessionStepMs);
    QCOMPARE(QApplication::exec(), 0);
    fixture.window.reset();
    QVERIFY(fixture.messages.shown.empty());
    QCOMPARE(logger.switchOnCount(), 2);
}

QTEST_MAIN(SessionTest)
#include "tst_session.moc"
