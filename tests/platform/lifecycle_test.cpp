#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/main_thread.h"
#include "support/test_world.h"

namespace {

std::vector<std::string>* g_log = nullptr;

// Logs every lifecycle step it sees as "label:step".
struct Recorder : eng::Component {
    std::string label = "r";
    bool log_frames = true;
    void awake() override { rec("awake"); }
    void on_enable() override { rec("enable"); }
    void start() override { rec("start"); }
    void fixed_update() override {
        if (log_frames) rec("fixed");
    }
    void update() override {
        if (log_frames) rec("update");
    }
    void on_disable() override { rec("disable"); }
    void on_destroy() override { rec("destroy"); }
    void rec(const char* step) {
        if (g_log) g_log->push_back(label + ":" + step);
    }
    static void describe(eng::Describe<Recorder>& d) {
        d.field("label", &Recorder::label).field("log_frames", &Recorder::log_frames);
    }
};

struct Lifecycle : ::testing::Test {
    std::vector<std::string> log;
    test::TestWorld tw;
    Lifecycle() {
        eng::registry().add<Recorder>("Recorder");
        g_log = &log;
    }
    ~Lifecycle() override { g_log = nullptr; }
};

TEST_F(Lifecycle, FullOrderThroughCreationFramesDisableAndDestroy) {
    eng::Object* o = tw->create_object("car");
    o->add_component<Recorder>();
    EXPECT_EQ(log, (std::vector<std::string>{"r:awake", "r:enable"}));
    log.clear();
    // One frame of 0.02 s: start before the first physics step, then the step, then the frame.
    tw->frame(0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"r:start", "r:fixed", "r:update"}));
    log.clear();
    tw->frame(0.05f); // two physics steps and one frame
    EXPECT_EQ(log, (std::vector<std::string>{"r:fixed", "r:fixed", "r:update"}));
    log.clear();
    o->get_component<Recorder>()->set_enabled(false);
    tw->frame(0.02f);
    o->get_component<Recorder>()->set_enabled(true);
    EXPECT_EQ(log, (std::vector<std::string>{"r:disable", "r:enable"})); // no second start
    log.clear();
    tw->destroy(o);
    EXPECT_TRUE(o->handle()); // destroy waits for the end of the frame
    tw->frame(0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"r:fixed", "r:update", "r:disable", "r:destroy"}));
}

// Two parts of the game may both throw the same component away in one frame (a rule and its zone): it
// goes once, and the second request must not reach the freed component.
TEST_F(Lifecycle, AComponentDestroyedTwiceInOneFrameGoesOnce) {
    eng::Object* o = tw->create_object("car");
    auto* r = o->add_component<Recorder>();
    r->log_frames = false;
    tw->frame(0.02f);
    log.clear();
    tw->destroy(r);
    tw->destroy(r);
    tw->frame(0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"r:disable", "r:destroy"}));
    EXPECT_TRUE(o->components().empty());
}

TEST_F(Lifecycle, ObjectCreatedInactiveWakesOnlyWhenActivated) {
    tw.load(R"({"objects": [{"name": "p", "active": false,
                 "components": {"Recorder": {"label": "p", "log_frames": false}},
                 "children": [{"name": "c", "components": {"Recorder": {"label": "c", "log_frames": false}}}]}]})");
    tw->run_frames(3);
    EXPECT_TRUE(log.empty());
    eng::Object* p = tw->roots().back();
    EXPECT_FALSE(p->children()[0]->active_in_hierarchy());
    p->set_active(true);
    EXPECT_EQ(log, (std::vector<std::string>{"p:awake", "p:enable", "c:awake", "c:enable"}));
    log.clear();
    tw->frame(1.0f / 60);
    EXPECT_EQ(log, (std::vector<std::string>{"p:start", "c:start"}));
    log.clear();
    p->set_active(false);
    EXPECT_EQ(log, (std::vector<std::string>{"p:disable", "c:disable"}));
}

// Switches another object on from inside its own per-frame step.
struct Activator : eng::Component {
    eng::Handle<eng::Object> target;
    void update() override {
        if (target && !target->active_self()) target->set_active(true);
    }
};

TEST_F(Lifecycle, ActivatedMidFrameStartsBeforeItsFirstStepAndFrame) {
    eng::Object* late = tw->create_object("late");
    auto* r = late->add_component<Recorder>();
    r->label = "late";
    late->set_active(false);
    tw->frame(0.02f);
    log.clear();
    tw->create_object("activator")->add_component<Activator>()->target = late->handle();
    tw->frame(0.01f); // no physics step this frame; the activator runs and switches `late` on
    EXPECT_EQ(log, (std::vector<std::string>{"late:enable"}));
    log.clear();
    tw->frame(0.01f);
    EXPECT_EQ(log, (std::vector<std::string>{"late:start", "late:fixed", "late:update"}));
}

// Wakes a resting component from inside its own per-frame step, when told to.
struct Waker : eng::Component {
    eng::Component* sleeper = nullptr;
    bool wake = false;
    void update() override {
        if (wake) sleeper->wake_update(), wake = false;
    }
};

// A resting component keeps its place in the frame: woken by a step before its own it runs in that
// frame, by a step after it in the next; it rests through being switched off and on, and one that rests
// before it started still starts and runs its physics steps.
TEST_F(Lifecycle, ARestingComponentIsPassedByAndRunsInItsOwnPlaceOnceWoken) {
    eng::Object* o = tw->create_object("o");
    auto* before = o->add_component<Waker>();
    auto* r = o->add_component<Recorder>();
    auto* after = o->add_component<Waker>();
    before->sleeper = after->sleeper = r;
    r->rest_update();
    EXPECT_TRUE(r->update_resting());
    tw->frame(0.02f);
    EXPECT_EQ(log, (std::vector<std::string>{"r:awake", "r:enable", "r:start", "r:fixed"}));
    struct Case {
        const char* what;
        Waker* waker; // nullptr: stays resting
        bool disable_first;
        std::vector<std::string> this_frame, next_frame;
    };
    const Case cases[] = {
        {"resting", nullptr, false, {"r:fixed"}, {"r:fixed"}},
        {"woken before its place", before, false, {"r:fixed", "r:update"}, {"r:fixed", "r:update"}},
        {"woken after its place", after, false, {"r:fixed"}, {"r:fixed", "r:update"}},
        // Last: switched on again, it joins the frame's order at the end.
        {"switched off and on", nullptr, true, {"r:disable", "r:enable", "r:fixed"}, {"r:fixed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r->rest_update();
        tw->frame(0.02f);
        log.clear();
        if (c.disable_first) r->set_enabled(false), r->set_enabled(true);
        if (c.waker) c.waker->wake = true;
        tw->frame(0.02f);
        EXPECT_EQ(log, c.this_frame);
        log.clear();
        tw->frame(0.02f);
        EXPECT_EQ(log, c.next_frame);
        EXPECT_EQ(r->update_resting(), c.waker == nullptr);
        log.clear();
    }
}

// Switching an object to the flag it already has does nothing, except on one waiting to be destroyed:
// that switch still takes its components off at once, as any switch of it does.
TEST_F(Lifecycle, SwitchingToTheFlagHeldDoesNothingUnlessTheObjectIsGoing) {
    eng::Object* p = tw->create_object("p");
    eng::Object* c = tw->create_object("c", p);
    c->add_component<Recorder>()->log_frames = false;
    tw->frame(0.02f);
    log.clear();
    struct Case {
        const char* what;
        bool destroy_first;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"active again", false, {}},
        {"active again while going", true, {"r:disable"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.destroy_first) tw->destroy(p);
        c->set_active(true);
        p->set_active(true);
        EXPECT_EQ(log, k.expected);
        log.clear();
    }
}

// The frame calls each registered type's own steps directly: a type that overrides its base's steps
// gets its own, one that does not gets the base's, and an unregistered type the virtual call's.
struct Stepper : eng::Component {
    std::string* seen = nullptr;
    void update() override { *seen += "base "; }
    void fixed_update() override { *seen += "base-fixed "; }
};
struct OwnStepper : Stepper {
    void update() override { *seen += "own "; }
    void fixed_update() override { *seen += "own-fixed "; }
};
struct InheritingStepper : Stepper {};
struct UnlistedStepper : OwnStepper {
    void update() override { *seen += "unlisted "; }
};

TEST_F(Lifecycle, EachComponentRunsTheStepsOfItsOwnType) {
    eng::registry().add<Stepper>("Stepper");
    eng::registry().add<OwnStepper>("OwnStepper");
    eng::registry().add<InheritingStepper>("InheritingStepper");
    struct Case {
        const char* type;
        eng::Component* (*add)(eng::Object&);
        std::string expected;
    };
    const Case cases[] = {
        {"Stepper", [](eng::Object& o) -> eng::Component* { return o.add_component<Stepper>(); },
         "base-fixed base "},
        {"OwnStepper", [](eng::Object& o) -> eng::Component* { return o.add_component<OwnStepper>(); },
         "own-fixed own "},
        {"InheritingStepper",
         [](eng::Object& o) -> eng::Component* { return o.add_component<InheritingStepper>(); },
         "base-fixed base "},
        {"UnlistedStepper",
         [](eng::Object& o) -> eng::Component* { return o.add_component<UnlistedStepper>(); },
         "own-fixed unlisted "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::string seen;
        eng::Object* o = tw->create_object(c.type);
        static_cast<Stepper*>(c.add(*o))->seen = &seen;
        tw->frame(0.02f);
        EXPECT_EQ(seen, c.expected);
        tw->destroy(o);
        tw->frame(0.0f);
    }
}

TEST_F(Lifecycle, HandlesReportDestroyedTargetsAndTagSearchSeesOnlyActive) {
    eng::Object* a = tw->create_object("a");
    a->set_tag("car");
    eng::Object* b = tw->create_object("b");
    b->set_tag("car");
    auto* rec = b->add_component<Recorder>();
    auto h = rec->handle<Recorder>();
    EXPECT_EQ(tw->find_with_tag("car"), a);
    a->set_active(false);
    EXPECT_EQ(tw->find_with_tag("car"), b);
    EXPECT_EQ(tw->find_all_with_tag("car").size(), 1u);
    tw->destroy(b);
    tw->frame(0.02f);
    EXPECT_FALSE(h);
    EXPECT_EQ(tw->find_with_tag("car"), nullptr);
}

// Each way a target can go must read as empty on a handle's next look, even one that looked while it
// lived, and only for the targets that went.
TEST_F(Lifecycle, AHandleSeenAliveReadsEmptyOnceItsTargetGoesHoweverItWent) {
    struct Case {
        const char* name;
        // Kills what it means to through the world; says which of the three targets go.
        void (*kill)(eng::World& w, eng::Object* parent, eng::Object* child, Recorder* rec);
        bool parent_goes, child_goes, rec_goes;
    };
    const Case cases[] = {
        {"the object destroyed", [](eng::World& w, eng::Object* p, eng::Object*, Recorder*) { w.destroy(p); },
         true, true, true},
        {"only its child destroyed",
         [](eng::World& w, eng::Object*, eng::Object* c, Recorder*) { w.destroy(c); }, false, true, true},
        {"only the component destroyed",
         [](eng::World& w, eng::Object*, eng::Object*, Recorder* r) { w.destroy(r); }, false, false, true},
        {"switched off, then destroyed",
         [](eng::World& w, eng::Object* p, eng::Object*, Recorder*) { p->set_active(false), w.destroy(p); },
         true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Object* parent = tw->create_object("parent");
        eng::Object* child = tw->create_object("child", parent);
        auto* rec = child->add_component<Recorder>();
        rec->log_frames = false;
        auto hp = parent->handle();
        auto hc = child->handle();
        auto hr = rec->handle<Recorder>();
        eng::Handle<eng::Component> as_base = hr; // a converted copy looks for itself
        tw->frame(0.02f);
        ASSERT_EQ(hp.get(), parent);
        ASSERT_EQ(hc.get(), child);
        ASSERT_EQ(hr.get(), rec);
        ASSERT_EQ(as_base.get(), rec);
        auto copy = hr; // copied after its look: carries what it saw
        c.kill(*tw.world, parent, child, rec);
        tw->frame(0.02f);
        EXPECT_EQ(hp.get() == nullptr, c.parent_goes);
        EXPECT_EQ(hc.get() == nullptr, c.child_goes);
        EXPECT_EQ(hr.get() == nullptr, c.rec_goes);
        EXPECT_EQ(copy.get() == nullptr, c.rec_goes);
        EXPECT_EQ(as_base.get() == nullptr, c.rec_goes);
        if (!c.parent_goes) tw->destroy(parent);
        tw->frame(0.02f);
        EXPECT_FALSE(hp);
        EXPECT_FALSE(hr);
    }
    // A handle moved from keeps no token, so it finds nothing, however alive its target was.
    eng::Object* o = tw->create_object("moved");
    auto from = o->handle();
    ASSERT_TRUE(from);
    auto to = std::move(from);
    EXPECT_EQ(to.get(), o);
    EXPECT_EQ(from.get(), nullptr); // NOLINT(bugprone-use-after-move): what a moved-from handle reads
    eng::Handle<eng::Object> assigned;
    assigned = std::move(to);
    EXPECT_EQ(assigned.get(), o);
    EXPECT_EQ(to.get(), nullptr); // NOLINT(bugprone-use-after-move)
}

TEST_F(Lifecycle, ComponentLookupOnChildrenAndParent) {
    eng::Object* root = tw->create_object("root");
    eng::Object* child = tw->create_object("child", root);
    eng::Object* leaf = tw->create_object("leaf", child);
    auto* rec = child->add_component<Recorder>();
    EXPECT_EQ(root->get_component_in_children<Recorder>(), rec);
    EXPECT_EQ(leaf->get_component_in_parent<Recorder>(), rec);
    EXPECT_EQ(root->get_component<Recorder>(), nullptr);
    child->set_active(false);
    EXPECT_EQ(root->get_component_in_children<Recorder>(), nullptr);
    EXPECT_EQ(root->get_component_in_children<Recorder>(true), rec);
}

// The frame drains the main queue without taking its lock when nothing was posted; work posted by
// another thread, or by a task while the queue drains, must still run, each on the next drain after it.
TEST(MainQueue, PostsFromOtherThreadsAndFromTasksRunOnTheNextDrainInOrder) {
    eng::drain_main_queue(); // whatever earlier tests left
    std::vector<int> ran;
    eng::drain_main_queue();
    EXPECT_TRUE(ran.empty());
    std::thread([&] {
        eng::post_to_main([&] { ran.push_back(1); });
        eng::post_to_main([&] {
            ran.push_back(2);
            eng::post_to_main([&] { ran.push_back(3); });
        });
    }).join();
    eng::drain_main_queue();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    eng::drain_main_queue();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    eng::drain_main_queue();
    EXPECT_EQ(ran.size(), 3u);
    std::thread([&] { eng::post_to_main([&] { ran.push_back(4); }); }).join();
    eng::drain_main_queue();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Transform, WorldAndLocalPoseThroughAParent) {
    test::TestWorld tw;
    eng::Object* p = tw->create_object("p");
    p->set_position({10, 0, 0});
    p->set_euler({0, 90, 0});
    eng::Object* c = tw->create_object("c", p);
    c->set_local_position({0, 0, 1}); // one metre ahead of the parent
    eng::Vec3 w = c->position();
    EXPECT_NEAR(w.x, 11, 1e-5);
    EXPECT_NEAR(w.z, 0, 1e-5);
    c->set_position({10, 2, -3});
    EXPECT_NEAR(c->local_position().y, 2, 1e-5);
    EXPECT_NEAR(c->position().z, -3, 1e-5);
    eng::Vec3 e = eng::Quat::euler({10, 20, 30}).to_euler();
    EXPECT_NEAR(e.x, 10, 1e-3);
    EXPECT_NEAR(e.y, 20, 1e-3);
    EXPECT_NEAR(e.z, 30, 1e-3);
}

} // namespace
