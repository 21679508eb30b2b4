// A headless world on a content folder of the target's own (see content_overlay), with every component
// type registered and an in-memory preference store, as the game builds one for a run.
#pragma once
#include "platform/core/world.h"

#include <memory>
#include <string>

namespace fuzz {

std::unique_ptr<eng::World> make_world(const std::string& content_dir);

} // namespace fuzz
