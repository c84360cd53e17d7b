// The weapon-set bar's rules, and the bar and the bundle button driven on
// the frame system with fake clients.
#include "yv/ui/game/gmweaponbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/char/cli/ccstat.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmbundle.h"
#include "yv/ui/game/gmweaponbar_internal.h"

namespace {

// The mouse layer's messages, as the toolkit delivers them.
int32_t Deliver(uint32_t frame, uint32_t msgId, void *param) {
  return FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
}

using Calls = std::vector<std::string>;

TEST(GmWeaponBarRulesTest, GridFollowsTheBarsShape) {
  const struct {
    float width, height;
    uint32_t columns, rows;
    float cell;
  } cases[] = {
      {208, 52, 4, 1, 52},      // 4:1
      {91, 91, 2, 2, 52},       // square: 1.75 cells each way
      {52, 208, 1, 4, 52},      // tall
      {120, 0, 4, 1, 0},        // no height
      {130, 52, 2, 2, 29.714287f},  // 2.5:1 lies nearer 1 than 4
      {260, 52, 4, 1, 52},      // 5:1: the height decides the cell
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const GmWeaponBarGrid grid = GmWeaponBarLayout(c.width, c.height);
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_FLOAT_EQ(grid.cell, c.cell);
  }
  // Slots overlap by a quarter cell; the first row is at the top.
  const GmWeaponBarGrid square = GmWeaponBarLayout(91, 91);
  float origin[2];
  GmWeaponBarSlotOrigin(square, 91, 3, origin);
  EXPECT_FLOAT_EQ(origin[0], 39);
  EXPECT_FLOAT_EQ(origin[1], 0);
  GmWeaponBarSlotOrigin(square, 91, 0, origin);
  EXPECT_FLOAT_EQ(origin[1], 39);
  float size[2];
  GmWeaponBarMeasure(208, 52, size);
  EXPECT_FLOAT_EQ(size[0], 169);
  EXPECT_FLOAT_EQ(size[1], 52);
}

TEST(GmWeaponBarRulesTest, AlphaKeyCellsAndCycling) {
  for (float s : {0.75f, 0.8f, 0.875f, 0.9999f, 1.0f}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(GmWeaponBarAlpha(s), (uint32_t)std::floor((s - 0.75f) * 4.0f * 255.0f));
  }
  EXPECT_EQ(GmWeaponBarAlpha(0.75f), 0u);
  EXPECT_EQ(GmWeaponBarAlpha(1.0f), 255u);
  const uint32_t keys[][2] = {{49, 0}, {57, 8}, {48, 9}, {95, 9}, {32, 10},
                              {43, 21}, {96, 0}, {104, 8}, {117, 24}, {65, 24}};
  for (const auto &k : keys)
    EXPECT_EQ(GmWeaponBarKeyCell(k[0]), k[1]) << k[0];
  const uint32_t sets0and2 = 0x5;
  EXPECT_EQ(GmWeaponBarNextSet(0, true, sets0and2), 2u);
  EXPECT_EQ(GmWeaponBarNextSet(2, true, sets0and2), 0u);
  EXPECT_EQ(GmWeaponBarNextSet(0, false, sets0and2), 2u);
  EXPECT_EQ(GmWeaponBarNextSet(1, true, 0x2), 1u);  // nothing else enabled
  EXPECT_EQ(GmWeaponBarNextSet(3, true, 0xF), 0u);
}

// ---- On frames ---------------------------------------------------------------------

constexpr uint32_t AGENT = 7;

struct FakeClients {
  uint32_t activeSet = 0;
  uint32_t bundle = 0;
  uint32_t sets[4][2] = {};
  uint32_t enabled = 0xF;
  bool callTargetKey = false;
  std::vector<std::string> calls;
};
FakeClients *s_fake;

const GmWeaponBarServices BAR_SERVICES = {
    [] { return true; },
    [] { return s_fake->activeSet; },
    [](uint32_t set, uint32_t pair[2]) {
      pair[0] = s_fake->sets[set][0];
      pair[1] = s_fake->sets[set][1];
    },
    [](uint32_t set) { s_fake->calls.push_back("select " + std::to_string(set)); },
    [](uint32_t agent, uint32_t a, uint32_t b) {
      s_fake->calls.push_back("swap " + std::to_string(agent) + " " + std::to_string(a) + " " +
                              std::to_string(b));
    },
    [] { return AGENT; },
    [](uint32_t agent) { return agent == AGENT ? s_fake->bundle : 0u; },
    [] { s_fake->calls.push_back("drop bundle"); },
    [] { return s_fake->callTargetKey; },
    [](uint32_t pref) {
      return pref >= 13 && pref < 17 ? (s_fake->enabled >> (pref - 13)) & 1u : 0u;
    },
    [](uint32_t item) { return item != 0; },
    [](uint32_t item) { return item >= 100 ? 0x1u : 0x4u; },  // 100 and up are weapons
};

const GmBundleServices BUNDLE_SERVICES = {
    [] { return AGENT; },
    [](uint32_t agent) { return agent == AGENT ? s_fake->bundle : 0u; },
    [] { s_fake->calls.push_back("drop bundle"); },
};

class GmWeaponBarTest : public UiCtlTest {
protected:
  void SetUp() override {
    s_fake = &m_fake;
    GmWeaponBarSetServices(&BAR_SERVICES);
    GmBundleSetServices(&BUNDLE_SERVICES);
    UiCtlTest::SetUp();
  }
  void TearDown() override {
    UiCtlTest::TearDown();
    GmWeaponBarSetServices(nullptr);
    GmBundleSetServices(nullptr);
    s_fake = nullptr;
  }
  uint32_t MakeBar() {
    uint32_t bar = FrameCreate(m_parent, 0, 113, GmWeaponBarProc, nullptr, u"WeaponBar");
    FrameSetRect(bar, {100, 100}, {208, 52});
    Steps();
    return bar;
  }
  static void Answer(uint32_t msg, uint32_t set) {
    uint32_t rec[2] = {1, set};
    FrameBroadcastMessage(msg, rec, nullptr);
  }
  std::vector<std::string> Taken() {
    std::vector<std::string> out;
    out.swap(m_fake.calls);
    return out;
  }
  FakeClients m_fake;
};


TEST_F(GmWeaponBarTest, SlotsFollowTheEnabledSets) {
  m_fake.enabled = 0x5;
  uint32_t bar = MakeBar();
  EXPECT_TRUE(FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SLOT + 0));
  EXPECT_FALSE(FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SLOT + 1));
  EXPECT_TRUE(FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SLOT + 2));
  // A disabled set cannot be selected.
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)1, nullptr);
  EXPECT_EQ(Taken(), Calls{});
  // Turning its preference on brings its slot.
  m_fake.enabled = 0x7;
  uint32_t pref[2] = {14, 1};
  FrameBroadcastMessage(PREF_MSG_FLAG, pref, nullptr);
  EXPECT_TRUE(FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SLOT + 1));
  m_fake.enabled = 0x3;
  pref[0] = 15;
  FrameBroadcastMessage(PREF_MSG_FLAG, pref, nullptr);
  Steps();
  EXPECT_FALSE(FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SLOT + 2));
  FrameDestroy(bar);
}

TEST_F(GmWeaponBarTest, OneSelectionAtATime) {
  uint32_t bar = MakeBar();
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)2, nullptr);
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)3, nullptr);
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_CYCLE, (void *)1, nullptr);
  EXPECT_EQ(Taken(), (Calls{"select 2"}));
  // The server's answer makes it current; the next one goes out.
  m_fake.activeSet = 2;
  Answer(UI_MSG_ITEM_ACTIVE_SET, 2);
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)1, nullptr);
  EXPECT_EQ(Taken(), (Calls{"select 1"}));
  // A refusal frees the bar and keeps set 2.
  Answer(UI_MSG_ITEM_WEAPON_BAR, 0);
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_CYCLE, (void *)0, nullptr);
  EXPECT_EQ(Taken(), (Calls{"select 1"}));
  FrameDestroy(bar);
}

TEST_F(GmWeaponBarTest, ActiveSetDropsTheBundleAndCallTargetSwaps) {
  m_fake.bundle = 55;
  uint32_t bar = MakeBar();
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)0, nullptr);
  EXPECT_EQ(Taken(), (Calls{"drop bundle"}));
  m_fake.bundle = 0;
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)0, nullptr);
  EXPECT_EQ(Taken(), Calls{});
  // With the call-target key held a set holding items is swapped too.
  m_fake.callTargetKey = true;
  m_fake.sets[1][0] = 101;
  m_fake.sets[1][1] = 102;
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)1, nullptr);
  EXPECT_EQ(Taken(), (Calls{"select 1", "swap 7 101 102"}));
  EXPECT_DEATH(FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)4, nullptr),
               "slotIndex < ITEM_PLAYER_EQUIP_SETS");
  FrameDestroy(bar);
}

TEST_F(GmWeaponBarTest, CyclingSkipsDisabledSets) {
  m_fake.enabled = 0x5;
  uint32_t bar = MakeBar();
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_CYCLE, (void *)1, nullptr);
  EXPECT_EQ(Taken(), (Calls{"select 2"}));
  FrameDestroy(bar);
}

// A click on a slot selects its set; a weapon dropped on an inactive slot
// selects that set, on the active one it asks for the equip.
TEST_F(GmWeaponBarTest, SlotClicksAndDrops) {
  uint32_t bar = MakeBar();
  uint32_t slot3 = FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SLOT + 3);
  ASSERT_TRUE(slot3);
  FrameMouseMsg press = {0, 0, 5, 5, 1, 1, 0};
  Deliver(slot3, FRAME_MSG_MOUSE_DOWN, &press);
  EXPECT_EQ(Taken(), (Calls{"select 3"}));

  struct Probe {
    static int32_t Proc(const FrameMsgHdr *hdr, void *param, void *extra) {
      if (hdr->msgId == GM_MSG_EQUIP_REQUEST && param)
        s_fake->calls.push_back("equip " + std::to_string(((uint32_t *)param)[0]) + " " +
                                std::to_string(((uint32_t *)param)[1]));
      return FrameDefProc(hdr, param, extra);
    }
  };
  uint32_t probe = FrameCreate(m_parent, 0, 9, Probe::Proc, nullptr, nullptr);
  FrameRegisterMessage(probe, GM_MSG_EQUIP_REQUEST);
  uint32_t slot0 = FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SLOT + 0);
  const uint32_t weapon = 150, armour = 50;
  int32_t accept = 0;
  FrameDragMsg drag = {5, 5, 5, &armour, 0, &accept, 0, 0};
  Deliver(slot0, FRAME_MSG_DRAG_OVER, &drag);
  EXPECT_EQ(accept, 0);
  drag.data = &weapon;
  Deliver(slot0, FRAME_MSG_DRAG_OVER, &drag);
  EXPECT_EQ(accept, 6);
  drag.accept = nullptr;
  drag.dropAccepted = 6;
  Deliver(slot0, FRAME_MSG_DROP, &drag);
  EXPECT_EQ(Taken(), (Calls{"equip 150 7"}));
  // Set 3 is still pending: a drop on set 2 neither selects nor equips.
  Deliver(FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SLOT + 2), FRAME_MSG_DROP, &drag);
  EXPECT_EQ(Taken(), Calls{});
  FrameDestroy(probe);
  FrameDestroy(bar);
}

// The slot of the set the server made active grows to full size in an
// eighth of a second and the one it replaces shrinks; the hit area follows
// the drawn size.
TEST_F(GmWeaponBarTest, SlotsGrowAndShrinkWithTheirHitAreas) {
  uint32_t bar = MakeBar();
  auto hits = [&](uint32_t set) {
    uint32_t slot = FrameGetChild(bar, GM_WEAPON_BAR_CHILD_SLOT + (int32_t)set);
    uint32_t result = 0;
    // 23 units right of the middle of a 52-unit slot: inside at full size
    // (26), outside at rest (19.5).
    FrameHitTestRec hit = {26 + 23, 26, 52, 52, &result};
    Deliver(slot, FRAME_MSG_HIT_TEST_CLIENT, &hit);
    return result != 0;
  };
  EXPECT_TRUE(hits(0));
  EXPECT_FALSE(hits(2));
  FrameSendMessage(bar, GM_WEAPON_BAR_MSG_SELECT, (void *)2, nullptr);
  m_fake.activeSet = 2;
  Answer(UI_MSG_ITEM_ACTIVE_SET, 2);
  Steps(2);
  EXPECT_FALSE(hits(2));  // still growing
  Steps(10);
  EXPECT_TRUE(hits(2));
  EXPECT_FALSE(hits(0));
  FrameDestroy(bar);
}

// ---- The bundle button ---------------------------------------------------------------

TEST_F(GmWeaponBarTest, BundleButtonFadesOnlyOnTakeAndLoss) {
  RestartWithEventProps();  // the button's text is coded
  uint32_t frame = FrameCreate(m_parent, 0, 11, GmBundleProc, nullptr, u"Bundle");
  FrameSetRect(frame, {0, 0}, {120, 30});
  uint32_t button = FrameGetChild(frame, GM_BUNDLE_CHILD_BUTTON);
  ASSERT_TRUE(button);
  EXPECT_FALSE(FrameIsEnabled(button));
  EXPECT_EQ(FrameGetOpacity(button), 0);
  auto send = [](uint32_t msg, uint32_t agent, uint32_t bundle) {
    uint32_t rec[2] = {agent, bundle};
    FrameBroadcastMessage(msg, rec, nullptr);
  };
  send(UI_MSG_CHAR_BUNDLE_TAKEN, AGENT + 1, 5);  // another agent's
  EXPECT_FALSE(FrameIsEnabled(button));
  EXPECT_FALSE(FrameIsFading(button));
  send(UI_MSG_CHAR_BUNDLE_TAKEN, AGENT, 5);
  EXPECT_TRUE(FrameIsEnabled(button));
  EXPECT_TRUE(FrameIsFading(button));
  Steps(30);
  EXPECT_FALSE(FrameIsFading(button));
  EXPECT_EQ(FrameGetOpacity(button), 1);
  send(UI_MSG_CHAR_BUNDLE_TAKEN, AGENT, 6);  // another bundle: no new fade
  EXPECT_FALSE(FrameIsFading(button));
  send(UI_MSG_CHAR_BUNDLE_DROPPED, AGENT + 1, 0);
  EXPECT_TRUE(FrameIsEnabled(button));
  // A click asks for the drop; the drop notice fades the button out.
  FrameNotifyRec click = {button, GM_BUNDLE_CHILD_BUTTON, 6, nullptr, nullptr};
  Deliver(frame, FRAME_MSG_CHILD_NOTIFY, &click);
  EXPECT_EQ(Taken(), (Calls{"drop bundle"}));
  send(UI_MSG_CHAR_BUNDLE_DROPPED, AGENT, 0);
  EXPECT_FALSE(FrameIsEnabled(button));
  EXPECT_TRUE(FrameIsFading(button));
  FrameDestroy(frame);
  // A character carrying a bundle when the HUD is made shows the button.
  m_fake.bundle = 9;
  frame = FrameCreate(m_parent, 0, 11, GmBundleProc, nullptr, u"Bundle");
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(frame, GM_BUNDLE_CHILD_BUTTON)));
  FrameDestroy(frame);
}

}  // namespace
