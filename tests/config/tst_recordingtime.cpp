// The recording-time estimate, the interval codes and the block's captions.
#include "config/ConfigCaptions.h"
#include "config/RecordingTime.h"

#include <QTest>

#include <initializer_list>

using namespace vantrel;

namespace {
// Starts from a default ChannelFlags and sets each listed channel to true, so table rows can name
// channels instead of flag bits. A channel listed twice is simply set twice.
ChannelFlags flags(std::initializer_list<Channel> channels)
{
    ChannelFlags result;
    for (Channel channel : channels)
        result.set(channel, true);
    return result;
}
} // namespace

// Registers ChannelFlags as a metatype so that addColumn and QFETCH can carry it through the data
// tables below.
Q_DECLARE_METATYPE(vantrel::ChannelFlags)

class RecordingTimeTest : public QObject {
    Q_OBJECT

private slots:
    // Worked check of the first row: 32 kByte is 32768 bytes. At 2 bytes per ADC 0 record and one
    // record per second, that is 16384 s, shown as 4h 33m 4s. Frei alone and RC 1 count 1 byte per
    // record, which doubles the count, and 64 kByte doubles it again. The RC 1 row at 5 s reaches
    // 163840 s and still shows 45 hours, with no days. A set with no countable channel yields a
    // caption of a single space.
    void estimate_data()
    {
        QTest::addColumn<ChannelFlags>("recording");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("kbytes");
        QTest::addColumn<QString>("caption");
        QTest::newRow("ADC 0 at 1 s") << flags({Channel::Adc0}) << 3 << 32 << "max. 4h 33m 4s";
        QTest::newRow("16-bit + GPS at 0,06 s") << flags({Channel::Adc16, Channel::Gps}) << 0 << 32 << "max. 4m 6s";
        QTest::newRow("RC 1 at 5 s, no days") << flags({Channel::Rc1}) << 4 << 32 << "max. 45h 30m 40s";
        QTest::newRow("frei alone") << flags({Channel::Frei}) << 3 << 32 << "max. 9h 6m 8s";
        QTest::newRow("no item counts 1/s") << flags({Channel::Adc0}) << SampleRate::NoItem << 32 << "max. 4h 33m 4s";
        QTest::newRow("64 kByte") << flags({Channel::Adc0}) << 3 << 64 << "max. 9h 6m 8s";
        QTest::newRow("ADC4 alone counts 2") << flags({Channel::Adc4}) << 3 << 32 << "max. 4h 33m 4s";
        QTest::newRow("nothing recorded") << ChannelFlags{} << 3 << 32 << " ";
        QTest::newRow("only Telemetrie") << flags({Channel::LinkBit}) << 3 << 32 << " ";
    }
    void estimate()
    {
        QFETCH(ChannelFlags, recording);
        QFETCH(int, item);
        QFETCH(int, kbytes);
        QFETCH(QString, caption);
        // logTimeCaption takes the flags, the interval item and the memory size in kByte. The
        // whole caption, including its "max. " prefix, must match.
        QCOMPARE(logTimeCaption(recording, item, kbytes), caption);
    }

    // Bytes per record from estimatedBytesPerRecord: ADC4 costs 2 on its own, but ADC 3 and ADC4
    // together cost only 3. With every flag of both bytes set the total is 24.
    void weights_data()
    {
        QTest::addColumn<ChannelFlags>("recording");
        QTest::addColumn<int>("bytes");
        QTest::newRow("ADC 3 + ADC4") << flags({Channel::Adc3, Channel::Adc4}) << 3;
        QTest::newRow("all five ADCs") << flags({Channel::Adc0, Channel::Adc1, Channel::Adc2, Channel::Adc3, Channel::Adc4}) << 6;
        QTest::newRow("everything") << ChannelFlags{0xFF, 0xFF} << 24;
    }
    void weights()
    {
        QFETCH(ChannelFlags, recording);
        QFETCH(int, bytes);
        QCOMPARE(estimatedBytesPerRecord(recording), bytes);
    }

    void hoursOnlyAbove3600Seconds()
    {
        // 3600 s stays in minutes as 60m 0s; hours appear only from 3601 s on.
        QCOMPARE(formatLogTime(3600), QString("max. 60m 0s"));
        QCOMPARE(formatLogTime(3601), QString("max. 1h 0m 1s"));
    }

    // Codes 0–3, 4–18, 19–37, 38–225 and 226–255 give items 0 to 4. Both ends of each range are
    // listed, then 2, 12, 24, 49 and 249, one code from inside each range.
    void rateCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("item");
        for (auto [code, item] : {std::pair{0, 0}, {3, 0}, {4, 1}, {18, 1}, {19, 2}, {37, 2}, {38, 3},
                                  {225, 3}, {226, 4}, {255, 4}, {2, 0}, {12, 1}, {24, 2}, {49, 3}, {249, 4}})
            QTest::addRow("code %d", code) << code << item;
    }
    void rateCodes()
    {
        QFETCH(int, code);
        QFETCH(int, item);
        QCOMPARE(SampleRate::itemForRateCode(code), item);
    }

    void writtenCodesSelectTheirItemsAgain()
    {
        // Writing an item's code and reading it back must return the same item, for every item
        // below ItemCount.
        for (int item = 0; item < SampleRate::ItemCount; ++item)
            QCOMPARE(SampleRate::itemForRateCode(SampleRate::rateCodeForItem(item)), item);
        // NoItem writes 49, which lies in 38–225 and so reads back as item 3.
        QCOMPARE(SampleRate::rateCodeForItem(SampleRate::NoItem), 49);
    }

    void captions()
    {
        // threeDigits pads with leading zeros to three places, and the flight number caption pads
        // to five.
        QCOMPARE(threeDigits(5), QString("005"));
        QCOMPARE(threeDigits(42), QString("042"));
        QCOMPARE(threeDigits(255), QString("255"));
        QCOMPARE(flightNumberCaption(7), QString("No of flight: 00007"));
        QCOMPARE(flightNumberCaption(65535), QString("No of flight: 65535"));
        QCOMPARE(eepromCaption(64), QString("EEPROM: 64kByte"));
        // fieldNumber caps 300 at 255 and turns text that is not a number into 0.
        QCOMPARE(fieldNumber("300"), 255);
        QCOMPARE(fieldNumber("007"), 7);
        QCOMPARE(fieldNumber("x"), 0);
    }

    void editorBlockInvertsThe4800Box()
    {
        // The fourth argument is the 4800 box. Ticked, it clears bit 0x80 of TeleFlagsB; unticked,
        // it sets it. Item 2 writes rate code 24 and NoItem writes 49.
        const LoggerConfig with4800 = configFromEditor(flags({Channel::Adc0}), 2, flags({Channel::Adc0}), true, 255, 9);
        QCOMPARE(with4800.TeleFlagsB & 0x80, 0);
        QCOMPARE(int(with4800.RateCode), 24);
        const LoggerConfig without = configFromEditor({}, SampleRate::NoItem, {}, false, 0, 0);
        QCOMPARE(without.TeleFlagsB & 0x80, 0x80);
        QCOMPARE(int(without.RateCode), 49);
        const auto bytes = with4800.bytes();
        QCOMPARE(int(bytes[3]) + int(bytes[4]), 0); // the data count always goes out as 0
        // The last two editor arguments, 255 and 9, come out as bytes 7 and 8 of the block.
        QCOMPARE(int(bytes[7]), 255);
        QCOMPARE(int(bytes[8]), 9);
    }
};

QTEST_GUILESS_MAIN(RecordingTimeTest)
#include "tst_recordingtime.moc"
