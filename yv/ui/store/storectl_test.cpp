#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frkey.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/store/store.h"

namespace {

std::vector<std::string> s_calls;

int32_t RecordingParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param &&
      ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
    const auto *rec = (const FrameNotifyRec *)param;
    s_calls.push_back("notify " + std::to_string(rec->childCode) + " " +
                      std::to_string(rec->notifyId));
  }
  return FrameDefProc(hdr, param, extra);
}

class StoreCtlTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_calls.clear();
    StoreServices fake = {};
    fake.playSound = [](uint32_t fileId) { s_calls.push_back("sound " + std::to_string(fileId)); };
    m_store = StoreSetServices(&fake);
  }
  void TearDown() override {
    StoreSetServices(&m_store);
    UiCtlTest::TearDown();
  }
  StoreServices m_store = {};
};

TEST_F(StoreCtlTest, FilterKeepsMarkupBracketsOutOfFormFields) {
  const uint32_t edit = FrameCreate(m_parent, 0, 3, CtlEditProc, nullptr, nullptr);
  FrameSetRect(edit, {10, 10}, {300, 30});
  FrameAddClass(edit, StoreTextFilterProc, 0);
  FrameSetFocus(edit);
  Steps();
  // Characters reach the focus only while it holds the key that made them.
  for (char16_t c : std::u16string(u"<a>b<<c>d\u00e9>")) {
    m_rig->Key('Q', true);
    m_rig->Type(std::u16string(1, c));
    m_rig->Key('Q', false);
    Steps(1);
  }
  char16_t text[32] = {};
  CtlEditGetText(edit, 32, text);
  EXPECT_EQ(std::u16string(text), u"abcd\u00e9");
  FrameDestroy(edit);
}

TEST_F(StoreCtlTest, TotalsShowOptionalRowsOnlyForPositiveAmounts) {
  const uint32_t totals = FrameCreate(m_parent, 0, 4, StoreTotalsProc, nullptr, nullptr);
  FrameSetRect(totals, {0, 0}, {300, 200});
  struct Case {
    float amounts[5];  // words 4 to 8
    bool shown[5];     // rows 0 to 4
  };
  const Case cases[] = {
      {{12.5f, 0, 0, 0, 12.5f}, {false, false, true, false, true}},
      {{12.5f, 1, 2, 3, 18.5f}, {true, true, true, true, true}},
      {{0, -1, 0, 2, 0}, {false, false, true, true, true}},
  };
  for (const Case &c : cases) {
    uint32_t words[STORE_TOTALS_WORDS] = {};
    words[STORE_TOTALS_WORD_CURRENCY] = 3;
    memcpy(&words[4], c.amounts, sizeof(c.amounts));
    FrameSendMessage(totals, STORE_CTL_MSG_TOTALS, words, nullptr);
    for (int32_t row = 0; row < 5; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(FrameIsShown(FrameGetChild(totals, row)), c.shown[row]);
      EXPECT_EQ(FrameIsShown(FrameGetChild(totals, row + 5)), c.shown[row]) << "its label";
    }
  }
  Steps();
  FrameDestroy(totals);
}

TEST_F(StoreCtlTest, NoticeShowsTheErrorImageOnlyForAnError) {
  const uint32_t notice =
      FrameCreate(m_parent, 0, 5, StoreErrorNoticeProc, (void *)(uintptr_t)40000, nullptr);
  const uint32_t image = FrameGetChild(notice, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(CtlImageListGetIndex(image), -1) << "no image before the page says";
  TArray<char16_t> before;
  CtlTextGetCodedText(FrameGetChild(notice, 1), &before);
  for (uintptr_t flag : {1u, 0u, 7u, 0u}) {
    FrameSendMessage(notice, STORE_NOTICE_MSG_SET_ERROR, (void *)flag, nullptr);
    EXPECT_EQ(CtlImageListGetIndex(image), flag ? 3 : 1) << flag;
  }
  TArray<char16_t> after;
  CtlTextGetCodedText(FrameGetChild(notice, 1), &after);
  EXPECT_EQ(std::u16string(after.Ptr()), std::u16string(before.Ptr()));
  EXPECT_EQ(std::u16string(after.Ptr()), std::u16string(TextEncodeId(40000)));
  Steps();
  FrameDestroy(notice);
}

TEST_F(StoreCtlTest, TabButtonSelectsNotifiesAndClicks) {
  const uint32_t parent = FrameCreate(m_parent, 0, 6, RecordingParentProc, nullptr, nullptr);
  FrameSetRect(parent, {0, 0}, {400, 100});
  const uint32_t tab =
      FrameCreate(parent, 0x2000, 2, StoreTabButtonProc, (void *)TextEncodeId(5), nullptr);
  FrameSetRect(tab, {0, 0}, {200, 64});
  FrameSendMessage(tab, STORE_TAB_MSG_SELECT, nullptr, nullptr);
  EXPECT_EQ(s_calls, (std::vector<std::string>{"notify 2 6",
                                               "sound " + std::to_string(STORE_SOUND_CLICK)}));
  FrameSendMessage(tab, STORE_TAB_MSG_PULSE, (void *)1, nullptr);
  Steps(3);
  FrameSendMessage(tab, STORE_TAB_MSG_PULSE, nullptr, nullptr);
  Steps();
  FrameDestroy(parent);
}

}  // namespace

namespace {

TEST_F(StoreCtlTest, FlightEndsAtTheCartAndFadesAway) {
  StoreFlightValue value = {1001, 100, 400, 64, 48, 700, 50, 0, 16};
  const uint32_t flight = FrameCreate(m_parent, 0, 7, StoreFlyToCartProc, &value, nullptr);
  FramePoint pos, size;
  Steps(6);
  FrameGetPlacement(flight, &pos, &size, nullptr, nullptr);
  EXPECT_GT(pos.x, 100);
  EXPECT_LT(size.x, 64);
  EXPECT_GT(size.x, 16);
  for (int i = 0; i < 200 && FrameIsValid(flight); ++i) {
    FrameGetPlacement(flight, &pos, &size, nullptr, nullptr);
    Steps(1);
  }
  EXPECT_FALSE(FrameIsValid(flight)) << "faded out and gone";
  // Where it was last: at the cart, a full turn of the loop done; it stops
  // moving once 98 percent of the way.
  EXPECT_NEAR(size.x, 16, 1);
  EXPECT_NEAR(pos.x, 700, 10);
  EXPECT_NEAR(pos.y, 50, 10);
}

}  // namespace
