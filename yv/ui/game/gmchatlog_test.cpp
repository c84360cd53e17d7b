/*
 * Checks the chat log from two sides: the text rewriting on plain strings, and the whole control
 * in a frame tree. The rewrite tests call the functions directly with a small host. The control
 * tests go through a fixture that installs its own services, creates the log, broadcasts chat
 * messages and reads back list codes, shown flags, opacity and text. Decoding is queued, so a test
 * settles the fixture before it reads decoded text. Service lambdas and the catching frame
 * procedure keep what they record in file-scope variables, which are reset before use.
 */
#include "yv/ui/game/gmchatlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchat.h"
#include "yv/chat/chat.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmchatwin.h"

namespace {

// ---------------------------------------------------------------------------
// Rewriting

const char16_t *Disclaimer(uint32_t type, void *) { return type ? u"E" : u"D"; }

// Answers 5 for a code it does not know, which the rewrite takes as no template type, so the scan
// stops at that group, as the "bad" case below shows.
uint32_t CodeType(const char16_t *code) {
  std::u16string c = code;
  return c == u"CODE" ? 0 : c == u"GEAR" ? 1 : 5;
}

// The null after CodeType is the filter, so text passes through unchanged unless a test sets
// host.filter itself.
GmChatRewriteHost Host(uint32_t comm) {
  return {comm, GmChatGetCommColor(comm), CodeType, nullptr, Disclaimer, nullptr};
}

TEST(GmChatLogRewrite, QuotesEveryRunAndLinksTemplates) {
  // "My Build" is 8 units, hence quote=8. The brackets and the name are separate runs of the same
  // link id, since their colours differ.
  const std::u16string LINK = u"<a=2 color=@Quest>[D</a><a=2 color=4292927712><quote=8>My Build"
                              u"</a><a=2 color=@Quest>]</a>";
  const struct {
    uint32_t comm;
    // The input is a line already decoded from its template: "S" is what precedes the marker, and
    // what follows it is the message.
    std::u16string in, out;
    uint32_t links;
  } CASES[] = {
      {11, u"S<quote>a<p>b<p>c", u"S<quote=1>a<quote=1>b<quote=1>c", 0},
      {0, u"S<quote>x [My Build;CODE] y", u"S<quote=2>x " + LINK + u"<quote=2> y", 1},
      {3, u"S<quote>x [My Build;CODE] y", u"S<quote>x [My Build;CODE] y", 0},
      {12, u"S<quote>x [My Build;CODE] y", u"S<quote>x [My Build;CODE] y", 0},
      // Empty name or code, or a code of no template, ends the scan.
      {0, u"S<quote>[;c] [My Build;CODE]", u"S<quote=20>[;c] [My Build;CODE]", 0},
      {0, u"S<quote>[a;] [My Build;CODE]", u"S<quote=20>[a;] [My Build;CODE]", 0},
      {0, u"S<quote>[a;bad] [My Build;CODE]", u"S<quote=23>[a;bad] [My Build;CODE]", 0},
      {0, u"S<quote>[n;GEAR][m;CODE]",
       u"S<quote=0><a=2 color=@Quest>[E</a><a=2 color=4292927712><quote=1>n</a>"
       u"<a=2 color=@Quest>]</a><quote=0><a=3 color=@Quest>[D</a>"
       u"<a=3 color=4292927712><quote=1>m</a><a=3 color=@Quest>]</a>",
       2},
      {0, u"no marker [My Build;CODE]", u"no marker [My Build;CODE]", 0},
      // What a player types is never markup: tags, counts and markers
      // inside the message stay in counted runs.
      {0, u"S<quote></a><a=1>x<quote=9999>", u"S<quote=22></a><a=1>x<quote=9999>", 0},
      {0, u"S<quote=7><quote>A<quote>[<a=1>;CODE]",
       u"S<quote=7><quote>A<quote=0><a=2 color=@Quest>[D</a><a=2 color=4292927712><quote=5>"
       u"<a=1></a><a=2 color=@Quest>]</a>",
       1},
      {11, u"S<quote>a<p", u"S<quote=3>a<p", 0},
      {11, u"S<quote><p>", u"S<quote=0>", 0},
      // Counts are UTF-16 units: a character outside the basic plane is two.
      {0, u"S<quote>\U0001F600<a=1>", u"S<quote=7>\U0001F600<a=1>", 0},
  };
  // Comm 11 goes through two passes: the paragraph split leaves "<quote=1>a<quote=1>b<quote>c",
  // and the template pass then counts the last run. Comms 3 and 12 skip the template pass, so
  // their plain marker stays.
  for (const auto &c : CASES) {
    // Narrowing each unit to a char is good enough here, as the string only labels a failure.
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    std::u16string text = c.in;
    // A stale record is put in first, so that the cases expecting no links fail unless the rewrite
    // clears the vector, even for the comms it otherwise leaves alone.
    std::vector<GmChatLogLink> links = {{9, u"old", u"old", 0}};
    GmChatLogRewrite(&text, Host(c.comm), &links);
    EXPECT_EQ(text, c.out);
    EXPECT_EQ(links.size(), c.links);
  }
  // Called alone, the split leaves the last paragraph behind a plain marker, which is how the
  // template pass finds where to go on.
  std::u16string paragraphs = u"S<quote>a<p>b<p>c";
  GmChatLogRewriteParagraphs(&paragraphs);
  EXPECT_EQ(paragraphs, u"S<quote=1>a<quote=1>b<quote>c");
}

// The filter runs twice, on the link's name and then on the finished line, while the code inside
// the group is recorded as it was typed.
TEST(GmChatLogRewrite, LinkRecordsAndFilterApplyToTheWhole) {
  GmChatRewriteHost host = Host(0);
  // One character is replaced by one, so the quote counts, written before the second filtering,
  // still fit the text.
  host.filter = [](char16_t *text) {
    for (; *text; ++text)
      if (*text == u'!')
        *text = u'-';
  };
  std::u16string text = u"S<quote>hi! [Bad!;GEAR]";
  std::vector<GmChatLogLink> links;
  GmChatLogRewrite(&text, host, &links);
  ASSERT_EQ(links.size(), 1u);
  // Numbering starts at 2 because link 1 belongs to the sender's name in the line templates.
  EXPECT_EQ(links[0].linkId, 2u);
  EXPECT_EQ(links[0].code, u"GEAR");
  EXPECT_EQ(links[0].name, u"Bad-");
  EXPECT_EQ(links[0].templateType, 1u);
  // The "!" of "hi!" lies outside the link's name, so it goes only if the whole line is filtered
  // too.
  EXPECT_EQ(text.find(u'!'), std::u16string::npos);
}

// ---------------------------------------------------------------------------
// The control

struct Stored {
  // The coded text, as logEnum hands it out; the pointer given to the control points into this
  // string.
  std::u16string coded;
  uint32_t comm;
  uint64_t time;
};
// At file scope because the service lambdas capture nothing. Both outlive a test, so SetUp clears
// them.
std::vector<Stored> s_stored;
std::vector<uint32_t> s_targets;
constexpr uint64_t NOW = 133000000000000000ull;  // a FILETIME

// Installs the services and strings but leaves creating the log to each test, so that a test can
// first fill s_stored or replace a service.
class GmChatLogTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_stored.clear();
    s_targets.clear();
    // The caller's position is the cursor: each call returns one stored line and moves it on. Past
    // the end the result is null and the comm is CHAT_COMM_TYPES.
    m_svc.logEnum = [](uint32_t *position, uint32_t *comm, uint64_t *time) -> const char16_t * {
      if (*position >= s_stored.size()) {
        *comm = CHAT_COMM_TYPES;
        *time = 0;
        return nullptr;
      }
      const Stored &s = s_stored[(*position)++];
      *comm = s.comm;
      *time = s.time;
      return s.coded.c_str();
    };
    // A fixed clock keeps the expected time stamps constant.
    m_svc.fileTime = [] { return NOW; };
    m_svc.formatClock = [](uint64_t time) {
      return ConstTimeFormatClock(time, CONST_TIME_CLOCK_24);
    };
    m_svc.filterText = [](char16_t *, uint32_t) {};
    m_svc.templateCodeType = CodeType;
    // Only "Pebble" resolves to an agent, so a target of 77 proves that the sender's name was
    // looked up.
    m_svc.playerAgentByName = [](const char16_t *name) {
      return std::u16string(name) == u"Pebble" ? 77u : 0u;
    };
    m_svc.agentValid = [](uint32_t agent) { return agent == 77; };
    m_svc.setTarget = [](uint32_t agent) { s_targets.push_back(agent); };
    m_svc.playerDisplayName = [](uint32_t) -> const char16_t * { return nullptr; };
    m_svc.isObserver = [] { return false; };
    // The control reads the services through this pointer, so a test may change an entry of m_svc
    // after the log exists and see it take effect.
    m_previous = GmChatLogSetServices(&m_svc);
    m_table.Set(0, 1, u"");
    m_table.Set(0, 8, u"%str1%");
    // The template that most lines use: link 1 around the sender, then the marker after which the
    // rewrite treats everything as the player's message.
    m_table.Set(0, 1643, u"<a=1>%str1%</a>: <quote>%str2%");
    m_table.Set(0, 100270, u"<c=%str1%>%str2%</c>");
    m_table.Set(0, 100275, u"%str1%:%str2%");
    m_table.Set(0, 75647, u"E");
    m_table.Set(0, 75648, u"D");
    m_table.Set(0, 900, u"%str1%");
  }
  void TearDown() override {
    // The log goes while m_svc is still installed. The former services must be back before the
    // fixture, which holds m_svc, is gone.
    if (m_log)
      FrameDestroy(m_log);
    GmChatLogSetServices(m_previous);
    UiCtlTest::TearDown();
  }
  void Create() {
    m_log = FrameCreate(m_parent, 0, GM_CHAT_LOG_CHILD_CODE, GmChatLogProc, nullptr, nullptr);
    FrameSetRect(m_log, {0, 0}, {400, 300});
    // The log's child 0 is the scrolling view, and the view's page is the frame list that holds
    // the lines.
    m_view = FrameGetChild(m_log, 0);
    m_list = CtlViewGetPage(m_view);
    Settle();
  }
  // String 900 is just "%str1%", so the text decodes to itself.
  static const char16_t *Literal(const char16_t *text) {
    return TextEncodeIdArgs(900, 7u, text, 0u);
  }
  void Say(uint32_t comm, const char16_t *text) {
    CharCliChatLine line = {comm, Literal(text)};
    FrameBroadcastMessage(0x1000007e, &line, nullptr);
  }
  // Lists the item codes in display order, stepping from each code to the next until the list
  // answers item 0.
  std::vector<uint32_t> Codes() {
    std::vector<uint32_t> out;
    uint32_t item = 0, code = 0;
    CtlFrameListGetRelativeItem(m_list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      out.push_back(code);
      CtlFrameListGetRelativeItem(m_list, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    return out;
  }
  // Decodes what is queued and runs the passes, until nothing is left.
  void Settle() {
    for (int i = 0; i < 4; ++i) {
      // Decoding comes before the frame pass, so that the pass can work with the new text.
      m_table.Update(16);
      Steps(1);
    }
  }
  uint32_t Line(uint32_t code) { return CtlFrameListGetItemFrameId(m_list, code); }
  // Reads the decoded text of the line's child 0; an array with nothing in it gives an empty
  // string.
  std::u16string Text(uint32_t code) {
    TArray<char16_t> text;
    CtlTextMlGetText(FrameGetChild(Line(code), 0), &text);
    return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
  }
  bool Shown(uint32_t code) { return CtlFrameListIsItemShown(m_list, code); }

  // Starts as a copy of the services GmChatLogSetServices returns, so the entries SetUp does not
  // replace keep their values.
  GmChatLogServices m_svc = *GmChatLogSetServices(nullptr);
  const GmChatLogServices *m_previous = nullptr;
  uint32_t m_log = 0, m_view = 0, m_list = 0;
};

// Codes run from 0 to 511. The 513th line takes over code 0 and moves it to the end, so the list
// then runs 1 to 511, 0.
TEST_F(GmChatLogTest, RingKeepsFiveHundredTwelveFramesAndReusesTheOldest) {
  Create();
  for (uint32_t i = 0; i < 513; ++i) {
    std::u16string text = u"line " + std::u16string(1, (char16_t)(u'A' + i % 26));
    Say(0, text.c_str());
  }
  std::vector<uint32_t> codes = Codes();
  ASSERT_EQ(codes.size(), 512u);
  EXPECT_EQ(codes.front(), 1u);
  EXPECT_EQ(codes.back(), 0u);
  Settle();
  EXPECT_EQ(Text(0), u"line S");  // 512 % 26 = 18
}

TEST_F(GmChatLogTest, ReusingTheOldestLineKeepsAScrolledUpViewInPlace) {
  Create();
  // Active, so that the lines are laid out and shown whether or not they have expired.
  FrameSendMessage(m_log, GM_CHAT_LOG_MSG_SET_ACTIVE, (void *)1, nullptr);
  for (uint32_t i = 0; i < 512; ++i)
    Say(0, u"line");
  Settle();
  CtlViewScrollData data = {};
  CtlViewGetVScrollData(m_view, &data);
  // Without more content than the view can show there would be no scroll position to keep.
  ASSERT_GT(data.rangeMax, (int32_t)data.size);
  CtlViewSetVScrollPos(m_view, data.rangeMax / 2);
  Settle();
  // A line in the middle of what the view shows.
  uint32_t code = 0;
  FrameRect before = {}, after = {};
  // Starts at 1 because code 0 is the line about to be reused. More than 5 units must be visible,
  // so that a sliver at the edge is not picked.
  for (uint32_t c = 1; c < 512 && !code; ++c) {
    FrameGetVisibleRect(&before, Line(c));
    if (before.y1 - before.y0 > 5)
      code = c;
  }
  ASSERT_NE(code, 0u);
  Say(0, u"new");
  Settle();
  // Confirms that the oldest line really was reused, without which the comparison below would
  // prove little.
  EXPECT_EQ(Codes().back(), 0u);
  FrameGetVisibleRect(&after, Line(code));
  EXPECT_NEAR(after.y0, before.y0, 0.5f);
  EXPECT_NEAR(after.y1, before.y1, 0.5f);
}

TEST_F(GmChatLogTest, ChannelsAndFiltersDecideWhatIsShown) {
  Create();
  // Comm 7 gets no line at all, so the next message still receives code 0.
  Say(7, u"never");
  EXPECT_TRUE(Codes().empty());
  Say(0, u"say");
  Say(1, u"guild");
  Say(11, u"team");
  Say(3, u"all");
  Settle();
  EXPECT_TRUE(Shown(0) && Shown(1) && Shown(2) && Shown(3));
  // Flag 4 hides comm 0, and flag 9 hides comms 1 and 11; comm 3 stays under both. The change
  // shows at once, with no settling in between.
  PrefSetFlag(4, 1);
  EXPECT_FALSE(Shown(0));
  EXPECT_TRUE(Shown(1) && Shown(2) && Shown(3));
  PrefSetFlag(4, 0);
  PrefSetFlag(9, 1);
  EXPECT_TRUE(Shown(0) && Shown(3));
  EXPECT_FALSE(Shown(1) || Shown(2));
  Say(11, u"hidden at once");
  EXPECT_FALSE(Shown(4));
  PrefSetFlag(9, 0);
  EXPECT_TRUE(Shown(1) && Shown(2) && Shown(4));
  // A line whose text filters away is hidden and reports no text.
  m_svc.filterText = [](char16_t *text, uint32_t) { text[0] = 0; };
  CharCliChatNamedLine named = {0, Literal(u"gone"), u"Pebble", nullptr};
  FrameBroadcastMessage(0x10000080, &named, nullptr);
  Settle();
  EXPECT_FALSE(Shown(5));
  // Starts at 1, so that a message nobody answers cannot pass for "no text".
  uint32_t hasText = 1;
  FrameSendMessage(Line(5), GM_CHAT_LINE_MSG_HAS_TEXT, nullptr, &hasText);
  EXPECT_EQ(hasText, 0u);
}

TEST_F(GmChatLogTest, TimeStampsFollowFlagEightySix) {
  // A FILETIME counts 100 ns units, so 36000000000 is one hour: the first line is stamped 3:26 and
  // the second 4:26.
  s_stored = {{Literal(u"old"), 0, NOW - 36000000000ull}, {Literal(u"older"), 3, NOW}};
  Create();
  EXPECT_EQ(Codes().size(), 2u);
  // Restored lines start expired and transparent.
  EXPECT_EQ(FrameGetOpacity(Line(0)), 0.0f);
  EXPECT_EQ(Text(0), u"old");
  PrefSetFlag(86, 1);
  Settle();
  // Python: datetime(1601, 1, 1) + timedelta(microseconds=NOW // 10) is
  // 2022-06-18 04:26:40 (TZ=UTC in the tests).
  EXPECT_EQ(Text(0), u"<c=3372220415>3:26</c> old");
  EXPECT_EQ(Text(1), u"<c=3372220415>4:26</c> older");
  TArray<char16_t> coded;
  FrameSendMessage(FrameGetChild(Line(1), 0), CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
  TextWordArray expected;
  // The stamp, a space and then the stored text as it was, without the string 1 prefix that fresh
  // lines carry.
  TextAppendIdArgs(&expected, 100270, 7u, u"3372220415", 11u,
                   ConstTimeFormatClock(NOW, CONST_TIME_CLOCK_24), 0u);
  TextAppendIdArgs(&expected, 8, 7u, u" ", 0u);
  TextAppendCoded(&expected, Literal(u"older"));
  EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(expected.Ptr()));
  PrefSetFlag(86, 0);
  Settle();
  EXPECT_EQ(Text(1), u"older");
}

TEST_F(GmChatLogTest, FreshLinesExpireAndFadeWhilePassive) {
  Create();
  Say(0, u"fresh");
  uint32_t line = Line(0);
  EXPECT_EQ(FrameGetOpacity(line), 1.0f);
  // A line's life ends between 18 and 19 seconds: not expired after 18000 ms, expired and fading
  // 1000 ms later, transparent after 2600 ms more.
  m_rig->Run(18000, 50);
  uint32_t expired = 0;
  FrameSendMessage(line, GM_CHAT_LINE_MSG_GET_EXPIRED, nullptr, &expired);
  EXPECT_EQ(expired, 0u);
  m_rig->Run(1000, 50);
  FrameSendMessage(line, GM_CHAT_LINE_MSG_GET_EXPIRED, nullptr, &expired);
  EXPECT_EQ(expired, 1u);
  EXPECT_TRUE(FrameIsFading(line));
  m_rig->Run(2600, 50);
  EXPECT_EQ(FrameGetOpacity(line), 0.0f);
  // Active shows it fully; passive again hides the expired line.
  FrameSendMessage(m_log, GM_CHAT_LOG_MSG_SET_ACTIVE, (void *)1, nullptr);
  EXPECT_EQ(FrameGetOpacity(line), 1.0f);
  EXPECT_TRUE(Shown(0));
  FrameSendMessage(m_log, GM_CHAT_LOG_MSG_SET_ACTIVE, nullptr, nullptr);
  EXPECT_FALSE(Shown(0));
}

TEST_F(GmChatLogTest, EachLineMessageBuildsItsTemplate) {
  // Static, so that the lambda, which captures nothing, can read it.
  static bool s_observer;
  m_svc.isObserver = [] { return s_observer; };
  m_svc.playerDisplayName = [](uint32_t) { return TextEncodeIdArgs(900, 7u, u"Pebble", 0u); };
  Create();
  const char16_t *text = Literal(u"hi");
  const char16_t *sender = TextEncodeIdArgs(900, 7u, u"Pebble", 0u);
  TextWordArray pebble;
  TextEncodeIdArgsInto(&pebble, 900, 7u, u"Pebble", 0u);
  // Comm 11 while observing uses string 1644 and comm 1 uses 36304; the remaining rows use 1643.
  // Only the named line passes its sender as literal text.
  const struct {
    uint32_t msg, comm;
    bool observer;
    uint32_t textId;
    bool literalSender;
  } CASES[] = {
      {0x10000081, 11, true, 1644, false}, {0x10000081, 11, false, 1643, false},
      {0x10000081, 1, true, 36304, false}, {0x10000081, 0, false, 1643, false},
      {0x1000007f, 3, false, 1643, false}, {0x10000080, 3, false, 1643, true},
  };
  uint32_t code = 0;
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << std::hex << c.msg << " " << std::dec << c.comm);
    s_observer = c.observer;
    CharCliChatPlayerLine player = {c.comm, text, 5};
    CharCliChatAgentLine agent = {c.comm, text, pebble.Ptr(), 5, 0};
    CharCliChatNamedLine named = {c.comm, text, u"Pebble", u""};
    void *rec = c.msg == 0x10000081 ? (void *)&player
                : c.msg == 0x1000007f ? (void *)&agent
                                      : (void *)&named;
    FrameBroadcastMessage(c.msg, rec, nullptr);
    TArray<char16_t> coded;
    // Each broadcast adds one line, so counting codes up finds the line just made.
    FrameSendMessage(FrameGetChild(Line(code++), 0), CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
    TextWordArray expected;
    TextAppendId(&expected, 1);
    if (c.literalSender)
      TextAppendIdArgs(&expected, c.textId, 7u, u"Pebble", 11u, text, 0u);
    else
      TextAppendIdArgs(&expected, c.textId, 10u, sender, 11u, text, 0u);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(expected.Ptr()));
  }
  // Notices carry their heading after the prefix.
  Say(13, u"notice");
  TArray<char16_t> coded;
  FrameSendMessage(FrameGetChild(Line(code), 0), CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
  TextWordArray expected;
  TextAppendId(&expected, 1);
  // The heading, string 57736, stands between the prefix and the notice's text.
  TextAppendId(&expected, 57736);
  TextAppendCoded(&expected, Literal(u"notice"));
  EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(expected.Ptr()));
}

struct Caught {
  // Starts at 9, a type CodeType never returns, so an open that did not happen cannot look like
  // type 0.
  uint32_t templateType = 9;
  std::u16string code, name;
  std::u16string notified;
  int opens = 0;
};
Caught s_caught;

// Acts as the log's parent: it hears the template broadcast because it registers for it on
// creation, and the sender's name as a child notice. The strings are copied, so the test can read
// them after the message has returned.
int32_t CatchProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE)
    FrameRegisterMessage(hdr->frameId, UI_MSG_TEMPLATE_OPEN);
  if (hdr->msgId == UI_MSG_TEMPLATE_OPEN) {
    auto *open = (const GmChatTemplateOpen *)param;
    s_caught.templateType = open->templateType;
    s_caught.code = open->code;
    s_caught.name = open->name;
    ++s_caught.opens;
    EXPECT_EQ(open->zero, 0u);
  }
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    auto *rec = (const FrameNotifyRec *)param;
    if (rec->notifyId == GM_CHAT_LOG_NOTIFY_NAME)
      s_caught.notified = (const char16_t *)rec->a;
  }
  return FrameDefProc(hdr, param, extra);
}

TEST_F(GmChatLogTest, LinksOpenTemplatesAndNameTheSender) {
  s_caught = {};
  // The log is created under this frame rather than with Create(), since its notices go to its
  // parent.
  uint32_t host = FrameCreate(m_parent, 0, 9, CatchProc, nullptr, nullptr);
  FrameSetRect(host, {0, 0}, {400, 300});
  m_log = FrameCreate(host, 0, GM_CHAT_LOG_CHILD_CODE, GmChatLogProc, nullptr, nullptr);
  FrameSetRect(m_log, {0, 0}, {400, 300});
  m_view = FrameGetChild(m_log, 0);
  m_list = CtlViewGetPage(m_view);
  Settle();
  CharCliChatNamedLine line = {0, Literal(u"x [My Build;CODE] y"), u"Pebble", u""};
  FrameBroadcastMessage(0x10000080, &line, nullptr);
  Settle();
  // "x " and " y" are two units each, so both are quote=2.
  EXPECT_EQ(Text(0), u"<a=1>Pebble</a>: <quote=2>x <a=2 color=@Quest>[D</a>"
                     u"<a=2 color=4292927712><quote=8>My Build</a><a=2 color=@Quest>]</a>"
                     u"<quote=2> y");
  uint32_t text = FrameGetChild(Line(0), 0);
  FrameNotifyParent(text, CTLML_NOTIFY_LINK, (void *)2, nullptr);
  EXPECT_EQ(s_caught.opens, 1);
  EXPECT_EQ(s_caught.templateType, 0u);
  EXPECT_EQ(s_caught.code, u"CODE");
  EXPECT_EQ(s_caught.name, u"My Build");
  // Link 1 is the sender: a plain click reports the name to the parent, and one with a non-null
  // last argument targets the agent of that name instead.
  FrameNotifyParent(text, CTLML_NOTIFY_LINK, (void *)1, nullptr);
  EXPECT_EQ(s_caught.notified, u"Pebble");
  EXPECT_TRUE(s_targets.empty());
  FrameNotifyParent(text, CTLML_NOTIFY_LINK, (void *)1, (void *)1);
  EXPECT_EQ(s_targets, std::vector<uint32_t>{77});
  FrameDestroy(host);
  // Destroying the host took the log with it; clearing the id keeps TearDown from destroying it
  // again.
  m_log = 0;
}

}  // namespace
