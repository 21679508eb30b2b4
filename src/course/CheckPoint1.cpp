/*
 * The player's first entry switches off the collider and the visible part, plays the sound and
 * pays the bonus, then a delayed call deactivates the whole object.
 */
#include "course/CheckPoint1.h"

#include "gameplay/rules.h"
#include "platform/core/audio_source.h"
#include "platform/physics/physics.h"

void CheckPoint1::on_trigger_enter(eng::Object& other) {
    if (!rules::is_player(other) || spent_) return;
    spent_ = true;
    if (auto* box = object().get_component<eng::BoxCollider>()) box->set_enabled(false);
    rules::show(render, false);
    if (auto* s = object().get_component<eng::AudioSource>()) s->play();
    rules::add_credit(kBonus, "CheckPoint1");
    // Deactivation waits because the sound just started belongs to this same object.
    invoke("OffObject", kOffDelay);
}

void CheckPoint1::OffObject() {
    object().set_active(false);
}

void CheckPoint1::describe(eng::Describe<CheckPoint1>& d) {
    d.field("render", &CheckPoint1::render).op("OffObject", &CheckPoint1::OffObject);
}
