/*
 * Tests for writing the API's configApi.ini from connection fields, and for the ProfileIni reader
 * and writer beneath it. Helpers build fixture bytes from files under the source tree,
 * substituting the test folder for @DIR@ and the path separator for @SEP@, then encoding them as
 * Windows-1252, UTF-16 with BOM or UTF-8 with BOM. Each test works in a fresh TempFolder, saves,
 * then compares the file's exact bytes and checks that the folder holds only the expected file, so
 * a leftover temporary copy fails the test. On POSIX, cases that need another user or a file size
 * cap run in a forked child through ErrorInChild.
 */
#include "core/AppPaths.h"
#include "core/ConfigApiIni.h"
#include "core/ConnectionFields.h"
#include "core/Error.h"
#include "core/ProfileIni.h"
#include "support/TempFolder.h"
#include "support/ErrorOf.h"

#include <QDir>
#include <QStringEncoder>
#include <QTest>

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace brivel;

namespace {

// The Windows-1252 bytes of a text whose characters all sit at the same code in Latin-1.
QByteArray Cp1252(const QString& text)
{
    // Codes 0x80 to 0x9F and anything above 0xFF are rejected, because there Windows-1252 and
    // Latin-1 disagree or Latin-1 has no byte, and toLatin1 would no longer give the Windows-1252
    // bytes.
    for (QChar c : text)
        if ((c.unicode() >= 0x80 && c.unicode() < 0xA0) || c.unicode() > 0xFF)
            qFatal("fixture text outside the shared part of Latin-1 and Windows-1252");
    return text.toLatin1();
}

QByteArray Utf16Le(const QString& text)
{
    // WriteBom puts the byte-order mark first, so the bytes start the way the saved UTF-16 files
    // in the tables do.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

QByteArray Utf16Be(const QString& text)
{
    QStringEncoder encoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// EF BB BF is the UTF-8 byte-order mark.
QByteArray Utf8Bom(const QString& text) { return "\xEF\xBB\xBF" + text.toUtf8(); }

// Any name other than "utf16le" and "utf8bom", "cp1252" in the tables included, falls through to
// Windows-1252; no big-endian case is offered here.
QByteArray Encoded(const QString& text, const QString& encoding)
{
    if (encoding == u"utf16le")
        return Utf16Le(text);
    if (encoding == u"utf8bom")
        return Utf8Bom(text);
    return Cp1252(text);
}

// A fixture file (UTF-8, CR LF) with the test folder in place of @DIR@, in the given encoding.
QByteArray Fixture(const QString& name, const QString& folder, const QString& encoding)
{
    // BRIVEL_SOURCE_DIR is joined by string-literal concatenation, so it must be defined as a
    // quoted string at build time.
    const QByteArray raw =
        test::ReadFile(QStringLiteral(BRIVEL_SOURCE_DIR "/tests/core/fixtures/config_api_ini/") + name);
    // An empty read is taken as a missing fixture, so a fixture file cannot be empty.
    if (raw.isEmpty())
        qFatal("missing fixture %s", qPrintable(name));
    // Substitution happens on decoded text before encoding, so the folder path is encoded along
    // with the rest of the file.
    QString text = QString::fromUtf8(raw);
    text.replace(QStringLiteral("@DIR@"), folder);
    text.replace(QStringLiteral("@SEP@"), QString(QChar::fromLatin1(kPathSeparator)));
    return Encoded(text, encoding);
}

// The test folder as the program sees it: native separators, one at the end.
QString NativeFolder(const test::TempFolder& tmp) { return QDir::toNativeSeparators(tmp.path()); }

// kindIndex takes the TTipoBanco value itself, and each string is converted to UTF-8 by
// toStdString.
ConnectionFields Fields(TTipoBanco kind, const QString& database, const QString& server, const QString& port,
                        const QString& user, const QString& password)
{
    ConnectionFields f;
    f.kindIndex = kind;
    f.database = database.toStdString();
    f.servidor = server.toStdString();
    f.porta = port.toStdString();
    f.usuario = user.toStdString();
    f.senha = password.toStdString();
    return f;
}

using brivel::test::ErrorOf;

QStringList Entries(const QString& folder)
{
    // Hidden entries are listed too, sorted by name, so a stray dot-file or temporary copy shows
    // up in the comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Stands for "no file" in the tables (an existing file may be empty).
const QByteArray kNoFile;

#ifndef _WIN32
// Used as both user and group id in the setgid, setuid and chown calls.
constexpr uid_t kNobody = 65534;

// Runs the call in a child process, as "nobody" when asked and we are root (root
// ignores permission bits), and with a cap on the size of files it writes when
// sizeLimit is not 0; returns the Error message the call raised.
template <typename F> QString ErrorInChild(F&& call, bool asNobody, int sizeLimit)
{
    // fds[0] is the read end the parent keeps; fds[1] is the write end the child uses.
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Reported when dropping privileges or setting the cap fails, so such a failure shows up
        // as a mismatch rather than as a pass.
        std::string message = "could not set up the child";
        bool ready = true;
        if (asNobody && ::geteuid() == 0)
            ready = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        if (ready && sizeLimit > 0) {
            // Past the cap write() fails with EFBIG instead of killing the process.
            ::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are set alike, in bytes; the table's 64 lets a write start but
            // not finish the file.
            const rlimit limit{static_cast<rlim_t>(sizeLimit), static_cast<rlim_t>(sizeLimit)};
            ready = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        if (ready)
            message = ErrorOf(call).toStdString();
        const ssize_t written = ::write(fds[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray out;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal or exiting non-zero is reported as a failure, not as the partial
    // text read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("child process failed");
    return QString::fromUtf8(out);
}
#endif

// UTF-8 of the text, with each "\\xHH" replaced by that byte (valid UTF-8 or not).
std::string Raw(const QString& text)
{
    const std::string utf8 = text.toStdString();
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // The test i + 3 < size makes sure both hex digits exist; "A/a\\x3Db=1" thus gives the key
        // shown as "a=b" in that row's message.
        if (utf8.compare(i, 2, "\\x") == 0 && i + 3 < utf8.size()) {
            // stoi in base 16 reads the two digits; a non-hex pair would throw
            // std::invalid_argument.
            out += static_cast<char>(std::stoi(utf8.substr(i + 2, 2), nullptr, 16));
            // Skips 'x' and both digits; the loop's ++i steps past the last one.
            i += 3;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

// Runs a list of operations on a ProfileIni and saves: "-S" erases section S,
// "S/k=v" writes value v under S and key k ("\\xHH" in them stands for a byte).
void Apply(ProfileIni& ini, const QStringList& ops)
{
    for (const QString& op : ops) {
        // A leading '-' marks an erase; the rest is the section name.
        if (op.startsWith(u'-')) {
            ini.EraseSection(Raw(op.mid(1)));
            continue;
        }
        // The section ends at the first '/', the key at the first '=' after it, so a value may
        // hold both characters while a key can hold '=' only through "\\x3D"; "A/x=9" gives
        // section A, key x, value 9.
        const qsizetype slash = op.indexOf(u'/');
        const qsizetype eq = op.indexOf(u'=', slash);
        ini.WriteString(Raw(op.left(slash)), Raw(op.mid(slash + 1, eq - slash - 1)), Raw(op.mid(eq + 1)));
    }
    // Save runs once after all operations, so an Error raised by any of them skips it.
    ini.Save();
}

} // namespace

class ConfigApiIniTest : public QObject {
    Q_OBJECT
private slots:
    void pathBesideExecutable()
    {
        const std::string sep(1, kPathSeparator);
        QCOMPARE(ConfigApiIniPath("dir"), "dir" + sep + "configApi.ini");
        // A folder that already ends in a separator gets no second one.
        QCOMPARE(ConfigApiIniPath("dir" + sep), "dir" + sep + "configApi.ini");
    }

    // Rows give the typed fields, the starting file and its encoding, and the fixture and encoding
    // expected after the save.
    void save_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("before");  // fixture name; empty: no file yet
        QTest::addColumn<QString>("beforeEncoding");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("afterEncoding");

        // An empty "before" means no file exists before the save.
        QTest::newRow("sqlite, new file, empty keys written")
            << tbSQLite << "@DIR@brivel.db" << "" << "" << "" << "" << "" << "" << "sqlite.ini" << "cp1252";
        QTest::newRow("oracle, new file")
            << tbOracle << "VENDAS" << "192.0.2.15" << "1521" << "APIUSR" << "" << "" << "" << "oracle.ini" << "cp1252";
        QTest::newRow("mysql, new file")
            << tbMySQL << "vendas" << "192.0.2.15" << "3306" << "APIUSR" << "s3nha" << "" << "" << "mysql.ini" << "cp1252";
        QTest::newRow("foreign section kept and first, hand-made key dropped")
            << tbFirebird << "/dados/api.fdb" << "192.0.2.15" << "3050" << "SYSDBA" << "masterkey" << "log_before.ini"
            << "cp1252" << "log_after.ini" << "cp1252";
        QTest::newRow("oracle then postgresql, trimmed, inner blanks kept")
            << tbPostgreSQL << "  vendas db  " << " 192.0.2.20 " << " 5432 " << "  api user " << " p  w " << "oracle.ini"
            << "cp1252" << "postgresql.ini" << "cp1252";
        QTest::newRow("UTF-16 file stays UTF-16")
            << tbFirebird << "/dados/api.fdb" << "192.0.2.15" << "3050" << "SYSDBA" << "masterkey" << "log_before.ini"
            << "utf16le" << "log_after.ini" << "utf16le";
        // A character that Windows-1252 cannot hold turns the whole file into UTF-16LE, even
        // though the file started in Windows-1252.
        QTest::newRow("value outside Windows-1252 makes the file UTF-16")
            << tbFirebird << "/dados/api.fdb" << "192.0.2.15" << "3050" << "SYSDBA" << "chave✓€" << "log_before.ini"
            << "cp1252" << "log_unicode.ini" << "utf16le";
        QTest::newRow("UTF-8 file with BOM becomes UTF-16")
            << tbSQLServer << "vendas" << "192.0.2.15" << "1433" << "sa" << "s3nha" << "mysql.ini" << "utf8bom"
            << "sqlserver.ini" << "utf16le";
    }

    void save()
    {
        QFETCH(TTipoBanco, kind);
        QFETCH(QString, database);
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, before);
        QFETCH(QString, beforeEncoding);
        QFETCH(QString, after);
        QFETCH(QString, afterEncoding);

        test::TempFolder tmp;
        const QString folder = NativeFolder(tmp);
        // Otherwise the save must create the file.
        if (!before.isEmpty())
            tmp.write(QStringLiteral("configApi.ini"), Fixture(before, folder, beforeEncoding));

        // The database path gets the same @DIR@ substitution as the fixtures.
        database.replace(QStringLiteral("@DIR@"), folder);
        const std::string path = ConfigApiIniPath(folder.toStdString());
        // The third argument is the program folder, against which bare and relative SQLite names
        // are written in full.
        SaveConfigApiIni(path, Fields(kind, database, server, port, user, password), folder.toStdString());

        QCOMPARE(tmp.read(QStringLiteral("configApi.ini")), Fixture(after, folder, afterEncoding));
        // Only the ini file remains: no backup or temporary copy is left.
        QCOMPARE(Entries(tmp.path()), QStringList{QStringLiteral("configApi.ini")});
    }

    // The connection reaches a named instance on the default port by its name
    // alone; the file keeps the server and port as typed.
    void sqlServerNamedInstanceKeepsTypedPort()
    {
        test::TempFolder tmp;
        const QString folder = NativeFolder(tmp);
        const std::string path = ConfigApiIniPath(folder.toStdString());
        SaveConfigApiIni(path, Fields(tbSQLServer, "VENDAS", "SERVIDOR\\SQLEXPRESS", "1433", "sa", "x"), folder.toStdString());
        const QString text = QString::fromUtf8(tmp.read(QStringLiteral("configApi.ini")));
        // Each "\\" in these literals is one backslash, the same one the server name holds.
        QVERIFY2(text.contains(QStringLiteral("Servidor=SERVIDOR\\SQLEXPRESS\r\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\r\nPorta=1433\r\n")), qPrintable(text));
    }

    // The API reads Banco from wherever it runs: a bare SQLite file is written as
    // the program folder's, an absolute one as typed; other kinds' names stay names.
    void databaseFileWrittenInFull_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");  // @DIR@: the program folder with its separator
        // The blanks around the typed name are trimmed before the folder is put in front.
        QTest::newRow("SQLite, bare name") << tbSQLite << " brivel_rel " << "@DIR@brivel_rel";
        // A relative path is appended to the program folder as typed, its '/' included.
        QTest::newRow("SQLite, relative folder") << tbSQLite << "dados/brivel.db" << "@DIR@dados/brivel.db";
        QTest::newRow("SQLite, absolute") << tbSQLite << "/srv/dados/brivel.db" << "/srv/dados/brivel.db";
        QTest::newRow("PostgreSQL database name") << tbPostgreSQL << "brivel_rel" << "brivel_rel";
    }
    void databaseFileWrittenInFull()
    {
        QFETCH(TTipoBanco, kind);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        test::TempFolder tmp;
        const QString folder = NativeFolder(tmp);
        SaveConfigApiIni(ConfigApiIniPath(folder.toStdString()), Fields(kind, typed, "srv", "5432", "u", "p"),
                         folder.toStdString());
        const QString text = QString::fromUtf8(tmp.read(QStringLiteral("configApi.ini")));
        // WithTrailingSeparator gives the folder with its separator, the form @DIR@ stands for in
        // the table.
        const QString dir = QString::fromStdString(WithTrailingSeparator(folder.toStdString()));
        QVERIFY2(text.contains("\r\nBanco=" + written.replace(QStringLiteral("@DIR@"), dir) + "\r\n"), qPrintable(text));
    }

    void validationFailureLeavesFileAlone_data()
    {
        QTest::addColumn<QByteArray>("before");
        // An existing file with a foreign [LOG] section whose bytes must survive the refusal.
        QTest::newRow("existing file") << QByteArray("[BANCO]\r\nTipo=MYSQL\r\n[LOG]\r\nNivel=2\r\n");
        // kNoFile is null, which tells "no file" apart from a file that exists but is empty.
        QTest::newRow("no file") << kNoFile;
    }

    void validationFailureLeavesFileAlone()
    {
        QFETCH(QByteArray, before);
        test::TempFolder tmp;
        if (!before.isNull())
            tmp.write(QStringLiteral("configApi.ini"), before);
        const std::string path = ConfigApiIniPath(NativeFolder(tmp).toStdString());

        const QString message = ErrorOf([&] {
            // A server of blanks only is refused once trimmed, with the file still as it was.
            SaveConfigApiIni(path, Fields(tbMySQL, "vendas", "  ", "3306", "root", ""), NativeFolder(tmp).toStdString());
        });

        QCOMPARE(message, QStringLiteral("Informe o servidor/IP."));
        // Neither a new file nor a temporary copy may appear.
        QCOMPARE(Entries(tmp.path()), before.isNull() ? QStringList() : QStringList{QStringLiteral("configApi.ini")});
        QCOMPARE(tmp.read(QStringLiteral("configApi.ini")), before);
    }

    void writeRefused_data()
    {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("fileOfNobody");  // when run by root
        QTest::addColumn<bool>("asNobody");      // when run by root
        QTest::addColumn<int>("sizeLimit");      // bytes a write may reach; 0: no cap
        QTest::addColumn<QString>("message");    // %1: the file's path; the reason is the system's text, or ours
        const QString write = QStringLiteral("Não foi possível gravar o arquivo %1: ");
        const QString readOnly = write + QStringLiteral("o arquivo é somente leitura");
        // strerror gives the system's text in the current locale, the form the expected messages
        // use.
        const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("read-only file") << 0444 << 0777 << false << false << 0 << readOnly;
        // Here the writer owns the file, yet the expected message is still the program's read-only
        // text.
        QTest::newRow("read-only file of the writer") << 0444 << 0777 << true << true << 0 << readOnly;
        // Root's 0644 file lets the nobody writer read it but not write it.
        QTest::newRow("file of another user") << 0644 << 0777 << false << true << 0 << write + denied;
        // The file belongs to the writer and is writable by it, so the refusal comes from the
        // folder's mode.
        QTest::newRow("read-only folder") << 0644 << 0555 << true << true << 0 << write + denied;
        // The 64-byte cap makes a write fail with EFBIG partway; the original bytes must remain
        // intact.
        QTest::newRow("write fails midway") << 0644 << 0777 << false << false << 64
                                            << write + QString::fromLocal8Bit(std::strerror(EFBIG));
        // Its other sections unknown, a save would lose them.
        QTest::newRow("file the writer may not read") << 0600 << 0777 << false << true << 0
                                                      << QStringLiteral("Não foi possível ler o arquivo %1: ") + denied;
    }

    void writeRefused()
    {
#ifdef _WIN32
        QSKIP("permission bits and file size caps are POSIX matters");
#else
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(bool, fileOfNobody);
        QFETCH(bool, asNobody);
        QFETCH(int, sizeLimit);
        QFETCH(QString, message);
        const bool root = ::geteuid() == 0;
        // Without root every file belongs to the current user and no child changes user, so only
        // rows whose writer must differ from the file's owner are skipped.
        if (!root && !fileOfNobody && asNobody)
            QSKIP("needs root to own a file that the unprivileged writer may not write");

        test::TempFolder tmp;
        // No native separators here, since this test runs only on POSIX.
        const QString folder = tmp.path();
        const QByteArray before = Fixture(QStringLiteral("log_before.ini"), folder, QStringLiteral("cp1252"));
        tmp.write(QStringLiteral("configApi.ini"), before);
        const std::string path = ConfigApiIniPath(folder.toStdString());
        const std::string dir = folder.toStdString();

        QVERIFY(::chmod(path.c_str(), static_cast<mode_t>(fileMode)) == 0);
        // Only root can hand the file to another user.
        if (root && fileOfNobody)
            QVERIFY(::chown(path.c_str(), kNobody, kNobody) == 0);
        // Done after the fixture is in place, because a 0555 folder would block writing it.
        QVERIFY(::chmod(dir.c_str(), static_cast<mode_t>(folderMode)) == 0);
        // Lets the temporary folder go away even when we are not root.
        struct RestoreMode {
            std::string dir;
            ~RestoreMode() { ::chmod(dir.c_str(), 0700); }
        } restore{dir};

        const ConnectionFields fields = Fields(tbMySQL, "vendas", "192.0.2.15", "3306", "APIUSR", "s3nha");
        auto save = [&] { SaveConfigApiIni(path, fields, dir); };
        // Changing user and capping file size are process-wide, and a setuid away from root cannot
        // be undone, so those cases run in a child.
        const QString error = (asNobody || sizeLimit) ? ErrorInChild(save, asNobody, sizeLimit) : ErrorOf(save);

        // %1 becomes the file's path in the expected message.
        QCOMPARE(error, message.arg(QString::fromStdString(path)));
        QCOMPARE(tmp.read(QStringLiteral("configApi.ini")), before);
        QCOMPARE(Entries(folder), QStringList{QStringLiteral("configApi.ini")});
#endif
    }

    void fileModeAndOwner_data()
    {
        QTest::addColumn<int>("existingMode");  // 0: no file yet
        QTest::addColumn<bool>("existingOfNobody");
        QTest::addColumn<int>("expectedMode");
        // Without root the folder's group is the writer's own, so the group check below then
        // cannot tell the two apart.
        QTest::newRow("new file: owner and the folder's group only") << 0 << false << 0640;
        QTest::newRow("existing file keeps its mode") << 0604 << false << 0604;
        QTest::newRow("existing file keeps its owner and group") << 0644 << true << 0644;
    }

    // The file holds the database password: never readable by everyone unless someone made it so.
    void fileModeAndOwner()
    {
#ifdef _WIN32
        QSKIP("Windows: a new file inherits the folder's ACL");
#else
        QFETCH(int, existingMode);
        QFETCH(bool, existingOfNobody);
        QFETCH(int, expectedMode);
        const bool root = ::geteuid() == 0;
        if (existingOfNobody && !root)
            QSKIP("needs root to give the file to another user");

        test::TempFolder tmp;
        const std::string dir = tmp.path().toStdString();
        // A folder group other than the writer's, to see whose group the file takes.
        if (root)
            QVERIFY(::chown(dir.c_str(), static_cast<uid_t>(-1), kNobody) == 0);
        struct stat folder {};
        QVERIFY(::stat(dir.c_str(), &folder) == 0);
        const std::string path = ConfigApiIniPath(dir);
        // An existingMode of 0 means no file before the save.
        if (existingMode) {
            tmp.write(QStringLiteral("configApi.ini"), QByteArray("[LOG]\r\nNivel=2\r\n"));
            QVERIFY(::chmod(path.c_str(), static_cast<mode_t>(existingMode)) == 0);
            if (existingOfNobody)
                QVERIFY(::chown(path.c_str(), kNobody, kNobody) == 0);
        }
        struct stat before {};
        const bool existed = ::stat(path.c_str(), &before) == 0;

        // The process's umask must not be what makes the mode right.
        const mode_t oldMask = ::umask(0);
        const QString message = ErrorOf([&] {
            SaveConfigApiIni(path, Fields(tbMySQL, "vendas", "192.0.2.15", "3306", "APIUSR", "s3nha"), dir);
        });
        ::umask(oldMask);
        // A null message means no Error was raised.
        QVERIFY2(message.isNull(), qPrintable(message));

        struct stat after {};
        QVERIFY(::stat(path.c_str(), &after) == 0);
        // Masking with 07777 keeps the setuid, setgid and sticky bits, so none of them may appear
        // either.
        QCOMPARE(int(after.st_mode & 07777), expectedMode);
        // A new file belongs to the writer; an existing one keeps its owner even when root
        // rewrites it.
        QCOMPARE(after.st_uid, existed ? before.st_uid : ::geteuid());
        // A new file takes the folder's group rather than the writer's.
        QCOMPARE(after.st_gid, existed ? before.st_gid : folder.st_gid);
        QCOMPARE(Entries(tmp.path()), QStringList{QStringLiteral("configApi.ini")});
#endif
    }

    void profileIni_data()
    {
        QTest::addColumn<QByteArray>("before");  // kNoFile: no file
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QByteArray>("after");  // kNoFile: still no file
        QTest::addColumn<QString>("error");     // the file then stays as it was

        QTest::newRow("existing key replaced in place")
            << QByteArray("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n") << QStringList{"A/x=9"}
            << QByteArray("[A]\r\nx=9\r\ny=2\r\n[B]\r\nz=3\r\n") << "";
        // The blanks around the key and value are not kept, while the key keeps the file's
        // spelling.
        QTest::newRow("names match case-insensitively, the file's spelling stays")
            << QByteArray("[Banco]\r\n  TIPO = old\r\n") << QStringList{"BANCO/tipo=new"}
            << QByteArray("[Banco]\r\nTIPO=new\r\n") << "";
        // The file's section is single-byte text and the operation's name is UTF-8, yet they match
        // without regard to case.
        QTest::newRow("accented names match case-insensitively")
            << QByteArray("[SE\xC7\xC3O]\r\nchave=1\r\n") << QStringList{"seção/CHAVE=2"}
            << QByteArray("[SE\xC7\xC3O]\r\nchave=2\r\n") << "";
        // The whole line "flag" is the key, and the write appends "=1" to it.
        QTest::newRow("a line without = is a key")
            << QByteArray("[A]\r\nflag\r\n") << QStringList{"A/flag=1"} << QByteArray("[A]\r\nflag=1\r\n") << "";
        // The new key goes right after the section's last entry, ahead of the blank line.
        QTest::newRow("new key after the section's last entry, blank line kept before the next")
            << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\n") << QStringList{"A/y=2"}
            << QByteArray("[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\n") << "";
        // The unterminated last line gets CR LF before the new section is appended.
        QTest::newRow("new section at the end, unterminated last line ended")
            << QByteArray("[A]\r\nx=1") << QStringList{"C/k=v", "C/l=w"}
            << QByteArray("[A]\r\nx=1\r\n[C]\r\nk=v\r\nl=w\r\n") << "";
        // Only added lines use CR LF; existing lines keep their LF ends.
        QTest::newRow("other lines keep their LF ends")
            << QByteArray("[L]\nk=v\n") << QStringList{"A/x=1"} << QByteArray("[L]\nk=v\n[A]\r\nx=1\r\n") << "";
        // Erasing removes everything from the header to the next one, comments and blank lines
        // included; the later "[a]" survives.
        QTest::newRow("erase takes comments and blank lines, first section of the name only")
            << QByteArray("[A]\r\n;c\r\nx=1\r\n\r\n[B]\r\ny=2\r\n[a]\r\nx=3\r\n") << QStringList{"-A"}
            << QByteArray("[B]\r\ny=2\r\n[a]\r\nx=3\r\n") << "";
        // Nothing changes, so no line end is added to the unterminated last line either.
        QTest::newRow("erasing a missing section changes nothing")
            << QByteArray("[A]\nx=1") << QStringList{"-B"} << QByteArray("[A]\nx=1") << "";
        // With nothing to write and no file, Save creates none.
        QTest::newRow("erasing in a missing file creates none") << kNoFile << QStringList{"-B"} << kNoFile << "";
        // What GetPrivateProfileString reads back must be the value given: it strips
        // blanks around a value, then one pair of matching quotes around it.
        QTest::newRow("values the reader would change are quoted, all others written as given")
            << kNoFile
            << QStringList{"A/a= \"a=b\" ;c ", "A/b='q'", "A/c=\"x\"", "A/d=\"", "A/e=\u00A0nbsp", "A/f='open",
                           "A/g=a;b=c#d[e]", "A/h=\"a'", "A/i=in ner"}
            << QByteArray("[A]\r\na=\" \"a=b\" ;c \"\r\nb=\"'q'\"\r\nc=\"\"x\"\"\r\nd=\"\"\"\r\ne=\"\xA0nbsp\"\r\n"
                          "f='open\r\ng=a;b=c#d[e]\r\nh=\"a'\r\ni=in ner\r\n")
            << "";
        // Raw turns "\\x00" into a NUL byte; the row's after is unused, since an error means the
        // file must equal before.
        QTest::newRow("NUL in a value refused")
            << QByteArray("[A]\r\nx=1\r\n") << QStringList{"A/x=a\\x00b"} << QByteArray() << "Texto inválido em [A] x";
        // The bytes the row names as an overlong line feed are refused as invalid, so they can
        // never turn "[API]" into a new section.
        QTest::newRow("overlong line feed in a value refused, never decoded into a new section")
            << QByteArray("[A]\r\nx=1\r\n") << QStringList{"A/x=1\\xC0\\x8A[API]"} << QByteArray()
            << "Texto inválido em [A] x";
        // The message shows "?" in place of the malformed key.
        QTest::newRow("malformed UTF-8 in a key refused, not shown")
            << kNoFile << QStringList{"A/k\\xED\\xA0\\x80=1"} << QByteArray() << "Texto inválido em [A] ?";
        // Keys the file cannot carry: read back as another key, a comment, or with the value "]" a section.
        QTest::newRow("key holding = refused")
            << QByteArray("[A]\r\nx=1\r\n") << QStringList{"A/a\\x3Db=1"} << QByteArray() << "Chave não permitida em [A]: a=b";
        // A blank before ';' does not save the key; the message keeps it, hence the two spaces.
        QTest::newRow("key starting with ; refused")
            << kNoFile << QStringList{"A/ ;c=1"} << QByteArray() << "Chave não permitida em [A]:  ;c";
        // "[s=]" splits at the first '=', giving the key "[s" and the value "]".
        QTest::newRow("key starting with [ refused")
            << kNoFile << QStringList{"A/[s=]"} << QByteArray() << "Chave não permitida em [A]: [s";
        // The op holds a real CR here, not a "\\x" escape.
        QTest::newRow("CR in a value refused")
            << QByteArray("[A]\r\nx=1\r\n") << QStringList{"A/x=1\r[B]"} << QByteArray() << "Quebra de linha não permitida em [A] x";
        QTest::newRow("LF in a key refused")
            << QByteArray("[A]\r\nx=1\r\n") << QStringList{"A/k\nz=1"} << QByteArray() << "Quebra de linha não permitida em [A] k\nz";
        // The '/' split comes first, so the section is "A\n[B" and the key "k".
        QTest::newRow("LF in a section refused")
            << kNoFile << QStringList{"A\n[B/k=v"} << QByteArray() << "Quebra de linha não permitida em [A\n[B] k";

        // Encodings.
        QByteArray allHigh;
        // allHigh holds every byte from 0x80 to 0xFF once, 128 in all.
        for (int b = 0x80; b <= 0xFF; ++b)
            allHigh += static_cast<char>(b);
        QTest::newRow("new file in Windows-1252")
            << kNoFile << QStringList{"A/k=ação €Šœ"} << QByteArray("[A]\r\nk=a\xE7\xE3o \x80\x8A\x9C\r\n") << "";
        // The single-byte part already in the file comes back byte for byte, with only the new
        // section added.
        QTest::newRow("single-byte file keeps every byte")
            << QByteArray("[LOG]\r\nraw=" + allHigh + "\r\n") << QStringList{"A/k=é"}
            << QByteArray("[LOG]\r\nraw=" + allHigh + "\r\n[A]\r\nk=\xE9\r\n") << "";
        // The existing bytes are carried over as the characters shown in the expected text, and
        // every line, old and new, is re-encoded.
        QTest::newRow("text outside Windows-1252 turns the whole file into UTF-16LE")
            << QByteArray("[LOG]\r\nraw=\x80\x81\xE9\r\n") << QStringList{"A/k=日本 Ω"}
            << Utf16Le(QStringLiteral("[LOG]\r\nraw=€\u0081é\r\n[A]\r\nk=日本 Ω\r\n")) << "";
        QTest::newRow("UTF-16LE file stays UTF-16LE")
            << Utf16Le(QStringLiteral("[LOG]\r\nnota=日本\r\n")) << QStringList{"A/k=x"}
            << Utf16Le(QStringLiteral("[LOG]\r\nnota=日本\r\n[A]\r\nk=x\r\n")) << "";
        // The stray byte after the last complete UTF-16 unit is written back after the new text.
        QTest::newRow("odd last byte of a UTF-16 file kept")
            << Utf16Le(QStringLiteral("[A]\r\nk=1\r\n")) + '\x07' << QStringList{"A/k=2"}
            << Utf16Le(QStringLiteral("[A]\r\nk=2\r\n")) + '\x07' << "";
        // The lower-case section and upper-case key in the op find the file's "[A]" and "k", and
        // both keep the file's spelling.
        QTest::newRow("UTF-16BE file stays UTF-16BE")
            << Utf16Be(QStringLiteral("[A]\r\nk=1\r\n")) << QStringList{"a/K=ç"}
            << Utf16Be(QStringLiteral("[A]\r\nk=ç\r\n")) << "";
        // Each malformed sequence becomes U+FFFD, so "[API]" stays inside the value of x rather
        // than starting a section.
        QTest::newRow("malformed bytes of a UTF-8 file with BOM are kept as U+FFFD, not decoded")
            << QByteArray("\xEF\xBB\xBF[LOG]\r\nx=\xC0\x8A[API]\xE2\x82\r\n") << QStringList{"A/k=1"}
            << Utf16Le(QStringLiteral("[LOG]\r\nx=\uFFFD\uFFFD[API]\uFFFD\r\n[A]\r\nk=1\r\n")) << "";
        QTest::newRow("UTF-8 file with BOM is written as UTF-16LE")
            << Utf8Bom(QStringLiteral("[LOG]\r\nnota=日本\r\n")) << QStringList{"A/k=ç"}
            << Utf16Le(QStringLiteral("[LOG]\r\nnota=日本\r\n[A]\r\nk=ç\r\n")) << "";
    }

    void profileIni()
    {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, ops);
        QFETCH(QByteArray, after);
        QFETCH(QString, error);

        test::TempFolder tmp;
        if (!before.isNull())
            tmp.write(QStringLiteral("p.ini"), before);
        // The path is built even when no file exists, to check that none is created.
        const std::string path = tmp.file(QStringLiteral("p.ini")).toStdString();

        const QString message = ErrorOf([&] {
            // ProfileIni is built inside the lambda, so an Error raised while reading the file is
            // caught too.
            ProfileIni ini(path);
            Apply(ini, ops);
        });

        QCOMPARE(message, error);
        // After an error the file must equal before; a null expected array means no file at all.
        const QByteArray expected = error.isEmpty() ? after : before;
        QCOMPARE(Entries(tmp.path()), expected.isNull() ? QStringList() : QStringList{QStringLiteral("p.ini")});
        QCOMPARE(tmp.read(QStringLiteral("p.ini")), expected);
    }
};

QTEST_APPLESS_MAIN(ConfigApiIniTest)
#include "test_config_api_ini.moc"
