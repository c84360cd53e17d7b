// Damage and heal numbers: a signed number drawn as digit quads cut from a
// digit texture, optionally with a skill icon beside it or a caption under
// it, popping and rising along a floater spline.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "yv/ui/game/agenttext/at_internal.h"
#include "yv/ui/uiicon.h"

namespace {

enum : uint32_t {
  FLOATER_CHARACTERS = 12,
  // Glyphs 0 to 9 are the digits themselves, so a digit's value serves directly as its index, with
  // the two signs after them.
  GLYPH_MINUS = 10,
  GLYPH_PLUS = 11,
  NUMBER_HEIGHT = 52,
  FVF_XYZ_UV = 257,
  TEXTURE_FLAGS = 32,
  TEX_OP = 7,
  LAYER_VALUE = 18,
  MATERIAL_FLAGS = 992,
  SORT_ORDER = 11,
  KIND_DAMAGE = 0,
  KIND_B = 2,
  ALLEGIANCE_ENEMY = 3,
  ICON_MODE_BESIDE = 1,
  ICON_MODE_CAPTION = 2,
  CHILD_CAPTION = 2,
  CAPTION_STYLE = 0x184200,
  CAPTION_LAYOUT = 16,
  CAPTION_FRIENDLY = 0xffffff00,
  CAPTION_HOSTILE = 0xffff8080,
};
constexpr float START_OFFSET = -20;
constexpr float GLYPH_SIZE = 32;
// Half of GLYPH_SIZE, so neighbouring quads overlap by 16.
constexpr uint32_t GLYPH_STEP = 16;
constexpr float ICON_GAP = 10;
constexpr float ICON_WIDENING = 42;

// Materials A to E, by archive file of their digit texture.
const uint32_t DIGIT_FILES[5] = {265565, 265566, 265569, 265567, 265568};
// Same order as DIGIT_FILES, and MaterialIndex picks from both. Slot 0 also tells
// AtModelNumberStartup whether the textures are already loaded.
HGrMaterial s_digitMaterials[5];
HFrameImageList s_iconList;
// Texture rectangles of the glyphs {s0, t0, s1, t1}, in glyph order.
float s_glyphRects[FLOATER_CHARACTERS][4];
bool s_glyphsFilled;

void FillGlyphs() {
  if (s_glyphsFilled)
    return;
  for (uint32_t g = 0; g < FLOATER_CHARACTERS; ++g) {
    // The sheet has four glyphs to a row. Glyph 10, the minus, is in column 2 of row 2, so its
    // rectangle starts at 0.5, 0.5.
    float s0 = (float)(g % 4) * 0.25f, t0 = (float)(g / 4) * 0.25f;
    s_glyphRects[g][0] = s0;
    s_glyphRects[g][1] = t0;
    s_glyphRects[g][2] = s0 + 0.25f;
    s_glyphRects[g][3] = t0 + 0.25f;
  }
  s_glyphsFilled = true;
}

// Agent 0 and agents that are no longer valid count as not friendly, so they get the hostile
// colours.
bool Friendly(uint32_t otherAgent) {
  const AtServices &svc = AtSvc();
  return otherAgent && svc.agentValid(otherAgent) &&
         svc.agentAllegiance(otherAgent) != ALLEGIANCE_ENEMY;
}

// The sign and the other agent matter just for KIND_DAMAGE: 5 gives index 0, -50 gives 4 with a
// friendly agent and 3 otherwise, and 0 is treated like a negative. KIND_B gives 1, and other
// kinds give 2.
uint32_t MaterialIndex(uint32_t kind, int32_t value, uint32_t otherAgent) {
  if (kind == KIND_DAMAGE)
    return value >= 1 ? 0 : Friendly(otherAgent) ? 4 : 3;
  return kind == KIND_B ? 1 : 2;
}

struct Vertex {
  float x, y, z, u, v;
};

// The lower edge takes the larger t coordinate, because y grows upwards here while t grows down
// the texture. With base 4 the two triangles are 4, 5, 6 and 6, 5, 7.
void Quad(Vertex *v, uint16_t *index, uint16_t base, float x, const float rect[4]) {
  v[0] = {x, 0, 0, rect[0], rect[3]};
  v[1] = {x + GLYPH_SIZE, 0, 0, rect[2], rect[3]};
  v[2] = {x, GLYPH_SIZE, 0, rect[0], rect[1]};
  v[3] = {x + GLYPH_SIZE, GLYPH_SIZE, 0, rect[2], rect[1]};
  const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
  for (uint32_t i = 0; i < 6; ++i)
    index[i] = (uint16_t)(base + order[i]);
}

class CAtModelNumber : public CAtModelFloat {
public:
  CAtModelNumber(uint32_t frameId) : CAtModelFloat(frameId) {}
  ~CAtModelNumber() override {
    // The list may already be gone, as AtModelNumberShutdown closes it and sets it to null. The
    // image slot is given back only while the list exists.
    if (m_skillImage != (uint32_t)-1 && s_iconList)
      FrameImageListFreeImage(s_iconList, m_skillImage);
  }
  void Create(const void *record) override;
  void BuildModel();

  uint32_t m_iconId = 0;
  uint32_t m_skillImage = (uint32_t)-1;
  uint32_t m_iconMode = 0;
  int32_t m_number = 0;
};

// Builds one geometry for the digits and, with an icon beside them, a second one with its own
// material. It sets m_width, m_height and m_originX, which Begin needs for scaling and placement.
void CAtModelNumber::BuildModel() {
  ASSERT_MSG(m_skillImage == (uint32_t)-1, "m_skillImage == (unsigned)-1");
  FillGlyphs();
  AtNumberGlyphs glyphs;
  AtNumberLayout(m_number, &glyphs);
  uint32_t n = glyphs.count;
  m_width = glyphs.width;
  m_height = NUMBER_HEIGHT;
  // The glyphs are laid out around x = 0, and this moves them to start at the frame's left edge.
  // For -120 the width is 64, the first glyph is at -32 and the origin is 32.
  m_originX = -glyphs.firstLeft;
  Vertex vertices[4 * AT_NUMBER_GLYPHS_MAX];
  uint16_t indices[6 * AT_NUMBER_GLYPHS_MAX];
  for (uint32_t i = 0; i < n; ++i)
    Quad(vertices + 4 * i, indices + 6 * i, (uint16_t)(4 * i),
         glyphs.firstLeft + (float)(GLYPH_STEP * i), s_glyphRects[glyphs.glyphs[i]]);
  HHandle geometry[2] = {GrGeosetCreate(4 * n, FVF_XYZ_UV, vertices, 6 * n, indices, 0), nullptr};
  HGrMaterial materials[2] = {s_digitMaterials[MaterialIndex(m_kind, m_number, m_otherAgent)],
                              nullptr};
  uint32_t count = 1;
  if (m_iconId && m_iconMode == ICON_MODE_BESIDE && s_iconList) {
    m_skillImage = FrameImageListAllocImage(s_iconList);
    UiIconComposeSkill(s_iconList, m_skillImage, m_iconId, 0);
    FramePoint texDims = {0, 0}, texPos = {0, 0};
    materials[1] = FrameImageListGetImage(s_iconList, m_skillImage, &texDims, &texPos);
    const float rect[4] = {texPos.x, texPos.y, texPos.x + texDims.x, texPos.y + texDims.y};
    Vertex icon[4];
    uint16_t iconIndices[6];
    // Uses m_width before it is widened below. For -120 the icon starts at 64 - 32 + 10 = 42, and
    // the box then grows from 64 to 106.
    Quad(icon, iconIndices, 0, m_width + glyphs.firstLeft + ICON_GAP, rect);
    geometry[1] = GrGeosetCreate(4, FVF_XYZ_UV, icon, 6, iconIndices, 0);
    m_width += ICON_WIDENING;
    count = 2;
  }
  // If a part failed to load, no model is made and m_model stays null, which Begin, Tick and the
  // draw handler each check.
  if (geometry[0] && materials[0] && (count == 1 || (geometry[1] && materials[1])))
    m_model = GrModelCreate(count, geometry, materials, nullptr, nullptr);
  // The first material is left open on purpose: it is borrowed from s_digitMaterials, which is
  // shared by the numbers and closed at shutdown.
  HandleCloseSafe(geometry[0]);
  HandleCloseSafe(geometry[1]);
  HandleCloseSafe(materials[1]);
}

void CAtModelNumber::Create(const void *record) {
  const auto *create = (const AtNumberCreate *)record;
  m_offset.y = START_OFFSET;
  m_agent = create->agent;
  m_iconId = create->iconId;
  m_iconMode = create->iconMode;
  m_otherAgent = create->otherAgent;
  m_kind = create->kind;
  m_number = create->value;
  m_value = (uint32_t)create->value;
  m_width = m_height = 0;
  m_elapsed = 0;
  m_spline = create->value > 0 ? 0 : 1;
  // The order matters: the caption is centred on the width set here, and Begin needs the final
  // size with the caption included.
  BuildModel();
  if (m_iconId && m_iconMode == ICON_MODE_CAPTION) {
    uint32_t caption =
        FrameCreate(m_frameId, CAPTION_STYLE, CHILD_CAPTION, CtlTextProc, nullptr, nullptr);
    if (caption) {
      CtlTextSetColor(caption, Friendly(m_otherAgent) ? CAPTION_FRIENDLY : CAPTION_HOSTILE);
      if (create->codedCaption)
        CtlTextSetCodedText(caption, create->codedCaption);
      CtlTextSetLayoutParam(caption, CAPTION_LAYOUT);
      FrameSetTextStyle(caption, (int32_t)create->captionStyle);
      FramePoint size = {0, 0};
      FrameMeasure(&size, caption, FramePoint{0, 0});
      // Centres the caption under the number. A caption 100 wide under a number 64 wide moves to x
      // = -18, and the box then takes the greater width and the sum of both heights.
      FrameMove(caption, FramePoint{-(size.x - m_width) / 2, START_OFFSET});
      m_width = std::max(m_width, size.x);
      m_height += size.y;
    }
  }
  Begin();
}

}  // namespace

void AtNumberLayout(int32_t value, AtNumberGlyphs *out) {
  // Negated in 64 bits, because the lowest int32_t has no positive counterpart in 32 bits.
  uint32_t m = value < 0 ? (uint32_t)(-(int64_t)value) : (uint32_t)value;
  // The count includes the sign, except for 0, which is drawn without one. It stops at 6: a sign
  // and five digits.
  uint32_t n = m == 0 ? 1 : m < 10 ? 2 : m < 100 ? 3 : m < 1000 ? 4 : m < 10000 ? 5 : 6;
  out->count = n;
  out->width = (float)(GLYPH_STEP * n);
  out->firstLeft = -(float)(GLYPH_STEP / 2 * n);
  if (m == 0) {
    out->glyphs[0] = 0;
    return;
  }
  out->glyphs[0] = value < 0 ? GLYPH_MINUS : GLYPH_PLUS;
  // The n - 1 lowest digits; the ones above the fifth are not shown.
  for (uint32_t i = n - 1; i >= 1; --i) {
    // Filled from the right, so 123456 comes out as plus, 2, 3, 4, 5, 6.
    out->glyphs[i] = m % 10;
    m /= 10;
  }
}

void AtNumberGlyphRect(uint32_t glyph, float out[4]) {
  FillGlyphs();
  for (uint32_t i = 0; i < 4; ++i)
    out[i] = s_glyphRects[glyph % FLOATER_CHARACTERS][i];
}

uint32_t AtNumberTextureFile(uint32_t kind, int32_t value, uint32_t otherAgent) {
  return DIGIT_FILES[MaterialIndex(kind, value, otherAgent)];
}

void AtModelNumberStartup() {
  AtModelFloatInitSplines();
  FillGlyphs();
  // A repeated call stops here and does not load the textures and the icon list a second time.
  if (s_digitMaterials[0])
    return;
  s_iconList = UiIconCreateImageList(1, UI_ICON_LIST_COMPRESSED);
  for (uint32_t i = 0; i < 5; ++i) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(DIGIT_FILES[i], path);
    HGrTexture texture = GrTextureLoad(path, TEXTURE_FLAGS);
    const uint32_t texOp = TEX_OP, texFlags = LAYER_VALUE;
    s_digitMaterials[i] =
        GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, MATERIAL_FLAGS,
                         SORT_ORDER);
    HandleCloseSafe(texture);
  }
}

void AtModelNumberShutdown() {
  for (HGrMaterial &material : s_digitMaterials) {
    // The handles are set to null so that a later startup loads them again.
    HandleCloseSafe(material);
    material = nullptr;
  }
  HandleCloseSafe(s_iconList);
  s_iconList = nullptr;
}

int32_t AtModelNumberProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    const void *record = AtCreateRecord(param);
    ASSERT_MSG(record, "msg.createParam");
    if (!record || !hdr->param)
      return 0;
    // The object is stored in the frame before Create runs, because Create makes a child and calls
    // frame functions that may send messages back to this frame.
    auto *at = new (MEM_ALLOC(sizeof(CAtModelNumber), 0)) CAtModelNumber(hdr->frameId);
    *hdr->param = at;
    at->Create(record);
    return 0;
  }
  return AtModelFloatProc(hdr, param, extra);
}
