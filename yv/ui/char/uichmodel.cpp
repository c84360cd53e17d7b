#include "yv/ui/char/uichmodel.h"

#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"

namespace {
UiCharModel *s_controlledModel;
}

UiCharModel::UiCharModel() {
  m_sequence[1].Add(UI_CHAR_MODEL_IDLE_SEQUENCE);
}

UiCharModel::~UiCharModel() {
  ASSERT_MSG(!m_refCount, "!m_refCount");
  if (s_controlledModel == this)
    s_controlledModel = nullptr;
}

void UiCharModel::AddRef() {
  __atomic_add_fetch(&m_refCount, 1, __ATOMIC_SEQ_CST);
}

void UiCharModel::Release() {
  if (__atomic_sub_fetch(&m_refCount, 1, __ATOMIC_SEQ_CST))
    return;
  this->~UiCharModel();
  MemFree(this);
}

void UiCharModel::SetAppearance(uint32_t word) {
  m_appearance = word;
}
void UiCharModel::SetItem(uint32_t, uint32_t, uint32_t) {}
void UiCharModel::ClearItems() {}
void UiCharModel::DressStarter(uint32_t, uint32_t) {}
void UiCharModel::GetActionPoints(uint32_t, TArray<ModelVec3> *, TArray<ModelVec3> *) {}
float UiCharModel::GetScale() const {
  return 1.0f;
}
void UiCharModel::Measure(float extremes[2], float *current) {
  extremes[0] = extremes[1] = 0;
  if (current)
    *current = 0;
}
void UiCharModel::SetPlace(const float position[3], const float facing[3]) {
  for (int i = 0; i < 3; ++i) {
    m_position[i] = position[i];
    m_facing[i] = facing[i];
  }
}
void UiCharModel::SetSequences(uint32_t slot, uint32_t count, const uint32_t *ids) {
  ASSERT_MSG(slot < UI_CHAR_MODEL_SEQUENCE_SLOTS, "sequence < arrsize(m_sequence)");
  m_sequence[slot].SetCount(0);
  m_sequence[slot].Append(ids, count);
}
void UiCharModel::MakeControlled() {
  s_controlledModel = this;
}
void UiCharModel::UpdateHighlight() {}
void UiCharModel::SetEquipItem(uint32_t, uint32_t) {}
void UiCharModel::Advance(float, TArray<HGrModel> *) {}
void UiCharModel::AppendModels(TArray<HGrModel> *models) {
  ASSERT_MSG(models, "models");
}
void UiCharModel::PlaySequence(uint32_t, uint32_t) {}
void UiCharModel::ReleaseGraphicsModels() {}

UiCharModel *UiCharModelCreate() {
  return new (MEM_ALLOC(sizeof(UiCharModel), 0)) UiCharModel;
}

UiCharModel *UiCharModelGetControlled() {
  return s_controlledModel;
}
