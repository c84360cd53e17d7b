// The vendor window and its merchant pages over the piece fakes.
#include <cmath>
#include <cstring>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlview.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/ui/game/vendor/vendor_test.h"

namespace {

// Checks the vendor window from its plain functions up to a purchase. The first tests run tables
// of cases through the error texts, unit prices and quantity limit, with Python as a second
// opinion on rounding. The window tests open a real frame tree over fake services, drive it with
// records and notifications, and read back child frames and recorded calls. The last test compares
// file numbers with those of the data generator. Tests that need Python skip themselves when it is
// not there.
TEST(VnErrorText, CodesGiveTheirTexts) {
  struct Case {
    uint32_t kind, code, text;
  } cases[] = {
      {1, 1, 58771},  {0, 2, 58770},  {8, 2, 1033},   {1, 2, 1084},   {11, 2, 1084},
      {1, 3, 1083},   {1, 5, 1085},   {1, 6, 1086},   {1, 7, 1088},   {1, 8, 1089},
      {1, 9, 1087},   {1, 10, 1055},  {1, 11, 1064},  {1, 12, 1035},  {1, 14, 1034},
      {1, 15, 1091},  {1, 17, 1090},  {1, 18, 1092},  {1, 19, 1093},  {1, 0, 1084},
      {1, 4, 1084},   {1, 13, 1084},  {1, 16, 1084},  {1, 20, 1084},  {0, 0xFFFFFFFF, 1084},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.code);
    EXPECT_EQ(VnTransactErrorText(c.kind, c.code), c.text);
  }
}

// Prices against Python: each step rounded to single precision, then
// Python's round (half to even).
TEST(VnPrice, BuyUnitPriceFollowsSinglePrecision) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  struct Case {
    uint32_t value;
    float factor;
    // 0 means no fixed number, so the row is checked against Python alone. Both halves are
    // covered: 1 x 0.25 x 2 is 0.5 and gives 0, while 3 x 0.25 x 2 is 1.5 and gives 2.
    uint32_t unit;
  } cases[] = {
      {100, 1.0f, 200}, {100, 0.75f, 150}, {1, 0.3f, 1}, {1, 0.25f, 0}, {3, 0.25f, 2},
      {12345, 0.1f, 0}, {7, 1.15f, 0},     {999, 0.35f, 0}, {2097151, 1.0f, 4194302},
  };
  std::string input;
  // The factor travels as the hex of its four bytes, so Python works on the same bits and not on a
  // decimal text of them.
  for (const Case &c : cases)
    input += std::to_string(c.value) + " " + HexBytes(&c.factor, 4) + "\n";
  // Python computes in double precision; f32 narrows a value by packing it into four bytes and
  // reading it back.
  const auto lines = PythonRun(R"(
import struct, sys
f32 = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
for line in sys.stdin:
    v, h = line.split()
    f = struct.unpack('<f', bytes.fromhex(h))[0]
    print(round(f32(f32(f32(int(v)) * f) * 2)))
)",
                               input);
  // This has to stop the test, since the loop indexes lines by case number.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(testing::Message() << c.value << " x " << c.factor);
    uint32_t unit = 0;
    EXPECT_TRUE(VnBuyUnitPrice(c.value, c.factor, &unit));
    EXPECT_EQ(std::to_string(unit), lines[i]);
    if (c.unit) {
      EXPECT_EQ(unit, c.unit);
    }
  }
}

// The limit shows in the pair 2097151 and 2097152: doubled they are 4194302, which the test above
// accepts, and 4194304, which has no price. Selling does not double, so there 4194303 still
// passes.
TEST(VnPrice, PricesOutOfRangeHaveNone) {
  struct Case {
    uint32_t value;
    float factor;
  } cases[] = {
      {2097152, 1.0f}, {0xFFFFFFFF, 1.0f}, {1, NAN}, {1, -0.5f}, {1, INFINITY}, {4194303, 1.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " x " << c.factor);
    // Starts at 7 so that the check for 0 proves the function clears its result on failure.
    uint32_t unit = 7;
    EXPECT_FALSE(VnBuyUnitPrice(c.value, c.factor, &unit));
    EXPECT_EQ(unit, 0u);
  }
  uint32_t unit = 0;
  EXPECT_TRUE(VnSellUnitPrice(4194303, &unit));
  EXPECT_EQ(unit, 4194303u);
  EXPECT_FALSE(VnSellUnitPrice(4194304, &unit));
}

// 1999 gold at 200 buys 9, and 100000 gold would buy 500 but stops at 10, or at 250 with flag
// 0x80000. No gold still gives 1, and a price of 0 gives the full cap.
TEST(VnPrice, QuantityLimitFollowsGoldAndStacks) {
  struct Case {
    uint32_t gold, unit, flags, limit;
  } cases[] = {
      {1999, 200, 0, 9},          {2000, 200, 0, 10},        {100000, 200, 0, 10},
      {100000, 1, 0x80000, 250},  {0, 200, 0, 1},            {0, 0, 0, 10},
      {0, 0, 0x80000, 250},       {1999, 200, 0x80000, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.gold << "/" << c.unit);
    EXPECT_EQ(VnBuyQuantityLimit(c.gold, c.unit, c.flags), c.limit);
  }
}

// ---- The window --------------------------------------------------------------------

using VnFrameTest = VnTest;

// A frame procedure is a plain function and can't capture, so the recorder writes to a global that
// the test clears first.
std::vector<uint32_t> g_tabMessages;
// Hands each message on after noting it, so the page below still gets it.
int32_t TabRecorder(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == VN_MSG_TAB_SWITCHED)
    g_tabMessages.push_back(hdr->frameId);
  return FrameDefProc(hdr, param, extra);
}

TEST_F(VnFrameTest, ServicesBecomeTabsInTheirOrder) {
  const std::vector<uint32_t> stock = {};
  const CharCliVendorFloatList buy = BuyRecord(stock, 1.0f);
  const VendorServiceRecord sell = {VN_KIND_SELL, 5, 0, 0};
  const VendorServiceRecord none = {VN_KIND_NO_PAGE, 5, 0, 0};
  const VendorServiceRecord beyond = {VN_KINDS, 5, 0, 0};
  // The order is mixed on purpose: sell is the third record but has to become tab 1, because the
  // record before it adds no tab.
  uint32_t window = OpenWindow({&buy.head, &none, &sell, &beyond});
  uint32_t pages = FrameGetChild(window, VN_CHILD_PAGE);
  ASSERT_TRUE(pages);
  EXPECT_EQ(FrameTestStyles(pages, 0xFFFF), VN_STYLE_PAGE_CONTROL & 0xFFFF);
  EXPECT_TRUE(FrameHasClass(Page(window, 0), VnBuyProc));
  EXPECT_TRUE(FrameHasClass(Page(window, 1), VnSellProc));
  EXPECT_EQ(Page(window, 2), 0u);  // kinds 7 and 17 add nothing
  EXPECT_EQ(CtlPageGetCurrentPage(pages), 0);

  g_tabMessages.clear();
  FrameAddClass(Page(window, 0), TabRecorder, 0);
  FrameAddClass(Page(window, 1), TabRecorder, 0);
  CtlPageSelectPage(pages, 1);
  FrameNotifyParent(pages, CTL_PAGE_NOTIFY_SWITCHED, (void *)1, nullptr);
  // Comparing the whole list also proves that each page hears of the switch exactly once, in tab
  // order.
  EXPECT_EQ(g_tabMessages, (std::vector<uint32_t>{Page(window, 0), Page(window, 1)}));

  // A page's exit closes the whole window.
  FrameNotifyParent(FrameGetChild(Page(window, 1), VN_SELL_CHILD_EXIT), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  Steps();
  EXPECT_FALSE(FrameIsValid(window));
}

// The feed as the character client builds it reaches the buy page.
TEST_F(VnFrameTest, FeedRecordFillsTheBuyPage) {
  Item(41, 100);
  Item(42, 5, 0x80000);
  m_world.gold = 1000;
  uint32_t window = 0;
  // The host's entries are lambdas without captures, so they reach the window through this static
  // pointer. It points at the variable, so it sees the id that OpenWindow returns later.
  static uint32_t *s_window;
  s_window = &window;
  window = OpenWindow({});
  static const CharCliVendorHost HOST = {
      [](uint32_t msg, const void *payload) {
        if (msg == UI_MSG_CHAR_VENDOR)
          FrameSendMessage(*s_window, VN_MSG_ADD_PAGE, (void *)payload, nullptr);
        else
          FrameBroadcastMessage(msg, (void *)payload, nullptr);
      },
      [](uint32_t) {},
  };
  const CharCliVendorHost *old = CharCliVendorSetHost(&HOST);
  // Message 216 fills list A, 197 names the merchant, 203 hands the list
  // over with the price factor's bits.
  const uint32_t list[] = {2, 41, 42};
  // Message values are 32-bit words, so the float goes in as its bits, not converted to a whole
  // number.
  const float factor = 0.75f;
  uint32_t bits;
  memcpy(&bits, &factor, 4);
  const uint32_t agent[] = {5};
  const uint32_t close[] = {VN_KIND_BUY, bits};
  CharRecvCall calls[3] = {};
  calls[0].messageId = 216, calls[0].values = list, calls[0].valueCount = 3;
  calls[1].messageId = 197, calls[1].values = agent, calls[1].valueCount = 1;
  calls[2].messageId = 203, calls[2].values = close, calls[2].valueCount = 2;
  for (const CharRecvCall &call : calls)
    EXPECT_TRUE(CharCliVendorRecv(&call));
  // The host is global, so the old one is put back before the checks that could end the test
  // early.
  CharCliVendorSetHost(old);
  Steps();
  uint32_t page = Page(window, 0);
  ASSERT_TRUE(FrameHasClass(page, VnBuyProc));
  uint32_t rows = FrameGetChild(FrameGetChild(FrameGetChild(page, VN_BUY_CHILD_LIST), CTL_VIEW_CHILD_CONTENT), 0);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(CtlFrameListGetItemFrameId(rows, 41));
  EXPECT_TRUE(CtlFrameListGetItemFrameId(rows, 42));
  // Rows ask the page for its factor too: a changed item shows 150 again.
  uint32_t rowGold = FrameGetChild(CtlFrameListGetItemFrameId(rows, 41), VN_ITEM_CHILD_GOLD);
  // Recording starts before the broadcast, so the gold seen is what the change drew: 100 x 0.75 x
  // 2 = 150.
  RecordGold(rowGold);
  uint32_t changed = 41;
  FrameBroadcastMessage(UI_MSG_ITEM_CHANGED, &changed, nullptr);
  EXPECT_EQ(GoldShown(rowGold), 150u);
  // The first row is selected; its detail buys at 150 a piece.
  uint32_t detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
  EXPECT_TRUE(FrameIsShown(detail));
  EXPECT_EQ((uint32_t)FrameSendMessage(detail, VN_ITEM_MSG_GET_ITEM_ID, nullptr, nullptr), 41u);
  FrameNotifyParent(FrameGetChild(page, VN_BUY_CHILD_BUY), CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  // Stops here if nothing was bought, as the next line reads the first call.
  ASSERT_EQ(m_world.calls.size(), 1u);
  EXPECT_EQ(m_world.calls[0], "CharCliTransactExecute(1, 150, 0 [], -, 0, 1 [41], [1])");
}

}  // namespace

namespace {

// The generator writes the files the window names: its tones in the
// sound table's order, its bag sheet and hover art.
TEST(VnData, GeneratorWritesTheFilesTheWindowNames) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const auto lines = PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools") +
                               "')\nimport vendorgen\nprint(*sorted(vendorgen.TONES))\n"
                               "print(vendorgen.BAG_BUTTONS, vendorgen.BAG_HOVER)\n");
  ASSERT_EQ(lines.size(), 2u);
  std::string tones;
  // Joined in table order but compared with a sorted list, so VN_SOUND_FILES must stay in
  // ascending order.
  for (uint32_t file : VN_SOUND_FILES)
    tones += (tones.empty() ? "" : " ") + std::to_string(file);
  EXPECT_EQ(lines[0], tones);
  EXPECT_EQ(lines[1], std::to_string(VN_ART_BAG_BUTTONS) + " " + std::to_string(VN_ART_BAG_HOVER));
}

}  // namespace
