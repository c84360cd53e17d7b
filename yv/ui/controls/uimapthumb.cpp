// The map thumbnail window.
#include "yv/ui/controls/uimapthumb.h"

#include <algorithm>

#include "base/rtl/file.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : int32_t {
  CHILD_PICTURE = 0,
  CHILD_CAPTION = 1,
};

// Index of the word in a mission record that holds the picture's file id.
constexpr uint32_t MISSION_WORD_MAP_FILE = 5;
constexpr uint32_t TEXT_CAPTION = 691;
constexpr uint32_t FILE_REQUEST_FLAGS = 0x10;

uint32_t MissionMapFile(uint32_t mapId) {
  return ConstMissionGetClientData(mapId)->words[MISSION_WORD_MAP_FILE];
}

// SetMap asks this pointer for the file id. It is never null, because the setter puts
// MissionMapFile in place of null.
UiMapThumbnailFileProc s_fileProc = MissionMapFile;

class CUiMapThumbnail : public CUiWindow {
public:
  void OnCreate(void *createParam) override;
  void OnMeasure(FrameMeasureRec *measure) override;
  void SetMap(uint32_t mapId);
};

void CUiMapThumbnail::OnCreate(void *createParam) {
  uint32_t style = FrameTestStyles(m_frameId, ~0u);
  uint32_t picture = FrameCreate(m_frameId, 0x80, CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
  FrameSetZOrder(picture, 1);
  // Without a caption the child is not created at all, so looking up CHILD_CAPTION then finds
  // nothing.
  if (!(style & UI_MAP_THUMB_STYLE_NO_CAPTION)) {
    uint32_t caption = FrameCreate(m_frameId, 0xA4080, CHILD_CAPTION, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(caption, TextEncodeId(TEXT_CAPTION));
    FrameSetTextStyle(caption, 8);
    CtlTextSetColor(caption, 0xFFE6E6E6);
    // Over the picture, whose sort key is 1.
    FrameSetZOrder(caption, 2);
  }
  if (!(style & UI_MAP_THUMB_STYLE_NO_PANEL))
    FrameAddClass(picture, UiCtlPanelProc, 1);
  // A null create argument counts as MISSIONS: the picture stays unset until a message names a
  // map.
  uint32_t mapId = createParam ? *(const uint32_t *)createParam : MISSIONS;
  if (mapId != MISSIONS)
    SetMap(mapId);
  // Clears every mouse flag of the window.
  FrameSetMouseFlags(m_frameId, 0, ~0u);
}

void CUiMapThumbnail::OnMeasure(FrameMeasureRec *measure) {
  if (!measure || !measure->desired)
    return;
  // The smaller side decides, so an offer of 300 by 120 gives 120 by 120.
  float side = std::min(measure->availWidth, measure->availHeight);
  *measure->desired = {side, side};
}

// A map id past the mission table shows nothing rather than reading
// beyond it.
void CUiMapThumbnail::SetMap(uint32_t mapId) {
  uint32_t picture = FrameGetChild(m_frameId, CHILD_PICTURE);
  if (!picture)
    return;
  if (mapId >= MISSIONS) {
    CtlImgSetImage(picture, nullptr, {0, 0}, {1, 1}, {256, 256});
    return;
  }
  // Map 0 has fixed art and does not go through s_fileProc. For other maps a file id of 0 means
  // there is no picture, which leads to the solid colour below.
  uint32_t fileId = mapId == 0 ? UI_MAP_THUMB_ART_DEFAULT : s_fileProc(mapId);
  HGrMaterial material;
  if (fileId) {
    // The file is requested before the load below tries to open it.
    UiSvc().dnRequestFile(fileId, FILE_REQUEST_FLAGS);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureLoad(path, 0);
    const uint32_t texOp = 7, layerFlags = 0x192;
    material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, 0x3E0, 0);
    // Only the local handle is given up; this relies on the material keeping its own hold on the
    // texture. The material is closed the same way once the image control has it.
    HandleCloseSafe(texture);
  } else {
    material = GrBuildSolidMaterial(UI_MAP_THUMB_NO_PICTURE, 0x3E0, 0);
  }
  CtlImgSetImage(picture, material, {0, 0}, {1, 1}, {256, 256});
  HandleCloseSafe(material);
}

}  // namespace

// Returns the previous procedure, so a caller can put it back later.
UiMapThumbnailFileProc UiMapThumbnailSetFileProc(UiMapThumbnailFileProc proc) {
  UiMapThumbnailFileProc previous = s_fileProc;
  s_fileProc = proc ? proc : MissionMapFile;
  return previous;
}

UiMapThumbnailFileProc UiMapThumbnailDefaultFileProc() {
  return MissionMapFile;
}

int32_t UiMapThumbnailProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The slot is checked first because SetMap needs an instance; without one the message takes the
  // general path.
  if (hdr->msgId == UI_MAP_THUMB_MSG_SET_MAP && hdr->param && *hdr->param) {
    UiCtlInstance<CUiMapThumbnail>(hdr)->SetMap((uint32_t)(uintptr_t)param);
    return 1;
  }
  return UiCtlInstanceProc<CUiMapThumbnail>(hdr, param, extra);
}
