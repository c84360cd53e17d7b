// The character client's services at start-up: the player and the map from
// the mission client, 3-D sounds at a point's ground, the preferences the
// server sets, and the UI's broadcast.
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/map/path/pathapi.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccplayer.h"
#include "yv/char/cli/ccstat.h"
#include "yv/char/cli/charcli.h"
#include "yv/const/programmer/programmer.h"
#include "yv/download/download.h"
#include "yv/friend/friend.h"
#include "yv/item/cli/itcli.h"
#include "yv/main/maincli_internal.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/pref/prapi.h"

namespace {

constexpr uint32_t SOUND_PLAY_FLAGS = 1;
constexpr float SOUND_RANGE = 0;

float GroundAltitude(const AgentPoint &point) {
  const PathPos pos = {point.x, point.y, (uint32_t)point.plane, nullptr};
  return MapGetAltitude(pos, 0);
}

const MainCliCharSound CLIENT_SOUND = {SndPlay3d, SndStop, HandleClose, GroundAltitude};
MainCliCharSound s_sound = CLIENT_SOUND;

// The character client keeps its sounds as 32-bit words, and a handle is a
// pointer: word i + 1 names slot i, and a closed sound frees its slot.
TArray<HSound> s_sounds;

uint32_t SoundKeep(HSound sound) {
  for (uint32_t i = 0; i < s_sounds.Count(); ++i) {
    if (!s_sounds[i]) {
      s_sounds[i] = sound;
      return i + 1;
    }
  }
  return s_sounds.Add(sound) + 1;
}

HSound SoundAt(uint32_t id) {
  return id && id <= s_sounds.Count() ? s_sounds[id - 1] : nullptr;
}

uint32_t PlaySound3d(uint32_t fileId, const AgentPoint &point) {
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, name);
  const float position[3] = {point.x, point.y, s_sound.altitude(point)};
  const HSound sound = s_sound.play3d(name, SOUND_PLAY_FLAGS, position, SOUND_RANGE);
  return sound ? SoundKeep(sound) : 0;
}

void StopSound(uint32_t id, uint32_t fadeMs) {
  if (HSound sound = SoundAt(id))
    s_sound.stop(sound, fadeMs);
}

void CloseSound(uint32_t id) {
  if (HSound sound = SoundAt(id)) {
    s_sounds[id - 1] = nullptr;
    s_sound.close(sound);
  }
}

// The values come from the server, and the preferences assert on a value
// outside a checked row's range: such a value is dropped here.
void SetPrefValue(uint32_t pref, uint32_t value) {
  if (pref >= PREF_VALUES) {
    LogMsgA(2, "SetPrefValue (pref %u, value %u): no such preference", pref, value);
    return;
  }
  const PrefValueInfo *info = PrefGetValueInfo(pref);
  if ((info->flags & PREF_VALUE_SET_CHECKED) && info->clampProc &&
      info->clampProc(pref, value) != value) {
    LogMsgA(2, "SetPrefValue (pref %u, value %u): value out of range", pref, value);
    return;
  }
  PrefSetValue(pref, value);
}

void SetPrefFlag(uint32_t pref, uint32_t word) {
  if (pref >= PREF_FLAGS) {
    LogMsgA(2, "SetPrefFlag (pref %u, word %u): no such preference", pref, word);
    return;
  }
  PrefSetFlag(pref, word);
}

// The frames hear the character client's notices: control of the player's
// character, with a fresh map state, is what opens the game view.
void Broadcast(uint32_t uiMessage, const void *payload) {
  FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
}

// What the character client asks of the item client, which sits above it:
// an item's type byte and the aura of a costume worn in view slot 7 (body)
// or 8 (hat). An item the item client does not know has neither.
uint32_t ItemType(uint32_t item) {
  return ItemCliValidate(item) ? ItemCliGetData(item)->type : 0;
}

uint32_t CostumeAura(uint32_t viewSlot, uint32_t item) {
  if (!ItemCliValidate(item))
    return CHAR_AURA_NONE;
  const uint32_t fileId = ItemCliGetData(item)->fileId;
  uint32_t set = 0;
  if (viewSlot == CHAR_VIEW_SLOT_COSTUME_BODY && (set = ConstCostumeFindBodySet(fileId, 0)))
    return ConstCostumeGetBodyKey(set);
  if (viewSlot == CHAR_VIEW_SLOT_COSTUME_HAT && (set = ConstCostumeFindHatSet(fileId, 0)))
    return ConstCostumeGetHatKey(set);
  return CHAR_AURA_NONE;
}

// A file the server says a character needs: that file alone, ahead of the
// rest.
void RequestFile(uint32_t fileId) {
  DnRequestFiles(1, &fileId, DOWNLOAD_FLAG_NO_DEPENDENCIES | DOWNLOAD_FLAG_HIGH_PRIORITY);
}

CharCliStatHost MakeStatHost() {
  CharCliStatHost host = CharCliStatDefaultHost();
  host.broadcast = Broadcast;
  host.itemType = ItemType;
  host.costumeAura = CostumeAura;
  host.requestFile = RequestFile;
  host.playSound3d = PlaySound3d;
  host.setPrefValue = SetPrefValue;
  host.setPrefFlag = SetPrefFlag;
  return host;
}

// The preferences the server keeps for the character; an empty blob is
// none.
void LoadCharacterPrefs(uint32_t bytes, const uint8_t data[]) {
  PrefLoadCharacterBlob(bytes, bytes ? data : nullptr);
}

}  // namespace

// The players' teams are the mission client's; their preferences go to the
// preferences. The party and team agent lists have no calls of their own.
const CharCliPlayerHost *MainCliCharPlayerHost() {
  static const CharCliPlayerHost host = [] {
    CharCliPlayerHost h = *CharCliPlayerDefaultHost();
    h.findTeam = MissionCliFindTeam;
    h.loadPreferences = LoadCharacterPrefs;
    return h;
  }();
  return &host;
}

// Chat from a player on the friend list's ignore list is dropped.
const CharCliChatHost *MainCliCharChatHost() {
  static const CharCliChatHost host = [] {
    CharCliChatHost h = *CharCliChatDefaultHost();
    h.isIgnored = [](const char16_t *name) { return name && FriendIsIgnored(name); };
    return h;
  }();
  return &host;
}

void MainCliInstallCharHosts() {
  // The character client learns the player and the map from the mission
  // client, which sits above it.
  static const CharCliServices services = {MissionCliGetPlayerId, StopSound, CloseSound,
                                           MissionCliGetMap};
  CharCliSetServices(&services);
  CharCliPlayerSetHost(MainCliCharPlayerHost());
  CharCliChatSetHost(MainCliCharChatHost());
  CharCliStatSetHost(MainCliCharStatHost());
  CharCliObjSetHost(MainCliCharObjHost());
}

const CharCliObjHost *MainCliCharObjHost() {
  static const CharCliObjHost host = [] {
    // The map queries stay the objects' own: the default host, whatever
    // is installed now.
    const CharCliObjHost *installed = CharCliObjSetHost(nullptr);
    CharCliObjHost h = *CharCliObjGetHost();
    CharCliObjSetHost(installed);
    h.broadcast = Broadcast;
    h.itemType = ItemType;
    return h;
  }();
  return &host;
}

const CharCliStatHost *MainCliCharStatHost() {
  static const CharCliStatHost host = MakeStatHost();
  return &host;
}

void MainCliSetCharSound(const MainCliCharSound *sound) {
  s_sound = sound ? *sound : CLIENT_SOUND;
}
