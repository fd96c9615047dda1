// The SQL Server adapter. Without a SQL Server here, the servers' private driver
// list registers the PostgreSQL ODBC driver as "ODBC Driver 17 for SQL Server",
// so the adapter's own code (driver search, connection string, transactions,
// the parameter query, diagnostics) runs for real. What reached the database
// is checked through psql, not through the adapter.
#include "core/Error.h"
#include "core/InstallSteps.h"
#include "db/AdapterFactories.h"
#include "db/Connection.h"
#include "db/sqlserver/SqlServerDriver.h"
#include "support/KindTargets.h"
#include "support/TestServers.h"
#include "support/OdbcDriverLists.h"
#include "support/ErrorOf.h"

#include <QTest>

using namespace brivel;
using namespace brivel::test;

namespace {

// The installation's own existence query.
const std::string kExistenceQuery = ExistenceQuery(tbSQLServer);

using brivel::test::ErrorOf;

} // namespace

// A slot that needs a database calls fresh(), which replaces target_ and reopens conn_. cleanup()
// closes conn_ after every slot, so each fresh() starts from a closed connection.
class SqlServerAdapterTest : public QObject {
    Q_OBJECT

private:
    // The database that PrepareTarget made for the current slot; psql() runs its SQL there, in a
    // session of its own.
    KindTarget target_;
    // Shared by every slot; only fresh() defines it and opens it.
    db::Connection conn_;

    // A fresh database and an open connection to it.
    bool fresh()
    {
        // Resetting first keeps fields of the previous slot's target from reaching this one.
        target_ = KindTarget{};
        // On failure the slot is failed by hand with the fixture's message and false is returned,
        // and every caller then returns at once.
        if (auto o = PrepareTarget(QStringLiteral("sqlserver"), target_); !o) {
            QTest::qFail(qPrintable(o.message), __FILE__, __LINE__);
            return false;
        }
        DefineConnection(conn_, target_.fields);
        // open()'s outcome is not checked here. A failure throws out of fresh() into the calling
        // slot.
        conn_.open();
        return true;
    }

    // What another session sees.
    QString psql(const QString& sql)
    {
        QString out;
        // A failed run returns the fixture's message in place of the output, so the caller's
        // comparison fails and shows that message.
        if (auto o = RunNativeSql(target_, sql, &out); !o)
            return o.message;
        return out;
    }

private slots:
    // The driver list must be in place once for the process before any slot looks for a SQL Server
    // driver.
    void initTestCase() { BRIVEL_REQUIRE(UseServersDriverList()); }
    void cleanup() { conn_.close(); }

    // Each row lists the installed names, and chosen is the one the preference order ranks
    // highest, whatever its place in the list or its letter case.
    void choosesFirstInstalledDriverInPreferenceOrder_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("only 17") << QStringList{"PostgreSQL Unicode", "ODBC Driver 17 for SQL Server"}
                                 << "ODBC Driver 17 for SQL Server";
        QTest::newRow("18 beats 17, listed later, other case")
            << QStringList{"ODBC Driver 17 for SQL Server", "odbc driver 18 for sql server"}
            << "odbc driver 18 for sql server";
        QTest::newRow("Native Client 11 beats 13 and the old driver")
            << QStringList{"SQL Server", "ODBC Driver 13 for SQL Server", "SQL Server Native Client 11.0"}
            << "SQL Server Native Client 11.0";
        QTest::newRow("old driver last") << QStringList{"SQL Server", "SQL Native Client"} << "SQL Native Client";
        // Neither a driver number outside the preference list nor a trailing space matches, and
        // FreeTDS is not among the names, so only the exact "SQL Server" entry qualifies.
        QTest::newRow("near names do not count")
            << QStringList{"ODBC Driver 19 for SQL Server", "SQL Server ", "FreeTDS", "SQL Server"} << "SQL Server";
    }
    void choosesFirstInstalledDriverInPreferenceOrder()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, chosen);
        std::vector<std::string> names;
        for (const auto& n : installed)
            names.push_back(n.toStdString());
        // The installed name comes back as it was spelled, so the lower-case row expects "odbc
        // driver 18 for sql server" unchanged.
        QCOMPARE(QString::fromStdString(db::ChooseSqlServerDriver(names)), chosen);
    }

    void noDriverInstalledListsWhatWasLookedFor()
    {
        // None of these names is a SQL Server driver, so the choice throws and ErrorOf returns its
        // text.
        const QString message = ErrorOf([] { db::ChooseSqlServerDriver({"FreeTDS", "PostgreSQL Unicode"}); });
        QVERIFY(message.startsWith("Nenhum driver ODBC do SQL Server está instalado."));
        // Each name is searched from where the previous one was found, so the message must list
        // SqlServerDriverNames in that same order. Each name is followed by a comma except "SQL
        // Server", which carries the final period. The bits in the last line are QT_POINTER_SIZE *
        // 8, for example 64 in a 64-bit build.
        qsizetype at = 0;
        for (const auto& name : db::SqlServerDriverNames()) {
            const qsizetype found = message.indexOf(QString::fromStdString(name) + (name == "SQL Server" ? "." : ","), at);
            QVERIFY2(found >= 0, name.c_str());
            at = found;
        }
        // The driver must match the program's architecture, not the system's.
        QVERIFY2(message.endsWith(QStringLiteral("\nInstale o Microsoft ODBC Driver for SQL Server de %1 bits (a mesma "
                                                 "arquitetura deste programa).")
                                      .arg(QT_POINTER_SIZE * 8)),
                 qPrintable(message));
    }

    // Any value holding ';', braces, blanks inside, a backslash or accented letters must come out
    // braced, with each '}' doubled. For example, p}w;d={x} becomes {p}}w;d={x}}}, so no value can
    // end early or add a keyword.
    void connectionStringKeepsEveryValueWhole_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        const QString head = "DRIVER={ODBC Driver 18 for SQL Server};";
        const QString tail = ";Encrypt=no";  // driver 18 only
        // With a port, the string carries SERVER, PORT and ADDRESS=host,port, and plain values
        // stay unbraced.
        QTest::newRow("plain") << "db1.example" << "1433" << "VENDAS" << "abc123"
                               << head + "SERVER=db1.example;PORT=1433;ADDRESS=db1.example,1433;DATABASE=VENDAS;"
                                         "UID=sa;PWD=abc123;Trusted_Connection=No" + tail;
        // The address is braced as a whole: srv;x and 1433 give {srv;x,1433}.
        QTest::newRow("braces and separators")
            << "srv;x" << "1433" << "a;UID=root" << "p}w;d={x}"
            << head + "SERVER={srv;x};PORT=1433;ADDRESS={srv;x,1433};DATABASE={a;UID=root};UID=sa;"
                      "PWD={p}}w;d={x}}};Trusted_Connection=No" + tail;
        // The blanks around host and port are trimmed before use, while the blanks inside the
        // password are kept and braced.
        QTest::newRow("blanks around the host dropped, accents braced")
            << " srv\\INST " << " 1500 " << "Produção" << "senha com espaço"
            << head + "SERVER={srv\\INST};PORT=1500;ADDRESS={srv\\INST,1500};DATABASE={Produção};UID=sa;"
                      "PWD={senha com espaço};Trusted_Connection=No" + tail;
        // A named instance on the default port: found through the SQL Server Browser by its name.
        QTest::newRow("named instance, default port")
            << "SERVIDOR\\SQLEXPRESS" << "1433" << "VENDAS" << "abc123"
            << head + "SERVER={SERVIDOR\\SQLEXPRESS};DATABASE=VENDAS;UID=sa;PWD=abc123;Trusted_Connection=No" + tail;
        // Port 1433 and an empty port give the same string for a named instance: no PORT and no
        // ADDRESS.
        QTest::newRow("named instance, no port")
            << "SERVIDOR\\SQLEXPRESS" << "" << "VENDAS" << "abc123"
            << head + "SERVER={SERVIDOR\\SQLEXPRESS};DATABASE=VENDAS;UID=sa;PWD=abc123;Trusted_Connection=No" + tail;
        QTest::newRow("named instance, typed port used as typed")
            << "SERVIDOR\\SQLEXPRESS" << "49172" << "VENDAS" << "abc123"
            << head + "SERVER={SERVIDOR\\SQLEXPRESS};PORT=49172;ADDRESS={SERVIDOR\\SQLEXPRESS,49172};DATABASE=VENDAS;"
                      "UID=sa;PWD=abc123;Trusted_Connection=No" + tail;
        // An empty password leaves PWD out altogether, and an empty port leaves out PORT and
        // ADDRESS.
        QTest::newRow("no port, no password") << "srv" << "" << "db" << ""
                                              << head + "SERVER=srv;DATABASE=db;UID=sa;Trusted_Connection=No" + tail;
    }
    void connectionStringKeepsEveryValueWhole()
    {
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(QString, database);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        // User_Name is sa in every row, and OSAuthent No yields Trusted_Connection=No.
        ConnectionDefinition def;
        def.set("Server", server.toStdString());
        def.set("Port", port.toStdString());
        def.set("Database", database.toStdString());
        def.set("User_Name", "sa");
        def.set("Password", password.toStdString());
        def.set("OSAuthent", "No");
        // The driver name is passed in, so the expected head does not depend on what is installed.
        QCOMPARE(QString::fromStdString(db::SqlServerConnectionString("ODBC Driver 18 for SQL Server", def)),
                 expected);
    }

    // A view of the name is no table (finding a table in any case: the contract).
    void existenceQueryCountsTablesNotViews()
    {
        if (!fresh())
            return;
        // The name is asked in upper case, while psql creates the table in lower case, so the
        // later count of 1 shows that the match ignores case.
        QCOMPARE(conn_.queryInt(kExistenceQuery, "TABELA", "API_CONFIG", "QTD"), 0LL);
        // DDL prints nothing through psql, so an empty result means success; a failure would
        // return its message instead.
        QCOMPARE(psql("CREATE TABLE api_config (id int); CREATE VIEW api_outra AS SELECT 1 AS x;"), QString());
        QCOMPARE(conn_.queryInt(kExistenceQuery, "TABELA", "API_CONFIG", "QTD"), 1LL);
        // A view whose name fits the query is not a table, so it counts 0.
        QCOMPARE(conn_.queryInt(kExistenceQuery, "TABELA", "api_outra", "QTD"), 0LL);
    }

    // PostgreSQL returns unquoted aliases in lower case, and the asked names "QTD" and "Outra"
    // must still find qtd and outra.
    void columnIsFoundByNameWithoutCase_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<qlonglong>("value");
        QTest::newRow("second column, lower case in the result") << "QTD" << 42LL;
        QTest::newRow("first column, mixed case asked") << "Outra" << 7LL;
    }
    void columnIsFoundByNameWithoutCase()
    {
        QFETCH(QString, column);
        QFETCH(qlonglong, value);
        if (!fresh())
            return;
        // The :P condition exists only because queryInt always binds a parameter; once 'x' is
        // bound it is always true.
        QCOMPARE(conn_.queryInt("SELECT 7 AS outra, 42 AS qtd WHERE :P <> ''", "P", "x", column.toStdString()),
                 value);
    }

    void failedCommitLeavesTransactionForRollback()
    {
        if (!fresh())
            return;
        // Because the unique check is deferred to COMMIT, both inserts of 1 succeed and the commit
        // itself fails with SQLSTATE 23505.
        conn_.execSQL("CREATE TABLE u (n int UNIQUE DEFERRABLE INITIALLY DEFERRED)");
        conn_.startTransaction();
        conn_.execSQL("INSERT INTO u VALUES (1)");
        conn_.execSQL("INSERT INTO u VALUES (1)");
        const QString message = ErrorOf([&] { conn_.commit(); });
        QVERIFY2(message.contains("23505"), qPrintable(message));
        // After the failed commit the adapter must still report a transaction, so that rollback
        // has one to end.
        QVERIFY(conn_.inTransaction());
        conn_.rollback();
        QVERIFY(!conn_.inTransaction());
        conn_.execSQL("INSERT INTO u VALUES (5)");
        // After the rollback, statements commit on their own: only 5 is in the table, and neither
        // 1 stays.
        QCOMPARE(psql("SELECT string_agg(n::text, ',') FROM u;"), QString("5"));
    }

    void closeWithTransactionPendingRollsBack()
    {
        if (!fresh())
            return;
        conn_.execSQL("CREATE TABLE t (n int)");
        conn_.startTransaction();
        conn_.execSQL("INSERT INTO t VALUES (1)");
        conn_.close();
        QVERIFY(!conn_.connected());
        // A count of 0 shows that close rolled back the pending insert instead of committing it.
        QCOMPARE(psql("SELECT COUNT(*) FROM t;"), QString("0"));
        // The idle session is gone, not left holding the transaction.
        QCOMPARE(psql("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
                      "pg_backend_pid();"),
                 QString("0"));
        // The reopened connection commits each statement by itself: psql sees the row at once,
        // without a commit.
        conn_.open();
        conn_.execSQL("INSERT INTO t VALUES (2)");
        QCOMPARE(psql("SELECT COUNT(*) FROM t;"), QString("1"));
    }

    // Every message must hold the SQLSTATE in brackets and the server's text. The batch row shows
    // that a failure in the second statement is reported as well.
    void statementErrorsCarryServerText_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("fragments");
        QTest::newRow("syntax") << "SELEC 1" << QStringList{"[42601]", "syntax error at or near \"SELEC\""};
        QTest::newRow("missing table") << "INSERT INTO nao_existe VALUES (1)"
                                       << QStringList{"[42P01]", "nao_existe", "does not exist"};
        QTest::newRow("second statement of a batch") << "CREATE TABLE d (n int); CREATE TABLE d (n int)"
                                                     << QStringList{"[42P07]", "already exists"};
    }
    void statementErrorsCarryServerText()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, fragments);
        if (!fresh())
            return;
        const QString message = ErrorOf([&] { conn_.execSQL(sql.toStdString()); });
        for (const auto& f : fragments)
            QVERIFY2(message.contains(f), qPrintable(message));
        // A failed statement leaves the connection open.
        QVERIFY(conn_.connected());
    }

    // target chooses where the definition points: the real server with a wrong password, a port
    // with nothing listening, or SilentServer, which accepts and never answers.
    void openFailuresCarryDriverTextNotPassword_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("wrong password holding } and ;") << "server" << "password authentication failed";
        QTest::newRow("nothing listening") << "refused" << "Connection refused";
        QTest::newRow("server never answers") << "silent" << "timeout expired";
    }
    void openFailuresCarryDriverTextNotPassword()
    {
        QFETCH(QString, target);
        QFETCH(QString, fragment);
        PgServer server;
        BRIVEL_REQUIRE(ReadPgServer(server));
        SilentServer silent;
        ConnectionDefinition def = SqlServerDefinition(server, server.database);
        // Parsed as one value, this reaches the server as a wrong password; split, it would not.
        const std::string password = "Senh4}Err;DATABASE=postgres;UID=postgres";
        def.set("Password", password);
        if (target == "refused")
            def.set("Port", std::to_string(FreePort()));
        if (target == "silent") {
            QVERIFY(silent.port() != 0);
            def.set("Port", std::to_string(silent.port()));
        }
        auto adapter = db::CreateSqlServerAdapter();
        // Besides the driver's text, the message must name the driver in use. It must hold no part
        // of the password: checking its first letters catches any echo that starts with them.
        const QString message = ErrorOf([&] { adapter->open(def); });
        QVERIFY2(message.contains(fragment), qPrintable(message));
        QVERIFY2(message.contains("ODBC Driver 17 for SQL Server"), qPrintable(message));
        QVERIFY2(!message.contains("Senh4"), qPrintable(message));
        QVERIFY(!adapter->isOpen());
    }

    // SQLDriverConnectW takes the length as a SQLSMALLINT: a longer string must
    // fail as such, not wrap to a small length (or to SQL_NTS, -3) and connect
    // with a truncated string.
    void connectionStringLongerThanOdbcTakesIsRefused_data()
    {
        QTest::addColumn<int>("length");  // of the whole connection string, in UTF-16 units
        QTest::addColumn<bool>("refused");
        QTest::newRow("32767: the longest it takes") << 32767 << false;
        QTest::newRow("32768: one too many") << 32768 << true;
        QTest::newRow("65533: would wrap to SQL_NTS") << 65533 << true;
        QTest::newRow("65536 + 200: would wrap to 200") << 65736 << true;
        QTest::newRow("98303: would wrap to 32767") << 98303 << true;
    }
    void connectionStringLongerThanOdbcTakesIsRefused()
    {
        QFETCH(int, length);
        QFETCH(bool, refused);
        PgServer server;
        BRIVEL_REQUIRE(ReadPgServer(server));
        ConnectionDefinition def = SqlServerDefinition(server, server.database);
        // base is the string's length minus the password's. For a length of 32768 and a base of
        // 150, the password is 32618 k's. size() counts bytes, and the comparison below confirms
        // that it equals the target length.
        const size_t base = db::SqlServerConnectionString("ODBC Driver 17 for SQL Server", def).size() -
                            def.value("Password").size();
        def.set("Password", std::string(static_cast<size_t>(length) - base, 'k'));
        QCOMPARE(int(db::SqlServerConnectionString("ODBC Driver 17 for SQL Server", def).size()), length);

        auto adapter = db::CreateSqlServerAdapter();
        const QString message = ErrorOf([&] { adapter->open(def); });
        const QString tooLong = QStringLiteral("SQL Server: a cadeia de conexão tem %1 unidades de texto (UTF-16); o "
                                               "ODBC aceita no máximo 32767.")
                                    .arg(length);
        // Either message may come: the length refusal, or the server rejecting the password.
        QVERIFY(!message.isNull());  // a password of k's is wrong either way
        // The message is exactly the length refusal when refused is set. At 32767 the string
        // reaches the driver and fails on the password instead.
        QCOMPARE(message == tooLong, refused);
        // Neither kind of message may echo the password.
        QVERIFY(!message.contains(QStringLiteral("kkkk")));
        QVERIFY(!adapter->isOpen());
    }
};

QTEST_GUILESS_MAIN(SqlServerAdapterTest)
#include "test_sqlserver_adapter.moc"
