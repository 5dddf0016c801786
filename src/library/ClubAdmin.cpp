/*
 * Prepares a PostgreSQL server for a club and adds pilots to it, each call on its own
 * administrator connection. setUpClub creates the pilots' group role and, when the schema_version
 * table is absent, the whole schema with its row-level-security policies. It does both in one
 * transaction and records FlightLibrary::SchemaVersion. addPilot checks the name and salt. It
 * computes a SCRAM-SHA-256 verifier locally and creates a login role in the group, so the
 * statement carries the verifier rather than the password.
 */
#include "ClubAdmin.h"

#include "FlightLibrary.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QVariant>

namespace vantrel {

namespace {

// Used both as the iteration count in saltedPassword and as the count written into the verifier,
// so the two always agree.
constexpr int ScramIterations = 4096;

// The club's schema, in the tables and columns of a pilot's library (its
// newest schema): the server fills in the owner, and the access rules below
// let every pilot read every flight and change or delete only his own.
const char* const SchemaStatements[] = {
    "CREATE SCHEMA vantrel",
    "REVOKE ALL ON SCHEMA vantrel FROM PUBLIC",
    "CREATE TABLE vantrel.schema_version (version INTEGER NOT NULL)",
    "CREATE TABLE vantrel.flights (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
    "downloaded_ms BIGINT NOT NULL, port TEXT NOT NULL, config_block BYTEA NOT NULL, memory_kbytes INTEGER NOT NULL, "
    "logger_serial INTEGER NOT NULL, flight_number INTEGER NOT NULL, records INTEGER NOT NULL, "
    "rate_code INTEGER NOT NULL, channels INTEGER NOT NULL, ended_by TEXT NOT NULL, "
    "fingerprint TEXT NOT NULL UNIQUE, note TEXT NOT NULL DEFAULT '', clock_record INTEGER, clock_ms BIGINT, "
    "takeoff_record INTEGER, facts_figured INTEGER, adc16_min DOUBLE PRECISION, adc16_max DOUBLE PRECISION, "
    "adc16_vario_min DOUBLE PRECISION, adc16_vario_max DOUBLE PRECISION, distance_m DOUBLE PRECISION, "
    "max_ground_speed_kmh DOUBLE PRECISION, owner TEXT NOT NULL DEFAULT current_user)",
    "CREATE INDEX flights_newest_first ON vantrel.flights (downloaded_ms DESC, id DESC)",
    "CREATE TABLE vantrel.flight_bytes (flight_id BIGINT PRIMARY KEY REFERENCES vantrel.flights (id) "
    "ON DELETE CASCADE, bytes BYTEA NOT NULL, silences BYTEA NOT NULL)",
    // Kept bytes hardly compress: stored as they are, a push takes a third of the time.
    "ALTER TABLE vantrel.flight_bytes ALTER COLUMN bytes SET STORAGE EXTERNAL",
    // Forced: the rules hold for the tables' owner too.
    "ALTER TABLE vantrel.flights ENABLE ROW LEVEL SECURITY",
    "ALTER TABLE vantrel.flights FORCE ROW LEVEL SECURITY",
    "ALTER TABLE vantrel.flight_bytes ENABLE ROW LEVEL SECURITY",
    "ALTER TABLE vantrel.flight_bytes FORCE ROW LEVEL SECURITY",
    "CREATE POLICY every_pilot_reads ON vantrel.flights FOR SELECT USING (true)",
    "CREATE POLICY pilot_inserts_own ON vantrel.flights FOR INSERT WITH CHECK (owner = current_user)",
    "CREATE POLICY pilot_changes_own ON vantrel.flights FOR UPDATE USING (owner = current_user) "
    "WITH CHECK (owner = current_user)",
    "CREATE POLICY pilot_deletes_own ON vantrel.flights FOR DELETE USING (owner = current_user)",
    "CREATE POLICY every_pilot_reads ON vantrel.flight_bytes FOR SELECT USING (true)",
    "CREATE POLICY pilot_inserts_own ON vantrel.flight_bytes FOR INSERT WITH CHECK "
    "(EXISTS (SELECT 1 FROM vantrel.flights WHERE id = flight_id AND owner = current_user))",
    "CREATE POLICY pilot_deletes_own ON vantrel.flight_bytes FOR DELETE USING "
    "(EXISTS (SELECT 1 FROM vantrel.flights WHERE id = flight_id AND owner = current_user))",
    "GRANT USAGE ON SCHEMA vantrel TO vantrel_pilot",
    "GRANT SELECT ON vantrel.schema_version TO vantrel_pilot",
    "GRANT SELECT, INSERT, DELETE ON vantrel.flights, vantrel.flight_bytes TO vantrel_pilot",
    // The owner, the bytes and the facts never change.
    "GRANT UPDATE (note, clock_record, clock_ms, takeoff_record) ON vantrel.flights TO vantrel_pilot",
    "CREATE FUNCTION vantrel.announce_flights_changed() RETURNS trigger LANGUAGE plpgsql AS "
    "$$BEGIN PERFORM pg_notify('vantrel_flights', ''); RETURN NULL; END$$",
    "CREATE TRIGGER flights_changed AFTER INSERT OR UPDATE OR DELETE ON vantrel.flights "
    "FOR EACH STATEMENT EXECUTE FUNCTION vantrel.announce_flights_changed()",
};

// Reasons are prefixed with the server's URI.
[[noreturn]] void fail(const ClubServer& server, const QString& reason)
{
    throw LibraryError(QString("club server %1: %2").arg(server.uri, reason));
}

// A connection of the administrator's, closed when it goes.
class AdminConnection {
public:
    // An atomic counter gives each instance its own connection name in Qt's registry. If opening
    // fails, the registration is removed before rethrowing.
    explicit AdminConnection(const ClubServer& server) : server_(server)
    {
        static QAtomicInteger<quint64> count;
        name_ = QString("vantrel-club-admin-%1").arg(count.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name_);
        try {
            openClubConnection(db, server);
        } catch (const LibraryError&) {
            close();
            throw;
        }
    }
    ~AdminConnection() { close(); }
    AdminConnection(const AdminConnection&) = delete;
    AdminConnection& operator=(const AdminConnection&) = delete;

    // false: the handle is fetched without being opened again.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    // The query, run with its values bound; fails naming the server.
    QSqlQuery run(const QString& statement, const QVariantList& values = {})
    {
        // Values bind positionally, one per ? in order.
        QSqlQuery query(db());
        // The server prepares no statement other than a query or a change of rows.
        bool done = false;
        if (values.isEmpty()) {
            done = query.exec(statement);
        } else {
            done = query.prepare(statement);
            for (const QVariant& value : values)
                query.addBindValue(value);
            done = done && query.exec();
        }
        if (!done)
            fail(server_, query.lastError().databaseText().trimmed());
        return query;
    }
    bool exists(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery query = run(statement, values);
        // The first column of the first row as a bool. No row counts as false.
        return query.next() && query.value(0).toBool();
    }

private:
    void close()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }

    // Held by reference, so the ClubServer must outlive the connection.
    const ClubServer& server_;
    QString name_;
};

bool roleExists(AdminConnection& admin, const QString& name)
{
    return admin.exists("SELECT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = ?)", {name});
}

// Key first, unlike QMessageAuthenticationCode::hash, which takes the message first.
QByteArray hmac(const QByteArray& key, const QByteArray& message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// PBKDF2 with HMAC-SHA-256, one block: SCRAM's Hi().
QByteArray saltedPassword(const QByteArray& password, const QByteArray& salt)
{
    // U1 is the HMAC of the salt followed by the four-byte block number 1, as PBKDF2's first block
    // needs. Each later U is the HMAC of the previous one, and result XORs them all. One SHA-256
    // block gives the 32 bytes that SCRAM uses.
    QByteArray block = hmac(password, salt + QByteArray("\0\0\0\1", 4));
    QByteArray result = block;
    for (int i = 1; i < ScramIterations; ++i) {
        block = hmac(password, block);
        for (qsizetype k = 0; k < result.size(); ++k)
            result[k] = static_cast<char>(result[k] ^ block[k]);
    }
    return result;
}

} // namespace

// All steps run inside BEGIN…COMMIT. If one fails, fail throws before COMMIT, and PostgreSQL rolls
// the transaction back when the connection closes. The group role comes first because the schema's
// grants name it. Returns what was created, or an empty list when everything already existed.
QStringList setUpClub(const ClubServer& server)
{
    AdminConnection admin(server);
    QStringList created;
    admin.run("BEGIN");
    if (!roleExists(admin, PilotGroupRole)) {
        admin.run(QString("CREATE ROLE %1 NOLOGIN").arg(PilotGroupRole));
        created << QString("the pilots' group role %1").arg(PilotGroupRole);
    }
    // to_regclass gives NULL for a missing table. The schema's presence is judged by
    // schema_version alone.
    if (!admin.exists("SELECT to_regclass('vantrel.schema_version') IS NOT NULL")) {
        for (const char* statement : SchemaStatements)
            admin.run(statement);
        admin.run("INSERT INTO vantrel.schema_version (version) VALUES (?)", {FlightLibrary::SchemaVersion});
        created << "the schema vantrel with its flights and their access rules (row-level security, forced)";
    }
    admin.run("COMMIT");
    return created;
}

// Up to 63 characters is PostgreSQL's identifier length. Lower case keeps the unquoted name from
// being case-folded, pg_ is reserved for system roles, and vantrel prefixes the club's own names.
bool isPilotName(const QString& name)
{
    static const QRegularExpression identifier("^[a-z_][a-z0-9_]{0,62}$");
    return identifier.match(name).hasMatch() && !name.startsWith("pg_") && !name.startsWith("vantrel");
}

void addPilot(const ClubServer& server, const QString& name, const QString& password)
{
    if (!isPilotName(name))
        fail(server, QString("'%1' is no pilot's name: lower-case letters, digits and _, not starting with a digit, "
                             "pg_ or vantrel, at most 63 characters")
                         .arg(name));
    if (password.isEmpty())
        fail(server, "an empty password is refused");
    AdminConnection admin(server);
    // The new role is created IN ROLE of the group, so the group must already exist.
    if (!roleExists(admin, PilotGroupRole))
        fail(server, "has no pilots' group yet (vantrel-cli club setup creates it)");
    if (roleExists(admin, name))
        fail(server, QString("a role %1 exists already").arg(name));
    // 16 random bytes, filled as 16/4 = 4 words of 32 bits.
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    // CREATE ROLE takes no bound values: the name is an identifier checked
    // above and quoted by the driver, the verifier a literal quoted by it.
    QSqlField verifier{QString(), QMetaType(QMetaType::QString)};
    verifier.setValue(QString::fromLatin1(scramVerifier(password, salt)));
    const QSqlDriver* driver = admin.db().driver();
    admin.run(QString("CREATE ROLE %1 LOGIN PASSWORD %2 IN ROLE %3")
                  .arg(driver->escapeIdentifier(name, QSqlDriver::FieldName), driver->formatValue(verifier),
                       PilotGroupRole));
}

QByteArray scramVerifier(const QString& password, const QByteArray& salt)
{
    // SASLprep, as far as it changes a password: compatibility composition.
    const QByteArray salted = saltedPassword(password.normalized(QString::NormalizationForm_KC).toUtf8(), salt);
    // StoredKey is SHA-256 of HMAC(salted, "Client Key"), and ServerKey is HMAC(salted, "Server
    // Key"). The text takes PostgreSQL's stored form:
    // SCRAM-SHA-256$iterations:salt$StoredKey:ServerKey, in base64.
    const QByteArray storedKey = QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    return "SCRAM-SHA-256$" + QByteArray::number(ScramIterations) + ":" + salt.toBase64() + "$"
        + storedKey.toBase64() + ":" + serverKey.toBase64();
}

} // namespace vantrel
