// The gameplay scene's sound-effects player: praise, penalty, light tick, win and lose sounds, the
// button click, and muting the gameplay sound after a loss. Every other component reaches it through
// `instance`.
#pragma once
#include "platform/core/audio_source.h"

class Sound_manager : public eng::Component {
public:
    static eng::Handle<Sound_manager> instance;

    eng::Handle<eng::AudioSource> source;
    eng::ClipRef increasePoint_sound;
    eng::ClipRef decreasePoint_sound;
    eng::ClipRef tick_light;
    eng::ClipRef win_clip;
    eng::ClipRef loose_clip;
    eng::Handle<eng::Object> gameplay_audio;
    eng::Handle<eng::AudioSource> buttonClickSound;

    void play_increaseSound();
    void play_decreaseSound();
    void diper_sound();
    void win_sound();
    void loose_sound();
    void Mute_gameplaySound();
    void ButtonSound();

    void awake() override;
    static void describe(eng::Describe<Sound_manager>& d);

private:
    void play_once(const eng::ClipRef& clip);
};
