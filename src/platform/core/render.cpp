/*
 * Ties the field names used in scene files to the members that hold them, so that the loader can
 * look a field up by name and write it. A new member needs an entry here before a scene can set
 * it; an Animator's bool parameters have none and are set from code.
 */
#include "platform/core/render.h"

namespace eng {

void Camera::describe(Describe<Camera>& d) {
    d.field("field_of_view", &Camera::field_of_view).field("near_clip", &Camera::near_clip);
    d.field("far_clip", &Camera::far_clip).field("depth", &Camera::depth);
}

void Light::describe(Describe<Light>& d) {
    d.field("kind", &Light::kind).field("color", &Light::color).field("intensity", &Light::intensity);
    d.field("range", &Light::range).field("spot_angle", &Light::spot_angle).field("shadows", &Light::shadows);
}

void Animator::describe(Describe<Animator>& d) {
    d.field("controller", &Animator::controller);
}

void MeshRenderer::describe(Describe<MeshRenderer>& d) {
    d.field("mesh", &MeshRenderer::mesh).field("material", &MeshRenderer::material);
    d.field("color", &MeshRenderer::color).field("texture_offset", &MeshRenderer::texture_offset);
    d.field("texture_scale", &MeshRenderer::texture_scale).field("cast_shadows", &MeshRenderer::cast_shadows);
}

} // namespace eng
