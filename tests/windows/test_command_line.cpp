// setupbriveldb-cli.exe run as a process: the script, an installation on SQLite, and
// one on a Firebird server that stops answering (the stand-in fbclient.dll beside it).
#include "Check.h"
#include "CliRun.h"
#include "Installation.h"
#include "WinSupport.h"

#include "core/SchemaScript.h"
#include "db/OperationWatch.h"

#include <cstdio>
#include <string>
#include <windows.h>

using namespace brivel;

namespace {

// The text itself when the part is missing, so a failure shows what was printed.
std::string Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos ? "found: " + part : text;
}

} // namespace

TEST_CASE("setupbriveldb-cli: script prints the wizard's text, --saida writes the export's bytes")
{
    wintest::TempFolder dir("Instalação");
    wintest::CliRun r = wintest::RunCli(L"script --tipo sqlite", dir);
    CHECK_EQ(r.code, DWORD(0));
    CHECK(r.out == ScriptFor(tbSQLite));  // CR LF untouched by the C runtime
    const std::string target = dir.file("brivel_sqlite.sql");
    r = RunCli(L"script --tipo \"SQL Server\" --saida \"" + wintest::W(target) + L"\"", dir);
    CHECK_EQ(r.code, DWORD(0));
    CHECK(wintest::ReadBytes(target) == "\xEF\xBB\xBF" + ScriptFor(tbSQLServer));
}

TEST_CASE("setupbriveldb-cli: instalar on SQLite in a non-ASCII folder, again, then verificar")
{
    wintest::TempFolder dir("Instalação");
    const std::wstring db = L"--tipo sqlite --banco \"" + wintest::W(dir.file("brivel ção.db")) + L"\"";
    wintest::CliRun r = wintest::RunCli(L"instalar " + db, dir);
    CHECK_EQ(r.code, DWORD(0));
    CHECK_EQ(Has(r.err, "Estrutura criada com sucesso."), "found: " + std::string("Estrutura criada com sucesso."));
    CHECK_EQ(Has(r.err, "Conexão encerrada."), "found: " + std::string("Conexão encerrada."));
    r = RunCli(L"instalar --json " + db, dir);
    CHECK_EQ(r.code, DWORD(0));
    CHECK_EQ(Has(r.out, "\"resultado\": \"ja_instalada\""), "found: " + std::string("\"resultado\": \"ja_instalada\""));
    r = RunCli(L"verificar " + db, dir);
    CHECK_EQ(r.code, DWORD(0));
    CHECK_EQ(Has(r.err, "Estrutura do Brivel: instalada."), "found: " + std::string("Estrutura do Brivel: instalada."));
    r = RunCli(L"instalar --tipo sqlite", dir);
    CHECK_EQ(r.code, DWORD(2));
    CHECK_EQ(Has(r.err, "Informe o banco/base/arquivo/service name."), "found: " + std::string("Informe o banco/base/arquivo/service name."));
}

TEST_CASE("setupbriveldb-cli: a file named with / is shown with \\")
{
    wintest::TempFolder dir("Instalação");
    std::string config = dir.file("configApi.ini");
    for (char& c : config)
        if (c == '\\')
            c = '/';
    wintest::CliRun r = wintest::RunCli(L"testar --tipo sqlite --banco \"" + wintest::W(dir.file("brivel.db")) + L"\" --config \"" +
                       wintest::W(config) + L"\"",
                   dir);
    CHECK_EQ(r.code, DWORD(0));
    std::string shown = config;
    for (char& c : shown)
        if (c == '/')
            c = '\\';
    const std::string line = "Arquivo configApi.ini criado em: " + shown;
    CHECK_EQ(Has(r.err, line), "found: " + line);
}

// The program's own bound (60 s, then the 5 s cut) over a server that stops answering
// mid-installation (the stand-in's "silencio" database): exit 1 within 75 s, saying why.
TEST_CASE("setupbriveldb-cli: instalar on a Firebird server that stops answering ends within 75 s and says why")
{
    wintest::TempFolder dir("Instalação");
    const std::string password = dir.file("senha.txt");
    wintest::WriteBytes(password, "masterkey\r\n");  // as Notepad writes it
    const std::string database = "C:\\Dados\\" + wintest::UniqueName("silencio") + ".fdb";
    const ULONGLONG start = GetTickCount64();
    wintest::CliRun r = wintest::RunCli(L"instalar --tipo firebird --servidor localhost --banco \"" + wintest::W(database) +
                       L"\" --usuario SYSDBA --senha-arquivo \"" + wintest::W(password) + L"\"",
                   dir);
    const ULONGLONG ms = GetTickCount64() - start;
    std::printf("  firebird: the command line ended %llu ms after it started\n", ms);
    CHECK_EQ(r.code, DWORD(1));
    const std::string why = brivel::db::NoAnswerMessage(brivel::db::kServerAnswerBound);
    CHECK_EQ(Has(r.err, why), "found: " + why);
    CHECK(ms < 75000);
}
