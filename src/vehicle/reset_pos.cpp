/*
 * Overwrites local position and rotation on each enable, whatever moved them.
 */
#include "vehicle/reset_pos.h"

void reset_pos::on_enable() {
    object().set_local_position(kLocalPosition);
    object().set_local_euler(kLocalEuler);
}
