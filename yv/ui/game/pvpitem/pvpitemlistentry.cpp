// An entry of the PvP item and upgrade lists: the item's picture, its
// name and its description. A base item entry dims its description while
// the character does not meet the item's attribute requirement; an upgrade
// the account has not unlocked is greyed and cannot be chosen.
#include <algorithm>
#include <cmath>

#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/pvpitem/pvpitem_internal.h"
#include "yv/ui/uiart.h"

namespace {

enum : int32_t {
  CHILD_PICTURE = 0,
  CHILD_NAME = 1,
  CHILD_DESCRIPTION = 2,
};
enum : uint32_t {
  STYLE_NAME = 0x20300,
  STYLE_DESCRIPTION = 0x40300,
  PICTURE_STATE = 2,
  PICTURE_STATE_LOCKED = 514,
  TEXT_NONE_ENTRY = 410,
  SOUND_CLICK = 175330,
  COLOR_NAME = 0xFFFFEAB8,
  COLOR_NAME_LOCKED = 0xFFB4B4B4,
  COLOR_DESCRIPTION = 0xFFF0F0F0,
  COLOR_DESCRIPTION_LOCKED = 0xFFA0A0A0,
  COLOR_DESCRIPTION_UNMET = 0xFFACACAC,
  // Keys serve as bit positions in Entry::arrived: the name is bit value 2, the description 4, and
  // both together 6.
  TEXT_KEY_NAME = 1,
  TEXT_KEY_DESCRIPTION = 2,
  LAYER_BACKGROUND = 0,
};

// State of one entry frame. Create fixes index, slot and variant, and Refresh derives locked,
// unmet and the colours from the services each time. Setting the texts starts their decoding, and
// the list is told once both are in. The list reads index and state by message to sort, so it sees
// whatever the last refresh left.
struct Entry {
  uint32_t m_frameId = 0;
  bool unmet = false;
  uint32_t agent = 0;
  uint32_t index = 0;
  uint32_t item = 0;
  uint32_t arrived = 0;  // bits 1 << key
  bool selected = false;
  uint32_t slot = PVP_SLOT_NONE;
  uint32_t variant = 0;  // 0 base item, 1 upgrade
  bool locked = false;
  uint32_t nameColor = 0, descColor = 0;
};

uint32_t Child(const Entry *e, int32_t code) {
  return FrameGetChild(e->m_frameId, code);
}

// Base items and the empty choice can always be chosen; for the others the account's unlock bits
// decide.
bool Locked(const Entry *e) {
  if (e->variant == 0 || e->index == 0)
    return false;
  uint32_t count = 0;
  const uint32_t *words = PvpItemSvc().unlockWords(&count);
  return !PvpItemIsUnlocked(words, count, e->index);
}

// A worn item wins over the index, so that entry 0 shows the real item. With neither,
// GM_CTL_ITEM_TYPES stands for an empty picture.
GmCtlItemImageItem PictureItem(const Entry *e) {
  if (e->item)
    return {0, e->item, GM_CTL_ITEM_TYPE_ITEM};
  if (!e->index)
    return {0, 0, GM_CTL_ITEM_TYPES};
  return {0, e->index, e->variant ? GM_CTL_ITEM_TYPE_PVP_UNLOCK : GM_CTL_ITEM_TYPE_PVP_ITEM};
}

void ShowPicture(const Entry *e) {
  if (uint32_t picture = Child(e, CHILD_PICTURE)) {
    const GmCtlItemImageItem item = PictureItem(e);
    FrameSendMessage(picture, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&item, nullptr);
  }
}

void SetText(Entry *e, int32_t code, uint32_t key, const char16_t *coded) {
  if (uint32_t text = Child(e, code))
    CtlTextSetCodedText(text, coded ? coded : u"");
  // An empty text will bring no decoded-text message, so its bit is set at once; otherwise the
  // entry would wait forever. An upgrade without a description starts at 4, and its name completes
  // it to 6.
  if (coded && coded[0])
    FrameSetCodedText(e->m_frameId, coded, key);
  else
    e->arrived |= 1u << key;
}

void SetTexts(Entry *e) {
  const char16_t *name = nullptr, *description = nullptr;
  if (e->index)
    (e->variant ? PvpItemSvc().pvpUnlockTexts : PvpItemSvc().pvpItemTexts)(e->index, &name,
                                                                          &description);
  else if (e->item)
    PvpItemSvc().itemTexts(e->item, &name, &description);
  else
    name = TextEncodeId(TEXT_NONE_ENTRY);
  // Has to come before the SetText calls, which may set bits. It also makes the entry report to
  // the list again after every refresh.
  e->arrived = 0;
  // Each text is copied by its control before the next call reuses the
  // client's buffers.
  SetText(e, CHILD_NAME, TEXT_KEY_NAME, name);
  SetText(e, CHILD_DESCRIPTION, TEXT_KEY_DESCRIPTION, description);
}

// Works out locked and unmet first, because the picture style, colours and enabled state below all
// follow from them. The entry's children must exist by now for the styles and texts to take
// effect.
void Refresh(Entry *e) {
  e->locked = Locked(e);
  e->unmet = false;
  if (e->variant == 0 && e->index) {
    // Starts with the entry's own agent, which is kept if the list does not answer the
    // notification.
    uint32_t agent = e->agent;
    FrameNotifyParent(e->m_frameId, PVP_ENTRY_NOTIFY_AGENT, nullptr, &agent);
    e->unmet = PvpItemRequirementUnmet(agent, e->index);
  }
  if (uint32_t picture = Child(e, CHILD_PICTURE))
    FrameSendMessage(picture, GM_CTL_ITEM_IMAGE_MSG_SET_STYLE,
                     (void *)(uintptr_t)(e->locked ? PICTURE_STATE_LOCKED : PICTURE_STATE), nullptr);
  if (e->locked) {
    e->nameColor = COLOR_NAME_LOCKED;
    e->descColor = COLOR_DESCRIPTION_LOCKED;
    // A locked entry cannot stay marked, and PVP_ENTRY_MSG_SELECT will refuse to mark it again
    // while it is locked.
    e->selected = false;
  } else {
    e->nameColor = COLOR_NAME;
    e->descColor = e->unmet ? COLOR_DESCRIPTION_UNMET : COLOR_DESCRIPTION;
  }
  if (uint32_t name = Child(e, CHILD_NAME))
    CtlTextSetColor(name, e->nameColor);
  if (uint32_t description = Child(e, CHILD_DESCRIPTION))
    CtlTextSetColor(description, e->descColor);
  FrameEnable(e->m_frameId, !e->locked);
  SetTexts(e);
  FrameContentInvalidate(e->m_frameId);
}

void Create(Entry *e, const PvpItemEntryCreate *create, uint32_t variant) {
  e->variant = variant;
  e->agent = create->agent;
  e->index = create->index;
  // Only entry 0 of a base list keeps an item. PictureItem prefers an item to the index, so one
  // kept elsewhere would show the wrong picture.
  e->item = variant == 0 && create->index == 0 ? create->item : 0;
  e->slot = create->slot;
  const uint32_t frame = e->m_frameId;
  FrameCreate(frame, STYLE_NAME, CHILD_NAME, CtlTextProc, nullptr, nullptr);
  FrameCreate(frame, STYLE_DESCRIPTION, CHILD_DESCRIPTION, CtlTextProc, nullptr, nullptr);
  const GmCtlItemImageItem what = PictureItem(e);
  GmCtlItemImageCreate picture = {Locked(e) ? (uint32_t)PICTURE_STATE_LOCKED : (uint32_t)PICTURE_STATE,
                                  0, what.id, what.type};
  if (uint32_t image = FrameCreate(frame, 0, CHILD_PICTURE, PvpItemSvc().pictureProc, &picture, nullptr))
    FrameSetMouseFlags(image, 0, ~0u);
  FrameRegisterMessage(frame, UI_MSG_PVP_UNLOCKS_CHANGED);
  if (variant == 0)
    for (uint32_t msg : {UI_MSG_PVP_EQUIPPED, UI_MSG_PVP_UNEQUIPPED, UI_MSG_PVP_ITEM_GONE})
      FrameRegisterMessage(frame, msg);
  // Comes last, since it colours and fills the children made above.
  Refresh(e);
}

FramePoint PictureSize(const Entry *e) {
  return e->variant == 0 ? FramePoint{52, 64} : FramePoint{26, 32};
}

// The texts' column: half a line height right of the picture.
float TextLeft(const Entry *e) {
  // With a font height of 15 the gap is 7.5, rounded up to 8, so the texts start at 60 beside a
  // base item and at 34 beside an upgrade.
  return PictureSize(e).x + std::ceil(FrameGetFontHeight(e->m_frameId) / 2);
}

// Y grows upwards, so both columns are placed down from the top edge. In a height of 80 with a
// font height of 12 the inset is 3: a base picture goes to y 13, a name 14 high to y 63, and a
// description 30 high below it to y 33.
void Layout(const Entry *e, const FrameLayoutRec *rec) {
  const float inset = std::ceil(FrameGetFontHeight(e->m_frameId) / 4);
  const FramePoint picture = PictureSize(e);
  if (uint32_t image = Child(e, CHILD_PICTURE))
    FrameSetRect(image, {0, rec->clientHeight - inset - picture.y}, picture);
  const float left = TextLeft(e), width = std::max(0.0f, rec->clientWidth - left);
  float y = inset;
  for (int32_t code : {CHILD_NAME, CHILD_DESCRIPTION}) {
    if (uint32_t text = Child(e, code)) {
      FramePoint size = {0, 0};
      FrameMeasure(&size, text, {width, 0});
      FrameSetRect(text, {left, rec->clientHeight - y - size.y}, {width, size.y});
      y += size.y;
    }
  }
}

// Uses the same inset and text width as Layout; otherwise wrapped texts would be measured at one
// height and placed at another. Texts 44 high with an inset of 3 give 70 for a base item, where
// the picture of 64 is taller, and 50 for an upgrade.
void Measure(const Entry *e, const FrameMeasureRec *rec) {
  const float inset = std::ceil(FrameGetFontHeight(e->m_frameId) / 4);
  const float width = std::max(0.0f, rec->availWidth - TextLeft(e));
  float texts = 0;
  for (int32_t code : {CHILD_NAME, CHILD_DESCRIPTION}) {
    if (uint32_t text = Child(e, code)) {
      FramePoint size = {0, 0};
      FrameMeasure(&size, text, {width, 0});
      texts += size.y;
    }
  }
  *rec->desired = {rec->availWidth, std::max(texts, PictureSize(e).y) + 2 * inset};
}

// Entry 0 of a base item list follows the item worn in its slot.
void Equipped(Entry *e, const uint32_t *words) {
  if (e->variant != 0 || e->index != 0 || !words)
    return;
  // The message carries the inventory, the item and the slot in that order. Other characters'
  // changes and other slots are ignored.
  if (words[0] != PvpItemSvc().agentInventory(e->agent) || words[2] != e->slot)
    return;
  e->item = words[1];
  ShowPicture(e);
  Refresh(e);
}

void Unequipped(Entry *e, const uint32_t *words) {
  // Word 1 is again the item, so losing some other item leaves the entry alone.
  if (e->variant != 0 || e->index != 0 || !words || !e->item || words[1] != e->item)
    return;
  e->item = 0;
  ShowPicture(e);
}

// Serves both kinds of entry. The variant is read only at creation; after that the record's own
// copy decides.
int32_t EntryProc(uint32_t variant, const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *create = (const PvpItemEntryCreate *)(param ? *(void **)param : nullptr);
      if (!create)
        break;
      if (Entry *e = CtlRecordCreate<Entry>(hdr)) {
        e->m_frameId = hdr->frameId;
        Create(e, create, variant);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Entry>(hdr);
      break;
    default:
      break;
  }
  Entry *e = PvpRecord<Entry>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // The background shows selection and mouse-over, so every change of either has to invalidate
      // the content to reach this.
      if (draw && (draw->dirtyLayers & (1u << LAYER_BACKGROUND)))
        UiArtAddStateBackground(e->m_frameId, draw->clientRect, LAYER_BACKGROUND, e->selected,
                                FrameIsMouseOver(e->m_frameId), nullptr);
      break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      // A locked entry swallows the press without sound or notification.
      if (mouse && mouse->button == 0 && !e->locked) {
        PvpItemSvc().playSound(SOUND_CLICK);
        FrameNotifyParent(e->m_frameId,
                          mouse->doubleClick ? PVP_ENTRY_NOTIFY_ACTIVATED : PVP_ENTRY_NOTIFY_CLICKED,
                          (void *)(uintptr_t)e->index, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_MOUSE_OVER:
      FrameContentInvalidate(e->m_frameId);
      break;
    case FRAME_MSG_DECODED_TEXT: {
      auto *decoded = (const FrameDecodedText *)param;
      if (!decoded || (decoded->key != TEXT_KEY_NAME && decoded->key != TEXT_KEY_DESCRIPTION))
        return 1;
      const uint32_t both = 1u << TEXT_KEY_NAME | 1u << TEXT_KEY_DESCRIPTION;
      // The list counts these reports, so one is sent only when the second text completes the
      // pair: going from 2 to 6 notifies, while a text decoded again at 6 does not.
      const bool before = (e->arrived & both) == both;
      e->arrived |= 1u << decoded->key;
      if (!before && (e->arrived & both) == both)
        FrameNotifyParent(e->m_frameId, PVP_ENTRY_NOTIFY_TEXTS, nullptr, nullptr);
      return 1;
    }
    case PVP_ENTRY_MSG_GET_INDEX:
      if (extra)
        *(uint32_t *)extra = e->index;
      return 1;
    case PVP_ENTRY_MSG_SELECT:
      // A locked upgrade cannot be chosen.
      if (!e->locked || !param) {
        e->selected = param != nullptr;
        FrameContentInvalidate(e->m_frameId);
      }
      return 1;
    case PVP_ENTRY_MSG_REFRESH:
    case UI_MSG_PVP_UNLOCKS_CHANGED:
      Refresh(e);
      return 1;
    case PVP_ENTRY_MSG_GET_STATE:
      if (extra)
        *(PvpItemEntryState *)extra = {e->locked, e->unmet, e->selected, e->item, e->nameColor,
                                       e->descColor};
      return 1;
    case UI_MSG_PVP_EQUIPPED:
      Equipped(e, (const uint32_t *)param);
      break;
    case UI_MSG_PVP_UNEQUIPPED:
    case UI_MSG_PVP_ITEM_GONE:
      Unequipped(e, (const uint32_t *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(e, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        Measure(e, rec);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

}  // namespace

// Index 0, an index past the table and an item without an attribute all count as met.
bool PvpItemRequirementUnmet(uint32_t agent, uint32_t index) {
  uint32_t attrib = 0, rank = 0;
  if (!index || index >= PVP_ITEM_COUNT || !PvpItemSvc().pvpItemAttribute(index, &attrib, &rank))
    return false;
  // The rank itself is enough: for rank 9, a value of 8 is unmet and 9 is met. An attribute the
  // character lacks reads as 0 with the default services, so any rank above 0 is then unmet.
  return PvpItemSvc().attribValue(agent, attrib) < rank;
}

int32_t PvpItemBaseEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return EntryProc(0, hdr, param, extra);
}

int32_t PvpItemUpgradeEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return EntryProc(1, hdr, param, extra);
}
