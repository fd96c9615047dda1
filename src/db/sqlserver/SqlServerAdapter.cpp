#include "db/AdapterFactories.h"
#include "db/AdapterRegistry.h"
#include "db/ConnectBounds.h"

#include "core/AsciiText.h"
#include "core/Error.h"
#include "db/Sockets.h"
#include "db/sqlserver/OdbcApi.h"
#include "db/sqlserver/SqlServerDriver.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace brivel::db {

namespace {

using odbc::Allocate;
using odbc::Fail;
using odbc::Succeeded;

// Requests other than queries (the driver's own round trips, the commit).
constexpr SQLULEN kConnectionTimeoutSeconds = 30;

SQLPOINTER IntAttr(SQLULEN v) { return reinterpret_cast<SQLPOINTER>(v); }

SQLWCHAR* W(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// The driver's calls that may wait on the server run on a thread of their own,
// which the working thread can stop waiting for: where a driver neither takes the
// cancel nor can have its socket cut (Windows, and Wine, whose odbc32.dll runs the
// host's driver out of the program's reach), the operation still ends; the call
// left behind keeps what it uses (shared with it) and the connection is not used again.
// One thread for the connection's life, joined when it closes: a thread a call, left
// to end by itself, could still be ending when the process exits.
class CallRunner {
public:
    CallRunner() = default;
    CallRunner(const CallRunner&) = delete;
    CallRunner& operator=(const CallRunner&) = delete;
    ~CallRunner()
    {
        if (!worker_.joinable())
            return;
        bool abandoned = false;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stopping = true;
            abandoned = shared_->abandoned;
        }
        shared_->wake.notify_all();
        // A call given up on may never return: its thread is left to it.
        if (abandoned)
            worker_.detach();
        else
            worker_.join();
    }

    // The call's result, or none once the wait was given up (now or before).
    template <class Call>
    std::optional<SQLRETURN> run(Call call)
    {
        std::unique_lock lock(shared_->mutex);
        shared_->finished.wait(lock, [&] { return !shared_->busy || shared_->abandoned; });
        if (shared_->abandoned)
            return std::nullopt;
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread(Work, shared_);
            } catch (const std::system_error&) {
                lock.unlock();
                return call();  // no thread to be had: the call waits here
            }
        }
        shared_->job = [held = std::make_shared<Call>(std::move(call))]() { return (*held)(); };
        shared_->busy = true;
        shared_->done = false;
        shared_->wake.notify_all();
        shared_->finished.wait(lock, [&] { return shared_->done || shared_->abandoned; });
        if (!shared_->done)
            return std::nullopt;
        shared_->busy = false;
        shared_->finished.notify_all();
        return shared_->rc;
    }
    // From any thread: the call waited for now, and every later one, is given up.
    void abandon() noexcept
    {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->abandoned = true;
        }
        shared_->finished.notify_all();
    }
    bool abandoned() const
    {
        std::lock_guard lock(shared_->mutex);
        return shared_->abandoned;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;      // a call to run, or the end
        std::condition_variable finished;  // a call done, given up, or the runner free
        std::function<SQLRETURN()> job;
        bool busy = false;
        bool done = false;
        SQLRETURN rc = SQL_ERROR;
        bool abandoned = false;
        bool stopping = false;
    };
    static void Work(std::shared_ptr<Shared> shared)
    {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->wake.wait(lock, [&] { return shared->job || shared->stopping; });
            if (!shared->job)
                return;
            std::function<SQLRETURN()> job = std::move(shared->job);
            shared->job = nullptr;
            lock.unlock();
            const SQLRETURN rc = job();
            // What it holds (a statement) goes before the working thread is told:
            // freed later, it could race that thread's next call.
            job = nullptr;
            lock.lock();
            shared->rc = rc;
            shared->done = true;
            shared->finished.notify_all();
        }
    }
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread worker_;
};

const char* const kInterrupted = "A conexão com o SQL Server foi interrompida: o servidor não respondeu.";

// SQLCancel, called from another thread, stops the function running on a
// statement handle; the adapter says which statement that is. A driver waiting for
// a server that stopped answering does not take it (its cancel is a request to that
// server): the cut then shuts down the sockets the driver opened while connecting,
// where they can be found (Linux), as the other kinds cut theirs.
class OdbcCanceller final : public Canceller {
public:
    OdbcCanceller(std::shared_ptr<const odbc::Api> api, std::vector<SocketIdentity> sockets,
                  std::shared_ptr<CallRunner> runner)
        : api_(std::move(api)), sockets_(std::move(sockets)), runner_(std::move(runner))
    {
    }
    void cancel() noexcept override
    {
        std::lock_guard lock(mutex_);
        if (statement_ != SQL_NULL_HANDLE)
            api_->Cancel(statement_);
    }
    // The watch calls it again while the operation still runs: a call that a cut
    // did not end, or one with no socket to cut, is then given up on.
    void abort() noexcept override
    {
        bool cut = false;
        {
            std::lock_guard lock(sockets_mutex_);
            for (const SocketIdentity& s : sockets_)
                ShutdownIfSame(s);
            cut = !sockets_.empty() && !cutBefore_;
            cutBefore_ = true;
        }
        if (!cut)
            runner_->abandon();
    }
    // Before the driver closes its sockets, whose numbers may then be reused.
    void forget() noexcept
    {
        std::lock_guard lock(sockets_mutex_);
        sockets_.clear();
    }
    void use(SQLHSTMT statement) noexcept
    {
        std::lock_guard lock(mutex_);
        statement_ = statement;
    }

    // The statement of one call, known to the canceller until it is freed.
    class InUse {
    public:
        InUse(const std::shared_ptr<OdbcCanceller>& c, const odbc::Handle& stmt) : c_(c) { c_->use(stmt.get()); }
        ~InUse() { c_->use(SQL_NULL_HANDLE); }
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;

    private:
        std::shared_ptr<OdbcCanceller> c_;
    };

private:
    std::shared_ptr<const odbc::Api> api_;
    std::mutex mutex_;
    SQLHSTMT statement_ = SQL_NULL_HANDLE;
    std::mutex sockets_mutex_;  // apart: abort() must not wait for a SQLCancel under way
    std::vector<SocketIdentity> sockets_;
    bool cutBefore_ = false;
    std::shared_ptr<CallRunner> runner_;
};

// The sockets in `after` that are not in `before`.
std::vector<SocketIdentity> NewSockets(const std::vector<SocketIdentity>& before,
                                       const std::vector<SocketIdentity>& after)
{
    std::vector<SocketIdentity> added;
    for (const SocketIdentity& s : after)
        if (std::find(before.begin(), before.end(), s) == before.end())
            added.push_back(s);
    return added;
}

class SqlServerAdapter final : public DbAdapter {
public:
    ~SqlServerAdapter() override { close(); }

    void open(const ConnectionDefinition& def) override
    {
        close();
        api_ = odbc::Api::Load();
        odbc::Handle env = Allocate(api_, SQL_HANDLE_ENV, SQL_NULL_HANDLE);
        SQLRETURN rc = api_->SetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, IntAttr(SQL_OV_ODBC3), 0);
        if (!Succeeded(rc))
            Fail(*api_, SQL_HANDLE_ENV, env.get(), rc, "O gerenciador ODBC recusou a versão 3 da interface");

        const std::string driver = ChooseSqlServerDriver(InstalledDrivers(env));

        odbc::Handle dbc = Allocate(api_, SQL_HANDLE_DBC, env.get());
        // Drivers without these attributes still connect; their own defaults then apply.
        api_->SetConnectAttrW(dbc.get(), SQL_ATTR_LOGIN_TIMEOUT, IntAttr(SQLULEN(kOdbcLoginBoundSeconds)),
                              SQL_IS_UINTEGER);
        api_->SetConnectAttrW(dbc.get(), SQL_ATTR_CONNECTION_TIMEOUT, IntAttr(kConnectionTimeoutSeconds),
                              SQL_IS_UINTEGER);

        std::u16string in = odbc::Wide(SqlServerConnectionString(driver, def));
        const std::vector<SocketIdentity> before = ConnectedTcpSockets();
        SQLSMALLINT outLength = 0;
        rc = api_->DriverConnectW(dbc.get(), nullptr, W(in), odbc::Length<SQLSMALLINT>(in.size(), "a cadeia de conexão"),
                                  nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
        if (!Succeeded(rc))
            Fail(*api_, SQL_HANDLE_DBC, dbc.get(), rc, "Não foi possível conectar ao SQL Server (driver " + driver + ")");

        env_ = std::move(env);
        dbc_ = std::move(dbc);
        connected_ = true;
        runner_ = std::make_shared<CallRunner>();
        canceller_ = std::make_shared<OdbcCanceller>(api_, NewSockets(before, ConnectedTcpSockets()), runner_);
    }

    std::shared_ptr<Canceller> canceller() const override { return canceller_; }

    void close() noexcept override
    {
        if (!api_)
            return;
        if (canceller_)
            canceller_->forget();
        if (runner_ && runner_->abandoned()) {
            // A call given up on may still run on these handles.
            dbc_.abandon();
            env_.abandon();
        } else if (dbc_) {
            // A disconnect with a transaction pending is refused (25000).
            if (manualCommit_)
                api_->EndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
            if (connected_)
                api_->Disconnect(dbc_.get());
        }
        dbc_.reset();
        env_.reset();
        canceller_.reset();
        runner_.reset();
        connected_ = false;
        manualCommit_ = false;
        inTransaction_ = false;
    }

    bool isOpen() const override { return connected_; }

    void execute(const std::string& sql) override
    {
        auto stmt = std::make_shared<odbc::Handle>(NewStatement());
        const OdbcCanceller::InUse inUse(canceller_, *stmt);
        auto text = std::make_shared<std::u16string>(odbc::Wide(sql));
        const SQLINTEGER length = odbc::Length<SQLINTEGER>(text->size(), "o comando");
        const auto api = api_;
        SQLRETURN rc = Wait([api, stmt, text, length] { return api->ExecDirectW(stmt->get(), W(*text), length); });
        if (rc != SQL_NO_DATA && !Succeeded(rc))
            Fail(*api_, SQL_HANDLE_STMT, stmt->get(), rc, "");
        // SQL Server reports errors of later results in a batch only when they are reached.
        while ((rc = Wait([api, stmt] { return api->MoreResults(stmt->get()); })) != SQL_NO_DATA)
            if (!Succeeded(rc))
                Fail(*api_, SQL_HANDLE_STMT, stmt->get(), rc, "");
    }

    void startTransaction() override
    {
        RequireOpen();
        if (inTransaction_)
            return;
        SetAutocommit(false);
        inTransaction_ = true;
    }

    void commit() override
    {
        RequireOpen();
        if (!inTransaction_)
            return;
        const auto api = api_;
        const SQLHDBC dbc = dbc_.get();
        const SQLRETURN rc = Wait([api, dbc] { return api->EndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT); });
        // A failed commit leaves the transaction open for the caller's rollback.
        if (!Succeeded(rc))
            Fail(*api_, SQL_HANDLE_DBC, dbc_.get(), rc, "Falha ao confirmar a transação");
        inTransaction_ = false;
        SetAutocommit(true);
    }

    void rollback() override
    {
        RequireOpen();
        if (!inTransaction_)
            return;
        inTransaction_ = false;
        const auto api = api_;
        const SQLHDBC dbc = dbc_.get();
        const SQLRETURN rc = Wait([api, dbc] { return api->EndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK); });
        // Switching autocommit back on commits whatever is pending: only after a rollback that worked.
        if (!Succeeded(rc))
            Fail(*api_, SQL_HANDLE_DBC, dbc_.get(), rc, "Falha ao desfazer a transação");
        SetAutocommit(true);
    }

    bool inTransaction() const override { return inTransaction_; }

    std::string parameterMarker(const std::string&) const override { return "?"; }

    long long queryInt(const std::string& sql, const std::string& value, const std::string& column) override
    {
        auto stmt = std::make_shared<odbc::Handle>(NewStatement());
        const OdbcCanceller::InUse inUse(canceller_, *stmt);
        // What the driver reads and writes during the calls, kept alive by a call given up on.
        struct Buffers {
            std::u16string param, text;
            SQLLEN paramLength = 0;
            SQLBIGINT result = 0;
            SQLLEN indicator = 0;
        };
        auto b = std::make_shared<Buffers>();
        b->param = odbc::Wide(value);
        b->paramLength = odbc::Length<SQLLEN>(b->param.size() * sizeof(SQLWCHAR), "o parâmetro da consulta");
        SQLRETURN rc = api_->BindParameter(stmt->get(), 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                           std::max<SQLULEN>(b->param.size(), 1), 0, W(b->param),
                                           odbc::Length<SQLLEN>((b->param.size() + 1) * sizeof(SQLWCHAR),
                                                                "o parâmetro da consulta"),
                                           &b->paramLength);
        if (!Succeeded(rc))
            Fail(*api_, SQL_HANDLE_STMT, stmt->get(), rc, "Falha ao associar o parâmetro da consulta");

        b->text = odbc::Wide(sql);
        const SQLINTEGER length = odbc::Length<SQLINTEGER>(b->text.size(), "a consulta");
        const auto api = api_;
        rc = Wait([api, stmt, b, length] { return api->ExecDirectW(stmt->get(), W(b->text), length); });
        if (!Succeeded(rc))
            Fail(*api_, SQL_HANDLE_STMT, stmt->get(), rc, "");

        const SQLUSMALLINT index = FindColumn(stmt->get(), column);
        rc = Wait([api, stmt] { return api->Fetch(stmt->get()); });
        if (rc == SQL_NO_DATA)
            throw Error(NoRowText());
        if (!Succeeded(rc))
            Fail(*api_, SQL_HANDLE_STMT, stmt->get(), rc, "");

        rc = Wait([api, stmt, b, index] {
            return api->GetData(stmt->get(), index, SQL_C_SBIGINT, &b->result, sizeof b->result, &b->indicator);
        });
        if (!Succeeded(rc))
            Fail(*api_, SQL_HANDLE_STMT, stmt->get(), rc, "Falha ao ler a coluna " + column);
        if (b->indicator == SQL_NULL_DATA)
            throw Error(NullValueText(column));
        return b->result;
    }

private:
    std::vector<std::string> InstalledDrivers(const odbc::Handle& env)
    {
        std::vector<std::string> names;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        for (;;) {
            SQLWCHAR name[512] = {};
            SQLWCHAR attributes[2] = {};
            SQLSMALLINT nameLength = 0, attributesLength = 0;
            // The attribute list is not needed: its truncation (01004) is expected.
            const SQLRETURN rc = api_->DriversW(env.get(), direction, name, 512, &nameLength, attributes, 2,
                                                &attributesLength);
            if (rc == SQL_NO_DATA)
                break;
            if (!Succeeded(rc))
                Fail(*api_, SQL_HANDLE_ENV, env.get(), rc, "Não foi possível listar os drivers ODBC instalados");
            names.push_back(odbc::Narrow(name, std::min<size_t>(std::max<SQLSMALLINT>(nameLength, 0), 511)));
            direction = SQL_FETCH_NEXT;
        }
        return names;
    }

    void RequireOpen() const
    {
        if (!connected_)
            throw Error("A conexão com o SQL Server não está aberta.");
        if (runner_->abandoned())
            throw Error(kInterrupted);
    }

    // A call that may wait on the server; throws once it was given up on.
    template <class Call>
    SQLRETURN Wait(Call call)
    {
        const std::optional<SQLRETURN> rc = runner_->run(std::move(call));
        if (!rc)
            throw Error(kInterrupted);
        return *rc;
    }

    odbc::Handle NewStatement()
    {
        RequireOpen();
        return Allocate(api_, SQL_HANDLE_STMT, dbc_.get());
    }

    void SetAutocommit(bool on)
    {
        manualCommit_ = !on;
        const auto api = api_;
        const SQLHDBC dbc = dbc_.get();
        // Switching it on commits what is pending: a round trip.
        const SQLRETURN rc = Wait([api, dbc, on] {
            return api->SetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, IntAttr(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                                        SQL_IS_UINTEGER);
        });
        if (!Succeeded(rc)) {
            manualCommit_ = on;
            Fail(*api_, SQL_HANDLE_DBC, dbc_.get(), rc,
                 on ? "Falha ao voltar ao modo de confirmação automática" : "Falha ao iniciar a transação");
        }
    }

    SQLUSMALLINT FindColumn(SQLHSTMT stmt, const std::string& column)
    {
        SQLSMALLINT count = 0;
        SQLRETURN rc = api_->NumResultCols(stmt, &count);
        if (!Succeeded(rc))
            Fail(*api_, SQL_HANDLE_STMT, stmt, rc, "");
        const std::string wanted = UpperAscii(column);
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(std::max<SQLSMALLINT>(count, 0)); ++i) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            rc = api_->DescribeColW(stmt, i, name, 256, &nameLength, &type, &size, &digits, &nullable);
            if (!Succeeded(rc))
                Fail(*api_, SQL_HANDLE_STMT, stmt, rc, "");
            const size_t n = std::min<size_t>(std::max<SQLSMALLINT>(nameLength, 0), 255);
            if (UpperAscii(odbc::Narrow(name, n)) == wanted)
                return i;
        }
        throw Error(MissingColumnText(column));
    }

    std::shared_ptr<const odbc::Api> api_;
    odbc::Handle env_;
    odbc::Handle dbc_;
    bool connected_ = false;
    bool manualCommit_ = false;
    bool inTransaction_ = false;
    std::shared_ptr<OdbcCanceller> canceller_;
    std::shared_ptr<CallRunner> runner_;
};

} // namespace

std::unique_ptr<DbAdapter> CreateSqlServerAdapter() { return std::make_unique<SqlServerAdapter>(); }

// This kind's entry in the adapters the build compiles.
namespace sqlserver {
const AdapterRegistration& Registration()
{
    static const AdapterRegistration registration{tbSQLServer, [](DriverLink*) {
        return CreateSqlServerAdapter();
    }};
    return registration;
}
} // namespace sqlserver

} // namespace brivel::db
