// The preview model: one character shown outside the game, a player
// composite built from an appearance word with an idle animation, optional
// equipment and a fade-in. Reference counted: the count starts at 0 and
// every holder adds one; the last release destroys it. One preview model at
// a time may be the controlled composite, so that the game server's
// dressing messages reach it. UI thread only (the count is interlocked).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/model/model.h"

typedef HHandle HCompositePlayer;
typedef HHandle HGrModel;

enum : uint32_t {
  UI_CHAR_MODEL_SEQUENCE_SLOTS = 7,
  UI_CHAR_MODEL_EQUIP_SLOTS = 9,
  UI_CHAR_MODEL_IDLE_SEQUENCE = 0x8985fc38,  // slot 1 from creation
  UI_CHAR_MODEL_RANDOM_START = 1,            // flags: next animation at a random time
  UI_CHAR_MODEL_HIGHLIGHT_EFFECT = 4,
};

class UiCharModel {
public:
  UiCharModel();
  virtual ~UiCharModel();
  UiCharModel(const UiCharModel &) = delete;
  UiCharModel &operator=(const UiCharModel &) = delete;

  void AddRef();
  void Release();

  void SetAppearance(uint32_t word);
  uint32_t GetAppearance() const { return m_appearance; }
  void SetItem(uint32_t compositeId, uint32_t color, uint32_t flags);
  void ClearItems();
  void DressStarter(uint32_t chapter, uint32_t dye);
  void GetActionPoints(uint32_t id, TArray<ModelVec3> *positions, TArray<ModelVec3> *directions);
  float GetScale() const;
  // extremes: the model's height at the smallest and the largest body;
  // current (when given): its height now. Zeros until graphics models exist.
  void Measure(float extremes[2], float *current);
  void SetPlace(const float position[3], const float facing[3]);
  void SetSequences(uint32_t slot, uint32_t count, const uint32_t *ids);
  void RequestRandomStart() { m_flags |= UI_CHAR_MODEL_RANDOM_START; }
  void MakeControlled();
  void SetHighlight(uint32_t highlight) { m_highlight = highlight; }
  void UpdateHighlight();
  void SetEquipItem(uint32_t item, uint32_t equipSlot);
  void SetTargetOpacity(float opacity) { m_targetOpacity = opacity; }
  // Moves the animation on by seconds; the models drawn (each a handle the
  // list owns) are appended to models when given.
  void Advance(float seconds, TArray<HGrModel> *models);
  void AppendModels(TArray<HGrModel> *models);

  HCompositePlayer GetComposite() const { return m_composite; }
  HModel GetModel() const { return m_model; }
  float GetOpacity() const { return m_opacity; }
  float GetAnimTime() const { return m_animTime; }
  float GetSequenceLength() const { return m_sequenceLength; }
  uint32_t GetSequenceIndex() const { return m_sequenceIndex; }
  uint32_t GetRefCount() const { return (uint32_t)m_refCount; }

private:
  void PlaySequence(uint32_t slot, uint32_t playFlags);
  void ReleaseGraphicsModels();

  volatile int32_t m_refCount = 0;
  uint32_t m_appearance = 0;
  HCompositePlayer m_composite = nullptr;
  uint32_t m_flags = 0;
  float m_facing[3] = {0, 1, 0};
  TArray<HGrModel> m_graphicsModels{64};
  uint32_t m_highlight = 0;
  uint32_t m_equipItems[UI_CHAR_MODEL_EQUIP_SLOTS] = {};
  HModel m_model = nullptr;
  float m_targetOpacity = 1.0f;
  float m_opacity = 1.0f;
  float m_position[3] = {};
  TArray<uint32_t> m_sequence[UI_CHAR_MODEL_SEQUENCE_SLOTS];
  float m_animTime = 0;
  float m_sequenceLength = 0;
  uint32_t m_sequenceIndex = 0;
};

// A new preview model; the caller adds the first reference.
UiCharModel *UiCharModelCreate();
// The preview model whose composite is the controlled one, or null.
UiCharModel *UiCharModelGetControlled();

// The shell's equipment routine for preview composites: applies one equip
// slot from the nine item ids.
typedef void (*UiCharModelEquipProc)(HCompositePlayer composite, HModel model,
                                     const uint32_t items[UI_CHAR_MODEL_EQUIP_SLOTS],
                                     uint32_t equipSlot);
// The default: UiCharModelSetItem (yv/ui/uipreview.h) with the two-handed
// rule and the idle stance.
void UiCharModelEquipSlot(HCompositePlayer composite, HModel model,
                          const uint32_t items[UI_CHAR_MODEL_EQUIP_SLOTS], uint32_t equipSlot);
// Null restores the default; returns the previous routine.
UiCharModelEquipProc UiCharModelSetEquipProc(UiCharModelEquipProc proc);
