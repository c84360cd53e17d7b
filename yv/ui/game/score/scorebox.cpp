// The score boxes of the mission status area and their container.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtexmod.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/score/score.h"

namespace {

// MSG_ENTRY is the message by which the container hands a later record to a box that already
// exists. ICON_COUNT equals SCORE_ICON_NONE, so the kind for no icon fails the range check in
// IconShown without a case of its own.
enum : uint32_t {
  LIST_STYLE = 0x300,
  BOX_STYLE = 0x100,
  VALUE_STYLE = 0x4300,
  NAME_STYLE = 0x20300,
  COUNTDOWN_STYLE = 0x80300,
  ICON_STYLE = 0x300,
  FLASH_STYLE = 0x100,
  TEXT_FONT = 8,
  TEXT_FONT_NAME_BOLD = 10,
  TEXT_LAYOUT = 8,
  TIMER_COUNTDOWN = 0,
  MSG_ENTRY = FRAME_MSG_EX,  // control message 70: {index, data}

  ICON_ART = 332780,
  ICON_COUNT = 18,
  ICON_SIZE = 52,
  ICON_TEX_OP = 7,
};
// Half of the unit shown, so a new second appears about half a second late at worst.
constexpr float COUNTDOWN_SECONDS = 0.5f;
// Vertical space between the value and whatever stands below it in a box.
constexpr float GAP = 4;
constexpr float ICON = ICON_SIZE;

// By default the time comes from the mission client and there is no burst frame, so a changed name
// shows no flash.
const ScoreHost SCORE_DEFAULTS = {MissionCliGetScoreTimer, nullptr};
// Never null, so callers use it unchecked. The pointed-to host is not copied and must stay alive
// while it is installed.
const ScoreHost *s_host = &SCORE_DEFAULTS;

// Shared by all boxes: made when the box class starts and closed when it shuts down. While it is
// null, icons get no material.
HFrameImageList s_iconImageList;

// The container's record. The mode starts as left, upper and wide, and is worked out again each
// time the frame is placed.
struct ScoreBoxList {
  uint32_t m_frameId = 0;
  uint32_t mode = 0;
};

// A box's record. tipClass is the id of the added tooltip class, or 0 without one. index stays at
// the invalid SCORE_BOX_COUNT until a record arrives. seconds is the time last shown, which the
// timer compares against.
struct ScoreBox {
  uint32_t m_frameId = 0;
  uint32_t tipClass = 0;
  uint32_t index = SCORE_BOX_COUNT;
  uint32_t seconds = 0;
};

// The records of the score messages are words of pointer width.
uintptr_t Field(const void *param, uint32_t i) {
  // A null record reads as zeros, so an entry without one has no data and is turned away. The
  // index is not checked against the record's length: a removal record has one word, so only field
  // 0 may be read from it.
  return param ? ((const uintptr_t *)param)[i] : 0;
}

bool HasText(const char16_t *coded) {
  return coded && *coded;
}

// Text colours come from the server; the text layout takes no colour
// without alpha, so such a colour falls back to the style's own (0).
uint32_t TextColor(uint32_t color) {
  // 0x00FF0000 becomes 0, while 0x01FF0000 passes unchanged, since a single bit of alpha is
  // enough.
  return (color >> 24) ? color : 0;
}

// Kinds 0 to 10, 14, 16 and 17 have a picture to show; 11 to 13, 15 and everything from 18 up have
// none.
bool IconShown(uint32_t kind) {
  return kind < ICON_COUNT && !(kind >= 11 && kind <= 13) && kind != 15;
}

// Makes a text child of the box under the given code. The box finds it again by that code, so no
// id is stored. Returns 0 if the frame could not be made.
uint32_t MakeText(uint32_t box, uint32_t style, int32_t code, int32_t font) {
  uint32_t text = FrameCreate(box, style, code, CtlTextProc, nullptr, nullptr);
  if (text) {
    FrameSetTextStyle(text, font);
    CtlTextSetLayoutParam(text, TEXT_LAYOUT);
  }
  return text;
}

void DestroyChild(uint32_t frame, int32_t code) {
  if (uint32_t child = FrameGetChild(frame, code))
    FrameDestroy(child);
}

// Reads the time for b->index, so the index must be set before. The seconds are cut down, 65900 ms
// to 65, and stored even when there is no countdown child to show them.
void SetCountdown(ScoreBox *b) {
  b->seconds = s_host->getScoreTimer(b->index) / 1000;
  if (uint32_t text = FrameGetChild(b->m_frameId, SCORE_BOX_COUNTDOWN))
    CtlTextSetCodedText(text, ConstTimeFormatDuration(b->seconds));
}

// Starts the burst behind a changed name. An earlier flash goes first, because the new one takes
// the same child code; this also restarts the effect when names change in quick succession.
void Flash(uint32_t box, uint32_t name) {
  DestroyChild(box, SCORE_BOX_FLASH);
  if (!s_host->burstProc)
    return;
  // One line of the name, however many lines it wraps to.
  float createValue = 2 * FrameGetFontHeight(name);
  // The create value is a local, so the burst frame has to read it while it is being created.
  uint32_t flash = FrameCreate(box, FLASH_STYLE, SCORE_BOX_FLASH, s_host->burstProc, &createValue,
                               nullptr);
  if (flash)
    FrameReorder(flash, 1, 0);
  // The flash has no place yet; the next layout gives it the rectangle of the text.
  FrameInvalidateLayout(box);
}

// Builds the material for one picture of the icon art and reports where in the texture it lies.
// Returns null without an image list or a texture, leaving the caller's uv values as they were in
// the first case. The caller closes the returned material.
HGrMaterial IconMaterial(uint32_t kind, uint32_t team, FramePoint *uvPos, FramePoint *uvSize) {
  if (!s_iconImageList)
    return nullptr;
  // The size comes before the position in this call, the reverse of this function's own
  // parameters.
  HGrTexture texture = FrameImageListCreateImageTexture(s_iconImageList, kind, uvSize, uvPos);
  if (!texture)
    return nullptr;
  // The team colour comes from the server; 0 names no team and has no
  // tint, so the icon keeps the art's own colours.
  if (team)
    if (const float *tint = ConstColorGetTeamTint(team))
      GrTextureAdjustColor(texture, tint[0], tint[1], tint[2], tint[3], tint[4]);
  const uint32_t op = ICON_TEX_OP, flags = 0;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
  // Only this function's own handle to the texture is given up here, once the material has been
  // made from it.
  HandleCloseSafe(texture);
  return material;
}

// Brings the children in line with a record. The record is the entry's whole state: whatever it
// leaves out is removed, not kept. flashAllowed is false for the record that creates the box, so a
// new box appears without a burst, while a name that first turns up in a later record does flash.
void Update(ScoreBox *b, const MissionCliScoreNotice *data, bool flashAllowed) {
  const uint32_t frame = b->m_frameId;
  // Tooltip skin.
  const bool tip = (data->flags & SCORE_ENTRY_TOOLTIP) != 0;
  // The class is added once and its id kept, so repeated records with the flag do not stack it and
  // it can be removed later. Both changes need a new layout, as BoxArrange gives the text less
  // room while the class is on.
  if (tip && !b->tipClass) {
    b->tipClass = FrameAddClass(frame, UiCtlTipProc, 0);
    FrameInvalidateLayout(frame);
  } else if (!tip && b->tipClass) {
    FrameRemoveClass(frame, b->tipClass);
    b->tipClass = 0;
    FrameInvalidateLayout(frame);
  }

  // Countdown.
  FrameKillTimer(frame, TIMER_COUNTDOWN);
  // The old timer has just been stopped, so a record without the flag leaves no tick behind.
  if (data->flags & SCORE_ENTRY_COUNTDOWN) {
    if (!FrameGetChild(frame, SCORE_BOX_COUNTDOWN))
      MakeText(frame, COUNTDOWN_STYLE, SCORE_BOX_COUNTDOWN, TEXT_FONT);
    // Comes after the child is made, because it looks the child up to fill it.
    SetCountdown(b);
    FrameSetTimer(frame, TIMER_COUNTDOWN, COUNTDOWN_SECONDS);
  } else {
    DestroyChild(frame, SCORE_BOX_COUNTDOWN);
  }

  // Name.
  uint32_t name = FrameGetChild(frame, SCORE_BOX_NAME);
  if (!HasText(data->caption2)) {
    if (name)
      FrameDestroy(name);
  } else {
    // A name that was not there before counts as changed.
    bool changed = !name;
    if (!name) {
      name = MakeText(frame, NAME_STYLE, SCORE_BOX_NAME, 0);
    } else {
      TArray<char16_t> shown;
      CtlTextGetCodedText(name, &shown);
      // Compares the coded forms, not the words on screen, and must do so before the new text
      // overwrites the old one.
      changed = StrCmp(shown.Count() ? shown.Ptr() : u"", data->caption2) != 0;
    }
    if (name) {
      CtlTextSetCodedText(name, data->caption2);
      CtlTextSetColor(name, TextColor(data->values[0]));
      // Set from each record, since the flag can differ from one to the next. It comes before the
      // flash, whose size is taken from the font height of the name.
      FrameSetTextStyle(name, (data->flags & SCORE_ENTRY_NAME_STYLE) ? (int32_t)TEXT_FONT_NAME_BOLD : 0);
      if (flashAllowed && changed)
        Flash(frame, name);
    }
  }

  // Icon.
  const uint32_t kind = data->values[1];
  HGrMaterial material = nullptr;
  FramePoint uvPos = {0, 0}, uvSize = {1, 1};
  if (IconShown(kind))
    material = IconMaterial(kind, data->values[2], &uvPos, &uvSize);
  // Depends on the kind alone, not on the material: an icon whose picture could not be made still
  // gets its frame and keeps its space in the layout.
  if (IconShown(kind)) {
    uint32_t icon = FrameGetChild(frame, SCORE_BOX_ICON);
    if (!icon)
      icon = FrameCreate(frame, ICON_STYLE, SCORE_BOX_ICON, CtlImgProc, nullptr, nullptr);
    if (icon)
      CtlImgSetImage(icon, material, uvPos, uvSize, {ICON, ICON});
  } else {
    DestroyChild(frame, SCORE_BOX_ICON);
  }
  // Drops the handle from IconMaterial after the image has been set; it is null for a hidden kind.
  HandleCloseSafe(material);

  // Value.
  uint32_t value = FrameGetChild(frame, SCORE_BOX_VALUE);
  if (!HasText(data->caption)) {
    if (value)
      FrameDestroy(value);
  } else {
    if (!value)
      value = MakeText(frame, VALUE_STYLE, SCORE_BOX_VALUE, TEXT_FONT);
    if (value) {
      CtlTextSetCodedText(value, data->caption);
      // data->value holds the colour of this text; the text itself is the caption.
      CtlTextSetColor(value, TextColor(data->value));
    }
  }
  FrameInvalidateLayout(frame);
}

// The text beside the icon: the name, else the countdown.
uint32_t SideText(uint32_t box) {
  uint32_t name = FrameGetChild(box, SCORE_BOX_NAME);
  return name ? name : FrameGetChild(box, SCORE_BOX_COUNTDOWN);
}

// Measures a child within the height of a full box. The width is held at 0 or more, because a box
// narrower than the icon would leave a negative rest.
FramePoint Measure(uint32_t frame, float width) {
  FramePoint size = {0, 0};
  FrameMeasure(&size, frame, {std::max(width, 0.0f), SCORE_BOX_HEIGHT});
  return size;
}

// Lays the box out in w x h, or only measures it (place false); returns
// the height used.
float BoxArrange(ScoreBox *b, float w, float h, bool place) {
  const uint32_t frame = b->m_frameId;
  float top = h;
  float used = 0;
  if (uint32_t value = FrameGetChild(frame, SCORE_BOX_VALUE)) {
    const float vh = Measure(value, w).y;
    if (place)
      FrameSetRect(value, {0, top - vh}, {w, vh});
    top -= vh + GAP;
    // The gap is counted even if nothing follows, so a value alone uses its own height plus 4.
    used += vh + GAP;
  }
  const uint32_t text = SideText(frame);
  const uint32_t icon = FrameGetChild(frame, SCORE_BOX_ICON);
  const uint32_t flash = FrameGetChild(frame, SCORE_BOX_FLASH);
  if (!text) {
    if (icon) {
      // Without a text the icon is centred: (150 - 52) / 2 = 49 in a box of the usual width.
      if (place)
        FrameSetRect(icon, {(w - ICON) / 2, top - ICON}, {ICON, ICON});
      used += ICON;
    }
    return used;
  }
  if (icon) {
    // The tooltip class costs the text another 26 units: 150 - 52 - 26 = 72 instead of 98.
    const float room = b->tipClass ? std::max(w - ICON - 26, 0.0f) : w - ICON;
    const FramePoint ts = Measure(text, room);
    // Text and icon are centred as one group. A text 60 wide starts at (150 - 60 - 52) / 2 = 19
    // and the icon follows at 79. A group too wide for the box starts at 0.
    const float left = std::max((w - ts.x - ICON) / 2, 0.0f);
    if (place) {
      FrameSetRect(text, {left, top - ts.y}, ts);
      if (flash)
        FrameSetRect(flash, {left, top - ts.y}, ts);
      FrameSetRect(icon, {left + ts.x, top - ICON}, {ICON, ICON});
    }
    // Both hang from the same top edge, so the taller one decides: a text 70 high uses 70, a lower
    // one than the icon uses 52.
    return used + std::max(ICON, ts.y);
  }
  const FramePoint ts = Measure(text, w);
  if (place) {
    const FramePoint at = {(w - ts.x) / 2, top - ts.y};
    FrameSetRect(text, at, ts);
    if (flash)
      FrameSetRect(flash, at, ts);
  }
  return used + ts.y;
}

// Rewrites the text only when the whole second has changed, but arms the timer again on every
// tick, or the countdown would stand still. It goes on at zero until a record drops the countdown
// flag.
void BoxTimer(ScoreBox *b) {
  const uint32_t seconds = s_host->getScoreTimer(b->index) / 1000;
  if (seconds != b->seconds)
    SetCountdown(b);
  FrameSetTimer(b->m_frameId, TIMER_COUNTDOWN, COUNTDOWN_SECONDS);
}

// ---- The container --------------------------------------------------------------------

uint32_t ModeOf(uint32_t frame) {
  FramePoint pos = {0, 0}, size = {0, 0}, room = {0, 0};
  FrameGetPlacement(frame, &pos, &size, &room, nullptr);
  // The centre is converted from the frame's own coordinates to the root's before it is compared
  // with the middle of the screen. The comparisons are strict: a centre exactly in the middle
  // counts as left and upper, and a square container as wide.
  FramePoint centre = {size.x / 2, size.y / 2}, onRoot = centre;
  FrameConvertPoint(&onRoot, frame, centre, 0);
  FramePoint screen = {0, 0};
  FrameGetScreenSize(&screen);
  uint32_t mode = 0;
  if (onRoot.x > screen.x / 2)
    mode |= SCORE_MODE_RIGHT;
  if (onRoot.y < screen.y / 2)
    mode |= SCORE_MODE_LOWER;
  if (size.x < size.y)
    mode |= SCORE_MODE_TALL;
  return mode;
}

// Places are fixed by entry index, so a missing entry leaves its slot empty and the others do not
// move up.
void ListLayout(ScoreBoxList *l, float w, float h) {
  for (uint32_t i = 0; i < SCORE_BOX_COUNT; ++i) {
    const uint32_t box = FrameGetChild(l->m_frameId, (int32_t)i);
    if (!box)
      continue;
    // The box is measured first because its slot position depends on its height.
    const float bh = Measure(box, SCORE_BOX_WIDTH).y;
    FrameSetRect(box, ScoreBoxSlot(l->mode, i, w, h, bh), {SCORE_BOX_WIDTH, bh});
  }
}

// Routes a record to its box. An existing box gets it as a message and may flash; otherwise a box
// is created with the record as its create value, which never flashes.
void ListEntry(uint32_t frame, const void *param) {
  // Kept at pointer width for the check, so a huge index is refused instead of being cut down to a
  // valid one.
  const uintptr_t index = Field(param, 0);
  if (index >= SCORE_BOX_COUNT) {
    // Only six slots exist; a box there would have no place.
    LogMsgA(2, "score boxes: entry %u ignored, no slot", (unsigned)index);
    return;
  }
  // The box asserts that its first record has data, so an entry without any must stop here.
  if (!Field(param, 1)) {
    LogMsgA(2, "score boxes: entry %u ignored, no data", (unsigned)index);
    return;
  }
  if (uint32_t box = FrameGetChild(frame, (int32_t)index))
    FrameSendMessage(box, MSG_ENTRY, (void *)param, nullptr);
  else
    FrameCreate(frame, BOX_STYLE, (int32_t)index, ScoreBoxProc, (void *)param, nullptr);
  // A new text can change the height of the box, and with it the position in its slot, which only
  // the container sets.
  FrameInvalidateLayout(frame);
}

}  // namespace

// Works along the line of boxes (main) and across it (cross), then swaps the two for a tall
// container. The first line sits at the container's edge toward the nearer side of the screen, and
// the second line lies further in.
FramePoint ScoreBoxSlot(uint32_t mode, uint32_t index, float w, float h, float boxHeight) {
  const bool tall = (mode & SCORE_MODE_TALL) != 0;
  float length, e, cross, second;
  if (tall) {
    length = h;
    // Boxes in a column are 100 high; the second column is 158 away, a width of 150 and a gap of
    // 8.
    e = 100;
    cross = (mode & SCORE_MODE_RIGHT) ? w - 150 : 0;
    second = (mode & SCORE_MODE_RIGHT) ? -158 : 158;
  } else {
    length = w;
    e = 150;
    cross = (mode & SCORE_MODE_LOWER) ? 0 : h - 100;
    second = (mode & SCORE_MODE_LOWER) ? 108 : -108;
  }
  // Start of a centred run of three boxes with gaps of 8: a width of 466 gives 233 - (225 + 8) =
  // 0.
  const float m0 = length / 2 - (1.5f * e + 8);
  float main = 0;
  // Entry 0 takes the middle, 1 and 2 its sides, and 3 the middle of the second line. Entries 4
  // and 5 stand either side of the centre, at 79 and 237 for a width of 466, overlapping the slots
  // of 0 to 2. An index above 5 would land on slot 5, so callers check it first.
  switch (index) {
    case 0: main = m0 + e + 8; break;
    case 1: main = m0; break;
    case 2: main = m0 + 2 * (e + 8); break;
    case 3: main = length / 2 - e / 2; cross += second; break;
    case 4: main = length / 2 - (e + 4); break;
    default: main = length / 2 + 4; break;
  }
  FramePoint at = tall ? FramePoint{cross, main} : FramePoint{main, cross};
  // Lines a box up with the top of its 100-high slot: a height of 60 raises it by 40.
  at.y += 100 - boxHeight;
  return at;
}

const ScoreHost *ScoreSetHost(const ScoreHost *host) {
  const ScoreHost *old = s_host;
  s_host = host ? host : &SCORE_DEFAULTS;
  // The defaults are reported as null, so a caller can hand the result straight back to restore
  // what was there.
  return old == &SCORE_DEFAULTS ? nullptr : old;
}

const ScoreHost *ScoreGetHost() {
  return s_host;
}

int32_t ScoreBoxListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (ScoreBoxList *l = CtlRecordCreate<ScoreBoxList>(hdr)) {
        l->m_frameId = frame;
        FrameSetMouseFlags(frame, 0, ~0u);
        FrameRegisterMessage(frame, UI_MSG_MISSION_SCORE);
        FrameRegisterMessage(frame, UI_MSG_MISSION_SCORE_REMOVED);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ScoreBoxList>(hdr);
      break;
    case FRAME_MSG_PLACED:
      if (ScoreBoxList *l = CtlRecordGet<ScoreBoxList>(hdr)) {
        const uint32_t mode = ModeOf(frame);
        // The mode changes only when the container crosses the middle of the screen or changes its
        // shape, so a plain move within one quarter asks for no new layout here.
        if (mode != l->mode) {
          l->mode = mode;
          FrameInvalidateLayout(frame);
        }
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (ScoreBoxList *l = CtlRecordGet<ScoreBoxList>(hdr); l && param) {
        auto *layout = (const FrameLayoutRec *)param;
        ListLayout(l, layout->clientWidth, layout->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      // The wanted size fits two lines of slots: 3 * 150 + 2 * 8 = 466 by 2 * 100 + 8 = 208, or
      // turned, 2 * 150 + 8 = 308 by 3 * 100 + 2 * 8 = 316, when there is less width than height.
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        *m->desired = m->availWidth < m->availHeight ? FramePoint{308, 316} : FramePoint{466, 208};
        return 1;
      }
      break;
    case UI_MSG_MISSION_SCORE:
      ListEntry(frame, param);
      break;
    case UI_MSG_MISSION_SCORE_REMOVED: {
      // The remaining boxes need no new layout, as their slots do not depend on which others
      // exist.
      const uintptr_t index = Field(param, 0);
      if (index < SCORE_BOX_COUNT)
        DestroyChild(frame, (int32_t)index);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ScoreBoxProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      // Class start and shutdown must come in pairs; a second start would lose the handle of the
      // first list.
      ASSERT_MSG(!s_iconImageList, "!s_iconImageList");
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(ICON_ART, path);
      // A picture of 512 x 128 has room for nine icons of 52 across and two down, which makes the
      // 18 kinds.
      s_iconImageList = FrameImageListCreateFromArt(2, 7, 0, Coord2u(ICON_SIZE, ICON_SIZE),
                                                    Coord2u(512, 128), path, ICON_COUNT);
      break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_iconImageList);
      // Cleared so that the assertion holds when the class starts again.
      s_iconImageList = nullptr;
      break;
    case FRAME_MSG_CREATE:
      if (ScoreBox *b = CtlRecordCreate<ScoreBox>(hdr)) {
        b->m_frameId = frame;
        FrameSetMouseFlags(frame, 0, ~0u);
        // At creation the parameter points to the create value, which is itself the pointer to the
        // record; MSG_ENTRY passes the record directly.
        const void *rec = param ? *(const void *const *)param : nullptr;
        if (rec) {
          const auto *data = (const MissionCliScoreNotice *)Field(rec, 1);
          ASSERT_MSG(data, "create.data");
          // Set before Update, which asks the host for the countdown of this index.
          b->index = (uint32_t)Field(rec, 0);
          Update(b, data, false);
        }
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ScoreBox>(hdr);
      break;
    case MSG_ENTRY:
      // A record without data leaves the box as it is, though the message still counts as handled.
      if (ScoreBox *b = CtlRecordGet<ScoreBox>(hdr); b && Field(param, 1)) {
        b->index = (uint32_t)Field(param, 0);
        Update(b, (const MissionCliScoreNotice *)Field(param, 1), true);
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (ScoreBox *b = CtlRecordGet<ScoreBox>(hdr); b && param) {
        auto *layout = (const FrameLayoutRec *)param;
        BoxArrange(b, layout->clientWidth, layout->clientHeight, true);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (ScoreBox *b = CtlRecordGet<ScoreBox>(hdr); b && param) {
        auto *m = (FrameMeasureRec *)param;
        // Measured at the fixed slot width, whatever room is offered, since the container always
        // gives a box 150.
        if (m->desired)
          *m->desired = {SCORE_BOX_WIDTH, BoxArrange(b, SCORE_BOX_WIDTH, SCORE_BOX_HEIGHT, false)};
        return 1;
      }
      break;
    case FRAME_MSG_TIMER:
      if (ScoreBox *b = CtlRecordGet<ScoreBox>(hdr);
          b && param && ((const FrameTimerMsg *)param)->timerId == TIMER_COUNTDOWN)
        BoxTimer(b);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
