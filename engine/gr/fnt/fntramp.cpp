// Colour ramps: the text colour for every coverage, plain and composited
// over each of 16 levels of black (shadows, outlines and glows are drawn
// with the darker rows). Ramps are cached by their inputs and aged out.
#include <algorithm>
#include <unordered_map>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/fnt/fnt_internal.h"

namespace {

// A ramp not asked for in this many frames is freed.
const uint32_t RAMP_MAX_AGE = 6001;

// Null until set, and Pack then returns the ARGB value as it is. A cached ramp keeps the texels of
// the packer that built it.
FontRampPackProc s_packer;

struct RampKey {
  uint32_t format, argb;
  uint8_t a0, a1, e0, e1;
  bool operator==(const RampKey &o) const {
    return format == o.format && argb == o.argb && a0 == o.a0 && a1 == o.a1 && e0 == o.e0 &&
           e1 == o.e1;
  }
};
struct RampHash {
  size_t operator()(const RampKey &k) const {
    // A plain sum, so colours with swapped channels share a hash; operator== tells them apart.
    return (size_t)k.format + (k.argb & 0xFF) + ((k.argb >> 8) & 0xFF) + ((k.argb >> 16) & 0xFF) +
           (k.argb >> 24) + k.a0 + k.a1 + k.e0 + k.e1;
  }
};
std::unordered_map<RampKey, FontRamp *, RampHash> s_ramps;

uint32_t Pack(uint32_t format, uint32_t argb) {
  return s_packer ? s_packer(format, argb) : argb;
}

void BuildRamp(FontRamp *ramp, const RampKey &k) {
  int32_t a = (int32_t)(k.argb >> 24);
  int32_t base[3] = {(int32_t)(k.argb >> 16) & 0xFF, (int32_t)(k.argb >> 8) & 0xFF,
                     (int32_t)k.argb & 0xFF};
  int32_t a0 = k.a0, a1 = k.a1, e0 = k.e0, e1 = k.e1;
  int32_t dark[3], bright[3];
  for (int c = 0; c < 3; ++c) {
    // A colour ramp starting at 0 has no dark part.
    dark[c] = e0 ? base[c] * std::min(a1, e0) / e0 : base[c];
    // A base of 200, 100, 50 brightens to 255 (366 capped), 233 and 150.
    int32_t other = std::max(base[(c + 1) % 3], base[(c + 2) % 3]);
    bright[c] = std::min((5 * base[c] + other) / 3, 255);
  }
  int32_t alpha[256];
  uint32_t color[256];
  for (int32_t j = 0; j < 256; ++j) {
    // The two tests leave only a0 < j < a1 for the division, so equal or reversed levels cannot
    // divide by zero. With a 255, a0 0 and a1 128, coverage 64 gives 127.
    alpha[j] = j <= a0 ? 0 : j >= a1 ? a : a * (j - a0) / (a1 - a0);
    int32_t ch[3];
    // The colour runs from dark at a1 through base at e0 to bright at e1; each divisor is positive
    // wherever its branch is reached.
    for (int c = 0; c < 3; ++c) {
      if (j <= a1)
        ch[c] = dark[c];
      else if (j <= e0)
        ch[c] = dark[c] + (base[c] - dark[c]) * (j - a1) / (e0 - a1);
      else if (j < e1)
        ch[c] = base[c] + (bright[c] - base[c]) * (j - e0) / (e1 - e0);
      else
        ch[c] = bright[c];
    }
    color[j] = (uint32_t)ch[0] << 16 | (uint32_t)ch[1] << 8 | (uint32_t)ch[2];
    ramp->m_ramp[FONT_RAMP_NORMAL + j] = Pack(k.format, (uint32_t)alpha[j] << 24 | color[j]);
  }
  for (uint32_t black = 0; black < 16; ++black) {
    int32_t kAlpha = alpha[black * 16];
    for (uint32_t j = 0; j < 256; ++j) {
      // Two alphas of 128 combine to 192, and a channel of 200 becomes 200 * 128 / 192 = 133:
      // dividing by combined keeps the colour unpremultiplied.
      int32_t combined = 255 - (255 - kAlpha) * (255 - alpha[j]) / 255;
      uint32_t out = color[j];
      if (combined) {
        out = 0;
        for (int c = 0; c < 3; ++c) {
          uint32_t v = (color[j] >> (16 - 8 * c)) & 0xFF;
          out |= (v * (uint32_t)alpha[j] / (uint32_t)combined) << (16 - 8 * c);
        }
      }
      uint32_t index = black * 256 + j;
      ramp->m_ramp[FONT_RAMP_BLENDED_BLACK + index] = Pack(k.format, (uint32_t)combined << 24 | out);
      // alpha[0] is 0 whatever a0 is, so row 0 adds no black and must repeat the plain row; fully
      // transparent texels match because they keep their colour.
      ASSERT(black || (ramp->m_ramp[index + FONT_RAMP_BLENDED_BLACK] ==
                       ramp->m_ramp[index + FONT_RAMP_NORMAL]));
    }
  }
}

}  // namespace

void FontRampSetPacker(FontRampPackProc packer) {
  s_packer = packer;
}

// The cache owns the ramp: the pointer holds only until FontRampAge frees it.
const FontRamp *FontRampGet(uint32_t format, uint32_t argb, const uint8_t alphaRamp[2],
                            const uint8_t colorRamp[2]) {
  RampKey key = {format, argb, alphaRamp[0], alphaRamp[1], colorRamp[0], colorRamp[1]};
  auto it = s_ramps.find(key);
  if (it != s_ramps.end()) {
    it->second->m_age = 0;
    return it->second;
  }
  FontRamp *ramp = new FontRamp();
  BuildRamp(ramp, key);
  ramp->m_age = 0;
  s_ramps.emplace(key, ramp);
  return ramp;
}

void FontRampAge(bool purgeAll) {
  for (auto it = s_ramps.begin(); it != s_ramps.end();) {
    // A ramp outlives 6000 calls without a request and goes on the next one.
    if (purgeAll || ++it->second->m_age >= RAMP_MAX_AGE) {
      delete it->second;
      it = s_ramps.erase(it);
    } else {
      ++it;
    }
  }
}

uint32_t FontRampCachedCount() {
  return (uint32_t)s_ramps.size();
}
