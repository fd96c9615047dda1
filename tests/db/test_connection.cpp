// db::Connection as the wizard uses it: the parameter list, the ":TABELA" marker,
// the client-library links, and the installer's calls against PostgreSQL and SQLite
// (what every adapter promises is checked by the adapter contract).
#include "support/DbFixtures.h"

#include "core/InstallSteps.h"
#include "core/LocalClients.h"
#include "db/ClientLibrary.h"
#include "db/AdapterFactories.h"
#include "db/Connection.h"
#include "db/DriverLink.h"
#include "support/TempFolder.h"
#include "support/TestServers.h"

#include <QTest>

using namespace brivel;
using namespace brivel::test;

namespace {

// The installation's own existence query of the kind.
std::string Existence(const QString& kind)
{
    // Any kind other than "PG" falls through to SQLite, so only the two strings AddKinds gives are
    // meant here; as the tests call it, the query takes the table name as :TABELA and returns its
    // count in a column QTD.
    return ExistenceQuery(kind == QLatin1String("PG") ? tbPostgreSQL : tbSQLite);
}

// Defines `c` on a fresh database of `kind`: a new PostgreSQL database, or a
// new file in `tmp`. `where` names it for RunSql.
Outcome Fresh(const QString& kind, db::Connection& c, QString& where, const TempFolder& tmp)
{
    // PostgreSQL branch: reads the server settings, creates a new database whose name comes back
    // in `where`, and defines `c` on it; a failing Outcome from either step is returned unchanged
    // to the caller.
    if (kind == QLatin1String("PG")) {
        PgServer s;
        if (auto o = ReadPgServer(s); !o)
            return o;
        if (auto o = CreatePgDatabase(s, where); !o)
            return o;
        DefinePg(c, s, where, s.password);
        return {};
    }
    where = tmp.file(QStringLiteral("banco.db"));
    DefineSqlite(c, where);
    return {};
}

// Data columns shared by the tests that run on both kinds: each such test runs once with "PG" and
// once with "SQLite", the only two strings Fresh and Existence tell apart.
void AddKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("PostgreSQL") << "PG";
    QTest::newRow("SQLite") << "SQLite";
}

} // namespace

class ConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void parameterList();
    void replaceParameterMarker_data();
    void replaceParameterMarker();
    void closedConnectionRefusesWork();

    // Both transaction tests take their rows from AddKinds.
    void commitWithoutTransactionIsRefused_data() { AddKinds(); }
    void commitWithoutTransactionIsRefused();
    void failureInsideTransactionIsRolledBack_data() { AddKinds(); }
    void failureInsideTransactionIsRolledBack();
    void existenceQuery_data();
    void existenceQuery();

    void libraryProblemsNameTheFile_data();
    void libraryProblemsNameTheFile();
    void missingFirebirdOrSqliteClientSaysWhereItBelongs();
    void releasedLinkLoadsAnew();
};

// setParam keeps a key in the place where it was first set, removes it when given an empty value,
// and appends new keys. Traced: Server goes from "a" to "b" in second place, Password is added and
// then dropped, and Database goes last, which gives the four pairs below.
void ConnectionTest::parameterList()
{
    db::Connection c;
    c.setDriverID("PG");
    c.setParam("DriverID", "PG");
    c.setParam("Server", "a");
    c.setParam("Port", "5432");
    c.setParam("Password", "x");
    c.setParam("Server", "b");  // keeps its place
    c.setParam("Password", ""); // removed
    c.setParam("Database", "d");
    const std::vector<ConnectionDefinition::Param> expected{
        {"DriverID", "PG"}, {"Server", "b"}, {"Port", "5432"}, {"Database", "d"}};
    QVERIFY(c.definition().params() == expected);
    c.close(); // closing keeps the definition
    QVERIFY(c.definition().params() == expected);
    QCOMPARE(c.driverID(), std::string("PG"));
    // clearParams empties the parameter list.
    c.clearParams();
    QVERIFY(c.definition().params().empty());
}

// Only a bare :TABELA becomes $1. One inside a string literal, a quoted identifier or a comment
// stays, as does one followed by more name characters or preceded by a second colon.
void ConnectionTest::replaceParameterMarker_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("marker") << "UPPER(name) = UPPER(:TABELA)" << "UPPER(name) = UPPER($1)";
    QTest::newRow("at the end") << "x = :TABELA" << "x = $1";
    QTest::newRow("quoted colon stays") << "x = :TABELA AND 'a:b' = 'a:b'" << "x = $1 AND 'a:b' = 'a:b'";
    QTest::newRow("marker text in a literal") << "':TABELA' = :TABELA" << "':TABELA' = $1";
    QTest::newRow("doubled quote inside literal") << "'it''s :TABELA' || :TABELA" << "'it''s :TABELA' || $1";
    QTest::newRow("quoted identifier") << "\":TABELA\" = :TABELA" << "\":TABELA\" = $1";
    QTest::newRow("longer name") << "x = :TABELAS" << "x = :TABELAS";
    QTest::newRow("cast operator") << "x::TABELA" << "x::TABELA";
    QTest::newRow("line comment") << "-- :TABELA\nx = :TABELA" << "-- :TABELA\nx = $1";
    QTest::newRow("block comment") << "/* :TABELA */ x = :TABELA" << "/* :TABELA */ x = $1";
    // An unterminated literal takes in the rest of the text, so the marker after its opening quote
    // is left as written.
    QTest::newRow("unterminated literal") << "x = ':TABELA" << "x = ':TABELA";
}

void ConnectionTest::replaceParameterMarker()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // The marker is named without its colon, and the replacement text is given whole.
    QCOMPARE(QString::fromStdString(db::ReplaceParameterMarker(sql.toStdString(), "TABELA", "$1")), expected);
}

// Checks a connection that was never opened. Closing it must not throw, and every call that needs
// an open connection must throw.
void ConnectionTest::closedConnectionRefusesWork()
{
    db::Connection c;
    QVERIFY(!c.connected());
    QVERIFY(!c.inTransaction());
    c.close();
    // ErrorOf gives the thrown message, or a null string when nothing was thrown, which the
    // !isNull() checks below rely on.
    QVERIFY(ErrorOf([&] { c.execSQL("SELECT 1"); }).contains(QStringLiteral("não está aberta")));
    QVERIFY(!ErrorOf([&] { c.startTransaction(); }).isNull());
    QVERIFY(!ErrorOf([&] { c.queryInt("SELECT 1 QTD", "TABELA", "x", "QTD"); }).isNull());
}

// Nothing to commit is a caller's mistake, not a silent success (here; the
// MySQL, Oracle and SQL Server adapters let it pass).
void ConnectionTest::commitWithoutTransactionIsRefused()
{
    QFETCH(QString, kind);
    TempFolder tmp;
    db::Connection c;
    QString where;
    BRIVEL_REQUIRE(Fresh(kind, c, where, tmp));
    BRIVEL_OK(c.open());
    // A commit with no transaction started must throw rather than pass.
    QVERIFY(!ErrorOf([&] { c.commit(); }).isNull());
    BRIVEL_OK(c.startTransaction());
    BRIVEL_OK(c.commit());
    // The first commit ended the transaction, so a second one throws again.
    QVERIFY(!ErrorOf([&] { c.commit(); }).isNull());
}

void ConnectionTest::failureInsideTransactionIsRolledBack()
{
    // The installer's path: DDL and inserts in one transaction, a statement
    // fails, the transaction is still active and its rollback leaves nothing.
    QFETCH(QString, kind);
    TempFolder tmp;
    db::Connection c;
    QString where, tables;
    BRIVEL_REQUIRE(Fresh(kind, c, where, tmp));
    BRIVEL_OK(c.open());
    BRIVEL_OK(c.startTransaction());
    BRIVEL_OK(c.execSQL("CREATE TABLE api_rotas (id INTEGER)"));
    BRIVEL_OK(c.execSQL("INSERT INTO api_rotas VALUES (1)"));
    // The failing insert names a table that does not exist, and the message must name it.
    const QString message = ErrorOf([&] { c.execSQL("INSERT INTO api_nao_existe VALUES (1)"); });
    QVERIFY2(message.contains(QLatin1String("api_nao_existe")), qPrintable(message));
    // A failed statement does not end the transaction; the caller must roll back explicitly.
    QVERIFY(c.inTransaction());
    BRIVEL_OK(c.rollback());
    QVERIFY(!c.inTransaction());
    long long count = -1;
    // A count of 0 after the rollback shows that the CREATE TABLE was undone along with the
    // insert, on both kinds.
    BRIVEL_OK(count = c.queryInt(Existence(kind), "TABELA", "API_ROTAS", "QTD"));
    QCOMPARE(count, 0LL);
    // The rollback leaves the connection open.
    QVERIFY(c.connected());
}

// Each kind gets two rows: its own existence query, and the same query with a quoted colon
// appended, so marker replacement is exercised on the real query text.
void ConnectionTest::existenceQuery_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sql");
    for (const char* kind : {"PG", "SQLite"}) {
        const QString query = QString::fromStdString(Existence(QLatin1String(kind)));
        QTest::addRow("%s", kind) << kind << query;
        QTest::addRow("%s with a quoted colon", kind) << kind << query + QStringLiteral(" AND 'a:b' = 'a:b'");
    }
}

void ConnectionTest::existenceQuery()
{
    QFETCH(QString, kind);
    QFETCH(QString, sql);
    TempFolder tmp;
    db::Connection c;
    QString where;
    BRIVEL_REQUIRE(Fresh(kind, c, where, tmp));
    BRIVEL_OK(c.open());
    const std::string query = sql.toStdString();
    long long before = -1, after = -1, quoted = -1;
    // before must be 0 and after must be 1. The table is created in lower case but looked up as
    // "API_CONFIG", so the query matches names whatever their case.
    BRIVEL_OK(before = c.queryInt(query, "TABELA", "API_CONFIG", "QTD"));
    BRIVEL_OK(c.execSQL("CREATE TABLE api_config (id INTEGER)"));
    BRIVEL_OK(after = c.queryInt(query, "TABELA", "API_CONFIG", "QTD"));
    // A quote in the value is data, not SQL.
    BRIVEL_OK(quoted = c.queryInt(query, "TABELA", "API_CONFIG' OR 'x' = 'x", "qtd"));
    QCOMPARE(before, 0LL);
    QCOMPARE(after, 1LL);
    QCOMPARE(quoted, 0LL);
    // Asking for a column the result lacks must throw and name it. The earlier "qtd" succeeded
    // against QTD, so the column lookup ignores case.
    const QString missing = ErrorOf([&] { c.queryInt(query, "TABELA", "API_CONFIG", "TOTAL"); });
    QVERIFY2(missing.contains(QLatin1String("TOTAL")), qPrintable(missing));
}

void ConnectionTest::libraryProblemsNameTheFile_data()
{
    QTest::addColumn<QString>("vendorLib");
    QTest::addColumn<QStringList>("mentions");
    // The architecture the client must have is the program's, not the system's.
    QTest::newRow("missing file") << "/nao/existe/libpq.so.5"
                                  << QStringList{"/nao/existe/libpq.so.5",
                                                 QStringLiteral("\nA biblioteca cliente precisa ser de %1 bits (a mesma "
                                                                "arquitetura deste programa).")
                                                     .arg(QT_POINTER_SIZE * 8)};
    // A real library that is not libpq.
    QTest::newRow("missing function") << "libsqlite3.so.0" << QStringList{"libsqlite3.so.0", "PQconnectStartParams"};
}

// The connection gets its own links, so setting VendorLib here affects no other connection.
void ConnectionTest::libraryProblemsNameTheFile()
{
    QFETCH(QString, vendorLib);
    QFETCH(QStringList, mentions);
    // Each link takes a driver id, a display name and its candidate library files.
    db::DriverLink pg("PG", "PostgreSQL", db::PostgresLibraryFiles());
    db::DriverLink ora("Ora", "Oracle", db::OracleLibraryFiles());
    // VendorLib names the exact file to load instead of the candidates.
    pg.VendorLib = vendorLib.toStdString();
    db::Connection c({&pg, &ora});
    // Loading fails before any server is contacted.
    DefinePg(c, PgServer{"127.0.0.1", "1", "u", "p", "d", ""}, QStringLiteral("d"), QStringLiteral("segredo-1"));
    const QString message = ErrorOf([&] { c.open(); });
    QVERIFY(!c.connected());
    // Every listed piece must appear in the one message.
    for (const QString& m : mentions)
        QVERIFY2(message.contains(m), qPrintable(message));
}

// As PostgreSQL's and Oracle's checks do, the message ends saying where the library goes.
void ConnectionTest::missingFirebirdOrSqliteClientSaysWhereItBelongs()
{
    // Loading a path that does not exist throws. The message must end with the architecture
    // sentence followed by the kind's advice, so the advice is its last line.
    for (TTipoBanco kind : {tbFirebird, tbSQLite}) {
        const QString message = ErrorOf([&] {
            db::ClientLibrary::Load({"/nao/existe/cliente.so"}, DisplayName(kind), MissingClientAdvice(kind));
        });
        const QString advice = QString::fromStdString(MissingClientAdvice(kind));
        QVERIFY(advice.startsWith(QStringLiteral("Instale ")));
        QVERIFY2(message.endsWith(QStringLiteral(" programa).\n") + advice), qPrintable(message));
    }
    QCOMPARE(MissingClientAdvice(tbSQLite), std::string("Instale a biblioteca do SQLite (libsqlite3.so.0, pacote "
                                                         "libsqlite3-0)."));
    // PostgreSQL has no advice of this kind: an empty string.
    QCOMPARE(MissingClientAdvice(tbPostgreSQL), std::string());
}

// Checks the link's life: the library loads only on the first open. Release throws while a
// connection on the link is open. After a real release, the next open reads VendorLib again.
void ConnectionTest::releasedLinkLoadsAnew()
{
    PgServer s;
    BRIVEL_REQUIRE(ReadPgServer(s));
    db::DriverLink pg("PG", "PostgreSQL", db::PostgresLibraryFiles());
    db::DriverLink ora("Ora", "Oracle", db::OracleLibraryFiles());
    db::Connection c({&pg, &ora});
    DefinePg(c, s, s.database, s.password);
    QVERIFY(!pg.loaded());
    BRIVEL_OK(c.open());
    QVERIFY(pg.loaded());
    // `first` holds a share of the loaded library; the later == compares the pointers, not the
    // file names.
    const std::shared_ptr<db::ClientLibrary> first = pg.library();

    // The refused Release must leave both the link and the connection as they were.
    const QString refused = ErrorOf([&] { pg.Release(); });
    QVERIFY2(!refused.isNull(), "released while a connection was open");
    QVERIFY(pg.loaded());
    QVERIFY(c.connected());

    // After a release the next open takes the file VendorLib names then.
    c.close();
    BRIVEL_OK(pg.Release());
    QVERIFY(!pg.loaded());
    // Set after the release, this path is the one the next open tries, and its failure names it.
    pg.VendorLib = "/nao/existe/libpq.so.5";
    const QString missing = ErrorOf([&] { c.open(); });
    QVERIFY2(missing.contains("/nao/existe/libpq.so.5"), qPrintable(missing));
    QVERIFY(!c.connected());

    // The same file again: the library stayed loaded and is the same one.
    BRIVEL_OK(pg.Release());
    // Clearing VendorLib drops the override, so the next open succeeds.
    pg.VendorLib.clear();
    BRIVEL_OK(c.open());
    QVERIFY(pg.library() == first);
    long long one = -1;
    // :TABELA is bound to 'a', so the WHERE holds and the count is 1; the reloaded library still
    // runs a parameter query.
    BRIVEL_OK(one = c.queryInt("SELECT COUNT(*) QTD FROM (SELECT 1) x WHERE :TABELA = 'a'", "TABELA", "a", "QTD"));
    QCOMPARE(one, 1LL);
}

QTEST_GUILESS_MAIN(ConnectionTest)
#include "test_connection.moc"
