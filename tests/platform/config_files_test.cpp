// Small hostile settings and asset files: each costs one log line naming the file and the defaults, never
// the start of the game.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/ads/ads.h"
#include "platform/base/log.h"
#include "platform/input/input.h"
#include "platform/render/mesh.h"
#include "support/test_world.h"

namespace {

// Gives balanced arrays: nested(3) is "[[[]]]", valid JSON, so depth alone can be the reason for a
// refusal.
std::string nested(int levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

// The sink keeps a pointer to this object, so the destructor must unhook it before lines goes. It
// sets nullptr rather than putting an earlier sink back, so captures must not overlap.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        eng::log_set_sink([this](std::string_view l) { lines.emplace_back(l); });
    }
    ~LogCapture() { eng::log_set_sink(nullptr); }
    // Both texts must stand in the same line: a file name in one message and the reason in another
    // do not match.
    bool has(const std::string& a, const std::string& b) const {
        for (auto& l : lines)
            if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
        return false;
    }
};

TEST(HostileConfigFiles, AdsSettingsFallBackToDefaultsWithOneLine) {
    const std::string dir = test::temp_dir("ads_cfg");
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"fill_rate": 1e999})", "number overflow"},
        {R"({"fill_rate": )" + nested(150000) + "}", "nested deeper than 64 levels"},
        {R"({"fill_rate": "all"})", "fill_rate"},
        {R"({"test_unit_ids": {"banner": 5}})", "banner"},
        {"[1, 2", "not valid JSON"},
    };
    for (const auto& c : cases) {
        // The unnamed stream dies at the end of the statement, which flushes and closes the file
        // before the loader opens it. Opening truncates, so nothing of the previous case remains.
        std::ofstream(dir + "/ads.json") << c.text;
        LogCapture log;
        eng::HouseAdsSettings s = eng::load_house_ads_settings(dir);
        EXPECT_FLOAT_EQ(s.fill_rate, eng::HouseAdsSettings{}.fill_rate) << c.expected;
        EXPECT_TRUE(log.has(dir + "/ads.json", c.expected)) << c.expected << ": " << log.lines.size() << " lines";
        EXPECT_TRUE(log.has(dir + "/ads.json", "default")) << c.expected;
    }
    std::filesystem::remove_all(dir);
}

TEST(HostileConfigFiles, InputBindingsFallBackToTheDefaultKeys) {
    const std::string dir = test::temp_dir("input_cfg");
    const std::string path = dir + "/input.json";
    const std::string cases[] = {
        R"({"stick_dead_zone": 1e999})",
        R"({"keys": )" + nested(150000) + "}",
        R"({"menu_stick_threshold": -1e999})",
        R"({"keys": 7, "stick_dead_zone": "x"})",
    };
    const eng::InputBindings defaults = eng::default_bindings();
    for (const auto& text : cases) {
        std::ofstream(path) << text;
        LogCapture log;
        eng::InputBindings b = eng::load_bindings(path);
        // One case holds 300,000 brackets, so a failure prints only the first 60 characters.
        EXPECT_EQ(b.keys, defaults.keys) << text.substr(0, 60);
        EXPECT_FLOAT_EQ(b.stick_dead_zone, defaults.stick_dead_zone) << text.substr(0, 60);
        EXPECT_TRUE(log.has(path, "input.json")) << text.substr(0, 60);
    }
    std::filesystem::remove_all(dir);
}

TEST(HostileConfigFiles, DeepDocumentsAreRefusedBeforeTheyAreParsed) {
    const std::string dir = test::temp_dir("deep_docs");
    struct Case {
        std::string text;
        const char* expected; // empty: accepted
    };
    const Case cases[] = {
        {nested(150000), "nested deeper than 64 levels at line 1, column 65"},
        {"{\"a\":\n" + std::string(64, '[') + std::string(64, ']') + "}", "nested deeper than 64 levels at line 2"},
        {"[" + nested(63) + "]", ""},
        {R"({"s": ")" + std::string(1000, '[') + R"(\"["})", ""},
        {R"({"n": 1e999})", "number overflow"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir + "/doc.json") << c.text;
        std::string error;
        eng::Json doc = eng::read_json_file(dir + "/doc.json", error);
        if (*c.expected) {
            EXPECT_TRUE(doc.is_discarded()) << c.expected;
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        } else {
            EXPECT_FALSE(doc.is_discarded()) << error;
        }
    }
    std::string error;
    // A missing file gives the same discarded value as a bad one; only the error text tells them
    // apart.
    EXPECT_TRUE(eng::read_json_file(dir + "/missing.json", error).is_discarded());
    EXPECT_EQ(error, "cannot read the file");
    std::filesystem::remove_all(dir);
}

} // namespace
