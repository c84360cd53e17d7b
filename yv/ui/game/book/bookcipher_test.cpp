// The cipher device: which drops it takes, the contents of the pending
// item, the swap that closes the device until the server's change, and
// the openness spring.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/rtl/array.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmdlview.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "yv/ui/game/book/bookalbum_internal.h"
#include "yv/ui/game/book/bookalbum_test.h"
#include "yv/ui/game/book/bookcipher_internal.h"

namespace {

using W = BookKindsWorld;

// The sequences the device's model was told to play.
std::vector<Ctl3dModelSequence> *s_played;
int32_t ModelSpy(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (s_played && hdr->msgId == CTL_3DMODEL_MSG_PLAY_SEQUENCE && param)
    s_played->push_back(*(const Ctl3dModelSequence *)param);
  return FrameDefProc(hdr, param, extra);
}

class BookCipherTest : public BookKindsTest {
protected:
  void SetUp() override {
    BookKindsTest::SetUp();
    s_played = &m_played;
    // Page items 701 (pages 1 to 3) and 702 (pages 4 to 6); 799 is none.
    m_kinds.itemDef = {{701, 700}, {702, 701}, {799, 999}};
  }
  void TearDown() override {
    s_played = nullptr;
    BookKindsTest::TearDown();
  }
  uint32_t OpenCipher() {
    Open(W::CIPHER);
    const uint32_t device = Pages();
    if (device && FrameHasClass(device, BookCipherProc))
      if (uint32_t model = FrameGetChild(device, CIPHER_CHILD_MODEL))
        FrameAddClass(model, ModelSpy, 0);
    return device;
  }
  BookCipherState State() {
    BookCipherState s = {};
    EXPECT_TRUE(BookCipherGetState(Pages(), &s));
    return s;
  }
  void Tick(float seconds) {
    FrameTickRec rec = {seconds, seconds, nullptr};
    Deliver(Pages(), FRAME_MSG_TICK, &rec);
  }
  // The page inside a host of the device.
  uint32_t Hosted(int32_t host) { return Path(Pages(), {host, 0}); }
  uint32_t ContentsList() {
    return CtlViewGetPage(FrameGetChild(Hosted(CIPHER_CHILD_CONTENTS), CIPHER_CONTENTS_CHILD_LIST));
  }
  std::vector<int32_t> Listed() {
    std::vector<int32_t> codes;
    for (uint32_t e = FrameGetRelative(ContentsList(), FRAME_RELATION_FIRST_CHILD, 0); e;
         e = FrameGetRelative(ContentsList(), FRAME_RELATION_NEXT_CHILD, e))
      codes.push_back(FrameGetCode(e));
    return codes;
  }
  std::u16string ContentsText() {
    Decode();
    TArray<char16_t> text;
    CtlTextMlGetText(FrameGetChild(Hosted(CIPHER_CHILD_CONTENTS), CIPHER_CONTENTS_CHILD_TEXT), &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }
  bool Shown(int32_t child) { return FrameIsShown(FrameGetChild(Pages(), child)); }
  // The contents choose a page, as their entries' marker or title does.
  void Choose(uint32_t page) {
    FrameNotifyParent(Hosted(CIPHER_CHILD_CONTENTS), CIPHER_NOTIFY_PICK, (void *)(uintptr_t)page,
                      nullptr);
  }
  // The server's item change of the book.
  void Changed(uint32_t mask) {
    m_kinds.mask[W::CIPHER] = mask;
    Ui(BOOK_UI_ITEM_CHANGED, {W::CIPHER});
  }

  std::vector<Ctl3dModelSequence> m_played;
};

TEST_F(BookCipherTest, TakesOnePageItemOfItsBookAtATime) {
  const uint32_t device = OpenCipher();
  ASSERT_TRUE(device);
  const struct {
    const char *what;
    uint32_t type, item;
    int32_t answer;
  } EMPTY[] = {
      {"a page item", INV_DRAG_ITEM, 701, BOOK_DROP_ACCEPT},
      {"no page of this book", INV_DRAG_ITEM, 799, 0},
      {"a page drag", INV_DRAG_BOOK_PAGE, 701, 0},
  };
  for (const auto &c : EMPTY) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DropAnswer(device, c.type, c.item), c.answer);
  }
  Drop(device, INV_DRAG_ITEM, 701);
  EXPECT_EQ(State().pendingItem, 701);
  EXPECT_EQ(DropAnswer(device, INV_DRAG_ITEM, 701), 0);  // already pending
  EXPECT_EQ(DropAnswer(device, INV_DRAG_ITEM, 702), (int32_t)BOOK_DROP_ACCEPT);
  Drop(device, INV_DRAG_ITEM, 702);
  EXPECT_EQ(State().pendingItem, 702);

  // With a page inserted every drop is refused.
  Changed(0x1);
  EXPECT_EQ(DropAnswer(device, INV_DRAG_ITEM, 702), 0);
  EXPECT_EQ(DropAnswer(device, INV_DRAG_ITEM, 701), 0);
}

TEST_F(BookCipherTest, ContentsListThePagesOfThePendingItem) {
  OpenCipher();
  EXPECT_TRUE(Shown(CIPHER_CHILD_CONTENTS));
  EXPECT_FALSE(Shown(CIPHER_CHILD_PAGE));
  m_table.Set(0, 72194, u"Drop a page here");
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(ContentsText(), u"Drop a page here");

  // One item stands for three pages; the last is described.
  Drop(Pages(), INV_DRAG_ITEM, 702);
  EXPECT_EQ(Listed(), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(ContentsText(), u"About 6");
  EXPECT_TRUE(FrameIsShown(
      FrameGetChild(Hosted(CIPHER_CHILD_CONTENTS), CIPHER_CONTENTS_CHILD_PENDING)));

  // The item leaves the inventory: nothing is pending any more.
  uint32_t left[4] = {1, 702, 0, 0};
  FrameSendMessage(Pages(), BOOK_UI_ITEM_LEFT, left, nullptr);
  EXPECT_EQ(State().pendingItem, -1);
  EXPECT_TRUE(Listed().empty());
}

// The pending item is dragged from the slot to where it is taken: the
// device lets go of it.
TEST_F(BookCipherTest, ThePendingItemDragsOutOfTheSlot) {
  OpenCipher();
  Drop(Pages(), INV_DRAG_ITEM, 702);
  const uint32_t slot = FrameGetChild(Hosted(CIPHER_CHILD_CONTENTS), CIPHER_CONTENTS_CHILD_SLOT);
  ASSERT_TRUE(slot);
  FrameMouseMsg press = {0, 0, 10, 10, 1, 1, 0};
  Deliver(slot, FRAME_MSG_MOUSE_DOWN, &press);
  FrameMouseMsg move = press;
  move.x = 12;  // 2 units: not yet
  Deliver(slot, FRAME_MSG_MOUSE_MOVE, &move);
  EXPECT_EQ(FrameGetDragSource(), 0u);
  move.x = 13;
  Deliver(slot, FRAME_MSG_MOUSE_MOVE, &move);
  EXPECT_EQ(FrameGetDragSource(), slot);
  FrameDragCancel();
  uint32_t item = 702;
  FrameDragMsg ended = {0, 0, INV_DRAG_ITEM, &item, 3, nullptr, 0, 0};
  Deliver(slot, FRAME_MSG_DRAG_END, &ended);
  EXPECT_EQ(State().pendingItem, -1);
  Steps();
}

TEST_F(BookCipherTest, ASwapKeepsTheDeviceClosedUntilTheBookMatches) {
  OpenCipher();
  Drop(Pages(), INV_DRAG_ITEM, 701);
  m_kinds.calls.clear();
  Choose(2);
  EXPECT_EQ(m_kinds.calls, std::vector<std::string>{"insert(11, 701, 1)"});
  ASSERT_EQ(m_played.size(), 1u);
  EXPECT_EQ(m_played[0].sequenceId, (uint32_t)CIPHER_SEQUENCE_SWAP);
  EXPECT_EQ(m_played[0].playFlags, (uint32_t)CIPHER_SEQUENCE_FLAGS);
  EXPECT_EQ(State().target, 0.0f);
  EXPECT_EQ(State().shownPage, 2u);
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Pages(), CIPHER_CHILD_CONTENTS)));

  // Closed, and it stays closed while the server has not inserted the page.
  for (int i = 0; i < 100; ++i)
    Tick(0.1f);
  EXPECT_LT(State().openness, 0.1f);
  EXPECT_EQ(State().settled, 0u);
  EXPECT_EQ(State().target, 0.0f);

  // The server's change: the device opens on the page, its strip once it
  // is open past 0.775.
  Changed(0x2);
  Tick(0.05f);
  EXPECT_EQ(State().settled, 1u);
  EXPECT_FLOAT_EQ(State().openness, 0.1f);
  EXPECT_TRUE(Shown(CIPHER_CHILD_PAGE));
  EXPECT_FALSE(Shown(CIPHER_CHILD_CONTENTS));
  bool stripSeen = false;
  for (int i = 0; i < 200; ++i) {
    Tick(0.02f);
    const float openness = State().openness;
    if (std::fabs(openness - 0.775f) > 1e-3f) {
      EXPECT_EQ(Shown(CIPHER_CHILD_STRIP), openness > 0.775f) << openness;
    }
    stripSeen |= Shown(CIPHER_CHILD_STRIP);
  }
  EXPECT_TRUE(stripSeen);
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Hosted(CIPHER_CHILD_PAGE), CIPHER_PAGE_CHILD_TAKE_OUT)));

  // Taking it out asks the server, closes the device and goes back to the
  // contents.
  m_kinds.calls.clear();
  FrameNotifyParent(Hosted(CIPHER_CHILD_PAGE), CIPHER_NOTIFY_TAKE_OUT, nullptr, nullptr);
  EXPECT_EQ(m_kinds.calls, std::vector<std::string>{"remove(11, 1, -1, -1)"});
  EXPECT_EQ(State().shownPage, 0u);
  EXPECT_EQ(State().pendingItem, -1);
  EXPECT_EQ(State().target, 0.0f);
}

TEST_F(BookCipherTest, OpeningWithAPageInsertedShowsThatPage) {
  m_kinds.mask[W::CIPHER] = 0x20;
  OpenCipher();
  EXPECT_EQ(State().shownPage, 6u);
  EXPECT_TRUE(Shown(CIPHER_CHILD_PAGE));
  EXPECT_FALSE(Shown(CIPHER_CHILD_CONTENTS));
}

TEST_F(BookCipherTest, OpennessFollowsTheCriticallyDampedSpring) {
  OpenCipher();
  Drop(Pages(), INV_DRAG_ITEM, 701);
  Choose(1);
  // Python: the spring with omega 2, e = 1 / (1 + k + k*k/2 + 0.16666667*k**3).
  const struct {
    float dt, openness, velocity;
  } STEPS[] = {{0.1f, 0.98253275f, -0.32751092f},
               {0.1f, 0.93855476f, -0.53631700f},
               {0.25f, 0.77392580f, -0.73319287f}};
  for (const auto &s : STEPS) {
    Tick(s.dt);
    EXPECT_NEAR(State().openness, s.openness, 1e-5);
    EXPECT_NEAR(State().velocity, s.velocity, 1e-5);
  }
}

}  // namespace
