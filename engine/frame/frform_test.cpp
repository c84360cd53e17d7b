/*
 * Tests form loading, binding and layout arithmetic, mostly from small form texts written to a
 * scratch folder and read back through FrameLoadFormFile. Some tests call the size and position
 * queries directly with a control index; others build real frames, bind them, run a layout pass
 * and check the rectangles in the parent. The form tables are global, so the fixture clears them
 * around each test, and it opens a log queue so that the messages for bad input can be compared
 * word for word.
 */
#include "engine/frame/frform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frplace_test.h"
#include "testing/files.h"
#include "testing/python.h"

namespace {

// Two names each whose StrHashI values are equal.
const char16_t FORM_A[] = u"FormXYAAA";
const char16_t FORM_B[] = u"FormXIQAA";
const char16_t KEY_A[] = u"FormBREAA";
const char16_t KEY_B[] = u"FormBBUAA";

class FormTest : public PlaceTest {
protected:
  // The log queue is opened last, so Logged reports on the test itself and not on the set-up.
  void SetUp() override {
    PlaceTest::SetUp();
    FormClearAll();
    m_log = LogQueueOpen(0);
  }
  // The forms are cleared after the base's tear-down: a frame still bound to one would hit the
  // asserts of the form queries once the tables are empty.
  void TearDown() override {
    LogQueueClose(m_log);
    PlaceTest::TearDown();
    FormClearAll();
  }

  // Writes text as Python's codecs module writes UTF-16 (a byte order mark,
  // then the machine's order) and loads it.
  void Load(const std::string &text, const char *name = "forms.ini") {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // without its forms.
    ASSERT_TRUE(PythonAvailable());
    // The first line on standard input is the path and the rest is the file's text, which spares
    // quoting either in the script.
    PythonRun(R"(
import codecs, sys
path = sys.stdin.readline().rstrip('\n')
with codecs.open(path, 'w', 'utf-16') as f:
    f.write(sys.stdin.read())
)",
              m_folder.Native(name) + "\n" + text);
    FrameLoadFormFile(m_folder.Path(name).c_str());
  }
  // Reading empties the queue, so a second call in one test returns only what was logged since the
  // first.
  std::vector<std::u16string> Logged() {
    std::vector<std::u16string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(m_log, &severity))
      lines.push_back(text);
    return lines;
  }
  // A missing control fails the test but still returns FORM_CONTROL_NONE, for which the queries
  // give zeros.
  static int32_t Control(const char16_t *form, const char16_t *control) {
    int32_t index = FormFindControl(form, control);
    EXPECT_NE(index, FORM_CONTROL_NONE) << "no control";
    return index;
  }
  static std::pair<uint32_t, uint32_t> Size(int32_t ctl, uint32_t w, uint32_t h) {
    uint32_t parent[2] = {w, h}, out[2];
    FormControlSize(ctl, parent, out);
    return {out[0], out[1]};
  }
  static std::pair<int32_t, int32_t> Pos(int32_t ctl, uint32_t w, uint32_t h, uint32_t ownW,
                                         uint32_t ownH, int32_t ox = 0, int32_t oy = 0) {
    int32_t offset[2] = {ox, oy}, out[2];
    uint32_t parent[2] = {w, h}, own[2] = {ownW, ownH};
    FormControlPosition(ctl, offset, parent, own, out);
    return {out[0], out[1]};
  }

  ScratchFolder m_folder;
  LogQueue *m_log = nullptr;
};

// The values are x, y, width, height and anchor letters. Title has no L or R, so it is centred
// across; List has all four sides and stretches.
const char DIALOG[] =
    "[Dlg]\n"
    "DefSize=400,300\n"
    "Ok=10,250,80,20,LB\n"
    "List=10,10,380,200,LRTB\n"
    "Title=0,5,100,20,T\n";

TEST_F(FormTest, ControlsFollowTheirParentBySizeAndPlace) {
  Load(DIALOG);
  int32_t ok = Control(u"Dlg", u"Ok"), list = Control(u"dlg", u"LIST"),
          title = Control(u"DLG", u"title");
  EXPECT_EQ(Size(ok, 600, 500), std::make_pair(80u, 20u));
  // Held at the bottom: 250 + 20 + 500 - 300 - 20 = 450. The x stays 10 through the left anchor.
  EXPECT_EQ(Pos(ok, 600, 500, 80, 20), std::make_pair(10, 450));
  // Both axes stretch: 380 + 600 - 400 = 580 and 200 + 500 - 300 = 400.
  EXPECT_EQ(Size(list, 600, 500), std::make_pair(580u, 400u));
  EXPECT_EQ(Pos(list, 600, 500, 580, 400), std::make_pair(10, 10));
  // Centred: 100 / 2 + 600 / 2 + 0 - 400 / 2 - 100 / 2 = 100.
  EXPECT_EQ(Pos(title, 600, 500, 100, 20).first, 100);
  EXPECT_EQ(Size(list, 200, 100), std::make_pair(180u, 1u));  // 200 + 100 - 300 is at least 1
  EXPECT_TRUE(Logged().empty());
}

TEST_F(FormTest, BoundChildrenArePlacedByTheirForm) {
  Load(DIALOG);
  uint32_t dialog = MakeAt(50, 50, 600, 500);
  uint32_t ok = Make(dialog, 0, 1, u"Ok");
  uint32_t list = Make(dialog, 0, 2, u"LIST");
  uint32_t title = Make(dialog, 0, 3, u"Title");
  uint32_t other = Make(dialog, 0, 4, u"Other");
  FrameSetFormName(dialog, u"DLG");
  FrameLayoutPass();
  // Form y runs down from the parent's top.
  EXPECT_RECT_NEAR(InParent(ok), 10, 30, 90, 50);
  // The rectangles count upwards from the parent's bottom: List is 400 high at form y 10, so its
  // top is 500 - 10 = 490 and its bottom 90.
  EXPECT_RECT_NEAR(InParent(list), 10, 90, 590, 490);
  EXPECT_RECT_NEAR(InParent(title), 100, 475, 200, 495);
  EXPECT_EQ(F(other)->formControl, FORM_CONTROL_NONE);
  uint32_t def[2];
  FormGetDefSize(F(dialog), def);
  EXPECT_EQ(def[0], 400u);
  EXPECT_EQ(def[1], 300u);

  // The binding outlasts a resize, so a layout pass without a new bind is enough. List shrinks to
  // 180 x 1 with its top at 100 - 10 = 90.
  FrameSetSize(dialog, {200, 100});
  FrameLayoutPass();
  EXPECT_RECT_NEAR(InParent(list), 10, 89, 190, 90);

  // An unknown form leaves the binding alone.
  FrameSetFormName(dialog, u"Nowhere");
  EXPECT_EQ((uint32_t)F(dialog)->formIndex, StrHashI(u"Dlg"));
}

TEST_F(FormTest, CollidingNamesKeepTheFirstAndSayWhy) {
  // Should StrHashI ever change, these names would no longer collide and the rest would prove
  // nothing, so that is checked first.
  ASSERT_EQ(StrHashI(FORM_A), StrHashI(FORM_B));
  ASSERT_EQ(StrHashI(KEY_A), StrHashI(KEY_B));
  Load("[FormXYAAA]\nDefSize=100,100\nX=1,2,3,4,LT\n"
       "[FormXIQAA]\nDefSize=200,200\nY=1,2,3,4,LT\n"
       "[Keys]\nDefSize=10,10\nFormBREAA=1,1,1,1,LT\nFormBBUAA=2,2,2,2,LT\nZ=3,3,3,3,LT\n");
  std::vector<std::u16string> expected = {
      u"Frame: Form 'FormXIQAA' hashes to same value as an existing form.",
      u"Frame: Control key 'FormBBUAA' in form 'Keys' hashes to the same value as another key in "
      u"the same section.",
  };
  EXPECT_EQ(Logged(), expected);
  // Looking up the second name finds the first form's record, hence the width of 100.
  const FormRecord *form = FormFind(StrHashI(FORM_B));
  ASSERT_TRUE(form);
  EXPECT_EQ(form->defWidth, 100u);
  EXPECT_EQ(FormFindControl(FORM_B, u"Y"), FORM_CONTROL_NONE);
  const FormRecord *keys = FormFind(StrHashI(u"Keys"));
  ASSERT_TRUE(keys);
  // Only the colliding key is dropped; Z, which follows it, is still loaded.
  EXPECT_EQ(keys->ctlSpecCount, 2u);
  EXPECT_EQ(FormGetCtlSpec((uint32_t)Control(u"Keys", KEY_A)).x, 1);

  // A later file does not replace a form either.
  Load("[Keys]\nDefSize=20,20\n", "later.ini");
  EXPECT_EQ(FormFind(StrHashI(u"Keys"))->defWidth, 10u);
  // Repeating a form's own name gives the same message as a collision. The earlier two were
  // already read.
  EXPECT_EQ(Logged().size(), 1u);
}

TEST_F(FormTest, ControlsThatNeedADesignSizeSaySoAndLoadAnyway) {
  // A needs no design size and D is laid out against the screen, so neither is reported. E needs
  // only the height. F is centred across with a width of 10, but the missing second number of its
  // DefSize reads as 0.
  Load("[Zero]\nDefSize=0,0\nA=1,1,1,1,LT\nB=1,1,1,1,R\nC=1,1,1,1\nD=1,1,1,1,S\nE=1,1,1,1,LB\n"
       "[WidthOnly]\nDefSize=10\nF=1,1,1,1,TB\n");
  std::vector<std::u16string> expected = {
      u"Control 'B' in form 'Zero' requires a non-zero 'DefSize' width value",
      u"Control 'B' in form 'Zero' requires a non-zero 'DefSize' height value",
      u"Control 'C' in form 'Zero' requires a non-zero 'DefSize' width value",
      u"Control 'C' in form 'Zero' requires a non-zero 'DefSize' height value",
      u"Control 'E' in form 'Zero' requires a non-zero 'DefSize' height value",
      u"Control 'F' in form 'WidthOnly' requires a non-zero 'DefSize' height value",
  };
  EXPECT_EQ(Logged(), expected);
  EXPECT_EQ(FormFind(StrHashI(u"Zero"))->ctlSpecCount, 5u);
}

TEST_F(FormTest, ValuesParseAsTheProfileDoes) {
  // Numbers follow C's prefixes: 0x190 is 400, 0454 is octal for 300, and 010 is 8.
  Load("[Vals]\nDefSize=0x190,0454\n"
       "a=1,1,1,1,lb\nb=1,1,1,1,BL\nc=1,1,1,1,B L\nd=1,1,1,1,X\ne=1,1,1,1\nf=1,1,1,1,rtsq\n"
       "g=-5,70000,0x10,010,LT,7,8\nh=3\n");
  struct Case {
    const char16_t *key;
    uint32_t flags;
  } cases[] = {
      {u"a", FORM_ANCHOR_LEFT | FORM_ANCHOR_BOTTOM},
      {u"b", FORM_ANCHOR_LEFT | FORM_ANCHOR_BOTTOM},
      {u"c", FORM_ANCHOR_LEFT | FORM_ANCHOR_BOTTOM},
      {u"d", 0},
      {u"e", 0},
      {u"f", FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP | FORM_ANCHOR_SCREEN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << (char)c.key[0]);
    EXPECT_EQ(FormGetCtlSpec((uint32_t)Control(u"Vals", c.key)).anchorFlags, c.flags);
  }
  const FormRecord *form = FormFind(StrHashI(u"Vals"));
  EXPECT_EQ(form->defWidth, 400u);
  EXPECT_EQ(form->defHeight, 300u);
  const FormCtlSpec &g = FormGetCtlSpec((uint32_t)Control(u"Vals", u"g"));
  EXPECT_EQ(g.x, -5);
  EXPECT_EQ(g.y, (int16_t)70000);  // kept as 16 bits
  EXPECT_EQ(g.width, 16u);
  EXPECT_EQ(g.height, 8u);
  EXPECT_EQ(g.minWidth, 7u);
  EXPECT_EQ(g.minHeight, 8u);
  const FormCtlSpec &h = FormGetCtlSpec((uint32_t)Control(u"Vals", u"h"));
  EXPECT_EQ(h.x, 3);
  EXPECT_EQ(h.y, 0);
  EXPECT_EQ(h.width, 0u);
}

TEST_F(FormTest, ScreenControlsUseTheWholeUi) {
  Load("[Scr]\nDefSize=800,600\nBar=100,550,600,40,LRBS\n");
  int32_t bar = Control(u"Scr", u"Bar");
  // The root is 1024 x 768 whatever the parent.
  EXPECT_EQ(Size(bar, 10, 10), std::make_pair(824u, 40u));
  // In the UI the bar is at 100 and 550 + 40 + 768 - 600 - 40 = 718; less the parent's offset of
  // 30 and 100 that is 70 and 618.
  EXPECT_EQ(Pos(bar, 10, 10, 824, 40, 30, 100), std::make_pair(70, 618));
}

TEST_F(FormTest, MissingFileIsLoggedByPath) {
  FrameLoadFormFile(m_folder.Path("absent.ini").c_str());
  // Other messages may come before it, so only the last line is compared.
  std::vector<std::u16string> lines = Logged();
  ASSERT_FALSE(lines.empty());
  std::u16string path = m_folder.Path("absent.ini");
  EXPECT_EQ(lines.back(), u"Frame: Failed to load form file " + path);
}

TEST_F(FormTest, FormsInMemoryBindByChildCode) {
  Load(DIALOG);
  uint32_t dialog = MakeAt(0, 0, 400, 300);
  // The name "Ok" also matches a control of the loaded form; binding by child code must pay it no
  // heed until the last step.
  uint32_t a = Make(dialog, 0, 11, u"Ok");
  uint32_t b = Make(dialog, 0, 12);
  const FrameFormControl controls[] = {
      {11, 5, 5, 50, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
      {12, 5, 40, 0, 0, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 60, 25},
  };
  FrameSetFormFromMemory(dialog, u"Mem", 400, 300, 2, controls);
  FrameLayoutPass();
  EXPECT_RECT_NEAR(InParent(a), 5, 275, 55, 295);
  // No size of its own: measured (nothing) and raised to the minimum.
  EXPECT_RECT_NEAR(InParent(b), 5, 235, 65, 260);
  // The default width of 70 beats the minimum of 60, while the height of 0 is still raised to 25.
  FrameSetDefSize(b, 70, 0);
  FrameLayoutPass();
  EXPECT_RECT_NEAR(InParent(b), 5, 235, 75, 260);

  // Under the file's name the file's form stays and binds by name.
  FrameSetFormFromMemory(dialog, u"DLG", 1, 1, 2, controls);
  FrameLayoutPass();
  EXPECT_EQ(FormFind(StrHashI(u"Dlg"))->defWidth, 400u);
  EXPECT_RECT_NEAR(InParent(a), 10, 30, 90, 50);
}

// The runs of all forms together may pass 65,536 controls; a later form
// still finds its own.
TEST_F(FormTest, ManyControlsKeepEachFormsOwnRun) {
  // All entries share child code 1, as only the length of the run matters here.
  std::vector<FrameFormControl> many(70000, FrameFormControl{1, 1, 1, 1, 1, 0, 0, 0});
  FormRegister(u"Big", 10, 10, (uint32_t)many.size(), many.data());
  Load(DIALOG);
  int32_t ok = Control(u"Dlg", u"Ok");
  // Cut to 16 bits, an index of 70000 would be 4464 and name a control of Big.
  EXPECT_GE(ok, 70000);
  EXPECT_EQ(Size(ok, 400, 300), std::make_pair(80u, 20u));
  EXPECT_EQ(FormFind(StrHashI(u"Big"))->ctlSpecCount, 70000u);
}

using FormDeathTest = FormTest;

// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST_F(FormDeathTest, CallerFaultsAssert) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FrameFormControl control = {1, 0, 0, 1, 1, 0, 0, 0};
  EXPECT_DEATH(FrameLoadFormFile(nullptr), "filename");
  EXPECT_DEATH(FrameSetFormName(0, nullptr), "formName");
  EXPECT_DEATH(FrameSetFormFromMemory(0, u"x", 1, 1, 0, &control), "formControlCount");
  EXPECT_DEATH(FrameSetFormFromMemory(0, u"x", 1, 1, 1, nullptr), "formControls");
  // SetUp left the tables empty, so index 5 is out of range.
  EXPECT_DEATH(Size(5, 1, 1), "m_ctlSpec < s_ctlSpecs.Count");
}

}  // namespace
