#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "platform/d3d9/d3d9rec.h"

namespace {

// A run of records built word by word; byte counts are written as given so
// that malformed runs can be made.
struct Records {
  std::vector<uint32_t> words;
  Records &Add(uint32_t bytes, uint32_t cmd, std::vector<uint32_t> rest = {}) {
    words.push_back(bytes);
    words.push_back(cmd);
    words.insert(words.end(), rest.begin(), rest.end());
    return *this;
  }
  uint32_t Execute(uint32_t device = 0) const {
    return IDxDdiExecute(device, (uint32_t)(words.size() * 4), words.data());
  }
};

// Device index 60 has no context in these tests.
constexpr uint32_t NO_CONTEXT = 60;

TEST(DxDriver, RunsAnswerTheLastRecord) {
  struct Case {
    const char *name;
    Records run;
    uint32_t result;
  };
  const Case cases[] = {
      {"unknown commands", Records().Add(8, 19).Add(8, DDI_CMD_BATCH_SHADER).Add(8, 31), 9},
      {"command 35", Records().Add(8, DDI_CMDS), 9},
      {"last of three", Records().Add(8, 19).Add(8, 31).Add(12, DDI_CMD_DISABLE_CAPS, {0}), 4},
      {"an error does not end the run", Records().Add(12, DDI_CMD_DISABLE_CAPS, {0}).Add(8, 19)
                                            .Add(12, DDI_CMD_UPDATE, {0}), 4},
      // A draw batch steps over its whole payload: the unknown command
      // inside it is never read.
      {"batch skips its payload", Records().Add(24, DDI_CMD_DRAW_BATCH, {0, 24, 8, 19}), 4},
      {"after a batch", Records().Add(24, DDI_CMD_DRAW_BATCH, {0, 24, 8, 19}).Add(8, 19), 9},
      // Malformed: refused, never read past nor looped on.
      {"byte count 0", Records().Add(0, 19), 9},
      {"byte count below the header", Records().Add(4, 19), 9},
      {"byte count past the run", Records().Add(64, DDI_CMD_DISABLE_CAPS, {0}), 9},
      {"partial header", Records().Add(12, DDI_CMD_DISABLE_CAPS, {0, 8}), 9},
      {"batch total past the run", Records().Add(16, DDI_CMD_DRAW_BATCH, {0, 32}), 9},
      {"batch total below its header", Records().Add(16, DDI_CMD_DRAW_BATCH, {0, 8}), 9},
      {"payload too short for the command", Records().Add(12, DDI_CMD_RELEASE, {4}), 9},
      {"mode query too short", Records().Add(16, DDI_CMD_ENUM_MODE, {0, 0}), 9},
      {"more clip planes than the record holds",
       Records().Add(32, DDI_CMD_CLIP_PLANES, {1, 2, 0, 0, 0, 0}), 9},
      {"clip plane count that wraps",
       Records().Add(32, DDI_CMD_CLIP_PLANES, {1, 0x10000001, 0, 0, 0, 0}), 9},
      // Whole records reach the context check: this device has none.
      {"clip planes that fit", Records().Add(32, DDI_CMD_CLIP_PLANES, {1, 1, 0, 0, 0, 0}), 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run.Execute(NO_CONTEXT), c.result);
  }
}

TEST(DxDriver, NullDriverRefusesEverything) {
  Records run = Records().Add(8, DDI_CMD_DESTROY);
  EXPECT_EQ(IDxNullDdiExecute(1, 8, run.words.data()), DDI_RESULT_FAILED);
  EXPECT_EQ(GrExecute(GR_INTERFACE_NULL, 1, 8, run.words.data()), DDI_RESULT_FAILED);
}

TEST(DxDriverDeathTest, OneThreadDrivesTheBackEnd) {
  EXPECT_DEATH(
      {
        Records().Add(8, 19).Execute(NO_CONTEXT);
        std::thread other([] { Records().Add(8, 19).Execute(NO_CONTEXT); });
        other.join();
      },
      "s_threadId == threadId");
  EXPECT_DEATH(Records().Add(8, DDI_CMD_BATCH_DRAW_GEOSET).Execute(NO_CONTEXT),
               "Encountered draw command outside of draw batch");
}

// An adapter enumeration that leaves no context gives up the claim, so a
// later caller on another thread may drive the back end.
TEST(DxDriver, EnumerationWithoutContextsReleasesTheThread) {
  D3dRecReset();
  uint32_t caps = 0;
  ASSERT_TRUE(GrDeviceEnumAdapter(GR_INTERFACE_DX9, 0, 0, nullptr, &caps, nullptr));
  bool found = false;
  std::thread other(
      [&] { found = GrDeviceEnumAdapter(GR_INTERFACE_DX9, 0, 0, nullptr, &caps, nullptr); });
  other.join();
  EXPECT_TRUE(found);
  // And the other thread gave it up in turn.
  EXPECT_TRUE(GrDeviceEnumAdapter(GR_INTERFACE_DX9, 0, 0, nullptr, &caps, nullptr));
}

}  // namespace
