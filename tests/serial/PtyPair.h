// A raw pseudo-terminal pair: the test plays the device on the master side.
#pragma once

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair()
    {
        // O_NOCTTY keeps the master from becoming the test's controlling terminal; on any failure
        // the constructor returns early, slavePath_ stays empty and valid() reports false.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        slavePath_ = QString::fromLocal8Bit(::ptsname(master_));
        // Raw mode switches off echo, newline translation and line buffering, so bytes pass
        // unchanged in both directions.
        termios settings{};
        ::tcgetattr(master_, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(master_, TCSANOW, &settings);
    }
    ~PtyPair() { closeMaster(); }

    bool valid() const { return master_ >= 0 && !slavePath_.isEmpty(); }
    QString slavePath() const { return slavePath_; }
    void send(const QByteArray& bytes) { (void)::write(master_, bytes.constData(), size_t(bytes.size())); }
    // What the other side wrote, waiting up to timeoutMs for the first byte.
    QByteArray receive(int timeoutMs = 1000)
    {
        QByteArray all;
        pollfd fd{master_, POLLIN, 0};
        // After the first byte each further wait lasts only 50 ms, so the loop returns once the
        // other side pauses; an empty result means nothing came within timeoutMs.
        while (::poll(&fd, 1, all.isEmpty() ? timeoutMs : 50) > 0 && (fd.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            all.append(buffer, int(n));
        }
        return all;
    }
    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        // Setting master_ to -1 makes a second call, or the destructor after an explicit close,
        // close nothing.
        master_ = -1;
    }

private:
    int master_ = -1;
    QString slavePath_;
};
