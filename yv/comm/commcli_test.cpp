// The comm client's ring of sent lines, its forwards and the coded texts it
// puts on the chat windows, with the game and login sends and the UI
// recorded; the wire bytes are compared with Python's struct.pack.
#include "yv/comm/commcli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "testing/python.h"
#include "yv/mission/cli/mcserver_test.h"
#include "yv/net/cli/gcapi_internal.h"
#include "yv/net/cli/gcauthcmd.h"
#include "yv/net/cli/gcconn.h"

namespace {

// Holds a copy of the text, because the client passes a pointer to a stack buffer that is gone
// once the send returns.
struct Sent {
  uint32_t target;
  std::u16string text;
};

struct Fake {
  std::vector<Sent> game;
  std::vector<std::u16string> login;
  std::vector<std::pair<uint32_t, std::u16string>> shown;
  std::vector<std::u16string> names;  // coded display names by player id
};
// The services are plain function pointers and cannot capture the fixture, so they reach the
// running test's record through this pointer. It is set in SetUp and cleared in TearDown.
Fake *s_fake;

const CommCliServices FAKE = {
    [](const MsgFieldValue *fields, uint32_t count) {
      // A failed ASSERT returns from the lambda, so the count is checked before the three fields
      // are read.
      ASSERT_EQ(count, 3u);
      ASSERT_EQ(fields[0], (MsgFieldValue)COMM_SEND_TEXT);
      s_fake->game.push_back({(uint32_t)fields[1], (const char16_t *)fields[2]});
    },
    [](const char16_t *text) { s_fake->login.push_back(text); },
    [](uint32_t message, const void *payload) {
      ASSERT_EQ(message, (uint32_t)UI_MSG_COMM_CODED_TEXT);
      const CommCliCodedText *notice = (const CommCliCodedText *)payload;
      s_fake->shown.push_back({notice->commType, notice->text});
    },
    [](uint32_t playerId) -> const char16_t * {
      // An id past the end of the names gives null, which is how a test plays a player without a
      // display name.
      return playerId < s_fake->names.size() ? s_fake->names[playerId].c_str() : nullptr;
    },
};

// Line(0) is "line a" and Line(16) is "line q", so each line of the ring test has a text of its
// own.
std::u16string Line(uint32_t n) {
  return u"line " + std::u16string(1, (char16_t)(u'a' + n));
}

// The ring and the services are module globals that outlive a test, so the ring is emptied both
// before and after each one and the defaults are put back at the end.
class CommCliTest : public testing::Test {
protected:
  void SetUp() override {
    s_fake = &m_fake;
    CommCliSetServices(&FAKE);
    CommCliReset();
  }
  void TearDown() override {
    CommCliReset();
    CommCliSetServices(nullptr);
    s_fake = nullptr;
  }
  // Calls the handler directly with a hand-made record, without a channel: the message id in the
  // first four bytes, the slot in the next four, both little-endian.
  static void Forward(uint32_t slot) {
    uint8_t record[8];
    BytePutLe32(record, COMM_RECV_FORWARD);
    BytePutLe32(record + 4, slot);
    EXPECT_EQ(CommCliForwardText(record, nullptr), 1u);
  }
  Fake m_fake;
};

TEST_F(CommCliTest, TheRingKeepsTheLastSixteenLines) {
  for (uint32_t i = 0; i < 17; ++i)
    CommCliSendText(Line(i).c_str(), i);
  ASSERT_EQ(m_fake.game.size(), 17u);
  EXPECT_EQ(m_fake.game[16].text, Line(16));
  EXPECT_EQ(m_fake.game[16].target, 16u);

  // The 17th line took slot 0; the others keep theirs, and stay after a
  // forward.
  Forward(0);
  Forward(1);
  Forward(0);
  EXPECT_EQ(m_fake.login, (std::vector<std::u16string>{Line(16), Line(1), Line(16)}));

  // No slot 16; after a reset every slot is empty and the next line takes
  // slot 0.
  m_fake.login.clear();
  // 16 is the first slot out of range and 0xffffffff the largest; neither may forward anything.
  Forward(16);
  Forward(0xffffffff);
  CommCliReset();
  Forward(0);
  Forward(5);
  EXPECT_TRUE(m_fake.login.empty());
  CommCliSendText(u"after reset", 0);
  Forward(0);
  // Slot 1 held a line before the reset, so this would add a second forward if the reset had left
  // it.
  Forward(1);
  EXPECT_EQ(m_fake.login, (std::vector<std::u16string>{u"after reset"}));
}

TEST_F(CommCliTest, ShutdownEmptiesTheSlotsButKeepsTheNextOne) {
  CommCliSendText(u"one", 0);
  CommCliSendText(u"two", 0);
  CommCliShutdown();
  Forward(0);
  Forward(1);
  EXPECT_TRUE(m_fake.login.empty());
  CommCliSendText(u"three", 0);
  Forward(0);
  // Slot 2 and not 0 holds the new line: two lines were sent before the shutdown, and the position
  // survives it.
  Forward(2);
  EXPECT_EQ(m_fake.login, (std::vector<std::u16string>{u"three"}));
}

TEST_F(CommCliTest, ALongLineIsCutOnTheWireButKeptWhole) {
  std::u16string line;
  for (uint32_t i = 0; i < 200; ++i)
    line += (char16_t)(u'A' + i % 26);
  CommCliSendText(line.c_str(), 7);
  ASSERT_EQ(m_fake.game.size(), 1u);
  EXPECT_EQ(m_fake.game[0].text, line.substr(0, COMM_TEXT_MAX_CHARS));
  Forward(0);
  ASSERT_EQ(m_fake.login.size(), 1u);
  EXPECT_EQ(m_fake.login[0], line);
}

TEST_F(CommCliTest, StatusCodesHaveTheirTexts) {
  // Besides the whole table, the cases try codes without a text: the neighbours 1, 3, 119 and 230
  // of listed codes, and both ends of the range.
  const struct {
    uint32_t code, textId;
  } cases[] = {
      {2, 1646},  {118, 1646}, {23, 501},   {28, 715},   {31, 1275},  {36, 499},
      {37, 500},  {44, 1268},  {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918},
      {65, 1924}, {91, 502},   {117, 1919}, {123, 1294}, {231, 83574}, {0, 0},
      {1, 0},     {3, 0},      {119, 0},    {230, 0},    {0xffffffff, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.code);
    EXPECT_EQ(CommCliGetCodeTextId(k.code), k.textId);
  }
}

class CommCliTextTest : public CommCliTest {
protected:
  void SetUp() override {
    CommCliTest::SetUp();
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
  }
  // Undoes SetUp in reverse order; the text scratch is reset while the property context is still
  // set.
  void TearDown() override {
    TextResetScratch();
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    CommCliTest::TearDown();
  }
  PropContext *m_context = nullptr;
};

TEST_F(CommCliTextTest, PlayerIdsBecomeTheirDisplayNames) {
  // The index is the player id: player 1 is Thistle and player 3 is Bramble. Each name is itself a
  // coded text, as the display name service returns it.
  m_fake.names = {u"", TextEncodeIdArgs(1000, 7, u"Thistle", 0), u"",
                  TextEncodeIdArgs(1000, 7, u"Bramble", 0)};
  // The arguments are pairs of kind and value ended by 0. Kind 1 with 44 must pass unchanged,
  // while kinds 13 and 15 with players 1 and 3 must come back as kinds 10 and 12 carrying the
  // coded names.
  const std::u16string coded =
      TextEncodeIdArgs(2000, 1, 44u, 13, 1u, 15, 3u, 0);
  const std::u16string expect = TextEncodeIdArgs(2000, 1, 44u, 10, m_fake.names[1].c_str(), 12,
                                                 m_fake.names[3].c_str(), 0);
  CommCliDisplayCodedText(4, coded.c_str());
  // A player without a display name is shown as an empty literal.
  CommCliDisplayCodedText(10, TextEncodeIdArgs(2001, 14, 9u, 0));
  ASSERT_EQ(m_fake.shown.size(), 2u);
  EXPECT_EQ(m_fake.shown[0].first, 4u);
  EXPECT_EQ(m_fake.shown[0].second, expect);
  EXPECT_EQ(m_fake.shown[1].first, 10u);
  // Player 9 is past the four names, so the lookup gives null and kind 14 becomes kind 8 with an
  // empty string.
  EXPECT_EQ(m_fake.shown[1].second, std::u16string(TextEncodeIdArgs(2001, 8, u"", 0)));
}

TEST_F(CommCliTextTest, AMalformedCodedTextIsDroppedUnshown) {
  // One text that fails validation and, below, a null pointer: neither may reach the broadcast.
  const char16_t broken[] = {WORD_VALUE_BASE + 5, WORD_VALUE_BASE + 13, 0};
  CommCliDisplayCodedText(1, broken);
  CommCliDisplayCodedText(1, nullptr);
  EXPECT_TRUE(m_fake.shown.empty());
}

// What the default services put on the wire: the game connection's message
// 99 and the login connection's message 17, each with its field's limit.
TEST_F(CommCliTest, WireBytesOfTheLineAndItsForward) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  std::u16string line;
  // 300 units exceed both limits, 137 for the game message and 255 for the login one. The
  // characters run from 0x3040 to 0x308f, so both bytes of every unit are non-zero and a lost high
  // byte would show.
  for (uint32_t i = 0; i < 300; ++i)
    line += (char16_t)(0x3040 + i % 80);
  CommCliSendText(line.c_str(), 0x01020304);
  ASSERT_EQ(m_fake.game.size(), 1u);
  const MsgFieldValue game[] = {COMM_SEND_TEXT, m_fake.game[0].target,
                                (MsgFieldValue)m_fake.game[0].text.c_str()};
  const std::string gameBytes = EncodeHex(GC_PROTOCOL_GAME, game, 3);

  // The default forward goes through the login client's cut.
  GcTestArchive();  // the login tables read it
  GcAuthRegister();
  static std::string s_login;
  s_login.clear();
  static const GcApiBinding *s_previous;
  // Copies the current binding and replaces just the two login calls. The message is encoded
  // inside authSend, while the pointers in its fields still hold.
  static const GcApiBinding binding = [] {
    GcApiBinding b = *GcApiGetBinding();
    b.authStatus = [](uint32_t *session) {
      *session = 1;
      return 0;
    };
    b.authSend = [](const MsgFieldValue *msg, uint32_t count) {
      s_login = EncodeHex(GC_PROTOCOL_AUTH, msg, count);
      return true;
    };
    return b;
  }();
  s_previous = GcApiSetBinding(&binding);
  // The first call installs the defaults; the second puts the fake back and returns the defaults
  // it replaced, whose login send is then the only real entry in the mixed table.
  CommCliSetServices(nullptr);
  const CommCliServices *defaults = CommCliSetServices(&FAKE);
  CommCliServices services = FAKE;
  services.sendLoginText = defaults->sendLoginText;
  CommCliSetServices(&services);
  Forward(0);
  GcApiSetBinding(s_previous);
  GcAuthUnregister();

  // The counts are in units, not bytes. The game message is 2 + 4 + 2 bytes of header and 137 * 2
  // = 274 of text, 282 in all; the login message is 4 + 510 = 514 bytes.
  std::vector<std::string> expect = PythonRun(
      "import struct\n"
      "line = ''.join(chr(0x3040 + i % 80) for i in range(300))\n"
      "print((struct.pack('<HIH', 99 | 0x8000, 0x01020304, 137) + "
      "line[:137].encode('utf-16-le')).hex())\n"
      "print((struct.pack('<HH', 17 | 0x8000, 255) + line[:255].encode('utf-16-le')).hex())\n");
  ASSERT_EQ(expect.size(), 2u);
  EXPECT_EQ(gameBytes, expect[0]);
  EXPECT_EQ(s_login, expect[1]);
}

}  // namespace
