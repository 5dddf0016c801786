/*
 * Runs a LoggerDevice behind a Linux pseudo-terminal, so a program can open the slave device as
 * the logger's serial port. A worker thread loops on ppoll over an eventfd, which stop uses to end
 * it, and the master side. It notices when a program opens the device and switches the device on
 * after switchOnDelayMs. It feeds the bytes read into the device and hands each resulting schedule
 * to LineWriter, which writes it paced at LineBytesPerSecond or as fast as the terminal takes it.
 * One mutex guards all shared state during each pass of the loop, but not while waiting. Closing
 * the device switches the logger off, and an announcement left unacknowledged for repowerAfterMs
 * switches it off and on again.
 */
#include "sim/PtyLoggerHost.h"

#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vantrel::sim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a closed device is looked at for a program opening it.
constexpr auto OpenPollInterval = 10ms;
// Paced output is written in batches at most this far apart: far below the 20 ms that a
// reader takes for silence.
constexpr auto PacingStep = 2ms;
// Caps each write of an endless burst, so a loop that has fallen behind catches up at most 4096
// bytes per pass instead of building one huge chunk.
constexpr qint64 EndlessBatch = 4096;

// Reads errno, so it must run straight after the failing call, before anything else can change
// errno.
[[noreturn]] void throwSystemError(const QString &what)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, reason).toStdString());
}

// Bytes times 10^9, divided by the rate, in nanoseconds; integer division rounds down.
Clock::duration lineTimeOf(qint64 bytes)
{
    return std::chrono::nanoseconds(bytes * 1'000'000'000 / PtyLoggerHost::LineBytesPerSecond);
}

// The +1 makes the first byte due the moment a burst starts, with elapsed 0 giving 1 byte. Byte
// k+1 becomes due once k bytes' line time has passed.
qint64 bytesDueAfter(Clock::duration elapsed)
{
    return std::chrono::nanoseconds(elapsed).count() * PtyLoggerHost::LineBytesPerSecond / 1'000'000'000 + 1;
}

// Puts the bursts on the line: paced at the line's rate, or as fast as the pseudo-terminal
// takes them. Endless bursts are always paced. A pause runs from the moment the bytes before
// it were on the line.
class LineWriter {
public:
    explicit LineWriter(bool unthrottled)
        : unthrottled_(unthrottled)
    {
    }

    // Only a burst arriving at an empty queue starts at once. Its pause counts from the later of
    // the line's last idle time and now, so a burst after long silence never starts in the past. A
    // later burst waits until pump finishes the one ahead and calls startFront.
    void append(const Burst &burst, Clock::time_point now)
    {
        queue_.push_back(burst);
        if (queue_.size() == 1) {
            lineIdleSince_ = std::max(lineIdleSince_, now);
            startFront();
        }
    }

    void clear()
    {
        queue_.clear();
        blocked_ = false;
    }

    // Writes what is due by now; returns the number of bytes of finite bursts written.
    qint64 pump(int fd, Clock::time_point now)
    {
        blocked_ = false;
        qint64 finiteWritten = 0;
        while (!queue_.empty() && now >= frontStart_) {
            const Burst &front = queue_.front();
            const qint64 size = front.bytes.size();
            qint64 due = paced(front) ? bytesDueAfter(now - frontStart_) : size;
            if (!front.endless)
                due = std::min(due, size);
            qint64 wanted = due - frontSent_;
            if (front.endless)
                wanted = std::min(wanted, EndlessBatch);
            if (wanted > 0) {
                const QByteArray chunk = front.endless ? repeated(front.bytes, frontSent_, wanted)
                                                       : front.bytes.mid(frontSent_, wanted);
                const ssize_t written = ::write(fd, chunk.constData(), size_t(chunk.size()));
                if (written > 0) {
                    frontSent_ += written;
                    if (!front.endless)
                        finiteWritten += written;
                }
                if (written < wanted) {
                    blocked_ = true;
                    break;
                }
            }
            if (front.endless || frontSent_ < size)
                break;
            // A paced burst ends when its last byte would have been on the line even if pump ran
            // late, so the next pause does not stretch; an unthrottled one ends now.
            lineIdleSince_ = paced(front) ? frontStart_ + lineTimeOf(size) : now;
            queue_.pop_front();
            startFront();
        }
        return finiteWritten;
    }

    // Set after a write that the pseudo-terminal did not take in full: wait for room.
    bool waitsForRoom() const { return blocked_; }

    // When pump() has something to write next, unless it waits for room or has nothing.
    std::optional<Clock::time_point> nextDue(Clock::time_point now) const
    {
        if (queue_.empty() || blocked_)
            return std::nullopt;
        if (now < frontStart_)
            return frontStart_;
        if (!paced(queue_.front()))
            return now;
        return std::max(frontStart_ + lineTimeOf(frontSent_), now + PacingStep);
    }

    // Finite bytes queued but not yet written; an endless front adds nothing. The worker uses this
    // to place a dump's start and to tell when an announcement is fully written.
    qint64 pendingFiniteBytes() const
    {
        qint64 pending = 0;
        for (const Burst &burst : queue_) {
            if (!burst.endless)
                pending += burst.bytes.size();
        }
        if (!queue_.empty() && !queue_.front().endless)
            pending -= frontSent_;
        return pending;
    }

private:
    bool paced(const Burst &burst) const { return !unthrottled_ || burst.endless; }

    void startFront()
    {
        frontSent_ = 0;
        if (!queue_.empty())
            frontStart_ = lineIdleSince_ + std::chrono::milliseconds(queue_.front().pauseBeforeMs);
    }

    // Indexing by the total already sent continues the pattern where the last batch stopped: with
    // 8 bytes and from = 4100, it starts at pattern byte 4.
    static QByteArray repeated(const QByteArray &pattern, qint64 from, qint64 count)
    {
        QByteArray out;
        out.reserve(count);
        for (qint64 i = 0; i < count; ++i)
            out.append(pattern[(from + i) % pattern.size()]);
        return out;
    }

    const bool unthrottled_;
    std::deque<Burst> queue_;
    qint64 frontSent_ = 0;
    Clock::time_point frontStart_;
    Clock::time_point lineIdleSince_;
    bool blocked_ = false;
};

// A due time already past gives a zero timeout, so ppoll returns immediately.
timespec timespecUntil(Clock::time_point when, Clock::time_point now)
{
    const auto wait = std::chrono::nanoseconds(std::max(when - now, Clock::duration::zero()));
    return timespec{time_t(wait.count() / 1'000'000'000), long(wait.count() % 1'000'000'000)};
}

// Comma-separated decimal bytes, for the log's "configuration written" line.
QString blockText(const ConfigBlock &config)
{
    QStringList bytes;
    for (quint8 byte : config)
        bytes << QString::number(byte);
    return bytes.join(u',');
}

} // namespace

// Holds all host state. The public fields are read by PtyLoggerHost's accessors under mutex_, and
// run changes them only while holding it.
class PtyLoggerHost::Worker {
public:
    explicit Worker(HostOptions options)
        : options_(std::move(options))
        , device_(options_.device)
        , writer_(options_.unthrottled)
    {
    }

    ~Worker() { stop(); }

    void start();
    void stop();

    mutable std::mutex mutex_;
    HostOptions options_;
    LoggerDevice device_;
    QString devicePath_;
    QByteArray received_;
    int switchOns_ = 0;
    bool switchedOn_ = false;
    bool dumpActive_ = false;
    // dumpStartsAt_ and finiteWritten_ share one count of finite bytes, so their difference is how
    // far the dump has got.
    qint64 dumpStartsAt_ = 0;   // in finite bytes written since start()
    qint64 dumpBytesSent_ = 0;
    qint64 finiteWritten_ = 0;

private:
    enum class Line { Closed, Opened, On };

    void run();
    bool deviceHeldOpen() const;
    void readFromTool(Clock::time_point now, QStringList &events);
    void queue(const Schedule &schedule, Clock::time_point now, QStringList &events);
    void writeDue(Clock::time_point now);
    void repowerWhenUnanswered(Clock::time_point now, QStringList &events);
    void openPseudoTerminal();
    void placeLink();
    void removeLink();

    LineWriter writer_;
    Line line_ = Line::Closed;
    Clock::time_point switchOnAt_;
    std::optional<Clock::time_point> repowerAt_;
    int masterFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
};

// The order matters: placeLink needs devicePath_ from the pseudo-terminal, and the thread starts
// last, so a throw leaves no thread running.
void PtyLoggerHost::Worker::start()
{
    openPseudoTerminal();
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0)
        throwSystemError(QStringLiteral("eventfd"));
    placeLink();
    thread_ = std::thread([this] { run(); });
}

void PtyLoggerHost::Worker::openPseudoTerminal()
{
    // Non-blocking, so read returns EAGAIN when drained and write returns short instead of
    // stalling the loop.
    masterFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (masterFd_ < 0)
        throwSystemError(QStringLiteral("posix_openpt"));
    ::fcntl(masterFd_, F_SETFD, FD_CLOEXEC);
    if (::grantpt(masterFd_) != 0 || ::unlockpt(masterFd_) != 0)
        throwSystemError(QStringLiteral("grantpt/unlockpt"));
    char name[128];
    if (::ptsname_r(masterFd_, name, sizeof name) != 0)
        throwSystemError(QStringLiteral("ptsname"));
    devicePath_ = QString::fromLocal8Bit(name);

    // Raw, so that no byte value is translated or echoed. Opening and closing the device once
    // ourselves also makes the master report a hang-up from now on while nobody holds it open.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        throwSystemError(devicePath_);
    termios settings{};
    ::tcgetattr(slave, &settings);
    ::cfmakeraw(&settings);
    // CLOCAL ignores modem lines and CREAD enables receiving, so the device reads data without
    // carrier signals.
    settings.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&settings, B38400);
    ::cfsetospeed(&settings, B38400);
    const int rc = ::tcsetattr(slave, TCSANOW, &settings);
    ::close(slave);
    if (rc != 0)
        throwSystemError(QStringLiteral("tcsetattr ") + devicePath_);
}

// Replaces only an existing symbolic link; any other file at the path makes it throw instead of
// being deleted.
void PtyLoggerHost::Worker::placeLink()
{
    if (options_.linkPath.isEmpty())
        return;
    const QByteArray link = options_.linkPath.toLocal8Bit();
    struct stat status{};
    if (::lstat(link.constData(), &status) == 0) {
        if (!S_ISLNK(status.st_mode))
            throw std::runtime_error((options_.linkPath + QStringLiteral(" exists and is not a link")).toStdString());
        ::unlink(link.constData());
    }
    if (::symlink(devicePath_.toLocal8Bit().constData(), link.constData()) != 0)
        throwSystemError(options_.linkPath);
}

// Unlinks only while the link still points at this device, so a link re-pointed elsewhere is left
// in place.
void PtyLoggerHost::Worker::removeLink()
{
    if (options_.linkPath.isEmpty() || devicePath_.isEmpty())
        return;
    const QByteArray link = options_.linkPath.toLocal8Bit();
    char target[256];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length > 0 && QByteArray(target, length) == devicePath_.toLocal8Bit())
        ::unlink(link.constData());
}

// Writing to the eventfd wakes ppoll, and run returns on it. Joining before closing keeps the
// thread from using closed descriptors. A second call, including the destructor's, finds no
// joinable thread and descriptors already at -1.
void PtyLoggerHost::Worker::stop()
{
    if (thread_.joinable()) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    removeLink();
    for (int *fd : {&masterFd_, &wakeFd_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// A zero-timeout poll: the master reports POLLHUP while no program holds the slave open.
bool PtyLoggerHost::Worker::deviceHeldOpen() const
{
    pollfd master{masterFd_, POLLIN, 0};
    ::poll(&master, 1, 0);
    return (master.revents & POLLHUP) == 0;
}

// Drains the master. Every byte lands in received_, even before switch-on, but only reaches the
// device once the line is On. Any byte from the tool cancels a pending repower, which
// repowerWhenUnanswered re-arms from now if no acknowledgement came.
void PtyLoggerHost::Worker::readFromTool(Clock::time_point now, QStringList &events)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(masterFd_, buffer, sizeof buffer);
        if (count <= 0)
            return;  // nothing more (EAGAIN), or the device was closed (EIO)
        const QByteArrayView bytes(buffer, count);
        received_.append(bytes);
        if (line_ != Line::On)
            continue;
        repowerAt_.reset();
        const ConfigBlock before = device_.config();
        const Schedule answer = device_.receive(bytes);
        if (device_.config() != before)
            events << QStringLiteral("configuration written, now %1").arg(blockText(device_.config()));
        queue(answer, now, events);
    }
}

// The dump's first byte goes out once everything already written and still queued is out. With 100
// bytes written and 20 pending, it starts at 120, and 150 written later means 30 dump bytes sent.
void PtyLoggerHost::Worker::queue(const Schedule &schedule, Clock::time_point now, QStringList &events)
{
    for (const Burst &burst : schedule) {
        if (burst.startsDump) {
            dumpActive_ = true;
            dumpStartsAt_ = finiteWritten_ + writer_.pendingFiniteBytes();
            dumpBytesSent_ = 0;
            const std::optional<Dump> &dump = device_.lastDump();
            events << (dump ? QStringLiteral("sending %1 records of %2 bytes, budget %3")
                                  .arg(dump->records.size()).arg(dump->recordSize).arg(dump->byteBudget())
                            : QStringLiteral("sending no start byte"));
        }
        writer_.append(burst, now);
    }
}

// The count is clamped at 0 while bytes queued ahead of the dump are still going out.
void PtyLoggerHost::Worker::writeDue(Clock::time_point now)
{
    finiteWritten_ += writer_.pump(masterFd_, now);
    if (dumpActive_)
        dumpBytesSent_ = std::max<qint64>(0, finiteWritten_ - dumpStartsAt_);
}

// Acts only while the device has announced, has not had a single acknowledgement byte and has
// nothing finite left to write. On expiry the line goes back to Opened, so run switches the device
// on again after switchOnDelayMs, with a fresh announcement and a higher switch-on count.
void PtyLoggerHost::Worker::repowerWhenUnanswered(Clock::time_point now, QStringList &events)
{
    if (options_.repowerAfterMs <= 0 || !device_.awaitsAcknowledgement() || writer_.pendingFiniteBytes() > 0) {
        repowerAt_.reset();
        return;
    }
    // The time runs from the announcement's last byte on the line.
    if (!repowerAt_)
        repowerAt_ = now + std::chrono::milliseconds(options_.repowerAfterMs);
    // Until the deadline, run's wait includes repowerAt_ so the loop wakes in time.
    if (now < *repowerAt_)
        return;
    repowerAt_.reset();
    events << QStringLiteral("no answer: switched off and on again");
    device_.switchOff();
    writer_.clear();
    switchedOn_ = false;
    line_ = Line::Opened;
    switchOnAt_ = now + std::chrono::milliseconds(options_.switchOnDelayMs);
}

// Each pass works out under the lock what to wait for, waits without the lock so the accessors are
// not blocked, then acts under the lock. With no deadline, ppoll waits until tool bytes, room to
// write or stop arrive.
void PtyLoggerHost::Worker::run()
{
    for (;;) {
        pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {masterFd_, 0, 0}};
        nfds_t watched = 1;
        std::optional<Clock::time_point> wakeAt;
        Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(mutex_);
            if (line_ == Line::Closed) {
                // A closed device reports its hang-up at once; look at it now and then instead.
                wakeAt = now + OpenPollInterval;
            } else {
                watched = 2;
                // POLLOUT is watched only after a short write; otherwise a writable master would
                // wake the loop continuously.
                fds[1].events = short(POLLIN | (writer_.waitsForRoom() ? POLLOUT : 0));
                wakeAt = line_ == Line::Opened ? std::optional(switchOnAt_) : writer_.nextDue(now);
                if (line_ == Line::On && repowerAt_ && (!wakeAt || *repowerAt_ < *wakeAt))
                    wakeAt = repowerAt_;
            }
        }
        const timespec timeout = wakeAt ? timespecUntil(*wakeAt, now) : timespec{};
        // Any ppoll error other than an interrupting signal ends the thread.
        if (::ppoll(fds, watched, wakeAt ? &timeout : nullptr, nullptr) < 0 && errno != EINTR)
            return;
        if (fds[0].revents != 0)
            return;

        now = Clock::now();
        QStringList events;
        {
            std::lock_guard lock(mutex_);
            if (line_ == Line::Closed) {
                if (deviceHeldOpen()) {
                    line_ = Line::Opened;
                    switchOnAt_ = now + std::chrono::milliseconds(options_.switchOnDelayMs);
                    events << QStringLiteral("device opened");
                }
            } else {
                readFromTool(now, events);
                // Tool bytes were read above, so the last bytes before a close still land in
                // received_. A hang-up then resets the device, the writer and the dump progress
                // for the next open.
                if (fds[1].revents & (POLLHUP | POLLERR)) {
                    if (line_ == Line::On)
                        events << QStringLiteral("switched off");
                    line_ = Line::Closed;
                    repowerAt_.reset();
                    device_.switchOff();
                    writer_.clear();
                    switchedOn_ = false;
                    dumpActive_ = false;
                } else {
                    // The device's announcement is queued from now, so its pause counts from the
                    // switch-on.
                    if (line_ == Line::Opened && now >= switchOnAt_) {
                        line_ = Line::On;
                        switchedOn_ = true;
                        ++switchOns_;
                        events << QStringLiteral("switched on");
                        queue(device_.switchOn(), now, events);
                    }
                    if (line_ == Line::On) {
                        writeDue(now);
                        repowerWhenUnanswered(now, events);
                    }
                }
            }
        }
        // Events are collected under the lock and logged after it is released, so the callback can
        // call the host's locking accessors.
        if (options_.log) {
            for (const QString &event : events)
                options_.log(event);
        }
    }
}

// Builds the LoggerDevice at once, so an invalid setup throws here, but nothing is opened until
// start.
PtyLoggerHost::PtyLoggerHost(HostOptions options)
    : worker_(std::make_unique<Worker>(std::move(options)))
{
}

// The Worker's destructor calls stop, which ends the thread and removes the link.
PtyLoggerHost::~PtyLoggerHost() = default;

void PtyLoggerHost::start()
{
    worker_->start();
}

void PtyLoggerHost::stop()
{
    worker_->stop();
}

// Empty until start has opened the pseudo-terminal.
QString PtyLoggerHost::devicePath() const
{
    std::lock_guard lock(worker_->mutex_);
    return worker_->devicePath_;
}

ConfigBlock PtyLoggerHost::configBlock() const
{
    std::lock_guard lock(worker_->mutex_);
    return worker_->device_.config();
}

QByteArray PtyLoggerHost::receivedBytes() const
{
    std::lock_guard lock(worker_->mutex_);
    return worker_->received_;
}

// Trims the records to those whose bytes were all handed to the pseudo-terminal; this counts bytes
// written, not bytes the program has read.
std::optional<Dump> PtyLoggerHost::sentDump() const
{
    std::lock_guard lock(worker_->mutex_);
    std::optional<Dump> dump = worker_->device_.lastDump();
    if (dump)
        dump->records = dump->recordsWithin(worker_->dumpBytesSent_);
    return dump;
}

int PtyLoggerHost::switchOnCount() const
{
    std::lock_guard lock(worker_->mutex_);
    return worker_->switchOns_;
}

// Cleared by a close or a repower; switchOnCount keeps counting every switch-on.
bool PtyLoggerHost::isSwitchedOn() const
{
    std::lock_guard lock(worker_->mutex_);
    return worker_->switchedOn_;
}

} // namespace vantrel::sim
