// A fake string table for UI tests: text ids per language mapped to
// templates. Until the localized-text module is in, UI code reaches it
// through the seam below, shaped as that module's calls: a decode is
// queued and completes at the next update, with the language of the moment
// it was queued. The table also writes real string files (plain UTF-16 or
// bit-packed records, back to back in id order) for the real decoder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

typedef void (*UiTextResultFunc)(uint32_t param, const char16_t *text);

// The seam: the installed table's calls, shaped as the localized-text
// module's; null while no table lives.
struct UiTextSeam {
  void (*decode)(const char16_t *codedString, UiTextResultFunc resultFunc, uint32_t param);
  void (*decodeCancel)(UiTextResultFunc resultFunc, uint32_t param);
  void (*update)(uint32_t elapsedMs);
  void (*setLanguage)(uint32_t language);
};
const UiTextSeam *UiTextGetSeam();

// Coded-string words.
enum : uint16_t {
  UI_TERM_FINAL = 0,
  UI_TERM_INTERMEDIATE = 1,
  UI_CONCAT_CODED = 2,
  UI_CONCAT_LITERAL = 3,
  UI_WORD_VALUE_BASE = 256,
  UI_WORD_BIT_MORE = 0x8000,
};

enum UiStringEncoding : uint32_t {
  UI_STRING_UTF16,   // base 0, 16 bits: the body is the text
  UI_STRING_PACKED,  // codes of the fewest bits: common characters and an offset alphabet
};

// One text record, head and body; false when the text cannot be written in
// that encoding (too long, or a packed alphabet wider than 16 bits).
bool UiStringRecord(const std::u16string &text, UiStringEncoding encoding,
                    std::vector<uint8_t> *out);

class UiStringTable {
public:
  UiStringTable();  // installs itself as the seam's table
  ~UiStringTable();
  UiStringTable(const UiStringTable &) = delete;
  UiStringTable &operator=(const UiStringTable &) = delete;

  void Set(uint32_t language, uint32_t textId, const std::u16string &text);
  // Null when the id has no template in that language.
  const std::u16string *Find(uint32_t language, uint32_t textId) const;

  // The seam's calls. Templates are formatted with the segment's
  // parameters ("%num1%" to "%num6%", "%str1%" to "%str3%", "%%"); numbers
  // as plain decimals, literals without their escapes. An id without a
  // template gives no text and is kept in missingIds.
  void Decode(const char16_t *codedString, UiTextResultFunc resultFunc, uint32_t param);
  void DecodeCancel(UiTextResultFunc resultFunc, uint32_t param);
  void Update(uint32_t elapsedMs);
  void SetLanguage(uint32_t language);
  uint32_t Language() const { return m_language; }
  uint32_t Pending() const { return (uint32_t)m_queue.size(); }
  std::vector<uint32_t> missingIds;
  // Coded strings that did not parse; decoded as the empty text.
  uint32_t malformed = 0;

  // The string file `fileIndex` of a language: the records of text ids
  // fileIndex * stringsPerFile onwards, one per id, empty for ids without a
  // template.
  std::vector<uint8_t> WriteFile(uint32_t language, uint32_t fileIndex,
                                 UiStringEncoding encoding,
                                 uint32_t stringsPerFile = 1024) const;

  // Writes a language's files 0 to fileCount - 1 into folder (which must
  // exist) as "strings_<language>_<file>.dat" and returns their paths, for
  // the real decoder's list of files; empty when a file cannot be written.
  std::vector<std::u16string> WriteFiles(const std::string &folder, uint32_t language,
                                         uint32_t fileCount, UiStringEncoding encoding,
                                         uint32_t stringsPerFile = 1024) const;

  // The text of a coded string in a language, formatted at once.
  std::u16string Format(const char16_t *codedString, uint32_t language);

private:
  struct Request {
    UiTextResultFunc func;
    uint32_t param;
    uint32_t language;
    std::u16string words;  // the terminator included
  };
  std::map<std::pair<uint32_t, uint32_t>, std::u16string> m_texts;  // (language, id)
  std::vector<Request> m_queue;
  std::vector<Request> m_due;  // being delivered by Update
  uint32_t m_language = 0;
};
