// The store account pages: the field rules against Python's own reading of
// them, the pages' completeness, and the records they fill.
#include "testing/python.h"
#include "yv/ui/store/storecheckout_test.h"

namespace {

using Calls = std::vector<std::string>;

// Keeps the low byte of each 16-bit unit, which gives correct text only for ASCII. The strings
// compared with Python below are all ASCII; any other character would be garbled on its way to the
// script.
std::string Utf8(const std::u16string &s) {
  std::string out;
  for (char16_t c : s)
    out += (char)c;
  return out;
}

TEST(StoreAccountRules, NamesAndPasswords) {
  // The rows fix a minimum of five characters and a letter in front: "abcd" fails on length, while
  // "1abcd" is long enough but starts with a digit.
  struct Name {
    const char16_t *name;
    bool valid;
  } names[] = {{u"abcde", true}, {u"1abcd", false}, {u"abcd", false}, {u"Zx123", true}, {u"", false}};
  for (const Name &n : names)
    EXPECT_EQ(StoreAccountNameValid(n.name), n.valid) << Utf8(n.name);
  // In the last two rows the texts differ at the seventeenth character, beyond what is compared.
  // "abcdefghijklmno1x" passes because its digit is the sixteenth character; in
  // "abcdefghijklmnop1" the digit is the seventeenth, so the sixteen that count are all letters.
  struct Password {
    const char16_t *password, *again;
    bool valid;
  } passwords[] = {
      {u"abcdefgh", u"abcdefgh", false},  // letters only
      {u"1bcdefg2", u"1bcdefg2", false},  // begins with a digit
      {u"abcdefg1", u"abcdefg1", true},
      {u"abcdefg1", u"ABCDEFG1", true},   // the confirmation ignores letter case
      {u"abcdefg1", u"abcdefg2", false},
      {u"abc1", u"abc1", false},           // too short
      {u"abcdefghijklmnop1", u"abcdefghijklmnopX", false},  // past 16: equal over 16, no non-letter
      {u"abcdefghijklmno1x", u"abcdefghijklmno1y", true},
  };
  for (const Password &p : passwords)
    EXPECT_EQ(StorePasswordValid(p.password, p.again), p.valid)
        << Utf8(p.password) << " " << Utf8(p.again);
  // The first text needs three characters and the second at least one; either failing fails the
  // pair.
  EXPECT_FALSE(StoreExtraTextsValid(u"ab", u"x"));
  EXPECT_TRUE(StoreExtraTextsValid(u"abc", u"x"));
  EXPECT_FALSE(StoreExtraTextsValid(u"abc", u""));
}

TEST(StoreAccountRules, AgeMatchesPythonDates) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Birth dates around 13 years before a few todays, leap days among them.
  std::vector<std::string> out = PythonRun(R"(
import datetime
for today in (datetime.date(2010, 6, 15), datetime.date(2012, 2, 29), datetime.date(2011, 1, 1)):
    for delta in range(-3, 4):
        try:
            birthday = today.replace(year=today.year - 13)
        except ValueError:
            birthday = datetime.date(today.year - 13, 3, 1)
        b = birthday + datetime.timedelta(days=delta)
        years = today.year - b.year - ((today.month, today.day) < (b.month, b.day))
        print(today.year, today.month, today.day, b.year, b.month, b.day, int(years >= 13))
)");
  // Three todays times seven day offsets. For 29 February 2012 the script falls back to 1 March
  // 1999, as 1999 has no leap day. Somebody born on that day still counts as 12, and somebody born
  // on 28 February as 13.
  ASSERT_EQ(out.size(), 21u);
  for (const std::string &line : out) {
    uint32_t ty, tm, td, by, bm, bd, ok;
    // Stops on a short line, since the numbers left unread would be uninitialised in the
    // comparison below.
    ASSERT_EQ(sscanf(line.c_str(), "%u %u %u %u %u %u %u", &ty, &tm, &td, &by, &bm, &bd, &ok), 7);
    // The script prints today first and the birth date second, while StoreAgeYears takes the birth
    // date first.
    EXPECT_EQ(StoreAgeYears(by, bm, bd, ty, tm, td) >= STORE_MIN_AGE, ok != 0) << line;
  }
}

TEST(StoreAccountRules, PhoneAndEmailMatchPythonPatterns) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const std::vector<std::u16string> phones = {
      u"+44 (20) 7946-0958", u"555-12a34", u"1234567x89", u"12/34\\56 78X9", u"abc", u"12345678",
      u"12 34 56 78 9", u"(0)#123*456!789",
  };
  const std::vector<std::u16string> emails = {
      u"a@b.c", u"ab@c", u"@b.c", u"a@.", u"name.last@example.test", u"a.b@c", u"a@b.c.d", u"",
  };
  // Each line is a kind letter, a space and the text, which the script cuts off with line[2:]. The
  // empty e-mail still sends "E ", which is not an empty line, so it gets its own answer and the
  // indexes stay aligned.
  std::string input;
  for (const auto &p : phones)
    input += "P " + Utf8(p) + "\n";
  for (const auto &e : emails)
    input += "E " + Utf8(e) + "\n";
  std::vector<std::string> out = PythonRun(R"(
import sys, re, fnmatch
for line in sys.stdin.read().split('\n'):
    if not line:
        continue
    kind, s = line[0], line[2:]
    if kind == 'P':
        c = re.sub(r'[^0-9 ()+\-/Xx\\]', '', s)
        print(repr(c), int(sum(ch.isdigit() for ch in c) >= 9))
    else:
        print(int(fnmatch.fnmatchcase(s, '*@*.*')))
)",
                                           input);
  // The loops below index the answers by position, phones first and e-mails after them, so a
  // missing line must stop the test here.
  ASSERT_EQ(out.size(), phones.size() + emails.size());
  for (size_t i = 0; i < phones.size(); ++i) {
    // std::copy brings no terminator; the zeroed rest of the buffer supplies it. A new phone
    // sample therefore has to stay under 64 characters.
    char16_t text[64] = {};
    std::copy(phones[i].begin(), phones[i].end(), text);
    bool removed = StorePhoneClean(text);
    std::u16string cleaned = text;
    // StorePhoneClean edits the buffer in place and must report true exactly when the text
    // changed.
    EXPECT_EQ(removed, cleaned != phones[i]);
    // Rebuilds the line the script prints: the text in quotes, then 1 for nine digits or more.
    // "555-12a34" loses its letter and has seven digits, so both sides read '555-1234' 0.
    std::string ours = "'" + Utf8(cleaned) + "' " + std::to_string(StorePhoneDigits(text) >= 9);
    // Python doubles a backslash in its repr.
    std::string theirs = out[i];
    // The search restarts from the front after each replacement, so a run of backslashes would
    // shrink to a single one. That suits the samples, where no two backslashes are adjacent.
    for (size_t at; (at = theirs.find("\\\\")) != std::string::npos;)
      theirs.replace(at, 2, "\\");
    EXPECT_EQ(ours, theirs) << Utf8(phones[i]);
  }
  // The shared e-mail rule is the pattern and more (a name before the @,
  // a host after it): whatever it takes fits the pattern, and ordinary
  // addresses pass both.
  for (size_t i = 0; i < emails.size(); ++i) {
    bool pattern = out[phones.size() + i] == "1";
    if (StoreEmailValid(emails[i].c_str())) {
      EXPECT_TRUE(pattern) << Utf8(emails[i]);
    }
  }
  // "@b.c" and "a@." are in neither list: they fit the Python pattern, so the loop above accepts
  // either answer for them.
  for (const char16_t *good : {u"a@b.c", u"name.last@example.test", u"a@b.c.d"})
    EXPECT_TRUE(StoreEmailValid(good)) << Utf8(good);
  for (const char16_t *bad : {u"ab@c", u"a.b@c", u""})
    EXPECT_FALSE(StoreEmailValid(bad)) << Utf8(bad);
}

class StoreAccountTest : public StorePayTest {
protected:
  uint32_t Link() { return Child(STORE_CHILD_LINK_EXISTING); }
  // Clicks a control and runs one step, so that expectations after the call see the result. A
  // missing control ends only this helper, because ASSERT_NE returns from the function it stands
  // in; the calling test carries on with the failure recorded.
  void Check(uint32_t page, int32_t code) {
    uint32_t button = Sub(page, code);
    ASSERT_NE(button, 0u);
    CtlBtnClick(button);
    Steps(1);
  }
};

TEST_F(StoreAccountTest, LinkPageKeepsTheTextsOfAnAbandonedLogin) {
  CStoreBase *store = OpenOn(STORE_STATE_LINK_EXISTING, {19});
  ASSERT_NE(Link(), 0u);
  // Field 3 stays disabled until control 1 is chosen, which also moves the store to the login
  // state.
  EXPECT_FALSE(FrameIsEnabled(Sub(Link(), 3)));
  Check(Link(), 1);
  EXPECT_EQ(store->state.GetState(), STORE_STATE_LOGIN);
  EXPECT_TRUE(FrameIsEnabled(Sub(Link(), 3)));
  Type(Link(), 3, u"player");
  Type(Link(), 4, u"secret12");
  EXPECT_EQ(store->state.GetNextState(), STORE_NEXT_COMPLETE);
  // Choosing control 2 redirects the next state and disables the field but leaves its text alone.
  // Going back to control 1 is therefore complete at once, with nothing typed again.
  Check(Link(), 2);
  EXPECT_EQ(store->state.GetNextState(), STORE_STATE_CREATE_NEW);
  EXPECT_FALSE(FrameIsEnabled(Sub(Link(), 3)));
  EXPECT_EQ(Text(Link(), 3), u"player");
  Check(Link(), 1);
  EXPECT_EQ(store->state.GetNextState(), STORE_NEXT_COMPLETE);

  // The record the login sends, read by Python's struct module; the
  // password is gone from the page once sent.
  StoreLoginForm form;
  // The whole struct is dumped as hex below, so bytes the page leaves unwritten need a known
  // value.
  memset(&form, 0, sizeof(form));
  FrameSendMessage(Link(), STORE_PAGE_MSG_FILL2, nullptr, &form);
  if (PythonAvailable()) {
    std::vector<std::string> out = PythonRun(R"(
import sys
b = bytes.fromhex(sys.stdin.read().strip())
print(len(b), b[0:72].decode('utf-16-le').split('\0')[0], b[72:104].decode('utf-16-le').split('\0')[0])
)",
                                             HexBytes(&form, sizeof(form)));
    // The name takes the first 72 bytes (36 units) and the password the next 32 (16 units), 104 in
    // all. The script cuts each at its first null.
    EXPECT_EQ(out, (std::vector<std::string>{"104 player secret12"}));
  }
  // Stands outside the Python branch, so the clearing of the password is checked even where Python
  // is absent.
  EXPECT_EQ(Text(Link(), 4), u"");
}

TEST_F(StoreAccountTest, NewAccountPagesFillTheAccountRecord) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  CStoreBase *store = OpenOn(STORE_STATE_CREATE_NEW, {19});
  uint32_t details = Child(STORE_CHILD_CREATE_NEW);
  ASSERT_NE(details, 0u);
  Type(details, 8, u"Jo");
  Type(details, 9, u"Smith");
  Type(details, 10, u"1 Main St");
  Type(details, 12, u"Town");
  Type(details, 13, u"99999");
  Choose(details, 1, ItemOf(Sub(details, 1), false, u"US"));
  // Picking the "Ot" item brings up field 14 for a typed region. The record keeps both, "Ot" and
  // "Yukon", in separate places.
  Choose(details, 5, ItemOf(Sub(details, 5), true, u"Ot"));
  EXPECT_TRUE(StoreFormIsShown(details, 14));
  Type(details, 14, u"Yukon");
  Type(details, 15, u"+1 (555) 123-4567");
  Type(details, 16, u"jo@example.test");
  // Born 15 June 1997: 13 today (15 June 2010); a day later is too young.
  Choose(details, 4, 1997 - 1900);
  // Month and day choices count from 0, so 5 is June. Day choice 15 is the 16th, when the
  // applicant is still 12 and there is no next state; choice 14 is the 15th, which makes 13 and
  // opens the way to the login page.
  Choose(details, 2, 5);
  Choose(details, 3, 15);
  EXPECT_EQ(store->state.GetNextState(), UI_STATE_LINK_NONE);
  Choose(details, 3, 14);
  EXPECT_EQ(store->state.GetNextState(), STORE_STATE_CREATE_LOGIN);
  Check(details, 6);

  // The login page is looked up only after the state has advanced and been applied. The details
  // page must outlive this move, as it is asked for its share of the record further down.
  store->state.GoNext();
  store->ApplyState();
  Steps();
  uint32_t login = Child(STORE_CHILD_CREATE_LOGIN);
  ASSERT_NE(login, 0u);
  Type(login, 2, u"abcde");
  Type(login, 3, u"abcdefg1");
  Type(login, 4, u"ABCDEFG1");
  Type(login, 5, u"abc");
  // "abc" meets the three-character minimum, but field 6 is still empty; one character there
  // completes the page.
  EXPECT_NE(store->state.GetNextState(), STORE_NEXT_COMPLETE);
  Type(login, 6, u"x");
  EXPECT_EQ(store->state.GetNextState(), STORE_NEXT_COMPLETE);
  Check(login, 1);

  StoreAccountForm form;
  memset(&form, 0, sizeof(form));
  // Both pages write into the same record, so it is zeroed once and neither fill may wipe what the
  // other wrote.
  FrameSendMessage(details, STORE_PAGE_MSG_FILL, nullptr, &form);
  FrameSendMessage(login, STORE_PAGE_MSG_FILL, nullptr, &form);
  // Each pair is a byte offset and a length in 16-bit units. The fields follow one another without
  // gaps: 16 plus 2 * 36 is 88, where the next begins, and the last ends at 1296 + 128 = 1424,
  // where the final integer sits.
  std::vector<std::string> out = PythonRun(R"(
import struct, sys
b = bytes.fromhex(sys.stdin.read().strip())
def s(at, n):
    return b[at:at + 2 * n].decode('utf-16-le').split('\0')[0]
print(len(b), *struct.unpack_from('<4I', b, 0), struct.unpack_from('<I', b, 1424)[0])
print('|'.join(s(at, n) for at, n in ((16, 36), (88, 16), (120, 256), (632, 32), (696, 28),
      (752, 28), (808, 32), (872, 32), (936, 28), (992, 32), (1056, 32), (1120, 28), (1176, 28),
      (1232, 12), (1256, 20), (1296, 64))))
)",
                                           HexBytes(&form, sizeof(form)));
  // The password appears in the spelling of field 3, not the capitals of the confirmation. Texts
  // that were never entered come out empty between two bars.
  EXPECT_EQ(out, (std::vector<std::string>{
                     "1428 1997 6 15 1 1",
                     "abcde|abcdefg1|abc|x|Jo|Smith|1 Main St||Town|Ot|Yukon|US||99999|"
                     "+1 (555) 123-4567|jo@example.test"}));
  // The passwords went with the record.
  EXPECT_EQ(Text(login, 3), u"");
  EXPECT_EQ(Text(login, 4), u"");
  // With both passwords emptied the page is incomplete again, so they have to be typed anew before
  // another submission.
  EXPECT_NE(store->state.GetNextState(), STORE_NEXT_COMPLETE);
}

TEST_F(StoreAccountTest, PhoneFieldDropsWhatAPhoneNumberCannotHold) {
  OpenOn(STORE_STATE_CREATE_NEW, {19});
  uint32_t details = Child(STORE_CHILD_CREATE_NEW);
  ASSERT_NE(details, 0u);
  Type(details, 15, u"12a34567");
  EXPECT_EQ(Text(details, 15), u"1234567");
  // Every character here is permitted, so the text must come back unchanged, spaces and
  // punctuation included.
  Type(details, 15, u"(0) 12/34-56 x7");
  EXPECT_EQ(Text(details, 15), u"(0) 12/34-56 x7");
}

}  // namespace
