// CParser: the walks over coded strings. Validation has a strict form for
// the program's own strings (it logs and asserts) and a soft one for
// strings from outside; the other walks run only over validated strings.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/text_internal.h"

namespace {

// A number word keeps its digit in the low 15 bits, offset by WORD_VALUE_BASE so that it can't be
// taken for a terminator or a concatenation word. That leaves 32,768 - 256 = 32,512 digit values
// per word.
const uint32_t NUMBER_BASE = 32512;

// ---------------------------------------------------------------------------
// Trace

void DumpWords(const char16_t *data, const char16_t *term) {
  // Eight words of five characters each, plus the terminator. StrPrintf gets a size of 6 because
  // it ends each piece with a zero, which the next piece overwrites.
  char16_t line[8 * 5 + 1];
  uint32_t used = 0;
  for (const char16_t *p = data; p < term; ++p) {
    StrPrintf(line + used, 6, u"%04x ", (unsigned)*p);
    used += 5;
    if (used == 40 || p + 1 == term) {
      LogMsg(2, u"%s", line);
      used = 0;
    }
  }
}

// Reads the trace from the context slot, so it needs no arguments and can run from a failure at
// any depth of a walk. Without a context it prints nothing.
void DumpTrace() {
  TextContext *context = (TextContext *)PropContextGetSlot(PROP_SLOT_TEXT);
  if (!context)
    return;
  if (context->parserDebugDataStart && context->parserDebugDataTerm > context->parserDebugDataStart) {
    LogMsg(2, u"Text parser data string:");
    DumpWords(context->parserDebugDataStart, context->parserDebugDataTerm);
    LogMsg(2, u"");
  }
  if (context->parserSubstTemplate) {
    LogMsg(2, u"Text parser substitute string %u:", context->parserSubstId);
    DumpWords(context->parserSubstTemplate,
              context->parserSubstTemplate + StrLen(context->parserSubstTemplate));
  }
}

// The trace must be written first, since the assert does not return.
[[noreturn]] void Fail(const char *text, int line) {
  DumpTrace();
  ErrAssert(text, __FILE__, line);
}

// Sets the trace for one public operation. Operations nest: a filter
// called by TextFilterCoded may encode a string of its own, whose check
// traces that string until it returns to the outer one.
class TraceScope {
public:
  // Saves the outer operation's trace before setting its own, and clears the substitution fields
  // so that a nested operation does not report the outer one's template. Without a context it
  // changes nothing, and the destructor then has nothing to restore.
  TraceScope(const char16_t *data, const char16_t *term)
      : m_context((TextContext *)PropContextGetSlot(PROP_SLOT_TEXT)) {
    ASSERT(data);
    ASSERT(term);
    if (!m_context)
      return;
    m_outerStart = m_context->parserDebugDataStart;
    m_outerTerm = m_context->parserDebugDataTerm;
    m_outerSubstId = m_context->parserSubstId;
    m_outerSubstTemplate = m_context->parserSubstTemplate;
    m_context->parserDebugDataStart = data;
    m_context->parserDebugDataTerm = term;
    m_context->parserSubstId = 0;
    m_context->parserSubstTemplate = nullptr;
  }
  ~TraceScope() {
    if (!m_context)
      return;
    m_context->parserDebugDataStart = m_outerStart;
    m_context->parserDebugDataTerm = m_outerTerm;
    m_context->parserSubstId = m_outerSubstId;
    m_context->parserSubstTemplate = m_outerSubstTemplate;
  }
  TextContext *Context() const { return m_context; }
  TraceScope(const TraceScope &) = delete;
  TraceScope &operator=(const TraceScope &) = delete;

private:
  TextContext *m_context;
  const char16_t *m_outerStart = nullptr;
  const char16_t *m_outerTerm = nullptr;
  uint32_t m_outerSubstId = 0;
  const char16_t *m_outerSubstTemplate = nullptr;
};

// A failed condition: strict walks assert, soft ones return null.
#define CHECK(cond, text)          \
  do {                             \
    if (!(cond)) {                 \
      if (strict)                  \
        Fail(text, __LINE__);      \
      return nullptr;              \
    }                              \
  } while (0)
// Both macros read a local named strict and return nullptr, so they fit only functions that have
// such a variable and return a pointer.
#define CHECK_COND(cond) CHECK(cond, #cond)

// ---------------------------------------------------------------------------
// Readers

template <class T>
const char16_t *ReadNumberT(const char16_t *data, const char16_t *term, T *out, bool strict) {
  T value = 0;
  for (;;) {
    CHECK_COND(data < term);
    char16_t word = *data++;
    CHECK((word & ~WORD_BIT_MORE) >= WORD_VALUE_BASE, "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    if (word & WORD_BIT_MORE) {
      value = (T)((value + (T)(word & 0x7FFF) - WORD_VALUE_BASE) * NUMBER_BASE);
    } else {
      value = (T)(value + word - WORD_VALUE_BASE);
      break;
    }
  }
  if (out)
    *out = value;
  return data;
}

const char16_t *SkipNumber(const char16_t *data, const char16_t *term, bool strict) {
  // The value is dropped, so the 32-bit type is enough even for a longer number: the width does
  // not affect how many words are consumed.
  return ReadNumberT<uint32_t>(data, term, nullptr, strict);
}

// Expects data just past the word that opened the literal and returns the position after its
// TERM_INTERMEDIATE. An empty literal is valid; a word below STRING_CHAR_FIRST is not.
const char16_t *SkipLiteral(const char16_t *data, const char16_t *term, bool strict) {
  for (;;) {
    CHECK_COND(data < term);
    char16_t word = *data++;
    if (word == TERM_INTERMEDIATE)
      return data;
    CHECK(word >= STRING_CHAR_FIRST, "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
  }
}

// A number-valued or literal parameter, kind word included.
const char16_t *SkipParam(const char16_t *data, const char16_t *term, bool strict) {
  CHECK_COND(data < term);
  CHECK(IsParam(*data), "IsParam(data)");
  // Nested strings need recursion, so callers must branch on IsParamSegment before they come here.
  CHECK(!IsParamSegment(*data), "!IsParamSegment(data)");
  if (IsParamLiteral(*data))
    return SkipLiteral(data + 1, term, strict);
  return SkipNumber(data + 1, term, strict);
}

// The text id, then a key when the next word has bit 15 set.
const char16_t *SkipSegmentHeader(const char16_t *data, const char16_t *term, uint32_t *textId,
                                  uint64_t *key, bool strict) {
  data = ReadNumberT<uint32_t>(data, term, textId, strict);
  if (!data)
    return nullptr;
  CHECK_COND(data <= term);
  if (key)
    *key = 0;
  // A key is recognised by bit 15 of its first word alone, so a small key needs a leading zero
  // digit: 0x8100, 300 is key 44. Without a key the caller gets 0.
  if (data < term && (*data & WORD_BIT_MORE))
    data = ReadNumberT<uint64_t>(data, term, key, strict);
  return data;
}

// Returns the position after the string's own terminator, or null when a soft walk refuses it. The
// recursion handles nested strings, and the depth limit bounds the stack that outside data can
// make it use.
const char16_t *ValidateString(const char16_t *data, const char16_t *term, bool strict,
                               uint32_t depth) {
  CHECK(depth < TEXT_MAX_NESTING, "depth < TEXT_MAX_NESTING");
  for (;;) {
    CHECK_COND(data < term);
    char16_t word = *data;
    if (word == TERM_INTERMEDIATE) {
      // This terminator closes a nested string, so the enclosing string must still have at least
      // one word after it.
      CHECK_COND(data + 1 < term);
      return data + 1;
    }
    if (word == TERM_FINAL) {
      // The final terminator must be the last word. If a nested string ends with it, the position
      // returned is term, and the enclosing loop then fails its data < term check.
      CHECK_COND(data + 1 == term);
      return term;
    }
    if (word == CONCAT_LITERAL) {
      data = SkipLiteral(data + 1, term, strict);
      if (!data)
        return nullptr;
      continue;
    }
    if (word == CONCAT_CODED)
      ++data;
    data = SkipSegmentHeader(data, term, nullptr, nullptr, strict);
    if (!data)
      return nullptr;
    for (;;) {
      // Parameters run until a word no greater than CONCAT_LITERAL, that is, a terminator or the
      // start of the next item. The other walks use the same test to find the end of a segment's
      // parameters.
      CHECK_COND(data < term);
      if (*data <= CONCAT_LITERAL)
        break;
      if (IsParamSegment(*data))
        data = ValidateString(data + 1, term, strict, depth + 1);
      else
        data = SkipParam(data, term, strict);
      if (!data)
        return nullptr;
    }
  }
}

#undef CHECK
#undef CHECK_COND

// The walks below run over validated strings: their reads cannot fail.
const char16_t *Header(const char16_t *data, const char16_t *term, uint32_t *textId, uint64_t *key) {
  return SkipSegmentHeader(data, term, textId, key, true);
}

const char16_t *Skip(const char16_t *data, const char16_t *term) {
  return SkipParam(data, term, true);
}

// Every segment's id, or only leaves' (ids null: only skips). Returns the position after the
// string; a segment clears its enclosing segment's leaf mark.
const char16_t *CollectString(const char16_t *data, const char16_t *term, TArray<uint32_t> *ids,
                              bool *enclosingLeaf, bool all) {
  for (;;) {
    char16_t word = *data;
    if (word == TERM_INTERMEDIATE || word == TERM_FINAL)
      return data + 1;
    if (word == CONCAT_LITERAL) {
      data = SkipLiteral(data + 1, term, true);
      continue;
    }
    if (word == CONCAT_CODED)
      ++data;
    // Done for each segment met, at the point where it is found; literal items don't reach this
    // line, so a nested string of plain text leaves its enclosing segment a leaf.
    if (enclosingLeaf)
      *enclosingLeaf = false;
    uint32_t textId;
    data = Header(data, term, &textId, nullptr);
    bool leaf = true;
    while (*data > CONCAT_LITERAL) {
      if (IsParamSegment(*data))
        data = CollectString(data + 1, term, ids, &leaf, all);
      else
        data = Skip(data, term);
    }
    // Added after the parameters have been walked, since only then is the leaf mark settled; inner
    // ids therefore come before outer ones. In {300, 266, 301, 1, 0} only 45 is a leaf, and with
    // all set the order is 45, 44. Repeated ids are added again.
    if (ids && (leaf || all))
      ids->Add(textId);
  }
}

const char16_t *FindKeyString(const char16_t *data, const char16_t *term, uint32_t textId,
                              uint64_t *key) {
  for (;;) {
    char16_t word = *data;
    if (word == TERM_INTERMEDIATE || word == TERM_FINAL)
      return data + 1;
    if (word == CONCAT_LITERAL) {
      data = SkipLiteral(data + 1, term, true);
      continue;
    }
    if (word == CONCAT_CODED)
      ++data;
    uint32_t id;
    uint64_t segmentKey;
    data = Header(data, term, &id, &segmentKey);
    // Later segments overwrite earlier ones, even with 0 when they have no key. The assignment
    // comes before the parameters are walked, so a nested segment with the same id wins over its
    // enclosing one.
    if (id == textId)
      *key = segmentKey;
    while (*data > CONCAT_LITERAL) {
      if (IsParamSegment(*data))
        data = FindKeyString(data + 1, term, textId, key);
      else
        data = Skip(data, term);
    }
  }
}

// A nested string holds a segment.
bool HasSegment(const char16_t *data, const char16_t *term) {
  for (;;) {
    char16_t word = *data;
    if (word == TERM_INTERMEDIATE || word == TERM_FINAL)
      return false;
    if (word != CONCAT_LITERAL)
      return true;
    data = SkipLiteral(data + 1, term, true);
  }
}

// Skips a parameter of any kind, nested strings included.
const char16_t *SkipAnyParam(const char16_t *data, const char16_t *term) {
  if (!IsParamSegment(*data))
    return Skip(data, term);
  // With ids and the leaf mark null, the collecting walk serves purely to find where the nested
  // string ends.
  return CollectString(data + 1, term, nullptr, nullptr, false);
}

// A segment can be formatted once its nested strings hold nothing but literals; numbers and
// literal parameters never hold it back.
bool SegmentReady(const char16_t *params, const char16_t *term) {
  while (*params > CONCAT_LITERAL) {
    if (IsParamSegment(*params) && HasSegment(params + 1, term))
      return false;
    params = SkipAnyParam(params, term);
  }
  return true;
}

void CopyLiteralChars(const char16_t *data, TArray<char16_t> *dest) {
  while (*data != TERM_INTERMEDIATE)
    dest->Add(*data++);
}

// Copies one string to dest, turning each ready segment with textId into a literal item. Through
// replaced and left it tells the caller whether something was replaced in this string and whether
// a segment remains, and returns the position after the string.
const char16_t *SubstString(const char16_t *data, const char16_t *term, uint32_t textId,
                            const char16_t *templ, TArray<char16_t> *dest, TArray<uint32_t> *ids,
                            bool *replaced, bool *left) {
  for (;;) {
    char16_t word = *data;
    if (word == TERM_INTERMEDIATE || word == TERM_FINAL) {
      dest->Add(word);
      return data + 1;
    }
    if (word == CONCAT_LITERAL) {
      const char16_t *end = SkipLiteral(data + 1, term, true);
      dest->Append(data, (uint32_t)(end - data));
      data = end;
      continue;
    }
    const char16_t *segment = data;
    if (word == CONCAT_CODED)
      ++data;
    uint32_t id;
    data = Header(data, term, &id, nullptr);
    const char16_t *params = data;
    if (id == textId && SegmentReady(params, term)) {
      // The copy starts afresh here, so a CONCAT_CODED before the segment is dropped: the
      // literal's opening word already separates it from the item before.
      dest->Add(CONCAT_LITERAL);
      CParser::Format(templ, params, term, dest);
      dest->Add(TERM_INTERMEDIATE);
      while (*data > CONCAT_LITERAL)
        data = SkipAnyParam(data, term);
      *replaced = true;
      continue;
    }
    // Copies the concatenation word, the id and the key unchanged. This also happens to a segment
    // with textId whose nested strings are not resolved yet.
    dest->Append(segment, (uint32_t)(params - segment));
    bool subReplaced = false, subLeft = false;
    while (*data > CONCAT_LITERAL) {
      if (IsParamSegment(*data)) {
        dest->Add(*data);
        data = SubstString(data + 1, term, textId, templ, dest, ids, &subReplaced, &subLeft);
      } else {
        const char16_t *end = Skip(data, term);
        dest->Append(data, (uint32_t)(end - data));
        data = end;
      }
    }
    // Reports a segment that has just become ready: something inside it was replaced and no
    // segment is left there. Replacing 45 in {300, 266, 301, 1, 0} reports 44, which can then be
    // substituted in turn.
    if (subReplaced && !subLeft)
      ids->Add(id);
    *left = true;
  }
}

const char16_t *FilterString(const char16_t *data, const char16_t *term, uint32_t firstKind,
                             uint32_t lastKind, TextFilterFunc filter, TArray<char16_t> *dest) {
  for (;;) {
    char16_t word = *data;
    if (word == TERM_INTERMEDIATE || word == TERM_FINAL) {
      dest->Add(word);
      return data + 1;
    }
    if (word == CONCAT_LITERAL) {
      const char16_t *end = SkipLiteral(data + 1, term, true);
      dest->Append(data, (uint32_t)(end - data));
      data = end;
      continue;
    }
    const char16_t *segment = data;
    if (word == CONCAT_CODED)
      ++data;
    data = Header(data, term, nullptr, nullptr);
    dest->Append(segment, (uint32_t)(data - segment));
    while (*data > CONCAT_LITERAL) {
      char16_t kindWord = *data;
      uint32_t kind = kindWord - WORD_VALUE_BASE;
      if (IsParamSegment(kindWord)) {
        dest->Add(kindWord);
        data = FilterString(data + 1, term, firstKind, lastKind, filter, dest);
      } else if (IsParamNumeric(kindWord) && kind >= firstKind && kind <= lastKind) {
        uint32_t value;
        data = ReadNumberT<uint32_t>(data + 1, term, &value, true);
        const char16_t *coded = filter(value);
        if (coded) {
          dest->Add((char16_t)(WORD_VALUE_BASE + TEXT_PARAM_CODED_FIRST + kind - firstKind));
          // StrLen leaves out the filter string's final zero, and the TERM_INTERMEDIATE added
          // below closes it as a nested string. The words are copied unchecked and are not
          // filtered again.
          dest->Append(coded, StrLen(coded));
        } else {
          dest->Add((char16_t)(WORD_VALUE_BASE + TEXT_PARAM_LITERAL_FIRST + kind - firstKind));
        }
        dest->Add(TERM_INTERMEDIATE);
      } else {
        const char16_t *end = Skip(data, term);
        dest->Append(data, (uint32_t)(end - data));
        data = end;
      }
    }
  }
}

// Hashes of the five characters after the opening '%' of each tag, and the
// parameter kind each shows.
struct TemplateTag {
  const char16_t *text;
  uint32_t kind;
};
const TemplateTag TAGS[] = {
    {u"num1%", 1}, {u"num2%", 2}, {u"num3%", 3}, {u"num4%", 4}, {u"num5%", 5},
    {u"num6%", 6}, {u"str1%", 7}, {u"str2%", 8}, {u"str3%", 9},
};

// Zero can stand for "no such tag" because the kinds in the table start at 1. The hash ignores
// case, so %NUM1% finds the same row as %num1%.
uint32_t TagKind(uint32_t hash) {
  for (const TemplateTag &tag : TAGS) {
    if (StrHashI(tag.text) == hash)
      return tag.kind;
  }
  return 0;
}

void WriteMarker(TArray<char16_t> *dest, const char16_t *marker) {
  dest->Append(marker, StrLen(marker));
}

void FormatNumber(uint32_t value, TArray<char16_t> *dest) {
  // Ten digits hold the largest 32-bit value, 4,294,967,295. The do loop runs at least once, so 0
  // is written as "0".
  char16_t digits[10];
  uint32_t count = 0;
  uint32_t rest = value;
  do {
    digits[count++] = (char16_t)(u'0' + rest % 10);
    rest /= 10;
  } while (rest);
  while (count) {
    dest->Add(digits[--count]);
    // The digits still to come decide the separator: 1234567 gets one with six left and one with
    // three left, giving 1[sep]234[sep]567. The markers stay in the text because the fixup pass
    // picks the character for the language.
    if (count && count % 3 == 0)
      WriteMarker(dest, u"[sep]");
  }
  WriteMarker(dest, value == 1 ? u"[sing]" : u"[plur]");
}

// The first parameter whose kind answers the tag; null when none.
const char16_t *FindParam(const char16_t *params, const char16_t *term, uint32_t kind) {
  while (*params > CONCAT_LITERAL) {
    uint32_t paramKind = *params - WORD_VALUE_BASE;
    if (paramKind >= TEXT_PARAM_CODED_FIRST && paramKind < TEXT_PARAM_FILTER_FIRST)
      paramKind -= 3;
    // Coded kinds 10 to 12 answer the same tags as literal kinds 7 to 9, so %str2% accepts kind 8
    // or 11, whichever comes first.
    if (paramKind == kind)
      return params;
    params = SkipAnyParam(params, term);
  }
  return nullptr;
}

void WriteParam(const char16_t *param, const char16_t *term, TArray<char16_t> *dest) {
  char16_t kindWord = *param++;
  if (IsParamNumeric(kindWord)) {
    uint32_t value;
    ReadNumberT<uint32_t>(param, term, &value, true);
    FormatNumber(value, dest);
  } else if (IsParamLiteral(kindWord)) {
    CopyLiteralChars(param, dest);
  } else {
    // Resolved by now: literal items only.
    while (*param == CONCAT_LITERAL) {
      ++param;
      CopyLiteralChars(param, dest);
      // CopyLiteralChars does not move param, so this step is what reaches the next item. An empty
      // nested string never enters the loop and writes nothing.
      param = SkipLiteral(param, term, true);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Public operations

const char16_t *CParser::Validate(const char16_t *data, const char16_t *term, bool strict) {
  // The scope has to live through the walk, because a strict failure reads the trace from the
  // context.
  TraceScope trace(data, term);
  return ValidateString(data, term, strict, 0);
}

void CParser::CollectIds(const char16_t *data, const char16_t *term, TArray<uint32_t> *ids) {
  TraceScope trace(data, term);
  CollectString(data, term, ids, nullptr, false);
}

void CParser::CollectAllIds(const char16_t *data, const char16_t *term, TArray<uint32_t> *ids) {
  TraceScope trace(data, term);
  CollectString(data, term, ids, nullptr, true);
}

uint64_t CParser::FindKey(const char16_t *data, const char16_t *term, uint32_t textId) {
  TraceScope trace(data, term);
  uint64_t key = 0;
  FindKeyString(data, term, textId, &key);
  // 0 means either that no segment has this id or that the last one with it has no key.
  return key;
}

void CParser::Substitute(const char16_t *data, const char16_t *term, uint32_t textId,
                         const char16_t *templ, TArray<char16_t> *dest, TArray<uint32_t> *ids) {
  TraceScope trace(data, term);
  // Set after the scope is built, since its constructor clears both fields; its destructor puts
  // the outer values back.
  if (trace.Context()) {
    trace.Context()->parserSubstId = textId;
    trace.Context()->parserSubstTemplate = templ;
  }
  bool replaced = false, left = false;
  SubstString(data, term, textId, templ, dest, ids, &replaced, &left);
}

void CParser::Filter(const char16_t *data, const char16_t *term, uint32_t firstKind,
                     uint32_t lastKind, TextFilterFunc filter, TArray<char16_t> *dest) {
  ASSERT(filter);
  ASSERT(IsParamNumeric((char16_t)(WORD_VALUE_BASE + firstKind)));
  ASSERT(IsParamNumeric((char16_t)(WORD_VALUE_BASE + lastKind)));
  // At most three kinds, because each has one literal and one coded kind to map to; a fourth would
  // turn literal kind 7 + 3 into 10, the first coded kind.
  ASSERT(firstKind <= lastKind && lastKind - firstKind <= 2);
  TraceScope trace(data, term);
  FilterString(data, term, firstKind, lastKind, filter, dest);
}

// Appends to dest without a terminator or enclosing literal words, which the caller adds.
// Parameter text goes straight to dest and is not scanned again, so a '%' inside it does not start
// a tag.
void CParser::Format(const char16_t *templ, const char16_t *params, const char16_t *term,
                     TArray<char16_t> *dest) {
  const char16_t *p = templ;
  for (;;) {
    while (*p && *p != u'%') {
      // A control character of a string file would break the literal it
      // goes into; it stays a control character, which the finished text's
      // check refuses.
      dest->Add(*p < STRING_CHAR_FIRST ? (char16_t)11 : *p);
      ++p;
    }
    if (!*p)
      return;
    ++p;
    if (*p == u'%') {
      dest->Add(u'%');
      ++p;
      continue;
    }
    // Stops at the template's end, so a short tail is hashed without reading past it. The five
    // characters include the closing '%', which keeps a longer name such as "num10" from matching
    // "num1%".
    uint32_t length = 0;
    while (length < 5 && p[length])
      ++length;
    uint32_t kind = TagKind(StrHashI(p, length));
    const char16_t *close = StrChr(p, u'%');
    // A tag that is never closed ends the output: "Cost %num1" gives "Cost ".
    if (!close || !*close)
      return;
    // Moves past the closing '%' before the kind is tested, so an unknown tag disappears from the
    // text: "[%num7%]" gives "[]". A known tag without a matching parameter also writes nothing.
    p = close + 1;
    if (!kind)
      continue;
    const char16_t *param = FindParam(params, term, kind);
    if (param)
      WriteParam(param, term, dest);
  }
}
