/*
 * Plays several runs of the game against a local HTTP server, with the outside world replaced by
 * recorders and scripted answers. The server answers on other threads than the test's, so its
 * routes and hit counts are shared under one mutex, as are the captured log lines. Hooks installed
 * before each test point into the fixture and have to be taken out before it goes. A run is a
 * world built on the test's data folder; frames are stepped until a condition holds, and the old
 * world is destroyed before the next opens the same store.
 */
#include "crosspromo/promo_fixture.h"

#include "app/registry.h"
#include "data/scenes.h"
#include "platform/bridge/bridge.h"
#include "platform/base/log.h"
#include "platform/base/main_thread.h"
#include "platform/image/picture.h"
#include "platform/os/os.h"
#include "platform/prefs/prefs.h"
#include "support/test_world.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace promo_test {
namespace {
// The local server must be reached directly even where the environment names a proxy.
const bool kNoProxyForLoopback = [] {
    // The last argument replaces a value the environment already has.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    return true;
}();
} // namespace

FeedServer::FeedServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        Route route;
        {
            // The wait below has to release this lock, which a lock_guard cannot do. The route is
            // copied out, so the reply is built unlocked and a stalled page holds up neither set()
            // nor hits().
            std::unique_lock lock(mutex_);
            // Counted before the lookup and the stall, so unknown paths and requests still waiting
            // for their answer count too.
            ++hits_[req.path];
            const auto it = routes_.find(req.path);
            route = it == routes_.end() ? Route{404, "no such page", "text/plain"} : it->second;
            if (route.stall_ms > 0)
                stop_cv_.wait_for(lock, std::chrono::milliseconds(route.stall_ms), [this] { return stopping_; });
        }
        res.status = route.status;
        if (!route.location.empty()) res.set_header("Location", route.location);
        res.set_content(route.body, route.type.c_str());
    });
    // The system picks a free port, which url() needs. A failed bind gives a negative port, which
    // SetUp refuses.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Bound and listening already: connections wait in the queue until the accept loop runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

// The flag is set under the mutex so that a stalled handler cannot miss the wake-up between its
// check and its sleep. Waking handlers before the join matters: otherwise the join could last as
// long as the longest stall.
FeedServer::~FeedServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
    server_.stop();
    thread_.join();
}

void FeedServer::set(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
}

int FeedServer::hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

std::string FeedServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string feed(const std::vector<Slot>& slots) {
    eng::Json doc = eng::Json::object();
    // Set explicitly so that an empty list still gives "slots": [].
    doc["slots"] = eng::Json::array();
    for (const Slot& s : slots)
        doc["slots"].push_back({{"slotid", s.slotid}, {"adurl", s.adurl}, {"imgurl", s.imgurl}});
    return doc.dump();
}

std::string store(const std::string& package) {
    return "https://play.google.com/store/apps/details?id=" + package;
}

// Four bytes a pixel, opaque: the default 8 by 4 picture is 32 pixels, or 128 bytes before
// encoding.
std::string png(std::uint8_t red, int width, int height) {
    eng::Picture p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; ++i)
        p.rgba.insert(p.rgba.end(), {red, 40, 90, 255});
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(eng::encode_png(p, bytes, error)) << error;
    return {bytes.begin(), bytes.end()};
}

void Promo::SetUp() {
    eng::register_all_types();
    ASSERT_GT(server.port(), 0);
    data_dir = test::temp_dir("promo");
    eng::log_set_quiet(true);
    eng::log_set_sink([this](std::string_view line) {
        std::lock_guard lock(log_mutex_);
        log_.emplace_back(line);
    });
    // Handlers left from earlier are dropped first, so only the one below answers.
    eng::bridge_clear();
    eng::bridge_register(std::string(eng::kPackageListerClass), std::string(eng::kPackageListerMethod),
                         [this](const eng::BridgeArgs& args) -> std::optional<std::string> {
                             // The prefix is the last argument; without arguments it is empty and
                             // every name matches. With "com.a" and "org.b" installed, "com."
                             // gives "com.a,", trailing comma included. The list is read at each
                             // call, so a test may change it between calls.
                             const std::string prefix = args.empty() ? "" : args.back();
                             std::string answer;
                             for (const std::string& name : installed)
                                 if (name.rfind(prefix, 0) == 0) answer += name + ",";
                             return answer;
                         });
    eng::set_open_address_recorder([this](const std::string& url) { opened.push_back(url); });
}

// The run ends first, while its hooks and folder still exist. The hooks capture this fixture and
// must not outlive it.
void Promo::TearDown() {
    end_run();
    eng::set_open_address_recorder(nullptr);
    eng::bridge_clear();
    eng::log_set_sink(nullptr);
    eng::log_set_quiet(false);
    std::error_code ec;
    std::filesystem::remove_all(data_dir, ec);
}

// The fields are bare JSON members without braces; an empty string gives a manager with no fields
// set. The returned reference lasts until the run ends.
IAS_Manager& Promo::start_run(const std::string& manager_fields, const std::string& more_objects) {
    end_run();
    world = std::make_unique<eng::World>(
        eng::WorldConfig{test::content_dir(), data_dir, true, 12345, scenes::player_tag, scenes::fallback});
    // The store is in place before the objects are created, and reopening the same file carries
    // values from one run to the next.
    world->set_prefs(eng::PrefStore::open(data_dir + "/prefs.sqlite"));
    const std::string scene = R"({"objects": [{"name": "IAS", "components": {"IAS_Manager": {)" +
                              manager_fields + "}}}" + (more_objects.empty() ? "" : ", " + more_objects) + "]}";
    const auto doc = eng::Json::parse(scene, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << scene;
    for (const auto& problem : world->instantiate(doc, "promo_test.json"))
        ADD_FAILURE() << problem;
    return manager();
}

// The world goes before the queue is drained, so leftover tasks run now and not during the next
// run. Calling it again without a world does nothing.
void Promo::end_run() {
    if (!world) return;
    world.reset();
    eng::drain_main_queue(); // answers of the old run's requests go nowhere
}

// The condition is tested before the first frame, so one that already holds runs none. The short
// sleep gives the server and other threads time to work. A run must have been started.
bool Promo::run_until(const std::function<bool()>& done) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > guard) return false;
        world->run_frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> Promo::log_with(const std::string& part) const {
    std::lock_guard lock(log_mutex_);
    std::vector<std::string> out;
    for (const auto& l : log_)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

} // namespace promo_test
