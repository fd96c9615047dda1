// Whether configApi.ini can be written into a folder, found at start-up without
// touching what is there.
#include "core/FolderAccess.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brivel;

namespace {

// Hidden entries are listed too, sorted by name, so a leftover probe file, even a dot-file, would
// show in the comparison.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The check's answer in a child process run as "nobody" (when we are root): what
// an ordinary user meets in a folder of root's.
QString ProblemAsNobody(const QString& folder)
{
    // The child's answer comes back through the pipe wrapped in < >. That way an empty answer,
    // meaning no problem, differs from no output at all.
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer = "could not become nobody";
        // When not root, the check runs as the current user. When root, it drops supplementary
        // groups first, then the group, then the user, because after setuid the process may no
        // longer change its groups.
        if (::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0))
            answer = "<" + ConfigFolderWriteProblem(folder.toStdString()) + ">";
        // The exit status tells whether the whole answer was written. _exit skips the atexit
        // handlers and stdio buffers copied by fork.
        const ssize_t n = ::write(fds[1], answer.data(), answer.size());
        ::_exit(n == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray out;
    char buffer[512];
    // Reads until end of file. That comes once the child exits, and only because the parent closed
    // its own write end before.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const QString text = QString::fromUtf8(out);
    // Any failure returns text starting "child failed:", which never equals an expected message,
    // so the row fails and shows the reason.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !text.startsWith(u'<'))
        return QStringLiteral("child failed: ") + text;
    // Strips the surrounding < and >.
    return text.mid(1, text.size() - 2);
}

} // namespace

class FolderAccessTest : public QObject {
    Q_OBJECT
private slots:
    // A folder the program may write: no problem, and an existing file keeps its
    // bytes and time, with nothing left beside it.
    void writableFolder_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("no configApi.ini yet") << false;
        QTest::newRow("configApi.ini there") << true;
    }
    void writableFolder()
    {
        QFETCH(bool, existing);
        test::TempFolder tmp;
        const QByteArray bytes("[BANCO]\r\nTipo=SQLITE\r\n");
        QDateTime modified;
        if (existing) {
            tmp.write(QStringLiteral("configApi.ini"), bytes);
            // Set an hour back so that any rewrite by the check would show as a new modification
            // time.
            const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
            QFile f(tmp.file(QStringLiteral("configApi.ini")));
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
            f.close();
            modified = QFileInfo(f.fileName()).lastModified();
        }

        // An empty answer means the folder is accepted.
        QCOMPARE(QString::fromStdString(ConfigFolderWriteProblem(tmp.path().toStdString())), QString());

        // The check must leave nothing in the folder but what was there before.
        QCOMPARE(Entries(tmp.path()), existing ? QStringList{QStringLiteral("configApi.ini")} : QStringList());
        if (existing) {
            QCOMPARE(tmp.read(QStringLiteral("configApi.ini")), bytes);
            QCOMPARE(QFileInfo(tmp.file(QStringLiteral("configApi.ini"))).lastModified(), modified);
        }
    }

    void refused_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("expected");
        QTest::newRow("read-only mount") << "mount" << "o sistema de arquivos é somente leitura (EROFS)";
        QTest::newRow("folder of root, ordinary user") << "nobody" << "permissão negada (EACCES)";
        QTest::newRow("read-only configApi.ini") << "file0444"
                                                 << "o arquivo configApi.ini existente é somente leitura";
        QTest::newRow("folder missing") << "missing" << "a pasta não existe (ENOENT)";
    }
    void refused()
    {
        QFETCH(QString, setup);
        QFETCH(QString, expected);
        test::TempFolder tmp;
        QString folder = tmp.path();
        const QByteArray bytes("[API]\r\nPorta=8080\r\n");
        // Every case starts with an existing configApi.ini, so each refusal is also checked to
        // leave it untouched.
        tmp.write(QStringLiteral("configApi.ini"), bytes);
        std::unique_ptr<test::ReadOnlyFolder> readOnly;
        QString problem;
        if (setup == u"mount") {
            readOnly = std::make_unique<test::ReadOnlyFolder>(folder);
            QVERIFY2(readOnly->ok(), qPrintable(readOnly->error()));
            problem = QString::fromStdString(ConfigFolderWriteProblem(folder.toStdString()));
        } else if (setup == u"nobody") {
            // As an ordinary user, 0555 refuses writes to the owner. As root, the permission bits
            // do not stop root itself, so the folder is left 0755 and the check runs in a child
            // that has switched user.
            if (::geteuid() != 0)
                QVERIFY(::chmod(folder.toLocal8Bit().constData(), 0555) == 0);
            else
                QVERIFY(::chmod(folder.toLocal8Bit().constData(), 0755) == 0);
            // The mode is restored to 0700 afterwards, so the folder can be listed and its file
            // read in the checks below.
            problem = ProblemAsNobody(folder);
            ::chmod(folder.toLocal8Bit().constData(), 0700);
        } else if (setup == u"file0444") {
            QVERIFY(::chmod(tmp.file(QStringLiteral("configApi.ini")).toLocal8Bit().constData(), 0444) == 0);
            problem = QString::fromStdString(ConfigFolderWriteProblem(folder.toStdString()));
        } else {
            // A folder under the temporary one that was never created, with a non-ASCII name and a
            // trailing slash.
            folder += QStringLiteral("não existe/");
            problem = QString::fromStdString(ConfigFolderWriteProblem(folder.toStdString()));
        }
        readOnly.reset();

        QCOMPARE(problem, expected);
        // Whatever the refusal, the folder holds only the original file with its original bytes.
        QCOMPARE(Entries(tmp.path()), QStringList{QStringLiteral("configApi.ini")});
        QCOMPARE(tmp.read(QStringLiteral("configApi.ini")), bytes);
    }
};

// A QCoreApplication is created without any GUI.
QTEST_GUILESS_MAIN(FolderAccessTest)
#include "test_folder_access.moc"
