// What the window and the command line say in failure cases that are ours
// (configApi.ini not saved, client library missing, connection changed, bad
// fields): Portuguese, without the INI writer's or any other English phrase of
// ours. Server and system texts are not searched: none of these cases has one
// that holds these phrases.
#include "CliProcess.h"

#include "support/ModalBoxes.h"
#include "support/TempFolder.h"
#include "support/Wizard.h"
#include "ui/Application.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace brivel;
using namespace brivel::test;

namespace {

// The INI writer's former texts, and English words our own messages could carry.
const QStringList kEnglish{"Unable to", "not allowed", "Invalid text", "Line break", "Key not", "failed", "cannot",
                           "could not", "not found", "missing", "Error"};

// Each output with the case it came from.
struct Outputs {
    // Collects each failure text that the wizard window and the CLI show in cases the program
    // reports itself, then checks that none holds a phrase from kEnglish. seen keeps each text
    // with a label naming its case and channel, such as "(box)", "(status)", "(stderr)" or
    // "(json)". add() fails the test on blank text, so a failure that shows nothing cannot pass
    // the language check. Each slot gathers all texts first and calls checkNoEnglish() once at the
    // end, so the report names the case of the first English phrase found.
    QList<QPair<QString, QString>> seen;
    void add(const QString& where, const QString& text)
    {
        QVERIFY2(!text.trimmed().isEmpty(), qPrintable(where + ": nothing shown"));
        seen.append({where, text});
    }
    // Matching ignores case, so "ERROR" or "Failed" also count. For example, Portuguese "Erro"
    // does not contain "Error" and passes.
    void checkNoEnglish() const
    {
        for (const auto& [where, text] : seen)
            for (const QString& phrase : kEnglish)
                QVERIFY2(!text.contains(phrase, Qt::CaseInsensitive),
                         qPrintable(where + ": \"" + phrase + "\" in: " + text));
    }
};

// Writes an unrelated section to the file and leaves only read permission bits on it, so saving
// configApi.ini there fails.
void ReadOnlyFile(const TempFolder& folder, const QString& name)
{
    folder.write(name, "[OUTRA]\r\nChave=1\r\n");
    QFile::setPermissions(folder.file(name), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}

} // namespace

class MessagesTest : public QObject {
    Q_OBJECT
private slots:
    void windowFailureTextsArePortuguese()
    {
        Outputs out;
        const Wizard::Login server{QStringLiteral("127.0.0.1"), QStringLiteral("5432"), QStringLiteral("vendas"),
                                   QStringLiteral("api"), QStringLiteral("x")};
        // test() runs one connection test on a fresh Wizard after prepare has set up its folder,
        // and requires exactly one message box. It records the box, the lblStatusConexao text and,
        // if there is one, the joined log.
        auto test = [&](const QString& name, TTipoBanco kind, const Wizard::Login& login, auto&& prepare) {
            Wizard wz;
            prepare(wz);
            const auto boxes = wz.testConnection(kind, login);
            QCOMPARE(boxes.size(), 1);
            out.add(name + " (box)", boxes[0].message);
            out.add(name + " (status)", wz.label("lblStatusConexao")->text());
            if (!wz.logMessages().isEmpty())
                out.add(name + " (log)", wz.logMessages().join('\n'));
        };
        // For SQLite only the database field is filled: brivel.db in the wizard's exe folder.
        const auto sqlite = [](const Wizard& wz) {
            return Wizard::Login{{}, {}, wz.exeFolder().file("brivel.db"), {}, {}};
        };
        {
            Wizard wz;
            ReadOnlyFile(wz.exeFolder(), QStringLiteral("configApi.ini"));
            const auto boxes = wz.testConnection(tbSQLite, sqlite(wz));
            QCOMPARE(boxes.size(), 1);
            QVERIFY(boxes[0].message.startsWith(QStringLiteral("Erro ao gravar o configApi.ini:")));
            out.add("read-only configApi.ini (box)", boxes[0].message);
            out.add("read-only configApi.ini (status)", wz.label("lblStatusConexao")->text());
        }
        {
            Wizard wz;
            // A folder named configApi.ini takes the file's place, another way for the save to
            // fail.
            QVERIFY(QDir().mkdir(wz.exeFolder().file("configApi.ini")));
            const auto boxes = wz.testConnection(tbSQLite, sqlite(wz));
            QCOMPARE(boxes.size(), 1);
            QVERIFY(boxes[0].message.startsWith(QStringLiteral("Erro ao gravar o configApi.ini:")));
            out.add("configApi.ini is a folder (box)", boxes[0].message);
        }
        // The empty prepare leaves no client library in the exe folder, so the connection fails at
        // loading it.
        test(QStringLiteral("no libpq"), tbPostgreSQL, server, [](Wizard&) {});
        test(QStringLiteral("no Oracle client"), tbOracle, server, [](Wizard&) {});
        // A libclntsh.so exists here but no data library, a separate case from having no client at
        // all.
        test(QStringLiteral("no Oracle data library"), tbOracle, server,
             [](Wizard& wz) { wz.exeFolder().write("libclntsh.so", "x"); });
        // The MySQL login has an empty database and an empty password.
        test(QStringLiteral("no database"), tbMySQL, {server.server, server.port, {}, server.user, {}}, [](Wizard&) {});
        {
            Wizard wz;
            // The first test succeeds and shows no box. Changing the database file afterwards
            // makes btnCriarEstrutura report the changed connection.
            QVERIFY(wz.testConnection(tbSQLite, sqlite(wz)).isEmpty());
            wz.edit("edtDatabase")->setText(wz.exeFolder().file("outro.db"));
            // ModalBoxes is created just before the click, so it sees only the box that the click
            // raises.
            ModalBoxes boxes;
            wz.click("btnCriarEstrutura");
            QCOMPARE(boxes.seen.size(), 1);
            out.add("connection changed (box)", boxes.seen[0].message);
        }
        out.checkNoEnglish();
    }

    void commandLineFailureTextsArePortuguese()
    {
        Outputs out;
        TempFolder folder;
        Cli cli(folder);
        // Each case runs twice, plain and with --json. Only the plain run must exit non-zero, and
        // the stderr text and the JSON erro field are both recorded.
        auto run = [&](const QString& name, const QStringList& args) {
            const CliRun r = cli.run(args);
            QVERIFY2(r.code != 0, qPrintable(name));
            out.add(name + " (stderr)", r.errText());
            const CliRun j = cli.run(args + QStringList{"--json"});
            out.add(name + " (json)", j.json()["erro"].toString());
        };
        const QStringList sqlite{"testar", "--tipo", "sqlite", "--banco", folder.file("brivel.db"), "--config"};
        run(QStringLiteral("configApi.ini folder missing"), sqlite + QStringList{folder.file("nao-existe/configApi.ini")});
        ReadOnlyFile(folder, QStringLiteral("somente-leitura.ini"));
        run(QStringLiteral("read-only configApi.ini"), sqlite + QStringList{folder.file("somente-leitura.ini")});
        QVERIFY(QDir().mkdir(folder.file("pasta.ini")));
        run(QStringLiteral("configApi.ini is a folder"), sqlite + QStringList{folder.file("pasta.ini")});
        const QStringList server = ConnectionArgs(tbPostgreSQL, "127.0.0.1", "5432", "vendas", "api");
        run(QStringLiteral("no libpq"), QStringList{"testar"} + server);
        run(QStringLiteral("no libpq (install)"), QStringList{"instalar"} + server);
        run(QStringLiteral("no Oracle client"),
            QStringList{"testar"} + ConnectionArgs(tbOracle, "127.0.0.1", "1521", "XE", "api"));
        run(QStringLiteral("no user"), QStringList{"verificar"} + ConnectionArgs(tbMySQL, "127.0.0.1", "3306", "b", ""));
        // The missing-folder and read-only cases must begin their stderr with the window's
        // heading. The folder case is only checked for English.
        for (const auto& [where, text] : out.seen)
            if (where.startsWith(QStringLiteral("configApi.ini folder missing (stderr)")) ||
                where.startsWith(QStringLiteral("read-only configApi.ini (stderr)")))
                QVERIFY2(text.startsWith(QStringLiteral("Erro ao gravar o configApi.ini:")), qPrintable(text));
        out.checkNoEnglish();
    }
};

BRIVEL_GUI_TEST_MAIN(MessagesTest)
#include "test_cli_messages.moc"
