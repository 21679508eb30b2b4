// What the front end draws over the scene's own interface: the minimap from the live markers, the
// house ads network's full-screen panel (with its countdown and close control) and banners, and a notice
// when this session's progress cannot be saved.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uidraw/ui_draw.h"

namespace eng {

class World;
class AdsNetwork;
class HouseAds;
class PrefStore;
struct HouseFullScreenAd;

class Overlays {
public:
    // Density-independent pixels of the ads network per window pixel row: a phone held sideways is
    // about 400 dp tall, so banners keep their share of the screen on any window.
    static constexpr float kScreenHeightDp = 400;
    // Real seconds the "progress cannot be saved" notice stays up each time saving stops working.
    static constexpr double kSaveNoticeSeconds = 8;

    // What has no place of its own in the interface: a minimap without a rectangle, then the ads.
    void draw(World& world, UiCanvas& c, const std::vector<UiBox>& boxes, int width, int height);
    // What belongs to one laid-out box (a minimap with its rectangle), drawn right after that box.
    void draw_in_box(World& world, UiCanvas& c, const std::vector<UiBox>& boxes, const UiBox& box, int width,
                     int height);
    // True when the press landed on an ad (the interface below does not get it).
    bool pointer_down(World& world, float x, float y);
    // True when the key was for the ad on screen: Escape leaves it (a rewarded ad then earns nothing).
    bool key_down(World& world, const std::string& key);

    // Where the last frame drew the ad controls (window pixels), for tests and the pointer.
    struct Area {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
    };
    bool ad_shown() const { return ad_shown_; }
    const Area& close_area() const { return close_; }

private:
    // Every enabled minimap, or only the one on `only` (null: those without a laid-out box).
    void draw_minimap(World& world, UiCanvas& c, const std::vector<UiBox>& boxes, int width, int height,
                      const Object* only);
    void draw_roads(World& world, UiCanvas& c, const std::function<bool(Vec3, float&, float&)>& to_map,
                    float range, Vec3 centre, float px_per_m);
    void draw_ads(World& world, UiCanvas& c, int width, int height);
    void draw_rewarded(UiCanvas& c, const HouseFullScreenAd& ad, float mw, float mh, float cs);
    void draw_close(UiCanvas& c, float size, const std::string& label, Color back, Color ink);
    void draw_save_notice(World& world, UiCanvas& c, int width, int height);
    // The world's ads network as the house network it is, or null: cast once per network installed,
    // not every frame.
    HouseAds* house_ads(World& world);

    std::weak_ptr<AdsNetwork> network_seen_;
    const AdsNetwork* raw_seen_ = nullptr;
    HouseAds* house_ = nullptr;
    bool ad_shown_ = false;
    double save_notice_from_ = -1;                 // real time the notice showed for this failure
    const PrefStore* save_notice_store_ = nullptr; // the store and its failure the notice is about
    std::uint32_t save_notice_times_ = 0;
    Area close_, panel_;
    std::vector<std::pair<std::uint64_t, Area>> banners_;
};

} // namespace eng
