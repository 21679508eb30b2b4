#include "platform/frontend/dashboard_readout.h"

#include <cmath>
#include <limits>

#include "platform/vehicle/vehicle_controller.h"

namespace eng {

void DashboardReadout::describe(Describe<DashboardReadout>& d) {
    d.field("speed_text", &DashboardReadout::speed_text)
        .field("gear_text", &DashboardReadout::gear_text)
        .field("left_lamp", &DashboardReadout::left_lamp)
        .field("right_lamp", &DashboardReadout::right_lamp)
        .field("lamp_lit", &DashboardReadout::lamp_lit)
        .field("lamp_dark", &DashboardReadout::lamp_dark);
}

bool DashboardLamp::is_on(int state, const VehicleController* v) {
    if (!v) return false;
    switch (state) {
    case LowBeam:
        return v->lowBeamOn;
    case HighBeam:
        return v->highBeamOn;
    case LeftIndicator:
        return v->indicatorMode == IndicatorMode::Left;
    case RightIndicator:
        return v->indicatorMode == IndicatorMode::Right;
    case Hazard:
        return v->indicatorMode == IndicatorMode::All;
    case Engine:
        return v->engine_running();
    default:
        return false;
    }
}

void DashboardLamp::start() {
    if (Image* im = image ? image.get() : object().get_component<Image>()) off_sprite_ = im->sprite;
}

void DashboardLamp::update() {
    if (!image && !own_image_)
        if (Image* found = object().get_component<Image>()) own_image_ = found->handle<Image>();
    Image* im = image ? image.get() : own_image_.get();
    if (!im || on_sprite.empty()) return;
    // Written only when it changes: a copy of the picture's name every frame would change nothing.
    const SpriteRef& want = is_on(state, VehicleController::active()) ? on_sprite : off_sprite_;
    if (im->sprite != want) im->sprite = want;
}

void DashboardLamp::describe(Describe<DashboardLamp>& d) {
    d.field("state", &DashboardLamp::state).field("image", &DashboardLamp::image);
    d.field("on_sprite", &DashboardLamp::on_sprite);
}

std::string speed_readout(float kmh) {
    // Converting NaN or a float beyond int's range to an int is undefined (it read -2147483648 here).
    if (!(std::fabs(kmh) < 1e6f)) return "-";
    return std::to_string(int(kmh + 0.5f));
}

void DashboardReadout::update() {
    VehicleController* v = VehicleController::active();
    if (Text* t = speed_text.get()) {
        // The text is built again only when the whole number it shows changes, or when something else
        // wrote over it since; no car reads as 0, as a standing one does.
        constexpr int kNoNumber = std::numeric_limits<int>::min(); // "-": no whole value to show
        const int shown = !v ? 0 : !(std::fabs(v->speed) < 1e6f) ? kNoNumber : int(v->speed + 0.5f);
        if (!shown_valid_ || shown != shown_speed_ || t->text != shown_) {
            shown_ = shown == kNoNumber ? "-" : std::to_string(shown);
            shown_speed_ = shown, shown_valid_ = true;
            t->text = shown_;
        }
    }
    if (Text* g = gear_text.get()) {
        const char* letter = v ? v->gear_letter() : "N";
        if (g->text != letter) g->text = letter;
    }
    if (Image* l = left_lamp.get()) l->color = v && v->left_lamp_lit() ? lamp_lit : lamp_dark;
    if (Image* r = right_lamp.get()) r->color = v && v->right_lamp_lit() ? lamp_lit : lamp_dark;
}

} // namespace eng
