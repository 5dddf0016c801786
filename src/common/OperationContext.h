// What a protocol step needs from whoever runs it: the two status panels,
// sleeping, a clock for the bounded waits, and a chance to keep the window
// painted. The window, the command line and the tests each supply their own.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>

namespace vantrel {

enum class StatusPanel { Connection = 0, Message = 1 };

class OperationContext {
public:
    virtual ~OperationContext() = default;

    // Sets the panel's text and shows it at once.
    virtual void showStatus(StatusPanel panel, const QString& text) = 0;
    virtual QString statusText(StatusPanel panel) const = 0;
    // The count of records so far, in the connection panel; once per record
    // of a download, so a context may keep the number and form the text later.
    virtual void showRecordCount(std::int32_t count) { showStatus(StatusPanel::Connection, QString::number(count)); }

    virtual void sleepMs(int milliseconds) = 0;
    // Monotonic milliseconds; only differences matter.
    virtual qint64 nowMs() = 0;

    // Called while a blocking loop waits for the line; lets a window repaint.
    virtual void keepResponsive() {}
};

// A context without a window: keeps the texts, sleeps for real.
class PlainOperationContext : public OperationContext {
public:
    void showStatus(StatusPanel panel, const QString& text) override;
    QString statusText(StatusPanel panel) const override;
    void sleepMs(int milliseconds) override;
    qint64 nowMs() override;

private:
    QString texts_[2];
};

} // namespace vantrel
