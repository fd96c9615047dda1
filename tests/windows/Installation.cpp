/*
 * Runs the program's InstallFlow against a connection for tests, collecting each log line into a
 * vector through LogLines. Install can swap one statement of the kind's script for a failing one.
 * InstallMeetingSilence runs the flow on a worker thread while the calling thread polls with
 * WaitFor, may cancel, and ends the process if the flow never finishes.
 */
#include "Installation.h"

#include "Check.h"

#include "core/AppPaths.h"
#include "core/SchemaScript.h"
#include "core/StatementSplitter.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <windows.h>

namespace wintest {

namespace {
// Appends each log line to a vector held by reference, so the vector must outlive this object.
struct LogLines : brivel::InstallLog {
    std::vector<std::string>& lines;
    explicit LogLines(std::vector<std::string>& l) : lines(l) {}
    void line(const std::string& msg) override { lines.push_back(msg); }
};
} // namespace

std::string ServerEnv(const char* name)
{
    const std::string value = brivel::GetEnv(name);
    // A variable set to an empty value fails the same way as one never set.
    if (value.empty())
        throw Failure(std::string(name) + " is not set: the test servers are missing "
                                          "(scripts/test-servers.sh start DIR, then load DIR/servers.env)");
    return value;
}

std::string UniqueName(const std::string& prefix)
{
    static std::atomic<unsigned> counter{0};
    // The atomic counter keeps two names from one process and one tick apart, even across threads.
    return prefix + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount() % 100000) + "_" +
           std::to_string(++counter);
}

bool TableExists(brivel::db::Connection& c, brivel::TTipoBanco kind, const std::string& table)
{
    std::vector<std::string> lines;
    LogLines log(lines);
    return brivel::InstallFlow(c, kind, brivel::DisplayName(kind), log).tableExists(table);
}

std::string ScriptFailingAt(brivel::TTipoBanco kind, size_t number, const std::string& statement)
{
    // Each statement on lines of its own ending with ";" splits back the same way.
    std::string script;
    size_t n = 0;
    for (const auto& st : brivel::SplitStatements(brivel::ScriptFor(kind)))
        script += (++n == number ? statement : st.sql) + ";\r\n";
    // Checked after the loop because only then is the count known; number 4 on a three-statement
    // script throws.
    if (number == 0 || number > n)
        throw Failure("the script has no statement " + std::to_string(number));
    return script;
}

Installation Install(brivel::db::Connection& c, brivel::TTipoBanco kind, size_t failAt, const std::string& failing)
{
    Installation out;
    LogLines log(out.log);
    brivel::InstallFlow flow(c, kind, brivel::DisplayName(kind), log);
    if (failAt > 0)
        flow.setScript(ScriptFailingAt(kind, failAt, failing));
    out.result = flow.run();
    return out;
}

long long SilentRun::msToEnd() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - cancelAt).count();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds most)
{
    for (const auto until = std::chrono::steady_clock::now() + most;
         !done() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Asked once more after the deadline, so a condition that turns true during the last sleep
    // still counts.
    return done();
}

SilentRun InstallMeetingSilence(brivel::db::Connection& c, brivel::TTipoBanco kind, bool userCancels,
                                const std::function<bool()>& silent)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::string> lines;
    LogLines log(lines);
    brivel::InstallFlow flow(c, kind, brivel::DisplayName(kind), log);
    SilentRun run;
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        run.result = flow.run();
        run.end = Clock::now();
        ended = true;
    });
    if (!WaitFor(silent, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the server never went silent\n");
        std::_Exit(2);
    }
    run.silentAt = run.cancelAt = Clock::now();
    if (userCancels) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the wait
        // Stamped again so that msToEnd counts from the cancel rather than from the silence.
        run.cancelAt = Clock::now();
        flow.cancel();
    }
    if (!WaitFor([&] { return ended.load(); }, std::chrono::seconds(150))) {
        std::fprintf(stderr, "the installation still waits %lld s after the server went silent\n",
                     static_cast<long long>(
                         std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - run.silentAt).count()));
        std::_Exit(2);
    }
    // ended is set only as the worker's last step, so this join returns promptly.
    worker.join();
    return run;
}

} // namespace wintest
