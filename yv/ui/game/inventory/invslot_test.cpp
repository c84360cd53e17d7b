// The item slot on the frame system: clicks and drags, the look it asks
// of its item image, drops turned into notifications, the hover-open timer
// and the background list the slots share.
#include "yv/ui/game/inventory/invdrop_test.h"

#include "engine/frame/frcursor.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "yv/ui/game/controls/gmctlitemimage.h"

namespace {

// The ids double as offsets for child codes in the loops below: TROPHY gives 6 + 2 = 8 and CHEST
// gives 20 + 4 = 24, so slots made in one test do not share a code.
enum : uint32_t { SWORD = 1, TROPHY = 2, BAG_ITEM = 3, CHEST = 4, BACKPACK = 100, EQUIP_BAG = 102 };

// Stacked over a slot: the styles it sends its image and the type of the
// drag that ends on it.
struct SlotSpy {
  std::vector<uint32_t> styles;
  uint32_t endedType = 0;
  int ended = 0;
};
SlotSpy *g_spy;
// Each message goes on to FrameDefProc, so the slot beneath behaves as if the spy were absent. The
// g_spy test covers messages that reach a slot after TearDown has cleared the pointer.
int32_t SpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (g_spy && hdr->msgId == GM_CTL_ITEM_IMAGE_MSG_SET_STYLE)
    g_spy->styles.push_back((uint32_t)(uintptr_t)param);
  if (g_spy && hdr->msgId == FRAME_MSG_DRAG_END && param) {
    g_spy->endedType = ((const FrameDragMsg *)param)->type;
    ++g_spy->ended;
  }
  return FrameDefProc(hdr, param, extra);
}

class InvSlotTest : public InvTest {
protected:
  // SWORD, TROPHY and BAG_ITEM lie in bag 0 at places 0, 1 and 2, while CHEST is put in no bag.
  // The removal test depends on the trophy's place.
  void SetUp() override {
    InvTest::SetUp();
    g_spy = &m_spy;
    Bag(BACKPACK, 0, 20);
    Bag(EQUIP_BAG, 4, 5);
    Item(SWORD, T_SWORD);
    In(SWORD, 0, 0);
    Item(TROPHY, T_TROPHY);
    In(TROPHY, 0, 1);
    Item(BAG_ITEM, T_BAG);
    In(BAG_ITEM, 0, 2);
    Item(CHEST, T_ARMOR).equipSlot = 2;
  }
  // The drag is cancelled while g_spy still points at m_spy, so its end is recorded normally. The
  // pointer is then cleared because m_spy dies with the fixture.
  void TearDown() override {
    FrameDragCancel();
    g_spy = nullptr;
    InvTest::TearDown();
  }
  // The spy is added before the item and the flags are sent, so it hears the styles they cause;
  // those sent during creation are missed. A test that holds several slots passes a different code
  // for each.
  uint32_t Slot(uint32_t item, uint32_t flags = INV_BAG_SLOT_FLAGS, int32_t code = 5) {
    const uint32_t slot = FrameCreate(m_owner, 0, code, InvSlotProc, nullptr, nullptr);
    FrameSetRect(slot, {100, 100}, {(float)INV_SLOT_WIDTH, (float)INV_SLOT_HEIGHT});
    FrameAddClass(slot, SpyProc, 0);
    FrameSendMessage(slot, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)item, nullptr);
    FrameSendMessage(slot, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)flags, nullptr);
    return slot;
  }
  static void Mouse(uint32_t slot, uint32_t msg, float x, float y, bool doubleClick = false) {
    FrameMouseMsg mouse = {0, doubleClick ? 1u : 0u, x, y, 1, 0, 0};
    Deliver(slot, msg, &mouse);
  }
  // Keeps the order of arrival and cuts the payload to 32 bits. That suits item ids; a pointer
  // payload has to be compared through m_notices instead.
  std::vector<uint32_t> NoticesOf(uint32_t notify) const {
    std::vector<uint32_t> out;
    for (const Notice &n : m_notices)
      if (n.notifyId == notify)
        out.push_back((uint32_t)n.a);
    return out;
  }
  SlotSpy m_spy;
};

TEST_F(InvSlotTest, ShortMoveIsAClickAndThreeUnitsStartADrag) {
  const uint32_t slot = Slot(TROPHY);
  Mouse(slot, FRAME_MSG_MOUSE_DOWN, 10, 10);
  Mouse(slot, FRAME_MSG_MOUSE_MOVE, 12, 10);  // 2 units: still a click
  EXPECT_EQ(FrameGetDragSource(), 0u);
  Mouse(slot, FRAME_MSG_MOUSE_UP, 12, 10);
  ASSERT_EQ(m_notices.size(), 1u);
  EXPECT_EQ(m_notices[0].notifyId, INV_SLOT_NOTIFY_CLICK);

  // Squared distance 9 starts the drag: a 39 by 48 image follows the mouse.
  const struct {
    // Each item goes with the drag type its slot must start, which the spy reads back when the
    // drag ends.
    uint32_t item, type;
  } cases[] = {{TROPHY, INV_DRAG_ITEM}, {BAG_ITEM, INV_DRAG_BAG}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.item);
    const uint32_t s = Slot(c.item, INV_BAG_SLOT_FLAGS, 6 + (int32_t)c.item);
    m_notices.clear();
    Mouse(s, FRAME_MSG_MOUSE_DOWN, 10, 10);
    // From (10, 10) to (10, 13) the squared distance is 0 + 9 = 9, so the threshold itself already
    // counts as a drag. The earlier move gave 4.
    Mouse(s, FRAME_MSG_MOUSE_MOVE, 10, 13);
    EXPECT_EQ(FrameGetDragSource(), s);
    ASSERT_NE(FrameGetDragFrame(), 0u);
    Steps(1);
    FrameRect image = {};
    FrameGetVisibleRect(&image, FrameGetDragFrame());
    EXPECT_EQ(image.x1 - image.x0, 39);
    EXPECT_EQ(image.y1 - image.y0, 48);
    EXPECT_TRUE(m_spy.styles.back() & 0x1000);  // the dragged look
    // Releasing the button after a drag has begun must not count as a click as well.
    Mouse(s, FRAME_MSG_MOUSE_UP, 10, 13);
    EXPECT_TRUE(NoticesOf(INV_SLOT_NOTIFY_CLICK).empty());
    FrameDragCancel();
    EXPECT_EQ(m_spy.endedType, c.type);
    EXPECT_FALSE(m_spy.styles.back() & 0x1000);
    // m_notices was emptied at the top of this pass, so the count covers this slot's drag alone.
    EXPECT_EQ(NoticesOf(INV_SLOT_NOTIFY_DRAG_ENDED).size(), 1u);
    EXPECT_EQ(FrameGetDragFrame(), 0u);
  }
}

TEST_F(InvSlotTest, LockedOrEmptySlotsDoNotDrag) {
  // CHEST + 0u turns the enumerator into a plain unsigned value. The first pair then fixes the
  // element type as two integers, which the second brace can convert to.
  for (auto [item, flags] : {std::pair{CHEST + 0u, 0x100u}, {0u, INV_BAG_SLOT_FLAGS}}) {
    const uint32_t slot = Slot(item, flags, 20 + (int32_t)item);
    Mouse(slot, FRAME_MSG_MOUSE_DOWN, 10, 10);
    // This move has a squared distance of 200, far beyond 9, so the missing drag comes from the
    // lock flag or the empty slot and not from the distance.
    Mouse(slot, FRAME_MSG_MOUSE_MOVE, 20, 20);
    EXPECT_EQ(FrameGetDragSource(), 0u) << item;
  }
  // Nor are equip drops offered on a locked slot.
  const uint32_t locked = Slot(0, 0x100, 30);
  FrameSendMessage(locked, INV_SLOT_MSG_EQUIP_MASK, (void *)(uintptr_t)(1u << 2), nullptr);
  Item(50, T_ARMOR);
  EXPECT_EQ(DropOn(locked, INV_DRAG_ITEM, 50), 0);
}

TEST_F(InvSlotTest, DoubleClickOnAFilledSlotNotifiesInParentCoordinates) {
  const uint32_t slot = Slot(TROPHY);
  // The notice is expected on the press itself, with no release delivered.
  Mouse(slot, FRAME_MSG_MOUSE_DOWN, 10, 10, true);
  ASSERT_EQ(m_notices.size(), 1u);
  EXPECT_EQ(m_notices[0].notifyId, INV_SLOT_NOTIFY_DOUBLE_CLICK);
  m_notices.clear();
  const uint32_t empty = Slot(0, INV_BAG_SLOT_FLAGS, 6);
  Mouse(empty, FRAME_MSG_MOUSE_DOWN, 10, 10, true);
  // Checks just the double-click id, so an empty slot may still send other notices for the press.
  EXPECT_TRUE(NoticesOf(INV_SLOT_NOTIFY_DOUBLE_CLICK).empty());
}

TEST_F(InvSlotTest, ImageFlags) {
  // Hover adds 0x800 to the look, as 0x60 becoming 0x860 shows. Dragged and highlighted replace
  // it: 0x8 alone gives 0x6, yet 0x1008 gives plain 0x1000, and the highlight on background 13
  // drops the 0x3. Backgrounds 13 and 16 give 0x3 whether filled or empty, while background 10
  // gives 0x1 only when empty.
  const struct {
    const char *name;
    uint32_t flags, hover, highlight, background, item, image;
  } cases[] = {
      {"weapon set and count", 0x820, 0, 0, 15, SWORD, 0x60},
      {"drop hover", 0x820, 1, 0, 15, SWORD, 0x860},
      {"hover look", 0x400, 0, 0, 15, SWORD, 0x800},
      {"empty on a background", 0, 0, 0, 10, 0, 0x1},
      {"filled on a background", 0, 0, 0, 10, SWORD, 0},
      {"open bag", 0, 0, 0, 13, SWORD, 0x3},
      {"open bag, second art", 0, 0, 0, 16, 0, 0x3},
      {"inactive", 0x8, 0, 0, 10, 0, 0x6},
      {"dragged", 0x1008, 0, 0, 10, 0, 0x1000},
      {"highlighted", 0, 0, 1, 13, SWORD, 0x1000},
      {"weapon look", 0x80, 0, 0, 15, SWORD, 0x100},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InvSlotImageFlags(c.flags, c.hover, c.highlight, c.background, c.item), c.image);
  }
  // The slot sends them as its flags change and as a drag hovers.
  const uint32_t slot = Slot(SWORD, 0x820);
  EXPECT_EQ(m_spy.styles.back(), 0x60u);
  EXPECT_EQ(DropOn(slot, INV_DRAG_ITEM, TROPHY, false), 0);  // no 0x4: refused
  FrameSendMessage(slot, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)0x824, nullptr);
  // Flag 0x4 is the sole difference from the refused attempt. The drag stays over the slot until
  // the null hover message below, so the hover bit shows in the style: 0x60 | 0x800 = 0x860.
  EXPECT_EQ(DropOn(slot, INV_DRAG_ITEM, TROPHY, false), 3);
  EXPECT_EQ(m_spy.styles.back(), 0x860u);
  Deliver(slot, FRAME_MSG_DRAG_HOVER, nullptr);  // the drag left
  EXPECT_EQ(m_spy.styles.back(), 0x60u);
}

TEST_F(InvSlotTest, DropsBecomeNotifications) {
  const uint32_t slot = Slot(0);
  EXPECT_EQ(DropOn(slot, INV_DRAG_ITEM, TROPHY, true, 0x4), 3);
  ASSERT_EQ(m_notices.size(), 1u);
  EXPECT_EQ(m_notices[0].notifyId, INV_SLOT_NOTIFY_DROP);
  // The record lives during the call: read it through a second drop's spy.
  m_notices.clear();
  const uint32_t doll = Slot(0, 0, 7);
  // This slot's flags are 0, so it lacks the 0x4 that opens a slot to ordinary drops. The equip
  // mask alone makes it take the sword, with accept code 6 in place of 3.
  FrameSendMessage(doll, INV_SLOT_MSG_EQUIP_MASK, (void *)(uintptr_t)1u, nullptr);
  EXPECT_EQ(DropOn(doll, INV_DRAG_ITEM, SWORD), 6);
  EXPECT_EQ(NoticesOf(INV_SLOT_NOTIFY_EQUIP), std::vector<uint32_t>{SWORD});
  m_notices.clear();
  InvBookPage page = {70, 2};
  int32_t accept = 0;
  FrameDragMsg drag = {5, 5, INV_DRAG_BOOK_PAGE, &page, 0, &accept, 0, 0};
  Deliver(slot, FRAME_MSG_DRAG_OVER, &drag);
  EXPECT_EQ(accept, 3);
  // The messages are delivered by hand, so the test itself carries the answer from the drag-over
  // into the drop.
  drag.dropAccepted = accept;
  Deliver(slot, FRAME_MSG_DROP, &drag);
  ASSERT_EQ(m_notices.size(), 1u);
  EXPECT_EQ(m_notices[0].notifyId, INV_SLOT_NOTIFY_BOOK_PAGE);
  // The notice hands on the sender's own page pointer, not a copy, so the page has to outlive the
  // call.
  EXPECT_EQ(m_notices[0].a, (uintptr_t)&page);
}

TEST_F(InvSlotTest, HoverOpensAfterHalfASecondButNotTheEquipmentBagForOtherItems) {
  const uint32_t button = Slot(BACKPACK, INV_BAGS_SLOT_FLAGS);
  // A non-null parameter means a drag has come over the slot, and null means it has left.
  Deliver(button, FRAME_MSG_DRAG_HOVER, (void *)1);
  Steps(20);
  EXPECT_TRUE(NoticesOf(INV_SLOT_NOTIFY_HOVER_OPEN).empty());  // 0.32 s
  // Forty steps make 0.64 s, past the half second, and the exact list shows that the slot notifies
  // once.
  Steps(20);
  EXPECT_EQ(NoticesOf(INV_SLOT_NOTIFY_HOVER_OPEN), std::vector<uint32_t>{BACKPACK});

  m_notices.clear();
  const uint32_t equipBag = Slot(EQUIP_BAG, INV_BAGS_SLOT_FLAGS, 6);
  EXPECT_EQ(DropOn(equipBag, INV_DRAG_ITEM, TROPHY, false), 0);
  EXPECT_EQ(DropOn(equipBag, INV_DRAG_ITEM, SWORD, false), 3);  // pending: the sword
  Deliver(equipBag, FRAME_MSG_DRAG_HOVER, (void *)1);
  Steps(40);
  EXPECT_EQ(NoticesOf(INV_SLOT_NOTIFY_HOVER_OPEN), std::vector<uint32_t>{EQUIP_BAG});
  // A trophy is refused and the bag stays shut.
  m_notices.clear();
  // Ends the sword's hover first, so that nothing it left pending can open the bag for the trophy.
  Deliver(equipBag, FRAME_MSG_DRAG_HOVER, nullptr);
  EXPECT_EQ(DropOn(equipBag, INV_DRAG_ITEM, TROPHY, false), 0);
  Deliver(equipBag, FRAME_MSG_DRAG_HOVER, (void *)1);
  // The wait is as long as the one that opened the bag for the sword, so silence here means
  // refusal and not a timer still running.
  Steps(40);
  EXPECT_TRUE(NoticesOf(INV_SLOT_NOTIFY_HOVER_OPEN).empty());
}

TEST_F(InvSlotTest, AnItemThatLeavesItsBagMidDragEndsTheDrag) {
  const uint32_t slot = Slot(TROPHY);
  Mouse(slot, FRAME_MSG_MOUSE_DOWN, 10, 10);
  Mouse(slot, FRAME_MSG_MOUSE_MOVE, 15, 10);
  ASSERT_EQ(FrameGetDragSource(), slot);
  // The slot has to compare item ids: a removal that names the sword leaves the trophy's drag
  // alone, even though both lie in bag 0.
  m_world.Broadcast(UI_MSG_ITEM_REMOVED, {1, SWORD, 0, 0});  // another item
  EXPECT_EQ(FrameGetDragSource(), slot);
  m_world.Broadcast(UI_MSG_ITEM_REMOVED, {1, TROPHY, 0, 1});
  EXPECT_EQ(FrameGetDragSource(), 0u);
  EXPECT_FALSE(m_spy.styles.back() & 0x1000);
}

TEST_F(InvSlotTest, TheLastSlotReleasesTheSharedBackgrounds) {
  // Counts are compared with this starting value, so slots alive before the test do not matter.
  const uint32_t before = InvSlotLiveCount();
  const uint32_t a = Slot(0, 0, 6), b = Slot(0, 0, 7);
  EXPECT_EQ(InvSlotLiveCount(), before + 2);
  FrameDestroy(a);
  FrameDestroy(b);
  Steps(1);
  EXPECT_EQ(InvSlotLiveCount(), before);
  // A slot made after the count has fallen back shows that counting works a second time.
  const uint32_t c = Slot(0, 0, 8);
  EXPECT_EQ(InvSlotLiveCount(), before + 1);
  FrameDestroy(c);
}

TEST_F(InvSlotTest, StickyUseDragDropsOnTheNextClick) {
  const uint32_t slot = Slot(TROPHY);
  const InvSlotUseDrag use = {INV_DRAG_USE_TOOL, nullptr};
  // The message alone starts the drag; no mouse press or movement comes before it.
  FrameSendMessage(slot, INV_SLOT_MSG_USE_DRAG, (void *)&use, nullptr);
  EXPECT_EQ(FrameGetDragSource(), slot);
  EXPECT_TRUE(m_spy.styles.back() & 0x1000);
  // A second mode from the same slot replaces the first and keeps its look.
  const InvSlotUseDrag again = {INV_DRAG_USE_DYE, nullptr};
  FrameSendMessage(slot, INV_SLOT_MSG_USE_DRAG, (void *)&again, nullptr);
  // The first drag ends with its own type, and that end must not strip the 0x1000 look, because
  // the same slot is already the source of the next drag. Only the cancel below clears it.
  EXPECT_EQ(m_spy.endedType, INV_DRAG_USE_TOOL);
  EXPECT_EQ(FrameGetDragSource(), slot);
  EXPECT_TRUE(m_spy.styles.back() & 0x1000);
  FrameDragCancel();
  EXPECT_EQ(m_spy.endedType, INV_DRAG_USE_DYE);
  EXPECT_FALSE(m_spy.styles.back() & 0x1000);
}

}  // namespace
