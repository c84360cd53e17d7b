// The Environment chunk: deduplicated part tables, the global and local
// records as rows of part indices, tags and polygons.
#include <cmath>
#include <cstring>
#include <string>

#include "base/rtl/byteorder.h"
#include "engine/map/environment/env.h"
#include "engine/map/services/mschunk.h"

namespace {

// Compared with the first 32-bit word of the data, read as little-endian; a mismatch rejects the
// import before anything is allocated.
constexpr uint32_t ENV_SIGNATURE = 0x92991030;
// Only the low 16 bits of the second header word are compared with this; the high 16 bits choose
// the sky row size in ReadAll.
constexpr uint32_t ENV_VERSION = 16;
// Name reads this index as "no name" and yields null, while ReadTags takes the same value to mean
// the global record.
constexpr uint32_t NO_NAME = 0xFFFF;
constexpr float TWO_PI = 6.28318530717958647692f;
constexpr float HALF_PI = 1.57079632679489661923f;

// The order is fixed by the data: each value is at once the tag ReadTable expects, the slot in
// Import::tables and the position of that part's index in a record row.
enum : uint32_t {
  T_CLOUD, T_POST, T_HAZE, T_LIGHT, T_EXTRANAME, T_SKY, T_WATER, T_WIND, TABLES,
};
constexpr uint32_t TAG_GLOBAL = 8, TAG_LOCAL = 9, TAG_TAGS = 11, TAG_POLYGONS = 12;
// Runs parallel to the enum above; FillSettings picks the bit by table number.
const uint32_t s_partBits[TABLES] = {ENV_PART_CLOUD,     ENV_PART_POST, ENV_PART_HAZE,  ENV_PART_LIGHT,
                                     ENV_PART_EXTRANAME, ENV_PART_SKY,  ENV_PART_WATER, ENV_PART_WIND};

// The rows point into the caller's data and are decoded only when a record refers to them.
struct Table {
  const uint8_t *rows;
  uint32_t count;
  uint32_t size;
};

// Cursor and tables of one import. The name pointers are borrowed from the caller's list, so that
// list must outlive the import.
struct Import {
  Env *env;
  const uint8_t *cur, *end;
  Table tables[TABLES];
  TArray<const char16_t *> names{64};
  bool haveGlobal;
};

bool ReadTag(Import *im, uint32_t tag) {
  return MsChunkRead(MAP_STAGE_STRIP, &im->cur, im->end, tag, nullptr);
}

// Counts are 16 bits, so a list holds at most 65535 rows. With fewer than two bytes left the
// cursor stays where it is.
bool ReadCount(Import *im, uint32_t *count) {
  if (im->end - im->cur < 2)
    return false;
  *count = ByteGetLe16(im->cur);
  im->cur += 2;
  return true;
}

// The rest of the data must hold count entries of size bytes.
bool Take(Import *im, uint32_t count, uint32_t size, const uint8_t **rows) {
  // The product is formed in 64 bits so that a large count cannot wrap round and pass the test.
  // Once it passes, the 32-bit product below is exact.
  if ((uint64_t)(im->end - im->cur) < (uint64_t)count * size)
    return false;
  *rows = im->cur;
  im->cur += count * size;
  return true;
}

// An empty table passes here, yet a record then fails in FillSettings, because even index 0 needs
// a row.
bool ReadTable(Import *im, uint32_t tag, uint32_t size) {
  Table &t = im->tables[tag];
  t.size = size;
  return ReadTag(im, tag) && ReadCount(im, &t.count) && Take(im, t.count, size, &t.rows);
}

// Indices past the name list fail the import; the names are the list's own
// strings until the record interns them.
bool Name(const Import *im, const uint8_t *p, const char16_t **out) {
  uint32_t index = ByteGetLe16(p);
  if (index == NO_NAME) {
    *out = nullptr;
    return true;
  }
  if (index >= im->names.Count())
    return false;
  *out = im->names[index];
  return true;
}

// The divisor is 256, not 255, so 128 gives 0.5 and 255 gives about 0.996; a full 1 is not
// reachable.
float Frac(uint8_t b) { return (float)b / 256.0f; }
// A byte spans one turn in radians: 64 is a quarter turn.
float Angle(uint8_t b) { return (float)b * TWO_PI / 256.0f; }

// Expects p to point at a whole row of the given table. Names are stored in s as borrowed
// pointers; false means a bad name index or water kind.
bool DecodePart(const Import *im, uint32_t table, const uint8_t *p, EnvSettings *s) {
  bool ok = true;
  switch (table) {
    case T_CLOUD: {
      EnvCloudPart &c = s->cloudLayer;
      c.opacity = Frac(p[0]);
      c.fadeFraction = Frac(p[1]);
      c.altitude = (float)ByteGetLe32(p + 2);
      // Maps the byte onto 1 to just under 16: 0 gives 1, 128 gives 8.5.
      c.tiling = (float)p[6] * 15.0f / 256.0f + 1.0f;
      c.scrollSpeed = Frac(p[7]);
      ok = Name(im, p + 8, &c.texture);
      break;
    }
    case T_POST:
      s->post.bloom = Frac(p[0]);
      s->post.saturation = Frac(p[1]);
      s->post.tintAmount = Frac(p[2]);
      memcpy(s->post.tintColor, p + 3, 3);
      break;
    case T_HAZE:
      memcpy(s->haze.color, p, 3);
      s->haze.start = (float)ByteGetLe32(p + 3);
      s->haze.end = (float)ByteGetLe32(p + 7);
      // The heights are signed, unlike start and end above, so 0xFFFFFFFF becomes -1 here.
      s->haze.heightStart = (float)(int32_t)ByteGetLe32(p + 11);
      s->haze.heightEnd = (float)(int32_t)ByteGetLe32(p + 15);
      break;
    case T_LIGHT:
      memcpy(s->light.ambientColor, p, 3);
      s->light.ambientIntensity = Frac(p[3]);
      memcpy(s->light.sunColor, p + 4, 3);
      s->light.sunIntensity = Frac(p[7]);
      break;
    case T_EXTRANAME:
      ok = Name(im, p, &s->extraName);
      break;
    case T_SKY: {
      EnvSkyPart &k = s->sky;
      k.upperDomeScale = Frac(p[0]);
      ok = Name(im, p + 1, &k.texture1) && Name(im, p + 3, &k.texture2) && Name(im, p + 5, &k.texture3) &&
           Name(im, p + 7, &k.sunTexture);
      k.hazeScale = Frac(p[9]);
      // An unsigned 16-bit value centred on 32768: 0 gives -1, 32768 gives 0 and 49152 gives 0.5.
      k.scrollSpeed1 = (float)ByteGetLe16(p + 10) / 32768.0f - 1.0f;
      k.scrollSpeed2 = (float)ByteGetLe16(p + 12) / 32768.0f - 1.0f;
      k.sunSize = Frac(p[14]);
      // A 15-byte row ends before p[15]; reading it regardless would take the next row's first
      // byte.
      k.hazeBias = im->tables[T_SKY].size == 16 ? Frac(p[15]) : 0.0f;
      break;
    }
    case T_WATER: {
      EnvWaterPart &w = s->water;
      if (p[0] > 3)
        return false;
      w.kind = p[0];
      w.flags = ByteGetLe32(p + 1) & 7;
      w.level = MsGetFloat(p + 5);
      // The fixed offsets below rely on nine values here: 9 + 4 x 9 = 45, where the first colour
      // starts.
      for (uint32_t i = 0; i < ENV_WATER_VALUES; ++i)
        w.values[i] = MsGetFloat(p + 9 + 4 * i);
      memcpy(w.absorptionColor, p + 45, 4);
      memcpy(w.patternColor, p + 49, 4);
      ok = Name(im, p + 53, &w.patternTexture) && Name(im, p + 55, &w.perturbationTexture);
      break;
    }
    case T_WIND: {
      EnvWindPart &w = s->wind;
      w.azimuth = Angle(p[0]);
      w.elevation = Angle(p[1]);
      // Angles past a quarter turn become negative: byte 240 is about 5.89, which turns into
      // -0.39.
      if (w.elevation > HALF_PI)
        w.elevation -= TWO_PI;
      w.gust = Frac(p[2]);
      // The factor is 1000 / 256, so byte 128 gives 500.
      w.speed = (float)p[3] * 3.90625f;
      break;
    }
  }
  return ok;
}

// Decodes the eight indexed parts into s (whose names are not interned
// yet) and builds partFlags.
bool FillSettings(const Import *im, const uint8_t *indices, EnvSettings *s) {
  // A local record arrives as a copy of the global settings with all part bits set, so the flags
  // must start again from zero.
  s->partFlags = 0;
  for (uint32_t t = 0; t < TABLES; ++t) {
    uint32_t index = ByteGetLe16(indices + 2 * t);
    const Table &table = im->tables[t];
    if (index >= table.count)
      return false;
    if (!DecodePart(im, t, table.rows + index * table.size, s))
      return false;
    // Row 0 is decoded like the others but leaves its bit clear. A record with cloud index 3 and
    // zeros elsewhere gets only ENV_PART_CLOUD.
    if (index)
      s->partFlags |= s_partBits[t];
  }
  return true;
}

// The row is eight 16-bit part indices followed by one byte of sun angle, 17 bytes in all.
bool ReadGlobal(Import *im) {
  const uint8_t *p;
  if (!ReadTag(im, TAG_GLOBAL) || !Take(im, 1, 17, &p))
    return false;
  EnvSettings &g = im->env->global.settings;
  // Must come before the memset, which wipes the pointers to the names held so far.
  EnvRecordReleaseNames(&g);
  memset(&g, 0, sizeof(g));
  g.sunAngle = Angle(p[16]);
  if (!FillSettings(im, p, &g)) {
    // A failed decode may leave borrowed pointers in g. They are wiped so that EnvFree does not
    // meet names that were never interned.
    memset(&g, 0, sizeof(g));
    return false;
  }
  EnvRecordInternNames(&g);
  // Overrides the bits FillSettings derived: the global record counts as supplying all parts, even
  // those taken from row 0.
  g.partFlags = ENV_PART_ALL;
  im->haveGlobal = true;
  return true;
}

// Each 32-byte row holds eight part indices, then x, y, inner radius and outer radius as 32-bit
// integers.
bool ReadLocals(Import *im) {
  uint32_t count;
  const uint8_t *rows;
  if (!ReadTag(im, TAG_LOCAL) || !ReadCount(im, &count) || !Take(im, count, 32, &rows))
    return false;
  Env *env = im->env;
  env->records.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *p = rows + 32 * i;
    // The copy carries over what the row lacks, such as the sun angle. FillSettings replaces the
    // copied names, and a failure drops s with nothing interned.
    EnvSettings s = env->global.settings;
    if (!FillSettings(im, p, &s))
      return false;
    EnvRecord *r = new EnvRecord;
    r->settings = s;
    r->settings.x = (float)(int32_t)ByteGetLe32(p + 16);
    r->settings.y = (float)(int32_t)ByteGetLe32(p + 20);
    float inner = (float)ByteGetLe32(p + 24), outer = (float)ByteGetLe32(p + 28);
    // Both radii are kept squared: 100 becomes 10000.
    r->settings.innerRadiusSq = inner * inner;
    r->settings.outerRadiusSq = outer * outer;
    EnvRecordInternNames(&r->settings);
    // Taken before the Add below, so it equals the record's position in the list.
    r->index = (int32_t)env->records.Count();
    memset(&r->node, 0, sizeof(r->node));
    r->visit = -1;
    r->tag = nullptr;
    r->polygon.Append(env->global.polygon.Ptr(), env->global.polygon.Count());
    env->records.Add(r);
  }
  return true;
}

// An index past the records fails the import rather than asserting: the
// chunk is outside data.
bool ReadTags(Import *im) {
  uint32_t count;
  const uint8_t *rows;
  if (!ReadTag(im, TAG_TAGS) || !ReadCount(im, &count) || !Take(im, count, 5, &rows))
    return false;
  Env *env = im->env;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *p = rows + 5 * i;
    uint32_t index = ByteGetLe16(p + 2);
    EnvRecord *record;
    if (index == NO_NAME) {
      // ReadAll reads the global record first and stops if that fails, so haveGlobal is set by the
      // time it calls this.
      if (!im->haveGlobal)
        return false;
      record = &env->global;
    } else if (index < env->records.Count()) {
      record = env->records[index];
    } else {
      return false;
    }
    EnvTag *tag = new EnvTag;
    tag->m_value = ByteGetLe16(p);
    tag->index = index == NO_NAME ? -1 : (int32_t)index;
    tag->inactive = p[4] & 1;
    env->tags.HashAdd(tag, tag->GetHash());
    // When two rows name the same record the later tag is kept here, though both are in the hash.
    record->tag = tag;
  }
  return true;
}

// The polygon section is optional, so its tag is peeked at first; any other tag is left for
// ReadAll to match.
bool ReadPolygons(Import *im) {
  if (im->cur >= im->end || *im->cur != TAG_POLYGONS)
    return true;
  uint32_t count;
  if (!ReadTag(im, TAG_POLYGONS) || !ReadCount(im, &count))
    return false;
  Env *env = im->env;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *head;
    if (!Take(im, 1, 3, &head))
      return false;
    uint32_t n = head[0], index = ByteGetLe16(head + 1);
    const uint8_t *pts;
    // The global record cannot be named here: 0xFFFF is not below a count of at most 65535.
    if (index >= env->records.Count() || !Take(im, n, 8, &pts))
      return false;
    EnvRecord *r = env->records[index];
    for (uint32_t k = 0; k < 2 * n; ++k)
      r->polygon.Add(MsGetFloat(pts + 4 * k));
    // Centre and reach over every point gathered so far.
    uint32_t all = r->polygon.Count() / 2;
    // Zero points leave the record's own centre and radius in place and avoid dividing by zero.
    if (!all)
      continue;
    float cx = 0, cy = 0;
    for (uint32_t k = 0; k < all; ++k) {
      cx += r->polygon[2 * k];
      cy += r->polygon[2 * k + 1];
    }
    cx /= (float)all;
    cy /= (float)all;
    float reach = 0;
    for (uint32_t k = 0; k < all; ++k) {
      float dx = r->polygon[2 * k] - cx, dy = r->polygon[2 * k + 1] - cy, d = dx * dx + dy * dy;
      if (d > reach)
        reach = d;
    }
    // Replaces the position and outer radius from ReadLocals; the inner radius stays. The centre
    // is the mean of the corners: (0,0), (4,0), (4,2), (0,2) give (2,1) and a squared reach of 5.
    r->settings.x = cx;
    r->settings.y = cy;
    r->settings.outerRadiusSq = reach;
  }
  return true;
}

bool ReadAll(Import *im, uint32_t version) {
  const uint32_t sizes[TABLES] = {10, 6, 19, 8, 2, (version >> 16) ? 16u : 15u, 57, 4};
  for (uint32_t t = 0; t < TABLES; ++t)
    if (!ReadTable(im, t, sizes[t]))
      return false;
  // The order matters beyond the layout: locals copy the global settings, and tags and polygons
  // look records up by index.
  return ReadGlobal(im) && ReadLocals(im) && ReadTags(im) && ReadPolygons(im) &&
         ReadTag(im, MS_CHUNK_TAG_END);
}

}  // namespace

// Returns a new environment, or null when the header or a later section is rejected. The names are
// zero-terminated strings back to back, ended by an empty one.
Env *EnvDataImport(uint32_t bytes, const void *data, const char16_t *names) {
  Import im;
  // Only the plain tables are cleared; a memset over the whole struct would overwrite the
  // constructed name array.
  memset(im.tables, 0, sizeof(im.tables));
  im.haveGlobal = false;
  if (names) {
    for (const char16_t *n = names; *n; n += std::char_traits<char16_t>::length(n) + 1)
      im.names.Add(n);
  }
  const uint8_t *p = (const uint8_t *)data;
  // The length and null tests come first, so the header words are read only when they exist.
  if (bytes < 8 || !p || ByteGetLe32(p) != ENV_SIGNATURE || (ByteGetLe32(p + 4) & 0xFFFF) != ENV_VERSION)
    return nullptr;
  im.env = EnvAlloc();
  im.cur = p + 8;
  im.end = p + bytes;
  if (!ReadAll(&im, ByteGetLe32(p + 4))) {
    EnvFree(im.env);
    return nullptr;
  }
  return im.env;
}
