// The agent-text base and the avoid pass: boxes settle as a Python
// transcription of the pass settles them, boxes keep inside the view, texts
// of agents behind the camera hide and come back, and a click selects.
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/frame/frmouse.h"
#include "engine/text/text.h"
#include "testing/python.h"
#include "yv/ui/game/agenttext/at_test.h"

namespace {

// An avoiding text whose box the test gives.
class Box : public CAtAvoid {
public:
  Box(uint32_t frame, const FrameRect &box) : CAtAvoid(frame, 1), m_box(box) {}
  void UpdatePlacement() override {
    m_rect = m_box;
    m_placement = {m_box.x0, m_box.y0};
    if (m_gone)
      m_flags |= AT_FLAG_HIDDEN;
    else
      m_flags &= ~AT_FLAG_HIDDEN;
  }
  FrameRect m_box;
  bool m_gone = false;
};

const char *const AVOID_ORACLE = R"(
import sys
boxes = [list(map(float, l.split())) for l in sys.stdin.read().strip().split('\n')]
# Visiting order is creation order; each goes before the first with a
# greater centre.
order = []
for i, b in enumerate(boxes):
    c = b[1] + (b[3] - b[1]) / 2
    centre = lambda j: boxes[j][1] + (boxes[j][3] - boxes[j][1]) / 2
    at = next((k for k, j in enumerate(order) if centre(j) > c), len(order))
    order.insert(at, i)
def overlap(a, b):
    return max(a[0], b[0]) < min(a[2], b[2]) and max(a[1], b[1]) < min(a[3], b[3])
for n, i in enumerate(order):
    b = boxes[i]
    k = n - 1
    while k >= 0:
        e = boxes[order[k]]
        if overlap(b, e):
            d = e[3] - b[1]
            b[1] += d
            b[3] += d
            k = n - 1
        else:
            k -= 1
print(' '.join('%g' % b[1] for b in boxes))
)";

class AtAvoidTest : public AtTest {
protected:
  Box *Make(const FrameRect &box) {
    uint32_t frame = FrameCreate(m_view, 0, 0x3000000 + (int32_t)m_boxes.size(), FrameDefProc,
                                 nullptr, nullptr);
    m_boxes.push_back(new Box(frame, box));
    return m_boxes.back();
  }
  void TearDown() override {
    for (Box *b : m_boxes)
      delete b;
    m_boxes.clear();
    AtTest::TearDown();
  }
  std::vector<Box *> m_boxes;
};

// Three plates of height 20 at one x with centres 100, 105 and 110 stack;
// random piles settle as the transcription does, and a second pass keeps
// them where they are.
TEST_F(AtAvoidTest, SettlesAsTheTranscription) {
  std::mt19937 random(97);
  std::vector<std::vector<FrameRect>> piles = {
      {{0, 90, 50, 110}, {0, 95, 50, 115}, {0, 100, 50, 120}},
      {{0, 100, 50, 120}, {0, 100, 50, 120}},  // equal centres: the first stays
  };
  for (int n = 0; n < 40; ++n) {
    std::vector<FrameRect> pile;
    int count = 2 + (int)(random() % 8);
    for (int i = 0; i < count; ++i) {
      float x = (float)(random() % 120), y = (float)(random() % 80);
      pile.push_back({x, y, x + 20 + (float)(random() % 60), y + 8 + (float)(random() % 20)});
    }
    piles.push_back(pile);
  }
  for (size_t p = 0; p < piles.size(); ++p) {
    SCOPED_TRACE(p);
    std::ostringstream input;
    for (const FrameRect &r : piles[p])
      input << r.x0 << ' ' << r.y0 << ' ' << r.x1 << ' ' << r.y1 << '\n';
    std::vector<std::string> expected = PythonRunShared(AVOID_ORACLE, input.str());
    ASSERT_EQ(expected.size(), 1u);
    for (const FrameRect &r : piles[p])
      Make(r);
    for (int pass = 0; pass < 2; ++pass) {
      AtAvoidUpdate();
      std::ostringstream got;
      for (size_t i = 0; i < m_boxes.size(); ++i)
        got << (i ? " " : "") << m_boxes[i]->m_rect.y0;
      EXPECT_EQ(got.str(), expected[0]) << "pass " << pass;
    }
    if (p == 0) {
      EXPECT_EQ(expected[0], "90 110 130");
    } else if (p == 1) {
      EXPECT_EQ(expected[0], "100 120");
    }
    for (Box *b : m_boxes) {
      FrameDestroy(b->m_frameId);
      delete b;
    }
    m_boxes.clear();
    EXPECT_EQ(AtAvoidCount(), 0u);
  }
}

// A hidden text leaves the pile and the others settle without it.
TEST_F(AtAvoidTest, HiddenTextsLeaveThePile) {
  Box *low = Make({0, 0, 50, 20});
  Box *high = Make({0, 10, 50, 30});
  AtAvoidUpdate();
  EXPECT_EQ(high->m_rect.y0, 20);
  low->m_gone = true;
  AtAvoidUpdate();
  EXPECT_EQ(high->m_rect.y0, 10);
  low->m_gone = false;
  AtAvoidUpdate();
  EXPECT_EQ(high->m_rect.y0, 20);
  Steps(1);
  EXPECT_EQ(Position(high->m_frameId).y, 20);
}

// Boxes keep inside the view horizontally, never vertically.
TEST_F(AtAvoidTest, BoxesKeepInsideTheView) {
  PutAgent(5, 0, 0, false);
  uint32_t frame = FrameCreate(m_view, 0, 0x3000005, FrameDefProc, nullptr, nullptr);
  CAtBase at(frame, 5);
  const struct {
    float x;
    float width;
    float x0, x1;
  } cases[] = {
      {0, 100, 350, 450},       // centre of the view
      {0.99f, 100, 699, 799},   // past the right edge: ends at width - 1
      {-0.99f, 100, 1, 101},    // past the left edge: starts at 1
      {0, 1000, -201, 799},     // wider than the view: pushed left
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    g_atWorld.agents[5].position[0] = c.x;
    g_atWorld.agents[5].position[1] = 0.99f;
    ASSERT_TRUE(at.Project());
    at.SetRectFromSize(c.width, 40);
    EXPECT_NEAR(at.m_rect.x0, c.x0, 1e-3);
    EXPECT_NEAR(at.m_rect.x1, c.x1, 1e-3);
    EXPECT_NEAR(at.m_rect.y1, 597 + 20, 1e-3);  // above the top: not clamped
  }
}

// An agent behind the camera or gone hides its plate without destroying
// it; it comes back with the agent.
TEST_F(AtAvoidTest, AgentsBehindTheCameraHideTheirTexts) {
  PutAgent(9, 0, 0, false);
  m_table.Set(0, 8, u"%str1%");
  const char16_t *name = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Ann", 0u);
  AtNameCreate rec = {9, 1, 1, name, -3, 0, 0, 0, nullptr, 0, 0};
  uint32_t plate = FrameCreate(m_view, 0x100, 0x3000009, AtNameProc, &rec, nullptr);
  ASSERT_TRUE(plate);
  EXPECT_FALSE(FrameIsShown(plate));  // until the pass places it
  AtAvoidUpdate();
  EXPECT_TRUE(FrameIsShown(plate));
  g_atWorld.agents[9].position[2] = -3;  // behind: w < 0
  AtAvoidUpdate();
  EXPECT_FALSE(FrameIsShown(plate));
  g_atWorld.agents[9].position[0] = 5;  // in front but outside the square
  g_atWorld.agents[9].position[2] = -1;
  AtAvoidUpdate();
  EXPECT_FALSE(FrameIsShown(plate));
  g_atWorld.agents[9].position[0] = 0;
  AtAvoidUpdate();
  EXPECT_TRUE(FrameIsShown(plate));
  g_atWorld.agents.erase(9);
  AtAvoidUpdate();
  EXPECT_FALSE(FrameIsShown(plate));
  EXPECT_TRUE(FrameIsValid(plate));
  EXPECT_EQ(AtAvoidCount(), 1u);
  FrameDestroy(plate);
  EXPECT_EQ(AtAvoidCount(), 0u);
}

// Clicks on a clickable text select its agent, a double click with flags
// 3; entering and leaving report the agent and 0. Texts that do not react
// to the mouse stay silent.
std::vector<std::vector<uint32_t>> g_heard;
int32_t ListenProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == AT_MSG_SELECT && param)
    g_heard.push_back({AT_MSG_SELECT, ((uint32_t *)param)[0], ((uint32_t *)param)[1]});
  if (hdr->msgId == AT_MSG_HOVER)
    g_heard.push_back({AT_MSG_HOVER, (uint32_t)(uintptr_t)param});
  return FrameDefProc(hdr, param, extra);
}

TEST_F(AtAvoidTest, ClicksSelectTheAgent) {
  PutAgent(4, 0, 0, false);
  uint32_t listener = FrameCreate(m_parent, 0, 77, ListenProc, nullptr, nullptr);
  FrameRegisterMessage(listener, AT_MSG_SELECT);
  FrameRegisterMessage(listener, AT_MSG_HOVER);
  Box *box = Make({0, 0, 10, 10});
  box->m_agent = 4;
  void *slot = box;
  FrameMsgHdr hdr = {box->m_frameId, FRAME_MSG_MOUSE_DOWN, &slot, 0, 0, 0};
  FrameMouseMsg click = {0, 0, 1, 1, 1, 1, 0};
  FrameMouseMsg twice = {0, 1, 1, 1, 1, 1, 0};
  FrameMouseMsg right = {1, 0, 1, 1, 1, 2, 0};
  g_heard.clear();
  AtBaseProc(&hdr, &click, nullptr);
  EXPECT_TRUE(g_heard.empty());  // not clickable
  box->m_flags |= AT_FLAG_MOUSE;
  AtBaseProc(&hdr, &click, nullptr);
  AtBaseProc(&hdr, &twice, nullptr);
  AtBaseProc(&hdr, &right, nullptr);
  hdr.msgId = FRAME_MSG_MOUSE_OVER;
  AtBaseProc(&hdr, (void *)1, nullptr);
  AtBaseProc(&hdr, nullptr, nullptr);
  std::vector<std::vector<uint32_t>> expected = {
      {AT_MSG_SELECT, 2, 4}, {AT_MSG_SELECT, 3, 4}, {AT_MSG_HOVER, 4}, {AT_MSG_HOVER, 0}};
  EXPECT_EQ(g_heard, expected);
  FrameDestroy(listener);
}

}  // namespace
