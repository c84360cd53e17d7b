// The guild tabard renderer: shared cape materials and the tabard window.
#include "yv/ui/uitabard.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/idmgr.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "yv/composite/cpstex.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/uiwindow.h"

// Two words and seven cape words, 36 bytes with no padding. Padding bytes would be hashed and
// compared as well and could make equal descriptions differ.
static_assert(sizeof(UiTabardDesc) == 9 * sizeof(uint32_t));
static_assert(sizeof(CompositeTabard) == UI_TABARD_CAPE_WORDS * sizeof(uint32_t));

namespace {

// The casts to UiTabardDesc confine hash and comparison to the description. UiTabardEntry derives
// from this class, so its link, count and material stay out of both.
class TabardKey : public UiTabardDesc {
public:
  uint32_t GetHash() const { return HashBytes(static_cast<const UiTabardDesc *>(this), sizeof(UiTabardDesc)); }
  bool operator==(const TabardKey &key) const {
    return !memcmp(static_cast<const UiTabardDesc *>(this), static_cast<const UiTabardDesc *>(&key),
                   sizeof(UiTabardDesc));
  }
};

}  // namespace

// An entry is reachable by description through the hash table and by id through the id manager.
// Its description is its key and must not change while it is linked.
struct UiTabardEntry : TabardKey {
  uint32_t m_hash = 0;
  THashLink m_link;
  // One for each UiTabardAcquire not yet matched by a UiTabardRelease; the entry is freed when it
  // falls to 0.
  uint32_t m_refCount = 0;
  // Owned by the entry and null until UiTabardGetMaterial first needs it.
  HGrMaterial m_material = nullptr;
  // Kept here so that a lookup by description can answer with the id.
  uint32_t m_tabardId = 0;
};

namespace {

enum : uint32_t {
  TABARD_LAYER = 5,
  // Layer 5 gives bit 0x20, the form in which dirtyLayers is tested.
  TABARD_LAYER_BIT = 1u << TABARD_LAYER,
  INITIAL_BUCKETS = 8,
  OVERLAY_TEXTURE_FLAGS = 0x10,
  TEXTURE_OP_BASE = 7,
  TEXTURE_OP_OVERLAY = 13,
  LAYER_FLAGS = 0x800,
  MATERIAL_FLAGS = 0x3E0,
  UNPACK_MODE = 1,
};

// The table and the id manager hold the same entries, so adding or removing one must touch both.
struct TabardTable {
  THashTable<UiTabardEntry, TabardKey> m_table;
  TIdMgr<UiTabardEntry> m_idMgr;

  TabardTable() {
    // The offset is measured on a real object because offsetof is not guaranteed for a class with
    // data in both base and derived parts.
    UiTabardEntry probe;
    m_table.SetLinkOffset((uint32_t)((const char *)&probe.m_link - (const char *)&probe),
                          INITIAL_BUCKETS);
  }
  // At exit: entries whose windows were never closed.
  ~TabardTable() {
    while (UiTabardEntry *entry = m_table.Head()) {
      // Unlinking moves Head on, which ends the loop, and must come before the memory is freed.
      m_table.Unlink(entry);
      HandleCloseSafe(entry->m_material);
      entry->~UiTabardEntry();
      MemFree(entry);
    }
  }
};

TabardTable s_tabards;

// The count test guards the index and has to come first. Id 0 may have an empty slot, any other id
// needs an entry.
bool ValidId(uint32_t tabardId) {
  return tabardId < s_tabards.m_idMgr.m_refArray.Count() &&
         (!tabardId || s_tabards.m_idMgr.m_refArray[tabardId]);
}

// Gives null for id 0, so callers that accept "no tabard" have to test the result.
UiTabardEntry *Entry(uint32_t tabardId) {
  ASSERT_MSG(ValidId(tabardId), "m_idMgr.Validate(tabardId)");
  ASSERT_MSG(tabardId < s_tabards.m_idMgr.m_refArray.Count(), "index < m_refArray.Count()");
  UiTabardEntry *entry = s_tabards.m_idMgr.m_refArray[tabardId];
  ASSERT_MSG(!tabardId || entry, "!index || m_refArray[index]");
  return entry;
}

// The composite draws a blank cape from a zero record; it draws nothing
// for no record and no team colour.
HGrMaterial BuildMaterial(const UiTabardDesc &desc) {
  // The sense is reversed: 0 is the full size, 1 the half size.
  uint32_t resolution = (desc.flags & UI_TABARD_FULL_SIZE) ? 0 : 1;
  HGrTexture cape = CompositeGetTeamTexture(resolution);
  CompositeTabard record = CompositeTabardFromCape(desc.cape);
  // No cape with variant 7 passes no record at all. No cape with variant 0 still passes the record
  // made from the zero words, so a blank cape is drawn.
  bool none = (desc.flags & UI_TABARD_NO_CAPE) && desc.variant;
  CompositeBlitTexture(cape, resolution, desc.variant, none ? nullptr : &record);
  GrTextureUnpack(cape, UNPACK_MODE);

  HGrMaterial material = nullptr;
  HGrTexture overlay = nullptr;
  if (desc.flags & UI_TABARD_OVERLAY) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_TABARD_OVERLAY_FILE, path);
    overlay = GrTextureLoad(path, OVERLAY_TEXTURE_FLAGS);
  }
  // If the overlay was not asked for or failed to load, the cape alone makes a one-texture
  // material.
  if (overlay) {
    const uint32_t bufferOp = 7, stageCount = 2;
    const HGrTexture textures[2] = {cape, overlay};
    const uint32_t stageArgs[2] = {3, 3};
    const uint32_t colorOps[2] = {0, 13}, alphaOps[2] = {0, 13};
    const uint32_t flags[2] = {LAYER_FLAGS, LAYER_FLAGS};
    const int32_t values[2] = {0, 0};
    material = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, textures, stageArgs, colorOps,
                                      alphaOps, flags, values, nullptr, MATERIAL_FLAGS, 0);
    // A material the device does not accept is closed before the pointer is cleared, and the same
    // two textures are then tried through GrMaterialCreate.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
      HandleClose(material);
      material = nullptr;
    }
    if (!material) {
      const uint32_t ops[2] = {TEXTURE_OP_BASE, TEXTURE_OP_OVERLAY};
      material = GrMaterialCreate(2, textures, ops, flags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    }
  } else {
    const uint32_t op = TEXTURE_OP_BASE, flags = LAYER_FLAGS;
    material = GrMaterialCreate(1, &cape, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS, 0);
  }
  // Both texture handles are given up on every path, and overlay may be null here. The caller is
  // left with the one material handle.
  HandleCloseSafe(overlay);
  HandleCloseSafe(cape);
  ASSERT_MSG(material, "material");
  return material;
}

// ---- The window --------------------------------------------------------------

class CUiTabard : public CUiWindow {
public:
  // Either 0 or an id on which this window holds exactly one reference.
  uint32_t m_tabardId = 0;

  // Id 0 has to be skipped, because UiTabardRelease asserts when there is no entry.
  ~CUiTabard() {
    if (m_tabardId)
      UiTabardRelease(m_tabardId);
  }
  void OnCreate(void *createParam) override;
  void OnDraw(const FrameDrawRec *draw) override;
  void OnMeasure(FrameMeasureRec *measure) override;
  void SetCape(const UiTabardRequest &request);
  void SetOwnCape();
};

// The cape words are copied, so the request need only last for the call. The styles are read anew
// each time and become description flags: style 0x4000 sets flag 0x4.
void CUiTabard::SetCape(const UiTabardRequest &request) {
  uint32_t style = FrameTestStyles(m_frameId, ~0u);
  // Zeroed because the description is compared as bytes: two requests without a cape but with
  // equal variant and styles then share an entry.
  UiTabardDesc desc = {};
  desc.variant = request.variant;
  if (request.cape)
    memcpy(desc.cape, request.cape, sizeof(desc.cape));
  else
    desc.flags |= UI_TABARD_NO_CAPE;
  if (style & UI_TABARD_STYLE_OVERLAY)
    desc.flags |= UI_TABARD_OVERLAY;
  if (style & UI_TABARD_STYLE_FULL_SIZE)
    desc.flags |= UI_TABARD_FULL_SIZE;
  // The new entry first: an unchanged description keeps its material.
  uint32_t id = UiTabardAcquire(desc);
  // For a sole owner setting the same cape, the count goes from 1 to 2 and back to 1; releasing
  // first would take it to 0 and free the entry.
  if (m_tabardId)
    UiTabardRelease(m_tabardId);
  m_tabardId = id;
  FrameContentInvalidate(m_frameId);
}

// When the guild client gives no cape the window keeps what it has, which before the first cape is
// id 0 and draws nothing.
void CUiTabard::SetOwnCape() {
  if (const uint32_t *cape = GuildCliGetGuildCape(0))
    SetCape({0, cape});
}

void CUiTabard::OnCreate(void *createParam) {
  // The own-guild style takes precedence and createParam is then ignored. Registering for the
  // message lets a cape that arrives later still reach the window.
  if (FrameTestStyles(m_frameId, UI_TABARD_STYLE_OWN_GUILD)) {
    FrameRegisterMessage(m_frameId, UI_MSG_GUILD_DE);
    SetOwnCape();
  } else if (createParam) {
    SetCape(*(const UiTabardRequest *)createParam);
  }
  FrameSetMouseFlags(m_frameId, 0, ~0u);
}

void CUiTabard::OnDraw(const FrameDrawRec *draw) {
  if (!m_tabardId || !draw || !(draw->dirtyLayers & TABARD_LAYER_BIT))
    return;
  float w = draw->clientSize[0], h = draw->clientSize[1];
  // Also keeps UiTabardCalcQuad from dividing by a zero height.
  if (w <= 0 || h <= 0)
    return;
  FrameRect rect = UiTabardCalcQuad(w, h);
  HGrMaterial material = UiTabardGetMaterial(m_frameId);
  HGrModel model = nullptr;
  FrameContentAddMaterial(m_frameId, rect, material, {1, 1}, {0, 0}, TABARD_LAYER, &model);
  // This handle is the duplicate made for this draw; the entry keeps its own.
  HandleCloseSafe(material);
  if (!model)
    return;
  // The cape texture lies a quarter turn round: u' = -v, v' = u.
  static const float ROWS[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
  // The turn is built on a pushed level so that the pop leaves the stack as it was. The model has
  // to take the transform before that pop.
  GrTransformPush(GR_TRANSFORM_TEXTURE);
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  GrTransformMultiply(GR_TRANSFORM_TEXTURE, ROWS[0], ROWS[1], ROWS[2]);
  GrModelSetTextureTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  HandleClose(model);
}

void CUiTabard::OnMeasure(FrameMeasureRec *measure) {
  if (!measure || !measure->desired)
    return;
  *measure->desired = UiTabardCalcMeasure(measure->availWidth, measure->availHeight);
}

}  // namespace

// Shrinks whichever side is too long for 1:2. At 200 x 200 the ratio is 1, fx is 0.5 and x runs
// from 50 to 150; at 40 x 300 the height becomes 80 and y runs from 110 to 190. h must not be 0.
FrameRect UiTabardCalcQuad(float w, float h) {
  float r = w / h, fx = 1, fy = 1;
  if (r > 0.5f)
    fx = 0.5f / r;
  else
    fy = 2 * r;
  float x0 = w / 2 * (1 - fx), y0 = h / 2 * (1 - fy);
  return {x0, y0, x0 + w * fx, y0 + h * fy};
}

FramePoint UiTabardCalcMeasure(float availWidth, float availHeight) {
  float w = availWidth < 64 ? availWidth : 64;
  float height = w * 2;
  if (height > availHeight) {
    // The width is scaled by the old height, so it must be worked out before height is replaced.
    // With 200 x 64 available, 64 x 128 becomes 32 x 64.
    w = availHeight / height * w;
    height = availHeight;
  }
  return {w, height};
}

uint32_t UiTabardAcquire(const UiTabardDesc &desc) {
  TabardKey key;
  static_cast<UiTabardDesc &>(key) = desc;
  UiTabardEntry *entry = s_tabards.m_table.Find(key);
  if (!entry) {
    // Built by placement new in MEM_ALLOC memory, so it has to end with an explicit destructor
    // call and MemFree, not delete.
    entry = new (MEM_ALLOC(sizeof(UiTabardEntry), 0)) UiTabardEntry;
    static_cast<UiTabardDesc &>(*entry) = desc;
    entry->m_hash = key.GetHash();
    s_tabards.m_table.HashAdd(entry, entry->m_hash);
    entry->m_tabardId = s_tabards.m_idMgr.New(entry);
  }
  // A new entry starts at 0, so this one step serves both a found entry and a fresh one.
  ++entry->m_refCount;
  return entry->m_tabardId;
}

void UiTabardRelease(uint32_t tabardId) {
  UiTabardEntry *entry = Entry(tabardId);
  ASSERT_MSG(entry && entry->m_refCount, "m_refCount");
  if (--entry->m_refCount)
    return;
  TIdMgr<UiTabardEntry> &ids = s_tabards.m_idMgr;
  ASSERT_MSG(tabardId < ids.m_refArray.Count(), "index < m_refArray.Count()");
  ASSERT_MSG(ids.m_refArray[tabardId], "m_refArray[index]");
  // From here the id may be given to another cape, so a caller must not use it after its last
  // release.
  ids.Delete(tabardId);
  s_tabards.m_table.Unlink(entry);
  HandleCloseSafe(entry->m_material);
  entry->~UiTabardEntry();
  MemFree(entry);
}

const UiTabardEntry *UiTabardGet(uint32_t tabardId) {
  return Entry(tabardId);
}

// The reference points into the entry and holds only while someone keeps the id acquired. Id 0
// asserts.
const UiTabardDesc &UiTabardGetDesc(uint32_t tabardId) {
  const UiTabardEntry *entry = Entry(tabardId);
  ASSERT(entry);
  return *entry;
}

uint32_t UiTabardGetRefCount(uint32_t tabardId) {
  const UiTabardEntry *entry = Entry(tabardId);
  return entry ? entry->m_refCount : 0;
}

HGrMaterial UiTabardPeekMaterial(uint32_t tabardId) {
  const UiTabardEntry *entry = Entry(tabardId);
  return entry ? entry->m_material : nullptr;
}

uint32_t UiTabardCount() {
  uint32_t count = 0;
  for (UiTabardEntry *e = s_tabards.m_table.Head(); e; e = s_tabards.m_table.Next(e))
    ++count;
  return count;
}

uint32_t UiTabardGetId(uint32_t frame) {
  // Stays 0 if the frame's procedure does not answer the message.
  uint32_t id = 0;
  FrameSendMessage(frame, UI_TABARD_MSG_GET_ID, &id, nullptr);
  return id;
}

// The material is stored in the shared entry, so one build serves all windows with the same id.
// The caller gets a duplicate handle and must close it.
HGrMaterial UiTabardGetMaterial(uint32_t frame) {
  uint32_t tabardId = UiTabardGetId(frame);
  ASSERT_MSG(tabardId, "m_tabardId");
  UiTabardEntry *entry = Entry(tabardId);
  if (!entry->m_material)
    entry->m_material = BuildMaterial(*entry);
  return HandleDuplicate(entry->m_material);
}

int32_t UiTabardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Class messages are answered before anything looks for a window instance.
    case FRAME_MSG_CLASS_INIT:
    case FRAME_MSG_CLASS_SHUTDOWN:
      return 0;
    case UI_TABARD_MSG_SET_CAPE:
      // The instance slot may be missing or still empty. The message then goes on to
      // UiCtlInstanceProc instead of being answered with 1.
      if (hdr->param && *hdr->param && param) {
        UiCtlInstance<CUiTabard>(hdr)->SetCape(*(const UiTabardRequest *)param);
        return 1;
      }
      break;
    case UI_TABARD_MSG_GET_ID:
      if (hdr->param && *hdr->param && param) {
        *(uint32_t *)param = UiCtlInstance<CUiTabard>(hdr)->m_tabardId;
        return 1;
      }
      break;
    // There is no style check here: OnCreate registers for this message only under the own-guild
    // style, which leaves other windows' capes alone.
    case UI_MSG_GUILD_DE:
      if (hdr->param && *hdr->param)
        UiCtlInstance<CUiTabard>(hdr)->SetOwnCape();
      break;
  }
  return UiCtlInstanceProc<CUiTabard>(hdr, param, extra);
}
