// The list of serial devices with their stable names, and the explanation
// of a port that will not open: reasoned from a given state, and gathered
// from the real system for a missing device, a dangling stable name and a
// port another process holds.
#include "serial/ComPort.h"
#include "serial/OpenFailure.h"
#include "serial/SerialDevices.h"
#include "common/Errors.h"
#include "PtyPair.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>
#include <sys/stat.h>

using namespace vantrel;

namespace {

// Builds a USB adapter as enumeration reports it, with fixed vendor and product ids, maker,
// product name and serial number; the product name is what label() later shows.
SerialDevice ftdiAdapter(const QString& device)
{
    SerialDevice adapter;
    adapter.device = device;
    adapter.vendorId = "0403";
    adapter.productId = "6001";
    adapter.manufacturer = "FTDI";
    adapter.product = "FT232R USB UART";
    adapter.serialNumber = "A50285BI";
    return adapter;
}

// A device known by its path alone, every other field left at its default, which is how the
// expected lists show the built-in ports.
SerialDevice plainDevice(const QString& device)
{
    SerialDevice plain;
    plain.device = device;
    return plain;
}

// A device /dev/ttyUSB0 the user cannot open: group dialout, crw-rw----.
PortState forbiddenPort()
{
    PortState state;
    state.path = "/dev/ttyUSB0";
    state.exists = true;
    state.accessible = false;
    state.groupName = "dialout";
    state.groupId = 20;
    // A character device that only its owner and group may read and write; the explanations render
    // this mode as crw-rw----.
    state.mode = S_IFCHR | 0660;
    // Both group lists, the session's and the database's, hold 1000 and 24 but not 20, so pilot is
    // plainly outside dialout; the rows that add 20 to one list only test the other cases.
    state.user = {"pilot", {1000, 24}, {1000, 24}};
    return state;
}

} // namespace

// Checks the port list and the open-failure explanations in two ways: from hand-built PortState
// values, and from real files, lock files, a pseudo-terminal and a helper process.
class SerialPortsTest : public QObject {
    Q_OBJECT

private slots:
    // Builds a device folder in a temporary directory with a by-id folder of relative links.
    // Checks that withStableNames sorts the devices, gives each device one stable name, adds a
    // linked device that enumeration missed, and passes over a link to nothing.
    void stableNamesJoinTheEnumeratedDevices()
    {
        QTemporaryDir dir;
        const QString dev = dir.path();
        // The nodes are empty ordinary files: the test needs the paths to exist, not to be
        // devices.
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyS0", "ttyS10", "ttyS2"}) {
            QFile node(dev + "/" + name);
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dev).mkpath("serial/by-id"));
        const QString byId = dev + "/serial/by-id";
        // udev's relative links; an adapter with two interfaces has two.
        QVERIFY(QFile::link("../../ttyUSB0", byId + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
        // A second link to the same device; the expected result keeps only the if00 name, so one
        // stable name is chosen per device.
        QVERIFY(QFile::link("../../ttyUSB0", byId + "/usb-FTDI_FT232R_USB_UART_A50285BI-if01-port0"));
        // ttyUSB1 is absent from the enumerated list below, so it can reach the result only
        // through this link.
        QVERIFY(QFile::link("../../ttyUSB1", byId + "/usb-Prolific_PL2303-if00-port0"));
        // ttyUSB7 is never created: the link dangles, and the expected list has no entry for it.
        QVERIFY(QFile::link("../../ttyUSB7", byId + "/usb-unplugged-if00-port0"));

        // The input is out of order and lacks ttyUSB1; the expected order ttyS0, ttyS2, ttyS10
        // compares the numbers, not the text.
        const QList<SerialDevice> found = withStableNames(
            {plainDevice(dev + "/ttyS10"), ftdiAdapter(dev + "/ttyUSB0"), plainDevice(dev + "/ttyS2"), plainDevice(dev + "/ttyS0")}, byId);

        SerialDevice adapter = ftdiAdapter(dev + "/ttyUSB0");
        adapter.byId = byId + "/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        SerialDevice missedByEnumeration = plainDevice(dev + "/ttyUSB1");
        missedByEnumeration.byId = byId + "/usb-Prolific_PL2303-if00-port0";
        QCOMPARE(found, (QList<SerialDevice>{plainDevice(dev + "/ttyS0"), plainDevice(dev + "/ttyS2"), plainDevice(dev + "/ttyS10"),
                                             adapter, missedByEnumeration}));
        // An adapter's label joins its product name with the file name of its node, and its path
        // is the stable name rather than the node.
        QCOMPARE(found[3].label(), QString("FT232R USB UART (ttyUSB0)"));
        QCOMPARE(found[3].path(), adapter.byId);
        // A device with no product and no stable name is labelled by its file name and opened by
        // its node path.
        QCOMPARE(found[0].label(), QString("ttyS0"));
        QCOMPARE(found[0].path(), dev + "/ttyS0");

        // A stable-name folder that does not exist leaves the enumerated list as it came.
        QCOMPARE(withStableNames({plainDevice("/dev/ttyS0")}, dev + "/no-such-folder"),
                 QList<SerialDevice>{plainDevice("/dev/ttyS0")});
    }

    // Each row gives a port's state, the errno the open failed with, and text fragments that must
    // appear in the explanation in the given order.
    void explanations_data()
    {
        QTest::addColumn<PortState>("state");
        QTest::addColumn<int>("systemError");
        QTest::addColumn<QStringList>("parts"); // in this order

        PortState missing;
        missing.path = "/dev/ttyUSB1";
        SerialDevice adapter = ftdiAdapter("/dev/ttyUSB0");
        adapter.byId = "/dev/serial/by-id/usb-FTDI-if00-port0";
        // Other ports are listed under a heading, one per line as label, then path, with the
        // adapter shown by its stable name.
        missing.present = {plainDevice("/dev/ttyS0"), adapter};
        QTest::newRow("missing, other ports present")
            << missing << ENOENT
            << QStringList{"/dev/ttyUSB1 does not exist: the adapter is not plugged in, or the system gave it another name.",
                           "Serial ports present:\n    ttyS0: /dev/ttyS0\n    FT232R USB UART (ttyUSB0): /dev/serial/by-id/usb-FTDI-if00-port0"};
        missing.present.clear();
        QTest::newRow("missing, no ports") << missing << ENOENT << QStringList{"/dev/ttyUSB1 does not exist", "\nNo serial ports are present."};
        // A copy of the missing port whose path is a stable name pointing at a node that is gone;
        // the explanation names both paths.
        PortState dangling = missing;
        dangling.path = "/dev/serial/by-id/usb-FTDI-if00-port0";
        dangling.linkTarget = "/dev/ttyUSB0";
        QTest::newRow("stable name of a missing device")
            << dangling << ENOENT << QStringList{"/dev/serial/by-id/usb-FTDI-if00-port0 points at /dev/ttyUSB0, which does not exist"};

        QTest::newRow("not in the group")
            << forbiddenPort() << EACCES
            << QStringList{"You may not open /dev/ttyUSB0 (crw-rw----, group dialout): user pilot is not in group dialout.",
                           "\n    sudo usermod -aG dialout \"$USER\"\n", "log out and in again"};
        // Group 20 goes into the database groups only, so the user belongs to dialout but the
        // session does not; the advice is to log in again, with no usermod line.
        PortState addedLater = forbiddenPort();
        addedLater.user.database << 20;
        QTest::newRow("added to the group after login")
            << addedLater << EACCES
            << QStringList{"user pilot was added to group dialout after this session started. Log out and in again"};
        // Mode 0600 shuts the group out too, so joining the group would not help; the advice goes
        // to an administrator and never mentions usermod.
        PortState ownerOnly = forbiddenPort();
        ownerOnly.mode = S_IFCHR | 0600;
        QTest::newRow("closed to its group") << ownerOnly << EACCES
                                             << QStringList{"(crw-------, group dialout): neither its group nor user pilot", "administrator"};
        // Opened through a stable name, the explanation shows the link and its target side by side
        // before the mode.
        PortState byLink = forbiddenPort();
        byLink.path = "/dev/serial/by-id/usb-FTDI-if00-port0";
        byLink.linkTarget = "/dev/ttyUSB0";
        QTest::newRow("stable name, not in the group")
            << byLink << EACCES
            << QStringList{"You may not open /dev/serial/by-id/usb-FTDI-if00-port0 (/dev/ttyUSB0) (crw-rw----, group dialout)",
                           "sudo usermod -aG dialout"};

        // The user may now open the node, so only the listed holders explain the failure.
        PortState held = forbiddenPort();
        held.accessible = true;
        held.holders = {{4242, "minicom"}, {4250, "screen"}};
        // Qt's own lock refuses with a permission error, not EBUSY.
        QTest::newRow("held by other programs")
            << held << EACCES << QStringList{"/dev/ttyUSB0 is in use by another program: minicom (pid 4242), screen (pid 4250). Close it"};
        // A holder named ModemManager draws the systemctl advice; the explanations test checks
        // that other holders do not.
        held.holders = {{812, "ModemManager"}};
        QTest::newRow("held by the modem manager")
            << held << EBUSY << QStringList{"ModemManager (pid 812)", "sudo systemctl stop ModemManager"};
        // With no holder known, the text can only say the port is in use or locked.
        held.holders.clear();
        QTest::newRow("held by a process out of sight") << held << EBUSY << QStringList{"/dev/ttyUSB0 is in use or locked by another program"};
        // No holder is found, but ModemManager is running, so the systemctl advice is still given.
        PortState maybeModemManager = held;
        maybeModemManager.modemManagerRunning = true;
        QTest::newRow("held out of sight, ModemManager running")
            << maybeModemManager << EBUSY << QStringList{"is in use or locked by another program", "sudo systemctl stop ModemManager"};
        // EIO reads as a device that stopped answering, with advice to plug it in again.
        QTest::newRow("vanished") << held << EIO << QStringList{"/dev/ttyUSB0 stopped answering (input/output error)", "Plug it in again"};
        // Any other errno falls back to the system's own error text.
        QTest::newRow("anything else") << held << EINVAL << QStringList{"/dev/ttyUSB0 could not be opened: Invalid argument."};
    }
    // Matches the fragments in order. Then checks that each advice word appears exactly when some
    // fragment asks for it, so advice never turns up in rows that do not want it.
    void explanations()
    {
        QFETCH(PortState, state);
        QFETCH(int, systemError);
        QFETCH(QStringList, parts);
        const QString text = explainOpenFailure(state, systemError);
        qsizetype from = 0;
        for (const QString& part : parts) {
            const qsizetype at = text.indexOf(part, from);
            QVERIFY2(at >= 0, qPrintable("missing \"" + part + "\" in:\n" + text));
            // The next search starts after this fragment, so the fragments must come in order and
            // may not overlap.
            from = at + part.size();
        }
        // Advice only where it applies.
        for (const char* advice : {"ModemManager", "usermod"})
            QCOMPARE(text.contains(advice), parts.join("").contains(advice));
    }

    // Inspects a real path, first absent and then as an ordinary file with mode 0660, and checks
    // what inspectPort reads from the file system and about the running user.
    void theSystemsState()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ttyUSB0");
        // The by-id folder does not exist and /proc is the real one.
        PortState state = inspectPort(path, {dir.filePath("by-id"), "/proc"});
        QVERIFY(!state.exists);
        QCOMPARE(state.path, path);

        QFile node(path);
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        state = inspectPort(path, {dir.filePath("by-id"), "/proc"});
        QVERIFY(state.exists);
        QCOMPARE(state.mode & 0777, 0660u);
        // The expected group is this process's effective group id, the group the new file is
        // created with here.
        QCOMPARE(state.groupId, unsigned(::getegid()));
        // The session groups must include the effective gid, and the database groups the real gid.
        QVERIFY(state.user.session.contains(unsigned(::getegid())));
        QVERIFY(state.user.database.contains(unsigned(::getgid())));
        QVERIFY(!state.user.userName.isEmpty());
        QVERIFY(state.holders.isEmpty());
    }

    // Qt programs leave "LCK..<name>" with their pid and name, readable by all.
    void lockFilesNameTheirProcess()
    {
        // Writes lock files in one folder and searches an empty folder first, so a lock must be
        // found in any folder of the list.
        QTemporaryDir locks;
        const auto writeLock = [&](const QString& name, const QByteArray& text) {
            QFile lock(locks.filePath(name));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(text);
        };
        // The parent process is alive while the test runs, so its pid makes a live lock.
        const qint64 parent = ::getppid();
        writeLock("LCK..ttyUSB0", QByteArray::number(parent) + "\nminicom\nhost\n");
        // A device outside /dev names its lock after the whole path with '/' turned into '_':
        // /tmp/sim/tty gives LCK.._tmp_sim_tty.
        writeLock("LCK.._tmp_sim_tty", QByteArray::number(parent) + "\nvantrel\nhost\n");
        writeLock("LCK..ttyUSB1", "2147483646\nended\nhost\n"); // stale
        // A lock without a pid line yields no holder.
        writeLock("LCK..ttyUSB2", "garbage");

        QTemporaryDir empty;
        const QStringList folders{empty.path(), locks.path()};
        // Of the two paths given, /dev/ttyUSB0 matches LCK..ttyUSB0, and the holder is reported
        // once.
        QCOMPARE(lockHolders({"/dev/serial/by-id/usb-FTDI-if00-port0", "/dev/ttyUSB0"}, folders, "/proc"),
                 (QList<PortHolder>{{parent, "minicom"}}));
        QCOMPARE(lockHolders({"/tmp/sim/tty"}, folders, "/proc"), (QList<PortHolder>{{parent, "vantrel"}}));
        // Stale, unreadable and absent locks all give an empty list.
        QCOMPARE(lockHolders({"/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB3"}, folders, "/proc"), QList<PortHolder>{});
    }

    // Where /var/lock may not be written, Qt locks a port in a later folder
    // of its list, the temporary folder ($TMPDIR) last.
    void lockInTheTemporaryFolder()
    {
        // The device lives in the temporary folder, and its lock name carries the full path with
        // '/' turned into '_'.
        QTemporaryDir temporary;
        const QString device = temporary.filePath("ttyVantrel");
        QFile node(device);
        QVERIFY(node.open(QIODevice::WriteOnly));
        QFile lock(temporary.filePath("LCK.." + QString(device).replace('/', '_')));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(::getppid()) + "\nminicom\nhost\n");
        lock.close();

        // TMPDIR is saved, pointed at the temporary folder for the inspection only, and restored
        // before the comparison, so a failing check cannot leave it changed.
        const std::optional<QByteArray> saved =
            qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const PortState state = inspectPort(device, {temporary.filePath("by-id"), "/proc"});
        saved ? qputenv("TMPDIR", *saved) : qunsetenv("TMPDIR");
        QCOMPARE(state.holders, (QList<PortHolder>{{::getppid(), "minicom"}}));
    }

    // Through the port itself, as the window and the command line meet it.
    void aFailedOpenCarriesItsExplanation()
    {
        // A stable-name link to a node that is never created, opened through ComPort as the
        // program opens a port.
        QTemporaryDir dir;
        const QString link = dir.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        QVERIFY(QFile::link(dir.filePath("ttyUSB0"), link));
        ComPort port;
        PortSettings settings;
        settings.Port = link;
        port.setSettings(settings);
        try {
            port.open();
            QFAIL("opened a link to a missing device");
        } catch (const PortError& error) {
            // what() keeps the fixed message with code 2, while explanation() carries the reasoned
            // text.
            QCOMPARE(QString(error.what()), QString("Unable to open com port (win error code: 2)"));
            QVERIFY2(QString::fromStdString(error.explanation())
                         .startsWith(link + " points at " + dir.filePath("ttyUSB0") + ", which does not exist"),
                     error.explanation().c_str());
        }
    }

    // Opens a pseudo-terminal and has the port_holder program, run from the test's own folder,
    // hold its slave end. Expects ComPort's explanation to name that program and its pid.
    void aPortHeldByAnotherProcess()
    {
        PtyPair pty;
        QVERIFY(pty.valid());
        QProcess holder;
        holder.start(QCoreApplication::applicationDirPath() + "/port_holder", {pty.slavePath()});
        // The test waits for the holder's held line before trying the open itself.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("held\n"));
        const qint64 holderPid = holder.processId();

        ComPort port;
        PortSettings settings;
        settings.Port = pty.slavePath();
        port.setSettings(settings);
        QString explanation;
        try {
            port.open();
        } catch (const PortError& error) {
            explanation = QString::fromStdString(error.explanation());
        }
        // The holder is ended only after the open attempt, so it holds the port throughout; after
        // its standard input is closed, it must finish within 10 seconds.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        // If the open had succeeded, the explanation would stay empty and fail this comparison.
        QCOMPARE(explanation, pty.slavePath() + " is in use by another program: port_holder (pid "
                                  + QString::number(holderPid) + "). Close it, then try again.");
    }
};

QTEST_GUILESS_MAIN(SerialPortsTest)
#include "tst_serialports.moc"
