/*
 * Plays the gameplay scene's sounds for callers that reach it through one shared handle, which
 * awake claims for the first manager to wake. The effect methods hand their clip to a common
 * helper that plays it on a single source, while the button click has a source of its own. A
 * source that is not set makes the call do nothing.
 */
#include "gameplay/Sound_manager.h"

#include "platform/core/world.h"

eng::Handle<Sound_manager> Sound_manager::instance;

void Sound_manager::awake() {
    // A second manager destroys its whole object, not just this component, and leaves the handle
    // with the first one. An empty handle is free to claim.
    if (instance && instance.get() != this) {
        world().destroy(&object());
        return;
    }
    instance = handle<Sound_manager>();
}

void Sound_manager::play_once(const eng::ClipRef& clip) {
    if (source) source->play_one_shot(clip);
}

void Sound_manager::play_increaseSound() {
    play_once(increasePoint_sound);
}
void Sound_manager::play_decreaseSound() {
    play_once(decreasePoint_sound);
}
void Sound_manager::diper_sound() {
    play_once(tick_light);
}
void Sound_manager::win_sound() {
    play_once(win_clip);
}
void Sound_manager::loose_sound() {
    play_once(loose_clip);
}

// Mutes the source rather than stopping it; nothing in this class unmutes it again.
void Sound_manager::Mute_gameplaySound() {
    if (!gameplay_audio) return;
    if (auto* a = gameplay_audio->get_component<eng::AudioSource>()) a->set_mute(true);
}

void Sound_manager::ButtonSound() {
    if (buttonClickSound) buttonClickSound->play();
}

void Sound_manager::describe(eng::Describe<Sound_manager>& d) {
    d.field("source", &Sound_manager::source)
        .field("increasePoint_sound", &Sound_manager::increasePoint_sound)
        .field("decreasePoint_sound", &Sound_manager::decreasePoint_sound)
        .field("tick_light", &Sound_manager::tick_light)
        .field("win_clip", &Sound_manager::win_clip)
        .field("loose_clip", &Sound_manager::loose_clip)
        .field("gameplay_audio", &Sound_manager::gameplay_audio)
        .field("buttonClickSound", &Sound_manager::buttonClickSound)
        .op("play_increaseSound", &Sound_manager::play_increaseSound)
        .op("play_decreaseSound", &Sound_manager::play_decreaseSound)
        .op("diper_sound", &Sound_manager::diper_sound)
        .op("win_sound", &Sound_manager::win_sound)
        .op("loose_sound", &Sound_manager::loose_sound)
        .op("Mute_gameplaySound", &Sound_manager::Mute_gameplaySound)
        .op("ButtonSound", &Sound_manager::ButtonSound);
}
