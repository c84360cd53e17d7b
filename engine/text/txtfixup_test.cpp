/*
 * Runs the fixup pass over text that still holds bracketed markers and compares the finished
 * string, language by language. The fixture's helper makes one pass and also checks what the pass
 * leaves behind, so the two text tests hold little more than inputs and expected results. They
 * read the log as well: an unknown marker must be reported, and a known one must not. A last test
 * bypasses the pass and checks the marker table directly, its order by hash and the lookup that
 * picks among rows sharing a hash.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/text/text.h"
#include "engine/text/text_internal.h"
#include "engine/text/txt_test.h"

namespace {

class TextFixup : public TextTest {
protected:
  // Besides returning the text, each call checks two rules of the pass: no spans are left in the
  // context, and the output's last element is the terminating zero. The returned string is built
  // up to the first zero.
  std::u16string Fix(const std::u16string &source, uint32_t language, uint32_t gender = 0) {
    TArray<char16_t> dest;
    TextFixupPass(Context(), &dest, source.c_str(), language, gender);
    EXPECT_EQ(Context()->m_spanArray.Count(), 0u);
    EXPECT_TRUE(dest.Count() && !*dest.Top());
    return std::u16string(dest.Ptr());
  }
};

// Trace messages take plain chars, so each UTF-16 unit outside ASCII becomes one question mark; an
// accented letter in a case label shows as "?".
std::string Narrow(const std::u16string &s) {
  std::string out;
  for (char16_t c : s)
    out += c < 128 ? (char)c : '?';
  return out;
}

TEST_F(TextFixup, DigitSeparatorsFollowTheLanguage) {
  for (uint32_t language = 0; language < LANGUAGES; ++language) {
    SCOPED_TRACE(language);
    // Languages 2 to 5 group digits with a dot and the others with a comma; [nosep] drops the
    // separators that come after it in the text.
    bool dot = language >= 2 && language <= 5;
    EXPECT_EQ(Fix(u"1[sep]234[plur]", language), dot ? u"1.234" : u"1,234");
    EXPECT_EQ(Fix(u"[nosep]1[sep]234[sep]567[plur]", language), u"1234567");
    // An unknown marker stays in the text as written, and the log names both the marker and the
    // language.
    EXPECT_EQ(Fix(u"[zz]", language), u"[zz]");
    EXPECT_TRUE(Logged(u"Invalid text fixup [zz] hash"));
    std::string number = std::to_string(language);
    EXPECT_TRUE(Logged(u"language " + std::u16string(number.begin(), number.end()) + u" position"));
    // Without this, the [zz] message logged for language 0 would still satisfy the check for the
    // languages after it.
    ClearLog();
  }
}

TEST_F(TextFixup, ArticlesEndingsAndParticles) {
  struct Case {
    uint32_t language;
    const char16_t *source;
    const char16_t *expect;
    uint32_t gender;
  };
  // Markers act on their neighbours: in "2[plur] cheval[al]" the count makes the ending plural and
  // gives "chevaux", while "1[sing]" leaves "cheval". The Korean pairs choose by the sound before
  // them, and with nothing before them both forms are shown, the second in parentheses.
  const Case cases[] = {
      {0, u"[an] apple", u"an apple", 0},
      {0, u"[an] sword", u"a sword", 0},
      {0, u"[an] 8 swords", u"an 8 swords", 0},
      {0, u"[an]", u"a(n)", 0},
      {0, u"[the] [proper]Tovan", u"Tovan", 0},
      {0, u"[the] [u]sword", u"sword", 0},
      {0, u"[the] sword", u"the sword", 0},
      {0, u"3[plur] sword[s]", u"3 swords", 0},
      {0, u"1[sing] sword[s]", u"1 sword", 0},
      {0, u"\\[b\\]", u"[b]", 0},
      {0, u"[lbracket]b[rbracket]", u"[b]", 0},
      {0, u"a\\\\b", u"a\\b", 0},
      {0, u"<c=red>[b]x[null]", u"<c=red>x", 0},
      {0, u"actor[f:\"actress\"]", u"actress", 1},
      {0, u"actor[f:\"actress\"]", u"actor", 0},
      {0, u"2[plur] wolf[\"wolves\"]", u"2 wolves", 0},
      {0, u"1[sing] wolf[\"wolves\"]", u"1 wolf", 0},
      {2, u"[le] [f]\u00e9p\u00e9e", u"la \u00e9p\u00e9e", 0},
      {2, u"[le] arbre", u"l'arbre", 0},
      {2, u"[le] [m]2[plur] arbres", u"les 2 arbres", 0},
      {2, u"[un] [f]\u00e9p\u00e9e", u"une \u00e9p\u00e9e", 0},
      {2, u"[un] [proper][m]Paris", u"le Paris", 0},
      {2, u"2[plur] jeu[x]", u"2 jeux", 0},
      {2, u"2[plur] cheval[al]", u"2 chevaux", 0},
      {2, u"1[sing] cheval[al]", u"1 cheval", 0},
      {3, u"[ein] [f]Axt", u"eine Axt", 0},
      {3, u"[ein] [proper][m]Hammer", u"der Hammer", 0},
      {3, u"[einen] 2[plur] \u00c4xte", u"2 \u00c4xte", 0},
      {3, u"[der] [n]Schwert", u"das Schwert", 0},
      {3, u"[dem] [p]Schwerter", u"den Schwerter", 0},
      {3, u"2[plur] Hund[e]", u"2 Hunde", 0},
      {4, u"[il] [m]studente", u"lo studente", 0},
      {4, u"[un] [f]amica", u"un'amica", 0},
      {4, u"[il] [m]libro", u"il libro", 0},
      {4, u"[il] [pm]libri", u"i libri", 0},
      {4, u"[un] [m]zaino", u"uno zaino", 0},
      {4, u"[il] [m]iena", u"lo iena", 0},
      {4, u"2[plur] spada[e]", u"2 spade", 0},
      {4, u"1[sing] spada[e]", u"1 spada", 0},
      {5, u"[un] [f]espada", u"una espada", 0},
      {5, u"[el] [pf]espadas", u"las espadas", 0},
      {5, u"[un] [m]2[plur] perros", u"unos 2 perros", 0},
      {1, u"\uac80[\uc774\uac00]", u"\uac80\uc774", 0},
      {1, u"\ud65c[\uc744\ub97c]", u"\ud65c\uc744", 0},
      {1, u"\ub3c4\ub07c[\uc740\ub294]", u"\ub3c4\ub07c\ub294", 0},
      {1, u"3[\uc73c\ub85c\ub85c]", u"3\uc73c\ub85c", 0},
      {1, u"[\uc774\uac00]", u"\uc774(\uac00)", 0},
      {3, u"[an] apple", u"an apple", 0},  // English rows serve every language
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << Narrow(c.source));
    EXPECT_EQ(Fix(c.source, c.language, c.gender), c.expect);
  }
  // The log is not cleared between rows, so this one check covers the whole table.
  EXPECT_FALSE(Logged(u"Invalid text fixup"));
}

TEST_F(TextFixup, TableRowsAreFoundByHashLanguageAndPosition) {
  uint32_t count;
  const TextFixupRow *table = TextFixupTable(&count);
  ASSERT_EQ(count, 59u);
  // Every named row's hash is its name's; the override markers have only
  // their hashes.
  const char16_t *const names[] = {
      nullptr, u"m",     u"proper", u"u",   u"e",        u"e",    u"\uacfc\uc640", u"einem",
      u"pn",   u"pf",    u"den",    u"an",  u"nosep",    u"s",    u"s",            u"s",
      u"s",    u"_",     u"f",      u"rbracket", u"\uc740\ub294", u"en", u"un",  u"un",
      u"un",   u"plur",  u"a",      u"eines", u"el",     u"lbracket", u"hi",       u"i",
      u"\uc73c\ub85c\ub85c", u"er", u"sep", u"der", nullptr, u"f:\"", u"des",      u"einen",
      u"null", u"n",     u"n",      u"sing", u"le",      u"p",    u"es",           u"ein",
      u"the",  u"al",    u"pm",     u"dem", u"\uc774\uac00", u"il", u"\"",         u"b",
      u"\uc744\ub97c", u"pl:\"", u"x",
  };
  // An assert rather than an expectation, because the loop below indexes names by the table's
  // count.
  ASSERT_EQ(std::size(names), count);
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    if (names[i]) {
      EXPECT_EQ(table[i].hash, StrHashI(names[i]));
    }
    if (i) {
      // Equal neighbours are allowed: a name such as "s" fills four rows, 13 to 16, with one hash.
      EXPECT_LE(table[i - 1].hash, table[i].hash);
    }
  }
  // With the hash shared, language and position decide: "n" in language 3 gives row 41 at position
  // 0 and row 42 at position 1, and a combination without a row gives null.
  uint32_t hashS = StrHashI(u"s"), hashN = StrHashI(u"n");
  EXPECT_EQ(TextFixupFind(hashS, 2, 0), &table[15]);
  EXPECT_EQ(TextFixupFind(hashS, 2, 1), nullptr);
  EXPECT_EQ(TextFixupFind(hashS, 18, 2), &table[13]);
  EXPECT_EQ(TextFixupFind(hashN, 3, 0), &table[41]);
  EXPECT_EQ(TextFixupFind(hashN, 3, 1), &table[42]);
  EXPECT_EQ(TextFixupFind(StrHashI(u"zz"), 0, 2), nullptr);
}

}  // namespace
