// The menu screens and the eight car bodies, written as templates (content/prefabs/menu_*.json) and
// models (content/models/car_body_N.json). The scene files place the templates, so what other parts of
// the game add to a menu scene lives in the scene file and survives a regeneration of the layout here.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content.h"
#include "controls_page.h"
#include "menu_blocks.h"

namespace gen {
namespace {

using namespace menu_blocks;

// Given as the Image colour of the panel_background picture, in place of panel_box()'s white
// default.
const std::string kPanelBlue = "#17324f";
const std::string kBackground = "#1d2b3a";

// ---- the first screen ----

J first_screen() {
    const std::string self = "@.";
    J stars = J::array();
    J star_refs = J::array();
    // Counts from 1 because i is also the number of stars sent to RateUsPanel. The centres run
    // -240, -120, 0, 120, 240, so the row is symmetric about the card's middle.
    for (int i = 1; i <= 5; ++i) {
        const std::string id = "star" + std::to_string(i);
        stars.push_back(with_id(
            object("Star" + std::to_string(i),
                   {{"Rect", centred(-240.0f + 120.0f * (i - 1), 10, 96, 96)},
                    {"Image", {{"sprite", "star_grey"}, {"color", "#ffffff"}}},
                    {"Button", {{"on_click", {call(self, "AdsPersonlize", "RateUsPanel", i)}}}}}),
            id));
        // The list keeps the order of the arguments: entry 0 is star1, whose click sends 1.
        star_refs.push_back("@" + id);
    }
    J rate_us = with_id(
        inactive(panel_box("RateUsPanel", centred(0, 0, 760, 430),
                           {label("Heading", centred(0, 160, 680, 50), "Enjoying Driving School?", 36),
                            label("Ask", centred(0, 105, 680, 40), "Tap a star to rate the game.", 24),
                            object("Stars", {{"Rect", centred(0, 0, 680, 120)}}, stars),
                            with_id(inactive(label("ThankYou", centred(0, -90, 680, 40), "Thanks for your feedback!", 26,
                                                   "#ffe066")),
                                    "thanks"),
                            as_back(button("NotNow", centred(0, -160, 240, 64), "Not now", 26,
                                           {call(self, "AdsPersonlize", "NotNow")}))},
                           kPanelBlue)),
        "rateUs");

    auto choice = [&](const std::string& name, float x, const std::string& caption, const std::string& op,
                      const std::string& bar_id, bool marked) {
        // Anchored to the button's lower edge with its centre 14 units below it, so the 10-unit
        // bar runs from 9 to 19 units under the button.
        J mark = with_id(object("Mark", {{"Rect", rect(0.5f, 0, 0, -14, 340, 10)}, {"Image", {{"color", "#ffe066"}}}}),
                         bar_id);
        // The marked answer has to agree with the text shown at the start: the non-personalised
        // bar is visible and so is DeclineText, while AcceptText is inactive.
        if (!marked) mark = inactive(mark);
        // merged() swaps the entire children list, so the Label that button() made has to be
        // written again beside the mark.
        return merged(button(name, centred(x, 50, 380, 96), caption, 26, {call(self, "AdsPersonlize", op)}),
                      {{"children", {label("Label", stretch(), caption, 26), mark}}});
    };
    // The screen and the AdPanel inside it are both inactive, so activating the screen alone would
    // not yet show the question; AdsPersonlize gets both, as screenObject and AdPanel. The
    // Continue button's components are replaced as a whole, which leaves its Image a flat red
    // without a sprite and its Button without the interactable and disabled_sprite entries. A
    // green for the same button goes to the component as continueBgGenuineClr.
    J consent = with_id(
        inactive(object(
            "ConsentScreen", {{"Rect", stretch()}},
            {with_id(inactive(panel_box(
                         "AdPanel", centred(0, -20, 940, 560),
                         {label("Heading", centred(0, 220, 860, 50), "Your data, your choice", 38),
                          label("Explain", centred(0, 160, 860, 40), "Adverts keep the game free. How should they be chosen?",
                                24),
                          choice("Personalised", -210, "Personalised ads", "PersonalisedadsSet", "personalisedBar", false),
                          choice("NonPersonalised", 210, "Non-personalised ads", "UnPersonalisedadsSet",
                                 "unpersonalisedBar", true),
                          with_id(inactive(label("AcceptText", centred(0, -50, 860, 40),
                                                 "Adverts will be chosen to match your interests.", 24, "#bfe8c8")),
                                  "acceptText"),
                          with_id(label("DeclineText", centred(0, -50, 860, 40),
                                        "Adverts will not use your interests.", 24, "#ffd0d0"),
                                  "declineText"),
                          with_id(merged(button("Continue", centred(0, -140, 320, 84), "Continue", 30,
                                         {call(self, "AdsPersonlize", "Continue")}, true, ""),
                                      {{"components",
                                                {{"Rect", centred(0, -140, 320, 84)},
                                                 {"Image", {{"color", "#ff0000"}}},
                                                 {"Button",
                                                  {{"on_click", {call(self, "AdsPersonlize", "Continue")}},
                                                   {"pressed_sprite", "button_pressed"}}}}}}),
                                  "continueBg"),
                          button("Privacy", centred(0, -230, 280, 50), "Privacy policy", 22,
                                 {call(self, "AdsPersonlize", "OnClickPrivacyPolicy")})},
                         kPanelBlue)),
                     "adPanel")})),
        "screen");

    J loading = with_id(inactive(object("LoadingBar", {{"Rect", rect(0.5f, 0, 0, 70, 520, 60)}, {"Image", {{"color", "#0b1622cc"}}}},
                                        {label("LoadingText", stretch(), "Loading...", 30)})),
                        "loadingBar");

    // The keys are the field names written to the template, odd spellings included. Changing one
    // here renames the field in the JSON, so whatever reads AdsPersonlize has to change with it.
    // Objects go in as "@" references, sprites and colours as plain strings.
    J ads{{"screenObject", "@screen"},
          {"AdPanel", "@adPanel"},
          {"Personlisedbar", "@personalisedBar"},
          {"Unpersonlisedbar", "@unpersonalisedBar"},
          {"AcceptText", "@acceptText"},
          {"DeclineText", "@declineText"},
          {"continueBg", "@continueBg"},
          {"continueBgGenuineClr", "#2e9e4f"},
          {"rateUsPanel", "@rateUs"},
          {"rateUsSTarBtnz", star_refs},
          {"yellowStarSprite", "star_yellow"},
          {"thankxForFeedBackText", "@thanks"},
          {"loadingBar", "@loadingBar"},
          {"gameTitle", "Driving School"}};
    return object("FirstScreen",
                  {{"AdsPersonlize", ads}, {"QualityAdjustment", J::object()}},
                  {camera(0, 2, -10, 0),
                   canvas("FirstScreenCanvas",
                          {backdrop(kBackground),
                           object("Logo", {{"Rect", rect(0, 1, 80, -80, 120, 120)},
                                           {"Image", {{"sprite", "logo"}, {"color", "#ffffff"}}}}),
                           consent, rate_us, loading})});
}

// ---- the car bodies ----

struct Body {
    // Does not reach the output: body_model() leaves it out, and the file name comes from the
    // position in bodies().
    std::string name;
    float length, width, height; // lower body, m
    // The cabin's ends lie at cabin_offset plus and minus half of cabin_length, measured from the
    // middle of the car.
    float cabin_length, cabin_height, cabin_offset; // cabin box; offset along the car, + forward
    // From here on the fields have defaults, so an entry in bodies() can stop early. The entries
    // are positional: a field inserted in the middle would shift the values of those that reach
    // past it.
    float bed = 0;     // open load bed behind the cabin (pickup), m
    bool spoiler = false;
    bool roof_rails = false;
    bool taxi_sign = false;
    bool bull_bar = false;
};

// The rotation key is written only when a rotation is given, so an unrotated part has none.
J part(const std::string& mesh, std::vector<float> pos, std::vector<float> scale, const std::string& color,
       std::vector<float> rot = {}) {
    J p{{"mesh", mesh}, {"position", pos}};
    if (!rot.empty()) p["rotation"] = rot;
    p["scale"] = scale;
    p["color"] = color;
    return p;
}

// Assembles the car from boxes around an origin on the ground at the middle of its length, with x
// across, y up and z forward. For the sedan, height 0.6 gives top = 0.9, cabin height 0.55 gives
// cab_y = 1.175, and offset -0.25 with cabin length 2.1 puts the cabin between z = -1.3 and 0.8.
J body_model(const Body& b) {
    // Painted parts stay white in the model; the car's own colour is set on the renderer in
    // garage_car().
    const std::string paint = "#ffffff", glass = "#3a5670", trim = "#202328";
    const float base = 0.3f;                  // underside above the ground, m
    const float top = base + b.height;        // top of the lower body
    const float half = b.length / 2;
    const float cab_y = top + b.cabin_height / 2;
    const float cab_front = b.cabin_offset + b.cabin_length / 2;
    const float cab_back = b.cabin_offset - b.cabin_length / 2;
    J parts = J::array();
    parts.push_back(part("box", {0, base + b.height / 2, 0}, {b.width, b.height, b.length}, paint));
    // The cabin is 0.2 m narrower than the lower body, which leaves a shoulder of 0.1 m on each
    // side.
    parts.push_back(part("box", {0, cab_y, b.cabin_offset}, {b.width - 0.2f, b.cabin_height, b.cabin_length}, paint));
    // Glass: windscreen, rear window and both sides.
    parts.push_back(part("box", {0, cab_y, cab_front + 0.01f}, {b.width - 0.34f, b.cabin_height * 0.7f, 0.04f}, glass));
    // Like the windscreen, this pane is 0.04 m deep and centred 0.01 m outside the cabin, so it
    // stands out by 0.03 m. A pane flush with the cabin wall would share its plane and flicker.
    parts.push_back(part("box", {0, cab_y, cab_back - 0.01f}, {b.width - 0.34f, b.cabin_height * 0.65f, 0.04f}, glass));
    // Side panes begin at the cabin wall and stand out by their full 0.02 m. For the sedan the
    // wall is 0.9 - 0.1 = 0.80 m from the middle and the pane reaches 0.82 m.
    for (float side : {-1.0f, 1.0f})
        parts.push_back(part("box", {side * (b.width / 2 - 0.09f), cab_y + 0.02f, b.cabin_offset},
                             {0.02f, b.cabin_height * 0.62f, b.cabin_length - 0.3f}, glass));
    // Lamps.
    for (float side : {-1.0f, 1.0f}) {
        // Centred 0.01 m past the body's end with a depth of 0.03 m, a lamp sinks 0.005 m into the
        // body and shows 0.025 m of itself.
        parts.push_back(part("box", {side * (b.width / 2 - 0.3f), top - 0.12f, half + 0.01f}, {0.34f, 0.15f, 0.03f},
                             "#fff4c8"));
        parts.push_back(part("box", {side * (b.width / 2 - 0.28f), top - 0.1f, -half - 0.01f}, {0.3f, 0.14f, 0.03f},
                             "#b01010"));
    }
    // Bumpers.
    parts.push_back(part("box", {0, base + 0.1f, half + 0.05f}, {b.width, 0.18f, 0.1f}, trim));
    // Both bumpers begin at the body's end and reach 0.1 m beyond it, a figure that kPlateOut
    // further down has to exceed.
    parts.push_back(part("box", {0, base + 0.1f, -half - 0.05f}, {b.width, 0.18f, 0.1f}, trim));
    // The bed has to fit the rest of the car. The pickup's cabin ends at z = -0.2, its 2.0 m bed
    // runs from there to -2.2, and the 0.1 m tailgate fills what is left up to the body's end at
    // -2.3. A longer cabin, another offset or another body length needs a new bed value.
    if (b.bed > 0) {
        // The load bed: two side walls and a tailgate over the lower body behind the cabin.
        const float bed_mid = cab_back - b.bed / 2;
        for (float side : {-1.0f, 1.0f})
            parts.push_back(part("box", {side * (b.width / 2 - 0.05f), top + 0.2f, bed_mid}, {0.1f, 0.4f, b.bed}, paint));
        parts.push_back(part("box", {0, top + 0.2f, -half + 0.05f}, {b.width, 0.4f, 0.1f}, paint));
        // The floor rests on the body's top with 0.02 m of its own, so the surface seen between
        // the walls has the trim colour and not the paint.
        parts.push_back(part("box", {0, top + 0.01f, bed_mid}, {b.width - 0.2f, 0.02f, b.bed}, trim));
    }
    if (b.spoiler) {
        // The blade's underside lies 0.295 m above the body and the posts end at 0.31 m, so the
        // posts reach into the blade and no gap shows between them.
        parts.push_back(part("box", {0, top + 0.32f, -half + 0.2f}, {b.width - 0.1f, 0.05f, 0.35f}, trim));
        for (float side : {-1.0f, 1.0f})
            parts.push_back(part("box", {side * (b.width / 2 - 0.25f), top + 0.16f, -half + 0.2f}, {0.06f, 0.3f, 0.1f}, trim));
    }
    if (b.roof_rails)
        for (float side : {-1.0f, 1.0f})
            parts.push_back(part("box", {side * (b.width / 2 - 0.18f), top + b.cabin_height + 0.05f, b.cabin_offset},
                                 {0.06f, 0.08f, b.cabin_length - 0.2f}, trim));
    if (b.taxi_sign)
        parts.push_back(part("box", {0, top + b.cabin_height + 0.12f, b.cabin_offset}, {0.6f, 0.22f, 0.25f}, "#ffd21a"));
    if (b.bull_bar)
        parts.push_back(part("box", {0, base + 0.35f, half + 0.16f}, {b.width - 0.3f, 0.5f, 0.08f}, trim));
    return {{"parts", parts}};
}

// Bodies sit on the player car's wheel base (axles at ±1.3 m), so each fits the car that is driven.
std::vector<Body> bodies() {
    // The index ties several lists together: entry i is written as car_body_i.json and belongs to
    // kPaint[i], kPrices[i] and Car_i, so reordering the entries gives a car another one's colour
    // and price. garage_car() reads entries 0 to 7, so there must be at least eight. As an example
    // of the trailing values, the estate's 0, false, true, true means no bed, no spoiler, roof
    // rails and a taxi sign.
    return {
        {"sedan", 4.2f, 1.8f, 0.6f, 2.1f, 0.55f, -0.25f},
        {"hatchback", 3.7f, 1.75f, 0.62f, 2.2f, 0.6f, -0.55f, 0, false, true},
        {"sports", 4.4f, 1.9f, 0.45f, 1.6f, 0.42f, -0.45f, 0, true},
        {"suv", 4.5f, 1.95f, 0.8f, 2.7f, 0.7f, -0.45f, 0, false, true, false, true},
        {"pickup", 4.6f, 1.9f, 0.7f, 1.5f, 0.65f, 0.55f, 2.0f},
        {"van", 4.6f, 1.9f, 0.8f, 3.6f, 0.95f, -0.35f},
        {"coupe", 4.2f, 1.85f, 0.52f, 1.7f, 0.48f, -0.5f, 0, true},
        {"estate", 4.5f, 1.8f, 0.6f, 2.9f, 0.58f, -0.55f, 0, false, true, true},
    };
}

// Paint of each car, as in its picture (content/sprites/car_N.png).
const char* const kPaint[8] = {"#e53935", "#1e88e5", "#fdd835", "#43a047", "#eceff1", "#fb8c00", "#8e24aa", "#455a64"};
// The four swatches of each car's colour panel: its own paint first.
const char* const kSwatches[3] = {"#f5f5f5", "#212121", "#b0bec5"};

// ---- the garage ----

// Prices grow with the sum of a car's performance bars (their end values), so a better car costs more.
struct Price {
    // Two prices for the same car, one shown on each of the buy buttons in garage().
    int coins, credit;
};
// Indexed like bodies(); the first two cars cost nothing. There is no fixed rate between the
// columns: 100 coins stand beside 10000 credit, but 80 beside 7500 and 120 beside 12500, so both
// numbers have to be set by hand.
const Price kPrices[8] = {{0, 0}, {0, 0}, {100, 10000}, {80, 7500}, {120, 12500}, {80, 7500}, {50, 5000}, {90, 9000}};

// A number plate: a white board whose front face carries the player's name (the scene draws a text on
// an object outside the interface on the front face of the object's box). Larger than a real plate so
// the name reads from the garage camera.
constexpr float kPlateOut = 0.12f; // m in front of the body's end, clear of the bumper
// The text starts empty; garage() lists the plates under number_plate, which is how
// player_selection gets hold of them. Turning the rear plate by 180 degrees about y points its
// front face backwards, so the writing can be read from behind the car.
J plate(const std::string& name, float y, float z, bool back) {
    J p = object(name, {{"MeshRenderer", {{"mesh", "box"}, {"color", "#f4f4ee"}, {"cast_shadows", false}}},
                        {"Text", text_c("", 12, "#111111")}});
    p["tag"] = "text";
    p["position"] = {0, y, z};
    if (back) p["rotation"] = {0, 180, 0};
    p["scale"] = {0.62, 0.2, 0.02};
    return p;
}

// Body, wheels and plates hang under one object, so a car is shown, hidden or moved through its
// root alone. The ids carry the index: body3 is what colour panel 3 paints, while car3, plateF3
// and plateB3 are what garage() refers to.
J garage_car(int i) {
    J children = J::array();
    children.push_back(with_id(object("Body", {{"MeshRenderer", {{"mesh", "car_body_" + std::to_string(i)},
                                                                 {"color", kPaint[i]}}}}),
                               "body" + std::to_string(i)));
    const char* wheels[4] = {"wheel_fl", "wheel_fr", "wheel_rl", "wheel_rr"};
    for (int w = 0; w < 4; ++w) {
        J o = object(wheels[w], {{"MeshRenderer", {{"mesh", "wheel"}}}});
        // The conditions follow the order of the names: w % 2 picks the side and w < 2 the axle,
        // so w = 2 is wheel_rl at x = -0.82, z = -1.3. The positions do not depend on the body, so
        // a new body has to suit them.
        o["position"] = {w % 2 ? 0.82f : -0.82f, 0.34f, w < 2 ? 1.3f : -1.3f};
        children.push_back(o);
    }
    // Taken from the same entry that body_model() draws, so the plates follow the length of the
    // body. The sedan's front plate sits at z = 2.1 + 0.12 = 2.22.
    const float half = bodies()[i].length / 2;
    children.push_back(with_id(plate("plate_front", 0.45f, half + kPlateOut, false), "plateF" + std::to_string(i)));
    children.push_back(with_id(plate("plate_back", 0.45f, -half - kPlateOut, true), "plateB" + std::to_string(i)));
    J car = with_id(object("Car_" + std::to_string(i), J::object(), children), "car" + std::to_string(i));
    car["position"] = {0, 0.2f, 0};
    // Car 0 is the one that starts visible. colour_panel() follows the same rule and ArrowLeft
    // starts hidden, so another starting car means changing all three places.
    if (i != 0) car = inactive(car);
    return car;
}

// The swatch number is the click argument and also the position in "colors", so both are taken
// from one array. Swatch 2 of car 5 calls paint with 2 on colours5, where entry 2 is kSwatches[1],
// "#212121", because the car's own paint takes entry 0.
J colour_panel(int i) {
    J swatches = J::array();
    const std::string colours[4] = {kPaint[i], kSwatches[0], kSwatches[1], kSwatches[2]};
    // Centres at -84, -28, 28 and 84 with a width of 44 leave 12 units between neighbours.
    for (int s = 0; s < 4; ++s)
        swatches.push_back(object("Swatch" + std::to_string(s),
                                  {{"Rect", centred(-84.0f + 56.0f * s, -14, 44, 44)},
                                   {"Image", {{"color", colours[s]}}},
                                   {"Button", {{"on_click", {call("@colours" + std::to_string(i), "car_paint", "paint", s)}}}}}));
    J children = J::array();
    children.push_back(label("Caption", centred(0, 28, 240, 30), "Paint", 22));
    for (auto& s : swatches)
        children.push_back(s);
    // The panels of all the cars share this one spot in the lower right corner, so no more than
    // one of them should be active at a time. The paint is stored under a key with the car's
    // index, which keeps the cars' colours apart.
    J p = with_id(object("ColourPanel_" + std::to_string(i),
                         {{"Rect", rect(1, 0, -170, 150, 260, 110)},
                          {"Image", {{"sprite", "panel_background"}, {"color", kPanelBlue}}},
                          {"car_paint", {{"body", {"@body" + std::to_string(i)}},
                                         {"colors", colours},
                                         {"key", "car_colour_" + std::to_string(i)}}}},
                         children),
                  "colours" + std::to_string(i));
    if (i != 0) p = inactive(p);
    return p;
}

// The Fill object spans the whole track, and fill_amount, 0 at first, decides how much of it
// shows. That is why the id belongs to Fill and not to the bar as a whole; garage() hands it to
// player_selection.
J spec_bar(const std::string& name, const std::string& caption, float y, const std::string& id) {
    return object(name, {{"Rect", centred(0, y, 280, 40)}},
                  {label("Caption", rect(0, 0.5f, 55, 0, 100, 30), caption, 20, "#ffffff", 0),
                   object("Track", {{"Rect", rect(0, 0.5f, 195, 0, 160, 16)}, {"Image", {{"color", "#0b1622"}}}},
                          {with_id(object("Fill", {{"Rect", stretch()},
                                                   {"Image", {{"color", "#ffb300"}, {"filled", true}, {"fill_amount", 0}}}}),
                                   id)})});
}

// reward is what WatchAd receives, while reward_caption is only what the button shows, so changing
// "+10" alters the text and nothing else. The id goes to the amount, which reads "0" in the
// template.
J balance(const std::string& name, float x, const std::string& sprite, const std::string& id, const std::string& reward,
          const std::string& reward_caption) {
    return object(name, {{"Rect", rect(0, 1, x, -40, 250, 56)}, {"Image", {{"sprite", "panel_background"}, {"color", kPanelBlue}}}},
                  {object("Icon", {{"Rect", rect(0, 0.5f, 28, 0, 40, 40)}, {"Image", {{"sprite", sprite}, {"color", "#ffffff"}}}}),
                   with_id(label("Amount", rect(0, 0.5f, 105, 0, 100, 40), "0", 26, "#ffffff", 0), id),
                   button("Reward", rect(1, 0.5f, -35, 0, 58, 44), reward_caption, 18,
                          {call("@.", "player_selection", "WatchAd", reward)})});
}

// The id is used twice, on the card and in the hide call of its OK button, so a notice closes
// itself without help from another component. panel_box() has to be the innermost call, since
// as_modal() marks the Panel it makes.
J notice(const std::string& name, const std::string& id, const std::string& message) {
    return with_id(inactive(as_modal(panel_box(name, centred(0, 0, 560, 230),
                                               {label("Message", centred(0, 40, 500, 50), message, 28),
                                                as_back(button("Ok", centred(0, -55, 180, 60), "OK", 26,
                                                               {panel_hide("@" + id)}))},
                                               kPanelBlue))),
                   id);
}

// Nests three layers: the Settings object with setting_manager, the dimmed SettingsPanel that is
// shown and hidden, and the box with its tabs and pages. The click lists of the headers switch the
// pages. The colours of headers and choices are a separate matter: setting_manager gets those
// buttons and the pictures for both states through fields.
J settings_panel() {
    // Tab headers and their pages.
    auto tab = [](const std::string& name, float x, const std::string& caption, const std::string& id,
                  const std::string& op, const std::string& page, bool green) {
        // The order matters: the click hides the pages, the chosen one included, and shows the
        // chosen one last. With the show call earlier, a later hide would close the page again.
        J click = {call("@settings", "setting_manager", op), panel_hide("@page_gameplay"), panel_hide("@page_graphics"),
                   panel_hide("@page_misc")};
        // The controls tab is not among setting_manager's fields, so its two calls are added to
        // each of these headers.
        for (auto& c : controls_page_leave())
            click.push_back(c);
        click.push_back(panel_show("@" + page));
        // The header that starts green has to be the one whose page starts active. The two are set
        // separately: green here, and inactive() around the other pages.
        J b = button(name, rect(0.5f, 1, x, -96, 200, 56), caption, 24, click, true, green ? "button_green" : "button_white");
        b["children"][0]["components"]["Text"]["color"] = "#10243a";
        return with_id(b, id);
    };
    // No choice is marked in the template: all of them start white, and the green picture for a
    // chosen one is passed to setting_manager in fields.
    auto choice = [](const std::string& name, float x, float y, float w, const std::string& caption, const std::string& id,
                     const std::string& op) {
        J b = button(name, centred(x, y, w, 56), caption, 22, {call("@settings", "setting_manager", op)}, true, "button_white");
        b["children"][0]["components"]["Text"]["color"] = "#10243a";
        return with_id(b, id);
    };
    auto row_label = [](const std::string& s, float y) { return label("Row", centred(-300, y, 220, 40), s, 24, "#ffffff", 0); };
    // The range is 0 to 1; both sliders below start at 1, the upper end. The call is made whenever
    // the value changes, not just on release.
    auto slider = [](const std::string& name, float y, const std::string& id, const std::string& op, float value) {
        return with_id(object(name,
                              {{"Rect", centred(120, y, 460, 36)},
                               {"Slider", {{"min_value", 0}, {"max_value", 1}, {"value", value},
                                           {"on_value_changed", {call("@settings", "setting_manager", op)}}}}}),
                       id);
    };
    // Rows are 80 units apart, from 120 down to -120. The choices stand 170 apart, so buttons of
    // 160 leave a gap of 10.
    J gameplay_page = with_id(
        object("GameplayPage", {{"Rect", centred(0, -50, 860, 380)}, {"Panel", J::object()}},
               {row_label("Controls", 120), choice("Touch", 0, 120, 160, "Buttons", "s_touch", "controls_buttons"),
                choice("Steer", 170, 120, 160, "Wheel", "s_steer", "controls_steering"),
                choice("Tilt", 340, 120, 160, "Tilt", "s_tilt", "controls_gyro"), row_label("Speed unit", 40),
                choice("Mph", 0, 40, 160, "mph", "s_mph", "set_mhp"), choice("Kmh", 170, 40, 160, "km/h", "s_kmh", "set_kmh"),
                row_label("Traffic", -40), choice("Low", 0, -40, 160, "Low", "s_tlow", "low_traffic"),
                choice("Medium", 170, -40, 160, "Medium", "s_tmedium", "medium_traffic"),
                choice("High", 340, -40, 160, "High", "s_thigh", "high_traffic"), row_label("Tilt sensitivity", -120),
                slider("TiltSensitivity", -120, "s_tiltSlider", "tilt", 1),
                button("RestoreTilt", centred(-300, -170, 160, 40), "Reset tilt", 18,
                       {call("@settings", "setting_manager", "restore_tilt")})}),
        "page_gameplay");
    J graphics_page = with_id(
        inactive(object("GraphicsPage", {{"Rect", centred(0, -50, 860, 380)}, {"Panel", J::object()}},
                        {row_label("Quality", 80), choice("Low", -60, 80, 140, "Low", "s_glow", "graphics_settings_low"),
                         choice("Medium", 90, 80, 140, "Medium", "s_gmedium", "graphics_settings_medium"),
                         choice("High", 240, 80, 140, "High", "s_ghigh", "graphics_settings_high"),
                         choice("Ultra", 390, 80, 140, "Ultra", "s_gultra", "graphics_settings_ultra"),
                         row_label("Shadows", -20), choice("On", 0, -20, 160, "On", "s_shon", "shadows_on"),
                         choice("Off", 170, -20, 160, "Off", "s_shoff", "shadows_off")})),
        "page_graphics");
    // rating_offer sits on the page itself, hence the calls to "@page_misc". The other three
    // buttons call player_selection through "@.", which is found only because this panel is part
    // of the garage template, whose root carries that component.
    J misc_page = with_id(
        inactive(object("MiscPage", {{"Rect", centred(0, -50, 860, 380)}, {"Panel", J::object()},
                                          {"rating_offer", J::object()}},
                        {row_label("Volume", 100), slider("Volume", 100, "s_volume", "volume2", 1),
                         button("RateUs", centred(-220, -20, 200, 56), "Rate us", 22, {call("@.", "player_selection", "RateUs")}),
                         button("Privacy", centred(0, -20, 200, 56), "Privacy", 22,
                                {call("@.", "player_selection", "PrivacyPolicy")}),
                         button("MoreGames", centred(220, -20, 200, 56), "More games", 22,
                                {call("@.", "player_selection", "MoreGames")}),
                         button("RateGame", centred(-110, -110, 200, 56), "Rate the game", 22,
                                {call("@page_misc", "rating_offer", "ShowTheReview")}),
                         button("Review", centred(110, -110, 200, 56), "Write a review", 22,
                                {call("@page_misc", "rating_offer", "StartInAppReview")})})),
        "page_misc");

    const std::string g = "button_green", w = "button_white";
    // The references repeat the ids given to tab(), choice() and slider() above, so a renamed id
    // has to be changed here as well. The keys do not always look like the ids: "_gameplay_mhp"
    // holds the button s_mph.
    J fields{{"tilt_sensitivity", "@s_tiltSlider"}, {"volume_slider", "@s_volume"}, {"_gameplay_touch", "@s_touch"},
             {"_gameplay_steer", "@s_steer"},       {"_gameplay_tilt", "@s_tilt"},   {"_gameplay_mhp", "@s_mph"},
             {"_gameplay_kmh", "@s_kmh"},           {"_gameplay_low", "@s_tlow"},    {"_gameplay_medium", "@s_tmedium"},
             {"_gameplay_high", "@s_thigh"},        {"_low_graphics", "@s_glow"},    {"_medium_graphics", "@s_gmedium"},
             {"_high_graphics", "@s_ghigh"},        {"_ultra_graphics", "@s_gultra"}, {"_on_shadows", "@s_shon"},
             {"_off_shadows", "@s_shoff"},          {"gameplay", "@tab_gameplay"},   {"graphics", "@tab_graphics"},
             {"misc", "@tab_misc"}};
    // Fourteen choices and three tabs make 17 names, all with the same green picture. The word
    // order varies, as in _gameplay_touch_green and _gameplay_green_steer, so the names cannot be
    // derived from the button fields and are listed in full. A new choice needs an entry in this
    // list and in the white one below.
    for (const char* n : {"_gameplay_touch_green", "_gameplay_green_steer", "_gameplay_green_tilt", "_gameplay_mhp_green",
                          "_gameplay_kmh_green", "_gameplay_low_green", "_gameplay_medium_green", "_gameplay_high_green",
                          "_low_graphics_green", "_medium_graphics_green", "_high_graphics_green", "_ultra_graphics_green",
                          "_on_shadows_green", "_off_shadows_green", "Green_gameplay", "Green_graphics", "Green_misc"})
        fields[n] = g;
    for (const char* n : {"_gameplay_white_touch", "_gameplay_white_steer", "_gameplay_white_tilt", "_gameplay_mhp_white",
                          "_gameplay_kmh_white", "_gameplay_low_white", "_gameplay_medium_white", "_gameplay_high_white",
                          "_low_graphics_white", "_medium_graphics_white", "_high_graphics_white", "_ultra_graphics_white",
                          "_on_shadows_white", "_off_shadows_white", "White_gameplay", "White_graphics", "White_misc"})
        fields[n] = w;

    // The settings object stays active while its panel is closed, so its start runs on every garage entry.
    J box = panel_box("SettingsBox", centred(0, 0, 960, 560),
                                         {label("Heading", rect(0.5f, 1, 0, -36, 400, 50), "Settings", 34),
                                          tab("GameplayTab", -330, "Gameplay", "tab_gameplay", "gameplay_green", "page_gameplay", true),
                                          tab("GraphicsTab", -110, "Graphics", "tab_graphics", "graphics_green", "page_graphics", false),
                                          tab("MiscTab", 110, "Sound & more", "tab_misc", "misc_green", "page_misc", false),
                                          controls_tab_header(330, 200),
                                          gameplay_page, graphics_page, misc_page, controls_page(),
                                          as_back(button("Close", rect(1, 1, -40, -30, 56, 56), "X", 26,
                                                         {panel_hide("@settingsPanel")}))},
                                         kPanelBlue);
    // panel_box() gave the box a Panel of its own. Removing it leaves opening, closing and the
    // modal mark to the outer SettingsPanel, and the box simply goes with its parent.
    box["components"].erase("Panel");
    // A dimmed screen behind the box keeps the garage from showing through it.
    J panel = with_id(inactive(as_modal(object("SettingsPanel", {{"Rect", stretch()}, {"Image", {{"color", "#000000b0"}}}, {"Panel", J::object()}},
                                               {box}))),
                      "settingsPanel");
    return with_id(object("Settings", {{"Rect", stretch()}, {"setting_manager", fields}}, {panel}), "settings");
}

// Puts together the car stand, the interface and the player_selection component that ties them.
// The lists in fields are parallel: position i in players, color_pack, car_lock and the two price
// lists means the same car, which is why one loop fills them all.
J garage() {
    J cars = J::array(), car_refs = J::array(), colour_refs = J::array(), plates = J::array(), locks = J::array(),
      coins = J::array(), credit = J::array();
    for (int i = 0; i < 8; ++i) {
        cars.push_back(garage_car(i));
        car_refs.push_back("@car" + std::to_string(i));
        colour_refs.push_back("@colours" + std::to_string(i));
        // Two plates per car, front then back, so car i owns entries 2i and 2i + 1: car 3 has 6
        // and 7.
        plates.push_back("@plateF" + std::to_string(i));
        plates.push_back("@plateB" + std::to_string(i));
        // Plain keys without "@", so these are not references to objects in the template.
        locks.push_back("car_owned_" + std::to_string(i));
        coins.push_back(kPrices[i].coins);
        credit.push_back(kPrices[i].credit);
    }
    // The Rotator is on the parent, so the plinth and the cars hung below it turn together.
    // J::array() makes it explicit that the single plinth is a list, to which the cars are then
    // appended.
    J stand = object("Stand", {{"Rotator", {{"speed", 12}, {"ForwardY", true}}}},
                     J::array({J{{"name", "Plinth"},
                                 {"position", {0, 0.05f, 0}},
                                 {"scale", {6.2f, 0.3f, 6.2f}},
                                 {"components", {{"MeshRenderer", {{"mesh", "cylinder"}, {"color", "#2b3038"}}}}}}}));
    for (auto& c : cars)
        stand["children"].push_back(c);

    J floor{{"name", "Floor"},
            {"scale", {40, 1, 40}},
            {"components", {{"MeshRenderer", {{"mesh", "plane"}, {"color", "#4b525c"}}}}}};
    J light{{"name", "GarageLight"}, {"rotation", {50, -30, 0}}, {"components", {{"Light", {{"kind", 0}, {"intensity", 1.1}}}}}};

    J ui = J::array();
    // Boxes of 250 units centred on 150 and 420 run from 25 to 275 and from 295 to 545, which
    // leaves 20 units between them.
    ui.push_back(balance("Coins", 150, "coin", "coinsText", "Coins", "+10"));
    ui.push_back(balance("Credit", 420, "credit", "creditText", "Credit", "+1k"));
    ui.push_back(object("Specs", {{"Rect", rect(0, 0.5f, 170, 60, 310, 250)},
                                  {"Image", {{"sprite", "panel_background"}, {"color", kPanelBlue}}}},
                        {label("Heading", rect(0.5f, 1, 0, -28, 300, 36), "Specifications", 24),
                         spec_bar("Engine", "Engine", 50, "engineBar"), spec_bar("Steering", "Steering", 0, "steerBar"),
                         spec_bar("Brakes", "Brakes", -50, "brakeBar"), spec_bar("Torque", "Torque", -100, "torqueBar")}));
    // Starts hidden, which fits car 0: it is shown first and its price is 0.
    J lock = with_id(inactive(object("Lock", {{"Rect", centred(0, 120, 110, 110)}, {"Image", {{"sprite", "lock"}, {"color", "#ffffff"}}}})),
                     "lockImage");
    ui.push_back(lock);
    // Inactive at the start because car 0 has none before it, while ArrowRight is active. In both
    // arrows the click sound is the first call, ahead of the change of car.
    ui.push_back(with_id(inactive(button("ArrowLeft", centred(-290, 0, 80, 110), "<", 48,
                                         {call("@.", "player_selection", "btn_sound1"),
                                          call("@.", "player_selection", "previous_player")})),
                         "arrowLeft"));
    ui.push_back(with_id(button("ArrowRight", centred(290, 0, 80, 110), ">", 48,
                                {call("@.", "player_selection", "btn_sound1"), call("@.", "player_selection", "next_player")}),
                         "arrowRight"));
    auto buy = [](const std::string& name, float x, const std::string& sprite, const std::string& op, const std::string& id,
                  const std::string& price_id) {
        // The empty caption keeps button() from adding its centred Label, because the icon and the
        // price become the children instead. The price has an id of its own so that its text can
        // be set apart from the button, and the button starts inactive.
        J b = button(name, rect(0.5f, 0, x, 150, 250, 70), "", 24,
                     {call("@.", "player_selection", "btn_sound1"), call("@.", "player_selection", op)});
        b["children"] = {object("Icon", {{"Rect", rect(0, 0.5f, 38, 0, 40, 40)}, {"Image", {{"sprite", sprite}, {"color", "#ffffff"}}}}),
                         with_id(label("Price", rect(0, 0.5f, 150, 0, 150, 40), "0", 26, "#ffffff", 0), price_id)};
        return with_id(inactive(b), id);
    };
    ui.push_back(buy("BuyWithCoins", -135, "coin", "BuyWithCoins", "buyCoins", "priceCoins"));
    ui.push_back(buy("BuyWithCredit", 135, "credit", "BuyWithCrdit", "buyCredit", "priceCredit"));
    // The caption is anchored to the box's left edge with its centre at -80, so it stands outside
    // the box and ends 10 units short of it. The input takes at most 10 characters and calls
    // read_string when editing ends, not on each key.
    ui.push_back(object("Name", {{"Rect", rect(0.5f, 0, -170, 60, 380, 56)}, {"Image", {{"color", "#f4f6f8"}}}},
                        {label("Caption", rect(0, 0.5f, -80, 0, 140, 40), "Your name", 22, "#ffffff", 2),
                         with_id(object("NameInput", {{"Rect", stretch()},
                                                      {"InputField", {{"placeholder", "Type your name"}, {"character_limit", 10},
                                                                      {"on_end_edit", {call("@.", "player_selection", "read_string")}}}},
                                                      {"Text", text_c("", 26, "#10243a")}}),
                                 "nameInput")}));
    ui.push_back(with_id(button("Play", rect(0.5f, 0, 170, 60, 260, 70), "Play", 32,
                                {call("@.", "player_selection", "btn_sound1"), call("@.", "player_selection", "go_back")}),
                         "playBtn"));
    ui.push_back(button("SettingsButton", rect(1, 1, -60, -40, 90, 56), "Settings", 16, {panel_show("@settingsPanel")}));
    ui.push_back(button("RateUsButton", rect(1, 1, -170, -40, 110, 56), "Rate us", 18,
                        {call("@.", "player_selection", "RateUs")}));
    // All eight panels are written at the same place; color_pack refers to them in the order of
    // the cars.
    for (int i = 0; i < 8; ++i)
        ui.push_back(colour_panel(i));
    ui.push_back(notice("NotEnoughCoins", "dontHave", "Not enough coins"));
    ui.push_back(notice("NotEnoughCredit", "enoughCredit", "Not enough credit"));
    ui.push_back(settings_panel());
    ui.push_back(loading_overlay("loadingScreen"));

    // Values starting with "@" name ids given above, so renaming an id means changing it here too.
    // Keys such as "soruce" and "break_bar" are part of the written file; a different spelling
    // here would be a different field.
    J fields{{"players", car_refs},
             {"color_pack", colour_refs},
             {"engine_bar", "@engineBar"},
             {"break_bar", "@brakeBar"},
             {"steer_bar", "@steerBar"},
             {"torque", "@torqueBar"},
             {"car_lock", locks},
             {"price_car_coins", coins},
             {"price_car_crdit", credit},
             {"lock_image", "@lockImage"},
             {"play_btn", "@playBtn"},
             {"car_price_coins", "@priceCoins"},
             {"car_price_crdit", "@priceCredit"},
             {"buy_coins", "@buyCoins"},
             {"buy_creadit", "@buyCredit"},
             {"dont_have", "@dontHave"},
             {"enough_crdit", "@enoughCredit"},
             {"arrow_left", "@arrowLeft"},
             {"arrow_right", "@arrowRight"},
             {"user_name", "@nameInput"},
             {"number_plate", plates},
             {"coins_text", "@coinsText"},
             {"crdit_txt", "@creditText"},
             {"soruce", "@clickSource"},
             {"btn_sound", "click"},
             {"loading_scren", "@loadingScreen"}};
    // A separate object outside the canvas whose one purpose is to carry the AudioSource that the
    // "soruce" field refers to.
    J click{{"name", "ClickSource"}, {"id", "clickSource"}, {"components", {{"AudioSource", J::object()}}}};
    return object("Garage", {{"player_selection", fields}},
                  {camera(0, 2.6f, -9.5f, 10), light, floor, stand, click, canvas("GarageCanvas", ui)});
}

// ---- the level menu ----

J levels_menu() {
    // Each page below is a full-screen Panel, and moving between pages is a show and a hide in a
    // button's click list. The same lists tell level_manager the mode, the level and the weather
    // through op() calls, aimed at the template's root, where that component sits.
    const std::string lm = "@.";
    auto op = [&](const std::string& o) { return call(lm, "level_manager", o); };
    auto big = [&](const std::string& name, float x, float y, const std::string& caption, J clicks) {
        // Puts the click sound in front, so callers list just what is particular to their button.
        // J::array() makes this a list even while it holds a single call.
        J all = J::array({op("play_audio")});
        for (auto& c : clicks)
            all.push_back(c);
        return button(name, centred(x, y, 250, 150), caption, 30, all);
    };
    auto back = [&](const std::string& from, const std::string& to, bool reset) {
        J clicks = J::array({op("play_audio")});
        // Asked for on the way back from the place choice and from the level grids, and left out
        // for race, free drive and lessons. The call comes before the panels change.
        if (reset) clicks.push_back(op("reset_envValue"));
        clicks.push_back(panel_show("@" + to));
        clicks.push_back(panel_hide("@" + from));
        return as_back(button("Back", rect(0, 1, 90, -50, 140, 60), "Back", 26, clicks));
    };
    auto page = [&](const std::string& name, const std::string& id, const std::string& title, J children, bool active) {
        J all = J::array({label("Title", rect(0.5f, 1, 0, -50, 600, 50), title, 38)});
        for (auto& c : children)
            all.push_back(c);
        J p = with_id(object(name, {{"Rect", stretch()}, {"Panel", J::object()}}, all), id);
        // True for the mode page alone, so exactly one page is open when the menu starts. A second
        // active page would lie over it.
        return active ? p : inactive(p);
    };

    // Four buttons of 250 units stand 290 apart, symmetric about the middle. The mode is recorded
    // before the panels change. There is no panel to go back to from here, so the back control
    // calls back_to_player instead of using back().
    J modes = page("ModePanel", "modePanel", "Choose a mode",
                   {big("Career", -435, 40, "Career", {op("CareerMode"), panel_show("@careerPanel"), panel_hide("@modePanel")}),
                    big("Race", -145, 40, "Race", {op("RaceMode"), panel_show("@racePanel"), panel_hide("@modePanel")}),
                    big("Free", 145, 40, "Free drive", {op("FreeMode"), panel_show("@freePanel"), panel_hide("@modePanel")}),
                    big("Learn", 435, 40, "Lessons", {op("LearnMode"), panel_show("@learnPanel"), panel_hide("@modePanel")}),
                    as_back(button("Garage", rect(0, 1, 100, -50, 160, 60), "Garage", 26,
                                   {op("play_audio"), op("back_to_player")}))},
                   true);

    // From here on the index e means the same place in each of the three-entry arrays, the
    // references and the operation names included: 0 is city, 1 jungle, 2 desert. A change of
    // order has to be made in all of them.
    const char* envs[3] = {"City", "Jungle", "Desert"};
    const char* env_ids[3] = {"city", "jungle", "desert"};
    J career_envs = J::array();
    // A place button merely opens its grid; the place itself is recorded later, by the env_ops
    // call of a level button. The target built here, such as "@cityLevels", has to equal the id
    // given to page() in the loop further down.
    for (int e = 0; e < 3; ++e)
        career_envs.push_back(big(envs[e], -300.0f + 300.0f * e, 40, envs[e],
                                  {panel_show(std::string("@") + env_ids[e] + "Levels"), panel_hide("@careerPanel")}));
    career_envs.push_back(back("careerPanel", "modePanel", true));
    J career = page("CareerPanel", "careerPanel", "Career: choose a place", career_envs, false);

    // One grid of 20 level buttons per environment; a press records the level and the environment at once.
    J level_pages = J::array();
    J level_refs[3] = {J::array(), J::array(), J::array()};
    // The first name has no digit, and the lessons further down continue the series with
    // level_select3.
    const char* level_ops[3] = {"level_select", "level_select1", "level_select2"};
    const char* env_ops[3] = {"city_select", "jungle_select", "desert_select"};
    for (int e = 0; e < 3; ++e) {
        J grid = J::array();
        for (int i = 0; i < 20; ++i) {
            const std::string id = std::string(env_ids[e]) + "Level" + std::to_string(i);
            // i % 5 is the column and i / 5, an integer division, the row. Index 7 is column 2,
            // row 1, so x = -440 + 440 = 0 and y = 170 - 110 = 60.
            const float x = -440.0f + 220.0f * (i % 5), y = 170.0f - 110.0f * (i / 5);
            // The caption counts from 1 while the id and the argument count from 0, so the button
            // marked 8 sends 7. All levels, the first included, start not interactable and with
            // the locked picture; level_manager receives their references through buttons_city and
            // its two siblings.
            grid.push_back(with_id(button("Level" + std::to_string(i + 1), centred(x, y, 180, 90), std::to_string(i + 1), 34,
                                          {op("play_audio"), call(lm, "level_manager", level_ops[e], i), op(env_ops[e])},
                                          false, "button_normal", "button_locked"),
                                   id));
            level_refs[e].push_back("@" + id);
        }
        J children = J::array({object("Grid", {{"Rect", centred(0, -40, 1100, 460)}}, grid),
                               back(std::string(env_ids[e]) + "Levels", "careerPanel", true)});
        level_pages.push_back(page(std::string(envs[e]) + "Levels", std::string(env_ids[e]) + "Levels",
                                   std::string("Career: ") + envs[e], children, false));
    }

    J race_children = J::array(), free_children = J::array();
    const char* race_ops[3] = {"city_raceMode", "jungle_raceMode", "desert_raceMode"};
    const char* free_ops[3] = {"city_freemode", "jungle_freemode", "desert_freemode"};
    const char* best_ids[3] = {"cityBest", "jungleBest", "desertBest"};
    for (int e = 0; e < 3; ++e) {
        // Race buttons sit 20 units higher than the free-drive ones to make room for the best
        // time: the button ends at y = -15 and the label begins at -30.
        race_children.push_back(big(envs[e], -300.0f + 300.0f * e, 60, envs[e], {op(race_ops[e])}));
        race_children.push_back(
            with_id(label("BestTime", centred(-300.0f + 300.0f * e, -50, 280, 40), "Best Time: 0: 0", 24), best_ids[e]));
        free_children.push_back(big(envs[e], -300.0f + 300.0f * e, 40, envs[e], {op(free_ops[e])}));
    }
    race_children.push_back(back("racePanel", "modePanel", false));
    free_children.push_back(back("freePanel", "modePanel", false));
    J race = page("RacePanel", "racePanel", "Race: choose a track", race_children, false);
    J free = page("FreePanel", "freePanel", "Free drive: choose a place", free_children, false);

    J lessons = J::array(), lesson_refs = J::array();
    for (int i = 0; i < 10; ++i) {
        const std::string id = "lesson" + std::to_string(i);
        // Two rows of five: index 9 lands in column 4, row 1, at x = 440 and y = -20.
        const float x = -440.0f + 220.0f * (i % 5), y = 110.0f - 130.0f * (i / 5);
        // Locked at first like the career levels, but the click carries no place: it sends just
        // the lesson index, counted from 0.
        lessons.push_back(with_id(button("Lesson" + std::to_string(i + 1), centred(x, y, 180, 100), std::to_string(i + 1), 34,
                                         {op("play_audio"), call(lm, "level_manager", "level_select3", i)}, false,
                                         "button_normal", "button_locked"),
                                  id));
        lesson_refs.push_back("@" + id);
    }
    J learn = page("LearnPanel", "learnPanel", "Lessons",
                   {object("Grid", {{"Rect", centred(0, -20, 1100, 300)}}, lessons), back("learnPanel", "modePanel", false)},
                   false);

    // The weather strip stays on every page: the preset holds for the run started next.
    J weather = J::array({label("Caption", rect(0, 0.5f, 90, 0, 160, 40), "Weather", 26, "#ffffff", 0)});
    // Captions and operations pair by position, and the names do not give the pairing away:
    // "Random" calls mix and "Late night" calls level1_night.
    const char* weather_captions[5] = {"Sunny", "Rainy", "Night", "Random", "Late night"};
    const char* weather_ops[5] = {"sunny_weather", "rainny_weather", "night", "mix", "level1_night"};
    J weather_refs = J::array();
    for (int i = 0; i < 5; ++i) {
        const std::string id = "weather" + std::to_string(i);
        // Centres run from 270 to 1030 in steps of 190, measured from the strip's left edge, so
        // the last button ends at 1115 of 1240. All start white; the pictures for the chosen one
        // and the others go to level_manager as weather_chosen and weather_other.
        J b = button(weather_captions[i], rect(0, 0.5f, 270.0f + 190.0f * i, 0, 170, 56), weather_captions[i], 22,
                     {op("play_audio"), op(weather_ops[i])}, true, "button_white");
        b["children"][0]["components"]["Text"]["color"] = "#10243a";
        weather.push_back(with_id(b, id));
        weather_refs.push_back("@" + id);
    }
    J weather_strip = object("Weather", {{"Rect", rect(0.5f, 0, 0, 50, 1240, 76)},
                                         {"Image", {{"sprite", "panel_background"}, {"color", kPanelBlue}}}},
                             weather);

    J ui = J::array({backdrop(kBackground), modes, career});
    for (auto& p : level_pages)
        ui.push_back(p);
    ui.push_back(race);
    ui.push_back(free);
    ui.push_back(learn);
    // A child of the canvas beside the pages and not inside one, so hiding a page leaves it in
    // place.
    ui.push_back(weather_strip);
    ui.push_back(loading_overlay("loadingScreen"));

    // Each grid goes in as its own list of 20 references and the lessons as one of 10. The
    // position in a list equals the number that the button sends, so the lists must keep the order
    // in which the buttons were made.
    J fields{{"clip", "click"},
             {"source", "@clickSource"},
             {"buttons_city", level_refs[0]},
             {"buttons_jungle", level_refs[1]},
             {"buttons_desert", level_refs[2]},
             {"learning_mode", lesson_refs},
             {"loading_screen", "@loadingScreen"},
             {"city_BestTime", "@cityBest"},
             {"jungle_BestTime", "@jungleBest"},
             {"desert_BestTime", "@desertBest"},
             {"weather_buttons", weather_refs},
             {"weather_chosen", "button_green"},
             {"weather_other", "button_white"}};
    J click{{"name", "ClickSource"}, {"id", "clickSource"}, {"components", {{"AudioSource", J::object()}}}};
    return object("LevelMenu", {{"level_manager", fields}}, {camera(0, 2, -10, 0), click, canvas("LevelMenuCanvas", ui)});
}

// Creates the folder first, since an ofstream makes files but not folders. ordered_json keeps the
// order of insertion, so moving a key in the code moves it in the file. Values with an f suffix
// widen to double and show it: 0.2f is printed as 0.20000000298023224, so dropping a suffix
// changes the output.
bool write_json(const std::filesystem::path& path, const J& doc) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path);
    out << doc.dump(1) << '\n';
    // Tested after the write, so a file that could not be opened and a write that failed take the
    // same path.
    if (!out) {
        std::fprintf(stderr, "gen_content: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

} // namespace

// Writes the three menus and then the car bodies below the given folder. Each write stands before
// "&& ok", so a failure does not keep the later files from being written, yet still makes the
// result false.
bool write_menus(const std::filesystem::path& root) {
    bool ok = write_json(root / "prefabs" / "menu_first_screen.json", first_screen());
    ok = write_json(root / "prefabs" / "menu_garage.json", garage()) && ok;
    ok = write_json(root / "prefabs" / "menu_levels.json", levels_menu()) && ok;
    const auto list = bodies();
    // The index becomes part of the file name, which garage_car() uses as its mesh name: entry 4,
    // the pickup, is car_body_4.
    for (std::size_t i = 0; i < list.size(); ++i)
        ok = write_json(root / "models" / ("car_body_" + std::to_string(i) + ".json"), body_model(list[i])) && ok;
    return ok;
}

} // namespace gen
