#include "menus/setting_manager.h"

float setting_manager::volume_value = 0;

void setting_manager::describe(eng::Describe<setting_manager>&) {}
