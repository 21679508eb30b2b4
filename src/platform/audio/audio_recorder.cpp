/*
 * Keeps a timeline of voices without making a sound: start registers a voice in voices_ and, if
 * its clip has length, in active_, and advance moves the active ones on until they end. A voice's
 * active flag and its entry in active_ must agree, so stop and advance change both together.
 * Starts, stops and volume changes are added to events_, while set_loop and a natural end leave no
 * event.
 */
#include "platform/audio/audio_out.h"

#include <algorithm>
#include <cmath>

namespace eng {

float AudioClip::length_seconds() const {
    if (sample_rate <= 0) return 0;
    // Divides as double, so 22050 samples at 44100 Hz give 0.5 rather than an integer 0.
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
    const double length = clip->length_seconds();
    v.volume = clamp_volume(volume);
    v.loop = loop;
    // A zero length must not reach active_, since advance would take fmod by it.
    v.active = length > 0; // nothing to play, or to loop, in an empty clip
    // Refers to the element in the map, not the local v, because active_ keeps this address.
    Voice& kept = voices_[id] = v;
    if (v.active) active_.push_back({&kept, length, 0.0, loop});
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
    if (it == voices_.end()) return;
    it->second.loop = loop;
    // The flag is held twice, and advance reads only this copy. An ended voice has no entry here.
    for (Playing& p : active_)
        if (p.voice == &it->second) p.loop = loop;
}

void AudioRecorder::stop(VoiceId voice) {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return;
    it->second.active = false;
    std::erase_if(active_, [&](const Playing& p) { return p.voice == &it->second; });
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
    // Zero, negative and NaN steps are ignored, so time never runs backwards.
    if (!(real_seconds > 0)) return;
    seconds_ += real_seconds;
    std::erase_if(active_, [&](Playing& p) {
        p.position += real_seconds;
        if (p.position < p.length) return false;
        if (p.loop) {
            // Carries the overshoot into the next pass: at length 2, position 1.9 plus a step of
            // 0.5 gives 2.4, which becomes 0.4.
            p.position = std::fmod(p.position, p.length);
            return false;
        }
        p.voice->active = false;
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
    return static_cast<int>(active_.size()); // a voice leaves the list when it stops or ends
}

} // namespace eng
