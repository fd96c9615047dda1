/*
 * Tests the connection-field checks used before a connection is kept: the field validation, the
 * ConnectionDefinition that DefinitionFor builds for each database kind, OracleDescriptor's own
 * guard, CheckParameterTexts on a definition's values, the ordered parameter list and
 * CreatedTableName. Validation cells are written as QString and turned into raw bytes by Bytes, so
 * NUL and invalid UTF-8 reach the code under test. Each *_data slot feeds its test slot through
 * QFETCH. ValidationMessage turns a thrown Error into its text, so rows that pass and rows that
 * fail are compared the same way.
 */
#include "core/AppPaths.h"
#include "core/ConnectionDefinition.h"
#include "core/ConnectionFields.h"
#include "core/Error.h"
#include "core/InstallSteps.h"
#include "support/ErrorOf.h"

#include <QTest>

using namespace brivel;
using brivel::test::ErrorOf;

namespace {
// Returns the what() text of the Error that ValidarCamposConexao throws. An exception of any other
// type is not caught here and fails the row.
QString ValidationMessage(const ConnectionFields& f)
{
    try {
        ValidarCamposConexao(f);
    } catch (const Error& e) {
        // fromStdString reads the bytes as UTF-8, so accented messages compare equal to the
        // QString literals in the data rows.
        return QString::fromStdString(e.what());
    }
    // An empty string means the fields passed, matching the empty "message" cells.
    return {};
}

// UTF-8 of the text, with each "\xHH" replaced by that byte (valid UTF-8 or not).
std::string Bytes(const QString& text)
{
    const std::string utf8 = text.toStdString();
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // An escape is taken only when both hex digits exist: for "a\x41" the backslash sits at 1,
        // and 1 + 3 < 5 holds. A "\x" with fewer than two characters after it is copied as it
        // stands.
        if (utf8.compare(i, 2, "\\x") == 0 && i + 3 < utf8.size()) {
            // The two characters are parsed in base 16, so "\x0D" gives 13. The cast keeps values
            // above 127 as that same byte.
            out += static_cast<char>(std::stoi(utf8.substr(i + 2, 2), nullptr, 16));
            // Together with the loop's ++i, this skips all four characters of the escape.
            i += 3;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

// Keeps the order params() yields, so QCOMPARE against a QStringList checks the order as well as
// the pairs.
QStringList Params(const ConnectionDefinition& def)
{
    QStringList out;
    for (const auto& [name, value] : def.params())
        out << QString::fromStdString(name + "=" + value);
    return out;
}
} // namespace

class ConnectionFieldsTest : public QObject {
    Q_OBJECT
private slots:
    // The rows also fix the order of the checks. Kind comes first, then database, server, port and
    // user, and the byte checks on the texts come only after those.
    void validation_data()
    {
        // Field texts are bytes: "\xHH" in a cell stands for that byte (see Bytes).
        QTest::addColumn<int>("kind");  // the kind list's index; -1: none
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");  // empty: passes
        QTest::newRow("no kind first") << -1 << "" << "" << "" << "" << "" << "Informe o tipo do banco.";
        // Every other field is empty too, yet the database message wins. Blanks count as empty.
        QTest::newRow("database before server") << 0 << "  " << "" << "" << "" << ""
                                                << "Informe o banco/base/arquivo/service name.";
        QTest::newRow("server") << 0 << "db" << " \t" << "3306" << "u" << "" << "Informe o servidor/IP.";
        QTest::newRow("port zero") << 0 << "db" << "h" << "0" << "u" << "" << "Informe uma porta válida.";
        QTest::newRow("port negative") << 0 << "db" << "h" << "-1" << "u" << "" << "Informe uma porta válida.";
        QTest::newRow("port letters") << 0 << "db" << "h" << "abc" << "u" << "" << "Informe uma porta válida.";
        QTest::newRow("port empty") << 5 << "db" << "h" << "" << "u" << "" << "Informe uma porta válida.";
        // The value overflows a 32-bit int, and it is still expected to be reported as an invalid
        // port.
        QTest::newRow("port beyond 32 bits") << 5 << "db" << "h" << "99999999999" << "u" << ""
                                             << "Informe uma porta válida.";
        // Both port and user are bad, and the port message is expected, so the port is checked
        // first.
        QTest::newRow("port before user") << 1 << "db" << "h" << "x" << "" << "" << "Informe uma porta válida.";
        QTest::newRow("user of blanks") << 3 << "db" << "h" << "1433" << "   " << "" << "Informe o usuário.";
        // Blanks around the number are accepted.
        QTest::newRow("port with blanks passes") << 0 << "db" << "h" << " 3306 " << "u" << "" << "";
        // 70000 passes. Among these rows only zero, negatives, letters, empty text and overflow
        // are refused.
        QTest::newRow("no upper bound on port") << 0 << "db" << "h" << "70000" << "u" << "" << "";
        // Kind 4 asks only for the file. Server, port and user may stay empty.
        QTest::newRow("sqlite needs only the file") << 4 << "/x/brivel.db" << "" << "" << "" << "" << "";
        QTest::newRow("sqlite still needs the file") << 4 << " " << "" << "" << "" << ""
                                                     << "Informe o banco/base/arquivo/service name.";

        // The texts themselves, after the page's checks: named by field, never shown.
        QTest::newRow("NUL in the password, which the client library would cut there")
            << 3 << "db" << "h" << "1433" << "sa" << "s3nha\\x00;UID=x" << "O campo \"Senha\" contém um caractere nulo, que não pode ser usado.";
        QTest::newRow("NUL in the SQLite file") << 4 << "/x/a\\x00.db" << "" << "" << "" << ""
                                                << "O campo \"Arquivo SQLite\" contém um caractere nulo, que não pode "
                                                   "ser usado.";
        // The password holds a NUL, but the blank user is reported, so the byte checks never run
        // while a page check fails.
        QTest::newRow("page checks come first") << 0 << "db" << "h" << "3306" << " " << "\\x00" << "Informe o usuário.";
        QTest::newRow("line break in the user")
            << 5 << "db" << "h" << "5432" << "u\\x0D\\x0A[API]" << "" << "O campo \"Usuário\" contém uma quebra de linha, que não pode ser gravada no configApi.ini.";
        // Each row appends this tail after the field's label, giving 'O campo "<label>' + tail.
        const QString notUtf8 = QStringLiteral("\" contém uma sequência de bytes que não é texto UTF-8 válido.");
        QTest::newRow("overlong line feed in the password")
            << 0 << "db" << "h" << "3306" << "u" << "a\\xC0\\x8A[API]" << "O campo \"Senha" + notUtf8;
        QTest::newRow("overlong closing brace in the user")
            << 3 << "db" << "h" << "1433" << "sa\\xC1\\xBD;PWD=x" << "" << "O campo \"Usuário" + notUtf8;
        QTest::newRow("overlong three-byte slash in the database")
            << 1 << "\\xE0\\x80\\xAFetc" << "h" << "3050" << "u" << "" << "O campo \"Banco / Base / Service Name" + notUtf8;
        QTest::newRow("overlong four-byte form in the server")
            << 1 << "db" << "h\\xF0\\x80\\x80\\xAF" << "3050" << "u" << "" << "O campo \"Servidor" + notUtf8;
        QTest::newRow("surrogate in the password")
            << 5 << "db" << "h" << "5432" << "u" << "x\\xED\\xA0\\x80y" << "O campo \"Senha" + notUtf8;
        // Invalid bytes in the port get the port message and not the UTF-8 one, because the port
        // check rejects them first.
        QTest::newRow("beyond U+10FFFF in the port")
            << 5 << "db" << "h" << "5432\\xF4\\x90\\x80\\x80" << "u" << "" << "Informe uma porta válida.";
        QTest::newRow("beyond U+10FFFF in the SQLite file")
            << 4 << "/x/\\xF4\\x90\\x80\\x80.db" << "" << "" << "" << "" << "O campo \"Arquivo SQLite" + notUtf8;
        QTest::newRow("sequence cut at the end of the password")
            << 0 << "db" << "h" << "3306" << "u" << "s\\xE2\\x82" << "O campo \"Senha" + notUtf8;
        QTest::newRow("stray continuation byte in the user")
            << 0 << "db" << "h" << "3306" << "\\x80u" << "" << "O campo \"Usuário" + notUtf8;
        // The literal accented letters and the emoji go through toStdString as UTF-8, and Bytes
        // copies them unchanged, so they test valid multi-byte text too.
        QTest::newRow("every UTF-8 boundary that is valid passes")
            << 0 << "db" << "h" << "3306" << "u"
            << "\\xC2\\x80\\xDF\\xBF\\xE0\\xA0\\x80\\xED\\x9F\\xBF\\xEE\\x80\\x80\\xEF\\xBF\\xBF\\xF0\\x90\\x80\\x80"
               "\\xF4\\x8F\\xBF\\xBF ção€😀"
            << "";

        // Oracle: a value must not rewrite the connect descriptor.
        const QString oracle = QStringLiteral("\" não pode conter os caracteres ( ) = numa conexão Oracle.");
        // In these rows, ( ) and = are refused in the service name and in the server. The password
        // and the other kinds are allowed to hold them.
        QTest::newRow("Oracle service name closing the descriptor")
            << 2 << "ORCL)(CONNECT_DATA=(SID=X" << "h" << "1521" << "u" << "" << "O campo \"Banco / Base / Service Name" + oracle;
        QTest::newRow("Oracle host with a parameter")
            << 2 << "ORCL" << "h)(PORT=1" << "1521" << "u" << "" << "O campo \"Servidor" + oracle;
        QTest::newRow("Oracle host with = alone") << 2 << "ORCL" << "a=b" << "1521" << "u" << "" << "O campo \"Servidor" + oracle;
        QTest::newRow("Oracle password may hold them") << 2 << "ORCL" << "h" << "1521" << "u" << "p(=)" << "";
        QTest::newRow("other kinds may hold them") << 0 << "a(b)=c" << "h" << "3306" << "u" << "" << "";
    }

    // Every text goes through Bytes, so escapes in the cells become single bytes. A kindIndex of
    // -1 stands for "none" as in the data.
    void validation()
    {
        QFETCH(int, kind);
        QFETCH(QString, database);
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        ConnectionFields f;
        f.kindIndex = kind;
        f.database = Bytes(database);
        f.servidor = Bytes(server);
        f.porta = Bytes(port);
        f.usuario = Bytes(user);
        f.senha = Bytes(password);
        QCOMPARE(ValidationMessage(f), message);
    }

    // The server, port, database and user are fixed in the test slot; only the password changes
    // from row to row.
    void definitionPerKind_data()
    {
        // Every text is the one configApi.ini carries: trimmed, inner blanks kept.
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QStringList>("params");
        // The descriptor built from the trimmed fixed fields: " srv " gives srv, " 1521" gives
        // 1521 and "VENDAS  " gives VENDAS.
        const QString desc = "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=srv)(PORT=1521))"
                             "(CONNECT_DATA=(SERVICE_NAME=VENDAS)))";
        QTest::newRow("MySQL") << tbMySQL << " p w " << "MySQL"
                               << QStringList{"DriverID=MySQL", "Server=srv", "Port=1521", "Database=VENDAS",
                                              "User_Name=usr", "Password=p w", "CharacterSet=utf8mb4"};
        // An empty password, like the all-blank one in the SQL Server row, leaves out the Password
        // parameter entirely.
        QTest::newRow("Firebird, empty password is absent")
            << tbFirebird << "" << "FB"
            << QStringList{"DriverID=FB", "Server=srv", "Port=1521", "Database=VENDAS", "User_Name=usr",
                           "CharacterSet=NONE"};
        // No Server or Port parameter is expected here; both go only inside the Database
        // descriptor.
        QTest::newRow("Oracle descriptor from the trimmed texts")
            << tbOracle << "pw" << "Ora"
            << QStringList{"DriverID=Ora", "User_Name=usr", "Password=pw", "Database=" + desc, "CharacterSet=UTF8"};
        QTest::newRow("SQL Server, a password of blanks is absent")
            << tbSQLServer << "   " << "MSSQL"
            << QStringList{"DriverID=MSSQL", "Server=srv", "Port=1521", "Database=VENDAS", "User_Name=usr",
                           "OSAuthent=No"};
        // A file named without a folder is the program folder's.
        QTest::newRow("SQLite sends no login") << tbSQLite << "pw" << "SQLite"
                                               << QStringList{"DriverID=SQLite", "Database=@EXE@VENDAS",
                                                              "LockingMode=Normal", "Synchronous=Normal"};
        // Only the outer blanks are trimmed: "\t' a;b ' " becomes "' a;b '", with the quotes and
        // the semicolon kept.
        QTest::newRow("PostgreSQL, quotes are part of the password")
            << tbPostgreSQL << "\t' a;b ' " << "PG"
            << QStringList{"DriverID=PG", "Server=srv", "Port=1521", "Database=VENDAS", "User_Name=usr",
                           "Password=' a;b '", "CharacterSet=utf8"};
    }

    void definitionPerKind()
    {
        QFETCH(TTipoBanco, kind);
        QFETCH(QString, password);
        QFETCH(QString, driver);
        QFETCH(QStringList, params);
        ConnectionFields f;
        f.kindIndex = kind;
        // Blanks and tabs around each value make every row check the trimming.
        f.servidor = " srv ";
        f.porta = " 1521";
        f.database = "VENDAS  ";
        f.usuario = "\tusr";
        f.senha = password.toStdString();
        const ConnectionDefinition def = DefinitionFor(f);
        QCOMPARE(QString::fromStdString(def.driverID()), driver);
        // The expected SQLite database is ExecutableFolder()'s text followed straight by VENDAS,
        // substituted at run time because the folder depends on where the test runs.
        params.replaceInStrings(QStringLiteral("@EXE@"), QString::fromStdString(ExecutableFolder()));
        // Params keeps the definition's order, so the parameter order is part of the expectation.
        QCOMPARE(Params(def), params);
    }

    void oracleDescriptorExample()
    {
        // The exact descriptor layout for valid inputs. The next checks show OracleDescriptor
        // throws on its own, and ErrorOf gives the thrown text for the comparison.
        QCOMPARE(OracleDescriptor("192.0.2.15", "1521", "VENDAS"),
                 std::string("(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=192.0.2.15)(PORT=1521))"
                             "(CONNECT_DATA=(SERVICE_NAME=VENDAS)))"));
        // Callers that skip validation still cannot rewrite the descriptor.
        QCOMPARE(ErrorOf([] { OracleDescriptor("h", "1521", "ORCL)(CONNECT_DATA=(SID=X"); }),
                 QStringLiteral("O service name não pode conter os caracteres ( ) = numa conexão Oracle."));
        // The same guard applies to the host, with its own message.
        QCOMPARE(ErrorOf([] { OracleDescriptor("h)(PORT=1", "1521", "ORCL"); }),
                 QStringLiteral("O servidor não pode conter os caracteres ( ) = numa conexão Oracle."));
    }

    void definitionTextsCheckedBeforeSending_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("message");  // empty: accepted
        // The length argument keeps the NUL and the "cd" after it; without it the array would stop
        // at the first zero byte.
        QTest::newRow("NUL") << QByteArray("ab\0cd", 5)
                             << "O parâmetro Password da conexão contém um caractere nulo, que não pode ser usado.";
        QTest::newRow("overlong brace") << QByteArray("x\xC1\xBDy")
                                        << "O parâmetro Password da conexão contém uma sequência de bytes que não é "
                                           "texto UTF-8 válido.";
        // A valid non-ASCII password is expected to be accepted, giving an empty message.
        QTest::newRow("valid text") << QByteArray("s3nh@ ção") << "";
    }

    void definitionTextsCheckedBeforeSending()
    {
        QFETCH(QByteArray, password);
        QFETCH(QString, message);
        ConnectionDefinition def;
        def.set("DriverID", "MSSQL");
        // QByteArray::toStdString copies every byte, the embedded NUL included.
        def.set("Password", password.toStdString());
        QCOMPARE(ErrorOf([&] { CheckParameterTexts(def); }), message);
    }

    // set keeps a list ordered by first insertion. Setting a present name replaces its value in
    // place, and an empty value removes the name. Setting a name again after removal appends it at
    // the end. Trace: A,B,C, then A=9 and B removed; Z is ignored; B=4 is appended, giving
    // A=9,C=3,B=4.
    void parameterListSemantics()
    {
        ConnectionDefinition def;
        def.set("A", "1");
        def.set("B", "2");
        def.set("C", "3");
        def.set("A", "9");   // replaced in place
        def.set("B", "");    // removed
        def.set("Z", "");    // absent stays absent
        def.set("B", "4");   // appended again at the end
        QCOMPARE(Params(def), (QStringList{"A=9", "C=3", "B=4"}));
        def.clear();
        // After clear() no parameter is left.
        QVERIFY(def.params().empty());
    }

    // A name is expected only after CREATE TABLE, matched without regard to case and across blanks
    // and tabs. "TABLESPACE", INSERT and CREATE INDEX give an empty name.
    void createdTableName_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("table");
        QTest::newRow("generated") << "CREATE TABLE API_ROTAS (\r\n  ID_ROTA INT" << "API_ROTAS";
        // "api_x(" gives "api_x", so a parenthesis right after the name ends it.
        QTest::newRow("lower case and blanks") << "  create   table\tapi_x(" << "api_x";
        QTest::newRow("insert") << "INSERT INTO API_CONFIG " << "";
        QTest::newRow("create index") << "CREATE INDEX X ON T (A)" << "";
        QTest::newRow("create tablespace") << "CREATE TABLESPACE X" << "";
    }

    void createdTableName()
    {
        QFETCH(QString, statement);
        QFETCH(QString, table);
        QCOMPARE(QString::fromStdString(CreatedTableName(statement.toStdString())), table);
    }
};

// No application object is created; these checks need no event loop.
QTEST_APPLESS_MAIN(ConnectionFieldsTest)
#include "test_connection_fields.moc"
