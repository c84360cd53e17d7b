// Outgoing character messages: their descriptions, the registration of the
// whole message set, and one builder per message.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "net/msg/msgconn.h"
#include "yv/char/cli/charmsg.h"
#include "yv/char/cli/charmsg_internal.h"
#include "yv/net/cli/gcgamecmd.h"

namespace {

// Makes an array named after the id, with the id as its first element and one descriptor per field
// behind it. The ## before __VA_ARGS__ drops the comma when there are no fields, so DESC(18)
// becomes {18}. The id has to be a literal number, because it is pasted into the name.
#define DESC(id, ...) const uint32_t S##id[] = {id, ##__VA_ARGS__}
// The field order here is the layout the builders below must follow. Nothing compares the two at
// compile time, so a changed description needs the same change in its builder.
DESC(13, CF_ID, CF_DWORD, CF_DWORD);
DESC(14, CF_ID, CF_DWORD, CF_DWORD);
DESC(15, CF_ID, CF_DWORDS(16), CF_DWORDS(16));
DESC(16, CF_DWORD);
DESC(17, CF_DWORD);
DESC(18);
DESC(19, CF_DWORD, CF_BYTE);
DESC(20, CF_ID, CF_DWORD);
DESC(21, CF_ID, CF_ID);
DESC(22, CF_ID);
DESC(23, CF_DWORD);
DESC(24, CF_ID, CF_DWORD);
DESC(25, CF_ID, CF_POINT, CF_DWORD);
DESC(26, CF_POINT, CF_DWORD);
DESC(27, CF_ID, CF_DWORD, CF_DWORD, CF_ID);
DESC(28, CF_ID, CF_DWORD, CF_DWORD);
DESC(29, CF_WORD);
DESC(30, CF_WORD);
DESC(31, CF_BYTE);
DESC(32, CF_ID, CF_DWORD);
DESC(33, CF_ID, CF_DWORD);
DESC(34, CF_BYTE, CF_ID);
DESC(35, CF_ID, CF_DWORD);
DESC(36, CF_ID, CF_DWORD, CF_DWORD);
DESC(37, CF_ID, CF_BYTE);
DESC(38, CF_ID, CF_DWORD, CF_DWORD, CF_BYTE);
DESC(39);
DESC(40, CF_DWORD);
DESC(41, CF_DWORD);
DESC(42, CF_DWORD, CF_DWORDS(16));
DESC(43, CF_DWORD, CF_BYTE);
// The ids have gaps: there is no 44, and the list jumps from 97 to 191.
DESC(45);
DESC(46, CF_DWORD);
DESC(47, CF_DWORD);
DESC(48, CF_ID, CF_DWORD);
DESC(49, CF_BYTE);
DESC(50, CF_ID);
DESC(51, CF_DWORD, CF_BYTE, CF_DWORDS(4));
DESC(52, CF_DWORD, CF_BYTE, CF_DWORD);
// A text takes its full space in the record whatever its length, two bytes per character: 64 bytes
// for the first and 12 for the second.
DESC(53, CF_DWORD, CF_TEXT(32), CF_TEXT(6));
DESC(54, CF_DWORD, CF_DWORDS(4));
DESC(55, CF_DWORD, CF_BYTE, CF_BYTE, CF_BYTE, CF_BYTE, CF_BYTE, CF_WORD, CF_BYTE);
DESC(56, CF_ID, CF_BYTE);
DESC(57, CF_DWORD, CF_DWORDS(4));
DESC(58, CF_DWORD);
DESC(59, CF_DWORD);
DESC(60, CF_POINT, CF_DWORD, CF_POINT, CF_DWORD);
DESC(61, CF_POINT, CF_DWORD);
DESC(62, CF_ID, CF_BYTE);
DESC(63, CF_DWORD, CF_DWORD);
DESC(64, CF_ID, CF_BYTE);
DESC(65, CF_ID);
DESC(66, CF_BYTE);
DESC(67, CF_DWORD);
// Sets the record limit: 4 bytes of id, 4 of count and 256 of data make 264. A description that
// needs more space requires a larger SEND_RECORD_MAX, or Reserve asserts.
DESC(68, CF_BYTES(256));
DESC(69, CF_DWORD, CF_DWORD, CF_ID, CF_BYTE);
DESC(70, CF_POINT, CF_DWORD);
DESC(71, CF_POINT, CF_DWORD);
DESC(72, CF_ID);
DESC(73, CF_BYTE, CF_DWORD, CF_DWORDS(16), CF_DWORD, CF_DWORDS(16));
DESC(74, CF_BYTE);
DESC(75, CF_BYTE, CF_BYTE, CF_DWORD, CF_DWORDS(16), CF_DWORD, CF_DWORDS(16));
// The layout of message 73 with a bytes list added behind each words list. That adds two times 4 +
// 16 bytes, taking the record from 152 to 192.
DESC(76, CF_BYTE, CF_DWORD, CF_DWORDS(16), CF_BYTES(16), CF_DWORD, CF_DWORDS(16),
     CF_BYTES(16));
DESC(77, CF_BYTE, CF_TEXT(122));
DESC(78, CF_BYTE, CF_WORD, CF_BYTE);
DESC(79, CF_ID, CF_BYTE, CF_WORD, CF_BYTE);
DESC(80, CF_ID, CF_BYTE);
DESC(81, CF_ID, CF_DWORD);
DESC(82, CF_DWORD);
DESC(83, CF_DWORD, CF_DWORD, CF_BYTE, CF_BYTE, CF_BYTE, CF_BYTE, CF_BYTE);
DESC(84, CF_DWORD);
DESC(85, CF_WORD, CF_DWORD);
DESC(86, CF_DWORD, CF_DWORD);
DESC(87, CF_DWORD);
DESC(88);
DESC(89);
DESC(90, CF_DWORD);
DESC(91, CF_ID, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(92, CF_ID, CF_DWORDS(8));
DESC(93, CF_ID, CF_DWORD, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(94, CF_ID, CF_DWORD, CF_DWORD, CF_DWORD);
DESC(95, CF_BYTE, CF_BYTE);
DESC(96, CF_TEXT(32));
DESC(97, CF_TEXT(32), CF_BYTE);
DESC(191, CF_TEXT(32), CF_BYTE);
#undef DESC

// The largest outgoing record (message 68).
constexpr uint32_t SEND_RECORD_MAX = 264;

// Every record leaves through this pointer. It is GcGameSend until CharCliSetSendProc installs
// another.
CharMsgSendProc s_send = GcGameSend;

// A message record being filled: the id, then each field's slot in order.
// Reserved space is zeroed so that nothing of the stack goes out.
class Record {
public:
  explicit Record(uint32_t id) {
    // Unused list entries and text terminators are not written later on; they rely on this
    // clearing, so it has to come before the first Put.
    memset(m_data, 0, sizeof(m_data));
    Put(id);
  }
  // Takes a four-byte slot, low byte first. Single byte and word fields go through here too, so
  // they use a full slot in the record even though their descriptions are narrower.
  void Put(uint32_t value) {
    Reserve(4);
    BytePutLe32(m_data + m_bytes, value);
    m_bytes += 4;
  }
  void PutFloat(float value) {
    uint32_t bits;
    // Keeps the bit pattern. Passing the float straight to Put would convert it to an integer and
    // turn 1.5 into 1.
    memcpy(&bits, &value, sizeof(bits));
    Put(bits);
  }
  // A text field of chars characters: at most chars - 1 kept, terminated.
  void PutText(const char16_t *text, uint32_t chars) {
    Reserve(chars * 2);
    // Stops one short of the space, so the last character stays zero and ends the text: a
    // 6-character field keeps at most 5. A null text leaves the whole field zero.
    for (uint32_t i = 0; text && i + 1 < chars && text[i]; ++i)
      BytePutLe16(m_data + m_bytes + i * 2, (uint16_t)text[i]);
    // Moves past the whole field, not just the characters copied, so the next field's offset
    // doesn't depend on the text's length.
    m_bytes += chars * 2;
  }
  void PutWords(uint32_t count, const uint32_t *words, uint32_t max) {
    // A count above the limit is a caller's error here. Builders that accept longer lists have to
    // cut them first.
    ASSERT(count <= max);
    Put(count);
    // Room for the full list is taken whatever the count. Two words in a list of 16 use 4 + 64
    // bytes, the last 56 of them zero. With a count of zero the words pointer isn't read and may
    // be null.
    Reserve(max * 4);
    for (uint32_t i = 0; i < count; ++i)
      BytePutLe32(m_data + m_bytes + i * 4, words[i]);
    m_bytes += max * 4;
  }
  // A bytes list whose entries are given (or all 1 when counts is null).
  void PutBytes(uint32_t count, const uint8_t *bytes, uint32_t max) {
    ASSERT(count <= max);
    Put(count);
    Reserve(max);
    // Null stands for one of each: a count of 3 gives 1, 1, 1 and zeros up to max.
    // CharCliSendTransactExecute uses this when only one side has counts.
    for (uint32_t i = 0; i < count; ++i)
      m_data[m_bytes + i] = bytes ? bytes[i] : 1;
    m_bytes += max;
  }
  // The data lies in the builder's local record, which is gone once the builder returns, so a send
  // proc must not keep the pointer.
  void Send() { s_send(m_bytes, m_data); }

private:
  // Only checks the room. The caller writes at m_bytes and then moves it on; filling the buffer
  // exactly is allowed.
  void Reserve(uint32_t bytes) { ASSERT(m_bytes + bytes <= sizeof(m_data)); }

  uint8_t m_data[SEND_RECORD_MAX];
  uint32_t m_bytes = 0;
};

// For messages made only of single slots. The order in the braces is the order in the record, and
// an empty list sends just the four-byte id.
void SendWords(uint32_t id, std::initializer_list<uint32_t> words) {
  Record r(id);
  for (uint32_t w : words)
    r.Put(w);
  r.Send();
}

// For messages that are nothing but a point and a plane: 16 bytes with the id. Messages with a
// field before the point, such as the hero flag move, build their own record.
void SendPoint(uint32_t id, float x, float y, uint32_t plane) {
  Record r(id);
  r.PutFloat(x);
  r.PutFloat(y);
  r.Put(plane);
  r.Send();
}

// Leaves out the side's itemCounts, because only one of the transaction messages has room for
// them; its builder puts them after this call.
void PutSide(Record *r, const CharTransactSide &side) {
  r->Put(side.value);
  r->PutWords(side.itemCount, side.items, CHAR_MAX_TRANSACT_ITEM_COUNT);
}

}  // namespace

// The count includes the id element, so a message without fields has a count of 1.
#define DEF(id) {S##id, (uint32_t)(sizeof(S##id) / sizeof(S##id[0]))}
// A new description must also be listed here, and CHAR_MSG_SEND_COUNT raised with it. Too many
// entries fail to compile, but too few leave zeroed ones at the end without an error. The table
// isn't sorted by id: 191 stands before 97.
const MsgSendDef g_charMsgSendTable[CHAR_MSG_SEND_COUNT] = {
    DEF(13), DEF(14), DEF(15), DEF(16), DEF(17), DEF(18), DEF(19), DEF(20), DEF(21),
    DEF(22), DEF(23), DEF(24), DEF(25), DEF(26), DEF(27), DEF(28), DEF(29), DEF(30),
    DEF(31), DEF(32), DEF(33), DEF(34), DEF(35), DEF(36), DEF(37), DEF(38), DEF(39),
    DEF(40), DEF(41), DEF(42), DEF(43), DEF(45), DEF(46), DEF(47), DEF(48), DEF(49),
    DEF(50), DEF(51), DEF(52), DEF(53), DEF(54), DEF(55), DEF(56), DEF(57), DEF(58),
    DEF(59), DEF(60), DEF(61), DEF(62), DEF(63), DEF(64), DEF(65), DEF(66), DEF(67),
    DEF(68), DEF(69), DEF(70), DEF(71), DEF(72), DEF(73), DEF(74), DEF(75), DEF(76),
    DEF(77), DEF(78), DEF(79), DEF(80), DEF(81), DEF(82), DEF(83), DEF(84), DEF(85),
    DEF(86), DEF(87), DEF(88), DEF(89), DEF(90), DEF(91), DEF(92), DEF(93), DEF(94),
    DEF(95), DEF(96), DEF(191), DEF(97),
};
#undef DEF

// Null puts GcGameSend back. The previous proc is returned so that a caller can restore it when
// done.
CharMsgSendProc CharCliSetSendProc(CharMsgSendProc proc) {
  CharMsgSendProc prev = s_send;
  s_send = proc ? proc : GcGameSend;
  return prev;
}

// Registers both directions under one protocol in a single call, so the send and receive tables
// belong to the same channel.
void CharCliRegisterMessages() {
  MsgChannelRegister(CHAR_MSG_PROTOCOL, nullptr, g_charMsgSendTable, CHAR_MSG_SEND_COUNT,
                     g_charMsgRecvTable, CHAR_MSG_RECV_COUNT);
}

namespace {
// The constructor runs during static initialization, so linking this code in registers the
// messages with no explicit call. The object is defined after the send table, which is therefore
// initialized first.
struct Registrar {
  Registrar() { CharCliRegisterMessages(); }
} s_registrar;
}  // namespace

void CharCliSendAttribDecrease(uint32_t agent, uint32_t pendingId, uint32_t attrib) {
  SendWords(CHAR_CLI_ATTRIB_DECREASE, {agent, pendingId, attrib});
}

void CharCliSendAttribIncrease(uint32_t agent, uint32_t pendingId, uint32_t attrib) {
  SendWords(CHAR_CLI_ATTRIB_INCREASE, {agent, pendingId, attrib});
}

void CharCliSendAttribSetValues(uint32_t agent, uint32_t count, const uint32_t *attribs,
                                const uint32_t *values) {
  // Extra pairs are cut off silently, before PutWords could assert on them. Both lists then go out
  // with the same count, so entry i of one still belongs to entry i of the other.
  if (count > CHAR_MAX_ATTRIB_SET_PAIRS)
    count = CHAR_MAX_ATTRIB_SET_PAIRS;
  Record r(CHAR_CLI_ATTRIB_SET_VALUES);
  r.Put(agent);
  r.PutWords(count, attribs, CHAR_MAX_ATTRIB_SET_PAIRS);
  r.PutWords(count, values, CHAR_MAX_ATTRIB_SET_PAIRS);
  r.Send();
}

void CharCliSendChallengeAbandon(uint32_t challenge) {
  SendWords(CHAR_CLI_CHALLENGE_ABANDON, {challenge});
}

void CharCliSendChallengeRequestDescription(uint32_t challenge) {
  SendWords(CHAR_CLI_CHALLENGE_REQUEST_DESCRIPTION, {challenge});
}

void CharCliSendChallengeClearActive() {
  SendWords(CHAR_CLI_CHALLENGE_CLEAR_ACTIVE, {});
}

void CharCliSendChallengeSetActive(uint32_t challenge, bool noMarker) {
  SendWords(CHAR_CLI_CHALLENGE_SET_ACTIVE, {challenge, noMarker ? 1u : 0u});
}

void CharCliSendAgentSetAiMode(uint32_t agent, uint32_t mode) {
  SendWords(CHAR_CLI_AGENT_SET_AI_MODE, {agent, mode});
}

void CharCliSendHeroSetTarget(uint32_t hero, uint32_t target) {
  SendWords(CHAR_CLI_HERO_SET_TARGET, {hero, target});
}

void CharCliSendHeroDropBundle(uint32_t agent) {
  SendWords(CHAR_CLI_HERO_DROP_BUNDLE, {agent});
}

void CharCliSendHeroToggleSkill(uint32_t hero, uint32_t hotKey) {
  SendWords(CHAR_CLI_HERO_TOGGLE_SKILL, {hero, hotKey});
}

// The hero comes before the point, which is why SendPoint doesn't fit here.
void CharCliSendHeroFlagMove(uint32_t hero, float x, float y, uint32_t plane) {
  Record r(CHAR_CLI_HERO_FLAG_MOVE);
  r.Put(hero);
  r.PutFloat(x);
  r.PutFloat(y);
  r.Put(plane);
  r.Send();
}

void CharCliSendHeroFlagAll(float x, float y, uint32_t plane) {
  SendPoint(CHAR_CLI_HERO_FLAG_ALL, x, y, plane);
}

void CharCliSendHeroUseSkill(uint32_t hero, uint32_t skill, uint32_t copy, uint32_t target) {
  SendWords(CHAR_CLI_HERO_USE_SKILL, {hero, skill, copy, target});
}

void CharCliSendHeroCancelSkill(uint32_t hero, uint32_t skill, uint32_t copy) {
  SendWords(CHAR_CLI_HERO_CANCEL_SKILL, {hero, skill, copy});
}

void CharCliSendHeroAddToParty(uint32_t hero) {
  SendWords(CHAR_CLI_HERO_ADD_TO_PARTY, {hero});
}

void CharCliSendHeroKickFromParty(uint32_t hero) {
  SendWords(CHAR_CLI_HERO_KICK_FROM_PARTY, {hero});
}

void CharCliSendObserveSelect(uint32_t selection) {
  SendWords(CHAR_CLI_OBSERVE_SELECT, {selection});
}

void CharCliSendEffectDrop(uint32_t value1, uint32_t value2) {
  SendWords(CHAR_CLI_EFFECT_DROP, {value1, value2});
}

void CharCliSendEffectDropOnAgent(uint32_t agent, uint32_t value) {
  SendWords(CHAR_CLI_EFFECT_DROP_ON_AGENT, {agent, value});
}

void CharCliSendCallTarget(uint32_t kind, uint32_t agent) {
  SendWords(CHAR_CLI_CALL_TARGET, {kind, agent});
}

void CharCliSendSkillMonitorRequest(uint32_t agent, uint32_t value) {
  SendWords(CHAR_CLI_SKILL_MONITOR_REQUEST, {agent, value});
}

void CharCliSendWeaponSetSwap(uint32_t agent, uint32_t value1, uint32_t value2) {
  SendWords(CHAR_CLI_WEAPON_SET_SWAP, {agent, value1, value2});
}

void CharCliSendActionAttack(uint32_t agent, bool callOut) {
  SendWords(CHAR_CLI_ACTION_ATTACK, {agent, callOut ? 1u : 0u});
}

// Has the same fields in the same order as CharCliSendSkillUse; only the message id differs.
void CharCliSendSkillUseType14(uint32_t skill, uint32_t copy, uint32_t target, uint32_t flag) {
  SendWords(CHAR_CLI_SKILL_USE_TYPE14, {skill, copy, target, flag});
}

void CharCliSendActionCancel() {
  SendWords(CHAR_CLI_ACTION_CANCEL, {});
}

void CharCliSendEffectCancel(uint32_t value) {
  SendWords(CHAR_CLI_EFFECT_CANCEL, {value});
}

void CharCliSendDrawMinimapPath(uint32_t value, uint32_t knotCount, const int32_t (*knots)[2]) {
  // Has to come before the loop, which would otherwise write past the fixed array.
  ASSERT_MSG(knotCount <= CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT,
             "knotCount <= arrsize(message.knotData)");
  uint32_t packed[CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT];
  // Packs a knot into one word, the first coordinate in the low half and the second in the high
  // half. The mask keeps the sign bits of a negative first coordinate out of the second: (-1, 2)
  // becomes 0x0002ffff. Coordinates outside -32768 to 32767 lose their upper bits.
  for (uint32_t i = 0; i < knotCount; ++i)
    packed[i] = ((uint32_t)knots[i][0] & 0xffff) | (uint32_t)knots[i][1] << 16;
  Record r(CHAR_CLI_DRAW_MINIMAP_PATH);
  r.Put(value);
  // Reads only the first knotCount words, so the unset rest of the array doesn't reach the record;
  // its entries there are zero.
  r.PutWords(knotCount, packed, CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT);
  r.Send();
}

void CharCliSendUseItemSlot(uint32_t item, uint32_t value) {
  SendWords(CHAR_CLI_USE_ITEM_SLOT, {item, value});
}

void CharCliSendDropBundle() {
  SendWords(CHAR_CLI_DROP_BUNDLE, {});
}

void CharCliSendGameViewValue(uint32_t value) {
  SendWords(CHAR_CLI_GAME_VIEW_VALUE, {value});
}

void CharCliSendItemEquip(uint32_t item) {
  SendWords(CHAR_CLI_ITEM_EQUIP, {item});
}

void CharCliSendHeroItemEquip(uint32_t hero, uint32_t item) {
  SendWords(CHAR_CLI_HERO_ITEM_EQUIP, {hero, item});
}

void CharCliSendWeaponSetSelect(uint32_t slot) {
  SendWords(CHAR_CLI_WEAPON_SET_SELECT, {slot});
}

void CharCliSendActionInteract(uint32_t agent) {
  SendWords(CHAR_CLI_ACTION_INTERACT, {agent});
}

void CharCliSendTransactGuildService(uint32_t gold, uint32_t selection, uint32_t itemCount,
                                     const uint32_t *items) {
  Record r(CHAR_CLI_TRANSACT_GUILD_SERVICE);
  r.Put(gold);
  r.Put(selection);
  // The item count isn't cut here; one above the limit asserts inside PutWords.
  r.PutWords(itemCount, items, CHAR_MAX_GUILD_SERVICE_ITEMS);
  r.Send();
}

void CharCliSendTransactGuildFaction(uint32_t value1, uint32_t value2, uint32_t value3) {
  SendWords(CHAR_CLI_TRANSACT_GUILD_FACTION, {value1, value2, value3});
}

void CharCliSendTransactGuildRegister(uint32_t value, const char16_t *name, const char16_t *tag) {
  Record r(CHAR_CLI_TRANSACT_GUILD_REGISTER);
  r.Put(value);
  // Both texts are cut to one character less than their field, and a null one goes out empty.
  r.PutText(name, CHAR_MSG_NAME_CHARS);
  r.PutText(tag, CHAR_MSG_TAG_CHARS);
  r.Send();
}

void CharCliSendTransactGuildTabard(uint32_t value, const CharGuildTabard &tabard) {
  Record r(CHAR_CLI_TRANSACT_GUILD_TABARD);
  r.Put(value);
  // Each value gets a slot of its own. PutBytes would pack them and put a count in front, which is
  // a different layout.
  for (uint8_t v : tabard.values)
    r.Put(v);
  r.Put(tabard.word);
  r.Put(tabard.last);
  r.Send();
}

void CharCliSendActionWorld2(uint32_t agent, bool callOut) {
  SendWords(CHAR_CLI_ACTION_WORLD_2, {agent, callOut ? 1u : 0u});
}

void CharCliSendDialogSendChoice(uint32_t choice) {
  SendWords(CHAR_CLI_DIALOG_SEND_CHOICE, {choice});
}

void CharCliSendSkillPlaceSelect(uint32_t value) {
  SendWords(CHAR_CLI_SKILL_PLACE_SELECT, {value});
}

// The position carries a plane but the direction doesn't: dirCode follows dirY directly. With the
// id, the record is 28 bytes.
void CharCliSendMoveDirection(float x, float y, uint32_t plane, float dirX, float dirY,
                              uint32_t dirCode) {
  Record r(CHAR_CLI_MOVE_DIRECTION);
  r.PutFloat(x);
  r.PutFloat(y);
  r.Put(plane);
  r.PutFloat(dirX);
  r.PutFloat(dirY);
  r.Put(dirCode);
  r.Send();
}

void CharCliSendMoveToPoint(float x, float y, uint32_t plane) {
  SendPoint(CHAR_CLI_MOVE_TO_POINT, x, y, plane);
}

void CharCliSendActionWorld3(uint32_t agent, bool callOut) {
  SendWords(CHAR_CLI_ACTION_WORLD_3, {agent, callOut ? 1u : 0u});
}

void CharCliSendRotation(float heading, float rate) {
  Record r(CHAR_CLI_ROTATION);
  // Both values go out as float bits, so SendWords, which takes integers, can't be used.
  r.PutFloat(heading);
  r.PutFloat(rate);
  r.Send();
}

void CharCliSendSetSecondaryProfession(uint32_t agent, uint32_t profession) {
  SendWords(CHAR_CLI_SET_SECONDARY_PROFESSION, {agent, profession});
}

void CharCliSendChangeTarget(uint32_t agent) {
  SendWords(CHAR_CLI_CHANGE_TARGET, {agent});
}

void CharCliSendMapTravel(uint32_t value) {
  SendWords(CHAR_CLI_MAP_TRAVEL, {value});
}

void CharCliSendPlayerAction(uint32_t player) {
  SendWords(CHAR_CLI_PLAYER_ACTION, {player});
}

void CharCliSendPreferenceBytes(uint32_t bytes, const uint8_t *data) {
  ASSERT_MSG(bytes <= CHAR_MAX_PREFERENCE_BYTES, "bytes <= sizeof(message.data)");
  Record r(CHAR_CLI_PREFERENCES);
  // The data must not be null unless bytes is zero, because PutBytes would send ones in its place.
  // The full list space goes out even for a few bytes.
  r.PutBytes(bytes, data, CHAR_MAX_PREFERENCE_BYTES);
  r.Send();
}

void CharCliSendSkillUse(uint32_t skill, uint32_t copy, uint32_t target, uint32_t flag) {
  SendWords(CHAR_CLI_SKILL_USE, {skill, copy, target, flag});
}

void CharCliSendSyncPosition(float x, float y, uint32_t plane) {
  SendPoint(CHAR_CLI_SYNC_POSITION, x, y, plane);
}

void CharCliSendMapPing(float x, float y, uint32_t plane) {
  SendPoint(CHAR_CLI_MAP_PING, x, y, plane);
}

void CharCliSendActionAgent(uint32_t agent) {
  SendWords(CHAR_CLI_ACTION_AGENT, {agent});
}

void CharCliSendTransactExecute(uint32_t kind, const CharTransactSide &give,
                                const CharTransactSide &recv) {
  // Checked for each side by name, so a failure tells which one is too long; the later check in
  // PutWords couldn't.
  ASSERT_MSG(give.itemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
             "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
  ASSERT_MSG(recv.itemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
             "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
  // One side with counts is enough to choose the longer message, and the other then gets a 1 for
  // each item. If give has the counts {5} and recv has two items and a null pointer, recv goes out
  // with 1, 1.
  bool counts = give.itemCounts || recv.itemCounts;
  // The id is the first slot, so the form must be chosen before anything is put.
  Record r(counts ? CHAR_CLI_TRANSACT_EXECUTE_COUNTS : CHAR_CLI_TRANSACT_EXECUTE);
  r.Put(kind);
  PutSide(&r, give);
  // A side's counts follow its own items, before the other side begins. Moving both lists to the
  // end would shift every field of the second side.
  if (counts)
    r.PutBytes(give.itemCount, give.itemCounts, CHAR_MAX_TRANSACT_ITEM_COUNT);
  PutSide(&r, recv);
  if (counts)
    r.PutBytes(recv.itemCount, recv.itemCounts, CHAR_MAX_TRANSACT_ITEM_COUNT);
  r.Send();
}

void CharCliSendTransactCancel(uint32_t kind) {
  SendWords(CHAR_CLI_TRANSACT_CANCEL, {kind});
}

// A quote carries no per-item counts: itemCounts is ignored on both sides, even when set.
void CharCliSendTransactRequestQuote(uint32_t kind, bool flag, const CharTransactSide &give,
                                     const CharTransactSide &recv) {
  ASSERT_MSG(give.itemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
             "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
  ASSERT_MSG(recv.itemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT,
             "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT");
  Record r(CHAR_CLI_TRANSACT_REQUEST_QUOTE);
  r.Put(kind);
  r.Put(flag ? 1 : 0);
  PutSide(&r, give);
  PutSide(&r, recv);
  r.Send();
}

void CharCliSendSetAccountName(uint32_t value, const char16_t *text) {
  Record r(CHAR_CLI_SET_ACCOUNT_NAME);
  r.Put(value);
  // A text longer than CHAR_MSG_TEXT_CHARS - 1 characters is cut without notice.
  r.PutText(text, CHAR_MSG_TEXT_CHARS);
  r.Send();
}

void CharCliSendItemUnequip(uint32_t slot, uint32_t bag, uint32_t bagSlot) {
  SendWords(CHAR_CLI_ITEM_UNEQUIP, {slot, bag, bagSlot});
}

void CharCliSendHeroItemUnequip(uint32_t hero, uint32_t slot, uint32_t bag, uint32_t bagSlot) {
  SendWords(CHAR_CLI_HERO_ITEM_UNEQUIP, {hero, slot, bag, bagSlot});
}

void CharCliSendActionWorld5(uint32_t agent, uint32_t value) {
  SendWords(CHAR_CLI_ACTION_WORLD_5, {agent, value});
}

void CharCliSendDialogSendValue(uint32_t agent, uint32_t value) {
  SendWords(CHAR_CLI_DIALOG_SEND_VALUE, {agent, value});
}

void CharCliSendDialogSendButton(uint32_t button) {
  SendWords(CHAR_CLI_DIALOG_SEND_BUTTON, {button});
}

void CharCliSendRequestHairstyle(uint32_t appearance) {
  SendWords(CHAR_CLI_REQUEST_HAIRSTYLE, {appearance});
}

void CharCliSendMercenarySet(uint32_t hero, uint32_t entry) {
  SendWords(CHAR_CLI_MERCENARY_SET, {hero, entry});
}

void CharCliSendSetEquipmentVisibility(uint32_t mask, uint32_t slot) {
  SendWords(CHAR_CLI_SET_EQUIPMENT_VISIBILITY, {mask, slot});
}

void CharCliSendSetDisplayedTitle(uint32_t title) {
  SendWords(CHAR_CLI_SET_DISPLAYED_TITLE, {title});
}

void CharCliSendHideTitle() {
  SendWords(CHAR_CLI_HIDE_TITLE, {});
}

void CharCliSendSkillCaptureCancel() {
  SendWords(CHAR_CLI_SKILL_CAPTURE_CANCEL, {});
}

void CharCliSendSkillCapture(uint32_t skill) {
  SendWords(CHAR_CLI_SKILL_CAPTURE, {skill});
}

// The hot key comes second here but last in CharCliSendSkillBarMove. All the arguments are
// uint32_t, so a swapped order would still compile.
void CharCliSendSkillBarSetSlot(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy) {
  SendWords(CHAR_CLI_SKILL_BAR_SET_SLOT, {agent, hotKey, skill, copy});
}

void CharCliSendSkillBarLoad(uint32_t agent, uint32_t count, const uint32_t *skills) {
  // A longer list is cut silently instead of asserting. A shorter one goes out with its real count
  // and zeros in the remaining entries.
  if (count > CHAR_MAX_SKILL_BAR_SKILLS)
    count = CHAR_MAX_SKILL_BAR_SKILLS;
  Record r(CHAR_CLI_SKILL_BAR_LOAD);
  r.Put(agent);
  r.PutWords(count, skills, CHAR_MAX_SKILL_BAR_SKILLS);
  r.Send();
}

void CharCliSendSkillBarSwap(uint32_t agent, uint32_t skill1, uint32_t copy1, uint32_t skill2,
                             uint32_t copy2) {
  // Each skill is followed directly by its own copy value, not grouped as two skills and then two
  // copies.
  SendWords(CHAR_CLI_SKILL_BAR_SWAP, {agent, skill1, copy1, skill2, copy2});
}

void CharCliSendSkillBarMove(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t hotKey) {
  SendWords(CHAR_CLI_SKILL_BAR_MOVE, {agent, skill, copy, hotKey});
}

void CharCliSendCharCreateRequest(uint32_t value1, uint32_t value2) {
  SendWords(CHAR_CLI_CHAR_CREATE_REQUEST, {value1, value2});
}

void CharCliSendVote(const char16_t *name, uint32_t vote) {
  Record r(CHAR_CLI_VOTE);
  // The name comes first and takes its full space, so the vote sits at the same offset however
  // long the name is.
  r.PutText(name, CHAR_MSG_NAME_CHARS);
  r.Put(vote);
  r.Send();
}
