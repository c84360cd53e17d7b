/*
 * Checks that a new property context has an empty connection table and that a removal clears one
 * entry and leaves its neighbour. A wrong connection, an index past the count and a context
 * without the slot's object must each end the process. The fixture makes a new context current for
 * each test and unsets it before destroying it.
 */
#include "net/msg/msgprop.h"

#include <gtest/gtest.h>

#include "base/rtl/prop.h"
#include "net/msg/msgprop_internal.h"

namespace {

class MsgPropTest : public testing::Test {
protected:
  void SetUp() override {
    m_context = PropContextCreate(0);
    PropContextSet(m_context);
    m_prop = (MsgProp *)PropContextGetSlot(PROP_SLOT_MSGPROP);
  }
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
  }
  PropContext *m_context;
  MsgProp *m_prop;
};

TEST_F(MsgPropTest, ContextsGetAnEmptyTable) {
  ASSERT_TRUE(m_prop);
  EXPECT_EQ(m_prop->msgConns.Count(), 0u);
  MsgPropDestroy(nullptr);
}

TEST_F(MsgPropTest, RemoveClearsOnlyItsOwnEntry) {
  // Two member addresses serve as distinct non-null connections; removal only compares the
  // pointers and does not follow them.
  MsgConn *a = (MsgConn *)&m_prop, *b = (MsgConn *)&m_context;
  m_prop->msgConns.SetCount(3);
  m_prop->msgConns.ZeroRange(0, 3);
  m_prop->msgConns[1] = a;
  m_prop->msgConns[2] = b;
  MsgPropRemoveConn(a, 1);
  EXPECT_EQ(m_prop->msgConns[1], nullptr);
  EXPECT_EQ(m_prop->msgConns[2], b);
  EXPECT_EXIT(MsgPropRemoveConn(a, 2), testing::ExitedWithCode(1),
              "prop->msgConns\\[playerId\\] == msgConn");
  EXPECT_EXIT(MsgPropRemoveConn(a, 3), testing::ExitedWithCode(1), "index < m_count");
}

TEST(MsgPropDeathTest, NeedsTheSlot) {
  // The default context has no slot object.
  PropContextSet(nullptr);
  EXPECT_EXIT(MsgPropRemoveConn(nullptr, 0), testing::ExitedWithCode(1), "prop");
}

}  // namespace
