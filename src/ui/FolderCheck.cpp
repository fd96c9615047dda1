/*
 * Checks at startup whether the program can write configApi.ini in its own executable folder and,
 * when it cannot, shows the reason in a warning box with a remedy for the platform. On Windows the
 * box offers a restart through the "runas" verb, unless the file is marked read-only, which
 * elevation would not change. Elsewhere it points to pkexec, when the package's polkit action
 * names this executable, or else to sudo. CheckProgramFolderWhenShown puts the check just after
 * the window's first paint and exits when CheckProgramFolder reports that an elevated copy was
 * started; WindowsCommandLine rebuilds the arguments for that copy.
 */
#include "ui/FolderCheck.h"

#include "core/AppPaths.h"
#include "core/ConfigApiIni.h"
#include "core/FolderAccess.h"
#include "ui/MessageBoxes.h"
#include "ui/QtTranslation.h"
#include "ui/TextConv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace brivel::ui {

namespace {

// The folder as the box shows it: trailing separators are chopped, so "C:\Dir\" becomes "C:\Dir",
// but a drive root keeps its ":\" and a lone "/" is kept by the size check.
QString ShownFolder()
{
    QString folder = QDir::toNativeSeparators(Q(ExecutableFolder()));
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) &&
           !folder.endsWith(QStringLiteral(":\\")))
        folder.chop(1);
    return folder;
}

#ifdef _WIN32
ShellExecuteExFunction& ShellExecuteExCall()
{
    // A function-local static so that a function set by SetShellExecuteExForTests stays in place
    // for later calls; while it is null, the real ShellExecuteExW is called.
    static ShellExecuteExFunction call = nullptr;
    return call;
}

std::wstring Wide(const QString& text) { return text.toStdWString(); }

// Starts this program again with the "runas" verb (Windows asks for consent).
// Returns false when it did not start; `error` is empty when the user declined.
bool RestartAsAdministrator(QWidget* parent, QString& error)
{
    // The elevated copy gets the same executable, the same arguments after the program name
    // (requoted by WindowsCommandLine) and the same current directory, so relative paths resolve
    // as they do here.
    const std::wstring file = Wide(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    const std::wstring parameters = Wide(WindowsCommandLine(QCoreApplication::arguments().mid(1)));
    const std::wstring directory = Wide(QDir::toNativeSeparators(QDir::currentPath()));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // SEE_MASK_NOASYNC makes the call finish before it returns, and SEE_MASK_FLAG_NO_UI keeps the
    // shell from showing its own error box; errors reach the user through `error` instead.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    // winId() is a native window handle only under Qt's "windows" platform plugin; under any other
    // plugin the consent prompt gets no owner window.
    if (parent && QGuiApplication::platformName() == QLatin1String("windows"))
        info.hwnd = reinterpret_cast<HWND>(parent->window()->winId());
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    // An empty argument list is passed as null rather than as an empty string.
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = directory.c_str();
    info.nShow = SW_SHOWNORMAL;
    const ShellExecuteExFunction call = ShellExecuteExCall() ? ShellExecuteExCall() : &ShellExecuteExW;
    if (call(&info))
        return true;
    // ERROR_CANCELLED is the code when the user declines the consent prompt; `error` then stays
    // empty, so the caller shows nothing more.
    const DWORD code = GetLastError();
    if (code != ERROR_CANCELLED)
        error = QStringLiteral("Não foi possível reiniciar o programa como administrador (código %1).").arg(code);
    return false;
}
#else
// How to start the program with the rights it needs: through the package's
// polkit action where it is installed, else with sudo.
QString LinuxRemedy()
{
    const QString exe = QCoreApplication::applicationFilePath();
    // The program counts as packaged only when the policy file can be read and holds this
    // executable's path, HTML-escaped as XML text, as the whole content of an element; a policy
    // for another install location does not match, and sudo is suggested.
    QFile policy(QStringLiteral("/usr/share/polkit-1/actions/br.com.brivel.setupbriveldb.policy"));
    const bool packaged = policy.open(QIODevice::ReadOnly) &&
                          QString::fromUtf8(policy.readAll()).contains(u'>' + exe.toHtmlEscaped() + u'<');
    const QString how = packaged ? QStringLiteral("pelo item \"Abrir como administrador\" do menu ou com o comando\n\n"
                                                  "    pkexec \"%1\"")
                                       .arg(exe)
                                 : QStringLiteral("com o comando\n\n    sudo -E \"%1\"").arg(exe);
    // %1 takes the chosen instruction, whose own %1 already holds the executable path.
    return QStringLiteral("Abra o programa como um usuário que possa gravar nessa pasta, por exemplo como "
                          "administrador, %1\n\nou dê ao seu usuário permissão de gravação na pasta.")
        .arg(how);
}
#endif

} // namespace

// The folder, then the reason and the remedy, fill %1, %2 and %3 in that order.
QString FolderProblemText(const QString& folder, const QString& reason, const QString& remedy)
{
    return QStringLiteral("O programa não pode gravar na pasta onde está:\n%1\n\nMotivo: %2.\n\n"
                          "O teste de conexão grava nessa pasta o arquivo configApi.ini, que a API lê.\n\n%3")
        .arg(folder, reason, remedy);
}

// Returns true when this instance should keep running (folder writable, read-only file, user
// declined, or restart failed) and false only when an elevated copy was started.
bool CheckProgramFolder(QWidget* parent)
{
    // An empty reason means the folder is writable and nothing is shown.
    const QString reason = Q(ConfigFolderWriteProblem(ExecutableFolder()));
    if (reason.isEmpty())
        return true;
#ifdef _WIN32
    if (ConfigFileMarkedReadOnly(ExecutableFolder())) {
        // Elevated, the program would meet the same attribute: no restart offered.
        const QString file = QDir::toNativeSeparators(Q(ConfigApiIniPath(ExecutableFolder())));
        const QString message = FolderProblemText(
            ShownFolder(), reason,
            QStringLiteral("O arquivo configApi.ini está marcado como somente leitura, o que abrir o programa como "
                           "administrador não muda. Desmarque \"Somente leitura\" nas Propriedades do arquivo ou use "
                           "o comando\n\n    attrib -r \"%1\"\n\ne abra o programa de novo.")
                .arg(file));
        LoadQtTranslation();
        QMessageBox box(QMessageBox::Warning, ApplicationTitle(), BoxText(message), QMessageBox::Ok, parent);
        // The message before BoxText stays readable from the box through its "message" property.
        box.setProperty("message", message);
        box.exec();
        // The program goes on although it cannot write; no restart could help.
        return true;
    }
    const QString message =
        FolderProblemText(ShownFolder(), reason, QStringLiteral("Deseja reiniciar o programa como administrador?"));
    LoadQtTranslation();  // before the buttons get our texts
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), BoxText(message), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setProperty("message", message);
    // Yes is the default button, so Enter accepts the restart.
    box.setDefaultButton(QMessageBox::Yes);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sim"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Não"));
    // Any answer but Yes, closing the box included, continues without a restart.
    if (box.exec() != QMessageBox::Yes)
        return true;
    QString error;
    if (RestartAsAdministrator(parent, error))
        return false;
    // A declined consent prompt leaves `error` empty, so no second box appears.
    if (!error.isEmpty())
        ShowError(parent, error);
    return true;
#else
    const QString message = FolderProblemText(ShownFolder(), reason, LinuxRemedy());
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(), BoxText(message), QMessageBox::Ok, parent);
    box.setProperty("message", message);
    box.exec();
    return true;
#endif
}

namespace {
// Runs the check once, in the idle time after the window's first paint (or after
// a second if it never paints), so the window shows as fast without it.
class AfterFirstPaint : public QObject {
public:
    // Parented to the window, so it is deleted with it; the one-second timer belongs to this
    // object and covers a window that never paints.
    explicit AfterFirstPaint(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { schedule(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the paint go on normally.
        if (watched == window_ && event->type() == QEvent::Paint)
            schedule();
        return false;
    }

private:
    void schedule()
    {
        // Both the first Paint event and the timer call schedule; the flag lets only the first of
        // them run the check.
        if (scheduled_)
            return;
        scheduled_ = true;
        window_->removeEventFilter(this);
        // The zero-delay timer runs the check once the event loop is idle after the paint; the
        // QPointer skips it if the window was destroyed meanwhile, and a false result means the
        // elevated copy took over, so this one exits with code 0.
        QTimer::singleShot(0, window_, [w = QPointer<QWidget>(window_)] {
            if (w && !CheckProgramFolder(w))
                QCoreApplication::exit(0);
        });
    }

    QWidget* window_;
    bool scheduled_ = false;
};
} // namespace

// The pointer is not kept: the object belongs to the window through its QObject parent.
void CheckProgramFolderWhenShown(QWidget* window) { new AfterFirstPaint(window); }

#ifdef _WIN32
QString WindowsCommandLine(const QStringList& arguments)
{
    QStringList parts;
    for (const QString& arg : arguments) {
        // An empty argument fails the first test and is written as "", so it still counts as an
        // argument.
        if (!arg.isEmpty() && !arg.contains(QRegularExpression(QStringLiteral("[ \t\n\v\"]")))) {
            parts << arg;
            continue;
        }
        QString quoted = QStringLiteral("\"");
        int backslashes = 0;
        for (QChar c : arg) {
            // Backslashes are counted rather than copied, because how many are written depends on
            // what follows them; before any character but a quote they are written as they were.
            if (c == QLatin1Char('\\')) {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped.
            quoted += QString(c == QLatin1Char('"') ? backslashes * 2 + 1 : backslashes, QLatin1Char('\\'));
            quoted += c;
            backslashes = 0;
        }
        // Backslashes at the end are doubled because the closing quote follows them, and one alone
        // would escape it.
        quoted += QString(backslashes * 2, QLatin1Char('\\'));
        quoted += QLatin1Char('"');
        parts << quoted;
    }
    return parts.join(QLatin1Char(' '));
}

// Tests pass a replacement for ShellExecuteExW here; passing null restores the real call.
void SetShellExecuteExForTests(ShellExecuteExFunction function) { ShellExecuteExCall() = function; }
#endif

} // namespace brivel::ui
