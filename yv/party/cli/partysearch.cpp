// The battle guide and the party search table: both follow the server's
// messages and announce every change to the windows.
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/party/cli/partycli_internal.h"

namespace {

PartyCliState *State() {
  return &PartyCliGetContext()->party;
}

PartyCliSearchState *Search() {
  return &PartyCliGetContext()->search;
}

// Kinds 6, 7 and 8 need a tournament of the matching type; an entry that
// names a tournament the mission client does not know never shows.
bool PassesFilter(const PartyCliBattle *b) {
  // Without a tournament id, `known` stays false, so kinds 6, 7 and 8 are hidden while the other
  // kinds show. Type 0 goes with kind 6, and a nonzero type with 7 and 8.
  bool known = b->tournamentId && MissionCliGetTournament(b->tournamentId);
  if (b->tournamentId && !known)
    return false;
  if (b->kind == 6)
    return known && MissionCliGetTournamentType(b->tournamentId) == 0;
  if (b->kind == 7 || b->kind == 8)
    return known && MissionCliGetTournamentType(b->tournamentId) != 0;
  return true;
}

// Bits past the end of the array read as clear, so callers need no range check. Bit 70 sits in
// word 2 at position 6.
bool GetBit(const TArray<uint32_t> &bits, uint32_t n) {
  return n / 32 < bits.Count() && (bits.Ptr()[n / 32] >> (n % 32) & 1);
}

void SetBit(TArray<uint32_t> *bits, uint32_t n) {
  uint32_t old = bits->Count();
  // New words are zeroed before the bit goes in, so that no other id appears marked. Setting bit
  // 70 in an empty array grows it to three words.
  if (n / 32 >= old) {
    bits->SetCount(n / 32 + 1);
    bits->ZeroRange(old, n / 32 + 1 - old);
  }
  (*bits)[n / 32] |= 1u << (n % 32);
}

void ClearBit(TArray<uint32_t> *bits, uint32_t n) {
  if (n / 32 >= bits->Count())
    return;
  (*bits)[n / 32] &= ~(1u << (n % 32));
  // Trailing zero words are dropped, which GetBit reads the same way. The count is tested first
  // because an empty array has no top word.
  while (bits->Count() && !*bits->Top())
    bits->SetCount(bits->Count() - 1);
}

void CopyText(char16_t *out, uint32_t chars, const char16_t *text) {
  uint32_t i = 0;
  for (; text && i + 1 < chars && text[i]; ++i)
    out[i] = text[i];
  // Filling the rest with zeros terminates the text, which is cut to chars - 1 characters, and
  // leaves no stale characters behind. A null text gives an empty string.
  for (; i < chars; ++i)
    out[i] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Battle guide

void PartyCliDeleteBattles(PartyCliState *s) {
  // The table owns its entries and may hold null gaps, for which delete does nothing. Pointers
  // handed out earlier are invalid after this.
  for (uint32_t i = 0; i < s->battles.Count(); ++i)
    delete s->battles[i];
  s->battles.Clear();
}

PartyCliBattle *PartyCliGetPartyBattle(uint32_t index) {
  PartyCliState *s = State();
  return index < s->battles.Count() ? s->battles[index] : nullptr;
}

// The caller starts with *position at 0 and passes it back unchanged. It is left one past the
// entry returned, so a hit at slot 3 leaves 4.
PartyCliBattle *PartyCliFindPartyBattle(uint32_t *position) {
  PartyCliState *s = State();
  while (*position < s->battles.Count()) {
    PartyCliBattle *b = s->battles[(*position)++];
    if (b && PassesFilter(b))
      return b;
  }
  return nullptr;
}

void PartyCliStoreBattle(const PartyCliBattle &battle, bool notify) {
  PartyCliState *s = State();
  uint32_t old = s->battles.Count();
  // The index is the slot number, so entries may arrive in any order. Storing index 5 in a table
  // of two gives six slots, with 2 to 4 null.
  if (battle.index >= old) {
    s->battles.SetCount(battle.index + 1);
    s->battles.ZeroRange(old, battle.index + 1 - old);
  }
  // The old entry is freed before the copy is made, so `battle` must not refer to the entry stored
  // in this slot.
  delete s->battles[battle.index];
  s->battles[battle.index] = new PartyCliBattle(battle);
  if (notify && battle.kind != 6)
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES);
}

bool PartyCliDeleteBattle(uint32_t index) {
  PartyCliState *s = State();
  if (index >= s->battles.Count())
    return PartyCliFault("battle-guide entry past the table", index);
  delete s->battles[index];
  // The slot is emptied, not removed, because later entries must keep their index.
  s->battles[index] = nullptr;
  PartyCliBroadcast(UI_MSG_PARTY_BATTLES);
  return true;
}

void PartyCliJoinBattle(uint32_t index, const char16_t *text) {
  PartyCliJoinBattleRule(index, text);
}

void PartyCliJoinBattleByTournament(uint32_t tournamentId) {
  uint32_t position = 0, index = 0;
  while (PartyCliBattle *b = PartyCliFindPartyBattle(&position)) {
    // The walk skips entries that fail PassesFilter, so a hidden entry is never matched. The first
    // visible match wins.
    if (b->tournamentId == tournamentId) {
      index = b->index;
      break;
    }
  }
  PartyCliJoinBattleRule(index, u"");
}

// ---------------------------------------------------------------------------
// Party search

void PartyCliDeleteSearchEntries(PartyCliSearchState *s) {
  for (uint32_t i = 0; i < s->entries.Count(); ++i)
    delete s->entries[i];
  s->entries.Clear();
}

// Null means either an id past the table or a gap left by a deleted entry.
PartyCliSearchEntry *PartyCliGetSearchEntry(uint32_t searchId) {
  PartyCliSearchState *s = Search();
  return searchId < s->entries.Count() ? s->entries[searchId] : nullptr;
}

PartyCliSearchEntry *PartyCliEnumSearchEntries(uint32_t *position) {
  PartyCliSearchState *s = Search();
  while (*position < s->entries.Count())
    if (PartyCliSearchEntry *e = s->entries[(*position)++])
      return e;
  return nullptr;
}

uint32_t PartyCliGetOwnSearchId() {
  return Search()->ownSearchId;
}

bool PartyCliIsSearchRequestFrom(uint32_t searchId) {
  return GetBit(Search()->requestFrom, searchId);
}

bool PartyCliIsSearchRequestTo(uint32_t searchId) {
  return GetBit(Search()->requestTo, searchId);
}

void PartyCliSetSearchEntry(uint32_t kind, const char16_t *comment, uint32_t searchId) {
  if (!PartyCliIsLeader())
    return;
  char16_t text[PARTY_SEARCH_COMMENT_CHARS];
  CopyText(text, PARTY_SEARCH_COMMENT_CHARS, comment);
  // An id that has no entry in the table is sent as 0.
  uint32_t id = PartyCliGetSearchEntry(searchId) ? searchId : 0;
  PartyCliSend({169, kind, (MsgFieldValue)text, id});
}

void PartyCliRemoveSearchEntry() {
  if (PartyCliIsLeader())
    PartyCliSend({170});
}

// This only sends the request. The mark in requestTo is set later by PartyCliMarkSearchRequest.
void PartyCliSearchRequest(uint32_t searchId) {
  if (PartyCliGetSearchEntry(searchId))
    PartyCliSend({171, searchId});
}

void PartyCliSearchCancel(uint32_t searchId) {
  if (PartyCliGetSearchEntry(searchId))
    PartyCliSend({172, searchId});
}

void PartyCliSetSearchOption(uint32_t value) {
  if (Search()->ownSearchId)
    PartyCliSend({173, value});
}

namespace {
// The name and description go into coded texts as literals, which hold no
// control words.
bool IsLiteral(const char16_t *text, uint32_t chars) {
  // The length limit stops the scan in a field that has no terminator.
  for (uint32_t i = 0; i < chars && text[i]; ++i)
    if (text[i] < STRING_CHAR_FIRST)
      return false;
  return true;
}
}  // namespace

bool PartyCliStoreSearchEntry(const PartyCliSearchEntry &entry) {
  // The texts are checked before the table is touched, so a refused entry changes nothing.
  if (!IsLiteral(entry.comment, PARTY_SEARCH_COMMENT_CHARS) ||
      !IsLiteral(entry.name, PARTY_SEARCH_NAME_CHARS))
    return PartyCliFault("search entry text with control words", entry.searchId);
  PartyCliSearchState *s = Search();
  uint32_t old = s->entries.Count();
  if (entry.searchId >= old) {
    s->entries.SetCount(entry.searchId + 1);
    s->entries.ZeroRange(old, entry.searchId + 1 - old);
  }
  // The reference is taken after the table has grown, and assigning to it fills the table itself.
  // A known entry is overwritten in place, so pointers to it stay valid, unlike in
  // PartyCliStoreBattle.
  PartyCliSearchEntry *&slot = s->entries[entry.searchId];
  bool added = !slot;
  if (added)
    slot = new PartyCliSearchEntry();
  *slot = entry;
  // Windows get the stored entry, not the argument. The 0 marks a full replacement, while
  // PartyCliUpdateSearchEntry sends 1 or a mask of 2 and 4.
  if (added)
    PartyCliBroadcast(UI_MSG_PARTY_SEARCH_ADDED, {(MsgFieldValue)slot});
  else
    PartyCliBroadcast(UI_MSG_PARTY_SEARCH_CHANGED, {(MsgFieldValue)slot, 0});
  return true;
}

void PartyCliSetOwnSearchId(uint32_t searchId) {
  PartyCliSearchState *s = Search();
  s->ownSearchId = searchId;
  // Marks are relative to the own entry, so they mean nothing once its id is set anew.
  s->requestTo.SetCount(0);
  s->requestFrom.SetCount(0);
  PartyCliBroadcast(UI_MSG_PARTY_SEARCH_OWN, {searchId});
}

bool PartyCliDeleteSearchEntry(uint32_t searchId) {
  PartyCliSearchState *s = Search();
  // Marks go first, even when the entry turns out to be unknown; otherwise a later entry under the
  // same id would inherit them.
  if (GetBit(s->requestTo, searchId) || GetBit(s->requestFrom, searchId)) {
    ClearBit(&s->requestTo, searchId);
    ClearBit(&s->requestFrom, searchId);
    PartyCliBroadcast(UI_MSG_PARTY_SEARCH_CLEARED, {searchId});
  }
  PartyCliSearchEntry *e = PartyCliGetSearchEntry(searchId);
  if (!e)
    return PartyCliFault("deleted search entry unknown", searchId);
  delete e;
  // The slot is null before the broadcast, so a window that looks the id up finds no entry. Only
  // the id is sent, as the entry is gone.
  s->entries[searchId] = nullptr;
  PartyCliBroadcast(UI_MSG_PARTY_SEARCH_DELETED, {searchId});
  return true;
}

// 486 (items 6 and 7) and 488 (kind and item 3).
void PartyCliUpdateSearchEntry(uint32_t messageId, uint32_t searchId, uint32_t first,
                               uint32_t second) {
  PartyCliSearchEntry *e = PartyCliGetSearchEntry(searchId);
  if (!e)
    return;
  if (messageId == 486) {
    e->value6 = first;
    e->value7 = second;
    PartyCliBroadcast(UI_MSG_PARTY_SEARCH_CHANGED, {(MsgFieldValue)e, 1});
    return;
  }
  // The mask must be built before the fields are overwritten. A new kind alone gives 4, a new
  // value3 alone 2, both 6; with no change nothing is announced.
  uint32_t mask = (e->kind != first ? 4 : 0) | (e->value3 != second ? 2 : 0);
  e->kind = first;
  e->value3 = second;
  if (mask)
    PartyCliBroadcast(UI_MSG_PARTY_SEARCH_CHANGED, {(MsgFieldValue)e, mask});
}

// 481 sets and 482 clears the mark between the own entry and another.
void PartyCliMarkSearchRequest(uint32_t firstId, uint32_t secondId, bool set) {
  PartyCliSearchState *s = Search();
  if (!PartyCliGetSearchEntry(firstId) || !PartyCliGetSearchEntry(secondId))
    return;
  // The order of the ids gives the direction. With own id 5, the pair 5, 9 marks bit 9 in
  // requestTo, and 9, 5 marks it in requestFrom. A pair without the own id is ignored.
  if (firstId == s->ownSearchId) {
    set ? SetBit(&s->requestTo, secondId) : ClearBit(&s->requestTo, secondId);
    PartyCliBroadcast(set ? UI_MSG_PARTY_SEARCH_TO : UI_MSG_PARTY_SEARCH_CLEARED, {secondId});
  } else if (secondId == s->ownSearchId) {
    set ? SetBit(&s->requestFrom, firstId) : ClearBit(&s->requestFrom, firstId);
    PartyCliBroadcast(set ? UI_MSG_PARTY_SEARCH_FROM : UI_MSG_PARTY_SEARCH_CLEARED, {firstId});
  }
}
