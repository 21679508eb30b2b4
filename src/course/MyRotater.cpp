/*
 * Applies the same x, y, z turn on each update, unscaled by elapsed time.
 */
#include "course/MyRotater.h"

void MyRotater::update() {
    object().rotate({x, y, z});
}

void MyRotater::describe(eng::Describe<MyRotater>& d) {
    d.field("x", &MyRotater::x).field("y", &MyRotater::y).field("z", &MyRotater::z);
}
