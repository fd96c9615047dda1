/*
 * Carries out the command-line tool's four jobs, each writing lines and JSON fields to the Report
 * and returning an exit code. Testar, Instalar and Verificar first run the wizard's field
 * validation and then connect through a Session. Script needs only a kind and never connects.
 * Instalar and Verificar drive an InstallFlow over that connection and close it before filling in
 * their results; Instalar also keeps an InterruptWatch alive during the run.
 */
#include "cli/CliCommands.h"

#include "cli/Terminal.h"
#include "core/AppPaths.h"
#include "core/ConfigApiIni.h"
#include "core/Error.h"
#include "core/SchemaScript.h"
#include "db/AdapterFactories.h"
#include "db/Connection.h"
#include "db/ConnectionSetup.h"
#include "flow/InstallFlow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

namespace brivel::cli {

namespace {

// The connection and its two driver links, as the wizard's window owns them.
struct Session {
    // Both links are declared before conn, so they exist before conn takes their addresses and are
    // destroyed after it; keep this order.
    db::DriverLink pg{"PG", "PostgreSQL", db::PostgresLibraryFiles()};
    db::DriverLink oracle{"Ora", "Oracle", db::OracleLibraryFiles()};
    db::Connection conn{db::DriverLinks{&pg, &oracle}};

    // The wizard's connection set-up, the client libraries taken from beside the executable.
    void define(const ConnectionFields& f, InstallLog& log)
    {
        // Each log line the set-up produces is passed on to the caller's log, which for the
        // commands is the Report.
        db::SetUpConnection(conn, f, ExecutableFolder(), [&log](const std::string& line) { log.line(line); });
    }
};

// The wizard's validation; its message and exit 2 when a field is wrong.
bool Valid(const ConnectionFields& f, Report& report)
{
    // Only Error is caught, so the wizard's message is reported and the caller returns kUsage; any
    // other exception passes through.
    try {
        ValidarCamposConexao(f);
        return true;
    } catch (const Error& e) {
        report.error(e.what());
        return false;
    }
}

bool Connect(Session& s, const ConnectionFields& f, Report& report)
{
    // Any std::exception from set-up or open becomes one error line with the connection prefix,
    // and the caller returns kFailure.
    try {
        s.define(f, report);
        s.conn.open();
        return true;
    } catch (const std::exception& e) {
        report.error(std::string("Erro ao conectar ao banco: ") + e.what());
        return false;
    }
}

nlohmann::json Tables(const std::vector<std::string>& tables) { return nlohmann::json(tables); }

// Ctrl+C during an installation stops the statement running and undoes the run.
// The handler only raises a flag (nothing else is safe there); a thread of the
// installation passes it on to the flow, whose cancel reaches the server.
std::atomic<bool> gInterrupted{false};
extern "C" void OnInterrupt(int)
{
    gInterrupted.store(true);
}

class InterruptWatch {
public:
    explicit InterruptWatch(InstallFlow& flow) : flow_(flow)
    {
        // A press left over from an earlier run is cleared before the handler is installed, and
        // the replaced handler is kept for the destructor.
        gInterrupted.store(false);
        previous_ = std::signal(SIGINT, OnInterrupt);
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!done_) {
                // The handler cannot notify the condition variable, so the thread wakes at least
                // every 100 ms to poll the flag. exchange consumes each press, so every new Ctrl+C
                // cancels again.
                wake_.wait_for(lock, std::chrono::milliseconds(100));
                if (gInterrupted.exchange(false))
                    flow_.cancel();
            }
        });
    }
    ~InterruptWatch()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
        std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    InstallFlow& flow_;
    void (*previous_)(int) = SIG_DFL;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace

int Testar(const Options& o, const ConnectionFields& f, Report& report)
{
    if (!Valid(f, report))
        return kUsage;
    // Without --config the file goes beside the executable, and the path is recorded even if the
    // run fails later.
    const std::string path = o.config.empty() ? ConfigApiIniPath(ExecutableFolder()) : o.config;
    report.data()["config"] = path;
    Session s;
    if (!Connect(s, f, report))
        return kFailure;
    // The file is written only after a successful connection; if saving fails, the connection is
    // closed and the result is kFailure.
    try {
        SaveConfigApiIni(path, f, ExecutableFolder());
    } catch (const std::exception& e) {
        s.conn.close();
        report.error(ConfigApiIniNotSavedText(e.what()));
        return kFailure;
    }
    report.line("Conexão realizada com sucesso.");
    report.line("Arquivo configApi.ini criado em: " + path);
    s.conn.close();
    report.data()["resultado"] = "conectado";
    return kOk;
}

int Script(const Options& o, const ConnectionFields& f, Report& report)
{
    // script checks only that a kind was given. Server, user and password are not validated
    // because nothing connects.
    if (f.kindIndex < 0) {
        report.error("Informe o tipo do banco.");
        return kUsage;
    }
    const std::string text = ScriptFor(f.kind());
    // Without --saida the text goes to standard output as it is. A failed write or flush, such as
    // a closed pipe, becomes kFailure through the stream state.
    if (o.saida.empty()) {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        std::cout.flush();
        report.data()["resultado"] = "script";
        return std::cout ? kOk : kFailure;
    }
    try {
        // The file gets the same three-byte prefix that the window's save writes before the text.
        WriteFileReplacing(o.saida, "\xEF\xBB\xBF" + text);
    } catch (const std::exception& e) {
        report.error(e.what());
        return kFailure;
    }
    report.line("Script salvo em: " + o.saida);
    report.data()["resultado"] = "script";
    report.data()["arquivo"] = o.saida;
    return kOk;
}

int Instalar(const Options& o, const ConnectionFields& f, Report& report)
{
    if (!Valid(f, report))
        return kUsage;
    Session s;
    if (!Connect(s, f, report))
        return kFailure;
    const TTipoBanco kind = f.kind();
    InstallFlow flow(s.conn, kind, DisplayName(kind), report);
    InstallResult r;
    std::string escaped;
    {
        // The block ends the watch, joining its thread and restoring SIGINT, before close. A
        // Ctrl+C after the run no longer reaches the flow.
        InterruptWatch interrupt(flow);
        try {
            r = flow.run(o.completar);
        } catch (const std::exception& e) {
            // The message is kept rather than reported here, so the watch is gone and the flow is
            // closed first.
            escaped = e.what();
        }
    }
    flow.close();

    auto& d = report.data();
    if (!escaped.empty()) {
        d["resultado"] = "falha";
        report.error("Erro ao criar estrutura: " + escaped);
        return kFailure;
    }
    // tabelas_criadas is an empty array unless tables were installed or completed.
    // registros_inseridos appears only with --completar and holds rows only after Completed.
    const bool done = r.outcome == InstallOutcome::Installed || r.outcome == InstallOutcome::Completed;
    d["tabelas_criadas"] = Tables(done ? r.created : std::vector<std::string>{});
    if (o.completar)
        d["registros_inseridos"] = Tables(r.outcome == InstallOutcome::Completed ? r.inserted : std::vector<std::string>{});
    // Found tables are listed for every outcome except Installed. Missing tables and seeds are
    // also left out for AlreadyInstalled, so an Incomplete run writes all three lists.
    if (r.outcome != InstallOutcome::Installed) {
        d["tabelas_encontradas"] = Tables(r.found);
        if (r.outcome != InstallOutcome::AlreadyInstalled) {
            d["tabelas_ausentes"] = Tables(r.missing);
            d["registros_ausentes"] = Tables(r.seedsMissing);
        }
    }
    switch (r.outcome) {
    case InstallOutcome::Installed:
        d["resultado"] = "instalada";
        return kOk;
    case InstallOutcome::Completed:
        d["resultado"] = "completada";
        return kOk;
    case InstallOutcome::AlreadyInstalled:
        d["resultado"] = "ja_instalada";
        return kOk;
    case InstallOutcome::Incomplete:
        d["resultado"] = "incompleta";
        report.error(IncompleteStructureText(r) +
                     "\r\n\r\nPara criar apenas o que falta, sem alterar nem remover o que existe, use: "
                     "setupbriveldb-cli instalar --completar");
        return kFailure;
    // colunas_ausentes maps each table name to its array of missing columns.
    case InstallOutcome::ColumnsMissing: {
        d["resultado"] = "colunas_ausentes";
        nlohmann::json columns = nlohmann::json::object();
        for (const TableColumns& t : r.columnsMissing)
            columns[t.table] = Tables(t.missing);
        d["colunas_ausentes"] = columns;
        report.error(ColumnsMissingText(r));
        return kFailure;
    }
    case InstallOutcome::Failed:
        break;
    }
    // Only Failed reaches this point. desfeito is true when nothing was left behind.
    d["resultado"] = "falha";
    d["desfeito"] = r.leftBehind.empty();
    d["tabelas_removidas"] = Tables(r.undone);
    d["tabelas_restantes"] = Tables(r.leftBehind);
    report.error(InstallFailureText(r));
    return kFailure;
}

int Verificar(const ConnectionFields& f, Report& report)
{
    if (!Valid(f, report))
        return kUsage;
    Session s;
    if (!Connect(s, f, report))
        return kFailure;
    const TTipoBanco kind = f.kind();
    InstallFlow flow(s.conn, kind, DisplayName(kind), report);
    StructureState st;
    try {
        report.line(std::string("Banco selecionado: ") + DisplayName(kind));
        report.line("Verificando estrutura existente...");
        st = flow.inspect();
    } catch (const std::exception& e) {
        flow.close();
        report.error(std::string("Erro ao verificar estrutura: ") + e.what());
        return kFailure;
    }
    for (const char* t : kBrivelTables) {
        const bool exists = std::find(st.found.begin(), st.found.end(), t) != st.found.end();
        report.line(std::string("Tabela ") + t + (exists ? ": existe." : ": não existe."));
    }
    // Seed rows are reported only when at least one table exists.
    if (!st.found.empty()) {
        for (const StructureState::SeedTable& t : st.seedTables)
            report.line("Registros iniciais de " + t.table + (t.present ? ": presentes." : ": ausentes."));
        if (!st.seedsMissing.empty())
            report.line("Registros iniciais ausentes: " + JoinTables(st.seedsMissing) + ".");
    }
    // The array is indexed by st.state(), so its order must follow the values that call returns.
    const char* const states[] = {"instalada", "não instalada", "parcial"};
    report.line(std::string("Estrutura do Brivel: ") + states[st.state()] + ".");
    flow.close();

    auto& d = report.data();
    d["tabelas_encontradas"] = Tables(st.found);
    d["tabelas_ausentes"] = Tables(st.missing);
    d["registros_iniciais"] = nlohmann::json::object();
    for (const StructureState::SeedTable& t : st.seedTables)
        d["registros_iniciais"][t.table] = t.present;
    d["registros_ausentes"] = Tables(st.seedsMissing);
    // Unlike instalar, a structure that is not installed or is partial is not a failure here; each
    // has its own exit code.
    switch (st.state()) {
    case StructureState::Installed:
        d["resultado"] = "instalada";
        return kOk;
    case StructureState::NotInstalled:
        d["resultado"] = "nao_instalada";
        return kNotInstalled;
    case StructureState::Partial:
        break;
    }
    d["resultado"] = "parcial";
    return kPartial;
}

} // namespace brivel::cli
