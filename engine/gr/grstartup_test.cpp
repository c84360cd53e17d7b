// What the graphics core holds before main: each check runs in a fresh copy
// of the test program, so that no other test's objects or frames count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/gr/grint.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

namespace {

struct TestObject : GrIdObject {
  explicit TestObject(uint32_t type) : GrIdObject(type) {}
};

// Reports every failure, then exits 0 only when there was none.
struct ChildChecks {
  int failures = 0;
  void Expect(bool ok, const char *what, unsigned a = 0, unsigned b = 0) {
    if (!ok) {
      fprintf(stderr, "failed: %s (%u, %u)\n", what, a, b);
      ++failures;
    }
  }
  [[noreturn]] void Exit() { _exit(failures ? 1 : 0); }
};

class GrStartup : public testing::Test {
protected:
  // The child is started anew, not forked from this process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GrStartup, FirstIdOfEveryTypeIsOne) {
  EXPECT_EXIT(
      {
        ChildChecks checks;
        for (uint32_t type = 0; type < DDI_IDS; ++type) {
          TestObject *object = new TestObject(type);
          checks.Expect(object->m_id == 1, "first id", type, (unsigned)object->m_id);
          delete object;
        }
        checks.Exit();
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(GrStartup, CountersAndTransformsStartEmpty) {
  EXPECT_EXIT(
      {
        ChildChecks checks;
        checks.Expect(GrPerfGetRecordCount() == 1, "one frame record", GrPerfGetRecordCount());
        // The average needs a frame to divide by.
        for (uint32_t counter = 0; counter < GR_COUNTERS; ++counter)
          for (uint32_t period = GR_PERIOD_CURRENT; period < GR_PERIODS; ++period)
            checks.Expect(GrPerfGetCounter(counter, period) == 0, "counter", counter, period);
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
          checks.Expect(!memcmp(GrTransformGetMatrix(t), &identity, sizeof identity),
                        "identity", t);
        checks.Exit();
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
