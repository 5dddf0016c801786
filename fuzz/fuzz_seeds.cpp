// Writes the seed corpora of the fuzz targets from the simulated logger's
// sessions: what it sends for each of its faults, the settings files a run
// against it stores, and the exports of its flights.
//   fuzz_seeds <folder>   writes <folder>/protocol, settings, export and library
#include "ExportInput.h"
#include "LoggerScript.h"
#include "ScriptedLink.h"
#include "SimDownload.h"
#include "data/Download.h"
#include "data/GradFilter.h"
#include "library/DumpFile.h"
#include "serial/PortSettings.h"
#include "sim/LoggerDevice.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <memory>

using namespace vantrel;
using namespace vantrel::fuzz;
namespace sim = vantrel::sim;

namespace {

// The tool prompts before the logger is switched on.
constexpr int SwitchOnAfterMs = 600;

// Creates the folder first, then writes the seed as seed-<name>; a failed open or a short write
// prints the path and ends the whole tool with status 1, so a run that returns 0 has written every
// seed.
void writeSeed(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    QFile file(folder + "/seed-" + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Bursts as segments; an endless burst becomes babble and ends the script.
void appendBursts(QList<Segment>& segments, const sim::Schedule& bursts, bool afterCommand, int leadMs = 0)
{
    // Only the first burst gets the lead added to its pause, and leadMs is then zeroed. With a
    // lead of 600 and pauses of 100 and 50, the segments wait 700 and then 50; an endless burst is
    // appended with its flag set and no later burst follows it.
    for (const sim::Burst& burst : bursts) {
        segments.append(Segment{burst.pauseBeforeMs + leadMs, burst.bytes, afterCommand, burst.endless});
        leadMs = 0;
        if (burst.endless)
            return;
    }
}

// The two schedules one simulated logger run produces, kept apart so a script can replay either or
// both.
struct DeviceSession {
    sim::Schedule answer; // on switching on
    sim::Schedule dump;   // on "S", after the acknowledgement
};

DeviceSession playDevice(const sim::DeviceSetup& setup)
{
    // A fresh device for each session, so nothing carries over from one seed to the next.
    sim::LoggerDevice device(setup);
    DeviceSession session;
    session.answer = device.switchOn();
    // The acknowledgement is AckLength copies of AckByte, sent before "S" so that the dump
    // schedule is the one the device gives after it.
    device.receive(QByteArray(sim::LoggerDevice::AckLength, char(sim::LoggerDevice::AckByte)));
    session.dump = device.receive("S");
    return session;
}

// Every seed uses flight seed 7, two memory units, a 1500 ms answer delay and a 30 ms gap, so the
// corpus comes out the same on each run; only the configuration, fault and record count vary.
sim::DeviceSetup setupFor(const sim::ConfigBlock& config, sim::Fault fault, int records)
{
    sim::DeviceSetup setup;
    setup.config = config;
    setup.memoryUnits = 2;
    setup.flight = sim::generateFlight(7, records);
    setup.fault.kind = fault;
    setup.fault.answerDelayMs = 1500;
    setup.fault.gapMs = 30;
    return setup;
}

void writeProtocolSeeds(const QString& folder)
{
    const struct {
        const char* name;
        sim::ConfigBlock config;
    } configs[] = {
        {"adc16", {0x01, 0x00, 49, 0, 0, 0, 0x80, 0, 1, 0, 1}},
        {"all-channels", {0xFF, 0x77, 2, 1, 44, 0xFF, 0x7F, 5, 42, 0, 7}},
        {"gps-telemetry", {0x05, 0xC1, 12, 0, 40, 0x01, 0x40, 0, 9, 1, 2}},
        {"no-channels", {0x00, 0x08, 249, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Each configuration gives two seeds from one script: the clean read, then the same segments
    // with the port failing after 40 bytes.
    for (const auto& config : configs) {
        const DeviceSession played = playDevice(setupFor(config.config, sim::Fault::None, 30));
        LoggerScript script;
        script.session = Session::ReadData;
        appendBursts(script.segments, played.answer, false, SwitchOnAfterMs);
        appendBursts(script.segments, played.dump, true);
        writeSeed(folder, QString("read-data-") + config.name, script.encode());

        // The script is reused as it stands, so this seed differs from the one before only in
        // failAfterBytes.
        script.failAfterBytes = 40; // the adapter pulled in the middle of the dump
        writeSeed(folder, QString("port-fails-") + config.name, script.encode());
    }

    // configs[0] is the "adc16" entry; the fault seeds all use it.
    const sim::ConfigBlock adc16 = configs[0].config;
    for (const QString& name : sim::faultNames()) {
        // Each name comes from faultNames, so it is taken to parse back to a fault here.
        const sim::Fault fault = *sim::faultFromName(name);
        if (fault == sim::Fault::None)
            continue;
        const DeviceSession played = playDevice(setupFor(adc16, fault, 40));
        LoggerScript script;
        script.session = Session::ReadData;
        appendBursts(script.segments, played.answer, false, SwitchOnAfterMs);
        appendBursts(script.segments, played.dump, true);
        writeSeed(folder, "read-data-" + name, script.encode());

        LoggerScript download;
        download.session = Session::Download;
        // The download seed holds only the dump, without the switch-on answer.
        appendBursts(download.segments, played.dump, true);
        // A fault whose dump yields no bursts gets no download seed.
        if (!download.segments.isEmpty())
            writeSeed(folder, "download-" + name, download.encode());
    }

    // A write's read-back: the answer comes without a switch-on prompt.
    LoggerScript readBack;
    readBack.session = Session::Handshake;
    readBack.afterWrite = true;
    // One record and a 30 ms lead in place of SwitchOnAfterMs, since no switch-on prompt comes
    // first.
    appendBursts(readBack.segments, playDevice(setupFor(adc16, sim::Fault::None, 1)).answer, false, 30);
    writeSeed(folder, "read-back", readBack.encode());
}

void writeSettingsSeeds(const QString& folder)
{
    // One scratch file is stored into, read and deleted for each seed, so each seed is exactly
    // what storeSettings writes.
    const QString scratch = folder + "/.scratch.ini";
    // Removes any earlier scratch file, fills it with `before` when that is given, stores the
    // settings into it and returns the text that results; an unreadable file yields an empty seed.
    auto stored = [&](const PortSettings& settings, const QByteArray& before = {}) {
        QFile::remove(scratch);
        if (!before.isEmpty()) {
            QFile file(scratch);
            if (file.open(QIODevice::WriteOnly))
                file.write(before);
        }
        storeSettings(settings, scratch);
        QFile file(scratch);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QFile::remove(scratch);
        return text;
    };

    PortSettings simulator; // what a run against the simulated logger stores
    simulator.Port = "/tmp/vantrel-run/ttyLogger";
    writeSeed(folder, "simulator", stored(simulator));
    // Default settings, as a first start with no stored choices would store them.
    writeSeed(folder, "first-start", stored(PortSettings{}));

    // Starts from the simulator settings and changes every serial field, so the custom baud rate
    // path and a non-default value in each list are stored.
    PortSettings custom = simulator;
    custom.BaudRate = PortSettings::CustomBaud;
    custom.CustomBaudRate = 250000;
    custom.Parity = "Even";
    custom.StopBits = "1.5";
    custom.DataBits = 7;
    custom.applyFlowControlText("Hardware");
    writeSeed(folder, "custom-hardware", stored(custom));

    PortSettings software = simulator;
    software.applyFlowControlText("Software");
    software.BaudRate = 110;
    // A store into a file that already holds another section and a lower-case key, with CRLF line
    // ends.
    writeSeed(folder, "software-110",
              stored(software, "; kept as it is\r\n[Other]\r\nPort=COM9\r\n\r\n[comport1]\r\nparity=mark\r\n"));
}

// Ignores the download's progress callbacks; only the filled FlightData is used.
struct QuietObserver : DownloadObserver {
    void headerRead(const DataHeader&, std::int32_t) override {}
    void recordStored(const FlightData&, std::int32_t) override {}
};

// A simulated flight downloaded through the tool's own download.
FlightData downloadedFlight(const sim::ConfigBlock& config, int records, const sim::GpsReference& gps)
{
    sim::DeviceSetup setup = setupFor(config, sim::Fault::None, records);
    setup.flight.gps = gps;
    QByteArray dump;
    // The bursts are joined into one buffer, so their pauses are dropped and the link answers with
    // the whole dump at once.
    for (const sim::Burst& burst : playDevice(setup).dump)
        dump += burst.bytes;

    test::VirtualClock clock;
    test::ScriptedLink link(clock);
    test::VirtualContext context(clock);
    link.open();
    // The scripted link answers a write of DataCommand with the dump, so the download reads the
    // simulated logger's bytes.
    link.onWrite(DataCommand, dump);
    auto ring = std::make_unique<ReceiveRing>();
    LoggerLine line(link, *ring, context);
    FlightData flight;
    ExportRange range;
    QuietObserver observer;
    // The tool's own reader fills flight and range from the line.
    Datenlesen(line, flight, range, 32, observer);
    // The filter runs on the downloaded flight before it is returned.
    GradFilter(flight);
    return flight;
}

void writeExportSeeds(const QString& folder)
{
    const sim::ConfigBlock gpsFlight = {0x05, 0x41, 49, 0, 40, 0, 0x80, 0, 9, 0, 7};
    const struct {
        const char* name;
        sim::GpsReference gps;
        std::int32_t start;
        std::int32_t end;
    } cases[] = {
        {"whole-flight", {'N', 48, 'E', 11, 123456}, 0, 39},
        {"south-west", {'s', 0, 'W', 179, 4294967295u}, 3, 9},
        {"end-before-start", {'N', 48, 'E', 11, 0}, 9, 3},
    };
    for (const auto& exported : cases) {
        const FlightData flight = downloadedFlight(gpsFlight, 40, exported.gps);
        ExportInput input;
        input.header = flight.header;
        input.lastRecordIndex = flight.LastRecordIndex;
        input.gps = flight.gps;
        input.range = {exported.start, exported.end};
        // Takes the records from start to the larger of start and end, inclusive. Whole-flight
        // takes 0 to 39, all 40 generated; end-before-start (9, 3) takes record 9 alone.
        for (std::int32_t r = exported.start; r <= std::max(exported.start, exported.end); ++r)
            input.records.append(flight.store.at(r));
        writeSeed(folder, exported.name, input.encode());
    }
    // The last records of a full store.
    ExportInput full;
    // No flight is downloaded here: the seed claims a store filled to its last index and exports
    // its last four records, each a copy of one record.
    full.lastRecordIndex = RecordStore::Capacity - 1;
    full.gps = {'N', 48, 'E', 11, 0};
    full.range = {RecordStore::Capacity - 4, RecordStore::Capacity - 1};
    FlightRecord record;
    record[RecordByte::LatDegreeCarry] = 100;
    record[RecordByte::LonDegreeCarry] = 101;
    full.records = QList<FlightRecord>(4, record);
    writeSeed(folder, "store-end", full.encode());
}

// Dumps of the simulated logger's flights, and their kept bytes alone.
void writeLibrarySeeds(const QString& folder)
{
    const sim::ConfigBlock gpsFlight = {0x05, 0x41, 49, 0, 40, 0, 0x80, 0, 9, 0, 7};
    // Three sessions, a clean one and two faults, each giving a dump seed and a kept seed.
    for (const sim::Fault fault : {sim::Fault::None, sim::Fault::GapInRecord, sim::Fault::CutRecord}) {
        const auto download = test::downloadFromSim(test::simSetup(gpsFlight, 30, 7, fault));
        const QString name = sim::faultName(fault);
        // A zero byte, then the dump of the kept data.
        writeSeed(folder, "dump-" + name, '\0' + dumpContents(download->kept()));
        // Bytes 1 and 2, then the captured bytes unchanged.
        writeSeed(folder, "kept-" + name, QByteArray("\x01\x02", 2) + download->capture.bytes);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the output folder; anything else prints the usage and returns 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Each kind of seed goes into its own subfolder of the given folder.
    writeProtocolSeeds(folder + "/protocol");
    writeSettingsSeeds(folder + "/settings");
    writeExportSeeds(folder + "/export");
    writeLibrarySeeds(folder + "/library");
    return 0;
}
