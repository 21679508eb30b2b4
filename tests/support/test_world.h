// A headless world for tests: the shipped content directory, a fresh temporary data directory, an
// in-memory preference store and the audio recorder.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/audio_out.h"
#include "platform/core/world.h"

namespace test {

std::string temp_dir(const std::string& label);
std::string content_dir();

struct TestWorld {
    explicit TestWorld(std::string content = content_dir());
    ~TestWorld();
    std::string data_dir;
    std::unique_ptr<eng::World> world;
    eng::World* operator->() const { return world.get(); }
    eng::AudioRecorder& audio() const { return static_cast<eng::AudioRecorder&>(world->audio()); }
    // Builds objects from a JSON text (the "objects" document of a scene file); fails the test on problems.
    void load(const std::string& json_text);
    std::vector<std::string> try_load(const std::string& json_text);
};

} // namespace test
