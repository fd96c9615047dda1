#pragma once
#include "core/ConnectionFields.h"
#include "support/KindTargets.h"
#include "support/TestServers.h"
#include "support/Wizard.h"

#include <QStringList>

namespace brivel::test {

// A fresh database of one kind (KindTargets), with the login the wizard's page
// takes, reachable through the program and through the kind's own client.
struct DatabaseTarget : KindTarget {
    Wizard::Login login;

    // A new empty database; SQLite's file goes into `folder`.
    Outcome prepare(TTipoBanco k, const TempFolder& folder);

    // The connection page's fields for this database (as `login` holds them).
    ConnectionFields fields() const;

    // Runs SQL with the kind's own client on `database` (the one `login` names
    // after prepare; set both to aim elsewhere); `out` gets one line per row.
    Outcome sql(const QString& statement, QString* out = nullptr) const;

    // The Brivel tables present, upper-cased and sorted.
    QStringList brivelTables() const;

    // The last line of the query's output, trimmed.
    QString scalar(const QString& query) const;

    // Ends every other session on this database from the server's side (MariaDB,
    // PostgreSQL, Firebird), as a crash or a network failure would.
    Outcome killOtherSessions() const;
};

// What the connection page holds for the fields.
Wizard::Login LoginOf(const ConnectionFields& fields);

// A data column "kind" (TTipoBanco) with a row for each kind whose own client
// the suites use: SQLite, PostgreSQL, MySQL, Firebird.
void AddDatabaseKinds();

// The six Brivel tables, sorted.
QStringList AllBrivelTables();

} // namespace brivel::test
