// Fuzzing entry of the vendor and trade feeds: any run of the server's
// list and vendor messages, as their handlers pass them on, goes into the
// receiver. Nothing may assert, every list a payload points at must be
// readable to its count, and the accumulating lists stay within their cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/prop.h"
#include "yv/char/cli/ccvendor.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// The first byte of a call picks its message by position here, so reordering or inserting entries
// changes what saved inputs mean. Put looks its ids up here too and expects to find them.
const uint32_t MESSAGES[] = {120, 132, 133, 134, 196, 197, 198, 199, 200, 201, 202, 203,
                             204, 205, 206, 207, 213, 214, 216, 217, 225, 226, 248, 250};
constexpr uint32_t MESSAGE_COUNT = sizeof(MESSAGES) / sizeof(MESSAGES[0]);
// Room for the widest message: two leading words and 32 hero offers, which at 30 words an offer
// makes 962.
constexpr uint32_t MAX_VALUES = 2 + 32 * CHAR_HERO_OFFER_WORDS;

// Volatile, so that the compiler cannot drop the reads in Touch whose results nobody uses.
volatile uint32_t s_sink;

void Check(bool ok) {
  if (!ok)
    abort();
}

void Touch(const uint32_t *words, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    s_sink = s_sink + words[i];
}

// Reads what each payload points at, so that the address checker sees a
// count that runs past its list.
void Broadcast(uint32_t message, const void *payload) {
  switch (message) {
    case UI_MSG_CHAR_ITEM_UNLOCK_LIST:
    case UI_MSG_CHAR_SKILL_UNLOCK_LIST: {
      const auto *n = static_cast<const CharCliVendorListNotice *>(payload);
      Touch(n->lists[0].words, n->lists[0].count);
      Touch(n->lists[1].words, n->lists[1].count);
      break;
    }
    // Here the payload is itself an array of two lists, without a notice around them.
    case UI_MSG_CHAR_LISTS: {
      const auto *lists = static_cast<const CharCliIntList *>(payload);
      Touch(lists[0].words, lists[0].count);
      Touch(lists[1].words, lists[1].count);
      break;
    }
    // One count serves both lists, so each of them must be readable to it.
    case UI_MSG_CHAR_TRADE_LIST: {
      const auto *n = static_cast<const CharCliTradeListNotice *>(payload);
      Touch(n->listA, n->count);
      Touch(n->listB, n->count);
      break;
    }
    case UI_MSG_CHAR_HERO_OFFERS: {
      const auto *n = static_cast<const CharCliHeroOfferNotice *>(payload);
      // Checked before the loop, so that a wild count aborts here and not as a stray read further
      // on.
      Check(n->count <= 32);
      for (uint32_t i = 0; i < n->count; ++i)
        Touch(n->offers[i].words, CHAR_HERO_OFFER_WORDS);
      break;
    }
    case UI_MSG_CHAR_VENDOR: {
      const auto *head = static_cast<const CharCliVendorRecord *>(payload);
      Check(head->agentSet <= 1);
      break;
    }
  }
}

const CharCliVendorHost HOST = {Broadcast, [](uint32_t) {}};

// One call: [message index][value count, 16 bits][values as 32-bit words].
void Run(const uint8_t *data, size_t size) {
  static const char16_t *const TEXT[] = {u"Tumble"};
  static uint32_t values[MAX_VALUES];
  while (size >= 3) {
    const uint32_t id = MESSAGES[data[0] % MESSAGE_COUNT];
    // The count is little-endian. The modulus is one above the maximum so that a full message can
    // occur: with 962 as the maximum, 962 stays 962 and 963 becomes 0.
    uint32_t count = (data[1] | (uint32_t)data[2] << 8) % (MAX_VALUES + 1);
    data += 3;
    size -= 3;
    // A count larger than the rest of the input shrinks to the whole words left: with 10 bytes
    // left, a count of 5 becomes 2. The 2 bytes over are too few for a header and end the loop.
    if (count > size / 4)
      count = (uint32_t)(size / 4);
    // Copied because the input bytes need not be aligned for 32-bit reads.
    memcpy(values, data, count * 4);
    data += count * 4;
    size -= count * 4;
    CharRecvCall call{id, "", count, values, 1, TEXT};
    // The receiver must accept each of these messages whatever their values, including none at
    // all.
    Check(CharCliVendorRecv(&call));
    CharCliContext *c = CharCliGetContext();
    Check(c->accumIntList[0].Count() <= CHAR_MAX_VENDOR_LIST_WORDS);
    Check(c->accumIntList[1].Count() <= CHAR_MAX_VENDOR_LIST_WORDS);
  }
  // State builds up across the calls of one input on purpose, as lists arrive in several messages.
  // Clearing it at the end keeps each input reproducible by itself.
  CharCliReset();
}

// Writes one call in the layout that Run reads. The id must be in MESSAGES, since the search has
// no other end.
void Put(std::vector<uint8_t> *out, uint32_t id, std::vector<uint32_t> values) {
  uint8_t index = 0;
  while (MESSAGES[index] != id)
    ++index;
  out->push_back(index);
  out->push_back((uint8_t)values.size());
  out->push_back((uint8_t)(values.size() >> 8));
  for (uint32_t v : values)
    out->insert(out->end(), (const uint8_t *)&v, (const uint8_t *)&v + 4);
}

void WriteSeeds(const char *folder) {
  std::vector<uint8_t> lists;
  Put(&lists, 132, {3, 5, 6, 7});
  Put(&lists, 217, {2, 8, 9});
  Put(&lists, 225, {1, 1, 10});
  Put(&lists, 134, {4});
  Put(&lists, 216, {2, 1, 2});
  Put(&lists, 250, {1, 3});
  Put(&lists, 226, {5});
  Put(&lists, 132, {1, 0x80000005});
  Put(&lists, 204, {10});
  Put(&lists, 213, {});
  fuzzseed::Write(folder, "lists", lists);

  std::vector<uint8_t> vendor;
  Put(&vendor, 197, {40});
  Put(&vendor, 201, {3, 1, 2});
  Put(&vendor, 196, {2, 7});
  Put(&vendor, 132, {2, 9, 1});
  Put(&vendor, 198, {6});
  std::vector<uint32_t> words = {4, 5, 2, 70, 71};
  // Brings the call to three leading values plus CHAR_VENDOR_WORDS; the words added are zero.
  words.resize(3 + CHAR_VENDOR_WORDS);
  Put(&vendor, 200, words);
  Put(&vendor, 206, {12, 1, 2, 3});
  Put(&vendor, 203, {7, 0x3f800000});
  Put(&vendor, 199, {5, 8});
  Put(&vendor, 205, {5});
  Put(&vendor, 207, {1, 2});
  Put(&vendor, 248, {3, 4});
  Put(&vendor, 214, {});
  std::vector<uint32_t> offers = {3, 1, 9, 0, 20, 4};
  // The count word is 1, so one whole offer record follows the two leading words, filled up with
  // zeros.
  offers.resize(2 + CHAR_HERO_OFFER_WORDS);
  Put(&vendor, 120, offers);
  fuzzseed::Write(folder, "vendor", vendor);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Seed mode ends the process here, before any client state exists.
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    WriteSeeds(folder);
    exit(0);
  }
  // Static, so that the exit handler, which captures nothing, can still reach it.
  static PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  atexit([] {
    PropContextSet(nullptr);
    PropContextDestroy(context);
  });
  CharCliVendorSetHost(&HOST);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Run(data, size);
  return 0;
}
