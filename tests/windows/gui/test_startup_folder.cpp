// The start-up check on Windows: a program folder the user may not write is
// reported with Windows' reason, and "Sim" asks Windows to start the program
// again elevated (ShellExecuteEx with the "runas" verb; recorded here, not run).
#include "core/AppPaths.h"
#include "support/ModalBoxes.h"
#include "support/Wizard.h"
#include "ui/Application.h"
#include "ui/FolderCheck.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>

using namespace brivel;
using namespace brivel::test;

namespace {

// One recorded ShellExecuteEx call: verb, file, parameters and directory copied out as QStrings,
// plus the show command, so the test can check what Windows would have been asked without starting
// anything.
struct Request {
    QString verb, file, parameters, directory;
    int show = 0;
};
// Shared by the recorder and the test slots; init empties it before each test function, so a test
// sees only its own calls.
QList<Request> requests;
// Only readOnlyFolder sets this, from its data row; the other tests expect no call at all, so a
// value left over from a previous row does not affect them.
bool launchSucceeds = true;

// Stands in for ShellExecuteEx. It always records the request, then returns TRUE, or returns FALSE
// with ERROR_CANCELLED as the last error when launchSucceeds is false; that is how a refused
// consent is played.
BOOL WINAPI RecordShellExecuteEx(SHELLEXECUTEINFOW* info)
{
    // The string members of SHELLEXECUTEINFOW may be null; a null one is recorded as an empty
    // QString instead of being read.
    auto text = [](const wchar_t* s) { return s ? QString::fromWCharArray(s) : QString(); };
    requests.append({text(info->lpVerb), text(info->lpFile), text(info->lpParameters), text(info->lpDirectory),
                     info->nShow});
    if (!launchSucceeds)
        SetLastError(ERROR_CANCELLED);  // the user said no to Windows' consent prompt
    return launchSucceeds ? TRUE : FALSE;
}

} // namespace

class StartupFolderTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function: it clears the record and routes the program's elevation
    // call to the recorder, so no test starts a real elevated process.
    void init()
    {
        requests.clear();
        ui::SetShellExecuteExForTests(&RecordShellExecuteEx);
    }
    // Runs after every test function and undoes init's hook by passing nullptr.
    void cleanup() { ui::SetShellExecuteExForTests(nullptr); }

    void writableFolderShowsNothing()
    {
        Wizard wz;
        ModalBoxes boxes;
        QVERIFY(ui::CheckProgramFolder(&wz.window()));
        // Gives a box posted late a chance to appear before the checks that no box and no request
        // were seen.
        QTest::qWait(50);
        QVERIFY(boxes.seen.isEmpty());
        QVERIFY(requests.isEmpty());
    }

    // Three rows: Sim with a successful launch makes the check return false, so this copy stops;
    // Sim with a refused consent and Não both return true. On the Não row, launched is true but
    // has no effect, since no request is made.
    void readOnlyFolder_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("launched");  // Windows started the elevated copy
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("Sim: restarted elevated, this copy ends") << true << true << false;
        QTest::newRow("Sim, consent refused: goes on") << true << false << true;
        QTest::newRow("Não: goes on") << false << true << true;
    }
    void readOnlyFolder()
    {
        QFETCH(bool, yes);
        QFETCH(bool, launched);
        QFETCH(bool, goesOn);
        // scripts/test-windows-wizard.sh names a folder Wine may not write.
        const QString folder = qEnvironmentVariable("BRIVEL_READONLY_FOLDER");
        QVERIFY2(!folder.isEmpty(), "BRIVEL_READONLY_FOLDER is not set");
        Wizard wz;
        // Points the program folder at the read-only one, so the check runs against it and not
        // against the test's own folder.
        OverrideExecutableFolder(folder.toStdString());
        launchSucceeds = launched;
        ModalBoxes boxes;
        QStringList buttons;
        // Collects the captions of every box shown, so the Sim and Não pair can be checked after
        // the box has closed.
        boxes.onBox = [&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
        };
        boxes.answer = [&](QMessageBox*) { return yes ? QMessageBox::Yes : QMessageBox::No; };

        // The result tells whether this copy goes on; it is false only when Windows started the
        // elevated copy.
        QCOMPARE(ui::CheckProgramFolder(&wz.window()), goesOn);

        QCOMPARE(boxes.seen.size(), 1);  // a refused consent is no error to report
        QCOMPARE(boxes.seen[0].icon, QMessageBox::Warning);
        // The message shows the folder with backslashes and no trailing one. For example, C:/ro/
        // from the variable is expected as C:\ro in the text.
        QString shown = QDir::toNativeSeparators(folder);
        while (shown.endsWith(u'\\'))
            shown.chop(1);
        QCOMPARE(boxes.seen[0].message,
                 QStringLiteral("O programa não pode gravar na pasta onde está:\n%1\n\nMotivo: acesso negado (código 5)."
                                "\n\nO teste de conexão grava nessa pasta o arquivo configApi.ini, que a API lê.\n\n"
                                "Deseja reiniciar o programa como administrador?")
                     .arg(shown));
        // Sorted, so the comparison does not depend on the order in which the box lists its
        // buttons.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
        if (!yes) {
            QVERIFY(requests.isEmpty());
            return;
        }
        // Sim must give exactly one runas request for the running executable. It carries the same
        // arguments, minus the program name, quoted for a Windows command line, and a normal
        // window. This holds whether the launch then succeeds or not.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].verb, QStringLiteral("runas"));
        QCOMPARE(requests[0].file, QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
        QCOMPARE(requests[0].parameters, ui::WindowsCommandLine(QCoreApplication::arguments().mid(1)));
        QCOMPARE(requests[0].show, SW_SHOWNORMAL);
    }

    // A configApi.ini marked read-only stays so for an administrator too: no restart
    // is offered (it would start into the same box for ever); the box says how to clear it.
    void readOnlyConfigFileOffersNoRestart()
    {
        Wizard wz;
        wz.exeFolder().write("configApi.ini", "[BANCO]\r\n");
        const QString file = QDir::toNativeSeparators(wz.exeFolder().file("configApi.ini"));
        // SetFileAttributesW returns nonzero on success; the read-only attribute is what the check
        // has to detect.
        QVERIFY(SetFileAttributesW(file.toStdWString().c_str(), FILE_ATTRIBUTE_READONLY));
        ModalBoxes boxes;
        QStringList buttons;
        boxes.onBox = [&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
        };
        const bool goesOn = ui::CheckProgramFolder(&wz.window());
        // The attribute is cleared right after the call, before any check that could end the test
        // early.
        SetFileAttributesW(file.toStdWString().c_str(), FILE_ATTRIBUTE_NORMAL);
        QVERIFY(goesOn);
        QCOMPARE(boxes.seen.size(), 1);
        // A single OK button means no restart is offered.
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(requests.isEmpty());
        const QString message = boxes.seen[0].message;
        QVERIFY2(message.contains(QStringLiteral("Motivo: o arquivo configApi.ini existente é somente leitura.")),
                 qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("attrib -r \"%1\"").arg(file)), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("reiniciar")), qPrintable(message));
    }

    // The elevated copy gets the same arguments: CommandLineToArgvW reads them back.
    void commandLineRoundTrip_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The second row holds what the Windows quoting rules treat specially: a trailing
        // backslash, an embedded quote, backslashes before a quote, an empty argument and a tab.
        QTest::newRow("plain") << QStringList{QStringLiteral("-platform"), QStringLiteral("windows")};
        QTest::newRow("blanks, quotes, backslashes")
            << QStringList{QStringLiteral("C:\\Brivel\\API Ção\\"), QStringLiteral("a\"b"), QStringLiteral("x\\\\\"y"),
                           QString(), QStringLiteral("tab\there")};
    }
    void commandLineRoundTrip()
    {
        QFETCH(QStringList, arguments);
        // A dummy program name goes in front because CommandLineToArgvW parses the first token by
        // its own rules; the loop below starts at 1 to skip it.
        const std::wstring line = (QStringLiteral("prog.exe ") + ui::WindowsCommandLine(arguments)).toStdWString();
        int count = 0;
        LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
        QVERIFY(argv);
        QStringList back;
        for (int i = 1; i < count; ++i)
            back << QString::fromWCharArray(argv[i]);
        // The strings are copied out before the array from CommandLineToArgvW is freed.
        LocalFree(argv);
        QCOMPARE(back, arguments);
    }
};

BRIVEL_GUI_TEST_MAIN(StartupFolderTest)
#include "test_startup_folder.moc"
