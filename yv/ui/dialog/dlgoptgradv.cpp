// The advanced graphics page: one control per detail setting, each change
// applied and stored at once, and an auto-detect button that picks the
// settings recommended for the device.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/dialog/dlgoptgr.h"
#include "yv/ui/dialog/dlgoptgr_internal.h"

namespace {

// Keeps a column of detail controls in step with the graphics device, the stored preferences and
// the neighbours in the services table. Creation builds the controls, Refresh fills them with the
// current settings and BuildLayout arranges them. A player's change comes back as a child notice,
// which may set a dirty bit and then runs Apply: it reads the controls, writes the settings, tells
// the parent and clears the bits. Auto-detect takes the same path after setting the controls
// itself. A reload message runs Refresh alone, while a new UI scale or a resized child rebuilds
// the layout.
enum : int32_t {
  CODE_HEADER = 0,
  CODE_LABEL_FIRST = 1,  // labels 1 to 7 pair with the controls 15 to 21
  CODE_FORCE_FILTERING = 8,
  CODE_POST_PROCESS = 9,
  CODE_VSYNC = 10,
  CODE_PLAYER_RESOLUTION = 11,
  CODE_NO_LOD = 12,
  CODE_INTERFACE = 13,
  CODE_AUTO_DETECT = 14,
  CODE_TERRAIN = 15,
  CODE_REFLECT = 16,
  CODE_TEXTURE = 17,
  CODE_SHADOW = 18,
  CODE_SHADER = 19,
  CODE_FPS = 20,
  CODE_GAMMA = 21,
};

// Marks the four settings that Apply writes when they have changed, while it rewrites the rest
// each time. A device value that matches no item leaves its list's selection alone, so writing
// without a bit could replace it with something the player did not choose. DIRTY_ALL is 1 + 2 + 4
// + 8 and must grow with a new bit.
enum : uint32_t {
  DIRTY_GAMMA = 1,
  DIRTY_SHADER = 2,
  DIRTY_TEXTURE = 4,
  DIRTY_VSYNC = 8,
  DIRTY_ALL = 15,
};

enum : uint32_t {
  TEXT_TITLE = 1349,
  TEXT_HEADER = 1366,
  TEXT_AUTO_DETECT = 1367,
  TEXT_GAMMA = 1368,
  TEXT_VSYNC = 1369,
  TEXT_INTERFACE = 1370,
  TEXT_INTERFACE_NAME = 1372,
  TEXT_POST_PROCESS = 1365,
  TEXT_FORCE_FILTERING = 73189,
  TEXT_PLAYER_RESOLUTION = 94122,
  TEXT_NO_LOD = 78869,
  LABEL_COLOR = 0xFFFFEAB8,
  LABEL_STYLE = 0x20000,
  AUTO_DETECT_STYLE = 0x220000,
  PARAM_FPS = 53,
  AUTO_DETECT_GAMMA_SLIDER = 166,
};

struct Item {
  uint32_t text, value;
};
// The count is written by hand in LISTS and has to match the length of items, since OnCreate loops
// up to it.
struct ListDef {
  int32_t code;
  const char16_t *name;
  const char16_t *labelName;
  uint32_t labelText;
  const Item *items;
  uint32_t count;
};
const Item TERRAIN_ITEMS[] = {{1389, 1}, {1390, 2}, {1391, 3}};
const Item REFLECT_ITEMS[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// Values run downwards here, so the first item stores 2 and the last stores 0.
const Item TEXTURE_ITEMS[] = {{1407, 2}, {1408, 1}, {1409, 0}};
const Item SHADOW_ITEMS[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
const Item SHADER_ITEMS[] = {{44169, 1}, {44170, 2}, {44171, 3}};
const Item FPS_ITEMS[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};
const ListDef LISTS[] = {
    {CODE_TERRAIN, u"CboTerrainQlty", u"TxtTerrainQlty", 1388, TERRAIN_ITEMS, 3},
    {CODE_REFLECT, u"CboReflectQlty", u"TxtReflectQlty", 1383, REFLECT_ITEMS, 4},
    {CODE_TEXTURE, u"CboTextureQlty", u"TxtTextureQlty", 1406, TEXTURE_ITEMS, 3},
    {CODE_SHADOW, u"CboShadowQlty", u"TxtShadowQlty", 1400, SHADOW_ITEMS, 5},
    {CODE_SHADER, u"CboShaderQlty", u"TxtShaderQlty", 44168, SHADER_ITEMS, 3},
    {CODE_FPS, u"CboFpsLimit", u"TxtFps", 78865, FPS_ITEMS, 4},
};
struct CheckDef {
  int32_t code;
  const char16_t *name;
  uint32_t text;
};
const CheckDef CHECKS[] = {
    {CODE_FORCE_FILTERING, u"ChkForceFiltering", TEXT_FORCE_FILTERING},
    {CODE_POST_PROCESS, u"ChkPostProcess", TEXT_POST_PROCESS},
    {CODE_VSYNC, u"ChkVsync", TEXT_VSYNC},
    {CODE_PLAYER_RESOLUTION, u"ChkPlayerResolution", TEXT_PLAYER_RESOLUTION},
    {CODE_NO_LOD, u"ChkNoLod", TEXT_NO_LOD},
};

uint32_t Child(uint32_t page, int32_t code) {
  return FrameGetChild(page, code);
}

bool Checked(uint32_t page, int32_t code) {
  return CtlBtnIsChecked(Child(page, code));
}

uint32_t ListValue(uint32_t page, int32_t code) {
  return DlgOptGrListValue(Child(page, code));
}


struct AdvBuilder {
  virtual void BuildLayout(Ui::CLayout *layout) = 0;
};

struct AdvPage final : ctlinstance<AdvPage>, AdvBuilder {
  uint32_t m_dirty = 0;
  // True while a rebuild timer is outstanding, so further size changes do not start another.
  bool m_rebuildPending = false;

  void OnCreate(void *);
  void BuildLayout(Ui::CLayout *layout) override;
  void Refresh();
  void Apply();
  void AutoDetect();
  void Rebuild();
  void OnNotify(const FrameNotifyRec *rec);
};

// The children have to exist before Refresh and BuildLayout, which find them by code. Labels 1 to
// 6 get their codes from LISTS by subtracting 14, such as 20 - 14 = 6 for the frame rate. Label 7
// is made separately because gamma has a slider and no item table.
void AdvPage::OnCreate(void *) {
  uint32_t page = m_frameId;
  FrameSetTitle(page, TextEncodeId(TEXT_TITLE));
  uint32_t header = FrameCreate(page, 0, CODE_HEADER, CtlTextProc, nullptr, u"TxtHeader");
  FrameSetTextStyle(header, 8);
  CtlTextSetCodedText(header, TextEncodeId(TEXT_HEADER));
  for (const ListDef &def : LISTS) {
    uint32_t label = FrameCreate(page, LABEL_STYLE, def.code - 14, CtlTextProc, nullptr,
                                 def.labelName);
    CtlTextSetColor(label, LABEL_COLOR);
    CtlTextSetCodedText(label, TextEncodeId(def.labelText));
    uint32_t list = FrameCreate(page, 0, def.code, UiCtlDropListProc, nullptr, def.name);
    for (uint32_t i = 0; i < def.count; ++i)
      CtlDropListAddItem(list, TextEncodeId(def.items[i].text), def.items[i].value);
  }
  uint32_t gammaLabel = FrameCreate(page, LABEL_STYLE, CODE_GAMMA - 14, CtlTextProc, nullptr,
                                    u"TxtGamma");
  CtlTextSetColor(gammaLabel, LABEL_COLOR);
  CtlTextSetCodedText(gammaLabel, TextEncodeId(TEXT_GAMMA));
  const CtlSliderRange range = {0, 1000};
  FrameCreate(page, 0, CODE_GAMMA, UiCtlSliderProc, (void *)&range, u"SliderGamma");
  for (const CheckDef &def : CHECKS) {
    uint32_t box = FrameCreate(page, CTL_BTN_STYLE_TOGGLE, def.code, UiCtlBtnProc, nullptr,
                               def.name);
    CtlBtnSetCodedText(box, TextEncodeId(def.text));
  }
  uint32_t detect =
      FrameCreate(page, AUTO_DETECT_STYLE, CODE_AUTO_DETECT, UiCtlBtnProc, nullptr, u"BtnAutoDetect");
  CtlBtnSetCodedText(detect, TextEncodeId(TEXT_AUTO_DETECT));
  if (GrDeviceGetInterface(nullptr) == GR_INTERFACE_DX9) {
    uint32_t iface = FrameCreate(page, 0, CODE_INTERFACE, CtlTextProc, nullptr, u"TxtInterface");
    CtlTextSetCodedText(iface, TextEncodeIdArgs(TEXT_INTERFACE, TEXT_PARAM_CODED_FIRST,
                                                TextEncodeId(TEXT_INTERFACE_NAME), 0));
  }
  // With the command line's limit the list only shows the stored choice.
  if (DlgOptGrSvc().paramFps())
    FrameEnable(Child(page, CODE_FPS), false);
  FrameRegisterMessage(page, FRAME_MSG_UI_SCALE);
  Refresh();
  BuildLayout(&m_layout);
}

// Gives the seven labels one common width so that the controls beside them line up: the widest
// label plus 25, but at most 300. A widest label of 120 gives 145, one of 290 gives 300.
void AdvPage::BuildLayout(Ui::CLayout *layout) {
  using L = Ui::CLayout;
  float labelWidth = 0;
  for (int32_t code = 1; code <= 7; ++code) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, Child(m_frameId, code), {0, 0});
    labelWidth = std::max(labelWidth, size.x);
  }
  labelWidth = std::min(labelWidth + 25, 300.0f);
  layout->BeginColumn(3, 3, false);
  layout->AddMarginFrame(3, 0, 0);
  layout->AddFrame(CODE_HEADER, 0, 0, true);
  layout->BeginColumn(3, 3, true)->SetMargins(5, 5, 5, 5);
  for (int32_t code = 1; code <= 7; ++code) {
    layout->BeginRow(3, 0, true);
    layout->AddFrame(code, 0, 1, true)->SetDims({labelWidth, 0}, L::DIMS_EXACT);
    layout->AddFrame(code + 14, 3, 1, true);
    layout->End();
  }
  // Display order of the lower part, which differs from the creation order in CHECKS. A new check
  // box needs an entry in both.
  const int32_t LOWER[] = {CODE_VSYNC, CODE_POST_PROCESS, CODE_FORCE_FILTERING, CODE_NO_LOD,
                           CODE_PLAYER_RESOLUTION, CODE_AUTO_DETECT};
  for (int32_t code : LOWER) {
    layout->AddFrame(code, 0, 0, true);
    layout->AddMarginFrame(3, 0, 0);
  }
  layout->AddFrame(CODE_INTERFACE, 0, 0, true);
  layout->End();
  layout->End();
}

// Shows the current settings without storing anything. Frame rate, player resolution and no-LOD
// come from the preferences, the others from the device or the services table, so for those the
// page shows what is in use even where a preference differs.
void AdvPage::Refresh() {
  uint32_t page = m_frameId;
  const DlgOptGrServices &svc = DlgOptGrSvc();
  // The clamp keeps an oversized stored value selectable: 9 is treated as 3, the last item.
  DlgOptGrSelectValue(Child(page, CODE_FPS), std::min(PrefGetEnum(DLG_PREF_ENUM_FPS_LIMIT), 3u));
  DlgOptGrSelectValue(Child(page, CODE_SHADER), GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL));
  DlgOptGrSelectValue(Child(page, CODE_SHADOW), svc.avGetShadowPref(0));
  DlgOptGrSelectValue(Child(page, CODE_TERRAIN), svc.mapGetPref(DLG_MAP_PREF_TERRAIN));
  DlgOptGrSelectValue(Child(page, CODE_REFLECT), svc.mapGetPref(DLG_MAP_PREF_REFLECTIONS));
  DlgOptGrSelectValue(Child(page, CODE_TEXTURE),
                      GrDeviceGetMetric(nullptr, GR_METRIC_TEXTURE_DETAIL));
  CtlBtnSetChecked(Child(page, CODE_FORCE_FILTERING),
                   GrDeviceGetMetric(nullptr, DLG_METRIC_TEX_FILTER) != 0);
  CtlBtnSetChecked(Child(page, CODE_POST_PROCESS), svc.postProcIsEnabled());
  CtlBtnSetChecked(Child(page, CODE_PLAYER_RESOLUTION),
                   PrefGetFlag(DLG_PREF_FLAG_PLAYER_RESOLUTION) != 0);
  CtlBtnSetChecked(Child(page, CODE_VSYNC), GrDeviceGetMetric(nullptr, GR_METRIC_VSYNC) != 0);
  CtlBtnSetChecked(Child(page, CODE_NO_LOD), PrefGetFlag(DLG_PREF_FLAG_NO_LOD) != 0);
  // Gamma is read from the full-screen mode even while a window is in use. A metric of 0 counts as
  // gamma 1.0 and puts the slider at 166.
  CtlSliderSetValue(Child(page, CODE_GAMMA), DlgOptGrAdvSliderFromGamma(GrDeviceGetModeMetric(
                                                 nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA)));
}

// Works from the controls, so they must hold their new values before this runs. Settings without a
// dirty bit are written whether changed or not, so a single shadow change also repeats the
// terrain, reflection and post-processing calls.
void AdvPage::Apply() {
  uint32_t page = m_frameId;
  const DlgOptGrServices &svc = DlgOptGrSvc();
  PrefSetEnum(DLG_PREF_ENUM_FPS_LIMIT, ListValue(page, CODE_FPS));
  // The call is given 0 whatever item is chosen; the choice itself goes into the preference, which
  // is stored first.
  svc.setFrameRateCap(0);
  if (m_dirty & DIRTY_SHADER) {
    uint32_t shader = ListValue(page, CODE_SHADER);
    DlgOptGrSetBothModes(GR_METRIC_SHADER_LEVEL, shader);
    PrefSetEnum(DLG_PREF_ENUM_SHADER_QUALITY, shader);
  }
  uint32_t shadow = ListValue(page, CODE_SHADOW);
  svc.avSetShadowPref(0, shadow);
  PrefSetEnum(DLG_PREF_ENUM_SHADOW_QUALITY, shadow);
  uint32_t terrain = ListValue(page, CODE_TERRAIN);
  svc.mapSetPref(DLG_MAP_PREF_TERRAIN, terrain);
  PrefSetEnum(DLG_PREF_ENUM_TERRAIN_QUALITY, terrain);
  uint32_t reflect = ListValue(page, CODE_REFLECT);
  svc.mapSetPref(DLG_MAP_PREF_REFLECTIONS, reflect);
  PrefSetEnum(DLG_PREF_ENUM_REFLECTIONS, reflect);
  bool noLod = Checked(page, CODE_NO_LOD);
  svc.mapSetPref(DLG_MAP_PREF_NO_LOD, noLod ? 1 : 0);
  PrefSetFlag(DLG_PREF_FLAG_NO_LOD, noLod ? 1 : 0);
  if (m_dirty & DIRTY_TEXTURE) {
    uint32_t texture = ListValue(page, CODE_TEXTURE);
    DlgOptGrSetBothModes(GR_METRIC_TEXTURE_DETAIL, texture);
    PrefSetValue(DLG_PREF_VALUE_TEXTURE_LOD, texture);
  }
  uint32_t filter = Checked(page, CODE_FORCE_FILTERING) ? 1 : 0;
  DlgOptGrSetBothModes(DLG_METRIC_TEX_FILTER, filter);
  PrefSetValue(DLG_PREF_VALUE_TEX_FILTER_MODE, filter);
  bool post = Checked(page, CODE_POST_PROCESS);
  if (post)
    svc.postProcStart();
  else
    svc.postProcStop();
  PrefSetFlag(DLG_PREF_FLAG_POST_PROCESS, post ? 1 : 0);
  // Comes after terrain, reflections and no-LOD have been set, so the three are applied together.
  svc.mapApplyTerrainPrefs();
  if (m_dirty & DIRTY_VSYNC) {
    uint32_t vsync = Checked(page, CODE_VSYNC) ? 1 : 0;
    DlgOptGrSetBothModes(GR_METRIC_VSYNC, vsync);
    PrefSetFlag(DLG_PREF_FLAG_VERTICAL_SYNC, vsync);
  }
  if (m_dirty & DIRTY_GAMMA) {
    uint32_t gamma = DlgOptGrAdvGammaFromSlider(CtlSliderGetValue(Child(page, CODE_GAMMA)));
    DlgOptGrSetBothModes(GR_METRIC_GAMMA, gamma);
    PrefSetValue(DLG_PREF_VALUE_FULLSCREEN_GAMMA, gamma);
  }
  PrefSetFlag(DLG_PREF_FLAG_PLAYER_RESOLUTION, Checked(page, CODE_PLAYER_RESOLUTION) ? 1 : 0);
  // Sent after the writes, so a parent that reads the settings in its handler finds the new ones.
  FrameNotifyParent(page, DLG_OPTGR_ADV_NOTIFY_CHANGED, nullptr, nullptr);
  m_dirty = 0;
}

// Sets the controls first and then applies them in one go. The recommendation has no entry for
// shader quality or frame rate, so those two lists keep their selection. Vertical sync goes on,
// and player resolution and no-LOD go off, whatever is recommended.
void AdvPage::AutoDetect() {
  uint32_t page = m_frameId;
  uint32_t rec[PREF_RECOMMENDED_COUNT];
  PrefGetRecommendedSettings(true, rec);
  // {force filtering, post-processing, reflections, shadow, terrain, texture detail}
  DlgOptGrSelectValue(Child(page, CODE_SHADOW), rec[3]);
  DlgOptGrSelectValue(Child(page, CODE_TERRAIN), rec[4]);
  DlgOptGrSelectValue(Child(page, CODE_REFLECT), rec[2]);
  DlgOptGrSelectValue(Child(page, CODE_TEXTURE), rec[5]);
  CtlBtnSetChecked(Child(page, CODE_FORCE_FILTERING), rec[0] != 0);
  CtlBtnSetChecked(Child(page, CODE_POST_PROCESS), rec[1] != 0);
  CtlBtnSetChecked(Child(page, CODE_VSYNC), true);
  CtlBtnSetChecked(Child(page, CODE_PLAYER_RESOLUTION), false);
  CtlBtnSetChecked(Child(page, CODE_NO_LOD), false);
  CtlSliderSetValue(Child(page, CODE_GAMMA), AUTO_DETECT_GAMMA_SLIDER);
  // Without the bits Apply would skip the texture, vertical sync and gamma just set. The shader
  // list's current choice is written along with them.
  m_dirty = DIRTY_ALL;
  Apply();
}

// The old entries are cleared first, because BuildLayout adds to the layout it is given. The label
// width is measured anew on the way.
void AdvPage::Rebuild() {
  m_layout.Clear();
  BuildLayout(&m_layout);
  FrameInvalidateLayout(m_frameId);
}

void AdvPage::OnNotify(const FrameNotifyRec *rec) {
  int32_t code = rec->childCode;
  uint32_t id = rec->notifyId;
  if (id == FRAME_NOTIFY_RESIZED) {
    // Codes below 15 are the header, labels, check boxes, interface line and button; the lists and
    // the slider do not trigger a rebuild. Several children may change size together, and the flag
    // folds them into one timer.
    if (code < CODE_TERRAIN && !m_rebuildPending) {
      m_rebuildPending = true;
      FrameSetTimer(m_frameId, 0, 0);
    }
    return;
  }
  switch (code) {
    case CODE_AUTO_DETECT:
      if (id == CTL_BTN_NOTIFY_CLICK)
        AutoDetect();
      break;
    case CODE_TERRAIN:
    case CODE_REFLECT:
    case CODE_SHADOW:
    case CODE_FPS:
      if (id == CTL_DROPLIST_NOTIFY_SELECT)
        Apply();
      break;
    case CODE_TEXTURE:
    case CODE_SHADER:
      if (id == CTL_DROPLIST_NOTIFY_SELECT) {
        // The bit has to be set before Apply, which would otherwise skip the new value.
        m_dirty |= code == CODE_TEXTURE ? DIRTY_TEXTURE : DIRTY_SHADER;
        Apply();
      }
      break;
    case CODE_GAMMA:
      if (id == CTL_SLIDER_NOTIFY_CHANGED) {
        m_dirty |= DIRTY_GAMMA;
        Apply();
      }
      break;
    case CODE_FORCE_FILTERING:
    case CODE_POST_PROCESS:
    case CODE_VSYNC:
    case CODE_PLAYER_RESOLUTION:
    case CODE_NO_LOD:
      if (id == CTL_BTN_NOTIFY_CHECKED || id == CTL_BTN_NOTIFY_UNCHECKED) {
        if (code == CODE_VSYNC)
          m_dirty |= DIRTY_VSYNC;
        Apply();
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Maps the slider's 0 to 1000 onto gamma 0.5 to 3.5, as a fixed-point number with 65536 for 1.0.
// Slider 0 gives 32768 and 1000 gives 229376. The cast needs a result that is not negative, which
// holds down to slider -166.
uint32_t DlgOptGrAdvGammaFromSlider(int32_t slider) {
  double gamma = (double)slider / 1000.0 * 3.0 + 0.5;
  return (uint32_t)std::floor(gamma * 65536.0);
}

// Floors as the other direction does, so a round trip can lose a step: 166 becomes 65404 and comes
// back as 165. A metric between 0 and 32768 gives a negative result, for 16384 it is -84.
int32_t DlgOptGrAdvSliderFromGamma(uint32_t metric) {
  double gamma = metric ? (double)metric / 65536.0 : 1.0;
  return (int32_t)std::floor((gamma - 0.5) / 3.0 * 1000.0);
}

int32_t DlgOptGrAdvProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      AdvPage::Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      AdvPage::Destroy(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (AdvPage *page = AdvPage::Ptr(hdr))
        page->OnNotify((const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      AdvPage::Layout(hdr, param);
      return 1;
    case FRAME_MSG_MEASURE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      AdvPage::Measure(hdr, param);
      return result;
    }
    case FRAME_MSG_TIMER:
      if (AdvPage *page = AdvPage::Ptr(hdr)) {
        // Cleared before the rebuild, so a size change that the rebuild itself causes can start a
        // new timer.
        page->m_rebuildPending = false;
        page->Rebuild();
      }
      return 1;
    case FRAME_MSG_UI_SCALE:
      if (AdvPage *page = AdvPage::Ptr(hdr))
        page->Rebuild();
      break;
    case DLG_OPTGR_ADV_MSG_RELOAD:
      if (AdvPage *page = AdvPage::Ptr(hdr))
        page->Refresh();
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
