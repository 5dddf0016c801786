/*
 * Runs the tool's own download against the simulated logger: the device is switched on and
 * acknowledged, its answer to "S" is taken at once as a schedule of bursts, and DeviceLink replays
 * that schedule on the scripted link whenever the tool writes the data command. Datenlesen reads
 * through a LoggerLine on that link with a StopAfter observer, and the flight is filtered only
 * when the download started. It also builds device setups and compares two flights.
 */
#include "SimDownload.h"

#include "ScriptedLink.h"
#include "data/GradFilter.h"

#include <algorithm>

namespace vantrel::test {

namespace {

// The scripted link with the device behind it: "S" brings every burst.
class DeviceLink : public ScriptedLink {
public:
    DeviceLink(VirtualClock& clock, sim::Schedule dump) : ScriptedLink(clock), dump_(std::move(dump)) {}

    int write(const std::uint8_t* data, int count) override
    {
        const int written = ScriptedLink::write(data, count);
        // Any write containing the data command, anywhere in its bytes, queues the whole dump
        // again, each burst after the script's current end plus its pause.
        if (std::find(data, data + count, DataCommand) != data + count)
            for (const sim::Burst& burst : dump_)
                send(burst.bytes, burst.pauseBeforeMs);
        return written;
    }

private:
    sim::Schedule dump_;
};

class StopAfter : public DownloadObserver {
public:
    explicit StopAfter(int records) : records_(records) {}
    void headerRead(const DataHeader&, std::int32_t) override {}
    // Record index r means r + 1 records stored.
    void recordStored(const FlightData&, std::int32_t r) override { stored_ = r + 1; }
    // A limit of 0 or less never stops the transfer.
    bool stopRequested() const override { return records_ > 0 && stored_ >= records_; }

private:
    int records_;
    int stored_ = 0;
};

} // namespace

std::unique_ptr<SimDownload> downloadFromSim(const sim::DeviceSetup& setup, int stopAfterRecords)
{
    sim::LoggerDevice device(setup);
    device.switchOn();
    // The device's answers are fixed before the link exists; the link replays only the dump taken
    // next.
    device.receive(QByteArray(sim::LoggerDevice::AckLength, char(sim::LoggerDevice::AckByte)));
    VirtualClock clock;
    DeviceLink link(clock, device.receive("S"));
    VirtualContext context(clock);
    auto ring = std::make_unique<ReceiveRing>();
    LoggerLine line(link, *ring, context);
    link.open();

    auto download = std::make_unique<SimDownload>();
    download->config = LoggerConfig::fromBytes(setup.config);
    // No memory units counts as one unit of 32 kByte; 2 units give 64.
    download->eepromKBytes = setup.memoryUnits ? setup.memoryUnits * 32 : 32;
    StopAfter observer(stopAfterRecords);
    download->started = Datenlesen(line, download->flight, download->range, download->eepromKBytes, observer,
                                   &download->capture);
    // A download that never started is returned unfiltered, with started false.
    if (download->started)
        GradFilter(download->flight);
    return download;
}

sim::DeviceSetup simSetup(const sim::ConfigBlock& config, int records, quint32 seed, sim::Fault fault)
{
    sim::DeviceSetup setup;
    setup.config = config;
    setup.memoryUnits = 2;
    setup.flight = sim::generateFlight(seed, records);
    setup.fault.kind = fault;
    // The fault's gap is 30 ms whatever its kind; memory is two units unless the caller changes
    // it.
    setup.fault.gapMs = 30;
    return setup;
}

std::unique_ptr<SimDownload> largeDownloadFromSim(const sim::ConfigBlock& config, int records, quint32 seed)
{
    sim::DeviceSetup setup = simSetup(config, records, seed);
    setup.memoryUnits = 64; // 64 x 32 kByte: room for 65536 records of every channel
    auto download = downloadFromSim(setup);
    // Every record must have come: 100 records need LastRecordIndex 99.
    if (!download->started || download->flight.LastRecordIndex != records - 1)
        return nullptr;
    return download;
}

bool sameFlight(const FlightData& a, const FlightData& b)
{
    const auto records = static_cast<std::size_t>(a.LastRecordIndex + 1);
    // The indices are compared first, so the record comparison runs only when both flights hold
    // the same count; records past LastRecordIndex are ignored, and an index of -1 compares no
    // records.
    return a.LastRecordIndex == b.LastRecordIndex
        && std::equal(a.store.records.begin(), a.store.records.begin() + records, b.store.records.begin(),
                      [](const FlightRecord& x, const FlightRecord& y) { return x.bytes == y.bytes; })
        && a.header.RecFlagsA == b.header.RecFlagsA && a.header.RecFlagsB == b.header.RecFlagsB
        && a.header.RateCode == b.header.RateCode && a.header.HeaderByte6 == b.header.HeaderByte6
        && a.header.HeaderByte7 == b.header.HeaderByte7 && a.header.HeaderByte8 == b.header.HeaderByte8
        && a.header.HeaderWord == b.header.HeaderWord
        && a.gps.LatHemisphere == b.gps.LatHemisphere && a.gps.LatDegrees == b.gps.LatDegrees
        && a.gps.LonHemisphere == b.gps.LonHemisphere && a.gps.LonDegrees == b.gps.LonDegrees
        && a.gps.GpsRefValue == b.gps.GpsRefValue;
}

} // namespace vantrel::test
