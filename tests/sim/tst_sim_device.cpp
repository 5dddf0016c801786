// The simulated logger's device model: bytes from the tool in, the bytes it sends out.
// Expectations are read from the output the way the tool reads the line, not through the
// model's own helpers.
#include "sim/LoggerDevice.h"

#include <algorithm>
#include <QTest>

using namespace vantrel::sim;

namespace {

// The acknowledgement as the tool sends it, AckLength copies of AckByte; the tests feed it whole
// or joined to the next command.
const QByteArray Ack(LoggerDevice::AckLength, char(LoggerDevice::AckByte));

// Copies the bytes into a zero-filled block; every caller here passes 11 bytes, the block's size.
ConfigBlock blockFrom(const QByteArray &bytes)
{
    ConfigBlock config{};
    std::copy(bytes.begin(), bytes.end(), config.begin());
    return config;
}

// The block's bytes as a QByteArray, for comparison with hex expectations.
QByteArray bytesOf(const ConfigBlock &config)
{
    return QByteArray(reinterpret_cast<const char *>(config.data()), qsizetype(config.size()));
}

// Joins the bytes of every burst that ends, in schedule order, dropping the pauses; an endless
// burst is left out.
QByteArray finiteBytes(const Schedule &schedule)
{
    QByteArray out;
    for (const Burst &burst : schedule) {
        if (!burst.endless)
            out += burst.bytes;
    }
    return out;
}

// The bytes of the first endless burst, or empty when every burst ends.
QByteArray endlessBytes(const Schedule &schedule)
{
    for (const Burst &burst : schedule) {
        if (burst.endless)
            return burst.bytes;
    }
    return {};
}

// A configuration answer as the tool reads it: the first byte is dropped, then everything up
// to the first "U", then the "U" run; then the id byte, the count n and n reply bytes.
struct ConfigAnswer {
    // The byte right after the U run.
    quint8 id = 0;
    // At most count bytes: a shorter input gives a shorter reply, which the tests see in its size.
    QByteArray reply;
    // Everything past the reply; every answer checked here expects it empty.
    QByteArray after;
};

// Searching from index 1 drops the first byte even when it is a U. For example, "xyUU", then 0x03,
// 0x02 and "ab": the run starts at 2 and ends at 4, giving id 3, count 2, reply ab and nothing
// after. With no U, or no room for the id and count bytes, there is no answer.
std::optional<ConfigAnswer> readConfigAnswer(const QByteArray &bytes)
{
    qsizetype at = bytes.indexOf('U', 1);
    if (at < 0)
        return std::nullopt;
    while (at < bytes.size() && bytes[at] == 'U')
        ++at;
    if (at + 2 > bytes.size())
        return std::nullopt;
    ConfigAnswer answer;
    answer.id = quint8(bytes[at]);
    const int count = quint8(bytes[at + 1]);
    answer.reply = bytes.mid(at + 2, count);
    answer.after = bytes.mid(at + 2 + count);
    return answer;
}

// A data dump as the tool reads it: everything before the first byte 1 is dropped.
struct DumpBytes {
    QByteArray lead;
    QByteArray header;
    QByteArray gps;
    QByteArray records;
};

// Splits at the first 0x01 into 11 header bytes, 12 GPS bytes and every remaining byte as records;
// a short input just gives shorter parts.
std::optional<DumpBytes> readDump(const QByteArray &bytes)
{
    const qsizetype start = bytes.indexOf('\x01');
    if (start < 0)
        return std::nullopt;
    return DumpBytes{bytes.left(start), bytes.mid(start + 1, 11), bytes.mid(start + 12, 12), bytes.mid(start + 24)};
}

// 16-bit ADC, speed and GPS: 10 bytes a record.
const QByteArray TenByteChannels = QByteArray::fromHex("4140");

// Builds an 11-byte block from two channel flag bytes and nine fixed ones. Adds two memory units,
// a generated flight of the given number of records, and the given fault.
DeviceSetup setupWith(const QByteArray &flags, int records, Fault fault = Fault::None)
{
    DeviceSetup setup;
    setup.config = blockFrom(flags + QByteArray::fromHex("31025801800011012c"));
    setup.memoryUnits = 2;
    setup.flight = generateFlight(5, records);
    setup.fault.kind = fault;
    return setup;
}

// switched on and acknowledged, ready for a command
LoggerDevice readyDevice(const DeviceSetup &setup)
{
    // Switching on and sending the whole acknowledgement leave the device waiting for a command;
    // both answer schedules are dropped.
    LoggerDevice device(setup);
    device.switchOn();
    device.receive(Ack);
    return device;
}

} // namespace

// Each test feeds bytes to a LoggerDevice and reads its schedules with the helpers above.
class TestSimDevice : public QObject {
    Q_OBJECT

private slots:
    void switchOnSendsTheBlock_data();
    void switchOnSendsTheBlock();
    void writeIsStoredAndReadBack_data();
    void writeIsStoredAndReadBack();
    void inputOutsideTheExchangeIsIgnored_data();
    void inputOutsideTheExchangeIsIgnored();
    void switchingOffEndsTheExchange();
    void dumpCarriesOnlyRecordedChannels_data();
    void dumpCarriesOnlyRecordedChannels();
    void byteBudget_data();
    void byteBudget();
    void recordsWithinCountsWholeRecords();
    void configurationFaults_data();
    void configurationFaults();
    void chatterNeverStops();
    void dataFaults_data();
    void dataFaults();
};

// The expected reply is the block, then the memory-units byte, then any extra bytes: 11 + 1 + 18
// give the 30-byte row, and an all-zero block with zero memory gives 12 zeros.
void TestSimDevice::switchOnSendsTheBlock_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("memoryUnits");
    QTest::addColumn<int>("idByte");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QByteArray>("expectedReply");

    const QByteArray block = QByteArray::fromHex("014031001401800511002a");
    QTest::newRow("block and memory") << block << 2 << 3 << QByteArray() << block + QByteArray::fromHex("02");
    const QByteArray eighteen = QByteArray::fromHex("101112131415161718191a1b1c1d1e1f2021");
    QTest::newRow("30 bytes with extras") << block << 1 << 7 << eighteen << block + QByteArray::fromHex("01") + eighteen;
    QTest::newRow("all zero") << QByteArray(11, 0) << 0 << 0 << QByteArray() << QByteArray(12, 0);
}

// The answer must be one finite burst with no pause, with the reply last and nothing after it.
void TestSimDevice::switchOnSendsTheBlock()
{
    QFETCH(QByteArray, block);
    QFETCH(int, memoryUnits);
    QFETCH(int, idByte);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, expectedReply);

    DeviceSetup setup;
    setup.config = blockFrom(block);
    setup.memoryUnits = quint8(memoryUnits);
    setup.idByte = quint8(idByte);
    setup.extraReply = extra;
    LoggerDevice device(setup);

    const Schedule schedule = device.switchOn();
    QCOMPARE(schedule.size(), 1);
    QCOMPARE(schedule[0].pauseBeforeMs, 0);
    QVERIFY(!schedule[0].endless);
    const QByteArray bytes = schedule[0].bytes;
    // indexOf('U') > 1 requires at least two non-U bytes before the run, since readConfigAnswer
    // drops the first byte and searches from the second.
    QVERIFY2(bytes[0] != 'U' && bytes.indexOf('U') > 1, "a few bytes other than U come first");
    const std::optional<ConfigAnswer> answer = readConfigAnswer(bytes);
    QVERIFY(answer);
    QCOMPARE(answer->id, quint8(idByte));
    QCOMPARE(answer->reply, expectedReply);
    QCOMPARE(answer->after, QByteArray());
}

// Sends the same write whole, one byte at a time, and split after its fourth byte with the
// acknowledgement in front; each way must store the same block.
void TestSimDevice::writeIsStoredAndReadBack_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");

    // The tool writes 0, 0 for the data count; the logger keeps its 600 and its flight 300.
    const QByteArray write = QByteArray("c") + QByteArray::fromHex("03000c000021057f09");
    QTest::newRow("in one piece") << QList<QByteArray>{write};
    QList<QByteArray> single;
    for (char byte : write)
        single << QByteArray(1, byte);
    QTest::newRow("byte by byte") << single;
    // The acknowledgement and the start of the write arrive as one piece, so the device must
    // finish the acknowledgement and go on to the command within the same input.
    QTest::newRow("with the acknowledgement") << QList<QByteArray>{Ack + write.left(4), write.mid(4)};
}

// Checks the stored block, the read-back after the block-store pause, and that the next dump
// carries the written flags.
void TestSimDevice::writeIsStoredAndReadBack()
{
    QFETCH(QList<QByteArray>, pieces);

    DeviceSetup setup;
    setup.config = blockFrom(QByteArray::fromHex("414031025801800011012c"));
    setup.memoryUnits = 4;
    setup.flight = generateFlight(1, 10);
    LoggerDevice device(setup);
    device.switchOn();
    // Rows whose first piece carries the acknowledgement send it there; the others send it first,
    // so the write is read as a command.
    if (!pieces[0].startsWith(Ack))
        device.receive(Ack);

    Schedule readBack;
    // The read-back may come from whichever piece completes the write, so the schedules of all
    // pieces are joined.
    for (const QByteArray &piece : pieces)
        readBack += device.receive(piece);

    // Of the nine written bytes, 03 00 0c and 21 05 7f 09 land in block bytes 0-2 and 5-8. The
    // written 00 00 leaves 02 58 in bytes 3-4, and the write does not reach bytes 9-10, 01 2c.
    const QByteArray expectedBlock = QByteArray::fromHex("03000c025821057f09012c");
    QCOMPARE(bytesOf(device.config()), expectedBlock);
    const std::optional<ConfigAnswer> answer = readConfigAnswer(finiteBytes(readBack));
    QVERIFY(answer);
    // The read-back ends with the memory-units byte, 4 in this setup.
    QCOMPARE(answer->reply, expectedBlock + QByteArray::fromHex("04"));
    // The first burst waits BlockStoreMs before it starts.
    QCOMPARE(readBack[0].pauseBeforeMs, LoggerDevice::BlockStoreMs);

    // The read-back wants its acknowledgement too; the next dump records the written channels.
    QVERIFY(device.receive("S").isEmpty());
    // S brings a dump only after a fresh acknowledgement.
    const std::optional<DumpBytes> dump = readDump(finiteBytes(device.receive(Ack + "S")));
    QVERIFY(dump);
    // Header bytes 1-3 carry block bytes 0-2, so they show the written 03 00 0c.
    QCOMPARE(dump->header.mid(1, 3), QByteArray::fromHex("03000c"));
}

// Each row reaches a state, then sends input the device must answer with nothing and without
// changing its block: while off, before a full acknowledgement, after unknown command bytes, and
// after a dump.
void TestSimDevice::inputOutsideTheExchangeIsIgnored_data()
{
    QTest::addColumn<bool>("switchOn");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("ignored");

    const QByteArray write = QByteArray("c") + QByteArray(9, '\x07');
    QTest::newRow("switched off") << false << QByteArray() << QByteArray("S") + Ack + write;
    QTest::newRow("before the acknowledgement") << true << QByteArray() << QByteArray(30, 0x0F) + "S" + write;
    QTest::newRow("unknown commands") << true << Ack << QByteArray("s\x00\xFFUC", 5);
    // After the dump, a new write, acknowledgement and S are all ignored.
    QTest::newRow("after the dump") << true << Ack + "S" << QByteArray("S") + write + Ack + "S";
}

// Comparing the block with the setup's shows that the ignored write was not stored.
void TestSimDevice::inputOutsideTheExchangeIsIgnored()
{
    QFETCH(bool, switchOn);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, ignored);

    const DeviceSetup setup = setupWith(TenByteChannels, 10);
    LoggerDevice device(setup);
    if (switchOn)
        device.switchOn();
    device.receive(before);

    QCOMPARE(device.receive(ignored), Schedule());
    QCOMPARE(device.config(), setup.config);
}

// Switch-on answers only once. Switching off ends the exchange and drops a partial
// acknowledgement, and switching on again replays the first answer.
void TestSimDevice::switchingOffEndsTheExchange()
{
    const DeviceSetup setup = setupWith(TenByteChannels, 10);
    LoggerDevice device(setup);
    const Schedule firstAnswer = device.switchOn();
    QCOMPARE(device.switchOn(), Schedule());  // already on

    device.receive(QByteArray(20, 0x0F));
    device.switchOff();
    QVERIFY(!device.isOn());
    // While the device is off, even a full acknowledgement and S bring nothing.
    QCOMPARE(device.receive(Ack + "S"), Schedule());

    QCOMPARE(device.switchOn(), firstAnswer);
    device.receive(QByteArray(11, 0x0F));  // the 20 before switching off do not count
    // S after only these 11 bytes brings nothing; after 20 more it brings a dump.
    QCOMPARE(device.receive("S"), Schedule());
    device.receive(QByteArray(20, 0x0F));
    QVERIFY(readDump(finiteBytes(device.receive("S"))));
}

// Each row gives two channel flag bytes, the record they must produce from the sample below, and
// the record decoded as 16 values.
void TestSimDevice::dumpCarriesOnlyRecordedChannels_data()
{
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QByteArray>("expectedRecord");
    QTest::addColumn<QString>("expectedValues");

    // The sample: 16-bit ADC 4660, ADC 0..3 100, 968, 261, 529, ADC4 77, speed 300,
    // frequency 1000, RC 150, 128, 0, temperature 23, extra 0, GPS 8000, 42, 100.
    QTest::newRow("16-bit ADC") << QByteArray::fromHex("0100") << QByteArray::fromHex("1234")
                                << "4660;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0";
    // The record reads 1234 for 4660, 9c for the high bits of ADC 0-3, their four low bytes, then
    // ADC4, speed, frequency, three RC bytes, temperature, extra and three GPS words. 9c is 10 01
    // 11 00, two bits each from the lowest: ADC 0 gets 0, ADC 1 gets 3, ADC 2 gets 1 and ADC 3
    // gets 2. So 0xc8 + 3 * 256 = 968, 0x05 + 256 = 261 and 0x11 + 2 * 256 = 529.
    const QByteArray everything = QByteArray::fromHex("1234" "9c" "64c80511" "4d" "012c" "03e8" "968000" "17" "00"
                                                      "1f40" "002a" "0064");
    const QString allValues = "4660;100;968;261;529;77;300;1000;150;128;0;23;0;8000;42;100";
    QTest::newRow("every channel") << QByteArray::fromHex("ff77") << everything << allValues;
    QTest::newRow("frei and telemetry add nothing") << QByteArray::fromHex("ffff") << everything << allValues;
    // With ADC 1 alone, the high-bits byte 0c puts 3 in ADC 1's two bits and c8 gives the low
    // byte: 968.
    QTest::newRow("ADC 1 alone: its high bits only") << QByteArray::fromHex("0400") << QByteArray::fromHex("0cc8")
                                                     << "0;0;968;0;0;0;0;0;0;0;0;0;0;0;0;0";
    // ADC4 takes one byte and no high-bits byte.
    QTest::newRow("ADC4 alone: no high-bits byte") << QByteArray::fromHex("2000") << QByteArray::fromHex("4d")
                                                   << "0;0;0;0;0;77;0;0;0;0;0;0;0;0;0;0";
    QTest::newRow("RC 2 and temperature") << QByteArray::fromHex("0012") << QByteArray::fromHex("8017")
                                          << "0;0;0;0;0;0;0;0;0;128;0;23;0;0;0;0";
    QTest::newRow("GPS") << QByteArray::fromHex("0040") << QByteArray::fromHex("1f40002a0064")
                         << "0;0;0;0;0;0;0;0;0;0;0;0;0;8000;42;100";
    // These flags select no channel that takes bytes, so each record is empty and decodes to
    // zeros.
    QTest::newRow("nothing that takes bytes") << QByteArray::fromHex("0088") << QByteArray()
                                              << "0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0";
}

// Dumps three copies of one sample, then checks the lead, the header, the GPS reference, the
// records and the device's own decoded copy.
void TestSimDevice::dumpCarriesOnlyRecordedChannels()
{
    QFETCH(QByteArray, flags);
    QFETCH(QByteArray, expectedRecord);
    QFETCH(QString, expectedValues);

    FlightSample sample;
    sample.adc16 = 4660;
    sample.adc = {100, 968, 261, 529};
    sample.adc4 = 77;
    sample.speed = 300;
    sample.frequency = 1000;
    sample.rc = {150, 128, 0};
    sample.temperature = 23;
    sample.gpsLatMinutes = 8000;
    sample.gpsLonMinutes = 42;
    sample.gpsWord3 = 100;

    DeviceSetup setup;
    setup.config = blockFrom(flags + QByteArray::fromHex("31000300800000002a"));
    setup.flight.headerByte0 = 0x77;
    setup.flight.headerBytes6to8 = {0x0A, 0x0B, 0x0C};
    setup.flight.headerWord = 0xBEEF;
    setup.flight.gps = {'N', 48, 'W', 11, 0x80000000};
    setup.flight.samples = {sample, sample, sample};
    LoggerDevice device = readyDevice(setup);

    const Schedule schedule = device.receive("S");
    QCOMPARE(schedule.size(), 1);
    QVERIFY(schedule[0].startsDump);
    const std::optional<DumpBytes> dump = readDump(schedule[0].bytes);
    QVERIFY(dump);
    QVERIFY(!dump->lead.isEmpty());
    // The lead before the start byte is a non-empty run of U.
    QCOMPARE(dump->lead, QByteArray(dump->lead.size(), 'U'));

    // The header's budget is the record bytes of the whole flight, 3 times the record size. It is
    // written high byte first, after the header byte, the flags and 0x31.
    const int budget = int(expectedRecord.size() * 3);
    const QByteArray expectedHeader = QByteArray::fromHex("77") + flags + QByteArray::fromHex("31")
        + char(budget >> 8) + char(budget & 0xFF) + QByteArray::fromHex("0a0b0cbeef");
    QCOMPARE(dump->header, expectedHeader);
    // Each degree digit takes a byte: 48 goes out as 04 08.
    QCOMPARE(dump->gps.left(3), QByteArray::fromHex("4e0408"));  // byte 3 is free
    // Then W as 0x57, the degree 11 as 00 01 01, and 0x80000000 high byte first.
    QCOMPARE(dump->gps.mid(4), QByteArray::fromHex("5700010180000000"));
    QCOMPARE(dump->records, expectedRecord.repeated(3));

    // The device's decoded copy holds the three records; toString gives their 16 values separated
    // by ';'.
    QCOMPARE(device.lastDump()->records.size(), 3);
    QCOMPARE(device.lastDump()->records[2].toString(), expectedValues);
}

// The expected budget is records times record size while that fits 16 bits: 20 * 10 = 200, and
// 65535 one-byte records still fit. 6554 * 10 = 65540 does not, so the header says 0. OddBudget
// takes 5 off, giving 200 - 5 = 195, but gives 65535 where the size overflows. StoreOverflow gives
// 0 even for 200 bytes.
void TestSimDevice::byteBudget_data()
{
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("expectedBudget");

    QTest::newRow("the record bytes") << TenByteChannels << 20 << int(Fault::None) << 200;
    QTest::newRow("65535 fit in the header") << QByteArray::fromHex("2000") << 65535 << int(Fault::None) << 65535;
    QTest::newRow("more: 0 for the whole memory") << TenByteChannels << 6554 << int(Fault::None) << 0;
    QTest::newRow("odd budget: half a record short") << TenByteChannels << 20 << int(Fault::OddBudget) << 195;
    QTest::newRow("odd budget of a long flight") << QByteArray::fromHex("0500") << 30000 << int(Fault::OddBudget) << 65535;
    QTest::newRow("store overflow: 0") << TenByteChannels << 20 << int(Fault::StoreOverflow) << 0;
}

// Reads the budget from header bytes 4 and 5, high byte first.
void TestSimDevice::byteBudget()
{
    QFETCH(QByteArray, flags);
    QFETCH(int, records);
    QFETCH(int, fault);
    QFETCH(int, expectedBudget);

    LoggerDevice device = readyDevice(setupWith(flags, records, Fault(fault)));
    const std::optional<DumpBytes> dump = readDump(finiteBytes(device.receive("S")));
    QVERIFY(dump);
    QCOMPARE(quint8(dump->header[4]) * 256 + quint8(dump->header[5]), expectedBudget);
    // Whatever the budget says, the whole flight goes out.
    QCOMPARE(dump->records.size(), records * FlightSample::encodedSize({quint8(flags[0]), quint8(flags[1])}));
}

// The argument is a number of dump bytes delivered, and only records whose last byte lies within
// it count. Records start at recordsOffset and take 10 bytes each, so offset + 29 holds 2 whole
// records and offset + 30 holds 3; a larger number stops at the flight's 20.
void TestSimDevice::recordsWithinCountsWholeRecords()
{
    LoggerDevice device = readyDevice(setupWith(TenByteChannels, 20));
    device.receive("S");
    const Dump &dump = *device.lastDump();

    QCOMPARE(dump.recordsWithin(dump.recordsOffset - 1).size(), 0);
    QCOMPARE(dump.recordsWithin(dump.recordsOffset + 29).size(), 2);
    QCOMPARE(dump.recordsWithin(dump.recordsOffset + 30).size(), 3);
    QCOMPARE(dump.recordsWithin(1'000'000).size(), 20);
}

// Each row gives the fault, one value used as both answer delay and reply count, the expected
// pause and reply size, the endless bytes, and whether the write is answered.
void TestSimDevice::configurationFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expectedPause");
    QTest::addColumn<int>("expectedCount");  // -1: no reply can be read
    QTest::addColumn<QByteArray>("expectedEndless");
    QTest::addColumn<bool>("answersWrite");

    QTest::newRow("silent") << int(Fault::Silent) << 0 << 0 << -1 << QByteArray() << false;
    // 12 reply bytes: the 11-byte block and the memory-units byte.
    QTest::newRow("late answer") << int(Fault::LateAnswer) << 2500 << 2500 << 12 << QByteArray() << true;
    QTest::newRow("31 reply bytes") << int(Fault::LongReply) << 31 << 0 << 31 << QByteArray() << true;
    QTest::newRow("255 reply bytes") << int(Fault::LongReply) << 255 << 0 << 255 << QByteArray() << true;
    // An endless run of U never reaches an id byte, so no reply can be read and the write is not
    // answered.
    QTest::newRow("endless sync") << int(Fault::EndlessSync) << 0 << 0 << -1 << QByteArray("U") << false;
}

void TestSimDevice::configurationFaults()
{
    QFETCH(int, fault);
    QFETCH(int, value);
    QFETCH(int, expectedPause);
    QFETCH(int, expectedCount);
    QFETCH(QByteArray, expectedEndless);
    QFETCH(bool, answersWrite);

    // The same value fills both the answer delay and the reply count.
    DeviceSetup setup = setupWith(TenByteChannels, 10, Fault(fault));
    setup.fault.answerDelayMs = value;
    setup.fault.replyCount = value;
    LoggerDevice device(setup);

    // Checks an answer's pause, endless bytes and reply size. The reply must begin with the
    // current block and memory units, so after the write it shows the written block.
    const auto checkAnswer = [&](const Schedule &schedule, int pause) {
        QCOMPARE(schedule.isEmpty() ? 0 : schedule[0].pauseBeforeMs, pause);
        QCOMPARE(endlessBytes(schedule), expectedEndless);
        const std::optional<ConfigAnswer> answer = readConfigAnswer(finiteBytes(schedule));
        QCOMPARE(answer ? int(answer->reply.size()) : -1, expectedCount);
        if (answer) {
            QCOMPARE(answer->reply.left(12), bytesOf(device.config()) + char(setup.memoryUnits));
            QCOMPARE(answer->after, QByteArray());
        }
    };
    checkAnswer(device.switchOn(), expectedPause);
    // The write follows a full acknowledgement in the same input.
    const Schedule readBack = device.receive(Ack + "c" + QByteArray::fromHex("410031000001800000"));
    if (answersWrite) // the block goes into the EEPROM first
        checkAnswer(readBack, std::max(expectedPause, LoggerDevice::BlockStoreMs));
    else
        QCOMPARE(readBack, Schedule());
}

// Under Chatter the device talks endlessly from switch-on, never sending U or 0x01, and it answers
// neither an acknowledgement nor S.
void TestSimDevice::chatterNeverStops()
{
    LoggerDevice device(setupWith(TenByteChannels, 10, Fault::Chatter));
    const Schedule schedule = device.switchOn();
    QCOMPARE(schedule.size(), 1);
    QCOMPARE(schedule[0].pauseBeforeMs, 0);
    QVERIFY(schedule[0].endless);
    QVERIFY(!schedule[0].bytes.isEmpty());
    QVERIFY2(!schedule[0].bytes.contains('U') && !schedule[0].bytes.contains('\x01'), "never syncs, never starts");
    QCOMPARE(device.receive(Ack + "S"), Schedule());
}

// Twenty 10-byte records make 200 record bytes. A cut in record 5 leaves 5 * 10 + 5 = 55 bytes and
// 5 whole records; -1 picks the middle record, 10, giving 105; record 20 is past the flight and
// cuts nothing. A gap in record 5 pauses after 55 bytes and a gap in record 0 after 5, and all 200
// bytes still come.
void TestSimDevice::dataFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("expectedRecordBytes");  // -1: no start byte
    QTest::addColumn<int>("expectedRecords");      // records sent whole
    QTest::addColumn<int>("expectedGapAt");        // record bytes before the pause, -1: none

    // 20 records of 10 bytes
    QTest::newRow("none") << int(Fault::None) << -1 << 200 << 20 << -1;
    QTest::newRow("cut in record 5") << int(Fault::CutRecord) << 5 << 55 << 5 << -1;
    QTest::newRow("cut in the middle record") << int(Fault::CutRecord) << -1 << 105 << 10 << -1;
    QTest::newRow("cut beyond the flight") << int(Fault::CutRecord) << 20 << 200 << 20 << -1;
    QTest::newRow("gap in record 5") << int(Fault::GapInRecord) << 5 << 200 << 20 << 55;
    QTest::newRow("gap in record 0") << int(Fault::GapInRecord) << 0 << 200 << 20 << 5;
    QTest::newRow("garbage before the start") << int(Fault::GarbageBeforeStart) << -1 << 200 << 20 << -1;
    QTest::newRow("no start byte") << int(Fault::NoStartByte) << -1 << -1 << 0 << -1;
}

// Checks the record bytes the dump carries, the whole records the device counts, the lead, and,
// for a gap, the split into a second burst.
void TestSimDevice::dataFaults()
{
    QFETCH(int, fault);
    QFETCH(int, record);
    QFETCH(int, expectedRecordBytes);
    QFETCH(int, expectedRecords);
    QFETCH(int, expectedGapAt);

    DeviceSetup setup = setupWith(TenByteChannels, 20, Fault(fault));
    setup.fault.record = record;
    setup.fault.gapMs = 150;
    LoggerDevice device = readyDevice(setup);
    const Schedule schedule = device.receive("S");
    QVERIFY(!schedule.isEmpty());
    QVERIFY(schedule[0].startsDump);
    // No data fault leaves an endless burst behind.
    QCOMPARE(endlessBytes(schedule), QByteArray());

    const QByteArray bytes = finiteBytes(schedule);
    const std::optional<DumpBytes> dump = readDump(bytes);
    // Without a start byte, the device sends only U and keeps no dump.
    if (expectedRecordBytes < 0) {
        QVERIFY(!dump);
        QCOMPARE(bytes, QByteArray(bytes.size(), 'U'));
        QVERIFY(!device.lastDump());
        return;
    }
    QVERIFY(dump);
    QCOMPARE(dump->records.size(), expectedRecordBytes);
    QCOMPARE(device.lastDump()->records.size(), expectedRecords);
    // Any byte other than U before the start byte counts as garbage, which only GarbageBeforeStart
    // may produce.
    const bool garbage = dump->lead != QByteArray(dump->lead.size(), 'U');
    QCOMPARE(garbage, fault == int(Fault::GarbageBeforeStart));

    if (expectedGapAt < 0) {
        QCOMPARE(schedule.size(), 1);
        return;
    }
    // A gap splits the dump into two bursts; the second waits gapMs, 150, and carries the rest,
    // 200 - 55 = 145 bytes for record 5.
    QCOMPARE(schedule.size(), 2);
    QCOMPARE(schedule[1].pauseBeforeMs, 150);
    QCOMPARE(schedule[1].bytes.size(), expectedRecordBytes - expectedGapAt);
}

QTEST_GUILESS_MAIN(TestSimDevice)
#include "tst_sim_device.moc"
