// The trade window with gold offered and both carts filled, drawn by the
// OpenGL device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmtrade_test.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiicongen_test.h"

namespace {

using GmTradeRender = UiRenderTest;

TEST_F(GmTradeRender, OfferedTradeRendersOnTheOpenGlDevice) {
  // The icon state is shut down here and again after the picture is compared, so icons made from
  // this test's scratch art do not mix with those of another test.
  UiIconShutdown();
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmitemgen", m_scratch.Native("items"));
  UiArtGenLoad(&m_files, "gmgoldgen", m_scratch.Native("gold"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  // The texts are set by id here so that the labels in the picture come from the test alone. Ids 4
  // and 8 are bare wrappers that turn a number or a string into a text of its own.
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{1099, u"Trade with %str1%"},
               {1104, u"%str1% offers:"},
               {1106, u"You offer:"},
               {1102, u"Change Offer"},
               {24, u"Cancel"},
               {35, u"Accept"},
               {40466, u"The offer has changed!"},
               {73528, u"%str1% is preparing an offer (%num1%)"},
               {1105, u"%str1% changed the offer"},
               {4, u"%num1%"},
               {8, u"%str1%"},
               {31685, u"gold"},
               {75295, u"a %str1%"},
               {2, u", "}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  // Registered as soon as the handle is known to be good, so that a failed assertion or the skip
  // further down still closes the archive.
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);

  GmTradeWorld world;
  // The partner offers three of item 60 and one of item 61. On the player's side item 50 is a
  // stack of seven, while item 51 has no stack entry and goes in as a single piece. The 4,000 gold
  // carried covers the 2,500 offered later.
  world.partnerItems = {{60, 3}, {61, 1}};
  world.partnerGold = 12500;
  world.names = {{60, u"Iron Ore"}, {61, u"Long Bow"}, {50, u"Healing Herb"}, {51, u"Wool Cape"}};
  world.stacks = {{50, 7}};
  world.carried = 4000;
  g_tradeWorld = &world;
  // Setting the services hands back the previous ones, which are kept by value and put back at the
  // end. The world is a local of this test, so the global pointer to it must be cleared as well.
  GmTradeServices oldTrade = GmTradeSetServices(&GM_TRADE_FAKE);
  GmGoldServices oldGold = GmGoldSetServices(&GM_TRADE_GOLD);
  AtEnd([oldTrade, oldGold] {
    GmTradeSetServices(&oldTrade);
    GmGoldSetServices(&oldGold);
    g_tradeWorld = nullptr;
  });
  // Checked after the clean-up is registered, because the skip returns from the test at once. A
  // machine without a suitable driver skips the picture instead of failing it.
  if (!StartGl(true, 480, 520))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  GmTradeCreate create = {0, GM_TRADE_TEST_PARTNER};
  uint32_t trade = FrameCreate(0, FRAME_STYLE_POPUP, 71, GmTradeProc, &create, u"DlgTrade");
  ASSERT_TRUE(trade);
  FrameAddClass(trade, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FrameSetRect(trade, {20, 20}, {440, 480});
  // Plays the reply to a trade request: the pending mark is dropped first, then the window is
  // told. Each request below is answered before the next one is made.
  auto answer = [&world] {
    world.pending = false;
    FrameBroadcastMessage(UI_MSG_TRADE_DONE, nullptr, nullptr);
  };
  // Two items in the player's cart: seven of a stack and a single one.
  uint32_t cart = FrameGetChild(trade, GM_TRADE_CHILD_CART_PLAYER);
  uint32_t stack[2] = {50, 7};
  FrameSendMessage(cart, GM_TRADE_CART_MSG_DROP_ITEM, (void *)(uintptr_t)50, nullptr);
  // Dropping a stack opens a split child under the cart. The test reports the quantity as that
  // child would, as a pair of item and count, and then closes the child itself. The single item
  // below needs no such step.
  uint32_t split = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT);
  FrameNotifyParent(split, GM_ITEM_SPLIT_NOTIFY_QUANTITY, stack, nullptr);
  FrameDestroy(split);
  answer();
  FrameSendMessage(cart, GM_TRADE_CART_MSG_DROP_ITEM, (void *)(uintptr_t)51, nullptr);
  answer();
  // 2,500 gold offered: the window is in OFFERED.
  FrameSendMessage(FrameGetChild(trade, GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE,
                   (void *)(uintptr_t)2500, nullptr);
  FrameNotifyParent(FrameGetChild(trade, GM_TRADE_CHILD_MODIFY), 6, nullptr, nullptr);
  answer();
  // The partner submitted the offer.
  FrameBroadcastMessage(UI_MSG_TRADE_FLAGS, nullptr, nullptr);
  // The whole list is compared in order, so a repeated or extra request fails the test just as a
  // missing one does.
  EXPECT_EQ(world.calls, (std::vector<std::string>{"name set", "add 50 7", "add 51 1",
                                                   "offer 2500"}));
  EXPECT_TRUE(FrameIsEnabled(FrameGetChild(trade, GM_TRADE_CHILD_ACCEPT)));
  Steps(12);
  ExpectPicture("yv/ui/game/trade_offered.png");
  // The window goes while the fake services and the world are still in place, in case it calls
  // them as it closes.
  FrameDestroy(trade);
  UiIconShutdown();
}

// The amount dialog of a gold drop as the game view makes it: a modal
// popup centred on the screen, the edit bounded by the carried gold.
TEST_F(GmTradeRender, GoldAmountDialogRendersOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmgoldgen", m_scratch.Native("gold"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  table.Set(0, 809, u"How much gold do you want to drop?");
  table.Set(0, 808, u"Drop");
  table.Set(0, 24, u"Cancel");
  table.Set(0, 963, u"All (%str1%)");
  table.Set(0, 4, u"%num1%");
  GmTradeWorld world;
  world.carried = 4321;
  g_tradeWorld = &world;
  // A copy is changed, so the shared GM_TRADE_GOLD keeps its own formatter for other tests.
  GmGoldServices gold = GM_TRADE_GOLD;
  // The lambda captures nothing, which lets it convert to a plain function pointer. It writes the
  // amount through text 4, so 4321 appears as bare digits.
  gold.formatGold = [](uint32_t amount, uint32_t) {
    return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, amount, 0u);
  };
  GmGoldServices oldGold = GmGoldSetServices(&gold);
  AtEnd([oldGold] {
    GmGoldSetServices(&oldGold);
    g_tradeWorld = nullptr;
  });
  if (!StartGl(true, 640, 480))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, FrameDefProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  // The two ids are the question and the label of the confirming button, both set in the table
  // above.
  GmGoldSplitCreate create = {809, 808};
  uint32_t dialog = FrameCreate(view, 0, 105, GmGoldSplitProc, &create, nullptr);
  FrameAddClass(dialog, UiCtlDlgProc, 0);
  uint32_t edit = FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_EDIT);
  // The limit is not passed to the dialog: it comes from the gold carried in the fake world. The
  // 1,250 entered next lies below it.
  EXPECT_EQ(FrameSendMessage(edit, GM_GOLD_EDIT_MSG_GET_MAX, nullptr, nullptr), 4321);
  FrameSendMessage(edit, GM_GOLD_EDIT_MSG_SET_VALUE, (void *)(uintptr_t)1250, nullptr);
  FrameEnable(FrameGetChild(dialog, GM_GOLD_SPLIT_CHILD_OK), true);
  Steps(12);
  ExpectPicture("yv/ui/game/gold_amount.png");
  FrameDestroy(view);
}

}  // namespace
