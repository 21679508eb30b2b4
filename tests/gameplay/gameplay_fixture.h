// The shipped gameplay scene in a headless world with a recording analytics service and the scripted
// ads network, and the run selection cleared before each test.
#pragma once
#include <gtest/gtest.h>

#include "ads/AdmobManager.h"
#include "gameplay/Timer.h"
#include "gameplay/gameManager.h"
#include "menus/level_manager.h"
#include "menus/setting_manager.h"
#include "platform/analytics/analytics.h"
#include "platform/base/log.h"
#include "platform/prefs/prefs.h"
#include "support/scripted_ads.h"
#include "support/test_world.h"

// Answers the dependency check at once, inside the call, and keeps events in the order they were
// sent, so a test can compare counts and whole parameter sets.
struct RecordingAnalytics : eng::Analytics {
    struct Event {
        std::string name;
        eng::EventParams params;
    };
    std::vector<Event> events;
    void check_dependencies(std::function<void(eng::DependencyStatus)> done) override {
        done(eng::DependencyStatus::Available);
    }
    void log_event(const std::string& name, const eng::EventParams& params) override {
        events.push_back({name, params});
    }
    // Returns copies, so clearing the recorded events later leaves the result intact.
    std::vector<Event> named(const std::string& n) const {
        std::vector<Event> out;
        for (auto& e : events)
            if (e.name == n) out.push_back(e);
        return out;
    }
};

// These values outlive a fixture and a scene load, so they are cleared around each test and can be
// cleared again between the cases of a table. Recorded events belong to the fixture and are not
// touched here.
inline void reset_statics() {
    level_manager::ResetLevels();
    level_manager::check_old = false;
    level_manager::set_weather = 0;
    Timer::timerIsRunning = false;
    Timer::timeRemaining = 0;
    setting_manager::volume_value = 1;
    AdmobManager::intersNo = 0;
    AdmobManager::bannerNo = 0;
}

class GameplayTest : public ::testing::Test {
public:
    void SetUp() override {
        reset_statics();
        analytics = std::make_shared<RecordingAnalytics>();
        ads = std::make_shared<eng::ScriptedAds>();
        tw->analytics = analytics;
        tw->ads_network = ads;
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        eng::log_set_sink([this](std::string_view l) { log.emplace_back(l); });
        eng::log_set_quiet(true);
    }
    void TearDown() override {
        eng::log_set_sink(nullptr);
        reset_statics();
    }
    // Loads the gameplay scene and runs its first frame (creation and start-up steps).
    void start_scene() {
        tw->time().time_scale = 1; // an earlier case of a table may have left the game frozen
        tw->set_listener_volume(1);
        auto errors = tw->load_scene_now("GamePlay");
        ASSERT_TRUE(errors.empty()) << errors.front();
        tw->run_frames(1);
        gm = gameManager::instance.get();
        ASSERT_NE(gm, nullptr);
    }
    // Selects a career run ahead of start_scene: a name other than city or jungle means desert,
    // and career("jungle", 16) writes 16 to level_update_jungle. The flag of an earlier
    // environment stays set, so reset_statics comes before a change of environment.
    void career(const char* env, int level) {
        level_manager::carrier_mode = true;
        std::string e = env;
        (e == "city"     ? level_manager::city
         : e == "jungle" ? level_manager::jungle
                         : level_manager::desert) = 1;
        prefs().set_int(("level_update_" + e).c_str(), level);
    }
    eng::PrefStore& prefs() { return tw->prefs(); }
    // Looks up the part before the first slash by name and passes the whole rest to find_child; an
    // unknown root gives null.
    eng::Object* obj(const char* path) {
        std::string p = path;
        auto slash = p.find('/');
        eng::Object* root = tw->find_by_name(p.substr(0, slash));
        if (!root || slash == std::string::npos) return root;
        return root->find_child(p.substr(slash + 1));
    }
    // Reads the object's own flag, not its parents', and an unset handle counts as not shown.
    bool shown(const eng::Handle<eng::Object>& o) const { return o && o->active_self(); }
    std::string text(const eng::Handle<eng::Text>& t) const { return t ? t->text : "<none>"; }
    bool logged(const std::string& part) const {
        for (auto& l : log)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    test::TestWorld tw;
    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<eng::ScriptedAds> ads;
    // Set by start_scene; after a reload inside a test it has to be fetched again from the
    // instance.
    gameManager* gm = nullptr;
    std::vector<std::string> log;
};
