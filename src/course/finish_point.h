// The finish of a course: every entry of the player's car wins the level.
#pragma once
#include "platform/core/audio_source.h"

class finish_point : public eng::Component {
public:
    eng::Handle<eng::AudioSource> checkPointSound;

    void on_trigger_enter(eng::Object& other) override;
    static void describe(eng::Describe<finish_point>& d);
};
