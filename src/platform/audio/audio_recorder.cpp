#include "platform/audio/audio_out.h"

#include <algorithm>
#include <cmath>

namespace eng {

float AudioClip::length_seconds() const {
    if (sample_rate <= 0) return 0;
    return static_cast<float>(static_cast<double>(samples.size()) / sample_rate);
}

float clamp_volume(float volume) {
    if (!(volume > 0)) return 0; // also NaN
    return std::min(volume, 1.0f);
}

VoiceId AudioRecorder::start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    if (!clip) return 0;
    const VoiceId id = next_id_++;
    if (next_id_ == 0) next_id_ = 1;
    Voice v;
    v.clip = clip->name;
    v.length = clip->length_seconds();
    v.volume = clamp_volume(volume);
    v.loop = loop;
    v.active = v.length > 0; // nothing to play, or to loop, in an empty clip
    Voice& kept = voices_[id] = v;
    if (v.active) active_.push_back(&kept);
    events_.push_back({AudioEvent::Start, v.clip, v.volume, loop, id});
    return id;
}

void AudioRecorder::set_volume(VoiceId voice, float volume) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    it->second.volume = clamp_volume(volume);
    events_.push_back({AudioEvent::Volume, it->second.clip, it->second.volume, it->second.loop, voice});
}

void AudioRecorder::set_loop(VoiceId voice, bool loop) {
    auto it = voices_.find(voice);
    if (it != voices_.end()) it->second.loop = loop;
}

void AudioRecorder::stop(VoiceId voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    it->second.active = false;
    events_.push_back({AudioEvent::Stop, it->second.clip, it->second.volume, it->second.loop, voice});
}

bool AudioRecorder::playing(VoiceId voice) const {
    auto it = voices_.find(voice);
    return it != voices_.end() && it->second.active;
}

void AudioRecorder::set_listener_volume(float volume) {
    listener_volume_ = clamp_volume(volume);
    events_.push_back({AudioEvent::Listener, {}, listener_volume_, false, 0});
}

void AudioRecorder::advance(float real_seconds) {
    if (!(real_seconds > 0)) return;
    seconds_ += real_seconds;
    std::erase_if(active_, [&](Voice* voice) {
        Voice& v = *voice;
        if (!v.active) return true;
        v.position += real_seconds;
        if (v.position < v.length) return false;
        if (v.loop) {
            v.position = std::fmod(v.position, v.length);
            return false;
        }
        v.active = false;
        return true;
    });
}

int AudioRecorder::starts_of(std::string_view clip) const {
    return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const AudioEvent& e) {
        return e.kind == AudioEvent::Start && e.clip == clip;
    }));
}

float AudioRecorder::volume(VoiceId voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? 0.0f : it->second.volume;
}

int AudioRecorder::playing_count() const {
    return static_cast<int>(
        std::count_if(active_.begin(), active_.end(), [](const Voice* v) { return v->active; }));
}

} // namespace eng
