/*
 * Ends the lesson when the player enters, judging by the static count learn_car keeps.
 */
#include "course/learn_checkPlayer.h"

#include "course/learn_car.h"
#include "gameplay/rules.h"

void learn_checkPlayer::on_trigger_enter(eng::Object& other) {
    if (!rules::is_player(other)) return;
    if (learn_car::count_pass == kRequiredPasses)
        rules::win();
    else
        rules::lose();
}
