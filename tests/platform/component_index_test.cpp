// The world's lookups by component type against a plain walk over the objects in the order they were
// made: after every kind of change to the world (components and objects added and destroyed, switched
// off and on, moved under other parents, scenes replaced) both must find the same components in the
// same order.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace {

// The types here cover the ways a lookup can ask: by a base (a FrontWheel is also a Wheel), by the
// exact type (Seat), and by a class outside the component tree (Horn, reached through HornButton).
// The virtual destructor makes Horn polymorphic, without which the dynamic_cast in
// walk_first_enabled would not compile for it.
struct Horn { // not a component: found through components that also are one
    virtual ~Horn() = default;
};
struct Wheel : eng::Component {};
struct FrontWheel : Wheel {};
struct Seat : eng::Component {};
struct HornButton : eng::Component, Horn {};

// Adds another component of its own type whenever it wakes, to show lookups see what a step adds.
struct Spawner : eng::Component {
    // Seat has no awake of its own, so the chain ends here; adding another Spawner would go on
    // without end.
    void awake() override { object().add_component<Seat>(); }
};

// Compares the world with a plain model. made lists the objects in order of making, the walk
// functions filter that list by the rules a lookup must follow, and all_same sets both side by
// side for fixed names, tags and types. Objects must come from make, or the world would find more
// than the model knows.
struct Index : ::testing::Test {
    test::TestWorld tw;
    // Handles rather than pointers, because objects are destroyed while a test goes on. Entries
    // are never removed, so an index keeps meaning the same object.
    std::vector<eng::Handle<eng::Object>> made; // every object of the test, in the order it was made

    eng::Object* make(const std::string& name, eng::Object* parent = nullptr) {
        eng::Object* o = tw->create_object(name, parent);
        made.push_back(o->handle());
        return o;
    }
    eng::Object* at(std::size_t i) { return made.at(i).get(); }

    // What the lookups must find: each live, active object's first T, in the order of making.
    template <class T> std::vector<T*> walk() const {
        // Objects waiting for destruction are left out at once, while disabled components still
        // count. An object gives one entry at most: object 1, with a FrontWheel and then a Wheel,
        // gives its FrontWheel when asked for Wheel.
        std::vector<T*> out;
        for (auto& h : made)
            if (eng::Object* o = h.get(); o && o->active_in_hierarchy() && !o->destroy_pending())
                if (T* c = o->get_component<T>()) out.push_back(c);
        return out;
    }
    template <class T> T* walk_first_enabled() const {
        // Unlike the list, the single lookup passes over disabled components. The cast is needed
        // because T may be Horn, which has no enabled().
        for (T* c : walk<T>())
            if (dynamic_cast<eng::Component*>(c)->enabled()) return c;
        return nullptr;
    }
    template <class T> void same(const std::string& where) const {
        EXPECT_EQ(tw->find_components<T>(), walk<T>()) << where;
        EXPECT_EQ(tw->find_component<T>(), walk_first_enabled<T>()) << where;
    }
    std::vector<eng::Object*> walk_tag(const std::string& tag) const {
        std::vector<eng::Object*> out;
        for (auto& h : made)
            if (eng::Object* o = h.get(); o && o->active_in_hierarchy() && !o->destroy_pending() && o->tag() == tag)
                out.push_back(o);
        return out;
    }
    void all_same(const std::string& where) const {
        // twin is shared by several objects and n7 is one of the hundred made in a late step; the
        // oldest active match must win.
        for (const char* name : {"a", "c", "twin", "n7"}) {
            eng::Object* first = nullptr;
            for (auto& h : made)
                if (eng::Object* o = h.get();
                    o && o->active_in_hierarchy() && !o->destroy_pending() && o->name() == name && !first)
                    first = o;
            EXPECT_EQ(tw->find_by_name(name), first) << where << " / name " << name;
        }
        for (const char* tag : {"Untagged", "car", "cone"}) {
            auto all = walk_tag(tag);
            EXPECT_EQ(tw->find_all_with_tag(tag), all) << where << " / tag " << tag;
            EXPECT_EQ(tw->find_with_tag(tag), all.empty() ? nullptr : all.front()) << where << " / tag " << tag;
        }
        same<Wheel>(where + " / Wheel");
        same<FrontWheel>(where + " / FrontWheel");
        same<Seat>(where + " / Seat");
        same<Horn>(where + " / Horn");
        same<HornButton>(where + " / HornButton");
        same<eng::Component>(where + " / Component");
    }
};

TEST_F(Index, FindsWhatAWalkFindsAfterEachChange) {
    // Five objects: 0, 1 (child of 0), 2, 3 (child of 2), 4; changes applied one after the other.
    make("a");
    make("a/b", at(0));
    make("c");
    make("c/d", at(2));
    make("e");
    struct Step {
        const char* what;
        std::function<void(Index&)> change;
    };
    // The steps share one world and each starts from what the earlier ones left, so moving or
    // removing one changes what later ones test.
    const std::vector<Step> steps = {
        {"a wheel on the newest object", [](Index& t) { t.at(4)->add_component<Wheel>(); }},
        {"a front wheel on an older one, after", [](Index& t) { t.at(1)->add_component<FrontWheel>(); }},
        {"a plain wheel after the front wheel", [](Index& t) { t.at(1)->add_component<Wheel>(); }},
        {"a wheel on the oldest object last", [](Index& t) { t.at(0)->add_component<Wheel>(); }},
        {"tags given, newest first", [](Index& t) {
             // Object 4 gets the tag car before object 2, yet the lookup must list 2 first: order
             // follows making, not tagging.
             t.at(4)->set_tag("car");
             t.at(2)->set_tag("car");
             t.at(0)->set_tag("cone");
         }},
        {"a tag changed and one given back", [](Index& t) {
             // Afterwards car must hold object 1 alone, and cone must list 0 before 2.
             t.at(2)->set_tag("cone");
             t.at(4)->set_tag("Untagged");
             t.at(1)->set_tag("car");
         }},
        {"names changed: two of the same, one taken back", [](Index& t) {
             t.at(3)->set_name("twin");
             t.at(1)->set_name("twin");
             // The passing name must leave no trace: object 0 is older than object 2, so a stale
             // entry would win the lookup for c.
             t.at(0)->set_name("c");
             t.at(0)->set_name("a");
         }},
        {"a horn button and a seat", [](Index& t) {
             t.at(3)->add_component<HornButton>();
             t.at(2)->add_component<Seat>();
         }},
        {"the first wheel of an object destroyed",
         [](Index& t) { t.tw->destroy(t.at(1)->get_component<FrontWheel>()); }},
        {"... at the end of the frame", [](Index& t) { t.tw->frame(0.02f); }},
        {"a wheel disabled", [](Index& t) { t.at(0)->get_component<Wheel>()->set_enabled(false); }},
        {"its object switched off", [](Index& t) { t.at(0)->set_active(false); }},
        {"a child moved out from under it", [](Index& t) { t.at(1)->set_parent(t.at(4)); }},
        {"a child moved under it", [](Index& t) { t.at(3)->set_parent(t.at(0)); }},
        {"switched on again, the wheel enabled", [](Index& t) {
             // Object 3 was moved under object 0 while that was off, so both come back here.
             t.at(0)->set_active(true);
             t.at(0)->get_component<Wheel>()->set_enabled(true);
         }},
        {"a new object that adds a seat when it wakes", [](Index& t) { t.make("f")->add_component<Spawner>(); }},
        {"an object made under a switched-off parent", [](Index& t) {
             // The new object is hidden only by its parent, so its wheel must stay unfound until
             // the next step.
             t.at(2)->set_active(false);
             t.make("c/g", t.at(2))->add_component<Wheel>();
         }},
        {"the parent on again", [](Index& t) { t.at(2)->set_active(true); }},
        {"a parent destroyed with its children (pending)", [](Index& t) { t.tw->destroy(t.at(4)); }},
        {"... gone", [](Index& t) { t.tw->frame(0.02f); }},
        {"many made and most destroyed", [](Index& t) {
             for (int i = 0; i < 100; ++i) {
                 eng::Object* o = t.make("n" + std::to_string(i));
                 i % 3 ? (void)o->add_component<Wheel>() : (void)o->add_component<FrontWheel>();
             }
             // i starts at 7, the index of n0, and being odd grows by 2 each time, up to 105. That
             // destroys n0, n2 and so on to n98, fifty of the hundred, and leaves n7 at index 14.
             for (std::size_t i = 7; i < t.made.size(); i += 1 + i % 2)
                 if (t.made[i]) t.tw->destroy(t.made[i].get());
             t.tw->frame(0.02f);
         }},
        {"a wheel on an old object after many newer ones", [](Index& t) { t.at(0)->add_component<Wheel>(); }},
    };
    all_same("at the start");
    for (auto& s : steps) {
        s.change(*this);
        all_same(s.what);
    }
}

// Many random changes, compared after each: the lists' lazy sorting and compacting must never show.
TEST_F(Index, RandomChangesNeverLeaveTheIndexBehindAWalk) {
    // The fixed seed repeats the same changes with the same standard library, so a failing change
    // number can be reproduced.
    std::mt19937 rng(7);
    // Checks the handle alone, so switched-off objects can be picked too. The result is null while
    // nothing is live, which the cases below guard against.
    auto pick = [&]() -> eng::Object* {
        std::vector<eng::Object*> live;
        for (auto& h : made)
            if (h) live.push_back(h.get());
        if (live.empty()) return nullptr;
        return live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(rng)];
    };
    for (int i = 0; i < 1500; ++i) {
        eng::Object* o = pick();
        // Of twelve equal chances two make an object and one runs a frame. With frames this rare,
        // destroyed items often stay pending over several changes, and the lookups are compared in
        // that state too.
        switch (std::uniform_int_distribution<int>(0, 11)(rng)) {
        case 0:
        case 1:
            make("o" + std::to_string(i), rng() % 2 ? o : nullptr);
            break;
        case 2:
            if (o) o->add_component<Wheel>();
            break;
        case 3:
            // The casts to void give both branches one type, since FrontWheel* and HornButton*
            // have none in common.
            if (o) rng() % 2 ? (void)o->add_component<FrontWheel>() : (void)o->add_component<HornButton>();
            break;
        case 4:
            // The check for an empty list also keeps the remainder from dividing by zero.
            if (o && !o->components().empty())
                tw->destroy(o->components()[rng() % o->components().size()].get());
            break;
        case 5:
            if (o) o->set_active(!o->active_self());
            break;
        case 6:
            if (o && !o->components().empty()) {
                eng::Component* c = o->components()[rng() % o->components().size()].get();
                c->set_enabled(!c->enabled());
            }
            break;
        case 7:
            // One time in three the object loses its parent. Otherwise the pick may be the object
            // itself or one of its descendants, so set_parent meets those requests as well.
            if (o) o->set_parent(rng() % 3 ? pick() : nullptr);
            break;
        case 8:
            if (o && rng() % 3 == 0) tw->destroy(o);
            break;
        case 9:
            if (o) o->set_tag(rng() % 3 == 0 ? "Untagged" : rng() % 2 ? "car" : "cone");
            break;
        case 10:
            if (o) o->set_name(rng() % 2 ? "twin" : "a");
            break;
        default:
            tw->frame(0.02f);
        }
        all_same("change " + std::to_string(i));
        if (HasFailure()) return;
    }
}

TEST_F(Index, ASceneLoadLeavesOnlyTheKeptObjectsAndTheNewScene) {
    eng::Object* kept = make("kept");
    kept->add_component<Wheel>();
    kept->keep_across_scenes();
    make("dropped")->add_component<Wheel>();
    tw->set_build_list({"Sandbox"});
    ASSERT_TRUE(tw->load_scene("Sandbox"));
    tw->frame(0.02f);
    // Wheel is local to this file, so Sandbox cannot bring one: the kept wheel must be the whole
    // list.
    ASSERT_EQ(tw->find_components<Wheel>(), std::vector<Wheel*>{kept->get_component<Wheel>()});
    // Objects made by the new scene come after the kept one.
    eng::Object* later = make("later");
    later->add_component<Wheel>();
    // The outer parentheses stop the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(tw->find_components<Wheel>(), (std::vector<Wheel*>{kept->get_component<Wheel>(), later->get_component<Wheel>()}));
}

TEST_F(Index, ARefusedSceneLeavesNothingBehind) {
    // Scene text refers to components by registered name, so Seat needs one before either load.
    eng::registry().add<Seat>("IndexTestSeat");
    make("before")->add_component<Seat>();
    // x is sound and stands before the faulty y, so objects built while reading would show up as a
    // second Seat.
    auto problems = tw.try_load(R"({"objects": [{"name": "x", "components": {"IndexTestSeat": {}}},
                                                {"name": "y", "bogus": 1}]})");
    ASSERT_FALSE(problems.empty());
    all_same("after the refused scene");
    EXPECT_EQ(tw->find_components<Seat>().size(), 1u);
    // This load adds to the world, so the seat on before counts along with the one on z. z is not
    // in made, hence a plain count instead of all_same.
    tw.load(R"({"objects": [{"name": "z", "components": {"IndexTestSeat": {}}}]})");
    EXPECT_EQ(tw->find_components<Seat>().size(), 2u);
}

} // namespace
