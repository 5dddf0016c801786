// Plays the logger on a pseudo-terminal, on a thread of its own: it switches on a moment
// after a program opens the device, answers it through LoggerDevice, and counts as switched
// off when the program closes the device again.
#pragma once

#include "sim/LoggerDevice.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::sim {

struct HostOptions {
    DeviceSetup device;
    int switchOnDelayMs = 1000;  // from the device being opened to the logger switching on
    // An announcement nobody acknowledged while the device stays open: after this long the
    // logger is switched off and on again, as a pilot would, so a later detection finds it
    // (0: never).
    int repowerAfterMs = 3000;
    bool unthrottled = false;    // otherwise at the line's pace, 38400 8N1 = 3840 bytes/s
    QString linkPath;            // when set, a symlink to the device, made by start(), removed by stop()
    std::function<void(const QString &)> log;  // events as text, called from the host's thread
};

class PtyLoggerHost {
public:
    static constexpr int LineBytesPerSecond = 3840;

    explicit PtyLoggerHost(HostOptions options);
    ~PtyLoggerHost();
    PtyLoggerHost(const PtyLoggerHost &) = delete;
    PtyLoggerHost &operator=(const PtyLoggerHost &) = delete;

    // Opens the pseudo-terminal and starts the thread; throws std::runtime_error on failure.
    void start();
    // Ends the thread, closes the pseudo-terminal and removes the link. Safe to call twice.
    void stop();

    QString devicePath() const;

    // Thread-safe snapshots of what the logger holds and what crossed the line.
    ConfigBlock configBlock() const;
    QByteArray receivedBytes() const;  // every byte the tool sent, the logger on or off
    std::optional<Dump> sentDump() const;  // the latest dump, records as far as they went out
    int switchOnCount() const;
    bool isSwitchedOn() const;

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
};

} // namespace vantrel::sim
