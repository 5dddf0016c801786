#include "ScriptedLink.h"

#include "common/Errors.h"

#include <algorithm>

namespace vantrel::test {

qint64 ScriptedLink::scriptEndUs() const
{
    return pending_.empty() ? clock_.nowUs : std::max(pending_.back().atUs, clock_.nowUs);
}

void ScriptedLink::schedule(qint64 startUs, const QByteArray& bytes)
{
    const auto firstNew = static_cast<std::ptrdiff_t>(pending_.size());
    qint64 at = startUs;
    for (char byte : bytes) {
        at += ByteTimeUs;
        pending_.push_back({at, static_cast<std::uint8_t>(byte)});
    }
    // Both runs are in time order; merging keeps equal moments in script order.
    std::inplace_merge(pending_.begin(), pending_.begin() + firstNew, pending_.end(),
                       [](const Arrival& a, const Arrival& b) { return a.atUs < b.atUs; });
}

ScriptedLink& ScriptedLink::send(const QByteArray& bytes, qint64 afterMs)
{
    schedule(scriptEndUs() + afterMs * 1000, bytes);
    return *this;
}

ScriptedLink& ScriptedLink::sendAt(qint64 atMs, const QByteArray& bytes)
{
    schedule(atMs * 1000, bytes);
    return *this;
}

void ScriptedLink::onWrite(std::uint8_t trigger, const QByteArray& bytes, qint64 afterMs)
{
    triggers_.push_back({trigger, bytes, afterMs});
}

int ScriptedLink::read(std::uint8_t* buffer, int maxBytes)
{
    if (!open_)
        throw PortError("ReadFile function failed", 9);
    ++reads_;
    const qint64 deadline = clock_.nowUs + 20'000;
    if (pending_.empty() || pending_.front().atUs > clock_.nowUs) {
        // Nothing waiting: wait for the first arrival, at most 20 ms.
        if (pending_.empty() || pending_.front().atUs > deadline) {
            clock_.nowUs = deadline;
            return 0;
        }
        clock_.nowUs = pending_.front().atUs;
    }
    int count = 0;
    while (count < maxBytes && !pending_.empty() && pending_.front().atUs <= clock_.nowUs) {
        if (failAfter_ && delivered_ >= *failAfter_)
            throw PortError("ReadFile function failed", 5);
        buffer[count++] = pending_.front().byte;
        pending_.pop_front();
        ++delivered_;
    }
    return count;
}

int ScriptedLink::write(const std::uint8_t* data, int count)
{
    if (!open_)
        throw PortError("WriteFile function failed", 9);
    for (int i = 0; i < count; ++i) {
        written_.append(static_cast<char>(data[i]));
        operations_.append(QString("write 0x%1").arg(data[i], 2, 16, QChar('0')));
        for (const Trigger& trigger : triggers_)
            if (trigger.byte == data[i])
                schedule(std::max(clock_.nowUs, scriptEndUs()) + trigger.afterMs * 1000, trigger.answer);
    }
    return count;
}

void ScriptedLink::clear(bool input, bool output)
{
    if (!open_)
        throw PortError("PurgeComm function failed", 9);
    operations_.append(QString("clear%1%2").arg(input ? " in" : "", output ? " out" : ""));
    if (input)
        while (!pending_.empty() && pending_.front().atUs <= clock_.nowUs)
            pending_.pop_front();
}

int ScriptedLink::outputCount()
{
    clock_.nowUs += 10;
    return outputStuck_ ? 1 : 0;
}

void VirtualContext::showStatus(StatusPanel panel, const QString& text)
{
    texts_[static_cast<int>(panel)] = text;
    if (panel == StatusPanel::Message)
        messages_.append(text);
}

} // namespace vantrel::test
