/*
 * Answers map questions by reading mission table rows, the character client's known-place and
 * exploration bits, and the current map's state. Outside data comes through the table at s_svc,
 * the one mutable variable here, and answers are worked out afresh on each call. Rectangle choice
 * feeds both the mission point and the name tag, while the known-place test feeds both the
 * location flags and the port list. Mission ids index the table directly, so callers must pass ids
 * that have a row, except where a function checks the range itself.
 */
#include "yv/ui/game/gmworldhelp.h"

#include <cmath>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/charcli.h"
#include "yv/mission/cli/mcconn.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr uint32_t EXPLORE_BLOCK = 32;  // world-map units per exploration bit
constexpr uint32_t PORT_CHAPTERS = 5;
constexpr uint32_t PORT_SPECIAL = 857;  // reachable once known, beside a listed port

// No guild-hall standings reach the client yet: every hall counts as open.
uint32_t NoHallValue() {
  // Zero lies below every non-zero cost, so with this default MapGetLocationState gives 1 wherever
  // it compares costs.
  return 0;
}

// Entries are matched to the struct's members by position. Several share a signature, such as
// world and missionId, so a swapped pair would still compile.
const GmWorldHelpServices DEFAULT_SERVICES = {
    ConstMissionGetClientData, ConstMissionGetChapterData, CharCliGetLocationBits,
    CharCliMapGetDims,         CharCliMapGetBits,          CharCliChallengeGetActive,
    CharCliIsPvpCharacter,     MissionCliIsObserver,       MissionCliGetMap,
    MissionCliGetWorld,        MissionCliGetMissionId,     MissionCliGetMissionFlags,
    MapGetRect,                NoHallValue,                ConstWorldGet,
    ConstWorldMapGetChunkFile,
};
// Never null, because the setter turns null into the defaults; the queries call through it
// unchecked.
const GmWorldHelpServices *s_svc = &DEFAULT_SERVICES;

const uint32_t *Words(uint32_t mission) {
  return s_svc->missionData(mission)->words;
}

// Marks a rectangle column that was left unset. One non-zero edge is enough to count as set.
bool AllZero(const uint32_t *rect) {
  return !rect[0] && !rect[1] && !rect[2] && !rect[3];
}

// While the client has no bit array, no place counts as known.
bool LocationKnown(uint32_t bit) {
  const CBitArray *bits = s_svc->locationBits();
  return bits && bits->BitTest(bit);
}

}  // namespace

// Keeps the pointer, not a copy, so the caller's table must outlive its installation.
const GmWorldHelpServices *GmWorldHelpSetServices(const GmWorldHelpServices *services) {
  const GmWorldHelpServices *previous = s_svc;
  s_svc = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmWorldHelpServices *GmWorldHelpDefaultServices() {
  return &DEFAULT_SERVICES;
}

const GmWorldHelpServices &GmWorldHelpSvc() {
  return *s_svc;
}

// Measures from the map's west and north edges. Game y grows north and world-map y south, hence
// mapRect[3] - y. With a map edge at x = -4800 and rect[0] = 1000, game x 0 gives 4800 / 96 + 1000
// = 1050.
MapWorldPoint MapWorldFromGame(const uint32_t rect[4], const float gamePoint[2]) {
  if (!(rect[0] < rect[2] && rect[1] < rect[3]))
    return {(float)rect[0], (float)rect[1]};
  float mapRect[4];
  s_svc->mapRect(mapRect);
  return {(gamePoint[0] - mapRect[0]) / MAP_WORLD_UNIT + (float)rect[0],
          (mapRect[3] - gamePoint[1]) / MAP_WORLD_UNIT + (float)rect[1]};
}

void MapGetMissionRect(uint32_t mission, uint32_t rect[4]) {
  const uint32_t *words = Words(mission);
  const uint32_t *a = words + MISSION_COL_RECT_A;
  const uint32_t *b = words + MISSION_COL_RECT_B;
  // The preferred rectangle depends on the map kind, and the other one steps in when it is all
  // zero. With both unset the result is all zero, which MapGetMissionTagPoint tests for.
  const uint32_t *chosen = s_svc->mapKind() ? (AllZero(b) ? a : b) : (AllZero(a) ? b : a);
  for (uint32_t i = 0; i < 4; ++i)
    rect[i] = chosen[i];
}

MapWorldPoint MapGetMissionPoint(uint32_t mission) {
  const uint32_t *words = Words(mission);
  // One non-zero coordinate makes the point count as set; only (0, 0) means none.
  if (words[MISSION_COL_POINT_X] || words[MISSION_COL_POINT_Y])
    return {(float)words[MISSION_COL_POINT_X], (float)words[MISSION_COL_POINT_Y]};
  uint32_t rect[4];
  MapGetMissionRect(mission, rect);
  return {((float)rect[0] + (float)rect[2]) / 2, ((float)rect[1] + (float)rect[3]) / 2};
}

MapWorldPoint MapGetMissionTagPoint(const uint32_t rect[4], uint32_t mission) {
  // The range check must come before the row is read. The rectangle is only tested for being
  // non-empty; the tag is not clipped to it.
  if (mission >= MISSIONS || !(rect[0] < rect[2] && rect[1] < rect[3]))
    return {INF, INF};
  const uint32_t *words = Words(mission);
  if (words[MISSION_COL_WORLD] != s_svc->world())
    return {INF, INF};
  // y grows south, so subtracting 35 lifts the tag north of the point: y 400 becomes 365.
  if (words[MISSION_COL_POINT_X] || words[MISSION_COL_POINT_Y])
    return {(float)words[MISSION_COL_POINT_X], (float)words[MISSION_COL_POINT_Y] - 35.0f};
  uint32_t own[4];
  MapGetMissionRect(mission, own);
  if (AllZero(own))
    return {INF, INF};
  // Halves in whole units, unlike MapGetMissionPoint: edges 20 and 41 give 30, not 30.5.
  return {(float)((own[0] + own[2]) >> 1), (float)((own[1] + own[3]) >> 1)};
}

uint64_t MapGetLocationFlags(uint32_t mission) {
  const uint32_t *words = Words(mission);
  // Follows a single step; a successor that is itself replaced is not followed further. From here
  // on the type, the known bit and the challenge comparison are the successor's.
  if (words[MISSION_COL_FLAGS] & MISSION_FLAG_REPLACED) {
    uint32_t successor = words[MISSION_COL_SUCCESSOR];
    // A table row that names no successor keeps its own answer.
    if (successor >= MISSIONS) {
      LogMsg(1, u"Mission %u is replaced by no successor.\n", mission);
    } else {
      mission = successor;
      words = Words(mission);
    }
  }
  // The type first limits which bits are possible; the hidden test below then takes them away.
  bool travel = true, point = true, tag = true;
  switch (words[MISSION_COL_TYPE]) {
    case 2:
      travel = point = false;
      break;
    case 14:
      travel = point = tag = false;
      break;
    case 17:
    case 18:
      travel = tag = false;
      break;
    default:
      break;
  }
  const uint32_t flags = words[MISSION_COL_FLAGS];
  const bool unexplored = !(flags & MISSION_FLAG_KNOWN) && !LocationKnown(mission);
  // A type that shows a point but has none at all is hidden entirely, losing travel and tag too.
  // Type 2 has point cleared and so escapes this test.
  const bool hidden = (flags & MISSION_FLAG_HIDDEN) || unexplored ||
                      (point && !words[MISSION_COL_POINT_X] && !words[MISSION_COL_POINT_Y]);
  uint64_t result = 0;
  if (travel && !hidden)
    result |= MAP_LOCATION_TRAVEL;
  if (point && !hidden)
    result |= MAP_LOCATION_POINT;
  // The active challenge's map keeps its tag even while hidden, provided its type allows one.
  if (tag && (!hidden || mission == MapGetActiveChallengeMap()))
    result |= MAP_LOCATION_TAG;
  // Independent of the type, so even type 14 can report it.
  if (unexplored)
    result |= MAP_LOCATION_UNEXPLORED;
  return result;
}

void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t> *portList) {
  ASSERT_MSG(sourceWorld < WORLDS, "sourceWorld < WORLDS");
  ASSERT_MSG(portList, "portList");
  // Cleared before the observer exit, so an observer gets an empty list rather than the caller's
  // old entries.
  portList->Clear();
  if (s_svc->isObserver())
    return;
  portList->Reserve(5);
  const uint32_t homePort = s_svc->chapterData(0)->mapIds[0];
  if (!s_svc->isPvpCharacter()) {
    bool any = false;
    // Higher chapters come first. The loop ends at 1 because chapter 0 holds the home port, added
    // separately.
    for (uint32_t chapter = PORT_CHAPTERS; chapter >= 1; --chapter) {
      uint32_t port = s_svc->chapterData(chapter)->mapIds[0];
      if (port < MISSIONS && LocationKnown(port)) {
        portList->Add(port);
        any = true;
      }
    }
    // The home port needs no known bit of its own, only one known chapter port.
    if (any && homePort < MISSIONS)
      portList->Add(homePort);
  } else if (sourceWorld != 3 && homePort < MISSIONS) {
    portList->Add(homePort);
  }
  const uint32_t specialWorld = Words(PORT_SPECIAL)[MISSION_COL_WORLD];
  bool sameWorld = false;
  for (uint32_t i = 0; i < portList->Count(); ++i)
    sameWorld |= Words((*portList)[i])[MISSION_COL_WORLD] == specialWorld;
  // Added last, and only if a port already listed shares its world; an empty list therefore never
  // gains it.
  if (sameWorld && LocationKnown(PORT_SPECIAL))
    portList->Add(PORT_SPECIAL);
}

uint32_t MapGetLocationState(uint32_t mission) {
  const uint32_t *words = Words(mission);
  if (words[MISSION_COL_WORLD] != 2)
    return 4;
  // A value other than 4 is the answer itself; 4 leaves it to the cost.
  if (words[MISSION_COL_HALL_STATE] != 4)
    return words[MISSION_COL_HALL_STATE];
  if (!words[MISSION_COL_HALL_COST])
    return 4;
  // With a cost of 10, a standing of 9 gives 1 and a standing of 10 gives 0.
  return s_svc->guildHallValue() < words[MISSION_COL_HALL_COST] ? 1 : 0;
}

uint32_t MapTagStyleFromKind(int32_t kind) {
  return kind == 0 ? 1 : kind == 1 ? 2 : 5;
}

uint32_t MapGetActiveChallengeMap() {
  uint32_t id = 0, map = MISSIONS;
  CharCliPosition position = {};
  // The return value decides; whatever the service wrote to map is ignored when it says false.
  if (!s_svc->challengeActive(&id, &position, &map))
    return MISSIONS;
  return map;
}

bool MapShowsTrail(uint32_t mapKind, uint32_t missionFlags) {
  return mapKind && !(missionFlags & MISSION_FLAG_NO_TRAIL);
}

bool MapIsExplored(const float worldMapPoint[2]) {
  const uint32_t *dims = s_svc->mapDims();
  if (!dims || !dims[0])
    return true;
  // Floors before converting to integer, so -0.5 becomes block -1 and fails the grid test instead
  // of truncating to block 0.
  const float bx = std::floor(worldMapPoint[0] / (float)EXPLORE_BLOCK);
  const float by = std::floor(worldMapPoint[1] / (float)EXPLORE_BLOCK);
  // Points off the grid (or not numbers) were never explored.
  if (!(bx >= 0 && by >= 0 && bx < (float)dims[0] && by < (float)dims[1]))
    return false;
  const CBitArray *bits = s_svc->mapBits();
  // Bits run row by row: with 3 columns, block (1, 1) is bit 1 + 1 * 3 = 4.
  return bits && bits->BitTest((uint32_t)bx + (uint32_t)by * dims[0]);
}

bool MapWindowUsesMissionImage() {
  // Observers are answered before the mission row is read.
  if (s_svc->isObserver())
    return true;
  return Words(s_svc->missionId())[MISSION_COL_MAP_IMAGE] &&
         (s_svc->missionFlags() & MISSION_FLAG_NO_TRAIL) && s_svc->mapKind();
}
