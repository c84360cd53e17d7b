/*
 * Checks how files are classified by their first bytes and how DnBloat reports the results of fake
 * expanders. The fakes are steered through file-level variables that a test sets before each call.
 * Expanders are installed in a table shared by the whole process, so each test that installs some
 * takes them out again at its end.
 */
#include "net/filecli/dnbloat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/log.h"

namespace {

// Ten bytes: the four-byte signature, the type at offset 4, then filler.
std::string Riff(uint8_t type) { return std::string("fflq") + (char)type + "chunk"; }

TEST(DnBloat, TypeAndFlagsFromTheFirstBytes) {
  struct Case {
    const char *name;
    std::string bytes;
    uint32_t type;
    uint32_t flags;
  } cases[] = {
      {"three bytes of anything", "QTE", DN_FILE_PLAIN, 0},
      {"riff header too short", "fflq", DN_FILE_PLAIN, 0},
      {"exactly QTEX", "QTEX", DN_FILE_TEXTURE, 0},
      {"QTTX", "QTTXdata", DN_FILE_TERRAIN_TEXTURE, 0},
      {"server map", Riff(1), DN_FILE_SERVER_MAP, 0},
      {"model", Riff(2), DN_FILE_MODEL, 0},
      {"map", Riff(3), DN_FILE_MAP, DN_BLOAT_CLIENT_CONTEXT | DN_BLOAT_NOT_THROTTLED},
      {"model, second kind", Riff(5), DN_FILE_MODEL_ALT, 0},
      {"riff type 8", Riff(8), DN_FILE_STORED, 0},
      {"riff type 4", Riff(4), DN_FILE_INVALID, 0},
      {"riff type 7", Riff(7), DN_FILE_INVALID, 0},
      {"riff type out of range", Riff(9), DN_FILE_PLAIN, 0},
      {"lower-case signature", "qtex", DN_FILE_PLAIN, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The size is passed without the string's terminator, so "QTE" really counts as three bytes
    // and "QTEX" as four.
    EXPECT_EQ(DnGetFileType((uint32_t)c.bytes.size(), c.bytes.data()), c.type);
    EXPECT_EQ(DnGetBloatFlags((uint32_t)c.bytes.size(), c.bytes.data()), c.flags);
  }
}

// A fake model expander that needs three slices and appends nothing.
uint32_t s_slices;
bool s_result;
// Any non-null pointer serves as the state; it is set on the first call and cleared on the third,
// where s_result becomes the answer.
bool SlicedModel(uint32_t, uint32_t, const void *, TArray<uint8_t> *, void **state) {
  ++s_slices;
  if (state) {
    if (!*state)
      *state = &s_slices;
    if (s_slices == 3)
      *state = nullptr;
  }
  return s_slices < 3 ? false : s_result;
}

TEST(DnBloat, SlicedExpansionReportsOnlyWhenDone) {
  DnSetExpander(DN_FILE_MODEL, SlicedModel);
  std::string model = Riff(2);
  // Both final answers are tried, to show that failure is taken from the last slice alone.
  for (bool result : {true, false}) {
    SCOPED_TRACE(result);
    s_slices = 0;
    s_result = result;
    void *state = nullptr;
    TArray<uint8_t> output;
    // Starts as true so that the test notices if DnBloat does not reset it.
    bool failed = true;
    // The unfinished slices return false: that must not count as failure.
    for (uint32_t call = 1; call <= 2; ++call) {
      DnBloat(7, (uint32_t)model.size(), model.data(), &failed, &output, &state);
      EXPECT_NE(state, nullptr);
      EXPECT_FALSE(failed);
    }
    DnBloat(7, (uint32_t)model.size(), model.data(), &failed, &output, &state);
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(failed, !result);
  }
  DnSetExpander(DN_FILE_MODEL, nullptr);
}

// A texture expander that appends a level chain after the file's bytes, or
// (when asked) writes something unrelated.
bool s_garble;
// Output is the file plus one byte, so the ten bytes of "QTEXlevels" give 11. Garbling flips a bit
// of the first byte, which breaks the match but not the length.
bool Texture(uint32_t, uint32_t bytes, const void *data, TArray<uint8_t> *output, void **) {
  output->Append((const uint8_t *)data, bytes);
  if (s_garble)
    (*output)[0] ^= 1;
  output->Add(0xAA);
  return true;
}
bool Failing(uint32_t, uint32_t, const void *, TArray<uint8_t> *, void **) { return false; }

TEST(DnBloat, ResultsByType) {
  DnSetExpander(DN_FILE_TEXTURE, Texture);
  DnSetExpander(DN_FILE_TERRAIN_TEXTURE, Failing);
  DnSetExpander(DN_FILE_MAP, Failing);
  LogQueue *log = LogQueueOpen(0);
  struct Case {
    const char *name;
    std::string bytes;
    bool garble;
    bool failed;
    uint32_t outputBytes;
    bool mismatch;
  } cases[] = {
      {"plain", "plain file", false, false, 0, false},
      {"texture", "QTEXlevels", false, false, 11, false},
      {"texture that does not begin with the file", "QTEXlevels", true, false, 11, true},
      {"terrain texture counts as done", "QTTXdata", false, false, 0, false},
      {"failed map", Riff(3), false, true, 0, false},
      {"model without an expander is stored", Riff(2), false, false, 0, false},
      {"server map is discarded", Riff(1), false, true, 0, false},
      {"unknown container is discarded", Riff(6), false, true, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s_garble = c.garble;
    TArray<uint8_t> output;
    // Starts as the opposite of what is expected, so a value left untouched fails the case.
    bool failed = !c.failed;
    DnBloat(0x1234, (uint32_t)c.bytes.size(), c.bytes.data(), &failed, &output, nullptr);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(output.Count(), c.outputBytes);
    bool mismatch = false;
    unsigned severity;
    // Reads the queue until it is empty, so that a line logged by one case is not counted in the
    // next.
    while (const char16_t *line = LogQueueRead(log, &severity))
      mismatch |= std::u16string(line) == u"Bloating mismatch 0x1234 type 1";
    EXPECT_EQ(mismatch, c.mismatch);
  }
  LogQueueClose(log);
  // Removes the fakes so that they do not reach other tests in the process.
  for (uint32_t type : {DN_FILE_TEXTURE, DN_FILE_TERRAIN_TEXTURE, DN_FILE_MAP})
    DnSetExpander(type, nullptr);
}

}  // namespace
