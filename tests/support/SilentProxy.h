#pragma once
// A TCP proxy on loopback in front of a real server that goes silent part-way:
// once a client's stream has carried the trigger text (ASCII, any case) `count`
// times, nothing more passes on that connection either way, but both sockets stay
// open until the client ends its stream; then only the server's side is closed,
// and the client's stays open and silent until the proxy goes. Only the first connection to carry the
// trigger goes silent: a cancel request's own connection passes. Qt-free, so the
// Windows runner uses it under Wine too.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brivel::test {

class SilentProxy {
public:
    SilentProxy(const std::string& host, unsigned short port, std::string trigger, int count);
    ~SilentProxy();
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;

    // 0 when it could not listen.
    unsigned short port() const { return port_; }
    bool silent() const { return silent_; }
    // Whether the silent connection's client ended its stream (the program gave up on it).
    bool clientClosed() const { return clientClosed_; }

private:
    struct Link;
    void accept();
    void pump(const std::shared_ptr<Link>& link, bool fromClient);

    std::string host_;
    unsigned short target_;
    std::string trigger_;
    int count_;
    long long listener_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<bool> clientClosed_{false};
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

} // namespace brivel::test
