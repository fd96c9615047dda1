// The start-up check of the program's folder, with Windows' own file API.
#include "Check.h"
#include "WinSupport.h"

#include "core/AppPaths.h"
#include "core/FolderAccess.h"

#include <filesystem>
#include <windows.h>

using namespace brivel;
using wintest::TempFolder;
using wintest::W;

namespace {
// Lists the file names in a folder through the wide path and converts each to UTF-8; the tests use
// it to show that the check leaves no file of its own behind.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(W(folder))))
        names.push_back(wintest::U(e.path().filename().wstring()));
    return names;
}
} // namespace

TEST_CASE("folder check: a writable folder, configApi.ini left as it is")
{
    TempFolder tmp("Configuração");
    const std::string bytes = "[BANCO]\r\nTipo=SQLITE\r\n";
    wintest::WriteBytes(tmp.file("configApi.ini"), bytes);
    // The folder with and without its trailing backslash must both give an empty string, which
    // means no problem.
    CHECK_EQ(ConfigFolderWriteProblem(tmp.path()), std::string());
    CHECK_EQ(ConfigFolderWriteProblem(tmp.path().substr(0, tmp.path().size() - 1)), std::string());
    // The check must leave only the existing file, with its bytes unchanged.
    CHECK_EQ(Names(tmp.path()), std::vector<std::string>{"configApi.ini"});
    CHECK_EQ(wintest::ReadBytes(tmp.file("configApi.ini")), bytes);
}

TEST_CASE("folder check: a read-only configApi.ini, a missing folder")
{
    TempFolder tmp;
    wintest::WriteBytes(tmp.file("configApi.ini"), "[API]\r\n");
    CHECK(SetFileAttributesW(W(tmp.file("configApi.ini")).c_str(), FILE_ATTRIBUTE_READONLY));
    // A read-only existing file gets its own reason, not access denied, and
    // ConfigFileMarkedReadOnly follows the attribute both ways.
    CHECK_EQ(ConfigFolderWriteProblem(tmp.path()), std::string("o arquivo configApi.ini existente é somente leitura"));
    CHECK(ConfigFileMarkedReadOnly(tmp.path()));
    CHECK(SetFileAttributesW(W(tmp.file("configApi.ini")).c_str(), FILE_ATTRIBUTE_NORMAL));
    CHECK(!ConfigFileMarkedReadOnly(tmp.path()));
    // A folder that does not exist is reported with Windows' reason and code.
    CHECK_EQ(ConfigFolderWriteProblem(tmp.path() + "não existe\\"), std::string("a pasta não existe (código 3)"));
    CHECK_EQ(Names(tmp.path()), std::vector<std::string>{"configApi.ini"});
}

// scripts/test-windows.sh names a folder Wine may not write (read-only on the Unix side).
TEST_CASE("folder check: a folder the process may not write")
{
    const std::string folder = GetEnv("BRIVEL_READONLY_FOLDER");
    CHECK(!folder.empty());
    const std::string problem = ConfigFolderWriteProblem(folder);
    CHECK_EQ(problem, std::string("acesso negado (código 5)"));
    // Even a failed check creates nothing in the folder.
    CHECK(Names(folder).empty());
}
