/*
 * Serves the tool's port reads and writes from a script kept in virtual time: send(), sendAt() and
 * the onWrite() triggers schedule bursts, read() hands out the bytes that have arrived by the
 * virtual clock's moment and moves that clock when it must wait, write() and clear() record what
 * the tool did, and clear() discards arrived input. The clock is shared with VirtualContext, so
 * sleeps and reads move the same time. VirtualContext keeps the last text of each panel and every
 * message text.
 */
#include "ScriptedLink.h"

#include "common/Errors.h"

#include <algorithm>
#include <cstring>

namespace vantrel::test {

qsizetype ScriptedLink::Burst::arrivedBy(qint64 us) const
{
    // Byte i arrives at nextUs + i byte times, so at nextUs + 600 with 260 us bytes (600 / 260) +
    // 1 = 3 have arrived, never more than remain.
    return us < nextUs ? 0 : std::min<qint64>((us - nextUs) / byteTimeUs + 1, bytes.size() - next);
}

void ScriptedLink::Burst::skip(qsizetype count)
{
    next += count;
    // Moving nextUs with next keeps endUs() and later arrivals unchanged by a partial delivery.
    nextUs += count * byteTimeUs;
}

qint64 ScriptedLink::scriptEndUs() const
{
    // Starting from now makes send() with no burst pending begin after the present, not at a past
    // end.
    qint64 end = clock_.nowUs;
    for (const Burst& burst : pending_)
        end = std::max(end, burst.endUs());
    return end;
}

void ScriptedLink::schedule(qint64 startUs, const QByteArray& bytes, qint64 byteTimeUs)
{
    // An empty array schedules nothing, so it cannot move the script's end.
    if (!bytes.isEmpty())
        pending_.emplace_back(startUs, bytes, byteTimeUs);
}

ScriptedLink::Burst* ScriptedLink::earliest()
{
    Burst* first = nullptr;
    for (Burst& burst : pending_)
        if (!first || burst.nextUs < first->nextUs)
            first = &burst;
    return first;
}

void ScriptedLink::dropFinished()
{
    // Erasing invalidates pointers into pending_, so callers must look their burst up again
    // afterwards.
    std::erase_if(pending_, [](const Burst& burst) { return burst.finished(); });
}

ScriptedLink& ScriptedLink::send(const QByteArray& bytes, qint64 afterMs, qint64 byteTimeUs)
{
    schedule(scriptEndUs() + afterMs * 1000, bytes, byteTimeUs);
    return *this;
}

ScriptedLink& ScriptedLink::sendAt(qint64 atMs, const QByteArray& bytes)
{
    schedule(atMs * 1000, bytes, ByteTimeUs);
    return *this;
}

void ScriptedLink::onWrite(std::uint8_t trigger, const QByteArray& bytes, qint64 afterMs, qint64 byteTimeUs)
{
    triggers_.push_back({trigger, bytes, afterMs, byteTimeUs});
}

// A read returns only bytes arrived by the current moment; a read that waits jumps the clock to
// the first arrival, so it usually yields just that byte.
int ScriptedLink::read(std::uint8_t* buffer, int maxBytes)
{
    if (!open_)
        throw PortError("ReadFile function failed", 9);
    ++reads_;
    Burst* burst = earliest();
    if (!burst || burst->nextUs > clock_.nowUs) {
        // Nothing waiting: wait for the first arrival, at most 20 ms.
        if (!burst || burst->nextUs > clock_.nowUs + ReadWaitUs) {
            // Nothing arrives within the wait: e.g. a burst due 25 ms ahead costs this read 20 ms
            // and the next read jumps to it.
            clock_.nowUs += ReadWaitUs;
            return 0;
        }
        clock_.nowUs = burst->nextUs;
    }
    int count = 0;
    // The burst is looked up again after each step because dropFinished() may erase the one just
    // used.
    for (; count < maxBytes && burst && burst->nextUs <= clock_.nowUs; burst = earliest()) {
        if (failAfter_ && delivered_ >= *failAfter_)
            throw PortError("ReadFile function failed", 5);
        // A burst's arrived bytes go at once, unless another burst's bytes
        // arrived too: then byte by byte, in the order of their moments.
        const bool alone = std::none_of(pending_.begin(), pending_.end(), [&](const Burst& other) {
            return &other != burst && other.nextUs <= clock_.nowUs;
        });
        // One byte at a time, with earliest() picked anew, interleaves concurrent bursts by their
        // arrival moments.
        qint64 take = alone ? std::min<qint64>(burst->arrivedBy(clock_.nowUs), maxBytes - count) : 1;
        if (failAfter_)
            take = std::min(take, *failAfter_ - delivered_);
        std::memcpy(buffer + count, burst->bytes.constData() + burst->next, std::size_t(take));
        burst->skip(take);
        count += int(take);
        delivered_ += take;
        if (burst->finished())
            dropFinished();
    }
    return count;
}

int ScriptedLink::write(const std::uint8_t* data, int count)
{
    if (!open_)
        throw PortError("WriteFile function failed", 9);
    for (int i = 0; i < count; ++i) {
        written_.append(static_cast<char>(data[i]));
        operations_.push_back({false, data[i], false, false});
        // Every trigger matching the byte fires, and its answer queues after everything already
        // scripted.
        for (const Trigger& trigger : triggers_)
            if (trigger.byte == data[i])
                schedule(std::max(clock_.nowUs, scriptEndUs()) + trigger.afterMs * 1000, trigger.answer,
                         trigger.byteTimeUs);
    }
    return count;
}

void ScriptedLink::clear(bool input, bool output)
{
    if (!open_)
        throw PortError("PurgeComm function failed", 9);
    operations_.push_back({true, 0, input, output});
    // Only bytes that have arrived are discarded; bytes still on their way survive the clear, and
    // an output clear is only recorded.
    if (input) {
        for (Burst& burst : pending_)
            burst.skip(burst.arrivedBy(clock_.nowUs));
        dropFinished();
    }
}

QStringList ScriptedLink::operations() const
{
    QStringList words;
    for (const Operation& operation : operations_)
        words << (operation.clear
                      ? QString("clear%1%2").arg(operation.input ? " in" : "", operation.output ? " out" : "")
                      : QString("write 0x%1").arg(operation.byte, 2, 16, QChar('0')));
    return words;
}

int ScriptedLink::outputCount()
{
    // Each poll costs 10 us, so a loop waiting for the output queue to empty moves virtual time.
    clock_.nowUs += 10;
    return outputStuck_ ? 1 : 0;
}

void VirtualContext::showStatus(StatusPanel panel, const QString& text)
{
    // A new connection text drops the record count so the text itself shows again.
    texts_[static_cast<int>(panel)] = text;
    if (panel == StatusPanel::Connection)
        recordCount_.reset();
    if (panel == StatusPanel::Message)
        messages_.append(text);
}

QString VirtualContext::statusText(StatusPanel panel) const
{
    // While a record count is set it takes the connection panel's place.
    if (panel == StatusPanel::Connection && recordCount_)
        return QString::number(*recordCount_);
    return texts_[static_cast<int>(panel)];
}

} // namespace vantrel::test
