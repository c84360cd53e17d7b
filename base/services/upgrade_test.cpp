#include "base/services/upgrade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Blobs are text "<version>:<history>"; step v checks that it got version v
// and appends its own mark. Steps listed in Ctx::fail write half a result
// and fail.
struct Ctx {
  uint32_t fail = 99;
  uint32_t calls = 0;
};

bool Step(uint32_t v, uint32_t bytes, const void *data, void *context, TArray<uint8_t> *output) {
  auto *ctx = static_cast<Ctx *>(context);
  ++ctx->calls;
  std::string in(static_cast<const char *>(data), bytes);
  EXPECT_EQ(output->Count(), 0u) << "the receiving array is cleared first";
  EXPECT_EQ(in.substr(0, in.find(':')), std::to_string(v));
  std::string out = std::to_string(v + 1) + in.substr(in.find(':')) + (char)('a' + v);
  if (v == ctx->fail) {
    output->Append(reinterpret_cast<const uint8_t *>("junk"), 4);
    return false;
  }
  output->Append(reinterpret_cast<const uint8_t *>(out.data()), (uint32_t)out.size());
  return true;
}

template <uint32_t V>
bool StepV(uint32_t bytes, const void *data, void *context, TArray<uint8_t> *output) {
  return Step(V, bytes, data, context, output);
}

const VersionUpgradeProc PROCS[] = {StepV<0>, StepV<1>, StepV<2>, nullptr, StepV<4>,
                                     StepV<5>, StepV<6>, StepV<7>};

std::string Text(const TArray<uint8_t> &a) {
  return std::string(reinterpret_cast<const char *>(a.Ptr()), a.Count());
}

}  // namespace

TEST(VersionUpgrade, RunsTheChainAndStopsAtAMissingOrFailingStep) {
  struct Case {
    uint32_t from, to, fail;
    uint32_t reached;
    const char *result;
  } cases[] = {
      {4, 4, 99, 4, "4:"},             // nothing to do: a copy
      {4, 5, 99, 5, "5:e"},            // one step: result in the output
      {4, 6, 99, 6, "6:ef"},           // two: result in the scratch array
      {4, 8, 99, 8, "8:efgh"},
      {0, 8, 99, 3, "3:abc"},          // missing step 3
      {4, 8, 4, 4, "4:"},              // first step fails
      {4, 8, 5, 5, "5:e"},             // fails writing into the scratch array
      {4, 8, 6, 6, "6:ef"},            // fails writing into the output
      {6, 5, 99, 6, "6:"},             // already newer
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " fail " << c.fail);
    std::string input = std::to_string(c.from) + ":";
    Ctx ctx;
    ctx.fail = c.fail;
    TArray<uint8_t> output;
    output.Append(reinterpret_cast<const uint8_t *>("old"), 3);
    uint32_t reached = VersionUpgradeApply((uint32_t)input.size(), input.data(), c.from, c.to,
                                           PROCS, &ctx, &output);
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(Text(output), c.result);
  }
}

// The caller may hand in a blob that lives in its own output array.
TEST(VersionUpgrade, InputInsideTheOutputArray) {
  for (uint32_t to : {2u, 3u, 4u}) {
    SCOPED_TRACE(to);
    TArray<uint8_t> output;
    output.Append(reinterpret_cast<const uint8_t *>("1:xx"), 4);
    Ctx ctx;
    EXPECT_EQ(VersionUpgradeApply(output.Count(), output.Ptr(), 1, to, PROCS, &ctx, &output),
              to > 3 ? 3u : to);
    EXPECT_EQ(Text(output), to == 2 ? "2:xxb" : "3:xxbc");
  }
  // Part of the content.
  TArray<uint8_t> output;
  output.Append(reinterpret_cast<const uint8_t *>("xx1:"), 4);
  Ctx ctx;
  EXPECT_EQ(VersionUpgradeApply(2, output.Ptr() + 2, 1, 3, PROCS, &ctx, &output), 3u);
  EXPECT_EQ(Text(output), "3:bc");
  output.Clear();
  output.Append(reinterpret_cast<const uint8_t *>("xx1:"), 4);
  EXPECT_EQ(VersionUpgradeApply(2, output.Ptr() + 2, 1, 1, PROCS, &ctx, &output), 1u);
  EXPECT_EQ(Text(output), "1:");
}
