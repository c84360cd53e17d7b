// The UI shell with every neighbour faked: each call the shell makes is
// kept as a line of text, answers come from the fields below, the clocks
// are the test's and the preferences are the real ones with their saves
// going nowhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/gr/grdev.h"
#include "testing/files.h"
#include "testing/time/fakeclock.h"
#include "yv/pref/prapi.h"
#include "yv/pref/prapi_internal.h"
#include "yv/pref/prdata.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uictx.h"
#include "yv/ui/uilang.h"

// Runs the UI shell without its neighbours by swapping entries of the service table for small
// lambdas that log their call as text or answer from fields a test sets. The entries are plain
// function pointers and cannot capture, so the lambdas reach the running test's state through one
// global pointer. UiTest sets that pointer first, then prepares the clock and the preferences,
// then installs the lambdas; teardown puts the table back before it clears the pointer. A test
// typically sets fields, calls the shell and compares the lines from TakeCalls, which keep the
// order of the calls.
struct UiFakes {
  std::vector<std::string> calls;
  // Command-line options by id, for paramFlag and paramValue; an id that is not in the map reads
  // as 0.
  std::map<uint32_t, uintptr_t> flags;
  std::map<uint32_t, uint32_t> values;
  // Read afresh on each getState call, so a test may change it between two calls of the shell.
  uint32_t state = UI_STATE_NONE;
  int32_t installTerritory = 0;
  uint32_t accountTerritory = 0;
  uint32_t territory = 0;
  uint32_t osLanguage = 0;
  bool gameMaster = false;
  bool authConnected = true;
  bool askAnswer = true;
  uint32_t gameType = 4;
  bool territory56 = false;
  uint32_t districtLanguage = 0;
  uint32_t mapType = 0;
  std::map<uint32_t, uint32_t> remaining;
  // Kept so that a test can fire an event by calling the stored procedure itself.
  std::map<uint32_t, EventProc> handlers;  // by event id
  uint32_t fontCount = 0;
};

// Returns a reference so that the fixture can assign the pointer. It is null outside a running
// UiTest, and the lambdas dereference it unchecked.
inline UiFakes *&UiFake() {
  static UiFakes *fakes;
  return fakes;
}

// Takes printf arguments. A line longer than 255 characters is cut off, so an expected string must
// be cut the same way.
inline void UiCall(const char *format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  UiFake()->calls.push_back(line);
}

// Writes into the table in use, so an entry not assigned here keeps what it held before. Needs
// UiFake set before any of these lambdas runs.
inline void UiInstallFakes() {
  UiServices *s = UiServicesEdit();
  s->paramFlag = [](uint32_t id) -> uintptr_t {
    auto it = UiFake()->flags.find(id);
    return it == UiFake()->flags.end() ? 0 : it->second;
  };
  s->paramValue = [](uint32_t id) -> uint32_t {
    auto it = UiFake()->values.find(id);
    return it == UiFake()->values.end() ? 0 : it->second;
  };
  s->getState = [] { return UiFake()->state; };
  s->setFrameRateCap = [](uint32_t fps) { UiCall("EventSetFrameRateCap %u", fps); };
  s->postQuit = [] { UiCall("EventPostQuit"); };
  // One procedure is kept per event id: a second registration of the same id replaces the first.
  s->eventRegister = [](uint32_t id, EventProc proc) {
    UiFake()->handlers[id] = proc;
    UiCall("EventHandlerRegister %u", id);
  };
  // Erases by id alone; the procedure passed in is not compared with the stored one.
  s->eventUnregister = [](uint32_t id, EventProc) {
    UiFake()->handlers.erase(id);
    UiCall("EventHandlerUnregister %u", id);
  };
  s->alertShow = [](uint32_t text, uint32_t url) { UiCall("AlertShow %u %u", text, url); };
  // Logs the question and answers it at once with askAnswer, which is yes unless the test clears
  // it.
  s->alertAsk = [](uint32_t message, uint32_t question, uint32_t url) {
    UiCall("AlertAsk %u %u %u", message, question, url);
    return UiFake()->askAnswer;
  };
  // Also sets the real default device, since code that asks the graphics layer for the default
  // must find this one.
  s->deviceSetDefault = [](HGrDevice device) {
    GrDeviceSetDefault(device);
    UiCall("GrDeviceSetDefault");
  };
  s->deviceDisableCaps = [](HGrDevice, uint32_t bits) { UiCall("GrDeviceDisableCaps %#x", bits); };
  s->windowMinimize = [](HGrDevice) {
    UiCall("OsWindowMinimize");
    return true;
  };
  s->windowRestore = [](HGrDevice) { UiCall("OsWindowRestore"); };
  s->frameInitialize = [](HGrDevice) { UiCall("FrameInitialize"); };
  s->frameShutdown = [] { UiCall("FrameShutdown"); };
  s->frameShowUi = [](bool show) { UiCall("FrameShowUi %d", show); };
  s->frameSetLanguage = [](uint32_t language, uint32_t flags) {
    UiCall("FrameSetLanguage %u %u", language, flags);
  };
  s->frameSetUiScale = [](int32_t scale) { UiCall("FrameSetUiScale %d", scale); };
  s->frameSetKeyRemapTable = [](uint32_t count, const uint32_t *) {
    UiCall("FrameSetKeyRemapTable %u", count);
  };
  // Counted instead of logged, so font registrations do not appear among the expected lines.
  s->frameRegisterFont = [](uint32_t, const ConstFont *, const uint32_t (*)[2]) {
    ++UiFake()->fontCount;
  };
  s->frameRegisterTextStyle = [](uint32_t style, uint32_t font, uint32_t argb) {
    UiCall("FrameRegisterTextStyle %u %u %08x", style, font, argb);
  };
  s->frameLoadFormFile = [](uint32_t id) { UiCall("FrameLoadFormFile %u", id); };
  s->setMarkupIconArt = [](uint32_t id) { UiCall("CtlTextMlSetIconArt %u", id); };
  s->textSetLanguage = [](uint32_t language) { UiCall("TextSetLanguage %u", language); };
  // Calls the handler at once with the made-up file id 4242, so whatever the handler logs follows
  // this line directly.
  s->textSetFileRequestHandler = [](void (*handler)(uint32_t), uint32_t limit) {
    UiCall("TextSetFileRequestHandler %u", limit);
    handler(4242);
  };
  s->textSetLanguageFiles = [](uint32_t language, uint32_t count, const uint32_t *) {
    UiCall("TextSetLanguageFiles %u %u", language, count);
  };
  s->gcGetAccountTerritory = [] { return UiFake()->accountTerritory; };
  s->gcGetTerritory = [] { return UiFake()->territory; };
  s->gcSetLanguage = [](uint32_t language) { UiCall("GcSetLanguage %u", language); };
  s->gcIsAuthConnected = [] { return UiFake()->authConnected; };
  s->gcLoginRenew = [] { UiCall("GcLogin"); };
  s->gcRequestDistrictCounts = [](uint32_t type, uint32_t map, uint32_t key) {
    UiCall("GcRequestDistrictCounts %u %u %u", type, map, key);
  };
  s->installGetTerritory = [] { return UiFake()->installTerritory; };
  s->osGetUserLanguage = [] { return UiFake()->osLanguage; };
  s->urlSetLanguage = [](int32_t language) { UiCall("UrlSetLanguage %d", language); };
  s->dnRequestFile = [](uint32_t id, uint32_t flags) { UiCall("DnRequestFiles %u %u", id, flags); };
  s->mcIsGameMaster = [] { return UiFake()->gameMaster; };
  s->mcIsTerritoryType56 = [] { return UiFake()->territory56; };
  s->mcGetDistrictLanguage = [] { return UiFake()->districtLanguage; };
  s->mcGetGameType = [](uint32_t) { return UiFake()->gameType; };
  s->mcSetPrimaryLanguage = [](uint32_t language) {
    UiCall("MissionCliSetPrimaryLanguage %u", language);
  };
  s->mcSetAlternateLanguage = [](uint32_t language) {
    UiCall("MissionCliSetAlternateLanguage %u", language);
  };
  // Logs only whether there is a window, because a pointer's value would differ from run to run.
  s->sndSetOwnerWindow = [](void *window) { UiCall("SndSetOwnerWindow %s", window ? "window" : "none"); };
  // %g drops trailing zeros: a volume of 1.0 is logged as "1" and 0.5 as "0.5".
  s->sndSetMasterVolume = [](float v) { UiCall("SndSetMasterVolume %g", v); };
  s->sndSetTypeVolume = [](uint32_t type, float v) { UiCall("SndSetTypeVolume %u %g", type, v); };
  s->sndSetQuality = [](int32_t q) { UiCall("SndSetQuality %d", q); };
  s->sndSetOptimizeStereo = [](bool on) { UiCall("SndSetOptimizeStereo %d", on); };
  s->sndSetHardware3d = [](bool on) { UiCall("SndSetHardware3d %d", on); };
  s->sndSetEax = [](bool on) { UiCall("SndSetEax %d", on); };
  s->sndSetGlobalFocus = [](bool on) { UiCall("SndSetGlobalFocus %d", on); };
  s->mapSetPref = [](uint32_t index, uint32_t value) { UiCall("MapSetPref %u %u", index, value); };
  s->mapApplyTerrainPrefs = [] { UiCall("MapApplyTerrainPrefs"); };
  s->gmSetCameraFov = [](float fov) { UiCall("GmSetCameraFov %g", fov); };
  s->gmSetCameraRotationSpeed = [](float f) { UiCall("GmSetCameraRotationSpeed %g", f); };
  s->avSetShadowPref = [](uint32_t kind, uint32_t v) { UiCall("AvSetShadowPref %u %u", kind, v); };
  s->avHideAll = [] { UiCall("AvHideAll"); };
  s->postProcInit = [] { UiCall("PostProcInit"); };
  s->postProcShutdown = [] { UiCall("PostProcShutdown"); };
  s->impostorStart = [] { UiCall("MdlImpostorStart"); };
  s->impostorStop = [] { UiCall("MdlImpostorStop"); };
  s->modelEffectsLoad = [](uint32_t id) { UiCall("ModelEffectsLoad %u", id); };
  s->gmContextCreate = [] { UiCall("GmContextCreate"); };
  s->gmContextDestroy = [] { UiCall("GmContextDestroy"); };
  s->gmContextReset = [] { UiCall("GmContextReset"); };
  // Indexing the map adds a missing feature with the value 0, so an unset feature has none
  // remaining.
  s->accountFeatureGetRemaining = [](uint32_t feature) { return UiFake()->remaining[feature]; };
  s->startMissionClient = [] { UiCall("MissionCliSetHost"); };
  s->bindShell = [] { UiCall("BindShell"); };
  s->unbindShell = [] { UiCall("UnbindShell"); };
  // Only territory -2 can be reached, and not by accounts of territory 5 or 6: account 2 with -2
  // gives true, 5 with -2 false, 2 with 0 false.
  s->territoryIsReachable = [](uint32_t account, int32_t territory) {
    return territory == -2 && account != 5 && account != 6;
  };
  s->mapGetType = [](uint32_t) { return UiFake()->mapType; };
}

class UiTest : public testing::Test {
protected:
  void SetUp() override {
    // Must come before anything that may call a fake.
    UiFake() = &m_fakes;
    // The clock values are static, so they are set again here and a change made by one test does
    // not reach the next.
    FakeClockScope::tickMs = 100000;
    FakeClockScope::fileTime = 134100000000000000ull;
    PrefForget();
    // Filled by position, so the order must follow the members of PrefHooks. Static, so the table
    // outlives each fixture that passes its address.
    static const PrefHooks HOOKS = {
        [](uint32_t, uint32_t, uintptr_t) {},
        [](uint32_t, const uint32_t[]) {},
        [](uint32_t, const uint8_t[]) {},
        [](uint32_t, const uint8_t[]) {},
        [] { return 0u; },
        [](bool, uint32_t *caps, uint32_t *mem, uint32_t *a, uint32_t *b) {
          *caps = 0;
          *mem = 0;
          *a = *b = 1;
        },
        [] { return false; },
        [](float, EventProc, uint32_t) {},
        [](EventProc, uint32_t) {},
    };
    PrefSetHooks(&HOOKS);
    m_prefPath = m_scratch.Path("prefs.ini");
    // The hooks and the path are both in place before PrefInitialize runs.
    PrefLocalSetPath(m_prefPath.c_str());
    PrefInitialize();
    UiInstallFakes();
  }
  void TearDown() override {
    // Destroyed while the fakes are still installed, so calls made on the way out are logged
    // instead of reaching the real neighbours.
    UiContextDestroy();
    UiLanguageResetForTest();
    UiStartResetForTest();
    UiResetServices();
    PrefForget();
    PrefSetHooks(nullptr);
    PrefLocalSetPath(nullptr);
    // Last, after the table is restored: a fake called with a null pointer here would crash.
    UiFake() = nullptr;
  }

  // The calls since the last look, and forgotten.
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls;
    // Swapping with an empty vector clears the log. Call it once before the step under test to
    // drop the lines of the set-up.
    calls.swap(m_fakes.calls);
    return calls;
  }

  FakeClockScope m_clock;
  ScratchFolder m_scratch;
  // A member, so the characters handed to PrefLocalSetPath stay valid until TearDown clears the
  // path.
  std::u16string m_prefPath;
  UiFakes m_fakes;
};
