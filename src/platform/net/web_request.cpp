/*
 * Answers one GET of an http, https or file address, with an optional picture decode, off the main
 * thread. web_request queues a job on the http worker pool and returns its Async at once. The job
 * runs fetch, which chooses between read_local and http_get and then decodes; an error from the
 * read or download skips the decode. The finished WebResponse is resolved on the main thread.
 * file_url builds addresses from paths, the reverse of what file_path does.
 */
#include "platform/net/web_request.h"

#include "platform/base/main_thread.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <span>

namespace eng {
namespace {

constexpr const char* kFilePrefix = "file://";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a file address; empty when it names another host or is not well formed.
std::string file_path(const std::string& url) {
    std::string rest = url.substr(std::string(kFilePrefix).size());
    if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
    if (rest.empty() || rest.front() != '/') return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') break;
        // Decodes "%41" as 4 * 16 + 1 = 65, an "A". A '%' without two hex digits after it is kept
        // as an ordinary character, but "%00" refuses the address, as a zero byte would end the
        // path early at stat.
        if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
            const char c = static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
            if (c == '\0') return {};
            path += c;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

// A local read bounded like a download. Only regular files: a FIFO or a device would block a worker
// for ever or never end.
WebResponse read_local(const std::string& url, std::size_t max_bytes) {
    WebResponse r;
    const std::string path = file_path(url);
    if (path.empty()) {
        r.error = "not a local file address";
        return r;
    }
    struct stat st {};
    // The type is checked before the file is opened, since opening a FIFO would already wait for a
    // writer.
    if (::stat(path.c_str(), &st) != 0) {
        r.error = path + ": no such file";
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.error = path + ": not a regular file";
        return r;
    }
    if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
        r.error = path + ": larger than " + std::to_string(max_bytes) + " bytes";
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.error = path + ": cannot be read";
        return r;
    }
    r.bytes.resize(static_cast<std::size_t>(st.st_size));
    // Exactly the size from stat must be there: a shorter file fails the read, a longer one fails
    // the peek for end of file. An empty file passes both.
    if (!in.read(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size())) ||
        in.peek() != std::char_traits<char>::eof()) {
        r.error = path + ": changed while it was read";
        r.bytes.clear();
    }
    return r;
}

WebResponse fetch(const std::string& url, const WebRequestOptions& options, const std::atomic<bool>& shutdown) {
    WebResponse r;
    const std::string scheme = url_scheme(url);
    if (scheme == "file") {
        r = read_local(url, options.limits.max_bytes);
    } else if (scheme == "http" || scheme == "https") {
        HttpLimits limits = options.limits;
        // http_get takes no shutdown flag, so the pool's flag goes in as cancel when the caller
        // set none.
        if (!limits.cancel) limits.cancel = &shutdown;
        HttpResult h = http_get(url, limits);
        r.bytes = std::move(h.body);
        r.error = std::move(h.error);
    } else {
        r.error = "scheme not allowed: " + (scheme.empty() ? std::string("(none)") : scheme);
    }
    if (r.error.empty() && options.picture) {
        auto picture = std::make_shared<Picture>();
        std::string why;
        const auto* data = reinterpret_cast<const std::uint8_t*>(r.bytes.data());
        if (decode_picture(std::span(data, r.bytes.size()), *picture, why))
            r.picture = std::move(picture);
        else
            r.error = "not a usable picture: " + why;
    }
    return r;
}

} // namespace

Async<WebResponse> web_request(std::string url, WebRequestOptions options) {
    Async<WebResponse> answer;
    http_run_async([answer, url = std::move(url), options](const std::atomic<bool>& shutdown) {
        WebResponse r = fetch(url, options, shutdown);
        // When the process is ending nothing is posted and the answer stays unresolved.
        if (shutdown.load()) return;
        post_to_main([answer, r = std::move(r)]() mutable { answer.resolve(std::move(r)); });
    });
    return answer;
}

std::string file_url(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string url = kFilePrefix;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

} // namespace eng
