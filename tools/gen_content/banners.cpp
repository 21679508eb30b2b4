// Banner pictures of the fictional games the shipped cross-promotion feed advertises: a wide card
// with a sky, a road, the game's vehicle and its title, so a new player sees real banners with no
// network. The feed itself is content/crosspromo/ad/1.json.
#include "canvas.h"
#include "content.h"
#include "glyphs.h"

namespace gen {
namespace {

constexpr int kBannerWidth = 480; // pixels; 3:1, the shape of the garage and panel banner places
constexpr int kBannerHeight = 160;
constexpr float kTitleLeft = 206, kTitleRight = 462; // pixels: the title's room right of the vehicle
const Color kInk = rgb(0x17202B);
const Color kWhite = rgb(0xFFFFFF);

enum class Vehicle { Taxi, Bus, Truck, Moto, Ship, Train, Police };

// The title is a borrowed pointer, so it must outlive the copies of this struct held by the
// picture makers; string literals do.
struct BannerStyle {
    const char* title;
    Color sky_top, sky_bottom, body;
    Vehicle vehicle;
};

void wheel(Canvas& c, Vec2 at, float r) {
    c.fill(circle(at, r), kInk);
    c.fill(circle(at, r * 0.45f), rgb(0xB0BEC5));
}

// The vehicle stands on the road line at y = 132, its middle at x.
void vehicle(Canvas& c, Vehicle v, float x, Color body) {
    // Parts are placed upwards from this line, and later fills cover earlier ones, so the order of
    // calls is the stacking order. rounded_box() takes half sizes: {62, 16} around road - 22 is a
    // body 124 wide, from y = 94 to 126.
    const float road = 132;
    switch (v) {
    case Vehicle::Taxi:
    case Vehicle::Police: {
        c.shadow(rounded_box({x, road - 22}, {62, 16}, 8), {0, 3}, 5, 0.35f);
        c.fill(rounded_box({x, road - 22}, {62, 16}, 8), body);
        c.fill(rounded_box({x - 4, road - 44}, {36, 12}, 8), body);
        c.fill(rounded_box({x - 4, road - 44}, {30, 8}, 5), rgb(0xBFE3FF));
        // Both cars share the body and cabin above; only what sits on the roof and the white
        // stripe differ.
        if (v == Vehicle::Police) {
            c.fill(rounded_box({x - 12, road - 60}, {7, 4}, 2), rgb(0xF0483E));
            c.fill(rounded_box({x + 4, road - 60}, {7, 4}, 2), rgb(0x2F7BFF));
            c.fill(rounded_box({x, road - 22}, {62, 4}, 2), kWhite);
        } else {
            c.fill(rounded_box({x - 4, road - 60}, {12, 4}, 2), rgb(0xFFF3B0));
        }
        // With its centre at y = 126 and radius 12 the wheel spans 114 to 138, so it overlaps the
        // body and dips into the road strip that starts at 132.
        wheel(c, {x - 38, road - 6}, 12);
        wheel(c, {x + 38, road - 6}, 12);
        break;
    }
    case Vehicle::Bus:
        c.shadow(rounded_box({x, road - 34}, {74, 28}, 8), {0, 3}, 5, 0.35f);
        c.fill(rounded_box({x, road - 34}, {74, 28}, 8), body);
        // The middles run from x - 56 to x + 48 in steps of 26; each window is 18 wide, which
        // leaves gaps of 8.
        for (int k = 0; k < 5; ++k)
            c.fill(rounded_box({x - 56 + 26.0f * float(k), road - 44}, {9, 9}, 3), rgb(0xBFE3FF));
        wheel(c, {x - 46, road - 6}, 12);
        wheel(c, {x + 46, road - 6}, 12);
        break;
    case Vehicle::Truck:
        c.shadow(rounded_box({x - 14, road - 36}, {50, 30}, 4), {0, 3}, 5, 0.35f);
        c.fill(rounded_box({x - 14, road - 36}, {50, 30}, 4), rgb(0xECEFF1));
        c.fill(rounded_box({x + 52, road - 28}, {18, 22}, 6), body);
        c.fill(rounded_box({x + 56, road - 38}, {10, 8}, 3), rgb(0xBFE3FF));
        wheel(c, {x - 44, road - 6}, 12);
        wheel(c, {x + 2, road - 6}, 12);
        wheel(c, {x + 52, road - 6}, 12);
        break;
    case Vehicle::Moto:
        // The wheels come first so that the ends of the frame, which meet at their centres, lie
        // over the hubs.
        wheel(c, {x - 34, road - 16}, 18);
        wheel(c, {x + 34, road - 16}, 18);
        c.fill(polyline({{x - 34, road - 16}, {x - 6, road - 40}, {x + 22, road - 40}, {x + 34, road - 16}}, 8),
               body);
        c.fill(segment({x + 18, road - 40}, {x + 26, road - 58}, 6), kInk);
        c.fill(circle({x - 4, road - 62}, 12), body);
        break;
    case Vehicle::Ship:
        // The translucent water goes down before the hull. It starts at y = 128 and the hull ends
        // at 132, so the hull covers its top edge and seems to sit in it.
        c.fill(rounded_box({x, road + 6}, {90, 10}, 4), rgb(0x1E88E5, 0.6f));
        c.fill(polygon({{x - 80, road - 30}, {x + 80, road - 30}, {x + 64, road}, {x - 64, road}}), body);
        for (int k = 0; k < 4; ++k)
            c.fill(rounded_box({x - 48 + 30.0f * float(k), road - 42}, {12, 10}, 2),
                   k % 2 ? rgb(0xFFB300) : rgb(0x43A047));
        c.fill(rounded_box({x + 58, road - 52}, {10, 22}, 2), kWhite);
        break;
    case Vehicle::Train:
        c.shadow(rounded_box({x, road - 30}, {80, 24}, 12), {0, 3}, 5, 0.35f);
        c.fill(rounded_box({x, road - 30}, {80, 24}, 12), body);
        c.fill(rounded_box({x + 56, road - 36}, {16, 10}, 5), rgb(0xBFE3FF));
        // The last of these windows ends at x + 28, clear of the front one, which starts at x +
        // 40.
        for (int k = 0; k < 3; ++k)
            c.fill(rounded_box({x - 50 + 34.0f * float(k), road - 36}, {10, 8}, 3), rgb(0xBFE3FF));
        c.fill(rounded_box({x, road - 8}, {80, 3}, 1), kInk);
        break;
    }
}

// Paints from back to front: sky, road, vehicle, title, play sign, and the frame last so that it
// lies over whatever reaches the card's edge.
eng::Picture banner(const BannerStyle& s) {
    Canvas c(kBannerWidth, kBannerHeight);
    // The card stops 2 pixels short of the picture on each side. The frame is a band of 3 centred
    // on that edge, so it reaches 1.5 pixels outwards and still fits.
    const Shape card = rounded_box(c.centre(), {kBannerWidth * 0.5f - 2, kBannerHeight * 0.5f - 2}, 16);
    // The gradient ends at 132, where the road strip begins, so its whole range is visible above
    // the road.
    c.fill(card, vertical_gradient(0, s.sky_top, 132, s.sky_bottom));
    // The road, with its dashed centre line.
    c.fill(intersect(card, rounded_box({kBannerWidth * 0.5f, 148}, {kBannerWidth * 0.5f, 16}, 0)), rgb(0x3A424B));
    for (int k = 0; k < 8; ++k)
        c.fill(rounded_box({20.0f + 64.0f * float(k), 148}, {14, 2}, 1), rgb(0xFFFFFF, 0.8f));
    vehicle(c, s.vehicle, 100, s.body);
    // The title on the right, and a play sign below it.
    TextStyle words{.height = 30, .thickness = 8, .spacing = 0.22f};
    const float room = kTitleRight - kTitleLeft;
    // Height and thickness shrink by one factor, which keeps the weight of the strokes in
    // proportion. The room is 256 pixels, so a title 320 wide is scaled by 0.8 to height 24 and
    // thickness 6.4; a title that fits is never enlarged.
    if (const float w = text_width(s.title, words); w > room) {
        words.height *= room / w;
        words.thickness *= room / w;
    }
    const Vec2 title{(kTitleLeft + kTitleRight) * 0.5f, 54};
    // The grown ink copy must be drawn first: the white letters then cover its middle and leave a
    // dark rim of 4 pixels.
    c.fill(grow(text_shape(s.title, title, words), 4), kInk);
    c.fill(text_shape(s.title, title, words), kWhite);
    const Vec2 play{title.x, 104};
    c.shadow(circle(play, 18), {0, 2}, 4, 0.4f);
    c.fill(circle(play, 18), rgb(0x34D27B));
    // The tip reaches 10 pixels right but the back only 6 left, which puts the triangle's centroid
    // within a pixel of the circle's middle.
    c.fill(polygon({{play.x - 6, play.y - 9}, {play.x + 10, play.y}, {play.x - 6, play.y + 9}}), kWhite);
    c.fill(outline(card, 3), rgb(0xFFFFFF, 0.9f));
    return c.picture();
}

} // namespace

std::vector<PictureMaker> banners() {
    const BannerStyle styles[] = {
        {"TAXI RUSH", rgb(0xFFD54F), rgb(0xFFF8E1), rgb(0xFBC02D), Vehicle::Taxi},
        {"BUS PARK", rgb(0x4FC3F7), rgb(0xE1F5FE), rgb(0xE53935), Vehicle::Bus},
        {"TRUCK HAUL", rgb(0xFF8A65), rgb(0xFFE0B2), rgb(0x1565C0), Vehicle::Truck},
        {"MOTO CROSS", rgb(0x81C784), rgb(0xE8F5E9), rgb(0xF4511E), Vehicle::Moto},
        {"CARGO SHIP", rgb(0x4DD0E1), rgb(0xE0F7FA), rgb(0x37474F), Vehicle::Ship},
        {"TRAIN RUN", rgb(0xBA68C8), rgb(0xF3E5F5), rgb(0x00897B), Vehicle::Train},
        {"POLICE CHASE", rgb(0x5C6BC0), rgb(0xC5CAE9), rgb(0x263238), Vehicle::Police},
    };
    // Matched to the styles by index, and the loop below counts the styles, so a new banner needs
    // an entry at the same place in both arrays.
    const char* names[] = {"taxi_rush", "bus_park", "truck_haul", "moto_cross", "cargo_ship", "train_run",
                           "police_chase"};
    // Nothing is painted here. Each lambda holds its own copy of a style because the local array
    // is gone by the time it is called.
    std::vector<PictureMaker> list;
    for (std::size_t i = 0; i < std::size(styles); ++i)
        list.push_back({names[i], [s = styles[i]] { return banner(s); }});
    return list;
}

} // namespace gen
