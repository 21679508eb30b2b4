// Rebinding in the game's window: the player clicks a binding on the settings' controls tab and presses
// the new key or gamepad button; the change is saved in the player's config folder, and the next run
// drives by the new key while the old one does nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "build_paths.h"
#include "app/registry.h"
#include "display.h"
#include "platform/core/world.h"
#include "platform/frontend/frontend.h"
#include "platform/image/picture.h"
#include "platform/input/key_bindings.h"
#include "platform/uidraw/ui_layout.h"
#include "platform/vehicle/vehicle_controller.h"
#include "support/test_world.h"

namespace {

using eng::InjectedEvent;

// Runs the game's front end against a throwaway folder and feeds it input frame by frame. Each
// test gets its own folder in `data`, and `run` passes it as the data directory, so bindings saved
// by one run are there for the next within the same test. `click` turns an object's name into
// mouse events through the interface layout. The tests then check the saved `input.json`, the
// throttle the vehicle input reports, and the colours of a screenshot.
struct Rebinding : ::testing::Test {
    void SetUp() override {
        std::string why;
        if (!test::ensure_display(why)) GTEST_SKIP() << "windowed tests skipped: " << why;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        data = test::temp_dir("rebinding");
        // This input is static state shared by the whole process, so a throttle left by an earlier
        // test would otherwise leak into this one.
        eng::VehicleController::input() = {};
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }
    eng::FrontendResult run(const std::string& scene, int frames,
                            std::function<void(eng::World&, int, std::vector<InjectedEvent>&)> step) {
        eng::FrontendOptions o;
        o.game = eng::game_setup();
        o.scene = scene;
        o.data_dir = data; // the config folder too, as with --data-dir
        o.vsync = false;
        // `step` goes first, so events it pushes on the last frame are queued ahead of the Quit.
        // Both captures are copies, which keeps the callback independent of this function's
        // parameters.
        o.on_frame = [frames, step](eng::World& w, int frame, std::vector<InjectedEvent>& push) {
            step(w, frame, push);
            if (frame >= frames) push.push_back({InjectedEvent::Quit});
        };
        return eng::run_frontend(o);
    }
    // A mouse click on the interface object at `path` ("Bind_horn/Pad"), down this frame, up the next.
    static void click(eng::World& w, const std::string& path, int frame, int at, std::vector<InjectedEvent>& push) {
        // One call per frame covers the whole click: with `at` 3 the button goes down on frame 3
        // and up on frame 4, and other frames return here. The object is looked up again for the
        // release.
        if (frame != at && frame != at + 1) return;
        const auto slash = path.find('/');
        eng::Object* o = w.find_by_name(path.substr(0, slash));
        if (o && slash != std::string::npos) o = o->find_child(path.substr(slash + 1));
        // A failed assertion here returns from `click` only; the frame callback carries on.
        ASSERT_TRUE(o) << path;
        for (auto& b : eng::layout_ui(w, 1280, 720))
            if (b.object == o) {
                const float x = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2;
                push.push_back({frame == at ? InjectedEvent::MouseDown : InjectedEvent::MouseUp, x, y});
                return;
            }
        ADD_FAILURE() << path << " is not laid out";
    }
    std::string data;
};

TEST_F(Rebinding, AKeyAndAButtonChosenOnTheControlsTabAreSavedAndDriveTheNextRun) {
    std::vector<std::string> waiting_for;
    std::string message;
    // Clicks are spaced a few frames apart because each target must already be laid out when its
    // turn comes: the tab is pressed on frames 7 and 8, its first slot on 11 and 12.
    auto first = run("Player_selection", 40, [&](eng::World& w, int frame, std::vector<InjectedEvent>& push) {
        click(w, "SettingsButton", frame, 3, push);
        click(w, "ControlsTab", frame, 7, push);
        click(w, "Bind_accelerate/Key1", frame, 11, push);
        if (frame == 14) {
            auto& kb = *w.key_bindings;
            // Read before the key is pushed, while the slot should still be waiting; "nothing"
            // stands in when no binding is waiting, so a missed click shows up in the comparison
            // below.
            waiting_for.push_back(kb.waiting() ? kb.waiting()->action : "nothing");
            push.push_back({InjectedEvent::KeyDown, 0, 0, "G"});
            push.push_back({InjectedEvent::KeyUp, 0, 0, "G"});
        }
        click(w, "Bind_horn/Pad", frame, 18, push);
        if (frame == 21) {
            auto& kb = *w.key_bindings;
            waiting_for.push_back(kb.waiting() ? kb.waiting()->action : "nothing");
            push.push_back({InjectedEvent::PadButtonDown, 0, 0, "y"});
            push.push_back({InjectedEvent::PadButtonUp, 0, 0, "y"});
        }
        if (frame == 26)
            if (eng::Object* m = w.find_by_name("ControlsPage")->find_child("Message"))
                message = m->get_component<eng::Text>()->text;
    });
    ASSERT_EQ(first.exit_code, 0);
    EXPECT_EQ(waiting_for, (std::vector<std::string>{"accelerate", "horn"}));
    // A button that another action already uses is accepted with a message, not refused: the
    // horn's `y` is still saved.
    EXPECT_NE(message.find("Y is also Camera view"), std::string::npos) << message;

    std::string error;
    eng::Json saved = eng::read_json_file(data + "/input.json", error);
    ASSERT_TRUE(saved.is_object()) << error;
    // Only the changed action is written, but with all its keys: G took the first slot and W kept
    // the second.
    EXPECT_EQ(saved["keys"], eng::Json({{"accelerate", {"G", "W"}}}));
    EXPECT_EQ(saved["gamepad"], eng::Json({{"horn", {"y"}}}));
    EXPECT_FALSE(std::filesystem::exists(test::content_dir() + "/input.json.new"));

    // No expected throttle is -1, so a sample whose frame never came fails its check.
    float by_new = -1, after_new = -1, by_old = -1;
    auto second = run("FrontendDemo", 24, [&](eng::World&, int frame, std::vector<InjectedEvent>& push) {
        const auto& in = eng::VehicleController::input();
        if (frame == 3) push.push_back({InjectedEvent::KeyDown, 0, 0, "G"});
        // The throttle is sampled four frames after the press and before the release is queued.
        // The reading on frame 11 shows it back at 0, so the later 0 for Up is not confused with a
        // stuck key.
        if (frame == 7) by_new = in.throttle, push.push_back({InjectedEvent::KeyUp, 0, 0, "G"});
        if (frame == 11) after_new = in.throttle, push.push_back({InjectedEvent::KeyDown, 0, 0, "Up"});
        if (frame == 15) by_old = in.throttle, push.push_back({InjectedEvent::KeyUp, 0, 0, "Up"});
    });
    ASSERT_EQ(second.exit_code, 0);
    EXPECT_EQ(by_new, 1) << "the new key accelerates";
    EXPECT_EQ(after_new, 0);
    EXPECT_EQ(by_old, 0) << "the old key no longer does";
}

// The built game, a script's presses and `key`: the tab drawn with a shared key marked, and the file saved.
TEST_F(Rebinding, TheControlsTabIsDrawnWithASharedKeyMarked) {
    const std::string script = data + "/rebind.txt", shot = data + "/controls.png";
    std::ofstream(script) << "wait 0.3\npress SettingsButton\npress ControlsTab\npress Bind_horn/Key1\nwait 0.2\n"
                             "key L\nwait 0.4\nquit\n";
    // The child process inherits the dummy audio driver set in `SetUp`.
    const std::string cmd = std::string(DS_BINARY_DIR) + "/drivingschool --scene Player_selection --script " + script +
                            " --seconds 30 --screenshot " + shot + " --data-dir " + data + " > " + data +
                            "/run.log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string error;
    eng::Json saved = eng::read_json_file(data + "/input.json", error);
    ASSERT_TRUE(saved.is_object()) << error;
    EXPECT_EQ(saved["keys"], eng::Json({{"horn", {"L"}}}));

    eng::Picture pic;
    ASSERT_TRUE(eng::load_picture_file(shot, pic, error)) << error;
    ASSERT_EQ(pic.width, 1280);
    // Two marked slots (the horn's and the low beam's) in the clash colour, on the page below the headers.
    int tinted = 0;
    for (int y = 200; y < 640; ++y)
        for (int x = 150; x < 1130; ++x) {
            // Four bytes per pixel, row after row: the first pixel scanned, x 150 and y 200,
            // starts at (200 * 1280 + 150) * 4 = 1024600.
            const std::uint8_t* p = &pic.rgba[(std::size_t(y) * pic.width + x) * 4];
            // Each match adds 1. A pixel of 220, 100, 100 counts, while pure red fails on its
            // green of 0.
            tinted += p[0] > 200 && p[1] > 80 && p[1] < 150 && p[2] > 70 && p[2] < 140;
        }
    // The total must exceed 1600 pixels, 800 for each slot; it is a sum, not a check per slot.
    EXPECT_GT(tinted, 2 * 800) << "two marked slots";
}

} // namespace
