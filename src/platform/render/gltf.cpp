#include "platform/render/gltf.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "platform/base/json_depth.h"
#include "platform/base/sized_file.h"

namespace eng {

namespace {

using nlohmann::json;

// The container: a 12-byte header ("glTF", version 2, total length), then chunks of a 4-byte length,
// a 4-byte type and the bytes, each padded to 4 bytes.
constexpr std::uint32_t kMagic = 0x46546C67;     // "glTF"
constexpr std::uint32_t kChunkJson = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kChunkBin = 0x004E4942;  // "BIN\0"
constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;

// glTF's enumerations, as the file writes them.
constexpr int kFloat = 5126;
constexpr int kUnsignedByte = 5121;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kTriangles = 4;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// More elements than this in one accessor is not a place of ours (the city's largest mesh holds a few
// thousand vertices): refused before anything is sized by it.
constexpr std::uint64_t kMaxElements = std::uint64_t(1) << 26;

std::uint32_t u32_at(const unsigned char* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

std::string in_quotes(const std::string& name) {
    return "'" + name + "'";
}

// A non-negative integer field of a JSON object, `fallback` when absent; false for anything else (a
// string, a fraction, a negative number).
bool get_index(const json& obj, const char* key, std::uint64_t& out, bool required,
               std::uint64_t fallback = 0) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        out = fallback;
        return !required;
    }
    if (!it->is_number_unsigned()) return false;
    out = it->get<std::uint64_t>();
    return true;
}

// The file's bytes as the reader sees them: the parsed JSON chunk and the binary chunk in place. Every
// accessor is resolved against it with each index and range checked, so a file from outside (a
// replaced place, a broken download) is refused with the reason rather than read out of bounds.
class GlbFile {
public:
    explicit GlbFile(std::string& error) : error_(error) {}

    bool open(const std::string& path) {
        path_ = path;
        SizedFile f;
        std::string why;
        if (!open_sized(path, "a glTF binary file", f, why)) return fail(why);
        // Not zeroed first: every byte is read over, and zeroing a place's 20 MB cost as much as reading it.
        size_ = f.size;
        bytes_ = std::make_unique_for_overwrite<unsigned char[]>(size_ ? size_ : 1);
        if (size_ && std::fread(bytes_.get(), 1, size_, f.file.get()) != size_)
            return fail("cannot read the file");
        return parse_container();
    }

    bool fail(const std::string& why) {
        error_ = path_ + ": " + why;
        return false;
    }

    const json& doc() const { return doc_; }

    // The elements of accessor `index`: where the first starts in the binary chunk, the bytes from one to
    // the next, how many, and the component type, checked to lie inside their view and the view inside
    // the binary chunk. `what` names the use for the message ("mesh 'a': positions").
    struct Elements {
        const unsigned char* first = nullptr;
        std::size_t stride = 0;
        std::size_t count = 0;
        int component = 0;
        int width = 0; // components an element
    };
    bool elements(const json& index_field, const std::string& what, Elements& out) {
        const json& accessors = array("accessors");
        if (!index_field.is_number_unsigned() || index_field.get<std::uint64_t>() >= accessors.size())
            return fail(what + ": names an accessor the file lacks (it has " +
                        std::to_string(accessors.size()) + ")");
        const std::size_t ai = index_field.get<std::size_t>();
        const json& a = accessors[ai];
        const std::string where = what + ": accessor " + std::to_string(ai);
        if (!a.is_object()) return fail(where + " is not an object");
        if (a.contains("sparse")) return fail(where + " is sparse, which the game does not read");
        std::uint64_t view_index = 0, offset = 0, count = 0;
        if (!get_index(a, "bufferView", view_index, true))
            return fail(where + " has no buffer view (an accessor of zeros is not a mesh)");
        if (!get_index(a, "byteOffset", offset, false)) return fail(where + ": byteOffset is not a size");
        if (!get_index(a, "count", count, true)) return fail(where + ": count is missing or not a size");
        if (count > kMaxElements)
            return fail(where + ": count " + std::to_string(count) + " is past the limit of " +
                        std::to_string(kMaxElements));
        const auto type = a.find("type");
        const auto component = a.find("componentType");
        if (type == a.end() || !type->is_string()) return fail(where + ": type is missing");
        if (component == a.end() || !component->is_number_integer())
            return fail(where + ": componentType is missing");
        const std::string& t = type->get_ref<const std::string&>();
        out.width = t == "SCALAR" ? 1 : t == "VEC2" ? 2 : t == "VEC3" ? 3 : t == "VEC4" ? 4 : 0;
        if (!out.width) return fail(where + ": type " + in_quotes(t) + " is not a vector the game reads");
        const std::int64_t kind = component->get<std::int64_t>();
        out.component =
            kind == kFloat || kind == kUnsignedInt || kind == kUnsignedShort || kind == kUnsignedByte
                ? int(kind)
                : 0;
        const std::size_t component_bytes = out.component == kFloat || out.component == kUnsignedInt ? 4
                                            : out.component == kUnsignedShort                        ? 2
                                            : out.component == kUnsignedByte                         ? 1
                                                                                                     : 0;
        if (!component_bytes)
            return fail(where + ": componentType " + std::to_string(kind) + " is not one the game reads");
        const std::size_t element = component_bytes * std::size_t(out.width);

        const json& views = array("bufferViews");
        if (view_index >= views.size())
            return fail(where + " names buffer view " + std::to_string(view_index) + ", the file has " +
                        std::to_string(views.size()));
        const std::string vwhere = what + ": buffer view " + std::to_string(view_index);
        std::uint64_t view_offset = 0, view_length = 0, stride = 0;
        if (!view(views[view_index], vwhere, view_offset, view_length, stride)) return false;
        if (stride && stride < element)
            return fail(vwhere + ": byteStride " + std::to_string(stride) + " is shorter than an element (" +
                        std::to_string(element) + " bytes)");
        if (!stride) stride = element;
        // The last element ends inside the view: offset + (count - 1) × stride + element ≤ length. Each
        // term is below 2^32 × 2^26, so nothing here overflows 64 bits.
        if (count && (offset > view_length || (count - 1) * stride + element > view_length - offset))
            return fail(where + ": " + std::to_string(count) + " elements from byte " +
                        std::to_string(offset) + " run past the end of its buffer view (" +
                        std::to_string(view_length) + " bytes)");
        out.first = bin_ + view_offset + offset;
        out.stride = std::size_t(stride);
        out.count = std::size_t(count);
        return true;
    }

private:
    bool parse_container() {
        const std::size_t size = size_;
        if (size < kHeaderBytes) return fail("truncated: " + std::to_string(size) + " bytes, no glTF header");
        const unsigned char* p = bytes_.get();
        if (u32_at(p) != kMagic) return fail("not a glTF binary file (no \"glTF\" at its start)");
        if (u32_at(p + 4) != 2)
            return fail("glTF version " + std::to_string(u32_at(p + 4)) + ", the game reads 2");
        const std::size_t length = u32_at(p + 8);
        if (length > size)
            return fail("truncated: the header says " + std::to_string(length) + " bytes, the file has " +
                        std::to_string(size));
        if (length < kHeaderBytes + kChunkHeaderBytes)
            return fail("the header's length leaves no room for a chunk");
        // Chunks in order: JSON first, then the binary one; any later chunk is an extension's and skipped.
        std::size_t at = kHeaderBytes;
        int chunk = 0;
        bool have_json = false;
        while (at < length) {
            if (length - at < kChunkHeaderBytes)
                return fail("chunk " + std::to_string(chunk) + " at byte " + std::to_string(at) +
                            " is cut off in its header");
            const std::size_t bytes = u32_at(p + at);
            const std::uint32_t type = u32_at(p + at + 4);
            const std::size_t body = at + kChunkHeaderBytes;
            if (bytes > length - body)
                return fail("chunk " + std::to_string(chunk) + " says " + std::to_string(bytes) +
                            " bytes, only " + std::to_string(length - body) + " follow it");
            if (chunk == 0 && type != kChunkJson) return fail("the first chunk is not the JSON chunk");
            if (chunk == 0) {
                have_json = true;
                const std::string_view text(reinterpret_cast<const char*>(p + body), bytes);
                if (std::string deep = json_depth_error(text); !deep.empty())
                    return fail("JSON chunk " + deep);
                doc_ = json::parse(text.begin(), text.end(), nullptr, false);
                if (doc_.is_discarded() || !doc_.is_object())
                    return fail("the JSON chunk is not a JSON object");
            } else if (chunk == 1 && type == kChunkBin) {
                bin_ = p + body;
                bin_size_ = bytes;
            }
            at = body + bytes;
            // Padded to 4 bytes; a last chunk may end at the file's end without it.
            at = std::min(length, (at + 3) & ~std::size_t(3));
            ++chunk;
        }
        if (!have_json) return fail("no JSON chunk");
        return check_buffers();
    }

    // Only buffer 0, stored in the binary chunk, is read: a buffer elsewhere (a URI) is refused where it is
    // used. Its declared length must fit in the chunk (which may carry up to 3 bytes of padding more).
    bool check_buffers() {
        const json& buffers = array("buffers");
        if (buffers.is_null()) return fail("\"buffers\" is not a list");
        buffer_sizes_.assign(buffers.size(), std::nullopt);
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            const json& b = buffers[i];
            std::uint64_t length = 0;
            if (!b.is_object() || !get_index(b, "byteLength", length, true))
                return fail("buffer " + std::to_string(i) + ": byteLength is missing or not a size");
            if (i != 0 || b.contains("uri")) continue; // outside the file: not read
            if (!bin_) return fail("buffer 0 lives in the binary chunk, and the file has none");
            if (length > bin_size_)
                return fail("buffer 0 says " + std::to_string(length) + " bytes, the binary chunk holds " +
                            std::to_string(bin_size_));
            buffer_sizes_[0] = std::size_t(length);
        }
        return true;
    }

    bool view(const json& v, const std::string& where, std::uint64_t& offset, std::uint64_t& length,
              std::uint64_t& stride) {
        std::uint64_t buffer = 0;
        if (!v.is_object()) return fail(where + " is not an object");
        if (!get_index(v, "buffer", buffer, true)) return fail(where + ": buffer is missing or not an index");
        if (!get_index(v, "byteOffset", offset, false)) return fail(where + ": byteOffset is not a size");
        if (!get_index(v, "byteLength", length, true))
            return fail(where + ": byteLength is missing or not a size");
        if (!get_index(v, "byteStride", stride, false) ||
            (v.contains("byteStride") && (stride < 4 || stride > 252)))
            return fail(where + ": byteStride outside 4..252");
        if (buffer >= buffer_sizes_.size())
            return fail(where + " names buffer " + std::to_string(buffer) + ", the file has " +
                        std::to_string(buffer_sizes_.size()));
        if (!buffer_sizes_[buffer])
            return fail(where + " names buffer " + std::to_string(buffer) + ", which is outside the file");
        const std::size_t size = *buffer_sizes_[buffer];
        if (offset > size || length > size - offset)
            return fail(where + ": bytes " + std::to_string(offset) + " + " + std::to_string(length) +
                        " run past the end of its buffer (" + std::to_string(size) + " bytes)");
        return true;
    }

    // A top-level list of the document; an empty one when absent, null when it is not a list.
    // (Members, not statics: a read ahead may still run on a worker while the process ends.)
    const json& array(const char* key) const {
        auto it = doc_.find(key);
        if (it == doc_.end()) return empty_;
        return it->is_array() ? *it : none_;
    }

    std::string& error_;
    std::string path_;
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t size_ = 0;
    json doc_;
    const json empty_ = json::array(), none_;
    const unsigned char* bin_ = nullptr;
    std::size_t bin_size_ = 0;
    std::vector<std::optional<std::size_t>> buffer_sizes_; // readable buffers' lengths
};

// An attribute the vertices may carry besides their positions.
struct Attribute {
    const char* key;
    const char* name;
    int width;      // floats taken into the vertex
    int widest;     // floats an element may hold (colours may carry an alpha, which is dropped)
    std::size_t at; // bytes into MeshVertex
};

// A float attribute of the vertices, checked against its kind and the number of positions; `first`
// stays null when the primitive leaves it out.
bool float_attribute(GlbFile& f, const json& attrs, const std::string& what, const Attribute& a,
                     std::size_t vertices, GlbFile::Elements& e) {
    const auto it = attrs.find(a.key);
    if (it == attrs.end()) return true;
    const std::string where = what + ": unreadable " + a.name;
    if (!f.elements(*it, where, e)) return false;
    if (e.component != kFloat || e.width < a.width || e.width > a.widest)
        return f.fail(where + ": not " + std::to_string(a.width) + " floats a vertex");
    if (e.count != vertices)
        return f.fail(where + ": " + std::to_string(e.count) + " of them for " + std::to_string(vertices) +
                      " positions");
    return true;
}

template <class T>
void widen(const unsigned char* first, std::size_t count, std::size_t stride, std::uint32_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        T x;
        std::memcpy(&x, first + i * stride, sizeof x);
        out[i] = x;
    }
}

// Appends one triangle primitive's vertices and indices to `d`.
bool read_primitive(GlbFile& f, const json& p, const std::string& what, MeshData& d) {
    const auto attrs = p.find("attributes");
    if (attrs == p.end() || !attrs->is_object()) return f.fail(what + ": no attributes");
    const auto pos = attrs->find("POSITION");
    if (pos == attrs->end()) return f.fail(what + ": no positions");
    GlbFile::Elements pe;
    if (!f.elements(*pos, what + ": unreadable positions", pe)) return false;
    if (pe.component != kFloat || pe.width != 3) return f.fail(what + ": positions are not three floats");
    const std::size_t base = d.vertices.size();
    if (base + pe.count > std::numeric_limits<std::uint32_t>::max())
        return f.fail(what + ": more vertices than 32-bit indices reach");
    static const Attribute kAttributes[] = {
        {"NORMAL", "normals", 3, 3, offsetof(MeshVertex, nx)},
        {"TEXCOORD_0", "texture coordinates", 2, 2, offsetof(MeshVertex, u)},
        {"COLOR_0", "colours", 3, 4, offsetof(MeshVertex, r)},
    };
    GlbFile::Elements found[std::size(kAttributes)];
    for (std::size_t k = 0; k < std::size(kAttributes); ++k)
        if (!float_attribute(f, *attrs, what, kAttributes[k], pe.count, found[k])) return false;
    // Each vertex written once, straight from the binary chunk; defaults for what a primitive leaves
    // out: facing up, no texture, white.
    d.vertices.reserve(base + pe.count);
    for (std::size_t i = 0; i < pe.count; ++i) {
        MeshVertex v{0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
        std::memcpy(&v.px, pe.first + i * pe.stride, 12);
        for (std::size_t k = 0; k < std::size(kAttributes); ++k)
            if (found[k].first)
                std::memcpy(reinterpret_cast<unsigned char*>(&v) + kAttributes[k].at,
                            found[k].first + i * found[k].stride, std::size_t(kAttributes[k].width) * 4);
        d.vertices.push_back(v);
    }

    const auto idx = p.find("indices");
    const std::size_t first_index = d.indices.size();
    if (idx == p.end()) {
        d.indices.resize(first_index + pe.count);
        for (std::size_t i = 0; i < pe.count; ++i)
            d.indices[first_index + i] = std::uint32_t(i);
    } else {
        GlbFile::Elements ie;
        if (!f.elements(*idx, what + ": unreadable indices", ie)) return false;
        if (ie.width != 1 || ie.component == kFloat)
            return f.fail(what + ": indices are not unsigned integers");
        d.indices.resize(first_index + ie.count);
        std::uint32_t* out = d.indices.data() + first_index;
        if (ie.component == kUnsignedInt)
            widen<std::uint32_t>(ie.first, ie.count, ie.stride, out);
        else if (ie.component == kUnsignedShort)
            widen<std::uint16_t>(ie.first, ie.count, ie.stride, out);
        else
            widen<std::uint8_t>(ie.first, ie.count, ie.stride, out);
        for (std::size_t i = 0; i < ie.count; ++i) {
            if (out[i] >= pe.count)
                return f.fail(what + ": index " + std::to_string(out[i]) + " points past the " +
                              std::to_string(pe.count) + " vertices");
        }
    }
    if (base)
        for (std::size_t i = first_index; i < d.indices.size(); ++i)
            d.indices[i] += std::uint32_t(base);
    return true;
}

// The same box as MeshData::compute_bounds (a NaN coordinate is passed over, as fmin and fmax do), in a
// loop the compiler keeps inline: the library calls were a sixth of reading a place.
void bounds(MeshData& d) {
    if (d.vertices.empty()) return;
    float lo[3] = {d.vertices[0].px, d.vertices[0].py, d.vertices[0].pz}, hi[3] = {lo[0], lo[1], lo[2]};
    for (const MeshVertex& v : d.vertices) {
        const float p[3] = {v.px, v.py, v.pz};
        for (int k = 0; k < 3; ++k) {
            if (p[k] < lo[k] || lo[k] != lo[k]) lo[k] = p[k];
            if (p[k] > hi[k] || hi[k] != hi[k]) hi[k] = p[k];
        }
    }
    d.bounds_min = {lo[0], lo[1], lo[2]};
    d.bounds_max = {hi[0], hi[1], hi[2]};
}

void put_u32(std::string& s, std::uint32_t v) {
    s.append(reinterpret_cast<const char*>(&v), 4);
}

} // namespace

bool write_glb(const std::string& path, const std::vector<NamedMesh>& meshes, std::string& error) {
    std::string bin;
    json views = json::array(), accessors = json::array(), jmeshes = json::array(), nodes = json::array();
    json scene_nodes = json::array();
    // Appends `bytes` to the one buffer, 4-byte aligned as accessors require, and returns its view index.
    auto add_view = [&](const void* data, std::size_t bytes, int target) {
        bin.resize((bin.size() + 3) & ~std::size_t(3), '\0');
        json v = {{"buffer", 0}, {"byteLength", bytes}, {"target", target}};
        if (!bin.empty()) v["byteOffset"] = bin.size(); // 0 is glTF's default and left out
        views.push_back(std::move(v));
        bin.append(static_cast<const char*>(data), bytes);
        return views.size() - 1;
    };
    auto add_accessor = [&](std::size_t view, int component, const char* type, std::size_t count) {
        accessors.push_back(
            {{"bufferView", view}, {"componentType", component}, {"count", count}, {"type", type}});
        return accessors.size() - 1;
    };
    std::vector<float> pos, nrm, uv, col;
    for (const auto& [name, data] : meshes) {
        if (data.vertices.empty() || data.indices.empty()) continue;
        pos.clear(), nrm.clear(), uv.clear(), col.clear();
        bool textured = false;
        for (const MeshVertex& v : data.vertices) {
            pos.insert(pos.end(), {v.px, v.py, v.pz});
            nrm.insert(nrm.end(), {v.nx, v.ny, v.nz});
            uv.insert(uv.end(), {v.u, v.v});
            col.insert(col.end(), {v.r, v.g, v.b});
            textured |= v.u != 0 || v.v != 0;
        }
        const std::size_t n = data.vertices.size();
        json attributes;
        const std::size_t pa =
            add_accessor(add_view(pos.data(), pos.size() * 4, kArrayBuffer), kFloat, "VEC3", n);
        // glTF wants the position bounds.
        float lo[3] = {pos[0], pos[1], pos[2]}, hi[3] = {pos[0], pos[1], pos[2]};
        for (std::size_t i = 0; i < pos.size(); ++i)
            lo[i % 3] = std::fmin(lo[i % 3], pos[i]), hi[i % 3] = std::fmax(hi[i % 3], pos[i]);
        accessors[pa]["min"] = {lo[0], lo[1], lo[2]};
        accessors[pa]["max"] = {hi[0], hi[1], hi[2]};
        attributes["POSITION"] = pa;
        attributes["NORMAL"] =
            add_accessor(add_view(nrm.data(), nrm.size() * 4, kArrayBuffer), kFloat, "VEC3", n);
        // Texture coordinates only where a mesh has them: generated places are coloured per vertex.
        if (textured)
            attributes["TEXCOORD_0"] =
                add_accessor(add_view(uv.data(), uv.size() * 4, kArrayBuffer), kFloat, "VEC2", n);
        attributes["COLOR_0"] =
            add_accessor(add_view(col.data(), col.size() * 4, kArrayBuffer), kFloat, "VEC3", n);
        const std::size_t ia =
            add_accessor(add_view(data.indices.data(), data.indices.size() * 4, kElementArrayBuffer),
                         kUnsignedInt, "SCALAR", data.indices.size());
        jmeshes.push_back(
            {{"name", name},
             {"primitives",
              json::array({{{"attributes", attributes}, {"indices", ia}, {"mode", kTriangles}}})}});
        nodes.push_back({{"name", name}, {"mesh", jmeshes.size() - 1}});
        scene_nodes.push_back(nodes.size() - 1);
    }
    bin.resize((bin.size() + 3) & ~std::size_t(3), '\0');
    json doc = {{"asset", {{"version", "2.0"}, {"generator", "drivingschool world generator"}}},
                {"scene", 0},
                {"scenes", json::array({{{"nodes", scene_nodes}}})},
                {"nodes", nodes},
                {"meshes", jmeshes},
                {"accessors", accessors},
                {"bufferViews", views},
                {"buffers", json::array({{{"byteLength", bin.size()}}})}};
    std::string text = doc.dump();
    while (text.size() % 4)
        text += ' ';
    const std::size_t total = kHeaderBytes + kChunkHeaderBytes + text.size() + kChunkHeaderBytes + bin.size();
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        error = path + ": the meshes are too large for one glTF binary file";
        return false;
    }
    std::string out;
    out.reserve(total);
    put_u32(out, kMagic);
    put_u32(out, 2);
    put_u32(out, std::uint32_t(total));
    put_u32(out, std::uint32_t(text.size()));
    put_u32(out, kChunkJson);
    out += text;
    put_u32(out, std::uint32_t(bin.size()));
    put_u32(out, kChunkBin);
    out += bin;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f || std::fwrite(out.data(), 1, out.size(), f.get()) != out.size() || std::fflush(f.get()) != 0) {
        error = path + ": cannot write the file";
        return false;
    }
    return true;
}

std::optional<std::vector<NamedMesh>> read_glb(const std::string& path, std::string& error) {
    GlbFile f(error);
    if (!f.open(path)) return std::nullopt;
    const auto meshes = f.doc().find("meshes");
    std::vector<NamedMesh> out;
    if (meshes == f.doc().end()) return out;
    if (!meshes->is_array()) return f.fail("\"meshes\" is not a list"), std::nullopt;
    out.reserve(meshes->size());
    for (std::size_t mi = 0; mi < meshes->size(); ++mi) {
        const json& mesh = (*meshes)[mi];
        if (!mesh.is_object())
            return f.fail("mesh " + std::to_string(mi) + " is not an object"), std::nullopt;
        std::string name;
        if (auto n = mesh.find("name"); n != mesh.end()) {
            if (!n->is_string())
                return f.fail("mesh " + std::to_string(mi) + ": its name is not text"), std::nullopt;
            name = n->get<std::string>();
        }
        const std::string what = "mesh " + in_quotes(name);
        MeshData d;
        const auto prims = mesh.find("primitives");
        if (prims == mesh.end() || !prims->is_array()) return f.fail(what + ": no primitives"), std::nullopt;
        for (const json& p : *prims) {
            if (!p.is_object()) return f.fail(what + ": a primitive is not an object"), std::nullopt;
            std::uint64_t mode = kTriangles;
            if (!get_index(p, "mode", mode, false, kTriangles))
                return f.fail(what + ": mode is not a number"), std::nullopt;
            if (mode != kTriangles) continue; // lines and points are no one's to draw here
            if (!read_primitive(f, p, what, d)) return std::nullopt;
        }
        bounds(d);
        out.emplace_back(std::move(name), std::move(d));
    }
    return out;
}

} // namespace eng
