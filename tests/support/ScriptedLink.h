// A byte link for protocol tests in virtual time: the logger's bytes arrive
// at scripted moments, reads wait by moving the virtual clock, and every
// byte the tool sends is recorded with its moment.
#pragma once

#include "common/OperationContext.h"
#include "serial/ByteLink.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::test {

struct VirtualClock {
    qint64 nowUs = 0;
    qint64 nowMs() const { return nowUs / 1000; }
    void advanceMs(qint64 ms) { nowUs += ms * 1000; }
};

class ScriptedLink : public ByteLink {
public:
    static constexpr qint64 ByteTimeUs = 260; // one byte at 38400 8N1
    static constexpr qint64 ReadWaitUs = 20'000; // a read waits this long for a first byte

    explicit ScriptedLink(VirtualClock& clock) : clock_(clock) {}

    // The logger sends `bytes` starting `afterMs` after the current end of
    // the script (or after now, if later), a byte every `byteTimeUs`: at the
    // line's pace unless it is told to talk slower.
    ScriptedLink& send(const QByteArray& bytes, qint64 afterMs = 0, qint64 byteTimeUs = ByteTimeUs);
    // Like send(), at an absolute virtual moment.
    ScriptedLink& sendAt(qint64 atMs, const QByteArray& bytes);
    // When the tool writes `trigger`, the logger answers with `bytes`.
    void onWrite(std::uint8_t trigger, const QByteArray& bytes, qint64 afterMs = 1, qint64 byteTimeUs = ByteTimeUs);
    // Reads fail with a port error once `count` bytes were delivered.
    void failAfterDelivered(qint64 count) { failAfter_ = count; }
    // The output queue never empties.
    void setOutputStuck(bool stuck) { outputStuck_ = stuck; }

    void open() override { open_ = true; ++opens_; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    int read(std::uint8_t* buffer, int maxBytes) override;
    int write(const std::uint8_t* data, int count) override;
    void clear(bool input, bool output) override;
    int outputCount() override;

    // What the tool has sent, and the operations it did, in order
    // ("write 0x53", "clear in out", ...).
    QByteArray written() const { return written_; }
    QStringList operations() const;
    int opens() const { return opens_; }
    qint64 delivered() const { return delivered_; }
    int reads() const { return reads_; }

private:
    // Bytes sent one after another: byte i arrives (i + 1) byte times after startUs.
    struct Burst {
        Burst(qint64 startUs, const QByteArray& bytes, qint64 byteTimeUs)
            : bytes(bytes), byteTimeUs(byteTimeUs), nextUs(startUs + byteTimeUs)
        {
        }

        QByteArray bytes;
        qint64 byteTimeUs;
        qsizetype next = 0; // the first byte not yet delivered or discarded
        qint64 nextUs;      // when it arrives

        qint64 endUs() const { return nextUs + (bytes.size() - 1 - next) * byteTimeUs; }
        bool finished() const { return next == bytes.size(); }
        // How many of the remaining bytes have arrived by the moment `us`.
        qsizetype arrivedBy(qint64 us) const;
        void skip(qsizetype count);
    };
    // A write or a clear, kept as it came; operations() words them.
    struct Operation {
        bool clear;
        std::uint8_t byte;
        bool input;
        bool output;
    };
    struct Trigger {
        std::uint8_t byte;
        QByteArray answer;
        qint64 afterMs;
        qint64 byteTimeUs;
    };

    qint64 scriptEndUs() const;
    void schedule(qint64 startUs, const QByteArray& bytes, qint64 byteTimeUs);
    // The burst whose next byte comes first (the earlier scheduled on a tie).
    Burst* earliest();
    void dropFinished();

    VirtualClock& clock_;
    std::vector<Burst> pending_; // in the order they were scheduled
    std::vector<Trigger> triggers_;
    QByteArray written_;
    std::vector<Operation> operations_;
    std::optional<qint64> failAfter_;
    qint64 delivered_ = 0;
    bool open_ = false;
    bool outputStuck_ = false;
    int opens_ = 0;
    int reads_ = 0;
};

// An operation context on the virtual clock that records every status text.
class VirtualContext : public OperationContext {
public:
    explicit VirtualContext(VirtualClock& clock) : clock_(clock) {}

    void showStatus(StatusPanel panel, const QString& text) override;
    QString statusText(StatusPanel panel) const override;
    void showRecordCount(std::int32_t count) override { recordCount_ = count; }
    void sleepMs(int milliseconds) override { clock_.advanceMs(milliseconds); }
    qint64 nowMs() override { return clock_.nowMs(); }

    // Every text panel 1 showed, in order.
    QStringList messages() const { return messages_; }

private:
    VirtualClock& clock_;
    QString texts_[2];
    std::optional<std::int32_t> recordCount_; // shown after texts_[Connection], when set
    QStringList messages_;
};

} // namespace vantrel::test
