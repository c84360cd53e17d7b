// The travel panel ("GmMapInfo"): opens on the world map beside a location
// the user chose and shows the map's title, thumbnail and description, the
// guild holding a contested map with its tabard, a district chooser, the
// ports of a hub, and Cancel and Travel. A translucent callout points from
// the panel to the location. The world layer creates it and, when the
// panel reports Travel, reads the destination and asks for the travel
// itself. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

struct ConstMissionClientData;
struct GuildCliMission;

// Create argument: const MapTravelCreate *; the point is in the parent's
// coordinates.
struct MapTravelCreate {
  uint32_t mission;
  float x, y;
};

// Where the user asked to go.
struct TravelDestination {
  uint32_t language;  // 18 until set
  int32_t district;   // -1 until set; 0: any
  uint32_t mission;   // MISSIONS until set
  uint32_t territory; // 7 until set
};

enum : uint32_t {
  MAP_TRAVEL_MSG_DESTINATION = 70,  // param: TravelDestination *, receives it
  MAP_TRAVEL_NOTIFY_TRAVEL = 6,     // to the parent: the user chose to travel
  // Children.
  MAP_TRAVEL_CHILD_BORDER_THUMB = 0,
  MAP_TRAVEL_CHILD_CANCEL = 1,
  MAP_TRAVEL_CHILD_TRAVEL = 2,
  MAP_TRAVEL_CHILD_DISTRICT = 3,
  MAP_TRAVEL_CHILD_GAP_PORTS = 4,
  MAP_TRAVEL_CHILD_PORTS = 5,
  MAP_TRAVEL_CHILD_THUMB = 6,
  MAP_TRAVEL_CHILD_TABARD = 7,
  MAP_TRAVEL_CHILD_DESCRIPTION = 8,
  MAP_TRAVEL_CHILD_PORTS_TITLE = 9,
  MAP_TRAVEL_CHILD_TITLE = 10,
  MAP_TRAVEL_UI_GUILD_MISSIONS = 0x100000cb,  // the guild client's map holders changed
};

int32_t MapTravelProc(const FrameMsgHdr *hdr, void *param, void *extra);

//============================================================================
// Seam
//============================================================================

// The fixed tables, the world-map helpers, the guild client and the
// preferred district. Defaults are the real modules; tests install fakes.
// Null members keep the defaults; null restores them all. Returns the
// table installed before.
struct MapTravelServices {
  const ConstMissionClientData *(*missionData)(uint32_t mission);  // ConstMissionGetClientData
  void (*portList)(uint32_t sourceWorld, TArray<uint32_t> *ports);  // MapGetPortList
  const GuildCliMission *(*mapOwner)(uint32_t mission);            // GuildCliFindMissionOwner
  void (*preferredDistrict)(uint32_t mission, int32_t *territory, int32_t *language);
};
const MapTravelServices *MapTravelSetServices(const MapTravelServices *services);
// The real entries, which null restores (start-up installs them).
const MapTravelServices *MapTravelDefaultServices();
const MapTravelServices &MapTravelSvc();
