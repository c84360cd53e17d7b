// What the guild client's units share: the notices, the send, the fault
// answer of the handlers, and the operations on invitations, roster and
// history that the message handlers and the clears call. Each operation
// that returns bool returns false for a message that breaks the protocol;
// the handler then ends the connection.
#pragma once

#include <initializer_list>

#include "yv/guild/cli/guildcli.h"

// The context when there is one; reads without a context read defaults.
GuildCliContext *GuildCliContextOrNull();
// A log line and 0, the handler's answer that ends the connection.
uint32_t GuildCliFault(const char *what, uint32_t value);
void GuildCliBroadcast(uint32_t uiMessage, std::initializer_list<MsgFieldValue> payload);
void GuildCliBroadcast(uint32_t uiMessage);
void GuildCliSend(std::initializer_list<MsgFieldValue> fields);
// Copies at most chars - 1 units and terminates; null reads as empty.
void GuildCliCopy(char16_t *dst, const char16_t *src, uint32_t chars);

// Guild table, own guild and alliance (guildcli.cpp).
struct GuildCliInfo {
  uint32_t guildId;
  uint8_t guid[GUILD_GUID_BYTES];
  char16_t name[GUILD_NAME_CHARS];
  char16_t tag[GUILD_TAG_CHARS];
  uint32_t level, territory, faction, factionPoints, score1, score2, standing, flags;
  uint32_t cape[GUILD_CAPE_WORDS];
};
void GuildCliStoreInfo(const GuildCliInfo &info, bool full);
GuildCliGuild *GuildCliFind(uint32_t guild);
bool GuildCliAllianceAdd(uint32_t guildId, const uint8_t *guid, uint32_t kind, uint32_t value);
void GuildCliAllianceRemove(const uint8_t *guid);
bool GuildCliSetOwnGuild(uint32_t guildId, const uint8_t *guid, uint32_t rank);
// 284 (leaving) and 308 (reset).
void GuildCliLeave(bool reset);
bool GuildCliAddMission(const GuildCliMission &mission);
void GuildCliCompleteMissions(uint32_t value4, uint32_t value1);

// Invitations, roster and history (guildroster.cpp).
bool GuildCliAddInvitation(const GuildCliInvitation &invitation);
void GuildCliRemoveInvitation(const uint8_t *guid, uint32_t kind);
void GuildCliDeleteInvitations(uint32_t kind, bool notify);
void GuildCliClearInvitations(GuildCliContext *c);
// Takes the fields of `data`; its slot and status time are the roster's.
bool GuildCliAddMember(const GuildCliMember &data);
void GuildCliRemoveMember(const char16_t *name);
GuildCliMemberUpdate *GuildCliPendingUpdate();
bool GuildCliApplyUpdate(const char16_t *name);
void GuildCliClearRoster(GuildCliContext *c);
bool GuildCliAddEvent(uint32_t kind, const char16_t *text);
void GuildCliClearEvents(GuildCliContext *c);
