/*
 * Runs a context without a window: the texts are kept in memory by panel, and sleeping blocks the
 * calling thread.
 */
#include "OperationContext.h"

#include <QElapsedTimer>
#include <QThread>

namespace vantrel {

void PlainOperationContext::showStatus(StatusPanel panel, const QString& text)
{
    // The enum values 0 and 1 index the two texts.
    texts_[static_cast<int>(panel)] = text;
}

QString PlainOperationContext::statusText(StatusPanel panel) const
{
    return texts_[static_cast<int>(panel)];
}

void PlainOperationContext::sleepMs(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

qint64 PlainOperationContext::nowMs()
{
    // Started on the first call and shared by every context, so times count from that first call.
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace vantrel
