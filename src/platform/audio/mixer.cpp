#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace eng {
namespace {
// Volume changes and stops ramp over this long; a step in gain is an audible click.
constexpr float kGainRampSeconds = 0.005f;
// Output below this level passes unchanged; the game's normal mix stays under it.
constexpr float kSoftClipKnee = 0.8f;

void ramp(float& gain, float target, float max_step) {
    if (gain < target)
        gain = std::min(target, gain + max_step);
    else if (gain > target)
        gain = std::max(target, gain - max_step);
}
} // namespace

float soft_clip(float x) {
    const float a = std::fabs(x);
    if (a <= kSoftClipKnee) return x;
    const float room = 1.0f - kSoftClipKnee;
    const float bent = kSoftClipKnee + room * std::tanh((a - kSoftClipKnee) / room);
    return std::copysign(bent, x);
}

Mixer::Mixer(int device_rate)
    : device_rate_(device_rate > 0 ? device_rate : 44100),
      ramp_per_frame_(1.0f / (kGainRampSeconds * static_cast<float>(device_rate_))) {}

Mixer::Voice* Mixer::find(VoiceId voice) {
    for (Voice& v : voices_)
        if (v.id == voice && !v.stopping && !v.done) return &v;
    return nullptr;
}

const Mixer::Voice* Mixer::find(VoiceId voice) const {
    return const_cast<Mixer*>(this)->find(voice);
}

VoiceId Mixer::start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    if (!clip) return 0;
    const VoiceId id = next_id_++;
    if (next_id_ == 0) next_id_ = 1;
    if (clip->samples.empty() || clip->sample_rate <= 0) return id; // a voice that has already ended
    Voice v;
    v.id = id;
    v.step = static_cast<double>(clip->sample_rate) / device_rate_;
    v.clip = std::move(clip);
    v.gain = v.target = clamp_volume(volume); // a fresh voice starts at its volume, not from silence
    v.loop = loop;
    voices_.push_back(std::move(v));
    return id;
}

void Mixer::set_volume(VoiceId voice, float volume) {
    if (Voice* v = find(voice)) v->target = clamp_volume(volume);
}

void Mixer::set_loop(VoiceId voice, bool loop) {
    if (Voice* v = find(voice)) v->loop = loop;
}

void Mixer::stop(VoiceId voice) {
    if (Voice* v = find(voice)) {
        v->stopping = true;
        v->target = 0;
    }
}

bool Mixer::playing(VoiceId voice) const {
    return find(voice) != nullptr;
}

void Mixer::set_listener_volume(float volume) {
    listener_target_ = clamp_volume(volume);
}

int Mixer::voice_count() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.done; }));
}

void Mixer::mix_voice(Voice& v, float* out, int frames) {
    const std::vector<float>& s = v.clip->samples;
    const auto n = static_cast<double>(s.size());
    const std::size_t last = s.size() - 1;
    for (int f = 0; f < frames; ++f) {
        ramp(v.gain, v.target, ramp_per_frame_);
        const auto i = static_cast<std::size_t>(v.position);
        const float frac = static_cast<float>(v.position - static_cast<double>(i));
        // Past the last sample a loop blends into its start; a one-shot holds its last value.
        const float next = i < last ? s[i + 1] : (v.loop ? s[0] : s[last]);
        out[f] += (s[i] + (next - s[i]) * frac) * v.gain;
        v.position += v.step;
        if (v.position >= n) {
            if (!v.loop) {
                v.done = true;
                return;
            }
            v.position = std::fmod(v.position, n);
        }
        if (v.stopping && v.gain <= 0) {
            v.done = true;
            return;
        }
    }
}

void Mixer::mix(float* stereo_interleaved, int frames) {
    if (frames <= 0) return;
    scratch_.assign(static_cast<std::size_t>(frames), 0.0f);
    for (Voice& v : voices_)
        mix_voice(v, scratch_.data(), frames);
    // Dropping a voice may release the last reference to its clip; the asset cache normally holds
    // another, so this rarely frees memory on the device thread.
    std::erase_if(voices_, [](const Voice& v) { return v.done; });
    for (int f = 0; f < frames; ++f) {
        ramp(listener_gain_, listener_target_, ramp_per_frame_);
        const float sample = soft_clip(scratch_[static_cast<std::size_t>(f)] * listener_gain_);
        stereo_interleaved[2 * f] = sample;
        stereo_interleaved[2 * f + 1] = sample;
    }
}

} // namespace eng
