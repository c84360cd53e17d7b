/*
 * Keeps what each composite wears in its equip slots and turns it into models attached to the
 * composite's own model. SetSlotItem works out the item data, puts a costume's file over it where
 * one is worn, and calls ApplySlot, RefreshSlot or RemoveItem, which here only mark links invalid
 * and queue the composite. CompositeUpdatePending later runs Rebuild on the queue, where models
 * are loaded, scaled, linked and dyed. All composites share two intrusive lists with static heads,
 * one of those alive and one of those waiting, and the destructor takes an object off both.
 */
#include "yv/composite/cpsbase.h"

#include <cmath>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtexmod.h"
#include "yv/composite/cpscache.h"
#include "yv/const/programmer/programmer.h"
#include "yv/const/tool/constitemcolor.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Indexed by link, so the order must agree with the link indexes that CompositeItemTypeLinks hands
// out.
const uint32_t s_actionPoint[COMPOSITE_LINKS] = {0x0932B878, 0x5F19EA9B, 0x00009A20, 0x002AE38F};

CIComposite *s_allHead = nullptr, *s_allTail = nullptr;
CIComposite *s_pendingHead = nullptr, *s_pendingTail = nullptr;
uint32_t s_count = 0;

enum : uint32_t {
  SLOT_HEAD = 4,
  SLOT_COSTUME_BODY = 7,
  SLOT_COSTUME_HEAD = 8,
  LINK_MIN_HEIGHT = 48,
  LINK_MAX_HEIGHT = 96,
  LINK_HEIGHT = 72,
};

// The costume part shown in each body slot: slot 2 shows part 3, slot 3
// part 1, slot 5 part 0, slot 6 part 2.
int32_t CostumeBodyPart(uint32_t slot) {
  // The -1 for other slots doubles as the test for a body slot in SetSlotItem, so a new case also
  // makes that slot follow the body costume.
  switch (slot) {
  case 2:
    return 3;
  case 3:
    return 1;
  case 5:
    return 0;
  case 6:
    return 2;
  default:
    return -1;
  }
}

// Rebuild asks this before ModelCreate because it asserts on a null model; a file that is absent
// must leave the link empty instead.
bool ModelFilePresent(uint32_t fileId) {
  return FileArchiveExists(nullptr, fileId, 0) || FileArchiveExists(nullptr, fileId, 2);
}

}  // namespace

void CompositeItemTypeLinks(uint32_t type, uint32_t *first, uint32_t *second) {
  *first = *second = COMPOSITE_LINKS;
  // Type 32 is the one type that fills two links, 0 and 1. A type not listed, such as 3, keeps
  // COMPOSITE_LINKS in both outputs and so has no linked model.
  switch (type) {
  case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42:
    *first = 1;
    break;
  case 5: case 12: case 15: case 35:
    *first = 0;
    break;
  case 16:
    *first = 2;
    break;
  case 24:
    *first = 3;
    break;
  case 32:
    *first = 0;
    *second = 1;
    break;
  default:
    break;
  }
}

float CompositeLinkScale(float linkScale, float height) {
  // Exactly 1.0 counts as "not given"; other values win over the height.
  if (linkScale != 1.0f)
    return linkScale;
  // Heights from 48 to 96 inclusive keep scale 1. Outside that band the clamp always decides: 120
  // / 72 is 1.67 and becomes 1.2, 40 / 72 is 0.56 and becomes 0.8.
  if (height < (float)LINK_MIN_HEIGHT || height > (float)LINK_MAX_HEIGHT)
    return std::fmin(std::fmax(height / (float)LINK_HEIGHT, 0.8f), 1.2f);
  return 1.0f;
}

CIComposite::CIComposite() {
  // Zero is a valid slot, so the links need an explicit "none" or they would all claim to show
  // slot 0.
  for (uint8_t &slot : m_linkSlot)
    slot = COMPOSITE_LINK_NONE;
  m_allPrev = s_allTail;
  (s_allTail ? s_allTail->m_allNext : s_allHead) = this;
  s_allTail = this;
  ++s_count;
}

CIComposite::~CIComposite() {
  HandleCloseSafe(m_model);
  for (HModel &link : m_linkModels)
    HandleCloseSafe(link);
  // Must happen before the memory goes, or CompositeUpdatePending would walk into a dead object.
  UnlinkPending();
  (m_allPrev ? m_allPrev->m_allNext : s_allHead) = m_allNext;
  (m_allNext ? m_allNext->m_allPrev : s_allTail) = m_allPrev;
  // The texture cache is emptied with the last composite, not with each one.
  if (!--s_count)
    CompositeTextureCacheClear();
}

void CIComposite::UnlinkPending() {
  // The flag is needed because a composite alone on the list has null links on both sides, just
  // like one that is not queued.
  if (!m_pending)
    return;
  (m_pendingPrev ? m_pendingPrev->m_pendingNext : s_pendingHead) = m_pendingNext;
  (m_pendingNext ? m_pendingNext->m_pendingPrev : s_pendingTail) = m_pendingPrev;
  m_pendingPrev = m_pendingNext = nullptr;
  m_pending = false;
}

void CIComposite::MarkPending() {
  // Unlinking first keeps a composite on the list at most once, however many slots change before
  // the next rebuild.
  UnlinkPending();
  m_pendingPrev = s_pendingTail;
  (s_pendingTail ? s_pendingTail->m_pendingNext : s_pendingHead) = this;
  s_pendingTail = this;
  m_pending = true;
}

uint32_t CIComposite::GetItemClassFlags(uint32_t slot) {
  HModel model = GetSlotModel(slot);
  if (!model)
    return 0;
  uint32_t flags = ModelGetFileFlags(model);
  // GetSlotModel returned a duplicated handle, which has to be closed here.
  HandleClose(model);
  return flags;
}

// Reads the item type from m_slotItemData, so the caller stores the new data first. A link taken
// by this slot no longer shows the slot it had before.
void CIComposite::ApplySlot(uint32_t slot) {
  uint32_t links[2];
  CompositeItemTypeLinks(m_slotItemData[slot].type, &links[0], &links[1]);
  for (uint32_t link : links) {
    if (link == COMPOSITE_LINKS)
      continue;
    m_linkSlot[link] = (uint8_t)slot;
    m_linkInvalid |= 1u << link;
  }
  MarkPending();
}

// Goes by the links now showing the slot, not by item type, and leaves their assignment alone. The
// composite is queued even when no link shows the slot.
void CIComposite::RefreshSlot(uint32_t slot) {
  for (uint32_t link = 0; link < COMPOSITE_LINKS; ++link)
    if (m_linkSlot[link] == slot)
      m_linkInvalid |= 1u << link;
  MarkPending();
}

// Finds the links through the type still stored in the slot, so it must run before the old item
// data is overwritten.
void CIComposite::RemoveItem(uint32_t slot) {
  uint32_t links[2];
  CompositeItemTypeLinks(m_slotItemData[slot].type, &links[0], &links[1]);
  for (uint32_t link : links) {
    if (link == COMPOSITE_LINKS)
      continue;
    m_linkSlot[link] = COMPOSITE_LINK_NONE;
    m_linkInvalid |= 1u << link;
  }
  MarkPending();
}

// Handles only the links whose bit is set. A changed dye takes the same path as a changed item:
// the old model is dropped and a new one is loaded and coloured.
uint32_t CIComposite::Rebuild() {
  for (uint32_t i = 0; i < COMPOSITE_LINKS; ++i) {
    if (!(m_linkInvalid & (1u << i)))
      continue;
    if (m_linkModels[i]) {
      ModelUnlink(m_model, s_actionPoint[i], m_linkModels[i]);
      HandleClose(m_linkModels[i]);
      m_linkModels[i] = nullptr;
    }
    uint32_t slot = m_linkSlot[i];
    // With no slot, no file id or no file in the archive, the link stays empty and still counts as
    // done.
    const CompositeItemData *data = slot != COMPOSITE_LINK_NONE ? &m_slotItemData[slot] : nullptr;
    if (data && data->fileId && ModelFilePresent(data->fileId)) {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(data->fileId, path);
      const float origin[3] = {0, 0, 0};
      HModel link = ModelCreate(path, origin, 0, nullptr);
      ASSERT_MSG(link, "*modelPtr");
      if (!AcceptLinkModel(link)) {
        HandleClose(link);
      } else {
        // The height is the bounding cylinder's extent times the model's scale, so a scaled
        // creature gets a link sized for how tall it really appears.
        float radius = 0, top = 0, bottom = 0;
        ModelGetBoundingCylinder(m_model, 0, &radius, &top, &bottom);
        float height = std::fabs(top - bottom) * ModelGetScale(m_model);
        ModelSetScale(link, CompositeLinkScale(ModelGetAttachScale(m_model), height));
        ModelLink(m_model, s_actionPoint[i], link, 0);
        m_linkModels[i] = link;
        if (!ConstItemColorIsIdentity(data->dyeValue, data->flags)) {
          HGrTexture texture = nullptr, mask = nullptr;
          ModelGetTexture(link, 1, &texture, &mask);
          if (texture) {
            float a[5];
            ConstItemColorDecode(data->dyeValue, data->flags, data->material, a);
            if (mask) {
              // With a mask the colour is changed on a duplicate, the mask is blitted into that,
              // and the result goes back over the link's texture. The order matters, as the
              // texture must keep its own colours until the last step.
              HGrTexture copy = GrTextureDuplicate(texture);
              GrTextureAdjustColor(copy, a[0], a[1], a[2], a[3], a[4]);
              GrTextureBltAll(copy, Coord2u(0, 0), mask, 4);
              GrTextureBltAll(texture, Coord2u(0, 0), copy, 3);
              HandleClose(copy);
            } else {
              GrTextureAdjustColor(texture, a[0], a[1], a[2], a[3], a[4]);
            }
          } else {
            LogMsgA(2,
                    "Linked item specifies a custom color but uses a model file %x"
                    "that does not define an armor texture.",
                    data->fileId);
          }
          HandleCloseSafe(texture);
          HandleCloseSafe(mask);
        }
      }
    }
    // Cleared whatever the outcome, so a missing file or a refused model is not tried again each
    // frame.
    m_linkInvalid &= ~(1u << i);
  }
  ASSERT_MSG(!m_linkInvalid, "!m_linkInvalid");
  return 1;
}

// Hook for derived classes: returning 0 makes Rebuild close the loaded model and leave the link
// empty.
uint32_t CIComposite::AcceptLinkModel(HModel) {
  return 1;
}

uint32_t CIComposite::GetProfession() {
  return COMPOSITE_PROFESSION_NONE;
}

const CompositeItemData &CIComposite::GetSlotItemData(uint32_t slot) const {
  ASSERT_MSG(slot < arrsize(m_slotItemData), "slot < arrsize(m_slotItemData)");
  return m_slotItemData[slot];
}

uint32_t CIComposite::GetSlotItem(uint32_t slot) const {
  ASSERT_MSG(slot < arrsize(m_slotItemId), "slot < arrsize(m_slotItemId)");
  return m_slotItemId[slot];
}

// The caller owns the returned handle. For an item in two links the lower link's model is
// returned, and the result is null until Rebuild has loaded one.
HModel CIComposite::GetSlotModel(uint32_t slot) const {
  ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
  for (uint32_t link = 0; link < COMPOSITE_LINKS; ++link)
    if (m_linkSlot[link] == slot && m_linkModels[link])
      return HandleDuplicate(m_linkModels[link]);
  return nullptr;
}

void CIComposite::CopyCostumeDye(uint32_t slot, uint32_t from) {
  m_slotItemData[slot].dyeValue = m_slotItemData[from].dyeValue;
  m_slotItemData[slot].material = m_slotItemData[from].material;
}

void CIComposite::SetSlotItem(uint32_t slot, uint32_t itemId, uint32_t dyeValue) {
  ASSERT_MSG(slot < arrsize(m_slotItemId), "slot < arrsize(m_slotItemId)");
  const CompositeServices &services = CompositeGetServices();
  uint32_t profession = GetProfession();
  bool result = false;
  uint32_t override = 0;
  // Costumes apply only to professions with a column in the costume tables; column is the
  // profession less one, so profession 3 reads column 2.
  if (profession >= 1 && profession <= COSTUME_COLUMNS) {
    uint32_t column = profession - 1;
    if (CostumeBodyPart(slot) >= 0 && m_slotItemId[SLOT_COSTUME_BODY]) {
      uint32_t set = ConstCostumeFindBodySet(m_slotItemData[SLOT_COSTUME_BODY].fileId, 0);
      if (set)
        override = ConstCostumeGetBodyPart(set, (uint32_t)CostumeBodyPart(slot), column);
    } else if (slot == SLOT_HEAD && m_slotItemId[SLOT_COSTUME_HEAD]) {
      uint32_t set = ConstCostumeFindHatSet(m_slotItemData[SLOT_COSTUME_HEAD].fileId, 0);
      if (set)
        override = ConstCostumeGetHatModel(set, column);
    } else if ((slot == SLOT_COSTUME_BODY || slot == SLOT_COSTUME_HEAD) && itemId) {
      // A costume slot uses its own item's file as the override, which marks the costume as worn
      // and sets off the cascade at the end.
      CompositeItemData data = {};
      services.itemGetData(itemId, &data);
      override = data.fileId;
    }
    bool changed = override != m_slotOverride[slot];
    m_slotOverride[slot] = override;
    // True also when an override has just gone, so taking a costume off still reaches the slots it
    // covered.
    result = override != 0 || changed;
  }

  const CompositeItemData old = m_slotItemData[slot];
  if (itemId || override) {
    CompositeItemData data = {};
    if (itemId && !services.itemGetData(itemId, &data))
      LogMsgA(2, "CompositeSetSlotItem(): item %u has no data", itemId);
    if (override) {
      data.fileId = override;
      data.flags |= COMPOSITE_SLOT_COSTUME_FLAGS;
      // Covered slots take dye and material from the costume, not from their own item; only the
      // costume slots accept the caller's dye.
      uint32_t from = slot == SLOT_HEAD ? (uint32_t)SLOT_COSTUME_HEAD : (uint32_t)SLOT_COSTUME_BODY;
      if (slot == SLOT_COSTUME_BODY || slot == SLOT_COSTUME_HEAD) {
        if (dyeValue)
          data.dyeValue = (uint16_t)dyeValue;
      } else {
        data.dyeValue = m_slotItemData[from].dyeValue;
        data.material = m_slotItemData[from].material;
      }
    } else if (dyeValue) {
      data.dyeValue = (uint16_t)dyeValue;
      data.flags |= ITEM_FLAG_DYED;
    }
    bool colorChanged =
        ((data.flags ^ old.flags) & ITEM_FLAG_DYED) || data.dyeValue != old.dyeValue ||
        data.material != old.material;
    bool sameModel = data.fileId == old.fileId && data.type == old.type;
    // With the same item and model the links stay assigned, so a refresh is enough. If nothing
    // differs the call ends, unless a costume is involved and the cascade may still have to run.
    if (itemId == m_slotItemId[slot] && sameModel) {
      if (colorChanged || data.flags != old.flags || data.value != old.value) {
        m_slotItemData[slot] = data;
        RefreshSlot(slot);
      } else if (!result) {
        return;
      }
    } else {
      // The file id is tested as well because a slot can show a costume part while its item id is
      // 0.
      if (m_slotItemId[slot] || old.fileId)
        RemoveItem(slot);
      m_slotItemId[slot] = itemId;
      m_slotItemData[slot] = data;
      ApplySlot(slot);
    }
  } else {
    if (!m_slotItemId[slot] && !old.fileId && !result)
      return;
    if (m_slotItemId[slot] || old.fileId)
      RemoveItem(slot);
    m_slotItemData[slot] = CompositeItemData{};
    m_slotItemId[slot] = 0;
  }

  if (!result)
    return;
  if (slot == SLOT_COSTUME_BODY) {
    // Runs after the costume's id and data are stored, since the nested calls read them. Those
    // slots are not costume slots, so the recursion stops after one level.
    for (uint32_t s : {5u, 3u, 6u, 2u})
      SetSlotItem(s, m_slotItemId[s], 0);
    if (services.missionConfig("CostumeRefreshFix", 1))
      SetSlotItem(SLOT_HEAD, m_slotItemId[SLOT_HEAD], 0);
  } else if (slot == SLOT_COSTUME_HEAD) {
    SetSlotItem(SLOT_HEAD, m_slotItemId[SLOT_HEAD], 0);
  }
}

void CIComposite::OnItemChanged(uint32_t itemId, const CompositeItemData &data) {
  for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
    if (m_slotItemId[slot] != itemId)
      continue;
    m_slotItemData[slot] = data;
    // The fresh data carries the item's own file, so the override and its flags are put back, and
    // a costume's new dye is passed on to the slots it covers.
    if (m_slotOverride[slot]) {
      m_slotItemData[slot].fileId = m_slotOverride[slot];
      m_slotItemData[slot].flags |= COMPOSITE_SLOT_COSTUME_FLAGS;
      if (slot == SLOT_COSTUME_HEAD) {
        CopyCostumeDye(SLOT_HEAD, SLOT_COSTUME_HEAD);
        RefreshSlot(SLOT_HEAD);
      } else if (slot == SLOT_COSTUME_BODY) {
        for (uint32_t s : {5u, 3u, 6u, 2u}) {
          CopyCostumeDye(s, SLOT_COSTUME_BODY);
          RefreshSlot(s);
        }
      } else if (slot == SLOT_HEAD) {
        CopyCostumeDye(slot, SLOT_COSTUME_HEAD);
      } else {
        CopyCostumeDye(slot, SLOT_COSTUME_BODY);
      }
    }
    RefreshSlot(slot);
  }
}

void CompositeUpdatePending() {
  for (CIComposite *c = s_pendingHead; c;) {
    // Read before Rebuild because UnlinkPending clears the link. A composite whose Rebuild returns
    // 0 stays queued for the next walk.
    CIComposite *next = c->m_pendingNext;
    if (c->Rebuild())
      c->UnlinkPending();
    c = next;
  }
}

uint32_t CompositeCount() {
  return s_count;
}

uint32_t CompositePendingCount() {
  uint32_t n = 0;
  for (CIComposite *c = s_pendingHead; c; c = c->m_pendingNext)
    ++n;
  return n;
}

CIComposite *CompositeFirst() {
  return s_allHead;
}
