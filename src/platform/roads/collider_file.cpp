/*
 * Writes and reads a file of triangle meshes together with their ready-built Bullet trees, so that
 * loading needs no tree building. The writer sorts the meshes by name, lets Bullet build each
 * tree, merges equal points, and sums the payload once everything is laid out. The reader loads
 * the file into one aligned buffer, checks header, checksum and then each record, and returns
 * meshes whose pointers lead into that buffer. Lookup is a binary search that relies on the name
 * order the writer makes and the reader enforces. Both sides use expected_header(), which ties a
 * file to one Bullet version and set of type sizes.
 */
#include "platform/roads/collider_file.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "platform/base/sized_file.h"

namespace eng {

namespace {

// The layout: a header, one record a mesh (sorted by name), then each mesh's vertices, indices and
// tree, every block starting on 16 bytes (Bullet's trees must, and it costs a few bytes a mesh).
constexpr char kMagic[8] = {'D', 'S', 'C', 'O', 'L', 'L', 'I', 'D'};
// The reader refuses any other number, so a change to the layout of Header or Record needs a new
// one.
constexpr std::uint32_t kFormat = 2;
// Four different bytes, so a machine of the opposite byte order would see 0x04030201 instead.
constexpr std::uint32_t kByteOrder = 0x01020304;
constexpr std::size_t kAlign = 16;
constexpr std::size_t kNameBytes = 32;
// Bullet keeps a leaf's triangle index in the 21 bits its part number leaves free.
constexpr std::uint32_t kMaxTriangles = 1u << 21;

struct Header {
    char magic[8];
    std::uint32_t format;
    std::uint32_t bullet_version;
    std::uint32_t byte_order;
    std::uint32_t scalar_bytes;
    std::uint32_t node_bytes; // one quantized tree node
    std::uint32_t tree_bytes; // Bullet's tree object, which heads each serialized tree
    std::uint32_t meshes;
    std::uint32_t reserved;
    std::uint64_t payload_bytes; // everything after the header
    std::uint64_t checksum;      // of the payload
    std::uint64_t reserved2;
};
// The header is copied to and from the file as raw bytes, so its layout is part of the format: 8
// bytes of magic, eight 4-byte numbers and the 8-byte payload size put the checksum at 48.
static_assert(sizeof(Header) == kColliderHeaderBytes && offsetof(Header, checksum) == 48);

struct Record {
    char name[kNameBytes]; // NUL-terminated
    std::uint32_t vertices;
    std::uint32_t triangles;
    std::uint64_t vertices_at; // byte offsets from the start of the file
    std::uint64_t indices_at;
    std::uint64_t tree_at;
    std::uint64_t tree_size; // bytes
    float bounds_min[3];
    float bounds_max[3];
    std::uint32_t index_bytes; // 2 or 4
    std::uint32_t reserved;
};
// Records are copied raw as well: 32 bytes of name, 8 of counts, 32 of offsets and size, 24 of
// bounds and 8 at the end make 104 with no padding.
static_assert(sizeof(Record) == 104);

// Rounds up to the next multiple of kAlign: 16 stays 16 and 17 becomes 32. The mask works only
// because kAlign is a power of two.
std::size_t aligned(std::size_t n) {
    return (n + kAlign - 1) & ~(kAlign - 1);
}

// Four lanes of multiply and rotate over 8-byte words: a damaged or cut file changes it, and a place's
// few megabytes are summed in well under a millisecond.
std::uint64_t sum_bytes(const unsigned char* p, std::size_t n) {
    constexpr std::uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
    auto rotl = [](std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
    // The length seeds the last lane, so inputs that differ only in trailing zero bytes still
    // start from different states.
    std::uint64_t h[4] = {k1, k2, k1 ^ k2, n};
    std::size_t i = 0;
    // For 45 bytes this loop takes the first 32, the next one takes the word at 32, and the last 5
    // bytes go into the tail.
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, p + i + 8 * std::size_t(k), 8);
            h[k] = rotl(h[k] ^ (w * k2), 31) * k1;
        }
    // Fewer than 32 bytes are left, so at most three whole words follow and k stays inside the
    // lanes.
    for (int k = 0; i + 8 <= n; i += 8, ++k) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h[k] = rotl(h[k] ^ (w * k2), 31) * k1;
    }
    std::uint64_t tail = 0; // the last 0 – 7 bytes
    for (int shift = 0; i < n; ++i, shift += 8)
        tail |= std::uint64_t(p[i]) << shift;
    // Each lane is rotated by a different amount, so the order of the lanes counts in the sum.
    std::uint64_t r = rotl(h[0], 1) + rotl(h[1], 7) + rotl(h[2], 12) + rotl(h[3], 18);
    r = (r ^ (tail * k2)) * k1;
    r ^= r >> 29;
    return r * k2 ^ (r >> 32);
}

std::string bullet_version_text(std::uint32_t v) {
    return std::to_string(v / 100) + "." + std::to_string(v % 100);
}

// Fills only the fields that depend on the format and the build. The mesh count, payload size and
// checksum stay zero here; the writer sets them and the reader checks them separately.
Header expected_header() {
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.format = kFormat;
    h.bullet_version = BT_BULLET_VERSION;
    h.byte_order = kByteOrder;
    h.scalar_bytes = sizeof(btScalar);
    h.node_bytes = sizeof(btQuantizedBvhNode);
    h.tree_bytes = sizeof(btOptimizedBvh);
    return h;
}

// One tree as Bullet serializes it, with the one part that differs from run to run (the address of
// the tree's virtual table, written over when the tree is read back) zeroed, so that one place always
// gives the same file.
std::vector<unsigned char> serialized_tree(btOptimizedBvh& tree) {
    const unsigned size = tree.calculateSerializeBufferSize();
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding. Only the
    // unrounded size is returned.
    std::unique_ptr<unsigned char, void (*)(void*)> buf(
        static_cast<unsigned char*>(std::aligned_alloc(kAlign, aligned(size))), &std::free);
    // Bytes that Bullet leaves unwritten, such as padding, would otherwise hold whatever the heap
    // had and make the file differ between runs.
    std::memset(buf.get(), 0, aligned(size));
    tree.serializeInPlace(buf.get(), size, false);
    std::memset(buf.get(), 0, sizeof(void*));
    return {buf.get(), buf.get() + size};
}

// Every index of the tree inside its nodes and every leaf's triangle inside the mesh, so a walk over it
// (which trusts them) stays in the file's memory whatever the file held.
bool tree_in_bounds(btOptimizedBvh& tree, const unsigned char* lo, const unsigned char* hi, int triangles,
                    std::string& why) {
    if (!tree.isQuantized()) return why = "its tree is not quantized", false;
    QuantizedNodeArray& nodes = tree.getQuantizedNodeArray();
    BvhSubtreeInfoArray& subtrees = tree.getSubtreeInfoArray();
    const int n = nodes.size();
    if (n < 1) return why = "its tree has no nodes", false;
    if (subtrees.size() < 0) return why = "its tree has a negative number of subtrees", false;
    auto inside = [&](const void* first, std::size_t bytes) {
        auto* p = static_cast<const unsigned char*>(first);
        // Compares with the room left instead of adding bytes to p, so a huge size cannot carry
        // the sum past the end and back.
        return p >= lo && p <= hi && bytes <= std::size_t(hi - p);
    };
    if (!inside(&nodes[0], std::size_t(n) * sizeof(btQuantizedBvhNode)) ||
        (subtrees.size() > 0 &&
         !inside(&subtrees[0], std::size_t(subtrees.size()) * sizeof(btBvhSubtreeInfo))))
        return why = "its tree runs past its bytes", false;
    for (int i = 0; i < n; ++i) {
        const btQuantizedBvhNode& node = nodes[i];
        // The writer gives Bullet a single indexed mesh, so each leaf belongs to part 0. An inner
        // node stores its escape index negated; the smallest int has no positive counterpart and
        // is refused before getEscapeIndex() negates it. The escape index is a distance forward:
        // with 10 nodes, node 4 may skip 1 to 6, where 6 lands exactly on the end.
        if (node.isLeafNode()) {
            if (node.getPartId() != 0 || node.getTriangleIndex() >= triangles)
                return why = "tree node " + std::to_string(i) + " names a triangle the mesh lacks", false;
        } else if (node.m_escapeIndexOrTriangleIndex == std::numeric_limits<int>::min() ||
                   node.getEscapeIndex() < 1 || node.getEscapeIndex() > n - i) {
            return why = "tree node " + std::to_string(i) + " leads outside the tree", false;
        }
    }
    for (int i = 0; i < subtrees.size(); ++i) {
        const btBvhSubtreeInfo& s = subtrees[i];
        // The root index is checked before the size, so n minus the root is positive, and the
        // subtraction cannot overflow as root plus size could.
        if (s.m_rootNodeIndex < 0 || s.m_subtreeSize < 1 || s.m_rootNodeIndex >= n ||
            s.m_subtreeSize > n - s.m_rootNodeIndex)
            return why = "subtree " + std::to_string(i) + " lies outside the tree", false;
    }
    return true;
}

} // namespace

void ColliderFile::FreeBytes::operator()(unsigned char* p) const {
    std::free(p);
}

std::shared_ptr<const BakedMesh> ColliderFile::find(const std::shared_ptr<const ColliderFile>& file,
                                                    const std::string& name) {
    const auto& names = file->names_;
    // lower_bound gives the first name not less than the wanted one, so it still has to be
    // compared for equality.
    auto it = std::lower_bound(names.begin(), names.end(), name);
    if (it == names.end() || *it != name) return nullptr;
    // The returned pointer shares ownership of the whole file while pointing at one mesh, so the
    // vertices, indices and tree stay in memory as long as a caller holds it. names_ and meshes_
    // share their indices.
    return {file, &file->meshes_[std::size_t(it - names.begin())]};
}

std::shared_ptr<const ColliderFile> ColliderFile::read(const std::string& path, std::string& error) {
    // Every failure ends here: the reason goes into error behind the path, and the null result
    // drops the partly read file.
    auto fail = [&](const std::string& why) {
        error = path + ": " + why;
        return nullptr;
    };
    SizedFile f;
    std::string why;
    if (!open_sized(path, "a collider file", f, why)) return fail(why);
    auto file = std::make_shared<ColliderFile>();
    file->size_ = f.size;
    // The extra byte gives even an empty file a block of 16 bytes, so a null result can only mean
    // a lack of memory. The alignment matters because the trees are used where they lie in this
    // buffer.
    file->bytes_.reset(static_cast<unsigned char*>(std::aligned_alloc(kAlign, aligned(file->size_ + 1))));
    if (!file->bytes_) return fail("no memory for the file");
    unsigned char* bytes = file->bytes_.get();
    if (file->size_ && std::fread(bytes, 1, file->size_, f.file.get()) != file->size_)
        return fail("cannot read the file");

    Header h{};
    if (file->size_ < sizeof h)
        return fail("truncated: " + std::to_string(file->size_) + " bytes, no collider file header");
    std::memcpy(&h, bytes, sizeof h);
    const Header want = expected_header();
    // Magic and format come first, because the remaining fields have a known meaning only once
    // these two match.
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return fail("not a collider file");
    if (h.format != kFormat)
        return fail("collider file format " + std::to_string(h.format) + ", the game reads " +
                    std::to_string(kFormat));
    if (h.bullet_version != want.bullet_version)
        return fail("made with Bullet " + bullet_version_text(h.bullet_version) +
                    ", the game runs on Bullet " + bullet_version_text(want.bullet_version));
    if (h.byte_order != want.byte_order || h.scalar_bytes != want.scalar_bytes ||
        h.node_bytes != want.node_bytes || h.tree_bytes != want.tree_bytes)
        return fail("made for another kind of machine (byte order, number or tree sizes differ)");
    if (h.payload_bytes != file->size_ - sizeof h)
        return fail("truncated: the header says " + std::to_string(h.payload_bytes + sizeof h) +
                    " bytes, the file has " + std::to_string(file->size_));
    // This has to come before any tree is read, since Bullet turns the serialized bytes into a
    // live object in place and so changes them.
    file->checksum_ = sum_bytes(bytes + sizeof h, file->size_ - sizeof h);
    if (file->checksum_ != h.checksum) return fail("damaged: its contents do not match its checksum");
    // Dividing the size avoids an overflowing product. It also bounds the reservations below and
    // keeps every record read inside the buffer.
    if (h.meshes > (file->size_ - sizeof h) / sizeof(Record))
        return fail("names " + std::to_string(h.meshes) + " meshes, more than its bytes hold");

    file->names_.reserve(h.meshes);
    file->meshes_.reserve(h.meshes);
    for (std::uint32_t i = 0; i < h.meshes; ++i) {
        Record r;
        std::memcpy(&r, bytes + sizeof h + i * sizeof r, sizeof r);
        const std::string where = "mesh " + std::to_string(i);
        if (!std::memchr(r.name, 0, kNameBytes)) return fail(where + ": its name is not closed");
        std::string name = r.name;
        // Strictly ascending names are what the binary search in find() needs, and this refuses
        // duplicates too.
        if (!file->names_.empty() && name <= file->names_.back())
            return fail(where + " ('" + name + "') is out of order");
        const std::string what = "mesh '" + name + "'";
        // A triangle names three vertices, so more than three times the triangle limit could never
        // be used. The limits also keep the counts well inside an int.
        if (r.vertices == 0 || r.triangles == 0 || r.triangles >= kMaxTriangles ||
            r.vertices >= kMaxTriangles * 3)
            return fail(what + ": " + std::to_string(r.vertices) + " vertices and " +
                        std::to_string(r.triangles) + " triangles is no mesh the game builds");
        // The offset is compared with the size first, so the subtraction cannot wrap. In a file of
        // 1000 bytes a 12-byte block at 992 fails, as only 8 bytes are left.
        auto block = [&](std::uint64_t at, std::uint64_t bytes_long, std::size_t align) {
            return at % align == 0 && at <= file->size_ && bytes_long <= file->size_ - at;
        };
        if (r.index_bytes != 2 && r.index_bytes != 4)
            return fail(what + ": indices of " + std::to_string(r.index_bytes) + " bytes");
        // A vertex is three 4-byte floats, hence 12. The tree must hold at least Bullet's tree
        // object, which is read from its front.
        if (!block(r.vertices_at, std::uint64_t(r.vertices) * 12, 4) ||
            !block(r.indices_at, std::uint64_t(r.triangles) * 3 * r.index_bytes, 4) ||
            !block(r.tree_at, r.tree_size, kAlign) || r.tree_size < sizeof(btOptimizedBvh))
            return fail(what + ": its vertices, triangles or tree lie outside the file");
        BakedMesh m;
        m.vertices = reinterpret_cast<const float*>(bytes + r.vertices_at);
        m.vertex_count = int(r.vertices);
        m.indices = bytes + r.indices_at;
        m.index_bytes = int(r.index_bytes);
        m.triangle_count = int(r.triangles);
        // Four-byte indices are read as signed, so one with its top bit set shows up as negative
        // and is refused below.
        auto index = [&](std::size_t k) -> std::int64_t {
            if (r.index_bytes == 2) return reinterpret_cast<const std::uint16_t*>(m.indices)[k];
            return reinterpret_cast<const std::int32_t*>(m.indices)[k];
        };
        for (std::size_t k = 0; k < std::size_t(r.triangles) * 3; ++k)
            if (index(k) < 0 || index(k) >= m.vertex_count)
                return fail(what + ": triangle " + std::to_string(k / 3) + " names a vertex it lacks");
        for (int k = 0; k < 3; ++k) {
            // Finiteness is tested by itself because any comparison with a NaN is false, and min >
            // max alone would let it through.
            if (!std::isfinite(r.bounds_min[k]) || !std::isfinite(r.bounds_max[k]) ||
                r.bounds_min[k] > r.bounds_max[k])
                return fail(what + ": its bounds are not a box");
            m.bounds_min[k] = r.bounds_min[k];
            m.bounds_max[k] = r.bounds_max[k];
        }
        unsigned char* tree_bytes = bytes + r.tree_at;
        // No copy is made: the tree object is these very bytes, so it lives and goes with the
        // file's buffer. The last argument says the bytes need no swapping, which the header check
        // has settled.
        m.tree = btOptimizedBvh::deSerializeInPlace(tree_bytes, unsigned(r.tree_size), false);
        if (!m.tree) return fail(what + ": Bullet cannot read its tree");
        std::string why;
        if (!tree_in_bounds(*m.tree, tree_bytes, tree_bytes + r.tree_size, m.triangle_count, why))
            return fail(what + ": " + why);
        // Walked as a tree built here is: the way of walking is stored with the tree.
        m.tree->setTraversalMode(btQuantizedBvh::TRAVERSAL_STACKLESS);
        file->names_.push_back(std::move(name));
        file->meshes_.push_back(m);
    }
    return file;
}

bool write_collider_file(const std::string& path, const std::vector<const NamedMesh*>& meshes,
                         std::uint64_t& checksum, std::string& error) {
    std::vector<const NamedMesh*> sorted = meshes;
    // Sorting also puts equal names side by side, so the loop below finds duplicates by looking at
    // the neighbour before.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    Header h = expected_header();
    h.meshes = std::uint32_t(sorted.size());
    std::vector<Record> records(sorted.size());
    std::vector<unsigned char> data; // the blocks after the records, from the file's offset `first`
    // For one mesh 64 + 104 = 168 bytes are rounded up to 176; for two, 272 is already a multiple
    // of 16.
    const std::size_t first = aligned(sizeof h + records.size() * sizeof(Record));
    // Appends a block at the next 16-byte offset of the file and returns that offset. With first
    // at 176 and 50 bytes in data, 226 rounds up to 240, so data grows to 64 bytes with zeros
    // before the block is added.
    auto put = [&](const void* p, std::size_t n) {
        data.resize(aligned(first + data.size()) - first, 0);
        const std::size_t at = first + data.size();
        data.insert(data.end(), static_cast<const unsigned char*>(p),
                    static_cast<const unsigned char*>(p) + n);
        return std::uint64_t(at);
    };
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const auto& [name, mesh] = *sorted[i];
        Record& r = records[i];
        // At most 31 characters fit, because the reader insists on the closing NUL inside the
        // field.
        if (name.size() >= kNameBytes || (i && name == sorted[i - 1]->first)) {
            error = path + ": mesh '" + name + "': its name is too long or given twice";
            return false;
        }
        std::memcpy(r.name, name.c_str(), name.size() + 1);
        // The vertices and indices exactly as the physics takes a mesh collider's: a Bullet vector each.
        std::vector<btVector3> at;
        std::vector<float> xyz;
        at.reserve(mesh.vertices.size());
        for (const MeshVertex& v : mesh.vertices) {
            at.emplace_back(v.px, v.py, v.pz);
            xyz.insert(xyz.end(), {v.px, v.py, v.pz});
        }
        std::vector<std::int32_t> idx(mesh.indices.begin(), mesh.indices.end());
        // Checked before Bullet sees the mesh, since it would follow an index outside the vertices
        // without asking.
        if (at.empty() || idx.size() < 3 || idx.size() % 3 || idx.size() / 3 >= kMaxTriangles ||
            std::any_of(idx.begin(), idx.end(),
                        [&](std::int32_t k) { return k < 0 || std::size_t(k) >= at.size(); })) {
            error = path + ": mesh '" + name + "' is no triangle mesh a collider is built from";
            return false;
        }
        btIndexedMesh im;
        im.m_numTriangles = int(idx.size() / 3);
        im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(idx.data());
        im.m_triangleIndexStride = 3 * sizeof(std::int32_t);
        im.m_numVertices = int(at.size());
        im.m_vertexBase = reinterpret_cast<const unsigned char*>(at.data());
        im.m_vertexStride = sizeof(btVector3);
        im.m_indexType = PHY_INTEGER;
        im.m_vertexType = PHY_FLOAT;
        btTriangleIndexVertexArray array;
        array.addIndexedMesh(im, PHY_INTEGER);
        // The second argument asks for a quantized tree, the only kind tree_in_bounds() accepts.
        // The shape refers to at and idx through array instead of copying them, so all three must
        // outlive its use.
        btBvhTriangleMeshShape shape(&array, true);
        const std::vector<unsigned char> tree = serialized_tree(*shape.getOptimizedBvh());
        // Stored with each distinct point once (a quad's corners are its neighbours' too) and in 16-bit
        // indices where they reach: a triangle keeps its three points and its place in the order, so the
        // tree and every answer stay the same, and the file a third smaller is that much less to read.
        struct Bits {
            std::size_t operator()(const std::array<std::uint32_t, 3>& b) const {
                return (std::size_t(b[0]) * 0x9E3779B1u) ^ (std::size_t(b[1]) * 0x85EBCA77u) ^ b[2];
            }
        };
        std::unordered_map<std::array<std::uint32_t, 3>, std::int32_t, Bits> seen;
        std::vector<float> points;
        std::vector<std::int32_t> remap(at.size());
        for (std::size_t k = 0; k < at.size(); ++k) {
            // Points are matched by the bits of their floats, without rounding: nearly equal
            // points stay apart, and so do 0 and -0.
            std::array<std::uint32_t, 3> b;
            std::memcpy(b.data(), &xyz[3 * k], sizeof b);
            // emplace leaves an existing entry alone, so a repeated point gets its first number.
            // Points A, B, A, C give remap 0, 1, 0, 2 and three stored points.
            auto [it, fresh] = seen.emplace(b, std::int32_t(points.size() / 3));
            if (fresh) points.insert(points.end(), {xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]});
            remap[k] = it->second;
        }
        std::vector<std::int32_t> wide;
        std::vector<std::uint16_t> narrow;
        // With 65535 points the highest index is 65534, which fits in 16 bits.
        const bool short_indices = points.size() / 3 <= 0xffff;
        // Walks the indices in their old order, because the leaves of the finished tree name
        // triangles by position.
        for (std::int32_t k : idx)
            short_indices ? narrow.push_back(std::uint16_t(remap[std::size_t(k)]))
                          : wide.push_back(remap[std::size_t(k)]);
        r.vertices = std::uint32_t(points.size() / 3);
        r.triangles = std::uint32_t(idx.size() / 3);
        r.index_bytes = short_indices ? 2 : 4;
        r.vertices_at = put(points.data(), points.size() * sizeof(float));
        r.indices_at = short_indices ? put(narrow.data(), narrow.size() * sizeof(std::uint16_t))
                                     : put(wide.data(), wide.size() * sizeof(std::int32_t));
        r.tree_at = put(tree.data(), tree.size());
        r.tree_size = tree.size();
        for (int k = 0; k < 3; ++k) {
            // Taken from the shape Bullet has just built, so the stored box is the one Bullet
            // worked out for this mesh.
            r.bounds_min[k] = shape.getLocalAabbMin()[k];
            r.bounds_max[k] = shape.getLocalAabbMax()[k];
        }
    }
    std::vector<unsigned char> out(first + data.size(), 0);
    std::memcpy(out.data() + sizeof h, records.data(), records.size() * sizeof(Record));
    std::copy(data.begin(), data.end(), out.begin() + std::ptrdiff_t(first));
    h.payload_bytes = out.size() - sizeof h;
    // The sum comes after records and blocks are in place and covers the padding between them. The
    // header lies outside it and is copied in last, as it carries the result.
    h.checksum = sum_bytes(out.data() + sizeof h, out.size() - sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    checksum = h.checksum;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    // The flush brings out write errors while they can still be reported; the result of the
    // closing fclose is lost in the deleter.
    if (!f || std::fwrite(out.data(), 1, out.size(), f.get()) != out.size() || std::fflush(f.get()) != 0) {
        error = path + ": cannot write the file";
        return false;
    }
    return true;
}

// Given a file's bytes after the header, this returns the value the header stores.
std::uint64_t collider_file_checksum(const unsigned char* bytes, std::size_t size) {
    return sum_bytes(bytes, size);
}

std::string checksum_text(std::uint64_t checksum) {
    char buf[17];
    // Padding with zeros keeps the text at 16 digits, the only length parse_checksum() takes.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(checksum));
    return buf;
}

// Reverses checksum_text(), so only lower-case digits are accepted. On failure the caller's
// checksum keeps its value.
bool parse_checksum(const std::string& text, std::uint64_t& checksum) {
    if (text.size() != 16) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        // Each digit adds four bits: after 1, an f gives 1 * 16 + 15 = 31. Sixteen digits fill the
        // 64 bits exactly, so nothing is shifted out.
        v = v << 4 | std::uint64_t(d);
    }
    checksum = v;
    return true;
}

} // namespace eng
