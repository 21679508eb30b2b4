// The shipped menu scenes in a headless world with a recording analytics service, the scripted ads
// network and a recorder for opened addresses; the process-wide menu state cleared before each test.
#pragma once
#include <gtest/gtest.h>

#include "ads/AdsPersonlize.h"
#include "data/scenes.h"
#include "gameplay/gameplay_fixture.h"
#include "menus/level_manager.h"
#include "menus/player_selection.h"
#include "menus/setting_manager.h"
#include "platform/os/os.h"
#include "data/scenes.h"

class MenuTest : public GameplayTest {
public:
    void SetUp() override {
        GameplayTest::SetUp();
        reset_menu_statics();
        tw->set_build_list(scenes::build_list());
        eng::set_open_address_recorder([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        eng::set_open_address_recorder(nullptr);
        reset_menu_statics();
        GameplayTest::TearDown();
    }
    static void reset_menu_statics() {
        level_manager::back_check = false;
        level_manager::menu_started = false;
        level_manager::weather_button = -1;
        gameManager::play_back = false;
        setting_manager::volume_value = 0;
        AdsPersonlize::mainMenuCallingCounterl = false;
    }
    // Loads a scene at once and runs its first frame.
    void open(const char* scene) {
        tw->time().time_scale = 1;
        auto errors = tw->load_scene_now(scene);
        ASSERT_TRUE(errors.empty()) << errors.front();
        tw->run_frames(1);
    }
    template <class T> T* the() {
        T* c = tw->find_component<T>();
        EXPECT_NE(c, nullptr);
        return c;
    }
    void press(const char* path) {
        eng::Object* o = obj(path);
        ASSERT_NE(o, nullptr) << path;
        auto* b = o->get_component<eng::Button>();
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(b->usable()) << path << " cannot be pressed";
        b->press();
    }
    // The "ButtonPressed" events as "ScreenName/ButtonName[/value]" texts, in order.
    std::vector<std::string> presses() const {
        std::vector<std::string> out;
        for (auto& e : analytics->named("ButtonPressed")) {
            std::string s;
            for (auto& [name, value] : e.params)
                s += (s.empty() ? "" : "|") + name + "=" + value;
            out.push_back(s);
        }
        return out;
    }
    std::string last_press() const {
        auto p = presses();
        return p.empty() ? "<none>" : p.back();
    }
    std::vector<std::string> opened;
};
