/*
 * Names the client library files each platform uses and writes the advice shown when a client is
 * missing. It also prepares the PostgreSQL and Oracle clients that lie beside the executable. Each
 * Prepare function checks the files first and throws Error before touching PATH. It then puts the
 * folder in front of PATH and returns the paths the driver link loads.
 */
#include "core/LocalClients.h"

#include "core/AppPaths.h"
#include "core/AsciiText.h"
#include "core/Error.h"
#include "core/KindDescriptor.h"

namespace brivel {

// The first of the files the kind's adapter tries.
std::string PostgresLocalLibraryName() { return KindOf(tbPostgreSQL).clientLibraries.here().front(); }
std::string OracleLocalLibraryName() { return KindOf(tbOracle).clientLibraries.here().front(); }

#ifdef _WIN32
// The Basic package's data library of each release, then the Basic Light
// package's (English messages, fewer character sets), which serves as well.
std::vector<std::string> OracleDataLibraryNames()
{
    return {"oraociei12.dll",   "oraociei18.dll",   "oraociei19.dll",   "oraociei21.dll",   "oraociei23.dll",
            "oraociicus12.dll", "oraociicus18.dll", "oraociicus19.dll", "oraociicus21.dll", "oraociicus23.dll"};
}
// Appears only in the message about a missing data library.
static const char* const kOracleDataPattern = "oraocieiXX.dll";
#else
// The Instant Client's data library: Basic, then Basic Light.
std::vector<std::string> OracleDataLibraryNames() { return {"libociei.so", "libociicus.so"}; }
static const char* const kOracleDataPattern = "libociei.so";
#endif

std::string ClientArchitectureText()
{
    // sizeof(void*) * 8 gives the pointer width of this build: 64 for a 64-bit program, 32 for a
    // 32-bit one.
    return "de " + std::to_string(sizeof(void*) * 8) + " bits (a mesma arquitetura deste programa)";
}

std::string MissingClientAdvice(TTipoBanco kind)
{
#ifdef _WIN32
    // The program's own folder comes first in the system's search for a DLL.
    const std::string folder = " para a pasta do EXE (" + ExecutableFolder() + ")";
    if (kind == tbFirebird)
        return "Copie a fbclient.dll, com as bibliotecas de que ela depende," + folder +
               ", ou instale o cliente do Firebird.";
    if (kind == tbSQLite)
        return "Copie a sqlite3.dll" + folder + ".";
#else
    if (kind == tbFirebird)
        return "Instale o cliente do Firebird (libfbclient.so.2, pacote libfbclient2).";
    if (kind == tbSQLite)
        return "Instale a biblioteca do SQLite (libsqlite3.so.0, pacote libsqlite3-0).";
#endif
    // The other kinds have their own checks that say where the files belong.
    return {};
}

LocalClientSetup PreparePostgreSQLClient(const std::string& exeFolder)
{
    const std::string folder = WithTrailingSeparator(exeFolder);
    const std::string library = folder + PostgresLocalLibraryName();
    if (!FileExists(library))
        throw Error("Não foi encontrado " + PostgresLocalLibraryName() + " em:\r\n" + library + "\r\nCopie a " +
                    PostgresLocalLibraryName() + " " + ClientArchitectureText() +
                    ", com as bibliotecas de que ela depende, para a pasta do EXE.");
    // Runs on every call, so repeated calls put the folder in front again.
    SetEnv("PATH", folder + kPathListSeparator + GetEnv("PATH"));
    return {library, "", "PostgreSQL libpq carregada de: " + library};
}

LocalClientSetup PrepareOracleClient(const std::string& exeFolder)
{
    const std::string folder = WithTrailingSeparator(exeFolder);
    if (!FileExists(folder + OracleLocalLibraryName()))
        throw Error("Não foi encontrado o arquivo " + OracleLocalLibraryName() +
                    " na pasta do sistema.\r\nCopie o Oracle Instant Client " + ClientArchitectureText() +
                    " para a pasta do EXE.");
    // Any one of the data library names is enough.
    bool dataFound = false;
    for (const auto& name : OracleDataLibraryNames()) {
        if (FileExists(folder + name)) {
            dataFound = true;
            break;
        }
    }
    if (!dataFound)
        throw Error(std::string("Não foi encontrado o arquivo ") + kOracleDataPattern +
                    " na pasta do sistema.\r\nCopie o Oracle Instant Client completo para a pasta do EXE.");
    const std::string path = GetEnv("PATH");
    // This is a substring test of the whole PATH text, not entry by entry. Any occurrence of the
    // folder text, trailing separator included, counts as already present.
    if (UpperAscii(path).find(UpperAscii(folder)) == std::string::npos)
        SetEnv("PATH", folder + kPathListSeparator + path);
    // Oracle's setup carries the folder as its home folder and no log line.
    return {folder + OracleLocalLibraryName(), folder, {}};
}

} // namespace brivel
