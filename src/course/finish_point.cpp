/*
 * Wins the level when the player enters the trigger, playing the sound first if one is set.
 */
#include "course/finish_point.h"

#include "gameplay/rules.h"

void finish_point::on_trigger_enter(eng::Object& other) {
    if (!rules::is_player(other)) return;
    if (auto* s = checkPointSound.get()) s->play();
    rules::win();
}

void finish_point::describe(eng::Describe<finish_point>& d) {
    d.field("checkPointSound", &finish_point::checkPointSound);
}
