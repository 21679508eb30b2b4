/*
 * Adds tones, bells and noise bursts into a Sound's sample buffer, shapes that buffer and turns it
 * into an engine clip. The generators write through Sound::add, so they can overlap freely and it
 * alone settles what happens past the ends. The filters, saturation and normalising rewrite the
 * samples in place, so they act only on what was added before them. to_clip fades a copy and
 * leaves the Sound unchanged.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace gen {
namespace {
constexpr float kTau = 6.2831853f;
constexpr float kRate = static_cast<float>(kSoundRate);
constexpr float kNyquistMargin = 0.45f; // partials above this fraction of the rate alias; they are left out
constexpr float kFadeInSeconds = 0.001f;
constexpr float kFadeOutSeconds = 0.015f;

struct Biquad { // band-pass, constant 0 dB peak
    float b0, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    Biquad(float centre, float q) {
        // Held to 0.45 of the rate, 9922.5 Hz, so w stays below pi and alpha stays positive for a
        // positive q; beyond pi the filter would turn unstable.
        const float w = kTau * std::min(centre, kRate * kNyquistMargin) / kRate;
        const float alpha = std::sin(w) / (2 * q);
        const float a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos(w) / a0;
        a2 = (1 - alpha) / a0;
    }
    float run(float x) {
        const float y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};
} // namespace

Sound::Sound(float seconds, bool loop_)
    : samples(static_cast<std::size_t>(std::lround(seconds * kRate)), 0.0f), loop(loop_) {}

float Sound::seconds() const {
    return static_cast<float>(samples.size()) / kRate;
}

void Sound::add(long index, float value) {
    const long n = static_cast<long>(samples.size());
    // A C++ remainder keeps the sign of the dividend, hence the second step: with n = 100, index
    // -3 gives -3, then 97. A looping sound needs at least one sample, as n is the divisor.
    if (loop)
        index = ((index % n) + n) % n;
    else if (index < 0 || index >= n)
        return;
    samples[static_cast<std::size_t>(index)] += value;
}

float Envelope::level(float t, float duration) const {
    if (t < 0 || t > duration) return 0;
    float v = attack > 0 ? std::min(t / attack, 1.0f) : 1.0f;
    if (decay > 0 && t > attack) v *= std::exp(-(t - attack) / decay);
    // The stages multiply, so release fades from whatever level decay has reached: with duration
    // 0.2 and release 0.01, t = 0.195 halves it.
    if (release > 0 && t > duration - release) v *= std::max(0.0f, (duration - t) / release);
    return v;
}

void add_tone(Sound& s, const Tone& t) {
    const long first = std::lround(t.start * kRate);
    const long count = std::lround(t.duration * kRate);
    const float f_end = t.freq_end > 0 ? t.freq_end : t.freq;
    // Each partial keeps a running phase, because sin(kTau * f * time) would jump whenever a glide
    // or vibrato changes f.
    std::vector<float> phase(t.harmonics.size(), 0.0f);
    for (long i = 0; i < count; ++i) {
        const float time = static_cast<float>(i) / kRate;
        const float glide = t.duration > 0 ? time / t.duration : 0;
        float f = t.freq * std::pow(f_end / t.freq, glide); // glides are even in pitch, not in Hz
        if (t.vibrato_depth > 0) f *= 1 + t.vibrato_depth * std::sin(kTau * t.vibrato_hz * time);
        float v = 0;
        for (std::size_t k = 0; k < t.harmonics.size(); ++k) {
            const float fk = f * static_cast<float>(k + 1);
            if (fk < kRate * kNyquistMargin) v += t.harmonics[k] * std::sin(phase[k]);
            phase[k] = std::fmod(phase[k] + kTau * fk / kRate, kTau);
        }
        s.add(first + i, v * t.amp * t.env.level(time, t.duration));
    }
}

void add_bell(Sound& s, float start, float freq, float amp, float decay, const std::vector<float>& ratios) {
    for (std::size_t k = 0; k < ratios.size(); ++k) {
        const float weight = 1.0f / static_cast<float>(k * 2 + 1);
        // Five time constants bring the first partial below 1% before it ends. Later partials fall
        // faster: a decay of 0.6 becomes 0.6, 0.3 and 0.2.
        Tone t{.start = start, .duration = decay * 5, .freq = freq * ratios[k], .amp = amp * weight};
        t.env = {.attack = 0.002f, .decay = decay / static_cast<float>(k + 1), .release = 0.02f};
        add_tone(s, t);
    }
}

void add_noise_burst(Sound& s, const NoiseBurst& n, Random& r) {
    Biquad band(n.centre, n.q);
    const long first = std::lround(n.start * kRate);
    const long count = std::lround(n.duration * kRate);
    for (long i = 0; i < count; ++i) {
        const float time = static_cast<float>(i) / kRate;
        s.add(first + i, band.run(r.signed_unit()) * n.amp * n.env.level(time, n.duration));
    }
}

namespace {
// One-pole filter run twice round a loop: the first lap settles its state, the second writes.
template <typename Step> void run_filter(Sound& s, Step step) {
    const int laps = s.loop ? 2 : 1;
    for (int lap = 0; lap < laps; ++lap)
        for (float& x : s.samples) {
            const float y = step(x);
            // Writing on a loop's first lap would hand filtered samples to the second and filter
            // the sound twice.
            if (lap == laps - 1) x = y;
        }
}
} // namespace

void low_pass(Sound& s, float cutoff_hz) {
    // Share of the gap to the input closed per sample; a 1000 Hz cutoff gives about 0.25.
    const float a = 1 - std::exp(-kTau * cutoff_hz / kRate);
    float y = 0;
    run_filter(s, [&](float x) { return y += a * (x - y); });
}

void high_pass(Sound& s, float cutoff_hz) {
    const float a = 1 - std::exp(-kTau * cutoff_hz / kRate);
    float low = 0;
    run_filter(s, [&](float x) {
        low += a * (x - low);
        return x - low;
    });
}

void soft_saturate(Sound& s, float drive) {
    // Dividing by tanh(drive) keeps 1 and -1 where they are; with drive 2, 0.5 rises to about
    // 0.79. The drive must not be zero.
    for (float& x : s.samples)
        x = std::tanh(x * drive) / std::tanh(drive);
}

void normalise(Sound& s, float peak) {
    float top = 0;
    for (float x : s.samples)
        top = std::max(top, std::fabs(x));
    // Silence has no peak to scale from and would divide by zero.
    if (top <= 0) return;
    for (float& x : s.samples)
        x *= peak / top;
}

eng::AudioClip to_clip(const Sound& s, const std::string& name) {
    eng::AudioClip c;
    c.name = name;
    c.sample_rate = kSoundRate;
    c.samples = s.samples;
    if (!s.loop) { // a one-shot cut off mid-ring would click as it ends
        const std::size_t n = c.samples.size();
        // 22 samples in and 330 out, each limited to the clip's length; in a very short clip the
        // two overlap and their gains multiply.
        const std::size_t in = std::min(n, static_cast<std::size_t>(kFadeInSeconds * kRate));
        const std::size_t out = std::min(n, static_cast<std::size_t>(kFadeOutSeconds * kRate));
        for (std::size_t i = 0; i < in; ++i)
            c.samples[i] *= static_cast<float>(i) / static_cast<float>(in);
        for (std::size_t i = 0; i < out; ++i)
            c.samples[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
    }
    return c;
}

} // namespace gen
