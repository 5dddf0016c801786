// The protocol target's input read as what a logger does on the line: runs of
// bytes at the line's pace, pauses, a hold until the tool's "S", and babble
// that goes on past every bound. The seed writer encodes simulated sessions
// the same way.
#pragma once

#include "ScriptedLink.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace vantrel::fuzz {

// What the tool does in one run.
enum class Session { Handshake, Download, ReadData };

struct Segment {
    qint64 pauseMs = 0;  // silence before the bytes
    QByteArray bytes;
    bool afterCommand = false; // sent once the tool has written "S"
    bool babble = false;       // bytes is a pattern that repeats for BabbleMs

    // What goes on the line: the bytes, or the pattern repeated; and the time
    // each byte takes.
    QByteArray lineBytes() const;
    qint64 byteTimeUs() const;
};

// Babble lasts longer than any single wait of the tool may last, so a wait
// without a bound shows. Its bytes come just often enough that no read in
// between comes back empty: what a wait sees is the same as at the line's
// pace, for a fiftieth of the bytes.
inline constexpr int BabbleMs = 12000;
inline constexpr int BabbleByteMs = test::ScriptedLink::ReadWaitUs / 1000 - 1;

struct LoggerScript {
    Session session = Session::Handshake;
    bool afterWrite = false;              // the handshake is a write's read-back
    std::int32_t eepromKBytes = 32;       // the memory size a download starts with
    std::optional<qint64> failAfterBytes; // the port fails once this many were delivered
    QList<Segment> segments;

    // Input layout: mode byte (bits 0-1 session, bit 2 read-back, bit 3 port
    // failure), memory byte (units of 32 kByte, 0 = 32 kByte), with bit 3 two
    // bytes of the failure point (big-endian); then segments, each led by
    //   0x00-0x7F  h + 1 bytes follow
    //   0x80-0xBF  a pause of h - 0x80 ms
    //   0xC0-0xEF  a pause of (h - 0xC0) x 500 ms
    //   0xF0-0xF7  what follows waits for the tool's "S"
    //   0xF8-0xFF  the rest of the input repeats for BabbleMs ("U" when empty)
    static LoggerScript parse(const std::uint8_t* data, std::size_t size);
    QByteArray encode() const;
};

} // namespace vantrel::fuzz
