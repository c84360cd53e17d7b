// Rays and segments against props: bounding cylinders, then the graphics
// models drawn this frame.
#include <cmath>

#include "engine/gr/grmodel.h"
#include "engine/map/props/props_internal.h"

namespace {

// PropsIntersectBounds reports no hit for rays shorter than this.
constexpr float MIN_SEGMENT = 0.1f;

// Parameters t0 <= t1 where the line start + t * d (2D) meets the circle;
// false when the segment t in [0, 1] does not touch it.
bool SegmentCircle(const float s[2], const float d[2], const float c[2], float r, float *t0,
                   float *t1) {
  // Solves |o + t * d| = r as a * t^2 + b * t + k = 0. From (-10, 0) with d = (20, 0) against
  // radius 5 at the origin: a = 400, b = -400, k = 75, root = 200, so t0 = 0.25 and t1 = 0.75.
  float ox = s[0] - c[0], oy = s[1] - c[1];
  float a = d[0] * d[0] + d[1] * d[1];
  float b = 2.0f * (d[0] * ox + d[1] * oy);
  float k = ox * ox + oy * oy - r * r;
  // Also keeps the divisions by 2a below away from zero.
  if (a == 0.0f) {
    // A vertical segment: inside the column or not at all.
    if (k > 0.0f)
      return false;
    *t0 = 0.0f;
    *t1 = 1.0f;
    return true;
  }
  float disc = b * b - 4.0f * a * k;
  if (disc < 0.0f)
    return false;
  float root = std::sqrt(disc);
  *t0 = (-b - root) / (2.0f * a);
  *t1 = (-b + root) / (2.0f * a);
  // The two ranges need only overlap: t0 is negative when the segment starts inside the circle,
  // and t1 exceeds 1 when it ends inside.
  return *t1 >= 0.0f && *t0 <= 1.0f;
}

}  // namespace

// distance carries the length of the ray in and, on a hit, the distance in the xy plane to the
// circle out; on a miss it is unchanged.
bool PropsIntersectBounds(const Props *props, uint32_t index, const float start[3],
                          const float direction[3], float *distance) {
  ASSERT_MSG(props, "props");
  ASSERT_MSG(distance, "dist");
  ASSERT_MSG(index < props->propArray.Count(), "propIndex < props->propArray.Count()");
  if (*distance < MIN_SEGMENT)
    return false;
  const IProps::Prop *prop = props->propArray[index];
  const PropModelData *data = prop->modelData;
  float radius = data->radius * prop->scale;
  // z grows downward: the top is the smaller z.
  float topZ = prop->position[2] - prop->scale * data->top;
  // With z = 100, scale 2, top 50 and bottom 0, the cylinder spans z 0 to 100.
  float bottomZ = prop->position[2] - prop->scale * data->bottom;
  const float d[3] = {direction[0] * *distance, direction[1] * *distance,
                      direction[2] * *distance};
  float t0, t1;
  if (!SegmentCircle(start, d, prop->position, radius, &t0, &t1))
    return false;
  // Heights where the line enters and leaves the endless upright column. If both lie above the top
  // or both below the bottom, the line passes the cylinder by; one on each side means it goes
  // through.
  float zA = start[2] + d[2] * t0;
  float zB = start[2] + d[2] * t1;
  if ((zA <= topZ && zB <= topZ) || (zA >= bottomZ && zB >= bottomZ))
    return false;
  *distance = std::fabs(t0) * std::sqrt(d[0] * d[0] + d[1] * d[1]);
  return true;
}

bool PropsIntersectModels(const Props *props, uint32_t index, const float start[3],
                          const float direction[3], float *distance) {
  ASSERT_MSG(props, "props");
  ASSERT_MSG(distance, "dist");
  ASSERT_MSG(index < props->propArray.Count(), "propIndex < props->propArray.Count()");
  const IProps::Prop *prop = props->propArray[index];
  // grIndex and grCount describe a run in grModels, which PropsRender clears for each main pass.
  // The run means something only if the prop was drawn in the current frame.
  if (!prop->model || !prop->grCount || prop->drawnFrame != props->frameCounter)
    return false;
  ASSERT_MSG(prop->grIndex + prop->grCount <= props->grModels.Count(),
             "prop->grIndex + prop->grCount <= props->grModels.Count()");
  bool hit = false;
  // Goes on after a hit, handing the same distance to each graphics model of the prop.
  for (uint32_t i = prop->grIndex; i < prop->grIndex + prop->grCount; ++i) {
    if (GrModelIntersectRay(props->grModels[i], start, direction, 0.0f, distance, 0))
      hit = true;
  }
  return hit;
}

bool PropsIntersectLayers(const Props *props, const float start[3], const float direction[3],
                          float *distance, uint32_t *propIndex, uint32_t *layer) {
  ASSERT_MSG(props, "props");
  ASSERT_MSG(distance, "dist");
  ASSERT_MSG(propIndex, "propIndex");
  ASSERT_MSG(layer, "propLayer");
  *propIndex = 0;
  *layer = 0;
  bool hit = false;
  // Only props of the current view are tried, and the nearest hit wins. With no hit, distance
  // keeps its value while propIndex and layer are 0.
  for (uint32_t i = 0; i < props->viewList.Count(); ++i) {
    const IProps::Prop *prop = props->viewList[i];
    // Models come with the drawing pass after the view was set.
    if (!prop->model)
      continue;
    // Computed anew for each prop, because an earlier hit has shortened distance and nothing
    // beyond it matters.
    const float end[3] = {start[0] + direction[0] * *distance, start[1] + direction[1] * *distance,
                          start[2] + direction[2] * *distance};
    float d = *distance;
    uint32_t hitLayer = 0;
    // The strict comparison keeps the earlier prop in the view list when two are equally near.
    if (ModelIntersectSegment(prop->model, start, end, 0.0f, &d, &hitLayer) && d < *distance) {
      *distance = d;
      *propIndex = prop->propIndex;
      *layer = hitLayer;
      hit = true;
    }
  }
  return hit;
}

bool PropsQueryAltitude(const Props *props, uint32_t index, uint32_t layer, const float point[3],
                        float maxDist, float *altitude) {
  ASSERT_MSG(props, "props");
  ASSERT_MSG(altitude, "altitude");
  ASSERT_MSG(index < props->propArray.Count(), "propIndex < props->propArray.Count()");
  *altitude = 0.0f;
  const IProps::Prop *prop = props->propArray[index];
  if (!prop->model)
    return false;
  // Layers count from 0 here but from 1 in the model call. PropsIntersectLayers passes on the
  // model's own number, so its result has to be lowered by one before it is used here.
  return ModelGetCollisionHeight(prop->model, point, layer + 1, maxDist, altitude) != 0;
}
