// The game in a real window: device events pushed into the window's queue reach the interface, the
// actions and the car, the same way the player's hands do.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include "app/registry.h"
#include "display.h"
#include "gameplay/gameManager.h"
#include "vehicle/hand_break.h"
#include "platform/audio/audio_out.h"
#include "platform/core/ui.h"
#include "platform/core/world.h"
#include "platform/frontend/follow_camera.h"
#include "platform/frontend/frontend.h"
#include "platform/image/picture.h"
#include "platform/uidraw/ui_layout.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/test_world.h"

namespace {

using eng::InjectedEvent;

struct Windowed : ::testing::Test {
    void SetUp() override {
        std::string why;
        if (!eng_display(why)) GTEST_SKIP() << "windowed tests skipped: " << why;
        setenv("SDL_AUDIODRIVER", "dummy", 1); // a virtual display has no sound card
        data = test::temp_dir("frontend");
        eng::VehicleController::input() = {};
    }
    static bool eng_display(std::string& why) { return test::ensure_display(why); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    // Runs the demo course; `step` is called after each frame and may push events for the next.
    eng::FrontendResult run(const std::string& scene, int frames,
                            std::function<void(eng::World&, int, std::vector<InjectedEvent>&)> step) {
        eng::FrontendOptions o;
        o.game = eng::game_setup();
        o.scene = scene;
        o.data_dir = data;
        o.vsync = false;
        o.on_frame = [frames, step](eng::World& w, int frame, std::vector<InjectedEvent>& push) {
            step(w, frame, push);
            if (frame >= frames) push.push_back({InjectedEvent::Quit});
        };
        return eng::run_frontend(o);
    }
    std::string data;
};

// Centre of an interface object in window points (the test window is 1280 × 720 with no scaling).
bool centre_of(eng::World& w, const char* name, float& x, float& y) {
    for (auto& b : eng::layout_ui(w, 1280, 720))
        if (b.object->name() == name) return x = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2, true;
    return false;
}

TEST_F(Windowed, AMouseClickOnAnOnScreenButtonReachesItsBoundOperation) {
    int view_before = -1, view_after = -1;
    auto r = run("FrontendDemo", 12, [&](eng::World& w, int frame, std::vector<InjectedEvent>& push) {
        auto* cam = w.find_component<eng::FollowCamera>();
        ASSERT_TRUE(cam);
        float x, y;
        if (frame == 3) {
            view_before = cam->view;
            ASSERT_TRUE(centre_of(w, "Camera_Btn", x, y));
            push.push_back({InjectedEvent::MouseDown, x, y});
        }
        if (frame == 4) {
            ASSERT_TRUE(centre_of(w, "Camera_Btn", x, y));
            push.push_back({InjectedEvent::MouseUp, x, y});
        }
        if (frame == 10) view_after = cam->view;
    });
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(view_before, eng::FollowCamera::Chase);
    EXPECT_EQ(view_after, eng::FollowCamera::Near); // the camera button's binding is toggle_view
}

TEST_F(Windowed, KeyPressesReachTheirActions) {
    int view = -1;
    float throttle_held = -1, throttle_released = -1;
    bool hand_brake = false;
    auto r = run("FrontendDemo", 14, [&](eng::World& w, int frame, std::vector<InjectedEvent>& push) {
        auto& in = eng::VehicleController::input();
        InjectedEvent key{InjectedEvent::KeyDown};
        switch (frame) {
        case 3:
            key.name = "C", push.push_back(key);
            break; // camera view
        case 4:
            key.name = "Up", push.push_back(key);
            key.name = "Space", push.push_back(key);
            break;
        case 7:
            throttle_held = in.throttle, hand_brake = in.hand_brake;
            push.push_back({InjectedEvent::KeyUp, 0, 0, "Up"});
            break;
        case 9:
            throttle_released = in.throttle;
            break;
        case 12:
            view = w.find_component<eng::FollowCamera>()->view;
            break;
        }
    });
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(view, eng::FollowCamera::Near);
    EXPECT_EQ(throttle_held, 1);
    EXPECT_TRUE(hand_brake);
    EXPECT_EQ(throttle_released, 0);
}

TEST_F(Windowed, AGameControllerAxisSteersTheCar) {
    auto saved = eng::VehicleController::controlScheme;
    eng::VehicleController::controlScheme = eng::ControlScheme::SteeringWheel;
    float wheel = 0, steering = 0;
    auto r = run("FrontendDemo", 40, [&](eng::World&, int frame, std::vector<InjectedEvent>& push) {
        if (frame == 3) push.push_back({InjectedEvent::PadAxis, 0, 0, "", 0, 0.9f});
        if (frame == 38) {
            wheel = eng::VehicleController::input().steering_wheel;
            if (auto* v = eng::VehicleController::active()) steering = v->steeringInput;
        }
    });
    eng::VehicleController::controlScheme = saved;
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_NEAR(wheel, (0.9f - 0.12f) / (1 - 0.12f), 0.01f); // past the shipped dead zone
    EXPECT_GT(steering, 0.3f);                               // the car's wheels turned right
}

TEST_F(Windowed, AFingerHoldsTheAcceleratorPedal) {
    bool held_down = false, held_after = true;
    auto r = run("FrontendDemo", 16, [&](eng::World& w, int frame, std::vector<InjectedEvent>& push) {
        float x, y;
        if (frame == 3 && centre_of(w, "Accelerator_Pedal", x, y))
            push.push_back({InjectedEvent::FingerDown, x, y, "", 0, 0, 7});
        if (frame == 8)
            if (auto* v = eng::VehicleController::active()) held_down = v->accelerator.held;
        if (frame == 9 && centre_of(w, "Accelerator_Pedal", x, y))
            push.push_back({InjectedEvent::FingerUp, x, y, "", 0, 0, 7});
        if (frame == 14)
            if (auto* v = eng::VehicleController::active()) held_after = v->accelerator.held;
    });
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_TRUE(held_down);
    EXPECT_FALSE(held_after);
}

TEST_F(Windowed, CockpitKeysGoThroughTheirOnScreenButtons) {
    // H holds the horn button, K the high-beam flash button (beam object and tick), Space presses the
    // hand-brake button: the same cockpit operations, sounds and looks as a finger on them.
    float horn_held = -1, horn_after = -1;
    bool beam_held = false, beam_object = false, beam_after = true, brake_pulled = false, brake_input = true;
    auto r = run("GamePlay", 50, [&](eng::World& w, int frame, std::vector<InjectedEvent>& push) {
        auto* cockpit = w.find_component<hand_break>();
        auto* gm = gameManager::instance.get();
        ASSERT_TRUE(cockpit && gm);
        auto key = [&](InjectedEvent::Kind k, const char* name) { push.push_back({k, 0, 0, name}); };
        auto* car = eng::VehicleController::active();
        switch (frame) {
        // Skip the intro, then close the first-run cards with the keys: the cockpit shows.
        case 5: key(InjectedEvent::KeyDown, "Return"); break;
        case 6: key(InjectedEvent::KeyUp, "Return"); break;
        case 8: key(InjectedEvent::KeyDown, "Down"); break;
        case 9: key(InjectedEvent::KeyUp, "Down"); break;
        case 10: key(InjectedEvent::KeyDown, "Escape"); break;
        case 11: key(InjectedEvent::KeyUp, "Escape"); break;
        case 12: key(InjectedEvent::KeyDown, "Return"); break;
        case 13: key(InjectedEvent::KeyUp, "Return"); break;
        case 15: key(InjectedEvent::KeyDown, "H"); break;
        case 19:
            horn_held = cockpit->horn_source->volume;
            key(InjectedEvent::KeyUp, "H");
            break;
        case 23: horn_after = cockpit->horn_source->volume; break;
        case 25: key(InjectedEvent::KeyDown, "K"); break;
        case 29:
            beam_held = car && car->highBeamOn;
            beam_object = gm->headLight && gm->headLight->active_self();
            key(InjectedEvent::KeyUp, "K");
            break;
        case 33: beam_after = car && car->highBeamOn; break;
        case 35: key(InjectedEvent::KeyDown, "Space"); break;
        case 39:
            brake_pulled = cockpit->is_pressing && car && car->handBrake.held;
            brake_input = eng::VehicleController::input().hand_brake;
            key(InjectedEvent::KeyUp, "Space");
            break;
        }
    });
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(horn_held, 1);
    EXPECT_EQ(horn_after, 0);
    EXPECT_TRUE(beam_held);
    EXPECT_TRUE(beam_object);
    EXPECT_FALSE(beam_after);
    EXPECT_TRUE(brake_pulled) << "the lever stays pulled until pressed again";
    EXPECT_FALSE(brake_input) << "not held a second time through the driving input";
}

} // namespace

namespace {

TEST_F(Windowed, TheShadowSwitchAndTheQualityLevelDecideWhetherShadowsAreDrawn) {
    // Each change is made after one frame and shows in the next one drawn.
    struct Step {
        int after_frame, level;
        bool shadows_on, drawn;
    } steps[] = {{1, 2, true, true},
                 {3, 2, false, false},
                 {5, 5, false, false},
                 {7, 5, true, true},
                 {9, 0, true, false}};
    std::vector<bool> drawn{false}; // by frame number, from 1
    eng::FrontendOptions o;
    o.game = eng::game_setup();
    o.scene = "FrontendDemo";
    o.data_dir = data;
    o.vsync = false;
    o.on_drawn = [&](const eng::RenderStats& s) { drawn.push_back(s.shadows); };
    o.on_frame = [&](eng::World& w, int frame, std::vector<InjectedEvent>& push) {
        for (auto& s : steps)
            if (s.after_frame == frame) w.quality().level = s.level, w.quality().shadows = s.shadows_on;
        if (frame >= 11) push.push_back({InjectedEvent::Quit});
    };
    auto r = eng::run_frontend(o);
    ASSERT_EQ(r.exit_code, 0);
    ASSERT_GE(drawn.size(), 11u);
    for (auto& s : steps)
        EXPECT_EQ(drawn[std::size_t(s.after_frame + 1)], s.drawn)
            << "level " << s.level << (s.shadows_on ? " on" : " off");
}

} // namespace

namespace {

// The mean red, green and blue of each cell of a 4 × 4 grid over the picture, 0..1.
std::vector<double> cell_colours(const eng::Picture& pic) {
    std::vector<double> out(48, 0);
    if (pic.width < 4 || pic.height < 4) return out;
    const int cw = pic.width / 4, ch = pic.height / 4;
    for (int y = 0; y < ch * 4; ++y)
        for (int x = 0; x < cw * 4; ++x) {
            const std::uint8_t* p = &pic.rgba[(std::size_t(y) * std::size_t(pic.width) + std::size_t(x)) * 4];
            for (int c = 0; c < 3; ++c)
                out[std::size_t(((y / ch) * 4 + x / cw) * 3 + c)] += p[c] / 255.0;
        }
    for (double& v : out)
        v /= double(cw * ch);
    return out;
}

TEST_F(Windowed, EveryQualityLevelShowsTheSameSceneOverTheWholeWindow) {
    // The lower levels draw the scene at a lower resolution and bring it up to the window's size, with
    // a cheaper sky and light; each level's picture must still be the same view as High's, the right way
    // up and filling the window: sky where High has sky, the street where High has it. The row with the
    // horizon is left out: the lower levels' shorter draw distance brings the fog in there.
    struct Shot {
        const char* scene;
        int level;
    };
    const Shot shots[] = {{"FrontendDemo", 2}, {"FrontendDemo", 0}, {"FrontendDemo", 1},
                          {"FrontendDemo", 3}, {"FrontendDemo", 5}, {"FrontendDemoNight", 2},
                          {"FrontendDemoNight", 1}, {"FrontendDemoNight", 0}};
    std::map<std::string, std::vector<double>> high; // by scene
    for (const Shot& s : shots) {
        SCOPED_TRACE(std::string(s.scene) + " at level " + std::to_string(s.level));
        eng::FrontendOptions o;
        o.game = eng::game_setup();
        o.scene = s.scene;
        o.data_dir = data;
        o.vsync = false;
        o.quality = s.level;
        // Every level draws the same moment: the game clock hardly moves, so not one physics step runs
        // and the car and camera stand where the scene puts them.
        o.frame_time = 0.0001f;
        o.screenshot = data + "/shot.png";
        o.on_frame = [](eng::World&, int frame, std::vector<InjectedEvent>& push) {
            if (frame >= 6) push.push_back({InjectedEvent::Quit});
        };
        auto r = eng::run_frontend(o);
        ASSERT_EQ(r.exit_code, 0);
        eng::Picture pic;
        std::string error;
        ASSERT_TRUE(eng::load_picture_file(o.screenshot, pic, error)) << error;
        std::vector<double> cells = cell_colours(pic);
        if (s.level == 2) {
            high[s.scene] = cells;
            continue;
        }
        ASSERT_TRUE(high.count(s.scene));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i / 12 == 1) continue;
            EXPECT_NEAR(cells[i], high[s.scene][i], 0.08)
                << "cell " << i / 3 % 4 << "," << i / 12 << ", channel " << i % 3;
        }
    }
}

} // namespace

namespace {

// A sound device that takes long to open: the game must draw and play on without it, and what it
// plays must be heard once the device is there.
TEST_F(Windowed, TheFirstFramesDoNotWaitForTheSoundDeviceAndItsSoundsStartOnceItOpens) {
    constexpr int kClosedFrames = 5;
    std::promise<void> let_open;
    std::shared_future<void> may_open = let_open.get_future().share();
    std::atomic<eng::AudioRecorder*> device{nullptr};
    eng::FrontendOptions o;
    o.game = eng::game_setup();
    o.scene = "FrontendDemoRain";
    o.data_dir = data;
    o.vsync = false;
    o.open_sound = [may_open, &device]() -> std::unique_ptr<eng::AudioOut> {
        // Bounded, so a run that ends before letting it open still ends.
        may_open.wait_for(std::chrono::seconds(60));
        auto d = std::make_unique<eng::AudioRecorder>();
        device = d.get();
        return d;
    };
    int closed_frames = 0, heard_at = -1;
    int rain_starts = 0;
    o.on_frame = [&](eng::World&, int frame, std::vector<InjectedEvent>& push) {
        eng::AudioRecorder* d = device.load();
        if (frame <= kClosedFrames && !d) ++closed_frames;
        if (frame == kClosedFrames) let_open.set_value();
        if (d && heard_at < 0 && d->starts_of("rain") > 0) {
            heard_at = frame;
            rain_starts = d->starts_of("rain");
            push.push_back({InjectedEvent::Quit});
        }
        if (frame >= 600) push.push_back({InjectedEvent::Quit});
    };
    auto r = eng::run_frontend(o);
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(closed_frames, kClosedFrames) << "frames were held up by the opening sound device";
    ASSERT_GT(heard_at, kClosedFrames) << "the rain started before the device opened was never heard on it";
    EXPECT_EQ(rain_starts, 1);
}

} // namespace

namespace {

// The scene loads while the window opens; a scene that cannot be loaded is still told, with its
// exit status, once the window is there, and no frame is drawn of it.
TEST_F(Windowed, AnUnknownOrBrokenSceneEndsTheLaunchWithItsOwnStatus) {
    // The shipped content, seen through links, with one broken scene beside the shipped ones.
    namespace fs = std::filesystem;
    const fs::path content = fs::path(data) / "content", shipped = test::content_dir();
    fs::create_directories(content / "scenes");
    for (auto& e : fs::directory_iterator(shipped))
        if (e.path().filename() != "scenes") fs::create_directory_symlink(e.path(), content / e.path().filename());
    for (auto& e : fs::directory_iterator(shipped / "scenes"))
        fs::create_symlink(e.path(), content / "scenes" / e.path().filename());
    {
        std::ofstream broken(content / "scenes" / "Broken.json");
        broken << R"({"objects": [{"name": "Car", "components": {"NoSuchComponent": {}}}]})";
    }
    struct Case {
        const char* scene;
        int exit_code;
    };
    for (const Case& c : {Case{"NoSuchScene", 2}, Case{"Broken", 3}, Case{"FrontendDemo", 0}}) {
        SCOPED_TRACE(c.scene);
        eng::FrontendOptions o;
        o.game = eng::game_setup();
        o.scene = c.scene;
        o.content_dir = content.string();
        o.data_dir = (fs::path(data) / c.scene).string();
        o.vsync = false;
        o.seconds = 0;
        auto r = eng::run_frontend(o);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.frames, c.exit_code == 0 ? 1 : 0);
    }
}

} // namespace
