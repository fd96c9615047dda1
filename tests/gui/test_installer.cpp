// "Criar Estrutura" through the real window on real servers and SQLite files.
#include "core/SchemaScript.h"
#include "support/DatabaseTarget.h"
#include "support/ModalBoxes.h"
#include "support/PartialStructure.h"
#include "support/TestServers.h"
#include "support/Wizard.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"

#include <QProcess>
#include <QTest>

using namespace brivel;
using namespace brivel::test;

namespace {

// Suffix that ends every "Erro ao criar estrutura" box after the server's message; the
// midway-failure test uses its length to cut that message out of the box text.
const QString kAdvice = QStringLiteral("\r\n\r\nVocê pode copiar ou salvar o script e executar manualmente no banco.");
// Closing paragraph of the partial-structure question, appended after the lists of existing and
// missing tables and missing seed rows; the session-kill test compares it exactly.
const QString kQuestion = QStringLiteral("\r\n\r\nDeseja completar a instalação criando apenas o que falta? Nada do que "
                                         "existe será alterado ou removido.");

} // namespace

// Qt Test slots that drive "Criar Estrutura" through the real window. Each run checks three
// things: the boxes it raised (ModalBoxes.seen), the activity log (InstallLog) and what is left in
// the database (DatabaseTarget). A slot with a matching _data function runs once per row, and
// QFETCH reads that row's "kind" column.
class InstallerTest : public QObject {
    Q_OBJECT
private slots:
    // AddDatabaseKinds supplies one row per database kind, in the "kind" column read by QFETCH
    // below.
    void freshInstallThenAlreadyInstalled_data() { AddDatabaseKinds(); }
    // Installs into an empty database, checks the log, page, buttons and seed rows, then clicks
    // again on the final page to reach the already-installed branch.
    void freshInstallThenAlreadyInstalled()
    {
        QFETCH(TTipoBanco, kind);
        Wizard wz;
        wz.linkLibpq();
        DatabaseTarget t;
        // prepare readies a database of this kind and fills t.login, which the connection test and
        // every later check use.
        BRIVEL_REQUIRE(t.prepare(kind, wz.exeFolder()));
        const auto test = wz.testConnection(kind, t.login);
        // testConnection returns the boxes it saw, so an empty list means the connection
        // succeeded; the ternary keeps test[0] from being read on an empty list.
        QVERIFY2(test.isEmpty(), test.isEmpty() ? "" : qPrintable(test[0].message));

        QStringList logWhenBoxShown;
        QString pageWhenBoxShown;
        {
            ModalBoxes boxes;
            // onBox runs while the box is still open. The log and page are captured at that
            // moment, before the steps that follow the box (closing the connection, changing page)
            // have run.
            boxes.onBox = [&](QMessageBox*) {
                logWhenBoxShown = InstallLog(wz);
                pageWhenBoxShown = wz.pageName();
            };
            wz.click("btnCriarEstrutura");
            // One box for the whole run: the success message alone, with no question or warning
            // before it.
            QCOMPARE(boxes.seen.size(), 1);
            QCOMPARE(boxes.seen[0].title, QStringLiteral("Information"));
            QCOMPARE(boxes.seen[0].icon, QMessageBox::Information);
            QCOMPARE(boxes.seen[0].message, QStringLiteral("Estrutura criada com sucesso."));
        }
        // Expected log at the moment of the box: three header lines, one "Executando comando..."
        // per script statement (13), then the success line.
        QStringList expected{"Banco selecionado: " + QString::fromUtf8(DisplayName(kind)),
                             "Verificando estrutura existente...", "Criando estrutura do Brivel..."};
        for (int i = 0; i < 13; ++i)
            expected << "Executando comando...";
        expected << "Estrutura criada com sucesso.";
        QCOMPARE(logWhenBoxShown, expected);
        // At box time the wizard is still on TabExecucao; it moves to TabFinal only after the box
        // is answered.
        QCOMPARE(pageWhenBoxShown, QStringLiteral("TabExecucao"));
        // operator<< appends to expected in place, so this is the box-time log plus "Conexão
        // encerrada.", which is written only after the box closes.
        QCOMPARE(InstallLog(wz), expected << "Conexão encerrada.");
        QCOMPARE(wz.pageName(), QStringLiteral("TabFinal"));
        // On the final page both navigation buttons are off and "Cancelar" reads "Fechar", leaving
        // closing as the only action.
        QVERIFY(!wz.button("btnAvancar")->isEnabled());
        QVERIFY(!wz.button("btnVoltar")->isEnabled());
        QCOMPARE(wz.button("btnCancelar")->text(), QStringLiteral("Fechar"));
        // The installer closes its connection on success as well as on failure.
        QVERIFY(!wz.window().FDConnection().connected());

        QCOMPARE(t.brivelTables(), AllBrivelTables());
        // Four sequence rows stay at zero; the fifth, for API_CONFIG, is at 1, matching the seed
        // row ID_CONFIG = 1 checked next.
        QCOMPARE(t.scalar("SELECT COUNT(*) FROM API_SEQUENCIAIS WHERE ULTIMO_ID = 0;"), QStringLiteral("4"));
        QCOMPARE(t.scalar("SELECT ULTIMO_ID FROM API_SEQUENCIAIS WHERE NOME_TABELA = 'API_CONFIG';"),
                 QStringLiteral("1"));
        // The seed row gets a DT_CADASTRO and this default URL_BASE.
        QCOMPARE(t.scalar("SELECT URL_BASE FROM API_CONFIG WHERE ID_CONFIG = 1 AND DT_CADASTRO IS NOT NULL;"),
                 QStringLiteral("http://localhost:9000"));

        // Again: found, nothing executed, the connection reopened and closed.
        ModalBoxes boxes;
        // InstallLog is compared from this run's first line, so it holds only the latest run's
        // lines. The run reconnects, finds API_CONFIG and stops without announcing any statement.
        wz.click("btnCriarEstrutura");  // still shown on the final page
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].message, QStringLiteral("A estrutura do Brivel já aparenta estar instalada neste banco."));
        // API_CONFIG existing with its seed row is enough to treat the structure as installed; the
        // run ends right after the existence check.
        QCOMPARE(InstallLog(wz),
                 (QStringList{"Banco selecionado: " + QString::fromUtf8(DisplayName(kind)),
                              "Verificando estrutura existente...", "A tabela API_CONFIG já existe.",
                              "A estrutura aparenta já estar instalada.", "Conexão encerrada."}));
        QCOMPARE(wz.pageName(), QStringLiteral("TabFinal"));
        QVERIFY(!wz.window().FDConnection().connected());
    }

    void lowerCaseApiConfigCounts_data() { AddDatabaseKinds(); }
    // Each Brivel table exists with a lower-case name and no rows, so the existence check has to
    // match names regardless of case. Firebird folds unquoted names to upper case, so only there
    // the name is quoted to keep it in lower case.
    void lowerCaseApiConfigCounts()
    {
        QFETCH(TTipoBanco, kind);
        Wizard wz;
        wz.linkLibpq();
        DatabaseTarget t;
        BRIVEL_REQUIRE(t.prepare(kind, wz.exeFolder()));
        // Every Brivel table, named in lower case.
        for (const QString& table : AllBrivelTables())
            BRIVEL_REQUIRE(t.sql(kind == tbFirebird ? "CREATE TABLE \"" + table.toLower() + "\" (x INTEGER);"
                                                    : "CREATE TABLE " + table.toLower() + " (x INTEGER);"));
        // An empty list means the connection test raised no box.
        QVERIFY(wz.testConnection(kind, t.login).isEmpty());
        ModalBoxes boxes;
        wz.click("btnCriarEstrutura");
        // The single box is the partial-structure question. ModalBoxes answers it with its
        // default, "Não".
        QCOMPARE(boxes.seen.size(), 1);
        // Every table found; without their seed rows the structure is partial, and the
        // question ("Não", the default, here) changes nothing.
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Question);
        // All six names, from the first six entries of kBrivelTables in that order, are listed as
        // existing. Because the tables are empty, the message goes straight on to the missing seed
        // rows.
        QVERIFY2(boxes.seen[0].message.contains("Tabelas existentes: " + QStringList(kBrivelTables, kBrivelTables + 6).join(", ") + ".\r\nRegistros iniciais ausentes: "),
                 qPrintable(boxes.seen[0].message));
        // With no table missing, the message leaves out the "Tabelas ausentes" line altogether.
        QVERIFY(!boxes.seen[0].message.contains(QStringLiteral("Tabelas ausentes")));
        // "Não" runs no statement, and the log ends with the nothing-changed line followed by the
        // disconnect.
        QVERIFY(!InstallLog(wz).contains(QStringLiteral("Executando comando...")));
        QCOMPARE(InstallLog(wz).last(2), (QStringList{"Nada foi criado nem removido.", "Conexão encerrada."}));
    }

    void failureMidwayLeavesNothingOfTheRun_data() { AddDatabaseKinds(); }
    // A name the script needs is taken before the run. The test checks that the failure is
    // reported with the server's text, that everything the run created is undone and that the
    // user's script edits survive. It then clears the block and installs with the same wizard.
    void failureMidwayLeavesNothingOfTheRun()
    {
        QFETCH(TTipoBanco, kind);
        Wizard wz;
        wz.linkLibpq();
        DatabaseTarget t;
        BRIVEL_REQUIRE(t.prepare(kind, wz.exeFolder()));
        // An object of the user's takes a name a CREATE TABLE of the script needs.
        int failing = 0;
        // failing receives the number of "Executando comando..." lines expected before the run
        // stops; the statement that meets the blocked name is the last one announced.
        BRIVEL_REQUIRE(BlockScriptCreation(t, failing));
        QVERIFY(wz.testConnection(kind, t.login).isEmpty());
        // The script memo is edited so the test can show that a failed run leaves the user's text
        // untouched.
        wz.memo("memScript")->setPlainText(QStringLiteral("editado"));

        ModalBoxes boxes;
        wz.click("btnCriarEstrutura");
        QCOMPARE(boxes.seen.size(), 1);
        const ModalBoxes::Box box = boxes.seen[0];
        QCOMPARE(box.title, QStringLiteral("Error"));
        // The box is "Erro ao criar estrutura:", two CRLFs, the server's message, then kAdvice.
        QVERIFY(box.message.startsWith(QStringLiteral("Erro ao criar estrutura:\r\n\r\n")));
        QVERIFY(box.message.endsWith(kAdvice));
        // 28 is the prefix length: "Erro ao criar estrutura:" has 24 characters, plus 4 for
        // "\r\n\r\n". The server message is whatever lies between that prefix and kAdvice.
        const QString serverMessage = box.message.mid(28, box.message.size() - 28 - kAdvice.size());
        QVERIFY(!serverMessage.isEmpty());

        const QStringList log = InstallLog(wz);
        QStringList expected{"Banco selecionado: " + QString::fromUtf8(DisplayName(kind)),
                             "Verificando estrutura existente...", "Criando estrutura do Brivel..."};
        for (int i = 0; i < failing; ++i)
            expected << "Executando comando...";
        // The log starts with exactly the expected lines, and nothing after them announces another
        // statement, so the run stopped at the blocked one.
        QCOMPARE(log.mid(0, expected.size()), expected);
        QVERIFY(!log.mid(expected.size()).contains(QStringLiteral("Executando comando...")));
        // A multi-line server message spans several log lines.
        QVERIFY(log.join(QLatin1Char('\n')).contains(QStringLiteral("Erro ao criar estrutura: ") +
                                                      QString(serverMessage).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
        QCOMPARE(log.last(), QStringLiteral("Conexão encerrada."));
        // Where DDL commits by itself the run's tables are removed again, newest first, and the log says so.
        QStringList undone;
        // Undo lines read "<word> NAME criada nesta execução foi removida."; section(' ', 1, 1)
        // takes the second space-separated word. For example, "Tabela API_ROTAS criada ..." gives
        // "API_ROTAS".
        for (const QString& line : log)
            if (line.endsWith(QStringLiteral(" criada nesta execução foi removida.")))
                undone << line.section(QLatin1Char(' '), 1, 1);
        // The per-kind lists are newest first and reflect how far each kind's script got before
        // the blocked name. Kinds with no undo lines rely on the transaction rollback alone.
        if (kind == tbMySQL)
            QCOMPARE(undone, (QStringList{"API_ROTAS", "API_CONFIG"}));
        else if (kind == tbFirebird)
            QCOMPARE(undone, (QStringList{"API_ROTA_PARAMETROS", "API_ROTAS", "API_CONFIG"}));
        else
            QVERIFY(undone.isEmpty());  // the rollback alone undid them
        // A failure keeps the wizard on TabExecucao and keeps the memo's edited text.
        QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));  // page and buttons unchanged
        QCOMPARE(wz.window().textoScript(), QStringLiteral("editado"));
        QVERIFY(!wz.window().FDConnection().connected());

        // Nothing of this run is left.
        QCOMPARE(t.brivelTables(), QStringList{});

        // Without the user's object the same wizard installs cleanly.
        BRIVEL_REQUIRE(UnblockScriptCreation(t));
        // The same ModalBoxes stays installed, so only its record of earlier boxes is cleared
        // before the retry.
        boxes.seen.clear();
        wz.click("btnCriarEstrutura");
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].message, QStringLiteral("Estrutura criada com sucesso."));
        // After the failure, a new run on the same wizard and connection settings installs every
        // table.
        QCOMPARE(t.brivelTables(), AllBrivelTables());
    }

    // After a successful SQLite connection test, the database file is overwritten. The failure
    // then surfaces from outside the installer's own handling, in the application-wide box.
    void failureOutsideTheGuardReachesTheTopLevelDisplay()
    {
        // The tested SQLite file is overwritten with other data: the existence
        // query, which runs before the installer's guard, fails.
        Wizard wz;
        // For SQLite only the third login field, the database file in the exe folder, is filled.
        QVERIFY(wz.testConnection(tbSQLite, {{}, {}, wz.exeFolder().file("brivel.db"), {}, {}}).isEmpty());
        QFile file(wz.exeFolder().file("brivel.db"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 'x' bytes do not form an SQLite header, so the next query on this file fails.
        QVERIFY(file.write(QByteArray(4096, 'x')) == 4096);
        file.close();
        ModalBoxes boxes;
        wz.click("btnCriarEstrutura");
        QCOMPARE(boxes.seen.size(), 1);
        // The box carries the application title rather than the installer's error prefix, which
        // shows the error reached the top-level handler.
        QCOMPARE(boxes.seen[0].title, ui::ApplicationTitle());
        QVERIFY2(!boxes.seen[0].message.contains(QStringLiteral("Erro ao criar estrutura")),
                 qPrintable(boxes.seen[0].message));
        // The failure comes between the existence check and any creation, and the connection is
        // still closed afterwards.
        QCOMPARE(InstallLog(wz), (QStringList{"Banco selecionado: SQLite", "Verificando estrutura existente...",
                                              "Conexão encerrada."}));
        QVERIFY(!wz.window().FDConnection().connected());
        QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));
        // The top-level handler reports the error without closing the window.
        QVERIFY(wz.window().isVisible());
    }

    // The SQL Server kind is connected through ODBC settings that lead to the PostgreSQL database
    // prepared below. The test first exercises ExecutarScript and TabelaExiste directly, then the
    // installer's partial and failure paths.
    void sqlServerThroughTheOdbcStandIn()
    {
        QString odbc;
        BRIVEL_REQUIRE(ReadOdbcSysIni(odbc));
        // ODBCSYSINI and ODBCINSTINI are the unixODBC variables for the configuration directory
        // and the driver file name. They must be set before the connection test so the driver
        // manager reads them.
        qputenv("ODBCSYSINI", odbc.toLocal8Bit());
        qputenv("ODBCINSTINI", "odbcinst.ini");
        DatabaseTarget t;
        Wizard wz;
        BRIVEL_REQUIRE(t.prepare(tbPostgreSQL, wz.exeFolder()));
        QVERIFY(wz.testConnection(tbSQLServer, t.login).isEmpty());
        TFrmSetupBrivelDB& w = wz.window();

        // A short script, committed, then one rolled back.
        w.FDConnection().startTransaction();
        // ExecutarScript runs each CRLF-separated statement inside the transaction opened just
        // before it; the commit keeps API_CONFIG and its row.
        w.ExecutarScript(QStringLiteral("CREATE TABLE API_CONFIG (A INT);\r\nINSERT INTO API_CONFIG VALUES (1);"));
        w.FDConnection().commit();
        QVERIFY(w.TabelaExiste(QStringLiteral("API_CONFIG")));
        w.FDConnection().startTransaction();
        // The "-- x" comment line between statements has to be skipped or passed through without
        // breaking the run.
        w.ExecutarScript(QStringLiteral("CREATE TABLE API_ROTAS (A INT);\r\n-- x\r\nINSERT INTO API_ROTAS VALUES (2);"));
        // ExecutarScript leaves the transaction open. Rolling it back removes API_ROTAS too,
        // because PostgreSQL undoes DDL inside a transaction.
        QVERIFY(w.FDConnection().inTransaction());
        w.FDConnection().rollback();
        QVERIFY(!w.FDConnection().inTransaction());
        QVERIFY(!w.TabelaExiste(QStringLiteral("API_ROTAS")));
        // The query uses lower case because PostgreSQL folded the unquoted name API_CONFIG when
        // the table was created.
        QCOMPARE(t.scalar("SELECT COUNT(*) FROM api_config;"), QStringLiteral("1"));

        // The installer finds it through the SQL Server existence query, alone: partial,
        // and "Não" (the default) to completing it.
        ModalBoxes boxes;
        // Found through the SQL Server existence query, API_CONFIG alone makes the structure
        // partial. The default "Não" leaves the committed row in place.
        wz.click("btnCriarEstrutura");
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Question);
        QVERIFY2(boxes.seen[0].message.startsWith(QStringLiteral("A estrutura do Brivel está incompleta neste banco.")),
                 qPrintable(boxes.seen[0].message));
        QVERIFY(boxes.seen[0].message.contains(QStringLiteral("Tabelas existentes: API_CONFIG.")));
        QCOMPARE(InstallLog(wz).first(), QStringLiteral("Banco selecionado: SQL Server"));
        QCOMPARE(t.scalar("SELECT COUNT(*) FROM api_config;"), QStringLiteral("1"));

        // On an empty database the SQL Server dialect fails on PostgreSQL at once; the rollback undoes it.
        BRIVEL_REQUIRE(t.sql("DROP TABLE api_config;"));
        boxes.seen.clear();
        // With API_CONFIG dropped, the run reaches creation, and its first statement fails. Only
        // one statement is announced, and the rollback leaves no Brivel table.
        wz.click("btnCriarEstrutura");
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY(boxes.seen[0].message.startsWith(QStringLiteral("Erro ao criar estrutura:\r\n\r\n")));
        QCOMPARE(InstallLog(wz).count(QStringLiteral("Executando comando...")), 1);
        QCOMPARE(t.brivelTables(), QStringList());
    }

    // The library named by BRIVEL_FAKE_OCI is copied into the exe folder under the Oracle client's
    // library name, and fakeoci-recusa.txt names the statement kind it refuses. The test checks
    // that the tables Oracle kept are dropped newest first.
    void oracleThroughTheOciStandIn()
    {
        Wizard wz;
        QVERIFY(QFile::copy(QStringLiteral(BRIVEL_FAKE_OCI), wz.exeFolder().file("libclntsh.so")));
        wz.exeFolder().write("libociei.so", "data");
        wz.exeFolder().write("fakeoci-recusa.txt", "UPDATE\n");
        // The login fields are given in order: host, port, service, user, password.
        QVERIFY(wz.testConnection(tbOracle, {QStringLiteral("db"), QStringLiteral("1521"), QStringLiteral("XE"),
                                             QStringLiteral("APIUSR"), QStringLiteral("tiger")})
                    .isEmpty());
        // The stand-in refuses UPDATE: the run fails at its last statement, after
        // six CREATE TABLEs that Oracle commits by itself.
        ModalBoxes boxes;
        wz.click("btnCriarEstrutura");
        QCOMPARE(boxes.seen.size(), 1);
        QVERIFY2(boxes.seen[0].message.contains(QStringLiteral("ORA-00900")), qPrintable(boxes.seen[0].message));
        const QStringList log = InstallLog(wz);
        // All 13 statements are announced, so the failure comes at the last one.
        QCOMPARE(log.count(QStringLiteral("Executando comando...")), 13);
        QStringList undone;
        for (const QString& line : log)
            if (line.endsWith(QStringLiteral(" criada nesta execução foi removida.")))
                undone << line.section(QLatin1Char(' '), 1, 1);
        // The undo runs in reverse creation order, newest table first.
        const QStringList newestFirst{"API_SEQUENCIAIS", "API_LOG_CHAMADAS", "API_USUARIOS", "API_ROTA_PARAMETROS", "API_ROTAS",
                       "API_CONFIG"};
        QCOMPARE(undone, newestFirst);
        TFrmSetupBrivelDB& w = wz.window();
        // The run closed the connection, so it is reopened to check with the window's own
        // TabelaExiste that no Brivel table remains, and then closed again.
        w.FDConnection().open();
        for (const char* table : kBrivelTables)
            QVERIFY2(!w.TabelaExiste(QString::fromLatin1(table)), table);
        w.FDConnection().close();
    }

    // Only PostgreSQL and MySQL rows are added for this test.
    void serverGoneMidInstallation_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::newRow("PostgreSQL") << tbPostgreSQL;
        QTest::newRow("MySQL") << tbMySQL;
    }

    // The wizard's session is ended by the server during the run. The test expects a Critical
    // error box, the connection closed, the window still open and the page unchanged.
    void serverGoneMidInstallation()
    {
        QFETCH(TTipoBanco, kind);
        Wizard wz;
        wz.linkLibpq();
        DatabaseTarget t;
        BRIVEL_REQUIRE(t.prepare(kind, wz.exeFolder()));
        QVERIFY(wz.testConnection(kind, t.login).isEmpty());

        // When the third statement is announced, the server drops the wizard's session.
        bool killed = false;
        // An interval of 0 makes the timer fire on every pass of the event loop while click() is
        // inside the run. That only happens if the run keeps processing events.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The third announcement means two statements have already run; killed makes sure the
            // sessions are ended only once.
            if (killed || wz.logMessages().count(QStringLiteral("Executando comando...")) < 3)
                return;
            killed = true;
            // The kill comes from the target's side and ends the wizard's session while its
            // statement is in progress.
            t.killOtherSessions();
        });
        watch.start(0);
        ModalBoxes boxes;
        wz.click("btnCriarEstrutura");
        // The timer is stopped once the run is over, so it cannot fire during later checks.
        watch.stop();
        QVERIFY(killed);
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
        QVERIFY(boxes.seen[0].message.startsWith(QStringLiteral("Erro ao criar estrutura:")));
        QVERIFY(!wz.window().FDConnection().connected());
        QVERIFY(wz.window().isVisible());
        QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));
    }

    // A session ended by the server mid-run: the undo cannot reach it either, so the
    // run's first tables stay. The user is told which; the next run sees a partial
    // structure and asks: "Não" touches nothing, "Sim" creates only what is missing.
    void sessionKilledMidInstallationThenCompleted_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::newRow("MySQL") << tbMySQL;
        QTest::newRow("Firebird") << tbFirebird;
    }

    // On MySQL and Firebird the two tables created before the kill stay, because each CREATE TABLE
    // commits by itself and the undo has no session left. Those leftovers are then met as a
    // partial structure, refused with "Não" and completed with "Sim".
    void sessionKilledMidInstallationThenCompleted()
    {
        QFETCH(TTipoBanco, kind);
        Wizard wz;
        DatabaseTarget t;
        BRIVEL_REQUIRE(t.prepare(kind, wz.exeFolder()));
        QVERIFY(wz.testConnection(kind, t.login).isEmpty());

        // When the third statement is announced (two tables created), the session is ended.
        bool killed = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (killed || wz.logMessages().count(QStringLiteral("Executando comando...")) < 3)
                return;
            killed = true;
            t.killOtherSessions();
        });
        watch.start(0);
        ModalBoxes boxes;
        wz.click("btnCriarEstrutura");
        watch.stop();
        QVERIFY(killed);
        QCOMPARE(boxes.seen.size(), 1);
        const QString box = boxes.seen[0].message;
        QVERIFY2(box.startsWith(QStringLiteral("Erro ao criar estrutura:\r\n\r\n")), qPrintable(box));
        // After kAdvice comes a warning that lists, in creation order, the tables this run could
        // not remove.
        QVERIFY2(box.endsWith(kAdvice + QStringLiteral("\r\n\r\nAtenção: não foi possível desfazer tudo. As tabelas a "
                                                       "seguir, criadas nesta execução, permaneceram no banco: "
                                                       "API_CONFIG, API_ROTAS.")),
                 qPrintable(box));
        QVERIFY(InstallLog(wz).contains(
            QStringLiteral("Tabelas criadas nesta execução que permaneceram no banco: API_CONFIG, API_ROTAS.")));
        // Exactly the two tables created before the kill remain.
        QCOMPARE(t.brivelTables(), (QStringList{"API_CONFIG", "API_ROTAS"}));
        QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));

        // The next run: API_CONFIG is there, the rest is not.
        boxes.seen.clear();
        // The next run sees a partial structure. With the default answer it leaves both tables as
        // they are.
        wz.click("btnCriarEstrutura");
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Question);
        // API_ROTAS is counted among the existing tables. API_CONFIG's seed row is missing because
        // the killed run created the table but never inserted the row.
        QCOMPARE(boxes.seen[0].message,
                 QStringLiteral("A estrutura do Brivel está incompleta neste banco.\r\n\r\n"
                                "Tabelas existentes: API_CONFIG, API_ROTAS.\r\n"
                                "Tabelas ausentes: API_ROTA_PARAMETROS, API_USUARIOS, API_LOG_CHAMADAS, API_SEQUENCIAIS.\r\n"
                                "Registros iniciais ausentes: API_CONFIG (ID_CONFIG = 1).") +
                     kQuestion);
        const QString name = QString::fromUtf8(DisplayName(kind));
        // The full log for a "Não": the existence check, the partial report line by line, the
        // nothing-changed line and the disconnect.
        QCOMPARE(InstallLog(wz),
                 (QStringList{"Banco selecionado: " + name, "Verificando estrutura existente...",
                              "A tabela API_CONFIG já existe.", "A estrutura do Brivel está incompleta neste banco.",
                              "Tabelas existentes: API_CONFIG, API_ROTAS.",
                              "Tabelas ausentes: API_ROTA_PARAMETROS, API_USUARIOS, API_LOG_CHAMADAS, API_SEQUENCIAIS.",
                              "Registros iniciais ausentes: API_CONFIG (ID_CONFIG = 1).", "Nada foi criado nem removido.",
                              "Conexão encerrada."}));
        QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));
        QCOMPARE(t.brivelTables(), (QStringList{"API_CONFIG", "API_ROTAS"}));
        QVERIFY(!wz.window().FDConnection().connected());

        // "Sim": the rest is created on the database thread, the user's row stays.
        BRIVEL_REQUIRE(t.sql("INSERT INTO API_ROTAS (ID_ROTA, ROTA, METODO) VALUES (7, '/clientes', 'GET');"));
        boxes.seen.clear();
        // "Sim" for the question and "Ok" for every other box.
        boxes.answer = [](QMessageBox* b) {
            return b->icon() == QMessageBox::Question ? QMessageBox::Yes : QMessageBox::Ok;
        };
        wz.click("btnCriarEstrutura");
        // Two boxes: the question, then the Information box reporting the completion.
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen[1].icon, QMessageBox::Information);
        QCOMPARE(boxes.seen[1].message, QStringLiteral("Estrutura completada com sucesso."));
        const QStringList log = InstallLog(wz);
        QStringList created;
        // Completion logs "Tabela NAME criada." for each table it creates; section takes the name
        // as the second word.
        for (const QString& line : log)
            if (line.startsWith(QStringLiteral("Tabela ")) && line.endsWith(QStringLiteral(" criada.")))
                created << line.section(QLatin1Char(' '), 1, 1);
        // Only the missing tables are created, in the order they were listed as missing.
        QCOMPARE(created, (QStringList{"API_ROTA_PARAMETROS", "API_USUARIOS", "API_LOG_CHAMADAS", "API_SEQUENCIAIS"}));
        // The missing seed row is inserted exactly once.
        QCOMPARE(log.count(QStringLiteral("Registro inicial inserido: API_CONFIG (ID_CONFIG = 1).")), 1);
        QCOMPARE(log.last(2), (QStringList{"Estrutura completada com sucesso.", "Conexão encerrada."}));
        QCOMPARE(wz.pageName(), QStringLiteral("TabFinal"));
        QCOMPARE(wz.button("btnCancelar")->text(), QStringLiteral("Fechar"));
        QVERIFY(!wz.window().FDConnection().connected());
        QCOMPARE(t.brivelTables(), AllBrivelTables());
        QCOMPARE(t.scalar("SELECT ROTA FROM API_ROTAS WHERE ID_ROTA = 7;"), QStringLiteral("/clientes"));
        // Completion leaves five sequence rows. API_ROTAS's ULTIMO_ID follows the user's ID_ROTA 7
        // rather than starting at zero as on a fresh install.
        QCOMPARE(t.scalar("SELECT COUNT(*) FROM API_SEQUENCIAIS;"), QStringLiteral("5"));
        QCOMPARE(t.scalar("SELECT ULTIMO_ID FROM API_SEQUENCIAIS WHERE NOME_TABELA = 'API_ROTAS';"), QStringLiteral("7"));

        // Now found installed.
        boxes.seen.clear();
        // Once completed, a further run finds the structure installed.
        wz.click("btnCriarEstrutura");
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].message, QStringLiteral("A estrutura do Brivel já aparenta estar instalada neste banco."));
    }
};

// The moc include that follows is needed because InstallerTest is declared with Q_OBJECT inside
// this .cpp.
BRIVEL_GUI_TEST_MAIN(InstallerTest)
#include "test_installer.moc"
