// Language fixups: the bracketed tags of a decoded text become articles,
// plural endings, particles and digit separators of the request's language.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/text_internal.h"

namespace {

// Turns a decoded text with bracketed tags into finished text for one language. BuildSpans cuts
// the source into runs of tag, markup, word and separator characters, and a Pass then walks the
// runs twice. The first walk looks up the table row behind each tag, and the second copies plain
// runs and lets the tags write articles, endings, particles or digit separators. Tags read their
// neighbours through the span array, forward for gender and number and backward for plurals, so
// the lookup has to be complete before anything is written. Spans point into the source text,
// which must stay unchanged until the pass ends.
enum : uint32_t {
  SPAN_TYPE_FIXUP = 0,
  SPAN_TYPE_MARKUP = 1,
  SPAN_TYPE_WORD = 2,
  SPAN_TYPE_SEPARATOR = 3,
};

// The table rows spell these values as bare digits, so a renumbering has to reach the rows too.
// BOUNDARY and ARTICLE carry extra weight: a tag of either type ends the scope in which other tags
// look for markers.
enum : uint32_t {
  FIXUP_TYPE_BOUNDARY = 0,
  FIXUP_TYPE_ESCAPE = 1,
  FIXUP_TYPE_GENDERED = 2,
  FIXUP_TYPE_PLURAL = 3,
  FIXUP_TYPE_MARKER = 4,
  FIXUP_TYPE_ARTICLE = 5,
  FIXUP_TYPE_PARTICLE = 6,
};

// The order matters, because the digit separator tests the range from LANG_FRENCH to LANG_SPANISH.
// LANG_ANY is a wildcard on both sides of TextFixupFind, in a row and in the request.
enum : uint32_t {
  LANG_ENGLISH = 0,
  LANG_KOREAN = 1,
  LANG_FRENCH = 2,
  LANG_GERMAN = 3,
  LANG_ITALIAN = 4,
  LANG_SPANISH = 5,
  LANG_ANY = 18,
};

// Position lets one tag name mean two things. HASH_N has a German row for a plural ending after a
// word and a row for all languages that is a gender marker at the start of one.
enum : uint32_t { POS_AFTER_WORD = 0, POS_START = 1, POS_ANY = 2 };

// Tag names by their StrHashI.
enum : uint32_t {
  HASH_MASC_OVERRIDE = 0x0477E01A,
  HASH_M = 0x0B81B762,
  HASH_PROPER = 0x0C5AEFEC,
  HASH_U = 0x0EE05402,
  HASH_E = 0x0EE05432,
  HASH_KO_GWA = 0x0F42F2A2,
  HASH_EINEM = 0x16B35BF5,
  HASH_PN = 0x1BFFDE88,
  HASH_PF = 0x25A194EB,
  HASH_DEN = 0x2BF9BD5E,
  HASH_AN = 0x2D1887E4,
  HASH_NOSEP = 0x2F8DE7BE,
  HASH_S = 0x33A5EAC2,
  HASH_UNDERSCORE = 0x37CA9163,
  HASH_F = 0x41CD9892,
  HASH_RBRACKET = 0x45FB21B0,
  HASH_KO_EUN = 0x46E6B73D,
  HASH_EN = 0x47988030,
  HASH_UN = 0x47988080,
  HASH_PLUR = 0x48D633B8,
  HASH_A = 0x5B0236BF,
  HASH_EINES = 0x5EAF9055,
  HASH_EL = 0x66DDF346,
  HASH_LBRACKET = 0x69D5F712,
  HASH_HI = 0x6E0D3F25,
  HASH_I = 0x6F0D9D1D,
  HASH_KO_EURO = 0x733972C1,
  HASH_ER = 0x7754090C,
  HASH_SEP = 0x782D2CF2,
  HASH_DER = 0x7A253792,
  HASH_FEM_OVERRIDE = 0x7E23DCAA,
  HASH_F_Q = 0x81FF8DB2,
  HASH_DES = 0x820B988D,
  HASH_EINEN = 0x86A175A2,
  HASH_NULL = 0x9439A742,
  HASH_N = 0x9BB7CEB3,
  HASH_SING = 0x9F439ECD,
  HASH_LE = 0x9FAFBBCC,
  HASH_P = 0x9FFDDB59,
  HASH_ES = 0xAF66AC63,
  HASH_EIN = 0xB3910700,
  HASH_THE = 0xC067241E,
  HASH_AL = 0xCFDDB272,
  HASH_PM = 0xD2D31168,
  HASH_DEM = 0xDBEFE72D,
  HASH_KO_I = 0xE55CD33A,
  HASH_IL = 0xE7DD7DAA,
  HASH_Q = 0xE87B47C7,
  HASH_B = 0xE87B47E7,
  HASH_KO_EUL = 0xF29C088E,
  HASH_PL_Q = 0xF327AD12,
  HASH_X = 0xF86832CC,
};

// {language, type, name hash, position}, sorted by hash.
const TextFixupRow s_fixupTable[] = {
    {LANG_ANY, 4, HASH_MASC_OVERRIDE, 1}, {LANG_ANY, 4, HASH_M, 1},
    {LANG_ANY, 4, HASH_PROPER, 1},        {LANG_ANY, 4, HASH_U, 1},
    {4, 3, HASH_E, 0},                    {3, 3, HASH_E, 0},
    {1, 6, HASH_KO_GWA, 2},               {3, 5, HASH_EINEM, 2},
    {LANG_ANY, 4, HASH_PN, 1},            {LANG_ANY, 4, HASH_PF, 1},
    {3, 5, HASH_DEN, 2},                  {0, 5, HASH_AN, 2},
    {LANG_ANY, 4, HASH_NOSEP, 1},         {5, 3, HASH_S, 0},
    {0, 3, HASH_S, 0},                    {2, 3, HASH_S, 0},
    {3, 3, HASH_S, 0},                    {4, 3, HASH_UNDERSCORE, 0},
    {LANG_ANY, 4, HASH_F, 1},             {LANG_ANY, 1, HASH_RBRACKET, 2},
    {1, 6, HASH_KO_EUN, 2},               {3, 3, HASH_EN, 0},
    {5, 5, HASH_UN, 2},                   {2, 5, HASH_UN, 2},
    {4, 5, HASH_UN, 2},                   {LANG_ANY, 4, HASH_PLUR, 2},
    {4, 3, HASH_A, 0},                    {3, 5, HASH_EINES, 2},
    {5, 5, HASH_EL, 2},                   {LANG_ANY, 1, HASH_LBRACKET, 2},
    {4, 3, HASH_HI, 0},                   {4, 3, HASH_I, 0},
    {1, 6, HASH_KO_EURO, 2},              {3, 3, HASH_ER, 0},
    {LANG_ANY, 1, HASH_SEP, 2},           {3, 5, HASH_DER, 2},
    {LANG_ANY, 4, HASH_FEM_OVERRIDE, 1},  {LANG_ANY, 2, HASH_F_Q, 0},
    {3, 5, HASH_DES, 2},                  {3, 5, HASH_EINEN, 2},
    {LANG_ANY, 1, HASH_NULL, 2},          {3, 3, HASH_N, 0},
    {LANG_ANY, 4, HASH_N, 1},             {LANG_ANY, 4, HASH_SING, 2},
    {2, 5, HASH_LE, 2},                   {LANG_ANY, 4, HASH_P, 1},
    {5, 3, HASH_ES, 0},                   {3, 5, HASH_EIN, 2},
    {0, 5, HASH_THE, 2},                  {2, 3, HASH_AL, 0},
    {LANG_ANY, 4, HASH_PM, 1},            {3, 5, HASH_DEM, 2},
    {1, 6, HASH_KO_I, 2},                 {4, 5, HASH_IL, 2},
    {LANG_ANY, 3, HASH_Q, 0},             {LANG_ANY, 0, HASH_B, 2},
    {1, 6, HASH_KO_EUL, 2},               {LANG_ANY, 3, HASH_PL_Q, 0},
    {2, 3, HASH_X, 0},
};
// Bounds the binary search in TextFixupFind, which relies on the rows rising by hash. A new row
// goes beside the rows that share its hash; among those, the first one that fits wins.
const uint32_t FIXUP_ROWS = sizeof(s_fixupTable) / sizeof(s_fixupTable[0]);

// ---------------------------------------------------------------------------
// Characters

bool IsWordChar(char16_t c) {
  // Everything from 192 up counts as a letter, which takes in accented Latin and Hangul without a
  // table.
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
         c >= 192;
}

char16_t Lower(char16_t c) {
  // Latin-1 capitals lie 32 below their small letters, as ASCII ones do: 201 (É) becomes 233 (é).
  // The gap in the ranges keeps 215, the multiplication sign, from turning into 247, the division
  // sign.
  if ((c >= u'A' && c <= u'Z') || (c >= 192 && c <= 214) || (c >= 217 && c <= 221))
    return (char16_t)(c + 32);
  return c;
}

// Expects a character already passed through Lower, since capitals are not listed.
bool IsItalianVowel(char16_t c) {
  switch (c) {
    case u'a': case u'e': case u'i': case u'o': case u'u':
    case 0xE0: case 0xE4: case 0xE8: case 0xEB: case 0xEC:
    case 0xEF: case 0xF2: case 0xF6: case 0xF9: case 0xFC:
      return true;
    default:
      return false;
  }
}

bool IsVowel(char16_t c) {
  return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u';
}

// ---------------------------------------------------------------------------
// Spans

void BuildSpans(TArray<TextSpan> *spans, const char16_t *source) {
  // Counts down over the character after a backslash. The backslash sets it to 2, the next
  // character lowers it to 1 and is still escaped, and the one after lowers it to 0 and is read
  // normally. A second backslash finds the count at 1 and does not restart it, so a doubled
  // backslash is one escaped backslash.
  uint32_t escape = 0;
  bool inBrackets = false, inAngle = false;
  for (const char16_t *p = source; *p; ++p) {
    char16_t c = *p;
    uint32_t type;
    // Tested before the escape count, so these control characters do not use up an escape.
    if (c == TERM_INTERMEDIATE || c == CONCAT_LITERAL) {
      type = SPAN_TYPE_SEPARATOR;
    } else {
      if (escape)
        --escape;
      if (c == u'\\') {
        if (!escape)
          escape = 2;
        type = SPAN_TYPE_SEPARATOR;
      } else if (escape) {
        // An escaped bracket or angle lands here before the tests below, so it opens neither a tag
        // nor markup.
        type = SPAN_TYPE_SEPARATOR;
      } else if (c == u'[') {
        type = SPAN_TYPE_FIXUP;
        inBrackets = true;
      } else if (inBrackets) {
        type = SPAN_TYPE_FIXUP;
        if (c == u']')
          inBrackets = false;
      } else if (c == u'<') {
        type = SPAN_TYPE_MARKUP;
        inAngle = true;
      } else if (inAngle) {
        type = SPAN_TYPE_MARKUP;
        if (c == u'>')
          inAngle = false;
      } else {
        type = IsWordChar(c) ? SPAN_TYPE_WORD : SPAN_TYPE_SEPARATOR;
      }
    }
    // A run grows while the type stays the same, except that an opening bracket starts a new span.
    // Without that exception two adjacent tags would merge into one span and be looked up under
    // one name.
    if (!spans->Count() || spans->Top()->spanType != type ||
        (type == SPAN_TYPE_FIXUP && c == u'[')) {
      spans->Add(TextSpan{p, p, type, nullptr});
    } else {
      spans->Top()->last = p;
    }
  }
}

// A tag's name and, for the names ending in a double quote, its argument.
struct TagName {
  const char16_t *name;
  uint32_t nameChars;
  const char16_t *arg;
  uint32_t argChars;
};

// Strips the brackets where present. If the rest ends in a double quote, the name runs up to and
// including the first quote and the argument lies between the first and last: [Q"men"] gives the
// name Q" and the argument men. The quote stays in the name, so it is part of what gets hashed. A
// lone quote gives an empty argument.
TagName GetTagName(const TextSpan &span) {
  const char16_t *begin = span.first;
  if (*begin == u'[')
    ++begin;
  const char16_t *end = span.last + 1;
  if (end > begin && end[-1] == u']')
    --end;
  TagName tag{begin, (uint32_t)(end - begin), end, 0};
  if (end > begin && end[-1] == u'"') {
    const char16_t *quote = begin;
    while (*quote != u'"')
      ++quote;
    tag.nameChars = (uint32_t)(quote + 1 - begin);
    tag.arg = quote + 1;
    tag.argChars = (uint32_t)(end - 1 > quote ? end - 1 - (quote + 1) : 0);
  }
  return tag;
}

uint32_t TagHash(const TextSpan &span) {
  TagName tag = GetTagName(span);
  return StrHashI(tag.name, tag.nameChars);
}

// ---------------------------------------------------------------------------
// Resolution context

enum Gender { G_M, G_F, G_N, G_PM, G_PF, G_PN };

// State of one run over one text. The helpers that look at tags read fixupData without a null
// check, which holds because Resolve gives each tag a row or turns its span into a separator.
class Pass {
public:
  Pass(TArray<TextSpan> *spans, TArray<char16_t> *out, const char16_t *source, uint32_t language,
       uint32_t gender)
      : m_spans(*spans), m_out(out), m_source(source), m_language(language), m_gender(gender) {}

  void Run();

private:
  TArray<TextSpan> &m_spans;
  TArray<char16_t> *m_out;
  const char16_t *m_source;
  uint32_t m_language;
  // Nonzero makes the f-argument tag replace the word before it, unless an override tag in the
  // text decides otherwise.
  uint32_t m_gender;
  uint32_t m_dropSpace = ~0u;  // index of the span whose leading space goes

  bool IsTag(uint32_t i, uint32_t hash) const {
    const TextSpan &span = m_spans.m_data[i];
    return span.spanType == SPAN_TYPE_FIXUP && span.fixupData->hash == hash;
  }
  bool EndsScope(uint32_t i) const {
    const TextSpan &span = m_spans.m_data[i];
    return span.spanType == SPAN_TYPE_FIXUP && (span.fixupData->type == FIXUP_TYPE_BOUNDARY ||
                                                 span.fixupData->type == FIXUP_TYPE_ARTICLE);
  }
  // Index of the first boundary or article tag after i, or the span count if there is none. This
  // keeps one article from picking up the gender or number of the noun behind the next article.
  uint32_t ScopeEnd(uint32_t i) const {
    uint32_t j = i + 1;
    while (j < m_spans.Count() && !EndsScope(j))
      ++j;
    return j;
  }
  bool MarkerInScope(uint32_t i, uint32_t hash) const {
    for (uint32_t j = i + 1, end = ScopeEnd(i); j < end; ++j) {
      if (IsTag(j, hash))
        return true;
    }
    return false;
  }
  // Looks at the first character alone, so 3 and 3rd both count as digits.
  bool WordNotDigit(uint32_t j) const {
    const TextSpan &span = m_spans.m_data[j];
    return span.spanType == SPAN_TYPE_WORD && !(*span.first >= u'0' && *span.first <= u'9');
  }

  // Number for an article, read from the tags after it up to the scope end; the first deciding tag
  // wins. PLUR counts only while no word other than a number has gone by, so it works behind a
  // count such as 5 but not behind the noun. The P family counts anywhere in the scope.
  bool PluralAhead(uint32_t i) const {
    bool word = false;
    for (uint32_t j = i + 1, end = ScopeEnd(i); j < end; ++j) {
      if (WordNotDigit(j))
        word = true;
      if (IsTag(j, HASH_PN) || IsTag(j, HASH_PF) || IsTag(j, HASH_P) || IsTag(j, HASH_PM))
        return true;
      if (IsTag(j, HASH_PLUR) && !word)
        return true;
      if (IsTag(j, HASH_SING))
        return false;
    }
    return false;
  }

  // Number for an ending, read backward from the tag. The nearest plural or SING tag decides, and
  // an article or boundary met first means singular. Unlike PluralAhead, PLUR counts here even
  // with words in between.
  bool PluralBehind(uint32_t i) const {
    for (uint32_t j = i; j-- > 0;) {
      if (IsTag(j, HASH_PN) || IsTag(j, HASH_PF) || IsTag(j, HASH_PLUR) || IsTag(j, HASH_P) ||
          IsTag(j, HASH_PM))
        return true;
      if (IsTag(j, HASH_SING) || EndsScope(j))
        return false;
    }
    return false;
  }

  // First gender marker in the scope, with plural markers folded onto their singular gender. The
  // result is therefore 0 to 2 and fits the three-entry form tables; with no marker it is G_N,
  // which in French selects the undecided forms such as un(e).
  Gender GenderOf(uint32_t i) const {
    for (uint32_t j = i + 1, end = ScopeEnd(i); j < end; ++j) {
      if (IsTag(j, HASH_M) || IsTag(j, HASH_PM))
        return G_M;
      if (IsTag(j, HASH_F) || IsTag(j, HASH_PF))
        return G_F;
      if (IsTag(j, HASH_N) || IsTag(j, HASH_PN))
        return G_N;
    }
    return G_N;
  }

  // Gender and number in one value, 0 to 5. The first gender marker sets the gender, while between
  // plural and SING tags the last one counts. A marker that is plural by itself, such as PF, stays
  // plural even if SING follows.
  Gender GenderNumberOf(uint32_t i) const {
    int gender = -1;
    int lastSing = -1, lastPlural = -1;
    bool word = false;
    for (uint32_t j = i + 1, end = ScopeEnd(i); j < end; ++j) {
      if (WordNotDigit(j))
        word = true;
      if (gender < 0) {
        if (IsTag(j, HASH_M))
          gender = G_M;
        else if (IsTag(j, HASH_F))
          gender = G_F;
        else if (IsTag(j, HASH_N))
          gender = G_N;
        else if (IsTag(j, HASH_PM))
          gender = G_PM;
        else if (IsTag(j, HASH_PF))
          gender = G_PF;
        else if (IsTag(j, HASH_PN))
          gender = G_PN;
      }
      if (IsTag(j, HASH_P) || (IsTag(j, HASH_PLUR) && !word))
        lastPlural = (int)j;
      if (IsTag(j, HASH_SING))
        lastSing = (int)j;
    }
    if (gender < 0)
      gender = G_N;
    // Relies on the enum listing the plural genders in the same order three places later: G_F is
    // 1, and adding G_PM, which is 3, gives 4, G_PF.
    if (lastPlural > lastSing && gender <= G_N)
      gender += G_PM;
    return (Gender)gender;
  }

  // The next word's first two characters, lowered (0 when absent).
  bool NextWord(uint32_t i, char16_t *first, char16_t *second) const {
    // Runs to the end of the text and not just to the scope end, since an article has to suit the
    // sound of whatever word follows it. Tags, markup and separators are stepped over.
    for (uint32_t j = i + 1; j < m_spans.Count(); ++j) {
      const TextSpan &span = m_spans.m_data[j];
      if (span.spanType == SPAN_TYPE_WORD) {
        *first = Lower(span.first[0]);
        *second = span.last > span.first ? Lower(span.first[1]) : 0;
        return true;
      }
    }
    *first = *second = 0;
    return false;
  }

  char16_t PrevWordLast(uint32_t i) const {
    for (uint32_t j = i; j-- > 0;) {
      const TextSpan &span = m_spans.m_data[j];
      if (span.spanType == SPAN_TYPE_WORD)
        return *span.last;
    }
    return 0;
  }

  void Write(const char16_t *text) { m_out->Append(text, StrLen(text)); }
  // Used when an article is left out or ends in an apostrophe, so that no stray space remains.
  // Only the span directly after the tag qualifies. One index is enough, because that span is the
  // next one copied and no other tag can run in between.
  void DropSpace(uint32_t i) {
    if (i + 1 < m_spans.Count()) {
      const TextSpan &span = m_spans.m_data[i + 1];
      if (span.spanType == SPAN_TYPE_SEPARATOR && *span.first == u' ')
        m_dropSpace = i + 1;
    }
  }

  void Resolve();
  void CopySpan(uint32_t i);
  void FixupSpan(uint32_t i);
  void ReplaceWordEnd(const TagName &tag);
  void English(uint32_t i, uint32_t hash);
  void French(uint32_t i, uint32_t hash);
  void German(uint32_t i, uint32_t hash);
  void Italian(uint32_t i, uint32_t hash);
  void Spanish(uint32_t i, uint32_t hash);
  void Korean(uint32_t i, uint32_t hash);
};

void Pass::Resolve() {
  uint32_t position = POS_START;
  for (uint32_t i = 0; i < m_spans.Count(); ++i) {
    TextSpan &span = m_spans.m_data[i];
    if (span.spanType == SPAN_TYPE_FIXUP) {
      uint32_t hash = TagHash(span);
      span.fixupData = TextFixupFind(hash, m_language, position);
      // A tag the language does not define is tried as an English one. The row found then keeps
      // LANG_ENGLISH, and FixupSpan goes by the row, so the English rules write it.
      if (!span.fixupData && m_language != LANG_ENGLISH)
        span.fixupData = TextFixupFind(hash, LANG_ENGLISH, position);
      if (!span.fixupData) {
        uint32_t chars = (uint32_t)(span.last + 1 - span.first);
        LogMsg(2, u"Invalid text fixup %.*s hash %u language %u position %u",
               (int)(chars < 15 ? chars : 15), span.first, hash, m_language, position);
        LogMsg(2, u"in text string \"%s\"", m_source);
        // An unknown tag is logged and then copied to the output as literal text, brackets
        // included. As a separator it also puts the position back to the start of a word.
        span.spanType = SPAN_TYPE_SEPARATOR;
      }
    }
    // Resolved tags leave the position as it is, so several tags in a row before a word are all
    // looked up as standing at its start, and several after a word as following it.
    if (span.spanType == SPAN_TYPE_MARKUP || span.spanType == SPAN_TYPE_SEPARATOR)
      position = POS_START;
    else if (span.spanType == SPAN_TYPE_WORD)
      position = POS_AFTER_WORD;
  }
}

void Pass::CopySpan(uint32_t i) {
  const TextSpan &span = m_spans.m_data[i];
  const char16_t *p = span.first;
  if (i == m_dropSpace)
    ++p;
  bool escaped = false;
  for (; p <= span.last; ++p) {
    char16_t c = *p;
    if (c == TERM_INTERMEDIATE || c == CONCAT_LITERAL)
      continue;
    // Drops the backslash and lets the next character through as it is, which turns a doubled
    // backslash into one.
    if (c == u'\\' && !escaped) {
      escaped = true;
      continue;
    }
    escaped = false;
    ASSERT_MSG(c >= STRING_CHAR_FIRST, "ch >= STRING_CHAR_FIRST");
    m_out->Add(c);
  }
}

// Q and pl:Q: the word written last gives way to the argument.
void Pass::ReplaceWordEnd(const TagName &tag) {
  // Works on the output and not on the spans, so endings that earlier tags added to the word go as
  // well. With the argument men, "two man" becomes "two men": the trim stops at the space.
  while (m_out->Count() && IsWordChar(*m_out->Top()))
    m_out->Trunc(m_out->Count() - 1);
  m_out->Append(tag.arg, tag.argChars);
}

// Works in two steps: tags that act alike in all languages are handled by hash, then the row's
// language picks the grammar. Rows for LANG_ANY match no case there, so markers and boundaries
// write nothing and serve only the tags that look for them.
void Pass::FixupSpan(uint32_t i) {
  const TextSpan &span = m_spans.m_data[i];
  ASSERT_MSG(span.spanType == SPAN_TYPE_FIXUP, "currSpan->spanType == SPAN_TYPE_FIXUP");
  const TextFixupRow *row = span.fixupData;
  uint32_t hash = row->hash;
  TagName tag = GetTagName(span);
  switch (hash) {
    case HASH_RBRACKET:
      m_out->Add(u']');
      break;
    case HASH_LBRACKET:
      m_out->Add(u'[');
      break;
    case HASH_SEP: {
      ASSERT_MSG(row->type == FIXUP_TYPE_ESCAPE, "currSpan->fixupData->type == FIXUP_TYPE_ESCAPE");
      // Searches back through the current number for a NOSEP tag, which suppresses the separator.
      // A separator span or a boundary ends the search, so NOSEP before one number does not affect
      // the next.
      for (uint32_t j = i; j-- > 0;) {
        const TextSpan &back = m_spans.m_data[j];
        if (back.spanType == SPAN_TYPE_SEPARATOR || IsTag(j, HASH_B))
          break;
        if (IsTag(j, HASH_NOSEP))
          return;
      }
      bool dot = m_language >= LANG_FRENCH && m_language <= LANG_SPANISH;
      m_out->Add(dot ? u'.' : u',');
      break;
    }
    case HASH_Q:
    case HASH_PL_Q:
      if (PluralBehind(i))
        ReplaceWordEnd(tag);
      break;
    case HASH_F_Q: {
      // The request's gender is the default. The first override tag anywhere in the text beats it,
      // whether it stands before or after this tag.
      bool replace = m_gender != 0;
      for (uint32_t j = 0; j < m_spans.Count(); ++j) {
        if (IsTag(j, HASH_MASC_OVERRIDE)) {
          replace = false;
          break;
        }
        if (IsTag(j, HASH_FEM_OVERRIDE)) {
          replace = true;
          break;
        }
      }
      if (replace)
        ReplaceWordEnd(tag);
      break;
    }
    default:
      break;
  }
  switch (row->language) {
    case LANG_ENGLISH:
      English(i, hash);
      break;
    case LANG_KOREAN:
      Korean(i, hash);
      break;
    case LANG_FRENCH:
      French(i, hash);
      break;
    case LANG_GERMAN:
      German(i, hash);
      break;
    case LANG_ITALIAN:
      Italian(i, hash);
      break;
    case LANG_SPANISH:
      Spanish(i, hash);
      break;
    default:
      break;
  }
}

void Pass::English(uint32_t i, uint32_t hash) {
  if (hash == HASH_THE || hash == HASH_AN) {
    // A U or PROPER marker in the scope removes the article together with the space after it.
    if (MarkerInScope(i, HASH_U) || MarkerInScope(i, HASH_PROPER)) {
      DropSpace(i);
      return;
    }
    if (hash == HASH_THE) {
      Write(u"the");
      return;
    }
    char16_t first, second;
    if (!NextWord(i, &first, &second))
      Write(u"a(n)");
    else if (IsVowel(first) || first == u'8')
      Write(u"an");
    else
      Write(u"a");
  } else if (hash == HASH_S && PluralBehind(i)) {
    Write(u"s");
  }
}

void Pass::French(uint32_t i, uint32_t hash) {
  if (hash == HASH_UN || hash == HASH_LE) {
    if (MarkerInScope(i, HASH_U)) {
      DropSpace(i);
      return;
    }
    // With a PROPER marker the indefinite article skips this block and is written as the definite
    // one below.
    if (hash == HASH_UN && !MarkerInScope(i, HASH_PROPER)) {
      if (PluralAhead(i)) {
        Write(u"des");
        return;
      }
      static const char16_t *const UN[] = {u"un", u"une", u"un(e)"};
      Write(UN[GenderOf(i)]);
      return;
    }
    // Plural comes before the elision test because les does not elide. Elision comes before
    // gender, since l' serves both genders.
    if (PluralAhead(i)) {
      Write(u"les");
      return;
    }
    char16_t first, second;
    if (NextWord(i, &first, &second) && (IsVowel(first) || first == u'y')) {
      Write(u"l'");
      DropSpace(i);
      return;
    }
    static const char16_t *const LE[] = {u"le", u"la", u"le(la)"};
    Write(LE[GenderOf(i)]);
  } else if (PluralBehind(i)) {
    if (hash == HASH_S) {
      Write(u"s");
    } else if (hash == HASH_X) {
      Write(u"x");
    } else if (hash == HASH_AL && m_out->Count() && *m_out->Top() == u'l') {
      // cheval, chevaux
      m_out->Trunc(m_out->Count() - 1);
      Write(u"ux");
    }
  }
}

// Articles are found by table and return from inside the loop; whatever is left is a plural
// ending, written only if PluralBehind agrees. Each table row holds one case, with its forms
// indexed by GenderOf.
void Pass::German(uint32_t i, uint32_t hash) {
  struct Article {
    uint32_t hash;
    uint32_t definite;  // the article an indefinite one becomes for a proper name
    const char16_t *plural;  // null: the space goes
    const char16_t *forms[3];
  };
  static const Article ARTICLES[] = {
      {HASH_DER, 0, u"die", {u"der", u"die", u"das"}},
      {HASH_DEN, 0, u"die", {u"den", u"die", u"das"}},
      {HASH_DEM, 0, u"den", {u"dem", u"der", u"dem"}},
      {HASH_DES, 0, u"der", {u"des", u"der", u"des"}},
      {HASH_EIN, HASH_DER, nullptr, {u"ein", u"eine", u"ein"}},
      {HASH_EINEN, HASH_DEN, nullptr, {u"einen", u"eine", u"ein"}},
      {HASH_EINEM, HASH_DEM, nullptr, {u"einem", u"einer", u"einem"}},
      {HASH_EINES, HASH_DES, nullptr, {u"eines", u"einer", u"eines"}},
  };
  for (const Article &article : ARTICLES) {
    if (article.hash != hash)
      continue;
    if (MarkerInScope(i, HASH_U)) {
      DropSpace(i);
      return;
    }
    if (article.definite && MarkerInScope(i, HASH_PROPER)) {
      // Goes one level deep at most, because the definite rows have 0 in this field. HASH_EINEN
      // with a PROPER marker runs again as HASH_DEN, so the case is kept.
      German(i, article.definite);
      return;
    }
    if (PluralAhead(i)) {
      if (article.plural)
        Write(article.plural);
      else
        DropSpace(i);
      return;
    }
    Write(article.forms[GenderOf(i)]);
    return;
  }
  if (!PluralBehind(i))
    return;
  switch (hash) {
    case HASH_E: Write(u"e"); break;
    case HASH_S: Write(u"s"); break;
    case HASH_EN: Write(u"en"); break;
    case HASH_ER: Write(u"er"); break;
    case HASH_N: Write(u"n"); break;
    default: break;
  }
}

void Pass::Italian(uint32_t i, uint32_t hash) {
  if (hash == HASH_UN || hash == HASH_IL) {
    if (MarkerInScope(i, HASH_U)) {
      DropSpace(i);
      return;
    }
    if (hash == HASH_UN && MarkerInScope(i, HASH_PROPER))
      hash = HASH_IL;
    char16_t first, second;
    // Sound class of the next word: 0 for a plain consonant (il, un), 1 for a vowel, h or y (l'),
    // 2 for clusters that take lo and uno, such as z, gn, ps or s before a consonant, and 3 for no
    // word at all, where no article is written.
    uint32_t sound;
    if (!NextWord(i, &first, &second)) {
      sound = 3;
    } else if (IsItalianVowel(first) || first == u'h' || first == u'y') {
      // An i before another vowel is spoken as a consonant, so it joins the clusters and does not
      // elide.
      bool iVowel = (first == u'i' || first == 0xEC || first == 0xEF) && IsItalianVowel(second);
      sound = iVowel ? 2 : 1;
    } else if (first == u'z' || first == u'x' || (first == u'g' && second == u'n') ||
               (first == u'p' && (second == u'n' || second == u's')) ||
               (first == u's' && !IsItalianVowel(second))) {
      sound = 2;
    } else {
      sound = 0;
    }
    if (sound == 3)
      return;
    Gender gender = GenderNumberOf(i);
    if (hash == HASH_UN) {
      if (gender == G_PM) {
        Write(sound == 0 ? u"dei" : u"degli");
      } else if (gender == G_PF) {
        Write(u"delle");
      } else if (gender == G_F) {
        // Only the feminine indefinite takes the apostrophe: un'arma, but un amico. The definite
        // article elides for both genders, which is why its vowel test below precedes the gender
        // test.
        if (sound == 1) {
          Write(u"un'");
          DropSpace(i);
        } else {
          Write(u"una");
        }
      } else {
        Write(sound == 2 ? u"uno" : u"un");
      }
      return;
    }
    if (gender == G_PM) {
      Write(sound == 0 ? u"i" : u"gli");
    } else if (gender == G_PF) {
      Write(u"le");
    } else if (sound == 1) {
      Write(u"l'");
      DropSpace(i);
    } else if (gender == G_F) {
      Write(u"la");
    } else {
      Write(sound == 2 ? u"lo" : u"il");
    }
    return;
  }
  // Italian plurals replace the final vowel instead of adding to it: spada with HASH_E gives
  // spade, lago with HASH_HI gives laghi. A word whose written form ends in no vowel stays as it
  // is.
  if (!PluralBehind(i) || !m_out->Count() || !IsItalianVowel(Lower(*m_out->Top())))
    return;
  m_out->Trunc(m_out->Count() - 1);
  switch (hash) {
    case HASH_E: Write(u"e"); break;
    case HASH_A: Write(u"a"); break;
    case HASH_I: Write(u"i"); break;
    case HASH_HI: Write(u"hi"); break;
    default: break;  // "_": the vowel goes
  }
}

void Pass::Spanish(uint32_t i, uint32_t hash) {
  if (hash == HASH_UN || hash == HASH_EL) {
    if (MarkerInScope(i, HASH_U)) {
      DropSpace(i);
      return;
    }
    if (hash == HASH_UN && MarkerInScope(i, HASH_PROPER))
      hash = HASH_EL;
    // Indexes both six-entry tables below, so their order must follow the Gender enum.
    Gender gender = GenderNumberOf(i);
    static const char16_t *const UN[] = {u"un", u"una", u"un", u"unos", u"unas", u"un"};
    static const char16_t *const EL[] = {u"el", u"la", u"el", u"los", u"las", u"el"};
    Write(hash == HASH_UN ? UN[gender] : EL[gender]);
  } else if (PluralBehind(i)) {
    if (hash == HASH_S)
      Write(u"s");
    else if (hash == HASH_ES)
      Write(u"es");
  }
}

void Pass::Korean(uint32_t i, uint32_t hash) {
  char16_t last = PrevWordLast(i);
  uint32_t sound;
  // Hangul syllables are laid out in blocks of 28 by final consonant, and remainder 0 means none.
  // 검 is 0xAC80, 128 past the start, and 128 % 28 is 16, so it ends in a consonant and takes 이; 나
  // leaves 0 and takes 가. Digits go by how their Korean names end.
  if (last >= 0xAC00 && last <= 0xD7A3)
    sound = (last - 0xAC00) % 28 ? 0 : 1;
  else if (last == u'0' || last == u'1' || last == u'3' || last == u'6' || last == u'7' ||
           last == u'8')
    sound = 0;
  else if (last == u'2' || last == u'4' || last == u'5' || last == u'9')
    sound = 1;
  else
    sound = 3;
  struct Particle {
    uint32_t hash;
    const char16_t *forms[3];  // after a consonant, a vowel, unknown
  };
  static const Particle PARTICLES[] = {
      {HASH_KO_I, {u"이", u"가", u"이(가)"}},
      {HASH_KO_EUN, {u"은", u"는", u"은(는)"}},
      {HASH_KO_EUL, {u"을", u"를", u"을(를)"}},
      {HASH_KO_GWA, {u"과", u"와", u"과(와)"}},
      {HASH_KO_EURO, {u"으로", u"로", u"(으)로"}},
  };
  for (const Particle &particle : PARTICLES) {
    if (particle.hash == hash)
      Write(particle.forms[sound == 3 ? 2 : sound]);
  }
}

void Pass::Run() {
  Resolve();
  for (uint32_t i = 0; i < m_spans.Count(); ++i) {
    if (m_spans.m_data[i].spanType == SPAN_TYPE_FIXUP)
      FixupSpan(i);
    else
      CopySpan(i);
  }
}

}  // namespace

const TextFixupRow *TextFixupTable(uint32_t *count) {
  *count = FIXUP_ROWS;
  return s_fixupTable;
}

// Finds the first row with the hash by binary search, then tries its equals in table order and
// returns the first that fits language and position. Either argument may be its ANY value, which
// matches all rows on that point. Null means no row fits.
const TextFixupRow *TextFixupFind(uint32_t hash, uint32_t language, uint32_t position) {
  uint32_t lo = 0, hi = FIXUP_ROWS;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (s_fixupTable[mid].hash < hash)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (uint32_t i = lo; i < FIXUP_ROWS && s_fixupTable[i].hash == hash; ++i) {
    const TextFixupRow &row = s_fixupTable[i];
    bool languageMatches =
        row.language == language || row.language == LANG_ANY || language == LANG_ANY;
    bool positionMatches =
        row.position == position || row.position == POS_ANY || position == POS_ANY;
    if (languageMatches && positionMatches)
      return &row;
  }
  return nullptr;
}

void TextFixupPass(TextContext *context, TArray<char16_t> *dest, const char16_t *source,
                   uint32_t language, uint32_t gender) {
  TArray<TextSpan> *spans = &context->m_spanArray;
  // The span array belongs to the context and is reused from call to call. It has to be empty
  // here, so a second pass on the same context cannot start while one is running.
  ASSERT_MSG(!spans->Count(), "!m_spanArray.Count()");
  BuildSpans(spans, source);
  Pass pass(spans, dest, source, language, gender);
  pass.Run();
  // Ends the text with a zero, which becomes part of the array's count. Nothing here empties dest
  // first, so the caller decides what precedes the result.
  dest->Add(0);
  // Empties the array for the next call's assertion and drops the pointers into source.
  spans->SetCount(0);
}
