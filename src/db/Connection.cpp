/*
 * Holds one connection definition and, while open, the adapter created for its driver id. open
 * builds a fresh adapter, lets it poll the cancel flag while connecting, and keeps it only once it
 * succeeds. Every later operation runs through bounded, which marks the busy observer and hands
 * the adapter's canceller to the OperationWatch. bounded turns any failure into Cancelled, a
 * timeout Error, or an Error with the password masked and a hint added. The PostgreSQL and Oracle
 * links fall back to process-wide defaults and report through isInUse whether this connection uses
 * them.
 */
#include "db/Connection.h"

#include "core/Error.h"
#include "core/FailureHint.h"
#include "db/AdapterRegistry.h"

#include <cctype>

namespace brivel::db {

namespace {
// Process-wide defaults, shared by every Connection built without its own links and created on
// first use.
DriverLink& DefaultPgLink()
{
    static DriverLink link(tbPostgreSQL);
    return link;
}
DriverLink& DefaultOracleLink()
{
    static DriverLink link(tbOracle);
    return link;
}
} // namespace

// Pairs busyBegin and busyEnd around a scope, so the observer hears the end even when the work
// throws. A null observer makes it do nothing.
class Connection::BusyScope {
public:
    explicit BusyScope(BusyObserver* o) : o_(o)
    {
        if (o_)
            o_->busyBegin();
    }
    ~BusyScope()
    {
        if (o_)
            o_->busyEnd();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    BusyObserver* o_;
};

DriverLink* DriverLinks::of(const std::string& driverId) const
{
    // Null entries are skipped, so a DriverLinks holding only one link still answers for that one.
    for (DriverLink* link : {pg, oracle})
        if (link && link->driverId() == driverId)
            return link;
    return nullptr;
}

Connection::Connection(DriverLinks links) : links_(links)
{
    if (!links_.pg)
        links_.pg = &DefaultPgLink();
    if (!links_.oracle)
        links_.oracle = &DefaultOracleLink();
    for (DriverLink* link : {links_.pg, links_.oracle})
        link->isInUse = [this, link] { return connected() && adapterDriver_ == link->driverId(); };
}

Connection::~Connection()
{
    close();
    links_.pg->isInUse = nullptr;
    links_.oracle->isInUse = nullptr;
}

std::unique_ptr<DbAdapter> Connection::createAdapter(const std::string& id)
{
    DriverLink* kindLink = nullptr;
    // Kinds other than the two linked ones get a null link.
    for (DriverLink* link : {links_.pg, links_.oracle})
        if (link->driverId() == id)
            kindLink = link;
    return CreateAdapter(id, kindLink);
}

void Connection::rethrowScrubbed(const std::exception& e) const
{
    // Adapters never put the password in a message; this is the last guard.
    std::string message = e.what();
    const std::string password = def_.value("Password");
    // Only passwords of four or more characters are masked. Each replacement shortens a match to
    // "***", so the loop ends even if the new text matches again.
    if (password.size() >= 4)
        for (size_t pos; (pos = message.find(password)) != std::string::npos;)
            message.replace(pos, password.size(), "***");
    // The library's codes named the likely cause: say it after the server's own text.
    const auto* error = dynamic_cast<const Error*>(&e);
    // Exceptions that are not Error carry no cause and are reported as Unknown.
    const FailureCause cause = error ? error->cause() : FailureCause::Unknown;
    throw Error(WithFailureHint(message, cause, def_), cause);
}

void Connection::open()
{
    // Returns at once when already open, without applying a definition changed since; a close() is
    // needed first.
    if (connected())
        return;
    BusyScope busy(busy_);
    if (watch_.cancelRequested())
        throw Cancelled();
    try {
        // Discards a previous adapter whose connection dropped, which leaves connected() false.
        adapter_.reset();
        adapterDriver_.clear();
        CheckParameterTexts(def_);  // before anything reaches a client library
        auto adapter = createAdapter(def_.driverID());
        adapter->setConnectCancel([this] { return watch_.cancelRequested(); });
        adapter->open(def_);
        adapter->setConnectCancel(nullptr);
        // adapter_ is set only after open succeeded. A failed connect leaves the connection
        // closed, and the failed adapter dies with the local pointer.
        adapter_ = std::move(adapter);
        adapterDriver_ = def_.driverID();
    } catch (const std::exception& e) {
        // Whatever a cancelled connect ended with (a cut connection, a library's
        // own message), it was the user's doing.
        if (watch_.cancelRequested())
            throw Cancelled();
        rethrowScrubbed(e);
    }
    // A library that cannot stop part-way: the cancel takes effect when it returns.
    if (watch_.cancelRequested()) {
        // Closes the connection that did open, so a cancelled open never leaves it connected.
        close();
        throw Cancelled();
    }
}

bool Connection::connected() const { return adapter_ && adapter_->isOpen(); }

void Connection::close() noexcept
{
    if (!adapter_)
        return;
    BusyScope busy(busy_);
    adapter_->close();
    adapter_.reset();
    adapterDriver_.clear();
}

DbAdapter& Connection::adapter()
{
    if (!connected())
        throw Error("A conexão com o banco não está aberta.");
    return *adapter_;
}

template <class Op>
auto Connection::bounded(bool honourCancel, Op op)
{
    BusyScope busy(busy_);
    // adapter() throws before the try when the connection is closed. That message reaches the
    // caller unmasked and without a hint, while the observer still sees begin and end.
    DbAdapter& a = adapter();
    OperationWatch::Scope watch(watch_, a.canceller(), honourCancel);
    try {
        return op(a);
    } catch (const std::exception& e) {
        // end() tells why the operation stopped. A user cancel becomes Cancelled and a timeout the
        // watch's own text, both replacing whatever the library threw. Otherwise the library's
        // error is masked and rethrown.
        switch (watch.end()) {
        case OperationWatch::Reason::User: throw Cancelled();
        case OperationWatch::Reason::Timeout: throw Error(watch.cancelledText());
        case OperationWatch::Reason::None: break;
        }
        rethrowScrubbed(e);
    }
}

void Connection::execSQL(const std::string& sql)
{
    bounded(true, [&](DbAdapter& a) { a.execute(sql); });
}

void Connection::startTransaction()
{
    bounded(true, [](DbAdapter& a) { a.startTransaction(); });
}

void Connection::commit()
{
    bounded(true, [](DbAdapter& a) { a.commit(); });
}

void Connection::rollback()
{
    // The undo after a cancel must still run.
    bounded(false, [](DbAdapter& a) { a.rollback(); });
}

// A closed connection is simply not in a transaction; no error is thrown.
bool Connection::inTransaction() const { return connected() && adapter_->inTransaction(); }

long long Connection::queryInt(const std::string& sql, const std::string& paramName, const std::string& value,
                               const std::string& column)
{
    return bounded(true, [&](DbAdapter& a) {
        // The generic :NAME marker is swapped for the adapter's own before the query runs. For
        // example, with name TABELA and marker "?", "UPPER(:TABELA)" becomes "UPPER(?)".
        return a.queryInt(ReplaceParameterMarker(sql, paramName, a.parameterMarker(paramName)), value, column);
    });
}

std::string ReplaceParameterMarker(const std::string& sql, const std::string& name, const std::string& replacement)
{
    std::string out;
    out.reserve(sql.size());
    const std::string marker = ":" + name;
    // Characters that continue a marker name. '$' counts, so with name X, ":X$1" is not the
    // marker.
    auto isIdent = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // Copy a quoted literal or identifier whole; doubled quotes stay inside it.
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed quote copies the rest of the text unchanged.
            const size_t end = j < sql.size() ? j + 1 : j;
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A -- comment runs up to but not including the newline, which the next pass copies as
            // ordinary text.
            const size_t end = sql.find('\n', i);
            const size_t stop = end == std::string::npos ? sql.size() : end;
            out.append(sql, i, stop - i);
            i = stop;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? sql.size() : end + 2;
            out.append(sql, i, stop - i);
            i = stop;
        } else if (c == ':' && sql.compare(i, marker.size(), marker) == 0 &&
                   (i + marker.size() == sql.size() || !isIdent(sql[i + marker.size()])) &&
                   (i == 0 || sql[i - 1] != ':')) {
            // Every occurrence outside quotes and comments is replaced. With name X, ":X)"
            // matches, ":XY" does not, and "::X" is left alone because of the colon before it.
            out += replacement;
            i += marker.size();
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace brivel::db
