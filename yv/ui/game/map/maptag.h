// Location tags and labels of the world map. A tag is the icon of one map
// (outpost, town, mission, battle ground): a stack of images chosen from
// the map's world, its location type, the character's completion, the
// party's mode flag and whether the tag is selected; unfinished places
// pulse. A label holds a tag with the map's name underneath. The world
// layer creates a label for every location it shows; labels create their
// tags. Both are frame procedures. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

class CBitArray;
struct ConstMissionClientData;
struct GuildCliMission;

enum : uint32_t {
  // Control messages of both procedures.
  MAP_TAG_MSG_GET_MISSION = 70,  // param: uint32_t *, receives the map id
  // Tag: param (uintptr_t) the selection state, 1 selected. Label: param 0
  // shows the name, 1 hides it; the value is passed on to the tag.
  MAP_TAG_MSG_SELECT = 71,
  // Notifications of a tag to its label and of a label to its parent.
  MAP_TAG_NOTIFY_CLICK = 6,
  MAP_TAG_NOTIFY_DOUBLE_CLICK = 7,
  // Children of a label.
  MAP_LABEL_CHILD_TAG = 0,
  MAP_LABEL_CHILD_NAME = 1,
};

// UI messages the tags and labels follow.
enum : uint32_t {
  MAP_TAG_UI_GUILD_MISSIONS = 0x100000cb,  // the guild client's map holders changed
  MAP_TAG_UI_PARTY_MODE = 0x10000118,      // the party's mode flag changed
  MAP_TAG_UI_CHALLENGE = 0x1000014b,
  MAP_TAG_UI_FLAG_BIT = 0x1000014d,        // param: uint32_t * whose word 0 is the bit
  MAP_TAG_UI_LOCATIONS = 0x1000014e,
  MAP_TAG_UI_MISSION_DONE = 0x10000152,
  MAP_TAG_UI_MISSION_DONE_ALT = 0x10000153,
};

// Create argument of both: const uint32_t *, the map id (< MISSIONS).
int32_t MapLocationTagProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t MapLocationLabelProc(const FrameMsgHdr *hdr, void *param, void *extra);

//============================================================================
// Seam
//============================================================================

// The fixed tables, the character, party, mission and guild clients and
// the world-map helpers. Defaults are the real modules; tests install
// fakes. Null members keep the defaults; null restores them all. Returns
// the table installed before.
struct MapTagServices {
  const ConstMissionClientData *(*missionData)(uint32_t mission);  // ConstMissionGetClientData
  uint32_t (*locationType)(uint32_t mission);                      // GmMapGetDisplayKind
  uint64_t (*locationFlags)(uint32_t mission);                     // MapGetLocationFlags
  uint32_t (*locationState)(uint32_t mission);                     // MapGetLocationState
  uint32_t (*activeChallengeMap)();                                // MapGetActiveChallengeMap
  bool (*partyModeFlag)();                                         // PartyCliIsModeFlagSet
  const CBitArray *(*bitsA)();                                     // CharCliGetMissionBitsA
  const CBitArray *(*bitsB)();                                     // CharCliGetMissionBitsB
  const CBitArray *(*bitsAltA)();                                  // CharCliGetMissionBitsAltA
  const CBitArray *(*bitsAltB)();                                  // CharCliGetMissionBitsAltB
  const CBitArray *(*bitsC)();                                     // CharCliGetMissionBitsC
  const CBitArray *(*flagBits)();                                  // CharCliGetFlagBits
  uint32_t (*missionId)();                                         // MissionCliGetMissionId
  const GuildCliMission *(*mapOwner)(uint32_t mission);            // GuildCliFindMissionOwner
};
const MapTagServices *MapTagSetServices(const MapTagServices *services);
// The real entries, which null restores (start-up installs them).
const MapTagServices *MapTagDefaultServices();
const MapTagServices &MapTagSvc();
