/*
 * Turns strings of 16-bit words into text by filling in templates, and writes the same templates
 * out as binary records. A table puts itself in one static pointer when built, and the seam's
 * functions forward to it. Decode queues a copy of the words; Update moves the queue to the due
 * list, formats one request at a time and passes the text to its result function. Formatting runs
 * a Parser over the words, which looks templates up in the table and notes ids that have none.
 */
#include "testing/ui/uitext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/utf.h"

namespace {

// The functions of SEAM use this unchecked, so a seam pointer must not be called once its table is
// gone.
UiStringTable *s_table;

const UiTextSeam SEAM = {
    [](const char16_t *coded, UiTextResultFunc func, uint32_t param) {
      s_table->Decode(coded, func, param);
    },
    [](UiTextResultFunc func, uint32_t param) { s_table->DecodeCancel(func, param); },
    [](uint32_t elapsedMs) { s_table->Update(elapsedMs); },
    [](uint32_t language) { s_table->SetLanguage(language); },
};

// Codes 1 to 31 of the packed records.
constexpr char16_t COMMON[32] = {0,   '0', '1', '2', '3', '4', '5', '6', 's', 't', 'r',
                                 'n', 'u', 'm', '(', ')', '[', ']', '<', '>', '%', '#',
                                 '/', ':', '-', '\'', '"', ' ', ',', '.', '!', '\n'};

// 0 means not a common character; the search starts at 1 so that a NUL in the text is not taken
// for one. '0' gives 1, 's' gives 8.
uint32_t CommonCode(char16_t ch) {
  for (uint32_t code = 1; code < 32; ++code)
    if (COMMON[code] == ch)
      return code;
  return 0;
}

// ---- Coded strings -------------------------------------------------------------

struct Segment {
  uint32_t id = 0;
  // Parameters by kind (1 to 15): the first of each kind counts.
  bool has[16] = {};
  // Kinds 1 to 6 and 13 to 15 carry a number, 7 to 9 a literal and 10 to 12 a nested coded string;
  // slot 0 stays empty.
  uint64_t number[16] = {};
  std::u16string text[16];
};

// One parser serves one string. Its methods share the cursor m_p and know no length, so the words
// must end in UI_TERM_FINAL. On failure the output may hold the segments formatted so far, and the
// caller has to discard it.
class Parser {
public:
  Parser(const char16_t *data, const UiStringTable *table, uint32_t language)
      : m_p(data), m_table(table), m_language(language) {}

  // Items up to TERM_FINAL (nested: TERM_INTERMEDIATE); false when malformed.
  bool Items(bool nested, std::u16string *out) {
    for (uint32_t guard = 0; guard < 100000; ++guard) {
      uint16_t w = *m_p;
      if (w == UI_TERM_FINAL) {
        ++m_p;
        return !nested;
      }
      if (w == UI_TERM_INTERMEDIATE) {
        ++m_p;
        return nested;
      }
      if (w == UI_CONCAT_LITERAL) {
        ++m_p;
        if (!Literal(out))
          return false;
        continue;
      }
      // The word before a segment is optional, with one catch for ids 1 to 15: right after another
      // segment their words, 257 to 271, would be read as parameters, so they need it.
      if (w == UI_CONCAT_CODED)
        ++m_p;
      Segment segment;
      if (!Number(&segment.id))
        return false;
      // No parameter word has the more bit, so a word with it after the id starts a key, which is
      // read to step over it and then dropped.
      if (*m_p & UI_WORD_BIT_MORE) {
        uint64_t key;
        if (!Number64(&key))
          return false;
      }
      while (*m_p >= 257 && *m_p <= 271) {
        uint32_t kind = *m_p++ - 256u;
        // A repeated kind is still parsed, since the cursor has to get past it.
        bool first = !segment.has[kind];
        segment.has[kind] = true;
        std::u16string text;
        uint64_t number = 0;
        if (kind >= 7 && kind <= 9) {
          if (!Literal(&text))
            return false;
        } else if (kind >= 10 && kind <= 12) {
          if (!Items(true, &text))
            return false;
        } else if (!Number64(&number)) {
          return false;
        }
        if (first) {
          segment.number[kind] = number;
          segment.text[kind] = text;
        }
      }
      Format(segment, out);
    }
    return false;
  }

private:
  // Reads digits of base 32,512, highest first, each stored as 256 plus the digit; the more bit
  // says that another follows. The words 0x8000 | 300 and 400 give 44 x 32,512 + 144 = 1,430,672.
  // A control word, or an eighth word that still has the more bit, fails.
  bool Number64(uint64_t *value) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < 8; ++i) {
      uint16_t w = *m_p;
      if ((w & ~UI_WORD_BIT_MORE) < UI_WORD_VALUE_BASE)
        return false;
      ++m_p;
      if (w & UI_WORD_BIT_MORE) {
        v = (v + (w & 0x7FFFu) - 256u) * 32512u;
      } else {
        *value = v + w - 256u;
        return true;
      }
    }
    return false;
  }
  bool Number(uint32_t *value) {
    uint64_t v;
    if (!Number64(&v) || v > UINT32_MAX)
      return false;
    *value = (uint32_t)v;
    return true;
  }
  // Characters up to TERM_INTERMEDIATE, escapes removed.
  bool Literal(std::u16string *out) {
    for (;;) {
      uint16_t w = *m_p++;
      if (w == UI_TERM_INTERMEDIATE)
        return true;
      if (w < 10)
        return false;
      // A backslash makes the next word plain text, so "\]" gives "]". Before a control word it
      // stays a character itself. A final 0 fails at the check above, which keeps the reading
      // inside the string.
      if (w == u'\\' && *m_p >= 10)
        w = *m_p++;
      out->push_back((char16_t)w);
    }
  }
  void Format(const Segment &segment, std::u16string *out) {
    const std::u16string *templ = m_table->Find(m_language, segment.id);
    if (!templ) {
      m_missing.push_back(segment.id);
      return;
    }
    const std::u16string &t = *templ;
    for (size_t i = 0; i < t.size();) {
      if (t[i] != u'%') {
        out->push_back(t[i++]);
        continue;
      }
      if (i + 1 < t.size() && t[i + 1] == u'%') {
        out->push_back(u'%');
        i += 2;
        continue;
      }
      size_t close = t.find(u'%', i + 1);
      if (close == std::u16string::npos)
        return;  // an unclosed tag ends the text
      std::u16string tag = t.substr(i + 1, close - i - 1);
      for (char16_t &c : tag)
        if (c >= u'A' && c <= u'Z')
          c = (char16_t)(c - u'A' + u'a');
      i = close + 1;
      if (tag.size() == 4 && tag.compare(0, 3, u"num") == 0 && tag[3] >= u'1' && tag[3] <= u'6') {
        uint32_t kind = tag[3] - u'0';
        if (segment.has[kind]) {
          std::string digits = std::to_string(segment.number[kind]);
          out->append(digits.begin(), digits.end());
        }
      } else if (tag.size() == 4 && tag.compare(0, 3, u"str") == 0 && tag[3] >= u'1' &&
                 tag[3] <= u'3') {
        uint32_t n = tag[3] - u'0';
        // %str2% takes kind 8, the literal, and if that is missing kind 11, the nested string. A
        // tag whose parameter is missing, or an unknown tag, adds nothing.
        if (segment.has[6 + n])
          out->append(segment.text[6 + n]);
        else if (segment.has[9 + n])
          out->append(segment.text[9 + n]);
      }
    }
  }

  const char16_t *m_p;
  const UiStringTable *m_table;
  uint32_t m_language;

public:
  std::vector<uint32_t> m_missing;
};

}  // namespace

const UiTextSeam *UiTextGetSeam() {
  return s_table ? &SEAM : nullptr;
}

// ---- Records -----------------------------------------------------------------------

bool UiStringRecord(const std::u16string &text, UiStringEncoding encoding,
                    std::vector<uint8_t> *out) {
  // An empty text keeps these values in both encodings: a bare head of 6 bytes.
  uint16_t base = 0;
  uint8_t bits = 16;
  std::vector<uint8_t> body;
  if (encoding == UI_STRING_UTF16) {
    for (char16_t ch : text) {
      body.push_back((uint8_t)ch);
      body.push_back((uint8_t)(ch >> 8));
    }
  } else if (!text.empty()) {
    // The alphabet starts at the lowest character that is not a common one.
    uint32_t low = 0xFFFF, high = 0;
    for (char16_t ch : text) {
      if (CommonCode(ch))
        continue;
      low = std::min<uint32_t>(low, ch);
      high = std::max<uint32_t>(high, ch);
    }
    // Codes run to 31 at least, the common characters'.
    uint32_t top = 31;
    // Codes below 32 are taken, so the lowest other character gets 32. In "Hello" that is 'H'; 'o'
    // gets 39 + 32 = 71, which needs 7 bits. With common characters alone, 5 bits do.
    if (low <= high)
      top = std::max<uint32_t>(high - low + 32, 31);
    else
      low = 32;
    if (top > 0xFFFF)
      return false;
    base = (uint16_t)low;
    bits = 1;
    while ((1u << bits) <= top)
      ++bits;
    if (bits == 16 && base == 0)
      return false;  // would read as plain UTF-16
    // Codes go in from the low bit up. "123" has the 5-bit codes 2, 3 and 4: 2 + 3 x 32 makes the
    // byte 0x62, and 4, shifted past the two bits already used, makes 0x10. At most 7 bits wait
    // when up to 16 arrive, so 32 bits are enough.
    uint32_t acc = 0, count = 0;
    for (char16_t ch : text) {
      uint32_t code = CommonCode(ch);
      if (!code)
        code = (uint32_t)ch - low + 32;
      acc |= code << count;
      count += bits;
      while (count >= 8) {
        body.push_back((uint8_t)acc);
        acc >>= 8;
        count -= 8;
      }
    }
    if (count)
      body.push_back((uint8_t)acc);
  }
  // The length counts the head's 6 bytes and must fit 16 bits, so a body ends at 65,529 bytes.
  // Nothing has been appended to out yet, so a failure leaves it unchanged.
  if (body.size() + 6 > 0xFFFF)
    return false;
  uint8_t head[6];
  BytePutLe16(head, (uint16_t)(body.size() + 6));
  BytePutLe16(head + 2, base);
  head[4] = bits;
  head[5] = 0;
  out->insert(out->end(), head, head + 6);
  out->insert(out->end(), body.begin(), body.end());
  return true;
}

// ---- Table ---------------------------------------------------------------------------

UiStringTable::UiStringTable() {
  ASSERT(!s_table);
  s_table = this;
}

UiStringTable::~UiStringTable() {
  s_table = nullptr;
}

void UiStringTable::Set(uint32_t language, uint32_t textId, const std::u16string &text) {
  m_texts[{language, textId}] = text;
}

const std::u16string *UiStringTable::Find(uint32_t language, uint32_t textId) const {
  auto it = m_texts.find({language, textId});
  return it == m_texts.end() ? nullptr : &it->second;
}

std::u16string UiStringTable::Format(const char16_t *codedString, uint32_t language) {
  Parser parser(codedString, this, language);
  std::u16string text;
  if (!parser.Items(false, &text)) {
    ++malformed;
    text.clear();
  }
  missingIds.insert(missingIds.end(), parser.m_missing.begin(), parser.m_missing.end());
  return text;
}

void UiStringTable::Decode(const char16_t *codedString, UiTextResultFunc resultFunc,
                           uint32_t param) {
  ASSERT(codedString && resultFunc);
  const char16_t *end = codedString;
  while (*end != UI_TERM_FINAL)
    ++end;
  m_queue.push_back({resultFunc, param, m_language, std::u16string(codedString, end + 1)});
}

void UiStringTable::DecodeCancel(UiTextResultFunc resultFunc, uint32_t param) {
  auto matches = [&](const Request &r) { return r.func == resultFunc && r.param == param; };
  m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), matches), m_queue.end());
  m_due.erase(std::remove_if(m_due.begin(), m_due.end(), matches), m_due.end());
}

void UiStringTable::Update(uint32_t) {
  // Requests made by the result functions wait for the next update; those
  // they cancel are dropped.
  m_due.insert(m_due.end(), m_queue.begin(), m_queue.end());
  m_queue.clear();
  while (!m_due.empty()) {
    // The request is taken out of the list before its function runs, because that function may
    // call DecodeCancel, which erases from m_due and would leave a reference into it dangling. The
    // text lives until the call returns.
    Request request = std::move(m_due.front());
    m_due.erase(m_due.begin());
    std::u16string text = Format(request.words.c_str(), request.language);
    request.func(request.param, text.c_str());
  }
}

void UiStringTable::SetLanguage(uint32_t language) {
  m_language = language;
}

std::vector<uint8_t> UiStringTable::WriteFile(uint32_t language, uint32_t fileIndex,
                                              UiStringEncoding encoding,
                                              uint32_t stringsPerFile) const {
  std::vector<uint8_t> file;
  for (uint32_t i = 0; i < stringsPerFile; ++i) {
    // An id without a template still gets a record, since a text is found by its place: id 1500 is
    // record 476 of file 1 at 1,024 per file.
    const std::u16string *text = Find(language, fileIndex * stringsPerFile + i);
    bool written = UiStringRecord(text ? *text : std::u16string(), encoding, &file);
    ASSERT_MSG(written, "a text the record cannot hold");
  }
  return file;
}

std::vector<std::u16string> UiStringTable::WriteFiles(const std::string &folder,
                                                      uint32_t language, uint32_t fileCount,
                                                      UiStringEncoding encoding,
                                                      uint32_t stringsPerFile) const {
  std::vector<std::u16string> paths;
  for (uint32_t index = 0; index < fileCount; ++index) {
    std::string path = folder + "/strings_" + std::to_string(language) + "_" +
                       std::to_string(index) + ".dat";
    std::vector<uint8_t> bytes = WriteFile(language, index, encoding, stringsPerFile);
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close is part of the check because buffered bytes may fail to reach the disk only then.
    if (f)
      ok = fclose(f) == 0 && ok;
    if (!ok)
      return {};
    std::u16string wide(UtfUtf16Units(path.c_str()) + 1, u'\0');
    UtfToUtf16(wide.data(), path.c_str(), (uint32_t)wide.size(), UTF_KEEP_BYTES);
    wide.resize(wide.size() - 1);
    paths.push_back(wide);
  }
  return paths;
}
