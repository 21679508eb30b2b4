// Small helpers both halves of the gameplay controller use: the preference store, showing an object,
// the ads manager and its button analytics.
#pragma once
#include "ads/AdmobManager.h"
#include "menus/level_manager.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"

namespace gameplay_parts {

inline eng::PrefStore& store() {
    return eng::world().prefs();
}

inline void show(const eng::Handle<eng::Object>& o, bool on) {
    if (o) o->set_active(on);
}

inline AdmobManager* ads() {
    return AdmobManager::instance.get();
}

inline void button_pressed(const char* screen, const char* button) {
    if (auto* a = ads())
        a->TwoParamAnalyticsFunc("ButtonPressed", "ScreenName", screen, "ButtonName", button);
}

inline bool is_career_level_run() {
    return level_manager::city == 1 || level_manager::jungle == 1 || level_manager::desert == 1;
}

} // namespace gameplay_parts
