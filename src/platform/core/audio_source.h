// A sound emitter on an object. Fields are set by the scene and by the game; the source passes volume
// and mute changes on to its playing voices once a frame. One-shots overlap whatever already plays.
#pragma once
#include <vector>

#include "platform/audio/audio_out.h"
#include "platform/core/describe.h"

namespace eng {

struct AudioSource : Component {
    ClipRef clip;
    float volume = 1.0f; // 0..1
    bool mute = false;
    bool loop = false;
    bool play_on_awake = false;

    void play(); // restarts the source's own voice from the clip's start
    void play_one_shot(const ClipRef& c, float volume_scale = 1.0f);
    void stop();
    bool is_playing() const;

    void set_volume(float v) {
        volume = clamp01(v);
        sync();
    }
    void set_mute(bool m) {
        mute = m;
        sync();
    }

    void awake() override;
    // Most frames nothing changed: the check is made here, before the call that passes changes on. With
    // no voice of its own and no one-shot there is nothing to pass them on to, so the source rests until
    // it plays again (the setters pass changes on at once, and play starts at the settings of the time).
    void update() override {
        if (effective() != pushed_ || loop != pushed_loop_) sync();
        if (!voice_ && shots_.empty()) rest_update();
    }
    void on_disable() override { stop(); }
    void on_destroy() override { stop(); }
    static void describe(Describe<AudioSource>& d);

private:
    void sync();
    float effective() const { return mute ? 0.0f : clamp01(volume); }
    VoiceId voice_ = 0;
    struct Shot {
        VoiceId voice;
        float scale;
    };
    std::vector<Shot> shots_;
    float pushed_ = -1;
    bool pushed_loop_ = false;
};

} // namespace eng
