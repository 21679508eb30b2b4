/*
 * Plays into waiting_ until attach hands over a device, then forwards calls to that device.
 * Callers keep the voice ids they already hold: early_ keeps clips and loop flags for the
 * handover, and carried_ maps the surviving ids to device voices. Ids given out later are device
 * ids shifted by base_, which places them above the early ones.
 */
#include "platform/audio/late_audio_out.h"

#include <algorithm>
#include <utility>

namespace eng {

void LateAudioOut::attach(std::unique_ptr<AudioOut> device) {
    if (device_ || !device) return;
    device_ = std::move(device);
    device_->set_listener_volume(waiting_.listener_volume());
    base_ = last_early_;
    // A one-shot still under way starts from its beginning, a little late, rather than not at all.
    for (auto& [id, e] : early_) {
        // stop leaves the entry in early_, so a voice stopped since the last advance is filtered
        // out here.
        if (!waiting_.playing(id)) continue;
        if (VoiceId d = device_->start(e.clip, waiting_.volume(id), e.loop)) carried_[id] = d;
    }
    early_.clear();
}

VoiceId LateAudioOut::on_device(VoiceId voice) const {
    if (voice == 0) return 0;
    // With base_ 3, device voice 1 was handed out as 4 and maps back to 1, while ids 1 to 3 are
    // looked up in carried_. A result of 0 means the device has no such voice, and callers then do
    // nothing.
    if (voice > base_) return voice - base_;
    auto it = carried_.find(voice);
    return it == carried_.end() ? 0 : it->second;
}

VoiceId LateAudioOut::start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) {
    if (device_) {
        VoiceId d = device_->start(std::move(clip), volume, loop);
        return d ? d + base_ : 0;
    }
    VoiceId id = waiting_.start(clip, volume, loop);
    // last_early_ outlives the entries that advance erases, so base_ also covers ids already
    // forgotten.
    if (id) early_[id] = {std::move(clip), loop}, last_early_ = std::max(last_early_, id);
    return id;
}

void LateAudioOut::set_volume(VoiceId voice, float volume) {
    if (!device_) return waiting_.set_volume(voice, volume);
    if (VoiceId d = on_device(voice)) device_->set_volume(d, volume);
}

void LateAudioOut::set_loop(VoiceId voice, bool loop) {
    if (!device_) {
        waiting_.set_loop(voice, loop);
        // attach starts the device voice with this flag, so it must follow the change too.
        if (auto it = early_.find(voice); it != early_.end()) it->second.loop = loop;
        return;
    }
    if (VoiceId d = on_device(voice)) device_->set_loop(d, loop);
}

void LateAudioOut::stop(VoiceId voice) {
    if (!device_) return waiting_.stop(voice);
    if (VoiceId d = on_device(voice)) device_->stop(d);
}

bool LateAudioOut::playing(VoiceId voice) const {
    if (!device_) return waiting_.playing(voice);
    VoiceId d = on_device(voice);
    return d && device_->playing(d);
}

void LateAudioOut::set_listener_volume(float volume) {
    if (device_)
        device_->set_listener_volume(volume);
    else
        waiting_.set_listener_volume(volume);
}

void LateAudioOut::advance(float real_seconds) {
    if (device_) return device_->advance(real_seconds);
    waiting_.advance(real_seconds);
    waiting_.clear(); // nobody reads what it played
    // Ended one-shots will not be carried over; forgetting them keeps a long wait from piling up clips.
    std::erase_if(early_, [&](const auto& e) { return !waiting_.playing(e.first); });
}

} // namespace eng
