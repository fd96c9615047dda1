/*
 * A TCP proxy on loopback: the constructor binds a port the system picks and starts an acceptor
 * thread, and each accepted client gets a new connection to the target with two pump threads
 * copying bytes, one for each direction. The client-to-server pump counts case-insensitive trigger
 * matches; the first link to reach count sets the shared silent_ flag and from then on drops every
 * byte it reads while keeping its sockets open. Every loop waits in select for at most 200 ms, so
 * the destructor's stop_ flag is seen; the destructor joins the acceptor first and then the pumps.
 */
#include "support/SilentProxy.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
static void CloseSocket(Socket s) { ::closesocket(s); }
constexpr int kBoth = SD_BOTH;
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
constexpr Socket kNoSocket = -1;
static void CloseSocket(Socket s) { ::close(s); }
constexpr int kBoth = SHUT_RDWR;
#endif

#include <algorithm>
#include <cctype>

namespace brivel::test {

namespace {

// The listener is held as a long long in the class, and this turns it back into the platform's
// socket type.
Socket ToSocket(long long s) { return static_cast<Socket>(s); }

// Waits at most 200 ms for `s` to be readable, so that every loop sees the stop flag.
bool Readable(Socket s)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{0, 200 * 1000};
    // A timeout and an error both give false, and callers simply loop again.
    return ::select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tv) > 0;
}

// send may take only part of the buffer, so the loop goes on from where it stopped; a return of 0
// or less gives false.
bool SendAll(Socket s, const char* data, int length)
{
    while (length > 0) {
        const int sent = ::send(s, data, length, 0);
        if (sent <= 0)
            return false;
        data += sent;
        length -= sent;
    }
    return true;
}

Socket Connect(const std::string& host, unsigned short port)
{
    addrinfo hints{};
    // Only IPv4 is asked for, and only the first result is tried.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return kNoSocket;
    Socket s = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    // A failed connect closes the new socket and returns kNoSocket.
    if (s != kNoSocket && ::connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
        CloseSocket(s);
        s = kNoSocket;
    }
    ::freeaddrinfo(found);
    return s;
}

} // namespace

struct SilentProxy::Link {
    Socket client = kNoSocket;
    Socket server = kNoSocket;
    std::atomic<bool> silent{false};
    std::atomic<bool> ended{false};
    int seen = 0;      // triggers the client's stream carried so far
    std::string tail;  // the end of the last chunk, for a trigger split in two
    // Runs when the last shared_ptr goes, normally when both pump threads have finished.
    ~Link()
    {
        if (client != kNoSocket)
            CloseSocket(client);
        if (server != kNoSocket)
            CloseSocket(server);
    }
    // Shutting both sockets makes the other pump's recv return, and ended stops its loop.
    void end()
    {
        ended = true;
        ::shutdown(client, kBoth);
        ::shutdown(server, kBoth);
    }
};

SilentProxy::SilentProxy(const std::string& host, unsigned short port, std::string trigger, int count)
    : host_(host), target_(port), trigger_(std::move(trigger)), count_(count)
{
    // The trigger is upper-cased once, so matching it against upper-cased client bytes ignores
    // case.
    for (char& c : trigger_)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    const Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The zero port from a{} lets the system pick one, and getsockname reads it back; on any
    // failure port_ stays 0 and no acceptor starts.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (s != kNoSocket && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(s, 16) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
        listener_ = static_cast<long long>(s);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { accept(); });
    } else if (s != kNoSocket) {
        CloseSocket(s);
    }
}

SilentProxy::~SilentProxy()
{
    // The acceptor is joined before threads_ is taken, so no pump thread can be added after the
    // swap.
    stop_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // The list is swapped out under the lock, and the threads are joined outside it.
        threads.swap(threads_);
    }
    for (std::thread& t : threads)
        t.join();
    if (listener_ >= 0)
        CloseSocket(ToSocket(listener_));
#ifdef _WIN32
    WSACleanup();
#endif
}

void SilentProxy::accept()
{
    const Socket listener = ToSocket(listener_);
    while (!stop_) {
        if (!Readable(listener))
            continue;
        const Socket client = ::accept(listener, nullptr, nullptr);
        if (client == kNoSocket)
            continue;
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = Connect(host_, target_);
        // Returning here drops the only Link, whose destructor closes the client's socket.
        if (link->server == kNoSocket)
            continue;  // the client sees its connection closed
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, link] { pump(link, true); });
        threads_.emplace_back([this, link] { pump(link, false); });
    }
}

void SilentProxy::pump(const std::shared_ptr<Link>& link, bool fromClient)
{
    const Socket from = fromClient ? link->client : link->server;
    const Socket to = fromClient ? link->server : link->client;
    char buffer[16384];
    while (!stop_ && !link->ended) {
        if (!Readable(from))
            continue;
        const int n = ::recv(from, buffer, sizeof buffer, 0);
        // A return of 0 or less is the end of the stream or an error; on a link that is not silent
        // both directions are ended.
        if (n <= 0) {
            if (!link->silent) {
                link->end();
            } else if (fromClient) {
                // The program gave up on the silent connection (a shutdown or a close: the
                // same end of stream here). The server now sees it close; the client is
                // still told nothing, as by a server that stopped answering.
                clientClosed_ = true;
                ::shutdown(link->server, kBoth);
            }
            // A server closing a silent link: the client is told nothing either.
            break;
        }
        // Counting happens only on the client's stream, and only while no link anywhere has gone
        // silent.
        if (fromClient && !link->silent && !silent_) {
            std::string window = link->tail;
            for (int i = 0; i < n; ++i)
                window += static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[i])));
            // The window is the saved tail plus the new chunk, and searching from at + 1 also
            // counts overlapping matches; with trigger "ABC", a tail "AB" and a chunk "c..." the
            // match across the split is found.
            for (size_t at = window.find(trigger_); at != std::string::npos; at = window.find(trigger_, at + 1))
                ++link->seen;
            // The tail keeps trigger.size() - 1 characters, too few to hold a whole match, so no
            // match is counted twice.
            link->tail = window.substr(window.size() - std::min(window.size(), trigger_.size() - 1));
            // exchange lets only one link win, even when two reach count at once.
            if (link->seen >= count_ && !silent_.exchange(true))
                link->silent = true;
        }
        // The chunk that completed the count is dropped too, because silent is set before this
        // check.
        if (link->silent)
            continue;  // read and dropped: nothing passes
        // A failed send ends the link in both directions.
        if (!SendAll(to, buffer, n))
            link->end();
    }
}

} // namespace brivel::test
