// The attribute list: one row per attribute of a character, each with its
// name, its effective value and the buttons that lower or raise its rank.
#include "yv/ui/game/attributes/attributes.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/const/const.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmcharstat.h"

namespace {

// Shows a character's attributes as rows in a frame list inside a view, and keeps them in step
// with the character client's notices. AttribListProc holds the agent in a record per frame: a new
// agent or new professions rebuild the rows, while an added or removed attribute touches one row.
// A row builds its name, value and buttons from an agent and attribute pair and keeps no state
// itself; the value display has its own record and refreshes itself. Client data is read through
// the table that AttribSvc returns, which AttribSetServices can replace.
enum : uint32_t {
  VIEW_STYLE = 0x20280,
  NAME_STYLE = 0xa0000,
  LEVEL_TEXT_STYLE = 0xa4000,
  LAYOUT_VALUE = 64,
  NAME_MOUSE_FLAGS = 16,
  APPEARANCE_SLOT_GENDER = 6,
};

// ---- Services -----------------------------------------------------------------------

uint32_t FactionMax(uint32_t faction) {
  // An index outside 0 to 3 gives a maximum of 0.
  switch (faction) {
    case 0: return CharCliGetFactionMaxA();
    case 1: return CharCliGetFactionMaxB();
    case 2: return CharCliGetFactionMaxC();
    case 3: return CharCliGetFactionMaxD();
    default: return 0;
  }
}

// AttribSetServices copies this table entry by entry as plain pointers, so each entry has to stay
// a function pointer. The lambda for gender fits because it captures nothing.
const AttribServices DEFAULT_SERVICES = {
    .attrib = CharCliAttribGet,
    .attribEnum = CharCliAttribEnum,
    .pointsAvail = CharCliAttribGetPointsAvail,
    .increase = CharCliAttribIncrease,
    .decrease = CharCliAttribDecrease,
    .mapKind = MissionCliGetMap,
    .maplessEntry = MissionCliIsMaplessEntry,
    .missionFlags = MissionCliGetMissionFlags,
    .missionId = MissionCliGetMissionId,
    .missionData = ConstMissionGetClientData,
    .playerId = MissionCliGetPlayerId,
    .controlledAgent = CharCliAgentGetControlled,
    .playerName = CharCliPlayerGetDisplayName,
    .playerTitle = CharCliPlayerGetTitle,
    .professions = AvGetCharProfessions,
    .stat = CharCliGetStat,
    .bounds = CharCliExperienceGetSkillBounds,
    .factionMax = FactionMax,
    .titleEnum = CharCliTitleEnum,
    .title = CharCliTitleGet,
    .titleName = CharCliTitleGetName,
    .titleDescription = CharCliTitleGetDescription,
    .tier = CharCliTitleTierGet,
    .tierFormat = CharCliTitleTierFormat,
    .formatRank = CharCliFormatRank,
    .gender =
        [] {
          // Starts zeroed, so the appearance handed on is a defined value even if the call below
          // writes nothing.
          CompositeSummary summary = {};
          CompositeGetSummary(nullptr, &summary);
          return CharCliAppearanceGetSlot(APPEARANCE_SLOT_GENDER, summary.appearance);
        },
    .setDisplayedTitle = CharCliSetDisplayedTitle,
    .hideTitle = CharCliHideTitle,
    .accountName = CharCliGetAccountNameData,
};
AttribServices s_services = DEFAULT_SERVICES;

// ---- List -----------------------------------------------------------------------------

struct AttribList {
  uint32_t m_frameId = 0;
  // 0 means no character: the list stays empty and character notices are ignored.
  uint32_t agent = 0;
};

// The rows are not direct children of the list: they sit in the frame list that is the page of the
// view. Gives 0 when there is no view, which callers have to test for.
uint32_t Rows(uint32_t list) {
  const uint32_t view = FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW);
  return view ? CtlViewGetPage(view) : 0;
}

// The attribute id doubles as the item's code, which is how HasRow and the removal notice find a
// row again. The create parameter lives on this stack frame, so the row has to copy it while it is
// being created, as RowCreate does.
void AddRow(uint32_t rows, uint32_t agent, uint32_t attrib) {
  const AttribRowCreate create = {agent, attrib};
  CtlFrameListAddItem(rows, 0, attrib, AttribRowProc, (void *)&create);
}

void Fill(AttribList *l) {
  const uint32_t rows = Rows(l->m_frameId);
  if (!rows)
    return;
  // Clearing comes before the agent test, so that setting agent 0 empties the list instead of
  // leaving the last character's rows.
  CtlFrameListClear(rows);
  if (!l->agent)
    return;
  // The enumeration keeps its place in cursor and ends with null. Rows are added in the order it
  // gives, with no sorting here.
  uint32_t cursor = 0;
  while (const CharCliAttrib *a = AttribSvc().attribEnum(l->agent, &cursor))
    AddRow(rows, l->agent, a->id);
}

void ListCreate(AttribList *l, uint32_t style) {
  const CtlViewPage page = {0, CtlFrameListProc, nullptr};
  const uint32_t view =
      FrameCreate(l->m_frameId, VIEW_STYLE, ATTRIB_LIST_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
  if (view && !(style & ATTRIB_LIST_STYLE_NO_PANEL))
    FrameAddClass(view, UiCtlPanelProc, 0);
  // The record is new and its agent still 0, so this adds no rows yet; they come with
  // ATTRIB_LIST_MSG_SET_AGENT.
  Fill(l);
  for (uint32_t msg : std::initializer_list<uint32_t>{UI_MSG_CHAR_ATTRIB_REMOVED, UI_MSG_CHAR_ATTRIB_CHANGED,
                                                     UI_MSG_CHAR_PROFESSIONS_SET})
    FrameRegisterMessage(l->m_frameId, msg);
}

bool HasRow(uint32_t rows, uint32_t attrib) {
  return CtlFrameListGetItemFrameId(rows, attrib) != 0;
}

// ---- Row ------------------------------------------------------------------------------

// The row's design; a form file of that name wins over it.
const FrameFormControl ROW_FORM[] = {
    {ATTRIB_ROW_CHILD_NAME, 0, 0, 150, 32, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
    {ATTRIB_ROW_CHILD_LEVEL, 150, 4, 38, 24, FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
    {ATTRIB_ROW_CHILD_LOWER, 192, 0, 32, 32, FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
    {ATTRIB_ROW_CHILD_RAISE, 226, 0, 32, 32, FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
};

// The tip is given the two ids, not finished text. The name and the value display share this
// helper and differ in flags, placement and offset.
void SetAttribTip(uint32_t frame, uint32_t tipFlags, const AttribRowCreate &c, uint32_t value,
                  FramePoint offset) {
  const GmTipCharAttribCreate tip = {c.agent, c.attrib};
  FrameSetTooltip(frame, tipFlags, GmTipCharAttribProc, (void *)&tip, sizeof(tip));
  FrameSetTooltipPlacement(frame, 10, value, offset);
}

void RowCreate(uint32_t row, const void *param) {
  ASSERT_MSG(param, "msg.createParam");
  // Where the assert lets execution go on, a row without a create parameter stays without
  // children.
  if (!param)
    return;
  const AttribRowCreate c = *(const AttribRowCreate *)param;
  ASSERT_MSG(c.attrib < (unsigned)CHAR_ATTRIBS, "createParam.attrib < (unsigned)CHAR_ATTRIBS");
  // The children get a pointer to the local copy, which is gone once this function returns. A
  // child that needs the ids later has to store them during its creation, as AttribLevelProc does.
  FrameCreate(row, 0, ATTRIB_ROW_CHILD_LOWER, AttribLowerButtonProc, (void *)&c, u"BtnDec");
  FrameCreate(row, 0, ATTRIB_ROW_CHILD_RAISE, AttribRaiseButtonProc, (void *)&c, u"BtnInc");
  FrameCreate(row, 0, ATTRIB_ROW_CHILD_LEVEL, AttribLevelProc, (void *)&c, u"Level");
  const uint32_t name = FrameCreate(row, NAME_STYLE, ATTRIB_ROW_CHILD_NAME, CtlTextProc,
                                    (void *)TextEncodeId(ConstAttribGetName(c.attrib)), u"Name");
  if (name) {
    CtlTextSetColor(name, ATTRIB_COLOR_NAME);
    CtlTextSetLayoutParam(name, LAYOUT_VALUE);
    FrameSetMouseFlags(name, NAME_MOUSE_FLAGS, 0);
    SetAttribTip(name, 0, c, 3, {0, 0});
  }
  // Applied after the children are made, since the form places them by their codes. The design
  // size matches the table: the raise button starts at 226 and is 32 wide, which ends at 258.
  FrameSetFormFromMemory(row, u"Attributes-ListItem", 258, 32, (uint32_t)std::size(ROW_FORM), ROW_FORM);
}

// ---- Value display ----------------------------------------------------------------------

struct AttribLevel {
  uint32_t m_frameId = 0;
  // The pair this display shows, copied from the create parameter and fixed for the life of the
  // frame.
  uint32_t agent = 0;
  uint32_t attrib = 0;
};

// Reads the attribute from the client again instead of taking it from a notice, so creation and
// change notices share one path. If the client has no such attribute, the display keeps what it
// had.
void LevelRefresh(AttribLevel *l) {
  const uint32_t text = FrameGetChild(l->m_frameId, ATTRIB_LEVEL_CHILD_TEXT);
  const CharCliAttrib *a = AttribSvc().attrib(l->agent, l->attrib);
  if (!text || !a)
    return;
  // Only the number is clamped. The colour below compares the raw value: with a base of 3, a value
  // of -2 shows 0 in the penalty colour, 3 is plain and 5 gets the bonus colour.
  const int32_t shown = a->value < 0 ? 0 : a->value;
  CtlTextSetCodedText(text, TextEncodeIdArgs(ATTRIB_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, (uint32_t)shown, 0u));
  CtlTextSetColor(text, a->value < a->baseValue   ? ATTRIB_COLOR_PENALTY
                        : a->value > a->baseValue ? ATTRIB_COLOR_BONUS
                                                  : ATTRIB_COLOR_PLAIN);
}

// Agent and attribute must both match, because each value display gets the change notices of other
// rows and other characters too. A notice without an attribute matches nobody.
bool ForMe(uint32_t agent, uint32_t attrib, const void *param) {
  const auto *n = (const CharCliAttribChangeNotice *)param;
  return n && n->agent == agent && n->attrib && n->attrib->id == attrib;
}

}  // namespace

const AttribServices &AttribSvc() {
  return s_services;
}

// Returns the table that was in force by value, so a caller can keep it and pass it back later to
// restore it.
AttribServices AttribSetServices(const AttribServices *services) {
  AttribServices previous = s_services;
  // Overrides are laid over the defaults, not over the current table, so nothing from an earlier
  // override lingers. Null restores the defaults outright.
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  // Treats the struct as an array of pointers. This holds only while its members are all function
  // pointers of the size of void *; a member of another kind would be copied wrongly. A null entry
  // keeps the default.
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  for (size_t i = 0; i < sizeof(AttribServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

const AttribServices *AttribDefaultServices() {
  return &DEFAULT_SERVICES;
}

// Counts by asking for row 0, 1, 2 and so on until one is missing. Each request walks from the
// first row, so the cost grows with the square of the count.
uint32_t AttribListRowCount(uint32_t list) {
  uint32_t count = 0;
  while (AttribListRow(list, count))
    ++count;
  return count;
}

uint32_t AttribListRow(uint32_t list, uint32_t index) {
  const uint32_t rows = Rows(list);
  if (!rows)
    return 0;
  uint32_t frame = 0, code = 0;
  // Steps from the first item by its code: index 2 takes the first item and then two next steps. A
  // frame of 0 ends the walk early and is the answer for an index past the end, which
  // AttribListRowCount relies on.
  CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_FIRST, 0, &frame, &code);
  for (uint32_t i = 0; frame && i < index; ++i)
    CtlFrameListGetRelativeItem(rows, CTL_FRAMELIST_NEXT, code, &frame, &code);
  return frame;
}

int32_t AttribListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (AttribList *l = CtlRecordCreate<AttribList>(hdr)) {
        l->m_frameId = hdr->frameId;
        ListCreate(l, hdr->style);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<AttribList>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Creation and destruction are dealt with above because the record does not exist before the one
  // or after the other. A message that finds no record gets the default handling.
  AttribList *l = CtlRecordGet<AttribList>(hdr);
  if (!l)
    return FrameDefProc(hdr, param, extra);
  const auto *words = (const uint32_t *)param;
  switch (hdr->msgId) {
    case ATTRIB_LIST_MSG_SET_AGENT: {
      // The agent travels in the pointer value itself and is never dereferenced, so a null
      // parameter means agent 0.
      const uint32_t agent = (uint32_t)(uintptr_t)param;
      if (agent != l->agent) {
        l->agent = agent;
        Fill(l);
      }
      return 1;
    }
    case UI_MSG_CHAR_ATTRIB_REMOVED:
      // The notice is an array with the agent first and the attribute id second. Testing the
      // list's own agent as well keeps a notice for agent 0 from matching an empty list.
      if (words && words[0] == l->agent && l->agent)
        if (uint32_t rows = Rows(l->m_frameId))
          if (HasRow(rows, words[1]))
            CtlFrameListRemoveItem(rows, words[1]);
      break;
    case UI_MSG_CHAR_ATTRIB_CHANGED: {
      const auto *n = (const CharCliAttribChangeNotice *)param;
      if (n && n->attrib && n->agent == l->agent && l->agent)
        if (uint32_t rows = Rows(l->m_frameId))
          if (!HasRow(rows, n->attrib->id) && n->attrib->id < CHAR_ATTRIBS)
            AddRow(rows, l->agent, n->attrib->id);
      break;
    }
    case UI_MSG_CHAR_PROFESSIONS_SET:
      // Everything is rebuilt, so the rows return to the client's order, including those that
      // change notices had appended.
      if (words && words[0] == l->agent && l->agent)
        Fill(l);
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t view = FrameGetChild(l->m_frameId, ATTRIB_LIST_CHILD_VIEW))
          FrameSetRect(view, {0, 0}, {rec->clientWidth, rec->clientHeight});
      return 1;
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      const uint32_t view = FrameGetChild(l->m_frameId, ATTRIB_LIST_CHILD_VIEW);
      // The list has no size of its own: it passes on what the view wants within the space
      // available.
      if (rec && rec->desired && view)
        FrameMeasure(rec->desired, view, {rec->availWidth, rec->availHeight});
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t AttribRowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    int32_t result = FrameDefProc(hdr, param, extra);
    // The create message's parameter points to the pointer given to FrameCreate, hence the extra
    // dereference.
    RowCreate(hdr->frameId, param ? *(const void *const *)param : nullptr);
    return result;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t AttribLevelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Needs no record, so it is answered before the lookup below.
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlPanelProc;
      return 1;
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      const auto *c = param ? *(const AttribRowCreate *const *)param : nullptr;
      ASSERT_MSG(c, "msg.createParam");
      AttribLevel *l = c ? CtlRecordCreate<AttribLevel>(hdr) : nullptr;
      if (!l)
        return result;
      l->m_frameId = hdr->frameId;
      l->agent = c->agent;
      l->attrib = c->attrib;
      if (uint32_t text = FrameCreate(hdr->frameId, LEVEL_TEXT_STYLE, ATTRIB_LEVEL_CHILD_TEXT, CtlTextProc,
                                      nullptr, nullptr))
        CtlTextSetLayoutParam(text, LAYOUT_VALUE);
      // Fills the display at once; later refreshes wait for a change notice.
      LevelRefresh(l);
      SetAttribTip(hdr->frameId, GM_TIP_ATTRIB_STYLE_RANK, *c, 5, {-79, 0});
      FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_ATTRIB_CHANGED);
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<AttribLevel>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  AttribLevel *l = CtlRecordGet<AttribLevel>(hdr);
  if (!l)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case UI_MSG_CHAR_ATTRIB_CHANGED:
      if (ForMe(l->agent, l->attrib, param))
        LevelRefresh(l);
      break;
    case FRAME_MSG_GET_INSETS:
      if (auto *insets = (FrameRect *)extra) {
        *insets = {0, 1, 0, 1};
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t text = FrameGetChild(l->m_frameId, ATTRIB_LEVEL_CHILD_TEXT))
          FrameSetRect(text, {0, -1}, {rec->clientWidth, rec->clientHeight});
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
