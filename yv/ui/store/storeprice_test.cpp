/*
 * The tests check the price texts against references made without the price code. Amounts go to
 * Python as raw single-precision bits and its "%.2f" output is the expected text. Coded texts are
 * rebuilt by calling the text encoder directly with the ids as plain numbers, so a changed id or
 * argument order in the price code shows up. Every test runs inside the property context that the
 * fixture makes current.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "testing/python.h"
#include "yv/ui/store/store.h"

namespace {

// Widens byte by byte, which is correct for the ASCII digits, sign and point Python prints.
std::u16string Widen(const std::string &s) {
  return std::u16string(s.begin(), s.end());
}

class StorePriceTest : public testing::Test {
protected:
  void SetUp() override {
    m_prop = PropContextCreate(0);
    PropContextSet(m_prop);
  }
  void TearDown() override {
    // The context stops being current before it is destroyed, so no destroyed context stays set
    // between tests.
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
  }
  PropContext *m_prop = nullptr;
};

TEST_F(StorePriceTest, AmountsMatchPythonTwoDecimalsOfTheSinglePrecisionValue) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  // Values close to or on a rounding edge: 0.125f is an exact tie and prints 0.12, while 2.675f is
  // stored slightly below 2.675 and prints 2.67.
  const float amounts[] = {0,     4.5f,   4.95f,   4.99f,    0.005f,  0.015f,  0.125f,
                           2.675f, 1.005f, 9.995f, 19.99f,   -3.25f, 1e7f,    123456.789f,
                           3e38f, 0.0049999f, 8.99f, 1.0f / 3.0f};
  std::ostringstream input;
  for (float amount : amounts) {
    uint32_t bits;
    // The bits travel as an integer, so Python unpacks exactly the same float instead of parsing a
    // rounded decimal.
    memcpy(&bits, &amount, 4);
    input << bits << "\n";
  }
  const std::vector<std::string> oracle = PythonRun(
      "import struct, sys\n"
      "for line in sys.stdin:\n"
      "    v = struct.unpack('<f', struct.pack('<I', int(line)))[0]\n"
      "    print('%.2f' % v)\n",
      input.str());
  // Stops here on a short answer, because the loop below pairs oracle and amounts by index.
  ASSERT_EQ(oracle.size(), std::size(amounts));
  for (size_t i = 0; i < oracle.size(); ++i) {
    SCOPED_TRACE(oracle[i]);
    // Currency 4 covers the fallback to the general text id.
    for (uint32_t currency : {0u, 1u, 2u, 3u, 4u}) {
      char16_t text[128];
      const uint32_t textId = StorePriceText(currency, amounts[i], text, 128);
      std::string expect = oracle[i];
      if (currency == 2)
        for (char &c : expect)
          c = c == '.' ? ',' : c;
      EXPECT_EQ(std::u16string(text), Widen(expect)) << currency;
      EXPECT_EQ(textId, currency == 2 ? 34889u : currency == 3 ? 34891u : 33142u);
    }
  }
}

TEST_F(StorePriceTest, ShortBufferIsCutAndEnded) {
  char16_t text[4];
  // The full text would be 1234.50; three characters and the terminator fill the four places.
  StorePriceText(0, 1234.5f, text, 4);
  EXPECT_EQ(std::u16string(text), u"123");
}

TEST_F(StorePriceTest, CodedTexts) {
  const std::u16string four = TextEncodeIdArgs(34889, TEXT_PARAM_LITERAL_FIRST, u"4,50", 0);
  EXPECT_EQ(std::u16string(StorePriceCoded(2, 4.5f)), four);
  EXPECT_EQ(std::u16string(StorePriceCoded(3, 4.5f)),
            TextEncodeIdArgs(34891, TEXT_PARAM_LITERAL_FIRST, u"4.50", 0));
  EXPECT_EQ(std::u16string(StorePriceCoded(1, 4.5f)),
            TextEncodeIdArgs(33142, TEXT_PARAM_LITERAL_FIRST, u"4.50", 0));

  // Currency 0 shows the prices of currencies 2 and 3; never a regular price.
  StorePriceRecord record = {{1.25f, 2.5f, 4.5f, 6.75f}, 0, 9.99f};
  // Slot 2 gives 4,50 and slot 3 gives 6.75; the regular price of 9.99 in the record must leave no
  // trace.
  std::u16string both = TextEncodeIdArgs(34889, TEXT_PARAM_LITERAL_FIRST, u"4,50", 0);
  both = TextConcatId(both.c_str(), 2);
  both = TextConcatCoded(both.c_str(),
                         TextEncodeIdArgs(34891, TEXT_PARAM_LITERAL_FIRST, u"6.75", 0));
  EXPECT_EQ(std::u16string(StorePriceRecordCoded(&record)), both);

  // Another currency: its own price, after the regular one when there is one.
  record.currency = 3;
  std::u16string price = TextEncodeIdArgs(34891, TEXT_PARAM_LITERAL_FIRST, u"6.75", 0);
  std::u16string regular = TextEncodeIdArgs(34891, TEXT_PARAM_LITERAL_FIRST, u"9.99", 0);
  EXPECT_EQ(std::u16string(StorePriceRecordCoded(&record)),
            TextEncodeIdArgs(78936, TEXT_PARAM_CODED_FIRST, regular.c_str(),
                             TEXT_PARAM_CODED_FIRST + 1, price.c_str(), 0));
  // Only a regular price above zero wraps the price, so the bare price text is expected again.
  record.regularPrice = 0;
  EXPECT_EQ(std::u16string(StorePriceRecordCoded(&record)), price);
  record.currency = 1;
  EXPECT_EQ(std::u16string(StorePriceRecordCoded(&record)),
            TextEncodeIdArgs(33142, TEXT_PARAM_LITERAL_FIRST, u"2.50", 0));
  // A currency outside the protocol reads no slot beyond the four.
  record.currency = 9;
  EXPECT_EQ(std::u16string(StorePriceRecordCoded(&record)),
            TextEncodeIdArgs(33142, TEXT_PARAM_LITERAL_FIRST, u"0.00", 0));
}

}  // namespace
