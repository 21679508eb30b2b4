/*
 * Answers HTTP requests on a loopback socket, using one thread that accepts and a further thread
 * for each accepted connection. The acceptor polls the listening socket and hands each connection
 * to a worker, which reads one request, records it, asks the handler for a Reply and sends that
 * back. mutex_ guards the recorded requests and the worker list and serves the stop condition
 * variable, while the stop flag and the connection count are atomics. Destruction raises the flag,
 * joins the acceptor, then the workers, and closes the listening socket last.
 */
#include "platform_services/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace test {
namespace {

constexpr int kPollMs = 20;                      // how quickly the acceptor notices a stop
constexpr int kClientIdleMs = 5000;              // a silent client is dropped after this
constexpr std::size_t kMaxHeaderBytes = 1 << 16; // bytes

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    // The carriage return is stripped only at the end: " 12\r" gives b = 1 and e = 2, so "12" is
    // left.
    const auto e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Waits for input and appends at most 4096 bytes; a timeout, a closed connection and an error all
// return false. The idle limit applies to each call, not to the whole request.
bool read_some(int fd, std::string& into) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kClientIdleMs) <= 0) return false;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
}

void send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole test process. send may also take only part of the data,
        // hence the loop.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return; // the client gave up (size limit, timeout): nothing more to do
        sent += static_cast<std::size_t>(n);
    }
}

int listen_on(std::uint16_t port, std::uint16_t& bound) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    // With port 0 the kernel picks the number, so it has to be read back from the socket.
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    bound = ntohs(addr.sin_port);
    return fd;
}

} // namespace

LocalHttpServer::LocalHttpServer(Handler handler, std::uint16_t port) : handler_(std::move(handler)) {
    listen_fd_ = listen_on(port, port_);
    if (listen_fd_ >= 0) acceptor_ = std::thread([this] { accept_loop(); });
}

LocalHttpServer::~LocalHttpServer() {
    stopping_ = true;
    stop_cv_.notify_all();
    // The acceptor goes first so that no worker is added after the swap. The joins then run
    // without mutex_, which workers still need to record a request or wait out a delay.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        w.join();
    if (listen_fd_ >= 0) close(listen_fd_);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<SeenRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::uint16_t LocalHttpServer::closed_port() {
    std::uint16_t port = 0;
    const int fd = listen_on(0, port);
    if (fd >= 0) close(fd);
    return port;
}

void LocalHttpServer::accept_loop() {
    while (!stopping_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        std::lock_guard lock(mutex_);
        // The worker owns fd and closes it here, whichever way serve returns.
        workers_.emplace_back([this, fd] {
            serve(fd);
            close(fd);
        });
    }
}

bool LocalHttpServer::wait_or_stop(int delay_ms) {
    std::unique_lock lock(mutex_);
    // wait_for gives back the predicate's value, so the negation yields true when the whole delay
    // passed and false when the server is stopping.
    return !stop_cv_.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return stopping_.load(); });
}

void LocalHttpServer::serve(int fd) {
    std::string data;
    std::size_t header_end = std::string::npos;
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > kMaxHeaderBytes || !read_some(fd, data)) return;
    }

    SeenRequest request;
    std::size_t line_start = 0;
    bool first = true;
    while (line_start < header_end) {
        // The last header's line end is header_end itself, so line_start then moves past it and
        // the loop stops.
        std::size_t line_end = data.find("\r\n", line_start);
        const std::string line = data.substr(line_start, line_end - line_start);
        line_start = line_end + 2;
        if (first) {
            const auto sp1 = line.find(' ');
            const auto sp2 = line.find(' ', sp1 + 1);
            request.method = line.substr(0, sp1);
            // For "GET /a HTTP/1.1" the blanks are at 3 and 6, so the path is the 2 characters
            // from index 4.
            request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
            first = false;
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            request.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
        }
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end())
        length = std::stoul(it->second);
    // Reads may already have brought in part of the body behind the blank line, so it starts from
    // that remainder.
    std::string body = data.substr(header_end + 4);
    while (body.size() < length)
        if (!read_some(fd, body)) return;
    request.body = body.substr(0, length);
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }

    // The handler runs on the worker's thread without the lock, so calls for different connections
    // can overlap.
    const Reply reply = handler_(request);
    if (reply.delay_ms > 0 && !wait_or_stop(reply.delay_ms)) return;
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    out += "Content-Type: " + reply.content_type + "\r\n";
    if (reply.send_length) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    send_all(fd, out + reply.body);
    shutdown(fd, SHUT_WR);
}

} // namespace test
