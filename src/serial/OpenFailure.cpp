/*
 * Explains a failed serial-port open in words the user can act on. inspectPort gathers the
 * system's state into a PortState: the device behind the path, its mode and group, the user's
 * session and database groups, other processes holding it through their /proc descriptors or Qt
 * lock files, whether ModemManager runs, and the serial devices present. explainOpenFailure then
 * reasons only from that PortState and the open's errno, trying in a fixed order: missing, gone,
 * held, forbidden, busy, and last the system's own error text. The path overload does both steps
 * in one call with the default sources.
 */
#include "OpenFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr char ModemManager[] = "ModemManager";

QString commandName(const QDir& proc, const QString& pid)
{
    QFile comm(proc.filePath(pid + "/comm"));
    // An unreadable comm file, for a process that has ended or is hidden, gives an empty name,
    // which matches no name searched for.
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

// The numeric entries of /proc, without this process.
QStringList otherProcesses(const QDir& proc)
{
    const QString self = QString::number(::getpid());
    QStringList pids;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // Only entries that parse wholly as numbers count as processes; the parsed value itself is
        // not kept.
        entry.toLongLong(&numeric);
        if (numeric && entry != self)
            pids << entry;
    }
    return pids;
}

bool processRunning(const QString& name, const QString& procFolder)
{
    const QDir proc(procFolder);
    const QStringList pids = otherProcesses(proc);
    // Stops at the first process whose command name equals `name`; processes whose comm cannot be
    // read are never matched.
    return std::any_of(pids.begin(), pids.end(), [&](const QString& pid) { return commandName(proc, pid) == name; });
}

QString groupNameOf(gid_t id)
{
    const group* entry = ::getgrgid(id);
    // Without a group database entry the numeric id is shown as the name.
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(id);
}

// "crw-rw----", as ls shows it.
QString modeText(unsigned mode)
{
    // Only character devices and directories get a type letter; every other file type shows "-".
    QString text = S_ISCHR(mode) ? "c" : S_ISDIR(mode) ? "d" : "-";
    const char letters[] = "rwx";
    for (int bit = 8; bit >= 0; --bit)
        text += (mode & (1u << bit)) ? QChar(letters[(8 - bit) % 3]) : QChar('-');
    return text;
}

// The path as opened, with the device behind it when it is a link.
QString portName(const PortState& state)
{
    // A missing device shows the bare path, since missingText names the link target in its own
    // words.
    if (state.linkTarget.isEmpty() || !state.exists)
        return state.path;
    return state.path + " (" + state.linkTarget + ")";
}

QString presentPorts(const QList<SerialDevice>& present)
{
    if (present.isEmpty())
        return "No serial ports are present.";
    QString text = "Serial ports present:";
    for (const SerialDevice& device : present)
        text += "\n    " + device.label() + ": " + device.path();
    return text;
}

QString missingText(const PortState& state)
{
    // Tells a dangling link apart from a path that is missing outright.
    const QString missing = state.linkTarget.isEmpty()
        ? state.path + " does not exist"
        : state.path + " points at " + state.linkTarget + ", which does not exist";
    return missing + ": the adapter is not plugged in, or the system gave it another name.\n"
        + presentPorts(state.present);
}

QString holdersText(const QList<PortHolder>& holders)
{
    QStringList names;
    for (const PortHolder& holder : holders)
        names << (holder.name.isEmpty() ? QString("a process") : holder.name) + " (pid " + QString::number(holder.pid) + ")";
    return names.join(", ");
}

QString busyText(const PortState& state)
{
    // With no holder found, the text allows for a process or lock that this user cannot see.
    QString text = state.holders.isEmpty()
        ? portName(state)
            + " is in use or locked by another program (perhaps another user's, which cannot be seen from here)."
              " Close it, then try again."
        : portName(state) + " is in use by another program: " + holdersText(state.holders) + "."
            + " Close it, then try again.";
    const bool modemManagerHolds = std::any_of(state.holders.begin(), state.holders.end(),
                                               [](const PortHolder& holder) { return holder.name == ModemManager; });
    // Running as root, it hides from the /proc search of everyone else.
    if (modemManagerHolds || (state.holders.isEmpty() && state.modemManagerRunning))
        text += "\nModemManager looks for a modem on every new serial adapter and lets go after a few seconds."
                " To keep it away: sudo systemctl stop ModemManager";
    return text;
}

QString permissionText(const PortState& state)
{
    const QString user = state.user.userName;
    const QString group = state.groupName;
    const QString device = portName(state) + " (" + modeText(state.mode) + ", group " + group + ")";
    // A device whose group is 0 counts as closed to its group, so the user is never told to join
    // group 0.
    const bool groupMayUse = (state.mode & S_IRGRP) && (state.mode & S_IWGRP) && state.groupId != 0;
    if (!groupMayUse)
        return "You may not open " + device + ": neither its group nor user " + user
            + " may read and write it. Ask the administrator of this computer for access.";
    // The checks run from least to most hopeful: no group access at all, user not in the group, in
    // the group only since this session began, and last in the group yet still refused.
    if (!state.user.database.contains(state.groupId))
        return "You may not open " + device + ": user " + user + " is not in group " + group
            + ". Add yourself to it with\n    sudo usermod -aG " + group
            + " \"$USER\"\nthen log out and in again: a new group counts from the next login.";
    // The database lists the group but this session's processes lack it, which is the case for a
    // group added after login.
    if (!state.user.session.contains(state.groupId))
        return "You may not open " + device + " yet: user " + user + " was added to group " + group
            + " after this session started. Log out and in again, then try once more.";
    return "You may not open " + device + ", though user " + user + " is in group " + group
        + ". Ask the administrator of this computer for access.";
}

} // namespace

UserGroups currentUserGroups()
{
    UserGroups groups;
    const passwd* user = ::getpwuid(::getuid());
    // Without a passwd entry the real group id serves as the primary group and the numeric uid as
    // the name.
    const gid_t primary = user ? user->pw_gid : ::getgid();
    groups.userName = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::getuid());

    // A call with size 0 only returns how many supplementary groups there are; a negative result
    // leaves the buffer empty.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> session(std::max(count, 0));
    // A failing second call returns -1, so the loop then adds no supplementary group.
    const int got = ::getgroups(static_cast<int>(session.size()), session.data());
    for (int i = 0; i < got; ++i)
        groups.session << session[i];
    // The effective group is added as well and may then appear twice; these lists are only
    // searched with contains().
    groups.session << ::getegid();

    // The primary group goes in first, so the database list is never empty, even when the lookup
    // below fails.
    groups.database << primary;
    if (user) {
        std::vector<gid_t> database(64);
        int size = static_cast<int>(database.size());
        // Too small a list fails and says the size needed; a group added in
        // between makes the next call fail once more.
        while (::getgrouplist(user->pw_name, primary, database.data(), &size) < 0) {
            // When the list was too small, getgrouplist has raised size to the count needed; a
            // size no larger than the buffer means some other failure.
            if (size <= static_cast<int>(database.size())) {
                size = 0; // failed for another reason: the primary group only
                break;
            }
            database.resize(static_cast<std::size_t>(size));
        }
        // After success, size holds the number of groups written, which includes the primary group
        // again.
        for (int i = 0; i < size; ++i)
            groups.database << database[i];
    }
    return groups;
}

QList<PortHolder> processesHolding(const QString& device, const QString& procFolder)
{
    QList<PortHolder> holders;
    const QDir proc(procFolder);
    for (const QString& pid : otherProcesses(proc)) {
        const QDir fds(proc.filePath(pid + "/fd"));
        // Each fd entry is a link to what that descriptor has open; System is added so that links
        // to device files are listed too. An fd folder that cannot be read lists nothing, so its
        // process is not counted.
        const auto descriptors = fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        const bool holds = std::any_of(descriptors.begin(), descriptors.end(), [&](const QString& fd) {
            return QFile::symLinkTarget(fds.filePath(fd)) == device;
        });
        if (holds)
            holders.append({pid.toLongLong(), commandName(proc, pid)});
    }
    // Sorted by pid so the holders appear in a fixed order whatever order /proc lists them in.
    std::sort(holders.begin(), holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}

QStringList qtLockFolders()
{
    // QSerialPort's own list, in its order (Qt 6.4, qserialport_unix.cpp).
    QStringList folders{"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                        "/var/tmp", "/var/lock/lockdev", "/run/lock"};
    const QString temporary = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // The temporary folder goes last and only once, even when it equals one of the listed folders.
    if (!folders.contains(temporary))
        folders << temporary;
    return folders;
}

QList<PortHolder> lockHolders(const QStringList& paths, const QStringList& lockFolders, const QString& procFolder)
{
    QList<PortHolder> holders;
    // Taken by value so the name can be rewritten into the lock name in place.
    for (QString name : paths) {
        // Qt's name for the lock: the path without "/dev/", slashes made underscores.
        if (name.startsWith("/dev/"))
            name.remove(0, 5);
        // Example: "/dev/ttyUSB0" gives "LCK..ttyUSB0", and "/dev/serial/by-id/x" gives
        // "LCK..serial_by-id_x".
        const QString lockName = "LCK.." + name.replace('/', '_');
        for (const QString& folder : lockFolders) {
            QFile lock(QDir(folder).filePath(lockName));
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            // At most 4096 bytes are read; the first line holds the pid and the second the
            // program's name.
            const QStringList lines = QString::fromLocal8Bit(lock.read(4096)).split('\n');
            bool numeric = false;
            const qint64 pid = lines.value(0).trimmed().toLongLong(&numeric);
            // A lock whose process has ended is stale: the next open takes it over.
            if (!numeric || pid == ::getpid() || !QFileInfo::exists(procFolder + "/" + QString::number(pid)))
                continue;
            const PortHolder holder{pid, lines.value(1).trimmed()};
            // The same pid and name found in two folders, or for both paths, is listed once.
            if (!holders.contains(holder))
                holders.append(holder);
        }
    }
    return holders;
}

PortState inspectPort(const QString& path, const PortStateSources& sources)
{
    PortState state;
    state.path = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        state.linkTarget = info.symLinkTarget();
    // canonicalFilePath resolves every link and is empty when the final target is missing, which
    // is what decides `exists`.
    const QString device = info.canonicalFilePath();
    state.exists = !device.isEmpty();
    struct stat status {};
    // When stat fails, mode, group and accessible keep their zero defaults, so permissionText
    // would report no group access.
    if (state.exists && ::stat(QFile::encodeName(device).constData(), &status) == 0) {
        state.mode = status.st_mode;
        state.groupId = status.st_gid;
        state.groupName = groupNameOf(status.st_gid);
        // access() checks with the real user and group ids of this process.
        state.accessible = ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
    }
    state.user = currentUserGroups();
    if (state.exists) {
        state.holders = processesHolding(device, sources.procFolder);
        // Lock files are looked up under both the path as opened and the resolved device, since a
        // lock may be named after either; a pid already found through /proc is not added again,
        // keeping its /proc name.
        for (const PortHolder& holder : lockHolders({path, device}, sources.lockFolders, sources.procFolder)) {
            const bool seen = std::any_of(state.holders.begin(), state.holders.end(),
                                          [&](const PortHolder& known) { return known.pid == holder.pid; });
            if (!seen)
                state.holders.append(holder);
        }
    }
    state.modemManagerRunning = processRunning(ModemManager, sources.procFolder);
    state.present = serialDevices(sources.byIdFolder);
    return state;
}

QString explainOpenFailure(const PortState& state, int systemError)
{
    // A missing device is reported before any errno, since nothing else about the port can be
    // known.
    if (!state.exists)
        return missingText(state);
    // These errors mean the node is there but the hardware behind it is gone; they take precedence
    // over holders and permissions.
    if (systemError == EIO || systemError == ENXIO || systemError == ENODEV)
        return portName(state)
            + " stopped answering (input/output error): the adapter was unplugged or lost power."
              " Plug it in again, then try once more.";
    if (!state.holders.isEmpty())
        return busyText(state);
    if (!state.accessible)
        return permissionText(state);
    // With no holder found and access granted, these errors still point at exclusive use or a lock
    // by someone unseen.
    if (systemError == EBUSY || systemError == EACCES || systemError == EAGAIN)
        return busyText(state);
    // Any other errno falls back to the system's own description.
    return portName(state) + " could not be opened: " + QString::fromLocal8Bit(std::strerror(systemError)) + ".";
}

QString explainOpenFailure(const QString& path, int systemError)
{
    return explainOpenFailure(inspectPort(path), systemError);
}

} // namespace vantrel
