// The agent label.
#include "yv/ui/game/gmagentlabel.h"

#include <algorithm>
#include <string>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/gadget/cli/gadgetcli.h"
#include "yv/item/cli/itcli.h"

namespace {

// Filled by position, so the order must follow the fields of GmAgentLabelServices.
const GmAgentLabelServices REAL_SERVICES = {
    AvGetType,
    AvGetCharLevel,
    AvGetCharProfessions,
    CharCliPlayerGetAgent,
    CharCliPlayerGetDisplayName,
    CharCliAgentGetName,
    GadgetCliGetGadgetName,
    AvGetItemId,
    [](uint32_t item) -> const char16_t * {
      // An item id of 0 or one that fails validation gives null, which ShowName takes as nothing
      // to show.
      return item && ItemCliValidate(item) ? ItemCliGetName(item, 255, 0) : nullptr;
    },
    ConstCharGetProfessionAbbrev,
};
// The label code calls through this copy, so replacing it affects labels that already exist from
// their next refresh on.
GmAgentLabelServices s_services = REAL_SERVICES;

// Agent view types.
enum : uint32_t {
  VIEW_CHARACTER = 219,
  VIEW_GADGET = 512,
  VIEW_ITEM = 1024,
};

// Broadcasts that name the agent first: its level, its professions, a new
// name of a minion.
enum : uint32_t {
  UI_MSG_LEVEL = 0x10000014,
  UI_MSG_PROFESSIONS = 0x1000001d,
  UI_MSG_NAME = 0x1000001e,
  // Unlike the three above, this one carries the agent id in param itself, not in a record that
  // param points to.
  UI_MSG_VIEW_CREATED = 0x10000007,
};

constexpr uint32_t TEXT_STYLE = 0x2300;
constexpr uint32_t TEXT_FORMAT = 16;
// While set, Refresh and RefreshName do nothing. Messages that write a line directly still work.
constexpr uint32_t FLAG_FROZEN = 0x1;
constexpr uint32_t TEXT_LITERAL = 8;  // "%str1%"

struct Label {
  uint32_t m_frameId = 0;
  // Zero means no agent. A player's label can have both ids set, and then the player decides the
  // name and the agent the info.
  uint32_t agentId = 0;
  uint32_t playerId = 0;
  uint32_t flags = 0;
};

// Zero when the label has no such child, as for the name under AGENT_LABEL_STYLE_NO_NAME.
uint32_t Line(const Label *l, int32_t code) {
  return FrameGetChild(l->m_frameId, code);
}

// Null text leaves the line as it was; to blank it, pass the encoded AGENT_TEXT_EMPTY.
void Show(uint32_t line, const char16_t *coded) {
  if (line && coded)
    CtlTextMlSetCodedText(line, coded);
}

// Blanks both lines because a refresh may write nothing: without this, an agent whose name is null
// would keep the name of the one before. Clearing flags also unfreezes the label, so the Refresh
// that follows in SET_AGENT and SET_PLAYER takes effect.
void Reset(Label *l) {
  l->agentId = l->playerId = l->flags = 0;
  Show(Line(l, AGENT_LABEL_CHILD_NAME), TextEncodeId(AGENT_TEXT_EMPTY));
  Show(Line(l, AGENT_LABEL_CHILD_INFO), TextEncodeId(AGENT_TEXT_EMPTY));
}

bool CharacterLike(const Label *l) {
  // A player or the style settles it without asking for the view type, so such a label works
  // whatever the view type says.
  return l->playerId || FrameTestStyles(l->m_frameId, AGENT_LABEL_STYLE_CHARACTER) ||
         (l->agentId && s_services.viewType(l->agentId) == VIEW_CHARACTER);
}

// Names come literal or coded; literal ones are wrapped.
void ShowName(uint32_t line, const char16_t *name) {
  // No name yet means no change, so the text already on the line stays.
  if (!name || !*name)
    return;
  if (TextValidateCoded(name))
    Show(line, name);
  else
    Show(line, TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, name, 0u));
}

// The player comes first because a player's label usually has an agent id too. Other labels choose
// the source by kind: character, gadget or item.
void RefreshName(Label *l) {
  uint32_t line = Line(l, AGENT_LABEL_CHILD_NAME);
  if ((l->flags & FLAG_FROZEN) || !line)
    return;
  if (l->playerId) {
    ShowName(line, s_services.playerName(l->playerId));
    return;
  }
  if (!l->agentId)
    return;
  if (CharacterLike(l)) {
    ShowName(line, s_services.agentName(l->agentId));
    return;
  }
  switch (s_services.viewType(l->agentId)) {
    case VIEW_GADGET:
      ShowName(line, s_services.gadgetName(l->agentId));
      break;
    case VIEW_ITEM:
      ShowName(line, s_services.itemName(s_services.itemOf(l->agentId)));
      break;
    // Other view types leave the line untouched. UI_MSG_VIEW_CREATED for this agent runs the
    // choice again.
    default:
      break;
  }
}

void Refresh(Label *l) {
  if (l->flags & FLAG_FROZEN)
    return;
  RefreshName(l);
  uint32_t info = Line(l, AGENT_LABEL_CHILD_INFO);
  // A player without an agent is character-like but has nobody to ask for professions, so the
  // label shows the name and a blank info line.
  if (!CharacterLike(l) || !l->agentId) {
    Show(info, TextEncodeId(AGENT_TEXT_EMPTY));
    return;
  }
  // Read from the frame at each refresh, not kept in the record.
  bool withLevel = !FrameTestStyles(l->m_frameId, AGENT_LABEL_STYLE_NO_LEVEL);
  Show(info, AgentProfessionText(l->agentId, withLevel));
}

void Create(const FrameMsgHdr *hdr) {
  Label *l = CtlRecordCreate<Label>(hdr);
  // Without a record no children are made and no messages registered; GmAgentLabelProc then passes
  // everything on to FrameDefProc.
  if (!l)
    return;
  l->m_frameId = hdr->frameId;
  const char16_t *empty = TextEncodeId(AGENT_TEXT_EMPTY);
  uint32_t info = FrameCreate(hdr->frameId, TEXT_STYLE, AGENT_LABEL_CHILD_INFO, CtlTextMlProc,
                              (void *)empty, nullptr);
  CtlTextMlSetFormat(info, TEXT_FORMAT);
  FrameSetMouseFlags(info, 0, ~0u);
  bool named = !(hdr->style & AGENT_LABEL_STYLE_NO_NAME);
  if (named) {
    uint32_t name = FrameCreate(hdr->frameId, TEXT_STYLE, AGENT_LABEL_CHILD_NAME, CtlTextMlProc,
                                (void *)empty, nullptr);
    CtlTextMlSetFormat(name, TEXT_FORMAT);
    FrameSetMouseFlags(name, 0, ~0u);
  }
  if (hdr->style & AGENT_LABEL_STYLE_HALF_OPACITY)
    FrameSetOpacity(hdr->frameId, 0.5f);
  for (uint32_t msg : {UI_MSG_VIEW_CREATED, UI_MSG_LEVEL, UI_MSG_PROFESSIONS})
    FrameRegisterMessage(hdr->frameId, msg);
  // A label without a name line has nothing to update when a name changes.
  if (named)
    FrameRegisterMessage(hdr->frameId, UI_MSG_NAME);
  FrameSetMouseFlags(hdr->frameId, 0, ~0u);
}

// A missing or hidden line counts as 0 by 0, so Layout and the measure message need no special
// case for it.
FramePoint Measure(uint32_t line, const FramePoint &available) {
  FramePoint size = {0, 0};
  if (line && FrameIsShown(line))
    FrameMeasure(&size, line, available);
  return size;
}

void Layout(Label *l, const FrameLayoutRec *rec) {
  const FramePoint available = {rec->clientWidth, rec->clientHeight};
  float x = 0;
  for (int32_t code : {AGENT_LABEL_CHILD_INFO, AGENT_LABEL_CHILD_NAME}) {
    uint32_t line = Line(l, code);
    if (!line)
      continue;
    FramePoint size = Measure(line, available);
    FrameSetRect(line, {x, 0}, {size.x, rec->clientHeight});
    x += size.x + (code == AGENT_LABEL_CHILD_INFO ? (float)AGENT_LABEL_GAP : 0.0f);
  }
}

}  // namespace

// Picks the text by what is known: AGENT_TEXT_BOTH with a secondary profession, AGENT_TEXT_PRIMARY
// with a primary alone, and otherwise AGENT_TEXT_LEVEL or AGENT_TEXT_EMPTY. The result is a
// scratch text, so show or copy it before encoding another.
const char16_t *GmAgentInfoText(uint32_t level, uint32_t primary, uint32_t secondary) {
  // Professions come from the server: one past the table has no
  // abbreviation and shows as none.
  for (uint32_t *profession : {&primary, &secondary}) {
    // Works through pointers so that the parameters themselves are corrected. The tests below
    // compare with zero, so CHAR_PROFESSION_NONE has to be 0.
    if (*profession >= CHAR_PROFESSIONS) {
      LogMsgA(2, "Agent label: profession %u is past the table", *profession);
      *profession = CHAR_PROFESSION_NONE;
    }
  }
  auto abbrev = [](uint32_t profession) {
    return TextEncodeId(s_services.abbreviation(profession));
  };
  if (secondary) {
    // Each abbreviation is a scratch text of its own; copy before the next.
    std::u16string p = abbrev(primary), s = abbrev(secondary);
    // Without a level the number argument is left out altogether, so the value of AGENT_LEVEL_NONE
    // cannot turn up in the text.
    if (level == AGENT_LEVEL_NONE)
      return TextEncodeIdArgs(AGENT_TEXT_BOTH, TEXT_PARAM_CODED_FIRST, p.c_str(),
                              TEXT_PARAM_CODED_FIRST + 1, s.c_str(), 0u);
    return TextEncodeIdArgs(AGENT_TEXT_BOTH, TEXT_PARAM_CODED_FIRST, p.c_str(),
                            TEXT_PARAM_CODED_FIRST + 1, s.c_str(), TEXT_PARAM_NUM_FIRST, level,
                            0u);
  }
  if (!primary) {
    // Level 20 without professions gives AGENT_TEXT_LEVEL with 20; with no level either, the text
    // is empty.
    if (level == AGENT_LEVEL_NONE)
      return TextEncodeId(AGENT_TEXT_EMPTY);
    return TextEncodeIdArgs(AGENT_TEXT_LEVEL, TEXT_PARAM_NUM_FIRST, level, 0u);
  }
  // Copied because encoding the outer text could reuse the scratch text that holds the
  // abbreviation.
  std::u16string p = abbrev(primary);
  if (level == AGENT_LEVEL_NONE)
    return TextEncodeIdArgs(AGENT_TEXT_PRIMARY, TEXT_PARAM_CODED_FIRST, p.c_str(), 0u);
  return TextEncodeIdArgs(AGENT_TEXT_PRIMARY, TEXT_PARAM_CODED_FIRST, p.c_str(),
                          TEXT_PARAM_NUM_FIRST, level, 0u);
}

const char16_t *AgentProfessionText(uint32_t agent, bool withLevel) {
  // Start at zero, so a service that writes nothing yields no professions.
  uint32_t primary = 0, secondary = 0;
  s_services.professions(agent, &primary, &secondary);
  uint32_t level = withLevel ? s_services.level(agent) : AGENT_LEVEL_NONE;
  return GmAgentInfoText(level, primary, secondary);
}

int32_t GmAgentLabelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Create and destroy come before the record lookup, since the record begins with the one and
  // ends with the other.
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  if (hdr->msgId == FRAME_MSG_DESTROY) {
    CtlRecordDestroy<Label>(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  Label *l = CtlRecordGet<Label>(hdr);
  if (!l)
    return FrameDefProc(hdr, param, extra);
  // Valid as a pointer for some messages only; for others param is an id or a flag. Read it just
  // in the cases that pass a record.
  const uint32_t *rec = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(l, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      // The width includes the gap even when a line is empty, to match Layout: info 30 and name 50
      // make 30 + 6 + 50 = 86, and the name runs from 36 to 86.
      if (auto *m = (const FrameMeasureRec *)param; m && m->desired) {
        const FramePoint available = {m->availWidth, m->availHeight};
        FramePoint info = Measure(Line(l, AGENT_LABEL_CHILD_INFO), available);
        FramePoint name = Measure(Line(l, AGENT_LABEL_CHILD_NAME), available);
        *m->desired = {info.x + name.x + (float)AGENT_LABEL_GAP, std::max(info.y, name.y)};
        return 1;
      }
      break;
    case AGENT_LABEL_MSG_SET_AGENT:
      Reset(l);
      l->agentId = (uint32_t)(uintptr_t)param;
      Refresh(l);
      return 1;
    case AGENT_LABEL_MSG_SET_COLOR:
      if (rec)
        for (int32_t code : {AGENT_LABEL_CHILD_NAME, AGENT_LABEL_CHILD_INFO})
          if (uint32_t line = Line(l, code))
            CtlTextMlSetColor(line, *rec);
      return 1;
    case AGENT_LABEL_MSG_SET_UPDATE: {
      uint32_t flags = param ? l->flags & ~FLAG_FROZEN : l->flags | FLAG_FROZEN;
      bool changed = flags != l->flags;
      l->flags = flags;
      // Refreshes when the label really was frozen, to catch up on broadcasts it ignored.
      // Unfreezing a live label does nothing.
      if (param && changed)
        Refresh(l);
      return 1;
    }
    case AGENT_LABEL_MSG_SET_FORMAT:
      for (int32_t code : {AGENT_LABEL_CHILD_NAME, AGENT_LABEL_CHILD_INFO})
        if (uint32_t line = Line(l, code))
          CtlTextMlSetFormat(line, (uint32_t)(uintptr_t)param);
      return 1;
    case AGENT_LABEL_MSG_SET_PLAYER: {
      uint32_t player = (uint32_t)(uintptr_t)param;
      Reset(l);
      // Both ids must be set before Refresh: the name comes from the player, the level and
      // professions from this agent.
      l->agentId = player ? s_services.playerAgent(player) : 0;
      l->playerId = player;
      Refresh(l);
      return 1;
    }
    case AGENT_LABEL_MSG_SET_NAME:
      // Written even while frozen. With no agent or player set, RefreshName returns early, so this
      // text stays until the next Reset.
      Show(Line(l, AGENT_LABEL_CHILD_NAME), (const char16_t *)param);
      return 1;
    case AGENT_LABEL_MSG_SET_INFO:
      if (auto *info = (const GmAgentInfo *)param)
        Show(Line(l, AGENT_LABEL_CHILD_INFO),
             GmAgentInfoText(info->level, info->primary, info->secondary));
      return 1;
    case UI_MSG_VIEW_CREATED:
      // The test for zero keeps a label without an agent from matching an id of 0. The broadcasts
      // break rather than return, so FrameDefProc sees them too.
      if (l->agentId && (uint32_t)(uintptr_t)param == l->agentId)
        Refresh(l);
      break;
    case UI_MSG_LEVEL:
    case UI_MSG_PROFESSIONS:
      if (l->agentId && rec && rec[0] == l->agentId)
        Refresh(l);
      break;
    case UI_MSG_NAME:
      // Professions and level are not affected, so the info line is left alone.
      if (l->agentId && rec && rec[0] == l->agentId)
        RefreshName(l);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

GmAgentLabelServices GmAgentLabelSetServices(const GmAgentLabelServices *services) {
  // Copied out before the change, so a caller can pass the result back later to undo it.
  GmAgentLabelServices previous = s_services;
  s_services = services ? *services : REAL_SERVICES;
  return previous;
}

const GmAgentLabelServices *GmAgentLabelDefaultServices() {
  return &REAL_SERVICES;
}
