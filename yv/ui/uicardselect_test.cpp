/*
 * Checks the card-select control in two ways. The geometry tests send requests to a Python script
 * and compare its replies, in the order asked, with the control's own functions. The others run
 * the control on a UI rig: the fixture starts the rig and a parent frame, the test adds cards and
 * steps frames, and results come back through the card state query, the selection message, and the
 * notifications and sounds gathered in two global lists. Start empties those lists, so a rig test
 * sees just its own entries. The last test draws with OpenGL and compares presses with the pixels
 * read back.
 */
#include "yv/ui/uicardselect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "base/rtl/prop.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"

namespace {

// The arc, the spline through it and the arc positions, written once more
// in Python (doubles) as the reference.
const char *ORACLE = R"PY(
import math, sys
def arc(cw, end, mid, vw, v):
    n = v - 1; e = cw / 2 + vw / 2; pts = []
    for i in range(n):
        g = i / (n - 1) * math.pi if n > 1 else 0.0
        pts.append((-e * math.cos(g), 0.0, end + e * (mid - end) * math.sin(g)))
    return pts
def spline(p, t):
    n = len(p); s = t * (n - 1); i0 = math.floor(s); i1 = math.ceil(s)
    q = [p[max(i0 - 1, 0)], p[i0], p[i1], p[i1 + 1 if i1 + 1 < n else i1]]
    u = s - i0; pos = []; tan = []
    for k in range(3):
        p0, p1, p2, p3 = (x[k] for x in q)
        a = (3 * p1 + p3 - p0 - 3 * p2) / 2; b = (2 * p2 + p0) - (5 * p1 + p3) / 2
        c = (p2 - p0) / 2; d = p1
        pos.append(((a * u + b) * u + c) * u + d); tan.append((3 * a * u + 2 * b) * u + c)
    return pos + tan
for line in sys.stdin:
    f = line.split()
    if f[0] == 'arc':
        cw, end, mid, vw = map(float, f[1:5]); v = int(f[5])
        print(' '.join('%.9g' % c for pt in arc(cw, end, mid, vw, v) for c in pt))
    elif f[0] == 'spline':
        cw, end, mid, vw = map(float, f[1:5]); v = int(f[5]); t = float(f[6])
        print(' '.join('%.9g' % c for c in spline(arc(cw, end, mid, vw, v), t)))
    elif f[0] == 't':
        i, count, v = map(int, f[1:4]); scroll = float(f[4])
        print('%.9g' % (0.5 - (count - 1) * 0.5 / (v - 1) + i / (v - 1) + scroll))
    elif f[0] == 'm':
        count, v = map(int, f[1:3])
        print('%.9g' % (((count - 1) * 0.5 - (0.5 * v - 2)) / (v - 1)))
    elif f[0] == 'spot':
        out = []
        for y in range(32):
            for x in range(32):
                dx = (x / 32 - 0.5) * 2; dy = (y / 32 - 0.5) * 2
                out.append(str(math.floor(200 * max(0.0, 1 - math.sqrt(dx * dx + dy * dy)) ** 2)))
        print(' '.join(out))
)PY";

// Reads numbers until strtod makes no progress, which it shows by leaving end at p. An empty line
// gives an empty vector, and a word ends the list at the numbers before it.
std::vector<double> Numbers(const std::string &line) {
  std::vector<double> out;
  const char *p = line.c_str();
  char *end;
  for (double v = strtod(p, &end); end != p; v = strtod(p, &end)) {
    out.push_back(v);
    p = end;
  }
  return out;
}

// The view width stands beside the parameters because CardSelectBuildArc takes it as an argument
// of its own.
struct ArcCase {
  CardSelectParams params;
  float viewWidth;
};

// The card shapes the screens use.
const ArcCase ARCS[] = {
    {{0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5}, 2.0f},
    {{0.333f, 1.3f, 0.0f, 0.989f, 1.0f, 8}, 2.0f},
    {{0.4f, 0.3f, -0.2f, 0.0f, 1.0f, 10}, 1.7f},
    {{0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 4}, 2.0f},
    {{0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 3}, 2.0f},
};

// Sends one arc request and eight spline requests for a shape, then reads the replies with a
// running index. Both loops must visit shapes and t values in the same order, or a reply is
// compared with the wrong request.
TEST(CardSelectGeometry, ArcAndSplineMatchReference) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  std::string input;
  // Both ends are included, and so are values that fall on a control point. With 10 visible cards
  // there are 9 points, so t = 0.25 gives 0.25 * 8 = 2, exactly the third. There floor and ceil
  // agree in the reference and the tangent comes from the point before alone.
  const float ts[] = {0.0f, 0.1f, 0.25f, 0.333f, 0.5f, 0.77f, 0.999f, 1.0f};
  for (const ArcCase &c : ARCS) {
    char line[200];
    // Nine significant digits carry a float through text unchanged, so Python works from the same
    // inputs.
    snprintf(line, sizeof(line), "arc %.9g %.9g %.9g %.9g %u\n", c.params.cardWidth,
             c.params.endDepth, c.params.middleDepth, c.viewWidth, c.params.visibleCards);
    input += line;
    for (float t : ts) {
      snprintf(line, sizeof(line), "spline %.9g %.9g %.9g %.9g %u %.9g\n", c.params.cardWidth,
               c.params.endDepth, c.params.middleDepth, c.viewWidth, c.params.visibleCards, t);
      input += line;
    }
  }
  std::vector<std::string> lines = PythonRunOnce(ORACLE, input);
  size_t at = 0;
  for (const ArcCase &c : ARCS) {
    SCOPED_TRACE(c.params.visibleCards);
    // The arc has one control point fewer than visible cards, at three floats a point: 5 visible
    // cards need 4 points and 12 floats.
    uint32_t n = c.params.visibleCards - 1;
    std::vector<float> points(3 * n);
    CardSelectBuildArc(c.params, c.viewWidth, points.data());
    ASSERT_LT(at, lines.size());
    std::vector<double> want = Numbers(lines[at++]);
    ASSERT_EQ(want.size(), points.size());
    for (size_t k = 0; k < points.size(); ++k)
      EXPECT_NEAR(points[k], want[k], 1e-5) << "point value " << k;
    for (float t : ts) {
      SCOPED_TRACE(t);
      float pos[3], tan[3];
      CardSelectSpline(points.data(), n, t, pos, tan);
      std::vector<double> w = Numbers(lines[at++]);
      ASSERT_EQ(w.size(), 6u);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(pos[k], w[k], 1e-5);
        // The reference takes the tangent by the position within one segment, not by t, so no
        // factor n - 1 enters.
        EXPECT_NEAR(tan[k], w[3 + k], 1e-4);
      }
    }
  }
}

// Asks for the position of every card in a row and then for the row's scroll limit. The reading
// loop below keeps that order.
TEST(CardSelectGeometry, ArcPositionsAndScrollLimit) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  struct Case {
    uint32_t count, visible;
    float scroll;
  };
  // The rows cover fewer cards than places, more cards than places, a scrolled row, equal numbers,
  // and the smallest visible count. In the last, the divisor visible - 1 is 1, the single card
  // sits at 0.5 and the limit is (0 - (1 - 2)) / 1 = 1.
  const Case cases[] = {{3, 5, 0.0f}, {10, 4, 0.0f}, {10, 4, -1.5f}, {8, 8, 0.2f}, {1, 2, 0.0f}};
  std::string input;
  for (const Case &c : cases) {
    char line[100];
    for (uint32_t i = 0; i < c.count; ++i) {
      snprintf(line, sizeof(line), "t %u %u %u %.9g\n", i, c.count, c.visible, c.scroll);
      input += line;
    }
    snprintf(line, sizeof(line), "m %u %u\n", c.count, c.visible);
    input += line;
  }
  std::vector<std::string> lines = PythonRunOnce(ORACLE, input);
  size_t at = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " of " << c.visible);
    for (uint32_t i = 0; i < c.count; ++i)
      EXPECT_NEAR(CardSelectArcT(i, c.count, c.visible, c.scroll), Numbers(lines[at++])[0], 1e-6);
    EXPECT_NEAR(CardSelectScrollLimit(c.count, c.visible), Numbers(lines[at++])[0], 1e-6);
  }
  // The two rows the screens rely on.
  EXPECT_FLOAT_EQ(CardSelectArcT(0, 3, 5, 0), 0.25f);
  // Neighbours lie 1 / (visible - 1) apart, here 1/4, and the row is centred on 0.5.
  EXPECT_FLOAT_EQ(CardSelectArcT(1, 3, 5, 0), 0.5f);
  EXPECT_FLOAT_EQ(CardSelectArcT(2, 3, 5, 0), 0.75f);
  // (9 * 0.5 - (0.5 * 4 - 2)) / 3 = 4.5 / 3 = 1.5.
  EXPECT_FLOAT_EQ(CardSelectScrollLimit(10, 4), 1.5f);
}

// Compares all 1024 pixels exactly, with no tolerance, so the rounding down to whole levels has to
// agree as well.
TEST(CardSelectGeometry, SpotTextureMatchesReference) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  std::vector<std::string> lines = PythonRunOnce(ORACLE, "spot\n");
  ASSERT_EQ(lines.size(), 1u);
  std::vector<double> want = Numbers(lines[0]);
  ASSERT_EQ(want.size(), 32u * 32u);
  uint32_t pixels[32 * 32];
  CardSelectMakeSpot(pixels);
  for (uint32_t i = 0; i < 32 * 32; ++i) {
    // The reference already prints whole numbers, so the cast loses nothing.
    uint32_t l = (uint32_t)want[i];
    // One level fills red, green and blue under full alpha. At x 16, y 16 the distance is 0 and
    // the level 200, giving 0xFFC8C8C8; in the corner at 0, 0 the distance exceeds 1 and the level
    // is 0.
    EXPECT_EQ(pixels[i], 0xff000000u | l << 16 | l << 8 | l) << "x " << i % 32 << " y " << i / 32;
  }
}

// ---- The control on the rig --------------------------------------------------

struct Note {
  uint32_t id;
  // Their meaning depends on id: a selection carries the card's index in b, a disabled card's
  // notice carries it in a.
  uintptr_t a, b;
};
// Global because the frame procedure and the sound callback have no fixture to write to. Start
// clears both lists.
std::vector<Note> s_notes;
std::vector<uint32_t> s_sounds;

// Records child notifications and still hands every message on to the default procedure, so the
// parent otherwise behaves as a plain frame.
int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    const FrameNotifyRec *n = (const FrameNotifyRec *)param;
    s_notes.push_back({n->notifyId, (uintptr_t)n->a, (uintptr_t)n->b});
  }
  return FrameDefProc(hdr, param, extra);
}

// The parent on the OpenGL device paints the window, which nothing else
// clears.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Paints only when a draw record comes with the message, since the rectangle is read from it.
  // Drawing or not, the message goes on to ParentProc, so notifications are recorded on this
  // device too.
  if (hdr->msgId == FRAME_MSG_DRAW && param)
    FrameContentAddRect(hdr->frameId, ((const FrameDrawRec *)param)->clientRect, 0xFF202838, 0,
                        0, nullptr);
  return ParentProc(hdr, param, extra);
}

// Fixture for the tests that need a live control. Start builds the rig and the parent, Make or the
// test itself creates the control, and the helpers then drive and query whatever m_control names.
class CardSelectTest : public testing::Test {
protected:
  void SetUp() override { Start(UI_BACK_END_RECORDING); }
  // Takes the back end as an argument so that the OpenGL fixture can share the whole set-up. The
  // order matters: the rig's start callback supplies s_eventProps, which is put in place before
  // the parent is created.
  void Start(UiBackEnd backEnd) {
    s_notes.clear();
    s_sounds.clear();
    // The lambda captures nothing, as a plain function pointer requires, and so writes to the
    // global list.
    CardSelectSetSoundProc([](uint32_t sound) { s_sounds.push_back(sound); });
    // The test's own calls (coded texts) use the event context's
    // properties.
    UiRigOptions options = FrameRigOptions([](UiRig *rig) {
      FrameRigStartDecoding(rig);
      // Read once FrameRigStartDecoding has run. The lambda has no captures, which is why
      // s_eventProps is a static member.
      s_eventProps = PropContextGet();
    }, FrameRigStop, backEnd);
    options.width = 800;
    options.height = 600;
    m_rig = std::make_unique<UiRig>(options);
    // Without a working rig there is no parent and no saved context. TearDown tests the same
    // condition and leaves both alone.
    if (!m_rig->Ok())
      return;
    // The test's own context is kept so that TearDown can put it back.
    m_savedProps = PropContextGet();
    PropContextSet(s_eventProps);
    m_parent = FrameCreate(0, 0, 1, backEnd == UI_BACK_END_GL ? BackdropProc : ParentProc,
                           nullptr, nullptr);
    FrameSetRect(m_parent, {0, 0}, {800, 600});
  }
  // Undoes Start in reverse. The parent goes while the rig still exists, and the saved property
  // context returns before the rig that supplied the other one is destroyed.
  void TearDown() override {
    if (!m_rig->Ok()) {
      m_rig.reset();
      CardSelectSetSoundProc(nullptr);
      return;
    }
    FrameDestroy(m_parent);
    m_rig->Step(16);
    PropContextSet(m_savedProps);
    m_rig.reset();
    CardSelectSetSoundProc(nullptr);
  }
  // Bit i of disabledMask adds card i disabled, so 0x2 disables card 1 alone. The mask has 32
  // bits, so cards must not exceed 32. The cards get no material, as tests using this helper look
  // at state and not at pictures.
  void Make(uint32_t cards, uint32_t visible, uint32_t disabledMask = 0) {
    CardSelectParams params = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, visible};
    m_control = FrameCreate(m_parent, 0, 0, CardSelectProc, &params, nullptr);
    FrameSetRect(m_control, {0, 0}, {800, 600});
    for (uint32_t i = 0; i < cards; ++i) {
      CardSelectAdd add = {(disabledMask >> i & 1) ? 0u : 1u, nullptr, 0, 0, 1, 1};
      FrameSendMessage(m_control, CARDSELECT_MSG_ADD, &add, nullptr);
    }
    // Below the cards and away from the scrolling edges.
    m_rig->MouseMove(400, 590);
  }
  // Runs n frames of 16 ms, so 60 steps are 0.96 seconds of animation. Text decoding is advanced
  // before the frame that may use its result.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      UiTextGetSeam()->update(16);
      m_rig->Step(16);
      // Set again after each frame so that the test's next calls find the event context, whichever
      // one the step left current.
      PropContextSet(s_eventProps);
    }
  }
  // A bad index fails the test but still returns a zeroed state, so the caller goes on with
  // defined values.
  CardSelectCardState Card(uint32_t i) {
    CardSelectCardState state = {};
    EXPECT_TRUE(CardSelectGetCardState(m_control, i, &state));
    return state;
  }
  // A press at the control's point (x, y) in its own coordinates.
  // The control covers the window: its y runs upward from the bottom row.
  void Press(float x, float y) {
    // Turns the upward y into the window's downward one: y 300 becomes row 299, and y 0 the bottom
    // row 599. Fractions are cut off.
    m_rig->Click(0, (int32_t)x, 599 - (int32_t)y);
    Steps(1);
  }
  // The control's keys 28 to 31 are the arrow keys down, left, right, up.
  void Key(uint32_t key) {
    // Indexed by key - 28, so only 28 to 31 may be passed. Key(29) takes entry 1, 0x25, the left
    // arrow.
    static const uint32_t VK[] = {0x28, 0x25, 0x27, 0x26};
    m_rig->Keys({VK[key - 28]});
    Steps(1);
  }
  int32_t Selection() {
    // Starts at -2 because -1 means no selection; a result of -2 shows that the control did not
    // answer.
    int32_t selection = -2;
    FrameSendMessage(m_control, CARDSELECT_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
  }
  // Copies the notifications of one kind in order of arrival, so that hover notices in between do
  // not upset counts and indices.
  std::vector<Note> Notes(uint32_t id) {
    std::vector<Note> out;
    for (const Note &n : s_notes)
      if (n.id == id)
        out.push_back(n);
    return out;
  }

  UiStringTable m_texts;  // coded labels decode through it
  PropContext *m_savedProps = nullptr;
  // Belongs to the rig of the running test; Start replaces it through the rig's start callback.
  static inline PropContext *s_eventProps = nullptr;
  std::unique_ptr<UiRig> m_rig;
  uint32_t m_parent = 0, m_control = 0;
};

TEST_F(CardSelectTest, FewCardsStayCentredWithScrollHeld) {
  Make(3, 5);
  Steps(120);
  const float want[] = {0.25f, 0.5f, 0.75f};
  for (uint32_t i = 0; i < 3; ++i) {
    CardSelectCardState c = Card(i);
    EXPECT_FLOAT_EQ(c.t, want[i]);
    EXPECT_TRUE(c.flags & 0x20) << "on the arc";
    EXPECT_TRUE(c.flags & 0x1) << "appeared";
    EXPECT_NEAR(c.fadeIn, 1.0f, 1e-3);
    EXPECT_EQ(c.scrollTarget, 0.0f);
  }
  int32_t onArc = 0;
  // The index travels in the pointer value itself; nothing is pointed to.
  FrameSendMessage(m_control, CARDSELECT_MSG_IS_ON_ARC, (void *)(uintptr_t)2, &onArc);
  EXPECT_EQ(onArc, 1);
  EXPECT_EQ(std::count(s_sounds.begin(), s_sounds.end(), (uint32_t)CARDSELECT_SOUND_APPEAR), 3);
}

// Separates the two ways to choose a card. The message makes it hot at scale 1.1 without a
// selection notice, while a click picks it, grows it to 1.2 and notifies the parent.
TEST_F(CardSelectTest, SelectMessageGrowsToHotAndClickToPicked) {
  Make(3, 5);
  Steps(60);
  FrameSendMessage(m_control, CARDSELECT_MSG_SELECT, (void *)(uintptr_t)1, nullptr);
  Steps(120);
  CardSelectCardState c = Card(1);
  EXPECT_NEAR(c.scale, 1.1f, 1e-3);
  // The mask 0xc keeps the hot bit 4 and the picked bit 8, so equality with 4 checks both at once.
  EXPECT_EQ(c.flags & 0xc, 0x4u) << "hot, not picked";
  EXPECT_TRUE(Notes(CARDSELECT_NOTIFY_SELECT).empty()) << "no notification for message 77";
  ASSERT_EQ(Notes(CARDSELECT_NOTIFY_HOT).size(), 1u);
  EXPECT_EQ(Notes(CARDSELECT_NOTIFY_HOT)[0].b, 1u);

  // The middle card sits at the centre of the control.
  Press(400, 300);
  ASSERT_EQ(Notes(CARDSELECT_NOTIFY_SELECT).size(), 1u);
  EXPECT_EQ(Notes(CARDSELECT_NOTIFY_SELECT)[0].a, 0u);
  EXPECT_EQ(Notes(CARDSELECT_NOTIFY_SELECT)[0].b, 1u);
  // The scale moves on a spring, so it is compared only after nearly two seconds of frames.
  Steps(120);
  EXPECT_NEAR(Card(1).scale, 1.2f, 1e-3);
  EXPECT_NEAR(Card(0).scale, 1.0f, 1e-3);
  EXPECT_EQ(Selection(), 1);

  // A press beside every card chooses nothing.
  Press(5, 5);
  // The count is still the one from the click before.
  EXPECT_EQ(Notes(CARDSELECT_NOTIFY_SELECT).size(), 1u);
}

// Walks the selection with the keys, disables the selected card, and then sweeps presses across
// the row to reach a disabled card.
TEST_F(CardSelectTest, DisabledCardsAreSkippedAndReported) {
  Make(4, 5, 0x2);  // card 1 disabled
  Steps(120);
  FrameSendMessage(m_control, CARDSELECT_MSG_SELECT, (void *)(uintptr_t)0, nullptr);
  Key(30);  // right: card 1 is disabled, so card 2
  EXPECT_EQ(Selection(), 2);
  Key(29);  // left: back over the disabled card to 0
  EXPECT_EQ(Selection(), 0);
  Key(29);  // and around to the last
  EXPECT_EQ(Selection(), 3);

  // Disabling the selected card moves on to the next enabled one.
  s_notes.clear();
  // Card 3 is the last, so the search for the next enabled card wraps round to 0. Unlike a SELECT
  // message, this change does notify the parent.
  FrameSendMessage(m_control, CARDSELECT_MSG_DISABLE, (void *)(uintptr_t)3, nullptr);
  EXPECT_EQ(Selection(), 0);
  ASSERT_EQ(Notes(CARDSELECT_NOTIFY_SELECT).size(), 1u);
  EXPECT_EQ(Notes(CARDSELECT_NOTIFY_SELECT)[0].b, 0u);

  // Pressing along the row from the left finds card 0 first.
  Steps(60);
  s_notes.clear();
  // Presses advance 4 pixels at a time and stop at the first that brings any notification.
  for (float x = 0; x < 400; x += 4) {
    Press(x, 300);
    if (!s_notes.empty())
      break;
  }
  ASSERT_EQ(Notes(CARDSELECT_NOTIFY_SELECT).size(), 1u) << "some press lands on a card";
  EXPECT_EQ(Notes(CARDSELECT_NOTIFY_SELECT)[0].b, 0u);
  // The leftmost hit belongs to card 0; walk on to card 1 from there.
  s_notes.clear();
  bool sawDisabled = false;
  for (float x = 0; x < 800 && !sawDisabled; x += 4) {
    Press(x, 300);
    for (const Note &n : s_notes)
      if (n.id == CARDSELECT_NOTIFY_DISABLED) {
        // The index comes in a here, not in b as with a selection.
        EXPECT_EQ(n.a, 1u);
        sawDisabled = true;
      }
  }
  EXPECT_TRUE(sawDisabled);

  // With nothing enabled the keys do nothing.
  for (uint32_t i = 0; i < 4; ++i)
    FrameSendMessage(m_control, CARDSELECT_MSG_DISABLE, (void *)(uintptr_t)i, nullptr);
  // Compared with whatever selection remains after the last disable, so the check does not depend
  // on which one that is.
  int32_t before = Selection();
  Key(30);
  EXPECT_EQ(Selection(), before);
}

// Card 9 of 10 starts at 0.5 - 1.5 + 9/3 = 2, well off the arc. The key first asks for more scroll
// than the limit allows, and the following frames pull the target back to it.
TEST_F(CardSelectTest, KeyboardScrollsTheLastCardIntoReach) {
  Make(10, 4);
  Steps(30);
  EXPECT_FLOAT_EQ(CardSelectScrollLimit(10, 4), 1.5f);
  Key(29);  // left with nothing selected: the card before 0, the last
  EXPECT_EQ(Selection(), 9);
  // Cards 3 to 6 were on the arc (t(9) = 2): the target brings card 9 to
  // the third-from-last visible place, t(4) = 1/3, then the limit holds it.
  EXPECT_NEAR(Card(9).scrollTarget, -(2.0f - 1.0f / 3.0f), 1e-5);
  Steps(400);
  EXPECT_NEAR(Card(9).scrollTarget, -1.5f, 1e-5);
  // 2 - 1.5 = 0.5, the middle of the arc. Card 0 moves from -1 to -2.5, outside the range 0 to 1,
  // and so loses its on-arc flag.
  EXPECT_NEAR(Card(9).t, 0.5f, 1e-3);
  EXPECT_TRUE(Card(9).flags & 0x20);
  EXPECT_FALSE(Card(0).flags & 0x20);
}

TEST_F(CardSelectTest, RestartHoldsTheStaggerForTwoFrames) {
  Make(2, 5);
  Steps(60);
  FrameSendMessage(m_control, CARDSELECT_MSG_RESTART, nullptr, nullptr);
  // Read before any frame runs: the message itself resets the cards.
  EXPECT_EQ(Card(0).fadeIn, 0.0f);
  EXPECT_FALSE(Card(0).flags & 0x1);
  Steps(2);
  EXPECT_EQ(Card(0).fadeIn, 0.0f);
  Steps(1);
  EXPECT_GT(Card(0).fadeIn, 0.0f);
  EXPECT_EQ(Card(1).fadeIn, 0.0f) << "the second card waits half a second";
  // With the step before, 41 frames of 16 ms have passed since the hold ended, 656 ms in all,
  // which is more than the second card's half second.
  Steps(40);
  EXPECT_GT(Card(1).fadeIn, 0.0f);
}

TEST_F(CardSelectTest, ClearEmptiesTheRow) {
  Make(3, 5);
  FrameSendMessage(m_control, CARDSELECT_MSG_CLEAR, nullptr, nullptr);
  CardSelectCardState state;
  EXPECT_FALSE(CardSelectGetCardState(m_control, 0, &state));
  // Frames must also run with no cards in the row.
  Steps(5);
}

// The cards are drawn in a pass of the control's own, whatever style its
// owner made it with: a depth-only clear and the pictures' draw each frame.
TEST_F(CardSelectTest, CardsAreDrawnInTheControlsOwnPass) {
  CardSelectParams params = {0.6f, 0.6f, -0.2f, 0.0f, 1.0f, 5};
  // Created here and not through Make, which passes style 0 and adds cards without a material.
  m_control = FrameCreate(m_parent, 0x80, 0, CardSelectProc, &params, nullptr);
  FrameSetRect(m_control, {0, 0}, {800, 600});
  HGrMaterial material = GrBuildSolidMaterialDefault(0xFF808080);
  CardSelectAdd add = {1, material, 0, 0, 1, 1};
  FrameSendMessage(m_control, CARDSELECT_MSG_ADD, &add, nullptr);
  // The test drops its own handle at once, so the later frames depend on what the control holds.
  HandleClose(material);
  Steps(60);
  // Forgets the 60 warm-up frames, so the count below is for a single frame.
  m_rig->Recorder()->Clear();
  Steps(1);
  uint32_t depthClears = 0;
  for (const GrRecorded *r : m_rig->Recorder()->Find(DDI_CMD_CLEAR))
    depthClears += r->arg == 2;
  EXPECT_EQ(depthClears, 1u);
}

// A text id as a coded string.
std::u16string Coded(uint32_t textId) {
  // The buffer lives only for this call; the caller receives a string of its own.
  TextWordArray buffer;
  return TextEncodeIdInto(&buffer, textId);
}

// Labels: the text's pixels are those innerRect spans at the arc's middle
// depth; a horizontal label hangs centred from 1/32 above the picture's
// lower edge, a vertical one runs down from 1/32 inside its upper left
// corner. The oracle is the camera written out.
TEST_F(CardSelectTest, LabelsSitOnThePictureAtTheTextsPixelSize) {
  m_texts.Set(0, 41845, u"First Tale");
  struct Case {
    CardSelectParams params;
    uint32_t flags;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5}, 0},
      {{0.333f, 1.3f, 0.0f, 0.989f, 1.0f, 8}, CARDSELECT_TEXT_VERTICAL},
      {{0.6f, 0.6f, -0.2f, 0.0f, 0.5f, 4}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.params.cardWidth << " flags " << c.flags);
    uint32_t control = FrameCreate(m_parent, 0, 0, CardSelectProc, (void *)&c.params, nullptr);
    FrameSetTextStyle(control, 0);
    FrameSetRect(control, {0, 0}, {800, 600});
    CardSelectAdd add = {1, nullptr, 0, 0, 1, 1};
    FrameSendMessage(control, CARDSELECT_MSG_ADD, &add, nullptr);
    const std::u16string coded = Coded(41845);
    CardSelectSetText text = {0, c.flags, coded.c_str()};
    FrameSendMessage(control, CARDSELECT_MSG_SET_TEXT, &text, nullptr);
    Steps(3);
    CardSelectCardState state = {};
    ASSERT_TRUE(CardSelectGetCardState(control, 0, &state));
    EXPECT_EQ(std::u16string(state.text), u"First Tale");
    ASSERT_EQ(state.labelModels, 1u);

    // The picture covers 7/8 of the card each way. The 0.46875 used below is 1/2 - 1/32, an inset
    // of 1/32 of the picture from its edge.
    const float w = c.params.cardWidth * 0.875f, h = c.params.cardHeight * 0.875f;
    // Text pixels a scene unit at the middle depth: the 75 degree view, or
    // a wider one when a tall card would not fit.
    const float aspect = 800.0f / 600.0f;
    // The tangent of 37.5 degrees, half of the 75 degree view.
    const float tan75 = tanf(37.5f * (float)M_PI / 180);
    // A card 0.5 high needs only 0.8 and keeps the width 2; one 1.3 high needs 4/3 * 1.2 * 1.3 =
    // 2.08 and widens the view.
    const float viewWidth = std::max(2.0f, aspect * 1.2f * c.params.cardHeight);
    const float tanHalf = viewWidth / 2 * tan75;
    // Half the frame, 400 pixels, is divided by half the visible width at the middle depth. The
    // camera's distance 1.3032253 is 1 / tan 37.5, so in the third case, at depth 0, that half
    // width is 1 and a text scale of 0.5 gives 800 pixels a unit.
    const float pixels =
        400.0f / ((c.params.middleDepth + 1.3032253f) * tanHalf) / c.params.textScale;
    float size[2];
    FrameRect limit = {0, 0, 1000, 1000};
    FrameMeasureText(size, control, u"First Tale", 10, &limit, FRAME_TEXT_SINGLE_LINE,
                     FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    ASSERT_GT(size[0], 0.0f);
    const float *l = state.label;
    if (c.flags & CARDSELECT_TEXT_VERTICAL) {
      EXPECT_NEAR(l[0], -w * 0.46875f, 1e-4) << "along the left edge";
      EXPECT_NEAR(l[3], h * 0.46875f, 1e-4) << "from the top";
      // Width and height change places, since the text runs down the card.
      EXPECT_NEAR(l[2] - l[0], size[1] / pixels, 1e-3) << "a line across";
      EXPECT_NEAR(l[3] - l[1], size[0] / pixels, 1e-3) << "the text downward";
    } else {
      EXPECT_NEAR(l[0] + l[2], 0.0f, 1e-4) << "centred";
      EXPECT_NEAR(l[3], -h * 0.46875f, 1e-4) << "top 1/32 above the lower edge";
      EXPECT_NEAR(l[2] - l[0], size[0] / pixels, 1e-3);
      EXPECT_NEAR(l[3] - l[1], size[1] / pixels, 1e-3);
    }

    // Half the frame: the text keeps its pixels, so it covers twice the
    // card.
    FrameSetRect(control, {0, 0}, {400, 300});
    Steps(1);
    CardSelectCardState half = {};
    ASSERT_TRUE(CardSelectGetCardState(control, 0, &half));
    EXPECT_EQ(half.labelModels, 1u);
    EXPECT_NEAR(half.label[2] - half.label[0], 2 * (l[2] - l[0]), 1e-3);
    EXPECT_NEAR(half.label[3] - half.label[1], 2 * (l[3] - l[1]), 1e-3);
    FrameDestroy(control);
  }
}

// A label waits for the control's size; a new decode (the UI change
// broadcast) replaces it; clearing the text or the cards drops it.
TEST_F(CardSelectTest, LabelsFollowTheirDecodedText) {
  m_texts.Set(0, 41846, u"Second Tale");
  CardSelectParams params = {0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
  m_control = FrameCreate(m_parent, 0, 0, CardSelectProc, &params, nullptr);
  FrameSetTextStyle(m_control, 0);
  CardSelectAdd add = {1, nullptr, 0, 0, 1, 1};
  FrameSendMessage(m_control, CARDSELECT_MSG_ADD, &add, nullptr);
  // Card 0 stays without text, to show that a label belongs to the one card it was set on.
  FrameSendMessage(m_control, CARDSELECT_MSG_ADD, &add, nullptr);
  const std::u16string coded = Coded(41846);
  CardSelectSetText text = {1, 0, coded.c_str()};
  FrameSendMessage(m_control, CARDSELECT_MSG_SET_TEXT, &text, nullptr);
  Steps(3);
  EXPECT_EQ(std::u16string(Card(1).text), u"Second Tale");
  EXPECT_EQ(Card(1).labelModels, 0u) << "no size yet";
  EXPECT_EQ(Card(0).labelModels, 0u) << "no text";

  FrameSetRect(m_control, {0, 0}, {800, 600});
  Steps(1);
  ASSERT_EQ(Card(1).labelModels, 1u);
  const float width = Card(1).label[2] - Card(1).label[0];

  m_texts.Set(0, 41846, u"Second Tale, Longer");
  FrameSetUiScale(0, 1);  // the broadcast alone
  Steps(2);
  EXPECT_EQ(std::u16string(Card(1).text), u"Second Tale, Longer") << "replaced, not appended";
  EXPECT_EQ(Card(1).labelModels, 1u);
  EXPECT_GT(Card(1).label[2] - Card(1).label[0], width);

  // Disabling rebuilds the label (in grey) and keeps it.
  FrameSendMessage(m_control, CARDSELECT_MSG_DISABLE, (void *)(uintptr_t)1, nullptr);
  // Checked with no frame in between, so the rebuild has to happen while the message is handled.
  EXPECT_EQ(Card(1).labelModels, 1u);

  CardSelectSetText none = {1, 0, u""};
  FrameSendMessage(m_control, CARDSELECT_MSG_SET_TEXT, &none, nullptr);
  EXPECT_EQ(Card(1).labelModels, 0u);
  // Further frames must not bring the label back from an earlier decode.
  Steps(2);
  EXPECT_EQ(Card(1).labelModels, 0u);
  FrameSendMessage(m_control, CARDSELECT_MSG_CLEAR, nullptr, nullptr);
  Steps(1);
}

// On the OpenGL device: three labelled cards, and presses landing just
// inside and just outside the middle card's drawn edge.
class CardSelectGlTest : public CardSelectTest {
protected:
  // Replaces the base SetUp without calling it, so only the OpenGL rig is started.
  void SetUp() override { Start(UI_BACK_END_GL); }
};

// Finds the middle card's left edge in the pixels read back and presses on either side of it, so
// that hit testing and drawing have to use the same projection.
TEST_F(CardSelectGlTest, PressesLandWhereTheCardIsDrawn) {
  if (!m_rig->Ok())
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  m_texts.Set(0, 41845, u"First Tale");
  m_texts.Set(0, 41846, u"Second Tale");
  m_texts.Set(0, 41847, u"Third Tale");
  CardSelectParams params = {0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
  FramePoint screen = {};
  FrameGetScreenSize(&screen);
  FrameSetRect(m_parent, {0, 0}, screen);
  m_control = FrameCreate(m_parent, 0, 0, CardSelectProc, &params, nullptr);
  FrameSetTextStyle(m_control, 0);
  FrameSetRect(m_control, {0, 0}, screen);
  const uint32_t colors[] = {0xFF8040C0, 0xFF40A060, 0xFFC08030};
  for (uint32_t i = 0; i < 3; ++i) {
    HGrMaterial material = GrBuildSolidMaterialDefault(colors[i]);
    CardSelectAdd add = {1, material, 0, 0, 1, 1};
    FrameSendMessage(m_control, CARDSELECT_MSG_ADD, &add, nullptr);
    HandleClose(material);
    const std::u16string coded = Coded(41845 + i);
    CardSelectSetText text = {i, i == 2 ? (uint32_t)CARDSELECT_TEXT_VERTICAL : 0u,
                              coded.c_str()};
    FrameSendMessage(m_control, CARDSELECT_MSG_SET_TEXT, &text, nullptr);
  }
  m_rig->MouseMove(400, 590);
  Steps(90);
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = m_rig->ReadPixels(&w, &h);
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 600);
  UiExpectStoredPicture("yv/ui/uicardselect_cards.png", pixels, w, h);

  // The middle card's left edge along the middle row.
  const uint32_t background = pixels[5 * w + 400];
  const uint32_t *row = &pixels[(size_t)300 * w];
  ASSERT_NE(row[400], background) << "the middle card covers the centre";
  int32_t edge = 400;
  // Walks left from the centre while the neighbour is not background, which leaves edge on the
  // card's leftmost pixel in this row.
  while (edge > 0 && row[edge - 1] != background)
    --edge;
  ASSERT_GT(edge, 200);
  s_notes.clear();
  // Press turns y 299 into row 599 - 299 = 300, the row just searched. The margins of 4 pixels
  // outside and 3 inside allow for a slightly uneven edge.
  Press((float)edge - 4, 299);
  EXPECT_TRUE(Notes(CARDSELECT_NOTIFY_SELECT).empty()) << "beside the card at " << edge;
  Press((float)edge + 3, 299);
  ASSERT_EQ(Notes(CARDSELECT_NOTIFY_SELECT).size(), 1u) << "on the card at " << edge;
  EXPECT_EQ(Notes(CARDSELECT_NOTIFY_SELECT)[0].b, 1u);
}

}  // namespace
