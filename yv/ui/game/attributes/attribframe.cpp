// The character attributes window: the doll, name and professions, the
// experience panel and the three tab pages.
#include "yv/ui/game/attributes/attributes.h"

#include <algorithm>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmcharstat.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmposse.h"

namespace {

// Assembles the window from child frames and feeds them the controlled agent's data. Creation
// makes each child once; layout and refresh code then finds children by their codes and skips
// those that do not exist. Experience goes from the statistic through the service's bounds into
// AttribExperienceOf, which serves both the bar and its tooltip so that they agree. The chosen tab
// lives in a static variable, read when a window is created and written back while its tab control
// is being destroyed. In each frame procedure FrameDefProc handles creation before the children
// are added.
enum : uint32_t {
  // The controlled agent's professions changed: {agent, ...}.
  UI_MSG_AGENT_PROFESSIONS = 0x1000001d,
  XP_STYLE = 0x100,
  DOLL_STYLE = 0x2100,
  TABS_STYLE = 0x100,
  LINE_STYLE = 0x80100,
  ACCOUNT_VIEW_STYLE = 0x20000,
  BAR_STYLE = 0x300,
  STAT_STYLE = 0x300,
  BAR_SKIN_EXPERIENCE = 4,
  BAR_MOUSE_FLAGS = 17,
  STAT_SPENT = 13,
  TEXT_FACTIONS = 27539,
  TEXT_TITLES = 27540,
  TEXT_ACCOUNT = 61659,
  TEXT_PROFESSIONS = 767,
  TEXT_XP_LABEL = 776,
  TEXT_XP_TIP = 774,
  TEXT_XP_TIP_HIGH = 775,
  LEVEL_XP_TIP_HIGH = 20,
  DOLL_ROTATION_SLOT = 14,
  PROFESSIONS = 11,
};
constexpr float DOLL_SIDE = 52, NAME_LEFT = 10, NAME_TOP = 8, NAME_GAP = 6, XP_GAP = 2, TABS_GAP = 4;
constexpr float XP_BAR_HEIGHT = 18, XP_STAT_HEIGHT = 20;
constexpr float WINDOW_WIDTH = 360, WINDOW_HEIGHT = 460;

// Shared by all windows of the process and kept between them, so a new window opens on the page
// the last one closed with.
int32_t s_selectedTab = ATTRIB_PAGE_FACTIONS;

// ---- Experience panel -----------------------------------------------------------------

class ExperienceTip : public UiTipContent {
public:
  const char16_t *GetText() override { return AttribExperienceTipText(); }
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    // The text depends on the experience total, whose number arrives in the pointer value itself.
    return hdr->msgId == UI_MSG_CHAR_STAT_CHANGED && (uint32_t)(uintptr_t)param == ATTRIB_STAT_EXPERIENCE;
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(UI_MSG_CHAR_STAT_CHANGED); }
};

// This tip needs no arguments, so the creation block is ignored.
UiTipContent *CreateExperienceTip(const void *) {
  return new ExperienceTip;
}

// Called once at creation and then on each change of the experience statistic. The service turns
// the total into the bounds of the current step, and AttribExperienceOf turns those into bar
// numbers.
void RefreshExperienceBar(uint32_t panel) {
  const uint32_t bar = FrameGetChild(panel, ATTRIB_XP_CHILD_BAR);
  if (!bar)
    return;
  const AttribServices &svc = AttribSvc();
  const uint32_t experience = svc.stat(ATTRIB_STAT_EXPERIENCE);
  uint32_t start = 0, term = 0;
  svc.bounds(experience, &start, &term);
  const AttribExperience x = AttribExperienceOf(experience, start, term);
  CtlProgressSetMax(bar, x.maximum);
  CtlProgressSetValue(bar, x.value);
  // The label shows the total as received, not the clamped value: 900 within bounds of 100 and 300
  // fills the bar at 200 of 200 but still reads 900.
  CtlProgressSetCodedText(bar, TextEncodeIdArgs(TEXT_XP_LABEL, TEXT_PARAM_NUM_FIRST, experience, 0u));
}

void CreateExperience(uint32_t panel) {
  if (uint32_t bar = FrameCreate(panel, BAR_STYLE, ATTRIB_XP_CHILD_BAR, UiCtlProgressStatProc, nullptr, nullptr)) {
    FrameSendMessage(bar, UI_BAR_MSG_STAT_SKIN, (void *)(uintptr_t)BAR_SKIN_EXPERIENCE, nullptr);
    FrameSetMouseFlags(bar, BAR_MOUSE_FLAGS, 0);
    const UiTipFactoryCreate tip = {CreateExperienceTip};
    FrameSetTooltip(bar, 0, UiTipFactoryProc, (void *)&tip, sizeof(tip));
    FrameSetTooltipPlacement(bar, 8, 1, {0, 0});
  }
  // The two statistic lines receive their statistic's number at creation, and the code here sends
  // them nothing afterwards.
  FrameCreate(panel, STAT_STYLE, ATTRIB_XP_CHILD_LEVEL, GmCharStatProc, (void *)(uintptr_t)ATTRIB_STAT_LEVEL,
              nullptr);
  FrameCreate(panel, STAT_STYLE, ATTRIB_XP_CHILD_SPENT, GmCharStatProc, (void *)(uintptr_t)STAT_SPENT, nullptr);
  // Fills the bar for the first time; this has to follow its creation, because the bar is found by
  // child code.
  RefreshExperienceBar(panel);
  FrameRegisterMessage(panel, UI_MSG_CHAR_STAT_CHANGED);
}

// Coordinates grow upward, so the bar at 0 lies along the bottom and the two lines share the space
// above it. At the measured height of 38 they get 20; below 18 they shrink to nothing instead of
// going negative.
void LayoutExperience(uint32_t panel, float width, float height) {
  if (uint32_t bar = FrameGetChild(panel, ATTRIB_XP_CHILD_BAR))
    FrameSetRect(bar, {0, 0}, {width, XP_BAR_HEIGHT});
  const float half = width / 2;
  if (uint32_t level = FrameGetChild(panel, ATTRIB_XP_CHILD_LEVEL))
    FrameSetRect(level, {0, XP_BAR_HEIGHT}, {half, std::max(0.0f, height - XP_BAR_HEIGHT)});
  // Taking width - half, not half again, makes the two lines add up to the full width.
  if (uint32_t spent = FrameGetChild(panel, ATTRIB_XP_CHILD_SPENT))
    FrameSetRect(spent, {half, XP_BAR_HEIGHT}, {width - half, std::max(0.0f, height - XP_BAR_HEIGHT)});
}

// ---- Window ----------------------------------------------------------------------------

void RefreshProfessions(uint32_t window) {
  const uint32_t line = FrameGetChild(window, ATTRIB_CHILD_PROFESSIONS);
  if (!line)
    return;
  uint32_t primary = 0, secondary = 0;
  AttribSvc().professions(AttribSvc().controlledAgent(), &primary, &secondary);
  // The agent's professions come from the server: one past the table is
  // none.
  if (primary >= PROFESSIONS)
    primary = 0;
  // A secondary of 11 is the first number past the table, so primary 1 with secondary 11 shows the
  // primary alone.
  if (secondary >= PROFESSIONS)
    secondary = 0;
  // Both names are passed as coded arguments of one joining text. A secondary without a primary
  // falls to the last branch and leaves the line empty.
  if (primary && secondary)
    CtlTextSetCodedText(line, TextEncodeIdArgs(TEXT_PROFESSIONS, TEXT_PARAM_CODED_FIRST,
                                               TextEncodeId(ConstCharGetProfessionName(primary)),
                                               TEXT_PARAM_CODED_FIRST + 1,
                                               TextEncodeId(ConstCharGetProfessionName(secondary)), 0u));
  else if (primary)
    CtlTextSetCodedText(line, TextEncodeId(ConstCharGetProfessionName(primary)));
  else
    CtlTextSetText(line, u"");
}

void CreateWindow(uint32_t window) {
  FrameCreate(window, XP_STYLE, ATTRIB_CHILD_EXPERIENCE, AttribExperienceProc, nullptr, nullptr);
  if (uint32_t doll = FrameCreate(window, DOLL_STYLE, ATTRIB_CHILD_DOLL, GmAgentDollProc, nullptr, nullptr)) {
    // The doll is made without parameters and configured by messages, so they can be sent only
    // once it exists.
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)AttribSvc().controlledAgent(), nullptr);
    GmDollCamera camera = {0, 1};
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_CAMERA, &camera, nullptr);
    GmDollRotation rotation = {0, 0, DOLL_ROTATION_SLOT};
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_ROTATION, &rotation, nullptr);
  }
  if (uint32_t tabs = FrameCreate(window, TABS_STYLE, ATTRIB_CHILD_TABS, UiCtlPageProc, nullptr, nullptr)) {
    // The account tab is a plain view whose creation parameter names the page to hold. The other
    // two procedures are given no such page here.
    const CtlViewPage account = {0, AttribAccountPageProc, nullptr};
    const CtlPageItem pages[] = {
        {TextEncodeId(TEXT_FACTIONS), 0, ATTRIB_PAGE_FACTIONS, AttribFactionPanelProc, nullptr},
        {TextEncodeId(TEXT_TITLES), 0, ATTRIB_PAGE_TITLES, AttribTitlePanelProc, nullptr},
        {TextEncodeId(TEXT_ACCOUNT), ACCOUNT_VIEW_STYLE, ATTRIB_PAGE_ACCOUNT, UiCtlViewProc, (void *)&account},
    };
    for (const CtlPageItem &page : pages)
      CtlPageAddPage(tabs, &page);
    // Selection comes after the loop because the page has to be in the tab control before it can
    // be chosen.
    FrameSendMessage(tabs, CTL_PAGE_MSG_SELECT_PAGE, (void *)(intptr_t)s_selectedTab, nullptr);
  }
  if (uint32_t name = FrameCreate(window, LINE_STYLE, ATTRIB_CHILD_NAME, CtlTextProc, nullptr, nullptr)) {
    FrameSetTextStyle(name, 8);
    // The character client's display name is coded text (the name as the
    // argument of its own text); shown as plain text its words would stand
    // beside the name as stray characters.
    const char16_t *player = AttribSvc().playerName(AttribSvc().playerId());
    // Only text that validates as coded is set as coded. Anything else is shown as plain text, and
    // a null name becomes an empty line.
    if (player && TextValidateCoded(player))
      CtlTextSetCodedText(name, player);
    else
      CtlTextSetText(name, player ? player : u"");
  }
  if (uint32_t line = FrameCreate(window, LINE_STYLE, ATTRIB_CHILD_PROFESSIONS, CtlTextProc, nullptr, nullptr))
    FrameSetTextStyle(line, 7);
  // Later updates come only by message, so the first text has to be set here, after the line
  // exists.
  RefreshProfessions(window);
  FrameRegisterMessage(window, UI_MSG_AGENT_PROFESSIONS);
}

// Measures at the width the child will really get, so wrapped text reports its full height. A
// missing child takes no space.
FramePoint Desired(uint32_t frame, float width) {
  FramePoint size = {};
  if (frame)
    FrameMeasure(&size, frame, {width, 10000});
  return size;
}

// From the top: the doll with the name and professions beside it, the
// experience panel, and the tabs in the rest.
void LayoutWindow(uint32_t window, float width, float height) {
  const uint32_t name = FrameGetChild(window, ATTRIB_CHILD_NAME);
  const uint32_t line = FrameGetChild(window, ATTRIB_CHILD_PROFESSIONS);
  const float textWidth = std::max(0.0f, width - DOLL_SIDE - NAME_LEFT);
  const float nameHeight = Desired(name, textWidth).y, lineHeight = Desired(line, textWidth).y;
  const float rowHeight = std::max(DOLL_SIDE, NAME_TOP + nameHeight + NAME_GAP + lineHeight);
  float top = height;
  if (uint32_t doll = FrameGetChild(window, ATTRIB_CHILD_DOLL))
    FrameSetRect(doll, {0, top - DOLL_SIDE}, {DOLL_SIDE, DOLL_SIDE});
  if (name)
    FrameSetRect(name, {DOLL_SIDE + NAME_LEFT, top - NAME_TOP - nameHeight}, {textWidth, nameHeight});
  if (line)
    FrameSetRect(line, {DOLL_SIDE + NAME_LEFT, top - NAME_TOP - nameHeight - NAME_GAP - lineHeight},
                 {textWidth, lineHeight});
  top -= rowHeight + XP_GAP;
  const uint32_t xp = FrameGetChild(window, ATTRIB_CHILD_EXPERIENCE);
  // The same sum that AttribExperienceProc reports when measured; the two have to change together.
  const float xpHeight = XP_BAR_HEIGHT + XP_STAT_HEIGHT;
  if (xp)
    FrameSetRect(xp, {0, top - xpHeight}, {width, xpHeight});
  top -= xpHeight + TABS_GAP;
  // The tabs are anchored at the bottom and take whatever is left, down to 0 in a window too low
  // for the rest.
  if (uint32_t tabs = FrameGetChild(window, ATTRIB_CHILD_TABS))
    FrameSetRect(tabs, {0, 0}, {width, std::max(0.0f, top)});
}

}  // namespace

int32_t AttribSelectedTab() {
  return s_selectedTab;
}

// Affects windows created afterwards. A window already open keeps its tab, and will store its own
// page over this value when it is destroyed.
void AttribSetSelectedTab(int32_t page) {
  s_selectedTab = page;
}

// Returns the length of the step, the part done and the part left; within bounds, the last two add
// up to the first. For 150 between 100 and 300 that is 200, 50 and 150. Without a further step the
// result is 1, 1 and 0: a full bar with nothing to go.
AttribExperience AttribExperienceOf(uint32_t experience, uint32_t start, uint32_t term) {
  if (term == ATTRIB_NO_TERM)
    return {1, 1, 0};
  // The server's numbers may disagree with the table's bounds: the bar and
  // the tooltip stay inside them.
  if (term < start)
    start = term;
  if (experience < start || experience > term)
    LogMsgA(2, "attributes: experience %u outside [%u, %u]", experience, start, term);
  // std::clamp requires its lower bound not to exceed the upper one, which is why start was
  // lowered first. It also keeps the unsigned subtractions below from wrapping around.
  experience = std::clamp(experience, start, term);
  return {term - start, experience - start, term - experience};
}

const char16_t *AttribExperienceTipText() {
  const AttribServices &svc = AttribSvc();
  const uint32_t experience = svc.stat(ATTRIB_STAT_EXPERIENCE);
  uint32_t start = 0, term = 0;
  svc.bounds(experience, &start, &term);
  const AttribExperience x = AttribExperienceOf(experience, start, term);
  // Level 19 still gets the ordinary text; from level 20 on the other one is used with the same
  // number.
  const uint32_t text = svc.stat(ATTRIB_STAT_LEVEL) < LEVEL_XP_TIP_HIGH ? TEXT_XP_TIP : TEXT_XP_TIP_HIGH;
  return TextEncodeIdArgs(text, TEXT_PARAM_NUM_FIRST, x.toNext, 0u);
}

// Redraws for its own statistic only, but passes every statistic change on to the default handling
// as well.
int32_t AttribExperienceProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      CreateExperience(hdr->frameId);
      return result;
    }
    case UI_MSG_CHAR_STAT_CHANGED:
      if ((uint32_t)(uintptr_t)param == ATTRIB_STAT_EXPERIENCE)
        RefreshExperienceBar(hdr->frameId);
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        LayoutExperience(hdr->frameId, rec->clientWidth, rec->clientHeight);
      return 1;
    case FRAME_MSG_MEASURE:
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {rec->availWidth, XP_BAR_HEIGHT + XP_STAT_HEIGHT};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t AttribFrameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      CreateWindow(hdr->frameId);
      return result;
    }
    case UI_MSG_AGENT_PROFESSIONS:
      // param points to a record whose first word is the agent; changes to other agents'
      // professions leave this line alone.
      if (param && *(const uint32_t *)param == AttribSvc().controlledAgent())
        RefreshProfessions(hdr->frameId);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      // The tab control going away keeps its page for the next window.
      const auto *n = (const FrameNotifyRec *)param;
      if (n && n->childCode == ATTRIB_CHILD_TABS && n->notifyId == FRAME_NOTIFY_CHILD_DESTROYING) {
        // Starts from the stored page, so if the tab control does not answer, the earlier choice
        // stands. The question can be put because the notification comes while the control is
        // still being destroyed.
        int32_t page = s_selectedTab;
        FrameSendMessage(n->childId, CTL_PAGE_MSG_GET_CURRENT_PAGE, nullptr, &page);
        s_selectedTab = page;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        LayoutWindow(hdr->frameId, rec->clientWidth, rec->clientHeight);
      return 1;
    case FRAME_MSG_MEASURE:
      // A window the player has not sized opens at its design size.
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {std::min(WINDOW_WIDTH, rec->availWidth), std::min(WINDOW_HEIGHT, rec->availHeight)};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
