// A place's static colliders made ahead: <place>.colliders, written by the world generator beside the
// place's meshes, holds every chunk's collision mesh with the tree Bullet builds over it, in Bullet's own
// serialized form. Building those trees was most of the time a place took to switch on; read from the
// file they are ready at once, and answer rays and contacts as trees built on the spot would, bit for bit.
//
// The file names its format, the Bullet version and machine it was made with, each mesh's vertex and
// triangle counts, and a checksum of everything after its header, which the place's world file repeats:
// a file from another build of the place, another Bullet or another machine, cut short or damaged is
// refused with its name and the reason, and the place builds its colliders from its meshes instead.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/baked_mesh.h"
#include "platform/render/gltf.h"

namespace eng {

class ColliderFile {
public:
    ColliderFile() = default;
    ColliderFile(const ColliderFile&) = delete;
    ColliderFile& operator=(const ColliderFile&) = delete;

    // Checksum of the file's contents after its header: what the place's world file names.
    std::uint64_t checksum() const { return checksum_; }
    std::size_t size() const { return meshes_.size(); }
    // The mesh named `name` ("3_-2/collide"), kept alive by `file`; null when the file has none.
    static std::shared_ptr<const BakedMesh> find(const std::shared_ptr<const ColliderFile>& file,
                                                 const std::string& name);
    const std::vector<std::string>& names() const { return names_; }

    // Reads and checks `path`; null with "<path>: <what is wrong>" in `error`.
    static std::shared_ptr<const ColliderFile> read(const std::string& path, std::string& error);

private:
    struct FreeBytes {
        void operator()(unsigned char* p) const;
    };
    std::unique_ptr<unsigned char, FreeBytes> bytes_; // 16-byte aligned: the trees live in it
    std::size_t size_ = 0;
    std::uint64_t checksum_ = 0;
    std::vector<std::string> names_; // sorted
    std::vector<BakedMesh> meshes_;  // in the order of names_
};

// Builds Bullet's tree over each mesh, as the physics builds a mesh collider from scratch, and writes
// them all to `path`; `checksum` gets the file's checksum. False with the reason in `error`.
bool write_collider_file(const std::string& path, const std::vector<const NamedMesh*>& meshes,
                         std::uint64_t& checksum, std::string& error);

// The checksum a collider file's header holds over `bytes` (everything after the header): what the fuzz
// target puts right, so that the checks behind it are reached.
std::uint64_t collider_file_checksum(const unsigned char* bytes, std::size_t size);
inline constexpr std::size_t kColliderHeaderBytes = 64;

// A checksum as the world file writes it (16 hexadecimal digits), and back; false for anything else.
std::string checksum_text(std::uint64_t checksum);
bool parse_checksum(const std::string& text, std::uint64_t& checksum);

} // namespace eng
