// setupbriveldb-cli instalar and verificar, run as a process on real databases.
#include "CliProcess.h"

#include "core/SchemaScript.h"
#include "support/DatabaseTarget.h"
#include "support/PartialStructure.h"
#include "support/SessionHolder.h"
#include "support/SilentProxy.h"
#include "support/TestServers.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <signal.h>

using namespace brivel;
using namespace brivel::test;

namespace {

// Runs the setupbriveldb-cli binary as a child process against prepared databases and checks its
// exit code, its stderr message log, its --json report and the tables left on the server. Each
// test builds a CliTarget (Setup here) whose prepare() readies a database, then calls run() with a
// subcommand and options and reads the returned CliRun through code, messages(), errText() and
// json(). Failures are provoked by blocking a table name, holding a session so a CREATE TABLE
// waits, sending SIGINT, routing through SilentProxy or SilentServer, or loading the library
// copied from BRIVEL_FAKE_OCI. Each failure case then checks whether the run's tables were removed
// or reported as remaining.
QString Name(TTipoBanco kind) { return QString::fromUtf8(DisplayName(kind)); }

using Setup = CliTarget;

// Turns a JSON array of strings into a QStringList in array order, so report lists such as
// tabelas_removidas can be compared with QCOMPARE. A value that is not an array gives an empty
// list, and elements that are not strings become empty strings.
QStringList Strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << e.toString();
    return out;
}

// What a run that met a server gone silent must say: exit 1, the bound's message,
// and how long it took (printed: the bound is 60 s, then the 5 s cut).
void CheckEndedByTheBound(const CliRun& r, qint64 ms, const char* what)
{
    // The elapsed time is only logged and never compared. The checks that follow rest on exit 1,
    // resultado "falha" and the 60-second message in erro.
    qInfo("%s: instalar ended %lld ms after it started", what, static_cast<long long>(ms));
    QCOMPARE(r.code, 1);
    const QJsonObject j = r.json();
    QCOMPARE(j["resultado"].toString(), QStringLiteral("falha"));
    QVERIFY2(j["erro"].toString().contains(QStringLiteral("O servidor não respondeu em 60 segundos; o comando foi cancelado.")),
             r.out.constData());
}

} // namespace

// Each slot with a _data companion runs once for every kind that AddDatabaseKinds adds, fetched as
// kind. The other slots choose their kind and connection themselves.
class CliInstallTest : public QObject {
    Q_OBJECT
private slots:
    void installThenAlreadyInstalledAndVerify_data() { AddDatabaseKinds(); }
    void installThenAlreadyInstalledAndVerify()
    {
        QFETCH(TTipoBanco, kind);
        Setup s;
        BRIVEL_REQUIRE(s.prepare(kind));

        // On an empty database verificar exits 3, meaning no structure at all. Later in this slot
        // a partial structure gives exit 4.
        CliRun r = s.run("verificar");
        QCOMPARE(r.code, 3);
        QVERIFY(r.messages().contains(QStringLiteral("Estrutura do Brivel: não instalada.")));

        r = s.run("instalar");
        QVERIFY2(r.code == 0, r.err.constData());
        // The expected log is the selection line, the check and the creation heading, then one
        // "Executando comando..." for each of the 13 script statements, then success and
        // disconnection. The list is compared exactly, order included.
        QStringList expected{"Banco selecionado: " + Name(kind), "Verificando estrutura existente...",
                             "Criando estrutura do Brivel..."};
        for (int i = 0; i < 13; ++i)
            expected << "Executando comando...";
        expected << "Estrutura criada com sucesso." << "Conexão encerrada.";
        QStringList log = r.messages();
        // Only for PostgreSQL there is an extra first line naming where libpq was loaded from. Its
        // path varies, so it is removed and checked by its prefix before the exact comparison.
        if (kind == tbPostgreSQL)
            QVERIFY(log.takeFirst().startsWith(QStringLiteral("PostgreSQL libpq carregada de: ")));
        QCOMPARE(log, expected);
        // Without --json nothing is written to stdout; all progress goes to stderr.
        QVERIFY(r.out.isEmpty());
        QCOMPARE(s.t.brivelTables(), AllBrivelTables());
        // After a fresh install, the API_CONFIG row of API_SEQUENCIAIS must hold 1.
        QCOMPARE(s.t.scalar("SELECT ULTIMO_ID FROM API_SEQUENCIAIS WHERE NOME_TABELA = 'API_CONFIG';"),
                 QStringLiteral("1"));

        // Again: nothing executed, exit 0 for automation, and the JSON says so.
        r = s.run("instalar", {"--json"});
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(r.messages().contains(QStringLiteral("A estrutura aparenta já estar instalada.")));
        QVERIFY(!r.messages().contains(QStringLiteral("Executando comando...")));
        // codigo_saida repeats the exit code, tipo is the kind's ConfigName, and erro is JSON null
        // when nothing failed.
        const QJsonObject j = r.json();
        QCOMPARE(j["resultado"].toString(), QStringLiteral("ja_instalada"));
        QCOMPARE(j["codigo_saida"].toInt(), 0);
        QCOMPARE(j["tipo"].toString(), QString::fromUtf8(ConfigName(kind)));
        QVERIFY(j["erro"].isNull());

        // --silencioso leaves stderr empty, while the JSON still reports instalada with exit 0.
        r = s.run("verificar", {"--json", "--silencioso"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        QCOMPARE(r.json()["resultado"].toString(), QStringLiteral("instalada"));

        // A table gone: partial, named, and instalar refuses to touch it.
        BRIVEL_REQUIRE(s.t.sql("DROP TABLE API_LOG_CHAMADAS;"));
        // With one of the six tables dropped, verificar exits 4 and names only that table in
        // tabelas_ausentes.
        r = s.run("verificar", {"--json"});
        QCOMPARE(r.code, 4);
        QCOMPARE(r.json()["resultado"].toString(), QStringLiteral("parcial"));
        QCOMPARE(Strings(r.json()["tabelas_ausentes"]), QStringList{"API_LOG_CHAMADAS"});
        QVERIFY(r.messages().contains(QStringLiteral("Tabela API_LOG_CHAMADAS: não existe.")));
        // instalar on a partial structure exits 1 with resultado incompleta and creates nothing,
        // so five tables remain.
        r = s.run("instalar", {"--json"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.json()["resultado"].toString(), QStringLiteral("incompleta"));
        QVERIFY(r.errText().contains(QStringLiteral("Tabelas ausentes: API_LOG_CHAMADAS.")));
        QCOMPARE(s.t.brivelTables().size(), 5);

        // All six tables but a missing seed row: partial too.
        BRIVEL_REQUIRE(s.t.sql("CREATE TABLE API_LOG_CHAMADAS (X INTEGER);"));
        BRIVEL_REQUIRE(s.t.sql("DELETE FROM API_CONFIG;"));
        r = s.run("verificar", {"--json"});
        QCOMPARE(r.code, 4);
        QVERIFY(r.json()["tabelas_ausentes"].toArray().isEmpty());
        QCOMPARE(r.json()["registros_iniciais"].toObject(),
                 (QJsonObject{{"API_CONFIG", false}, {"API_SEQUENCIAIS", true}}));
        QVERIFY(r.messages().contains(QStringLiteral("Registros iniciais de API_CONFIG: ausentes.")));
        QVERIFY(r.messages().contains(QStringLiteral("Registros iniciais de API_SEQUENCIAIS: presentes.")));
    }

    void failureMidwayLeavesNothingOfTheRun_data() { AddDatabaseKinds(); }
    void failureMidwayLeavesNothingOfTheRun()
    {
        QFETCH(TTipoBanco, kind);
        Setup s;
        BRIVEL_REQUIRE(s.prepare(kind));
        // An object of the user's takes a name a CREATE TABLE of the script needs.
        int failing = 0;
        // failing is filled in by BlockScriptCreation and is then compared with the count of
        // "Executando comando..." lines, so the run must stop exactly at the blocked statement.
        BRIVEL_REQUIRE(BlockScriptCreation(s.t, failing));

        const CliRun r = s.run("instalar", {"--json"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.messages().count(QStringLiteral("Executando comando...")), failing);
        // The plain stderr text uses \n line breaks, while the JSON erro field carries the same
        // heading with \r\n.
        QVERIFY(r.errText().contains(QStringLiteral("\nErro ao criar estrutura:\n\n")));
        const QJsonObject j = r.json();
        QCOMPARE(j["resultado"].toString(), QStringLiteral("falha"));
        QCOMPARE(j["desfeito"].toBool(), true);
        QVERIFY(j["tabelas_restantes"].toArray().isEmpty());
        QVERIFY(j["erro"].toString().startsWith(QStringLiteral("Erro ao criar estrutura:\r\n\r\n")));
        // tabelas_removidas is checked only for MySQL and Firebird. Their lists name the tables
        // the run created before the blocked one, newest first.
        if (kind == tbMySQL)
            QCOMPARE(Strings(j["tabelas_removidas"]), (QStringList{"API_ROTAS", "API_CONFIG"}));
        if (kind == tbFirebird)
            QCOMPARE(Strings(j["tabelas_removidas"]), (QStringList{"API_ROTA_PARAMETROS", "API_ROTAS", "API_CONFIG"}));
        // Whatever the kind, no Brivel table is left once the failed run ends.
        QCOMPARE(s.t.brivelTables(), QStringList{});
    }

    void ctrlCStopsTheStatementRunningAndUndoesTheRun_data() { AddDatabaseKinds(); }
    void ctrlCStopsTheStatementRunningAndUndoesTheRun()
    {
        QFETCH(TTipoBanco, kind);
        Setup s;
        BRIVEL_REQUIRE(s.prepare(kind));
        SessionHolder holder;  // the first CREATE TABLE waits for it
        // take must succeed before the CLI starts, so that the first CREATE TABLE blocks on the
        // held session.
        BRIVEL_REQUIRE(holder.take(s.t));

        // The process is started by hand instead of through run(), because the signal must be sent
        // while the process is still working.
        QProcess cli;
        cli.setProcessEnvironment(s.env);
        cli.setStandardInputFile(QProcess::nullDevice());
        cli.start(s.cli.path(), QStringList{"instalar"} + s.args + QStringList{"--json"});
        QByteArray err;
        // Each readAllStandardError drains the buffer, so stderr is collected into err across
        // polls. The wait ends at the first "Executando comando..." or after 30 s.
        QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains("Executando comando..."), 30000);
        QTest::qWait(500);  // the statement has reached the server and waits there
        ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
        // Stopped while the other session still holds on.
        QVERIFY(cli.waitForFinished(30000));
        CliRun r;
        // A crash or a kill by signal gives -1. An exit caused by the signal itself, instead of a
        // handled cancel, therefore fails the comparison with 1.
        r.code = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
        r.out = cli.readAllStandardOutput();
        // err already holds what was read while polling; only the rest is appended.
        r.err = err + cli.readAllStandardError();
        // The session is released only after the process has ended, so the cancel had to act while
        // the statement was still blocked.
        holder.release();

        QCOMPARE(r.code, 1);
        // Exactly one statement started. The cancel ended the first CREATE TABLE, and erro begins
        // with "Instalação cancelada.".
        QCOMPARE(r.messages().count(QStringLiteral("Executando comando...")), 1);
        const QJsonObject j = r.json();
        QCOMPARE(j["resultado"].toString(), QStringLiteral("falha"));
        QVERIFY2(j["erro"].toString().startsWith(QStringLiteral("Erro ao criar estrutura:\r\n\r\nInstalação cancelada.")),
                 r.err.constData());
        QCOMPARE(j["desfeito"].toBool(), true);
        QCOMPARE(s.t.brivelTables(), QStringList{});
    }

    // Runs the SQL Server dialect over ODBC against the PostgreSQL server, using the ODBC
    // configuration folder read by ReadOdbcSysIni. args[1] holds the kind value, and the log's
    // selection line shows it as SQL Server.
    void sqlServerThroughTheOdbcStandIn()
    {
        QString odbc;
        BRIVEL_REQUIRE(ReadOdbcSysIni(odbc));
        Setup s;
        BRIVEL_REQUIRE(s.prepare(tbPostgreSQL));
        // ODBCSYSINI and ODBCINSTINI tell unixODBC which folder and driver file to read.
        s.env.insert(QStringLiteral("ODBCSYSINI"), odbc);
        s.env.insert(QStringLiteral("ODBCINSTINI"), QStringLiteral("odbcinst.ini"));
        s.args[1] = QStringLiteral("SQL Server");

        // The SQL Server dialect fails on PostgreSQL at its first statement; the rollback undoes it.
        CliRun r = s.run("instalar");
        QCOMPARE(r.code, 1);
        QVERIFY(r.messages().contains(QStringLiteral("Banco selecionado: SQL Server")));
        QCOMPARE(r.messages().count(QStringLiteral("Executando comando...")), 1);
        QCOMPARE(s.t.brivelTables(), QStringList());

        // The structure there (lower case, as PostgreSQL folds the names): its tables,
        // columns and seed rows found through the SQL Server queries.
        BRIVEL_REQUIRE(s.t.sql(QString::fromStdString(ScriptFor(tbPostgreSQL))));
        r = s.run("instalar");
        QVERIFY2(r.code == 0, r.err.constData());
        QVERIFY(r.messages().contains(QStringLiteral("A estrutura aparenta já estar instalada.")));
        // Deleting one sequence row makes verificar exit 4 and list that row in
        // registros_ausentes. --completar then inserts only that row, and verificar exits 0 again.
        BRIVEL_REQUIRE(s.t.sql("DELETE FROM API_SEQUENCIAIS WHERE NOME_TABELA = 'API_USUARIOS';"));
        r = s.run("verificar", {"--json"});
        QCOMPARE(r.code, 4);
        QCOMPARE(Strings(r.json()["registros_ausentes"]),
                 QStringList{"API_SEQUENCIAIS (NOME_TABELA = 'API_USUARIOS')"});
        r = s.run("instalar", {"--completar", "--json"});
        QVERIFY2(r.code == 0, r.err.constData());
        QCOMPARE(Strings(r.json()["registros_inseridos"]),
                 QStringList{"API_SEQUENCIAIS (NOME_TABELA = 'API_USUARIOS')"});
        QCOMPARE(s.run("verificar").code, 0);
    }

    // A failed connection: the library's text, then the line naming the likely cause.
    void failureNamesItsLikelyCause_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("ownText");
        QTest::addColumn<QString>("hint");
        // The three password rows share one login hint. The port row's hint keeps %1 until the
        // test knows the port.
        const QString login = QStringLiteral("Causa provável: usuário ou senha incorretos.");
        QTest::newRow("PostgreSQL password") << tbPostgreSQL << "password"
                                             << "password authentication failed" << login;
        QTest::newRow("MariaDB password") << tbMySQL << "password" << "Access denied for user" << login;
        QTest::newRow("Firebird password") << tbFirebird << "password" << "password are not defined" << login;
        QTest::newRow("PostgreSQL port") << tbPostgreSQL << "port" << "Connection refused"
                                         << "Causa provável: nenhum servidor aceita conexões em 127.0.0.1:%1.";
        QTest::newRow("SQLite folder") << tbSQLite << "folder" << "unable to open database file"
                                       << "Causa provável: o banco ou arquivo informado não existe.";
    }
    void failureNamesItsLikelyCause()
    {
        QFETCH(TTipoBanco, kind);
        QFETCH(QString, what);
        QFETCH(QString, ownText);
        QFETCH(QString, hint);
        Setup s;
        BRIVEL_REQUIRE(s.prepare(kind));
        // what chooses how the connection is broken: a wrong BRIVEL_SENHA, a FreePort port with
        // nothing listening, or a SQLite file inside a folder that does not exist.
        if (what == "password") {
            s.env.insert(QStringLiteral("BRIVEL_SENHA"), QStringLiteral("Errada42"));
        } else if (what == "port") {
            const QString port = QString::number(FreePort());
            s.args = ConnectionArgs(kind, s.t.login.server, port, s.t.login.database, s.t.login.user);
            hint = hint.arg(port);
        } else {
            s.args = ConnectionArgs(kind, {}, {}, s.folder.file("nao_existe/brivel.db"), {});
        }
        const CliRun r = s.run("verificar");
        QCOMPARE(r.code, 1);
        const QString err = r.errText();
        // The hint must appear after the library's text. For example, if "Connection refused" is
        // found at index 40, the hint must be found at an index above 40.
        const qsizetype own = err.indexOf(ownText);
        QVERIFY2(own >= 0, qPrintable(err));
        QVERIFY2(err.indexOf(hint) > own, qPrintable(err));
    }

    // Builds a folder holding the library from BRIVEL_FAKE_OCI under the name libclntsh.so, plus
    // libociei.so and a file listing UPDATE. No database is prepared, so every statement goes to
    // that library.
    void oracleThroughTheOciStandIn()
    {
        TempFolder folder;
        Cli cli(folder);
        QVERIFY(QFile::copy(QStringLiteral(BRIVEL_FAKE_OCI), folder.file("libclntsh.so")));
        folder.write("libociei.so", "data");
        folder.write("fakeoci-recusa.txt", "UPDATE\n");
        QProcessEnvironment env = Cli::CleanEnvironment();
        env.insert(QStringLiteral("BRIVEL_SENHA"), QStringLiteral("tiger"));
        // The stand-in refuses UPDATE: the run fails at its last statement, after six
        // CREATE TABLEs that Oracle commits by itself, and removes them again.
        const CliRun r = cli.run({"instalar", "--tipo", "oracle", "--servidor", "db", "--banco", "XE", "--usuario",
                                  "APIUSR", "--json"},
                                 env);
        QCOMPARE(r.code, 1);
        // 13 statements ran, the count of a full install. tabelas_removidas then lists all six
        // tables, newest first.
        QCOMPARE(r.messages().count(QStringLiteral("Executando comando...")), 13);
        const QJsonObject j = r.json();
        QVERIFY2(j["erro"].toString().contains(QStringLiteral("ORA-00900")), r.out.constData());
        QCOMPARE(Strings(j["tabelas_removidas"]),
                 (QStringList{"API_SEQUENCIAIS", "API_LOG_CHAMADAS", "API_USUARIOS", "API_ROTA_PARAMETROS", "API_ROTAS",
                              "API_CONFIG"}));
        QCOMPARE(j["desfeito"].toBool(), true);
    }

    // The driver's own cancel goes to the server through a second connection and is
    // taken there, but the answer never comes back: the cut ends the wait.
    void sqlServerServerGoneSilentEndsTheRun()
    {
        QString odbc;
        BRIVEL_REQUIRE(ReadOdbcSysIni(odbc));
        Setup s;
        BRIVEL_REQUIRE(s.prepare(tbPostgreSQL));
        // SilentProxy sits between the CLI and the PostgreSQL server, given the text "CREATE
        // TABLE" and the count 1. The checks below require that it went silent, that one statement
        // started and that the client closed its connection.
        SilentProxy proxy(s.t.login.server.toStdString(), s.t.login.port.toUShort(), "CREATE TABLE", 1);
        QVERIFY(proxy.port() != 0);
        s.args = ConnectionArgs(tbPostgreSQL, QStringLiteral("127.0.0.1"), QString::number(proxy.port()),
                                s.t.login.database, s.t.login.user);
        s.args[1] = QStringLiteral("SQL Server");
        s.env.insert(QStringLiteral("ODBCSYSINI"), odbc);
        s.env.insert(QStringLiteral("ODBCINSTINI"), QStringLiteral("odbcinst.ini"));

        QElapsedTimer timer;
        timer.start();
        const CliRun r = s.run("instalar", {"--json"});
        // The run must end through the 60-second bound with exit 1 instead of hanging.
        CheckEndedByTheBound(r, timer.elapsed(), "SQL Server");
        QVERIFY(proxy.silent());
        QCOMPARE(r.messages().count(QStringLiteral("Executando comando...")), 1);
        QVERIFY(proxy.clientClosed());
        QCOMPARE(s.t.brivelTables(), QStringList());  // the transaction went with the connection

        // The connection test against a server that never answers: the login timeout (15 s).
        SilentServer silent;
        QVERIFY(silent.port() != 0);
        s.args = ConnectionArgs(tbPostgreSQL, QStringLiteral("127.0.0.1"), QString::number(silent.port()),
                                s.t.login.database, s.t.login.user);
        s.args[1] = QStringLiteral("SQL Server");
        timer.restart();
        const CliRun t = s.run("testar");
        qInfo("SQL Server: testar ended %lld ms after it started", static_cast<long long>(timer.elapsed()));
        QCOMPARE(t.code, 1);
        // testar must fail with the driver's "timeout expired" text and not keep waiting on the
        // silent server.
        QVERIFY2(t.errText().contains(QStringLiteral("timeout expired")), t.err.constData());
    }

    // OCI cannot be cut from outside; the client's call timeout ends the call.
    void oracleServerGoneSilentEndsTheRun()
    {
        TempFolder folder;
        Cli cli(folder);
        QVERIFY(QFile::copy(QStringLiteral(BRIVEL_FAKE_OCI), folder.file("libclntsh.so")));
        folder.write("libociei.so", "data");
        // The file names the third statement, CREATE TABLE API_ROTA_PARAMETROS. Three statements
        // are counted, and the two before it remain.
        folder.write("fakeoci-silencio.txt", "CREATE TABLE API_ROTA_PARAMETROS\n");
        QProcessEnvironment env = Cli::CleanEnvironment();
        env.insert(QStringLiteral("BRIVEL_SENHA"), QStringLiteral("tiger"));
        const QStringList login{"--tipo", "oracle", "--banco", "XE", "--usuario", "APIUSR"};

        QElapsedTimer timer;
        timer.start();
        const CliRun r = cli.run(QStringList{"instalar", "--servidor", "db", "--json"} + login, env);
        CheckEndedByTheBound(r, timer.elapsed(), "Oracle");
        QCOMPARE(r.messages().count(QStringLiteral("Executando comando...")), 3);
        // Oracle kept the two tables its DDL committed; they cannot be removed over a lost connection.
        QCOMPARE(Strings(r.json()["tabelas_restantes"]), (QStringList{"API_CONFIG", "API_ROTAS"}));

        // The connection test against a listener that never answers: the connect bound (15 s).
        timer.restart();
        // The server name silencio replaces db, and the run must fail with ORA-12170.
        const CliRun t = cli.run(QStringList{"testar", "--servidor", "silencio"} + login, env);
        qInfo("Oracle: testar ended %lld ms after it started", static_cast<long long>(timer.elapsed()));
        QCOMPARE(t.code, 1);
        QVERIFY2(t.errText().contains(QStringLiteral("ORA-12170")), t.err.constData());
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so these slots run without a GUI.
QTEST_GUILESS_MAIN(CliInstallTest)
#include "test_cli_install.moc"
