#include "platform/frontend/overlays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ads/ads.h"
#include "platform/core/world.h"
#include "platform/minimap/minimap.h"
#include "platform/prefs/prefs.h"
#include "platform/roads/road_world.h"

namespace eng {
namespace {
constexpr float kMinimapDefaultPixels = 200; // side of a minimap without its own interface rectangle
constexpr Color kMinimapBack{0.05f, 0.08f, 0.11f, 0.75f};
constexpr Color kMinimapRoadHint{0.3f, 0.35f, 0.4f, 0.9f};
constexpr Color kMinimapRoad{0.55f, 0.58f, 0.62f, 1};
constexpr float kMinimapRoadMinPixels = 2; // a lane drawn narrower than this would flicker away
constexpr Color kAdShade{0, 0, 0, 0.7f};
constexpr const char* kBannerLine = "Driving School Pro - drive further!";
} // namespace

void Overlays::draw(World& world, UiCanvas& c, const std::vector<UiBox>& boxes, int width, int height) {
    draw_minimap(world, c, boxes, width, height, nullptr);
    draw_ads(world, c, width, height);
    draw_save_notice(world, c, width, height);
}

// Said once each time saving stops working, on top of everything: the player should know that progress
// made now will not be there next time (the log line alone reaches nobody at the wheel). Gone as soon as
// saving works again, since what waited in memory is then saved too.
void Overlays::draw_save_notice(World& world, UiCanvas& c, int width, int height) {
    const PrefStore& prefs = world.prefs();
    const std::string& reason = prefs.cannot_save_reason();
    if (reason.empty()) return;
    const double now = world.time().real_time;
    if (&prefs != save_notice_store_ || prefs.times_saving_failed() != save_notice_times_) {
        save_notice_store_ = &prefs;
        save_notice_times_ = prefs.times_saving_failed();
        save_notice_from_ = now;
    }
    if (now - save_notice_from_ > kSaveNoticeSeconds) return;
    const float h = std::max(36.0f, float(height) * 0.07f);
    c.rect(0, 0, float(width), h, Color{0.55f, 0.08f, 0.06f, 0.92f}, 0);
    c.text(0, 0, float(width), h, "progress cannot be saved: " + reason, h * 0.45f, Color::white(), 1);
}

void Overlays::draw_in_box(World& world, UiCanvas& c, const std::vector<UiBox>& boxes, const UiBox& box,
                           int width, int height) {
    if (box.object && box.object->get_component<MinimapView>())
        draw_minimap(world, c, boxes, width, height, box.object);
}

void Overlays::draw_minimap(World& world, UiCanvas& c, const std::vector<UiBox>& boxes, int width, int,
                            const Object* only) {
    for (MinimapView* view : world.find_components<MinimapView>()) {
        if (!view->enabled()) continue;
        // A map with a place in the interface is drawn there, in the interface's order, so what is
        // drawn over it (an advert's cover) hides it; one without a place comes over everything.
        bool placed = false;
        for (auto& b : boxes)
            placed = placed || b.object == &view->object();
        if (only ? &view->object() != only : placed) continue;
        Object* follow = view->follow.get();
        if (!follow && !world.config().player_tag.empty())
            follow = world.find_with_tag(world.config().player_tag);
        if (!follow) continue;
        UiBox box{nullptr,
                  float(width) - kMinimapDefaultPixels - 20,
                  100,
                  float(width) - 20,
                  100 + kMinimapDefaultPixels,
                  1};
        for (auto& b : boxes)
            if (b.object == &view->object()) box = b;
        float w = box.x1 - box.x0, h = box.y1 - box.y0;
        float cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
        c.rect(box.x0, box.y0, box.x1, box.y1, kMinimapBack, 8);
        float px_per_m = std::min(w, h) / std::max(1.0f, view->range);
        Vec3 centre = follow->position();
        // With the map turning under the car, the car's heading is always up.
        Vec3 f = follow->forward();
        float heading = view->rotate_with_follow ? std::atan2(f.x, f.z) : 0.0f;
        float ch = std::cos(heading), sh = std::sin(heading);
        auto to_map = [&](Vec3 p, float& x, float& y) {
            float dx = p.x - centre.x, dz = p.z - centre.z;
            float rx = dx * ch - dz * sh, rz = dx * sh + dz * ch;
            x = cx + rx * px_per_m, y = cy - rz * px_per_m;
            return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
        };
        c.push_clip(box.x0, box.y0, box.x1, box.y1);
        draw_roads(world, c, to_map, view->range, centre, px_per_m);
        c.pop_clip();
        c.frame(box.x0, box.y0, box.x1, box.y1, Color::grey(0.85f), 2);
        // A faint cross marks the map's north so a turning map is still readable.
        float nx, ny;
        to_map(centre + Vec3{0, 0, view->range * 0.4f}, nx, ny);
        c.circle(nx, ny, 3, kMinimapRoadHint);
        for (MinimapMarker* m : Minimap::live_markers()) {
            float x, y;
            if (!to_map(m->object().position(), x, y)) continue;
            float s = m->size * (w / kMinimapDefaultPixels) / 2;
            if (!m->sprite.empty())
                c.sprite(x - s, y - s, x + s, y + s, m->sprite.name, m->color);
            else
                c.circle(x, y, s * 0.6f, m->color);
        }
        // The car itself: an arrow pointing where it drives.
        float a = view->rotate_with_follow ? 0.0f : heading;
        auto rot = [&](float lx, float ly) {
            return Vec2{cx + lx * std::cos(a) - ly * std::sin(a), cy + lx * std::sin(a) + ly * std::cos(a)};
        };
        c.triangle(rot(0, -9), rot(6, 7), rot(-6, 7), Color{1, 0.85f, 0.2f, 1});
    }
}

// The roads of every generated place in the scene, as wide as they are, turned and centred with the map.
// Only roads with a point within the map's reach are drawn; the canvas clips them to the map's frame.
void Overlays::draw_roads(World& world, UiCanvas& c, const std::function<bool(Vec3, float&, float&)>& to_map,
                          float range, Vec3 centre, float px_per_m) {
    const float reach = range; // m: the map is `range` across, so its corners are nearer than this
    std::vector<Vec2> line;
    for (RoadWorld* place : world.find_components<RoadWorld>()) {
        if (!place->loaded()) continue;
        for (const RoadWorld::Shape& shape : place->minimap_shapes()) {
            bool near = false;
            for (std::size_t i = 0; i < shape.points.size() && !near; ++i) {
                Vec2 p = shape.points[i];
                // A long straight passes the map with its ends far off: test the segment, not its points.
                Vec2 q = i + 1 < shape.points.size() ? shape.points[i + 1] : p;
                Vec2 ab{q.x - p.x, q.y - p.y};
                float len2 = ab.x * ab.x + ab.y * ab.y;
                float u = len2 > 0 ? std::clamp(((centre.x - p.x) * ab.x + (centre.z - p.y) * ab.y) / len2,
                                                0.0f, 1.0f)
                                   : 0;
                float dx = p.x + ab.x * u - centre.x, dz = p.y + ab.y * u - centre.z;
                near = dx * dx + dz * dz < reach * reach;
            }
            if (!near) continue;
            line.clear();
            for (Vec2 p : shape.points) {
                float x, y;
                to_map({p.x, 0, p.y}, x, y);
                line.push_back({x, y});
            }
            c.polyline(line, kMinimapRoad, std::max(kMinimapRoadMinPixels, shape.width * px_per_m));
        }
    }
}

HouseAds* Overlays::house_ads(World& world) {
    const std::shared_ptr<AdsNetwork>& now = world.ads_network;
    // The same network while the one seen is held by the world (its control block cannot be reused
    // while this weak reference lives, so no new network can pass for it).
    const bool same = now.get() == raw_seen_ && !network_seen_.owner_before(now) &&
                      !now.owner_before(network_seen_) && (now != nullptr) == !network_seen_.expired();
    if (!same) {
        network_seen_ = now;
        raw_seen_ = now.get();
        house_ = dynamic_cast<HouseAds*>(now.get());
    }
    return house_;
}

void Overlays::draw_ads(World& world, UiCanvas& c, int width, int height) {
    ad_shown_ = false;
    banners_.clear();
    auto* house = house_ads(world);
    if (!house) return;
    HouseAdsView v = house->view();
    float dp = float(height) / kScreenHeightDp;
    int sw = int(float(width) / dp), sh = int(float(height) / dp);
    for (auto& b : v.banners) {
        if (!b.drawn()) continue;
        AdRect r = place_banner(b.size, b.position, sw, sh);
        Area a{float(r.x) * dp, float(r.y) * dp, float(r.x + r.width) * dp, float(r.y + r.height) * dp};
        c.rect(a.x0, a.y0, a.x1, a.y1, Color{0.98f, 0.98f, 0.95f, 1}, 0);
        c.frame(a.x0, a.y0, a.x1, a.y1, Color{0.85f, 0.6f, 0.1f, 1}, 2);
        // The line is sized to fit the banner's width as well as its height.
        float px = std::min((a.y1 - a.y0) * 0.45f, (a.x1 - a.x0) / (float(std::strlen(kBannerLine)) * 0.6f));
        c.text(a.x0, a.y0, a.x1, a.y1, kBannerLine, px, Color::black(), 1);
        banners_.push_back({b.ad_id, a});
    }
    if (v.current) {
        ad_shown_ = true;
        c.rect(0, 0, float(width), float(height), kAdShade, 0);
        float mw = float(width) * 0.7f, mh = float(height) * 0.7f;
        panel_ = {(float(width) - mw) / 2, (float(height) - mh) / 2, (float(width) + mw) / 2,
                  (float(height) + mh) / 2};
        c.rect(panel_.x0, panel_.y0, panel_.x1, panel_.y1, Color{0.12f, 0.35f, 0.62f, 1}, 12);
        const HouseFullScreenAd& ad = *v.current;
        float cs = std::max(48.0f, mh * 0.12f);
        close_ = {panel_.x1 - cs - 12, panel_.y0 + 12, panel_.x1 - 12, panel_.y0 + 12 + cs};
        if (!ad.rewarded()) {
            c.text(panel_.x0, panel_.y0, panel_.x1, panel_.y0 + mh * 0.6f, "Driving School\nthe full course",
                   mh * 0.09f, Color::white(), 1);
            if (ad.closable())
                draw_close(c, cs, "X", Color::white(), Color::black());
            else
                draw_close(c, cs, std::to_string(int(std::ceil(ad.countdown_left))), Color{1, 1, 1, 0.35f},
                           Color::white());
        } else {
            draw_rewarded(c, ad, mw, mh, cs);
        }
    }
}

void Overlays::draw_close(UiCanvas& c, float size, const std::string& label, Color back, Color ink) {
    c.circle((close_.x0 + close_.x1) / 2, (close_.y0 + close_.y1) / 2, size / 2, back);
    c.text(close_.x0, close_.y0, close_.x1, close_.y1, label, size * (label.size() > 1 ? 0.55f : 0.6f), ink,
           1);
}

// The rewarded ad: what it is for, how long is left, and whether leaving now gives up the reward.
void Overlays::draw_rewarded(UiCanvas& c, const HouseFullScreenAd& ad, float mw, float mh, float cs) {
    const std::string headline = ad.reward_earned ? "Reward earned!" : "Watch to the end for your reward";
    c.text(panel_.x0, panel_.y0, panel_.x1, panel_.y0 + mh * 0.5f, headline, mh * 0.09f, Color::white(), 1);
    const float bar_x0 = panel_.x0 + mw * 0.1f, bar_x1 = panel_.x1 - mw * 0.1f;
    const float bar_y0 = panel_.y0 + mh * 0.62f, bar_y1 = bar_y0 + mh * 0.05f;
    const float done = ad.duration > 0 ? clamp01(1 - ad.countdown_left / ad.duration) : 1.0f;
    c.rect(bar_x0, bar_y0, bar_x1, bar_y1, Color{1, 1, 1, 0.25f}, 6);
    c.rect(bar_x0, bar_y0, bar_x0 + (bar_x1 - bar_x0) * done, bar_y1, Color{1, 0.8f, 0.2f, 1}, 6);
    const std::string status = ad.reward_earned
                                   ? "Close the advert to collect"
                                   : "Reward in " + std::to_string(int(std::ceil(ad.countdown_left))) + " s";
    c.text(panel_.x0, bar_y1 + mh * 0.03f, panel_.x1, bar_y1 + mh * 0.15f, status, mh * 0.06f, Color::white(),
           1);
    if (ad.reward_earned)
        draw_close(c, cs, "X", Color::white(), Color::black());
    else if (ad.closable()) {
        draw_close(c, cs, "X", Color{1, 1, 1, 0.6f}, Color::black());
        c.text(panel_.x0, panel_.y1 - mh * 0.12f, panel_.x1, panel_.y1 - mh * 0.03f,
               "Closing now gives up the reward", mh * 0.05f, Color{1, 1, 1, 0.8f}, 1);
    }
}

bool Overlays::key_down(World& world, const std::string& key) {
    if (!ad_shown_ || key != "Escape") return false;
    if (auto* house = house_ads(world)) house->dismiss_current();
    return true;
}

bool Overlays::pointer_down(World& world, float x, float y) {
    auto* house = house_ads(world);
    if (!house) return false;
    if (ad_shown_) {
        if (close_.contains(x, y)) house->close_current();
        return true; // a full-screen ad takes every press
    }
    for (auto& [id, a] : banners_)
        if (a.contains(x, y)) {
            house->click_banner(id);
            return true;
        }
    return false;
}

} // namespace eng
