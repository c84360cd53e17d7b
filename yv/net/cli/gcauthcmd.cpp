/*
 * Runs the client's end of the login server connection. GcAuthRegister hands the message layouts
 * to the message layer and has to come before any connection; GcAuthHandler then takes the
 * socket's events and keeps one AuthNode per connection. Greeting sends the opening messages, and
 * incoming data goes through MsgConnRecv to the receive handlers, most of which end in Forward and
 * so in the client's hook. The first connection to get a session message becomes s_session, which
 * the keep-alive timer, GcAuthSend and the status queries all depend on. That pointer is cleared
 * when the connection closes or other servers are selected.
 */
#include "yv/net/cli/gcauthcmd.h"

#include <cstring>
#include <new>

#include "base/compress/compress.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"
#include "base/os/osinfo.h"
#include "base/os/survey.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgcrypt.h"
#include "yv/net/cli/gcconn_internal.h"
#include "yv/net/cli/gcmsgdef.h"

namespace {

// ---- Send table --------------------------------------------------------
const uint32_t S0[] = {0, GC_U32};
// Each array starts with the message number, followed by the fields in the order a sender passes
// their values. Strings and blocks are passed as pointers, as Greeting does with its two names.
const uint32_t S1[] = {1, GC_STR(32), GC_STR(32)};
const uint32_t S2[] = {2, GC_U32, GC_BLOCK(16)};
const uint32_t S4[] = {4, GC_U32, GC_U32, GC_SBLOCK(20), GC_STR(64), GC_STR(20), GC_STR(20)};
const uint32_t S5[] = {5, GC_U32, GC_U32, GC_SBLOCK(20), GC_SBLOCK(20), GC_STR(64)};
const uint32_t S6[] = {6, GC_U32, GC_U32};
const uint32_t S7[] = {7, GC_U32, GC_STR(20)};
const uint32_t S8[] = {8, GC_U32, GC_STR(20)};
const uint32_t S9[] = {9, GC_U32, GC_STR(20), GC_BYTES(64)};
const uint32_t S10[] = {10, GC_U32, GC_STR(20)};
const uint32_t S11[] = {11, GC_U32, GC_U32, GC_U32, GC_U32};
const uint32_t S12[] = {12, GC_U32, GC_U32, GC_BLOCK(16)};
const uint32_t S13[] = {13, GC_U32};
const uint32_t S14[] = {14, GC_U32};
// A GC_BYTES field takes two values from the sender, a byte count and then a pointer;
// RecvLoginReply passes the survey this way, ahead of the client id block.
const uint32_t S15[] = {15, GC_BYTES(92), GC_BLOCK(16)};
const uint32_t S16[] = {16, GC_U32};
const uint32_t S17[] = {17, GC_STR(256)};
const uint32_t S18[] = {18, GC_U32, GC_U32, GC_SBLOCK(20), GC_STR(64), GC_STR(104), GC_STR(20),
                        GC_STR(20)};
const uint32_t S20[] = {20, GC_U32, GC_U32, GC_STR(64), GC_STR(64), GC_STR(256)};
const uint32_t S22[] = {22, GC_U32};
const uint32_t S23[] = {23, GC_U32};
const uint32_t S24[] = {24, GC_U32, GC_STR(64)};
const uint32_t S25[] = {25, GC_U32, GC_U32, GC_SBLOCK(20), GC_SBLOCK(20)};
const uint32_t S26[] = {26, GC_U32, GC_U32, GC_STR(20), GC_STR(20)};
const uint32_t S27[] = {27, GC_U32, GC_BLOCK(16), GC_STR(20)};
const uint32_t S29[] = {29, GC_U32, GC_U32};
const uint32_t S31[] = {31,         GC_U32,     GC_U32,     GC_U32,     GC_U32,     GC_U32,
                        GC_U32,     GC_STR(64), GC_STR(16), GC_STR(256), GC_STR(32), GC_STR(28),
                        GC_STR(28), GC_STR(32), GC_STR(32), GC_STR(28), GC_STR(4),  GC_STR(32),
                        GC_STR(4),  GC_STR(28), GC_STR(12), GC_STR(20), GC_STR(64)};
const uint32_t S32[] = {32, GC_U32, GC_BYTES(512)};
const uint32_t S33[] = {33, GC_U32, GC_U32};
const uint32_t S34[] = {34, GC_U32};
const uint32_t S35[] = {35, GC_U32};
const uint32_t S36[] = {36, GC_U32, GC_STR(64), GC_STR(16)};
const uint32_t S37[] = {37, GC_U32, GC_U32, GC_U32, GC_U32, GC_U32, GC_BLOCK(16)};
const uint32_t S38[] = {38, GC_U8};
const uint32_t S39[] = {39, GC_U32};
const uint32_t S40[] = {40,         GC_U32,     GC_STR(28), GC_STR(28), GC_STR(32),
                        GC_STR(32), GC_STR(12), GC_STR(28), GC_STR(28)};
const uint32_t S41[] = {41, GC_U32, GC_U32, GC_U32, GC_U32, GC_U32, GC_U32};
const uint32_t S42[] = {42, GC_U32, GC_STR(20), GC_STR(20)};
const uint32_t S43[] = {43, GC_U32, GC_WORDS(128), GC_WORDS(128)};
const uint32_t S44[] = {44,         GC_U32,     GC_U32,     GC_U32,     GC_U32,     GC_U32,
                        GC_U32,     GC_STR(32), GC_STR(64), GC_STR(64), GC_STR(28), GC_STR(4),
                        GC_STR(4),  GC_STR(12), GC_STR(8),  GC_STR(32), GC_STR(28), GC_STR(64),
                        GC_STR(64), GC_STR(10), GC_STR(6),  GC_WORDS(128), GC_WORDS(128)};
const uint32_t S45[] = {45, GC_U32};
const uint32_t S46[] = {46};
const uint32_t S48[] = {48, GC_U32};
const uint32_t S49[] = {49, GC_U32};
const uint32_t S50[] = {50, GC_U32, GC_STR(10)};
const uint32_t S51[] = {51, GC_U32, GC_U32, GC_U32, GC_U32, GC_STR(18)};
const uint32_t S52[] = {52, GC_U32, GC_U32, GC_U32};
const uint32_t S53[] = {53, GC_U32};
const uint32_t S54[] = {54,          GC_U32,     GC_U32,     GC_U32,     GC_U32,     GC_U32,
                        GC_U32,      GC_BLOCK(256), GC_STR(32), GC_STR(64), GC_STR(64), GC_STR(28),
                        GC_STR(4),   GC_STR(4),  GC_STR(12), GC_STR(8),  GC_STR(32), GC_STR(28),
                        GC_STR(64),  GC_STR(64), GC_STR(10), GC_WORDS(128), GC_WORDS(128)};
const uint32_t S55[] = {55, GC_U32, GC_STR(20), GC_STR(20)};
const uint32_t S56[] = {56, GC_U32, GC_BLOCK(16), GC_BLOCK(16), GC_STR(20), GC_STR(20)};

// Position is not the message number, since numbers such as 3, 19 and 21 have no entry: index 3
// holds S4. The number comes from the first element of each array.
const MsgSendDef s_sendTable[] = {
    GC_DEF(S0),  GC_DEF(S1),  GC_DEF(S2),  GC_DEF(S4),  GC_DEF(S5),  GC_DEF(S6),  GC_DEF(S7),
    GC_DEF(S8),  GC_DEF(S9),  GC_DEF(S10), GC_DEF(S11), GC_DEF(S12), GC_DEF(S13), GC_DEF(S14),
    GC_DEF(S15), GC_DEF(S16), GC_DEF(S17), GC_DEF(S18), GC_DEF(S20), GC_DEF(S22), GC_DEF(S23),
    GC_DEF(S24), GC_DEF(S25), GC_DEF(S26), GC_DEF(S27), GC_DEF(S29), GC_DEF(S31), GC_DEF(S32),
    GC_DEF(S33), GC_DEF(S34), GC_DEF(S35), GC_DEF(S36), GC_DEF(S37), GC_DEF(S38), GC_DEF(S39),
    GC_DEF(S40), GC_DEF(S41), GC_DEF(S42), GC_DEF(S43), GC_DEF(S44), GC_DEF(S45), GC_DEF(S46),
    GC_DEF(S48), GC_DEF(S49), GC_DEF(S50), GC_DEF(S51), GC_DEF(S52), GC_DEF(S53), GC_DEF(S54),
    GC_DEF(S55), GC_DEF(S56),
};
// GcAuthRegister passes 51 as a literal, so an entry added or removed here must change both
// places; this check stops the build when the table alone changes.
static_assert(sizeof(s_sendTable) / sizeof(s_sendTable[0]) == 51, "51 messages to the server");

// ---- Receive table -----------------------------------------------------
const uint32_t R0[] = {0, GC_U32};
const uint32_t R1[] = {1, GC_U32, GC_U32, GC_U32, GC_U32};
const uint32_t R2[] = {2, GC_U32, GC_U32};
const uint32_t R3[] = {3, GC_U32, GC_U32};
const uint32_t R4[] = {4, GC_U32, GC_STR(2048)};
const uint32_t R7[] = {7, GC_U32, GC_BLOCK(16), GC_U32, GC_STR(20), GC_BYTES(64)};
const uint32_t R8[] = {8, GC_U32, GC_U32, GC_BLOCK(24), GC_U32};
const uint32_t R9[] = {9, GC_U32, GC_U32, GC_U32, GC_BLOCK(24), GC_U32};
const uint32_t R10[] = {10, GC_U32, GC_U32, GC_BLOCK(16), GC_STR(20)};
const uint32_t R11[] = {11, GC_U32, GC_BLOCK(16), GC_STR(20), GC_STR(20)};
const uint32_t R12[] = {12, GC_U32, GC_STR(20), GC_STR(256)};
const uint32_t R13[] = {13, GC_U32, GC_U32, GC_STR(256), GC_STR(256)};
const uint32_t R16[] = {16,         GC_U32,     GC_U32,    GC_BLOCK(16),
                        GC_STR(20), GC_STR(20), GC_STR(256)};
const uint32_t R17[] = {17,           GC_U32,       GC_U32,       GC_U32,
                        GC_BLOCK(8),  GC_BLOCK(8),  GC_BLOCK(16), GC_BLOCK(16),
                        GC_U32,       GC_BYTES(200), GC_U8,       GC_U32};
const uint32_t R18[] = {18,         GC_U32,     GC_U32,    GC_BLOCK(16),
                        GC_STR(20), GC_STR(20), GC_STR(256)};
const uint32_t R19[] = {19, GC_U32};
const uint32_t R20[] = {20, GC_U32, GC_U32};
const uint32_t R22[] = {22, GC_U32, GC_BYTES(2048)};
// In the record a GC_BYTES field is a 32-bit count followed by the data, so RecvFilterChunk finds
// the count at byte 4 and the data at byte 8.
const uint32_t R23[] = {23, GC_BYTES(4096)};
const uint32_t R26[] = {26, GC_U32, GC_GROUP(11), GC_U8, GC_U8};
const uint32_t R27[] = {27, GC_U32, GC_U32, GC_U32, GC_U32};
const uint32_t R28[] = {28, GC_U32, GC_U32};
const uint32_t R29[] = {29, GC_U32, GC_U32, GC_U32};
const uint32_t R30[] = {30,     GC_U32, GC_U32, GC_U32, GC_U32,
                        GC_U32, GC_U32, GC_U32, GC_U32, GC_U32};
// Each GC_WORDS(16) takes a 32-bit count and room for 16 four-byte words. The first count is at
// byte 8, its words at 12 to 75, and the second count at 76; RecvStoreArrays relies on these
// offsets.
const uint32_t R31[] = {31, GC_U32, GC_WORDS(16), GC_WORDS(16)};
const uint32_t R32[] = {32, GC_U32, GC_U16, GC_U8, GC_U8, GC_STR(20)};
const uint32_t R33[] = {33, GC_U32, GC_U16, GC_U8, GC_U8, GC_STR(20)};
const uint32_t R34[] = {34, GC_U32, GC_BLOCK(12)};
const uint32_t R35[] = {35,           GC_U32,       GC_U32,      GC_BLOCK(16),
                        GC_BLOCK(16), GC_BLOCK(16), GC_STR(16)};
const uint32_t R36[] = {36, GC_U32, GC_U32, GC_U32, GC_STR(4), GC_STR(20), GC_STR(16)};
const uint32_t R38[] = {38, GC_U32, GC_U32};

// ---- The session -------------------------------------------------------

enum : uint32_t {
  // Set while the node is counted in s_connecting. The flag and the count must change together, or
  // GcAuthGetStatus would report a connection attempt that is over.
  NODE_CONNECTING = 1,
  // Limits the survey to one per connection, however many login replies arrive.
  NODE_SURVEY_SENT = 2,
  // Set by a login reply. While it is set, losing the connection is worth a notice to the rest of
  // the client.
  NODE_LOGGED_IN = 4,
};

// One connection to the login server. GcAuthHandler creates it on GC_OP_CONNECTED, hands it back
// through *conn and frees it on GC_OP_DESTROYED, so it outlives GC_OP_CLOSED.
struct AuthNode {
  // Identifies the connection to the keep-alive timer and, through GcAuthGetStatus, to callers.
  uint32_t connId;
  IoSocket *socket;
  // Null if MsgConnCreate gave nothing; the data and destroy cases test for that.
  MsgConn *conn;
  uint32_t sessionValue;
  uint32_t flags;
  TArray<uint8_t> buffer{256};  // the chat-filter update so far
};

// Not exactly 120 s: the value the servers have always seen.
const uint32_t KEEPALIVE_BITS = 0x42f00001;

TArray<AuthNode *> s_nodes;
// Null, or one of the nodes in s_nodes; it does not own the node, so it must be cleared before
// that node is freed.
AuthNode *s_session;
// Number of nodes with NODE_CONNECTING set.
uint32_t s_connecting;
// Open from GcAuthRegister until the first session, when RecvSession takes the checksum and closes
// it.
HFile s_filterFile;
// Checksum of the uncompressed filter list, sent at the start of each session. It stays 0 if there
// was no file to read and no update has arrived.
uint32_t s_filterCrc;
uint8_t s_clientId[GC_CLIENT_ID_BYTES];
uint32_t s_clientIdState;  // 0 not read, 1 valid, 2 unavailable
bool s_surveyRead;
uint8_t s_survey[OS_SYSTEM_INFO_BYTES];
// Zero means Greeting sends no language message.
uint32_t s_language;

// The bits are one step above 120.0f, about 120.0000076 seconds. Copying them keeps that last bit,
// which writing 120.0f would lose.
float KeepAliveSeconds() {
  float seconds;
  memcpy(&seconds, &KEEPALIVE_BITS, sizeof(seconds));
  return seconds;
}

// Takes the node rather than using s_session, because Greeting has to send before any session
// exists.
void Send(AuthNode *node, std::initializer_list<MsgFieldValue> fields) {
  MsgConnSendFields(node->conn, fields.begin(), (uint32_t)fields.size());
}

// Declared early because KeepAlive arms this timer and the timer calls KeepAlive.
void KeepAliveTimer(const EventRecord *, const void *payload);

void KeepAlive() {
  // Setting the low bit keeps the value from being zero: a clock of 0 is sent as 1, and 1000 as
  // 1001.
  Send(s_session, {GC_AUTH_SEND_KEEPALIVE, ExeTimeGetMs() | 1});
  // Each firing arms the next one. The connection id goes along so that the callback can tell
  // whose timer it is.
  GcGetEventBinding()->timerAdd(KeepAliveSeconds(), KeepAliveTimer, s_session->connId);
}

void KeepAliveTimer(const EventRecord *, const void *payload) {
  EventTimerPayload timer;
  memcpy(&timer, payload, sizeof(timer));
  // A timer left from an earlier session carries another id; it sends nothing and does not rearm.
  if (s_session && s_session->connId == timer.param)
    KeepAlive();
}

// Needs a current session, whose id it reads to remove the timer before the pointer is cleared.
// The node, its flags and its socket are left alone.
void EndSession() {
  GcGetEventBinding()->timerRemove(KeepAliveTimer, s_session->connId);
  s_session = nullptr;
}

// What every message the session does not keep for itself comes to.
uint32_t Forward(const void *record, void *) {
  const GcClientHooks *hooks = GcGetClientHooks();
  if (!hooks->authReceive)
    return 1;
  return hooks->authReceive(ByteGetLe32((const uint8_t *)record), record);
}

uint32_t Ignore(const void *, void *) {
  return 1;
}

// Given to MsgConnCreate as its callback. A nonzero code ends it with 0 and nothing sent.
uint32_t Greeting(void *param, uint32_t code) {
  if (code)
    return 0;
  AuthNode *node = (AuthNode *)param;
  char16_t user[32], computer[32];
  OsGetUserName(32, user);
  OsGetComputerName(32, computer);
  // Ends both strings inside their buffers whatever the system calls wrote, so at most 31
  // characters are sent.
  user[31] = computer[31] = 0;
  uint8_t clientId[GC_CLIENT_ID_BYTES];
  GcAuthGetClientId(clientId);
  Send(node, {GC_AUTH_SEND_USER, (MsgFieldValue)user, (MsgFieldValue)computer});
  Send(node, {GC_AUTH_SEND_BUILD, ProductGetBuild(), (MsgFieldValue)clientId});
  if (s_language)
    Send(node, {GC_AUTH_SEND_LANGUAGE, s_language});
  MsgConnFlush(node->conn);
  MsgConnSetNagle(node->conn, 0);
  // Attached after the flush, so the opening messages are sent before the connection has the
  // queue.
  if (MsgQueue *queue = GcGetClientHooks()->sendQueue)
    MsgConnSetQueue(node->conn, queue);
  return 1;
}

// Starts the session if there is none. With one already running, the message just updates the
// node's value, posts the notice and is forwarded.
uint32_t RecvSession(const void *record, void *param) {
  AuthNode *node = (AuthNode *)param;
  const uint8_t *p = (const uint8_t *)record;
  node->sessionValue = ByteGetLe32(p + 4);
  if (!s_session) {
    // Must come before KeepAlive, which sends and arms its timer through s_session.
    s_session = node;
    KeepAlive();
    // Done once, since the handle is then cleared. Later sessions send the stored checksum, which
    // ApplyFilterUpdate replaces when a new list checks out.
    if (s_filterFile) {
      uint32_t bytes = 0;
      const void *data = FileLock(s_filterFile, &bytes);
      if (data)
        s_filterCrc = Crc32(0, data, bytes);
      FileUnlock(s_filterFile, data);
      HandleClose(s_filterFile);
      s_filterFile = nullptr;
    }
    Send(node, {GC_AUTH_SEND_FILTER_CRC, s_filterCrc});
    // Testing the flag keeps s_connecting from being lowered twice for one node, here and in
    // Closed.
    if (node->flags & NODE_CONNECTING) {
      node->flags &= ~NODE_CONNECTING;
      --s_connecting;
    }
  }
  uint8_t status[4];
  memcpy(status, p + 8, 4);
  GcPostNotify(GC_NOTIFY_SESSION, status, 4);
  return Forward(record, param);
}

uint32_t RecvLoginReply(const void *record, void *param) {
  AuthNode *node = (AuthNode *)param;
  if (!(node->flags & NODE_SURVEY_SENT)) {
    node->flags |= NODE_SURVEY_SENT;
    // The system is surveyed once per run; later connections send the same stored bytes.
    if (!s_surveyRead) {
      s_surveyRead = true;
      OsSystemInfo info;
      OsSystemInfoGet(&info);
      OsSystemInfoToBytes(&info, s_survey);
    }
    uint8_t clientId[GC_CLIENT_ID_BYTES];
    GcAuthGetClientId(clientId);
    Send(node, {GC_AUTH_SEND_SURVEY, OS_SYSTEM_INFO_BYTES, (MsgFieldValue)s_survey,
                (MsgFieldValue)clientId});
  }
  // Set before forwarding, so that GcAuthIsLoggedIn is already true for the session when the hook
  // runs.
  node->flags |= NODE_LOGGED_IN;
  return Forward(record, param);
}

// Replaces archive file 10 with the list the buffer holds: {u32 size,
// u32 CRC-32, compressed data}. Anything that does not check out leaves the
// file as it is.
void ApplyFilterUpdate(const TArray<uint8_t> &buffer) {
  // The two header words need 8 bytes; with fewer, the reads and the subtraction below would run
  // past the buffer.
  if (buffer.Count() < 8)
    return;
  uint32_t size = ByteGetLe32(buffer.Ptr());
  uint32_t crc = ByteGetLe32(buffer.Ptr() + 4);
  // Checked before allocating, so a bad size cannot ask for a huge block.
  if (size > GC_CHAT_FILTER_MAX_BYTES)
    return;
  uint8_t *out = (uint8_t *)MEM_ALLOC(size ? size : 1, 0);
  // The checksum covers the decompressed bytes and is computed after decompression succeeds.
  bool ok = CmpDecompress(out, size, buffer.Ptr() + 8, buffer.Count() - 8, nullptr, 0) &&
            Crc32(0, out, size) == crc;
  if (ok) {
    // A valid update of size zero means there is no list any more, so the file is deleted rather
    // than written empty.
    if (!size) {
      FileArchiveDelete(nullptr, GC_CHAT_FILTER_FILE);
    } else {
      HFile file = FileOpenId(GC_CHAT_FILTER_FILE, FILE_OPEN_WRITE, nullptr);
      if (file) {
        FileWrite(file, out, size);
        HandleClose(file);
      }
    }
    s_filterCrc = crc;
  }
  MemFree(out);
}

uint32_t RecvFilterChunk(const void *record, void *param) {
  AuthNode *node = (AuthNode *)param;
  const uint8_t *p = (const uint8_t *)record;
  uint32_t bytes = ByteGetLe32(p + 4);
  // Chunks gather in the node's buffer until an empty one ends the update: 4096, 4096, 100 and 0
  // bytes give 8292 to apply. Just the empty chunk reaches the hook.
  if (bytes) {
    node->buffer.Append(p + 8, bytes);
    return 1;
  }
  ApplyFilterUpdate(node->buffer);
  GcPostNotify(GC_NOTIFY_FILTER_UPDATED, nullptr, 0);
  // Empties the buffer so that the next update does not start behind this one.
  node->buffer.SetAlloc(0, 0);
  // The login client keeps the update's state.
  return Forward(record, param);
}

uint32_t RecvStoreArrays(const void *record, void *param) {
  const uint8_t *p = (const uint8_t *)record;
  uint32_t first = ByteGetLe32(p + 8);
  // The first array takes its full 16 words whatever its count says, so the second count is at a
  // fixed 12 + 64 = 76.
  uint32_t second = ByteGetLe32(p + 12 + 16 * 4);
  // The two arrays must be the same length: counts 3 and 3 are forwarded, 3 and 2 are logged and
  // refused.
  if (first != second) {
    LogMsg(1, u"Login server message %u is malformed", ByteGetLe32(p));
    return 0;
  }
  return Forward(record, param);
}

// Pairs each layout with the handler that gets its record; a handler returning 0 refuses the
// message.
const MsgRecvDef s_recvTable[] = {
    GC_RECV(R0, Ignore),          GC_RECV(R1, RecvSession),     GC_RECV(R2, Forward),
    GC_RECV(R3, Forward),         GC_RECV(R4, Forward),         GC_RECV(R7, Forward),
    GC_RECV(R8, Forward),         GC_RECV(R9, Forward),         GC_RECV(R10, Forward),
    GC_RECV(R11, Forward),        GC_RECV(R12, Forward),        GC_RECV(R13, Forward),
    GC_RECV(R16, Forward),        GC_RECV(R17, RecvLoginReply), GC_RECV(R18, Forward),
    GC_RECV(R19, Forward),        GC_RECV(R20, Forward),        GC_RECV(R22, Forward),
    GC_RECV(R23, RecvFilterChunk), GC_RECV(R26, Forward),       GC_RECV(R27, Forward),
    GC_RECV(R28, Forward),        GC_RECV(R29, Forward),        GC_RECV(R30, Forward),
    GC_RECV(R31, RecvStoreArrays), GC_RECV(R32, Forward),       GC_RECV(R33, Forward),
    GC_RECV(R34, Forward),        GC_RECV(R35, Forward),        GC_RECV(R36, Forward),
    GC_RECV(R38, Forward),
};
static_assert(sizeof(s_recvTable) / sizeof(s_recvTable[0]) == 31, "31 messages from the server");

// The connection closed or its input was refused.
void Closed(AuthNode *node, bool report) {
  if (node->flags & NODE_CONNECTING) {
    node->flags &= ~NODE_CONNECTING;
    --s_connecting;
  }
  if (node == s_session)
    EndSession();
  if (node->flags & NODE_LOGGED_IN) {
    node->flags &= ~NODE_LOGGED_IN;
    if (report) {
      LogMsg(0, u"Login server connection lost");
      uint8_t loggedIn[4] = {};
      GcPostNotify(GC_NOTIFY_LOGIN_LOST, loggedIn, 4);
    }
  }
}

}  // namespace

void GcAuthRegister() {
  MsgChannelRegister(GC_PROTOCOL_AUTH, nullptr, s_sendTable, 51, s_recvTable, 31);
  s_filterFile = FileOpenId(GC_CHAT_FILTER_FILE, FILE_OPEN_READ, nullptr);
}

void GcAuthUnregister() {
  MsgChannelUnregister(GC_PROTOCOL_AUTH, nullptr);
  // RecvSession may have closed the file already, leaving the handle null.
  HandleCloseSafe(s_filterFile);
  s_filterFile = nullptr;
}

// Returns 1 when the connection was accepted or its data was taken, otherwise 0. The meaning of
// value and data depends on op: the connect block, or received bytes and their count.
uint32_t GcAuthHandler(uint32_t op, IoSocket *socket, uint32_t value, const void *data,
                       void **conn) {
  AuthNode *node = conn ? (AuthNode *)*conn : nullptr;
  switch (op) {
    case GC_OP_CONNECT_FAILED: {
      const NetAddress zero = {};
      // Clears the stored address, which GcAuthSelectServers would otherwise pass on as the
      // preferred one.
      GcConnSetAuthAddress(&zero);
      return 0;
    }
    case GC_OP_CONNECTED: {
      // No second connection is accepted while a session runs, and the size must match before the
      // block is copied.
      if (s_session || value != sizeof(GcConnectBlock))
        return 0;
      GcConnectBlock block;
      memcpy(&block, data, sizeof(block));
      uint32_t paramBytes;
      const uint8_t *params = MsgKeyGetParams(&paramBytes);
      // Placement new in a block from MEM_ALLOC, so it is undone by an explicit destructor call
      // and MemFree, not by delete.
      node = new (MEM_ALLOC(sizeof(AuthNode), MEM_FLAG_ZERO)) AuthNode();
      node->connId = block.connId;
      node->socket = socket;
      node->flags = NODE_CONNECTING;
      node->conn = MsgConnCreate(socket, GC_PROTOCOL_AUTH, Greeting, paramBytes, params,
                                 sizeof(block.random), block.random);
      *conn = node;
      // Listed and counted before the check on conn, so that GC_OP_DESTROYED can undo both even
      // when this case returns 0.
      s_nodes.Add(node);
      ++s_connecting;
      // Without the network keys there is no session to be had.
      if (!node->conn)
        return 0;
      GcConnSetAuthAddress(&block.addr);
      return 1;
    }
    case GC_OP_CLOSED:
      if (node)
        Closed(node, true);
      return 0;
    case GC_OP_DESTROYED:
      if (!node)
        return 0;
      // Comes before the node is freed: it stops the timer by the node's id and clears s_session
      // if that points here.
      Closed(node, false);
      if (node->conn)
        MsgConnDestroy(node->conn, 0, 0);
      for (uint32_t k = 0; k < s_nodes.Count(); ++k)
        if (s_nodes[k] == node) {
          s_nodes.DeleteOrdered(k);
          break;
        }
      node->~AuthNode();
      MemFree(node);
      *conn = nullptr;
      return 0;
    case GC_OP_DATA:
      if (!node || !node->conn)
        return 0;
      // Runs the receive handlers with the node as their param. A zero result is treated like a
      // lost connection.
      if (MsgConnRecv(node->conn, data, value, node))
        return 1;
      Closed(node, true);
      return 0;
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'code'");
      return 0;
  }
}

// Gives 0 with a session, -1 while a connection is still being set up, and otherwise the stored
// error. The id is written in each case, as 0 without a session.
int32_t GcAuthGetStatus(uint32_t *sessionId) {
  if (s_session) {
    *sessionId = s_session->connId;
    return 0;
  }
  *sessionId = 0;
  if (s_connecting)
    return -1;
  int32_t error = GcConnGetAuthError();
  // A zero error would read as connected to the caller.
  ASSERT_MSG(error, "error");
  return error;
}

bool GcAuthIsLoggedIn() {
  return s_session && (s_session->flags & NODE_LOGGED_IN);
}

// After this, closing the connection posts no login-lost notice, because Closed tests the same
// flag.
void GcAuthClearLoggedIn() {
  if (s_session)
    s_session->flags &= ~NODE_LOGGED_IN;
}

// Gives 0 when there is no session.
uint32_t GcAuthGetSessionValue() {
  return s_session ? s_session->sessionValue : 0;
}

// When the choice changes, the session is dropped here at once, but its node stays until the
// socket's own events arrive. Another connection can then become the session.
bool GcAuthSelectServers(uint32_t index) {
  NetAddress preferred;
  GcConnGetAuthAddress(&preferred);
  bool changed = GcConnSelectAuthServers(index, &preferred);
  if (changed && s_session)
    EndSession();
  return changed;
}

// The first value is the message number. True means the message was handed to the connection, not
// that it arrived.
bool GcAuthSend(const MsgFieldValue *msg, uint32_t count) {
  if (!s_session)
    return false;
  MsgConnSendFields(s_session->conn, msg, count);
  return true;
}

// The connection belongs to the session's node and is destroyed with it, so callers must not keep
// the pointer.
MsgConn *GcAuthGetConnection() {
  return s_session ? s_session->conn : nullptr;
}

// Reads the stored id, or makes one, on the first call and answers from memory afterwards. The
// stored record is 24 bytes: the 16-byte id, a counter at 16 and a hash of the computer name at
// 20.
void GcAuthGetClientId(uint8_t id[GC_CLIENT_ID_BYTES]) {
  if (!s_clientIdState) {
    char16_t computer[257];
    OsGetComputerName(257, computer);
    uint32_t hash = StrHashI(computer);
    uint32_t counter = 0;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPathStream(GC_CLIENT_ID_FILE, GC_CLIENT_ID_STREAM, path);
    if (HFile file = FileOpen(path, FILE_OPEN_READ, nullptr)) {
      uint32_t bytes = 0;
      const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
      if (data && bytes == GC_CLIENT_ID_BYTES + 8) {
        counter = ByteGetLe32(data + 16);
        // An id stored under another computer name is replaced, but not endlessly. The first id is
        // stored with counter 1, and name changes give new ids with 2 and then 3; from 3 on, the
        // id is kept whatever the name.
        if (ByteGetLe32(data + 20) == hash || counter > 2) {
          memcpy(s_clientId, data, GC_CLIENT_ID_BYTES);
          s_clientIdState = 1;
        }
      }
      FileUnlock(file, data);
      HandleClose(file);
    }
    if (!s_clientIdState) {
      if (OsCreateGuid(s_clientId)) {
        // Set before the write, so the id holds for this run even if the file cannot be opened.
        s_clientIdState = 1;
        uint8_t record[GC_CLIENT_ID_BYTES + 8];
        memcpy(record, s_clientId, GC_CLIENT_ID_BYTES);
        BytePutLe32(record + 16, counter + 1);
        BytePutLe32(record + 20, hash);
        if (HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr)) {
          FileWrite(file, record, sizeof(record));
          HandleClose(file);
        }
      } else {
        // Without a GUID, callers get zeros, and state 2 keeps later calls from trying again.
        memset(s_clientId, 0, sizeof(s_clientId));
        s_clientIdState = 2;
      }
    }
  }
  memcpy(id, s_clientId, GC_CLIENT_ID_BYTES);
}

// Greeting is what sends this, so a change takes effect with the next connection, not the current
// one.
void GcAuthSetLanguage(uint32_t index) {
  ASSERT(index < GC_LANGUAGES);
  s_language = index;
}

uint32_t GcAuthGetLanguage() {
  return s_language;
}

uint32_t GcAuthGetFilterCrc() {
  return s_filterCrc;
}
