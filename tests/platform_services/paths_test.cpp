// Where the game looks for its content and keeps the player's files.
#include "platform/os/paths.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A scenes subfolder is all these tests add to make a folder count as content. The path is
// returned so that the call can stand directly in an assignment.
std::string make_content(const std::string& dir) {
    fs::create_directories(dir + "/scenes");
    return dir;
}

// One row of the lookup table. The two *_empty switches matter only when the matching place is
// given, and then create the folder without scenes in it.
struct LookupCase {
    const char* name;
    bool flag, env, installed, source; // which places are given (and hold content unless *_empty)
    bool flag_empty, env_empty;
    const char* expect; // "flag", "env", "installed", "source" or "" for none
};

class ContentLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ContentLookupTest, TakesTheFirstPlaceInOrder) {
    const LookupCase& c = GetParam();
    // The case name goes into the folder name, so the cases do not share files.
    const std::string root = test::temp_dir(std::string("content_") + c.name);
    eng::ContentLookup where;
    std::string flag_dir = root + "/flag", env_dir = root + "/env", prefix = root + "/prefix",
                source_dir = root + "/source";
    // The comma expression creates the bare folder and then yields its path. When the flag is not
    // given, where.flag keeps its default.
    if (c.flag) where.flag = c.flag_empty ? (fs::create_directories(flag_dir), flag_dir) : make_content(flag_dir);
    if (c.env) where.environment = c.env_empty ? (fs::create_directories(env_dir), env_dir) : make_content(env_dir);
    where.executable = prefix + "/bin/drivingschool";
    // The program path is prefix/bin/drivingschool, so installed content is expected in the share
    // folder beside bin. The executable and source paths are set in every case; only the folders
    // behind them come and go.
    if (c.installed) make_content(prefix + "/share/drivingschool");
    if (c.source) make_content(source_dir);
    where.source_tree = source_dir;

    eng::ContentFound found = eng::find_content_dir(where);
    const std::string expect = c.expect;
    if (expect.empty()) {
        EXPECT_TRUE(found.dir.empty());
        EXPECT_FALSE(found.error.empty());
        // A failed search has to name in its message each place it reports as tried, so the player
        // can see where content was looked for.
        for (const std::string& tried : found.tried)
            EXPECT_NE(found.error.find(tried), std::string::npos) << found.error;
    } else {
        std::string want = expect == "flag" ? flag_dir
                           : expect == "env" ? env_dir
                           : expect == "installed" ? prefix + "/share/drivingschool"
                                                   : source_dir;
        EXPECT_EQ(found.dir, want);
        EXPECT_TRUE(found.error.empty()) << found.error;
    }
    fs::remove_all(root);
}

// The first four rows each take away the previous winner: with all four places present the flag
// wins, without it the environment does, then the installed copy, then the source tree.
INSTANTIATE_TEST_SUITE_P(
    Order, ContentLookupTest,
    ::testing::Values(LookupCase{"flag_wins", true, true, true, true, false, false, "flag"},
                      LookupCase{"env_before_install", false, true, true, true, false, false, "env"},
                      LookupCase{"install_before_source", false, false, true, true, false, false, "installed"},
                      LookupCase{"source_tree_last", false, false, false, true, false, false, "source"},
                      LookupCase{"nothing_anywhere", false, false, false, false, false, false, ""},
                      // An explicit folder without content is reported, not swapped for another copy.
                      LookupCase{"flag_without_content", true, false, true, true, true, false, ""},
                      LookupCase{"env_without_content", false, true, true, true, false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XdgFolders, FollowTheVariablesAndFallBackToHome) {
    const char* saved[] = {std::getenv("XDG_DATA_HOME"), std::getenv("XDG_STATE_HOME"),
                           std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")};
    // The values are copied because setenv and unsetenv may invalidate the pointers from getenv.
    // Afterwards the pointers serve only to tell whether a variable was set at all.
    std::string keep[4];
    for (int i = 0; i < 4; ++i)
        keep[i] = saved[i] ? saved[i] : "";
    setenv("HOME", "/home/player", 1);
    setenv("XDG_DATA_HOME", "/x/data", 1);
    setenv("XDG_STATE_HOME", "relative/state", 1); // not absolute: ignored
    unsetenv("XDG_CONFIG_HOME");
    // The three variables cover the three outcomes: an absolute path is used with the game's
    // folder appended, while a relative one and a missing one both lead to the default under HOME.
    EXPECT_EQ(eng::xdg_data_dir(), "/x/data/drivingschool");
    EXPECT_EQ(eng::xdg_state_dir(), "/home/player/.local/state/drivingschool");
    EXPECT_EQ(eng::xdg_config_dir(), "/home/player/.config/drivingschool");
    const char* names[] = {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "HOME"};
    for (int i = 0; i < 4; ++i)
        saved[i] ? setenv(names[i], keep[i].c_str(), 1) : unsetenv(names[i]);
}

// Files are added from the lowest priority to the highest and none is removed, so each new one
// must win over those already there. With no file in any folder the result is an empty string.
TEST(SettingsFiles, ConfigFolderThenDataFolderThenContent) {
    const std::string root = test::temp_dir("settings_lookup");
    const std::string config = root + "/config", data = root + "/data", content = root + "/content";
    for (auto* d : {&config, &data, &content})
        fs::create_directories(*d);
    auto put = [](const std::string& path) { std::ofstream(path) << "{}"; };
    EXPECT_EQ(eng::find_settings_file("input.json", config, data, content), "");
    put(content + "/input.json");
    EXPECT_EQ(eng::find_settings_file("input.json", config, data, content), content + "/input.json");
    put(data + "/input.json");
    EXPECT_EQ(eng::find_settings_file("input.json", config, data, content), data + "/input.json");
    put(config + "/input.json");
    EXPECT_EQ(eng::find_settings_file("input.json", config, data, content), config + "/input.json");
    // Whatever stands under that name is the player's, so its reader can report what is wrong with it.
    fs::create_directories(config + "/ads.json");
    // ads.json is a directory here, so a match needs only something of that name to exist, not a
    // regular file.
    EXPECT_EQ(eng::find_settings_file("ads.json", config, data, content), config + "/ads.json");
    fs::remove_all(root);
}

} // namespace
