// Profiles. The writer quotes a value whenever the reader would otherwise
// change it (commas, semicolons, double quotes, line breaks, whitespace at
// either end), so that every value reads back as it was stored; plain
// values are written bare, as before.

#include "base/services/profile_internal.h"

#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/ospath.h"
#include "base/os/osreplace.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

enum : uint32_t {
  TABLE_SLOTS = 8,
  VALUE_ARRAY_CHUNK = 64,
  SAVE_RESERVE_CHARS = 65536,
};

const char16_t BYTE_ORDER_MARK = 0xFEFF;

// One key and its values by index. Nodes are built in place in MEM_ALLOC memory, so they are ended
// by an explicit destructor call followed by MemFree, not by delete.
struct ProfKey : THashKeyStrI {
  ProfKey() : m_values(VALUE_ARRAY_CHUNK) {}
  ~ProfKey() {
    for (uint32_t i = 0; i < m_values.Count(); ++i)
      MemFree(m_values[i]);
    MemFree(m_name);
  }
  char16_t *m_name = nullptr;
  TArray<char16_t *> m_values;  // owned; a slot may be null
  THashLink m_link;
};

struct ProfSection : THashKeyStrI {
  ProfSection() {
    // The table reaches a node's link by its byte offset, which is measured here on a throwaway
    // key.
    ProfKey probe;
    m_keys.SetLinkOffset((uint32_t)((char *)&probe.m_link - (char *)&probe), TABLE_SLOTS);
  }
  ~ProfSection() {
    while (ProfKey *key = m_keys.Head()) {
      m_keys.Unlink(key);
      key->~ProfKey();
      MemFree(key);
    }
    MemFree(m_name);
  }
  char16_t *m_name = nullptr;
  THashTable<ProfKey, THashKeyStrI> m_keys;
  THashLink m_link;
};

class CProfile : public CRefObject {
public:
  CProfile() {
    ProfSection probe;
    m_sections.SetLinkOffset((uint32_t)((char *)&probe.m_link - (char *)&probe), TABLE_SLOTS);
  }
  ~CProfile() override {
    // Files that no query has parsed yet still hold open handles.
    for (uint32_t i = 0; i < m_queued.Count(); ++i)
      HandleClose(m_queued[i]);
    while (ProfSection *section = m_sections.Head()) {
      m_sections.Unlink(section);
      section->~ProfSection();
      MemFree(section);
    }
  }

  THashTable<ProfSection, THashKeyStrI> m_sections;
  TArray<HFile> m_queued;  // not parsed yet, in load order
};

// A cursor over sections or over one section's keys. It takes a reference on the profile for its
// lifetime because the nodes it points at belong to the profile.
class CProfEnum : public CRefObject {
public:
  explicit CProfEnum(CProfile *profile) : m_profile(profile) { profile->m_refCount.AddRef(); }
  ~CProfEnum() override {
    if (m_profile->m_refCount.Release())
      delete m_profile;
  }
  CProfile *m_profile;
  ProfSection *m_section = nullptr;  // the next section (section enumerators)
  ProfSection *m_keySection = nullptr;  // the enumerated section (key enumerators)
  ProfKey *m_key = nullptr;          // the next key
};

// Codes 9 to 13 include both line ends, so Parse must test for a line end before it tests for
// whitespace.
bool IsSpace(char16_t ch) {
  return ch == ' ' || (ch >= 9 && ch <= 13);
}

bool IsLineEnd(char16_t ch) {
  return ch == '\r' || ch == '\n';
}

ProfSection *FindSection(CProfile *profile, const char16_t *name) {
  return profile->m_sections.Find(THashKeyStrI(name));
}

ProfSection *GetSection(CProfile *profile, const char16_t *name) {
  ProfSection *section = FindSection(profile, name);
  if (!section) {
    section = new (MEM_ALLOC(sizeof(ProfSection), 0)) ProfSection;
    section->m_name = StrDup(name);
    // m_str must point at the section's own copy before the hash is taken; name may be Parse's
    // buffer, which is reused for the next name.
    section->m_str = section->m_name;
    profile->m_sections.HashAdd(section, section->GetHash());
  }
  return section;
}

ProfKey *GetKey(ProfSection *section, const char16_t *name) {
  ProfKey *key = section->m_keys.Find(THashKeyStrI(name));
  if (!key) {
    key = new (MEM_ALLOC(sizeof(ProfKey), 0)) ProfKey;
    key->m_name = StrDup(name);
    key->m_str = key->m_name;
    section->m_keys.HashAdd(key, key->GetHash());
  }
  return key;
}

// Replaces the value at index, growing the array when needed. Slots skipped on the way are set to
// null: index 2 on a new key leaves 0 and 1 null.
void SetValue(ProfKey *key, uint32_t index, const char16_t *value, uint32_t chars) {
  if (index >= key->m_values.Count()) {
    uint32_t oldCount = key->m_values.Count();
    key->m_values.SetCount(index + 1);
    key->m_values.ZeroRange(oldCount, index + 1 - oldCount);
  }
  char16_t *copy = (char16_t *)MEM_ALLOC(((size_t)chars + 1) * sizeof(char16_t), 0);
  for (uint32_t i = 0; i < chars; ++i)
    copy[i] = value[i];
  copy[chars] = 0;
  // The old text is freed after the copy is made, since value may point into it. Pointers handed
  // out earlier for this slot end here.
  MemFree(key->m_values[index]);
  key->m_values[index] = copy;
}

// A growing wide string with its terminator kept in place.
struct TextBuffer {
  TArray<char16_t> chars{256};
  void Clear() { chars.SetCount(0); }
  void Add(char16_t ch) { chars.Add(ch); }
  uint32_t Count() const { return chars.Count(); }
  // Keeps the first count characters and puts a terminator after them. The terminator then counts
  // as a character, so Parse clears the buffer before it adds to it again.
  const char16_t *Terminated(uint32_t count) {
    chars.SetCount(count + 1, count);
    chars.Ptr()[count] = 0;
    return chars.Ptr();
  }
};

enum ParseState {
  STATE_LINE_START,
  STATE_COMMENT,
  STATE_SECTION,
  STATE_KEY,
  STATE_VALUES,
};

// Reads the text one character at a time and merges it into the profile. A value replaces the one
// at the same index and later indexes stay: "a=1,2" followed by "a=3" leaves 3 and 2.
void Parse(CProfile *profile, const char16_t *text, uint32_t chars) {
  if (!chars || text[0] != BYTE_ORDER_MARK) {
    LogMsg(2, u"Profile: Invalid unicode file");
    return;
  }
  // Keys before the first header go into the section with the empty name, also when an earlier
  // text ended inside another section.
  ProfSection *section = GetSection(profile, u"");
  ProfKey *key = nullptr;
  TextBuffer name, value;
  uint32_t valueIndex = 0;
  uint32_t trailing = 0;  // unquoted whitespace at the end of the value
  bool quoted = false;
  ParseState state = STATE_LINE_START;

  // A comma stores even an empty value, to keep the later ones at their index, while the end of a
  // line stores nothing for one. So "a=1,,3" fills indexes 0 to 2, "a=1," fills index 0, and "a="
  // leaves earlier values alone.
  auto storeValue = [&](bool evenEmpty) {
    uint32_t count = value.Count() - trailing;
    if (count || evenEmpty)
      SetValue(key, valueIndex++, value.Terminated(count), count);
    value.Clear();
    trailing = 0;
    quoted = false;
  };
  auto endKeyName = [&] {
    // Cuts the blanks before "=": "Name = x" gives the key "Name".
    uint32_t count = name.Count();
    while (count && IsSpace(name.chars[count - 1]))
      --count;
    key = GetKey(section, name.Terminated(count));
    name.Clear();
  };

  for (uint32_t i = 1; i < chars; ++i) {
    char16_t ch = text[i];
    // A semicolon starts a comment only after whitespace or the mark.
    bool commentStart = ch == ';' && (i == 1 || text[i - 1] == ' ' || text[i - 1] == '\t' ||
                                      IsLineEnd(text[i - 1]));
    switch (state) {
      case STATE_LINE_START:
        if (commentStart) {
          state = STATE_COMMENT;
        } else if (ch == '[') {
          name.Clear();
          state = STATE_SECTION;
        } else if (!IsSpace(ch)) {
          name.Clear();
          name.Add(ch);
          state = STATE_KEY;
        }
        break;
      case STATE_COMMENT:
        if (IsLineEnd(ch))
          state = STATE_LINE_START;
        break;
      case STATE_SECTION:
        // A line end closes a header that lacks its "]". After the "]" the parser is at a line
        // start again, so "[A] b=1" sets b in A.
        if (ch == ']' || IsLineEnd(ch)) {
          section = GetSection(profile, name.Terminated(name.Count()));
          name.Clear();
          state = STATE_LINE_START;
        } else {
          name.Add(ch);
        }
        break;
      case STATE_KEY:
        if (commentStart || IsLineEnd(ch) || ch == '=') {
          endKeyName();
          state = ch == '=' ? STATE_VALUES : commentStart ? STATE_COMMENT : STATE_LINE_START;
          valueIndex = 0;
          value.Clear();
          trailing = 0;
          quoted = false;
        } else {
          name.Add(ch);
        }
        break;
      case STATE_VALUES:
        // Inside quotes commas, semicolons and line feeds are plain text, so a quote that is never
        // closed takes in the rest of the text.
        if (quoted) {
          if (ch == '"') {
            if (i + 1 < chars && text[i + 1] == '"') {
              value.Add('"');  // "" inside quotes is one double quote
              ++i;
            } else {
              quoted = false;
            }
          } else if (ch != '\r') {
            value.Add(ch);
          }
        } else if (ch == '"') {
          quoted = true;
          // Blanks already read become part of the value when a quote follows, so a "b" reads as a
          // b.
          trailing = 0;
        } else if (commentStart || IsLineEnd(ch)) {
          storeValue(false);
          state = commentStart ? STATE_COMMENT : STATE_LINE_START;
        } else if (ch == ',') {
          storeValue(true);
        } else if (IsSpace(ch)) {
          // Blanks before the value are dropped. Later ones are added but counted, and storeValue
          // cuts that count off unless more text resets it: x y followed by two blanks is held as
          // 5 characters and stored as 3.
          if (value.Count()) {
            value.Add(ch);
            ++trailing;
          }
        } else {
          value.Add(ch);
          trailing = 0;
        }
        break;
    }
  }
  // The last line may lack a line end, so its key or value is finished here. A header cut off by
  // the end of the text makes no section.
  if (state == STATE_KEY)
    endKeyName();
  else if (state == STATE_VALUES)
    storeValue(false);
}

CProfile *Get(HProfile profile) {
  ASSERT(profile);
  CProfile *object = static_cast<CProfile *>(HandleGetObject(profile, 0));
  ASSERT(object);
  return object;
}

// Every query first parses the files queued so far, in load order.
CProfile *GetParsed(HProfile profile) {
  CProfile *object = Get(profile);
  for (uint32_t i = 0; i < object->m_queued.Count(); ++i) {
    HFile file = object->m_queued[i];
    uint32_t chars = 0;
    const char16_t *text = FileLockText(file, &chars);
    if (text) {
      Parse(object, text, chars);
      FileUnlock(file, text);
    }
    HandleClose(file);
  }
  // The handles are closed by now; left in the list they would be closed again by the next query
  // or the destructor.
  object->m_queued.SetCount(0);
  return object;
}

ProfKey *FindKey(HProfile profile, const char16_t *sectionStr, const char16_t *keyStr) {
  CProfile *object = GetParsed(profile);
  ASSERT(sectionStr);
  ASSERT(keyStr);
  ProfSection *section = FindSection(object, sectionStr);
  return section ? section->m_keys.Find(THashKeyStrI(keyStr)) : nullptr;
}

// Gives null for a missing section or key, an index past the array, a null slot and an empty text
// alike, so the queries answer each of these with the default.
const char16_t *FindValue(HProfile profile, const char16_t *section, const char16_t *key,
                          uint32_t index) {
  ProfKey *k = FindKey(profile, section, key);
  if (!k || index >= k->m_values.Count() || !k->m_values[index] || !k->m_values[index][0])
    return nullptr;
  return k->m_values[index];
}

// Reports what a number left unparsed; false when nothing parsed.
bool CheckNumber(const char16_t *section, const char16_t *key, const char16_t *value,
                 const char16_t *end, const char16_t *kind) {
  // Nothing parsed makes the caller use its default; "12abc" is only logged and still counts as
  // 12.
  if (end == value) {
    LogMsg(2, u"The profile string [%s]:%s:'%s' is not a valid %s.", section, key, value, kind);
    return false;
  }
  for (; *end; ++end) {
    if (!IsSpace(*end)) {
      LogMsg(1, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
             section, key, value);
      break;
    }
  }
  return true;
}

// Appends the value as the reader will read it back.
void WriteValue(TArray<char16_t> *out, const char16_t *value) {
  // A null slot is written as nothing between its commas and reads back as an empty text, which
  // the queries treat the same way.
  uint32_t length = value ? StrLen(value) : 0;
  // Blanks at either end need quotes because Parse would cut them. With a quote inside, a"b is
  // written as "a""b".
  bool quote = length && (IsSpace(value[0]) || IsSpace(value[length - 1]));
  for (uint32_t i = 0; i < length && !quote; ++i) {
    char16_t ch = value[i];
    quote = ch == ',' || ch == ';' || ch == '"' || IsLineEnd(ch);
  }
  if (!quote) {
    out->Append(value, length);
    return;
  }
  out->Add('"');
  for (uint32_t i = 0; i < length; ++i) {
    if (value[i] == '"')
      out->Add('"');
    out->Add(value[i]);
  }
  out->Add('"');
}

void WriteText(TArray<char16_t> *out, const char16_t *text) {
  out->Append(text, StrLen(text));
}

}  // namespace

// Queued files are parsed first, so this text overrides them. It must start with the byte order
// mark, or Parse logs a message and takes nothing.
void ProfileParseText(HProfile profile, const char16_t *text, uint32_t chars) {
  Parse(GetParsed(profile), text, chars);
}

HProfile ProfileCreate() {
  return HandleCreate(new CProfile, "HProfile", 0, nullptr, nullptr);
}

// True means that the file could be opened. Its text is read at the next query, so a file without
// the mark is reported only in the log. The queue owns the handle from here.
bool ProfileLoadFile(HProfile profile, const char16_t *path) {
  CProfile *object = Get(profile);
  HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
  if (!file)
    return false;
  object->m_queued.Add(file);
  return true;
}

bool ProfileSave(HProfile profile, const char16_t *path) {
  ASSERT(path);
  // Parsing queued files first puts their values in the saved text; comments are lost, as Parse
  // does not keep them.
  CProfile *object = GetParsed(profile);
  // A loose file is written whole beside the old one and renamed over it,
  // so that a full disk or a crash keeps the old file and reports false.
  // An archive stream is replaced whole by the archive itself, which waits
  // for the disk so that a refused write reports false.
  char16_t full[MAX_PATH];
  HFile file = nullptr;
  // After this choice file is null for a loose path, and full then holds the path to replace.
  if (ExtractArchiveFileId(path, nullptr)) {
    file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_WRITE_THROUGH, nullptr);
    if (!file)
      return false;
  } else if (!PathFromString(full, path, MAX_PATH)) {
    return false;
  }
  TArray<char16_t> out;
  out.Reserve(SAVE_RESERVE_CHARS);
  out.Add(BYTE_ORDER_MARK);
  for (ProfSection *section = object->m_sections.Head(); section;
       section = object->m_sections.Next(section)) {
    out.Add('[');
    WriteText(&out, section->m_name);
    WriteText(&out, u"]\r\n");
    for (ProfKey *key = section->m_keys.Head(); key; key = section->m_keys.Next(key)) {
      WriteText(&out, key->m_name);
      out.Add('=');
      for (uint32_t i = 0; i < key->m_values.Count(); ++i) {
        if (i)
          out.Add(',');
        WriteValue(&out, key->m_values[i]);
      }
      WriteText(&out, u"\r\n");
    }
    WriteText(&out, u"\r\n");
  }
  if (!file)
    return OsReplaceFile(full, out.Ptr(), (uint32_t)out.Bytes(), OS_REPLACE_PRIVATE);
  bool written = FileWrite(file, out.Ptr(), (uint32_t)out.Bytes());
  HandleClose(file);
  return written;
}

// A stored text belongs to the profile and lasts until its slot is set again or the profile is
// destroyed.
const char16_t *ProfileGetString(HProfile profile, const char16_t *section, const char16_t *key,
                                 const char16_t *defaultValue, uint32_t index) {
  const char16_t *value = FindValue(profile, section, key, index);
  return value ? value : defaultValue;
}

int32_t ProfileGetInt(HProfile profile, const char16_t *section, const char16_t *key,
                      int32_t defaultValue, uint32_t index) {
  const char16_t *value = FindValue(profile, section, key, index);
  if (!value)
    return defaultValue;
  const char16_t *end;
  int32_t number = StrToInt(value, &end, 0);
  return CheckNumber(section, key, value, end, u"integer") ? number : defaultValue;
}

uint32_t ProfileGetUnsigned(HProfile profile, const char16_t *section, const char16_t *key,
                            uint32_t defaultValue, uint32_t index) {
  const char16_t *value = FindValue(profile, section, key, index);
  if (!value)
    return defaultValue;
  const char16_t *end;
  uint32_t number = StrToUnsigned(value, &end, 0);
  return CheckNumber(section, key, value, end, u"unsigned integer") ? number : defaultValue;
}

float ProfileGetFloat(HProfile profile, const char16_t *section, const char16_t *key,
                      float defaultValue, uint32_t index) {
  const char16_t *value = FindValue(profile, section, key, index);
  if (!value)
    return defaultValue;
  const char16_t *end;
  float number = StrToFloat(value, &end);
  return CheckNumber(section, key, value, end, u"float") ? number : defaultValue;
}

void ProfileSetString(HProfile profile, const char16_t *sectionStr, const char16_t *keyStr,
                      const char16_t *valueStr, uint32_t index) {
  // Parsing queued files first keeps them from overwriting this value at a later query.
  CProfile *object = GetParsed(profile);
  ASSERT(sectionStr);
  ASSERT(keyStr);
  ASSERT(valueStr);
  ProfKey *key = GetKey(GetSection(object, sectionStr), keyStr);
  SetValue(key, index, valueStr, StrLen(valueStr));
}

void ProfileSetUnsigned(HProfile profile, const char16_t *section, const char16_t *key,
                        uint32_t value, uint32_t index) {
  char16_t text[16];
  StrPrintf(text, 16, u"%u", value);
  ProfileSetString(profile, section, key, text, index);
}

HProfSectionEnum ProfileSectionEnumCreate(HProfile profile) {
  CProfile *object = GetParsed(profile);
  CProfEnum *sectionEnum = new CProfEnum(object);
  sectionEnum->m_section = object->m_sections.Head();
  return HandleCreate(sectionEnum, "HProfSectionEnum", 0, nullptr, nullptr);
}

const char16_t *ProfileSectionEnumNext(HProfSectionEnum sectionEnum) {
  CProfEnum *object = static_cast<CProfEnum *>(HandleGetObject(sectionEnum, 0));
  ASSERT(object);
  ProfSection *section = object->m_section;
  if (!section)
    return nullptr;
  // The cursor moves on before the name is returned. Sections are unlinked only when the profile
  // is destroyed, so the stored pointer stays good between calls.
  object->m_section = object->m_profile->m_sections.Next(section);
  return section->m_name;
}

HProfKeyEnum ProfileKeyEnumCreate(HProfile profile, const char16_t *sectionStr) {
  CProfile *object = GetParsed(profile);
  ASSERT(sectionStr);
  CProfEnum *keyEnum = new CProfEnum(object);
  // An unknown section is not created; its enumerator gives null at the first call.
  keyEnum->m_keySection = FindSection(object, sectionStr);
  keyEnum->m_key = keyEnum->m_keySection ? keyEnum->m_keySection->m_keys.Head() : nullptr;
  return HandleCreate(keyEnum, "HProfKeyEnum", 0, nullptr, nullptr);
}

const char16_t *ProfileKeyEnumNext(HProfKeyEnum keyEnum) {
  CProfEnum *object = static_cast<CProfEnum *>(HandleGetObject(keyEnum, 0));
  ASSERT(object);
  ProfKey *key = object->m_key;
  if (!key)
    return nullptr;
  object->m_key = object->m_keySection->m_keys.Next(key);
  return key->m_name;
}
