// The line that follows a failure's own text and names its likely cause, on the
// real servers (and the SQL Server and Oracle stand-ins where they produce the
// failure): recognised by the client library's codes, after the server's text,
// which stays as the library gave it.
#include "core/ConnectionDefinition.h"
#include "core/ConnectionFields.h"
#include "core/FailureHint.h"
#include "core/LocalClients.h"
#include "db/AdapterFactories.h"
#include "db/Connection.h"
#include "db/ClientLibrary.h"
#include "db/DriverLink.h"
#include "db/mysql/MySqlFailure.h"
#include "db/sqlserver/OdbcApi.h"
#include "support/DbFixtures.h"
#include "support/KindTargets.h"
#include "support/ReadOnlyFolder.h"

#include <QRandomGenerator>
#include <QTest>

#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace brivel;
using namespace brivel::test;

namespace {

// A name under the .invalid domain never resolves, so the host lookup fails.
const char* const kUnknownHost = "brivel-nao-existe.invalid";
// The statement the privilege cases run once connected, unless TakePrivilegeAway replaces it.
const char* const kCreateTable = "CREATE TABLE BRIVEL_T (ID INTEGER)";

std::string S(const QString& s) { return s.toStdString(); }

// Appends a random number between 1000000 and 9999999, for example "brivel_sp4820193", so users
// made by earlier runs on the same server do not clash.
QString NewName(const char* prefix)
{
    return QString::fromLatin1(prefix) + QString::number(QRandomGenerator::global()->bounded(1000000, 9999999));
}

int LoopbackSocket(quint16 port, bool listening)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof addr;
    const bool ok = fd >= 0 &&
                    (listening ? ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                                     ::listen(fd, 4) == 0 &&
                                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0
                               : ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
    if (!ok && fd >= 0)
        ::close(fd);
    return ok ? fd : -1;
}

// Reads what is there within two seconds, up to `size` bytes; what was read.
QByteArray ReadSome(int fd, size_t size)
{
    // Each round waits up to two seconds for data, so the total can run longer. The loop stops on
    // a timeout, an error or the end of the stream, and returns whatever was read so far.
    QByteArray out;
    while (out.size() < qsizetype(size)) {
        pollfd pfd{fd, POLLIN, 0};
        char buffer[4096];
        if (::poll(&pfd, 1, 2000) <= 0)
            break;
        // Never asks for more than remains of `size`.
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, size - size_t(out.size())));
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

// A server that greets the client as the MariaDB test server does (its own
// greeting, fetched first), reads the client's login and closes the connection:
// a server lost in the middle of the login.
class LoginCutServer {
public:
    // Fetches the real server's first packet: a 4-byte header, then as many bytes as the header's
    // length says. It then listens on a port the system picks and starts serving clients on a
    // thread.
    explicit LoginCutServer(const MariaDbServer& real)
    {
        const int fd = LoopbackSocket(real.port.toUShort(), false);
        if (fd < 0)
            return;
        const QByteArray header = ReadSome(fd, 4);
        if (header.size() == 4) {
            // The first three header bytes are a little-endian length: for example 0x4A, 0x00,
            // 0x00 gives 74 bytes to read after the header.
            const size_t length = uchar(header[0]) | uchar(header[1]) << 8 | uchar(header[2]) << 16;
            greeting_ = header + ReadSome(fd, length);
        }
        ::close(fd);
        // Port 0 makes the system choose; getsockname then reads back the port it gave.
        listener_ = LoopbackSocket(0, true);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        if (listener_ >= 0 && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // Sets the stop flag that run checks every 50 ms, joins, and only then closes the listener, so
    // the thread never polls a closed descriptor.
    ~LoginCutServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    // Gives 0 unless a greeting longer than its header was fetched; Prepare treats 0 as a failure
    // to start.
    quint16 port() const { return greeting_.size() > 4 ? port_ : 0; }

private:
    // Each client gets the copied greeting. Up to 4 bytes of its login are read, and then the
    // socket is closed, so the client loses the server in the middle of the login. The 50 ms poll
    // lets a stop be noticed quickly.
    void run()
    {
        while (!stop_) {
            pollfd pfd{listener_, POLLIN, 0};
            if (::poll(&pfd, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // When the greeting cannot be written whole, the client is closed at once.
            if (::write(fd, greeting_.constData(), size_t(greeting_.size())) == greeting_.size())
                ReadSome(fd, 4);  // the login's first bytes
            ::close(fd);
        }
    }
    QByteArray greeting_;
    int listener_ = -1;
    quint16 port_ = 0;
    // Atomic because the destructor writes it while run reads it on the other thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A fresh database of the kind, reached with one thing spoilt, and what runs once connected.
struct Attempt {
    KindTarget target;
    std::string afterOpen;
    std::string queryAfterOpen;  // run as the existence and seed-row queries run (one parameter, :X)
    std::unique_ptr<ReadOnlyFolder> readOnly;
    std::unique_ptr<LoginCutServer> loginCut;
};

// A user without the right to create tables (or a place where none can be written).
Outcome TakePrivilegeAway(Attempt& a)
{
    KindTarget& t = a.target;
    a.afterOpen = kCreateTable;
    switch (t.kind) {
    case tbPostgreSQL:
        a.afterOpen = "CREATE TABLE pg_catalog.BRIVEL_T (ID INTEGER)";  // no one may, not even the owner
        return {};
    // MySQL: a new user with SELECT only on the test database, so its CREATE TABLE is denied; the
    // fields switch to that user.
    case tbMySQL: {
        const QString user = NewName("brivel_sp");
        const QString sql = QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'sem-priv-1'; "
                                           "GRANT SELECT ON `%2`.* TO '%1'@'%';")
                                .arg(user, t.database);
        if (auto o = RunMariaDbSql(t.maria, t.database, sql); !o)
            return o;
        t.fields.usuario = S(user);
        t.fields.senha = "sem-priv-1";
        return {};
    }
    // SQLite: a table is created first, so the file exists, and then the folder is made read-only,
    // so the later CREATE fails as a write to a read-only database.
    case tbSQLite:
        if (auto o = RunSqliteSql(t.database, QStringLiteral("CREATE TABLE X (ID INTEGER);")); !o)
            return o;
        a.readOnly = std::make_unique<ReadOnlyFolder>(t.folder->path());
        return a.readOnly->ok() ? Outcome{} : Outcome::Fail(a.readOnly->error());
    // Kinds without a privilege case fail the row instead of running unspoiled.
    default: return Outcome::Fail(QStringLiteral("no privilege case for this kind"));
    }
}

// A MariaDB user who may read one table of the database but not the one queried.
Outcome TakeQueryPrivilegeAway(Attempt& a)
{
    KindTarget& t = a.target;
    const QString user = NewName("brivel_sq");
    const QString sql = QStringLiteral("CREATE TABLE OUTRA (X INTEGER); CREATE TABLE LIDA (X INTEGER); "
                                       "CREATE USER '%1'@'%' IDENTIFIED BY 'sem-priv-1'; "
                                       "GRANT SELECT ON `%2`.OUTRA TO '%1'@'%';")
                            .arg(user, t.database);
    if (auto o = RunMariaDbSql(t.maria, t.database, sql); !o)
        return o;
    t.fields.usuario = S(user);
    t.fields.senha = "sem-priv-1";
    a.queryAfterOpen = "SELECT COUNT(*) QTD FROM LIDA WHERE X = :X";
    return {};
}

// The stand-in refuses any password but "tiger" and knows no host "nowhere".
Outcome Prepare(const QString& kind, const QString& what, Attempt& a)
{
    if (auto o = PrepareTarget(kind, a.target); !o)
        return o;
    KindTarget& t = a.target;
    ConnectionFields& f = t.fields;
    if (what == "login") {
        // Firebird gets a different wrong password from the other kinds.
        f.senha = t.kind == tbFirebird ? "Errada42" : "Senha-Errada-42";
    } else if (what == "database") {
        if (t.kind == tbFirebird)
            f.database = S(t.fb.dataDir + QStringLiteral("/nao_existe.fdb"));
        else if (t.kind == tbSQLite)
            f.database = S(t.folder->file("pasta_que_nao_existe/brivel.db"));
        else
            f.database = "brivel_nao_existe";
    } else if (what == "listening") {
        // FreePort gives a port with nothing listening, so the connect is refused.
        f.porta = S(QString::number(FreePort()));
    } else if (what == "host") {
        f.servidor = t.kind == tbOracle ? "nowhere" : kUnknownHost;
    } else if (what == "privilege") {
        return TakePrivilegeAway(a);
    } else if (what == "login cut") {
        a.loginCut = std::make_unique<LoginCutServer>(t.maria);
        // Port 0 means the greeting could not be fetched from the MariaDB server.
        if (a.loginCut->port() == 0)
            return Outcome::Fail(QStringLiteral("the login-cutting server could not start"));
        f.porta = S(QString::number(a.loginCut->port()));
    } else if (what == "query privilege") {
        return TakeQueryPrivilegeAway(a);
    }
    return {};
}

} // namespace

class FailureHintsTest : public QObject {
    Q_OBJECT

private slots:
    // `cause` is stored as an int; row() casts the FailureCause, and the test compares the two as
    // ints.
    void hintFollowsTheServersText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("cause");
        // A piece of the library's or server's own text, which must stay in the message.
        QTest::addColumn<QString>("ownText");
        const auto row = [](const char* kind, const char* what, FailureCause cause, const char* ownText) {
            QTest::addRow("%s %s", kind, what) << kind << what << static_cast<int>(cause) << ownText;
        };
        row("postgresql", "login", FailureCause::Login, "password authentication failed for user");
        row("postgresql", "database", FailureCause::DatabaseNotFound, "database \"brivel_nao_existe\" does not exist");
        row("postgresql", "listening", FailureCause::NothingListening, "Connection refused");
        row("postgresql", "host", FailureCause::HostNotFound, kUnknownHost);
        row("postgresql", "privilege", FailureCause::NoPrivilege, "permission denied for schema pg_catalog");
        row("mysql", "login", FailureCause::Login, "Access denied for user");
        row("mysql", "database", FailureCause::DatabaseNotFound, "Unknown database 'brivel_nao_existe'");
        row("mysql", "listening", FailureCause::NothingListening, "Can't connect to server on '127.0.0.1'");
        row("mysql", "host", FailureCause::HostNotFound, kUnknownHost);
        row("mysql", "privilege", FailureCause::NoPrivilege, "CREATE command denied");
        // The stale system error the library adds (10061 on Windows) reads as "refused": it is no answer.
        row("mysql", "login cut", FailureCause::Timeout, "reading authorization packet");
        row("mysql", "query privilege", FailureCause::NoPrivilege, "SELECT command denied");
        row("firebird", "login", FailureCause::Login, "Your user name and password are not defined");
        row("firebird", "database", FailureCause::DatabaseNotFound, "nao_existe.fdb");
        row("firebird", "listening", FailureCause::NothingListening, "Unable to complete network request");
        row("firebird", "host", FailureCause::HostNotFound, kUnknownHost);
        row("sqlite", "database", FailureCause::DatabaseNotFound, "unable to open database file");
        row("sqlite", "privilege", FailureCause::NoPrivilege, "attempt to write a readonly database");
        row("oracle", "login", FailureCause::Login, "ORA-01017: invalid username/password; logon denied");
        row("oracle", "host", FailureCause::HostNotFound, "ORA-12545");
    }

    // Opens the connection, then runs the statement and the query, if any. Reaching QFAIL means
    // nothing failed, so the row fails.
    void hintFollowsTheServersText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QFETCH(int, cause);
        QFETCH(QString, ownText);
        Attempt a;
        BRIVEL_REQUIRE(Prepare(kind, what, a));
        // The definition is taken from the same fields the connection uses, so FailureHint
        // rebuilds the very line the error should end with.
        const ConnectionDefinition def = DefinitionFor(a.target.fields);
        const auto connection = a.target.connection();
        db::Connection& c = *connection;

        FailureCause seen = FailureCause::Unknown;
        QString message;
        try {
            c.open();
            if (!a.afterOpen.empty())
                c.execSQL(a.afterOpen);
            if (!a.queryAfterOpen.empty())
                c.queryInt(a.queryAfterOpen, "X", "1", "QTD");
            QFAIL("no failure");
        } catch (const Error& e) {
            seen = e.cause();
            message = QString::fromUtf8(e.what());
        }
        QVERIFY2(static_cast<int>(seen) == cause, qPrintable(message));
        // The library's text first, untouched; then the hint, once, as the last line.
        const QString hint = QString::fromStdString(FailureHint(seen, def));
        // The hint must be the last line, after CRLF. Since `own` is later checked to hold no
        // "Causa provável", it also appears only once.
        QVERIFY2(message.endsWith(QStringLiteral("\r\n") + hint), qPrintable(message));
        // `own` is everything before the CRLF and the hint; the 2 counts the "\r\n".
        const QString own = message.left(message.size() - hint.size() - 2);
        QVERIFY2(own.contains(ownText), qPrintable(message));
        QVERIFY2(!own.contains(QStringLiteral("Causa provável")), qPrintable(message));
        if (kind == "postgresql") {
            // Nothing of libpq's verbose form, which the code is read from, is left.
            QVERIFY2(!own.contains(QRegularExpression(QStringLiteral(":  [0-9A-Z]{5}: "))), qPrintable(own));
            QVERIFY2(!own.contains(QStringLiteral("LOCATION")), qPrintable(own));
        }
        // Where nothing listens, the hint names both the host and the port.
        if (what == "listening")
            QVERIFY2(hint.contains(QStringLiteral("127.0.0.1:") + QString::fromStdString(a.target.fields.porta)),
                     qPrintable(hint));
        if (what == "host")
            QVERIFY2(hint.contains(QString::fromStdString(a.target.fields.servidor)), qPrintable(hint));
    }

    // SQL Server's SQLSTATEs and native numbers, which the ODBC stand-in (a
    // PostgreSQL driver) does not give: as the Microsoft and FreeTDS drivers report them.
    void sqlServerCodes_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("native");
        QTest::addColumn<int>("cause");
        QTest::newRow("login failed") << "28000" << 18456 << int(FailureCause::Login);
        QTest::newRow("login timeout") << "HYT00" << 0 << int(FailureCause::Timeout);
        QTest::newRow("host unknown") << "08001" << 11001 << int(FailureCause::HostNotFound);
        QTest::newRow("refused") << "08001" << 10061 << int(FailureCause::NothingListening);
        QTest::newRow("other network failure") << "08001" << 53 << int(FailureCause::Unknown);
        QTest::newRow("database unknown") << "42000" << 4060 << int(FailureCause::DatabaseNotFound);
        QTest::newRow("CREATE TABLE denied") << "42000" << 262 << int(FailureCause::NoPrivilege);
        QTest::newRow("syntax error") << "42000" << 102 << int(FailureCause::Unknown);
    }
    void sqlServerCodes()
    {
        QFETCH(QString, state);
        QFETCH(int, native);
        QFETCH(int, cause);
        QCOMPARE(static_cast<int>(db::odbc::CauseOf(state.toStdString(), native)), cause);
    }

    // MySQL's client codes; the library's system error in the text counts only for a refused connect.
    void mySqlCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("login");
        QTest::addColumn<int>("cause");
        QTest::newRow("refused") << 2003 << "Can't connect to server on '10.0.0.1' (111)" << true
                                 << int(FailureCause::NothingListening);
        QTest::newRow("connect timed out") << 2003 << "Can't connect to server on '10.0.0.1' (10060)" << true
                                           << int(FailureCause::Timeout);
        QTest::newRow("login cut, stale 10061") << 2013
                                                << "Lost connection to server at 'reading authorization packet', "
                                                   "system error: 10061"
                                                << true << int(FailureCause::Timeout);
        QTest::newRow("lost during a statement") << 2013 << "Lost connection to server during query" << false
                                                 << int(FailureCause::Unknown);
        QTest::newRow("TLS refused") << 2026 << "TLS/SSL error: self-signed certificate" << true
                                     << int(FailureCause::UntrustedCertificate);
    }
    void mySqlCodes()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(bool, login);
        QFETCH(int, cause);
        QCOMPARE(int(db::MySqlFailureCause(unsigned(code), text.toStdString(), login)), cause);
    }

    // Connector/C 3.4 (MariaDB 11.4's client) verifies the server's certificate by
    // default. Debian's Connector/C is asked to here, against the test server's
    // self-signed certificate: its failure is recognised and explained.
    void mySqlUntrustedCertificate()
    {
        MariaDbServer s;
        BRIVEL_REQUIRE(ReadMariaDbServer(s));
        const auto lib = db::ClientLibrary::Load({"libmariadb.so.3"}, "MariaDB");
        decltype(&mysql_init) init;
        decltype(&mysql_options) options;
        decltype(&mysql_real_connect) realConnect;
        decltype(&mysql_errno) errnum;
        decltype(&mysql_error) error;
        decltype(&mysql_close) close;
        lib->resolve(init, "mysql_init");
        lib->resolve(options, "mysql_options");
        lib->resolve(realConnect, "mysql_real_connect");
        lib->resolve(errnum, "mysql_errno");
        lib->resolve(error, "mysql_error");
        lib->resolve(close, "mysql_close");
        MYSQL* m = init(nullptr);
        QVERIFY(m);
        // Asks for server-certificate verification, requires TLS and forces TCP before connecting.
        const my_bool on = 1;
        const unsigned int protocol = MYSQL_PROTOCOL_TCP;
        QCOMPARE(options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on), 0);
        QCOMPARE(options(m, MYSQL_OPT_SSL_ENFORCE, &on), 0);
        QCOMPARE(options(m, MYSQL_OPT_PROTOCOL, &protocol), 0);
        const bool connected = realConnect(m, S(s.host).c_str(), S(s.user).c_str(), S(s.password).c_str(), nullptr,
                                           s.port.toUInt(), nullptr, 0) != nullptr;
        // The code and text are read before close, because close frees the handle.
        const unsigned int code = errnum(m);
        const QString text = QString::fromUtf8(error(m));
        close(m);
        QVERIFY2(!connected, "the self-signed certificate was accepted");
        qInfo("%u: %s", code, qPrintable(text));
        // true marks the failure as one that happened during the connect.
        const FailureCause cause = db::MySqlFailureCause(code, text.toStdString(), true);
        QVERIFY2(cause == FailureCause::UntrustedCertificate, qPrintable(text));
        // The field order is kind, server, database, port, user, password, as in the rows below.
        const ConnectionFields f{int(tbMySQL), S(s.host), "", S(s.port), S(s.user), S(s.password)};
        const QString hint = QString::fromStdString(FailureHint(cause, DefinitionFor(f)));
        QVERIFY2(hint.startsWith(QStringLiteral("Causa provável: a conexão segura (TLS) com %1:%2 falhou")
                                     .arg(s.host, s.port)),
                 qPrintable(hint));
    }

    // Failures whose cause the codes do not tell get no line of ours.
    void noHintWithoutAKnownCause()
    {
        PgServer s;
        BRIVEL_REQUIRE(ReadPgServer(s));
        db::Connection c;
        DefinePg(c, s, s.database, s.password);
        BRIVEL_OK(c.open());
        const QString message = ErrorOf([&] { c.execSQL("SELEC 1"); });
        QVERIFY2(message.contains(QStringLiteral("syntax error")), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("Causa provável")), qPrintable(message));
    }

    // Each kind's default port is named when none was typed; Oracle's comes from its descriptor.
    void hintNamesTheAddressReached_data()
    {
        QTest::addColumn<TTipoBanco>("kind");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::newRow("typed port") << tbPostgreSQL << "6543" << "db.local:6543";
        QTest::newRow("PostgreSQL default") << tbPostgreSQL << "" << "db.local:5432";
        QTest::newRow("MySQL default") << tbMySQL << "" << "db.local:3306";
        QTest::newRow("Firebird default") << tbFirebird << "" << "db.local:3050";
        QTest::newRow("SQL Server default") << tbSQLServer << "" << "db.local:1433";
        QTest::newRow("Oracle descriptor") << tbOracle << "1522" << "db.local:1522";
    }
    void hintNamesTheAddressReached()
    {
        QFETCH(TTipoBanco, kind);
        QFETCH(QString, port);
        QFETCH(QString, address);
        const ConnectionFields f{kind, "db.local", "BRIVEL", S(port), "u", "p"};
        const QString hint =
            QString::fromStdString(FailureHint(FailureCause::NothingListening, DefinitionFor(f)));
        // The address must be followed by a period, so a longer port such as 54321 cannot pass for
        // 5432.
        QVERIFY2(hint.contains(QStringLiteral(" ") + address + QStringLiteral(".")), qPrintable(hint));
    }

    // Unreachable SQL Server: the hint names the instance as it is reached and the
    // set-up that usually keeps it closed; other kinds get none of that.
    void sqlServerUnreachableHintNamesItsUsualCauses_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("address");
        QTest::newRow("named instance, default port") << int(tbSQLServer) << "SERVIDOR\\SQLEXPRESS" << "1433"
                                                      << "SERVIDOR\\SQLEXPRESS";
        QTest::newRow("named instance, typed port") << int(tbSQLServer) << "SERVIDOR\\SQLEXPRESS" << "49172"
                                                    << "SERVIDOR\\SQLEXPRESS:49172";
        QTest::newRow("plain host") << int(tbSQLServer) << "SERVIDOR" << "" << "SERVIDOR:1433";
        QTest::newRow("another kind") << int(tbPostgreSQL) << "SERVIDOR" << "" << "SERVIDOR:5432";
    }
    void sqlServerUnreachableHintNamesItsUsualCauses()
    {
        QFETCH(int, kind);
        QFETCH(QString, server);
        QFETCH(QString, port);
        QFETCH(QString, address);
        const ConnectionFields f{kind, S(server), "BRIVEL", S(port), "u", "p"};
        // Both "nothing listening" and "timeout" must give the same kind of line.
        for (FailureCause cause : {FailureCause::NothingListening, FailureCause::Timeout}) {
            const QString hint = QString::fromStdString(FailureHint(cause, DefinitionFor(f)));
            // The address may end the sentence or be followed by more text.
            QVERIFY2(hint.contains(QStringLiteral(" ") + address + QStringLiteral(" ")) ||
                         hint.contains(QStringLiteral(" ") + address + QStringLiteral(".")),
                     qPrintable(hint));
            const bool sqlServer = kind == tbSQLServer;
            for (const char* part : {"TCP/IP está habilitado para a instância no SQL Server Configuration Manager",
                                     "SQL Server Browser está em execução", "porta TCP 1433 ou a UDP 1434"})
                QVERIFY2(hint.contains(QString::fromUtf8(part)) == sqlServer, qPrintable(hint));
            // The hint is appended as the single last line after CRLF, so it must contain no line
            // break of its own.
            QVERIFY(!hint.contains('\n') && !hint.contains('\r'));
        }
    }
};

QTEST_GUILESS_MAIN(FailureHintsTest)
#include "test_failure_hints.moc"
