// What the command line shows on standard error: on a terminal the status
// texts as they come and a progress line redrawn in place; always the errors
// and warnings.
#pragma once

#include "common/OperationContext.h"
#include "data/Download.h"

#include <QString>

#include <functional>
#include <ostream>

namespace vantrel::cli {

class TerminalDisplay {
public:
    TerminalDisplay(std::ostream& out, bool interactive) : out_(out), interactive_(interactive) {}

    bool interactive() const { return interactive_; }

    // A status text on a line of its own; one that extends the text on the
    // open line (the detection's "<" marks) adds only its new end.
    void status(const QString& text);
    // Redraws the progress line in place.
    void progress(const QString& line);
    // Errors and warnings, terminal or not, their lines as terminalText().
    // When the open status line says exactly this already, it is not said
    // twice.
    void error(const QString& text);
    // Ends the open line.
    void finish();

private:
    enum class OpenLine { None, Status, Progress };

    void write(const QString& text);
    void endLine();

    std::ostream& out_;
    const bool interactive_;
    OpenLine open_ = OpenLine::None;
    QString shown_;
};

// "[#####---------------]   812 records   8932/33000 bytes   0:06 left":
// the time left from the bytes still in the budget at the rate so far.
QString progressLine(std::int32_t records, qint64 bytes, qint64 budget, qint64 elapsedMs);

// Draws the progress line while the records come (at most every 100 ms) and
// tells the download when to stop.
class DownloadProgress : public DownloadObserver {
public:
    static constexpr qint64 RedrawIntervalMs = 100;

    DownloadProgress(TerminalDisplay& display, OperationContext& context, std::function<bool()> stop)
        : display_(display), context_(context), stop_(std::move(stop))
    {
    }

    void headerRead(const DataHeader& header, std::int32_t byteBudget) override;
    void recordStored(const FlightData& flight, std::int32_t r) override;
    bool stopRequested() const override { return stop_(); }
    // Brings the line up to the latest record, once the header is in.
    void drawLatest();

private:
    void draw();

    TerminalDisplay& display_;
    OperationContext& context_;
    std::function<bool()> stop_;
    int recordBytes_ = 0;
    std::int32_t budget_ = 0;
    std::int32_t records_ = 0;
    qint64 startMs_ = 0;
    qint64 drawnMs_ = 0;
    bool headerSeen_ = false;
};

// The operation context of the command line: real sleeps and clock, status
// texts on the display. While a download shows its progress line, that line
// tells the record count of the first panel, and is brought up to date
// before the next status text ends it.
class TerminalContext : public PlainOperationContext {
public:
    explicit TerminalContext(TerminalDisplay& display) : display_(display) {}

    void showStatus(StatusPanel panel, const QString& text) override;
    // nullptr when no download runs.
    void setProgress(DownloadProgress* progress) { progress_ = progress; }

private:
    TerminalDisplay& display_;
    DownloadProgress* progress_ = nullptr;
};

} // namespace vantrel::cli
