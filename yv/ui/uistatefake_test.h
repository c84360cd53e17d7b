// A recording stand-in for everything the root and game frames reach, and
// a rig with the frame system up and the root created under it.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uiroot.h"
#include "yv/ui/uistate.h"
#include "yv/ui/uistub_test.h"

// The table holds plain function pointers, so its lambdas can capture nothing and reach the fake
// through the static s; one fake can therefore be in use at a time. Many entries append a line to
// calls, while queries answer from the fields, which a test may change at any point after Install.
struct ShellFake {
  std::vector<std::string> calls;
  std::map<uint32_t, uint32_t> flags, values;
  std::map<uint64_t, uint32_t> metrics;  // mode << 32 | metric
  uint32_t mode = UI_DEVICE_MODE_WINDOWED;
  int32_t uiScale = 0, uiScalePref = 2;
  bool connected = false, reconnectMatches = false, resetMap = false, summaryDecodes = false;
  bool reachable = true;
  uint8_t summaryKey[16] = {};
  uint32_t summaryMap = 877;
  std::map<uint32_t, uint32_t> mapTypes;
  uint32_t gamelessMap = ~0u;  // no game type serves it
  std::u16string account = u"acct", password = u"", character = u"";
  uint32_t accountTerritory = 0;

  // Set by Install and cleared at the end of TearDown. Call and the entries that read a field
  // dereference it unchecked, so they must not run outside that span.
  static inline ShellFake *s;

  static void Call(const char *format, ...) __attribute__((format(printf, 1, 2))) {
    // vsnprintf cuts the text at 255 characters plus the terminator, so a test cannot match the
    // tail of a longer URL or error record.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s->calls.push_back(text);
  }
  // The calls that start with prefix, joined by "; ".
  std::string Calls(const std::string &prefix) const {
    std::string out;
    // An empty prefix selects everything. The match is on characters, not whole words: "open"
    // picks up both "open <url>" and "openUrlId 3", so add the space to get the first alone.
    for (const std::string &c : calls)
      if (!c.compare(0, prefix.size(), prefix))
        out += (out.empty() ? "" : "; ") + c;
    return out;
  }
  size_t Count(const std::string &call) const {
    size_t n = 0;
    // The whole text must match, arguments included: "dnStatEnable 1" is counted apart from
    // "dnStatEnable 0", and a bare "dnStatEnable" counts nothing. The comparison adds 0 or 1.
    for (const std::string &c : calls)
      n += c == call;
    return n;
  }

  void Install() {
    s = this;
    // Entries not assigned below, such as mapLoad, mapEnter and friendListInit, keep whatever the
    // table already held.
    UiShellServices *v = UiShellServicesEdit();
    v->dnUpdate = [] { Call("dnUpdate"); };
    v->dnSetMode = [](uint32_t m) { Call("dnSetMode %u", m); };
    v->dnRequestPregameFiles = [] { Call("dnRequestPregameFiles"); };
    v->dnCancelAll = [] { Call("dnCancelAll"); };
    v->dnStatEnable = [](bool on) { Call("dnStatEnable %d", on); };
    v->textUpdate = [](uint32_t ms) { Call("textUpdate %u", ms); };
    v->setSendQueueFlushInterval = [](uint32_t ms) { Call("flush %u", ms); };
    v->sndUpdate = [] { Call("sndUpdate"); };
    v->gcLogout = [] { Call("gcLogout"); };
    v->gcLeaveGame = [] { Call("gcLeaveGame"); };
    v->gcGetAccountTerritory = [] { return s->accountTerritory; };
    v->territoryIsReachable = [](uint32_t, int32_t) { return s->reachable; };
    // The login texts point into the fake's own strings, so changing a string in a test can
    // invalidate a pointer handed out earlier.
    v->loginAccount = [] { return s->account.c_str(); };
    v->loginPassword = [] { return s->password.c_str(); };
    v->loginCharacter = [] { return s->character.c_str(); };
    v->loginWipePassword = [] {
      Call("wipePassword");
      // Writing zeros over the full length comes first, because clear alone would shorten the
      // string and leave the later characters in its buffer.
      s->password.assign(s->password.size(), u'\0');
      s->password.clear();
    };
    v->optionResetMap = [] { return s->resetMap; };
    v->mcRegisterEvents = [] { Call("mcRegisterEvents"); };
    v->mcSetAccountText = [](const char16_t *) {};
    v->mcGetAccountText = [] { return s->account.c_str(); };
    v->mcSetCharacter = [](const uint8_t *, const char16_t *) {};
    v->mcGetCharacterGuid = [] {
      // Static, so the returned pointer outlives the call. The first byte is 1 and the other
      // fifteen are 0.
      static const uint8_t guid[16] = {1};
      return guid;
    };
    v->mcLeaveGame = [] { Call("mcLeaveGame"); };
    v->mcCheckDisconnect = [] {
      Call("mcCheckDisconnect");
      return 0;
    };
    v->mcIsPlayerConnected = [] { return s->connected; };
    v->mcIsObserver = [] { return false; };
    v->mcIsGameMaster = [] { return false; };
    v->mcIsMaplessEntry = [] { return false; };
    v->mcIsConnectPending = [] { return false; };
    v->mcRequestEnterGame = [](const void *c) {
      // Records whether a character was passed, not which one: "enterGame 1" for a pointer,
      // "enterGame 0" for null.
      Call("enterGame %d", c != nullptr);
      return 0;
    };
    v->mcRequestJoinGame = [](uint32_t type, const uint8_t key[16]) {
      // The first key byte stands for the whole key in the log, so keys a test wants to tell apart
      // must differ there. The key must not be null.
      Call("join %u %u", type, key[0]);
      return 0;
    };
    v->mcRequestRedirect = [](uint32_t type, uint32_t map, int32_t territory, uint32_t district,
                              int32_t language) {
      Call("redirect %u %u %d %u %d", type, map, territory, district, language);
      return 0;
    };
    v->mcGetGameType = [](uint32_t map, bool flag) {
      // The gameless map answers GAME_TYPES whatever the flag is. Another map, say 5, answers 9
      // with the flag set and 1 without it.
      return map == s->gamelessMap ? (uint32_t)GAME_TYPES : flag ? 9u : 1u;
    };
    v->mcDisconnectPending = [] { Call("disconnectPending"); };
    v->mcRetryConnect = [] {
      Call("retry");
      return 0;
    };
    v->mcReconnectFileMatches = [](const uint8_t *) { return s->reconnectMatches; };
    v->mcReconnectFromFile = [] { return false; };
    v->mcDeleteReconnectFile = [] { Call("deleteReconnect"); };
    // The u suffix matters: a plain 12 would make the lambda return int, and it would no longer
    // convert to the entry's uint32_t function pointer.
    v->mcGetLocalMissionId = [] { return 12u; };
    v->mcGetMap = [] { return 1u; };
    v->mcGetDistrictLanguage = [] { return 0u; };
    v->mcGetCurrentTerritory = [] { return 0; };
    v->mapGetType = [](uint32_t map) {
      // Uses find so that a lookup adds nothing to mapTypes; an unlisted map has type 0, as the
      // table promises for an id beyond the mission table.
      auto it = s->mapTypes.find(map);
      return it == s->mapTypes.end() ? 0u : it->second;
    };
    v->partyTravelByKey = [](const uint8_t key[16], uint32_t o) {
      Call("partyKey %u %u", key[0], o);
    };
    v->partyTravelToMap = [](uint32_t map, int32_t t, uint32_t d, int32_t l, uint32_t o) {
      Call("partyMap %u %d %u %d %u", map, t, d, l, o);
    };
    v->partyTravelSimple = [](uint32_t o) { Call("partySimple %u", o); };
    v->summaryDecode = [](uint32_t, const uint8_t *, uint32_t) { return s->summaryDecodes; };
    v->summaryLastMap = [] { return s->summaryMap; };
    v->summaryInstanceKey = [](uint8_t key[16]) { memcpy(key, s->summaryKey, 16); };
    v->sendCharacterSummary = [](uint32_t map, uint32_t, uint32_t value) {
      Call("summary %u %u", map, value);
    };
    // Gives territory 2 and language 3 for every map, and writes through both pointers unchecked,
    // so callers must supply both.
    v->getPreferredDistrict = [](uint32_t, int32_t *t, int32_t *l) {
      *t = 2;
      *l = 3;
    };
    v->sndStopAll = [](uint32_t ms) { Call("sndStopAll %u", ms); };
    v->friendSetMyStatus = [](uint32_t st) { Call("friendStatus %u", st); };
    v->chatLogAdd = [](const char16_t *, uint32_t channel) { Call("chatLog %u", channel); };
    v->chatLogEnable = [](bool on) { Call("chatLogEnable %d", on); };
    v->errorBox = [](uint32_t, int32_t code, uint32_t text, uint32_t) {
      Call("errorBox %d %u", code, text);
    };
    v->errorBoxForError = [](uint32_t, int32_t code, uint32_t kind, const uint32_t *r,
                             uint32_t words) {
      std::string rec;
      // Logs the nonzero words as index=value, which keeps long records readable. Code 2, kind 5
      // and the record {0, 7, 0, 3} give "errorForError 2 5 1=7 3=3". With words 0 the record is
      // not read.
      for (uint32_t i = 0; i < words; ++i)
        if (r[i])
          rec += " " + std::to_string(i) + "=" + std::to_string(r[i]);
      Call("errorForError %d %u%s", code, kind, rec.c_str());
    };
    v->openUrlId = [](uint32_t id) { Call("openUrlId %u", id); };
    v->districtCountsExpire = [] { Call("districtCountsExpire"); };
    v->uiContextSetAccount = [](const uint8_t *) {};
    v->languageCheck = [](uint32_t *, uint32_t *) { return true; };
    v->languageBeginTemporary = [] { Call("language begin"); };
    v->languageEndTemporary = [] { Call("language end"); };
    // Returning false tells the caller there is no play-time record; both outputs stay unwritten.
    v->playTime = [](uint32_t **, uint32_t *) { return false; };
    // Indexing the map inserts a 0 for a preference no test has set, so unset flags and values
    // read as 0.
    v->prefGetFlag = [](uint32_t p) { return s->flags[p]; };
    v->prefSetFlag = [](uint32_t p, uint32_t x) { s->flags[p] = x; };
    v->prefGetValue = [](uint32_t p) { return s->values[p]; };
    v->prefSetValue = [](uint32_t p, uint32_t x) { s->values[p] = x; };
    v->prefGetUiScale = [] { return s->uiScalePref; };
    v->accountPrefsLoad = [] {};
    v->deviceGetMode = [] { return s->mode; };
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. Mode
    // 2 with metric 1 becomes key 0x200000001, which keeps each mode's metrics apart.
    v->deviceGetMetric = [](uint32_t m, uint32_t k) { return s->metrics[(uint64_t)m << 32 | k]; };
    v->deviceSetMetric = [](uint32_t m, uint32_t k, uint32_t x) {
      Call("setMetric %u %u %u", m, k, x);
      s->metrics[(uint64_t)m << 32 | k] = x;
    };
    // Logs the request but leaves mode alone, so deviceGetMode goes on giving the old value until
    // the test assigns mode. The metric and scale setters below and above do store what they are
    // given.
    v->deviceSetMode = [](uint32_t m) { Call("setMode %u", m); };
    v->windowMinimize = [] { Call("minimize"); };
    v->uiScaleGet = [] { return s->uiScale; };
    v->uiScaleSet = [](int32_t x) {
      Call("uiScale %d", x);
      s->uiScale = x;
    };
    v->eventQuit = [] { Call("quit"); };
    v->urlLaunch = [](const char *url) {
      Call("open %s", url);
      return true;
    };
  }
};

// The frame system on the UI kit's rig, the fake installed, the root made.
class ShellTest : public testing::Test {
protected:
  void SetUp() override {
    // Comes before the rig is built, so that code run during start-up already finds the fake in
    // the table.
    m_fake.Install();
    UiStubInstall();
    UiStubClear();
    UiRigOptions options;
    options.start = [](UiRig *rig) {
      // A device handle counts as valid while it still resolves to a device.
      EventGrSetValidateProc([](HHandle device) { return GrDeviceFromHandle(device) != nullptr; });
      FrameSystemInit(rig->Device());
      // Taken inside the start callback, where the frame system was initialised; the test later
      // switches to this same context.
      s_eventProps = PropContextGet();
    };
    options.stop = [](UiRig *) { FrameSystemShutdown(); };
    m_rig = std::make_unique<UiRig>(options);
    // The test's own calls run as the UI thread's handlers do: in the
    // interactive context, whose slots hold the text and mission contexts.
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
  }
  void TearDown() override {
    // The order matters. The root goes first, while the frame system is up and its context is
    // current. The fake stays in the table until the rig is gone, so calls made during shutdown
    // still reach it, and s is cleared last because those calls use it. A test that made no root
    // skips the destroy.
    if (m_root)
      FrameDestroy(m_root);
    PropContextSet(m_savedProps);
    m_rig.reset();
    UiShellResetServices();
    UiStubRestore();
    ShellFake::s = nullptr;
  }
  void MakeRoot() {
    // Not called by SetUp, so a test can first set the preferences, login texts or device mode
    // that the root should find on creation.
    m_root = FrameCreate(0, 0, 0, UiRootProc, nullptr, u"Root");
    m_game = FrameGetChild(m_root, UI_ROOT_CHILD_GAME);
    // A failed assertion returns from this helper alone; the calling test runs on with m_game at
    // 0.
    ASSERT_TRUE(m_game);
  }
  static uint32_t State() {
    // Preset so that the result is UI_STATE_NONE when no frame answers the broadcast.
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMessage(UI_MSG_GAME_GET_STATE, nullptr, &state);
    return state;
  }
  // Passes of the rig; the test's calls go on in the interactive context.
  void Step(uint32_t ms) {
    m_rig->Step(ms);
    // A pass may leave another context current, and the test's next frame or text call would then
    // use the wrong slots. Run and Resize restore it for the same reason.
    PropContextSet(s_eventProps);
  }
  void Run(uint32_t ms, uint32_t hz) {
    m_rig->Run(ms, hz);
    PropContextSet(s_eventProps);
  }
  void Resize(int32_t width, int32_t height) {
    m_rig->Resize(width, height);
    PropContextSet(s_eventProps);
  }
  // Needs MakeRoot first, since the code is looked up under m_game.
  uint32_t GameChild(int32_t code) const { return FrameGetChild(m_game, code); }

  static inline PropContext *s_eventProps;
  PropContext *m_savedProps = nullptr;
  ShellFake m_fake;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_root = 0;
  uint32_t m_game = 0;
};
