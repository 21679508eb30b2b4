// Sound for a device that is still being opened. Finding a sound device (or failing to find one) can
// take longer than opening the window, so the windowed game does not wait for it: the game plays into
// this from its first frame, and the device is attached once it is there. Until then voices keep time
// as the headless recorder's do; at the attach every voice still playing starts on the device with its
// current volume and looping, and the ids the game already holds keep naming them.
#pragma once
#include "platform/audio/audio_out.h"

#include <unordered_map>

namespace eng {

class LateAudioOut final : public AudioOut {
public:
    // Called once, on the thread the game plays from. A null device (none could be opened) leaves the
    // game playing into silence, keeping time, as it was before the attach.
    void attach(std::unique_ptr<AudioOut> device);
    bool attached() const { return device_ != nullptr; }

    VoiceId start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) override;
    void set_volume(VoiceId voice, float volume) override;
    void set_loop(VoiceId voice, bool loop) override;
    void stop(VoiceId voice) override;
    bool playing(VoiceId voice) const override;
    void set_listener_volume(float volume) override;
    void advance(float real_seconds) override;

private:
    // The device's voice behind one of ours; 0 when it has none (not carried over, or unknown).
    VoiceId on_device(VoiceId voice) const;

    AudioRecorder waiting_; // the voices' clock until the device is there
    // Clips and looping of the voices started before the attach, to start them again on the device.
    struct Early {
        std::shared_ptr<const AudioClip> clip;
        bool loop = false;
    };
    std::unordered_map<VoiceId, Early> early_;
    std::unique_ptr<AudioOut> device_;
    // After the attach our ids are the device's shifted past the ones handed out before it, so no id
    // the game holds from before can name a new voice.
    VoiceId base_ = 0;
    VoiceId last_early_ = 0; // the highest id handed out before the attach
    std::unordered_map<VoiceId, VoiceId> carried_; // early voice -> its voice on the device
};

} // namespace eng
