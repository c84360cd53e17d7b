// A process killed at any moment while it writes and commits must leave an
// archive that opens at the last commit it finished, or at the one it was
// making, holding exactly what that commit held.
//
// The test binary runs itself as the writer: a child that works on a real
// file until it is killed with SIGKILL, and logs each commit it starts (with
// the contents the commit takes up) and each one that became durable.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/rtl/exe/archivemgr.h"
#include "base/rtl/exe/archivemgr_internal.h"
#include "base/rtl/exe/testdisk_test.h"
#include "testing/files.h"
#include "testing/wait.h"

extern char **environ;

namespace {

const char CHILD_ENV[] = "YV_ARCHIVE_KILL_CHILD";

// The owner of the archive in the child: a real file, its asynchronous
// operations queued and run in order, a few at a time, between changes.
struct FileDisk {
  struct Op {
    uint32_t code;
    uint64_t offset;
    void *buffer;  // reads: the manager's buffer
    Bytes data;    // writes: our copy; reads: as long as the read
  };
  int fd = -1;
  std::deque<Op> queue;
  CArchiveMgr *mgr = nullptr;
};

FileDisk *Disk(void *owner) {
  return static_cast<FileDisk *>(owner);
}

bool PreadAll(int fd, uint64_t offset, void *buffer, uint32_t bytes) {
  return pread(fd, buffer, bytes, (off_t)offset) == (ssize_t)bytes;
}

bool PwriteAll(int fd, uint64_t offset, const void *data, uint32_t bytes) {
  return pwrite(fd, data, bytes, (off_t)offset) == (ssize_t)bytes;
}

const ArchiveMgrCallbacks FILE_CALLBACKS = {
    [](void *owner) { Disk(owner)->queue.push_back({NOTIFY_FILE_FLUSH, 0, nullptr, {}}); },
    [](void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
      Disk(owner)->queue.push_back({NOTIFY_FILE_READ, offset, buffer, Bytes(bytes)});
    },
    [](void *owner, uint64_t offset, void *buffer, uint32_t bytes) {
      return PreadAll(Disk(owner)->fd, offset, buffer, bytes);
    },
    [](void *owner) { Disk(owner)->queue.push_back({NOTIFY_FILE_MARKER, 0, nullptr, {}}); },
    [](void *owner, uint64_t offset, const void *data, uint32_t bytes) {
      const uint8_t *p = static_cast<const uint8_t *>(data);
      Disk(owner)->queue.push_back({NOTIFY_FILE_WRITE, offset, nullptr, Bytes(p, p + bytes)});
    },
    [](void *owner, uint64_t offset, const void *data, uint32_t bytes) {
      return PwriteAll(Disk(owner)->fd, offset, data, bytes);
    },
};

std::string OneLine(std::string text) {
  for (char &c : text) {
    if (c == '\n')
      c = ';';
  }
  return text;
}

// The writer: random changes, each commit logged as it starts and once it
// is durable. A killed process loses nothing it handed to the kernel, so a
// plain write of each log line is as durable here as the archive's flushes.
class Writer {
public:
  Writer(const std::string &dir, uint32_t seed) : m_rng(seed) {
    m_log = open((dir + "/log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    m_disk.fd = open((dir + "/archive").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  }

  bool Run(std::chrono::steady_clock::time_point deadline) {
    off_t size = lseek(m_disk.fd, 0, SEEK_END);
    EArchiveOpen result;
    m_disk.mgr = ArchiveMgrOpen((uint64_t)size, true, &FILE_CALLBACKS, nullptr, &m_disk, &result);
    if (!m_disk.mgr || m_log < 0)
      return false;
    ReadModel();
    Observe();
    if (m_disk.mgr->m_writeState == STATE_READY)
      Log("done " + std::to_string(m_disk.mgr->descriptor.generation));
    while (std::chrono::steady_clock::now() < deadline) {
      RandomChange();
      for (uint32_t n = m_rng() % 10; n && !m_disk.queue.empty(); --n)
        Step();
    }
    return true;
  }

private:
  void Log(const std::string &line) {
    std::string text = line + "\n";
    EXPECT_EQ(write(m_log, text.data(), text.size()), (ssize_t)text.size());
  }

  // A commit that started since the last look takes up the model as it is.
  void Observe() {
    if (m_reading)
      return;
    uint32_t generation = m_disk.mgr->descriptor.generation;
    if (generation != m_generation)
      Log("begin " + std::to_string(generation) + " " + OneLine(Describe(m_model)));
    m_generation = generation;
  }

  void Step() {
    FileDisk::Op op = std::move(m_disk.queue.front());
    m_disk.queue.pop_front();
    if (op.code == NOTIFY_FILE_READ) {
      EXPECT_TRUE(PreadAll(m_disk.fd, op.offset, op.buffer, (uint32_t)op.data.size()));
    } else if (op.code == NOTIFY_FILE_WRITE) {
      EXPECT_TRUE(PwriteAll(m_disk.fd, op.offset, op.data.data(), (uint32_t)op.data.size()));
    } else if (op.code == NOTIFY_FILE_FLUSH) {
      EXPECT_EQ(fdatasync(m_disk.fd), 0);
    }
    uint32_t state = m_disk.mgr->m_writeState, generation = m_disk.mgr->descriptor.generation;
    ArchiveMgrNotify(m_disk.mgr, op.code);
    if (state == STATE_HEADER_WRITTEN && m_disk.mgr->m_writeState != STATE_HEADER_WRITTEN && !m_reading)
      Log("done " + std::to_string(generation));
    Observe();
  }

  void RunQueue() {
    while (!m_disk.queue.empty())
      Step();
  }

  // Nothing is logged before the model is whole: the parent starts killing
  // only after the first line.
  void ReadModel() {
    m_reading = true;
    CArchiveMgr *mgr = m_disk.mgr;
    for (uint32_t r = 0; r < mgr->records.Count(); ++r) {
      ArchiveDirRecord rec = mgr->records[r];
      if (rec.fileId == FILE_ID_UNUSED || (int32_t)rec.mftIndex <= 0)
        continue;
      for (uint32_t e = rec.mftIndex; e; e = mgr->m_entryArray[e].nextStream) {
        uint32_t stream = mgr->m_entryArray[e].stream, size, extra;
        uint32_t id = ArchiveMgrOpenStream(mgr, rec.fileId, stream, &size, &extra);
        Bytes data(size);
        ArchiveMgrReadStream(mgr, id, data.data());
        RunQueue();
        m_model[rec.fileId][stream] = data;
      }
    }
    m_reading = false;
  }

  uint32_t RandomId() {
    uint32_t id = 1 + m_rng() % 12;
    return m_rng() % 8 ? id : id | 0x80000000u;
  }

  void RandomChange() {
    CArchiveMgr *mgr = m_disk.mgr;
    uint32_t r = m_rng() % 100;
    if (r < 60) {
      uint32_t id = RandomId();
      const uint32_t streams[] = {0, 0, 1, 255};
      uint32_t stream = streams[m_rng() % 4];
      const uint32_t limits[] = {1, 700, 5000, 60000};
      uint32_t size = m_rng() % limits[m_rng() % 4];
      Bytes data = MakeData(m_rng(), size);
      // Every id naming the file sees the new stream.
      std::vector<uint32_t> names = Names(id);
      ArchiveMgrWriteStream(mgr, id, stream, data.data(), size, 0);
      if (names.empty())
        names.push_back(id);
      for (uint32_t name : names)
        m_model[name][stream] = data;
    } else if (r < 75) {
      uint32_t link = RandomId(), existing = RandomId();
      bool known = m_model.count(existing) != 0;
      EXPECT_EQ(ArchiveMgrLink(mgr, link, existing), known);
      if (known && link != existing) {
        m_model.erase(link);
        m_model[link] = m_model[existing];
      }
    } else if (r < 90) {
      uint32_t id = RandomId();
      EXPECT_EQ(ArchiveMgrDelete(mgr, id), m_model.count(id) != 0);
      m_model.erase(id);
    } else {
      ArchiveMgrSetAutoCommit(mgr, m_rng() % 5 != 0);
    }
    Observe();
  }

  // The ids naming the same file as id (id included), as the manager
  // knows them.
  std::vector<uint32_t> Names(uint32_t id) {
    std::vector<uint32_t> names;
    uint32_t index = 0;
    CArchiveMgr *mgr = m_disk.mgr;
    for (uint32_t r = 0; r < mgr->records.Count(); ++r) {
      if (mgr->records[r].fileId == id)
        index = mgr->records[r].mftIndex;
    }
    if (!index)
      return names;
    for (uint32_t r = 0; r < mgr->records.Count(); ++r) {
      if (mgr->records[r].fileId != FILE_ID_UNUSED && mgr->records[r].mftIndex == index)
        names.push_back(mgr->records[r].fileId);
    }
    return names;
  }

  std::mt19937 m_rng;
  int m_log = -1;
  FileDisk m_disk;
  Contents m_model;  // every id with its streams; linked ids hold copies
  uint32_t m_generation = 0;
  bool m_reading = false;
};

// Runs only as the child the tests below start.
TEST(ArchiveKill, DISABLED_Writer) {
  const char *arg = getenv(CHILD_ENV);
  ASSERT_TRUE(arg);
  std::istringstream in(arg);
  std::string dir;
  uint32_t seed;
  in >> dir >> seed;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A child nobody kills ends by itself.
  Writer writer(dir, seed);
  if (!writer.Run(std::chrono::steady_clock::now() + std::chrono::seconds(20)))
    _exit(3);
}

std::string SelfPath() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return length > 0 ? std::string(path, (size_t)length) : "";
}

pid_t StartWriter(const std::string &dir, uint32_t seed) {
  std::string self = SelfPath(), filter = "--gtest_filter=ArchiveKill.DISABLED_Writer";
  std::string env = std::string(CHILD_ENV) + "=" + dir + " " + std::to_string(seed);
  std::vector<char *> envp;
  for (char **e = environ; *e; ++e)
    envp.push_back(*e);
  envp.push_back(env.data());
  envp.push_back(nullptr);
  const char *argv[] = {self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, (char **)argv, envp.data()))
    return 0;
  return pid;
}

Bytes ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole lines of a file; the kill may have cut the last one short.
std::vector<std::string> ReadLines(const std::string &path) {
  Bytes bytes = ReadFile(path);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      lines.emplace_back((const char *)bytes.data() + start, i - start);
      start = i + 1;
    }
  }
  return lines;
}

// What one life of the writer logged.
struct Journal {
  std::map<uint32_t, std::string> begun;  // generation -> contents
  uint32_t lastDone = 0;
  bool anyDone = false;
  std::string first;  // contents of the first commit seen: the archive as opened

  explicit Journal(const std::vector<std::string> &lines) {
    for (const std::string &line : lines) {
      std::istringstream in(line);
      std::string word;
      uint32_t generation;
      in >> word >> generation;
      if (word == "begin") {
        std::string contents = line.substr(line.find(' ', 6) + 1);
        if (begun.empty())
          first = contents;
        begun[generation] = contents;
      } else if (word == "done") {
        lastDone = generation;
        anyDone = true;
      }
    }
  }
};

TEST(ArchiveKill, KilledWriterLeavesTheLastCommitOrTheOneInFlight) {
  ScratchFolder dir;
  ASSERT_FALSE(dir.Native().empty());
  std::mt19937 rng(std::random_device{}());
  uint32_t seed = rng();
  SCOPED_TRACE("seed " + std::to_string(seed));
  uint32_t generation = 0;  // as the last check found it
  std::string contents;
  uint32_t inFlight = 0;
  for (uint32_t life = 0; life < 20; ++life) {
    SCOPED_TRACE("life " + std::to_string(life));
    std::string log = dir.Native() + "/log";
    unlink(log.c_str());
    pid_t pid = StartWriter(dir.Native(), seed + life);
    ASSERT_GT(pid, 0);
    // The first life must have made its archive: killing it while it creates
    // one leaves a file with nothing committed, which is no archive yet.
    auto ready = [&] {
      Journal journal(ReadLines(log));
      return life ? !journal.begun.empty() : journal.anyDone;
    };
    WaitUntil(ready, 20000);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;

    Journal journal(ReadLines(log));
    ASSERT_FALSE(journal.begun.empty());
    if (life) {
      EXPECT_EQ(journal.first, contents) << "the writer opened other contents than the check saw";
      if (!journal.anyDone) {
        journal.lastDone = generation;
        journal.begun.emplace(generation, contents);
      }
    }

    TestDisk after(ReadFile(dir.Native() + "/archive"));
    ASSERT_TRUE(after.Open(false)) << "open result " << after.openResult;
    uint32_t found = after.mgr->descriptor.generation;
    ASSERT_TRUE(found == journal.lastDone || found == journal.lastDone + 1)
        << "generation " << found << ", last durable " << journal.lastDone;
    ASSERT_TRUE(journal.begun.count(found)) << "generation " << found << " was never begun";
    contents = OneLine(Describe(ReadContents(&after)));
    ASSERT_EQ(contents, journal.begun[found]) << "generation " << found;
    inFlight += found != journal.lastDone;
    generation = found;
  }
  // Not a requirement, only how often the kills met a commit in flight.
  RecordProperty("in_flight", (int)inFlight);
}

}  // namespace
