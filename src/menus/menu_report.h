// The menus' button reports: one "ButtonPressed" event through the ad manager, sent as an operation's
// last step. Without an ad manager in the process (a menu scene started on its own) nothing is sent.
#pragma once
#include <string>

#include "ads/AdmobManager.h"

namespace menus {

inline void button_pressed(const std::string& screen, const std::string& button) {
    if (auto* a = AdmobManager::instance.get())
        a->TwoParamAnalyticsFunc("ButtonPressed", "ScreenName", screen, "ButtonName", button);
}

inline void button_pressed(const std::string& screen, const std::string& name2, const std::string& value2,
                           const std::string& name3, const std::string& value3) {
    if (auto* a = AdmobManager::instance.get())
        a->ThreeParamAnalyticsFunc("ButtonPressed", "ScreenName", screen, name2, value2, name3, value3);
}

inline void show(const eng::Handle<eng::Object>& o, bool on) {
    if (o) o->set_active(on);
}

} // namespace menus
