// String files, the per-thread string cache and the decode queue.
//
// A request holds a copy of its coded string in one of two buffers; every
// arriving string rewrites it into the other. When nothing is pending, the
// fixups make the final text and the result function gets it.
#include <cstddef>
#include <cstring>
#include <new>

#include "base/crypt/crypt.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/text/text_internal.h"

// Codes 1 to 31 of a record's code alphabet.
static const char16_t s_commonChars[32] = {
    0,    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u's', u't', u'r',
    u'n', u'u', u'm', u'(', u')', u'[', u']', u'<', u'>', u'%', u'#',
    u'/', u':', u'-', u'\'', u'"', u' ', u',', u'.', u'!', u'\n',
};

// The language fills the high 32 bits and the text id the low 32, so equal ids of two languages
// never collide: language 3 and text 1500 give 0x3000005DC.
static uint64_t CacheKey(uint32_t language, uint32_t textId) {
  return ((uint64_t)language << 32) | textId;
}

// Runs before anything is linked, since each list finds its link inside an element by this offset.
// The two queue lists share one link, so a request sits in only one of them and linking it into
// the other moves it.
void TextCacheInit(TextContext *context) {
  TextCache *cache = &context->cache;
  cache->m_ready.SetLinkOffset((int32_t)offsetof(TextCacheString, m_readyLink));
  cache->m_full.SetLinkOffset((int32_t)offsetof(TextCacheString, m_fullLink));
  cache->m_needed.SetLinkOffset((int32_t)offsetof(TextCacheFile, m_neededLink));
  context->queue.m_active.SetLinkOffset((int32_t)offsetof(TextDecodeRequest, m_queueLink));
  context->queue.m_free.SetLinkOffset((int32_t)offsetof(TextDecodeRequest, m_queueLink));
}

// The key is built from the string's own fields, so the table entry goes before the memory.
// Callers take the string off its lists first.
static void DestroyString(TextCache *cache, TextCacheString *string) {
  cache->m_table.erase(CacheKey(string->language, string->textId));
  MemFree(string->data);
  string->~TextCacheString();
  MemFree(string);
}

// Each created string is touched at once and so stands in m_full; emptying that list therefore
// frees every string. The requests still waiting on them are not owned here and go in
// TextQueueDestroy.
void TextCacheDestroy(TextContext *context) {
  TextCache *cache = &context->cache;
  cache->m_needed.UnlinkAll();
  for (TArray<TextCacheFile *> &files : cache->m_fileArray) {
    for (uint32_t i = 0; i < files.Count(); ++i) {
      TextCacheFile *file = files[i];
      if (file->file)
        HandleClose(file->file);
      MemFree(file->path);
      file->~TextCacheFile();
      MemFree(file);
    }
    files.Clear();
  }
  cache->m_ready.UnlinkAll();
  while (TextCacheString *string = cache->m_full.Head()) {
    cache->m_full.Unlink(string);
    DestroyString(cache, string);
  }
}

// Drops requests without calling their result functions, even those still waiting for strings.
static void FreeRequests(TList<TextDecodeRequest> *list) {
  while (TextDecodeRequest *request = list->Head()) {
    list->Unlink(request);
    request->~TextDecodeRequest();
    MemFree(request);
  }
}

void TextQueueDestroy(TextContext *context) {
  FreeRequests(&context->queue.m_active);
  FreeRequests(&context->queue.m_free);
}

// Gives null for an unknown text. A string that is found may still have null data: it is wanted,
// but its record has not been read yet. Looking it up does not count as a use.
TextCacheString *TextCacheFind(TextContext *context, uint32_t language, uint32_t textId) {
  auto found = context->cache.m_table.find(CacheKey(language, textId));
  return found == context->cache.m_table.end() ? nullptr : found->second;
}

// The caller must have checked that the key is absent, because emplace leaves an existing entry in
// place and the new string would then be missing from the table. It must also call Touch, which
// puts the string into m_full.
static TextCacheString *CreateString(TextCache *cache, uint32_t language, uint32_t textId) {
  TextCacheString *string = new (MEM_ALLOC(sizeof(TextCacheString), 0)) TextCacheString;
  string->textId = textId;
  string->language = language;
  cache->m_table.emplace(CacheKey(language, textId), string);
  return string;
}

// Moving the string to the tail keeps m_full ordered from longest unused to latest used, which
// lets eviction look only at the head.
static void Touch(TextCache *cache, TextCacheString *string) {
  string->lastUse = cache->m_clock;
  cache->m_full.Link(string, LIST_LINK_BEFORE, nullptr);
}

// ---------------------------------------------------------------------------
// Records

bool TextRecordValid(const uint8_t *record, uint32_t size) {
  // The header must lie inside the data before its fields are read.
  if (size < TEXT_RECORD_HEADER_BYTES)
    return false;
  uint32_t bytes = ByteGetLe16(record);
  uint32_t bits = record[4];
  // A record shorter than its header would never advance the walk, and
  // codes of 0 bits would divide by zero.
  return bytes >= TEXT_RECORD_HEADER_BYTES && bytes <= size && bits >= 1 && bits <= 16;
}

// Leaves the text, ended by a 0, in context->templ, which the next call overwrites. The record
// must have passed TextRecordValid, as its true size cannot be checked here. A key of 0 means the
// body is not enciphered.
void TextRecordDecode(TextContext *context, const uint8_t *record, uint64_t key) {
  uint32_t bytes = ByteGetLe16(record);
  ASSERT_MSG(bytes >= TEXT_RECORD_HEADER_BYTES, "data->bytes >= sizeof(StringHeader)");
  uint32_t base = ByteGetLe16(record + 2);
  uint32_t bits = record[4];
  ASSERT(bits >= 1 && bits <= 16);
  uint32_t length = bytes - TEXT_RECORD_HEADER_BYTES;
  const uint8_t *body = record + TEXT_RECORD_HEADER_BYTES;

  TArray<uint8_t> *work = &context->work;
  if (key) {
    uint8_t keyBytes[8];
    // The fixed byte order gives the same cipher key on any machine.
    BytePutLe64(keyBytes, key);
    TArray<uint8_t> material;
    CryptKeyPrepare(CRYPT_RC4, sizeof(keyBytes), keyBytes, &material);
    HCryptKey cipher = CryptKeyCreate(CRYPT_RC4, CRYPT_FOLD_BYTES, material.Ptr());
    CryptProcess(cipher, work, length, body);
    HandleClose(cipher);
    // The key is never kept.
    memset(keyBytes, 0, sizeof(keyBytes));
    memset(material.Ptr(), 0, material.Bytes());
  } else {
    // The plain body is copied to the work array too, so that the code below reads one place in
    // both cases.
    work->SetCount(length);
    if (length)
      memcpy(work->Ptr(), body, length);
  }

  TextWordArray *templ = &context->templ;
  // Base 0 with 16 bits marks plain UTF-16, but only for an even body length. An odd length, such
  // as 3 bytes, is read as packed codes below.
  if (base == 0 && bits == 16 && !(length & 1)) {
    templ->SetCount(length / 2 + 1);
    for (uint32_t i = 0; i < length / 2; ++i)
      (*templ)[i] = (char16_t)ByteGetLe16(work->Ptr() + 2 * i);
    (*templ)[length / 2] = 0;
    return;
  }

  // The extra code picks up bits left over at the end, filled up with zeros. With 16 bits, the 3
  // bytes 61 00 62 give 24 / 16 + 1 = 2 codes, 0x61 and 0x62. If nothing is left over, the extra
  // code is 0 and just ends the text.
  uint32_t codes = length * 8 / bits + 1;
  templ->SetCount(codes + 1);
  uint32_t accum = 0, valid = 0, next = 0;
  const uint32_t mask = (1u << bits) - 1;
  for (uint32_t i = 0; i < codes; ++i) {
    // Refills to at least 25 bits, enough for the widest code of 16. A byte is added only while 24
    // or fewer bits are held, so it always fits into the 32. Past the end of the body, zeros come
    // in.
    while (valid <= 24) {
      uint32_t byte = next < length ? (*work)[next] : 0;
      ++next;
      accum |= byte << valid;
      valid += 8;
    }
    // The lowest bits come first: with 5-bit codes, the byte 0x43 yields 3, and then 2 from its
    // upper bits, which are the characters '2' and '1'.
    uint32_t code = accum & mask;
    accum >>= bits;
    valid -= bits;
    // Code 0 ends the text, 1 to 31 index the common characters, and the rest count up from base.
    // With base 0x40, code 0x2A gives 0x40 + 0x2A - 32 = 0x4A, 'J'. The sum wraps at 16 bits.
    char16_t ch;
    if (!code)
      ch = 0;
    else if (code < 32)
      ch = s_commonChars[code];
    else
      ch = (char16_t)(base + code - 32);
    (*templ)[i] = ch;
  }
  (*templ)[codes] = 0;
}

// ---------------------------------------------------------------------------
// Cache

static void DeliverString(TextContext *context, TextCacheString *string);

// Only files the request under the text and marks what has to happen next: delivery if the record
// is in memory, otherwise a read of its file. Nothing is delivered from here, so callers can loop
// over the shared id array. They raise m_pendingCount first.
static void CacheRequest(TextContext *context, uint32_t language, uint32_t textId,
                         TextDecodeRequest *request) {
  TextCache *cache = &context->cache;
  ASSERT_MSG(language < LANGUAGES, "language < arrsize(m_fileArray)");
  ASSERT_MSG(textId < cache->m_stringsPerFile * cache->m_fileArray[language].Count(),
             "index < m_stringsPerFile * m_fileArray[language].Count()");
  TextCacheString *string = TextCacheFind(context, language, textId);
  if (!string)
    string = CreateString(cache, language, textId);
  Touch(cache, string);
  string->m_pendingArray.Add(request);
  if (string->data) {
    cache->m_ready.Link(string, LIST_LINK_BEFORE, nullptr);
  } else {
    // With 1024 strings per file, text 1500 lies in file 1, as its record 476.
    TextCacheFile *file = cache->m_fileArray[language][textId / cache->m_stringsPerFile];
    cache->m_needed.Link(file, LIST_LINK_BEFORE, nullptr);
  }
}

static void StoreRecord(TextContext *context, uint32_t language, uint32_t textId,
                        const uint8_t *record) {
  TextCache *cache = &context->cache;
  uint32_t bytes = ByteGetLe16(record);
  TextCacheString *string = TextCacheFind(context, language, textId);
  if (!string) {
    // An empty record is kept only if its text is already wanted; the waiting requests then get an
    // empty template instead of nothing.
    if (bytes <= TEXT_RECORD_HEADER_BYTES)
      return;
    string = CreateString(cache, language, textId);
  }
  Touch(cache, string);
  // A file may be read again after some of its strings were evicted. Those still held keep their
  // record, but the read counts as a use.
  if (string->data)
    return;
  ASSERT_MSG(bytes, "data->bytes");
  // A copy is needed because the file's data is unlocked after the walk.
  string->data = (uint8_t *)MEM_ALLOC(bytes, 0);
  memcpy(string->data, record, bytes);
}

// Takes one needed file a step further: ask for its download, open it, wait for the read, then
// store all its records and deliver those with waiting requests. Each early return leaves the file
// in m_needed for a later update.
static void PollFile(TextContext *context, TextCacheFile *file, uint32_t elapsedMs) {
  TextCache *cache = &context->cache;
  uint32_t old = file->pollMs;
  // A try is due when the step crosses a boundary, that is, when bits above the low 5 or 7 change.
  // From 31 to 32 they do, from 33 to 34 they do not. While pollMs is still 0, each call tries.
  file->pollMs += elapsedMs;
  // Tried at once, then on every 32 ms boundary for 256 ms, then every 128.
  if (old > 256 && !((old ^ file->pollMs) & ~127u))
    return;
  if (old >= 1 && old <= 256 && !((old ^ file->pollMs) & ~31u))
    return;

  uint32_t fileId = ExtractArchiveFileId(file->path, nullptr);
  // Asked for once per file object; later polls only look whether the file can be opened.
  if (fileId && !file->downloadRequested) {
    file->downloadRequested = true;
    ASSERT(cache->m_downloadFunc);
    cache->m_downloadFunc(fileId);
  }
  if (!file->file) {
    ++cache->m_openTries;
    file->file = FileOpen(file->path, FILE_OPEN_READ, nullptr);
    if (!file->file)
      return;
  }
  // The handle stays open between polls, so the next one goes on with the same read.
  if (!FileIsReadComplete(file->file))
    return;

  uint32_t size = 0;
  const uint8_t *data = (const uint8_t *)FileLock(file->file, &size);
  bool failed = false;
  uint32_t offset = 0;
  for (uint32_t textId = file->firstId; textId < file->endId; ++textId) {
    // The offset never passes size, since each accepted record fits in what was left. A bad record
    // ends the walk because the start of the next one is unknown; the strings stored before it
    // stay cached.
    if (!data || !TextRecordValid(data + offset, size - offset)) {
      LogMsg(2, u"Invalid text string file data at language %u string %u", file->language, textId);
      failed = true;
      break;
    }
    StoreRecord(context, file->language, textId, data + offset);
    offset += ByteGetLe16(data + offset);
  }
  FileUnlock(file->file, data);
  HandleClose(file->file);
  file->file = nullptr;
  file->pollMs = 0;
  // The file is reset and unlinked before any delivery, since a delivery can need this same file
  // again and link it anew. With pollMs at 0, that new need is tried at the next update.
  cache->m_needed.Unlink(file);

  if (failed)
    return;
  // A delivery may ask for a text of this file that holds no record (an
  // empty one, not kept): it waits for the file's next read.
  for (uint32_t textId = file->firstId; textId < file->endId; ++textId) {
    // Looked up anew for each id, because a delivery can run a result function that queues a
    // decode and so changes the cache.
    TextCacheString *string = TextCacheFind(context, file->language, textId);
    if (string && string->data)
      DeliverString(context, string);
  }
}

// Evicts, then polls files, then delivers, so strings that become ready during the polls reach
// their requests in the same update.
static void CacheUpdate(TextContext *context, uint32_t elapsedMs) {
  TextCache *cache = &context->cache;
  cache->m_clock += elapsedMs;

  uint32_t evicted = 0;
  while (TextCacheString *string = cache->m_full.Head()) {
    // The head is the longest unused string, so the first one that must stay ends the search. An
    // age of exactly TEXT_KEEP_MS still stays. The limit spreads a large eviction over several
    // updates: with 128, 300 old strings shrink to 172, 44 and 0.
    if (evicted == TEXT_EVICT_PER_UPDATE || !string->data || string->m_pendingArray.Count() ||
        cache->m_clock - string->lastUse <= TEXT_KEEP_MS)
      break;
    cache->m_full.Unlink(string);
    cache->m_ready.Unlink(string);
    DestroyString(cache, string);
    ++evicted;
  }

  TextCacheFile *file = cache->m_needed.Head();
  while (file) {
    // Taken first, because PollFile may unlink the file.
    TextCacheFile *next = cache->m_needed.Next(file);
    PollFile(context, file, elapsedMs);
    file = next;
  }

  // The head is read again each time, since a delivered string can make its request ask for
  // further cached strings.
  while (TextCacheString *string = cache->m_ready.Head())
    DeliverString(context, string);
}

// ---------------------------------------------------------------------------
// Requests

static void StringArrival(TextContext *context, TextDecodeRequest *request, uint32_t textId,
                          const uint8_t *record);

// Each request is popped before it gets the record, as it may ask for this same text again and be
// added back. The loop runs until none waits, and only then does the string leave m_ready.
static void DeliverString(TextContext *context, TextCacheString *string) {
  while (string->m_pendingArray.Count()) {
    TextDecodeRequest *request = string->m_pendingArray.Pop();
    StringArrival(context, request, string->textId, string->data);
  }
  string->m_pendingArray.Clear();
  context->cache.m_ready.Unlink(string);
}

static void LogInvalidText(const char16_t *text, uint32_t count) {
  LogMsg(2, u"Invalid string:");
  char16_t line[8 * 5 + 1];
  uint32_t used = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Each word takes four hex digits and a space, and the 6 leaves room for the terminator. Eight
    // words fill 40 characters of the 41; a shorter last line is written when the text ends.
    StrPrintf(line + used, 6, u"%04x ", (unsigned)text[i]);
    used += 5;
    if (used == 40 || i + 1 == count) {
      LogMsg(2, u"%s", line);
      used = 0;
    }
  }
}

// Gives back one count. The count covers each string still awaited plus one held by TextDecode
// while it sets up; whoever drops the last one finishes the text.
static void Release(TextContext *context, TextDecodeRequest *request) {
  ASSERT(request->m_pendingCount);
  if (--request->m_pendingCount)
    return;

  TextWordArray *source = &request->m_buffer[request->current];
  request->current ^= 1;
  TextWordArray *dest = &request->m_buffer[request->current];
  dest->SetCount(0);
  TextFixupPass(context, dest, source->Ptr(), request->language, request->gender);
  ASSERT_MSG(dest->Count(), "dest->Count()");
  ASSERT_MSG(!*dest->Top(), "!*dest->Top()");

  uint32_t count = dest->Count() - 1;
  for (uint32_t i = 0; i < count; ++i) {
    char16_t ch = (*dest)[i];
    // One control character other than a newline makes the whole text empty, after logging it.
    if (ch != u'\n' && ch < 32) {
      LogInvalidText(dest->Ptr(), count);
      dest->SetCount(1);
      (*dest)[0] = 0;
      break;
    }
  }

  // The request stays active during the call, so that a decode queued by
  // the result function cannot take its buffers.
  if (request->func)
    request->func(request->param, dest->Ptr());
  // Cancelled requests end here too: their func is null, so they are reused without a call.
  context->queue.m_free.Link(request, LIST_LINK_BEFORE, nullptr);
}

static void CollectAndRequest(TextContext *context, TextDecodeRequest *request) {
  TArray<uint32_t> *ids = &context->decodeIdArray;
  for (uint32_t i = 0; i < ids->Count(); ++i) {
    ++request->m_pendingCount;
    CacheRequest(context, request->language, (*ids)[i], request);
  }
  // The array is shared by all requests of the context, and its next user expects it empty.
  ids->SetCount(0);
}

// Puts one arrived text in place of its id: the key is looked up in the old coded string, the
// record is decoded with it, and the result goes into the other buffer. Ids that this makes due
// are requested in turn.
static void StringArrival(TextContext *context, TextDecodeRequest *request, uint32_t textId,
                          const uint8_t *record) {
  TextWordArray *source = &request->m_buffer[request->current];
  request->current ^= 1;
  TextWordArray *dest = &request->m_buffer[request->current];
  dest->SetCount(0);
  ASSERT_MSG(CParser::Validate(source->Ptr(), source->Term(), true) == source->Term(),
             "CParser::Validate(m_buffer[0].Ptr(), m_buffer[0].Term(), true ) == m_buffer[0].Term()");
  uint64_t key = CParser::FindKey(source->Ptr(), source->Term(), textId);
  TextRecordDecode(context, record, key);
  ASSERT_MSG(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");
  CParser::Substitute(source->Ptr(), source->Term(), textId, context->templ.Ptr(), dest,
                      &context->decodeIdArray);
  ASSERT_MSG(CParser::Validate(dest->Ptr(), dest->Term(), true) == dest->Term(),
             "CParser::Validate(destBuffer.Ptr(), destBuffer.Term(), true ) == destBuffer.Term()");
  // New strings are counted before this one's count is given back; otherwise the request could
  // finish while they are still missing.
  CollectAndRequest(context, request);
  Release(context, request);
}

// Refuses a coded string that would end the process further in: it comes
// from a server or a record, not from this program.
static bool CanDecode(TextContext *context, const char16_t *codedString, uint32_t language) {
  if (!TextValidateCoded(codedString)) {
    LogMsg(2, u"Text: Invalid coded string (first word %04x)", (unsigned)codedString[0]);
    return false;
  }
  TextCache *cache = &context->cache;
  // With 2 files of 1024 strings, ids up to 2047 pass and 2048 is refused. A language without
  // files has a limit of 0, so every id is refused.
  uint32_t limit = cache->m_stringsPerFile * cache->m_fileArray[language].Count();
  TArray<uint32_t> *ids = &context->decodeIdArray;
  const char16_t *term = codedString + StrLen(codedString) + 1;
  // Ids inside arguments are checked as well, although they may be requested at another time than
  // the outer one.
  CParser::CollectAllIds(codedString, term, ids);
  bool ok = true;
  for (uint32_t i = 0; i < ids->Count() && ok; ++i) {
    if ((*ids)[i] >= limit) {
      LogMsg(2, u"Text: No string file for text id %u of language %u", (*ids)[i], language);
      ok = false;
    }
  }
  ids->SetCount(0);
  return ok;
}

// The result function may run inside this call, if the strings are in memory or the string is
// refused, or else during a later update or decode. A refused string gives the empty text.
void TextDecode(const char16_t *codedString, TextResultFunc resultFunc, uint32_t param) {
  TextContext *context = TextContextGet();
  ASSERT(codedString);
  ASSERT(resultFunc);
  if (!CanDecode(context, codedString, context->language)) {
    resultFunc(param, u"");
    return;
  }

  TextDecodeQueue *queue = &context->queue;
  TextDecodeRequest *request = queue->m_free.Head();
  if (!request)
    request = new (MEM_ALLOC(sizeof(TextDecodeRequest), 0)) TextDecodeRequest;
  queue->m_active.Link(request, LIST_LINK_BEFORE, nullptr);
  request->func = resultFunc;
  request->param = param;

  ASSERT(!request->m_pendingCount);
  request->current = 0;
  TextWordArray *buffer = &request->m_buffer[0];
  buffer->SetCount(0);
  // The request works on its own copy, terminator included, and keeps the language and gender of
  // this moment, so later changes to either do not reach it.
  buffer->Append(codedString, StrLen(codedString) + 1);
  request->language = context->language;
  request->gender = context->gender;
  ASSERT_MSG(CParser::Validate(buffer->Ptr(), buffer->Term(), true) == buffer->Term(),
             "CParser::Validate(m_buffer[0].Ptr(), m_buffer[0].Term(), true ) == m_buffer[0].Term()");
  // This count belongs to TextDecode itself. It keeps the request from finishing and being reused
  // while CacheUpdate delivers strings below.
  request->m_pendingCount = 1;

  ASSERT_MSG(!context->decodeIdArray.Count(), "!context->decodeIdArray.Count()");
  CParser::CollectIds(buffer->Ptr(), buffer->Term(), &context->decodeIdArray);
  ASSERT_MSG(context->decodeIdArray.Count(), "context->decodeIdArray.Count()");
  CollectAndRequest(context, request);
  // Zero elapsed time leaves the clock alone, but delivers cached strings at once and gives a
  // newly needed file its first try.
  CacheUpdate(context, 0);
  Release(context, request);
}

// Cancels every active request with this function and parameter. One that still waits for strings
// must stay active, since their m_pendingArray points to it; Release frees it once the last has
// arrived.
void TextDecodeCancel(TextResultFunc resultFunc, uint32_t param) {
  TextContext *context = TextContextGet();
  TextDecodeRequest *request = context->queue.m_active.Head();
  while (request) {
    // Taken first, because moving the request to m_free reuses the link that leads to the next
    // one.
    TextDecodeRequest *next = context->queue.m_active.Next(request);
    if (request->func == resultFunc && request->param == param) {
      request->func = nullptr;
      request->param = 0;
      if (!request->m_pendingCount)
        context->queue.m_free.Link(request, LIST_LINK_BEFORE, nullptr);
    }
    request = next;
  }
}

// ---------------------------------------------------------------------------
// Settings

void TextSetDownloadFunc(TextDownloadFunc func, uint32_t stringsPerFile) {
  TextCache *cache = &TextContextGet()->cache;
  ASSERT(stringsPerFile);
  cache->m_downloadFunc = func;
  // Must be set before TextSetLanguageFiles, which fixes each file's id range from it;
  // CacheRequest divides by the same number to find the file.
  cache->m_stringsPerFile = stringsPerFile;
}

// Can be done once per language. The order of the paths matters, as a file's place decides which
// text ids it holds.
void TextSetLanguageFiles(uint32_t language, uint32_t fileCount, const char16_t *const *paths) {
  TextCache *cache = &TextContextGet()->cache;
  ASSERT(language < LANGUAGES);
  ASSERT_MSG(!cache->m_fileArray[language].Count(), "!m_fileArray[language].Count()");
  ASSERT_MSG(cache->m_stringsPerFile, "m_stringsPerFile");
  ASSERT(paths || !fileCount);
  for (uint32_t i = 0; i < fileCount; ++i) {
    ASSERT(paths[i]);
    TextCacheFile *file = new (MEM_ALLOC(sizeof(TextCacheFile), 0)) TextCacheFile;
    uint32_t chars = StrLen(paths[i]) + 1;
    file->path = (char16_t *)MEM_ALLOC(chars * sizeof(char16_t), 0);
    memcpy(file->path, paths[i], chars * sizeof(char16_t));
    file->language = language;
    // With 1024 strings per file, file 1 covers ids 1024 to 2047; endId is one past the last.
    file->firstId = i * cache->m_stringsPerFile;
    file->endId = file->firstId + cache->m_stringsPerFile;
    cache->m_fileArray[language].Add(file);
  }
}

// Has to be called regularly with the time passed: file polls and eviction depend on it, and
// result functions can run inside it.
void TextUpdate(uint32_t elapsedMs) {
  CacheUpdate(TextContextGet(), elapsedMs);
}
