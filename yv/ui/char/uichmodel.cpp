/*
 * Builds a character preview from an appearance word and animates it. SetAppearance creates the
 * composite with its model and starts a sequence; Advance then moves the fade and the animation on
 * and keeps handles to the graphics models that were rendered, which Measure and AppendModels read
 * until the next Advance or a rebuild drops them. All previews share s_controlledModel and
 * s_equipProc. SetAppearance has to come before SetItem and SetEquipItem, which assert that a
 * composite exists.
 */
#include "yv/ui/char/uichmodel.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlseq.h"
#include "yv/char/cli/ccdata.h"
#include "yv/composite/cpsapi.h"
#include "yv/const/const.h"
#include "yv/ui/uipreview.h"

namespace {

// Holds no reference: the destructor clears it when the model it points to goes away.
UiCharModel *s_controlledModel;
// Never null, since the setter turns null into the default; SetEquipItem can therefore call it
// unchecked.
UiCharModelEquipProc s_equipProc = UiCharModelEquipSlot;

enum : uint32_t {
  COMPOSITE_PLAYER = 3,
  PLAY_RESTART = 2,
  // The cast is needed because the enum is unsigned and a plain -8 would not fit.
  BODY_MIN = (uint32_t)-8,
  BODY_MAX = 7,
  STARTER_TYPES = 4,
  RANDOM_START_STEPS = 50,
};

// The basic dyes a starter outfit may wear.
constexpr uint32_t BASIC_DYES[8] = {9, 2, 3, 4, 5, 6, 7, 8};

// The list owns its handles, so each is closed before the count drops; resetting the count alone
// would leak them.
void CloseModels(TArray<HGrModel> *models) {
  for (uint32_t i = 0; i < models->Count(); ++i)
    HandleCloseSafe((*models)[i]);
  models->SetCount(0);
}

}  // namespace

void UiCharModelEquipSlot(HCompositePlayer composite, HModel model,
                          const uint32_t items[UI_CHAR_MODEL_EQUIP_SLOTS], uint32_t equipSlot) {
  UiCharModelSetItem(composite, model, items, nullptr, equipSlot, 0);
}

UiCharModelEquipProc UiCharModelSetEquipProc(UiCharModelEquipProc proc) {
  UiCharModelEquipProc previous = s_equipProc;
  s_equipProc = proc ? proc : UiCharModelEquipSlot;
  return previous;
}

UiCharModel::UiCharModel() {
  for (TArray<uint32_t> &slot : m_sequence)
    slot = TArray<uint32_t>(64);
  // PlaySequence falls back to slot 1 when another slot is empty, so this slot must hold at least
  // one id.
  m_sequence[1].Add(UI_CHAR_MODEL_IDLE_SEQUENCE);
}

UiCharModel::~UiCharModel() {
  ASSERT_MSG(!m_refCount, "!m_refCount");
  // Let go of the controlled player before its composite is closed below, or the composite code
  // would be left with a closed handle.
  if (s_controlledModel == this) {
    CompositeSetControlledPlayer(nullptr);
    s_controlledModel = nullptr;
  }
  ReleaseGraphicsModels();
  HandleCloseSafe(m_composite);
  HandleCloseSafe(m_model);
}

void UiCharModel::AddRef() {
  __atomic_add_fetch(&m_refCount, 1, __ATOMIC_SEQ_CST);
}

void UiCharModel::Release() {
  // The atomic call returns the new count, so only the release that goes from 1 to 0 gets past
  // this line. A release without an AddRef would reach -1 and destroy nothing.
  if (__atomic_sub_fetch(&m_refCount, 1, __ATOMIC_SEQ_CST))
    return;
  // Built by placement new in MEM_ALLOC memory, so it is destroyed by hand and freed with MemFree;
  // a plain delete would not match.
  this->~UiCharModel();
  MemFree(this);
}

void UiCharModel::ReleaseGraphicsModels() {
  CloseModels(&m_graphicsModels);
}

// Tries the existing composite first, which keeps the model and its running sequence. A new
// composite and model are made only when there is none yet or the old one does not take the word.
void UiCharModel::SetAppearance(uint32_t word) {
  m_appearance = word;
  float scale = 1.0f;
  if (m_composite && CompositeSetAppearance(m_composite, word, &scale))
    return;

  HandleCloseSafe(m_composite);
  HModel model = nullptr;
  m_composite = CompositeCreatePlayer(0, 0, word, m_position, &model, &scale);
  ASSERT_MSG(m_composite, "m_composite");
  ASSERT_MSG(model, "model");
  if (s_controlledModel == this)
    CompositeSetControlledPlayer(m_composite);

  if (m_model) {
    HandleClose(m_model);
    m_model = model;
    PlaySequence(1, PLAY_RESTART);
    ModelRender(m_model, 0.0f, nullptr, 0);  // the sequence starts over
  } else {
    m_model = model;
    PlaySequence(1, 0);
  }
  // Creation was given the position but not the facing, so the stored pair is applied here.
  ModelSetPositionFacing(m_model, m_position, m_facing);
  // These handles came from the model just replaced; Measure gives zeros until Advance fills the
  // list again.
  ReleaseGraphicsModels();
}

// Picks twice at random: an id from the slot, then one of the sequences the model has for that id.
// With first 10 and count 3 the index is 10, 11 or 12; a model without the id plays index 0.
void UiCharModel::PlaySequence(uint32_t slot, uint32_t playFlags) {
  const TArray<uint32_t> *choices = &m_sequence[slot];
  if (!choices->Count())
    choices = &m_sequence[1];
  ASSERT(choices->Count());
  uint32_t id = (*choices)[RandomUnsigned() % choices->Count()];
  uint32_t count = 0, first = 0;
  ModelFindSequence(m_model, id, &count, &first);
  m_sequenceIndex = count ? first + RandomUnsigned() % count : 0;
  ModelSequenceInfo info = {};
  ModelGetSequenceInfo(m_model, m_sequenceIndex, &info);
  m_sequenceLength = info.duration;
  m_animTime = 0;
  ModelPlaySequenceIndex(m_model, m_sequenceIndex, playFlags);
}

void UiCharModel::SetItem(uint32_t compositeId, uint32_t color, uint32_t flags) {
  ASSERT_MSG(m_composite, "m_composite");
  CompositeSetPlayerItem(m_composite, compositeId, color, flags);
}

void UiCharModel::ClearItems() {
  if (m_composite)
    CompositeClearItems(m_composite);
}

void UiCharModel::DressStarter(uint32_t chapter, uint32_t dye) {
  // A piece whose item is 0 is skipped below, so without this the old item would stay on in its
  // place.
  ClearItems();
  bool basic = false;
  for (uint32_t d : BASIC_DYES)
    basic |= d == dye;
  // Chosen once before the loop, so that all pieces match. Dye 1, for example, is not in the table
  // and gets replaced.
  if (!basic)
    dye = BASIC_DYES[RandomUnsigned() % 8];
  uint32_t profession = CharDataAppearanceDecodeSlot(CHAR_APPEARANCE_PROFESSION, m_appearance);
  for (uint32_t type = 0; type < STARTER_TYPES; ++type) {
    uint32_t flags = 0;
    uint32_t item = ConstItemGetStarterItem(chapter, type, profession, &flags);
    if (item)
      SetItem(item, dye, flags);
  }
}

void UiCharModel::GetActionPoints(uint32_t id, TArray<ModelVec3> *positions,
                                  TArray<ModelVec3> *directions) {
  if (m_model && ModelIsLoaded(m_model))
    ModelGetActionPoints(m_model, id, positions, directions);
}

float UiCharModel::GetScale() const {
  return m_model ? ModelGetScale(m_model) : 1.0f;
}

// Gets both extremes by ratio from the present box. With a height of 80 at scale 1.0 and end
// scales of 0.9 and 1.1, they come to 72 and 88.
void UiCharModel::Measure(float extremes[2], float *current) {
  extremes[0] = extremes[1] = 0;
  if (current)
    *current = 0;
  if (!m_composite || !m_model || !ModelIsLoaded(m_model) || !m_graphicsModels.Count())
    return;

  float scales[2] = {1.0f, 1.0f};
  uint32_t bodies[2] = {BODY_MIN, BODY_MAX};
  // Encoding all ones yields the bits of the body slot, so the mask clears that slot and leaves
  // the rest of the appearance alone.
  uint32_t bodyMask = CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_BODY, 0xffffffff);
  for (uint32_t i = 0; i < 2; ++i) {
    uint32_t word = (m_appearance & ~bodyMask) |
                    CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_BODY, bodies[i]);
    CompositeSetAppearance(m_composite, word, &scales[i]);
  }
  float scale = 1.0f;
  // The two trial words went to the live composite, so the real appearance has to be put back.
  CompositeSetAppearance(m_composite, m_appearance, &scale);

  // Height of the models' box along the vertical (z) axis.
  float low = INFINITY, high = -INFINITY;
  for (uint32_t i = 0; i < m_graphicsModels.Count(); ++i) {
    CGrModel *model = IGrModelFromHandle(m_graphicsModels[i]);
    if (!model)
      continue;
    for (uint32_t s = 0; s < GrModelGetSubmodelCount(model); ++s) {
      const GrBound &b = GrModelGetSubmodel(model, s)->bound;
      low = std::min(low, b.m_center[2] - b.m_boxExtent[2]);
      high = std::max(high, b.m_center[2] + b.m_boxExtent[2]);
    }
  }
  // Without a single submodel high is still below low, and the height becomes 0 instead of minus
  // infinity.
  float height = high >= low ? high - low : 0.0f;
  float present = ModelGetScale(m_model);
  if (current)
    *current = height;
  if (present > 0) {
    extremes[0] = scales[0] * height / present;
    extremes[1] = scales[1] * height / present;
  }
}

// The place is stored even without a model; SetAppearance applies it once one exists.
void UiCharModel::SetPlace(const float position[3], const float facing[3]) {
  for (int i = 0; i < 3; ++i) {
    m_position[i] = position[i];
    m_facing[i] = facing[i];
  }
  if (m_model)
    ModelSetPositionFacing(m_model, m_position, m_facing);
}

// Takes effect at the next PlaySequence; the running animation goes on. A count of 0 empties the
// slot, which then falls back to slot 1, so slot 1 itself must keep an id.
void UiCharModel::SetSequences(uint32_t slot, uint32_t count, const uint32_t *ids) {
  ASSERT_MSG(slot < UI_CHAR_MODEL_SEQUENCE_SLOTS, "sequence < arrsize(m_sequence)");
  m_sequence[slot].SetCount(0);
  m_sequence[slot].Append(ids, count);
}

// May run before SetAppearance: the composite is null then, and SetAppearance hands over the real
// one because s_controlledModel already points here.
void UiCharModel::MakeControlled() {
  CompositeSetControlledPlayer(m_composite);
  s_controlledModel = this;
}

void UiCharModel::UpdateHighlight() {
  if (!m_model)
    return;
  if (m_highlight)
    ModelAddEffect(m_model, UI_CHAR_MODEL_HIGHLIGHT_EFFECT);
  else
    ModelRemoveEffect(m_model, UI_CHAR_MODEL_HIGHLIGHT_EFFECT);
}

void UiCharModel::SetEquipItem(uint32_t item, uint32_t equipSlot) {
  ASSERT_MSG(m_composite, "m_composite");
  ASSERT_MSG(m_model, "m_model");
  ASSERT(equipSlot < UI_CHAR_MODEL_EQUIP_SLOTS);
  // Stored before the call, because the routine gets all nine items and not only the changed one.
  m_equipItems[equipSlot] = item;
  s_equipProc(m_composite, m_model, m_equipItems, equipSlot);
}

void UiCharModel::Advance(float seconds, TArray<HGrModel> *models) {
  ReleaseGraphicsModels();
  if (!m_model)
    return;
  if (m_opacity != m_targetOpacity) {
    // At most 4 a second, stopped at the target so that the two become exactly equal. From 1.0
    // towards 0, 0.1 s gives 0.6, which is sent to the model as 153.
    float step = 4.0f * seconds;
    if (m_opacity < m_targetOpacity)
      m_opacity = std::min(m_opacity + step, m_targetOpacity);
    else
      m_opacity = std::max(m_opacity - step, m_targetOpacity);
    ModelSetOpacity(m_model, (uint32_t)lroundf(m_opacity * 255.0f));
  }
  m_animTime += seconds;
  if (m_opacity == 0)
    return;  // nothing is drawn
  float step = seconds;
  // Jumps once to one of 50 points in the first half of the sequence: a draw of 25 with length 2.0
  // gives 0.5. The return above comes first, so a request made at opacity 0 waits until the model
  // is visible.
  if (m_flags & UI_CHAR_MODEL_RANDOM_START) {
    m_flags &= ~UI_CHAR_MODEL_RANDOM_START;
    m_animTime = (float)(RandomUnsigned() % RANDOM_START_STEPS) * 0.01f * m_sequenceLength;
    step = m_animTime;
  }
  ModelRenderList list;
  ModelRender(m_model, step, &list, 0);
  for (uint32_t i = 0; i < list.Count(); ++i)
    m_graphicsModels.Add(HandleDuplicate(list[i]));  // the list only borrows them
  if (models)
    AppendModels(models);
}

// Duplicates each handle, so the caller closes its own copies while this model's stay open until
// it drops them.
void UiCharModel::AppendModels(TArray<HGrModel> *models) {
  ASSERT_MSG(models, "models");
  for (uint32_t i = 0; i < m_graphicsModels.Count(); ++i)
    models->Add(HandleDuplicate(m_graphicsModels[i]));
}

UiCharModel *UiCharModelCreate() {
  return new (MEM_ALLOC(sizeof(UiCharModel), 0)) UiCharModel;
}

UiCharModel *UiCharModelGetControlled() {
  return s_controlledModel;
}
