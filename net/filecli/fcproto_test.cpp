// The protocol on one connection, fed bytes directly and its sends caught.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe/heap.h"
#include "base/rtl/crc.h"
#include "net/filecli/fcsrv_internal.h"
#include "testing/python.h"
#include "testing/time/fakeclock.h"

namespace {

// Drives the file-server protocol for one FcServer without a real socket. Feed hands bytes to
// FcSrvConsume under the connection lock, sends come back through Capture as hex in this string,
// and finished files arrive through Received. These variables are shared by the fixture and the
// free functions, so SetUp must reset them before a case starts. Tables of cases call TearDown and
// SetUp by hand for every row, which gives the row a fresh connection.
std::string s_sent;  // hex of everything sent
// Owns the data of the files it holds until TearDown frees it.
std::vector<FcSrvFile> s_files;
bool s_accept = true;

// One call adds one group that ends in a space, so the expected strings also show which records
// travelled together in a single send.
uint32_t Capture(IoSocket *, const void *data, uint32_t bytes) {
  s_sent += HexBytes(data, bytes) + " ";
  return 1;
}

// Returning true takes over file->data along with the copied struct. Returning false leaves the
// data with the caller, which is how a file nobody asked for is played.
bool Received(FcSrvFile *file) {
  if (!s_accept)
    return false;
  s_files.push_back(*file);
  return true;
}

// The header is sequence, type and a 16-bit little-endian size that counts the header too: a
// 4-byte body gives size 8. Passing size explicitly lets a test announce a length that differs
// from the bytes present.
std::vector<uint8_t> Record(uint8_t seq, uint8_t type, const std::vector<uint8_t> &body,
                            int size = -1) {
  uint32_t n = size < 0 ? (uint32_t)body.size() + 4 : (uint32_t)size;
  std::vector<uint8_t> r = {seq, type, (uint8_t)n, (uint8_t)(n >> 8)};
  for (uint8_t byte : body)
    r.push_back(byte);
  return r;
}

// Lays out words as they travel, low byte first: 0x1001 becomes 01 10 00 00.
std::vector<uint8_t> Le(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int k = 0; k < 4; ++k)
      out.push_back((uint8_t)(w >> (8 * k)));
  return out;
}

class FcProto : public testing::Test {
protected:
  FakeClockScope clock;
  FcServer srv = {};

  void SetUp() override {
    s_sent.clear();
    s_files.clear();
    s_accept = true;
    FcSrvSetSendProc(Capture);
    static const FcSrvCallbacks callbacks = {nullptr, Received, nullptr};
    FcSrvSetCallbacks(&callbacks);
    // The address only has to be non-null.
    srv.socket = (IoSocket *)&srv;  // never touched: sends are caught
    srv.ready = true;
    FcProtoReset(&srv, FakeClockScope::tickMs);
    // Set directly rather than through FcSrvChoose, which would announce the window and leave a
    // record in s_sent.
    g_fcSrv.curr = &srv;
    g_fcSrv.windowIndex = FCSRV_WINDOW_NORMAL;
    g_fcSrv.busy = true;
  }
  // The server is a member of the fixture, so the global pointer to it must go before the fixture
  // does. The file and protocol state are released under the connection lock, as FcSrvStop does
  // it.
  void TearDown() override {
    FcLockEnter(FC_LOCK_CONNECTION);
    g_fcSrv.curr = nullptr;
    g_fcSrv.totalReceived = 0;  // as a stop leaves it
    FcSrvForgetFile();
    FcProtoFree(&srv);
    FcLockLeave(FC_LOCK_CONNECTION);
    // The freed pointers stay in s_files until SetUp clears it, so two calls of TearDown need a
    // SetUp between them.
    for (FcSrvFile &f : s_files)
      MemFree(f.data);
    FcSrvSetSendProc(nullptr);
    FcSrvSetCallbacks(nullptr);
  }
  // Feeds bytes as one input; returns false when the connection must end.
  bool Feed(const std::vector<uint8_t> &bytes, uint32_t *consumed = nullptr) {
    uint32_t used = 0;
    // Notify holds the same lock when it calls FcSrvConsume.
    FcLockEnter(FC_LOCK_CONNECTION);
    bool ok = FcSrvConsume(&srv, bytes.data(), (uint32_t)bytes.size(), &used);
    FcLockLeave(FC_LOCK_CONNECTION);
    if (consumed)
      *consumed = used;
    return ok;
  }
  // One request and its answer after rttMs: a round-trip sample.
  void RoundTrip(uint32_t rttMs) {
    // The answer echoes the sequence of the request just sent, which closes the sample, and the
    // clock moves between the two, so the sample is exactly rttMs. A failed ASSERT here leaves
    // this helper, not the calling test.
    FcSrvRequest r = {5, 0};
    FcSrvSendRequests(&r, 1);
    FakeClockScope::Advance(rttMs);
    ASSERT_TRUE(Feed(Record(srv.sendSeq, 1, Le({0}))));
  }
};

TEST_F(FcProto, FramingSizesAndTypes) {
  struct Case {
    const char *name;
    std::vector<uint8_t> input;
    bool ok;
    // Compared for rows with ok set. There, 0 means the bytes were left with the caller to be
    // presented again: a record of 1,460 bytes that lacks one is not taken in part.
    uint32_t consumed;
  } cases[] = {
      {"ignored record", Record(0xF1, 1, Le({7})), true, 8},
      {"size below 4", Record(0xF1, 1, {}, 3), false, 0},
      {"below the type's minimum", Record(0xF1, 1, {}), false, 4},
      {"file header of 19 bytes", Record(0xF1, 5, std::vector<uint8_t>(15)), false, 19},
      {"1,460 bytes in place", Record(0xF1, 1, std::vector<uint8_t>(1456)), true, 1460},
      {"1,460 bytes, one missing", Record(0xF1, 1, std::vector<uint8_t>(1455), 1460), true, 0},
      {"1,461 bytes gathered", Record(0xF1, 1, std::vector<uint8_t>(1457)), true, 1461},
      {"32,772 bytes", Record(0xF1, 1, std::vector<uint8_t>(32768)), true, 32772},
      {"32,773 bytes", Record(0xF1, 1, std::vector<uint8_t>(32769)), false, 0},
      {"type 0", Record(0xF1, 0, Le({0})), false, 8},
      {"request type from a server", Record(0xF1, 3, Le({0, 0})), false, 12},
      {"acknowledge type from a server", Record(0xF1, 7, Le({0})), false, 8},
      {"type 16", Record(0xF1, 16, Le({4, 0})), false, 12},
      {"type 200", Record(0xF1, 200, Le({0})), false, 8},
      {"three header bytes wait", {0xF1, 1, 8}, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    uint32_t consumed = 99;
    EXPECT_EQ(Feed(c.input, &consumed), c.ok);
    if (c.ok) {
      EXPECT_EQ(consumed, c.consumed);
    }
  }
}

// A record may carry the expected sequence or the one after it, and the latter becomes the new
// expectation. From 0xF1, 0xF2 steps on while 0xF3 and 0xF0 end the connection. The byte wraps:
// after 0xFF comes 0x00, then 0x01.
TEST_F(FcProto, SequenceBytes) {
  struct Case {
    uint8_t expected;
    std::vector<uint8_t> seqs;
    bool ok;
  } cases[] = {
      {0xF1, {0xF1, 0xF1}, true},
      {0xF1, {0xF2, 0xF2}, true},
      {0xF1, {0xF3}, false},
      {0xF1, {0xF0}, false},
      {0xFF, {0x00, 0x01}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.seqs));
    TearDown();
    SetUp();
    srv.recvSeq = c.expected;
    std::vector<uint8_t> input;
    for (uint8_t s : c.seqs) {
      std::vector<uint8_t> r = Record(s, 1, Le({0}));
      input.insert(input.end(), r.begin(), r.end());
    }
    EXPECT_EQ(Feed(input), c.ok);
  }
}

// A record split anywhere, even inside its header, comes out whole.
TEST_F(FcProto, SplitRecordsAreReassembled) {
  // Neighbouring bytes differ, so a lost, doubled or shifted byte shows in the comparison.
  std::vector<uint8_t> content(3000);
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = (uint8_t)(i * 7);
  uint32_t crc = Crc32(0, content.data(), (uint32_t)content.size());
  // The body of a file header is file id, output bytes, compressed bytes and check value.
  std::vector<uint8_t> stream = Record(0xF1, 5, Le({42, 3000, 3000, crc}));
  std::vector<uint8_t> big = Record(0xF1, 6, std::vector<uint8_t>(content.begin(), content.begin() + 2000));
  std::vector<uint8_t> small = Record(0xF1, 6, std::vector<uint8_t>(content.begin() + 2000, content.end()));
  stream.insert(stream.end(), big.begin(), big.end());
  stream.insert(stream.end(), small.begin(), small.end());
  // The records start at 0, 20 and 2,024 of 3,028 bytes. The cuts fall inside the first header (1,
  // 3), inside the second (21, 22), one byte into its body (25), midway (1,500), on the border
  // between records (2,024), in the third header (2,026) and in its body (3,000).
  for (size_t cut : {1u, 3u, 21u, 22u, 25u, 1500u, 2024u, 2026u, 3000u}) {
    SCOPED_TRACE(cut);
    TearDown();
    SetUp();
    // The socket layer presents what was not consumed again, in front of
    // what comes next.
    std::vector<uint8_t> first(stream.begin(), stream.begin() + (long)cut);
    uint32_t used = 0;
    ASSERT_TRUE(Feed(first, &used));
    std::vector<uint8_t> rest(stream.begin() + used, stream.end());
    ASSERT_TRUE(Feed(rest, &used));
    EXPECT_EQ(used, rest.size());
    ASSERT_EQ(s_files.size(), 1u);
    EXPECT_EQ(s_files[0].fileId, 42u);
    EXPECT_EQ(s_files[0].checkValue, crc);
    EXPECT_EQ(std::vector<uint8_t>(s_files[0].data, s_files[0].data + 3000), content);
  }
}

TEST_F(FcProto, FileRecordsThatEndTheConnection) {
  // Announces 4 compressed bytes, so four data bytes complete the file and a fifth overruns it.
  std::vector<uint8_t> header = Record(0xF1, 5, Le({42, 10, 4, 0}));
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto &p : parts)
      out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char *name;
    std::vector<uint8_t> input;
    bool current;
    bool accept;
  } cases[] = {
      {"output bytes 0", Record(0xF1, 5, Le({42, 0, 4, 0})), true, true},
      {"compressed bytes 0", Record(0xF1, 5, Le({42, 10, 0, 0})), true, true},
      {"too large", Record(0xF1, 5, Le({42, 0x3F00001, 4, 0})), true, true},
      {"second header", join({header, header}), true, true},
      {"data without a file", Record(0xF1, 6, {1}), true, true},
      {"data beyond the file", join({header, Record(0xF1, 6, {1, 2, 3, 4, 5})}), true, true},
      {"file nobody asked for", join({header, Record(0xF1, 6, {1, 2, 3, 4})}), true, false},
      {"header from a server not current", header, false, true},
      {"flush reply from a server not current", Record(0xF1, 15, Le({1})), false, true},
      {"type 9 from a server not current", Record(0xF1, 9, {}), false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Must follow SetUp, which puts it back to true.
    s_accept = c.accept;
    if (!c.current)
      g_fcSrv.curr = nullptr;
    EXPECT_FALSE(Feed(c.input));
    EXPECT_TRUE(s_files.empty());
  }
  // The largest file is accepted.
  TearDown();
  SetUp();
  // 0x3F00000 is 66,060,288 bytes, one less than the size the "too large" row has refused. The
  // header alone is enough, no data need follow.
  EXPECT_TRUE(Feed(Record(0xF1, 5, Le({42, 0x3F00000, 0x3F00000, 0}))));
}

TEST_F(FcProto, HelloTakesTheProgramFileId) {
  // Offsets count from the start of the record, so with the 4-byte header the seventh word lies at
  // 28. When it is not 0 it replaces the third word as the program file id.
  std::vector<uint8_t> body = Le({0, 0x1001, 0x2002, 0, 0, 0, 0});
  // The hello leads to FcSrvChoose, but srv was never added to g_fcSrv.servers, so nothing gets
  // chosen here.
  ASSERT_TRUE(Feed(Record(0xF1, 2, body)));
  EXPECT_EQ(srv.programFileId, 0x2002u);  // the word at 28 is 0
  EXPECT_EQ(srv.depFileId, 0x1001u);
  body = Le({0, 0x1001, 0x2002, 0, 0, 0, 0x3003});
  ASSERT_TRUE(Feed(Record(0xF1, 2, body)));
  EXPECT_EQ(srv.programFileId, 0x3003u);
}

TEST_F(FcProto, RequestsCarryTheAcknowledgementAndStepTheSequence) {
  FcSrvRequest two[] = {{0x11, 0}, {0x22, 0x33}};
  FcSrvSendRequests(two, 2);
  // No answer yet: the next request keeps the sequence.
  FcSrvSendRequests(two, 1);
  // Sequence f2, type 03, size 0x14 = 4 + 2 * 8, then two pairs of file id and delta base. The
  // second send has one pair, size 0x0c, and still f2.
  EXPECT_EQ(s_sent,
            "f2031400110000000000000022000000" "33000000 "
            "f2030c001100000000000000 ");
  s_sent.clear();
  ASSERT_TRUE(Feed(Record(0xF2, 5, Le({0x11, 3, 3, 0}))));
  ASSERT_TRUE(Feed(Record(0xF2, 6, {1, 2, 3})));
  FcSrvSendRequests(two, 1);
  // The 3 bytes received are acknowledged in the same send, ahead of the request. The server has
  // answered with f2, so both records step to f3.
  EXPECT_EQ(s_sent, "f307080003000000f3030c001100000000000000 ");
  s_sent.clear();
  FcSrvSendFlush();
  EXPECT_EQ(s_sent, "f30f0400 ");
}

TEST_F(FcProto, AcknowledgementsFollowTheWindow) {
  srv.window[FCSRV_WINDOW_NORMAL] = 1000;
  ASSERT_TRUE(Feed(Record(0xF1, 5, Le({9, 2000, 2000, 0}))));
  ASSERT_TRUE(Feed(Record(0xF1, 6, std::vector<uint8_t>(600))));
  // 600 bytes are below the window of 1,000, so nothing is sent yet. The next 600 bring the sum to
  // 1,200, which is 0x4b0; the file header does not count.
  EXPECT_EQ(s_sent, "");
  ASSERT_TRUE(Feed(Record(0xF1, 6, std::vector<uint8_t>(600))));
  EXPECT_EQ(s_sent, "f2070800b0040000 ");  // stepped, 1,200 bytes
  s_sent.clear();
  // The last part while nothing else is outstanding is acknowledged at once.
  g_fcSrv.busy = false;
  // These 800 bytes (0x320) would not fill the window. They finish the file of 2,000 while busy is
  // false, and that releases the acknowledgement. The sequence stays f2 because the server still
  // sends 0xF1.
  ASSERT_TRUE(Feed(Record(0xF1, 6, std::vector<uint8_t>(800))));
  EXPECT_EQ(s_sent, "f207080020030000 ");
}

// Four samples in a row on the same side of the thresholds change the window, and any other sample
// starts the count again. Six fast ones split by a slow one therefore leave it alone, while eight
// fast ones double it twice, from 0x1000 to 0x4000.
TEST_F(FcProto, WindowFollowsRoundTrips) {
  struct Case {
    const char *name;
    uint32_t index;
    uint32_t start;
    std::vector<uint32_t> rtts;
    uint32_t window;
    const char *announced;  // window records sent, in hex of the window
  } cases[] = {
      {"four fast double", 0, 0x4000, {10, 10, 10, 10}, 0x8000, "00800000"},
      {"never above 32,768", 0, 0x8000, {10, 10, 10, 10}, 0x8000, ""},
      {"three fast, one slow", 0, 0x4000, {10, 10, 10, 20000, 10, 10, 10}, 0x4000, ""},
      {"between the thresholds resets", 0, 0x4000, {10, 10, 10, 15000, 10, 10, 10}, 0x4000, ""},
      {"four slow halve", 0, 0x4000, {20000, 20000, 20000, 20000}, 0x2000, "00200000"},
      {"halving 700 gives 512", 0, 700, {20000, 20000, 20000, 20000}, 512, "00020000"},
      {"background threshold", 1, 512, {400, 400, 400, 400}, 1024, "00040000"},
      {"background slow", 1, 4096, {1000, 1000, 1000, 1000}, 2048, "00080000"},
      {"eight fast double twice", 0, 0x1000, {1, 1, 1, 1, 1, 1, 1, 1}, 0x4000, "00200000 00400000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    g_fcSrv.windowIndex = c.index;
    srv.window[c.index] = c.start;
    // Treats the starting window as already announced, so the records found below come from
    // changes.
    srv.windowAnnounced = c.start;
    for (uint32_t rtt : c.rtts)
      RoundTrip(rtt);
    EXPECT_EQ(srv.window[c.index], c.window);
    std::string windows;
    // Walks the spaces in s_sent. A send starts after the previous space, or at 0 for the first
    // one.
    for (size_t at = s_sent.find(" ");; at = s_sent.find(" ", at + 1)) {
      size_t rec = s_sent.rfind(" ", at - 1);
      rec = rec == std::string::npos || rec >= at ? 0 : rec + 1;
      if (at == std::string::npos)
        break;
      std::string r = s_sent.substr(rec, at - rec);
      // A window record sent alone is 12 bytes, 24 hex digits. The sequence in the first two
      // digits varies and is skipped; type 0x10 and size 0x000c must match. The window is the last
      // word, from digit 16.
      if (r.size() == 24 && r.substr(2, 6) == "100c00")
        windows += (windows.empty() ? "" : " ") + r.substr(16);
    }
    EXPECT_EQ(windows, c.announced);
  }
}

}  // namespace
