/*
 * Drives the real mission select window from outside and checks what it reports. A parent frame
 * stands in for the party window: its procedure appends answer notifications to g_answers, the
 * list the tests read back. The fixture collects up to three named missions and opens windows on
 * them; a test then works the list, drop list and buttons and compares the stored answers. Since
 * g_answers is shared, a test that accepts in a loop clears it after each round, or its count of
 * one would fail.
 */
#include "yv/ui/game/gmmissionsel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/ctltext.h"
#include "yv/const/const.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"

namespace {

// At file scope because AskerProc is a plain function and has no fixture to write to.
std::vector<GmSelectMissionAnswer> g_answers;

// The party window's part: it keeps the answers.
int32_t AskerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The answer is copied by value, so a test can still read it once the window that sent it is
  // gone.
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param) {
    auto *rec = (const FrameNotifyRec *)param;
    if (rec->notifyId == GM_SELECT_MISSION_NOTIFY_ANSWER && rec->a)
      g_answers.push_back(*(const GmSelectMissionAnswer *)rec->a);
  }
  return FrameDefProc(hdr, param, extra);
}

// The drop list puts its random entry at index 0, so index n there is FOES[n - 1]: index 2 is
// value 502 with description 911. The values run without a gap, which lets a test check them as a
// range.
const GmFoeOption FOES[] = {{501, 900, 910}, {502, 901, 911}, {503, 902, 912}};

class GmSelectMissionTest : public GmCtlCardTest {
protected:
  void SetUp() override {
    GmCtlCardTest::SetUp();
    g_answers.clear();
    m_asker = FrameCreate(m_parent, 0, 20, AskerProc, nullptr, nullptr);
    FrameSetRect(m_asker, {0, 0}, {800, 600});
    // Missions with names, in the order the party window lists them.
    for (uint32_t id = 1; id < MISSIONS && m_missions.size() < 3; ++id)
      if (ConstMissionGetClientData(id)->words[29])
        m_missions.push_back(id);
  }
  // The asker goes before the base fixture is torn down, as it was created inside that fixture's
  // m_parent.
  void TearDown() override {
    FrameDestroy(m_asker);
    GmCtlCardTest::TearDown();
  }
  // The request holds only pointers to the caller's vector and to FOES, so the vector must outlive
  // the window's use of it; m_request is a member so that it outlives this call too.
  uint32_t Open(const std::vector<uint32_t> &missions, uint32_t foeCount = 3) {
    m_request = {missions.data(), (uint32_t)missions.size(), FOES, foeCount};
    const uint32_t window = FrameCreate(m_asker, 0, 42, GmSelectMissionProc, &m_request, nullptr);
    FrameSetRect(window, {50, 50}, {500, 450});
    Steps();
    return window;
  }
  static uint32_t Child(uint32_t window, int32_t code) { return FrameGetChild(window, code); }
  // Tests look at g_answers straight after this call, without Steps, so they rely on the window
  // answering and closing within the click.
  static void Accept(uint32_t window) {
    CtlBtnClick(Child(window, GM_SELECT_MISSION_CHILD_ACCEPT));
  }
  static uint32_t FoeDrop(uint32_t window) {
    return FrameGetChild(Child(window, GM_SELECT_MISSION_CHILD_FOES), GM_FOE_CHILD_DROP_LIST);
  }
  std::u16string FoeMissionName(uint32_t window) {
    TArray<char16_t> coded;
    CtlTextGetCodedText(
        FrameGetChild(Child(window, GM_SELECT_MISSION_CHILD_FOES), GM_FOE_CHILD_MISSION), &coded);
    return coded.Count() ? coded.Ptr() : u"";
  }

  uint32_t m_asker = 0;
  std::vector<uint32_t> m_missions;
  GmSelectMissionRequest m_request = {};
};

// With the random entries chosen, the answer names one of the listed
// missions (never 0) and the value of one of the foe options; over many
// seeds every mission and option turns up.
TEST_F(GmSelectMissionTest, RandomAnswersAreListedOnes) {
  ASSERT_EQ(m_missions.size(), 3u);
  std::vector<uint32_t> missionsSeen, valuesSeen;
  // The seeds are fixed, so a run can be repeated. With three even choices, 40 draws would miss a
  // given one about once in ten million.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    // Seeded before the window exists, so draws made while opening and draws made while accepting
    // both follow the seed.
    RandomSeed(seed, seed * 7 + 1);
    const uint32_t window = Open(m_missions);
    // 99 is neither expected nor 0, so a call that left it untouched would fail the check below.
    uint32_t selected = 99;
    ASSERT_TRUE(CtlFrameListGetSelection(GmSelectMissionGetList(window), &selected));
    EXPECT_EQ(selected, 0u);  // the random entry comes first and is chosen
    EXPECT_EQ(CtlDropListGetSelection(FoeDrop(window)), 0);
    Accept(window);
    EXPECT_FALSE(FrameIsValid(window));
    ASSERT_EQ(g_answers.size(), 1u);
    const GmSelectMissionAnswer a = g_answers[0];
    g_answers.clear();
    // The listed ids start at 1, so finding the answer among them also rules out 0.
    EXPECT_NE(std::find(m_missions.begin(), m_missions.end(), a.mission), m_missions.end());
    EXPECT_TRUE(a.foeValue >= 501 && a.foeValue <= 503) << a.foeValue;
    missionsSeen.push_back(a.mission);
    valuesSeen.push_back(a.foeValue);
  }
  for (uint32_t m : m_missions)
    EXPECT_NE(std::find(missionsSeen.begin(), missionsSeen.end(), m), missionsSeen.end());
  for (const GmFoeOption &o : FOES)
    EXPECT_NE(std::find(valuesSeen.begin(), valuesSeen.end(), o.value), valuesSeen.end());
}

// A chosen entry and option are answered as they are; the foe panel's name
// line follows the list.
TEST_F(GmSelectMissionTest, ChosenEntriesAreAnswered) {
  const uint32_t window = Open(m_missions);
  // The random entry was chosen as it was added.
  EXPECT_EQ(FoeMissionName(window), std::u16string(TextEncodeId(841)));
  const uint32_t list = GmSelectMissionGetList(window);
  CtlFrameListSelectItem(list, m_missions[1]);
  EXPECT_EQ(FoeMissionName(window),
            std::u16string(TextEncodeId(ConstMissionGetClientData(m_missions[1])->words[29])));
  // Back to item code 0, to see that the name line also returns to the random text.
  CtlFrameListSelectItem(list, 0);
  EXPECT_EQ(FoeMissionName(window), std::u16string(TextEncodeId(841)));
  CtlFrameListSelectItem(list, m_missions[2]);
  // The description follows the drop list, 839 for its random entry.
  const uint32_t page = FrameGetChild(
      FrameGetChild(FrameGetChild(Child(window, GM_SELECT_MISSION_CHILD_FOES),
                                  GM_FOE_CHILD_DESCRIPTION),
                    CTL_VIEW_CHILD_CONTENT),
      0);
  TArray<char16_t> coded;
  FrameSendMessage(page, CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
  EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(839)));
  CtlDropListSetSelection(FoeDrop(window), 2);
  // The selection notice is sent by hand with the same index, so the foe panel handles it as a
  // pick from its drop list.
  FrameNotifyParent(FoeDrop(window), CTL_DROPLIST_NOTIFY_SELECT, (void *)(uintptr_t)2, nullptr);
  FrameSendMessage(page, CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
  EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(911)));
  Accept(window);
  ASSERT_EQ(g_answers.size(), 1u);
  EXPECT_EQ(g_answers[0].mission, m_missions[2]);
  EXPECT_EQ(g_answers[0].foeValue, 502u);
}

// One mission still gives two entries, and both answer that mission.
TEST_F(GmSelectMissionTest, OneMissionTwoEntries) {
  const std::vector<uint32_t> one = {m_missions[0]};
  // The first round leaves the choice to a draw from a list of one, the second names the mission;
  // accepting closes the window, so each round opens its own.
  for (uint32_t code : {0u, m_missions[0]}) {
    SCOPED_TRACE(code);
    const uint32_t window = Open(one);
    const uint32_t list = GmSelectMissionGetList(window);
    uint32_t entries = 0;
    for (uint32_t e = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); e;
         e = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, e))
      ++entries;
    EXPECT_EQ(entries, 2u);
    CtlFrameListSelectItem(list, code);
    Accept(window);
    ASSERT_EQ(g_answers.size(), 1u);
    EXPECT_EQ(g_answers[0].mission, m_missions[0]);
    g_answers.clear();
  }
}

// A double click on an entry accepts with its mission at once; cancel
// closes without an answer.
TEST_F(GmSelectMissionTest, DoubleClickAcceptsAndCancelDoesNot) {
  uint32_t window = Open(m_missions);
  CtlBtnClick(Child(window, GM_SELECT_MISSION_CHILD_CANCEL));
  EXPECT_FALSE(FrameIsValid(window));
  EXPECT_TRUE(g_answers.empty());

  window = Open(m_missions);
  const uint32_t entry = CtlFrameListGetItemFrameId(GmSelectMissionGetList(window), m_missions[0]);
  ASSERT_TRUE(entry);
  FramePoint size = {}, at = {}, root = {};
  // The entry's centre is converted to root coordinates, divided by the root's size and turned
  // into pixels. In a root 800 by 600, a centre at (200, 150) gives the fractions 0.25 and 0.25.
  FrameGetPlacement(entry, nullptr, &size, nullptr, nullptr);
  FrameConvertPoint(&at, entry, {size.x / 2, size.y / 2}, 0);
  FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
  const WinPoint p = m_rig->UiToPixel(at.x / root.x, at.y / root.y);
  m_rig->Click(0, p.x, p.y);
  Steps();
  uint32_t selected = 0;
  EXPECT_TRUE(CtlFrameListGetSelection(GmSelectMissionGetList(window), &selected));
  EXPECT_EQ(selected, m_missions[0]);
  EXPECT_TRUE(g_answers.empty());
  // This press, marked true, is the second half of the double click; the single click above only
  // selected the entry.
  m_rig->ButtonDown(0, p.x, p.y, true);
  m_rig->ButtonUp(0, p.x, p.y);
  Steps();
  EXPECT_FALSE(FrameIsValid(window));
  ASSERT_EQ(g_answers.size(), 1u);
  EXPECT_EQ(g_answers[0].mission, m_missions[0]);
}

// Missions beyond the table are left out; with none left, or without foe
// options, no window stays open.
TEST_F(GmSelectMissionTest, ListsWithNothingToChooseOpenNoWindow) {
  // MISSIONS is the first id past the table, as SetUp's loop bound shows, and 0xffffffff is the
  // largest id there can be.
  const std::vector<uint32_t> mixed = {MISSIONS, m_missions[0], 0xffffffff};
  uint32_t window = Open(mixed);
  const uint32_t list = GmSelectMissionGetList(window);
  EXPECT_TRUE(CtlFrameListGetItemFrameId(list, m_missions[0]));
  EXPECT_FALSE(CtlFrameListGetItemFrameId(list, MISSIONS));
  FrameDestroy(window);
  for (const auto &[missions, foes] :
       {std::pair<std::vector<uint32_t>, uint32_t>{{MISSIONS}, 3}, {{}, 3}, {{m_missions[0]}, 0}}) {
    window = Open(missions, foes);
    // Open has already run the steps once; a second run leaves room for a window that closes late.
    Steps();
    EXPECT_FALSE(FrameIsValid(window));
  }
  EXPECT_TRUE(g_answers.empty());
}

}  // namespace
