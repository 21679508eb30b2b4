/*
 * Fetches http, https and file addresses into an HttpResult, on the calling thread or on a pool of
 * up to four workers. http_get, http_post and http_get_async all end in perform, which picks by
 * scheme between read_local and a libcurl transfer. During a transfer libcurl calls on_body and
 * on_progress, which share one Transfer with perform: the first enforces the size limit, the
 * second watches the cancel and shutdown flags. AsyncPool guards its queue with a mutex, runs jobs
 * unlocked and passes them its shutdown flag; http_get_async posts its result to the main thread
 * unless that flag is set.
 */
#include "build_paths.h"
#include "platform/net/http.h"

#include "platform/base/main_thread.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {
namespace {

constexpr long kMaxRedirects = 3;
// Enough for a feed and a few pictures at once without opening a crowd of sockets.
constexpr std::size_t kAsyncWorkers = 4;

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool has_line_break(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

// State of one transfer, living on perform's stack while libcurl holds a pointer to it. Either
// flag pointer may be null, meaning that the transfer cannot be stopped that way.
struct Transfer {
    std::string body;
    std::size_t max_bytes = 0;
    bool overflow = false;
    const std::atomic<bool>* cancel = nullptr;
    const std::atomic<bool>* shutdown = nullptr;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Cannot wrap below zero, because body never grows past max_bytes. With a limit of 10 and 8
    // bytes held, room is 2: a chunk of 5 has its first 2 bytes kept and sets overflow, while a
    // chunk of 2 still fits.
    const std::size_t room = t->max_bytes - t->body.size();
    if (n > room) {
        t->body.append(data, room);
        t->overflow = true;
        return 0; // makes libcurl stop with a write error
    }
    t->body.append(data, n);
    return n;
}

// libcurl also calls this while no data arrives, so a stalled server does not hold up a cancel. A
// non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, which perform reports as
// "cancelled".
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    const bool cancelled = (t->cancel && t->cancel->load()) || (t->shutdown && t->shutdown->load());
    return cancelled ? 1 : 0;
}

std::string describe(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail && *detail) {
        text += ": ";
        text += detail;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
    }
    return text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "file:///a%20b" or "file://localhost/a%20b" -> "/a b"; empty for another host, a query or a bad escape.
std::string local_path(const std::string& url) {
    std::string rest = url.substr(url.find(':') + 1);
    if (rest.rfind("//", 0) != 0) return {};
    rest.erase(0, 2);
    if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/' || rest.find_first_of("?#") != std::string::npos) return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // A '%' needs two more characters within the string. "%20" gives 2 * 16 + 0 = 32, a space;
        // "%2" at the end or "%zz" makes the whole address invalid, and so does "%00", since a
        // zero byte would cut the path short in open().
        const int hi = i + 2 < rest.size() ? hex_digit(rest[i + 1]) : -1;
        const int lo = i + 2 < rest.size() ? hex_digit(rest[i + 2]) : -1;
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return {};
        path += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return path;
}

// Local files get the limits of a transfer: only a regular file (a FIFO or a device would block or never
// end), at most max_bytes, read within the total time, and a cancel is honoured between reads.
HttpResult read_local(const std::string& url, const HttpLimits& limits, const std::atomic<bool>* shutdown) {
    HttpResult result;
    const std::string path = local_path(url);
    if (path.empty()) {
        result.error = "not a local file address";
        return result;
    }
    const auto started = std::chrono::steady_clock::now();
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer, so the
    // file type can be checked afterwards. O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = "cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor rather than the path, so the file checked is the one read even if
    // the path is replaced in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = path + " is not a regular file";
        return result;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > limits.max_bytes) {
        result.error = "body larger than " + std::to_string(limits.max_bytes) + " bytes";
        return result;
    }
    char buf[64 * 1024];
    for (;;) {
        if ((limits.cancel && limits.cancel->load()) || (shutdown && shutdown->load())) {
            result.error = "cancelled";
            return result;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (elapsed.count() > limits.total_timeout_ms) {
            result.error = "timed out reading " + path;
            return result;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = "cannot read " + path + ": " + std::strerror(errno);
            return result;
        }
        if (n == 0) break;
        if (result.body.size() + static_cast<std::size_t>(n) > limits.max_bytes) {
            result.body.clear();
            result.error = "body larger than " + std::to_string(limits.max_bytes) + " bytes";
            return result;
        }
        result.body.append(buf, static_cast<std::size_t>(n));
    }
    result.ok = true;
    return result;
}

// The blocking and the pooled requests both pass through here; a null post_body means GET and a
// null shutdown means the call is not tied to the pool. Refusals come before any libcurl call, and
// file addresses are read only for GET.
HttpResult perform(const std::string& url, const std::string* post_body, const std::string& content_type,
                   const HttpLimits& limits, const std::atomic<bool>* shutdown) {
    HttpResult result;
    const std::string scheme = url_scheme(url);
    const bool network = scheme == "http" || scheme == "https";
    const bool local_file = scheme == "file" && !post_body;
    if (!network && !local_file) {
        result.error = "scheme not allowed: " + (scheme.empty() ? std::string("(none)") : scheme);
        return result;
    }
    if (local_file) return read_local(url, limits, shutdown);
    if (post_body && has_line_break(content_type)) {
        result.error = "content type contains a line break";
        return result;
    }

    init_curl_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        result.error = "cannot create a transfer handle";
        return result;
    }
    CURL* h = handle.get();

    Transfer transfer;
    transfer.max_bytes = limits.max_bytes;
    transfer.cancel = limits.cancel;
    transfer.shutdown = shutdown;
    char detail[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Only the scheme asked for, and redirects may not switch to another one (http -> file, https -> http).
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, scheme.c_str());
    // An http address that redirects to https therefore fails too, with
    // CURLE_UNSUPPORTED_PROTOCOL.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, network ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // worker threads must not get SIGALRM from name lookups
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.total_timeout_ms);
    // Refuses early when the server announces a larger body; the write callback catches the rest.
    const auto announced_cap = static_cast<curl_off_t>(std::min<std::size_t>(
        limits.max_bytes, static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max())));
    // Clamped because curl_off_t is signed: on a 64-bit system a max_bytes of SIZE_MAX, cast
    // directly, would become -1.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, announced_cap);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // libcurl leaves the progress callback off by default; without this line on_progress would
    // never run.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "drivingschool/" DS_VERSION);

    curl_slist* headers = nullptr;
    if (post_body) {
        headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
        // Without this libcurl waits for a "100 Continue" that small servers never send.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // libcurl keeps this pointer and copies nothing, so the body has to stay alive until
        // curl_easy_perform returns. The explicit size on the next call lets the body contain zero
        // bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode code = curl_easy_perform(h);
    curl_slist_free_all(headers);

    if (network) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
        const char* type = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
            result.content_type = type;
    }
    // Moved before the outcome is judged, so a 404 page reaches the caller along with the error
    // "HTTP status 404".
    result.body = std::move(transfer.body);

    if (code == CURLE_OK) {
        result.ok = !network || (result.status >= 200 && result.status < 300);
        if (!result.ok) result.error = "HTTP status " + std::to_string(result.status);
        return result;
    }
    // overflow is tested first because a stop from on_body arrives as a write error, whose libcurl
    // text would not mention the limit.
    if (transfer.overflow || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "body larger than " + std::to_string(limits.max_bytes) + " bytes";
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.error = "timed out: " + describe(code, detail);
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
        result.error = "more than " + std::to_string(kMaxRedirects) + " redirects";
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
        result.error = "redirect to another scheme refused: " + describe(code, detail);
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        result.error = "cancelled";
    } else {
        result.error = describe(code, detail);
    }
    return result;
}

// Lives until process exit; its destructor abandons running transfers and drops queued ones, because
// nobody is left to read their answers.
class AsyncPool {
public:
    ~AsyncPool() {
        {
            // Both flags change under the mutex, so a worker that has just found the queue empty
            // cannot go to sleep after missing the notify. The join loop needs no lock, because
            // submit starts no thread once stopping_ is set.
            std::lock_guard lock(mutex_);
            stopping_ = true;
            shutdown_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_)
            t.join();
    }

    void submit(std::function<void(const std::atomic<bool>&)> job) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            jobs_.push_back(std::move(job));
            // Workers start on demand: one is added only when none is waiting and fewer than four
            // exist. It blocks on the mutex until this scope ends, then finds the job through its
            // wait condition even if the notify came earlier.
            if (threads_.size() < kAsyncWorkers && idle_ == 0) threads_.emplace_back([this] { run(); });
        }
        wake_.notify_one();
    }

private:
    void run() {
        // The lock is held except while a job runs, so idle_ and jobs_ change only under it and
        // the other workers go on during a long transfer.
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (stopping_) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job(shutdown_);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(const std::atomic<bool>&)>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::atomic<bool> shutdown_{false};
};

AsyncPool& async_pool() {
    static AsyncPool pool;
    return pool;
}

} // namespace

std::string url_scheme(const std::string& url) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
    const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (url.empty() || !is_alpha(url[0])) return {};
    std::string scheme;
    for (char c : url) {
        if (c == ':') return scheme;
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return {};
}

void http_global_init() {
    init_curl_once();
}

HttpResult http_get(const std::string& url, const HttpLimits& limits) {
    return perform(url, nullptr, {}, limits, nullptr);
}

HttpResult http_post(const std::string& url, const std::string& body, const std::string& content_type,
                     const HttpLimits& limits) {
    return perform(url, &body, content_type, limits, nullptr);
}

void http_run_async(std::function<void(const std::atomic<bool>& shutdown)> job) {
    async_pool().submit(std::move(job));
}

void http_get_async(std::string url, HttpLimits limits, std::function<void(HttpResult)> done) {
    async_pool().submit(
        [url = std::move(url), limits, done = std::move(done)](const std::atomic<bool>& shutdown) {
            HttpResult result = perform(url, nullptr, {}, limits, &shutdown);
            // At shutdown the answer is dropped, so done may never be called. An empty done still
            // lets the request run but posts nothing.
            if (shutdown.load() || !done) return;
            post_to_main([done, result = std::move(result)]() mutable { done(std::move(result)); });
        });
}

} // namespace eng
