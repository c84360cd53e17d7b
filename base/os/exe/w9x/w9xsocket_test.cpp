/*
 * Tests the IoSocket calls over real loopback TCP connections. The far end is usually a Python
 * process that takes one command line at a time over pipes and answers each with one line; the
 * near end is an Owner, passed as the connect parameter. Notifications arrive on the socket
 * thread, where OwnerNotify appends an Event under the owner's mutex, while the test thread waits
 * for a number of events and then checks copies of them. Outside the death test, a connected
 * socket is followed to its disconnect notification before it is deleted and its Owner goes out of
 * scope.
 */
#include "base/os/exe/exesock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exesock_internal.h"
#include "testing/python.h"
#include "testing/socket.h"
#include "testing/spawn.h"

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// The scripted peer (testing/peers/sock_peer.py), driven over its standard
// input and output.

std::string FindPeerScript() {
  char path[4096];
  // readlink writes no terminating zero, so the returned length bounds the string built from the
  // buffer.
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0)
    return "";
  std::string dir(path, (size_t)length);
  // The first pass drops the program's own name, later ones a folder each. For /a/b/test the
  // script is looked for below /a/b, then /a, then the root, where dir is empty and the loop ends.
  while (dir.size() > 1) {
    dir = dir.substr(0, dir.rfind('/'));
    std::string script = dir + "/testing/peers/sock_peer.py";
    if (access(script.c_str(), R_OK) == 0)
      return script;
  }
  return "";
}

// Owns the child process and both pipe ends. If a step of the start fails, the port stays 0, which
// is how the fixture notices it.
class Peer {
public:
  Peer() {
    std::string script = FindPeerScript();
    if (script.empty())
      return;
    const char *argv[] = {"/usr/bin/python3", script.c_str(), nullptr};
    if (!SpawnPiped(argv[0], (char **)argv, nullptr, &m_pid, &m_in, &m_out))
      return;
    // The script speaks first, without being asked: "port 4000" gives 4000 from the fifth
    // character on. This line must be read before any command, or it would be taken for that
    // command's answer.
    std::string first = ReadLine();
    if (first.rfind("port ", 0) == 0)
      m_port = (uint16_t)std::stoi(first.substr(5));
  }

  ~Peer() {
    // A pid of 0 means no child, and kill with 0 would signal the test's own process group.
    if (m_pid) {
      Command("quit");
      // The kill follows whether or not "quit" was answered, so that waitpid cannot block on a
      // child that hangs.
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_in >= 0)
      close(m_in);
    if (m_out >= 0)
      close(m_out);
  }

  uint16_t Port() const { return m_port; }

  // Requests and answers go in lockstep: one line out, one line back. Failures come back as text
  // too, so they show up in the comparison of the calling test.
  std::string Command(const std::string &line) {
    std::string text = line + "\n";
    if (write(m_in, text.data(), text.size()) != (ssize_t)text.size())
      return "write failed";
    return ReadLine();
  }

private:
  // Takes one line out of m_buffered and reads more only while no newline is there. Bytes after
  // the newline stay for the next call.
  std::string ReadLine() {
    std::string line;
    for (;;) {
      size_t end = m_buffered.find('\n');
      if (end != std::string::npos) {
        line = m_buffered.substr(0, end);
        m_buffered.erase(0, end + 1);
        return line;
      }
      pollfd p = {m_out, POLLIN, 0};
      // The 20 seconds apply to each wait for more bytes, not to the whole line, so a long answer
      // may take longer in total.
      if (poll(&p, 1, 20000) <= 0)
        return "no answer";
      char chunk[65536];
      ssize_t got = read(m_out, chunk, sizeof(chunk));
      if (got <= 0)
        return "peer ended";
      m_buffered.append(chunk, (size_t)got);
    }
  }

  pid_t m_pid = 0;
  int m_in = -1;
  int m_out = -1;
  uint16_t m_port = 0;
  std::string m_buffered;
};

std::string Hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // The bytes are taken as unsigned because a negative char would give a negative index into the
  // digits. "hello" becomes 68656c6c6f.
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

// A listener that never accepts: its queue holds one connection and every
// later connect stays pending.
struct FullListener : LoopbackSocket {
  FullListener() : LoopbackSocket(true, 0) {}
};

// ---------------------------------------------------------------------------
// An owner that records what its notify procedure sees.

struct Event {
  uint32_t code;
  IoSocket *socket;
  void *param;
  std::string data;
  NetAddress local;
  NetAddress peer;
  uint8_t firstByte;
  std::string thread;
};

struct Owner {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
  // Set by the notify procedure before it records the connected event, so a test may read it once
  // WaitFor(1) has succeeded.
  IoSocket *socket = nullptr;
  // Behaviour of the notify procedure.
  uint32_t connectResult = 1;
  // Returned for read notifications only. The tests set both results before connecting, since the
  // notify procedure reads them without the mutex.
  uint32_t readResult = 1;
  uint32_t consume = ~0u;  // bytes to use of each read; ~0u takes all
  std::string sendOnConnect;

  // Waits for at least count events and returns at once if they are already there. It does not
  // show that no further ones came; tests that need an exact number compare the size of Codes() as
  // well.
  bool WaitFor(size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return events.size() >= count; });
  }

  std::vector<uint32_t> Codes() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<uint32_t> codes;
    for (const Event &event : events)
      codes.push_back(event.code);
    return codes;
  }

  // Returns a copy, because a reference could dangle when the socket thread appends and the vector
  // grows. An index past the end throws.
  Event At(size_t index) {
    std::lock_guard<std::mutex> lock(mutex);
    return events.at(index);
  }
};

std::string ThreadName() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

// Finds its Owner in two ways: connect notifications carry it as the record's param, and a
// successful one stores it in *userData, from which every later notification takes it. A failed
// connect stores nothing.
uint32_t OwnerNotify(IoSocket *socket, uint32_t code, void *record, void **userData) {
  Event event = {};
  event.code = code;
  event.socket = socket;
  event.thread = ThreadName();
  Owner *owner;
  uint32_t result = 1;
  if (code == SOCKET_NOTIFY_CONNECTED || code == SOCKET_NOTIFY_CONNECT_FAILED) {
    const IoSocketConnectRecord *connect = (const IoSocketConnectRecord *)record;
    owner = (Owner *)connect->param;
    event.param = connect->param;
    event.local = connect->local;
    event.peer = connect->peer;
    event.firstByte = connect->firstByte;
    if (code == SOCKET_NOTIFY_CONNECTED) {
      *userData = owner;
      owner->socket = socket;
      if (!owner->sendOnConnect.empty())
        IoSocketSend(socket, owner->sendOnConnect.data(), (uint32_t)owner->sendOnConnect.size());
      result = owner->connectResult;
    }
  } else {
    owner = (Owner *)*userData;
    if (record) {
      IoSocketDataRecord *data = (IoSocketDataRecord *)record;
      event.param = data->param;
      // The bytes are copied because the test looks at them after this notification has returned.
      event.data.assign((const char *)data->buffer, data->bytes);
      if (code == SOCKET_NOTIFY_READ) {
        // Tells the socket how much was used. With consume at 1, "abc" leaves "bc" to be delivered
        // again.
        data->consumed = owner->consume == ~0u ? data->bytes : owner->consume;
        result = owner->readResult;
      }
    }
  }
  // Recording comes last, so a woken test finds owner->socket already set. Notifying under the
  // mutex keeps the waiter, which may destroy the Owner next, from going on before notify_all is
  // done.
  std::lock_guard<std::mutex> lock(owner->mutex);
  owner->events.push_back(event);
  owner->changed.notify_all();
  return result;
}

// The Owner's address is the connect parameter, so the Owner must stay in place until its last
// notification. The one bufferSize serves for both size arguments.
uint32_t Connect(Owner *owner, uint16_t port, const std::string &initial = "",
                 uint32_t bufferSize = SOCKET_BUFFER_DEFAULT) {
  NetAddress addr = LoopbackAddress(port);
  uint32_t id = 0;
  IoSocketConnect(&id, &addr, OwnerNotify, 0, owner, initial.empty() ? nullptr : initial.data(),
                  (uint32_t)initial.size(), 0, 0, bufferSize, bufferSize);
  return id;
}

// Byte i of the long stream test; the peer checks the same rule.
uint8_t PatternByte(uint32_t i) {
  // The product alone repeats every 256 bytes and would hide a lost or doubled block of that size.
  // The shift adds one for every 2,048 bytes: byte 256 is still 0, but byte 2,048 is 1. The whole
  // pattern repeats after 524,288 bytes.
  return (uint8_t)(i * 31 + (i >> 11));
}

// Here first is a position in the stream, so pieces made separately join up: Pattern(0, 100)
// followed by Pattern(100, 50) equals Pattern(0, 150).
std::string Pattern(uint32_t first, uint32_t count) {
  std::string bytes(count, 0);
  for (uint32_t i = 0; i < count; ++i)
    bytes[i] = (char)PatternByte(first + i);
  return bytes;
}

// Each test gets a fresh fixture and with it a fresh peer process, which is why tests can expect
// their first connection to be number 0.
class SocketTest : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the scripted peer";
    if (FindPeerScript().empty())
      GTEST_SKIP() << "testing/peers/sock_peer.py not found";
    // Missing Python or a missing script only skips the test, but a peer that is there and does
    // not report a port is a failure.
    ASSERT_NE(m_peer.Port(), 0);
  }

  Peer m_peer;
};

// ---------------------------------------------------------------------------

TEST_F(SocketTest, ConnectDataAndCloseArriveInOrder) {
  Owner owner;
  Connect(&owner, m_peer.Port(), "hello");
  ASSERT_EQ(m_peer.Command("accept"), "accepted 0");
  // The initial data waited for the connect and went out first.
  EXPECT_EQ(m_peer.Command("recv 0 5"), Hex("hello"));
  // Each step waits for its notification before the next command goes out. Otherwise data and
  // close could arrive together and the steps could not be told apart.
  ASSERT_TRUE(owner.WaitFor(1));
  EXPECT_EQ(m_peer.Command("send 0 616263"), "ok");
  ASSERT_TRUE(owner.WaitFor(2));
  EXPECT_EQ(m_peer.Command("close 0"), "ok");
  ASSERT_TRUE(owner.WaitFor(3));

  EXPECT_EQ(owner.Codes(), (std::vector<uint32_t>{SOCKET_NOTIFY_CONNECTED, SOCKET_NOTIFY_READ,
                                                  SOCKET_NOTIFY_DISCONNECTED}));
  Event connected = owner.At(0);
  NetAddress expected = LoopbackAddress(m_peer.Port());
  NetAddress zero = {};
  EXPECT_EQ(connected.socket, owner.socket);
  EXPECT_EQ(connected.param, &owner);
  EXPECT_EQ(connected.firstByte, 'h');
  EXPECT_EQ(memcmp(&connected.peer, &expected, sizeof(expected)), 0);
  // The record of a completed connect names the peer, but its local address is expected to be all
  // zero.
  EXPECT_EQ(memcmp(&connected.local, &zero, sizeof(zero)), 0);
  EXPECT_EQ(connected.thread, "W9xSock");
  EXPECT_EQ(owner.At(1).data, "abc");
  EXPECT_EQ(owner.At(1).socket, owner.socket);
  EXPECT_EQ(owner.At(2).socket, owner.socket);

  // Ended: sends are refused, and the owner deletes it.
  EXPECT_EQ(IoSocketSend(owner.socket, "x", 1), 0u);
  IoSocketDelete(owner.socket);
}

TEST_F(SocketTest, UnconsumedBytesComeAgainWithNewOnes) {
  Owner owner;
  // Only "a" of "abc" is used, so "bc" is kept and "de" is added behind it: the second read shows
  // "bcde".
  owner.consume = 1;
  Connect(&owner, m_peer.Port());
  ASSERT_EQ(m_peer.Command("accept"), "accepted 0");
  ASSERT_TRUE(owner.WaitFor(1));
  EXPECT_EQ(m_peer.Command("send 0 616263"), "ok");
  ASSERT_TRUE(owner.WaitFor(2));
  {
    std::lock_guard<std::mutex> lock(owner.mutex);
    owner.consume = ~0u;
  }
  EXPECT_EQ(m_peer.Command("send 0 6465"), "ok");
  ASSERT_TRUE(owner.WaitFor(3));
  EXPECT_EQ(owner.At(1).data, "abc");
  EXPECT_EQ(owner.At(2).data, "bcde");
  // Everything was used this time: the next bytes stand alone.
  EXPECT_EQ(m_peer.Command("send 0 66"), "ok");
  ASSERT_TRUE(owner.WaitFor(4));
  EXPECT_EQ(owner.At(3).data, "f");

  IoSocketDisconnect(owner.socket, true);
  ASSERT_TRUE(owner.WaitFor(5));
  EXPECT_EQ(owner.At(4).code, SOCKET_NOTIFY_DISCONNECTED);
  IoSocketDelete(owner.socket);
}

TEST_F(SocketTest, FullBufferThatIsNeverUsedEndsTheConnection) {
  Owner owner;
  owner.consume = 0;
  Connect(&owner, m_peer.Port());
  ASSERT_EQ(m_peer.Command("accept"), "accepted 0");
  ASSERT_TRUE(owner.WaitFor(1));
  // Nothing is used, so every read starts again at the first byte and shows a longer run. Of the
  // 3,000 bytes, 2,920 are expected in the last read; the other 80 find no room.
  std::string bytes = Pattern(0, 3000);
  EXPECT_EQ(m_peer.Command("send 0 " + Hex(bytes)), "ok");

  // Reads until the buffer is full, then the end.
  for (size_t n = 2;; ++n) {
    // How many reads there are depends on how TCP splits the bytes, so the events are taken one by
    // one until something other than a read comes.
    ASSERT_TRUE(owner.WaitFor(n));
    if (owner.At(n - 1).code != SOCKET_NOTIFY_READ)
      break;
  }
  std::vector<uint32_t> codes = owner.Codes();
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes.back(), SOCKET_NOTIFY_DISCONNECTED);
  // The event just before the final disconnect, which is the read that saw the full buffer.
  Event last = owner.At(codes.size() - 2);
  EXPECT_EQ(last.code, SOCKET_NOTIFY_READ);
  EXPECT_EQ(last.data, bytes.substr(0, 2920));
  EXPECT_EQ(m_peer.Command("recv 0 1"), "eof ");
  IoSocketDelete(owner.socket);
}

TEST_F(SocketTest, OutputKeptBeforeTheConnectAndWhenTheSystemIsFullGoesOutInOrder) {
  // Small system buffers and a peer that does not read yet: most of the
  // output has to wait in the socket's pending bytes.
  constexpr uint32_t INITIAL = 100000;
  constexpr uint32_t ON_CONNECT = 300000;
  constexpr uint32_t CHUNK = 16384;
  constexpr uint32_t CHUNKS = 64;
  Owner owner;
  // Starts where the initial data ends, so the stream shows whether the initial data went out
  // ahead of what was sent inside the notify procedure.
  owner.sendOnConnect = Pattern(INITIAL, ON_CONNECT);
  Connect(&owner, m_peer.Port(), Pattern(0, INITIAL), 4096);
  // The connect completes before the peer is told to accept, because the system finishes the
  // handshake for a listening socket by itself.
  ASSERT_TRUE(owner.WaitFor(1));
  ASSERT_EQ(owner.At(0).code, SOCKET_NOTIFY_CONNECTED);
  uint32_t offset = INITIAL + ON_CONNECT;
  for (uint32_t i = 0; i < CHUNKS; ++i, offset += CHUNK) {
    std::string chunk = Pattern(offset, CHUNK);
    // A send succeeds even though the peer reads nothing yet; a result of 1 means the bytes were
    // taken, not that they were delivered.
    EXPECT_EQ(IoSocketSend(owner.socket, chunk.data(), CHUNK), 1u);
  }
  ASSERT_EQ(m_peer.Command("accept"), "accepted 0");
  // The offset has reached 100,000 + 300,000 + 64 * 16,384 = 1,448,576, the length of the whole
  // stream. The answer in hex has twice as many characters.
  std::string total = std::to_string(offset);
  std::string script = "recv 0 " + total;
  std::string received = m_peer.Command(script);
  ASSERT_EQ(received.size(), 2u * offset);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of nearly three
  // million characters.
  EXPECT_TRUE(received == Hex(Pattern(0, offset))) << "the stream differs";
  IoSocketDisconnect(owner.socket, true);
  ASSERT_TRUE(owner.WaitFor(2));
  IoSocketDelete(owner.socket);
}

TEST_F(SocketTest, NotifyResultZeroShutsTheConnectionDown) {
  struct Case {
    const char *name;
    uint32_t connectResult;
    uint32_t readResult;
    bool peerSends;
  };
  const Case cases[] = {
      {"refused at connect", 0, 1, false},
      {"refused on data", 1, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Owner owner;
    owner.connectResult = c.connectResult;
    owner.readResult = c.readResult;
    Connect(&owner, m_peer.Port());
    std::string accepted = m_peer.Command("accept");
    ASSERT_EQ(accepted.rfind("accepted ", 0), 0u);
    // Both cases share one peer, so the connection number differs between them and is cut from the
    // answer: "accepted 1" gives "1".
    std::string conn = accepted.substr(9);
    ASSERT_TRUE(owner.WaitFor(1));
    if (c.peerSends) {
      EXPECT_EQ(m_peer.Command("send " + conn + " 7a"), "ok");
    }
    // The second case puts a read between the two: its connect is accepted with 1, and only the 0
    // returned for the data ends the connection.
    std::vector<uint32_t> expected = {SOCKET_NOTIFY_CONNECTED, SOCKET_NOTIFY_DISCONNECTED};
    if (c.peerSends)
      expected.insert(expected.begin() + 1, SOCKET_NOTIFY_READ);
    ASSERT_TRUE(owner.WaitFor(expected.size()));
    EXPECT_EQ(owner.Codes(), expected);
    EXPECT_EQ(m_peer.Command("recv " + conn + " 1"), "eof ");
    IoSocketDelete(owner.socket);
  }
}

TEST_F(SocketTest, DisconnectReportsTheEndWithOrWithoutPostedClose) {
  for (bool postClose : {true, false}) {
    SCOPED_TRACE(postClose);
    Owner owner;
    Connect(&owner, m_peer.Port());
    std::string accepted = m_peer.Command("accept");
    ASSERT_TRUE(owner.WaitFor(1));
    IoSocketDisconnect(owner.socket, postClose);
    ASSERT_TRUE(owner.WaitFor(2));
    EXPECT_EQ(owner.At(1).code, SOCKET_NOTIFY_DISCONNECTED);
    EXPECT_EQ(m_peer.Command("recv " + accepted.substr(9) + " 1"), "eof ");
    // Reported once, however many ways the end was seen.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(owner.Codes().size(), 2u);
    IoSocketDelete(owner.socket);
  }
}

TEST_F(SocketTest, PeerResetEndsOnlyItsConnection) {
  Owner a, b;
  Connect(&a, m_peer.Port());
  ASSERT_EQ(m_peer.Command("accept"), "accepted 0");
  ASSERT_TRUE(a.WaitFor(1));
  // Started only after the first connection was accepted, which ties number 0 to a and number 1 to
  // b.
  Connect(&b, m_peer.Port());
  ASSERT_EQ(m_peer.Command("accept"), "accepted 1");
  ASSERT_TRUE(b.WaitFor(1));

  EXPECT_EQ(m_peer.Command("reset 0"), "ok");
  ASSERT_TRUE(a.WaitFor(2));
  EXPECT_EQ(a.At(1).code, SOCKET_NOTIFY_DISCONNECTED);
  EXPECT_EQ(IoSocketSend(a.socket, "x", 1), 0u);
  IoSocketDelete(a.socket);

  // The bytes 6f6b are "ok". The remaining connection is tried in both directions after the other
  // one was reset.
  EXPECT_EQ(m_peer.Command("send 1 6f6b"), "ok");
  ASSERT_TRUE(b.WaitFor(2));
  EXPECT_EQ(b.At(1).data, "ok");
  EXPECT_EQ(IoSocketSend(b.socket, "yes", 3), 1u);
  EXPECT_EQ(m_peer.Command("recv 1 3"), Hex("yes"));
  IoSocketDisconnect(b.socket, true);
  ASSERT_TRUE(b.WaitFor(3));
  IoSocketDelete(b.socket);
}

TEST_F(SocketTest, SendWithNotificationReportsTheBytesHandedOver) {
  Owner owner;
  Connect(&owner, m_peer.Port());
  ASSERT_EQ(m_peer.Command("accept"), "accepted 0");
  ASSERT_TRUE(owner.WaitFor(1));
  static const char data[] = "xyz";
  // Only the address counts, as a token that must come back in the record's param; the value is
  // never read.
  int marker;
  EXPECT_EQ(IoSocketSendNotify(owner.socket, data, 3, &marker), 1u);
  ASSERT_TRUE(owner.WaitFor(2));
  Event sent = owner.At(1);
  EXPECT_EQ(sent.code, SOCKET_NOTIFY_SENT);
  EXPECT_EQ(sent.param, &marker);
  EXPECT_EQ(sent.data, "xyz");
  EXPECT_EQ(m_peer.Command("recv 0 3"), Hex("xyz"));
  IoSocketDisconnect(owner.socket, true);
  ASSERT_TRUE(owner.WaitFor(3));
  IoSocketDelete(owner.socket);
}

TEST_F(SocketTest, NagleValueSetsNoDelay) {
  Owner owner;
  Connect(&owner, m_peer.Port());
  ASSERT_EQ(m_peer.Command("accept"), "accepted 0");
  ASSERT_TRUE(owner.WaitFor(1));
  int fd = IoSocketGetSystemSocket(owner.socket);
  // Zero turns TCP_NODELAY on and any other value turns it off, which is what 7 is there to show.
  // The last 0 checks that the option can be turned on again.
  for (uint32_t value : {0u, 1u, 7u, 0u}) {
    IoSocketSetNagle(owner.socket, value);
    int noDelay = -1;
    socklen_t length = sizeof(noDelay);
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    // Compared as zero or nonzero, since the system need not report an enabled option as exactly
    // 1.
    EXPECT_EQ(noDelay != 0, value == 0) << value;
  }
  IoSocketDisconnect(owner.socket, true);
  ASSERT_TRUE(owner.WaitFor(2));
  IoSocketDelete(owner.socket);
}

TEST_F(SocketTest, SocketsWhoseSelectIdsMatchStillGetTheirOwnData) {
  Owner a;
  Connect(&a, m_peer.Port());
  ASSERT_EQ(m_peer.Command("accept"), "accepted 0");
  ASSERT_TRUE(a.WaitFor(1));

  // 16,383 connects in between, each refused and gone at once.
  uint16_t closed = LoopbackClosedPort();
  constexpr uint32_t BATCH = 256;
  // With 16,383 connects in between, b is the 16,384th after a, the distance at which the two
  // select ids are expected to be equal. The batches are 63 of 256 and one of 255.
  for (uint32_t done = 0; done < 16383;) {
    uint32_t n = std::min(BATCH, 16383 - done);
    Owner batch;
    for (uint32_t i = 0; i < n; ++i)
      Connect(&batch, closed);
    // Waiting for each batch limits how many connects are open at once and keeps the batch's Owner
    // alive until all its failures have been reported.
    ASSERT_TRUE(batch.WaitFor(n));
    done += n;
  }

  Owner b;
  Connect(&b, m_peer.Port());
  ASSERT_EQ(m_peer.Command("accept"), "accepted 1");
  ASSERT_TRUE(b.WaitFor(1));
  EXPECT_EQ(IoSocketGetSelectId(a.socket), IoSocketGetSelectId(b.socket));

  // The newer socket gets its data first. A lookup that went by the select id alone could hand
  // these bytes to a.
  EXPECT_EQ(m_peer.Command("send 1 62"), "ok");
  ASSERT_TRUE(b.WaitFor(2));
  EXPECT_EQ(m_peer.Command("send 0 61"), "ok");
  ASSERT_TRUE(a.WaitFor(2));
  EXPECT_EQ(a.At(1).data, "a");
  EXPECT_EQ(b.At(1).data, "b");
  for (Owner *owner : {&a, &b}) {
    IoSocketDisconnect(owner->socket, true);
    ASSERT_TRUE(owner->WaitFor(3));
    // Connect, one read and the end make exactly three; a fourth event would mean that one socket
    // saw something of the other's.
    EXPECT_EQ(owner->Codes().size(), 3u);
    IoSocketDelete(owner->socket);
  }
}

// ---------------------------------------------------------------------------
// Connects that do not complete

TEST(SocketConnectTest, RefusedConnectReportsFailureOnceWithoutObject) {
  Owner owner;
  uint32_t id = Connect(&owner, LoopbackClosedPort(), "q");
  EXPECT_NE(id, 0u);
  ASSERT_TRUE(owner.WaitFor(1));
  Event failed = owner.At(0);
  NetAddress zero = {};
  EXPECT_EQ(failed.code, SOCKET_NOTIFY_CONNECT_FAILED);
  // A failed connect hands over no socket, so there is nothing for the owner to delete.
  EXPECT_EQ(failed.socket, nullptr);
  EXPECT_EQ(failed.param, &owner);
  EXPECT_EQ(failed.firstByte, 'q');
  EXPECT_EQ(memcmp(&failed.peer, &zero, sizeof(zero)), 0);
  EXPECT_EQ(failed.thread, "W9xSock");
  // The socket is gone: a cancel finds nothing to report.
  IoSocketCancelConnect(OwnerNotify, id);
  // That nothing more comes can only be checked by giving a second notification some time to
  // appear.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(owner.Codes().size(), 1u);
}

// Does the same as OwnerNotify, but is a different procedure, which is what IoSocketCancelConnect
// selects by.
uint32_t OtherNotify(IoSocket *socket, uint32_t code, void *record, void **userData) {
  return OwnerNotify(socket, code, record, userData);
}

TEST(SocketConnectTest, CancelFailsConnectsStillPending) {
  FullListener listener;
  // The first connect fills the listener's queue and completes.
  Owner done;
  Connect(&done, listener.Port());
  ASSERT_TRUE(done.WaitFor(1));
  ASSERT_EQ(done.At(0).code, SOCKET_NOTIFY_CONNECTED);

  NetAddress addr = LoopbackAddress(listener.Port());
  Owner first, second, other;
  uint32_t firstId = 0, secondId = 0, otherId = 0;
  // Called directly rather than through Connect, because the third socket needs the other notify
  // procedure.
  IoSocketConnect(&firstId, &addr, OwnerNotify, 0, &first, nullptr, 0, 0, 0, 0xFFFF, 0xFFFF);
  IoSocketConnect(&secondId, &addr, OwnerNotify, 0, &second, nullptr, 0, 0, 0, 0xFFFF, 0xFFFF);
  IoSocketConnect(&otherId, &addr, OtherNotify, 0, &other, nullptr, 0, 0, 0, 0xFFFF, 0xFFFF);
  // Leaves time for a connect to complete or fail by itself, so that the failures below can be put
  // down to the cancels.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(first.Codes().empty());

  // By id: only that socket.
  IoSocketCancelConnect(OwnerNotify, firstId);
  ASSERT_TRUE(first.WaitFor(1));
  EXPECT_EQ(first.At(0).code, SOCKET_NOTIFY_CONNECT_FAILED);
  EXPECT_EQ(first.At(0).socket, nullptr);
  EXPECT_TRUE(second.Codes().empty());

  // Id 0: every pending socket of that procedure; the connected one of the
  // same procedure and the other procedure's are untouched.
  IoSocketCancelConnect(OwnerNotify, 0);
  ASSERT_TRUE(second.WaitFor(1));
  EXPECT_EQ(second.At(0).code, SOCKET_NOTIFY_CONNECT_FAILED);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(other.Codes().empty());
  EXPECT_EQ(done.Codes().size(), 1u);
  EXPECT_EQ(first.Codes().size(), 1u);

  IoSocketCancelConnect(OtherNotify, otherId);
  ASSERT_TRUE(other.WaitFor(1));
  EXPECT_EQ(other.At(0).code, SOCKET_NOTIFY_CONNECT_FAILED);

  IoSocketDisconnect(done.socket, true);
  ASSERT_TRUE(done.WaitFor(2));
  IoSocketDelete(done.socket);
}

TEST(SocketConnectTest, ThreadStopsAndStartsAgainOnTheNextConnect) {
  for (int round = 0; round < 2; ++round) {
    FullListener listener;
    Owner owner;
    Connect(&owner, listener.Port());
    ASSERT_TRUE(owner.WaitFor(1));
    EXPECT_EQ(owner.At(0).thread, "W9xSock");
    IoSocketDisconnect(owner.socket, true);
    ASSERT_TRUE(owner.WaitFor(2));
    IoSocketDelete(owner.socket);
    // Reached only after the socket has ended and been deleted. The second round's connect must
    // then bring the thread up again, and its event must once more come from "W9xSock".
    W9xSocketThreadStop();
  }
}

TEST(SocketDeathTest, DeletingAConnectedSocketFails) {
  // This style runs the test program anew for the child instead of only forking, which would carry
  // over just the calling thread and not the others.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The deletion must end the child with code 1 and the message of the failed check. If it
  // returns, or the connect never completes, the child leaves with code 0 and the test fails.
  EXPECT_EXIT(
      {
        FullListener listener;
        Owner owner;
        Connect(&owner, listener.Port());
        // Marked connected once its notify procedure has returned.
        if (owner.WaitFor(1) && owner.socket) {
          // The event is recorded while the notify procedure is still running, so WaitFor can
          // return before the socket is marked.
          std::this_thread::sleep_for(100ms);
          IoSocketDelete(owner.socket);
        }
        _exit(0);
      },
      testing::ExitedWithCode(1), "IsDisconnected\\(\\) \\|\\| !IsConnected\\(\\)");
}

}  // namespace
