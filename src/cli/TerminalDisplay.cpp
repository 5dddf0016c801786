/*
 * Writes the command line's display to a stream while keeping track of one open line, either a
 * status text or a progress line, and what is shown on it. status adds to or replaces that line,
 * progress redraws it with a carriage return, and error and finish close it first. TerminalContext
 * sends status texts to the display and asks DownloadProgress to bring its line up to date first.
 * DownloadProgress builds that line with progressLine, at most once per redraw interval unless the
 * header or a status forces it.
 */
#include "TerminalDisplay.h"

#include "TerminalText.h"

#include <QStringList>

#include <algorithm>

namespace vantrel::cli {

void TerminalDisplay::write(const QString& text)
{
    // Flushed at once so a line without its newline still shows.
    out_ << text.toLocal8Bit().constData();
    out_.flush();
}

void TerminalDisplay::endLine()
{
    if (open_ != OpenLine::None)
        write("\n");
    open_ = OpenLine::None;
    shown_.clear();
}

void TerminalDisplay::status(const QString& text)
{
    if (!interactive_)
        return;
    // With "detecting <" open, the text "detecting <<" writes only the new "<".
    if (open_ == OpenLine::Status && !shown_.isEmpty() && text.startsWith(shown_)) {
        write(text.mid(shown_.size()));
    } else {
        endLine();
        write(text);
    }
    open_ = OpenLine::Status;
    shown_ = text;
}

void TerminalDisplay::progress(const QString& line)
{
    if (!interactive_)
        return;
    if (open_ == OpenLine::Progress) {
        // Blanks over what a longer line before left behind.
        write("\r" + line.leftJustified(shown_.size()));
    } else {
        endLine();
        write(line);
    }
    open_ = OpenLine::Progress;
    shown_ = line;
}

void TerminalDisplay::error(const QString& text)
{
    // Compared before endLine clears the shown text.
    const bool alreadyShown = open_ == OpenLine::Status && shown_ == text;
    endLine();
    if (alreadyShown)
        return;
    // An error may quote a file; only its own line breaks stay.
    QStringList lines = text.split('\n');
    for (QString& line : lines)
        line = terminalText(line);
    write(lines.join('\n') + "\n");
}

void TerminalDisplay::finish()
{
    endLine();
}

void TerminalContext::showStatus(StatusPanel panel, const QString& text)
{
    PlainOperationContext::showStatus(panel, text);
    if (progress_) {
        // The record count is on the progress line.
        if (panel == StatusPanel::Connection)
            return;
        progress_->drawLatest();
        // The window's prompt to save: here the command saves by itself and
        // says what it wrote.
        if (text.endsWith(QLatin1String(DataSetsReadSuffix)))
            return;
    }
    display_.status(text);
}

namespace {

QString duration(qint64 seconds)
{
    const auto twoDigits = [](qint64 n) { return QString::number(n).rightJustified(2, '0'); };
    // 3725 seconds give "1:02:05"; 125 give "2:05".
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
    return QString::number(seconds / 60) + ":" + twoDigits(seconds % 60);
}

} // namespace

QString progressLine(std::int32_t records, qint64 bytes, qint64 budget, qint64 elapsedMs)
{
    constexpr int BarWidth = 20;
    // A zero budget shows 0 percent instead of dividing by zero.
    const qint64 percent = budget > 0 ? std::clamp<qint64>(bytes * 100 / budget, 0, 100) : 0;
    const int filled = static_cast<int>(percent * BarWidth / 100);
    QString left = "--:-- left";
    if (bytes > 0 && elapsedMs > 0) {
        // The remaining bytes at the rate so far, rounded up to whole seconds: 8932 of 33000 bytes
        // after 2200 ms gives 24068 × 2200 / 8932 = 5928 ms, shown as "0:06 left".
        const qint64 remainingMs = std::max<qint64>(budget - bytes, 0) * elapsedMs / bytes;
        left = duration((remainingMs + 999) / 1000) + " left";
    }
    return QString("[%1%2] %3 records %4/%5 bytes %6")
        .arg(QString(filled, '#'), QString(BarWidth - filled, '-'))
        .arg(records, 6)
        .arg(bytes, 8)
        .arg(budget)
        .arg(left);
}

void DownloadProgress::headerRead(const DataHeader& header, std::int32_t byteBudget)
{
    recordBytes_ = recordWireSize(header);
    budget_ = byteBudget;
    startMs_ = context_.nowMs();
    headerSeen_ = true;
    draw();
}

void DownloadProgress::recordStored(const FlightData&, std::int32_t r)
{
    // r counts from zero, so the count is one more.
    records_ = r + 1;
    if (context_.nowMs() - drawnMs_ >= RedrawIntervalMs)
        draw();
}

void DownloadProgress::drawLatest()
{
    if (headerSeen_)
        draw();
}

void DownloadProgress::draw()
{
    if (!display_.interactive())
        return;
    drawnMs_ = context_.nowMs();
    // The bytes are estimated as records times the size of one record on the wire.
    display_.progress(progressLine(records_, qint64(records_) * recordBytes_, budget_, drawnMs_ - startMs_));
}

} // namespace vantrel::cli
