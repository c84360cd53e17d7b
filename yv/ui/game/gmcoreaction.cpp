// Core actions and their drop-down menu.
#include "yv/ui/game/gmcoreaction.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frcontent.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmviewinput.h"

namespace {

enum : uint32_t {
  AGENT_TYPE_CHARACTER = 219,
  AGENT_TYPE_ITEM = 512,
  AGENT_TYPE_GADGET = 1024,
  CHAR_FLAG_DEAD = 0x10,
  CLASS_FLAG_4 = 0x10,
  ITEM_FLAG_WEAPON = 1u << 25,
  MAP_OUTPOST = 0,
  CALL_KIND_DEAD = 0,
  CALL_KIND_INTERACT = 3,
  CALL_KIND_TARGET = 10,
  CHILD_MENU = 0,
  STYLE_MENU = FRAME_STYLE_FILL_PARENT,

  TEXT_CALL_TARGET = 38888,
  TEXT_ATTACK = 38887,
  TEXT_TALK = 38890,
  TEXT_INTERACT = 38891,
  TEXT_NONE = 38889,
};

// Bits of a set of world actions.
constexpr uint32_t Bit(uint32_t action) {
  return 1u << action;
}

// The order for what is left once the default action has been taken. It holds all six world
// actions, which GmCoreActionBuildList relies on to empty its set.
const uint32_t DISPLAY_ORDER[] = {0, 3, 5, 1, 2, 4};
// Indexed by world action. Label picks the interact text itself, so that entry only keeps the
// others in position.
const uint32_t WORLD_TEXTS[CORE_WORLD_ACTIONS] = {TEXT_ATTACK, TEXT_INTERACT, 38892,
                                                  38893,       38894,         38895};

// ---- Services ----------------------------------------------------------------------

bool DefaultClassFlag4(uint32_t agent) {
  const CharCliCharacter *ch = CharCliCharacterGet(agent);
  if (!ch)
    return false;
  // A non-zero override replaces the base class in the flag lookup.
  uint32_t classId = ch->classOverride ? ch->classOverride : ch->baseClass;
  return (AvCharServ().classFlags(classId) & CLASS_FLAG_4) != 0;
}

void DefaultWorld5(uint32_t agent, bool callOut) {
  CharCliActionWorld5(agent, callOut ? 1u : 0u);
}

const GmCoreActionServices DEFAULT_SERVICES = {
    .agentValid = AvValidate,
    .observing = MissionCliIsObserver,
    .controlledAgent = CharCliAgentGetControlled,
    .agentType = AvGetType,
    .charFlags = AvGetCharFlags,
    .allegiance = AvGetCharAllegiance,
    .classFlag4 = DefaultClassFlag4,
    .inOutpost = [] { return MissionCliGetMap() == MAP_OUTPOST; },
    .playerId = AvGetCharPlayerId,
    .weaponFlag = GmCoreActionHasWeaponFlag,
    .callOutHeld = GmChatIsCallTargetKeyDown,
    .autoTarget = AvGetAutoTarget,
    .setTarget = AvSetTarget,
    .attack = CharCliActionAttack,
    .interact = CharCliActionInteract,
    .walkTo = [](uint32_t agent) { GmViewInputServices().walkTo(agent); },
    .world2 = CharCliActionWorld2,
    .world3 = CharCliActionWorld3,
    .world5 = DefaultWorld5,
    .callTarget = CharCliCallTarget,
};
// Starts as a copy of the defaults, so each entry can be called before GmCoreActionSetServices has
// run.
GmCoreActionServices s_svc = DEFAULT_SERVICES;

bool IsCharacter(uint32_t agent) {
  return s_svc.agentType(agent) == AGENT_TYPE_CHARACTER;
}

bool IsDead(uint32_t agent) {
  return (s_svc.charFlags(agent) & CHAR_FLAG_DEAD) != 0;
}

// The world actions the agent offers, and the default among them.
uint32_t WorldSet(uint32_t agent, uint32_t *def) {
  // Interact is offered for every agent type, even an unlisted one, while the default starts as
  // none. An item ends with bits 1 and 5 set (0x22) and default 5.
  uint32_t set = Bit(CORE_WORLD_INTERACT);
  *def = CORE_WORLD_ACTIONS;
  switch (s_svc.agentType(agent)) {
    case AGENT_TYPE_CHARACTER:
      // Tested before allegiance, so a dead character of allegiance 2 or 3 offers interact and no
      // attack.
      if (IsDead(agent)) {
        *def = CORE_WORLD_INTERACT;
        break;
      }
      switch (s_svc.allegiance(agent)) {
        case 1:
        case 4:
        case 5:
          if (s_svc.inOutpost() && s_svc.classFlag4(agent)) {
            set |= Bit(2);
            *def = 2;
          } else {
            *def = CORE_WORLD_INTERACT;
          }
          break;
        case 2:
        case 3:
          // Without the weapon flag, attack is left out of the set as well as not being the
          // default.
          if (s_svc.weaponFlag()) {
            set |= Bit(CORE_WORLD_ATTACK);
            *def = CORE_WORLD_ATTACK;
          } else {
            *def = CORE_WORLD_INTERACT;
          }
          break;
        case 6:
          set |= Bit(2);
          *def = 2;
          break;
        // Other allegiances keep interact in the set but have no default, so a click on them maps
        // to CORE_WORLD_ACTIONS.
        default:
          break;
      }
      break;
    case AGENT_TYPE_ITEM:
      set |= Bit(5);
      *def = 5;
      break;
    case AGENT_TYPE_GADGET:
      set |= Bit(3);
      *def = 3;
      break;
    default:
      break;
  }
  return set;
}

// ---- Menu --------------------------------------------------------------------------

struct CoreAction {
  // The agent, the name and the two words are alternative targets: each set message clears all
  // four before it writes its own.
  uint32_t m_frameId;
  uint32_t agent;
  char16_t decodedName[CORE_ACTION_NAME_CHARS];
  uint32_t wordA;
  uint32_t wordB;
};

uint32_t Menu(const CoreAction *c) {
  // The menu is looked up by child code each time instead of being stored; callers treat 0 as no
  // menu.
  return FrameGetChild(c->m_frameId, CHILD_MENU);
}

void ClearTarget(CoreAction *c) {
  c->agent = 0;
  c->decodedName[0] = 0;
  c->wordA = 0;
  c->wordB = 0;
}

void TargetChanged(CoreAction *c) {
  if (uint32_t menu = Menu(c))
    FrameSendMessage(menu, UI_DROPMENU_MSG_REFILL, nullptr, nullptr);
}

uint32_t Label(uint32_t action, uint32_t agent) {
  if (action == CORE_ACTION_CALL_TARGET)
    return TEXT_CALL_TARGET;
  // Expects calling out or an action from 24 to 29, since the result indexes WORLD_TEXTS
  // unchecked. Action 27 becomes world action 3 and text 38893.
  uint32_t world = action - CORE_ACTION_WORLD_FIRST;
  if (world == CORE_WORLD_INTERACT)
    return IsCharacter(agent) && !IsDead(agent) ? TEXT_TALK : TEXT_INTERACT;
  return WORLD_TEXTS[world];
}

void Fill(CoreAction *c) {
  uint32_t menu = Menu(c);
  if (!menu)
    return;
  TArray<uint32_t> actions(CORE_ACTIONS);
  // A target set by name or word leaves the agent at 0, so the list comes back empty and the
  // disabled entry below is shown.
  GmCoreActionBuildList(&actions, c->agent);
  for (uint32_t i = 0; i < actions.Count(); ++i) {
    UiCtlDropMenuEntry entry = {actions[i],
                                {nullptr, nullptr, nullptr, TextEncodeId(Label(actions[i], c->agent))}};
    FrameSendMessage(menu, UI_DROPMENU_MSG_ADD_ENTRY, &entry, nullptr);
  }
  if (!actions.Count()) {
    // CORE_ACTION_NONE equals CORE_ACTIONS and would fail the range assertion in Execute, so the
    // entry is added disabled.
    UiCtlDropMenuEntry entry = {CORE_ACTION_NONE, {nullptr, nullptr, nullptr, TextEncodeId(TEXT_NONE)}};
    FrameSendMessage(menu, UI_DROPMENU_MSG_ADD_DISABLED_ENTRY, &entry, nullptr);
  }
}

void Execute(CoreAction *c, uint32_t action) {
  ASSERT_MSG(action < CORE_ACTIONS, "action < CORE_ACTIONS");
  if (action == CORE_ACTION_CALL_TARGET) {
    // Death is asked only about a valid agent; in any other case the call goes out as
    // CALL_KIND_TARGET.
    bool known = c->agent && s_svc.agentValid(c->agent);
    s_svc.callTarget(known && IsDead(c->agent) ? CALL_KIND_DEAD : CALL_KIND_TARGET, c->agent);
    return;
  }
  if (action >= CORE_ACTION_WORLD_FIRST && action < CORE_ACTION_WORLD_TERM) {
    // The target may have gone while the menu was open.
    if (!c->agent || !s_svc.agentValid(c->agent))
      return;
    // Passing false lets a held call-out key call the target out for menu choices too.
    GmCoreActionExecuteWorld(action - CORE_ACTION_WORLD_FIRST, c->agent, false);
    return;
  }
  // Reached by numbers below CORE_ACTIONS that have no meaning here, such as 4 or 30.
  ASSERT_MSG(false, "No valid case for switch variable 'action'");
}

// The button's art: plain quads by the parts it asks for.
int32_t ButtonArtProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CONTENT_REQUEST) {
    static const uint32_t COLORS[] = {0xff404040, 0xff808080, 0x80ffffff, 0x808080ff, 0x8080ff80};
    auto *request = (FrameContentRequest *)param;
    // Kinds 1 to 5 map to COLORS[kind - 1], so kind 3 gets 0x80ffffff. The range test guards the
    // index, and other kinds go to the default procedure.
    if (request && request->kind >= 1 && request->kind <= 5) {
      FrameContentAddRect(hdr->frameId, request->rect, COLORS[request->kind - 1], 0,
                          request->layer, request->model);
      return 1;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

void Create(const FrameMsgHdr *hdr) {
  CoreAction *c = CtlRecordCreate<CoreAction>(hdr);
  if (!c)
    return;
  // Menu finds its child through this id, so it is set before anything can ask for the menu.
  c->m_frameId = hdr->frameId;
  ClearTarget(c);
  UiCtlDropMenuCreate create = {nullptr, nullptr};
  uint32_t menu =
      FrameCreate(hdr->frameId, STYLE_MENU, CHILD_MENU, UiCtlDropMenuProc, &create, nullptr);
  // Stays 0 if the menu was not created or does not answer, and then no art class is added.
  uint32_t button = 0;
  if (menu)
    FrameSendMessage(menu, UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
  if (button)
    FrameAddClass(button, ButtonArtProc, 0);
}

}  // namespace

const GmCoreActionServices &GmCoreActionSvc() {
  return s_svc;
}

void GmCoreActionSetServices(const GmCoreActionServices *services) {
  // Each call starts again from the defaults, so overrides do not add up: replacing attack in one
  // call and interact in the next leaves attack at its default.
  s_svc = DEFAULT_SERVICES;
  if (!services)
    return;
#define KEEP(member)          \
  if (services->member)       \
    s_svc.member = services->member;
  KEEP(agentValid) KEEP(observing) KEEP(controlledAgent) KEEP(agentType) KEEP(charFlags)
  KEEP(allegiance) KEEP(classFlag4) KEEP(inOutpost) KEEP(playerId) KEEP(weaponFlag)
  KEEP(callOutHeld) KEEP(autoTarget) KEEP(setTarget) KEEP(attack) KEEP(interact) KEEP(walkTo)
  KEEP(world2) KEEP(world3) KEEP(world5) KEEP(callTarget)
#undef KEEP
}

const GmCoreActionServices *GmCoreActionDefaultServices() {
  return &DEFAULT_SERVICES;
}

bool GmCoreActionHasWeaponFlag() {
  // Each lookup runs only if the one before gave something, so a missing inventory, item or data
  // record ends in false.
  uint32_t inventory = ItemCliGetPlayerInventoryId();
  uint32_t shown = 0;
  uint32_t item = inventory ? ItemCliGetEquippedItem(inventory, 0, &shown) : 0;
  const ItemCliData *data = item ? ItemCliGetData(item) : nullptr;
  if (!data || !(data->flags & ITEM_FLAG_WEAPON))
    return false;
  uint32_t player = s_svc.controlledAgent();
  // With no controlled agent there is no bundle to ask about, and the weapon flag alone decides.
  return !player || !CharCliAgentGetBundle(player);
}

uint32_t GmCoreActionGetDefault(uint32_t agent) {
  uint32_t def = CORE_WORLD_ACTIONS;
  // Uses the same rules as the menu list, so a click and the first world entry agree whenever
  // there is a default.
  WorldSet(agent, &def);
  return def;
}

void GmCoreActionBuildList(TArray<uint32_t> *actions, uint32_t agent) {
  // Emptied first, so a zero or invalid agent, or an observer, leaves an empty list and not the
  // previous one.
  actions->SetCount(0);
  if (!agent || !s_svc.agentValid(agent) || s_svc.observing())
    return;
  uint32_t player = s_svc.controlledAgent();
  // The player's own agent, or any target while the player is dead, can only be called out.
  if (agent == player || (player && IsDead(player))) {
    actions->Add(CORE_ACTION_CALL_TARGET);
    return;
  }
  uint32_t def = CORE_WORLD_ACTIONS;
  uint32_t set = WorldSet(agent, &def);
  // Trade is added here and not in WorldSet, so it is never the default action.
  if (s_svc.playerId(agent) && s_svc.allegiance(agent) != 3)
    set |= Bit(CORE_WORLD_TRADE);
  // Each pass moves one action from the set to the list: the default while it is still there, then
  // the first match in DISPLAY_ORDER. Bits 1, 2 and 4 with default 2 give 26, 25, 28, and calling
  // out (3) follows.
  while (set) {
    uint32_t chosen = CORE_WORLD_ACTIONS;
    if (def < CORE_WORLD_ACTIONS && (set & Bit(def))) {
      chosen = def;
    } else {
      for (uint32_t w : DISPLAY_ORDER)
        if (set & Bit(w)) {
          chosen = w;
          break;
        }
    }
    set &= ~Bit(chosen);
    actions->Add(CORE_ACTION_WORLD_FIRST + chosen);
  }
  actions->Add(CORE_ACTION_CALL_TARGET);
}

void GmCoreActionExecuteWorld(uint32_t action, uint32_t agent, bool noCallOut) {
  ASSERT_MSG(action < CORE_WORLD_ACTIONS, "action < WORLD_ACTIONS");
  ASSERT_MSG(s_svc.agentValid(agent), "AvValidate(agentId)");
  // Repeats both assertions as plain tests, so nothing is done with a bad action or agent if
  // execution continues past them.
  if (action >= CORE_WORLD_ACTIONS || !s_svc.agentValid(agent))
    return;
  // The key is read once, before any action runs, so one request sees one answer.
  bool callOut = !noCallOut && s_svc.callOutHeld();
  switch (action) {
    case CORE_WORLD_ATTACK:
      s_svc.attack(agent, callOut);
      // Attacking the automatic target also makes it the set target; attacking another agent
      // leaves the target as it was.
      if (agent == s_svc.autoTarget())
        s_svc.setTarget(agent);
      break;
    case CORE_WORLD_INTERACT:
      // Only a living character is interacted with; dead ones, items and gadgets are walked to.
      // Neither service takes a call-out flag, so the call is sent separately below.
      if (IsCharacter(agent) && !IsDead(agent))
        s_svc.interact(agent);
      else
        s_svc.walkTo(agent);
      if (callOut)
        s_svc.callTarget(CALL_KIND_INTERACT, agent);
      break;
    case 2:
      s_svc.world2(agent, callOut);
      break;
    case 3:
      s_svc.world3(agent, callOut);
      break;
    case CORE_WORLD_TRADE:
      // The agent id travels in the pointer argument itself, so receivers must read it as a number
      // and not dereference it. The call-out key has no effect on trade.
      FrameBroadcastMessage(UI_MSG_TRADE_WITH, (void *)(uintptr_t)agent, nullptr);
      break;
    case 5:
      s_svc.world5(agent, callOut);
      break;
  }
}

int32_t GmCoreActionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Handled before the record lookup because the record does not exist until Create has run.
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  CoreAction *c = CtlRecordGet<CoreAction>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // Falls through to the default procedure after the record is gone, so c must not be used
      // past this point.
      CtlRecordDestroy<CoreAction>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // Notifications from other children, or during destruction, go to the default procedure, so
      // a closing menu cannot start an action.
      if (!rec || rec->childCode != CHILD_MENU || FrameIsDestroying(hdr->frameId))
        break;
      if (rec->notifyId == UI_DROPMENU_NOTIFY_FILL)
        Fill(c);
      else if (rec->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
        Execute(c, (uint32_t)(uintptr_t)rec->a);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired) {
        *measure->desired = {0, 0};
        if (uint32_t menu = Menu(c))
          FrameMeasure(measure->desired, menu, {measure->availWidth, measure->availHeight});
      }
      return 1;
    }
    case CORE_ACTION_MSG_SET_AGENT: {
      uint32_t agent = (uint32_t)(uintptr_t)param;
      // Zero is allowed and clears the target; only a non-zero id has to be valid.
      ASSERT_MSG(!agent || s_svc.agentValid(agent), "AvValidate(agentId)");
      ClearTarget(c);
      c->agent = agent;
      TargetChanged(c);
      return 1;
    }
    case CORE_ACTION_MSG_SET_NAME: {
      auto *name = (const char16_t *)param;
      ClearTarget(c);
      if (name && name[0]) {
        uint32_t length = StrLen(name);
        ASSERT_MSG(length < CORE_ACTION_NAME_CHARS,
                   "StrLen(decodedName) < arrsize(m_target.decodedName)");
        // Too long a name is cut if execution passes the assertion: of 25 units, 19 are kept and
        // the twentieth place holds the terminator.
        if (length >= CORE_ACTION_NAME_CHARS)
          length = CORE_ACTION_NAME_CHARS - 1;
        memcpy(c->decodedName, name, length * sizeof(char16_t));
        c->decodedName[length] = 0;
      }
      TargetChanged(c);
      return 1;
    }
    case CORE_ACTION_MSG_SET_WORD_A:
    case CORE_ACTION_MSG_SET_WORD_B:
      // Both messages share this code, and clearing first means that setting one word zeroes the
      // other.
      ClearTarget(c);
      (hdr->msgId == CORE_ACTION_MSG_SET_WORD_A ? c->wordA : c->wordB) =
          (uint32_t)(uintptr_t)param;
      TargetChanged(c);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
