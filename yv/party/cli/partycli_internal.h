// What the party client's units share: the context's parties, the
// notices, and the record operations that the message handlers call. Each
// operation returns false for a message that breaks the protocol; the
// handler then ends the connection.
#pragma once

#include <initializer_list>

#include "yv/party/cli/partycli.h"

// The party an argument names (0 the own party), null when unknown.
PartyCliParty *PartyCliResolve(PartyCliState *s, uint32_t party);
// The id a notice carries for a party: 0 for the own one.
uint32_t PartyCliNoticeId(PartyCliState *s, const PartyCliParty *p);
// A log line and 0, the handler's answer that ends the connection.
uint32_t PartyCliFault(const char *what, uint32_t id);
void PartyCliBroadcast(uint32_t uiMessage, std::initializer_list<MsgFieldValue> payload);
void PartyCliBroadcast(uint32_t uiMessage);
void PartyCliSend(std::initializer_list<MsgFieldValue> fields);

bool PartyCliAddPlayer(uint32_t party, uint32_t playerId, uint32_t flags);
bool PartyCliChangePlayerFlag(uint32_t messageId, uint32_t party, uint32_t playerId,
                              uint32_t ready);
bool PartyCliRemovePlayer(uint32_t party, uint32_t playerId);
bool PartyCliAddHenchman(uint32_t party, uint32_t agentId, const char16_t *name,
                         uint32_t value1, uint32_t value2);
void PartyCliRemoveHenchman(uint32_t party, uint32_t agentId);
void PartyCliClearHenchmen(uint32_t party);
bool PartyCliAddHero(uint32_t party, uint32_t ownerId, uint32_t agentId, uint32_t heroId,
                     uint32_t value);
void PartyCliRemoveHero(uint32_t party, uint32_t value, uint32_t agentId);
void PartyCliSetExtraSize(uint32_t party, uint32_t size);
bool PartyCliBeginRebuild(uint32_t partyId);
bool PartyCliEndRebuild(uint32_t partyId);
bool PartyCliSetOwnParty(uint32_t partyId, uint32_t leader);
// 459 (received) and 458 (sent); unlinks with the notice's reason.
bool PartyCliLinkInvite(uint32_t party, bool received);
bool PartyCliUnlinkInvite(uint32_t party, bool received, uint32_t reason);
void PartyCliLockAcquire();
bool PartyCliLockRelease();

// Battle guide and search (partysearch.cpp).
void PartyCliDeleteBattles(PartyCliState *s);
void PartyCliDeleteSearchEntries(PartyCliSearchState *s);
// Rule D of the entry requests: 163 with the index and text, or a refusal.
void PartyCliJoinBattleRule(uint32_t index, const char16_t *text);
// Reports a refusal of rules D and E.
void PartyCliEntryRefused(uint32_t code);
void PartyCliStoreBattle(const PartyCliBattle &battle, bool notify);
bool PartyCliDeleteBattle(uint32_t index);
// False (the connection ends) for a name or description with control words.
bool PartyCliStoreSearchEntry(const PartyCliSearchEntry &entry);
void PartyCliSetOwnSearchId(uint32_t searchId);
bool PartyCliDeleteSearchEntry(uint32_t searchId);
void PartyCliUpdateSearchEntry(uint32_t messageId, uint32_t searchId, uint32_t first,
                               uint32_t second);
void PartyCliMarkSearchRequest(uint32_t firstId, uint32_t secondId, bool set);
