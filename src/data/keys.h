// Every key of the player's persistent data, in one place, so the writers and the readers of a value
// cannot drift apart. Values are read when needed and written back at once; nothing here is cached.
// The per-car ownership keys come from the garage's `car_lock` list and the rating key from the
// scene's `gameTitle` text, so only their fixed parts are named here.
#pragma once
#include <string>

namespace keys {

// Balances (int, may go negative).
inline constexpr const char* coins = "coins";
inline constexpr const char* credit = "credit";

// The garage's choice and the player's name.
inline constexpr const char* Car = "Car";             // int, index of the chosen car
inline constexpr const char* user_name = "user_name"; // string, shown on the number plates

// The level being played (int index from 0).
inline constexpr const char* level_update_city = "level_update_city";
inline constexpr const char* level_update_jungle = "level_update_jungle";
inline constexpr const char* level_update_desert = "level_update_desert";
inline constexpr const char* level_learn = "level_learn";

// Progress: the highest unlocked index (int).
inline constexpr const char* level_update_city1 = "level_update_city1";
inline constexpr const char* level_update_jungle1 = "level_update_jungle1";
inline constexpr const char* level_update_desert1 = "level_update_desert1";
inline constexpr const char* level_learn1 = "level_learn1";

// Best race times (float seconds; 0 = no race finished yet) of city, jungle, desert.
inline constexpr const char* new_sec1 = "new_sec1";
inline constexpr const char* new_sec2 = "new_sec2";
inline constexpr const char* new_sec3 = "new_sec3";

// Race starts of city, jungle, desert (int).
inline constexpr const char* once = "once";
inline constexpr const char* once1 = "once1";
inline constexpr const char* once2 = "once2";

inline constexpr const char* welcome_once = "welcome_once"; // int, gameplay scene starts

// Options (int).
inline constexpr const char* kmh_mhp = "kmh_mhp";                     // 0 mph, else km/h
inline constexpr const char* controls_settings = "controls_settings"; // 0 buttons, 1 wheel, 2 tilt
inline constexpr const char* set_graphics = "set_graphics";           // 0..3
inline constexpr const char* set_traffic = "set_traffic";             // 0..2
inline constexpr const char* shadows = "shadows";                     // 0 on, 1 off
inline constexpr const char* Start = "Start";                         // 1 once quality was chosen

// Consent and rating.
inline constexpr const char* npa = "npa"; // int, 0 personalised, 1 non-personalised
inline constexpr int npa_absent = 1;      // the one key read with its own default
inline constexpr const char* PolicyCheck = "PolicyCheck";
inline constexpr const char* RateUsCounter = "RateUsCounter";
inline constexpr const char* rate_us_suffix = "RateUs"; // appended to the `gameTitle` text
inline constexpr const char* rate_us_done = "Done";

// Cross-promotion rotation of screens 1..5: "IAS_ADSlot_" + digit 0..4.
inline constexpr const char* IAS_ADSlot_prefix = "IAS_ADSlot_";

// The rating key of a game title.
inline std::string rating_key(const std::string& game_title) {
    return game_title + rate_us_suffix;
}
inline std::string ias_slot_key(int screen_index) {
    return IAS_ADSlot_prefix + std::to_string(screen_index);
}

} // namespace keys
