// The developers' sound dialog.
#include "yv/ui/dialog/dlgdev.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/sound/sound.h"
#include "yv/ui/controls/uictl.h"

namespace {

// Columns abut: label 20 to 84, slider 84 to 340, value 340 to 404, which is also the dialog
// width. Moving one column means moving the ones to its right and DIALOG_WIDTH.
enum : uint32_t {
  FALLOFF_LABEL_STYLE = 0xA0000,
  ROW_HEIGHT = 24,
  FIRST_ROW_Y = 24,
  LABEL_X = 20,
  LABEL_WIDTH = 64,
  SLIDER_X = 84,
  SLIDER_WIDTH = 256,
  VALUE_X = 340,
  VALUE_WIDTH = 64,
  TEXT_ROW_WIDTH = 192,
  DIALOG_WIDTH = 404,
  SETTING_ROWS = 4,
  TEXT_ROWS = 2,
  ROWS = SETTING_ROWS + TEXT_ROWS + DLG_DEV_SOUND_CATEGORIES,
  CONTROLS = 3 * SETTING_ROWS + TEXT_ROWS + 3 * DLG_DEV_SOUND_CATEGORIES,
  DEFAULT_RANGE_FACTOR = 12,
  VALUE_CHARS = 64,
};
// The settings give 12 controls, the two texts 2 and the 23 categories 69. Create sizes its form
// array by this count and fills it exactly, so adding a row changes this number too.
static_assert(CONTROLS == 83);

constexpr int32_t CATEGORY_MIN = -4000, CATEGORY_MAX = 0;

struct Setting {
  const char16_t *label;
  // Limits in the stored integer unit, before any division by 100.
  CtlSliderRange range;
  const char16_t *format;  // of the value; fall-off shows hundredths
};
// Indexed by row, in the same order as the pointers in SettingValue. FallOff is stored in
// hundredths, so its range 0 to 1000 is shown as 0.00 to 10.00; the two distances after it are
// percentages of DefDist.
const Setting SETTINGS[SETTING_ROWS] = {
    {u"FallOff", {0, 1000}, u"%.2f"},
    {u"MinDist", {0, 100}, u"%u%%"},
    {u"MaxDist", {1, 10000}, u"%u%%"},
    {u"DefDist", {1, 500}, u"%u'"},
};

// The sound engine keeps no per-category attenuation: a row is its name
// and the value its slider last gave.
struct Category {
  const char16_t *name;
  int32_t attenuation;
};
// The position here is the category index of the public getters and decides the control codes of
// the row, so reordering entries changes what callers read for an index.
Category s_categories[DLG_DEV_SOUND_CATEGORIES] = {
    {u"default", 0}, {u"fires", 0},   {u"watfall", 0}, {u"shrine", 0}, {u"skillb", 0}, {u"skills", 0},
    {u"skillw", 0},  {u"axehit", 0},  {u"hamhit", 0},  {u"swohit", 0}, {u"arrhit", 0}, {u"maghit", 0},
    {u"woosh", 0},   {u"plyvoc", 0},  {u"monvoc", 0},  {u"ambloop", 0}, {u"ambone", 0}, {u"feet", 0},
    {u"chamhit", 0}, {u"caxehit", 0}, {u"cmaghit", 0}, {u"carrhit", 0}, {u"speech", 0},
};

// Kept when the dialog closes, so the sliders reopen where they were left. In row order: fall-off
// 1.00, minimum 30%, maximum 1200%, default distance 90.
DlgDevSoundSettings s_settings = {100, 30, 1200, 90};
// The dialog's values live in file statics, so only one dialog may be open: creation expects 0
// here and destruction expects to get back to 0.
uint32_t s_instance;

// Maps a row of SETTINGS to its stored field. The row must be below SETTING_ROWS; nothing checks
// it here.
uint32_t *SettingValue(uint32_t row) {
  uint32_t *values[SETTING_ROWS] = {&s_settings.fallOff, &s_settings.minDist, &s_settings.maxDist,
                                    &s_settings.defDist};
  return values[row];
}

// A code without a child frame is ignored, so callers need not check that the control exists.
void SetText(uint32_t dlg, int32_t code, const char16_t *text) {
  if (uint32_t frame = FrameGetChild(dlg, code))
    CtlTextSetText(frame, text);
}

void ShowSetting(uint32_t dlg, uint32_t row) {
  char16_t text[VALUE_CHARS];
  uint32_t value = *SettingValue(row);
  // Fall-off is the one row whose format takes a double; the others take the unsigned integer. The
  // argument type has to match the format in SETTINGS.
  if (row == 0)
    StrPrintf(text, VALUE_CHARS, SETTINGS[row].format, value / 100.0);
  else
    StrPrintf(text, VALUE_CHARS, SETTINGS[row].format, value);
  SetText(dlg, (int32_t)(3 * row + 2), text);
}

// Both distances are DefDist scaled by a percentage. With the initial settings they read 90 * 30 /
// 100 = 27.00 and 90 * 1200 / 100 = 1080.00, so a change to any of the three values calls for a
// refresh.
void ShowDerived(uint32_t dlg) {
  char16_t text[VALUE_CHARS];
  StrPrintf(text, VALUE_CHARS, u"DefMinDist: %.2f'",
            s_settings.defDist * s_settings.minDist / 100.0);
  SetText(dlg, DLG_DEV_SOUND_DEF_MIN_TEXT, text);
  StrPrintf(text, VALUE_CHARS, u"DefMaxDist: %.2f'",
            s_settings.defDist * s_settings.maxDist / 100.0);
  SetText(dlg, DLG_DEV_SOUND_DEF_MAX_TEXT, text);
}

void ShowCategory(uint32_t dlg, uint32_t k) {
  char16_t text[VALUE_CHARS];
  StrPrintf(text, VALUE_CHARS, u"%d", s_categories[k].attenuation);
  SetText(dlg, (int32_t)(DLG_DEV_SOUND_CATEGORY_FIRST + 3 * k + 2), text);
}

// Converts the stored hundredths and percentages to factors. The initial settings are passed on as
// 1.0, 0.3, 12.0 and 90 * 12 = 1080. It runs when a setting slider moves, not when the dialog
// opens.
void ApplyDistanceModel() {
  SndSet3dSettings(s_settings.fallOff / 100.0f, s_settings.minDist / 100.0f,
                   s_settings.maxDist / 100.0f, (float)(s_settings.defDist * DEFAULT_RANGE_FACTOR));
}

// Builds three controls with consecutive codes: label, slider, value text. The value text starts
// empty, and the caller fills it through ShowSetting or ShowCategory once the row exists.
void AddRow(uint32_t dlg, int32_t firstCode, const char16_t *label, uint32_t labelStyle,
            const CtlSliderRange &range, int32_t value) {
  uint32_t text = FrameCreate(dlg, labelStyle, firstCode, CtlTextProc, nullptr, nullptr);
  CtlTextSetText(text, label);
  CtlSliderRange create = range;
  uint32_t slider = FrameCreate(dlg, 0, firstCode + 1, UiCtlSliderProc, &create, nullptr);
  CtlSliderSetRange(slider, range.min, range.max);
  CtlSliderSetValue(slider, value);
  FrameCreate(dlg, 0, firstCode + 2, CtlTextProc, nullptr, nullptr);
}

void Create(uint32_t dlg) {
  FrameFormControl form[CONTROLS] = {};
  uint32_t n = 0;
  uint32_t y = FIRST_ROW_Y;
  // Adds the form entries for the three controls of AddRow and moves down one row, so code must be
  // the firstCode given to AddRow.
  auto triple = [&](int32_t code) {
    form[n++] = {code, LABEL_X, (int32_t)y, LABEL_WIDTH, ROW_HEIGHT, 0, 0, 0};
    form[n++] = {code + 1, SLIDER_X, (int32_t)y, SLIDER_WIDTH, ROW_HEIGHT, 0, 0, 0};
    form[n++] = {code + 2, VALUE_X, (int32_t)y, VALUE_WIDTH, ROW_HEIGHT, 0, 0, 0};
    y += ROW_HEIGHT;
  };
  for (uint32_t row = 0; row < SETTING_ROWS; ++row) {
    AddRow(dlg, (int32_t)(3 * row), SETTINGS[row].label, row == 0 ? (uint32_t)FALLOFF_LABEL_STYLE : 0u,
           SETTINGS[row].range, (int32_t)*SettingValue(row));
    ShowSetting(dlg, row);
    triple((int32_t)(3 * row));
  }
  for (int32_t code : {DLG_DEV_SOUND_DEF_MIN_TEXT, DLG_DEV_SOUND_DEF_MAX_TEXT}) {
    FrameCreate(dlg, 0, code, CtlTextProc, nullptr, nullptr);
    form[n++] = {code, LABEL_X, (int32_t)y, TEXT_ROW_WIDTH, ROW_HEIGHT, 0, 0, 0};
    y += ROW_HEIGHT;
  }
  ShowDerived(dlg);
  const CtlSliderRange categoryRange = {CATEGORY_MIN, CATEGORY_MAX};
  for (uint32_t k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k) {
    Category &c = s_categories[k];
    // Unlike the settings, attenuations start again from 0 whenever the dialog is created.
    c.attenuation = 0;
    int32_t code = (int32_t)(DLG_DEV_SOUND_CATEGORY_FIRST + 3 * k);
    AddRow(dlg, code, c.name, 0, categoryRange, c.attenuation);
    ShowCategory(dlg, k);
    triple(code);
  }
  ASSERT(n == CONTROLS);
  // The 29 rows take y from 24 to 720, so the height is 720 - 24 + 48 = 744.
  uint32_t height = y - ROW_HEIGHT + 48;
  FrameSetFormFromMemory(dlg, u"GmView-DlgDevSound", DIALOG_WIDTH, (int32_t)height, n, form);
  FrameSetRect(dlg, {0, 0}, {(float)DIALOG_WIDTH, (float)height});
}

// Codes below the derived texts belong to settings, where a remainder of 1 marks the slider: code
// 7 is row 2, MaxDist. The new value is stored before the texts and the sound engine are
// refreshed, since those read s_settings.
void OnSlider(uint32_t dlg, int32_t code, int32_t value) {
  if (code < DLG_DEV_SOUND_DEF_MIN_TEXT) {
    if (code % 3 != 1)
      return;
    uint32_t row = (uint32_t)code / 3;
    *SettingValue(row) = (uint32_t)value;
    ShowSetting(dlg, row);
    ShowDerived(dlg);
    ApplyDistanceModel();
    return;
  }
  int32_t offset = code - DLG_DEV_SOUND_CATEGORY_FIRST;
  // A negative offset is one of the derived texts. Offset 7 passes and gives category 2,
  // "watfall".
  if (offset < 0 || offset % 3 != 1 || offset / 3 >= (int32_t)DLG_DEV_SOUND_CATEGORIES)
    return;
  uint32_t k = (uint32_t)offset / 3;
  s_categories[k].attenuation = value;
  ShowCategory(dlg, k);
}

}  // namespace

const DlgDevSoundSettings &DlgDevSoundGetSettings() {
  return s_settings;
}

int32_t DlgDevSoundGetCategory(uint32_t category) {
  ASSERT(category < DLG_DEV_SOUND_CATEGORIES);
  return s_categories[category].attenuation;
}

const char16_t *DlgDevSoundCategoryName(uint32_t category) {
  ASSERT(category < DLG_DEV_SOUND_CATEGORIES);
  return s_categories[category].name;
}

// The class query returns at once with the tip control as base; the other messages go on to
// FrameDefProc after their own handling.
int32_t DlgDevSoundProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->style |= 0x20;  // pop-up
      return CtlClassQuery(hdr, param, extra, UiCtlTipProc);
    case FRAME_MSG_CREATE:
      ASSERT_MSG(!s_instance++, "!s_instance++");
      Create(hdr->frameId);
      break;
    case FRAME_MSG_DESTROY:
      ASSERT_MSG(!--s_instance, "!--s_instance");
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *notify = (const FrameNotifyRec *)param;
      if (notify && notify->notifyId == CTL_SLIDER_NOTIFY_CHANGED)
        OnSlider(hdr->frameId, notify->childCode, (int32_t)(intptr_t)notify->a);
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}
