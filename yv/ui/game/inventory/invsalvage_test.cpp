// The salvage window and the upgrade confirmation: what each choice sends,
// and that a window ends its exchange exactly once.
#include "yv/ui/game/inventory/invsalvage_test.h"

#include <cstdio>

#include "testing/python.h"

namespace {

// Drives the salvage and upgrade windows through their real frame procedures and checks what
// leaves them. The fixture sets up items and a kit, opens a window with an offer, and the tests
// then click buttons, choose entries or close frames. Afterwards they compare the recorded item
// client calls, the broadcasts and whether the window is still open. The chance formula is also
// tested by itself, against the same sum done in Python.
enum : uint32_t {
  TARGET = 10,
  UPGRADE_A = 11,
  UPGRADE_B = 12,
  KIT = 20,
  KIT_KIND = 2,
  FORMULA = 5,
};

using Calls = std::vector<std::string>;

// The starting world is a sword with a formula and a kit of kind 2, so an offer lists the
// materials unless a test takes one of these away.
class InvSalvageWindowTest : public InvSalvageTest {
public:
  void SetUp() override {
    InvSalvageTest::SetUp();
    Item(TARGET, T_SWORD).name = Literal(u"Sword");
    Item(UPGRADE_A, T_COMPONENT);
    Item(UPGRADE_B, T_COMPONENT);
    Item(KIT, T_TOOL);
    In(KIT, 0, 3);
    m_inv.tool[KIT] = KIT_KIND;
    m_inv.formula[TARGET] = FORMULA;
  }
  // {item shown, three options, target, tool}.
  uint32_t OpenSalvage(uint32_t a, uint32_t b, uint32_t c) {
    // The item shown and the target are the same sword here, so flags, formula, name and quantity
    // set on it reach both roles.
    m_offer[0] = TARGET;
    m_offer[1] = a;
    m_offer[2] = b;
    m_offer[3] = c;
    m_offer[4] = TARGET;
    m_offer[5] = KIT;
    return Open(InvSalvageProc, m_offer);
  }
  uint32_t List() const { return Child(INV_SALVAGE_CHILD_LIST); }
  // Sends the choice to the list and not to the window, so the test also covers the way back
  // through the list's notification to Select.
  void Choose(uint32_t code) {
    FrameSendMessage(List(), CTL_FRAMELIST_MSG_SELECT_ITEM, (void *)(uintptr_t)code, nullptr);
  }
  std::vector<uint32_t> Choices() const {
    std::vector<uint32_t> codes;
    // Asks for each code in turn, so the result is in ascending order and keeps gaps: offers in
    // places 0 and 2 give {0, 2, 3}.
    for (uint32_t code = 0; code <= INV_SALVAGE_MATERIALS; ++code)
      if (CtlFrameListGetItemFrameId(List(), code))
        codes.push_back(code);
    return codes;
  }
  void Salvage() { CtlBtnClick(Child(INV_SALVAGE_CHILD_SALVAGE)); }
  // The broadcast expected when a window that was not opened on a stack is destroyed: the tool
  // message with a zero target and a zero kit.
  const std::vector<std::string> FORGET = {"0x10000100 {0 0}"};

  uint32_t m_offer[6] = {};
};

// The chance against Python's own arithmetic on the single-precision 0.03.
TEST(InvSalvageChance, MatchesTheSinglePrecisionFormula) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Each row is the kit kind and the two tiers. Kind 6 must give 0 whatever the tiers are, and the
  // rows with a tier sum of 16 reach the last chance above zero, 2 percent.
  const uint32_t CASES[][3] = {{2, 2, 3}, {2, 0, 0}, {6, 2, 3}, {6, 0, 0}, {3, 1, 0},
                               {2, 5, 5}, {2, 7, 9}, {0, 16, 0}, {2, 4, 1}, {2, 3, 3}};
  std::string input;
  for (const auto &c : CASES)
    input += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
  // Packing 0.03 as a float and unpacking it gives Python the single-precision value. The
  // truncation and the max with 0 stand for the cast and the sign test in InvSalvageChance.
  const std::vector<std::string> expect = PythonRun(
      "import math, struct, sys\n"
      "f = struct.unpack('<f', struct.pack('<f', 0.03))[0]\n"
      "for line in sys.stdin:\n"
      "    kind, a, b = map(int, line.split())\n"
      "    c = 0 if kind == 6 else math.trunc((0.5 - f * (a + b)) * 100)\n"
      "    print(max(c, 0))\n",
      input);
  // Stops the test on a wrong number of lines, so that the loop cannot index past the end of the
  // output.
  ASSERT_EQ(expect.size(), std::size(CASES));
  for (size_t i = 0; i < std::size(CASES); ++i) {
    const auto &c = CASES[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(std::to_string(InvSalvageChance(c[0], c[1], c[2])), expect[i]);
  }
  // The cases the window is known by; plain double 0.03 would give 34.
  EXPECT_EQ(InvSalvageChance(KIT_KIND, 2, 3), 35u);
  EXPECT_EQ(InvSalvageChance(KIT_KIND, 0, 0), 50u);
  EXPECT_EQ(InvSalvageChance(6, 2, 3), 0u);
}

TEST_F(InvSalvageWindowTest, TheDetailShowsTheChanceOfTheCharactersTiers) {
  // A readable text for the detail's id, so that the shown string reveals both arguments: the
  // chance as the number and the target's name as the string.
  m_table.Set(0, 38528, u"%num1% in 100 for %str1%");
  const struct {
    uint32_t tier45, tier46, kind;
    const char16_t *shown;
  } CASES[] = {{2, 3, KIT_KIND, u"35 in 100 for Sword"},
               {0, 0, KIT_KIND, u"50 in 100 for Sword"},
               {2, 3, 6, u"0 in 100 for Sword"}};
  for (const auto &c : CASES) {
    // The digits name the failing case: kind 2 with tiers 2 and 3 reads as 223.
    SCOPED_TRACE(c.kind * 100 + c.tier45 * 10 + c.tier46);
    // Tiers and kit kind are set before the window opens, because the detail is written during
    // creation, when the first upgrade becomes the choice.
    m_tiers = {{45, c.tier45}, {46, c.tier46}};
    m_inv.tool[KIT] = c.kind;
    ASSERT_TRUE(OpenSalvage(UPGRADE_A, 0, 0));
    EXPECT_EQ(Shown(Child(INV_SALVAGE_CHILD_DETAIL)), c.shown);
    FrameDestroy(m_window);
  }
}

TEST_F(InvSalvageWindowTest, TheChoicesFollowTheOfferTheItemAndTheKit) {
  // The first rows vary the offer, the last three each remove the materials by a different
  // condition: the item's flags, its formula and the kit's kind. The codes keep their place in the
  // offer, so a missing option leaves a gap.
  const struct {
    uint32_t options[3];
    uint32_t flags, formula, kind;
    std::vector<uint32_t> choices;
    uint32_t selected;  // 3: the materials, or nothing listed
  } CASES[] = {
      {{UPGRADE_A, 0, UPGRADE_B}, 0, FORMULA, KIT_KIND, {0, 2, 3}, 0},
      {{0, UPGRADE_B, 0}, 0, FORMULA, KIT_KIND, {1, 3}, 1},
      {{0, 0, 0}, 0, FORMULA, KIT_KIND, {3}, 3},
      {{UPGRADE_A, 0, 0}, 0x100, FORMULA, KIT_KIND, {0}, 0},       // no materials of its own
      {{UPGRADE_A, 0, 0}, 0, ITEM_FORMULAS_NONE, KIT_KIND, {0}, 0},  // no formula
      {{UPGRADE_A, 0, 0}, 0, FORMULA, 6, {0}, 0},                    // a kit of upgrades only
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.choices.size() * 1000 + c.flags + c.kind);
    m_world.items[TARGET].data.flags = c.flags;
    m_inv.formula[TARGET] = c.formula;
    m_inv.tool[KIT] = c.kind;
    ASSERT_TRUE(OpenSalvage(c.options[0], c.options[1], c.options[2]));
    EXPECT_EQ(Choices(), c.choices);
    // Asks the list for its own selection, so the check also covers that the list agrees with the
    // choice made by the window.
    CtlFrameListSelection selection = {};
    FrameSendMessage(List(), CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
    EXPECT_EQ(selection.code, c.selected);
    // The icon shows with the materials only.
    EXPECT_EQ(FrameIsShown(Child(INV_SALVAGE_CHILD_ICON)), c.selected == INV_SALVAGE_MATERIALS);
    FrameDestroy(m_window);
  }
}

TEST_F(InvSalvageWindowTest, MaterialsThatLoseUpgradesAskFirst) {
  ASSERT_TRUE(OpenSalvage(UPGRADE_A, UPGRADE_B, 0));
  // Needed because the window opens on the first upgrade; without it the click would send an
  // upgrade request and ask nothing.
  Choose(INV_SALVAGE_MATERIALS);
  EXPECT_TRUE(FrameIsShown(Child(INV_SALVAGE_CHILD_ICON)));
  Salvage();
  uint32_t box = Child(INV_SALVAGE_CHILD_CONFIRM);
  ASSERT_TRUE(box);
  // The window is disabled while its question waits, yet the box inside must still count as
  // enabled, or the player could not answer.
  EXPECT_FALSE(FrameIsEnabled(m_window));
  EXPECT_TRUE(FrameIsEffectivelyEnabled(box));
  // No: the window comes back and nothing went out.
  FrameNotifyParent(box, DLG_MSG_NOTIFY_NO, nullptr, nullptr);
  EXPECT_TRUE(FrameIsEnabled(m_window));
  EXPECT_EQ(m_world.calls, Calls{});
  EXPECT_TRUE(Open());
  // Yes: the materials, and the window is done.
  Salvage();
  // Looked up anew, since each question destroys an old box and creates another.
  box = Child(INV_SALVAGE_CHILD_CONFIRM);
  ASSERT_TRUE(box);
  FrameNotifyParent(box, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
  EXPECT_EQ(m_world.calls, Calls{"ItemCliSalvageItem()"});
  EXPECT_FALSE(Open());
  EXPECT_EQ(m_broadcasts, FORGET);
}

// Each row names a way to end or continue the exchange, the quantity of the target, the calls
// expected in order and whether the window survives. The actions are captureless lambdas, which is
// why they get the fixture as an argument.
TEST_F(InvSalvageWindowTest, EachWayOutSendsOneRequestAtMost) {
  const struct {
    const char *name;
    uint32_t quantity;
    void (*act)(InvSalvageWindowTest *t);
    Calls calls;
    bool staysOpen;
  } CASES[] = {
      {"close box", 1, [](InvSalvageWindowTest *t) { FrameClose(t->m_window); },
       {"ItemCliSalvageCancel()"}, false},
      {"close box twice and the cancel button",
       1,
       [](InvSalvageWindowTest *t) {
         // Fetched while the window is still there, since the button can no longer be looked up by
         // its code after a close.
         const uint32_t cancel = t->Child(INV_SALVAGE_CHILD_CANCEL);
         FrameClose(t->m_window);
         if (t->Open()) {
           FrameClose(t->m_window);
           CtlBtnClick(cancel);
         }
       },
       {"ItemCliSalvageCancel()"},
       false},
      // The server ends the exchange: nothing to cancel.
      {"server", 1, [](InvSalvageWindowTest *t) { FrameDestroy(t->m_window); }, {}, false},
      {"upgrade", 1,
       [](InvSalvageWindowTest *t) {
         // Moves the choice off the first upgrade, so that the 1 in the expected call proves the
         // chosen index is sent and not the opening one.
         t->Choose(1);
         t->Salvage();
       },
       {"ItemCliSalvageComponent(1)"}, false},
      {"materials of one", 1, [](InvSalvageWindowTest *t) { t->Salvage(); },
       {"ItemCliSalvageItem()"}, false},
      // A stack waits, disabled, for its next piece; closing it then
      // cancels once.
      {"materials of a stack", 5, [](InvSalvageWindowTest *t) { t->Salvage(); },
       {"ItemCliSalvageItem()"}, true},
      {"a stack closed after a piece",
       5,
       [](InvSalvageWindowTest *t) {
         // Leaves the window open and disabled. The close that follows must still get through and
         // add a single cancel after the materials request.
         t->Salvage();
         FrameClose(t->m_window);
         if (t->Open())
           FrameClose(t->m_window);
       },
       {"ItemCliSalvageItem()", "ItemCliSalvageCancel()"},
       false},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    m_world.items[TARGET].quantity = c.quantity;
    // Upgrades offered, but the materials chosen do not ask: none mounted
    // but for the upgrade case.
    const bool upgrade = std::string(c.name) == "upgrade";
    // With an empty offer the materials are the opening choice and no question comes up, so one
    // click sends the request at once.
    ASSERT_TRUE(upgrade ? OpenSalvage(UPGRADE_A, UPGRADE_B, 0) : OpenSalvage(0, 0, 0));
    c.act(this);
    EXPECT_EQ(m_world.calls, c.calls);
    EXPECT_EQ(Open(), c.staysOpen);
    if (c.staysOpen) {
      EXPECT_FALSE(FrameIsEnabled(m_window));
    }
    // The game view forgets target and kit unless a stack goes on.
    EXPECT_EQ(m_broadcasts, c.quantity > 1 ? Calls{} : FORGET);
    // Reached with an open window only in the row where a stack goes on; it is cleared away after
    // the checks.
    if (Open())
      FrameDestroy(m_window);
  }
}

TEST_F(InvSalvageWindowTest, TheKitLeavingClosesTheWindow) {
  ASSERT_TRUE(OpenSalvage(UPGRADE_A, 0, 0));
  // The second word is the item removed. An item that is not the kit leaves the window open, even
  // though the message is the same.
  m_world.Broadcast(UI_MSG_ITEM_REMOVED, {1, UPGRADE_B, 0, 4});
  EXPECT_TRUE(Open());
  m_world.Broadcast(UI_MSG_ITEM_REMOVED, {1, KIT, 0, 3});
  EXPECT_FALSE(Open());
  // Losing the kit closes the window without a cancel request.
  EXPECT_EQ(m_world.calls, Calls{});
}

// ---- Upgrade confirmation ------------------------------------------------------------

TEST_F(InvSalvageTest, TheUpgradeIsDeclinedOnceOrAppliedWithoutDeclining) {
  Item(TARGET, T_SWORD);
  Item(UPGRADE_A, T_COMPONENT);
  Item(30, T_SWORD).name = Literal(u"Fine sword");
  // Target, confirm kind, answered item and upgrade, in the order InvUpgradeProc takes them. Item
  // 30 stands for the sword as it would be after the upgrade.
  const uint32_t answer[4] = {TARGET, 1, 30, UPGRADE_A};
  const struct {
    const char *name;
    void (*act)(InvSalvageTest *t);
    Calls calls;
  } CASES[] = {
      {"close box", [](InvSalvageTest *t) { FrameClose(t->m_window); }, {"ItemCliCancelUpgrade()"}},
      {"cancel", [](InvSalvageTest *t) { CtlBtnClick(t->Child(INV_UPGRADE_CHILD_CANCEL)); },
       {"ItemCliCancelUpgrade()"}},
      {"apply, then every way out",
       [](InvSalvageTest *t) {
         // Taken before the apply, for the same reason as in the salvage test: afterwards the
         // window may be gone.
         const uint32_t cancel = t->Child(INV_UPGRADE_CHILD_CANCEL);
         CtlBtnClick(t->Child(INV_UPGRADE_CHILD_APPLY));
         // If the window outlives the apply, both other ways out are tried as well, and still only
         // the confirm request may be recorded.
         if (t->Open()) {
           FrameClose(t->m_window);
           CtlBtnClick(cancel);
         }
       },
       {"ItemCliConfirmUpgrade()"}},
      {"server", [](InvSalvageTest *t) { FrameDestroy(t->m_window); }, {}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Open(InvUpgradeProc, answer));
    c.act(this);
    EXPECT_EQ(m_world.calls, c.calls);
    EXPECT_FALSE(Open());
  }
}

TEST_F(InvSalvageTest, TheUpgradeShowsTheItemItMakes) {
  // Numbering the two strings apart shows a swap of the arguments: the upgrade must come first and
  // the target second.
  m_table.Set(0, 52391, u"Apply %str1% to %str2%?");
  Item(TARGET, T_SWORD).name = Literal(u"Sword");
  Item(UPGRADE_A, T_COMPONENT).name = Literal(u"Hilt");
  Item(30, T_SWORD).name = Literal(u"Fine sword");
  const uint32_t answer[4] = {TARGET, 1, 30, UPGRADE_A};
  ASSERT_TRUE(Open(InvUpgradeProc, answer));
  EXPECT_EQ(Shown(Child(INV_UPGRADE_CHILD_PROMPT)), u"Apply Hilt to Sword?");
  EXPECT_EQ(Shown(Child(INV_UPGRADE_CHILD_NAME)), u"Fine sword");
  // The image answers with the id it holds. Both the picture and the name must belong to item 30,
  // the result, and not to the target.
  EXPECT_EQ(FrameSendMessage(Child(INV_UPGRADE_CHILD_IMAGE), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM,
                             nullptr, nullptr),
            30);
}

}  // namespace
