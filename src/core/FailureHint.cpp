/*
 * Turns a failure cause and the connection definition into a hint in Portuguese that tells the
 * user what to check. Address and Host read the host and port from the definition's fields. For
 * Oracle they read them instead from the connect descriptor held in Database. They fill in the
 * loopback host and the kind's default port when those are empty. WithFailureHint puts the hint on
 * its own CR LF line after the message and leaves the message unchanged for an Unknown cause.
 */
#include "core/FailureHint.h"

#include "core/DbKind.h"
#include "core/KindDescriptor.h"

namespace brivel {

namespace {

// The text between "(NAME=" and the next ")" of an Oracle descriptor.
std::string DescriptorPart(const std::string& descriptor, const std::string& name)
{
    const std::string key = "(" + name + "=";
    // Takes the first match, case as written: in "(ADDRESS=(PROTOCOL=TCP)(HOST=db1)(PORT=1521))"
    // the name HOST gives "db1".
    const size_t start = descriptor.find(key);
    // A descriptor without that part gives the empty text, which callers replace with a default.
    if (start == std::string::npos)
        return {};
    const size_t from = start + key.size();
    const size_t end = descriptor.find(')', from);
    // A value with no closing parenthesis runs to the end of the descriptor.
    return descriptor.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// "host:port" as the connection reaches it: the kind's default port when none was typed.
std::string Address(const ConnectionDefinition& def)
{
    std::string host = def.value("Server");
    std::string port = def.value("Port");
    if (def.driverID() == DriverId(tbOracle)) {
        host = DescriptorPart(def.value("Database"), "HOST");
        port = DescriptorPart(def.value("Database"), "PORT");
    }
    if (host.empty())
        host = kLoopbackHost;
    // An empty port takes the default of the kind whose driver id matches; an unknown driver
    // leaves it empty.
    if (port.empty())
        if (const KindDescriptor* kind = KindOfDriver(def.driverID()))
            port = kind->defaultPort;
    // SQL Server's port goes through SqlServerPortToUse after the default is filled in.
    if (def.driverID() == DriverId(tbSQLServer))
        port = SqlServerPortToUse(host, port);
    // With no port at all the address is the host alone, such as "localhost".
    return port.empty() ? host : host + ":" + port;
}

// Where SQL Server is unreachable, what its own set-up usually leaves closed.
std::string SqlServerNetworkAdvice(const ConnectionDefinition& def)
{
    // Only SQL Server definitions get the extra advice; every other driver adds nothing.
    if (def.driverID() != DriverId(tbSQLServer))
        return {};
    return " No SQL Server, confira também se o TCP/IP está habilitado para a instância no SQL Server "
           "Configuration Manager, se o serviço SQL Server Browser está em execução (instância nomeada) e se um "
           "firewall bloqueia a porta TCP 1433 ou a UDP 1434.";
}

std::string Host(const ConnectionDefinition& def)
{
    const std::string host = def.driverID() == DriverId(tbOracle) ? DescriptorPart(def.value("Database"), "HOST")
                                                                  : def.value("Server");
    return host.empty() ? std::string(kLoopbackHost) : host;
}

} // namespace

std::string FailureHint(FailureCause cause, const ConnectionDefinition& def)
{
    switch (cause) {
    case FailureCause::Unknown: return {};
    case FailureCause::Login:
        return "Causa provável: usuário ou senha incorretos. Confira o usuário e a senha informados.";
    case FailureCause::NothingListening:
        return "Causa provável: nenhum servidor aceita conexões em " + Address(def) +
               ". Confira o servidor e a porta, e se o serviço do banco está em execução." +
               SqlServerNetworkAdvice(def);
    case FailureCause::HostNotFound:
        return "Causa provável: o servidor \"" + Host(def) +
               "\" não foi encontrado. Confira o nome ou o endereço do servidor.";
    case FailureCause::Timeout:
        return "Causa provável: o servidor em " + Address(def) +
               " não respondeu a tempo. Confira o endereço, a porta e se um firewall bloqueia a conexão." +
               SqlServerNetworkAdvice(def);
    case FailureCause::DatabaseNotFound:
        return "Causa provável: o banco ou arquivo informado não existe. Confira o nome do banco ou o caminho do "
               "arquivo.";
    case FailureCause::UntrustedCertificate:
        return "Causa provável: a conexão segura (TLS) com " + Address(def) +
               " falhou, em geral porque o certificado do servidor não é de uma autoridade confiável para este "
               "computador (certificado autoassinado). Instale neste computador o certificado da autoridade que o "
               "emitiu, ou use no servidor um certificado emitido por uma autoridade confiável.";
    case FailureCause::NoPrivilege:
        return "Causa provável: o usuário não tem permissão para usar este banco ou criar tabelas nele. Peça essa "
               "permissão ao administrador do banco ou use outro usuário.";
    }
    // Reached only for a value outside the enum's named causes.
    return {};
}

std::string WithFailureHint(const std::string& message, FailureCause cause, const ConnectionDefinition& def)
{
    const std::string hint = FailureHint(cause, def);
    return hint.empty() ? message : message + "\r\n" + hint;
}

} // namespace brivel
