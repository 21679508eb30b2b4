/*
 * Loads small JSON scene documents into a test world and checks the objects that come out, or the
 * error text when a document is refused. The fixture registers two component types, gives each
 * test its own content folder and builds the world on it. Documents reach the world either as
 * strings through load and try_load, or as files under scenes and prefabs that are loaded by name.
 * Successful loads are read back through component pointers and handles, then driven by button
 * presses and stepped frames. Refused loads are judged by a piece of the message and by the object
 * count before and after.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/core/ui.h"
#include "support/test_world.h"

namespace {

// One field for each kind of value a scene document can set: numbers, a flag, text, a vector, a
// colour, single references and a list of them. The two operations leave a trace in calls and
// last_arg, so a binding or a delayed call can be seen to have run.
struct Probe : eng::Component {
    int count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    eng::Vec3 where{};
    eng::Color tint{};
    eng::Handle<eng::Object> other;
    eng::Handle<eng::Text> text;
    std::vector<eng::Handle<eng::Object>> list;
    // calls and last_arg are left out of describe, so they are no keys for a document and change
    // only when an operation runs.
    int calls = 0;
    int last_arg = 0;
    void poke() { ++calls; }
    void poke_n(int n) { last_arg = n, ++calls; }
    // The strings given here are the keys scene documents use and the names that error messages
    // repeat. The operation names serve both button bindings and invoke, so renaming one breaks
    // the documents below.
    static void describe(eng::Describe<Probe>& d) {
        d.field("count", &Probe::count).field("speed", &Probe::speed).field("flag", &Probe::flag);
        d.field("label", &Probe::label).field("where", &Probe::where).field("tint", &Probe::tint);
        d.field("other", &Probe::other).field("text", &Probe::text).field("list", &Probe::list);
        d.op("poke", &Probe::poke).op("poke_n", &Probe::poke_n);
    }
};

// Kept manager of which only the first instance may live, as the ad manager is.
struct Single : eng::Component {
    // Shared by the whole process, so it outlasts any one world; the fixture clears it after each
    // test.
    static eng::Handle<Single> instance;
    // A later instance gives up its whole object and returns before it can take over the handle or
    // ask to be kept. The object is still there until the frame's end, which is why the scene
    // change test steps one more frame before looking for it.
    void awake() override {
        if (instance) {
            world().destroy(&object());
            return;
        }
        instance = handle<Single>();
        // Without this the manager would go with the scene it came from, and its routine would
        // stop counting.
        object().keep_across_scenes();
    }
    int ticks = 0;
    // Never returns by itself: it adds one tick for every 0.1 s wait, so a rising count shows that
    // the routine outlived a scene change.
    eng::Routine count() {
        for (;;) {
            co_await eng::wait(0.1f);
            ++ticks;
        }
    }
};
eng::Handle<Single> Single::instance;

struct SceneFiles : ::testing::Test {
    std::string content = test::temp_dir("content");
    std::unique_ptr<test::TestWorld> tw;
    // The folders must exist before write is called, since an output stream creates files but no
    // directories. Both types are registered before any document names them.
    SceneFiles() {
        eng::registry().add<Probe>("Probe");
        eng::registry().add<Single>("Single");
        std::filesystem::create_directories(content + "/scenes");
        std::filesystem::create_directories(content + "/prefabs");
        tw = std::make_unique<test::TestWorld>(content);
    }
    // The world goes first, while its content folder still exists, and only then the files. The
    // static handle is cleared last so that the next test's first manager finds it empty.
    ~SceneFiles() override {
        tw.reset();
        std::filesystem::remove_all(content);
        Single::instance.reset();
    }
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the next load reads it.
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(content + "/" + rel) << text;
    }
};

// The same "@label" gives an object in one field and that object's Text component in the other:
// the type of the handle decides. The list also names its own holder, so references may point at
// the object being described.
TEST_F(SceneFiles, FieldsReferencesAndBindingsAreApplied) {
    tw->load(R"({"objects": [
      {"name": "Label", "id": "label", "components": {"Text": {"text": "0/20"}}},
      {"name": "Holder", "id": "holder", "tag": "my_Player", "layer": "My_Car", "position": [1, 2, 3],
       "components": {"Probe": {"count": 7, "speed": 2.5, "flag": true, "label": "x", "where": [1, 2, 3],
                                "tint": "#ff000080", "other": "@label", "text": "@label", "list": ["@label", "@holder"]},
                      "Button": {"on_click": [{"target": "@holder", "component": "Probe", "op": "poke_n", "arg": 5}]}}}
    ]})");
    eng::Object* h = tw->world->find_with_tag("my_Player");
    ASSERT_NE(h, nullptr);
    auto* p = h->get_component<Probe>();
    EXPECT_EQ(p->count, 7);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_TRUE(p->flag);
    // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(p->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(p->text->text, "0/20");
    EXPECT_EQ(p->list.size(), 2u);
    EXPECT_EQ(p->list[1].get(), h);
    EXPECT_EQ(h->layer(), tw->world->layer_index("My_Car"));
    h->get_component<eng::Button>()->press();
    EXPECT_EQ(p->calls, 1);
    EXPECT_EQ(p->last_arg, 5);
    // A button that is not interactable ignores the press, so the count stays at 1.
    h->get_component<eng::Button>()->interactable = false;
    h->get_component<eng::Button>()->press();
    EXPECT_EQ(p->calls, 1);
}

// Ids inside a template belong to each placement: "@inner" finds the Inner of its own copy, while
// an outside object must write "@b/inner". In an override the empty key means the template's root,
// and other keys are child names, not ids.
TEST_F(SceneFiles, TemplatesArePlacedWithOverridesAndScopedIds) {
    write("prefabs/zone.json",
          R"({"name": "Zone", "id": "root", "components": {"Probe": {"count": 1, "other": "@inner"}},
        "children": [{"name": "Inner", "id": "inner", "components": {"Probe": {"label": "in"}}}]})");
    tw->load(R"({"objects": [
      {"prefab": "zone", "id": "a", "position": [5, 0, 0]},
      {"prefab": "zone", "id": "b", "name": "Second", "override": {"": {"components": {"Probe": {"count": 9}}},
                                                   "Inner": {"components": {"Probe": {"label": "changed"}}}}},
      {"name": "User", "components": {"Probe": {"other": "@b/inner"}}}
    ]})");
    auto& roots = tw->world->roots();
    ASSERT_EQ(roots.size(), 3u);
    auto* a = roots[0]->get_component<Probe>();
    auto* b = roots[1]->get_component<Probe>();
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(b->count, 9);
    EXPECT_EQ(roots[1]->name(), "Second");
    EXPECT_EQ(a->other.get(), roots[0]->children()[0]);
    EXPECT_EQ(b->other.get(), roots[1]->children()[0]);
    EXPECT_EQ(b->other->get_component<Probe>()->label, "changed");
    EXPECT_EQ(roots[2]->get_component<Probe>()->other.get(), roots[1]->children()[0]);
    EXPECT_FLOAT_EQ(roots[0]->position().x, 5);
}

// Overrides apply from the inside out and key by key. The root's count goes 1, 2, 3 and the last
// one wins, while the scene changes only the lamp's active state, so its label keeps the "model"
// set one level below.
TEST_F(SceneFiles, OverridesReachThroughATemplateThatPlacesAnother) {
    // A car model template places the common car and changes it; a scene placing the model still
    // reaches the common car's children.
    write("prefabs/base.json", R"({"name": "Base", "components": {"Probe": {"count": 1}},
        "children": [{"name": "Lamp", "active": false, "components": {"Probe": {"label": "off"}}}]})");
    write("prefabs/model.json", R"({"prefab": "base", "name": "Model",
        "override": {"": {"components": {"Probe": {"count": 2}}}, "Lamp": {"components": {"Probe": {"label": "model"}}}}})");
    tw->load(R"({"objects": [{"prefab": "model", "override": {"Lamp": {"active": true},
                                                             "": {"components": {"Probe": {"count": 3}}}}}]})");
    eng::Object* car = tw->world->roots().at(0);
    EXPECT_EQ(car->name(), "Model");
    EXPECT_EQ(car->get_component<Probe>()->count, 3);
    ASSERT_EQ(car->children().size(), 1u);
    EXPECT_TRUE(car->children()[0]->active_self());
    EXPECT_EQ(car->children()[0]->get_component<Probe>()->label, "model");
}

// Every case is tried in one world, so each also shows that the refusals before it left the world
// usable. The expected text is only a part of the message and may match any of the errors
// returned.
TEST_F(SceneFiles, FaultsNameTheFileAndThePlaceAndRefuseTheScene) {
    struct Case {
        const char* doc;
        const char* expected;
    };
    // A place is written as the index in its list with the object's name in brackets, if it has
    // one. The empty object ahead of B is there to make the index 1. A count of 1.5 is refused,
    // not rounded.
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "components": {"Nope": {}}}]})",
         "test.json: /objects/0 (A)/Nope: unknown component type 'Nope'"},
        {R"({"objects": [{"name": "A", "components": {"Probe": {"cnt": 1}}}]})",
         "test.json: /objects/0 (A)/Probe/cnt: unknown field 'cnt' of Probe"},
        {R"({"objects": [{"name": "A", "components": {"Probe": {"count": "x"}}}]})",
         "test.json: /objects/0 (A)/Probe/count: expected int, got string"},
        {R"({"objects": [{"name": "A", "components": {"Probe": {"count": 1.5}}}]})",
         "test.json: /objects/0 (A)/Probe/count: expected int, got number"},
        {R"({"objects": [{}, {"name": "B", "components": {"Probe": {"other": "@ghost"}}}]})",
         "test.json: /objects/1 (B)/Probe/other: dangling reference @ghost"},
        {R"({"objects": [{"name": "A", "components": {"Probe": {"list": ["@ghost"]}}}]})",
         "test.json: /objects/0 (A)/Probe/list/0: dangling reference @ghost"},
        {R"({"objects": [{"name": "A", "components": {"Button": {"on_click": [{"target": null, "component": "Probe", "op": "nope"}]}}}]})",
         "binding names unknown operation 'nope' of Probe"},
        {R"({"objects": [{"prefab": "missing"}]})", "test.json: /objects/0: unknown template 'missing'"},
        {R"({"objects": [{"name": "A", "colour": 1}]})", "test.json: /objects/0 (A): unknown key 'colour'"},
        {R"({"objects": [{"name": "A", "components": {"AudioSource": {"clip": "no_such_clip"}}}]})",
         "unknown clip 'no_such_clip'"},
    };
    for (const auto& c : cases) {
        std::size_t before = tw->world->object_count();
        auto errors = tw->try_load(c.doc);
        ASSERT_FALSE(errors.empty()) << c.doc;
        bool found = false;
        for (auto& e : errors)
            found |= e.find(c.expected) != std::string::npos;
        EXPECT_TRUE(found) << "expected '" << c.expected << "' in: " << errors.front();
        EXPECT_EQ(tw->world->object_count(), before) << "a refused scene leaves no objects behind";
    }
    // The doubled comma breaks the syntax itself, so there is a single error, and it gives a
    // column because no object place exists yet.
    write("scenes/Broken.json", R"({"objects": [ {"name": "A",, ]})");
    auto errors = tw->world->load_scene_now("Broken");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Broken.json: malformed JSON"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("column"), std::string::npos) << errors[0];
}

// The first load is immediate, the second is only requested and takes effect when the frame ends.
// The manager, its handle and its routine must come through; the local object and its delayed call
// must not.
TEST_F(SceneFiles, ReplacingTheSceneDropsItsWorkAndKeepsTheKeptManager) {
    write("scenes/First.json", R"({"objects": [{"name": "Manager", "components": {"Single": {}}},
                                              {"name": "Local", "components": {"Probe": {}}}]})");
    write("scenes/Second.json", R"({"objects": [{"name": "Manager2", "components": {"Single": {}}},
                                               {"name": "Other", "components": {"Probe": {}}}]})");
    tw->world->set_build_list({"First", "Second"});
    ASSERT_TRUE(tw->world->load_scene_now("First").empty());
    Single* first = Single::instance.get();
    ASSERT_NE(first, nullptr);
    first->start_routine(first->count());
    auto* local = tw->world->find_by_name("Local")->get_component<Probe>();
    // Taken while the object lives, since the raw pointer must not be followed after the scene is
    // replaced; the handle can still be asked and then reads as empty.
    auto local_handle = local->handle<Probe>();
    // Planned for 5 s ahead, but only about 1.5 s pass in the whole test, so a planned count of
    // zero at the end means the call was dropped, not run.
    local->invoke("poke", 5.0f);
    tw->world->run_for(0.5f);
    ASSERT_TRUE(tw->world->load_scene(1));
    tw->world->frame(1.0f / 60); // the load happens at the end of this frame
    EXPECT_EQ(tw->world->active_scene(), "Second");
    EXPECT_FALSE(local_handle);
    EXPECT_EQ(Single::instance.get(), first);
    tw->world->frame(1.0f / 60); // the second manager destroyed itself at the end of the previous frame
    EXPECT_EQ(tw->world->find_by_name("Manager2"), nullptr);
    EXPECT_NE(tw->world->find_by_name("Manager"), nullptr);
    int ticks = first->ticks;
    tw->world->run_for(1.0f);
    EXPECT_GT(first->ticks, ticks); // its routine lives on
    EXPECT_EQ(tw->world->scheduler().planned_count(), 0u);
    // An unknown name and an index beyond the two entries of the build list are both turned down
    // at the request.
    EXPECT_FALSE(tw->world->load_scene("Nowhere"));
    EXPECT_FALSE(tw->world->load_scene(7));
}

TEST_F(SceneFiles, BackgroundLoadFinishesAFewFramesLater) {
    write("scenes/Menu.json", R"({"objects": [{"name": "MenuThing"}]})");
    auto op = tw->world->load_scene_async("Menu");
    tw->world->frame(1.0f / 60);
    EXPECT_FALSE(op->done);
    // Bounded at 200 frames, so a load that never finishes fails the test instead of hanging it.
    for (int i = 0; i < 200 && !op->done; ++i)
        tw->world->frame(1.0f / 60);
    EXPECT_TRUE(op->done);
    EXPECT_NE(tw->world->find_by_name("MenuThing"), nullptr);
}

// Values are clamped before they are compared with the one held: 3.0 is stored and reported as
// 1.0, so the following 1.0 is no change and the listener hears only two values.
TEST(InterfaceElements, FillAmountClampsAndSliderNotifiesInRange) {
    test::TestWorld tw;
    auto* o = tw->create_object("ui");
    auto* img = o->add_component<eng::Image>();
    img->set_fill_amount(1.7f);
    EXPECT_EQ(img->fill_amount(), 1.0f);
    img->set_fill_amount(-0.2f);
    EXPECT_EQ(img->fill_amount(), 0.0f);
    auto* s = o->add_component<eng::Slider>();
    std::vector<float> seen;
    s->listeners.push_back([&](float v) { seen.push_back(v); });
    s->set_value(0.5f);
    s->set_value(3.0f);
    s->set_value(1.0f); // unchanged: no notification
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f}));
}

} // namespace

namespace {

// Operations still run on a component that is switched off: both pokes reach the disabled Probe.
// The enabled key works without being in its describe, and takes true or false only, so a 1 is
// refused.
TEST_F(SceneFiles, ComponentsCanStartSwitchedOffAndButtonsBindPressAndRelease) {
    tw->load(R"({"objects": [
      {"name": "Marker", "id": "m", "components": {"Probe": {"enabled": false, "count": 2}}},
      {"name": "Horn", "components": {"Button": {
          "on_down": [{"target": "@m", "component": "Probe", "op": "poke_n", "arg": 1}],
          "on_up": [{"target": "@m", "component": "Probe", "op": "poke_n", "arg": 2}]}}}
    ]})");
    auto* p = tw->world->find_by_name("Marker")->get_component<Probe>();
    EXPECT_FALSE(p->enabled());
    EXPECT_EQ(p->count, 2);
    auto* b = tw->world->find_by_name("Horn")->get_component<eng::Button>();
    b->pointer_down();
    EXPECT_EQ(p->last_arg, 1);
    b->pointer_up(false); // released off the button: the release runs, the click does not
    EXPECT_EQ(p->last_arg, 2);
    EXPECT_EQ(p->calls, 2);
    EXPECT_FALSE(
        tw->try_load(R"({"objects": [{"name": "X", "components": {"Probe": {"enabled": 1}}}]})").empty());
}

} // namespace

namespace {
// Repeats open, then middle, then close: two levels of "[" and "]" around "1" give "[[1]]". It
// loops instead of recursing, so 150000 levels cost no stack here.
std::string nested(int levels, const std::string& open, const std::string& close, const std::string& middle) {
    std::string s;
    for (int i = 0; i < levels; ++i)
        s += open;
    s += middle;
    for (int i = 0; i < levels; ++i)
        s += close;
    return s;
}
} // namespace

// Documents that are too deep, too large, circular or out of range must end in a message naming
// the place, not in a crash or an endless load.
TEST_F(SceneFiles, HostileScenesAndTemplatesAreRefusedWithThePlace) {
    const std::string deep_children =
        R"({"objects": [)" + nested(10000, R"({"name": "n", "children": [)", "]}", "") + "]}";
    const std::string deep_array = R"({"objects": [{"name": "A", "components": {"Probe": {"count": )" +
                                   nested(150000, "[", "]", "1") + "}}}]}";
    // Ten placements of the template within itself would multiply tenfold at every level, so the
    // circle has to be noticed before it is followed.
    std::string ten_bombs;
    for (int i = 0; i < 10; ++i)
        ten_bombs += std::string(i ? ", " : "") + R"({"prefab": "bomb"})";
    write("prefabs/bomb.json", R"({"name": "Bomb", "children": [)" + ten_bombs + "]}");
    write("prefabs/ping.json", R"({"name": "Ping", "children": [{"prefab": "pong"}]})");
    write("prefabs/pong.json", R"({"name": "Pong", "children": [{"prefab": "ping"}]})");
    write("prefabs/deep.json", nested(150000, "[", "]", ""));
    std::filesystem::create_directories(content + "/sounds");
    // The file exists but stops right after the data tag, without a length or samples, so the clip
    // is found by name and fails only when it is read.
    write("sounds/click.wav", "RIFF____WAVEdata");
    // The child with a number for a name comes before Real, so looking up an override by name has
    // to get past it.
    write("prefabs/odd_child.json", R"({"name": "Odd", "children": [{"name": 7}, {"name": "Real"}]})");
    // 60 x 60 x 60 objects from three templates that never place themselves.
    std::string sixty[3];
    // grow0 places 60 of grow1, which places 60 of grow2, which holds 60 leaves. That is 216000
    // leaves and 3661 objects above them, over the limit of 200000 with no circle to catch it
    // earlier.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 60; ++i)
            sixty[t] += std::string(i ? ", " : "") + (t < 2 ? R"({"prefab": "grow)" + std::to_string(t + 1) + "\"}"
                                                            : std::string(R"({"name": "leaf"})"));
    for (int t = 0; t < 3; ++t)
        write("prefabs/grow" + std::to_string(t) + ".json", R"({"name": "G", "children": [)" + sixty[t] + "]}");

    struct Case {
        std::string doc;
        const char* expected;
    };
    // The numbers sit just outside what the fields hold: 4294967296 would wrap to 0 in 32 bits,
    // -2147483649 is one below the smallest int, and 1e39 is beyond the largest float, about
    // 3.4e38.
    const Case cases[] = {
        {deep_children, "Hostile.json: malformed JSON: nested deeper than 64 levels at line 1"},
        {deep_array, "Hostile.json: malformed JSON: nested deeper than 64 levels"},
        {R"({"objects": [{"prefab": "deep"}]})", "prefabs/deep.json: malformed JSON: nested deeper than 64 levels"},
        {R"({"objects": [{"name": 5}]})", "Hostile.json: /objects/0/name: expected string, got int"},
        {R"({"objects": [{"name": "A", "children": [{"name": ["x"]}]}]})",
         "/objects/0 (A)/children/0/name: expected string, got list"},
        {R"({"objects": [{"prefab": "odd_child", "override": {"Real": {"tag": "t"}, "Nope": {"tag": "t"}}}]})",
         "/objects/0/override/Nope: no such child in the template"},
        {R"({"objects": [{"prefab": "odd_child", "override": {"Real": 3}}]})",
         "/objects/0/override/Real: expected object of keys to change, got int"},
        {R"({"objects": [{"prefab": "bomb"}]})", "template 'bomb' places itself (bomb -> bomb)"},
        {R"({"objects": [{"prefab": "ping"}]})", "template 'ping' places itself (ping -> pong -> ping)"},
        {R"({"objects": [{"prefab": "grow0"}]})", "the scene would create more than 200000 objects; refused"},
        {R"({"objects": [{"name": "A", "position": [1e39, 0, 0]}]})", "/objects/0 (A)/position: expected [x, y, z]"},
        {R"({"objects": [{"name": "A", "components": {"Probe": {"speed": -1e39}}}]})",
         "/objects/0 (A)/Probe/speed: number -1e+39 is not a finite number"},
        {R"({"objects": [{"name": "A", "components": {"Probe": {"count": 4294967296}}}]})",
         "/objects/0 (A)/Probe/count: integer 4294967296 is out of range"},
        {R"({"objects": [{"name": "A", "components": {"Probe": {"count": -2147483649}}}]})",
         "/objects/0 (A)/Probe/count: integer -2147483649 is out of range"},
        {R"({"objects": [{"name": "A", "components": {"Probe": {"tint": [1, 1e300, 1]}}}]})",
         "/objects/0 (A)/Probe/tint"},
        {R"({"objects": [{"name": "A", "components": {"AudioSource": {"clip": "click"}}}]})",
         "/objects/0 (A)/AudioSource/clip: clip 'click' cannot be used: "},
        {R"({"objects": [{"name": "A", "components": {"AudioSource": {"clip": "click"}}}]})",
         "sounds/click.wav: "},
    };
    for (const auto& c : cases) {
        std::size_t before = tw->world->object_count();
        // Going through a file instead of a string puts the scene's file name in front of the
        // message, which the first cases check.
        write("scenes/Hostile.json", c.doc);
        auto errors = tw->world->load_scene_now("Hostile");
        ASSERT_FALSE(errors.empty()) << c.expected;
        bool found = false;
        for (auto& e : errors)
            found |= e.find(c.expected) != std::string::npos;
        // Only the start of the error is printed, and the document is left out, because some of
        // these run to hundreds of thousands of characters.
        EXPECT_TRUE(found) << "expected '" << c.expected << "' in: " << errors.front().substr(0, 300);
        EXPECT_LE(tw->world->object_count(), before) << "a refused scene leaves no objects behind";
    }
}
