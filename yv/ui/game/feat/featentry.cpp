// The entries of a feat board page and their detail tooltip.
#include <algorithm>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/mission/cli/mcclock.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/feat/feat.h"

namespace {

// Builds the rows of a board page and the tooltip that opens from a row. A row shows a medal or
// rank number, a value and a name; if its entry has details, it hands the tooltip three indexes,
// with which the tooltip looks the entry up again through FeatSvc. Entry and Detail are per-frame
// records, made on create and released on destroy, while the medal image lists are shared by all
// frames of their class. Layout finds the children by code, so creation and placement have to
// agree on the codes.
enum : uint32_t {
  TEXT_STYLE = 0x84300,
  NAME_STYLE = 0x80300,
  TEXT_RANK = 27505,
  TEXT_NUMBER = 4,
  TEXT_DETAIL_LINE = 34034,
  COLOR_TEXT = 0xFFF0F0F0,
  MEDAL_RANKS = 3,
  MEDALS = 4,
  SHADE_LAYER = 2,
  BULLET_MSG_SET = 74,
};
// A row's columns follow from these: medal or rank at 0 to 40, value at 44 to 134, name from 138
// to the right edge.
constexpr float MEDAL_COLUMN = 40, GAP = 4, VALUE_WIDTH = 90, DETAIL_MIN_WIDTH = 224;
constexpr float BULLET_SIDE = 7, NAME_GAP = 2, BULLET_GAP = 9, MAP_GAP = 2;
constexpr FrameRect ENTRY_INSETS = {20, 4, 20, 4};

// Shared by all medal frames of the class. Each list is usable only between its class's init and
// shutdown messages.
HFrameImageList s_iconImageList;
HFrameImageList s_medalImageList;

// image is the size of one picture and art that of the whole sheet: 32 by 32 pictures in 128 by 32
// art leave room for four, of which the icons use three.
HFrameImageList MakeList(uint32_t fileId, Coord2u image, Coord2u art, uint32_t count) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(17, 7, 0, image, art, path, count);
}

// The small medals of the list's first three ranks.
int32_t IconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Names the image list control as base class, so that messages not handled here, such as
    // setting the image, reach it through FrameDefProc.
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlImageListProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      s_iconImageList = MakeList(FEAT_ART_ICONS, Coord2u(32, 32), Coord2u(128, 32), MEDAL_RANKS);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_iconImageList);
      // Cleared so that no released handle stays behind in the shared variable.
      s_iconImageList = nullptr;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The large medals of the detail tooltip.
int32_t MedalProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlImageListProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      s_medalImageList = MakeList(FEAT_ART_MEDALS, Coord2u(64, 96), Coord2u(256, 128), MEDALS);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_medalImageList);
      s_medalImageList = nullptr;
      return 1;
    // The tooltip asks the medal for its size, so it answers with that of one picture. The small
    // icons need no such answer, because LayoutEntry sets their size itself.
    case FRAME_MSG_MEASURE:
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {64, 96};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// coded is handed to the text control as its create value. Returns 0 if the frame could not be
// made, and then no style is applied.
uint32_t MakeText(uint32_t parent, int32_t code, const char16_t *coded, int32_t textStyle) {
  const uint32_t text = FrameCreate(parent, TEXT_STYLE, code, CtlTextProc, (void *)coded, nullptr);
  if (text) {
    CtlTextSetColor(text, COLOR_TEXT);
    FrameSetTextStyle(text, textStyle);
  }
  return text;
}

// ---- Entry ----------------------------------------------------------------------------

struct Entry {
  uint32_t m_frameId = 0;
  // Counted from 0; the texts show it plus one.
  uint32_t rank = 0;
  // Set when a tooltip was attached; PlaceTip does nothing without it.
  bool detail = false;
};

// Rank 0 gets style 8, ranks 1 and 2 get style 7, and the rest style 0.
int32_t RankTextStyle(uint32_t rank) {
  return rank == 0 ? 8 : rank < MEDAL_RANKS ? 7 : 0;
}

// Copies what later messages need into the record and keeps no pointer to the entry, so the row
// does not depend on the entry staying in place. Ranks 0 to 2 get a medal; rank 3 is the first
// with a number, shown as 4.
void CreateEntry(Entry *e, const MissionCliFeatEntry &entry) {
  const uint32_t frame = e->m_frameId;
  e->rank = entry.entryIndex;
  const int32_t style = RankTextStyle(e->rank);
  if (e->rank >= MEDAL_RANKS) {
    MakeText(frame, FEAT_ENTRY_CHILD_RANK, TextEncodeIdArgs(TEXT_RANK, TEXT_PARAM_NUM_FIRST, e->rank + 1, 0u), style);
  } else if (uint32_t medal = FrameCreate(frame, 0, FEAT_ENTRY_CHILD_MEDAL, IconProc, nullptr, nullptr)) {
    const CtlImageListImage image = {s_iconImageList, (int32_t)e->rank};
    FrameSendMessage(medal, CTL_IMAGE_LIST_MSG_SET_IMAGE, (void *)&image, nullptr);
  }
  // The number shown is secondValue; the field named value only decides below whether there is a
  // tooltip.
  MakeText(frame, FEAT_ENTRY_CHILD_VALUE, TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, entry.secondValue, 0u),
           style);
  MakeText(frame, FEAT_ENTRY_CHILD_NAME, entry.text ? entry.text : TextEncodeId(1), style);
  e->detail = entry.value != 0;
  if (e->detail) {
    // Passes indexes instead of the entry's address, because the entry may be gone by the time the
    // tip opens.
    const FeatDetailCreate tip = {entry.category, entry.board, entry.entryIndex};
    FrameSetTooltip(frame, 0, FeatDetailProc, (void *)&tip, sizeof(tip));
  }
}

// A missing child counts as height 0, so the maximum in EntryHeight ignores it.
float TextHeight(uint32_t frame, float width) {
  FramePoint size = {};
  if (frame)
    FrameMeasure(&size, frame, {width, 10000});
  return size.y;
}

float EntryHeight(uint32_t frame, float width) {
  float height = 0;
  for (int32_t code : {FEAT_ENTRY_CHILD_RANK, FEAT_ENTRY_CHILD_VALUE})
    height = std::max(height, TextHeight(FrameGetChild(frame, code), VALUE_WIDTH));
  // The same width that LayoutEntry leaves for the name, so wrapping is measured as it will be
  // placed: 400 minus 40, 90 and 8 gives 262, and the name starts at 138.
  const float nameWidth = std::max(0.0f, width - MEDAL_COLUMN - VALUE_WIDTH - 2 * GAP);
  height = std::max(height, TextHeight(FrameGetChild(frame, FEAT_ENTRY_CHILD_NAME), nameWidth));
  // A row is never lower than one line of its font.
  return std::max(height, FrameGetFontHeight(frame));
}

void LayoutEntry(const Entry *e, float width, float height) {
  const uint32_t frame = e->m_frameId;
  if (uint32_t medal = FrameGetChild(frame, FEAT_ENTRY_CHILD_MEDAL)) {
    // The first medal is larger, and each is centred in its column: side 32 starts at x 4, side 24
    // at x 8.
    const float side = e->rank == 0 ? 32 : 24;
    FrameSetRect(medal, {(MEDAL_COLUMN - side) / 2, (height - side) / 2}, {side, side});
  }
  if (uint32_t rank = FrameGetChild(frame, FEAT_ENTRY_CHILD_RANK))
    FrameSetRect(rank, {0, 0}, {MEDAL_COLUMN, height});
  float x = MEDAL_COLUMN + GAP;
  if (uint32_t value = FrameGetChild(frame, FEAT_ENTRY_CHILD_VALUE))
    FrameSetRect(value, {x, 0}, {VALUE_WIDTH, height});
  // Advances even if the value frame is missing, so the names stay aligned from row to row.
  x += VALUE_WIDTH + GAP;
  if (uint32_t name = FrameGetChild(frame, FEAT_ENTRY_CHILD_NAME))
    FrameSetRect(name, {x, 0}, {std::max(0.0f, width - x), height});
}

// The tooltip opens towards the middle of the screen.
void PlaceTip(const Entry *e, const FramePlacedRec *p) {
  if (!e->detail)
    return;
  FramePoint centre = {};
  // The placed position is relative to the parent, so the row's centre is converted to frame 0
  // before it is compared with the screen.
  FrameConvertPoint(&centre, FrameGetParent(e->m_frameId), {p->x + p->width / 2, p->y + p->height / 2}, 0);
  FramePoint screen = {};
  FrameGetPlacement(0, nullptr, &screen, nullptr, nullptr);
  // On a screen 800 wide, a centre at 500 counts as right and swaps the two placement values
  // below; exactly 400 still counts as left.
  const bool right = centre.x > screen.x / 2;
  FrameSetTooltipPlacement(e->m_frameId, right ? 2 : 4, right ? 4 : 2, {0, 0});
}

// ---- Detail tooltip ---------------------------------------------------------------------

struct Detail {
  uint32_t m_frameId = 0;
  // Number of member names created, and the loop limit in PlaceDetail. It stays 0 when the entry
  // was not found.
  uint32_t members = 0;
};

void CreateDetail(Detail *d, const FeatDetailCreate &c) {
  const uint32_t frame = d->m_frameId;
  const MissionCliFeatEntry *entry = FeatSvc().entry(c.board, c.cycle, c.rank);
  if (!entry)
    return;  // gone since the list was made: an empty tip
  if (uint32_t medal = FrameCreate(frame, 0, FEAT_DETAIL_CHILD_MEDAL, MedalProc, nullptr, nullptr)) {
    // Ranks past the last medal share it: rank 7 gives min(7, 3), picture 3.
    const CtlImageListImage image = {s_medalImageList, (int32_t)std::min(c.rank, (uint32_t)MEDALS - 1)};
    FrameSendMessage(medal, CTL_IMAGE_LIST_MSG_SET_IMAGE, (void *)&image, nullptr);
  }
  const uint32_t map = FeatSvc().mapName();
  if (uint32_t text = FrameCreate(frame, NAME_STYLE, FEAT_DETAIL_CHILD_MAP, CtlTextProc,
                                  (void *)TextEncodeId(map ? map : 1), nullptr))
    FrameSetTextStyle(text, 8);
  const uint32_t cycleText = FeatGetCycleText(c.cycle);
  // Held in a string of its own, since it becomes an argument of another call to the same encoder
  // below.
  const std::u16string rank = TextEncodeIdArgs(TEXT_RANK, TEXT_PARAM_NUM_FIRST, c.rank + 1, 0u);
  if (uint32_t line = FrameCreate(
          frame, NAME_STYLE, FEAT_DETAIL_CHILD_LINE, CtlTextProc,
          (void *)TextEncodeIdArgs(TEXT_DETAIL_LINE, TEXT_PARAM_CODED_FIRST, TextEncodeId(cycleText ? cycleText : 1),
                                   TEXT_PARAM_CODED_FIRST + 1, rank.c_str(), TEXT_PARAM_NUM_FIRST,
                                   entry->secondValue, 0u),
          nullptr))
    FrameSetTextStyle(line, 7);
  // The count comes with the entry, so it is capped at the size of the names array before it is
  // used as an index.
  d->members = std::min(entry->nameCount, (uint32_t)MISSION_FEAT_NAMES);
  // Counts from 1 while the child codes count from 0: member 1 uses the first name code.
  // PlaceDetail repeats the same sum and has to change along with it.
  for (uint32_t i = 1; i <= d->members; ++i) {
    const char16_t *name = entry->names[i - 1];
    FrameCreate(frame, NAME_STYLE, (int32_t)(FEAT_DETAIL_CHILD_NAME_FIRST + i - 1), CtlTextProc, nullptr, nullptr);
    // A null name becomes an empty text but still takes its place in the count.
    if (uint32_t text = FrameGetChild(frame, (int32_t)(FEAT_DETAIL_CHILD_NAME_FIRST + i - 1)))
      CtlTextSetText(text, name ? name : u"");
    // A bullet belongs to the name after it, so the first name has none.
    if (i > 1)
      if (uint32_t bullet = FrameCreate(frame, 0, (int32_t)(FEAT_DETAIL_CHILD_BULLET_FIRST + i - 1), UiCtlBulletProc,
                                        nullptr, nullptr))
        FrameSendMessage(bullet, BULLET_MSG_SET, (void *)1, nullptr);
  }
}

// A missing frame measures as zero by zero, which lets PlaceDetail skip separate checks.
FramePoint Measure(uint32_t frame, float width) {
  FramePoint size = {};
  if (frame)
    FrameMeasure(&size, frame, {width, 10000});
  return size;
}

// The medal at the left; beside it the map name and the detail line; the
// member names flow below in lines, a bullet between two names on a line.
float PlaceDetail(const Detail *d, float width, float height, bool apply) {
  // Runs once to measure and again to place, with the same arithmetic, so the reported height fits
  // the layout. Only apply moves or shows anything.
  const uint32_t frame = d->m_frameId;
  const FramePoint medal = Measure(FrameGetChild(frame, FEAT_DETAIL_CHILD_MEDAL), width);
  // Without a medal the texts start at the left edge, with no gap.
  const float x0 = medal.x ? medal.x + GAP : 0, textWidth = std::max(0.0f, width - x0);
  const FramePoint map = Measure(FrameGetChild(frame, FEAT_DETAIL_CHILD_MAP), textWidth);
  const FramePoint line = Measure(FrameGetChild(frame, FEAT_DETAIL_CHILD_LINE), textWidth);
  float top = height;
  if (apply) {
    if (uint32_t m = FrameGetChild(frame, FEAT_DETAIL_CHILD_MEDAL))
      FrameSetRect(m, {0, top - medal.y}, medal);
    if (uint32_t t = FrameGetChild(frame, FEAT_DETAIL_CHILD_MAP))
      FrameSetRect(t, {x0, top - map.y}, {textWidth, map.y});
    if (uint32_t t = FrameGetChild(frame, FEAT_DETAIL_CHILD_LINE))
      FrameSetRect(t, {x0, top - map.y - MAP_GAP - line.y}, {textWidth, line.y});
  }
  // The names start below the taller of the two columns: a medal 96 high beside texts of 20 + 2 +
  // 16 gives 96.
  top -= std::max(medal.y, map.y + MAP_GAP + line.y);
  float x = 0, lineHeight = 0, rowTop = top;
  for (uint32_t i = 1; i <= d->members; ++i) {
    const uint32_t name = FrameGetChild(frame, (int32_t)(FEAT_DETAIL_CHILD_NAME_FIRST + i - 1));
    const uint32_t bullet = i > 1 ? FrameGetChild(frame, (int32_t)(FEAT_DETAIL_CHILD_BULLET_FIRST + i - 1)) : 0;
    const FramePoint size = Measure(name, width);
    // Room for the bullet is counted before breaking. At width 224 and x 150, a name 70 wide needs
    // 229 and wraps, while one 60 wide ends at 219 and stays. The first name never wraps, however
    // wide it is.
    if (i > 1 && x + BULLET_GAP + size.x > width) {
      // A new line starts without a bullet.
      rowTop -= lineHeight;
      x = 0;
      lineHeight = 0;
      // Hidden rather than destroyed, because a layout at another width may need it again.
      if (bullet && apply)
        FrameShow(bullet, false);
    } else if (bullet) {
      if (apply) {
        FrameShow(bullet, true);
        // Centres the bullet on the name's height: for a name 15 high it lies 4 to 11 below the
        // row's top.
        FrameSetRect(bullet, {x, rowTop - (size.y + BULLET_SIDE) / 2}, {BULLET_SIDE, BULLET_SIDE});
      }
      x += BULLET_GAP;
    }
    if (apply && name)
      FrameSetRect(name, {x, rowTop - size.y}, size);
    x += size.x + NAME_GAP;
    lineHeight = std::max(lineHeight, size.y);
  }
  // The loop lowers rowTop only when a row breaks, so the last row is still to be taken off.
  rowTop -= lineHeight;
  // Works for measuring from height 0 as well: a header of 96 and two rows of 15 bring rowTop to
  // -126, and the result is 126.
  return height - rowTop;
}

}  // namespace

int32_t FeatEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // param points at the slot holding the entry pointer, hence the two steps. Without an entry
      // no record is made, and later messages get the default handling.
      const auto *entry = param ? *(const MissionCliFeatEntry *const *)param : nullptr;
      ASSERT_MSG(entry, "msg.createParam");
      if (!entry)
        return result;
      if (Entry *e = CtlRecordCreate<Entry>(hdr)) {
        e->m_frameId = hdr->frameId;
        CreateEntry(e, *entry);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Entry>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Entry *e = CtlRecordGet<Entry>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      // Every other row is lightened, beneath its texts.
      const auto *draw = (const FrameDrawRec *)param;
      // Ranks 0, 2 and 4 are shaded. The rectangle is added only when its layer is being redrawn.
      if (draw && e->rank % 2 == 0 && (draw->dirtyLayers & (1u << SHADE_LAYER)))
        FrameContentAddRect(e->m_frameId, draw->clientRect, FEAT_ENTRY_SHADE, 0, SHADE_LAYER, nullptr);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra) {
        *(FrameRect *)extra = ENTRY_INSETS;
        return 1;
      }
      break;
    // Runs at each placement, so the tip's side follows the row when it moves.
    case FRAME_MSG_PLACED:
      if (param)
        PlaceTip(e, (const FramePlacedRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        LayoutEntry(e, rec->clientWidth, rec->clientHeight);
      return 1;
    case FRAME_MSG_MEASURE:
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {rec->availWidth, EntryHeight(e->m_frameId, rec->availWidth)};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t FeatDetailProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiCtlTipProc);
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // As with the rows, param points at a slot holding the pointer. CreateDetail reads the
      // indexes during this call and the record does not keep them.
      const auto *c = param ? *(const FeatDetailCreate *const *)param : nullptr;
      if (Detail *d = c ? CtlRecordCreate<Detail>(hdr) : nullptr) {
        d->m_frameId = hdr->frameId;
        CreateDetail(d, *c);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Detail>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Detail *d = CtlRecordGet<Detail>(hdr);
  if (!d)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        PlaceDetail(d, rec->clientWidth, rec->clientHeight, true);
      return 1;
    case FRAME_MSG_MEASURE:
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired) {
        // Keeps the width between 224 and 336: 300 available gives 300, 800 gives 336. The minimum
        // is applied last, so 100 available still gives 224.
        const float width = std::max(DETAIL_MIN_WIDTH, std::min(rec->availWidth, DETAIL_MIN_WIDTH * 1.5f));
        *rec->desired = {width, PlaceDetail(d, width, 0, false)};
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
