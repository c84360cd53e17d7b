// The dye window's rules against tables and a Python oracle, and the
// window driven on the frame system with a fake item client.
#include "yv/ui/game/gmdye.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "testing/python.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmdye_internal.h"

namespace {

TEST(GmDyeRulesTest, MixKeepsTheLastFourColoursLatestLowest) {
  const struct {
    uint32_t words[4];
    uint32_t mix;
  } cases[] = {
      {{0, 0, 0, 0}, 0},
      {{3, 0, 0, 0}, 0x3},
      {{3, 5, 0, 0}, 0x35},
      {{0, 0x53, 0, 7}, 0x357},       // a two-colour dye gives its lowest colour first
      {{3, 0x53, 0, 7}, 0x3357},
      {{0x21, 0x43, 0x5, 0}, 0x2345},  // the first colour falls off
      {{0x201, 0, 0, 0}, 0x12},        // empty nibbles are no colour
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mix);
    EXPECT_EQ(GmDyeMix(c.words), c.mix);
  }
}

TEST(GmDyeRulesTest, WarningsInTheirOrder) {
  enum : uint32_t { OK = 0 };
  const struct {
    const char *name;
    GmDyeCheck check;
    uint32_t text;
  } cases[] = {
      {"no item", {false, false, 0, {3, 0, 0, 0}}, GM_DYE_TEXT_NO_ITEM},
      {"no dye", {true, false, 0, {0, 0, 0, 0}}, GM_DYE_TEXT_NO_DYE},
      {"3 3 3 3", {true, false, 0, {3, 3, 3, 3}}, GM_DYE_TEXT_ONE_COLOR},
      {"3 3", {true, false, 0, {0, 3, 0, 3}}, GM_DYE_TEXT_ONE_COLOR},
      {"3 5", {true, false, 0, {3, 5, 0, 0}}, OK},
      {"one dye", {true, false, 0, {0, 0, 9, 0}}, OK},
      {"single and multi", {true, false, 0, {3, 0x54, 0, 0}}, GM_DYE_TEXT_SINGLE_AND_MULTI},
      {"two multi", {true, false, 0, {0x21, 0x54, 0, 0}}, OK},
      // The item's colours again, in any order.
      {"same 3 5", {true, true, 0x53, {3, 5, 0, 0}}, GM_DYE_TEXT_SAME_COLORS},
      {"same 5 3", {true, true, 0x53, {5, 3, 0, 0}}, GM_DYE_TEXT_SAME_COLORS},
      {"same 5 3 gaps", {true, true, 0x0503, {0, 5, 0, 3}}, GM_DYE_TEXT_SAME_COLORS},
      {"not dyed", {true, false, 0x53, {3, 5, 0, 0}}, OK},
      {"other colours", {true, true, 0x53, {3, 6, 0, 0}}, OK},
      {"one of two", {true, true, 0x53, {3, 0, 0, 0}}, OK},
      // Four of colour 3 would overflow a two-bit count into colour 4's:
      // the item dyed 3 3 3 3 takes colour 4, and four 3s stop at 56453.
      {"after 3333: 4", {true, true, 0x3333, {4, 0, 0, 0}}, OK},
      {"after 3333: 3333", {true, true, 0x3333, {3, 3, 3, 3}}, GM_DYE_TEXT_ONE_COLOR},
      {"after 3333: 3 4", {true, true, 0x3333, {3, 4, 0, 0}}, OK},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GmDyeWarning(c.check), c.text);
  }
}

TEST(GmDyeRulesTest, AStackFillsNoMoreSlotsThanItHolds) {
  uint32_t slots[4] = {};
  EXPECT_EQ(GmDyeFillSlot(slots, 0, 40, 2), 0u);
  EXPECT_EQ(GmDyeFillSlot(slots, 1, 40, 2), 0u);
  // The third: the new slot and the first one it meets keep the dye.
  EXPECT_EQ(GmDyeFillSlot(slots, 2, 40, 2), 0x2u);
  EXPECT_EQ(slots[0], 40u);
  EXPECT_EQ(slots[1], 0u);
  EXPECT_EQ(slots[2], 40u);
  // Another dye leaves them alone; a stack of one moves.
  EXPECT_EQ(GmDyeFillSlot(slots, 3, 41, 1), 0u);
  EXPECT_EQ(GmDyeFillSlot(slots, 1, 41, 1), 0x8u);
  EXPECT_EQ(slots[3], 0u);
  EXPECT_EQ(slots[1], 41u);
}

// The swatch against the same average in Python, over the dye colours'
// own RGB triples.
TEST(GmDyeRulesTest, SwatchMatchesPython) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const uint32_t mixes[] = {0x3, 0x35, 0x1234, 0xDDDD, 0x9A, 0x7, 0xB2C1};
  std::string input, ours;
  for (uint32_t mix : mixes) {
    uint32_t ids[4];
    const uint32_t n = GmDyeMixColors(mix, ids);
    uint8_t rgb[4][3];
    for (uint32_t i = 0; i < n; ++i) {
      ConstColorAdjustToRgb(ConstItemGetMaterialColor(0, ids[i]), rgb[i]);
      for (uint8_t c : rgb[i])
        input += std::to_string(c) + " ";
    }
    input += "\n";
    char word[16];
    snprintf(word, sizeof word, "%08x", GmDyeSwatchColor(rgb, n));
    ours += std::string(word) + "\n";
  }
  const std::vector<std::string> lines = PythonRun(R"(
import sys
for line in sys.stdin:
    v = [int(x) for x in line.split()]
    triples = [v[i:i + 3] for i in range(0, len(v), 3)]
    n = len(triples)
    word = 0xFF000000
    for c in range(3):
        word |= (255 - sum(255 - t[c] for t in triples) // n) << (8 * c)
    print('%08x' % word)
)", input);
  std::string theirs;
  for (const std::string &line : lines)
    theirs += line + "\n";
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(GmDyeSwatchColor(nullptr, 0), 0xFF808080u);
}

// ---- On frames ---------------------------------------------------------------------

constexpr uint32_t AGENT = 7, INVENTORY = 3;
constexpr uint32_t SHIRT = 100, DYED_SHIRT = 101, RED = 40, BLUE = 41, STRIPES = 42,
                   OTHER_PLAYERS = 102;

struct FakeItems {
  std::map<uint32_t, ItemCliData> data;
  std::map<uint32_t, uint32_t> colors, quantity, inventory;
  std::vector<std::string> calls;
};
FakeItems *s_items;

const GmDyeServices FAKE = [] {
  const GmDyeServices *real = GmDyeSetServices(nullptr);
  GmDyeServices s = *GmDyeSetServices(real);
  s.itemKnown = [](uint32_t item) { return s_items->data.count(item) != 0; };
  s.itemData = [](uint32_t item) { return (const ItemCliData *)&s_items->data.at(item); };
  s.quantity = [](uint32_t item) { return s_items->quantity[item]; };
  s.colorComponents = [](uint32_t item, uint32_t *second) {
    *second = s_items->colors.count(item) ? 1u : 0u;
    return s_items->colors.count(item) ? s_items->colors[item] : 14u;
  };
  s.dyeItem = [](uint32_t item, uint32_t count, const uint32_t *dyes) {
    std::string call = "dye " + std::to_string(item);
    for (uint32_t i = 0; i < count; ++i)
      call += " " + std::to_string(dyes[i]);
    s_items->calls.push_back(call);
  };
  s.playSound = [](uint32_t file) { s_items->calls.push_back("sound " + std::to_string(file)); };
  s.hasInventory = [] { return true; };
  s.playerInventory = [] { return INVENTORY; };
  s.equippedItem = [](uint32_t, uint32_t, uint32_t *) { return 0u; };
  s.typeEquipSlot = [](uint32_t) { return 2u; };
  s.statVisibility = [] { return 0u; };
  s.itemInventory = [](uint32_t item) { return s_items->inventory[item]; };
  s.inventoryAgent = [](uint32_t inventory) { return inventory == INVENTORY ? AGENT : 0u; };
  s.controlledAgent = [] { return AGENT; };
  s.appearance = [] { return 0u; };
  return s;
}();

class GmDyeTest : public UiCtlTest {
protected:
  void SetUp() override {
    s_items = &m_items;
    m_items.data[SHIRT] = {1, 2, 0, 0, 0, 0};
    m_items.data[DYED_SHIRT] = {1, 2, 0, 0x41, 0, ITEM_FLAG_DYED_DATA};
    m_items.data[OTHER_PLAYERS] = {1, 2, 0, 0, 0, 0};
    for (uint32_t dye : {RED, BLUE, STRIPES})
      m_items.data[dye] = {1, 10, 0, 0, 0, 0};
    m_items.colors = {{RED, 4}, {BLUE, 1}, {STRIPES, 0x14}};
    m_items.quantity = {{RED, 2}, {BLUE, 5}, {STRIPES, 1}};
    m_items.inventory = {{SHIRT, INVENTORY}, {DYED_SHIRT, INVENTORY}, {OTHER_PLAYERS, 9}};
    GmDyeSetServices(&FAKE);
    UiCtlTest::SetUp();
    RestartWithEventProps();  // the window's texts are coded
  }
  void TearDown() override {
    UiCtlTest::TearDown();
    GmDyeSetServices(nullptr);
    s_items = nullptr;
  }
  static constexpr uint32_t ITEM_FLAG_DYED_DATA = 0x20000000;
  uint32_t Make(uint32_t dye, uint32_t item) {
    GmDyeCreate create = {dye, item};
    uint32_t w = FrameCreate(m_parent, 0, 29, GmDyeProc, &create, u"Dye");
    FrameSetRect(w, {100, 0}, {400, 600});
    Steps();
    return w;
  }
  static int32_t Deliver(uint32_t frame, uint32_t msgId, void *param) {
    return FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
  }
  // Drops an item (drag kind 5) on a child; the accepted value.
  static int32_t DropOn(uint32_t frame, uint32_t item, uint32_t kind = GM_DYE_DRAG_ITEM) {
    int32_t accept = 0;
    FrameDragMsg drag = {5, 5, kind, &item, 0, &accept, 0, 0};
    Deliver(frame, FRAME_MSG_DRAG_OVER, &drag);
    drag.dropAccepted = accept;
    drag.accept = nullptr;
    Deliver(frame, FRAME_MSG_DROP, &drag);
    return accept;
  }
  static uint32_t Slot(uint32_t w, uint32_t s) {
    return FrameGetChild(w, GM_DYE_CHILD_SLOT_FIRST + (int32_t)s);
  }
  static uint32_t Shown(uint32_t w, uint32_t s) {
    return (uint32_t)FrameSendMessage(Slot(w, s), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr,
                                      nullptr);
  }
  static bool ApplyEnabled(uint32_t w) {
    return FrameIsEnabled(FrameGetChild(w, GM_DYE_CHILD_APPLY));
  }
  FakeItems m_items;
};

TEST_F(GmDyeTest, StackFillsTwoSlotsAndApplySendsThem) {
  uint32_t w = Make(0, SHIRT);
  EXPECT_FALSE(ApplyEnabled(w));  // no dye yet
  for (uint32_t s = 0; s < 3; ++s)
    EXPECT_EQ(DropOn(Slot(w, s), RED), 3) << s;
  EXPECT_EQ(Shown(w, 0), RED);
  EXPECT_EQ(Shown(w, 1), 0u);
  EXPECT_EQ(Shown(w, 2), RED);
  // Two of one colour make one colour: refused until another comes.
  EXPECT_FALSE(ApplyEnabled(w));
  EXPECT_EQ(DropOn(Slot(w, 1), BLUE), 3);
  EXPECT_TRUE(ApplyEnabled(w));
  // Apply sends the dyes in slot order, plays the sound and closes.
  CtlBtnClick(FrameGetChild(w, GM_DYE_CHILD_APPLY));
  EXPECT_EQ(m_items.calls, (std::vector<std::string>{"dye 100 40 41 40", "sound 91632"}));
  EXPECT_FALSE(FrameIsValid(w));
}

TEST_F(GmDyeTest, SlotsAndPreviewTakeOnlyTheirItems) {
  uint32_t w = Make(RED, 0);
  EXPECT_EQ(Shown(w, 0), RED);
  EXPECT_FALSE(ApplyEnabled(w));  // nothing to dye
  uint32_t preview = FrameGetChild(w, GM_DYE_CHILD_PREVIEW);
  EXPECT_EQ(DropOn(preview, RED), 0);             // a dye is not dyed
  EXPECT_EQ(DropOn(preview, OTHER_PLAYERS), 0);   // nor what the player does not carry
  EXPECT_EQ(DropOn(Slot(w, 1), SHIRT), 0);        // a shirt is no dye
  EXPECT_EQ(DropOn(preview, SHIRT), 3);
  EXPECT_TRUE(ApplyEnabled(w));
  // A single-colour dye with a two-colour one is refused.
  EXPECT_EQ(DropOn(Slot(w, 1), STRIPES), 3);
  EXPECT_FALSE(ApplyEnabled(w));
  // A dye leaving the inventory leaves its slot.
  uint32_t removed[4] = {INVENTORY, RED, 0, 0};
  FrameBroadcastMessage(UI_MSG_ITEM_REMOVED, removed, nullptr);
  EXPECT_EQ(Shown(w, 0), 0u);
  EXPECT_TRUE(ApplyEnabled(w));
  // So does the item: nothing to dye again.
  removed[1] = SHIRT;
  FrameBroadcastMessage(UI_MSG_ITEM_REMOVED, removed, nullptr);
  EXPECT_FALSE(ApplyEnabled(w));
  FrameDestroy(w);
}

// The item dyed red and blue already takes no red and blue again, in
// either order.
TEST_F(GmDyeTest, SameColoursAgainAreRefused) {
  uint32_t w = Make(BLUE, DYED_SHIRT);
  EXPECT_TRUE(ApplyEnabled(w));
  EXPECT_EQ(DropOn(Slot(w, 3), RED), 3);
  EXPECT_FALSE(ApplyEnabled(w));
  FrameDestroy(w);
  w = Make(RED, DYED_SHIRT);
  EXPECT_EQ(DropOn(Slot(w, 2), BLUE), 3);
  EXPECT_FALSE(ApplyEnabled(w));
  // Dragging a dye out of its slot empties it and allows the rest.
  FrameMouseMsg press = {0, 0, 5, 5, 1, 1, 0};
  Deliver(Slot(w, 2), FRAME_MSG_MOUSE_DOWN, &press);
  EXPECT_EQ(Shown(w, 2), 0u);
  EXPECT_TRUE(ApplyEnabled(w));
  FrameDragCancel();
  Steps();
  FrameDestroy(w);
}

}  // namespace
