/*
 * Drives the template store through its public calls on real files in a scratch folder, and checks
 * the files, the UI messages and the errors that result. The fixture installs services that record
 * messages in g_sent and name the scratch folder as the data folder, then makes a fresh context
 * current, because the store is found through it. Tests write template files directly where a scan
 * or load should find them, and expect whole message lists, so an extra message fails as a missing
 * one does. Tests that check a later step clear g_sent first.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "testing/files.h"
#include "yv/account/cli/acctcli.h"
#include "yv/account/cli/accttmpl.h"

namespace {

// UI messages of the store carry plain values.
struct Sent {
  // The message number, not a template id; that one comes in value.
  uint32_t id;
  uint32_t value;
  bool operator==(const Sent &o) const { return id == o.id && value == o.value; }
};
std::vector<Sent> g_sent;
std::u16string g_dataPath;

// Undoes the cast the store makes when it sends: the pointer is the value and must not be
// followed.
void Record(uint32_t id, void *payload) {
  g_sent.push_back({id, (uint32_t)(uintptr_t)payload});
}
int NoName(uint32_t, uint32_t, uint32_t, const uint32_t *, const char16_t **, uint32_t *) {
  return 0;
}
void DataPath(char16_t *dst, uint32_t chars) {
  StrCopy(dst, g_dataPath.c_str(), chars);
}
// Filled by position, so the order must match the fields of AccountCliServices. It lives as long
// as the program because only its address is handed over.
const AccountCliServices SERVICES = {Record, NoName, DataPath};

// The braces zero the rest, so the skill slots are empty. The primary profession must not be 0
// where a test expects the data to be served from memory.
AccountTemplateDataSkill Skill(uint32_t primary, uint32_t secondary) {
  AccountTemplateDataSkill d{};
  d.profPrimary = primary;
  d.profSecondary = secondary;
  return d;
}

std::string Code(const AccountTemplateDataSkill &d) {
  TArray<char16_t> code;
  AccountTemplateEncodeSkill(d, &code);
  // The count includes the terminating zero, which the file does not contain, hence the - 1.
  return std::string(code.Ptr(), code.Ptr() + code.Count() - 1);
}

std::string CodeEquip(const AccountTemplateDataEquip &d) {
  TArray<char16_t> code;
  AccountTemplateEncodeEquip(d, &code);
  return std::string(code.Ptr(), code.Ptr() + code.Count() - 1);
}

class TemplateStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The mode matters: files take theirs from this folder, so 0750 here is why a saved file is
    // expected to have 0640.
    mkdir(m_home.Native("data").c_str(), 0750);
    // The native form above is for system calls; the store wants its own form of the path.
    g_dataPath = m_home.Path("data");
    // The services go in before the context exists, and the earlier ones are kept for TearDown.
    m_prev = AccountCliSetServices(&SERVICES);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    g_sent.clear();
  }
  // The context is destroyed while the test's services are still installed, because the store
  // sends a removal for each template as it goes. A test that ended the context itself has set
  // m_context to null.
  void TearDown() override {
    if (m_context) {
      PropContextSet(nullptr);
      PropContextDestroy(m_context);
    }
    AccountCliSetServices(m_prev);
  }

  std::string Skills(const std::string &name) const { return "data/Templates/Skills/" + name; }
  std::string ReadSkills(const std::string &name) const {
    return m_home.Read<std::string>(Skills(name).c_str(), "(none)");
  }
  void WriteSkills(const std::string &name, const std::string &bytes) const {
    std::string path = m_home.Native(Skills(name).c_str());
    // The folder part is created first, so a test can write "Folder/Sub/Deep.txt" in one step.
    std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    m_home.Write(Skills(name).c_str(), bytes);
  }
  // The ids of a type's templates under a filter, with their names.
  std::vector<std::u16string> List(uint32_t type, const char16_t *filter) {
    std::vector<std::u16string> names;
    uint32_t id = 0;
    // Ids come in the order the scan found the files, so a test that expects several names must
    // sort them.
    while (AccountCliTemplateEnum(type, filter, &id))
      names.push_back(AccountCliTemplateGetName(id));
    return names;
  }
  std::vector<std::u16string> Dirs(uint32_t type, const char16_t *filter) {
    std::vector<std::u16string> names;
    uint32_t id = 0;
    // Unlike the template names above, these are whole paths below the type's folder.
    while (AccountCliTemplateDirEnum(type, filter, &id))
      names.push_back(AccountCliTemplateDirGetName(id));
    return names;
  }
  // Looks at skill templates only, directly in the given folder, and compares the last part of the
  // name with case. 0 means not found, as it is never a valid id.
  uint32_t Find(const char16_t *name, const char16_t *folder = u"") {
    uint32_t id = 0;
    while (AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, folder, &id)) {
      if (std::u16string(AccountCliTemplateGetName(id)) == name)
        return id;
    }
    return 0;
  }

  ScratchFolder m_home;
  const AccountCliServices *m_prev = nullptr;
  PropContext *m_context = nullptr;
};

TEST_F(TemplateStoreTest, NamesAreCleanedToStayInsideTheFolder) {
  struct Case {
    const char16_t *name, *clean;  // null: nothing left
  } cases[] = {
      {u" ..My*Build? ", u"MyBuild"},
      {u"a:b/c<d>e|f\"g.h", u"abcdefgh"},
      {u"Folder\\Name", u"Folder\\Name"},
      {u" ..\\..\\evil", u"evil"},
      {u"\\\\a\\\\b\\", u"a\\b"},
      {u"a\\..\\..\\b", u"a\\b"},
      {u"tab\there", u"tabhere"},
      {u" .. *?.", nullptr},
      {u"\\ \\", nullptr},
  };
  // The buffer is checked on failure too: when nothing is left, the call still stores an empty
  // string.
  for (const Case &c : cases) {
    char16_t clean[MAX_PATH];
    EXPECT_EQ(AccountCliTemplateCleanName(c.name, clean, MAX_PATH), c.clean != nullptr);
    EXPECT_EQ(std::u16string(clean), c.clean ? c.clean : u"");
  }
  char16_t small[4];
  // Four characters hold three and the terminating zero; a cut name still counts as success.
  EXPECT_TRUE(AccountCliTemplateCleanName(u"abcdef", small, 4));
  EXPECT_EQ(std::u16string(small), u"abc");
}

TEST_F(TemplateStoreTest, SaveWritesExactlyTheCodeAtomically) {
  AccountTemplateDataSkill a = Skill(1, 0);
  uint32_t error = 0;
  // The leading blank and dots are skipped, * and ? are dropped, and the last blank is trimmed,
  // which leaves MyBuild.
  ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u" ..My*Build? ", &a, &error));
  EXPECT_EQ(error, ACCOUNT_TEMPLATE_OK);
  EXPECT_EQ(ReadSkills("MyBuild.txt"), Code(a));
  uint32_t id = Find(u"MyBuild");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_TEMPLATE_ADDED, id}}));

  // The file has the data folder's permissions, not the umask's, and no
  // temporary file is left beside it.
  struct stat st;
  ASSERT_EQ(stat(m_home.Native(Skills("MyBuild.txt").c_str()).c_str(), &st), 0);
  // 0750 & 0666 is 0640: the execute bits go and the read bit for the group stays.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  DIR *dir = opendir(m_home.Native("data/Templates/Skills").c_str());
  ASSERT_TRUE(dir);
  std::vector<std::string> names;
  while (dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, ".."))
      names.push_back(entry->d_name);
  }
  closedir(dir);
  // Comparing the whole listing catches a leftover file whatever its name.
  EXPECT_EQ(names, std::vector<std::string>{"MyBuild.txt"});

  // Saving again replaces the file whole; a name that differs only in
  // case is the same template and the same file.
  g_sent.clear();
  AccountTemplateDataSkill b = Skill(2, 3);
  // The lookup ignores case and finds the first record, so its id and its spelling of the file
  // name are kept.
  ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"mybuild", &b, &error));
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_TEMPLATE_REPLACED, id}}));
  EXPECT_EQ(ReadSkills("MyBuild.txt"), Code(b));
  EXPECT_FALSE(m_home.Exists(Skills("mybuild.txt").c_str()));
  AccountTemplateDataSkill got;
  ASSERT_TRUE(AccountCliTemplateLoadSkill(id, &got, &error));
  // The record was updated along with the file, so this comes from memory.
  EXPECT_EQ(got.profSecondary, 3u);

  g_sent.clear();
  // Blank and dots are skipped, the star is dropped and the blank before it is trimmed, so no name
  // remains.
  EXPECT_FALSE(AccountCliTemplateSaveSkill(0, u" .. *", &a, &error));
  EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_NAME);
  EXPECT_FALSE(AccountCliTemplateSaveSkill(0, u"?", &a, nullptr));  // the error dropped
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(TemplateStoreTest, PrivateDataFolderKeepsTemplatesPrivate) {
  // 0700 has no bits for group or others, so the folders the store makes must be 0700 and the file
  // 0700 & 0666 = 0600.
  chmod(m_home.Native("data").c_str(), 0700);
  AccountTemplateDataEquip none{};
  // The folder Set does not exist yet; the save has to create it along with those above it.
  ASSERT_TRUE(AccountCliTemplateSaveEquip(0, u"Set\\Empty", &none, nullptr));
  struct stat st;
  ASSERT_EQ(stat(m_home.Native("data/Templates/Equipment/Set/Empty.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(m_home.Native("data/Templates/Equipment/Set").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(m_home.Read<std::string>("data/Templates/Equipment/Set/Empty.txt"), CodeEquip(none));
}

// A file the store cannot write is an error, and memory stays as it was.
TEST_F(TemplateStoreTest, UnwritableFolderFailsTheSave) {
  // A plain file now stands where the save needs a folder, so creating the folder fails before the
  // template file is touched.
  WriteSkills("Blocked", "not a folder");
  AccountTemplateDataSkill a = Skill(1, 0);
  uint32_t error;
  EXPECT_FALSE(AccountCliTemplateSaveSkill(0, u"Blocked\\Name", &a, &error));
  EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
  // No added message means that no record was made: the store changes memory only after the file
  // is written.
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(Find(u"Name"), 0u);
}

TEST_F(TemplateStoreTest, ScanListsFoldersAndFilesByFilter) {
  WriteSkills("Top.txt", Code(Skill(1, 0)));
  WriteSkills("Folder/Inner.txt", Code(Skill(2, 0)));
  WriteSkills("Folder/Sub/Deep.txt", Code(Skill(3, 0)));
  // The scan does not open files, so this one must be listed although its code is bad.
  WriteSkills("Bad.txt", "!!!");
  WriteSkills("notes.md", "ignored");
  AccountCliTemplateRescan(ACCOUNT_TEMPLATE_TYPE_SKILL);
  EXPECT_TRUE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
  EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_EQUIP));
  // A scan sends one message for the type, here 0 for skills, and none for the templates it lists.
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_TEMPLATE_READY, 0}}));

  auto sorted = [](std::vector<std::u16string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(List(0, u"")), (std::vector<std::u16string>{u"Bad", u"Top"}));
  // Deep lies one folder further down and must not show up here.
  EXPECT_EQ(List(0, u"Folder\\"), std::vector<std::u16string>{u"Inner"});
  EXPECT_EQ(List(0, u"Folder\\Sub\\"), std::vector<std::u16string>{u"Deep"});
  EXPECT_EQ(Dirs(0, u""), std::vector<std::u16string>{u"Folder"});
  EXPECT_EQ(Dirs(0, u"Folder\\"), std::vector<std::u16string>{u"Folder\\Sub"});
  EXPECT_TRUE(List(1, u"").empty());

  // Undecodable content: listed, error 0, and read again next time.
  uint32_t bad = Find(u"Bad");
  AccountTemplateDataSkill got;
  uint32_t error;
  EXPECT_FALSE(AccountCliTemplateLoadSkill(bad, &got, &error));
  EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_DATA);
  // The line end after the code must not disturb the decoding, as a file edited by hand may well
  // have one.
  WriteSkills("Bad.txt", Code(Skill(4, 5)) + "\r\n");
  ASSERT_TRUE(AccountCliTemplateLoadSkill(bad, &got, &error));
  EXPECT_EQ(got.profPrimary, 4u);
  // Loaded once: the file is not read again.
  WriteSkills("Bad.txt", "!!!");
  ASSERT_TRUE(AccountCliTemplateLoadSkill(bad, &got, &error));
  // A file gone since the scan cannot be read.
  uint32_t top = Find(u"Top");
  ASSERT_EQ(unlink(m_home.Native(Skills("Top.txt").c_str()).c_str()), 0);
  EXPECT_FALSE(AccountCliTemplateLoadSkill(top, &got, &error));
  EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);

  // A ready type is not scanned again until cleared.
  g_sent.clear();
  WriteSkills("Later.txt", Code(Skill(1, 0)));
  AccountCliTemplateRescan(ACCOUNT_TEMPLATE_TYPE_SKILL);
  EXPECT_TRUE(g_sent.empty());
  AccountCliTemplateClearType(ACCOUNT_TEMPLATE_TYPE_SKILL);
  // Top, Inner, Deep and Bad. Top still counts, since its record outlives the deleted file, and
  // Later was never scanned.
  EXPECT_EQ(g_sent.size(), 4u);
  EXPECT_TRUE(std::all_of(g_sent.begin(), g_sent.end(),
                          [](const Sent &s) { return s.id == UI_MSG_ACCOUNT_TEMPLATE_REMOVED; }));
  EXPECT_FALSE(AccountCliTemplateIsReady(ACCOUNT_TEMPLATE_TYPE_SKILL));
  EXPECT_TRUE(Dirs(0, u"").empty());
  g_sent.clear();
  AccountCliTemplateRescan(ACCOUNT_TEMPLATE_TYPE_SKILL);
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_TEMPLATE_READY, 0}}));
  // The new scan reflects the disk: Later is there, and Top is gone with its file.
  EXPECT_EQ(sorted(List(0, u"")), (std::vector<std::u16string>{u"Bad", u"Later"}));
}

TEST_F(TemplateStoreTest, RenameAndDelete) {
  WriteSkills("Old.txt", Code(Skill(6, 2)));
  WriteSkills("Taken.txt", Code(Skill(1, 0)));
  WriteSkills("Broken.txt", "???");
  AccountCliTemplateRescan(ACCOUNT_TEMPLATE_TYPE_SKILL);
  uint32_t old = Find(u"Old"), taken = Find(u"Taken");

  // Onto an existing file: error 2, both stay as they were.
  g_sent.clear();
  uint32_t error;
  // TAKEN finds the record Taken, so the save aims at Taken.txt; that file exists and a rename may
  // not overwrite it.
  AccountCliTemplateRename(old, u"TAKEN", &error);
  EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_EQ(ReadSkills("Old.txt"), Code(Skill(6, 2)));
  EXPECT_EQ(ReadSkills("Taken.txt"), Code(Skill(1, 0)));
  EXPECT_EQ(Find(u"Taken"), taken);

  // A template never loaded keeps its content under its new name.
  AccountCliTemplateRename(taken, u"Sub\\Renamed", &error);
  EXPECT_EQ(error, ACCOUNT_TEMPLATE_OK);
  EXPECT_EQ(ReadSkills("Sub/Renamed.txt"), Code(Skill(1, 0)));
  EXPECT_FALSE(m_home.Exists(Skills("Taken.txt").c_str()));
  // The order matters: the new template is announced before the old one goes, so at no moment is
  // neither of them listed.
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[0].id, UI_MSG_ACCOUNT_TEMPLATE_ADDED);
  EXPECT_EQ(g_sent[1], (Sent{UI_MSG_ACCOUNT_TEMPLATE_REMOVED, taken}));
  EXPECT_EQ(List(0, u"Sub\\"), std::vector<std::u16string>{u"Renamed"});

  // An undecodable template is not renamed into an empty one.
  AccountCliTemplateRename(Find(u"Broken"), u"Other", &error);
  EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_DATA);
  EXPECT_FALSE(m_home.Exists(Skills("Other.txt").c_str()));

  g_sent.clear();
  EXPECT_TRUE(AccountCliTemplateDelete(old, &error));
  EXPECT_FALSE(m_home.Exists(Skills("Old.txt").c_str()));
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_TEMPLATE_REMOVED, old}}));
  // A file that is already gone cannot be deleted; the record stays.
  uint32_t renamed = Find(u"Renamed", u"Sub\\");
  ASSERT_EQ(unlink(m_home.Native(Skills("Sub/Renamed.txt").c_str()).c_str()), 0);
  EXPECT_FALSE(AccountCliTemplateDelete(renamed, &error));
  EXPECT_EQ(error, ACCOUNT_TEMPLATE_ERROR_FILE);
  // Deleting the file comes before dropping the record, so the failure leaves the template with
  // its old id.
  EXPECT_EQ(Find(u"Renamed", u"Sub\\"), renamed);
}

// An equipment template without items looks unloaded, so each load reads
// its file; skill slots players cannot use load empty.
TEST_F(TemplateStoreTest, LoadRules) {
  AccountTemplateDataEquip none{}, one{};
  one.itemCount = 1;
  one.item[0] = {1, 5, 0, {}, 0};
  ASSERT_TRUE(AccountCliTemplateSaveEquip(0, u"Gear", &none, nullptr));
  ASSERT_EQ(g_sent.size(), 1u);
  uint32_t id = g_sent[0].value;
  // Changes the file behind the store's back. The saved template has no items, so it counts as
  // unloaded and the next load must see the new content.
  m_home.Write("data/Templates/Equipment/Gear.txt", CodeEquip(one));
  AccountTemplateDataEquip got;
  uint32_t error;
  ASSERT_TRUE(AccountCliTemplateLoadEquip(id, &got, &error));
  EXPECT_EQ(got.itemCount, 1u);
  EXPECT_EQ(got.item[0].pvpItem, 5u);
  EXPECT_EQ(AccountCliTemplateGetType(id), ACCOUNT_TEMPLATE_TYPE_EQUIP);
  EXPECT_EQ(AccountCliTemplateGetStore(id), ACCOUNT_TEMPLATE_STORE_LOCAL);
  char16_t dir[MAX_PATH];
  AccountCliTemplateGetDirectory(ACCOUNT_TEMPLATE_TYPE_EQUIP, 0, dir);
  // The store joins the folder with backslashes, whatever separator its own table uses.
  EXPECT_EQ(std::u16string(dir), g_dataPath + u"\\Templates\\Equipment");

  EXPECT_EQ(AccountCliTemplateGetCodeType(u"garbage"), ACCOUNT_TEMPLATE_CODE_INVALID);
  std::string code = CodeEquip(one);
  EXPECT_EQ(AccountCliTemplateGetCodeType(std::u16string(code.begin(), code.end()).c_str()),
            ACCOUNT_TEMPLATE_CODE_EQUIP);
}

// The store goes with its context, telling the UI of each template.
TEST_F(TemplateStoreTest, ContextEndRemovesEveryTemplate) {
  AccountTemplateDataSkill a = Skill(1, 0);
  ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"One", &a, nullptr));
  ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"Two", &a, nullptr));
  g_sent.clear();
  // Ends the context inside the test so that the removals can be checked; the null below keeps
  // TearDown from destroying it a second time.
  PropContextSet(nullptr);
  PropContextDestroy(m_context);
  m_context = nullptr;
  // The ids show that numbering starts at 1 and that the templates go in id order.
  EXPECT_EQ(g_sent, (std::vector<Sent>{{UI_MSG_ACCOUNT_TEMPLATE_REMOVED, 1},
                                       {UI_MSG_ACCOUNT_TEMPLATE_REMOVED, 2}}));
  // Only the records go with the store; the player's files stay.
  EXPECT_TRUE(m_home.Exists(Skills("One.txt").c_str()));
}

TEST_F(TemplateStoreTest, CallerFaultsAssert) {
  AccountTemplateDataSkill a = Skill(1, 0);
  ASSERT_TRUE(AccountCliTemplateSaveSkill(0, u"One", &a, nullptr));
  AccountTemplateDataEquip e;
  uint32_t error;
  // Each death test runs its statement in a child process, so the store here is unchanged for the
  // next one. The expected text is a regular expression, which is why parentheses are escaped
  // below.
  EXPECT_DEATH(AccountCliTemplateLoadEquip(1, &e, &error),
               "recordBase->type == ACCOUNT_TEMPLATE_TYPE_EQUIP");
  EXPECT_DEATH(AccountCliTemplateLoadSkill(7, &a, &error),
               "m_templateIdManager.Validate\\(templateId\\)");
  // Id 1 is valid but belongs to a skill template, so a walk over equipment must refuse to
  // continue from it.
  uint32_t id = 1;
  EXPECT_DEATH(AccountCliTemplateEnum(ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", &id),
               "record->type == type");
  // 2 is ACCOUNT_TEMPLATE_TYPES, the first value past the valid types.
  EXPECT_DEATH(AccountCliTemplateRescan(2), "type < arrsize\\(m_state\\)");
}

}  // namespace
