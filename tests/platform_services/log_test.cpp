// The log file rotates so a long-lived installation never fills the disk with it.
#include "platform/base/log.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

TEST(LogFile, RotatesPastTheLimitKeepingThreeCopies) {
    const std::string dir = test::temp_dir("log_rotation");
    const std::string path = dir + "/drivingschool.log";
    // An old oversized file is rotated when the game opens it.
    std::ofstream(path) << std::string(eng::log_rotate_bytes + 10, 'x') << '\n';
    eng::log_set_quiet(true);
    ASSERT_TRUE(eng::log_open_file(path));
    EXPECT_TRUE(fs::exists(path + ".1"));
    EXPECT_LT(fs::file_size(path), 16u);

    const std::string line(1000, 'y');
    for (std::uintmax_t written = 0; written < 5 * eng::log_rotate_bytes; written += line.size() + 1)
        eng::log_line(line);
    eng::log_line("last line");
    eng::log_open_file("");
    eng::log_set_quiet(false);

    for (int i = 1; i <= eng::log_kept_files; ++i) {
        ASSERT_TRUE(fs::exists(path + "." + std::to_string(i))) << i;
        EXPECT_LE(fs::file_size(path + "." + std::to_string(i)), eng::log_rotate_bytes + line.size() + 1);
    }
    EXPECT_FALSE(fs::exists(path + "." + std::to_string(eng::log_kept_files + 1)));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("last line"), std::string::npos); // nothing written was lost from the live file
    fs::remove_all(dir);
}
