// The Bloated Path chunk: the path maps as the bloat built them, read in
// one pass with one allocation per map. Stored indices become references
// here, after each is checked against the counts the map declared, so the
// searches never look anything up by index and never leave the map's arrays.
#include "engine/map/path/pathdata.h"

#include <cmath>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/services/mschunk.h"

namespace {

// Per-map sub-chunks inside sub-chunk 8, in stored order.
enum : uint32_t {
  // The numbers do not give the stored order. Inside sub-chunk 8 each map is read as 0, 11, 1 to
  // 6, 10, 9; the chunk itself holds 7, 8, 12, 13, 14 and the end tag.
  TAG_COUNTS = 0,
  TAG_VERTICES = 1,
  TAG_TRAPEZOIDS = 2,
  TAG_ROOT = 3,
  TAG_X_NODES = 4,
  TAG_Y_NODES = 5,
  TAG_SINK_NODES = 6,
  TAG_TERRAIN_SEEDS = 7,
  TAG_MAPS = 8,
  TAG_PORTALS = 9,
  TAG_PORTAL_TRAPS = 10,
  TAG_SEEDS = 11,
  TAG_PROPS = 12,
  TAG_OBSTACLES = 13,
  TAG_CHECKSUM = 14,
};

// Positions of the eight u32 words in the counts sub-chunk. s_storedBytes is indexed the same way,
// so both must change together.
enum : uint32_t {
  COUNT_SEEDS,
  COUNT_VERTICES,
  COUNT_TRAPEZOIDS,
  COUNT_X_NODES,
  COUNT_Y_NODES,
  COUNT_SINK_NODES,
  COUNT_PORTALS,
  COUNT_PORTAL_TRAPS,
  COUNTS,
};

// Three u32 words: magic, version and sequence.
constexpr uint32_t HEADER_BYTES = 12;
// Four neighbour indices (16 bytes), two u16 portal indices (4) and six floats (24).
constexpr uint32_t TRAPEZOID_BYTES = 44;
// Two vertex indices and two child indices; a Y node has just one vertex index.
constexpr uint32_t X_NODE_BYTES = 16;
constexpr uint32_t Y_NODE_BYTES = 12;
// Four u16 fields and a flags byte, with no padding.
constexpr uint32_t PORTAL_BYTES = 9;
constexpr uint32_t PORTAL_TRAPS_MAX = 1024;
constexpr int32_t TRAPEZOID_NONE = -1;

// Stored bytes per element of each count, for bounding the block by the
// data before anything is allocated.
constexpr uint32_t s_storedBytes[COUNTS] = {8, 8, TRAPEZOID_BYTES, X_NODE_BYTES,
                                            Y_NODE_BYTES, 4, PORTAL_BYTES, 4};

// The cursor and the running state shared by the steps of one import. `end` is the chunk's end
// except while ReadMaps narrows it to the body of sub-chunk 8. The two id counters and the pairing
// table carry on from map to map, which makes ids unique over the chunk and lets portals find
// partners in other maps.
struct Reader {
  const uint8_t *p;
  const uint8_t *end;       // of the sub-chunk being read
  const uint8_t *chunkEnd;  // of the whole chunk
  PathState *path;
  uint32_t mapIndex;
  uint32_t nextTrapezoidId;
  uint32_t nextNodeId;
  std::unordered_map<uint32_t, PathPortal *> pairing;  // map << 16 | portalId
};

// Returns false in every case, so that a check can log and leave in one statement.
bool Fail(const char16_t *what) {
  LogMsg(2, u"Path: corrupt data (%s)", what);
  return false;
}

// Reads a sub-chunk header limited by r->end; afterwards r->p stands at the body, which the caller
// must step over itself.
bool ReadSub(Reader *r, uint32_t tag, uint32_t *bytes) {
  return MsChunkRead(MAP_STAGE_BLOAT, &r->p, r->end, tag, bytes);
}

// A sub-chunk whose body must be exactly `bytes` long.
bool ReadSubExact(Reader *r, uint32_t tag, uint64_t bytes) {
  // The expected size is 64 bits wide so that a count times an element size cannot wrap round to a
  // matching length.
  uint32_t length;
  return ReadSub(r, tag, &length) && length == bytes;
}

PathPoint2 GetPoint(const uint8_t *p) { return {MsGetFloat(p), MsGetFloat(p + 4)}; }

// Node indices of the three kinds share one number space, split by the FIRST_ constants. The
// highest range is tested first, since each test only looks at the lower bound. The split must
// stay the same as in PathDataResolveNode, which merely asserts what is checked here.
bool ValidNodeIndex(const PathMap &pathMap, uint32_t index) {
  if (index == PATH_NODE_INDEX_NONE)
    return true;
  if (index >= FIRST_SINK_NODE_INDEX)
    return index - FIRST_SINK_NODE_INDEX < pathMap.sinkNodeCount;
  if (index >= FIRST_Y_NODE_INDEX)
    return index - FIRST_Y_NODE_INDEX < pathMap.yNodeCount;
  return index - FIRST_X_NODE_INDEX < pathMap.xNodeCount;
}

// Only -1 stands for no trapezoid; other negative values are refused before the cast could turn
// them into large indices.
bool ValidTrapezoidIndex(const PathMap &pathMap, int32_t index) {
  return index == TRAPEZOID_NONE || (index >= 0 && (uint32_t)index < pathMap.trapezoidCount);
}

// Carves the map's arrays out of one zeroed block, each aligned for
// pointers.
size_t Place(size_t *offset, size_t bytes) {
  // Rounds up to a multiple of 8: from offset 20, a request for 12 bytes is placed at 24 and
  // leaves the offset at 36.
  size_t at = (*offset + 7) & ~(size_t)7;
  *offset = at + bytes;
  return at;
}

// Works in two passes: the arrays are laid out to learn the total size, then the pointers are set
// from the same offsets. The vertices get no array here, because the nodes keep copies of the
// coordinates they need. PathStaticDataDestroy frees everything through `block`, so none of the
// arrays may be freed alone.
bool AllocateBlock(PathMap *pathMap, const uint32_t counts[COUNTS]) {
  size_t size = 0;
  size_t seeds = Place(&size, (size_t)counts[COUNT_SEEDS] * sizeof(PathPoint2));
  size_t traps = Place(&size, (size_t)counts[COUNT_TRAPEZOIDS] * sizeof(PathTrapezoid));
  size_t xNodes = Place(&size, (size_t)counts[COUNT_X_NODES] * sizeof(PathXNode));
  size_t yNodes = Place(&size, (size_t)counts[COUNT_Y_NODES] * sizeof(PathYNode));
  size_t sinks = Place(&size, (size_t)counts[COUNT_SINK_NODES] * sizeof(PathSinkNode));
  size_t portalTraps = Place(&size, (size_t)counts[COUNT_PORTAL_TRAPS] * sizeof(PathTrapezoid *));
  size_t portals = Place(&size, (size_t)counts[COUNT_PORTALS] * sizeof(PathPortal));
  uint8_t *block = static_cast<uint8_t *>(MemAllocPlain(size ? size : 1));
  // ReadPortals relies on the zeroes: a portal's `pair` stays null until its partner turns up.
  MemZero(block, size);
  pathMap->block = block;
  pathMap->seedPointCount = (int32_t)counts[COUNT_SEEDS];
  pathMap->seedPoints = reinterpret_cast<PathPoint2 *>(block + seeds);
  pathMap->trapezoidCount = counts[COUNT_TRAPEZOIDS];
  pathMap->trapezoids = reinterpret_cast<PathTrapezoid *>(block + traps);
  pathMap->xNodeCount = counts[COUNT_X_NODES];
  pathMap->xNodes = reinterpret_cast<PathXNode *>(block + xNodes);
  pathMap->yNodeCount = counts[COUNT_Y_NODES];
  pathMap->yNodes = reinterpret_cast<PathYNode *>(block + yNodes);
  pathMap->sinkNodeCount = counts[COUNT_SINK_NODES];
  pathMap->sinkNodes = reinterpret_cast<PathSinkNode *>(block + sinks);
  pathMap->portalTrapCount = (int32_t)counts[COUNT_PORTAL_TRAPS];
  pathMap->portalTraps = reinterpret_cast<PathTrapezoid **>(block + portalTraps);
  pathMap->portalCount = (int32_t)counts[COUNT_PORTALS];
  pathMap->portals = reinterpret_cast<PathPortal *>(block + portals);
  return true;
}

// Must run first for a map, as the counts size its block and bound every index read later.
bool ReadCounts(Reader *r, PathMap *pathMap, uint32_t counts[COUNTS]) {
  if (!ReadSubExact(r, TAG_COUNTS, 4 * COUNTS))
    return Fail(u"map counts");
  // Eight products of a u32 and at most 44 cannot overflow 64 bits. One seed and four vertices,
  // for instance, need 8 + 32 = 40 bytes.
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < COUNTS; ++i) {
    counts[i] = ByteGetLe32(r->p + 4 * i);
    bytes += (uint64_t)counts[i] * s_storedBytes[i];
  }
  r->p += 4 * COUNTS;
  // Every element is stored after this point, so counts beyond the data are
  // damage, found before the block is sized by them. Counts that stored u16
  // indices cannot reach are damage too.
  if (bytes > (uint64_t)(r->end - r->p) || counts[COUNT_PORTALS] > PATH_PORTAL_NONE ||
      counts[COUNT_SEEDS] > INT32_MAX || counts[COUNT_PORTAL_TRAPS] > INT32_MAX)
    return Fail(u"map counts");
  return AllocateBlock(pathMap, counts);
}

bool ReadSeeds(Reader *r, PathMap *pathMap) {
  // The length field says 16 bytes a point while the body holds 8: the
  // declared length need only lie within the chunk, the body read is 8 n.
  uint32_t count = (uint32_t)pathMap->seedPointCount;
  uint32_t length;
  // Three points declare 48 bytes but occupy 24. For a small last map the declared length can
  // reach past sub-chunk 8, hence the limit of chunkEnd here, while the real body is still held to
  // r->end.
  if (!MsChunkRead(MAP_STAGE_BLOAT, &r->p, r->chunkEnd, TAG_SEEDS, &length) ||
      length != 16 * (uint64_t)count || 8 * (uint64_t)count > (uint64_t)(r->end - r->p))
    return Fail(u"seed points");
  for (uint32_t i = 0; i < count; ++i)
    pathMap->seedPoints[i] = GetPoint(r->p + 8 * i);
  // Steps by the bytes really stored; stepping by `length` would skip into the vertices.
  r->p += 8 * count;
  return true;
}

// The vertices live only as long as ReadMap: X and Y nodes copy coordinates out of them, and
// nothing keeps an index into them.
bool ReadVertices(Reader *r, uint32_t count, TArray<PathPoint2> *vertices) {
  if (!ReadSubExact(r, TAG_VERTICES, 8 * (uint64_t)count))
    return Fail(u"vertices");
  vertices->SetCount(count);
  for (uint32_t i = 0; i < count; ++i)
    (*vertices)[i] = GetPoint(r->p + 8 * i);
  r->p += 8 * count;
  return true;
}

// The block already holds the whole array, so a neighbour pointer may refer to a trapezoid whose
// own fields are filled in a later turn of the loop.
bool ReadTrapezoids(Reader *r, PathMap *pathMap) {
  if (!ReadSubExact(r, TAG_TRAPEZOIDS, (uint64_t)TRAPEZOID_BYTES * pathMap->trapezoidCount))
    return Fail(u"trapezoids");
  for (uint32_t i = 0; i < pathMap->trapezoidCount; ++i, r->p += TRAPEZOID_BYTES) {
    const uint8_t *p = r->p;
    PathTrapezoid *trap = &pathMap->trapezoids[i];
    // Ids count from 0 through all maps, so with maps of 10 and 5 trapezoids the second one starts
    // at 10. PathDataSizeState sizes its per-trapezoid arrays by the same total.
    trap->id = r->nextTrapezoidId++;
    // The first two stored neighbours lie above, the last two below.
    for (uint32_t n = 0; n < 4; ++n) {
      int32_t index = (int32_t)ByteGetLe32(p + 4 * n);
      if (!ValidTrapezoidIndex(*pathMap, index))
        return Fail(u"trapezoid neighbour");
      PathTrapezoid *neighbour = PathDataResolveTrapezoid(*pathMap, index);
      if (n < 2)
        trap->above[n] = neighbour;
      else
        trap->below[n - 2] = neighbour;
    }
    trap->portalLeft = ByteGetLe16(p + 16);
    trap->portalRight = ByteGetLe16(p + 18);
    // The portals themselves are read later, but their count is already known and is enough to
    // check the index.
    for (uint16_t portal : {trap->portalLeft, trap->portalRight})
      if (portal != PATH_PORTAL_NONE && portal >= (uint32_t)pathMap->portalCount)
        return Fail(u"trapezoid portal");
    trap->topY = MsGetFloat(p + 20);
    trap->bottomY = MsGetFloat(p + 24);
    trap->topLeftX = MsGetFloat(p + 28);
    trap->topRightX = MsGetFloat(p + 32);
    trap->bottomLeftX = MsGetFloat(p + 36);
    trap->bottomRightX = MsGetFloat(p + 40);
    const float corners[] = {trap->topY, trap->bottomY, trap->topLeftX, trap->topRightX,
                             trap->bottomLeftX, trap->bottomRightX};
    for (float f : corners)
      if (!std::isfinite(f))
        return Fail(u"trapezoid corner");
    // Equality is allowed, since a trapezoid may narrow to a point at its top or bottom, as in a
    // triangle.
    if (!(trap->topRightX >= trap->topLeftX && trap->bottomRightX >= trap->bottomLeftX &&
          trap->topY >= trap->bottomY))
      return Fail(u"trapezoid corner");
  }
  return true;
}

// Stores only the kind of the root. ReadMap turns it into a pointer once the node arrays are
// filled.
bool ReadRoot(Reader *r, uint32_t *rootType) {
  if (!ReadSubExact(r, TAG_ROOT, 1))
    return Fail(u"root");
  *rootType = *r->p++;
  if (*rootType > SINK_NODE)
    return Fail(u"root type");
  return true;
}

// Checks the index before resolving it, so damaged data fails the load instead of tripping the
// asserts in PathDataResolveNode. A child may be of a kind not read yet: its address is fixed,
// only its fields are still zero. The index for no child gives null and succeeds.
bool ResolveChild(const PathMap &pathMap, const uint8_t *p, PathQueryNode **child) {
  uint32_t index = ByteGetLe32(p);
  if (!ValidNodeIndex(pathMap, index))
    return Fail(u"query node child");
  *child = PathDataResolveNode(pathMap, index);
  return true;
}

// Turns the two vertex indices into a start point and a direction: from (10, 20) to (40, 60) the
// node holds x 10, y 20, dx 30, dy 40. Swapping the two vertices would reverse the direction.
bool ReadXNodes(Reader *r, PathMap *pathMap, const TArray<PathPoint2> &vertices) {
  if (!ReadSubExact(r, TAG_X_NODES, (uint64_t)X_NODE_BYTES * pathMap->xNodeCount))
    return Fail(u"X nodes");
  for (uint32_t i = 0; i < pathMap->xNodeCount; ++i, r->p += X_NODE_BYTES) {
    PathXNode *node = &pathMap->xNodes[i];
    uint32_t start = ByteGetLe32(r->p);
    uint32_t end = ByteGetLe32(r->p + 4);
    if (start >= vertices.Count() || end >= vertices.Count())
      return Fail(u"X node vertex");
    node->type = X_NODE;
    // Node ids start at 1 and run on through the X, Y and sink nodes of each map in turn.
    node->id = r->nextNodeId++;
    node->x = vertices[start].x;
    node->y = vertices[start].y;
    node->dx = vertices[end].x - vertices[start].x;
    node->dy = vertices[end].y - vertices[start].y;
    if (!ResolveChild(*pathMap, r->p + 8, &node->left) ||
        !ResolveChild(*pathMap, r->p + 12, &node->right))
      return false;
  }
  return true;
}

// Needs one vertex only, and its children are stored with `above` before `below`.
bool ReadYNodes(Reader *r, PathMap *pathMap, const TArray<PathPoint2> &vertices) {
  if (!ReadSubExact(r, TAG_Y_NODES, (uint64_t)Y_NODE_BYTES * pathMap->yNodeCount))
    return Fail(u"Y nodes");
  for (uint32_t i = 0; i < pathMap->yNodeCount; ++i, r->p += Y_NODE_BYTES) {
    PathYNode *node = &pathMap->yNodes[i];
    uint32_t vertex = ByteGetLe32(r->p);
    if (vertex >= vertices.Count())
      return Fail(u"Y node vertex");
    node->type = Y_NODE;
    node->id = r->nextNodeId++;
    node->x = vertices[vertex].x;
    node->y = vertices[vertex].y;
    if (!ResolveChild(*pathMap, r->p + 4, &node->above) ||
        !ResolveChild(*pathMap, r->p + 8, &node->below))
      return false;
  }
  return true;
}

bool ReadSinkNodes(Reader *r, PathMap *pathMap) {
  if (!ReadSubExact(r, TAG_SINK_NODES, 4 * (uint64_t)pathMap->sinkNodeCount))
    return Fail(u"sink nodes");
  for (uint32_t i = 0; i < pathMap->sinkNodeCount; ++i, r->p += 4) {
    PathSinkNode *node = &pathMap->sinkNodes[i];
    // Every sink names a trapezoid: location hands it to its callers.
    int32_t index = (int32_t)ByteGetLe32(r->p);
    // Unlike a trapezoid's neighbours, -1 is refused here.
    if (index < 0 || (uint32_t)index >= pathMap->trapezoidCount)
      return Fail(u"sink node trapezoid");
    node->type = SINK_NODE;
    node->id = r->nextNodeId++;
    node->trapezoid = &pathMap->trapezoids[index];
  }
  return true;
}

// Fills one flat list for the whole map, from which each portal later takes a consecutive run. An
// entry must name a trapezoid; there is no value for none.
bool ReadPortalTraps(Reader *r, PathMap *pathMap) {
  uint32_t count = (uint32_t)pathMap->portalTrapCount;
  if (!ReadSubExact(r, TAG_PORTAL_TRAPS, 4 * (uint64_t)count))
    return Fail(u"portal trapezoids");
  for (uint32_t i = 0; i < count; ++i, r->p += 4) {
    uint32_t index = ByteGetLe32(r->p);
    if (index >= pathMap->trapezoidCount)
      return Fail(u"portal trapezoid");
    pathMap->portalTraps[i] = &pathMap->trapezoids[index];
  }
  return true;
}

bool ReadPortals(Reader *r, PathMap *pathMap) {
  uint32_t count = (uint32_t)pathMap->portalCount;
  if (!ReadSubExact(r, TAG_PORTALS, (uint64_t)PORTAL_BYTES * count))
    return Fail(u"portals");
  // ReadMaps has already set the full map count, so a link to a map still to be read passes the
  // check below.
  uint32_t mapCount = r->path->staticData->map.Count();
  for (uint32_t i = 0; i < count; ++i, r->p += PORTAL_BYTES) {
    PathPortal *portal = &pathMap->portals[i];
    uint32_t trapCount = ByteGetLe16(r->p);
    uint32_t first = ByteGetLe16(r->p + 2);
    uint32_t linkMap = ByteGetLe16(r->p + 4);
    uint32_t portalId = ByteGetLe16(r->p + 6);
    // Both values come from u16 fields, so the sum cannot wrap. With 10 entries in the list, a run
    // of 2 from 8 fits and a run of 3 from 8 fails.
    if (trapCount >= PORTAL_TRAPS_MAX || first + trapCount > (uint32_t)pathMap->portalTrapCount)
      return Fail(u"portal trapezoid run");
    // The search and the walk look up the flags of the linked map.
    if (linkMap >= mapCount)
      return Fail(u"portal map");
    portal->ownMap = (uint16_t)r->mapIndex;
    portal->linkMap = (uint16_t)linkMap;
    portal->flags = r->p[8];
    portal->trapezoidCount = trapCount;
    portal->first = pathMap->portalTraps + first;
    // The partner may come later, from its own map; a portal of the same
    // map pairs with an earlier one of that map, never with itself.
    auto found = r->pairing.find(linkMap << 16 | portalId);
    // Portal 5 of map 0 linking to map 2 looks for (2, 5), finds nothing and is entered as (0, 5).
    // When portal 5 of map 2 linking to map 0 is read, it finds that entry and both ends are
    // joined.
    if (found != r->pairing.end()) {
      // A pair has exactly two ends; a further portal claiming the same partner would overwrite a
      // finished link.
      if (found->second->pair)
        return Fail(u"portal paired twice");
      found->second->pair = portal;
      portal->pair = found->second;
    }
    // Entered only after the lookup, which is what keeps a portal that links to its own map from
    // finding itself.
    r->pairing.emplace(r->mapIndex << 16 | portalId, portal);
  }
  return true;
}

// Reads one map's sub-chunks in their stored order. On failure the map is left partly filled with
// its block in place, for PathStaticDataDestroy to free.
bool ReadMap(Reader *r, PathMap *pathMap) {
  TArray<PathPoint2> vertices;
  uint32_t counts[COUNTS];
  uint32_t rootType;
  if (!ReadCounts(r, pathMap, counts))
    return false;
  if (!ReadSeeds(r, pathMap) || !ReadVertices(r, counts[COUNT_VERTICES], &vertices) ||
      !ReadTrapezoids(r, pathMap) || !ReadRoot(r, &rootType) ||
      !ReadXNodes(r, pathMap, vertices) || !ReadYNodes(r, pathMap, vertices) ||
      !ReadSinkNodes(r, pathMap) || !ReadPortalTraps(r, pathMap) || !ReadPortals(r, pathMap))
    return false;
  // The root is node 0 of its kind; a map without nodes of that kind has
  // no root and locates nothing.
  switch (rootType) {
    case Y_NODE: pathMap->root = pathMap->yNodeCount ? &pathMap->yNodes[0] : nullptr; break;
    case SINK_NODE: pathMap->root = pathMap->sinkNodeCount ? &pathMap->sinkNodes[0] : nullptr; break;
    // ReadRoot lets no type above SINK_NODE through, so this branch serves the X nodes.
    default: pathMap->root = pathMap->xNodeCount ? &pathMap->xNodes[0] : nullptr; break;
  }
  return true;
}

// Checks the size before touching a word, which also turns away empty input.
bool ReadHeader(Reader *r) {
  if (r->end - r->p < (ptrdiff_t)HEADER_BYTES)
    return Fail(u"header");
  uint32_t magic = ByteGetLe32(r->p);
  uint32_t version = ByteGetLe32(r->p + 4);
  uint32_t sequence = ByteGetLe32(r->p + 8);
  r->p += HEADER_BYTES;
  if (magic != PATH_CHUNK_MAGIC || version != PATH_CHUNK_VERSION) {
    LogMsg(2, u"Path: invalid header (magic %x, version %u)", magic, version);
    return false;
  }
  // Only an unsaved editor copy carries this sequence; it is never loaded.
  if (sequence == PATH_SEQUENCE_FAST_SAVE)
    return Fail(u"sequence");
  return true;
}

// The contents are not used, but the sub-chunk must be present for the next one to be found.
bool SkipTerrainSeeds(Reader *r) {
  uint32_t length;
  if (!ReadSub(r, TAG_TERRAIN_SEEDS, &length))
    return Fail(u"terrain seed points");
  r->p += length;
  return true;
}

// Reads the map count and then each map, with the reader confined to this sub-chunk. The maps must
// fill it exactly.
bool ReadMaps(Reader *r) {
  uint32_t length;
  if (!ReadSub(r, TAG_MAPS, &length) || length < 4)
    return Fail(u"maps");
  const uint8_t *end = r->p + length;
  uint32_t mapCount = ByteGetLe32(r->p);
  r->p += 4;
  // Each map takes at least its ten sub-chunk headers and its counts.
  constexpr uint32_t MAP_MIN_BYTES = 10 * MS_CHUNK_HEADER_BYTES + 4 * COUNTS + 1;
  // Dividing the bytes left, rather than multiplying the count, avoids overflow and bounds the
  // array before it is sized. With five-byte headers a map takes at least 50 + 32 + 1 = 83 bytes,
  // so 1000 bytes allow 12 maps.
  if (mapCount > (uint32_t)(end - r->p) / MAP_MIN_BYTES)
    return Fail(u"map count");
  const uint8_t *outerEnd = r->end;
  r->end = end;
  PathStaticData *data = r->path->staticData;
  data->map.SetCount(mapCount);
  // Zeroed first so that maps never reached after a failure have a null block, which the cleanup
  // skips.
  data->map.ZeroRange(0, mapCount);
  bool ok = true;
  for (r->mapIndex = 0; ok && r->mapIndex < mapCount; ++r->mapIndex)
    ok = ReadMap(r, &data->map[r->mapIndex]);
  // Restored before the result is looked at, since the steps that follow read up to the chunk's
  // end.
  r->end = outerEnd;
  if (!ok)
    return false;
  // Bytes left over mean that the counts and the contents disagree.
  if (r->p != end)
    return Fail(u"maps");
  data->trapezoidTotal = r->nextTrapezoidId;
  return true;
}

// Gives maps their prop and layer. The table may be shorter than the map array but not longer, and
// maps beyond it keep the zeroes set by ReadMaps.
bool ReadProps(Reader *r) {
  uint32_t length;
  if (!ReadSub(r, TAG_PROPS, &length) || length < 2)
    return Fail(u"prop table");
  PathStaticData *data = r->path->staticData;
  uint32_t count = ByteGetLe16(r->p);
  if (length != 2 + 2 * count)
    return Fail(u"prop table");
  if (count > data->map.Count())
    return Fail(u"prop table longer than the maps");
  const uint8_t *entries = r->p + 2;
  r->p += length;
  // Done before the early return, so map 0 is marked with all ones even when the table is empty.
  if (data->map.Count()) {
    data->map[0].propIndex = 0xFFFFFFFF;
    data->map[0].propLayer = 0xFFFFFFFF;
  }
  if (!count)
    return true;
  // A prop's layers are consecutive maps; entry 0 is a placeholder.
  uint32_t prevEntry = ByteGetLe16(entries);
  // All ones plus one wraps to 0, so map 1 starts at layer 0 even if its entry equals the
  // placeholder.
  uint32_t prevLayer = 0xFFFFFFFF;
  // The entries 0, 4, 4, 7 give map 1 prop 4 layer 0, map 2 prop 4 layer 1 and map 3 prop 7 layer
  // 0.
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t entry = ByteGetLe16(entries + 2 * i);
    uint32_t layer = entry != prevEntry ? 0 : prevLayer + 1;
    data->map[i].propIndex = entry;
    data->map[i].propLayer = layer;
    // Prop in the high half and layer in the low half: prop 4, layer 1 becomes 0x40001.
    uint32_t key = (layer & 0xFFFF) | entry << 16;
    data->propLayers.Add({key, i});
    data->propLayerHash.emplace(key, i);
    prevEntry = entry;
    prevLayer = layer;
  }
  return true;
}

bool ReadObstacles(Reader *r) {
  uint32_t length;
  if (!ReadSub(r, TAG_OBSTACLES, &length))
    return Fail(u"obstacles");
  const uint8_t *end = r->p + length;
  if (!PathObstacleRead(&r->p, end, &r->path->staticData->obstacles))
    return Fail(u"obstacles");
  // Moves to the declared end, wherever the obstacle reader stopped.
  r->p = end;
  return true;
}

// The flag byte after the four checksum bytes is all that is looked at. A set flag does not fail
// the load, it is only recorded in dataMismatch.
bool ReadChecksum(Reader *r) {
  uint32_t length;
  if (!ReadSub(r, TAG_CHECKSUM, &length) || length < 5)
    return Fail(u"checksum");
  if (r->p[4])
    r->path->staticData->dataMismatch = 1;
  r->p += length;
  return true;
}

// The end tag is required; a body it might declare is stepped over.
bool ReadEnd(Reader *r) {
  uint32_t length;
  if (!ReadSub(r, MS_CHUNK_TAG_END, &length))
    return Fail(u"end");
  r->p += length;
  return true;
}

// One top-level part of the chunk and its share of the progress; the shares in the table add up to
// 1.
struct Step {
  bool (*read)(Reader *r);
  float cost;
};

// The order is that of the stored sub-chunks, and ReadProps also needs the map array that ReadMaps
// has sized.
const Step s_steps[] = {
    {ReadHeader, 0.0f}, {SkipTerrainSeeds, 0.0f}, {ReadMaps, 0.9f}, {ReadProps, 0.1f},
    {ReadObstacles, 0.0f}, {ReadChecksum, 0.0f}, {ReadEnd, 0.0f},
};

}  // namespace

// Copies the guid; the map array stays empty until ReadMaps fills it.
PathStaticData *PathStaticDataCreate(const uint32_t guid[4]) {
  PathStaticData *data = new PathStaticData();
  for (uint32_t i = 0; i < 4; ++i)
    data->guid[i] = guid[i];
  return data;
}

// May run only once no reference is left. It also handles a load that broke off, where later maps
// have no block.
void PathStaticDataDestroy(PathStaticData *data) {
  ASSERT_MSG(!data->m_refCount.Count(), "!m_refCount");
  for (uint32_t i = 0; i < data->map.Count(); ++i)
    if (data->map[i].block)
      MemFreePlain(data->map[i].block);
  delete data;
}

// The index must have passed ValidNodeIndex, as a bad one is met only by an assert here. The
// ranges are tried from the highest down.
PathQueryNode *PathDataResolveNode(const PathMap &pathMap, uint32_t index) {
  if (index == PATH_NODE_INDEX_NONE)
    return nullptr;
  if (index >= FIRST_SINK_NODE_INDEX) {
    ASSERT_MSG(index - FIRST_SINK_NODE_INDEX < pathMap.sinkNodeCount,
               "index - FIRST_SINK_NODE_INDEX < pathMap.sinkNodeCount");
    return &pathMap.sinkNodes[index - FIRST_SINK_NODE_INDEX];
  }
  if (index >= FIRST_Y_NODE_INDEX) {
    ASSERT_MSG(index - FIRST_Y_NODE_INDEX < pathMap.yNodeCount,
               "index - FIRST_Y_NODE_INDEX < pathMap.yNodeCount");
    return &pathMap.yNodes[index - FIRST_Y_NODE_INDEX];
  }
  ASSERT_MSG(index - FIRST_X_NODE_INDEX < pathMap.xNodeCount,
             "index - FIRST_X_NODE_INDEX < pathMap.xNodeCount");
  return &pathMap.xNodes[index - FIRST_X_NODE_INDEX];
}

// Expects an index already checked by ValidTrapezoidIndex and gives null for -1.
PathTrapezoid *PathDataResolveTrapezoid(const PathMap &pathMap, int32_t index) {
  if (index == TRAPEZOID_NONE)
    return nullptr;
  ASSERT_MSG(index >= 0 && (uint32_t)index < pathMap.trapezoidCount,
             "index < pathMap.trapezoidCount");
  return &pathMap.trapezoids[index];
}

// Sizes the state that changes during play to match the static data: one flag word per map and one
// entry per trapezoid over all maps. It has to follow a complete read, because trapezoidTotal is
// set at the end of ReadMaps, and it expects perturbCounter to be 0.
void PathDataSizeState(PathState *path) {
  ASSERT_MSG(path->perturbCounter == 0, "pathState.perturbCounter == 0");
  const PathStaticData *data = path->staticData;
  path->mapFlags.SetCount(data->map.Count());
  path->mapFlags.ZeroRange(0, data->map.Count());
  path->nodeStore.SetCount(data->trapezoidTotal);
  path->nodeStore.ZeroRange(0, data->trapezoidTotal);
  path->searchStamp = 0;
  path->trapezoidBytes.SetCount(data->trapezoidTotal);
  path->trapezoidBytes.ZeroRange(0, data->trapezoidTotal);
  path->nodeCache.Reserve(512);
}

// Runs the steps in order over one shared Reader and stops at the first failure. The result is
// either a complete, sized state or null, never a partial one.
PathState *PathDataImport(const uint32_t guid[4], uint32_t bytes, const void *data,
                          MsProgress *progress) {
  PathState *path = new PathState();
  path->staticData = PathStaticDataCreate(guid);
  Reader r{};
  r.p = static_cast<const uint8_t *>(data);
  // Null data counts as zero bytes whatever `bytes` says, so ReadHeader refuses it.
  r.end = r.p + (data ? bytes : 0);
  r.chunkEnd = r.end;
  r.path = path;
  r.nextNodeId = 1;
  bool ok = true;
  for (const Step &step : s_steps) {
    if (progress)
      MsProgressPush(progress, step.cost);
    ok = step.read(&r);
    // Popped before the result is tested, so that each push is matched even when the step fails.
    if (progress)
      MsProgressPop(progress);
    if (!ok)
      break;
  }
  if (!ok) {
    PathDestroy(path);
    return nullptr;
  }
  PathDataSizeState(path);
  return path;
}
