#pragma once
// The program's installation flow on an open db::Connection, for the adapters'
// tests against real servers and stand-ins.
#include "core/DbKind.h"
#include "db/Connection.h"
#include "flow/InstallFlow.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

// The variable set by scripts/test-servers.sh; a failure naming it when missing
// (a test that needs a server fails without one, it never skips).
std::string ServerEnv(const char* name);

// A name no earlier run used, for throwaway databases: prefix + digits.
std::string UniqueName(const std::string& prefix);

// True when the flow's existence check finds `table`.
bool TableExists(brivel::db::Connection& c, brivel::TTipoBanco kind, const std::string& table);

// The kind's creation script with its statement number `number` (1-based)
// replaced by `statement`.
std::string ScriptFailingAt(brivel::TTipoBanco kind, size_t number, const std::string& statement);

struct Installation {
    brivel::InstallResult result;
    std::vector<std::string> log;
};

// Runs the program's installation on `c` (opened when closed, left open); with
// `failAt` > 0 the script's statement number `failAt` is `failing` instead.
Installation Install(brivel::db::Connection& c, brivel::TTipoBanco kind, size_t failAt = 0,
                     const std::string& failing = "");

// Whether `done()` holds within `most`, asked every 20 ms.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds most);

// An installation on `c` that meets a server gone silent: run on a thread of its own;
// once `silent()` holds (within a minute), and half a second into the wait, the flow's
// cancel ("Cancelar", as the window's "Sim") when `userCancels`; then the run's end.
// A run that never meets the silence, or still waits 150 s after it, ends the program
// (its thread still holds the caller's frame).
struct SilentRun {
    brivel::InstallResult result;
    std::chrono::steady_clock::time_point silentAt, cancelAt, end;
    long long msToEnd() const;  // from the silence, or from the cancel when there was one
};
SilentRun InstallMeetingSilence(brivel::db::Connection& c, brivel::TTipoBanco kind, bool userCancels,
                                const std::function<bool()>& silent);

} // namespace wintest
