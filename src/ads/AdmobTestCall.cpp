/*
 * Passes each button press to the shared ad manager, which is looked up anew every time, so a
 * press without a manager does nothing. Loading and showing are separate buttons, and no method
 * here loads an ad before showing it. Loading a scene goes to the world directly and works without
 * the manager.
 */
#include "ads/AdmobTestCall.h"

#include "ads/AdmobManager.h"
#include "platform/core/world.h"

namespace {
// May return null, so callers test the pointer before using it.
AdmobManager* manager() {
    return AdmobManager::instance.get();
}
} // namespace

void AdmobTestCall::LoadInterstitial() {
    if (auto* m = manager()) m->RequestInterstitial(false);
}
void AdmobTestCall::ShowInterstitial() {}
void AdmobTestCall::LoadBanner() {
    if (auto* m = manager()) m->RequestBanner();
}
void AdmobTestCall::ShowBanner() {
    if (auto* m = manager()) m->ShowBannerAd();
}
void AdmobTestCall::HideBanner() {
    if (auto* m = manager()) m->HideBannerAd();
}
void AdmobTestCall::DestroyBanner() {
    if (auto* m = manager()) m->DestroyBannerAd();
}
void AdmobTestCall::ShowRewardedVideo() {
    if (auto* m = manager()) m->ShowRewardBasedVideo();
}
void AdmobTestCall::LoadRewardedBasedVideo() {
    if (auto* m = manager()) m->RequestRewardedVideo();
}
void AdmobTestCall::SceneLoad() {
    world().load_scene(sceneToLoad);
}

// The names given here are plain strings, so renaming a method does not change them.
void AdmobTestCall::describe(eng::Describe<AdmobTestCall>& d) {
    using T = AdmobTestCall;
    d.field("sceneToLoad", &T::sceneToLoad)
        .op("LoadInterstitial", &T::LoadInterstitial)
        .op("ShowInterstitial", &T::ShowInterstitial)
        .op("LoadBanner", &T::LoadBanner)
        .op("ShowBanner", &T::ShowBanner)
        .op("HideBanner", &T::HideBanner)
        .op("DestroyBanner", &T::DestroyBanner)
        .op("ShowRewardedVideo", &T::ShowRewardedVideo)
        .op("LoadRewardedBasedVideo", &T::LoadRewardedBasedVideo)
        .op("SceneLoad", &T::SceneLoad);
}
