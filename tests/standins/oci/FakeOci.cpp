// A stand-in for Oracle's client library (libclntsh), for testing the Oracle
// adapter's own code where no Oracle exists. It exports the OCI functions the
// adapter calls and fakes just enough of a server behind them:
//  - the login is "tiger" for any user; any other password is ORA-01017;
//  - a descriptor holding (HOST=nowhere) cannot be reached (ORA-12545);
//  - CREATE TABLE / DROP TABLE change a set of tables (with their column names)
//    and commit pending work first, as Oracle's DDL does (ORA-00955, ORA-00942
//    when they cannot);
//  - INSERT INTO adds a pending row to an existing table, kept by a commit
//    (OCITransCommit or OCI_COMMIT_ON_SUCCESS) and dropped by a rollback;
//  - UPDATE of an existing table succeeds (values are not kept);
//  - a statement whose first words are a line of fakeoci-recusa.txt beside the
//    library ("UPDATE", "CREATE TABLE API_USUARIOS") is ORA-00900, as a statement
//    the server does not know;
//  - SELECT <integer or NULL> alias FROM DUAL [WHERE :name = '<text>'] gives one
//    row, or none when the bound text is another;
//  - SELECT COUNT(*) [alias] FROM USER_TABLES ... :name counts the tables named
//    by the bound text (upper-cased); FROM USER_TAB_COLUMNS ... '<table>' ... :name
//    counts that table's columns named so; FROM <table> counts its rows;
//  - a statement holding /*ERRO_RECURSIVO*/ fails with two error records;
//  - a statement holding /*ESPERA*/ waits (at most two minutes) until OCIBreak
//    is called from another thread, then fails with ORA-01013;
//  - OCIBreak from a second thread on an environment not created OCI_THREADED
//    is refused (logged "BREAK REFUSED: ENVIRONMENT NOT THREADED"); the waiting
//    statement and every later call of that session end with ORA-03113, as the
//    unprotected handles would be broken;
//  - a statement whose first words are a line of fakeoci-silencio.txt beside the
//    library makes the server stop answering, from that statement on: each call
//    that needs it waits its round trip out (OCI_ATTR_CALL_TIMEOUT on the service
//    context), then as long again for the clean-up the server does not answer
//    either, and fails with ORA-03156; the connection is then lost (ORA-03114 at
//    once). Without a call timeout the call waits ten minutes (ORA-03113). An
//    OCIBreak meanwhile is sent and never answered;
//  - a descriptor holding (HOST=silencio) reaches a listener that never answers:
//    the attach waits for the descriptor's CONNECT_TIMEOUT (60 s without one), then
//    fails with ORA-12170;
//  - anything else is ORA-00900.
// Every call worth checking is appended to fakeoci.log beside the library file,
// so that each copy of the library, loaded from its own folder, logs apart.
#pragma GCC visibility push(default)
#include "db/oracle/OciApi.h"
#pragma GCC visibility pop

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ub4 kMagic = 0x0C1F4CEu;

struct Obj {
    ub4 magic = kMagic;
    ub4 type;
    explicit Obj(ub4 t) : type(t) {}
    virtual ~Obj() { magic = 0; }
};

struct ErrorObj : Obj {
    ErrorObj() : Obj(OCI_HTYPE_ERROR) {}
    std::vector<std::pair<sb4, std::string>> records;
};
struct EnvObj : Obj {
    EnvObj() : Obj(OCI_HTYPE_ENV) {}
    std::vector<std::pair<sb4, std::string>> records;
    bool threaded = false;
};
struct ServerObj : Obj {
    ServerObj() : Obj(OCI_HTYPE_SERVER) {}
    bool attached = false;
};
struct SessionObj : Obj {
    SessionObj() : Obj(OCI_HTYPE_SESSION) {}
    std::string user, password;
    bool begun = false;
};
struct SvcObj : Obj {
    SvcObj() : Obj(OCI_HTYPE_SVCCTX) {}
    bool threaded = false;  // its environment's mode
    bool broken = false;    // by two threads at once on a non-threaded environment
    ServerObj* server = nullptr;
    SessionObj* session = nullptr;
    ub4 callTimeoutMs = 0;
};
struct BindObj : Obj {
    BindObj() : Obj(OCI_HTYPE_BIND) {}
    std::string name;
    const char* value = nullptr;
    sb4 size = 0;
    const sb2* indicator = nullptr;
};
struct DefineObj : Obj {
    DefineObj() : Obj(OCI_HTYPE_DEFINE) {}
    ub4 position = 0;
    void* value = nullptr;
    sb4 size = 0;
    sb2* indicator = nullptr;
};
struct StmtObj : Obj {
    StmtObj() : Obj(OCI_HTYPE_STMT) {}
    std::string sql;
    std::unique_ptr<BindObj> bind;
    std::unique_ptr<DefineObj> define;
    bool executed = false;
    std::string column;
    long long result = 0;
    bool null = false;
    int rowsLeft = 0;
};
struct ParamObj : Obj {
    ParamObj() : Obj(OCI_DTYPE_PARAM) {}
    std::string name;
};

struct Table {
    int committed = 0;
    int pending = 0;
    std::vector<std::string> columns;
};

// The one "database" of this copy of the library.
std::map<std::string, Table> g_tables;
int g_live = 0;  // handles, statements and descriptors not given back

#ifdef _WIN32
// Builds the full path of `name` in the folder of the module that holds this very function, found
// through its own address. If the module path cannot be found, the bare name is returned, so the
// file is opened relative to the current directory. Example: a library at C:\t\a\oci.dll gives
// C:\t\a\fakeoci.log.
std::wstring PathBeside(const wchar_t* name)
{
    HMODULE self = nullptr;
    wchar_t file[4096];
    // With UNCHANGED_REFCOUNT the module handle is looked up without taking a reference, so
    // nothing has to be released afterwards.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&PathBeside), &self) ||
        !GetModuleFileNameW(self, file, 4096))
        return name;
    std::wstring path = file;
    const size_t slash = path.rfind(L'\\');
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + name;
}
// The log is opened in append mode, so lines from earlier runs stay in the file.
FILE* OpenLog() { return _wfopen(PathBeside(L"fakeoci.log").c_str(), L"a"); }
FILE* OpenRefused() { return _wfopen(PathBeside(L"fakeoci-recusa.txt").c_str(), L"r"); }
FILE* OpenSilencing() { return _wfopen(PathBeside(L"fakeoci-silencio.txt").c_str(), L"r"); }
#else
// dladdr on this function's own address gives the path of the shared object it was loaded from.
// Example: /tmp/x/libclntsh.so gives /tmp/x/fakeoci.log; with no slash the name has no folder
// prefix.
std::string PathBeside(const char* name)
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&PathBeside), &info) || !info.dli_fname)
        return name;
    std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + name;
}
FILE* OpenLog() { return std::fopen(PathBeside("fakeoci.log").c_str(), "a"); }
FILE* OpenRefused() { return std::fopen(PathBeside("fakeoci-recusa.txt").c_str(), "r"); }
FILE* OpenSilencing() { return std::fopen(PathBeside("fakeoci-silencio.txt").c_str(), "r"); }
#endif

// Declared ahead because Listed splits each file line with the same tokenizer as the statements,
// so list entries match whatever their case or spacing.
std::vector<std::string> Words(const std::string& sql);

// Whether the file (beside the library, the first words of a statement per line)
// names a start of `words`.
bool Listed(FILE* f, const std::vector<std::string>& words)
{
    // A missing file lists nothing, so without the file no statement matches.
    if (!f)
        return false;
    // fgets reads at most 255 characters at a time, so a longer line is compared as several
    // separate entries.
    char line[256];
    bool refused = false;
    while (!refused && std::fgets(line, sizeof line, f)) {
        const std::vector<std::string> start = Words(line);
        // An entry matches when its words are a prefix of the statement's words. "CREATE TABLE
        // API_USUARIOS" matches "create table api_usuarios (id int)" but not "CREATE TABLE OUTRA";
        // a blank line gives no words and never matches.
        refused = !start.empty() && start.size() <= words.size() && std::equal(start.begin(), start.end(), words.begin());
    }
    // Listed closes the file it is given, so each caller opens it afresh and edits to the file
    // count from the next statement on.
    std::fclose(f);
    return refused;
}

// Statements beginning so fail as unknown SQL (fakeoci-recusa.txt).
bool Refused(const std::vector<std::string>& words) { return Listed(OpenRefused(), words); }

// The statement waiting for OCIBreak, and the break.
std::mutex g_breakMutex;
// Woken by OCIBreak; the waiting execute uses g_break as its predicate.
std::condition_variable g_breakWake;
bool g_breakWaiting = false;
bool g_break = false;
// Set by a refused cross-thread break, so the woken execute reports ORA-03113 rather than
// ORA-01013.
bool g_brokenByThreads = false;
// Compared with the caller's thread in OCIBreak to tell a break from another thread.
std::thread::id g_waitingThread;

// Opens, writes and closes per line, so each line reaches the file before the call returns; if the
// file cannot be opened the line is dropped without any error.
void Log(const std::string& line)
{
    if (FILE* f = OpenLog()) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Returns the object only if the pointer is non-null, carries the tag and was created with exactly
// `type`. Callers pass 0 as the type when the declared handle type is not the one they handle, so
// the lookup of that kind fails and the next kind is tried.
template <class T>
T* As(const void* h, ub4 type)
{
    auto* o = static_cast<Obj*>(const_cast<void*>(h));
    if (!o || o->magic != kMagic || o->type != type)
        return nullptr;
    return static_cast<T*>(o);
}

// Replaces the error handle's records and returns OCI_ERROR even when the error handle is not
// valid; then OCIErrorGet has nothing to report for that failure.
sword Fail(OCIError* errhp, std::vector<std::pair<sb4, std::string>> records)
{
    if (auto* e = As<ErrorObj>(errhp, OCI_HTYPE_ERROR))
        e->records = std::move(records);
    return OCI_ERROR;
}
sword Fail(OCIError* errhp, sb4 code, const std::string& text) { return Fail(errhp, {{code, text}}); }

// Called at the start of most calls, so records of an earlier failure are not reported after a
// later success.
void Clear(OCIError* errhp)
{
    if (auto* e = As<ErrorObj>(errhp, OCI_HTYPE_ERROR))
        e->records.clear();
}

// Converts through unsigned char, as std::toupper needs a value representable as unsigned char.
std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Upper-cased words and symbols, quoted text kept as one word.
std::vector<std::string> Words(const std::string& sql)
{
    // Example: "select :v from dual where x = 'ab c'" gives SELECT, :V, FROM, DUAL, WHERE, X, =,
    // 'ab c'. Quoted text keeps its quotes and case; any other character is a word alone, so
    // "COUNT(*)" gives COUNT, (, *, ).
    std::vector<std::string> out;
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '$' || c == '#') {
            size_t j = i + 1;
            while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_' ||
                                      sql[j] == '$' || sql[j] == '#'))
                ++j;
            out.push_back(Upper(sql.substr(i, j - i)));
            i = j;
        } else if (c == '\'') {
            // An unclosed quote runs to the end of the text as one word.
            const size_t j = sql.find('\'', i + 1);
            const size_t end = j == std::string::npos ? sql.size() : j + 1;
            out.push_back(sql.substr(i, end - i));
            i = end;
        } else {
            out.push_back(std::string(1, c));
            ++i;
        }
    }
    return out;
}

// Classifies by the first word alone. SELECT and WITH are queries; the other known words get the
// numbers OCIStmtExecute compares against (2 UPDATE, 4 INSERT, 5 CREATE, 6 DROP). An unknown first
// word or empty SQL gives 0.
ub2 StatementType(const std::string& sql)
{
    const auto w = Words(sql);
    const std::string first = w.empty() ? "" : w[0];
    if (first == "SELECT" || first == "WITH")
        return OCI_STMT_SELECT;
    if (first == "UPDATE")
        return 2;
    if (first == "DELETE")
        return 3;
    if (first == "INSERT")
        return 4;
    if (first == "CREATE")
        return 5;
    if (first == "DROP")
        return 6;
    if (first == "ALTER")
        return 7;
    if (first == "BEGIN")
        return 8;
    if (first == "DECLARE")
        return 9;
    return 0;
}

// Moves the pending rows of every table into committed. `why` is logged only when some table had
// pending rows, so a DDL with nothing pending leaves no commit line.
void CommitPending(const char* why)
{
    bool any = false;
    for (auto& [name, t] : g_tables) {
        any = any || t.pending > 0;
        t.committed += t.pending;
        t.pending = 0;
    }
    if (any)
        Log(why);
}

// Compares whole words, so the name must carry its colon: ":v" finds ":V" in the SQL, while "v"
// would match a plain word V anywhere.
bool HasPlaceholder(const std::string& sql, const std::string& name)
{
    for (const auto& w : Words(sql))
        if (w == Upper(name))
            return true;
    return false;
}

// The server stopped answering; the connection that waited it out is lost.
std::atomic<bool> g_silent{false};
// Both flags are process-wide and never cleared: once set, every session of this library copy is
// affected.
std::atomic<bool> g_lost{false};

// A call that needs the server, once it stopped answering.
sword Unanswered(const SvcObj* svc, OCIError* errhp)
{
    // After one unanswered call has waited its time out, later calls fail at once.
    if (g_lost)
        return Fail(errhp, 3114, "ORA-03114: not connected to ORACLE");
    // Example: a call timeout of 1500 ms sleeps 3000 ms, then fails with ORA-03156.
    const ub4 timeout = svc ? svc->callTimeoutMs : 0;
    Log("NO ANSWER timeout=" + std::to_string(timeout));
    // The round trip, then the clean-up after it, both unanswered.
    std::this_thread::sleep_for(timeout ? std::chrono::milliseconds(2ull * timeout) : std::chrono::minutes(10));
    // Set only after the wait, so a second call that started meanwhile also waits its full time.
    g_lost = true;
    if (!timeout)
        return Fail(errhp, 3113, "ORA-03113: end-of-file on communication channel");
    return Fail(errhp, 3156, "ORA-03156: OCI call timed out");
}

// The number after "(NAME=" in a descriptor, or `otherwise`.
long NetNumber(const std::string& descriptor, const std::string& name, long otherwise)
{
    // Example: "(CONNECT_TIMEOUT=5)" is found, name.size() + 2 skips the name with its "(" and
    // "=", and strtol reads 5. The search is case-sensitive, and a value that is not a number
    // reads as 0.
    const size_t at = descriptor.find("(" + name + "=");
    return at == std::string::npos ? otherwise : std::strtol(descriptor.c_str() + at + name.size() + 2, nullptr, 10);
}

// Only the length of the password reaches the log: "tiger" becomes "*****".
std::string Hidden(size_t n) { return std::string(n, '*'); }

} // namespace

extern "C" {

// The allocator and user-memory arguments are ignored. The handle is created and returned even on
// failure, so the caller still owns it and reads ORA-12705 through OCIErrorGet with OCI_HTYPE_ENV.
// It is not counted in g_live.
sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4 mode, void*, void* (*)(void*, size_t), void* (*)(void*, void*, size_t),
                      void (*)(void*, void*), size_t, void**, ub2 charset, ub2 ncharset)
{
    auto* env = new EnvObj;
    env->threaded = (mode & OCI_THREADED) != 0;
    *envhpp = reinterpret_cast<OCIEnv*>(env);
    Log("ENV mode=" + std::to_string(mode) + " charset=" + std::to_string(charset) +
        " ncharset=" + std::to_string(ncharset));
    // Only AL32UTF8 is accepted as charset; ncharset is just logged.
    if (charset != OCI_AL32UTF8_ID) {
        env->records = {{12705, "ORA-12705: Cannot access NLS data files or invalid environment specified"}};
        return OCI_ERROR;
    }
    return OCI_SUCCESS;
}

// The parent must be an environment. Only error, server, service context and session handles are
// made here; any other type returns OCI_INVALID_HANDLE without allocating.
sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t, void**)
{
    const auto* env = As<EnvObj>(parenth, OCI_HTYPE_ENV);
    if (!env || !hndlpp)
        return OCI_INVALID_HANDLE;
    Obj* o = nullptr;
    switch (type) {
    case OCI_HTYPE_ERROR: o = new ErrorObj; break;
    case OCI_HTYPE_SERVER: o = new ServerObj; break;
    case OCI_HTYPE_SVCCTX: {
        auto* svc = new SvcObj;
        // The service context takes the environment's mode once, at allocation.
        svc->threaded = env->threaded;
        o = svc;
        break;
    }
    case OCI_HTYPE_SESSION: o = new SessionObj; break;
    default: return OCI_INVALID_HANDLE;
    }
    ++g_live;
    *hndlpp = o;
    return OCI_SUCCESS;
}

// Environment frees are not counted because environments never enter g_live, so the logged count
// is what is still allocated when the environment goes.
sword OCIHandleFree(void* hndlp, ub4 type)
{
    auto* o = static_cast<Obj*>(hndlp);
    if (!o || o->magic != kMagic || o->type != type)
        return OCI_INVALID_HANDLE;
    if (type == OCI_HTYPE_ENV) {
        Log("FREE ENV live=" + std::to_string(g_live));
    } else {
        // Freeing a server still attached or a session still logged on is logged, so the order of
        // tear-down can be checked in the log.
        if (type == OCI_HTYPE_SERVER && static_cast<ServerObj*>(o)->attached)
            Log("FREE SERVER STILL ATTACHED");
        if (type == OCI_HTYPE_SESSION && static_cast<SessionObj*>(o)->begun)
            Log("FREE SESSION STILL LOGGED ON");
        Log("FREE " + std::to_string(type));
        --g_live;
    }
    delete o;
    return OCI_SUCCESS;
}

// Accepts five combinations: server, session and call timeout on a service context, user name and
// password on a session. Anything else is ORA-24315.
sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype, OCIError* errhp)
{
    Clear(errhp);
    // Server and session values are checked with As, so a pointer of the wrong kind falls through
    // to ORA-24315.
    if (auto* svc = As<SvcObj>(trgthndlp, trghndltyp == OCI_HTYPE_SVCCTX ? OCI_HTYPE_SVCCTX : 0)) {
        if (attrtype == OCI_ATTR_SERVER && As<ServerObj>(attributep, OCI_HTYPE_SERVER)) {
            svc->server = static_cast<ServerObj*>(attributep);
            return OCI_SUCCESS;
        }
        if (attrtype == OCI_ATTR_SESSION && As<SessionObj>(attributep, OCI_HTYPE_SESSION)) {
            svc->session = static_cast<SessionObj*>(attributep);
            return OCI_SUCCESS;
        }
        if (attrtype == OCI_ATTR_CALL_TIMEOUT && attributep) {
            // Reads a ub4 whatever `size` says.
            svc->callTimeoutMs = *static_cast<const ub4*>(attributep);
            return OCI_SUCCESS;
        }
    }
    if (auto* ses = As<SessionObj>(trgthndlp, trghndltyp == OCI_HTYPE_SESSION ? OCI_HTYPE_SESSION : 0)) {
        // User name and password are taken as exactly `size` bytes, with no terminator needed.
        const std::string text(static_cast<const char*>(attributep), size);
        if (attrtype == OCI_ATTR_USERNAME) {
            ses->user = text;
            return OCI_SUCCESS;
        }
        if (attrtype == OCI_ATTR_PASSWORD) {
            ses->password = text;
            return OCI_SUCCESS;
        }
    }
    return Fail(errhp, 24315, "ORA-24315: illegal attribute type");
}

// The statement type is known from the SQL text at once; the column count only after a successful
// SELECT execute, and is 0 or 1.
sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype, OCIError* errhp)
{
    Clear(errhp);
    if (auto* stmt = As<StmtObj>(trgthndlp, trghndltyp == OCI_HTYPE_STMT ? OCI_HTYPE_STMT : 0)) {
        if (attrtype == OCI_ATTR_STMT_TYPE) {
            *static_cast<ub2*>(attributep) = StatementType(stmt->sql);
            return OCI_SUCCESS;
        }
        if (attrtype == OCI_ATTR_PARAM_COUNT) {
            if (!stmt->executed)
                return Fail(errhp, 24338, "ORA-24338: statement handle not executed");
            *static_cast<ub4*>(attributep) = stmt->column.empty() ? 0 : 1;
            return OCI_SUCCESS;
        }
    }
    if (auto* p = As<ParamObj>(trgthndlp, trghndltyp == OCI_DTYPE_PARAM ? OCI_DTYPE_PARAM : 0)) {
        if (attrtype == OCI_ATTR_NAME) {
            *static_cast<const OraText**>(attributep) = reinterpret_cast<const OraText*>(p->name.data());
            if (sizep)
                *sizep = static_cast<ub4>(p->name.size());
            return OCI_SUCCESS;
        }
    }
    return Fail(errhp, 24315, "ORA-24315: illegal attribute type");
}

// Only position 1 exists. Each call allocates a new descriptor, counted in g_live, that the caller
// must give back with OCIDescriptorFree.
sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos)
{
    Clear(errhp);
    auto* stmt = As<StmtObj>(hndlp, htype == OCI_HTYPE_STMT ? OCI_HTYPE_STMT : 0);
    if (!stmt)
        return OCI_INVALID_HANDLE;
    if (!stmt->executed)
        return Fail(errhp, 24338, "ORA-24338: statement handle not executed");
    if (pos != 1 || stmt->column.empty())
        return Fail(errhp, 24334, "ORA-24334: no descriptor for this position");
    auto* p = new ParamObj;
    p->name = stmt->column;
    ++g_live;
    *parmdpp = p;
    return OCI_SUCCESS;
}

sword OCIDescriptorFree(void* descp, ub4 type)
{
    auto* p = As<ParamObj>(descp, type == OCI_DTYPE_PARAM ? OCI_DTYPE_PARAM : 0);
    if (!p)
        return OCI_INVALID_HANDLE;
    delete p;
    --g_live;
    return OCI_SUCCESS;
}

// dblink_len is taken as the exact length. The host tests are literal and case-sensitive: "(HOST =
// nowhere)" or "(HOST=NOWHERE)" attaches normally. Example: "(HOST=silencio)(CONNECT_TIMEOUT=3)"
// blocks 3 seconds, then fails.
sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len, ub4)
{
    Clear(errhp);
    auto* srv = As<ServerObj>(srvhp, OCI_HTYPE_SERVER);
    if (!srv || !As<ErrorObj>(errhp, OCI_HTYPE_ERROR))
        return OCI_INVALID_HANDLE;
    const std::string link(reinterpret_cast<const char*>(dblink), static_cast<size_t>(dblink_len));
    Log("ATTACH " + link);
    if (link.find("(HOST=nowhere)") != std::string::npos)
        return Fail(errhp, 12545, "ORA-12545: Connect failed because target host or object does not exist");
    if (link.find("(HOST=silencio)") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::seconds(NetNumber(link, "CONNECT_TIMEOUT", 60)));
        return Fail(errhp, 12170, "ORA-12170: TNS:Connect timeout occurred");
    }
    // Any other descriptor attaches without reaching anything.
    srv->attached = true;
    return OCI_SUCCESS;
}

sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4)
{
    Clear(errhp);
    auto* srv = As<ServerObj>(srvhp, OCI_HTYPE_SERVER);
    if (!srv)
        return OCI_INVALID_HANDLE;
    srv->attached = false;
    Log("DETACH");
    return OCI_SUCCESS;
}

// Needs a server set on the service context and attached, else ORA-12154. Only OCI_CRED_RDBMS is
// accepted, and any user name, even empty, logs on with "tiger".
sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4)
{
    Clear(errhp);
    auto* svc = As<SvcObj>(svchp, OCI_HTYPE_SVCCTX);
    auto* ses = As<SessionObj>(usrhp, OCI_HTYPE_SESSION);
    if (!svc || !ses)
        return OCI_INVALID_HANDLE;
    if (!svc->server || !svc->server->attached)
        return Fail(errhp, 12154, "ORA-12154: TNS:could not resolve the connect identifier specified");
    if (credt != OCI_CRED_RDBMS || ses->password != "tiger") {
        Log("LOGON REFUSED " + ses->user + " password " + Hidden(ses->password.size()));
        return Fail(errhp, 1017, "ORA-01017: invalid username/password; logon denied");
    }
    ses->begun = true;
    Log("LOGON " + ses->user);
    return OCI_SUCCESS;
}

sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4)
{
    Clear(errhp);
    auto* ses = As<SessionObj>(usrhp, OCI_HTYPE_SESSION);
    if (!As<SvcObj>(svchp, OCI_HTYPE_SVCCTX) || !ses)
        return OCI_INVALID_HANDLE;
    // Ends the session whether or not it had begun, and whatever session the service context
    // holds.
    ses->begun = false;
    Log("LOGOFF");
    return OCI_SUCCESS;
}

// Checks in order: handles, a broken service context (ORA-03113), a begun session (ORA-03114),
// native syntax. The cache key arguments are ignored, each call makes a new statement counted in
// g_live, and the server's silence is not checked here.
sword OCIStmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmthp, OCIError* errhp, const OraText* stmttext, ub4 stmt_len,
                      const OraText*, ub4, ub4 language, ub4)
{
    Clear(errhp);
    auto* svc = As<SvcObj>(svchp, OCI_HTYPE_SVCCTX);
    if (!svc || !As<ErrorObj>(errhp, OCI_HTYPE_ERROR))
        return OCI_INVALID_HANDLE;
    if (svc->broken)
        return Fail(errhp, 3113, "ORA-03113: end-of-file on communication channel");
    if (!svc->session || !svc->session->begun)
        return Fail(errhp, 3114, "ORA-03114: not connected to ORACLE");
    if (language != OCI_NTV_SYNTAX)
        return Fail(errhp, 1002, "ORA-01002: unsupported syntax");
    auto* stmt = new StmtObj;
    // The text is copied, so the caller's buffer may go after this call.
    stmt->sql.assign(reinterpret_cast<const char*>(stmttext), stmt_len);
    ++g_live;
    *stmthp = reinterpret_cast<OCIStmt*>(stmt);
    return OCI_SUCCESS;
}

sword OCIStmtRelease(OCIStmt* stmthp, OCIError* errhp, const OraText*, ub4, ub4)
{
    Clear(errhp);
    auto* stmt = As<StmtObj>(stmthp, OCI_HTYPE_STMT);
    if (!stmt)
        return OCI_INVALID_HANDLE;
    // Deleting the statement also frees its bind and define, so their handles are invalid
    // afterwards.
    delete stmt;
    --g_live;
    return OCI_SUCCESS;
}

// One bind per statement: a later call replaces the earlier bind. Only the pointer is kept, so the
// buffer is read at execute time and must live until then.
sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, const OraText* placeholder, sb4 placeh_len,
                    void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2*, ub2*, ub4, ub4*, ub4)
{
    Clear(errhp);
    auto* stmt = As<StmtObj>(stmtp, OCI_HTYPE_STMT);
    if (!stmt)
        return OCI_INVALID_HANDLE;
    const std::string name(reinterpret_cast<const char*>(placeholder), static_cast<size_t>(placeh_len));
    if (!HasPlaceholder(stmt->sql, name))
        return Fail(errhp, 1036, "ORA-01036: illegal variable name/number");
    if (dty != SQLT_CHR)
        return Fail(errhp, 3115, "ORA-03115: unsupported network datatype or representation");
    stmt->bind = std::make_unique<BindObj>();
    stmt->bind->name = name;
    stmt->bind->value = static_cast<const char*>(valuep);
    // value_sz is the exact text length. Example: "T1" bound with value_sz 3, counting its
    // terminator, compares as "T1" plus a NUL byte and matches no table or literal.
    stmt->bind->size = value_sz;
    stmt->bind->indicator = static_cast<const sb2*>(indp);
    *bindp = reinterpret_cast<OCIBind*>(stmt->bind.get());
    return OCI_SUCCESS;
}

// Only position 1, SQLT_INT and a 4- or 8-byte buffer are accepted; anything else is ORA-01007.
sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz,
                     ub2 dty, void* indp, ub2*, ub2*, ub4)
{
    Clear(errhp);
    auto* stmt = As<StmtObj>(stmtp, OCI_HTYPE_STMT);
    if (!stmt)
        return OCI_INVALID_HANDLE;
    if (position != 1 || dty != SQLT_INT || (value_sz != 4 && value_sz != 8))
        return Fail(errhp, 1007, "ORA-01007: variable not in select list");
    stmt->define = std::make_unique<DefineObj>();
    stmt->define->position = position;
    stmt->define->value = valuep;
    stmt->define->size = value_sz;
    stmt->define->indicator = static_cast<sb2*>(indp);
    *defnp = reinterpret_cast<OCIDefine*>(stmt->define.get());
    return OCI_SUCCESS;
}

sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4, const OCISnapshot*,
                     OCISnapshot*, ub4 mode)
{
    Clear(errhp);
    auto* svc = As<SvcObj>(svchp, OCI_HTYPE_SVCCTX);
    auto* stmt = As<StmtObj>(stmtp, OCI_HTYPE_STMT);
    if (!svc || !stmt)
        return OCI_INVALID_HANDLE;
    const bool commit = (mode & OCI_COMMIT_ON_SUCCESS) != 0;
    Log(std::string(commit ? "EXEC+COMMIT " : "EXEC ") + stmt->sql);
    // The silencing file is read on each execute until it matches once.
    if (!g_silent && Listed(OpenSilencing(), Words(stmt->sql)))
        g_silent = true;
    if (g_silent)
        return Unanswered(svc, errhp);
    const ub2 type = StatementType(stmt->sql);
    // Queries may run with zero iterations and be fetched later; every other statement needs at
    // least one.
    if (type != OCI_STMT_SELECT && iters == 0)
        return Fail(errhp, 24333, "ORA-24333: zero iteration count");
    if (stmt->sql.find("/*ESPERA*/") != std::string::npos) {
        std::unique_lock lock(g_breakMutex);
        g_breakWaiting = true;
        g_waitingThread = std::this_thread::get_id();
        // wait_for returns the predicate: false after two minutes, and then the statement goes on
        // to run as if it had no marker.
        const bool broken = g_breakWake.wait_for(lock, std::chrono::minutes(2), [] { return g_break; });
        g_break = false;
        g_breakWaiting = false;
        // exchange reads and clears the mark together, so only this wait reports the refused
        // break.
        if (std::exchange(g_brokenByThreads, false))
            return Fail(errhp, 3113, "ORA-03113: end-of-file on communication channel");
        if (broken)
            return Fail(errhp, 1013, "ORA-01013: user requested cancel of current operation");
    }
    if (stmt->sql.find("/*ERRO_RECURSIVO*/") != std::string::npos)
        return Fail(errhp, {{604, "ORA-00604: error occurred at recursive SQL level 1"},
                            {1653, "ORA-01653: unable to extend table SYS.OBJ$ by 8 in tablespace SYSTEM"}});

    const auto w = Words(stmt->sql);
    auto word = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    if (Refused(w))
        return Fail(errhp, 900, "ORA-00900: invalid SQL statement");
    // The commit happens before the name check, so pending rows are committed even when the table
    // already exists. Example: "CREATE TABLE T (ID NUMBER, NOME VARCHAR2(10), CONSTRAINT PK
    // PRIMARY KEY (ID))" records ID and NOME: the words inside VARCHAR2(10) sit at depth 2, and
    // the CONSTRAINT item is skipped.
    if (type == 5 && word(1) == "TABLE") {
        CommitPending("IMPLICIT COMMIT");
        const std::string name = word(2);
        if (g_tables.count(name))
            return Fail(errhp, 955, "ORA-00955: name is already used by an existing object");
        Table t;
        // The first word of each item of the outer list, constraints aside.
        int depth = 0;
        bool itemStart = false;
        for (size_t i = 3; i < w.size(); ++i) {
            if (w[i] == "(" && ++depth == 1) {
                itemStart = true;
                continue;
            }
            if (w[i] == ")")
                --depth;
            else if (w[i] == "," && depth == 1)
                itemStart = true;
            else if (itemStart && depth == 1 && w[i] != "CONSTRAINT")
                t.columns.push_back(w[i]);
            // itemStart is reset after any word except "(" and ",", so only the first word of each
            // depth-1 item is kept.
            if (w[i] != "(" && w[i] != ",")
                itemStart = false;
        }
        g_tables[name] = t;
        return OCI_SUCCESS;
    }
    if (type == 6 && word(1) == "TABLE") {
        // Pending rows, including those of the table being dropped, are committed before the
        // lookup, even when the drop then fails with ORA-00942.
        CommitPending("IMPLICIT COMMIT");
        if (!g_tables.erase(word(2)))
            return Fail(errhp, 942, "ORA-00942: table or view does not exist");
        return OCI_SUCCESS;
    }
    // Each insert adds exactly one pending row, whatever the iteration count or the VALUES list.
    if (type == 4 && word(1) == "INTO") {
        auto it = g_tables.find(word(2));
        if (it == g_tables.end())
            return Fail(errhp, 942, "ORA-00942: table or view does not exist");
        ++it->second.pending;
        // OCI_COMMIT_ON_SUCCESS commits the pending rows of every table, not only this one's.
        if (commit)
            CommitPending("AUTOCOMMIT");
        return OCI_SUCCESS;
    }
    if (type == 2) {
        // UPDATE: the table must exist; values are not kept.
        if (!g_tables.count(word(1)))
            return Fail(errhp, 942, "ORA-00942: table or view does not exist");
        if (commit)
            CommitPending("AUTOCOMMIT");
        return OCI_SUCCESS;
    }
    // Requires one value and an alias at words 1 and 2, then FROM DUAL. Example: "SELECT 1 OK FROM
    // DUAL WHERE :v = 'abc'" with :v bound to "abc" gives one row holding 1; bound to "ABC" it
    // gives none. A value that is not a number reads as 0.
    if (type == OCI_STMT_SELECT && word(3) == "FROM" && word(4) == "DUAL") {
        const BindObj* b = stmt->bind.get();
        bool row = true;
        if (word(5) == "WHERE")
            row = b && word(6) == Upper(b->name) && word(7) == "=" && word(8) == "'" + std::string(b->value, b->size) + "'";
        stmt->executed = true;
        stmt->column = word(2);
        stmt->null = word(1) == "NULL";
        stmt->result = stmt->null ? 0 : std::strtoll(word(1).c_str(), nullptr, 10);
        stmt->rowsLeft = row ? 1 : 0;
        return OCI_SUCCESS;
    }
    // After COUNT ( * ) at words 1 to 4 come an optional AS and alias; the column name is
    // "COUNT(*)" without an alias. Example: "SELECT COUNT(*) N FROM USER_TABLES WHERE TABLE_NAME =
    // :t" with :t bound to "clientes" counts CLIENTES, so 1 or 0.
    if (type == OCI_STMT_SELECT && word(1) == "COUNT") {
        // SELECT COUNT ( * ) [AS] alias FROM source ...
        size_t i = 5;
        std::string column = "COUNT(*)";
        if (word(i) == "AS")
            ++i;
        if (word(i) != "FROM")
            column = word(i++);
        if (word(i) != "FROM")
            return Fail(errhp, 923, "ORA-00923: FROM keyword not found where expected");
        const std::string source = word(i + 1);
        // Each placeholder in the text must be the one bound name, for any source, else ORA-01008.
        for (const auto& token : w)
            if (token.size() > 1 && token[0] == ':' && (!stmt->bind || Upper(stmt->bind->name) != token))
                return Fail(errhp, 1008, "ORA-01008: not all variables bound");
        long long count = 0;
        if (source == "USER_TABLES") {
            const BindObj* b = stmt->bind.get();
            // An indicator of -1 marks the value as NULL and counts nothing, though the bound text
            // is still logged.
            if (b && !(b->indicator && *b->indicator == -1))
                count = static_cast<long long>(g_tables.count(Upper(std::string(b->value, b->size))));
            if (b)
                Log("BIND " + b->name + "=" + std::string(b->value, b->size));
        } else if (source == "USER_TAB_COLUMNS") {
            const BindObj* b = stmt->bind.get();
            std::string table;
            // The table is the first quoted literal anywhere in the text, quotes stripped and case
            // kept, so it must be written in upper case to match the names in g_tables; an empty
            // literal '' is skipped.
            for (const auto& token : w)
                if (table.empty() && token.size() > 2 && token[0] == '\'')
                    table = token.substr(1, token.size() - 2);
            auto it = g_tables.find(table);
            if (b && it != g_tables.end())
                count = std::count(it->second.columns.begin(), it->second.columns.end(),
                                   Upper(std::string(b->value, b->size)));
        } else {
            auto it = g_tables.find(source);
            if (it == g_tables.end())
                return Fail(errhp, 942, "ORA-00942: table or view does not exist");
            // Pending rows count too, so a count sees inserts not yet committed.
            count = it->second.committed + it->second.pending;
        }
        stmt->executed = true;
        stmt->column = column;
        stmt->null = false;
        stmt->result = count;
        stmt->rowsLeft = 1;
        return OCI_SUCCESS;
    }
    // Reached by DELETE, ALTER, BEGIN and DECLARE blocks and by queries of any shape not matched
    // above.
    return Fail(errhp, 900, "ORA-00900: invalid SQL statement");
}

// Only one row at a time, moving forward. The value goes to the define's buffer by its size;
// without a define the row is consumed and nothing is written.
sword OCIStmtFetch2(OCIStmt* stmthp, OCIError* errhp, ub4 nrows, ub2 orientation, sb4, ub4)
{
    Clear(errhp);
    auto* stmt = As<StmtObj>(stmthp, OCI_HTYPE_STMT);
    if (!stmt)
        return OCI_INVALID_HANDLE;
    if (!stmt->executed)
        return Fail(errhp, 24338, "ORA-24338: statement handle not executed");
    if (nrows != 1 || orientation != OCI_FETCH_NEXT)
        return Fail(errhp, 24391, "ORA-24391: invalid fetch operation");
    if (stmt->rowsLeft == 0)
        return OCI_NO_DATA;
    --stmt->rowsLeft;
    if (DefineObj* d = stmt->define.get()) {
        // An 8-byte buffer gets the full value; a 4-byte one gets it cast to int.
        if (d->size == 8)
            *static_cast<long long*>(d->value) = stmt->result;
        else
            *static_cast<int*>(d->value) = static_cast<int>(stmt->result);
        if (d->indicator)
            *d->indicator = stmt->null ? -1 : 0;
    }
    return OCI_SUCCESS;
}

// "COMMIT" is always logged; "COMMITTED ROWS" follows only when rows were pending.
sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4)
{
    Clear(errhp);
    auto* svc = As<SvcObj>(svchp, OCI_HTYPE_SVCCTX);
    if (!svc)
        return OCI_INVALID_HANDLE;
    if (svc->broken)
        return Fail(errhp, 3113, "ORA-03113: end-of-file on communication channel");
    if (g_silent)
        return Unanswered(svc, errhp);
    Log("COMMIT");
    CommitPending("COMMITTED ROWS");
    return OCI_SUCCESS;
}

#ifndef FAKEOCI_WITHOUT_TRANS_ROLLBACK
// Built only when FAKEOCI_WITHOUT_TRANS_ROLLBACK is undefined; defining it leaves this symbol out
// of the library. The rollback zeroes pending rows of every table, as all sessions share one
// database.
sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4)
{
    Clear(errhp);
    auto* svc = As<SvcObj>(svchp, OCI_HTYPE_SVCCTX);
    if (!svc)
        return OCI_INVALID_HANDLE;
    if (svc->broken)
        return Fail(errhp, 3113, "ORA-03113: end-of-file on communication channel");
    if (g_silent)
        return Unanswered(svc, errhp);
    Log("ROLLBACK");
    for (auto& [name, t] : g_tables)
        t.pending = 0;
    return OCI_SUCCESS;
}
#endif

// The refusal needs all three: an environment not created threaded, an execute waiting, and a
// caller on another thread. It then wakes the waiter, marks it to fail with ORA-03113, and marks
// this service context broken for later prepares, commits and rollbacks. The waiting statement is
// process-wide, so a break on any service context wakes it.
sword OCIBreak(void* hndlp, OCIError* errhp)
{
    auto* svc = As<SvcObj>(hndlp, OCI_HTYPE_SVCCTX);
    if (!svc || !errhp)
        return OCI_INVALID_HANDLE;
    {
        std::lock_guard lock(g_breakMutex);
        if (!svc->threaded && g_breakWaiting && g_waitingThread != std::this_thread::get_id()) {
            g_brokenByThreads = g_break = svc->broken = true;
            g_breakWake.notify_all();
            Log("BREAK REFUSED: ENVIRONMENT NOT THREADED");
            return Fail(errhp, 24302, "ORA-24302: host connection in use by another thread");
        }
        // A break with no call running is answered and forgotten, as by the server.
        g_break = g_breakWaiting;
    }
    g_breakWake.notify_all();
    // While the server is silent the break is only logged: Unanswered sleeps without watching
    // g_break, so the waiting call still runs its full time.
    Log(g_silent ? "BREAK NOT ANSWERED" : "BREAK");
    return OCI_SUCCESS;
}

// Records are numbered from 1; 0 or a number past the last gives OCI_NO_DATA, so a caller can read
// records until OCI_NO_DATA. Error handles are tried first, then environments.
sword OCIErrorGet(void* hndlp, ub4 recordno, OraText*, sb4* errcodep, OraText* bufp, ub4 bufsiz, ub4 type)
{
    const std::vector<std::pair<sb4, std::string>>* records = nullptr;
    if (auto* e = As<ErrorObj>(hndlp, type == OCI_HTYPE_ERROR ? OCI_HTYPE_ERROR : 0))
        records = &e->records;
    else if (auto* env = As<EnvObj>(hndlp, type == OCI_HTYPE_ENV ? OCI_HTYPE_ENV : 0))
        records = &env->records;
    if (!records)
        return OCI_INVALID_HANDLE;
    if (recordno == 0 || recordno > records->size())
        return OCI_NO_DATA;
    const auto& [code, text] = (*records)[recordno - 1];
    if (errcodep)
        *errcodep = code;
    if (bufp && bufsiz > 0) {
        // Oracle ends its messages with a line break.
        const std::string out = text.substr(0, bufsiz - 2) + "\n";
        std::memcpy(bufp, out.c_str(), out.size() + 1);
    }
    return OCI_SUCCESS;
}

} // extern "C"
