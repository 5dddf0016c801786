// The operation context of the window: status texts show at once, and the
// waits of a blocking loop keep the window painted without taking input.
#pragma once

#include "common/OperationContext.h"

#include <QElapsedTimer>

namespace vantrel {

class StatusBar;

class WindowOperationContext : public OperationContext {
public:
    // How often a busy loop lets the window repaint.
    static constexpr int ResponsiveIntervalMs = 40;

    explicit WindowOperationContext(StatusBar& statusBar);

    void showStatus(StatusPanel panel, const QString& text) override;
    QString statusText(StatusPanel panel) const override;
    // Sleeps while Qt goes on painting and delivering non-input events.
    void sleepMs(int milliseconds) override;
    qint64 nowMs() override;
    void keepResponsive() override;

private:
    StatusBar& statusBar_;
    QElapsedTimer clock_;
    qint64 lastResponsiveMs_ = 0;
};

} // namespace vantrel
