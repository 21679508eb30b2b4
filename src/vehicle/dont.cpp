/*
 * Marks the owning object in awake, so that scene changes spare it.
 */
#include "vehicle/dont.h"

void dont::awake() {
    object().keep_across_scenes();
}
