#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/crypt/crypt.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "engine/text/text.h"
#include "engine/text/text_internal.h"
#include "engine/text/txt_test.h"
#include "testing/files.h"
#include "testing/python.h"
#include "testing/wait.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Record(uint16_t base, uint8_t bits, const Bytes &body) {
  Bytes record(6 + body.size());
  BytePutLe16(record.data(), (uint16_t)record.size());
  BytePutLe16(record.data() + 2, base);
  record[4] = bits;
  std::copy(body.begin(), body.end(), record.begin() + 6);
  return record;
}

Bytes Utf16Record(const std::u16string &text) {
  Bytes body;
  for (char16_t c : text) {
    body.push_back((uint8_t)c);
    body.push_back((uint8_t)(c >> 8));
  }
  return Record(0, 16, body);
}

// A string file of `count` records: the given ones, the rest empty.
Bytes StringFile(const std::map<uint32_t, Bytes> &records, uint32_t count) {
  Bytes file;
  for (uint32_t i = 0; i < count; ++i) {
    auto found = records.find(i);
    Bytes record = found != records.end() ? found->second : Record(0, 8, {});
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

const uint32_t STRINGS = 1024;
const uint32_t FIRST_FILE_ID = 5000;  // file i of language L: 5000 + L * 100 + i

struct Delivery {
  uint32_t param;
  std::u16string text;
};
std::vector<Delivery> s_delivered;
void Collect(uint32_t param, const char16_t *text) {
  s_delivered.push_back({param, text});
}
std::vector<uint32_t> s_downloads;
void FakeDownload(uint32_t fileId) {
  s_downloads.push_back(fileId);
}

// Fixed mixing constants, so that key folding gives real key bytes.
bool TestFoldMix(uint32_t mix[CRYPT_FOLD_MIX_WORDS]) {
  for (uint32_t i = 0; i < CRYPT_FOLD_MIX_WORDS; ++i)
    mix[i] = 0x9E3779B9u * (i + 1);
  return true;
}

// The string files live in an archive of the test's own; the content
// downloader is a fake that only records what it was asked for.
class TextCacheTest : public TextTest {
protected:
  void SetUp() override {
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    TextTest::SetUp();
    s_delivered.clear();
    s_downloads.clear();
    TextSetDownloadFunc(FakeDownload, STRINGS);
  }
  void TearDown() override {
    TextTest::TearDown();
    HandleClose(m_archive);
  }

  static uint32_t FileId(uint32_t language, uint32_t file) {
    return FIRST_FILE_ID + language * 100 + file;
  }

  // Registers the 99 files of a language as archive paths.
  void SetFiles(uint32_t language, uint32_t count = 99) {
    std::vector<std::u16string> paths(count);
    std::vector<const char16_t *> pointers(count);
    for (uint32_t i = 0; i < count; ++i) {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(FileId(language, i), path);
      paths[i] = path;
      pointers[i] = paths[i].c_str();
    }
    TextSetLanguageFiles(language, count, pointers.data());
  }

  void WriteFile(uint32_t fileId, const Bytes &data) {
    HFile file = FileOpenArchiveId(m_archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, data.data(), (uint32_t)data.size());
    HandleClose(file);
  }

  // Updates without advancing the clock until count results arrived.
  bool Pump(size_t count) {
    return WaitUntil([&] {
      TextUpdate(0);
      return s_delivered.size() >= count;
    });
  }

  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
};

std::u16string Decode(TextContext *context, const Bytes &record, uint64_t key = 0) {
  TextRecordDecode(context, record.data(), key);
  return std::u16string(context->templ.Ptr());
}

TEST_F(TextCacheTest, RecordsDecodeFromTheirCodeAlphabet) {
  EXPECT_EQ(Decode(Context(), Record(0x40, 8, {0x21, 0x2A, 0x0F, 0x00})), u"AJ)");
  // Base 0 and 16 bits with an odd body: codes, not UTF-16.
  EXPECT_EQ(Decode(Context(), Record(0, 16, {0x61, 0x00, 0x62})),
            std::u16string({(char16_t)(0x61 - 32), (char16_t)(0x62 - 32)}));
  EXPECT_EQ(Decode(Context(), Record(0, 8, {})), u"");
  EXPECT_EQ(Decode(Context(), Utf16Record(u"H\u00e9\uac80")), u"H\u00e9\uac80");
  // Characters wrap around at 16 bits; a character of 0 ends the text.
  EXPECT_EQ(Decode(Context(), Record(0xFFF0, 8, {0x31, 0x30, 0x31})), u"\x01");

  // Codes of 5, 7, 13 bits packed least significant bit first, as an
  // independent writer packs them.
  const std::u16string text = u"must: 25% [turn]!\n";
  std::string codes;
  for (char16_t c : text) {
    uint32_t code = 0;
    for (uint32_t i = 1; i < 32; ++i) {
      if (u"\0" u"0123456strnum()[]<>%#/:-'\" ,.!\n"[i] == c)
        code = i;
    }
    codes += std::to_string(code) + " ";
  }
  for (uint32_t bits : {5u, 7u, 13u}) {
    SCOPED_TRACE(bits);
    std::vector<std::string> hex = PythonRun(
        "import sys\n"
        "bits = int(sys.argv[1]) if len(sys.argv) > 1 else " + std::to_string(bits) + "\n"
        "codes = [int(c) for c in sys.stdin.read().split()] + [0]\n"
        "acc = 0\n"
        "for i, c in enumerate(codes):\n"
        "  acc |= c << (i * bits)\n"
        "n = (len(codes) * bits + 7) // 8\n"
        "print(acc.to_bytes(n, 'little').hex())\n",
        codes);
    ASSERT_EQ(hex.size(), 1u);
    EXPECT_EQ(Decode(Context(), Record(0, (uint8_t)bits, FromHex(hex[0]))), text);
  }
}

// The enciphered body is made by OpenSSL's RC4 with the 20 folded key
// bytes. (The enc command cuts an RC4 key to 16 bytes, so the script sets
// the key length through the library itself.)
TEST_F(TextCacheTest, EncipheredRecordsDecodeWithTheKeyOfTheirCodedString) {
  CryptSetFoldMixProc(TestFoldMix);
  const uint64_t key = 32514;  // written as 0x8101, 258
  uint8_t keyBytes[8];
  BytePutLe64(keyBytes, key);
  TArray<uint8_t> material;
  CryptKeyPrepare(CRYPT_RC4, 8, keyBytes, &material);
  ASSERT_GE(material.Count(), 20u);
  const std::u16string text = u"Secret %num1% words";
  Bytes plain = Utf16Record(text);
  std::vector<std::string> out = PythonRun(
      "import ctypes, sys\n"
      "lib = ctypes.CDLL('libcrypto.so.3')\n"
      "lib.OSSL_PROVIDER_load.restype = ctypes.c_void_p\n"
      "assert lib.OSSL_PROVIDER_load(None, b'legacy')\n"
      "assert lib.OSSL_PROVIDER_load(None, b'default')\n"
      "lib.EVP_CIPHER_fetch.restype = ctypes.c_void_p\n"
      "lib.EVP_CIPHER_CTX_new.restype = ctypes.c_void_p\n"
      "key, data = [bytes.fromhex(x) for x in sys.stdin.read().split()]\n"
      "cipher = lib.EVP_CIPHER_fetch(None, b'RC4', None)\n"
      "assert cipher\n"
      "ctx = ctypes.c_void_p(lib.EVP_CIPHER_CTX_new())\n"
      "assert lib.EVP_EncryptInit_ex(ctx, ctypes.c_void_p(cipher), None, None, None) == 1\n"
      "assert lib.EVP_CIPHER_CTX_set_key_length(ctx, len(key)) == 1\n"
      "assert lib.EVP_EncryptInit_ex(ctx, None, None, key, None) == 1\n"
      "buf = ctypes.create_string_buffer(len(data) + 16)\n"
      "n = ctypes.c_int(0)\n"
      "assert lib.EVP_EncryptUpdate(ctx, buf, ctypes.byref(n), data, len(data)) == 1\n"
      "print(buf.raw[:n.value].hex())\n",
      HexBytes(material.Ptr(), 20) + " " + HexBytes(plain.data() + 6, plain.size() - 6));
  ASSERT_EQ(out.size(), 1u);
  Bytes body = FromHex(out[0]);
  ASSERT_EQ(body.size(), plain.size() - 6);
  ASSERT_NE(Bytes(plain.begin() + 6, plain.end()), body);
  EXPECT_EQ(Decode(Context(), Record(0, 16, body), key), text);

  // Through a decode: the key travels after the text id.
  SetFiles(0);
  WriteFile(FileId(0, 0), StringFile({{9, Record(0, 16, body)}}, STRINGS));
  const char16_t coded[] = {265, 0x8101, 258, 257, 261, 0};
  TextDecode(coded, Collect, 1);
  ASSERT_TRUE(Pump(1));
  EXPECT_EQ(s_delivered[0].text, u"Secret 5 words");
  CryptSetFoldMixProc(nullptr);
}

TEST_F(TextCacheTest, StringsComeFromTheirLanguagesFiles) {
  SetFiles(0);
  SetFiles(3);
  WriteFile(FileId(3, 1), StringFile({{476, Utf16Record(u"Gefunden")}}, STRINGS));
  TextSetLanguage(3);
  // The file's read runs on the archive's thread: it may already be done
  // when the call looks, so the text may come inside the call or later.
  TextDecode(TextEncodeId(1500), Collect, 7);
  ASSERT_TRUE(Pump(1));
  EXPECT_EQ(s_delivered[0].param, 7u);
  EXPECT_EQ(s_delivered[0].text, u"Gefunden");
  EXPECT_EQ(s_downloads, std::vector<uint32_t>{FileId(3, 1)});

  // Now in memory: the next decode completes inside the call, and so does
  // one with a parameter and fixups.
  TextSetLanguage(3);
  TextDecode(TextEncodeId(1500), Collect, 8);
  ASSERT_EQ(s_delivered.size(), 2u);
  EXPECT_EQ(s_delivered[1].text, u"Gefunden");
  EXPECT_EQ(s_downloads.size(), 1u);
  // Changing the language later does not touch what is queued.
  TextSetLanguage(0);
  EXPECT_EQ(TextGetLanguage(), 0u);
}

TEST_F(TextCacheTest, NestedStringsResolveInnermostFirst) {
  SetFiles(0);
  WriteFile(FileId(0, 0), StringFile({{10, Utf16Record(u"You have %num1% gold and %str1%")},
                                       {11, Utf16Record(u"[an] %str1%")},
                                       {12, Utf16Record(u"apple")}},
                                      STRINGS));
  const char16_t *inner = TextEncodeIdArgs(11, 10, TextEncodeId(12), 0);
  const char16_t *coded = TextEncodeIdArgs(10, 1, 1234567, 10, inner, 0);
  TextDecode(coded, Collect, 1);
  ASSERT_TRUE(Pump(1));
  EXPECT_EQ(s_delivered[0].text, u"You have 1,234,567 gold and an apple");
  TextDecode(TextEncodeIdArgs(10, 1, 1, 7, u"[x]", 0), Collect, 2);
  ASSERT_EQ(s_delivered.size(), 2u);
  EXPECT_EQ(s_delivered[1].text, u"You have 1 gold and [x]");
}

// Arguments are decoded before the text around them, which is asked for
// only once they are in. Where the file holds that text empty, after them,
// the read that delivers the arguments makes it wanted without a record: it
// comes with the file's next read, as the empty text.
TEST_F(TextCacheTest, AnEmptyTextAroundDeliveredArgumentsComesEmpty) {
  SetFiles(0);
  WriteFile(FileId(0, 0), StringFile({{10, Utf16Record(u"x")}, {12, Utf16Record(u"[%str1%]")}},
                                     STRINGS));
  TextDecode(TextEncodeIdArgs(13, TEXT_PARAM_CODED_FIRST, TextEncodeId(10), 0), Collect, 1);
  ASSERT_TRUE(WaitUntil([&] {
    TextUpdate(32);
    return !s_delivered.empty();
  }));
  EXPECT_EQ(s_delivered[0].text, u"");
  // With its file in memory, the one around them comes at once.
  TextDecode(TextEncodeIdArgs(12, TEXT_PARAM_CODED_FIRST, TextEncodeId(10), 0), Collect, 2);
  ASSERT_EQ(s_delivered.size(), 2u);
  EXPECT_EQ(s_delivered[1].text, u"[x]");
}

TEST_F(TextCacheTest, MissingFilesArePolledOnASchedule) {
  SetFiles(0);
  TextDecode(TextEncodeId(3), Collect, 1);
  std::vector<uint32_t> polls = {0};
  uint32_t tries = Context()->cache.m_openTries;
  EXPECT_EQ(tries, 1u);
  for (uint32_t ms = 1; ms <= 700; ++ms) {
    TextUpdate(1);
    if (Context()->cache.m_openTries != tries)
      polls.push_back(ms);
    tries = Context()->cache.m_openTries;
  }
  EXPECT_EQ(polls, (std::vector<uint32_t>{0, 1, 32, 64, 96, 128, 160, 192, 224, 256, 384, 512,
                                          640}));
  EXPECT_EQ(s_downloads, std::vector<uint32_t>{FileId(0, 0)});
  EXPECT_TRUE(s_delivered.empty());

  // Once the download lands, the next poll delivers.
  WriteFile(FileId(0, 0), StringFile({{3, Utf16Record(u"late")}}, STRINGS));
  ASSERT_TRUE(WaitUntil([&] {
    TextUpdate(128);
    return !s_delivered.empty();
  }));
  EXPECT_EQ(s_delivered[0].text, u"late");
  EXPECT_EQ(s_downloads.size(), 1u);
}

TEST_F(TextCacheTest, UnusedStringsGoAfterAMinute) {
  SetFiles(0);
  WriteFile(FileId(0, 0), StringFile({{3, Utf16Record(u"three")}, {4, Utf16Record(u"four")}},
                                      STRINGS));
  TextDecode(TextEncodeId(3), Collect, 1);
  ASSERT_TRUE(Pump(1));
  // Loading the file cached its other strings too.
  ASSERT_TRUE(TextCacheFind(Context(), 0, 4));
  EXPECT_FALSE(TextCacheFind(Context(), 0, 5));  // empty records are not kept
  TextUpdate(TEXT_KEEP_MS);
  EXPECT_TRUE(TextCacheFind(Context(), 0, 3));
  TextUpdate(1);
  EXPECT_FALSE(TextCacheFind(Context(), 0, 3));
  EXPECT_FALSE(TextCacheFind(Context(), 0, 4));
}

TEST_F(TextCacheTest, OneUpdateEvictsAtMost128Strings) {
  SetFiles(0);
  std::map<uint32_t, Bytes> records;
  for (uint32_t id = 0; id < 300; ++id)
    records[id] = Utf16Record(u"s");
  WriteFile(FileId(0, 0), StringFile(records, STRINGS));
  TextDecode(TextEncodeId(0), Collect, 1);
  ASSERT_TRUE(Pump(1));
  EXPECT_EQ(Context()->cache.m_table.size(), 300u);
  TextUpdate(TEXT_KEEP_MS + 1);
  EXPECT_EQ(Context()->cache.m_table.size(), 172u);
  TextUpdate(0);
  EXPECT_EQ(Context()->cache.m_table.size(), 44u);
  TextUpdate(0);
  EXPECT_EQ(Context()->cache.m_table.size(), 0u);
}

TEST_F(TextCacheTest, CancelledRequestsNeverCallBack) {
  SetFiles(0);
  TextDecode(TextEncodeId(3), Collect, 1);
  TextDecode(TextEncodeId(4), Collect, 1);
  TextDecode(TextEncodeId(4), Collect, 2);
  TextDecodeCancel(Collect, 1);
  WriteFile(FileId(0, 0), StringFile({{3, Utf16Record(u"three")}, {4, Utf16Record(u"four")}},
                                      STRINGS));
  ASSERT_TRUE(Pump(1));
  for (int i = 0; i < 5; ++i)
    TextUpdate(0);
  ASSERT_EQ(s_delivered.size(), 1u);
  EXPECT_EQ(s_delivered[0].param, 2u);
  EXPECT_EQ(s_delivered[0].text, u"four");
  // All three requests are free for reuse.
  uint32_t free = 0;
  for (TextDecodeRequest *r = Context()->queue.m_free.Head(); r; r = Context()->queue.m_free.Next(r))
    ++free;
  EXPECT_EQ(free, 3u);
  EXPECT_FALSE(Context()->queue.m_active.Head());
}

// Coded strings come from servers: what cannot be decoded is logged and
// delivered as the empty text, never an end of the process.
TEST_F(TextCacheTest, UndecodableStringsDeliverTheEmptyText) {
  SetFiles(0, 2);
  struct Case {
    Words words;
    uint32_t language;
    const char16_t *log;
  };
  const Case cases[] = {
      {{261, 5, 0}, 0, u"Text: Invalid coded string"},
      {{2, 261, 0}, 0, u"Text: Invalid coded string"},
      {{256 + 2048, 0}, 0, u"Text: No string file for text id 2048 of language 0"},
      {{261, 266, 256 + 4000, 1, 0}, 0, u"Text: No string file for text id 4000"},
      {{261, 0}, 12, u"Text: No string file for text id 5 of language 12"},
  };
  uint32_t param = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(param);
    TextSetLanguage(c.language);
    TextDecode(WordString(c.words).c_str(), Collect, param);
    ASSERT_EQ(s_delivered.size(), param + 1);
    EXPECT_EQ(s_delivered[param].text, u"");
    EXPECT_TRUE(Logged(c.log));
    ++param;
  }
  EXPECT_TRUE(s_downloads.empty());
}

TEST_F(TextCacheTest, BrokenFilesAndTextsAreRefused) {
  SetFiles(0, 5);
  struct Case {
    Bytes bad;  // record 9 of the file
    const char16_t *log;
  };
  const Case cases[] = {
      {Record(0, 0, {1, 2}), u"Invalid text string file data at language 0 string "},
      {Record(0, 17, {1, 2}), u"Invalid text string file data at language 0 string "},
      {Bytes{4, 0, 0, 0, 8, 0}, u"Invalid text string file data at language 0 string "},
      {Bytes{200, 0, 0, 0, 8, 0}, u"Invalid text string file data at language 0 string "},
  };
  uint32_t file = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(file);
    uint32_t first = file * STRINGS;
    Bytes data = StringFile({{8, Utf16Record(u"before")}, {9, c.bad}, {10, Utf16Record(u"x")}},
                            STRINGS);
    if (c.bad.size() == 6 && c.bad[0] == 200)
      data.resize(8 * 6 + 6 + 12 + 6);  // the record runs past the end
    WriteFile(FileId(0, file), data);
    TextDecode(TextEncodeId(first + 10), Collect, file);
    ASSERT_TRUE(WaitUntil([&] {
      TextUpdate(0);
      return Logged(c.log);
    }));
    // The strings before it stay cached; nothing is delivered.
    EXPECT_TRUE(TextCacheFind(Context(), 0, first + 8) &&
                TextCacheFind(Context(), 0, first + 8)->data);
    EXPECT_TRUE(s_delivered.empty());
    ClearLog();
    ++file;
  }

  // A text with control characters is logged and delivered empty.
  WriteFile(FileId(0, 4), StringFile({{3, Utf16Record(u"a\tb")}, {4, Utf16Record(u"a\nb")}},
                                      STRINGS));
  s_delivered.clear();
  TextDecode(TextEncodeId(4 * STRINGS + 3), Collect, 1);
  ASSERT_TRUE(Pump(1));
  EXPECT_EQ(s_delivered[0].text, u"");
  EXPECT_TRUE(Logged(u"Invalid string:"));
  // The tab could not travel in a literal; it arrives as another control
  // character.
  EXPECT_TRUE(Logged(u"0061 000b 0062 "));
  TextDecode(TextEncodeId(4 * STRINGS + 4), Collect, 1);
  ASSERT_EQ(s_delivered.size(), 2u);
  EXPECT_EQ(s_delivered[1].text, u"a\nb");
}

}  // namespace
