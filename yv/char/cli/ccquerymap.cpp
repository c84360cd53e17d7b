// The exploration map: one bit per block of 32 by 32 units, delivered once
// run-length coded and then revealed block by block as the player walks.
#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"

namespace {

// The largest grid and coded map the client accepts; the server's maps are
// far smaller, and a bad size must not allocate without bound.
constexpr uint32_t MAP_GRID_MAX = 4096;
constexpr uint32_t MAP_INIT_BYTES_MAX = 1u << 20;
constexpr uint32_t BAND_ROWS = 16;

// Bits appended to a stretch of mapBits, filling each word from bit 0.
struct BitWriter {
  uint32_t *next;
  uint32_t *end;
  uint32_t word = 0;
  uint32_t bits = 0;

  bool Full() const { return next >= end; }
  // Writes count bits of value; stops at the stretch's end.
  void Run(uint32_t count, bool value) {
    // Each pass takes what the current word still has room for or what is left of the run,
    // whichever is less. With 30 bits gathered, a run of 5 fills the last 2 bits, stores the word
    // and starts the next one with 3.
    while (count && !Full()) {
      uint32_t take = 32 - bits < count ? 32 - bits : count;
      // A shift by 32 is undefined, so a whole word gets its mask directly; that happens only when
      // bits is 0. Otherwise, with bits 3 and take 5, the mask 0x1F becomes 0xF8.
      if (value)
        word |= (take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1)) << bits;
      bits += take;
      count -= take;
      // A word reaches the map only once all its 32 bits are gathered, and only then does next
      // move, which is what Full tests.
      if (bits == 32) {
        *next++ = word;
        word = bits = 0;
      }
    }
  }
};

// Runs alternate between clear and set, starting with clear. The bytes 0, 4 give no clear blocks
// and then 5 set ones.
void DecodeBand(const uint8_t *data, uint32_t bytes, BitWriter *w) {
  bool value = false;
  bool first = true;
  uint32_t i = 0;
  while (i < bytes && !w->Full()) {
    uint32_t length = 0;
    uint8_t b;
    // A byte of 255 means the length goes on in the next byte, so 255, 3 adds up to 258.
    do {
      b = data[i++];
      length += b;
    } while (b == 255 && i < bytes);
    // Only the first run may be empty, for a band that starts with a set block. Later runs are
    // coded as their length less one, so 258 stands for 259 blocks there.
    if (!first)
      ++length;
    first = false;
    w->Run(length, value);
    value = !value;
  }
}

// Does no range check: the caller must keep the span inside the grid and the grid inside mapBits.
void SetSpan(CharCliContext *c, uint32_t x, uint32_t y, uint32_t count) {
  for (uint32_t bit = y * c->mapDims[0] + x; count--; ++bit)
    c->mapBits[bit / 32] |= 1u << (bit % 32);
}

void ClearInit(CharCliContext *c) {
  c->accumMapInitData.Clear();
  c->accumMapInitOffset = 0;
}

}  // namespace

void CharCliMapApply() {
  CharCliContext *c = CharCliGetContext();
  uint32_t x = c->accumMapInitDims[0];
  uint32_t y = c->accumMapInitDims[1];
  c->mapDims[0] = x;
  c->mapDims[1] = y;
  // Begin accepts only widths that are multiples of 32, so the division is exact and each row
  // starts on a word: 64 by 48 blocks take 96 words.
  uint32_t words = x * y / 32;
  c->mapBits.Clear();
  c->mapBits.SetCount(words);
  c->mapBits.ZeroRange(0, words);

  const uint8_t *data = c->accumMapInitData.Ptr();
  uint32_t size = c->accumMapInitData.Count();
  uint32_t pos = 0;
  uint32_t bandWords = BAND_ROWS * x / 32;
  // A coded band is a 16-bit little-endian length and that many bytes. Data that ends early leaves
  // the remaining bands unexplored, as the words were zeroed above.
  for (uint32_t band = 0; band < y / BAND_ROWS && size - pos >= 2; ++band) {
    uint32_t length = ByteGetLe16(data + pos);
    pos += 2;
    if (length > size - pos)
      length = size - pos;
    // Each band has its own writer, bounded by the band's words, so a band with too many or too
    // few blocks cannot shift its neighbours. At width 64 a band is 32 words.
    BitWriter w{c->mapBits.Ptr() + band * bandWords, c->mapBits.Ptr() + (band + 1) * bandWords};
    DecodeBand(data + pos, length, &w);
    pos += length;
  }
}

void CharCliMapInitBegin(uint32_t gridX, uint32_t gridY, uint32_t bytes) {
  CharCliContext *c = CharCliGetContext();
  if (gridX % 32 || gridX > MAP_GRID_MAX || gridY > MAP_GRID_MAX || bytes > MAP_INIT_BYTES_MAX) {
    LogMsgA(2, "CharCliMapInitBegin: map %u x %u of %u bytes refused", gridX, gridY, bytes);
    // Dropping the pending buffer makes the data messages that follow a refused map fall into the
    // "no map being received" branch.
    ClearInit(c);
    return;
  }
  c->accumMapInitDims[0] = gridX;
  c->accumMapInitDims[1] = gridY;
  c->accumMapInitData.SetCount(bytes);
  c->accumMapInitOffset = 0;
  // No data message will follow an empty map, so it is applied here, with every block unexplored.
  if (!bytes)
    CharCliMapApply();
}

void CharCliMapInitData(uint32_t bytes, const uint8_t *data) {
  CharCliContext *c = CharCliGetContext();
  uint32_t total = c->accumMapInitData.Count();
  if (c->accumMapInitOffset >= total) {
    LogMsgA(2, "CharCliMapInitData: no map being received, %u bytes dropped", bytes);
    return;
  }
  uint32_t missing = total - c->accumMapInitOffset;
  // Data arrives in whole words, so the last message may carry padding: a map of 10 bytes comes as
  // 12, and the last 2 are ignored.
  if (bytes > missing)
    bytes = missing;
  memcpy(c->accumMapInitData.Ptr() + c->accumMapInitOffset, data, bytes);
  c->accumMapInitOffset += bytes;
  if (c->accumMapInitOffset == total) {
    // Must run before ClearInit, since it decodes straight from the buffer that ClearInit empties.
    CharCliMapApply();
    ClearInit(c);
  }
}

void CharCliMapExplore(uint32_t x, uint32_t y) {
  CharCliContext *c = CharCliGetContext();
  if (!c->mapBits.Count())
    return;
  uint32_t gx = c->mapDims[0];
  uint32_t gy = c->mapDims[1];
  if (x >= gx || y >= gy || (uint64_t)gx * gy > (uint64_t)c->mapBits.Count() * 32) {
    LogMsgA(2, "CharCliMapExplore: block (%u, %u) outside the %u x %u map", x, y, gx, gy);
    return;
  }
  // Reveals the block and its neighbours, cut off at the grid's edges. In a grid 64 wide, block
  // (0, 5) sets columns 0 to 1 in rows 4 to 6, starting at bit 256.
  uint32_t x0 = x ? x - 1 : 0;
  uint32_t x1 = x + 1 < gx ? x + 1 : gx - 1;
  uint32_t y0 = y ? y - 1 : 0;
  uint32_t y1 = y + 1 < gy ? y + 1 : gy - 1;
  for (uint32_t row = y0; row <= y1; ++row)
    SetSpan(c, x0, row, x1 - x0 + 1);
  CharCliWorldGetHost()->broadcast(UI_MSG_CHAR_MAP_EXPLORED, nullptr, 0);
}

bool CharCliMapRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  switch (call->messageId) {
    case 138: {
      uint32_t count = call->valueCount ? v[0] : 0;
      // The first value is the sender's word count, which is held to the values really present and
      // then to the 64 words the stack buffer can take.
      if (count > call->valueCount - 1)
        count = call->valueCount ? call->valueCount - 1 : 0;
      uint8_t bytes[4 * 64];
      if (count > 64)
        count = 64;
      for (uint32_t i = 0; i < count; ++i)
        BytePutLe32(bytes + 4 * i, v[1 + i]);
      CharCliMapInitData(4 * count, bytes);
      return true;
    }
    case 139:
      // A message with too few values is ignored but still returns true, because the result only
      // says whether the id belongs to the map.
      if (call->valueCount >= 3)
        CharCliMapInitBegin(v[0], v[1], v[2]);
      return true;
    case 140:
      if (call->valueCount >= 2)
        CharCliMapExplore(v[0], v[1]);
      return true;
    default:
      return false;
  }
}
