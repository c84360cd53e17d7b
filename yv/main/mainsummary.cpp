// The played character's summary: the shell decodes the one the login
// server keeps as the character enters, to know where it last was, and
// sends it again whenever the character's look or place has changed. The
// summary is built from the composite, the character, mission and guild
// clients, which sit above the shell.
#include <string.h>

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avchar.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/main/maincli_internal.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/char/uichsummary.h"
#include "yv/ui/uistate.h"

namespace {

enum : uint32_t {
  PROFESSION_LAST = 10,
  MAP_TYPE_GUILD_HALL = 4,
  GUILD_LEVEL_HALL_KEY = 40,
  STAT_VIS_EXTRA_ITEMS = 3,
};

// The selected character's summary, from its entry to the next.
UiCharSummary s_selected;

bool Decode(uint32_t, const uint8_t *bytes, uint32_t count) {
  return UiCharSummaryDecode(&s_selected, count, bytes, nullptr);
}

uint32_t LastMap() {
  return s_selected.mapId;
}

void InstanceKey(uint8_t key[16]) {
  memcpy(key, s_selected.guildHallId, UI_CHAR_SUMMARY_GUILD_HALL_BYTES);
}

bool IsCharacter(uint32_t agent) {
  uint32_t def = 0;
  void *data = nullptr;
  return agent && AgentExists(agent) && AgentGetInfo(agent, &def, &data) &&
         def == YV_AGENTDEF_CHAR;
}

// In a guild hall the place is the hall of the player's guild when that
// guild is strong enough and the hall's host guild is not a marked one.
void GuildHallKey(uint32_t mapId, uint8_t key[16]) {
  if (ConstMissionGetClientData(mapId)->words[3] != MAP_TYPE_GUILD_HALL ||
      GuildCliGetGuildLevel(GuildCliGetPlayerGuildId()) < GUILD_LEVEL_HALL_KEY)
    return;
  const uint32_t host = GuildCliGetHostGuildId();
  if (!host || GuildCliIsGuildMarked(host))
    return;
  if (const uint8_t *guid = GuildCliGetPlayerGuildGuid())
    memcpy(key, guid, UI_CHAR_SUMMARY_GUILD_HALL_BYTES);
}

// Map MISSIONS: the current map and the mission client's place code.
void Send(uint32_t mapId, uint32_t, uint32_t value) {
  CompositeSummary look;
  CompositeGetSummary(nullptr, &look);
  const uint32_t agent = CharCliAgentGetControlled();
  if ((!look.appearance && !look.count) || !IsCharacter(agent))
    return;  // no character in the world
  // The appearance word and items come from the server: a summary the
  // login server could not store is not sent.
  if (CharCliAppearanceGetSlot(CHAR_APPEARANCE_PROFESSION, look.appearance) > PROFESSION_LAST) {
    LogMsgA(2, "Character summary profession invalid");
    return;
  }
  for (uint32_t i = 0; i < look.count && i < COMPOSITE_SUMMARY_ITEMS; ++i) {
    if (!look.ids[i]) {
      LogMsgA(2, "Character summary item invalid");
      return;
    }
  }
  uint8_t key[UI_CHAR_SUMMARY_GUILD_HALL_BYTES] = {};
  bool placeKnown = true;
  if (mapId == MISSIONS) {
    mapId = MissionCliGetLocalMissionId();
    value = MissionCliGetLocationCode();
    if (mapId >= MISSIONS)
      return;
    placeKnown = MissionCliGetMap() != MISSION_MAP_GAME &&
                 ConstMissionGetClientData(mapId)->words[3] != 0;
    GuildHallKey(mapId, key);
  }
  uint32_t primary = 0, secondary = 0;
  AvGetCharProfessions(agent, &primary, &secondary);
  const UiCharSummarySetArgs args = {
      CharCliIsPvpCharacter(),
      placeKnown,
      mapId,
      value,
      key,
      look.appearance,
      CharCliGetSummaryValue(),
      look.count < COMPOSITE_SUMMARY_ITEMS ? look.count : (uint32_t)COMPOSITE_SUMMARY_ITEMS,
      look.ids,
      look.dyes,
      look.materials,
      secondary,
      CharCliAgentGetModelValue(agent),
      CharCliIsStatVisible(STAT_VIS_EXTRA_ITEMS),
  };
  if (!UiCharSummarySet(&s_selected, args))
    return;
  TArray<uint8_t> record;
  UiCharSummaryEncode(&s_selected, &record);
  const char16_t *name = MissionCliGetCharacterName();
  const uint8_t *guid = MissionCliGetCharacterGuid();
  if (record.Count() > GC_SUMMARY_DATA_BYTES || !guid)
    return;
  // Stored under no name, the record would belong to no character.
  if (!name || !*name) {
    LogMsgA(2, "Character summary: no character name to store it under");
    return;
  }
  // The login client's character record carries the stored summary.
  GcCreateCharacter(name, guid, record.Count(), record.Ptr());
}

}  // namespace

void MainCliInstallSummary() {
  UiShellServices *s = UiShellServicesEdit();
  s->summaryDecode = Decode;
  s->summaryLastMap = LastMap;
  s->summaryInstanceKey = InstanceKey;
  s->sendCharacterSummary = Send;
}
