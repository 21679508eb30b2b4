#include "menus/level_manager.h"

int level_manager::city = 0;
int level_manager::jungle = 0;
int level_manager::desert = 0;
int level_manager::city_free = 0;
int level_manager::jungle_free = 0;
int level_manager::desert_free = 0;
int level_manager::city_race = 0;
int level_manager::jungle_race = 0;
int level_manager::desert_race = 0;
bool level_manager::carrier_mode = false;
bool level_manager::learn_env = false;
bool level_manager::check_racemode = false;
bool level_manager::free_mode = false;
bool level_manager::check_old = false;
int level_manager::set_weather = 0;
bool level_manager::back_check = false;

void level_manager::ResetLevels() {
    city = jungle = desert = 0;
    city_free = jungle_free = desert_free = 0;
    city_race = jungle_race = desert_race = 0;
    carrier_mode = learn_env = check_racemode = free_mode = false;
}

void level_manager::describe(eng::Describe<level_manager>&) {}
