#include "yv/ui/game/gmdoll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "testing/python.h"
#include "yv/composite/cpsapi.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uipreview.h"

namespace {

// Messages the frame system delivers itself (below the control range).
int32_t Deliver(uint32_t frame, uint32_t msg, void *param) {
  return FrameGetRecord(frame)->msg.Send(msg, param, nullptr);
}

GmDollState State(uint32_t doll) {
  GmDollState s;
  EXPECT_TRUE(GmDollGetState(doll, &s));
  return s;
}

// The spring every animated value follows, against the same rule written
// out in Python with each step rounded to single precision.
TEST(GmDollSpring, SmoothDampMatchesTheRule) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  struct Case {
    float current, target, velocity, smoothTime, dt;
  };
  const Case cases[] = {
      {0, 1, 0, 0.25f, 0.016f},      {1.5707964f, 3, 0, 0.25f, 0.1f},
      {-34, 10, 2.5f, 0.25f, 0.033f}, {0.9f, 0, -1, 0.5f, 0.25f},
      {255, 16, 0, 0.25f, 1.0f},     {0.3f, 0.3f, 0.7f, 0.5f, 0.016f},
      {5, -5, 0, 0.25f, 0},
  };
  std::string input;
  for (const Case &c : cases)
    input += std::to_string(c.current) + " " + std::to_string(c.target) + " " +
             std::to_string(c.velocity) + " " + std::to_string(c.smoothTime) + " " +
             std::to_string(c.dt) + "\n";
  // Three steps of each case, as a doll advances frame after frame.
  const std::vector<std::string> oracle = PythonRun(R"(
import struct, sys
def f(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]
for line in sys.stdin:
    c, t, v, st, dt = (f(float(x)) for x in line.split())
    out = []
    for _ in range(3):
        omega = f(2.0 / st)
        x = f(omega * dt)
        k = f(1.0 / f(f(f(1.0 + x) + f(f(0.5 * x) * x)) + f(f(f(0.16666667 * x) * x) * x)))
        change = f(c - t)
        temp = f(f(v + f(omega * change)) * dt)
        c = f(t + f(f(change + temp) * k))
        v = f(f(v - f(omega * temp)) * k)
        out += ['%.9g' % c, '%.9g' % v]
    print(' '.join(out))
)",
                                                    input);
  ASSERT_EQ(oracle.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Case c = cases[i];
    float current = std::stof(std::to_string(c.current)), velocity = std::stof(std::to_string(c.velocity));
    float target = std::stof(std::to_string(c.target));
    float st = std::stof(std::to_string(c.smoothTime)), dt = std::stof(std::to_string(c.dt));
    std::istringstream expected(oracle[i]);
    for (int step = 0; step < 3; ++step) {
      GmDollSmoothDamp(&current, target, &velocity, st, dt);
      float wantCurrent = 0, wantVelocity = 0;
      expected >> wantCurrent >> wantVelocity;
      EXPECT_NEAR(current, wantCurrent, 1e-5f * std::max(1.0f, std::fabs(wantCurrent))) << step;
      EXPECT_NEAR(velocity, wantVelocity, 1e-4f * std::max(1.0f, std::fabs(wantVelocity))) << step;
    }
  }
}

class GmDollTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    // The backdrop's art: a texture that never comes would be reported
    // after the test has ended.
    if (PythonAvailable())
      UiArtGenLoad(&m_files, "gmdollgen", m_scratch.Native("doll"));
    m_saved = UiCharModelSetServices(nullptr);
  }
  void TearDown() override {
    UiCharModelSetServices(&m_saved);
    UiCtlTest::TearDown();
  }
  uint32_t Make(uint32_t style) {
    uint32_t doll = FrameCreate(m_parent, style, 5, GmDollProc, nullptr, nullptr);
    FrameSetRect(doll, {100, 100}, {200, 300});
    return doll;
  }
  UiPreviewServices m_saved = {};
};

// Dragging turns the doll at once by 0.002 rad a unit; only with a base
// slot does the second movement zoom, and the wheel zooms by the same rule
// within 0 to 1.
TEST_F(GmDollTest, DragTurnsAndWheelZooms) {
  uint32_t doll = Make(0);
  const float start = State(doll).heading;
  EXPECT_FLOAT_EQ(start, 3.14159265f / 2);
  FrameMouseMsg move = {};
  move.x = 100;
  move.y = 50;
  Deliver(doll, FRAME_MSG_MOUSE_LOOK_MOVE, &move);
  GmDollState s = State(doll);
  EXPECT_NEAR(s.heading, start - 0.2f, 1e-6f);
  EXPECT_EQ(s.headingTarget, s.heading);
  EXPECT_EQ(s.zoom, 0);  // no base slot

  // With the flags word 2 the drag does not turn.
  move.buttonState = 2;
  Deliver(doll, FRAME_MSG_MOUSE_LOOK_MOVE, &move);
  EXPECT_EQ(State(doll).heading, s.heading);

  const GmDollRotation rotation = {1, 0, DOLL_CAMERA_HEAD};
  FrameSendMessage(doll, DOLL_MSG_SET_ROTATION, (void *)&rotation, nullptr);
  move.buttonState = 0;
  move.x = 0;
  move.y = 450;  // 0.45 x 2 = 0.9
  Deliver(doll, FRAME_MSG_MOUSE_LOOK_MOVE, &move);
  EXPECT_NEAR(State(doll).zoom, 0.9f, 1e-6f);
  FrameMouseMsg wheel = {};
  wheel.button = 100;  // 0.1 x 2 = 0.2: clamped at 1
  Deliver(doll, FRAME_MSG_MOUSE_WHEEL, &wheel);
  EXPECT_EQ(State(doll).zoom, 1.0f);
  EXPECT_EQ(State(doll).zoomTarget, 1.0f);
  wheel.button = (uint32_t)-1000;
  Deliver(doll, FRAME_MSG_MOUSE_WHEEL, &wheel);
  EXPECT_EQ(State(doll).zoom, 0.0f);
}

// What the doll takes from the mouse follows the rotation and base slot.
TEST_F(GmDollTest, MouseFlagsFollowRotationAndBaseSlot) {
  uint32_t doll = Make(0);
  EXPECT_EQ(State(doll).mouseFlags, 21u);
  const struct {
    GmDollRotation rotation;
    uint32_t flags;
  } cases[] = {
      {{0, 0, DOLL_CAMERA_NONE}, 17},
      {{1, 0, 3}, 55},
      {{0, 1, 3}, 51},
      {{1, 1, DOLL_CAMERA_NONE}, 21},
  };
  for (const auto &c : cases) {
    FrameSendMessage(doll, DOLL_MSG_SET_ROTATION, (void *)&c.rotation, nullptr);
    EXPECT_EQ(State(doll).mouseFlags, c.flags) << c.rotation.enabled << " " << c.rotation.baseSlot;
  }
}

// The backdrop colour goes to its target by the spring, or at once.
TEST_F(GmDollTest, BackdropColourAnimatesOrSnaps) {
  uint32_t doll = Make(DOLL_STYLE_BACKGROUND);
  const GmDollColor now = {0xff102030, 1};
  FrameSendMessage(doll, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&now, nullptr);
  GmDollState s = State(doll);
  EXPECT_EQ(s.backdropColor[0], 0x30);
  EXPECT_EQ(s.backdropColor[1], 0x20);
  EXPECT_EQ(s.backdropColor[2], 0x10);
  EXPECT_EQ(s.backdropColor[3], 0xff);
  const GmDollColor later = {0xfff0d050, 0};
  FrameSendMessage(doll, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&later, nullptr);
  EXPECT_EQ(State(doll).backdropColor[0], 0x30);
}

// A monster or NPC doll wears no armour: only the weapon slots keep their
// items.
TEST_F(GmDollTest, GivenCompositeKeepsOnlyWeapons) {
  static std::map<uint32_t, uint32_t> shown;
  static ItemCliData data = {};
  UiPreviewServices fake = m_saved;
  fake.itemGetData = [](uint32_t item) -> const ItemCliData * { return item ? &data : nullptr; };
  fake.findSequence = [](HModel, uint32_t, uint32_t *count, uint32_t *) { *count = 0; };
  fake.playSequenceIndex = [](HModel, uint32_t, uint32_t) {};
  fake.setSlotItem = [](HComposite, uint32_t slot, uint32_t item, uint32_t) { shown[slot] = item; };
  UiCharModelSetServices(&fake);
  const float origin[3] = {0, 0, 0};
  HModel model = nullptr;
  float scale = 1;
  HComposite monster = CompositeCreatePlayer(6, 0, 0, origin, &model, &scale);
  ASSERT_TRUE(monster);
  HandleCloseSafe(model);

  uint32_t doll = Make(0);
  const GmDollComposite given = {monster};
  FrameSendMessage(doll, DOLL_MSG_SET_COMPOSITE, (void *)&given, nullptr);
  HandleClose(monster);
  EXPECT_TRUE(State(doll).givenComposite);
  shown.clear();
  for (uint32_t slot : {0u, 2u, 4u}) {
    const GmDollItem item = {100 + slot, slot, 0};
    FrameSendMessage(doll, DOLL_MSG_SET_ITEM, (void *)&item, nullptr);
  }
  EXPECT_EQ(shown[0], 100u);
  EXPECT_EQ(shown[2], 0u);
  EXPECT_EQ(shown[4], 0u);
  // The doll keeps them for a player composite.
  EXPECT_EQ(State(doll).items[2], 102u);

  // Messages meant for a player composite leave a given one alone.
  FrameSendMessage(doll, DOLL_MSG_SET_HIDDEN_PARTS, (void *)(intptr_t)-1, nullptr);
  EXPECT_EQ(State(doll).hiddenMask, 0);

  // Without a composite, the doll goes back to a player of its own (its
  // items emptied first: this rig has no item client to check them).
  for (uint32_t slot : {0u, 2u, 4u}) {
    const GmDollItem none = {0, slot, 0};
    FrameSendMessage(doll, DOLL_MSG_SET_ITEM, (void *)&none, nullptr);
  }
  FrameSendMessage(doll, DOLL_MSG_SET_COMPOSITE, nullptr, nullptr);
  GmDollState s = State(doll);
  EXPECT_FALSE(s.givenComposite);
  EXPECT_TRUE(s.hasModel);
}

// With the clearing style and a backdrop, the backdrop draws on its own and
// the doll's models after it; a hidden mask of -1 leaves only the backdrop.
TEST_F(GmDollTest, HiddenMaskLeavesOnlyTheBackdrop) {
  for (uint32_t style : {DOLL_STYLE_BACKGROUND | DOLL_STYLE_CLEAR, (uint32_t)DOLL_STYLE_BACKGROUND}) {
    SCOPED_TRACE(style);
    uint32_t doll = Make(style);
    FrameSendMessage(doll, DOLL_MSG_SET_APPEARANCE, nullptr, nullptr);
    ASSERT_TRUE(State(doll).hasModel);
    Steps(3);
    GmDollState s = State(doll);
    EXPECT_EQ(s.drawnBackdrops, 1u);
    const uint32_t withModel = s.drawnModels;
    EXPECT_GT(withModel, 0u);
    FrameSendMessage(doll, DOLL_MSG_SET_HIDDEN_PARTS, (void *)(intptr_t)-1, nullptr);
    Steps(2);
    s = State(doll);
    EXPECT_EQ(s.hiddenMask, -1);
    EXPECT_EQ(s.drawnModels, 0u);
    EXPECT_EQ(s.drawnBackdrops, 1u);
    // A stand-in model still draws while shown.
    FrameSendMessage(doll, DOLL_MSG_SET_HIDDEN_PARTS, nullptr, nullptr);
    Steps(2);
    EXPECT_EQ(State(doll).drawnModels, withModel);
    FrameDestroy(doll);
  }
}

}  // namespace
