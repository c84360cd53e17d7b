/*
 * Tests the sub-chunk framing and the progress stack. The framing tests write chunks into arrays
 * or take hand-made bytes, then check the result, the cursor and the length after reading, with
 * short and oversized data among the cases. Misuse is checked through death tests that match the
 * text of the failed assertion. The progress test collects the reported fractions in a vector
 * passed as the callback's user pointer.
 */
#include "engine/map/services/mschunk.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/map/services/msprogress.h"

namespace {

std::vector<uint8_t> Bytes(const TArray<uint8_t> &a) {
  return std::vector<uint8_t>(a.Ptr(), a.Ptr() + a.Count());
}

// Both ways of writing must give 5 header bytes and 12 body bytes, 17 in all. The length field
// follows the one-byte tag, hence position 1, and its low byte holds 12.
TEST(MsChunk, KnownLengthAndPatchedLengthWriteTheSameBytes) {
  const uint8_t body[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TArray<uint8_t> known, patched, stripped;
  MsChunkBegin(MAP_STAGE_BLOAT, 7, 12, nullptr, &known);
  known.Append(body, 12);
  uint32_t pos = 0;
  MsChunkBegin(MAP_STAGE_BLOAT, 7, 0, &pos, &patched);
  patched.Append(body, 12);
  MsChunkEnd(MAP_STAGE_BLOAT, pos, &patched);
  EXPECT_EQ(known.Count(), 17u);
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(Bytes(known), Bytes(patched));
  EXPECT_EQ(Bytes(known)[1], 12u);
  // Stripped: the tag alone, four bytes shorter; the position is left alone.
  pos = 99;
  MsChunkBegin(MAP_STAGE_STRIP, 7, 12, &pos, &stripped);
  stripped.Append(body, 12);
  EXPECT_EQ(stripped.Count(), 13u);
  EXPECT_EQ(pos, 99u);
  EXPECT_EQ(stripped[0], 7u);
}

TEST(MsChunk, ReadsStayInsideTheData) {
  // Bloated: tag 3, length 4, then a body one byte short.
  const uint8_t overrun[] = {3, 4, 0, 0, 0, 0xAA, 0xBB, 0xCC};
  struct Case {
    const char *name;
    uint32_t stage;
    std::vector<uint8_t> data;
    uint32_t tag;
    bool ok;
    // Bytes the cursor must have moved, also on failure: 5 past a full header, 1 past a stripped
    // tag, 0 when the header is short.
    size_t advanced;
    uint32_t length;
  };
  const Case cases[] = {
      {"whole body", MAP_STAGE_BLOAT, {3, 2, 0, 0, 0, 9, 9}, 3, true, 5, 2},
      {"length reaches one past the end", MAP_STAGE_BLOAT, {overrun, overrun + 8}, 3, false, 5, 4},
      {"wrong tag consumes the header", MAP_STAGE_BLOAT, {4, 0, 0, 0, 0}, 3, false, 5, 0},
      {"empty closing sub-chunk at the very end", MAP_STAGE_BLOAT, {255, 0, 0, 0, 0}, 255, true, 5,
       0},
      {"short header does not move", MAP_STAGE_BLOAT, {3, 0, 0, 0}, 3, false, 0, 0},
      {"huge length", MAP_STAGE_BLOAT, {3, 0xFF, 0xFF, 0xFF, 0xFF, 1}, 3, false, 5, 0xFFFFFFFF},
      {"stripped closing tag takes one byte", MAP_STAGE_STRIP, {255, 1, 2}, 255, true, 1, 0},
      {"stripped wrong tag takes one byte", MAP_STAGE_STRIP, {254}, 255, false, 1, 0},
      {"stripped nothing left", MAP_STAGE_STRIP, {}, 255, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const uint8_t *start = c.data.data();
    const uint8_t *cursor = start;
    uint32_t length = 0;
    bool ok = MsChunkRead(c.stage, &cursor, start + c.data.size(), c.tag,
                          c.stage == MAP_STAGE_STRIP ? nullptr : &length);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ((size_t)(cursor - start), c.advanced);
    // A wrong tag makes MsChunkRead return before it stores the length, so the length is compared
    // only where the read succeeded or the tag matched. The 0 listed for a short header is the
    // untouched start value.
    if (c.ok || (!c.data.empty() && c.tag == c.data[0])) {
      EXPECT_EQ(length, c.length);
    }
  }
}

TEST(MsChunk, ReadAnyAndSkipWalkASequence) {
  TArray<uint8_t> data;
  MsChunkBegin(MAP_STAGE_BLOAT, 0, 3, nullptr, &data);
  data.Append((const uint8_t *)"abc", 3);
  MsChunkBegin(MAP_STAGE_BLOAT, 200, 0, nullptr, &data);
  MsChunkBegin(MAP_STAGE_BLOAT, 255, 0, nullptr, &data);
  const uint8_t *cursor = data.Ptr(), *end = data.Term();
  std::vector<uint32_t> tags;
  for (;;) {
    const uint8_t *at = cursor;
    uint32_t tag, length;
    ASSERT_TRUE(MsChunkReadAny(MAP_STAGE_BLOAT, &cursor, end, &tag, &length));
    tags.push_back(tag);
    if (tag == 255)
      break;
    // MsChunkReadAny left the cursor at the body, but MsChunkSkip expects it at the header, so it
    // goes back first.
    cursor = at;
    ASSERT_TRUE(MsChunkSkip(MAP_STAGE_BLOAT, &cursor, end));
  }
  EXPECT_EQ(tags, (std::vector<uint32_t>{0, 200, 255}));
  // The closing sub-chunk is read and not skipped; its body is empty, so its header ends the data:
  // 8 + 5 + 5 = 18 bytes.
  EXPECT_EQ(cursor, end);

  // A body past the data: false, and the cursor never points beyond the end.
  const uint8_t bad[] = {1, 9, 0, 0, 0, 1, 2};
  cursor = bad;
  // The header claims 9 bytes of body and 2 follow.
  EXPECT_FALSE(MsChunkSkip(MAP_STAGE_BLOAT, &cursor, bad + sizeof(bad)));
  EXPECT_EQ(cursor, bad + sizeof(bad));
}

TEST(MsChunkDeath, FramingMisuseAsserts) {
  TArray<uint8_t> out;
  const uint8_t data[] = {1};
  const uint8_t *cursor = data;
  uint32_t length;
  EXPECT_DEATH(MsChunkEnd(MAP_STAGE_STRIP, 0, &out), "stage != MAP_STAGE_STRIP");
  EXPECT_DEATH(MsChunkSkip(MAP_STAGE_STRIP, &cursor, data + 1), "stage != MAP_STAGE_STRIP");
  // MsChunkRead hands null on to MsChunkReadAny in this stage, so the assertion that fires is its
  // own.
  EXPECT_DEATH(MsChunkRead(MAP_STAGE_STRIP, &cursor, data + 1, 1, &length), "bytes == NULL");
  EXPECT_DEATH(MsChunkBegin(MAP_STAGE_BLOAT, 256, 0, nullptr, &out), "tag < 256");
}

TEST(MsProgress, TasksSplitTheirParentsShare) {
  std::vector<float> reported;
  MsProgress progress;
  MsProgressInit(&progress, [](void *user, float value) {
    static_cast<std::vector<float> *>(user)->push_back(value);
  }, &reported);
  // The root is {0, 1}, so this task is {0, 0.5} and its first child {0, 0.25}. The second child
  // starts at the cursor, 0.25, and again takes half of the parent's whole width, ending at 0.5.
  // Popping the parent reports 0.5 a second time; the last task is {0.5, 1}.
  MsProgressPush(&progress, 0.5f);
  MsProgressPush(&progress, 0.5f);  // a quarter of the whole
  MsProgressPop(&progress);
  MsProgressPush(&progress, 0.5f);
  MsProgressPop(&progress);
  MsProgressPop(&progress);
  MsProgressPush(&progress, 0.5f);
  MsProgressPop(&progress);
  EXPECT_EQ(reported, (std::vector<float>{0.25f, 0.5f, 0.5f, 1.0f}));
  EXPECT_EQ(progress.lastReported, 1.0f);
  // The root is the one task left and may not be popped.
  EXPECT_DEATH(MsProgressPop(&progress), "m_tasks.Count\\(\\) > 1");
  EXPECT_DEATH(MsProgressPush(&progress, 1.5f), "cost <= 1.0f");
}

}  // namespace
