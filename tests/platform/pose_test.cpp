// World poses are kept once worked out; after any change of an object or of one of its ancestors the pose
// read must be exactly (to the bit) the pose a fresh walk up the parents gives, or headless runs would
// stop replaying the same way.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/test_world.h"

namespace {

using eng::Object;
using eng::Quat;
using eng::Vec3;

// The walk up the parents, step for step as the game defines a world pose.
Quat fresh_rotation(const Object& o) {
    if (!o.parent()) return o.local_rotation();
    return (fresh_rotation(*o.parent()) * o.local_rotation()).normalized();
}
Vec3 fresh_position(const Object& o) {
    if (!o.parent()) return o.local_position();
    const Object& p = *o.parent();
    return fresh_position(p) + fresh_rotation(p) * eng::scale(p.local_scale(), o.local_position());
}

struct Poses : ::testing::Test {
    test::TestWorld tw;
    std::vector<Object*> all;
    Object* make(const std::string& name, Object* parent) {
        all.push_back(tw->create_object(name, parent));
        return all.back();
    }
    // Reads every pose (so each is kept), then compares with the walk.
    void exact(const std::string& where) {
        for (Object* o : all) {
            const Vec3 p = o->position(), f = fresh_position(*o);
            const Quat q = o->rotation(), g = fresh_rotation(*o);
            EXPECT_TRUE(p.x == f.x && p.y == f.y && p.z == f.z) << where << ": position of " << o->name();
            EXPECT_TRUE(q.x == g.x && q.y == g.y && q.z == g.z && q.w == g.w) << where << ": rotation of " << o->name();
        }
    }
};

TEST_F(Poses, KeptPosesFollowEveryChangeOfTheObjectOrItsAncestors) {
    // root → arm → hand → finger, and a second root.
    Object* root = make("root", nullptr);
    Object* arm = make("arm", root);
    Object* hand = make("hand", arm);
    make("finger", hand);
    Object* other = make("other", nullptr);
    arm->set_local_position({1, 2, 3});
    hand->set_local_position({0, 0, 2});
    hand->set_local_euler({0, 30, 0});
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"the root moved", [&] { root->set_local_position({5, 0, -2}); }},
        {"the root turned", [&] { root->set_local_euler({0, 90, 10}); }},
        {"the arm scaled", [&] { arm->set_local_scale({2, 1, 0.5f}); }},
        {"the hand placed in the world", [&] { hand->set_position({3, 3, 3}); }},
        {"the hand turned in the world", [&] { hand->set_rotation(Quat::euler(15, 40, 0)); }},
        {"the hand moved to the other root, keeping its world pose", [&] { hand->set_parent(other, true); }},
        {"the other root turned", [&] { other->rotate({0, 45, 0}); }},
        {"the arm made a root", [&] { arm->set_parent(nullptr); }},
        {"the arm under the hand", [&] { arm->set_parent(hand); }},
        {"the hand looking somewhere", [&] { hand->look_at({10, 0, 10}); }},
        {"the other root moved by translate", [&] { other->translate({0, 1, 0}); }},
        {"a child made under a kept parent", [&] { make("new", hand)->set_local_position({0, 1, 0}); }},
    };
    exact("at the start");
    for (auto& s : steps) {
        s.change();
        exact(s.what);
    }
}

TEST_F(Poses, RandomChangesReadAtRandomMomentsMatchTheWalk) {
    std::mt19937 rng(11);
    auto any = [&] { return all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)]; };
    auto f = [&] { return std::uniform_real_distribution<float>(-3, 3)(rng); };
    make("r", nullptr);
    for (int i = 0; i < 2000; ++i) {
        Object* o = any();
        switch (rng() % 7) {
        case 0:
            make("o" + std::to_string(i), rng() % 4 ? any() : nullptr);
            break;
        case 1:
            o->set_local_position({f(), f(), f()});
            break;
        case 2:
            o->set_local_euler({f() * 30, f() * 30, f() * 30});
            break;
        case 3:
            o->set_local_scale({1 + f() / 4, 1 + f() / 4, 1 + f() / 4});
            break;
        case 4:
            o->set_parent(rng() % 3 ? any() : nullptr, rng() % 2);
            break;
        case 5:
            o->set_position({f(), f(), f()});
            break;
        default: {
            // Read only some poses, so some are kept and some are not when the next change comes.
            Object* r = any();
            (void)r->position();
            (void)r->rotation();
        }
        }
        if (i % 50 == 0) exact("change " + std::to_string(i));
        if (HasFailure()) return;
    }
    exact("at the end");
}

// A write of the pose an object already has (bit for bit) is no move: a watcher is not told and the kept
// poses below stay right; a write that differs only in the sign of a zero is a change and is told.
TEST_F(Poses, RewritingThePoseHeldIsNoMoveButAnyOtherBitsAre) {
    Object* root = make("root", nullptr);
    Object* arm = make("arm", root);
    Object* hand = make("hand", arm);
    root->set_local_position({1, 0, 2});
    arm->set_local_position({0, 1, 0});
    arm->set_local_euler({0, 30, 0});
    hand->set_local_position({0, 0, 1});
    hand->watch_transform();
    struct Case {
        const char* what;
        std::function<void()> write;
        bool moved;
    };
    const std::vector<Case> cases = {
        {"local position again", [&] { arm->set_local_position(arm->local_position()); }, false},
        {"local rotation again", [&] { arm->set_local_rotation(arm->local_rotation()); }, false},
        {"local scale again", [&] { arm->set_local_scale(arm->local_scale()); }, false},
        {"root position again", [&] { root->set_position(root->position()); }, false},
        {"root rotation again", [&] { root->set_rotation(root->rotation()); }, false},
        {"local position with -0", [&] { root->set_local_position({1, -0.0f, 2}); }, true},
        {"local position back to +0", [&] { root->set_local_position({1, 0, 2}); }, true},
        {"local rotation turned", [&] { arm->set_local_euler({0, 31, 0}); }, true},
        {"local scale grown", [&] { hand->set_local_scale({2, 2, 2}); }, true},
    };
    std::vector<Object*> moved;
    tw->take_moved(moved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exact("before");
        c.write();
        moved.clear();
        tw->take_moved(moved);
        EXPECT_EQ(!moved.empty(), c.moved);
        exact("after");
    }
}

} // namespace
