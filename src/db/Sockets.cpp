/*
 * Socket helpers for the database adapters: a bounded wait for a socket to become readable or
 * writable, a resolver check for a host name that does not exist, and, on Linux only, a list of
 * the process's connected TCP sockets with a way to shut one down later. The list and the shutdown
 * meet through SocketIdentity. The inode taken when listing is checked again just before
 * ShutdownSocket runs, so a descriptor number closed and reused in between is left alone. On
 * Windows the list is always empty and the shutdown does nothing.
 */
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#endif

#include "db/SocketShutdown.h"
#include "db/Sockets.h"

#include <cstdlib>

namespace brivel::db {

bool WaitForSocket(long long socket, bool forWrite, int timeoutMs) noexcept
{
    // A negative socket counts as ready, so the caller goes straight on to its next library call.
    if (socket < 0)
        return true;
#ifdef _WIN32
    // select() on Windows takes any socket number (its sets are lists, not bitmaps).
    fd_set set, errors;
    FD_ZERO(&set);
    FD_ZERO(&errors);
    FD_SET(static_cast<SOCKET>(socket), &set);
    FD_SET(static_cast<SOCKET>(socket), &errors);
    // The milliseconds split into seconds and microseconds, e.g. 2500 ms gives 2 s and 500000 µs.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // select() returns SOCKET_ERROR on failure, which is nonzero, so only a timeout (0) gives
    // false.
    return ::select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, &errors, &tv) != 0;
#else
    pollfd p{static_cast<int>(socket), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // poll() also gives -1 on failure and 0 on timeout. An error or hangup shows up in revents
    // with a positive count, so it counts as ready too.
    return ::poll(&p, 1, timeoutMs) != 0;
#endif
}

bool HostNameUnknown(const std::string& host) noexcept
{
    if (host.empty())
        return false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Only the codes that mean the name does not exist give true. Any other failure, such as a
    // resolver that cannot be reached, gives false.
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found)
        ::freeaddrinfo(found);
#ifdef EAI_NODATA
    if (rc == EAI_NODATA)
        return true;
#endif
    return rc == EAI_NONAME || rc == EAI_FAIL;
}

#ifdef _WIN32
std::vector<SocketIdentity> ConnectedTcpSockets() { return {}; }

void ShutdownIfSame(const SocketIdentity&) noexcept {}
#else
namespace {

// The socket's inode: unique among the sockets open at once, and not given to the next one at once.
bool SocketInode(int fd, unsigned long long& inode)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    inode = static_cast<unsigned long long>(st.st_ino);
    return true;
}

} // namespace

std::vector<SocketIdentity> ConnectedTcpSockets()
{
    std::vector<SocketIdentity> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        unsigned long long inode = 0;
        // "." and ".." fail the number parse. The stream's own descriptor is skipped, since it is
        // open only while listing.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir) || !SocketInode(static_cast<int>(fd), inode))
            continue;
        int type = 0;
        socklen_t typeLength = sizeof type;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // getpeername() fails on a socket that is not connected, and the family check drops
        // Unix-domain sockets, so only connected IPv4 or IPv6 streams remain.
        if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM ||
            ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
            (peer.ss_family != AF_INET && peer.ss_family != AF_INET6))
            continue;
        found.push_back({fd, inode});
    }
    ::closedir(dir);
    return found;
}

void ShutdownIfSame(const SocketIdentity& s) noexcept
{
    unsigned long long inode = 0;
    // A negative number or a descriptor that is no longer a socket fails here, so nothing is shut
    // down.
    if (s.socket >= 0 && SocketInode(static_cast<int>(s.socket), inode) && inode == s.identity)
        ShutdownSocket(s.socket);
}
#endif

} // namespace brivel::db
