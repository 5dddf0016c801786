/*
 * Turns a club server's connection URI into the parts Qt's QPSQL driver takes and opens
 * connections with them. parseClubServer refuses anything it cannot pass on unquoted, and anything
 * holding a password, so the ClubServer it returns can be given to openClubConnection again and
 * again, for example to reopen a lost connection. Every failure is a LibraryError that starts with
 * the URI as the user gave it.
 */
#include "ClubServer.h"

#include "KeptFlight.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

namespace vantrel {

namespace {

// The libpq keywords a URI may carry besides host, port, user and dbname.
const QStringList PassedKeywords = {
    "sslmode", "sslrootcert", "sslcert", "sslkey", "sslcrl", "sslcompression", "channel_binding",
    "require_auth", "gssencmode", "krbsrvname", "connect_timeout", "application_name", "target_session_attrs",
    "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout", "service",
};

[[noreturn]] void refuse(const QString& uri, const QString& reason)
{
    throw LibraryError(QString("club server %1: %2").arg(uri, reason));
}

} // namespace

ClubServer parseClubServer(const QString& uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "postgresql" && url.scheme() != "postgres"))
        refuse(uri, "not a connection URI (postgresql://host[:port]/database)");
    if (!url.password().isEmpty())
        refuse(uri, "a password does not belong in the URI; ~/.pgpass or PGPASSWORD gives it");
    ClubServer server;
    server.uri = uri;
    server.host = url.host();
    // With no port in the URI this is -1, which is left for libpq's default.
    server.port = url.port(-1);
    // The path keeps its leading slash, so "/club" becomes "club".
    server.database = url.path().mid(1);
    server.user = url.userName();
    QStringList options;
    bool timeoutGiven = false;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == "password")
            refuse(uri, "a password does not belong in the URI; ~/.pgpass or PGPASSWORD gives it");
        if (!PassedKeywords.contains(key) && !QStringList{"host", "port", "user", "dbname"}.contains(key))
            refuse(uri, QString("'%1' is no connection parameter Vantrel passes on").arg(key));
        // Qt joins the options into libpq's key=value text unquoted.
        if (value.isEmpty() || value.contains(QRegularExpression(R"([\s;'"\\])")))
            refuse(uri, QString("the value of %1 is empty or holds a space, a quote, a semicolon or a backslash")
                            .arg(key));
        if (key == "host") {
            server.host = value;
        } else if (key == "port") {
            bool number = false;
            // A port like "5432x" fails the conversion and is refused below.
            server.port = value.toInt(&number);
            if (!number)
                refuse(uri, QString("port '%1' is not a number").arg(value));
        } else if (key == "user") {
            server.user = value;
        } else if (key == "dbname") {
            server.database = value;
        } else {
            // This is remembered so the default timeout below is added only when the user gave
            // none.
            timeoutGiven = timeoutGiven || key == "connect_timeout";
            options << key + "=" + value;
        }
    }
    // The check comes after the query, so a database given only as ?dbname= is enough.
    if (server.database.isEmpty())
        refuse(uri, "names no database (postgresql://host/database)");
    if (!timeoutGiven)
        options << QString("connect_timeout=%1").arg(ClubConnectTimeoutSecs);
    // Qt's QPSQL options are separated by ';', which is why a value may not hold one.
    server.options = options.join(';');
    return server;
}

void openClubConnection(QSqlDatabase& db, const ClubServer& server)
{
    // Closing first makes the open below use these settings even when the connection was already
    // open.
    db.close();
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setDatabaseName(server.database);
    db.setUserName(server.user);
    db.setConnectOptions(server.options);
    if (!db.open())
        // libpq breaks its message over lines and tabs: one line reads better.
        refuse(server.uri, QString("cannot connect: %1").arg(db.lastError().databaseText().simplified()));
}

QString configuredClubServer(const QString& settingsPath)
{
    // A missing key gives an invalid QVariant, whose text is empty.
    return QSettings(settingsPath, QSettings::IniFormat).value("club/server").toString();
}

} // namespace vantrel
