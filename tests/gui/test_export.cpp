// " Copiar Script" and "Salvar Script": the text of memScript, as shown or edited.
#include "core/SchemaScript.h"
#include "support/FullFileSystem.h"
#include "support/ModalBoxes.h"
#include "support/ReadOnlyFolder.h"
#include "support/Wizard.h"
#include "ui/Application.h"
#include "ui/MessageBoxes.h"

#include <QClipboard>
#include <memory>
#include <QTest>

using namespace brivel;
using namespace brivel::test;

namespace {
// The byte prefix every saved script file is expected to start with, ahead of the UTF-8 text; an
// emptied script saves just these bytes.
const QByteArray kBom("\xEF\xBB\xBF");

// A successful SQLite test shows the export buttons and the script.
void Connect(Wizard& wz)
{
    // A failed QVERIFY2 here returns from Connect only. The calling slot keeps running, and its
    // own checks then fail.
    const auto boxes = wz.testConnection(tbSQLite, {{}, {}, wz.exeFolder().file("brivel.db"), {}, {}});
    QVERIFY2(boxes.isEmpty(), boxes.isEmpty() ? "" : qPrintable(boxes[0].message));
}

// Typed key by key, any character (QTest::keyClicks takes Latin-1 only).
void Type(QWidget* w, const QString& text)
{
    // Each character is sent straight to the widget as a KeyPress carrying its text, with no key
    // release. A newline is sent as Key_Return with no text, and it comes out as CRLF in the
    // exported text, as editedTextIsExportedAsTyped expects.
    for (const QChar c : text) {
        const bool enter = c == QLatin1Char('\n');
        QKeyEvent press(QEvent::KeyPress, enter ? Qt::Key_Return : Qt::Key_unknown, Qt::NoModifier,
                        enter ? QString() : QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

// Select all and Delete empty the memo first, so the typed text becomes its whole content, entered
// through key events as a user would.
void SetScript(Wizard& wz, const QString& text)
{
    QPlainTextEdit* m = wz.memo("memScript");
    m->selectAll();
    QTest::keyClick(m, Qt::Key_Delete);
    Type(m, text);
}
} // namespace

class ExportTest : public QObject {
    Q_OBJECT
private slots:
    void generatedScriptSavedByteForByte()
    {
        Wizard wz;
        Connect(wz);
        const QString path = wz.exeFolder().file("saida.sql");
        // FileDialogAnswer answers the next save dialog with this path and records what the dialog
        // was offered. ModalBoxes records every box shown while it lives in boxes.seen.
        FileDialogAnswer answer(path);
        ModalBoxes boxes;
        wz.click("btnSalvarScript");
        QVERIFY(answer.shown());
        QCOMPARE(answer.suggestedName, QStringLiteral("brivel_sqlite.sql"));
        QCOMPARE(answer.nameFilters, QStringList{QStringLiteral("Arquivo SQL (*.sql)")});
        QCOMPARE(answer.defaultSuffix, QStringLiteral("sql"));
        QCOMPARE(boxes.seen.size(), 1);
        QCOMPARE(boxes.seen[0].message, QStringLiteral("Script salvo com sucesso."));
        QCOMPARE(boxes.seen[0].title, QStringLiteral("Information"));
        const QByteArray bytes = ReadFile(path);
        // The file must hold the prefix and then exactly ScriptFor(tbSQLite); the next check shows
        // nothing follows the final statement.
        QCOMPARE(bytes, kBom + QByteArray::fromStdString(ScriptFor(tbSQLite)));
        QVERIFY(bytes.endsWith("'API_CONFIG';"));

        // An existing file is replaced without a question.
        SetScript(wz, QStringLiteral("x"));
        // A second click needs its own FileDialogAnswer.
        FileDialogAnswer again(path);
        wz.click("btnSalvarScript");
        QCOMPARE(ReadFile(path), kBom + "x");
    }

    void editedTextIsExportedAsTyped()
    {
        Wizard wz;
        Connect(wz);
        SetScript(wz, QStringLiteral("SELECT 'ação € ü';\n-- fim"));
        // The text as exported: the typed newline becomes CRLF, in the clipboard and in the file
        // alike.
        const QString typed = QStringLiteral("SELECT 'ação € ü';\r\n-- fim");
        {
            // The inner scope ends this ModalBoxes before the save's one is made, so each counts
            // only its own click.
            ModalBoxes boxes;
            wz.click("btnCopiarScript");
            QCOMPARE(boxes.seen.size(), 1);
            QCOMPARE(boxes.seen[0].message, QStringLiteral("Script copiado para a área de transferência."));
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), typed);
        const QString path = wz.exeFolder().file("editado.sql");
        FileDialogAnswer answer(path);
        ModalBoxes boxes;
        wz.click("btnSalvarScript");
        QCOMPARE(ReadFile(path), kBom + typed.toUtf8());
    }

    void emptiedScript()
    {
        Wizard wz;
        Connect(wz);
        // The clipboard is filled with "antes" after clearing, so copying an empty script must
        // visibly empty it.
        wz.memo("memScript")->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        ModalBoxes boxes;
        wz.click("btnCopiarScript");
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        const QString path = wz.exeFolder().file("vazio.sql");
        FileDialogAnswer answer(path);
        wz.click("btnSalvarScript");
        QCOMPARE(ReadFile(path), kBom);
        // A single ModalBoxes covers both clicks: the copy's box first, then the save's box.
        QCOMPARE(boxes.seen.size(), 2);
        QCOMPARE(boxes.seen[1].message, QStringLiteral("Script salvo com sucesso."));
    }

    void suggestedNameFollowsTheKindAtTheClick_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("MySQL") << tbMySQL << "brivel_mysql.sql";
        QTest::newRow("Firebird") << tbFirebird << "brivel_firebird.sql";
        QTest::newRow("Oracle") << tbOracle << "brivel_oracle.sql";
        QTest::newRow("SQL Server") << tbSQLServer << "brivel_sql_server.sql";
        QTest::newRow("SQLite") << tbSQLite << "brivel_sqlite.sql";
        QTest::newRow("PostgreSQL") << tbPostgreSQL << "brivel_postgresql.sql";
    }

    // After connecting, the slot goes back and picks a kind; the suggested name must follow the
    // kind selected at the click.
    void suggestedNameFollowsTheKindAtTheClick()
    {
        QFETCH(TTipoBanco, kind);
        QFETCH(QString, name);
        Wizard wz;
        Connect(wz);
        wz.click("btnVoltar");
        // For kind 4 the list first goes to 0 and then to 4, so that kind is reached through a
        // change of selection; every other kind is selected directly.
        wz.selectKind(kind == 4 ? 0 : kind);
        if (kind == 4)
            wz.selectKind(4);
        const QStringList before = QDir(wz.exeFolder().path()).entryList(QDir::Files);
        // An empty answer cancels: no box is shown and the program folder's files stay the same.
        FileDialogAnswer cancel{QString()};  // cancelling writes and shows nothing
        ModalBoxes boxes;
        wz.click("btnSalvarScript");
        QVERIFY(cancel.shown());
        QCOMPARE(cancel.suggestedName, name);
        QVERIFY(boxes.seen.isEmpty());
        QCOMPARE(QDir(wz.exeFolder().path()).entryList(QDir::Files), before);
    }

    // A name without an extension is saved with .sql added, and no file with the bare name
    // appears.
    void nameWithoutExtensionGetsSql()
    {
        Wizard wz;
        Connect(wz);
        FileDialogAnswer answer(wz.exeFolder().file("meu_script"));
        ModalBoxes boxes;
        wz.click("btnSalvarScript");
        QVERIFY(QFileInfo::exists(wz.exeFolder().file("meu_script.sql")));
        QVERIFY(!QFileInfo::exists(wz.exeFolder().file("meu_script")));
    }

#ifndef _WIN32  // a read-only bind mount or a small full file system: Linux only
    void failedSaveKeepsTheOldFileAndNamesPathAndReason_data()
    {
        QTest::addColumn<bool>("full");      // a full file system; else a read-only folder
        QTest::addColumn<bool>("existing");  // the chosen file exists already
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder, new name") << false << false << "Read-only file system";
        // Qt's own texts come in Portuguese (its translation is installed with the program).
        QTest::newRow("read-only folder, existing file") << false << true << "não pode ser gravado";
        QTest::newRow("full disk, existing file") << true << true << "Não há mais espaço no dispositivo";
        QTest::newRow("full disk, new name") << true << false << "Não há mais espaço no dispositivo";
    }

    void failedSaveKeepsTheOldFileAndNamesPathAndReason()
    {
        QFETCH(bool, full);
        QFETCH(bool, existing);
        QFETCH(QString, reason);
        Wizard wz;
        Connect(wz);
        // Content written before the failure, which must still be there byte for byte afterwards.
        const QByteArray old = kBom + "-- versão anterior, que deve sobreviver\r\nSELECT 1;";

        TempFolder plain;
        // Each row creates only one of these; the unique_ptr keeps it alive until the slot ends.
        std::unique_ptr<FullFileSystem> small;
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (full) {
            small = std::make_unique<FullFileSystem>();
            QVERIFY2(small->ok(), qPrintable(small->error()));
        }
        // The file name is joined without a separator, so both folder paths must end with one.
        const QString folder = full ? small->path() : plain.path();
        const QString target = folder + QStringLiteral("brivel_sqlite.sql");
        // The old file is written before the folder turns read-only or the disk fills, so this
        // setup can still succeed.
        if (existing) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        }
        if (full) {
            QVERIFY(small->fill());
        } else {
            readOnly = std::make_unique<ReadOnlyFolder>(plain.path());
            QVERIFY2(readOnly->ok(), qPrintable(readOnly->error()));
        }
        // Hidden entries are listed too, so a hidden temporary file left behind would change the
        // list.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        FileDialogAnswer answer(target);
        ModalBoxes boxes;
        wz.click("btnSalvarScript");
        QVERIFY(answer.shown());
        QCOMPARE(boxes.seen.size(), 1);
        const QString message = boxes.seen[0].message;
        QVERIFY2(message.contains(target) && message.contains(reason), qPrintable(message));
        QCOMPARE(boxes.seen[0].title, ui::ApplicationTitle());
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Critical);
        // The generic "Unknown error" text does not count as a reason.
        QVERIFY2(!message.contains(QStringLiteral("Unknown error")), qPrintable(message));
        // The old file whole, no new one, no temporary file left behind.
        QCOMPARE(QFileInfo::exists(target), existing);
        if (existing)
            QCOMPARE(ReadFile(target), old);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }
#endif
};

BRIVEL_GUI_TEST_MAIN(ExportTest)
#include "test_export.moc"
