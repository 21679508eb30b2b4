// Web requests: the cross-promotion feed and banner pictures, analytics uploads, local file reads.
// Everything fetched from outside is untrusted, so every transfer is bounded in size and time, only http and
// https travel over the network, and a redirect can neither change the scheme nor chain without end.
// These functions never log; the error text says what went wrong and the caller logs it once.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace eng {

struct HttpLimits {
    std::size_t max_bytes = 8u << 20; // bytes of response body kept; a longer body is an error
    long connect_timeout_ms = 5000;   // milliseconds to establish the connection
    long total_timeout_ms = 15000;    // milliseconds for the whole transfer, redirects included
    // When set, the transfer is abandoned soon after the flag becomes true (a service shutting down).
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResult {
    bool ok = false;          // transfer finished and, for http(s), the status was 2xx
    long status = 0;          // HTTP status of the last response; 0 for file:// and failed transfers
    std::string body;         // also kept for non-2xx answers; at most max_bytes
    std::string error;        // empty when ok
    std::string content_type; // as the server sent it; empty for file://
};

// Blocking. http, https and file:// (local files) only; any other scheme is refused without a request.
HttpResult http_get(const std::string& url, const HttpLimits& = {});

// Blocking. http and https only.
HttpResult http_post(const std::string& url, const std::string& body, const std::string& content_type,
                     const HttpLimits& = {});

// Runs on a small worker pool; `done` is posted to the main thread with post_to_main.
void http_get_async(std::string url, HttpLimits, std::function<void(HttpResult)> done);

// libcurl's process-wide set-up, which is not thread-safe: called once on the main thread at start, before
// any worker can make a request (the requests still set it up themselves when a test never called this).
void http_global_init();

// Runs `job` on the same worker pool. `shutdown` turns true when the process is ending: a job should
// give up soon after and post nothing.
void http_run_async(std::function<void(const std::atomic<bool>& shutdown)> job);

// The scheme of an address in lower case ("https", "javascript"), or empty when it has none.
std::string url_scheme(const std::string& url);

} // namespace eng
