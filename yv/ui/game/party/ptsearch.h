// The party search's rules: posting the own party's advertisement, the
// buttons a selected party offers, and which advertised parties show and
// in what order. UI thread only.
#pragma once

#include <cstdint>

#include "yv/party/cli/partycli.h"

struct CharCliHeroPoolEntry;

enum : uint32_t {
  // Buttons of the search window, as mask bits.
  PT_SEARCH_BTN_REQUEST_LIST = 0x1,    // add the selected hero
  PT_SEARCH_BTN_ADD_HENCHMAN = 0x2,
  PT_SEARCH_BTN_ACCEPT = 0x4,
  PT_SEARCH_BTN_DECLINE = 0x8,
  PT_SEARCH_BTN_REQUEST = 0x10,
  PT_SEARCH_BTN_REMOVE = 0x20,
  PT_SEARCH_BTN_CANCEL = 0x40,
  PT_SEARCH_BTN_WHISPER = 0x80,
  PT_SEARCH_BTN_TRAVEL = 0x100,
  // Request state of an entry.
  PT_SEARCH_ASKED_US = 1,
  PT_SEARCH_WE_ASKED = 2,
  PT_SEARCH_PREF_ANY_LANGUAGE = 43,
};

// Posts the own advertisement: nothing when the description and the
// category are those already posted, only the category when just that
// changed, else the whole entry (aimed at target, 0 none).
void PtSearchPostOwn(const char16_t *description, uint32_t category, uint32_t target);

struct PtSearchButtons {
  uint32_t show;
  uint32_t enable;
};
// The buttons of the parties tab with searchId selected (0 none);
// ownMembers counts the own party without henchmen.
PtSearchButtons PtSearchPartyButtons(uint32_t searchId, uint32_t ownMembers);

// The request state of an entry (PT_SEARCH_ASKED_US | PT_SEARCH_WE_ASKED).
uint32_t PtSearchRequestState(uint32_t searchId);
// Does the local player lead the own party?
bool PtSearchIsLeader();
// Censors another player's text in place by the chat filter.
void PtSearchFilterText(char16_t *text);
// Is the entry hidden by the language filter?
bool PtSearchIsFiltered(const PartyCliSearchEntry &entry, uint32_t requests);
// Negative when a comes before b: both asked, we asked, they asked, the
// rest; each group by the server's ordering value.
int32_t PtSearchCompare(const PartyCliSearchEntry &a, uint32_t aRequests,
                        const PartyCliSearchEntry &b, uint32_t bRequests);

// ---- An advertised party's entry --------------------------------------------
// The texts and the icon an entry shows; own: it is the own party's entry,
// tip: the tooltip's form of the entry.
// Member count: whether both parties fit together, with the second count
// shown when the entry has one.
uint32_t PtSearchCountText(bool own, uint32_t ownMembers, const PartyCliSearchEntry &entry,
                           bool tip);
// Where the party is: "here" only for another party in the same district
// and language.
uint32_t PtSearchLocationText(bool own, const PartyCliSearchEntry &entry);
// The request icon (-1 none) and the tooltip's request line (0 none).
int32_t PtSearchRequestIcon(uint32_t requests);
uint32_t PtSearchRequestText(uint32_t requests);
// The text around the description (8 plain); 0 when the entry shows none.
uint32_t PtSearchDescriptionText(bool own, const PartyCliSearchEntry &entry);
// The text id of a language's short name.
uint32_t PtSearchLanguageShortText(uint32_t language);

// A profession the server sent: one past the table shows as none.
uint32_t PtSearchProfession(uint32_t profession);

// The hero pool, the henchmen of the map, and the hero requests.
const CharCliHeroPoolEntry *PtSearchEnumHeroes(uint32_t *cursor);
const CharCliHeroPoolEntry *PtSearchFindHero(uint32_t hero);
uint32_t PtSearchEnumHenchmen(uint32_t *cursor);
void PtSearchAddHero(uint32_t hero);
void PtSearchKickHero(uint32_t hero);
uint32_t PtSearchPrefFlag(uint32_t pref);
void PtSearchSetPrefFlag(uint32_t pref, uint32_t value);

// ---- Seam ------------------------------------------------------------------
struct PtSearchServices {
  bool (*isLeader)();
  int32_t (*district)();              // MissionCliGetDistrict
  uint32_t (*districtLanguage)();     // MissionCliGetDistrictLanguage
  uint32_t (*prefFlag)(uint32_t pref);  // PrefGetFlag
  void (*setPrefFlag)(uint32_t pref, uint32_t value);  // PrefSetFlag
  // Censors another player's text in place: ChatFilterText at the
  // player's filter level.
  void (*filterText)(char16_t *text);
  const CharCliHeroPoolEntry *(*heroEnumPool)(uint32_t *cursor);  // CharCliHeroEnumPool
  uint32_t (*henchmanEnum)(uint32_t *cursor);                      // CharCliIdListEnum
  uint32_t (*heroAdd)(uint32_t hero);                              // CharCliHeroAddToParty
  uint32_t (*heroKick)(uint32_t hero);                             // CharCliHeroKickFromParty
};
const PtSearchServices *PtSearchSetServices(const PtSearchServices *services);
// The real entries, which null restores (start-up installs them).
const PtSearchServices *PtSearchDefaultServices();
