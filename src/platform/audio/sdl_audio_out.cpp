// The windowed game's sound: SDL opens the device and pulls mixed frames from our mixer on its own
// thread. Game calls and the device callback meet under one mutex.
#include "platform/audio/audio_out.h"
#include "platform/audio/mixer.h"
#include "platform/base/log.h"

#include <SDL.h>

#include <mutex>
#include <optional>

namespace eng {
namespace {

constexpr int kWantedRate = 44100;       // Hz; SDL may hand us another and the mixer adapts
constexpr int kWantedBufferFrames = 512; // about 12 ms at 44.1 kHz: short enough for button clicks

class SdlAudioOut final : public AudioOut {
public:
    static std::unique_ptr<AudioOut> open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log_warning(std::string("audio: cannot start SDL audio: ") + SDL_GetError());
            return nullptr;
        }
        std::unique_ptr<SdlAudioOut> out(new SdlAudioOut());
        SDL_AudioSpec want{};
        want.freq = kWantedRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = kWantedBufferFrames;
        want.callback = &SdlAudioOut::callback;
        want.userdata = out.get();
        SDL_AudioSpec have{};
        out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (out->device_ == 0) {
            log_warning(std::string("audio: cannot open the default sound device: ") + SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        {
            std::lock_guard lock(out->mutex_);
            out->mixer_.emplace(have.freq);
        }
        SDL_PauseAudioDevice(out->device_, 0);
        return out;
    }

    ~SdlAudioOut() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_); // waits for a running callback
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    VoiceId start(std::shared_ptr<const AudioClip> clip, float volume, bool loop) override {
        std::lock_guard lock(mutex_);
        return mixer_->start(std::move(clip), volume, loop);
    }
    void set_volume(VoiceId voice, float volume) override {
        std::lock_guard lock(mutex_);
        mixer_->set_volume(voice, volume);
    }
    void set_loop(VoiceId voice, bool loop) override {
        std::lock_guard lock(mutex_);
        mixer_->set_loop(voice, loop);
    }
    void stop(VoiceId voice) override {
        std::lock_guard lock(mutex_);
        mixer_->stop(voice);
    }
    bool playing(VoiceId voice) const override {
        std::lock_guard lock(mutex_);
        return mixer_->playing(voice);
    }
    void set_listener_volume(float volume) override {
        std::lock_guard lock(mutex_);
        mixer_->set_listener_volume(volume);
    }
    // The device keeps its own clock; nothing to do per frame.
    void advance(float) override {}

private:
    SdlAudioOut() = default;

    static void callback(void* userdata, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlAudioOut*>(userdata);
        const int frames = bytes / static_cast<int>(2 * sizeof(float));
        std::lock_guard lock(self->mutex_);
        if (self->mixer_)
            self->mixer_->mix(reinterpret_cast<float*>(stream), frames);
        else
            SDL_memset(stream, 0, static_cast<std::size_t>(bytes));
    }

    SDL_AudioDeviceID device_ = 0;
    mutable std::mutex mutex_;
    std::optional<Mixer> mixer_; // built once the device tells us its rate
};

} // namespace

std::unique_ptr<AudioOut> make_sdl_audio_out() {
    return SdlAudioOut::open();
}

} // namespace eng
