/*
 * Checks which addresses the game agrees to open, how it starts the system opener, and what it
 * reports for screen sleep and memory. The fixture's tests replace the opener with a recorder and
 * collect log lines, so each verdict can be compared with what was passed on and logged. A
 * separate test leaves the recorder out and puts a script named xdg-open first on PATH. The hooks,
 * the environment and the sleep setting outlast a single test, so each test that changes them puts
 * them back.
 */
#include "platform/base/log.h"
#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Records what would have been opened and what the log said about it.
class OpenAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::set_open_address_recorder([this](const std::string& url) { opened.push_back(url); });
        eng::log_set_sink([this](std::string_view line) { log.emplace_back(line); });
        eng::log_set_quiet(true);
    }
    // Both hooks capture this fixture, so they must be removed before it is destroyed; a later
    // call would otherwise write into dead vectors.
    void TearDown() override {
        eng::set_open_address_recorder(nullptr);
        eng::log_set_sink(nullptr);
        eng::log_set_quiet(false);
    }
    std::vector<std::string> opened;
    std::vector<std::string> log;
};

struct AddressCase {
    const char* url;
    bool allowed;
};

TEST_F(OpenAddressTest, OnlyAllowListedSchemesAreOpened) {
    // The mailto rows turn on the field names: subject and body pass, while an attachment field is
    // refused in either spelling, in mixed case, and with its name percent-encoded, since %61 is
    // the letter a.
    const AddressCase cases[] = {
        {"https://play.google.com/store/apps/details?id=com.example.game", true},
        {"http://example.com/privacy", true},
        {"market://details?id=com.example.game", true},
        {"mailto:support@example.com", true},
        {"HTTPS://example.com/", true}, // schemes are case-insensitive
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"ftp://example.com/", false},
        {"sms:123", false},
        {"example.com/page", false},
        {" https://example.com/", false}, // a leading blank is no scheme at all
        {"https:", false},
        {"", false},
        {"https://example.com/\n--new-window", false},
        {"https-evil://example.com/", false},
        {"mailto:support@example.com?subject=Hi&body=Thanks", true},
        {"mailto:a@example.com?attach=/home/player/.ssh/id_rsa", false},
        {"mailto:a@example.com?subject=x&Attachment=%2Fetc%2Fpasswd", false},
        {"mailto:a@example.com?%61ttach=/etc/passwd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Both lists start empty for each address, so the counts of one below belong to this case
        // alone.
        opened.clear();
        log.clear();
        EXPECT_EQ(eng::open_address(c.url), c.allowed);
        if (c.allowed) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], c.url);
            EXPECT_TRUE(log.empty());
        } else {
            EXPECT_TRUE(opened.empty());
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find("open_address: refused"), std::string::npos) << log[0];
        }
    }
}

TEST_F(OpenAddressTest, RefusalLogLineStaysOneLineAndShort) {
    // The input is over 5000 characters with a line break near its end, so the log entry must be
    // both shortened and kept free of breaks to pass.
    const std::string hostile = "javascript:" + std::string(5000, 'a') + "\nsecond line";
    EXPECT_FALSE(eng::open_address(hostile));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].find('\n'), std::string::npos);
    EXPECT_LT(log[0].size(), 400u);
}

// Without a recorder the address goes to xdg-open as one argument; a stand-in on PATH writes down
// exactly what it received, so shell characters in the address must arrive untouched.
TEST(OpenAddress, StartsXdgOpenWithTheAddressAsOneArgument) {
    // The process id keeps runs that happen side by side out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("ds_open_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto out = dir / "args.txt";
    const auto script = dir / "xdg-open";
    {
        std::ofstream s(script);
        // The script writes the argument count, a bar and the first argument. It writes to a
        // temporary name and then renames it, so the wait below, which looks for args.txt, cannot
        // see a half-written file.
        s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << ".tmp'\nmv '" << out.string()
          << ".tmp' '" << out.string() << "'\n";
    }
    // The script needs the execute permission, or it could not be started as a program.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    setenv("PATH", (dir.string() + ":" + saved).c_str(), 1);

    const std::string url = "https://example.com/a b?x=$(touch pwned)&y=`id`;rm -rf ~";
    const bool started = eng::open_address(url);
    // PATH is restored before the assertion, which leaves the test at once when it fails.
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started);

    // The script may still be running when open_address returns, so its output is awaited for up
    // to 10 seconds. If it never appears, the text read is empty and the comparison fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1|" + url);
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    std::filesystem::remove_all(dir);
}

TEST(ScreenSleep, KeepsTheLastValueForTheFrontEnd) {
    EXPECT_EQ(eng::screen_sleep_timeout(), eng::kScreenSleepSystem);
    eng::set_screen_sleep_timeout(eng::kScreenSleepNever);
    EXPECT_EQ(eng::screen_sleep_timeout(), eng::kScreenSleepNever);
    // The setting outlives this test, and the first check relies on finding the system default, so
    // that value is put back.
    eng::set_screen_sleep_timeout(eng::kScreenSleepSystem);
}

TEST(SystemMemory, IsReportedInMegabytes) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    // Takes the first word of each line and drops the rest until MemTotal: turns up. If the file
    // is absent or lacks that entry, kib stays 0 and the test is skipped.
    while (meminfo >> key && key != "MemTotal:")
        meminfo.ignore(1 << 10, '\n');
    meminfo >> kib;
    if (kib == 0) GTEST_SKIP() << "no /proc/meminfo";
    // MemTotal leaves out memory the kernel reserved, so it is a little below the physical size.
    const auto mb = eng::system_memory_mb();
    EXPECT_GE(mb, kib / 1024);
    // The upper bound leaves room for rounding up to the physical size: 16000000 KiB gives 15625,
    // so 15625 to 31250 is accepted.
    EXPECT_LE(mb, kib / 1024 * 2);
}

} // namespace
