// The settings' controls tab of the garage menu: its header, its page of bindings, and what every other
// tab header does to it when chosen.
#pragma once
#include "menu_blocks.h"

namespace gen {

// The header button at x (box units) that opens the controls page.
menu_blocks::J controls_tab_header(float x, float width);
// The page (inactive until its header is chosen).
menu_blocks::J controls_page();
// The calls another tab header adds to its click: the controls page hides and its header turns white.
menu_blocks::J controls_page_leave();

} // namespace gen
