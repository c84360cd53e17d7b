// Downloading 64 MiB of files from the scripted file server over loopback
// into a new archive, through the file client's whole path (dependency
// table, batched requests, windowed records with acknowledgements, check
// values, archive writes), beside a plain socket read of the same number of
// bytes from the same server program into a loose file. Both are timed by
// the wall clock from the request (or connect) to the last byte written;
// starting the server and finding it is left out.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/exeaddr.h"
#include "base/os/ospath.h"
#include "base/rtl/exe/archivefile.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "bench/ratio.h"
#include "net/filecli/filecli.h"
#include "testing/peers/peer.h"

namespace {

// Each download iteration opens a fresh archive, starts a scripted peer, saves the peer's port in
// a profile and waits for the client to connect, all with the timer paused. The timed part is a
// single FileCliRequest for all 64 base ids and the polling until it completes. Teardown runs from
// the client to the peer to the archive, again untimed. The socket benchmark has the same peer
// program stream TOTAL_BYTES and writes them to a loose file, and main compares the two.
constexpr uint32_t FILE_BYTES = 1 << 20;
constexpr uint32_t FILE_COUNT = 64;
// The cast widens before multiplying, so larger sizes or counts would not wrap at 32 bits.
constexpr uint64_t TOTAL_BYTES = (uint64_t)FILE_BYTES * FILE_COUNT;
constexpr uint32_t DEP_FILE_ID = 0x5000;
// File ids run from 0x10000 to 0x1003F and base ids from 0x3000 to 0x303F. The two ranges and
// DEP_FILE_ID must not overlap.
constexpr uint32_t FIRST_FILE_ID = 0x10000;
constexpr uint32_t FIRST_BASE_ID = 0x3000;

std::string TempPath(const char *name) {
  // An empty TMPDIR counts as unset. The process id keeps runs at the same time apart, but the
  // name repeats within one run.
  const char *dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name + std::to_string(getpid());
}

std::u16string ProgramPath(const std::string &native) {
  char16_t path[MAX_PATH];
  if (!PathFromNative(path, native.c_str(), MAX_PATH))
    abort();
  return path;
}

std::string TableHex() {
  // One zero word comes first, then three words per file: 1 + 3 * 64 = 193 words, or 1544 hex
  // digits.
  std::vector<uint32_t> words = {0};
  for (uint32_t i = 0; i < FILE_COUNT; ++i)
    words.insert(words.end(), {FIRST_FILE_ID + i, FIRST_BASE_ID + i, 0});
  static const char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t w : words) {
    for (int b = 0; b < 4; ++b) {
      // Bytes go out lowest first, so 0x3001 becomes "01300000".
      uint8_t byte = (uint8_t)(w >> (8 * b));
      hex += DIGITS[byte >> 4];
      hex += DIGITS[byte & 15];
    }
  }
  return hex;
}

// Polls about once a millisecond. The condition is tested before the deadline, so one that already
// holds returns true without sleeping. In the timed wait, the sleep can add about a millisecond to
// the result.
bool WaitFor(bool (*done)(), int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void BM_FileCliDownload(benchmark::State &state) {
  // The ids are written into the script in decimal, so the dependency file 0x5000 appears as
  // 20480, both as "dep" and as the key of its table.
  std::string script = R"({"steps": [{"op": "accept"}, {"op": "connect_bytes"},
      {"op": "hello", "dep": )" + std::to_string(DEP_FILE_ID) + R"(, "program": 24576},
      {"op": "serve", "requests": 5, "files": {")" + std::to_string(DEP_FILE_ID) + R"(": ")" +
                       TableHex() + R"("}, "generate": {"first": )" + std::to_string(FIRST_FILE_ID) +
                       R"(, "count": )" + std::to_string(FILE_COUNT) + R"(, "bytes": )" +
                       std::to_string(FILE_BYTES) + R"(}}, {"op": "expect_close"}]})";
  std::vector<uint32_t> baseIds;
  for (uint32_t i = 0; i < FILE_COUNT; ++i)
    baseIds.push_back(FIRST_BASE_ID + i);
  NetAddress local;
  AddrFromString(&local, u"127.0.0.1", 1);
  for (uint32_t n = 1; n <= 12; ++n) {
    char16_t name[128];
    DnsNameBuild(DNS_BASE_NETWORK, u"File", n, (int32_t)ProductGetProgramId(), 128, name, 0);
    // All twelve built names map to loopback, and the map is filled before any client starts.
    AddrHostMapAdd(name, &local);
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = TempPath("yvbench-filecli-");
    // The path is the same in each iteration, so a leftover file would otherwise be opened again
    // with its old contents.
    unlink(path.c_str());
    std::u16string archivePath = ProgramPath(path);
    uint32_t error = 0;
    HArchive handle = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    CArchiveFile *archive =
        ExeArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ScriptedPeer peer;
    if (!handle || !archive || !peer.Start("filepeer.py", script, false)) {
      state.SkipWithError("no archive or no scripted server");
      break;
    }
    FileSetDefaultArchive(handle);
    HProfile profile = ProfileCreate();
    // The port is known only once the peer has started, so the profile is rebuilt each time and
    // saved before FileCliStart.
    ProfileSetUnsigned(profile, u"File", u"ClientPort", (uint32_t)peer.Port(), 0);
    char16_t idPath[FILE_ID_PATH_CHARS];
    FileIdToPath(1, idPath);
    ProfileSave(profile, idPath);
    HandleClose(profile);
    FileCliStart(archive, 0);
    bool connected = WaitFor([] {
      uint32_t program;
      return FileCliGetProgramFile(&program) == FILECLI_STATE_COMPLETE;
    }, 20);
    state.ResumeTiming();

    uint32_t seq = connected ? FileCliRequest(baseIds.data(), FILE_COUNT, 2) : 0;
    // WaitFor takes a plain function pointer, so its lambda can't capture. A static carries the
    // sequence number in instead.
    static uint32_t s_seq;
    s_seq = seq;
    bool done = connected && WaitFor([] { return FileCliGetState(s_seq) == FILECLI_STATE_COMPLETE; }, 120);

    state.PauseTiming();
    // The client stops first because the script's last step expects the connection to close, and
    // because the archive it was given is released just below.
    FileCliStop();
    std::vector<std::string> lines;
    peer.Finish(&lines);
    ExeArchiveRelease(archive);
    HandleClose(handle);
    unlink(path.c_str());
    // The timer has to be running again when the loop asks for its next iteration, and for the
    // PauseTiming at its top.
    state.ResumeTiming();
    if (!done) {
      for (const std::string &line : lines)
        fprintf(stderr, "%s\n", line.substr(0, 200).c_str());
      state.SkipWithError("the download did not finish");
      break;
    }
  }
  AddrHostMapClear();
  state.SetBytesProcessed((int64_t)(state.iterations() * TOTAL_BYTES));
}
// Wall time is needed because this thread mostly sleeps in WaitFor, so its CPU time would miss
// most of the transfer.
BENCHMARK(BM_FileCliDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SocketReadToFile(benchmark::State &state) {
  std::string script = R"({"steps": [{"op": "stream", "bytes": )" + std::to_string(TOTAL_BYTES) + "}]}";
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = TempPath("yvbench-socket-");
    ScriptedPeer peer;
    if (!peer.Start("filepeer.py", script, false)) {
      state.SkipWithError("no scripted server");
      break;
    }
    state.ResumeTiming();

    int out = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)peer.Port());
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint64_t got = 0;
    if (connect(s, (sockaddr *)&addr, sizeof(addr)) == 0) {
      // Ends when the peer closes (0) or on an error (-1). A short write breaks out before got is
      // advanced.
      for (ssize_t n; (n = recv(s, buffer.data(), buffer.size(), 0)) > 0; got += (uint64_t)n) {
        if (write(out, buffer.data(), (size_t)n) != n)
          break;
      }
    }
    close(s);
    close(out);

    state.PauseTiming();
    std::vector<std::string> lines;
    peer.Finish(&lines);
    unlink(path.c_str());
    state.ResumeTiming();
    // One test covers a failed connect, a broken stream and a short write, since each leaves got
    // below the total.
    if (got != TOTAL_BYTES) {
      state.SkipWithError("short read");
      break;
    }
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * TOTAL_BYTES));
}
BENCHMARK(BM_SocketReadToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_FileCliDownload", "BM_SocketReadToFile"}});
}
