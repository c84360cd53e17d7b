// The game view's command keys: windows, targets, the party, heroes and
// pets, name display, and a game master's tools.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frform.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "engine/model/mdlmat.h"
#include "engine/model/model.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/charcli.h"
#include "yv/chat/chat.h"
#include "yv/party/cli/partycli.h"
#include "yv/const/const.h"
#include "yv/agentview/avapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmviewinput_internal.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/game/gmwalk.h"

namespace {

// Turns key presses and releases into actions of the game view. GmViewKeyDown offers a press to
// one handler after another, and the first that takes it ends the search; CommandKeyDown comes
// last and maps key numbers to dialogs, slots and targets. Several keys work only while held, so
// GmViewKeyUp must undo what the press changed. The name display is kept as view flags that reach
// the host only through GmViewApplyNameDisplay. GmViewInputBindKeys registers the keys and has to
// run again whenever the fly camera is switched.
enum : uint32_t {
  MOD_CTRL = 2,
  MOD_SHIFT = 4,
  MOD_ALL = 7,
  MOD_GAME_MASTER = MOD_CTRL | MOD_SHIFT,

  KEY_FLAGS_COMMAND = 4,
  KEY_FLAGS_GAME_MASTER = 41,
  KEY_FLAGS_QUICK_TOGGLE = 5,

  TARGET_FILTER_GAME = 8200,
  TARGET_FILTER_ELSEWHERE = 0x2000001,
  NEAREST_FILTER_GAME_OBSERVER = 0x8000093,
  NEAREST_FILTER_GAME = 0xa000093,
  NEAREST_FILTER_ELSEWHERE = 160,
  SPIRIT_FILTER = 0x1000600,
  NAMES_A_ELSEWHERE = 1696,
  NAMES_A_GAME_OBSERVER = 0x8000693,
  NAMES_A_GAME = 0xa000693,

  PREF_CONCISE_SKILLS = 50,
  PREF_NAMES_A = 89,
  PREF_NAMES_B = 90,

  // Dialogs of the floating dialog table.
  DIALOG_ATTRIBUTES = 8,
  DIALOG_DECK = 10,
  DIALOG_FRIENDS = 13,
  DIALOG_GUILD = 14,
  DIALOG_HELP = 16,
  DIALOG_INVENTORY = 17,
  DIALOG_INV_AGGREGATE = 19,
  DIALOG_MAP = 23,
  DIALOG_OBSERVE = 26,
  DIALOG_MINIONS = 28,
  DIALOG_PARTY_SEARCH = 29,
  DIALOG_PVP_ITEMS = 38,
  DIALOG_QUEST = 39,
  DIALOG_SCORE = 41,
  DIALOG_CODE_FIRST = 18,

  START_MENU_STOP_OBSERVING = 11,

  // Messages to the view's own windows.
  WEAPON_BAR_SELECT = 70,
  WEAPON_BAR_NEXT = 71,
  CHAT_COLLAPSE = 70,
  CHAT_FOCUS_LINE = 71,
  CHAT_IS_COLLAPSED = 72,
  CHAT_EXPAND = 73,
  CHAT_OPEN = 74,
  CHAT_WHISPER = 75,
  INVENTORY_SHOW_BAG = 72,
  START_MENU_BAR_OPEN = 81,
  COMPASS_PLACE_FLAG = 74,
  COMPASS_CANCEL_FLAGS = 75,
  COMPASS_FLAG_CANCEL = 8,

  HERO_NONE = 38,
  HERO_SKILL_SLOTS = 8,
  SKILL_LINES_FIRST = 0x10000023,
  SKILL_LINES_LAST = 0x10000027,
  STATE_EFFECT_PRESETS = 9,
  GM_START_POINT_LAYER = 1,
  CHAPTER_NO_BAG_KEYS = 5,
  DEV_SOUND_DLG_FLAGS = 65,
};
constexpr float GM_RAY_LENGTH = 25000.0f;
// The path debug walls: translucent red.
constexpr uint32_t GM_PATH_DEBUG_COLOR = 0x60ff0000;

// A game master's keys, bound beside the command keys.
constexpr uint32_t GAME_MASTER_KEYS[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                                         33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};
// The one game master key whose registration flags change while it is held; QuickToggle and
// GmViewInputBindKeys must agree on which set is in force.
constexpr uint32_t GM_KEY_QUICK_TOGGLE = 68;

// Keys that toggle a floating dialog.
struct DialogKey {
  uint32_t key;
  uint32_t dialog;
};
// Searched before the other command keys, and a match ends the handling. A key added here would
// therefore hide any range or case in CommandKeyDown with the same number.
constexpr DialogKey DIALOG_KEYS[] = {
    {138, DIALOG_ATTRIBUTES}, {139, DIALOG_INVENTORY}, {142, DIALOG_QUEST},
    {143, DIALOG_DECK},       {182, DIALOG_MAP},       {184, DIALOG_INV_AGGREGATE},
    {185, DIALOG_FRIENDS},    {186, DIALOG_GUILD},     {189, DIALOG_SCORE},
    {228, DIALOG_HELP},       {253, DIALOG_MINIONS},
};

// The hero skill keys: a row of eight per commander.
constexpr uint32_t HERO_SKILL_ROWS[DLG_AGENT_COMMANDERS] = {229, 237, 245, 262, 270, 278, 286};

// These three keep their values for as long as the program runs, so the tools continue from where
// they were left, even on another map.
uint32_t s_gmStartPoint;
uint32_t s_gmStatePreset;
bool s_gmFullDetail;

const GmViewServices &Svc() {
  return GmViewSvc();
}
const GmViewInputHost &Host() {
  return GmViewInputServices();
}
bool InGameMap() {
  return Svc().mapKind() == GM_MAP_GAME;
}

// Sends a message to a child and returns that child, or 0 if it does not exist, in which case
// nothing is sent. The value travels as the pointer itself, and extra is where the child may write
// a reply.
uint32_t Tell(uint32_t view, int32_t code, uint32_t msgId, uintptr_t value, void *extra = nullptr) {
  uint32_t child = FrameGetChild(view, code);
  if (child)
    FrameSendMessage(child, msgId, (void *)value, extra);
  return child;
}

void Toggle(uint32_t view, uint32_t dialog) {
  GmViewDialogToggle(view, dialog, nullptr);
}

// Changes only the view's flags. Nothing shows until GmViewApplyNameDisplay turns them into a
// mask.
void SetNameGroup(uint32_t flag, bool on) {
  GmViewSetFlags(flag, on);
}

// The id is a player number for PARTY_MEMBER_PLAYER and an agent id for any other kind, so the
// kind also chooses the message.
void SelectBroadcast(uint32_t kind, uint32_t id) {
  UiMsgGameSelect select = {UiMsgGameSelect::FLAG_NO_INTERACT, id};
  FrameBroadcastMessage(kind == PARTY_MEMBER_PLAYER ? UI_MSG_GAME_SELECT_PLAYER : UI_MSG_GAME_SELECT,
                        &select, nullptr);
}

void HeroSkillKey(uint32_t commander, uint32_t slot) {
  // Only hero ids 1 to 37 get through; 0 is an empty commander slot and HERO_NONE is the upper
  // limit.
  uint32_t hero = Host().commanderHero(commander);
  if (!hero || hero >= HERO_NONE)
    return;
  uint32_t agent = Host().heroAgent(hero);
  if (!agent || !Host().skillInSlot(agent, slot))
    return;
  // While key 208 is held, the slot is toggled instead of used, and this works on any map. Without
  // it the key acts only on a game map, where pressing the key of an active slot cancels that
  // skill.
  if (GmViewGetFlags() & GM_VIEW_FLAG_NO_INTERACT)
    Host().heroToggleSkill(agent, slot);
  else if (InGameMap())
    Host().skillSlotActive(agent, slot) ? Host().heroCancelSkill(agent, slot)
                                        : Host().heroUseSkill(agent, slot, Host().getTarget());
}

void CommanderToggle(uint32_t slot) {
  uint32_t hero = Host().commanderHero(slot);
  if (hero)
    FrameBroadcastMessage(GM_MSG_HERO_COMMANDER_TOGGLE, (void *)(uintptr_t)hero, nullptr);
}

// A key on an agent without a pet asks for nothing.
void PetCommanderToggle(uint32_t owner) {
  uint32_t pet = owner ? Host().petOf(owner) : 0;
  if (pet)
    FrameBroadcastMessage(GM_MSG_PET_COMMANDER_TOGGLE, (void *)(uintptr_t)pet, nullptr);
}

// Closes the template window of this kind if one is open, otherwise opens it. Kinds 2 to 6 come
// from keys 209 to 213.
void TemplateKey(uint32_t kind) {
  GmViewTemplateQuery query = {kind, 0};
  FrameBroadcastMessage(UI_MSG_TEMPLATE_QUERY, &query, nullptr);
  // Read straight after the broadcast, so this relies on an open window filling in the answer
  // before the broadcast returns.
  if (query.answered) {
    FrameBroadcastMessage(UI_MSG_TEMPLATE_HIDE, (void *)(uintptr_t)kind, nullptr);
    return;
  }
  uint32_t agent = Svc().controlledAgent();
  uint32_t words[2];
  switch (kind) {
    case 2:
    case 3:
      // Kinds 2 and 3 share one message and differ in the first word, 1 or 0; kinds 5 and 6 do the
      // same below.
      words[0] = kind == 2 ? 1 : 0;
      words[1] = agent;
      FrameBroadcastMessage(UI_MSG_TEMPLATE_SKILLS, words, nullptr);
      break;
    case 4:
      words[0] = 2;
      FrameBroadcastMessage(UI_MSG_TEMPLATE_MANAGE, words, nullptr);
      break;
    case 5:
    case 6:
      words[0] = kind == 5 ? 1 : 0;
      words[1] = agent;
      FrameBroadcastMessage(UI_MSG_TEMPLATE_EQUIP, words, nullptr);
      break;
  }
}

void PlaceFlag(uint32_t view, uint32_t flag) {
  Tell(view, CONTROL_COMPASS, COMPASS_PLACE_FLAG, flag);
}

// The cursor's ray through the world, as far as the game master looks.
void PickPropAtCursor(uint32_t view) {
  float origin[3], direction[3];
  if (!MapIsCreated() || !GmViewCursorRay(view, origin, direction)) {
    LogMsgA(0, "No prop intersection found");
    return;
  }
  // Goes in as the longest reach of the pick and is passed by address, so it must be set before
  // the call.
  float distance = GM_RAY_LENGTH;
  uint32_t prop = 0;
  if (!MapPickProp(origin, direction, &distance, &prop)) {
    LogMsgA(0, "No prop intersection found");
    return;
  }
  if (const char16_t *name = MapGetPropName(prop)) {
    char utf8[256];
    size_t n = 0;
    // Stops one short of the buffer to leave room for the terminator, so at most 255 characters
    // are kept. Characters outside ASCII become a question mark.
    for (; name[n] && n + 1 < sizeof utf8; ++n)
      utf8[n] = name[n] < 0x80 ? (char)name[n] : '?';
    utf8[n] = 0;
    LogMsgA(0, "Intersection with prop file \"%s\" found", utf8);
  } else {
    LogMsgA(0, "Intersection with prop file 0x%x found", prop);
  }
}

// Called once on press and once on release. It flips the preference rather than setting it, so the
// calls must come in pairs: a preference of 1 becomes 0 on engaging and 1 again on release.
void QuickToggle(uint32_t view, bool engage) {
  LogMsgA(0, engage ? "Engaging quick-toggle of concise skill descriptions."
                    : "Disengaging quick-toggle of concise skill descriptions.");
  Host().prefSetFlag(PREF_CONCISE_SKILLS, Svc().prefFlag(PREF_CONCISE_SKILLS) ? 0 : 1);
  GmViewSetFlags(GM_VIEW_FLAG_CONCISE_SKILLS, engage);
  // The key is unbound with the flags it currently has and bound with the other set. On engaging
  // that means 41 out and 5 in, and on release the reverse.
  FrameUnregisterKey(view, GM_KEY_QUICK_TOGGLE, engage ? KEY_FLAGS_GAME_MASTER : KEY_FLAGS_QUICK_TOGGLE);
  FrameRegisterKey(view, GM_KEY_QUICK_TOGGLE, engage ? KEY_FLAGS_QUICK_TOGGLE : KEY_FLAGS_GAME_MASTER);
}

void ToggleDevDialog(uint32_t view, int32_t code) {
  // If the dialog was open, destroying it is the whole toggle; only when there was none is a new
  // one made.
  if (GmViewDestroyChild(view, code))
    return;
  uint32_t dialog = GmViewCreateChild(view, code, 0, code == CONTROL_DEV_TEXT ? u"DevText" : nullptr,
                                      nullptr);
  if (!dialog)
    return;
  if (code == CONTROL_DEV_SOUND)
    FrameAddClass(dialog, UiCtlDlgProc, DEV_SOUND_DLG_FLAGS);
  else
    FrameSetFormName(dialog, u"GmView-Dialog");
}

// The game master's tools; true when the key was one of them.
bool GameMasterKeyDown(uint32_t view, uint32_t key, uint32_t modifiers) {
  ASSERT_MSG(Host().gameMaster(), "MissionCliIsGameMaster()");
  // Control and shift must both be down and the remaining modifier bit clear: a masked value of 6
  // passes, while 2, 4 and 7 are left to the ordinary keys.
  if ((modifiers & MOD_ALL) != MOD_GAME_MASTER)
    return false;
  switch (key) {
    case 26:
    case 27: {
      uint32_t count = MapIsCreated() ? MapGetStartPointCount(GM_START_POINT_LAYER) : 0;
      // A map without start points would make the remainder below divide by zero.
      if (count) {
        // Stepping back adds count - 1 so that the unsigned index never drops below zero. With
        // five points, going back from 0 gives (0 + 4) % 5 = 4. The remainder also brings an index
        // left from a larger map into range.
        s_gmStartPoint = (s_gmStartPoint + (key == 27 ? 1 : count - 1)) % count;
        GmWalkPingStartPoint(s_gmStartPoint);
      }
      break;
    }
    case 33:
      MapToggleVisDataHeights();
      break;
    case 35:
      ModelSetMaterialVariant(ModelGetMaterialVariant() ? 0 : 1);
      break;
    case 39:
      MapCyclePropVisMode();
      break;
    case 69:
      break;  // taken, with nothing to do
    case 75:
      MapToggleTerrainDebug();
      break;
    case 79:
      MapShowOcclusionPlanes();
      break;
    case 80:
      MapTogglePathDebug(GM_PATH_DEBUG_COLOR);
      break;
    case 34:
      // One flag drives both settings so that full detail and disabled impostors switch together.
      s_gmFullDetail = !s_gmFullDetail;
      ModelForceFullDetail(s_gmFullDetail ? 1 : 0);
      ModelDisableImpostors(s_gmFullDetail ? 1 : 0);
      break;
    case 36:
      ToggleDevDialog(view, CONTROL_DEV_SOUND);
      break;
    case 37:
      ToggleDevDialog(view, CONTROL_DEV_TEXT);
      break;
    case 38: {
      // Nine presets at full strength, then the effect fades out.
      CharCliChatRatio effect = {s_gmStatePreset, 1.0f};
      // Steps 0 to 8 send that preset at strength 1. Step 9 sends strength 0 instead, and (9 + 1)
      // % 10 then starts over at 0.
      if (s_gmStatePreset >= STATE_EFFECT_PRESETS)
        effect = {0, 0.0f};
      s_gmStatePreset = (s_gmStatePreset + 1) % (STATE_EFFECT_PRESETS + 1);
      FrameSendMessage(view, GM_MSG_STATE_EFFECT, &effect, nullptr);
      break;
    }
    case 40:
      if (HGrDevice device = FrameSystemGetDevice())
        GrDeviceSetDebugMode(device, GrDeviceGetDebugMode(device) ? 0 : 1);
      break;
    case 41:
      Host().sendChatText(u"/.write");
      break;
    case 42:
      PickPropAtCursor(view);
      break;
    case 65:
      AvSaveLog();
      break;
    case GM_KEY_QUICK_TOGGLE:
      // A further press while the toggle is engaged must not flip the preference a second time, or
      // the release would leave it reversed.
      if (!(GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_SKILLS))
        QuickToggle(view, true);
      break;
    case 70:
      // The camera mode changes before the keys are bound again, because GmViewInputBindKeys adds
      // the camera's keys only while fly mode is on. Dropping all keys first removes them when it
      // is off.
      GmCamSetMode(CAM_MODE_FLY, !GmCamGetMode(CAM_MODE_FLY));
      FrameUnregisterAllKeys(view);
      GmViewInputBindKeys(view);
      break;
    case 76: {
      bool on = !(GmViewGetFlags() & GM_VIEW_FLAG_SKILL_LINES);
      GmViewSetFlags(GM_VIEW_FLAG_SKILL_LINES, on);
      // The view listens to these five messages only while the flag is set, so the registration
      // has to change along with it.
      for (uint32_t msg = SKILL_LINES_FIRST; msg <= SKILL_LINES_LAST; ++msg)
        on ? FrameRegisterMessage(view, msg) : FrameUnregisterMessage(view, msg);
      break;
    }
    case 83:
      AgentSyncAll();
      break;
    case 84: {
      float point[2];
      GmViewGetHoverPoint(point);
      GmWalkPingAtCursor(point);
      break;
    }
    case 86:
      if (MapIsCreated())
        MapSetPref(MAP_PREF_VIS_DEBUG, MapGetPref(MAP_PREF_VIS_DEBUG) ? 0 : 1);
      break;
    case 90:
      Host().sendChatText(u"/.hotkey 1 4");
      break;
    default:
      return false;
  }
  return true;
}

// Command keys of start-menu items are ignored while none of their items
// can run here.
bool StartMenuKeyBlocked(uint32_t key) {
  uint32_t count = 0;
  bool matched = false;
  // The count serves as the search position between calls and must start at 0. One item that can
  // run is enough to let the key through, and a key that belongs to no item is not blocked.
  for (uint32_t item = GmStartMenuFindItemByKey(key, &count); item < START_MENU_ITEMS;
       item = GmStartMenuFindItemByKey(key, &count)) {
    if (GmViewDialogSvc().startMenuCanRun(item))
      return false;
    matched = true;
  }
  return matched;
}

bool DialogKeyDown(uint32_t view, uint32_t key) {
  for (const DialogKey &entry : DIALOG_KEYS)
    if (entry.key == key) {
      Toggle(view, entry.dialog);
      return true;
    }
  return false;
}

void ChatKey(uint32_t view, uint32_t key, uint32_t modifiers) {
  switch (key) {
    case 136: {
      // Without control the key opens the chat and then focuses its line. With control it starts a
      // whisper, but only to a targeted character that belongs to a player with a known name.
      if (!(modifiers & MOD_CTRL)) {
        Tell(view, CONTROL_CHAT, CHAT_OPEN, 0);
        Tell(view, CONTROL_CHAT, CHAT_FOCUS_LINE, 0);
        break;
      }
      uint32_t target = Host().getTarget();
      uint32_t player = target && Host().agentValid(target) ? Host().agentPlayerId(target) : 0;
      if (player && Svc().agentType(target) == GM_AGENT_TYPE_CHARACTER)
        if (const char16_t *name = CharCliPlayerGetName(player))
          Tell(view, CONTROL_CHAT, CHAT_WHISPER, (uintptr_t)name);
      break;
    }
    case 190:
      Tell(view, CONTROL_CHAT, CHAT_OPEN, 0);
      if (const char16_t *name = ChatGetReplyName())
        Tell(view, CONTROL_CHAT, CHAT_WHISPER, (uintptr_t)name);
      break;
    case 161: {
      uint32_t collapsed = 0;
      // The collapsed state has meaning only if the chat window exists to answer, so the result of
      // Tell is tested first.
      if (Tell(view, CONTROL_CHAT, CHAT_IS_COLLAPSED, 0, &collapsed))
        Tell(view, CONTROL_CHAT, collapsed ? CHAT_EXPAND : CHAT_COLLAPSE, 0);
      break;
    }
  }
}

// Tries the dialog table first, then runs of consecutive keys whose offset is a slot number, then
// single keys. A key from a run still reaches the switch below, so the runs and the cases must not
// share numbers.
void CommandKeyDown(uint32_t view, uint32_t key, uint32_t modifiers) {
  bool shift = (modifiers & MOD_SHIFT) != 0;
  bool observing = Svc().isObserving();
  const GmViewInputHost &h = Host();
  uint32_t filter = GmViewTargetFilter();
  if (DialogKeyDown(view, key))
    return;
  if (key >= 129 && key <= 132) {
    Tell(view, CONTROL_WEAPON_BAR, WEAPON_BAR_SELECT, key - 129);
  } else if (key >= 150 && key <= 157) {
    GmViewSelectPartyMember(key - 150);
  } else if (key >= 198 && key <= 201) {
    // Continues the party keys: 150 to 157 give members 0 to 7, and 198 - 190 = 8 carries on up to
    // member 11.
    GmViewSelectPartyMember(key - 190);
  } else if (key >= 164 && key <= 171) {
    uint32_t controlled = Svc().controlledAgent();
    if (controlled)
      h.skillUseHotKey(controlled, key - 164);
  } else if (key >= 214 && key <= 217) {
    PlaceFlag(view, key - 214);
  } else if (key >= 258 && key <= 261) {
    // Flags 4 to 7, following 0 to 3 from keys 214 to 217. The next value, 8, is
    // COMPASS_FLAG_CANCEL, so this run cannot be extended.
    PlaceFlag(view, key - 254);
  } else if (key >= 220 && key <= 222) {
    CommanderToggle(key - 220);
  } else if (key >= 294 && key <= 297) {
    // Commander slots 3 to 6, since 294 - 291 = 3; the first three slots have keys 220 to 222.
    CommanderToggle(key - 291);
  } else if (key >= 224 && key <= 226) {
    // Goes from commander slot to hero, from hero to agent, and from that agent to its pet.
    PetCommanderToggle(h.heroAgent(h.commanderHero(key - 224)));
  } else if (key >= 254 && key <= 257) {
    PetCommanderToggle(h.heroAgent(h.commanderHero(key - 251)));
  } else if (key >= 178 && key <= 181) {
    // Acts only while the inventory is closed. The window is opened first because the bag message
    // needs an existing child to receive it.
    if (!FrameGetChild(view, DIALOG_CODE_FIRST + DIALOG_INVENTORY) &&
        Svc().missionChapter() != CHAPTER_NO_BAG_KEYS) {
      GmViewDialogShow(view, DIALOG_INVENTORY, true, nullptr);
      Tell(view, DIALOG_CODE_FIRST + DIALOG_INVENTORY, INVENTORY_SHOW_BAG, key - 178);
    }
  } else if (key >= 209 && key <= 213) {
    // Keys 209 and 212, which become kinds 2 and 5, work only for a PvP character; the other three
    // have no such condition.
    if ((key != 209 && key != 212) || h.pvpCharacter())
      TemplateKey(key - 207);
  } else {
    for (uint32_t commander = 0; commander < DLG_AGENT_COMMANDERS; ++commander) {
      uint32_t first = HERO_SKILL_ROWS[commander];
      // Each row covers eight keys, so key 239 lies in the second row, which starts at 237, and
      // means slot 2 of commander 1.
      if (key >= first && key < first + HERO_SKILL_SLOTS) {
        HeroSkillKey(commander, key - first);
        return;
      }
    }
  }
  switch (key) {
    case 128:
      GmViewInteract(h.getTarget(), 0, 0);
      break;
    case 204:
      GmViewInteract(h.getTarget(), 1, 0);
      break;
    case 134:
      Tell(view, CONTROL_WEAPON_BAR, WEAPON_BAR_NEXT, shift ? 0 : 1);
      break;
    case 133:
      GmViewDialogCloseAll(view);
      break;
    case 302:
      // The first press only clears a manual target together with the highlight. With no manual
      // target the same key closes the dialogs.
      if (h.getManualTarget()) {
        h.targetClear();
        h.setTarget(0);
        h.setHighlight(0);
      } else {
        GmViewDialogCloseAll(view);
      }
      break;
    case 136:
    case 161:
    case 190:
      ChatKey(view, key, modifiers);
      break;
    case 137:
      // While the key is held the group shows the opposite of its preference: names normally on
      // are hidden, and names normally off appear. GmViewKeyUp puts the preference back.
      SetNameGroup(GM_VIEW_FLAG_NAMES_A, !Svc().prefFlag(PREF_NAMES_A));
      GmViewApplyNameDisplay();
      break;
    case 148:
      SetNameGroup(GM_VIEW_FLAG_NAMES_B, !Svc().prefFlag(PREF_NAMES_B));
      GmViewApplyNameDisplay();
      break;
    case 304:
      // Turns both groups on whatever the preferences say; the release turns off only those whose
      // preference is off.
      SetNameGroup(GM_VIEW_FLAG_NAMES_A | GM_VIEW_FLAG_NAMES_B, true);
      GmViewApplyNameDisplay();
      break;
    case 191:
      if (Svc().mapKind() == GM_MAP_OUTPOST)
        Toggle(view, DIALOG_PARTY_SEARCH);
      else if (observing)
        GmViewPartyObserverToggle(view);
      else
        GmViewPartyToggle(view);
      break;
    case 194:
      if (observing)
        GmViewDialogRunStartMenu(view, START_MENU_STOP_OBSERVING);
      else
        Toggle(view, DIALOG_OBSERVE);
      break;
    case 218:
      if (h.pvpCharacter() && Svc().mapKind() == GM_MAP_OUTPOST)
        Toggle(view, DIALOG_PVP_ITEMS);
      break;
    case 303:
      Tell(view, CONTROL_START_MENU_BAR, START_MENU_BAR_OPEN, 0);
      break;
    case 144:
      GmCamSetReverseView(1);
      break;
    case 176:
      GmCamSetFreeLook(1);
      break;
    case 206:
      GmCamZoom(1);
      break;
    case 207:
      GmCamZoom(-1);
      break;
    case 301:
      // A manual target is kept. Without one the automatic target is adopted first, so that the
      // camera has the same agent to look at.
      if (!h.getManualTarget())
        h.setTarget(h.getAutoTarget());
      GmCamSetLookAtAgent(h.getTarget());
      break;
    case 147:
      h.targetNearest(filter);
      break;
    // Shift swaps the two directions, and key 158 is the mirror image of this one.
    case 149:
      (shift ? h.targetPrevious : h.targetNext)(filter);
      break;
    case 158:
      (shift ? h.targetNext : h.targetPrevious)(filter);
      break;
    case 300: {
      // A manual target that passes the filter moves on to the next one. Otherwise a fitting
      // automatic target is adopted, and failing that the nearest match is searched for.
      uint32_t manual = h.getManualTarget(), automatic = h.getAutoTarget();
      if (manual && AvFilterAgent(manual, filter))
        h.targetNext(filter);
      else if (automatic && AvFilterAgent(automatic, filter))
        h.setTarget(automatic);
      else
        h.targetNearest(filter);
      break;
    }
    case 305:
      h.targetScreenRight(filter);
      break;
    case 306:
      h.targetScreenLeft(filter);
      break;
    case 188:
      // The filter depends on the map, and on a game map observers use a different one from
      // players.
      h.targetNearest(!InGameMap() ? NEAREST_FILTER_ELSEWHERE
                      : observing  ? NEAREST_FILTER_GAME_OBSERVER
                                   : NEAREST_FILTER_GAME);
      break;
    case 195:
      h.targetNearest(SPIRIT_FILTER);
      break;
    case 196:
      (shift ? h.targetPrevious : h.targetNext)(SPIRIT_FILTER);
      break;
    case 197:
      (shift ? h.targetNext : h.targetPrevious)(SPIRIT_FILTER);
      break;
    case 227:
      h.setTarget(0);
      break;
    case 160: {
      uint32_t self = Svc().controlledAgent();
      if (h.agentValid(self))
        h.setTarget(self);
      break;
    }
    case 159:
      if (uint32_t agent = h.partyCalledAgent())
        SelectBroadcast(PARTY_MEMBER_AGENT, agent);
      break;
    case 202:
      // Shift reverses the direction here, and key 203 does the opposite, so each key can walk
      // both ways.
      GmViewSelectNextPartyMember(!shift);
      break;
    case 203:
      GmViewSelectNextPartyMember(shift);
      break;
    case 175:
      // One key stops everything in progress: the current action, the automatic run and a pending
      // flag placement on the compass.
      h.actionCancel();
      h.syncPosition();
      GmWalkCancelAutoRun();
      PlaceFlag(view, COMPASS_FLAG_CANCEL);
      break;
    case 219:
      Tell(view, CONTROL_COMPASS, COMPASS_CANCEL_FLAGS, 0);
      break;
    case 223:
      PetCommanderToggle(Svc().controlledAgent());
      break;
    case 205:
      h.dropBundle();
      break;
    case 208:
      // Stays set until the key is released; HeroSkillKey reads it to toggle a slot instead of
      // using it.
      GmViewModifyFlags(GM_VIEW_FLAG_NO_INTERACT, 0);
      break;
  }
}

}  // namespace

// The order of the tests is the order of priority. Game master tools work even during a cinematic
// or with the world map open, while ordinary command keys get through only when nothing earlier
// has claimed or blocked the press.
void GmViewKeyDown(uint32_t view, const FrameKeyRec *key) {
  uint32_t code = key->key;
  if (Host().gameMaster() && GameMasterKeyDown(view, code, key->modifiers))
    return;
  uint32_t taken = 0;
  // The flying camera comes before the cinematic test, so it can still be steered while one plays.
  if (GmCamGetMode(CAM_MODE_FLY)) {
    GmCamKeyDown(code, &taken);
    if (taken)
      return;
  }
  if (Svc().cinematicPlays())
    return;
  if (StartMenuKeyBlocked(code))
    return;
  // Handled ahead of the world map test below, because the key that opens the map must also be
  // able to close it.
  if (code == 140) {
    GmViewToggleWorldMap(view);
    return;
  }
  if (GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP)
    return;
  // Walking is left out for observers and in fly mode. A key that does move the character also
  // closes the NPC dialog.
  if (!Svc().isObserving() && !GmCamGetMode(CAM_MODE_FLY)) {
    GmWalkKeyDown(code, &taken);
    if (taken) {
      GmViewDialogCloseNpc(view);
      return;
    }
  }
  CommandKeyDown(view, code, key->modifiers);
}

// Has none of the blocking tests of GmViewKeyDown, so a key pressed before a cinematic or the
// world map still ends its held effect when released.
void GmViewKeyUp(uint32_t view, const FrameKeyRec *key) {
  uint32_t code = key->key;
  if (code == GM_KEY_QUICK_TOGGLE && (GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_SKILLS)) {
    if (Host().gameMaster())
      QuickToggle(view, false);
  } else {
    bool names = true;
    switch (code) {
      case 137:
        SetNameGroup(GM_VIEW_FLAG_NAMES_A, Svc().prefFlag(PREF_NAMES_A) != 0);
        break;
      case 148:
        SetNameGroup(GM_VIEW_FLAG_NAMES_B, Svc().prefFlag(PREF_NAMES_B) != 0);
        break;
      case 304:
        // Each group is checked against its own preference, so releasing this key does not hide
        // names that are normally on.
        if (!Svc().prefFlag(PREF_NAMES_A))
          SetNameGroup(GM_VIEW_FLAG_NAMES_A, false);
        if (!Svc().prefFlag(PREF_NAMES_B))
          SetNameGroup(GM_VIEW_FLAG_NAMES_B, false);
        break;
      case 144:
        GmCamSetReverseView(0);
        break;
      case 176:
        GmCamSetFreeLook(0);
        break;
      case 208:
        GmViewModifyFlags(0, GM_VIEW_FLAG_NO_INTERACT);
        break;
      default:
        names = false;
    }
    if (names)
      GmViewApplyNameDisplay();
  }
  uint32_t taken = 0;
  // The camera and the walk code are both told of the release whatever the other made of it; only
  // observers skip the walk part.
  GmCamKeyUp(code, &taken);
  if (!Svc().isObserving())
    GmWalkKeyUp(code, &taken);
}

// Registers the whole command range, then the game master's keys, then the camera's keys in fly
// mode. It does not unbind anything itself, so a caller that binds again drops the old keys first.
void GmViewInputBindKeys(uint32_t view) {
  for (uint32_t key = GM_KEY_COMMAND_FIRST; key <= GM_KEY_COMMAND_LAST; ++key)
    FrameRegisterKey(view, key, KEY_FLAGS_COMMAND);
  if (Host().gameMaster()) {
    // If the keys are bound again while the quick toggle is held, its key must get the engaged
    // flags, since QuickToggle will unbind it with those on release.
    bool engaged = (GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_SKILLS) != 0;
    for (uint32_t key : GAME_MASTER_KEYS)
      FrameRegisterKey(view, key,
                       key == GM_KEY_QUICK_TOGGLE && engaged ? KEY_FLAGS_QUICK_TOGGLE
                                                             : KEY_FLAGS_GAME_MASTER);
  }
  if (GmCamGetMode(CAM_MODE_FLY))
    GmCamRegisterKeys(view);
}

uint32_t GmViewTargetFilter() {
  return Svc().mapKind() == GM_MAP_GAME ? TARGET_FILTER_GAME : TARGET_FILTER_ELSEWHERE;
}

void GmViewApplyNameDisplay() {
  uint32_t flags = GmViewGetFlags();
  // The mask is rebuilt from nothing each time: the two groups add their bits, and with both off
  // it is 0.
  uint32_t mask = 0;
  if (flags & GM_VIEW_FLAG_NAMES_B)
    mask |= GmViewTargetFilter();
  if (flags & GM_VIEW_FLAG_NAMES_A)
    mask |= !InGameMap()              ? NAMES_A_ELSEWHERE
            : Svc().isObserving() ? NAMES_A_GAME_OBSERVER
                                  : NAMES_A_GAME;
  Host().setNameMask(mask);
}

// An index past the end of the party selects nothing, and so does an entry that is neither a
// player nor an agent.
void GmViewSelectPartyMember(uint32_t index) {
  uint32_t kind = 0, id = 0;
  if (!Host().partyMember(index, &kind, &id))
    return;
  if (kind == PARTY_MEMBER_PLAYER || kind == PARTY_MEMBER_AGENT)
    SelectBroadcast(kind, id);
}

// Lists the party to find the current position, then steps through it in a circle. The starting
// point is the controlled agent, or the current target if that agent is dead or absent.
void GmViewSelectNextPartyMember(bool forward) {
  const GmViewInputHost &h = Host();
  uint32_t controlled = Svc().controlledAgent();
  bool dead = !controlled || h.agentDead(controlled);
  uint32_t selected = dead ? h.getTarget() : controlled;
  uint32_t selectedPlayer = selected ? h.agentPlayerId(selected) : 0;
  uint32_t count = 0, at = UINT32_MAX, kind, id;
  // Counts until the host reports no more members. A player entry is matched by player number and
  // an agent entry by agent id, as the two are different kinds of id.
  while (h.partyMember(count, &kind, &id)) {
    if ((kind == PARTY_MEMBER_PLAYER && selectedPlayer && id == selectedPlayer) ||
        (kind == PARTY_MEMBER_AGENT && selected && id == selected))
      at = count;
    ++count;
  }
  if (!count)
    return;
  // A selection outside the party starts the walk from its ends.
  if (at == UINT32_MAX)
    at = forward ? count - 1 : 0;
  for (uint32_t step = 1; step <= count; ++step) {
    uint32_t position = forward ? (at + step) % count : (at + count - step) % count;
    if (!h.partyMember(position, &kind, &id))
      return;
    uint32_t agent = kind == PARTY_MEMBER_PLAYER ? h.playerAgent(id) : id;
    // Members without a valid agent are passed over while the player lives, but once dead they can
    // be selected too. After count steps the loop is back at its start and gives up.
    if (!dead && !h.agentValid(agent))
      continue;
    SelectBroadcast(kind, id);
    return;
  }
}
