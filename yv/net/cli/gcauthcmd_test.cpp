// The login-server session against the scripted login server: connect
// block, key agreement, greeting, session, keep-alive, survey, loss; the
// connection manager's retries, lookup and remembered server.
#include <cmath>
#include <thread>

#include "base/compress/compress.h"
#include "base/os/osinfo.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "base/services/dnsname.h"
#include "testing/time/faketime.h"
#include "testing/wait.h"
#include "yv/net/cli/gcapi_internal.h"
#include "yv/net/cli/gcfixture_test.h"

namespace {

// The connect data every login-server connection opens with: the tag,
// build 37092, program 1 and 4, little-endian.
const char AUTH_CONNECT[] = "00040c00e490000001000000" "04000000";

std::string Ascii(const char16_t *text) {
  std::string out;
  for (; *text; ++text)
    out += (char)*text;
  return out;
}

std::vector<uint8_t> AddressBytes(const NetAddress &addr) {
  std::vector<uint8_t> out(24);
  out[0] = (uint8_t)addr.family;
  out[1] = (uint8_t)(addr.family >> 8);
  memcpy(&out[2], &addr.port, 2);
  memcpy(&out[4], &addr.addr, 4);
  return out;
}

using GcAuthTest = GcFixture;

TEST_F(GcAuthTest, SessionFromGreetingToLoss) {
  // The word list whose CRC-32 the session reports: that of "123456789".
  GcWriteArchive(GC_CHAT_FILTER_FILE, 0, {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
  GcAuthUnregister();
  GcAuthRegister();
  StartPeer("login",
            "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, {\"op\": \"handshake\"}, "
            "{\"op\": \"recv\", \"count\": 2}, "
            "{\"op\": \"send\", \"id\": 1, \"fields\": [77, 5, 0, 0]}, "
            "{\"op\": \"recv\", \"count\": 2}, "
            "{\"op\": \"send\", \"id\": 17, \"fields\": [0, 2, 0, \"0000000000000000\", "
            "\"0000000000000000\", \"" + std::string(32, 'a') + "\", \"" + std::string(32, 'c') +
                "\", 0, 4, \"01020304\", 1, 9]}, "
            "{\"op\": \"recv\"}, {\"op\": \"pause\", \"ms\": 100}, {\"op\": \"drop\"}]");
  GcConnInit(GC_DEFAULT_PORT);
  AuthServerAt(m_peer.Port());
  EXPECT_TRUE(GcAuthSelectServers(0));
  uint32_t sessionId = 0;
  EXPECT_EQ(GcAuthGetStatus(&sessionId), -1);  // on its way

  ASSERT_TRUE(PumpKind(GC_NOTIFY_SESSION));
  ASSERT_EQ(Seen(GC_NOTIFY_SESSION)[0].data, (std::vector<uint8_t>{5, 0, 0, 0}));
  ASSERT_EQ(GcAuthGetStatus(&sessionId), 0);
  std::vector<GcEvent> connected = Seen(GC_NET_CONNECTED);
  ASSERT_EQ(connected.size(), 1u);
  GcConnectBlock block;
  memcpy(&block, connected[0].data.data(), sizeof(block));
  EXPECT_EQ(sessionId, block.connId);
  EXPECT_EQ(GcAuthGetSessionValue(), 77u);
  // The keep-alive is re-armed with its odd 120 s.
  ASSERT_EQ(m_timers.size(), 1u);
  uint32_t bits;
  memcpy(&bits, &m_timers[0].seconds, 4);
  EXPECT_EQ(bits, 0x42f00001u);
  EXPECT_EQ(m_timers[0].param, sessionId);
  // The address that took the connection is remembered.
  std::vector<uint8_t> remembered = GcReadArchive(GC_AUTH_ADDRESS_FILE, GC_AUTH_ADDRESS_STREAM);
  ASSERT_EQ(remembered.size(), 28u);
  EXPECT_EQ(std::vector<uint8_t>(remembered.begin(), remembered.begin() + 24),
            AddressBytes(PeerAddress()));

  ASSERT_TRUE(PumpUntil([] { return GcAuthIsLoggedIn(); }));
  EXPECT_EQ(LogCount(u"Login server connection lost"), 0u);

  // The server goes away while a request sent in this session waits: the
  // status the queue sees at its next run tells it the session changed.
  size_t runsBefore = m_queueRuns.size();
  ASSERT_TRUE(PumpKind(GC_NET_DESTROY));
  ASSERT_GT(m_queueRuns.size(), runsBefore);
  int32_t status = m_queueRuns[runsBefore];
  uint32_t result = status == 0 || status == -1 ? GC_RESULT_SESSION_LOST : (uint32_t)status;
  EXPECT_EQ(result, GC_RESULT_SESSION_LOST);
  EXPECT_EQ(LogCount(u"Login server connection lost"), 1u);
  std::vector<GcEvent> lost = Seen(GC_NOTIFY_LOGIN_LOST);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].data, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(GcAuthIsLoggedIn());
  EXPECT_TRUE(m_timers.empty());
  // Once the connection is gone, the server is known but not reached; the
  // queue hears it without being asked again.
  ASSERT_TRUE(PumpUntilAuthGone());
  EXPECT_EQ(m_queueRuns.back(), (int32_t)GC_RESULT_AUTH_CONNECT_FAILED);
  EXPECT_EQ(GcAuthGetStatus(&sessionId), (int32_t)GC_RESULT_AUTH_CONNECT_FAILED);

  std::vector<std::string> lines = FinishPeer();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[1], std::string("{\"connect\": \"") + AUTH_CONNECT + "\"}");
  char16_t user[32], computer[32];
  OsGetUserName(32, user);
  OsGetComputerName(32, computer);
  EXPECT_EQ(lines[3], "{\"id\": 1, \"fields\": [\"" + Ascii(user) + "\", \"" + Ascii(computer) +
                          "\"]}");
  uint8_t clientId[16];
  GcAuthGetClientId(clientId);
  std::string idHex = HexBytes(clientId, 16);
  EXPECT_EQ(lines[4], "{\"id\": 2, \"fields\": [37092, \"" + idHex + "\"]}");
  // Keep-alive with an odd tick, then the word list's CRC-32.
  const std::string keepAlive = "{\"id\": 0, \"fields\": [";
  ASSERT_EQ(lines[5].compare(0, keepAlive.size(), keepAlive), 0) << lines[5];
  EXPECT_EQ(std::stoul(lines[5].substr(keepAlive.size())) & 1, 1u);
  EXPECT_EQ(lines[6], "{\"id\": 35, \"fields\": [3421780262]}");
  // The system survey follows the first login reply.
  const std::string survey = "{\"id\": 15, \"fields\": [92, \"";
  EXPECT_EQ(lines[7].compare(0, survey.size(), survey), 0) << lines[7];
  EXPECT_NE(lines[7].find("\"" + idHex + "\"]}"), std::string::npos);
}

TEST_F(GcAuthTest, LanguageJoinsTheGreeting) {
  GcAuthSetLanguage(4);
  StartPeer("login", "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, "
                     "{\"op\": \"handshake\"}, {\"op\": \"recv\", \"count\": 3}, "
                     "{\"op\": \"send\", \"id\": 1, \"fields\": [1, 0, 0, 0]}, "
                     "{\"op\": \"expect_close\"}]");
  GcConnInit(GC_DEFAULT_PORT);
  AuthServerAt(m_peer.Port());
  GcAuthSelectServers(0);
  ASSERT_TRUE(PumpKind(GC_NOTIFY_SESSION));
  GcServerDisconnectAll();
  ASSERT_TRUE(PumpKind(GC_NET_DESTROY));
  GcAuthSetLanguage(0);
  std::vector<std::string> lines = FinishPeer();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[5], "{\"id\": 22, \"fields\": [4]}");
}

// Every refused connect is tried once more, then reported; the manager
// then answers 58, and the remembered server is forgotten.
TEST_F(GcAuthTest, RefusedConnectRetriesOnceThenFails) {
  GcWriteArchive(GC_AUTH_ADDRESS_FILE, GC_AUTH_ADDRESS_STREAM, std::vector<uint8_t>(28, 1));
  GcConnInit(GC_DEFAULT_PORT);
  AuthServerAt(LoopbackClosedPort());
  GcAuthSelectServers(0);
  ASSERT_TRUE(PumpKind(GC_NET_CONNECT_FAILED));
  EXPECT_EQ(Seen(GC_NET_CONNECT_FAILED)[0].data, (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(LogCount(u"Retrying auth server connection"), 1u);
  ASSERT_TRUE(PumpKind(GC_NET_AUTH_RELEASED));
  EXPECT_EQ(GcConnGetRecordCount(), 0u);
  EXPECT_EQ(m_queueRuns.back(), (int32_t)GC_RESULT_AUTH_CONNECT_FAILED);
  uint32_t sessionId;
  EXPECT_EQ(GcAuthGetStatus(&sessionId), (int32_t)GC_RESULT_AUTH_CONNECT_FAILED);
  std::vector<uint8_t> remembered = GcReadArchive(GC_AUTH_ADDRESS_FILE, GC_AUTH_ADDRESS_STREAM);
  ASSERT_EQ(remembered.size(), 28u);
  EXPECT_EQ(std::vector<uint8_t>(remembered.begin(), remembered.begin() + 24),
            std::vector<uint8_t>(24, 0));
}

// Logins through the transaction queue against a server that answers the
// key agreement with a broken record.
class GcAuthLoginTest : public GcFixture {
protected:
  void SetUp() override {
    GcFixture::SetUp();
    if (IsSkipped())
      return;
    GcClientHooks hooks = *GcGetClientHooks();
    hooks.runQueue = GcApiRunQueue;
    hooks.endTransaction = GcApiEndTransaction;
    hooks.authReceive = GcApiReceive;
    GcSetClientHooks(&hooks);
  }
  void TearDown() override {
    GcApiStop();
    GcFixture::TearDown();
  }
  void StartBrokenServer(int connections) {
    std::string steps = "[";
    for (int k = 0; k < connections; ++k)
      steps += "{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, "
               "{\"op\": \"raw\", \"hex\": \"07ff\"}, ";
    StartPeer("login", steps + "{\"op\": \"expect_close\"}]");
    GcConnInit(GC_DEFAULT_PORT);
    AuthServerAt(m_peer.Port());
  }
  void Login() {
    const uint8_t zero[16] = {};
    GcApiQueue(GcCreateLoginTrans(zero, zero, u"", false));
  }
  // The result of the login that ended since there were `before`.
  bool LoginEnded(size_t before, uint32_t *result) {
    if (!PumpUntil([&] { return Seen(GC_KIND_LOGIN).size() > before; }))
      return false;
    std::vector<GcEvent> logins = Seen(GC_KIND_LOGIN);
    EXPECT_EQ(logins.back().data.size(), (size_t)GC_LOGIN_BLOCK_BYTES);
    *result = ByteGetLe32(logins.back().data.data());
    return true;
  }
  void FinishServer() {
    std::vector<std::string> lines = FinishPeer();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().compare(0, 16, "{\"closed\": true,"), 0) << lines.back();
  }
};

// The socket thread posts the close before it lets go of the connection's
// record: when the queue has run for the last time in between, the record
// going is what tells the waiting login that no server could be reached.
TEST_F(GcAuthLoginTest, LoginEndsWhenTheSocketLetsGoLast) {
  StartBrokenServer(1);
  Login();
  ASSERT_TRUE(PumpKind(GC_NET_CONNECTED));
  GcConnectBlock block;
  memcpy(&block, Seen(GC_NET_CONNECTED).back().data.data(), sizeof(block));
  // The socket thread's reference, held past the close and the destroy.
  ++block.record->refCount;
  ASSERT_TRUE(PumpKind(GC_NET_DESTROY));
  PumpFor(100);
  EXPECT_TRUE(Seen(GC_KIND_LOGIN).empty());
  std::thread([&] { GcConnRelease(block.record); }).join();
  uint32_t result = 0;
  ASSERT_TRUE(LoginEnded(0, &result));
  EXPECT_EQ(result, (uint32_t)GC_RESULT_AUTH_CONNECT_FAILED);
  EXPECT_EQ(GcApiQueueLength(), 0u);
  FinishServer();
}

// Whichever thread lets go last, every login ends, again and again.
TEST_F(GcAuthLoginTest, EveryLoginEndsWhenItsConnectionDoes) {
  const int LOGINS = 200;
  StartBrokenServer(LOGINS);
  for (int k = 0; k < LOGINS; ++k) {
    SCOPED_TRACE(k);
    size_t before = Seen(GC_KIND_LOGIN).size();
    Login();
    uint32_t result = 0;
    ASSERT_TRUE(LoginEnded(before, &result));
    ASSERT_EQ(result, (uint32_t)GC_RESULT_AUTH_CONNECT_FAILED);
  }
  EXPECT_EQ(GcApiQueueLength(), 0u);
  FinishServer();
}

// The login servers' name is looked up; among the servers found, the one
// remembered is tried first.
TEST_F(GcAuthTest, LookupPrefersTheRememberedServer) {
  StartPeer("login", "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, "
                     "{\"op\": \"expect_close\"}]");
  char16_t name[128];
  DnsNameBuild(DNS_BASE_NETWORK, u"Auth", 1, (int32_t)ProductGetProgramId(), 128, name, 0);
  AddrHostMapClear();
  for (int k = 0; k < 8; ++k) {
    NetAddress closed = LoopbackAddress(LoopbackClosedPort());
    AddrHostMapAdd(name, &closed);
    if (k == 4) {
      NetAddress peer = PeerAddress();
      AddrHostMapAdd(name, &peer);
    }
  }
  std::vector<uint8_t> record = AddressBytes(PeerAddress());
  uint32_t now = TimeGetSeconds() - 60;
  for (int k = 0; k < 4; ++k)
    record.push_back((uint8_t)(now >> (8 * k)));
  GcWriteArchive(GC_AUTH_ADDRESS_FILE, GC_AUTH_ADDRESS_STREAM, record);

  GcConnInit(m_peer.Port());
  GcSetAuthServer(u"");  // not an address: the servers are looked up
  GcAuthSelectServers(0);
  ASSERT_TRUE(PumpKind(GC_NET_CONNECTED));
  EXPECT_EQ(Seen(GC_NET_LOOKUP_DONE).size(), 1u);
  EXPECT_EQ(LogCount(u"Retrying"), 0u);
  // The connect record can still wait for the socket thread to write it,
  // and a disconnect ends the connection without it: let it leave first.
  PumpFor(300);
  GcServerDisconnectAll();
  ASSERT_TRUE(PumpKind(GC_NET_DESTROY));
  AddrHostMapClear();
  std::vector<std::string> lines = FinishPeer();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], std::string("{\"connect\": \"") + AUTH_CONNECT + "\"}");
}

TEST(GcAuthAddress, RememberedOnlyWithinItsAge) {
  GcTestArchive();
  FakeTime fake;
  fake.fileTime = TIME_EPOCH_FILETIME + 700000000ull * 10000000;
  FakeTimeScope scope(&fake);
  const uint32_t now = 700000000;
  NetAddress server = LoopbackAddress(6112);
  struct Case {
    const char *name;
    uint32_t stored;
    size_t bytes;
    bool kept;
  } cases[] = {
      {"written now", now, 28, true},
      {"just young enough", now - 43199, 28, true},
      {"too old", now - 43200, 28, false},
      {"stamped in the future", now + 1, 28, false},
      {"short record", now, 27, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GcConnResetAuthAddress();
    std::vector<uint8_t> record = AddressBytes(server);
    for (int k = 0; k < 4; ++k)
      record.push_back((uint8_t)(c.stored >> (8 * k)));
    record.resize(c.bytes);
    GcWriteArchive(GC_AUTH_ADDRESS_FILE, GC_AUTH_ADDRESS_STREAM, record);
    NetAddress addr;
    GcConnGetAuthAddress(&addr);
    NetAddress expected = c.kept ? server : NetAddress{};
    EXPECT_EQ(memcmp(&addr, &expected, sizeof(addr)), 0);
  }

  // Once this run wrote it, the copy in memory answers.
  NetAddress other = LoopbackAddress(80);
  GcConnSetAuthAddress(&other);
  std::vector<uint8_t> stored = GcReadArchive(GC_AUTH_ADDRESS_FILE, GC_AUTH_ADDRESS_STREAM);
  ASSERT_EQ(stored.size(), 28u);
  EXPECT_EQ(ByteGetLe32(&stored[24]), now);
  GcWriteArchive(GC_AUTH_ADDRESS_FILE, GC_AUTH_ADDRESS_STREAM, std::vector<uint8_t>(28, 0));
  NetAddress addr;
  GcConnGetAuthAddress(&addr);
  EXPECT_EQ(memcmp(&addr, &other, sizeof(addr)), 0);
  GcConnResetAuthAddress();
}

// The login server's copy of archive file 10 (the word lists and the
// message of the day) replaces the client's only when it checks out; every
// update, taken or not, ends with the notification.
struct FilterUpdate {
  const char *name;
  std::vector<uint8_t> update;  // {size, CRC-32, data}, sent in chunks
  std::vector<uint8_t> file;    // archive file 10 afterwards
};

class GcAuthFilterUpdate : public GcFixture, public testing::WithParamInterface<FilterUpdate> {};

const std::vector<uint8_t> OLD_FILE = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

std::vector<uint8_t> Update(uint32_t size, uint32_t crc, const std::vector<uint8_t> &data) {
  std::vector<uint8_t> out(8);
  BytePutLe32(out.data(), size);
  BytePutLe32(out.data() + 4, crc);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> Text(size_t bytes) {
  std::vector<uint8_t> out(bytes);
  for (size_t k = 0; k < bytes; ++k)
    out[k] = (uint8_t)("[Motd]\ntext = hello\n"[k % 20]);
  return out;
}

std::vector<uint8_t> Stored(const std::vector<uint8_t> &data) {
  return Update((uint32_t)data.size(), Crc32(0, data.data(), (uint32_t)data.size()), data);
}

std::vector<uint8_t> Compressed(const std::vector<uint8_t> &data) {
  std::vector<uint8_t> packed(data.size());
  uint32_t bytes = 0;
  CmpCompress(packed.data(), &bytes, data.data(), (uint32_t)data.size(), nullptr, 0, 0);
  packed.resize(bytes);
  return Update((uint32_t)data.size(), Crc32(0, data.data(), (uint32_t)data.size()), packed);
}

TEST_P(GcAuthFilterUpdate, ReplacesTheFileOnlyWhenItChecksOut) {
  GcWriteArchive(GC_CHAT_FILTER_FILE, 0, OLD_FILE);
  GcAuthUnregister();
  GcAuthRegister();
  std::string steps =
      "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, {\"op\": \"handshake\"}, "
      "{\"op\": \"recv\", \"count\": 2}, "
      "{\"op\": \"send\", \"id\": 1, \"fields\": [77, 0, 0, 0]}, "
      "{\"op\": \"recv\", \"count\": 2}, ";
  const std::vector<uint8_t> &update = GetParam().update;
  for (size_t at = 0; at < update.size(); at += 4096) {
    size_t n = std::min<size_t>(4096, update.size() - at);
    steps += "{\"op\": \"send\", \"id\": 23, \"fields\": [" + std::to_string(n) + ", \"" +
             HexBytes(update.data() + at, (uint32_t)n) + "\"]}, ";
  }
  steps += "{\"op\": \"send\", \"id\": 23, \"fields\": [0, \"\"]}, "
           "{\"op\": \"pause\", \"ms\": 100}, {\"op\": \"drop\"}]";
  StartPeer("login", steps);
  GcConnInit(GC_DEFAULT_PORT);
  AuthServerAt(m_peer.Port());
  GcAuthSelectServers(0);
  ASSERT_TRUE(PumpKind(GC_NOTIFY_FILTER_UPDATED));
  EXPECT_EQ(Seen(GC_NOTIFY_FILTER_UPDATED)[0].data.size(), 0u);
  EXPECT_EQ(GcReadArchive(GC_CHAT_FILTER_FILE, 0), GetParam().file);
  // The next session reports what the client now holds.
  const std::vector<uint8_t> &file = GetParam().file;
  EXPECT_EQ(GcAuthGetFilterCrc(), Crc32(0, file.data(), (uint32_t)file.size()));
  FinishPeer();
}

const FilterUpdate FILTER_UPDATES[] = {
    {"stored_in_two_chunks", Stored(Text(5000)), Text(5000)},
    {"compressed", Compressed(Text(3000)), Text(3000)},
    {"wrong_crc", Update(4, 1, {'a', 'b', 'c', 'd'}), OLD_FILE},
    {"above_the_limit", Update(GC_CHAT_FILTER_MAX_BYTES + 1, 0, {}), OLD_FILE},
    {"short_head", {1, 2, 3}, OLD_FILE},
    {"nothing_new", {}, OLD_FILE},
    {"emptied", Update(0, 0, {}), {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, GcAuthFilterUpdate, testing::ValuesIn(FILTER_UPDATES),
                         [](const testing::TestParamInfo<FilterUpdate> &info) {
                           return std::string(info.param.name);
                         });

// What the server sends that the client cannot take ends that connection,
// never the process.
struct BadInput {
  const char *name;
  const char *steps;
  const char16_t *log;  // the one line that says why; null for a refusal
};

class GcAuthBadInput : public GcFixture, public testing::WithParamInterface<BadInput> {};

TEST_P(GcAuthBadInput, EndsTheConnection) {
  StartPeer("login", std::string("[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, ") +
                         GetParam().steps + ", {\"op\": \"expect_close\"}]");
  GcConnInit(GC_DEFAULT_PORT);
  AuthServerAt(m_peer.Port());
  GcAuthSelectServers(0);
  ASSERT_TRUE(PumpUntilAuthGone());
  EXPECT_EQ(m_queueRuns.back(), (int32_t)GC_RESULT_AUTH_CONNECT_FAILED);
  uint32_t sessionId;
  EXPECT_EQ(GcAuthGetStatus(&sessionId), (int32_t)GC_RESULT_AUTH_CONNECT_FAILED);
  EXPECT_FALSE(GcAuthIsLoggedIn());
  if (GetParam().log) {
    EXPECT_EQ(LogCount(GetParam().log), 1u);
  }
  size_t why = 0;
  for (const std::u16string &line : LogLines())
    why += line.find(u"Connection ended") != std::u16string::npos ||
           line.find(u"malformed") != std::u16string::npos;
  EXPECT_EQ(why, GetParam().log ? 1u : 0u);
  std::vector<std::string> lines = FinishPeer();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().compare(0, 16, "{\"closed\": true,"), 0) << lines.back();
}

const BadInput BAD_INPUTS[] = {
    {"refused", "{\"op\": \"refuse\", \"code\": 9}", nullptr},
    {"unknown_message",
     "{\"op\": \"handshake\"}, {\"op\": \"recv\", \"count\": 2}, "
     "{\"op\": \"send\", \"id\": 99, \"fields\": [1]}",
     u"Connection ended: unknown message 99 (protocol 3)"},
    {"unequal_store_arrays",
     "{\"op\": \"handshake\"}, {\"op\": \"recv\", \"count\": 2}, "
     "{\"op\": \"send\", \"id\": 1, \"fields\": [1, 0, 0, 0]}, {\"op\": \"recv\", \"count\": 2}, "
     "{\"op\": \"send\", \"id\": 31, \"fields\": [3, 1, \"01000000\", 2, \"0100000002000000\"]}",
     u"Login server message 31 is malformed"},
    {"garbage_before_key", "{\"op\": \"raw\", \"hex\": \"07ff\"}",
     u"Connection ended: a record before the key is malformed (protocol 3)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, GcAuthBadInput, testing::ValuesIn(BAD_INPUTS),
                         [](const testing::TestParamInfo<BadInput> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
