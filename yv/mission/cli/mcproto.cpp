/*
 * Connects the mission messages of the game protocol to the code that handles and sends them.
 * Description arrays give each message's id and field layout, and the receive table pairs each
 * layout with a handler. The handlers here read the fields in layout order, check them, and pass
 * them to mission functions, the current context or the host's callbacks; they return 1 when done
 * and 0 to refuse a record. For sending, the bind functions fill the host with callbacks that
 * build field lists for the game connection or forward requests to the login client. Both tables
 * are registered by a static object's constructor.
 */
#include "yv/mission/cli/mcproto.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgrecord.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcconn_internal.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcgamecmd.h"
#include "yv/net/cli/gcmsgdef.h"

namespace {

// ---------------------------------------------------------------------------
// Descriptions

#define MC_AGENT MSG_FIELD(MSG_FIELD_VALUE, 5, 0)
// One entry in a description, but handlers read it with two Float() calls, x and then y.
#define MC_POINT MSG_FIELD(MSG_FIELD_VALUE2, 1, 0)
// Expands to two entries, a count of at most n and then the bytes. A sender therefore supplies a
// count and a pointer, and a reader takes U32() before Block(count).
#define MC_BYTES(n) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 0, n), MSG_FIELD(MSG_FIELD_ARRAY, 0, 0)
// Shared by 375 and 378, so an edit here changes the layout of both messages.
#define MC_TOURNAMENT                                                                          \
  GC_U32, GC_U8, GC_U32, GC_U32, GC_U32, GC_U32, GC_U32, GC_U32, GC_U8, GC_U8, GC_U8, GC_U8,  \
      GC_U8, GC_U16, GC_U16, GC_U16, GC_U16, GC_U16, GC_U32, GC_U8, GC_U8, GC_U32, GC_U8

// Send descriptions. Element 0 is the message id and the rest are the fields, in the order a
// sender has to supply them. 138, for example, takes a name pointer and then a pointer to 8 bytes.
const uint32_t S135[] = {135};
const uint32_t S136[] = {136};
const uint32_t S137[] = {137};
const uint32_t S138[] = {138, GC_STR(20), GC_BLOCK(8)};
const uint32_t S139[] = {139};
const uint32_t S140[] = {140, GC_U16, GC_U8};
const uint32_t S141[] = {141, GC_U32};
const uint32_t S142[] = {142};
// The block has a fixed size and no count field, unlike 145, which is why SendBytes treats the two
// differently.
const uint32_t S143[] = {143, GC_BLOCK(16)};
const uint32_t S144[] = {144, GC_U8, GC_U8};
const uint32_t S145[] = {145, MC_BYTES(MISSION_MASK_BYTES)};
const uint32_t S146[] = {146, GC_U16};
const uint32_t S147[] = {147, GC_U8};
const uint32_t S148[] = {148, GC_U8};
const uint32_t S149[] = {149, GC_U32, GC_U16, GC_U8};
const MsgSendDef s_sendTable[] = {
    GC_DEF(S135), GC_DEF(S136), GC_DEF(S137), GC_DEF(S138), GC_DEF(S139),
    GC_DEF(S140), GC_DEF(S141), GC_DEF(S142), GC_DEF(S143), GC_DEF(S144),
    GC_DEF(S145), GC_DEF(S146), GC_DEF(S147), GC_DEF(S148), GC_DEF(S149),
};
// The registration passes MISSION_SEND_MESSAGES as the table's length, so a row added without
// raising the constant must not compile.
static_assert(std::size(s_sendTable) == MISSION_SEND_MESSAGES);

// Receive descriptions. Handlers read fields by position, so a change of order here needs the same
// change in the handler. Byte and 16-bit fields are also read with U32(), so their width is stated
// only here.
const uint32_t R372[] = {372, GC_U8};
const uint32_t R373[] = {373};
const uint32_t R374[] = {374};
const uint32_t R375[] = {375, MC_TOURNAMENT};
const uint32_t R376[] = {376, GC_U32};
const uint32_t R377[] = {377, GC_U32};
const uint32_t R378[] = {378, MC_TOURNAMENT};
const uint32_t R379[] = {379, GC_U32, GC_U16, GC_U8, GC_STR(64)};
const uint32_t R380[] = {380, GC_U32, GC_U16};
const uint32_t R381[] = {381, GC_U32, GC_U16, GC_U8, GC_STR(64)};
const uint32_t R382[] = {382,   GC_U16, GC_STR(64), GC_STR(6), GC_U16, GC_U8,  GC_U8,
                         GC_U8, GC_U8,  GC_U16,     GC_U16,    GC_U8,  GC_U8,  GC_U8,
                         GC_U8, GC_U16, GC_U16,     GC_U32,    GC_U32, GC_U32, GC_U8};
const uint32_t R383[] = {383, GC_U32, GC_U16, GC_U8};
const uint32_t R384[] = {384, GC_U8};
const uint32_t R385[] = {385};
// The ids skip 386 and 388, so an id minus 372 is not a table index; MissionCliGetRecvProc
// searches by id instead.
const uint32_t R387[] = {387, GC_STR(20)};
const uint32_t R389[] = {389};
const uint32_t R390[] = {390, GC_U32};
const uint32_t R391[] = {391, GC_STR(122), GC_U8, GC_U32, GC_U32};
const uint32_t R392[] = {392, GC_U32};
const uint32_t R393[] = {393, GC_STR(122), GC_U8};
const uint32_t R394[] = {394, GC_STR(128), GC_U32};
const uint32_t R395[] = {395, GC_STR(128), GC_STR(256)};
const uint32_t R396[] = {396, GC_STR(128), GC_U32};
const uint32_t R397[] = {397, GC_U32};
const uint32_t R398[] = {398, GC_BLOCK(16), GC_STR(20), GC_U16, MC_BYTES(1024)};
const uint32_t R399[] = {399};
const uint32_t R400[] = {400};
const uint32_t R401[] = {401, GC_U32};
const uint32_t R402[] = {402, GC_U8};
const uint32_t R403[] = {403, GC_U16};
const uint32_t R404[] = {404};
const uint32_t R405[] = {405, GC_U16, GC_U16, GC_U32};
const uint32_t R406[] = {406, GC_U8, GC_U32};
const uint32_t R407[] = {407, GC_U16};
const uint32_t R408[] = {408, GC_U16,      GC_U8,       GC_U8,     GC_U8,
                         GC_U32, GC_STR(64), GC_GROUP(8), GC_STR(20)};
const uint32_t R409[] = {409, GC_U16, GC_U8};
const uint32_t R410[] = {410, GC_U8};
const uint32_t R411[] = {411, GC_U32, MC_POINT, GC_U16, GC_U8, GC_U8, GC_BLOCK(8)};
const uint32_t R412[] = {412, MC_BYTES(1024)};
const uint32_t R413[] = {413, GC_U8, GC_U16, GC_U32};
const uint32_t R414[] = {414, GC_U8};
const uint32_t R415[] = {415, MC_AGENT, GC_U16, GC_U8, GC_U32, GC_U8, GC_U8};
const uint32_t R416[] = {416, GC_U32};
const uint32_t R417[] = {417, GC_U16};
const uint32_t R418[] = {418, GC_STR(122)};
// The part after the group marker repeats once per team: one flags byte, eight values and the
// name. RecvObservableGame reads the repeat count as an ordinary U32() before the teams.
const uint32_t R419[] = {419,   GC_U32, GC_U16, GC_U16, GC_U8,  GC_U8,  GC_U8,
                         GC_GROUP(2),   GC_U8,  GC_U8,  GC_U8,  GC_U8,  GC_U8,
                         GC_U8, GC_U8,  GC_U16, GC_U8,  GC_STR(MISSION_OBSERVE_NAME_CHARS)};
const uint32_t R420[] = {420};
const uint32_t R421[] = {421, GC_GROUP(MISSION_MANIFEST_VERSION_PAIRS), GC_U16, GC_U32};
const uint32_t R422[] = {422,    GC_U8,  GC_STR(122), GC_STR(122), GC_U8,
                         GC_U32, GC_U32, GC_U32,      GC_U32};
const uint32_t R423[] = {423, GC_U8};
const uint32_t R424[] = {424, GC_U8, GC_U8, GC_U32, GC_U32, GC_U32, GC_U32};
const uint32_t R425[] = {425, GC_U8, GC_STR(122), GC_STR(122)};
// The first six fields match those of 415, which lets ReadMap serve both messages. Change them in
// both or in neither.
const uint32_t R426[] = {426,    MC_AGENT, GC_U16, GC_U8, GC_U32,     GC_U8,      GC_U8,
                         GC_U32, MC_POINT, GC_U16, GC_U8, GC_U8, GC_STR(20), GC_BLOCK(8)};
const uint32_t R427[] = {427, GC_BLOCK(24), GC_U32, GC_U8, GC_U16, GC_U8, GC_U32};
const uint32_t R428[] = {428,    GC_U8,       GC_U8,  GC_U32, GC_STR(122),
                         GC_U32, GC_STR(122), GC_U32, GC_U8,  GC_U8};
const uint32_t R429[] = {429, GC_U8};
const uint32_t R430[] = {430, GC_U8, GC_U32};
const uint32_t R431[] = {431, GC_U8, GC_U32};
const uint32_t R432[] = {432, GC_U8};
const uint32_t R433[] = {433, GC_U32};
const uint32_t R434[] = {434, GC_U16, GC_U32, GC_U32, GC_STR(20)};
const uint32_t R435[] = {435, GC_U16, GC_U32, GC_U8, GC_U8, GC_U8, GC_STR(20)};
const uint32_t R436[] = {436,   GC_U16, GC_U8,  GC_U8,  GC_U8,       GC_U8,    GC_U8,
                         GC_U16, GC_U8, GC_U32, GC_U32, GC_STR(32), GC_STR(6)};
const uint32_t R437[] = {437, GC_STR(122)};
const uint32_t R438[] = {438, GC_U32};
const uint32_t R439[] = {439, GC_U16, GC_U8, GC_U32};

// ---------------------------------------------------------------------------
// Reading records

const MissionCliHost *Host() {
  return MissionCliHostOf();
}

// Returns 0 so that a handler can log and refuse a record in one statement. A host without a log
// callback still gets the refusal.
uint32_t Fault(const char *text) {
  if (Host()->log)
    Host()->log(2, text);
  return 0;
}

void Broadcast(uint32_t message, const void *payload) {
  Host()->broadcast(message, payload);
}

// ---------------------------------------------------------------------------
// Handlers

// Messages the client reads and does nothing with.
uint32_t RecvAccepted(const void *, void *) {
  return 1;
}

// Translates the server's bits into the client's own flag values. A server value of 5 sets
// PLAYER_FLAG_SERVER and PLAYER_FLAG_GAME_MASTER and leaves PLAYER_FLAG_PRIVILEGED off.
uint32_t RecvPlayerFlags(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t server = r.U32();
  MissionCliContext *c = MissionCliCurrentContext();
  // Clearing the three flags first lets the server take one away; the other bits of playerFlags
  // are kept.
  c->playerFlags &= ~(PLAYER_FLAG_SERVER | PLAYER_FLAG_PRIVILEGED | PLAYER_FLAG_GAME_MASTER);
  if (server & 1)
    c->playerFlags |= PLAYER_FLAG_SERVER;
  if (server & 2)
    c->playerFlags |= PLAYER_FLAG_PRIVILEGED;
  if (server & 4)
    c->playerFlags |= PLAYER_FLAG_GAME_MASTER;
  // A path mismatch is reported but does not refuse the message. Both callbacks are optional, and
  // without the first one no check takes place.
  if (Host()->mapPathMismatch && Host()->mapPathMismatch()) {
    if (Host()->log)
      Host()->log(2,
                  "Client pathing data out of sync with server.  You may observe your character "
                  "'warping' during movement.");
    if (Host()->agentSetPathMismatch)
      Host()->agentSetPathMismatch();
  }
  Broadcast(UI_MSG_MISSION_PLAYER_FLAGS, nullptr);
  return 1;
}

// Hands the collected notice text on and empties it.
void FinishNoticeText(bool outcome, uint32_t color) {
  MissionCliContext *c = MissionCliCurrentContext();
  // The pieces are stored without terminators, so the joined text gets its single one here, just
  // before it is handed out as a C string. With no pieces collected, the text is empty.
  c->noticeText.Add(0);
  if (outcome) {
    MissionCliOutcomeText notice = {c->noticeText.Ptr(), nullptr, 0, -1.0f, color};
    Broadcast(UI_MSG_MISSION_OUTCOME_TEXT, &notice);
  } else {
    // This message's payload is the address of a pointer to the text, while the outcome message
    // passes a struct.
    const char16_t *text = c->noticeText.Ptr();
    Broadcast(UI_MSG_MISSION_NOTICE_TEXT, &text);
  }
  // Emptied only after the broadcast, because both payloads point into this buffer. The next 437
  // then starts a new text.
  c->noticeText.SetCount(0);
}

uint32_t RecvNoticeOutcome(const void *record, void *) {
  MsgRecordFields r(record);
  // Any nonzero value selects the green colour, zero the red one.
  FinishNoticeText(true, r.U32() ? MISSION_OUTCOME_GREEN : MISSION_OUTCOME_RED);
  return 1;
}

uint32_t RecvNoticeShow(const void *, void *) {
  FinishNoticeText(false, 0);
  return 1;
}

// Adds one piece to the notice that 384 or 385 later shows. With room for 5 characters left, a
// piece of 4 fits and one of 5 is refused; a refused piece leaves the collected text unchanged.
uint32_t RecvNoticeAppend(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t text[122];
  r.Text(text, 122);
  uint32_t chars = 0;
  while (text[chars])
    ++chars;
  MissionCliContext *c = MissionCliCurrentContext();
  // Room is kept for the terminator that 384 and 385 add.
  if (chars >= MISSION_NOTICE_TEXT_MAX - c->noticeText.Count())
    return Fault("MissionCli: notice text too long");
  c->noticeText.Append(text, chars);
  return 1;
}

uint32_t RecvCharacterName(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t name[20];
  r.Text(name, 20);
  MissionCliSetCharacterName(name);
  return 1;
}

uint32_t RecvOutcomeCount(const void *record, void *) {
  MsgRecordFields r(record);
  MissionCliCurrentContext()->outcomeCount = r.U32();
  return 1;
}

uint32_t RecvNewCharacter(const void *record, void *) {
  MsgRecordFields r(record);
  MissionCliNewCharacterNotice notice;
  const uint8_t *guid = r.Block(16);
  // Builds four words from bytes 0, 4, 8 and 12, low byte first, so the result does not depend on
  // the machine's byte order.
  for (uint32_t i = 0; i < 4; ++i)
    notice.guid[i] = ByteGetLe32(guid + 4 * i);
  char16_t name[20];
  r.Text(name, 20);
  notice.name = name;
  notice.value = r.U32();
  // The description admits up to 1024 bytes, so the handler checks its own limit before it takes
  // the block.
  notice.bytes = r.U32();
  // The character-creation window keeps at most this much.
  if (notice.bytes > MISSION_SUMMARY_MAX_BYTES)
    return Fault("MissionCli: character summary above 64 bytes");
  notice.summary = r.Block(notice.bytes);
  // The name in the notice points to a local array, so a listener that needs it after the
  // broadcast has to copy it.
  Broadcast(UI_MSG_MISSION_NEW_CHARACTER, &notice);
  if (Host()->prefSetString)
    Host()->prefSetString(2, name);
  return 1;
}

uint32_t RecvMapless(const void *, void *) {
  MissionCliOnMaplessEntry();
  return 1;
}

uint32_t RecvCharCreate(const void *, void *) {
  MissionCliOnCharCreate();
  return 1;
}

// Serves both 401 and 402, which carry one value each and differ only in the message they raise.
uint32_t RecvValueBroadcast(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t value = r.U32();
  // The id fills the first four bytes of the record, ahead of the fields that r returns.
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  Broadcast(id == 401 ? UI_MSG_MISSION_CHAR_CREATE_ERROR : UI_MSG_MISSION_SKILL_VALUE, &value);
  return 1;
}

uint32_t RecvMapInPlay(const void *, void *) {
  MissionCliOnMapInPlay();
  return 1;
}

uint32_t RecvEnvironment(const void *record, void *) {
  MsgRecordFields r(record);
  // Declarators in one declaration are initialised from left to right, so the three reads follow
  // the field order. As arguments of one call they would have no fixed order.
  uint32_t from = r.U32(), to = r.U32(), ms = r.U32();
  // The host takes seconds: 2500 ms becomes 2.5.
  if (Host()->mapFadeEnvironment)
    Host()->mapFadeEnvironment(from, to, (float)ms / 1000.0f);
  return 1;
}

uint32_t RecvErrorRedirect(const void *record, void *) {
  MsgRecordFields r(record);
  MissionCliOnErrorRedirect(r.U32());
  return 1;
}

uint32_t RecvValue410(const void *record, void *) {
  MsgRecordFields r(record);
  // The first word is always 0, and the second is 1 only when the field is 2; every other value
  // gives 0.
  uint32_t payload[2] = {0, r.U32() == 2 ? 1u : 0u};
  Broadcast(UI_MSG_MISSION_VALUE_410, payload);
  return 1;
}

uint64_t FileTimeOf(const uint8_t *bytes) {
  return ByteGetLe64(bytes);
}

uint32_t RecvMapReload(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t mapFile = r.U32();
  // A map file of 0 is refused before any mission state is touched.
  if (!mapFile)
    return Fault("MissionCli: map load names no map file");
  float x = r.Float(), y = r.Float();
  // The read must stay although its result is dropped: it moves the reader past the 16-bit field,
  // and without it angle would receive that field's value.
  r.U32();  // not used
  uint8_t angle = (uint8_t)r.U32();
  uint32_t extra = r.U32();
  MissionCliOnMapReload(mapFile, x, y, angle, extra, FileTimeOf(r.Block(8)));
  return 1;
}

uint32_t RecvManifestData(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t bytes = r.U32();
  // The count is read in its own statement because Block needs it. A false result from the mission
  // function becomes 0, which refuses the record.
  return MissionCliOnManifestData(bytes, r.Block(bytes)) ? 1 : 0;
}

uint32_t RecvManifestComplete(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t type = r.U32(), missionId = r.U32(), version = r.U32();
  return MissionCliOnManifestComplete(type, missionId, version) ? 1 : 0;
}

uint32_t RecvManifestPhase(const void *record, void *) {
  MsgRecordFields r(record);
  return MissionCliOnManifestPhase(r.U32()) ? 1 : 0;
}

// The map fields that 415 and 426 share; false when they name no map.
struct MapFields {
  uint32_t playerId, missionId, map;
  int32_t district;
  uint32_t districtLanguage;
  bool observing;
};

// Reads all six fields before it judges them, so on success the reader stands at the first field
// after the shared part, where 426 continues with its map file.
bool ReadMap(MsgRecordFields *r, MapFields *m) {
  m->playerId = r->U32();
  m->missionId = r->U32();
  m->map = r->U32();
  // Converted to signed so that a negative district survives: 0xFFFFFFFF becomes -1.
  m->district = (int32_t)r->U32();
  m->districtLanguage = r->U32();
  m->observing = r->U32() != 0;
  // Both values are unsigned, so the upper bounds are enough. The player id and the district are
  // not checked here.
  return m->missionId < MISSIONS && m->map < MISSION_MAPS;
}

uint32_t RecvMapInfo(const void *record, void *) {
  MsgRecordFields r(record);
  MapFields m;
  if (!ReadMap(&r, &m))
    return Fault("MissionCli: map information names no map");
  MissionCliOnMapInfo(m.playerId, m.missionId, m.map, m.district, m.districtLanguage,
                      m.observing);
  return 1;
}

uint32_t RecvServerFloat(const void *record, void *) {
  MsgRecordFields r(record);
  float value = r.Float();
  if (Host()->setServerFloat)
    Host()->setServerFloat(value);
  return 1;
}

uint32_t RecvMusic(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t index = r.U32();
  // Indices 0 to 22 reach the host. A higher one is ignored without a fault, and the message still
  // counts as handled.
  if (index <= 22 && Host()->musicSelect)
    Host()->musicSelect(index);
  return 1;
}

uint32_t RecvDialogText(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t text[122];
  r.Text(text, 122);
  // The payload is the address of this pointer, and the text itself is a local array, so both end
  // with the handler.
  const char16_t *payload = text;
  Broadcast(UI_MSG_MISSION_DIALOG_TEXT, &payload);
  return 1;
}

uint32_t RecvObservableGame(const void *record, void *) {
  MsgRecordFields r(record);
  // Staged games pile up until 420 arrives, so the limit is tested before each one is added. A
  // refusal leaves those already staged in place.
  if (MissionCliCurrentContext()->observe.staged.Count() >= MISSION_OBSERVE_STAGED_MAX)
    return Fault("MissionCli: too many observable games");
  // Zeroed so that a game with fewer than two teams passes on empty slots instead of leftover
  // stack contents.
  MissionCliObservableGameMsg msg = {};
  msg.gameKey = r.U32();
  for (uint32_t i = 0; i < 5; ++i)
    msg.values[i] = r.U32();
  msg.teamCount = r.U32();  // at most 2: the decoder refuses more
  for (uint32_t t = 0; t < msg.teamCount && t < MISSION_OBSERVE_TEAMS; ++t) {
    msg.teams[t].flags = r.U32();
    // Eight values per team: MissionCliOnObservableGame puts the first in value and the other
    // seven in values.
    for (uint32_t v = 0; v < 1 + MISSION_OBSERVE_TEAM_VALUES; ++v)
      msg.teams[t].values[v] = r.U32();
    r.Text(msg.teams[t].name, MISSION_OBSERVE_NAME_CHARS);
  }
  MissionCliOnObservableGame(msg);
  return 1;
}

uint32_t RecvObservableGamesDone(const void *, void *) {
  MissionCliOnObservableGamesDone();
  return 1;
}

uint32_t RecvManifestVersions(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t count = r.U32();
  // Rows beyond the received count stay uninitialised, so the count has to travel with the array.
  uint32_t pairs[MISSION_MANIFEST_VERSION_PAIRS][2];
  for (uint32_t i = 0; i < count && i < MISSION_MANIFEST_VERSION_PAIRS; ++i) {
    pairs[i][0] = r.U32();
    pairs[i][1] = r.U32();
  }
  MissionCliOnManifestVersions(pairs, count);
  return 1;
}

uint32_t RecvMapEntry(const void *record, void *) {
  MsgRecordFields r(record);
  MapFields m;
  uint32_t mapFile = 0;
  // The order matters: || reads the map file only after ReadMap has consumed the shared fields and
  // accepted them. A map file of 0 is refused like a bad map.
  if (!ReadMap(&r, &m) || !(mapFile = r.U32()))
    return Fault("MissionCli: map entry names no map");
  float x = r.Float(), y = r.Float();
  // As in 411, the field is read only to get past it to the angle.
  r.U32();  // not used
  uint8_t angle = (uint8_t)r.U32();
  uint32_t extra = r.U32();
  char16_t name[20];
  r.Text(name, 20);
  uint64_t serverTime = FileTimeOf(r.Block(8));
  MissionCliOnMapEntry(m.playerId, m.missionId, m.map, m.district, m.districtLanguage,
                       m.observing, mapFile, x, y, angle, extra, name, serverTime);
  return 1;
}

uint32_t RecvServerRedirect(const void *record, void *) {
  MsgRecordFields r(record);
  uint8_t key[24];
  memcpy(key, r.Block(24), 24);
  uint32_t serverA = r.U32();
  // Narrowed to a byte and then taken as signed, so 255 becomes -1.
  int8_t territory = (int8_t)(uint8_t)r.U32();
  uint32_t missionId = r.U32();
  uint32_t missionKind = r.U32();
  uint32_t serverD = r.U32();
  MissionCliOnServerRedirect(key, serverA, territory, missionId, missionKind, serverD);
  return 1;
}

// The map's fireworks, as archive pseudo-paths of their effect files.
uint32_t RecvFireworks(const void *record, void *) {
  // The position in this list is the position in the array given to the host, so the repeated id
  // fills three separate slots.
  static const uint32_t FILES[6] = {158346, 277110, 33265, 277110, 277110, 158358};
  MsgRecordFields r(record);
  uint32_t value = r.U32();
  // A value above 2, or a host without the callback, makes the message a no-op rather than a
  // fault.
  if (value > 2 || !Host()->mapFireworks)
    return 1;
  char16_t paths[6][FILE_ID_PATH_CHARS];
  const char16_t *list[6];
  for (uint32_t i = 0; i < 6; ++i) {
    FileIdToPath(FILES[i], paths[i]);
    // Each list entry points to a path on this stack frame, so the host can use them only during
    // the call.
    list[i] = paths[i];
  }
  Host()->mapFireworks(list, value);
  return 1;
}

uint32_t RecvLocationCode(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t code = r.U32();
  if (Host()->itemEnableFileRequests)
    Host()->itemEnableFileRequests();
  // Stored whether or not the host has the callback above.
  MissionCliCurrentContext()->locationCode = code;
  return 1;
}

uint32_t RecvDistrict(const void *record, void *) {
  MsgRecordFields r(record);
  int32_t district = (int32_t)r.U32();
  // Stored before the broadcast, so a listener that looks at the context already finds the new
  // district.
  MissionCliCurrentContext()->district = district;
  if (Host()->broadcastValue)
    Host()->broadcastValue(UI_MSG_MISSION_DISTRICT, (uint32_t)district);
  return 1;
}

uint32_t RecvSummaryRequest(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t values[3];
  // The loop variable is a reference, so the three fields land in the array in order, each widened
  // to 32 bits.
  for (uint32_t &v : values)
    v = r.U32();
  Broadcast(UI_MSG_MISSION_SUMMARY_REQUEST, values);
  return 1;
}

// Joins the number to R, so each row names its description by message id, and an id without a
// description does not compile.
#define RECV(n, proc) GC_RECV(R##n, proc)

// Binds each description to its handler. Rows with MissionCliRecvGame serve a second purpose:
// MissionCliRegisterGameMessages picks its messages by that handler, so giving a row another
// handler also takes it out of that set.
const MsgRecvDef s_recvTable[] = {
    RECV(372, RecvPlayerFlags),     RECV(373, MissionCliRecvGame),
    RECV(374, MissionCliRecvGame),        RECV(375, MissionCliRecvGame),
    RECV(376, MissionCliRecvGame),        RECV(377, MissionCliRecvGame),
    RECV(378, MissionCliRecvGame),        RECV(379, MissionCliRecvGame),
    RECV(380, MissionCliRecvGame),        RECV(381, MissionCliRecvGame),
    RECV(382, MissionCliRecvGame),        RECV(383, MissionCliRecvGame),
    RECV(384, RecvNoticeOutcome),   RECV(385, RecvNoticeShow),
    RECV(387, RecvCharacterName), RECV(389, MissionCliRecvClockRemove),
    RECV(390, MissionCliRecvClockElapsed), RECV(391, MissionCliRecvClockStart),
    RECV(392, MissionCliRecvClockStop), RECV(393, MissionCliRecvClockCaption),
    RECV(394, MissionCliRecvSettingInt), RECV(395, MissionCliRecvSettingText),
    RECV(396, MissionCliRecvSettingInt), RECV(397, RecvOutcomeCount),
    RECV(398, RecvNewCharacter),    RECV(399, RecvMapless),
    RECV(400, RecvCharCreate),      RECV(401, RecvValueBroadcast),
    RECV(402, RecvValueBroadcast),  RECV(403, RecvAccepted),
    RECV(404, RecvMapInPlay),       RECV(405, RecvEnvironment),
    RECV(406, MissionCliRecvGame),        RECV(407, RecvErrorRedirect),
    RECV(408, MissionCliRecvFeatEntry), RECV(409, MissionCliRecvFeatDone),
    RECV(410, RecvValue410),        RECV(411, RecvMapReload),
    RECV(412, RecvManifestData),    RECV(413, RecvManifestComplete),
    RECV(414, RecvManifestPhase),   RECV(415, RecvMapInfo),
    RECV(416, RecvServerFloat),     RECV(417, RecvMusic),
    RECV(418, RecvDialogText),      RECV(419, RecvObservableGame),
    RECV(420, RecvObservableGamesDone), RECV(421, RecvManifestVersions),
    RECV(422, MissionCliRecvBarAdd), RECV(423, MissionCliRecvBarRemove),
    RECV(424, MissionCliRecvBarValues), RECV(425, MissionCliRecvBarCaptions),
    RECV(426, RecvMapEntry),        RECV(427, RecvServerRedirect),
    RECV(428, MissionCliRecvGame),        RECV(429, MissionCliRecvGame),
    RECV(430, MissionCliRecvGame),        RECV(431, MissionCliRecvGame),
    RECV(432, RecvFireworks),       RECV(433, RecvLocationCode),
    RECV(434, MissionCliRecvGame),        RECV(435, MissionCliRecvGame),
    RECV(436, MissionCliRecvGame),        RECV(437, RecvNoticeAppend),
    RECV(438, RecvDistrict),        RECV(439, RecvSummaryRequest),
};
// The constant is the registered length and also the size of the array in
// MissionCliRegisterGameMessages, so it has to match the table.
static_assert(std::size(s_recvTable) == MISSION_RECV_MESSAGES);

// MissionCliRegisterMessages, once before main.
struct RegisterMessages {
  // The object is defined below both tables because objects in one source file are initialised in
  // the order of their definitions.
  RegisterMessages() { MissionCliRegisterMessages(); }
} s_registerMessages;

// ---------------------------------------------------------------------------
// Sending on the game connection

void SendFields(std::initializer_list<MsgFieldValue> fields) {
  // Nothing goes out while no game connection exists.
  if (MsgConn *conn = GcGetGameConnection())
    MsgConnSendFields(conn, fields.begin(), (uint32_t)fields.size());
}

// Puts the id in front of the fields, which leaves room for four of them. Observing game 300 gives
// the two entries 141 and 300. Without a game connection the message is dropped silently.
void SendWords(uint32_t messageId, const uint32_t *fields, uint32_t count) {
  MsgFieldValue msg[5] = {messageId};
  ASSERT(count < 5);
  for (uint32_t i = 0; i < count; ++i)
    msg[1 + i] = fields[i];
  if (MsgConn *conn = GcGetGameConnection())
    MsgConnSendFields(conn, msg, 1 + count);
}

// 143 carries a fixed block, 145 a counted run.
void SendBytes(uint32_t messageId, const void *bytes, uint32_t count) {
  if (messageId == MISSION_SEND_INSTALLATION) {
    // No length goes out with this message, so the caller's count has to equal the 16 bytes stated
    // in S143.
    ASSERT(count == 16);
    SendFields({messageId, (MsgFieldValue)bytes});
  } else {
    SendFields({messageId, count, (MsgFieldValue)bytes});
  }
}

// Copies at most 19 characters and terminates them, which fits the 20 in S138. A null name is sent
// as an empty one. The fields carry the addresses of the text and the value.
void SendNewCharacter(const char16_t *name, const uint8_t value[8]) {
  char16_t text[20];
  uint32_t i = 0;
  for (; name && i + 1 < 20 && name[i]; ++i)
    text[i] = name[i];
  text[i] = 0;
  SendFields({MISSION_SEND_NEW_CHARACTER, (MsgFieldValue)text, (MsgFieldValue)value});
}

}  // namespace

// Registers the full tables for the game protocol with no owner.
void MissionCliRegisterMessages() {
  MsgChannelRegister(GC_PROTOCOL_GAME, nullptr, s_sendTable, MISSION_SEND_MESSAGES, s_recvTable,
                     MISSION_RECV_MESSAGES);
}

void MissionCliRegisterGameMessages(void *owner) {
  // Static, so the array outlives the call. It has one slot per receive row, so the filtered copy
  // cannot overflow it, and a repeated call writes the same rows again.
  static MsgRecvDef s_game[MISSION_RECV_MESSAGES];
  uint32_t count = 0;
  for (const MsgRecvDef &def : s_recvTable)
    if (def.dispatch == MissionCliRecvGame)
      s_game[count++] = def;
  // The owner gets receive messages only; the send table is left out.
  MsgChannelRegister(GC_PROTOCOL_GAME, owner, nullptr, 0, s_game, count);
}

// Compares the id at the head of each description. An id without a row, such as 386, gives null,
// so callers have to test the result.
MissionCliRecvProc MissionCliGetRecvProc(uint32_t messageId) {
  for (const MsgRecvDef &def : s_recvTable)
    if (def.cmds[0] == messageId)
      return def.dispatch;
  return nullptr;
}

// Fills only the three sending callbacks. They look up the connection at each send, so the host
// can be bound before a connection exists.
void MissionCliBindGameConnection(MissionCliHost *host) {
  host->send = SendWords;
  host->sendBytes = SendBytes;
  host->sendNewCharacter = SendNewCharacter;
}

void MissionCliBindLoginClient(MissionCliHost *host) {
  // The lambdas capture nothing, so each converts to a plain function pointer. The request
  // callbacks return 0 in every case, so that result says nothing about how the request went.
  host->requestPlayDefault = [] {
    GcRequestDefaultGameServer();
    return 0;
  };
  host->requestPlay = [](uint32_t gameType, uint32_t missionId, uint32_t district,
                         int32_t territory, const char16_t *name, const uint8_t guid[16],
                         const uint8_t joinKey[16], int32_t language) {
    // The casts adapt signedness only, so a territory or language of -1 is passed on as
    // 0xFFFFFFFF.
    GcRequestGameServer((int32_t)gameType, missionId, district, (uint32_t)territory, name, guid,
                        joinKey, (uint32_t)language);
    return 0;
  };
  // Unpacks the redirect into separate arguments, so their order here decides which field reaches
  // which parameter.
  host->requestRedirect = [](const MissionCliRedirect &r) {
    GcConnectGameServer(r.serverA, r.missionId, r.serverKey, r.serverD, r.guildWord,
                        r.characterE);
    return 0;
  };
  host->cancel = GcCancel;
  host->poll = [] { return (int32_t)GcCheckSession(); };
  host->setTerritory = [](int32_t territory) { GcSetTerritory((uint32_t)territory); };
  host->getInstallationGuid = GcGetClientId;
  host->accountTerritory = [] { return (int32_t)GcGetAccountTerritory(); };
  host->currentTerritory = [] { return (int32_t)GcGetTerritory(); };
  host->setServerFloat = GcSetServerFloat;
  // Both callbacks use EVENT_NETWORK, so a handler is removed from the same event it was added to.
  // The caller has to pass the same function to both.
  host->eventRegister = [](EventProc handler) {
    EventHandlerRegister(EVENT_NETWORK, handler, 0);
  };
  host->eventUnregister = [](EventProc handler) { EventHandlerUnregister(EVENT_NETWORK, handler); };
}
