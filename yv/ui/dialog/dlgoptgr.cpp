// The graphics page: display mode, refresh rate, multisampling, UI scale
// and the quality slider. A change that could leave the screen unusable
// (into full screen, or another full-screen size or rate) waits in a
// time-out dialog for the player to keep it; a mode the device refuses is
// rolled back at once.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/event/event.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/services/postproc/postprocmanager.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/alert/alert.h"
#include "yv/const/const.h"
#include "yv/param/param.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/dialog/dlgoptgr.h"
#include "yv/ui/dialog/dlgoptgr_internal.h"
#include "yv/ui/uiapi.h"

namespace {

// ---- Services -------------------------------------------------------------------

const DlgOptGrServices REAL_SERVICES = {
    .mapGetPref = MapGetPref,
    .mapSetPref = MapSetPref,
    // The map keeps no terrain state to re-apply in this build: its
    // preferences are read as each map loads.
    .mapApplyTerrainPrefs = [] {},
    .avGetShadowPref = AvGetShadowPref,
    .avSetShadowPref = AvSetShadowPref,
    .postProcIsEnabled = PostProcIsEnabled,
    .postProcStart = PostProcInit,
    .postProcStop = PostProcShutdown,
    .setFrameRateCap = UiSetFrameRateCap,
    .paramFps = [] { return ParamGetValue(PARAM_VALUE_FPS); },
    .alertShow = [](uint32_t textEmb, uint32_t urlId) { AlertShow(ConstTxtEmbGet(textEmb), urlId); },
    .quit = EventQuit,
};
// One table shared by the code that calls DlgOptGrSvc. It starts with the real entries, so nothing
// has to be installed before the page can be used.
DlgOptGrServices s_services = REAL_SERVICES;

// ---- Page -----------------------------------------------------------------------

enum : int32_t {
  // The numeric order matters: OnNotify rebuilds the layout when a child with a code below
  // CODE_TIMEOUT changes size. A new text that should trigger this needs a code under 8, and a
  // control that should not needs one above.
  CODE_ADVANCED = 0,
  CODE_TXT_RESOLUTION = 1,
  CODE_TXT_REFRESH = 2,
  CODE_TXT_MULTISAMPLE = 3,
  CODE_TXT_QUALITY = 4,
  CODE_TXT_LOW = 5,
  CODE_TXT_HIGH = 6,
  CODE_TXT_SCALE = 7,
  CODE_TIMEOUT = 8,
  CODE_ERROR = 9,
  CODE_HEADER = 10,
  CODE_RESOLUTION = 11,
  CODE_REFRESH = 12,
  CODE_MULTISAMPLE = 13,
  CODE_QUALITY = 14,
  CODE_SCALE = 15,
};

enum : uint32_t {
  TEXT_HEADER = 1349,
  TEXT_FULLSCREEN = 1352,
  TEXT_RATE = 1354,
  TEXT_RATE_DEFAULT = 1355,
  TEXT_REFUSED = 1356,
  TEXT_KEEP_PROMPT = 1373,
  TEXT_KEEP = 1374,
  TEXT_REVERT = 30,
  TEXT_OK = 23,
  TEXTEMB_NO_MODE = 60,
  URL_NO_MODE = 1,
  ERROR_STYLE = 0x88020,
  TIMEOUT_STYLE = 0x20,
  TIMEOUT_SECONDS = 15,
  HIGH_STYLE = 0x8000,
  // Bits, not alternatives: DlgOptGrApply can return both at once, and DlgOptGrCommit then treats
  // the change as refused.
  APPLY_REFUSED = 1,
  APPLY_CONFIRM = 2,
};

// Indexed by the window style, which is also the value of the borderless metric and the row in the
// resolution list.
const uint32_t WINDOWED_TEXTS[] = {1351, 78864, 100267};
// Indexed by multisampling level, 0 to 4.
const uint32_t MULTISAMPLE_TEXTS[] = {1360, 1361, 1362, 1363, 100268};
// The scale becomes the item data of its row. The -1 is stored as an unsigned number and cast back
// when the row is chosen.
const struct {
  uint32_t text;
  int32_t scale;
} SCALE_ITEMS[] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};

// One row of the resolution list. Its rates are the refreshCount entries of m_refresh that start
// at firstRefresh. For windowed rows style tells them apart and the size stays 0; for full-screen
// rows it is the other way round.
struct Resolution {
  uint32_t mode, style, width, height, firstRefresh, refreshCount;
};

struct GrBuilder {
  virtual void BuildLayout(Ui::CLayout *layout) = 0;
};

// State of one graphics page. An index into m_res is also the row in the resolution list, and both
// are filled together by DlgOptGrBuildModes, so neither may be reordered or filtered alone
// afterwards.
struct GrPage final : ctlinstance<GrPage>, GrBuilder {
  // Maps a multisampling level to its row in the list. A level the device lacks maps to row 0, the
  // row of level 0.
  uint32_t m_multiSample[5] = {0, 0, 0, 0, 0};
  TArray<uint32_t> m_refresh{64};
  TArray<Resolution> m_res{10};
  // Set while a layout rebuild waits on the timer, so that many resized children cause a single
  // rebuild.
  bool m_rebuildPending = false;

  void OnCreate(void *);
  void BuildLayout(Ui::CLayout *layout) override;
  void Rebuild();
  void OnNotify(const FrameNotifyRec *rec);
};

uint32_t Child(const GrPage *page, int32_t code) {
  return FrameGetChild(page->m_frameId, code);
}

uint32_t CurrentMode() {
  return GrDeviceGetMode(nullptr);
}

uint32_t ModeMetric(uint32_t mode, uint32_t metric) {
  return GrDeviceGetModeMetric(nullptr, mode, metric);
}

// False only in full screen with a lockable back buffer. DlgOptGrApply likewise does not write the
// full-screen level while the back buffer is lockable.
bool MultiSampleEnabled() {
  return CurrentMode() != GR_MODE_FULLSCREEN || !ModeMetric(GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACK_BUFFER);
}

// Refills the rate list for one row of the resolution list. Row i stands for
// m_refresh[firstRefresh + i], and row 0, the default rate, ends up selected. Callers that want
// another rate must select it after this call.
void DlgOptGrFillRefresh(GrPage *page, uint32_t index) {
  uint32_t list = Child(page, CODE_REFRESH);
  CtlDropListClear(list);
  const Resolution &res = page->m_res[index];
  ASSERT_MSG(res.refreshCount, "res.refreshCount");
  for (uint32_t i = 0; i < res.refreshCount; ++i) {
    uint32_t rate = page->m_refresh[res.firstRefresh + i];
    CtlDropListAddItem(list,
                       rate ? TextEncodeIdArgs(TEXT_RATE, TEXT_PARAM_NUM_FIRST, rate, 0)
                            : TextEncodeId(TEXT_RATE_DEFAULT),
                       rate);
  }
  CtlDropListSetSelection(list, 0);
  FrameEnable(list, res.mode == GR_MODE_FULLSCREEN);
}

// Fills m_res, m_refresh and the resolution list together. It appends without clearing, so it is
// meant to run once for a page, as OnCreate does.
void DlgOptGrBuildModes(GrPage *page) {
  uint32_t list = Child(page, CODE_RESOLUTION);
  // Slot 0 holds the single rate 0 that the three windowed rows share through firstRefresh 0 and
  // refreshCount 1.
  page->m_refresh.Add(0);
  for (uint32_t style = 0; style < 3; ++style) {
    page->m_res.Add({GR_MODE_WINDOWED, style, 0, 0, 0, 1});
    CtlDropListAddItem(list, TextEncodeId(WINDOWED_TEXTS[style]), style);
  }
  // Sizes in order of first appearance, each with its rates.
  struct Group {
    uint32_t width, height;
    std::vector<uint32_t> rates;
  };
  std::vector<Group> groups;
  uint32_t interfaceId = GrDeviceGetInterface(nullptr);
  uint32_t width, height, bits, rate;
  for (uint32_t i = 0; GrDeviceEnumMode(interfaceId, 0, i, &width, &height, &bits, &rate); ++i) {
    // Modes under 24 bits per pixel, narrower than 800 or lower than 600 are not offered. 800 by
    // 600 itself is.
    if (bits <= 23 || width < 800 || height < 600)
      continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group &g) {
      return g.width == width && g.height == height;
    });
    // A new size starts with rate 0, so each size offers the default rate besides those the device
    // reports.
    if (it == groups.end())
      groups.push_back({width, height, {0, rate}});
    else
      it->rates.push_back(rate);
  }
  for (Group &g : groups) {
    // The count is read before this size's rates are added, so it is the index of the first of
    // them. If the first size has rates 0, 60 and 75, it gets firstRefresh 1 and refreshCount 3,
    // and the next size starts at 4.
    page->m_res.Add({GR_MODE_FULLSCREEN, 0, g.width, g.height, page->m_refresh.Count(),
                     (uint32_t)g.rates.size()});
    // Sorting brings the 0 to the front, which makes row 0 of the rate list the default rate.
    std::sort(g.rates.begin(), g.rates.end());
    for (uint32_t r : g.rates)
      page->m_refresh.Add(r);
  }
  // The first three entries stay put because their index is the window style. The others may move
  // freely: each carries its own firstRefresh, so its rates stay attached.
  std::sort(page->m_res.Ptr() + 3, page->m_res.Ptr() + page->m_res.Count(),
            [](const Resolution &a, const Resolution &b) {
              return a.width != b.width ? a.width < b.width : a.height < b.height;
            });
  for (uint32_t i = 3; i < page->m_res.Count(); ++i) {
    char16_t size[16];
    char narrow[16];
    // The text is cut to 15 characters and a terminator at worst, so the copy below always fits in
    // size. A mode such as 1920 x 1080 needs 11 characters.
    snprintf(narrow, sizeof(narrow), "%u x %u", page->m_res[i].width, page->m_res[i].height);
    uint32_t n = 0;
    for (; narrow[n]; ++n)
      size[n] = (char16_t)narrow[n];
    size[n] = 0;
    CtlDropListAddItem(list, TextEncodeIdArgs(TEXT_FULLSCREEN, TEXT_PARAM_LITERAL_FIRST, size, 0), i);
  }
}

// Makes the controls show what the device and the services report, not what was last clicked. It
// writes no settings, so it serves after creation, before a layout and after a change on the
// advanced page.
void DlgOptGrRefresh(GrPage *page) {
  uint32_t mode = CurrentMode();
  uint32_t style = ModeMetric(mode, GR_METRIC_BORDERLESS);
  // If no row matches the current mode, row 0, the first windowed style, is shown.
  uint32_t index = 0;
  for (uint32_t i = 0; i < page->m_res.Count(); ++i) {
    const Resolution &res = page->m_res[i];
    if (res.mode != mode)
      continue;
    if (mode == GR_MODE_FULLSCREEN ? (res.width == ModeMetric(mode, GR_METRIC_WIDTH) &&
                                      res.height == ModeMetric(mode, GR_METRIC_HEIGHT))
                                   : res.style == style) {
      index = i;
      break;
    }
  }
  CtlDropListSetSelection(Child(page, CODE_RESOLUTION), index);
  // Must come before the rate is selected below, because it clears the list and goes back to row
  // 0. A rate that is not in the list therefore shows as the default.
  DlgOptGrFillRefresh(page, index);
  const Resolution &res = page->m_res[index];
  uint32_t rate = ModeMetric(mode, GR_METRIC_REFRESH_RATE);
  for (uint32_t i = 0; i < res.refreshCount; ++i) {
    if (page->m_refresh[res.firstRefresh + i] == rate) {
      CtlDropListSetSelection(Child(page, CODE_REFRESH), i);
      break;
    }
  }
  uint32_t multi = Child(page, CODE_MULTISAMPLE);
  // The limit keeps the index inside m_multiSample, which has five entries.
  uint32_t level = std::min(ModeMetric(mode, GR_METRIC_ANTIALIAS), 4u);
  CtlDropListSetSelection(multi, page->m_multiSample[level]);
  FrameEnable(multi, MultiSampleEnabled());

  // The slider follows the terrain quality; high settings lift it.
  uint32_t terrain = DlgOptGrSvc().mapGetPref(DLG_MAP_PREF_TERRAIN);
  // This inverts the terrain column of PRESETS: 0 and 1 give position 0, 2 gives 1, and 3 or more
  // gives 2.
  int32_t quality = terrain <= 1 ? 0 : terrain == 2 ? 1 : 2;
  // Post-processing is on only in the two upper presets, so it lifts a lower position to 2. The
  // top position also needs reflections 3 and shadow 4, the pair found only in the last preset.
  if (quality < 2 && DlgOptGrSvc().postProcIsEnabled())
    quality = 2;
  if (DlgOptGrSvc().mapGetPref(DLG_MAP_PREF_REFLECTIONS) == 3 &&
      DlgOptGrSvc().avGetShadowPref(0) == 4)
    quality = 3;
  CtlSliderSetValue(Child(page, CODE_QUALITY), quality);
}

// Carries the selections of the three lists to the device and returns APPLY_ bits. Only values
// that differ from the device's are written, so applying an unchanged page asks for no
// confirmation. It returns 0 when no resolution is selected. The scale list and the quality slider
// are not part of it.
uint32_t DlgOptGrApply(GrPage *page) {
  uint32_t flags = 0;
  int32_t resIndex = CtlDropListGetSelection(Child(page, CODE_RESOLUTION));
  ASSERT_MSG(resIndex >= 0, "resIndex != CTL_DROPLIST_INDEX_NULL");
  if (resIndex < 0)
    return 0;
  const Resolution &res = page->m_res[resIndex];
  if (res.mode == GR_MODE_WINDOWED) {
    // The row is the style here, since the windowed rows are the first three entries of m_res.
    uint32_t style = resIndex < 3 ? (uint32_t)resIndex : 0;
    if (style != ModeMetric(GR_MODE_WINDOWED, GR_METRIC_BORDERLESS)) {
      GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, style);
      PrefSetValue(DLG_PREF_VALUE_SCREEN_BORDERLESS, style);
    }
  } else {
    if (res.width != ModeMetric(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH)) {
      GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, res.width);
      flags |= APPLY_CONFIRM;
    }
    if (res.height != ModeMetric(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT)) {
      GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, res.height);
      flags |= APPLY_CONFIRM;
    }
    int32_t refreshIndex = CtlDropListGetSelection(Child(page, CODE_REFRESH));
    ASSERT_MSG(refreshIndex >= 0, "refreshIndex != CTL_DROPLIST_INDEX_NULL");
    // The rate row counts from the start of this resolution's own rates. Without a valid row the
    // default rate 0 is used.
    uint32_t rate = refreshIndex >= 0 && (uint32_t)refreshIndex < res.refreshCount
                        ? page->m_refresh[res.firstRefresh + refreshIndex]
                        : 0;
    if (rate != ModeMetric(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE)) {
      GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, rate);
      PrefSetValue(DLG_PREF_VALUE_REFRESH, rate);
      flags |= APPLY_CONFIRM;
    }
  }
  // The switch comes after the size and rate were set, so the device enters the mode with its new
  // values. Leaving full screen needs no confirmation; entering it does.
  if (CurrentMode() != res.mode) {
    GrDeviceSetMode(nullptr, res.mode);
    if (res.mode == GR_MODE_WINDOWED)
      PrefSetFlag(DLG_PREF_FLAG_WINDOWED, 1);
    else
      flags |= APPLY_CONFIRM;
  }
  int32_t multiSampleIndex = CtlDropListGetSelection(Child(page, CODE_MULTISAMPLE));
  ASSERT_MSG(multiSampleIndex >= 0, "multiSampleIndex != CTL_DROPLIST_INDEX_NULL");
  if (multiSampleIndex >= 0) {
    uint32_t level = CtlDropListGetItemData(Child(page, CODE_MULTISAMPLE), multiSampleIndex);
    // The level is compared for the mode just chosen, but written for windowed mode too, and for
    // full screen unless its back buffer is lockable. Both modes then keep the same level across a
    // switch.
    if (level != ModeMetric(res.mode, GR_METRIC_ANTIALIAS)) {
      GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, level);
      if (!ModeMetric(GR_MODE_FULLSCREEN, GR_METRIC_LOCKABLE_BACK_BUFFER))
        GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, level);
      PrefSetEnum(DLG_PREF_ENUM_MULTI_SAMPLE, level);
    }
  }
  // Checked last, once every metric and the mode are set, so that the device judges the whole
  // combination.
  if (!GrDeviceValidate(nullptr))
    flags |= APPLY_REFUSED;
  return flags;
}

// Stores each list's selected row in that list's own user data, which is where DlgOptGrRevert
// finds it. Call it only when the present mode is accepted, since it replaces the state to go back
// to.
void DlgOptGrRemember(GrPage *page) {
  for (int32_t code : {CODE_RESOLUTION, CODE_REFRESH, CODE_MULTISAMPLE}) {
    uint32_t list = Child(page, code);
    FrameSetUserData(list, (uint32_t)CtlDropListGetSelection(list));
  }
}

void DlgOptGrRevert(GrPage *page) {
  uint32_t resolution = Child(page, CODE_RESOLUTION);
  uint32_t index = FrameGetUserData(resolution);
  CtlDropListSetSelection(resolution, index);
  // The rate list has to hold the old resolution's rates before the remembered rate row means
  // anything, and this call also resets its selection.
  DlgOptGrFillRefresh(page, index);
  CtlDropListSetSelection(Child(page, CODE_REFRESH), FrameGetUserData(Child(page, CODE_REFRESH)));
  CtlDropListSetSelection(Child(page, CODE_MULTISAMPLE),
                          FrameGetUserData(Child(page, CODE_MULTISAMPLE)));
  // The confirm bit is ignored, so going back never opens another time-out dialog. If even the old
  // mode is refused there is nothing left to fall back to, and the program alerts and quits.
  if (DlgOptGrApply(page) & APPLY_REFUSED) {
    DlgOptGrSvc().alertShow(TEXTEMB_NO_MODE, URL_NO_MODE);
    DlgOptGrSvc().quit();
  }
}

// Applies the lists and picks one of three endings: a refused mode is rolled back and reported, a
// risky one waits for the player's answer, and a harmless one is remembered at once. The risky one
// is not remembered here, so the old rows remain available for a revert.
void DlgOptGrCommit(GrPage *page) {
  uint32_t flags = DlgOptGrApply(page);
  if (flags & APPLY_REFUSED) {
    DlgOptGrRevert(page);
    char16_t text[256];
    const char16_t *coded = TextEncodeId(TEXT_REFUSED);
    uint32_t n = 0;
    // Copies at most 255 characters, leaving room for the terminator.
    for (; coded[n] && n + 1 < std::size(text); ++n)
      text[n] = coded[n];
    text[n] = 0;
    uint32_t box = FrameCreate(page->m_frameId, ERROR_STYLE, CODE_ERROR, DlgMsgProc, text, nullptr);
    FrameAddClass(box, UiCtlDlgProc, 0);
    DlgMsgSetOkText(box, TextEncodeId(TEXT_OK));
  } else if (flags & APPLY_CONFIRM) {
    uint32_t dlg = FrameCreate(page->m_frameId, TIMEOUT_STYLE, CODE_TIMEOUT, DlgTimeoutProc,
                               (void *)TextEncodeId(TEXT_KEEP_PROMPT), nullptr);
    FrameAddClass(dlg, UiCtlDlgProc, 0);
    DlgMsgSetNoText(dlg, TextEncodeId(TEXT_REVERT));
    DlgMsgSetYesText(dlg, TextEncodeId(TEXT_KEEP));
    DlgTimeoutStart(dlg, TIMEOUT_SECONDS);
  } else {
    DlgOptGrRemember(page);
  }
}

// Preset values by slider position.
struct Preset {
  uint32_t terrain, reflections, shadow, textureLod, filter, postProcess;
};
// One row for each slider position, 0 to 3. The last two rows share terrain, texture detail and
// post-processing, and differ in reflections, shadow and filter.
const Preset PRESETS[] = {
    {1, 0, 1, 1, 0, 0},
    {2, 1, 2, 0, 0, 0},
    {3, 2, 3, 0, 0, 1},
    {3, 3, 4, 0, 1, 1},
};

// Sets a whole preset in the running game and in the preferences. Position 2, for example, gives
// terrain 3, reflections 2, shadow 3 and post-processing on, which DlgOptGrRefresh reads back as
// 2. A change to PRESETS has to keep that round trip, or the slider will jump after a refresh.
void DlgOptGrSetQuality(GrPage *page, int32_t v) {
  if (v < 0 || v > 3) {
    ASSERT_ALWAYS("No valid case for switch variable 'quality'");
    return;
  }
  const Preset &p = PRESETS[v];
  const DlgOptGrServices &svc = DlgOptGrSvc();
  svc.mapSetPref(DLG_MAP_PREF_TERRAIN, p.terrain);
  PrefSetEnum(DLG_PREF_ENUM_TERRAIN_QUALITY, p.terrain);
  svc.mapSetPref(DLG_MAP_PREF_REFLECTIONS, p.reflections);
  PrefSetEnum(DLG_PREF_ENUM_REFLECTIONS, p.reflections);
  // The terrain value doubles as the shader level; further down, the filter value also decides the
  // player resolution flag.
  DlgOptGrSetBothModes(GR_METRIC_SHADER_LEVEL, p.terrain);
  PrefSetEnum(DLG_PREF_ENUM_SHADER_QUALITY, p.terrain);
  DlgOptGrSetBothModes(DLG_METRIC_TEX_FILTER, p.filter);
  PrefSetValue(DLG_PREF_VALUE_TEX_FILTER_MODE, p.filter);
  svc.avSetShadowPref(0, p.shadow);
  PrefSetEnum(DLG_PREF_ENUM_SHADOW_QUALITY, p.shadow);
  DlgOptGrSetBothModes(GR_METRIC_TEXTURE_DETAIL, p.textureLod);
  PrefSetValue(DLG_PREF_VALUE_TEXTURE_LOD, p.textureLod);
  if (p.postProcess)
    svc.postProcStart();
  else
    svc.postProcStop();
  PrefSetFlag(DLG_PREF_FLAG_POST_PROCESS, p.postProcess);
  PrefSetFlag(DLG_PREF_FLAG_PLAYER_RESOLUTION, p.filter);
  svc.mapApplyTerrainPrefs();
  // The advanced page shows the same settings one by one, so it is told to read them again, after
  // all of them are written.
  if (uint32_t advanced = Child(page, CODE_ADVANCED))
    FrameSendMessage(advanced, DLG_OPTGR_ADV_MSG_RELOAD, nullptr, nullptr);
}

void RefreshScale(GrPage *page) {
  uint32_t list = Child(page, CODE_SCALE);
  // Both sides must be larger: a screen of exactly 800 by 600 does not count, nor does one of 1024
  // by 600.
  bool large = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH) > 800 &&
               GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT) > 600;
  if (large && !FrameIsUiAutoScaled()) {
    DlgOptGrSelectValue(list, FrameFontGetFontSet());
    FrameEnable(list, true);
  } else {
    // Row 0 is the scale -1 entry. It is shown, and the list is locked, on small screens or while
    // the interface scales itself.
    CtlDropListSetSelection(list, 0);
    FrameEnable(list, false);
  }
}

uint32_t MakeText(GrPage *page, int32_t code, uint32_t style, uint32_t text, const char16_t *name) {
  uint32_t frame = FrameCreate(page->m_frameId, style, code, CtlTextProc, nullptr, name);
  CtlTextSetCodedText(frame, TextEncodeId(text));
  return frame;
}

// The order matters: the lists must exist before they are filled, and the multisampling map and
// the modes must be ready before DlgOptGrRefresh selects rows. DlgOptGrRemember then takes those
// rows as the first state to revert to.
void GrPage::OnCreate(void *) {
  m_rebuildPending = false;
  FrameCreate(m_frameId, 0, CODE_ADVANCED, DlgOptGrAdvProc, nullptr, u"Advanced");
  FrameSetTextStyle(MakeText(this, CODE_HEADER, 0, TEXT_HEADER, u"TxtHeader"), 8);
  MakeText(this, CODE_TXT_RESOLUTION, 0, 1350, u"TxtResolution");
  FrameCreate(m_frameId, 0, CODE_RESOLUTION, UiCtlDropListProc, nullptr, u"DropResolution");
  MakeText(this, CODE_TXT_REFRESH, 0, 1353, u"TxtRefresh");
  FrameCreate(m_frameId, 0, CODE_REFRESH, UiCtlDropListProc, nullptr, u"DropRefresh");
  MakeText(this, CODE_TXT_MULTISAMPLE, 0, 1364, u"TxtMultiSample");
  uint32_t multi =
      FrameCreate(m_frameId, 0, CODE_MULTISAMPLE, UiCtlDropListProc, nullptr, u"DropMultiSample");
  MakeText(this, CODE_TXT_SCALE, 0, 1395, u"TxtScale");
  uint32_t scale = FrameCreate(m_frameId, 0, CODE_SCALE, UiCtlDropListProc, nullptr, u"DropScale");
  MakeText(this, CODE_TXT_QUALITY, 0, 1357, u"TxtQualityLabel");
  MakeText(this, CODE_TXT_LOW, 0, 1358, u"TxtQualityLow");
  MakeText(this, CODE_TXT_HIGH, HIGH_STYLE, 1359, u"TxtQualityHigh");
  // The range has to match the number of PRESETS rows.
  const CtlSliderRange range = {0, 3};
  FrameCreate(m_frameId, 0, CODE_QUALITY, UiCtlSliderProc, (void *)&range, u"SliderQuality");
  FrameRegisterMessage(m_frameId, FRAME_MSG_UI_SCALE);
  FrameRegisterMessage(m_frameId, FRAME_MSG_INPUT_STATE);
  FrameRegisterMessage(m_frameId, FRAME_MSG_SCREEN_SIZE);

  uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS);
  for (uint32_t level = 0; level < 5; ++level) {
    // Level 0 is always offered. The others each need a capability bit: 0x400 for level 1, then
    // 0x800, 0x1000 and 0x2000.
    if (level && !(caps & (0x200u << level))) {
      m_multiSample[level] = 0;
      continue;
    }
    CtlDropListAddItem(multi, TextEncodeId(MULTISAMPLE_TEXTS[level]), level);
    // Rows close up when a level is missing. If only levels 0 and 2 are supported, level 2 lands
    // in row 1, while its item data is still 2.
    m_multiSample[level] = CtlDropListGetCount(multi) - 1;
  }

  CtlDropListClear(scale);
  for (const auto &item : SCALE_ITEMS)
    CtlDropListAddItem(scale, TextEncodeId(item.text), (uint32_t)item.scale);
  RefreshScale(this);

  DlgOptGrBuildModes(this);
  DlgOptGrRefresh(this);
  DlgOptGrRemember(this);
  BuildLayout(&m_layout);
}

void GrPage::BuildLayout(Ui::CLayout *layout) {
  using L = Ui::CLayout;
  layout->BeginColumn(3, 3, false);
  layout->AddFrame(CODE_HEADER, 0, 0, true);
  // Each pair shares a row, with labels directly above their controls. The left cell is fixed at
  // 300, so the right-hand column lines up in all four rows.
  const int32_t ROWS[][2] = {{CODE_TXT_RESOLUTION, CODE_TXT_REFRESH},
                             {CODE_RESOLUTION, CODE_REFRESH},
                             {CODE_TXT_SCALE, CODE_TXT_MULTISAMPLE},
                             {CODE_SCALE, CODE_MULTISAMPLE}};
  for (const auto &row : ROWS) {
    layout->AddMarginFrame(3, 0, 0);
    layout->BeginRow(3, 0, true);
    layout->AddFrame(row[0], 0, 1, true)->SetDims({300, 0}, L::DIMS_EXACT);
    layout->AddFrame(row[1], 3, 1, true);
    layout->End();
  }
  layout->AddMarginFrame(3, 0, 0);
  layout->AddFrame(CODE_TXT_QUALITY, 0, 0, true);
  layout->AddMarginFrame(1, 0, 0);
  layout->BeginRow(3, 0, true);
  layout->AddFrame(CODE_TXT_LOW, 0, 1, true);
  layout->AddFrame(CODE_TXT_HIGH, 2, 1, true);
  layout->End();
  layout->AddFrame(CODE_QUALITY, 3, 0, true);
  layout->AddFrame(CODE_ADVANCED, 3, 3, true);
  layout->End();
}

void GrPage::Rebuild() {
  // BuildLayout only adds entries, so without clearing first every child would be laid out twice.
  m_layout.Clear();
  BuildLayout(&m_layout);
  FrameInvalidateLayout(m_frameId);
}

// Routes the children's notifications. A resize is dealt with first, whichever child sent it, and
// goes no further.
void GrPage::OnNotify(const FrameNotifyRec *rec) {
  int32_t code = rec->childCode;
  uint32_t id = rec->notifyId;
  if (id == FRAME_NOTIFY_RESIZED) {
    // The rebuild is put off to a timer, so several labels changing size together cost one
    // rebuild. The flag is cleared when the timer message arrives.
    if (code < CODE_TIMEOUT && !m_rebuildPending) {
      m_rebuildPending = true;
      FrameSetTimer(m_frameId, 0, 0);
    }
    return;
  }
  switch (code) {
    case CODE_ADVANCED:
      if (id == DLG_OPTGR_ADV_NOTIFY_CHANGED)
        DlgOptGrRefresh(this);
      break;
    case CODE_TIMEOUT:
      // Keeping the mode makes the present rows the new state to return to; refusing it applies
      // the remembered rows again.
      if (id == DLG_MSG_NOTIFY_YES)
        DlgOptGrRemember(this);
      else if (id == DLG_MSG_NOTIFY_NO)
        DlgOptGrRevert(this);
      break;
    case CODE_RESOLUTION:
      if (id == CTL_DROPLIST_NOTIFY_SELECT) {
        // The rates must be refilled first, because DlgOptGrCommit reads the rate list. A new
        // resolution therefore starts at its default rate.
        DlgOptGrFillRefresh(this, (uint32_t)(uintptr_t)rec->a);
        DlgOptGrCommit(this);
      }
      break;
    case CODE_REFRESH:
    case CODE_MULTISAMPLE:
      if (id == CTL_DROPLIST_NOTIFY_SELECT)
        DlgOptGrCommit(this);
      break;
    case CODE_QUALITY:
      // Acts on each change, without waiting for the slider to be released.
      if (id == CTL_SLIDER_NOTIFY_CHANGED)
        DlgOptGrSetQuality(this, (int32_t)(intptr_t)rec->a);
      break;
    case CODE_SCALE:
      if (id == CTL_DROPLIST_NOTIFY_SELECT) {
        int32_t scale = (int32_t)CtlDropListGetItemData(Child(this, CODE_SCALE),
                                                        (uint32_t)(uintptr_t)rec->a);
        FrameSetUiScale((uint32_t)scale, 0);
        PrefSetEnum(DLG_PREF_ENUM_UI_SCALE, (uint32_t)scale);
      }
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Shared helpers ---------------------------------------------------------------

const DlgOptGrServices &DlgOptGrSvc() {
  return s_services;
}

// Returns a copy of the table rather than a pointer, so the caller can keep it and later pass its
// address to restore it.
DlgOptGrServices DlgOptGrSetServices(const DlgOptGrServices *services) {
  DlgOptGrServices previous = s_services;
  s_services = services ? *services : REAL_SERVICES;
  return previous;
}

const DlgOptGrServices *DlgOptGrDefaultServices() {
  return &REAL_SERVICES;
}

// Selects the first row with this item data. If there is none, the selection stays as it was.
void DlgOptGrSelectValue(uint32_t list, uint32_t value) {
  uint32_t count = CtlDropListGetCount(list);
  for (uint32_t i = 0; i < count; ++i) {
    if (CtlDropListGetItemData(list, i) == value) {
      CtlDropListSetSelection(list, i);
      return;
    }
  }
}

uint32_t DlgOptGrListValue(uint32_t list) {
  int32_t index = CtlDropListGetSelection(list);
  // No selection also yields 0, which a caller cannot tell from a row whose data is 0.
  return index < 0 ? 0 : CtlDropListGetItemData(list, (uint32_t)index);
}

// Writes the metric for both modes, so a switch between window and full screen does not change it.
void DlgOptGrSetBothModes(uint32_t metric, uint32_t value) {
  GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, metric, value);
  GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, metric, value);
}

// ---- Procedure ----------------------------------------------------------------------

int32_t DlgOptGrProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Cases that break still pass the message to FrameDefProc at the end; layout and timer messages
  // are finished here with 1. The page pointer is tested before use because a message may find no
  // page.
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      GrPage::Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      GrPage::Destroy(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (GrPage *page = GrPage::Ptr(hdr))
        page->OnNotify((const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (GrPage *page = GrPage::Ptr(hdr)) {
        DlgOptGrRefresh(page);
        // While the time-out dialog is open the lists show a mode not yet accepted. Remembering it
        // now would make a later revert return to that very mode.
        if (!Child(page, CODE_TIMEOUT))
          DlgOptGrRemember(page);
      }
      GrPage::Layout(hdr, param);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default handling runs before the page measures itself, and its result is what gets
      // returned.
      int32_t result = FrameDefProc(hdr, param, extra);
      GrPage::Measure(hdr, param);
      return result;
    }
    case FRAME_MSG_TIMER:
      if (GrPage *page = GrPage::Ptr(hdr)) {
        // Cleared before the rebuild, so that a resize caused by the rebuild can schedule another
        // one.
        page->m_rebuildPending = false;
        page->Rebuild();
      }
      return 1;
    case FRAME_MSG_UI_SCALE:
      if (GrPage *page = GrPage::Ptr(hdr))
        page->Rebuild();
      break;
    case FRAME_MSG_INPUT_STATE:
      if (GrPage *page = GrPage::Ptr(hdr)) {
        auto *rec = (const FrameInputStateRec *)param;
        if (rec && rec->newState == 3) {
          uint32_t multi = Child(page, CODE_MULTISAMPLE);
          // Here the level comes from the device as a whole and not from a mode's settings. As in
          // DlgOptGrRefresh, it is limited to 4 to stay inside m_multiSample.
          uint32_t level = std::min(GrDeviceGetMetric(nullptr, GR_METRIC_ANTIALIAS), 4u);
          CtlDropListSetSelection(multi, page->m_multiSample[level]);
          FrameEnable(multi, MultiSampleEnabled());
        }
      }
      break;
    // A new screen size can cross the limit for choosing a scale, so the list is enabled or locked
    // again.
    case FRAME_MSG_SCREEN_SIZE:
      if (GrPage *page = GrPage::Ptr(hdr))
        RefreshScale(page);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
