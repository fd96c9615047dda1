#pragma once
// A fresh database of each kind, reached as the connection page reaches it: the
// real servers of scripts/test-servers.sh, SQLite in a temporary folder, SQL
// Server through the PostgreSQL ODBC driver under a SQL Server driver name, and
// Oracle through the OCI stand-in in an Instant Client folder of its own.
//
// What the tests know of a kind is one record, KindTestContext, in KindTargets.cpp;
// every suite and the benchmark make their databases through it.
#include "core/ConnectionFields.h"
#include "support/ConnectionSetup.h"
#include "db/Connection.h"
#include "db/DriverLink.h"
#include "support/TempFolder.h"
#include "support/TestServers.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace brivel::test {

struct KindTarget;

// The tests' view of one kind of database.
struct KindTestContext {
    TTipoBanco kind;
    const char* name;  // in the tests' tables and the benchmark's arguments: "postgresql"
    // A fresh database and the fields that reach it; a database that is a file
    // goes into `fileFolder` (a folder of the target's own when empty).
    Outcome (*prepare)(KindTarget& target, const QString& fileFolder);
    // Runs SQL with the kind's own command-line client (rows as in RunPgSql); null
    // where there is none (the Oracle stand-in).
    Outcome (*runSql)(const KindTarget& target, const QString& sql, QString* output);
    const char* tablesQuery;  // the database's tables, a row each, by that client
    // Ends every other session on the database from the server's side, as a crash
    // or a network failure would; null where the kind has no server.
    Outcome (*endOtherSessions)(const KindTarget& target);

    // How its server answers, for the adapter contract.
    const char* refusal;         // its words for a wrong password; "" where there is no login
    const char* from;            // what a one-row SELECT needs after its select list
    const char* nullValue;       // a NULL it can describe in a select list
    const char* exactly;         // what makes "=" tell accented letters apart, where needed
    const char* missingTable;    // its words for a missing table, where they do not name it
};

// Every kind's record, in the order of TTipoBanco.
const KindTestContext& TestContextOf(TTipoBanco kind);
// The record named so, or null.
const KindTestContext* TestContextNamed(const QString& name);
// The kinds by the names the tests' tables use.
QStringList KindNames();
TTipoBanco KindNamed(const QString& name);

ConnectionFields FieldsOf(TTipoBanco kind, const QString& host, const QString& port, const QString& database,
                          const QString& user, const QString& password);

// The OCI stand-in as the Instant Client in a folder of its own, with its Oracle link.
class OracleStandIn {
public:
    OracleStandIn();
    db::DriverLinks links() { return {nullptr, &link_}; }
    db::DriverLink& link() { return link_; }
    const TempFolder& folder() const { return folder_; }
    // The calls the stand-in logged, a line each.
    QStringList log() const;
    // What the login page holds for the stand-in's server.
    static ConnectionFields Fields(const QString& password = QStringLiteral("tiger"));

private:
    TempFolder folder_;
    db::DriverLink link_;
};

// One kind's fresh database and what reaches it.
struct KindTarget {
    TTipoBanco kind = tbPostgreSQL;
    ConnectionFields fields;
    PgServer pg;           // PostgreSQL and SQL Server
    MariaDbServer maria;
    FbServer fb;
    QString database;      // its name, or its file for Firebird and SQLite
    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<OracleStandIn> oracle;

    const KindTestContext& context() const { return TestContextOf(kind); }
    db::DriverLinks links() { return oracle ? oracle->links() : db::DriverLinks{}; }
    // A connection defined for the fresh database; `password` instead of the right one when given.
    std::unique_ptr<db::Connection> connection(const std::string* password = nullptr);
};
Outcome PrepareTarget(TTipoBanco kind, KindTarget& target, const QString& fileFolder = {});
Outcome PrepareTarget(const QString& kindName, KindTarget& target);

// Runs `sql` with the kind's own command-line client (psql for SQL Server's
// stand-in), outside the code under test; rows as in RunPgSql.
Outcome RunNativeSql(const KindTarget& target, const QString& sql, QString* output = nullptr);

} // namespace brivel::test
