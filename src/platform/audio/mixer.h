// Our own software mixer: sums the game's voices into the device's stereo stream, resampling each
// clip linearly from its own rate. It holds no lock; the device wrapper serialises the game thread
// and the device callback around it.
#pragma once
#include "platform/audio/audio_out.h"

#include <memory>
#include <vector>

namespace eng {

class Mixer {
public:
    explicit Mixer(int device_rate = 44100); // Hz
    int device_rate() const { return device_rate_; }

    VoiceId start(std::shared_ptr<const AudioClip> clip, float volume, bool loop);
    void set_volume(VoiceId voice, float volume);
    void set_loop(VoiceId voice, bool loop);
    void stop(VoiceId voice); // fades out over a few milliseconds so the cut does not click
    bool playing(VoiceId voice) const;
    void set_listener_volume(float volume);
    float listener_volume() const { return listener_target_; }
    int voice_count() const; // voices still producing sound, fading ones included

    // Overwrites `frames` frames of interleaved left/right samples at the device rate.
    void mix(float* stereo_interleaved, int frames);

private:
    struct Voice {
        VoiceId id = 0;
        std::shared_ptr<const AudioClip> clip;
        double position = 0; // in clip samples
        double step = 1;     // clip samples per device frame
        float gain = 0;      // applied now
        float target = 0;    // gain being ramped to
        bool loop = false;
        bool stopping = false;
        bool done = false;
    };
    Voice* find(VoiceId voice);
    const Voice* find(VoiceId voice) const;
    void mix_voice(Voice& v, float* out, int frames);

    int device_rate_;
    float ramp_per_frame_; // largest gain change per frame
    std::vector<Voice> voices_;
    std::vector<float> scratch_;
    VoiceId next_id_ = 1;
    float listener_gain_ = 1;
    float listener_target_ = 1;
};

// Linear below the knee, then bends smoothly towards full scale so loud sums saturate instead of
// wrapping or clicking.
float soft_clip(float x);

} // namespace eng
