// The kit's string files under the real decoder: the same ids and texts as
// the fake table answers through its seam.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "testing/ui/uitext.h"

namespace {

std::vector<std::u16string> g_texts;

void Collect(uint32_t, const char16_t *text) {
  g_texts.push_back(text);
}

std::vector<uint32_t> g_downloads;

// A property context of the test's own: the text context is one of its slots.
class UiTextReal : public testing::TestWithParam<UiStringEncoding> {
protected:
  void SetUp() override {
    m_prop = PropContextCreate(0);
    PropContextSet(m_prop);
    g_texts.clear();
    g_downloads.clear();
  }
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
  }
  // Updates until a result arrived; the files load in the background.
  void Settle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_texts.empty() && std::chrono::steady_clock::now() < until) {
      TextUpdate(32);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  PropContext *m_prop = nullptr;
};

TEST_P(UiTextReal, TheKitsFilesDecodeAsTheSeamAnswers) {
  UiStringTable table;
  table.Set(0, 5, u"Hello");
  table.Set(3, 5, u"Hallo");
  table.Set(3, 1030, u"\u304B\u306A %num1%");
  // A folder of the test's own: other tests write files of the same names.
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.Native().empty());
  const std::string &folder = scratch.Native();
  std::vector<std::u16string> paths[2] = {
      table.WriteFiles(folder + "/", 0, 1, GetParam()),
      table.WriteFiles(folder + "/", 3, 2, GetParam()),
  };
  ASSERT_EQ(paths[0].size(), 1u);
  ASSERT_EQ(paths[1].size(), 2u);
  TextSetDownloadFunc([](uint32_t fileId) { g_downloads.push_back(fileId); }, 1024);
  for (uint32_t i = 0; i < 2; ++i) {
    std::vector<const char16_t *> list;
    for (const std::u16string &path : paths[i])
      list.push_back(path.c_str());
    TextSetLanguageFiles(i ? 3 : 0, (uint32_t)list.size(), list.data());
  }

  const char16_t coded[] = {261, 0};
  TextSetLanguage(3);
  TextDecode(coded, Collect, 1);
  Settle();
  ASSERT_EQ(g_texts, (std::vector<std::u16string>{u"Hallo"}));
  g_texts.clear();
  TextSetLanguage(0);
  TextDecode(coded, Collect, 2);
  Settle();
  ASSERT_EQ(g_texts, (std::vector<std::u16string>{u"Hello"}));

  // A template of the second file, with a number, as the seam formats it.
  const char16_t withNumber[] = {256 + 1030, 257, 256 + 7, 0};
  g_texts.clear();
  TextSetLanguage(3);
  TextDecode(withNumber, Collect, 3);
  Settle();
  table.SetLanguage(3);
  ASSERT_EQ(g_texts, (std::vector<std::u16string>{table.Format(withNumber, 3)}));
  EXPECT_TRUE(g_downloads.empty()) << "loose files need no download";
}

INSTANTIATE_TEST_SUITE_P(Encodings, UiTextReal, testing::Values(UI_STRING_UTF16, UI_STRING_PACKED),
                         [](const testing::TestParamInfo<UiStringEncoding> &info) {
                           return std::string(info.param == UI_STRING_UTF16 ? "Utf16" : "Packed");
                         });

}  // namespace
