#pragma once
#include <string>
#include <vector>

namespace brivel::db {

// Waits at most `timeoutMs` for `socket` to be readable (or writable); true when
// it is, or when it is in error (the caller's next library call then says so).
bool WaitForSocket(long long socket, bool forWrite, int timeoutMs) noexcept;

// Whether `host` names no machine at all (the resolver's own answer, not a
// failure to reach it): after a connect that failed before any server answered.
bool HostNameUnknown(const std::string& host) noexcept;

// A socket of the process, and what tells it from a later one given the same number.
struct SocketIdentity {
    long long socket = -1;
    unsigned long long identity = 0;
    bool operator==(const SocketIdentity&) const = default;
};

// The process's connected TCP sockets now. For a library that keeps its socket to
// itself: those that appeared while it connected are its own. Linux only; empty
// elsewhere.
std::vector<SocketIdentity> ConnectedTcpSockets();

// Shuts the socket down both ways (as ShutdownSocket) when its number still names
// the same socket; a number reused since is left alone.
void ShutdownIfSame(const SocketIdentity& s) noexcept;

} // namespace brivel::db
