// The cinematic script's services recorded: every call of the map, agent
// views, sound and post-processing as one line, every UI message with its
// words. The game camera answers the capture with m_eye and m_target; the
// agents of m_agents are valid with their position and height. Scripts
// come from tools/cinegen.py.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "net/msg/msgcodec.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/cinematic/cinescript.h"
#include "yv/net/cli/gcclient_test.h"

using CineSeen = GcSeen;

struct CineAgent {
  float position[3];
  float height;
};

// Puts a table of recording services in place for the length of one test. The table's entries are
// plain function pointers and can hold no state, so they reach the running test through s_test and
// append to its vectors. SetUp installs the table, Script and Create make a script from JSON
// statements, and Seen, Called and Logged look up what the script did.
class CineFixture : public testing::Test {
protected:
  static inline CineFixture *s_test;
  CineServices m_services = {};
  std::optional<GcUiContext> m_ui;
  std::vector<std::string> m_calls;
  std::vector<std::string> m_logs;
  std::vector<CineSeen> m_seen;
  // Being listed here is what makes an agent valid for avValidate. Position and height are read
  // with at(), which throws for an id that is not in the map.
  std::map<uint32_t, CineAgent> m_agents;
  // With these defaults the eye is 100 from the target along x, so Capture gets distance 100, yaw
  // 0 and pitch 0.
  float m_eye[3] = {110, 20, 30};
  float m_target[3] = {10, 20, 30};
  // When false, the capture is recorded but not answered, which leaves Capture with its infinities
  // and takes it down its logging path.
  bool m_cameraAnswers = true;
  // Shared by sndPlay and sndPlay3d, so handles run 0x500, 0x501 and so on in call order and a
  // test can name them in advance.
  uint32_t m_nextSound = 0x500;
  void (*m_handler)(void *) = nullptr;  // the speech handler
  void *m_handlerParam = nullptr;

  // How many MsgFieldValue words the payload of a message holds, so that they can be recorded
  // while the payload still lives. Zero means the payload is not read as an array of words.
  static uint32_t Words(uint32_t message) {
    switch (message) {
      case UI_MSG_CINE_CAPTURE_CAMERA:
      case UI_MSG_CINE_COLOUR_FADE:
      case UI_MSG_CINE_TEXT_PAIR:
        return 3;
      case UI_MSG_CINE_TEXT:
      case 0x10000074:
        return 2;
      case UI_MSG_CINE_FADE:
        return 1;
      default:
        return 0;  // a plain value or nothing
    }
  }
  static void Call(const char *format, ...) __attribute__((format(printf, 1, 2))) {
    // A line is cut at 255 characters, and %g gives floats in short form: Call("bloom %g", 0.5f)
    // stores "bloom 0.5", the text a test passes to Called.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_test->m_calls.push_back(text);
  }
public:
  // A file's path as the hex of its two characters.
  static std::string File(const char16_t *file) {
    // Reads two UTF-16 units without looking for a terminator, so the string needs at least two:
    // u"AB" gives 00410042.
    char text[16];
    snprintf(text, sizeof(text), "%04x%04x", (unsigned)file[0], (unsigned)file[1]);
    return text;
  }

protected:

  void SetUp() override {
    // Has to come before the table is installed, because the entries below write through s_test.
    s_test = this;
    CineServices &s = m_services;
    s.broadcast = [](uint32_t message, const void *payload) {
      GcSeen seen = GcSeen::Of(message, payload, Words(message));
      // The camera shakes are plain floats: kept as their bits.
      const uint32_t floats = message == UI_MSG_CINE_EFFECT_2   ? 2
                              : message == UI_MSG_CINE_EFFECT_3 ? 3
                                                                : 0;
      // These payloads are packed 4-byte floats, so they cannot be read as MsgFieldValue words. F
      // turns the stored bits back, 0x3f800000 into 1.
      for (uint32_t i = 0; i < floats; ++i) {
        uint32_t bits;
        memcpy(&bits, (const float *)payload + i, 4);
        seen.words.push_back(bits);
      }
      // With no words and no floats the payload pointer is itself the value, so it is stored
      // without being dereferenced.
      if (!Words(message) && !floats)
        seen.words.push_back((MsgFieldValue)payload);
      s_test->m_seen.push_back(seen);
      // The payload's words are addresses of the caller's own variables, so the answer has to be
      // written before this call returns.
      if (message == UI_MSG_CINE_CAPTURE_CAMERA && s_test->m_cameraAnswers) {
        const MsgFieldValue *words = (const MsgFieldValue *)payload;
        memcpy((float *)words[0], s_test->m_eye, 12);
        memcpy((float *)words[1], s_test->m_target, 12);
        *(float *)words[2] = 0.9f;
      }
    };
    s.log = [](uint32_t, const char *text) { s_test->m_logs.push_back(text); };
    s.missionId = [] { return 77u; };
    // A different volume for each type, 0.1 for type 0 and 0.2 for type 1, lets a test see that a
    // saved volume returns to its own type.
    s.sndGetTypeVolume = [](uint32_t type) { return 0.1f * (float)(type + 1); };
    s.sndSetTypeVolume = [](uint32_t type, float v) { Call("setTypeVolume %u %g", type, v); };
    s.sndFadeTypeVolume = [](uint32_t type, float v, uint32_t ms) {
      Call("fadeTypeVolume %u %g %u", type, v, ms);
    };
    s.sndPlay = [](const char16_t *file, uint32_t flags) {
      Call("play %s %#x", File(file).c_str(), flags);
      return (HHandle)(uintptr_t)s_test->m_nextSound++;
    };
    s.sndPlay3d = [](const char16_t *file, uint32_t flags, const float p[3]) {
      Call("play3d %s %#x %g %g %g", File(file).c_str(), flags, p[0], p[1], p[2]);
      return (HHandle)(uintptr_t)s_test->m_nextSound++;
    };
    s.sndSetVolume = [](HHandle h, float v) { Call("setVolume %#x %g", (unsigned)(uintptr_t)h, v); };
    s.sndStop = [](HHandle h, uint32_t ms) { Call("stop %#x %u", (unsigned)(uintptr_t)h, ms); };
    s.sndClose = [](HHandle h) { Call("close %#x", (unsigned)(uintptr_t)h); };
    s.sndSetVariable = [](uint32_t code, int32_t v) { Call("variable %#x %d", code, v); };
    s.sndRegisterHandler = [](void (*proc)(void *), uint32_t id, void *param) {
      Call("register %#x", id);
      s_test->m_handler = proc;
      s_test->m_handlerParam = param;
    };
    s.sndUnregisterHandler = [](uint32_t id) { Call("unregister %#x", id); };
    s.terrainAltitude = [](float x, float y) { return x + 2 * y; };
    s.mapFadeEnvironment = [](uint32_t a, uint32_t b, float t) { Call("environment %u %u %g", a, b, t); };
    s.terrainEnableUpdates = [](uint32_t on) { Call("terrain %u", on); };
    s.avValidate = [](uint32_t agent) { return s_test->m_agents.count(agent) != 0; };
    s.avGetPosition = [](float out[3], uint32_t agent) {
      memcpy(out, s_test->m_agents.at(agent).position, 12);
    };
    s.avGetHeight = [](uint32_t agent) { return s_test->m_agents.at(agent).height; };
    s.avSetOpacity = [](uint32_t agent, float o, uint32_t ms) { Call("opacity %u %g %u", agent, o, ms); };
    s.avSetLipSyncSound = [](uint32_t agent, HHandle h) {
      Call("lipSync %u %#x", agent, (unsigned)(uintptr_t)h);
    };
    s.avStopLipSync = [](uint32_t agent) { Call("stopLipSync %u", agent); };
    s.avStowItems = [](uint32_t agent, bool stow) { Call("stow %u %d", agent, stow); };
    s.avAnimate = [](uint32_t agent, uint32_t seq, bool loop, uint32_t offset) {
      Call("animate %u %u %d %u", agent, seq, loop, offset);
    };
    s.avEndLoop = [](uint32_t agent) { Call("endLoop %u", agent); };
    s.avPlaySequence = [](uint32_t agent, uint32_t seq, bool once) {
      Call("sequence %u %u %d", agent, seq, once);
    };
    s.avStopSequence = [](uint32_t agent, uint32_t seq) { Call("stopSequence %u %u", agent, seq); };
    s.avSetSequenceValue = [](uint32_t agent, uint32_t seq, float v) {
      Call("sequenceValue %u %u %g", agent, seq, v);
    };
    s.postFadeIn = [](float t) { Call("postFadeIn %g", t); };
    s.postFadeOut = [](float t) { Call("postFadeOut %g", t); };
    s.postBloom = [](float a) { Call("bloom %g", a); };
    s.postMotionBlur = [](float a, float z) { Call("motionBlur %g %g", a, z); };
    s.postTint = [](float a, uint32_t c, float s) { Call("tint %g %#x %g", a, c, s); };
    CineSetServices(&m_services);
    m_ui.emplace();
  }
  void TearDown() override {
    // Reverse of SetUp: the UI context goes while the recording table and s_test still work, then
    // null brings back the default services.
    m_ui.reset();
    CineSetServices(nullptr);
    s_test = nullptr;
  }

  // The script's bytes from the generator: statements as JSON lists.
  static std::vector<uint8_t> Script(const std::string &statements, int header = 0) {
    std::vector<std::string> lines = PythonRunShared(
        "import runpy, sys\n"
        "sys.argv = ['cinegen.py', '--hex']\n"
        "runpy.run_path('" + SourcePath("tools/cinegen.py") + "', run_name='__main__')\n",
        "{\"header\": " + std::to_string(header) + ", \"statements\": [" + statements + "]}");
    // An EXPECT does not stop the test, so a generator that failed can leave no line at all; the
    // empty vector then makes Parse log an invalid script.
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? std::vector<uint8_t>() : FromHex(lines[0]);
  }
  static CinematicScript *Create(const std::vector<uint8_t> &bytes) {
    return CineScriptCreate((uint32_t)bytes.size(), bytes.data());
  }

  std::vector<CineSeen> Seen(uint32_t message) const { return GcSeenOf(m_seen, message); }
  // Matches any part of a log line, whereas Called needs the whole recorded line to be equal.
  bool Logged(const std::string &text) const {
    for (const std::string &l : m_logs)
      if (l.find(text) != std::string::npos)
        return true;
    return false;
  }
  bool Called(const std::string &text) const {
    for (const std::string &c : m_calls)
      if (c == text)
        return true;
    return false;
  }
  static float F(MsgFieldValue word) {
    uint32_t bits = (uint32_t)word;
    float f;
    memcpy(&f, &bits, 4);
    return f;
  }
};
