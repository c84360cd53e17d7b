/*
 * Drives the chat receiver with hand-built server messages and checks what comes out: the UI
 * broadcasts, the turning of the controlled character, the log lines and the state left in the
 * client context. A fake host, installed by the fixture, turns each broadcast payload into a
 * comparable note and stores it through a global pointer. Most tests call the receiver directly
 * with values and texts; one sends raw record bytes through the dispatcher to cover the route from
 * the message channel. Chat lines and dialogs take an order of calls: fragments first, then the
 * closing message that sends and empties the buffer.
 */
#include "yv/char/cli/ccchat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// A UI message with its payload as words and texts in order; "-" stands
// for a null text.
struct ChatNote {
  uint32_t message;
  std::vector<uint32_t> words;
  std::vector<std::u16string> texts;
  bool operator==(const ChatNote &other) const {
    return message == other.message && words == other.words && texts == other.texts;
  }
};

// Lets gtest print a failed comparison. Texts come out as hex code units because coded strings are
// not readable characters.
std::ostream &operator<<(std::ostream &os, const ChatNote &note) {
  os << std::hex << note.message << std::dec << " {";
  for (uint32_t w : note.words)
    os << w << ' ';
  os << "}";
  for (const std::u16string &text : note.texts) {
    os << " [";
    for (char16_t u : text)
      os << std::hex << (unsigned)u << ' ';
    os << std::dec << "]";
  }
  return os;
}

struct Fake {
  std::vector<ChatNote> notes;
  std::vector<std::pair<CharCliCharacter *, uint32_t>> turns;
};
// The host entries are plain function pointers and cannot capture the fixture, so they reach the
// running test's record through this pointer. It must be set whenever HOST is installed.
Fake *s_fake;

// Copies the text, so a note stays valid after the payload's pointers are gone. Null becomes "-",
// which keeps it apart from an empty string; several tests depend on that difference.
std::u16string Text(const char16_t *text) {
  return text ? std::u16string(text) : u"-";
}

// The message id decides which record the payload is cast to, so a wrong pairing here would read
// the wrong fields. Words and texts each keep the order in which they are listed here, and the
// expected notes must follow it. Floats are stored as their bits and thus compared exactly.
// Reserved fields are included so that a value other than 0 shows up as a difference.
ChatNote Decode(uint32_t message, const void *payload) {
  ChatNote n{message, {}, {}};
  // For payloads made of words alone: takes the first count of the six, the number the message
  // defines. Words beyond that are not checked.
  auto words = [&](uint32_t count) {
    const auto *p = static_cast<const CharCliChatWords *>(payload);
    n.words.assign(p->words, p->words + count);
  };
  switch (message) {
    case UI_MSG_CHAT_LINE: {
      const auto *p = static_cast<const CharCliChatLine *>(payload);
      n.words = {p->channel};
      n.texts = {Text(p->text)};
      break;
    }
    case UI_MSG_CHAT_AGENT_LINE: {
      const auto *p = static_cast<const CharCliChatAgentLine *>(payload);
      n.words = {p->channel, p->agent, p->reserved};
      n.texts = {Text(p->text), Text(p->shortName)};
      break;
    }
    case UI_MSG_CHAT_NAMED_LINE: {
      const auto *p = static_cast<const CharCliChatNamedLine *>(payload);
      n.words = {p->channel};
      n.texts = {Text(p->text), Text(p->senderName), Text(p->tag)};
      break;
    }
    case UI_MSG_CHAT_PLAYER_LINE: {
      const auto *p = static_cast<const CharCliChatPlayerLine *>(payload);
      n.words = {p->channel, p->sender};
      n.texts = {Text(p->text)};
      break;
    }
    case UI_MSG_CHAT_DIALOG: {
      const auto *p = static_cast<const CharCliChatDialog *>(payload);
      n.words = {p->one, p->agent};
      n.texts = {Text(p->text)};
      break;
    }
    case UI_MSG_CHAT_NPC_INTERACT: {
      const auto *p = static_cast<const CharCliChatNpcInteract *>(payload);
      n.words = {p->kind, p->valueA, p->valueB};
      n.texts = {Text(p->text)};
      break;
    }
    case UI_MSG_CHAT_ANIM_ADDED: {
      const auto *p = static_cast<const CharCliChatAnimAdded *>(payload);
      n.words = {p->value};
      n.texts = {Text(p->name)};
      break;
    }
    // Here the payload pointer is the text itself, not a record that holds a pointer to it.
    case UI_MSG_CHAT_GAME_VIEW_TEXT:
      n.texts = {Text(static_cast<const char16_t *>(payload))};
      break;
    case UI_MSG_CHAT_SPEECH: {
      const auto *p = static_cast<const CharCliChatSpeechNotice *>(payload);
      n.words = {p->valueA, FloatBits(p->minusOne), p->valueB};
      n.texts = {Text(p->shortName), Text(p->text)};
      break;
    }
    case UI_MSG_CHAT_GAME_VIEW_RATIO: {
      const auto *p = static_cast<const CharCliChatRatio *>(payload);
      n.words = {p->value, FloatBits(p->ratio)};
      break;
    }
    case UI_MSG_CHAT_HINT: {
      const auto *p = static_cast<const CharCliChatHint *>(payload);
      n.words = {p->hintId, p->valueA, p->durationMs, p->valueB};
      n.texts = {Text(p->text)};
      break;
    }
    case UI_MSG_CHAT_AGENT_NOTICE_0: {
      const auto *p = static_cast<const CharCliChatAgentFlags *>(payload);
      n.words = {p->agent, p->bit0, p->bit1};
      break;
    }
    case UI_MSG_CHAT_AGENT_SPEECH: {
      const auto *p = static_cast<const CharCliChatSpeech *>(payload);
      n.words = {p->agent, p->reserved, p->value};
      n.texts = {Text(p->name), Text(p->text)};
      break;
    }
    case UI_MSG_CHAT_AGENT_TEXT: {
      const auto *p = static_cast<const CharCliChatAgentText *>(payload);
      n.words = {p->agent, p->reserved[0], p->reserved[1]};
      n.texts = {Text(p->text)};
      break;
    }
    case UI_MSG_CHAT_TWO_TEXTS: {
      const auto *p = static_cast<const CharCliChatTwoTexts *>(payload);
      n.words = {p->valueA, p->valueB, p->valueC};
      n.texts = {Text(p->text1), Text(p->text2)};
      break;
    }
    case UI_MSG_CHAT_NAMED_NOTICE: {
      const auto *p = static_cast<const CharCliChatNamedNotice *>(payload);
      n.words = {p->value};
      n.texts = {Text(p->name)};
      break;
    }
    case UI_MSG_CHAT_AGENT_NOTICE_1:
    case UI_MSG_CHAT_GAME_VIEW_VALUE:
      words(1);
      break;
    case UI_MSG_CHAT_AGENT_NOTICE_2:
    case UI_MSG_CHAT_CINEMATIC:
      words(2);
      break;
    case UI_MSG_CHAT_AGENT_VIEW:
    case UI_MSG_CHAT_ANIM_NOTICE:
      words(3);
      break;
    case UI_MSG_CHAT_POINT:
      words(6);
      break;
    // Messages without a payload must pass null. An id not listed above that does carry a payload
    // fails here too, so a new message needs its own case.
    default:
      EXPECT_EQ(payload, nullptr) << std::hex << message;
  }
  return n;
}

// The entries are positional: broadcast, isIgnored, turnToward. Decoding happens inside the
// broadcast, while the payload is still there to read. Pebble is the one ignored name, and a null
// name counts as not ignored.
const CharCliChatHost HOST = {
    [](uint32_t message, const void *payload) {
      s_fake->notes.push_back(Decode(message, payload));
    },
    [](const char16_t *name) { return name && std::u16string(name) == u"Pebble"; },
    [](CharCliCharacter *character, uint32_t agent) {
      s_fake->turns.push_back({character, agent});
    },
};

// A complete, valid coded string for one text id, as opposed to the plain literals some tests use
// as broken input.
std::u16string Coded(uint32_t textId) {
  return TextEncodeId(textId);
}
std::u16string Concat(const std::u16string &text, uint32_t textId) {
  return TextConcatId(text.c_str(), textId);
}

class CharCliChatTest : public testing::Test {
protected:
  // The record pointer is set before the host that writes through it, and the new property context
  // is made current before the character context is fetched. Tests compare whole note lists and
  // exact counts, so they need to start from empty state.
  void SetUp() override {
    s_fake = &fake;
    CharCliChatSetHost(&HOST);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    c = CharCliGetContext();
  }
  // The controlled character goes first because the dialog test stores a made-up address there,
  // which nothing in the teardown may follow. The host is put back before s_fake is cleared, since
  // its entries write through that pointer.
  void TearDown() override {
    c->playerControlledChar = nullptr;
    TextResetScratch();
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    CharCliChatSetHost(nullptr);
    s_fake = nullptr;
  }

  // Builds the call the dispatcher would otherwise make. The value and text arrays live until the
  // receiver returns, so anything kept longer has to be copied by it. Floats are passed as their
  // bits.
  bool Recv(uint32_t id, std::vector<uint32_t> values, std::vector<const char16_t *> texts = {}) {
    const CharRecvCall call = {id,           "test", (uint32_t)values.size(), values.data(),
                               (uint32_t)texts.size(), texts.data()};
    return CharCliChatRecv(&call);
  }
  // Gives the player record its own copies of the name and an appearance word with just the sex
  // slot filled. That slot is one bit wide at shift 0, so sex 1 gives the word 1 and sex 0 gives
  // 0.
  void Player(uint32_t id, const char16_t *name, uint32_t sex) {
    CharCliPlayer *p = CharCliPlayerGet(id);
    p->name = StrDup(name);
    p->displayName = StrDup(name);
    p->info[CHAR_PLAYER_INFO_APPEARANCE] = CharDataAppearanceEncodeSlot(CHAR_APPEARANCE_SEX, sex);
  }

  Fake fake;
  // Collects log output. Take hands over the lines gathered so far and starts again, so each check
  // sees what was logged since the one before.
  LogLines log;
  PropContext *m_context = nullptr;
  CharCliContext *c = nullptr;
};

TEST_F(CharCliChatTest, FragmentsMakeOneLineWithTheSpeakersSex) {
  Player(2, u"Thistle", 1);
  Player(3, u"Bramble", 0);
  // Makes Bramble the local player, so sender 0 resolves to a record with sex 0 and gets text 11.
  c->playerId = 3;
  // The server cuts a coded string anywhere; the pieces alone are not valid.
  const std::u16string both = Concat(Coded(501), 502);
  // Half the units plus one go first and the rest second: a string of six would be cut into four
  // and two. Joined, they must give the whole string again.
  const std::u16string first = both.substr(0, both.size() / 2 + 1);
  const std::u16string second = both.substr(first.size());
  struct Case {
    uint32_t sender;
    uint32_t textId;  // appended by the speaker's sex; 0 for none
  } cases[] = {
      {2, 10},  // sex slot 1
      {3, 11},  // any other
      {0, 11},  // sender 0 speaks as the local player
      {9, 0},   // no record for the player: nothing appended
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.sender);
    fake.notes.clear();
    EXPECT_TRUE(Recv(93, {}, {first.c_str()}));
    EXPECT_TRUE(Recv(93, {}, {second.c_str()}));
    EXPECT_TRUE(Recv(94, {k.sender, 4}));
    // The buffer is empty for the next line: that one is empty too.
    EXPECT_TRUE(Recv(94, {k.sender, 5}));
    // With no fragments the line still goes out, carrying an empty text rather than null, and the
    // speaker's text is appended to it in the same way.
    const std::u16string empty;
    ASSERT_EQ(fake.notes.size(), 2u);
    EXPECT_EQ(fake.notes[0],
              (ChatNote{UI_MSG_CHAT_LINE, {4}, {k.textId ? Concat(both, k.textId) : both}}));
    EXPECT_EQ(fake.notes[1],
              (ChatNote{UI_MSG_CHAT_LINE, {5}, {k.textId ? Concat(empty, k.textId) : empty}}));
    // Zero means that not even a terminator stays behind in the buffer.
    EXPECT_EQ(c->chatText.Count(), 0u);
  }
  EXPECT_TRUE(log.Take().empty());
}

// A decoded record as the message channel lays it out: the id, then each
// field's slot, texts in their reserved space.
std::vector<uint8_t> Decoded(uint32_t id, std::vector<uint32_t> words,
                             const std::u16string &text = u"", uint32_t textChars = 0) {
  // Words are written low byte first, so id 94 becomes 5e 00 00 00. The text fills its whole
  // reserved space, with zeros after its end: id 93 with 122 units takes 4 + 244 = 248 bytes.
  std::vector<uint8_t> bytes;
  words.insert(words.begin(), id);
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i)
      bytes.push_back((uint8_t)(w >> (8 * i)));
  }
  for (uint32_t i = 0; i < textChars; ++i) {
    const char16_t c = i < text.size() ? text[i] : 0;
    bytes.push_back((uint8_t)c);
    bytes.push_back((uint8_t)(c >> 8));
  }
  return bytes;
}

TEST_F(CharCliChatTest, ServerMessagesReachTheChat) {
  Player(2, u"Thistle", 1);
  const std::u16string text = Coded(700);
  CharCliRecvDispatch(Decoded(93, {}, text, 122).data(), nullptr);
  CharCliRecvDispatch(Decoded(94, {2, 3}).data(), nullptr);
  // Decoded places words ahead of the text, so the value that follows the name is added by hand.
  // It lands at byte 4 + 2 * 128 = 260.
  std::vector<uint8_t> emote = Decoded(186, {}, u"Wave", 128);
  emote.insert(emote.end(), {9, 0, 0, 0});  // the value follows the name
  CharCliRecvDispatch(emote.data(), nullptr);
  EXPECT_EQ(fake.notes, (std::vector<ChatNote>{{UI_MSG_CHAT_LINE, {3}, {Concat(text, 10)}},
                                               {UI_MSG_CHAT_ANIM_ADDED, {9}, {u"Wave"}}}));
}

// Each kind of closing message takes the same gathered text but names its sender differently: by
// agent and name, by name and tag, or by player id. Unlike message 94, none appends a text for the
// sex, even for player 2, whose slot is 1. Message 97 brings sender then channel, while the note
// lists channel first.
TEST_F(CharCliChatTest, OtherLinesCarryTheirSenders) {
  Player(2, u"Thistle", 1);
  const std::u16string text = Coded(700);
  Recv(93, {}, {text.c_str()});
  Recv(95, {17, 6}, {u"Fen"});
  Recv(93, {}, {text.c_str()});
  Recv(96, {7}, {u"Moss", u"Tg"});
  Recv(93, {}, {text.c_str()});
  Recv(97, {2, 8});
  EXPECT_EQ(fake.notes, (std::vector<ChatNote>{
                            {UI_MSG_CHAT_AGENT_LINE, {6, 17, 0}, {text, u"Fen"}},
                            {UI_MSG_CHAT_NAMED_LINE, {7}, {text, u"Moss", u"Tg"}},
                            {UI_MSG_CHAT_PLAYER_LINE, {8, 2}, {text}},
                        }));
  EXPECT_EQ(c->chatText.Count(), 0u);
}

TEST_F(CharCliChatTest, IgnoredOrBrokenLinesAreDroppedAndTheBufferEmptied) {
  Player(2, u"Pebble", 1);
  const std::u16string text = Coded(700);
  struct Case {
    uint32_t id;
    std::vector<uint32_t> values;
    std::vector<const char16_t *> texts;
  } cases[] = {
      {94, {2, 1}, {}},
      {97, {2, 1}, {}},
      {96, {1}, {u"Pebble", u"Tg"}},
  };
  // For 94 and 97 the ignored name comes from the record of player 2; 96 carries it in the
  // message. An ignored line is dropped without a log entry, but its text must still leave the
  // buffer, or it would run into the next line.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.id);
    Recv(93, {}, {text.c_str()});
    Recv(k.id, k.values, k.texts);
    EXPECT_TRUE(fake.notes.empty());
    EXPECT_EQ(c->chatText.Count(), 0u);
    EXPECT_TRUE(log.Take().empty());
  }
  // Not a coded string: every kind of line logs and shows nothing.
  const Case broken[] = {
      {94, {5, 1}, {}},
      {95, {17, 1}, {u"Fen"}},
      {96, {1}, {u"Moss", u"Tg"}},
      {97, {5, 1}, {}},
  };
  for (const Case &k : broken) {
    SCOPED_TRACE(k.id);
    Recv(93, {}, {u"plain"});
    Recv(k.id, k.values, k.texts);
    EXPECT_TRUE(fake.notes.empty());
    EXPECT_EQ(c->chatText.Count(), 0u);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"Invalid coded string received from server"});
  }
  // A sender with class bits names no player.
  Recv(93, {}, {text.c_str()});
  // The text is valid and an ignored player would be dropped silently, so the single log line
  // shows that the sender id itself was refused.
  Recv(94, {CHAR_CLASS_PLAYER_BASE | 2, 1});
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_EQ(c->chatText.Count(), 0u);
  EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(CharCliChatTest, FragmentsWithoutAClosingMessageStayBounded) {
  // Each buffer is offered 10000 * 100 units. With the terminator, 81 pieces make 8101 units and
  // still fit in 8192; an 82nd would make 8201.
  std::u16string piece(100, u'\x4e00');
  for (uint32_t i = 0; i < 10000; ++i) {
    Recv(93, {}, {piece.c_str()});
    Recv(128, {}, {piece.c_str()});
  }
  EXPECT_LE(c->chatText.Count(), CHAR_CHAT_TEXT_MAX);
  EXPECT_LE(c->dialogText.Count(), CHAR_CHAT_TEXT_MAX);
  EXPECT_EQ(c->chatText.Count() % 100, 1u);  // whole fragments, terminated
  EXPECT_EQ(c->chatText[c->chatText.Count() - 1], 0);
  const std::vector<std::string> lines = log.Take();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("fragment dropped"), std::string::npos) << lines[0];
  // The closing messages empty both; the next line starts afresh.
  Recv(94, {0, 1});
  Recv(129, {4});
  EXPECT_EQ(c->chatText.Count(), 0u);
  EXPECT_EQ(c->dialogText.Count(), 0u);
  log.Take();
  const std::u16string text = Coded(700);
  Recv(93, {}, {text.c_str()});
  EXPECT_EQ(std::u16string(c->chatText.Ptr()), text);
}

// Fragments are joined as they come, and the closing message names the speaking agent. A dialog
// closed without fragments sends a null text, where a chat line sends an empty one. The dialog is
// shown even when there is no controlled character to turn.
TEST_F(CharCliChatTest, DialogTextTurnsTheControlledCharacter) {
  Recv(128, {}, {u"ab"});
  Recv(128, {}, {u"cd"});
  Recv(129, {12});
  EXPECT_TRUE(fake.turns.empty());  // no controlled character
  // A made-up address: the fake host just records the pointer for comparison.
  auto *character = reinterpret_cast<CharCliCharacter *>(0x1000);
  c->playerControlledChar = character;
  Recv(129, {13});
  EXPECT_EQ(fake.notes, (std::vector<ChatNote>{{UI_MSG_CHAT_DIALOG, {1, 12}, {u"abcd"}},
                                               {UI_MSG_CHAT_DIALOG, {1, 13}, {u"-"}}}));
  EXPECT_EQ(fake.turns, (std::vector<std::pair<CharCliCharacter *, uint32_t>>{{character, 13}}));
}

TEST_F(CharCliChatTest, EmoteListAndMapStateReset) {
  Recv(186, {5}, {u"Wave"});
  Recv(186, {6}, {u"Nod"});
  ASSERT_EQ(c->animList.Count(), 2u);
  EXPECT_EQ(c->animList[1].value, 6u);
  EXPECT_EQ(std::u16string(c->animList[1].text), u"Nod");
  Recv(187, {});
  EXPECT_EQ(c->animList.Count(), 0u);
  // Puts something into the emote list, the quest table and the synced position, so the reset has
  // state to clear in each. The reset sends its own message alone, without the separate one for a
  // cleared emote list.
  Recv(186, {7}, {u"Bow"});
  c->questInfoTable.Add({1, StrDup(u"Task"), 2});
  c->syncedPosition = {1, 2, 0, 0};
  Recv(172, {});
  EXPECT_EQ(c->animList.Count(), 0u);
  EXPECT_EQ(c->questInfoTable.Count(), 0u);
  // Infinity marks the position as unset, since no real coordinate equals it.
  EXPECT_TRUE(std::isinf(c->syncedPosition.x) && std::isinf(c->syncedPosition.y));
  EXPECT_EQ(fake.notes, (std::vector<ChatNote>{{UI_MSG_CHAT_ANIM_ADDED, {5}, {u"Wave"}},
                                               {UI_MSG_CHAT_ANIM_ADDED, {6}, {u"Nod"}},
                                               {UI_MSG_CHAT_ANIM_CLEARED, {}, {}},
                                               {UI_MSG_CHAT_ANIM_ADDED, {7}, {u"Bow"}},
                                               {UI_MSG_CHAT_MAP_STATE_RESET, {}, {}}}));
}

TEST_F(CharCliChatTest, NoticesPassToTheUi) {
  const uint32_t one = FloatBits(1.0f), two = FloatBits(2.0f);
  // One message and the notes it must produce; an empty list means it is taken but nothing is
  // broadcast. Values may change order or form on the way: 107 with {7, 40} gives value 40 and
  // ratio 7 / 5 = 1.4, and 61 turns an empty text into null. In 131 the second value picks the
  // notice. For notice 0 the third is split into bits, so 3 gives 1 and 2 while 4 gives 0 and 0;
  // kind 6 yields nothing.
  struct Case {
    uint32_t id;
    std::vector<uint32_t> values;
    std::vector<const char16_t *> texts;
    std::vector<ChatNote> notes;
  } cases[] = {
      {52, {}, {u"Dusk"}, {{UI_MSG_CHAT_GAME_VIEW_TEXT, {}, {u"Dusk"}}}},
      {61, {3, 9}, {u"", u"Hail"},
       {{UI_MSG_CHAT_SPEECH, {3, FloatBits(-1.0f), 9}, {u"-", u"Hail"}}}},
      {61, {3, 9}, {u"Fen", u""}, {{UI_MSG_CHAT_SPEECH, {3, FloatBits(-1.0f), 9}, {u"Fen", u"-"}}}},
      {69, {one, two}, {}, {{UI_MSG_CHAT_CINEMATIC, {one, two}, {}}}},
      {70, {one, two, 8}, {}, {{UI_MSG_CHAT_AGENT_VIEW, {one, two, 8}, {}}}},
      {71, {one, two, two, one, 3}, {}, {{UI_MSG_CHAT_POINT, {one, two, two, one, 3, 0}, {}}}},
      {107, {7, 40}, {}, {{UI_MSG_CHAT_GAME_VIEW_RATIO, {40, FloatBits(7 / 5.0f)}, {}}}},
      {122, {21, 3, 4, 5}, {u"Tip"}, {{UI_MSG_CHAT_HINT, {21, 4, 3500, 5}, {u"Tip"}}}},
      {122, {CHAR_CHAT_HINT_ID_BIT_CLIENT | 1, 3, 4, 5}, {u"Tip"}, {}},
      {123, {44}, {}, {{UI_MSG_CHAT_GAME_VIEW_VALUE, {44}, {}}}},
      {126, {2, 8, 9}, {u"Hail"}, {{UI_MSG_CHAT_NPC_INTERACT, {2, 8, 9}, {u"Hail"}}}},
      {131, {8, 0, 3}, {}, {{UI_MSG_CHAT_AGENT_NOTICE_0, {8, 1, 2}, {}}}},
      {131, {8, 0, 4}, {}, {{UI_MSG_CHAT_AGENT_NOTICE_0, {8, 0, 0}, {}}}},
      {131, {8, 1, 4}, {}, {{UI_MSG_CHAT_AGENT_NOTICE_1, {8}, {}}}},
      {131, {8, 2, 4}, {}, {{UI_MSG_CHAT_AGENT_NOTICE_2, {8, 4}, {}}}},
      {131, {8, 3, 4}, {}, {{UI_MSG_CHAT_AGENT_NOTICE_3, {}, {}}}},
      {131, {8, 5, 4}, {}, {{UI_MSG_CHAT_AGENT_NOTICE_5, {}, {}}}},
      {131, {8, 6, 4}, {}, {}},
      {159, {8, 2}, {u"Fen", u"Hail"}, {{UI_MSG_CHAT_AGENT_SPEECH, {8, 0, 2}, {u"Fen", u"Hail"}}}},
      {166, {8}, {u"Hail"}, {{UI_MSG_CHAT_AGENT_TEXT, {8, 0, 0}, {u"Hail"}}}},
      {185, {}, {}, {{UI_MSG_CHAT_ANIM_NOTICE, {0, 0, 1}, {}}}},
      {193, {1, 2, 3}, {u"Ash", u"Elm"}, {{UI_MSG_CHAT_TWO_TEXTS, {1, 2, 3}, {u"Ash", u"Elm"}}}},
      {254, {6}, {u"Fen"}, {{UI_MSG_CHAT_NAMED_NOTICE, {6}, {u"Fen"}}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.id);
    fake.notes.clear();
    // True is expected for the refused hint as well: the result tells whose message it is, not
    // whether it was shown.
    EXPECT_TRUE(Recv(k.id, k.values, k.texts));
    EXPECT_EQ(fake.notes, k.notes);
  }
  // Only the hint with the client's bit was refused, and said so.
  const std::vector<std::string> lines = log.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("CharCliHint"), std::string::npos) << lines[0];
}

// Message 63 belongs to another handler, so it is declined without a log line. The two lines come
// from 94 lacking its second value and 93 lacking its text; both are still taken, as their ids are
// the chat's own.
TEST_F(CharCliChatTest, ShortOrForeignMessages) {
  EXPECT_FALSE(Recv(63, {1, 2, 3, 4, 5}));
  EXPECT_TRUE(Recv(94, {1}));
  EXPECT_TRUE(Recv(93, {}));
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_EQ(log.Take().size(), 2u);
}

}  // namespace
