/*
 * Checks property contexts by registering procedures that log their calls for spare slots, then
 * comparing the log. Registration happens during static initialisation, so every context created
 * here without the bare flag runs the creators. The fixture insists on starting with no current
 * context, empties the log, and resets the thread's pointer afterwards, so that a test which stops
 * early does not affect the next.
 */
#include "base/rtl/prop.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Creators and destroyers of three otherwise unused slots, registered the way
// modules register theirs, recording what they see.
std::vector<std::string> s_events;
int s_objects[3];

void *CreateA() {
  s_events.push_back("create20");
  return &s_objects[0];
}

void *CreateB() {
  // Sees the slot filled before it, in the context being created.
  s_events.push_back(PropContextGetSlot(20) == &s_objects[0] ? "create21 sees 20" : "create21 alone");
  return &s_objects[1];
}

// One destroyer serves all three slots: the object's position in s_objects gives the slot number,
// so &s_objects[2] logs as destroy22. Slot 20 still reads as filled during its own destruction,
// because slots are not cleared on the way.
void Destroy(void *object) {
  int index = (int)((int *)object - s_objects);
  s_events.push_back("destroy" + std::to_string(20 + index) +
                     (PropContextGetSlot(20) ? " sees 20" : ""));
}

const bool s_registered = [] {
  PropSetCreateProc(20, CreateA);
  PropSetCreateProc(21, CreateB);
  PropSetDestroyProc(20, Destroy);
  PropSetDestroyProc(21, Destroy);
  // This slot has no creator, so its destroyer runs only when a test fills the slot by hand.
  PropSetDestroyProc(22, Destroy);
  return true;
}();

class Prop : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(s_registered);
    ASSERT_TRUE(PropIsDefault());
    s_events.clear();
  }
  void TearDown() override { PropContextSet(nullptr); }
};

}  // namespace

TEST_F(Prop, CreatorsRunInSlotOrderAndDestroyersInReverse) {
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  EXPECT_EQ(s_events, (std::vector<std::string>{"create20", "create21 sees 20"}));
  EXPECT_TRUE(PropIsDefault()) << "creation leaves the caller's context current";
  // The lookup now lands in the default context, for which no creators were run.
  EXPECT_EQ(PropContextGetSlot(20), nullptr);

  PropContextSet(context);
  EXPECT_EQ(PropContextGetSlot(21), &s_objects[1]);
  EXPECT_FALSE(PropIsDefault());
  PropContextSet(nullptr);

  s_events.clear();
  PropContextDestroy(context);
  // Slot 22 has a destroyer but stayed empty: not called.
  EXPECT_EQ(s_events, (std::vector<std::string>{"destroy21 sees 20", "destroy20 sees 20"}));
}

TEST_F(Prop, BareContextRunsNoCreators) {
  PropContext *context = PropContextCreate(PROP_CONTEXT_BARE | PROP_CONTEXT_INTERACTIVE);
  EXPECT_TRUE(s_events.empty());
  PropContextSet(context);
  for (unsigned slot = 0; slot < PROP_NUM_SLOTS; ++slot)
    EXPECT_EQ(PropContextGetSlot(slot), nullptr) << slot;
  // A destroyer runs for whatever the slot holds, whether a creator or a setter put it there.
  PropContextSetSlot(22, &s_objects[2]);
  PropContextSet(nullptr);
  PropContextDestroy(context);
  EXPECT_EQ(s_events, (std::vector<std::string>{"destroy22"}));
}

TEST_F(Prop, InteractiveFlag) {
  EXPECT_TRUE(PropIsInteractive()) << "the default context is interactive";
  struct Case {
    uint32_t flags;
    bool interactive;
  } cases[] = {{0, false}, {PROP_CONTEXT_INTERACTIVE, true}, {PROP_CONTEXT_BARE, false}};
  // The bare flag alone is 2, whose lowest bit is clear, so that context is not interactive.
  for (const Case &c : cases) {
    PropContext *context = PropContextCreate(c.flags);
    PropContextSet(context);
    EXPECT_EQ(PropIsInteractive(), c.interactive) << c.flags;
    PropContextSet(nullptr);
    PropContextDestroy(context);
  }
}

TEST_F(Prop, NestedCreationKeepsTheOuterContextCurrent) {
  PropContext *outer = PropContextCreate(PROP_CONTEXT_BARE);
  PropContextSet(outer);
  // Flags of 0 run the creators, while the bare outer context has empty slots; a filled slot 20
  // below would mean the wrong context was current.
  PropContext *inner = PropContextCreate(0);
  EXPECT_EQ(PropContextGet(), outer);
  EXPECT_EQ(PropContextGetSlot(20), nullptr) << "the creators filled the inner one only";
  PropContextDestroy(inner);
  EXPECT_EQ(PropContextGet(), outer);
  // Destroying the current context leaves none current.
  PropContextDestroy(outer);
  EXPECT_TRUE(PropIsDefault());
}

TEST_F(Prop, DefaultContextAndThreads) {
  // No context current: the default one answers, and its slot 0 holds the
  // static generator on every thread.
  void *generator = PropContextGetSlot(PROP_SLOT_RANDOM);
  EXPECT_NE(generator, nullptr);
  PropContext *context = PropContextCreate(PROP_CONTEXT_BARE);
  PropContextSet(context);
  // Starts non-null, so finding null later proves that the thread wrote it.
  void *seen = context;
  bool otherDefault = false;
  std::thread([&] {
    seen = PropContextGet();
    otherDefault = PropIsDefault();
    // The bare context current on the main thread has nothing in this slot, so getting the same
    // generator shows that the new thread uses the default context.
    generator = PropContextGetSlot(PROP_SLOT_RANDOM) == generator ? generator : nullptr;
  }).join();
  EXPECT_EQ(seen, nullptr) << "a new thread starts without a context";
  EXPECT_TRUE(otherDefault);
  EXPECT_NE(generator, nullptr);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

TEST_F(Prop, ContextWithoutSlots) {
  // This pointer is only compared and never followed, so the lookup gives null instead of reading
  // memory.
  PropContextSet(PROP_CONTEXT_NO_SLOTS);
  EXPECT_EQ(PropContextGetSlot(PROP_SLOT_RANDOM), nullptr);
  EXPECT_FALSE(PropIsDefault());
  PropContextSet(nullptr);
}

TEST(PropDeathTest, Misuse) {
  // Valid slots are 0 to 23, so 24 is the first one refused.
  EXPECT_EXIT(PropContextGetSlot(PROP_NUM_SLOTS), testing::ExitedWithCode(1), "slot < PROP_NUM_SLOTS");
  // A context still current on the exiting thread is a leak the exit path
  // refuses.
  EXPECT_EXIT(
      {
        PropContextSet(PropContextCreate(PROP_CONTEXT_BARE));
        exit(0);
      },
      testing::ExitedWithCode(1), "context == &s_defaultContext");
}
