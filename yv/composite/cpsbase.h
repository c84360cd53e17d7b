// The composite base object: a model with nine equip slots, four models
// linked to its attach points for items drawn apart from it, and its place
// on the lists of all composites and of those waiting to be rebuilt. The
// player and monster composites derive from it. Main thread only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/model/model.h"
#include "yv/composite/cpsservices.h"

enum : uint32_t {
  COMPOSITE_LINKS = 4,
  COMPOSITE_LINK_NONE = 9,  // a link showing no slot
  COMPOSITE_SLOT_COSTUME_FLAGS = 0x20000006,
  COMPOSITE_PROFESSION_NONE = 11,
};

// The links an item type shows in: *first and *second get link indexes or
// COMPOSITE_LINKS for none.
void CompositeItemTypeLinks(uint32_t type, uint32_t *first, uint32_t *second);
// The scale of a linked model: the composite's own link scale, or one from
// its height when the file gives none.
float CompositeLinkScale(float linkScale, float height);

class CIComposite : public CRefObject {
public:
  CIComposite();
  ~CIComposite() override;

  virtual uint32_t GetItemClassFlags(uint32_t slot);
  virtual void ApplySlot(uint32_t slot);
  virtual void RefreshSlot(uint32_t slot);
  virtual void RemoveItem(uint32_t slot);
  // 1 when nothing is left to do.
  virtual uint32_t Rebuild();
  virtual uint32_t AcceptLinkModel(HModel model);
  virtual uint32_t GetProfession();

  // Moves the composite to the tail of the pending list.
  void MarkPending();
  void UnlinkPending();
  void SetSlotItem(uint32_t slot, uint32_t itemId, uint32_t dyeValue);
  const CompositeItemData &GetSlotItemData(uint32_t slot) const;
  uint32_t GetSlotItem(uint32_t slot) const;
  HModel GetSlotModel(uint32_t slot) const;
  // Copies an item's changed data into every slot that shows it.
  void OnItemChanged(uint32_t itemId, const CompositeItemData &data);

  HModel m_model = nullptr;
  bool m_fromSkeleton = false;  // a model of a skeleton, whose geometry may be set
  uint32_t m_linkInvalid = 0;
  HModel m_linkModels[COMPOSITE_LINKS] = {};
  uint8_t m_linkSlot[COMPOSITE_LINKS];
  CompositeItemData m_slotItemData[ITEM_EQUIP_SLOTS] = {};
  uint32_t m_slotItemId[ITEM_EQUIP_SLOTS] = {};
  uint32_t m_slotOverride[ITEM_EQUIP_SLOTS] = {};

  // List links.
  CIComposite *m_allPrev = nullptr, *m_allNext = nullptr;
  CIComposite *m_pendingPrev = nullptr, *m_pendingNext = nullptr;
  bool m_pending = false;

private:
  void CopyCostumeDye(uint32_t slot, uint32_t from);
};

// Walks the pending list once (a frame's work).
void CompositeUpdatePending();
// Composites alive and waiting, for tests.
uint32_t CompositeCount();
uint32_t CompositePendingCount();
// Every composite, oldest first.
CIComposite *CompositeFirst();
