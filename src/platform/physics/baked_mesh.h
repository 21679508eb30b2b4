// A static triangle mesh whose Bullet tree was built ahead of time (a place's collider file): a
// MeshCollider carrying one takes the mesh and tree as they are instead of copying the triangles and
// building the tree when the collider enters the world. The owner keeps the memory for as long as any
// collider holds it; the tree is only read (rays, contacts), so colliders of several worlds share it.
#pragma once
#include <cstdint>

class btOptimizedBvh;

namespace eng {

struct BakedMesh {
    const float* vertices = nullptr; // x y z a vertex, m, local
    int vertex_count = 0;
    const void* indices = nullptr; // three vertex indices a triangle, of `index_bytes` each (2 or 4)
    int index_bytes = 4;
    int triangle_count = 0;
    // The bounds Bullet's own shape computes over the triangles (m, local), so the shape built from the
    // tree is the one built from scratch to the last bit.
    float bounds_min[3] = {}, bounds_max[3] = {};
    btOptimizedBvh* tree = nullptr; // a quantized tree over the triangles, read only
};

} // namespace eng
