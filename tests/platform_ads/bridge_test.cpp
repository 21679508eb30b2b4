#include "test_helpers.h"

#include "platform/bridge/bridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace eng::testing {
namespace {

class BridgeTest : public ::testing::Test {
protected:
    // Clearing here as well as in TearDown() keeps registrations made outside this fixture from
    // answering a call that a test expects to be missing.
    void SetUp() override { bridge_clear(); }
    void TearDown() override {
        watchdog_stop();
        bridge_clear();
    }
    LogCapture log;
    ScratchDir dir;
};

struct MissingCall {
    const char* name;
    const char* class_name;
    const char* method;
    const char* named_in_log;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one from BridgeTest.
class BridgeMissing : public BridgeTest, public ::testing::WithParamInterface<MissingCall> {};

TEST_P(BridgeMissing, GivesNothingAndOneLineNamingTheCall) {
    // Registered for each case, so that the method cases fail on the method name alone, while the
    // class cases fail before a method is looked up.
    bridge_register("com.example.Known", "hello",
                    [](const BridgeArgs&) { return std::optional<std::string>("hi"); });
    const auto& c = GetParam();
    EXPECT_EQ(call_static(c.class_name, c.method, {"x"}), std::nullopt);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.named_in_log), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BridgeMissing,
    ::testing::Values(MissingCall{"unknown_class", "com.example.Nope", "hello", "com.example.Nope"},
                      MissingCall{"unknown_method", "com.example.Known", "bye", "\"bye\""},
                      MissingCall{"method_case_matters", "com.example.Known", "Hello", "\"Hello\""},
                      MissingCall{"empty_class", "", "hello", "\"\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, RegisteredMethodGetsItsArgumentsAndAnswers) {
    bridge_register("com.example.Echo", "join", [](const BridgeArgs& args) -> std::optional<std::string> {
        std::string out;
        for (const auto& a : args)
            out += a + "|";
        return out;
    });
    EXPECT_EQ(call_static("com.example.Echo", "join", {"a", "b c"}), "a|b c|");
    // An empty string is a real answer and differs from std::nullopt, which stands for a call that
    // gave nothing.
    EXPECT_EQ(call_static("com.example.Echo", "join"), "");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BridgeTest, ThrowingMethodIsLoggedAndGivesNothing) {
    bridge_register("com.example.Bad", "go", [](const BridgeArgs&) -> std::optional<std::string> {
        throw std::runtime_error("broken");
    });
    // The exception stops at the bridge: the caller sees the same empty result as for a missing
    // method, and only the log line tells the two apart.
    EXPECT_EQ(call_static("com.example.Bad", "go"), std::nullopt);
    EXPECT_EQ(log.lines_with("com.example.Bad.go failed: broken").size(), 1u);
}

TEST_F(BridgeTest, MethodMayCallThroughTheBridgeItself) {
    // "B" is registered after this method but before the call, so names are looked up when called.
    // The nested call would hang if call_static() held a plain lock while running a method.
    bridge_register("A", "outer", [](const BridgeArgs&) { return call_static("B", "inner"); });
    bridge_register("B", "inner", [](const BridgeArgs&) { return std::optional<std::string>("deep"); });
    EXPECT_EQ(call_static("A", "outer"), "deep");
}

// --- the installed-package lister ---

struct ListerCase {
    const char* name;
    const char* file; // nullptr: no file at all
    BridgeArgs args;
    const char* expected;
    // Exact number of lines expected in the log, so a case also fails on an unexpected message.
    int log_lines;
};

class PackageLister : public BridgeTest, public ::testing::WithParamInterface<ListerCase> {};

TEST_P(PackageLister, AnswersTheInstalledNamesWithThePrefix) {
    const auto& c = GetParam();
    if (c.file) dir.write(std::string(kInstalledPackagesFile), c.file);
    // The explicitly empty folder list keeps the desktop entries of the machine running the test
    // out of the answer.
    register_desktop_bridge({.data_dir = dir.str(), .application_dirs = std::vector<std::string>{}});
    EXPECT_EQ(call_static(kPackageListerClass, kPackageListerMethod, c.args), c.expected);
    EXPECT_EQ(static_cast<int>(log.lines().size()), c.log_lines);
}

const char* const three_games = "com.ostrelplay.racing\ncom.krenn.bus\ncom.ostrelplay.parking\n";

// The answer keeps the order of the file and puts a comma after each name, the last one included,
// so no match gives an empty string. The prefix is the last argument; one before it is ignored.
// Lines are trimmed, and blank or "#" lines are skipped without a message. A name holding a comma
// or a space is dropped, since a comma would read as two names, and two such lines still give a
// single log line.
INSTANTIATE_TEST_SUITE_P(
    Files, PackageLister,
    ::testing::Values(
        ListerCase{"no_file", nullptr, {"com.ostrelplay."}, "", 0},
        ListerCase{
            "prefix", three_games, {"com.ostrelplay."}, "com.ostrelplay.racing,com.ostrelplay.parking,", 0},
        ListerCase{"other_prefix", three_games, {"com.krenn."}, "com.krenn.bus,", 0},
        ListerCase{"no_match", three_games, {"org.other."}, "", 0},
        ListerCase{"empty_prefix_lists_all",
                   three_games,
                   {""},
                   "com.ostrelplay.racing,com.krenn.bus,com.ostrelplay.parking,",
                   0},
        ListerCase{"context_before_prefix", three_games, {"activity", "com.krenn."}, "com.krenn.bus,", 0},
        ListerCase{"blank_comment_and_crlf",
                   "\n# mine\r\n  com.krenn.bus  \r\n\t\ncom.krenn.taxi\r\n",
                   {"com.krenn."},
                   "com.krenn.bus,com.krenn.taxi,",
                   0},
        ListerCase{"no_trailing_newline", "com.krenn.bus", {"com.krenn."}, "com.krenn.bus,", 0},
        ListerCase{"bad_lines_skipped_and_logged",
                   "com.krenn.bus\ncom.krenn.a,com.krenn.b\ncom.krenn.two words\n",
                   {"com.krenn."},
                   "com.krenn.bus,",
                   1},
        ListerCase{"prefix_is_not_a_substring_match", "org.com.krenn.fake\n", {"com.krenn."}, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, PackageListIsReadAfreshOnEveryCall) {
    // Registered while no list exists, so the lister can keep only the folder and has to open the
    // file during each call.
    register_desktop_bridge({.data_dir = dir.str(), .application_dirs = std::vector<std::string>{}});
    EXPECT_EQ(call_static(kPackageListerClass, kPackageListerMethod, {"com.krenn."}), "");
    dir.write(std::string(kInstalledPackagesFile), "com.krenn.bus\n");
    EXPECT_EQ(call_static(kPackageListerClass, kPackageListerMethod, {"com.krenn."}), "com.krenn.bus,");
}

TEST_F(BridgeTest, UnreadablePackageListCountsAsNoneWithOneLine) {
    // A folder where the file should be makes reading fail whatever the user's rights, which
    // changed permissions would not do for root.
    std::filesystem::create_directories(dir.path() / kInstalledPackagesFile);
    register_desktop_bridge({.data_dir = dir.str(), .application_dirs = std::vector<std::string>{}});
    EXPECT_EQ(call_static(kPackageListerClass, kPackageListerMethod, {"com."}), "");
    EXPECT_EQ(log.lines_with("cannot be read").size(), 1u);
}

// Desktop entries: the user's folder, a system folder and a Flatpak export folder, one unreadable.
TEST_F(BridgeTest, DesktopEntryNamesWithThePrefixCountAsInstalled) {
    const std::filesystem::path user = dir.path() / "user", system = dir.path() / "system",
                                flatpak = dir.path() / "flatpak";
    // The last of these is a folder whose name ends in ".desktop"; it must not count as an entry.
    for (const auto& d : {user, system, flatpak, user / "com.krenn.folder.desktop"})
        std::filesystem::create_directories(d);
    // One entry has the wrong extension and one has a space in its name, and both must be left
    // out. The taxi entry lies in two folders, and the bus entry repeats a name from the list
    // file.
    for (const auto& f : {user / "com.krenn.taxi.desktop", system / "com.krenn.bus.desktop",
                          system / "com.krenn.taxi.desktop", system / "org.gnome.Maps.desktop",
                          system / "com.krenn.notes.txt", flatpak / "com.ostrelplay.racing.desktop",
                          flatpak / "com.krenn.has space.desktop"})
        std::ofstream(f) << "[Desktop Entry]\n";
    dir.write(std::string(kInstalledPackagesFile), "com.krenn.bus\ncom.krenn.manual\n");
    register_desktop_bridge({.data_dir = dir.str(),
                             .application_dirs = std::vector<std::string>{
                                 user.string(), (dir.path() / "missing").string(), system.string(),
                                 flatpak.string()}});
    // Names found in several places appear once: bus and manual stand in the list file, and taxi
    // comes from the desktop entries alone.
    EXPECT_EQ(call_static(kPackageListerClass, kPackageListerMethod, {"activity", "com.krenn."}),
              "com.krenn.bus,com.krenn.manual,com.krenn.taxi,");
    EXPECT_EQ(call_static(kPackageListerClass, kPackageListerMethod, {"com.ostrelplay."}),
              "com.ostrelplay.racing,");
    // The missing folder, the wrong kinds of entry and the name with a space are passed over
    // without a message, unlike a bad line in the list file.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(BridgeTest, ApplicationFoldersFollowTheXdgVariables) {
    struct Env {
        const char* name;
        std::optional<std::string> saved;
    } env[] = {{"XDG_DATA_HOME", {}}, {"XDG_DATA_DIRS", {}}, {"HOME", {}}};
    // The environment belongs to the whole process, so the old values are kept for the end. They
    // are copied into strings because the pointer from getenv() may not survive a later setenv().
    for (auto& e : env)
        if (const char* v = std::getenv(e.name)) e.saved = v;
    setenv("HOME", "/home/p", 1);
    setenv("XDG_DATA_HOME", "/data/p", 1);
    // The relative entry is dropped, as the expected list shows. "/applications" is appended as it
    // stands, so the trailing slash turns into "/usr/share//applications".
    setenv("XDG_DATA_DIRS", "/opt/share:relative:/usr/share/", 1);
    EXPECT_EQ(desktop_application_dirs(),
              (std::vector<std::string>{"/data/p/applications", "/opt/share/applications",
                                        "/usr/share//applications", "/data/p/flatpak/exports/share/applications",
                                        "/var/lib/flatpak/exports/share/applications"}));
    // With both variables gone the folders come from $HOME/.local/share and from the pair
    // /usr/local/share and /usr/share; the Flatpak folders still come last.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(desktop_application_dirs(),
              (std::vector<std::string>{"/home/p/.local/share/applications", "/usr/local/share/applications",
                                        "/usr/share/applications",
                                        "/home/p/.local/share/flatpak/exports/share/applications",
                                        "/var/lib/flatpak/exports/share/applications"}));
    // Variables that were not set before are removed again and not left empty. The checks above
    // use EXPECT, which does not leave the test on failure, so this loop is still reached.
    for (auto& e : env)
        e.saved ? setenv(e.name, e.saved->c_str(), 1) : unsetenv(e.name);
}

} // namespace
} // namespace eng::testing
