/*
 * Drives the key layer end to end, from raw event payloads to the messages that frames receive.
 * Key, Down, Up and Char push an event and step the rig. The frame script that Start installs
 * turns each key, character, focus or input-method message it knows into one line of g_heard.
 * Heard joins these lines and empties the list, so a bare Heard() call drops what the setup caused
 * before the part under test. Tests compare the whole string, which makes a surplus, absent or
 * misordered line fail.
 */
#include "engine/frame/frkey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frfixture.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"

namespace {

// These are key codes, a separate number space from the MOD_ masks below: 2 is the Shift key here,
// but the Ctrl bit in a modifiers word.
constexpr uint32_t KEY_SHIFT = 2;
constexpr uint32_t KEY_ESC = 9;
constexpr uint32_t KEY_F5 = 36;
constexpr uint32_t KEY_A = 65;
// Bits of the modifiers word in events and records, not KEY_FLAG_ values: Shift is 4 in a press
// but 0x20 in a registration. Both together give the 6 seen in the expected strings.
constexpr uint32_t MOD_CTRL = 2;
constexpr uint32_t MOD_SHIFT = 4;

// What frames heard of the key layer, as "name msg key flags modifiers".
std::vector<std::string> g_heard;
// Make fills this and only Start empties it, so a destroyed frame keeps its name and messages sent
// during its destruction can still be labelled.
std::map<uint32_t, std::string> g_names;
// Run once inside a frame's FRAME_MSG_FOCUS with null (then cleared).
std::function<void()> g_onFocusLost;

// An id that Make has not recorded yet gives "?", which shows up in the compared string instead of
// being lost.
std::string Name(uint32_t frame) {
  auto it = g_names.find(frame);
  return it == g_names.end() ? "?" : it->second;
}

// The rig's start hook. The script goes in last, after the globals it writes to have been emptied,
// so nothing carries over from an earlier test.
void Start(UiRig *rig) {
  FrameRigStart(rig);
  g_heard.clear();
  g_names.clear();
  g_onFocusLost = nullptr;
  // The lambda captures nothing and works only on the globals, so the one script serves every
  // frame made with FrProcA. Messages without a case here leave no trace in g_heard, and a test
  // cannot notice them.
  g_frScript = [](char, const FrameMsgHdr *h, void *param, void *, int32_t *) {
    char buf[96];
    switch (h->msgId) {
      case FRAME_MSG_KEY_DOWN:
      case FRAME_MSG_KEY_UP: {
        auto *rec = (const FrameKeyRec *)param;
        snprintf(buf, sizeof(buf), "%s %s %u %u %u", Name(h->frameId).c_str(),
                 h->msgId == FRAME_MSG_KEY_DOWN ? "down" : "up", rec->key, rec->flags,
                 rec->modifiers);
        g_heard.push_back(buf);
        break;
      }
      case FRAME_MSG_CHAR: {
        auto *rec = (const FrameCharRec *)param;
        // The UTF-16 unit is narrowed to one char for printing, so tests must stick to ASCII
        // characters.
        snprintf(buf, sizeof(buf), "%s char %c %u", Name(h->frameId).c_str(), (char)rec->ch,
                 rec->flags);
        g_heard.push_back(buf);
        break;
      }
      case FRAME_MSG_FOCUS:
        // A focus message carries a non-null param for the gain and null for the loss.
        g_heard.push_back(Name(h->frameId) + (param ? " focus" : " blur"));
        // The callback is copied and cleared before it runs. It may move the focus itself, which
        // can send another blur back into this case; clearing first keeps it from running twice,
        // and the copy keeps the callable alive while it executes.
        if (!param && g_onFocusLost) {
          auto run = g_onFocusLost;
          g_onFocusLost = nullptr;
          run();
        }
        break;
      case FRAME_MSG_IME_STATE: {
        auto *rec = (const FrameImeStateRec *)param;
        snprintf(buf, sizeof(buf), "%s ime-state %u %u", Name(h->frameId).c_str(), rec->status,
                 rec->mode);
        g_heard.push_back(buf);
        break;
      }
      case FRAME_MSG_IME_COMPOSITION: {
        auto *rec = (const FrameImeCompositionRec *)param;
        std::string text;
        // The record gives a length and promises no terminator, so the text is copied by count.
        for (uint32_t i = 0; i < rec->length; ++i)
          text += (char)rec->text[i];
        // Only the last clause is printed: with 2 clauses it starts at byte (2 - 1) * 12 = 12.
        // This proves the count and the clause pointer together. The pointer is null for a count
        // of 0, hence the zero default, and memcpy avoids assuming alignment.
        uint32_t clause[3] = {0, 0, 0};
        if (rec->clauseCount)
          memcpy(clause, (const uint8_t *)rec->clauses + (rec->clauseCount - 1) * 12, 12);
        snprintf(buf, sizeof(buf), "%s composition %s %u last {%u %u %u}",
                 Name(h->frameId).c_str(), text.c_str(), rec->clauseCount, clause[0], clause[1],
                 clause[2]);
        g_heard.push_back(buf);
        break;
      }
      case FRAME_MSG_IME_CANDIDATES_OPEN:
      case FRAME_MSG_IME_CANDIDATES_CHANGE:
      case FRAME_MSG_IME_READING: {
        // Both record types keep their count in head[1], so one line format serves all three
        // messages.
        const uint32_t *head = h->msgId == FRAME_MSG_IME_READING
                                   ? ((const FrameImeReadingRec *)param)->head
                                   : ((const FrameImeListRec *)param)->head;
        snprintf(buf, sizeof(buf), "%s ime %u count %u", Name(h->frameId).c_str(), h->msgId,
                 head[1]);
        g_heard.push_back(buf);
        break;
      }
      default:
        break;
    }
    return false;
  };
}

// The script stays installed while FrameRigStop runs, so it must cope with messages sent during
// teardown; whatever they add to g_heard is cleared by the next Start.
void Stop(UiRig *rig) {
  FrameRigStop(rig);
  g_frScript = nullptr;
  g_onFocusLost = nullptr;
}

// The counter is static, so each frame gets its own code, across parents and tests alike. The name
// is stored only after FrameCreate returns, so a recorded message to the new frame during its
// creation would read "?".
uint32_t Make(const char *name, uint32_t parent = 0, uint32_t style = 0, float x = 10) {
  static int32_t code = 100;
  uint32_t frame = FrameCreate(parent, style, code++, FrProcA, nullptr, nullptr);
  FrameSetRect(frame, {x, 10}, {50, 50});
  g_names[frame] = name;
  return frame;
}

// Key and character events share this payload of three words. The step after the push is what gets
// the event dispatched, so a caller can check Heard() right away.
void Key(UiRig *rig, uint32_t id, uint32_t key, uint32_t flags, uint32_t modifiers) {
  const uint32_t payload[3] = {key, flags, modifiers};
  rig->PushEvent(id, payload, sizeof(payload));
  rig->Step(16);
}

void Down(UiRig *rig, uint32_t key, uint32_t modifiers = 0, bool repeat = false) {
  Key(rig, EVENT_KEY_DOWN, key, repeat ? KEY_REPEAT_WORD : 0, modifiers);
}

// The release carries the repeat word, as real releases do, which is why expected key-up lines end
// in "16384" and the modifiers.
void Up(UiRig *rig, uint32_t key, uint32_t modifiers = 0) {
  Key(rig, EVENT_KEY_UP, key, KEY_REPEAT_WORD, modifiers);
}

void Char(UiRig *rig, char ch, bool repeat = false) {
  Key(rig, EVENT_CHAR, (uint32_t)ch, repeat ? KEY_REPEAT_WORD : 0, 0);
}

// Reading also empties the list, so two calls in a row give the lines once and then an empty
// string.
std::string Heard() {
  std::string out;
  for (const std::string &line : g_heard)
    out += (out.empty() ? "" : "; ") + line;
  g_heard.clear();
  return out;
}

struct Registration {
  char who;  // 'E' the edit frame, '1' or '2' the registrants
  uint32_t key;
  uint32_t flags;
};

// expect must hold at most one key-down line in exactly the script's format, because the test also
// parses it to work out the release that has to follow.
struct RoutingCase {
  const char *name;
  bool focusEdit;
  std::vector<Registration> registrations;
  bool raiseFirst;  // registrant 1 drawn above registrant 2
  uint32_t key;
  uint32_t modifiers;
  bool repeat;
  const char *expect;  // the key-down heard, empty for none
};

TEST(FrameKey, RoutingPicksTheReceiverOfEachPress) {
  const uint32_t P = KEY_FLAG_PRIORITY, R = KEY_FLAG_REPEAT, ANY = KEY_FLAG_ANY_MODIFIERS;
  const uint32_t SH = KEY_FLAG_SHIFT;
  // The cases spell out an order of precedence. With a focus frame, A goes to a priority
  // registrant, else to the focus, while F5 reaches even a plain registrant. Among registrants an
  // exact modifier match comes first: R2 with Shift beats R1 with any modifiers although R1 is
  // drawn on top. Only between equals does the drawing order decide.
  const RoutingCase cases[] = {
      {"function key leaves the focus for a registrant", true, {{'1', KEY_F5, 0}}, false,
       KEY_F5, 0, false, "R1 down 36 0 0"},
      {"letter stays with the focus", true, {{'1', KEY_A, 0}}, false, KEY_A, 0, false,
       "E down 65 0 0"},
      {"priority letter goes to the registrant", true, {{'1', KEY_A, P}}, false, KEY_A, 0, false,
       "R1 down 65 0 0"},
      {"shift registration does not fire for shift+ctrl", false, {{'1', KEY_A, SH}}, false,
       KEY_A, MOD_SHIFT | MOD_CTRL, false, ""},
      {"shift registration fires for shift", false, {{'1', KEY_A, SH}}, false, KEY_A, MOD_SHIFT,
       false, "R1 down 65 0 4"},
      {"any-modifier registration fires for shift+ctrl", false, {{'1', KEY_A, ANY}}, false,
       KEY_A, MOD_SHIFT | MOD_CTRL, false, "R1 down 65 0 6"},
      {"exact match beats any-modifier registration", false, {{'1', KEY_A, ANY}, {'2', KEY_A, SH}},
       true, KEY_A, MOD_SHIFT, false, "R2 down 65 0 4"},
      {"shift key itself matches its own press", false, {{'1', KEY_SHIFT, 0}}, false, KEY_SHIFT,
       MOD_SHIFT, false, "R1 down 2 0 4"},
      {"no modifiers: unmodified registration only", false, {{'1', KEY_A, SH}, {'2', KEY_A, 0}},
       false, KEY_A, 0, false, "R2 down 65 0 0"},
      {"later-drawn registrant wins a tie", false, {{'1', KEY_A, 0}, {'2', KEY_A, 0}}, false,
       KEY_A, 0, false, "R2 down 65 0 0"},
      {"raised registrant wins a tie", false, {{'1', KEY_A, 0}, {'2', KEY_A, 0}}, true, KEY_A, 0,
       false, "R1 down 65 0 0"},
      {"focus gets repeats", true, {}, false, KEY_A, 0, true, "E down 65 16384 0"},
      {"registrant gets no repeat without the flag", true, {{'1', KEY_F5, 0}}, false, KEY_F5, 0,
       true, ""},
      {"registrant gets repeats with the flag", true, {{'1', KEY_F5, R}}, false, KEY_F5, 0, true,
       "R1 down 36 16384 0"},
      {"nobody to receive", false, {}, false, KEY_A, 0, false, ""},
  };
  // One rig serves all cases, so each must leave nothing behind. No case unregisters its keys;
  // destroying the frames has to take the registrations along, or later cases would find them.
  UiRig rig(FrameRigOptions(Start, Stop));
  for (const RoutingCase &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t edit = Make("E", 0, 0, 10);
    uint32_t r1 = Make("R1", 0, 0, 100);
    uint32_t r2 = Make("R2", 0, 0, 200);
    if (c.raiseFirst)
      FrameSetZOrder(r1, 1);
    for (const Registration &r : c.registrations)
      FrameRegisterKey(r.who == 'E' ? edit : r.who == '1' ? r1 : r2, r.key, r.flags);
    rig.Step(16);
    if (c.focusEdit)
      FrameSetFocus(edit);
    // Drops the focus message, so that only the key-down is compared.
    Heard();
    Down(&rig, c.key, c.modifiers, c.repeat);
    EXPECT_EQ(Heard(), c.expect);
    Up(&rig, c.key, c.modifiers);
    // A first press is released to its receiver; a repeat made no record.
    std::string released = Heard();
    // Builds the expected release from the key-down: "R1 down 65 0 6" must be followed by "R1 up
    // 65 16384 6". A repeat that was delivered still expects silence here, since only a first
    // press is remembered.
    if (!c.repeat && *c.expect) {
      char who[8];
      uint32_t key = 0, flags = 0, mods = 0;
      // %7s leaves room for the terminator in the 8 bytes of who.
      ASSERT_EQ(sscanf(c.expect, "%7s down %u %u %u", who, &key, &flags, &mods), 4);
      EXPECT_EQ(released, std::string(who) + " up " + std::to_string(key) + " 16384 " +
                              std::to_string(c.modifiers));
    } else {
      EXPECT_EQ(released, "");
    }
    for (uint32_t frame : {edit, r1, r2})
      FrameDestroy(frame);
    Heard();
  }
}

TEST(FrameKey, RemappedPressIsReleasedAsSentEvenAfterTheTableChanges) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t registrant = Make("R", 0, 0, 10);
  uint32_t edit = Make("E", 0, 0, 100);
  uint32_t table[KEY_NUM_KEYS];
  FrameGetKeyRemapTable(KEY_NUM_KEYS, table);
  for (uint32_t i = 0; i < KEY_NUM_KEYS; ++i)
    ASSERT_EQ(table[i], i);
  // 200 lies beyond the 117 OS keys, so it can only be a command code, and a frame that hears 200
  // must have got it through the table.
  table[30] = 200;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, table);
  FrameRegisterKey(registrant, 200, 0);
  rig.Step(16);

  Down(&rig, 30);
  EXPECT_EQ(Heard(), "R down 200 0 0");
  // Both things that led to the press are undone while the key is down: the table entry and the
  // registration. The release can still arrive as 200 only from the remembered press.
  table[30] = 30;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, table);
  FrameUnregisterAllKeys(registrant);
  Up(&rig, 30);
  EXPECT_EQ(Heard(), "R up 200 16384 0");

  // With a focus frame the remapped registration needs priority.
  table[30] = 200;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, table);
  FrameRegisterKey(registrant, 200, 0);
  FrameSetFocus(edit);
  Heard();
  // The focus frame hears the OS key 30, not the remapped 200: the remapped code is for
  // registrations, and a plain one does not beat the focus here.
  Down(&rig, 30);
  Up(&rig, 30);
  EXPECT_EQ(Heard(), "E down 30 0 0; E up 30 16384 0");
  FrameRegisterKey(registrant, 200, KEY_FLAG_PRIORITY);
  Down(&rig, 30);
  Up(&rig, 30);
  EXPECT_EQ(Heard(), "R down 200 0 0; R up 200 16384 0");

  uint32_t index = 0, osKey = 0;
  // The index is left one past the hit, 31 after entry 30, so the next call goes on from there and
  // finds no second entry for 200.
  EXPECT_TRUE(FrameEnumKeyRemap(200, &index, &osKey));
  EXPECT_EQ(osKey, 30u);
  EXPECT_EQ(index, 31u);
  EXPECT_FALSE(FrameEnumKeyRemap(200, &index, &osKey));
}

// What the focused edit frame hears of a sequence of presses, releases and
// changes to it. Ops: 'd' down, 'u' up, 'x' disable, 'e' enable, 'k'
// destroy, 'T' and 't' the mouse layer taking Escape or not.
struct PressStep {
  char op;
  uint32_t key;
};

struct PressCase {
  const char *name;
  std::vector<PressStep> steps;
  const char *expect;
};

// Each case gets a new focused frame and compares all it heard over the whole sequence. Disabling
// sends the release at once with flags 0 instead of 16384, which tells it apart from one caused by
// a real key-up.
TEST(FrameKey, FocusedFrameHearsEachPressAndItsRelease) {
  const PressCase cases[] = {
      {"second press without release is dropped",
       {{'d', KEY_A}, {'d', KEY_A}, {'u', KEY_A}, {'u', KEY_A}},
       "E down 65 0 0; E up 65 16384 0"},
      {"escape taken by the mouse layer sends no key", {{'T', 0}, {'d', KEY_ESC}, {'u', KEY_ESC}},
       ""},
      {"escape the mouse layer leaves reaches the focus", {{'t', 0}, {'d', KEY_ESC}, {'u', KEY_ESC}},
       "E down 9 0 0; E up 9 16384 0"},
      {"disabling releases a held key at once and not again",
       {{'d', KEY_A}, {'x', 0}, {'u', KEY_A}},
       "E down 65 0 0; E up 65 0 0"},
      {"the focus stays through disabling", {{'x', 0}, {'e', 0}, {'d', KEY_A}, {'u', KEY_A}},
       "E down 65 0 0; E up 65 16384 0"},
      {"a frame destroyed holding a key hears no release", {{'d', KEY_A}, {'k', 0}, {'u', KEY_A}},
       "E down 65 0 0"},
  };
  UiRig rig(FrameRigOptions(Start, Stop));
  // The escape proc is a plain function pointer, so its lambda cannot capture and reads a static
  // instead. The value lasts from case to case, which is why the case after the one with 'T' sets
  // 't' itself.
  static bool take;
  FrameKeySetEscapeProc([](uint32_t) { return take; });
  for (const PressCase &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t edit = Make("E");
    rig.Step(16);
    FrameSetFocus(edit);
    Heard();
    for (const PressStep &step : c.steps) {
      switch (step.op) {
        case 'd': Down(&rig, step.key); break;
        case 'u': Up(&rig, step.key); break;
        case 'x': FrameEnable(edit, false); break;
        case 'e': FrameEnable(edit, true); break;
        case 'k': FrameDestroy(edit); break;
        case 'T': take = true; break;
        case 't': take = false; break;
      }
    }
    EXPECT_EQ(Heard(), c.expect);
    // After 'k' the frame is already gone and must not be destroyed again. In the other cases, the
    // disabled frame included, it must still hold the focus, and destroying it must leave nobody
    // focused.
    if (FrameIsValid(edit)) {
      EXPECT_EQ(FrameGetFocus(), edit);
      FrameDestroy(edit);
    }
    EXPECT_EQ(FrameGetFocus(), 0u);
    Heard();
  }
  FrameKeySetEscapeProc(nullptr);
}

TEST(FrameKey, ExtraMouseButtonsArePressedAsKeys) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t edit = Make("E", 0, 0, 10);
  uint32_t registrant = Make("R", 0, 0, 100);
  FrameRegisterKey(registrant, 110, 0);
  uint32_t table[KEY_NUM_KEYS];
  FrameGetKeyRemapTable(KEY_NUM_KEYS, table);
  table[111] = 300;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, table);
  FrameRegisterKey(registrant, 300, KEY_FLAG_PRIORITY);
  rig.Step(16);
  FrameSetFocus(edit);
  Heard();
  // buttons is the mask held after the event, with bit n for button n: 8 with button 3 down, 0x18
  // with both, 0x10 once button 3 is up, then 0.
  auto button = [&](uint32_t id, uint32_t n, uint32_t buttons) {
    EventMousePayload event = {n, 0, 0.5f, 0.5f, buttons, 0};
    rig.PushEvent(id, &event, sizeof(event));
    rig.Step(16);
  };
  // Button 3 is key 110 (the focus keeps a plain key), button 4 is 111
  // remapped to a priority registration; releases carry no repeat word.
  button(EVENT_MOUSE_DOWN, 3, 8);
  // Both buttons are held at the same time by different receivers, so the two releases also show
  // that each press is remembered on its own.
  button(EVENT_MOUSE_DOWN, 4, 0x18);
  button(EVENT_MOUSE_UP, 3, 0x10);
  button(EVENT_MOUSE_UP, 4, 0);
  EXPECT_EQ(Heard(), "E down 110 0 0; R down 300 0 0; E up 110 0 0; R up 300 0 0");
}

TEST(FrameKey, CharactersFollowTheirKeyPress) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t edit = Make("E", 0, 0, 10);
  uint32_t chat = Make("C", 0, 0, 100);
  uint32_t hotkey = Make("H", 0, 0, 200);
  rig.Step(16);
  FrameSetFocus(edit);
  Heard();

  // The focus frame gets the character of its own press only.
  Char(&rig, 'a');
  EXPECT_EQ(Heard(), "");
  Down(&rig, KEY_A);
  Char(&rig, 'a');
  Up(&rig, KEY_A);
  EXPECT_EQ(Heard(), "E down 65 0 0; E char a 0; E up 65 16384 0");

  // A press taken by a registrant leaves the focus frame without it.
  FrameRegisterKey(hotkey, KEY_A, KEY_FLAG_PRIORITY);
  Down(&rig, KEY_A);
  Char(&rig, 'a');
  Up(&rig, KEY_A);
  EXPECT_EQ(Heard(), "H down 65 0 0; H up 65 16384 0");

  // An every-character registration takes them all; repeats only with the flag.
  FrameUnregisterKey(hotkey, KEY_A, KEY_FLAG_PRIORITY);
  FrameRegisterAnyKey(chat, 0);
  Down(&rig, KEY_A);
  Char(&rig, 'a');
  // The repeat goes to nobody: the every-character registration lacks the repeat flag, and the
  // character does not fall back to the focus frame.
  Char(&rig, 'a', true);
  Up(&rig, KEY_A);
  EXPECT_EQ(Heard(), "E down 65 0 0; C char a 0; E up 65 16384 0");
  FrameRegisterAnyKey(chat, KEY_FLAG_REPEAT);
  // No key is held here, so an every-character registration, unlike the focus frame, does not
  // depend on a press.
  Char(&rig, 'b', true);
  EXPECT_EQ(Heard(), "C char b 16384");
  // The flags have to match the current registration, the one with repeat that replaced the first.
  // Once it is gone, the focus frame gets its characters again.
  FrameUnregisterKey(chat, KEY_ANY, KEY_FLAG_REPEAT);
  Down(&rig, KEY_A);
  Char(&rig, 'c');
  Up(&rig, KEY_A);
  EXPECT_EQ(Heard(), "E down 65 0 0; E char c 0; E up 65 16384 0");
}

TEST(FrameKey, ModalFramesSaveAndRestoreTheFocus) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t b = Make("B", 0, 0, 10);
  uint32_t outside = Make("O", 0, 0, 300);
  FrameRegisterKey(outside, KEY_F5, 0);
  rig.Step(16);
  FrameSetFocus(b);
  Heard();

  // Creating the modal frame is enough to take the focus from B, before any step; B is kept as the
  // focus to restore when A goes.
  uint32_t a = Make("A", 0, FRAME_STYLE_MODAL, 100);
  EXPECT_EQ(FrameGetFocus(), 0u);
  EXPECT_EQ(Heard(), "B blur");
  uint32_t a1 = Make("A1", a, 0, 110);
  rig.Step(16);
  FrameSetFocus(a1);
  // C saves A1 as its focus to restore. Destroying A, out of order, later makes that saved focus
  // stale.
  uint32_t c = Make("C", 0, FRAME_STYLE_MODAL, 200);
  rig.Step(16);
  EXPECT_EQ(FrameGetFocus(), 0u);
  Heard();
  // Nothing outside the top modal frame gets keys.
  Down(&rig, KEY_F5);
  Up(&rig, KEY_F5);
  EXPECT_EQ(Heard(), "");

  // A went first, with A1: B is focused although C is still open.
  FrameDestroy(a);
  EXPECT_EQ(FrameGetFocus(), b);
  EXPECT_EQ(Heard(), "B focus");
  // C's saved focus was A1, gone: nobody is focused afterwards.
  FrameDestroy(c);
  EXPECT_EQ(FrameGetFocus(), 0u);
  EXPECT_FALSE(FrameHasFocus(b));
  EXPECT_EQ(Heard(), "B blur");
  // With both modal frames gone, the registrant outside them gets its key again.
  Down(&rig, KEY_F5);
  Up(&rig, KEY_F5);
  EXPECT_EQ(Heard(), "O down 36 0 0; O up 36 16384 0");
}

TEST(FrameKey, FocusMovesOnlyToShownFramesAndYieldsToTheLosersChoice) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t x = Make("X", 0, 0, 10);
  uint32_t y = Make("Y", 0, 0, 100);
  uint32_t z = Make("Z", 0, 0, 200);
  uint32_t hidden = Make("H", 0, 0, 300);
  FrameShow(hidden, false);
  rig.Step(16);
  FrameSetFocus(x);
  EXPECT_EQ(Heard(), "X focus");
  FrameSetFocus(hidden);
  EXPECT_EQ(FrameGetFocus(), x);
  EXPECT_EQ(Heard(), "");

  // X, losing the focus, hands it to Y: Z never gets it.
  g_onFocusLost = [y] { FrameSetFocus(y); };
  FrameSetFocus(z);
  EXPECT_EQ(FrameGetFocus(), y);
  EXPECT_FALSE(FrameHasFocus(z));
  EXPECT_EQ(Heard(), "X blur; Y focus");

  // Hiding the focus frame (or an ancestor) drops the focus.
  FrameShow(y, false);
  EXPECT_EQ(FrameGetFocus(), 0u);
  EXPECT_EQ(Heard(), "Y blur");
  FrameSetFocus(z);
  FrameSetFocus(0);
  EXPECT_EQ(Heard(), "Z focus; Z blur");
}

TEST(FrameKey, ExpectedReleaseReachesTheFrameThatAskedForIt) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t edit = Make("E", 0, 0, 10);
  uint32_t other = Make("O", 0, 0, 100);
  rig.Step(16);
  FrameSetFocus(edit);
  Down(&rig, KEY_A);
  // The other frame has neither the focus nor a registration. Its record exists only because A is
  // held at this moment, and it stands beside the edit frame's own record of the same press.
  FrameExpectKeyRelease(other, KEY_A);
  // The edit frame forgets its press: only the other frame hears the release.
  FrameForgetKeyRelease(edit);
  Heard();
  Up(&rig, KEY_A);
  EXPECT_EQ(Heard(), "O up 65 16384 0");

  // Expecting a key that is not held leaves its next press alone.
  FrameExpectKeyRelease(other, KEY_F5);
  Down(&rig, KEY_A);
  Up(&rig, KEY_A);
  EXPECT_EQ(Heard(), "E down 65 0 0; E up 65 16384 0");
}

TEST(FrameKey, InputMethodEventsReachTheFocusFrame) {
  UiRig rig(FrameRigOptions(Start, Stop));
  uint32_t edit = Make("E");
  rig.Step(16);
  EventImeStatus status = {0, 1, 2};
  rig.PushEvent(EVENT_IME_STATUS, &status, sizeof(status));
  rig.Step(16);
  // The value returned is the mode word of the status event, the third one, not the status.
  EXPECT_EQ(FrameKeyGetImeState(), 2u);  // kept with no focus
  FrameSetFocus(edit);
  Heard();
  status.mode = 5;
  rig.PushEvent(EVENT_IME_STATUS, &status, sizeof(status));
  rig.Step(16);
  EXPECT_EQ(Heard(), "E ime-state 1 5");

  // A composition: 36-byte head (word 5 the clause count, word 6 the text
  // bytes, word 7 the clause bytes, word 8 both), the text, the clauses.
  std::vector<uint8_t> event(36 + 4 + 24);
  uint32_t head[9] = {1, 2, 3, 4, 5, 2, 4, 24, 28};
  memcpy(event.data(), head, sizeof(head));
  const char16_t text[2] = {u'h', u'i'};
  memcpy(event.data() + 36, text, sizeof(text));
  const uint32_t clauses[6] = {0, 1, 3, 1, 2, 1};
  memcpy(event.data() + 40, clauses, sizeof(clauses));
  rig.PushEvent(EVENT_IME_COMPOSITION, event.data(), (uint32_t)event.size());
  // Clauses that run past the payload's end (counted as bytes they would
  // fit): dropped, as are text bytes past it and a cut head.
  rig.PushEvent(EVENT_IME_COMPOSITION, event.data(), 36 + 4 + 12);
  // Claims 400 bytes of text where only 28 bytes follow the head. The buffer is changed before the
  // step, so the test relies on PushEvent having kept its own copy of the first two events.
  head[6] = 400;
  memcpy(event.data(), head, sizeof(head));
  rig.PushEvent(EVENT_IME_COMPOSITION, event.data(), (uint32_t)event.size());
  rig.PushEvent(EVENT_IME_COMPOSITION, event.data(), 20);
  // Four compositions are dispatched here and one line is expected, so the three malformed ones
  // must vanish without a message.
  rig.Step(16);
  EXPECT_EQ(Heard(), "E composition hi 2 last {1 2 1}");

  // An opened list is message 24 (the edit makes its window), a changed one
  // 22; a byte count past the payload drops the record.
  uint32_t list[8 + 2] = {0, 7, 1, 0, 0, 5, 1, 4, 0x41, 0};
  // 36 bytes are sent, the head of 32 and the 4 that word 7 announces. The third push sends 32, so
  // the announced bytes are missing and it is dropped.
  rig.PushEvent(EVENT_IME_CANDIDATES_OPENED, list, sizeof(list) - 4);
  rig.PushEvent(EVENT_IME_CANDIDATES, list, sizeof(list) - 4);
  rig.PushEvent(EVENT_IME_CANDIDATES, list, sizeof(list) - 8);
  uint32_t reading[4 + 2] = {1, 2, 0xFFFFFFFF, 8, 0x41, 0x42};
  rig.PushEvent(EVENT_IME_READING, reading, sizeof(reading));
  // The head announces 8 bytes for two slots, but only 4 follow it in this shorter event.
  rig.PushEvent(EVENT_IME_READING, reading, sizeof(reading) - 4);
  rig.Step(16);
  EXPECT_EQ(Heard(), "E ime 24 count 7; E ime 22 count 7; E ime 27 count 2");

  // Arrives with no key press before it and still reaches the focus frame, unlike the EVENT_CHAR
  // case tested above.
  const uint32_t imeChar[3] = {'z', 0, 0};
  rig.PushEvent(EVENT_IME_CHAR, imeChar, sizeof(imeChar));
  rig.Step(16);
  EXPECT_EQ(Heard(), "E char z 0");
}

TEST(FrameKey, RegistrationsReplaceAndRemoveAsAsked) {
  UiRig rig(FrameRigOptions(Start, Stop));
  // The frame never takes the focus, so a key can reach it only through a registration, and
  // silence proves that none is left.
  uint32_t r = Make("R");
  rig.Step(16);
  // Same flags twice: one registration, removed by one unregister.
  FrameRegisterKey(r, KEY_A, KEY_FLAG_SHIFT);
  FrameRegisterKey(r, KEY_A, KEY_FLAG_SHIFT);
  FrameUnregisterKey(r, KEY_A, KEY_FLAG_SHIFT);
  Down(&rig, KEY_A, MOD_SHIFT);
  Up(&rig, KEY_A);
  EXPECT_EQ(Heard(), "");
  // A wildcard replaces the exact ones; exact ones after it add nothing.
  FrameRegisterKey(r, KEY_A, KEY_FLAG_SHIFT);
  FrameRegisterKey(r, KEY_A, KEY_FLAG_ANY_MODIFIERS);
  FrameRegisterKey(r, KEY_A, KEY_FLAG_CTRL);
  FrameUnregisterKey(r, KEY_A, KEY_FLAG_ANY_MODIFIERS);
  // Shift tests that the wildcard removed the earlier exact registration, Ctrl that the later one
  // was never added. Either one surviving would give a key-down line.
  Down(&rig, KEY_A, MOD_SHIFT);
  Up(&rig, KEY_A);
  Down(&rig, KEY_A, MOD_CTRL);
  Up(&rig, KEY_A);
  EXPECT_EQ(Heard(), "");
}

using FrameKeyDeathTest = FrameFixture;

// Each statement runs in a child process that must die with a message matching the pattern, so the
// parent carries on with its state unchanged. The counts are one below and one above the table
// size, and KEY_NUM_KEYS is the first key out of range. The parentheses are escaped because the
// pattern is a regular expression.
TEST_F(FrameKeyDeathTest, ContractBreachesAssert) {
  uint32_t table[KEY_NUM_KEYS] = {};
  EXPECT_DEATH(FrameSetKeyRemapTable(KEY_NUM_KEYS - 1, table), "count == arrsize\\(s_remapTable\\)");
  EXPECT_DEATH(FrameGetKeyRemapTable(KEY_NUM_KEYS + 1, table), "count == arrsize\\(s_remapTable\\)");
  EXPECT_DEATH(FrameRegisterKey(0, KEY_A, 0), "frameId");
  uint32_t osKey;
  EXPECT_DEATH(FrameEnumKeyRemap(1, nullptr, &osKey), "enumIndex");
  EXPECT_DEATH(FrameIsKeyDown(KEY_NUM_KEYS), "key < KEYS");
}

}  // namespace
