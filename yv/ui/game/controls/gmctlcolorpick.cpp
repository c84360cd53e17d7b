// The colour-pick control's grid and swatch spring.
#include "yv/ui/game/controls/gmctlcolorpick_internal.h"

#include <algorithm>

// Division rounded up: 10 swatches in 3 rows need (10 + 2) / 3 = 4 columns. Zero rows count as
// one.
uint32_t GmCtlColorPickColumns(uint32_t count, uint32_t rows) {
  rows = std::max(rows, 1u);
  return (count + rows - 1) / rows;
}

GmCtlSwatchCell GmCtlColorPickCell(uint32_t count, uint32_t rows, float width, float height,
                                   uint32_t index) {
  rows = std::max(rows, 1u);
  // An empty palette gives zero columns, which the divisions and the remainder below could not
  // take.
  const uint32_t columns = std::max(GmCtlColorPickColumns(count, rows), 1u);
  const float cell = std::min(width / (float)columns, height / (float)rows);
  return {cell * (float)(index % columns), height - cell - cell * (float)(index / columns), cell};
}

// Solves the critically damped spring over the whole step, with k as the decay. From rest the
// distance shrinks by k * (1 + x), which is never above 1, so a long step cannot overshoot. With
// dt 0.0375, x is 1 and k is 0.375: a distance of 0.15 becomes 0.1125.
void GmCtlColorPickSpringStep(GmCtlSwatchSpring *s, float dt) {
  const float w = 2.0f / GM_CTL_SWATCH_SECONDS;
  const float x = w * dt;
  // The cubic series of e^-x.
  const float k = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
  const float d = s->current - s->target;
  const float t = dt * (s->velocity + w * d);
  s->current = s->target + k * (d + t);
  s->velocity = k * (s->velocity - w * t);
}
