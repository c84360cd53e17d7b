/*
 * Holds the player's friend list in one static table and keeps it in step with the server. Calls
 * on server-kept entries send a request through the Gc functions, and the list follows when
 * FriendListOnNotice receives the answer; entries in the local categories are added and removed on
 * the spot. Changes are told to the UI as broadcasts whose payloads live on the sender's stack, so
 * a receiver must not keep the pointer. FriendListInit has to run before notices can arrive, and
 * FriendListShutdown ends that and empties the list.
 */
#include "yv/friend/friend.h"

#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "yv/comm/commcli.h"
#include "yv/friend/gcnotice.h"
#include "yv/net/cli/gcapi.h"

namespace {

enum : uint32_t {
  ARRAY_CHUNK = 64,
  TABLE_SLOTS = 64,
  COMM_TYPE_UNLOGGED = 7,  // the refusal is shown, never logged
};

// Each entry sits in three tables; a key class per table lets one node
// answer all three.
struct CharacterKey {
  // Points at the name and does not own it. Inside a node it points at the node's own buffer, so
  // changing that buffer changes the hash: unlink the node first, as the Set functions do.
  const char16_t *m_characterKey = nullptr;
  CharacterKey() = default;
  explicit CharacterKey(const char16_t *name) : m_characterKey(name) {}
  uint32_t GetHash() const { return StrHash(m_characterKey); }
  bool operator==(const CharacterKey &key) const {
    return !StrCmp(m_characterKey, key.m_characterKey);
  }
};

struct FriendNameKey {
  const char16_t *m_friendKey = nullptr;
  FriendNameKey() = default;
  explicit FriendNameKey(const char16_t *name) : m_friendKey(name) {}
  uint32_t GetHash() const { return StrHash(m_friendKey); }
  bool operator==(const FriendNameKey &key) const { return !StrCmp(m_friendKey, key.m_friendKey); }
};

struct GuidKey {
  const uint8_t *m_guidKey = nullptr;
  GuidKey() = default;
  explicit GuidKey(const uint8_t *guid) : m_guidKey(guid) {}
  uint32_t GetHash() const { return HashBytes(m_guidKey, 16); }
  bool operator==(const GuidKey &key) const { return !memcmp(m_guidKey, key.m_guidKey, 16); }
};

// The constructor aims the three keys at this node's own buffers. A copied node would still have
// its keys pointing into the source, so nodes are created with new and handled by pointer.
struct FriendNode : FriendEntry, CharacterKey, FriendNameKey, GuidKey {
  THashLink characterLink;
  THashLink friendLink;
  THashLink guidLink;
  FriendNode() : FriendEntry{} {
    m_characterKey = characterName;
    m_friendKey = friendName;
    m_guidKey = guid;
  }
};

// One hash table over the nodes, chained through the link member given to the constructor. Each of
// the three tables needs a link of its own, because a node can sit in all of them at once.
template <class K>
struct FriendTable : THashTable<FriendNode, K> {
  explicit FriendTable(THashLink FriendNode::*link) {
    // The table wants the link's byte offset, but the member arrives as a pointer to member, which
    // offsetof does not take. Measuring on a real node gives the distance.
    static const FriendNode probe;
    this->SetLinkOffset((uint32_t)((const char *)&(probe.*link) - (const char *)&probe),
                        TABLE_SLOTS);
  }
};

// An entry's friendId is its index in m_array. A freed slot is null and its id waits in m_freeId,
// m_categoryCount matches the categories of the live nodes, and the GUID table holds just the
// nodes whose GUID is not zero.
struct Table {
  TArray<FriendNode *> m_array{ARRAY_CHUNK};
  TArray<uint32_t> m_freeId{ARRAY_CHUNK};
  uint32_t m_categoryCount[FRIEND_CATEGORIES] = {};
  FriendTable<CharacterKey> m_characterTable{&FriendNode::characterLink};
  FriendTable<FriendNameKey> m_friendTable{&FriendNode::friendLink};
  FriendTable<GuidKey> m_friendUserGuidTable{&FriendNode::guidLink};
  uint32_t m_myStatus = FRIEND_STATUS_NONE;

  // Fills slot 0 for good, so the first entry gets id 1 and id 0 never names an entry.
  Table() { m_array.Add(nullptr); }
  ~Table() {
    Clear();
    // After the clear each slot but the first has its id in the free list: with ids 1 to 3 ever
    // used, the array counts 4 and the free list 3.
    ASSERT_MSG(m_array.Count() == 1 + m_freeId.Count(),
               "m_array.Count() == (1 + m_freeId.Count())");
  }
  void Clear();
};

Table s_table;

const FriendServices DEFAULT_SERVICES = {
    [](uint32_t message, const void *payload) {
      FrameBroadcastMessage(message, (void *)payload, nullptr);
    },
    [](EventProc handler) { EventHandlerRegister(EVENT_NETWORK, handler, 0); },
    [](EventProc handler) { EventHandlerUnregister(EVENT_NETWORK, handler); },
};
const FriendServices *s_services = &DEFAULT_SERVICES;

void Broadcast(uint32_t message, const void *payload) {
  s_services->broadcast(message, payload);
}

// An all-zero GUID means that the entry has none yet.
bool GuidIsZero(const uint8_t guid[16]) {
  for (uint32_t i = 0; i < 16; ++i)
    if (guid[i])
      return false;
  return true;
}

// The login server knows categories 0 to 2; anything else travels as 3.
uint32_t RequestCode(uint32_t category) {
  return category <= FRIEND_CATEGORY_IGNORED ? category : FRIEND_CATEGORY_LOCAL;
}

bool IsLocal(uint32_t category) {
  return category == FRIEND_CATEGORY_LOCAL || category == FRIEND_CATEGORY_LOCAL_2;
}

// Takes the node out of every place that refers to it, then deletes it. The GUID test must match
// the one in AddNode, since a node without a GUID was never linked there. Sends no message;
// RemoveAndTell does that.
void RemoveNode(FriendNode *node) {
  s_table.m_freeId.Add(node->friendId);
  s_table.m_array[node->friendId] = nullptr;
  --s_table.m_categoryCount[node->category];
  s_table.m_characterTable.Unlink(node);
  s_table.m_friendTable.Unlink(node);
  if (!GuidIsZero(node->guid))
    s_table.m_friendUserGuidTable.Unlink(node);
  delete node;
}

// An entry with the same friend name is replaced without a removal message, and the new node takes
// over its id, the last one freed. The names and the GUID must not point into that old entry,
// which is deleted before they are copied.
FriendNode *AddNode(uint32_t category, uint32_t status, const uint8_t guid[16],
                    const char16_t *friendName, const char16_t *characterName) {
  ASSERT(category < FRIEND_CATEGORIES);
  if (FriendNode *old = s_table.m_friendTable.Find(FriendNameKey(friendName)))
    RemoveNode(old);
  FriendNode *node = new FriendNode;
  node->category = category;
  node->status = status;
  memcpy(node->guid, guid, 16);
  StrCopy(node->friendName, friendName, FRIEND_NAME_CHARS);
  // Without a character name the friend name takes its place, so the entry can still be found
  // through the character table.
  StrCopy(node->characterName, characterName[0] ? characterName : friendName, FRIEND_NAME_CHARS);
  if (s_table.m_freeId.Count()) {
    node->friendId = s_table.m_freeId.Pop();
  } else {
    // The index the next Add will fill: with just slot 0 present the count is 1, and the entry
    // gets id 1.
    node->friendId = s_table.m_array.Count();
    s_table.m_array.Add(nullptr);
  }
  s_table.m_array[node->friendId] = node;
  ++s_table.m_categoryCount[category];
  // The hashes read the node's own buffers through its keys, so the names and the GUID have to be
  // copied before this point.
  s_table.m_friendTable.HashAdd(node, node->FriendNameKey::GetHash());
  s_table.m_characterTable.HashAdd(node, node->CharacterKey::GetHash());
  if (!GuidIsZero(node->guid))
    s_table.m_friendUserGuidTable.HashAdd(node, node->GuidKey::GetHash());
  return node;
}

// An empty or equal name changes nothing. Otherwise the node leaves the table under its old name
// before the buffer is overwritten, and goes back in under the new hash.
void SetCharacterName(FriendNode *node, const char16_t *name) {
  if (!name[0] || !StrCmp(node->characterName, name))
    return;
  s_table.m_characterTable.Unlink(node);
  StrCopy(node->characterName, name, FRIEND_NAME_CHARS);
  s_table.m_characterTable.HashAdd(node, node->CharacterKey::GetHash());
}

void SetFriendName(FriendNode *node, const char16_t *name) {
  if (!name[0] || !StrCmp(node->friendName, name))
    return;
  s_table.m_friendTable.Unlink(node);
  StrCopy(node->friendName, name, FRIEND_NAME_CHARS);
  s_table.m_friendTable.HashAdd(node, node->FriendNameKey::GetHash());
}

// The GUID must not be zero. A node that had none is not in the GUID table, so it is linked
// without being unlinked first.
void SetGuid(FriendNode *node, const uint8_t guid[16]) {
  ASSERT_MSG(!GuidIsZero(guid), "!guid.IsZero()");
  if (!memcmp(node->guid, guid, 16))
    return;
  if (!GuidIsZero(node->guid))
    s_table.m_friendUserGuidTable.Unlink(node);
  memcpy(node->guid, guid, 16);
  s_table.m_friendUserGuidTable.HashAdd(node, node->GuidKey::GetHash());
}

// Moves the entry from one count to the other. The category is an index into the counts and is not
// checked here; OnResult rejects bad ones beforehand.
void SetCategory(FriendNode *node, uint32_t category) {
  --s_table.m_categoryCount[node->category];
  node->category = category;
  ++s_table.m_categoryCount[category];
}

// Sent after the change: the node carries the new values, so callers save the old category and
// status before they touch it.
void BroadcastChange(const FriendNode *node, uint32_t categoryBefore, uint32_t statusBefore) {
  const FriendNoticeChange notice = {node, categoryBefore, statusBefore};
  Broadcast(UI_MSG_FRIEND_CHANGED, &notice);
}

// The id is saved first because the node is gone after RemoveNode. Receivers get the bare id, and
// FriendGet would assert on the emptied slot.
void RemoveAndTell(FriendNode *node) {
  uint32_t id = node->friendId;
  RemoveNode(node);
  Broadcast(UI_MSG_FRIEND_REMOVED, &id);
}

// The cast holds because each entry in the table was made as a FriendNode by AddNode. Like
// FriendGet, it asserts on an id without an entry.
FriendNode *NodeOf(uint32_t friendId) {
  return (FriendNode *)FriendGet(friendId);
}

// ---- Notices ------------------------------------------------------------------

void OnResult(const GcNoticeReader &r) {
  // Layout: status at 0, category at 4, GUID at 8, character name at 24, friend name at 64. A name
  // field takes 40 bytes, so 24 + 40 = 64.
  uint32_t status = r.Word(0), category = r.Word(4);
  char16_t characterName[FRIEND_NAME_CHARS], friendName[FRIEND_NAME_CHARS];
  uint8_t guid[16];
  if (!r.Text(24, characterName, FRIEND_NAME_CHARS) || !r.Text(64, friendName, FRIEND_NAME_CHARS) ||
      !r.Bytes(8, guid, 16))
    return;
  // A non-zero status is a refusal. The list stays as it is, and the UI is told even when the code
  // has no text to show.
  if (status) {
    if (uint32_t textId = CommCliGetCodeTextId(status)) {
      TArray<char16_t> shown;
      CommCliDisplayCodedText(COMM_TYPE_UNLOGGED,
                              TextEncodeIdArgs(textId, TEXT_PARAM_LITERAL_FIRST,
                                               TextEscapeMarkup(&shown, friendName), 0));
    }
    Broadcast(UI_MSG_FRIEND_REFUSED, nullptr);
    return;
  }
  // The server keeps only categories 0 to 2; another one would index the
  // category counts out of range.
  if (category > FRIEND_CATEGORY_IGNORED) {
    LogMsgA(1, "Friend notice with category %u ignored", category);
    return;
  }
  if (FriendNode *node = s_table.m_friendTable.Find(FriendNameKey(friendName))) {
    uint32_t categoryBefore = node->category, statusBefore = node->status;
    SetCharacterName(node, characterName);
    if (!GuidIsZero(guid))
      SetGuid(node, guid);
    // This is how a FriendRemove request comes back: the entry is dropped when the server reports
    // it with no category.
    if (category == FRIEND_CATEGORY_NONE) {
      RemoveAndTell(node);
      return;
    }
    SetCategory(node, category);
    BroadcastChange(node, categoryBefore, statusBefore);
    return;
  }
  // An entry that is not listed needs no removal, and an empty friend name could not serve as a
  // key.
  if (category == FRIEND_CATEGORY_NONE || !friendName[0])
    return;
  const FriendNoticeEntry notice = {
      AddNode(category, FRIEND_STATUS_NONE, guid, friendName, characterName)};
  Broadcast(UI_MSG_FRIEND_ADDED, &notice);
}

// Finds the entry by GUID, since the friend name is what changes. The final broadcast goes out on
// failure and for unknown GUIDs too, with the status, so the UI learns how the rename ended.
void OnRename(const GcNoticeReader &r) {
  uint32_t status = r.Word(0);
  uint8_t guid[16];
  char16_t name[FRIEND_NAME_CHARS];
  if (!r.Bytes(4, guid, 16) || !r.Text(20, name, FRIEND_NAME_CHARS))
    return;
  if (!status && !GuidIsZero(guid)) {
    if (FriendNode *node = s_table.m_friendUserGuidTable.Find(GuidKey(guid))) {
      SetFriendName(node, name);
      BroadcastChange(node, node->category, node->status);
    }
  }
  const FriendNoticeRename notice = {name, status};
  Broadcast(UI_MSG_FRIEND_RENAMED, &notice);
}

// Layout: friend name at 0, map id at 40. Notices about names not in the list are dropped.
void OnLocation(const GcNoticeReader &r) {
  char16_t name[FRIEND_NAME_CHARS];
  if (!r.Text(0, name, FRIEND_NAME_CHARS) || !r.Has(40, 4))
    return;
  FriendNode *node = s_table.m_friendTable.Find(FriendNameKey(name));
  if (!node)
    return;
  node->mapId = r.Word(40);
  BroadcastChange(node, node->category, node->status);
}

// Layout: GUID at 0, friend name at 16, character name at 56, status at 96, 100 bytes in total.
// The friend name finds the entry; the character name and GUID are refreshed from the notice.
void OnStatus(const GcNoticeReader &r) {
  uint8_t guid[16];
  char16_t friendName[FRIEND_NAME_CHARS], characterName[FRIEND_NAME_CHARS];
  if (!r.Bytes(0, guid, 16) || !r.Text(16, friendName, FRIEND_NAME_CHARS) ||
      !r.Text(56, characterName, FRIEND_NAME_CHARS) || !r.Has(96, 4))
    return;
  FriendNode *node = s_table.m_friendTable.Find(FriendNameKey(friendName));
  if (!node)
    return;
  uint32_t categoryBefore = node->category, statusBefore = node->status;
  uint32_t status = r.Word(96);
  // A status outside the known range is stored as FRIEND_STATUS_NONE, so readers of the entry see
  // known values.
  node->status = status < FRIEND_STATUSES ? status : FRIEND_STATUS_NONE;
  SetCharacterName(node, characterName);
  if (!GuidIsZero(guid))
    SetGuid(node, guid);
  BroadcastChange(node, categoryBefore, statusBefore);
}

}  // namespace

// The freed ids are kept highest first, so that the ids after a clear
// start from 1 again.
void Table::Clear() {
  for (uint32_t id = 1; id < m_array.Count(); ++id)
    if (m_array[id])
      RemoveNode(m_array[id]);
  // RemoveNode has just added ids in rising order, so the list is thrown away and rebuilt. With
  // ids 1 to 3 it becomes 3, 2, 1, and the next entry pops 1.
  m_freeId.SetCount(0);
  for (uint32_t id = m_array.Count() - 1; id >= 1; --id)
    m_freeId.Add(id);
  m_myStatus = FRIEND_STATUS_NONE;
}

// ---- API ----------------------------------------------------------------------

void FriendListInit() {
  FriendClear();
  s_services->eventRegister(FriendListOnNotice);
}

void FriendListShutdown() {
  // Tells the server before the clear, which resets the own status to FRIEND_STATUS_NONE without
  // sending anything.
  FriendSetMyStatus(FRIEND_STATUS_OFFLINE);
  s_services->eventUnregister(FriendListOnNotice);
  FriendClear();
}

void FriendClear() {
  s_table.Clear();
}

// The id must belong to a live entry. Ids are reused after a removal, so a kept id may later name
// another friend.
FriendEntry *FriendGet(uint32_t friendId) {
  ASSERT_MSG(friendId < s_table.m_array.Count(), "friendId < m_array.Count()");
  FriendNode *node = s_table.m_array[friendId];
  ASSERT_MSG(node, "data");
  return node;
}

// Start with a cursor of 0. It is already past the returned entry, so that entry may be removed
// during the walk; one added meanwhile into a lower freed slot is missed.
FriendEntry *FriendEnum(uint32_t *cursor) {
  for (uint32_t id = *cursor; id < s_table.m_array.Count(); ++id) {
    if (FriendNode *node = s_table.m_array[id]) {
      *cursor = id + 1;
      return node;
    }
  }
  *cursor = s_table.m_array.Count();
  return nullptr;
}

FriendEntry *FriendFindByCharacterName(const char16_t *name) {
  return s_table.m_characterTable.Find(CharacterKey(name));
}

FriendEntry *FriendFindByFriendName(const char16_t *name) {
  return s_table.m_friendTable.Find(FriendNameKey(name));
}

// Entries without a GUID are not in this table and can be found by name only.
FriendEntry *FriendFindByUserGuid(const uint8_t guid[16]) {
  return s_table.m_friendUserGuidTable.Find(GuidKey(guid));
}

uint32_t FriendGetCategoryCount(uint32_t category) {
  ASSERT(category < FRIEND_CATEGORIES);
  return s_table.m_categoryCount[category];
}

bool FriendIsIgnored(const char16_t *characterName) {
  const FriendEntry *entry = FriendFindByCharacterName(characterName);
  return entry && entry->category == FRIEND_CATEGORY_IGNORED;
}

uint32_t FriendGetMyStatus() {
  return s_table.m_myStatus;
}

void FriendSetMyStatus(uint32_t status) {
  ASSERT(status < FRIEND_STATUSES);
  s_table.m_myStatus = status;
  GcSetPlayerStatus(status);
}

// For a server category this only sends the request and returns null, which is not a failure: the
// entry appears with the result notice. For a local category an existing entry of that friend name
// is returned unchanged, even when its category differs.
FriendEntry *FriendAdd(const char16_t *characterName, const char16_t *friendName,
                       uint32_t category) {
  ASSERT(characterName && characterName[0]);
  ASSERT(friendName && friendName[0]);
  if (!IsLocal(category)) {
    GcAddFriendByName(characterName, friendName, RequestCode(category));
    return nullptr;
  }
  char16_t key[FRIEND_NAME_CHARS];
  // Cut to the stored length before the lookup. A longer name would miss the entry stored under
  // its shortened form, and a second one would be added.
  StrCopy(key, friendName, FRIEND_NAME_CHARS);
  if (FriendNode *node = s_table.m_friendTable.Find(FriendNameKey(key)))
    return node;
  static const uint8_t ZERO_GUID[16] = {};
  const FriendNoticeEntry notice = {AddNode(category, 1, ZERO_GUID, key, characterName)};
  Broadcast(UI_MSG_FRIEND_ADDED, &notice);
  return (FriendEntry *)notice.entry;
}

void FriendRemove(uint32_t friendId) {
  FriendNode *node = NodeOf(friendId);
  if (IsLocal(node->category)) {
    RemoveAndTell(node);
    return;
  }
  GcAddFriendById(node->guid, node->friendName, FRIEND_CATEGORY_NONE);
}

// Sends the request but leaves the stored name alone until a rename notice changes it. Entries in
// other categories are passed over silently.
void FriendSetName(uint32_t friendId, const char16_t *newName) {
  FriendNode *node = NodeOf(friendId);
  if (node->category == FRIEND_CATEGORY_FRIEND || node->category == FRIEND_CATEGORY_IGNORED)
    GcLookupFriend(node->guid, newName);
}

// A server entry keeps its category until the result notice; only the map id is cleared at once
// when it becomes ignored. A local entry is requested by name and dropped here, so it comes back
// as a new entry.
void FriendMove(uint32_t friendId, uint32_t category) {
  FriendNode *node = NodeOf(friendId);
  if (category == FRIEND_CATEGORY_IGNORED)
    node->mapId = 0;
  if (IsLocal(node->category)) {
    // Must come before RemoveAndTell, which deletes the node that these names live in.
    GcAddFriendByName(node->characterName, node->friendName, RequestCode(category));
    RemoveAndTell(node);
    return;
  }
  GcAddFriendById(node->guid, node->friendName, RequestCode(category));
}

void FriendListOnNotice(const EventRecord *event, const void *payload) {
  GcNoticeReader r;
  if (!r.Open(event, payload))
    return;
  switch (r.Kind()) {
    case FRIEND_NOTICE_RESULT:
      OnResult(r);
      break;
    case FRIEND_NOTICE_RENAME:
      OnRename(r);
      break;
    case FRIEND_NOTICE_LOCATION:
      OnLocation(r);
      break;
    case FRIEND_NOTICE_STATUS:
      OnStatus(r);
      break;
    default:
      break;
  }
}

// Null selects the defaults, and the previous set is returned so that a caller can put it back.
// Swapping between FriendListInit and FriendListShutdown would unregister the handler from a
// different set than it was registered with.
const FriendServices *FriendSetServices(const FriendServices *services) {
  const FriendServices *old = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return old;
}

const FriendServices *FriendDefaultServices() {
  return &DEFAULT_SERVICES;
}
