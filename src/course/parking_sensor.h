// A parking distance sensor: looks 2 m ahead for the player's car and beeps louder the closer it is.
#pragma once
#include "platform/core/audio_source.h"
#include "platform/core/ui.h"

class parking_sensor : public eng::Component {
public:
    static constexpr float kReach = 2.0f;       // m
    static constexpr float kShownOffset = 1.0f; // m taken off the distance shown
    static constexpr float kSilentAt = 3.0f;    // m; the beep volume is 1 − d / kSilentAt

    eng::Handle<eng::Object> last_hit;
    eng::Handle<eng::Text> distance_txt;
    eng::Handle<eng::AudioSource> new_source;
    int layerMask = 0; // the "My_Car" physics layer, worked out at start

    void start() override;
    void update() override;
    static void describe(eng::Describe<parking_sensor>& d);
};
