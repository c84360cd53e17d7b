// The faction page of the attributes window: one row per faction with its
// icon, name and standing.
#include "yv/ui/game/attributes/attributes.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccstat.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/controls/uitip.h"

// Builds a list of faction rows inside a scrolling view and keeps each row's bar, tooltip and
// separator in step with the character's statistics. The panel creates one row per faction,
// decides through AttribFactionShown which are visible, and then sends every row its position,
// from which the row derives its gaps and separator. Each row keeps a FactionRow record and
// listens for its own statistic messages, so numbers refresh without the panel. The tables are
// parallel arrays indexed by faction number, which also serves as the row's item code in the list,
// so their order must agree.
const uint32_t ATTRIB_FACTION_ICONS[ATTRIB_FACTIONS] = {191406, 191408, 191412, 369945};

namespace {

enum : uint32_t {
  VIEW_STYLE = 0x20080,
  CHILD_STYLE = 0x300,
  NAME_STYLE = 0x80300,
  BAR_SKIN_FACTION = 6,
  TEXT_STANDING = 31262,
  MAP_TYPE_WORD = 3,
  MAP_TYPE_ALL_FACTIONS = 2,
  // A faction number, not a flag: row 2 leads the list and is shown even when nothing has been
  // earned.
  ALWAYS_SHOWN = 2,
  ICON_FORMAT = 7,
  ICON_BLEND = 18,
  ICON_MATERIAL_FLAGS = 992,
};
constexpr float ROW_GAP = 6, ICON_SIDE = 32, ICON_GAP = 4, SEPARATOR_HEIGHT = 2, BAR_HEIGHT = 16;

// STANDING_STAT feeds the bar, while EARNED_STAT feeds the tooltip and the test for which rows are
// shown. For faction 1 these are statistics 3 and 4.
const uint32_t STANDING_STAT[ATTRIB_FACTIONS] = {1, 3, 11, 5};
const uint32_t EARNED_STAT[ATTRIB_FACTIONS] = {2, 4, 12, 6};
const uint32_t EARNED_TEXT[ATTRIB_FACTIONS] = {695, 696, 27708, 95124};

struct FactionRow {
  uint32_t m_frameId = 0;
  uint32_t faction = 0;
  // Holds ATTRIB_ROW_FIRST and ATTRIB_ROW_LAST bits. It starts at 0, so a new row is treated as a
  // middle row, with a separator, until MarkPositions tells it otherwise.
  uint32_t position = 0;
};

// The text is built from the current statistic on each request, so the tip stores only the
// faction. GetMessages asks for statistic changes and HandleMessage picks out the one that affects
// this text.
class EarnedTip : public UiTipContent {
public:
  explicit EarnedTip(uint32_t faction) : m_faction(faction) {}
  const char16_t *GetText() override {
    return TextEncodeIdArgs(EARNED_TEXT[m_faction], TEXT_PARAM_NUM_FIRST,
                            AttribSvc().stat(EARNED_STAT[m_faction]), 0u);
  }
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    // The statistic's number travels in the pointer value itself; param is not to be dereferenced
    // here.
    return hdr->msgId == UI_MSG_CHAR_STAT_CHANGED && (uint32_t)(uintptr_t)param == EARNED_STAT[m_faction];
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(UI_MSG_CHAR_STAT_CHANGED); }

private:
  uint32_t m_faction;
};

// The base comes first so that the same address can serve UiTipFactoryProc as a plain
// UiTipFactoryCreate and CreateEarnedTip as the whole block.
struct EarnedTipCreate {
  UiTipFactoryCreate base;
  uint32_t faction;
};

UiTipContent *CreateEarnedTip(const void *block) {
  return new EarnedTip(((const EarnedTipCreate *)block)->faction);
}

// Runs at creation and again when this faction's standing or maximum changes. Both numbers are
// read afresh each time, so the bar and its text cannot disagree with each other.
void RefreshNumbers(FactionRow *r) {
  const uint32_t bar = FrameGetChild(r->m_frameId, ATTRIB_FACTION_CHILD_BAR);
  if (!bar)
    return;
  const uint32_t maximum = AttribSvc().factionMax(r->faction);
  const uint32_t standing = AttribSvc().stat(STANDING_STAT[r->faction]);
  CtlProgressSetMax(bar, maximum);
  CtlProgressSetValue(bar, standing);
  CtlProgressSetCodedText(bar, TextEncodeIdArgs(TEXT_STANDING, TEXT_PARAM_NUM_FIRST, standing,
                                                TEXT_PARAM_NUM_FIRST + 1, maximum, 0u));
}

// Takes the child's existence as its state: it creates only when the separator is missing and
// destroys only when it is present, so repeated calls do no harm.
void SyncSeparator(FactionRow *r) {
  const uint32_t separator = FrameGetChild(r->m_frameId, ATTRIB_FACTION_CHILD_SEPARATOR);
  const bool wanted = !(r->position & ATTRIB_ROW_LAST);
  if (wanted && !separator) {
    if (uint32_t line = FrameCreate(r->m_frameId, CHILD_STYLE, ATTRIB_FACTION_CHILD_SEPARATOR,
                                    UiCtlDividerProc, nullptr, nullptr))
      FrameSetOpacity(line, 0.5f);
  } else if (!wanted && separator) {
    FrameDestroy(separator);
  }
}

// The icon as a material of format 7 drawn with blend 18.
HGrMaterial IconMaterial(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HGrTexture texture = GrTextureLoad(path, 0);
  // Without a texture there is no material, and CreateRow then leaves the icon child out.
  // LayoutRow still keeps the icon's column free, so the names stay aligned.
  if (!texture)
    return nullptr;
  const uint32_t op = ICON_FORMAT, flags = ICON_BLEND;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, ICON_MATERIAL_FLAGS, 0);
  // Only the texture handle opened here is closed. The material goes to the caller, who has to
  // close it, as CreateRow does once the image child exists.
  HandleCloseSafe(texture);
  return material;
}

// The children must exist before RefreshNumbers runs, because it finds the bar by its child code
// and returns quietly if there is none.
void CreateRow(FactionRow *r) {
  const uint32_t frame = r->m_frameId;
  SyncSeparator(r);
  if (HGrMaterial material = IconMaterial(ATTRIB_FACTION_ICONS[r->faction])) {
    CtlImgImage image = {material, {0, 0}, {1, 1}, {ICON_SIDE, ICON_SIDE}};
    FrameCreate(frame, CHILD_STYLE, ATTRIB_FACTION_CHILD_ICON, CtlImgProc, &image, nullptr);
    HandleCloseSafe(material);
  }
  if (uint32_t bar = FrameCreate(frame, CHILD_STYLE, ATTRIB_FACTION_CHILD_BAR, UiCtlProgressStatProc, nullptr,
                                 nullptr)) {
    FrameSendMessage(bar, UI_BAR_MSG_STAT_SKIN, (void *)(uintptr_t)BAR_SKIN_FACTION, nullptr);
    // The bar gets no mouse flags, unlike the experience bar, which carries its own tooltip; here
    // the tooltip belongs to the whole row frame.
    FrameSetMouseFlags(bar, 0, ~0u);
  }
  if (uint32_t name = FrameCreate(frame, NAME_STYLE, ATTRIB_FACTION_CHILD_NAME, CtlTextProc,
                                  (void *)TextEncodeId(ConstCharGetFactionName(r->faction)), nullptr))
    CtlTextSetColor(name, ATTRIB_COLOR_NAME);
  const EarnedTipCreate tip = {{CreateEarnedTip}, r->faction};
  FrameSetTooltip(frame, 0, UiTipFactoryProc, (void *)&tip, sizeof(tip));
  FrameSetTooltipPlacement(frame, 10, 3, {0, 0});
  RefreshNumbers(r);
  // Registers a continuous run of message ids, from the statistic change to the last of the four
  // maximum messages. This relies on the statistic change having the lower id; ids between them
  // that the row does not handle fall through to FrameDefProc.
  for (uint32_t msg = UI_MSG_CHAR_STAT_CHANGED; msg <= UI_MSG_CHAR_FACTION_MAX_A + 3; ++msg)
    FrameRegisterMessage(frame, msg);
}

// The generous bounds keep the available size from limiting the text. A missing frame counts as
// height 0.
float LineHeight(uint32_t frame) {
  FramePoint size = {};
  if (frame)
    FrameMeasure(&size, frame, {10000, 10000});
  return size.y;
}

// From the top: a gap unless first, the icon with the name and the bar
// beside it, then a gap and the separator unless last.
float RowHeight(const FactionRow *r, float *nameHeight) {
  *nameHeight = LineHeight(FrameGetChild(r->m_frameId, ATTRIB_FACTION_CHILD_NAME));
  // With a name 14 high the body is max(32, 14 + 16) = 32. A middle row then takes 6 + 32 + 6 + 2
  // = 46, the first 40, the last 38, and a row that is both just 32.
  float height = std::max(ICON_SIDE, *nameHeight + BAR_HEIGHT);
  if (!(r->position & ATTRIB_ROW_FIRST))
    height += ROW_GAP;
  if (!(r->position & ATTRIB_ROW_LAST))
    height += ROW_GAP + SEPARATOR_HEIGHT;
  return height;
}

// Coordinates grow upward, so placement starts at the height and subtracts. It must use the same
// sums as RowHeight: for the middle row of 46 with a name 14 high, the icon sits at 8, the name at
// 26, the bar at 10 and the separator at 0.
void LayoutRow(FactionRow *r, float width, float height) {
  float nameHeight = 0;
  RowHeight(r, &nameHeight);
  float top = height - ((r->position & ATTRIB_ROW_FIRST) ? 0 : ROW_GAP);
  const float body = std::max(ICON_SIDE, nameHeight + BAR_HEIGHT);
  if (uint32_t icon = FrameGetChild(r->m_frameId, ATTRIB_FACTION_CHILD_ICON))
    FrameSetRect(icon, {0, top - ICON_SIDE}, {ICON_SIDE, ICON_SIDE});
  const float x = ICON_SIDE + ICON_GAP, rest = std::max(0.0f, width - x);
  if (uint32_t name = FrameGetChild(r->m_frameId, ATTRIB_FACTION_CHILD_NAME))
    FrameSetRect(name, {x, top - nameHeight}, {rest, nameHeight});
  if (uint32_t bar = FrameGetChild(r->m_frameId, ATTRIB_FACTION_CHILD_BAR))
    FrameSetRect(bar, {x, top - nameHeight - BAR_HEIGHT}, {rest, BAR_HEIGHT});
  top -= body + ROW_GAP;
  if (uint32_t separator = FrameGetChild(r->m_frameId, ATTRIB_FACTION_CHILD_SEPARATOR))
    FrameSetRect(separator, {0, top - SEPARATOR_HEIGHT}, {width, SEPARATOR_HEIGHT});
}

// ---- Panel ----------------------------------------------------------------------------

uint32_t PanelRows(uint32_t panel) {
  return CtlViewGetPage(panel);
}

// Marks the first and the last shown row of a list.
void MarkPositions(uint32_t rows) {
  // The ends are looked up among the shown rows, but the loop below visits hidden ones too, so a
  // row that was first or last earlier loses its old flags. If nothing is shown, both ends stay 0
  // and match no item.
  uint32_t first = 0, last = 0, code = 0;
  CtlFrameListGetRelativeShownItem(rows, CTL_FRAMELIST_FIRST, 0, &first, &code);
  CtlFrameListGetRelativeShownItem(rows, CTL_FRAMELIST_LAST, 0, &last, &code);
  uint32_t item = 0;
  CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_FIRST, 0, &item, &code);
  while (item) {
    // A sole visible row gets both flags, and so has neither gaps nor separator.
    const uint32_t flags = (item == first ? ATTRIB_ROW_FIRST : 0u) | (item == last ? ATTRIB_ROW_LAST : 0u);
    FrameSendMessage(item, ATTRIB_ROW_MSG_POSITION, (void *)(uintptr_t)flags, nullptr);
    CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
}

// Visibility has to be settled before MarkPositions, which asks the list for its first and last
// shown items.
void ShowRows(uint32_t panel) {
  const uint32_t rows = PanelRows(panel);
  if (!rows)
    return;
  for (uint32_t faction = 0; faction < ATTRIB_FACTIONS; ++faction)
    if (CtlFrameListGetItemFrameId(rows, faction))
      CtlFrameListShowItem(rows, faction, AttribFactionShown(faction));
  MarkPositions(rows);
}

void CreatePanel(uint32_t panel) {
  FrameAddClass(panel, UiCtlPanelProc, 0);
  const CtlViewPage page = {0, CtlFrameListProc, nullptr};
  CtlViewSetPage(panel, &page);
  const uint32_t rows = PanelRows(panel);
  if (!rows)
    return;
  // The faction number is given twice: as the item code, for later lookups, and as the creation
  // parameter that AttribFactionRowProc reads.
  for (uint32_t faction = 0; faction < ATTRIB_FACTIONS; ++faction)
    CtlFrameListAddItem(rows, 0, faction, AttribFactionRowProc, (void *)(uintptr_t)faction);
  // The faction every character has leads.
  CtlFrameListMoveItem(rows, ALWAYS_SHOWN, CTL_FRAMELIST_FIRST, 0);
  ShowRows(panel);
  FrameRegisterMessage(panel, UI_MSG_CHAR_STAT_CHANGED);
}

}  // namespace

void AttribMarkRowPositions(uint32_t rows) {
  MarkPositions(rows);
}

// Apart from the row that is always shown, the answer is the same for every faction: one earned
// total, or a map of the right type, brings up all of them.
bool AttribFactionShown(uint32_t faction) {
  if (faction == ALWAYS_SHOWN)
    return true;
  const AttribServices &svc = AttribSvc();
  const uint32_t mission = svc.missionId();
  // The mission number is checked against the table size before the lookup; outside it there is no
  // map and only the earned totals decide.
  const ConstMissionClientData *map = mission < MISSIONS ? svc.missionData(mission) : nullptr;
  if (map && map->words[MAP_TYPE_WORD] == MAP_TYPE_ALL_FACTIONS)
    return true;
  // The earned total of faction 2 is left out on purpose of the rule: having only that one keeps
  // the other rows hidden.
  return svc.stat(EARNED_STAT[0]) || svc.stat(EARNED_STAT[1]) || svc.stat(EARNED_STAT[3]);
}

int32_t AttribFactionPanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlViewProc;
      return 1;
    case FRAME_MSG_CREATE: {
      // The view base must finish its own creation first, since CreatePanel sets a page on it.
      int32_t result = FrameDefProc(hdr, param, extra);
      CreatePanel(hdr->frameId);
      return result;
    }
    case UI_MSG_CHAR_STAT_CHANGED: {
      const uint32_t stat = (uint32_t)(uintptr_t)param;
      if (stat == EARNED_STAT[0] || stat == EARNED_STAT[1])
        ShowRows(hdr->frameId);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t AttribFactionRowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // On creation param points to a slot whose pointer-sized content is the faction number
      // itself.
      const uint32_t faction = param ? (uint32_t)(uintptr_t) * (void **)param : 0;
      ASSERT_MSG(faction < ATTRIB_FACTIONS, "m_charFaction < CHAR_FACTIONS");
      // A row with a bad number gets no record, so its later messages go to FrameDefProc and the
      // tables are never indexed with it.
      if (faction >= ATTRIB_FACTIONS)
        return result;
      if (FactionRow *r = CtlRecordCreate<FactionRow>(hdr)) {
        r->m_frameId = hdr->frameId;
        r->faction = faction;
        CreateRow(r);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<FactionRow>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  FactionRow *r = CtlRecordGet<FactionRow>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case ATTRIB_ROW_MSG_POSITION: {
      const uint32_t position = (uint32_t)(uintptr_t)param;
      // Only the bits that differ matter: going from 0 to ATTRIB_ROW_LAST drops the separator and
      // asks for a new layout, while receiving the same flags again does nothing.
      const uint32_t changed = position ^ r->position;
      r->position = position;
      if (changed & ATTRIB_ROW_LAST)
        SyncSeparator(r);
      if (changed & (ATTRIB_ROW_FIRST | ATTRIB_ROW_LAST))
        FrameInvalidateLayout(r->m_frameId);
      return 1;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
      if ((uint32_t)(uintptr_t)param == STANDING_STAT[r->faction])
        RefreshNumbers(r);
      break;
    case UI_MSG_CHAR_FACTION_MAX_A:
    case UI_MSG_CHAR_FACTION_MAX_A + 1:
    case UI_MSG_CHAR_FACTION_MAX_A + 2:
    case UI_MSG_CHAR_FACTION_MAX_A + 3:
      // The four ids are consecutive, one per faction, so the offset from the first is the faction
      // number.
      if (hdr->msgId - UI_MSG_CHAR_FACTION_MAX_A == r->faction)
        RefreshNumbers(r);
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        LayoutRow(r, rec->clientWidth, rec->clientHeight);
      return 1;
    case FRAME_MSG_MEASURE:
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired) {
        float nameHeight = 0;
        *rec->desired = {rec->availWidth, RowHeight(r, &nameHeight)};
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
