// Why a serial port would not open, told so that the user knows what to do:
// the port is missing, forbidden, held by another program, or gone.
// The system's state is gathered apart from the reasoning, so the reasoning
// can be tried on any state.
#pragma once

#include "SerialDevices.h"

#include <QList>
#include <QString>

namespace vantrel {

struct PortHolder {
    qint64 pid = 0;
    QString name; // the process's command name
    bool operator==(const PortHolder&) const = default;
};

// The user's groups (ids): those of this session's processes, and those the
// group database gives now. A group added after login is only in the latter.
struct UserGroups {
    QString userName;
    QList<unsigned> session;
    QList<unsigned> database;
};

struct PortState {
    QString path;          // as opened
    QString linkTarget;    // where a link points (kept when the target is gone)
    bool exists = false;   // the device behind the path exists
    bool accessible = false; // this process may read and write it
    QString groupName;     // the device's group
    unsigned groupId = 0;
    unsigned mode = 0;     // st_mode
    UserGroups user;
    QList<PortHolder> holders;   // other processes that have the device open or locked
    bool modemManagerRunning = false;
    QList<SerialDevice> present; // the serial devices present
};

// The folders where a Qt program may leave its LCK..<name> file for a port:
// QSerialPort takes the first one readable that holds the file or may be
// written, so a lock lies in /tmp or the temporary folder ($TMPDIR) when
// /var/lock may not be written.
QStringList qtLockFolders();

// Where the state is read from; tests point these at fixtures.
struct PortStateSources {
    QString byIdFolder = SerialByIdFolder;
    QString procFolder = "/proc";
    QStringList lockFolders = qtLockFolders();
};

UserGroups currentUserGroups();
// Processes (other than this one) with `device` open, found through <procFolder>/*/fd.
// Another user's descriptors are hidden from all but root.
QList<PortHolder> processesHolding(const QString& device, const QString& procFolder);
// The live processes named in Qt programs' lock files for `paths` (as
// opened, or the device behind it) in any of the folders; anyone may read them.
QList<PortHolder> lockHolders(const QStringList& paths, const QStringList& lockFolders, const QString& procFolder);
PortState inspectPort(const QString& path, const PortStateSources& sources = {});

// The explanation, a few lines naming the path as opened; `systemError` is
// the errno of the failed open.
QString explainOpenFailure(const PortState& state, int systemError);
QString explainOpenFailure(const QString& path, int systemError);

} // namespace vantrel
