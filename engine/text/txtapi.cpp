// The text context, its scratch buffers and the encoding calls.
#include <cstdarg>
#include <cstddef>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/text_internal.h"

// ---------------------------------------------------------------------------
// Context

static void *TextContextCreate() {
  TextContext *context = new (MEM_ALLOC(sizeof(TextContext), 0)) TextContext;
  // Both lists thread through the one link member of TextScratch, so a buffer sits in at most one
  // of them at a time. The offsets must be set before the first ScratchTake links anything.
  context->scratch.m_inUse.SetLinkOffset((int32_t)offsetof(TextScratch, link));
  context->scratch.m_free.SetLinkOffset((int32_t)offsetof(TextScratch, link));
  TextCacheInit(context);
  return context;
}

// Buffers are built by placement new in MEM_ALLOC memory, so each needs an explicit destructor
// call, which releases its word array, and then MemFree. Unlinking first lets Head() move on to
// the next one.
static void FreeScratchList(TList<TextScratch> *list) {
  while (TextScratch *scratch = list->Head()) {
    list->Unlink(scratch);
    scratch->~TextScratch();
    MemFree(scratch);
  }
}

static void TextContextDestroy(void *object) {
  if (!object)
    return;
  TextContext *context = (TextContext *)object;
  context->m_spanArray.Clear();
  TextQueueDestroy(context);
  context->work.Clear();
  context->decodeIdArray.Clear();
  context->templ.Clear();
  TextCacheDestroy(context);
  FreeScratchList(&context->scratch.m_inUse);
  FreeScratchList(&context->scratch.m_free);
  context->~TextContext();
  MemFree(context);
}

namespace {
// The constructor of the static object below registers the slot's create and destroy procedures
// during static initialization, so no start-up call has to do it.
struct TextRegistration {
  TextRegistration() {
    PropSetCreateProc(PROP_SLOT_TEXT, TextContextCreate);
    PropSetDestroyProc(PROP_SLOT_TEXT, TextContextDestroy);
  }
} s_registration;
}  // namespace

TextContext *TextContextGet() {
  TextContext *context = (TextContext *)PropContextGetSlot(PROP_SLOT_TEXT);
  ASSERT(context);
  return context;
}

// ---------------------------------------------------------------------------
// Scratch

static TextWordArray *ScratchTake(TextContext *context) {
  TextScratchPool *pool = &context->scratch;
  TextScratch *scratch = pool->m_free.Head();
  // A spare buffer is preferred because it keeps the allocation it grew in earlier frames. Link
  // below also takes it out of the free list, so only the count is adjusted here.
  if (scratch) {
    ASSERT(pool->m_freeCount);
    --pool->m_freeCount;
  } else {
    scratch = new (MEM_ALLOC(sizeof(TextScratch), 0)) TextScratch;
  }
  pool->m_inUse.Link(scratch, LIST_LINK_BEFORE, nullptr);
  ++pool->m_inUseCount;
  // A reused buffer still holds the words of its last result. It must be empty, or BeginAppend
  // would treat them as a string to continue.
  scratch->buffer.SetCount(0);
  return &scratch->buffer;
}

// Ends the life of every scratch result at once. The first loop stops only because Link moves a
// node out of the list it was in. With 20 buffers in use and none free, all 20 become free, 4 are
// destroyed and 16 stay for the next frame.
void TextResetScratch() {
  TextScratchPool *pool = &TextContextGet()->scratch;
  while (TextScratch *scratch = pool->m_inUse.Head())
    pool->m_free.Link(scratch, LIST_LINK_BEFORE, nullptr);
  pool->m_freeCount += pool->m_inUseCount;
  pool->m_inUseCount = 0;
  while (pool->m_freeCount > TEXT_SCRATCH_SPARE) {
    TextScratch *scratch = pool->m_free.Head();
    pool->m_free.Unlink(scratch);
    scratch->~TextScratch();
    MemFree(scratch);
    --pool->m_freeCount;
  }
}

// ---------------------------------------------------------------------------
// Writing

static void WriteNumber(TArray<char16_t> *buffer, uint32_t value) {
  // A digit is at most 32511, and adding WORD_VALUE_BASE gives at most 0x7FFF, so bit 15 stays
  // free to say that another word follows.
  const uint32_t base = 32512;
  if (value >= base) {
    // Finds the weight of the leading digit, then writes the digits from the highest down, all but
    // the last with WORD_BIT_MORE. 100000 is 3 * 32512 + 2464 and becomes 0x8103, 2720. Even the
    // largest 32-bit value needs no weight above 32512 squared, so e cannot overflow.
    uint32_t e = base;
    while (value / e >= base)
      e *= base;
    for (; e >= base; e /= base)
      buffer->Add((char16_t)((value / e) % base + WORD_VALUE_BASE + WORD_BIT_MORE));
  }
  buffer->Add((char16_t)(value % base + WORD_VALUE_BASE));
}

static void WriteLiteral(TArray<char16_t> *buffer, const char16_t *string) {
  for (; *string; ++string) {
    if (*string == u'[' || *string == u']' || *string == u'\\')
      buffer->Add(u'\\');
    buffer->Add(*string);
  }
  buffer->Add(TERM_INTERMEDIATE);
}

static void AssertValid(const TArray<char16_t> *buffer) {
  // Comparing with Term() demands that the buffer is exactly one coded string; a parse that ended
  // before the last word would fail too.
  ASSERT_MSG(CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term(),
             "CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == buffer->Term()");
}

// Step 1 of every writer: the new part is concatenated to what is there.
static void BeginAppend(TArray<char16_t> *buffer) {
  if (!buffer->Count())
    return;
  // The old end mark is overwritten rather than followed: {264, 0} becomes {264, 2}, and the next
  // segment's words come right after it. An empty buffer needs no joining word.
  ASSERT_MSG(*buffer->Top() == TERM_FINAL, "*buffer->Top() == TERM_FINAL");
  *buffer->Top() = CONCAT_CODED;
}

// Takes the list by pointer so that reading advances the caller's va_list. Only a 0 in the place
// of a kind ends the list, so 1, 0, 0 is parameter 1 with the value 0 and gives 257, 256.
static void WriteParams(TArray<char16_t> *buffer, va_list *args) {
  for (;;) {
    uint32_t kind = va_arg(*args, uint32_t);
    if (!kind)
      break;
    buffer->Add((char16_t)(WORD_VALUE_BASE + kind));
    if (kind >= TEXT_PARAM_LITERAL_FIRST && kind < TEXT_PARAM_CODED_FIRST) {
      const char16_t *string = va_arg(*args, const char16_t *);
      ASSERT(string);
      WriteLiteral(buffer, string);
    } else if (kind >= TEXT_PARAM_CODED_FIRST && kind < TEXT_PARAM_FILTER_FIRST) {
      const char16_t *string = va_arg(*args, const char16_t *);
      ASSERT(string);
      // The nested string goes in without its own TERM_FINAL, which would end the outer string,
      // and is closed by TERM_INTERMEDIATE instead: kind 10 with {261, 0} gives 266, 261, 1.
      buffer->Append(string, StrLen(string));
      buffer->Add(TERM_INTERMEDIATE);
    } else {
      // Any other kind is taken as a number. A kind above 15 also lands here, and validation in
      // Finish then refuses its word, such as 272 for kind 16.
      WriteNumber(buffer, va_arg(*args, uint32_t));
    }
  }
}

// Closes the string and validates it whole. The last word may not be an end mark already, nor a
// joining word that has nothing after it.
static void Finish(TArray<char16_t> *buffer) {
  ASSERT_MSG(buffer->Count(), "m_buffer->Count()");
  char16_t top = *buffer->Top();
  ASSERT_MSG(top != TERM_FINAL, "*m_buffer->Top() != TERM_FINAL");
  ASSERT_MSG(top != CONCAT_CODED, "*m_buffer->Top() != CONCAT_CODED");
  ASSERT_MSG(top != CONCAT_LITERAL, "*m_buffer->Top() != CONCAT_LITERAL");
  buffer->Add(TERM_FINAL);
  AssertValid(buffer);
}

// The count is tested before the bitmap is read, so an id beyond it is never looked up and counts
// as plain. Id 39 would be bit 7 of word 1.
static bool IsSecure(const TextContext *context, uint32_t textId) {
  return context->security && textId < context->strCount &&
         (context->security[textId / 32] & (1u << (textId % 32)));
}

// The common writer behind every encoding call; args may be null.
static void EncodeSegment(TArray<char16_t> *buffer, uint32_t textId, va_list *args) {
  TextContext *context = TextContextGet();
  BeginAppend(buffer);
  if (IsSecure(context, textId)) {
    // Enciphered strings are shown only through coded strings that carry
    // their key, which the server sends.
    LogMsg(2, u"Text: Encoding encrypted string (%u). Check this string's security field.",
           textId);
    // Only the id is replaced; the parameters are still written. With a count of 40, id 41 with
    // parameter 1 set to 5 gives 256, 257, 261, 0.
    textId = 0;
  } else if (context->stringCount && textId >= context->stringCount) {
    LogMsg(2, u"Text: Encoding unknown string (%u); there are %u strings.", textId,
           context->stringCount);
    textId = 0;
  }
  WriteNumber(buffer, textId);
  if (args)
    WriteParams(buffer, args);
  Finish(buffer);
}

static void AssertAppendable(const TArray<char16_t> *buffer) {
  ASSERT_MSG(!buffer->Count() ||
                 (CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term()),
             "!buffer->Count() || (CParser::Validate(buffer->Ptr(), buffer->Term(), true ) == "
             "buffer->Term())");
}

static void AssertCoded(const char16_t *codedString) {
  ASSERT(codedString);
  // An empty string would add no words and leave CONCAT_CODED, or nothing at all, at the end of
  // the buffer.
  ASSERT(codedString[0]);
  ASSERT_MSG(CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true),
             "CParser::Validate(codedString, codedString + StrLen(codedString) + 1, true )");
}

// codedString must not lie in buffer: BeginAppend overwrites the very end mark that StrLen looks
// for afterwards.
static void AppendCoded(TArray<char16_t> *buffer, const char16_t *codedString) {
  AssertCoded(codedString);
  BeginAppend(buffer);
  buffer->Append(codedString, StrLen(codedString));
  Finish(buffer);
}

// ---------------------------------------------------------------------------
// Encoding calls

const char16_t *TextEncodeId(uint32_t textId) {
  // Each call takes a buffer of its own, so earlier scratch results stay intact and may be passed
  // as parameters to later calls.
  TextWordArray *buffer = ScratchTake(TextContextGet());
  EncodeSegment(buffer, textId, nullptr);
  return buffer->Ptr();
}

const char16_t *TextEncodeIdArgs(uint32_t textId, ...) {
  TextWordArray *buffer = ScratchTake(TextContextGet());
  va_list args;
  va_start(args, textId);
  EncodeSegment(buffer, textId, &args);
  va_end(args);
  return buffer->Ptr();
}

const char16_t *TextEncodeIdInto(TextWordArray *buffer, uint32_t textId) {
  buffer->SetCount(0);
  EncodeSegment(buffer, textId, nullptr);
  return buffer->Ptr();
}

const char16_t *TextEncodeIdArgsInto(TextWordArray *buffer, uint32_t textId, ...) {
  // Pointer arguments must not point into this buffer, since its words are overwritten while the
  // arguments are being read.
  buffer->SetCount(0);
  va_list args;
  va_start(args, textId);
  EncodeSegment(buffer, textId, &args);
  va_end(args);
  return buffer->Ptr();
}

// Copies one number word by word.
static const char16_t *CopyNumber(TArray<char16_t> *buffer, const char16_t *source) {
  for (;;) {
    char16_t value = *source++;
    // Also stops the copy at the end of a broken string, because TERM_FINAL is below
    // WORD_VALUE_BASE.
    ASSERT_MSG((value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE,
               "(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    buffer->Add(value);
    if (!(value & WORD_BIT_MORE))
      return source;
  }
}

const char16_t *TextEncodeCodedArgs(const char16_t *codedString, ...) {
  TextWordArray *buffer = ScratchTake(TextContextGet());
  ASSERT(codedString);
  const char16_t *source = CopyNumber(buffer, codedString);
  // A key is told from a parameter by bit 15 of its first word, which kind words (257 to 271)
  // never have; so even a key of 5 is written with two words, 0x8100, 261. Old parameters and
  // later segments are not copied.
  if (*source & WORD_BIT_MORE)
    CopyNumber(buffer, source);
  va_list args;
  va_start(args, codedString);
  WriteParams(buffer, &args);
  va_end(args);
  Finish(buffer);
  return buffer->Ptr();
}

const char16_t *TextFilterCoded(const char16_t *codedString, uint32_t firstKind,
                                uint32_t lastKind, TextFilterFunc filter) {
  // Taken before the filter runs, so coded strings the filter encodes go to other buffers and
  // leave this one alone.
  TextWordArray *buffer = ScratchTake(TextContextGet());
  ASSERT(codedString);
  // Filtered strings may come from outside: a broken one is treated as a
  // broken result, never walked.
  const char16_t *term = codedString + StrLen(codedString) + 1;
  if (CParser::Validate(codedString, term, false) == term)
    CParser::Filter(codedString, term, firstKind, lastKind, filter, buffer);
  // Covers both failures: the buffer is still empty when the input was refused, and a filtered
  // result can itself be malformed. Either way the caller gets {256, 0}.
  if (!buffer->Count() || CParser::Validate(buffer->Ptr(), buffer->Term(), false) != buffer->Term()) {
    buffer->SetCount(0);
    EncodeSegment(buffer, 0, nullptr);
  }
  return buffer->Ptr();
}

const char16_t *TextAppendId(TextWordArray *buffer, uint32_t textId) {
  AssertAppendable(buffer);
  EncodeSegment(buffer, textId, nullptr);
  return buffer->Ptr();
}

const char16_t *TextAppendIdArgs(TextWordArray *buffer, uint32_t textId, ...) {
  AssertAppendable(buffer);
  va_list args;
  va_start(args, textId);
  EncodeSegment(buffer, textId, &args);
  va_end(args);
  return buffer->Ptr();
}

const char16_t *TextAppendCoded(TextWordArray *buffer, const char16_t *codedString) {
  AssertAppendable(buffer);
  AppendCoded(buffer, codedString);
  return buffer->Ptr();
}

static TextWordArray *ConcatBegin(const char16_t *existing) {
  ASSERT(existing);
  const char16_t *existingTerm = existing + StrLen(existing) + 1;
  ASSERT_MSG(!existing[0] || (CParser::Validate(existing, existingTerm, true) == existingTerm),
             "!existing[0] || (CParser::Validate(existing, existingTerm, true ) == existingTerm)");
  TextWordArray *buffer = ScratchTake(TextContextGet());
  // The end mark is copied too, because BeginAppend needs it to turn into CONCAT_CODED. An
  // existing string of only that mark therefore gives a result that starts with 2.
  buffer->Append(existing, (uint32_t)(existingTerm - existing));
  return buffer;
}

const char16_t *TextConcatCoded(const char16_t *existing, const char16_t *codedString) {
  TextWordArray *buffer = ConcatBegin(existing);
  AppendCoded(buffer, codedString);
  return buffer->Ptr();
}

const char16_t *TextConcatId(const char16_t *existing, uint32_t textId) {
  TextWordArray *buffer = ConcatBegin(existing);
  EncodeSegment(buffer, textId, nullptr);
  return buffer->Ptr();
}

const char16_t *TextConcatIdArgs(const char16_t *existing, uint32_t textId, ...) {
  TextWordArray *buffer = ConcatBegin(existing);
  va_list args;
  va_start(args, textId);
  EncodeSegment(buffer, textId, &args);
  va_end(args);
  return buffer->Ptr();
}

const char16_t *TextEscapeMarkup(TArray<char16_t> *out, const char16_t *text) {
  ASSERT(out);
  // text must not lie in out, which is emptied here and then overwritten.
  out->SetCount(0);
  uint32_t chars = text ? StrLen(text) : 0;
  if (chars) {
    // The decoder puts a literal in as it stands: the count holds.
    char16_t head[24];
    out->Append(head, StrPrintf(head, 24, u"<quote=%u>", (unsigned)chars));
    // Replacement is one for one, so the count in the tag stays right: a, tab, b becomes
    // "<quote=3>a b".
    for (uint32_t i = 0; i < chars; ++i)
      out->Add(text[i] < 32 && text[i] != u'\n' ? u' ' : text[i]);
  }
  out->Add(0);
  return out->Ptr();
}

bool TextValidateCoded(const char16_t *codedString) {
  // The grammar alone accepts a string that opens with CONCAT_CODED, such as {2, 261, 0}, but it
  // cannot be decoded; the first word must belong to a number. Bit 15 is masked off because that
  // number may have several words.
  if (!codedString || (codedString[0] & ~WORD_BIT_MORE) < WORD_VALUE_BASE)
    return false;
  const char16_t *term = codedString + StrLen(codedString) + 1;
  return CParser::Validate(codedString, term, false) == term;
}

// ---------------------------------------------------------------------------
// Settings

uint32_t TextGetLanguage() {
  return TextContextGet()->language;
}

void TextSetLanguage(uint32_t language) {
  ASSERT(language < LANGUAGES);
  TextContextGet()->language = language;
}

void TextSetGender(uint32_t gender) {
  ASSERT(gender <= 1);
  TextContextGet()->gender = gender;
}

void TextSetSecurity(uint32_t strCount, const uint32_t *bitmap) {
  TextContext *context = TextContextGet();
  // A count of 0 means not set yet. A later call may bring another bitmap, but only for the same
  // count.
  ASSERT(!context->strCount || context->strCount == strCount);
  context->strCount = strCount;
  context->security = bitmap;
}

void TextStartup(uint32_t stringCount, const uint32_t *stringFlags) {
  // The count may not be 0, since EncodeSegment reads 0 as not started and then skips its range
  // check.
  ASSERT(stringCount && stringFlags);
  TextContext *context = TextContextGet();
  ASSERT(!context->stringCount || context->stringCount == stringCount);
  context->stringCount = stringCount;
  context->stringFlags = stringFlags;
}
