/*
 * Drives the character-creation window through a headless frame rig with its collaborators
 * replaced by fakes. The window is child 3 of a recording parent, talks to a fake scene for the
 * slot and camera, and calls a CharCreateWinHost whose functions log into the current Seen. A test
 * opens the window, moves it by notifications, clicks, broadcasts or a posted network event, steps
 * the rig so the effects settle, then compares the window's frames and the log. Two plain tests at
 * the end call CharCreateBuildSlotOrder directly, without any frames.
 */
#include "yv/ui/game/charcreate/charcreatewin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/event/event.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/net/cli/gcapi.h"
#include "yv/ui/char/charselect.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/charcreate/charcreatebody.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uipregame.h"

namespace {

// What the fakes saw.
struct Seen {
  std::vector<uint32_t> notes;            // the parent's notifications
  std::vector<std::string> calls;         // host calls
  std::vector<std::vector<uint8_t>> sent;  // create records
  std::vector<uint32_t> cameraModes;
  std::vector<std::u16string> played;     // characters played
  UiCharacterRecord created = {};
  std::u16string createdName;
  std::vector<GcCharacterSummary> summaries;
  // The scene's answer for the free slot. The stored order keeps a slot as slot + 1, so the
  // default 3 shows up there as byte 4.
  uint32_t slot = 3;
  std::u16string name = u"Mira";
  // Set by PageProc when a page is created, so it is null until Open has run. A later Open
  // replaces it with the new window's context.
  CCharCreateContext *context = nullptr;
  // The clock the services read. It moves only when a test changes it; stepping the rig does not
  // advance it.
  uint32_t now = 0;
};
// The fakes are plain functions and captureless lambdas, so they reach the running test's log
// through this pointer. SetUp points it at the fixture's member before anything can call a fake.
Seen *g_seen;

// Records notifications only from child code 3, the code Open gives the window, and only ids from
// FRAME_NOTIFY_EX up. The created record is copied during the call, so the test can read it later
// without relying on the sender's memory. Each message still goes on to the default procedure.
int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    auto *n = (const FrameNotifyRec *)param;
    if (n->notifyId >= FRAME_NOTIFY_EX && n->childCode == 3) {
      g_seen->notes.push_back(n->notifyId);
      if (n->notifyId == CHAR_CREATE_NOTIFY_CREATED && n->a) {
        g_seen->created = *(const UiCharacterRecord *)n->a;
        g_seen->createdName = g_seen->created.name;
      }
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// The pre-game scene: the slot of the new character and the camera.
int32_t SceneProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == PREGAME_MSG_GET_CREATION_SLOT) {
    *(uint32_t *)extra = g_seen->slot;
    return 0;
  }
  // The mode travels in the param value itself, not behind a pointer.
  if (hdr->msgId == PREGAME_MSG_SET_CAMERA_MODE) {
    g_seen->cameraModes.push_back((uint32_t)(uintptr_t)param);
    return 0;
  }
  return FrameDefProc(hdr, param, extra);
}

// A page: keeps the context; the name page hands out the name.
int32_t PageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // A create message's param points to the create parameter, which here is itself the context
  // pointer, hence the extra indirection.
  if (hdr->msgId == FRAME_MSG_CREATE)
    g_seen->context = *(CCharCreateContext *const *)param;
  // The caller passes the buffer in extra and its size in characters as the param value, which
  // bounds the copy.
  if (hdr->msgId == CR_NAME_MSG_GET) {
    StrCopy((char16_t *)extra, g_seen->name.c_str(), (uint32_t)(uintptr_t)param);
    return 0;
  }
  return FrameDefProc(hdr, param, extra);
}

// Builds a host with the eight pages served by PageProc. The wait and error boxes become empty
// frames under the child code they are asked for, so a test can find them with Child and send
// notifications from them.
CharCreateWinHost FakeHost() {
  CharCreateWinHost h = {};
  for (int32_t code : {CHAR_CREATE_CHILD_APPEARANCE, CHAR_CREATE_CHILD_BODY_SCALE,
                       CHAR_CREATE_CHILD_CHAPTER, CHAR_CREATE_CHILD_DOLL,
                       CHAR_CREATE_CHILD_ITEM_COLOR, CHAR_CREATE_CHILD_NAME,
                       CHAR_CREATE_CHILD_PROFESSION, CHAR_CREATE_CHILD_SEX})
    h.pages[code] = PageProc;
  h.buttonProc = CtlBtnProc;
  h.panelProc = FrameDefProc;
  // The array parameter is really a pointer, so the length has to come from the constant. The
  // bytes are copied because the record belongs to the caller.
  h.sendCreate = [](const uint8_t record[CHAR_CREATE_REQUEST_BYTES]) {
    g_seen->sent.emplace_back(record, record + CHAR_CREATE_REQUEST_BYTES);
  };
  // A false answer past the last summary is how the caller learns where the list ends.
  h.summaryByIndex = [](uint32_t index, void *out) {
    if (index >= g_seen->summaries.size())
      return false;
    *(GcCharacterSummary *)out = g_seen->summaries[index];
    return true;
  };
  h.selectCharacter = [](const char16_t *name) { g_seen->played.push_back(name); };
  // The professions test depends on this value: a notice whose first word is 77 counts as ours,
  // one with 12 does not.
  h.createValue = [] { return 77u; };
  h.playSound = [](uint32_t) {};
  h.netWait = [](uint32_t parent, int32_t code) {
    return FrameCreate(parent, 0, code, FrameDefProc, nullptr, nullptr);
  };
  h.refusedBox = [](uint32_t parent, int32_t code, uint32_t error, const char16_t *name) {
    // The string is built by narrowing each 16-bit character, which is exact for ASCII names such
    // as Mira.
    g_seen->calls.push_back("refused " + std::to_string(error) + " " +
                            std::string(name, name + StrLen(name)));
    return FrameCreate(parent, 0, code, FrameDefProc, nullptr, nullptr);
  };
  h.resultBox = [](uint32_t parent, int32_t code, uint32_t kind, uint32_t result) {
    g_seen->calls.push_back("result " + std::to_string(kind) + " " + std::to_string(result));
    return FrameCreate(parent, 0, code, FrameDefProc, nullptr, nullptr);
  };
  return h;
}

GcCharacterSummary Summary(const char16_t *name, uint32_t state = 0) {
  GcCharacterSummary s = {};
  s.state = state;
  StrCopy(s.name, name, 20);
  return s;
}

// Holds the rig, the fakes and one open window at a time. The parent and scene exist before any
// test body; the window appears only with Open, which the helpers below it rely on.
class CharCreateWinTest : public testing::Test {
protected:
  void SetUp() override {
    // Comes first because the services and host functions installed further down read the log
    // through g_seen.
    g_seen = &m_seen;
    UiCtlTestStartPrefs(m_scratch.Path("prefs.ini"));
    UiRigOptions options = FrameRigOptions();
    // The start hook receives only the rig, so it hands the property context over through a static
    // member. The rig is built before that member is read below.
    options.start = [](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_eventProps = PropContextGet();
    };
    m_rig = std::make_unique<UiRig>(options);
    m_savedProps = PropContextGet();
    // The test code runs under the context captured in the start hook; the previous one is kept
    // for TearDown to restore.
    PropContextSet(s_eventProps);
    m_host = FakeHost();
    CharCreateWinSetHost(&m_host);
    CharCreateServices services = {};
    services.timeGetMs = [] { return g_seen->now; };
    // Requests go nowhere, so a change that asks the server stays unanswered. The time-limit test
    // is built on this.
    services.charCreateRequest = [](uint32_t, uint32_t) {};
    services.setEquipColor = [](uint32_t, uint32_t) {};
    services.prefSetFlag = [](uint32_t, uint32_t) {};
    services.setMusic = [](int32_t, int32_t) {};
    CharCreateSetServices(&services);
    m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {1024, 768});
    m_scene = FrameCreate(0, 0, 2, SceneProc, nullptr, nullptr);
    // Starts each test with an empty stored order, so only a test that writes one sees existing
    // bytes.
    CharSelectWriteOrderPref(TArray<uint8_t>());
  }
  // Takes things down in roughly the reverse order of SetUp. The frames are destroyed and the rig
  // stepped once while the host and services are still installed; only then are those cleared, the
  // property context restored and the rig released.
  void TearDown() override {
    FrameDestroy(m_parent);
    FrameDestroy(m_scene);
    m_rig->Step(16);
    CharCreateSetServices(nullptr);
    CharCreateWinSetHost(nullptr);
    PropContextSet(m_savedProps);
    m_rig.reset();
    UiCtlTestStopPrefs();
  }

  // Creates the window under code 3, which ParentProc filters on, and hands it the fake scene. The
  // size matches the parent's, and one step lets the first messages run before the test looks.
  uint32_t Open(bool pvp = false) {
    CharCreateWinCreate create = {pvp ? 1u : 0u, m_scene};
    m_win = FrameCreate(m_parent, 0x80, 3, CharCreateWinProc, &create, nullptr);
    FrameSetRect(m_win, {0, 0}, {1024, 768});
    Step(0);
    return m_win;
  }
  // The string table advances by a fixed 16 whatever ms is, so Step(0) still moves it. The
  // property context is set again afterwards, so that code following a step runs under the
  // captured one.
  void Step(uint32_t ms) {
    m_table.Update(16);
    m_rig->Step(ms);
    PropContextSet(s_eventProps);
  }
  uint32_t Child(int32_t code) const { return FrameGetChild(m_win, code); }
  bool Shown(int32_t code) const { return Child(code) && FrameIsShown(Child(code)); }
  // Sends the window notification 6 from the child directly. No mouse input is involved, so the
  // child needs no position on screen, unlike with ClickOn.
  void Press(int32_t code) {
    FrameNotifyParent(Child(code), 6, nullptr, nullptr);
  }
  // Jumps straight to a state through the context, without passing the pages between. Needs Open
  // first, since the context comes from a page.
  void GoTo(uint32_t state) {
    m_seen.context->SetState(state);
    Step(0);
  }
  // A left click in the middle of the frame, through the platform's input.
  void ClickOn(uint32_t frame) {
    // Steps first so that rectangles set just before are in effect when the visible one is read.
    Step(16);
    FrameRect r = {};
    FrameGetVisibleRect(&r, frame);
    FramePoint screen = {};
    FrameGetScreenSize(&screen);
    // An empty rectangle has no middle to click. The assertion ends this helper only; the calling
    // test goes on and fails at the end.
    ASSERT_GT(r.x1, r.x0);
    // The click position is a fraction of the screen: a frame from 256 to 512 on a screen 1024
    // wide gives 384 / 1024 = 0.375.
    m_rig->ClickUi(0, (r.x0 + r.x1) / 2 / screen.x, (r.y0 + r.y1) / 2 / screen.y);
    Step(16);
  }
  uint32_t Query(uint32_t msg) {
    // Starts at a value that is neither yes nor no, so a query nobody answers cannot pass for 0 or
    // 1.
    uint32_t out = 99;
    FrameSendMessage(m_win, msg, nullptr, &out);
    return out;
  }
  // Plays the server's message that the character was made. A test can pass another byte count to
  // claim a summary of a different size than the eight bytes filled in here.
  void Accept(uint32_t summaryBytes = 8) {
    uint8_t summary[80] = {1, 2, 3, 4, 5, 6, 7, 8};
    MissionCliNewCharacterNotice notice = {{1, 2, 3, 4}, u"Mira", 877, summaryBytes, summary};
    FrameBroadcastMessage(UI_MSG_MISSION_NEW_CHARACTER, &notice, nullptr);
  }
  void PlayResult(uint32_t result) {
    // A login-client result as it reaches the frames: re-broadcast.
    uint8_t data[4 + 2 * GC_CHARACTER_CHARS] = {};
    // The result is the first four bytes, low byte first; the name field after it stays zero.
    BytePutLe32(data, result);
    // Posting only queues the event. The step after it delivers it, so the caller can check the
    // outcome at once.
    ASSERT_TRUE(EventPostNetwork(m_rig->Context(), 0, GC_KIND_PLAY_CHARACTER, data, sizeof(data)));
    Step(16);
  }

  static inline PropContext *s_eventProps = nullptr;
  ScratchFolder m_scratch;
  UiStringTable m_table;
  PropContext *m_savedProps = nullptr;
  std::unique_ptr<UiRig> m_rig;
  Seen m_seen;
  CharCreateWinHost m_host = {};
  uint32_t m_parent = 0, m_scene = 0, m_win = 0;
};

// Walks all the states with Next and checks every child in each against a table, then walks back.
// The chapter page must keep its frame id, which shows that leaving a page hides it instead of
// destroying it.
TEST_F(CharCreateWinTest, EachStateShowsItsChildrenAndKeepsHiddenPages) {
  Open();
  // Rows by child code: the states in which each is shown.
  const uint32_t shownIn[CHAR_CREATE_CHILDREN] = {1u << 3, 1u << 4, 1u << 5, 1u << 0,
                                                  0x38,    1u << 4, 1u << 5, 1u << 1,
                                                  1u << 2, 0x3F,    1u << 0, 1u << 5,
                                                  0x1F,    0x3E,    0x3F};
  // The doll exists from the start, before its states come.
  EXPECT_NE(Child(CHAR_CREATE_CHILD_DOLL), 0u);
  uint32_t chapterPage = Child(CHAR_CREATE_CHILD_CHAPTER);
  for (uint32_t state = 0; state < CREATE_STATES; ++state) {
    SCOPED_TRACE(testing::Message() << "state " << state);
    // The window opens in state 0, so the first pass presses nothing.
    if (state)
      Press(CHAR_CREATE_CHILD_NEXT);
    Step(0);
    ASSERT_EQ(m_seen.context->GetCreateState(), state);
    for (int32_t code = 0; code < CHAR_CREATE_CHILDREN; ++code)
      EXPECT_EQ(Shown(code), ((shownIn[code] >> state) & 1) != 0) << "child " << code;
  }
  // Next does nothing on the last page; Back walks to the first page, the
  // same one as before.
  Press(CHAR_CREATE_CHILD_NEXT);
  EXPECT_EQ(m_seen.context->GetCreateState(), (uint32_t)CR_STATE_NAME);
  // One press more than the five needed from state 5, so Back on the first page is covered too.
  for (int i = 0; i < 6; ++i)
    Press(CHAR_CREATE_CHILD_PREV);
  EXPECT_EQ(m_seen.context->GetCreateState(), (uint32_t)CR_STATE_CHAPTER_SELECTION);
  EXPECT_EQ(Child(CHAR_CREATE_CHILD_CHAPTER), chapterPage);
  EXPECT_TRUE(Shown(CHAR_CREATE_CHILD_CHAPTER));
}

TEST_F(CharCreateWinTest, TheStateBarsLastTabJumpsToTheNamePage) {
  Open();
  uint32_t bar = Child(CHAR_CREATE_CHILD_STATE);
  ASSERT_NE(bar, 0u);
  // Where the form would put them: the title above, the bar at the bottom.
  FrameSetRect(Child(CHAR_CREATE_CHILD_TITLE), {0, 0}, {1024, 40});
  FrameSetRect(bar, {0, 700}, {1024, 40});
  // Drops the modes set while opening, so the checks below see only what the clicks cause.
  m_seen.cameraModes.clear();
  uint32_t tab = FrameGetChild(bar, 5);
  ASSERT_NE(tab, 0u);
  ClickOn(tab);
  EXPECT_EQ(m_seen.context->GetCreateState(), (uint32_t)CR_STATE_NAME);
  EXPECT_TRUE(Shown(CHAR_CREATE_CHILD_NAME));
  EXPECT_FALSE(Shown(CHAR_CREATE_CHILD_CHAPTER));
  // The camera goes to the whole figure and stays there on the way back.
  ASSERT_FALSE(m_seen.cameraModes.empty());
  EXPECT_EQ(m_seen.cameraModes.back(), 3u);
  ClickOn(FrameGetChild(bar, 0));
  EXPECT_EQ(m_seen.context->GetCreateState(), 0u);
  EXPECT_EQ(m_seen.cameraModes.back(), 3u);
}

// The body state's own pages, as the running client makes them: the slider,
// its marker strip and the dye pickers come up and stay through Back.
TEST_F(CharCreateWinTest, TheBodyStateBringsUpItsSliderAndDyePickers) {
  // Only these two pages become the real ones. The others stay with PageProc, which the test still
  // needs to get the context.
  m_host.pages[CHAR_CREATE_CHILD_BODY_SCALE] = CrBodyScaleProc;
  m_host.pages[CHAR_CREATE_CHILD_ITEM_COLOR] = CrItemColorProc;
  CharCreateWinSetHost(&m_host);
  Open();
  // Four presses lead from state 0 to the body state.
  for (int i = 0; i < 4; ++i)
    Press(CHAR_CREATE_CHILD_NEXT);
  Step(16);
  ASSERT_EQ(m_seen.context->GetCreateState(), (uint32_t)CR_STATE_BODY);
  uint32_t body = Child(CHAR_CREATE_CHILD_BODY_SCALE);
  ASSERT_TRUE(Shown(CHAR_CREATE_CHILD_BODY_SCALE));
  EXPECT_NE(FrameGetChild(body, CR_BODY_CHILD_SLIDER), 0u);
  EXPECT_NE(FrameGetChild(body, CR_BODY_CHILD_MARKER), 0u);
  ASSERT_TRUE(Shown(CHAR_CREATE_CHILD_ITEM_COLOR));
  EXPECT_NE(FrameGetChild(Child(CHAR_CREATE_CHILD_ITEM_COLOR), CR_DYE_CHILD_PICKER_FIRST), 0u);
  Press(CHAR_CREATE_CHILD_PREV);
  Step(16);
  EXPECT_FALSE(Shown(CHAR_CREATE_CHILD_BODY_SCALE));
  // The same frame id as before Back, so the page was hidden and not rebuilt.
  EXPECT_EQ(Child(CHAR_CREATE_CHILD_BODY_SCALE), body);
}

// The first word of the notice says whom it is about, the second is the profession. The one for 12
// leaves the starting profession 1 in place; the one for 77, the fake host's createValue, changes
// it to 7.
TEST_F(CharCreateWinTest, ProfessionNoticesOfOtherAgentsAreIgnored) {
  Open();
  uint32_t other[3] = {12, 7, 0}, ours[3] = {77, 7, 0};
  FrameBroadcastMessage(0x1000004e, other, nullptr);
  EXPECT_EQ(m_seen.context->GetProfession(), 1u);
  FrameBroadcastMessage(0x1000004e, ours, nullptr);
  EXPECT_EQ(m_seen.context->GetProfession(), 7u);
}

// The record of mission message 138 against Python's struct.
TEST_F(CharCreateWinTest, TheCreateRecordMatchesPythonsStruct) {
  // Without an interpreter there is nothing to compare with, so the test is skipped and not
  // failed.
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  const struct {
    const char16_t *name;
    uint32_t word;
    const char *python;
  } cases[] = {
      {u"Mira", 0x12345678, "'Mira'"},
      {u"\u00c9l\u00e9onore Longname Xy", 0xFFFFFFFF, "'\\u00c9l\\u00e9onore Longname Xy'"},
      {u"", 0, "''"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.python);
    uint8_t record[CHAR_CREATE_REQUEST_BYTES];
    CharCreateEncodeRequest(c.name, c.word, record);
    std::vector<std::string> out = PythonRunShared(
        std::string("import struct\nname = ") + c.python +
        "\nprint(struct.pack('<40sII', name.encode('utf-16-le').ljust(40, b'\\0'), " +
        std::to_string(c.word) + ", 0).hex())\n");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(HexBytes(record, sizeof(record)), out[0]);
  }
}

// The deleted Ann does not count, so Zoe has position 1 and Bea position 2. The stored {2, 1}
// reads Bea, Zoe; the scene's slot 3 becomes byte 4 and goes between them, giving {2, 4, 1}.
TEST_F(CharCreateWinTest, CreateStoresTheSlotOrderAndSendsTheRecord) {
  Open();
  // Bea (first byte 2) sorts before Mira, Zoe (byte 1) after; Ann is deleted.
  m_seen.summaries = {Summary(u"Zoe"), Summary(u"Ann", GC_SUMMARY_DELETED), Summary(u"Bea")};
  TArray<uint8_t> stored;
  stored.Add(2);
  stored.Add(1);
  CharSelectWriteOrderPref(stored);
  GoTo(CR_STATE_NAME);
  Press(CHAR_CREATE_CHILD_CREATE);
  ASSERT_EQ(m_seen.sent.size(), 1u);
  uint8_t expected[CHAR_CREATE_REQUEST_BYTES];
  // The record is the name from the name page plus the context's appearance word, both taken when
  // Create is pressed.
  CharCreateEncodeRequest(u"Mira", m_seen.context->GetAppearance(), expected);
  EXPECT_EQ(m_seen.sent[0], std::vector<uint8_t>(expected, expected + sizeof(expected)));
  TArray<uint8_t> order;
  CharSelectReadOrderPref(&order);
  EXPECT_EQ(std::vector<uint8_t>(order.Ptr(), order.Term()), (std::vector<uint8_t>{2, 4, 1}));
  // The wizard waits for the answer.
  EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_PREV)));
}

// The box's first notification stands for retry. It must send again without a second press of
// Create, and the bytes must equal those of the first request.
TEST_F(CharCreateWinTest, ARefusalQuotesTheNameAndRetryResendsTheSameRecord) {
  Open();
  GoTo(CR_STATE_NAME);
  Press(CHAR_CREATE_CHILD_CREATE);
  uint32_t code = 29;
  FrameBroadcastMessage(UI_MSG_MISSION_CHAR_CREATE_ERROR, &code, nullptr);
  ASSERT_EQ(m_seen.calls, std::vector<std::string>{"refused 29 Mira"});
  // The refusal ends the wait, so the wizard can be used again while the box is up.
  EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_PREV)));
  FrameNotifyParent(Child(CHAR_CREATE_CHILD_REFUSED), UI_ERROR_NOTIFY_FIRST, nullptr, nullptr);
  ASSERT_EQ(m_seen.sent.size(), 2u);
  EXPECT_EQ(m_seen.sent[0], m_seen.sent[1]);
}

TEST_F(CharCreateWinTest, TheDefaultRefusalBoxQuotesTheName) {
  Open();
  GoTo(CR_STATE_NAME);
  CharCreateWinHost host = m_host;
  // With no refusedBox in the host the window builds its own error box, whose text can be read
  // back.
  host.refusedBox = nullptr;
  CharCreateWinSetHost(&host);
  for (uint32_t code : {25u, 29u, 31u}) {
    SCOPED_TRACE(code);
    FrameBroadcastMessage(UI_MSG_MISSION_CHAR_CREATE_ERROR, &code, nullptr);
    uint32_t box = Child(CHAR_CREATE_CHILD_REFUSED);
    ASSERT_NE(box, 0u);
    const char16_t *text = UiErrorBoxGetText(box);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::u16string(text).find(u"Mira"), std::u16string::npos);
    // Removes the box and steps, so that the next code's box is a new one under the same child
    // code.
    FrameDestroy(box);
    Step(0);
  }
}

// Follows a creation to its end. Pressing Create does not yet count as finishing; the server's
// notice does, and it also selects the new character and puts up the wait. The play result then
// ends finishing and sends the parent the record.
TEST_F(CharCreateWinTest, FinishingAnswersOneUntilThePlayResult) {
  Open();
  GoTo(CR_STATE_NAME);
  Press(CHAR_CREATE_CHILD_CREATE);
  EXPECT_EQ(Query(CHAR_CREATE_MSG_IS_FINISHING), 0u);
  Accept();
  EXPECT_EQ(Query(CHAR_CREATE_MSG_IS_FINISHING), 1u);
  EXPECT_EQ(m_seen.played, std::vector<std::u16string>{u"Mira"});
  EXPECT_NE(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
  EXPECT_TRUE(m_seen.context->m_finished);
  PlayResult(0);
  EXPECT_EQ(Query(CHAR_CREATE_MSG_IS_FINISHING), 0u);
  ASSERT_EQ(m_seen.notes, std::vector<uint32_t>{CHAR_CREATE_NOTIFY_CREATED});
  EXPECT_EQ(m_seen.createdName, u"Mira");
  EXPECT_EQ(m_seen.created.summaryBytes, 8u);
  // The notice gives the id as the words 1, 2, 3, 4. Byte 4 is the low byte of the second word,
  // hence 2.
  EXPECT_EQ(m_seen.created.guid[4], 2u);
  // The wait frame is gone only after a step, so it is checked last.
  Step(0);
  EXPECT_EQ(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
}

// Result 1 tells the parent to give up and shows no box. Result 7 shows the result box with kind
// 35 and tells the parent nothing. Finishing ends both ways.
TEST_F(CharCreateWinTest, APlayResultOtherThanSuccessGivesUpOrShowsTheError) {
  const struct {
    uint32_t result;
    std::vector<uint32_t> notes;
    std::vector<std::string> calls;
  } cases[] = {{1, {CHAR_CREATE_NOTIFY_GIVE_UP}, {}}, {7, {}, {"result 35 7"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.result);
    m_seen.notes.clear();
    m_seen.calls.clear();
    // Each case gets a window of its own, and the previous one is destroyed and stepped away first
    // because both use child code 3. Create need not be pressed: the notice alone starts
    // finishing.
    Open();
    Accept();
    PlayResult(c.result);
    EXPECT_EQ(m_seen.notes, c.notes);
    EXPECT_EQ(m_seen.calls, c.calls);
    EXPECT_EQ(Query(CHAR_CREATE_MSG_IS_FINISHING), 0u);
    FrameDestroy(m_win);
    Step(0);
  }
}

// A summary the record cannot hold is a refusal, not an assertion.
TEST_F(CharCreateWinTest, AnOversizedSummaryIsRefused) {
  Open();
  Accept(NET_CHARACTER_SUMMARY_MAX + 1);
  EXPECT_EQ(Query(CHAR_CREATE_MSG_IS_FINISHING), 0u);
  EXPECT_EQ(m_seen.calls.size(), 1u);
  EXPECT_TRUE(m_seen.played.empty());
  EXPECT_FALSE(m_seen.context->m_finished);
}

TEST_F(CharCreateWinTest, CreateFollowsReadinessAgainAfterAnUnansweredRequest) {
  m_seen.now = 1000;
  Open();
  GoTo(CR_STATE_NAME);
  m_seen.context->SetNameAccepted(true);
  Step(0);
  EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
  // Changing the chapter sends a request, and while it is open Create stays disabled even though
  // the name is accepted.
  m_seen.context->SetChapter(1);  // the server never answers
  Step(0);
  EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
  // One millisecond before the limit the button is still disabled; the next one, exactly at the
  // limit, enables it again.
  m_seen.now += CR_REQUEST_TIME_LIMIT_MS - 1;
  Step(16);
  EXPECT_FALSE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
  m_seen.now += 1;
  Step(16);
  EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_CREATE)));
}

// Both paths matter: the query lets others ask later, and the notification tells the parent at
// once, exactly one time.
TEST_F(CharCreateWinTest, CancelAnswersTheQueryAndTellsTheParent) {
  Open();
  EXPECT_EQ(Query(CHAR_CREATE_MSG_IS_CANCELLED), 0u);
  Press(CHAR_CREATE_CHILD_CANCEL);
  EXPECT_EQ(Query(CHAR_CREATE_MSG_IS_CANCELLED), 1u);
  EXPECT_EQ(m_seen.notes, std::vector<uint32_t>{CHAR_CREATE_NOTIFY_CANCELLED});
}

// ---- The stored order after a new character ---------------------------------------

TEST(CharCreateSlotOrder, TheNewByteGoesWhereTheNameSorts) {
  const struct {
    const char *what;
    std::vector<uint8_t> stored;
    std::vector<const char16_t *> kept;
    uint32_t slot;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"no characters", {}, {}, 4, {5}},
      {"before and after", {2, 1}, {u"Zoe", u"Bea"}, 3, {2, 4, 1}},
      {"first in name order", {1, 2}, {u"Nia", u"Oda"}, 2, {3, 1, 2}},
      {"last in name order", {2, 1}, {u"Abe", u"Cid"}, 0, {2, 1, 1}},
      // One byte short: the missing position is the smallest free one.
      {"short order repaired", {2}, {u"Abe", u"Cid"}, 2, {2, 1, 3}},
      // Out of range and repeated bytes are repaired as the list does.
      {"damaged order repaired", {9, 9}, {u"Abe", u"Cid"}, 2, {1, 2, 3}},
      {"bytes past the characters dropped", {1, 2, 7, 8}, {u"Abe", u"Cid"}, 2, {1, 2, 3}},
      {"code-unit order", {1, 2}, {u"a", u"B"}, 5, {1, 6, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TArray<uint8_t> out;
    ASSERT_TRUE(CharCreateBuildSlotOrder(c.stored.data(), (uint32_t)c.stored.size(),
                                         c.kept.data(), (uint32_t)c.kept.size(), u"Mira", c.slot,
                                         &out));
    EXPECT_EQ(std::vector<uint8_t>(out.Ptr(), out.Term()), c.expected);
  }
}

// A slot without a byte value leaves the order alone instead of writing a
// zero that would end the stored string.
TEST(CharCreateSlotOrder, ASlotWithoutAByteLeavesTheOrder) {
  const char16_t *kept[] = {u"Bea"};
  const uint8_t stored[] = {1};
  for (uint32_t slot : {(uint32_t)-1, 255u, 1000u}) {
    TArray<uint8_t> out;
    out.Add(42);
    EXPECT_FALSE(CharCreateBuildSlotOrder(stored, 1, kept, 1, u"Mira", slot, &out)) << slot;
    EXPECT_EQ(out.Count(), 1u);
  }
  TArray<uint8_t> out;
  EXPECT_TRUE(CharCreateBuildSlotOrder(stored, 1, kept, 1, u"Mira", 254, &out));
  EXPECT_EQ(out[1], 255u);
}

}  // namespace
