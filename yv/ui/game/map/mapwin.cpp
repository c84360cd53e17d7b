// The map window frame: its camera, its layers and the player arrow.
#include "yv/ui/game/map/mapwin.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmcompass.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/mapwin_internal.h"
#include "yv/ui/uiapi.h"

namespace {

// Runs the map window: a camera over world-map units, a stack of layers and the player's arrow,
// held in one record that the window procedure creates and destroys. Each render message advances
// the smoothing, lets the camera follow the tracked point and updates the layers; the custom
// render message then draws them with the arrow on top. Mouse input goes to the layers first and
// otherwise pans or zooms. The zoom is shared through the game context, so a change of zoom or
// frame size must be followed by a new clamp of the centre. The camera has to exist before the
// layers, which keep working through it.
constexpr uint32_t MSG_GET_RECORD = 79;
constexpr uint32_t GR_CLEAR_DEPTH = 2;  // the frame's record, for the layers' tests
constexpr uint32_t ART_ARROW = 23867;
constexpr uint32_t ART_ARROW_OBSERVER = 158487;
constexpr uint32_t ART_DRAG = 89821;
constexpr uint32_t TEXT_TITLE = 699;
constexpr uint32_t TEXT_TITLE_NAMED = 55784;
// Time for which the camera leaves the view alone after the player has dragged it; an observer
// gets longer.
constexpr float HOLD_SECONDS = 1.0f;
constexpr float HOLD_SECONDS_OBSERVER = 6.0f;
constexpr float MOVED_SQ = 0.0004f;  // 0.02 world-map units
// The floating window's size until the player sizes it: it has no controls
// to measure, so without this it would open at no size at all.
constexpr float FLOATING_WIDTH = 320.0f;
constexpr float FLOATING_HEIGHT = 320.0f;
constexpr uint32_t MISSION_FLAG_MAP_IMAGE = 0x40000;
constexpr uint32_t MOUSE_FLAGS_CREATE = 8;
constexpr uint32_t MOUSE_FLAGS_LAYERS = 34;
constexpr uint32_t UI_MSG_FIRST = 0x10000000;
constexpr uint32_t UI_MSG_LAST = 0x10000166;
constexpr uint32_t TAIL_COLOUR = 0x60000000;

// Messages the window registers for on creation. The window procedure passes on whatever arrives
// between UI_MSG_FIRST and UI_MSG_LAST, so another message for the layers needs an entry here as
// well.
const uint32_t UI_MESSAGES[] = {0x1000008e, 0x1000009e, 0x1000009f, 0x100000cb, 0x10000149,
                                0x1000014b, 0x1000014c, 0x1000014e, 0x1000014d, 0x1000014f};

void PreferredDistrict(uint32_t map, int32_t *territory, int32_t *language) {
  UiGetPreferredDistrict(map, territory, language);
}

const MapWinServices DEFAULT_SERVICES = {
    MissionCliIsPrivileged,
    MissionCliIsGameMaster,
    MissionCliGetLocalMissionId,
    CharCliMapPing,
    CharCliMapTravel,
    GmCamGetView,
    PreferredDistrict,
    GuildCliGetPlayerGuildGuid,
    GuildCliGetGuildHallMissionId,
    PrefGetFlag,
    PrefSetFlag,
    ConstMissionGetWorldMissions,
};
const MapWinServices *s_svc = &DEFAULT_SERVICES;

// The tracking windows share one zoom, kept with the character's UI state
// so that the floating map opens as it was left.
float &SharedZoom() {
  return GmContextGet()->mapZoom;
}

// The lower bound is tested first, and a value inside the range comes back unchanged.
float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Null when the mission has no record, so callers test the result before they index it.
const uint32_t *MissionWords(uint32_t mission) {
  const ConstMissionClientData *data = GmWorldHelpSvc().missionData(mission);
  return data ? data->words : nullptr;
}

// Gives all zeros for a world number out of range or without data. BuildCamera then finds no
// overlap with the mission and falls back to the mission's own rectangle.
void WorldBounds(uint32_t world, uint32_t out[4]) {
  const ConstWorldData *data = world < WORLDS ? GmWorldHelpSvc().worldData(world) : nullptr;
  if (!data) {
    std::memset(out, 0, 4 * sizeof(uint32_t));
    return;
  }
  // World-map units start at 0: a world reaching further up or left is
  // cut there, not turned into a huge unsigned corner that overlaps
  // nothing.
  out[0] = data->originX > 0 ? (uint32_t)data->originX : 0;
  out[1] = data->originY > 0 ? (uint32_t)data->originY : 0;
  out[2] = data->width;
  out[3] = data->height;
}

}  // namespace

// Null puts the defaults back, and the previous table is returned so that a caller can restore it.
// Only the pointer is kept, so the table must outlive its use.
const MapWinServices *MapWinSetServices(const MapWinServices *services) {
  const MapWinServices *previous = s_svc;
  s_svc = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const MapWinServices *MapWinDefaultServices() {
  return &DEFAULT_SERVICES;
}

const MapWinServices &MapWinSvc() {
  return *s_svc;
}

// ---- Drawing ---------------------------------------------------------------------

void MapDrawBegin() {
  HGrDevice device = FrameSystemGetDevice();
  // The frames drawn before leave their depths behind, and the world's
  // haze would tint a flat map.
  GrDeviceClear(device, GR_CLEAR_DEPTH, nullptr);
  // The current haze is pushed before it is switched off, so MapDrawEnd can bring it back.
  GrDevicePushHaze(device);
  static const uint32_t NO_HAZE = 0;
  GrDeviceSetHaze(device, &NO_HAZE, 0.0f, 0.0f);
  GrDeviceSetHazeHeight(device, 0.0f, 0.0f);
}

// Must follow each MapDrawBegin, or the haze stack is left one deeper and the world is drawn
// without haze.
void MapDrawEnd() {
  GrDevicePopHaze(FrameSystemGetDevice());
}

// ---- Camera ----------------------------------------------------------------------

void CMapCamera::FitVisible(float[2], float[2]) const {}

// Clamps on reading as well as on writing, because the stored zoom is plain shared state that may
// hold a value out of range. Callers divide by the result.
float CMapCamera::GetZoom() const {
  return Clamp(SharedZoom(), MAP_ZOOM_MIN, MAP_ZOOM_MAX);
}

// Keeps the visible area inside the bounds on each axis by itself. With bounds 0 to 1000, a frame
// 320 wide and zoom 2, 160 units are visible and the centre is held to 80 to 920. If more is
// visible than the bounds hold, as with a frame of 1200 at zoom 1, the map is centred at 500.
void CMapCamera::ClampCentre(const float in[2], float out[2]) const {
  const float zoom = GetZoom();
  for (int axis = 0; axis < 2; ++axis) {
    const float visible = m_frameSize[axis] / zoom;
    const float lo = (float)m_bounds[axis], hi = (float)m_bounds[axis + 2];
    if (visible < hi - lo)
      out[axis] = Clamp(in[axis], lo + visible / 2, hi - visible / 2);
    else
      out[axis] = (lo + hi) / 2;
  }
}

// The target is always clamped. Without immediate only the target changes, and the smoothing in
// Update carries the current centre there.
void CMapCamera::SetCentre(const float point[2], bool immediate) {
  ClampCentre(point, m_smoothing.target);
  if (immediate) {
    m_smoothing.current[0] = m_smoothing.target[0];
    m_smoothing.current[1] = m_smoothing.target[1];
  }
}

// A new zoom changes how much is visible, so the old target is clamped again and taken at once.
void CMapCamera::SetZoom(float z) {
  SharedZoom() = Clamp(z, MAP_ZOOM_MIN, MAP_ZOOM_MAX);
  const float target[2] = {m_smoothing.target[0], m_smoothing.target[1]};
  SetCentre(target, true);
}

// Mouse positions run from -1 to 1 with y up, while map y grows downward, hence the minus. At zoom
// 2 in a frame 320 wide, a mouse x of 1 lies 80 units right of the centre. It uses the current
// centre, not the target, to match what is on screen.
void CMapCamera::PointToWorld(const float mouse[2], float out[2]) const {
  const float zoom = GetZoom();
  out[0] = m_smoothing.current[0] + mouse[0] * m_frameSize[0] / zoom / 2;
  out[1] = m_smoothing.current[1] - mouse[1] * m_frameSize[1] / zoom / 2;
}

// The mission rectangle's top left corner becomes the game map's left edge and highest y, because
// the two y axes run opposite ways.
void CMapCamera::WorldToGame(const float world[2], float out[2]) const {
  float mapRect[4];
  GmWorldHelpSvc().mapRect(mapRect);
  out[0] = (world[0] - (float)m_missionRect[0]) * MAP_WORLD_UNIT + mapRect[0];
  out[1] = mapRect[3] - (world[1] - (float)m_missionRect[1]) * MAP_WORLD_UNIT;
}

// Follows the controlled agent, or failing that the selected marker. If neither can be had, the
// last known point is returned, so the view does not jump when the agent vanishes for a moment.
void CMapCamera::GetTrackedPoint(float out[2]) {
  const GmCompassServices &compass = GmCompassSvc();
  bool found = false;
  const uint32_t agent = compass.controlledAgent();
  if (agent && compass.validate(agent)) {
    float position[3] = {};
    compass.position(position, agent);
    const MapWorldPoint p = MapWorldFromGame(m_missionRect, position);
    m_lastTracked[0] = p.x;
    m_lastTracked[1] = p.y;
    found = true;
  }
  if (!found) {
    CharCliMarkerInfo marker = {};
    if (uint32_t id = compass.selectedMarker(); id && compass.markerGet(id, &marker)) {
      float game[2];
      // The marker's first two words hold the bits of floats, so they are copied bytewise, not
      // converted as numbers.
      std::memcpy(&game[0], &marker.words[0], 4);
      std::memcpy(&game[1], &marker.words[1], 4);
      const MapWorldPoint p = MapWorldFromGame(m_missionRect, game);
      m_lastTracked[0] = p.x;
      m_lastTracked[1] = p.y;
    }
  }
  out[0] = m_lastTracked[0];
  out[1] = m_lastTracked[1];
}

void CMapCamera::VisibleRect(float rect[4]) const {
  const float zoom = GetZoom();
  float size[2] = {m_frameSize[0] / zoom, m_frameSize[1] / zoom};
  float centre[2] = {m_smoothing.current[0], m_smoothing.current[1]};
  // The virtual hook lets a fixed camera correct size and centre for its placement; in the base
  // camera it does nothing.
  FitVisible(size, centre);
  rect[0] = centre[0] - size[0] / 2;
  rect[1] = centre[1] - size[1] / 2;
  rect[2] = centre[0] + size[0] / 2;
  rect[3] = centre[1] + size[1] / 2;
}

// Maps the visible rectangle to an area starting at 0, 0. Models are placed at (x, -y), so the
// rectangle's lower left corner is (rect[0], -rect[3]), and this shift takes it to the origin.
void CMapCamera::SetProjection() const {
  float rect[4];
  VisibleRect(rect);
  const float vw = rect[2] - rect[0], vh = rect[3] - rect[1];
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  const float move[3] = {-rect[0], rect[3], 0};
  GrTransformTranslate(GR_TRANSFORM_VIEW, move);
  const float ortho[4] = {0, 0, vw, vh};
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, ortho, 1.0f);
}

// Shrinks the visible area to the placed size while holding one edge still. With a width of 200
// cut to 150 and pos.x at 0, the centre moves by 50 - 25 = 25, so the area runs from -50 to 100
// about the old centre and the right edge stays. With pos.x of 1 or more it moves by -25 and the
// left edge stays.
void CMapCameraFixed::FitVisible(float size[2], float centre[2]) const {
  FramePoint pos = {}, placed = {};
  FrameGetPlacement(m_frame, &pos, &placed, nullptr, nullptr);
  const float newSize[2] = {placed.x, placed.y};
  if (pos.x < 1)
    centre[0] += size[0] - newSize[0];
  if (pos.y < 1)
    centre[1] -= size[1] - newSize[1];
  if (newSize[0] < size[0])
    centre[0] -= (size[0] - newSize[0]) / 2;
  if (newSize[1] < size[1])
    centre[1] += (size[1] - newSize[1]) / 2;
  size[0] = newSize[0];
  size[1] = newSize[1];
}

// Ignores the point asked for and shows the middle of the mission's rectangle, always at once.
// Following and dragging therefore do not move this camera.
void CMapCameraFixed::SetCentre(const float[2], bool) {
  const float middle[2] = {((float)m_missionRect[0] + (float)m_missionRect[2]) / 2,
                           ((float)m_missionRect[1] + (float)m_missionRect[3]) / 2};
  ClampCentre(middle, m_smoothing.target);
  m_smoothing.current[0] = m_smoothing.target[0];
  m_smoothing.current[1] = m_smoothing.target[1];
}

// ---- The window ------------------------------------------------------------------

namespace {

// An observer always gets the mission's own image. Others need a record with an image, the flag
// that allows it and a game map, and get the world map otherwise.
bool MissionImageMode(const uint32_t *words) {
  if (GmWorldHelpSvc().isObserver())
    return true;
  return words && words[MISSION_COL_MAP_IMAGE] && (words[MISSION_COL_FLAGS] & MISSION_FLAG_MAP_IMAGE) &&
         GmWorldHelpSvc().mapKind() == MISSION_MAP_GAME;
}

// Sets up everything the layers and the arrow read from the camera: world, mission rectangle,
// bounds and a first tracked point. It has to run before BuildLayers.
void BuildCamera(GmMapWindow *w, uint32_t style, bool imageMode) {
  CMapCamera *camera = (style & MAP_WINDOW_STYLE_FIXED) ? new CMapCameraFixed : new CMapCamera;
  camera->m_frame = w->frame;
  const GmWorldHelpServices &help = GmWorldHelpSvc();
  const uint32_t mission = help.missionId();
  const uint32_t *words = MissionWords(mission);
  camera->m_world = words ? words[MISSION_COL_WORLD] : 0;
  if (imageMode) {
    float mapRect[4];
    help.mapRect(mapRect);
    // The mission image has its own units starting at 0, so only the size of the game rectangle
    // counts; a part unit at the end is dropped.
    const uint32_t rect[4] = {0, 0, (uint32_t)std::floor((mapRect[2] - mapRect[0]) / MAP_WORLD_UNIT),
                              (uint32_t)std::floor((mapRect[3] - mapRect[1]) / MAP_WORLD_UNIT)};
    std::memcpy(camera->m_missionRect, rect, sizeof rect);
    std::memcpy(camera->m_bounds, rect, sizeof rect);
  } else {
    MapGetMissionRect(mission, camera->m_missionRect);
    uint32_t *r = camera->m_missionRect;
    // A mission without an area is reduced to its point on the world map, as a rectangle of no
    // size. Render draws no arrow for such a rectangle.
    if (!r[0] && !r[1] && !r[2] && !r[3] && words) {
      r[0] = r[2] = words[MISSION_COL_POINT_X];
      r[1] = r[3] = words[MISSION_COL_POINT_Y];
    }
    WorldBounds(camera->m_world, camera->m_bounds);
    const uint32_t *b = camera->m_bounds;
    // If the mission lies outside its world's bounds, the mission rectangle becomes the bounds.
    // Otherwise the clamp would keep the camera away from the place it should show. Rectangles
    // that merely touch do not overlap.
    const bool overlap = b[0] < r[2] && r[0] < b[2] && b[1] < r[3] && r[1] < b[3];
    if (!overlap)
      std::memcpy(camera->m_bounds, r, 4 * sizeof(uint32_t));
  }
  // The middle of the mission stands in as the tracked point until an agent or marker supplies
  // one.
  camera->m_lastTracked[0] = ((float)camera->m_missionRect[0] + (float)camera->m_missionRect[2]) / 2;
  camera->m_lastTracked[1] = ((float)camera->m_missionRect[1] + (float)camera->m_missionRect[3]) / 2;
  w->camera = camera;
}

// The order of adding is the order of drawing, and presses are offered in reverse, so a layer
// added later lies on top and gets the click first.
void BuildLayers(GmMapWindow *w, bool imageMode) {
  const GmWorldHelpServices &help = GmWorldHelpSvc();
  const GmCompassServices &compass = GmCompassSvc();
  const uint32_t mission = help.missionId();
  if (imageMode) {
    // This writes the shared zoom, so it also holds for other windows that read it.
    w->camera->SetZoom(2.5f);
    w->layers.Add(MapLayerCreateMissionImage(w->camera, mission));
  } else if (w->camera->m_world < WORLDS) {
    w->layers.Add(MapLayerCreateWorld(w->camera, help.mapKind(), help.missionFlags()));
  } else {
    // A mission record that names no world has no world map to show.
    LogMsg(1, u"Mission %u names no world (%u).\n", mission, w->camera->m_world);
  }
  if (help.mapKind() == MISSION_MAP_GAME &&
      ((compass.isLeader() && compass.henchmanCount(compass.playerPartyId())) ||
       compass.heroActiveCount()))
    w->layers.Add(MapLayerCreateHeroFlags(w->camera));
  w->layers.Add(MapLayerCreateMarkers(w->camera));
  if (help.isObserver())
    w->layers.Add(MapLayerCreateAgents(w->camera));
}

void BuildArrow(GmMapWindow *w) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(w->observer ? ART_ARROW_OBSERVER : ART_ARROW, path);
  HGrTexture texture = GrTextureLoad(path, 0);
  const uint32_t op = 7, word = 402;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, 0, 0);
  HandleCloseSafe(texture);
  // The art's outer texel ring is not drawn.
  constexpr float IN = 0.015625f, OUT = 0.984375f;
  // The quad is 32 by 32, but its origin lies 4.5 units below its middle, so the arrow turns about
  // that point.
  const GrBuildVertex v[4] = {{{-16.0f, 20.5f, 0}, {0, 0, -1}, {IN, IN}},
                              {{16.0f, 20.5f, 0}, {0, 0, -1}, {OUT, IN}},
                              {{-16.0f, -11.5f, 0}, {0, 0, -1}, {IN, OUT}},
                              {{16.0f, -11.5f, 0}, {0, 0, -1}, {OUT, OUT}}};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  HGrGeoset geoset = GrGeosetCreate(4, GR_BUILD_FVF, v, 6, indices, 0);
  HHandle geometry = geoset;
  w->arrow = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  if (w->arrow)
    GrModelSetLayer(w->arrow, 6);
  // These handles are closed whether or not the model was made.
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
}

// Sets the arrow's position, heading, size and opacity. It has to run again whenever the tracked
// point, view direction or zoom changes, which Update does on each call.
void PlaceArrow(GmMapWindow *w) {
  if (!w->arrow)
    return;
  float point[2];
  // An observer's arrow shows where the camera is, not the tracked point that the map follows.
  if (w->observer) {
    float position[3], target[3], fov;
    MapWinSvc().cameraView(position, target, &fov);
    const MapWorldPoint p = MapWorldFromGame(w->camera->m_missionRect, position);
    point[0] = p.x;
    point[1] = p.y;
  } else {
    w->camera->GetTrackedPoint(point);
  }
  float view[3] = {};
  GmCompassSvc().viewDirection(view, 1);
  // A view straight down has no heading, so its length of 0 is not divided by and the arrow points
  // north.
  float length = std::sqrt(view[0] * view[0] + view[1] * view[1]);
  float hx = length > 0 ? view[0] / length : 0, hy = length > 0 ? view[1] / length : 1;
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  const float move[3] = {point[0], -point[1], 0};
  GrTransformTranslate(GR_TRANSFORM_WORLD, move);
  // The art points up (+y); the heading is in game axes, y north.
  const float axis[3] = {0, 0, 1};
  // Rotation is counterclockwise, hence the negated x: north (0, 1) gives 0, and east (1, 0) gives
  // a quarter turn clockwise.
  GrTransformRotate(GR_TRANSFORM_WORLD, std::atan2(-hx, hy), axis);
  // Undoes the zoom, so the arrow keeps the same size on screen.
  GrTransformScaleUniform(GR_TRANSFORM_WORLD, 1.0f / w->camera->GetZoom());
  GrModelSetTransform(w->arrow, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  const uint32_t alpha =
      (uint32_t)std::floor(FrameGetOpacity(w->frame) * w->arrowAlpha * 255.0f);
  const uint32_t colour = (alpha << 24) | 0xffffff;
  GrModelSetColor(w->arrow, &colour);
}

void SetTitle(GmMapWindow *w) {
  const uint32_t *words = MissionWords(GmWorldHelpSvc().missionId());
  if (words && words[MISSION_COL_NAME]) {
    TextWordArray title, name;
    TextEncodeIdInto(&title, TEXT_TITLE);
    TextEncodeIdInto(&name, words[MISSION_COL_NAME]);
    FrameSetTitle(w->frame, TextEncodeIdArgs(TEXT_TITLE_NAMED, TEXT_PARAM_CODED_FIRST, title.Ptr(),
                                             TEXT_PARAM_CODED_FIRST + 1, name.Ptr(), 0u));
  } else {
    FrameSetTitle(w->frame, TextEncodeId(TEXT_TITLE));
  }
}

// Stores the record in the frame first, then builds in order of need: camera, layers on the
// camera, arrow placed through the camera.
void Create(const FrameMsgHdr *hdr) {
  GmMapWindow *w = new GmMapWindow;
  *hdr->param = w;
  w->frame = hdr->frameId;
  w->observer = GmWorldHelpSvc().isObserver();
  const uint32_t *words = MissionWords(GmWorldHelpSvc().missionId());
  const bool imageMode = MissionImageMode(words);
  BuildCamera(w, hdr->style, imageMode);
  BuildLayers(w, imageMode);
  FrameSetMouseFlags(w->frame, MOUSE_FLAGS_LAYERS, 0);
  SetTitle(w);
  FrameSetMouseFlags(w->frame, MOUSE_FLAGS_CREATE, 0);
  FrameRegisterMessage(w->frame, FRAME_MSG_RENDER);
  for (uint32_t msg : UI_MESSAGES)
    FrameRegisterMessage(w->frame, msg);
  FrameRegisterMessage(w->frame, FRAME_MSG_RENDER_CUSTOM);
  // The frame system sends the render message only to frames with this style.
  FrameGetRecord(w->frame)->style |= FRAME_STYLE_RENDER_MSG;
  BuildArrow(w);
  PlaceArrow(w);
  float tracked[2];
  w->camera->GetTrackedPoint(tracked);
  // Starting from the present point keeps the first Update from taking the distance from an unset
  // one as movement.
  w->prevTracked[0] = tracked[0];
  w->prevTracked[1] = tracked[1];
  // The frame's size comes only with the layout message, which clamps this centre again.
  w->camera->SetCentre(tracked, true);
}

// The layers were given a pointer to the camera, so they are deleted before it.
void Destroy(GmMapWindow *w) {
  HandleCloseSafe(w->arrow);
  for (uint32_t i = 0; i < w->layers.Count(); ++i)
    delete w->layers[i];
  delete w->camera;
  delete w;
}

// Points on the edge count as inside. Both the drag-over answer and the drop use this test, so
// they agree on what is accepted.
bool InsideMapRect(const float game[2]) {
  float mapRect[4];
  GmWorldHelpSvc().mapRect(mapRect);
  return game[0] >= mapRect[0] && game[0] <= mapRect[2] && game[1] >= mapRect[1] &&
         game[1] <= mapRect[3];
}

void DropToGame(GmMapWindow *w, const FrameDragMsg &drop, float game[2]) {
  const float mouse[2] = {drop.x, drop.y};
  float world[2];
  w->camera->PointToWorld(mouse, world);
  w->camera->WorldToGame(world, game);
}

// A privileged user holding both modifiers pings the place in game coordinates and nothing else
// happens. Otherwise the topmost layer that takes the press ends it, and only a press no layer
// wants starts a drag.
void Press(GmMapWindow *w, const FrameMouseMsg &mouse) {
  const float point[2] = {mouse.x, mouse.y};
  if (MapWinSvc().isPrivileged() && (mouse.modifiers & 2) && (mouse.modifiers & 4)) {
    float world[2], game[2];
    w->camera->PointToWorld(point, world);
    w->camera->WorldToGame(world, game);
    MapWinSvc().mapPing({game[0], game[1], 0, 0});
    return;
  }
  for (uint32_t i = w->layers.Count(); i-- > 0;)
    if (w->layers[i]->OnPress(mouse))
      return;
  w->dragging = true;
  w->dragAnchor[0] = point[0];
  w->dragAnchor[1] = point[1];
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(ART_DRAG, path);
  const int32_t hotSpot[2] = {6, 6};
  FrameSetCursorArt(w->frame, path, hotSpot);
}

void ZoomChanged(GmMapWindow *w) {
  for (uint32_t i = 0; i < w->layers.Count(); ++i)
    w->layers[i]->OnZoomChanged();
}

// Hover goes to every layer, but only while no drag is under way.
void Move(GmMapWindow *w, const FrameMouseMsg &mouse) {
  if (!w->dragging) {
    for (uint32_t i = 0; i < w->layers.Count(); ++i)
      w->layers[i]->OnHover(mouse);
    return;
  }
  const float point[2] = {mouse.x, mouse.y};
  if (mouse.buttonState & 1) {
    float from[2], to[2];
    w->camera->PointToWorld(w->dragAnchor, from);
    w->camera->PointToWorld(point, to);
    // Moves the centre by the way the mouse went, in reverse, so the grabbed spot stays under the
    // pointer. At zoom 1 in a frame 320 wide, going from 0 to 0.5 moves the centre 80 units left,
    // unless the bounds stop it.
    const float centre[2] = {w->camera->m_smoothing.current[0] + from[0] - to[0],
                             w->camera->m_smoothing.current[1] + from[1] - to[1]};
    w->camera->SetCentre(centre, true);
  } else if (mouse.buttonState & 2) {
    // Dragging up zooms in: the full height of the window, from -1 to 1, adds 0.5.
    w->camera->SetZoom(w->camera->GetZoom() + (point[1] - w->dragAnchor[1]) * 0.25f);
    ZoomChanged(w);
  }
  // Each move is measured from the last one, because the centre or zoom it was based on has just
  // changed.
  w->dragAnchor[0] = point[0];
  w->dragAnchor[1] = point[1];
}

void Wheel(GmMapWindow *w, const FrameMouseMsg &mouse) {
  // For wheel messages the button field carries the signed turn, so it goes through int32_t to
  // keep a negative value. A turn of 120 changes the zoom by 0.5.
  const float delta = (float)(int32_t)mouse.button;
  SharedZoom() = Clamp(w->camera->GetZoom() + delta / 240.0f, MAP_ZOOM_MIN, MAP_ZOOM_MAX);
  const float target[2] = {w->camera->m_smoothing.target[0], w->camera->m_smoothing.target[1]};
  w->camera->SetCentre(target, true);
  ZoomChanged(w);
}

// Decides whether the camera may follow. The distance moved is taken per call, so following starts
// only when the point moves more than 0.02 units between two calls and the hold has run out.
void Update(GmMapWindow *w, float e) {
  CMapCamera *camera = w->camera;
  float p[2];
  camera->GetTrackedPoint(p);
  const float dx = p[0] - w->prevTracked[0], dy = p[1] - w->prevTracked[1];
  const float d2 = dx * dx + dy * dy;
  w->prevTracked[0] = p[0];
  w->prevTracked[1] = p[1];
  w->holdSeconds = w->holdSeconds > e ? w->holdSeconds - e : 0;
  MathSmoothDamp2(&camera->m_smoothing, e);
  if (w->dragging) {
    // Movement during a drag starts the hold again, so the view is not pulled back as soon as the
    // button is let go. For an observer the hold is renewed even when nothing moves.
    if (d2 > MOVED_SQ)
      w->holdSeconds = w->observer ? HOLD_SECONDS_OBSERVER : HOLD_SECONDS;
    else if (w->observer)
      w->holdSeconds = HOLD_SECONDS_OBSERVER;
  } else if (w->observer) {
    float rect[4];
    camera->VisibleRect(rect);
    const float vw = rect[2] - rect[0], vh = rect[3] - rect[1];
    // An observer's view follows only when the point comes within a margin of the edge, an eighth
    // of the shorter visible side: 15 units for an area of 160 by 120. Small movements in the
    // middle leave the map still.
    const float m = (vw < vh ? vw : vh) / 8;
    const float cx = camera->m_smoothing.current[0], cy = camera->m_smoothing.current[1];
    const bool outside = p[0] < cx - vw / 2 + m || p[0] > cx + vw / 2 - m ||
                         p[1] < cy - vh / 2 + m || p[1] > cy + vh / 2 - m;
    if (outside && w->holdSeconds == 0)
      camera->SetCentre(p, false);
  } else if (d2 > MOVED_SQ && w->holdSeconds == 0) {
    camera->SetCentre(p, false);
  }
  for (uint32_t i = 0; i < w->layers.Count(); ++i)
    w->layers[i]->Update(e);
  // Comes last so that the arrow is placed with this call's tracked point and zoom.
  PlaceArrow(w);
}

void Render(GmMapWindow *w) {
  MapDrawBegin();
  for (uint32_t i = 0; i < w->layers.Count(); ++i)
    w->layers[i]->Draw();
  // A second pass over all layers, so what one draws here lies above the plain drawing of every
  // other.
  for (uint32_t i = 0; i < w->layers.Count(); ++i)
    w->layers[i]->DrawOver();
  const uint32_t *r = w->camera->m_missionRect;
  // A mission rectangle without area gives no scale for placing the arrow, so it is left out.
  if (w->arrow && r[0] < r[2] && r[1] < r[3]) {
    // The projection has to be in place before the arrow's view is set from it.
    w->camera->SetProjection();
    GrModelsSetView(1, &w->arrow);
    GrDeviceDrawModels(FrameSystemGetDevice(), 1, &w->arrow, 0);
  }
  MapDrawEnd();
}

// The pointer tail of the inset: a shadow from the window's edge to the
// place on the world map it shows.
void DrawTail(GmMapWindow *w, const FrameDrawRec &draw) {
  // The target is kept in the parent's coordinates and has to be converted on each draw, as the
  // window may have moved.
  FramePoint target = {};
  FrameConvertPoint(&target, FrameGetParent(w->frame), {w->tailTarget[0], w->tailTarget[1]},
                    w->frame);
  const FrameRect f = draw.frameRect;
  const float x0 = f.x0 + 5, y0 = f.y0 + 4, x1 = f.x1 - 4, y1 = f.y1 + 3;
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  // The near corner is the one on the target's side of the middle; the far values are the opposite
  // edges.
  const float nearX = target.x < cx ? x0 : x1, farX = target.x < cx ? x1 : x0;
  const float nearY = target.y < cy ? y0 : y1, farY = target.y < cy ? y1 : y0;
  const bool beyondY = target.y < y0 || target.y > y1;
  const bool beyondX = target.x < x0 || target.x > x1;
  // A target inside the box needs no tail.
  if (!beyondX && !beyondY)
    return;
  const float v[4][3] = {{target.x, target.y, 0}, {nearX, nearY, 0}, {farX, nearY, 0},
                         {nearX, farY, 0}};
  uint16_t indices[6];
  uint32_t count = 0;
  // Above or below the box, the tail spreads to the whole near horizontal edge; to the left or
  // right, to the near vertical one. A target off a corner gets both triangles, six indices in
  // all.
  if (beyondY) {
    indices[count++] = 0, indices[count++] = 2, indices[count++] = 1;
  }
  if (beyondX) {
    indices[count++] = 0, indices[count++] = 1, indices[count++] = 3;
  }
  HGrGeoset geoset = GrGeosetCreate(4, 1, v, count, indices, 0);
  HGrTexture texture = GrBuildSolidTexture(TAIL_COLOUR);
  const uint32_t op = 7, word = 0;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, 0, 0);
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  if (model)
    FrameContentAddModels(w->frame, 1, &model, 1);
  HandleCloseSafe(model);
  HandleCloseSafe(material);
  HandleCloseSafe(texture);
  HandleCloseSafe(geoset);
}

}  // namespace

// Asks the frame itself for its record and stays null if the frame does not answer.
GmMapWindow *MapWindowGet(uint32_t frame) {
  GmMapWindow *w = nullptr;
  FrameSendMessage(frame, MSG_GET_RECORD, nullptr, &w);
  return w;
}

// Class query and creation are handled before the record is fetched, because it does not exist
// yet; any other message without a record goes to the default. Returning 1 ends a message here,
// while break also lets the default procedure see it.
int32_t MapWindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY) {
    // Mouse positions arrive frame-normalised; the layers draw from the
    // render message.
    if (auto *query = (FrameBaseClassQuery *)param; query && query->style)
      *query->style |= FRAME_STYLE_NORM_COORDS;
    return FrameDefProc(hdr, param, extra);
  }
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  GmMapWindow *w = hdr->param ? (GmMapWindow *)*hdr->param : nullptr;
  if (!w)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The stored pointer is cleared after this, so later messages find no record instead of a
      // deleted one.
      Destroy(w);
      *hdr->param = nullptr;
      break;
    case MSG_GET_RECORD:
      if (extra)
        *(GmMapWindow **)extra = w;
      return 1;
    case FRAME_MSG_DRAW:
      if (param && !w->camera->SuppressTail() && (((const FrameDrawRec *)param)->dirtyLayers & 1))
        DrawTail(w, *(const FrameDrawRec *)param);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (param)
        Press(w, *(const FrameMouseMsg *)param);
      return 1;
    case FRAME_MSG_DROP:
      if (param) {
        float game[2];
        DropToGame(w, *(const FrameDragMsg *)param, game);
        // A drop outside the mission's map is swallowed without telling the parent.
        if (InsideMapRect(game))
          FrameNotifyParent(w->frame, MAP_WINDOW_NOTIFY_DROP, game, nullptr);
      }
      return 1;
    case FRAME_MSG_DRAG_OVER:
      // Only drags of type 0 get an answer; for others the accept value is left as it was.
      if (auto *drop = (const FrameDragMsg *)param; drop && drop->accept && drop->type == 0) {
        float game[2];
        DropToGame(w, *drop, game);
        *drop->accept = InsideMapRect(game) ? 1 : 0;
      }
      return 1;
    case FRAME_MSG_MOUSE_MOVE:
      if (param)
        Move(w, *(const FrameMouseMsg *)param);
      return 1;
    case FRAME_MSG_MOUSE_UP:
      // Releasing any button ends the drag, even if the other is still held.
      w->dragging = false;
      FrameClearCursor(w->frame);
      return 1;
    case FRAME_MSG_MOUSE_WHEEL:
      if (param)
        Wheel(w, *(const FrameMouseMsg *)param);
      return 1;
    case FRAME_MSG_RENDER_CUSTOM:
      Render(w);
      return 1;
    case FRAME_MSG_MEASURE:
      // Only the floating window asks for a size, cut to what is available: 500 wide gives 320,
      // 200 gives 200. A fixed window is measured by the default procedure.
      if (auto *m = (const FrameMeasureRec *)param;
          m && m->desired && !(hdr->style & MAP_WINDOW_STYLE_FIXED)) {
        *m->desired = {std::fmin(m->availWidth, FLOATING_WIDTH),
                       std::fmin(m->availHeight, FLOATING_HEIGHT)};
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param) {
        // The camera needs the new size before the centre is clamped again, since the size decides
        // how much is visible.
        w->size[0] = w->camera->m_frameSize[0] = layout->clientWidth;
        w->size[1] = w->camera->m_frameSize[1] = layout->clientHeight;
        const float target[2] = {w->camera->m_smoothing.target[0],
                                 w->camera->m_smoothing.target[1]};
        w->camera->SetCentre(target, true);
      }
      break;
    case FRAME_MSG_RENDER:
      // The message carries the elapsed seconds; without them the update runs with 0, so no hold
      // time passes.
      Update(w, param ? *(const float *)param : 0.0f);
      break;
    case MAP_WINDOW_MSG_TAIL:
      if (param) {
        // The target is copied because the tail is drawn later; the invalidation brings that draw
        // about.
        std::memcpy(w->tailTarget, param, sizeof w->tailTarget);
        FrameContentInvalidate(w->frame);
      }
      return 1;
    default:
      // The layers each get the message in turn, and the default procedure still sees it
      // afterwards.
      if (hdr->msgId >= UI_MSG_FIRST && hdr->msgId <= UI_MSG_LAST) {
        for (uint32_t i = 0; i < w->layers.Count(); ++i)
          w->layers[i]->OnUiMessage(hdr->msgId, param);
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
