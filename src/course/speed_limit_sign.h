// A sign or message that states the speed limit in the unit the player chose for the speedometer: the
// rule itself always judges 50 km/h, which a player driving in miles reads as 31 mph.
#pragma once
#include <string>

#include "course/speed_limit.h"
#include "platform/core/describe.h"
#include "platform/core/ui.h"

class speed_limit_sign : public eng::Component {
public:
    static constexpr float kMphPerKmh = 0.62f; // as the speedometer converts

    eng::Handle<eng::Text> label; // its own object's Text when empty
    // "{limit}" becomes the limit with its unit ("50 km/h", "31 mph"), "{number}" the number alone.
    std::string format = "{limit}";
    float limit_kmh = speed_limit::kLimit;

    // The text for a limit in km/h, shown in km/h or in mph.
    static std::string text_for(const std::string& format, float limit_kmh, bool in_kmh);
    void refresh();
    void on_enable() override;
    static void describe(eng::Describe<speed_limit_sign>& d);
};
