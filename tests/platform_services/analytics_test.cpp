/*
 * Runs the local analytics end to end: events are logged, kept in an SQLite store, sent in batches
 * to an HTTP server inside the test process, and counted by the summary command. The fixture gives
 * each test its own directory, which settings, store and summary share, and a captured log.
 * Settings are written before the analytics object is created, and inner blocks end that object so
 * that the store, the log or the server's requests can be checked once it has closed. The last
 * tests fill or read the store directly to check how its history is bounded.
 */
#include "platform/analytics/analytics.h"
#include "platform/analytics/event_store.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"
#include "platform_services/local_http_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::LocalHttpServer;
using test::Reply;
using test::SeenRequest;

// The constant exists to run the lambda during static initialisation, before a test can start a
// thread that reads the environment. The final 1 replaces a value that is already set, so loopback
// requests bypass a configured proxy.
const bool kNoProxyForLoopback = [] {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    return true;
}();

// Polls on the calling thread every 5 ms. The predicate may run many times and may do work itself,
// as readiness() does when it drains the main queue. It is tested before the deadline, so a
// condition that already holds succeeds whatever the limit. The steady clock keeps the limit
// independent of changes to the wall clock.
template <class Pred> bool eventually(Pred pred, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One event as the upload server received it.
struct Received {
    std::int64_t id;
    std::string name;
    eng::EventParams params;
};

// Flattens the request bodies into one list, in order of arrival and, within a batch, in the order
// sent. The second argument is the index of the first request to read, not a status code. Nothing
// is filtered or merged, so a batch that was sent twice shows up twice, which lets tests detect
// duplicates by counting. A body that is not JSON throws.
std::vector<Received> events_in(const std::vector<SeenRequest>& requests, int only_status_ok_from = 0) {
    std::vector<Received> out;
    for (std::size_t i = static_cast<std::size_t>(only_status_ok_from); i < requests.size(); ++i) {
        const json doc = json::parse(requests[i].body);
        for (const auto& e : doc.at("events")) {
            Received r{e.at("id").get<std::int64_t>(), e.at("name").get<std::string>(), {}};
            // Parameters travel as [name, value] pairs in an array, which keeps their order; a
            // default nlohmann object would sort them by name.
            for (const auto& p : e.at("params"))
                r.params.emplace_back(p.at(0), p.at(1));
            out.push_back(std::move(r));
        }
    }
    return out;
}

// A fresh data directory per test, and the device log captured.
class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs apart. The directory is still
        // removed first, because an aborted run may have left one under the same name.
        dir = (fs::temp_directory_path() / ("ds_analytics_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        eng::log_set_sink([this](std::string_view line) {
            std::lock_guard lock(log_mutex);
            log.emplace_back(line);
        });
        eng::log_set_quiet(true);
    }
    void TearDown() override {
        // The sink captures this fixture, so it is taken out before the fixture goes away.
        // Draining the main queue then keeps leftover completions from running inside a later
        // test.
        eng::log_set_sink(nullptr);
        eng::log_set_quiet(false);
        eng::drain_main_queue();
        fs::remove_all(dir);
    }

    // The temporary stream is closed at the end of the statement, so the file is complete when
    // this returns.
    void write_settings(const std::string& text) { std::ofstream(dir + "/analytics.json") << text; }
    void upload_to(const std::string& url, int batch_size = 50) {
        // The interval of 0.02 s lets several batches and retries fit easily into the 10 s that
        // eventually() waits.
        write_settings(
            json{{"upload_url", url}, {"batch_size", batch_size}, {"interval_seconds", 0.02}}.dump());
    }

    std::vector<std::string> log_lines() {
        // Returns a copy made under the lock, so callers can walk through it while more lines
        // arrive.
        std::lock_guard lock(log_mutex);
        return log;
    }
    bool logged(const std::string& part) {
        for (const auto& l : log_lines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    // Runs the summary command on this test's directory and returns what it printed to stdout. The
    // exit code is stored only if a pointer is given. GoogleTest allows one stdout capture at a
    // time, so calls must not be nested.
    std::string summary(int* code = nullptr) {
        ::testing::internal::CaptureStdout();
        const int rc = eng::run_analytics_summary(dir);
        if (code) *code = rc;
        return ::testing::internal::GetCapturedStdout();
    }

    // The server records a batch before it answers, so the store marks it a moment later.
    bool all_marked_uploaded() {
        // The space before the 0 and the bracket after it make this match zero alone: "waiting for
        // upload: 10)" does not contain it.
        return eventually([&] { return summary().find("waiting for upload: 0)") != std::string::npos; });
    }

    // Asks for the store's state and waits for the answer. The completion arrives through the main
    // queue, so the wait has to drain that queue itself; merely sleeping would never see it. On a
    // time-out the optional is still empty, and value_or turns that into UnavailableOther next to
    // the failed expectation.
    eng::DependencyStatus readiness(eng::Analytics& a) {
        std::optional<eng::DependencyStatus> status;
        std::thread::id ran_on;
        a.check_dependencies([&](eng::DependencyStatus s) {
            status = s;
            ran_on = std::this_thread::get_id();
        });
        EXPECT_TRUE(eventually([&] {
            eng::drain_main_queue();
            return status.has_value();
        }));
        EXPECT_EQ(ran_on, std::this_thread::get_id()); // the completion runs where the queue is drained
        return status.value_or(eng::DependencyStatus::UnavailableOther);
    }

    std::string dir;
    // Guards log, which the sink can fill from another thread while a test reads it.
    std::mutex log_mutex;
    std::vector<std::string> log;
};

Reply accept_all(const SeenRequest&) {
    return {200, "{}", "application/json"};
}

TEST_F(AnalyticsTest, ParameterOrderIsKeptAsGiven) {
    LocalHttpServer server(accept_all);
    upload_to(server.url("/collect"));
    // Neither list is in alphabetical order, so a sorted container anywhere between log_event and
    // the server would change both and fail the comparison.
    const eng::EventParams params = {
        {"ScreenName", "Setting"}, {"ButtonName", "TiltSensivity"}, {"Value", "0.5"}};
    const eng::EventParams reversed = {{"Value", "2"}, {"LevelNumber", "7"}, {"ModeName", "CareerJungle"}};
    {
        auto a = eng::make_local_analytics(dir);
        a->log_event("ButtonPressed", params);
        a->log_event("ButtonPressed", reversed);
        a->log_event("ButtonPressed", {{"ButtonName", "Pause"}});
        ASSERT_TRUE(eventually([&] { return events_in(server.requests()).size() == 3; }));
    }
    const auto got = events_in(server.requests());
    EXPECT_EQ(got[0].params, params);
    EXPECT_EQ(got[1].params, reversed);
    EXPECT_EQ(got[2].params, (eng::EventParams{{"ButtonName", "Pause"}}));
}

TEST_F(AnalyticsTest, StoredEventsSurviveARestartAndGoOutAfterIt) {
    {
        auto a = eng::make_local_analytics(dir);
        EXPECT_EQ(readiness(*a), eng::DependencyStatus::Available);
        a->log_event("LevelComplete", {{"ModeName", "Learn"}, {"LevelNumber", "3"}});
        a->log_event("Failed", {{"ModeName", "Race"}, {"Environment", "Desert"}});
    } // no upload address: they stay on the device
    EXPECT_NE(summary().find("events: 2 (waiting for upload: 2)"), std::string::npos);

    LocalHttpServer server(accept_all);
    upload_to(server.url("/collect"));
    {
        auto a = eng::make_local_analytics(dir);
        a->log_event("GiveReward", {{"ScreenName", "MainMenu"}, {"RewardType", "10Coins"}});
        // Three events are two from the first session and one from this one, so the backlog was
        // picked up from the store.
        ASSERT_TRUE(eventually([&] { return events_in(server.requests()).size() == 3; }));
        ASSERT_TRUE(all_marked_uploaded());
    }
    const auto got = events_in(server.requests());
    // The events of the earlier session come before the one logged after the restart.
    EXPECT_EQ(got[0].name, "LevelComplete");
    EXPECT_EQ(got[1].name, "Failed");
    EXPECT_EQ(got[2].name, "GiveReward");
    // What the server took is not kept on the device.
    EXPECT_NE(summary().find("events: 0 (waiting for upload: 0)"), std::string::npos);
}

TEST_F(AnalyticsTest, ServerDownThenUpReceivesEveryEventOnceInOrder) {
    // Nothing listens on this port yet. The server further down is started on the same one, so the
    // uploader can recover without a change of settings.
    const std::uint16_t port = LocalHttpServer::closed_port();
    // With at most 3 events a batch, the 8 events need at least three uploads, such as 3, 3 and 2.
    upload_to("http://127.0.0.1:" + std::to_string(port) + "/collect", 3);
    constexpr int kEvents = 8; // more than two batches
    // Lives outside the block because the server and its recorded requests end with it.
    std::vector<Received> got;
    {
        auto a = eng::make_local_analytics(dir);
        for (int i = 0; i < kEvents; ++i)
            a->log_event("ButtonPressed",
                         {{"ScreenName", "LevelSelection"}, {"LevelNumber", std::to_string(i)}});
        // Waiting for the reported failure makes sure that an upload was really tried while the
        // port was closed; otherwise the server might start before the first attempt.
        ASSERT_TRUE(eventually([&] { return logged("failed"); })) << "no failed upload was reported";

        LocalHttpServer server(accept_all, port);
        ASSERT_TRUE(server.listening());
        // The comparison is >= so that a duplicate does not leave the loop waiting until its
        // time-out. The exact count is checked below, once the uploader has stopped.
        ASSERT_TRUE(eventually([&] { return events_in(server.requests()).size() >= kEvents; }));
        a->log_event("ButtonPressed", {{"ButtonName", "Pause"}}); // later events follow the backlog
        ASSERT_TRUE(eventually([&] { return events_in(server.requests()).size() >= kEvents + 1; }));
        ASSERT_TRUE(all_marked_uploaded());
        a.reset(); // joins the uploader, so nothing is still on its way
        got = events_in(server.requests());
        for (const auto& r : server.requests())
            EXPECT_LE(json::parse(r.body).at("events").size(), 3u);
    }
    // Eight events and the later "Pause" make 9. An event sent twice would raise the count, a lost
    // one would lower it.
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kEvents + 1));
    for (int i = 0; i < kEvents; ++i) {
        // Index 1 is LevelNumber, which equals the loop counter at logging time, so this checks
        // the order of sending. The ids must rise strictly as well.
        EXPECT_EQ(got[i].params.at(1).second, std::to_string(i));
        if (i > 0) {
            EXPECT_GT(got[i].id, got[i - 1].id);
        }
    }
    EXPECT_EQ(got.back().params.at(0).second, "Pause");
    EXPECT_TRUE(logged("works again"));
}

TEST_F(AnalyticsTest, ServerErrorKeepsEventsForLater) {
    LocalHttpServer failing([](const SeenRequest&) { return Reply{500, "down for maintenance"}; });
    upload_to(failing.url("/collect"));
    {
        auto a = eng::make_local_analytics(dir);
        a->log_event("Failed", {{"ModeName", "Learn"}, {"LevelNumber", "2"}});
        a->log_event("Failed", {{"ModeName", "Learn"}, {"LevelNumber", "3"}});
        // A second request can come only after the first was answered with a 500, so the uploader
        // has gone on trying.
        ASSERT_TRUE(eventually([&] { return failing.requests().size() >= 2; })) << "no retry";
    }
    const auto failing_logs = log_lines();
    // Counted after the analytics object has closed, so no further line can come from it.
    EXPECT_EQ(std::count_if(failing_logs.begin(), failing_logs.end(),
                            [](const std::string& l) { return l.find("failed") != std::string::npos; }),
              1)
        << "a server that stays down is reported once, not on every retry";
    EXPECT_NE(summary().find("events: 2 (waiting for upload: 2)"), std::string::npos);

    LocalHttpServer working(accept_all);
    upload_to(working.url("/collect"));
    {
        // No event is logged in this session: what reaches the working server comes from the store
        // alone.
        auto a = eng::make_local_analytics(dir);
        ASSERT_TRUE(eventually([&] { return events_in(working.requests()).size() == 2; }));
        ASSERT_TRUE(all_marked_uploaded());
    }
}

TEST_F(AnalyticsTest, ClosingAbandonsAHangingUploadAndKeepsItsEvents) {
    LocalHttpServer hanging(
        [](const SeenRequest&) { return Reply{200, "{}", "application/json", {}, true, 20000}; });
    upload_to(hanging.url("/collect"));
    {
        auto a = eng::make_local_analytics(dir);
        a->log_event("LevelComplete",
                     {{"ModeName", "Career"}, {"Environment", "City"}, {"LevelNumber", "5"}});
        // Closing must happen in the middle of the transfer, so the test waits until the server
        // has seen the request.
        ASSERT_TRUE(eventually([&] { return !hanging.requests().empty(); }));
    } // waiting for the answer would hold the game's exit for the whole transfer time-out
    // An upload without an answer does not count as delivered, so the event is still waiting and
    // can go out in a later run.
    EXPECT_NE(summary().find("events: 1 (waiting for upload: 1)"), std::string::npos);
}

TEST_F(AnalyticsTest, SummaryCountsByNameAndParameterSorted) {
    {
        auto a = eng::make_local_analytics(dir);
        a->log_event("ButtonPressed", {{"ScreenName", "GamePlay"}, {"ButtonName", "Restart"}});
        a->log_event("ButtonPressed", {{"ButtonName", "Pause"}});
        a->log_event("ButtonPressed", {{"ScreenName", "GamePlay"}, {"ButtonName", "MainMenu"}});
        a->log_event("ButtonPressed", {{"ScreenName", "GamePlay"}, {"ButtonName", "Restart"}});
        a->log_event("Failed", {{"ModeName", "Learn"}, {"LevelNumber", "4"}});
        a->log_event("GiveReward", {{"ScreenName", "Complete"}, {"RewardType", "DoubleCoins"}});
    }
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int code = -1;
    // Event names are sorted, and under each one its parameters by name and then by value. The
    // second event has no ScreenName, so GamePlay reaches 3 although ButtonPressed occurs 4 times.
    // With no upload address, all 6 events are waiting.
    EXPECT_EQ(summary(&code), "events: 6 (waiting for upload: 6)\n"
                              "ButtonPressed: 4\n"
                              "  ButtonName=MainMenu: 1\n"
                              "  ButtonName=Pause: 1\n"
                              "  ButtonName=Restart: 2\n"
                              "  ScreenName=GamePlay: 3\n"
                              "Failed: 1\n"
                              "  LevelNumber=4: 1\n"
                              "  ModeName=Learn: 1\n"
                              "GiveReward: 1\n"
                              "  RewardType=DoubleCoins: 1\n"
                              "  ScreenName=Complete: 1\n");
    EXPECT_EQ(code, 0);
}

TEST_F(AnalyticsTest, SummaryOfAMissingOrBrokenStoreFailsCleanly) {
    int code = 0;
    // SetUp made the directory but no store. This case is explained on stdout, the unreadable file
    // below in the log; both return 1.
    EXPECT_NE(summary(&code).find("does not exist"), std::string::npos);
    EXPECT_EQ(code, 1);

    std::ofstream(dir + "/analytics.sqlite") << "this is not a database, just some text that is long enough";
    // Reset, so that the 1 expected next cannot be left over from the call above.
    code = 0;
    summary(&code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(logged("analytics: cannot read"));
}

TEST_F(AnalyticsTest, BrokenTextInValuesDoesNotCostTheEvent) {
    {
        auto a = eng::make_local_analytics(dir);
        // The bytes ff and fe never occur in UTF-8, and nlohmann's dump() throws on such text by
        // default. Unless the logging path deals with that, the whole event is lost over one
        // value.
        a->log_event("ButtonPressed", {{"ScreenName", "Garage\xff\xfe"}, {"ButtonName", "Select\nNext"}});
    }
    const std::string out = summary();
    EXPECT_NE(out.find("events: 1"), std::string::npos);
    EXPECT_NE(out.find("ButtonName=Select\\nNext: 1"), std::string::npos) << out; // still one line
}

TEST_F(AnalyticsTest, CorruptStoreIsMovedAsideAndAFreshOneStarts) {
    const std::string garbage(4096, 'z');
    std::ofstream(dir + "/analytics.sqlite", std::ios::binary) << garbage;
    {
        auto a = eng::make_local_analytics(dir);
        // Starting over with an empty store counts as available: a damaged file costs its old
        // contents but not the service.
        EXPECT_EQ(readiness(*a), eng::DependencyStatus::Available);
        a->log_event("Failed", {{"ModeName", "Race"}, {"Environment", "City"}});
    }
    EXPECT_TRUE(logged("kept it as"));
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 is a test for a prefix. A "-wal" companion of the moved file is
        // left out, since it would not hold the text compared below.
        if (name.rfind("analytics.sqlite.broken-", 0) == 0 && name.find("-wal") == std::string::npos) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The old file must be intact byte for byte, so it was renamed or copied, not repaired
            // or cut.
            EXPECT_EQ(content, garbage);
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_NE(summary().find("events: 1"), std::string::npos);
}

TEST_F(AnalyticsTest, UnopenableStoreStillAcceptsEventsInMemory) {
    LocalHttpServer server(accept_all);
    upload_to(server.url("/collect"));
    fs::create_directories(dir + "/analytics.sqlite"); // in the way of the store file
    {
        auto a = eng::make_local_analytics(dir);
        // The status reports that the store cannot be opened, yet it does not gate log_event.
        EXPECT_EQ(readiness(*a), eng::DependencyStatus::UnavailableOther);
        a->log_event("ButtonPressed", {{"ButtonName", "Pause"}});
        a->log_event("ButtonPressed", {{"ScreenName", "Pause"}, {"ButtonName", "Resume"}});
        // Accepted all the same: they still go out for this run.
        ASSERT_TRUE(eventually([&] { return events_in(server.requests()).size() == 2; }));
    }
    EXPECT_TRUE(logged("kept in memory"));
    EXPECT_TRUE(fs::is_directory(dir + "/analytics.sqlite")); // nothing of the user's was moved
}

struct SettingsCase {
    const char* text;
    const char* logged; // part of the single log line
};

TEST_F(AnalyticsTest, MalformedSettingsCostOneLineAndFallBackToDefaults) {
    LocalHttpServer server(accept_all);
    const std::string url = server.url("/collect");
    // The less obvious values: 2.5 is a number but no integer; 18446744073709551615 is 2^64-1,
    // which fits an unsigned 64-bit integer but turns into -1 in a signed one; 1e300 is finite and
    // positive but far too many days for a 64-bit count of milliseconds.
    const SettingsCase cases[] = {
        {"{ \"upload_url\": ", "not a JSON object"},
        {"[1, 2, 3]", "not a JSON object"},
        {"{\"upload_url\": 42}", "/upload_url: expected a string"},
        {"{\"upload_url\": \"ftp://127.0.0.1/\"}", "/upload_url: expected an http or https address"},
        {"{\"batch_size\": \"fifty\", \"interval_seconds\": -1}", "/batch_size"},
        {"{\"batch_size\": 0}", "/batch_size"},
        {"{\"keep_events\": 0}", "/keep_events: expected an integer from 1"},
        {"{\"keep_events\": -5}", "/keep_events"},
        {"{\"keep_events\": 2.5}", "/keep_events"},
        {"{\"keep_events\": 18446744073709551615}", "/keep_events"},
        {"{\"keep_days\": 0}", "/keep_days: expected a number of days above 0"},
        {"{\"keep_days\": \"forever\"}", "/keep_days"},
        {"{\"keep_days\": 1e300}", "/keep_days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        {
            // The lock has a block of its own because the sink takes the same non-recursive mutex;
            // holding it while the analytics object logs would deadlock.
            std::lock_guard lock(log_mutex);
            log.clear();
        }
        write_settings(c.text);
        {
            auto a = eng::make_local_analytics(dir);
            a->log_event("ButtonPressed", {{"ButtonName", "Pause"}});
        }
        // Taken after the object has closed, so lines written during shutdown count too.
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("analytics.json"), std::string::npos) << lines[0];
    }
    // Both numeric problems are named in the one line.
    write_settings("{\"batch_size\": \"fifty\", \"interval_seconds\": -1}");
    {
        std::lock_guard lock(log_mutex);
        log.clear();
    }
    { auto a = eng::make_local_analytics(dir); }
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_NE(log_lines()[0].find("/interval_seconds"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
}

// The events left in the store, oldest first, by their "LevelNumber" value.
std::vector<std::string> stored_levels(const std::string& dir) {
    eng::EventStore store;
    std::string error;
    std::vector<std::string> levels;
    // Opened read-only, so looking at the store cannot alter what is being checked.
    EXPECT_TRUE(store.open_read_only(dir + "/analytics.sqlite", error)) << error;
    store.for_each(
        [&](const eng::StoredEvent& e) {
            const json params = json::parse(e.params_json);
            // The parameters are stored as [["LevelNumber","7"]]: at(0) is the first pair and
            // at(1) its value. The name is not checked, so LevelNumber has to be the first
            // parameter of events read this way.
            levels.push_back(params.at(0).at(1).get<std::string>());
        },
        error);
    return levels;
}

// Covers from up to but not including to: numbered(10, 12) gives "10" and "11".
std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i)
        out.push_back(std::to_string(i));
    return out;
}

// With nowhere to send them, events must not pile up for ever: the store keeps the newest, and its file
// stops growing once the bound is reached.
TEST_F(AnalyticsTest, HistoryWithoutAnUploadAddressStaysUnderItsCountOldestGoingFirst) {
    write_settings(R"({"keep_events": 100})");
    std::uintmax_t first_size = 0;
    for (int session = 0; session < 3; ++session) {
        {
            auto a = eng::make_local_analytics(dir);
            for (int i = 0; i < 2000; ++i)
                a->log_event("Failed", {{"LevelNumber", std::to_string(session * 2000 + i)}});
        }
        // Numbering runs on across sessions. Session 1 logs 2000 to 3999 and must keep 3900 to
        // 3999, with nothing left of session 0.
        EXPECT_EQ(stored_levels(dir), numbered(session * 2000 + 1900, session * 2000 + 2000));
        const std::uintmax_t size = fs::file_size(dir + "/analytics.sqlite");
        if (session == 0) first_size = size;
        // The factor of 2 leaves room for varying page use, while a file that grew by as much in
        // each session would be about three times the first size by the third.
        EXPECT_LE(size, 2 * first_size) << "session " << session;
    }
    // front() is evaluated only when the expectation fails, and then the list is not empty.
    EXPECT_TRUE(log_lines().empty()) << log_lines().front();
}

// A store grown large before its history was bounded shrinks to the bound at the next start.
TEST_F(AnalyticsTest, AnOversizedStoreFromEarlierRunsShrinksToItsBound) {
    {
        eng::EventStore store;
        std::string error;
        ASSERT_TRUE(store.open(dir + "/analytics.sqlite", error)) << error;
        // Milliseconds since the epoch. The events are all dated now, so age cannot remove them
        // and only the count limit is tested.
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        std::vector<eng::NewEvent> events;
        // json::array forces an outer array, giving [["LevelNumber","0"]]. Plain braces around a
        // pair that starts with a string would make nlohmann build an object instead.
        for (int i = 0; i < 20000; ++i)
            events.push_back({now, "Failed", json::array({{"LevelNumber", std::to_string(i)}}).dump()});
        ASSERT_TRUE(store.append(events, error)) << error;
    }
    const std::uintmax_t before = fs::file_size(dir + "/analytics.sqlite");
    write_settings(R"({"keep_events": 100})");
    {
        auto a = eng::make_local_analytics(dir);
        EXPECT_EQ(readiness(*a), eng::DependencyStatus::Available);
    }
    EXPECT_EQ(stored_levels(dir), numbered(19900, 20000));
    // 100 of 20000 events is half a percent, so a tenth is a generous limit. Deleting rows in
    // SQLite normally leaves free pages inside the file, so this also needs the space to be handed
    // back. Multiplying avoids the rounding of a division.
    EXPECT_LT(fs::file_size(dir + "/analytics.sqlite") * 10, before);
    EXPECT_TRUE(log_lines().empty()) << log_lines().front();
}

struct KeepCase {
    const char* settings;
    std::vector<std::string> kept; // by level number: 0..9 are 200 days old, 10..14 ten days, 15..19 new
};

TEST_F(AnalyticsTest, HistoryIsBoundByAgeAndCountFromTheSettingsOrTheDefaults) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    // 24 * 60 * 60 * 1000 milliseconds.
    constexpr std::int64_t day = 86'400'000;
    // Both limits apply and the stricter one decides. With 30 days and 8 events, age removes 0 to
    // 9 and the count then cuts the remaining ten to 12 to 19. With 365 days and 3 events, age
    // removes nothing and the count leaves 17 to 19.
    const KeepCase cases[] = {
        {"{}", numbered(10, 20)}, // the default keeps a season, not half a year
        {R"({"keep_days": 5})", numbered(15, 20)},
        {R"({"keep_days": 365})", numbered(0, 20)},
        {R"({"keep_days": 365, "keep_events": 3})", numbered(17, 20)},
        {R"({"keep_days": 30, "keep_events": 8})", numbered(12, 20)},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.settings);
        // Trimming deletes events for good, so each case has to start from a new store.
        fs::remove_all(dir);
        fs::create_directories(dir);
        {
            eng::EventStore store;
            std::string error;
            ASSERT_TRUE(store.open(dir + "/analytics.sqlite", error)) << error;
            std::vector<eng::NewEvent> events;
            for (int i = 0; i < 20; ++i) {
                // Events are appended from oldest to newest, so the order of insertion and the
                // order of age agree.
                const std::int64_t age = i < 10 ? 200 * day : i < 15 ? 10 * day : 0;
                events.push_back({now - age, "Failed", json::array({{"LevelNumber", std::to_string(i)}}).dump()});
            }
            ASSERT_TRUE(store.append(events, error)) << error;
        }
        write_settings(c.settings);
        {
            auto a = eng::make_local_analytics(dir);
            EXPECT_EQ(readiness(*a), eng::DependencyStatus::Available); // the store is trimmed as it opens
        }
        EXPECT_EQ(stored_levels(dir), c.kept);
    }
}

} // namespace
