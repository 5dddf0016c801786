// The flight in hand: what the window and `vantrel-cli download` hold from a
// download (or a flight opened from the library) to the next - the flight,
// its export range, what the handshakes learnt of the logger, and which
// flight of the library it is - and the one way a download ends: the degree
// carry, keeping it in the library, and what is left to tell the user.
#pragma once

#include "LibraryIdentity.h"
#include "common/Errors.h"
#include "config/Handshake.h"
#include "data/Download.h"
#include "library/FlightLibrary.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

// The library a finished download goes into: null when none is wanted;
// throws LibraryError when it cannot be opened.
using LibraryAccess = std::function<FlightLibrary*()>;

// What a download took.
struct ReceivedDownload {
    bool started = false; // the start byte came: the flight in hand is a new one
    DownloadCapture capture;
    // The port error that cut the transfer off; the records completed before
    // it are the flight.
    std::exception_ptr portFailure;
};

// What finishing a download leaves to tell.
struct FinishedDownload {
    std::optional<StoreOutcome> stored;
    QString libraryFailure; // why the flight is not kept (the library's error); null otherwise
    std::optional<RangeCheckError> carryFailure; // the degree carry's error; the flight is kept all the same
};

// A kept flight decoded again, not yet the flight in hand.
struct ReopenedFlight {
    KeptFlight kept;
    std::unique_ptr<FlightData> flight = std::make_unique<FlightData>();
    ExportRange range;
};

// Decodes flight `id` of the library; throws LibraryError, or RangeCheckError
// from its degree carry, as its download did.
ReopenedFlight reopenKeptFlight(const FlightLibrary& library, std::int64_t id);

class FlightSession {
public:
    FlightData flight; // RecordStore, LastRecordIndex, header, GPS reference
    ExportRange range; // SelStartRecord, SelEndRecord
    ConfigState config; // the block, the reply, the id byte, EepromKBytes

    // The library's copy of the flight in hand, if it has one.
    const std::optional<LibraryIdentity>& identity() const { return identity_; }
    // The flight in hand is no longer the library's (gone from it, or replaced).
    void dropLibraryLink() { identity_.reset(); }

    // "S" and the transfer into the flight in hand. Without a start byte
    // nothing changes. A port error after it leaves exactly the records
    // completed before it, the record count and range saying so, and a
    // capture that ends there as interrupted; before the start byte it passes.
    ReceivedDownload download(LoggerLine& line, DownloadObserver& observer);
    // The degree carry, then keeping the flight in the library, also when the
    // carry failed (reopening it fails the same way). A download that
    // completed no record is not kept.
    FinishedDownload finishDownload(const ReceivedDownload& received, const QString& port,
                                    const LibraryAccess& library);
    // A kept flight becomes the flight in hand, the whole flight as its range.
    void take(ReopenedFlight& reopened);

private:
    std::optional<LibraryIdentity> identity_;
};

} // namespace vantrel
