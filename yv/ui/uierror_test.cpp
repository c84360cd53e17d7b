/*
 * Checks the error texts and boxes against coded strings that the tests encode themselves with the
 * text module. The text tests run under a property context of their own, while the box tests use
 * the shell fixture and a parent frame that records the notifications it gets. Texts are compared
 * as copied strings, so two encodings match by content and not by pointer. The box tests read text
 * and styles back through the frame, and press a button by sending the dialog's notification from
 * child 0.
 */
#include "yv/ui/uierror.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/text/text.h"
#include "testing/python.h"
#include "yv/ui/uistatefake_test.h"

namespace {

// Null becomes a visible word, so a missing text shows up as a mismatch and not as a crash.
std::u16string S(const char16_t *text) {
  return text ? std::u16string(text) : std::u16string(u"(null)");
}

class UiErrorTextTest : public testing::Test {
protected:
  void SetUp() override {
    m_prop = PropContextCreate(0);
    PropContextSet(m_prop);
  }
  void TearDown() override {
    // The context is taken out of use before it is destroyed, so it is never current after its
    // end.
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
  }
  PropContext *m_prop = nullptr;
};

TEST_F(UiErrorTextTest, CodeTextsAndTheirFallback) {
  // 0, 1 and 999 have no row and get 1272. Code 128 checks that only the outer id comes back.
  const uint32_t CASES[][2] = {{5, 1258}, {3, 1262}, {241, 1262}, {186, 47358}, {247, 99707},
                               {0, 1272}, {1, 1272}, {999, 1272}, {128, 81872}};
  for (const auto &c : CASES)
    EXPECT_EQ(UiErrorGetCodeTextId(c[0]), c[1]) << c[0];
  EXPECT_EQ(S(UiErrorGetCodeText(167)), S(TextEncodeIdArgs(31413, 10, TextEncodeId(31412), 0)));
}

TEST_F(UiErrorTextTest, RestrictionsOfAYearOrMoreArePermanent) {
  // Covers both sides of the limit: 525540 minutes is 8759 hours, and one minute more rounds up to
  // 8760. 61 minutes with the unlisted type 99 gives 2 hours in text 1323, and 0xFFFFFFFF checks
  // that rounding up does not wrap.
  const struct {
    uint32_t minutes, type;
    const char16_t *expected;
  } CASES[] = {
      {0, 1, TextEncodeId(1271)},
      {1, 1, TextEncodeIdArgs(1319, 1, 1u, 0)},
      {61, 99, TextEncodeIdArgs(1323, 1, 2u, 0)},
      {525540, 5, TextEncodeIdArgs(1318, 1, 8759u, 0)},
      {525541, 5, TextEncodeId(1309)},
      {525541, 99, TextEncodeId(1310)},
      {0xFFFFFFFF, 4, TextEncodeId(1315)},
      {120, 25, TextEncodeIdArgs(79423, 10, TextEncodeId(81877), 1, 2u, 0)},
  };
  for (const auto &c : CASES)
    EXPECT_EQ(S(UiErrorGetDurationText(c.minutes, c.type)), S(c.expected)) << c.minutes;
}

TEST_F(UiErrorTextTest, StoreSubCodesFollowTheirRuns) {
  // Tries run ends and gaps: 1346 is 81466 + 6 = 81472, while 1033, 1050 and 1176 fall between
  // runs and 1347 lies past the last.
  const uint32_t CASES[][2] = {{1001, 39379}, {1008, 39386}, {1009, 39388}, {1022, 38529},
                               {1131, 38529}, {1346, 81472}, {1033, 0},     {1050, 0},
                               {1176, 0},     {1347, 0},     {0, 0},        {1205, 81340}};
  for (const auto &c : CASES)
    EXPECT_EQ(UiErrorGetSubCodeTextId(c[0]), c[1]) << c[0];
  UiErrorReply reply = {};
  reply.code = 175;
  reply.subCode = 1001;
  uint32_t shown = 0;
  EXPECT_EQ(S(UiErrorGetReplyText(59, reply, &shown)), S(TextEncodeId(39379)));
  EXPECT_EQ(shown, 1751001u);
  // A sub-code without an entry falls back to the code's text.
  reply.subCode = 1033;
  EXPECT_EQ(S(UiErrorGetReplyText(55, reply, &shown)), S(TextEncodeId(1272)));
  EXPECT_EQ(shown, 1751033u);
}

TEST_F(UiErrorTextTest, DiagnosticSuffixMatchesPrintf) {
  char16_t out[64];
  // Python's own formatting serves as an independent reference for signs and line breaks.
  UiErrorFormatDiagnostic(out, -1, 2, 3, -4);
  std::vector<std::string> lines =
      PythonRun("print(('\\n\\n[%d:%u:%u:%d]' % (-1, 2, 3, -4)).encode().hex())");
  ASSERT_EQ(lines.size(), 1u);
  std::vector<uint8_t> expected = FromHex(lines[0]);
  EXPECT_EQ(std::u16string(out), std::u16string(expected.begin(), expected.end()));
  // The limits of the 16-bit arguments give the longest possible suffix.
  UiErrorFormatDiagnostic(out, -32768, 65535, 65535, -32768);
  EXPECT_EQ(std::u16string(out), u"\n\n[-32768:65535:65535:-32768]");

  UiErrorReply reply = {};
  reply.code = 5;
  uint32_t shown = 0;
  // diag0 is still 0 here, so no suffix is added until it becomes -1 below.
  EXPECT_EQ(S(UiErrorGetReplyText(14, reply, &shown)), S(TextEncodeId(1258)));
  reply.diag0 = -1;
  reply.diag1 = 2;
  reply.diag2 = 3;
  reply.diag3 = -4;
  UiErrorFormatDiagnostic(out, -1, 2, 3, -4);
  EXPECT_EQ(S(UiErrorGetReplyText(14, reply, &shown)),
            S(TextConcatCoded(TextEncodeId(1258), TextEncodeIdArgs(8, 7, out, 0))));
}

TEST_F(UiErrorTextTest, ReplyTextsAppendTheServerAddress) {
  UiErrorReply reply = {};
  reply.code = 68;
  // Family 2, port 0x17E0 = 6112 in network order, then 10.1.2.3. The other 16 bytes of the
  // reply's address stay zero.
  const uint8_t ADDRESS[8] = {2, 0, 0x17, 0xE0, 10, 1, 2, 3};
  memcpy(reply.address, ADDRESS, sizeof ADDRESS);
  uint32_t shown = 0;
  // Kind 18 shows no address; kind 30 does.
  EXPECT_EQ(S(UiErrorGetReplyText(18, reply, &shown)), S(TextEncodeId(1269)));
  std::u16string address = S(TextEncodeIdArgs(8, 7, u"10.1.2.3:6112", 0));
  reply.code = 999;
  EXPECT_EQ(S(UiErrorGetReplyText(30, reply, &shown)),
            S(TextEncodeIdArgs(1241, 10, TextEncodeId(1272), 11, address.c_str(), 0)));
  // A territory text that used the address does not get it twice.
  reply.code = 8;
  // The expected string names territory 0 by text 2576 and carries the address as parameter 11.
  reply.territory = 0;
  const char16_t *text = UiErrorGetReplyText(14, reply, &shown);
  EXPECT_EQ(S(text).find(u"1241"), std::u16string::npos);
  EXPECT_EQ(S(text), S(TextEncodeIdArgs(1296, 10, TextEncodeId(2576), 11, address.c_str(), 12,
                                        TextEncodeId(17), 0)));
}

// A reply's own string is a name another player chose: the box shows markup,
// so tags in it are quoted to be shown as they stand, and control
// characters, which would break the literal argument, become spaces.
TEST_F(UiErrorTextTest, ReplyStringsAreMadeSafeLiterals) {
  // The number in the quote tag is the length of the text after it: 3 for the first case, 14 for
  // the second. The first input is written as two literals because b is a hex digit and would
  // otherwise become part of the escape.
  struct Case {
    const char16_t *text, *literal;
  } cases[] = {
      {u"a\x01" u"b", u"<quote=3>a b"},
      {u"<a=1>Click</a>", u"<quote=14><a=1>Click</a>"},
      {u"<c=#ff0000>Red", u"<quote=14><c=#ff0000>Red"},
      {u"Bad<img=0", u"<quote=9>Bad<img=0"},
      {u"&lt;b&gt;", u"<quote=9>&lt;b&gt;"},
  };
  for (const Case &c : cases) {
    UiErrorReply reply = {};
    reply.code = 21;
    reply.text = c.text;
    uint32_t shown = 0;
    EXPECT_EQ(S(UiErrorGetReplyText(18, reply, &shown)), S(TextEncodeIdArgs(1277, 7, c.literal, 0)));
  }
}

TEST_F(UiErrorTextTest, ShownCodeNeedsAPlace) {
  UiErrorReply reply = {};
  // The pattern is the message of the assertion on a null shownCode.
  EXPECT_DEATH(UiErrorGetReplyText(14, reply, nullptr), "errorCode");
}

// ---------------------------------------------------------------------------
// Boxes

class UiErrorBoxTest : public ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
    s_notices.clear();
  }
  void TearDown() override {
    FrameDestroy(m_parent);
    ShellTest::TearDown();
  }
  static int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    // Keeps only notifications from FRAME_NOTIFY_EX upwards, which lets the 6 and 7 of the error
    // boxes through.
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
        ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX)
      s_notices.push_back(((const FrameNotifyRec *)param)->notifyId);
    return FrameDefProc(hdr, param, extra);
  }
  // Static because ParentProc is a plain frame callback with no pointer to the fixture. SetUp
  // clears it so that notices don't carry over between tests.
  static inline std::vector<uint32_t> s_notices;
  uint32_t m_parent = 0;
};

TEST_F(UiErrorBoxTest, CodeBoxesCarryTheThreeDigitNumber) {
  uint32_t box = UiErrorBoxShowCode(m_parent, 4, 5);
  ASSERT_TRUE(box);
  EXPECT_EQ(FrameGetCode(box), 4);
  // The mask includes 0x2000, so this also checks that code 5 leaves BOX_STYLE_SECOND off; code
  // 227 below must set it.
  EXPECT_EQ(FrameTestStyles(box, 0xFFFFFFFF) & 0x20A0, 0xA0u);
  EXPECT_EQ(S(UiErrorBoxGetText(box)),
            S(TextEncodeIdArgs(1240, 10, TextEncodeId(1258), 8, u"005", 0)));
  EXPECT_TRUE(FrameGetChild(box, 0));
  uint32_t wide = UiErrorBoxShowCode(m_parent, 5, 227);
  EXPECT_EQ(FrameTestStyles(wide, 0x20A0), 0x20A0u);
  UiErrorReply reply = {};
  reply.code = 175;
  reply.subCode = 1001;
  // Checks that a seven-digit number reaches the box whole.
  uint32_t store = UiErrorBoxCreateForError(m_parent, 6, 59, reply);
  EXPECT_EQ(S(UiErrorBoxGetText(store)),
            S(TextEncodeIdArgs(1240, 10, TextEncodeId(39379), 8, u"1751001", 0)));
}

TEST_F(UiErrorBoxTest, OkClosesTheBoxAndTellsTheParent) {
  uint32_t box = UiErrorBoxShowCode(m_parent, 4, 7);
  uint32_t msg = FrameGetChild(box, 0);
  // Sent from the dialog itself, so it takes the same way through UiErrorBoxProc as a press of OK.
  FrameNotifyParent(msg, DLG_MSG_NOTIFY_OK, nullptr, nullptr);
  Step(16);
  EXPECT_EQ(s_notices, (std::vector<uint32_t>{UI_ERROR_NOTIFY_CLOSED}));
  EXPECT_FALSE(FrameIsValid(box));
  // Code 104 makes a choice box, whose OK reports 7 where the plain box above reported 6.
  uint32_t choice = UiErrorBoxShowCode(m_parent, 4, 104);
  FrameNotifyParent(FrameGetChild(choice, 0), DLG_MSG_NOTIFY_OK, nullptr, nullptr);
  Step(16);
  EXPECT_EQ(s_notices.back(), (uint32_t)UI_ERROR_NOTIFY_FIRST);
}

TEST_F(UiErrorBoxTest, MalformedServerTextIsDroppedWithALogLine) {
  const char16_t BROKEN[] = {0x0102, 0x8000, 0};
  // Makes sure the sample really is malformed, as the checks below would otherwise prove nothing.
  ASSERT_FALSE(TextValidateCoded(BROKEN));
  EXPECT_EQ(UiErrorBoxCreate(m_parent, 4, BROKEN, false, false), 0u);
  // Code 9 has no special box, so its text does reach the validation.
  EXPECT_EQ(UiErrorBoxCreateForCode(m_parent, 4, BROKEN, 9), 0u);
  EXPECT_FALSE(FrameGetChild(m_parent, 4));
  // With firstFlag alone the style is 0x1000 | 0xA0 = 0x10A0, and the mask shows that 0x2000 stays
  // clear.
  uint32_t box = UiErrorBoxCreate(m_parent, 4, TextEncodeId(1262), true, false);
  EXPECT_EQ(FrameTestStyles(box, 0x30A0), 0x10A0u);
}

}  // namespace
