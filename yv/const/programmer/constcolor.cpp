/*
 * Turns compact colour settings into float adjustments, RGB bytes or ARGB words. A packed
 * five-byte adjustment can go two ways: ConstColorUnpackAdjust expands all five bytes to floats,
 * while ConstColorAdjustToRgb takes bytes 2 to 4 as hue, saturation and lightness, runs them
 * through the HSL conversion and rounds the result to bytes. Guild and team colours come from
 * constant tables, and a guild's brightness step is interpolated between two limits of its row.
 * The tables are constant and nothing else is kept between calls, so the functions can be called
 * in any order.
 */
#include "yv/const/programmer/programmer_internal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.1415927f;

// The hue is in radians, like the third float of ConstColorUnpackAdjust, whose slot it fills in a
// result. brightnessLow applies at step 0 and brightnessHigh at the top step.
struct GuildColor {
  float contrast, hue, saturation, value;
  float brightnessLow, brightnessHigh;
};

const GuildColor s_guildColor[COLOR_COUNT_GUILD] = {
    {1.0f, 0.0f, 1.0f, 1.0f, -0.4f, 0.4f},   {1.0f, 0.6f, 1.0f, 1.0f, -0.1f, 0.3f},
    {1.0f, 0.73f, 0.8f, 0.7f, -0.15f, 0.3f}, {1.0f, 0.96f, 1.0f, 0.5f, -0.1f, 0.7f},
    {1.0f, 1.41f, 1.0f, 0.2f, -1.0f, 0.1f},  {1.0f, 1.8f, 0.6f, 1.0f, -0.1f, 0.3f},
    {1.0f, 0.9f, 1.0f, 1.0f, 0.1f, 0.5f},    {1.0f, 2.78f, 0.8f, 0.8f, -0.1f, 0.35f},
    {1.0f, 4.16f, 1.0f, 1.0f, -0.3f, 0.3f},  {1.0f, 3.84f, 0.9f, 0.8f, -0.5f, 0.0f},
    {1.0f, 3.42f, 1.0f, 1.0f, -0.1f, 0.6f},  {1.0f, 5.32f, 0.8f, 0.4f, -0.3f, 0.3f},
    {1.0f, 4.83f, 0.8f, 0.69f, -0.1f, 0.5f}, {1.0f, 5.55f, 1.0f, 0.15f, -0.4f, 0.7f},
    {1.0f, 5.9f, 0.8f, 0.6f, -0.05f, 0.5f},  {1.0f, 0.0f, 0.0f, 1.0f, -0.2f, 0.6f},
};

struct TeamColor {
  uint32_t argb;
  uint32_t textArgb;
  uint32_t name;
  // Same slot order as ConstColorUnpackAdjust writes; {0, 1, 0, 1, 1} is the neutral adjustment.
  float tint[COLOR_ADJUST_FLOATS];
};

const TeamColor s_teamColor[COLOR_COUNT_TEAM] = {
    {0x00000000, 0xFF606060, 2173, {0, 1, 0, 1, 1}},
    {0xFF0000FF, 0xFF99CCFF, 2174, {0, 1, 3.89f, 0.59f, 1.0f}},
    {0xFFFF0000, 0xFFFF9999, 2175, {0, 1, 0.0f, 1.01f, 1.0f}},
    {0xFFFFFF00, 0xFFFFFF99, 2176, {0, 1, 1.05f, 1.18f, 1.08f}},
    {0xFF00FFFF, 0xFF99FFFF, 2177, {0, 1, 3.0f, 0.73f, 1.0f}},
    {0xFFFF00FF, 0xFFFF99FF, 2178, {0, 1, 4.68f, 0.66f, 1.09f}},
    {0xFF00FF00, 0xFF99FF99, 2179, {0, 1, 1.89f, 0.73f, 1.0f}},
    {0xFF606060, 0xFFCCCCCC, 2180, {0, 1, 0.0f, 0.0f, 1.0f}},
};

const TeamColor &Team(uint32_t colorId) {
  ASSERT(colorId);
  // Ids past the table share the last row, so 8 and 1000 give the same grey as 7.
  return s_teamColor[colorId < COLOR_COUNT_TEAM ? colorId : COLOR_COUNT_TEAM - 1];
}

}  // namespace

uint8_t ConstColorRoundByte(double x) {
  // The current rounding mode: to nearest, halves to even.
  const double r = std::nearbyint(x);
  // The clamp must come before the cast, since converting an out-of-range double to uint8_t is
  // undefined.
  return r <= 0.0 ? 0 : r >= 255.0 ? 255 : (uint8_t)r;
}

namespace {

constexpr double ONE_THIRD = 1.0 / 3.0;
constexpr double ONE_SIXTH = 1.0 / 6.0;
constexpr double TWO_THIRDS = 2.0 / 3.0;

// x modulo 1, in [0, 1) also for negative x.
double Wrap(double x) {
  // fmod keeps the sign of x: -0.25 stays -0.25 here and becomes 0.75 below.
  const double m = std::fmod(x, 1.0);
  return m < 0.0 ? m + 1.0 : m;
}

// One curve serves all three channels: it rises from m1 to m2 over the first sixth of the circle,
// holds m2 up to one half, falls back to m1 by two thirds and stays there. The caller shifts the
// hue by a third either way for red and blue.
double HueChannel(double m1, double m2, double hue) {
  hue = Wrap(hue);
  if (hue < ONE_SIXTH)
    return m1 + (m2 - m1) * hue * 6.0;
  if (hue < 0.5)
    return m2;
  if (hue < TWO_THIRDS)
    return m1 + (m2 - m1) * (TWO_THIRDS - hue) * 6.0;
  return m1;
}

}  // namespace

void ConstColorHslToRgb(double h, double s, double l, double *r, double *g, double *b) {
  if (s == 0.0) {
    *r = *g = *b = l;
    return;
  }
  // m2 is the largest channel and m1 the smallest, with l midway. For l = 0.25 and s = 1 they are
  // 0.5 and 0, so hue 0 gives red 0.5 and green 0.
  const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
  const double m1 = 2.0 * l - m2;
  *r = HueChannel(m1, m2, h + ONE_THIRD);
  *g = HueChannel(m1, m2, h);
  *b = HueChannel(m1, m2, h - ONE_THIRD);
}

void ConstColorRgbToHsl(double r, double g, double b, double *h, double *s, double *l) {
  const double maxc = std::max(r, std::max(g, b));
  const double minc = std::min(r, std::min(g, b));
  const double sumc = maxc + minc;
  const double rangec = maxc - minc;
  *l = sumc / 2.0;
  // Greys leave here because rangec is 0 and, for black, sumc is too; both are divisors below.
  if (minc == maxc) {
    *h = *s = 0.0;
    return;
  }
  *s = *l <= 0.5 ? rangec / sumc : rangec / (2.0 - sumc);
  const double rc = (maxc - r) / rangec;
  const double gc = (maxc - g) / rangec;
  const double bc = (maxc - b) / rangec;
  double hue;
  // The largest channel sets the base in sixths of a turn: red 0, green 2, blue 4. Red with more
  // blue than green comes out negative, which Wrap corrects.
  if (r == maxc)
    hue = bc - gc;
  else if (g == maxc)
    hue = 2.0 + rc - bc;
  else
    hue = 4.0 + gc - rc;
  *h = Wrap(hue / 6.0);
}

// The neutral bytes 128, 64, 0, 64, 128 unpack to 0, 1, 0, 1, 1. Byte 2 becomes an angle, so 128
// gives PI.
void ConstColorUnpackAdjust(const uint8_t packed[COLOR_ADJUST_BYTES],
                            float adjust[COLOR_ADJUST_FLOATS]) {
  adjust[0] = (float)((int32_t)packed[0] - 128) / 255.0f;
  adjust[1] = 4.0f * (float)packed[1] / 256.0f;
  adjust[2] = 2.0f * (float)packed[2] * PI / 256.0f;
  adjust[3] = 4.0f * (float)packed[3] / 256.0f;
  adjust[4] = 2.0f * (float)packed[4] / 256.0f;
}

void ConstColorUnpackRotationScale(int8_t r, int8_t a, int8_t b, float *angle, float *scaleX,
                                   float *scaleY) {
  // Negative rotations count on from 100 steps.
  if (r < 0)
    r = (int8_t)(uint8_t)((uint8_t)r + 100);
  *angle = (float)r * 0.06283186f;
  *scaleX = 1.0f + (float)a * 0.01f;
  *scaleY = 1.0f + (float)b * 0.01f;
}

void ConstColorAdjustToRgb(const uint8_t packed[COLOR_ADJUST_BYTES], uint8_t bgr[3]) {
  const double h = packed[2] / 255.0;
  const double s = std::min(packed[3] / 64.0, 1.0);
  // Lightness is kept between 0.25 (byte 0) and 0.75 (byte 255), so no input yields pure black or
  // white.
  const double l = packed[4] / 510.0 + 0.25;
  double r, g, b;
  ConstColorHslToRgb(h, s, l, &r, &g, &b);
  bgr[0] = ConstColorRoundByte(b * 255.0);
  bgr[1] = ConstColorRoundByte(g * 255.0);
  bgr[2] = ConstColorRoundByte(r * 255.0);
}

void ConstColorGetGuildColor(ConstColorGuild color, float result[COLOR_ADJUST_FLOATS]) {
  ASSERT(color.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
  ASSERT(color.colorId < COLOR_COUNT_GUILD);
  ASSERT(result);
  const GuildColor &row = s_guildColor[color.colorId];
  // Dividing by the count less one makes the top step reach brightnessHigh. Row 4 at step 5 of 15
  // gives -1 + 1.1 / 3, about -0.633.
  const float step = (float)color.brightness / (float)(COLOR_COUNT_GUILD_BRIGHTNESS - 1);
  result[0] = row.brightnessLow + step * (row.brightnessHigh - row.brightnessLow);
  result[1] = row.contrast;
  result[2] = row.hue;
  result[3] = row.saturation;
  result[4] = row.value;
}

void ConstColorGetGuildColorPacked(uint32_t packed, float result[COLOR_ADJUST_FLOATS]) {
  ConstColorGetGuildColor(ConstColorUnpackGuild(packed), result);
}

uint32_t ConstColorPackGuild(ConstColorGuild colorGuild) {
  ASSERT(colorGuild.colorId < COLOR_COUNT_GUILD);
  ASSERT(colorGuild.brightness < COLOR_COUNT_GUILD_BRIGHTNESS);
  // The asserts keep each half within four bits: colour 7 at brightness 15 packs to 0x7F.
  return colorGuild.colorId << 4 | colorGuild.brightness;
}

ConstColorGuild ConstColorUnpackGuild(uint32_t packed) {
  ASSERT(packed < 256);
  return {packed >> 4, packed & 15};
}

void ConstColorGetTeamColor(uint32_t *argb, uint32_t colorId) {
  *argb = Team(colorId).argb;
}

void ConstColorGetTeamTextColor(uint32_t *argb, uint32_t colorId) {
  *argb = Team(colorId).textArgb;
}

uint32_t ConstColorGetTeamColorName(uint32_t colorId) {
  return Team(colorId).name;
}

const float *ConstColorGetTeamTint(uint32_t colorId) {
  return Team(colorId).tint;
}
