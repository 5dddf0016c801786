// The real program on a real X server: it opens its window and ends cleanly
// with exit status 0 from its exit button. Asked for its version, it answers
// without a display.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// ProgramTest runs the built program as a separate process: the version check runs with no display
// variables at all, and the window check runs under a private Xvfb server that xdotool searches,
// measures and clicks.
class ProgramTest : public QObject {
    Q_OBJECT

    QProcessEnvironment environment;
    // Path found by opensItsWindowAndExits; xdo needs it, and it also needs `environment` to carry
    // the server's DISPLAY before the first call.
    QString xdotool;

    // Runs xdotool under the program's environment, waits up to 5 s and returns its trimmed
    // standard output; no match, a timeout and a failed start all give an empty string, and
    // callers treat them alike.
    QString xdo(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(xdotool, arguments);
        process.waitForFinished(5000);
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }

private slots:
    void tellsItsVersionWithoutADisplay()
    {
        // Without DISPLAY and WAYLAND_DISPLAY, and with xcb forced, any attempt to open a window
        // has no server to connect to; exit code 0 with the exact version line shows that
        // --version answers before any window is built.
        QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
            bare.remove(variable);
        bare.insert("QT_QPA_PLATFORM", "xcb"); // a window would need a display here
        // Passes the build's suppression list to LeakSanitizer in the child process; the window
        // test below sets the same variable.
        bare.insert("LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS);
        QProcess program;
        program.setProcessEnvironment(bare);
        program.start(VANTREL_PROGRAM, {"--version"});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Standard output must hold exactly "vantrel", a space, the build's VANTREL_VERSION and
        // one newline, and nothing else.
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), QString("vantrel " VANTREL_VERSION "\n"));
    }

    void opensItsWindowAndExits()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        xdotool = QStandardPaths::findExecutable("xdotool");
        if (xvfb.isEmpty() || xdotool.isEmpty())
            QSKIP("Xvfb or xdotool is not installed");

        // The server picks a free display and tells its number on stdout.
        QProcess server;
        // With -displayfd 1, Xvfb picks an unused display number and writes it to descriptor 1,
        // its stdout, which QProcess reads; -nolisten tcp keeps the server local.
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QVERIFY(server.waitForStarted());
        QVERIFY(server.waitForReadyRead(10000));
        // The number read from stdout, for example "99", becomes ":99" for DISPLAY.
        const QString display = ":" + QString::fromLatin1(server.readLine()).trimmed();
        // A failing QVERIFY returns from the test function, so the guard stops the server on every
        // exit path.
        const auto stopServer = qScopeGuard([&server] {
            server.terminate();
            server.waitForFinished(5000);
        });

        // A valid settings file, so that no setup dialog comes first.
        QTemporaryDir config;
        // The file goes to XDG_CONFIG_HOME/vantrel/logger3.ini with the same keys as the fixture's
        // ValidSettings; a setup dialog would otherwise open first and sit in front of the exit
        // click.
        QVERIFY(QDir(config.path()).mkpath("vantrel"));
        QFile settings(config.filePath("vantrel/logger3.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[ComPort1]\nPort=COM2\nBaudRate=38400\nStopBits=1\nDataBits=8\nParity=None\nFlowControl=None\n");
        settings.close();

        // Kept as a member so that xdo reaches the same display as the program.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_CONFIG_HOME", config.path());
        environment.insert("LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(VANTREL_PROGRAM);
        QVERIFY(program.waitForStarted());

        QString window;
        // Polls every 100 ms for up to 20 s, taking the first visible window whose name matches
        // exactly; the loop also stops if the program ends early.
        const QDeadlineTimer deadline(20000);
        while (window.isEmpty() && !deadline.hasExpired() && program.state() == QProcess::Running) {
            window = xdo({"search", "--onlyvisible", "--name", "^Vantrel V3c engl\\.$"}).section('\n', 0, 0);
            if (window.isEmpty())
                QTest::qWait(100);
        }
        QVERIFY2(!window.isEmpty(), "the window did not appear");
        // The click offsets depend on this size: at 605,13 the click lands inside the exit
        // button's rectangle, x 593 to 617 and y 2 to 24, as the window test's layout rows give
        // it.
        QVERIFY(xdo({"getwindowgeometry", window}).contains("Geometry: 619x333"));

        // The exit button, at the toolbar's right end.
        xdo({"mousemove", "--window", window, "605", "13", "click", "1"});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

// The test process itself only needs a core application; windows live in the child process.
QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"
