// A download from the simulated logger through the tool's own download, in
// virtual time, captured as the window captures it for the flight library.
#pragma once

#include "data/FlightRecord.h"
#include "library/KeptFlight.h"
#include "sim/LoggerDevice.h"

#include <memory>

namespace vantrel::test {

struct SimDownload {
    bool started = false;
    FlightData flight;
    ExportRange range;
    DownloadCapture capture;
    LoggerConfig config;
    std::int32_t eepromKBytes = 32;

    // What the window keeps of it.
    KeptFlight kept(const QDateTime& downloaded = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC)) const
    {
        return keepDownload(capture, config, eepromKBytes, flight, "/dev/ttyUSB0", downloaded);
    }
};

// The logger answers its handshake, then "S" with every burst of its dump.
// stopAfterRecords > 0 ends the transfer there as a Ctrl-C does.
std::unique_ptr<SimDownload> downloadFromSim(const sim::DeviceSetup& setup, int stopAfterRecords = 0);

// A device of `records` records of the generator's flight `seed`.
sim::DeviceSetup simSetup(const sim::ConfigBlock& config, int records, quint32 seed = 7,
                          sim::Fault fault = sim::Fault::None);

// Every channel and GPS in 1 s records.
inline const sim::ConfigBlock EveryChannelBlock{0xFF, 0x77, 49, 0, 0, 0, 0x80, 0, 1, 0, 1};

// The generator's flight `seed` of up to a full store of records, from a
// logger with the memory for a full store; null unless every record came.
std::unique_ptr<SimDownload> largeDownloadFromSim(const sim::ConfigBlock& config, int records, quint32 seed = 3);

// Records 0..LastRecordIndex, header, GPS reference and LastRecordIndex agree.
bool sameFlight(const FlightData& a, const FlightData& b);

} // namespace vantrel::test
