// A panel of buttons for trying the ad operations by hand; each forwards to the ad manager.
#pragma once
#include <string>

#include "platform/core/describe.h"

class AdmobTestCall : public eng::Component {
public:
    std::string sceneToLoad;

    void LoadInterstitial();
    void ShowInterstitial(); // does nothing: interstitials are shown by the game's own moments
    void LoadBanner();
    void ShowBanner();
    void HideBanner();
    void DestroyBanner();
    void SceneLoad();
    void ShowRewardedVideo();
    void LoadRewardedBasedVideo();

    static void describe(eng::Describe<AdmobTestCall>& d);
};
