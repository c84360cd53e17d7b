/*
 * Feeds hand-built server messages to CharCliVendorRecv and compares what reaches the UI with
 * expected word lists. The fixture installs a host whose broadcast entry flattens each payload
 * into plain words, so records of different layouts compare as vectors. Recv notes the message
 * number before the call, because a vendor record does not tell which layout follows its head.
 * Lists, agent and flag outlive a single message, so a case's result depends on the messages sent
 * before it.
 */
#include "yv/char/cli/ccvendor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"
#include "yv/const/programmer/programmer.h"

namespace {

// What the host entries capture during one test. The payloads point into lists that are emptied
// right after the broadcast, so everything is copied here.
struct Fake {
  uint32_t sending = 0;  // the server message being received
  std::vector<UiNote> notes;
  std::vector<std::string> texts;
  std::vector<uint32_t> faced;
};
// The host's entries are plain function pointers without a user argument, so they reach the
// running test's Fake through this pointer. It is set before the host is installed and cleared
// after the host is gone.
Fake *s_fake;

// The count goes first so that two lists in a row stay distinguishable: {20, 21} and {8} become 2,
// 20, 21, 1, 8. An empty list leaves a lone 0.
void AddList(std::vector<uint32_t> *words, CharCliIntList list) {
  words->push_back(list.count);
  words->insert(words->end(), list.words, list.words + list.count);
}

// A null text gives an empty string. The cast narrows each unit to a char, so only ASCII test
// texts compare meaningfully.
std::string Ascii(const char16_t *text) {
  std::string out;
  for (; text && *text; ++text)
    out += (char)*text;
  return out;
}

// Flattens each payload into its words (lists as count and entries,
// floats by their bits) while the lists it points into still hold them.
void Record(uint32_t message, const void *payload) {
  UiNote note{message, {}};
  std::vector<uint32_t> &w = note.words;
  switch (message) {
    case UI_MSG_CHAR_VENDOR: {
      // Each vendor record has the head as its first member, so this cast holds before the full
      // layout is known.
      const auto *head = static_cast<const CharCliVendorRecord *>(payload);
      w = {head->kind, head->agent, head->value, head->agentSet};
      // One UI message carries all the record layouts, so the cast is chosen by the server message
      // being received. Message 196 has no case here because its record is the head alone.
      switch (s_fake->sending) {
        case 198: {
          const auto *r = static_cast<const CharCliVendorTextList *>(payload);
          // The bits are stored so that a float fits among the words and is compared exactly.
          w.push_back(FloatBits(r->scale));
          AddList(&w, {r->count, r->words});
          w.push_back(r->first);
          s_fake->texts.push_back(Ascii(r->text));
          break;
        }
        case 200: {
          const auto *r = static_cast<const CharCliVendorWords *>(payload);
          w.push_back(r->count);
          // All sixteen words are copied, not just the counted ones, so the comparison covers the
          // words past the count too.
          w.insert(w.end(), r->words, r->words + CHAR_VENDOR_WORDS);
          break;
        }
        case 201:
        case 202:
        case 206: {
          const auto *r = static_cast<const CharCliVendorValues *>(payload);
          w.insert(w.end(), r->values, r->values + 3);
          break;
        }
        case 203: {
          const auto *r = static_cast<const CharCliVendorFloatList *>(payload);
          w.push_back(FloatBits(r->value));
          AddList(&w, r->list);
          break;
        }
        case 204: {
          const auto *r = static_cast<const CharCliVendorPairList *>(payload);
          w.push_back(r->count);
          for (uint32_t i = 0; i < r->count; ++i)
            w.insert(w.end(), {r->pairs[i].value, r->pairs[i].flag});
          break;
        }
      }
      break;
    }
    // Message 133 hands over list A only and leaves the second list empty, so just the first is
    // flattened.
    case UI_MSG_CHAR_ITEM_UNLOCK_LIST: {
      const auto *n = static_cast<const CharCliVendorListNotice *>(payload);
      w.push_back(n->kind);
      AddList(&w, n->lists[0]);
      break;
    }
    case UI_MSG_CHAR_SKILL_UNLOCK_LIST: {
      const auto *n = static_cast<const CharCliVendorListNotice *>(payload);
      w.push_back(n->kind);
      AddList(&w, n->lists[0]);
      AddList(&w, n->lists[1]);
      break;
    }
    case UI_MSG_CHAR_LISTS: {
      // The payload is the array itself, with list B in front of list A.
      const auto *lists = static_cast<const CharCliIntList *>(payload);
      AddList(&w, lists[0]);
      AddList(&w, lists[1]);
      break;
    }
    // Both lists have the same length, so the count is written once and the two runs follow it.
    case UI_MSG_CHAR_TRADE_LIST: {
      const auto *n = static_cast<const CharCliTradeListNotice *>(payload);
      w = {n->kind, n->count};
      w.insert(w.end(), n->listA, n->listA + n->count);
      w.insert(w.end(), n->listB, n->listB + n->count);
      break;
    }
    case UI_MSG_CHAR_HERO_OFFERS: {
      const auto *n = static_cast<const CharCliHeroOfferNotice *>(payload);
      w = {n->kind, n->count};
      for (uint32_t i = 0; i < n->count; ++i)
        w.insert(w.end(), n->offers[i].words, n->offers[i].words + CHAR_HERO_OFFER_WORDS);
      break;
    }
    case UI_MSG_CHAR_VENDOR_OPEN: {
      const auto *n = static_cast<const CharCliVendorOpenNotice *>(payload);
      w = {n->kind, n->value};
      break;
    }
    case UI_MSG_CHAR_VENDOR_CLOSE:
      w = {*static_cast<const uint32_t *>(payload)};
      break;
    case UI_MSG_CHAR_ITEM_UNLOCK_VALUES: {
      const auto *n = static_cast<const CharCliVendorValues3 *>(payload);
      w.assign(n->values, n->values + 3);
      break;
    }
    case UI_MSG_CHAR_TRADE_VALUES: {
      const auto *n = static_cast<const CharCliVendorValues2 *>(payload);
      w.assign(n->values, n->values + 2);
      break;
    }
    case UI_MSG_CHAR_SKILL_CAPTURE:
      EXPECT_EQ(payload, nullptr);
      break;
  }
  // This comes after the switch, so a UI message without a case still leaves a note, with no
  // words, and shows up in the comparison.
  s_fake->notes.push_back(note);
}

// The entries follow the field order of CharCliVendorHost: broadcast, then faceAgent. The host is
// kept by pointer, so this object has to last as long as it is installed.
const CharCliVendorHost HOST = {
    Record,
    [](uint32_t agent) { s_fake->faced.push_back(agent); },
};

struct Msg {
  uint32_t id;
  std::vector<uint32_t> values;
};

class CharCliVendorTest : public testing::Test {
protected:
  void SetUp() override {
    s_fake = &fake;
    CharCliVendorSetHost(&HOST);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
  }
  void TearDown() override {
    // The context stops being the current one before it is destroyed, so the current pointer does
    // not dangle.
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    // The client's own host returns before s_fake is cleared, so a broadcast cannot enter Record
    // with a null s_fake.
    CharCliVendorSetHost(nullptr);
    s_fake = nullptr;
  }
  // The call borrows the message's values and the local text array, which is enough because
  // broadcasts happen inside CharCliVendorRecv. Without a text the count is 0, and the receiver
  // then passes a null text on.
  static bool Recv(const Msg &m, const char16_t *text = nullptr) {
    s_fake->sending = m.id;
    const char16_t *texts[1] = {text};
    CharRecvCall call{m.id, "", (uint32_t)m.values.size(), m.values.data(), text ? 1u : 0u, texts};
    return CharCliVendorRecv(&call);
  }
  // True means only that the message number is a known one. A message that is logged and dropped
  // returns true as well, so drops are checked through the notes and the log.
  static void RecvAll(const std::vector<Msg> &msgs) {
    for (const Msg &m : msgs)
      EXPECT_TRUE(Recv(m)) << m.id;
  }
  static uint32_t Count(uint32_t which) {
    return CharCliGetContext()->accumIntList[which].Count();
  }

  Fake fake;
  LogLines log;
  PropContext *m_context = nullptr;
};

TEST_F(CharCliVendorTest, ClosingMessagesHandOverAndEmptyTheLists) {
  struct Case {
    const char *name;
    std::vector<Msg> msgs;
    UiNote note;
  };
  // In the second case 132 appends 1 and 2, 216 appends 3, and 225 reads its leading 0 as list A,
  // then a count of 1 and the value 4. Message 133 then hands over 1, 2, 3, 4. In the third case
  // the leading 1 of 225 picks list B instead.
  const Case cases[] = {
      {"item unlock list",
       {{132, {3, 5, 6, 7}}, {133, {4}}},
       {UI_MSG_CHAR_ITEM_UNLOCK_LIST, {4, 3, 5, 6, 7}}},
      {"pieces append in order",
       {{132, {2, 1, 2}}, {216, {1, 3}}, {225, {0, 1, 4}}, {133, {1}}},
       {UI_MSG_CHAR_ITEM_UNLOCK_LIST, {1, 4, 1, 2, 3, 4}}},
      {"skill unlock lists",
       {{132, {1, 8}}, {217, {2, 20, 21}}, {250, {1, 22}}, {225, {1, 1, 23}}, {226, {6}}},
       {UI_MSG_CHAR_SKILL_UNLOCK_LIST, {6, 1, 8, 4, 20, 21, 22, 23}}},
      {"both lists, B first", {{132, {1, 8}}, {217, {2, 20, 21}}, {213, {}}},
       {UI_MSG_CHAR_LISTS, {2, 20, 21, 1, 8}}},
      {"trade list pairs up", {{132, {2, 1, 2}}, {217, {2, 30, 31}}, {134, {3}}},
       {UI_MSG_CHAR_TRADE_LIST, {3, 2, 1, 2, 30, 31}}},
      {"float list", {{132, {2, 1, 2}}, {203, {7, FloatBits(0.5f)}}},
       {UI_MSG_CHAR_VENDOR, {7, 0, 0, 0, FloatBits(0.5f), 2, 1, 2}}},
      {"pairs split off the top bit", {{132, {3, 0x80000005, 6, 0xFFFFFFFF}}, {204, {10}}},
       {UI_MSG_CHAR_VENDOR, {10, 0, 0, 0, 3, 5, 1, 6, 0, 0x7FFFFFFF, 1}}},
  };
  // The cases share one context with no reset between them, so words left behind by one closing
  // message would turn up in the next case.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fake.notes.clear();
    RecvAll(c.msgs);
    EXPECT_EQ(fake.notes, std::vector<UiNote>{c.note});
    EXPECT_EQ(Count(0), 0u);
    EXPECT_EQ(Count(1), 0u);
  }
  EXPECT_TRUE(log.Take().empty());

  // A pair list of another kind only empties list A.
  fake.notes.clear();
  // Kind 9 is not the pair kind, so nothing is broadcast. List A is emptied all the same, while
  // the word in list B stays because message 204 does not touch that list.
  RecvAll({{132, {2, 1, 2}}, {217, {1, 9}}, {204, {9}}});
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_EQ(Count(0), 0u);
  EXPECT_EQ(Count(1), 1u);
}

TEST_F(CharCliVendorTest, RecordsCarryTheAgentAndClearItsFlag) {
  // Message 197 names agent 40 and sets the flag. The first record carries flag 1 and clears it,
  // so the second has the same agent with flag 0. Message 201 brings two values, so the third is 0
  // even for kind 12.
  RecvAll({{197, {40}}, {201, {12, 11, 12}}, {201, {12, 13, 14}}});
  EXPECT_EQ(fake.faced, std::vector<uint32_t>{40});
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_VENDOR, {12, 40, 0, 1, 11, 12, 0}},
                                             {UI_MSG_CHAR_VENDOR, {12, 40, 0, 0, 13, 14, 0}}}));

  // Kinds other than 12 and 13 of message 206 say nothing and keep the
  // flag for the next record.
  fake.notes.clear();
  RecvAll({{197, {41}}, {206, {14, 1, 2, 3}}, {206, {12, 1, 2, 3}}, {206, {13, 4, 5, 6}},
           {196, {4, 77}}, {202, {5, 9}}, {199, {5, 8}}, {205, {5}}, {207, {1, 2}},
           {248, {3, 4}}, {214, {}}});
  // For kind 13 the last word of message 206, here 6, is replaced by 0. The notices after the
  // vendor records have no head and so carry no agent.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{
                            {UI_MSG_CHAR_VENDOR, {12, 41, 0, 1, 1, 2, 3}},
                            {UI_MSG_CHAR_VENDOR, {13, 41, 0, 0, 4, 5, 0}},
                            {UI_MSG_CHAR_VENDOR, {4, 41, 77, 0}},
                            {UI_MSG_CHAR_VENDOR, {5, 41, 0, 0, 9, 0, 0}},
                            {UI_MSG_CHAR_VENDOR_OPEN, {5, 8}},
                            {UI_MSG_CHAR_VENDOR_CLOSE, {5}},
                            {UI_MSG_CHAR_ITEM_UNLOCK_VALUES, {15, 1, 2}},
                            {UI_MSG_CHAR_TRADE_VALUES, {3, 4}},
                            {UI_MSG_CHAR_SKILL_CAPTURE, {}},
                        }));
  // A number outside the switch returns false, which tells the caller that the message was not
  // taken.
  EXPECT_FALSE(Recv({249, {41}}));

  // The client's own host: without a controlled character nobody turns,
  // and the agent is still taken.
  CharCliVendorSetHost(nullptr);
  EXPECT_TRUE(Recv({197, {42}}));
  CharCliVendorSetHost(&HOST);
  fake.notes.clear();
  RecvAll({{202, {5, 1}}});
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_VENDOR, {5, 42, 0, 1, 1, 0, 0}}}));
}

TEST_F(CharCliVendorTest, TextListSplitsOffTheFirstWord) {
  // Of the words 9, 1, 2 the record gets 9 as its first word and a list of the other two, so the
  // flattened note ends in 2, 1, 2, 9.
  RecvAll({{197, {40}}, {132, {3, 9, 1, 2}}});
  EXPECT_TRUE(Recv({198, {2}}, u"token"));
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{
                            {UI_MSG_CHAR_VENDOR, {2, 40, 0, 1, FloatBits(1.0f), 2, 1, 2, 9}}}));
  EXPECT_EQ(fake.texts, std::vector<std::string>{"token"});
  EXPECT_EQ(Count(0), 0u);

  // Message 200 needs its three leading words plus all sixteen others, whatever its count says.
  // Here the kind is 4, the head's value 5 and the count 2.
  std::vector<uint32_t> words(3 + CHAR_VENDOR_WORDS, 0);
  words[0] = 4;
  words[1] = 5;
  words[2] = 2;
  words[3] = 70;
  words[4] = 71;
  fake.notes.clear();
  RecvAll({{200, words}});
  std::vector<uint32_t> expected = {4, 40, 5, 0, 2, 70, 71};
  // The note has 21 words: four of the head, the count and sixteen words, of which resize fills
  // the last fourteen with 0.
  expected.resize(5 + CHAR_VENDOR_WORDS);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_VENDOR, expected}}));
}

// Nothing in a record names the message that made it, so a page reads it
// in the shape of its kind: a kind that comes in another shape is dropped
// before a page could read past it. Kinds whose pages read only the head
// come in any shape.
TEST_F(CharCliVendorTest, KindsComeOnlyInTheShapeTheirPageReads) {
  const uint32_t f = FloatBits(1.0f);
  struct Case {
    Msg msg;
    bool passes;
  };
  // Kind 1 reads a float list, so message 203 passes and the bare head of 196 does not. Kind 11
  // reads the head alone and takes the values of 201. Kinds 17 and 400 lie past the shape table
  // and pass in any shape.
  const Case cases[] = {
      {{203, {1, f}}, true},       {{196, {1, 5}}, false},    {{201, {1, 2, 3}}, false},
      {{203, {3, f}}, true},       {{202, {3, 9}}, false},    {{198, {2}}, true},
      {{203, {2, f}}, false},      {{196, {2, 5}}, false},    {{201, {5, 1, 2}}, true},
      {{202, {6, 1}}, true},       {{196, {5, 1}}, false},    {{203, {6, f}}, false},
      {{204, {10}}, true},         {{196, {10, 0}}, false},   {{201, {10, 1, 2}}, false},
      {{203, {10, f}}, false},     {{206, {12, 1, 2, 3}}, true}, {{201, {13, 4, 1}}, true},
      {{196, {12, 0}}, false},     {{203, {13, f}}, false},   {{196, {11, 0}}, true},
      {{201, {11, 1, 2}}, true},   {{203, {8, f}}, true},     {{196, {16, 0}}, true},
      {{203, {17, f}}, true},      {{196, {400, 0}}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "message " << c.msg.id << " kind " << c.msg.values[0]);
    fake.notes.clear();
    // Each text list needs its first word, and each pair or float list is
    // fed a word, so the shapes carry lists where they have them.
    RecvAll({{132, {1, 7}}});
    // The text goes along with each message, but only 198 reads it.
    EXPECT_TRUE(Recv(c.msg, u"t"));
    EXPECT_EQ(fake.notes.size(), c.passes ? 1u : 0u);
    const std::vector<std::string> lines = log.Take();
    EXPECT_EQ(lines.size(), c.passes ? 0u : 1u);
    if (!c.passes && !lines.empty()) {
      EXPECT_NE(lines[0].find("ignored"), std::string::npos) << lines[0];
    }
    // Messages such as 196 and 201 leave list A alone, so without the reset the word fed above
    // would carry over into the next case.
    CharCliReset();
  }
}

TEST_F(CharCliVendorTest, HeroOffersPassThrough) {
  // The message is kind 3 and count 2, followed by two offers of thirty words. The words run from
  // 100 to 159, so a word copied from the wrong place would show.
  std::vector<uint32_t> values = {3, 2};
  for (uint32_t i = 0; i < 2 * CHAR_HERO_OFFER_WORDS; ++i)
    values.push_back(100 + i);
  RecvAll({{120, values}});
  ASSERT_EQ(fake.notes.size(), 1u);
  EXPECT_EQ(fake.notes[0].message, UI_MSG_CHAR_HERO_OFFERS);
  // The flattened notice has the same order as the message, kind, count, then the offers, so it
  // can be compared with the input directly.
  EXPECT_EQ(fake.notes[0].words, values);
}

TEST_F(CharCliVendorTest, BrokenListsAreLoggedAndDropped) {
  struct Case {
    const char *name;
    std::vector<Msg> msgs;
    const char *line;
    uint32_t countA, countB;  // what is left
  };
  // A bad count drops its whole message: after {1, 7} the piece {3, 1, 2} counts three words but
  // brings two, so list A keeps just the 7. The offer case counts one offer, which needs thirty
  // words, and only one follows.
  const Case cases[] = {
      {"text list without a first word",
       {{198, {6}}},
       "CharCliVendorTextList(kind 6): context->accumIntList[0].Count() >= 1 failed, ignored",
       0,
       0},
      {"trade lists that do not pair up", {{132, {2, 1, 2}}, {217, {1, 30}}, {134, {3}}},
       "CharCliTradeList(kind 3): context->accumIntList[0].Count() == "
       "context->accumIntList[1].Count() failed (2, 1), ignored",
       0, 0},
      {"more words counted than sent", {{132, {1, 7}}, {132, {3, 1, 2}}},
       "CharCliVendorRecv(message 132): 2 values for a count of 3, ignored", 1, 0},
      {"more offers counted than sent", {{120, {3, 1, 5}}},
       "CharCliHeroUnlockOffers(kind 3, count 1): 3 values, ignored", 0, 0},
      {"vendor words past sixteen", {{200, std::vector<uint32_t>(3 + CHAR_VENDOR_WORDS, 17)}},
       "CharCliVendorWords(kind 17, count 17): count out of range, ignored", 0, 0},
      {"a message without its fields", {{201, {3, 1}}},
       "CharCliVendorRecv(message 201): 2 values, ignored", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecvAll(c.msgs);
    EXPECT_EQ(log.Take(), std::vector<std::string>{c.line});
    EXPECT_EQ(Count(0), c.countA);
    EXPECT_EQ(Count(1), c.countB);
    // One case leaves a word in list A, and the later cases expect both lists empty.
    CharCliReset();
  }
  // The notes are not cleared between cases, so this covers the whole table.
  EXPECT_TRUE(fake.notes.empty());
}

TEST_F(CharCliVendorTest, ListsStopGrowingWithoutAClosingMessage) {
  // A piece is its count, 16, followed by sixteen values. The limit of 65536 words is a multiple
  // of that, so 4096 pieces fill list B exactly without a log line.
  std::vector<uint32_t> piece(1 + CHAR_VENDOR_WORDS, 1);
  piece[0] = CHAR_VENDOR_WORDS;
  for (uint32_t i = 0; i < CHAR_MAX_VENDOR_LIST_WORDS / CHAR_VENDOR_WORDS; ++i)
    ASSERT_TRUE(Recv({250, piece}));
  EXPECT_EQ(Count(1), CHAR_MAX_VENDOR_LIST_WORDS);
  EXPECT_TRUE(log.Take().empty());
  // No room is left, so this piece is dropped whole and the list keeps its length.
  RecvAll({{250, piece}});
  EXPECT_EQ(Count(1), CHAR_MAX_VENDOR_LIST_WORDS);
  EXPECT_EQ(log.Take(),
            std::vector<std::string>{
                "CharCliVendorRecv(message 250): list 1 holds 65536 words, 16 more dropped"});
  // The reset empties both lists.
  CharCliReset();
  EXPECT_EQ(Count(1), 0u);
}

}  // namespace
