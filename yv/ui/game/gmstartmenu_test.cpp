#include "yv/ui/game/gmstartmenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Where the player is, as the rules read it.
struct Situation {
  uint32_t mapKind = 0;
  uint32_t missionType = 0;
  uint32_t missionFlags = 0;
  bool observing = false;
  bool privileged = false;
  bool gameMaster = false;
  bool chapter5 = false;
  bool score = false;
  uint32_t party = 0;
};
Situation g_situation;

// The rules read g_situation.
void InstallSituation() {
  static const GmStartMenuServices FAKE = {
      [] { return g_situation.mapKind; },     [] { return g_situation.missionType; },
      [] { return g_situation.missionFlags; }, [] { return g_situation.observing; },
      [] { return g_situation.privileged; },   [] { return g_situation.gameMaster; },
      [] { return g_situation.chapter5; },     [] { return g_situation.score; },
      [] { return g_situation.party; },
  };
  GmStartMenuSetServices(&FAKE);
}

class GmStartMenuRules : public testing::Test {
protected:
  void SetUp() override {
    g_situation = {};
    InstallSituation();
  }
  void TearDown() override { GmStartMenuSetServices(nullptr); }
};

enum : uint32_t { OUTPOST = 0, GAME = 1 };

TEST_F(GmStartMenuRules, ItemsExistAndRunByPlaceAndRole) {
  const struct {
    const char *what;
    Situation s;
    uint32_t item;
    bool exists, usable;
  } CASES[] = {
      // The party window belongs to game maps, the party search to outposts.
      {"outpost party", {OUTPOST, 0, 0, false, false, false, false, false, 7}, 13, false, true},
      {"outpost search", {OUTPOST, 0, 0, false, false, false, false, false, 7}, 14, true, true},
      {"game party", {GAME, 0, 0, false, false, false, false, false, 7}, 13, true, true},
      {"game search", {GAME, 0, 0, false, false, false, false, false, 7}, 14, false, true},
      // The search needs a party of one's own and a mission that allows it.
      {"search alone", {OUTPOST, 0, 0, false, false, false, false, false, 0}, 14, true, false},
      {"search barred", {OUTPOST, 0, 0x80000, false, false, false, false, false, 7}, 14, true,
       false},
      // Observers see the stop item in place of the observe window, and may
      // not use the player's own windows.
      {"observe window", {GAME, 0, 0x40000, true, false, false, false, false, 0}, 10, false, false},
      {"stop observing", {GAME, 0, 0x40000, true, false, false, false, false, 0}, 11, true, true},
      {"observer bags", {GAME, 0, 0x40000, true, false, false, false, false, 0}, 0, true, false},
      {"observer attributes", {GAME, 0, 0x40000, true, false, false, false, false, 0}, 1, true,
       false},
      {"observer deck", {GAME, 0, 0x40000, true, false, false, false, false, 0}, 2, true, false},
      {"observer inventory", {GAME, 0, 0x40000, true, false, false, false, false, 0}, 7, true,
       false},
      {"observer quests", {GAME, 0, 0x40000, true, false, false, false, false, 0}, 15, true, false},
      {"observer map", {GAME, 0, 0x40000, true, false, false, false, false, 0}, 9, true, true},
      {"player stop", {OUTPOST, 0, 0, false, false, false, false, false, 0}, 11, false, true},
      // The observe window opens from outposts only.
      {"observe in outpost", {OUTPOST, 0, 0, false, false, false, false, false, 0}, 10, true,
       true},
      {"observe in game", {GAME, 0, 0, false, false, false, false, false, 0}, 10, true, false},
      // The map is closed in missions of type 4.
      {"map type 4", {GAME, 4, 0, false, false, false, false, false, 0}, 9, true, false},
      {"map type 3", {GAME, 3, 0, false, false, false, false, false, 0}, 9, true, true},
      // The score chart needs an observable mission or a score record.
      {"score none", {GAME, 0, 0, false, false, false, false, false, 0}, 16, true, false},
      {"score observable", {GAME, 0, 0x40000, false, false, false, false, false, 0}, 16, true,
       true},
      {"score record", {OUTPOST, 0, 0, false, false, false, false, true, 0}, 16, true, true},
      // Chapter-5 game maps keep the bags and the inventory closed.
      {"chapter 5 game", {GAME, 0, 0, false, false, false, true, false, 0}, 7, true, false},
      {"chapter 5 outpost", {OUTPOST, 0, 0, false, false, false, true, false, 0}, 7, true, true},
      {"quit", {GAME, 4, 0xffffffff, true, false, false, true, false, 0}, 3, true, true},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.what);
    g_situation = c.s;
    EXPECT_EQ(GmStartMenuItemExists(c.item), c.exists);
    EXPECT_EQ(GmStartMenuItemIsUsable(c.item), c.usable);
    EXPECT_EQ(GmStartMenuItemCanRun(c.item), c.exists && c.usable);
  }
}

// Items that share a key are walked in table order; the first that can run
// here is the one the key runs.
TEST_F(GmStartMenuRules, SharedKeysFindTheItemThatRunsHere) {
  auto runs = [](uint32_t key) {
    uint32_t count = 0;
    for (uint32_t item = GmStartMenuFindItemByKey(key, &count); item < START_MENU_ITEMS;
         item = GmStartMenuFindItemByKey(key, &count))
      if (GmStartMenuItemCanRun(item))
        return item;
    return (uint32_t)START_MENU_ITEMS;
  };
  uint32_t count = 0;
  EXPECT_EQ(GmStartMenuFindItemByKey(191, &count), 13u);
  EXPECT_EQ(GmStartMenuFindItemByKey(191, &count), 14u);
  EXPECT_EQ(GmStartMenuFindItemByKey(191, &count), (uint32_t)START_MENU_ITEMS);
  count = 0;
  EXPECT_EQ(GmStartMenuFindItemByKey(1, &count), (uint32_t)START_MENU_ITEMS);
  EXPECT_EQ(count, 0u);

  g_situation = {GAME, 0, 0, false, false, false, false, false, 7};
  EXPECT_EQ(runs(191), 13u);
  g_situation.mapKind = OUTPOST;
  EXPECT_EQ(runs(191), 14u);
  g_situation.party = 0;
  EXPECT_EQ(runs(191), (uint32_t)START_MENU_ITEMS);
  g_situation = {GAME, 0, 0x40000, true, false, false, false, false, 0};
  EXPECT_EQ(runs(194), 11u);
}

TEST(GmStartMenuDeathTest, ItemPastTheTableAsserts) {
  EXPECT_DEATH(GmStartMenuItemGetWindowPref(START_MENU_ITEMS), "item < START_MENU_ITEMS");
}

// ---------------------------------------------------------------------------
// Icons, the button and the popup on the frame rig

class GmStartMenuFrames : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_situation = {OUTPOST, 0, 0, false, false, false, false, false, 7};
    InstallSituation();
  }
  void TearDown() override {
    GmStartMenuSetServices(nullptr);
    UiCtlTest::TearDown();
  }
  FramePoint PosOf(uint32_t frame) {
    FramePoint pos = {0, 0};
    FrameGetPlacement(frame, &pos, nullptr, nullptr, nullptr);
    return pos;
  }
  WinPoint Pixel(float x, float y) {
    FramePoint screen;
    FrameGetScreenSize(&screen);
    return m_rig->UiToPixel(x / screen.x, y / screen.y);
  }
  std::vector<int32_t> PopupCodes(uint32_t popup) {
    std::vector<int32_t> codes;
    for (uint32_t c = FrameGetRelative(popup, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelative(popup, FRAME_RELATION_NEXT_CHILD, c))
      codes.push_back(FrameGetCode(c));
    return codes;
  }
};

TEST_F(GmStartMenuFrames, DeckBuilderLabelFollowsTheChapter) {
  std::u16string plain = GmStartMenuItemGetLabel(2);
  EXPECT_EQ(plain, std::u16string(TextEncodeId(35893)));
  g_situation.chapter5 = true;
  EXPECT_EQ(std::u16string(GmStartMenuItemGetLabel(2)), std::u16string(TextEncodeId(78943)));
  EXPECT_EQ(GmStartMenuItemGetWindowPref(10), GmStartMenuItemGetWindowPref(11));
  EXPECT_EQ(GmStartMenuItemGetWindowPref(16), 50u);
}

// An icon dropped near a corner keeps its distance from that corner when
// the screen changes size; its place survives in the window preference.
TEST_F(GmStartMenuFrames, DroppedIconsAnchorToTheNearestEdges) {
  const uint32_t item = 9, pref = GmStartMenuItemGetWindowPref(item);
  Steps();
  EXPECT_FALSE(GmStartMenuIconIsShown(item));  // none until the player drags one out

  const struct {
    FramePoint at;
    uint32_t prefFlags;
  } CASES[] = {
      {{760, 10}, 0x1 | 0x10 | 0x20},  // right, bottom
      {{5, 570}, 0x1 | 0x4 | 0x8},     // left, top
      {{390, 290}, 0x1},               // centre both ways
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.prefFlags);
    uint32_t icon = GmStartMenuDropIcon(item, m_parent, 123, c.at);
    ASSERT_TRUE(icon);
    PrefWindow window = {};
    PrefGetWindow(pref, &window);
    EXPECT_EQ(window.flags, c.prefFlags);
    EXPECT_TRUE(GmStartMenuIconIsShown(item));
    Steps();
    EXPECT_FLOAT_EQ(PosOf(icon).x, c.at.x);
    EXPECT_FLOAT_EQ(PosOf(icon).y, c.at.y);
  }

  GmStartMenuDropIcon(item, m_parent, 123, {760, 10});
  FrameSetRect(m_parent, {0, 0}, {1000, 700});
  Steps();
  uint32_t icon = FrameGetChild(m_parent, 123);
  EXPECT_FLOAT_EQ(PosOf(icon).x, 1000 - 16 - 24);
  EXPECT_FLOAT_EQ(PosOf(icon).y, 10);
  // Made again from the preference, as at the next start.
  FrameDestroy(icon);
  icon = GmStartMenuCreateIcon(item, m_parent, 124);
  Steps();
  EXPECT_FLOAT_EQ(PosOf(icon).x, 1000 - 16 - 24);
  EXPECT_FLOAT_EQ(PosOf(icon).y, 10);

  GmStartMenuRemoveIcon(item, m_parent, 124);
  EXPECT_FALSE(FrameGetChild(m_parent, 124));
  EXPECT_FALSE(GmStartMenuIconIsShown(item));
  PrefWindow window = {};
  PrefGetWindow(pref, &window);
  EXPECT_EQ(window.flags, 3u);
  EXPECT_EQ(window.p1 + window.p2 + window.p3 + window.p4, 0.0f);
}

TEST_F(GmStartMenuFrames, PopupListsTheItemsHereWithItsSeparators) {
  uint32_t button = FrameCreate(m_parent, 0, 110, GmStartMenuProc, nullptr, nullptr);
  FrameSetRect(button, {10, 10}, {84, 21});
  Steps();
  GmStartMenuToggle(button);
  uint32_t popup = FrameGetChild(button, 0);
  ASSERT_TRUE(popup);
  EXPECT_TRUE(CtlBtnIsChecked(button));
  EXPECT_EQ(PopupCodes(popup), (std::vector<int32_t>{3, 12, 6, -16, 16, 14, 5, 4, -15, 10, 9, 8,
                                                      -14, 15, 2, 0, 7, 1}));
  GmStartMenuToggle(button);
  EXPECT_FALSE(FrameGetChild(button, 0));
  EXPECT_FALSE(CtlBtnIsChecked(button));

  g_situation = {GAME, 0, 0x40000, true, false, false, false, false, 0};
  GmStartMenuToggle(button);
  popup = FrameGetChild(button, 0);
  EXPECT_EQ(PopupCodes(popup), (std::vector<int32_t>{3, 12, 6, -16, 16, 13, 5, 4, -15, 11, 9, 8,
                                                      -14, 15, 2, 0, 7, 1}));
  Steps();
  // In the lower left of the screen the popup opens upwards, left-aligned,
  // its bottom 15 below the button's top.
  FramePoint size = {0, 0};
  FrameGetPlacement(popup, nullptr, &size, nullptr, nullptr);
  EXPECT_FLOAT_EQ(PosOf(popup).x, 0);
  EXPECT_FLOAT_EQ(PosOf(popup).y, 21 - 15);
  EXPECT_GE(size.x, 180 + 4 + 10);
}

// Notifications the button sends its parent, as the game view sees them;
// the parent takes drops of start-menu items, as the view does.
std::vector<std::string> *g_notes;
int32_t RecordParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && g_notes) {
    auto *n = (const FrameNotifyRec *)param;
    if (n->notifyId == GM_START_MENU_NOTIFY_RUN) {
      g_notes->push_back("run " + std::to_string(*(const uint32_t *)n->a));
    } else if (n->notifyId == GM_START_MENU_NOTIFY_DROP) {
      auto *drop = (const GmStartMenuDrop *)n->a;
      g_notes->push_back("drop " + std::to_string(drop->item) + " at " +
                         std::to_string((int)std::lround(drop->x)) + "," +
                         std::to_string((int)std::lround(drop->y)));
    }
  }
  if (hdr->msgId == FRAME_MSG_DRAG_OVER || hdr->msgId == FRAME_MSG_DROP) {
    auto *drag = (FrameDragMsg *)param;
    if (drag && drag->accept && drag->type == 9)
      *drag->accept = 9;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// A press and release without moving only opens or closes the popup; a
// sweep from the button chooses the entry it is released over, and only
// items that can be used run.
TEST_F(GmStartMenuFrames, PressOpensAndSweepChooses) {
  std::vector<std::string> notes;
  g_notes = &notes;
  FrameAddClass(m_parent, RecordParentProc, 0);
  uint32_t button = FrameCreate(m_parent, 0, 110, GmStartMenuProc, nullptr, nullptr);
  FrameSetRect(button, {10, 10}, {84, 21});
  Steps();
  WinPoint at = Pixel(30, 20);
  m_rig->MouseMove(at.x, at.y);
  Steps(1);
  m_rig->Click(0, at.x, at.y);
  Steps();
  uint32_t popup = FrameGetChild(button, 0);
  ASSERT_TRUE(popup);
  m_rig->Click(0, at.x, at.y);
  Steps();
  EXPECT_FALSE(FrameGetChild(button, 0));
  EXPECT_TRUE(notes.empty());

  // Sweep: press on the button, move up onto the options entry, release.
  auto sweepTo = [&](uint32_t item) {
    m_rig->ButtonDown(0, at.x, at.y);
    Steps();
    uint32_t p = FrameGetChild(button, 0);
    uint32_t entry = p ? FrameGetChild(p, (int32_t)item) : 0;
    if (!entry)
      return;
    FramePoint mid = {0, 0}, size = {0, 0};
    FrameGetPlacement(entry, nullptr, &size, nullptr, nullptr);
    FrameConvertPoint(&mid, entry, {size.x / 2, size.y / 2}, m_parent);
    WinPoint over = Pixel(mid.x, mid.y);
    m_rig->MouseMove(over.x, over.y);
    Steps();
    m_rig->ButtonUp(0, over.x, over.y);
    Steps();
  };
  sweepTo(12);
  EXPECT_EQ(notes, (std::vector<std::string>{"run 12"}));
  EXPECT_FALSE(FrameGetChild(button, 0));

  // An item listed but not usable here keeps the popup open.
  g_situation.observing = true;
  notes.clear();
  sweepTo(7);
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(FrameGetChild(button, 0));
  g_notes = nullptr;
}

// The open list closes without a choice on a click beside it or on Escape,
// as other lists do; a click on an entry chooses it and closes the list.
TEST_F(GmStartMenuFrames, ClickBesideOrEscapeClosesAndAClickChooses) {
  std::vector<std::string> notes;
  g_notes = &notes;
  FrameAddClass(m_parent, RecordParentProc, 0);
  uint32_t button = FrameCreate(m_parent, 0, 110, GmStartMenuProc, nullptr, nullptr);
  FrameSetRect(button, {10, 10}, {84, 21});
  Steps();
  WinPoint at = Pixel(30, 20);
  auto open = [&] {
    m_rig->Click(0, at.x, at.y);
    Steps();
    return FrameGetChild(button, 0);
  };
  ASSERT_TRUE(open());
  WinPoint beside = Pixel(500, 300);
  m_rig->Click(0, beside.x, beside.y);
  Steps();
  EXPECT_FALSE(FrameGetChild(button, 0));
  EXPECT_FALSE(CtlBtnIsChecked(button));

  ASSERT_TRUE(open());
  m_rig->Key(0x1b, true);  // Escape
  m_rig->Key(0x1b, false);
  Steps();
  EXPECT_FALSE(FrameGetChild(button, 0));

  uint32_t popup = open();
  ASSERT_TRUE(popup);
  uint32_t entry = FrameGetChild(popup, 12);
  ASSERT_TRUE(entry);
  FramePoint mid = {0, 0}, size = {0, 0};
  FrameGetPlacement(entry, nullptr, &size, nullptr, nullptr);
  FrameConvertPoint(&mid, entry, {size.x / 2, size.y / 2}, m_parent);
  WinPoint over = Pixel(mid.x, mid.y);
  m_rig->MouseMove(over.x, over.y);
  Steps(1);
  m_rig->Click(0, over.x, over.y);
  Steps();
  EXPECT_EQ(notes, (std::vector<std::string>{"run 12"}));
  EXPECT_FALSE(FrameGetChild(button, 0));
  g_notes = nullptr;
}

// An entry dragged out of the popup onto the game view becomes a drop at
// the icon's lower left corner, and the popup closes.
TEST_F(GmStartMenuFrames, EntryDraggedOutIsDroppedOnTheParent) {
  std::vector<std::string> notes;
  g_notes = &notes;
  FrameAddClass(m_parent, RecordParentProc, 0);
  FrameSetMouseFlags(m_parent, MOUSE_FLAG_DROP, 0);
  uint32_t button = FrameCreate(m_parent, 0, 110, GmStartMenuProc, nullptr, nullptr);
  FrameSetRect(button, {10, 10}, {84, 21});
  Steps();
  GmStartMenuToggle(button);
  Steps();
  uint32_t entry = FrameGetChild(FrameGetChild(button, 0), 9);
  ASSERT_TRUE(entry);
  FramePoint mid = {0, 0}, size = {0, 0};
  FrameGetPlacement(entry, nullptr, &size, nullptr, nullptr);
  FrameConvertPoint(&mid, entry, {size.x / 2, size.y / 2}, m_parent);
  WinPoint from = Pixel(mid.x, mid.y);
  m_rig->MouseMove(from.x, from.y);
  Steps(1);
  m_rig->ButtonDown(0, from.x, from.y);
  Steps(1);
  // Three pixels start nothing; the drag starts past four.
  WinPoint near = Pixel(mid.x + 3, mid.y);
  m_rig->MouseMove(near.x, near.y);
  Steps(1);
  EXPECT_FALSE(FrameGetDragSource());
  WinPoint to = Pixel(500, 300);
  m_rig->MouseMove(to.x, to.y);
  Steps(1);
  EXPECT_EQ(FrameGetDragSource(), entry);
  m_rig->ButtonUp(0, to.x, to.y);
  Steps();
  ASSERT_EQ(notes.size(), 1u);
  // Within a pixel of the pointer less the icon's half size.
  int x = 0, y = 0;
  ASSERT_EQ(sscanf(notes[0].c_str(), "drop 9 at %d,%d", &x, &y), 2) << notes[0];
  EXPECT_NEAR(x, 500 - 12, 2);
  EXPECT_NEAR(y, 300 - 12, 2);
  EXPECT_FALSE(FrameGetChild(button, 0));
  g_notes = nullptr;
}

}  // namespace
