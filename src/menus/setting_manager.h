// The settings screen. For now it carries the process-wide master volume that the level menu and the
// gameplay scene apply when they start.
#pragma once
#include "platform/core/describe.h"

class setting_manager : public eng::Component {
public:
    static float volume_value; // 0..1; 0 until the settings screen first starts in a process

    static void describe(eng::Describe<setting_manager>& d);
};
