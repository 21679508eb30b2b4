// The player's bindings: where they are read from and in which order, a broken file set aside without
// losing it, a slot waiting for its key, keys two actions share, reset, and what is saved.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/input/key_bindings.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;
using eng::BindDevice;
using eng::BindSlot;
using eng::KeyBindings;

// The sink points at this object until the destructor clears it, so a capture has to be made
// before the load whose lines it should see.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        eng::log_set_sink([this](std::string_view l) { lines.emplace_back(l); });
    }
    ~LogCapture() { eng::log_set_sink(nullptr); }
    // Counts lines, not occurrences: a line that names the text twice adds one.
    int count(const std::string& a) const {
        int n = 0;
        for (auto& l : lines)
            n += l.find(a) != std::string::npos;
        return n;
    }
};

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// proves that the file exists.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reason for a failure is dropped here; a file that is missing or cannot be parsed comes back
// as a discarded value.
eng::Json read(const std::string& path) {
    std::string error;
    return eng::read_json_file(path, error);
}

// Gives each test three empty folders under one temporary root. No input.json exists until a test
// writes it, so a load without any write falls back to the built-in bindings.
struct Places : ::testing::Test {
    void SetUp() override {
        root = test::temp_dir("key_bindings");
        for (auto* d : {"config", "data", "content"})
            fs::create_directories(root + "/" + d);
    }
    // The error_code form does not throw, so a folder that cannot be removed does not fail a test
    // that has passed.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string dir(const char* d) const { return root + "/" + d; }
    void write(const char* d, const std::string& text) const { std::ofstream(dir(d) + "/input.json") << text; }
    // The order of the folders is their rank: the player's config first, then data, then the
    // shipped content. Each call reads the disk anew, so a second load after a change shows what
    // was really saved.
    std::shared_ptr<KeyBindings> load() const {
        return KeyBindings::load({dir("config"), dir("data"), dir("content")});
    }
    // An action without an entry gives an empty list, where at() would throw and hide the
    // comparison that failed.
    static std::vector<std::string> keys(const KeyBindings& kb, const char* action) {
        auto it = kb.current().keys.find(action);
        return it == kb.current().keys.end() ? std::vector<std::string>{} : it->second;
    }
    std::string root;
};

TEST_F(Places, ThePlayersFileWinsOverTheDataFoldersAndBothOverTheShippedOne) {
    struct Case {
        const char* content;
        const char* data;
        const char* config;
        std::vector<std::string> horn;
    };
    // Each row adds a file in a folder of higher rank, and nullptr means no file there. In the
    // last row J, N and M with F1 all compete, and the config folder's pair wins whole, without
    // being merged with the others. The data rows also show that a bare "N" is read like a list of
    // one key.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, {"H"}},
        {R"({"keys": {"horn": ["J"]}})", nullptr, nullptr, {"J"}},
        {R"({"keys": {"horn": ["J"]}})", R"({"keys": {"horn": "N"}})", nullptr, {"N"}},
        {R"({"keys": {"horn": ["J"]}})", R"({"keys": {"horn": "N"}})", R"({"keys": {"horn": ["M", "F1"]}})", {"M", "F1"}},
    };
    for (const Case& c : cases) {
        // Only the folders a row names are written, so the previous row's files have to go first
        // or they would still take part.
        for (auto* d : {"config", "data", "content"})
            fs::remove(dir(d) + "/input.json");
        if (c.content) write("content", c.content);
        if (c.data) write("data", c.data);
        if (c.config) write("config", c.config);
        auto kb = load();
        EXPECT_EQ(keys(*kb, "horn"), c.horn) << (c.config ? c.config : c.data ? c.data : c.content ? c.content : "none");
        // The player's file changes only what it lists: the rest is the shipped content's.
        EXPECT_EQ(keys(*kb, "belt"), std::vector<std::string>{"B"});
        // Saving goes to the config folder whichever folder the bindings came from, even when none
        // had a file.
        EXPECT_EQ(kb->save_path(), dir("config") + "/input.json");
    }
}

TEST_F(Places, APlayersFileListingOnlyKeysKeepsTheShippedOnScreenButtons) {
    write("content", R"({"buttons": {"pause": ["Pause_Btn"]}, "keys": {"horn": ["J"]}})");
    write("config", R"({"keys": {"belt": ["V"]}})");
    auto kb = load();
    // The player's file has no "buttons" at all, so the table comes through from the content file.
    // Files are laid over each other action by action: horn is from content, belt from config.
    EXPECT_EQ(kb->current().buttons.at("pause"), std::vector<std::string>{"Pause_Btn"});
    EXPECT_EQ(keys(*kb, "horn"), std::vector<std::string>{"J"});
    EXPECT_EQ(keys(*kb, "belt"), std::vector<std::string>{"V"});
    // The defaults stay as they were beneath the player's file: belt is V in use but still B here,
    // which is what a reset goes back to.
    EXPECT_EQ(kb->defaults().keys.at("belt"), std::vector<std::string>{"B"});
}

TEST_F(Places, ABrokenFileIsNamedOnceThenLeftAloneUntilABindingChanges) {
    // In turn: text cut short, a document that is not an object, a key list of the wrong type, and
    // a file where horn is fine but belt is not. The last one shows that a file is refused as a
    // whole: horn keeps its default instead of taking G.
    const char* broken[] = {"{\"keys\": {\"horn\": [\"G\"]", "[1, 2]", R"({"keys": {"horn": 5}})",
                            R"({"keys": {"horn": ["G"], "belt": [3]}, "stick_dead_zone": 7})"};
    for (const char* text : broken) {
        write("config", text);
        LogCapture log;
        auto kb = load();
        const std::string path = dir("config") + "/input.json";
        // One line for the whole file, also for the last text, which has more than one bad entry.
        EXPECT_EQ(log.count(path), 1) << text;
        EXPECT_EQ(log.count("shipped key bindings"), 1) << text;
        EXPECT_EQ(kb->current().keys, kb->defaults().keys) << text;
        EXPECT_EQ(slurp(path), text) << "not overwritten before the player changes a binding";

        // The first change is what triggers the save, and with it the old text moves to
        // input.json.broken. G takes slot 0, where H was, so the new file lists G alone.
        kb->bind({"horn", BindDevice::Keyboard, 0}, "G");
        EXPECT_EQ(slurp(path + ".broken"), text) << "what the player wrote is kept beside the new file";
        EXPECT_EQ(read(path)["keys"]["horn"], eng::Json::array({"G"})) << text;
        // Clears the kept copy so that the next round can only find its own.
        fs::remove(path + ".broken");
    }
}

TEST_F(Places, ABrokenFileInTheDataFolderStaysWhereItIs) {
    write("data", "{oops");
    auto kb = load();
    kb->bind({"belt", BindDevice::Keyboard, 0}, "V");
    // Only a broken file at the save path is set aside. This one lies in another folder, which
    // saving does not touch.
    EXPECT_EQ(slurp(dir("data") + "/input.json"), "{oops");
    EXPECT_EQ(read(dir("config") + "/input.json")["keys"]["belt"], eng::Json::array({"V"}));
}

TEST_F(Places, OnlyChangedActionsAreSavedAndTheFilesOtherSettingsStay) {
    write("config", R"({"stick_dead_zone": 0.2, "wheel": {"steer_axis": 1}, "keys": {"horn": ["J"]}})");
    auto kb = load();
    // accelerate starts as Up and W, so G in slot 0 replaces Up and leaves W.
    kb->bind({"accelerate", BindDevice::Keyboard, 0}, "G");
    kb->bind({"horn", BindDevice::Gamepad, 0}, "y");
    eng::Json saved = read(dir("config") + "/input.json");
    // A changed action is saved with its full list, G and W, not just the slot that changed. horn
    // stays because its J from the file still differs from the default; actions equal to their
    // defaults are left out.
    EXPECT_EQ(saved["keys"], eng::Json({{"accelerate", {"G", "W"}}, {"horn", {"J"}}}));
    EXPECT_EQ(saved["gamepad"], eng::Json({{"horn", {"y"}}}));
    EXPECT_EQ(saved["stick_dead_zone"], 0.2);
    EXPECT_EQ(saved["wheel"]["steer_axis"], 1);

    // Loads from disk again, so these checks cover what was written and not what the first object
    // still holds in memory.
    auto again = load();
    EXPECT_EQ(keys(*again, "accelerate"), (std::vector<std::string>{"G", "W"}));
    EXPECT_EQ(again->current().gamepad.at("horn"), std::vector<std::string>{"y"});
    EXPECT_FLOAT_EQ(again->current().stick_dead_zone, 0.2f);
}

TEST_F(Places, ResetSavesTheShippedBindingsOverAnOlderDataFolderFile) {
    write("data", R"({"keys": {"horn": ["N"]}})");
    auto kb = load();
    ASSERT_EQ(keys(*kb, "horn"), std::vector<std::string>{"N"});
    kb->reset();
    EXPECT_EQ(kb->current().keys, kb->defaults().keys);
    EXPECT_EQ(kb->last().kind, KeyBindings::Outcome::Reset);
    // After a reset no action differs from its default, so there are no keys to list. The file
    // must be written all the same: without it the next load would fall through to the data folder
    // and bring N back.
    EXPECT_FALSE(read(dir("config") + "/input.json").contains("keys"));
    EXPECT_EQ(keys(*load(), "horn"), std::vector<std::string>{"H"}) << "the config folder's file is read first";
}

TEST_F(Places, AFailedSaveIsToldAndTheChangeStillHoldsForTheRun) {
    // A plain file in the folder's place makes every path below it impossible to open, so the save
    // fails without relying on permissions.
    fs::remove_all(dir("config"));
    std::ofstream(dir("config")) << "a file where the folder should be";
    LogCapture log;
    auto kb = load();
    kb->bind({"horn", BindDevice::Keyboard, 0}, "G");
    EXPECT_EQ(keys(*kb, "horn"), std::vector<std::string>{"G"});
    EXPECT_FALSE(kb->last().save_error.empty());
    EXPECT_EQ(log.count("could not be saved"), 1);
}

TEST(Capture, TheWaitingSlotTakesTheNextKeyOrButtonAndNothingElseSeesIt) {
    struct Case {
        const char* what;
        BindSlot slot;
        bool key; // offered as a key (else as a gamepad button)
        const char* name;
        KeyBindings::Outcome::Kind kind;
        std::vector<std::string> after;
    };
    // accelerate starts as Up and W, horn as H alone. A slot past the end appends, giving H and
    // F2. Up put into slot 1 replaces W, and the double then folds into a single Up. Delete on
    // slot 0 removes Up and W moves down. A gamepad button offered to a keyboard slot ends the
    // wait and changes nothing.
    const Case cases[] = {
        {"a key", {"horn", BindDevice::Keyboard, 0}, true, "G", KeyBindings::Outcome::Bound, {"G"}},
        {"a second key", {"horn", BindDevice::Keyboard, 1}, true, "F2", KeyBindings::Outcome::Bound, {"H", "F2"}},
        {"the same key again", {"accelerate", BindDevice::Keyboard, 1}, true, "Up", KeyBindings::Outcome::Bound, {"Up"}},
        {"Escape", {"horn", BindDevice::Keyboard, 0}, true, "Escape", KeyBindings::Outcome::Cancelled, {"H"}},
        {"Delete", {"accelerate", BindDevice::Keyboard, 0}, true, "Delete", KeyBindings::Outcome::Cleared, {"W"}},
        {"a button for a key", {"horn", BindDevice::Keyboard, 0}, false, "a", KeyBindings::Outcome::Cancelled, {"H"}},
        {"a button", {"horn", BindDevice::Gamepad, 0}, false, "x", KeyBindings::Outcome::Bound, {"x"}},
    };
    for (const Case& c : cases) {
        KeyBindings kb(eng::default_bindings());
        EXPECT_FALSE(kb.offer_key("G")) << "nothing waits: the key drives as usual";
        kb.begin_capture(c.slot);
        EXPECT_EQ(kb.last().kind, KeyBindings::Outcome::Waiting);
        // Taken after begin_capture, so the comparison below sees only what the offer itself
        // changed. Bound and Cleared move the revision; Cancelled must not.
        const int before = kb.revision();
        // The offer returns true even when it cancels, so the key that ended the wait does not
        // also act in the game.
        EXPECT_TRUE(c.key ? kb.offer_key(c.name) : kb.offer_pad_button(c.name)) << c.what;
        EXPECT_FALSE(kb.waiting()) << c.what;
        EXPECT_EQ(kb.last().kind, c.kind) << c.what;
        EXPECT_EQ(kb.revision() != before, c.kind == KeyBindings::Outcome::Bound || c.kind == KeyBindings::Outcome::Cleared)
            << c.what;
        const auto& table = c.slot.device == BindDevice::Keyboard ? kb.current().keys : kb.current().gamepad;
        EXPECT_EQ(table.at(c.slot.action), c.after) << c.what;
    }
}

TEST(Capture, AGamepadSlotSwallowsKeysAndGivesUpWhenNothingComes) {
    KeyBindings kb(eng::default_bindings());
    kb.begin_capture({"horn", BindDevice::Gamepad, 0});
    // Unlike a button offered to a keyboard slot, which cancels, an ordinary key offered to a
    // gamepad slot leaves it waiting.
    EXPECT_TRUE(kb.offer_key("G")) << "swallowed, not driving";
    EXPECT_TRUE(kb.waiting());
    // The wait adds up over ticks: half a second short it still holds, and the next half second
    // reaches the limit exactly, which is enough to end it.
    kb.tick(KeyBindings::kCaptureTimeout - 0.5f);
    EXPECT_TRUE(kb.waiting());
    kb.tick(0.5f);
    EXPECT_FALSE(kb.waiting());
    EXPECT_EQ(kb.last().kind, KeyBindings::Outcome::TimedOut);
    EXPECT_EQ(kb.current().gamepad.at("horn"), std::vector<std::string>{"b"});
}

TEST(Clashes, SharedKeysAreFoundWithinDrivingAndWithinTheMenuButNotAcross) {
    struct Case {
        BindSlot slot;
        const char* name;
        std::vector<std::string> others; // actions that share it afterwards
    };
    // Driving actions are compared with driving actions and menu ones with menu ones. horn on L
    // meets low_beam, while ui_up on W is free although accelerate has W too.
    const Case cases[] = {
        {{"horn", BindDevice::Keyboard, 0}, "L", {"low_beam"}},
        {{"horn", BindDevice::Keyboard, 0}, "l", {"low_beam"}}, // key names compare without case
        {{"horn", BindDevice::Keyboard, 0}, "Up", {"accelerate"}},
        {{"ui_up", BindDevice::Keyboard, 0}, "W", {}},           // menu and driving never act together
        {{"ui_up", BindDevice::Keyboard, 0}, "Down", {"ui_down"}},
        {{"horn", BindDevice::Gamepad, 0}, "y", {"camera_view"}},
        {{"horn", BindDevice::Gamepad, 0}, "dpdown", {}},
    };
    for (const Case& c : cases) {
        KeyBindings kb(eng::default_bindings());
        // A clash is reported, not refused: the new key is stored and the other action keeps its
        // own, which is why the check from the other side below also finds one.
        kb.bind(c.slot, c.name);
        std::vector<std::string> others;
        for (auto& k : kb.last().clashes)
            others.push_back(k.action);
        EXPECT_EQ(others, c.others) << c.slot.action << " " << c.name;
        // Both sides see the clash, so both rows can be marked.
        for (auto& o : c.others)
            EXPECT_EQ(eng::clashes_of(kb.current(), o, c.slot.device).size(), 1u) << o;
    }
}

TEST(Clashes, TheShippedBindingsHaveNone) {
    const std::string shipped = test::content_dir() + "/input.json";
    // Both sets are checked because either can be in use: the built-in one applies when no file is
    // found.
    for (const eng::InputBindings& b : {eng::default_bindings(), eng::load_bindings(shipped)})
        for (auto device : {BindDevice::Keyboard, BindDevice::Gamepad})
            for (auto& [action, names] : device == BindDevice::Keyboard ? b.keys : b.gamepad)
                EXPECT_TRUE(eng::clashes_of(b, action, device).empty()) << action;
}

TEST(InputMapBindings, NewBindingsLetGoOfWhatTheOldKeysHeld) {
    eng::InputMap in;
    // Input is held down from three sources, keyboard, gamepad and code, before the swap, so that
    // each can be checked after it.
    in.key("Up", true);
    in.pad_button("a", true);
    in.set_action("horn", true);
    // Without this the later check that accelerate is let go would pass even if the key had never
    // taken hold.
    ASSERT_TRUE(in.held("accelerate"));
    // Starts from the defaults so that only accelerate differs; its whole list is replaced, so Up
    // and W both stop working for it.
    eng::InputBindings b = eng::default_bindings();
    b.keys["accelerate"] = {"G"};
    // Held input is dropped for the whole set, not just for the action that changed. Otherwise
    // accelerate would stay on, since the release of Up no longer leads to it.
    in.set_bindings(b);
    EXPECT_FALSE(in.held("accelerate"));
    EXPECT_FALSE(in.held("hand_brake"));
    EXPECT_TRUE(in.held("horn")) << "what code holds is not a key's";
    in.key("Up", false); // the old key coming up changes nothing
    in.key("G", true);
    EXPECT_TRUE(in.held("accelerate"));
}

} // namespace
