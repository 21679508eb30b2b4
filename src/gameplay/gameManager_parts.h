// Small helpers both halves of the gameplay controller use: the preference store, the ads manager and
// its button analytics; showing an object comes from the rule helpers.
#pragma once
#include "ads/AdmobManager.h"
#include "gameplay/rules.h"
#include "menus/level_manager.h"
#include "platform/core/world.h"
#include "platform/prefs/prefs.h"

namespace gameplay_parts {

inline eng::PrefStore& store() {
    return eng::world().prefs();
}

using rules::show;

inline AdmobManager* ads() {
    return AdmobManager::instance.get();
}

inline void button_pressed(const char* screen, const char* button) {
    if (auto* a = ads())
        a->TwoParamAnalyticsFunc("ButtonPressed", "ScreenName", screen, "ButtonName", button);
}

} // namespace gameplay_parts
