#include "menus/car_paint.h"

#include "platform/core/world.h"
#include "platform/prefs/prefs.h"

void car_paint::start() {
    apply(chosen());
}

int car_paint::chosen() const {
    return key.empty() ? 0 : eng::world().prefs().get_int(key);
}

void car_paint::paint(int index) {
    if (index < 0 || index >= static_cast<int>(colors.size())) return;
    if (!key.empty()) eng::world().prefs().set_int(key, index);
    apply(index);
}

void car_paint::apply(int index) {
    // A stored swatch the panel no longer has (fewer colours in a newer version) leaves the model as
    // the scene made it.
    if (index < 0 || index >= static_cast<int>(colors.size())) return;
    for (auto& part : body)
        if (part) part->color = colors[index];
}

void car_paint::describe(eng::Describe<car_paint>& d) {
    d.field("body", &car_paint::body).field("colors", &car_paint::colors).field("key", &car_paint::key);
    d.op("paint", &car_paint::paint);
}
