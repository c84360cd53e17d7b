/*
 * Gives tests several ways to run a Python script and get its output as lines, plus hex
 * conversion. Run starts a new interpreter on temporary files; PythonRun calls it directly, and
 * PythonRunOnce keeps its successful results in a map. PythonRunShared instead exchanges
 * length-prefixed requests and answers with one long-lived child over two pipes. Failed runs are
 * reported to GoogleTest as non-fatal failures, so the caller goes on with whatever lines it got.
 */
#include "testing/python.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

bool PythonAvailable() {
  return access(PYTHON, X_OK) == 0;
}

namespace {

// Runs the script; false (with the test failed) when it could not run or
// did not end well.
bool Run(const std::string &script, const std::string &input, std::vector<std::string> &lines) {
  std::string dir = testing::TempDir() + "pyXXXXXX";
  // mkdtemp fills in the X's in place, so it needs a writable, zero-terminated copy.
  std::vector<char> tmpl(dir.begin(), dir.end());
  tmpl.push_back(0);
  if (!mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "mkdtemp " << dir;
    return false;
  }
  dir = tmpl.data();
  std::string scriptPath = dir + "/s.py", inputPath = dir + "/in";
  FILE *f = fopen(scriptPath.c_str(), "w");
  fwrite(script.data(), 1, script.size(), f);
  fclose(f);
  f = fopen(inputPath.c_str(), "w");
  fwrite(input.data(), 1, input.size(), f);
  fclose(f);
  std::string cmd = std::string(PYTHON) + " " + scriptPath + " < " + inputPath;
  FILE *p = popen(cmd.c_str(), "r");
  std::string line;
  for (int c; p && (c = fgetc(p)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += (char)c;
    }
  }
  if (!line.empty())
    lines.push_back(line);
  // pclose returns the wait status, which is 0 only for a command that exited with 0. EXPECT_TRUE
  // does not return, so the files are removed after a failure too.
  bool ok = p && pclose(p) == 0;
  EXPECT_TRUE(ok) << "python failed: " << scriptPath;
  remove(scriptPath.c_str());
  remove(inputPath.c_str());
  rmdir(dir.c_str());
  return ok;
}

}  // namespace

namespace {

// Each request is "<folder bytes> <script bytes> <input bytes>\n", the
// caller's current folder, the script, the input; each answer
// "<ok> <output bytes>\n" and the output.
const char *SHARED_LOOP = R"(
import io, os, sys, traceback
requests, answers = sys.stdin.buffer, sys.stdout.buffer
while True:
    head = requests.readline()
    if not head:
        break
    folder_bytes, script_bytes, input_bytes = map(int, head.split())
    os.chdir(requests.read(folder_bytes).decode())
    script = requests.read(script_bytes).decode()
    data = requests.read(input_bytes)
    out = io.BytesIO()
    sys.stdin = io.TextIOWrapper(io.BytesIO(data), encoding='utf-8')
    sys.stdout = io.TextIOWrapper(out, encoding='utf-8', write_through=True)
    ok = 1
    try:
        exec(compile(script, 'script.py', 'exec'), {'__name__': '__main__'})
    except SystemExit as e:
        ok = int(e.code in (None, 0))
    except BaseException:
        traceback.print_exc()
        ok = 0
    sys.stdout.flush()
    text = out.getvalue()
    sys.stdin, sys.stdout = sys.__stdin__, sys.__stdout__
    answers.write(b'%d %d\n' % (ok, len(text)) + text)
    answers.flush()
)";

// Holds the interpreter and the process that forked it. A child of 0 means none is running; Stop
// restores that state and may be called again.
struct SharedInterpreter {
  pid_t owner = 0, child = 0;
  FILE *requests = nullptr, *answers = nullptr;

  ~SharedInterpreter() { Stop(); }
  // Closing requests ends the child's loop, as its readline then returns nothing, and closing
  // answers keeps it from blocking on output nobody reads. Both come before waitpid, which works
  // only in the process that forked the child.
  void Stop() {
    if (requests)
      fclose(requests);
    if (answers)
      fclose(answers);
    if (child && owner == getpid())
      waitpid(child, nullptr, 0);
    requests = answers = nullptr;
    child = 0;
  }
  bool Start() {
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other programs the tests start, where a copy of the
    // write end would hold back the interpreter's end of file. The dup2 copies on 0 and 1 do not
    // carry the flag, so they survive execl.
    if (pipe2(in, O_CLOEXEC))
      return false;
    if (pipe2(out, O_CLOEXEC)) {
      close(in[0]);
      close(in[1]);
      return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl(PYTHON, PYTHON, "-c", SHARED_LOOP, (char *)nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
      close(in[1]);
      close(out[0]);
      return false;
    }
    owner = getpid();
    child = pid;
    requests = fdopen(in[1], "w");
    answers = fdopen(out[0], "r");
    return requests && answers;
  }
};

}  // namespace

std::vector<std::string> PythonRunShared(const std::string &script, const std::string &input) {
  static std::mutex lock;
  static SharedInterpreter python;
  std::lock_guard<std::mutex> hold(lock);
  std::vector<std::string> lines;
  // A forked child (a death test) starts an interpreter of its own.
  if (python.child && python.owner != getpid()) {
    // The inherited streams are dropped without fclose, which would flush any buffered bytes into
    // the parent's interpreter.
    python.requests = python.answers = nullptr;
    python.child = 0;
  }
  if (!python.child && !python.Start()) {
    python.Stop();
    ADD_FAILURE() << "no interpreter for the scripts";
    return lines;
  }
  char folder[4096];
  if (!getcwd(folder, sizeof folder)) {
    ADD_FAILURE() << "no current folder";
    return lines;
  }
  // An interpreter that has ended leaves a broken pipe: the write fails,
  // and the signal it raises is taken here rather than ending the program.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  // With folder /tmp, script print(1) and no input, this sends "4 8 0", a newline, then /tmp and
  // print(1) back to back. The answer is "1 2", a newline, and two bytes: the digit 1 and its
  // newline.
  fprintf(python.requests, "%zu %zu %zu\n%s", strlen(folder), script.size(), input.size(),
          folder);
  fwrite(script.data(), 1, script.size(), python.requests);
  fwrite(input.data(), 1, input.size(), python.requests);
  bool written = fflush(python.requests) == 0 && !ferror(python.requests);
  if (!written) {
    python.Stop();  // closing flushes what is left: still under the mask
    struct timespec none = {0, 0};
    // The zero timeout takes a pending SIGPIPE without waiting for one; left pending, it would be
    // delivered once the old mask is back.
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  int ok = 0;
  size_t bytes = 0;
  // The written test comes first because Stop has already cleared answers after a failed write.
  // The newline is read by fgetc, since whitespace in the scanf format would also swallow blank
  // lines at the start of the output.
  if (!written || fscanf(python.answers, "%d %zu", &ok, &bytes) != 2 ||
      fgetc(python.answers) != '\n') {
    python.Stop();
    ADD_FAILURE() << "the interpreter for the scripts ended";
    return lines;
  }
  std::string text(bytes, '\0');
  if (fread(text.data(), 1, bytes, python.answers) != bytes) {
    python.Stop();
    ADD_FAILURE() << "the interpreter for the scripts ended";
    return lines;
  }
  EXPECT_TRUE(ok) << "python failed:\n" << script;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty())
    lines.push_back(line);
  return lines;
}

std::vector<std::string> PythonRun(const std::string &script, const std::string &input) {
  std::vector<std::string> lines;
  Run(script, input, lines);
  return lines;
}

std::vector<std::string> PythonRunOnce(const std::string &script, const std::string &input) {
  static std::mutex lock;
  static std::map<std::pair<std::string, std::string>, std::vector<std::string>> done;
  std::pair<std::string, std::string> key(script, input);
  {
    std::lock_guard<std::mutex> hold(lock);
    auto found = done.find(key);
    if (found != done.end())
      return found->second;
  }
  std::vector<std::string> lines;
  if (!Run(script, input, lines))
    return lines;
  // The lock was free while the script ran, so another thread may have stored the same key
  // meanwhile; emplace then keeps that entry.
  std::lock_guard<std::mutex> hold(lock);
  done.emplace(std::move(key), lines);
  return lines;
}

std::string HexBytes(const void *data, size_t bytes) {
  static const char digits[] = "0123456789abcdef";
  const uint8_t *p = static_cast<const uint8_t *>(data);
  std::string s;
  s.reserve(bytes * 2);
  for (size_t k = 0; k < bytes; ++k) {
    s += digits[p[k] >> 4];
    s += digits[p[k] & 15];
  }
  return s;
}

// Turns "0aff" into 10 and 255. An odd last digit is ignored, so "abc" gives the single byte 171,
// and stoul throws on a pair such as "zz".
std::vector<uint8_t> FromHex(const std::string &hex) {
  std::vector<uint8_t> out;
  for (size_t k = 0; k + 1 < hex.size(); k += 2)
    out.push_back((uint8_t)std::stoul(hex.substr(k, 2), nullptr, 16));
  return out;
}
