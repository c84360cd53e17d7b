// The compass's parts, shared by its files and its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/frame/frimglist.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmodel.h"
#include "yv/char/cli/ccchal.h"
#include "yv/char/cli/charcli.h"
#include "yv/ui/game/gmcompass.h"

// Walks a TArray with a range-for.
template <class T>
struct GmEachOf {
  TArray<T> &a;
  T *begin() const { return a.Ptr(); }
  T *end() const { return a.Term(); }
};
template <class T>
GmEachOf<T> GmEach(TArray<T> &a) {
  return {a};
}

//============================================================================
// Minimap: the world-map picture under the compass disc
//============================================================================

constexpr float COMPASS_RANGE = 4500.0f;     // game units from the centre to the rim
constexpr float COMPASS_DISC = 0.40625f;     // the rim's distance from the centre, in sides
constexpr uint32_t COMPASS_MAP_SIDE = 128;   // texels of the wrap-around texture
constexpr uint32_t COMPASS_CHUNK_SIZE = 512; // texels of a world-map chunk image
constexpr uint32_t COMPASS_MAP_CACHE = 4;
constexpr uint32_t COMPASS_FILL_FILE = 9153;

struct GmCompassChunk {
  int32_t x, y;       // chunk coordinates; (-1, -1) for none
  void **image;       // DXT1 level chain, or null
  uint32_t loadStamp;
};

struct GmCompassMap {
  uint8_t *texels;  // side / 4 x side / 4 DXT1 blocks, row by row
  uint32_t side;
  GmCompassChunk cache[COMPASS_MAP_CACHE];
  uint32_t chunkDims[2];
  uint32_t mapTexelRect[4];
  float mapRect[4];
  int32_t valid[4];
  uint32_t refillCount;
  uint32_t world;
  uint8_t *fill;  // DXT1 blocks of the fill pattern
  uint32_t fillDims[2];
  HGrModel disc;
  float rect[4];
  uint32_t loads;  // images loaded, for the tests' accounting
};

GmCompassMap *GmCompassMapCreate(const float rect[4]);
void GmCompassMapDestroy(GmCompassMap *map);
void GmCompassMapSetRect(GmCompassMap *map, const float rect[4]);
void GmCompassMapAddContent(GmCompassMap *map, uint32_t frame);
// Refills what came into range of centre and turns the disc by heading.
void GmCompassMapUpdate(GmCompassMap *map, const float centre[2], const float heading[2]);
// The refill alone: a new texture over the texels, or null when the
// texels in range did not change. The caller closes it.
HGrTexture GmCompassMapRefill(GmCompassMap *map, const float centre[2]);
// The texels alone: true when strips were filled.
bool GmCompassMapFillTexels(GmCompassMap *map, const float centre[2]);


//============================================================================
// Compass coordinates
//============================================================================

// 1 normalised compass unit in game units: the rim (0.40625) is 4,500 away.
constexpr float COMPASS_UNITS = COMPASS_RANGE / COMPASS_DISC;
constexpr float COMPASS_DISC_SQ = COMPASS_DISC * COMPASS_DISC;  // 0.1650390625
constexpr float COMPASS_K = COMPASS_DISC / COMPASS_RANGE;      // game to normalised

struct GmCompassView {
  float centre[2];
  float heading[2];  // unit (hx, hy)
  float rect[4];     // x0, y0, x1, y1
};

// A game point's place in the compass frame.
void GmCompassToFrame(const GmCompassView &view, const float game[2], float out[2]);
// A frame point's game point.
void GmCompassToGame(const GmCompassView &view, const float frame[2], float out[2]);
bool GmCompassIsOnDisc(const GmCompassView &view, const float frame[2]);
// Pulls a frame point (y from the rect's y0) onto the circle of normalised
// radius r when it lies outside.
void GmCompassPullIn(const GmCompassView &view, float point[2], float r);

// Placing and removing hero flags: command 0 all heroes, 1..7 a hero.
uint32_t GmCompassHeroAgent(uint32_t command);  // 0 when the hero does not exist
void GmCompassPlaceFlag(uint32_t command, const CharCliPosition &point);
void GmCompassRemoveFlag(uint32_t command);
bool GmCompassFlagPlaced(uint32_t command);

//============================================================================
// Canvas: paths, pings and hero flags
//============================================================================

constexpr uint32_t COMPASS_MAX_PINGS = 8;
constexpr uint32_t COMPASS_MAX_BATCH = 16;  // knots of one path message
constexpr uint32_t COMPASS_PING_RED = 0xffff0000;

struct GmCompassKnot {
  uint32_t appearTime;
  float age;
  float x, y;
};

struct GmCompassPath {
  int32_t owner;  // 0 own, -1 external, else the drawing member's agent
  int32_t id;
  uint32_t colour;
  TArray<GmCompassKnot> knots{16};
};

struct GmCompassPing {
  float age;
  uint32_t agent;
  uint32_t colour;
  HGrModel markerModel;
  HGrModel rippleModel;
  float x, y;
  uint32_t follow;
};

struct GmCompassFlag {
  HGrModel model;
  float x, y;
};

struct GmCompassIntKnot {
  int32_t x, y;
};

struct GmCompassPoint {
  float x, y;
};

struct GmCompassCanvas {
  GmCompassFlag flags[AI_COMMAND_FLAGS];
  HGrDynaset pathSet;
  uint32_t frame;
  TArray<int32_t> freeIds{8};  // a FIFO: taken from the front, returned to the back
  HFrameImageList flagImages;
  uint32_t lastKnotTime;
  uint32_t lastUpdate;
  HGrModel pathModel;
  bool drawing;
  int32_t nextNewId;
  TArray<GmCompassPing> pings{7};
  float rect[4];
  int32_t currentPathId;
  TArray<GmCompassPath *> paths{8};  // in creation order
  TArray<GmCompassIntKnot> pending{32};
  uint32_t sendCountdown;
  TArray<GmCompassPoint> points{32};
  TArray<float> intensities{64};
  TArray<uint32_t> colours{64};
  TArray<uint32_t> knotCounts{64};
  uint32_t lockedVertices, lockedIndices;  // of the last rebuild
};

GmCompassCanvas *GmCompassCanvasCreate(uint32_t frame, const float rect[4],
                                       HFrameImageList flagImages);
// The record without models, sets or flags shown: paths and their geometry
// counts only.
GmCompassCanvas *GmCompassCanvasAlloc(uint32_t frame, const float rect[4]);
void GmCompassCanvasDestroy(GmCompassCanvas *canvas);
void GmCompassCanvasSetRect(GmCompassCanvas *canvas, const float rect[4]);
void GmCompassCanvasAddContent(GmCompassCanvas *canvas, uint32_t frame);
void GmCompassCanvasUpdate(GmCompassCanvas *canvas, const GmCompassView &view);
// place 0 starts an own path, 1 places the armed command's flag.
void GmCompassCanvasPress(GmCompassCanvas *canvas, const GmCompassView &view,
                          const float point[2], bool place);
void GmCompassCanvasDrag(GmCompassCanvas *canvas, const GmCompassView &view, const float point[2]);
void GmCompassCanvasRelease(GmCompassCanvas *canvas, const GmCompassView &view,
                            const float point[2]);
void GmCompassCanvasAddReceivedPath(GmCompassCanvas *canvas, int32_t owner, int32_t id,
                                    uint32_t count, const CharCliMinimapKnot *knots);
bool GmCompassCanvasAddPing(GmCompassCanvas *canvas, const float point[2], uint32_t colour,
                            uint32_t agent, uint32_t follow);
void GmCompassCanvasShowExternalPath(GmCompassCanvas *canvas, uint32_t count,
                                     const float (*points)[2]);
void GmCompassCanvasSetFlag(GmCompassCanvas *canvas, uint32_t heroAgent,
                            const CharCliPosition &point, bool onMarker);
void GmCompassCanvasRemoveFlags(uint32_t command);
GmCompassPath *GmCompassCanvasFindPath(GmCompassCanvas *canvas, int32_t owner, int32_t id);

//============================================================================
// Markers, agents and the quest target, the rose
//============================================================================

constexpr float COMPASS_PICK = 0.002197265625f;  // squared pick radius, in sides

struct GmCompassMarkerEntry {
  uint32_t id;  // 0: no marker
  bool visible;
  uint32_t slot;
  bool hasSlot;
  float point[2];
};

struct GmCompassMarkerGroup {
  TArray<uint8_t> vertices{240};  // 24-byte vertices
  HGrDynaset set;
  HGrModel model;
  HGrTexture atlas;
};

struct GmCompassMarkers {
  float rect[4];
  uint32_t mapTexelRect[4];
  TArray<GmCompassMarkerEntry> entries{12};  // sorted by id
  TArray<GmCompassMarkerGroup *> groups{9};
  uint32_t nextSlot;
  uint32_t hovered;
};

GmCompassMarkers *GmCompassMarkersCreate(const float rect[4]);
void GmCompassMarkersDestroy(GmCompassMarkers *markers);
void GmCompassMarkersSetRect(GmCompassMarkers *markers, const float rect[4]);
void GmCompassMarkersAddContent(GmCompassMarkers *markers, uint32_t frame);
void GmCompassMarkersUpdate(GmCompassMarkers *markers, const GmCompassView &view);
void GmCompassMarkersAddOrUpdate(GmCompassMarkers *markers, uint32_t id);
void GmCompassMarkersRefreshVisibility(GmCompassMarkers *markers);
uint32_t GmCompassMarkersPick(GmCompassMarkers *markers, const float point[2], float out[2]);
uint32_t GmCompassMarkersFlagOnMarker(GmCompassMarkers *markers, const GmCompassView &view,
                                      const float game[2]);
// The alpha of a marker g normalised units from the centre.
uint32_t GmCompassMarkerAlpha(float g, bool hovered);

struct GmCompassTarget {
  TArray<uint32_t> drawn{64};
  TArray<uint32_t> scratch{64};
  TArray<GmCompassPoint> points{32};
  uint32_t frame;
  HGrDynaset agentSet;
  HGrModel agentModel;
  float centre[2], storedHeading[2];
  int32_t questId;
  float questPoint[2];
  HGrModel questModel;
  float spin;
  float rect[4];
  uint32_t highlighted;
  HGrModel ringModel;
  HGrModel arrowModel;
};

GmCompassTarget *GmCompassTargetCreate(uint32_t frame, const float rect[4]);
void GmCompassTargetDestroy(GmCompassTarget *target);
void GmCompassTargetSetRect(GmCompassTarget *target, const float rect[4]);
void GmCompassTargetAddContent(GmCompassTarget *target, uint32_t frame);
void GmCompassTargetUpdate(GmCompassTarget *target, const GmCompassView &view,
                           const float storedHeading[2], float elapsed);
void GmCompassTargetShowQuest(GmCompassTarget *target, int32_t id, const float point[2],
                              bool animate);
void GmCompassTargetHideQuest(GmCompassTarget *target);

struct GmCompassRose {
  HGrModel model;
  float rect[4];
};
GmCompassRose *GmCompassRoseCreate(const float rect[4]);
void GmCompassRoseDestroy(GmCompassRose *rose);
void GmCompassRoseSetRect(GmCompassRose *rose, const float rect[4]);
void GmCompassRoseAddContent(GmCompassRose *rose, uint32_t frame);
void GmCompassRoseUpdate(GmCompassRose *rose, const float heading[2]);

// The burst around the quest pointer, in a frame of its own.
int32_t CompassQuestEffectFrameProc(const FrameMsgHdr *hdr, void *param, void *extra);

//============================================================================
// The ring of hero-command buttons
//============================================================================

struct GmCompassRing {
  uint32_t hovered;
  uint32_t tipState;
  HFrameImageList images;
  bool clearHovered;
  float size[2];
  HGrModel ring;
};

struct GmCompassRingHit {
  uint32_t command;  // AI_COMMAND_NONE for none
  bool clearHit;
  bool disabled;
};

GmCompassRing *GmCompassRingCreate(const float size[2], HFrameImageList buttonImages);
void GmCompassRingDestroy(GmCompassRing *ring);
void GmCompassRingSetSize(GmCompassRing *ring, const float size[2]);
void GmCompassRingAddContent(GmCompassRing *ring, uint32_t frame);
bool GmCompassRingIsAvailable(uint32_t command);
GmCompassRingHit GmCompassRingHitTest(const GmCompassRing *ring, const float point[2]);
GmCompassRingHit GmCompassRingButtonAt(const GmCompassRing *ring, const float point[2]);
void GmCompassRingHover(GmCompassRing *ring, uint32_t frame, const float point[2]);
bool GmCompassRingTakesPress(GmCompassRing *ring, const float point[2]);
void GmCompassRingClearHover(GmCompassRing *ring, uint32_t frame);

//============================================================================
// The compass record
//============================================================================

struct GmCompass {
  uint32_t armed;
  float heading[2];
  bool startDrag;
  uint32_t pending;
  uint32_t frame;
  uint32_t hoveredMarker;
  SmoothDamp2 centre;
  GmCompassRing *aiControl;
  GmCompassCanvas *canvas;
  GmCompassRose *model;
  GmCompassMap *map;
  GmCompassMarkers *markers;
  GmCompassTarget *target;
  HFrameImageList buttonImages;
  HFrameImageList flagImages;
  float rect[4];
  float used[2];  // the heading in use
};

// The compass frame's record, for its parts and the tests; null before
// its creation.
GmCompass *GmCompassGet(uint32_t frame);
