// The places' collider files (rebuilt or replaced beside the road networks): any bytes, with the
// header's checksum put right half of the time so that the checks behind it are reached; a file that
// is accepted has every tree walked whole and by a ray, as the physics walks them.
#include <btBulletCollisionCommon.h>

#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "platform/roads/collider_file.h"

namespace {

struct Count : btTriangleCallback {
    int triangles = 0;
    void processTriangle(btVector3*, int, int) override { ++triangles; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    static const std::string path = fuzz::scratch() + "/fuzz.colliders";
    std::vector<unsigned char> bytes(data, data + size);
    constexpr std::size_t kChecksumAt = 48; // the header's checksum of the rest
    if (size > eng::kColliderHeaderBytes && (size & 1)) {
        const std::uint64_t sum = eng::collider_file_checksum(bytes.data() + eng::kColliderHeaderBytes,
                                                              size - eng::kColliderHeaderBytes);
        std::memcpy(bytes.data() + kChecksumAt, &sum, sizeof sum);
    }
    fuzz::write_file(path, bytes.data(), bytes.size());
    std::string error;
    const auto file = eng::ColliderFile::read(path, error);
    if (!file) {
        if (error.empty()) __builtin_trap(); // a refusal names what is wrong
        return 0;
    }
    for (const std::string& name : file->names()) {
        const auto m = eng::ColliderFile::find(file, name);
        btIndexedMesh im;
        const PHY_ScalarType index_type = m->index_bytes == 2 ? PHY_SHORT : PHY_INTEGER;
        im.m_numTriangles = m->triangle_count;
        im.m_triangleIndexBase = static_cast<const unsigned char*>(m->indices);
        im.m_triangleIndexStride = 3 * m->index_bytes;
        im.m_numVertices = m->vertex_count;
        im.m_vertexBase = reinterpret_cast<const unsigned char*>(m->vertices);
        im.m_vertexStride = 3 * sizeof(float);
        im.m_indexType = index_type;
        im.m_vertexType = PHY_FLOAT;
        btTriangleIndexVertexArray array;
        array.addIndexedMesh(im, index_type);
        const btVector3 lo(m->bounds_min[0], m->bounds_min[1], m->bounds_min[2]),
            hi(m->bounds_max[0], m->bounds_max[1], m->bounds_max[2]);
        array.setPremadeAabb(lo, hi);
        btBvhTriangleMeshShape shape(&array, true, false);
        shape.setOptimizedBvh(m->tree);
        Count all, ray;
        shape.processAllTriangles(&all, lo - btVector3(1, 1, 1), hi + btVector3(1, 1, 1));
        shape.performRaycast(&ray, lo - btVector3(1, 1, 1), hi + btVector3(1, 1, 1));
    }
    return 0;
}
