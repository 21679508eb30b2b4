// A feed server on 127.0.0.1 started by the test, a scripted package lister, and runs of the game
// that share one data folder (preference store on disk, picture cache), so a test can play several
// runs one after the other as a player would.
#pragma once
#include "crosspromo/IAS_Handler.h"
#include "crosspromo/IAS_Manager.h"
#include "platform/core/world.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace promo_test {

struct Route {
    int status = 200;
    std::string body;
    std::string type = "application/json";
    int stall_ms = 0;     // before answering; cut short when the server stops
    std::string location; // for redirects
};

class FeedServer {
public:
    FeedServer();
    ~FeedServer();
    void set(const std::string& path, Route route);
    int hits(const std::string& path) const;
    std::string url(const std::string& path) const;
    int port() const { return port_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> hits_;
};

struct Slot {
    std::string slotid, adurl, imgurl;
};
// A feed document in the order given.
std::string feed(const std::vector<Slot>& slots);
// A store address whose identifier (after "=") is the package name.
std::string store(const std::string& package);
// A small PNG of one colour; `red` tells the pictures apart.
std::string png(std::uint8_t red, int width = 8, int height = 4);

class Promo : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new run of the game on the same data folder, with one IAS_Manager whose scene fields are the
    // given JSON members (and any more objects after it).
    IAS_Manager& start_run(const std::string& manager_fields, const std::string& more_objects = "");
    void end_run();
    // Runs frames until `done` holds or a generous guard (10 s) runs out; returns whether it holds.
    bool run_until(const std::function<bool()>& done);
    bool main_ready() { return run_until([&] { return manager().Main_IASReady(); }); }
    bool both_ready() {
        return run_until([&] { return manager().Main_IASReady() && manager().Backscreen_IASReady(); });
    }
    IAS_Manager& manager() const { return *world->find_component<IAS_Manager>(); }
    std::vector<std::string> log_with(const std::string& part) const;
    std::string cache_dir() const { return data_dir + "/" + IAS_Manager::kCacheFolder; }

    FeedServer server;
    std::string data_dir;
    std::vector<std::string> installed; // what the package lister answers
    std::vector<std::string> opened;    // addresses handed to the open-address service
    std::unique_ptr<eng::World> world;

private:
    mutable std::mutex log_mutex_;
    std::vector<std::string> log_;
};

} // namespace promo_test
