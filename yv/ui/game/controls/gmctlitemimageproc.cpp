// The item image control's frame procedures: the cell and its loading cover.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "yv/composite/cpsapi.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/game/controls/gmctlitemimage_internal.h"
#include "yv/ui/uiicon.h"

namespace {

// Indices into both the shared quads and each cell's models. The digits take the last
// GM_CTL_ITEM_DIGITS places, 6 to 9, so ITEM_MODELS has to grow if more digits are added.
enum : uint32_t {
  ITEM_MODELS = 10,
  MODEL_BACKGROUND = 0,
  MODEL_KEY_LABEL = 1,
  MODEL_ICON = 2,
  MODEL_FRAME = 3,
  MODEL_MARK_FIRST = 4,
  MODEL_MARK_SECOND = 5,
  MODEL_DIGIT = 6,
};

enum : uint32_t {
  ART_STATES = 108152,
  ART_LABELS = 143031,
  ART_FRAMES = 108154,
  ART_DIGITS = 107278,
  ART_MARK = 337391,
  ART_REPLACEMENT = 197730,
  ART_LOADING = 257172,
};

// The cell's content layers, drawn bottom to top: background, icon, frame,
// marks and key label, stack count.
constexpr uint32_t CONTENT_LAYERS = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6);
constexpr uint32_t TEXTURE_FLAGS = 48;
constexpr uint32_t TEXTURE_OP = 7;
constexpr uint32_t MATERIAL_FLAGS = 0x3E2;
constexpr uint32_t LAYER_FLAGS_SHEET = 2458;
constexpr uint32_t LAYER_FLAGS_PLAIN = 410;
constexpr uint32_t QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t ITEM_FLAG_COMPOSITE = 0x4;
constexpr uint32_t PREF_ITEM_TINT = 88;
// The largest override a user may set. It limits only the override; an item's own quantity is not
// checked against it.
constexpr uint32_t ITEM_STACK_SIZE_MAX = 250;
constexpr uint32_t NAME_FLAGS = 255;
constexpr uint32_t TIP_STYLE = 0x1000;
// Sent by the loading cover to its parent cell once the icon's file is there.
constexpr uint32_t NOTIFY_LOADED = 6;
constexpr uint32_t LOADING_TIMER = 0;
constexpr float LOADING_POLL_SECONDS = 0.1f;
constexpr float LOADING_FADE_SECONDS = 0.75f;
constexpr float CELL_SCALE = 10.0f / 9.0f;

// A sheet and the grid of cells cut from it.
struct Sheet {
  uint32_t width, height, cellWidth, cellHeight;
  // Passed on as halfTexelInset. Cell 0 and the selected cell get the same inset, so it cancels
  // out in SelectCell's shift.
  bool inset;
};
constexpr Sheet STATE_SHEET = {128, 128, 52, 64, true};
constexpr Sheet LABEL_SHEET = {128, 128, 24, 24, true};
constexpr Sheet DIGIT_SHEET = {128, 64, 20, 20, false};
// On the 6 x 3 digit sheet this is the last cell of the second row, at texel (100, 20).
constexpr uint32_t DIGIT_SHEET_MARK_CELL = 11;

GmCtlCellUv CellUv(const Sheet &sheet, uint32_t index) {
  return GmCtlItemImageCellUv(sheet.width, sheet.height, sheet.cellWidth, sheet.cellHeight, index,
                              sheet.inset);
}

// Only the pointer is kept, so the table has to stay alive while it is set here.
const GmCtlItemImageTipProcs *s_tipProcs;

// ---- Class-wide resources ------------------------------------------------------

HGrGeoset sm_iconGeosets[ITEM_MODELS];
HGrMaterial sm_stateMaterial;
HGrMaterial sm_labelMaterial;
HGrMaterial sm_frameMaterial;
HGrMaterial sm_digitMaterial;
HGrMaterial sm_firstMarkMaterial;
HGrMaterial sm_secondMarkMaterial;
HGrMaterial sm_replacementMaterial;
// Belongs to the loading cover's class, which creates and closes it in its own class messages,
// apart from the resources above.
HFrameImageList sm_imageList;

HGrMaterial CreateMaterial(HGrTexture texture, uint32_t layerFlags, bool moved) {
  const uint32_t op = TEXTURE_OP;
  const int32_t set = 0, transform = 0;
  // A moved material gets transform slot 0 for its texture, which SelectCell relies on to show
  // another cell. The state, label, frame and digit materials need it; the marks and the icon keep
  // their fixed rectangle.
  return GrMaterialCreate(1, &texture, &op, &layerFlags, &set, moved ? &transform : nullptr,
                          MATERIAL_FLAGS, 0);
}

HGrMaterial LoadMaterial(uint32_t fileId, uint32_t layerFlags, bool moved) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HGrTexture texture = GrTextureLoad(path, TEXTURE_FLAGS);
  HGrMaterial material = CreateMaterial(texture, layerFlags, moved);
  HandleCloseSafe(texture);
  return material;
}

// A quad over the rectangle (x0, y0)-(x1, y1) of a unit cell whose y runs
// downward, showing uv; stored upward, as the frames draw.
HGrGeoset CreateQuad(uint32_t modelIndex, float x0, float y0, float x1, float y1,
                     const GmCtlCellUv &uv) {
  ASSERT_MSG(modelIndex < ITEM_MODELS, "modelIndex < ITEM_MODELS");
  // Building over an existing quad would lose its handle. ClassShutdown sets the entries back to
  // null, so the class can be initialised again.
  ASSERT_MSG(!sm_iconGeosets[modelIndex], "!sm_iconGeosets[modelIndex]");
  struct {
    float pos[3];
    float uv[2];
  } v[4];
  // The vertices come out as bottom left, bottom right, top left, top right. Turning y over places
  // y0 = 0 at height 1, the top, where v0 belongs.
  for (uint32_t i = 0; i < 4; ++i) {
    const bool right = i & 1, top = i >> 1;
    v[i] = {{right ? x1 : x0, 1.0f - (top ? y0 : y1), 0},
            {right ? uv.u1 : uv.u0, top ? uv.v0 : uv.v1}};
  }
  // Two triangles that share the diagonal from bottom right to top left and wind the same way
  // round.
  const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  return GrGeosetCreate(4, QUAD_FVF, v, 6, indices, 0);
}

void ClassInit() {
  // Quads whose picture changes are built with cell 0 of their sheet, because SelectCell measures
  // its shift from there. A quad built with another cell would show the wrong one.
  const GmCtlCellUv state = CellUv(STATE_SHEET, 0), label = CellUv(LABEL_SHEET, 0);
  // The icon's quad is 0.8125 of the cell wide and shows the left 0.8125 of the texture, so the
  // picture is cropped and not squeezed.
  const GmCtlCellUv icon = {0, 0, 0.8125f, 1.0f}, whole = {0, 0, 1, 1};
  sm_iconGeosets[0] = CreateQuad(0, 0, 0, 0.734375f, 1.0f, state);
  sm_iconGeosets[1] = CreateQuad(1, 0.34375f, -0.03125f, 0.84375f, 0.46875f, label);
  sm_iconGeosets[2] = CreateQuad(2, 0, 0, 0.8125f, 1.0f, icon);
  sm_iconGeosets[3] = CreateQuad(3, 0, 0, 0.734375f, 1.0f, state);
  sm_iconGeosets[4] =
      CreateQuad(4, 0.4375f, 0.0625f, 0.75f, 0.375f, CellUv(DIGIT_SHEET, DIGIT_SHEET_MARK_CELL));
  sm_iconGeosets[5] = CreateQuad(5, 0.3125f, 0, 0.8125f, 0.5f, whole);
  for (uint32_t n = 0; n < GM_CTL_ITEM_DIGITS; ++n) {
    // Each digit starts 0.1875 after the one before but is 0.3125 wide, so neighbouring quads
    // overlap by 0.125. The fourth spans 0.5625 to 0.875.
    const float x0 = 0.1875f * (float)n;
    sm_iconGeosets[MODEL_DIGIT + n] =
        CreateQuad(MODEL_DIGIT + n, x0, 0.625f, x0 + 0.3125f, 0.9375f, CellUv(DIGIT_SHEET, 0));
  }
  sm_stateMaterial = LoadMaterial(ART_STATES, LAYER_FLAGS_SHEET, true);
  sm_labelMaterial = LoadMaterial(ART_LABELS, LAYER_FLAGS_SHEET, true);
  sm_frameMaterial = LoadMaterial(ART_FRAMES, LAYER_FLAGS_SHEET, true);
  sm_digitMaterial = LoadMaterial(ART_DIGITS, LAYER_FLAGS_SHEET, true);
  // Uses the digit art again, but with the plain layer flags and no texture transform: its quad
  // already shows the mark's cell.
  sm_firstMarkMaterial = LoadMaterial(ART_DIGITS, LAYER_FLAGS_PLAIN, false);
  sm_secondMarkMaterial = LoadMaterial(ART_MARK, LAYER_FLAGS_PLAIN, false);
  sm_replacementMaterial = LoadMaterial(ART_REPLACEMENT, LAYER_FLAGS_PLAIN, false);
}

void ClassShutdown() {
  for (HGrGeoset &geoset : sm_iconGeosets) {
    // All ten quads must exist here, so a model index added to the enum also needs its quad in
    // ClassInit.
    ASSERT_MSG(geoset, "sm_iconGeosets[i]");
    HandleCloseSafe(geoset);
    geoset = nullptr;
  }
  for (HGrMaterial *material : {&sm_stateMaterial, &sm_labelMaterial, &sm_frameMaterial,
                                &sm_digitMaterial, &sm_firstMarkMaterial, &sm_secondMarkMaterial,
                                &sm_replacementMaterial}) {
    HandleCloseSafe(*material);
    *material = nullptr;
  }
}

// ---- The item ------------------------------------------------------------------

// The item's data flags for the tint: none for an unlock.
uint32_t ItemDataFlags(uint32_t id, uint32_t type) {
  // The id is validated before its data is read; an item that fails this has no flags and
  // therefore a white tint.
  if (type == GM_CTL_ITEM_TYPE_ITEM)
    return ItemCliValidate(id) ? ItemCliGetData(id)->flags : 0;
  if (type == GM_CTL_ITEM_TYPE_PVP_ITEM) {
    const ConstItemPvp *record = ConstItemPvpGet(id);
    return record ? record->flags : 0;
  }
  return 0;
}

// True when the item's icon file (for a composite item, the controlled
// player's geometry of it) is in the archive. An item the client does not
// know has no file to wait for.
bool IconFileReady(uint32_t itemId, uint32_t type) {
  // Callers have to rule out the empty cell first, as Draw does with HasItem.
  ASSERT_MSG(itemId && type < GM_CTL_ITEM_TYPES, "itemId && type < GM_CTL_ITEM_TYPES");
  uint32_t fileId = 0, flags = 0;
  if (type == GM_CTL_ITEM_TYPE_ITEM) {
    if (ItemCliValidate(itemId))
      fileId = ItemCliGetData(itemId)->fileId, flags = ItemCliGetData(itemId)->flags;
  } else if (type == GM_CTL_ITEM_TYPE_PVP_ITEM) {
    if (const ConstItemPvp *record = ConstItemPvpGet(itemId))
      fileId = record->key, flags = record->flags;
  } else if (const ConstItemPvpUnlock *unlock = ConstItemPvpGetUnlock(itemId)) {
    fileId = unlock->key, flags = unlock->modifiers;
  }
  // For a composite item the id found so far only names the composite; the file to look for is the
  // geometry it maps to. That mapping may yield 0, which the return below treats as not ready.
  if (fileId && (flags & ITEM_FLAG_COMPOSITE))
    fileId = CompositeGetPlayerGeometry(fileId);
  return fileId && FileArchiveExists(nullptr, fileId, 0);
}

// ---- The instance --------------------------------------------------------------

struct ItemImage {
  uint32_t m_frameId = 0;
  uint32_t m_style = 0;
  uint32_t m_keyLabel = 0;
  // The icon's material, owned by this cell: either built from the icon's texture or a duplicate
  // of the shared replacement's handle.
  HGrMaterial m_material = nullptr;
  // Filled on drawing and null until then. CloseModels empties them, and the next Draw builds the
  // ones it needs.
  HGrModel m_models[ITEM_MODELS] = {};
  uint32_t m_itemId = 0;
  // GM_CTL_ITEM_TYPES marks an empty cell. SetItem keeps this in step with m_itemId: an id of 0
  // has this type too.
  uint32_t m_type = GM_CTL_ITEM_TYPES;
  uint32_t m_variant = 0;
  float m_size[2] = {1.0f, 1.0f};
  // "None" is not 0 because 0 is a valid override: it makes the count 0, which draws no digits.
  uint32_t m_stackCountOverride = GM_CTL_ITEM_STACK_OVERRIDE_NONE;
};

bool HasItem(const ItemImage *image) {
  return image->m_itemId && image->m_type < GM_CTL_ITEM_TYPES;
}

void CloseModel(ItemImage *image, uint32_t index) {
  HandleCloseSafe(image->m_models[index]);
  image->m_models[index] = nullptr;
}

// Used whenever the pictures may have changed, and on destruction. Only this cell's own handles
// go; the shared quads and materials stay for the other cells.
void CloseModels(ItemImage *image) {
  for (uint32_t i = 0; i < ITEM_MODELS; ++i)
    CloseModel(image, i);
  HandleCloseSafe(image->m_material);
  image->m_material = nullptr;
}

// Only marks the layers as dirty. The models are built and placed later, when the draw message
// arrives.
void Redraw(ItemImage *image) {
  FrameContentInvalidateLayers(image->m_frameId, CONTENT_LAYERS);
}

// The override wins for every type. Without one only a real item has a quantity, so the PvP types
// and items that fail validation count 0 and show no digits.
uint32_t Count(const ItemImage *image) {
  if (image->m_stackCountOverride != GM_CTL_ITEM_STACK_OVERRIDE_NONE)
    return image->m_stackCountOverride;
  if (image->m_type == GM_CTL_ITEM_TYPE_ITEM && ItemCliValidate(image->m_itemId))
    return ItemCliGetQuantity(image->m_itemId);
  return 0;
}

HGrTexture IconTexture(const ItemImage *image) {
  switch (image->m_type) {
    case GM_CTL_ITEM_TYPE_ITEM:
      return UiIconGetItem(image->m_itemId);
    case GM_CTL_ITEM_TYPE_PVP_ITEM:
      return UiIconGetPvpItem(image->m_itemId, image->m_variant);
    default:
      return UiIconGetPvpUnlock(image->m_itemId);
  }
}

void BuildModel(ItemImage *image, uint32_t index, HGrMaterial material) {
  ASSERT_MSG(sm_iconGeosets[index], "sm_iconGeosets[i]");
  // A model that already exists is kept, so BuildModels can run on every draw. Without a material
  // there is no model, and Place skips the null entry.
  if (image->m_models[index] || !material)
    return;
  HHandle geometry = sm_iconGeosets[index];
  image->m_models[index] = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
}

void BuildModels(ItemImage *image) {
  // The icon is made again on each draw, while the other models last until CloseModels. A redraw
  // alone, as after a new count, therefore fetches the icon's texture afresh.
  CloseModel(image, MODEL_ICON);
  HandleCloseSafe(image->m_material);
  image->m_material = nullptr;
  BuildModel(image, MODEL_BACKGROUND, sm_stateMaterial);
  BuildModel(image, MODEL_FRAME, sm_frameMaterial);
  // An empty cell has only its background and frame.
  if (!HasItem(image))
    return;
  if (image->m_style & GM_CTL_ITEM_STYLE_REPLACEMENT_ICON) {
    // Duplicated because m_material is closed with the cell's models; closing the shared handle
    // itself would take the material away from the other cells.
    image->m_material = HandleDuplicate(sm_replacementMaterial);
  } else {
    HGrTexture icon = IconTexture(image);
    ASSERT_MSG(icon, "iconTexture");
    if (icon)
      image->m_material = CreateMaterial(icon, LAYER_FLAGS_PLAIN, false);
    HandleCloseSafe(icon);
  }
  BuildModel(image, MODEL_KEY_LABEL, sm_labelMaterial);
  BuildModel(image, MODEL_ICON, image->m_material);
  BuildModel(image, MODEL_MARK_FIRST, sm_firstMarkMaterial);
  BuildModel(image, MODEL_MARK_SECOND, sm_secondMarkMaterial);
  for (uint32_t n = 0; n < GM_CTL_ITEM_DIGITS; ++n)
    BuildModel(image, MODEL_DIGIT + n, sm_digitMaterial);
}

// Moves the model's sheet so that its cell 0 shows cell index instead.
void SelectCell(HGrModel model, const Sheet &sheet, uint32_t index) {
  // For cell 3 of the state sheet the shift is (52 / 128, 64 / 128) = (0.40625, 0.5). For label
  // cell 10, which is column 0 of row 2, it is (0, 48 / 128) = (0, 0.375).
  const GmCtlCellUv first = CellUv(sheet, 0), cell = CellUv(sheet, index);
  const float shift[3] = {cell.u0 - first.u0, cell.v0 - first.v0, 0};
  // The texture matrix is shared state: it is pushed before it is changed and popped once the
  // model has been given its transform, so nothing drawn later inherits the shift.
  GrTransformPush(GR_TRANSFORM_TEXTURE);
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
  GrModelSetTextureTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void Place(HGrModel model, float height, uint32_t frame, uint32_t layer) {
  if (!model)
    return;
  // The cell is 10/9 of the frame's height, hung from its top edge.
  const float s = height * CELL_SCALE;
  // For a frame 90 high s is 100 and the cell moves by -10, so it reaches from -10 to 90: the top
  // edges meet and the excess hangs below.
  const float scale[3] = {s, s, 1}, move[3] = {0, height - s, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformScaleTranslate(GR_TRANSFORM_WORLD, scale, move);
  GrModelSetTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  FrameContentAddModels(frame, 1, &model, layer);
}

void Draw(ItemImage *image, const FrameDrawRec *draw) {
  // Nothing is added unless one of this control's layers is dirty, which is what Redraw brings
  // about.
  if (!draw || !(draw->dirtyLayers & CONTENT_LAYERS))
    return;
  BuildModels(image);
  const float h = draw->clientSize[1];
  const bool item = HasItem(image);
  const uint32_t f = image->m_frameId;

  const uint32_t background = GmCtlItemImageBackgroundCell(image->m_style);
  if (background != GM_CTL_ITEM_KEY_LABEL_NONE) {
    HGrModel model = image->m_models[MODEL_BACKGROUND];
    SelectCell(model, STATE_SHEET, background);
    uint32_t tint = 0xFFFFFFFF;
    // Only the plain background is tinted, not the alternative or dimmed cell, and only while the
    // preference is on. The colour is set in every case, because the model outlives the draw and
    // would otherwise keep an earlier tint.
    if (item && background == 0 && PrefGetFlag(PREF_ITEM_TINT))
      tint = GmCtlItemImageTint(ItemDataFlags(image->m_itemId, image->m_type));
    GrModelSetColor(model, &tint);
    Place(model, h, f, 1);
  }
  HGrModel frame = image->m_models[MODEL_FRAME];
  // The frames are a separate picture but are cut with the state sheet's grid, so both pictures
  // have to share the same layout.
  SelectCell(frame, STATE_SHEET, GmCtlItemImageFrameCell(image->m_style));
  Place(frame, h, f, 4);

  if (item) {
    HGrModel icon = image->m_models[MODEL_ICON];
    // There is no icon model when no texture was found. A ghost's icon is drawn with alpha 192 of
    // 255.
    if (icon)
      GrModelSetAlpha(icon, (image->m_style & GM_CTL_ITEM_STYLE_GHOST) ? 192 : 255);
    Place(icon, h, f, 2);
    // At most one mark is drawn: the second wins when both flags are set.
    if (image->m_style & GM_CTL_ITEM_STYLE_MARK_SECOND)
      Place(image->m_models[MODEL_MARK_SECOND], h, f, 5);
    else if (image->m_style & GM_CTL_ITEM_STYLE_MARK_FIRST)
      Place(image->m_models[MODEL_MARK_FIRST], h, f, 5);
    const uint32_t label = image->m_keyLabel ? GmCtlItemImageKeyLabelCell(image->m_keyLabel)
                                              : GM_CTL_ITEM_KEY_LABEL_NONE;
    if (label != GM_CTL_ITEM_KEY_LABEL_NONE) {
      SelectCell(image->m_models[MODEL_KEY_LABEL], LABEL_SHEET, label);
      Place(image->m_models[MODEL_KEY_LABEL], h, f, 5);
    }
    if (image->m_style & GM_CTL_ITEM_STYLE_STACK_COUNT) {
      ASSERT_MSG(image->m_itemId, "m_itemId");
      uint32_t digits[GM_CTL_ITEM_DIGITS];
      const uint32_t n = GmCtlItemImageStackDigits(Count(image), digits);
      // The digits fill the quads from the left, so 25 puts 2 in the first and 5 in the second.
      // The models beyond n are not added and stay invisible.
      for (uint32_t i = 0; i < n; ++i) {
        HGrModel digit = image->m_models[MODEL_DIGIT + i];
        SelectCell(digit, DIGIT_SHEET, digits[i]);
        Place(digit, h, f, 6);
      }
    }
  }

  // Looking for the child first keeps it to one cover, although this runs on every draw for as
  // long as the file is absent.
  if (item && !IconFileReady(image->m_itemId, image->m_type) &&
      !FrameGetChild(image->m_frameId, GM_CTL_ITEM_IMAGE_CHILD_LOADING)) {
    // Has to match the Create struct in GmCtlItemImageLoadingProc field for field, since it
    // travels as an untyped pointer. The duplicated material handle passes to the cover, which
    // closes it when destroyed.
    struct {
      uint32_t itemId, type;
      HGrMaterial material;
    } loading = {image->m_itemId, image->m_type,
                 image->m_material ? HandleDuplicate(image->m_material) : nullptr};
    uint32_t child = FrameCreate(image->m_frameId, 0x80, GM_CTL_ITEM_IMAGE_CHILD_LOADING,
                                 GmCtlItemImageLoadingProc, &loading, nullptr);
    FrameSetZOrder(child, 1);
    FrameSetMouseFlags(child, 0, ~0u);
    FramePoint size;
    FrameGetPlacement(image->m_frameId, nullptr, &size, nullptr, nullptr);
    // Gives the cover its first size; after that the cell's layout message keeps it the same size
    // as the cell.
    FrameSetRect(child, {0, 0}, size);
  }
}

void RebuildTooltip(ItemImage *image) {
  const uint32_t frame = image->m_frameId;
  // A ghost, a cell that asks for no tooltip, an empty cell and a missing table all end up without
  // one. Clearing matters because the frame may still have the tooltip of an earlier item.
  if ((image->m_style & (GM_CTL_ITEM_STYLE_GHOST | GM_CTL_ITEM_STYLE_NO_TIP)) || !HasItem(image) ||
      !s_tipProcs) {
    FrameClearTooltip(frame);
    return;
  }
  GmCtlItemImageTipProcs procs = *s_tipProcs;
  // Serves two layouts. The short one is {index, name flags}, with the name flags in value; the
  // quantity tooltip uses all three fields. The byte count tells FrameSetTooltip how much of it is
  // meant.
  struct {
    uint32_t id, value, nameFlags;
  } create = {image->m_itemId, NAME_FLAGS, 0};
  uint32_t bytes = 2 * sizeof(uint32_t);
  FrameProc proc = procs.item;
  // Only a real item with an override gets the quantity tooltip. A PvP item or unlock keeps its
  // short form even if a count has been set.
  if (image->m_type == GM_CTL_ITEM_TYPE_ITEM &&
      image->m_stackCountOverride != GM_CTL_ITEM_STACK_OVERRIDE_NONE) {
    create = {image->m_itemId, image->m_stackCountOverride, NAME_FLAGS};
    bytes = sizeof create;
    proc = procs.quantity;
  } else if (image->m_type == GM_CTL_ITEM_TYPE_PVP_ITEM) {
    proc = procs.pvpItem;
  } else if (image->m_type == GM_CTL_ITEM_TYPE_PVP_UNLOCK) {
    proc = procs.pvpUnlock;
  }
  // Single entries of the table may be null, and that kind of item then has no tooltip.
  if (!proc) {
    FrameClearTooltip(frame);
    return;
  }
  FrameSetTooltip(frame, TIP_STYLE, proc, &create, bytes);
  // Off the cell's top right corner, or its top left one.
  if (image->m_style & GM_CTL_ITEM_STYLE_TIP_BELOW)
    FrameSetTooltipPlacement(frame, FRAME_TIP_TOP | FRAME_TIP_LEFT,
                             FRAME_TIP_BOTTOM | FRAME_TIP_RIGHT, {0, 0});
  else
    FrameSetTooltipPlacement(frame, FRAME_TIP_TOP | FRAME_TIP_RIGHT,
                             FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, {0, 0});
}

void SetItem(ItemImage *image, const GmCtlItemImageItem &item) {
  image->m_variant = item.variant;
  image->m_itemId = item.id;
  // Any type past the known ones becomes "none", so HasItem and the switch in IconTexture need to
  // handle only valid types.
  image->m_type = item.type < GM_CTL_ITEM_TYPES ? item.type : GM_CTL_ITEM_TYPES;
  if (!image->m_itemId)
    image->m_type = GM_CTL_ITEM_TYPES;
  // A PvP item whose file the player's composite lacks cannot be shown.
  if (image->m_type == GM_CTL_ITEM_TYPE_PVP_ITEM &&
      !IconFileReady(image->m_itemId, image->m_type)) {
    // From here on the cell is simply empty: it draws background and frame, and asking for its
    // item returns 0.
    image->m_itemId = 0;
    image->m_type = GM_CTL_ITEM_TYPES;
  }
}

// The set messages return 1 as handled, and the two queries return their value cast to a signed
// number.
int32_t Control(ItemImage *image, uint32_t msgId, void *param) {
  switch (msgId) {
    case GM_CTL_ITEM_IMAGE_MSG_GET_ITEM:
      return (int32_t)image->m_itemId;
    case GM_CTL_ITEM_IMAGE_MSG_GET_COUNT:
      return (int32_t)Count(image);
    case GM_CTL_ITEM_IMAGE_MSG_SET_COUNT: {
      const uint32_t value = (uint32_t)(uintptr_t)param;
      // The value itself travels in the pointer, not an address. 0 to 250 are overrides, and
      // 0xFFFFFFFF goes back to the item's own quantity.
      ASSERT_MSG(value <= ITEM_STACK_SIZE_MAX || value == GM_CTL_ITEM_STACK_OVERRIDE_NONE,
                 "m_stackCountOverride <= ITEM_STACK_SIZE_MAX || m_stackCountOverride == "
                 "(unsigned)-1");
      image->m_stackCountOverride = value;
      Redraw(image);
      // The tooltip depends on the override as well: setting or removing it switches between the
      // item's and the quantity's tooltip.
      RebuildTooltip(image);
      return 1;
    }
    case GM_CTL_ITEM_IMAGE_MSG_SET_STYLE:
      image->m_style = (uint32_t)(uintptr_t)param;
      CloseModels(image);
      Redraw(image);
      return 1;
    case GM_CTL_ITEM_IMAGE_MSG_SET_KEY_LABEL:
      image->m_keyLabel = (uint32_t)(uintptr_t)param;
      Redraw(image);
      return 1;
    case GM_CTL_ITEM_IMAGE_MSG_SET_ITEM: {
      ASSERT_MSG(param, "data");
      if (!param)
        return 1;
      SetItem(image, *(const GmCtlItemImageItem *)param);
      CloseModels(image);
      Redraw(image);
      // The old cover waits for the previous item's file. It is removed here, and the next draw
      // creates a new one if the new item's file is absent too.
      if (uint32_t child = FrameGetChild(image->m_frameId, GM_CTL_ITEM_IMAGE_CHILD_LOADING))
        FrameDestroy(child);
      RebuildTooltip(image);
      return 1;
    }
    case GM_CTL_ITEM_IMAGE_MSG_SET_SIZE: {
      ASSERT_MSG(param, "data");
      if (!param)
        return 1;
      // The parameter must point to two floats. They are copied and handed out again when the
      // frame is measured, which is why the layout is invalidated.
      memcpy(image->m_size, param, sizeof image->m_size);
      FrameInvalidateLayout(image->m_frameId);
      return 1;
    }
    default:
      return 0;
  }
}

// ---- The loading cover -----------------------------------------------------------

struct Loading {
  uint32_t m_frameId = 0;
  uint32_t m_itemId = 0;
  uint32_t m_type = GM_CTL_ITEM_TYPES;
  // The handle received from the cell's Draw; owned here and closed when the cover is destroyed.
  HGrMaterial m_material = nullptr;
};

}  // namespace

int32_t GmCtlItemImageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ClassInit();
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ClassShutdown();
      break;
    case FRAME_MSG_CREATE:
      if (ItemImage *image = CtlRecordCreate<ItemImage>(hdr)) {
        image->m_frameId = hdr->frameId;
        // The create message's parameter points to the pointer given to FrameCreate, hence the two
        // steps. Without one the cell starts empty, with no style.
        if (auto *create = (const GmCtlItemImageCreate *)(param ? *(void **)param : nullptr)) {
          image->m_style = create->style;
          SetItem(image, {create->variant, create->id, create->type});
          RebuildTooltip(image);
        }
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ItemImage>(hdr, [](ItemImage *image) { CloseModels(image); });
      break;
    case FRAME_MSG_DRAW:
      if (ItemImage *image = CtlRecordGet<ItemImage>(hdr))
        Draw(image, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // Keeps an existing cover over the whole cell when the cell changes size.
        if (uint32_t child = FrameGetChild(hdr->frameId, GM_CTL_ITEM_IMAGE_CHILD_LOADING))
          FrameSetRect(child, {0, 0}, {rec->clientWidth, rec->clientHeight});
      }
      break;
    case FRAME_MSG_MEASURE: {
      ItemImage *image = CtlRecordGet<ItemImage>(hdr);
      auto *rec = (const FrameMeasureRec *)param;
      // Answers only if the caller supplied a place for the size; otherwise the default procedure
      // measures.
      if (image && rec && rec->desired) {
        *rec->desired = {image->m_size[0], image->m_size[1]};
        return 1;
      }
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      ItemImage *image = CtlRecordGet<ItemImage>(hdr);
      auto *notify = (const FrameNotifyRec *)param;
      // The child code is checked as well as the id, so the same number sent by another child goes
      // to the default procedure.
      if (image && notify && notify->notifyId == NOTIFY_LOADED &&
          notify->childCode == GM_CTL_ITEM_IMAGE_CHILD_LOADING) {
        // Drops the models built while the file was absent, so the redraw takes the icon from the
        // file that has now arrived. The cover is still fading out above it.
        CloseModels(image);
        Redraw(image);
        return 1;
      }
      break;
    }
    default:
      // Relies on the control messages being numbered without gaps between these two. A message
      // added outside the range would go to the default procedure instead of Control.
      if (hdr->msgId >= GM_CTL_ITEM_IMAGE_MSG_GET_ITEM &&
          hdr->msgId <= GM_CTL_ITEM_IMAGE_MSG_SET_SIZE) {
        ItemImage *image = CtlRecordGet<ItemImage>(hdr);
        ASSERT_MSG(image, "ptr");
        return image ? Control(image, hdr->msgId, param) : 0;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmCtlItemImageLoadingProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      ASSERT_MSG(!sm_imageList, "!sm_imageList");
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(ART_LOADING, path);
      sm_imageList = FrameImageListCreateFromArt(19, 7, LAYER_FLAGS_PLAIN, Coord2u(56, 56),
                                                 Coord2u(64, 64), path, 1);
      break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(sm_imageList, "sm_imageList");
      HandleCloseSafe(sm_imageList);
      sm_imageList = nullptr;
      break;
    case FRAME_MSG_CREATE:
      if (Loading *l = CtlRecordCreate<Loading>(hdr)) {
        // Mirrors the unnamed struct that Draw fills in, so a change to either has to be made in
        // both.
        struct Create {
          uint32_t itemId, type;
          HGrMaterial material;
        };
        auto *create = (const Create *)(param ? *(void **)param : nullptr);
        ASSERT_MSG(create, "msg.createParam");
        l->m_frameId = hdr->frameId;
        if (create) {
          l->m_itemId = create->itemId;
          l->m_type = create->type;
          l->m_material = create->material;
        }
        // The cover makes sense only for a real item, and IconFileReady asserts the same on each
        // poll.
        ASSERT_MSG(l->m_itemId, "m_itemId");
        ASSERT_MSG(l->m_type < GM_CTL_ITEM_TYPES, "m_type < GM_CTL_ITEM_TYPES");
        FrameSetTimer(hdr->frameId, LOADING_TIMER, LOADING_POLL_SECONDS);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Loading>(hdr, [](Loading *l) { HandleCloseSafe(l->m_material); });
      break;
    case FRAME_MSG_TIMER: {
      Loading *l = CtlRecordGet<Loading>(hdr);
      auto *timer = (const FrameTimerMsg *)param;
      // Other timers of this frame are left to the default procedure.
      if (!l || !timer || timer->timerId != LOADING_TIMER)
        break;
      if (l->m_itemId && l->m_type < GM_CTL_ITEM_TYPES && IconFileReady(l->m_itemId, l->m_type)) {
        // The cover starts to fade over 0.75 seconds, with its destruction at the end, and then
        // tells the cell. The cell can thus redraw its icon underneath while the cover is still
        // partly visible.
        FrameFadeOpacity(hdr->frameId, 1, 0, LOADING_FADE_SECONDS, FRAME_FADE_DESTROY);
        FrameNotifyParent(hdr->frameId, NOTIFY_LOADED, nullptr, nullptr);
      } else {
        // Each miss sets the timer again, so the file is looked for about every tenth of a second
        // until it is there.
        FrameSetTimer(hdr->frameId, LOADING_TIMER, LOADING_POLL_SECONDS);
      }
      return 1;
    }
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // The cover has its own frame and draws its one image in layer 0, apart from the cell's
      // content layers.
      if (draw && (draw->dirtyLayers & 1) && sm_imageList)
        FrameContentAddImage(hdr->frameId, draw->frameRect, sm_imageList, 0, 0, nullptr);
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Swaps the table and returns the old one, so that a caller can put it back. Cells already showing
// a tooltip do not change here; they read the table the next time their item or count is set.
const GmCtlItemImageTipProcs *GmCtlItemImageSetTipProcs(const GmCtlItemImageTipProcs *procs) {
  const GmCtlItemImageTipProcs *previous = s_tipProcs;
  s_tipProcs = procs;
  return previous;
}
