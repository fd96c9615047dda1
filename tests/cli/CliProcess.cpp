/*
 * Helpers for tests that run the command-line program as a child process and read back what it
 * printed. Cli copies the built binary into a temporary folder, which then is its executable
 * folder, and run starts it with empty standard input and a chosen environment. CliRun holds the
 * exit code and both output streams, and parses the JSON on standard output and the log lines on
 * standard error. LinkLibpq and ConnectionArgs prepare the folder and the arguments that CliTarget
 * combines.
 */
#include "CliProcess.h"

#include "core/DbKind.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace brivel::test {

QStringList CliRun::messages() const
{
    // A log line starts with a day/month/year date, a time and " - "; lines without that prefix
    // are dropped, and the prefix is removed from the rest.
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - "));
    QStringList out;
    for (const QString& line : QString::fromUtf8(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.contains(stamp))
            out << QString(line).remove(stamp);
    return out;
}

// Output that is not a JSON object gives an empty object, so its lookups return undefined values.
QJsonObject CliRun::json() const { return QJsonDocument::fromJson(out).object(); }

Cli::Cli(const TempFolder& folder) : exe_(folder.file(QStringLiteral("setupbriveldb-cli")))
{
    // The old copy is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(exe_);
    if (!QFile::copy(QStringLiteral(BRIVEL_CLI), exe_))
        qFatal("could not copy the program into the test folder");
    QFile::setPermissions(exe_, QFile::permissions(exe_) | QFile::ExeOwner);
}

QProcessEnvironment Cli::CleanEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the password is removed, so a run sees BRIVEL_SENHA only when a test puts it into the
    // environment.
    env.remove(QStringLiteral("BRIVEL_SENHA"));
    return env;
}

CliRun Cli::run(const QStringList& args, const QProcessEnvironment& env) const
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(exe_, args);
    CliRun r;
    // Two minutes at most; on timeout the process is killed, code stays -1 and err holds a marker
    // text instead of the output.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not end in time";
        return r;
    }
    // A crash gives -1 instead of an exit code.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void LinkLibpq(const TempFolder& folder)
{
    // symLinkTarget is empty when the build folder has no such link; the fixed system path is used
    // then.
    const QString built = QFileInfo(QStringLiteral(BRIVEL_BINARY_DIR "/src/libpq.so.5")).symLinkTarget();
    const QString target = built.isEmpty() ? QStringLiteral("/usr/lib/x86_64-linux-gnu/libpq.so.5") : built;
    // The old link is removed first because QFile::link does not replace an existing file.
    QFile::remove(folder.file(QStringLiteral("libpq.so.5")));
    QFile::link(target, folder.file(QStringLiteral("libpq.so.5")));
}

QStringList ConnectionArgs(TTipoBanco kind, const QString& server, const QString& port, const QString& database,
                           const QString& user)
{
    QStringList a{QStringLiteral("--tipo"), QString::fromUtf8(ConfigName(kind)),
                  QStringLiteral("--banco"), database};
    // SQLite takes only the type and the database file; the server kinds add server, port and
    // user.
    if (kind == tbSQLite)
        return a;
    return a + QStringList{QStringLiteral("--servidor"), server, QStringLiteral("--porta"), port,
                           QStringLiteral("--usuario"), user};
}

} // namespace brivel::test
