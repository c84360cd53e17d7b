#include "base/os/ospatch.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "testing/files.h"
#include "testing/python.h"
#include "testing/spawn.h"
#include "testing/wait.h"

// ---- Child programs ---------------------------------------------------------
// The test program copies itself into a scratch folder and runs there in a
// role named by YV_PATCH_ROLE, appending one line per process to the file
// YV_PATCH_LOG: its file name, what OsPatchFinish said and its arguments.

static const char NEW_MARK[] = "\n--new program image--\n";

// Read in blocks: the programs are megabytes, and a character at a time
// takes seconds in an unoptimised build under the sanitizers.
static std::vector<char> FileBytes(const char *path) {
  std::vector<char> bytes;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return bytes;
  char block[1 << 16];
  for (ssize_t n; (n = read(fd, block, sizeof(block))) > 0;)
    bytes.insert(bytes.end(), block, block + n);
  close(fd);
  return bytes;
}

static bool EndsWithMark(const std::vector<char> &bytes) {
  size_t n = sizeof(NEW_MARK) - 1;
  return bytes.size() >= n && !memcmp(bytes.data() + bytes.size() - n, NEW_MARK, n);
}

static void LogLine(const std::string &line) {
  int fd = open(getenv("YV_PATCH_LOG"), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  std::string text = line + "\n";
  if (fd >= 0) {
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
  }
}

static std::string Arguments(int argc, char **argv) {
  std::string args;
  for (int i = 1; i < argc; ++i)
    args += std::string("[") + argv[i] + "]";
  return args;
}

// Two programs that differ in every byte and in size.
static std::vector<char> LargeImage(int which) {
  std::vector<char> image(which ? (9u << 20) + 4321 : (6u << 20) + 17);
  char *p = image.data();
  for (size_t i = 0, n = image.size(); i < n; ++i)
    p[i] = (char)(which ? (i * 13 + 5) | 1 : (i * 13 + 5) & ~1);
  return image;
}

// Runs before the tests when the program is started as a child.
static int RunChild(int argc, char **argv) {
  std::string role = getenv("YV_PATCH_ROLE");
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  self[n < 0 ? 0 : n] = 0;
  std::string name = strrchr(self, '/') + 1;
  if (role == "launch") {
    // Starts the program named in YV_PATCH_TARGET with our own arguments.
    char16_t target[MAX_PATH];
    PathFromNative(target, getenv("YV_PATCH_TARGET"), MAX_PATH);
    bool image = getenv("YV_PATCH_IMAGE") != nullptr;
    LogLine(name + "|launch|" + Arguments(argc, argv));
    setenv("YV_PATCH_ROLE", "report", 1);
    return OsPatchLaunch(target, image) ? 0 : 3;
  }
  if (role == "hold") {
    // Runs until its standard input closes.
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
  }
  if (role == "copy") {
    // Copies two large programs in turn over YV_PATCH_TARGET until killed,
    // logging once the first copy is whole.
    char16_t target[MAX_PATH];
    PathFromNative(target, getenv("YV_PATCH_TARGET"), MAX_PATH);
    const std::vector<char> images[] = {LargeImage(0), LargeImage(1)};
    for (uint32_t round = 0;; ++round) {
      const std::vector<char> &image = images[round & 1];
      if (!OsPatch(target, image.data(), (uint32_t)image.size(), 0))
        return 3;
      if (!round)
        LogLine("copied");
    }
  }
  if (role == "report") {
    LogLine(name + "|report|" + Arguments(argc, argv));
    return 0;
  }
  // "patch": the start-up of a client that finds an update.
  bool finish = OsPatchFinish();
  std::vector<char> own = FileBytes(self);
  LogLine(name + (finish ? "|true|" : "|false|") + Arguments(argc, argv) +
          (EndsWithMark(own) ? "new" : "old"));
  if (!finish || EndsWithMark(own))
    return 0;
  std::vector<char> update = own;
  update.insert(update.end(), NEW_MARK, NEW_MARK + sizeof(NEW_MARK) - 1);
  OsPatchApply(update.data(), (uint32_t)update.size(), nullptr,
               getenv("YV_PATCH_IMAGE") != nullptr);
  // Held a little, so that the copy has to wait for this process to end.
  usleep(200 * 1000);
  return 0;
}

static int s_childResult = [] {
  if (!getenv("YV_PATCH_ROLE"))
    return 0;
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(f)), {});
  std::vector<std::string> words;
  for (size_t at = 0; at < raw.size();) {
    size_t end = raw.find('\0', at);
    words.push_back(raw.substr(at, end - at));
    at = end + 1;
  }
  std::vector<char *> argv;
  for (auto &w : words)
    argv.push_back(w.data());
  _exit(RunChild((int)argv.size(), argv.data()));
}();

class PatchChildren : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Native().empty());
    m_log = m_folder.Native("log");
    std::vector<char> self = FileBytes("/proc/self/exe");
    m_folder.Write("prog", std::string(self.begin(), self.end()), 0755);
  }

  // Runs the copy in the folder with role and args, and waits for it.
  void Run(const char *program, const char *role, std::vector<std::string> args,
           std::vector<std::string> env = {}) {
    std::string path = m_folder.Native(program);
    std::vector<std::string> words = {path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    env.push_back(std::string("YV_PATCH_ROLE=") + role);
    env.push_back("YV_PATCH_LOG=" + m_log);
    std::vector<std::string> all;
    for (char **e = environ; *e; ++e)
      all.push_back(*e);
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char *> envp;
    for (auto &e : all)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    int in, out;
    ASSERT_TRUE(SpawnPiped(path.c_str(), argv.data(), envp.data(), &pid, &in, &out));
    close(in);
    close(out);
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::vector<std::string> Lines() const {
    std::ifstream f(m_log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
      lines.push_back(line);
    return lines;
  }

  ScratchFolder m_folder;
  std::string m_log;
};

struct UpdateCase {
  bool image;
  std::vector<std::string> args;
  const char *passed;  // arguments of the copy
};
const UpdateCase UPDATE_CASES[] = {
    {false, {"-a", "two words", ""}, "[-a][two words][]"},
    {true, {"x"}, "[x][-image]"},
    {false, {}, ""},
};

// Each case runs three processes of this large program.
class PatchUpdate : public PatchChildren, public testing::WithParamInterface<size_t> {};

// The old program writes the new one beside itself, the copy puts itself in
// place and the new program starts with the same arguments and cleans up.
TEST_P(PatchUpdate, ReplacesTheProgramAndKeepsTheArguments) {
  {
    const UpdateCase &c = UPDATE_CASES[GetParam()];
    SCOPED_TRACE(c.passed);
    unlink(m_log.c_str());
    std::vector<char> old = FileBytes(m_folder.Native("prog").c_str());
    std::vector<std::string> env;
    if (c.image)
      env.push_back("YV_PATCH_IMAGE=1");
    Run("prog", "patch", c.args, env);
    // Three processes of a large test program: generous under a loaded machine.
    ASSERT_TRUE(WaitUntil([&] { return Lines().size() >= 3; }, 60000));
    ASSERT_TRUE(WaitUntil([&] { return m_folder.Exists("prog.tmp") &&
                                       m_folder.Read("prog.tmp").empty(); }, 20000));
    std::string args;
    for (auto &a : c.args)
      args += "[" + a + "]";
    std::vector<std::string> expected = {
        "prog|true|" + args + "old",
        "prog.tmp|false|" + std::string(c.passed) + "new",
        "prog|true|" + std::string(c.passed) + "new",
    };
    EXPECT_EQ(Lines(), expected);
    std::vector<char> now = FileBytes(m_folder.Native("prog").c_str());
    EXPECT_TRUE(EndsWithMark(now));
    EXPECT_EQ(now.size(), old.size() + sizeof(NEW_MARK) - 1);
    for (int i = 0; i < 100; ++i) {
      char name[16];
      snprintf(name, sizeof(name), "prog.%03d", i);
      EXPECT_FALSE(m_folder.Exists(name)) << name;
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, PatchUpdate, testing::Range<size_t>(0, std::size(UPDATE_CASES)));

// Every argument reaches the started program as the same word: no shell
// splits or expands them.
TEST_F(PatchChildren, LaunchPassesTheArgumentsAsTheyAre) {
  struct Case {
    std::vector<std::string> args;
    bool image;
    const char *reported;
  } cases[] = {
      {{}, false, ""},
      {{}, true, "[-image]"},
      {{"a b", "\"q\"", "$(x)", "'", "*"}, false, "[a b][\"q\"][$(x)]['][*]"},
  };
  std::vector<char> self = FileBytes("/proc/self/exe");
  m_folder.Write("other", std::string(self.begin(), self.end()), 0755);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reported);
    unlink(m_log.c_str());
    std::vector<std::string> env = {"YV_PATCH_TARGET=" + m_folder.Native("other")};
    if (c.image)
      env.push_back("YV_PATCH_IMAGE=1");
    Run("prog", "launch", c.args, env);
    ASSERT_TRUE(WaitUntil([&] { return Lines().size() >= 2; }, 30000));
    std::string args;
    for (auto &a : c.args)
      args += "[" + a + "]";
    std::vector<std::string> expected = {"prog|launch|" + args,
                                         "other|report|" + std::string(c.reported)};
    EXPECT_EQ(Lines(), expected);
  }
}

// A ".tmp" still running from an earlier patch is replaced; the running
// program keeps its own copy.
TEST_F(PatchChildren, RunningFileIsReplaced) {
  std::vector<char> self = FileBytes("/proc/self/exe");
  m_folder.Write("prog.tmp", std::string(self.begin(), self.end()), 0755);
  std::string path = m_folder.Native("prog.tmp");
  char *argv[] = {path.data(), nullptr};
  std::string role = "YV_PATCH_ROLE=hold", log = "YV_PATCH_LOG=" + m_log;
  char *envp[] = {role.data(), log.data(), nullptr};
  pid_t pid;
  int in, out;
  ASSERT_TRUE(SpawnPiped(path.c_str(), argv, envp, &pid, &in, &out));

  char16_t wide[MAX_PATH];
  PathFromNative(wide, path.c_str(), MAX_PATH);
  EXPECT_TRUE(OsPatch(wide, "new", 3, 0));
  EXPECT_EQ(m_folder.Read<std::string>("prog.tmp"), "new");
  EXPECT_NE(access(path.c_str(), X_OK), -1);
  std::vector<char> running = FileBytes(("/proc/" + std::to_string(pid) + "/exe").c_str());
  EXPECT_EQ(running.size(), self.size());

  close(in);
  close(out);
  int status;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A copy killed at any point leaves the whole old program or the whole new
// one under the program's name, never a mix or a cut-short file.
TEST_F(PatchChildren, KilledCopyLeavesAWholeProgram) {
  const std::vector<char> images[] = {LargeImage(0), LargeImage(1)};
  std::string target = m_folder.Native("target");
  for (uint32_t delayMs : {0u, 3u, 7u, 13u, 29u, 61u}) {
    SCOPED_TRACE(delayMs);
    unlink(m_log.c_str());
    std::string path = m_folder.Native("prog");
    char *argv[] = {path.data(), nullptr};
    std::string role = "YV_PATCH_ROLE=copy", log = "YV_PATCH_LOG=" + m_log,
                targetVar = "YV_PATCH_TARGET=" + target;
    char *envp[] = {role.data(), log.data(), targetVar.data(), nullptr};
    pid_t pid;
    int in, out;
    ASSERT_TRUE(SpawnPiped(path.c_str(), argv, envp, &pid, &in, &out));
    bool copied = WaitUntil([&] { return !Lines().empty(); }, 60000);
    usleep(delayMs * 1000);
    kill(pid, SIGKILL);
    int status;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    close(in);
    close(out);
    ASSERT_TRUE(copied);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;

    std::vector<char> now = FileBytes(target.c_str());
    EXPECT_TRUE(now == images[0] || now == images[1]) << now.size() << " bytes";
    EXPECT_NE(access(target.c_str(), X_OK), -1);
  }
}

// OsPatch leaves exactly the bytes given, shorter or longer than before.
TEST(OsPatch, FileHoldsExactlyTheBytes) {
  ScratchFolder folder;
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = (char)(i * 7);
  folder.Write("f", big, 0444);  // read-only: cleared first
  char16_t wide[MAX_PATH];
  PathFromNative(wide, folder.Native("f").c_str(), MAX_PATH);
  for (std::string bytes : {std::string("short"), big + "tail", std::string()}) {
    EXPECT_TRUE(OsPatch(wide, bytes.data(), (uint32_t)bytes.size(), 0));
    EXPECT_EQ(folder.Read<std::string>("f"), bytes);
  }
}
