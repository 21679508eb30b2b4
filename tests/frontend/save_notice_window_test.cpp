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

    const std::string locked_shot = dir + "/locked.png", after_shot = dir + "/after.png";
    std::ofstream(dir + "/script.txt")
        << "set_int coins 5\nwait 4\nscreenshot " << locked_shot << "\nwait 3\nquit\n";
    // The other program finishes once the player has seen the notice.
    std::atomic<bool> game_over{false};
    std::thread other_program([&] {
        while (!game_over && !fs::exists(locked_shot))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        holder.exec("ROLLBACK");
    });
    const std::string out = dir + "/game.log";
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

    eng::Picture locked, after;
    std::string error;
    ASSERT_TRUE(eng::load_picture_file(locked_shot, locked, error)) << error;
    ASSERT_TRUE(eng::load_picture_file(after_shot, after, error)) << error;
    ASSERT_EQ(locked.width, 1280);
    ASSERT_EQ(after.width, 1280);
    // The band spans the width; its white text takes a share of it.
    EXPECT_GT(notice_red_pixels(locked), 1280 * 40 * 7 / 10) << "no notice across the top: " << locked_shot;
    EXPECT_LT(notice_red_pixels(after), 1280 * 40 / 10)
        << "the notice stayed after saving worked: " << after_shot;

    EXPECT_EQ(eng::PrefStore::open(store_path)->get_int("coins"), 5);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
