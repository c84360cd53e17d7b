// The rig's passes and the input it feeds in, as the event layer's
// handlers receive them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/ime/ime.h"
#include "base/os/osinput.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "platform/d3d9/d3d9rec.h"
#include "testing/ui/uikit.h"

namespace {

struct Seen {
  uint32_t id;
  std::vector<uint8_t> payload;

  // Word i needs (i + 1) * 4 bytes, so word 2 needs 12. A shorter payload reads as 0, so an
  // expected 0 does not prove that the word was sent.
  uint32_t Word(size_t i) const {
    uint32_t w = 0;
    if (payload.size() >= (i + 1) * 4)
      memcpy(&w, payload.data() + i * 4, 4);
    return w;
  }
  // The word's bits are taken as a float, not converted in value.
  float Float(size_t i) const {
    uint32_t w = Word(i);
    float f;
    memcpy(&f, &w, 4);
    return f;
  }
};

// Shared by all tests in this file. LogEverything empties it as a rig starts; within a test it
// grows until the test clears it.
std::vector<Seen> g_seen;

// Copies the payload, so the record can be examined after the handler has returned.
void Log(const EventRecord *event, const void *payload) {
  const uint8_t *p = (const uint8_t *)payload;
  g_seen.push_back({event->id, std::vector<uint8_t>(p, p + event->bytes)});
}

// Every event but the timer and the start, in order.
void LogEverything(UiRig *) {
  g_seen.clear();
  for (uint32_t id = 0; id < EVENTS; ++id)
    if (id != EVENT_TIMER && id != EVENT_START)
      EventHandlerRegister(id, Log, 0);
}

// Keeps the order of arrival, not the order of ids, so the tests can check sequence as well as
// content.
std::vector<Seen> Only(std::initializer_list<uint32_t> ids) {
  std::vector<Seen> out;
  for (const Seen &s : g_seen)
    for (uint32_t id : ids)
      if (s.id == id)
        out.push_back(s);
  return out;
}

const char *Name(UiBackEnd backEnd) {
  return backEnd == UI_BACK_END_RECORDING ? "recording back end" : "recording D3D9 device";
}

// 1000 ms do not divide evenly by 60, so passes last 16 or 17 ms, and the sum shows that no
// millisecond is lost. Both the events and the rig's own count must agree.
TEST(UiRig, SixtyPassesAtSixtyHertzSumToTheSecond) {
  for (UiBackEnd backEnd : {UI_BACK_END_RECORDING, UI_BACK_END_DX9}) {
    SCOPED_TRACE(Name(backEnd));
    UiRigOptions options;
    options.backEnd = backEnd;
    options.start = LogEverything;
    UiRig rig(options);
    ASSERT_TRUE(rig.Ok());
    WinRect client = {};
    ASSERT_TRUE(WinGetClientRect(rig.Window(), &client));
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);

    rig.Run(1000, 60);
    std::vector<Seen> updates = Only({EVENT_UPDATE});
    std::vector<Seen> draws = Only({EVENT_DRAW});
    ASSERT_EQ(updates.size(), 60u);
    ASSERT_EQ(draws.size(), 60u);
    uint32_t sum = 0;
    for (const Seen &u : updates) {
      EXPECT_TRUE(u.Word(0) == 16 || u.Word(0) == 17) << u.Word(0);
      sum += u.Word(0);
    }
    EXPECT_EQ(sum, 1000u);
    EXPECT_EQ(rig.ElapsedSum(), 1000u);
    // Each pass is update, then draw; the view's size came first.
    std::vector<Seen> passes = Only({EVENT_UPDATE, EVENT_DRAW, EVENT_VIEW_SIZE});
    // The size event dates from the rig's start, before Run. The log holds it because
    // LogEverything registers in the start hook and nothing clears it afterwards.
    ASSERT_EQ(passes[0].id, (uint32_t)EVENT_VIEW_SIZE);
    EXPECT_EQ(passes[0].Word(0), 1024u);
    EXPECT_EQ(passes[0].Word(1), 768u);
    for (size_t i = 0; i + 1 < passes.size(); ++i) {
      if (passes[i].id == EVENT_UPDATE) {
        EXPECT_EQ(passes[i + 1].id, (uint32_t)EVENT_DRAW) << i;
      }
    }

    // Every pass ended a frame on the device.
    if (backEnd == UI_BACK_END_RECORDING) {
      EXPECT_EQ(rig.Recorder()->Find(DDI_CMD_END_FRAME).size(), 60u);
    } else {
      size_t presents = 0;
      // Looking back from position 0 can match only at the start, so this tests for a prefix.
      for (const std::string &call : D3dRecCalls())
        presents += call.rfind("Present(", 0) == 0;
      EXPECT_EQ(presents, 60u);
    }
  }
}

TEST(UiRig, StartAndStopHooksBracketTheContext) {
  // Static, so that the hooks can reach it without capturing. It is cleared for the case that the
  // test is repeated in one process.
  static std::vector<std::string> s_order;
  s_order.clear();
  {
    // The inner scope destroys the rig before the order is compared, since stop runs from the
    // destructor.
    UiRigOptions options;
    options.start = [](UiRig *rig) {
      EXPECT_EQ(EventContextGetActive(), rig->Context());
      s_order.push_back("start");
    };
    options.stop = [](UiRig *) { s_order.push_back("stop"); };
    UiRig rig(options);
    ASSERT_TRUE(rig.Ok());
    rig.Step(10);
    s_order.push_back("step");
  }
  EXPECT_EQ(s_order, (std::vector<std::string>{"start", "step", "stop"}));
}

// ---- Input ----------------------------------------------------------------------

class UiInput : public testing::TestWithParam<UiBackEnd> {
protected:
  // The step lets the events of the start pass, such as the first view size, and the clear then
  // drops them, so each test sees only its own input. A failed assertion here keeps the test body
  // from running.
  void SetUp() override {
    UiRigOptions options;
    options.backEnd = GetParam();
    options.start = LogEverything;
    m_rig = std::make_unique<UiRig>(options);
    ASSERT_TRUE(m_rig->Ok());
    m_rig->Step(16);
    g_seen.clear();
  }
  // The rig has to go before the next test makes one, as its constructor asserts that there is no
  // other.
  void TearDown() override { m_rig.reset(); }

  std::unique_ptr<UiRig> m_rig;
};

TEST_P(UiInput, AClickReachesTheEventLayerInViewUnits) {
  m_rig->Click(0, 100, 700);
  m_rig->Step(16);
  std::vector<Seen> buttons = Only({EVENT_MOUSE_DOWN, EVENT_MOUSE_UP});
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].id, (uint32_t)EVENT_MOUSE_DOWN);
  EXPECT_EQ(buttons[1].id, (uint32_t)EVENT_MOUSE_UP);
  for (const Seen &b : buttons) {
    EXPECT_EQ(b.Word(0), 0u) << "button 0";
    // Positions are fractions of the view with y up from the bottom. Pixel row 700 is measured at
    // its lower edge, 701, which gives 1 - 701 / 768, about 0.087; the bottom row, 767, gives
    // exactly 0.
    EXPECT_EQ(b.Float(2), 100.0f / 1024.0f);
    EXPECT_EQ(b.Float(3), 1.0f - 701.0f / 768.0f);
  }
  // Word 4 holds the buttons down after the event, so the release no longer counts the one it lets
  // go.
  EXPECT_EQ(buttons[0].Word(4), 1u) << "held after the down";
  EXPECT_EQ(buttons[1].Word(4), 0u) << "released after the up";

  // UI units come back to the same pixel.
  WinPoint p = m_rig->UiToPixel(100.0f / 1024.0f, 1.0f - 701.0f / 768.0f);
  // The way back has to undo both the flip and the one-row offset to return row 700 and not 701.
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 700);
}

TEST_P(UiInput, WheelAndRightDoubleClick) {
  m_rig->Wheel(-240, 512, 10);
  m_rig->ButtonDown(2, 3, 4, true);
  m_rig->ButtonUp(2, 3, 4);
  m_rig->Step(16);
  std::vector<Seen> seen = Only({EVENT_MOUSE_WHEEL, EVENT_MOUSE_DOWN, EVENT_MOUSE_UP});
  ASSERT_EQ(seen.size(), 3u);
  // The distance travels as an unsigned word and is cast back to get its sign.
  EXPECT_EQ((int32_t)seen[0].Word(0), -240);
  EXPECT_EQ(seen[0].Float(2), 0.5f);
  EXPECT_EQ(seen[0].Float(3), 1.0f - 11.0f / 768.0f);
  EXPECT_EQ(seen[1].Word(0), 2u);
  EXPECT_EQ(seen[1].Word(1), 1u) << "double click";
  EXPECT_EQ(seen[2].Word(0), 2u);
}

TEST_P(UiInput, ShiftTabAndTyping) {
  m_rig->Keys({VK_SHIFT, VK_TAB});
  m_rig->Type(u"Ab");
  m_rig->Step(16);
  std::vector<Seen> tab;
  // Shift sends key events of its own; only those with the Tab key's code are kept.
  for (const Seen &s : Only({EVENT_KEY_DOWN, EVENT_KEY_UP}))
    if (s.Word(0) == 22)
      tab.push_back(s);
  ASSERT_EQ(tab.size(), 2u);
  EXPECT_EQ(tab[0].id, (uint32_t)EVENT_KEY_DOWN);
  // Shift is still held when Tab goes down, so it shows in the modifiers.
  EXPECT_EQ(tab[0].Word(2), (uint32_t)EVENT_MOD_SHIFT);
  EXPECT_EQ(tab[1].id, (uint32_t)EVENT_KEY_UP);

  std::vector<Seen> chars;
  for (const Seen &s : Only({EVENT_CHAR}))
    if (s.Word(0) != '\t')  // the translation of the Tab key itself
      chars.push_back(s);
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].Word(0), 0x41u);
  EXPECT_EQ(chars[1].Word(0), 0x62u);
}

TEST_P(UiInput, ResizeAndActivation) {
  m_rig->Resize(800, 600);
  m_rig->Activate(false);
  m_rig->Activate(true);
  m_rig->Step(16);
  std::vector<Seen> sizes = Only({EVENT_VIEW_SIZE});
  ASSERT_FALSE(sizes.empty());
  // Only the last size is checked, as a resize may report more than one.
  EXPECT_EQ(sizes.back().Word(0), 800u);
  EXPECT_EQ(sizes.back().Word(1), 600u);
  std::vector<Seen> activation = Only({EVENT_ACTIVATE});
  ASSERT_EQ(activation.size(), 2u);
  EXPECT_EQ(activation[0].Word(0), 0u);
  EXPECT_EQ(activation[1].Word(0), 1u);
  // Positions follow the new size.
  m_rig->Click(0, 400, 599);
  m_rig->Step(16);
  std::vector<Seen> down = Only({EVENT_MOUSE_DOWN});
  ASSERT_EQ(down.size(), 1u);
  // Measured against 800 by 600: 400 / 800 is 0.5, and row 599 is the bottom one, 1 - 600 / 600.
  // The old size would give other values.
  EXPECT_EQ(down[0].Float(2), 0.5f);
  EXPECT_EQ(down[0].Float(3), 0.0f);
}

// Both directions are tried, and the toggle is off again at the end.
TEST_P(UiInput, CapsLockIsTheKeyboardsToggle) {
  m_rig->SetCapsLock(true);
  m_rig->Step(16);
  EXPECT_TRUE(OsCapsLockIsOn(OS_KEY_CAPS_LOCK));
  m_rig->SetCapsLock(false);
  m_rig->Step(16);
  EXPECT_FALSE(OsCapsLockIsOn(OS_KEY_CAPS_LOCK));
}

// The system's composition goes through the input-method layer once the UI
// has asked for the input method with a window command.
TEST_P(UiInput, TextEditingArrivesAsAComposition) {
  GrDeviceInputMethodCommand(m_rig->Device(), IME_ENABLE, 0, 0);
  m_rig->Step(16);
  // Drops whatever enabling the input method logged, so that only the composition is counted.
  g_seen.clear();
  m_rig->TextEditing("\xE3\x81\x8B\xE3\x81\xAA", 2, 0);  // かな
  m_rig->Step(16);
  std::vector<Seen> compositions = Only({EVENT_IME_COMPOSITION});
  ASSERT_EQ(compositions.size(), 1u);
  const Seen &c = compositions[0];
  // The text starts at byte 36, after a fixed head whose word 6 holds the text's size in bytes.
  // Both sizes are checked before the text is read, because that read goes past Word's own bounds
  // check.
  ASSERT_GE(c.payload.size(), 36u);
  uint32_t textBytes = c.Word(6);
  ASSERT_EQ(textBytes, 3u * 2) << "two characters and the terminator";
  ASSERT_GE(c.payload.size(), 36u + textBytes);
  std::u16string text((const char16_t *)(c.payload.data() + 36), 2);
  EXPECT_EQ(text, u"\u304B\u306A");
}

// Candidate lists and readings have no source here: they are pushed.
TEST_P(UiInput, PushedEventsArriveInOrder) {
  uint8_t head[32] = {};
  // Byte 4 is the low byte of word 1 on a little-endian machine, so the receiver should read 3
  // there.
  head[4] = 3;
  m_rig->PushEvent(EVENT_IME_CANDIDATES_OPENED, head, sizeof head);
  m_rig->PushEvent(EVENT_IME_CANDIDATES, head, sizeof head);
  m_rig->PushEvent(EVENT_IME_READING, head, 16);
  m_rig->PushEvent(EVENT_IME_READING_CLOSED);
  m_rig->PushEvent(EVENT_IME_CANDIDATES_CLOSED);
  m_rig->Step(16);
  // The ids are listed in rising order, but Only returns them as they arrived; ORDER spells out
  // the order of the pushes above.
  std::vector<Seen> seen = Only({15, 16, 17, 20, 21});
  ASSERT_EQ(seen.size(), 5u);
  const uint32_t ORDER[] = {17, 15, 20, 21, 16};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(seen[i].id, ORDER[i]) << i;
  EXPECT_EQ(seen[0].Word(1), 3u);
  // Only 16 of the 32 bytes were pushed for the reading, and the size has to arrive unchanged.
  EXPECT_EQ(seen[2].payload.size(), 16u);
}

INSTANTIATE_TEST_SUITE_P(BackEnds, UiInput,
                         testing::Values(UI_BACK_END_RECORDING, UI_BACK_END_DX9),
                         [](const testing::TestParamInfo<UiBackEnd> &info) {
                           // The suffix becomes part of the test's name, where GoogleTest allows
                           // only letters, digits and underscores.
                           return std::string(info.param == UI_BACK_END_RECORDING ? "Recording"
                                                                                  : "Dx9");
                         });

}  // namespace
