// Player and monster composites. A player composite is built from the
// appearance word (skeleton, face, hair and body parts chosen by group,
// sex and profession) and its worn items; its body parts' geometry is
// merged into one model and their textures painted into the model's blit
// textures. A monster composite is a class's model with links only.
// Main thread only.
#pragma once

#include <cstdint>

#include "yv/composite/cpsbase.h"
#include "yv/composite/cpscomponent.h"
#include "yv/composite/cpstex.h"

enum : uint32_t {
  COMPOSITE_CREATE_ALT_SKELETON = 0x1,
  COMPOSITE_CREATE_FULL_DETAIL = 0x2,
  COMPOSITE_CREATE_LOADED_LINKS = 0x4,
  COMPOSITE_GEOMETRIES = 16,
  COMPOSITE_SUMMARY_ITEMS = 5,
  COMPOSITE_CLASS_NONE = 255,
  COMPOSITE_COSTUME_HIDES_HEAD = 2801,  // slot-7 file that hides face, 1 and hair
  COMPOSITE_EMBLEM_COMPONENT = 7,
};

struct CompositeSummary {
  uint32_t appearance;
  uint32_t count;
  uint32_t ids[COMPOSITE_SUMMARY_ITEMS];
  uint32_t dyes[COMPOSITE_SUMMARY_ITEMS];
  uint32_t materials[COMPOSITE_SUMMARY_ITEMS];
};

// The player's scale for a profession, sex and signed body value -8..7.
float CompositePlayerScale(uint32_t profession, uint32_t sex, int32_t body);

class CICompositePlayer : public CIComposite {
public:
  CICompositePlayer();
  ~CICompositePlayer() override;

  uint32_t GetItemClassFlags(uint32_t slot) override;
  void ApplySlot(uint32_t slot) override;
  void RefreshSlot(uint32_t slot) override;
  void RemoveItem(uint32_t slot) override;
  uint32_t Rebuild() override;
  uint32_t AcceptLinkModel(HModel model) override;
  uint32_t GetProfession() override;

  // False (with a log line) when no assets fit any combination: the
  // composite then keeps a default model and is never pending.
  bool Create(uint32_t flags, uint32_t resolution, uint32_t appearance, const float position[3],
              float *scale);
  void SetItem(uint32_t id, uint32_t dyeValue, uint32_t itemFlags, uint32_t material);
  uint32_t SetAppearance(uint32_t appearance, float *scale);
  void SetEmblem(const CompositeTabard *tabard, uint32_t teamColorId);
  void SetTeamColor(uint32_t teamColorId);
  void ClearEmblem();
  void GetSummary(CompositeSummary *summary);
  void ClearItems();
  void SetVisibility(uint32_t showBase, uint32_t hideBase, uint32_t showItem, uint32_t hideItem);

  uint32_t m_appearance = 0;
  CompositeComponent m_componentBase[COMPOSITE_COMPONENTS] = {};
  uint32_t m_classFlags[COMPOSITE_GEOMETRIES] = {};
  uint8_t m_componentClassIndex[COMPOSITE_COMPONENTS];
  CompositeComponent m_componentItem[COMPOSITE_COMPONENTS] = {};
  uint16_t m_geometryChanged = 0;
  uint16_t m_textureChanged = 0;
  uint32_t m_loading = 0;
  uint16_t m_baseVisible = 0xffff;
  uint16_t m_itemVisible = 0xffff;
  uint32_t m_flags = 0;
  uint32_t m_profession = 0;
  uint32_t m_resolution = 0;
  uint32_t m_group = 0;
  uint32_t m_sex = 0;
  // The geometry list last given to the model.
  uint32_t m_geometryIds[COMPOSITE_GEOMETRIES] = {};
  uint32_t m_geometryCount = 0;

private:
  void LoadComponent(CompositeComponent *c, uint32_t index, uint32_t id);
  void ApplyAppearance();
  void ClearItemComponent(uint32_t component);
  void ApplyHeadCostumes();
};

// The geometry a composite item shows on a player of the composite's sex
// (sex 0 without one), or 0 with a log line.
uint32_t CompositePlayerItemGeometry(uint32_t id, const CICompositePlayer *composite);
// A model of one composite item for the UI.
HModel CompositePlayerItemModel(const CICompositePlayer *composite, uint32_t itemId,
                                const float position[3]);

class CICompositeMonster : public CIComposite {};

// The monster's model from its character and class.
// *fromSkeleton tells whether its geometry may be replaced.
HModel CompositeMonsterModel(uint32_t agentId, uint32_t classValue, const float position[3],
                             float *scale, bool *fromSkeleton);
HModel CompositeMonsterModelFromFiles(uint32_t modelFileId, uint32_t geometryFileId,
                                      const float position[3], bool *fromSkeleton);
// Empties the per-class skin textures.
void CompositeMonsterCacheClear();

// A slot of the appearance word (CHAR_APPEARANCE_*).
uint32_t CompositeAppearanceSlot(uint32_t appearance, uint32_t slot);
// The geometry files of a character's composite ids, at most 8 (a longer
// list is cut with a log line); returns their number.
uint32_t CompositeCharacterGeometry(uint32_t agentId, uint32_t ids[8]);
