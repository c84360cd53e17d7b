// Driver ids: one id manager per type, and per device the set of ids whose
// driver objects the device holds, so that releasing an id reaches exactly
// those devices.
#include "base/os/critsect.h"
#include "base/rtl/array.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/log.h"
#include "engine/gr/grint.h"

namespace {

struct IdManager {
  CCritSect lock;
  TIdMgr<GrIdObject> mgr;

  IdManager() {
    mgr.m_refArray = TArray<GrIdObject *>(64);
    // A null entry takes slot 0, so the first object gets id 1 and GrIdIsValid answers false for
    // id 0.
    mgr.m_refArray.Add(nullptr);
    mgr.m_freeArray = TArray<uint32_t>(64);
  }
};

// The tables outlive every object: one released by an exit handler, such
// as a module shutting down from atexit, still finds its id's table.
IdManager *Managers() {
  static IdManager *const s_managers = new IdManager[DDI_IDS];
  return s_managers;
}

// Bit sets keep their word count when cleared: a device's texture use
// words go out on every flush once it has any, zeros included.
typedef TArray<uint32_t> BitWords;

struct DeviceRefs {
  BitWords typeBits[DDI_IDS];
  BitWords texturesInUse;
  // Number of bits set in texturesInUse, raised only when a bit turns on and zeroed together with
  // the words.
  uint32_t texturesInUseCount = 0;
};

struct DeviceRefArray {
  // Records are held by address so that the array may grow under them.
  TArray<DeviceRefs *> records{16};
  // Set at the first reference of a type and not cleared again; while it is zero, a release or
  // refresh of that type returns without walking the devices.
  uint32_t typeReferenced[DDI_IDS] = {};

  ~DeviceRefArray() {
    for (uint32_t i = 0; i < records.Count(); ++i)
      delete records[i];
  }
};

DeviceRefArray &Refs() {
  static DeviceRefArray *const s_refs = new DeviceRefArray;
  return *s_refs;
}

DeviceRefs *RefsOf(uint32_t deviceId) {
  DeviceRefArray &refs = Refs();
  return deviceId < refs.records.Count() ? refs.records[deviceId] : nullptr;
}

// Fills each gap up to deviceId, so no record below Count() is null, which the device walks rely
// on. With two records, device 5 adds records 2 to 5.
DeviceRefs *RefsGrow(uint32_t deviceId) {
  DeviceRefArray &refs = Refs();
  uint32_t oldCount = refs.records.Count();
  if (deviceId >= oldCount) {
    refs.records.SetCount(deviceId + 1);
    for (uint32_t i = oldCount; i <= deviceId; ++i)
      refs.records[i] = new DeviceRefs;
  }
  return refs.records[deviceId];
}

void WordsGrow(BitWords *words, uint32_t count) {
  uint32_t oldCount = words->Count();
  if (count > oldCount) {
    words->SetCount(count);
    // SetCount is not relied on to clear the new words; a stray bit would read as a held id.
    words->ZeroRange(oldCount, count - oldCount);
  }
}

// An id past the last word counts as not set. Id 40 is bit 8 of word 1.
bool BitTest(const BitWords &words, uint32_t id) {
  return id / 32 < words.Count() && (words[id / 32] & (1u << (id % 32)));
}

uint32_t IdAllocate(uint32_t type, GrIdObject *object) {
  IdManager &m = Managers()[type];
  m.lock.Enter();
  uint32_t id = m.mgr.New(object);
  m.lock.Leave();
  return id;
}

void IdFree(uint32_t type, uint32_t id) {
  IdManager &m = Managers()[type];
  m.lock.Enter();
  m.mgr.Delete(id);
  m.lock.Leave();
}

}  // namespace

//============================================================================
// Id objects
//============================================================================

GrIdObject::GrIdObject(uint32_t type) {
  ASSERT(type < DDI_IDS);
  m_type = type;
  // The table stores this pointer, so the object must stay at its address until the id is
  // released.
  m_id = (int32_t)IdAllocate(type, this);
}

GrIdObject::GrIdObject() = default;

GrIdObject::~GrIdObject() {
  GrIdObjectRelease(this);
}

void GrIdObjectAssign(GrIdObject *object, uint32_t type) {
  ASSERT(type < DDI_IDS);
  ASSERT_MSG(object->m_id == DDI_INVALID_ID, "m_id == DDI_INVALID_ID");
  ASSERT_MSG(object->m_type == DDI_IDS, "m_type == DDI_IDS");
  object->m_id = (int32_t)IdAllocate(type, object);
  object->m_type = type;
}

void GrIdObjectRelease(GrIdObject *object) {
  // Id and type go together: either both are set or both hold their empty values.
  ASSERT_MSG((object->m_id != DDI_INVALID_ID) == (object->m_type < DDI_IDS),
             "(m_id != DDI_INVALID_ID) == (m_type < DDI_IDS)");
  if (object->m_id != DDI_INVALID_ID) {
    ASSERT_MSG(object->m_type < DDI_IDS, "m_type < DDI_IDS");
    // Devices drop their driver objects before the id can be handed out
    // again.
    GrIdReleaseDeviceRefs(object->m_type, (uint32_t)object->m_id);
    IdFree(object->m_type, (uint32_t)object->m_id);
    // With both fields emptied, a second release, such as the destructor's after an explicit one,
    // skips this block.
    object->m_id = DDI_INVALID_ID;
    object->m_type = DDI_IDS;
  }
  ASSERT_MSG(!object->m_refCount.Count(), "!m_refCount");
}

GrIdObject *GrIdGet(uint32_t type, uint32_t id) {
  ASSERT(type < DDI_IDS);
  IdManager &m = Managers()[type];
  // The lock covers the lookup only; it does not keep the object alive for the caller.
  m.lock.Enter();
  GrIdObject *ptr = id < m.mgr.m_refArray.Count() ? m.mgr.m_refArray[id] : nullptr;
  m.lock.Leave();
  if (!ptr)
    LogMsgA(2, "Dereferenced id object of type %u is null.\n", type);
  ASSERT(ptr);
  ASSERT(ptr->m_type == type);
  return ptr;
}

bool GrIdIsValid(uint32_t type, uint32_t id) {
  if (type >= DDI_IDS)
    return false;
  IdManager &m = Managers()[type];
  m.lock.Enter();
  bool valid = id < m.mgr.m_refArray.Count() && m.mgr.m_refArray[id];
  m.lock.Leave();
  return valid;
}

GrIdObject *GrIdFromHandle(HHandle handle, uint32_t accessKey, uint32_t type) {
  GrIdObject *ptr = static_cast<GrIdObject *>(HandleGetObject(handle, accessKey));
  ASSERT(ptr);
  if (ptr->m_type != type)
    LogMsgA(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
  ASSERT(ptr->m_type == type);
  return ptr;
}

//============================================================================
// Device references
//============================================================================

const uint32_t *DdiIdAddDeviceRef(uint32_t deviceId, uint32_t type, uint32_t id) {
  ASSERT(type < DDI_IDS);
  DeviceRefs *refs = RefsGrow(deviceId);
  BitWords &words = refs->typeBits[type];
  WordsGrow(&words, id / 32 + 1);
  Refs().typeReferenced[type] = 1;
  words[id / 32] |= 1u << (id % 32);
  // Points into the set itself, so a later growth of the set may leave it stale.
  return words.Ptr();
}

void GrIdReleaseDeviceRefs(uint32_t type, uint32_t id) {
  ASSERT(type < DDI_IDS);
  DeviceRefArray &all = Refs();
  if (!all.typeReferenced[type])
    return;
  // Runs from the last device down to 1 and leaves record 0 out; with no records the first test
  // already fails.
  for (uint32_t device = all.records.Count(); device-- > 1;) {
    BitWords &words = all.records[device]->typeBits[type];
    if (!BitTest(words, id))
      continue;
    // Cleared so that a new object on the same id is not reported to a device that never took it.
    words[id / 32] &= ~(1u << (id % 32));
    // The record is the 12-byte header plus the id at offset 12.
    DdiCommand *cmd =
        (DdiCommand *)GrDeviceQueueCommandById(device, GR_QUEUE_RELEASE, sizeof(DdiCommand) + 4);
    cmd->cmd = DDI_CMD_RELEASE;
    cmd->arg = type;
    DdiPut<uint32_t>(cmd, 12, id);
  }
}

void GrIdFreeDeviceRefs(uint32_t deviceId) {
  DeviceRefs *refs = RefsOf(deviceId);
  if (!refs)
    return;
  // Dropping the words, not just the bits, also stops the texture use records:
  // GrIdQueueTexturesInUse sends nothing at zero words. The record itself stays in its slot.
  for (BitWords &words : refs->typeBits)
    words.SetAlloc(0, 0);
  refs->texturesInUse.SetAlloc(0, 0);
  refs->texturesInUseCount = 0;
}

void GrIdMarkTexturesInUse(uint32_t deviceId, uint32_t count, const uint32_t *ids, uint32_t mask,
                           float depth) {
  ASSERT(depth >= 0);
  DeviceRefs *refs = RefsGrow(deviceId);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = ids[i];
    // An all-ones entry is a slot without a texture.
    if (id == 0xFFFFFFFF)
      continue;
    // Mask bit i belongs to entry i. Lists of 32 or more entries ignore the mask, which also keeps
    // the shift below 32.
    if (count < 32 && !(mask & (1u << i)))
      continue;
    WordsGrow(&refs->texturesInUse, id / 32 + 1);
    uint32_t &word = refs->texturesInUse[id / 32];
    uint32_t bit = 1u << (id % 32);
    // Testing first keeps the count to distinct ids, within one list and across calls.
    if (!(word & bit)) {
      word |= bit;
      ++refs->texturesInUseCount;
    }
  }
}

void GrIdQueueTexturesInUse(uint32_t deviceId) {
  DeviceRefs *refs = RefsOf(deviceId);
  if (!refs || !refs->texturesInUse.Count())
    return;
  // Sent whole, set or not: ids 3 and 40 give two words, so 8 bytes after the header.
  uint32_t words = refs->texturesInUse.Count();
  DdiCommand *cmd = (DdiCommand *)GrDeviceQueueCommandById(
      deviceId, GR_QUEUE_RESOURCE, sizeof(DdiCommand) + 4 * words);
  cmd->cmd = DDI_CMD_TEXTURE_USE;
  cmd->arg = words;
  memcpy(cmd + 1, refs->texturesInUse.Ptr(), 4 * (size_t)words);
}

void GrIdQueueTextureRefresh(uint32_t textureId, const uint32_t rect[4]) {
  DeviceRefArray &all = Refs();
  if (!all.typeReferenced[DDI_ID_TEXTURE])
    return;
  // The bits stay set, unlike in a release, as the device still holds the texture.
  for (uint32_t device = all.records.Count(); device-- > 1;) {
    if (!BitTest(all.records[device]->typeBits[DDI_ID_TEXTURE], textureId))
      continue;
    DdiCommand *cmd =
        (DdiCommand *)GrDeviceQueueCommandById(device, GR_QUEUE_RESOURCE, sizeof(DdiCommand) + 16);
    cmd->cmd = DDI_CMD_TEXTURE_REFRESH;
    cmd->arg = textureId;
    memcpy(cmd + 1, rect, 16);
  }
}

void GrIdClearTexturesInUse(uint32_t deviceId) {
  DeviceRefs *refs = RefsOf(deviceId);
  if (!refs)
    return;
  refs->texturesInUse.ZeroRange(0, refs->texturesInUse.Count());
  // The count must fall with the bits, or the next marks would add to a stale total.
  refs->texturesInUseCount = 0;
}

const uint32_t *GrIdGetTexturesInUse(uint32_t deviceId, uint32_t *words, uint32_t *newCount) {
  DeviceRefs *refs = RefsOf(deviceId);
  *words = refs ? refs->texturesInUse.Count() : 0;
  *newCount = refs ? refs->texturesInUseCount : 0;
  // The pointer is good until the words grow or are freed; read it only up to *words.
  return refs ? refs->texturesInUse.Ptr() : nullptr;
}
