// The match status: at the start of a match between parties, one card per
// party (name, territory, rank and rating, a portrait in its colours)
// appears on a circle around the middle of the screen, best rank first at
// the top and the others clockwise; each stays ten seconds and fades, and
// the display removes itself after the last. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

enum : uint32_t {
  GM_MATCH_CARD_WIDTH = 300,
  GM_MATCH_CARD_HEIGHT = 96,
  GM_MATCH_TEXT_UNRANKED = 537,
  // Card children.
  GM_MATCH_CHILD_NAME = 0,
  GM_MATCH_CHILD_TERRITORY = 1,
  GM_MATCH_CHILD_RANK = 2,
  GM_MATCH_CHILD_PORTRAIT = 3,
};

// In a game map of a match (mission types 3, 12 and 16) with more than
// one team: the display as child 0 of parent. The game view calls it when
// it is made for a map.
void GmMatchShow(uint32_t parent);
// Whether a map of that kind and mission type holds a match.
bool GmMatchIsMatch(uint32_t mapKind, uint32_t missionType);

// Create argument: const GmMatchTeams *; its cards are children coded by
// the team keys.
struct GmMatchTeams {
  const uint32_t *keys;
  uint32_t count;
};
int32_t GmMatchContainerProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create argument: const float * the seconds before it shows; its child
// code names the team.
int32_t GmMatchCardProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The radius of the circle of cards for a number of teams.
float GmMatchRadius(uint32_t teams);

// ---- Seam -------------------------------------------------------------------------
// The mission client by default. Tests install fakes; null members keep the
// defaults.
struct GmMatchServices {
  uint32_t (*mapKind)();  // 1: a game map
  uint32_t (*missionType)();
  void (*enumTeams)(TArray<uint32_t> *keys);
  uint32_t (*findTeam)(uint32_t key, uint32_t n);  // the team of a key
  const char16_t *(*teamName)(uint32_t team);      // coded
  uint32_t (*teamColor)(uint32_t team);
  uint32_t (*teamRank)(uint32_t team);  // 0: unranked
  uint32_t (*teamRating)(uint32_t team);
  uint32_t (*teamTerritory)(uint32_t team);
};
// Returns the table installed before (the defaults when none was).
const GmMatchServices *GmMatchSetServices(const GmMatchServices *services);
// The real entries, which null restores (start-up installs them).
const GmMatchServices *GmMatchDefaultServices();
