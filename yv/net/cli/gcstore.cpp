// The in-game store's transactions on the login server, and the replies
// that fill them.
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "net/services/zelencrypt.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcapi_internal.h"

namespace {

// Compare these through TypeOf and not whole: the high bits are flags, and the type is what the
// reply handlers look for.
enum : uint32_t {
  TRANS_STORE_REQUEST = 0x8000001c,
  TRANS_STORE_CATALOGUE = 0x8000001d,
  TRANS_STORE_ACCOUNT = 0x8000001e,
  TRANS_STORE_LOGIN = 0x8000001f,
  TRANS_STORE_PURCHASE = 0x80000020,
  TRANS_STORE_PHONE_PURCHASE = 0x80000021,
  TRANS_STORE_PHONE_OFFER = 0x80000022,
  TRANS_STORE_SUBTOTAL = 0x80000023,
  TRANS_STORE_END = 0x80000024,
};

// Sent and received messages are numbered apart: 29 is the store request here but the end of the
// catalogue among the replies.
enum : uint32_t {
  SEND_STORE_REQUEST = 29,
  SEND_STORE_ACCOUNT = 31,
  SEND_STORE_LOGIN = 36,
  SEND_STORE_CATALOGUE = 39,
  SEND_STORE_SUBTOTAL = 43,
  SEND_STORE_END = 45,
  SEND_STORE_CATALOGUE_GUEST = 48,
  SEND_STORE_PHONE_PURCHASE = 51,
  SEND_STORE_PHONE_OFFER = 52,
  SEND_STORE_PURCHASE = 54,
};

enum : uint32_t {
  RECV_STORE_VALUE = 28,
  RECV_STORE_CATALOGUE_END = 29,
  RECV_STORE_TOTALS = 30,
  RECV_STORE_SUBTOTAL = 31,
  RECV_STORE_ENTRY = 35,
  RECV_STORE_PHONE_OFFER = 36,
};

constexpr uint32_t TypeOf(uint32_t code) {
  return code & GC_TRANS_TYPE_MASK;
}

// Message 31 has fixed room for 16 words in each list, whatever its counts say. The first list
// therefore lies at 12, the second count at 12 + 64 = 76 and the second list at 80.
constexpr uint32_t SUBTOTAL_WORDS = 16;
constexpr uint32_t CARD_BLOCK_BYTES = 256;
// The top bit of a 32-bit float; flipping it negates the number without any conversion.
constexpr uint32_t FLOAT_SIGN = 0x80000000;

// Room of each text of the account form and of the order form, in
// characters with the terminator, in the order the server takes them.
const uint32_t ACCOUNT_TEXT_CHARS[GC_STORE_ACCOUNT_TEXTS] = {64, 16, 256, 32, 28, 28, 32, 32,
                                                             28, 4,  32, 4,   28, 12, 20, 64};
const uint32_t PURCHASE_TEXT_CHARS[GC_STORE_PURCHASE_TEXTS] = {32, 64, 64, 28, 4,  4, 12,
                                                               8,  32, 28, 64, 64, 10};

// Request texts kept beside the block until the send, then wiped: forms
// carry passwords and card holders' details.
class TextList {
 public:
  // With texts null every buffer starts empty, for the transactions that fill theirs with Put.
  TextList(const uint32_t *chars, uint32_t count, const char16_t *const *texts) {
    for (uint32_t i = 0; i < count; ++i) {
      m_texts.emplace_back(chars[i], u'\0');
      Put(i, texts ? texts[i] : nullptr);
    }
  }
  ~TextList() { Wipe(); }
  // Cuts the text to leave room for the terminator: a buffer of 16 takes 15 characters. Null
  // leaves the buffer as it was. The rest of the buffer is not cleared, so a slot is meant to be
  // filled once, as it is here.
  void Put(uint32_t i, const char16_t *text) {
    std::vector<char16_t> &dst = m_texts[i];
    for (size_t k = 0; text && text[k] && k + 1 < dst.size(); ++k)
      dst[k] = text[k];
  }
  const char16_t *Get(uint32_t i) const { return m_texts[i].data(); }
  // The buffers keep their size, so pointers from Get stay valid after a wipe. The transactions
  // wipe right after sending, which relies on the send having taken the texts by the time it
  // returns.
  void Wipe() {
    for (std::vector<char16_t> &text : m_texts)
      GcWipe(text.data(), text.size() * sizeof(char16_t));
  }

 private:
  std::vector<std::vector<char16_t>> m_texts;
};

// For requests that consist of nothing but the message number and the transaction id: both
// catalogue requests and the end of the store.
class StoreTrans : public GcTrans {
 public:
  StoreTrans(uint32_t code, uint32_t kind, uint32_t bytes, uint32_t message)
      : GcTrans(code, kind, bytes), m_message(message) {}
  void Send() override { GcApiSend({m_message, m_transId}); }
  uint32_t m_message;
};

class StoreRequestTrans : public GcTrans {
 public:
  explicit StoreRequestTrans(uint32_t shopContext)
      : GcTrans(TRANS_STORE_REQUEST, GC_KIND_STORE, 4), m_shopContext(shopContext) {}
  void Send() override { GcApiSend({SEND_STORE_REQUEST, m_transId, m_shopContext}); }
  uint32_t m_shopContext;
};

class StoreLoginTrans : public GcTrans {
 public:
  StoreLoginTrans(const char16_t *name, const char16_t *password)
      : GcTrans(TRANS_STORE_LOGIN, GC_KIND_STORE, 8), m_texts(CHARS, 2, nullptr) {
    // The name and the password are separate arguments, so they are put in one by one after the
    // list was built empty. They are cut to 63 and 15 characters.
    m_texts.Put(0, name);
    m_texts.Put(1, password);
  }
  void Send() override {
    GcApiSend({SEND_STORE_LOGIN, m_transId, (MsgFieldValue)m_texts.Get(0),
               (MsgFieldValue)m_texts.Get(1)});
    m_texts.Wipe();
  }
  static constexpr uint32_t CHARS[2] = {64, 16};
  TextList m_texts;
};

class StoreAccountTrans : public GcTrans {
 public:
  StoreAccountTrans(const uint32_t values[GC_STORE_ACCOUNT_VALUES],
                    const char16_t *const texts[GC_STORE_ACCOUNT_TEXTS])
      : GcTrans(TRANS_STORE_ACCOUNT, GC_KIND_STORE, 8),
        m_texts(ACCOUNT_TEXT_CHARS, GC_STORE_ACCOUNT_TEXTS, texts) {
    memcpy(m_values, values, sizeof(m_values));
  }
  void Send() override {
    // One slot for the message number, one for the id, then the values and the texts. The message
    // is positional: the order below must stay as it is, and a new field needs a larger array.
    MsgFieldValue msg[2 + GC_STORE_ACCOUNT_VALUES + GC_STORE_ACCOUNT_TEXTS];
    uint32_t n = 0;
    msg[n++] = SEND_STORE_ACCOUNT;
    msg[n++] = m_transId;
    for (uint32_t value : m_values)
      msg[n++] = value;
    for (uint32_t i = 0; i < GC_STORE_ACCOUNT_TEXTS; ++i)
      msg[n++] = (MsgFieldValue)m_texts.Get(i);
    GcApiGetBinding()->authSend(msg, n);
    m_texts.Wipe();
  }
  uint32_t m_values[GC_STORE_ACCOUNT_VALUES];
  TextList m_texts;
};

// The product and quantity lists of a purchase or its subtotal.
struct ItemList {
  // Copies the lists, so the caller's arrays may go once the transaction exists. With a count of 0
  // the pointers are not read and may be null.
  ItemList(uint32_t count, const uint32_t *productIds, const uint32_t *quantities)
      : m_count(count) {
    // Checked before the copies, which would otherwise run past the two fixed arrays.
    ASSERT_MSG(count <= GC_STORE_ENTRIES, "itemCount <= arrsize(trans->m_productIds)");
    if (count) {
      memcpy(m_productIds, productIds, count * sizeof(uint32_t));
      memcpy(m_quantities, quantities, count * sizeof(uint32_t));
    }
  }
  uint32_t m_count;
  uint32_t m_productIds[GC_STORE_ENTRIES] = {};
  uint32_t m_quantities[GC_STORE_ENTRIES] = {};
};

// Keeps the card apart from the other texts: the number and the code leave only as one encrypted
// block, while the order form's texts are sent as they are.
class StorePurchaseTrans : public GcTrans {
 public:
  StorePurchaseTrans(uint32_t count, const uint32_t *productIds, const uint32_t *quantities,
                     const uint32_t values[GC_STORE_PURCHASE_VALUES],
                     const char16_t *const texts[GC_STORE_PURCHASE_TEXTS],
                     const char16_t *cardNumber, const char16_t *cardCode)
      : GcTrans(TRANS_STORE_PURCHASE, GC_KIND_STORE_PURCHASE, 36),
        m_items(count, productIds, quantities),
        m_texts(PURCHASE_TEXT_CHARS, GC_STORE_PURCHASE_TEXTS, texts),
        m_card(CARD_CHARS, 2, nullptr) {
    memcpy(m_values, values, sizeof(m_values));
    m_card.Put(0, cardNumber);
    m_card.Put(1, cardCode);
  }
  void Send() override {
    uint8_t block[CARD_BLOCK_BYTES] = {};
    uint32_t bytes = ZelEncrypt(sizeof(block), block, m_card.Get(0), m_card.Get(1));
    // Wiped before the result is looked at, so the plain card details are gone on failure too.
    m_card.Wipe();
    // Never send the order with an empty card block: the server would
    // charge nothing and the player would see a refusal with no cause.
    if (bytes != sizeof(block)) {
      // The failure is recorded as the transaction's result and nothing is sent. The form's texts
      // are then wiped by their destructor.
      m_result = GC_RESULT_STORE_ENCRYPT;
      return;
    }
    // Besides the number, the id, the values and the texts there is one slot for the card block
    // and four for the two lists, each a count and a pointer.
    MsgFieldValue msg[2 + GC_STORE_PURCHASE_VALUES + 1 + GC_STORE_PURCHASE_TEXTS + 4];
    uint32_t n = 0;
    msg[n++] = SEND_STORE_PURCHASE;
    msg[n++] = m_transId;
    for (uint32_t value : m_values)
      msg[n++] = value;
    msg[n++] = (MsgFieldValue)block;
    for (uint32_t i = 0; i < GC_STORE_PURCHASE_TEXTS; ++i)
      msg[n++] = (MsgFieldValue)m_texts.Get(i);
    // Each list carries its own count, so the same number goes out twice.
    msg[n++] = m_items.m_count;
    msg[n++] = (MsgFieldValue)m_items.m_productIds;
    msg[n++] = m_items.m_count;
    msg[n++] = (MsgFieldValue)m_items.m_quantities;
    GcApiGetBinding()->authSend(msg, n);
    m_texts.Wipe();
  }
  static constexpr uint32_t CARD_CHARS[2] = {64, 16};
  uint32_t m_values[GC_STORE_PURCHASE_VALUES];
  ItemList m_items;
  TextList m_texts;
  TextList m_card;
};

// The 168 bytes hold the eight totals at 4 to 35, the item count at 36 and two lists of 16 words
// at 40 and 104. TakeTotals and the message 31 reply each fill their own part, so neither
// overwrites the other.
class StoreSubtotalTrans : public GcTrans {
 public:
  StoreSubtotalTrans(uint32_t count, const uint32_t *productIds, const uint32_t *quantities)
      : GcTrans(TRANS_STORE_SUBTOTAL, GC_KIND_STORE_SUBTOTAL, 168),
        m_items(count, productIds, quantities) {}
  void Send() override {
    GcApiSend({SEND_STORE_SUBTOTAL, m_transId, m_items.m_count,
               (MsgFieldValue)m_items.m_productIds, m_items.m_count,
               (MsgFieldValue)m_items.m_quantities});
  }
  ItemList m_items;
};

class StorePhoneOfferTrans : public GcTrans {
 public:
  StorePhoneOfferTrans(uint32_t productCode, uint32_t method)
      : GcTrans(TRANS_STORE_PHONE_OFFER, GC_KIND_STORE_PHONE_OFFER, 92),
        m_productCode(productCode), m_method(method) {}
  void Send() override { GcApiSend({SEND_STORE_PHONE_OFFER, m_transId, m_productCode, m_method}); }
  uint32_t m_productCode;
  uint32_t m_method;
};

// The access code is kept in a wiped list and not in the block. Its room of 18 holds 17 characters
// and the terminator.
class StorePhonePurchaseTrans : public GcTrans {
 public:
  StorePhonePurchaseTrans(uint32_t productCode, uint32_t method, uint32_t value,
                          const char16_t *accessCode)
      : GcTrans(TRANS_STORE_PHONE_PURCHASE, GC_KIND_STORE_PHONE_PURCHASE, 36),
        m_values{productCode, method, value}, m_code(CODE_CHARS, 1, nullptr) {
    m_code.Put(0, accessCode);
  }
  void Send() override {
    GcApiSend({SEND_STORE_PHONE_PURCHASE, m_transId, m_values[0], m_values[1], m_values[2],
               (MsgFieldValue)m_code.Get(0)});
    m_code.Wipe();
  }
  static constexpr uint32_t CODE_CHARS[1] = {18};
  uint32_t m_values[3];
  TextList m_code;
};

// Guards the block before a reply is written: block sizes differ by type, so offsets that suit one
// type could lie outside another's block.
bool IsType(const GcTrans *trans, std::initializer_list<uint32_t> codes) {
  for (uint32_t code : codes)
    if (trans->Type() == TypeOf(code))
      return true;
  return false;
}

// Reply message 30's eight words in the order the store reads them; the
// server sends the sixth with its sign the other way.
void TakeTotals(GcTrans *trans, const uint8_t *p) {
  // For a subtotal the third word is given as 0 and the reply's word at 12 is dropped. The eight
  // words go to offsets 4 to 32 of the block, so the block needs at least 36 bytes.
  uint32_t b = trans->Type() == TypeOf(TRANS_STORE_SUBTOTAL) ? 0 : ByteGetLe32(p + 12);
  // The sixth word has its float sign flipped: 0x41200000, which is 10.0, is stored as 0xc1200000,
  // which is -10.0. A zero becomes -0.0, which still compares equal to zero.
  const uint32_t words[8] = {ByteGetLe32(p + 8),  ByteGetLe32(p + 16),
                             b,                   ByteGetLe32(p + 20),
                             ByteGetLe32(p + 24), ByteGetLe32(p + 28) ^ FLOAT_SIGN,
                             ByteGetLe32(p + 32), ByteGetLe32(p + 36)};
  for (uint32_t i = 0; i < 8; ++i)
    trans->SetWord(4 + 4 * i, words[i]);
}

// One catalogue entry {value, three 16-byte values, text 16}.
void TakeEntry(GcTrans *trans, const uint8_t *p) {
  uint32_t i = trans->Word(GC_STORE_CATALOGUE_COUNT);
  // One entry too many ends the whole transaction with an error instead of dropping the surplus in
  // silence.
  if (i >= GC_STORE_ENTRIES) {
    GcApiEndTransaction(trans->m_transId, GC_RESULT_STORE_TOO_MANY);
    return;
  }
  trans->SetWord(GC_STORE_CATALOGUE_ENTRY + 4 * i, ByteGetLe32(p + 8));
  // The values are stored by column, not by entry: word d of value k has its own run of
  // GC_STORE_ENTRIES words, and the entry is the index into it. For k = 1 and d = 2 the run is
  // number 4 * 1 + 2 = 6.
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t d = 0; d < 4; ++d)
      trans->SetWord(GC_STORE_CATALOGUE_ARRAYS + 4 * (GC_STORE_ENTRIES * (4 * k + d) + i),
                     ByteGetLe32(p + 12 + 16 * k + 4 * d));
  memcpy(trans->At(GC_STORE_CATALOGUE_TEXT), p + 60, 32);
  trans->SetWord(GC_STORE_CATALOGUE_COUNT, i + 1);
}

}  // namespace

// Takes the messages that GcApiReceive has no case for. It returns 1 for a reply that nobody waits
// for and for an unknown number, and 0 only for a subtotal with bad counts.
uint32_t GcStoreReceive(uint32_t messageId, const void *record) {
  const uint8_t *p = (const uint8_t *)record;
  uint32_t transId = ByteGetLe32(p + 4);
  switch (messageId) {
    case RECV_STORE_SUBTOTAL: {
      // The two lists pair up item by item.
      uint32_t count = ByteGetLe32(p + 8);
      // Checked before the lookup, so a bad message is refused even if no subtotal is waiting.
      if (count != ByteGetLe32(p + 12 + 4 * SUBTOTAL_WORDS) || count > SUBTOTAL_WORDS)
        return GcApiMalformed(messageId);
      if (GcTrans *trans = GcApiFindWaiting(transId, TypeOf(TRANS_STORE_SUBTOTAL))) {
        trans->SetWord(36, count);
        // The lists change places: the reply's second list goes to 40 and its first to 104. All 16
        // words are copied, and the count at 36 tells how many of them matter.
        memcpy(trans->At(40), p + 16 + 4 * SUBTOTAL_WORDS, 4 * SUBTOTAL_WORDS);
        memcpy(trans->At(104), p + 12, 4 * SUBTOTAL_WORDS);
      }
      return 1;
    }
  }
  // Looks up by id alone, with type 0; each case below then checks the type itself, as some
  // replies serve several types.
  GcTrans *trans = GcApiFindWaiting(transId, 0);
  if (!trans)
    return 1;
  switch (messageId) {
    case RECV_STORE_VALUE:
      if (IsType(trans, {TRANS_STORE_ACCOUNT, TRANS_STORE_LOGIN, TRANS_STORE_PURCHASE}))
        trans->SetWord(4, ByteGetLe32(p + 8));
      break;
    case RECV_STORE_CATALOGUE_END:
      // The catalogue's closing message ends the transaction itself. The cases for the value, the
      // totals and the phone offer just fill the block and leave the transaction waiting.
      if (IsType(trans, {TRANS_STORE_CATALOGUE})) {
        trans->SetWord(GC_STORE_CATALOGUE_VALUES, ByteGetLe32(p + 8));
        trans->SetWord(GC_STORE_CATALOGUE_VALUES + 4, ByteGetLe32(p + 12));
        GcApiEndTransaction(transId, 0);
      }
      break;
    case RECV_STORE_ENTRY:
      if (IsType(trans, {TRANS_STORE_CATALOGUE}))
        TakeEntry(trans, p);
      break;
    case RECV_STORE_TOTALS:
      if (IsType(trans, {TRANS_STORE_PURCHASE, TRANS_STORE_PHONE_PURCHASE, TRANS_STORE_SUBTOTAL}))
        TakeTotals(trans, p);
      break;
    // The 88 bytes are 4 + 4 + 2 * (4 + 20 + 16) and fill the 92-byte block from offset 4 to its
    // end.
    case RECV_STORE_PHONE_OFFER:
      // {u32, float, texts of 4, 20 and 16 characters}, terminated by the
      // decoder.
      if (IsType(trans, {TRANS_STORE_PHONE_OFFER}))
        memcpy(trans->At(4), p + 8, 88);
      break;
  }
  return 1;
}

void GcStoreRequest(uint32_t shopContext) {
  GcApiQueue(new StoreRequestTrans(shopContext));
}

void GcStoreGetItems() {
  GcApiQueue(new StoreTrans(TRANS_STORE_CATALOGUE, GC_KIND_STORE_CATALOGUE,
                            GC_STORE_CATALOGUE_BYTES, SEND_STORE_CATALOGUE));
}

// Has the type and block of GcStoreGetItems, so the replies are handled alike; only the message
// sent differs.
void GcStoreGetItemsGuest() {
  GcApiQueue(new StoreTrans(TRANS_STORE_CATALOGUE, GC_KIND_STORE_CATALOGUE,
                            GC_STORE_CATALOGUE_BYTES, SEND_STORE_CATALOGUE_GUEST));
}

void GcStoreLogin(const char16_t *accountName, const char16_t *password) {
  GcApiQueue(new StoreLoginTrans(accountName, password));
}

void GcStoreCreateAccount(const uint32_t values[GC_STORE_ACCOUNT_VALUES],
                          const char16_t *const texts[GC_STORE_ACCOUNT_TEXTS]) {
  GcApiQueue(new StoreAccountTrans(values, texts));
}

// Everything is copied into the transaction, so the caller may wipe or free its arguments on
// return. Texts longer than their room in PURCHASE_TEXT_CHARS are cut.
void GcStorePurchase(uint32_t itemCount, const uint32_t *productIds, const uint32_t *quantities,
                     const uint32_t values[GC_STORE_PURCHASE_VALUES],
                     const char16_t *const texts[GC_STORE_PURCHASE_TEXTS],
                     const char16_t *cardNumber, const char16_t *cardCode) {
  GcApiQueue(new StorePurchaseTrans(itemCount, productIds, quantities, values, texts, cardNumber,
                                    cardCode));
}

void GcStoreGetSubtotal(uint32_t itemCount, const uint32_t *productIds,
                        const uint32_t *quantities) {
  GcApiQueue(new StoreSubtotalTrans(itemCount, productIds, quantities));
}

void GcStoreGetPhoneOffer(uint32_t productCode, uint32_t method) {
  GcApiQueue(new StorePhoneOfferTrans(productCode, method));
}

void GcStorePhonePurchase(uint32_t productCode, uint32_t method, uint32_t value,
                          const char16_t *accessCode) {
  GcApiQueue(new StorePhonePurchaseTrans(productCode, method, value, accessCode));
}

void GcStoreEnd() {
  GcApiQueue(new StoreTrans(TRANS_STORE_END, GC_KIND_STORE_END, 4, SEND_STORE_END));
}
