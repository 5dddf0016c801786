// Which flight of the library a window or the flight in hand is: its id and
// the fingerprint of its bytes.
#pragma once

#include <QString>

#include <cstdint>

namespace vantrel {

struct LibraryIdentity {
    std::int64_t id = 0;
    QString fingerprint;

    bool operator==(const LibraryIdentity&) const = default;
};

} // namespace vantrel
