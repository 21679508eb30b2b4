// glTF 2.0 binary files (.glb) of named meshes with vertex colours: what the world generator writes and
// the renderer and the physics read back, so every generated place also opens in any glTF viewer.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/render/mesh.h"

namespace eng {

using NamedMesh = std::pair<std::string, MeshData>;

// Writes every mesh as its own node of one scene; false with the reason in `error`.
bool write_glb(const std::string& path, const std::vector<NamedMesh>& meshes, std::string& error);
// Reads the triangle meshes of a .glb (positions, and normals, uvs and colours where present), named as
// in the file, straight from its binary chunk. The bytes may come from anywhere: every index, range,
// count and type is checked first, and a file that fails one gives nullopt with the file and what is
// wrong in `error` ("city.glb: mesh 'c3/road': unreadable indices: accessor 9: ...").
std::optional<std::vector<NamedMesh>> read_glb(const std::string& path, std::string& error);

} // namespace eng
