/*
 * Checks the schema script generated for each database kind against one MySQL fixture file, and
 * the tables and seed rows read from it. ScriptFor(kind) must equal the fixture with its five
 * MySQL type words swapped for that kind's DialectWordsFor entries, so the fixture is the one
 * template for all kinds. The text is also held to a shape: 87 lines joined by CR LF with no
 * trailing break, printable ASCII only, and 13 statements once split. StructureFor gives the six
 * tables with key and columns, and the seed rows, whose statements must appear verbatim in the
 * script.
 */
#include "core/DbKind.h"
#include "core/SchemaScript.h"
#include "core/ScriptStructure.h"
#include "core/StatementSplitter.h"
#include "support/TempFolder.h"

#include <QTest>

using namespace brivel;

namespace {
std::string MySqlFixture()
{
    // Read from the source tree through BRIVEL_SOURCE_DIR, so the test does not depend on the
    // working directory.
    const QByteArray bytes = test::ReadFile(QStringLiteral(BRIVEL_SOURCE_DIR "/tests/core/fixtures/script_mysql.sql"));
    return bytes.toStdString();
}

// The MySQL fixture turned into another kind's text by its dialect words, word by word.
std::string Derive(const std::string& mysql, const DialectWords& w)
{
    QString s = QString::fromStdString(mysql);
    // Every MySQL word becomes a placeholder before any kind's word goes in, so an inserted word
    // is never replaced again; SQL Server's VARCHAR(MAX) for LONGTEXT would otherwise be hit by
    // the later VARCHAR( step.
    s.replace(QStringLiteral("NOW()"), QStringLiteral("@NOW@"));
    s.replace(QStringLiteral("LONGTEXT"), QStringLiteral("@TEXT@"));
    s.replace(QStringLiteral("DATETIME"), QStringLiteral("@DT@"));
    // Only VARCHAR followed by '(' is swapped, so the length stays: Oracle's word gives
    // VARCHAR2(200).
    s.replace(QStringLiteral("VARCHAR("), QStringLiteral("@VC@("));
    // INT is matched only as a whole word, so letters INT inside a longer word stay as they are.
    s.replace(QRegularExpression(QStringLiteral("\\bINT\\b")), QStringLiteral("@INT@"));
    s.replace(QStringLiteral("@NOW@"), QString::fromStdString(w.ANow));
    s.replace(QStringLiteral("@TEXT@"), QString::fromStdString(w.AText));
    s.replace(QStringLiteral("@DT@"), QString::fromStdString(w.ADateTime));
    s.replace(QStringLiteral("@VC@"), QString::fromStdString(w.AVarchar));
    s.replace(QStringLiteral("@INT@"), QString::fromStdString(w.AInt));
    return s.toStdString();
}

// Splits only on CR LF; a trailing CR LF would yield an empty last element.
QStringList Lines(const std::string& script) { return QString::fromStdString(script).split(QStringLiteral("\r\n")); }
} // namespace

class SchemaScriptTest : public QObject {
    Q_OBJECT
private slots:
    void eachKindMatchesTheTemplate_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<QString>("line20");
        QTest::addColumn<QString>("line85End");
        // line2, line20 and line85End are checked against list indexes 1, 19 and 84.
        QTest::newRow("MySQL") << tbMySQL << "  ID_CONFIG INT NOT NULL," << "  SQL_COMANDO LONGTEXT,"
                               << "'S', 'S', NOW());";
        QTest::newRow("Firebird") << tbFirebird << "  ID_CONFIG INTEGER NOT NULL,"
                                  << "  SQL_COMANDO BLOB SUB_TYPE TEXT," << "'S', 'S', CURRENT_TIMESTAMP);";
        QTest::newRow("Oracle") << tbOracle << "  ID_CONFIG NUMBER(10) NOT NULL," << "  SQL_COMANDO CLOB,"
                                << "'S', 'S', CURRENT_TIMESTAMP);";
        QTest::newRow("SQL Server") << tbSQLServer << "  ID_CONFIG INT NOT NULL,"
                                    << "  SQL_COMANDO VARCHAR(MAX)," << "'S', 'S', GETDATE());";
        QTest::newRow("SQLite") << tbSQLite << "  ID_CONFIG INTEGER NOT NULL," << "  SQL_COMANDO TEXT,"
                                << "'S', 'S', CURRENT_TIMESTAMP);";
        QTest::newRow("PostgreSQL") << tbPostgreSQL << "  ID_CONFIG INTEGER NOT NULL,"
                                    << "  SQL_COMANDO TEXT," << "'S', 'S', CURRENT_TIMESTAMP);";
    }

    void eachKindMatchesTheTemplate()
    {
        QFETCH(TTipoBanco, kind);
        QFETCH(QString, line2);
        QFETCH(QString, line20);
        QFETCH(QString, line85End);
        const auto k = kind;
        const std::string script = ScriptFor(k);

        QCOMPARE(script, Derive(MySqlFixture(), DialectWordsFor(k)));
        const QStringList lines = Lines(script);
        // 87 lines need 86 breaks; equal counts of CR and of LF rule out any lone CR or LF.
        QCOMPARE(lines.size(), 87);
        QVERIFY(!QString::fromStdString(script).endsWith(QStringLiteral("\r\n")));
        QCOMPARE(QString::fromStdString(script).count(QLatin1Char('\n')), 86);
        QCOMPARE(QString::fromStdString(script).count(QLatin1Char('\r')), 86);
        QCOMPARE(lines[1], line2);
        QCOMPARE(lines[19], line20);
        QVERIFY(lines[84].endsWith(line85End));
        QVERIFY(lines[84].contains(QStringLiteral("'http://localhost:9000'")));
        // Only printable ASCII with CR and LF: no tabs and no accented letters in any kind's
        // script.
        for (const QChar c : QString::fromStdString(script))
            QVERIFY(c.unicode() < 128 && (c.unicode() >= 32 || c == QLatin1Char('\r') || c == QLatin1Char('\n')));
        QCOMPARE(SplitStatements(script).size(), size_t(13));
        QCOMPARE(ScriptFor(k), script);  // no time of its own
    }

    void mySqlTextIsTheFixture() { QCOMPARE(ScriptFor(tbMySQL), MySqlFixture()); }

    void oracleUsesItsIntegerTypeEverywhere()
    {
        const QString s = QString::fromStdString(ScriptFor(tbOracle));
        // Fourteen NUMBER(10), one for each INT of the fixture, matching the 14 single-letter
        // matches in wordsAreInsertedAsGiven.
        QCOMPARE(s.count(QStringLiteral("NUMBER(10)")), 14);
        QVERIFY(s.contains(QStringLiteral("  PORTA NUMBER(10) DEFAULT 9000,")));
        QVERIFY(s.contains(QStringLiteral("  ULTIMO_ID NUMBER(10) DEFAULT 0,")));
        QVERIFY(s.contains(QStringLiteral("  URL_BASE VARCHAR2(200),")));
        // CHAR(1) is not a dialect word, so it stays as in the fixture for every kind.
        QCOMPARE(s.count(QStringLiteral("CHAR(1)")), 7);
    }

    void wordsAreInsertedAsGiven()
    {
        // Single-letter words make each insertion countable: 14 integer, 19 varchar, 4 text, 6
        // date-time columns, and the now word closing the config insert.
        const QString s = QString::fromStdString(GerarScriptPadrao("I", "V", "T", "D", "N"));
        QCOMPARE(s.count(QRegularExpression(QStringLiteral(" I[ ,]"))), 14);
        QCOMPARE(s.count(QStringLiteral(" V(")), 19);
        QCOMPARE(s.count(QStringLiteral(" T,")), 4);
        QCOMPARE(s.count(QStringLiteral(" D,")), 6);
        QVERIFY(s.contains(QStringLiteral("'S', 'S', N);")));
    }

    // What a completion creates and checks: every kind's tables with the same
    // columns and keys (whatever its type words), and the six seed rows by key.
    void structureOfEachKind_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        // One row per kind, named by its DisplayName.
        for (int i = 0; i < kKindCount; ++i)
            QTest::newRow(DisplayName(static_cast<TTipoBanco>(i))) << static_cast<TTipoBanco>(i);
    }
    void structureOfEachKind()
    {
        QFETCH(TTipoBanco, kind);
        const ScriptStructure st = StructureFor(kind);
        QStringList tables;
        // Each table becomes "name: key: columns joined by single spaces", so one comparison
        // covers order, key and columns.
        for (const ScriptTable& t : st.tables)
            tables << QString::fromStdString(t.name + ": " + t.keyColumn + ": ") +
                          QString::fromStdString([&] {
                              std::string c;
                              for (const auto& col : t.columns)
                                  c += (c.empty() ? "" : " ") + col;
                              return c;
                          }());
        QCOMPARE(tables,
                 (QStringList{
                     "API_CONFIG: ID_CONFIG: ID_CONFIG PORTA URL_BASE USAR_TOKEN TOKEN_API TIMEOUT_SEGUNDOS "
                     "LIMITE_REGISTROS SALVAR_LOG ATIVO DT_CADASTRO",
                     "API_ROTAS: ID_ROTA: ID_ROTA ROTA METODO DESCRICAO SQL_COMANDO ATIVO REQUER_TOKEN RETORNO_TIPO "
                     "LIMITE_REGISTROS DT_CADASTRO DT_ALTERACAO",
                     "API_ROTA_PARAMETROS: ID_PARAMETRO: ID_PARAMETRO ID_ROTA NOME_PARAMETRO ORIGEM TIPO_DADO "
                     "OBRIGATORIO VALOR_PADRAO VALOR_TESTE ORDEM",
                     "API_USUARIOS: ID_USUARIO_API: ID_USUARIO_API NOME LOGIN TOKEN_API ATIVO PERMISSAO DT_CADASTRO "
                     "DT_ULTIMO_ACESSO",
                     "API_LOG_CHAMADAS: ID_LOG: ID_LOG DATA_HORA METODO ROTA IP_CLIENTE PARAMETROS BODY_REQUISICAO "
                     "STATUS_CODE TEMPO_MS ERRO",
                     "API_SEQUENCIAIS: NOME_TABELA: NOME_TABELA ULTIMO_ID"}));
        // Each table's statement is the script's own.
        const std::string script = ScriptFor(kind);
        // Each statement followed by ';' must be found as is, so the structure's text matches the
        // script exactly.
        for (const ScriptTable& t : st.tables)
            QVERIFY2(script.find(t.statement + ";") != std::string::npos, t.name.c_str());

        QStringList seeds;
        for (const SeedRow& r : st.seeds)
            seeds << QString::fromStdString(r.describe() + " | " + r.statement);
        // The config seed holds the kind's now word, so it is taken from the structure and checked
        // against the script rather than written out.
        const QString config = QString::fromStdString(st.seeds.at(0).statement);
        QVERIFY(script.find(st.seeds.at(0).statement + ";") != std::string::npos);
        // The other five seeds are the same for every kind: each fills API_SEQUENCIAIS with its
        // table's largest key, or 0 when the table is empty through COALESCE.
        QCOMPARE(seeds,
                 (QStringList{
                     "API_CONFIG (ID_CONFIG = 1) | " + config,
                     "API_SEQUENCIAIS (NOME_TABELA = 'API_CONFIG') | INSERT INTO API_SEQUENCIAIS (NOME_TABELA, "
                     "ULTIMO_ID) SELECT 'API_CONFIG', COALESCE(MAX(ID_CONFIG), 0) FROM API_CONFIG",
                     "API_SEQUENCIAIS (NOME_TABELA = 'API_ROTAS') | INSERT INTO API_SEQUENCIAIS (NOME_TABELA, "
                     "ULTIMO_ID) SELECT 'API_ROTAS', COALESCE(MAX(ID_ROTA), 0) FROM API_ROTAS",
                     "API_SEQUENCIAIS (NOME_TABELA = 'API_ROTA_PARAMETROS') | INSERT INTO API_SEQUENCIAIS "
                     "(NOME_TABELA, ULTIMO_ID) SELECT 'API_ROTA_PARAMETROS', COALESCE(MAX(ID_PARAMETRO), 0) FROM "
                     "API_ROTA_PARAMETROS",
                     "API_SEQUENCIAIS (NOME_TABELA = 'API_USUARIOS') | INSERT INTO API_SEQUENCIAIS (NOME_TABELA, "
                     "ULTIMO_ID) SELECT 'API_USUARIOS', COALESCE(MAX(ID_USUARIO_API), 0) FROM API_USUARIOS",
                     "API_SEQUENCIAIS (NOME_TABELA = 'API_LOG_CHAMADAS') | INSERT INTO API_SEQUENCIAIS "
                     "(NOME_TABELA, ULTIMO_ID) SELECT 'API_LOG_CHAMADAS', COALESCE(MAX(ID_LOG), 0) FROM "
                     "API_LOG_CHAMADAS"}));
        QVERIFY(config.startsWith("INSERT INTO API_CONFIG "));
    }
};

QTEST_APPLESS_MAIN(SchemaScriptTest)
#include "test_schema_script.moc"
