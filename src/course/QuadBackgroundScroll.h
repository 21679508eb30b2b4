// Scrolls the texture of a background quad with the game clock.
#pragma once
#include "platform/core/render.h"

class QuadBackgroundScroll : public eng::Component {
public:
    float scrollSpeed = 0.25f;
    eng::Vec2 scroll{};
    eng::Handle<eng::MeshRenderer> rend;

    void start() override;
    void update() override;
    static void describe(eng::Describe<QuadBackgroundScroll>& d);
};
