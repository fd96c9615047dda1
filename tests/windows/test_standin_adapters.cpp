// Oracle and Firebird through db::Connection over stand-ins of their client
// libraries built for Windows: oci.dll from tests/standins/oci, copied into an
// Instant Client folder as the program's folder would hold it, and fbclient.dll
// from tests/standins/fbclient beside this program, which refuses a wrong call
// sequence. No Oracle server nor a Windows build of Firebird's client is at hand.
#include "Check.h"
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
#include "db/OperationWatch.h"
#include "support/ConnectionSetup.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>
#include <windows.h>

using namespace brivel;
using brivel::db::Connection;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
    return lines;
}

using test::DefineConnection;

ConnectionFields Fields(TTipoBanco kind, const std::string& server, const std::string& database,
                        const std::string& password)
{
    return test::FieldsOf(kind, server, kind == tbOracle ? "1521" : "3050", database,
                          kind == tbOracle ? "BRIVEL" : "SYSDBA", password);
}

// An Instant Client folder holding the stand-in as oci.dll, and its Oracle link.
class OracleFolder {
public:
    OracleFolder() : dir_("Oracle Instalação"), path_("PATH"), link_("Ora", "Oracle", db::OracleLibraryFiles())
    {
        wintest::CopyTo(wintest::ProgramFolder() + "standins\\oci.dll", dir_.file("oci.dll"));
        dir_.touch("oraociei19.dll");
        const LocalClientSetup setup = PrepareOracleClient(dir_.path());
        link_.VendorLib = setup.libraryPath;
        link_.VendorHome = setup.homeFolder;
    }
    db::DriverLinks links() { return {nullptr, &link_}; }
    std::vector<std::string> log() const { return Lines(wintest::ReadBytes(dir_.file("fakeoci.log"))); }
    const wintest::TempFolder& dir() const { return dir_; }

private:
    wintest::TempFolder dir_;
    wintest::EnvGuard path_;
    db::DriverLink link_;
};

std::vector<std::string> FirebirdLog()
{
    return Lines(wintest::ReadBytes(wintest::ProgramFolder() + "fbclient.log"));
}

// A Firebird server that stops answering (the stand-in's "silencio" database, at its
// third CREATE TABLE): only fb_cancel_abort ends the waiting call, sent at the cut
// after the answer bound, or after "Cancelar" (the flow's cancel, as the window's "Sim").
void FirebirdSilenceEndsTheInstallation(bool userCancels)
{
    DeleteFileW(wintest::W(wintest::ProgramFolder() + "fbclient.log").c_str());
    const std::string database = "C:\\Dados\\" + wintest::UniqueName("silencio") + ".fdb";
    Connection c;
    DefineConnection(c, Fields(tbFirebird, "localhost", database, "masterkey"));
    // Shorter than the program's 60 s so that the suite stays quick; the cut follows 5 s later as always.
    const std::chrono::seconds bound(userCancels ? 60 : 4);
    c.setAnswerBound(bound);
    c.open();

    const wintest::SilentRun run = wintest::InstallMeetingSilence(
        c, tbFirebird, userCancels, [] { return Contains(wintest::Show(FirebirdLog()), "  no answer"); });
    const InstallResult& r = run.result;
    if (userCancels)
        std::printf("  firebird: ended %lld ms after the cancel\n", run.msToEnd());
    else
        std::printf("  firebird: ended %lld ms after the server stopped answering (bound %lld s, then the cut)\n",
                    run.msToEnd(), static_cast<long long>(bound.count()));

    CHECK_EQ(int(r.outcome), int(InstallOutcome::Failed));
    CHECK_EQ(r.error, userCancels ? std::string("Instalação cancelada.") : db::NoAnswerMessage(bound));
    CHECK(run.msToEnd() < (userCancels ? 15000 : bound.count() * 1000 + 15000));
    // Each table is committed by itself: the two before the silence stay, cannot be
    // dropped over the closed connection, and are named.
    CHECK_EQ(r.created.size(), size_t(2));
    CHECK_EQ(wintest::Show(r.leftBehind), wintest::Show(r.created));
    c.close();
    const auto shown = wintest::Show(FirebirdLog());
    CHECK(Contains(shown, "cancel raise: no answer"));
    CHECK(Contains(shown, "cancel abort: connection closed"));
    CHECK(!Contains(shown, "fbclient stand-in:"));  // no misuse on the way
    // Not the log's last line: a cancel's thread of the watch may still be appending to it.
    CHECK(Contains(shown, "allocated: 0"));
}

} // namespace

TEST_CASE("oracle: oci.dll from the Instant Client folder: connection test, installation, found installed")
{
    OracleFolder ora;
    Connection c(ora.links());
    DefineConnection(c, Fields(tbOracle, "dbhost", "XEPDB1", "tiger"));
    c.open();
    CHECK(c.connected());
    CHECK(!wintest::TableExists(c, tbOracle, "API_CONFIG"));
    CHECK_EQ(wintest::Install(c, tbOracle).result.error, std::string());
    CHECK(wintest::TableExists(c, tbOracle, "api_config"));
    CHECK(wintest::TableExists(c, tbOracle, "API_USUARIOS"));
    CHECK_EQ(int(wintest::Install(c, tbOracle).result.outcome), int(InstallOutcome::AlreadyInstalled));
    c.close();
    const auto log = ora.log();
    CHECK_EQ(log.back(), std::string("FREE ENV live=0"));  // every handle given back
    CHECK(Contains(wintest::Show(log), "BIND :TABELA=api_config"));
    CHECK_EQ(ora.links().oracle->library()->file(), ora.dir().file("oci.dll"));
}

TEST_CASE("oracle: a failure midway drops the tables of the run with every Oracle record")
{
    OracleFolder ora;
    Connection c(ora.links());
    DefineConnection(c, Fields(tbOracle, "dbhost", "XEPDB1", "tiger"));
    c.open();
    const InstallResult r = wintest::Install(c, tbOracle, 4, "INSERT INTO X VALUES (1) /*ERRO_RECURSIVO*/").result;
    CHECK_EQ(int(r.outcome), int(InstallOutcome::Failed));
    CHECK(Contains(r.error, "ORA-"));
    CHECK(Contains(r.error, "\n"));  // both records
    // DDL commits by itself: the three tables created are dropped again, newest first.
    CHECK_EQ(r.undone, (std::vector<std::string>{"API_ROTA_PARAMETROS", "API_ROTAS", "API_CONFIG"}));
    CHECK(r.leftBehind.empty());
    for (const char* table : {"API_CONFIG", "API_SEQUENCIAIS", "API_ROTAS"}) {
        wintest::Row row(table);
        CHECK(!wintest::TableExists(c, tbOracle, table));
    }
    c.close();
}

// Nothing cuts an OCI connection from outside: the call timeout the adapter sets
// before each call ends a call to a server that stopped answering by the cut's time.
TEST_CASE("oracle: a server that stops answering mid-installation: the run ends by the cut's time and names what is left")
{
    OracleFolder ora;
    wintest::WriteBytes(ora.dir().file("fakeoci-silencio.txt"), "CREATE TABLE API_ROTA_PARAMETROS\r\n");
    Connection c(ora.links());
    DefineConnection(c, Fields(tbOracle, "dbhost", "XEPDB1", "tiger"));
    const std::chrono::seconds bound(4);  // the program's 60 s, shortened: the cut follows 4 s later
    c.setAnswerBound(bound);
    c.open();
    const auto start = std::chrono::steady_clock::now();
    const InstallResult r = wintest::Install(c, tbOracle).result;
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("  oracle: the installation ended %lld ms after it started (bound 4 s, cut at 8 s)\n", ms);
    CHECK_EQ(int(r.outcome), int(InstallOutcome::Failed));
    CHECK_EQ(r.error, db::NoAnswerMessage(bound));
    CHECK(ms < 20000);
    CHECK_EQ(r.leftBehind, (std::vector<std::string>{"API_CONFIG", "API_ROTAS"}));
    c.close();
    CHECK(Contains(wintest::Show(ora.log()), "BREAK NOT ANSWERED"));
    CHECK(Contains(wintest::Show(ora.log()), "NO ANSWER timeout=4000"));

    // The connection test against a listener that never answers: the descriptor's CONNECT_TIMEOUT (15 s).
    DefineConnection(c, Fields(tbOracle, "silencio", "XEPDB1", "tiger"));
    const auto testStart = std::chrono::steady_clock::now();
    CHECK(Contains(ERROR_MESSAGE(c.open()), "ORA-12170"));
    std::printf("  oracle: the connection test ended %lld ms after it started\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - testStart)
                                           .count()));
}

TEST_CASE("firebird: fbclient.dll stand-in beside the program: installation committed table by table, found installed")
{
    DeleteFileW(wintest::W(wintest::ProgramFolder() + "fbclient.log").c_str());
    const std::string database = "C:\\Dados\\" + wintest::UniqueName("brivel") + ".fdb";
    Connection c;
    DefineConnection(c, Fields(tbFirebird, "localhost", database, "masterkey"));
    c.open();  // the connection test
    c.close();
    c.open();
    CHECK(!wintest::TableExists(c, tbFirebird, "API_CONFIG"));
    CHECK_EQ(wintest::Install(c, tbFirebird).result.error, std::string());
    CHECK(wintest::TableExists(c, tbFirebird, "api_config"));
    CHECK_EQ(c.queryInt("SELECT COUNT(*) QTD FROM API_SEQUENCIAIS WHERE NOME_TABELA <> :TABELA", "TABELA", "", "QTD"),
             5LL);
    c.close();

    const auto log = FirebirdLog();
    CHECK_EQ(log.front(), "attach localhost/3050:" + database);
    // The stand-in refused nothing: no misuse of handles, blocks or order.
    CHECK(!Contains(wintest::Show(log), "error"));
    CHECK_EQ(log[log.size() - 2], std::string("detach"));
    CHECK_EQ(log.back(), std::string("  statements still allocated: 0"));
}

TEST_CASE("firebird: a failure midway drops the tables of the run with the client's message; an unknown host is named")
{
    const std::string database = "C:\\Dados\\" + wintest::UniqueName("brivel") + ".fdb";
    Connection c;
    DefineConnection(c, Fields(tbFirebird, "localhost", database, "masterkey"));
    c.open();
    const InstallResult r = wintest::Install(c, tbFirebird, 5, "INSERT INTO API_CONFIG VALUES (1) /*FALHA*/").result;
    CHECK_EQ(int(r.outcome), int(InstallOutcome::Failed));
    CHECK(Contains(r.error, "Falha provocada pelo teste"));
    CHECK(!Contains(r.error, "fbclient stand-in"));
    CHECK(r.leftBehind.empty());
    CHECK(!c.inTransaction());
    for (const char* table : {"API_CONFIG", "API_SEQUENCIAIS", "API_ROTAS"}) {
        wintest::Row row(table);
        CHECK(!wintest::TableExists(c, tbFirebird, table));
    }
    CHECK_EQ(wintest::Install(c, tbFirebird).result.error, std::string());
    c.close();

    DefineConnection(c, Fields(tbFirebird, "nowhere", database, "masterkey"));
    CHECK(Contains(ERROR_MESSAGE(c.open()), "Unable to complete network request to host \"nowhere\""));
}

TEST_CASE("firebird: a server that stops answering mid-installation: the cut ends the run and names what is left")
{
    FirebirdSilenceEndsTheInstallation(false);
}

TEST_CASE("firebird: a server that stops answering mid-installation: Cancelar ends the run in seconds")
{
    FirebirdSilenceEndsTheInstallation(true);
}
