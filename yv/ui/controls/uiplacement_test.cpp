/*
 * Tests the frame queue's order of showing, its talk with the items, its self-destruction and the
 * alignment of the placement container. Items made with ItemProc and a listener for the broadcast
 * write into one shared log, so a test can check the order of messages between different frames.
 * Notifications are sent by the test in an item's name, as the item's own code would do. Reading
 * the log empties it, which is why some tests read it once just to drop the messages of their
 * setup.
 */
#include "yv/ui/controls/uiplacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// What the items and the listener heard: "<item code>:<message>" and
// "shown <word>".
std::vector<std::string> s_heard;
// What ItemProc answers when asked whether to hide; SetUp puts it back to 1, the queue's own
// preset.
uint32_t s_hideAnswer = 1;

// An item 40 x 20 that notes the queue's messages.
int32_t ItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_MEASURE: {
      auto *m = (FrameMeasureRec *)param;
      *m->desired = {40, 20};
      return 1;
    }
    case UI_FRAME_QUEUE_ITEM_SHOWN:
    case UI_FRAME_QUEUE_ITEM_SIBLING_WAITING:
      s_heard.push_back(std::to_string(FrameGetCode(hdr->frameId)) + ":" +
                        std::to_string(hdr->msgId));
      return 1;
    case UI_FRAME_QUEUE_ITEM_HIDE_QUERY:
      // The incoming value is logged before it is overwritten, so "10:71 1" also proves that the
      // queue preset the answer to 1.
      s_heard.push_back(std::to_string(FrameGetCode(hdr->frameId)) + ":71 " +
                        std::to_string(*(uint32_t *)extra));
      *(uint32_t *)extra = s_hideAnswer;
      return 1;
    default:
      return FrameDefProc(hdr, param, extra);
  }
}

int32_t ListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_FRAME_QUEUE_SHOWN)
    s_heard.push_back("shown " + std::to_string(*(const uint32_t *)param));
  return FrameDefProc(hdr, param, extra);
}

class UiFrameQueueTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    // The log is a static and outlives a fixture, so it has to be emptied for each test.
    s_heard.clear();
    s_hideAnswer = 1;
    uint32_t listener = FrameCreate(m_parent, 0, 99, ListenerProc, nullptr, nullptr);
    // Without this registration the listener would not get the broadcast and the "shown" entries
    // would be missing.
    FrameRegisterMessage(listener, UI_MSG_FRAME_QUEUE_SHOWN);
  }
  uint32_t Queue(int32_t code, uint32_t priority, uint32_t style = 0) {
    // Passes the address of the by-value parameter, which is enough because the queue reads the
    // priority while it is being created.
    uint32_t q = FrameCreate(m_parent, style, code, UiFrameQueueProc, &priority, nullptr);
    FrameSetRect(q, {0, 0}, {800, 600});
    return q;
  }
  uint32_t Enqueue(uint32_t queue, int32_t code) {
    UiPlacementItem item = {0, code, ItemProc, nullptr};
    uint32_t out = 0;
    FrameSendMessage(queue, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &out);
    return out;
  }
  static void Finish(uint32_t item) {
    FrameNotifyParent(item, UI_FRAME_QUEUE_NOTIFY_FINISHED, nullptr, nullptr);
  }
  std::vector<std::string> Heard() {
    std::vector<std::string> out;
    // Swapping hands over the entries and leaves the log empty, so a comparison sees just what
    // came after the previous read.
    out.swap(s_heard);
    return out;
  }
};

TEST_F(UiFrameQueueTest, HigherPriorityFirstThenOlderFirst) {
  uint32_t low = Queue(1, 3), high = Queue(2, 5);
  // Nothing is active yet, so this item shows at once. Its queue has the lowest priority of the
  // three, yet the later items wait: priority decides who is next and does not displace the active
  // item.
  uint32_t blocker = Enqueue(Queue(3, 1), 10);
  ASSERT_EQ(UiFrameQueueGetActive(), blocker);
  EXPECT_TRUE(FrameIsShown(blocker));
  uint32_t a = Enqueue(low, 11);
  uint32_t b = Enqueue(high, 12);
  EXPECT_FALSE(FrameIsShown(a));
  EXPECT_FALSE(FrameIsShown(b));
  Heard();
  Finish(blocker);
  EXPECT_EQ(UiFrameQueueGetActive(), b);
  EXPECT_TRUE(FrameIsShown(b));
  EXPECT_FALSE(FrameIsShown(blocker));
  // The old item's hiding is announced before the next one is shown, and an item gets its own
  // message before the broadcast.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"shown 0", "12:70", "shown 1"}));
  Finish(b);
  EXPECT_EQ(UiFrameQueueGetActive(), a);
  Finish(a);
  EXPECT_EQ(UiFrameQueueGetActive(), 0u);

  // Equal priority: the item queued first, whichever queue comes first in
  // the list (the newer queue does).
  uint32_t older = Queue(4, 2), newer = Queue(5, 2);
  // Keeps the two items below waiting, so that the choice between them is made in one go when it
  // finishes.
  uint32_t blocker2 = Enqueue(Queue(6, 9), 20);
  uint32_t first = Enqueue(older, 21);
  // This queue stands ahead of the older one in the list, so a search by list position alone would
  // pick the wrong item.
  uint32_t second = Enqueue(newer, 22);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  Finish(blocker2);
  EXPECT_EQ(UiFrameQueueGetActive(), first);
  Finish(first);
  EXPECT_EQ(UiFrameQueueGetActive(), second);
}

TEST_F(UiFrameQueueTest, ItemsHearOfWaitingSiblingsAndLeaveTheQueueOnRequest) {
  uint32_t q = Queue(1, 0), other = Queue(2, 0);
  uint32_t a = Enqueue(q, 10);
  Heard();
  uint32_t b = Enqueue(q, 11);
  Enqueue(other, 12);  // another queue's item: the active one is not told
  EXPECT_EQ(Heard(), std::vector<std::string>{"10:72"});

  // Starts at a value that is neither answer, so an unanswered query would be noticed.
  uint32_t word = 9;
  FrameNotifyParent(a, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, &word, nullptr);
  EXPECT_EQ(word, 1u);
  FrameNotifyParent(b, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, &word, nullptr);
  EXPECT_EQ(word, 0u);
  // The item with code 11 stands behind this one and is still queued, so the answer is 1.
  FrameNotifyParent(a, UI_FRAME_QUEUE_NOTIFY_SIBLING_QUEUED, &word, nullptr);
  EXPECT_EQ(word, 1u);

  // Dequeued while shown: asked whether to hide; staying visible, it is
  // out of the queue and the next one shows.
  s_hideAnswer = 0;
  FrameSendMessage(q, UI_FRAME_QUEUE_MSG_DEQUEUE, (void *)10, nullptr);
  // There is no "shown 0" here, because the item refused to hide and stays on screen while the
  // next one is shown.
  EXPECT_EQ(Heard(), (std::vector<std::string>{"10:71 1", "11:70", "shown 1"}));
  EXPECT_TRUE(FrameIsShown(a));
  EXPECT_EQ(FrameGetUserData(a), 0xFFFFFFFFu);
  EXPECT_EQ(UiFrameQueueGetActive(), b);
  // Asking to be queued again waits behind the sibling.
  FrameNotifyParent(a, UI_FRAME_QUEUE_NOTIFY_REQUEUE, nullptr, nullptr);
  EXPECT_EQ(FrameGetRelative(q, FRAME_RELATION_LAST_CHILD, 0), a);
  // A hidden item is destroyed by a dequeue.
  FrameSendMessage(other, UI_FRAME_QUEUE_MSG_DEQUEUE, (void *)12, nullptr);
  EXPECT_EQ(FrameGetChild(other, 12), 0u);
  // The other queue lost its waiting item just above, so the requeued one is the only candidate
  // left.
  Finish(b);
  EXPECT_EQ(UiFrameQueueGetActive(), a);
}

TEST_F(UiFrameQueueTest, SelfDestroyingQueueGoesWithItsLastItem) {
  uint32_t keep = Queue(1, 0);
  uint32_t selfish = Queue(2, 4, UI_FRAME_QUEUE_STYLE_SELF_DESTROY);
  uint32_t a = Enqueue(selfish, 10);
  uint32_t waiting = Enqueue(keep, 11);
  // Destroying the only item of the self-destroying queue first passes the turn to the waiting
  // one, then takes the queue down as well.
  FrameDestroy(a);
  EXPECT_FALSE(FrameIsValid(selfish));
  EXPECT_EQ(UiFrameQueueGetActive(), waiting);
  // A queue destroyed with its active item lets the others go on.
  uint32_t third = Queue(3, 0);
  uint32_t next = Enqueue(third, 12);
  FrameDestroy(keep);
  EXPECT_EQ(UiFrameQueueGetActive(), next);
}

TEST_F(UiFrameQueueTest, ContainerAlignsItemsTowardsItsNearestEdges) {
  // The container is 200 x 100 and the item 40 x 20, so right alignment gives x = 160, top
  // alignment y = 80, and centring gives 80 and 40.
  const struct {
    const char *name;
    FramePoint pos;
    FramePoint item;
  } CASES[] = {
      {"bottom left", {0, 0}, {0, 0}},
      {"top right", {600, 500}, {200 - 40, 100 - 20}},
      {"centre", {300, 250}, {(200 - 40) / 2, (100 - 20) / 2}},
      {"right middle", {600, 250}, {200 - 40, (100 - 20) / 2}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.name);
    uint32_t container = FrameCreate(m_parent, 0, 7, UiPlacementContainerProc, nullptr, nullptr);
    FrameSetRect(container, c.pos, {200, 100});
    uint32_t item = UiPlacementAddItem(container, 0, 3, ItemProc, nullptr);
    EXPECT_EQ(UiPlacementGetItem(container, 3), item);
    EXPECT_EQ(UiPlacementGetItem(container, 4), 0u);
    // The anchor is worked out when the container is placed and used at the next layout, so frames
    // must pass before the position is read.
    Steps(3);
    FramePoint pos = {}, size = {};
    FrameGetPlacement(item, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.x, c.item.x);
    EXPECT_EQ(pos.y, c.item.y);
    EXPECT_EQ(size.x, 40);
    FrameSendMessage(container, UI_PLACEMENT_MSG_REMOVE_ITEM, (void *)3, nullptr);
    EXPECT_EQ(UiPlacementGetItem(container, 3), 0u);
    FrameDestroy(container);
  }
}

}  // namespace
