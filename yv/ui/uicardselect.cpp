#include "yv/ui/uicardselect.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"

// ---------------------------------------------------------------------------
// Geometry

void CardSelectSpringStep(CardSelectSpring *spring, float dt) {
  float omega = 2.0f / spring->smoothTime;
  float x = omega * dt;
  float k = 1.0f / (1.0f + x + x * x * 0.5f + x * x * x / 6.0f);
  float change = spring->value - spring->target;
  float temp = (spring->velocity + omega * change) * dt;
  spring->velocity = (spring->velocity - omega * temp) * k;
  spring->value = spring->target + (change + temp) * k;
}

float CardSelectArcT(uint32_t i, uint32_t count, uint32_t visibleCards, float scroll) {
  float step = 1.0f / (float)(visibleCards - 1);
  return 0.5f - (float)(count - 1) * 0.5f * step + (float)i * step + scroll;
}

float CardSelectScrollLimit(uint32_t count, uint32_t visibleCards) {
  return ((float)(count - 1) * 0.5f - (0.5f * (float)visibleCards - 2.0f)) /
         (float)(visibleCards - 1);
}

void CardSelectBuildArc(const CardSelectParams &params, float viewWidth, float *points) {
  uint32_t n = params.visibleCards - 1;
  float e = params.cardWidth * 0.5f + viewWidth * 0.5f;
  for (uint32_t i = 0; i < n; ++i) {
    float g = n > 1 ? (float)i / (float)(n - 1) * (float)M_PI : 0.0f;
    points[3 * i + 0] = -e * cosf(g);
    points[3 * i + 1] = 0.0f;
    points[3 * i + 2] = params.endDepth + e * (params.middleDepth - params.endDepth) * sinf(g);
  }
}

void CardSelectSpline(const float *points, uint32_t count, float t, float position[3],
                      float tangent[3]) {
  ASSERT_MSG(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
  float s = t * (float)(count - 1);
  uint32_t i0 = (uint32_t)floorf(s);
  uint32_t i1 = (uint32_t)ceilf(s);
  ASSERT_MSG(i0 < count, "i0 < count");
  ASSERT_MSG(i1 < count, "i1 < count");
  const float *p0 = points + 3 * (i0 ? i0 - 1 : 0);
  const float *p1 = points + 3 * i0;
  const float *p2 = points + 3 * i1;
  const float *p3 = points + 3 * (i1 + 1 < count ? i1 + 1 : i1);
  float u = s - (float)i0;
  for (int k = 0; k < 3; ++k) {
    float a = (3.0f * p1[k] + p3[k] - p0[k] - 3.0f * p2[k]) * 0.5f;
    float b = (2.0f * p2[k] + p0[k]) - (5.0f * p1[k] + p3[k]) * 0.5f;
    float c = (p2[k] - p0[k]) * 0.5f;
    float d = p1[k];
    position[k] = ((a * u + b) * u + c) * u + d;
    tangent[k] = (3.0f * a * u + 2.0f * b) * u + c;
  }
}

void CardSelectSizeView(float aspect, float cardHeight, float *viewWidth, float *fov) {
  if (2.0f / aspect > 1.2f * cardHeight) {
    *viewWidth = 2.0f;
    *fov = 1.308997f;
  } else {
    *viewWidth = aspect * 1.2f * cardHeight;
    *fov = 2.0f * atanf(*viewWidth * 0.3836635f);
  }
}

void CardSelectMakeSpot(uint32_t pixels[CARDSELECT_SPOT_SIZE * CARDSELECT_SPOT_SIZE]) {
  for (uint32_t y = 0; y < CARDSELECT_SPOT_SIZE; ++y) {
    for (uint32_t x = 0; x < CARDSELECT_SPOT_SIZE; ++x) {
      float dx = ((float)x / 32.0f - 0.5f) * 2.0f;
      float dy = ((float)y / 32.0f - 0.5f) * 2.0f;
      float r = 1.0f - sqrtf(dx * dx + dy * dy);
      if (r < 0)
        r = 0;
      uint32_t l = (uint32_t)floorf(200.0f * r * r);
      pixels[y * CARDSELECT_SPOT_SIZE + x] = 0xff000000u | l << 16 | l << 8 | l;
    }
  }
}

// ---------------------------------------------------------------------------
// Control

int32_t CardSelectProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}
