/*
 * Starts and stops the source's own voice and its overlapping one-shots on the world's audio
 * output, and carries setting changes to them. pushed_ and pushed_loop_ hold the settings last
 * handed over; sync compares against them, so unchanged settings cost no output call.
 */
#include "platform/core/audio_source.h"

#include "platform/core/world.h"

namespace eng {

void AudioSource::describe(Describe<AudioSource>& d) {
    d.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("mute", &AudioSource::mute);
    d.field("loop", &AudioSource::loop).field("play_on_awake", &AudioSource::play_on_awake);
    d.op("play", &AudioSource::play).op("stop", &AudioSource::stop);
}

void AudioSource::awake() {
    if (play_on_awake) play();
}

void AudioSource::play() {
    if (!object().active_in_hierarchy() || !enabled()) return;
    auto& out = world().audio();
    // The old voice must stop before its id is overwritten, or nothing could reach it again.
    // Without a clip the id becomes 0, meaning no voice.
    if (voice_) out.stop(voice_);
    voice_ = clip ? out.start(clip, effective(), loop) : 0;
    pushed_ = effective();
    pushed_loop_ = loop;
    wake_update();
}

void AudioSource::play_one_shot(const ClipRef& c, float volume_scale) {
    if (!c || !object().active_in_hierarchy() || !enabled()) return;
    auto& out = world().audio();
    std::erase_if(shots_, [&](const Shot& s) { return !out.playing(s.voice); });
    shots_.push_back({out.start(c, effective() * volume_scale, false), volume_scale});
    wake_update();
}

void AudioSource::stop() {
    auto& out = world().audio();
    if (voice_) out.stop(voice_);
    voice_ = 0;
}

bool AudioSource::is_playing() const {
    return voice_ && world().audio().playing(voice_);
}

void AudioSource::sync() {
    auto& out = world().audio();
    float v = effective();
    if (v != pushed_) {
        if (voice_) out.set_volume(voice_, v);
        // Each shot's own scale is applied again, so a source volume of 0.5 with scale 0.4 gives
        // 0.2.
        for (auto& s : shots_)
            out.set_volume(s.voice, v * s.scale);
        pushed_ = v;
    }
    if (loop != pushed_loop_) {
        if (voice_) out.set_loop(voice_, loop);
        pushed_loop_ = loop;
    }
}

} // namespace eng
