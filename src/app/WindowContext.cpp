/*
 * Connects the operation context to the window's status bar and to a clock started at
 * construction. sleepMs and keepResponsive both let Qt paint while ignoring user input.
 */
#include "WindowContext.h"

#include "Widgets.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace vantrel {

WindowOperationContext::WindowOperationContext(StatusBar& statusBar) : statusBar_(statusBar)
{
    clock_.start();
}

void WindowOperationContext::showStatus(StatusPanel panel, const QString& text)
{
    statusBar_.showPanelText(static_cast<int>(panel), text);
}

QString WindowOperationContext::statusText(StatusPanel panel) const
{
    return statusBar_.panelText(static_cast<int>(panel));
}

void WindowOperationContext::sleepMs(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Returns only when the timer quits the loop.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A keepResponsive call right after a sleep then does no extra event processing.
    lastResponsiveMs_ = nowMs();
}

qint64 WindowOperationContext::nowMs()
{
    return clock_.elapsed();
}

void WindowOperationContext::keepResponsive()
{
    // At most one round of event processing every 40 ms, however often this is called.
    if (nowMs() - lastResponsiveMs_ < ResponsiveIntervalMs)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    lastResponsiveMs_ = nowMs();
}

} // namespace vantrel
