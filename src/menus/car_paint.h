// A colour panel's swatches: each paints the garage's model of one car in one of its colours.
#pragma once
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/render.h"

class car_paint : public eng::Component {
public:
    std::vector<eng::Handle<eng::MeshRenderer>> body; // the painted parts of the car model
    std::vector<eng::Color> colors;                   // the panel's swatches, in order

    void paint(int index); // an index outside the swatches changes nothing
    static void describe(eng::Describe<car_paint>& d);
};
