/*
 * Runs the registry calls against real store files. The fixture points the two XDG variables at
 * scratch folders before each test, so the roots lead there and not to the user's own settings.
 * Tests look at both sides of a store: what the calls return, and the raw text of the file, which
 * they compare or write literally and so pin its format.
 */
#include "base/os/osreg.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/str.h"
#include "testing/files.h"

// Each test has stores of its own: the user's under one scratch folder, the
// machine's under another.
class Registry : public testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_HOME", m_user.Native().c_str(), 1);
    // The variable is a list of folders: the machine's store has to come from the first one, and
    // /nowhere has to go unused.
    setenv("XDG_CONFIG_DIRS", (m_machine.Native() + ":/nowhere").c_str(), 1);
  }
  std::string UserStore() const { return m_user.Read<std::string>("Quorlith/registry"); }

  ScratchFolder m_user, m_machine;
};

static std::u16string ReadString(HKEY key, const char16_t *name, uint32_t chars = 64) {
  char16_t buffer[64];
  // The mark gives away a call that leaves the buffer alone: the result would start with "?" where
  // empty text is expected.
  buffer[0] = u'?';
  OsRegReadString(key, name, chars, buffer);
  return buffer;
}

TEST_F(Registry, ValuesRoundTripThroughTheStoreFile) {
  EXPECT_EQ(OsRegOpenKey(HKEY_CURRENT_USER, u"Software\\Q\\P", KEY_READ), nullptr);
  HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\Q\\P", KEY_ALL_ACCESS);
  ASSERT_NE(key, nullptr);
  // Tabs part the fields and a line feed ends a line, so the store writes them, the carriage
  // return and "%" itself as %XX. The last three characters take 2, 3 and 4 bytes of UTF-8 and are
  // stored plainly.
  const char16_t *tricky = u"tab\there\r\nline 100% \u00e9\u4e2d\U0001F600";
  EXPECT_TRUE(OsRegWriteString(key, u"Path", u"/opt/game/yv"));
  EXPECT_TRUE(OsRegWriteString(key, u"Odd", tricky));
  // The largest number goes first; had the second write added a line, the file text below would
  // show two for Territory.
  EXPECT_TRUE(OsRegWriteDword(key, u"Territory", 0xFFFFFFFF));
  EXPECT_TRUE(OsRegWriteDword(key, u"Territory", 7));  // replaces
  OsRegClose(key);

  // What another process finds in the file.
  EXPECT_EQ(UserStore(),
            "# Quorlith registry: K key, S key name text, D key name number\n"
            "K\tSoftware\\Q\\P\n"
            "S\tSoftware\\Q\\P\tPath\t/opt/game/yv\n"
            "S\tSoftware\\Q\\P\tOdd\ttab%09here%0D%0Aline 100%25 \xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\n"
            "D\tSoftware\\Q\\P\tTerritory\t7\n");
  struct stat st;
  ASSERT_EQ(stat(m_user.Native("Quorlith/registry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Names are compared ignoring case; the parent key exists too.
  key = OsRegOpenKey(HKEY_CURRENT_USER, u"software\\q\\p", KEY_READ);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(ReadString(key, u"PATH"), u"/opt/game/yv");
  EXPECT_EQ(ReadString(key, u"Odd"), tricky);
  EXPECT_EQ(ReadString(key, u"Path", 4), u"/op");
  EXPECT_EQ(ReadString(key, u"Territory"), u"");  // a number, not a string
  EXPECT_EQ(ReadString(key, u"Missing"), u"");
  // Starting from 99 shows that the call writes in both cases: 7 on success, and 0 for Path, which
  // is a string.
  uint32_t value = 99;
  EXPECT_TRUE(OsRegReadDword(key, u"territory", &value));
  EXPECT_EQ(value, 7u);
  value = 99;
  EXPECT_FALSE(OsRegReadDword(key, u"Path", &value));
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(OsRegWriteString(key, u"Path", u"x"));  // opened for reading
  OsRegClose(key);
  // The file text above has no K line for this key: it exists as the start of a longer key's path.
  HKEY parent = OsRegOpenKey(HKEY_CURRENT_USER, u"Software\\Q", KEY_READ);
  EXPECT_NE(parent, nullptr);
  OsRegClose(parent);
  // The other root does not see them.
  EXPECT_EQ(OsRegOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Q\\P", KEY_READ), nullptr);
}

TEST_F(Registry, StoreWrittenByAnotherProcessIsRead) {
  mkdir(m_user.Native("Quorlith").c_str(), 0700);
  // This text has no heading line and must still be read. "%09x" is an escaped tab and then the
  // letter x; 4294967295 is 0xFFFFFFFF, the largest number that fits in 32 bits.
  m_user.Write("Quorlith/registry",
               std::string("K\tA\\B\n"
                           "S\tA\\B\tName\tvalue%09x\n"
                           "D\tA\\B\tNum\t4294967295\n"
                           "D\tA\\B\tBig\t4294967296\n"  // too big: kept, not read
                           "X\tgarbage\n"));
  char16_t program[64];
  OsRegReadProgramString(u"Missing", u"Name", program, 64);
  EXPECT_EQ(std::u16string(program), u"");
  HKEY key = OsRegOpenKey(HKEY_CURRENT_USER, u"A\\B", KEY_ALL_ACCESS);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(ReadString(key, u"Name"), u"value\tx");
  uint32_t value;
  EXPECT_TRUE(OsRegReadDword(key, u"Num", &value));
  EXPECT_EQ(value, 0xFFFFFFFFu);
  EXPECT_FALSE(OsRegReadDword(key, u"Big", &value));
  // A change keeps the lines it could not read.
  EXPECT_TRUE(OsRegWriteDword(key, u"New", 1));
  OsRegClose(key);
  // The raw text is searched because the calls cannot show these lines: Big reads as false, and X
  // is no kind of line the heading lists.
  std::string text = UserStore();
  EXPECT_NE(text.find("D\tA\\B\tBig\t4294967296\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X\tgarbage\n"), std::string::npos) << text;
}

TEST_F(Registry, ProgramStringPrefersTheMachine) {
  HKEY user = OsRegCreateKey(HKEY_CURRENT_USER, u"Software\\Prog", KEY_ALL_ACCESS);
  OsRegWriteString(user, u"V", u"user");
  char16_t out[16];
  // Only the user's store has the key so far, so the search has to go on past the machine's root.
  OsRegReadProgramString(u"Prog", u"V", out, 16);
  EXPECT_EQ(std::u16string(out), u"user");
  HKEY machine = OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Prog", KEY_ALL_ACCESS);
  ASSERT_NE(machine, nullptr);
  OsRegWriteString(machine, u"V", u"machine");
  OsRegReadProgramString(u"Prog", u"V", out, 16);
  EXPECT_EQ(std::u16string(out), u"machine");
  OsRegClose(user);
  OsRegClose(machine);
}

TEST_F(Registry, DeletingKeysAndValues) {
  HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, u"S\\P\\Sub", KEY_ALL_ACCESS);
  OsRegWriteString(key, u"A", u"a");
  OsRegClose(key);
  // Creating Sub made this parent too. The handle stays open through the deletions below, to be
  // tried again once its key is gone.
  key = OsRegOpenKey(HKEY_CURRENT_USER, u"S\\P", KEY_ALL_ACCESS);
  OsRegWriteString(key, u"B", u"b");
  EXPECT_EQ(OsRegDeleteKey(HKEY_CURRENT_USER, u"S\\P"), OS_REG_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(OsRegDeleteKey(HKEY_CURRENT_USER, u"S\\P\\Sub"), OS_REG_SUCCESS);
  EXPECT_EQ(OsRegDeleteKey(HKEY_CURRENT_USER, u"S\\P\\Sub"), OS_REG_NOT_FOUND);
  EXPECT_EQ(OsRegDeleteKey(nullptr, u"S"), OS_REG_NOT_FOUND);
  // B is the key's last value and its subkey is already gone, yet the open below must still find
  // the key.
  OsRegDeleteValue(key, u"B");
  EXPECT_EQ(ReadString(key, u"B"), u"");
  HKEY stays = OsRegOpenKey(HKEY_CURRENT_USER, u"S\\P", KEY_READ);  // the key stays
  EXPECT_NE(stays, nullptr);
  OsRegClose(stays);
  EXPECT_EQ(OsRegDeleteKey(HKEY_CURRENT_USER, u"S\\P"), OS_REG_SUCCESS);
  // A key removed under an open handle takes no more values.
  EXPECT_FALSE(OsRegWriteString(key, u"B", u"b"));
  OsRegClose(key);
  OsRegDeleteValue(nullptr, u"B");
  EXPECT_FALSE(OsRegWriteDword(nullptr, u"B", 1));
}

// A machine store nobody may write (here a file stands where its folder
// would go, which not even the superuser gets past) refuses new keys.
TEST_F(Registry, UnwritableStoreRefusesKeys) {
  m_machine.Write("blocked", std::string("file"));
  setenv("XDG_CONFIG_DIRS", m_machine.Native("blocked/etc").c_str(), 1);
  EXPECT_EQ(OsRegCreateKey(HKEY_LOCAL_MACHINE, u"Software\\Q", KEY_ALL_ACCESS), nullptr);
  EXPECT_EQ(OsRegOpenKey(HKEY_LOCAL_MACHINE, u"Software\\Q", KEY_READ), nullptr);
}

// A failed assertion ends the process, so each death test runs its call in a child process and
// looks for the parameter's name in what the child printed to stderr.
TEST_F(Registry, NullArgumentsAreNamed) {
  EXPECT_DEATH(OsRegOpenKey(nullptr, u"x", KEY_READ), "key");
  EXPECT_DEATH(OsRegCreateKey(HKEY_CURRENT_USER, nullptr, KEY_READ), "keyName");
  char16_t out[4];
  EXPECT_DEATH(OsRegReadString(HKEY_CURRENT_USER, u"v", 0, out), "chars");
  EXPECT_DEATH(OsRegReadProgramString(nullptr, u"v", out, 4), "programName");
}
