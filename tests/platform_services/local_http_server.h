// A tiny HTTP/1.1 server on 127.0.0.1 for the web-request and analytics-upload tests. Each connection
// carries one request; the handler decides the answer. Good enough for well-behaved clients only.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

struct SeenRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    bool send_length = true; // false: the body ends when the connection closes
    int delay_ms = 0;        // milliseconds before anything is sent; cut short when the server stops
};

class LocalHttpServer {
public:
    using Handler = std::function<Reply(const SeenRequest&)>;

    // port 0 picks a free one.
    explicit LocalHttpServer(Handler handler, std::uint16_t port = 0);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool listening() const { return listen_fd_ >= 0; }
    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path) const;
    int connections() const { return connections_.load(); }
    std::vector<SeenRequest> requests() const;

    // A port on 127.0.0.1 where nothing listens (connections are refused).
    static std::uint16_t closed_port();

private:
    void accept_loop();
    void serve(int fd);
    bool wait_or_stop(int delay_ms);

    Handler handler_;
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};

    mutable std::mutex mutex_;
    std::condition_variable stop_cv_;
    std::vector<SeenRequest> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

} // namespace test
