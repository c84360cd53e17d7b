/*
 * Runs GrStagePlan over small sets of layers, compares the stage records it writes with expected
 * ones, and checks how it fails on inconsistent input. PlanAll asks for one pass at a time,
 * handing over the counts of the passes already planned, and reduces each raw record to a Stage.
 * Results are then compared through Stage's equality and printed through PrintTo.
 */
#include "engine/gr/grstage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The words the planner owns: colour op, argument op, flags, layer.
struct Stage {
  uint32_t op, arg, flags;
  int32_t layer;
  bool operator==(const Stage &) const = default;
};

// gtest finds this by argument-dependent lookup, so it has to stay in Stage's namespace. Without
// std::dec the layer would print in hex too.
void PrintTo(const Stage &s, std::ostream *os) {
  *os << "{" << s.op << ", " << s.arg << ", 0x" << std::hex << s.flags << std::dec << ", "
      << s.layer << "}";
}

// Plans every pass in turn with `limit` stages offered.
std::vector<std::vector<Stage>> PlanAll(const std::vector<uint32_t> &ops,
                                        const std::vector<uint32_t> &flags, uint32_t limit) {
  std::vector<std::vector<Stage>> passes;
  std::vector<uint32_t> counts;
  // The cap of eight passes makes a planner that never sets done fail the comparison instead of
  // hanging the test.
  for (bool done = false; !done && passes.size() < 8;) {
    // Goes in as the number of records offered and comes back as the number used.
    counts.push_back(limit);
    std::vector<uint32_t> words(limit * DDI_STAGE_WORDS, 0xdeadbeef);
    EXPECT_TRUE(GrStagePlan((uint32_t)ops.size(), ops.data(), flags.data(),
                            (uint32_t)passes.size(), counts.data(), words.data(), &done));
    std::vector<Stage> pass;
    for (uint32_t s = 0; s < counts.back(); ++s) {
      const uint32_t *r = &words[s * DDI_STAGE_WORDS];
      EXPECT_EQ(r[DDI_STAGE_PIXEL_PROGRAM], 0xffffffffu);
      pass.push_back({r[DDI_STAGE_COLOR_OP], r[DDI_STAGE_ALPHA_OP], r[DDI_STAGE_TEX_FLAGS],
                      (int32_t)r[DDI_STAGE_TEX_LAYER]});
    }
    passes.push_back(pass);
  }
  return passes;
}

TEST(GrStagePlan, LayersBecomePassesOfStages) {
  // In each expected pass the last record has layer -1 and the op of the pass's lowest layer. With
  // a limit of 3, layers 0 and 1 plus that record fill pass 0, so layer 2 opens pass 1.
  struct Case {
    const char *name;
    std::vector<uint32_t> ops, flags;
    uint32_t limit;
    std::vector<std::vector<Stage>> passes;
  } cases[] = {
      {"a load layer with an argument", {0}, {0x1}, 8, {{{3, 16, 0x1, 0}, {0, 24, 0, -1}}}},
      {"commutative layers share a pass",
       {3, 3},
       {0, 0},
       8,
       {{{0, 16, 0, 0}, {3, 16, 0, 1}, {3, 24, 0, -1}}}},
      {"a new-pass layer starts the next pass",
       {3, 3},
       {0, 0x400000},
       8,
       {{{0, 16, 0, 0}, {3, 24, 0, -1}}, {{0, 16, 0x400000, 1}, {3, 24, 0x400000, -1}}}},
      {"the stage limit splits a run",
       {0, 3, 3},
       {0, 0, 0},
       3,
       {{{0, 16, 0, 0}, {3, 16, 0, 1}, {0, 24, 0, -1}}, {{0, 16, 0, 2}, {3, 24, 0, -1}}}},
      {"an order-dependent layer loads first and the load layer follows reversed",
       {0, 3},
       {0, 0x2},
       8,
       {{{13, 16, 0x2, 1}, {3, 16, 0, 0}, {0, 24, 0, -1}}}},
      {"carried flags reach the later stages",
       {0, 3, 3},
       {0x80000, 0, 0},
       8,
       {{{0, 16, 0x80000, 0}, {3, 16, 0x80000, 1}, {3, 16, 0x80000, 2}, {0, 24, 0x80000, -1}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlanAll(c.ops, c.flags, c.limit), c.passes);
  }
}

TEST(GrStagePlan, BrokenPromisesAreFatalForProgramLayersOnly) {
  uint32_t ops[] = {0, 3, 3}, flags[] = {0, 0, 0}, words[8 * DDI_STAGE_WORDS];
  bool done;
  // Pass 0 takes all three layers in four records; claiming five is caught.
  uint32_t counts[] = {5, 8};
  EXPECT_DEATH(GrStagePlan(3, ops, flags, 1, counts, words, &done),
               "state.currentStage == stageCount");
  // The same input with the last argument true is reported by the result instead of an assertion.
  EXPECT_FALSE(GrStagePlan(3, ops, flags, 1, counts, words, &done, true));

  // An alpha-only layer has to have an operation for its argument.
  uint32_t alphaFlags[] = {0x200000};
  uint32_t one[] = {8};
  EXPECT_DEATH(GrStagePlan(1, ops, alphaFlags, 0, one, words, &done), "colorOp != GR_TEXOPS");
  EXPECT_FALSE(GrStagePlan(1, ops, alphaFlags, 0, one, words, &done, true));

  // A load stage and its pass end do not fit one record.
  uint32_t tiny[] = {1}, argFlags[] = {0x1};
  // The same layer takes two records in the first row of the table above.
  EXPECT_FALSE(GrStagePlan(1, ops, argFlags, 0, tiny, words, &done, true));

  // A pass past the last layer is not planned.
  uint32_t two[] = {8, 8};
  EXPECT_FALSE(GrStagePlan(1, ops, flags, 1, two, words, &done, true));
}

}  // namespace
