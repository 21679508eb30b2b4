/*
 * Exercises the HTTP client against a small server in the same process, and against local files.
 * The route function picks the answer from the request path, and the tests compare status, body,
 * type and error text of the result. Where a request must not be made at all, the server's
 * connection count is the evidence. The asynchronous test must also drain the main queue, as its
 * completions run there.
 */
#include "platform/base/main_thread.h"
#include "platform/net/http.h"
#include "platform_services/local_http_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using test::LocalHttpServer;
using test::Reply;
using test::SeenRequest;

// The local server must be reached directly even where the environment names a proxy.
const bool kNoProxyForLoopback = [] {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    return true;
}();

Reply route(const SeenRequest& r) {
    const std::string& p = r.path;
    if (p == "/hello") return {200, "hello", "text/plain; charset=utf-8"};
    if (p == "/empty") return {204, "", "text/plain"};
    if (p == "/missing") return {404, "no such page", "text/html"};
    if (p == "/broken") return {500, "oops", "text/plain"};
    if (p == "/big") return {200, std::string(2000, 'x')};
    // The same 2000 bytes as /big, but without an announced size, so the client has to count while
    // it reads.
    if (p == "/big-unannounced") return Reply{200, std::string(2000, 'x'), "text/plain", {}, false};
    if (p == "/slow") return Reply{200, "late", "text/plain", {}, true, 3000};
    if (p == "/echo") {
        // Header names are looked up in lower case. Without a content type the echo has an empty
        // middle part.
        auto type = r.headers.count("content-type") ? r.headers.at("content-type") : std::string();
        return {200, r.method + " " + type + " " + r.body};
    }
    // /hop/N redirects N more times before the final page.
    if (p.rfind("/hop/", 0) == 0) {
        // substr(5) drops "/hop/". A request for /hop/2 leads to /hop/1 and then /hop/0, which
        // answers "arrived".
        const int left = std::stoi(p.substr(5));
        if (left == 0) return {200, "arrived"};
        return Reply{302, "", "text/plain", {{"Location", "/hop/" + std::to_string(left - 1)}}};
    }
    if (p == "/to-file") return Reply{302, "", "text/plain", {{"Location", "file:///etc/passwd"}}};
    if (p == "/to-ftp") return Reply{302, "", "text/plain", {{"Location", "ftp://127.0.0.1/"}}};
    if (p == "/to-https") return Reply{302, "", "text/plain", {{"Location", "https://127.0.0.1/"}}};
    return {404, "unknown"};
}

class HttpTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so connections() counts that test's traffic
    // alone.
    LocalHttpServer server{route};
};

struct StatusCase {
    const char* path;
    bool ok;
    long status;
    const char* body;
    const char* content_type;
};

TEST_F(HttpTest, ReportsStatusBodyAndTypeAndKeepsTheBodyOfErrorAnswers) {
    ASSERT_TRUE(server.listening());
    const StatusCase cases[] = {
        {"/hello", true, 200, "hello", "text/plain; charset=utf-8"},
        {"/empty", true, 204, "", "text/plain"},
        {"/missing", false, 404, "no such page", "text/html"},
        {"/broken", false, 500, "oops", "text/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = eng::http_get(server.url(c.path));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.content_type, c.content_type);
        // The error text is empty exactly when ok is true: a 404 keeps its body and also carries
        // an error.
        EXPECT_EQ(r.error.empty(), c.ok) << r.error;
    }
}

TEST_F(HttpTest, CutsOffBodiesOverTheLimitWhetherAnnouncedOrNot) {
    eng::HttpLimits limits;
    limits.max_bytes = 1000;
    for (const char* path : {"/big", "/big-unannounced"}) {
        SCOPED_TRACE(path);
        const auto r = eng::http_get(server.url(path), limits);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("larger than 1000 bytes"), std::string::npos) << r.error;
        // Even on failure, no more than the limit is handed back.
        EXPECT_LE(r.body.size(), limits.max_bytes);
    }
    limits.max_bytes = 2000; // exactly the body's size is still fine
    EXPECT_TRUE(eng::http_get(server.url("/big-unannounced"), limits).ok);
}

TEST_F(HttpTest, GivesUpWhenTheServerIsTooSlow) {
    eng::HttpLimits limits;
    // Far below the delay set for /slow, so the time limit ends the transfer before the answer
    // comes.
    limits.total_timeout_ms = 200;
    const auto r = eng::http_get(server.url("/slow"), limits);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("timed out"), std::string::npos) << r.error;
}

TEST(Http, RefusedConnectionIsAnErrorNotAStatus) {
    const auto port = LocalHttpServer::closed_port();
    const auto r = eng::http_get("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_FALSE(r.ok);
    // Status 0 means that no HTTP answer arrived.
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpTest, RefusesOtherSchemesWithoutAnyRequest) {
    // Most of the addresses below carry the live server's own port, so a connection attempt would
    // show in its count instead of vanishing.
    const std::string port = std::to_string(server.port());
    const std::string refused[] = {
        "ftp://127.0.0.1:" + port + "/file", "gopher://127.0.0.1:" + port + "/",
        "dict://127.0.0.1:" + port + "/",    "javascript:fetch('http://127.0.0.1:" + port + "/')",
        "127.0.0.1:" + port + "/hello", // libcurl alone would guess http here
        "localhost:" + port + "/hello",      "",
    };
    for (const auto& url : refused) {
        SCOPED_TRACE(url);
        const auto r = eng::http_get(url);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("scheme not allowed"), std::string::npos) << r.error;
    }
    // file: is accepted for reading, as a later test shows, but not as the target of a POST.
    EXPECT_FALSE(eng::http_post("file:///tmp/x", "x", "text/plain").ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let a stray connection be counted
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(HttpTest, SchemeIsCaseInsensitive) {
    const auto r = eng::http_get("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/hello");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, "hello");
}

TEST_F(HttpTest, FollowsAtMostThreeRedirects) {
    const auto three = eng::http_get(server.url("/hop/3"));
    EXPECT_TRUE(three.ok) << three.error;
    EXPECT_EQ(three.body, "arrived");

    const auto four = eng::http_get(server.url("/hop/4"));
    EXPECT_FALSE(four.ok);
    EXPECT_NE(four.error.find("redirects"), std::string::npos) << four.error;
    // The first call requests /hop/3, 2, 1 and 0; the second requests /hop/4, 3, 2 and 1 and stops
    // at the redirect to /hop/0. That is 4 each, with one connection per request.
    EXPECT_EQ(server.connections(), 4 + 4); // the fourth hop is never requested
}

TEST_F(HttpTest, NeverRedirectsToAnotherScheme) {
    for (const char* path : {"/to-file", "/to-ftp", "/to-https"}) {
        SCOPED_TRACE(path);
        const auto r = eng::http_get(server.url(path));
        EXPECT_FALSE(r.ok);
        // "root:" would appear in the body if the redirect to the password file had been followed.
        EXPECT_EQ(r.body.find("root:"), std::string::npos);
        EXPECT_NE(r.error.find("redirect"), std::string::npos) << r.error;
    }
    // One connection per path, for the first request itself.
    EXPECT_EQ(server.connections(), 3);
}

TEST_F(HttpTest, PostSendsBodyAndContentType) {
    const auto r = eng::http_post(server.url("/echo"), R"({"a":1})", "application/json");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, R"(POST application/json {"a":1})");

    // A line break would let the caller smuggle in headers of its own.
    const auto smuggled = eng::http_post(server.url("/echo"), "x", "text/plain\r\nX-Evil: 1");
    EXPECT_FALSE(smuggled.ok);
}

TEST(Http, ReadsLocalFilesWithinTheLimit) {
    const auto dir = std::filesystem::temp_directory_path() / ("ds_http_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "racer_17.png";
    // The length is given because the data holds zero bytes; without it the string would end at
    // the first one.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0", 10);
    std::ofstream(file, std::ios::binary) << bytes;

    const auto r = eng::http_get("file://" + file.string());
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.body, bytes);
    // Local files have no HTTP status, so success has to be read from ok: a refused connection
    // gives 0 too.
    EXPECT_EQ(r.status, 0);

    eng::HttpLimits tiny;
    tiny.max_bytes = 4;
    EXPECT_FALSE(eng::http_get("file://" + file.string(), tiny).ok);
    const auto missing = eng::http_get("file://" + (dir / "gone.png").string());
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
    const auto spaced = dir / "a b.png";
    std::ofstream(spaced, std::ios::binary) << bytes;
    // %20 in the address must be decoded to the space in the file name.
    EXPECT_EQ(eng::http_get("file://" + dir.string() + "/a%20b.png").body, bytes);

    // Anything but a regular file is refused at once: a FIFO nobody writes to must not block the reader.
    const auto fifo = dir / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string url;
        const char* expected;
    };
    // /dev/zero would never end if it were read. The last three are malformed as local addresses:
    // a foreign host, a query, and an encoded zero byte, which would cut a C string path short
    // after "racer".
    const Case cases[] = {
        {"file://" + fifo.string(), "is not a regular file"},
        {"file://" + dir.string(), "is not a regular file"},
        {"file:///dev/zero", "is not a regular file"},
        {"file://elsewhere" + file.string(), "not a local file address"},
        {"file://" + file.string() + "?x=1", "not a local file address"},
        {"file://" + dir.string() + "/racer%00.png", "not a local file address"},
    };
    for (const auto& c : cases) {
        const auto r = eng::http_get(c.url);
        EXPECT_FALSE(r.ok) << c.url;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.url << ": " << r.error;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(HttpTest, AsyncResultsArriveOnlyThroughTheMainQueue) {
    constexpr int kRequests = 6; // more than the pool has workers
    // Neither vector needs a lock, because the completions run inside drain_main_queue() on this
    // thread; the thread ids recorded next to the results check that.
    std::vector<eng::HttpResult> results;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < kRequests; ++i) {
        eng::http_get_async(server.url("/hello"), {}, [&](eng::HttpResult r) {
            results.push_back(std::move(r));
            threads.push_back(std::this_thread::get_id());
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (results.size() < kRequests && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        eng::drain_main_queue();
    }
    ASSERT_EQ(results.size(), static_cast<std::size_t>(kRequests));
    // The requests may finish in any order, so each has the same expected body and order is not
    // checked.
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_TRUE(results[i].ok) << results[i].error;
        EXPECT_EQ(results[i].body, "hello");
        EXPECT_EQ(threads[i], std::this_thread::get_id());
    }
}

TEST(Http, CancelFlagStopsATransfer) {
    LocalHttpServer server(route);
    std::atomic<bool> cancel{false};
    eng::HttpLimits limits;
    limits.cancel = &cancel;
    // http_get blocks this thread, so the flag has to be set from another one, after the transfer
    // has had 100 ms to start.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    const auto r = eng::http_get(server.url("/slow"), limits);
    // Joined before the checks, as destroying a joinable std::thread ends the program.
    canceller.join();
    EXPECT_FALSE(r.ok);
    // An exact text, distinct from the "timed out" of a slow server, so callers can tell the two
    // apart.
    EXPECT_EQ(r.error, "cancelled");
}

} // namespace
