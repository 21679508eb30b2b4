// The heads-up read-out of the driven car: the speed text, the gear ("R", "N", "D") and the two
// indicator lamps, refreshed every frame from the active player vehicle.
#pragma once
#include <string>

#include "platform/core/describe.h"
#include "platform/core/ui.h"

namespace eng {

// The speed text for `kmh`, to the nearest whole km/h; "-" when the car reports no usable speed (not a
// number, or past any int), which has no whole value to show.
std::string speed_readout(float kmh);

struct DashboardReadout : Component {
    Handle<Text> speed_text; // whole km/h
    Handle<Text> gear_text;
    Handle<Image> left_lamp, right_lamp;
    Color lamp_lit{0.18f, 0.8f, 0.25f, 1};
    Color lamp_dark{0.11f, 0.23f, 0.13f, 1};
    void update() override;
    static void describe(Describe<DashboardReadout>& d);

private:
    std::string shown_; // the speed text as last written, and its number
    int shown_speed_ = 0;
    bool shown_valid_ = false;
};

class VehicleController;

// A cockpit button that tells whether what it switches on the driven car is on: its picture is
// `on_sprite` while that state is on and the picture it started with otherwise, whichever way it was
// switched (the button, a key, a gamepad, the game).
struct DashboardLamp : Component {
    enum State { LowBeam = 0, HighBeam = 1, LeftIndicator = 2, RightIndicator = 3, Hazard = 4, Engine = 5 };
    int state = LowBeam;
    Handle<Image> image; // its own object's Image when empty
    SpriteRef on_sprite;
    static bool is_on(int state, const VehicleController* car);
    void start() override;
    void update() override;
    static void describe(Describe<DashboardLamp>& d);

private:
    SpriteRef off_sprite_;
    Handle<Image> own_image_; // its own object's Image, found on first use
};

} // namespace eng
