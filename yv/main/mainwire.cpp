// The client's wiring: every service table, host and hook of a lower module
// that the module answering it sits above or beside, installed in one place
// at start-up. A table whose default already names the answering module is
// not repeated here; a slot whose module the client does not have yet keeps
// its default, and the wiring test names it.
#include "yv/main/mainwire.h"

#include <atomic>
#include <cmath>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exe.h"
#include "base/rtl/file.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctlbtn.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/frame/frkey.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtexmod.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapmodels.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trntexfile.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlmat.h"
#include "engine/model/model.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "net/filecli/dnbloat.h"
#include "platform/win/win.h"
#include "yv/account/cli/acctcli.h"
#include "yv/account/cli/accttmpl.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avflag.h"
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avitem.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/chat/chat.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/composite/cpsservices.h"
#include "yv/composite/view/cpsview.h"
#include "yv/const/programmer/programmer.h"
#include "yv/const/tool/constitemcolor.h"
#include "yv/friend/friend.h"
#include "yv/gadget/cli/gadgetcli.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/main/maincli_internal.h"
#include "yv/mission/cli/mcclock.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/net/cli/gcapi.h"
#include "yv/party/cli/partycli.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prconst.h"
#include "yv/ui/account/actdlgconciseskilltextoffer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictldistrict.h"
#include "yv/ui/controls/uidnstat.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/dialog/dlgdev.h"
#include "yv/ui/dialog/dlgoptions.h"
#include "yv/ui/dialog/dlgtimeout.h"
#include "yv/ui/game/agenttext/at.h"
#include "yv/ui/game/attributes/attributes.h"
#include "yv/ui/game/pvpitem/pvpitem.h"
#include "yv/ui/game/book/book.h"
#include "yv/ui/game/credits/credits.h"
#include "yv/ui/game/feat/feat.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/charcreate/charcreatechooser.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmchatwin.h"
#include "yv/ui/game/gmfriends.h"
#include "yv/ui/game/gmcompass.h"
#include "yv/ui/game/gmcompass_internal.h"
#include "yv/ui/game/gmcine.h"
#include "yv/ui/game/gmmission.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmshell.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskdeck.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/gmskhelpers.h"
#include "yv/ui/game/gmanim.h"
#include "yv/ui/game/gmdmgmon.h"
#include "yv/ui/game/gmskmonitor.h"
#include "yv/ui/game/gmsktip.h"
#include "yv/ui/game/gmtipitem.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/gmtarget.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewdlg.h"
#include "yv/ui/game/gmweaponbar.h"
#include "yv/ui/game/gmbundle.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/game/gmxpbar.h"
#include "yv/ui/game/map/mapframe.h"
#include "yv/ui/game/score/score.h"
#include "yv/ui/game/observe/obhudwin.h"
#include "yv/ui/game/observe/obpanel.h"
#include "yv/ui/game/observe/obparty.h"
#include "yv/ui/game/observe/obselect.h"
#include "yv/ui/game/map/mapwin.h"
#include "yv/ui/game/party/gmherocmd.h"
#include "yv/ui/game/party/ptbattle.h"
#include "yv/ui/game/party/ptbuttons.h"
#include "yv/ui/game/inventory/invsalvage.h"
#include "yv/ui/game/inventory/invstorage.h"
#include "yv/ui/game/inventory/invwin.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/game/party/ptformation.h"
#include "yv/ui/game/party/ptframe.h"
#include "yv/ui/game/party/ptminion.h"
#include "yv/ui/game/party/ptsearchwin.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uipregame.h"
#include "yv/ui/uireconnect.h"
#include "yv/ui/uistate.h"

namespace {

// ---- Composites -------------------------------------------------------------

uint32_t MissionConfig(const char *name, uint32_t defaultValue) {
  return (uint32_t)MissionCliGetConfigInt(name, (int32_t)defaultValue);
}

// The pre-game scenes make characters with no map loaded: they take the
// composite's own cube.
HGrTextureCube MapEnvironmentCube() {
  return MapIsCreated() ? (HGrTextureCube)MapGetCubeMapTexture(1) : nullptr;
}

bool MapIsOutpost() {
  return MapIsCreated() && MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

uint32_t CharEnumCompositeData(uint32_t agentId, uint32_t *ids, uint32_t max) {
  uint32_t cursor = 0, id = 0, count = 0;
  while (CharCliCharacterEnumCompositeData(agentId, &cursor, &id)) {
    if (count < max)
      ids[count] = id;
    ++count;
  }
  return count;
}

bool ItemGetData(uint32_t itemId, CompositeItemData *data) {
  if (!ItemCliValidate(itemId))
    return false;
  const ItemCliData &item = *ItemCliGetData(itemId);
  *data = {item.fileId, item.type, item.material, item.dye, item.value, item.flags};
  return true;
}

// The monster class records come from a module the client does not have
// yet: that entry stays the default.
const CompositeServices COMPOSITE_SERVICES = {
    ItemGetData, MissionConfig, MapEnvironmentCube, MapIsOutpost, CharEnumCompositeData,
    CharCliAgentGetFlags, nullptr,
};

// ---- The composite views' questions to the character and guild clients ---------

const CompositeViewClients COMPOSITE_VIEW_CLIENTS = {
    [](uint32_t agent, uint32_t *record) {
      *record = CharCliAgentGetComposite(agent);
      return *record != 0;
    },
    [](uint32_t agent, uint32_t slot) {
      return slot < CHAR_AGENT_DISPLAY_SLOTS ? CharCliAgentGetEquipModel(agent, slot) : 0u;
    },
    [](uint32_t agent, uint32_t slot) {
      return slot < CHAR_AGENT_DISPLAY_SLOTS ? CharCliAgentGetEquipDye(agent, slot) : 0u;
    },
    GuildCliGetGuildCape,
};

// ---- The account and character clients' questions to the item client ---------

// The account's notice has a word where the item client gives the unlock's
// description; nothing reads it, so the name alone travels.
int PvpUnlockName(uint32_t unlock, uint32_t flags, uint32_t count, const uint32_t *values,
                  const char16_t **text, uint32_t *second) {
  const char16_t *description =
      ItemCliGetPvpUnlockName(unlock, flags, count, values, text, nullptr);
  *second = 0;
  return description != nullptr;
}

uint32_t ItemQuantity(uint32_t itemId) {
  return ItemCliValidate(itemId) ? ItemCliGetQuantity(itemId) : 0;
}

// ---- Items on the ground -------------------------------------------------------

constexpr uint32_t TEXT_ITEM_OWNER = 2502;
constexpr uint32_t ITEM_NAME_STYLE_DISPLAY = 255;

// Names are built once the item's details have arrived; an item the server
// has only announced has none yet (the name calls would stop on it).
bool ItemHasNames(uint32_t itemId) {
  uint32_t definition;
  return ItemCliGetItemDef(itemId, &definition) || ItemCliGetLootDef(itemId, &definition);
}

bool GroundItemInfo(uint32_t itemId, AvItemInfo *out) {
  if (!ItemCliValidate(itemId))
    return false;
  const ItemCliData &item = *ItemCliGetData(itemId);
  // The view opens the model file at once, before asking again.
  static char16_t file[FILE_ID_PATH_CHARS];
  const bool composite = item.flags & ITEM_FLAG_COMPOSITE;
  const char16_t *modelFile = nullptr;
  if (!composite && item.fileId) {
    FileIdToPath(item.fileId, file);
    modelFile = file;
  }
  *out = AvItemInfo{item.flags, item.type, composite, modelFile,
                    ConstItemColorIsIdentity(item.dye, item.flags) ? 0u : item.dye};
  return true;
}

void GroundItemDye(HGrTexture texture, uint32_t itemId) {
  if (!ItemCliValidate(itemId))
    return;
  const ItemCliData &item = *ItemCliGetData(itemId);
  if (ConstItemColorIsIdentity(item.dye, item.flags))
    return;
  float a[COLOR_ADJUST_FLOATS];
  ConstItemColorDecode(item.dye, item.flags, item.material, a);
  GrTextureAdjustColor(texture, a[0], a[1], a[2], a[3], a[4]);
}

const char16_t *GroundItemName(uint32_t itemId, uint32_t style) {
  return ItemHasNames(itemId) ? ItemCliGetName(itemId, style, 0) : nullptr;
}

const char16_t *GroundItemDisplayName(uint32_t itemId) {
  return ItemHasNames(itemId) ? ItemCliGetDisplayName(itemId, ITEM_NAME_STYLE_DISPLAY, 0) : nullptr;
}

// The owner's name after the display name (or alone): a coded name goes
// in as a text of its own, a plain one as it stands.
const char16_t *GroundItemOwnerText(const char16_t *displayName, uint32_t owner) {
  static TextWordArray text;
  const char16_t *name = CharCliAgentGetName(owner);
  if (!name || !name[0])
    return displayName;
  bool coded = TextValidateCoded(name);
  if (!coded)
    for (const char16_t *c = name; *c; ++c)
      if (*c < STRING_CHAR_FIRST)
        return displayName;
  text.SetCount(0);
  if (displayName)
    TextAppendCoded(&text, displayName);
  return TextAppendIdArgs(&text, TEXT_ITEM_OWNER,
                          coded ? TEXT_PARAM_CODED_FIRST : TEXT_PARAM_LITERAL_FIRST, name, 0u);
}

// The party client's word for the player's own party.
constexpr uint32_t OWN_PARTY = 0;
constexpr uint32_t PREF_ENUM_SHADOW_QUALITY = 4;

bool AgentIsChar(uint32_t agent) {
  uint32_t def = 0;
  void *data = nullptr;
  AgentGetInfo(agent, &def, &data);
  return def == YV_AGENTDEF_CHAR;
}

// A character view's allegiance is the character client's relation to the
// player, taken as the view is made; without it no friend or foe could be
// picked, targeted or talked to. An agent the character client does not
// hold has none.
uint32_t CharViewKind(uint32_t agent) {
  uint32_t def = 0;
  void *data = nullptr;
  if (!AgentExists(agent) || !AgentGetInfo(agent, &def, &data) || def != YV_AGENTDEF_CHAR ||
      !data)
    return 0;
  return CharCliAgentGetKind(agent);
}

// ---- The executive's window ---------------------------------------------------

// The watchdog asks for its key chord from its own thread; the window layer
// starts on the thread that first calls it, which must be the game's. Until
// the root frame stands no key is held.
std::atomic<bool> s_keysReady;

int16_t AsyncKeyState(uint32_t virtualKey) {
  return s_keysReady.load() ? WinGetAsyncKeyState(virtualKey) : 0;
}

void ErrorBox(const char16_t *text, const char16_t *caption) {
  WinMessageBox(0, text, caption, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}

// The window layer keeps no topmost state that could be asked from another
// thread: nothing is hidden before the crash reporter's box.
const ExeWindowProcs EXE_WINDOW_PROCS = {AsyncKeyState, nullptr, ErrorBox};

// ---- The world's hero flags --------------------------------------------------

// The flags stand where the server's confirmations put them: the whole
// party's in slot 0, each activated hero's in the slot after its place
// among the activated heroes (the first seven). A point without a finite
// position takes the flag down.
void ShowHeroFlag(uint32_t message, const void *payload) {
  uint32_t slot = 0;
  CharCliPosition point;
  if (message == UI_MSG_CHAR_HERO_FLAG_ALL) {
    point = *(const CharCliPosition *)payload;
  } else if (message == UI_MSG_CHAR_HERO_FLAG) {
    const auto &notice = *(const CharCliHeroFlagNotice *)payload;
    point = notice.point;
    uint32_t cursor = 0, place = 0;
    while (const CharCliHero *hero = CharCliHeroEnumActive(&cursor)) {
      ++place;
      if (hero->agent == notice.agent) {
        slot = place;
        break;
      }
    }
    if (!slot || slot >= AV_FLAGS)
      return;
  } else {
    return;
  }
  if (std::isfinite(point.x) || std::isfinite(point.y) || point.reserved) {
    const float at[3] = {point.x, point.y, (float)point.plane};
    AvSetHeroFlag(slot, at);
  } else {
    AvClearHeroFlag(slot);
  }
}

void HeroBroadcast(uint32_t message, const void *payload) {
  CharCliBroadcast(message, payload);
  ShowHeroFlag(message, payload);
}

// A mercenary takes the look of what the player wears: each equipped item's
// model file, material byte and dye, by equipment slot.
bool PlayerLookItems(CharCliLookItem items[CHAR_LOOK_ITEM_SLOTS]) {
  if (!ItemCliHasInventory())
    return false;
  const uint32_t inventory = ItemCliGetPlayerInventoryId();
  static_assert((uint32_t)CHAR_LOOK_ITEM_SLOTS <= (uint32_t)ITEM_EQUIP_SLOTS);
  for (uint32_t slot = 0; slot < CHAR_LOOK_ITEM_SLOTS; ++slot) {
    const uint32_t item = ItemCliGetEquippedItem(inventory, slot, nullptr);
    if (!item || !ItemCliValidate(item)) {
      items[slot] = {};
      continue;
    }
    const ItemCliData &data = *ItemCliGetData(item);
    items[slot] = {data.fileId, data.material, data.dye};
  }
  return true;
}

const CharCliHeroHost HERO_HOST = {HeroBroadcast, PlayerLookItems};

// ---- Expanders of downloaded files -----------------------------------------

bool ExpandTexture(uint32_t, uint32_t bytes, const void *data, TArray<uint8_t> *output,
                   void **state) {
  return GrImageBloat(bytes, data, output, (GrImageBloatState **)state);
}

// The map stores what it makes in the archive itself; the download keeps
// the file as it came.
bool ExpandMap(uint32_t fileId, uint32_t bytes, const void *data, TArray<uint8_t> *, void **) {
  return MapRebloatDownload(fileId, bytes, data, nullptr, nullptr, nullptr);
}

bool ExpandModel(uint32_t fileId, uint32_t bytes, const void *data, TArray<uint8_t> *,
                 void **state) {
  return IMdlDecompBloat(fileId, bytes, data, (MdlBloatState **)state);
}

bool ExpandTerrainTexture(uint32_t, uint32_t bytes, const void *data, TArray<uint8_t> *output,
                          void **) {
  return TrnTexFileBloat(bytes, data, output);
}

// ---- The map's switches of the model layer ----------------------------------

const MapModelProcs MAP_MODEL_PROCS = {
    [](uint32_t on) { ModelSetMaterialVariant((int32_t)on); },
    [](uint32_t push) { ModelForceFullDetail((int32_t)push); },
    [](uint32_t push) { ModelDisableImpostors((int32_t)push); },
};

// The terrain closes the handle it gets; the map keeps its own.
HHandle TerrainCubeMap(const float point[3]) {
  HHandle cube = MapGetNearestCubeMap(point);
  return cube ? HandleDuplicate(cube) : nullptr;
}

// ---- The preferences' neighbours ----------------------------------------------

// A change is told to the frames as {preference, new word}; a window's
// record goes by pointer.
struct PrefNotice {
  uint32_t pref;
  uint32_t word;
  const void *window;
};

void PrefBroadcast(uint32_t msg, uint32_t pref, uintptr_t param) {
  PrefNotice notice = {pref, 0, nullptr};
  if (msg == PREF_MSG_WINDOW)
    notice.window = (const void *)param;
  else
    notice.word = (uint32_t)param;
  FrameBroadcastMessage(msg, &notice, nullptr);
}

// The frames' key bindings and the character client's copy of the
// character's preferences, which sit above the preferences.
const PrefHooks &PrefStartHooks() {
  static const PrefHooks hooks = [] {
    PrefHooks h = *PrefDefaultHooks();
    h.broadcast = PrefBroadcast;
    h.remapKeys = FrameSetKeyRemapTable;
    h.sendCharacterBlob = CharCliSendPreferences;
    return h;
  }();
  return hooks;
}

// ---- The shell's chat and friends ---------------------------------------------

// The root and game frames start, feed and end the chat log and the friend
// list, which sit above the shell.
void InstallChatServices() {
  UiShellServices *s = UiShellServicesEdit();
  s->friendListInit = FriendListInit;
  s->friendListShutdown = FriendListShutdown;
  s->friendSetMyStatus = FriendSetMyStatus;
  s->chatClear = ChatClear;
  s->chatStart = ChatStart;
  s->chatLogEnable = [](bool enable) { enable ? ChatLogEnable() : ChatLogDisable(); };
  s->chatLogAdd = ChatLogAdd;
  s->chatEditRefreshNames = ChatEditRefreshNames;
}

// Travel while connected goes through the party, which sits above the
// shell; the root names a player by the character client's display name;
// the corner download indicator is the UI controls' own.
void InstallShellClients() {
  UiShellServices *s = UiShellServicesEdit();
  s->dnStatEnable = DnStatEnable;
  s->gcGetLoginReplyWord = GcGetLoginReplyWord;
  s->errSetAccountName = ErrSetAccountName;
  s->partyTravelByKey = PartyCliTravelByKey;
  s->partyTravelToMap = [](uint32_t mapId, int32_t territory, uint32_t district, int32_t language,
                           uint32_t option) {
    PartyCliTravelToMap(mapId, (uint32_t)territory, district, (uint32_t)language, option);
  };
  s->partyTravelSimple = PartyCliTravelSimple;
  s->playerDisplayName = [](uint32_t playerId) {
    const char16_t *name = CharCliPlayerGetDisplayName(playerId);
    return name ? name : u"";
  };
}

// The chat's name completion offers the own guild's members.
const ChatGuildProcs CHAT_GUILD_PROCS = {
    GuildCliGetPlayerName,
    [](uint32_t *cursor, uint32_t *online) -> const char16_t * {
      const GuildCliMember *member = GuildCliEnumMembers(cursor);
      if (!member)
        return nullptr;
      *online = member->online;
      return member->charName;
    },
};

// The root's options window and its dialog skin.
const UiRootOptionsProcs OPTIONS_PROCS = {DlgOptionsProc, UiCtlDlgProc};

const GmViewCommanders COMMANDERS = {AgentCommanderFrameProc, PetCommanderFrameProc,
                                     HeroCommanderSync, HeroCommanderOnHeroAdded,
                                     HeroCommanderOnHeroRemoved};

// The reconnect question in the game UI's looks.
const UiReconnectSkinProcs RECONNECT_SKIN = {UiCtlDlgProc, UiCtlBtnProc, UiCtlViewProc};

// The agent texts keep inside the game view and fade with its camera's
// distance; party icons show the player's agent in an agent doll.
const AtViewHost AGENT_TEXT_VIEW_HOST = {
    .viewSize = GmViewGetSize,
    .cameraPosition =
        [](float out[3]) {
          float target[3], fov;
          GmCamGetView(out, target, &fov);
        },
    .agentDollProc = GmAgentDollProc,
};

// The skill list and card take the HUD's skill answers and the skill
// tooltip; the rest of their tables keep the defaults.
const GmCtlSkillListServices &SkillListServices() {
  static const GmCtlSkillListServices services = [] {
    const GmCtlSkillListServices *before = GmCtlSkillListSetServices(nullptr);
    GmCtlSkillListServices s = *GmCtlSkillListSetServices(before);  // the defaults
    s.isAvailable = GmSkillIsUsableHere;
    s.typeText = GmSkillGetTypeText;
    s.formatSeconds = GmSkillFormatQuarters;
    s.tipSkillProc = GmTipSkillProc;
    return s;
  }();
  return services;
}

// The friends window shows the dialog library's re-authentication panel
// while the friend service is away.
const GmFriendsServices &FriendsServices() {
  static const GmFriendsServices services = [] {
    const GmFriendsServices *before = GmFriendsSetServices(nullptr);
    GmFriendsServices s = *GmFriendsSetServices(before);  // the defaults
    s.reauthProc = UiReauthProc;
    return s;
  }();
  return services;
}

const GmCtlSkillCardServices &SkillCardServices() {
  static const GmCtlSkillCardServices services = [] {
    const GmCtlSkillCardServices *before = GmCtlSkillCardSetServices(nullptr);
    GmCtlSkillCardServices s = *GmCtlSkillCardSetServices(before);  // the defaults
    s.skillDescription = GmSkillGetDescriptionRange;
    s.skillDescriptionAtRank = GmSkillGetDescriptionAtRank;
    s.skillAttributeRank = GmSkillGetAgentRank;
    s.skillIsAvailable = GmSkillIsUsableHere;
    s.skillFormatSeconds = GmSkillFormatQuarters;
    s.tipSkillProc = GmTipSkillProc;
    return s;
  }();
  return services;
}

// The deck builder's template control: the template storage menu of skill
// templates. The deck tells it the agent.
int32_t DeckTemplateProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = TemplatesStorageMenuProc;
      return 1;
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      FrameSendMessage(hdr->frameId, TEMPLATES_STORAGE_MSG_SET_TYPE,
                       (void *)(uintptr_t)ACCOUNT_TEMPLATE_TYPE_SKILL, nullptr);
      return result;
    }
    default:
      return FrameDefProc(hdr, param, extra);
  }
}

// The item cells attach the item tooltips.
const GmCtlItemImageTipProcs ITEM_IMAGE_TIP_PROCS = {GmTipItemProc, GmTipItemQuantityProc,
                                                     GmTipItemPvpProc, GmTipItemUnlockProc};

// The game UI's entries that the shell and the preferences sit below: the
// skill icon cache, the camera settings and the value tables.
void InstallGameUiEntries() {
  UiShellServices *shell = UiShellServicesEdit();
  shell->skillIconCache = [](int32_t op, uint32_t) {
    if (op > 0)
      GmCtlSkillImageCacheAddRef();
    else if (op < 0)
      GmCtlSkillImageCacheRelease();
    else
      GmCtlSkillImageCacheTrim();
  };
  shell->skillIconPrefetch = GmCtlSkillImageCachePreload;
  UiServices *ui = UiServicesEdit();
  ui->gmSetCameraFov = GmApiSetCameraFov;
  ui->gmSetCameraRotationSpeed = GmApiSetCameraRotationSpeed;
  PrefSetValueMappingProc(GmPrefGetValueMapping);
}

}  // namespace

const MainCliExpander MAINCLI_EXPANDERS[MAINCLI_EXPANDER_COUNT] = {
    {DN_FILE_TEXTURE, ExpandTexture},
    {DN_FILE_MAP, ExpandMap},
    {DN_FILE_MODEL, ExpandModel},
    {DN_FILE_MODEL_ALT, ExpandModel},
    {DN_FILE_TERRAIN_TEXTURE, ExpandTerrainTexture},
};

// The HUD's trade button: a skinned button with its caption. Its click
// tells the view, which offers a trade to the target.
constexpr uint32_t TEXT_TRADE_BUTTON = 1094;

int32_t MainCliTradeButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlBtnProc;
      return 1;
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      CtlBtnSetCodedText(hdr->frameId, TextEncodeId(TEXT_TRADE_BUTTON));
      return result;
    }
    default:
      return FrameDefProc(hdr, param, extra);
  }
}

const CompositeServices &MainCliCompositeServices() {
  return COMPOSITE_SERVICES;
}

const MapModelProcs *MainCliMapModelProcs() {
  return &MAP_MODEL_PROCS;
}

TrnCubeMapProc MainCliTerrainCubeMapProc() {
  return TerrainCubeMap;
}

const AccountCliServices &MainCliAccountServices() {
  static const AccountCliServices services = [] {
    const AccountCliServices *before = AccountCliSetServices(nullptr);
    AccountCliServices s = *AccountCliGetServices();  // the defaults
    AccountCliSetServices(before);
    s.pvpUnlockName = PvpUnlockName;
    return s;
  }();
  return services;
}

// The guild entries of the name tags are the guild client's; the combat
// alert asks the party client about the own party and the character client
// about its display records; no idle fidget while a cinematic plays.
const AvCharServices &MainCliCharViewServices() {
  static const AvCharServices services = [] {
    AvCharServices s = AvCharDefaultServices();
    s.guildTag = GuildCliGetGuildTag;
    s.ownGuild = GuildCliGetPlayerGuildId;
    s.allianceKind = GuildCliGetAllianceMemberKind;
    // The name tags show the character client's display name (empty while
    // it has none); the own character's chosen name goes without a tag.
    s.charName = [](uint32_t agent) {
      const char16_t *name = CharCliAgentGetName(agent);
      return name ? name : u"";
    };
    s.displayNameOverride = [](uint32_t agent) {
      return agent == CharCliAgentGetControlled() && CharCliGetOwnDisplayName() != nullptr;
    };
    s.cinematicPlaying = CinematicCliIsPlaying;
    s.partyHasPlayer = [](uint32_t playerId) {
      return PartyCliFindPlayer(OWN_PARTY, playerId, nullptr);
    };
    s.partyHasHero = [](uint32_t agent) { return PartyCliFindHero(OWN_PARTY, agent, nullptr); };
    s.partyHasHenchman = [](uint32_t agent) {
      return PartyCliFindHenchman(OWN_PARTY, agent, nullptr);
    };
    s.charHasDisplay = CharCliAgentHasDisplay;
    // The own character and the map it stands in are the mission client's;
    // team colours and counts those of its game.
    s.missionPlayerId = MissionCliGetPlayerId;
    s.currentMapKind = MissionCliGetMap;
    s.teamCount = MissionCliGetTeamCount;
    s.teamColour = [](uint32_t team) {
      uint32_t argb = 0;
      ConstColorGetTeamTextColor(&argb, team);
      return argb;
    };
    // Shadows reach farther with the best shadow quality, measured from the
    // game camera.
    s.shadowPreference = [] { return PrefGetEnum(PREF_ENUM_SHADOW_QUALITY); };
    s.cameraDistance = [] {
      float position[3], target[3], fov;
      GmCamGetView(position, target, &fov);
      const float d[3] = {target[0] - position[0], target[1] - position[1],
                          target[2] - position[2]};
      return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    return s;
  }();
  return services;
}

// The ground items' entries are the item and character clients'; the item
// sounds, the marker and the drop effect are files the client has no table
// of, so those keep their defaults (none).
const AvItemServices &MainCliItemViewServices() {
  static const AvItemServices services = [] {
    const AvItemServices *before = AvItemSetServices(nullptr);
    AvItemServices s = AvItemServ();  // the defaults
    AvItemSetServices(before);
    s.info = GroundItemInfo;
    s.applyDye = GroundItemDye;
    s.name = GroundItemName;
    s.displayName = GroundItemDisplayName;
    s.ownerText = GroundItemOwnerText;
    s.agentIsChar = AgentIsChar;
    return s;
  }();
  return services;
}

void MainCliEnableKeyState() {
  s_keysReady.store(true);
}

const CharCliHeroHost *MainCliCharHeroHost() {
  return &HERO_HOST;
}

// Outside a map no point is inside it.
static void CharMapRect(float rect[4]) {
  if (MapIsCreated())
    MapGetRect(rect);
  else
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
}

const CharCliWorldHost &MainCliCharWorldHost() {
  static const CharCliWorldHost host = [] {
    const CharCliWorldHost *before = CharCliSetWorldHost(nullptr);
    CharCliWorldHost h = *CharCliWorldGetHost();  // the defaults
    CharCliSetWorldHost(before);
    h.itemQuantity = ItemQuantity;
    h.mapRect = CharMapRect;
    return h;
  }();
  return host;
}

const PrefHooks &MainCliPrefHooks() {
  return PrefStartHooks();
}

void MainCliInstallWiring() {
  ExeSetWindowProcs(&EXE_WINDOW_PROCS);
  PrefSetHooks(&PrefStartHooks());
  // Bindings the preferences loaded before now.
  if (const uint32_t *keys = PrefGetKeys())
    FrameSetKeyRemapTable(KEYS, keys);
  // The agent views' table as installed before (the composite view's), with
  // the characters' allegiance from the character client.
  static AvApiServices s_agentViewServices;
  s_agentViewServices = AvApiServ();
  s_agentViewServices.charAgentKind = CharViewKind;
  s_agentViewServices.missionId = MissionCliGetLocalMissionId;
  // Voices and the sounds of attached effects play at their point.
  s_agentViewServices.soundPlay3d = [](const char16_t *file, uint32_t flags,
                                       const float position[3]) -> HHandle {
    return SndPlay3d(file, flags, position, 0.0f);
  };
  AvApiSetServices(&s_agentViewServices);
  // The footprints, water and name colours take the map's kind and mission
  // record from the mission client as each map loads.
  static AvMapApi s_agentViewMap;
  s_agentViewMap = AvMapServ();
  s_agentViewMap.missionMap = MissionCliGetMap;
  s_agentViewMap.missionId = MissionCliGetLocalMissionId;
  AvSetMapApi(&s_agentViewMap);
  MainCliInstallCharHosts();
  AccountCliSetServices(&MainCliAccountServices());
  AvCharSetServices(&MainCliCharViewServices());
  AvItemSetServices(&MainCliItemViewServices());
  CharCliSetWorldHost(&MainCliCharWorldHost());
  CharCliHeroSetHost(&HERO_HOST);
  // Gadget views name their gadgets and colour their teams by the gadget client.
  AvGadgetSetServices(GadgetCliViewServices());
  MainCliInstallMapServices();
  InstallChatServices();
  InstallShellClients();
  MainCliInstallSummary();
  ChatEditSetGuildProcs(&CHAT_GUILD_PROCS);
  CompositeSetServices(COMPOSITE_SERVICES);
  // A character with a display record is built from its composite value and
  // the five visible equipment words; players of a guild with a cape wear
  // its tabard.
  CompositeViewSetClients(COMPOSITE_VIEW_CLIENTS);
  for (const MainCliExpander &e : MAINCLI_EXPANDERS)
    DnSetExpander(e.fileType, e.proc);
  MapSetModelProcs(&MAP_MODEL_PROCS);
  // The terrain samples the map's cube maps, which sit above it.
  TrnSetCubeMapProc(TerrainCubeMap);
  // The game view's windows of the UI shell.
  GmViewSetChildProc(CONTROL_DISTRICT, UiCtlDistrictProc);
  GmViewSetChildProc(CONTROL_HINT, UiFrameQueueProc);
  GmViewSetChildProc(CONTROL_NOTIFY_TEXT, UiFrameQueueProc);
  // NPC speech waits in two queues of its own.
  GmViewSetChildProc(CONTROL_NPC_DIALOGUE_1, UiFrameQueueProc);
  GmViewSetChildProc(CONTROL_NPC_DIALOGUE_2, UiFrameQueueProc);
  // The corner indicators of the character list and the game view.
  PregameHostGet()->downloadStatusProc = UiCtlDnStatProc;
  // An empty slot of the character list asks for the new character's kind.
  PregameHostGet()->chooserProc = CharCreateChooserProc;
  GmViewSetChildProc(CONTROL_DOWNLOAD_STATUS, UiCtlDnStatProc);
  GmViewSetChildProc(CONTROL_CLOCK, UiCtlClockProc);
  // The performance display, shown with "-perf".
  GmViewSetChildProc(CONTROL_PERF, GmPerfProc);
  // The cut scenes' bars, subtitles, title cards and fades.
  GmViewSetChildProc(CONTROL_CINEMATIC, GmCinematicEffectsProc);
  // The chat window, with its log, tabs and lines.
  GmViewSetChildProc(CONTROL_CHAT, GmChatProc);
  // The compass: the radar with the world map, markers, paths and flags.
  GmViewSetChildProc(CONTROL_COMPASS, CompassFrameProc);
  // While observing, the rosters of the best-ranked teams.
  GmViewSetChildProc(CONTROL_OBSERVED_PARTIES, ObPartiesHudProc);
  GmViewSetChildProc(CONTROL_OBSERVE_AUTO, ObObservePanelProc);
  // The observable games to choose from.
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_OBSERVE_SELECT, ObGameSelectProc);
  // The start menu's button on the HUD.
  GmViewSetChildProc(CONTROL_START_MENU_BAR, GmStartMenuProc);
  // The HUD's skill bar.
  GmViewSetChildProc(CONTROL_SKILL_BAR, GmSkillBarProc);
  // The book reader, opened when the server shows a book item.
  GmViewSetChildProc(CONTROL_BOOK, BookWndProc);
  // The credits, opened with the chat's "/credits".
  GmViewSetChildProc(CONTROL_CREDITS, CreditsWndProc);
  // The target frame and the HUD's own health and energy bars.
  GmViewSetChildProc(CONTROL_TARGET, GmAgentSelectionProc);
  GmViewSetChildProc(CONTROL_STAT_ENERGY, GmAgentStatusProc);
  GmViewSetChildProc(CONTROL_STAT_HEALTH, GmAgentStatusProc);
  // The developer dialogs that privileged keys open over the world.
  GmViewSetChildProc(CONTROL_DEV_SOUND, DlgDevSoundProc);
  GmViewSetChildProc(CONTROL_DEV_TEXT, DlgDevTextProc);
  // The effect and upkeep strips, the skill monitor and the warm-up bar.
  GmViewSetChildProc(CONTROL_EFFECTS, GmEffectMonitorProc);
  GmViewSetChildProc(CONTROL_SKILL_UPKEEP, GmEffectMonitorProc);
  GmViewSetChildProc(CONTROL_SKILL_MONITOR, GmSkMonitorProc);
  GmViewSetChildProc(CONTROL_SKILL_WARMUP, GmSkWarmupProc);
  // The skills that hurt the player.
  GmViewSetChildProc(CONTROL_DAMAGE_MONITOR, GmDmgMonitorProc);
  // The blurb queue with the server text popup, and the animation monitor.
  GmViewSetChildProc(CONTROL_BLURB, UiFrameQueueProc);
  GmViewSetChildProc(CONTROL_ANIM_MONITOR, GmAnimMonitorProc);
  // The weapon-set bar and the bundle button.
  GmViewSetChildProc(CONTROL_WEAPON_BAR, GmWeaponBarProc);
  // The trade button, shown while the target is a player to trade with.
  GmViewSetChildProc(CONTROL_BTN_TRADE, MainCliTradeButtonProc);
  GmViewSetChildProc(CONTROL_BUNDLE, GmBundleProc);
  // The mission status stack, the mission's progress bars and the
  // experience bar.
  GmViewSetChildProc(CONTROL_MISSION_STATUS, GmMissionStatusProc);
  GmViewSetChildProc(CONTROL_MISSION_PROGRESS, GmMissionProgressProc);
  GmViewSetChildProc(CONTROL_LEVEL_PROGRESS, GmLevelProgressProc);
  // The amount dialogs of gold drops and of item drops and moves.
  GmViewSetChildProc(CONTROL_GOLD_DROP, GmGoldSplitProc);
  GmViewSetChildProc(CONTROL_ITEM_DROP, GmItemSplitProc);
  GmViewSetChildProc(CONTROL_ITEM_MOVE, GmItemSplitProc);
  // The party window with its roster.
  GmViewSetChildProc(CONTROL_PARTY_MAIN, PtFrameProc);
  // The score texts of the HUD; score boxes and summary flash with the
  // compass's quest burst.
  GmViewSetChildProc(CONTROL_SCORE_SUMMARY, ScoreSummaryProc);
  static const ScoreHost SCORE_HOST = {MissionCliGetScoreTimer, CompassQuestEffectFrameProc};
  ScoreSetHost(&SCORE_HOST);
  // The dialog that lets the leader follow a redirect.
  GmViewSetChildProc(CONTROL_REDIRECT, PtRedirectProc);
  // In outposts its body is the formation panel, while observing the
  // observe panel.
  static const PtFrameBodyProcs PARTY_BODIES = {.formation = PtFormationProc,
                                                .observe = ObPartyPanelProc};
  PtFrameSetBodyProcs(&PARTY_BODIES);
  // The minion window.
  static const GmViewPartyDialogs PARTY_DIALOGS = {.minions = PtMinionWindowProc,
                                                   .search = PtSearchWindowProc};
  GmViewDialogSetPartyProcs(&PARTY_DIALOGS);
  // The battle guide of the outposts that offer party battles.
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + 27, PtBattleGuideProc);
  // The world map filling the view, and the map window among the floating
  // dialogs.
  GmViewSetChildProc(CONTROL_WORLD_MAP, WorldMapProc);
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_MAP_WINDOW, MapWindowProc);
  // The hero and pet commanders and the heroes' commander slots.
  GmViewDialogSetCommanderProcs(&COMMANDERS);
  // The NPCs' services: the vendor window and its pages.
  GmViewDialogSetVendorProc(VendorProc);
  // What the character carries: the inventory window.
  GmViewDialogSetInventoryProc(InventoryProc);
  // Its service windows: the unclaimed items, the weapon-set switch, the
  // upgrade confirmation and the salvage window.
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + 20, InvAuxiliaryProc);
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_INV_EQUIP_SET, InvEquipSetProc);
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + 22, InvUpgradeProc);
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + 40, InvSalvageProc);
  // The account storage the server opens, and all carried bags at once.
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_INV_ACCOUNT, InvAccountProc);
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_INV_AGGREGATE, InvAggregateProc);
  // The attributes window and the feat board among the floating dialogs,
  // and the attribute list and the template control in the deck builder.
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_ATTRIBUTES, AttribFrameProc);
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_FEAT_BOARD, FeatBoardProc);
  // The template windows among the floating dialogs, each kind at its
  // first dialog's code.
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + 46, TemplatesCodeProc);
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + 48, TemplatesLoadProc);
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + 50, TemplatesManageProc);
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + 51, TemplatesSaveProc);
  // The PvP equipment window among the floating dialogs.
  GmViewSetChildProc(GM_VIEW_DIALOG_CODE_FIRST + DLG_PVP_ITEM_CREATE, PvpItemCreateProc);
  static const GmDeckControlProcs DECK_CONTROLS = {GmSkillBarProc, GmPosseRosterProc,
                                                   AttribListProc, DeckTemplateProc};
  GmDeckSetControlProcs(&DECK_CONTROLS);
  UiRootSetOptionsProcs(&OPTIONS_PROCS);
  UiReconnectSetSkinProcs(&RECONNECT_SKIN);
  // The concise-text offer shows the game view's skill descriptions.
  ActOfferSetSkillTextProc(GmApiGetSkillConciseText);
  GmCtlSkillListSetServices(&SkillListServices());
  GmCtlSkillCardSetServices(&SkillCardServices());
  GmFriendsSetServices(&FriendsServices());
  GmCtlItemImageSetTipProcs(&ITEM_IMAGE_TIP_PROCS);
  InstallGameUiEntries();
  AtSetViewHost(&AGENT_TEXT_VIEW_HOST);
}
