#include "course/learn_checkPlayer.h"

#include "course/course_util.h"
#include "course/learn_car.h"

void learn_checkPlayer::on_trigger_enter(eng::Object& other) {
    if (!course::is_player(other)) return;
    if (learn_car::count_pass == kRequiredPasses)
        course::win();
    else
        course::lose();
}
