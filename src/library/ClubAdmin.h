// What a club's administrator does on its server: the schema, the group role
// of the pilots with the access rules the server enforces, and a pilot's
// login role. Run as a role that may create roles and schemas.
#pragma once

#include "ClubServer.h"

#include <QByteArray>
#include <QStringList>

namespace vantrel {

inline constexpr char PilotGroupRole[] = "vantrel_pilot";

// Creates what is missing; returns what it created, empty when everything
// was there (nothing changed). LibraryError naming the server.
QStringList setUpClub(const ClubServer& server);

// Whether `name` may become a pilot's role: lower-case letters, digits and
// '_', not starting with a digit, at most 63 characters, none of
// PostgreSQL's or Vantrel's own.
bool isPilotName(const QString& name);

// A login role in the pilots' group, its password kept as a SCRAM-SHA-256
// verifier (the password itself never reaches the server or its log).
// LibraryError when the name is taken or not a pilot's name.
void addPilot(const ClubServer& server, const QString& name, const QString& password);

// PostgreSQL's SCRAM-SHA-256 verifier of the password with this salt:
// "SCRAM-SHA-256$4096:salt$StoredKey:ServerKey" (RFC 5802, 7677).
QByteArray scramVerifier(const QString& password, const QByteArray& salt);

} // namespace vantrel
