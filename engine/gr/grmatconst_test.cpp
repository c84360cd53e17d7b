/*
 * Checks id order, the rule that the smaller register count wins, and the two callback slots, all
 * against the one registry of the process.
 */
#include "engine/gr/grmatconst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/gr/grint.h"

namespace {

// Empties the queue, with the severity in front of the text, as in "2 Constant ...".
std::vector<std::string> Logged(LogQueue *log) {
  std::vector<std::string> lines;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity)) {
    char utf8[LOG_MAX_CHARS * 3];
    UtfToUtf8(utf8, text, sizeof utf8);
    lines.push_back(std::to_string(severity) + " " + utf8);
  }
  return lines;
}

// The registry is process-wide: each test uses names of its own and reads
// ids relative to the first one it registers.
TEST(GrMatConst, IdsInFirstRegistrationOrderAndTheSmallerCountWins) {
  LogQueue *log = LogQueueOpen(0);
  uint32_t a = GrMatConst("ids.a", 4);
  uint32_t b = GrMatConst("ids.b", 1);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(GrMatConst("ids.A", 1), a + 2) << "names are case-sensitive";
  // GrMatConstGetId asks for one register, which agrees with ids.b, so nothing is logged.
  EXPECT_EQ(GrMatConstGetId("ids.b"), b);
  EXPECT_TRUE(Logged(log).empty());

  EXPECT_EQ(GrMatConst("ids.a", 2), a);
  EXPECT_EQ(GrMatConstGetRegisters(a), 2u);
  // The stored count is now 2, so even the original 4 disagrees: it is logged again and changes
  // nothing.
  EXPECT_EQ(GrMatConst("ids.a", 4), a);
  EXPECT_EQ(GrMatConstGetRegisters(a), 2u);
  EXPECT_EQ(Logged(log), (std::vector<std::string>{
                             "2 Constant ids.a already specified as 4 registers not 2.",
                             "2 Constant ids.a already specified as 2 registers not 4.",
                         }));
  LogQueueClose(log);
}

TEST(GrMatConst, TheBackEndRegistersAndNamesThroughItsSlots) {
  const DdiCoreCallbacks *table = GrCoreCallbacks();
  uint32_t id = table->shaderConstRegister("slots.fog", 3);
  EXPECT_EQ(GrMatConstGetId("slots.fog"), id);
  EXPECT_STREQ((const char *)table->shaderConstLookup(id), "slots.fog");
  // An id far past the end of the list gives an empty string, not null.
  EXPECT_STREQ((const char *)table->shaderConstLookup(id + 1000), "");
}

}  // namespace
