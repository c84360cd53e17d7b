// The stack of model views: the camera that level of detail, impostors and
// billboards measure from. The base entry lives from start-up on and is
// never popped; nested renders push and pop above it.
#include <cmath>
#include <cstring>

#include "base/rtl/array.h"
#include "engine/model/mdltick_internal.h"

namespace {

// Camera position, then the full and the upright billboard matrices.
struct ModelView {
  float v[27];
};

ModelView BaseView() {
  ModelView view = {};
  for (int m = 0; m < 2; ++m)
    for (int r = 0; r < 3; ++r)
      view.v[3 + 12 * m + 5 * r] = 1.0f;
  return view;
}

TArray<ModelView> &Views() {
  static TArray<ModelView> s_modelView = [] {
    TArray<ModelView> views(MODEL_VIEW_ABUSE);
    views.Add(BaseView());
    return views;
  }();
  return s_modelView;
}

}  // namespace

const float *ModelViewCamera() {
  return Views().Top()->v;
}

const float *ModelViewBillboard() {
  return Views().Top()->v + 3;
}

const float *ModelViewUpright() {
  return Views().Top()->v + 15;
}

uint32_t ModelViewCount() {
  return Views().Count();
}

void ModelViewPush() {
  TArray<ModelView> &views = Views();
  ModelView top = *views.Top();
  views.Add(top);
  ASSERT_MSG(views.Count() < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
}

void ModelViewPop() {
  TArray<ModelView> &views = Views();
  ASSERT_MSG(views.Count() > 1, "s_modelView.Count()");
  views.SetCount(views.Count() - 1);
}

void ModelViewSet(const float cameraPosition[3], const float dir[3]) {
  ModelView *top = Views().Top();
  ASSERT_MSG(top, "view");
  memcpy(top->v, cameraPosition, 3 * sizeof(float));
  if (dir[0] == 0.0f && dir[1] == 0.0f)
    return;
  float n[3] = {-dir[0], -dir[1], -dir[2]};
  float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (float &c : n)
    c /= nl;
  float h[2] = {-dir[1], dir[0]};
  float hl = std::sqrt(h[0] * h[0] + h[1] * h[1]);
  h[0] /= hl;
  h[1] /= hl;
  const float full[12] = {h[0], n[0], n[2] * h[1],  0.0f, h[1], n[1],
                          -h[0] * n[2], 0.0f, 0.0f, n[2], h[0] * n[1] - h[1] * n[0], 0.0f};
  const float upright[12] = {h[0], -h[1], 0.0f, 0.0f, h[1], h[0], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
  memcpy(top->v + 3, full, sizeof(full));
  memcpy(top->v + 15, upright, sizeof(upright));
}
