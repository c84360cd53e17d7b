// The guild invitations addressed to the player, the own guild's roster
// with its pending member update, and the guild history.
#include <cstring>

#include "base/rtl/time.h"
#include "yv/guild/cli/guildcli_internal.h"

namespace {

// The slot a new record takes: the most recently freed, else a new one at
// the array's end.
template <class T>
uint32_t TakeSlot(TArray<T *> *slots, TArray<uint32_t> *free) {
  // Popping also takes the number off the free list, so one slot is not handed out twice.
  if (free->Count())
    return free->Pop();
  // The array grows by an empty entry that the caller must fill. With only the reserved entry 0
  // present, the first record gets slot 1.
  uint32_t slot = slots->Count();
  slots->Add(nullptr);
  return slot;
}

// A freed slot and one past the end look the same to the caller: both give null.
template <class T>
T *SlotOf(TArray<T *> &slots, uint32_t slot) {
  return slot < slots.Count() ? slots[slot] : nullptr;
}

// Walks the records in slot order, skipping empty entries. The position starts at 0 and is left
// just past the record returned: for {null, A, null, B} the calls give A (position 2), B (position
// 4), then null. As it is an index and freeing a slot moves nothing, the record just returned may
// be removed during the walk.
template <class T>
T *Next(TArray<T *> &slots, uint32_t *position) {
  for (uint32_t i = *position; i < slots.Count(); ++i) {
    if (slots[i]) {
      *position = i + 1;
      return slots[i];
    }
  }
  *position = slots.Count();
  return nullptr;
}

// The slot must hold a record. The count is lowered before the delete because it needs the
// record's kind, and listeners get the slot number because the record is gone by then.
void RemoveInvitation(GuildCliContext *c, uint32_t slot, bool notify) {
  GuildCliInvitation *inv = c->invitations[slot];
  c->invitations[slot] = nullptr;
  --c->invitationCounts[inv->kind];
  delete inv;
  c->freeInvitations.Add(slot);
  if (notify)
    GuildCliBroadcast(UI_MSG_GUILD_INVITATION_REMOVED, {slot});
}

// Looks the name up in the hash index instead of walking the slots; null if no member has exactly
// this name, case included.
GuildCliMember *FindMember(GuildCliContext *c, const char16_t *name) {
  GuildCliNameKey key;
  key.m_str = name;
  return c->memberIndex.Find(key);
}

// The slot is saved first because the broadcast comes after the delete. The rank count and the
// index both need the live record, and an entry left in the index would point to freed memory.
// Listeners find the roster already without the member.
void RemoveMember(GuildCliContext *c, GuildCliMember *m) {
  const uint32_t slot = m->slot;
  c->freeMembers.Add(slot);
  c->members[slot] = nullptr;
  --c->memberCount;
  --c->rankCounts[m->rank];
  c->memberIndex.Unlink(m);
  delete m;
  GuildCliBroadcast(UI_MSG_GUILD_MEMBER_REMOVED, {slot});
}

}  // namespace

// ---------------------------------------------------------------------------
// Invitations

bool GuildCliAddInvitation(const GuildCliInvitation &invitation) {
  // The kind indexes the counts, so it is checked before anything is stored.
  GuildCliContext *c = GuildCliGetContext();
  if (invitation.kind >= GUILD_INVITATION_KINDS)
    return GuildCliFault("invitation kind past the kinds", invitation.kind);
  // The room is shared by the three kinds together, not granted to each.
  const uint32_t *n = c->invitationCounts;
  if (n[0] + n[1] + n[2] >= GUILD_INVITATIONS_MAX)
    return GuildCliFault("invitations past their room", invitation.kind);
  // The context owns this copy; the slot and arrival time in the caller's record are overwritten
  // with local ones.
  GuildCliInvitation *inv = new GuildCliInvitation(invitation);
  inv->slot = TakeSlot(&c->invitations, &c->freeInvitations);
  inv->arrivalMs = TimeGetMs();
  c->invitations[inv->slot] = inv;
  ++c->invitationCounts[inv->kind];
  GuildCliBroadcast(UI_MSG_GUILD_INVITATION_ADDED, {(MsgFieldValue)inv});
  return true;
}

void GuildCliRemoveInvitation(const uint8_t *guid, uint32_t kind) {
  GuildCliContext *c = GuildCliGetContext();
  // Slot 0 never holds an invitation, so the walk starts at 1. Guid and kind must both match, only
  // the first match goes, and no match is silently accepted.
  for (uint32_t slot = 1; slot < c->invitations.Count(); ++slot) {
    GuildCliInvitation *inv = c->invitations[slot];
    if (inv && inv->kind == kind && !memcmp(inv->guid, guid, GUILD_GUID_BYTES)) {
      RemoveInvitation(c, slot, true);
      return;
    }
  }
}

// Removing while walking works because a removed entry is set to null and the array keeps its
// length. The slots are freed in rising order, so the highest is reused first: after 2 and 4 are
// freed, the next invitation takes 4.
void GuildCliDeleteInvitations(uint32_t kind, bool notify) {
  GuildCliContext *c = GuildCliGetContext();
  for (uint32_t slot = 1; slot < c->invitations.Count(); ++slot) {
    GuildCliInvitation *inv = c->invitations[slot];
    if (inv && inv->kind == kind)
      RemoveInvitation(c, slot, notify);
  }
}

// Drops everything without telling listeners and leaves the array with its reserved empty entry 0.
// Without that entry the first invitation would take slot 0, which the walks from 1 skip. The free
// list must go too, since its numbers may lie past the shortened array.
void GuildCliClearInvitations(GuildCliContext *c) {
  for (uint32_t slot = 0; slot < c->invitations.Count(); ++slot)
    delete c->invitations[slot];
  c->invitations.SetCount(1);
  c->invitations[0] = nullptr;
  c->freeInvitations.Clear();
  memset(c->invitationCounts, 0, sizeof c->invitationCounts);
}

// Readers accept a missing context and then report nothing. The record stays owned by the context
// and is valid only until it is removed.
const GuildCliInvitation *GuildCliGetInvitation(uint32_t slot) {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? SlotOf(c->invitations, slot) : nullptr;
}

const uint8_t *GuildCliGetInvitationGuid(uint32_t slot) {
  const GuildCliInvitation *inv = GuildCliGetInvitation(slot);
  return inv ? inv->guid : nullptr;
}

const GuildCliInvitation *GuildCliEnumInvitations(uint32_t *position) {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? Next(c->invitations, position) : nullptr;
}

uint32_t GuildCliGetInvitationCount(uint32_t kind) {
  GuildCliContext *c = GuildCliContextOrNull();
  return c && kind < GUILD_INVITATION_KINDS ? c->invitationCounts[kind] : 0;
}

// ---------------------------------------------------------------------------
// Roster

bool GuildCliAddMember(const GuildCliMember &data) {
  // The rank is checked before the old member is removed, so a bad record leaves the roster as it
  // was.
  GuildCliContext *c = GuildCliGetContext();
  if (data.rank >= GUILD_RANKS)
    return GuildCliFault("member rank past the ranks", data.rank);
  // Removing first makes replacement work in a full roster, as it frees one place before the room
  // is checked. The freed slot is the next one taken, so the new record keeps the old number, and
  // listeners hear a removal and then an addition.
  if (GuildCliMember *old = FindMember(c, data.name))
    RemoveMember(c, old);
  if (c->memberCount >= GUILD_MEMBERS_MAX)
    return GuildCliFault("roster past its room", c->memberCount);
  GuildCliMember *m = new GuildCliMember();
  GuildCliCopy(m->name, data.name, GUILD_CHAR_NAME_CHARS);
  GuildCliCopy(m->charName, data.charName[0] ? data.charName : data.name, GUILD_CHAR_NAME_CHARS);
  GuildCliCopy(m->thirdName, data.thirdName, GUILD_CHAR_NAME_CHARS);
  GuildCliCopy(m->note, data.note, GUILD_NOTE_CHARS);
  m->lastSeenMinutes = data.lastSeenMinutes;
  // Stamped with the local clock; the status time in the incoming data is not used.
  m->statusMs = TimeGetMs();
  m->value = data.value;
  m->rank = data.rank;
  m->online = data.online;
  m->slot = TakeSlot(&c->members, &c->freeMembers);
  c->members[m->slot] = m;
  // Members are looked up by name, so the name has to be in place before the hash is taken.
  c->memberIndex.HashAdd(m, m->GetHash());
  ++c->memberCount;
  ++c->rankCounts[m->rank];
  GuildCliBroadcast(UI_MSG_GUILD_MEMBER_ADDED, {(MsgFieldValue)m});
  return true;
}

void GuildCliRemoveMember(const char16_t *name) {
  GuildCliContext *c = GuildCliGetContext();
  if (GuildCliMember *m = FindMember(c, name))
    RemoveMember(c, m);
}

// Returns the one update being gathered, made on first use. Successive messages fill the same
// record and mark their parts in its flags until it is applied to a named member.
GuildCliMemberUpdate *GuildCliPendingUpdate() {
  GuildCliContext *c = GuildCliGetContext();
  if (!c->memberUpdate)
    c->memberUpdate = new GuildCliMemberUpdate();
  return c->memberUpdate;
}

bool GuildCliApplyUpdate(const char16_t *name) {
  GuildCliContext *c = GuildCliGetContext();
  GuildCliMember *m = FindMember(c, name);
  if (!m)
    return true;  // the update waits for a member the roster knows
  GuildCliMemberUpdate *u = c->memberUpdate;
  // A known member with nothing gathered is a fault; for an unknown name the call has already
  // returned true.
  if (!u)
    return GuildCliFault("context->memberUpdate", 301);
  // Listeners get the earlier status time and online state along with the record, which by then
  // holds the new ones.
  const uint32_t oldStatusMs = m->statusMs, oldOnline = m->online;
  if (u->flags & GUILD_UPDATE_CHAR_NAME)
    GuildCliCopy(m->charName, u->charName, GUILD_CHAR_NAME_CHARS);
  if (u->flags & GUILD_UPDATE_NOTE)
    GuildCliCopy(m->note, u->note, GUILD_NOTE_CHARS);
  if (u->flags & GUILD_UPDATE_STATUS) {
    m->lastSeenMinutes = u->lastSeenMinutes;
    m->online = u->online;
    m->statusMs = TimeGetMs();
  }
  // The member moves from one rank count to the other, which keeps the officer count right: going
  // from rank 3 to 0 lowers it by one.
  if (u->flags & GUILD_UPDATE_RANK) {
    --c->rankCounts[m->rank];
    m->rank = u->rank;  // the handler of 304 let only ranks with a count through
    ++c->rankCounts[m->rank];
  }
  GuildCliBroadcast(UI_MSG_GUILD_MEMBER_UPDATED, {(MsgFieldValue)m, oldStatusMs, oldOnline});
  // The pointer must be cleared with the delete, so that the next update starts from a new record.
  delete u;
  c->memberUpdate = nullptr;
  return true;
}

// Members leave the index before they are deleted. Nothing is broadcast, and a pending member
// update is left alone.
void GuildCliClearRoster(GuildCliContext *c) {
  for (uint32_t slot = 0; slot < c->members.Count(); ++slot) {
    if (GuildCliMember *m = c->members[slot]) {
      c->memberIndex.Unlink(m);
      delete m;
    }
  }
  c->members.SetCount(1);
  c->members[0] = nullptr;
  c->freeMembers.Clear();
  c->memberCount = 0;
  memset(c->rankCounts, 0, sizeof c->rankCounts);
}

const GuildCliMember *GuildCliGetMemberData(uint32_t slot) {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? SlotOf(c->members, slot) : nullptr;
}

const GuildCliMember *GuildCliEnumMembers(uint32_t *position) {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? Next(c->members, position) : nullptr;
}

// Officers are ranks 3 to 5, so members of ranks 0, 3 and 4 give 2.
uint32_t GuildCliGetOfficerCount() {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? c->rankCounts[3] + c->rankCounts[4] + c->rankCounts[5] : 0;
}

// ---------------------------------------------------------------------------
// History

bool GuildCliAddEvent(uint32_t kind, const char16_t *text) {
  GuildCliContext *c = GuildCliGetContext();
  if (c->events.Count() >= GUILD_EVENTS_MAX)
    return GuildCliFault("history past its room", kind);
  GuildCliEvent *e = new GuildCliEvent();
  e->kind = kind;
  GuildCliCopy(e->text, text, GUILD_EVENT_CHARS);
  // The id is the index in the array. Events are dropped only all at once, so an id stays good for
  // GuildCliGetEvent until the history is cleared.
  e->id = c->events.Add(e);
  GuildCliBroadcast(UI_MSG_GUILD_EVENT, {(MsgFieldValue)e});
  return true;
}

// Unlike the slot arrays, the history reserves no entry: its first event has index 0.
void GuildCliClearEvents(GuildCliContext *c) {
  for (uint32_t i = 0; i < c->events.Count(); ++i)
    delete c->events[i];
  c->events.Clear();
}

const GuildCliEvent *GuildCliGetEvent(uint32_t index) {
  GuildCliContext *c = GuildCliContextOrNull();
  return c ? SlotOf(c->events, index) : nullptr;
}
