// The installation flow on SQLite files (and a PostgreSQL server that never answers):
// what it finds, what it runs, what it leaves.
#include "support/DbFixtures.h"

#include "core/SchemaScript.h"
#include "core/ScriptStructure.h"
#include "db/ConnectionSetup.h"
#include "core/ConnectionFields.h"
#include "db/AdapterFactories.h"
#include "db/Connection.h"
#include "db/DriverLink.h"
#include "flow/InstallFlow.h"
#include "support/TempFolder.h"

#include <QTest>

#include <thread>

using namespace brivel;
using namespace brivel::test;

namespace {

// Keeps every log line in order, so the tests can compare whole sequences or slices of the log.
struct Lines : InstallLog {
    QStringList lines;
    void line(const std::string& msg) override { lines << QString::fromStdString(msg); }
};

// Converts the result's name vectors so they can go into QCOMPARE against QStringLists.
QStringList Q(const std::vector<std::string>& v)
{
    QStringList out;
    for (const auto& s : v)
        out << QString::fromStdString(s);
    return out;
}

// An empty text gives an empty list, not the one empty entry that split would return.
QStringList Split(const QString& csv) { return csv.isEmpty() ? QStringList() : csv.split(QLatin1Char(',')); }

// Returns the table names, upper-cased and sorted one per line. A failed query returns a marker
// that matches no expected list, so it cannot pass as "no tables".
QStringList TablesIn(const QString& file)
{
    QString out;
    if (!RunSqliteSql(file, QStringLiteral("SELECT upper(name) FROM sqlite_master WHERE type = 'table' ORDER BY 1;"),
                      &out))
        return {QStringLiteral("<query failed>")};
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

// The six tables in the script's order. r.created, r.found and r.missing follow this order, while
// TablesIn sorts.
const QStringList kAll{"API_CONFIG",   "API_ROTAS",        "API_ROTA_PARAMETROS",
                       "API_USUARIOS", "API_LOG_CHAMADAS", "API_SEQUENCIAIS"};

} // namespace

class InstallFlowTest : public QObject {
    Q_OBJECT
private slots:
    // What the database holds before the run and what the flow makes of it.
    void existingTables_data()
    {
        QTest::addColumn<QString>("before");  // SQL run first
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("missing");
        const int installed = int(InstallOutcome::Installed), already = int(InstallOutcome::AlreadyInstalled),
                  incomplete = int(InstallOutcome::Incomplete), failed = int(InstallOutcome::Failed);
        // The whole script with a closing ';', so existingTables can append "SELECT 1;" after it.
        const QString script = QString::fromStdString(ScriptFor(tbSQLite)) + ";";
        // Builds the CREATE statements of the named tables from the script's structure. With lower
        // set, each name is rewritten in lower case, so API_CONFIG becomes api_config, to show
        // that the search ignores case.
        auto tables = [](const QStringList& names, bool lower = false) {
            const ScriptStructure st = StructureFor(tbSQLite);
            QString sql;
            for (const QString& n : names) {
                QString create = QString::fromStdString(st.table(n.toStdString())->statement);
                if (lower)
                    create.replace(n, n.toLower());
                sql += create + ";";
            }
            return sql;
        };
        QTest::newRow("empty") << "" << installed << "";
        QTest::newRow("complete") << script << already << "";
        QTest::newRow("complete, lower-case table names")
            << QString(script).replace("CREATE TABLE API_", "CREATE TABLE api_") << already << "";
        QTest::newRow("API_CONFIG alone")
            << tables({"API_CONFIG"}) << incomplete
            << "API_ROTAS,API_ROTA_PARAMETROS,API_USUARIOS,API_LOG_CHAMADAS,API_SEQUENCIAIS";
        QTest::newRow("a run cut after two tables")
            << tables({"API_CONFIG", "API_ROTAS"}) << incomplete
            << "API_ROTA_PARAMETROS,API_USUARIOS,API_LOG_CHAMADAS,API_SEQUENCIAIS";
        QTest::newRow("only the last one missing")
            << tables({"API_CONFIG", "API_ROTAS", "API_ROTA_PARAMETROS", "API_USUARIOS", "API_LOG_CHAMADAS"})
            << incomplete << "API_SEQUENCIAIS";
        QTest::newRow("lower-case names, one missing")
            << tables({"API_CONFIG", "API_ROTAS", "API_ROTA_PARAMETROS", "API_USUARIOS", "API_SEQUENCIAIS"}, true)
            << incomplete << "API_LOG_CHAMADAS";
        // A table that has the right name but other columns still counts as found; API_CONFIG is
        // missing, so no "already exists" line is logged.
        QTest::newRow("someone else's API_USUARIOS, no API_CONFIG")
            << "CREATE TABLE API_USUARIOS (X INTEGER);" << incomplete
            << "API_CONFIG,API_ROTAS,API_ROTA_PARAMETROS,API_LOG_CHAMADAS,API_SEQUENCIAIS";
        // Not a table, so not found; the fourth statement fails on the name.
        QTest::newRow("an index named API_USUARIOS")
            << "CREATE TABLE OUTRA (X INTEGER); CREATE INDEX API_USUARIOS ON OUTRA (X);" << failed << "";
    }
    void existingTables()
    {
        QFETCH(QString, before);
        QFETCH(int, outcome);
        QFETCH(QString, missing);
        TempFolder tmp;
        const QString file = tmp.file("brivel.db");
        // A statement is appended so that the empty row still runs something before the flow opens
        // the file.
        BRIVEL_REQUIRE(RunSqliteSql(file, before + "SELECT 1;"));
        // The snapshot that the Incomplete and Failed cases compare against, to show that the run
        // changed nothing.
        const QStringList tablesBefore = TablesIn(file);

        db::Connection c;
        DefineSqlite(c, file);
        Lines log;
        InstallFlow flow(c, tbSQLite, "SQLite", log);
        InstallResult r;
        // run() reports failure through the outcome, so it must not throw even in the failed row.
        BRIVEL_OK(r = flow.run());
        QCOMPARE(int(r.outcome), outcome);
        QVERIFY(c.connected());  // the caller closes, after showing the result
        // close() writes the final "Conexão encerrada." line, which the check after it expects
        // last.
        flow.close();
        QVERIFY(!c.connected());
        QCOMPARE(log.lines.last(), QStringLiteral("Conexão encerrada."));
        // The first two lines are the same in every row, whatever the flow found.
        QCOMPARE(log.lines.mid(0, 2), (QStringList{"Banco selecionado: SQLite", "Verificando estrutura existente..."}));

        switch (InstallOutcome(outcome)) {
        case InstallOutcome::Installed:
            // TablesIn sorts its output, so kAll is sorted here, while created keeps the script's
            // order.
            QCOMPARE(TablesIn(file), [] { QStringList s = kAll; s.sort(); return s; }());
            QCOMPARE(Q(r.created), kAll);
            break;
        case InstallOutcome::AlreadyInstalled:
            QCOMPARE(Q(r.found), kAll);
            QVERIFY(r.missing.empty());
            QCOMPARE(log.lines.mid(2),
                     (QStringList{"A tabela API_CONFIG já existe.", "A estrutura aparenta já estar instalada.",
                                  "Conexão encerrada."}));
            break;
        case InstallOutcome::Incomplete: {
            QCOMPARE(Q(r.missing), Split(missing));
            QStringList found = kAll;
            for (const QString& m : Split(missing))
                found.removeAll(m);
            QCOMPARE(Q(r.found), found);
            QStringList expected;
            // The line about API_CONFIG is logged only when that table was found.
            if (found.contains("API_CONFIG"))
                expected << "A tabela API_CONFIG já existe.";
            expected << "A estrutura do Brivel está incompleta neste banco."
                     << "Tabelas existentes: " + found.join(", ") + "."
                     << "Tabelas ausentes: " + Split(missing).join(", ") + ".";
            QCOMPARE(log.lines.mid(2, expected.size()), expected);
            // The dialog text uses \r\n, and a blank line follows the heading sentence.
            const QString box = QString::fromStdString(IncompleteStructureText(r));
            QVERIFY(box.startsWith("A estrutura do Brivel está incompleta neste banco.\r\n\r\n"));
            QVERIFY(box.contains("Tabelas ausentes: " + Split(missing).join(", ") + "."));
            QVERIFY(r.created.empty());
            QCOMPARE(TablesIn(file), tablesBefore);  // nothing created, nothing dropped
            break;
        }
        // In the index row the fourth statement, API_USUARIOS, hits the index's name, so exactly
        // four "Executando comando..." lines appear. leftBehind is empty because SQLite's rollback
        // also removes the three tables made before it.
        default:
            QCOMPARE(int(r.outcome), int(InstallOutcome::Failed));
            QVERIFY(!r.error.empty());
            QVERIFY(r.leftBehind.empty());
            QCOMPARE(log.lines.count("Executando comando..."), 4);
            QCOMPARE(TablesIn(file), tablesBefore);  // the rollback took the run's tables with it
            QVERIFY(log.lines.contains("Erro ao criar estrutura: " + QString::fromStdString(r.error)));
            // No table stayed behind, so the failure text must not carry the sentence about tables
            // that remained.
            QVERIFY(!QString::fromStdString(InstallFailureText(r)).contains("permaneceram"));
            break;
        }
    }

    // With the cancel requested before run(), no statement runs: the run fails with the cancel
    // text and the file holds no table.
    void cancelledRunIsUndone()
    {
        TempFolder tmp;
        db::Connection c;
        DefineSqlite(c, tmp.file("brivel.db"));
        Lines log;
        InstallFlow flow(c, tbSQLite, "SQLite", log);
        flow.requestCancel();
        const InstallResult r = flow.run();
        flow.close();
        QCOMPARE(int(r.outcome), int(InstallOutcome::Failed));
        QCOMPARE(QString::fromStdString(r.error), QStringLiteral("Instalação cancelada."));
        QVERIFY(!log.lines.contains("Executando comando..."));
        QCOMPARE(TablesIn(tmp.file("brivel.db")), QStringList());
    }

    // Cancelled while the run still connects (a server that never answers): the
    // run reports the cancel, as one during the script, not the connect's failure.
    void cancelWhileConnectingReadsAsCancelled()
    {
        PgServer s;
        BRIVEL_REQUIRE(ReadPgServer(s));
        SilentServer silent;
        QVERIFY(silent.port() != 0);
        s.port = QString::number(silent.port());
        db::Connection c;
        DefinePg(c, s, s.database, s.password);
        Lines log;
        InstallFlow flow(c, tbPostgreSQL, "PostgreSQL", log);
        InstallResult r;
        QString escaped;
        // The run goes on a worker thread because it blocks in the connect to SilentServer, and
        // cancel() must come from another thread.
        std::thread worker([&] { escaped = ErrorOf([&] { r = flow.run(); }); });
        // Half a second lets the worker get inside the connect before cancel() arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        flow.cancel();
        worker.join();
        // A null value means that run() threw nothing and the cancel came back as the outcome.
        QVERIFY2(escaped.isNull(), qPrintable(escaped));
        QCOMPARE(int(r.outcome), int(InstallOutcome::Failed));
        QCOMPARE(QString::fromStdString(r.error), QStringLiteral("Instalação cancelada."));
        // The only log line is the error: none of the check's opening lines, since the connect
        // never finished.
        QCOMPARE(log.lines, QStringList{"Erro ao criar estrutura: Instalação cancelada."});
        // The cancelled connect leaves the connection closed.
        QVERIFY(!c.connected());
    }

    // inspect() reports the state without changing the database: NotInstalled with all six tables
    // missing, Installed after a run, and Partial once a seed row or a table goes.
    void inspectTellsTheThreeStates()
    {
        TempFolder tmp;
        const QString file = tmp.file("brivel.db");
        db::Connection c;
        DefineSqlite(c, file);
        Lines log;
        InstallFlow flow(c, tbSQLite, "SQLite", log);
        StructureState st;
        BRIVEL_OK(st = flow.inspect());
        QCOMPARE(st.state(), StructureState::NotInstalled);
        QCOMPARE(Q(st.missing), kAll);
        QCOMPARE(int(flow.run().outcome), int(InstallOutcome::Installed));
        BRIVEL_OK(st = flow.inspect());
        QCOMPARE(st.state(), StructureState::Installed);
        // Seed rows are reported per table of the script.
        auto seedTables = [](const StructureState& s) {
            QStringList out;
            for (const StructureState::SeedTable& t : s.seedTables)
                out << QString::fromStdString(t.table) + (t.present ? "" : " ausentes");
            return out;
        };
        QCOMPARE(seedTables(st), (QStringList{"API_CONFIG", "API_SEQUENCIAIS"}));
        flow.close();

        // A missing seed row, then a missing table: partial either way.
        BRIVEL_REQUIRE(RunSqliteSql(file, "DELETE FROM API_SEQUENCIAIS WHERE NOME_TABELA = 'API_USUARIOS';"));
        BRIVEL_OK(st = flow.inspect());
        QCOMPARE(st.state(), StructureState::Partial);
        QCOMPARE(seedTables(st), (QStringList{"API_CONFIG", "API_SEQUENCIAIS ausentes"}));
        QCOMPARE(Q(st.seedsMissing), QStringList{"API_SEQUENCIAIS (NOME_TABELA = 'API_USUARIOS')"});
        // With API_CONFIG's rows gone and one table dropped, both seed tables read as incomplete
        // and one table is missing, and the state stays Partial.
        BRIVEL_REQUIRE(RunSqliteSql(file, "DELETE FROM API_CONFIG; DROP TABLE API_LOG_CHAMADAS;"));
        BRIVEL_OK(st = flow.inspect());
        QCOMPARE(st.state(), StructureState::Partial);
        QCOMPARE(Q(st.missing), QStringList{"API_LOG_CHAMADAS"});
        QCOMPARE(seedTables(st), (QStringList{"API_CONFIG ausentes", "API_SEQUENCIAIS ausentes"}));
        flow.close();
    }

    // The window's path: run() finds a partial structure, completeMissing() fills
    // it without logging the check's first lines again.
    void completeMissingAfterAPartialRun()
    {
        TempFolder tmp;
        const QString file = tmp.file("brivel.db");
        db::Connection c;
        DefineSqlite(c, file);
        Lines log;
        InstallFlow flow(c, tbSQLite, "SQLite", log);
        // Asked to complete an empty database, the flow installs as ever.
        QCOMPARE(int(flow.run(true).outcome), int(InstallOutcome::Installed));
        QVERIFY(log.lines.contains("Criando estrutura do Brivel..."));
        flow.close();
        // Dropping a table and emptying API_CONFIG means the completion must create one table and
        // insert one seed row.
        BRIVEL_REQUIRE(RunSqliteSql(file, "DROP TABLE API_USUARIOS; DELETE FROM API_CONFIG;"));
        log.lines.clear();
        QCOMPARE(int(flow.run().outcome), int(InstallOutcome::Incomplete));
        // shown marks where run()'s lines end, so only completeMissing()'s lines are compared
        // below.
        const int shown = log.lines.size();
        InstallResult r;
        BRIVEL_OK(r = flow.completeMissing());
        flow.close();
        QCOMPARE(int(r.outcome), int(InstallOutcome::Completed));
        // The column check comes first, then the creation, the seed insert, the success line and
        // close()'s line.
        QCOMPARE(log.lines.mid(shown),
                 (QStringList{"Conferindo as colunas das tabelas existentes...", "Completando a estrutura do Brivel...",
                              "Tabela API_USUARIOS criada.", "Registro inicial inserido: API_CONFIG (ID_CONFIG = 1).",
                              "Estrutura completada com sucesso.", "Conexão encerrada."}));
        // inspect() works after close(), as in inspectTellsTheThreeStates, and the structure now
        // reads as Installed.
        QCOMPARE(flow.inspect().state(), StructureState::Installed);
        flow.close();
    }

    // A cancel before the first statement: nothing of the completion stays.
    void cancelledCompletionIsUndone()
    {
        TempFolder tmp;
        const QString file = tmp.file("brivel.db");
        // tables[0] is API_CONFIG's statement, the only table the file holds, as the check at the
        // end expects.
        BRIVEL_REQUIRE(RunSqliteSql(file, QString::fromStdString(StructureFor(tbSQLite).tables[0].statement) + ";"));
        db::Connection c;
        DefineSqlite(c, file);
        Lines log;
        InstallFlow flow(c, tbSQLite, "SQLite", log);
        flow.requestCancel();
        // With the cancel requested first, the completion runs no statement, and completing marks
        // the result as a completion.
        const InstallResult r = flow.run(true);
        flow.close();
        QCOMPARE(int(r.outcome), int(InstallOutcome::Failed));
        QVERIFY(r.completing);
        QCOMPARE(QString::fromStdString(r.error), QStringLiteral("Instalação cancelada."));
        // The cancelled completion left API_CONFIG alone, and created nothing.
        QCOMPARE(TablesIn(file), QStringList{"API_CONFIG"});
        QCOMPARE(log.lines.last(2), (QStringList{"Erro ao completar estrutura: Instalação cancelada.", "Conexão encerrada."}));
    }

    // Oracle through the OCI stand-in, whose DDL commits by itself: a run cut after
    // three tables that could not be removed, a completion failing midway, then one that works.
    void oracleCompletionThroughTheOciStandIn()
    {
        TempFolder folder;
        // The library is copied under the client library's name and joined by an empty
        // libociei.so. fakeoci-recusa.txt names the statements it refuses, one per line, so the
        // run can be made to fail at a chosen point.
        QVERIFY(QFile::copy(QStringLiteral(BRIVEL_FAKE_OCI), folder.file("libclntsh.so")));
        folder.write("libociei.so", QByteArray());
        folder.write("fakeoci-recusa.txt", "CREATE TABLE API_USUARIOS\nDROP\n");
        db::DriverLink link("Ora", "Oracle", db::OracleLibraryFiles());
        // The Oracle link goes in the second place of DriverLinks, and the first stays null.
        db::Connection c{db::DriverLinks{nullptr, &link}};
        db::SetUpConnection(c, FieldsOf(tbOracle, "db", "1521", "XE", "APIUSR", "tiger"), folder.path().toStdString());
        Lines log;
        InstallFlow flow(c, tbOracle, "Oracle", log);
        const QStringList firstThree{"API_CONFIG", "API_ROTAS", "API_ROTA_PARAMETROS"};

        InstallResult r;
        // The CREATE of API_USUARIOS is refused, and so is every DROP, so the three tables made
        // before it stay and are listed in leftBehind in script order.
        BRIVEL_OK(r = flow.run());
        QCOMPARE(int(r.outcome), int(InstallOutcome::Failed));
        QCOMPARE(Q(r.leftBehind), firstThree);

        // Now only API_LOG_CHAMADAS is refused: the completion creates API_USUARIOS, fails on the
        // next table and drops API_USUARIOS again, which is listed in undone.
        folder.write("fakeoci-recusa.txt", "CREATE TABLE API_LOG_CHAMADAS\n");
        BRIVEL_OK(r = flow.run(true));
        QCOMPARE(int(r.outcome), int(InstallOutcome::Failed));
        QVERIFY(r.completing);
        QCOMPARE(Q(r.undone), QStringList{"API_USUARIOS"});
        QVERIFY(r.leftBehind.empty());
        // Purged: a dropped table would otherwise wait in the recycle bin, against the user's quota.
        const QString ociLog = QString::fromUtf8(folder.read("fakeoci.log"));
        QVERIFY2(ociLog.contains(" DROP TABLE API_USUARIOS PURGE\n"), qPrintable(ociLog));
        StructureState st;
        BRIVEL_OK(st = flow.inspect());
        // After the failed completion the database holds just the first three tables again.
        QCOMPARE(Q(st.found), firstThree);

        // An empty file refuses nothing, so this completion can create every table still missing.
        folder.write("fakeoci-recusa.txt", "");
        BRIVEL_OK(r = flow.run(true));
        QCOMPARE(int(r.outcome), int(InstallOutcome::Completed));
        QCOMPARE(Q(r.created), (QStringList{"API_USUARIOS", "API_LOG_CHAMADAS", "API_SEQUENCIAIS"}));
        // Six seed rows are inserted by the completion, since the first run's tables never got
        // theirs.
        QCOMPARE(r.inserted.size(), size_t(6));
        BRIVEL_OK(st = flow.inspect());
        QCOMPARE(st.state(), StructureState::Installed);
        flow.close();
    }
};

QTEST_GUILESS_MAIN(InstallFlowTest)
#include "test_install_flow.moc"
