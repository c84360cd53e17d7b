// The script player against a recorder of its services: parsing of the
// generator's scripts, the camera channels checked with Python's math, the
// statements' effects, repeats and the teardown.
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/rtl/file.h"
#include "engine/text/text.h"

#include "yv/cinematic/cinefixture_test.h"

namespace {

const float PI = 3.14159265f;
float Deg(float d) { return d * PI / 180.0f; }

using CineScriptTest = CineFixture;

std::string Path(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return CineFixture::File(path);
}


TEST_F(CineScriptTest, GeneratedScriptParsesIntoRecordsAndScenes) {
  // Header 0: no group bytes. Position token 3 on the terrain, a camera key
  // and a text in scene 1, a marker in scene 3; scene 2 stays empty.
  CinematicScript *s = Create(Script(
      "[9, 3, 100, 200], [23, 1, 500, 90, 20, -10, 1], [34, 1, 750, \"hi\", 2], [1, 3, 40, 5]"));
  ASSERT_EQ(CineScriptGetStatementCount(s), 3u);
  const CineStatement *key = CineScriptGetStatement(s, 0);
  EXPECT_EQ(key->id, 23u);
  EXPECT_EQ(key->scene, 1u);
  EXPECT_FLOAT_EQ(key->time, 0.5f);
  EXPECT_FLOAT_EQ(F(key->p[0]), 90.0f);
  EXPECT_NEAR(F(key->p[1]), Deg(20), 1e-6);
  EXPECT_NEAR(F(key->p[2]), Deg(-10), 1e-6);
  EXPECT_EQ(key->p[3], 1u);
  const CineStatement *text = CineScriptGetStatement(s, 1);
  EXPECT_EQ(text->id, 34u);
  EXPECT_EQ(std::u16string(CineScriptGetString(s, text->p[0])), u"hi");
  EXPECT_EQ(text->p[1], 2u);
  float at[3];
  ASSERT_TRUE(CineScriptGetPosition(s, 3, at));
  EXPECT_FLOAT_EQ(at[2], 100 + 2 * 200);  // the terrain's altitude there
  ASSERT_EQ(CineScriptGetSceneCount(s), 4u);
  const uint32_t ranges[4][2] = {{0, 0}, {0, 2}, {0, 0}, {2, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CineScriptGetScene(s, i).first, ranges[i][0]);
    EXPECT_EQ(CineScriptGetScene(s, i).count, ranges[i][1]);
  }
  EXPECT_FALSE(Logged("Invalid cinematic script received"));
  EXPECT_TRUE(Called("register 0x9f04894d"));
  EXPECT_TRUE(Called("variable 0x302fd00d 1"));
  CineScriptDestroy(s);
}

TEST_F(CineScriptTest, BrokenScriptsKeepWhatParsedBefore) {
  const std::vector<uint8_t> good = Script("[1, 1, 2, 0, 5], [10, 1, 2, 100, 3000]", 1);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    uint32_t statements;
    bool invalid;
  };
  std::vector<uint8_t> truncated = good;
  truncated.pop_back();
  std::vector<uint8_t> unknown = good;
  unknown.push_back(2);  // no statement 2
  std::vector<uint8_t> openText = Script("[1, 1, 2, 0, 5], [34, 1, 2, 0, \"abc\", 1]", 1);
  openText.resize(openText.size() - 3);  // the text's terminator and the seconds cut
  const Case cases[] = {
      {"whole, grouped", good, 2, false},
      {"last statement cut", truncated, 1, true},
      {"undefined id", unknown, 2, true},
      {"text without terminator", openText, 1, true},
      {"empty", {}, 0, true},
      {"header alone", {0}, 0, false},
      {"last scene number", Script("[1, 1, 255, 0, 5]", 1), 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    m_logs.clear();
    CinematicScript *s = Create(c.bytes);
    EXPECT_EQ(CineScriptGetStatementCount(s), c.statements);
    EXPECT_EQ(Logged("Invalid cinematic script received"), c.invalid);
    if (c.statements) {
      EXPECT_EQ(CineScriptGetStatement(s, 0)->group, 1u);
    }
    CineScriptDestroy(s);
  }
}

TEST_F(CineScriptTest, CameraKeysTurnTheShortWayAndEase) {
  // Scene 2: yaw 170 at 0 s, then -170 at 1 s with key mode 1.
  CinematicScript *s = Create(Script(
      "[23, 2, 0, 300, 170, 10, 0], [23, 2, 1000, 300, -170, 10, 1],"
      "[25, 2, 0, 20, 0], [23, 3, 0, 300, 10, 0, 1], [23, 3, 1000, 300, 50, 0, 1]"));
  CineScriptStart(s);
  CineScriptStartScene(s, 2);
  CineScriptAdvance(s, 0);
  EXPECT_NEAR(CineScriptGetCameraAngle(s).yaw, Deg(170), 1e-5);
  // A field of view of 20 degrees is out of range: 75.
  EXPECT_NEAR(CineScriptGetFov(s), Deg(75), 1e-5);
  CineScriptAdvance(s, 0.5f);
  EXPECT_NEAR(std::fabs(CineScriptGetCameraAngle(s).yaw), PI, 1e-5);
  EXPECT_EQ(CineScriptGetCameraAngle(s).mode, 1u);
  CineScriptAdvance(s, 0.5f);
  EXPECT_NEAR(std::fabs(CineScriptGetCameraAngle(s).yaw), Deg(190), 1e-5);
  // Two keys due in one advance: the second's values at once.
  CineScriptStartScene(s, 3);
  CineScriptAdvance(s, 1.0f);
  EXPECT_NEAR(CineScriptGetCameraAngle(s).yaw, Deg(50), 1e-5);
  CineScriptDestroy(s);
}

TEST_F(CineScriptTest, CameraPositionMatchesPythonMath) {
  CinematicScript *s = Create(Script("[23, 2, 0, 500, 40, 20, 0], [27, 2, 0, 5]"));
  m_agents[900] = {{0, 0, 0}, 95};
  CineScriptBindCharacter(s, 5, 900, u"Ann");
  CineScriptStart(s);
  CineScriptStartScene(s, 2);
  CineScriptAdvance(s, 0);
  float eye[3], target[3], fov = 0;
  uint32_t flags = 0;
  CineScriptCamera(s, eye, target, &fov, &flags);
  // The offset from the look-at over the distance, so that single precision
  // meets 1e-5 at any distance.
  std::vector<std::string> want = PythonRunShared(
      "import math\n"
      "def angle(d):\n"
      "    r = math.fmod(d * math.pi / 180, 2 * math.pi)\n"
      "    return r - 2 * math.pi if r > math.pi else r + 2 * math.pi if r < -math.pi else r\n"
      "d, y, p, off = 500, angle(40), angle(20), 95 - 80\n"
      "print(math.cos(y) * math.cos(p))\n"
      "print(math.sin(y) * math.cos(p))\n"
      "print((-d * math.sin(p) - off) / d)\n");
  ASSERT_EQ(want.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR((eye[i] - target[i]) / 500.0f, std::stod(want[i]), 1e-5);
  }
  EXPECT_EQ(target[0], 10.0f);
  EXPECT_NEAR(fov, Deg(75), 1e-6);
  EXPECT_EQ(flags, 0u);
  CineScriptDestroy(s);
}

TEST_F(CineScriptTest, CapturedCameraAboveItsTargetGivesYawZeroAndNoNaN) {
  m_eye[0] = m_target[0];
  m_eye[1] = m_target[1];
  m_eye[2] = m_target[2] - 200;  // straight above: z grows downward
  CinematicScript *s = Create(Script("[1, 2, 0, 0]"));
  CineScriptStart(s);
  CineCameraAngle a = CineScriptGetCameraAngle(s);
  EXPECT_EQ(a.yaw, 0.0f);
  EXPECT_NEAR(a.pitch, PI / 2, 1e-5);
  EXPECT_FLOAT_EQ(a.distance, 200.0f);
  // The game camera on its target: distance 0, logged, still no NaN.
  memcpy(m_eye, m_target, sizeof(m_eye));
  CineScriptStartScene(s, 1);
  float eye[3], target[3], fov;
  uint32_t flags = 0;
  CineScriptCamera(s, eye, target, &fov, &flags);
  for (float v : eye)
    EXPECT_FALSE(std::isnan(v));
  EXPECT_TRUE(Logged("Cinematic Camera: mission=77, t=0"));
  CineScriptDestroy(s);
}

TEST_F(CineScriptTest, LookAtFollowsCharactersAndPositions) {
  CinematicScript *s = Create(Script(
      "[8, 4, 100, 200, 50], [30, 2, 0, 4, 0], [29, 2, 1000, 5, 1], [31, 2, 3000, 4, 0, 9]"));
  m_agents[900] = {{300, 400, 60}, 40};
  CineScriptBindCharacter(s, 5, 900, u"Ann");
  CineScriptStart(s);
  CineScriptStartScene(s, 2);
  float eye[3], target[3], fov;
  uint32_t flags = 0;
  CineScriptAdvance(s, 0);
  CineScriptCamera(s, eye, target, &fov, &flags);
  EXPECT_EQ(target[0], 100.0f);
  EXPECT_EQ(target[2], 50.0f);
  EXPECT_EQ(flags, (uint32_t)CINE_FLAG_LOOK_AT_MOVING);  // moving to the character
  CineScriptAdvance(s, 0.5f);
  CineScriptCamera(s, eye, target, &fov, &flags);
  EXPECT_FLOAT_EQ(target[0], 200.0f);
  EXPECT_FLOAT_EQ(target[2], 50 + 0.5f * (60 - 0.75f * 40 - 50));
  CineScriptAdvance(s, 2.5f);  // relative to token 9, never bound
  EXPECT_TRUE(Logged("Relative token 9 unavailable for resolution"));
  CineScriptDestroy(s);
}

TEST_F(CineScriptTest, RepeatFiresItsGroupAgainRelativeToItself) {
  // Group 1: a fade at 100 ms and a repeat with count 3 at 1000 ms. Group
  // 2's fade is not repeated.
  CinematicScript *s = Create(
      Script("[10, 1, 2, 100, 1000], [90, 1, 2, 1000, 3], [10, 2, 2, 200, 2000]", 1));
  CineScriptStart(s);
  CineScriptStartScene(s, 2);
  for (int i = 0; i < 200; ++i)
    CineScriptAdvance(s, 0.05f);
  std::vector<float> fades;
  for (const CineSeen &seen : Seen(UI_MSG_CINE_FADE))
    fades.push_back(F(seen.words[0]));
  // The first run, then three more, each 1.1 s after the repeat before it.
  EXPECT_EQ(fades, (std::vector<float>{1, 2, 1, 1, 1}));
  EXPECT_FALSE(CineScriptHasPendingEvents(s));
  CineScriptDestroy(s);
}

TEST_F(CineScriptTest, RepeatsStopAtTheEventCap) {
  // Two repeats in one group would double the group on every firing.
  CinematicScript *s = Create(Script("[90, 1, 2, 0, 255], [90, 1, 2, 0, 255]", 1));
  CineScriptStart(s);
  CineScriptStartScene(s, 2);
  for (int i = 0; i < 10; ++i)
    CineScriptAdvance(s, 0.1f);
  EXPECT_TRUE(Logged("repeats stopped at their event cap"));
  EXPECT_FALSE(CineScriptHasPendingEvents(s));
  CineScriptDestroy(s);
}

TEST_F(CineScriptTest, StatementsDriveSoundsViewsAndEffects) {
  CinematicScript *s = Create(Script(
      "[8, 4, 1, 2, 3], [13, 2, 0, 2, 150, 300], [15, 2, 0, 5, 700, 50],"
      "[17, 2, 0, 4, 701, 100], [19, 2, 0, 5, 702, 100], [15, 2, 0, 6, 703, 100],"
      "[12, 2, 0, 2000, 3], [12, 2, 0, 500, 12], [86, 2, 0, 50, 20, 5], [37, 2, 0, 5, 40, 300],"
      "[52, 2, 0, 5, 7, 0], [58, 2, 0, 5, 8], [54, 2, 0, 6], [89, 2, 0, 0], [20, 2, 0, 3, 4, 1500],"
      "[21, 2, 0, 50, 1500], [22, 2, 0, 10, 50, 2000]"));
  m_agents[900] = {{10, 11, 12}, 40};
  CineScriptBindCharacter(s, 5, 900, u"Ann");
  CineScriptStart(s);
  CineScriptStartScene(s, 2);
  CineScriptAdvance(s, 0);
  const std::string expected[] = {
      "fadeTypeVolume 3 1 300",  // category 2 is sound type 3; volume kept at 100
      "play3d " + Path(700) + " 0x2001 10 11 12",
      "setVolume 0x500 0.5",
      "play3d " + Path(701) + " 0x2001 1 2 3",
      "play3d " + Path(702) + " 0x12004 10 11 12",
      "lipSync 900 0x502",
      "play " + Path(703) + " 0x2001",  // token 6 unbound: no position
      "tint 0.5 0xff5500 0.2",
      "opacity 900 0.4 300",
      "animate 900 7 0 0",
      "sequence 900 8 1",
      "terrain 0",
      "environment 3 4 1.5",
  };
  for (const std::string &e : expected)
    EXPECT_TRUE(Called(e)) << e;
  EXPECT_FALSE(Called("endLoop 0"));  // statement 54 on an unbound token
  EXPECT_TRUE(Logged("CharacterAnimateOffset will choose a random animation if offset is 0!"));
  std::vector<CineSeen> fades = Seen(UI_MSG_CINE_COLOUR_FADE);
  ASSERT_EQ(fades.size(), 2u);
  EXPECT_EQ(fades[0].words[1], 0x23288cffu);
  EXPECT_EQ(fades[0].words[2], 4u);
  EXPECT_EQ(fades[1].words[1], 0xff000000u);  // past the colour table
  EXPECT_EQ(fades[1].words[2], 7u);
  // The camera shakes: strength x 0.32 and seconds; strength, period and
  // seconds.
  std::vector<CineSeen> shakes = Seen(UI_MSG_CINE_EFFECT_2);
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_EQ(shakes[0].words, (std::vector<MsgFieldValue>{std::bit_cast<uint32_t>(50 * 0.32f),
                                                         std::bit_cast<uint32_t>(1.5f)}));
  shakes = Seen(UI_MSG_CINE_EFFECT_3);
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_EQ(shakes[0].words, (std::vector<MsgFieldValue>{std::bit_cast<uint32_t>(10.0f),
                                                         std::bit_cast<uint32_t>(0.5f),
                                                         std::bit_cast<uint32_t>(2.0f)}));
  m_calls.clear();
  CineScriptRestoreVolumes(s);
  EXPECT_TRUE(Called("setTypeVolume 4 0.5"));
  CineScriptDestroy(s);
}

TEST_F(CineScriptTest, SpeechShowsTheNameAndKeepsTheSecondLineForTheSoundSystem) {
  // Texts of the script are coded strings: text ids 5, 6 and 7, one word each.
  CinematicScript *s = Create(Script(
      "[41, 2, 0, 5, \"\u0105\", \"\u0106\"], [40, 2, 100, 5, \"broken\"],"
      "[40, 2, 200, 7, \"\u0107\"]"));
  const std::u16string name = TextEncodeId(9);
  CineScriptBindCharacter(s, 5, 900, name.c_str());
  CineScriptStart(s);
  CineScriptStartScene(s, 2);
  CineScriptAdvance(s, 1);
  const std::u16string first = TextEncodeIdArgs(754, 10, name.c_str(), 11, u"\u0105", 0);
  const std::u16string second = TextEncodeIdArgs(754, 10, name.c_str(), 11, u"\u0106", 0);
  std::vector<CineSeen> texts = Seen(UI_MSG_CINE_TEXT);
  ASSERT_EQ(texts.size(), 1u);  // the broken text and the unbound token show nothing
  EXPECT_EQ(std::u16string((const char16_t *)texts[0].words[0]), first);
  EXPECT_EQ(texts[0].words[1], 10000u);
  EXPECT_TRUE(Logged("speech with a broken text dropped"));
  ASSERT_TRUE(m_handler);
  m_handler(m_handlerParam);
  m_handler(m_handlerParam);  // the line stays pending
  texts = Seen(UI_MSG_CINE_TEXT);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(std::u16string((const char16_t *)texts[2].words[0]), second);
  CineScriptDestroy(s);
}

TEST_F(CineScriptTest, DestroyStopsSoundsAndRestoresEveryBoundCharacter) {
  CinematicScript *s = Create(Script("[14, 2, 0, 700, 100], [14, 2, 0, 701, 100]"));
  m_agents[905] = {{0, 0, 0}, 40};
  CineScriptBindCharacter(s, 5, 905, u"Ann");
  CineScriptBindCharacter(s, 7, 907, u"Bo");
  CineScriptStart(s);
  CineScriptStartScene(s, 2);
  CineScriptAdvance(s, 0);
  m_calls.clear();
  CineScriptDestroy(s);
  const std::vector<std::string> want = {
      "stop 0x500 500", "close 0x500", "stop 0x501 500", "close 0x501",
      "variable 0x302fd00d 0", "unregister 0x9f04894d",
      "opacity 905 1 0", "opacity 907 1 0",
      "postFadeOut 0",
      "fadeTypeVolume 0 1 250", "fadeTypeVolume 1 1 250", "fadeTypeVolume 2 1 250",
      "fadeTypeVolume 3 1 250", "fadeTypeVolume 4 1 250",
  };
  EXPECT_EQ(m_calls, want);
}

}  // namespace
