/*
 * Turns the parsed options into the ConnectionFields the commands use. Each field comes from its
 * option when given, else from a configApi.ini named by --de-config, else from a default. The
 * password's source is recorded so main can warn or prompt. Bad input is thrown as UsageError,
 * which main turns into exit 2.
 */
#include "cli/CliOptions.h"

#include "cli/Terminal.h"
#include "core/AppPaths.h"
#include "core/AsciiText.h"
#include "core/DbKind.h"
#include "core/Error.h"
#include "core/KindDescriptor.h"
#include "core/ProfileIni.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace brivel::cli {

namespace {
// Only spaces are dropped and ASCII letters upper-cased, so "Sql server" becomes "SQLSERVER".
std::string Compact(const std::string& s)
{
    // Letter case and blanks aside: "SQL Server" and "sqlserver" name the same kind.
    std::string out;
    for (unsigned char c : s)
        if (c != ' ')
            out += UpperAscii(static_cast<char>(c));
    return out;
}
} // namespace

std::optional<TTipoBanco> KindFromName(const std::string& name)
{
    // A blank name gives no kind rather than matching anything. Otherwise the first kind whose
    // config or display name compacts to the same text wins.
    const std::string wanted = Compact(name);
    if (wanted.empty())
        return std::nullopt;
    for (int i = 0; i < kKindCount; ++i) {
        const auto kind = static_cast<TTipoBanco>(i);
        if (wanted == Compact(ConfigName(kind)) || wanted == Compact(DisplayName(kind)))
            return kind;
    }
    return std::nullopt;
}

ConfigValues ReadConfigApiIni(const std::string& path)
{
    // A missing or unreadable file is a usage error, so the run stops before connecting.
    if (!FileExists(path))
        throw UsageError{"Arquivo de configuração não encontrado: " + path};
    ConfigValues v;
    try {
        const ProfileIni ini(path);
        // A key that is absent stays unset, which leaves that field to the option or the default.
        v.tipo = ini.ReadString("BANCO", "Tipo");
        v.servidor = ini.ReadString("BANCO", "Servidor");
        v.porta = ini.ReadString("BANCO", "Porta");
        v.usuario = ini.ReadString("BANCO", "Usuario");
        v.senha = ini.ReadString("BANCO", "Senha");
        v.banco = ini.ReadString("BANCO", "Banco");
        // Oracle's Banco is the alias; the service name is kept in the kind's own section.
        if (const auto kind = v.tipo ? KindFromName(*v.tipo) : std::nullopt; kind && KindOf(*kind).iniAlias)
            if (auto service = ini.ReadString(ConfigName(*kind), "ServiceName"))
                v.banco = service;
    } catch (const Error&) {
        throw UsageError{"Não foi possível ler o arquivo de configuração: " + path};
    }
    return v;
}

std::string ReadPasswordFile(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        throw UsageError{"Não foi possível ler o arquivo de senha: " + path};
    // Only the first line counts, ending at CR or LF, so a trailing LF or CRLF is not part of the
    // password. A file with no line break is taken whole.
    const size_t eol = bytes.find_first_of("\r\n");
    return eol == std::string::npos ? bytes : bytes.substr(0, eol);
}

ResolvedFields ResolveFields(const Options& o)
{
    ConfigValues c;
    if (o.deConfig)
        c = ReadConfigApiIni(*o.deConfig);
    // An option given as an empty string still wins over the config file.
    auto pick = [](const std::optional<std::string>& option, const std::optional<std::string>& config) {
        return option ? *option : config.value_or(std::string());
    };

    ResolvedFields r;
    ConnectionFields& f = r.fields;
    const std::string tipo = pick(o.tipo, c.tipo);
    if (tipo.empty()) {
        f.kindIndex = -1;  // the wizard's own message: "Informe o tipo do banco."
    } else if (const auto kind = KindFromName(tipo)) {
        f.kindIndex = *kind;
    } else {
        throw UsageError{"Tipo de banco desconhecido: " + tipo + ". Use " + ConfigNamesText() + "."};
    }
    f.servidor = pick(o.servidor, c.servidor);
    f.database = pick(o.banco, c.banco);
    // A relative file typed on the command line is the current folder's, as for any
    // command; the connection would otherwise take it as the program folder's.
    if (o.banco && f.kindIndex >= 0 && KindOf(f.kind()).databaseIsFile && !Trimmed(f.database).empty()) {
        const std::u8string cwd = std::filesystem::current_path().u8string();
        f.database = PathInFolder(Trimmed(f.database), std::string(cwd.begin(), cwd.end()));
    }
    f.usuario = pick(o.usuario, c.usuario);
    // The port comes from --porta first, then from the file's Porta only when the file's Tipo
    // names the resolved kind, then from the kind's default.
    if (o.porta)
        f.porta = *o.porta;
    else if (c.porta && c.tipo && KindFromName(*c.tipo) == std::optional<TTipoBanco>(f.kind()) && f.kindIndex >= 0)
        f.porta = *c.porta;
    else if (f.kindIndex >= 0)
        f.porta = DefaultPort(f.kind());

    if (o.senha && o.senhaArquivo)
        throw UsageError{"Use --senha ou --senha-arquivo, não as duas."};
    if (o.senha) {
        f.senha = *o.senha;
        r.passwordSource = PasswordSource::Option;
    } else if (o.senhaArquivo) {
        f.senha = ReadPasswordFile(*o.senhaArquivo);
        r.passwordSource = PasswordSource::File;
    } else if (std::getenv("BRIVEL_SENHA")) {
        f.senha = GetEnv("BRIVEL_SENHA");
        r.passwordSource = PasswordSource::Environment;
    } else if (c.senha) {
        f.senha = *c.senha;
        r.passwordSource = PasswordSource::Config;
    }
    return r;
}

} // namespace brivel::cli
