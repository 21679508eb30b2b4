#include "menus/car_paint.h"

void car_paint::paint(int index) {
    if (index < 0 || index >= static_cast<int>(colors.size())) return;
    for (auto& part : body)
        if (part) part->color = colors[index];
}

void car_paint::describe(eng::Describe<car_paint>& d) {
    d.field("body", &car_paint::body).field("colors", &car_paint::colors);
    d.op("paint", &car_paint::paint);
}
