// What importing a dump file costs, crafted ones included: the time and the
// peak memory of a program that imports one dump into a new library (the
// program's start included in both). Each import runs in a process of its own.
// Usage: vantrel-bench-dump [folder] (default: a temporary folder)
#include "SimDownload.h"
#include "library/DumpFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <sys/resource.h>



using namespace vantrel;

namespace {

// 16-bit ADC and GPS: 8 bytes a record, 16 x 32 kByte hold a full store.
const sim::ConfigBlock FullStoreBlock = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 1, 0, 1};

struct Case {
    const char* name;
    QByteArray contents;
};

// The dump with the value of one header line replaced.
QByteArray withValue(const QByteArray& dump, const char* key, const QByteArray& value)
{
    const QByteArray prefix = "\n" + QByteArray(key) + ": ";
    const qsizetype at = dump.indexOf(prefix) + prefix.size();
    return QByteArray(dump).replace(at, dump.indexOf('\n', at) - at, value);
}

// A program of its own imports the file (this one, started again), so that
// its peak memory (VmHWM) is that of the import alone. Prints the peak in kB
// and the processor time in ms.
int importInto(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    try {
        FlightLibrary target(QString::fromLocal8Bit(argv[2]));
        importDumpFile(target, QString::fromLocal8Bit(argv[3]));
    } catch (const LibraryError& error) {
        std::fprintf(stderr, "    (%s)\n", QString::fromStdString(error.what()).section(": ", 1).toLocal8Bit().constData());
        status = 1;
    }
    QFile self("/proc/self/status");
    self.open(QIODevice::ReadOnly);
    for (const QByteArray& line : self.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            std::printf("%s ", line.mid(6).trimmed().split(' ').front().constData());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
    std::printf("%.1f\n", ms(usage.ru_utime) + ms(usage.ru_stime));
    return status;
}

void measure(const QString& library, const QString& file, const char* name)
{
    QProcess import;
    import.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    import.start(QCoreApplication::applicationFilePath(), {"--import", library, file});
    import.waitForFinished(-1);
    const double wallMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const QList<QByteArray> figures = import.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2) {
        std::fprintf(stderr, "bench: the import of %s gave no figures\n", qPrintable(file));
        return;
    }
    std::printf("%-44s %-9s %8.1f ms %8.1f ms %8.1f MB\n", name, import.exitCode() == 0 ? "imported" : "refused", wallMs,
                figures[1].toDouble(), figures[0].toDouble() / 1024.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--import")
        return importInto(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();

    sim::DeviceSetup full = test::simSetup(FullStoreBlock, RecordStore::Capacity, 1, sim::Fault::StoreOverflow);
    full.memoryUnits = 16;
    const QByteArray fullDump = dumpContents(test::downloadFromSim(full)->kept());
    const QByteArray smallDump =
        dumpContents(test::downloadFromSim(test::simSetup(FullStoreBlock, 60, 2, sim::Fault::GapInRecord))->kept());
    const qsizetype room = MaxDumpFileBytes - smallDump.size() - 1;

    const std::vector<Case> cases = {
        {"a full store (65536 records)", fullDump},
        {"a small flight (60 records)", smallDump},
        {"silences: 32 MB of \"0 0 0 ...\"", withValue(smallDump, "silences", QByteArray("0 ").repeated(16 << 20).chopped(1))},
        {"silences: \"0 0 0 ...\" up to the file limit", withValue(smallDump, "silences", QByteArray("0 ").repeated(room / 2).chopped(1))},
        {"silences: as many as a download can have", withValue(smallDump, "silences", QByteArray("0 ").repeated(MaxKeptBytes).chopped(1))},
        {"note: 4 MB, the longest taken", withValue(smallDump, "note", QByteArray(4 << 20, 'n'))},
        {"note: up to the file limit", withValue(smallDump, "note", QByteArray(room, 'n'))},
        {"port: up to the file limit", withValue(smallDump, "port", QByteArray(room, 'p'))},
        {"one header line up to the file limit", withValue(smallDump, "records", QByteArray(room, '7'))},
    };
    std::printf("%-44s %-9s %11s %11s %11s\n", "dump", "", "wall", "processor", "peak");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString file = QString("%1/case-%2.vfd").arg(folder).arg(i);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(cases[i].contents) != cases[i].contents.size()) {
            std::fprintf(stderr, "bench: cannot write %s\n", qPrintable(file));
            return 1;
        }
        out.close();
        measure(QString("%1/library-%2.sqlite").arg(folder).arg(i), file, cases[i].name);
    }
    return 0;
}
