// The page turner: where a drag completes or cancels, the sounds of turns,
// and the chained turns of a jump; then the flip book on the reader.
#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "yv/ui/game/book/book_test.h"
#include "yv/ui/game/book/bookflip_internal.h"

namespace {

std::vector<uint32_t> *s_sounds;

struct Turner : CPageTurner {
  explicit Turner(uint32_t pages, uint32_t front) {
    m_pageCount = pages;
    RestOn(front);
    playSound = [](uint32_t id) { s_sounds->push_back(id); };
  }
  // Runs the spring until the turner rests; the pages it lay open on.
  std::vector<int32_t> Settle() {
    std::vector<int32_t> fronts;
    for (int i = 0; i < 2000 && !(Resting() && pos == posTarget); ++i) {
      const int32_t before = m_pageFront;
      Update(1.0f / 60);
      if (m_pageFront != before)
        fronts.push_back(m_pageFront);
    }
    return fronts;
  }
};

class BookTurnerTest : public testing::Test {
protected:
  void SetUp() override { s_sounds = &m_sounds; }
  void TearDown() override { s_sounds = nullptr; }
  std::vector<uint32_t> m_sounds;
};

TEST_F(BookTurnerTest, ReleaseCompletesOrCancelsByWhereTheFoldIs) {
  const struct {
    uint32_t front;
    float pressX, pressY, releaseX, releaseY;
    uint32_t heldMs;
    int32_t landsOn;
    uint32_t sound;
  } CASES[] = {
      // Forward drags from the right half: complete left of 332.8.
      {3, 400, 200, 332.8f, 200, 100, 3, BOOK_SOUND_SLOW},
      {3, 400, 200, 332.7f, 200, 100, 4, BOOK_SOUND_TURN},
      {3, 400, 200, 332.7f, 200, 1000, 4, BOOK_SOUND_SLOW},  // slow: the soft sound
      // Backward drags from the left half: complete right of 179.2.
      {3, 100, 200, 179.2f, 200, 100, 3, BOOK_SOUND_SLOW},
      {3, 100, 200, 179.3f, 200, 100, 2, BOOK_SOUND_TURN},
      // A click on a corner turns without moving; on a half it does not.
      {3, 500, 10, 500, 10, 100, 4, BOOK_SOUND_TURN},
      {3, 10, 420, 10, 420, 999, 2, BOOK_SOUND_TURN},
      {3, 400, 200, 400, 200, 100, 3, BOOK_SOUND_SLOW},
      // Press on a corner, release on another: by the fold.
      {3, 500, 10, 500, 420, 100, 3, BOOK_SOUND_SLOW},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.pressX << "," << c.pressY << " -> " << c.releaseX);
    m_sounds.clear();
    Turner t(10, c.front);
    ASSERT_TRUE(t.Press(c.pressX, c.pressY, 5000));
    t.Drag(c.releaseX);
    t.Release(c.releaseX, c.releaseY, 5000 + c.heldMs);
    t.Settle();
    EXPECT_EQ(t.m_pageFront, c.landsOn);
    EXPECT_TRUE(t.Resting());
    EXPECT_EQ(m_sounds, std::vector<uint32_t>{c.sound});
  }
}

TEST_F(BookTurnerTest, NoTurnPastEitherEndOfTheBook) {
  Turner last(5, 4);
  EXPECT_FALSE(last.Press(500, 10, 0));
  EXPECT_FALSE(last.Press(400, 200, 0));
  EXPECT_TRUE(last.Press(100, 200, 0));
  Turner contents(5, 0);
  EXPECT_FALSE(contents.Press(10, 10, 0));
  EXPECT_FALSE(contents.Press(100, 200, 0));
  EXPECT_FALSE(contents.Press(600, 200, 0));  // outside the book
  EXPECT_TRUE(contents.Press(300, 200, 0));
}

TEST_F(BookTurnerTest, JumpsChainTurnsAndRiffleLongOnes) {
  Turner far(19, 1);
  far.JumpToPage(15);
  EXPECT_EQ(far.m_pageFront, 12);  // at once three pages short
  EXPECT_EQ(far.Settle(), (std::vector<int32_t>{13, 14, 15}));
  EXPECT_EQ(m_sounds, std::vector<uint32_t>{BOOK_SOUND_RIFFLE});

  m_sounds.clear();
  Turner near(19, 5);
  near.JumpToPage(3);
  EXPECT_EQ(near.Settle(), (std::vector<int32_t>{4, 3}));
  EXPECT_EQ(m_sounds, (std::vector<uint32_t>{BOOK_SOUND_TURN, BOOK_SOUND_TURN}));

  // Back to the contents from far away, and a page past the book.
  m_sounds.clear();
  Turner home(19, 18);
  home.JumpToPage(0);
  EXPECT_EQ(home.m_pageFront, 3);
  EXPECT_EQ(home.Settle(), (std::vector<int32_t>{2, 1, 0}));
  home.JumpToPage(19);
  EXPECT_EQ(home.m_pageTarget, 0);
}

}  // namespace

namespace {

// The flip book on the reader: its sheets' and buttons' notifications
// reach the reader's requests, and a jump from the contents ends on the
// page with the contents gone.
using BookFlipTest = BookTest;

TEST_F(BookFlipTest, SheetsAndButtonsReachTheReader) {
  m_world.Carry(2);
  Open(1);
  Steps();
  const uint32_t flip = Pages();
  ASSERT_TRUE(flip);
  const auto contentsShown = [&] {
    for (int32_t s : {0, 1})
      if (Path(flip, {s, 4}) || Path(flip, {s, 5}))
        return true;
    return false;
  };
  ASSERT_TRUE(contentsShown());
  const uint32_t sheet = FrameGetChild(flip, 1);
  FrameNotifyParent(sheet, 12, (void *)2, nullptr);  // a contents marker
  EXPECT_EQ(m_world.calls, std::vector<std::string>{"insert(1, 502, 1)"});

  FrameNotifyParent(sheet, 13, (void *)3, nullptr);  // a contents title
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{BOOK_SOUND_RIFFLE});
  Steps(150);
  EXPECT_FALSE(contentsShown());
  uint32_t right = 0;
  for (int32_t s : {0, 1})
    if (uint32_t page = Path(flip, {s, 1, 0}); page && FrameIsShown(FrameGetParent(page)))
      right = page;
  ASSERT_TRUE(right);
  EXPECT_TRUE(FrameHasClass(right, BookRightPageProc));

  // The contents button jumps back; the close button closes the reader.
  m_world.sounds.clear();
  FrameNotifyParent(FrameGetChild(flip, 3), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  EXPECT_EQ(m_world.sounds, std::vector<uint32_t>{BOOK_SOUND_RIFFLE});
  Steps(150);
  EXPECT_TRUE(contentsShown());
  FrameNotifyParent(FrameGetChild(flip, 2), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  Steps();
  EXPECT_FALSE(FrameIsValid(m_reader) && !FrameIsDestroying(m_reader));
}

}  // namespace
