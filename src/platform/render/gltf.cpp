#include "platform/render/gltf.h"

#include <cstring>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>

namespace eng {

namespace {

// Appends `bytes` to the one buffer, 4-byte aligned as accessors require, and returns its view index.
int add_view(tinygltf::Model& m, const void* data, std::size_t bytes, int target) {
    auto& buf = m.buffers[0].data;
    while (buf.size() % 4)
        buf.push_back(0);
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = buf.size();
    v.byteLength = bytes;
    v.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    buf.insert(buf.end(), p, p + bytes);
    m.bufferViews.push_back(v);
    return int(m.bufferViews.size()) - 1;
}

int add_accessor(tinygltf::Model& m, int view, int component, int type, std::size_t count) {
    tinygltf::Accessor a;
    a.bufferView = view;
    a.componentType = component;
    a.type = type;
    a.count = count;
    m.accessors.push_back(a);
    return int(m.accessors.size()) - 1;
}

// Reads `count` float tuples of `n` components from an accessor, whatever its stride.
bool read_floats(const tinygltf::Model& m, int index, int n, std::vector<float>& out) {
    if (index < 0 || index >= int(m.accessors.size())) return false;
    const auto& a = m.accessors[index];
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || a.bufferView < 0) return false;
    const auto& v = m.bufferViews[a.bufferView];
    const auto& b = m.buffers[v.buffer].data;
    std::size_t stride = v.byteStride ? v.byteStride : std::size_t(n) * 4;
    std::size_t start = v.byteOffset + a.byteOffset;
    if (a.count && start + (a.count - 1) * stride + std::size_t(n) * 4 > b.size()) return false;
    out.resize(a.count * n);
    for (std::size_t i = 0; i < a.count; ++i)
        std::memcpy(&out[i * n], &b[start + i * stride], std::size_t(n) * 4);
    return true;
}

bool read_indices(const tinygltf::Model& m, int index, std::vector<std::uint32_t>& out) {
    if (index < 0 || index >= int(m.accessors.size())) return false;
    const auto& a = m.accessors[index];
    if (a.bufferView < 0) return false;
    const auto& v = m.bufferViews[a.bufferView];
    const auto& b = m.buffers[v.buffer].data;
    std::size_t size = a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT     ? 4
                       : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                       : a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE  ? 1
                                                                                   : 0;
    if (!size) return false;
    std::size_t start = v.byteOffset + a.byteOffset;
    if (start + a.count * size > b.size()) return false;
    out.resize(a.count);
    for (std::size_t i = 0; i < a.count; ++i) {
        std::uint32_t x = 0;
        std::memcpy(&x, &b[start + i * size], size);
        out[i] = x;
    }
    return true;
}

} // namespace

bool write_glb(const std::string& path, const std::vector<NamedMesh>& meshes, std::string& error) {
    tinygltf::Model m;
    m.asset.version = "2.0";
    m.asset.generator = "drivingschool world generator";
    m.buffers.resize(1);
    tinygltf::Scene scene;
    for (const auto& [name, data] : meshes) {
        if (data.vertices.empty() || data.indices.empty()) continue;
        std::vector<float> pos, nrm, uv, col;
        for (const MeshVertex& v : data.vertices) {
            pos.insert(pos.end(), {v.px, v.py, v.pz});
            nrm.insert(nrm.end(), {v.nx, v.ny, v.nz});
            uv.insert(uv.end(), {v.u, v.v});
            col.insert(col.end(), {v.r, v.g, v.b});
        }
        tinygltf::Primitive p;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        int pa = add_accessor(m, add_view(m, pos.data(), pos.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                              TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, data.vertices.size());
        // glTF wants the position bounds.
        MeshData b = data;
        b.compute_bounds();
        m.accessors[pa].minValues = {b.bounds_min.x, b.bounds_min.y, b.bounds_min.z};
        m.accessors[pa].maxValues = {b.bounds_max.x, b.bounds_max.y, b.bounds_max.z};
        p.attributes["POSITION"] = pa;
        p.attributes["NORMAL"] =
            add_accessor(m, add_view(m, nrm.data(), nrm.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                         TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, data.vertices.size());
        // Texture coordinates only where a mesh has them: generated places are coloured per vertex.
        bool textured = false;
        for (const MeshVertex& v : data.vertices)
            textured |= v.u != 0 || v.v != 0;
        if (textured)
            p.attributes["TEXCOORD_0"] =
                add_accessor(m, add_view(m, uv.data(), uv.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                             TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, data.vertices.size());
        p.attributes["COLOR_0"] =
            add_accessor(m, add_view(m, col.data(), col.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                         TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, data.vertices.size());
        p.indices = add_accessor(
            m,
            add_view(m, data.indices.data(), data.indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR, data.indices.size());
        tinygltf::Mesh mesh;
        mesh.name = name;
        mesh.primitives.push_back(p);
        m.meshes.push_back(mesh);
        tinygltf::Node node;
        node.name = name;
        node.mesh = int(m.meshes.size()) - 1;
        m.nodes.push_back(node);
        scene.nodes.push_back(int(m.nodes.size()) - 1);
    }
    m.scenes.push_back(scene);
    m.defaultScene = 0;
    tinygltf::TinyGLTF io;
    if (!io.WriteGltfSceneToFile(&m, path, true, true, false, true)) {
        error = path + ": cannot write the file";
        return false;
    }
    return true;
}

std::optional<std::vector<NamedMesh>> read_glb(const std::string& path, std::string& error) {
    tinygltf::Model m;
    tinygltf::TinyGLTF io;
    std::string err, warn;
    if (!io.LoadBinaryFromFile(&m, &err, &warn, path)) {
        error = path + ": " + (err.empty() ? "not a glTF binary file" : err);
        return std::nullopt;
    }
    std::vector<NamedMesh> out;
    for (const auto& mesh : m.meshes) {
        MeshData d;
        for (const auto& p : mesh.primitives) {
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;
            std::vector<float> pos, nrm, uv, col;
            auto at = [&](const char* name) {
                auto it = p.attributes.find(name);
                return it == p.attributes.end() ? -1 : it->second;
            };
            if (!read_floats(m, at("POSITION"), 3, pos)) {
                error = path + ": mesh '" + mesh.name + "': unreadable positions";
                return std::nullopt;
            }
            std::size_t n = pos.size() / 3;
            bool has_n = read_floats(m, at("NORMAL"), 3, nrm) && nrm.size() == n * 3;
            bool has_uv = read_floats(m, at("TEXCOORD_0"), 2, uv) && uv.size() == n * 2;
            bool has_c = read_floats(m, at("COLOR_0"), 3, col) && col.size() == n * 3;
            auto base = std::uint32_t(d.vertices.size());
            for (std::size_t i = 0; i < n; ++i)
                d.vertices.push_back({pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2], has_n ? nrm[i * 3] : 0,
                                      has_n ? nrm[i * 3 + 1] : 1, has_n ? nrm[i * 3 + 2] : 0,
                                      has_uv ? uv[i * 2] : 0, has_uv ? uv[i * 2 + 1] : 0,
                                      has_c ? col[i * 3] : 1, has_c ? col[i * 3 + 1] : 1,
                                      has_c ? col[i * 3 + 2] : 1});
            std::vector<std::uint32_t> idx;
            if (p.indices >= 0) {
                if (!read_indices(m, p.indices, idx)) {
                    error = path + ": mesh '" + mesh.name + "': unreadable indices";
                    return std::nullopt;
                }
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    idx.push_back(std::uint32_t(i));
            }
            for (std::uint32_t i : idx) {
                if (i >= n) {
                    error = path + ": mesh '" + mesh.name + "': an index points past the vertices";
                    return std::nullopt;
                }
                d.indices.push_back(base + i);
            }
        }
        d.compute_bounds();
        out.emplace_back(mesh.name, std::move(d));
    }
    return out;
}

} // namespace eng
