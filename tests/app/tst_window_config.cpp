// The window's configuration work over a scripted link in virtual time:
// loading a block into the editor, the editor's rules, the write and its
// read-back, and the phases they leave.
#include "LoggerBytes.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The names of the ticked boxes of a group, in layout order.
QStringList ticked(QGroupBox* group)
{
    // Compares boxes by objectName, so expected rows list names rather than captions; findChildren
    // also searches nested children of the group.
    QStringList names;
    for (QCheckBox* box : group->findChildren<QCheckBox*>())
        if (box->isChecked())
            names << box->objectName();
    return names;
}

// A window whose logger answers "read configuration" with `reply`.
TForm1& windowWithLogger(WindowFixture& fixture, const QByteArray& reply)
{
    // The settings are written before create(), so they are already stored when the window is
    // built.
    fixture.writeSettings(ValidSettings);
    TForm1& window = fixture.create();
    // The scripted link sends the answer at virtual time 500. The 7 is the number that later opens
    // the status text "configuration received : 7".
    fixture.useScriptedLink().sendAt(500, configAnswer(7, reply));
    return window;
}

} // namespace

// Each test builds its own WindowFixture, so no link, settings or message state carries over from
// one test to the next.
class WindowConfigTest : public QObject {
    Q_OBJECT

private slots:
    void loadingShowsTheBlock_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("recording");
        QTest::addColumn<QStringList>("telemetry");
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("telemetryShown");
        QTest::addColumn<QStringList>("texts"); // Label1, FNLabel, EEPROMLabel, Sn, Offset, ZeitLabel

        // An empty reply still counts as a received configuration. The editor falls back to its
        // defaults: only the 4800 BPS telemetry box ticked, item 0, telemetry group hidden and a
        // blank time label.
        QTest::newRow("empty reply") << QByteArray() << QStringList() << QStringList{"t4800bpsCheckBox"} << 0
                                     << false
                                     << QStringList{"Data: 0", "No of flight: 00000", "EEPROM: 32kByte", "000",
                                                    "000", " "};
        // Worked mapping: the fourth value 300 becomes "Data: 300", the ninth value 7 becomes the
        // flight number padded to "00007", the eighth value 42 becomes Sn "042" and the seventh
        // value 5 becomes Offset "005".
        QTest::newRow("ADC 0 with telemetry, 64 kByte")
            << configReply(0x02, 0x80, 49, 300, 0x02, 0x80, 5, 42, 7, 2) << QStringList{"AD0CheckBox", "TeleCheckBox"}
            << QStringList{"tAD0CheckBox"} << 3 << true
            << QStringList{"Data: 300", "No of flight: 00007", "EEPROM: 64kByte", "042", "005", "max. 9h 6m 8s"};
        // The largest values show the widths: 65535 fills the five-digit flight field and 255
        // fills the three-digit offset.
        QTest::newRow("GPS at 0,06 s ends at 1 s")
            << configReply(0x01, 0x40, 2, 0, 0x00, 0x00, 255, 1, 65535, 0) << QStringList{"AD16CheckBox", "GpsCheckBox"}
            << QStringList{"t4800bpsCheckBox"} << 3 << false
            << QStringList{"Data: 0", "No of flight: 65535", "EEPROM: 32kByte", "001", "255", "max. 1h 8m 16s"};
    }
    void loadingShowsTheBlock()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, recording);
        QFETCH(QStringList, telemetry);
        QFETCH(int, item);
        QFETCH(bool, telemetryShown);
        QFETCH(QStringList, texts);
        WindowFixture fixture;
        TForm1& window = windowWithLogger(fixture, reply);

        // The checks below read the loaded block straight after the click, so the click has to
        // return only after the scripted answer at time 500 has been handled.
        window.Startbutton->click();

        QCOMPARE(ticked(window.GroupBox1), recording);
        QCOMPARE(ticked(window.GroupBox2), telemetry);
        QCOMPARE(window.RadioGroup1->itemIndex(), item);
        QCOMPARE(window.GroupBox2->isVisibleTo(&window), telemetryShown);
        QCOMPARE((QStringList{window.Label1->text(), window.FNLabel->text(), window.EEPROMLabel->text(),
                              window.SnMaskEdit->maskedText(), window.OffsetMaskEdit->maskedText(),
                              window.ZeitLabel->text()}),
                 texts);
        // The configuration phase.
        QVERIFY(window.Startbutton->isVisibleTo(&window) && !window.Startbutton->isEnabled());
        QVERIFY(window.LoggerButton->isVisibleTo(&window));
        QVERIFY(window.ResetButton1->isVisibleTo(&window));
        QVERIFY(window.GroupBox1->isVisibleTo(&window));
        QVERIFY(window.RadioGroup1->isVisibleTo(&window));
        QVERIFY(window.NummernGroupBox->isVisibleTo(&window));
        QVERIFY(!window.SchreibButton1->isVisibleTo(&window));
        QVERIFY(!window.PaintBox1->isVisibleTo(&window));
        QVERIFY(window.Progress.ConfigRead);
        QCOMPARE(window.StatusBar1->panelText(0), QString("connected"));
        QVERIFY(window.StatusBar1->panelText(1).startsWith("configuration received : 7 "));
        // The acknowledgement is 31 bytes of 0x0f in every row, the empty reply included, so it
        // does not depend on the reply's length.
        QCOMPARE(fixture.link.written(), QByteArray(31, '\x0f'));
        QVERIFY(fixture.messages.shown.empty());
    }

    void noLoggerLeavesTheStartButtons()
    {
        // No answer is scripted here, so the read waits and ends in the no-logger state.
        WindowFixture fixture;
        fixture.writeSettings(ValidSettings);
        TForm1& window = fixture.create();
        fixture.useScriptedLink();

        window.LoggerButton->click(); // "read data" reads the configuration first

        QCOMPARE(window.StatusBar1->panelText(1), QString(NoLoggerText));
        // Only the first three context messages are compared, so later messages may vary without
        // failing the test.
        QCOMPARE(fixture.context.messages().mid(0, 3),
                 (QStringList{"start init.", "click READ CONFIGURATION button", SwitchOnPrompt}));
        QVERIFY(window.Progress.NoLoggerFound);
        QVERIFY(!window.ResetButton1->isVisibleTo(&window));
        QVERIFY(window.Startbutton->isVisibleTo(&window) && window.Startbutton->isEnabled());
        // The link stays open after the failed read, and Start is enabled again, so the user can
        // retry.
        QVERIFY(fixture.link.isOpen());
        QVERIFY(fixture.link.written().isEmpty()); // no download was asked for
    }

    void replyTooLongShowsTheRangeError()
    {
        WindowFixture fixture;
        // A 31-byte reply is too long for the block. The read stops with one "Range check error."
        // message and leaves the configuration phase unentered.
        TForm1& window = windowWithLogger(fixture, QByteArray(31, '\x01'));

        window.LoggerButton->click();

        QCOMPARE(fixture.messages.shown.size(), size_t(1));
        QCOMPARE(fixture.messages.shown[0].second, QString("Range check error."));
        QVERIFY(window.ResetButton1->isVisibleTo(&window));
        QVERIFY(!window.GroupBox1->isVisibleTo(&window));
        QVERIFY(!window.Progress.ConfigRead);
        // Nothing is written, so an oversized reply is never acknowledged.
        QVERIFY(fixture.link.written().isEmpty()); // neither acknowledged nor "S"
    }

    void editorRules()
    {
        WindowFixture fixture;
        // The second value 0xC0 makes the loaded block select the GPS item.
        TForm1& window = windowWithLogger(fixture, configReply(0x00, 0xC0, 24, 0, 0x02, 0x40, 0, 0, 0, 0));
        window.Startbutton->click();
        QCOMPARE(window.RadioGroup1->itemIndex(), SampleRate::GpsItem); // GPS recorded
        // Any change to the sample rate makes the write button appear.
        window.RadioGroup1->setItemIndex(1);
        QVERIFY(window.SchreibButton1->isVisibleTo(&window));

        // Unchecking "Telemetrie" clears the telemetry GPS, which selects "1 s" again,
        // and hides the group with the telemetry ADC 0 still ticked.
        window.TeleCheckBox->setChecked(false);
        QCOMPARE(window.RadioGroup1->itemIndex(), SampleRate::GpsItem);
        QVERIFY(!window.GroupBox2->isVisibleTo(&window));
        // The telemetry ticks survive while the group is hidden, and 4800 BPS is now ticked beside
        // ADC 0.
        QCOMPARE(ticked(window.GroupBox2), (QStringList{"tAD0CheckBox", "t4800bpsCheckBox"}));
        window.TeleCheckBox->setChecked(true);
        QVERIFY(window.GroupBox2->isVisibleTo(&window));

        // With GPS clear, "4800 BPS" only recomputes.
        window.GpsCheckBox->setChecked(false);
        // Item 4 is chosen first so the check can show that the 4800 BPS toggle leaves the
        // selection alone.
        window.RadioGroup1->setItemIndex(4);
        window.t4800bpsCheckBox->toggle();
        QCOMPARE(window.RadioGroup1->itemIndex(), 4);
        QCOMPARE(window.ZeitLabel->text(), QString(" ")); // nothing recorded counts
        QVERIFY(window.ZeitLabel->isVisibleTo(&window));
    }

    void writeSendsTheEditorsBlockAndReadsItBack()
    {
        WindowFixture fixture;
        // The block loaded here differs from the read-back answer, so the later checks can tell
        // which one the editor shows.
        TForm1& window = windowWithLogger(fixture, configReply(0x01, 0x00, 49, 500, 0x00, 0x80, 9, 3, 12, 0));
        window.Startbutton->click();
        ScriptedLink& link = fixture.link;
        // The logger answers the write from its first byte on.
        link.onWrite(0x63, configAnswer(8, configReply(0x41, 0x00, 249, 500, 0x00, 0x00, 9, 200, 12, 0)), 300);

        // Each of these edits lands in the ten bytes sent below.
        window.SpeedCheckBox->setChecked(true);
        window.RadioGroup1->setItemIndex(4);
        window.t4800bpsCheckBox->setChecked(true);
        window.SnMaskEdit->setMaskedText("300");
        // The serial field clamps "300" to 255, and that value becomes the final 0xff of the sent
        // block.
        QCOMPARE(window.SnMaskEdit->maskedText(), QString("255"));
        // Counts the bytes written during the load, so `sent` holds only the write and what
        // follows it.
        const int acknowledged = link.written().size();
        window.SchreibButton1->click();

        const QByteArray sent = link.written().mid(acknowledged);
        // The block starts with 'c' (0x63), the byte that triggers the scripted answer. It ends
        // with the loaded offset 9 and the clamped serial 255.
        QCOMPARE(sent.left(10), QByteArray("c\x41\x00\xf9\x00\x00\x00\x00\x09\xff", 10));
        QCOMPARE(sent.mid(10), QByteArray(31, '\x0f')); // the read-back's acknowledgement
        const QStringList operations = link.operations();
        // Both buffers are cleared just before the write starts. Ten operations later, once the
        // block's ten byte writes are done, only the input is cleared before the read-back.
        QCOMPARE(operations[operations.indexOf("write 0x63") - 1], QString("clear in out"));
        QCOMPARE(operations[operations.indexOf("write 0x63") + 10], QString("clear in"));

        // The read-back is shown, without the start prompt, and both read buttons go.
        QCOMPARE(window.SnMaskEdit->maskedText(), QString("200"));
        // The status lists the answer number 8 and then the reply's bytes in decimal: 0x41 shows
        // as 65 and 249 as itself.
        QVERIFY(window.StatusBar1->panelText(1).startsWith("configuration received : 8 65 0 249"));
        // Messages from index 5 on belong to the write, and the switch-on prompt is not repeated
        // there.
        QVERIFY(!fixture.context.messages().mid(5).contains(SwitchOnPrompt));
        QVERIFY(!window.SchreibButton1->isVisibleTo(&window));
        QVERIFY(!window.LoggerButton->isVisibleTo(&window));
        QVERIFY(!window.Startbutton->isVisibleTo(&window));
        QVERIFY(window.ResetButton1->isVisibleTo(&window));
        // AfterWrite is cleared once the read-back has been shown.
        QVERIFY(!window.Progress.AfterWrite);
    }
};

// QTEST_MAIN supplies main(), creates the application object that the widgets need and runs every
// private slot as a test.
QTEST_MAIN(WindowConfigTest)
#include "tst_window_config.moc"
