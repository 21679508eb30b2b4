// A colour panel's swatches: each paints the model of one car in one of its colours. The choice is the
// player's and is kept under the car's own key, so the same car wears it on the garage stand and in
// every drive: the gameplay scene's model of that car carries a car_paint with the same key and
// swatches, which paints it when the scene starts.
#pragma once
#include <string>
#include <vector>

#include "platform/core/describe.h"
#include "platform/core/render.h"

class car_paint : public eng::Component {
public:
    std::vector<eng::Handle<eng::MeshRenderer>> body; // the painted parts of the car model
    std::vector<eng::Color> colors;                   // the panel's swatches, in order; 0 is the car's own
    std::string key; // the persistent int holding the chosen swatch (absent: 0); empty: not kept

    void start() override;          // wears the stored choice
    void paint(int index);          // an index outside the swatches changes nothing
    int chosen() const;             // the stored swatch, or 0
    static void describe(eng::Describe<car_paint>& d);

private:
    void apply(int index);
};
