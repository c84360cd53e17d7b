/*
 * Checks the id tables and the per-device reference sets against what really reaches a recording
 * device. Tests make id objects, register them with device ids, then delete, refresh or flush and
 * read back the records, so the outcome seen is the queued command with its bytes. Expected ids
 * depend on earlier use of the same type's table, which is shared by the whole process; ids of a
 * type with other users are read from m_id rather than assumed.
 */
#include <gtest/gtest.h>

#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"

namespace {

struct TestObject : GrIdObject {
  explicit TestObject(uint32_t type) : GrIdObject(type) {}
  TestObject() = default;
};

// rec is declared first, so it is in place before the devices are created and outlives their
// closing.
struct Devices {
  GrRecorder rec;
  HGrDevice dev[2] = {GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr),
                      GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr)};
  uint32_t Id(int i) { return GrDeviceGetId(GrDeviceFromHandle(dev[i])); }
  ~Devices() {
    HandleClose(dev[1]);
    HandleClose(dev[0]);
  }
};

TEST(GrId, IdsStartAtOneAndReuseTheLastFreed) {
  // Type 9 has no other users in this program.
  TestObject *objects[6];
  for (int i = 0; i < 6; ++i)
    objects[i] = new TestObject(DDI_ID_VERTEX_PROGRAM);
  EXPECT_EQ(objects[0]->m_id, 1);
  EXPECT_EQ(objects[5]->m_id, 6);
  EXPECT_EQ(GrIdGet(DDI_ID_VERTEX_PROGRAM, 3), objects[2]);
  // Freed ids are handed out last in, first out: 3 then 5 go back, so 5 comes first and 3 next.
  delete objects[2];  // id 3
  delete objects[4];  // id 5
  EXPECT_FALSE(GrIdIsValid(DDI_ID_VERTEX_PROGRAM, 3));
  TestObject *a = new TestObject(DDI_ID_VERTEX_PROGRAM);
  TestObject *b = new TestObject(DDI_ID_VERTEX_PROGRAM);
  EXPECT_EQ(a->m_id, 5);
  EXPECT_EQ(b->m_id, 3);
  for (TestObject *o : {objects[0], objects[1], objects[3], objects[5], a, b})
    delete o;
}

TEST(GrId, AssignedLaterAndReleasedWithoutId) {
  TestObject *late = new TestObject;
  EXPECT_EQ(late->m_type, DDI_IDS);
  EXPECT_EQ(late->m_id, DDI_INVALID_ID);
  GrIdObjectAssign(late, DDI_ID_PIXEL_PROGRAM);
  EXPECT_EQ(late->m_type, DDI_ID_PIXEL_PROGRAM);
  EXPECT_EQ(GrIdGet(DDI_ID_PIXEL_PROGRAM, late->m_id), late);
  GrIdObjectRelease(late);
  EXPECT_EQ(late->m_type, DDI_IDS);
  delete late;  // a second release only checks the count

  TestObject held(DDI_ID_PIXEL_PROGRAM);
  // Death tests run their statement in a child process, so held keeps its id here.
  EXPECT_DEATH(GrIdObjectAssign(&held, DDI_ID_PIXEL_PROGRAM), "m_id == DDI_INVALID_ID");
  EXPECT_DEATH(GrIdGet(DDI_ID_PIXEL_PROGRAM, 40), "ptr");
  // The same number under another type: each type has its own table, and no model holds this id.
  EXPECT_DEATH(GrIdGet(DDI_ID_MODEL, (uint32_t)held.m_id), "ptr");
  TestObject *counted = new TestObject(DDI_ID_PIXEL_PROGRAM);
  counted->m_refCount.AddRef();
  EXPECT_DEATH(delete counted, "m_refCount");
  // The delete above happened only in the child; here the object still lives and needs its count
  // at zero before the real delete.
  counted->m_refCount.Release();
  delete counted;
}

TEST(GrId, ReleaseReachesEveryDeviceThatHoldsTheId) {
  Devices d;
  TestObject *texture = new TestObject(DDI_ID_TEXTURE);
  uint32_t id = (uint32_t)texture->m_id;
  const DdiCoreCallbacks *table = d.rec.Callbacks();
  ASSERT_TRUE(table);
  table->idAddDeviceRef(d.Id(0), DDI_ID_TEXTURE, id);
  table->idAddDeviceRef(d.Id(1), DDI_ID_TEXTURE, id);
  // The second device also queues a frame record before the release.
  GrDeviceClear(d.dev[1], 1, nullptr);
  // Drops what was recorded so far; the queued clear is not submitted yet and still counts.
  d.rec.Clear();
  delete texture;
  // Device 1 is submitted first, so its two records precede device 0's one.
  EXPECT_TRUE(GrDeviceSubmit(GrDeviceFromHandle(d.dev[1])));
  EXPECT_TRUE(GrDeviceSubmit(GrDeviceFromHandle(d.dev[0])));
  ASSERT_EQ(d.rec.records.size(), 3u);
  // Queue 0 goes first: the release is ahead of the clear.
  EXPECT_EQ(d.rec.records[0].deviceId, d.Id(1));
  EXPECT_EQ(d.rec.records[0].cmd, DDI_CMD_RELEASE);
  EXPECT_EQ(d.rec.records[0].arg, DDI_ID_TEXTURE);
  EXPECT_EQ(d.rec.records[0].Get<uint32_t>(12), id);
  EXPECT_EQ(d.rec.records[0].bytes.size(), 16u);
  EXPECT_EQ(d.rec.records[1].cmd, DDI_CMD_CLEAR);
  EXPECT_EQ(d.rec.records[2].deviceId, d.Id(0));
  EXPECT_EQ(d.rec.records[2].cmd, DDI_CMD_RELEASE);

  // The bits went with the release: a new object on the same id, never
  // referenced again, releases to nobody.
  d.rec.Clear();
  TestObject *again = new TestObject(DDI_ID_TEXTURE);
  EXPECT_EQ((uint32_t)again->m_id, id);
  delete again;
  GrDeviceSubmit(GrDeviceFromHandle(d.dev[0]));
  GrDeviceSubmit(GrDeviceFromHandle(d.dev[1]));
  EXPECT_TRUE(d.rec.records.empty());
}

TEST(GrId, DestroyedDeviceDropsItsReferences) {
  GrRecorder rec;
  HGrDevice keep = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  HGrDevice gone = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  uint32_t goneId = GrDeviceGetId(GrDeviceFromHandle(gone));
  TestObject *geoset = new TestObject(DDI_ID_GEOSET);
  DdiIdAddDeviceRef(goneId, DDI_ID_GEOSET, (uint32_t)geoset->m_id);
  // The device goes before the object it refers to, so the later release must find its set empty.
  HandleClose(gone);
  rec.Clear();
  delete geoset;  // nobody to tell; no stale queue is written
  GrDeviceSubmit(GrDeviceFromHandle(keep));
  EXPECT_TRUE(rec.records.empty());
  HandleClose(keep);
}

TEST(GrId, MarkTexturesInUse) {
  Devices d;
  uint32_t dev = d.Id(0);
  struct Case {
    const char *name;
    std::vector<uint32_t> ids;
    uint32_t mask;
    std::vector<uint32_t> marked;
    uint32_t count;
  };
  // Ids 1 to 40 cross from the first word into the second.
  std::vector<uint32_t> forty;
  for (uint32_t i = 0; i < 40; ++i)
    forty.push_back(i + 1);
  const Case cases[] = {
      {"40 entries ignore the mask", forty, 0, forty, 40},
      {"mask picks entries 0 and 2", {5, 6, 7}, 0b101, {5, 7}, 2},
      {"all ones is no texture", {0xFFFFFFFF, 9}, 3, {9}, 1},
      {"the same id counts once", {12, 12, 12}, 7, {12}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Marks add up until cleared, so each case starts from zero bits; the words may stay from the
    // case before.
    GrIdClearTexturesInUse(dev);
    GrIdMarkTexturesInUse(dev, (uint32_t)c.ids.size(), c.ids.data(), c.mask, 0);
    uint32_t words, count;
    const uint32_t *bits = GrIdGetTexturesInUse(dev, &words, &count);
    EXPECT_EQ(count, c.count);
    // Counting all bits catches ids marked in excess; the loop after it catches missing ones.
    uint32_t set = 0;
    for (uint32_t w = 0; w < words; ++w)
      set += __builtin_popcount(bits[w]);
    EXPECT_EQ(set, c.marked.size());
    for (uint32_t id : c.marked)
      EXPECT_TRUE(bits[id / 32] & (1u << (id % 32))) << id;
  }
  EXPECT_DEATH(GrIdMarkTexturesInUse(dev, 0, nullptr, 0, -1.0f), "depth >= 0");
}

TEST(GrId, TextureUseGoesOutOnEveryFlushOnceItHasWords) {
  Devices d;
  HGrDevice dev = d.dev[0];
  EXPECT_TRUE(GrDeviceValidate(dev));  // no state submit inside the flushes
  d.rec.Clear();
  const uint32_t ids[] = {3, 40};
  GrIdMarkTexturesInUse(d.Id(0), 2, ids, 3, 0.5f);
  EXPECT_TRUE(GrDeviceFlush(dev));
  EXPECT_TRUE(GrDeviceFlush(dev));
  std::vector<const GrRecorded *> use = d.rec.Find(DDI_CMD_TEXTURE_USE);
  ASSERT_EQ(use.size(), 2u);
  for (const GrRecorded *r : use) {
    EXPECT_EQ(r->arg, 2u);
    EXPECT_EQ(r->bytes.size(), 20u);
  }
  EXPECT_EQ(use[0]->Get<uint32_t>(12), 1u << 3);
  EXPECT_EQ(use[0]->Get<uint32_t>(16), 1u << 8);
  // The marks were cleared after the first flush, but the words still go out.
  EXPECT_EQ(use[1]->Get<uint32_t>(12), 0u);
  EXPECT_EQ(use[1]->Get<uint32_t>(16), 0u);
}

TEST(GrId, TextureRefreshGoesToHoldersOnly) {
  Devices d;
  // Declared after d, so it is destroyed first and its release finds the devices still open.
  TestObject texture(DDI_ID_TEXTURE);
  uint32_t id = (uint32_t)texture.m_id;
  DdiIdAddDeviceRef(d.Id(1), DDI_ID_TEXTURE, id);
  d.rec.Clear();
  const uint32_t rect[4] = {1, 2, 30, 40};
  GrIdQueueTextureRefresh(id, rect);
  GrDeviceSubmit(GrDeviceFromHandle(d.dev[0]));
  GrDeviceSubmit(GrDeviceFromHandle(d.dev[1]));
  ASSERT_EQ(d.rec.records.size(), 1u);
  const GrRecorded &r = d.rec.records[0];
  EXPECT_EQ(r.deviceId, d.Id(1));
  EXPECT_EQ(r.cmd, DDI_CMD_TEXTURE_REFRESH);
  EXPECT_EQ(r.arg, id);
  // 12 bytes of header and four 4-byte values; the last value, 40, sits at 12 + 3 * 4 = 24.
  EXPECT_EQ(r.bytes.size(), 28u);
  EXPECT_EQ(r.Get<uint32_t>(24), 40u);
}

}  // namespace
