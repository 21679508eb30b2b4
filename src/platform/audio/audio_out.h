// Audio output as the runtime sees it (placeholder until the mixer lands).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {
struct AudioClip {
    std::string name;
    int sample_rate = 44100;
    std::vector<float> samples;
    float length_seconds() const { return sample_rate > 0 ? float(samples.size()) / float(sample_rate) : 0.0f; }
};
using VoiceId = std::uint32_t;
class AudioOut {
public:
    virtual ~AudioOut() = default;
    virtual VoiceId start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) = 0;
    virtual void set_volume(VoiceId voice, float volume) = 0;
    virtual void set_loop(VoiceId voice, bool loop) = 0;
    virtual void stop(VoiceId voice) = 0;
    virtual bool playing(VoiceId voice) const = 0;
    virtual void set_listener_volume(float volume) = 0;
    virtual void advance(float real_seconds) = 0;
};
struct AudioEvent {
    enum Kind { Start, Stop, Volume, Listener } kind;
    std::string clip;
    float volume;
    bool loop;
    VoiceId voice;
};
class AudioRecorder : public AudioOut {
public:
    VoiceId start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) override {
        VoiceId id = ++next_;
        voices_.push_back({id, clip, 0.0f, loop});
        events_.push_back({AudioEvent::Start, clip ? clip->name : "", volume, loop, id});
        return id;
    }
    void set_volume(VoiceId v, float vol) override { events_.push_back({AudioEvent::Volume, "", vol, false, v}); }
    void set_loop(VoiceId v, bool loop) override {
        for (auto& x : voices_)
            if (x.id == v) x.loop = loop;
    }
    void stop(VoiceId v) override {
        std::erase_if(voices_, [v](auto& x) { return x.id == v; });
        events_.push_back({AudioEvent::Stop, "", 0, false, v});
    }
    bool playing(VoiceId v) const override {
        for (auto& x : voices_)
            if (x.id == v) return true;
        return false;
    }
    void set_listener_volume(float vol) override { events_.push_back({AudioEvent::Listener, "", vol, false, 0}); }
    void advance(float s) override {
        for (auto& x : voices_) x.t += s;
        std::erase_if(voices_, [](auto& x) { return !x.loop && (!x.clip || x.t >= x.clip->length_seconds()); });
    }
    const std::vector<AudioEvent>& events() const { return events_; }
    void clear() { events_.clear(); }
    int starts_of(std::string_view clip) const {
        int n = 0;
        for (auto& e : events_)
            if (e.kind == AudioEvent::Start && e.clip == clip) ++n;
        return n;
    }

private:
    struct Voice {
        VoiceId id;
        std::shared_ptr<const AudioClip> clip;
        float t;
        bool loop;
    };
    std::vector<Voice> voices_;
    std::vector<AudioEvent> events_;
    VoiceId next_ = 0;
};
} // namespace eng
