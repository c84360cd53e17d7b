/*
 * Checks how addresses are built, encoded and launched, and how DNS server names are put together.
 * Expected values leave out the deployment's hosts: web addresses are compared from the path on,
 * and server names against a base domain obtained from the builder itself. The language and the
 * browser opener are state of the whole process, so a test that needs them sets them first. The
 * death tests cover the preconditions that the functions assert.
 */
#include "base/services/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services/dnsname.h"
#include "base/rtl/str.h"

namespace {

// chars may be smaller than the buffer, to test cutting, but not larger than URL_CHARS, the
// buffer's real size.
std::string Page(uint32_t id, const char *pageName = "", uint32_t chars = URL_CHARS) {
  char buffer[URL_CHARS];
  UrlGetPage(id, pageName, chars, buffer);
  return buffer;
}

// The hosts are placeholders: the tests check what the table fixes and
// that each address starts with some web host.
std::string AfterHost(const std::string &url) {
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  size_t slash = url.find('/', 8);
  return slash == std::string::npos ? "" : url.substr(slash);
}

// The threadsafe style runs the binary again for this test alone, so the language is still unset
// there even if another test has set it here. Ids 1 and 21 are a help page and a news page, both
// of which read the language.
TEST(UrlDeathTest, LanguageMustBeSetFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, never set
  EXPECT_DEATH(Page(1), "LANGUAGE_INVALID != language");
  EXPECT_DEATH(Page(21), "LANGUAGE_INVALID != language");
}

TEST(Url, PagesForEachKind) {
  struct Case {
    int32_t language;
    uint32_t id;
    const char *pageName;
    const char *path;  // after the host
  } cases[] = {
      {0, 1, "", "/hc/en-us/3d-init-failure"},
      {2, 1, "", "/hc/fr/3d-init-failure"},
      {8, 39, "", "/hc/jpn/articles/115015910888-Error-Code-45"},
      {0, 4, "", "/en"},
      {10, 4, "", "/ru"},
      {0, 11, "", "/password-reset"},
      {3, 21, "", "/herald/default.php?id=2&lang=de"},
      {1, 25, "", "/herald/default.php?id=3&lang=kr"},
      {0, 40, "", "/herald/default.php?id=11&lang=en"},
      {0, 51, "x", "/herald/default.php?id=23&lang=en"},  // no page-name check
      {0, 3, "", "/wiki/List_of_fansites"},
      {0, 3, "Other", "/wiki/Other"},
      {0, 20, "", "/wiki/Main_Page"},
      {0, 12, "", "/modals/change-pw"},
      {0, 15, "", "/hc/en-us/articles/360001804087"},
      {0, 33, "", "/cgi-bin/accountManagement.pl"},
      {0, 34, "", "/support/account_edit-zelmor.html"},
      {0, 37, "", "/login"},
      {0, 29, "", "/"},
      {2, 18, "", "/faq?p_faqid=5215"},
      {3, 18, "", "/faq?p_faqid=2536"},
      {4, 18, "", "/faq?p_faqid=2482"},
      {5, 18, "", "/faq?p_faqid=5235"},
      {8, 18, "", "/password-reset"},
      {0, 18, "", "/articles/4401"},
      {9, 18, "", "/articles/4401"},
  };
  for (const Case &c : cases) {
    // The rows share the same check lines, so the trace tells which id and language failed.
    SCOPED_TRACE(std::to_string(c.id) + " in language " + std::to_string(c.language));
    UrlSetLanguage(c.language);
    EXPECT_EQ(AfterHost(Page(c.id, c.pageName)), c.path);
  }

  // Out-of-range languages select English.
  for (int32_t language : {11, -1, 1000}) {
    UrlSetLanguage(language);
    EXPECT_EQ(AfterHost(Page(4)), "/en");
  }
  // Every id gives an address, and the store has two ids.
  for (uint32_t id = 1; id < URL_IDS; ++id) {
    char buffer[URL_CHARS];
    UrlGet(id, URL_CHARS, buffer);
    EXPECT_EQ(std::string(buffer).rfind("https://", 0), 0u) << id;
  }
  EXPECT_EQ(Page(29), Page(48));
  // A short buffer cuts and terminates.
  EXPECT_EQ(Page(4, "", 9), "https://");
}

TEST(Url, SearchEncodesTheText) {
  UrlSetLanguage(0);
  char buffer[URL_CHARS];
  UrlGetSearch(u"a b_c!", URL_CHARS, buffer);
  EXPECT_EQ(AfterHost(buffer), "/wiki/?search=a+b_c%21");
  // Two and three UTF-8 bytes, so the two characters become fifteen.
  UrlGetSearch(u"\u00e9\u4e2d", URL_CHARS, buffer);  // UTF-8 bytes, each encoded
  EXPECT_EQ(AfterHost(buffer), "/wiki/?search=%C3%A9%E4%B8%AD");
}

TEST(Url, EncodeStopsBeforeWhatDoesNotFit) {
  struct Case {
    const char *src;
    uint32_t chars;
    const char *encoded;
  } cases[] = {
      {"a b_c!", 64, "a+b_c%21"},
      {"AZaz09_", 64, "AZaz09_"},
      {"-.~/\xff", 64, "%2D%2E%7E%2F%FF"},
      {"ab!", 5, "ab"},  // "%21" needs three more characters
      {"ab!", 6, "ab%21"},
      {"abc", 1, ""},
      {"", 4, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.src);
    // Filled with 'X' so that a terminator UrlEncode failed to write would not be hidden by a zero
    // already there.
    std::vector<char> dst(c.chars, 'X');
    UrlEncode(dst.data(), c.src, c.chars);
    EXPECT_STREQ(dst.data(), c.encoded);
    // UrlEncodeSize is an upper bound, exact for the empty string, where both sides are 1.
    EXPECT_LE(strlen(c.encoded) + 1, UrlEncodeSize(c.src));
  }
}

TEST(Url, LaunchOpensOnlyWebAddresses) {
  // Static because the opener is a plain function pointer: the lambda cannot capture, but it can
  // reach a static.
  static std::vector<std::string> s_opened;
  UrlSetOpenProc([](const char *url) {
    s_opened.push_back(url);
    return true;
  });
  UrlSetLanguage(0);
  EXPECT_TRUE(UrlLaunch("https://www.example.net/a b"));
  EXPECT_TRUE(UrlLaunch("HTTP://www.example.net/"));
  EXPECT_TRUE(UrlLaunchW(u"https://www.example.net/\u00e9"));
  EXPECT_TRUE(UrlLaunchId(4));
  for (const char *refused : {"file:///etc/passwd", "javascript:alert(1)", "-help",
                              "httpx://a", "/usr/bin/xterm", "https:/a"}) {
    EXPECT_FALSE(UrlLaunch(refused)) << refused;
  }
  char page4[URL_CHARS];
  // Built by UrlGet, as the host of the address UrlLaunchId opened is not fixed.
  UrlGet(4, URL_CHARS, page4);
  // The exact list also shows that no refused address reached the opener, and that the space and
  // the capitals were passed on unchanged.
  EXPECT_EQ(s_opened, (std::vector<std::string>{"https://www.example.net/a b",
                                                "HTTP://www.example.net/",
                                                "https://www.example.net/\xc3\xa9", page4}));
  UrlSetOpenProc([](const char *) { return false; });
  EXPECT_FALSE(UrlLaunch("https://www.example.net/"));
  // Besides testing the missing opener, this leaves none installed for later tests.
  UrlSetOpenProc(nullptr);
  EXPECT_FALSE(UrlLaunch("https://www.example.net/"));
}

TEST(UrlDeathTest, Misuse) {
  UrlSetLanguage(0);
  char buffer[8];
  EXPECT_DEATH(UrlGet(URL_ID_NONE, 8, buffer), "urlId != URL_ID_NONE");
  // The patterns are regular expressions: this one stops before the message's parenthesis, and
  // those with square brackets escape them.
  EXPECT_DEATH(UrlGet(URL_IDS, 8, buffer), "urlId < arrsize");
  EXPECT_DEATH(UrlGetPage(1, "page", 8, buffer), "!pageName\\[0\\]");
  EXPECT_DEATH(UrlGetSearch(u"", 8, buffer), "searchText\\[0\\]");
  EXPECT_DEATH(UrlEncode(buffer, "a", 0), "chars");
  EXPECT_DEATH(UrlLaunch(""), "url\\[0\\]");
}

// The rows show that index 1 is left out unless DNS_NAME_INDEX asks for it, that other indexes,
// even -1, are written after the number, and that DNS_NAME_FQDN adds a final dot.
TEST(DnsName, BuildsServerNames) {
  struct Case {
    uint32_t base;
    const char16_t *prefix;
    uint32_t number;
    int32_t index;
    uint32_t flags;
    std::u16string name;  // before the base domain
    bool fqdn;
  } cases[] = {
      {0, u"Auth", 1, 1, 0, u"Auth1.", false},
      {0, u"Auth", 1, 1, DNS_NAME_FQDN | DNS_NAME_INDEX, u"Auth1.1.", true},
      {0, u"File", 12, 1, 0, u"File12.", false},
      {1, u"File", 3, 2, 0, u"File3.2.", false},
      {1, u"Auth", 1, -1, DNS_NAME_FQDN, u"Auth1.-1.", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.number);
    char16_t out[128];
    DnsNameBuild(c.base, c.prefix, c.number, c.index, 128, out, c.flags);
    char16_t domainOnly[128];
    DnsNameBuild(c.base, u"", 1, 1, 128, domainOnly, 0);  // "1." and the domain
    // An empty prefix with number 1 gives "1." and the domain, so skipping two characters leaves
    // the domain.
    std::u16string domain(domainOnly + 2);
    // An empty domain would let names without any domain pass the comparison below.
    ASSERT_FALSE(domain.empty());
    EXPECT_EQ(std::u16string(out), c.name + domain + (c.fqdn ? u"." : u""));
  }
  char16_t a[128], b[128];
  DnsNameBuild(0, u"X", 1, 1, 128, a, 0);
  DnsNameBuild(1, u"X", 1, 1, 128, b, 0);
  EXPECT_NE(std::u16string(a), std::u16string(b));  // two distinct domains
  // Room for five characters and the terminator, so the name is cut just before its first dot.
  char16_t cut[6];
  DnsNameBuild(0, u"Auth", 1, 1, 6, cut, 0);
  EXPECT_EQ(std::u16string(cut), u"Auth1");
  EXPECT_DEATH(DnsNameBuild(2, u"Auth", 1, 1, 128, a, 0), "dnsBase");
}

}  // namespace
