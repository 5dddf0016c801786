// The flight library: every kept download in one SQLite database, shared by
// the window and the command line (WAL, a busy timeout, one transaction per
// change). A file that is not a flight library, or one of a newer schema,
// is refused and left as it is. Only SQLite opens the file (LibraryCopies.h
// says why); a copy beside it is made before a schema change and daily.
// The same library runs over a club's PostgreSQL server (SqlDialect.h has
// what differs), where the server decides who may change what.
#pragma once

#include "ClubServer.h"
#include "KeptFlight.h"
#include "SqlDialect.h"
#include "common/LibraryFiles.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QThread;
class QTimer;

class QSqlQuery;

namespace vantrel {

struct StoreOutcome {
    std::int64_t id = 0;
    bool added = false; // false: the flight was already kept, as `id`
};

// One per program: the windows share it. flightsChanged() follows this
// object's own writes and, once followChanges() runs, other programs' too.
class FlightLibrary : public QObject {
    Q_OBJECT

public:
    static constexpr int SchemaVersion = 7;
    static constexpr int BusyTimeoutMs = 10000;
    static constexpr qint64 CopyIntervalSecs = 24 * 3600;

    enum class Opening {
        // For programs that store: a missing library and its folder are
        // created, and a copy is made when the newest is a day old.
        CreateIfMissing,
        // For commands that only read: a missing library is an error and
        // nothing is created.
        ExistingOnly,
        // For commands that change kept flights: a missing library is an
        // error, and a copy is made when the newest is a day old.
        ExistingToChange,
    };

    // What SQLite's integrity check says of a library.
    struct Check {
        QStringList problems; // empty: whole
        QString newestWholeCopy; // when damaged: the newest copy that is whole; empty: none
    };

    // $XDG_DATA_HOME/vantrel/flights.sqlite.
    static QString defaultPath();

    // The UTC time that names a copy and tells whether the newest is a day old.
    using UtcClock = std::function<QDateTime()>;

    // Opens the library, bringing an older schema up to date (after a copy).
    // Throws LibraryError naming the path.
    explicit FlightLibrary(const QString& path = defaultPath(), QObject* parent = nullptr);
    FlightLibrary(const QString& path, Opening opening, QObject* parent = nullptr);
    FlightLibrary(const QString& path, Opening opening, UtcClock clock, QObject* parent = nullptr);
    // The club's library on its server, as the URI's user (LibraryError
    // naming the server and what failed).
    explicit FlightLibrary(const ClubServer& server, QObject* parent = nullptr);
    ~FlightLibrary() override;
    FlightLibrary(const FlightLibrary&) = delete;
    FlightLibrary& operator=(const FlightLibrary&) = delete;

    QString path() const { return path_; }
    bool isClub() const { return dialect_ == &PostgresDialect; }
    // The role this library connects as; a pilot's library: empty.
    QString user() const { return user_; }

    // A flight's id and owner (empty: one's own never pushed).
    struct Listed {
        std::int64_t id = 0;
        QString owner;
    };
    // Every flight by its fingerprint.
    std::map<QString, Listed> fingerprints() const;
    // The flight is in the club as `owner`'s from now on; `own` when that
    // is this library's pilot.
    void setOwner(std::int64_t id, const QString& owner, bool own);
    // The note, the clock and the take-off record of `words`, as its owner
    // gave them: the club takes a pilot's own, a pilot's library those of
    // another pilot's flight as the club has them.
    void takeOwnersWords(std::int64_t id, const KeptFlight& words);

    // Keeps the flight unless one with its fingerprint is kept already,
    // with its facts (figured unless the flight brings them).
    StoreOutcome store(const KeptFlight& flight);
    // Every flight without its bytes, with its facts where they are
    // figured, newest download first; LibraryError
    // when a part of the library cannot be read.
    std::vector<KeptFlight> list() const;
    // The flight with its bytes; LibraryError when there is none or when it
    // cannot be read.
    KeptFlight get(std::int64_t id) const;
    // The flight without its bytes, as list() gives it; nullopt: none.
    std::optional<KeptFlight> listed(std::int64_t id) const;
    // A pulled flight of another pilot keeps its note, clock and take-off:
    // changing them is refused, naming the owner.
    void setNote(std::int64_t id, const QString& note);
    // The UTC time of a record of the flight; nullopt: none.
    void setClock(std::int64_t id, const std::optional<FlightClock>& clock);
    // The record the pilot says the flight took off at; nullopt: detected.
    void setTakeoffRecord(std::int64_t id, const std::optional<std::int32_t>& record);
    void remove(std::int64_t id);
    bool contains(std::int64_t id) const;

    // Figures the facts of up to maxFlights flights that have none yet (a
    // library kept before summaries), the newest first, and keeps them in
    // one commit. Returns how many it figured: 0 when none is missing.
    // LibraryError when the library cannot be written.
    int figureMissingFacts(int maxFlights);
    // The same in a thread with a connection of its own, a batch per commit,
    // each raising flightsChanged() here, until every flight has its facts
    // or this object goes.
    void figureMissingFactsInBackground();

    // From now on, a change another program commits raises flightsChanged()
    // within intervalMs (SQLite's data_version, polled; on the server, its
    // notifications, and a lost connection is tried again at this interval).
    void followChanges(int intervalMs = 1000);

    // The library's integrity, read without changing it, and when it is
    // damaged the copy to go back to. LibraryError when it does not exist.
    static Check check(const QString& path);

signals:
    void flightsChanged();
    // A club library that follows its server lost it (the reason) and tries again.
    void serverLost(const QString& reason);

private:
    void pollDataVersion();
    void listenToServer();
    void openServer();
    std::optional<qint64> dataVersion() const;
    void announceFiguredFacts();
    // Runs `work` in `thread` (unless it is still at earlier work) on a
    // connection of its own: Qt's connections belong to their thread.
    void startWorker(std::unique_ptr<QThread>& thread, std::function<void(FlightLibrary& worker)> work);

    class Transaction;
    void open(Opening opening);
    void keepCopy();
    // (Re)opens the connection on a file name or URI with Qt's options.
    void openConnection(const QString& name, const QString& options);
    void closeConnection();
    void migrate();
    void recomputeFingerprints(Transaction& transaction);
    // Changes what the pilot may change of his own flight.
    void changeOwn(std::int64_t id, const QString& statement, const QVariantList& values);
    void changeOne(Transaction& transaction, std::int64_t id, const QString& statement, const QVariantList& values);
    QString listedColumns() const;
    // Runs a prepared query for one flight's row and moves onto it; false
    // when there is no such flight.
    bool selectFlightRow(QSqlQuery& query) const;
    [[noreturn]] void fail(const QString& reason) const;

    const SqlDialect* dialect_ = &SqliteDialect;
    QString path_; // the file, or the server's URI
    std::optional<ClubServer> server_;
    QString user_;
    // No export of this process replaces it while it is open.
    std::optional<OpenLibraryFile> openFile_;
    QString connection_;
    UtcClock clock_;
    QTimer* changePoll_ = nullptr;
    qint64 dataVersion_ = -1;
    std::unique_ptr<QThread> figuring_;
    std::atomic<bool> stopFiguring_ = false;
    // The day's copy, made beside the program's work: a large library
    // takes seconds to copy.
    std::unique_ptr<QThread> copying_;
};

} // namespace vantrel
