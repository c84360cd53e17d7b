/*
 * Runs WinOpenUrl, directly and through UrlLaunch, against a shell script named xdg-open that is
 * put first on the PATH. The script writes the number of its arguments and then the arguments to a
 * file, which Args() waits for and returns, so a test can compare exactly what the spawned process
 * received. The PATH belongs to the whole process, so the old one is put back after each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/services/url.h"
#include "platform/win/win.h"
#include "testing/wait.h"

namespace {

// A stand-in xdg-open on the PATH that records its arguments.
class FakeOpener : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "yvurlXXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data()));
    m_dir = pattern;
    std::string script = m_dir + "/xdg-open";
    // The record is written under another name and then renamed, so the file Args() waits for is
    // complete as soon as it exists.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << m_dir
                          << "/args.tmp\"\nmv \"" << m_dir << "/args.tmp\" \"" << m_dir
                          << "/args\"\n";
    chmod(script.c_str(), 0755);
    m_oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", m_oldPath.c_str(), 1);
    EXPECT_EQ(system(("rm -rf '" + m_dir + "'").c_str()), 0);
  }
  std::string Args() {
    std::string path = m_dir + "/args";
    WaitUntil([&] { return access(path.c_str(), F_OK) == 0; });
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }
  std::string m_dir, m_oldPath;
};

TEST_F(FakeOpener, AddressReachesTheOpenerAsOneArgument) {
  // Shell syntax in the address stays text.
  std::string url = "https://h.example.net/a b;$(touch " + m_dir + "/pwned)`id`'\"&c=1|x";
  EXPECT_TRUE(UrlLaunch(url.c_str()));  // through the opener installed at start-up
  EXPECT_EQ(Args(), "1\n" + url + "\n");
  EXPECT_NE(access((m_dir + "/pwned").c_str(), F_OK), 0);
}

TEST_F(FakeOpener, OnlyWebAddressesAreOpened) {
  // These are refused before anything is spawned, so the record read below can only come from the
  // upper-case address, whose scheme is compared without regard to case.
  for (const char *url : {"file:///etc/passwd", "-h", "mailto:a@example.net", ""})
    EXPECT_FALSE(WinOpenUrl(url)) << url;
  EXPECT_FALSE(WinOpenUrl(nullptr));
  EXPECT_FALSE(UrlLaunch("file:///etc/passwd"));
  EXPECT_TRUE(WinOpenUrl("HTTP://example.net/"));
  EXPECT_EQ(Args(), "1\nHTTP://example.net/\n");
}

TEST(WinOpenUrl, MissingOpenerFails) {
  const char *old = getenv("PATH");
  // Copied, because setenv may invalidate the string that getenv returned.
  std::string saved = old ? old : "";
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(WinOpenUrl("https://example.net/"));
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
