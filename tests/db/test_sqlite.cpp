// The SQLite adapter on real files: opening and creating, the failures of an
// open, and the two pragmas of the definition.
#include "support/DbFixtures.h"

#include "db/Connection.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace brivel;
using namespace brivel::test;

// Each slot builds its own TempFolder and Connection, so the slots share no state, and every file
// a slot touches sits inside that slot's own temporary folder.
class SqliteTest : public QObject {
    Q_OBJECT
private slots:
    void openCreatesTheFile();
    void openFailure_data();
    void openFailure();
    void pragmas_data();
    void pragmas();
};

// The folder and file names hold non-ASCII letters and a space, so a lossy path conversion would
// create some other file or fail. The result is then read through RunSqliteSql rather than the
// adapter, so the adapter does not check itself.
void SqliteTest::openCreatesTheFile()
{
    TempFolder tmp;
    // The folder is made by hand because opening creates the file but not a missing folder, as the
    // "missing folder" row of openFailure expects.
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("ação")));
    const QString file = tmp.file(QStringLiteral("ação/configuração ç.db"));
    db::Connection c;
    DefineSqlite(c, file);
    BRIVEL_OK(c.open());
    QVERIFY(c.connected());
    BRIVEL_OK(c.execSQL("CREATE TABLE t (v INTEGER)"));
    c.close();
    QVERIFY(!c.connected());
    // The UTF-8 name reached the file system as that name.
    QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
    QString tables;
    // sqlite_master has one row per schema object; the only one here is the table t, so the output
    // is exactly "t".
    BRIVEL_REQUIRE(RunSqliteSql(file, QStringLiteral("SELECT name FROM sqlite_master;"), &tables));
    QCOMPARE(tables, QStringLiteral("t"));
    // Reopening after close must work, because the definition set by DefineSqlite stays on the
    // connection.
    BRIVEL_OK(c.open());
}

void SqliteTest::openFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents"); // written first unless null
    QTest::addColumn<QString>("locking");
    QTest::addColumn<QString>("mention");
    QTest::newRow("missing folder") << "nao/existe.db" << QByteArray() << "Normal" << "unable to open";
    QTest::newRow("not a database") << "texto.db" << QByteArray(4096, 'x') << "Normal" << "not a database";
    QTest::newRow("unknown locking mode") << "b.db" << QByteArray() << "Talvez; DROP" << "LockingMode";
}

void SqliteTest::openFailure()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, locking);
    QFETCH(QString, mention);
    TempFolder tmp;
    // Null contents leave the path untouched: the missing-folder and locking rows then open a file
    // that does not exist. The 4096 bytes of 'x' give SQLite a file that is not a database.
    if (!contents.isNull())
        tmp.write(name, contents);
    db::Connection c;
    DefineSqlite(c, tmp.file(name), locking);
    const QString message = ErrorOf([&] { c.open(); });
    QVERIFY2(!message.isNull(), "the connection opened");
    QVERIFY(!c.connected());
    QVERIFY2(message.contains(mention), qPrintable(message));
}

void SqliteTest::pragmas_data()
{
    QTest::addColumn<QString>("locking");
    QTest::addColumn<QString>("synchronous");
    QTest::addColumn<long long>("syncLevel");
    QTest::addColumn<bool>("exclusive");
    QTest::newRow("the wizard's Normal/Normal") << "Normal" << "Normal" << 1LL << false;
    QTest::newRow("Exclusive/Full") << "Exclusive" << "Full" << 2LL << true;
    // Lower-case names must work too, so the definition's values are matched without regard to
    // case.
    QTest::newRow("lower case off") << "normal" << "off" << 0LL << false;
}

void SqliteTest::pragmas()
{
    QFETCH(QString, locking);
    QFETCH(QString, synchronous);
    QFETCH(long long, syncLevel);
    QFETCH(bool, exclusive);
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("p.db"));
    db::Connection c;
    DefineSqlite(c, file, locking, synchronous);
    BRIVEL_OK(c.open());
    // Both values start at -1, which matches no row, so a query that throws cannot pass the
    // comparisons by accident.
    long long sync = -1, isExclusive = -1;
    // queryInt always binds one named parameter and reads one named column. The dummy condition
    // :TABELA = 'x' is true once 'x' is bound, and QTD names the value column.
    BRIVEL_OK(sync = c.queryInt("SELECT synchronous QTD FROM pragma_synchronous WHERE :TABELA = 'x'", "TABELA", "x",
                                "QTD"));
    // The comparison yields 1 when the mode is exclusive and 0 otherwise, and that value is then
    // compared with the row's bool.
    BRIVEL_OK(isExclusive = c.queryInt("SELECT locking_mode = 'exclusive' QTD FROM pragma_locking_mode "
                                       "WHERE :TABELA = 'x'",
                                       "TABELA", "x", "QTD"));
    QCOMPARE(sync, syncLevel);
    QCOMPARE(isExclusive == 1, exclusive);
    // In normal mode another process reads the file while the wizard keeps it open.
    BRIVEL_OK(c.execSQL("CREATE TABLE t (v INTEGER)"));
    const Outcome other = RunSqliteSql(file, QStringLiteral("SELECT count(*) FROM t;"));
    // In exclusive mode the CREATE leaves the file locked by this connection, so the outside read
    // fails. In normal mode the read succeeds, so ok must be the opposite of exclusive.
    QVERIFY2(other.ok != exclusive, qPrintable(other.message));
}

QTEST_GUILESS_MAIN(SqliteTest)
#include "test_sqlite.moc"
