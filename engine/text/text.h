// Localized text. Every user-visible text travels as a coded string: a
// zero-terminated sequence of 16-bit words that names a text id and carries
// the values to put into it. Modules build coded strings with the encoding
// calls below; TextDecode turns one into text of the current language from
// the per-language string files, asynchronously.
//
// All calls act on the calling thread's text context (a property-context
// slot); none takes a lock, and results never cross threads.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// ---------------------------------------------------------------------------
// Coded-string words

enum : char16_t {
  TERM_FINAL = 0,         // ends the whole coded string
  TERM_INTERMEDIATE = 1,  // ends a literal or a nested coded string
  CONCAT_CODED = 2,       // a further segment follows
  CONCAT_LITERAL = 3,     // a literal item follows
  STRING_CHAR_FIRST = 10,
  WORD_VALUE_BASE = 256,
  WORD_BIT_MORE = 0x8000,
};

// Parameter kinds of the (kind, value) pairs.
constexpr uint32_t TEXT_PARAM_NUM_FIRST = 1;       // 1 to 6: numbers, shown by "%num1%" ...
constexpr uint32_t TEXT_PARAM_LITERAL_FIRST = 7;   // 7 to 9: zero-terminated UTF-16 texts
constexpr uint32_t TEXT_PARAM_CODED_FIRST = 10;    // 10 to 12: coded strings, decoded first
constexpr uint32_t TEXT_PARAM_FILTER_FIRST = 13;   // 13 to 15: numbers for TextFilterCoded
constexpr uint32_t TEXT_PARAM_LAST = 15;

enum : uint32_t {
  LANGUAGES = 18,
};

// A caller's coded-string buffer. It grows by chunks of 128 words and keeps
// its allocation when emptied.
struct TextWordArray : TArray<char16_t> {
  TextWordArray() : TArray<char16_t>(128) {}
};

// text is valid only during the call.
typedef void (*TextResultFunc)(uint32_t param, const char16_t *text);
// Returns a coded string, or null.
typedef const char16_t *(*TextFilterFunc)(uint32_t value);
// Asks for an archive file; its result is ignored.
typedef void (*TextDownloadFunc)(uint32_t fileId);

// ---------------------------------------------------------------------------
// Encoding
//
// Parameter lists are (kind, value) pairs ended by a kind of 0. A numeric
// value is passed as a 32-bit unsigned number, a literal as a pointer to a
// zero-terminated UTF-16 text (no character below 10), a coded string as a
// pointer to it. A scratch result stays valid until the thread's next
// TextResetScratch. Every result is validated; a broken one is a caller
// fault and asserts.

const char16_t *TextEncodeId(uint32_t textId);
const char16_t *TextEncodeIdArgs(uint32_t textId, ...);
// Empty the array first; return its first word.
const char16_t *TextEncodeIdInto(TextWordArray *buffer, uint32_t textId);
const char16_t *TextEncodeIdArgsInto(TextWordArray *buffer, uint32_t textId, ...);
// The first segment's text id and key as they stand, with new parameters.
const char16_t *TextEncodeCodedArgs(const char16_t *codedString, ...);
// Numeric parameters of kinds firstKind to lastKind (13 to 15 as a rule)
// go through the filter. A coded string or a result that fails validation
// gives the coded string of text id 0. The filter may encode coded strings
// of its own.
const char16_t *TextFilterCoded(const char16_t *codedString, uint32_t firstKind,
                                uint32_t lastKind, TextFilterFunc filter);

// Append to the coded string the array holds (or start one); return the
// array's first word.
const char16_t *TextAppendId(TextWordArray *buffer, uint32_t textId);
const char16_t *TextAppendIdArgs(TextWordArray *buffer, uint32_t textId, ...);
const char16_t *TextAppendCoded(TextWordArray *buffer, const char16_t *codedString);

// Scratch results: existing followed by the new part.
const char16_t *TextConcatCoded(const char16_t *existing, const char16_t *codedString);
const char16_t *TextConcatId(const char16_t *existing, uint32_t textId);
const char16_t *TextConcatIdArgs(const char16_t *existing, uint32_t textId, ...);

// Text a player wrote (a name, a guild text, a chat line) as a literal
// parameter whose decoded text a markup control shows literally: "<quote=N>"
// and the text's N characters, so that tags in it are shown, not acted on.
// Control characters other than the line feed become spaces (the encoder
// and the decoder refuse them); an empty or null text stays empty. Returns
// out's first word; out is emptied first.
const char16_t *TextEscapeMarkup(TArray<char16_t> *out, const char16_t *text);

// Tests without asserting: for coded strings from outside.
bool TextValidateCoded(const char16_t *codedString);

// Returns every scratch buffer of the thread to its pool. The host calls it
// once per drawn frame, after TextUpdate.
void TextResetScratch();

// ---------------------------------------------------------------------------
// Decoding

// Queues a decode in the current language and gender. The result function
// runs on this thread, from TextUpdate or, when every string is cached,
// before TextDecode returns. A coded string that fails validation or names
// a text id the language has no file for is logged and delivers the empty
// text.
void TextDecode(const char16_t *codedString, TextResultFunc resultFunc, uint32_t param);
// Cancels every queued decode with exactly this function and parameter;
// they never call back.
void TextDecodeCancel(TextResultFunc resultFunc, uint32_t param);

uint32_t TextGetLanguage();
void TextSetLanguage(uint32_t language);
void TextSetGender(uint32_t gender);  // 0 or 1

// Starts the thread's localized text: the number of text ids and one flag
// word for each, which the caller keeps alive. From then on an encoding
// call given an id at or above the count logs it and encodes id 0
// instead. The count may be set again only to the same value.
void TextStartup(uint32_t stringCount, const uint32_t *stringFlags);

// bitmap: bit (id mod 32) of word (id / 32) marks an enciphered text id.
// The count may be set again only to the same value. The caller keeps the
// bitmap alive.
void TextSetSecurity(uint32_t strCount, const uint32_t *bitmap);

// Installed by the host before any language's files are set.
void TextSetDownloadFunc(TextDownloadFunc func, uint32_t stringsPerFile);
// Once per language; file i holds text ids i * stringsPerFile onwards. The
// paths are copied.
void TextSetLanguageFiles(uint32_t language, uint32_t fileCount, const char16_t *const *paths);

// Advances the string cache by the elapsed time: polls string files,
// delivers arrived strings, evicts strings unused for a minute.
void TextUpdate(uint32_t elapsedMs);
