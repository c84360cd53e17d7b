// The game view's neighbours as this build has them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/maprender.h"
#include "engine/model/mdltick_internal.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postprocmanager.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/chat/chat.h"
#include "yv/comm/commcli.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcclock.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"
#include "yv/param/param.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/agenttext/at.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmanim.h"
#include "yv/ui/game/gmperson.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmhelpguide.h"
#include "yv/ui/game/gmscreenlabel.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmwalk.h"
#include "yv/ui/uiicon.h"

namespace {

constexpr uint32_t MISSIONS = 877;
constexpr uint32_t DLG_INV_AUXILIARY = 20;  // the unclaimed items panel
constexpr float FAR_PLANE = 48000.0f;

void Nothing() {}
void NothingU(uint32_t) {}
void NothingF(float) {}
void NothingB(bool) {}

uint32_t ClientWord(uint32_t word) {
  uint32_t mission = MissionCliGetMissionId();
  if (mission >= MISSIONS || word >= 31)
    return 0;
  return ConstMissionGetClientData(mission)->words[word];
}

// The world for the camera, drawn before the frame tree so that the HUD
// lies over it: the agents' models and the map's, in the map's order.
bool DrawWorld(uint32_t view, float elapsed, const float position[3], const float target[3],
               float fov, bool agentModelsToMap) {
  // Sequences, colour tracks and impostors run on the model clock.
  ModelClockSet(ModelClock() + (uint64_t)std::lround(std::max(elapsed, 0.0f) * 1000.0f));
  // A camera that has not placed itself yet looks nowhere: its position is
  // its target, and the map's view would cull with a broken direction.
  if (!MapIsCreated() || fov == 0.0f || !memcmp(position, target, 3 * sizeof *position))
    return false;
  // Kept between draws; only their counts start again.
  static TArray<HGrModel> s_agentModels(64);
  static TArray<HGrModel> s_mapModels(64);
  const float UP[3] = {0, 0, -1};
  // The map culls against the transforms it finds, so they come first.
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  FrameSetProjection(view, fov, FAR_PLANE, AvIsCinematic() ? 0u : (uint32_t)GR_PERSPECTIVE_VERTICAL);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, position, target, UP);
  float dir[3];
  MapSetView(elapsed, position, target, UP, dir);
  ModelViewSet(position, dir);
  s_agentModels.Trunc(0);
  s_mapModels.Trunc(0);
  GmViewSvc().avRender(elapsed, &s_agentModels);
  ModelViewPush();
  if (agentModelsToMap)
    MapBuildRenderList(elapsed, s_agentModels.Count(), s_agentModels.Ptr());
  else
    MapBuildRenderList(elapsed, 0, nullptr);
  ModelViewPop();
  uint32_t clear = 0, color = 0xFF000000;
  MapRender(elapsed, &s_mapModels, nullptr, &clear, &color);
  // The frame system's device: the one the HUD draws on.
  HGrDevice device = FrameSystemGetDevice();
  GrDeviceClear(device, 3, &color);
  if (s_mapModels.Count())
    GrDeviceDrawModels(device, s_mapModels.Count(), s_mapModels.Ptr(), 0);
  if (!agentModelsToMap && s_agentModels.Count()) {
    // The map culls and lights its own list; these are drawn as they are.
    GrModelsSetView(s_agentModels.Count(), s_agentModels.Ptr());
    GrDeviceDrawModels(device, s_agentModels.Count(), s_agentModels.Ptr(), 0);
  }
  GrDeviceFlush(device);
  // The frame tree draws in its own projection.
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  return false;
}

// The agent texts settle with the camera of this pass loaded, as the world
// is drawn with it.
void AgentTextsTick(float) {
  float position[3], target[3], fov;
  GmCamGetView(position, target, &fov);
  uint32_t view = GmViewGetId();
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  if (view && fov != 0.0f && memcmp(position, target, sizeof position)) {
    const float UP[3] = {0, 0, -1};
    FrameSetProjection(view, fov, FAR_PLANE,
                       AvIsCinematic() ? 0u : (uint32_t)GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, position, target, UP);
  }
  AtAvoidUpdate();
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
}

bool DeviceWindowed() {
  // Without a device there is no full screen to name.
  HGrDevice device = FrameSystemGetDevice();
  return !device || GrDeviceGetMode(device) == GR_MODE_WINDOWED;
}

void PlayArchiveSound(uint32_t fileId, uint32_t flags) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HandleCloseSafe(SndPlay(path, flags));
}

void SetCursorArt(uint32_t view, uint32_t fileId) {
  if (!fileId) {
    FrameClearCursor(view);
    return;
  }
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  const int32_t HOTSPOT[2] = {0, 0};
  FrameSetCursorArt(view, path, HOTSPOT);
}

bool MouseButtonHeld(uint32_t button) {
  return button < BUTTONS && EventIsButtonDown(button);
}

uint32_t EnumAgents(uint32_t filter, uint32_t *agents, uint32_t max) {
  TArray<uint32_t> ids;
  AvEnumAgents(filter, &ids);
  uint32_t count = std::min(ids.Count(), max);
  if (count)
    memcpy(agents, ids.Ptr(), count * sizeof *agents);
  return count;
}

// A player's record as the character client holds it; null past the end of
// its table (reading must not grow it).
const CharCliPlayer *FindPlayer(uint32_t playerId) {
  CharCliContext *c = CharCliGetContext();
  return playerId && playerId < c->players.Count() ? &c->players[playerId] : nullptr;
}

// A party member is a player standing on its own valid agent whose linked
// player has had its two words reported: the first names that player, the
// second is the marker's word.
bool PartyMember(uint32_t agent, uint32_t *playerId, uint32_t *linkedWord) {
  if (!agent || !AvValidate(agent))
    return false;
  uint32_t player = AvGetCharPlayerId(agent);
  const CharCliPlayer *record = FindPlayer(player);
  if (!record || record->agent != agent)
    return false;
  const CharCliPlayer *linked = FindPlayer(record->linkedPlayer);
  if (!linked || linked->followerValues[0] != record->linkedPlayer)
    return false;
  *playerId = player;
  *linkedWord = linked->followerValues[1];
  return true;
}

uint32_t HeroCount() {
  return CharCliHeroGetActiveCount();
}

bool HeroGet(uint32_t index, GmViewHero *hero) {
  uint32_t cursor = 0;
  const CharCliHero *active = CharCliHeroEnumActive(&cursor);
  for (uint32_t i = 0; active && i < index; ++i)
    active = CharCliHeroEnumActive(&cursor);
  if (!active)
    return false;
  *hero = {};
  hero->agent = active->agent;
  hero->kind = active->hero;
  hero->unspentPoints = (uint32_t)std::max(CharCliAttribGetPointsAvail(active->agent), 0);
  hero->totalPoints = CharCliAttribGetPointsTotal(active->agent);
  hero->skillBarEmpty = true;
  for (uint32_t slot = 0; slot < CHAR_SKILL_HOTKEYS; ++slot) {
    uint32_t skill = 0, copy = 0;
    CharCliSkillBarGetSlot(active->agent, slot, &skill, &copy);
    if (skill)
      hero->skillBarEmpty = false;
  }
  // The character's own equipment says what its equip slot 0 holds; a
  // hero whose character is not known yet is not called unarmed.
  uint32_t def = 0;
  void *data = nullptr;
  AgentGetInfo(active->agent, &def, &data);
  hero->weaponEquipped =
      def != YV_AGENTDEF_CHAR || !data || CharCliAgentGetProp(active->agent, 0) != 0;
  const CharCliHeroPoolEntry *pool = CharCliHeroGetData(active->hero);
  hero->name = pool && pool->name[0] ? pool->name : CharCliAgentGetName(active->agent);
  return true;
}

// The name of the first OS key the remap table binds to the command, else
// of the command key itself.
const char16_t *CommandKeyName(uint32_t command) {
  uint32_t index = 0, osKey = 0;
  return ConstKeyGetName(FrameEnumKeyRemap(command, &index, &osKey) ? osKey : command);
}

void ChatNotice(uint32_t channel, uint32_t textId, const char16_t *name, uint32_t argTextId,
                uint32_t count, uint32_t command) {
  const char16_t *key = command ? CommandKeyName(command) : nullptr;
  const char16_t *second = key;
  if (argTextId) {
    if (key)
      second = TextEncodeIdArgs(argTextId, TEXT_PARAM_NUM_FIRST, count, TEXT_PARAM_CODED_FIRST, key,
                                0u);
    else if (count)
      second = TextEncodeIdArgs(argTextId, TEXT_PARAM_NUM_FIRST, count, 0u);
    else
      second = TextEncodeId(argTextId);
  }
  // A name is either coded (a hero's own) or a player's text, which goes in
  // as a literal that shows its markup as it stands.
  TArray<char16_t> literal;
  uint32_t nameKind = TEXT_PARAM_LITERAL_FIRST;
  uint32_t secondKind = TEXT_PARAM_CODED_FIRST;
  if (name && TextValidateCoded(name)) {
    nameKind = TEXT_PARAM_CODED_FIRST;
    secondKind = TEXT_PARAM_CODED_FIRST + 1;
  } else if (name) {
    name = TextEscapeMarkup(&literal, name);
  }
  const char16_t *coded;
  if (name && second)
    coded = TextEncodeIdArgs(textId, nameKind, name, secondKind, second, 0u);
  else if (name)
    coded = TextEncodeIdArgs(textId, nameKind, name, 0u);
  else if (second)
    coded = TextEncodeIdArgs(textId, TEXT_PARAM_CODED_FIRST, second, 0u);
  else
    coded = TextEncodeId(textId);
  CommCliDisplayCodedText(channel, coded);
}

const GmViewServices DEFAULT_SERVICES = {
    .missionId = MissionCliGetMissionId,
    .mapKind = MissionCliGetMap,
    .missionType = MissionCliGetMissionType,
    .missionFlags = MissionCliGetMissionFlags,
    .missionChapter = [] { return MissionCliIsChapter5Mission() ? 5u : 0u; },
    .missionClientWord = ClientWord,
    .world = MissionCliGetWorld,
    .district = [] { return (uint32_t)MissionCliGetDistrict(); },
    .territory = GcGetTerritory,
    .districtLanguage = MissionCliGetDistrictLanguage,
    .isObserving = MissionCliIsObserver,
    .localPlayerId = MissionCliGetPlayerId,
    .controlledAgent = AvGetControlledAgent,
    .prefFlag = PrefGetFlag,
    .prefGetWindow = PrefGetWindow,
    .paramFlag = [](uint32_t id) { return ParamGetFlag(id) != 0; },
    .deviceWindowed = DeviceWindowed,
    .nowMs = TimeGetMs,
    .chatSetInMap = [](bool inMap) { inMap ? ChatEditEnable() : ChatEditDisable(); },
    // The agent views keep no name options or visibility filter of their
    // own to set.
    .avSetNameOptions = [](uint32_t, uint32_t, uint32_t) {},
    .avSetFilter = NothingU,
    .avHideAll = AvHideAll,
    // The frame toolkit has no hidden-interface state: it is always shown.
    .interfaceShown = [] { return true; },
    .overlaysCreate = UiIconInit,
    .overlaysRelease = UiIconShutdown,
    .agentTextsInit = AtStartup,
    .agentTextsShutdown = AtShutdown,
    .skillListReset = GmCtlSkillListResetContext,
    .observeSelect = CharCliObserveSelect,
    .createNameLabels = GmLabelShowMapName,
    // No module keeps the help texts the outposts' hints are shown through.
    .showHint = [](uint32_t, uint32_t) {},
    .helpGuideOpen = HelpGuideAddRecentMission,
    .startMenuWanted =
        [](uint32_t type) { return GmStartMenuItemExists(type) && GmStartMenuIconIsShown(type); },
    .startMenuCreateIcon =
        [](uint32_t view, uint32_t type) {
          GmStartMenuCreateIcon(type, view, CONTROL_START_MENU_ICON_FIRST + (int32_t)type);
        },
    .playSound = PlayArchiveSound,
    .camSetTargetAgent = GmCamSetTargetAgent,
    .camReset = GmCamReset,
    .camSetMode = [](uint32_t mode, bool on) { GmCamSetMode(mode, on); },
    .camSetInvertY = [](bool on) { GmCamSetInvertY(on); },
    .camUpdate = GmCamUpdate,
    .listenerSet = AvSetCamera,
    .cinematicPlays = AvIsCinematic,
    .walkSetPlayer = GmWalkSetPlayer,
    .walkReset = GmWalkReset,
    .walkSetDoubleTap = GmWalkSetDoubleTap,
    .walkUpdate = GmWalkUpdate,
    // The root frame lets the downloads work before every draw.
    .downloadTick = Nothing,
    .textTick = TextUpdate,
    .serverSetting = [](const char *name, uint32_t def) {
      return (uint32_t)MissionCliGetConfigInt(name, (int32_t)def);
    },
    .connectionFlush = GcSetMsgFlushMs,
    .agentTextsTick = AgentTextsTick,
    .personTick = PersonUpdate,
    .avTick = AvUpdate,
    .avRender =
        [](float elapsed, TArray<HGrModel> *list) {
          uint32_t first = 0, count = 0;
          AvRender(elapsed, list, &first, &count);
          // The models of the views' last stage stand in the light of the
          // camera's zone.
          if (count)
            GrModelsSetCurrentLightZone(count, list->Ptr() + first);
        },
    // The progress bars keep their own time.
    .missionProgressTick = NothingF,
    .drawWorld = DrawWorld,
    .pickAgent = AvGetAgentAtPoint,
    .agentType = AvGetType,
    .agentAllegiance = AvGetCharAllegiance,
    .mouseButtonHeld = MouseButtonHeld,
    .setHighlight = AvSetHighlight,
    .setCursorArt = SetCursorArt,
    // The world is drawn whole by drawWorld: no separate chain pass.
    .postProcRender = NothingB,
    .enumAgents = EnumAgents,
    .partyMember = PartyMember,
    .partyMarkerProc = AtPartyProc,
    .blurbAddStanding = GmTextPopupAddStanding,
    .bagItemCount =
        [](uint32_t bag) {
          return ItemCliHasInventory() && bag < ITEM_BAG_SLOTS ? ItemCliGetBagItemCount((int32_t)bag)
                                                               : 0u;
        },
    .auxInventoryOpen = [](uint32_t view) { GmViewDialogShow(view, DLG_INV_AUXILIARY, true, nullptr); },
    .heroCount = HeroCount,
    .heroGet = HeroGet,
    .chatNotice = ChatNotice,
    .partyModeFlag = PartyCliIsModeFlagSet,
    .agentPosition =
        [](uint32_t agent, float out[3]) {
          if (!agent || !AvValidate(agent))
            return false;
          AvGetPosition(out, agent);
          return true;
        },
    .camShake = GmCamShake,
    .postProcEnabled = PostProcIsEnabled,
    .effectBlur = PostProcEffectMotionBlur,
    .effectTint = PostProcEffectTint,
    .effectDistort = PostProcEffectDistort,
    .effectFade = [](bool in, float rate) { in ? PostProcEffectFadeIn(rate) : PostProcEffectFadeOut(rate); },
    .markerKnown =
        [](uint32_t marker) {
          CharCliMarkerInfo info = {};
          return CharCliMarkerGet(marker, &info);
        },
    .playerAgent = CharCliPlayerGetAgent,
};
GmViewServices s_services = DEFAULT_SERVICES;

}  // namespace

const GmViewServices &GmViewSvc() {
  return s_services;
}

void GmViewSetServices(const GmViewServices *services) {
  s_services = DEFAULT_SERVICES;
  if (!services)
    return;
  // Every member is a pointer to a function: copy the non-null ones.
  constexpr size_t MEMBERS = sizeof(GmViewServices) / sizeof(void (*)());
  static_assert(sizeof(GmViewServices) == MEMBERS * sizeof(void (*)()));
  auto *to = reinterpret_cast<void (**)()>(&s_services);
  auto *from = reinterpret_cast<void (*const *)()>(services);
  for (size_t i = 0; i < MEMBERS; ++i)
    if (from[i])
      to[i] = from[i];
}

const GmViewServices *GmViewDefaultServices() {
  return &DEFAULT_SERVICES;
}
