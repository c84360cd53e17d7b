/*
 * Keeps a list of message channels, one for each pair of protocol id and owner, with send and
 * receive descriptions in tables indexed by message id. Registration creates or extends a channel
 * and checks each description's layout; users then acquire a counted reference, look descriptions
 * up and release it. One lock guards the list and the reference counts, while the lookups take no
 * lock and rely on the caller's reference. Registration has to be finished before anyone acquires
 * the channel.
 */
#include "net/msg/msgchannel.h"

#include <new>
#include <type_traits>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"


namespace {

// Registrations run from static initialisers, possibly before the
// registry's own: the list pointer and the lock are constant-initialised,
// and the lock is never destroyed.
TList<MsgChannel> *s_channels;
constinit CCritSect s_lock;

struct MsgChannelRegistry {
  ~MsgChannelRegistry() { MsgChannelShutdown(); }
};
MsgChannelRegistry s_registry;

void AddRef(MsgChannel *channel) {
  channel->m_refCount.AddRef();
}

void DecRef(MsgChannel *channel) {
  if (channel->m_refCount.Release())
    delete channel;
}

// Call with s_lock held, and take a reference before leaving it if the channel is to be used
// afterwards.
MsgChannel *Find(uint32_t protocolId, void *owner) {
  if (!s_channels)
    return nullptr;
  for (MsgChannel *channel = s_channels->Head(); channel; channel = s_channels->Next(channel))
    if (channel->m_protocolId == protocolId && channel->m_owner == owner)
      return channel;
  return nullptr;
}

// The two limits mirror each other: without an owner only receiving gets the large limit, with an
// owner only sending does. The protocol flag makes both large.
uint32_t SendFieldLimit(const MsgChannel *channel) {
  return (channel->m_owner || (channel->m_protocolId & MSG_PROTOCOL_LARGE_FIELDS))
             ? MSG_FIELD_LARGE_LIMIT
             : MSG_FIELD_SMALL_LIMIT;
}

uint32_t RecvFieldLimit(const MsgChannel *channel) {
  return (!channel->m_owner || (channel->m_protocolId & MSG_PROTOCOL_LARGE_FIELDS))
             ? MSG_FIELD_LARGE_LIMIT
             : MSG_FIELD_SMALL_LIMIT;
}

// Merges a module's descriptions of one direction into the channel's table
// of that direction, indexed by message id: each id is described once, and
// every description is checked against the direction's field limit. Returns
// the largest record among them.
template <typename Def>
uint32_t AddDefs(TArray<Def> *table, const Def *msgs, uint32_t count, uint32_t fieldLimit) {
  uint32_t maxId = 0;
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT(msgs[i].count);
    if (msgs[i].cmds[0] > maxId)
      maxId = msgs[i].cmds[0];
  }
  uint32_t oldCount = table->Count();
  // Grows once, to the highest id. The new entries are zeroed because a count of 0 marks an id as
  // undescribed: with 5 entries and a highest id of 8, entries 5 to 8 are cleared.
  if (maxId + 1 > oldCount) {
    table->SetCount(maxId + 1);
    table->ZeroRange(oldCount, maxId + 1 - oldCount);
  }
  uint32_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Def *src = &msgs[i];
    if constexpr (std::is_same_v<Def, MsgRecvDef>)
      ASSERT(src->dispatch);
    Def *dst = &(*table)[src->cmds[0]];
    // Catches an id described twice, in this table or by an earlier registration.
    ASSERT(!dst->count);
    *dst = *src;
    uint32_t bytes = MsgDefValidate(src->cmds, src->count, fieldLimit);
    ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
    if (bytes > largest)
      largest = bytes;
  }
  return largest;
}

}  // namespace

void *MsgChannel::operator new(size_t bytes) {
  return MEM_ALLOC(bytes, MEM_FLAG_ZERO);
}

void MsgChannel::operator delete(void *block) {
  MemFree(block);
}

void MsgChannelRegister(uint32_t protocolId, void *owner, const MsgSendDef *sendTable,
                        uint32_t sendCount, const MsgRecvDef *recvTable, uint32_t recvCount) {
  s_lock.Enter();
  MsgChannel *channel = Find(protocolId, owner);
  if (channel) {
    // Only the list's own reference may exist here: adding descriptions can resize the tables, and
    // the lookups hand out pointers into them.
    ASSERT(channel->GetRefCount() == 1);
  } else {
    channel = new MsgChannel;
    channel->m_protocolId = protocolId;
    channel->m_owner = owner;
    if (!s_channels) {
      s_channels = new (MEM_ALLOC(sizeof(TList<MsgChannel>), 0)) TList<MsgChannel>;
      // The list finds a channel's link by its offset, measured on the first channel, so this must
      // precede Link.
      s_channels->SetLinkOffset((int32_t)((uintptr_t)&channel->m_link - (uintptr_t)channel));
    }
    s_channels->Link(channel, LIST_LINK_BEFORE, nullptr);
    // The list's own reference, dropped by MsgChannelUnregister or MsgChannelShutdown.
    AddRef(channel);
  }
  if (sendCount)
    AddDefs(&channel->m_sendMsgs, sendTable, sendCount, SendFieldLimit(channel));
  if (recvCount) {
    uint32_t largest = AddDefs(&channel->m_recvMsgs, recvTable, recvCount, RecvFieldLimit(channel));
    if (largest > channel->m_largestRecvBytes)
      channel->m_largestRecvBytes = largest;
  }
  s_lock.Leave();
}

MsgChannel *MsgChannelAcquire(uint32_t protocolId, void *owner, uint32_t *largestRecvBytes) {
  s_lock.Enter();
  MsgChannel *channel = Find(protocolId, owner);
  if (channel)
    AddRef(channel);
  // The reference taken above keeps the channel alive for the read below, and MsgChannelRegister
  // asserts against changing a channel that is held.
  s_lock.Leave();
  *largestRecvBytes = channel ? channel->m_largestRecvBytes : 0;
  return channel;
}

void MsgChannelRelease(MsgChannel *channel) {
  s_lock.Enter();
  DecRef(channel);
  s_lock.Leave();
}

// A channel still held elsewhere leaves the list at once but lives until its last
// MsgChannelRelease. An unknown pair is ignored.
void MsgChannelUnregister(uint32_t protocolId, void *owner) {
  s_lock.Enter();
  if (MsgChannel *channel = Find(protocolId, owner)) {
    s_channels->Unlink(channel);
    DecRef(channel);
  }
  s_lock.Leave();
}

void MsgChannelShutdown() {
  s_lock.Enter();
  if (s_channels) {
    while (MsgChannel *channel = s_channels->Head()) {
      // Unlink first, since DecRef may delete the channel.
      s_channels->Unlink(channel);
      DecRef(channel);
    }
    // Built by placement new, so destroyed by hand before its memory is freed. The null pointer
    // lets a second shutdown do nothing and a later registration start a new list.
    s_channels->~TList<MsgChannel>();
    MemFree(s_channels);
    s_channels = nullptr;
  }
  s_lock.Leave();
}

// An undescribed id asserts here, whereas MsgChannelGetRecvDef returns null and leaves the
// reaction to its caller.
const MsgSendDef *MsgChannelGetSendDef(MsgChannel *channel, uint32_t messageId) {
  ASSERT(messageId < channel->m_sendMsgs.Count());
  const MsgSendDef *sendMsg = &channel->m_sendMsgs[messageId];
  ASSERT(sendMsg->count);
  return sendMsg;
}

const MsgRecvDef *MsgChannelGetRecvDef(MsgChannel *channel, uint32_t messageId) {
  if (messageId >= channel->m_recvMsgs.Count())
    return nullptr;
  const MsgRecvDef *recvMsg = &channel->m_recvMsgs[messageId];
  return recvMsg->count ? recvMsg : nullptr;
}

// Adds up the record's size in memory, starting with 4 bytes for the id, and asserts on a
// malformed description.
uint32_t MsgDefValidate(const uint32_t *cmds, uint32_t count, uint32_t fieldLimit) {
  ASSERT(count);
  ASSERT(cmds);
  if (count == 1)
    return sizeof(uint32_t);

  const uint32_t maxFieldBytes = fieldLimit;
  // Wide enough that no table can wrap it below the record limit.
  uint64_t size = sizeof(uint32_t);
  uint32_t lastFieldMaxVarBytes = 0;
  uint32_t structCmdStartBytes = 0;
  uint32_t structMaxCount = 0;
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t type = MSG_FIELD_TYPE_GET(cmds[i]);
    switch (type) {
      case MSG_FIELD_VALUE:
      case MSG_FIELD_VALUE1:
        size += 4;
        break;
      case MSG_FIELD_VALUE2:
        size += 8;
        break;
      case MSG_FIELD_VALUE3:
        size += 12;
        break;
      case MSG_FIELD_INT:
      case MSG_FIELD_INT_B: {
        uint32_t cmdBytes = MSG_FIELD_COUNT_GET(cmds[i]);
        ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
        ASSERT_MSG(cmdBytes <= sizeof(uint32_t),
                   "cmdBytes <= sizeof(dword)");
        // However few bytes the integer is declared with, it fills 4 in the record.
        size += sizeof(uint32_t);
        break;
      }
      case MSG_FIELD_BLOCK:
      case MSG_FIELD_BLOCK_B: {
        uint32_t cmdBytes = MSG_FIELD_COUNT_GET(cmds[i]);
        ASSERT(cmdBytes && (cmdBytes <= maxFieldBytes));
        size += cmdBytes;
        break;
      }
      case MSG_FIELD_ARRAY_COUNT: {
        // A count opens an array that the very next field must close. A count of 8 with index 2
        // gives 8 << 2 = 32 bytes, so the pair adds 4 + 32.
        ASSERT(!lastFieldMaxVarBytes);
        // Wide enough that a count shifted past 32 bits still fails the check.
        uint64_t currFieldMaxVarBytes = (uint64_t)MSG_FIELD_COUNT_GET(cmds[i])
                                        << MSG_FIELD_INDEX_GET(cmds[i]);
        ASSERT(currFieldMaxVarBytes && (currFieldMaxVarBytes <= maxFieldBytes));
        size += sizeof(uint32_t);
        lastFieldMaxVarBytes = (uint32_t)currFieldMaxVarBytes;
        break;
      }
      case MSG_FIELD_ARRAY:
      case MSG_FIELD_ARRAY_B:
        ASSERT(lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes));
        size += lastFieldMaxVarBytes;
        lastFieldMaxVarBytes = 0;
        break;
      case MSG_FIELD_STRING: {
        uint32_t strChars = MSG_FIELD_COUNT_GET(cmds[i]);
        ASSERT_MSG(strChars && (strChars <= maxFieldBytes / sizeof(char16_t)),
                   "strChars && (strChars <= maxFieldBytes / sizeof(wchar))");
        // An even number of characters keeps the string's room a multiple of 4 bytes.
        ASSERT_MSG(! (strChars & (sizeof(uint32_t) / sizeof(char16_t) - 1)),
                   "! (strChars & (sizeof(dword) / sizeof(wchar) - 1))");
        ASSERT_MSG(1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(char16_t),
                   "1 << MSG_FIELD_INDEX_GET(cmds[i]) == sizeof(wchar)");
        size += strChars * sizeof(char16_t);
        break;
      }
      case MSG_FIELD_GROUP: {
        // One group at most, and it runs to the end of the description. The start offset doubles
        // as the flag for this, as it is at least 8 once set.
        ASSERT(!structCmdStartBytes);
        structMaxCount = MSG_FIELD_COUNT_GET(cmds[i]);
        ASSERT(structMaxCount && (structMaxCount <= MSG_FIELD_MAX_STRUCT_COUNT));
        size += sizeof(uint32_t);
        structCmdStartBytes = (uint32_t)size;
        break;
      }
      DEFAULT_FATAL(cmds[i]);
    }
    // Any other field between a count and its array fails here; a count left open at the end fails
    // after the loop.
    if (type != MSG_FIELD_ARRAY_COUNT && type != MSG_FIELD_ARRAY && type != MSG_FIELD_ARRAY_B)
      ASSERT(!lastFieldMaxVarBytes);
  }
  if (structCmdStartBytes) {
    // The walk has already added one item, and the maximum number of items comes on top. A group
    // of up to 3 items of 12 bytes, right after the id, gives 4 + 4 + 12 + 36 = 56. A group
    // without fields asserts.
    uint64_t structItemBytes = size - structCmdStartBytes;
    ASSERT(structItemBytes);
    size += structItemBytes * structMaxCount;
  }
  ASSERT(!lastFieldMaxVarBytes);
  // Saturates instead of wrapping, so that a huge size can't pass for a small one in the caller's
  // limit check.
  return size > UINT32_MAX ? UINT32_MAX : (uint32_t)size;
}
