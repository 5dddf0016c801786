/*
 * Builds a PostgreSQL cluster in a temporary folder and drives it through the server's own
 * programs started with QProcess: the constructor finds the newest installed server, runs initdb,
 * replaces the authentication rules, starts the server and creates the database, stopping at the
 * first step that fails with error_ set. run() and psql() put a failure's output into error_ and
 * report it through their results. stop() and start() reuse the data folder, so the cluster's
 * contents survive a restart.
 */
#include "TestCluster.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

namespace vantrel::test {

namespace {

// The newest server installed: /usr/lib/postgresql/15/bin on Debian 12.
QString serverBin()
{
    QStringList versions = QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    // Numeric collation puts "9" before "15", so the last entry is the highest version.
    std::sort(versions.begin(), versions.end(), numeric);
    // The trailing slash lets callers append a program name directly.
    return versions.isEmpty() ? QString() : "/usr/lib/postgresql/" + versions.last() + "/bin/";
}

} // namespace

TestCluster::TestCluster() : bin_(serverBin())
{
    if (bin_.isEmpty() || !folder_.isValid()) {
        error_ = "no PostgreSQL server under /usr/lib/postgresql (scripts/bootstrap.sh installs it)";
        return;
    }
    // The variable is set for this process, so libpq in it and every psql child read the file
    // rememberPassword() appends to.
    qputenv("PGPASSFILE", QFile::encodeName(folder_.filePath("pgpass")));
    // PostgreSQL's programs refuse to run as root, so run() switches to the postgres user, which
    // must own the folder.
    if (::geteuid() == 0) {
        asPostgres_ = true;
        const passwd* postgres = ::getpwnam("postgres");
        if (!postgres || ::chown(QFile::encodeName(folder_.path()).constData(), postgres->pw_uid, postgres->pw_gid) != 0) {
            error_ = "the postgres user cannot be given the cluster's folder";
            return;
        }
    }
    const QString data = folder_.filePath("data");
    // -U makes Admin the superuser; --no-sync skips flushing to disk at the end of initdb.
    if (!run(bin_ + "initdb", {"-D", data, "-U", Admin, "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"}))
        return;
    // The administrator trusted, every pilot with his password.
    QFile hba(data + "/pg_hba.conf");
    // The generated file is overwritten; the first matching line wins, so Admin alone is trusted
    // and every other user needs a SCRAM password.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || hba.write(QString("local all %1 trust\nlocal all all scram-sha-256\n").arg(Admin).toUtf8()) < 0) {
        error_ = "cannot write pg_hba.conf";
        return;
    }
    hba.close();
    if (!start())
        return;
    // The database does not exist yet, so psql() connects to "postgres" for this statement.
    psql(Admin, QString("CREATE DATABASE %1").arg(Database));
}

TestCluster::~TestCluster()
{
    // The server is stopped before QTemporaryDir, destroyed after this body, removes the folder.
    if (running_)
        stop();
}

QString TestCluster::uri(const QString& user) const
{
    // A folder path as host makes libpq use the Unix socket in that folder.
    return QString("postgresql:///%1?host=%2&user=%3").arg(Database, folder_.path(), user);
}

void TestCluster::rememberPassword(const QString& user, const QString& password)
{
    QFile file(folder_.filePath("pgpass"));
    // The wildcards match any host, port and database; libpq ignores a password file readable by
    // group or others.
    file.open(QIODevice::Append);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QString("*:*:*:%1:%2\n").arg(user, password).toUtf8());
}

QString TestCluster::psql(const QString& user, const QString& statement)
{
    QProcess process;
    // -X skips any psqlrc, and ON_ERROR_STOP makes a failing statement end psql with a non-zero
    // code.
    process.start(bin_ + "psql", {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", folder_.path(), "-U", user,
                             "-d", user == Admin && statement.startsWith("CREATE DATABASE") ? "postgres" : Database,
                             "-c", statement});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        error_ = QString("psql as %1: %2").arg(user, QString::fromUtf8(process.readAllStandardError()));
        // An empty result also follows a statement returning no rows, so only error() tells a
        // failure apart.
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool TestCluster::start()
{
    // An empty listen_addresses opens no TCP port; -k puts the socket in the folder.
    const QString options = QString("-k %1 -c listen_addresses= -c fsync=off").arg(folder_.path());
    running_ = run(bin_ + "pg_ctl",
                   {"-D", folder_.filePath("data"), "-l", folder_.filePath("log"), "-w", "-o", options, "start"});
    return running_;
}

bool TestCluster::stop()
{
    // Cleared first, so the destructor does not stop again even when this stop fails.
    running_ = false;
    return run(bin_ + "pg_ctl", {"-D", folder_.filePath("data"), "-m", "immediate", "-w", "stop"});
}

bool TestCluster::run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // runuser runs the program as postgres when the tests run as root.
    if (asPostgres_)
        process.start("runuser", QStringList{"-u", "postgres", "--", program} + arguments);
    else
        process.start(program, arguments);
    const bool done = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    // Merged channels put both standard output and errors into the message.
    if (!done)
        error_ = QString("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
    return done;
}

} // namespace vantrel::test
