/*
 * Tests the handle table through its public functions: key codes, reference counting, callbacks,
 * access keys, chunk reuse and release, threads and misuse. The table is shared by all tests in
 * the process, so each one closes the handles it opened; the chunk test depends on starting with
 * an empty table. Misuse is checked with EXPECT_EXIT, which runs the statement in a child process
 * and leaves the parent's table as it was.
 */
#include "base/rtl/handle.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

#include "base/os/exe/heap.h"

namespace {

// Counts destructions in an int owned by the test, which can still be read after the object is
// gone.
struct Obj : CRefObject {
  explicit Obj(int *deleted) : deleted(deleted) {}
  ~Obj() override { ++*deleted; }
  int *deleted;
};

// The callbacks are plain function pointers without a context argument, so they record their calls
// in globals that the test clears first.
std::vector<HHandle> s_closed;
std::vector<std::pair<HHandle, HHandle>> s_duplicated;

void OnClose(HHandle handle) {
  EXPECT_EQ(handle->object, nullptr);
  s_closed.push_back(handle);
}

void OnDuplicate(HHandle oldHandle, HHandle newHandle) {
  s_duplicated.push_back({oldHandle, newHandle});
}

constexpr uint32_t FILE_KEY = HandleKey("file");

// Record 0 of a chunk is the start of the chunk's heap block.
bool IsChunkStart(HHandle handle) {
  // The 256 repeats CHUNK_RECORDS, which is local to handle.cpp, and must follow it if it changes.
  return MemSize(handle) >= 256 * sizeof(HandleRecord);
}

}  // namespace

TEST(Handle, KeysAreFourCharacterCodes) {
  EXPECT_EQ(HandleKey("file"), 0x66696C65u);
  // Three characters fill only the low three bytes, leaving the top byte 0.
  EXPECT_EQ(HandleKey("cmd"), 0x636D64u);
  EXPECT_EQ(HandleKey("cryp"), 0x63727970u);
}

TEST(Handle, HandlesCountReferences) {
  s_closed.clear();
  s_duplicated.clear();
  int deleted = 0;
  auto *obj = new Obj(&deleted);
  HHandle first = HandleCreate(obj, "HTest", FILE_KEY, OnClose, OnDuplicate);
  // The handle's reference is the only one, as the test keeps none itself; closing the last handle
  // therefore deletes the object.
  EXPECT_EQ(obj->m_refCount.Count(), 1);
  HHandle second = HandleDuplicate(first);
  EXPECT_NE(second, first);
  EXPECT_EQ(obj->m_refCount.Count(), 2);
  ASSERT_EQ(s_duplicated.size(), 1u);
  EXPECT_EQ(s_duplicated[0], std::make_pair(first, second));
  EXPECT_EQ(HandleGetObject(second, FILE_KEY), obj);
  EXPECT_STREQ(second->typeName, "HTest");

  HandleClose(first);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(obj->m_refCount.Count(), 1);
  EXPECT_EQ(HandleGetObject(second, FILE_KEY), obj);
  HandleClose(second);
  EXPECT_EQ(deleted, 1);
  // The duplicate inherited the close callback, so both closes are recorded, in order.
  EXPECT_EQ(s_closed, (std::vector<HHandle>{first, second}));

  HandleCloseSafe(nullptr);
  EXPECT_EQ(HandleGetObject(nullptr, FILE_KEY), nullptr);
}

TEST(Handle, AccessKeys) {
  int deleted = 0;
  Obj *obj = new Obj(&deleted);
  HHandle keyed = HandleCreate(obj, "HFile", FILE_KEY, nullptr, nullptr);
  // The key belongs to the handle, not to the object: two handles with different keys name the
  // same object here.
  HHandle open = HandleCreate(obj, "HProfile", 0, nullptr, nullptr);
  EXPECT_EQ(HandleGetObject(keyed, FILE_KEY), obj);
  for (uint32_t key : {0u, FILE_KEY, HandleKey("cmd")})
    EXPECT_EQ(HandleGetObject(open, key), obj) << "key 0 accepts any key";
  EXPECT_EXIT(HandleGetObject(keyed, 0), testing::ExitedWithCode(1),
              "accessKey \\(0x0\\) != rec->accessKey \\(0x66696c65\\),  recObject \\(0x[0-9a-f]+\\)");
  EXPECT_EXIT(HandleGetObject(keyed, HandleKey("cmd")), testing::ExitedWithCode(1),
              "accessKey \\(0x636d64\\) != rec->accessKey \\(0x66696c65\\)");
  HandleClose(keyed);
  HandleClose(open);
  EXPECT_EQ(deleted, 1);
}

TEST(Handle, ChunksAreFreedWithTheLastHandleAndRecordsReusedLate) {
  int deleted = 0;
  Obj *obj = new Obj(&deleted);
  HHandle keep = HandleCreate(obj, "HTest", 0, nullptr, nullptr);
  EXPECT_TRUE(IsChunkStart(keep)) << "a fresh table hands out record 0 of a new chunk";

  // A closed record waits until the supplying list is used up.
  HHandle closed = HandleDuplicate(keep);
  HandleClose(closed);
  std::set<HHandle> seen;
  // Of the chunk's 256 records, keep has one and closed waits on the receiving list, so exactly
  // 254 are left to supply.
  for (int i = 0; i < 254; ++i) {
    HHandle h = HandleDuplicate(keep);
    EXPECT_NE(h, closed) << i;
    EXPECT_TRUE(seen.insert(h).second);
  }
  HHandle reused = HandleDuplicate(keep);
  EXPECT_EQ(reused, closed) << "the lists swap once the supplying one is empty";
  // The chunk is full now: the next handle starts a second chunk.
  HHandle second = HandleDuplicate(keep);
  EXPECT_TRUE(IsChunkStart(second));
  // One reference each for keep, reused and second, plus the 254 in seen.
  EXPECT_EQ(obj->m_refCount.Count(), 257);

  for (HHandle h : seen)
    HandleClose(h);
  HandleClose(reused);
  HandleClose(second);
  HandleClose(keep);
  EXPECT_EQ(deleted, 1);

  // Every chunk was freed with the last handle; a new one starts over.
  Obj *again = new Obj(&deleted);
  HHandle fresh = HandleCreate(again, "HTest", 0, nullptr, nullptr);
  EXPECT_TRUE(IsChunkStart(fresh));
  HandleClose(fresh);
}

TEST(Handle, ThreadsShareTheTable) {
  int deleted = 0;
  Obj *obj = new Obj(&deleted);
  // root stays open throughout, so the count of used records cannot reach 0 and the chunks stay
  // allocated while the threads run.
  HHandle root = HandleCreate(obj, "HTest", FILE_KEY, nullptr, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([root] {
      std::vector<HHandle> mine;
      for (int round = 0; round < 20; ++round) {
        // 300 handles are more than one chunk holds, so every thread forces the table past a
        // single chunk.
        for (int i = 0; i < 300; ++i)
          mine.push_back(HandleDuplicate(root));
        for (HHandle h : mine)
          ASSERT_NE(HandleGetObject(h, FILE_KEY), nullptr);
        for (HHandle h : mine)
          HandleClose(h);
        mine.clear();
      }
    });
  for (auto &t : threads)
    t.join();
  // Back to root's single reference: each duplicate's AddRef was matched by one release.
  EXPECT_EQ(obj->m_refCount.Count(), 1);
  HandleClose(root);
  EXPECT_EQ(deleted, 1);
}

TEST(HandleDeathTest, Misuse) {
  int deleted = 0;
  EXPECT_EXIT(HandleCreate(nullptr, "HTest", 0, nullptr, nullptr), testing::ExitedWithCode(1), "object");
  EXPECT_EXIT(HandleClose(nullptr), testing::ExitedWithCode(1), "handle");
  EXPECT_EXIT(HandleDuplicate(nullptr), testing::ExitedWithCode(1), "handle");
  Obj *obj = new Obj(&deleted);
  HHandle a = HandleCreate(obj, "HTest", 0, nullptr, nullptr);
  HHandle b = HandleCreate(obj, "HTest", 0, nullptr, nullptr);
  // a is still open, so the chunk stays allocated and b's closed record can be read by the checks
  // below.
  HandleClose(b);
  EXPECT_EXIT(HandleClose(b), testing::ExitedWithCode(1), "rec->object");
  EXPECT_EXIT(HandleGetObject(b, 0), testing::ExitedWithCode(1), "rec->object");
  EXPECT_EXIT(HandleDuplicate(b), testing::ExitedWithCode(1), "rec->object");
  // The extra release happens in the child only; the parent's count stays at 1, so the final
  // HandleClose(a) works normally.
  EXPECT_EXIT(
      {
        obj->m_refCount.Release();  // a count that went to 0 behind the table's back
        HandleClose(a);
      },
      testing::ExitedWithCode(1), "prevCount");
  // The handle a still holds a reference, which the destructor's assertion reports.
  EXPECT_EXIT(delete obj, testing::ExitedWithCode(1), "!m_refCount");
  HandleClose(a);
}
