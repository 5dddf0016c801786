/*
 * Keeps downloaded flights in an SQLite file, or in a club's server database through a dialect,
 * and hands them back as KeptFlight values. Each FlightLibrary owns one named Qt SQL connection,
 * and every write runs inside a Transaction that takes the write lock at once and rolls back
 * unless committed. Opening checks the file, reads its schema version, brings an older schema up
 * to date after keeping a copy, and switches the file to WAL. Slow work runs on worker threads
 * that open a second FlightLibrary of their own on the same path; their results reach the owner's
 * thread through queued calls. Changes made by other connections are announced either by polling
 * SQLite's data_version or through the server's notifications.
 */
#include "FlightLibrary.h"

#include "LibraryCopies.h"
#include "Sqlite.h"

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <filesystem>
#include <system_error>

namespace vantrel {

namespace {

// Counts the FlightLibrary objects constructed so far, so that each gets its own connection name;
// workers construct theirs on other threads, hence the atomic counter.
QAtomicInteger<quint64> connectionCount;

// The columns of a listing, in the order rowToFlight reads them; the
// dialect's own expression follows them.
constexpr char ListedColumns[] =
    "id, downloaded_ms, port, config_block, memory_kbytes, records, rate_code, channels, "
    "ended_by, fingerprint, note, clock_record, clock_ms, takeoff_record, "
    "facts_figured, adc16_min, adc16_max, adc16_vario_min, adc16_vario_max, distance_m, max_ground_speed_kmh, owner";
// 22 names in ListedColumns plus the dialect's own expression, so the own flag is at index 22 and
// the bytes and silences of rowToFlightWithBytes come at indexes 23 and 24.
constexpr int ListedColumnCount = 23;
// facts_figured is set to 1 as a literal; the six placeholders take factValues in its order.
constexpr char FactColumns[] =
    "facts_figured = 1, adc16_min = ?, adc16_max = ?, adc16_vario_min = ?, adc16_vario_max = ?, distance_m = ?, "
    "max_ground_speed_kmh = ?";
// Flights figured per commit in the background: each commit refreshes the
// windows, so not too often.
constexpr int BackgroundBatch = 100;

// Schema steps: entry n brings version n to n + 1.
const char* const Migrations[][7] = {
    {"CREATE TABLE flights (id INTEGER PRIMARY KEY AUTOINCREMENT, downloaded_ms INTEGER NOT NULL, "
     "port TEXT NOT NULL, config_block BLOB NOT NULL, memory_kbytes INTEGER NOT NULL, "
     "logger_serial INTEGER NOT NULL, flight_number INTEGER NOT NULL, records INTEGER NOT NULL, "
     "rate_code INTEGER NOT NULL, channels INTEGER NOT NULL, ended_by TEXT NOT NULL, "
     "fingerprint TEXT NOT NULL UNIQUE, note TEXT NOT NULL DEFAULT '')",
     "CREATE INDEX flights_newest_first ON flights (downloaded_ms DESC, id DESC)",
     // The bytes apart, so that a listing never reads them.
     "CREATE TABLE flight_bytes (flight_id INTEGER PRIMARY KEY, bytes BLOB NOT NULL, silences BLOB NOT NULL)",
     nullptr},
    {"ALTER TABLE flights ADD COLUMN takeoff_record INTEGER", nullptr, nullptr, nullptr},
    // The clock time (UTC) of the take-off record.
    {"ALTER TABLE flights ADD COLUMN takeoff_ms INTEGER", nullptr, nullptr, nullptr},
    // The fingerprints cover the silences too: recomputeFingerprints().
    {nullptr, nullptr, nullptr, nullptr},
    // The summary's facts: NULL in facts_figured until figured (FlightSummary.h).
    {"ALTER TABLE flights ADD COLUMN facts_figured INTEGER", "ALTER TABLE flights ADD COLUMN adc16_min REAL",
     "ALTER TABLE flights ADD COLUMN adc16_max REAL", "ALTER TABLE flights ADD COLUMN adc16_vario_min REAL",
     "ALTER TABLE flights ADD COLUMN adc16_vario_max REAL", "ALTER TABLE flights ADD COLUMN distance_m REAL",
     "ALTER TABLE flights ADD COLUMN max_ground_speed_kmh REAL"},
    // The clock apart from the take-off record the pilot sets. A kept clock
    // of a record other than 0 was given to a record the pilot chose (cursor
    // A, --record) as the take-off, and stays so; record 0 is where a clock
    // set without a choice lands, so its take-off is detected from now on.
    {"ALTER TABLE flights RENAME COLUMN takeoff_record TO clock_record",
     "ALTER TABLE flights RENAME COLUMN takeoff_ms TO clock_ms", "ALTER TABLE flights ADD COLUMN takeoff_record INTEGER",
     "UPDATE flights SET takeoff_record = clock_record "
     "WHERE clock_record > 0 AND clock_ms IS NOT NULL AND clock_record < records",
     nullptr},
    // The club: whose flight it is (NULL: one's own never pushed), and
    // whether it is one's own (0: pulled from another pilot).
    {"ALTER TABLE flights ADD COLUMN owner TEXT", "ALTER TABLE flights ADD COLUMN own INTEGER NOT NULL DEFAULT 1",
     nullptr},
};
// Seven steps, so a fresh file (version 0) runs all seven and ends at version 7; adding a step
// without raising SchemaVersion stops the build. A step fills at most seven slots: the facts step
// uses all seven and so needs no terminating nullptr.
static_assert(std::size(Migrations) == FlightLibrary::SchemaVersion);
// The step that brings version 3 to 4 has no statements; migrate recognises it by this number and
// calls recomputeFingerprints instead.
constexpr int SilencesInFingerprint = 4;

// Reads the blob as big-endian 32-bit offsets, four bytes each: 00 00 01 02 gives 258. A tail of
// one to three bytes is dropped.
std::vector<std::int32_t> silencesFromBlob(const QByteArray& blob)
{
    std::vector<std::int32_t> silences;
    silences.reserve(static_cast<std::size_t>(blob.size() / 4));
    for (qsizetype i = 0; i + 3 < blob.size(); i += 4) {
        std::uint32_t offset = 0;
        for (int k = 0; k < 4; ++k)
            offset = offset << 8 | static_cast<std::uint8_t>(blob[i + k]);
        silences.push_back(static_cast<std::int32_t>(offset));
    }
    return silences;
}

std::optional<double> optionalReal(const QVariant& value)
{
    // NULL maps to no value, so a fact never figured stays absent instead of becoming 0.
    return value.isNull() ? std::nullopt : std::optional(value.toDouble());
}

QVariant realOrNull(const std::optional<double>& value)
{
    // A null QVariant of type double, so the bound value is NULL and not an empty string.
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

// In the order of FactColumns.
QVariantList factValues(const FlightFacts& facts)
{
    return {realOrNull(facts.altitudeRawMin), realOrNull(facts.altitudeRawMax), realOrNull(facts.varioRawMin),
            realOrNull(facts.varioRawMax), realOrNull(facts.distanceM), realOrNull(facts.maxGroundSpeedKmh)};
}

// Reads the columns by position, so the order of ListedColumns and of listedColumns() must match
// these indexes.
KeptFlight rowToFlight(const QSqlQuery& row)
{
    KeptFlight flight;
    flight.id = row.value(0).toLongLong();
    flight.downloaded = QDateTime::fromMSecsSinceEpoch(row.value(1).toLongLong(), Qt::UTC);
    flight.port = row.value(2).toString();
    const QByteArray block = row.value(3).toByteArray();
    std::array<std::uint8_t, LoggerConfig::Size> bytes{};
    // A stored block shorter than LoggerConfig::Size is padded with zeros; bytes past the size are
    // ignored.
    for (int i = 0; i < LoggerConfig::Size && i < block.size(); ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(block[i]);
    flight.config = LoggerConfig::fromBytes(bytes);
    flight.eepromKBytes = row.value(4).toInt();
    flight.records = row.value(5).toInt();
    flight.rateCode = static_cast<std::uint8_t>(row.value(6).toInt());
    const int channels = row.value(7).toInt();
    // The channels are packed with A in the low byte and B in the next: A = 3, B = 5 is stored as
    // 3 | 5 << 8 = 1283.
    flight.channels = {static_cast<std::uint8_t>(channels & 0xFF), static_cast<std::uint8_t>(channels >> 8)};
    // An ended_by name that endingFromName does not know reads as Silence.
    flight.ending = endingFromName(row.value(8).toString()).value_or(TransferEnding::Silence);
    flight.fingerprint = row.value(9).toString();
    flight.note = row.value(10).toString();
    // A clock needs both its record and its time; either one NULL leaves the flight without a
    // clock.
    if (!row.value(11).isNull() && !row.value(12).isNull())
        flight.clock = FlightClock{row.value(11).toInt(),
                                   QDateTime::fromMSecsSinceEpoch(row.value(12).toLongLong(), Qt::UTC)};
    if (!row.value(13).isNull())
        flight.takeoffRecord = row.value(13).toInt();
    // Facts count as figured only when facts_figured is set; a single fact inside may still be
    // NULL and stays absent.
    if (!row.value(14).isNull())
        flight.facts = FlightFacts{optionalReal(row.value(15)), optionalReal(row.value(16)), optionalReal(row.value(17)),
                                   optionalReal(row.value(18)), optionalReal(row.value(19)), optionalReal(row.value(20))};
    flight.owner = row.value(21).toString();
    // Index 22 is the dialect's own expression appended by listedColumns(), not a column named in
    // ListedColumns.
    flight.own = row.value(22).toBool();
    return flight;
}

// A null QString would be bound as NULL.
QString text(const QString& value)
{
    // port and note are NOT NULL columns, so a null string is stored as an empty one.
    return value.isNull() ? QStringLiteral("") : value;
}

// The flight of a row of ListedColumns followed by bytes and silences.
KeptFlight rowToFlightWithBytes(const QSqlQuery& row)
{
    KeptFlight flight = rowToFlight(row);
    // Indexes 23 and 24 are valid only for queries that select bytes and silences right after
    // listedColumns(), as get and figureMissingFacts do.
    flight.capture.bytes = row.value(ListedColumnCount).toByteArray();
    flight.capture.silences = silencesFromBlob(row.value(ListedColumnCount + 1).toByteArray());
    return flight;
}

// SQLite answers "busy" at once, without waiting out its busy timeout, in a
// few cases (another program switching a new file to WAL, or recovering
// it): such a statement is tried again until the timeout has passed.
template <typename Exec>
bool patiently(QSqlQuery& query, Exec exec)
{
    // The timeout is counted from the first try, so all the retries together wait at most about
    // BusyTimeoutMs.
    QElapsedTimer waited;
    waited.start();
    // Any failure other than Busy returns false at once; the caller reads query.lastError() for
    // the reason.
    while (!exec()) {
        if (sqlite::resultCode(query.lastError()) != sqlite::Busy || waited.elapsed() > FlightLibrary::BusyTimeoutMs)
            return false;
        // A short pause between retries; a busy statement is retried about every 5 ms.
        QThread::msleep(5);
    }
    return true;
}

bool execPatiently(QSqlQuery& query, const QString& statement)
{
    return patiently(query, [&] { return query.exec(statement); });
}

bool execPatiently(QSqlQuery& query)
{
    return patiently(query, [&] { return query.exec(); });
}

QVariant recordOrNull(const std::optional<std::int32_t>& record)
{
    // An absent record is bound as a NULL integer.
    return record ? QVariant(*record) : QVariant(QMetaType::fromType<int>());
}

QVariant clockRecord(const std::optional<FlightClock>& clock)
{
    // A flight without a clock binds NULL for both clock_record and clock_ms, so rowToFlight reads
    // the clock back as absent.
    return recordOrNull(clock ? std::optional(clock->record) : std::nullopt);
}

QVariant clockMilliseconds(const std::optional<FlightClock>& clock)
{
    return clock ? QVariant(static_cast<qlonglong>(clock->utc.toMSecsSinceEpoch()))
                 : QVariant(QMetaType::fromType<qlonglong>());
}

QString missingText()
{
    return QStringLiteral("does not exist (a download or an import creates it)");
}

} // namespace

// BEGIN IMMEDIATE takes the write lock at once, so two writers queue on the
// busy timeout instead of failing on a lock upgrade; rolled back unless
// committed.
class FlightLibrary::Transaction {
public:
    // The transaction exists from construction on: if BEGIN fails, fail throws and no Transaction
    // object is made.
    explicit Transaction(const FlightLibrary& library) : library_(library), db_(database(library))
    {
        QSqlQuery begin(db_);
        if (!execPatiently(begin, library.dialect_->begin))
            library_.fail(begin.lastError().text());
    }
    // Any path that leaves without commit(), a throw from fail included, rolls back here; so does
    // a failed COMMIT, since done_ is set only after it succeeds.
    ~Transaction()
    {
        if (!done_)
            QSqlQuery(db_).exec("ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // A statement that does not prepare throws, so callers never get an unprepared query.
    QSqlQuery query(const QString& statement)
    {
        QSqlQuery query(db_);
        if (!query.prepare(statement))
            library_.fail(query.lastError().text());
        return query;
    }
    void exec(QSqlQuery& query)
    {
        if (!execPatiently(query))
            library_.fail(query.lastError().text());
    }
    void commit()
    {
        QSqlQuery commit(db_);
        if (!execPatiently(commit, "COMMIT"))
            library_.fail(commit.lastError().text());
        done_ = true;
    }

    // Passing false finds the named connection without opening it again.
    static QSqlDatabase database(const FlightLibrary& library)
    {
        return QSqlDatabase::database(library.connection_, false);
    }

private:
    // A reference: the Transaction must not outlive the library whose connection and fail() it
    // uses.
    const FlightLibrary& library_;
    QSqlDatabase db_;
    bool done_ = false;
};

QString FlightLibrary::defaultPath()
{
    // Under the user's generic data folder; open() creates the folder when it is missing.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vantrel/flights.sqlite";
}

FlightLibrary::FlightLibrary(const QString& path, QObject* parent)
    : FlightLibrary(path, Opening::CreateIfMissing, parent)
{
}

FlightLibrary::FlightLibrary(const QString& path, Opening opening, QObject* parent)
    : FlightLibrary(path, opening, &QDateTime::currentDateTimeUtc, parent)
{
}

// The path is made absolute first, so worker threads opening path_ later find the same file
// whatever the current folder is.
FlightLibrary::FlightLibrary(const QString& path, Opening opening, UtcClock clock, QObject* parent)
    : QObject(parent), path_(QFileInfo(path).absoluteFilePath()), openFile_(std::in_place, path_),
      connection_(QString("vantrel-library-%1").arg(connectionCount.fetchAndAddRelaxed(1))), clock_(std::move(clock))
{
    // A constructor that throws never reaches the destructor, so the connection added by open() is
    // removed here before the error goes on.
    try {
        open(opening);
    } catch (const LibraryError&) {
        closeConnection();
        throw;
    }
}

// A club library keeps the server URI in path_, so fail() names the server in its messages.
FlightLibrary::FlightLibrary(const ClubServer& server, QObject* parent)
    : QObject(parent), dialect_(&PostgresDialect), path_(server.uri), server_(server),
      connection_(QString("vantrel-library-%1").arg(connectionCount.fetchAndAddRelaxed(1)))
{
    try {
        QSqlDatabase::addDatabase(dialect_->driver, connection_);
        openServer();
    } catch (const LibraryError&) {
        closeConnection();
        throw;
    }
}

// Connects, and checks that the club's schema is there and one this
// program knows.
void FlightLibrary::openServer()
{
    // The connection was added by the constructor without being opened; openClubConnection opens
    // it.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    openClubConnection(db, *server_);
    QSqlQuery query(db);
    if (!query.exec("SET search_path TO vantrel") || !query.exec("SELECT current_user") || !query.next())
        fail(query.lastError().text());
    // The user is kept so that the refusal below can name them.
    user_ = query.value(0).toString();
    if (!query.exec("SELECT to_regclass('vantrel.schema_version') IS NOT NULL") || !query.next())
        fail(query.lastError().text());
    // The club schema is recognised by its schema_version table; a server without it has never
    // been set up.
    if (!query.value(0).toBool())
        fail("holds no club library (its administrator runs vantrel-cli club setup)");
    if (!query.exec("SELECT max(version) FROM schema_version") || !query.next())
        fail(query.lastError().text());
    const int version = query.value(0).toInt();
    // Past the access rules: the schema's owner, unless they are forced, and
    // a superuser always.
    if (!query.exec("SELECT rolsuper OR EXISTS (SELECT 1 FROM pg_tables WHERE schemaname = 'vantrel' "
                    "AND tablename = 'flights' AND tableowner = current_user) FROM pg_roles WHERE rolname = current_user")
        || !query.next())
        fail(query.lastError().text());
    // The owner of the flights table, or a superuser, would pass the access rules, so such a user
    // is refused and must connect as a pilot.
    if (query.value(0).toBool())
        fail(QString("%1 is the club's administrator; flights go in and out as a pilot (vantrel-cli club add-pilot)")
                 .arg(user_));
    // An older club schema is accepted as it is: openServer does not migrate a server.
    if (version > SchemaVersion)
        fail(QString("its club library is of a newer Vantrel (schema version %1, this one reads up to %2)")
                 .arg(version)
                 .arg(SchemaVersion));
}

// Checks the file first, so that a folder or a missing file is refused before SQLite would create
// an empty database there.
void FlightLibrary::open(Opening opening)
{
    const QFileInfo file(path_);
    if (!file.exists()) {
        // ExistingOnly, and any other mode except CreateIfMissing, refuses a missing file instead
        // of creating it.
        if (opening != Opening::CreateIfMissing)
            fail(missingText());
        std::error_code error;
        std::filesystem::create_directories(file.absolutePath().toStdString(), error);
        if (error)
            fail(QString("cannot create its folder: %1").arg(QString::fromStdString(error.message())));
    } else if (!file.isFile()) {
        fail("not a file; left as it is");
    }

    QSqlDatabase::addDatabase("QSQLITE", connection_);
    // QSQLITE creates the file when it is missing; the directory made above lets it do so.
    openConnection(path_, QString());
    QSqlQuery version(Transaction::database(*this));
    bool read = execPatiently(version, "PRAGMA user_version") && version.next();
    bool unchanging = false;
    const int code = sqlite::resultCode(version.lastError());
    // Only these two codes lead to the read-only retry; any other failure goes to the checks
    // below.
    if (!read && (code == sqlite::ReadOnly || code == sqlite::CannotOpen)) {
        // A WAL file that may not be written, in a folder that may not be
        // written: SQLite can read it only as a file that does not change.
        version = QSqlQuery();
        // The query is dropped before the connection is reopened under the immutable URI, so
        // nothing still points at the closed database.
        openConnection(sqlite::immutableUri(path_), sqlite::ReadOnlyUriOptions);
        version = QSqlQuery(Transaction::database(*this));
        read = execPatiently(version, "PRAGMA user_version") && version.next();
        unchanging = true;
    }
    // A file that is not SQLite at all is named so, instead of with SQLite's raw message.
    if (!read && sqlite::resultCode(version.lastError()) == sqlite::NotADatabase)
        fail("not a flight library (not an SQLite database); left as it is");
    if (!read)
        fail(QString("cannot be read (%1); left as it is").arg(version.lastError().text()));
    const int found = version.value(0).toInt();
    // A statement left open holds its read lock: another program could not
    // switch the file to WAL or commit meanwhile.
    version.finish();
    if (found > SchemaVersion)
        fail(QString("written by a newer Vantrel (schema version %1, this one reads up to %2); left as it is")
                 .arg(found)
                 .arg(SchemaVersion));
    // A fresh file reads 0 and has nothing to copy; any other older version is copied first, and a
    // copy that fails stops the migration.
    if (found < SchemaVersion) {
        if (found > 0)
            keepCopy();
        migrate();
    } else if (opening != Opening::ExistingOnly && !unchanging) {
        const std::optional<QDateTime> newest = newestCopyTime(path_);
        const QDateTime now = clock_();
        // Insurance only: a copy that cannot be made now is tried at the next opening.
        if (!newest || newest->secsTo(now) >= CopyIntervalSecs)
            startWorker(copying_, [now](FlightLibrary& worker) {
                copyLibrary(Transaction::database(worker), worker.path_, now);
            });
    }
    // Readers and a writer side by side; a read-only file keeps its mode.
    QSqlQuery journal(Transaction::database(*this));
    // The result is not checked: on a read-only or immutable file the mode cannot change and the
    // file is still used as it is.
    execPatiently(journal, "PRAGMA journal_mode=WAL");
    journal.finish();
}

// Before a schema change, a copy to go back to; without one, no change.
void FlightLibrary::keepCopy()
{
    // An empty problem text means the copy was made.
    const QString problem = copyLibrary(Transaction::database(*this), path_, clock_());
    if (!problem.isEmpty())
        fail(QString("not brought up to date: %1; left as it is").arg(problem));
}

// Works on the path alone, without a FlightLibrary, so a damaged file can be checked without being
// opened or migrated.
FlightLibrary::Check FlightLibrary::check(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(absolute))
        throw LibraryError(QString("flight library %1: %2").arg(absolute, missingText()));
    if (!QFileInfo(absolute).isFile())
        throw LibraryError(QString("flight library %1: not a file; left as it is").arg(absolute));
    Check check{integrityProblems(absolute), {}};
    // Copies are searched only when the file itself has problems; the first copy libraryCopies
    // lists that passes the integrity check is the one reported.
    if (!check.problems.isEmpty()) {
        for (const QString& copy : libraryCopies(absolute)) {
            if (integrityProblems(copy).isEmpty()) {
                check.newestWholeCopy = copy;
                break;
            }
        }
    }
    return check;
}

FlightLibrary::~FlightLibrary()
{
    // Stops the figuring loop after its current batch; the copying worker is not interrupted, only
    // waited for.
    stopFiguring_ = true;
    // The workers are waited for before the connection closes, because their lambdas capture this
    // library.
    for (const auto& worker : {figuring_.get(), copying_.get()}) {
        if (worker)
            worker->wait();
    }
    closeConnection();
}

void FlightLibrary::closeConnection()
{
    // Returns early when the connection was never added, so both the constructors' failure paths
    // and the destructor can call it.
    if (!QSqlDatabase::contains(connection_))
        return;
    QSqlDatabase::database(connection_, false).close();
    QSqlDatabase::removeDatabase(connection_);
}

void FlightLibrary::openConnection(const QString& name, const QString& options)
{
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    // Closing first lets open() reopen the same connection under another name, such as the
    // immutable URI.
    db.close();
    db.setDatabaseName(name);
    // The busy timeout is appended to whatever options the caller gives, so every opening waits on
    // locks for BusyTimeoutMs.
    db.setConnectOptions(options + QString("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
    if (!db.open())
        fail(db.lastError().text());
}

void FlightLibrary::fail(const QString& reason) const
{
    // Every failure throws, so code after a call to fail runs only when it did not fail.
    throw LibraryError(QString(isClub() ? "club server %1: %2" : "flight library %1: %2").arg(path_, reason));
}

QString FlightLibrary::listedColumns() const
{
    // The dialect decides how the own flag is computed, so ListedColumns alone does not make a
    // full listing.
    return QString("%1, %2").arg(ListedColumns, dialect_->ownExpression);
}

void FlightLibrary::migrate()
{
    Transaction transaction(*this);
    // Read again under the write lock: another program may have brought it
    // up to date meanwhile.
    QSqlQuery version = transaction.query("PRAGMA user_version");
    transaction.exec(version);
    // No row is read as version 0, the same as a new file.
    int current = version.next() ? version.value(0).toInt() : 0;
    // Version 0 with any table in it is a database some other program made; migrating it would add
    // tables to it.
    if (current == 0) {
        QSqlQuery tables = transaction.query("SELECT count(*) FROM sqlite_master");
        transaction.exec(tables);
        if (tables.next() && tables.value(0).toInt() > 0)
            fail("an SQLite database but not a flight library; left as it is");
    }
    for (; current < SchemaVersion; ++current) {
        // Each step runs until its first nullptr, or through all seven slots; an empty step runs
        // no statement.
        for (const char* statement : Migrations[current]) {
            if (!statement)
                break;
            QSqlQuery step = transaction.query(statement);
            transaction.exec(step);
        }
        // After the step that brings version 3 to 4, every stored fingerprint is computed again
        // from its bytes and silences.
        if (current + 1 == SilencesInFingerprint)
            recomputeFingerprints(transaction);
    }
    // Set inside the same transaction, so a failed step leaves both the schema and the version as
    // they were.
    QSqlQuery setVersion = transaction.query(QString("PRAGMA user_version = %1").arg(SchemaVersion));
    transaction.exec(setVersion);
    transaction.commit();
}

void FlightLibrary::recomputeFingerprints(Transaction& transaction)
{
    // Forward-only, so that the rows are read one by one instead of being cached as a whole.
    QSqlQuery kept = transaction.query("SELECT flight_id, bytes, silences FROM flight_bytes");
    kept.setForwardOnly(true);
    transaction.exec(kept);
    QSqlQuery update = transaction.query("UPDATE flights SET fingerprint = ? WHERE id = ?");
    while (kept.next()) {
        const LineCapture capture{kept.value(1).toByteArray(), silencesFromBlob(kept.value(2).toByteArray())};
        // fingerprintOf covers the silences too, as version 4 requires.
        update.bindValue(0, fingerprintOf(capture));
        update.bindValue(1, kept.value(0));
        transaction.exec(update);
    }
    // A damaged page ends the rows early with an error; without this check part of the flights
    // would keep their old fingerprints.
    if (kept.lastError().isValid())
        fail(kept.lastError().text());
}

StoreOutcome FlightLibrary::store(const KeptFlight& flight)
{
    // Figured before the write lock is taken: it decodes the whole flight.
    const FlightFacts facts = flight.facts ? *flight.facts : figureFacts(flight);
    Transaction transaction(*this);
    QSqlQuery existing = transaction.query("SELECT id FROM flights WHERE fingerprint = ?");
    existing.addBindValue(flight.fingerprint);
    transaction.exec(existing);
    // The fingerprint is unique, so a flight already kept returns its id with false, and the
    // transaction rolls back with nothing written.
    if (existing.next())
        return {existing.value(0).toLongLong(), false};

    // The club dialect also stores owner and own; the local insert leaves them out, so that own
    // takes its default of 1 in the local file.
    QSqlQuery insert = transaction.query(
        QString("INSERT INTO flights (downloaded_ms, port, config_block, memory_kbytes, logger_serial, flight_number, "
        "records, rate_code, channels, ended_by, fingerprint, note, clock_record, clock_ms, takeoff_record, "
        "facts_figured, adc16_min, adc16_max, adc16_vario_min, adc16_vario_max, distance_m, max_ground_speed_kmh%1) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?%2) RETURNING id")
            .arg(dialect_->storesOwner ? ", owner, own" : "", dialect_->storesOwner ? ", ?, ?" : ""));
    const auto block = flight.config.bytes();
    insert.addBindValue(static_cast<qlonglong>(flight.downloaded.toMSecsSinceEpoch()));
    insert.addBindValue(text(flight.port));
    insert.addBindValue(QByteArray(reinterpret_cast<const char*>(block.data()), LoggerConfig::Size));
    insert.addBindValue(flight.eepromKBytes);
    insert.addBindValue(flight.loggerSerial());
    insert.addBindValue(flight.flightNumber());
    insert.addBindValue(flight.records);
    insert.addBindValue(flight.rateCode);
    insert.addBindValue(flight.channels.A | flight.channels.B << 8);
    insert.addBindValue(endingName(flight.ending));
    insert.addBindValue(flight.fingerprint);
    insert.addBindValue(text(flight.note));
    insert.addBindValue(clockRecord(flight.clock));
    insert.addBindValue(clockMilliseconds(flight.clock));
    insert.addBindValue(recordOrNull(flight.takeoffRecord));
    for (const QVariant& value : factValues(facts))
        insert.addBindValue(value);
    if (dialect_->storesOwner) {
        // An empty owner is stored as NULL: a flight of one's own that was never pushed.
        insert.addBindValue(flight.owner.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : flight.owner);
        insert.addBindValue(flight.own ? 1 : 0);
    }
    transaction.exec(insert);
    // RETURNING id yields a single row; without it the new id is unknown, so the insert counts as
    // failed.
    if (!insert.next())
        fail(insert.lastError().text());
    const std::int64_t id = insert.value(0).toLongLong();
    // The insert statement is finished before the next statement runs on the same connection.
    insert.finish();

    QSqlQuery bytes = transaction.query(
        QString("INSERT INTO flight_bytes (flight_id, bytes, silences) VALUES (?, %1, ?)").arg(dialect_->bytesParameter));
    bytes.addBindValue(static_cast<qlonglong>(id));
    // Some dialects take the bytes as base64 text, which their bytesParameter decodes on the
    // server.
    bytes.addBindValue(dialect_->bytesAsBase64 ? QVariant(QString::fromLatin1(flight.capture.bytes.toBase64()))
                                               : QVariant(flight.capture.bytes));
    bytes.addBindValue(silencesBlob(flight.capture.silences));
    transaction.exec(bytes);
    transaction.commit();
    // Emitted only after the commit; a duplicate returned above emits nothing.
    emit flightsChanged();
    return {id, true};
}

std::vector<KeptFlight> FlightLibrary::list() const
{
    QSqlQuery query(Transaction::database(*this));
    // Forward-only, so that a long listing is not cached row by row inside the query.
    query.setForwardOnly(true);
    // Newest download first; flights downloaded in the same millisecond come newest id first.
    if (!execPatiently(query, QString("SELECT %1 FROM flights ORDER BY downloaded_ms DESC, id DESC").arg(listedColumns())))
        fail(query.lastError().text());
    std::vector<KeptFlight> flights;
    while (query.next())
        flights.push_back(rowToFlight(query));
    // A damaged page ends the rows early, with an error.
    if (query.lastError().isValid())
        fail(query.lastError().text());
    query.finish();
    return flights;
}

KeptFlight FlightLibrary::get(std::int64_t id) const
{
    QSqlQuery query(Transaction::database(*this));
    query.setForwardOnly(true);
    // A LEFT JOIN, so that a flight whose bytes row is gone is still found and reported as damaged
    // instead of as missing.
    query.prepare(QString("SELECT %1, bytes, silences FROM flights LEFT JOIN flight_bytes ON flight_id = id "
                          "WHERE id = ?")
                      .arg(listedColumns()));
    query.addBindValue(static_cast<qlonglong>(id));
    if (!selectFlightRow(query))
        fail(QString("there is no flight %1").arg(id));
    // With no bytes row, the bytes column is NULL.
    if (query.value(ListedColumnCount).isNull())
        fail(QString("flight %1 has lost its kept bytes (damaged)").arg(id));
    KeptFlight flight = rowToFlightWithBytes(query);
    query.finish();
    return flight;
}

bool FlightLibrary::selectFlightRow(QSqlQuery& query) const
{
    if (!execPatiently(query))
        fail(query.lastError().text());
    // False means no row and no error; an error reading the row throws instead.
    if (query.next())
        return true;
    if (query.lastError().isValid())
        fail(query.lastError().text());
    return false;
}

std::optional<KeptFlight> FlightLibrary::listed(std::int64_t id) const
{
    QSqlQuery query(Transaction::database(*this));
    query.setForwardOnly(true);
    query.prepare(QString("SELECT %1 FROM flights WHERE id = ?").arg(listedColumns()));
    query.addBindValue(static_cast<qlonglong>(id));
    // An id that is not there gives no flight, not an error.
    if (!selectFlightRow(query))
        return std::nullopt;
    KeptFlight flight = rowToFlight(query);
    query.finish();
    return flight;
}

// Returns how many flights were read and figured in this call, at most maxFlights, so 0 means none
// was left to figure.
int FlightLibrary::figureMissingFacts(int maxFlights)
{
    // Read first and figured without the write lock, the newest first.
    std::vector<std::pair<std::int64_t, FlightFacts>> figured;
    {
        QSqlQuery missing(Transaction::database(*this));
        missing.setForwardOnly(true);
        // Newest first, so the flights a listing shows first get their facts first.
        missing.prepare(QString("SELECT %1, bytes, silences FROM flights LEFT JOIN flight_bytes ON flight_id = id "
                                "WHERE facts_figured IS NULL ORDER BY downloaded_ms DESC, id DESC LIMIT ?")
                            .arg(listedColumns()));
        missing.addBindValue(maxFlights);
        if (!execPatiently(missing))
            fail(missing.lastError().text());
        while (missing.next()) {
            const KeptFlight flight = rowToFlightWithBytes(missing);
            // figureFacts decodes each whole flight; this is why it runs before the write lock is
            // taken.
            figured.emplace_back(flight.id, figureFacts(flight));
        }
        if (missing.lastError().isValid())
            fail(missing.lastError().text());
    }
    if (figured.empty())
        return 0;
    Transaction transaction(*this);
    QSqlQuery update =
        transaction.query(QString("UPDATE flights SET %1 WHERE id = ? AND facts_figured IS NULL").arg(FactColumns));
    for (const auto& [id, facts] : figured) {
        for (const QVariant& value : factValues(facts))
            update.addBindValue(value);
        update.addBindValue(static_cast<qlonglong>(id));
        transaction.exec(update);
    }
    transaction.commit();
    emit flightsChanged();
    return static_cast<int>(figured.size());
}

void FlightLibrary::figureMissingFactsInBackground()
{
    // The work runs on a worker thread with its own connection; this library only receives the
    // announcements.
    startWorker(figuring_, [this](FlightLibrary& worker) {
        // Batches of BackgroundBatch repeat until a batch finds nothing more to figure or the
        // destructor sets stopFiguring_.
        while (!stopFiguring_ && worker.figureMissingFacts(BackgroundBatch) > 0)
            QMetaObject::invokeMethod(this, &FlightLibrary::announceFiguredFacts, Qt::QueuedConnection);
    });
}

void FlightLibrary::startWorker(std::unique_ptr<QThread>& thread, std::function<void(FlightLibrary& worker)> work)
{
    // A thread that has not finished is left running and the new work is dropped; a finished
    // thread is deleted by reset.
    if (thread && !thread->wait(0))
        return; // still at it
    thread.reset(QThread::create([path = path_, work = std::move(work)] {
        try {
            // Qt SQL connections are used on their own thread only, so each worker opens its own
            // FlightLibrary; ExistingOnly keeps it from creating a missing file or starting a
            // copy.
            FlightLibrary worker(path, Opening::ExistingOnly);
            work(worker);
        } catch (const LibraryError&) {
            // A library that cannot be written keeps its flights unfigured
            // and is copied at the next opening; one that cannot be read
            // says so at its next listing.
        }
    }));
    // Low priority, so the figuring and copying compete less with the interface.
    thread->start(QThread::LowPriority);
}

void FlightLibrary::announceFiguredFacts()
{
    // Announced here, so that the poll does not announce it again.
    if (changePoll_)
        dataVersion_ = dataVersion().value_or(dataVersion_);
    emit flightsChanged();
}

void FlightLibrary::changeOne(Transaction& transaction, std::int64_t id, const QString& statement,
                              const QVariantList& values)
{
    // Binds the values in order and the id last, so each statement must end with WHERE id = ?.
    QSqlQuery change = transaction.query(statement);
    for (const QVariant& value : values)
        change.addBindValue(value);
    change.addBindValue(static_cast<qlonglong>(id));
    transaction.exec(change);
    // No row changed means the id is not there; the throw rolls the transaction back.
    if (change.numRowsAffected() != 1)
        fail(QString("there is no flight %1").arg(id));
}

void FlightLibrary::changeOwn(std::int64_t id, const QString& statement, const QVariantList& values)
{
    Transaction transaction(*this);
    // Read under the write lock, so the flight cannot change hands between the check and the
    // update.
    QSqlQuery owner = transaction.query(QString("SELECT owner, %1 FROM flights WHERE id = ?").arg(dialect_->ownExpression));
    owner.addBindValue(static_cast<qlonglong>(id));
    transaction.exec(owner);
    // A missing id passes this check and is reported as missing by changeOne below.
    if (owner.next() && !owner.value(1).toBool())
        fail(QString("%1 is %2's flight in the club: its note and take-off are %2's to change")
                 .arg(keptFlightName(id), owner.value(0).toString()));
    owner.finish();
    changeOne(transaction, id, statement, values);
    transaction.commit();
    emit flightsChanged();
}

void FlightLibrary::setNote(std::int64_t id, const QString& note)
{
    // Only flights the pilot owns can be changed; the note is stored as an empty string when null.
    changeOwn(id, "UPDATE flights SET note = ? WHERE id = ?", {text(note)});
}

void FlightLibrary::setClock(std::int64_t id, const std::optional<FlightClock>& clock)
{
    // No clock writes NULL to both columns.
    changeOwn(id, "UPDATE flights SET clock_record = ?, clock_ms = ? WHERE id = ?",
              {clockRecord(clock), clockMilliseconds(clock)});
}

void FlightLibrary::setTakeoffRecord(std::int64_t id, const std::optional<std::int32_t>& record)
{
    changeOwn(id, "UPDATE flights SET takeoff_record = ? WHERE id = ?", {recordOrNull(record)});
}

void FlightLibrary::setOwner(std::int64_t id, const QString& owner, bool own)
{
    Transaction transaction(*this);
    // Unlike changeOwn, there is no check of ownership: this is how owner and own are set.
    changeOne(transaction, id, "UPDATE flights SET owner = ?, own = ? WHERE id = ?", {owner, own ? 1 : 0});
    transaction.commit();
    emit flightsChanged();
}

void FlightLibrary::takeOwnersWords(std::int64_t id, const KeptFlight& words)
{
    Transaction transaction(*this);
    // Copies the owner's note, clock and take-off over this flight's values in one statement, with
    // no check of own.
    changeOne(transaction, id,
              "UPDATE flights SET note = ?, clock_record = ?, clock_ms = ?, takeoff_record = ? WHERE id = ?",
              {text(words.note), clockRecord(words.clock), clockMilliseconds(words.clock),
               recordOrNull(words.takeoffRecord)});
    transaction.commit();
    emit flightsChanged();
}

std::map<QString, FlightLibrary::Listed> FlightLibrary::fingerprints() const
{
    QSqlQuery query(Transaction::database(*this));
    query.setForwardOnly(true);
    // Not forward-only by need: the whole table is read once into the map.
    if (!execPatiently(query, "SELECT fingerprint, id, owner FROM flights"))
        fail(query.lastError().text());
    std::map<QString, Listed> flights;
    // Keyed by fingerprint; emplace keeps the first row if a fingerprint occurred twice.
    while (query.next())
        flights.emplace(query.value(0).toString(), Listed{query.value(1).toLongLong(), query.value(2).toString()});
    if (query.lastError().isValid())
        fail(query.lastError().text());
    query.finish();
    return flights;
}

void FlightLibrary::remove(std::int64_t id)
{
    Transaction transaction(*this);
    const auto removed = [&](const char* statement) {
        QSqlQuery remove = transaction.query(statement);
        remove.addBindValue(static_cast<qlonglong>(id));
        transaction.exec(remove);
        return remove.numRowsAffected();
    };
    // A flight whose bytes are lost (damaged) has none to remove.
    removed("DELETE FROM flight_bytes WHERE flight_id = ?");
    // Both deletes are in one transaction, so a missing id rolls back the bytes deletion too.
    if (removed("DELETE FROM flights WHERE id = ?") != 1)
        fail(QString("there is no flight %1").arg(id));
    transaction.commit();
    emit flightsChanged();
}

bool FlightLibrary::contains(std::int64_t id) const
{
    QSqlQuery query(Transaction::database(*this));
    query.setForwardOnly(true);
    query.prepare("SELECT 1 FROM flights WHERE id = ?");
    query.addBindValue(static_cast<qlonglong>(id));
    if (!execPatiently(query))
        fail(query.lastError().text());
    // No row with no error means the id is not there.
    const bool found = query.next();
    if (!found && query.lastError().isValid())
        fail(query.lastError().text());
    query.finish();
    return found;
}

void FlightLibrary::followChanges(int intervalMs)
{
    // Only the first call sets up the timer and its connections; later calls only start it again
    // with the new interval.
    if (!changePoll_) {
        changePoll_ = new QTimer(this);
        if (isClub()) {
            // Notifications go to flightsChanged directly; the timer only checks that the
            // connection and its subscription are still there.
            connect(Transaction::database(*this).driver(), &QSqlDriver::notification, this,
                    &FlightLibrary::flightsChanged);
            connect(changePoll_, &QTimer::timeout, this, &FlightLibrary::listenToServer);
            listenToServer();
        } else {
            connect(changePoll_, &QTimer::timeout, this, &FlightLibrary::pollDataVersion);
            // -1 makes the first poll only record the current version, without announcing a
            // change.
            dataVersion_ = -1;
            pollDataVersion();
        }
    }
    // start restarts a timer that is already running, so the new interval takes effect at once.
    changePoll_->start(intervalMs);
}

// The server's notifications come while the connection lasts; a lost one is
// opened again, and what changed meanwhile is announced.
void FlightLibrary::listenToServer()
{
    QSqlDatabase db = Transaction::database(*this);
    // The connection counts as alive only if a trivial query succeeds; a live connection that is
    // still subscribed needs nothing more.
    if (QSqlQuery alive(db); db.isOpen() && alive.exec("SELECT 1")) {
        if (!db.driver()->subscribedToNotifications().isEmpty())
            return;
    } else {
        try {
            openServer();
        } catch (const LibraryError& error) {
            // The timer keeps running, so each tick retries until the server answers again.
            emit serverLost(QString::fromStdString(error.what())); // tried again at the next tick
            return;
        }
    }
    // A new subscription may have missed changes while there was none, so the library announces a
    // change once it has subscribed.
    if (db.driver()->subscribeToNotification(ClubChangesChannel))
        emit flightsChanged();
}

std::optional<qint64> FlightLibrary::dataVersion() const
{
    QSqlQuery query(Transaction::database(*this));
    // Any failure to read gives no version instead of throwing, so a poll never throws.
    if (!query.exec("PRAGMA data_version") || !query.next())
        return std::nullopt;
    const qint64 version = query.value(0).toLongLong();
    query.finish();
    return version;
}

// data_version changes when another connection commits; this connection's
// own commits announce themselves.
void FlightLibrary::pollDataVersion()
{
    const std::optional<qint64> version = dataVersion();
    if (!version)
        return; // a library that cannot be read now is reported by the next real use
    // The first version read only sets the baseline, since dataVersion_ is -1 before it.
    const bool changed = dataVersion_ >= 0 && *version != dataVersion_;
    dataVersion_ = *version;
    if (changed)
        emit flightsChanged();
}

} // namespace vantrel
