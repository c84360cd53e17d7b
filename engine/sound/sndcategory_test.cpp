/*
 * Tests the name packing, the reading of the categories file and the movement of the limits. The
 * packing is compared with a Python transcription and with fixed codes; the other tests write a
 * small INI file to a scratch folder, load it and query the result through ISndCategory. The
 * category table and the headroom are global, so the fixture destroys the table after each test,
 * and tests that lower the headroom raise it to 1.0 again before they end.
 */
#include "engine/sound/sndcategory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "testing/files.h"
#include "testing/python.h"

namespace {

using U16 = std::u16string;

// Keeps the low byte of each character, which is enough for the ASCII names used here.
std::string Narrow(const U16 &text) {
  std::string out;
  for (char16_t c : text)
    out += (char)c;
  return out;
}

// Messages logged while the object lives.
class LogCapture {
public:
  LogCapture() : m_log(LogQueueOpen(0)) {}
  ~LogCapture() { LogQueueClose(m_log); }
  // Empties the queue: messages of other severities are dropped on the way, and a second call sees
  // only what was logged in between.
  std::vector<U16> Messages(unsigned severity) {
    std::vector<U16> out;
    unsigned got;
    while (const char16_t *message = LogQueueRead(m_log, &got))
      if (got == severity)
        out.push_back(message);
    return out;
  }

private:
  LogQueue *m_log;
};

class SndCategoryTest : public testing::Test {
protected:
  // Also clears the solo flag, which would otherwise silence the categories of the next test.
  void TearDown() override { SndDestroyCategories(); }

  // Loads the categories from an INI text.
  void Load(const U16 &text) {
    // The byte order mark of little-endian UTF-16; the loop below writes each character low byte
    // first to match.
    std::vector<uint8_t> bytes = {0xff, 0xfe};
    for (char16_t c : text) {
      bytes.push_back((uint8_t)c);
      bytes.push_back((uint8_t)(c >> 8));
    }
    m_folder.Write("cat.ini", bytes);
    SndLoadCategories(m_folder.Path("cat.ini").c_str());
  }

  ScratchFolder m_folder;
};

TEST(SndNameToCode, MatchesTheRadixRule) {
  // Several entries pack alike on purpose: "kvz" like "jqx", because those letters share digits,
  // and "a1b" and "a_b" like "ab", because other characters add nothing. The empty name, "a" and
  // "MUSIC" all give the bare 0x30000000.
  const char16_t *names[] = {
      u"default", u"music", u"winmm", u"fastbuf", u"", u"a", u"z", u"abcdefg", u"zzzzzzz",
      u"hijklmn", u"opqrstu", u"vwxyzab", u"ab", u"a1b", u"Ab", u"a_b", u"MUSIC", u"kvz",
      u"jqx", u"abcdefgh",  // only seven characters count
  };
  // One line per name, so the empty name is an empty line. The script drops only the piece after
  // the last newline.
  std::string input;
  for (const char16_t *name : names)
    input += Narrow(name) + "\n";
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // An independent transcription of the packing.
  std::vector<std::string> expect = PythonRun(
      "import sys\n"
      "digits = dict(zip('abcdefghijklmnopqrstuvwxyz',\n"
      "  [0,1,2,3,4,5,6,7,8,9,9,10,11,12,13,14,15,16,17,18,19,15,20,21,22,21]))\n"
      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
      "  s = (line + '\\0' * 8)[:8]\n"
      "  d = [digits.get(c, 0) for c in s[:7]]\n"
      "  r = [23 if c in digits else 1 for c in s[:7]]\n"
      "  code = d[6]\n"
      "  for i in range(5, 0, -1):\n"
      "    code = (code * r[i] + d[i]) % 2**32\n"
      "  print('%08X' % ((code * r[0] + 0x30000000 + d[0]) % 2**32))\n",
      input);
  // Must hold before the loop, which indexes names by the position in expect.
  ASSERT_EQ(expect.size(), std::size(names));
  for (size_t i = 0; i < expect.size(); ++i) {
    char got[16];
    snprintf(got, sizeof got, "%08X", SndNameToCode(names[i]));
    EXPECT_EQ(got, expect[i]) << Narrow(names[i]);
  }
  // Fixed values catch a mistake made in both the code and the transcription. The default and
  // music codes are written as constants in the implementation and have to agree with the packing.
  EXPECT_EQ(SndNameToCode(u"default"), 0xD2FA8D3Fu);
  EXPECT_EQ(SndNameToCode(u"music"), 0x300A2B5Bu);
  EXPECT_EQ(SndNameToCode(u"winmm"), 0x30311CD0u);
  EXPECT_EQ(SndNameToCode(u"fastbuf"), 0x636FFF0Fu);
  EXPECT_EQ(SndGetDefaultCategoryCode(), SndNameToCode(u"default"));
  EXPECT_EQ(SndGetMusicCategoryCode(), SndNameToCode(u"music"));
}

TEST_F(SndCategoryTest, ReadsSectionsWithDefaults) {
  // Opened before the load so that it receives the load's messages.
  LogCapture log;
  Load(u"[default]\r\nVolume=-300\r\nEffects=-2000\r\nMinSounds=3\r\nMaxSounds=10\r\n"
       u"SoundType=2\r\n3DMode=1\r\n"
       u"[ambient]\r\n"
       u"[toolongx]\r\nMaxSounds=99\r\n"
       u"[seven77]\r\n3DMode=7\r\n"
       u"[neg]\r\n3DMode=-1\r\n");
  // An exact comparison: the other four sections must log nothing at this severity.
  EXPECT_EQ(log.Messages(2), (std::vector<U16>{
                                 u"Sound: Category name 'toolongx' is longer than seven characters"}));

  ISndCategory *def = SndGetCategory(SndNameToCode(u"default"));
  EXPECT_STREQ(def->GetName(), "default");
  EXPECT_EQ(def->GetVolume(), -300);
  EXPECT_EQ(def->GetEffects(), -2000);
  // The load starts the limit at MaxSounds, and a headroom of 1.0 leaves it there.
  EXPECT_EQ(def->GetLimit(), 10);
  EXPECT_EQ(def->GetSoundType(), 2);
  EXPECT_EQ(def->Get3dMode(), 1);

  // Its section exists but has no keys, so every value is the default for a missing key.
  ISndCategory *amb = SndGetCategory(SndNameToCode(u"ambient"));
  EXPECT_STREQ(amb->GetName(), "ambient");
  EXPECT_EQ(amb->GetVolume(), 0);
  EXPECT_EQ(amb->GetEffects(), -10000);
  EXPECT_EQ(amb->GetLimit(), 8);
  EXPECT_EQ(amb->GetSoundType(), 0);
  EXPECT_EQ(amb->GetSolo(), 0);
  EXPECT_EQ(amb->GetMute(), 0);

  // A seven-character name is a category; modes stay within the table.
  EXPECT_EQ(SndGetCategory(SndNameToCode(u"seven77"))->Get3dMode(), 2);
  EXPECT_EQ(SndGetCategory(SndNameToCode(u"neg"))->Get3dMode(), 0);
  // The long section made nothing: its code reaches the default category.
  EXPECT_EQ(SndGetCategory(SndNameToCode(u"toolongx")), def);
  // Packed codes start at 0x30000000, so no name can produce this one.
  EXPECT_EQ(SndGetCategory(0x12345678), def);

  amb->AddPlaying();
  amb->AddPlaying();
  amb->RemovePlaying();
  EXPECT_EQ(amb->GetNumPlaying(), 1);
}

TEST_F(SndCategoryTest, LimitFollowsHeadroomInSteps) {
  Load(u"[default]\r\nMinSounds=2\r\nMaxSounds=8\r\n");
  ISndCategory *category = SndGetCategory(SndGetDefaultCategoryCode());
  // Each step starts from the limit the one before it left, so their order matters. The range is 2
  // + 6 * headroom, and the last step also restores the headroom for later tests.
  struct Step {
    float headroom;
    int32_t limit;
  };
  const Step steps[] = {
      {1.0f, 8},
      {0.5f, 5},   // computed 5
      {0.45f, 5},  // 4.7 rounds to 5
      {0.3f, 5},   // 3.8 rounds to 4: a step of one is ignored
      {0.0f, 2},
      {0.2f, 2},   // 3.2: one off
      {1.0f, 8},
  };
  for (const Step &s : steps) {
    SndUpdateCategoryLimits(s.headroom);
    EXPECT_EQ(category->GetLimit(), s.limit) << s.headroom;
  }
}

TEST_F(SndCategoryTest, SoloAndMuteSilenceCategories) {
  Load(u"[default]\r\n[music]\r\nSolo=1\r\nMaxSounds=6\r\n[ambient]\r\n[quiet]\r\nMute=1\r\n");
  // The default section was read before the solo one and still has its limit of 8; this call
  // brings it to 0.
  SndUpdateCategoryLimits(1.0f);
  EXPECT_EQ(SndGetCategory(SndGetMusicCategoryCode())->GetLimit(), 6);
  EXPECT_EQ(SndGetCategory(SndGetDefaultCategoryCode())->GetLimit(), 0);
  EXPECT_EQ(SndGetCategory(SndNameToCode(u"ambient"))->GetLimit(), 0);
  EXPECT_EQ(SndGetCategory(SndNameToCode(u"quiet"))->GetLimit(), 0);

  // Without this the solo flag would survive the reload and hold the default category at 0.
  SndDestroyCategories();
  Load(u"[default]\r\n[quiet]\r\nMute=1\r\n");
  SndUpdateCategoryLimits(1.0f);
  EXPECT_EQ(SndGetCategory(SndGetDefaultCategoryCode())->GetLimit(), 8);
  EXPECT_EQ(SndGetCategory(SndNameToCode(u"quiet"))->GetLimit(), 0);
}

TEST_F(SndCategoryTest, WithoutAFileCategoriesAreMadeUsable) {
  struct Case {
    const char *what;
    bool missing;  // a name that does not open; else no name at all
    const char16_t *logged;
  };
  const Case cases[] = {{"no name", false, nullptr}, {"missing file", true, u""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    U16 path = m_folder.Path("absent.ini");
    SndLoadCategories(c.missing ? path.c_str() : nullptr);
    std::vector<U16> logged = log.Messages(2);
    if (c.missing)
      EXPECT_EQ(logged, (std::vector<U16>{u"Sound: Failed to load category init file " + path}));
    else
      EXPECT_TRUE(logged.empty());
    ISndCategory *category = SndGetCategory(SndNameToCode(u"ambient"));
    // The first lookup found nothing and created the default category; this one must find that
    // same object, not make another.
    EXPECT_EQ(category, SndGetCategory(SndGetDefaultCategoryCode()));
    EXPECT_EQ(category->GetLimit(), 8);
    // The target is 4 + 8 * 0.5 = 8, the limit that Create sets, so nothing moves.
    SndUpdateCategoryLimits(0.5f);  // between 4 and 12
    EXPECT_EQ(category->GetLimit(), 8);
    SndUpdateCategoryLimits(0.0f);
    EXPECT_EQ(category->GetLimit(), 4);
    // The headroom outlives SndDestroyCategories, so it is put back here.
    SndUpdateCategoryLimits(1.0f);
    // The next case has to create its default category afresh, with the limit at 8 again.
    SndDestroyCategories();
  }

}

// A file without the default category leaves unknown sounds with no voice.
TEST_F(SndCategoryTest, FileWithoutDefaultGivesNoVoices) {
  // A file did load, so Create gives the missing default category no usable range and, as no
  // section names it, an empty name.
  Load(u"[music]\r\n");
  ISndCategory *category = SndGetCategory(SndNameToCode(u"other"));
  EXPECT_EQ(category, SndGetCategory(SndGetDefaultCategoryCode()));
  EXPECT_EQ(category->GetLimit(), 0);
  EXPECT_STREQ(category->GetName(), "");
}

}  // namespace
