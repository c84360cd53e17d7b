// The account messages of the game connection: their descriptions and the
// handlers that unpack each decoded record for its receiver.
#include <cstring>

#include "base/rtl/byteorder.h"
#include "yv/account/cli/acctcli.h"
#include "yv/account/cli/acctcli_internal.h"

namespace {

// The last argument is the width on the wire. Once decoded, a byte or a word takes a full 32-bit
// slot like a dword, which is why the handlers can read each scalar with Word.
#define AF_BYTE MSG_FIELD(MSG_FIELD_INT, 0, 1)
#define AF_WORD MSG_FIELD(MSG_FIELD_INT, 0, 2)
#define AF_DWORD MSG_FIELD(MSG_FIELD_INT, 0, 4)
#define AF_TEXT(n) MSG_FIELD(MSG_FIELD_STRING, 1, n)
// Expands to two entries, the count and then the array, but the decoded list still starts with one
// count slot.
#define AF_DWORDS(m) MSG_FIELD(MSG_FIELD_ARRAY_COUNT, 2, m), MSG_FIELD(MSG_FIELD_ARRAY, 0, 0)
#define AF_REPEAT(m) MSG_FIELD(MSG_FIELD_GROUP, 0, m)

// These limits size both the field descriptions and the handlers' stack arrays, so the two cannot
// drift apart. Eight words hold 256 flags, the full range of the one-byte unlock id.
enum : uint32_t {
  UNLOCK_LIST_WORDS = 8,
  SKILL_UNLOCK_LIST_WORDS = 128,
  PVP_UNLOCK_VALUES = 64,
};

const uint32_t R16[] = {16, AF_WORD, AF_WORD, AF_WORD};
const uint32_t R17[] = {17, AF_BYTE};
const uint32_t R18[] = {18, AF_WORD};
const uint32_t R19[] = {19, AF_WORD};
const uint32_t R20[] = {20, AF_BYTE};
const uint32_t R21[] = {21, AF_BYTE, AF_DWORD, AF_DWORD};
const uint32_t R22[] = {22, AF_BYTE, AF_DWORD};
const uint32_t R23[] = {23, AF_TEXT(ACCOUNT_NOTICE_TEXT_CHARS)};
const uint32_t R24[] = {24, AF_BYTE, AF_BYTE, AF_DWORD, AF_DWORD, AF_BYTE};
const uint32_t R25[] = {25, AF_DWORDS(UNLOCK_LIST_WORDS)};
// The dword after AF_REPEAT is the group's item, not a field of its own. Two scalars come before
// the group, so its count is in slot 3; message 27 has no quiet byte and has it in slot 2.
const uint32_t R26[] = {26, AF_WORD, AF_BYTE, AF_REPEAT(PVP_UNLOCK_VALUES), AF_DWORD};
const uint32_t R27[] = {27, AF_WORD, AF_REPEAT(PVP_UNLOCK_VALUES), AF_DWORD};
const uint32_t R28[] = {28};
const uint32_t R29[] = {29, AF_WORD, AF_BYTE};
const uint32_t R30[] = {30, AF_DWORDS(SKILL_UNLOCK_LIST_WORDS)};

// A decoded record: the id, then one 32-bit slot per scalar.
uint32_t Word(const void *record, uint32_t slot) {
  return ByteGetLe32((const uint8_t *)record + 4 * slot);
}

// A counted list or group starting at `slot`: its count, cut to the
// room the record has, and its words.
uint32_t List(const void *record, uint32_t slot, uint32_t max, uint32_t *words) {
  uint32_t count = Word(record, slot);
  if (count > max)
    count = max;
  for (uint32_t i = 0; i < count; ++i)
    words[i] = Word(record, slot + 1 + i);
  return count;
}

uint32_t Recv16(const void *r, void *) {
  AccountCliFeatureSet(Word(r, 1), Word(r, 2), Word(r, 3));
  return 1;
}
uint32_t Recv17(const void *r, void *) {
  AccountCliUnlockClear(Word(r, 1));
  return 1;
}
uint32_t Recv18(const void *r, void *) {
  AccountCliPvpUnlockRemove(Word(r, 1));
  return 1;
}
uint32_t Recv19(const void *r, void *) {
  AccountCliSkillUnlockClear(Word(r, 1));
  return 1;
}
uint32_t Recv20(const void *r, void *) {
  AccountCliPromotionRemove(Word(r, 1));
  return 1;
}
uint32_t Recv21(const void *r, void *) {
  AccountCliPromotionSet(Word(r, 1), Word(r, 2), Word(r, 3));
  return 1;
}
uint32_t Recv22(const void *r, void *) {
  AccountCliPromotionUpdate(Word(r, 1), Word(r, 2));
  return 1;
}
uint32_t Recv23(const void *r, void *) {
  // The decoder terminates the text inside its slot; copied so that the
  // payload is aligned for whoever reads it.
  char16_t text[ACCOUNT_NOTICE_TEXT_CHARS];
  // The text starts right after the id and fills the rest of the 248-byte record: 122 characters,
  // 244 bytes.
  memcpy(text, (const uint8_t *)r + 4, sizeof(text));
  // Ends the text whatever was copied, so at most 121 characters are shown. The array dies with
  // this call, so a listener that keeps the text must copy it.
  text[ACCOUNT_NOTICE_TEXT_CHARS - 1] = 0;
  AccountCliGetServices()->broadcast(UI_MSG_ACCOUNT_NOTICE_TEXT, text);
  return 1;
}
uint32_t Recv24(const void *r, void *) {
  AccountCliUnlockSet(Word(r, 1), Word(r, 2), Word(r, 3), Word(r, 4), Word(r, 5));
  return 1;
}
uint32_t Recv25(const void *r, void *) {
  uint32_t words[UNLOCK_LIST_WORDS];
  uint32_t count = List(r, 1, UNLOCK_LIST_WORDS, words);
  AccountCliUnlockSetList(count, words);
  return 1;
}
uint32_t Recv26(const void *r, void *) {
  uint32_t values[PVP_UNLOCK_VALUES];
  uint32_t count = List(r, 3, PVP_UNLOCK_VALUES, values);
  AccountCliPvpUnlockSet(Word(r, 1), Word(r, 2), count, values);
  return 1;
}
uint32_t Recv27(const void *r, void *) {
  uint32_t values[PVP_UNLOCK_VALUES];
  uint32_t count = List(r, 2, PVP_UNLOCK_VALUES, values);
  AccountCliPvpUnlockAddPending(Word(r, 1), count, values);
  return 1;
}
uint32_t Recv28(const void *, void *) {
  AccountCliPvpUnlockCommit();
  return 1;
}
uint32_t Recv29(const void *r, void *) {
  AccountCliSkillUnlockSet(Word(r, 1), Word(r, 2));
  return 1;
}
uint32_t Recv30(const void *r, void *) {
  uint32_t words[SKILL_UNLOCK_LIST_WORDS];
  uint32_t count = List(r, 1, SKILL_UNLOCK_LIST_WORDS, words);
  AccountCliSkillUnlockSetList(count, words);
  return 1;
}

// Registers before main runs. The table is defined further down, so its entries must stay
// compile-time constants; one computed at start-up would be filled in only after this constructor.
struct Registrar {
  Registrar() { AccountCliRegisterMessages(); }
} s_registrar;

}  // namespace

// Pastes the number into both names, so a description cannot be paired with another message's
// handler. The id inside the description is written by hand and must match.
#define DEF(id) {R##id, (uint32_t)(sizeof(R##id) / sizeof(R##id[0])), Recv##id}
const MsgRecvDef g_accountMsgRecvTable[ACCOUNT_MSG_RECV_COUNT] = {
    DEF(16), DEF(17), DEF(18), DEF(19), DEF(20), DEF(21), DEF(22), DEF(23),
    DEF(24), DEF(25), DEF(26), DEF(27), DEF(28), DEF(29), DEF(30),
};
#undef DEF

void AccountCliRegisterMessages() {
  MsgChannelRegister(ACCOUNT_MSG_PROTOCOL, nullptr, nullptr, 0, g_accountMsgRecvTable,
                     ACCOUNT_MSG_RECV_COUNT);
}
