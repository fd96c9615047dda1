/*
 * Maps each TTipoBanco to one KindTestContext record of function pointers and dialect strings.
 * PrepareTarget sets the target's kind, looks up its record and calls its prepare, which fills the
 * KindTarget's server settings, database and ConnectionFields. RunNativeSql and endOtherSessions
 * dispatch through the same record to the kind's command-line client. kContexts must stay in
 * TTipoBanco order, because TestContextOf indexes it by the enum value. OracleStandIn builds a
 * client folder of its own around the library named by BRIVEL_FAKE_OCI, and its DriverLink is what
 * KindTarget::connection passes on.
 */
#include "support/KindTargets.h"

#include "core/ConnectionDefinition.h"
#include "core/LocalClients.h"
#include "db/AdapterFactories.h"
#include "support/DbFixtures.h"
#include "support/OdbcDriverLists.h"

#include <QFile>

#include <iterator>

#ifndef BRIVEL_FAKE_OCI
#error "BRIVEL_FAKE_OCI: the OCI stand-in library"
#endif

namespace brivel::test {

namespace {
// Converts to std::string for the core FieldsOf overload and PrepareOracleClient.
std::string S(const QString& s) { return s.toStdString(); }

// A file database goes into the given folder, or into one of the target's own.
QString FileIn(KindTarget& t, const QString& fileFolder, const QString& name)
{
    // With a folder given, the path is plain concatenation and nothing is created; otherwise the
    // target gets a new TempFolder of its own, replacing any earlier one, and the file is named
    // inside it.
    if (!fileFolder.isEmpty())
        return fileFolder + QLatin1Char('/') + name;
    t.folder = std::make_unique<TempFolder>();
    return t.folder->file(name);
}

// ---- MySQL / MariaDB ------------------------------------------------------------
Outcome PrepareMySql(KindTarget& t, const QString&)
{
    // Each step returns the first failing Outcome, and the fields are set only after both the
    // server settings and the database succeed.
    if (auto o = ReadMariaDbServer(t.maria); !o)
        return o;
    if (auto o = CreateMariaDbDatabase(t.maria, t.database); !o)
        return o;
    t.fields = FieldsOf(t.kind, t.maria.host, t.maria.port, t.database, t.maria.user, t.maria.password);
    return {};
}
Outcome MySqlSql(const KindTarget& t, const QString& sql, QString* out)
{
    return RunMariaDbSql(t.maria, t.database, sql, out);
}
Outcome EndMySqlSessions(const KindTarget& t)
{
    QString ids;
    // An empty database name runs the query without selecting a database; CONNECTION_ID() leaves
    // out the session running this query.
    if (auto r = RunMariaDbSql(t.maria, QString(),
                               QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '%1' AND "
                                              "ID <> CONNECTION_ID();")
                                   .arg(t.database),
                               &ids);
        !r)
        return r;
    // Each KILL's result is ignored, so a session that ended meanwhile does not fail the call;
    // blank lines are skipped.
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        RunMariaDbSql(t.maria, QString(), QStringLiteral("KILL %1;").arg(id));
    return {};
}

// ---- Firebird -----------------------------------------------------------------
Outcome PrepareFirebird(KindTarget& t, const QString&)
{
    // Same order as MariaDB: server settings, then the database, then the fields.
    if (auto o = ReadFbServer(t.fb); !o)
        return o;
    if (auto o = CreateFbDatabase(t.fb, t.database); !o)
        return o;
    t.fields = FieldsOf(t.kind, t.fb.host, t.fb.port, t.database, t.fb.user, t.fb.password);
    return {};
}
Outcome FirebirdSql(const KindTarget& t, const QString& sql, QString* out)
{
    return RunFbSql(t.fb, t.database, sql, out);
}
Outcome EndFirebirdSessions(const KindTarget& t)
{
    // The same user may end its own attachments.
    return RunFbSql(t.fb, t.database,
                    QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION;"));
}

// ---- Oracle (the OCI stand-in) ---------------------------------------------------
Outcome PrepareOracle(KindTarget& t, const QString&)
{
    // No server is involved: the target only gets an OracleStandIn, whose link links() hands to
    // connections, and its fixed fields with the default password.
    t.oracle = std::make_unique<OracleStandIn>();
    t.fields = OracleStandIn::Fields();
    return {};
}

// ---- PostgreSQL, and SQL Server through PostgreSQL's ODBC driver -----------------
Outcome PreparePostgreSql(KindTarget& t, const QString&)
{
    if (auto o = ReadPgServer(t.pg); !o)
        return o;
    if (auto o = CreatePgDatabase(t.pg, t.database); !o)
        return o;
    t.fields = FieldsOf(t.kind, t.pg.host, t.pg.port, t.database, t.pg.user, t.pg.password);
    return {};
}
Outcome PrepareSqlServer(KindTarget& t, const QString& fileFolder)
{
    // The driver list is switched before the PostgreSQL database is prepared; a failure there
    // stops before any database is made.
    if (auto o = UseServersDriverList(); !o)
        return o;
    return PreparePostgreSql(t, fileFolder);
}
Outcome PostgreSql(const KindTarget& t, const QString& sql, QString* out)
{
    return RunPgSql(t.pg, t.database, sql, out);
}
Outcome EndPostgreSqlSessions(const KindTarget& t)
{
    // This runs in the server's own t.pg.database, not the target's, so its session is not among
    // those the datname filter ends.
    return RunPgSql(t.pg, t.pg.database,
                    QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1';")
                        .arg(t.database));
}

// ---- SQLite -------------------------------------------------------------------
Outcome PrepareSqlite(KindTarget& t, const QString& fileFolder)
{
    // The file path is the database itself; host, port, user and password stay empty, and no file
    // is created here.
    t.database = FileIn(t, fileFolder, QStringLiteral("brivel.db"));
    t.fields = FieldsOf(t.kind, {}, {}, t.database, {}, {});
    return {};
}
// For example "SELECT 1" is sent as "SELECT 1;", while "SELECT 1; " is sent unchanged, because
// only the check uses the trimmed text.
Outcome SqliteSql(const KindTarget& t, const QString& sql, QString* out)
{
    // The shell reads its input to the end; a last statement needs its ";".
    return RunSqliteSql(t.database, sql.trimmed().endsWith(QLatin1Char(';')) ? sql : sql + QLatin1Char(';'), out);
}

// Shared by the SQL Server and PostgreSQL records; current_schema() limits the list to the schema
// the session uses.
const char* const kPgTables = "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema();";

// One record per kind, in the order of TTipoBanco.
const KindTestContext kContexts[] = {
    {.kind = tbMySQL,
     .name = "mysql",
     .prepare = PrepareMySql,
     .runSql = MySqlSql,
     .tablesQuery = "SHOW TABLES;",
     .endOtherSessions = EndMySqlSessions,
     .refusal = "Access denied",
     .from = " FROM DUAL",
     .nullValue = "NULL",
     .exactly = " COLLATE utf8mb4_bin",  // the database's collation ignores accents
     .missingTable = ""},
    {.kind = tbFirebird,
     .name = "firebird",
     .prepare = PrepareFirebird,
     .runSql = FirebirdSql,
     .tablesQuery = "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0;",
     .endOtherSessions = EndFirebirdSessions,
     .refusal = "Your user name and password are not defined",
     .from = " FROM RDB$DATABASE",
     .nullValue = "CAST(NULL AS INTEGER)",  // a bare NULL has no type to describe
     .exactly = "",
     .missingTable = ""},
    {.kind = tbOracle,
     .name = "oracle",
     .prepare = PrepareOracle,
     .runSql = nullptr,
     .tablesQuery = "",
     .endOtherSessions = nullptr,
     .refusal = "ORA-01017",
     .from = " FROM DUAL",
     .nullValue = "NULL",
     .exactly = "",
     .missingTable = "ORA-00942"},  // Oracle's text does not name the table
    {.kind = tbSQLServer,
     .name = "sqlserver",
     .prepare = PrepareSqlServer,
     .runSql = PostgreSql,
     .tablesQuery = kPgTables,
     .endOtherSessions = EndPostgreSqlSessions,
     .refusal = "password authentication failed",
     .from = "",
     .nullValue = "NULL",
     .exactly = "",
     .missingTable = ""},
    {.kind = tbSQLite,
     .name = "sqlite",
     .prepare = PrepareSqlite,
     .runSql = SqliteSql,
     .tablesQuery = "SELECT name FROM sqlite_master WHERE type = 'table';",
     .endOtherSessions = nullptr,
     .refusal = "",
     .from = "",
     .nullValue = "NULL",
     .exactly = "",
     .missingTable = ""},
    {.kind = tbPostgreSQL,
     .name = "postgresql",
     .prepare = PreparePostgreSql,
     .runSql = PostgreSql,
     .tablesQuery = kPgTables,
     .endOtherSessions = EndPostgreSqlSessions,
     .refusal = "password authentication failed",
     .from = "",
     .nullValue = "NULL",
     .exactly = "",
     .missingTable = ""},
};
// Catches a record count that differs from kKindCount at compile time; the order is checked at run
// time in TestContextOf.
static_assert(std::size(kContexts) == kKindCount, "a kind without its test context");

} // namespace

const KindTestContext& TestContextOf(TTipoBanco kind)
{
    // The record at the enum's index must carry the same kind, otherwise qFatal aborts the run.
    const KindTestContext& c = kContexts[kind];
    if (c.kind != kind)
        qFatal("the test contexts are not in the order of TTipoBanco");
    return c;
}

const KindTestContext* TestContextNamed(const QString& name)
{
    // Linear search with an exact, case-sensitive match, so "PostgreSQL" gives null while
    // "postgresql" matches.
    for (const KindTestContext& c : kContexts)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

QStringList KindNames()
{
    QStringList names;
    // Names come out in the table's order, which is TTipoBanco order.
    for (const KindTestContext& c : kContexts)
        names << QString::fromLatin1(c.name);
    return names;
}

TTipoBanco KindNamed(const QString& name)
{
    // An unknown name aborts the run here, whereas PrepareTarget by name returns a failed Outcome.
    const KindTestContext* c = TestContextNamed(name);
    if (!c)
        qFatal("no kind named %s", qPrintable(name));
    return c->kind;
}

ConnectionFields FieldsOf(TTipoBanco kind, const QString& host, const QString& port, const QString& database,
                          const QString& user, const QString& password)
{
    // Converts each QString with S and calls the std::string overload.
    return FieldsOf(kind, S(host), S(port), S(database), S(user), S(password));
}

OracleStandIn::OracleStandIn() : link_("Ora", "Oracle", db::OracleLibraryFiles())
{
    // The library is copied under the name libclntsh.so, and a failed copy aborts the run.
    if (!QFile::copy(QStringLiteral(BRIVEL_FAKE_OCI), folder_.file("libclntsh.so")))
        qFatal("cannot copy the OCI stand-in");
    // An empty libociei.so is written next to it.
    folder_.write("libociei.so", QByteArray());
    // The library path and home folder that PrepareOracleClient reports for this folder are stored
    // on link_, so connections built with links() use this folder.
    const LocalClientSetup setup = PrepareOracleClient(S(folder_.path()));
    link_.VendorLib = setup.libraryPath;
    link_.VendorHome = setup.homeFolder;
}

QStringList OracleStandIn::log() const
{
    // ReadFile gives an empty array when the log file cannot be opened, so that case yields an
    // empty list.
    return QString::fromUtf8(ReadFile(folder_.file("fakeoci.log"))).split('\n', Qt::SkipEmptyParts);
}

ConnectionFields OracleStandIn::Fields(const QString& password)
{
    return FieldsOf(tbOracle, "dbhost", "1521", "XEPDB1", "BRIVEL", password);
}

std::unique_ptr<db::Connection> KindTarget::connection(const std::string* password)
{
    // links() is empty unless prepare set up an OracleStandIn.
    auto c = std::make_unique<db::Connection>(links());
    ConnectionFields f = fields;
    // Only the password is replaced, in a copy, so the target's own fields stay as they were.
    if (password)
        f.senha = *password;
    DefineConnection(*c, f);
    return c;
}

Outcome PrepareTarget(TTipoBanco kind, KindTarget& t, const QString& fileFolder)
{
    // The kind is set before prepare because the prepare functions read t.kind when they call
    // FieldsOf.
    t.kind = kind;
    return TestContextOf(kind).prepare(t, fileFolder);
}

Outcome PrepareTarget(const QString& kindName, KindTarget& t)
{
    const KindTestContext* c = TestContextNamed(kindName);
    if (!c)
        return Outcome::Fail("unknown kind " + kindName);
    // The default empty fileFolder means a SQLite file goes into a folder of the target's own.
    return PrepareTarget(c->kind, t);
}

Outcome RunNativeSql(const KindTarget& t, const QString& sql, QString* output)
{
    const KindTestContext& c = t.context();
    // A kind with a null runSql fails with its name, for example "no command-line client for
    // oracle".
    if (!c.runSql)
        return Outcome::Fail(QStringLiteral("no command-line client for %1").arg(QLatin1String(c.name)));
    return c.runSql(t, sql, output);
}

} // namespace brivel::test
