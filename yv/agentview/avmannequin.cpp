// Mannequins: composites dressed by index, drawn near the focus.
#include "yv/agentview/avmannequin.h"

#include "base/os/exe/errdump/errassert.h"
#include <cmath>

#include "base/rtl/array.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avmodel.h"
#include "yv/composite/cpsapi.h"
#include "yv/download/download.h"

namespace {

constexpr float MANNEQUIN_RANGE_SQ = 25000000.0f;  // 5,000 units
constexpr float MANNEQUIN_SCALE = 2.5f;

// Facing and position outlive the two handles: MannequinFree clears only composite and model, so a
// released index can be created again at the same place.
struct Mannequin {
  float facing[2] = {1, 0};
  float position[3] = {};
  HHandle composite = nullptr;
  HModel model = nullptr;
};

TArray<Mannequin *> s_mannequins;

// Grows the array on demand and allocates the slot. With an empty array, index 3 sets the count to
// 4 and zeroes slots 0 to 3, but allocates only slot 3, so loops over the array must expect null
// entries.
Mannequin *MannequinGet(uint32_t index) {
  ASSERT_MSG(index < MANNEQUIN_MAX, "index < 64");
  if (index >= s_mannequins.Count()) {
    uint32_t old = s_mannequins.Count();
    s_mannequins.SetCount(index + 1);
    s_mannequins.ZeroRange(old, index + 1 - old);
  }
  if (!s_mannequins[index])
    s_mannequins[index] = new Mannequin;
  return s_mannequins[index];
}

// Both handles are nulled, so a second call does nothing. The composite is released through the
// table installed now, which therefore has to match the one that created it.
void MannequinFree(Mannequin *m) {
  if (m->composite)
    AvMannequinServ().release(m->composite);
  m->composite = nullptr;
  if (m->model)
    AvModel().close(m->model);
  m->model = nullptr;
}

HHandle MannequinCreatePlayer(uint32_t appearance, const float position[3], HModel *model) {
  float scale = 1;
  HComposite composite = CompositeCreatePlayer(2, 0, appearance, position, model, &scale);
  return composite;
}

// The item list is first turned into file ids; with none needed no request is sent.
void MannequinRequestFiles(uint32_t count, const uint32_t *items) {
  TArray<uint32_t> files;
  CompositeGetFiles(count, items, &files);
  if (files.Count())
    DnRequestFiles(files.Count(), files.Ptr(), MANNEQUIN_DOWNLOAD_FLAGS);
}

const AvMannequinServices MANNEQUIN_DEFAULT_SERVICES = {
    MannequinCreatePlayer,
    CompositeSetPlayerItem,
    MannequinRequestFiles,
    HandleCloseSafe,
};
const AvMannequinServices *s_mannequinServices = &MANNEQUIN_DEFAULT_SERVICES;

}  // namespace

const AvMannequinServices &AvMannequinServ() {
  return *s_mannequinServices;
}

const AvMannequinServices *AvMannequinSetServices(const AvMannequinServices *services) {
  const AvMannequinServices *old = s_mannequinServices;
  s_mannequinServices = services ? services : &MANNEQUIN_DEFAULT_SERVICES;
  return old;
}

const AvMannequinServices *AvMannequinDefaultServices() {
  return &MANNEQUIN_DEFAULT_SERVICES;
}

// The three arrays run in parallel and hold count entries each; with count 0 they are not read and
// may be null.
void AvMannequinCreate(uint32_t index, uint32_t appearance, uint32_t count,
                       const uint32_t *items, const uint32_t *dyes, const uint32_t *dyeFlags) {
  Mannequin *m = MannequinGet(index);
  const AvMannequinServices &sv = AvMannequinServ();
  // The old composite and model go first, since createPlayer writes straight into the slot.
  MannequinFree(m);
  m->composite = sv.createPlayer(appearance, m->position, &m->model);
  // A composite without a model stays in the slot until the next free; AvMannequinRender passes it
  // over.
  if (!m->composite || !m->model)
    return;
  for (uint32_t i = 0; i < count; ++i)
    sv.setItem(m->composite, items[i], dyes[i], dyeFlags[i]);
  sv.requestFiles(count, items);
  const AvModelApi &api = AvModel();
  const float forward[3] = {m->facing[0], m->facing[1], 0};
  api.setPositionFacing(m->model, m->position, forward);
  api.playSequence(m->model, MANNEQUIN_SEQUENCE, 0);
  api.setScale(m->model, MANNEQUIN_SCALE);
}

// Writes only the slot, and allocates it if needed, so a place can be set before anything is
// created there.
void AvMannequinPlace(uint32_t index, const float position[3], const float facing[2]) {
  Mannequin *m = MannequinGet(index);
  for (int i = 0; i < 3; ++i)
    m->position[i] = position[i];
  m->facing[0] = facing[0];
  m->facing[1] = facing[1];
}

void AvMannequinRelease(uint32_t index) {
  if (index < s_mannequins.Count() && s_mannequins[index])
    MannequinFree(s_mannequins[index]);
}

// Squares are compared to spare the root, and the limit itself is outside: an offset of (3000,
// 4000, 0) gives exactly 25,000,000 and is not drawn.
void AvMannequinRender(const float point[3], ModelRenderList *list) {
  for (uint32_t i = 0; i < s_mannequins.Count(); ++i) {
    Mannequin *m = s_mannequins[i];
    if (!m || !m->model)
      continue;
    float dx = m->position[0] - point[0], dy = m->position[1] - point[1],
          dz = m->position[2] - point[2];
    if (dx * dx + dy * dy + dz * dz < MANNEQUIN_RANGE_SQ)
      AvModel().render(m->model, 0, list, 0);
  }
}

// The slot keeps its handle; the next create, release or shutdown at this index closes it.
HModel AvMannequinGetModel(uint32_t index) {
  return index < s_mannequins.Count() && s_mannequins[index] ? s_mannequins[index]->model
                                                             : nullptr;
}

void AvMannequinShutdown() {
  for (uint32_t i = 0; i < s_mannequins.Count(); ++i) {
    Mannequin *m = s_mannequins[i];
    if (!m)
      continue;
    // Handles have to be released before the delete, as Mannequin has no destructor to do it.
    MannequinFree(m);
    ASSERT_MSG(!m->composite, "!m_composite");
    ASSERT_MSG(!m->model, "!m_model");
    delete m;
  }
  s_mannequins.Clear();
}

// The angle is in radians: 0 faces (1, 0) and a quarter turn faces (0, 1).
void AvMannequinPlaceAngle(uint32_t index, float facing, const float position[3]) {
  const float direction[2] = {std::cos(facing), std::sin(facing)};
  AvMannequinPlace(index, position, direction);
}

void AvMannequinRenderFocus(float, ModelRenderList *list) {
  float focus[3];
  ManagerGetMarkerPoint(focus);
  AvMannequinRender(focus, list);
}
