// A club's PostgreSQL server as the user names it: a libpq connection URI
// (postgresql://host[:port]/database?sslmode=verify-full), taken apart into
// what Qt's QPSQL driver is given. A password never belongs in it: libpq
// reads ~/.pgpass or PGPASSWORD by itself.
#pragma once

#include <QString>

class QSqlDatabase;

namespace vantrel {

struct ClubServer {
    QString uri; // as given, for messages
    QString host; // a name, an address or a socket folder; empty: libpq's default
    int port = -1; // -1: libpq's default
    QString database;
    QString user; // empty: the login name
    QString options; // libpq keywords as Qt's connect options ("k=v;k=v")
};

// Seconds a connection may take before it is given up.
inline constexpr int ClubConnectTimeoutSecs = 10;

// What the server's flights announce their changes on.
inline constexpr char ClubChangesChannel[] = "vantrel_flights";

// Throws LibraryError naming the URI and what is wrong with it.
ClubServer parseClubServer(const QString& uri);

// (Re)opens a QPSQL connection to the server; LibraryError naming the server
// and what failed (refused, authentication, TLS, no such database).
void openClubConnection(QSqlDatabase& db, const ClubServer& server);

// The server of [club] server= in vantrel.conf; empty: none set.
QString configuredClubServer(const QString& settingsPath);

} // namespace vantrel
