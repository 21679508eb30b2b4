// The runtime's face to audio: decoded clips and the voices that play them. The windowed game plays
// through the sound device; headless runs and tests use the recorder, which keeps time and writes down
// what the game played.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

struct AudioClip { // decoded, mono, float samples in -1..1
    std::string name;
    int sample_rate = 44100; // Hz
    std::vector<float> samples;
    float length_seconds() const; // 0 for an empty clip or a rate that is not positive
};

using VoiceId = std::uint32_t; // 0 = no voice

class AudioOut {
public:
    virtual ~AudioOut() = default;
    // Volume 0..1; values outside are clamped (a parking beep computes 1 - d / 3 and may go negative).
    // A null clip gives no voice (0). An empty clip gives a voice that has already ended.
    virtual VoiceId start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) = 0;
    virtual void set_volume(VoiceId voice, float volume) = 0; // the runtime folds mute into volume 0
    // Switching looping off lets the voice finish the pass it is in.
    virtual void set_loop(VoiceId voice, bool loop) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual bool playing(VoiceId voice) const = 0;      // false once a non-looping voice ended
    virtual void set_listener_volume(float volume) = 0; // global gain 0..1
    virtual void advance(float real_seconds) = 0;       // frame loop tick (headless clock)
};

// What the recorder saw, in call order. `clip` is the clip's name; `volume` the clamped volume
// (Start, Volume, Listener); `loop` is meaningful for Start; `voice` is 0 for Listener.
struct AudioEvent {
    enum Kind { Start, Stop, Volume, Listener } kind;
    std::string clip;
    float volume;
    bool loop;
    VoiceId voice;
};

// Headless: no sound, but it keeps time (voices end after their clip length of advanced time) and
// records every start/stop/volume change in order so tests can read what the game played.
class AudioRecorder : public AudioOut {
public:
    VoiceId start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) override;
    void set_volume(VoiceId voice, float volume) override;
    void set_loop(VoiceId voice, bool loop) override;
    void stop(VoiceId voice) override;
    bool playing(VoiceId voice) const override;
    void set_listener_volume(float volume) override;
    void advance(float real_seconds) override;

    const std::vector<AudioEvent>& events() const { return events_; }
    void clear() { events_.clear(); } // forgets the events; voices and time go on
    int starts_of(std::string_view clip) const;

    float listener_volume() const { return listener_volume_; }
    float volume(VoiceId voice) const; // last volume set on the voice, 0 for an unknown voice
    int playing_count() const;
    double seconds() const { return seconds_; } // advanced time since construction

private:
    struct Voice {
        std::string clip;
        float volume = 0;
        bool loop = false;
        bool active = false;
    };
    // Ended voices stay known so a late stop or volume change still names its clip; only the active
    // ones are walked each frame.
    std::unordered_map<VoiceId, Voice> voices_;
    // What the walk of each frame reads and writes of an active voice, side by side in one list: the
    // voices themselves lie scattered in the map, each a cache miss of its own after a physics step. A
    // voice stays where it is in voices_ (it is never erased, and the map's elements do not move when
    // it grows), so an entry keeps its voice's address for when it ends.
    struct Playing {
        Voice* voice;
        double length;   // seconds
        double position; // seconds into the current pass
        bool loop;
    };
    std::vector<Playing> active_;
    std::vector<AudioEvent> events_;
    VoiceId next_id_ = 1;
    float listener_volume_ = 1;
    double seconds_ = 0;
};

// Opens the default sound device through SDL and mixes with our own mixer.
std::unique_ptr<AudioOut> make_sdl_audio_out(); // nullptr + log line if no audio device can be opened

// Clamps to 0..1; NaN gives 0. Both implementations apply it to every volume they are given.
float clamp_volume(float volume);

} // namespace eng
