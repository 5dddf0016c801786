// The export file as the user finds it: its bytes, and an earlier file kept
// whole when an export fails.
#include <initializer_list> // PermissionChecks.h leans on it

#include "PermissionChecks.h"
#include "common/Errors.h"
#include "export/ExportFile.h"

#include <QtTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// The header line of threeRecordFlight: the flags 0x41 and 0x40 print as 65 and 64. The fourth
// field is LastRecordIndex 2 plus one, so it reads 3 whatever range is exported.
const QByteArray HeaderLine = "65;64;49;3;7;0;12;513;\r\n";
// The GPS reference line: the N keeps 48 unsigned, the W makes 11 negative, and the reference
// value prints as an unsigned 32-bit number.
const QByteArray GpsLine = "48;-11;4294967295;\r\n";
// The record lines in store order. The first comes from the worked-example bytes. The second shows
// the carries moving the degrees. The third has only the carries of 100, so it shows the bare
// reference degrees with zero minutes.
const QByteArray RecordLines[] = {
    "4660;100;968;261;529;77;300;1000;150;128;0;23;0;4908000;-1100042;100;\r\n",
    "0;0;0;0;0;0;0;0;0;0;0;0;0;4759990;-1200020;0;\r\n",
    "0;0;0;0;0;0;0;0;0;0;0;0;0;4800000;-1100000;0;\r\n",
};
// Written to the target before each export, so a test can tell an untouched earlier file from a
// replaced or truncated one.
const QByteArray OldContents = "an earlier export\r\n";

// A download of three records; the filter has written carries into the whole store.
std::unique_ptr<FlightData> threeRecordFlight()
{
    // A carry of 100 leaves the reference degrees as they are. Each record in the store gets it,
    // not only the three exported, so every record index yields a valid line.
    auto flight = std::make_unique<FlightData>();
    for (FlightRecord& record : flight->store.records) {
        record[RecordByte::LatDegreeCarry] = 100;
        record[RecordByte::LonDegreeCarry] = 100;
    }
    // The same bytes as the worked example in tst_exportlines, which produce RecordLines[0].
    flight->store.at(0).bytes = {18, 52, 156, 100, 200, 5, 17, 77, 1, 44, 3, 232, 150,
                                 128, 0, 23, 0, 31, 64, 0, 42, 0, 100, 101, 100};
    FlightRecord& second = flight->store.at(1);
    // 59990 is stored high byte first, 234 and 86 (234 × 256 + 86 = 59990). With the latitude
    // carry of 99 the reference's 48 degrees become 47, which gives 4759990 in RecordLines[1].
    second[RecordByte::GpsLatMinutesHigh] = 59990 >> 8;
    second[RecordByte::GpsLatMinutesHigh + 1] = 59990 & 0xFF;
    // Only the low byte of the longitude minutes is set, so they read 20. The carry of 101 turns
    // the reference's 11 degrees into 12, and the W gives the minus sign: -1200020.
    second[RecordByte::GpsLonMinutesHigh + 1] = 20;
    second[RecordByte::LatDegreeCarry] = 99;
    second[RecordByte::LonDegreeCarry] = 101;
    // Index 2 makes three records. The header line counts LastRecordIndex + 1.
    flight->LastRecordIndex = 2;
    flight->header = DataHeader{0x41, 0x40, 49, 7, 0, 12, 513};
    flight->gps = GpsReference{'N', 48, 'W', 11, 4294967295u};
    return flight;
}

// The header, the GPS line, then the three record lines in store order: the whole file for
// ExportRange{0, 2}.
QByteArray wholeExport() { return HeaderLine + GpsLine + RecordLines[0] + RecordLines[1] + RecordLines[2]; }

// A file that can't be opened reads as "<missing>", so a vanished target fails every comparison
// instead of matching an empty expectation.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failing QVERIFY or QCOMPARE here returns from this helper only; QtTest still records the
// failure against the running test.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
}

// Hidden and system entries are listed too. Any leftover temporary or dot-file from an export
// makes the single-name comparisons fail.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Lowers a resource limit of this process until the end of the scope.
class LimitGuard {
public:
    // Only the soft limit is lowered; the hard limit stays, so the destructor may raise the soft
    // limit back without privilege.
    LimitGuard(int resource, rlim_t soft) : resource_(resource)
    {
        getrlimit(resource_, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        setrlimit(resource_, &lowered);
    }
    ~LimitGuard() { setrlimit(resource_, &saved_); }

private:
    int resource_;
    rlimit saved_{};
};

// The ways an export can fail. failureKeepsEarlierFile sets each one up and expects its message,
// with the earlier file left whole.
enum class Fault {
    MissingFolder,
    FolderIsAFile,
    EmptyName,
    NameTooLong,
    ReadOnlyFolder,
    ReadOnlyFile,
    OpenFileLimit,
    FileSizeLimit,
    DegreesOverflow,
    RangeBeforeStore,
    RangePastStore,
};

} // namespace

// Needed so that Fault can be a column type for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Fault)

class ExportFileTest : public QObject {
    Q_OBJECT

private slots:
    void wholeFile_data();
    void wholeFile();
    void replacingKeepsLinkAndPermissions();
    void failureKeepsEarlierFile_data();
    void failureKeepsEarlierFile();
    void deviceTargetReportsDiskFull();
    void pipeAndStandardOutputWrittenInPlace_data();
    void pipeAndStandardOutputWrittenInPlace();
    void systemErrorWithoutCodeNamesItself();
};

void ExportFileTest::wholeFile_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("whole download") << 0 << 2 << wholeExport();
    // Records 1 and 2 are exported, yet the header's count stays 3, from LastRecordIndex and not
    // from the range.
    QTest::newRow("part of it, line 1 still counts all") << 1 << 2
                                                         << HeaderLine + GpsLine + RecordLines[1] + RecordLines[2];
    QTest::newRow("one record") << 2 << 2 << HeaderLine + GpsLine + RecordLines[2];
    // An end before the start exports no records and is not an error: only the header and GPS
    // lines are written.
    QTest::newRow("end before start") << 2 << 1 << HeaderLine + GpsLine;
}

void ExportFileTest::wholeFile()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QByteArray, expected);

    QTemporaryDir folder;
    const QString target = folder.filePath("flight.csv");
    // The target already exists, so the result shows replacement rather than appending.
    writeFile(target, OldContents);

    const auto flight = threeRecordFlight();
    writeExportFile(target, *flight, ExportRange{start, end});

    QCOMPARE(contentsOf(target), expected);
    // Only the target is left in the folder, with no temporary file beside it.
    QCOMPARE(entriesOf(folder.path()), QStringList{"flight.csv"});
}

void ExportFileTest::replacingKeepsLinkAndPermissions()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir("data"));
    const QString target = folder.filePath("data/flight.csv");
    writeFile(target, OldContents);
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    const QString link = folder.filePath("latest.csv");
    // The export is aimed at a symlink in another folder. Replacing must write through it to
    // data/flight.csv.
    QVERIFY(QFile::link(target, link));

    const auto flight = threeRecordFlight();
    writeExportFile(link, *flight, ExportRange{0, 2});

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentsOf(target), wholeExport());
    // Mode 0640 as Qt reports it for a file the test's own user owns: the owner and user flags
    // both hold read and write, plus group read.
    QCOMPARE(QFile::permissions(target), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                             | QFile::WriteUser | QFile::ReadGroup);
    QCOMPARE(entriesOf(folder.filePath("data")), QStringList{"flight.csv"});
}

void ExportFileTest::failureKeepsEarlierFile_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message");

    // A missing folder and a path through a regular file both map to the same message.
    QTest::newRow("folder missing") << Fault::MissingFolder << "File not found";
    QTest::newRow("folder is a file") << Fault::FolderIsAFile << "File not found";
    QTest::newRow("empty name") << Fault::EmptyName << "Invalid filename";
    QTest::newRow("name too long") << Fault::NameTooLong << "Invalid filename";
    QTest::newRow("folder not writable") << Fault::ReadOnlyFolder << "File access denied";
    QTest::newRow("file not writable") << Fault::ReadOnlyFile << "File access denied";
    QTest::newRow("no file handle left") << Fault::OpenFileLimit << "Too many open files";
    QTest::newRow("write fails part way") << Fault::FileSizeLimit << "Disk full";
    QTest::newRow("degrees out of range") << Fault::DegreesOverflow << "Integer overflow";
    QTest::newRow("range starts before the store") << Fault::RangeBeforeStore << "Range check error";
    QTest::newRow("range ends past the store") << Fault::RangePastStore << "Range check error";
}

void ExportFileTest::failureKeepsEarlierFile()
{
    QFETCH(Fault, fault);
    QFETCH(QString, message);

    QTemporaryDir folder;
    const QString target = folder.filePath("flight.csv");
    writeFile(target, OldContents);
    const QByteArray folderName = QFile::encodeName(folder.path());
    const QByteArray targetName = QFile::encodeName(target);
    auto flight = threeRecordFlight();

    QString path = target;
    ExportRange range{0, 2};
    std::unique_ptr<LimitGuard> limit;
    void (*savedSizeSignal)(int) = SIG_DFL;
    std::optional<PermissionChecksEnforced> enforced; // so that they bind root too
    switch (fault) {
    case Fault::MissingFolder: path = folder.filePath("missing/flight.csv"); break;
    case Fault::FolderIsAFile: path = target + "/flight.csv"; break;
    case Fault::EmptyName: path.clear(); break;
    // 300 characters exceed the 255-byte name limit of common Linux file systems.
    case Fault::NameTooLong: path = folder.filePath(QString(300, 'a')); break;
    case Fault::ReadOnlyFolder:
        QVERIFY(::chmod(folderName.constData(), 0555) == 0);
        enforced.emplace();
        break;
    case Fault::ReadOnlyFile:
        QVERIFY(::chmod(targetName.constData(), 0444) == 0);
        enforced.emplace();
        break;
    case Fault::OpenFileLimit: {
        // dup returns the lowest free descriptor. Setting RLIMIT_NOFILE to that number leaves no
        // descriptor free for the export to open: with 0 to 5 open, dup gives 6, and a limit of 6
        // allows only 0 to 5.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        limit = std::make_unique<LimitGuard>(RLIMIT_NOFILE, static_cast<rlim_t>(lowestFree));
        break;
    }
    case Fault::FileSizeLimit:
        // Past RLIMIT_FSIZE the kernel sends SIGXFSZ, which by default ends the process. Ignored,
        // the write fails with EFBIG instead.
        savedSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
        // 16 bytes is less than the first line alone (24 bytes), so the write fails part way.
        limit = std::make_unique<LimitGuard>(RLIMIT_FSIZE, 16);
        break;
    // With carry 0 the latitude of record 2 works out to 48 + 0 - 100, below zero, which the line
    // writer reports as an overflow.
    case Fault::DegreesOverflow: flight->store.at(2)[RecordByte::LatDegreeCarry] = 0; break;
    case Fault::RangeBeforeStore: range = ExportRange{-1, 2}; break;
    // Capacity is one past the last index of the store.
    case Fault::RangePastStore: range = ExportRange{0, RecordStore::Capacity}; break;
    }

    // Stays empty if no VantrelError is thrown, so the comparison with the message then fails.
    QString shown;
    try {
        writeExportFile(path, *flight, range);
    } catch (const VantrelError& error) {
        shown = QString::fromStdString(error.what());
    }
    // Everything is undone before the first check. A failed QCOMPARE returns at once, and
    // contentsOf and the second export need file descriptors, file size and write access back.
    limit.reset();
    enforced.reset();
    if (fault == Fault::FileSizeLimit)
        std::signal(SIGXFSZ, savedSizeSignal);
    ::chmod(folderName.constData(), 0755);
    ::chmod(targetName.constData(), 0644);

    QCOMPARE(shown, message);
    QCOMPARE(contentsOf(target), OldContents);
    QCOMPARE(entriesOf(folder.path()), QStringList{"flight.csv"});

    // The failure leaves nothing behind that stops the next export.
    flight = threeRecordFlight();
    // A second export with the same target and a fresh flight must succeed and leave no extra
    // entries.
    writeExportFile(target, *flight, ExportRange{0, 2});
    QCOMPARE(contentsOf(target), wholeExport());
    QCOMPARE(entriesOf(folder.path()), QStringList{"flight.csv"});
}

void ExportFileTest::deviceTargetReportsDiskFull()
{
    const auto flight = threeRecordFlight();
    try {
        // Writing to /dev/full always fails with ENOSPC, which is expected as code 101 with the
        // text "Disk full".
        writeExportFile("/dev/full", *flight, ExportRange{0, 2});
        QFAIL("the export reported success");
    } catch (const FileIoError& error) {
        QCOMPARE(error.code(), 101);
        QCOMPARE(QString(error.what()), QString("Disk full"));
    }
    // The device is still a character device, so the export wrote into it rather than renaming a
    // new file over it.
    struct stat device {};
    QVERIFY(::stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode));
}

void ExportFileTest::pipeAndStandardOutputWrittenInPlace_data()
{
    QTest::addColumn<bool>("standardOutput");
    QTest::newRow("a named pipe") << false;
    // "-o /dev/stdout >> file": appended, not renamed over the file.
    QTest::newRow("standard output appending to a file") << true;
}

void ExportFileTest::pipeAndStandardOutputWrittenInPlace()
{
    QFETCH(bool, standardOutput);
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath(standardOutput ? "appended.csv" : "pipe"));
    QByteArray earlier;
    int reader = -1;
    int savedOutput = -1;
    QString target;
    if (standardOutput) {
        earlier = OldContents;
        writeFile(path, earlier);
        const int appending = ::open(path.constData(), O_WRONLY | O_APPEND);
        QVERIFY(appending >= 0);
        // Output already buffered for the real standard output is flushed before descriptor 1 is
        // redirected, so it doesn't land in the file.
        std::fflush(stdout);
        savedOutput = ::dup(STDOUT_FILENO);
        // Descriptor 1 now appends to the file. The export opens "/dev/stdout", and the file must
        // end up as the earlier contents followed by the export.
        QVERIFY(::dup2(appending, STDOUT_FILENO) >= 0);
        ::close(appending);
        target = "/dev/stdout";
    } else {
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        // O_NONBLOCK lets the read end open without a writer. Once it is open, the export's
        // write-only open finds a reader. The export is a few hundred bytes, well within the
        // pipe's buffer, so the writer never waits for this reader.
        reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        target = QFile::decodeName(path);
    }

    const auto flight = threeRecordFlight();
    QString failure;
    try {
        writeExportFile(target, *flight, ExportRange{0, 2});
    } catch (const FileIoError& error) {
        failure = error.what();
    }
    if (standardOutput) {
        ::dup2(savedOutput, STDOUT_FILENO);
        ::close(savedOutput);
    }
    QCOMPARE(failure, QString());

    QByteArray written;
    if (standardOutput) {
        written = contentsOf(QFile::decodeName(path));
    } else {
        char buffer[4096];
        // Reads until the pipe is empty: 0 once the writer has closed, or -1 if it is still open.
        for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
            written.append(buffer, got);
        ::close(reader);
    }
    QCOMPARE(written, earlier + wholeExport());
    // One entry, the pipe or the appended file, so nothing was renamed into place or left behind.
    QCOMPARE(entriesOf(folder.path()).size(), 1);
}

// A system error that no I/O code stands for is not shown as the code with
// its number ("I/O error 6"), but as itself.
void ExportFileTest::systemErrorWithoutCodeNamesItself()
{
    QTemporaryDir folder;
    const QByteArray path = QFile::encodeName(folder.filePath("socket"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed address keeps a terminating zero after the copied path only if the path is
    // shorter than sun_path.
    QVERIFY(path.size() < qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, path.constData(), path.size());
    // bind creates the socket file in the folder. Opening such a file for writing fails with
    // ENXIO.
    QVERIFY(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);

    const auto flight = threeRecordFlight();
    try {
        writeExportFile(QFile::decodeName(path), *flight, ExportRange{0, 2});
        QFAIL("the export reported success");
    } catch (const FileIoError& error) {
        QCOMPARE(QString(error.what()), QString("error %1: %2").arg(ENXIO).arg(std::strerror(ENXIO)));
    }
    ::close(listening);
    // The socket file is still the only entry, neither replaced nor joined by a temporary.
    QCOMPARE(entriesOf(folder.path()), QStringList{"socket"});
}

QTEST_GUILESS_MAIN(ExportFileTest)
#include "tst_exportfile.moc"
