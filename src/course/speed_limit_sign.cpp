/*
 * Writes the speed limit into a text in the player's unit. Each time the sign is enabled,
 * refresh() reads the stored unit, where 0 means mph, and has text_for() convert, round and insert
 * the number. Without a label it writes to the object's own Text, and without that it does
 * nothing.
 */
#include "course/speed_limit_sign.h"

#include <cmath>

#include "data/keys.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"

std::string speed_limit_sign::text_for(const std::string& format, float limit_kmh, bool in_kmh) {
    // Rounded to the nearest whole number: 50 km/h times 0.62 gives 31 mph.
    const int number = static_cast<int>(std::lround(in_kmh ? limit_kmh : limit_kmh * kMphPerKmh));
    const std::string with_unit = std::to_string(number) + (in_kmh ? " km/h" : " mph");
    std::string out = format;
    auto put = [&](const std::string& key, const std::string& value) {
        // The search goes on behind the inserted value, so inserted text is not searched again and
        // the loop ends.
        for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
            out.replace(at, key.size(), value);
    };
    put("{limit}", with_unit);
    put("{number}", std::to_string(number));
    return out;
}

// The unit is chosen in the garage, so a gameplay scene reads it once its sign is shown.
void speed_limit_sign::refresh() {
    eng::Text* t = label ? label.get() : object().get_component<eng::Text>();
    if (!t) return;
    t->text = text_for(format, limit_kmh, world().prefs().get_int(keys::kmh_mhp) != 0);
}

void speed_limit_sign::on_enable() {
    refresh();
}

void speed_limit_sign::describe(eng::Describe<speed_limit_sign>& d) {
    d.field("label", &speed_limit_sign::label)
        .field("format", &speed_limit_sign::format)
        .field("limit_kmh", &speed_limit_sign::limit_kmh);
    d.op("refresh", &speed_limit_sign::refresh);
}
