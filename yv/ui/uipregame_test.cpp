/*
 * Runs the pre-game scene inside a test frame rig and checks its screens, camera, character slots
 * and the notices it sends. The fixture replaces the host tables with small functions that read
 * and write one World through a global pointer, then creates a shell frame as the scene's parent.
 * A test fills the World first, because the scene reads its characters from there, and then calls
 * Open. From there it plays the part of the child screens, the mouse or the network by sending
 * messages and notices, and reads the outcome from PregameGetScene, the recorded calls and what
 * ShellProc stored. Teardown undoes the set-up while the rig and the hosts still exist.
 */
#include "yv/ui/uipregame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/services/url.h"
#include "yv/ui/uiapi_internal.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdltick_internal.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sound.h"
#include "testing/files.h"
#include "testing/ui/uikit.h"
#include "yv/char/cli/ccdata.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsbase.h"
#include "yv/composite/cpsfixture_test.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/char/charselect.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uipregame_internal.h"
#include "yv/ui/uistate.h"

namespace {

// The data behind the replaced hosts: the character list they answer from, and a log of the calls
// that tests compare in order.
struct World {
  std::vector<GcCharacterSummary> characters;
  std::vector<std::string> calls;
};
// The host functions are lambdas without captures, stored as plain function pointers, so they
// reach the running test's World through this pointer. SetUp points it at the fixture's member and
// TearDown clears it.
World *g_world;

// Cuts each 16-bit unit down to one char, which is exact for the ASCII names used here. A null
// pointer gives an empty string.
std::string Narrow(const char16_t *s) {
  std::string out;
  for (; s && *s; ++s)
    out += (char)*s;
  return out;
}

// Fills the whole id with one repeated byte, so a test can recognise a character by looking at
// single bytes of it: idByte 0x41 gives 0x41 at both the first and the last place.
GcCharacterSummary Character(const char16_t *name, uint8_t idByte) {
  GcCharacterSummary c = {};
  StrCopy(c.name, name, GC_CHARACTER_CHARS);
  memset(c.id, idByte, sizeof(c.id));
  c.bytes = 1;  // one zero byte: appearance 0
  return c;
}

// A chooser screen with no behaviour of its own. The scene needs a non-null procedure to open a
// chooser at all, as WithoutAChooserTheListStaysUp shows.
int32_t ChooserProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FrameDefProc(hdr, param, extra);
}

class PregameTest : public testing::Test {
protected:
  // The host tables are filled before any frame exists, and s_test is set before the shell frame
  // is created, so that neither the scene nor ShellProc runs against half-prepared state.
  void SetUp() override {
    g_world = &m_world;
    UiCharHost *cards = UiCharHostGet();
    // The output is zeroed first, so a null or unknown name yields an empty summary. If two
    // characters shared a name, the later one would win.
    cards->getCharacterSummary = [](const char16_t *name, GcCharacterSummary *out) {
      memset(out, 0, sizeof(*out));
      for (const GcCharacterSummary &c : g_world->characters)
        if (name && !StrCmp(name, c.name))
          *out = c;
    };
    cards->playSound = [](uint32_t) {};
    CharSelectHost *select = CharSelectHostGet();
    // Returns false once the index passes the last character and leaves the output untouched then.
    select->getSummaryByIndex = [](uint32_t index, GcCharacterSummary *out) {
      if (index >= g_world->characters.size())
        return false;
      *out = g_world->characters[index];
      return true;
    };
    select->selectCharacter = [](const char16_t *name) {
      g_world->calls.push_back("GcSelectCharacter " + Narrow(name));
    };
    PregameHost *host = PregameHostGet();
    host->chooserProc = ChooserProc;
    host->requestFiles = [](uint32_t, const uint32_t *, uint32_t) {};
    host->fileInArchive = [](uint32_t) { return false; };
    host->playSound = [](uint32_t, uint32_t) {};
    UiShellServices *shell = UiShellServicesEdit();
    shell->sndStopAll = [](uint32_t) {};
    shell->chatClear = [] { g_world->calls.push_back("chatClear"); };
    shell->gcLogout = [] { g_world->calls.push_back("GcLogout"); };

    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    UiRigOptions options = FrameRigOptions();
    // The rig's start callback is where the event side's property context can be seen. It is kept
    // in a static because this lambda cannot capture the fixture.
    options.start = [](UiRig *rig) {
      FrameRigStart(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    // The test body calls frame and scene functions directly, so it takes over the context the rig
    // started with. The earlier one is kept for TearDown to put back.
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    UiCtlTestStartPrefs(m_scratch.Path("prefs.ini"));
    // The login frame's links name the language's pages, and its language
    // choice asks for the installed territory: none here.
    UrlSetLanguage(0);
    // The real function is saved because this table is edited in place and has no reset call here,
    // unlike the hosts that TearDown resets.
    m_savedTerritory = UiServicesEdit()->installGetTerritory;
    UiServicesEdit()->installGetTerritory = [] { return -1; };
    s_test = this;
    m_shell = FrameCreate(0, 0, 1, ShellProc, nullptr, nullptr);
    FrameSetRect(m_shell, {0, 0}, {1024, 768});
  }
  // The shell goes first, taking the scene with it, and one more step lets the rig handle what
  // that leaves behind. Hosts, archive and g_world must outlast this, since closing frames may
  // still call into them.
  void TearDown() override {
    FrameDestroy(m_shell);
    Step();
    UiCtlTestStopPrefs();
    UiServicesEdit()->installGetTerritory = m_savedTerritory;
    PropContextSet(m_savedProps);
    m_rig.reset();
    s_test = nullptr;
    UiCharHostReset();
    CharSelectHostReset();
    PregameHostReset();
    UiShellResetServices();
    HandleClose(m_archive);
    g_world = nullptr;
  }

  // What the shell hears from the scene.
  static int32_t ShellProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    // s_test is null outside SetUp and TearDown, so a notice arriving then is passed on without
    // being recorded.
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && s_test) {
      const FrameNotifyRec *n = (const FrameNotifyRec *)param;
      s_test->m_notices.push_back(n->notifyId);
      if (n->notifyId == PREGAME_NOTIFY_STORE)
        s_test->m_storeRecord = n->a;
      if (n->notifyId == PREGAME_NOTIFY_PLAY) {
        const UiCharacterRecord *r = (const UiCharacterRecord *)n->a;
        // The tests read the record after the message has returned, so the name and summary bytes
        // are copied into the fixture's own storage here instead of being reached through the
        // record later.
        s_test->m_play = *r;
        s_test->m_playName = Narrow(r->name);
        s_test->m_playSummary.assign(r->summary, r->summary + r->summaryBytes);
      }
    }
    return FrameDefProc(hdr, param, extra);
  }

  // Login is chosen by the creation parameter: an account name opens the scene on the login
  // screen, null opens it on the character list. The scene gets the shell's full 1024 by 768 area,
  // so mouse positions are the same in both.
  uint32_t Open(bool login) {
    static const char16_t ACCOUNT[] = u"someone";
    m_scene = FrameCreate(m_shell, 0x80, UI_GAME_CHILD_PREGAME, UiPregameProc,
                          login ? (void *)ACCOUNT : nullptr, nullptr);
    FrameSetRect(m_scene, {0, 0}, {1024, 768});
    return m_scene;
  }
  // The scene gives its state both as the message's return value and through the output pointer.
  // Each query also checks that the two agree.
  uint32_t State() {
    uint32_t out = 0;
    uint32_t answer = (uint32_t)FrameSendMessage(m_scene, PREGAME_MSG_GET_STATE, nullptr, &out);
    EXPECT_EQ(answer, out);
    return answer;
  }
  // Advances the rig by one frame of 16 ms, then selects the event context again, so that direct
  // calls made by the test after the step find the scene's properties.
  void Step() {
    m_rig->Step(16);
    PropContextSet(s_eventProps);
  }
  // Posts a network answer as the game client would. The payload is 88 zero bytes with the result
  // code in the first four, and the following step gives the rig a chance to deliver it before the
  // test looks.
  void Result(uint32_t kind, uint32_t result) {
    std::vector<uint8_t> data(88);
    memcpy(data.data(), &result, 4);
    ASSERT_TRUE(EventPostNetwork(m_rig->Context(), 0, kind, data.data(), (uint32_t)data.size()));
    Step();
  }

  // ShellProc is a static function without a user pointer, so it finds the fixture through this.
  static inline PregameTest *s_test = nullptr;
  static inline PropContext *s_eventProps = nullptr;
  PropContext *m_savedProps = nullptr;
  int32_t (*m_savedTerritory)() = nullptr;
  ScratchFolder m_scratch;
  HArchive m_archive = nullptr;
  World m_world;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_shell = 0, m_scene = 0;
  std::vector<uint32_t> m_notices;
  const void *m_storeRecord = nullptr;
  UiCharacterRecord m_play = {};
  std::string m_playName;
  std::vector<uint8_t> m_playSummary;
};

// The scene builds the previews whose parts have come in through its host;
// the default host does it with the composite module.
TEST_F(PregameTest, TheDefaultHostBuildsWaitingComposites) {
  // The composite data below is written by a Python script, so without an interpreter there is
  // nothing to load.
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  // Resetting the host is the way to reach the default function pointer. The fixture's table is
  // saved and put back at once, so the reset lasts only for that one read.
  PregameHost saved = *PregameHostGet();
  PregameHostReset();
  void (*run)() = PregameHostGet()->runPendingComposites;
  *PregameHostGet() = saved;
  std::vector<uint8_t> data = cpstest::Written(R"(c.build([{
      (1, 1): [1], (1, 11): [2], (1, 13): [3],
      (1, 3): [4], (1, 4): [5], (1, 5): [6], (1, 6): [7]}, {}, {}],
    [(0, {})] + [(c.word(t, 1), {0: 0x900 + i}) for i, t in
      [(1, 1), (2, 11), (3, 13), (4, 3), (5, 4), (6, 5), (7, 6)]]))");
  ASSERT_TRUE(CompositeParseData(data.data(), (uint32_t)data.size()));
  const float origin[3] = {0, 0, 0};
  HModel model = nullptr;
  HComposite composite = CompositeCreatePlayer(
      0, 0, CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_PROFESSION, 1), origin, &model, nullptr);
  // Creating the player only queues its composite. The count falls to zero when the host function
  // runs, which shows that the default is wired to the composite module.
  EXPECT_EQ(CompositePendingCount(), 1u);
  run();
  EXPECT_EQ(CompositePendingCount(), 0u);
  // The test's own handles are closed before the module releases its composites and then the
  // parsed data they were built from.
  HandleClose(model);
  HandleClose(composite);
  CompositeReleaseAll();
  CompositeFreeData();
}

// Walks login, character list and chooser in order, checking the camera mode at each: 0 for login,
// 3 for the list and 0 again for the chooser.
TEST_F(PregameTest, StateFollowsTheScreensThatLive) {
  Open(true);
  EXPECT_EQ(State(), (uint32_t)PREGAME_STATE_LOGIN);
  EXPECT_EQ(PregameGetScene()->cameraMode, 0u);

  m_world.characters = {Character(u"Amber", 1)};
  uint32_t login = FrameGetChild(m_scene, PREGAME_CHILD_LOGIN);
  // The login frame is not destroyed at this point. It stays valid but disabled, which is why the
  // state must not be worked out from its mere existence.
  FrameSendMessage(m_scene, PREGAME_MSG_LOGIN_DONE, nullptr, nullptr);
  EXPECT_EQ(State(), (uint32_t)PREGAME_STATE_CHAR_LIST);
  EXPECT_EQ(PregameGetScene()->cameraMode, 3u);
  EXPECT_FALSE(FrameIsEnabled(login));

  // The empty card: the player creates a character there.
  FrameNotifyParent(FrameGetChild(m_scene, PREGAME_CHILD_SELECT), CHAR_SELECT_NOTIFY_CREATE,
                    (void *)(uintptr_t)1, nullptr);
  EXPECT_EQ(State(), (uint32_t)PREGAME_STATE_CHOOSER);
  // The notice carries the card index as an integer cast to a pointer, here 1, the card after
  // Amber at index 0. The scene keeps it as the slot to create in.
  EXPECT_EQ(PregameGetScene()->createSlot, 1u);
  EXPECT_EQ(PregameGetScene()->cameraMode, 0u);

  // A screen on its way out no longer counts.
  for (int32_t code : {PREGAME_CHILD_CHOOSER, PREGAME_CHILD_SELECT, PREGAME_CHILD_LOGIN})
    FrameDestroy(FrameGetChild(m_scene, code));
  EXPECT_EQ(State(), (uint32_t)PREGAME_STATE_NONE);
}

TEST_F(PregameTest, LogoutFromTheListReturnsToTheLoginView) {
  m_world.characters = {Character(u"Amber", 1)};
  Open(false);
  ASSERT_EQ(State(), (uint32_t)PREGAME_STATE_CHAR_LIST);
  // One character still makes two slots, the same count that two characters make in
  // SlotsFollowTheListAndItsSelection, so the count is not simply the characters plus one.
  EXPECT_EQ(PregameGetScene()->charSlots.Count(), 2u);
  FrameNotifyParent(FrameGetChild(m_scene, PREGAME_CHILD_SELECT), CHAR_SELECT_NOTIFY_LOGOUT,
                    nullptr, nullptr);
  EXPECT_EQ(State(), (uint32_t)PREGAME_STATE_LOGIN);
  // The comparison is on order too: chat is cleared before the logout call goes out.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"chatClear", "GcLogout"}));
  uint32_t login = FrameGetChild(m_scene, PREGAME_CHILD_LOGIN);
  EXPECT_TRUE(FrameIsEnabled(login));

  // Logged in and out again: the faded login frame gives way to a new one.
  FrameSendMessage(m_scene, PREGAME_MSG_LOGIN_DONE, nullptr, nullptr);
  FrameNotifyParent(FrameGetChild(m_scene, PREGAME_CHILD_SELECT), CHAR_SELECT_NOTIFY_LOGOUT,
                    nullptr, nullptr);
  // The old login frame is checked after a step, and the new one is looked up afresh by its child
  // code, since the handle held in login belongs to the frame that was replaced.
  Step();
  EXPECT_FALSE(FrameIsValid(login));
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_scene, PREGAME_CHILD_LOGIN)));
  EXPECT_EQ(PregameGetScene()->charSlots.Count(), 0u);
  EXPECT_EQ(PregameGetScene()->cameraMode, 0u);
  EXPECT_EQ(PregameGetScene()->distance.target, 100.0f);
}

TEST_F(PregameTest, ZoomStaysWithin85And250InTheCloseModesOnly) {
  Open(true);
  PregameScene *scene = PregameGetScene();
  struct Case {
    uint32_t mode;
    float start, amount, expected;
  };
  // Modes 0 and 1 ignore zooming, so the distance stays at its start. In modes 2 and 3 the sum is
  // clamped: 100 + 40 gives 140, 240 + 13.75 = 253.75 stops at 250, and 90 - 13.75 = 76.25 stops
  // at 85.
  const Case cases[] = {
      {0, 100, -50, 100}, {1, 100, 500, 100},  {2, 100, -50, 85},  {2, 100, 500, 250},
      {3, 100, 40, 140},  {3, 240, 13.75f, 250}, {3, 90, -13.75f, 85},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " by " << c.amount);
    // The mode is set before the distance, so that whatever a mode change does to the distance is
    // overwritten and each case begins at its own start value.
    PregameSetCameraMode(scene, c.mode);
    scene->distance.current = scene->distance.target = c.start;
    PregameZoom(scene, c.amount);
    // Both values are compared because a zoom takes effect at once; nothing is left for the
    // current distance to ease towards.
    EXPECT_EQ(scene->distance.current, c.expected);
    EXPECT_EQ(scene->distance.target, c.expected);
  }
}

TEST_F(PregameTest, LoginViewTurnsSlowlyAndOnlyTheCloseModesZoomByWheel) {
  Open(true);
  PregameScene *scene = PregameGetScene();
  // One step lets the scene settle before the yaw and the model clock are sampled, so the second
  // that follows is measured from a running scene.
  Step();
  float yaw = scene->yaw.current;
  uint64_t clock = ModelClock();
  m_rig->Run(1000, 100);
  PropContextSet(s_eventProps);
  // One second at the login view turns the camera by about 0.01 radian. The tolerance allows for
  // the run being cut into 100 ms steps.
  EXPECT_NEAR(scene->yaw.current, yaw + 0.01f, 2e-4f);
  // The model clock runs with the scene (100000 ticks a second): the fade-in
  // of a figure whose textures arrive late follows it.
  EXPECT_NEAR((double)(ModelClock() - clock), 100000.0, 2000.0);

  // A notch away from the player zooms in by 13.75 in mode 3, not at all in 0.
  m_rig->Wheel(120, 512, 384);
  Step();
  EXPECT_EQ(scene->distance.current, 100.0f);
  PregameSetCameraMode(scene, 3);
  // Set after the mode change, so the expected 86.25 is counted from exactly 100.
  scene->distance.current = scene->distance.target = 100;
  m_rig->Wheel(120, 512, 384);
  Step();
  EXPECT_EQ(scene->distance.current, 86.25f);
}

// Follows a play request from the list, through the selection call and the server's answer, to the
// record that the shell receives.
TEST_F(PregameTest, PlayHandsTheCharacterToTheShell) {
  GcCharacterSummary amber = Character(u"Amber", 0x41);
  amber.bytes = 8;
  // Eight different bytes, 0x70 to 0x77, so a shifted or shortened copy of the summary would show
  // in the comparison.
  for (uint8_t i = 0; i < 8; ++i)
    amber.data[i] = (uint8_t)(0x70 + i);
  m_world.characters = {amber};
  Open(false);
  uint32_t select = FrameGetChild(m_scene, PREGAME_CHILD_SELECT);
  FrameSendMessage(select, CHAR_SELECT_MSG_PLAY, (void *)u"Amber", nullptr);
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"GcSelectCharacter Amber"});
  // A result of 0 lets play go ahead. The character's record is looked at after this answer, not
  // after the request.
  Result(GC_KIND_PLAY_CHARACTER, 0);
  ASSERT_EQ(m_playName, "Amber");
  EXPECT_EQ(m_play.guid[0], 0x41);
  EXPECT_EQ(m_play.guid[15], 0x41);
  EXPECT_EQ(m_playSummary, (std::vector<uint8_t>{0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77}));
  EXPECT_EQ(m_play.friendStatus, 1u);  // the first friend-status entry
  EXPECT_EQ(m_notices.back(), (uint32_t)PREGAME_NOTIFY_PLAY);
}

TEST_F(PregameTest, StoreRequestGoesOnToTheShell) {
  Open(false);
  const uint32_t record[3] = {5, 0x40, 1};
  // Opening the scene may already have sent notices. Clearing them makes the exact comparison
  // below cover the store request alone.
  m_notices.clear();
  FrameNotifyParent(FrameGetChild(m_scene, PREGAME_CHILD_SELECT), CHAR_SELECT_NOTIFY_STORE,
                    (void *)record, nullptr);
  EXPECT_EQ(m_notices, std::vector<uint32_t>{PREGAME_NOTIFY_STORE});
  // Compares addresses, not contents: the scene passes on the same pointer it was given. The
  // record is the caller's and needs to live only through the call.
  EXPECT_EQ(m_storeRecord, record);
}

TEST_F(PregameTest, SlotsFollowTheListAndItsSelection) {
  m_world.characters = {Character(u"Amber", 1), Character(u"Birch", 2)};
  Open(false);
  PregameScene *scene = PregameGetScene();
  ASSERT_EQ(scene->charSlots.Count(), 2u);
  EXPECT_EQ(Narrow(scene->charSlots[0].name), "Amber");
  EXPECT_TRUE(scene->charSlots[1].model);
  uint32_t select = FrameGetChild(m_scene, PREGAME_CHILD_SELECT);
  FrameNotifyParent(select, CHAR_SELECT_NOTIFY_SELECTED, (void *)u"Birch", nullptr);
  // The list names the character and the scene turns the name into a slot index; Birch is second,
  // so 1.
  EXPECT_EQ(scene->focusedSlot, 1u);
  FrameNotifyParent(select, CHAR_SELECT_NOTIFY_REMOVE_SLOT, (void *)u"Birch", nullptr);
  // Removing the focused slot also drops the focus, so nothing keeps pointing at a slot whose
  // model is gone. The slot itself stays in the array with no model and an empty name.
  EXPECT_EQ(scene->focusedSlot, PREGAME_NONE);
  EXPECT_FALSE(scene->charSlots[1].model);
  EXPECT_EQ(scene->charSlots[1].name[0], 0);
}

}  // namespace

namespace {

TEST_F(PregameTest, SummaryCountPastItsRoomShowsThePlainCharacter) {
  GcCharacterSummary amber = Character(u"Amber", 1);
  // Amber has a fitting count with all bytes 0xff. Birch has the same bytes but claims 4000, so an
  // appearance of 0 shows that a count beyond the room discards the data instead of reading it in
  // part.
  amber.bytes = 8;
  memset(amber.data, 0xff, sizeof(amber.data));  // an 8-byte summary: appearance only
  GcCharacterSummary birch = amber;
  StrCopy(birch.name, u"Birch", GC_CHARACTER_CHARS);
  birch.bytes = 4000;
  m_world.characters = {amber, birch};
  Open(false);
  PregameScene *scene = PregameGetScene();
  ASSERT_EQ(scene->charSlots.Count(), 2u);
  ASSERT_TRUE(scene->charSlots[1].model);
  EXPECT_EQ(scene->charSlots[1].model->GetAppearance(), 0u);
}

}  // namespace

namespace {

// Without a chooser procedure a create notice must change nothing: the list stays shown, enabled
// and the current state.
TEST_F(PregameTest, WithoutAChooserTheListStaysUp) {
  PregameHostGet()->chooserProc = nullptr;
  Open(false);
  uint32_t select = FrameGetChild(m_scene, PREGAME_CHILD_SELECT);
  FrameNotifyParent(select, CHAR_SELECT_NOTIFY_CREATE, (void *)(uintptr_t)0, nullptr);
  EXPECT_EQ(State(), (uint32_t)PREGAME_STATE_CHAR_LIST);
  EXPECT_TRUE(FrameIsShown(select));
  EXPECT_TRUE(FrameIsEnabled(select));
}

}  // namespace

TEST_F(PregameTest, SceneHoldsTheBrightMaterialsAndHearsFromItsCamera) {
  // Starting from variant 0 means that the 1 seen after opening, and the 0 seen after destroying
  // the scene, can be put down to the scene itself.
  ModelSetMaterialVariant(0);
  const float far[3] = {1e6f, 1e6f, 1e6f}, ahead[3] = {0, 1, 0};
  // The listener is put far from anything the camera could produce, so a match with the eye below
  // must come from the render message.
  SndSetListener(far, ahead);
  Open(true);
  EXPECT_EQ(ModelGetMaterialVariant(), 1);

  float dt = 0.5f;
  FrameMsgHdr render = {};
  render.frameId = m_scene;
  render.msgId = FRAME_MSG_RENDER_CUSTOM;
  // The render message is handed straight to the procedure with the frame time as its parameter,
  // so the test does not depend on when the rig draws.
  UiPregameProc(&render, &dt, nullptr);
  const PregameScene *scene = PregameGetScene();
  const float *listener = SndGetListenerPosition();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(listener[i], scene->eye[i]) << i;
  // The eye sits behind and level with the spot in the login view.
  EXPECT_NE(scene->eye[1], scene->lookAt[1]);

  FrameDestroy(m_scene);
  EXPECT_EQ(ModelGetMaterialVariant(), 0);
}

// A plain test without the fixture, as the function depends on its two arguments alone. The
// results are model indexes, 3 for the detailed ground and 2 for the simple one; 0x0ffff has all
// the lower bits but not the needed one, while 0x30000 shows that extra bits do no harm.
TEST(PregameDetailModel, ShadedGroundWantsTheCapAndShaderLevelTwo) {
  struct Case {
    uint32_t caps, shaderLevel, model;
  };
  const Case cases[] = {
      {0x10000, 2, 3}, {0x10000, 3, 3}, {0x10000, 1, 2}, {0x0ffff, 3, 2}, {0, 0, 2},
      {0x30000, 2, 3},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PregameDetailModel(c.caps, c.shaderLevel), c.model)
        << std::hex << c.caps << " level " << c.shaderLevel;
}

// The rig's window cannot capture the cursor, so a held button never
// enters mouse look there; the look moves are handed to the scene as the
// frames would deliver them.
TEST_F(PregameTest, LookDragTurnsWithinThePitchLimits) {
  m_world.characters = {Character(u"Amber", 1)};
  Open(false);
  PregameScene *scene = PregameGetScene();
  struct Case {
    uint32_t mode, buttons;
    float pitch, dx, dy, expectPitch, expectYaw;
  };
  // Radians turned per unit of mouse travel, equal to 0.08 degree. Upward drags have a negative dy
  // and raise the pitch: -100 gives about 0.14, while -1000 from 0.9 would reach about 2.3 and is
  // held at 0.9424779.
  const float step = 0.0013962634f;
  const Case cases[] = {
      {3, 4, 0.0f, 0, -100, 100 * step, 0},   // up within the range
      {3, 4, 0.9f, 0, -1000, 0.9424779f, 0},  // stops at the top
      {3, 4, 0.0f, 0, 1000, -0.24504423f, 0},  // and at the bottom
      {3, 4, 0.0f, 50, 0, 0.0f, 50 * step},   // sideways turns
      {1, 4, 0.2f, 50, -100, 0.2f, 50 * step},  // mode 1 turns only
      {3, 2, 0.2f, 50, -100, 0.2f, 0},          // the other button zooms
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " buttons " << c.buttons << " dy "
                                    << c.dy);
    // Written straight to the field, so no side effect of a mode change mixes with the drag.
    scene->cameraMode = c.mode;
    scene->pitch.current = scene->pitch.target = c.pitch;
    scene->yaw.current = scene->yaw.target = 0;
    FrameMouseMsg move = {};
    move.x = c.dx;
    move.y = c.dy;
    move.buttonState = c.buttons;
    FrameMsgHdr hdr = {};
    hdr.frameId = m_scene;
    hdr.msgId = FRAME_MSG_MOUSE_LOOK_MOVE;
    UiPregameProc(&hdr, &move, nullptr);
    EXPECT_NEAR(scene->pitch.current, c.expectPitch, 1e-5f);
    // A drag moves current and target together. A difference would make the camera go on drifting
    // after the mouse stops.
    EXPECT_EQ(scene->pitch.target, scene->pitch.current);
    EXPECT_NEAR(scene->yaw.current, c.expectYaw, 1e-5f);
  }
}

// The shell hands the scene a scripted login; the account and character come
// from the command line as the login dialog reads them, the password from
// the hand-over.
TEST_F(PregameTest, ScriptedLoginReachesTheLoginClient) {
  // Static because the login lambda cannot capture. It is cleared at the start since a static
  // outlives one run of the test.
  static std::vector<std::string> logins;
  logins.clear();
  ActServices services = *ActDefaultServices();
  // Answers the email option with the account and any other option with the character name.
  services.option = [](ActOption option) -> const char16_t * {
    return option == ACT_OPTION_EMAIL ? u"someone@example.test" : u"Amber";
  };
  services.gcLogin = [](const char16_t *account, const char16_t *password,
                        const char16_t *character, const char16_t *) {
    logins.push_back(Narrow(account) + " " + Narrow(password) + " " + Narrow(character));
  };
  services.nameFilterAccount = [](const char16_t *) { return 0u; };
  // Installed before the scene opens, so that the login dialog finds these services from its
  // creation on.
  ActSetServices(&services);
  Open(true);
  Step();
  UiAutoLogin login = {u"someone@example.test", u"hidden", u"Amber"};
  FrameSendMessage(m_scene, PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
  Step();
  // The defaults return before the local table goes out of scope.
  ActSetServices(nullptr);
  EXPECT_EQ(logins, (std::vector<std::string>{"someone@example.test hidden Amber"}));
}
