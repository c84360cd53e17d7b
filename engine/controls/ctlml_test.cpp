/*
 * Runs markup strings through CtlTextMl::Markup with fake callbacks that record what they are
 * handed, then checks the recorded snippets and images, the bounds and the log lines. Most tests
 * go through Layout, whose constructor does the whole layout and leaves the result in its members;
 * the one for player text first sends its strings through escaping, encoding and asynchronous
 * decoding. Expected positions rest on the fake's fixed metrics: at the font height used here a
 * character is 6 units wide. Where log text is checked, the LogCapture has to exist before the
 * Layout, since the layout is over once that constructor returns.
 */
#include "engine/controls/ctlml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlmlfake.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "testing/ui/uitext.h"

namespace {

using CtlTextMl::TextState;

constexpr float H = 10;  // font height; pitch 12
// Y grows upwards: the first line's top is at 100 and later lines have smaller tops. The width
// holds 20 characters of 6 units.
const FrameRect AREA = {0, 0, 120, 100};

// The anchor id is 0 rather than the "none" value -1, so a test can tell text outside links from
// text in an a tag without an id, which gets -1. Fields not set here are zero, so a text colour of
// 0 means that no colour tag applied.
TextState Default() {
  TextState s = {};
  s.anchorId = 0;
  s.linkColor = 0xff64beeb;
  s.linkTextFlags = 256;
  s.linkHoverColor = 0xff78d2ff;
  s.textStyle = -1;
  return s;
}

// Every character from 128 up becomes '?', so comparisons through this only tell ASCII texts
// apart.
std::string Narrow(const std::u16string &s) {
  std::string out;
  for (char16_t c : s)
    out += c < 128 ? (char)c : '?';
  return out;
}

// Everything logged while it lives.
class LogCapture {
public:
  LogCapture() : m_log(LogQueueOpen(0)) {}
  ~LogCapture() { LogQueueClose(m_log); }
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    unsigned severity = 0;
    while (const char16_t *line = LogQueueRead(m_log, &severity))
      out.push_back(Narrow(line));
    return out;
  }
  std::string All() {
    std::string out;
    for (const std::string &line : Lines())
      out += line + "\n";
    return out;
  }

private:
  LogQueue *m_log;
};

// The result of one layout in the default state. References returned by Piece point into this
// object, so it has to outlive them.
struct Layout {
  CtlMlFake fake;
  FrameRect bounds{};
  explicit Layout(const char16_t *text, uint32_t imageCount = 0, const FrameRect &area = AREA) {
    // Made-up handles that the tests only compare by value. The array bounds imageCount: a test
    // may pass at most 4. With the default of 0, every img index is out of range.
    static HGrMaterial images[4] = {(HGrMaterial)0x10, (HGrMaterial)0x20, (HGrMaterial)0x30,
                                    (HGrMaterial)0x40};
    CtlTextMl::Markup(Default(), H, area, &bounds, text, images, imageCount, CtlMlFake::Image,
                      CtlMlFake::Snippet, &fake);
  }
  std::string Texts() const {
    std::string out;
    for (const CtlMlFakePiece &p : fake.pieces)
      out += (out.empty() ? "" : "|") + Narrow(p.text);
    return out;
  }
  // Finds the first piece with exactly this text. A missing piece fails the test but still returns
  // an empty one, so the caller's further checks run on valid memory and report their own
  // differences.
  const CtlMlFakePiece &Piece(const char *text) const {
    for (const CtlMlFakePiece &p : fake.pieces)
      if (Narrow(p.text) == text)
        return p;
    static CtlMlFakePiece none{};
    ADD_FAILURE() << "no piece " << text << " in " << Texts();
    return none;
  }
};

// The tops show the step of each line end at font height 10: br moves down 10, brx 15 and p 20,
// whereas a wrapped line moves down 12. The flags combine by OR: bold is 1, underline 0x100 and
// strike-through 0x80, so underline with strike-through gives 0x180. A closed tag takes its flag
// away again.
TEST(CtlTextMlMarkup, LineEndsAndTextFlags) {
  struct Case {
    const char16_t *text;
    float secondTop;  // top of "y"
    uint32_t flags;   // text flags of "y"
  } cases[] = {
      {u"x<br>y", 100 - H, 0},
      {u"x<brx>y", 100 - 15, 0},
      {u"x<p>y", 100 - 2 * H, 0},
      {u"x<BR>y", 100 - H, 0},
      {u"x<b>y", 100, 1},
      {u"x<u><s>y", 100, 0x180},
      {u"x<b><u>y", 100, 0x101},
      {u"x<b></b>y", 100, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    Layout run(c.text);
    EXPECT_EQ(run.Texts(), "x|y");
    EXPECT_EQ(run.Piece("y").rect.y1, c.secondTop);
    EXPECT_EQ(run.Piece("y").state.textFlags, c.flags);
  }
}

// Colour names ignore case. A '#' value gets full alpha, a 0x value keeps its own, and a c tag
// without a value means white. A link colour without a hover colour derives one by adding 0x1e to
// each channel, capped at 0xff: f0e1c8 becomes ffffe6, as f0 + 1e overflows, e1 + 1e is exactly ff
// and c8 + 1e is e6.
TEST(CtlTextMlMarkup, ColoursAndLinks) {
  struct Case {
    const char16_t *text;
    uint32_t color, anchor, link, hover;
  } cases[] = {
      {u"<c=@ItemRare>y</c>", 0xffffd24f, 0, 0xff64beeb, 0xff78d2ff},
      {u"<c=@itemrare>y", 0xffffd24f, 0, 0xff64beeb, 0xff78d2ff},
      {u"<c=#32F00d>y", 0xff32f00d, 0, 0xff64beeb, 0xff78d2ff},
      {u"<c=#32f00D>y", 0xff32f00d, 0, 0xff64beeb, 0xff78d2ff},
      {u"<c=0x80FF00ff>y", 0x80ff00ff, 0, 0xff64beeb, 0xff78d2ff},
      {u"<c>y", 0xffffffff, 0, 0xff64beeb, 0xff78d2ff},
      {u"<a=1 color=#ff0000>y", 0, 1, 0xffff0000, 0xffff1e1e},
      {u"<a=2 color=#f0e1c8>y", 0, 2, 0xfff0e1c8, 0xffffffe6},
      {u"<a=3 color=#102030 hoverColor=#405060>y", 0, 3, 0xff102030, 0xff405060},
      {u"<a>y", 0, 0xffffffff, 0xff64beeb, 0xff78d2ff},
      // Entries above a closed one stay.
      {u"<a=4><c=#000001></a>y", 0xff000001, 0, 0xff64beeb, 0xff78d2ff},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    Layout run(c.text);
    const TextState &s = run.Piece("y").state;
    EXPECT_EQ(s.textColor, c.color);
    EXPECT_EQ(s.anchorId, c.anchor);
    EXPECT_EQ(s.linkColor, c.link);
    EXPECT_EQ(s.linkHoverColor, c.hover);
  }
  Layout closed(u"<a=7>x</a>y");
  EXPECT_EQ(closed.Piece("x").state.inAnchor, 1u);
  EXPECT_EQ(closed.Piece("y").state.inAnchor, 0u);
}

// The number counts literal characters: 3 covers just the bold tag, so it is shown and x after it
// is not bold. Without a number the rest of the text is literal, line ends included.
TEST(CtlTextMlMarkup, QuoteShowsTagsAsText) {
  Layout run(u"<quote=3><b>x");
  EXPECT_EQ(run.Texts(), "<b>|x");
  for (const CtlMlFakePiece &p : run.fake.pieces)
    EXPECT_EQ(p.state.textFlags, 0u);
  Layout rest(u"<quote><c=1>a<br>b");
  EXPECT_EQ(rest.Texts(), "<c=1>a<br>b");
  EXPECT_EQ(rest.fake.pieces[0].state.textColor, 0u);
}

// Names and chat lines other players wrote go through the real decoder into
// a chat line's template and must come out of the layout as the very
// characters typed: no link, colour, style, image or line end of theirs.
TEST(CtlTextMlMarkup, EscapedPlayerTextShowsLiterally) {
  PropContext *prop = PropContextCreate(0);
  PropContextSet(prop);
  UiStringTable table;
  table.Set(0, 5, u"<a=1>%str1%</a>: %str2%");
  ScratchFolder scratch;
  std::vector<std::u16string> paths =
      table.WriteFiles(scratch.Native() + "/", 0, 1, UI_STRING_UTF16);
  // The download hook does nothing, so the template can only come from the files written above.
  TextSetDownloadFunc([](uint32_t) {}, 1024);
  // The pointers borrow from the strings in paths, which therefore must not change or go away
  // while the list is in use.
  std::vector<const char16_t *> list;
  for (const std::u16string &path : paths)
    list.push_back(path.c_str());
  TextSetLanguageFiles(0, (uint32_t)list.size(), list.data());

  // Each text is used both as name and as line, 196 pairs in all, because a fragment may only do
  // harm through what follows it: an open "<b" could swallow the template's closing tag, and a
  // quote tag could eat the characters after the name.
  const char16_t *texts[] = {
      u"<a=2>click</a>",
      u"<c=#ff0000>red</c>",
      u"<img=0><img=1>",
      u"<b><u><s>x",
      u"&lt;b&gt; &amp; &#60;br&#62;",
      u"<b",
      u"x<",
      u"<quote>rest",
      u"<quote=1>",
      u"</a><a=9 color=#00ff00>",
      u"<font=$Big><indent=3><li>",
      u"a<br>b<p>c<brx>d",
      u"\\<b>\\\\[a] [lbracket] \\",
      u"tab\there",
  };
  // Static because the decode callback is a lambda without captures and could not reach a local
  // variable otherwise.
  static std::vector<std::u16string> decoded;
  for (const char16_t *name : texts) {
    for (const char16_t *line : texts) {
      SCOPED_TRACE(Narrow(name) + " / " + Narrow(line));
      TArray<char16_t> safeName, safeLine;
      TextEscapeMarkup(&safeName, name);
      TextEscapeMarkup(&safeLine, line);
      // Cleared before the decode is requested, so that a result delivered during the call itself
      // is kept.
      decoded.clear();
      TextDecode(TextEncodeIdArgs(5, 7, safeName.Ptr(), 8, safeLine.Ptr(), 0),
                 [](uint32_t, const char16_t *text) { decoded.push_back(text); }, 0);
      // The result arrives through the callback while TextUpdate is pumped. The deadline turns a
      // decode that never finishes into a failed assertion below instead of a hang.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (decoded.empty() && std::chrono::steady_clock::now() < until) {
        TextUpdate(32);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      TextResetScratch();
      ASSERT_EQ(decoded.size(), 1u);

      CtlMlFake fake;
      // Two valid images are offered so that an img tag that got through would really be placed
      // and caught by the check for no images.
      HGrMaterial images[2] = {(HGrMaterial)0x10, (HGrMaterial)0x20};
      // At 6 units a character, 4000 units hold over 600, so no pair wraps and a piece below the
      // first line can only come from a line end that got through.
      CtlTextMl::Markup(Default(), H, {0, 0, 4000, 100}, nullptr, decoded[0].c_str(), images, 2,
                        CtlMlFake::Image, CtlMlFake::Snippet, &fake);
      // Control characters are shown as spaces.
      auto plain = [](std::u16string text) {
        for (char16_t &c : text)
          c = c == u'\t' ? u' ' : c;
        return text;
      };
      std::u16string shownName, shown;
      for (const CtlMlFakePiece &p : fake.pieces) {
        shown += p.text;
        // Anchor 1 is the template's own link. Collecting its pieces apart proves that the name
        // neither closes the link early nor lets it run on into the line's text.
        if (p.state.anchorId == 1)
          shownName += p.text;
        EXPECT_TRUE(p.state.anchorId == 1 || p.state.anchorId == 0) << p.state.anchorId;
        EXPECT_EQ(p.state.textColor, 0u);
        EXPECT_EQ(p.state.textFlags, 0u);
        EXPECT_EQ(p.state.textStyle, -1);
        EXPECT_EQ(p.state.indentLevel, 0u);
        EXPECT_EQ(p.rect.y1, 100) << "on the first line";
      }
      EXPECT_TRUE(fake.images.empty());
      EXPECT_EQ(Narrow(shownName), Narrow(plain(name)));
      EXPECT_EQ(Narrow(shown), Narrow(plain(name) + u": " + plain(line)));
    }
  }
  TArray<char16_t> empty;
  EXPECT_EQ(std::u16string(TextEscapeMarkup(&empty, u"")), u"");
  EXPECT_EQ(std::u16string(TextEscapeMarkup(&empty, nullptr)), u"");
  PropContextSet(nullptr);
  PropContextDestroy(prop);
}

// A fault costs only the value or tag it is in; the text after it is still laid out. The number
// before a separator is kept, so "1,000" gives 1, and of two values the first wins. A colour that
// cannot be read falls back to white, the same as a c tag without a value.
TEST(CtlTextMlMarkup, ValueFaultsAreLoggedAndSkipped) {
  struct Case {
    const char16_t *text;
    uint32_t color;
    const char *logged;
  } cases[] = {
      {u"<c=1,000>y", 1, "WARNING: An unexpected digit separator"},
      {u"<c=#12345g>y", 0xffffffff, "A non-hex character"},
      {u"<c=@Nothing>y", 0xffffffff, "Invalid unsigned integer"},
      {u"<c=5 =6>y", 5, "Redundant tag parameter"},
      {u"<c bogus=1>y", 0xffffffff, "Invalid parameter name"},
      {u"<img halign=middle>y", 0, "Unknown alignment name"},
      {u"<img size=10>y", 0, "Coordinates must begin with a left parenthesis"},
      {u"<img size=(10)>y", 0, "A dimension delimeter was expected"},
      {u"<img size=(10,x)>y", 0, "2 dimensions were expected, but only 1 dimension(s)"},
      {u"<img size=(10,10 x>y", 0, "the coordinate's end was not found after 2"},
      {u"<zz>y", 0, "Invalid tag name detected. Context: \"<zz>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    LogCapture log;
    Layout run(c.text);
    EXPECT_EQ(run.Texts(), "y");
    EXPECT_EQ(run.Piece("y").state.textColor, c.color);
    EXPECT_NE(log.All().find(c.logged), std::string::npos) << log.All();
  }
}

TEST(CtlTextMlMarkup, LoggedContextEndsWithTheTag) {
  LogCapture log;
  Layout run(u"ab<c=1.5>cd<b>ef");
  std::vector<std::string> lines = log.Lines();
  ASSERT_FALSE(lines.empty());
  const std::string tail = "Context: \"1.5>";
  // The size check has to stop the test here, since the subtraction below would wrap around for a
  // shorter line.
  ASSERT_GE(lines[0].size(), tail.size());
  // The context starts at the faulty value and stops at the tag's '>', without the text and tags
  // that follow.
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
}

TEST(CtlTextMlMarkup, FaultyTextsEndSafely) {
  // An unterminated tag ends the markup; what came before stays.
  {
    LogCapture log;
    Layout run(u"ab<c=1 size=(2,3");
    EXPECT_EQ(run.Texts(), "ab");
    EXPECT_NE(log.All().find("Invalid tag name"), std::string::npos);
  }
  {
    Layout run(u"ab<");
    EXPECT_EQ(run.Texts(), "ab");
  }
  // A text value longer than its buffer is cut, not written past.
  std::u16string text = u"<a=1 text=" + std::u16string(300, u'q') + u">x";
  // The buffer has TEXT_CHARS = 128 elements including the terminator, which leaves 127 of the 300
  // characters.
  Layout run(text.c_str());
  EXPECT_EQ(std::u16string(run.Piece("x").state.anchorText), std::u16string(127, u'q'));
  // A colour name longer than its buffer is no colour.
  std::u16string name = u"<c=@" + std::u16string(200, u'W') + u">x";
  // 200 characters exceed COLOR_NAME_CHARS = 80, and the result is the same white as for an
  // unknown name.
  Layout named(name.c_str());
  EXPECT_EQ(named.Piece("x").state.textColor, 0xffffffffu);
}

// The cases that expect one placed image are faults that are only logged. With both an index and a
// file id the index is used: file id 0 does not exist, as the last case shows, yet the image is
// placed.
TEST(CtlTextMlMarkup, ImageFaults) {
  struct Case {
    const char16_t *text;
    uint32_t imageCount;
    const char *logged;
    size_t placed;
  } cases[] = {
      {u"<img=2 size=(10,10)>", 2,
       "The image index of an image tag is 2, but only 2 image filenames have been specified "
       "(max image index = 1)",
       0},
      {u"<img=0 size=(10,10)>", 0,
       "The image index of an image tag is 0, but only 0 image filenames have been specified "
       "(max image index = 0)",
       0},
      {u"<img size=(10,10)>", 1, "Either the image index or file ID", 0},
      {u"<img=0>", 1, "The placement size of an image tag must be specified", 0},
      {u"<img=0 size=(10,0)>", 1, "greater than zero", 0},
      {u"<img=0 size=(10,10) viewSize=(5,5)>", 1, "view size without also specifying", 1},
      {u"<img=1 fileId=0 size=(10,10)>", 2, "both an image index and a file ID", 1},
      {u"<img fileId=0 size=(10,10)>", 2, "file ID 0 does not exist", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    LogCapture log;
    Layout run(c.text, c.imageCount);
    EXPECT_EQ(run.fake.images.size(), c.placed);
    EXPECT_NE(log.All().find(c.logged), std::string::npos) << log.All();
  }
}

TEST(CtlTextMlMarkup, LeftImageNarrowsLinesUntilItsBottom) {
  std::u16string text =
      u"<img=1 size=(30,25)>" + std::u16string(40, u'a') + u"<br>" + std::u16string(30, u'b');
  Layout run(text.c_str(), 2);
  ASSERT_EQ(run.fake.images.size(), 1u);
  EXPECT_EQ(run.fake.images[0].material, (HGrMaterial)0x20);
  EXPECT_EQ(run.fake.images[0].rect.y0, 75);
  EXPECT_EQ(run.fake.images[0].rect.x1, 30);
  // 15 characters fit beside the image; lines beside it start at 30.
  ASSERT_EQ(run.Texts(), std::string(15, 'a') + "|" + std::string(15, 'a') + "|" +
                             std::string(10, 'a') + "|" + std::string(15, 'b') + "|" +
                             std::string(15, 'b'));
  // Wrapped lines step by 12 and the br between the a's and the b's by 10. The image's bottom is
  // at 75, so the line at 76 is still beside it. The line the br starts at 66 keeps the narrow
  // left edge as well; full width returns with the next wrapped line, at 54.
  float tops[] = {100, 88, 76, 66, 54};
  float lefts[] = {30, 30, 30, 30, 0};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.fake.pieces[i].rect.y1, tops[i]);
    EXPECT_EQ(run.fake.pieces[i].rect.x0, lefts[i]);
  }
  EXPECT_EQ(run.bounds.x0, 0);
  EXPECT_EQ(run.bounds.y1, 100);
  // The last line's top of 54 less the font height of 10.
  EXPECT_EQ(run.bounds.y0, 44);
}

// Such an image takes its whole vertical band, so no text flows beside it. In a column of 120 an
// image 30 wide starts at (120 - 30) / 2 = 45 when centred and at 120 - 30 = 90 when on the right.
TEST(CtlTextMlMarkup, CentredOrConsumingImagePutsTextBelowAtFullWidth) {
  struct Case {
    const char16_t *text;
    float imageX0;
  } cases[] = {
      {u"ab<img=0 size=(30,20) halign=center>cd", 45},
      {u"ab<img=0 size=(30,20) consumeV=1>cd", 0},
      {u"ab<img=0 size=(30,20) halign=right consumeV=1>cd", 90},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    Layout run(c.text, 1);
    ASSERT_EQ(run.fake.images.size(), 1u);
    // Text before it ends its line with the extra gap.
    EXPECT_EQ(run.fake.images[0].rect.y1, 100 - 12);
    EXPECT_EQ(run.fake.images[0].rect.x0, c.imageX0);
    EXPECT_EQ(run.Piece("cd").rect.y1, 100 - 12 - 20);
    EXPECT_EQ(run.Piece("cd").rect.x0, 0);
  }
  // An image wider than the column does not hide the text after it.
  Layout wide(u"<img=0 size=(200,20)>cd", 1);
  EXPECT_EQ(wide.Piece("cd").rect.y1, 80);
}

// One indent level is three font heights, here 30. The edge moves with the line that begins after
// the tag, and closing the tag restores it for the next line.
TEST(CtlTextMlMarkup, IndentsMoveTheLeftEdge) {
  Layout run(u"a<indent><br>b</indent><br>c");
  EXPECT_EQ(run.Piece("b").rect.x0, 3 * H);
  EXPECT_EQ(run.Piece("c").rect.x0, 0);
  EXPECT_EQ(run.Piece("b").state.indentLevel, 1u);
  // <li> ends the line and sets its bullet in the indent it opens.
  Layout list(u"a<li>b</li>");
  ASSERT_EQ(list.fake.images.size(), 1u);
  EXPECT_EQ(list.Piece("b").rect.x0, 3 * H);
  EXPECT_EQ(list.Piece("b").rect.y1, 100 - H);
  EXPECT_LT(list.fake.images[0].rect.x1, 3 * H);
}

// With a pitch of 12 the line tops are 30, 18 and 6, so the third line still counts although it
// reaches 4 units below the area. The rest of the 200 characters is dropped.
TEST(CtlTextMlMarkup, LayoutStopsWhenTextNoLongerFits) {
  Layout run(std::u16string(200, u'z').c_str(), 0, {0, 0, 60, 30});
  // Ten characters a line, as many lines as round to fit in 30.
  EXPECT_EQ(run.fake.pieces.size(), 3u);
}

}  // namespace
