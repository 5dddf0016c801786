// A throwaway PostgreSQL cluster for the club's tests: initdb and pg_ctl in
// a temporary folder, listening on a Unix socket in it and on no TCP port,
// as the postgres user when the tests run as root. One per test program;
// stopped and removed with the object.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vantrel::test {

class TestCluster {
public:
    static constexpr char Admin[] = "admin"; // a superuser, trusted on the socket
    static constexpr char Database[] = "club";

    // Creates and starts the cluster with the database; error() says what failed.
    TestCluster();
    ~TestCluster();
    TestCluster(const TestCluster&) = delete;
    TestCluster& operator=(const TestCluster&) = delete;

    QString error() const { return error_; }
    QString folder() const { return folder_.path(); }
    // postgresql:///club?host=FOLDER&user=USER (and the port, when not 5432).
    QString uri(const QString& user) const;
    // Lets libpq find the pilot's password (a ~/.pgpass of the tests' own).
    void rememberPassword(const QString& user, const QString& password);

    // psql's unaligned, tuples-only output of the statement run as `user`;
    // error() set when it fails.
    QString psql(const QString& user, const QString& statement);

    // Ends the server as a crash would (immediate shutdown) and starts it again.
    bool stop();
    bool start();

private:
    bool run(const QString& program, const QStringList& arguments);

    QTemporaryDir folder_;
    QString bin_;
    QString error_;
    bool asPostgres_ = false;
    bool running_ = false;
};

} // namespace vantrel::test
