/*
 * Converts between fuzz bytes and a LoggerScript, the timed segments a scripted logger puts on the
 * line, and expands babble segments into the bytes they send. parse reads a mode byte, a memory
 * byte and an optional two-byte failure point. After that it reads one head byte per step: a
 * literal run, a pause that adds to the next segment, a hold that marks every later segment, or
 * babble, which takes the rest of the input. encode writes the same layout back, splitting long
 * pauses and literals into pieces that fit a head byte.
 */
#include "LoggerScript.h"

#include "ScriptedLink.h"

namespace vantrel::fuzz {

namespace {

constexpr std::uint8_t FailureBit = 0x08;
constexpr std::uint8_t ReadBackBit = 0x04;
constexpr std::uint8_t LiteralLast = 0x7F;
constexpr std::uint8_t ShortPause = 0x80;
constexpr std::uint8_t LongPause = 0xC0;
constexpr std::uint8_t HoldForCommand = 0xF0;
constexpr std::uint8_t Babble = 0xF8;
constexpr int LongPauseUnitMs = 500;
constexpr int MaxLiteral = LiteralLast + 1;

} // namespace

QByteArray Segment::lineBytes() const
{
    if (!babble)
        return bytes;
    const QByteArray pattern = bytes.isEmpty() ? QByteArray("U") : bytes;
    // The pattern fills BabbleMs at one byte per BabbleByteMs.
    const qsizetype count = BabbleMs / BabbleByteMs;
    // Repeats the pattern at least to count bytes, then cuts it: pattern "AB" with count 5 gives
    // "ABABAB" cut to "ABABA".
    return pattern.repeated(count / pattern.size() + 1).first(count);
}

qint64 Segment::byteTimeUs() const
{
    // Babble bytes are spaced BabbleByteMs apart; other bytes come at the link's own pace.
    return babble ? BabbleByteMs * 1000 : test::ScriptedLink::ByteTimeUs;
}

LoggerScript LoggerScript::parse(const std::uint8_t* data, std::size_t size)
{
    LoggerScript script;
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };

    const std::uint8_t mode = next();
    // Bits 0-1 choose the session; the value 3 is clamped to 2, so every mode byte names a
    // session.
    script.session = static_cast<Session>(std::min(mode & 0x03, 2));
    script.afterWrite = mode & ReadBackBit;
    // A memory byte of 0 keeps the 32 kByte default; 4 gives 128.
    if (const std::uint8_t memory = next(); memory != 0)
        script.eepromKBytes = memory * 32;
    if (mode & FailureBit) {
        // The high byte is read in its own statement so that it is surely taken first: 0x01, 0x02
        // give 258.
        const int high = next();
        script.failAfterBytes = high * 256 + next();
    }

    Segment pending;
    // Once a hold head is seen, every later segment waits for the command; no head clears the
    // flag.
    bool afterCommand = false;
    while (at < size) {
        const std::uint8_t head = data[at++];
        if (head <= LiteralLast) {
            // The length is head + 1, cut to what remains: head 0x05 with 3 bytes left takes those
            // 3.
            const std::size_t length = std::min<std::size_t>(head + 1u, size - at);
            pending.bytes = QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(length));
            at += length;
        } else if (head < LongPause) {
            // Head 0x90 adds 16 ms. continue keeps pending, so pauses add up until a literal or
            // babble closes the segment. Pauses with no bytes after them are never appended.
            pending.pauseMs += head - ShortPause;
            continue;
        } else if (head < HoldForCommand) {
            // Head 0xC2 adds 2 x 500 = 1000 ms.
            pending.pauseMs += qint64(head - LongPause) * LongPauseUnitMs;
            continue;
        } else if (head < Babble) {
            afterCommand = true;
            continue;
        } else {
            // Babble takes all the remaining bytes, possibly none, and ends parsing.
            pending.bytes = QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(size - at));
            pending.babble = true;
            at = size;
        }
        pending.afterCommand = afterCommand;
        script.segments.append(pending);
        pending = Segment{};
    }
    return script;
}

QByteArray LoggerScript::encode() const
{
    QByteArray out;
    std::uint8_t mode = static_cast<std::uint8_t>(session);
    if (afterWrite)
        mode |= ReadBackBit;
    if (failAfterBytes)
        mode |= FailureBit;
    out.append(char(mode));
    // parse reads 0 as 32 kByte, so 32 is written as 0; other sizes are written in 32 kByte units.
    out.append(char(eepromKBytes == 32 ? 0 : eepromKBytes / 32));
    if (failAfterBytes)
        out.append(char(*failAfterBytes >> 8)).append(char(*failAfterBytes & 0xFF));

    bool held = false;
    for (const Segment& segment : segments) {
        // One hold head before the first held segment is enough, because parse keeps the flag for
        // all segments after it.
        if (segment.afterCommand && !held) {
            out.append(char(HoldForCommand));
            held = true;
        }
        qint64 pause = segment.pauseMs;
        // Each long head carries at most 47 units (0xC0 + 47 = 0xEF) and each short head at most
        // 63 ms (0xBF). 1250 ms becomes 0xC2 for 1000 ms, then 63, 63, 63 and 61 ms for the
        // remaining 250.
        for (; pause >= LongPauseUnitMs; pause -= std::min<qint64>(pause / LongPauseUnitMs, 47) * LongPauseUnitMs)
            out.append(char(LongPause + std::min<qint64>(pause / LongPauseUnitMs, 47)));
        for (; pause > 0; pause -= std::min<qint64>(pause, 63))
            out.append(char(ShortPause + std::min<qint64>(pause, 63)));
        // parse gives babble the rest of the input, so nothing after it could be read back;
        // encoding stops here.
        if (segment.babble) {
            out.append(char(Babble)).append(segment.bytes);
            break;
        }
        // Pieces of at most 128 bytes with head = size - 1: 300 bytes become 128, 128 and 44
        // bytes, led by 0x7F, 0x7F and 0x2B.
        for (qsizetype from = 0; from < segment.bytes.size(); from += MaxLiteral) {
            const QByteArray piece = segment.bytes.mid(from, MaxLiteral);
            out.append(char(piece.size() - 1)).append(piece);
        }
    }
    return out;
}

} // namespace vantrel::fuzz
