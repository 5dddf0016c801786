// The club's library on a throwaway PostgreSQL cluster: setup and pilots,
// the access rules the server enforces (tried through raw SQL on a pilot's
// own connection), push and pull by fingerprint, a server lost in the middle
// of a push, and servers that cannot be reached.
#include "SimDownload.h"
#include "TestCluster.h"
#include "library/ClubAdmin.h"
#include "library/ClubSync.h"
#include "library/DumpFile.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The configuration block every simulated flight in these tests is downloaded with; only the seed
// and the number of records change from one flight to the next.
const sim::ConfigBlock Adc16Gps = {0x01, 0x40, 49, 0, 0, 0, 0x80, 0, 17, 0, 5};

// A different flight for each seed.
KeptFlight simFlight(quint32 seed, int records = 40)
{
    // A failed download gives a default KeptFlight, which the store checks below then catch. The
    // download time puts seed % 60 into the minutes, so seed 21 is kept as 09:21 and seed 61 as
    // 09:01.
    const auto download = downloadFromSim(simSetup(Adc16Gps, records, seed));
    return download ? download->kept(QDateTime(QDate(2024, 5, 1), QTime(9, int(seed % 60)), Qt::UTC)) : KeptFlight{};
}

// An unreadable or missing file gives an empty array, so the before and after comparison of a
// library file still works when the file was never written.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// One cluster serves every test: initTestCase creates it with its roles and schema, and init only
// empties the tables and the pilots' local libraries between tests.
class TestClub : public QObject {
    Q_OBJECT

    std::unique_ptr<TestCluster> cluster_;
    // Holds each pilot's local SQLite library; QTemporaryDir removes the folder, and with it every
    // library, when the test object goes.
    QTemporaryDir folder_;

    // Builds the connection through parseClubServer, so every test connection passes the same URI
    // rules that uriRefused checks.
    ClubServer server(const QString& user) const { return parseClubServer(cluster_->uri(user)); }
    // The result is psql's text output, so counts compare as "2" and booleans as "t". A failed
    // statement shows up in cluster_->error(), which initTestCase and init check.
    QString admin(const QString& statement) { return cluster_->psql(TestCluster::Admin, statement); }
    QString libraryPath(const QString& name) const { return folder_.filePath(name + ".sqlite"); }

private slots:
    void initTestCase()
    {
        cluster_ = std::make_unique<TestCluster>();
        QVERIFY2(cluster_->error().isEmpty(), qPrintable(cluster_->error()));
        // A first setup reports what it created; a second one reports nothing
        // (setupAgainChangesNothing).
        QCOMPARE(setUpClub(server(TestCluster::Admin)).size(), 2); // the group role and the schema
        // The cluster keeps each pilot's password, because a club URI may not carry one (see
        // uriRefused) and the pilot connections below name only the user.
        for (const QString pilot : {"alice", "bob"}) {
            addPilot(server(TestCluster::Admin), pilot, pilot + "-secret");
            cluster_->rememberPassword(pilot, pilot + "-secret");
        }
    }

    // Each test starts with an empty club and empty libraries.
    void init()
    {
        // Only the rows go; the roles and schema from initTestCase stay for every test. Removing a
        // library file that was never created simply fails.
        admin("TRUNCATE vantrel.flights, vantrel.flight_bytes");
        QVERIFY2(cluster_->error().isEmpty(), qPrintable(cluster_->error()));
        for (const QString name : {"alice", "bob"})
            QFile::remove(libraryPath(name));
    }

    void setupAgainChangesNothing()
    {
        // The catalogue prints relrowsecurity and relforcerowsecurity side by side; "truetrue"
        // means row-level security is on and also forced on the table owner.
        QCOMPARE(setUpClub(server(TestCluster::Admin)), QStringList());
        // Read by PostgreSQL's catalogue: forced on both tables.
        QCOMPARE(admin("SELECT string_agg(relname || ':' || relrowsecurity || relforcerowsecurity, ' ' ORDER BY relname) "
                       "FROM pg_class WHERE relname IN ('flights', 'flight_bytes')"),
                 QString("flight_bytes:truetrue flights:truetrue"));
        // Both pilots added in initTestCase are members of the group role.
        QCOMPARE(admin("SELECT count(*) FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
                       "JOIN pg_roles p ON p.oid = m.member WHERE g.rolname = 'vantrel_pilot'"),
                 QString("2"));
    }

    void pilotLogsInWithHisPassword()
    {
        QCOMPARE(cluster_->psql("alice", "SELECT current_user"), QString("alice"));
        // Kept as a verifier, never as the password.
        QCOMPARE(admin("SELECT left(rolpassword, 19) FROM pg_authid WHERE rolname = 'alice'"),
                 QString("SCRAM-SHA-256$4096:"));
        // Neither pilot's password appears in any stored verifier.
        QCOMPARE(admin("SELECT count(*) FROM pg_authid WHERE rolpassword LIKE '%secret%'"), QString("0"));
    }

    void pilotNamesRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("upper case") << "Carol" << "is no pilot's name";
        QTest::newRow("digit first") << "1carol" << "is no pilot's name";
        QTest::newRow("quote") << "carol\"; DROP SCHEMA vantrel; --" << "is no pilot's name";
        QTest::newRow("space") << "carol x" << "is no pilot's name";
        QTest::newRow("PostgreSQL's") << "pg_carol" << "is no pilot's name";
        QTest::newRow("the group") << "vantrel_pilot" << "is no pilot's name";
        // One character past PostgreSQL's 63-byte limit for identifiers.
        QTest::newRow("64 characters") << QString(64, 'c') << "is no pilot's name";
        // The only row that passes the name rules and fails only because the role exists.
        QTest::newRow("taken") << "alice" << "a role alice exists already";
    }
    void pilotNamesRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        try {
            addPilot(server(TestCluster::Admin), name, "pw");
            QFAIL("added");
        } catch (const LibraryError& error) {
            QVERIFY2(QString(error.what()).contains(reason), error.what());
        }
        // The number of non-system roles is unchanged after every refusal, so no refused name, the
        // quoted one included, left a role behind.
        QCOMPARE(admin("SELECT count(*) FROM pg_roles WHERE rolname NOT LIKE 'pg_%'"), QString("4"));
    }

    // Raw SQL on alice's own connection, with her own password: what she may
    // not do fails or changes nothing; her own work succeeds.
    void accessRules_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("refused"); // an error, not just no rows
        QTest::addColumn<QString>("check"); // run as the administrator after it
        QTest::addColumn<QString>("expected");
        const QString bobs = "SELECT note FROM vantrel.flights WHERE owner = 'bob'";
        // Each row is run after accessRules has stored one flight for alice and one for bob, so
        // the counts checked start at two flights and two byte rows.
        QTest::newRow("insert as bob")
            << "INSERT INTO vantrel.flights (downloaded_ms, port, config_block, memory_kbytes, logger_serial, "
               "flight_number, records, rate_code, channels, ended_by, fingerprint, owner) "
               "VALUES (0, '', '\\x00', 32, 1, 1, 1, 0, 0, 'silence', 'f', 'bob')"
            << true << "SELECT count(*) FROM vantrel.flights" << "2";
        // Not an error: bob's row is out of alice's reach, so nothing changes and his note stays
        // "bob's".
        QTest::newRow("change bob's note") << "UPDATE vantrel.flights SET note = 'mine' WHERE owner = 'bob'" << false
                                           << bobs << "bob's";
        QTest::newRow("take bob's flight") << "UPDATE vantrel.flights SET owner = 'alice' WHERE owner = 'bob'" << true
                                           << "SELECT count(*) FROM vantrel.flights WHERE owner = 'bob'" << "1";
        // coalesce prints an unset take-off as -1, so "-1" shows it stayed unset.
        QTest::newRow("bob's take-off") << "UPDATE vantrel.flights SET takeoff_record = 3 WHERE owner = 'bob'" << false
                                        << "SELECT coalesce(takeoff_record, -1) FROM vantrel.flights WHERE owner = 'bob'"
                                        << "-1";
        QTest::newRow("delete bob's flight") << "DELETE FROM vantrel.flights WHERE owner = 'bob'" << false
                                             << "SELECT count(*) FROM vantrel.flights WHERE owner = 'bob'" << "1";
        // Not an error either, yet both byte rows remain.
        QTest::newRow("delete bob's bytes")
            << "DELETE FROM vantrel.flight_bytes WHERE flight_id IN (SELECT id FROM vantrel.flights WHERE owner = 'bob')"
            << false << "SELECT count(*) FROM vantrel.flight_bytes" << "2";
        // Touches every byte row alice can reach, her own included, and is refused as a whole, so
        // no row holds the single zero byte.
        QTest::newRow("bytes to bob's flight")
            << "UPDATE vantrel.flight_bytes SET bytes = '\\x00'" << true
            << "SELECT count(*) FROM vantrel.flight_bytes WHERE bytes = '\\x00'" << "0";
        QTest::newRow("change the rules") << "ALTER TABLE vantrel.flights DISABLE ROW LEVEL SECURITY" << true
                                          << "SELECT relrowsecurity FROM pg_class WHERE relname = 'flights'" << "t";
        QTest::newRow("own note") << "UPDATE vantrel.flights SET note = 'changed' WHERE owner = 'alice'" << false
                                  << "SELECT note FROM vantrel.flights WHERE owner = 'alice'" << "changed";
        // The join lists only flights that still have bytes, so "bob" alone shows that alice's
        // bytes went with her flight.
        QTest::newRow("delete own") << "DELETE FROM vantrel.flights WHERE owner = 'alice'" << false
                                    << "SELECT string_agg(owner, ',') FROM vantrel.flights JOIN vantrel.flight_bytes "
                                       "ON flight_id = id"
                                    << "bob";
    }
    void accessRules()
    {
        QFETCH(QString, statement);
        QFETCH(bool, refused);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        // Each pilot stores through his own club connection, so each flight's owner is the pilot
        // who stored it; the notes are what the check statements look for.
        for (const auto& [pilot, seed] : {std::pair<QString, quint32>{"alice", 11}, {"bob", 12}}) {
            FlightLibrary club(server(pilot));
            KeptFlight flight = simFlight(seed);
            flight.note = pilot + "'s";
            QVERIFY(club.store(flight).added);
        }
        // A named connection of its own, opened without a password, so the raw SQL runs as alice
        // alone.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "alice");
        {
            const ClubServer alice = server("alice");
            db.setHostName(alice.host);
            db.setDatabaseName(alice.database);
            db.setUserName(alice.user);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery query(db);
            // exec returns false on an error, so a refused statement must fail and an allowed one
            // must succeed.
            QCOMPARE(!query.exec(statement), refused);
            db.close();
        }
        // The handle is dropped before removeDatabase, as Qt requires, so the next data row can
        // add the name "alice" again.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("alice");
        // The check runs as the administrator only after alice's connection is closed.
        QCOMPARE(admin(check), expected);
    }

    void pushThenPullByteForByte()
    {
        FlightLibrary alice(libraryPath("alice"));
        for (quint32 seed : {21u, 22u, 23u})
            alice.store(simFlight(seed));
        FlightLibrary aliceClub(server("alice"));
        const PushOutcome pushed = pushToClub(alice, aliceClub);
        QCOMPARE(pushed.pushed, 3);
        QCOMPARE(pushed.thereAlready, 0);
        for (const KeptFlight& flight : alice.list())
            QCOMPARE(flight.owner, QString("alice"));
        // Flights already in the club are found by fingerprint and not sent again.
        const PushOutcome again = pushToClub(alice, aliceClub);
        QCOMPARE(again.pushed, 0);
        QCOMPARE(again.thereAlready, 3);

        FlightLibrary bob(libraryPath("bob"));
        FlightLibrary bobClub(server("bob"));
        QCOMPARE(clubStatus(bob, bobClub).thereNotHere, 3);
        std::vector<std::pair<int, int>> steps;
        // The callback is called before the first flight and after each one, giving {0,3} to
        // {3,3}; returning true lets the pull go on.
        const PullOutcome pulled = pullFromClub(bob, bobClub, [&steps](int done, int total) {
            steps.emplace_back(done, total);
            return true;
        });
        QCOMPARE(pulled.pulled, 3);
        QVERIFY(pulled.refused.isEmpty());
        QCOMPARE(steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
        QCOMPARE(pullFromClub(bob, bobClub).pulled, 0); // nothing new
        const ClubStatus status = clubStatus(bob, bobClub);
        QCOMPARE(status.user, QString("bob"));
        QCOMPARE(status.hereNotThere, 0);
        QCOMPARE(status.thereNotHere, 0);

        // Library ids differ between alice's and bob's libraries, so the copies are matched by
        // fingerprint.
        const auto bobsFlights = bob.fingerprints();
        for (const KeptFlight& listed : alice.list()) {
            const KeptFlight mine = alice.get(listed.id);
            QVERIFY(bobsFlights.contains(mine.fingerprint));
            const KeptFlight pulledFlight = bob.get(bobsFlights.at(mine.fingerprint).id);
            QCOMPARE(pulledFlight.owner, QString("alice"));
            // The pulled copy keeps alice as owner and is not bob's own; its bytes, silences and
            // dump contents are alice's exactly.
            QVERIFY(!pulledFlight.own);
            QCOMPARE(pulledFlight.capture.bytes, mine.capture.bytes);
            QCOMPARE(pulledFlight.capture.silences, mine.capture.silences);
            QCOMPARE(dumpContents(pulledFlight), dumpContents(mine));
        }
    }

    void pulledFlightKeepsItsOwnersNote_data()
    {
        QTest::addColumn<int>("change"); // 0 note, 1 take-off, 2 clock
        QTest::newRow("note") << 0;
        QTest::newRow("take-off") << 1;
        QTest::newRow("clock") << 2;
    }
    void pulledFlightKeepsItsOwnersNote()
    {
        QFETCH(int, change);
        FlightLibrary aliceClub(server("alice"));
        KeptFlight flight = simFlight(31);
        flight.note = "thermals";
        aliceClub.store(flight);
        FlightLibrary bob(libraryPath("bob"));
        FlightLibrary bobClub(server("bob"));
        QCOMPARE(pullFromClub(bob, bobClub).pulled, 1);
        // Bob's library was emptied by init, so the pulled flight is its only one, and it gets id
        // 1, the number the error names.
        const std::int64_t id = bob.list().front().id;
        // Each of the three changes must throw the same refusal naming the owner.
        try {
            if (change == 0)
                bob.setNote(id, "mine");
            else if (change == 1)
                bob.setTakeoffRecord(id, 5);
            else
                bob.setClock(id, FlightClock{0, QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC)});
            QFAIL("changed");
        } catch (const LibraryError& error) {
            QVERIFY2(QString(error.what()).contains("flight 1 is alice's flight in the club"), error.what());
        }
        const KeptFlight kept = bob.get(id);
        QCOMPARE(kept.note, QString("thermals"));
        // The take-off stays unset, just as the note stays the owner's.
        QVERIFY(!kept.takeoffRecord);
        // Bob's own flights and deleting a pulled one stay his to do.
        bob.remove(id);
        QVERIFY(bob.list().empty());
    }

    // A flight whose bytes on the server are not those of its fingerprint
    // (changed behind the access rules) is refused, naming it; the others come.
    void pullRefusesAFlightThatIsNotWhatItClaims()
    {
        FlightLibrary aliceClub(server("alice"));
        aliceClub.store(simFlight(35));
        const std::int64_t tampered = aliceClub.store(simFlight(36)).id;
        // Inverts one stored byte of the second flight as the administrator, so its bytes no
        // longer match its fingerprint.
        admin(QString("UPDATE vantrel.flight_bytes SET bytes = set_byte(bytes, 39, 255 - get_byte(bytes, 39)) "
                      "WHERE flight_id = %1")
                  .arg(tampered));
        FlightLibrary bob(libraryPath("bob"));
        FlightLibrary bobClub(server("bob"));
        // The untouched flight still arrives; the refusal message starts with the club's id of the
        // tampered flight and its owner.
        const PullOutcome outcome = pullFromClub(bob, bobClub);
        QCOMPARE(outcome.pulled, 1);
        QCOMPARE(outcome.refused.size(), 1);
        QVERIFY2(outcome.refused.front().startsWith(QString("the club's flight %1 of alice: ").arg(tampered)),
                 qPrintable(outcome.refused.front()));
        QCOMPARE(bob.list().size(), std::size_t(1));
    }

    // Cancelled between two flights: what went is whole, the rest stays here.
    void cancelledPush()
    {
        FlightLibrary alice(libraryPath("alice"));
        for (quint32 seed : {37u, 38u, 39u})
            alice.store(simFlight(seed));
        FlightLibrary aliceClub(server("alice"));
        // The callback returns true at {0,3} and false at {1,3}, so exactly one flight goes before
        // the push stops.
        const PushOutcome outcome = pushToClub(alice, aliceClub, [](int done, int) { return done < 1; });
        QVERIFY(outcome.cancelled);
        QCOMPARE(outcome.pushed, 1);
        QCOMPARE(admin("SELECT count(*) FROM vantrel.flights JOIN vantrel.flight_bytes ON flight_id = id"),
                 QString("1"));
        // The flight already sent counts as there already, so only the other two go.
        QCOMPARE(pushToClub(alice, aliceClub).pushed, 2);
    }

    void samePushedByTwoPilots()
    {
        const KeptFlight shared = simFlight(41);
        FlightLibrary alice(libraryPath("alice"));
        alice.store(shared);
        FlightLibrary aliceClub(server("alice"));
        QCOMPARE(pushToClub(alice, aliceClub).pushed, 1);
        FlightLibrary bob(libraryPath("bob"));
        bob.store(simFlight(42));
        // The shared flight is the second one in bob's library, hence "flight 2" in the report.
        bob.store(shared);
        FlightLibrary bobClub(server("bob"));
        const PushOutcome outcome = pushToClub(bob, bobClub);
        QCOMPARE(outcome.pushed, 1);
        // Only bob's own flight is sent; the shared one is reported, not pushed a second time.
        QCOMPARE(outcome.othersFlights, QStringList{"flight 2: already in the club as alice's flight"});
        QCOMPARE(admin("SELECT string_agg(owner, ',' ORDER BY owner) FROM vantrel.flights"), QString("alice,bob"));
        // Bob's copy is alice's from now on, here too, and named once.
        QCOMPARE(bob.listed(2)->owner, QString("alice"));
        QVERIFY(!bob.listed(2)->own);
        QCOMPARE(pushToClub(bob, bobClub).othersFlights, QStringList());
    }

    // A note or a take-off changed after the push reaches the club with the
    // next push, and every other pilot's copy with his next pull.
    void ownersWordsFollowTheFlight()
    {
        FlightLibrary alice(libraryPath("alice"));
        alice.store(simFlight(61));
        FlightLibrary aliceClub(server("alice"));
        QCOMPARE(pushToClub(alice, aliceClub).pushed, 1);
        FlightLibrary bob(libraryPath("bob"));
        FlightLibrary bobClub(server("bob"));
        QCOMPARE(pullFromClub(bob, bobClub).pulled, 1);

        // Alice's library was emptied by init, so her only flight has id 1.
        alice.setNote(1, "ridge lift all afternoon");
        const FlightClock clock{4, QDateTime(QDate(2026, 6, 1), QTime(10, 15), Qt::UTC)};
        alice.setClock(1, clock);
        alice.setTakeoffRecord(1, 9);
        const PushOutcome pushed = pushToClub(alice, aliceClub);
        // Changed words are counted apart from pushed flights; the server row now holds the note,
        // clock record 4 and take-off record 9.
        QCOMPARE(pushedText(pushed), QString("0 pushed, 1 there already, 1 with a new note or times"));
        QCOMPARE(admin("SELECT note || ' ' || clock_record || ' ' || takeoff_record FROM vantrel.flights"),
                 QString("ridge lift all afternoon 4 9"));

        const PullOutcome pulled = pullFromClub(bob, bobClub);
        QCOMPARE(pulledText(pulled), QString("0 pulled, 1 with a new note or times"));
        const KeptFlight bobsCopy = *bob.listed(1);
        QCOMPARE(bobsCopy.note, QString("ridge lift all afternoon"));
        QCOMPARE(bobsCopy.clock, std::optional(clock));
        QCOMPARE(bobsCopy.takeoffRecord, std::optional(9));
        // Nothing new: nothing sent, nothing taken.
        QCOMPARE(pushedText(pushToClub(alice, aliceClub)), QString("0 pushed, 1 there already"));
        QCOMPARE(pulledText(pullFromClub(bob, bobClub)), QString("0 pulled"));
    }

    // The server goes in the middle of a push: what went is whole, the rest
    // was not stored, and the next push completes the work.
    void serverKilledInTheMiddleOfAPush()
    {
        FlightLibrary alice(libraryPath("alice"));
        for (quint32 seed : {51u, 52u, 53u, 54u, 55u})
            alice.store(simFlight(seed));
        {
            // Scoped, so this connection is gone before the cluster starts again.
            FlightLibrary aliceClub(server("alice"));
            try {
                pushToClub(alice, aliceClub, [this](int done, int) {
                    // After the second flight the cluster stops, so the third one fails with a
                    // LibraryError naming the server.
                    if (done == 2)
                        cluster_->stop();
                    return true;
                });
                QFAIL("pushed to a server that was stopped");
            } catch (const LibraryError& error) {
                QVERIFY2(QString(error.what()).startsWith("club server " + cluster_->uri("alice")), error.what());
            }
        }
        QVERIFY2(cluster_->start(), qPrintable(cluster_->error()));
        // Both counts are 2: no flight row went without its bytes, and no third flight was half
        // stored.
        QCOMPARE(admin("SELECT count(*) FROM vantrel.flights JOIN vantrel.flight_bytes ON flight_id = id"),
                 QString("2"));
        QCOMPARE(admin("SELECT count(*) FROM vantrel.flights"), QString("2"));
        FlightLibrary aliceClub(server("alice"));
        // The two flights stored before the stop are found by fingerprint; the other three are
        // sent.
        const PushOutcome resumed = pushToClub(alice, aliceClub);
        QCOMPARE(resumed.pushed, 3);
        QCOMPARE(resumed.thereAlready, 2);
        // Every kept byte arrived: the server's own SHA-256 of each flight's
        // bytes against the library's.
        for (const KeptFlight& listed : alice.list()) {
            const KeptFlight flight = alice.get(listed.id);
            QCOMPARE(admin(QString("SELECT encode(sha256(bytes), 'hex') FROM vantrel.flight_bytes JOIN vantrel.flights "
                                   "ON flight_id = id WHERE fingerprint = '%1'")
                               .arg(flight.fingerprint)),
                     QString(QCryptographicHash::hash(flight.capture.bytes, QCryptographicHash::Sha256).toHex()));
        }
    }

    void serverThatCannotBeReached_data()
    {
        // "no server" points the host at a folder that does not exist inside the cluster's socket
        // folder.
        QTest::addColumn<QString>("uri"); // %1: the cluster's socket folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("no server") << "postgresql:///club?host=%1/none&user=alice" << "cannot connect: ";
        // carol is no role on the cluster; the password remembered for her below is one the server
        // cannot accept.
        QTest::newRow("wrong password") << "postgresql:///club?host=%1&user=carol" << "authentication failed";
        QTest::newRow("no such database") << "postgresql:///nothere?host=%1&user=alice" << "does not exist";
        QTest::newRow("no club schema") << "postgresql:///postgres?host=%1&user=alice" << "holds no club library";
        QTest::newRow("the administrator") << "postgresql:///club?host=%1&user=admin" << "is the club's administrator";
    }
    void serverThatCannotBeReached()
    {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        cluster_->rememberPassword("carol", "guess");
        const QString full = uri.arg(cluster_->folder());
        try {
            FlightLibrary club(parseClubServer(full));
            QFAIL("connected");
        } catch (const LibraryError& error) {
            // The message starts with the full URI and a colon, then names the reason.
            QVERIFY2(QString(error.what()).startsWith("club server " + full + ": "), error.what());
            QVERIFY2(QString(error.what()).contains(reason), error.what());
        }
    }

    void uriRefused_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("reason");
        // parseClubServer refuses each of these before any connection is made.
        QTest::newRow("not a URI") << "host=x dbname=club" << "not a connection URI";
        QTest::newRow("password") << "postgresql://alice:pw@host/club" << "a password does not belong in the URI";
        QTest::newRow("password parameter") << "postgresql://host/club?password=pw"
                                            << "a password does not belong in the URI";
        QTest::newRow("no database") << "postgresql://host" << "names no database";
        // Decoded, the sslmode value holds a space and a second key=value pair, and it is refused
        // as a value of sslmode.
        QTest::newRow("option smuggled") << "postgresql://host/club?sslmode=disable%20host%3Devil"
                                         << "the value of sslmode";
        QTest::newRow("unknown parameter") << "postgresql://host/club?options=-c%20x" << "'options' is no connection";
    }
    void uriRefused()
    {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        try {
            parseClubServer(uri);
            QFAIL("taken");
        } catch (const LibraryError& error) {
            QVERIFY2(QString(error.what()).contains(reason), error.what());
        }
    }

    // The window's library follows the server: another pilot's push comes
    // as a notification, and the library listens again once the server is back.
    void followsTheServer()
    {
        FlightLibrary bobClub(server("bob"));
        // Counts every flightsChanged from bob's club library while it follows the server.
        QSignalSpy changed(&bobClub, &FlightLibrary::flightsChanged);
        bobClub.followChanges(100);
        {
            // Alice's store runs on a connection of her own, closed at the end of the scope, so
            // the signal must come from bob's library following the server.
            FlightLibrary aliceClub(server("alice"));
            aliceClub.store(simFlight(61));
        }
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 10000);
        QVERIFY(cluster_->stop());
        QVERIFY2(cluster_->start(), qPrintable(cluster_->error()));
        changed.clear();
        // After the restart the signal comes again without any new store, as the library listens
        // again.
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 10000); // back: what came meanwhile is looked at
        changed.clear();
        {
            FlightLibrary aliceClub(server("alice"));
            aliceClub.store(simFlight(62));
        }
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 10000);
        // Both of alice's flights are listed through bob's connection.
        QCOMPARE(bobClub.list().size(), std::size_t(2));
    }

    void pilotsLibraryUntouchedWhenTheServerFails()
    {
        {
            // Scoped, so bob's library is closed before its file is read.
            FlightLibrary bob(libraryPath("bob"));
            bob.store(simFlight(71));
        }
        const QByteArray before = fileBytes(libraryPath("bob"));
        try {
            FlightLibrary club(parseClubServer(QString("postgresql:///club?host=%1/none").arg(cluster_->folder())));
            QFAIL("connected");
        } catch (const LibraryError&) {
        }
        // A failed club connection leaves the local library file unchanged, byte for byte.
        QCOMPARE(fileBytes(libraryPath("bob")), before);
    }
};

// A test main without a GUI application, since no widgets are used here.
QTEST_GUILESS_MAIN(TestClub)
#include "tst_club.moc"
