// The map window's layers: the world (the world map's view), the mission
// image, the map markers, the hero flags and the observed agents. Each
// draws in world-map units through the camera's projection, with y negated
// for display.
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmcompass.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/mapview.h"
#include "yv/ui/game/map/mapview_internal.h"
#include "yv/ui/game/map/mapwin.h"
#include "yv/ui/game/map/mapwin_internal.h"

namespace {

constexpr uint32_t VERTEX_FVF = 265;  // position, colour, one texture set
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
// Update in the agents layer copies these structs as raw bytes into a dynamic vertex buffer. Three
// floats, a colour and two floats make 12 + 4 + 8 bytes, so padding or a new field would break the
// match with VERTEX_FVF.
static_assert(sizeof(Vertex) == 24);

constexpr uint32_t LAYER_MAP = 6;
constexpr uint32_t PAGE_ICONS = 16;
constexpr uint32_t ART_SELECTION = 191421;
constexpr uint32_t ART_HERO_FLAGS = 256682;
constexpr uint32_t ART_AGENT_DOTS = 50465;
constexpr uint32_t ART_AGENT_HIGHLIGHT = 50466;
// In world-map units, at 96 game units to one: 5,000 / 96 = 52.083.
constexpr float EXPLORE_HALF_SIDE = 52.083332f;  // 5,000 game units
// This is 384 squared, so distances can be compared without a square root. It applies to game
// units, before any conversion to map units.
constexpr float FLAG_NEAR_SQ = 147456.0f;         // 384 game units
// An infinite coordinate stands for "no position" in challenge markers and hero flags. In the
// agents layer it also seeds an empty bounding box.
constexpr float INF = INFINITY;

enum : uint32_t {
  UI_EXPLORED = 0x1000008e,
  UI_MARKER = 0x1000008f,
  UI_HERO_FLAG = 0x1000009e,
  UI_HERO_FLAG_ALL = 0x1000009f,
  UI_FRONTIER = 0x100000cb,
  UI_CHALLENGE_ADDED = 0x10000149,
  UI_CHALLENGE_CLEARED = 0x1000014b,
  UI_CHALLENGE_ACTIVE = 0x1000014c,
  UI_CHALLENGE_REMOVED = 0x1000014d,
  UI_CHALLENGE_CHANGED = 0x1000014e,
  UI_CHALLENGE_MARKER = 0x1000014f,
  UI_CONTROLLED_AGENT = 0x10000022,
};

// Returns null for file id 0. The caller owns the handle and closes it once it has been given to a
// material or copied from.
HGrTexture LoadArt(uint32_t fileId, uint32_t flags) {
  if (!fileId)
    return nullptr;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return GrTextureLoad(path, flags);
}

HGrMaterial Material(HGrTexture texture, uint32_t op, uint32_t word) {
  return GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, 0, 0);
}

void DrawModels(uint32_t count, const HGrModel *models) {
  if (!count)
    return;
  GrModelsSetView(count, models);
  GrDeviceDrawModels(FrameSystemGetDevice(), count, models, 0);
}

// The uv array holds left, top, right, bottom, and the top value goes to the corners with the
// larger y. Callers pass y already negated for display. With x 10, y -20 and half 4, the first
// corner is (6, -16). The corner order must stay in step with QuadIndices.
void Quad(TArray<Vertex> *out, float x, float y, float half, const float uv[4], uint32_t colour) {
  out->Add({x - half, y + half, 0, colour, uv[0], uv[1]});
  out->Add({x + half, y + half, 0, colour, uv[2], uv[1]});
  out->Add({x - half, y - half, 0, colour, uv[0], uv[3]});
  out->Add({x + half, y - half, 0, colour, uv[2], uv[3]});
}

// Two triangles share the edge between corners 1 and 2, so quad 1 yields 4, 5, 6, 6, 5, 7. Indices
// are 16 bits wide, which lets one list address at most 16,384 quads.
void QuadIndices(uint32_t quads, TArray<uint16_t> *out) {
  for (uint32_t q = 0; q < quads; ++q)
    for (uint16_t i : {0, 1, 2, 2, 1, 3})
      out->Add((uint16_t)(4 * q + i));
}

// Some marker words carry the bits of a float. Copying the bytes reads them without a numeric
// conversion and without breaking the aliasing rules.
float Word(const CharCliMarkerInfo &m, uint32_t i) {
  float v;
  std::memcpy(&v, &m.words[i], 4);
  return v;
}

// Words 0 and 1 are the marker's position in game units. The result keeps the map's own y
// direction: drawing code negates it, while hit tests compare it as it is.
void MarkerWorldPoint(const CMapCamera &camera, const CharCliMarkerInfo &m, float out[2]) {
  const float game[2] = {Word(m, 0), Word(m, 1)};
  const MapWorldPoint p = MapWorldFromGame(camera.m_missionRect, game);
  out[0] = p.x;
  out[1] = p.y;
}

// A marker shows without exploration when its flag asks, or in the
// mission image, or where the player has explored.
bool MarkerVisible(const CMapCamera &camera, const CharCliMarkerInfo &m) {
  if ((m.words[5] & 1) || MapWindowUsesMissionImage())
    return true;
  float point[2];
  MarkerWorldPoint(camera, m, point);
  return MapIsExplored(point);
}

// Null or empty text removes the tooltip, so callers can pass a missing name straight through.
void SetTooltip(uint32_t frame, const char16_t *text, const FrameMouseMsg &mouse) {
  if (!text || !*text) {
    FrameClearTooltip(frame);
    return;
  }
  uint32_t length = 0;
  while (text[length])
    ++length;
  // The size is in bytes and includes the terminator: a name of 5 characters passes 12 bytes.
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)text, (length + 1) * sizeof(char16_t));
  FrameSetTooltipPlacement(frame, 10, 10, {mouse.x + 32, mouse.y + 32});
}

// ---- World -----------------------------------------------------------------------

class CMapLayerWorld : public CMapLayer {
public:
  CMapLayerWorld(CMapCamera *camera, uint32_t mapKind, uint32_t missionFlags)
      : CMapLayer(camera), m_view(camera->m_world, false) {
    m_view.SetAreaRect(camera->m_missionRect);
    const float bounds[4] = {(float)camera->m_bounds[0], (float)camera->m_bounds[1],
                             (float)camera->m_bounds[2], (float)camera->m_bounds[3]};
    m_view.SetBounds(bounds);
    m_view.EnableTrail(MapShowsTrail(mapKind, missionFlags));
    m_view.SetDetailAmount(1.0f);
    m_view.SetTransparency(1.0f);
    // A challenge may already be active when the map opens, and no message announces it again
    // here, so the current one is asked for once.
    uint32_t id = 0, map = 0;
    CharCliPosition position = {};
    if (GmCompassSvc().challengeActive(&id, &position, &map))
      ShowChallenge(id, position.x, position.y);
  }

  // The chunk window, view rectangle and player position are all set before Tick, so the view
  // advances with this frame's camera and not the previous one's.
  void Update(float seconds) override {
    float rect[4];
    m_camera->VisibleRect(rect);
    m_view.SetChunkWindow(rect);
    m_view.SetViewRect(rect);
    float tracked[2];
    m_camera->GetTrackedPoint(tracked);
    m_view.SetPlayerPosition(tracked);
    m_view.Tick(seconds);
  }

  void OnUiMessage(uint32_t msgId, const void *record) override {
    switch (msgId) {
      // Exploration is refreshed only in a square around the tracked point, about 104 map units on
      // a side, instead of over the whole map.
      case UI_EXPLORED: {
        float p[2];
        m_camera->GetTrackedPoint(p);
        const float rect[4] = {p[0] - EXPLORE_HALF_SIDE, p[1] - EXPLORE_HALF_SIDE,
                               p[0] + EXPLORE_HALF_SIDE, p[1] + EXPLORE_HALF_SIDE};
        m_view.RefreshExploration(rect);
        break;
      }
      case UI_FRONTIER:
        m_view.RebuildFrontier();
        break;
      // These four messages share one record layout: the challenge id, then x and y as float bits
      // in game units.
      case UI_CHALLENGE_ADDED:
      case UI_CHALLENGE_ACTIVE:
      case UI_CHALLENGE_CHANGED:
      case UI_CHALLENGE_MARKER: {
        if (!record)
          break;
        const uint32_t *words = (const uint32_t *)record;
        uint32_t active = 0, map = 0;
        CharCliPosition position = {};
        // While one challenge is active, news about a different one must not replace its marker.
        // With none active, the record is shown as it comes.
        if (GmCompassSvc().challengeActive(&active, &position, &map) && active != words[0])
          break;
        float x, y;
        std::memcpy(&x, &words[1], 4);
        std::memcpy(&y, &words[2], 4);
        ShowChallenge(words[0], x, y);
        break;
      }
      case UI_CHALLENGE_REMOVED:
        // Removing a challenge other than the one on display leaves the marker alone.
        // UI_CHALLENGE_CLEARED below makes no such check.
        if (record && m_markerId == (int32_t)*(const uint32_t *)record)
          Clear();
        break;
      case UI_CHALLENGE_CLEARED:
        Clear();
        break;
    }
  }

  void Draw() override { m_view.Draw(); }
  void DrawOver() override { m_view.DrawMarker(); }

private:
  // An infinite x means the challenge has no place on the map: the id is still recorded, but both
  // points handed to the view stay infinite. Otherwise the game position is converted and passed
  // as the second point, and the first stays unset.
  void ShowChallenge(uint32_t id, float x, float y) {
    const float none[2] = {INF, INF};
    float secondary[2] = {INF, INF};
    if (x != INF) {
      const float game[2] = {x, y};
      const MapWorldPoint p = MapWorldFromGame(m_camera->m_missionRect, game);
      secondary[0] = p.x;
      secondary[1] = p.y;
    }
    m_markerId = (int32_t)id;
    m_view.SetMarkers((int32_t)id, none, secondary);
  }
  void Clear() {
    m_markerId = -1;
    m_view.ClearMarkers();
  }

  CMapView m_view;
  // The value -1 means no challenge is shown. The initializer runs before the constructor body, so
  // an id set there by ShowChallenge is kept.
  int32_t m_markerId = -1;
};

// ---- Mission image ---------------------------------------------------------------

// The map picture of one mission; one image pixel is one world-map unit.
// The picture is cut into DXT1 tiles of 256 x 256, and a border darkens
// what lies outside the camera's bounds.
class CMapLayerMissionImage : public CMapLayer {
public:
  // Without mission data or an image id no tiles are built, and Update and Draw then return at
  // once. The closing Update builds the border straight away, so it exists before the first frame.
  CMapLayerMissionImage(CMapCamera *camera, uint32_t mission) : CMapLayer(camera) {
    const ConstMissionClientData *data = GmWorldHelpSvc().missionData(mission);
    const uint32_t fileId = data ? data->words[MISSION_COL_MAP_IMAGE] : 0;
    if (fileId)
      BuildTiles(fileId);
    Update(0);
  }
  ~CMapLayerMissionImage() override {
    HandleCloseSafe(m_tiles);
    HandleCloseSafe(m_border);
  }

  void Update(float /*seconds*/) override {
    if (!m_tiles)
      return;
    float world[4];
    m_camera->VisibleRect(world);
    // Negating y swaps the two y limits, so they must trade places to keep the minimum first: a
    // world rectangle of 0, 10, 50, 30 becomes 0, -30, 50, -10.
    const float visible[4] = {world[0], -world[3], world[2], -world[1]};
    // The border is remade only when the view leaves the rectangle it was last made for. Zooming
    // in stays inside that rectangle and costs nothing, so m_rect can be larger than the current
    // view.
    if (m_cached && visible[0] >= m_rect[0] && visible[1] >= m_rect[1] &&
        visible[2] <= m_rect[2] && visible[3] <= m_rect[3])
      return;
    m_cached = true;
    std::memcpy(m_rect, visible, sizeof m_rect);
    const uint32_t *b = m_camera->m_bounds;
    const float inner[4] = {(float)b[0], -(float)b[3], (float)b[2], -(float)b[1]};
    // An existing border is updated in place, which keeps its handle valid for the model drawn in
    // Draw. Only the first pass creates one.
    if (m_border)
      MapUpdateBorderModel(m_border, inner, BORDER_WIDTH, m_rect);
    else
      m_border = MapBuildBorderModel(inner, BORDER_WIDTH, m_rect);
  }

  void Draw() override {
    if (!m_tiles)
      return;
    m_camera->SetProjection();
    // The tiles go first because the border has to darken what is already drawn.
    DrawModels(1, &m_tiles);
    if (m_border)
      DrawModels(1, &m_border);
  }

  // The layer keeps ownership of both models. The handles are lent and may be null.
  HGrModel Tiles() const { return m_tiles; }
  HGrModel Border() const { return m_border; }
  const float *Rect() const { return m_rect; }

private:
  static constexpr float BORDER_WIDTH = 32.0f;

  // Loads the picture, cuts it into tiles with MapCutImageTile, gives each tile a texture and
  // material, and joins them in one grid model. The loaded pixels are freed on each path out, and
  // on failure m_tiles stays null, which the rest of the layer takes as "no picture".
  void BuildTiles(uint32_t fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    void **bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims;
    if (!GrImageLoad(path, &bits, nullptr, &format, &dims, &levels) || !bits || !bits[0]) {
      GrImageFree(bits);
      return;
    }
    if (format != GR_FORMAT_DXT1 || !dims.x || !dims.y) {
      LogMsg(2, u"Mission map image %u is not DXT1; no map picture.\n", fileId);
      GrImageFree(bits);
      return;
    }
    // Rounding up keeps a partly filled last column: a width of 600 needs (600 + 255) / 256 = 3
    // columns.
    const uint32_t columns = (dims.x + MAP_IMAGE_TILE - 1) / MAP_IMAGE_TILE;
    const uint32_t rows = (dims.y + MAP_IMAGE_TILE - 1) / MAP_IMAGE_TILE;
    // One buffer serves all the tiles and is overwritten on each pass, then goes away on return,
    // so a texture must not depend on it after creation.
    std::vector<uint8_t> tile(MAP_IMAGE_TILE_BYTES);
    TArray<HGrMaterial> materials;
    for (uint32_t row = 0; row < rows; ++row) {
      for (uint32_t column = 0; column < columns; ++column) {
        MapCutImageTile((const uint8_t *)bits[0], dims.x, dims.y, column, row, tile.data());
        void *level = tile.data();
        HGrTexture texture = GrTextureCreate(&level, GR_FORMAT_DXT1,
                                             Coord2u(MAP_IMAGE_TILE, MAP_IMAGE_TILE), 1,
                                             GR_TEXTURE_SINGLE_LEVEL);
        // A failed texture still adds a null entry. Skipping it would shift the later materials
        // onto the wrong tiles, since the list is in row order.
        materials.Add(texture ? Material(texture, 7, 410) : nullptr);
        HandleCloseSafe(texture);
      }
    }
    GrImageFree(bits);
    // The grid covers whole tiles and so may reach past the picture: 600 by 400 pixels gives 768
    // by 512 units.
    const float grid[4] = {0, 0, (float)(columns * MAP_IMAGE_TILE), (float)(rows * MAP_IMAGE_TILE)};
    m_tiles = MapBuildTileGridModel(grid, columns, rows, MAP_IMAGE_TILE, 0, materials.Ptr());
    if (m_tiles)
      GrModelSetLayer(m_tiles, LAYER_MAP);
    for (uint32_t i = 0; i < materials.Count(); ++i)
      HandleCloseSafe(materials[i]);
  }

  HGrModel m_tiles = nullptr;
  HGrModel m_border = nullptr;
  bool m_cached = false;
  float m_rect[4] = {};
};

// ---- Markers ---------------------------------------------------------------------

struct MarkerPage {
  HGrGeoset geoset = nullptr;
  HGrMaterial material = nullptr;
  HGrTexture texture = nullptr;
};

// Entries are keyed by marker id: the server's ids may be large and sparse.
class CMapLayerMarkers : public CMapLayer {
public:
  explicit CMapLayerMarkers(CMapCamera *camera) : CMapLayer(camera) {
    HGrTexture texture = LoadArt(ART_SELECTION, 0);
    HGrMaterial material = Material(texture, 4, 0);
    // A quad of side 1 about the origin, which PlaceSelection scales and moves to the selected
    // marker.
    const float unit[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    m_selection = GrBuildQuadModel(unit, 0, GR_BUILD_TEXCOORD_TEXTURE, material);
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
    uint32_t cursor = 0;
    // Markers that exist already are collected here; later changes arrive as UI_MARKER with the
    // marker's id.
    CharCliMarkerInfo info = {};
    while (GmCompassSvc().markerEnum(&cursor, &info))
      AddOrUpdate(info.id);
    FrameRegisterMessage(camera->m_frame, UI_MARKER);
  }
  ~CMapLayerMarkers() override {
    HandleCloseSafe(m_model);
    HandleCloseSafe(m_selection);
    for (MarkerPage &page : m_pages) {
      HandleCloseSafe(page.geoset);
      HandleCloseSafe(page.material);
      HandleCloseSafe(page.texture);
    }
  }

  // Brings one marker's entry, page geometry and icon up to date. Id 0 is refused, which lets
  // Nearest use 0 for "no marker".
  void AddOrUpdate(uint32_t id) {
    if (!id)
      return;
    CharCliMarkerInfo info = {};
    auto found = m_entries.find(id);
    if (!GmCompassSvc().markerGet(id, &info)) {
      // The marker no longer exists. Its entry keeps the slot but turns invisible, and closing the
      // page makes the next Update write its quad with zero alpha.
      if (found != m_entries.end()) {
        found->second.visible = false;
        ClosePage(found->second.slot);
      }
      return;
    }
    const bool visible = MarkerVisible(*m_camera, info);
    bool changed = false;
    if (found == m_entries.end()) {
      // Slots 0, 16, 32 and so on each open a new page. The page is added even if its texture
      // could not be made, so that slot / 16 remains a valid index into m_pages.
      if (m_nextSlot % PAGE_ICONS == 0) {
        MarkerPage page;
        page.texture = GrTextureCreateModifiable(GR_FORMAT_ARGB8888, Coord2u(128, 128), 0, 112);
        page.material = page.texture ? Material(page.texture, 7, 66) : nullptr;
        m_pages.push_back(page);
        m_pagesChanged = true;
      }
      found = m_entries.emplace(id, MapMarkerEntry{m_nextSlot++, visible}).first;
      changed = true;
    } else if (found->second.visible != visible) {
      found->second.visible = visible;
      changed = true;
    }
    const uint32_t slot = found->second.slot;
    // Only a new entry or a change of visibility alters the quads. The icon below is copied on
    // each call, since it lives in the texture and needs no new geometry.
    if (changed)
      ClosePage(slot);
    MarkerPage &page = m_pages[slot / PAGE_ICONS];
    HGrTexture icon = LoadArt(info.words[6], 112);
    if (!icon || !page.texture) {
      HandleCloseSafe(icon);
      return;
    }
    if (const uint32_t team = info.words[4]) {
      // Team 0 means no tint, and a team without a tint entry leaves the icon's colours as loaded.
      if (const float *tint = ConstColorGetTeamTint(team))
        GrTextureAdjustColor(icon, tint[0], tint[1], tint[2], tint[3], tint[4]);
    }
    // The page is a 4 x 4 grid. Slot 22 is on page 1 in column 22 % 4 = 2 and row (22 / 4) % 4 =
    // 1, so its icon goes to (64, 32). BuildPages must compute the same cell for its texture
    // coordinates.
    GrTextureBltAll(page.texture, Coord2u((slot % 4) * 32, ((slot / 4) % 4) * 32), icon, 0);
    HandleClose(icon);
  }

  // The order matters: BuildModel needs a geoset on every page, so closed pages are rebuilt first.
  // The selection is placed on each call because both the selected marker and the zoom can change.
  void Update(float) override {
    bool allBuilt = true;
    for (const MarkerPage &page : m_pages)
      allBuilt = allBuilt && page.geoset;
    if (!allBuilt)
      BuildPages();
    if (m_pagesChanged)
      BuildModel();
    PlaceSelection();
  }

  int32_t OnPress(const FrameMouseMsg &mouse) override {
    const uint32_t id = Nearest(mouse);
    if (!id)
      return 0;
    if (GmWorldHelpSvc().isObserver())
      MapWinSvc().mapTravel(id);
    return 1;
  }

  void OnHover(const FrameMouseMsg &mouse) override {
    const uint32_t id = Nearest(mouse);
    // Nothing is done while the pointer stays on the same marker, so the tooltip is set once on
    // entry and keeps the place it got then.
    if (id == m_hovered)
      return;
    m_hovered = id;
    CharCliMarkerInfo info = {};
    if (id && GmCompassSvc().markerGet(id, &info))
      SetTooltip(m_camera->m_frame, info.name, mouse);
    else
      FrameClearTooltip(m_camera->m_frame);
  }

  void OnUiMessage(uint32_t msgId, const void *record) override {
    // Newly explored ground can reveal markers anywhere in it, so visibility is worked out again
    // for all of them.
    if (msgId == UI_EXPLORED) {
      uint32_t cursor = 0;
      CharCliMarkerInfo info = {};
      while (GmCompassSvc().markerEnum(&cursor, &info))
        AddOrUpdate(info.id);
    } else if (msgId == UI_MARKER) {
      // For this message the record argument is itself the marker id, not a pointer, and must not
      // be dereferenced.
      AddOrUpdate((uint32_t)(uintptr_t)record);
    }
  }

  // The icon size in map units is baked into the vertices, so a zoom change makes the geometry of
  // all pages stale. The product is the first slot of page i.
  void OnZoomChanged() override {
    for (uint32_t i = 0; i < m_pages.size(); ++i)
      ClosePage(i * PAGE_ICONS);
  }

  void Draw() override {
    const bool selected = GmCompassSvc().selectedMarker() != 0;
    if (!selected && !m_model)
      return;
    m_camera->SetProjection();
    // Drawn before the icons so that the selected marker's own icon lies on top of it.
    if (selected && m_selection)
      DrawModels(1, &m_selection);
    if (m_model)
      DrawModels(1, &m_model);
  }

  bool GetEntry(uint32_t id, MapMarkerEntry *out) const {
    auto found = m_entries.find(id);
    if (found == m_entries.end())
      return false;
    *out = found->second;
    return true;
  }
  uint32_t PageCount() const { return (uint32_t)m_pages.size(); }
  HGrModel Model() const { return m_model; }

private:
  // Takes a slot, not a page number. Clearing the handle is what makes Update call BuildPages.
  void ClosePage(uint32_t slot) {
    MarkerPage &page = m_pages[slot / PAGE_ICONS];
    HandleCloseSafe(page.geoset);
    page.geoset = nullptr;
  }

  void BuildPages() {
    const float zoom = m_camera->GetZoom();
    // Quads are gathered for all pages in one walk over the entries, but only pages without a
    // geoset use theirs.
    std::vector<TArray<Vertex>> vertices(m_pages.size());
    for (const auto &[id, entry] : m_entries) {
      CharCliMarkerInfo info = {};
      float point[2] = {0, 0};
      if (GmCompassSvc().markerGet(id, &info))
        MarkerWorldPoint(*m_camera, info, point);
      TArray<Vertex> &list = vertices[entry.slot / PAGE_ICONS];
      // Before a quad is added the list may hold at most 60 vertices, leaving room for the
      // sixteenth quad of the page.
      ASSERT_MSG(list.Count() <= 4 * (PAGE_ICONS - 1),
                 "vertices->Count() <= (4 * (MARKER_PAGE_IMAGE_COUNT - 1))");
      const float x = (float)((entry.slot % 4) * 32), y = (float)(((entry.slot / 4) % 4) * 32);
      // Slot 6 starts at (64, 32), which gives 0.5, 0.25, 0.75, 0.5. Each quad carries its own
      // cell, so the order of ids within a page does not matter.
      const float uv[4] = {x / 128, y / 128, (x + 32) / 128, (y + 32) / 128};
      // Dividing by the zoom keeps icons the same size on screen: at zoom 2 the quad is 16 units
      // wide, which displays as 32. Invisible markers still get a quad, with zero alpha.
      Quad(&list, point[0], -point[1], 16 / zoom, uv, entry.visible ? 0xffffffff : 0x00ffffff);
    }
    for (uint32_t i = 0; i < m_pages.size(); ++i) {
      MarkerPage &page = m_pages[i];
      if (page.geoset || !vertices[i].Count())
        continue;
      TArray<uint16_t> indices;
      QuadIndices(vertices[i].Count() / 4, &indices);
      page.geoset = GrGeosetCreate(vertices[i].Count(), VERTEX_FVF, vertices[i].Ptr(),
                                   indices.Count(), indices.Ptr(), 0);
      // If the set of pages is unchanged, the new geoset replaces the old one in the existing
      // model. Otherwise BuildModel follows and makes the whole model anew.
      if (m_model && !m_pagesChanged && page.geoset)
        GrModelSetSubmodelGeoset(m_model, i, page.geoset);
    }
  }

  // Submodel i must be page i, because BuildPages swaps geosets by that index. A page lacking its
  // geoset or material leaves the layer without a model.
  void BuildModel() {
    m_pagesChanged = false;
    HandleCloseSafe(m_model);
    m_model = nullptr;
    std::vector<HHandle> geometry;
    std::vector<HGrMaterial> materials;
    for (const MarkerPage &page : m_pages) {
      if (!page.geoset || !page.material)
        return;
      geometry.push_back(page.geoset);
      materials.push_back(page.material);
    }
    m_model = GrModelCreate((uint32_t)geometry.size(), geometry.data(), materials.data(), nullptr,
                            nullptr);
    if (m_model)
      GrModelSetLayer(m_model, LAYER_MAP);
    ++m_modelBuilds;
  }

  // Stores the position and size in the selection model itself, where Draw picks them up. With
  // nothing selected, the old transform stays and Draw skips the model.
  void PlaceSelection() {
    const uint32_t id = GmCompassSvc().selectedMarker();
    CharCliMarkerInfo info = {};
    if (!id || !m_selection || !GmCompassSvc().markerGet(id, &info))
      return;
    float point[2];
    MarkerWorldPoint(*m_camera, info, point);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    const float move[3] = {point[0], -point[1], 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, move);
    // The quad has side 1, so the scale is its size in map units: 32 on screen at any zoom.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 32 / m_camera->GetZoom());
    GrModelSetTransform(m_selection, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }

  // Returns the closest visible marker within 13 screen units of the pointer, or 0. The limit is
  // divided by the zoom because the search runs in map units: at zoom 2 it is 6.5. The comparison
  // is strict and ids are visited in rising order, so the lower id wins a tie.
  uint32_t Nearest(const FrameMouseMsg &mouse) const {
    const float at[2] = {mouse.x, mouse.y};
    float world[2];
    m_camera->PointToWorld(at, world);
    const float limit = 13 / m_camera->GetZoom();
    float best = limit * limit;
    uint32_t bestId = 0;
    for (const auto &[id, entry] : m_entries) {
      CharCliMarkerInfo info = {};
      if (!entry.visible || !GmCompassSvc().markerGet(id, &info))
        continue;
      float point[2];
      MarkerWorldPoint(*m_camera, info, point);
      const float dx = point[0] - world[0], dy = point[1] - world[1];
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        bestId = id;
      }
    }
    return bestId;
  }

  std::map<uint32_t, MapMarkerEntry> m_entries;
  std::vector<MarkerPage> m_pages;
  uint32_t m_nextSlot = 0;
  bool m_pagesChanged = false;
  HGrModel m_model = nullptr;
  HGrModel m_selection = nullptr;
  uint32_t m_hovered = 0;

public:
  uint32_t m_modelBuilds = 0;
};

// ---- Hero flags ------------------------------------------------------------------

class CMapLayerHeroFlags : public CMapLayer {
public:
  explicit CMapLayerHeroFlags(CMapCamera *camera) : CMapLayer(camera) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_HERO_FLAGS, path);
    m_images = FrameImageListCreateFromArt(17, 7, 18, Coord2u(32, 32), Coord2u(128, 64), path, 8);
    const GmCompassServices &compass = GmCompassSvc();
    uint32_t party[4] = {};
    compass.partyFlag(party);
    float all[2];
    // The first two words of the party flag are its x and y as float bits.
    std::memcpy(all, party, sizeof all);
    SetFlag(0, all);
    uint32_t cursor = 0, i = 1;
    while (const CharCliHero *hero = compass.heroEnumActive(&cursor)) {
      if (i > 3)
        break;
      const float at[2] = {hero->flagPoint.x, hero->flagPoint.y};
      SetFlag(i++, at);
    }
    // Flags without a hero are set to infinity, so they count as not placed.
    for (; i <= 3; ++i) {
      const float none[2] = {INF, INF};
      SetFlag(i, none);
    }
  }
  ~CMapLayerHeroFlags() override {
    for (Flag &flag : m_flags)
      HandleCloseSafe(flag.model);
    HandleCloseSafe(m_images);
  }

  void OnUiMessage(uint32_t msgId, const void *record) override {
    if (!record)
      return;
    // The record for the party flag is just two floats, while the one for a hero starts with the
    // agent id and has the position after it.
    if (msgId == UI_HERO_FLAG_ALL) {
      SetFlag(0, (const float *)record);
    } else if (msgId == UI_HERO_FLAG) {
      const uint32_t *words = (const uint32_t *)record;
      // The hero's place in the enumeration is its flag index, counted from 1 as in the
      // constructor. Places past 3 have no flag and are ignored.
      uint32_t cursor = 0, i = 1;
      while (const CharCliHero *hero = GmCompassSvc().heroEnumActive(&cursor)) {
        if (hero->agent == words[0])
          break;
        ++i;
      }
      if (i <= 3)
        SetFlag(i, (const float *)(words + 1));
    }
  }

  // Unlike the marker quads, the flag geometry has a fixed size and the zoom sits in the model's
  // transform, so placing the flags again is enough.
  void OnZoomChanged() override {
    for (uint32_t i = 0; i < 4; ++i)
      if (Shown(i))
        Place(i);
  }

  void Draw() override {
    m_camera->SetProjection();
    for (Flag &flag : m_flags)
      if (flag.model && Shown((uint32_t)(&flag - m_flags)))
        DrawModels(1, &flag.model);
  }

  bool Get(uint32_t i, float position[2]) const {
    // The stored position is written out even for a flag that is not shown; the return value tells
    // the two apart.
    position[0] = m_flags[i].x;
    position[1] = m_flags[i].y;
    return Shown(i);
  }

private:
  struct Flag {
    HGrModel model = nullptr;
    float x = INF, y = INF;
  };

  // A flag is hidden only when neither coordinate is finite.
  bool Shown(uint32_t i) const { return std::isfinite(m_flags[i].x) || std::isfinite(m_flags[i].y); }

  // Stores the position, then picks the flag's cell in an image of four columns and two rows. A
  // hidden flag returns early and keeps its model for later use.
  void SetFlag(uint32_t i, const float position[2]) {
    Flag &flag = m_flags[i];
    flag.x = position[0];
    flag.y = position[1];
    if (!Shown(i))
      return;
    // The column is the flag index, and the second row is used near a visible marker. Flag 2 near
    // a marker gets 0.5, 0.5, 0.75, 1.0.
    const float v0 = NearVisibleMarker(flag.x, flag.y) ? 0.5f : 0.0f;
    const float u0 = (float)i / 4;
    TArray<Vertex> vertices;
    const float uv[4] = {u0, v0, u0 + 0.25f, v0 + 0.5f};
    // Centred on the origin and 32 units wide; Place supplies the position and the scale.
    Quad(&vertices, 0, 0, 16, uv, 0xffffffff);
    TArray<uint16_t> indices;
    QuadIndices(1, &indices);
    HGrGeoset geoset =
        GrGeosetCreate(vertices.Count(), VERTEX_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(), 0);
    if (!flag.model) {
      FramePoint dims = {}, pos = {};
      HGrMaterial material = m_images ? FrameImageListGetImage(m_images, i, &dims, &pos) : nullptr;
      HHandle geometry = geoset;
      flag.model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
      HandleCloseSafe(material);
      if (flag.model)
        GrModelSetLayer(flag.model, LAYER_MAP);
    } else {
      // The model and its material stay, and only the quad with its new texture cell is exchanged.
      GrModelSetSubmodelGeoset(flag.model, 0, geoset);
    }
    HandleCloseSafe(geoset);
    Place(i);
  }

  // Distances are taken in game units straight from the marker words. Offsets of 300 and 200 give
  // 130,000, below 147,456, so that marker counts as near. Markers the player cannot see are
  // passed over, so the flag's look does not give them away.
  bool NearVisibleMarker(float x, float y) const {
    uint32_t cursor = 0;
    CharCliMarkerInfo info = {};
    while (GmCompassSvc().markerEnum(&cursor, &info)) {
      if (!MarkerVisible(*m_camera, info))
        continue;
      const float dx = Word(info, 0) - x, dy = Word(info, 1) - y;
      if (dx * dx + dy * dy < FLAG_NEAR_SQ)
        return true;
    }
    return false;
  }

  void Place(uint32_t i) {
    Flag &flag = m_flags[i];
    if (!flag.model)
      return;
    const float game[2] = {flag.x, flag.y};
    const MapWorldPoint p = MapWorldFromGame(m_camera->m_missionRect, game);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    const float move[3] = {p.x, -p.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, move);
    // With a quad 32 units wide, this scale keeps the flag 32 wide on screen at any zoom.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1 / m_camera->GetZoom());
    GrModelSetTransform(flag.model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }

  Flag m_flags[4];
  HFrameImageList m_images = nullptr;
};

// ---- Observed agents -------------------------------------------------------------

class CMapLayerAgents : public CMapLayer {
public:
  explicit CMapLayerAgents(CMapCamera *camera) : CMapLayer(camera) {
    m_dynaset = GrDynasetCreate(VERTEX_FVF, 0);
    HGrTexture dots = LoadArt(ART_AGENT_DOTS, 0);
    HGrMaterial material = Material(dots, 7, 482);
    // The model is built around the dynamic set, so Update can refill the set without making a new
    // model.
    HHandle geometry = m_dynaset;
    m_dots = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseSafe(material);
    HandleCloseSafe(dots);
    HGrTexture ring = LoadArt(ART_AGENT_HIGHLIGHT, 0);
    HGrMaterial ringMaterial = Material(ring, 4, 2458);
    const float unit[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    m_highlight = GrBuildQuadModel(unit, 0, GR_BUILD_TEXCOORD_TEXTURE, ringMaterial);
    HandleCloseSafe(ringMaterial);
    HandleCloseSafe(ring);
    // Zero alpha hides the highlight until PlaceHighlight gives it a colour.
    const uint32_t clear = 0;
    if (m_highlight)
      GrModelSetColor(m_highlight, &clear);
    FrameRegisterMessage(camera->m_frame, UI_CONTROLLED_AGENT);
  }
  ~CMapLayerAgents() override {
    HandleCloseSafe(m_dots);
    HandleCloseSafe(m_highlight);
    HandleCloseSafe(m_dynaset);
  }

  void Update(float) override {
    // The groups are drawn in this order, so dots of later rows cover those of earlier ones. The
    // flags say whether a group's colour is darkened and whether it uses the right half of the dot
    // texture.
    static const struct {
      uint32_t filter;
      bool dim, second;
    } FILTERS[] = {{0x00fc0008, true, false}, {0x00140900, true, false}, {0x00040001, true, false},
                   {0x0001f8d0, false, true}, {0x0001f808, false, false}, {0x0005f900, false, false},
                   {0x00000801, false, false}};
    const GmCompassServices &compass = GmCompassSvc();
    const float m = 7 / m_camera->GetZoom();
    m_agents.clear();
    TArray<Vertex> vertices;
    const uint32_t controlled = compass.controlledAgent();
    const uint32_t noColour = 0;
    // Hidden again on each pass, so the highlight disappears when the controlled agent is not
    // among those listed.
    if (m_highlight)
      GrModelSetColor(m_highlight, &noColour);
    // The box starts inside out, so the first dot sets all its limits. Its y values are negated
    // like the vertices.
    float lo[3] = {INF, INF, 0}, hi[3] = {-INF, -INF, 0};
    for (const auto &f : FILTERS) {
      TArray<uint32_t> ids;
      compass.enumAgents(f.filter, &ids);
      for (uint32_t i = 0; i < ids.Count(); ++i) {
        float position[3] = {};
        compass.position(position, ids[i]);
        const MapWorldPoint p = MapWorldFromGame(m_camera->m_missionRect, position);
        m_agents.push_back({ids[i], p.x, p.y});
        uint32_t colour = compass.charColor(ids[i]);
        // Halves red, green and blue and keeps alpha. The mask removes the bit each channel would
        // get from its neighbour: 0xff80ff40 becomes 0xff407f20.
        if (f.dim)
          colour = (colour & 0xff000000) | ((colour >> 1) & 0x7f7f7f);
        const float u0 = f.second ? 0.5f : 0.0f;
        const float uv[4] = {u0, 0, u0 + 0.5f, 0.484375f};
        Quad(&vertices, p.x, -p.y, m, uv, colour);
        lo[0] = std::fmin(lo[0], p.x - m), hi[0] = std::fmax(hi[0], p.x + m);
        lo[1] = std::fmin(lo[1], -p.y - m), hi[1] = std::fmax(hi[1], -p.y + m);
        if (ids[i] == controlled && m_highlight)
          PlaceHighlight(p.x, p.y, m, u0);
      }
    }
    // By now m_agents is filled, so picking works even without a vertex set.
    if (!m_dynaset)
      return;
    // With no agent to show the set is emptied all the same: a lock is
    // always followed by its unlock, and an empty box has no extent.
    void *out = GrDynasetLockVertices(m_dynaset, vertices.Count());
    if (vertices.Count())
      std::memcpy(out, vertices.Ptr(), vertices.Count() * sizeof(Vertex));
    else
      lo[0] = lo[1] = hi[0] = hi[1] = 0;
    GrDynasetUnlockVertices(m_dynaset, lo, hi);
    TArray<uint16_t> indices;
    QuadIndices(vertices.Count() / 4, &indices);
    GrDynasetSetIndices(m_dynaset, indices.Count(), indices.Ptr());
  }

  // Broadcasts the selection and remembers that it came from the map, which keeps the following
  // UI_CONTROLLED_AGENT from moving the camera.
  int32_t OnPress(const FrameMouseMsg &mouse) override {
    const uint32_t agent = Nearest(mouse);
    if (!agent)
      return 0;
    UiMsgGameSelect select = {mouse.doubleClick ? 3u : 6u, agent};
    FrameBroadcastMessage(UI_MSG_GAME_SELECT, &select, nullptr);
    m_selectedByMap = true;
    return 1;
  }

  void OnHover(const FrameMouseMsg &mouse) override {
    const uint32_t agent = Nearest(mouse);
    if (agent == m_hovered)
      return;
    m_hovered = agent;
    // With no agent under the pointer the text is null, and SetTooltip then clears the tip.
    SetTooltip(m_camera->m_frame, agent ? GmCompassSvc().agentName(agent) : nullptr, mouse);
  }

  void OnUiMessage(uint32_t msgId, const void *) override {
    if (msgId != UI_CONTROLLED_AGENT)
      return;
    // The mark is used up by one message. A click on the map thus leaves the view where it is,
    // while a change of agent from elsewhere centres it on the tracked point.
    if (m_selectedByMap) {
      m_selectedByMap = false;
      return;
    }
    float p[2];
    m_camera->GetTrackedPoint(p);
    m_camera->SetCentre(p, false);
  }

  void Draw() override {
    m_camera->SetProjection();
    if (m_dots)
      DrawModels(1, &m_dots);
    // Drawn last, over the dots. When no agent is highlighted its colour is fully transparent.
    if (m_highlight)
      DrawModels(1, &m_highlight);
  }

private:
  struct Agent {
    uint32_t id;
    float x, y;
  };

  // The side is 3 * m against 2 * m for a dot, so at zoom 1 the highlight is 21 wide around a dot
  // of 14. The stored transform lasts until the next call.
  void PlaceHighlight(float x, float y, float m, float u0) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    const float move[3] = {x, -y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, move);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3 * m);
    GrModelSetTransform(m_highlight, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    // Scaling by half and shifting by u0 selects the same half of the texture as the agent's dot:
    // u runs from u0 to u0 + 0.5, and v from 0 to 0.5.
    const float half[3] = {0.5f, 0.5f, 1}, shift[3] = {u0, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
    GrTransformScale(GR_TRANSFORM_TEXTURE, half);
    GrModelSetTextureTransform(m_highlight, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    const uint32_t colour = 0xffffff00;
    GrModelSetColor(m_highlight, &colour);
  }

  // The reach is 7 screen units, half the width of a dot. An agent may have gone since the last
  // Update, so a candidate is validated before it is accepted; testing the distance first spares
  // that call for the rest.
  uint32_t Nearest(const FrameMouseMsg &mouse) const {
    const float at[2] = {mouse.x, mouse.y};
    float world[2];
    m_camera->PointToWorld(at, world);
    const float limit = 7 / m_camera->GetZoom();
    float best = limit * limit;
    uint32_t bestId = 0;
    for (const Agent &a : m_agents) {
      const float dx = a.x - world[0], dy = a.y - world[1];
      if (dx * dx + dy * dy < best && GmCompassSvc().validate(a.id)) {
        best = dx * dx + dy * dy;
        bestId = a.id;
      }
    }
    return bestId;
  }

  HGrDynaset m_dynaset = nullptr;
  HGrModel m_dots = nullptr;
  HGrModel m_highlight = nullptr;
  std::vector<Agent> m_agents;
  bool m_selectedByMap = false;
  uint32_t m_hovered = 0;
};

}  // namespace

// This and the other creators return a layer made with new, which the caller must delete. The
// destructors are virtual, so that works through the base pointer.
CMapLayer *MapLayerCreateWorld(CMapCamera *camera, uint32_t mapKind, uint32_t missionFlags) {
  return new CMapLayerWorld(camera, mapKind, missionFlags);
}
CMapLayer *MapLayerCreateMissionImage(CMapCamera *camera, uint32_t mission) {
  return new CMapLayerMissionImage(camera, mission);
}
CMapLayer *MapLayerCreateMarkers(CMapCamera *camera) {
  return new CMapLayerMarkers(camera);
}
CMapLayer *MapLayerCreateHeroFlags(CMapCamera *camera) {
  return new CMapLayerHeroFlags(camera);
}
CMapLayer *MapLayerCreateAgents(CMapCamera *camera) {
  return new CMapLayerAgents(camera);
}

// The cast gives null for a null layer or one of another kind; the result is then false and the
// output is untouched.
bool MapLayerMarkersGetEntry(CMapLayer *layer, uint32_t markerId, MapMarkerEntry *out) {
  auto *markers = dynamic_cast<CMapLayerMarkers *>(layer);
  return markers && markers->GetEntry(markerId, out);
}
uint32_t MapLayerMarkersPageCount(CMapLayer *layer) {
  auto *markers = dynamic_cast<CMapLayerMarkers *>(layer);
  return markers ? markers->PageCount() : 0;
}
bool MapLayerHeroFlagGet(CMapLayer *layer, uint32_t flag, float position[2]) {
  auto *flags = dynamic_cast<CMapLayerHeroFlags *>(layer);
  // The index is checked before Get, which reads the array of four without a test of its own.
  return flags && flag < 4 && flags->Get(flag, position);
}

// Copies one tile's DXT1 blocks out of the picture's block rows. The column and row count tiles,
// and the output must have room for MAP_IMAGE_TILE_BYTES.
void MapCutImageTile(const uint8_t *blocks, uint32_t width, uint32_t height, uint32_t column,
                     uint32_t row, uint8_t *tile) {
  constexpr uint32_t TILE_BLOCKS = MAP_IMAGE_TILE / 4, BLOCK_BYTES = 8;
  // DXT1 stores blocks of 4 x 4 pixels in 8 bytes, and a partial block at the edge is stored
  // whole, hence the rounding up: 600 pixels make 150 blocks.
  const uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
  // Clearing first means the parts beyond the picture need no further work. A zero DXT1 block
  // decodes to black.
  std::memset(tile, 0, MAP_IMAGE_TILE_BYTES);
  const uint32_t x0 = column * TILE_BLOCKS;
  if (x0 >= across)
    return;
  // The last column may be narrower than a tile. With 150 blocks across, column 2 starts at block
  // 128 and copies 22 blocks, or 176 bytes, per row.
  const uint32_t count = across - x0 < TILE_BLOCKS ? across - x0 : TILE_BLOCKS;
  for (uint32_t r = 0; r < TILE_BLOCKS; ++r) {
    // The row is computed in 64 bits so that a large tile row cannot wrap round and pass the test
    // against the height.
    const uint64_t y = (uint64_t)row * TILE_BLOCKS + r;
    if (y >= down)
      break;
    std::memcpy(tile + r * TILE_BLOCKS * BLOCK_BYTES,
                blocks + ((size_t)y * across + x0) * BLOCK_BYTES, count * BLOCK_BYTES);
  }
}

// The models remain the layer's and must not be closed by the caller. The rectangle is the one the
// border was last made for, with y negated. For another kind of layer nothing is written.
bool MapLayerMissionImageGet(CMapLayer *layer, HGrModel *tiles, HGrModel *border, float rect[4]) {
  auto *image = dynamic_cast<CMapLayerMissionImage *>(layer);
  if (!image)
    return false;
  *tiles = image->Tiles();
  *border = image->Border();
  std::memcpy(rect, image->Rect(), 4 * sizeof(float));
  return true;
}
