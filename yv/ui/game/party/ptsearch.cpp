// The party search's rules.
#include "yv/ui/game/party/ptsearch.h"

#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/chat/chatfilter.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/const/const.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// The rules below reach the district, preferences, chat filter and hero pool through this table,
// while the party's own records come straight from the party client. Every entry has to be filled,
// because PtSearchSetServices falls back to it for whatever a given table leaves null. The
// filterText wrapper reads the filter level at each call, so a changed preference counts from the
// next text on.
const PtSearchServices DEFAULT_SERVICES = {
    .isLeader = PartyCliIsLeader,
    .district = MissionCliGetDistrict,
    .districtLanguage = MissionCliGetDistrictLanguage,
    .prefFlag = PrefGetFlag,
    .setPrefFlag = PrefSetFlag,
    .filterText = [](char16_t *text) { ChatFilterText(text, PrefGetChatFilter()); },
    .heroEnumPool = CharCliHeroEnumPool,
    .henchmanEnum = CharCliIdListEnum,
    .heroAdd = CharCliHeroAddToParty,
    .heroKick = CharCliHeroKickFromParty,
};
// The merged table that the rules call without a null check. It is a copy, so editing a table
// after installing it changes nothing until it is set again.
PtSearchServices s_svc = DEFAULT_SERVICES;
// The table as it was passed in, kept so that PtSearchSetServices can hand it back. It has to stay
// alive as long as someone may restore it.
const PtSearchServices *s_given = &DEFAULT_SERVICES;

// Compares at most n characters and treats a null pointer as an empty text. A text that fills its
// n characters without a terminator is never read past them.
bool SameText(const char16_t *a, const char16_t *b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    char16_t ca = a ? a[i] : 0, cb = b ? b[i] : 0;
    if (ca != cb)
      return false;
    if (!ca)
      return true;
  }
  return true;
}

// Both asked first, then parties we asked, then parties that asked us.
uint32_t Group(uint32_t requests) {
  // Masks off other bits first, so an unrelated flag cannot push an entry into the last group.
  switch (requests & (PT_SEARCH_ASKED_US | PT_SEARCH_WE_ASKED)) {
    case PT_SEARCH_ASKED_US | PT_SEARCH_WE_ASKED:
      return 0;
    case PT_SEARCH_WE_ASKED:
      return 1;
    case PT_SEARCH_ASKED_US:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

const PtSearchServices *PtSearchSetServices(const PtSearchServices *services) {
  const PtSearchServices *previous = s_given;
  s_given = services ? services : &DEFAULT_SERVICES;
  // Starting again from the defaults makes a null entry mean the real function, not whatever the
  // previously installed table had there.
  s_svc = DEFAULT_SERVICES;
  if (s_given->isLeader)
    s_svc.isLeader = s_given->isLeader;
  if (s_given->district)
    s_svc.district = s_given->district;
  if (s_given->districtLanguage)
    s_svc.districtLanguage = s_given->districtLanguage;
  if (s_given->prefFlag)
    s_svc.prefFlag = s_given->prefFlag;
  if (s_given->setPrefFlag)
    s_svc.setPrefFlag = s_given->setPrefFlag;
  if (s_given->filterText)
    s_svc.filterText = s_given->filterText;
  if (s_given->heroEnumPool)
    s_svc.heroEnumPool = s_given->heroEnumPool;
  if (s_given->henchmanEnum)
    s_svc.henchmanEnum = s_given->henchmanEnum;
  if (s_given->heroAdd)
    s_svc.heroAdd = s_given->heroAdd;
  if (s_given->heroKick)
    s_svc.heroKick = s_given->heroKick;
  return previous;
}

const PtSearchServices *PtSearchDefaultServices() {
  return &DEFAULT_SERVICES;
}

// The target travels only with a whole new entry; when just the category changes it is dropped.
// With "Need a healer" posted under 1, the same text under 3 sends the category alone, and "Need a
// monk" sends everything.
void PtSearchPostOwn(const char16_t *description, uint32_t category, uint32_t target) {
  const PartyCliSearchEntry *own = PartyCliGetSearchEntry(PartyCliGetOwnSearchId());
  if (own && SameText(own->comment, description, PARTY_SEARCH_COMMENT_CHARS)) {
    if (own->kind != category)
      PartyCliSetSearchOption(category);
    return;
  }
  PartyCliSetSearchEntry(category, description, target);
}

uint32_t PtSearchRequestState(uint32_t searchId) {
  uint32_t state = 0;
  if (PartyCliIsSearchRequestFrom(searchId))
    state |= PT_SEARCH_ASKED_US;
  if (PartyCliIsSearchRequestTo(searchId))
    state |= PT_SEARCH_WE_ASKED;
  return state;
}

// Builds a mask of buttons to show and one of those to grey out; enable is show without the
// disabled bits, so it never names a hidden button.
PtSearchButtons PtSearchPartyButtons(uint32_t searchId, uint32_t ownMembers) {
  const PartyCliSearchEntry *entry = searchId ? PartyCliGetSearchEntry(searchId) : nullptr;
  if (!entry)
    return {0, 0};
  bool own = searchId == PartyCliGetOwnSearchId();
  uint32_t e = own ? 0u : (uint32_t)PT_SEARCH_BTN_TRAVEL;
  uint32_t disabled = 0;
  // Travel stays visible but greyed for a party in another district; for the own entry it is not
  // offered at all.
  if (!own && (int32_t)entry->value16 != s_svc.district())
    disabled |= PT_SEARCH_BTN_TRAVEL;
  uint32_t show = e | PT_SEARCH_BTN_WHISPER;
  if (s_svc.isLeader()) {
    if (own) {
      // A leader would be whispering to himself. A member who does not lead keeps the button
      // enabled on the own entry.
      disabled |= PT_SEARCH_BTN_WHISPER;
    } else {
      uint32_t requests = PtSearchRequestState(searchId);
      bool weAsked = requests & PT_SEARCH_WE_ASKED, theyAsked = requests & PT_SEARCH_ASKED_US;
      // Once both have asked, only travel and whisper remain. Otherwise size matters unless we
      // asked: with a limit of 8, 4 own members and 5 of theirs make 9, which greys accept or
      // request but leaves decline and cancel usable.
      if (!(weAsked && theyAsked)) {
        if (weAsked)
          show = e | PT_SEARCH_BTN_WHISPER | PT_SEARCH_BTN_CANCEL;
        else if (theyAsked)
          show = e | PT_SEARCH_BTN_WHISPER | PT_SEARCH_BTN_ACCEPT | PT_SEARCH_BTN_DECLINE;
        else
          show = e | PT_SEARCH_BTN_WHISPER | PT_SEARCH_BTN_REQUEST;
        // Both parties together must fit in one.
        if (!weAsked && ownMembers + entry->value6 > PtUtilGetMaxPartySize())
          disabled |= theyAsked ? (uint32_t)PT_SEARCH_BTN_ACCEPT : (uint32_t)PT_SEARCH_BTN_REQUEST;
      }
    }
  }
  return {show, show & ~disabled};
}

bool PtSearchIsLeader() {
  return s_svc.isLeader();
}

void PtSearchFilterText(char16_t *text) {
  s_svc.filterText(text);
}

bool PtSearchIsFiltered(const PartyCliSearchEntry &entry, uint32_t requests) {
  // A party with a request in either direction stays visible whatever its language, so that it can
  // still be answered or cancelled.
  return PtUtilIsTerritoryTwo() && requests == 0 &&
         !s_svc.prefFlag(PT_SEARCH_PREF_ANY_LANGUAGE) &&
         entry.value != s_svc.districtLanguage();
}

int32_t PtSearchCompare(const PartyCliSearchEntry &a, uint32_t aRequests,
                        const PartyCliSearchEntry &b, uint32_t bRequests) {
  uint32_t ga = Group(aRequests), gb = Group(bRequests);
  if (ga != gb)
    return ga < gb ? -1 : 1;
  // Compared with < and not subtracted, since the difference of two unsigned values could wrap and
  // turn the order round. Equal values give 0, which keeps the function usable as a sort
  // predicate.
  if (a.value32 != b.value32)
    return a.value32 < b.value32 ? -1 : 1;
  return 0;
}

const CharCliHeroPoolEntry *PtSearchEnumHeroes(uint32_t *cursor) {
  return s_svc.heroEnumPool(cursor);
}

const CharCliHeroPoolEntry *PtSearchFindHero(uint32_t hero) {
  // A cursor of 0 starts a fresh enumeration, so a search does not disturb one that a caller is
  // running.
  uint32_t cursor = 0;
  while (const CharCliHeroPoolEntry *entry = s_svc.heroEnumPool(&cursor))
    if (entry->hero == hero)
      return entry;
  return nullptr;
}

uint32_t PtSearchEnumHenchmen(uint32_t *cursor) {
  return s_svc.henchmanEnum(cursor);
}

void PtSearchAddHero(uint32_t hero) {
  s_svc.heroAdd(hero);
}

void PtSearchKickHero(uint32_t hero) {
  s_svc.heroKick(hero);
}

uint32_t PtSearchPrefFlag(uint32_t pref) {
  return s_svc.prefFlag(pref);
}

void PtSearchSetPrefFlag(uint32_t pref, uint32_t value) {
  s_svc.setPrefFlag(pref, value);
}

// ---- An advertised party's entry --------------------------------------------

uint32_t PtSearchCountText(bool own, uint32_t ownMembers, const PartyCliSearchEntry &entry,
                           bool tip) {
  // Rows: fits, exactly full, too many; columns: no second count, tooltip,
  // list.
  static const uint32_t TEXTS[3][3] = {
      {52271, 57787, 57788}, {52272, 57789, 57790}, {52273, 57791, 57792}};
  uint32_t sum = ownMembers + entry.value6, max = PtUtilGetMaxPartySize();
  // With a limit of 8, 3 + 4 gives row 0, 4 + 4 row 1 and 5 + 4 row 2. The own entry stays in row
  // 0, because adding the own party to itself would mean nothing.
  uint32_t row = own || sum < max ? 0 : sum == max ? 1 : 2;
  uint32_t column = entry.value7 == 0 ? 0 : tip ? 1 : 2;
  return TEXTS[row][column];
}

uint32_t PtSearchLocationText(bool own, const PartyCliSearchEntry &entry) {
  bool here = !own && (int32_t)entry.value16 == s_svc.district() &&
              entry.value == s_svc.districtLanguage();
  if (PtUtilIsTerritoryTwo())
    return here ? 57762 : 57761;
  return here ? 52270 : 52269;
}

int32_t PtSearchRequestIcon(uint32_t requests) {
  // These numbers are icon indexes, not the ranks of Group: here "asked us" is 0 and "we asked" 1.
  // None has to be -1, as 0 is a valid icon.
  switch (requests & (PT_SEARCH_ASKED_US | PT_SEARCH_WE_ASKED)) {
    case PT_SEARCH_ASKED_US | PT_SEARCH_WE_ASKED:
      return 2;
    case PT_SEARCH_ASKED_US:
      return 0;
    case PT_SEARCH_WE_ASKED:
      return 1;
    default:
      return -1;
  }
}

uint32_t PtSearchRequestText(uint32_t requests) {
  switch (requests & (PT_SEARCH_ASKED_US | PT_SEARCH_WE_ASKED)) {
    case PT_SEARCH_ASKED_US | PT_SEARCH_WE_ASKED:
      return 57772;
    case PT_SEARCH_ASKED_US:
      return 57770;
    case PT_SEARCH_WE_ASKED:
      return 57771;
    default:
      return 0;
  }
}

uint32_t PtSearchDescriptionText(bool own, const PartyCliSearchEntry &entry) {
  // The mode bit outranks the comment, so an entry with the bit set gets a text even when its
  // comment is empty.
  bool mode = entry.value3 & 1;
  if (!mode && !entry.comment[0])
    return 0;
  if (!mode)
    return 8;
  return own ? 64898u : 64056u + (PartyCliIsModeFlagSet() ? 1u : 0u);
}

uint32_t PtSearchLanguageShortText(uint32_t language) {
  // Languages 0 to 9 have consecutive ids, so 3 gives 57799. The run must not be extended to 10:
  // 57806, the next id in it, belongs to language 17.
  if (language <= 9)
    return 57796 + language;
  if (language == 10)
    return 58782;
  if (language == 17)
    return 57806;
  return PT_TEXT_NONE;
}

uint32_t PtSearchProfession(uint32_t profession) {
  // Keeps the result below CHAR_PROFESSIONS, so a caller can index a table of that size with it.
  return profession < CHAR_PROFESSIONS ? profession : 0u;
}
