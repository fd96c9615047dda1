// PostgreSQL, MariaDB and SQL Server through db::Connection against the host's
// throwaway servers (scripts/test-servers.sh), with client DLLs built for
// Windows: libpq.dll and libmariadb.dll from Debian's sources beside this
// program, and Wine's odbc32.dll, which hands ODBC calls to the host's unixODBC
// and the PostgreSQL driver registered there as "ODBC Driver 17 for SQL Server".
#include <winsock2.h>  // before anything that may bring windows.h

#include "Check.h"
#include "CliRun.h"
#include "Installation.h"
#include "WinSupport.h"

#include "core/AppPaths.h"
#include "core/ConnectionDefinition.h"
#include "core/ConnectionFields.h"
#include "core/Error.h"
#include "core/LocalClients.h"
#include "db/AdapterFactories.h"
#include "db/Connection.h"
#include "db/DriverLink.h"
#include "flow/InstallFlow.h"
#include "support/ConnectionSetup.h"
#include "support/SilentProxy.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace brivel;
using brivel::db::Connection;
using wintest::ServerEnv;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A loopback port that takes connections (the system's backlog) and never answers.
class SilentPort {
public:
    SilentPort()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof a;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(socket_, 8) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentPort()
    {
        closesocket(socket_);
        WSACleanup();
    }
    unsigned port() const { return port_; }

private:
    SOCKET socket_ = INVALID_SOCKET;
    unsigned port_ = 0;
};

struct Server {
    TTipoBanco kind;
    std::string host, port, user, password, adminDatabase;
};

Server PostgresServer()
{
    return {tbPostgreSQL, ServerEnv("BRIVEL_TEST_PG_HOST"), ServerEnv("BRIVEL_TEST_PG_PORT"),
            ServerEnv("BRIVEL_TEST_PG_USER"), ServerEnv("BRIVEL_TEST_PG_PASSWORD"), ServerEnv("BRIVEL_TEST_PG_DB")};
}

Server MariaServer()
{
    return {tbMySQL, ServerEnv("BRIVEL_TEST_MARIADB_HOST"), ServerEnv("BRIVEL_TEST_MARIADB_PORT"),
            ServerEnv("BRIVEL_TEST_MARIADB_USER"), ServerEnv("BRIVEL_TEST_MARIADB_PASSWORD"), ""};
}

// Defines the connection as the connection test does for the server page.
void Define(Connection& c, TTipoBanco kind, const Server& s, const std::string& database,
            const std::string& password)
{
    test::DefineConnection(c, test::FieldsOf(kind, s.host, s.port, database, s.user, password));
}

// PostgreSQL's client as the wizard takes it: libpq.dll from the program's folder.
class PostgresClient {
public:
    PostgresClient() : path_("PATH"), link_("PG", "PostgreSQL", db::PostgresLibraryFiles())
    {
        link_.VendorLib = PreparePostgreSQLClient(ExecutableFolder()).libraryPath;
    }
    db::DriverLinks links() { return {&link_, nullptr}; }
    db::DriverLink& link() { return link_; }

private:
    wintest::EnvGuard path_;
    db::DriverLink link_;
};

// A database of its own on the server `s`, dropped at the end.
class ThrowawayDatabase {
public:
    ThrowawayDatabase(const Server& s, db::DriverLinks links) : server_(s), links_(links)
    {
        name_ = wintest::UniqueName("brivel_win_");
        run("CREATE DATABASE " + name_);
    }
    ~ThrowawayDatabase()
    {
        try {
            run("DROP DATABASE " + name_);
        } catch (...) {
        }
    }
    const std::string& name() const { return name_; }

private:
    void run(const std::string& sql)
    {
        Connection admin(links_);
        Define(admin, server_.kind, server_, server_.adminDatabase, server_.password);
        admin.open();
        admin.execSQL(sql);
        admin.close();
    }
    Server server_;
    db::DriverLinks links_;
    std::string name_;
};

// The connection test, an installation and a second look that finds it installed.
void InstallsAndFindsIt(const Server& s, db::DriverLinks links)
{
    ThrowawayDatabase database(s, links);
    Connection c(links);
    Define(c, s.kind, s, database.name(), s.password);
    c.open();  // the connection test
    CHECK(c.connected());
    c.close();

    c.open();
    CHECK(!wintest::TableExists(c, s.kind, "API_CONFIG"));
    const wintest::Installation installed = wintest::Install(c, s.kind);
    CHECK_EQ(installed.result.error, std::string());
    CHECK_EQ(int(installed.result.outcome), int(InstallOutcome::Installed));
    CHECK_EQ(installed.log.back(), std::string("Estrutura criada com sucesso."));
    CHECK(!c.inTransaction());
    c.close();

    c.open();
    CHECK(wintest::TableExists(c, s.kind, "api_config"));
    CHECK(wintest::TableExists(c, s.kind, "API_ROTA_PARAMETROS"));
    // Every table and seed row found: a second run has nothing to do.
    CHECK_EQ(int(wintest::Install(c, s.kind).result.outcome), int(InstallOutcome::AlreadyInstalled));
    CHECK_EQ(c.queryInt("SELECT ULTIMO_ID QTD FROM API_SEQUENCIAIS WHERE NOME_TABELA = :TABELA", "TABELA",
                        "API_CONFIG", "QTD"),
             1LL);
    c.close();
}

// A statement failing midway: the server's message comes back and no table of the run is left.
void FailureMidwayIsUndone(const Server& s, db::DriverLinks links)
{
    ThrowawayDatabase database(s, links);
    Connection c(links);
    Define(c, s.kind, s, database.name(), s.password);
    c.open();
    const InstallResult r = wintest::Install(c, s.kind, 6, "INSERT INTO NAO_EXISTE_WIN VALUES (1)").result;
    CHECK_EQ(int(r.outcome), int(InstallOutcome::Failed));
    CHECK(Contains(r.error, "nao_existe_win") || Contains(r.error, "NAO_EXISTE_WIN"));
    CHECK(r.leftBehind.empty());
    CHECK(!c.inTransaction());
    for (const char* table : {"API_CONFIG", "API_SEQUENCIAIS", "API_ROTAS"}) {
        wintest::Row row(table);
        CHECK(!wintest::TableExists(c, s.kind, table));
    }
    // The same connection installs everything afterwards.
    CHECK_EQ(wintest::Install(c, s.kind).result.error, std::string());
    CHECK(wintest::TableExists(c, s.kind, "API_CONFIG"));
    c.close();
}

void WrongPasswordSaysSoWithoutIt(const Server& s, db::DriverLinks links, const std::string& serverWords)
{
    Connection c(links);
    Define(c, s.kind, s, s.adminDatabase, "senha-errada-xyz");
    const std::string message = ERROR_MESSAGE(c.open());
    CHECK(Contains(message, serverWords));
    // Read from the Windows DLL's codes: the line naming the likely cause follows.
    CHECK(Contains(message, serverWords) &&
          message.find("\r\nCausa provável: usuário ou senha incorretos.") > message.find(serverWords));
    CHECK(!Contains(message, "senha-errada-xyz"));
    CHECK(!c.connected());
}

// The library's non-blocking connect: a cancel ends the wait at once.
void CancelEndsAConnectThatWaits(Server s, db::DriverLinks links)
{
    SilentPort silent;
    CHECK(silent.port() != 0);
    s.port = std::to_string(silent.port());
    Connection c(links);
    Define(c, s.kind, s, s.adminDatabase, s.password);
    std::string message;
    std::chrono::steady_clock::time_point ended;
    std::thread worker([&] {
        message = ERROR_MESSAGE(c.open());
        ended = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto cancelled = std::chrono::steady_clock::now();
    c.cancel();
    worker.join();
    CHECK_EQ(message, std::string("Operação cancelada pelo usuário."));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelled).count();
    std::printf("  the connect ended %lld ms after the cancel (its bound: 10 s)\n", static_cast<long long>(ms));
    CHECK(ms < 5000);
}

// An installation through a link that goes silent when the client sends its third
// CREATE TABLE (SQL Server over PostgreSQL: its first, where its dialect would
// fail): ended by the answer bound, or by "Cancelar" (the flow's cancel, as the
// window's "Sim" does) shortly after the link went silent.
void SilentLinkEndsTheInstallation(const Server& s, db::DriverLinks links, bool userCancels, TTipoBanco kind)
{
    ThrowawayDatabase database(s, links);
    test::SilentProxy proxy(s.host, static_cast<unsigned short>(std::stoi(s.port)), "CREATE TABLE",
                            kind == tbSQLServer ? 1 : 3);
    CHECK(proxy.port() != 0);
    Server via = s;
    via.host = "127.0.0.1";
    via.port = std::to_string(proxy.port());
    // Shorter than the program's 60 s so that the suite stays quick; the cut follows 5 s later as always.
    const std::chrono::milliseconds bound = std::chrono::seconds(userCancels ? 60 : 5);
    Connection c(links);
    Define(c, kind, via, database.name(), s.password);
    c.setAnswerBound(bound);
    c.open();

    const wintest::SilentRun run =
        wintest::InstallMeetingSilence(c, kind, userCancels, [&] { return proxy.silent(); });
    const InstallResult& r = run.result;
    if (userCancels)
        std::printf("  %s: ended %lld ms after the cancel\n", DisplayName(kind), run.msToEnd());
    else
        std::printf("  %s: ended %lld ms after the link went silent (bound %lld s, then the 5 s cut)\n",
                    DisplayName(kind), run.msToEnd(), static_cast<long long>(bound.count() / 1000));

    CHECK_EQ(int(r.outcome), int(InstallOutcome::Failed));
    CHECK_EQ(r.error, userCancels ? std::string("Instalação cancelada.") : db::NoAnswerMessage(bound));
    CHECK(run.msToEnd() < (userCancels ? 15000 : bound.count() + 15000));
    // The third table never got to the server; what the server kept of the first two
    // cannot be removed over the cut link, and is named.
    CHECK_EQ(r.created.size(), size_t(kind == tbSQLServer ? 0 : 2));
    if (kind != tbMySQL)
        CHECK(r.leftBehind.empty());  // one transaction: the server drops it with the connection
    else
        CHECK_EQ(wintest::Show(r.leftBehind), wintest::Show(r.created));
    c.close();
    if (kind == tbSQLServer)
        // The call given up on still holds the driver's connection: the server keeps it
        // (and its transaction) until the program ends.
        CHECK(!proxy.clientClosed());
    else
        CHECK(wintest::WaitFor([&] { return proxy.clientClosed(); }, std::chrono::seconds(10)));

    if (kind == tbPostgreSQL) {
        // Once the proxy closed the server's side, the transaction is gone with it.
        Connection direct(links);
        Define(direct, s.kind, s, database.name(), s.password);
        direct.open();
        CHECK(wintest::WaitFor([&] { return !wintest::TableExists(direct, s.kind, "API_CONFIG"); },
                               std::chrono::seconds(10)));
        direct.close();
    }
}

// The command line with the program's own bound (60 s, then the 5 s cut) over a link
// that goes silent at the third CREATE TABLE: exit 1 within 75 s, saying why.
void CommandLineOverASilentLink(const Server& s, db::DriverLinks links)
{
    ThrowawayDatabase database(s, links);
    test::SilentProxy proxy(s.host, static_cast<unsigned short>(std::stoi(s.port)), "CREATE TABLE", 3);
    CHECK(proxy.port() != 0);
    wintest::TempFolder dir("Instalação");
    const std::string password = dir.file("senha.txt");
    wintest::WriteBytes(password, s.password + "\r\n");
    const ULONGLONG start = GetTickCount64();
    const wintest::CliRun r = wintest::RunCli(
        L"instalar --tipo " + wintest::W(ConfigName(s.kind)) + L" --servidor 127.0.0.1 --porta " +
            std::to_wstring(proxy.port()) + L" --banco " + wintest::W(database.name()) + L" --usuario \"" +
            wintest::W(s.user) + L"\" --senha-arquivo \"" + wintest::W(password) + L"\"",
        dir);
    const ULONGLONG ms = GetTickCount64() - start;
    std::printf("  %s: the command line ended %llu ms after it started\n", DisplayName(s.kind), ms);
    CHECK(proxy.silent());
    CHECK_EQ(r.code, DWORD(1));
    const std::string why = db::NoAnswerMessage(db::kServerAnswerBound);
    CHECK(Contains(r.err, why));
    CHECK(ms < 75000);
}

} // namespace

TEST_CASE("postgresql: libpq.dll from the program's folder: connection test, installation, found installed")
{
    PostgresClient client;
    CHECK_EQ(client.link().VendorLib, ExecutableFolder() + "libpq.dll");
    InstallsAndFindsIt(PostgresServer(), client.links());
    CHECK_EQ(client.link().library()->file(), ExecutableFolder() + "libpq.dll");
}

TEST_CASE("postgresql: a failure midway is rolled back with the server's message; a wrong password is refused; a cancel ends a waiting connect")
{
    PostgresClient client;
    FailureMidwayIsUndone(PostgresServer(), client.links());
    WrongPasswordSaysSoWithoutIt(PostgresServer(), client.links(), "password authentication failed");
    CancelEndsAConnectThatWaits(PostgresServer(), client.links());
}

TEST_CASE("mariadb: libmariadb.dll under the name the program tries: connection test, installation, found installed")
{
    CHECK(Contains(wintest::Show(db::MySqlLibraryFiles()), "libmariadb"));
    InstallsAndFindsIt(MariaServer(), {});
}

TEST_CASE("mariadb: a failure midway drops the tables of the run with the server's message; a wrong password is refused; a cancel ends a waiting connect")
{
    FailureMidwayIsUndone(MariaServer(), {});
    WrongPasswordSaysSoWithoutIt(MariaServer(), {}, "Access denied");
    CancelEndsAConnectThatWaits(MariaServer(), {});
}

// Transactions, the parameter query and wide text through odbc32.dll: the adapter contract.
TEST_CASE("sqlserver: through Wine's odbc32.dll, a failing statement carries the driver's SQLSTATE")
{
    const Server pg = PostgresServer();
    PostgresClient client;
    ThrowawayDatabase database(pg, client.links());

    Connection c;
    Define(c, tbSQLServer, pg, database.name(), pg.password);
    c.open();
    const std::string message = ERROR_MESSAGE(c.execSQL("INSERT INTO NAO_EXISTE_WIN VALUES (1)"));
    CHECK(Contains(message, "nao_existe_win"));
    CHECK(Contains(message, "[42P01]"));  // read through SQLGetDiagRecW
    c.close();
}

TEST_CASE("postgresql: a link that goes silent mid-installation: the answer bound ends it, and so does Cancelar, in seconds")
{
    PostgresClient client;
    SilentLinkEndsTheInstallation(PostgresServer(), client.links(), false, tbPostgreSQL);
    SilentLinkEndsTheInstallation(PostgresServer(), client.links(), true, tbPostgreSQL);
}

TEST_CASE("mariadb: a link that goes silent mid-installation: the answer bound ends it, and so does Cancelar, in seconds")
{
    SilentLinkEndsTheInstallation(MariaServer(), {}, false, tbMySQL);
    SilentLinkEndsTheInstallation(MariaServer(), {}, true, tbMySQL);
}

// The connection test against a server that takes the connection and never answers:
// ended by the driver's login timeout (15 s), with the driver's text.
TEST_CASE("sqlserver: the connection test against a server that never answers ends by its login timeout")
{
    SilentPort silent;
    CHECK(silent.port() != 0);
    Server s = PostgresServer();
    s.port = std::to_string(silent.port());
    Connection c;
    Define(c, tbSQLServer, s, s.adminDatabase, s.password);
    const auto start = std::chrono::steady_clock::now();
    const std::string message = ERROR_MESSAGE(c.open());
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("  sqlserver: the connection test ended %lld ms after it started (login timeout 15 s)\n", ms);
    CHECK(Contains(message, "timeout expired"));
    CHECK(!c.connected());
    CHECK(ms < 25000);
}

// The driver runs on the Unix side (Wine's odbc32.dll over unixODBC), out of reach
// of a cut: its call is given up on instead.
TEST_CASE("sqlserver: a link that goes silent mid-installation: the answer bound ends it, and so does Cancelar, in seconds")
{
    PostgresClient client;
    SilentLinkEndsTheInstallation(PostgresServer(), client.links(), false, tbSQLServer);
    SilentLinkEndsTheInstallation(PostgresServer(), client.links(), true, tbSQLServer);
}

TEST_CASE("postgresql and mariadb: the command line over a link that goes silent mid-installation exits 1 within 75 s")
{
    PostgresClient client;
    CommandLineOverASilentLink(PostgresServer(), client.links());
    CommandLineOverASilentLink(MariaServer(), {});
}
