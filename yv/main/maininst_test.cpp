// The installation check's decisions on a table of machines: what is
// recorded, where the copy runs from, what lies beside it and what the
// player chooses.
#include "yv/main/maininst.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/rtl/str.h"
#include "yv/main/maininst_internal.h"

namespace {

// Each table row describes one machine and the outcome wanted on it. The fakes answer from
// s_machine and note in s_seen what the check did, so a row is judged by its return value, the
// mark and those notes. Both pointers and notes are set anew per row.
struct Machine {
  std::u16string installed, program;
  bool uninstall = false;
  std::set<std::u16string> files = {};
  bool mayChange = true;
  // 3 is the closed window, which stops the start-up without doing anything else.
  uint32_t choice = 3;
};
Machine *s_machine;

// What happened.
struct Seen {
  int splashes = 0;
  std::u16string relaunched;
  int uninstalls = 0;
};
Seen s_seen;

void Copy(const std::u16string &from, uint32_t chars, char16_t *dst) {
  StrCopy(dst, from.c_str(), chars);
}

// Filled by position in the order of MainInstOps' members.
const MainInstOps FAKE_OPS = {
    [](uint32_t chars, char16_t *dst) { Copy(s_machine->installed, chars, dst); },
    [](uint32_t chars, char16_t *dst) { Copy(s_machine->program, chars, dst); },
    [] { return s_machine->uninstall; },
    [](const char16_t *path) { return s_machine->files.count(path) != 0; },
    [] { return s_machine->mayChange; },
    [](const char16_t *installed, bool uninstall, uint32_t) {
      // Checked inside the fake, so each row that opens the splash also proves that the recorded
      // path and the uninstall option arrive unchanged.
      EXPECT_EQ(std::u16string(installed), s_machine->installed);
      EXPECT_EQ(uninstall, s_machine->uninstall);
      ++s_seen.splashes;
      return s_machine->choice;
    },
    [](const char16_t *path) { s_seen.relaunched = path; },
    [] { ++s_seen.uninstalls; },
};

constexpr char16_t INSTALLED[] = u"\\opt\\yv\\Yv.exe";
constexpr char16_t OTHER[] = u"\\media\\disc\\Setup.exe";
// Lies beside OTHER; listing it in a machine's files makes that copy count as bringing its own
// data.
constexpr char16_t OTHER_DATA[] = u"\\media\\disc\\Yv.dat";

TEST(MainInst, DecisionTable) {
  struct Case {
    const char *name;
    Machine machine;
    // go is the check's return value, mark what MainInstIsInstalledCopy says afterwards.
    bool go, mark;
    int splashes;
    std::u16string relaunched;
    int uninstalls;
  } cases[] = {
      {"nothing recorded", {u"", OTHER}, true, false, 0, u"", 0},
      {"not an .exe", {INSTALLED, u"\\opt\\yv\\yv"}, true, false, 0, u"", 0},
      {"the installed copy, case aside", {INSTALLED, u"\\opt\\yv\\yv.EXE"}, true, true, 0, u"", 0},
      {"own data file", {INSTALLED, OTHER, false, {OTHER_DATA}}, true, true, 0, u"", 0},
      {"uninstall on the installed copy", {INSTALLED, INSTALLED, true, {}, true, 2}, false, false,
       1, u"", 1},
      {"no rights", {INSTALLED, OTHER, false, {}, false}, false, false, 0, u"", 0},
      {"run installed", {INSTALLED, OTHER, false, {INSTALLED}, true, 0}, false, false, 1,
       INSTALLED, 0},
      {"run installed, but it is gone", {INSTALLED, OTHER, false, {}, true, 0}, true, false, 1,
       u"", 0},
      {"install here", {INSTALLED, OTHER, false, {}, true, 1}, true, false, 1, u"", 0},
      {"install here clears the mark", {INSTALLED, OTHER, true, {OTHER_DATA}, true, 1}, true,
       false, 1, u"", 0},
      {"window closed", {INSTALLED, OTHER, false, {}, true, 3}, false, false, 1, u"", 0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    s_machine = &c.machine;
    s_seen = Seen();
    // The mark outlives a call. Without this, the one set by "own data file" would still stand in
    // the uninstall row after it, which wants none.
    MainInstResetForTest();
    MainInstSetOps(&FAKE_OPS);
    EXPECT_EQ(MainInstCheck(0), c.go);
    EXPECT_EQ(MainInstIsInstalledCopy(), c.mark);
    EXPECT_EQ(s_seen.splashes, c.splashes);
    EXPECT_EQ(s_seen.relaunched, c.relaunched);
    EXPECT_EQ(s_seen.uninstalls, c.uninstalls);
  }
  // Puts the system's table back, as the fakes would otherwise read a machine that dies with this
  // test.
  MainInstSetOps(nullptr);
}

TEST(MainInstDeathTest, UnknownChoiceIsFatal) {
  // 7 is outside the four known answers, and the machine has rights but no data file, so the check
  // does reach the splash.
  Machine machine{INSTALLED, OTHER, false, {}, true, 7};
  s_machine = &machine;
  MainInstSetOps(&FAKE_OPS);
  // The message holds the name of the switched variable, so renaming inst in the check breaks this
  // test.
  EXPECT_DEATH(MainInstCheck(0), "No valid case for switch variable 'inst'");
}

}  // namespace
