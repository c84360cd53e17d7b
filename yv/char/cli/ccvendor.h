// Vendor and trade feeds: the server fills the merchant, trader, unlocker
// and crafter windows by sending lists of words piecewise into the
// context's two accumulating lists, naming the vendor agent, and closing
// with a message that hands the lists to the UI and empties them. UI and
// game thread only.
#pragma once

#include <cstdint>

// UI messages.
enum : uint32_t {
  UI_MSG_CHAR_LISTS = 0x10000052,              // CharCliIntList[2]: list B, list A
  UI_MSG_CHAR_SKILL_CAPTURE = 0x10000053,      // no payload
  UI_MSG_CHAR_VENDOR = 0x100000b3,             // a record starting with CharCliVendorRecord
  UI_MSG_CHAR_VENDOR_OPEN = 0x100000b4,        // CharCliVendorOpenNotice
  UI_MSG_CHAR_HERO_OFFERS = 0x100000b5,        // CharCliHeroOfferNotice
  UI_MSG_CHAR_ITEM_UNLOCK_LIST = 0x100000b6,   // CharCliVendorListNotice (list A)
  UI_MSG_CHAR_TRADE_LIST = 0x100000b7,         // CharCliTradeListNotice
  UI_MSG_CHAR_SKILL_UNLOCK_LIST = 0x100000b8,  // CharCliVendorListNotice (lists A and B)
  UI_MSG_CHAR_VENDOR_CLOSE = 0x100000b9,       // the kind's word
  UI_MSG_CHAR_ITEM_UNLOCK_VALUES = 0x100000ba, // CharCliVendorValues3 {15, A, B}
  UI_MSG_CHAR_TRADE_VALUES = 0x100000bb,       // CharCliVendorValues2
};

enum : uint32_t {
  CHAR_VENDOR_WORDS = 16,
  CHAR_HERO_OFFER_WORDS = 30,
  CHAR_HERO_OFFER_FLAG_SET = 1u << 1,
  CHAR_VENDOR_KIND_PAIRS = 10,
  CHAR_VENDOR_KIND_VALUES3 = 12,
  CHAR_VENDOR_KIND_VALUES2 = 13,
  CHAR_ITEM_UNLOCK_VALUES_KIND = 15,
  // A list the server keeps filling without a closing message stops
  // growing here; further values are dropped.
  CHAR_MAX_VENDOR_LIST_WORDS = 0x10000,
};

struct CharCliIntList {
  uint32_t count;
  const uint32_t *words;
};

// The head of every vendor record.
struct CharCliVendorRecord {
  uint32_t kind;
  uint32_t agent;     // the last vendor agent
  uint32_t value;     // 0 but for the plain value record
  uint32_t agentSet;  // 1 for the first record since the agent was named
};

struct CharCliVendorTextList {
  CharCliVendorRecord head;
  float scale;  // always 1
  uint32_t count;
  const uint32_t *words;  // list A from its second word
  const char16_t *text;
  uint32_t first;  // list A's first word
};

struct CharCliVendorWords {
  CharCliVendorRecord head;
  uint32_t count;
  uint32_t words[CHAR_VENDOR_WORDS];  // past count: 0
};

// Two values (the two-value record, kind 13), one (the byte record) or
// three (kind 12); the rest are 0.
struct CharCliVendorValues {
  CharCliVendorRecord head;
  uint32_t values[3];
};

struct CharCliVendorFloatList {
  CharCliVendorRecord head;
  float value;
  CharCliIntList list;
};

struct CharCliVendorPair {
  uint32_t value;
  uint32_t flag;  // the word's top bit
};

struct CharCliVendorPairList {
  CharCliVendorRecord head;
  uint32_t count;
  const CharCliVendorPair *pairs;
};

struct CharCliVendorOpenNotice {
  uint32_t kind;
  uint32_t value;
};

struct CharCliHeroOffer {
  uint32_t words[CHAR_HERO_OFFER_WORDS];  // 0 hero, 3 byte, 5 and 6 values, 8 flags
};

struct CharCliHeroOfferNotice {
  uint32_t kind;
  uint32_t count;
  const CharCliHeroOffer *offers;
};

struct CharCliVendorListNotice {
  uint32_t kind;
  CharCliIntList lists[2];  // A, then B
};

struct CharCliTradeListNotice {
  uint32_t kind;
  uint32_t count;
  const uint32_t *listA;
  const uint32_t *listB;
};

struct CharCliVendorValues3 {
  uint32_t values[3];
};

struct CharCliVendorValues2 {
  uint32_t values[2];
};

// ---------------------------------------------------------------------------
// Services of the character client

struct CharCliVendorHost {
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // Turns the controlled character, when there is one, toward the agent.
  void (*faceAgent)(uint32_t agent);
};
// Kept by pointer; null restores the character client's own (no UI; the
// controlled character turns). Returns the previous one.
const CharCliVendorHost *CharCliVendorSetHost(const CharCliVendorHost *host);
// The real entries, which null restores (start-up installs them).
const CharCliVendorHost *CharCliVendorDefaultHost();

// ---------------------------------------------------------------------------
// From the server's messages

struct CharRecvCall;
// Takes the vendor, trade and list messages; false for any other. A
// message whose lists do not fit what it closes is logged and dropped.
bool CharCliVendorRecv(const CharRecvCall *call);

// Forgets the vendor agent (the character client's destruction).
void CharCliVendorReset();
