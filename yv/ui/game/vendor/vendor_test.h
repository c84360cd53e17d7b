// The vendor window's tests share this: the UI kit's rig with the piece
// fakes standing in for the item and character clients.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlml.h"
#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "testing/ui/uipiece.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vendor.h"
#include "yv/ui/uierror.h"

// Connects the vendor window to in-memory fakes: two function tables route item, gold and
// transaction calls to UiPieceWorld, and the VnTest fixture installs them in SetUp and puts the
// previous ones back in TearDown. A test fills m_world through Item, opens a window with
// OpenWindow and then reads what came out. Notifications reach m_notices through OwnerProc and
// gold amounts reach g_vnGoldShown through a frame class. Both captures go through static state
// because frame procs are plain functions with no fixture pointer.
inline const VnServices VN_TEST_FAKE = {
    UiPieceWorld::ItemData,     UiPieceWorld::Quantity,     UiPieceWorld::Customized,
    UiPieceWorld::EquippedSlot, UiPieceWorld::SetMask,      UiPieceWorld::InInventory,
    UiPieceWorld::Name,         UiPieceWorld::NameText,     UiPieceWorld::Gold,
    UiPieceWorld::Inventory,    UiPieceWorld::EquippedItem, UiPieceWorld::BagItems,
    UiPieceWorld::BagItemId,    UiPieceWorld::ItemBagSlot,  UiPieceWorld::TransactExecute,
    UiPieceWorld::PrefGetFlag,  UiPieceWorld::PrefSetFlag,  UiPieceWorld::PlaySound,
    nullptr,
};

// Gold is read from g_uiPiece at the time of the call, so a test can change the world's gold after
// SetUp.
inline const GmGoldServices VN_TEST_GOLD = {
    [] { return g_uiPiece->gold; },
    [] { return 0u; },
    UiPieceWorld::Quantity,
    nullptr,
};

// The amounts the gold displays were last told, by frame.
inline std::map<uint32_t, uint32_t> g_vnGoldShown;
inline int32_t VnTestGoldRecorder(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The amount travels in param itself, not behind a pointer. The message still goes on to the
  // default handling, so recording does not replace the display's own work.
  if (hdr->msgId == GM_GOLD_MSG_SET_AMOUNT)
    g_vnGoldShown[hdr->frameId] = (uint32_t)(uintptr_t)param;
  return FrameDefProc(hdr, param, extra);
}

class VnTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    m_oldServices = VnSetServices(&VN_TEST_FAKE);
    m_oldGold = GmGoldSetServices(&VN_TEST_GOLD);
    // Set before the owner frame exists, so OwnerProc has a place to record from its first message
    // on.
    s_notices = &m_notices;
    m_owner = FrameCreate(m_parent, 0, 2, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
  }
  void TearDown() override {
    VnSetServices(&m_oldServices);
    GmGoldSetServices(&m_oldGold);
    s_notices = nullptr;
    // The map is global, so entries left here could match a frame id in the next test.
    g_vnGoldShown.clear();
    UiCtlTest::TearDown();
  }

  struct Notice {
    int32_t childCode;
    uint32_t notifyId;
    uintptr_t a;
  };
  static int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param && s_notices) {
      const auto *n = (const FrameNotifyRec *)param;
      // Notifications below FRAME_NOTIFY_EX go to the default handler unrecorded; the others are
      // stored and consumed.
      if (n->notifyId >= FRAME_NOTIFY_EX) {
        uintptr_t a = (uintptr_t)n->a;
        // A selection hands over a record that lives during the call.
        if (n->notifyId == VN_INV_NOTIFY_SELECTION)
          a = n->a ? ((const VnItemInfo *)n->a)->itemId : 0;
        s_notices->push_back({n->childCode, n->notifyId, a});
        return 1;
      }
    }
    return FrameDefProc(hdr, param, extra);
  }

  // An item in the world: value, flags and stack.
  void Item(uint32_t id, uint32_t value, uint32_t flags = 0, uint32_t quantity = 1) {
    UiPieceItem &item = m_world.items[id];
    item.data.value = value;
    item.data.flags = flags;
    item.quantity = quantity;
    // One encoded name is built on first use and shared by the items. They hold a pointer into
    // m_name, so the string must not change afterwards.
    if (m_name.empty())
      m_name = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Thing", 0u);
    item.name = m_name.c_str();
  }

  // The window with records of the kinds, as the game view makes it.
  uint32_t OpenWindow(std::initializer_list<const VendorServiceRecord *> records) {
    uint32_t window = FrameCreate(m_owner, 0, 72, VendorProc, nullptr, u"Vendor");
    FrameSetRect(window, {10, 10}, {420, 520});
    for (const VendorServiceRecord *r : records)
      FrameSendMessage(window, VN_MSG_ADD_PAGE, (void *)r, nullptr);
    Steps();
    return window;
  }
  static uint32_t Page(uint32_t window, int32_t code) {
    return CtlPageGetPageFrame(FrameGetChild(window, VN_CHILD_PAGE), code);
  }
  static CharCliVendorFloatList BuyRecord(const std::vector<uint32_t> &items, float factor) {
    // The record points into the caller's vector, which must outlive it; a temporary would leave a
    // dangling pointer.
    return {{VN_KIND_BUY, 5, 0, 1}, factor, {(uint32_t)items.size(), items.data()}};
  }
  static uint32_t GoldShown(uint32_t gold) {
    auto it = g_vnGoldShown.find(gold);
    // 0xFFFFFFFF means that nothing was recorded for the frame, which differs from a shown amount
    // of 0.
    return it == g_vnGoldShown.end() ? 0xFFFFFFFFu : it->second;
  }
  static void RecordGold(uint32_t gold) {
    if (gold)
      FrameAddClass(gold, VnTestGoldRecorder, 0);
  }
  // The coded text of a box's message.
  static std::u16string BoxText(uint32_t box) {
    TArray<char16_t> coded(64);
    FrameSendMessage(FrameGetChild(box, 1), CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }
  static std::u16string ErrorText(uint32_t box) {
    const char16_t *coded = UiErrorBoxGetText(box);
    return coded ? coded : u"";
  }
  static bool IsText(const std::u16string &coded, uint32_t textId) {
    // Searching backwards from position 0 makes this a prefix test; whatever follows the id's code
    // is ignored.
    return coded.rfind(TextEncodeId(textId), 0) == 0;
  }

  UiPieceWorld m_world;
  VnServices m_oldServices = {};
  GmGoldServices m_oldGold = {};
  std::vector<Notice> m_notices;
  static inline std::vector<Notice> *s_notices = nullptr;
  uint32_t m_owner = 0;
  std::u16string m_name;
};
