// The text of the export lines: values, signs, GPS fields, separators and line ends.
#include "common/Errors.h"
#include "RecordFixtures.h"
#include "export/ExportText.h"

#include <QtTest>

Q_DECLARE_METATYPE(vantrel::FlightRecord)
Q_DECLARE_METATYPE(vantrel::GpsReference)

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The thirteen channel fields of a record whose channel bytes are all zero. The two GPS fields and
// the final field follow them.
const QByteArray ZeroChannels = "0;0;0;0;0;0;0;0;0;0;0;0;0;";

} // namespace

class ExportLinesTest : public QObject {
    Q_OBJECT

private slots:
    void headerLine_data();
    void headerLine();
    void gpsReferenceLine_data();
    void gpsReferenceLine();
    void recordLine_data();
    void recordLine();
    void degreesOutOfRange_data();
    void degreesOutOfRange();
};

// The fourth field is lastRecordIndex + 1. At 65535 that gives 65536, so the count is not cut to
// 16 bits.
void ExportLinesTest::headerLine_data()
{
    QTest::addColumn<QList<int>>("bytes"); // RecFlagsA, RecFlagsB, RateCode, HeaderByte6..8, HeaderWord
    QTest::addColumn<int>("lastRecordIndex");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("download") << QList<int>{0x41, 0x40, 49, 7, 0, 12, 513} << 1234
                              << QByteArray("65;64;49;1235;7;0;12;513;\r\n");
    QTest::newRow("after a reset") << QList<int>{0, 0, 0, 0, 0, 0, 0} << 0 << QByteArray("0;0;0;1;0;0;0;0;\r\n");
    QTest::newRow("largest values") << QList<int>{255, 255, 255, 255, 255, 255, 65535} << 65535
                                    << QByteArray("255;255;255;65536;255;255;255;65535;\r\n");
}

void ExportLinesTest::headerLine()
{
    QFETCH(QList<int>, bytes);
    QFETCH(int, lastRecordIndex);
    QFETCH(QByteArray, expected);

    DataHeader header;
    header.RecFlagsA = static_cast<std::uint8_t>(bytes[0]);
    header.RecFlagsB = static_cast<std::uint8_t>(bytes[1]);
    header.RateCode = static_cast<std::uint8_t>(bytes[2]);
    header.HeaderByte6 = static_cast<std::uint8_t>(bytes[3]);
    header.HeaderByte7 = static_cast<std::uint8_t>(bytes[4]);
    header.HeaderByte8 = static_cast<std::uint8_t>(bytes[5]);
    header.HeaderWord = bytes[6];
    std::string line;
    appendHeaderLine(line, header, lastRecordIndex);
    QCOMPARE(QByteArray::fromStdString(line), expected);
}

// The latitude gets a minus sign only for S or s, the longitude only for W or w. Zero degrees
// still take it ("-0"). A blank, or a letter meant for the other axis, gives no sign.
void ExportLinesTest::gpsReferenceLine_data()
{
    QTest::addColumn<char>("latHemisphere");
    QTest::addColumn<uint>("latDegrees");
    QTest::addColumn<char>("lonHemisphere");
    QTest::addColumn<uint>("lonDegrees");
    QTest::addColumn<uint>("refValue");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("N and W") << 'N' << 48u << 'W' << 11u << 4294967295u << QByteArray("48;-11;4294967295;\r\n");
    QTest::newRow("S and E") << 'S' << 33u << 'E' << 151u << 2147483648u << QByteArray("-33;151;2147483648;\r\n");
    QTest::newRow("lower case s and w") << 's' << 0u << 'w' << 0u << 0u << QByteArray("-0;-0;0;\r\n");
    QTest::newRow("blanks before a download") << ' ' << 0u << ' ' << 0u << 0u << QByteArray("0;0;0;\r\n");
    QTest::newRow("letters swapped give no sign") << 'W' << 12u << 'S' << 34u << 5u << QByteArray("12;34;5;\r\n");
    // Degrees print as unsigned 32-bit values, up to 4294967295.
    QTest::newRow("largest degrees") << 'n' << 4294967295u << 'e' << 4294967295u << 1u
                                     << QByteArray("4294967295;4294967295;1;\r\n");
}

void ExportLinesTest::gpsReferenceLine()
{
    QFETCH(char, latHemisphere);
    QFETCH(uint, latDegrees);
    QFETCH(char, lonHemisphere);
    QFETCH(uint, lonDegrees);
    QFETCH(uint, refValue);
    QFETCH(QByteArray, expected);

    // GpsRefValue is set on its own here; these rows give no fourth value to reference.
    GpsReference gps = reference(latHemisphere, latDegrees, lonHemisphere, lonDegrees);
    gps.GpsRefValue = refValue;
    std::string line;
    appendGpsReferenceLine(line, gps);
    QCOMPARE(QByteArray::fromStdString(line), expected);
}

void ExportLinesTest::recordLine_data()
{
    QTest::addColumn<FlightRecord>("record");
    QTest::addColumn<GpsReference>("gps");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("worked example")
        << recordOf({18, 52, 156, 100, 200, 5, 17, 77, 1, 44, 3, 232, 150, 128, 0, 23, 0, 31, 64, 0, 42, 0, 100, 101, 100})
        << reference('N', 48, 'W', 11)
        << QByteArray("4660;100;968;261;529;77;300;1000;150;128;0;23;0;4908000;-1100042;100;\r\n");
    // Every carry of 255 adds 155 degrees to the reference's 0, and with minutes of 65535 the
    // fields read 155 × 100000 + 65535 = 15565535. The four 10-bit fields top out at 1023.
    QTest::newRow("every byte 255")
        << recordOf(QList<int>(FlightRecord::Size, 255)) << reference('N', 0, 'E', 0)
        << QByteArray("65535;1023;1023;1023;1023;255;65535;65535;255;255;255;255;255;15565535;15565535;65535;\r\n");
    QTest::newRow("no GPS minutes") << gpsRecord(100, 0, 100, 0) << reference('N', 48, 'E', 9)
                                    << ZeroChannels + "4800000;900000;0;\r\n";
    // A degree of 0 is still printed, followed by five minute digits: 12345 reads 012345. West
    // with zero minutes reads -000000.
    QTest::newRow("zero degrees") << gpsRecord(100, 12345, 100, 0) << reference('N', 0, 'W', 0)
                                  << ZeroChannels + "012345;-000000;0;\r\n";
    // Minutes are zero-padded to five digits: 9999 becomes 09999 and 999 becomes 00999.
    QTest::newRow("minutes padded to five digits") << gpsRecord(100, 9999, 100, 999) << reference('N', 1, 'E', 2)
                                                   << ZeroChannels + "109999;200999;0;\r\n";
    QTest::newRow("minutes below 100 and 10") << gpsRecord(100, 99, 100, 9) << reference('N', 1, 'E', 2)
                                              << ZeroChannels + "100099;200009;0;\r\n";
    // Minutes of 60000 are printed as they are and are not carried into the degrees: 2 degrees
    // give 260000.
    QTest::newRow("minutes 10000 and above the degree")
        << gpsRecord(100, 10000, 100, 60000) << reference('N', 1, 'E', 2) << ZeroChannels + "110000;260000;0;\r\n";
    // Latitude 48 + 99 - 100 = 47, made negative by S. Longitude 11 + 101 - 100 = 12, made
    // negative by the lower-case w.
    QTest::newRow("carry moves the degrees") << gpsRecord(99, 59990, 101, 20) << reference('S', 48, 'w', 11)
                                             << ZeroChannels + "-4759990;-1200020;0;\r\n";
    QTest::newRow("other characters give no sign") << gpsRecord(100, 0, 100, 0) << reference('\xd3', 5, '-', 6)
                                                   << ZeroChannels + "500000;600000;0;\r\n";
    // 4294967295 + 0 - 100 and 4294967040 + 255 - 100 both come to 4294967195, which is still
    // within 32 bits.
    QTest::newRow("sums up to the 32-bit limit")
        << gpsRecord(0, 0, 255, 0) << reference('N', 4294967295u, 'E', 4294967040u)
        << ZeroChannels + "429496719500000;429496719500000;0;\r\n";
}

void ExportLinesTest::recordLine()
{
    QFETCH(FlightRecord, record);
    QFETCH(GpsReference, gps);
    QFETCH(QByteArray, expected);

    std::string line;
    appendRecordLine(line, record, gps);
    QCOMPARE(QByteArray::fromStdString(line), expected);
}

void ExportLinesTest::degreesOutOfRange_data()
{
    QTest::addColumn<FlightRecord>("record");
    QTest::addColumn<GpsReference>("gps");

    // 99 + 0 - 100 = -1, one below zero.
    QTest::newRow("carry 0, latitude below 100") << gpsRecord(0, 0, 100, 0) << reference('N', 99, 'E', 0);
    QTest::newRow("carry 99, latitude 0") << gpsRecord(99, 0, 100, 0) << reference('N', 0, 'E', 0);
    QTest::newRow("carry 0, longitude below 100") << gpsRecord(100, 0, 0, 0) << reference('N', 48, 'W', 11);
    // 4294967295 + 101 - 100 = 4294967296, one past the 32-bit range.
    QTest::newRow("sum past 32 bits") << gpsRecord(100, 0, 101, 0) << reference('N', 0, 'E', 4294967295u);
}

// Only the exception type and its text are checked, not what line holds after the throw.
void ExportLinesTest::degreesOutOfRange()
{
    QFETCH(FlightRecord, record);
    QFETCH(GpsReference, gps);

    std::string line;
    try {
        appendRecordLine(line, record, gps);
        QFAIL("the record line was formed");
    } catch (const IntegerOverflowError& error) {
        QCOMPARE(QString(error.what()), QString("Integer overflow"));
    }
}

QTEST_APPLESS_MAIN(ExportLinesTest)
#include "tst_exportlines.moc"
