// The game binary in a window while another program holds its store's lock: the player is told why
// progress cannot be saved, the notice goes once saving works again, and what was written meanwhile is
// in the file when the game has closed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "build_paths.h"
#include "display.h"
#include "platform/image/picture.h"
#include "platform/prefs/prefs.h"
#include "platform/sqlite/database.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels of the notice's dark red across the top rows of a 1280 × 720 picture (the band is 50 rows high).
int notice_red_pixels(const eng::Picture& pic) {
    int n = 0;
    for (int y = 4; y < 44; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const std::uint8_t* p = &pic.rgba[(std::size_t(y) * pic.width + x) * 4];
            n += p[0] > 110 && p[0] < 175 && p[1] < 55 && p[2] < 55 ? 1 : 0;
        }
    return n;
}

TEST(SaveNoticeWindow, ALockHeldByAnotherProgramIsShownUntilItGoesAndNothingWrittenMeanwhileIsLost) {
    const std::string wrapper = test::display_wrapper();
    std::string why;
    if (wrapper.empty() && !test::ensure_display(why)) GTEST_SKIP() << "windowed tests skipped: " << why;
    const std::string dir = test::temp_dir("save-notice");
    const std::string data = dir + "/data";
    const std::string store_path = data + "/prefs.sqlite";
    {
        auto store = eng::PrefStore::open(store_path);
        store->set_int("coins", 1);
    }
    // Another program in the middle of its own write: the game opens the store and reads it, but its
    // commits wait and then fail for as long as this lasts.
    eng::sql::Database holder;
    ASSERT_TRUE(holder.open(store_path, {}));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));

    // A picture every half second while the lock is held: the game's clock, a busy machine's slow frames
    // and the store's wait for the lock decide when the notice comes up, not a fixed moment.
    constexpr int shots = 20;
    auto shot = [&dir](int i) { return dir + "/shot_" + std::to_string(i) + ".png"; };
    std::ofstream script(dir + "/script.txt");
    script << "set_int coins 5\n";
    for (int i = 0; i < shots; ++i)
        script << "wait 0.5\nscreenshot " << shot(i) << "\n";
    script << "wait 4\nquit\n";
    script.close();

    // The other program finishes its write once the notice is on screen.
    std::atomic<bool> game_over{false};
    std::atomic<int> seen_at{-1}; // the first picture with the notice
    std::thread other_program([&] {
        for (int next = 0; !game_over && next < shots && seen_at < 0;) {
            eng::Picture pic;
            std::string unreadable;
            // A picture still being written does not decode yet, and is looked at again.
            if (eng::load_picture_file(shot(next), pic, unreadable)) {
                if (pic.width == 1280 && notice_red_pixels(pic) > 1280 * 40 * 7 / 10) seen_at = next;
                ++next;
            } else if (fs::exists(shot(next + 1))) {
                ++next;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        holder.exec("ROLLBACK");
    });
    const std::string after_shot = dir + "/after.png", out = dir + "/game.log";
    const std::string cmd = "SDL_AUDIODRIVER=dummy " + wrapper + std::string(DS_BINARY_DIR) +
                            "/drivingschool --scene FrontendDemo --verbose --seconds 120 --script " + dir +
                            "/script.txt --screenshot " + after_shot + " --data-dir " + data + " > " + out +
                            " 2>&1";
    const int rc = std::system(cmd.c_str());
    game_over = true;
    other_program.join();
    holder.close();
    const std::string log = read_text(out);
    ASSERT_EQ(rc, 0) << cmd << "\n" << log;

    EXPECT_NE(log.find("prefs: cannot save"), std::string::npos) << log;
    EXPECT_NE(log.find("the save file is locked by another program"), std::string::npos) << log;
    EXPECT_NE(log.find("works again"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be saved"), std::string::npos) << log;

    // The band spans the width; its white text takes a share of it.
    EXPECT_GE(seen_at, 0) << "no notice across the top of any picture in " << dir;
    eng::Picture after;
    std::string error;
    ASSERT_TRUE(eng::load_picture_file(after_shot, after, error)) << error;
    ASSERT_EQ(after.width, 1280);
    EXPECT_LT(notice_red_pixels(after), 1280 * 40 / 10)
        << "the notice stayed after saving worked: " << after_shot;

    EXPECT_EQ(eng::PrefStore::open(store_path)->get_int("coins"), 5);
    if (HasFailure()) return; // the pictures and the game's log stay for a look
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
