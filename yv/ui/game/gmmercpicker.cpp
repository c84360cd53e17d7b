// The mercenary roster's slot picker, its icons and the large preview:
// character dolls that show each slot's mercenary.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmmercroster.h"
#include "yv/ui/game/gmmercroster_internal.h"

namespace {

enum : uint32_t {
  ICON_STYLE = 0x1040,
  PICKER_CHILD_LIST = 0,
  NO_SLOT = MERC_NO_SLOT,
  ITEM_EMPTY_SECOND = 43,  // the second value of an item word that has none
};
// An icon and its gap take 92 units. IconsPerRow, IconsLayout and IconsMeasure all count in that
// pitch, so they must keep using the same two constants.
constexpr float ICON_SIDE = 84;
constexpr float ICON_GAP = 8;

// Roughly a sixtieth of a second, so a full fade takes about 60 timer ticks.
constexpr float FADE_STEP = 0.01666f;
constexpr float FADE_SECONDS = 1;
constexpr uint32_t FADE_TIMER = 0;
constexpr uint32_t ICON_TEX_OP = 7;

// A fade of a doll's opacity from start to end.
struct Fade {
  // While elapsed is below duration the fade is running, and the timer handlers set the next tick
  // on that test. The duration must not be zero, because Step divides by it.
  float duration, elapsed, start, end;

  // Begins again at opacity 0, even in the middle of a fade. Only the first tick is set here; each
  // timer handler sets the following one itself.
  void Restart(uint32_t frame) {
    *this = {FADE_SECONDS, 0, 0, 1};
    FrameSetTimer(frame, FADE_TIMER, FADE_STEP);
  }
  // The value after dt more seconds.
  float Step(float dt) {
    // Clamping makes the last step land exactly on the end value: 0.99 s plus 0.0167 s becomes 1
    // s, which gives 1 and not a little more.
    elapsed = std::min(elapsed + dt, duration);
    return start + (elapsed / duration) * (end - start);
  }
};

struct Picker {
  uint32_t m_frameId;
  // The slot whose icon has the selected frame, or NO_SLOT when the icons have just been rebuilt.
  uint32_t highlighted;
  // The last value received with MERC_PICK_MSG_KEY; the icons are refilled when a different one
  // arrives.
  uint32_t key;
  // The number of icons in the list, at most MERC_SLOTS because the count message clamps it.
  uint32_t iconCount;
  Fade fade;
};

struct Preview {
  uint32_t m_frameId;
  // The roster slot on show. If it holds no mercenary, FillPreview shows the player.
  uint32_t slot;
  Fade fade;
};

// The message carries the address of a local value, which is valid only while the call runs.
void SetOpacity(uint32_t doll, float value) {
  FrameSendMessage(doll, DOLL_MSG_SET_OPACITY, &value, nullptr);
}

// The mercenary's items: low half the item, high half the second value,
// beside it the extra word.
void SendMercItems(uint32_t doll, const CharCliHeroPoolEntry *merc, uint32_t emptySecond) {
  for (uint32_t i = 0; i < CHAR_HERO_LOOK_SLOTS; ++i) {
    // A word of 0x00030010 means item 0x10 with second value 3. With 0x00000010 the second value
    // is missing and emptySecond takes its place: 0 for the icons, 43 for the preview.
    uint32_t word = merc->equipment[i];
    // A low half of zero is an empty slot, whatever the high half holds. Nothing is sent for it,
    // so a caller that needs old items removed must clear them first.
    if (!(word & 0xffff))
      continue;
    uint32_t second = word >> 16;
    GmDollPlayerItem item = {word & 0xffff, second ? second : emptySecond, merc->dyes[i]};
    FrameSendMessage(doll, DOLL_MSG_SET_PLAYER_ITEM, &item, nullptr);
  }
}

uint32_t Icons(const Picker *p) {
  return FrameGetChild(p->m_frameId, PICKER_CHILD_LIST);
}

// Icons of mercenaries fade in; empty slots stay clear.
void FadeIcons(const Picker *p, float value) {
  // Asks again on each tick which slots hold a mercenary, so a slot that has been emptied during a
  // fade is no longer brightened.
  uint32_t list = Icons(p);
  for (uint32_t i = 0; i < p->iconCount && i < MERC_SLOTS; ++i)
    if (GmMercGetMercenary(i))
      if (uint32_t icon = CtlFrameListGetItemFrameId(list, i))
        SetOpacity(icon, value);
}

// Refills the existing icons from the roster data, makes them all transparent and starts a common
// fade. It neither creates icons nor touches the highlight, so the count message has to come
// first.
void RefreshIcons(Picker *p) {
  uint32_t list = Icons(p);
  for (uint32_t i = 0; i < p->iconCount && i < MERC_SLOTS; ++i) {
    uint32_t icon = CtlFrameListGetItemFrameId(list, i);
    if (!icon)
      continue;
    const CharCliHeroPoolEntry *merc = GmMercGetMercenary(i);
    // The appearance travels in the pointer value itself and is not an address; an empty slot
    // sends 0.
    FrameSendMessage(icon, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)(merc ? merc->appearance : 0),
                     nullptr);
    if (merc)
      SendMercItems(icon, merc, 0);
    // An empty slot is only its frame.
    FrameSendMessage(icon, DOLL_MSG_SET_HIDDEN_PARTS, (void *)(intptr_t)(merc ? 0 : -1), nullptr);
    // This goes to empty slots as well. FadeIcons passes over them, so they stay at 0.
    SetOpacity(icon, 0);
    if (merc) {
      GmDollCamera camera = {DOLL_CAMERA_DEFAULT, 1};
      FrameSendMessage(icon, DOLL_MSG_SET_CAMERA, &camera, nullptr);
    }
  }
  p->fade.Restart(p->m_frameId);
}

// The preview shows the slot's mercenary, or the player as a mercenary
// would look.
void FillPreview(const Preview *v) {
  uint32_t doll = v->m_frameId;
  FrameSendMessage(doll, DOLL_MSG_SET_COMPOSITE, nullptr, nullptr);
  // A slot number outside the roster is not looked up and leads to the player, just like an empty
  // slot.
  if (const CharCliHeroPoolEntry *merc = v->slot < MERC_SLOTS ? GmMercGetMercenary(v->slot) : nullptr) {
    FrameSendMessage(doll, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)merc->appearance, nullptr);
    // SendMercItems skips empty slots, so the items of the previous fill are cleared first.
    // Otherwise a mercenary without a hat would keep the one shown before.
    for (uint32_t slot = 0; slot < DOLL_EQUIP_SLOTS; ++slot) {
      GmDollItem none = {0, slot, 0};
      FrameSendMessage(doll, DOLL_MSG_SET_ITEM, &none, nullptr);
    }
    SendMercItems(doll, merc, ITEM_EMPTY_SECOND);
    return;
  }
  FrameSendMessage(doll, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)GmMercSvc().playerAppearance(),
                   nullptr);
  uint32_t visible = GmMercSvc().visibility();
  // Slots 0 and 1 are left out for the player. Slots 7 and 8 are sent only while their visibility
  // bit is set.
  for (uint32_t slot = 2; slot < DOLL_EQUIP_SLOTS; ++slot) {
    if ((slot == 7 && !(visible & CHAR_STAT_VIS_BODY_COSTUME)) ||
        (slot == 8 && !(visible & CHAR_STAT_VIS_HAT_COSTUME)))
      continue;
    GmDollItem item = {GmMercSvc().equippedItem(slot), slot, 0};
    FrameSendMessage(doll, DOLL_MSG_SET_ITEM, &item, nullptr);
  }
}

// Icons flow in rows from the top left, as many to a row as fit.
uint32_t IconsPerRow(float width, uint32_t count) {
  // The last icon of a row needs no gap after it, hence the added gap: a width of 728 gives 736 /
  // 92 = 8 icons. A width of zero or less counts as unlimited and allows all icons in one row.
  uint32_t fit = width > 0 ? (uint32_t)((width + ICON_GAP) / (ICON_SIDE + ICON_GAP)) : count;
  // At least 1 even for a count of 0, because the callers divide by the result.
  return std::max(1u, std::min(fit, count));
}

void IconsLayout(uint32_t count, const uint32_t *items, const FrameLayoutRec *layout) {
  uint32_t perRow = IconsPerRow(layout->clientWidth, count);
  for (uint32_t i = 0; i < count; ++i) {
    float x = (float)(i % perRow) * (ICON_SIDE + ICON_GAP);
    // y is the lower edge, counted from the bottom. With height 176 and four to a row, icon 5 is
    // in the second row: x is 92 and y is 176 - 2 * 92 + 8 = 0, while the first row sits at y =
    // 92.
    float y = layout->clientHeight - (float)(i / perRow + 1) * (ICON_SIDE + ICON_GAP) + ICON_GAP;
    FrameSetRect(items[i], {x, y}, {ICON_SIDE, ICON_SIDE});
  }
}

void IconsMeasure(uint32_t count, const uint32_t *, const FrameMeasureRec *measure) {
  if (!measure->desired)
    return;
  uint32_t perRow = IconsPerRow(measure->availWidth, count);
  // Rounds up: nine icons at eight to a row need two rows. The size is then 8 * 92 - 8 = 728 by 2
  // * 92 - 8 = 176, as there is no gap after the last column or row.
  uint32_t rows = count ? (count + perRow - 1) / perRow : 0;
  *measure->desired = {count ? perRow * (ICON_SIDE + ICON_GAP) - ICON_GAP : 0,
                       rows ? rows * (ICON_SIDE + ICON_GAP) - ICON_GAP : 0};
}

void AddIconArt(uint32_t frame, const FrameRect &rect, bool selected) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(selected ? MERC_ART_ICON_SELECTED : MERC_ART_ICON, path);
  // The selected frame reaches 4 units beyond the icon on each side. That is half the gap, so it
  // does not touch the neighbours.
  const float grow = selected ? 4 : 0;
  FrameContentAddArtGridThirds(frame, {rect.x0 - grow, rect.y0 - grow, rect.x1 + grow, rect.y1 + grow},
                               path, Coord2u(32, 32), ICON_TEX_OP, 0, 0, nullptr);
}

}  // namespace

// The roster window steers this frame with messages: COUNT builds the icons, REFRESH or a new KEY
// fills them, and SELECT moves the highlight. A click goes the other way as
// MERC_PICK_NOTIFY_SELECT.
int32_t GmMercPickerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    // The fade starts out finished, with elapsed equal to duration; the first RefreshIcons sets it
    // going.
    if (Picker *p = CtlRecordCreate<Picker>(hdr)) {
      *p = {hdr->frameId, NO_SLOT, 0, 0, {FADE_SECONDS, FADE_SECONDS, 1, 1}};
      FrameSetFormName(hdr->frameId, u"GmView-StylistOptions");
      uint32_t list = FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, PICKER_CHILD_LIST,
                                  CtlFrameListProc, nullptr, u"Icons");
      if (list) {
        CtlFrameListSetLayoutFunc(list, IconsLayout);
        CtlFrameListSetMeasureFunc(list, IconsMeasure);
      }
    }
    return FrameDefProc(hdr, param, extra);
  }
  Picker *p = CtlRecordGet<Picker>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Picker>(hdr);
      break;
    case MERC_PICK_MSG_KEY:
      // A repeated key changes nothing, so the icons do not fade in again. The key starts at 0,
      // and sending 0 first therefore has no effect.
      if ((uint32_t)(uintptr_t)param != p->key) {
        p->key = (uint32_t)(uintptr_t)param;
        RefreshIcons(p);
      }
      return 1;
    case MERC_PICK_MSG_SELECT: {
      uint32_t index = (uint32_t)(uintptr_t)param;
      uint32_t list = Icons(p);
      // The old icon is cleared before the new one is set. In the reverse order, selecting the
      // same slot again would leave its icon unselected.
      if (uint32_t old = CtlFrameListGetItemFrameId(list, p->highlighted))
        FrameSendMessage(old, MERC_ICON_MSG_SELECTED, nullptr, nullptr);
      p->highlighted = index;
      if (uint32_t icon = CtlFrameListGetItemFrameId(list, index))
        FrameSendMessage(icon, MERC_ICON_MSG_SELECTED, (void *)1, nullptr);
      return 1;
    }
    case MERC_PICK_MSG_COUNT: {
      uint32_t count = std::min<uint32_t>((uint32_t)(uintptr_t)param, MERC_SLOTS);
      // An unchanged count keeps the icons and the highlight.
      if (count == p->iconCount)
        return 1;
      uint32_t list = Icons(p);
      CtlFrameListClear(list);
      p->iconCount = count;
      // The highlighted icon went with the list's items, so no later SELECT should try to clear
      // it.
      p->highlighted = NO_SLOT;
      // Each item's code is its slot number, which a click later reports as childCode. The new
      // icons have no look yet and wait for a refresh.
      for (uint32_t i = 0; i < count; ++i)
        CtlFrameListAddItem(list, ICON_STYLE, i, GmMercIconProc, (void *)(uintptr_t)i);
      return 1;
    }
    case MERC_PICK_MSG_REFRESH:
      RefreshIcons(p);
      return 1;
    case FRAME_MSG_TIMER:
      if (auto *timer = (const FrameTimerMsg *)param; timer && timer->timerId == FADE_TIMER) {
        float value = p->fade.Step(timer->elapsed);
        FadeIcons(p, value);
        // The tick is set again until the fade is complete, then the timer rests until the next
        // Restart.
        if (p->fade.elapsed < p->fade.duration)
          FrameSetTimer(hdr->frameId, FADE_TIMER, FADE_STEP);
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // The list wraps what an item sent it: the outer record's a points to the icon's own
      // notification.
      auto *inner = rec && rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM
                        ? (const FrameNotifyRec *)rec->a
                        : nullptr;
      if (inner && inner->notifyId == MERC_ICON_NOTIFY_PRESS) {
        uint32_t index = (uint32_t)inner->childCode;
        ASSERT_MSG(index <= p->iconCount, "index <= m_iconCount");
        // The highlight is not moved here. The parent decides, and answers with
        // MERC_PICK_MSG_SELECT.
        if (index < p->iconCount)
          FrameNotifyParent(hdr->frameId, MERC_PICK_NOTIFY_SELECT, (void *)(uintptr_t)index,
                            nullptr);
      }
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      if (rec && rec->desired) {
        *rec->desired = {0, 0};
        if (uint32_t list = Icons(p))
          FrameMeasure(rec->desired, list, {rec->availWidth, rec->availHeight});
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// An icon is a doll with a frame drawn over it. The class query names GmDollProc as its base, so
// what is not handled here goes on to the doll. The frame's user data holds the selected flag.
int32_t GmMercIconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmDollProc);
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);  // the doll first
      const GmDollRotation still = {0, 0, 0};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_ROTATION, (void *)&still, nullptr);
      FrameSetUserData(hdr->frameId, 0);  // not selected
      return result;
    }
    case FRAME_MSG_DRAW: {
      // The doll draws first, so that the frame art is added on top of it.
      const int32_t result = FrameDefProc(hdr, param, extra);
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & 1))
        AddIconArt(hdr->frameId, draw->frameRect, FrameGetUserData(hdr->frameId) != 0);
      return result;
    }
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0) {
        // The icon does not know its slot; the parent reads it from the childCode of this
        // notification.
        FrameNotifyParent(hdr->frameId, MERC_ICON_NOTIFY_PRESS, nullptr, nullptr);
        return 1;
      }
      break;
    case MERC_ICON_MSG_SELECTED:
      // Both sides are reduced to yes or no, so a redraw is requested only when the selection
      // really changes.
      if ((FrameGetUserData(hdr->frameId) != 0) != (param != nullptr)) {
        FrameSetUserData(hdr->frameId, param ? 1 : 0);
        FrameContentInvalidate(hdr->frameId);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {ICON_SIDE, ICON_SIDE};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The preview is also built on GmDollProc, with a Preview record for the slot and the fade. It
// refills on a new selection and when equipment changes.
int32_t GmMercPreviewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmDollProc);
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);  // the doll first
      // FillPreview sends doll messages to this very frame, so the doll must already have been
      // created above.
      if (Preview *v = CtlRecordCreate<Preview>(hdr)) {
        *v = {hdr->frameId, 0, {}};
        FillPreview(v);
        SetOpacity(hdr->frameId, 0);
        v->fade.Restart(hdr->frameId);
      }
      FrameSetMouseFlags(hdr->frameId, 9, 0);
      const GmDollColor color = {0xff808080, 1};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&color, nullptr);
      const GmDollRotation rotation = {1, 1, DOLL_CAMERA_DEFAULT};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_ROTATION, (void *)&rotation, nullptr);
      const GmDollCamera camera = {DOLL_CAMERA_DEFAULT, 1};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_CAMERA, (void *)&camera, nullptr);
      // The player's own gear is shown for an empty slot, so equipping or removing an item has to
      // refill the doll.
      FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_EQUIPPED);
      FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_UNEQUIPPED);
      return result;
    }
    default:
      break;
  }
  // A frame whose record could not be created still works as a plain doll.
  Preview *v = hdr->param ? (Preview *)*hdr->param : nullptr;
  if (!v)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY: {
      // The reverse of creation: the base is taken down before the record is freed.
      const int32_t result = FrameDefProc(hdr, param, extra);
      CtlRecordDestroy<Preview>(hdr);
      return result;
    }
    case MERC_PICK_MSG_SELECT:
      ASSERT_MSG((uint32_t)(uintptr_t)param < MERC_SLOTS, "slot < 8");
      // After storing the slot, a selection does the same as an equipment change: refill, go
      // transparent and fade in.
      v->slot = (uint32_t)(uintptr_t)param;
      [[fallthrough]];
    case UI_MSG_ITEM_EQUIPPED:
    case UI_MSG_ITEM_UNEQUIPPED:
      FillPreview(v);
      SetOpacity(hdr->frameId, 0);
      v->fade.Restart(hdr->frameId);
      return 1;
    case FRAME_MSG_TIMER:
      if (auto *timer = (const FrameTimerMsg *)param; timer && timer->timerId == FADE_TIMER) {
        SetOpacity(hdr->frameId, v->fade.Step(timer->elapsed));
        if (v->fade.elapsed < v->fade.duration)
          FrameSetTimer(hdr->frameId, FADE_TIMER, FADE_STEP);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
