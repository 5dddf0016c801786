// The club commands of the real program against a throwaway PostgreSQL
// cluster: setup and add-pilot as the administrator, push, pull and status as
// pilots, the owner in flights, and servers that cannot be reached.
#include "SimDownload.h"
#include "TestCluster.h"
#include "library/DumpFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Every flight in this test is simulated from this one configuration block; only the seed passed
// to simFlight varies.
const sim::ConfigBlock Adc16Gps = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 17, 0, 5};

// Takes the downloaded flight with a takeoff minute of seed % 60, so seeds 81, 82, 83 and 91 give
// minutes 21, 22, 23 and 31 and distinct flights. A failed simulated download yields a default
// KeptFlight.
KeptFlight simFlight(quint32 seed)
{
    const auto download = downloadFromSim(simSetup(Adc16Gps, 30, seed));
    return download ? download->kept(QDateTime(QDate(2024, 6, 1), QTime(10, int(seed % 60)), Qt::UTC)) : KeptFlight{};
}

// A file that cannot be opened, including one that does not exist, reads as an empty array.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCliClub : public QObject {
    Q_OBJECT

    std::unique_ptr<TestCluster> cluster_;
    // Shared by every test slot: it holds the config and data directories given to the program and
    // each pilot's library; init clears what a test leaves there.
    QTemporaryDir home_;

    QString library(const QString& pilot) const { return home_.filePath(pilot + ".sqlite"); }

    // Starts the built program from $VANTREL_BIN with XDG_CONFIG_HOME and XDG_DATA_HOME under
    // home_, so it reads vantrel.conf from home_/config/vantrel and never the user's own.
    CliRun run(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", home_.filePath("config"));
        environment.insert("XDG_DATA_HOME", home_.filePath("data"));
        process.setProcessEnvironment(environment);
        process.start(qEnvironmentVariable("VANTREL_BIN") + "/src/cli/vantrel-cli", arguments);
        process.write(input);
        // Closing stdin after the input lets a program that reads to end of input, such as the
        // password prompt, finish instead of waiting out the timeout.
        process.closeWriteChannel();
        CliRun run;
        // On a timeout of 60 s or a crash, exitCode stays -1 and out and err stay empty, so the
        // caller's comparisons fail.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

private slots:
    // Runs once: one cluster for all slots, set up as the administrator, with alice and bob added
    // and their passwords handed to the cluster for its later connections as them.
    void initTestCase()
    {
        cluster_ = std::make_unique<TestCluster>();
        QVERIFY2(cluster_->error().isEmpty(), qPrintable(cluster_->error()));
        const CliRun setup = run({"club", "setup", "--server", cluster_->uri(TestCluster::Admin)});
        QCOMPARE(setup.out, QString("created the pilots' group role vantrel_pilot\n"
                                    "created the schema vantrel with its flights and their access rules "
                                    "(row-level security, forced)\n"));
        for (const QString pilot : {"alice", "bob"}) {
            // The password goes in on stdin as one line, here "alice secret" or "bob secret".
            const CliRun added = run({"club", "add-pilot", pilot, "--server", cluster_->uri(TestCluster::Admin)},
                                     (pilot + " secret\n").toUtf8());
            QCOMPARE(added.out, QString("pilot %1 added to the club on %2\n").arg(pilot, cluster_->uri("admin")));
            cluster_->rememberPassword(pilot, pilot + " secret");
        }
    }

    // Runs before each slot: the server's flight tables are emptied and both libraries and
    // vantrel.conf removed, while the roles made in initTestCase remain.
    void init()
    {
        cluster_->psql(TestCluster::Admin, "TRUNCATE vantrel.flights, vantrel.flight_bytes");
        QVERIFY2(cluster_->error().isEmpty(), qPrintable(cluster_->error()));
        for (const QString pilot : {"alice", "bob"})
            QFile::remove(library(pilot));
        QFile::remove(home_.filePath("config/vantrel/vantrel.conf"));
    }

    void setupAgainChangesNothing()
    {
        // Setup is idempotent: a second run on a set-up server exits 0 and reports no change.
        const CliRun again = run({"club", "setup", "--server", cluster_->uri(TestCluster::Admin)});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out, QString("club server %1: set up already; nothing changed\n").arg(cluster_->uri("admin")));
    }

    // The password reaches the server as a verifier that logs in: psql with
    // the password typed.
    void addedPilotLogsIn()
    {
        QCOMPARE(cluster_->psql("alice", "SELECT current_user"), QString("alice"));
        // An empty password line fails with exit code 1, a name that is refused fails with 2, and
        // a bare "club" is also refused with 2.
        const CliRun empty = run({"club", "add-pilot", "carol", "--server", cluster_->uri("admin")}, "\n");
        QCOMPARE(empty.exitCode, 1);
        QVERIFY2(empty.err.contains("add-pilot needs carol's password"), qPrintable(empty.err));
        const CliRun bad = run({"club", "add-pilot", "Carol;", "--server", cluster_->uri("admin")}, "pw\n");
        QCOMPARE(bad.exitCode, 2);
        QVERIFY2(bad.err.contains("'Carol;' is no pilot's name"), qPrintable(bad.err));
        // Neither failed add-pilot may have left a role behind.
        QCOMPARE(cluster_->psql("admin", "SELECT count(*) FROM pg_roles WHERE rolname ILIKE 'carol%'"), QString("0"));
        QCOMPARE(run({"club"}).exitCode, 2);
    }

    void pushPullStatusAndOwners()
    {
        const KeptFlight shared = simFlight(81);
        {
            FlightLibrary alice(library("alice"));
            alice.store(shared);
            alice.store(simFlight(82));
        }
        // Alice's server from vantrel.conf.
        QDir().mkpath(home_.filePath("config/vantrel"));
        // With no --server given, status and push take the server from this [club] group, and
        // status reports its user as alice.
        QFile conf(home_.filePath("config/vantrel/vantrel.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(QString("[club]\nserver=%1\n").arg(cluster_->uri("alice")).toUtf8());
        conf.close();

        const CliRun before = run({"club", "status", "--json", "--library", library("alice")});
        QCOMPARE(before.exitCode, 0);
        const QJsonObject status = QJsonDocument::fromJson(before.out.toUtf8()).object();
        QCOMPARE(status["server"].toString(), cluster_->uri("alice"));
        QCOMPARE(status["user"].toString(), QString("alice"));
        QCOMPARE(status["here_not_there"].toInt(), 2);
        QCOMPARE(status["there_not_here"].toInt(), 0);
        // Push is idempotent: the second run finds both flights on the server already.
        QCOMPARE(run({"club", "push", "--library", library("alice")}).out, QString("2 pushed, 0 there already\n"));
        QCOMPARE(run({"club", "push", "--library", library("alice")}).out, QString("0 pushed, 2 there already\n"));
        const QJsonArray flights =
            QJsonDocument::fromJson(run({"flights", "--json", "--library", library("alice")}).out.toUtf8()).array();
        QCOMPARE(flights.size(), 2);
        for (const QJsonValue& flight : flights)
            QCOMPARE(flight["owner"].toString(), QString("alice"));

        // Bob has the shared flight too, from a dump file: alice was first.
        {
            // Bob's flight with seed 83 gets id 1 and the shared flight id 2, the id the push
            // message below names.
            FlightLibrary bob(library("bob"));
            bob.store(simFlight(83));
            bob.store(shared);
        }
        const QString bobs = cluster_->uri("bob");
        const CliRun pushed = run({"club", "push", "--server", bobs, "--library", library("bob")});
        // The shared flight is not pushed again under bob; only flight 1 goes up.
        QCOMPARE(pushed.out, QString("flight 2: already in the club as alice's flight\n1 pushed, 0 there already\n"));
        // Pull brings alice's flight with seed 82, which becomes id 3; the second pull finds
        // nothing new.
        QCOMPARE(run({"club", "pull", "--server", bobs, "--library", library("bob")}).out, QString("1 pulled\n"));
        QCOMPARE(run({"club", "pull", "--server", bobs, "--library", library("bob")}).out, QString("0 pulled\n"));
        const CliRun text = run({"club", "status", "--server", bobs, "--library", library("bob")});
        QCOMPARE(text.out, QString("server: %1\nuser: bob\nhere and not there: 0\nthere and not here: 0\n").arg(bobs));

        // Flight 3 is alice's, pulled: its note is hers.
        QMap<int, QJsonValue> owners;
        for (const QJsonValue& flight :
             QJsonDocument::fromJson(run({"flights", "--json", "--library", library("bob")}).out.toUtf8()).array())
            owners[flight["id"].toInt()] = flight["owner"];
        QCOMPARE(owners.keys(), (QList<int>{1, 2, 3}));
        QCOMPARE(owners[1].toString(), QString("bob"));
        QCOMPARE(owners[2].toString(), QString("alice")); // the shared one: alice pushed it first
        QCOMPARE(owners[3].toString(), QString("alice"));
        // The table's owner column.
        const QStringList rows = run({"flights", "--library", library("bob")}).out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 4);
        QVERIFY2(rows[0].endsWith("owner  note"), qPrintable(rows[0]));
        // The owner column starts where "owner" starts in the header; the first four characters of
        // a row hold the flight id.
        const qsizetype ownerAt = rows[0].indexOf("owner  note");
        QMap<QString, QString> ownerCells;
        for (const QString& row : rows.mid(1))
            ownerCells[row.left(4).trimmed()] = row.mid(ownerAt).trimmed();
        QCOMPARE(ownerCells, (QMap<QString, QString>{{"1", "bob"}, {"2", "alice"}, {"3", "alice"}}));
        // Changing a flight another pilot owns is refused with exit code 1, both for a note and
        // for a takeoff record.
        const CliRun note = run({"note", "3", "mine now", "--library", library("bob")});
        QCOMPARE(note.exitCode, 1);
        QVERIFY2(note.err.contains("flight 3 is alice's flight in the club"), qPrintable(note.err));
        const CliRun takeoff = run({"takeoff", "3", "--takeoff-record", "4", "--library", library("bob")});
        QCOMPARE(takeoff.exitCode, 1);
        QVERIFY2(takeoff.err.contains("flight 3 is alice's flight in the club"), qPrintable(takeoff.err));
    }

    // A failed club command changes nothing here and names the server.
    void unreachableServer_data()
    {
        // Each command runs against a server that cannot be reached, against a missing library,
        // and with no server at all.
        QTest::addColumn<QStringList>("command");
        QTest::newRow("push") << QStringList{"club", "push"};
        QTest::newRow("pull") << QStringList{"club", "pull"};
        QTest::newRow("status") << QStringList{"club", "status"};
    }
    void unreachableServer()
    {
        QFETCH(QStringList, command);
        {
            FlightLibrary alice(library("alice"));
            alice.store(simFlight(91));
        }
        const QByteArray before = fileBytes(library("alice"));
        // The socket directory named as host lies under home_ and does not exist, so no connection
        // can be made.
        const QString nowhere = QString("postgresql:///club?host=%1/gone&user=alice").arg(home_.path());
        const CliRun failed = run(command + QStringList{"--server", nowhere, "--library", library("alice")});
        QCOMPARE(failed.exitCode, 1);
        QVERIFY2(failed.err.startsWith(QString("club server %1: cannot connect: ").arg(nowhere)), qPrintable(failed.err));
        // The failed command leaves alice's library byte for byte as it was.
        QCOMPARE(fileBytes(library("alice")), before);
        const CliRun missing = run(command + QStringList{"--server", nowhere, "--library", library("bob")});
        QCOMPARE(missing.exitCode, 1);
        // A failed command must not create a library that did not exist.
        QVERIFY(!QFile::exists(library("bob")));
        // init removed vantrel.conf, so with no --server the program has no server to use.
        const CliRun none = run(command + QStringList{"--library", library("alice")});
        QVERIFY2(none.err.contains("no club server: give --server URI, or server= in the [club] group of"),
                 qPrintable(none.err));
    }
};

QTEST_GUILESS_MAIN(TestCliClub)
#include "tst_cli_club.moc"
