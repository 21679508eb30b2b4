// A banner view: shows one banner of the main or backscreen set on the image element of its object,
// refreshes it whenever the set is rebuilt, and opens the advertised game's store page on a tap.
#pragma once
#include "platform/core/component.h"
#include "platform/core/describe.h"
#include "platform/core/ui.h"

class IAS_Handler : public eng::Component {
public:
    int bannerID = 1;           // 1-based place in the set
    bool backscreen_ad = false; // true: the backscreen set; false: the main set
    bool textureSet = false;
    float LastUpdated = 0; // s of real time since start
    eng::Handle<eng::Image> TextureIas;

    void awake() override;
    void start() override;
    void update() override;
    void FncBtnPress();
    static void describe(eng::Describe<IAS_Handler>& d);

private:
    void LoadTexture();
    // The set's update time at which a load found no picture for this place: not asked again (and
    // the log not filled every frame) until the set is rebuilt.
    float empty_at_ = -1;
};
