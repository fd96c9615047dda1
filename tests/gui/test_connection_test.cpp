// "Testar Conexão" end to end: the real window against real servers and files.
#include "core/AppPaths.h"
#include "core/SchemaScript.h"
#include "support/DatabaseTarget.h"
#include "support/ModalBoxes.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestServers.h"
#include "support/Wizard.h"
#include "ui/Application.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace brivel;
using namespace brivel::test;

namespace {

// The heading that starts every connection-failure box. Most tests compare the whole message as
// kPrefix plus a specific text; the wrong-password test checks only that the message starts with
// it.
const QString kPrefix = QStringLiteral("Erro ao conectar ao banco:\r\n\r\n");
// A client must match the program's architecture, not the system's.
const QString kArch = QStringLiteral("de %1 bits (a mesma arquitetura deste programa)").arg(QT_POINTER_SIZE * 8);

// Builds the exact bytes configApi.ini is expected to hold: a [BANCO] section with the seven given
// values, UseSSL fixed at 0, and an [API] section with port 9000, each line ending in CRLF. For
// example, Ini("SQLITE", file, "", "", "", "", "UTF8") leaves Servidor, Porta, Usuario and Senha
// empty.
QByteArray Ini(const QString& tipo, const QString& banco, const QString& servidor, const QString& porta,
               const QString& usuario, const QString& senha, const QString& charset)
{
    // QString::arg with several strings fills %1 to %7 in order, so the argument order here must
    // match the parameter order of Ini.
    const QString text = QStringLiteral("[BANCO]\r\nTipo=%1\r\nBanco=%2\r\nServidor=%3\r\nPorta=%4\r\nUsuario=%5\r\n"
                                        "Senha=%6\r\nCharset=%7\r\nUseSSL=0\r\n[API]\r\nPorta=9000\r\n")
                             .arg(tipo, banco, servidor, porta, usuario, senha, charset);
    // The result is compared with the raw bytes read back from the file, so the file is expected
    // to use this encoding.
    return text.toLatin1();
}

// Flattens the connection definition's parameters into "name=value" strings in the order params()
// yields them. A QCOMPARE against a QStringList therefore checks both which parameters there are
// and their order.
QStringList Params(TFrmSetupBrivelDB& w)
{
    QStringList out;
    for (const auto& [name, value] : w.FDConnection().definition().params())
        out << QString::fromStdString(name + "=" + value);
    return out;
}

// A fresh database of a server kind and the login that reaches it.
Outcome Prepare(TTipoBanco kind, Wizard::Login& login)
{
    // A failed Outcome from PrepareTarget is returned as it is, so a caller under BRIVEL_REQUIRE
    // stops before it uses login.
    KindTarget t;
    if (auto r = PrepareTarget(kind, t); !r)
        return r;
    // login is overwritten only when preparation succeeds.
    login = LoginOf(t.fields);
    return {};
}

// Asserts the state a successful test leaves: a green status text, TabExecucao shown with Avançar
// disabled and Voltar enabled, the three script buttons visible, the script for the kind and an
// open connection. It reads only the last two log lines, so each caller checks the total log size
// itself.
void CheckSuccessState(Wizard& wz, TTipoBanco kind)
{
    QCOMPARE(wz.label("lblStatusConexao")->text(), QStringLiteral("Conexão realizada com sucesso. configApi.ini criado."));
    // The colour is read as the palette's WindowText; the failure tests check QColor(255, 0, 0) in
    // the same way.
    QCOMPARE(wz.label("lblStatusConexao")->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QVERIFY(wz.window().conexaoOk());
    QCOMPARE(wz.pageName(), QStringLiteral("TabExecucao"));
    QVERIFY(!wz.button("btnAvancar")->isEnabled());
    QVERIFY(wz.button("btnVoltar")->isEnabled());
    for (const char* b : {"btnCriarEstrutura", "btnSalvarScript", "btnCopiarScript"})
        QVERIFY2(wz.button(b)->isVisible(), b);
    QCOMPARE(wz.window().textoScript().toStdString(), ScriptFor(kind));
    QVERIFY(wz.window().FDConnection().connected());
    const QStringList log = wz.logMessages();
    // Guards the indexing below, since log[log.size() - 2] needs at least two entries.
    QVERIFY(log.size() >= 2);
    QCOMPARE(log[log.size() - 2], QStringLiteral("Conexão realizada com sucesso."));
    QCOMPARE(log.last(), QStringLiteral("Arquivo configApi.ini criado em: ") + wz.exeFolder().file("configApi.ini"));
}

} // namespace

// Each slot drives a Wizard around the real window, calls testConnection, and checks the returned
// boxes, the window state, the log and the configApi.ini written to the program folder.
class ConnectionTestTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all slots. When ReadOdbcSysIni yields a folder, ODBCSYSINI points there and
    // ODBCINSTINI names odbcinst.ini in it; when it yields none, the environment is left as it is.
    void initTestCase()
    {
        QString odbc;
        if (ReadOdbcSysIni(odbc)) {
            qputenv("ODBCSYSINI", odbc.toLocal8Bit());
            qputenv("ODBCINSTINI", "odbcinst.ini");
        }
    }

    // The login fills only its third field, the database, with a full path. Success must give
    // exactly two log lines, four parameters in a fixed order, an ini with empty server fields and
    // charset UTF8, and the database file on disk.
    void sqliteFile()
    {
        Wizard wz;
        const QString file = wz.exeFolder().file("brivel.db");
        const auto boxes = wz.testConnection(tbSQLite, {{}, {}, file, {}, {}});
        // The failure text is taken from the first box only when one exists, so an empty list is
        // never indexed.
        QVERIFY2(boxes.isEmpty(), boxes.isEmpty() ? "" : qPrintable(boxes[0].message));
        CheckSuccessState(wz, tbSQLite);
        QCOMPARE(wz.logMessages().size(), 2);
        QCOMPARE(Params(wz.window()), (QStringList{"DriverID=SQLite", "Database=" + file, "LockingMode=Normal",
                                                   "Synchronous=Normal"}));
        QCOMPARE(wz.exeFolder().read("configApi.ini"), Ini("SQLITE", file, "", "", "", "", "UTF8"));
        QVERIFY(QFileInfo::exists(file));
    }

    // A file named without a folder (a database name left from another kind) is
    // the program folder's, where configApi.ini is, whatever the current folder;
    // the file says so in full, so the API opens that same file.
    void sqliteRelativeFileIsTheProgramFolders()
    {
        Wizard wz;
        // A current folder distinct from the program folder: a bare name resolved against the
        // current folder would land here, and the check below that no such file exists would catch
        // it.
        TempFolder elsewhere;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        const auto boxes = wz.testConnection(tbSQLite, {{}, {}, QStringLiteral("brivel_rel"), {}, {}});
        // The current folder is restored before any check can end the slot early, so a failure
        // does not leave later slots running in the temporary folder.
        QDir::setCurrent(before);
        QVERIFY2(boxes.isEmpty(), boxes.isEmpty() ? "" : qPrintable(boxes[0].message));
        // The expected path is the bare name joined to the program folder. Both the connection's
        // Database and the ini's Banco must hold this full path.
        const QString file = wz.exeFolder().file("brivel_rel");
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(elsewhere.file("brivel_rel")));
        QCOMPARE(wz.window().FDConnection().definition().value("Database"), file.toStdString());
        QCOMPARE(wz.exeFolder().read("configApi.ini"), Ini("SQLITE", file, "", "", "", "", "UTF8"));
    }

    // Each row gives the kind, the Tipo expected in the ini, and the charset expected in the ini
    // and, except for SQL Server, as the CharacterSet parameter.
    void serverKinds_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("charset");
        QTest::newRow("MySQL") << tbMySQL << "MYSQL" << "utf8mb4";
        QTest::newRow("Firebird") << tbFirebird << "FIREBIRD" << "NONE";
        QTest::newRow("SQL Server (ODBC stand-in)") << tbSQLServer << "SQLSERVER" << "UTF8";
        QTest::newRow("PostgreSQL") << tbPostgreSQL << "POSTGRESQL" << "utf8";
    }

    void serverKinds()
    {
        QFETCH(TTipoBanco, kind);
        QFETCH(QString, tipo);
        QFETCH(QString, charset);
        Wizard wz;
        // Without this call a PostgreSQL test fails for lack of libpq.so.5 in the program folder,
        // as the next slot shows.
        wz.linkLibpq();
        Wizard::Login login;
        BRIVEL_REQUIRE(Prepare(kind, login));
        // Blanks around the server and the password: configApi.ini stores neither,
        // and the connection is made with what the file carries.
        Wizard::Login typed = login;
        // The server gets one blank on each side and the password two before and one after. The
        // expected ini and parameters below use the untouched login, so they hold only if the
        // window trims both values.
        typed.server = QStringLiteral(" ") + login.server + QStringLiteral(" ");
        typed.password = QStringLiteral("  ") + login.password + QStringLiteral(" ");
        const auto boxes = wz.testConnection(kind, typed);
        QVERIFY2(boxes.isEmpty(), boxes.isEmpty() ? "" : qPrintable(boxes[0].message));
        CheckSuccessState(wz, kind);
        QCOMPARE(wz.exeFolder().read("configApi.ini"),
                 Ini(tipo, login.database, login.server, login.port, login.user, login.password, charset));
        const QString driver = QString::fromUtf8(DriverId(kind));
        // For SQL Server the seventh parameter is OSAuthent=No, so that row's charset shows only
        // in the ini.
        const QString last = kind == tbSQLServer ? QStringLiteral("OSAuthent=No") : "CharacterSet=" + charset;
        // Every server kind must yield these seven parameters in exactly this order.
        QCOMPARE(Params(wz.window()),
                 (QStringList{"DriverID=" + driver, "Server=" + login.server, "Port=" + login.port,
                              "Database=" + login.database, "User_Name=" + login.user, "Password=" + login.password,
                              last}));
        // PostgreSQL first logs where libpq was loaded from, which makes three lines instead of
        // two.
        if (kind == tbPostgreSQL) {
            QCOMPARE(wz.logMessages().size(), 3);
            QCOMPARE(wz.logMessages()[0],
                     QStringLiteral("PostgreSQL libpq carregada de: ") + wz.exeFolder().file("libpq.so.5"));
        } else {
            QCOMPARE(wz.logMessages().size(), 2);
        }
    }

    // A first attempt runs with no libpq beside the program. It must fail with a box naming the
    // expected path, and leave PATH, the log and the connection untouched, with no parameters set.
    // After linkLibpq, two tests must both succeed.
    void postgresTakesLibpqFromTheProgramFolderEveryTime()
    {
        Wizard wz;
        Wizard::Login login;
        BRIVEL_REQUIRE(Prepare(tbPostgreSQL, login));
        // PATH is saved to compare after the failed attempt and is restored at the end, because
        // the successful attempts change it for the rest of the process.
        const QByteArray pathBefore = qgetenv("PATH");
        auto boxes = wz.testConnection(tbPostgreSQL, login);  // no libpq beside the program
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].message, kPrefix + QStringLiteral("Não foi encontrado libpq.so.5 em:\r\n") +
                                       wz.exeFolder().file("libpq.so.5") + QStringLiteral("\r\nCopie a libpq.so.5 ") +
                                       kArch +
                                       QStringLiteral(", com as bibliotecas de que ela depende, para a pasta do EXE."));
        QCOMPARE(qgetenv("PATH"), pathBefore);
        QVERIFY(wz.logLines().isEmpty());
        QVERIFY(!wz.window().FDConnection().connected());
        QVERIFY(wz.window().FDConnection().definition().params().empty());

        wz.linkLibpq();
        for (int i = 0; i < 2; ++i)
            QVERIFY(wz.testConnection(tbPostgreSQL, login).isEmpty());
        const QString folder = wz.exeFolder().path();
        // Two successful tests leave two copies of the folder at the front of PATH, so the folder
        // is put first on every test, not only when it is missing.
        QVERIFY(qEnvironmentVariable("PATH").startsWith(folder + ':' + folder + ':'));
        const QStringList log = wz.logMessages();
        QCOMPARE(log.size(), 6);
        // Entries 0 and 3 start the two three-line groups, each holding the libpq line, the
        // success line and then the configApi.ini line.
        for (int i : {0, 3}) {
            QVERIFY(log[i].startsWith(QStringLiteral("PostgreSQL libpq carregada de: ")));
            QCOMPARE(log[i + 1], QStringLiteral("Conexão realizada com sucesso."));
        }
        qputenv("PATH", pathBefore);
    }

    // The client is looked for in the program folder step by step. With nothing there, the box
    // names libclntsh.so and the architecture. After the library at BRIVEL_FAKE_OCI is copied in,
    // libociei.so is reported missing. Once that file exists, the test succeeds.
    void oracleThroughTheClientBesideTheProgram()
    {
        Wizard wz;
        // The database field carries a leading blank; the expected descriptor and the ini hold the
        // service name without it.
        const Wizard::Login login{QStringLiteral("192.0.2.15"), QStringLiteral("1521"), QStringLiteral(" VENDAS"),
                                  QStringLiteral("APIUSR"), QStringLiteral("tiger")};
        auto boxes = wz.testConnection(tbOracle, login);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].message, kPrefix + QStringLiteral("Não foi encontrado o arquivo libclntsh.so na pasta do "
                                                            "sistema.\r\nCopie o Oracle Instant Client ") +
                                       kArch + QStringLiteral(" para a pasta do EXE."));
        QVERIFY(QFile::copy(QStringLiteral(BRIVEL_FAKE_OCI), wz.exeFolder().file("libclntsh.so")));
        boxes = wz.testConnection(tbOracle, login);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].message, kPrefix + QStringLiteral("Não foi encontrado o arquivo libociei.so na pasta do "
                                                            "sistema.\r\nCopie o Oracle Instant Client completo para "
                                                            "a pasta do EXE."));
        // A file holding only the text "data" is enough for the following tests to pass.
        wz.exeFolder().write("libociei.so", "data");
        const QByteArray pathBefore = qgetenv("PATH");
        // The test runs twice so that the PATH check can show the program folder was added once,
        // not once per test as with libpq.
        for (int i = 0; i < 2; ++i) {
            boxes = wz.testConnection(tbOracle, login);
            QVERIFY2(boxes.isEmpty(), boxes.isEmpty() ? "" : qPrintable(boxes[0].message));
        }
        CheckSuccessState(wz, tbOracle);
        QCOMPARE(qgetenv("PATH"), wz.exeFolder().path().toLocal8Bit() + ':' + pathBefore);  // once only
        // The four lines are the success and configApi.ini lines of the two passing tests; loading
        // the client adds none.
        QCOMPARE(wz.logMessages().size(), 4);  // nothing logged for the client itself
        // Database is a full connect descriptor built from the server, the port and the trimmed
        // service name.
        QCOMPARE(Params(wz.window()),
                 (QStringList{"DriverID=Ora", "User_Name=APIUSR", "Password=tiger",
                              "Database=(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=192.0.2.15)(PORT=1521))"
                              "(CONNECT_DATA=(SERVICE_NAME=VENDAS)))",  // as ServiceName in the file
                              "CharacterSet=UTF8"}));
        const QString folder = wz.exeFolder().path();
        // Banco holds the alias TESSAN_ORACLE instead of the typed service name, which goes into
        // an extra [ORACLE] section with the TNS paths. %1 is joined directly to network/admin, so
        // the folder path must already end in a separator.
        QCOMPARE(wz.exeFolder().read("configApi.ini"),
                 Ini("ORACLE", "TESSAN_ORACLE", "192.0.2.15", "1521", "APIUSR", "tiger", "UTF8") +
                     QStringLiteral("[ORACLE]\r\nAlias=TESSAN_ORACLE\r\nServiceName=VENDAS\r\nTNS_ADMIN=%1network/admin"
                                    "\r\nTNSNAMES=%1network/admin/tnsnames.ora\r\n")
                         .arg(folder)
                         .toLatin1());
        qputenv("PATH", pathBefore);
    }

    // causeKnown says whether the box must end with the likely-cause line. For the SQL Server row,
    // the driver's answer code (see the row comment) is not the one the program maps to a cause.
    void wrongPasswordShowsTheServersMessageAndTheCause_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<bool>("causeKnown");
        QTest::newRow("MySQL") << tbMySQL << true;
        QTest::newRow("Firebird") << tbFirebird << true;
        // The PostgreSQL ODBC driver standing in answers 08001, not SQL Server's 28000.
        QTest::newRow("SQL Server (ODBC stand-in)") << tbSQLServer << false;
        QTest::newRow("PostgreSQL") << tbPostgreSQL << true;
    }

    void wrongPasswordShowsTheServersMessageAndTheCause()
    {
        QFETCH(TTipoBanco, kind);
        Wizard wz;
        wz.linkLibpq();
        Wizard::Login login;
        BRIVEL_REQUIRE(Prepare(kind, login));
        // The checks at the end require that this exact text appears in neither the box nor the
        // log.
        login.password = QStringLiteral("Errada#Senha%42");
        const auto boxes = wz.testConnection(kind, login);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("Error"));
        QVERIFY(boxes[0].message.startsWith(kPrefix));
        // The message must run more than five characters past the heading, so the box carries some
        // server text.
        QVERIFY(boxes[0].message.size() > kPrefix.size() + 5);
        // The server's text, then our line naming the likely cause.
        const QString hint = QStringLiteral("\r\nCausa provável: usuário ou senha incorretos. Confira o usuário e a "
                                            "senha informados.");
        QFETCH(bool, causeKnown);
        if (causeKnown) {
            QVERIFY2(boxes[0].message.endsWith(hint), qPrintable(boxes[0].message));
            // With the hint at the end, the server text between the heading and the hint must
            // still be over five characters long.
            QVERIFY(boxes[0].message.size() > kPrefix.size() + hint.size() + 5);
        } else {
            QVERIFY2(!boxes[0].message.contains(QStringLiteral("Causa provável")), qPrintable(boxes[0].message));
        }
        QVERIFY2(!boxes[0].message.contains(login.password), qPrintable(boxes[0].message));
        QVERIFY(!wz.logMessages().join('\n').contains(login.password));
        // A failure leaves TabConexao shown with a red status, conexaoOk false, Avançar disabled,
        // the create button hidden and no configApi.ini.
        QCOMPARE(wz.label("lblStatusConexao")->text(), QStringLiteral("Erro na conexão."));
        QCOMPARE(wz.label("lblStatusConexao")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(wz.pageName(), QStringLiteral("TabConexao"));
        QVERIFY(!wz.window().conexaoOk());
        QVERIFY(!wz.button("btnAvancar")->isEnabled());
        QVERIFY(!wz.button("btnCriarEstrutura")->isVisible());
        QVERIFY(!QFileInfo::exists(wz.exeFolder().file("configApi.ini")));
    }

    // With the program folder read-only, the PostgreSQL connection succeeds but writing
    // configApi.ini fails with the system's EROFS text. The connection stays open, yet conexaoOk
    // stays false and the wizard stays on the connection page.
    void readOnlyProgramFolderKeepsTheConnectionOpen()
    {
        Wizard wz;
        wz.linkLibpq();
        Wizard::Login login;
        BRIVEL_REQUIRE(Prepare(tbPostgreSQL, login));
        ReadOnlyFolder readOnly(wz.exeFolder().path());
        // If the folder could not be made read-only, the slot stops here with error() as its
        // message.
        QVERIFY2(readOnly.ok(), qPrintable(readOnly.error()));
        const auto boxes = wz.testConnection(tbPostgreSQL, login);
        QCOMPARE(boxes.size(), 1);
        // The connection worked: heading, status and box say that it was the file
        // that failed, with the system's reason.
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].message,
                 QStringLiteral("Erro ao gravar o configApi.ini:\r\n\r\nA conexão com o banco foi realizada, mas o "
                                "arquivo configApi.ini não pôde ser gravado.\r\n\r\nNão foi possível gravar o arquivo ") +
                     wz.exeFolder().file("configApi.ini") + QStringLiteral(": ") +
                     QString::fromLocal8Bit(std::strerror(EROFS)));
        QVERIFY(wz.window().FDConnection().connected());
        QVERIFY(!wz.window().conexaoOk());
        QCOMPARE(wz.pageName(), QStringLiteral("TabConexao"));
        QVERIFY(!wz.button("btnAvancar")->isEnabled());
        QCOMPARE(wz.label("lblStatusConexao")->text(),
                 QStringLiteral("Conexão realizada, mas o configApi.ini não foi gravado."));
        QCOMPARE(wz.label("lblStatusConexao")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        const QStringList log = wz.logMessages();
        // The success line must not be logged when the file was not written, even though the
        // connection was made.
        QVERIFY2(!log.contains(QStringLiteral("Conexão realizada com sucesso.")), qPrintable(log.join('\n')));
    }

    // A database name of blanks only is refused with a box asking for a name. The earlier
    // connection stays open with its old Database value, while the page falls back to the failure
    // state. The create button shown by the first success stays visible.
    void failedTestAfterASuccessKeepsTheOldConnection()
    {
        Wizard wz;
        const QString file = wz.exeFolder().file("brivel.db");
        QVERIFY(wz.testConnection(tbSQLite, {{}, {}, file, {}, {}}).isEmpty());
        const auto boxes = wz.testConnection(tbSQLite, {{}, {}, QStringLiteral("   "), {}, {}});
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].message, kPrefix + QStringLiteral("Informe o banco/base/arquivo/service name."));
        QVERIFY(wz.window().FDConnection().connected());
        QCOMPARE(wz.window().FDConnection().definition().value("Database"), file.toStdString());
        QVERIFY(!wz.window().conexaoOk());
        QCOMPARE(wz.pageName(), QStringLiteral("TabConexao"));
        QVERIFY(!wz.button("btnAvancar")->isEnabled());
        QVERIFY(wz.button("btnCriarEstrutura")->isVisible());  // shown for good
        QCOMPARE(wz.label("lblStatusConexao")->text(), QStringLiteral("Erro na conexão."));
    }

    // Two successful tests with the same login must leave one session on that database, so the
    // second test closes the first connection before it keeps its own. The sessions are counted
    // through the server login from ReadPgServer.
    void secondSuccessfulTestClosesTheFirstConnection()
    {
        PgServer pg;
        BRIVEL_REQUIRE(ReadPgServer(pg));
        Wizard wz;
        wz.linkLibpq();
        Wizard::Login login;
        BRIVEL_REQUIRE(Prepare(tbPostgreSQL, login));
        // The count comes back as text, hence the comparison with "1".
        const QString sessions =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1'").arg(login.database);
        QVERIFY(wz.testConnection(tbPostgreSQL, login).isEmpty());
        QVERIFY(wz.testConnection(tbPostgreSQL, login).isEmpty());
        QString count;
        BRIVEL_REQUIRE(RunPgSql(pg, pg.database, sessions, &count));
        QCOMPARE(count, QStringLiteral("1"));
        // The six lines come from two tests with three lines each.
        QCOMPARE(wz.logMessages().size(), 6);
    }
};

BRIVEL_GUI_TEST_MAIN(ConnectionTestTest)
#include "test_connection_test.moc"
