// The executable's folder, the environment and the local PostgreSQL and Oracle clients on Windows.
#include "Check.h"
#include "WinSupport.h"

#include "core/AppPaths.h"
#include "core/AsciiText.h"
#include "core/ConfigApiIni.h"
#include "core/Error.h"
#include "core/LocalClients.h"

#include <cstdlib>
#include <windows.h>

using namespace brivel;
using wintest::EnvGuard;
using wintest::TempFolder;

namespace {
// A client must match the program's architecture: a 32-bit program needs 32-bit
// clients on 64-bit Windows too.
#ifdef _WIN64
const std::string kArch = "de 64 bits (a mesma arquitetura deste programa)";
#else
// Part of the expected messages below; the text is chosen at compile time by the build's pointer
// size.
const std::string kArch = "de 32 bits (a mesma arquitetura deste programa)";
#endif
} // namespace

TEST_CASE("paths: executable folder is the module's own folder, ending in one backslash")
{
    wchar_t buffer[MAX_PATH * 4];
    // Four times MAX_PATH leaves room for a module path longer than the classic limit; n counts
    // the characters copied, without the terminator.
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
    const std::string module = wintest::U(std::wstring(buffer, n));

    const std::string folder = ExecutableFolder();
    // The expected folder is the module path up to and including its last backslash: C:\a\b.exe
    // gives C:\a\.
    CHECK_EQ(folder, module.substr(0, module.rfind('\\') + 1));
    // The folder starts with a drive letter and ends in exactly one backslash.
    CHECK(folder.size() >= 4 && folder[1] == ':');
    CHECK(folder.substr(folder.size() - 2) != "\\\\");
    CHECK(FileExists(module));
    CHECK(!FileExists(folder));                    // a folder is not a file
    CHECK(!FileExists(folder + "nao-existe.dll"));
    CHECK_EQ(ConfigApiIniPath(folder), folder + "configApi.ini");
    // WithTrailingSeparator adds a backslash only when there is none.
    CHECK_EQ(WithTrailingSeparator("C:\\Programas\\Api"), std::string("C:\\Programas\\Api\\"));
    CHECK_EQ(WithTrailingSeparator("C:\\Programas\\Api\\"), std::string("C:\\Programas\\Api\\"));
}

TEST_CASE("paths: FileExists and the environment take non-ASCII text through the wide API")
{
    TempFolder dir("Instalação €");
    dir.touch("oraociei19.dll");
    CHECK(FileExists(dir.file("oraociei19.dll")));
    CHECK(!FileExists(dir.file("oraociei21.dll")));

    EnvGuard guard("BRIVEL_TESTE");
    // The value holds non-ASCII text and a ';', and must read back byte for byte.
    SetEnv("BRIVEL_TESTE", "C:\\Instalação\\;x€");
    CHECK_EQ(GetEnv("BRIVEL_TESTE"), std::string("C:\\Instalação\\;x€"));
    // The C runtime's copy, which libraries read with getenv, follows too.
    const wchar_t* crt = _wgetenv(L"BRIVEL_TESTE");
    CHECK(crt != nullptr);
    CHECK_EQ(wintest::U(crt), std::string("C:\\Instalação\\;x€"));
    wintest::UnsetEnv("BRIVEL_TESTE");
    // An unset variable reads back as an empty string.
    CHECK_EQ(GetEnv("BRIVEL_TESTE"), std::string());
}

TEST_CASE("paths: a path naming no folder of its own start lies in the given folder")
{
    const std::string f = "C:\\Brivel\\API\\";
    CHECK_EQ(PathInFolder("brivel_rel", f), f + "brivel_rel");
    CHECK_EQ(PathInFolder("dados\\brivel.db", "C:\\Brivel\\API"), f + "dados\\brivel.db");
    // A path starting at a drive, a root, a UNC share or a drive-relative prefix is returned
    // unchanged, and so is the empty string.
    for (const char* own : {"D:\\dados\\brivel.db", "D:/dados/brivel.db", "\\\\srv\\dados\\brivel.db",
                            "\\dados\\brivel.db", "D:brivel.db", ""})
        CHECK_EQ(PathInFolder(own, f), std::string(own));
}

TEST_CASE("local clients: the Windows file names")
{
    CHECK_EQ(PostgresLocalLibraryName(), std::string("libpq.dll"));
    CHECK_EQ(OracleLocalLibraryName(), std::string("oci.dll"));
    // The order is checked too: the oraociei versions 12 to 23 first, then the oraociicus ones.
    CHECK_EQ(OracleDataLibraryNames(),
             (std::vector<std::string>{"oraociei12.dll", "oraociei18.dll", "oraociei19.dll", "oraociei21.dll",
                                       "oraociei23.dll", "oraociicus12.dll", "oraociicus18.dll", "oraociicus19.dll",
                                       "oraociicus21.dll", "oraociicus23.dll"}));
}

TEST_CASE("local clients: a missing Firebird or SQLite client is to be copied into the program's folder")
{
    const std::string folder = ExecutableFolder();
    CHECK_EQ(MissingClientAdvice(tbSQLite), "Copie a sqlite3.dll para a pasta do EXE (" + folder + ").");
    CHECK_EQ(MissingClientAdvice(tbFirebird), "Copie a fbclient.dll, com as bibliotecas de que ela depende, para a "
                                              "pasta do EXE (" + folder + "), ou instale o cliente do Firebird.");
    // A kind with no advice gives an empty string.
    CHECK_EQ(MissingClientAdvice(tbMySQL), std::string());
}

TEST_CASE("local clients: PostgreSQL without libpq.dll names its full path and changes nothing")
{
    TempFolder dir("Api");
    EnvGuard guard("PATH");
    SetEnv("PATH", "C:\\windows\\system32");
    // The message gives the full expected path of libpq.dll with CR LF line breaks, and PATH stays
    // untouched when the library is missing.
    CHECK_EQ(ERROR_MESSAGE(PreparePostgreSQLClient(dir.path())),
             "Não foi encontrado libpq.dll em:\r\n" + dir.path() + "libpq.dll\r\nCopie a libpq.dll " + kArch +
                 ", com as bibliotecas de que ela depende, para a pasta do EXE.");
    CHECK_EQ(GetEnv("PATH"), std::string("C:\\windows\\system32"));
}

TEST_CASE("local clients: PostgreSQL puts the folder and ';' in front of PATH on every call")
{
    TempFolder dir("Instalação");
    dir.touch("libpq.dll");
    EnvGuard guard("PATH");
    SetEnv("PATH", "C:\\windows\\system32;C:\\windows");
    const std::string f = dir.path();
    // Three calls put the folder in front three times: unlike Oracle's setup, the PostgreSQL one
    // adds it without looking for it in PATH first.
    for (int i = 0; i < 3; ++i) {
        const LocalClientSetup setup = PreparePostgreSQLClient(f);
        CHECK_EQ(setup.libraryPath, f + "libpq.dll");
        CHECK_EQ(setup.homeFolder, std::string());
    }
    CHECK_EQ(GetEnv("PATH"), f + ";" + f + ";" + f + ";C:\\windows\\system32;C:\\windows");

    wintest::UnsetEnv("PATH");
    // With PATH unset, the result is the folder, its backslash restored, followed by ';' alone.
    PreparePostgreSQLClient(f.substr(0, f.size() - 1));  // the separator is added when missing
    CHECK_EQ(GetEnv("PATH"), f + ";");
}

TEST_CASE("local clients: Oracle's checks, messages and PATH search (letters a-z without case)")
{
    // Expected when oci.dll is absent from the folder.
    const std::string ociMissing =
        "Não foi encontrado o arquivo oci.dll na pasta do sistema.\r\n"
        "Copie o Oracle Instant Client " + kArch + " para a pasta do EXE.";
    // Expected when none of the listed data libraries is present; the version 11 files do not
    // count.
    const std::string dataMissing =
        "Não foi encontrado o arquivo oraocieiXX.dll na pasta do sistema.\r\n"
        "Copie o Oracle Instant Client completo para a pasta do EXE.";
    // One row per situation: the files to create in a temporary folder, PATH before the call, and
    // either the expected message or PATH after it.
    struct Case {
        const char* name;
        const char* folderName;
        std::vector<const char*> files;
        // "@" stands for the folder with its "\", "#" for it in lower case, "%" without its "\",
        // "^" for it wholly upper-cased, "~" for it with only a-z upper-cased.
        const char* pathBefore;
        const char* pathAfter;    // "" when PATH must stay as it was; "@" for the folder with its "\"
        const std::string* message;
    };
    // Rows with "" as pathAfter expect no change because the folder is already found: in another
    // a-z case, as the start of a longer entry, or with only a-z case differing in an accented
    // name. A folder without its backslash, or differing in the case of its accented letters, is
    // not found, so the folder is put in front.
    const Case cases[] = {
        {"oci.dll missing", "Api", {"oraociei19.dll"}, "C:\\x", "", &ociMissing},
        {"only another data library", "Api", {"oci.dll", "oraociei11.dll", "oraociicus11.dll"}, "C:\\x", "",
         &dataMissing},
        {"Instant Client 23", "Api", {"oci.dll", "oraociei23.dll"}, "C:\\x", "@;C:\\x", nullptr},
        {"Basic Light", "Api", {"oci.dll", "oraociicus19.dll"}, "C:\\x", "@;C:\\x", nullptr},
        {"19 and 21 both present", "Api", {"oci.dll", "oraociei19.dll", "oraociei21.dll"}, "C:\\x", "@;C:\\x", nullptr},
        {"12", "Api", {"oci.dll", "oraociei12.dll"}, "C:\\x", "@;C:\\x", nullptr},
        {"already there in other case", "Api", {"oci.dll", "oraociei21.dll"}, "C:\\x;#", "", nullptr},
        {"subfolder in PATH counts", "Api", {"oci.dll", "oraociei18.dll"}, "@bin;C:\\x", "", nullptr},
        {"only without its backslash", "Api", {"oci.dll", "oraociei18.dll"}, "C:\\x;%", "@;C:\\x;%", nullptr},
        {"accented letters compared as they are", "Instalação", {"oci.dll", "oraociei19.dll"}, "C:\\x;^",
         "@;C:\\x;^", nullptr},
        {"accented folder found when only a-z differ in case", "Instalação", {"oci.dll", "oraociei19.dll"},
         "C:\\x;~", "", nullptr},
    };
    for (const auto& c : cases) {
        wintest::Row row(c.name);
        TempFolder dir(c.folderName);
        for (const char* file : c.files)
            dir.touch(file);
        const std::string f = dir.path();
        // The folder in lower case (a-z), without its "\", with a-z upper-cased, and wholly upper-cased.
        std::string lower = f, bare = f.substr(0, f.size() - 1), asciiUpper = UpperAscii(f);
        lower = LowerAscii(lower);
        std::string upper = asciiUpper;
        // Full upper case is built by hand from the a-z upper-casing by mapping ç and ã, the only
        // non-ASCII letters in the folder names used here.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"ç", "Ç"}, {"ã", "Ã"}})
            for (size_t at; (at = upper.find(from)) != std::string::npos;)
                upper.replace(at, from.size(), to);
        // Replaces each placeholder character by its form of the folder and copies the rest:
        // "@;C:\x" becomes the folder with its backslash, then ";C:\x".
        auto expand = [&](const std::string& pattern) {
            std::string out;
            for (char ch : pattern)
                out += ch == '@' ? f : ch == '#' ? lower : ch == '%' ? bare : ch == '^'   ? upper
                       : ch == '~' ? asciiUpper
                                   : std::string(1, ch);
            return out;
        };
        EnvGuard guard("PATH");
        const std::string before = expand(c.pathBefore);
        SetEnv("PATH", before);
        // A failing row must report the expected message and leave PATH as it was.
        if (c.message) {
            CHECK_EQ(ERROR_MESSAGE(PrepareOracleClient(f)), *c.message);
            CHECK_EQ(GetEnv("PATH"), before);
            continue;
        }
        const LocalClientSetup setup = PrepareOracleClient(f);
        // On success the library is oci.dll in the folder, and the folder, with its backslash, is
        // the home.
        CHECK_EQ(setup.libraryPath, f + "oci.dll");
        CHECK_EQ(setup.homeFolder, f);
        // An empty pathAfter means PATH as it was before the call.
        const std::string after = *c.pathAfter ? expand(c.pathAfter) : before;
        CHECK_EQ(GetEnv("PATH"), after);
        PrepareOracleClient(f);  // a second call finds the folder and adds nothing
        CHECK_EQ(GetEnv("PATH"), after);
    }
}
