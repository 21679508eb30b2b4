// The report pass: overlapping and touching pairs compared with the step before give enter, stay and
// exit reports, delivered after the step outside Bullet's callbacks.
#include <algorithm>
#include <cstring>

#include "platform/base/log.h"
#include "platform/physics/physics_parts.h"

namespace eng {

using namespace physics_parts;

namespace {

// Calls fn(object, its handle) for the collider's object and for the object of its rigid body when that
// is another one. `body_h` is the pair's handle for the body's object: taken the first time, reused
// while it names that object, so lasting pairs take no new handle.
template <class F>
void for_receivers(PhysicsWorld::Impl& I, Collider& self, const Handle<Object>& own_h, Handle<Object>& body_h,
                   F&& fn) {
    Object& own = self.object();
    fn(own, own_h);
    if (RigidBody* rb = I.body_of(self); rb && &rb->object() != &own) {
        Object& body = rb->object();
        // Only an unset handle is written: one already set may be held by a report further out.
        if (!body_h.is_set()) body_h = body.handle();
        if (body_h.raw() == &body && body_h) {
            fn(body, body_h);
        } else {
            Handle<Object> h = body.handle();
            fn(body, h);
        }
    }
}

enum class Report { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionExit };

// Calls the report on every active, enabled component of `target`. `target_h` and `other_h` are live
// handles of the two objects; they tell when a report destroyed one.
void send_to(Object& target, const Handle<Object>& target_h, Object& other, const Handle<Object>& other_h,
             Report r, Vec3 relative) {
    if (target.destroy_pending() || !target.active_in_hierarchy()) return;
    static constexpr std::uint8_t kBits[] = {ReportTriggerEnter, ReportTriggerStay, ReportTriggerExit,
                                             ReportCollisionEnter, ReportCollisionExit};
    const std::uint8_t bit = kBits[int(r)];
    // Most objects of a pair hear none of it (a car in a zone has no use for the zone's stay): they are
    // passed over before their list is taken.
    if (!(target.report_bits() & bit)) return;
    // The receivers are the components the object has now: a report may add some (they wait for the
    // next report) or, replacing the scene at once, take some away (they are not called). Components
    // leave an object's list only while the object lives on or together with it, so a pointer from the
    // list taken here is safe to call while it is still in the list and the object's handle is live.
    constexpr std::size_t kInline = 16;
    Component* inline_list[kInline];
    std::vector<Component*> long_list;
    const std::size_t count = target.components().size();
    Component** list = inline_list;
    if (count > kInline) long_list.resize(count), list = long_list.data();
    for (std::size_t i = 0; i < count; ++i)
        list[i] = target.components()[i].get();
    for (std::size_t i = 0; i < count; ++i) {
        if (!target_h || !other_h) return;
        Component* c = list[i];
        if (!(c->type().reports & bit)) continue; // a listener only for what it overrides
        const auto& now = target.components();
        if (i >= now.size() || now[i].get() != c)
            if (std::none_of(now.begin(), now.end(), [c](const auto& p) { return p.get() == c; })) continue;
        if (!c->is_active_and_enabled()) continue;
        switch (r) {
        case Report::TriggerEnter:
            c->on_trigger_enter(other);
            break;
        case Report::TriggerStay:
            c->on_trigger_stay(other);
            break;
        case Report::TriggerExit:
            c->on_trigger_exit(other);
            break;
        case Report::CollisionEnter:
            c->on_collision_enter(Collision{&other, relative});
            break;
        case Report::CollisionExit:
            c->on_collision_exit(Collision{&other, relative});
            break;
        }
    }
}

Vec3 velocity_of(PhysicsWorld::Impl& I, Collider& c, bool pre_step) {
    RigidBody* rb = I.body_of(c);
    if (!rb || !rb->impl() || !rb->impl()->body) return {};
    return pre_step && !rb->is_kinematic ? rb->impl()->pre_step_velocity
                                         : from_bt(rb->impl()->body->getLinearVelocity());
}

} // namespace

void PhysicsWorld::Impl::drop_collider(Collider& c, bool send_exits) {
    if (send_exits) end_pairs_of(c);
    auto it = shapes.find(&c);
    if (it == shapes.end()) return;
    ++colliders_dropped;
    ShapeImpl* s = it->second.get();
    remove_from_bullet(*s);
    if (BodyImpl* b = s->body) {
        std::erase(b->children, &c);
        // The compound still points at the shape: rebuild it now, before the shape goes.
        rebuild_body(*b);
    }
    std::erase(shape_order, s);
    forget_placement(*s);
    c.impl_ = nullptr;
    shapes.erase(it);
}

void PhysicsWorld::Impl::end_pairs_of(Collider& c) {
    if (delivering) {
        // The walk over this step's reports holds the list: the pairs are only marked ended and leave
        // the list when the walk is done.
        for (Pair& p : current)
            if (!p.ended && (p.a == &c || p.b == &c)) p.ended = true, queue_exits(p);
        return;
    }
    std::erase_if(current, [&](Pair& p) {
        if (p.a != &c && p.b != &c) return false;
        queue_exits(p);
        return true;
    });
    // An object going away cannot be named in a later report: its exits go now, at the end of the
    // frame where destroyed objects go, not inside the call that asked for it.
    if (c.object().destroy_pending()) deliver_queued_exits();
}

void PhysicsWorld::Impl::queue_exits(const Pair& p) {
    // A pair that began this step and ended before its enter went out was never reported.
    if (!p.entered) return;
    QueuedExit& e = queued_exits.emplace_back();
    e.ha = p.ha, e.hb = p.hb;
    e.trigger = p.trigger;
    e.relative = velocity_of(*this, *p.a, false) - velocity_of(*this, *p.b, false);
    Handle<Object> body_a = p.body_a, body_b = p.body_b;
    for_receivers(*this, *p.a, p.ha, body_a, [&](Object&, const Handle<Object>& h) { e.to_a.push_back(h); });
    for_receivers(*this, *p.b, p.hb, body_b, [&](Object&, const Handle<Object>& h) { e.to_b.push_back(h); });
}

void PhysicsWorld::Impl::deliver_queued_exits() {
    // Receivers may switch off more colliders: their exits join the queue and go in this same pass.
    while (!queued_exits.empty()) {
        auto exits = std::move(queued_exits);
        queued_exits.clear();
        for (QueuedExit& e : exits) {
            Object* oa = e.ha.get();
            Object* ob = e.hb.get();
            if (!oa || !ob) continue;
            ++stats.reports;
            Report r = e.trigger ? Report::TriggerExit : Report::CollisionExit;
            for (const Handle<Object>& th : e.to_a)
                if (Object* t = th.get()) send_to(*t, th, *ob, e.hb, r, e.relative);
            for (const Handle<Object>& th : e.to_b)
                if (Object* t = th.get()) send_to(*t, th, *oa, e.ha, r, -e.relative);
        }
    }
}

void PhysicsWorld::Impl::collect(std::vector<PairKey>& out) {
    out.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        bool trigger_pair = !o0->hasContactResponse() || !o1->hasContactResponse();
        float limit = trigger_pair ? kOverlapDistance : kTouchDistance;
        bool any = false;
        int last0 = 0, last1 = 0;
        for (int k = 0; k < points; ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() > limit) continue;
            // The points of one manifold nearly always name the same pair of colliders.
            if (any && pt.m_index0 == last0 && pt.m_index1 == last1) continue;
            any = true, last0 = pt.m_index0, last1 = pt.m_index1;
            Collider* a = collider_of(o0, pt.m_index0);
            Collider* b = collider_of(o1, pt.m_index1);
            if (!a || !b || a == b) continue;
            if (RigidBody* ra = body_of(*a); ra && ra == body_of(*b)) continue;
            std::uint64_t sa = a->impl()->serial, sb = b->impl()->serial;
            if (sa > sb) std::swap(a, b), std::swap(sa, sb);
            out.push_back({a, b, sa, sb, a->is_trigger || b->is_trigger});
        }
    }
    // Trigger pairs the dispatcher answered by overlap: no points, the overlapping parts named directly.
    for (const TriggerOverlap& o : dispatcher.overlaps()) {
        Collider* a = collider_of(o.a, o.index_a);
        Collider* b = collider_of(o.b, o.index_b);
        if (!a || !b || a == b) continue;
        if (RigidBody* ra = body_of(*a); ra && ra == body_of(*b)) continue;
        std::uint64_t sa = a->impl()->serial, sb = b->impl()->serial;
        if (sa > sb) std::swap(a, b), std::swap(sa, sb);
        out.push_back({a, b, sa, sb, a->is_trigger || b->is_trigger});
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(),
                          [](const PairKey& x, const PairKey& y) { return x.sa == y.sa && x.sb == y.sb; }),
              out.end());
}

void PhysicsWorld::Impl::deliver(const std::vector<PairKey>& now) {
    // The new list is made first, so reports that switch colliders off find their pairs there; lasting
    // pairs carry their handles over. Then the previous and the new sorted lists are walked together:
    // new pairs enter, common ones stay, vanished ones exit. While the walk runs, pairs that end are only
    // marked (the list must not move under it) and leave the list when the walk is done.
    stats.trigger_pairs = stats.contact_pairs = stats.reports = 0;
    // Exits of pairs ended since the last pass go first, before this step's enters.
    deliver_queued_exits();
    // Most steps find the very pairs of the step before: then every one of them stays, and the list
    // is kept as it is rather than made again with its handles moved over.
    auto same_pair = [](const PairKey& k, const Pair& p) { return k.sa == p.sa && k.sb == p.sb; };
    const bool same =
        now.size() == current.size() && std::equal(now.begin(), now.end(), current.begin(), same_pair);
    for (const PairKey& k : now)
        (k.trigger ? stats.trigger_pairs : stats.contact_pairs)++;
    if (!same) {
        std::swap(previous, current);
        current.clear();
        for (std::size_t i = 0; const PairKey& k : now) {
            while (i < previous.size() && previous[i] < k)
                ++i;
            Pair& p = current.emplace_back(k);
            if (i < previous.size() && !(k < previous[i])) {
                Pair& was = previous[i];
                p.ha = std::move(was.ha), p.hb = std::move(was.hb);
                p.body_a = std::move(was.body_a), p.body_b = std::move(was.body_b);
                p.entered = was.entered;
            } else {
                p.ha = k.a->object().handle(), p.hb = k.b->object().handle();
            }
        }
    }

    auto report = [&](Pair& p, Report r, Vec3 rel) {
        Object* oa = p.ha.get();
        Object* ob = p.hb.get();
        if (!oa || !ob) return;
        ++stats.reports;
        for_receivers(*this, *p.a, p.ha, p.body_a,
                      [&](Object& t, const Handle<Object>& th) { send_to(t, th, *ob, p.hb, r, rel); });
        if (!p.hb.get() || !p.ha.get()) return;
        for_receivers(*this, *p.b, p.hb, p.body_b,
                      [&](Object& t, const Handle<Object>& th) { send_to(t, th, *oa, p.ha, r, -rel); });
    };
    // However the walk ends, the marked pairs leave the list and removals act at once again.
    struct WalkEnd {
        Impl& I;
        ~WalkEnd() {
            I.delivering = false;
            std::erase_if(I.current, [](const Pair& p) { return p.ended; });
            I.previous.clear();
        }
    } walk_end{*this};
    delivering = true;
    // The pairs of the step before name only colliders that were there when this pass began (those that
    // went since were taken off the list as they went); only a report that made one go can leave a
    // vanished pair naming a collider that is no more.
    const std::uint64_t dropped_before = colliders_dropped;
    if (same) {
        for (std::size_t j = 0; j < current.size(); ++j)
            if (Pair& p = current[j]; p.trigger && !p.ended) report(p, Report::TriggerStay, {});
        deliver_queued_exits();
        return;
    }
    std::size_t i = 0, j = 0;
    while (i < previous.size() || j < current.size()) {
        bool take_prev = j >= current.size() || (i < previous.size() && previous[i] < current[j]);
        bool take_now = i >= previous.size() || (j < current.size() && current[j] < previous[i]);
        if (take_prev) {
            Pair& p = previous[i++];
            // Colliders that went away already sent their exits when they went.
            if (colliders_dropped != dropped_before && (!shapes.count(p.a) || !shapes.count(p.b))) continue;
            Vec3 rel = velocity_of(*this, *p.a, false) - velocity_of(*this, *p.b, false);
            report(p, p.trigger ? Report::TriggerExit : Report::CollisionExit, rel);
        } else if (take_now) {
            Pair& p = current[j++];
            if (p.ended) continue;
            Vec3 rel = velocity_of(*this, *p.a, true) - velocity_of(*this, *p.b, true);
            p.entered = true;
            report(p, p.trigger ? Report::TriggerEnter : Report::CollisionEnter, rel);
        } else {
            Pair& p = current[j++];
            ++i;
            if (p.trigger && !p.ended) report(p, Report::TriggerStay, {});
        }
    }
    // Colliders switched off by this step's reports end their pairs now, once the walk is over.
    deliver_queued_exits();
}
} // namespace eng
