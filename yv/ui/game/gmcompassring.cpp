// The ring of hero-command buttons along the compass disc's edge: four
// commands and a button that clears every flag.
#include <cmath>
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmcompass_internal.h"
#include "yv/ui/game/gmworldhelp.h"

namespace {

// ART_RING is a file id; creation turns it into a path before loading the texture.
constexpr uint32_t ART_RING = 256680;
constexpr uint32_t RING_BUTTONS = 4;
// One past the last index of TIP_TEXTS, so it never equals the state of a tip that is showing.
constexpr uint32_t TIP_NONE = 7;
// Both limits are squared radii, as fractions of the ring's size, so the hit test can compare
// squared distances without a root: 0.359375 squared and 0.484375 squared.
constexpr float BAND_IN = 0.129150390625f;
constexpr float BAND_OUT = 0.234619140625f;
// Sine ranges of commands 0 to 3, then of the clear button.
constexpr float EDGES[] = {-0.520667f, -0.251113f, 0.0528229f, 0.337979f, 0.619561f, 0.887481f};
// Indexed by tip state: 0 for the clear button, 1 for a command whose flag is placed, 2 and 3 for
// command 0 without and with leadership, 4 to 6 for commands 1 to 3.
const uint32_t TIP_TEXTS[] = {24, 51741, 50495, 51766, 50496, 50496, 50496};

bool AnyPlaced(uint32_t commands) {
  for (uint32_t c = 0; c < commands; ++c)
    if (GmCompassFlagPlaced(c))
      return true;
  return false;
}

void SetTip(GmCompassRing *ring, uint32_t frame, uint32_t index, uint32_t command) {
  // The same state with a tooltip still on the frame needs no new text. The second test matters
  // because the tooltip can be gone while tipState stays.
  if (index == ring->tipState && FrameHasTooltip(frame))
    return;
  ring->tipState = index;
  const char16_t *coded;
  // States 4 to 6 put the hero's name into the text. Without an agent or a name the same text id
  // is encoded with no argument.
  if (index >= 4) {
    const uint32_t agent = GmCompassHeroAgent(command);
    const char16_t *name = agent ? GmCompassSvc().agentName(agent) : nullptr;
    coded = name ? TextEncodeIdArgs(TIP_TEXTS[index], TEXT_PARAM_CODED_FIRST, name, 0u)
                 : TextEncodeId(TIP_TEXTS[index]);
  } else {
    coded = TextEncodeId(TIP_TEXTS[index]);
  }
  if (!coded)
    return;
  // The length is counted in UTF-16 units and passed on in bytes with the terminator: 5 units give
  // 12 bytes.
  uint32_t length = 0;
  while (coded[length])
    ++length;
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
  FramePoint origin = {}, pos = {}, root = {};
  FrameConvertPoint(&origin, frame, {0, 0}, 0);
  FrameGetPlacement(0, &pos, &root, nullptr, nullptr);
  // The tip's anchor values and the sign of its horizontal offset switch once the frame's origin
  // passes a quarter of root.x.
  if (origin.x > root.x / 4)
    FrameSetTooltipPlacement(frame, 3, 12, {ring->size[0] / 4, ring->size[1] * 0.1f});
  else
    FrameSetTooltipPlacement(frame, 5, 10, {-ring->size[0] / 4, ring->size[1] * 0.1f});
}

void Tooltip(GmCompassRing *ring, uint32_t frame) {
  if (ring->clearHovered) {
    SetTip(ring, frame, 0, 0);
  } else if (ring->hovered < RING_BUTTONS) {
    const uint32_t c = ring->hovered;
    uint32_t index;
    // A placed flag outranks the other tips, whichever command it belongs to. An unplaced command
    // 2 gives 3 + 2 = 5, a tip with a hero name.
    if (GmCompassFlagPlaced(c))
      index = 1;
    else if (c == 0)
      index = GmCompassSvc().isLeader() ? 3 : 2;
    else
      index = 3 + c;
    SetTip(ring, frame, index, c);
  } else {
    // Forgetting the state along with the tooltip makes the next hover build its text again, even
    // for the same button.
    ring->tipState = TIP_NONE;
    FrameClearTooltip(frame);
  }
}

void PlaceRing(GmCompassRing *ring) {
  if (!ring->ring)
    return;
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  // The smaller side sets the scale, so a 200 by 160 ring is drawn at 160. Push and pop leave the
  // shared world transform as it was.
  GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::fmin(ring->size[0], ring->size[1]));
  GrModelSetTransform(ring->ring, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

}  // namespace

GmCompassRing *GmCompassRingCreate(const float size[2], HFrameImageList buttonImages) {
  GmCompassRing *ring = (GmCompassRing *)MemAllocPlain(sizeof(GmCompassRing));
  // The record is plain zeroed memory without a constructor, so hovered and tipState must be set
  // by hand: zero would mean command 0 and the clear button's tip.
  std::memset(ring, 0, sizeof(*ring));
  ring->hovered = AI_COMMAND_NONE;
  ring->tipState = TIP_NONE;
  // The ring holds its own handle to the images and closes it in GmCompassRingDestroy; the
  // caller's handle stays the caller's.
  ring->images = buttonImages ? HandleDuplicate(buttonImages) : nullptr;
  ring->size[0] = size[0];
  ring->size[1] = size[1];
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(ART_RING, path);
  HGrTexture texture = GrTextureLoad(path, 16);
  const uint32_t op = 7, word = 2432;
  const int32_t slot = 0;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &op, &word, nullptr, &slot, 0x3e0, 15);
  HandleCloseSafe(texture);
  const float quad[4] = {0, 0, 1, 1};
  ring->ring = material ? GrBuildQuadModel(quad, 0, 0, material) : nullptr;
  HandleCloseSafe(material);
  if (ring->ring) {
    GrModelSetLayer(ring->ring, 6);
    PlaceRing(ring);
    // The texture transform does not depend on the size, so it is set once here, while PlaceRing
    // runs again on each resize.
    const float r0[4] = {1, 0, 0, 0.5f}, r1[4] = {0, -1, 0, 0.5f}, r2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, r0, r1, r2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
    GrModelSetTextureTransform(ring->ring, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  }
  return ring;
}

void GmCompassRingDestroy(GmCompassRing *ring) {
  if (!ring)
    return;
  HandleCloseSafe(ring->ring);
  HandleCloseSafe(ring->images);
  MemFreePlain(ring);
}

void GmCompassRingSetSize(GmCompassRing *ring, const float size[2]) {
  ring->size[0] = size[0];
  ring->size[1] = size[1];
  // The model keeps the scale it was given, so it has to be placed again; the hit tests read size
  // directly.
  PlaceRing(ring);
}

bool GmCompassRingIsAvailable(uint32_t command) {
  if (!GmWorldHelpSvc().mapKind())
    return false;
  const GmCompassServices &svc = GmCompassSvc();
  // Heroes are counted only as far as the highest command needs. With two counted, commands 1 and
  // 2 are available and 3 is not.
  uint32_t cursor = 0, heroes = 0;
  while (heroes < AI_COMMAND_FLAGS - 1 && svc.heroEnumActive(&cursor))
    ++heroes;
  if (command >= 1 && command < AI_COMMAND_FLAGS)
    return heroes >= command;
  if (command != 0)
    return false;
  if (heroes)
    return true;
  // With no hero counted, command 0 still works for a leader whose party has henchmen or heroes.
  if (!svc.isLeader())
    return false;
  const uint32_t party = svc.playerPartyId();
  return svc.henchmanCount(party) || svc.heroCount(party);
}

GmCompassRingHit GmCompassRingHitTest(const GmCompassRing *ring, const float point[2]) {
  GmCompassRingHit hit = {AI_COMMAND_NONE, false, false};
  // Puts the centre at 0. In a 200 by 200 ring, point (100, 15) gives nx = 0, ny = -0.425 and d =
  // 0.180625, which is inside the band; the sine 0 falls between EDGES[1] and EDGES[2], so command
  // 1 is hit.
  const float nx = point[0] / ring->size[0] - 0.5f, ny = point[1] / ring->size[1] - 0.5f;
  const float d = nx * nx + ny * ny;
  if (!(ny < 0 && d > BAND_IN && d < BAND_OUT))
    return hit;
  // The sine is measured from straight up. The band test has already ruled out d = 0.
  const float s = nx / std::sqrt(d);
  for (uint32_t b = 0; b < RING_BUTTONS; ++b)
    if (s > EDGES[b] && s < EDGES[b + 1])
      hit.command = b;
  // The clear button counts as hit only while some flag is placed.
  if (s > EDGES[RING_BUTTONS] && s < EDGES[RING_BUTTONS + 1] && AnyPlaced(AI_COMMAND_FLAGS))
    hit.clearHit = true;
  return hit;
}

GmCompassRingHit GmCompassRingButtonAt(const GmCompassRing *ring, const float point[2]) {
  GmCompassRingHit hit = GmCompassRingHitTest(ring, point);
  if (hit.command != AI_COMMAND_NONE) {
    hit.disabled = !GmCompassRingIsAvailable(hit.command);
  } else {
    // The hit test reports nothing for a clear button without flags, so the geometry is repeated
    // here to tell that disabled button from empty space. The centre has d = 0 and must not be
    // divided by.
    const float nx = point[0] / ring->size[0] - 0.5f, ny = point[1] / ring->size[1] - 0.5f;
    const float d = nx * nx + ny * ny;
    const float s = d > 0 ? nx / std::sqrt(d) : 0;
    const bool onClear = ny < 0 && d > BAND_IN && d < BAND_OUT && s > EDGES[RING_BUTTONS] &&
                         s < EDGES[RING_BUTTONS + 1];
    hit.disabled = onClear && !AnyPlaced(AI_COMMAND_FLAGS);
  }
  return hit;
}

void GmCompassRingHover(GmCompassRing *ring, uint32_t frame, const float point[2]) {
  const GmCompassRingHit hit = GmCompassRingHitTest(ring, point);
  if (hit.command != AI_COMMAND_NONE && !GmCompassRingIsAvailable(hit.command))
    return;
  if (hit.clearHit && !AnyPlaced(AI_COMMAND_FLAGS))
    return;
  // Moves within one button stop here and do not invalidate the content each time.
  if (hit.command == ring->hovered && hit.clearHit == ring->clearHovered)
    return;
  ring->hovered = hit.command;
  ring->clearHovered = hit.clearHit;
  FrameContentInvalidate(frame);
}

bool GmCompassRingTakesPress(GmCompassRing *ring, const float point[2]) {
  // A hovered button takes the press wherever the point is. Otherwise the whole upper band does,
  // including gaps and disabled buttons.
  if (ring->hovered != AI_COMMAND_NONE || ring->clearHovered)
    return true;
  const float nx = point[0] / ring->size[0] - 0.5f, ny = point[1] / ring->size[1] - 0.5f;
  const float d = nx * nx + ny * ny;
  return ny < 0 && d > BAND_IN && d < BAND_OUT;
}

void GmCompassRingClearHover(GmCompassRing *ring, uint32_t frame) {
  ring->hovered = AI_COMMAND_NONE;
  ring->clearHovered = false;
  FrameContentInvalidate(frame);
}

void GmCompassRingAddContent(GmCompassRing *ring, uint32_t frame) {
  if (ring->ring)
    FrameContentAddModels(frame, 1, &ring->ring, 4);
  uint32_t armed = AI_COMMAND_NONE;
  // armed stays AI_COMMAND_NONE if nothing answers the message.
  FrameSendMessage(frame, COMPASS_MSG_GET_ARMED, nullptr, &armed);
  // The layout is in 256ths of the width. At width 256, button 2 spans x 117 to 181 and y -1 to
  // 63; buttons are 64 wide but 32 apart, so neighbours overlap.
  const float u = ring->size[0] / 256;
  bool anyPlaced = false;
  for (uint32_t i = 0; i < RING_BUTTONS; ++i) {
    const bool placed = GmCompassFlagPlaced(i);
    anyPlaced |= placed;
    if (!ring->images)
      continue;
    uint32_t image;
    // Images come in groups of four, one per command, and the first matching state wins. Button 2
    // armed and hovered uses 12 + 2 = 14; unavailable it uses 22 whatever else holds.
    if (!GmCompassRingIsAvailable(i))
      image = 20 + i;
    else if (ring->hovered == i)
      image = (placed || armed == i) ? 12 + i : 4 + i;
    else if (armed == i)
      image = 16 + i;
    else if (placed)
      image = 8 + i;
    else
      image = i;
    const FrameRect rect = {53 * u + 32 * u * i, -u, 53 * u + 32 * u * i + 64 * u, 63 * u};
    FrameContentAddImage(frame, rect, ring->images, image, 5, nullptr);
  }
  if (ring->images) {
    const FrameRect rect = {165 * u, 14 * u, 229 * u, 78 * u};
    FrameContentAddImage(frame, rect, ring->images,
                         anyPlaced ? (ring->clearHovered ? 25 : 24) : 26, 2, nullptr);
  }
  Tooltip(ring, frame);
}
