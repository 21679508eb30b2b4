// The game's scenes in one place: the build list the engine is handed at start, the names scenes load
// one another by, the scene a run opens on while the menus have no file yet, and the tag of the
// player's car that the camera, the overlays and the rules look for.
#pragma once
#include <string>
#include <vector>

namespace scenes {

inline constexpr const char* Start = "Start";
inline constexpr const char* Player_selection = "Player_selection";
inline constexpr const char* level_selection = "level_selection";
inline constexpr const char* GamePlay = "GamePlay";

// Position 0 the first screen, 1 the garage, then the level menu and the gameplay.
inline const std::vector<std::string>& build_list() {
    static const std::vector<std::string> list{Start, Player_selection, level_selection, GamePlay};
    return list;
}

// Until the menu scenes are part of the content, a run opens on the test course so a player can drive
// at once.
inline constexpr const char* fallback = "TestCourse";

inline constexpr const char* player_tag = "my_Player";

} // namespace scenes
