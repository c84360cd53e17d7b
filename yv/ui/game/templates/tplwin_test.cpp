/*
 * Runs the template windows and their rules against a test store on disk and fake game clients.
 * The fixture installs three service tables whose functions read the test's World and log into it,
 * so a test changes the game's state by setting a field and then checks the calls, chat lines and
 * links that came out. Windows are driven as a player would, by typed text, clicks and
 * double-clicks, with frame steps run in between. The pure rules for names, order and paths are
 * tested without the fixture, the order also against a separate key in Python. SetUp must fill in
 * s_world before a service is called, and TearDown puts the old tables back before it clears the
 * pointer.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "testing/python.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccattr.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/game/templates/tplwin_internal.h"

namespace {

// The two agents the fake clients tell apart: OWN has the profession in World::primary, while
// HERO, like any other agent, has 5.
constexpr uint32_t OWN = 7, HERO = 9;

// Cuts each character to one byte, so it suits ASCII text only, which is what the tests use.
std::string Narrow(const std::u16string &s) {
  return std::string(s.begin(), s.end());
}
std::u16string Wide(const std::string &s) {
  return std::u16string(s.begin(), s.end());
}

// The clients as far as the windows ask them, and what they were told.
struct World {
  // Read at each question, not copied, so a test can change it while a window is open. Templates
  // made with Skill(3) fit the player as long as this stays 3.
  uint32_t primary = 3;
  bool usesSecondary = false;
  bool locked = false;
  bool pvpMission = false;
  // One tag for each change asked of the game, in the order the requests came, so that a test can
  // check the sequence and also that nothing was sent.
  std::vector<std::string> calls;
  std::vector<std::u16string> chat;   // channel 10, coded
  std::vector<std::u16string> links;  // the chat edit line's inserts
  std::u16string dataPath;
};
// The service tables hold plain functions, which cannot carry a pointer to the test, so they find
// its World here. Set only between SetUp and TearDown.
World *s_world;

void Broadcast(uint32_t id, void *payload) {
  FrameBroadcastMessage(id, payload, nullptr);
}
int NoName(uint32_t, uint32_t, uint32_t, const uint32_t *, const char16_t **, uint32_t *) {
  return 0;
}
void DataPath(char16_t *dst, uint32_t chars) {
  StrCopy(dst, s_world->dataPath.c_str(), chars);
}
const AccountCliServices ACCOUNT = {Broadcast, NoName, DataPath};

TemplatesServices Rules() {
  // Starts from the table in force, so whatever is not replaced below keeps its usual function.
  TemplatesServices s = TemplatesSvc();
  s.isObserver = [] { return false; };
  s.mapKind = [] { return 0u; };
  s.controlledAgent = [] { return OWN; };
  s.isPvpCharacter = [] { return false; };
  s.primaryProfession = [](uint32_t agent) { return agent == OWN ? s_world->primary : 5u; };
  s.secondaryProfession = [](uint32_t) { return 0u; };
  s.secondaryProfessionBits = [](uint32_t) { return ~0u; };
  s.agentName = [](uint32_t agent) -> const char16_t * {
    // Static, because the caller gets a pointer into it after the function has returned. The next
    // call overwrites the text, so two names cannot be held at once.
    static std::u16string name;
    // Text 900 is set to "%str1%" in SetUp, so this coded name decodes to the bare "Tahl" or "Me".
    name = TextEncodeIdArgs(900, TEXT_PARAM_LITERAL_FIRST, agent == HERO ? u"Tahl" : u"Me", 0u);
    return name.c_str();
  };
  s.attribEnum = [](uint32_t, uint32_t *) -> const CharCliAttrib * { return nullptr; };
  s.skillBarGetSlot = [](uint32_t, uint32_t, uint32_t *skill, uint32_t *copy) {
    *skill = 0;
    *copy = 0;
  };
  s.skill = [](uint32_t) -> const ConstSkill * { return nullptr; };
  s.usesSecondary = [](const AccountTemplateDataSkill &) { return s_world->usesSecondary; };
  s.fixSecondary = [](AccountTemplateDataSkill *) {};
  s.setSecondaryProfession = [](uint32_t, uint32_t) { s_world->calls.push_back("64"); };
  s.attribSetValues = [](uint32_t, uint32_t, const uint32_t *, const uint32_t *) {
    s_world->calls.push_back("15");
  };
  s.skillBarLoad = [](uint32_t, uint32_t, const uint32_t *) {
    s_world->calls.push_back("92");
    return 0u;
  };
  // Gives every agent an inventory id of its own that can be told from the agent id: 70 for OWN
  // and 90 for HERO.
  s.agentInventory = [](uint32_t agent) { return agent * 10; };
  s.rescan = [](uint32_t) {};
  return s;
}

// Filled by position, so the order must stay that of the members: chat output, party lock,
// equipment request, PvP mission.
const TemplatesWindowServices WINDOW = {
    [](uint32_t channel, const char16_t *coded) {
      // Checked on every report, so a line sent to another channel fails whichever test caused it.
      EXPECT_EQ(channel, 10u);
      s_world->chat.push_back(coded);
    },
    [] { return s_world->locked; },
    [](uint32_t inventory) { s_world->calls.push_back("equipment of " + std::to_string(inventory)); },
    [] { return s_world->pvpMission; },
};

// Records the chat edit line's inserts.
int32_t ChatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The text is copied at once, since the sender's string need not last beyond the message.
  if (hdr->msgId == UI_MSG_TPL_CHAT_INSERT && param)
    s_world->links.push_back((const char16_t *)param);
  return FrameDefProc(hdr, param, extra);
}

AccountTemplateDataSkill Skill(uint32_t primary) {
  AccountTemplateDataSkill t = {};
  t.profPrimary = primary;
  return t;
}

// The code is copied into the returned string before the array that holds it goes away.
std::u16string SkillCode(const AccountTemplateDataSkill &t) {
  TArray<char16_t> code;
  AccountCliTemplateEncodeSkill(t, &code);
  return code.Ptr();
}

class TemplateWindowsTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // Must come before the tables are installed, as their functions dereference s_world.
    s_world = &m_world;
    mkdir(m_home.Native("data").c_str(), 0750);
    m_world.dataPath = m_home.Path("data");
    m_oldAccount = AccountCliSetServices(&ACCOUNT);
    m_rules = Rules();
    // The table is used in place, not copied: a test that changes m_rules later, as the PvP one
    // does with skill, changes what the windows see. That is why it is a member and not a local.
    m_oldRules = TemplatesSetServices(&m_rules);
    m_oldWindow = TemplatesSetWindowServices(&WINDOW);
    m_chat = FrameCreate(m_parent, 0, 2, ChatProc, nullptr, nullptr);
    // Without this the chat frame would not be told of the broadcast inserts that ChatProc
    // records.
    FrameRegisterMessage(m_chat, UI_MSG_TPL_CHAT_INSERT);
    m_table.Set(0, 900, u"%str1%");
    m_table.Set(0, 54246, u"skill template");
    m_table.Set(0, 54245, u"equipment template");
    // Each result has a wording of its own that shows only some of the arguments. An expected chat
    // line therefore proves both which result was reported and which argument stood in which
    // place.
    const std::pair<uint32_t, const char16_t *> TEXTS[] = {
        {50529, u"saved %str1% %str2%"},     {54103, u"save failed %str1% %str2%"},
        {54104, u"save refused %str1% %str2%"}, {50524, u"loaded %str1% %str2% %str3%"},
        {54096, u"bad data %str3%"},         {54097, u"no file %str3%"},
        {54098, u"load failed %str3%"},      {54102, u"deleted %str1% %str2%"},
        {54100, u"delete failed %str2%"},    {54101, u"delete refused %str2%"},
        {63269, u"renamed %str2% to %str3%"}, {63270, u"rename failed %str2%"},
        {54099, u"%str1% has left"},
    };
    for (const auto &t : TEXTS)
      m_table.Set(0, t.first, t.second);
  }
  // An empty archive stands for the player's: the pictures find no icon
  // file in it yet.
  void OpenArchive() {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    // The test runs in a property context of its own, so the switch to the saved one must be
    // undone right after, or the later frame work would run in the wrong context.
    PropContext *events = PropContextGet();
    PropContextSet(m_savedProps);  // the archive is the default context's
    FileSetDefaultArchive(m_archive);
    PropContextSet(events);
  }
  void TearDown() override {
    // The window goes first, while the fake services and s_world are still there for its procedure
    // to ask.
    FrameDestroy(m_window);
    if (m_archive) {
      Steps(2);
      PropContext *events = PropContextGet();
      PropContextSet(m_savedProps);
      HandleCloseSafe(m_archive);
      PropContextSet(events);
    }
    AccountCliTemplateClearType(ACCOUNT_TEMPLATE_TYPE_SKILL);
    AccountCliTemplateClearType(ACCOUNT_TEMPLATE_TYPE_EQUIP);
    // The tables go back in the reverse of the order in which SetUp installed them, and s_world is
    // cleared only when none of them can be called any more.
    TemplatesSetWindowServices(m_oldWindow);
    TemplatesSetServices(m_oldRules);
    AccountCliSetServices(m_oldAccount);
    s_world = nullptr;
    UiCtlTest::TearDown();
  }

  std::string Read(const std::u16string &coded) {
    // Static, since the callback is a plain function and can capture nothing. It starts as "?", so
    // a text that was never delivered shows up as that in a failed comparison, not as the text of
    // the call before.
    static std::u16string s_text;
    s_text = u"?";
    m_table.Decode(coded.c_str(), [](uint32_t, const char16_t *text) { s_text = text; }, 0);
    // The result is read only after this, so a callback that comes during the update is still in
    // time.
    m_table.Update(0);
    return Narrow(s_text);
  }
  // Empties the log as well, so each check sees only the lines reported since the one before.
  std::vector<std::string> Chat() {
    std::vector<std::string> out;
    for (const std::u16string &c : m_world.chat)
      out.push_back(Read(c));
    m_world.chat.clear();
    return out;
  }

  // A skill template file, written as the store writes one.
  void Put(const std::string &name, const AccountTemplateDataSkill &t) {
    uint32_t error = 0;
    ASSERT_TRUE(AccountCliTemplateSaveSkill(ACCOUNT_TEMPLATE_STORE_LOCAL, Wide(name).c_str(), &t,
                                            &error));
  }
  void Folder(const std::string &name) {
    // The name goes into a shell command between single quotes, so it must not contain one.
    // Folders in between are made as needed.
    ASSERT_EQ(system(("mkdir -p '" + m_home.Native(("data/Templates/Skills/" + name).c_str()) +
                      "'").c_str()),
              0);
  }
  std::string File(const std::string &name) {
    // A missing file reads as "(none)", so one comparison covers both the content and the absence
    // of a file.
    return m_home.Read<std::string>(("data/Templates/Skills/" + name).c_str(), "(none)");
  }
  uint32_t TemplateId(const std::string &folder, const std::string &name) {
    // The enumeration starts from 0 and moves id on with each call. The match is exact in case, so
    // after a rename from "Build" to "build" only the new spelling is found. 0 means no such
    // template.
    uint32_t id = 0;
    while (AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, Wide(folder).c_str(), &id))
      if (Narrow(AccountCliTemplateGetName(id)) == name)
        return id;
    return 0;
  }

  uint32_t Open(FrameProc proc, const void *create, uint32_t style = 0) {
    // The create data is passed as a bare pointer, so it must live at least until the window has
    // been made; the tests keep it in a local next to the call.
    m_window = FrameCreate(m_parent, style, 5, proc, (void *)create, nullptr);
    FrameSetRect(m_window, {100, 100}, {420, 420});
    Steps();
    return m_window;
  }
  uint32_t Child(int32_t code) const { return FrameGetChild(m_window, code); }
  // The items are not direct children of the list: its child 0 is a scrolling view, and the view's
  // page is the frame list that holds them.
  static uint32_t Items(uint32_t list) { return CtlViewGetPage(FrameGetChild(list, 0)); }
  // The list's item codes in their order.
  static std::vector<uint32_t> Codes(uint32_t list) {
    std::vector<uint32_t> codes;
    uint32_t item = 0, code = 0;
    const uint32_t items = Items(list);
    // Each step asks for the neighbour of the code just stored, so the walk relies on codes being
    // unique within the list. An item of 0 ends it, which also covers an empty list.
    CtlFrameListGetRelativeItem(items, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
      codes.push_back(code);
      CtlFrameListGetRelativeItem(items, CTL_FRAMELIST_NEXT, code, &item, &code);
    }
    return codes;
  }
  static std::string Path(uint32_t list) {
    char16_t path[TEMPLATES_PATH_CHARS];
    FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_PATH, path, nullptr);
    return Narrow(path);
  }
  static TemplatesListSelection Selected(uint32_t list) {
    // Starts with values that no real answer gives for isTemplate, so a message the list did not
    // answer is not taken for the parent entry, which is {0, 0}.
    TemplatesListSelection sel = {9, 9};
    FrameSendMessage(list, TEMPLATES_LIST_MSG_GET_SELECTION, &sel, nullptr);
    return sel;
  }
  // As the player's typing ends: the text, then the edit's notice.
  void Type(int32_t edit, const std::string &text) { TypeInto(Child(edit), text); }
  void TypeInto(uint32_t edit, const std::string &text) {
    CtlEditSetText(edit, Wide(text).c_str());
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    Steps(1);
  }
  std::string EditText(uint32_t parent, int32_t code) {
    char16_t text[TEMPLATES_PATH_CHARS] = {};
    CtlEditGetText(FrameGetChild(parent, code), TEMPLATES_PATH_CHARS, text);
    return Narrow(text);
  }
  void Click(uint32_t parent, int32_t code) {
    FrameSendMessage(FrameGetChild(parent, code), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    Steps(1);
  }
  bool Enabled(uint32_t parent, int32_t code) {
    // False for a missing, a hidden and a disabled button alike. A test that must tell these apart
    // checks FrameIsShown on its own.
    uint32_t child = FrameGetChild(parent, code);
    return child && FrameIsShown(child) && FrameIsEnabled(child);
  }
  // What the player's double-click on an item tells the list.
  void DoubleClick(uint32_t list, uint32_t code) {
    // The assertion leaves only this helper, not the test that called it, so a wrong code marks
    // the test as failed and the lines after the call still run.
    uint32_t item = CtlFrameListGetItemFrameId(Items(list), code);
    ASSERT_NE(item, 0u);
    // The item is selected first and the double-click's notice follows, so the list acts on the
    // right entry.
    FrameNotifyParent(item, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
    FrameNotifyParent(item, 8, nullptr, nullptr);
    Steps(1);
  }

  World m_world;
  ScratchFolder m_home;
  TemplatesServices m_rules;
  const AccountCliServices *m_oldAccount = nullptr;
  const TemplatesServices *m_oldRules = nullptr;
  const TemplatesWindowServices *m_oldWindow = nullptr;
  uint32_t m_chat = 0, m_window = 0;
  HArchive m_archive = nullptr;
};

// ---- Rules ------------------------------------------------------------------------

// The list's order against an independent key in Python: folders first,
// the parent entry first among them, applicable templates before the
// others, then the natural order of the names.
TEST(TemplatesListOrderTest, AgreesWithPythonKey) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // A fixed seed, so that every run sorts the same names and a failure can be repeated.
  std::mt19937 random(142);
  // The words differ in case, in a closing blank and in length, and digits follow each of them, so
  // numbers meet both equal and unequal beginnings.
  const char *WORDS[] = {"a", "A", "Build ", "build", "x", "b"};
  struct Entry {
    TemplatesListKey key;
    std::u16string name;
  };
  std::vector<Entry> entries;
  for (int i = 0; i < 60; ++i) {
    std::string name = std::string(WORDS[random() % 6]) + std::to_string(random() % 25);
    if (random() % 3 == 0)
      name += WORDS[random() % 6];
    const bool isTemplate = random() % 2;
    // The name pointer stays null here: the vector may still move its entries, and a short string
    // keeps its characters inside itself, so a pointer taken now could go stale.
    entries.push_back({{isTemplate, false, isTemplate && random() % 3 == 0, nullptr}, Wide(name)});
  }
  entries.push_back({{false, true, false, nullptr}, u".."});
  // All entries are in place now, so the pointers can be taken.
  for (Entry &e : entries)
    e.key.name = e.name.c_str();
  // The copied keys still point at the names in entries, so that vector must stay unchanged and
  // alive until the sorting is done.
  std::vector<Entry> sorted = entries;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry &a, const Entry &b) {
    // "a before b" is asked as "b after a". Equal keys give false both ways, as the sort requires.
    return TemplatesListAfter(b.key, a.key);
  });
  std::string input;
  // One line for each entry: three digits for the flags, then the name. The parent entry becomes
  // "010..", and the script takes the digits apart by position.
  for (const Entry &e : sorted)
    input += std::to_string(e.key.isTemplate) + std::to_string(e.key.isParent) +
             std::to_string(e.key.cannotApply) + Narrow(e.name) + "\n";
  // The script lowers ASCII letters and splits at runs of digits, so "a10" becomes ['a', 10, '']
  // and numbers compare as numbers. It checks only that no neighbours are out of order, so equal
  // keys may stand either way round, and then prints the first name.
  std::vector<std::string> ranks = PythonRun(
      "import re, sys\n"
      "def natural(s):\n"
      "  s = ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' else c for c in s)\n"
      "  return [int(p) if i % 2 else p for i, p in enumerate(re.split(r'(\\d+)', s, flags=re.A))]\n"
      "rows = sys.stdin.read().split('\\n')[:-1]\n"
      "keys = [(int(r[0]), 1 - int(r[1]), int(r[2]), natural(r[3:])) for r in rows]\n"
      "print(all(a <= b for a, b in zip(keys, keys[1:])))\n"
      "print(rows[0][3:])\n",
      input);
  ASSERT_EQ(ranks.size(), 2u);
  EXPECT_EQ(ranks[0], "True") << input;
  EXPECT_EQ(ranks[1], "..");
  // The cases the players meet.
  auto after = [](const char *a, const char *b) {
    std::u16string wa = Wide(a), wb = Wide(b);
    return TemplatesListAfter({true, false, false, wa.c_str()}, {true, false, false, wb.c_str()});
  };
  // By plain characters "a10" would come before "a9", since '1' is below '9'. The natural order
  // compares 10 with 9.
  EXPECT_TRUE(after("a10", "a9"));
  EXPECT_TRUE(after("Build 10", "Build 2"));
  EXPECT_FALSE(after("Build 2", "Build 10"));
}

TEST(TemplatesListOrderTest, ParentPathsAndCodes) {
  struct Case {
    const char *path, *parent;
    bool ok;
  } cases[] = {
      {"\\Alpha\\Beta\\", "\\Alpha\\", true},
      {"\\Alpha\\", "\\", true},
      {"\\", "\\", false},
      {"Alpha\\", "Alpha\\", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    char16_t path[TEMPLATES_PATH_CHARS];
    StrCopy(path, Wide(c.path).c_str(), TEMPLATES_PATH_CHARS);
    EXPECT_EQ(TemplatesListParentPath(path), c.ok);
    // Checked after a refusal too: the last two cases prove that the path is then left as it was.
    EXPECT_EQ(Narrow(path), c.parent);
  }
  // A code is twice the id, plus one for a template, so a folder and a template with the same id 5
  // get 10 and 11. Code 0 is left for the parent entry.
  EXPECT_EQ(TemplatesListItemCode(5, false), 10u);
  EXPECT_EQ(TemplatesListItemCode(5, true), 11u);
}

TEST(TemplatesNameTest, NamesThatLeaveTheFolderAreRefused) {
  // The literal with the control character is written in two pieces, because in one piece the b
  // would be read as a further hex digit of the escape.
  struct Case {
    const char16_t *name;
    bool safe;
  } cases[] = {
      {u"Fire", true},        {u"Sub\\Fire", true},  {u"Build 2.0", true},
      {u"..\\x", false},      {u"a\\..\\b", false},  {u"..", false},
      {u"a/b", false},        {u"C:x", false},       {u"\\x", false},
      {u"a\x01" "b", false},  {u"a\\ .. \\b", false}, {u"", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(TemplatesNameIsSafe(c.name), c.safe);
  }
}

TEST(TemplatesNameTest, LinksAreMadeOnlyFromNamesThatCannotEndThem) {
  // The first text serves as a mark: a refused link must leave the buffer alone, so the mark is
  // set again before each refusal below.
  char16_t link[64] = u"untouched";
  EXPECT_TRUE(TemplatesMakeLink(u"Fire", u"AbCd", link, 64));
  EXPECT_EQ(Narrow(link), "[Fire;AbCd]");
  for (const char16_t *name : {u"Fi;re", u"[Fire", u"Fire]"}) {
    StrCopy(link, u"untouched", 64);
    EXPECT_FALSE(TemplatesMakeLink(name, u"AbCd", link, 64));
    EXPECT_EQ(Narrow(link), "untouched");
  }
  // The link is 11 characters long and needs a twelfth place for the closing zero.
  EXPECT_FALSE(TemplatesMakeLink(u"Fire", u"AbCd", link, 11));  // no room for the end
}

TEST(TemplatesSummaryRulesTest, AttributesListTheSmallestFirst) {
  AccountTemplateDataSkill t = {};
  t.attribCount = 3;
  // The two tens come before the twelve, and of the equal pair the later position goes first,
  // which gives 2, 1, 0.
  t.attribValue[0] = 12;  // A
  t.attribValue[1] = 10;  // B
  t.attribValue[2] = 10;  // C
  uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS];
  ASSERT_EQ(TplAttribOrder(t, order), 3u);
  EXPECT_EQ(std::vector<uint32_t>(order, order + 3), (std::vector<uint32_t>{2, 1, 0}));
  EXPECT_EQ(TplLoadErrorText(ACCOUNT_TEMPLATE_ERROR_DATA), 47349u);
  EXPECT_EQ(TplLoadErrorText(ACCOUNT_TEMPLATE_ERROR_FILE), 47351u);
  EXPECT_EQ(TplLoadErrorText(ACCOUNT_TEMPLATE_ERROR_NAME), 47350u);
}

// The equipment part pictures the items that have a PvP item, with their
// upgrades; costumes and items without one leave their rows empty.
TEST_F(TemplateWindowsTest, SummaryPicturesEquipmentRows) {
  OpenArchive();
  AccountTemplateDataEquip equip = {};
  equip.itemCount = 3;
  equip.item[0] = {2, 0, 1, {7}, 0};      // no PvP item
  equip.item[1] = {7, 4, 0, {}, 0};       // a costume
  equip.item[2] = {3, 5, 2, {8, 9}, 2};
  const uint32_t summary = FrameCreate(m_parent, 0, 8, TemplatesSummaryProc, nullptr, nullptr);
  FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_EQUIP, &equip, nullptr);
  Steps(1);
  // The summary holds its parts as children: 1 for skills, 2 for equipment.
  const uint32_t part = FrameGetChild(summary, 2);
  ASSERT_NE(part, 0u);
  std::string shown;
  // A picture's code is its row plus ten times its column, so row 3, column 2 is 23. The text
  // lists four columns for each row: eight dots for the two empty rows, then the item and its two
  // upgrades, with the last column unused.
  for (int32_t row = 1; row <= 3; ++row)
    for (int32_t col = 0; col <= 3; ++col)
      shown += FrameIsShown(FrameGetChild(part, row + 10 * col)) ? '#' : '.';
  EXPECT_EQ(shown, "........###.");
  FrameDestroy(summary);
}

// A skill summary: the bar's skills with their tooltips, none on empty
// slots, and the attribute line only while the template lists attributes.
TEST_F(TemplateWindowsTest, SummaryShowsSkillsWithTips) {
  OpenArchive();
  AccountTemplateDataSkill t = Skill(3);
  // The first and the last slot are filled, so that a shift by one slot or a wrong end of the loop
  // would show.
  t.skill[0] = 5;
  t.skill[7] = 9;
  const uint32_t summary = FrameCreate(m_parent, 0, 8, TemplatesSummaryProc, nullptr, nullptr);
  FrameSendMessage(summary, TEMPLATES_SUMMARY_MSG_SET_SKILL, &t, nullptr);
  Steps(1);
  const uint32_t part = FrameGetChild(summary, 1);
  ASSERT_NE(part, 0u);
  std::string tips;
  for (int32_t slot = 0; slot < 8; ++slot)
    tips += FrameHasTooltip(FrameGetChild(part, slot)) ? '#' : '.';
  EXPECT_EQ(tips, "#......#");
  // The template has no attributes, as Skill leaves everything but the profession at zero.
  EXPECT_FALSE(FrameIsShown(FrameGetChild(part, TPL_PART_CHILD_ATTRIBS)));
  FrameDestroy(summary);
}

// In a mission with PvP skills a skill that has a PvP version is pictured
// as that version; a PvP version, or a skill without one, as itself.
TEST_F(TemplateWindowsTest, PvpMissionsPictureThePvpVersions) {
  // Replaced after SetUp, which works because the installed table is m_rules itself. The records
  // are static, since the caller gets pointers to them.
  m_rules.skill = [](uint32_t skill) -> const ConstSkill * {
    static ConstSkill normal = {}, pvp = {}, alone = {};
    normal.linkedSkill = 300;
    pvp.flags = 0x400000;
    pvp.linkedSkill = 5;
    // A link equal to SKILLS lies just past the table, so it counts as no link.
    alone.linkedSkill = SKILLS;
    return skill == 5 ? &normal : skill == 300 ? &pvp : &alone;
  };
  struct Case {
    uint32_t skill;
    bool pvpMission;
    uint32_t shown;
  } cases[] = {{5, true, 300}, {5, false, 5}, {300, true, 300}, {7, true, 7}, {0, true, 0}};
  // Skill 300 is the telling case: it links back to 5, and only its flag keeps it from being shown
  // as 5.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.skill);
    EXPECT_EQ(TplShownSkill(c.skill, c.pvpMission), c.shown);
  }
}

// ---- List --------------------------------------------------------------------------

TEST_F(TemplateWindowsTest, ListBrowsesFoldersInOrder) {
  Put("a10", Skill(3));
  Put("a9", Skill(3));
  Put("Build 10", Skill(3));
  Put("Build 2", Skill(4));  // another profession: below the others
  Put("Alpha\\Beta\\Deep", Skill(3));
  // Drops the entries the saves left in the store, so the list has to find the templates on disk.
  AccountCliTemplateClearType(ACCOUNT_TEMPLATE_TYPE_SKILL);
  uint32_t list = FrameCreate(m_parent, 0, 6, TemplatesListProc, nullptr, nullptr);
  FrameSetRect(list, {0, 0}, {300, 300});
  FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_AGENT, (void *)(uintptr_t)OWN, nullptr);
  FrameSendMessage(list, TEMPLATES_LIST_MSG_SET_TYPE, (void *)(uintptr_t)ACCOUNT_TEMPLATE_TYPE_SKILL,
                   nullptr);
  Steps();
  auto names = [&] {
    std::vector<std::string> out;
    // Takes the code apart the way TemplatesListItemCode builds it: the lowest bit tells a
    // template from a folder and the rest is the id. Folders get a closing separator, so the two
    // kinds differ in the result.
    for (uint32_t code : Codes(list)) {
      if (!code) {
        out.push_back("..");
      } else if (code & 1) {
        out.push_back(Narrow(AccountCliTemplateGetName(code >> 1)));
      } else {
        out.push_back(Narrow(AccountCliTemplateDirGetName(code >> 1)) + "\\");
      }
    }
    return out;
  };
  // The folder comes first and a9 stands before a10. "Build 2" would precede "Build 10" by name,
  // but it belongs to profession 4, and being applicable outranks the name.
  EXPECT_EQ(names(), (std::vector<std::string>{"Alpha\\", "a9", "a10", "Build 10", "Build 2"}));
  EXPECT_EQ(Path(list), "\\");

  // Selecting a template and refreshing keeps it selected.
  const uint32_t a9 = TemplateId("", "a9");
  TemplatesListSelection sel = {a9, 1};
  FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  FrameSendMessage(list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
  Steps();
  ASSERT_EQ(Selected(list).isTemplate, 1u);
  ASSERT_NE(Selected(list).id, 0u);
  // Compared by name and not with a9, since the reload need not give the template its old id
  // again.
  EXPECT_EQ(Narrow(AccountCliTemplateGetName(Selected(list).id)), "a9");

  // Into Alpha, then Beta; the parent entry comes first and leads back.
  DoubleClick(list, Codes(list)[0]);
  EXPECT_EQ(Path(list), "\\Alpha\\");
  // A folder goes by its path from the top, hence "Alpha\Beta", while a template goes by its own
  // name alone.
  EXPECT_EQ(names(), (std::vector<std::string>{"..", "Alpha\\Beta\\"}));
  // Index 1, because the parent entry now takes the first place.
  DoubleClick(list, Codes(list)[1]);
  EXPECT_EQ(Path(list), "\\Alpha\\Beta\\");
  EXPECT_EQ(names(), (std::vector<std::string>{"..", "Deep"}));
  DoubleClick(list, 0);
  EXPECT_EQ(Path(list), "\\Alpha\\");
  FrameDestroy(list);
}

// ---- Save --------------------------------------------------------------------------

TEST_F(TemplateWindowsTest, SaveWindowFollowsTheTypedName) {
  Put("Beta\\Old", Skill(3));
  Put("Build", Skill(3));
  TemplatesSaveCreate create = {};
  create.type = ACCOUNT_TEMPLATE_TYPE_SKILL;
  create.data.skill = Skill(3);
  Open(TemplatesSaveProc, &create);
  const uint32_t list = Child(5);
  EXPECT_FALSE(Enabled(m_window, 2));  // nothing typed

  // The closing separator makes this a folder's name, not a template's. It is matched without
  // regard to case, the folder is selected and the edit is emptied for the name that follows.
  Type(4, "beta\\");
  EXPECT_EQ(Selected(list).isTemplate, 0u);
  EXPECT_EQ(Narrow(AccountCliTemplateDirGetName(Selected(list).id)), "Beta");
  EXPECT_EQ(EditText(m_window, 4), "");
  EXPECT_TRUE(Enabled(m_window, 1));  // Open, in place of Save
  EXPECT_FALSE(FrameIsShown(Child(2)));
  Click(m_window, 1);
  EXPECT_EQ(Path(list), "\\Beta\\");

  // Typed inside Beta, this selects the parent entry, whose id is 0 and which is not a template.
  Type(4, "..\\");
  EXPECT_EQ(Selected(list).id, 0u);
  EXPECT_EQ(Selected(list).isTemplate, 0u);
  Click(m_window, 1);
  EXPECT_EQ(Path(list), "\\");

  // Case does not matter for templates either. Saving stays possible with an existing name.
  Type(4, "BUILD");
  EXPECT_EQ(Selected(list).isTemplate, 1u);
  EXPECT_EQ(Selected(list).id, TemplateId("", "Build"));
  EXPECT_TRUE(Enabled(m_window, 2));
  Type(4, "nothing\\");  // no such folder: nothing changes
  EXPECT_EQ(Selected(list).id, TemplateId("", "Build"));
}

TEST_F(TemplateWindowsTest, SaveWritesReportsAndCloses) {
  Folder("Sub");
  // A plain file where a folder would be needed, so that saving "Blocked\x" passes the name rules
  // and fails only in the store.
  m_home.Write("data/Templates/Skills/Blocked", "not a folder");
  struct Case {
    const char *typed;
    const char *chat;
    // The table sets apart two kinds of failure: "save failed" when the store could not write, and
    // "save refused" when the name itself is not allowed. The chat shows the name as typed, behind
    // the current folder.
    const char *file;  // under Templates/Skills, "" for none
  } cases[] = {
      {"Fire", "saved skill template \\Fire", "Fire.txt"},
      {"Sub\\Ice", "saved skill template \\Sub\\Ice", "Sub/Ice.txt"},
      {"Blocked\\x", "save failed skill template \\Blocked\\x", ""},
      {"..\\x", "save refused skill template \\..\\x", ""},
      {"a/b", "save refused skill template \\a/b", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    TemplatesSaveCreate create = {};
    create.type = ACCOUNT_TEMPLATE_TYPE_SKILL;
    create.data.skill = Skill(3);
    // A new window for every case, because the one before closed itself, after a failure just as
    // after a success.
    Open(TemplatesSaveProc, &create);
    Type(4, c.typed);
    Click(m_window, 2);
    EXPECT_FALSE(FrameIsValid(m_window));
    EXPECT_EQ(Chat(), std::vector<std::string>{c.chat});
    if (*c.file) {
      // The file holds the bare template code, with nothing before or after it.
      EXPECT_EQ(File(c.file), Narrow(SkillCode(Skill(3))));
    }
  }
  // Nothing was written beside or above the template folder.
  EXPECT_FALSE(m_home.Exists("data/Templates/x.txt"));
  EXPECT_FALSE(m_home.Exists("data/Templates/Skills/x.txt"));
  EXPECT_FALSE(m_home.Exists("data/x.txt"));
  EXPECT_FALSE(m_home.Exists("data/Templates/Skills/a"));
}

// ---- Code window ----------------------------------------------------------------------

TEST_F(TemplateWindowsTest, CodeWindowChecksCodeAndName) {
  const std::u16string code = SkillCode(Skill(3));
  TemplatesCodeCreate create = {0, ACCOUNT_TEMPLATE_TYPE_SKILL, code.c_str(), u"Fire"};
  Open(TemplatesCodeProc, &create);
  // Button 1 applies, 2 saves and 3 posts the link. All three are open for a valid code that fits
  // the player and comes with a usable name.
  EXPECT_TRUE(Enabled(m_window, 1));
  EXPECT_TRUE(Enabled(m_window, 2));
  EXPECT_TRUE(Enabled(m_window, 3));
  Click(m_window, 3);
  EXPECT_EQ(m_world.links, std::vector<std::u16string>{u"[Fire;" + code + u"]"});

  // Another profession's code may be saved but not applied.
  Type(4, Narrow(SkillCode(Skill(6))));
  EXPECT_FALSE(Enabled(m_window, 1));
  EXPECT_TRUE(Enabled(m_window, 2));
  // So may one while the party membership is locked.
  Type(4, Narrow(code));
  m_world.locked = true;
  uint32_t lock = 1;
  FrameBroadcastMessage(UI_MSG_TPL_PARTY_LOCK, &lock, nullptr);
  EXPECT_FALSE(Enabled(m_window, 1));
  m_world.locked = false;
  // The payload is 1 both times, and only the service's answer has changed. The button must
  // therefore follow the service, not the value sent along.
  FrameBroadcastMessage(UI_MSG_TPL_PARTY_LOCK, &lock, nullptr);
  EXPECT_TRUE(Enabled(m_window, 1));

  // A name that would end the link early gives none.
  Type(5, "Fi;re");
  EXPECT_FALSE(Enabled(m_window, 3));
  EXPECT_TRUE(Enabled(m_window, 2));
  Type(5, "Fire");

  // An invalid code: nothing to apply, save or post.
  Type(4, "AbCd");
  for (int32_t button : {1, 2, 3})
    EXPECT_FALSE(Enabled(m_window, button)) << button;
  m_world.links.clear();
  // Clicked although disabled: the window must check again by itself and must not rely on the
  // button's state.
  Click(m_window, 3);
  EXPECT_TRUE(m_world.links.empty());
  // Applying sends nothing once it is not allowed any more.
  Type(4, Narrow(code));
  // Changed without a message, so the window cannot know of it before the click. Applying has to
  // ask once more, and the button is turned off as a result.
  m_world.primary = 4;
  Click(m_window, 1);
  EXPECT_TRUE(m_world.calls.empty());
  EXPECT_FALSE(Enabled(m_window, 1));
  m_world.primary = 3;
}

// ---- Load window ----------------------------------------------------------------------

TEST_F(TemplateWindowsTest, LoadWindowAppliesAndReports) {
  AccountTemplateDataSkill two = Skill(3);
  // With a secondary profession in the template and usesSecondary answering true, the load must
  // also change the profession, which is logged as "64".
  two.profSecondary = 6;
  Put("Fire", two);
  m_world.usesSecondary = true;
  TemplatesLoadCreate create = {ACCOUNT_TEMPLATE_TYPE_SKILL, OWN};
  Open(TemplatesLoadProc, &create);
  const uint32_t list = Child(4);
  EXPECT_TRUE(FrameIsShown(Child(1)));
  EXPECT_FALSE(Enabled(m_window, 1));  // nothing selected
  TemplatesListSelection sel = {TemplateId("", "Fire"), 1};
  FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  Steps(1);
  EXPECT_TRUE(Enabled(m_window, 1));

  uint32_t lock = 1;
  m_world.locked = true;
  FrameBroadcastMessage(UI_MSG_TPL_PARTY_LOCK, &lock, nullptr);
  EXPECT_FALSE(Enabled(m_window, 1));
  // The button can be closed for several reasons, and only some of them are explained in a
  // tooltip.
  EXPECT_FALSE(FrameHasTooltip(Child(1)));  // the lock alone has no words
  m_world.locked = false;
  FrameBroadcastMessage(UI_MSG_TPL_PARTY_LOCK, &lock, nullptr);
  ASSERT_TRUE(Enabled(m_window, 1));

  // A double-click on the template does what selecting it and pressing the button would do.
  DoubleClick(list, TemplatesListItemCode(sel.id, true));
  // The order is part of the check: the secondary profession, then the attribute values, then the
  // skill bar.
  EXPECT_EQ(m_world.calls, (std::vector<std::string>{"64", "15", "92"}));
  EXPECT_EQ(Chat(), std::vector<std::string>{"loaded Me skill template Fire"});
  EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(TemplateWindowsTest, LoadWindowReportsFilesItCannotRead) {
  Put("Broken", Skill(3));
  // The template is saved properly first, so that the store knows it, and its file is then
  // overwritten with something that is no template code.
  m_home.Write("data/Templates/Skills/Broken.txt", "!!");
  TemplatesLoadCreate create = {ACCOUNT_TEMPLATE_TYPE_SKILL, OWN};
  Open(TemplatesLoadProc, &create);
  TemplatesListSelection sel = {TemplateId("", "Broken"), 1};
  ASSERT_NE(sel.id, 0u);
  FrameSendMessage(Child(4), TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  Steps(1);
  EXPECT_FALSE(Enabled(m_window, 1));
  // The summary shows why, and no part.
  uint32_t error = FrameGetChild(Child(5), TPL_SUMMARY_CHILD_ERROR);
  ASSERT_NE(error, 0u);
  TArray<char16_t> coded;
  CtlTextGetCodedText(error, &coded);
  // The same text that TplLoadErrorText gives for ACCOUNT_TEMPLATE_ERROR_DATA.
  EXPECT_EQ(std::u16string(coded.Ptr()), TextEncodeId(47349));
  EXPECT_EQ(FrameGetChild(Child(5), 1), 0u);
  // A double-click loads anyway: the failure is reported, nothing is sent.
  DoubleClick(Child(4), TemplatesListItemCode(sel.id, true));
  EXPECT_TRUE(m_world.calls.empty());
  EXPECT_EQ(Chat(), std::vector<std::string>{"bad data Broken"});
  EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(TemplateWindowsTest, LoadWindowOutlivesItsHero) {
  // Profession 5 is what the fake client reports for the hero, so the template can be applied
  // until he leaves.
  Put("Fire", Skill(5));
  TemplatesLoadCreate create = {ACCOUNT_TEMPLATE_TYPE_SKILL, HERO};
  Open(TemplatesLoadProc, &create);
  TemplatesListSelection sel = {TemplateId("", "Fire"), 1};
  FrameSendMessage(Child(4), TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  Steps(1);
  ASSERT_TRUE(Enabled(m_window, 1));
  // The window reads the agent from the second word, so HERO must stand there.
  uint32_t hero[2] = {3, HERO};
  FrameBroadcastMessage(UI_MSG_TPL_HERO_DEACTIVATED, hero, nullptr);
  Steps(1);
  EXPECT_FALSE(Enabled(m_window, 1));
  ASSERT_NE(Child(6), 0u);
  TArray<char16_t> coded;
  CtlTextGetCodedText(Child(6), &coded);
  // The notice still names the hero after he is gone, and it takes the place of a silent closing:
  // the window stays open and the click below sends nothing.
  EXPECT_EQ(Read(coded.Ptr()), "Tahl has left");
  Click(m_window, 1);
  EXPECT_TRUE(m_world.calls.empty());
  EXPECT_TRUE(FrameIsValid(m_window));
}

// ---- Manage window ------------------------------------------------------------------

TEST_F(TemplateWindowsTest, ManageDeletesAndRenames) {
  Put("Build", Skill(3));
  Put("Other", Skill(4));
  // Kept to show that the renames carry the content over unchanged.
  const std::string bytes = File("Build.txt");
  TemplatesManageCreate create = {ACCOUNT_TEMPLATE_TYPES};
  Open(TemplatesManageProc, &create);
  // The window's child 0 holds the pages, and the first one is the page for skill templates used
  // here.
  const uint32_t page = CtlPageGetPageFrame(Child(0), 0);
  ASSERT_NE(page, 0u);
  EXPECT_FALSE(Enabled(page, 1));  // Delete needs a template
  const uint32_t list = FrameGetChild(page, 5);

  // Into the own name in another case: kept whole, under the new name.
  EXPECT_EQ(TplRename(TemplateId("", "Build"), u"\\", u"build"), (uint32_t)ACCOUNT_TEMPLATE_OK);
  EXPECT_EQ(File("build.txt"), bytes);
  EXPECT_EQ(File("Build.txt"), "(none)");
  // Onto another template: both stay.
  EXPECT_EQ(TplRename(TemplateId("", "build"), u"\\", u"OTHER"),
            (uint32_t)ACCOUNT_TEMPLATE_ERROR_FILE);
  EXPECT_EQ(File("build.txt"), bytes);
  EXPECT_EQ(TplRename(TemplateId("", "build"), u"\\", u"..\\x"),
            (uint32_t)ACCOUNT_TEMPLATE_ERROR_NAME);

  // Through the window: the rename dialog, then a delete.
  TemplatesListSelection sel = {TemplateId("", "build"), 1};
  FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  Steps(1);
  // Button 4 opens the rename dialog as child 6 of the page. Its own button 1 stays off until a
  // name is typed.
  Click(page, 4);
  const uint32_t dialog = FrameGetChild(page, 6);
  ASSERT_NE(dialog, 0u);
  EXPECT_FALSE(Enabled(dialog, 1));
  TypeInto(FrameGetChild(dialog, 2), "Fire");
  Click(dialog, 1);
  EXPECT_EQ(Chat(), std::vector<std::string>{"renamed build to Fire"});
  EXPECT_EQ(File("Fire.txt"), bytes);
  // The ids are looked up again by name before each selection, so no step depends on an id from
  // before a rename or a delete.
  sel = {TemplateId("", "Other"), 1};
  FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  Steps(1);
  Click(page, 4);
  // "Fire" is taken since the rename above, so this one must fail and leave both templates in
  // place.
  TypeInto(FrameGetChild(FrameGetChild(page, 6), 2), "Fire");
  Click(FrameGetChild(page, 6), 1);
  EXPECT_EQ(Chat(), std::vector<std::string>{"rename failed Other"});

  sel = {TemplateId("", "Fire"), 1};
  FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  Steps(1);
  ASSERT_TRUE(Enabled(page, 1));
  // Removes the file behind the store's back. The entry stays in the store and in the list, so the
  // later delete of "Other" has something to select but no file to remove.
  unlink(m_home.Native("data/Templates/Skills/Other.txt").c_str());
  Click(page, 1);
  EXPECT_EQ(Chat(), std::vector<std::string>{"deleted skill template Fire"});
  EXPECT_EQ(File("Fire.txt"), "(none)");
  EXPECT_EQ(Codes(list), std::vector<uint32_t>{TemplatesListItemCode(TemplateId("", "Other"), true)});
  sel = {TemplateId("", "Other"), 1};
  FrameSendMessage(list, TEMPLATES_LIST_MSG_SELECT, &sel, nullptr);
  Steps(1);
  Click(page, 1);
  EXPECT_EQ(Chat(), std::vector<std::string>{"delete failed Other"});
  // A failed delete must not drop the entry.
  EXPECT_NE(TemplateId("", "Other"), 0u);
}

}  // namespace
