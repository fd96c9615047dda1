/*
 * Drives a PostgreSQL server through a libpq loaded at run time. PgApi resolves the C functions
 * once per loaded library, and PostgresAdapter makes every call through that table. open builds
 * keyword/value arrays from the connection definition and connects without blocking, polling the
 * socket in short steps so that a cancel or a per-address time bound can end the wait. The
 * SQLSTATE in libpq's verbose error text is mapped to a FailureCause. Each connection gets a
 * PgCanceller that other threads use to cancel or abort, and close detaches it before PQfinish.
 */
#include "db/AdapterFactories.h"
#include "db/AdapterRegistry.h"
#include "db/ConnectBounds.h"
#include "core/AsciiText.h"
#include "db/IntegerText.h"
#include "db/OperationWatch.h"
#include "db/SocketShutdown.h"
#include "db/Sockets.h"
#include "db/postgresql/PgApi.h"

#include "core/Error.h"

#include <chrono>
#include <mutex>
#include <regex>


namespace brivel::db {

// Fills each function pointer from the libpq symbol named beside it.
PgApi::PgApi(const ClientLibrary& lib)
{
    lib.resolve(connectStartParams, "PQconnectStartParams");
    lib.resolve(connectPoll, "PQconnectPoll");
    lib.resolve(setErrorVerbosity, "PQsetErrorVerbosity");
    lib.resolve(resultErrorField, "PQresultErrorField");
    lib.resolve(status, "PQstatus");
    lib.resolve(errorMessage, "PQerrorMessage");
    lib.resolve(finish, "PQfinish");
    lib.resolve(setNoticeProcessor, "PQsetNoticeProcessor");
    lib.resolve(transactionStatus, "PQtransactionStatus");
    lib.resolve(exec, "PQexec");
    lib.resolve(execParams, "PQexecParams");
    lib.resolve(resultStatus, "PQresultStatus");
    lib.resolve(resultErrorMessage, "PQresultErrorMessage");
    lib.resolve(cmdStatus, "PQcmdStatus");
    lib.resolve(clear, "PQclear");
    lib.resolve(ntuples, "PQntuples");
    lib.resolve(nfields, "PQnfields");
    lib.resolve(fname, "PQfname");
    lib.resolve(getvalue, "PQgetvalue");
    lib.resolve(getisnull, "PQgetisnull");
    lib.resolve(getCancel, "PQgetCancel");
    lib.resolve(cancel, "PQcancel");
    lib.resolve(freeCancel, "PQfreeCancel");
    lib.resolve(socket, "PQsocket");
}

// The weak_ptr does not keep the library loaded. Only the last library's table is kept, so
// alternating between two libraries rebuilds the table on each switch.
std::shared_ptr<const PgApi> PgApi::For(const std::shared_ptr<ClientLibrary>& lib)
{
    // A released and reloaded library is a new object and gets a new table.
    static std::mutex mutex;
    static std::weak_ptr<ClientLibrary> cachedLib;
    static std::shared_ptr<const PgApi> cachedApi;
    // Serialises adapters opened on different threads, which would otherwise race on the two
    // statics.
    std::lock_guard lock(mutex);
    if (cachedApi && cachedLib.lock() == lib)
        return cachedApi;
    auto api = std::make_shared<const PgApi>(*lib);
    cachedLib = lib;
    cachedApi = api;
    return api;
}

namespace {

// Copies the text without its leading and trailing spaces, tabs, CR and LF, and a null pointer
// gives an empty string. Example: "  db1\n" becomes "db1".
std::string Trimmed(const char* text)
{
    std::string s = text ? text : "";
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && blank(s[start]))
        ++start;
    return s.substr(start);
}

// Notice processor that drops every notice; open installs it on each connection.
void IgnoreNotice(void*, const char*) {}

// An unresponsive server fails after this long per address.
constexpr std::chrono::seconds kConnectBound{kConnectBoundSeconds};
// How often a connect that waits for the server looks at the cancel request.
constexpr int kConnectStepMs = 50;

// Only the codes tested here are told apart; any other code, and an empty one, gives Unknown.
FailureCause CauseOfSqlState(const std::string& state)
{
    if (state == "28P01" || state == "28000")
        return FailureCause::Login;
    if (state == "3D000")
        return FailureCause::DatabaseNotFound;
    if (state == "42501")
        return FailureCause::NoPrivilege;
    return FailureCause::Unknown;
}

// libpq gives no SQLSTATE of a refused connection but in its verbose text
// ("FATAL:  28P01: password ..." and a "LOCATION:  auth_failed, auth.c:323" line).
// Takes the last code out and gives back the text libpq shows by default.
std::string TakeSqlState(const std::string& verbose, std::string& state)
{
    // Matches a code after the severity, as in ":  CODE: ", with the five characters captured in
    // group 1.
    static const std::regex code(":  ([0-9A-Z]{5}): ");
    // A verbose line such as "LOCATION:  func, file.c:123" that ends at a newline or at the end;
    // the newline before it is removed with it.
    static const std::regex location("\\n[^\\n:]+:  [^\\n]*\\.c:[0-9]+(?=\\n|$)");
    std::string text;
    auto from = verbose.cbegin();
    // Copies the text between matches and replaces each ":  CODE: " with ":  ", so "FATAL:  28P01:
    // password ..." becomes "FATAL:  password ...". state ends as the last code found, and with no
    // match it is left unchanged.
    for (std::sregex_iterator it(verbose.begin(), verbose.end(), code), end; it != end; ++it) {
        state = (*it)[1].str();
        text.append(from, verbose.cbegin() + it->position(0));
        text += ":  ";
        from = verbose.cbegin() + it->position(0) + it->length(0);
    }
    // Appends the tail that follows the last code.
    text.append(from, verbose.cend());
    return std::regex_replace(text, location, "");
}

// PQcancel opens its own connection to the server with the key libpq got at
// login, so it needs nothing of the connection it cancels.
class PgCanceller final : public Canceller {
public:
    // The socket number and the cancel object are taken at construction, so cancel and abort never
    // touch the PGconn itself.
    PgCanceller(std::shared_ptr<const PgApi> api, PGconn* conn)
        : api_(std::move(api)), cancel_(api_->getCancel(conn)), socket_(api_->socket(conn))
    {
    }
    // cancel_ may be null if libpq could not make a cancel object.
    ~PgCanceller() override
    {
        if (cancel_)
            api_->freeCancel(cancel_);
    }
    void cancel() noexcept override
    {
        // PQcancel writes any error text here; the outcome is not reported to the caller.
        char reason[256];
        if (cancel_)
            api_->cancel(cancel_, reason, sizeof reason);
    }
    // Shuts the socket down so that a call blocked on it returns. The mutex orders this against
    // forget, so once forget has run, the call gets -1 rather than a reused number.
    void abort() noexcept override
    {
        std::lock_guard lock(mutex_);
        ShutdownSocket(socket_);
    }
    // Before PQfinish closes the socket, whose number may then be reused.
    void forget() noexcept
    {
        std::lock_guard lock(mutex_);
        socket_ = -1;
    }

private:
    std::shared_ptr<const PgApi> api_;
    PGcancel* cancel_;
    std::mutex mutex_;
    // Set to -1 by forget; guarded by mutex_.
    int socket_;
};

class PostgresAdapter final : public DbAdapter {
public:
    // api_ is declared before conn_, so the function table exists when conn_'s deleter takes
    // PQfinish from it.
    explicit PostgresAdapter(std::shared_ptr<ClientLibrary> lib)
        : lib_(std::move(lib)), api_(PgApi::For(lib_)), conn_(nullptr, ConnDeleter{api_->finish})
    {
    }
    ~PostgresAdapter() override { close(); }

    void open(const ConnectionDefinition& def) override
    {
        // Drops any earlier connection first, so a failed open leaves the adapter closed.
        close();
        // Keyword/value arrays with expand_dbname off: whatever was typed stays one value.
        std::vector<std::pair<const char*, std::string>> params;
        // Empty values are left out, so libpq uses its own default or environment setting for that
        // keyword.
        const auto add = [&](const char* keyword, const std::string& value) {
            if (!value.empty())
                params.emplace_back(keyword, value);
        };
        // The page hands over untrimmed text; a host name or port never holds blanks.
        add("host", Trimmed(def.value("Server").c_str()));
        add("port", Trimmed(def.value("Port").c_str()));
        add("dbname", def.value("Database"));
        add("user", def.value("User_Name"));
        add("password", def.value("Password"));
        const std::string charset = def.value("CharacterSet");
        // An empty CharacterSet sends UTF8, so client_encoding is always passed.
        add("client_encoding", charset.empty() ? "UTF8" : charset);
        add("fallback_application_name", "SetupBrivelDB");

        // The arrays point into the strings in params, which outlive the connect call. Both arrays
        // end with a null entry, as libpq requires.
        std::vector<const char*> keywords, values;
        for (const auto& [k, v] : params) {
            keywords.push_back(k);
            values.push_back(v.c_str());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);

        // The trimmed server name is passed only so that fail can classify a refused connection.
        Conn conn = connect(keywords.data(), values.data(), Trimmed(def.value("Server").c_str()));
        // libpq prints notices (such as warnings) to stderr otherwise.
        api_->setNoticeProcessor(conn.get(), IgnoreNotice, nullptr);
        // The canceller is built from the same PGconn before conn_ takes ownership of it.
        canceller_ = std::make_shared<PgCanceller>(api_, conn.get());
        conn_ = std::move(conn);
    }

    // A caller that got the canceller from canceller() can keep it alive after the reset below.
    // forget is what stops such a caller from shutting down a closed socket.
    void close() noexcept override
    {
        if (canceller_)
            canceller_->forget();
        canceller_.reset();
        conn_.reset();
    }

    std::shared_ptr<Canceller> canceller() const override { return canceller_; }

    bool isOpen() const override { return conn_ != nullptr; }

    void execute(const std::string& sql) override { run(sql); }

    void startTransaction() override
    {
        // Also refuses to start when the current transaction is in error.
        if (inTransaction())
            throw Error("Já existe uma transação ativa nesta conexão.");
        run("BEGIN");
    }

    void commit() override
    {
        if (!inTransaction())
            throw Error("Não há transação ativa para confirmar.");
        // After a failed statement the server answers COMMIT with a rollback, not an error.
        const Result r = run("COMMIT");
        // PQcmdStatus holds the command tag, and "ROLLBACK" there means the commit did not happen.
        if (std::string(api_->cmdStatus(r.get())) == "ROLLBACK")
            throw Error("A transação foi desfeita pelo servidor porque um comando dela falhou.");
    }

    void rollback() override
    {
        // Does nothing outside a transaction, so it can be called on any cleanup path.
        if (inTransaction())
            run("ROLLBACK");
    }

    bool inTransaction() const override
    {
        if (!conn_)
            return false;
        const PGTransactionStatusType s = api_->transactionStatus(conn_.get());
        // INERROR counts because a failed statement leaves the transaction open until COMMIT or
        // ROLLBACK. IDLE, ACTIVE and UNKNOWN give false.
        return s == PQTRANS_INTRANS || s == PQTRANS_INERROR;
    }

    // Always the single positional placeholder, which matches queryInt's one parameter.
    std::string parameterMarker(const std::string&) const override { return "$1"; }

    // Runs sql with value bound to $1 and returns the named column of the first row, matching the
    // column name without regard to ASCII case. Throws on a missing column, no rows, NULL, or text
    // that IntegerFromText rejects.
    long long queryInt(const std::string& sql, const std::string& value, const std::string& column) override
    {
        const char* values[] = {value.c_str()};
        // Null types let the server infer the parameter's type, and null lengths and formats send
        // it as text. Result format 0 returns text.
        const Result r(api_->execParams(connection(), sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0),
                       ResultDeleter{api_->clear});
        check(r.get(), PGRES_TUPLES_OK);
        int col = -1;
        // The loop stops at the first column whose name matches.
        for (int i = 0, n = api_->nfields(r.get()); i < n && col < 0; ++i)
            if (EqualIgnoringAsciiCase(api_->fname(r.get(), i), column))
                col = i;
        if (col < 0)
            throw Error(MissingColumnText(column));
        // The column is looked up before the row count is checked, so a missing column is reported
        // even when there are no rows.
        if (api_->ntuples(r.get()) < 1)
            throw Error(NoRowText());
        if (api_->getisnull(r.get(), 0, col))
            throw Error(NullValueText(column));
        return IntegerFromText(api_->getvalue(r.get(), 0, col), column);
    }

private:
    // Carries the PQclear pointer taken from the loaded table; decltype borrows only the type of
    // the linked declaration.
    struct ResultDeleter {
        decltype(&PQclear) clear;
        void operator()(PGresult* r) const
        {
            if (r)
                clear(r);
        }
    };
    using Result = std::unique_ptr<PGresult, ResultDeleter>;
    struct ConnDeleter {
        decltype(&PQfinish) finish;
        void operator()(PGconn* c) const
        {
            if (c)
                finish(c);
        }
    };
    using Conn = std::unique_ptr<PGconn, ConnDeleter>;

    // libpq's non-blocking connect, so that a cancel ends the wait for the server at once.
    Conn connect(const char* const* keywords, const char* const* values, const std::string& host)
    {
        using Clock = std::chrono::steady_clock;
        // Returns at once; the handshake is driven by connectPoll in the loop below.
        Conn conn(api_->connectStartParams(keywords, values, 0), ConnDeleter{api_->finish});
        if (!conn)
            throw Error("PostgreSQL: memória insuficiente para abrir a conexão.");
        // A connection already bad here never reached a server, so connected is passed as false.
        if (api_->status(conn.get()) == CONNECTION_BAD)
            fail(conn.get(), false, host);
        // Verbose errors carry the SQLSTATE that TakeSqlState extracts; default verbosity is
        // restored once connected.
        api_->setErrorVerbosity(conn.get(), PQERRORS_VERBOSE);
        // After PQconnectStartParams, libpq expects the caller to wait first for the socket to
        // become writable.
        PostgresPollingStatusType poll = PGRES_POLLING_WRITING;
        int socket = -1;
        auto deadline = Clock::now() + kConnectBound;
        bool connected = false;  // a TCP connection was made to some address
        while (poll != PGRES_POLLING_OK) {
            if (poll == PGRES_POLLING_FAILED)
                fail(conn.get(), connected, host);
            // Each new socket number means libpq moved on to another address.
            if (api_->socket(conn.get()) != socket) {
                // Each address libpq tries gets the whole bound, as with its connect_timeout.
                socket = api_->socket(conn.get());
                deadline = Clock::now() + kConnectBound;
            }
            // Waits at most kConnectStepMs (50 ms), so a cancel is noticed within about one step.
            const bool ready = WaitForSocket(socket, poll == PGRES_POLLING_WRITING, kConnectStepMs);
            if (connectCancelled())
                throw Cancelled();
            // When the socket is not ready, libpq has nothing to do yet, so the loop checks only
            // the deadline and waits again.
            if (!ready) {
                if (Clock::now() >= deadline)
                    throw Error("PostgreSQL: o servidor não respondeu em " +
                                    std::to_string(kConnectBound.count()) + " segundos.",
                                FailureCause::Timeout);
                continue;
            }
            // Any status past STARTED or NEEDED means a TCP connection was made. A later failure
            // is then the server's answer, not an unreachable host.
            poll = api_->connectPoll(conn.get());
            const ConnStatusType status = api_->status(conn.get());
            if (status != CONNECTION_STARTED && status != CONNECTION_NEEDED && status != CONNECTION_BAD)
                connected = true;
        }
        api_->setErrorVerbosity(conn.get(), PQERRORS_DEFAULT);
        return conn;
    }

    // Builds the message from libpq's error text with any SQLSTATE and LOCATION line removed, and
    // uses a fixed text if nothing remains.
    [[noreturn]] void fail(PGconn* conn, bool connected, const std::string& host) const
    {
        std::string state;
        std::string message = Trimmed(TakeSqlState(api_->errorMessage(conn), state).c_str());
        if (message.empty())
            message = "Não foi possível conectar ao PostgreSQL.";
        FailureCause cause = CauseOfSqlState(state);
        // No server answered: either the name is unknown or no one listens there.
        if (cause == FailureCause::Unknown && state.empty() && !connected && api_->status(conn) == CONNECTION_BAD)
            cause = HostNameUnknown(host) ? FailureCause::HostNotFound : FailureCause::NothingListening;
        throw Error(message, cause);
    }

    PGconn* connection() const
    {
        if (!conn_)
            throw Error("A conexão com o PostgreSQL não está aberta.");
        return conn_.get();
    }

    // Accepts both TUPLES_OK and COMMAND_OK. A null result counts as a fatal error, so check
    // reports the connection's own message.
    Result run(const std::string& sql)
    {
        Result r(api_->exec(connection(), sql.c_str()), ResultDeleter{api_->clear});
        const ExecStatusType s = r ? api_->resultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (s != PGRES_TUPLES_OK)
            check(r.get(), PGRES_COMMAND_OK);
        return r;
    }

    // The message is the result's error text, or else the connection's, or else a fixed text that
    // tells an empty query apart from other failures. The SQLSTATE comes only from the result, so
    // a null result gives Unknown.
    void check(PGresult* r, ExecStatusType expected) const
    {
        if (r && api_->resultStatus(r) == expected)
            return;
        std::string message = r ? Trimmed(api_->resultErrorMessage(r)) : std::string();
        if (message.empty())
            message = Trimmed(api_->errorMessage(conn_.get()));
        if (message.empty())
            message = r && api_->resultStatus(r) == PGRES_EMPTY_QUERY ? "O comando SQL está vazio."
                                                                      : "O PostgreSQL não executou o comando.";
        const char* state = r ? api_->resultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        throw Error(message, CauseOfSqlState(state ? state : ""));
    }

    // Holds the library for the adapter's lifetime, since api_'s pointers are functions inside it.
    std::shared_ptr<ClientLibrary> lib_;
    std::shared_ptr<const PgApi> api_;
    Conn conn_;
    std::shared_ptr<PgCanceller> canceller_;
};

} // namespace

// Each call builds a new, unopened adapter around the given library.
std::unique_ptr<DbAdapter> CreatePostgresAdapter(std::shared_ptr<ClientLibrary> libpq)
{
    return std::make_unique<PostgresAdapter>(std::move(libpq));
}

// This kind's entry in the adapters the build compiles.
namespace postgresql {
// A function-local static, built on the first call and returned every time after.
const AdapterRegistration& Registration()
{
    static const AdapterRegistration registration{tbPostgreSQL, [](DriverLink* link) {
        return CreatePostgresAdapter(link->library());
    }};
    return registration;
}
} // namespace postgresql

} // namespace brivel::db
