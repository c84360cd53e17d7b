// The skill bar frame: its eight slots, their grid, the edge it lies along
// and its background art. The slots live in gmskbarslot.cpp.
#include "yv/ui/game/gmskbar.h"

#include <cmath>
#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "yv/account/cli/acctcli.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/comm/commcli.h"
#include "yv/const/constskill.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/gmskbar_internal.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmskhelpers.h"
#include "yv/ui/game/gmsktip.h"

namespace {

// ---- Services ---------------------------------------------------------------------

const GmSkillBarServices DEFAULT_SERVICES = {
    CharCliAgentGetControlled,
    CharCliHeroGetActiveByAgent,
    CharCliSkillBarGetSlot,
    CharCliSkillBarGetAdrenaline,
    CharCliSkillBarIsSlotDisabled,
    CharCliSkillBarIsSlotPending,
    CharCliSkillBarIsSlotActive,
    CharCliSkillBarGetRecharge,
    CharCliSkillBarSetSlot,
    CharCliSkillBarSwap,
    CharCliSkillGetCopies,
    CharCliHeroToggleSkill,
    CharCliHeroUseSkill,
    CharCliHeroCancelSkill,
    CharCliCallTarget,
    AccountCliGetSkillUnlocks,
    ConstSkillGetBarConflicts,
    MissionCliGetMap,
    MissionCliGetMissionId,
    ConstSealedDeckIsDeckMap,
    ConstSealedDeckIsOpenSkillMap,
    ConstSealedDeckHasSkill,
    CommCliDisplayCodedText,
    AvGetTarget,
    PrefGetFlag,
    PrefGetValue,
    GmSkillUseHotKey,
    GmSkillIsUsableHere,
    GmChatIsCallTargetKeyDown,
    GmTipSkillProc,
};
// Never null, because GmSkillBarSetServices replaces null with the defaults. The pointer is kept,
// not a copy, so an installed table has to outlive its use.
const GmSkillBarServices *s_svc = &DEFAULT_SERVICES;

// ---- Modes ------------------------------------------------------------------------

constexpr uint32_t ART_SIZE = 64;
constexpr uint32_t ART_TEX_OP = 7;
// The frame layer adds its own 0x12 to the art's layer flags: 26 in all.
constexpr uint32_t ART_LAYER_FLAGS = 26 - 0x12;

// By edge, then the type's art: locked, unlocked.
const GmSkillBarMode MODES[MODE_EDGES * MODE_TYPES] = {
    {SKILL_BAR_ART_LOCKED_HORZ, {16, 11, 16, 7}, 10, 3, {0, 18}, 0},
    {SKILL_BAR_ART_LOCKED_VERT, {11, 16, 7, 16}, 12, 10, {18, 0}, 0},
    {SKILL_BAR_ART_LOCKED_VERT, {7, 16, 11, 16}, 10, 12, {-18, 0}, 1},
    {SKILL_BAR_ART_LOCKED_HORZ, {16, 7, 16, 11}, 3, 10, {0, -18}, 2},
    {SKILL_BAR_ART_UNLOCKED_HORZ, {16, 11, 16, 7}, 10, 3, {0, 18}, 0},
    {SKILL_BAR_ART_UNLOCKED_VERT, {11, 16, 7, 16}, 12, 10, {18, 0}, 0},
    {SKILL_BAR_ART_UNLOCKED_VERT, {7, 16, 11, 16}, 10, 12, {-18, 0}, 1},
    {SKILL_BAR_ART_UNLOCKED_HORZ, {16, 7, 16, 11}, 3, 10, {0, -18}, 2},
};

// ---- The bar ------------------------------------------------------------------------

struct SkillBar {
  uint32_t m_frameId = 0;
  uint32_t m_agentId = 0;
  // Both modes start one past their last valid value, meaning none yet. The first SetMode is
  // therefore seen as a change, and Draw can tell that there is no mode to draw.
  uint32_t m_modeEdge = MODE_EDGES;
  uint32_t m_modeType = MODE_TYPES;
};

SkillBar *Ptr(const FrameMsgHdr *hdr) {
  SkillBar *bar = CtlRecordGet<SkillBar>(hdr);
  ASSERT_MSG(bar, "ptr");
  return bar;
}

// The one place that changes the mode: it stores the pair, tells the slots, then has the
// background redrawn. An unchanged pair returns early, so repeated placements cost no messages or
// redraws.
void SetMode(SkillBar *bar, uint32_t edge, uint32_t type) {
  if (bar->m_modeEdge == edge && bar->m_modeType == type)
    return;
  bar->m_modeEdge = edge;
  bar->m_modeType = type;
  // Lives on this stack frame, so a slot has to copy what it wants to keep.
  GmSkillSlotMode mode = {edge, type};
  for (int32_t i = 0; i < (int32_t)CHAR_SKILL_HOTKEYS; ++i)
    if (uint32_t slot = FrameGetChild(bar->m_frameId, i))
      FrameSendMessage(slot, SKILLSLOT_MSG_SET_MODE, &mode, nullptr);
  FrameContentInvalidate(bar->m_frameId);
}

// The order matters: the record first, then the slots, then the mode, because SetMode reaches only
// children that already exist.
void Create(const FrameMsgHdr *hdr) {
  SkillBar *bar = CtlRecordCreate<SkillBar>(hdr);
  if (!bar)
    return;
  bar->m_frameId = hdr->frameId;
  // Keeps the three bits meant for slots: a bar style of 0xC000 (background and in play) gives its
  // slots 0x4000.
  const uint32_t slotStyle = hdr->style & SKILL_BAR_SLOT_STYLES;
  for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
    FrameCreate(hdr->frameId, slotStyle, (int32_t)i, GmSkillSlotProc, (void *)(uintptr_t)i,
                nullptr);
  // The map kind is read once, at creation. Placed later passes the stored type on and changes
  // just the edge.
  bool outpost = GmSkillBarSvc().mapKind() == MISSION_MAP_OUTPOST;
  SetMode(bar, MODE_EDGE_BOTTOM, outpost ? MODE_TYPE_UNLOCKED : MODE_TYPE_LOCKED);
}

// A bar taller than wide lies along the left or right edge, else along the
// bottom or top, whichever half of the parent holds its centre.
void Placed(SkillBar *bar, const FramePlacedRec *placed) {
  // Heights count upward: a bar 50 high at y 500 in a parent 600 high has its centre at 525, past
  // 300, and lies along the top. A centre exactly in the middle counts as left or bottom, and a
  // square bar as horizontal.
  uint32_t edge;
  if (placed->height > placed->width)
    edge = placed->x + placed->width / 2 > placed->parentWidth / 2 ? MODE_EDGE_RIGHT
                                                                    : MODE_EDGE_LEFT;
  else
    edge = placed->y + placed->height / 2 > placed->parentHeight / 2 ? MODE_EDGE_TOP
                                                                      : MODE_EDGE_BOTTOM;
  if (edge != bar->m_modeEdge)
    SetMode(bar, edge, bar->m_modeType);
}

void Layout(const FrameMsgHdr *hdr, const FrameLayoutRec *layout) {
  const float height = layout->clientHeight;
  GmSkillBarGrid grid = GmSkillBarComputeGrid(hdr->style, layout->clientWidth, height);
  const float size = grid.iconSize;
  for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
    uint32_t slot = FrameGetChild(hdr->frameId, (int32_t)i);
    if (!slot)
      continue;
    // The first row hangs from the top edge and later rows go down from there. In a client area of
    // 400 x 100 with four columns of 50, slot 0 lands at (0, 50) and slot 5 at (50, 0).
    FramePoint pos = {(float)(i % grid.columns) * size,
                      (height - size) - (float)(i / grid.columns) * size};
    FrameSetRect(slot, pos, {size, size});
  }
}

// The background follows the edge: the art is drawn for the bottom edge and
// the left edge, mirrored for the others.
void Draw(const FrameMsgHdr *hdr, const SkillBar *bar, const FrameDrawRec *draw) {
  if (!(hdr->style & SKILL_BAR_STYLE_BACKGROUND) || !(draw->dirtyLayers & 1))
    return;
  // Keeps the "no mode yet" values away from GmSkillBarModeOf, which asserts on them.
  if (bar->m_modeEdge >= MODE_EDGES || bar->m_modeType >= MODE_TYPES)
    return;
  const GmSkillBarMode &mode = GmSkillBarModeOf(bar->m_modeEdge, bar->m_modeType);
  FrameRect rect = draw->frameRect;
  // The art reaches beyond the frame on all four sides. A bar of 400 x 50 along the bottom, with
  // margins 16, 11, 16 and 7, gets art of 432 x 68.
  rect.x0 -= mode.margins[0];
  rect.y0 -= mode.margins[1];
  rect.x1 += mode.margins[2];
  rect.y1 += mode.margins[3];
  // Exchanging two sides of the rectangle mirrors the art. This comes after the margins, which
  // would shrink a rectangle already turned round.
  if (mode.flip & 1)
    std::swap(rect.x0, rect.x1);
  if (mode.flip & 2)
    std::swap(rect.y0, rect.y1);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(mode.artFileId, path);
  FrameContentAddArtGridThirds(hdr->frameId, rect, path, Coord2u(ART_SIZE, ART_SIZE), ART_TEX_OP,
                               ART_LAYER_FLAGS, 0, nullptr);
}

}  // namespace

// Returns the table that was in use, so that a caller can put it back afterwards.
const GmSkillBarServices *GmSkillBarSetServices(const GmSkillBarServices *services) {
  const GmSkillBarServices *previous = s_svc;
  s_svc = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmSkillBarServices *GmSkillBarDefaultServices() {
  return &DEFAULT_SERVICES;
}

// A reference kept across a call of GmSkillBarSetServices goes on naming the old table, so ask
// again for each use.
const GmSkillBarServices &GmSkillBarSvc() {
  return *s_svc;
}

const GmSkillBarMode &GmSkillBarModeOf(uint32_t edge, uint32_t type) {
  ASSERT_MSG(edge < MODE_EDGES, "m_modeEdge < MODE_EDGES");
  ASSERT_MSG(type < MODE_TYPES, "m_modeType < MODE_TYPES");
  // The remainders keep the index within the eight rows whatever comes in. The right edge (2) of
  // an unlocked bar (1) gives row 2 + 4 * 1 = 6.
  return MODES[(edge % MODE_EDGES) + MODE_EDGES * (type % MODE_TYPES)];
}

GmSkillBarGrid GmSkillBarComputeGrid(uint32_t style, float width, float height) {
  // Has to come before the aspect is worked out, which divides by the height.
  if (height == 0)
    return {CHAR_SKILL_HOTKEYS, 1, 0};
  if (style & SKILL_BAR_STYLE_SINGLE_ROW)
    return {CHAR_SKILL_HOTKEYS, 1, std::fmin(height, width / (float)CHAR_SKILL_HOTKEYS)};
  // The grid of c columns of square icons has the aspect c * c / 8.
  const float aspect = width / height;
  uint32_t columns = 1;
  float best = INFINITY;
  // The aspects to choose from are 0.125, 0.5, 2 and 8. For 300 x 100 the aspect is 3 and the
  // errors are 2.875, 2.5, 1 and 5, so four columns win. The strict comparison keeps the earlier,
  // smaller count on a tie.
  for (uint32_t c : {1u, 2u, 4u, 8u}) {
    float error = std::fabs(aspect - (float)(c * c) / (float)CHAR_SKILL_HOTKEYS);
    if (error < best) {
      best = error;
      columns = c;
    }
  }
  uint32_t rows = CHAR_SKILL_HOTKEYS / columns;
  // The smaller of the two limits lets the whole grid fit: 300 x 100 with four columns allows 50
  // by height and 75 by width, so the icons are 50 and 100 of the width stays free.
  return {columns, rows, std::fmin(height / (float)rows, width / (float)columns)};
}

// Cases that break go on to FrameDefProc after the bar's own work; the measure and the bar's two
// own messages are answered here and return at once.
int32_t GmSkillBarProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(hdr);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkillBar>(hdr);
      break;
    case FRAME_MSG_DRAW:
      if (SkillBar *bar = Ptr(hdr))
        Draw(hdr, bar, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_PLACED:
      if (SkillBar *bar = Ptr(hdr); bar && param)
        Placed(bar, (const FramePlacedRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(hdr, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (!measure || !measure->desired)
        break;
      // Uses the same grid as Layout, so the size asked for is the size the slots will fill, often
      // less than what is available.
      GmSkillBarGrid grid =
          GmSkillBarComputeGrid(hdr->style, measure->availWidth, measure->availHeight);
      *measure->desired = {(float)grid.columns * grid.iconSize, (float)grid.rows * grid.iconSize};
      return 1;
    }
    case SKILLBAR_MSG_GET_ICON_DIMS: {
      auto *dims = (FramePoint *)param;
      ASSERT_MSG(dims, "iconDims");
      if (!dims)
        return 0;
      // Stays 0 x 0 if slot 0 does not exist; the call still answers 1.
      FramePoint size = {0, 0};
      if (uint32_t slot = FrameGetChild(hdr->frameId, 0))
        FrameGetPlacement(slot, nullptr, &size, nullptr, nullptr);
      *dims = size;
      return 1;
    }
    case SKILLBAR_MSG_SET_AGENT: {
      SkillBar *bar = Ptr(hdr);
      uint32_t agent = (uint32_t)(uintptr_t)param;
      // Setting the same agent again is answered without troubling the slots. A new bar holds
      // agent 0, so setting 0 on it does nothing either.
      if (!bar || agent == bar->m_agentId)
        return 1;
      bar->m_agentId = agent;
      for (int32_t i = 0; i < (int32_t)CHAR_SKILL_HOTKEYS; ++i)
        if (uint32_t slot = FrameGetChild(hdr->frameId, i))
          FrameSendMessage(slot, SKILLSLOT_MSG_SET_AGENT, param, nullptr);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
