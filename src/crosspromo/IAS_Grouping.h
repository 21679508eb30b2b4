// One screen of the main feed while a main fetch sorts it: the screen number and the slot letters of
// the candidate banners that may be shown on it.
#pragma once
#include <string>
#include <vector>

struct IAS_Grouping {
    int ScreenID = 0;
    std::vector<std::string> SlotIDs;
};
