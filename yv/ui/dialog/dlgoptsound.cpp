// The sound page of the options window: volumes, focus, quality, the
// output's switches and restoring the defaults. Each change goes to the
// sound module and into the preferences at once.
#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/sound/sound.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/dialog/dlgoptions.h"
#include "yv/ui/dialog/dlgoptsound.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : uint32_t {
  CONTROL_STYLE = 0x300,
  CHECK_STYLE = 0x8300,
  RESTORE_STYLE = 0x220300,
  HEADER_TEXT_STYLE = 8,
  // A device with more 3-D channels than this offers hardware 3-D sound.
  HARDWARE_CHANNELS_MIN = 15,
  QUALITY_MAX = 4,
  // Sound types.
  SND_TYPE_BACKGROUND = 0,
  SND_TYPE_EFFECT = 1,
  SND_TYPE_UI = 2,
  SND_TYPE_MUSIC = 3,
  SND_TYPE_DIALOG = 4,
};

// One volume control: the child codes of its caption and slider, its text, the sound type it sets
// and the preference that stores it. Creating, laying out, loading and change handling all walk
// the same rows.
struct VolumeRow {
  int32_t label, slider;
  uint32_t text;
  int32_t type;  // -1: the master volume
  uint32_t pref;
};

// Row order is the order on the page. Captions take the odd child codes between the slider codes.
// RestoreDefaults names its types and preferences itself, so a new row needs a line there as well.
const VolumeRow VOLUMES[] = {
    {1, DLG_SOUND_CHILD_MASTER, 78870, -1, DLG_SOUND_PREF_VOL_MASTER},
    {3, DLG_SOUND_CHILD_MUSIC, 1413, SND_TYPE_MUSIC, DLG_SOUND_PREF_VOL_MUSIC},
    {5, DLG_SOUND_CHILD_BACKGROUND, 1411, SND_TYPE_BACKGROUND, DLG_SOUND_PREF_VOL_BACKGROUND},
    {7, DLG_SOUND_CHILD_EFFECT, 1412, SND_TYPE_EFFECT, DLG_SOUND_PREF_VOL_EFFECT},
    {9, DLG_SOUND_CHILD_DIALOG, 38705, SND_TYPE_DIALOG, DLG_SOUND_PREF_VOL_DIALOG},
    {11, DLG_SOUND_CHILD_UI, 38706, SND_TYPE_UI, DLG_SOUND_PREF_VOL_UI},
};

// Kinds 1 to 4 have their own text; 0 and any other number share 83471.
uint32_t OutputText(uint32_t kind) {
  switch (kind) {
    case 1: return 83472;
    case 2: return 83473;
    case 3: return 83474;
    case 4: return 83475;
    default: return 83471;
  }
}

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

// Adds a half before the cast cuts off the fraction: 0.756 becomes 76.1 and then 76, where the
// bare cast would give 75. The volume must not be negative, as the result is unsigned.
uint32_t Percent(float volume) {
  return (uint32_t)(volume * 100 + 0.5f);
}

void Text(uint32_t frame, int32_t code, const char16_t *coded) {
  uint32_t text = FrameCreate(frame, CONTROL_STYLE, code, CtlTextProc, nullptr, nullptr);
  CtlTextSetCodedText(text, coded);
}

void Slider(uint32_t frame, int32_t code, int32_t max) {
  CtlSliderRange range = {0, max};
  FrameCreate(frame, CONTROL_STYLE, code, UiCtlSliderProc, &range, nullptr);
}

// Creates the box without a state; Load later sets whether it is enabled and checked.
void Check(uint32_t frame, int32_t code, uint32_t text) {
  uint32_t check = FrameCreate(frame, CHECK_STYLE, code, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(check, TextEncodeId(text));
}

// Sets both states together, so a caller that disables a box also decides what it shows. A missing
// child is skipped.
void SetCheck(uint32_t frame, int32_t code, bool enabled, bool checked) {
  if (uint32_t check = Child(frame, code)) {
    FrameEnable(check, enabled);
    CtlBtnSetChecked(check, checked);
  }
}

// The limit itself is not enough: 15 channels give false, 16 give true.
bool HardwareChannels() {
  return SndDeviceGetChannelCount() > (int32_t)HARDWARE_CHANNELS_MIN;
}

// Keeps no copy of the settings. Load fills the controls from the sound module, and from the
// preference for the master volume; OnChildNotify sends each change back to both places.
struct SoundPage : ctlinstance<SoundPage> {
  // Load comes last because it finds the controls by child code and silently passes over those
  // that do not exist yet.
  void OnCreate(void *) {
    uint32_t f = m_frameId;
    Text(f, DLG_SOUND_CHILD_HEADER, TextEncodeId(1410));
    FrameSetTextStyle(Child(f, DLG_SOUND_CHILD_HEADER), HEADER_TEXT_STYLE);
    for (const VolumeRow &row : VOLUMES) {
      Text(f, row.label, TextEncodeId(row.text));
      Slider(f, row.slider, 100);
    }
    Check(f, DLG_SOUND_CHILD_FOCUS, 50543);
    // Codes 14 to 16 are bare numbers that BuildLayout repeats; the two places must change
    // together.
    Text(f, 14, TextEncodeId(1414));
    Text(f, 15, TextEncodeId(50541));
    Text(f, 16, TextEncodeId(50542));
    Slider(f, DLG_SOUND_CHILD_QUALITY, QUALITY_MAX);
    Check(f, DLG_SOUND_CHILD_HARDWARE_3D, 38707);
    Check(f, DLG_SOUND_CHILD_REVERB, 38708);
    Check(f, DLG_SOUND_CHILD_STEREO, 83476);
    // The output's name is itself a coded text, passed as an argument of the line. It is read here
    // once, and Load does not refresh it.
    Text(f, DLG_SOUND_CHILD_OUTPUT,
         TextEncodeIdArgs(83470, TEXT_PARAM_CODED_FIRST, TextEncodeId(OutputText(SndDeviceGetOutputKind())),
                          0));
    uint32_t restore = FrameCreate(f, RESTORE_STYLE, DLG_SOUND_CHILD_RESTORE, UiCtlBtnProc, nullptr,
                                   nullptr);
    CtlBtnSetCodedText(restore, TextEncodeId(22));
    FrameCreate(f, 0, DLG_SOUND_CHILD_MUSIC_STATUS, UiMusicPluginStatusProc, nullptr,
                u"DirectSongStatus");
    BuildLayout();
    Load();
  }

  // Stacks the children in one column with gaps of half the font height, so a height of 16 gives
  // gaps of 8. Clearing first lets it run again without doubling the entries. A child created in
  // OnCreate needs an entry here too.
  void BuildLayout() {
    Ui::CLayout &l = m_layout;
    float h = FrameGetFontHeight(m_frameId);
    l.Clear();
    l.BeginColumn(3, 0, false);
    l.AddFrame(DLG_SOUND_CHILD_HEADER, 0, 0, true);
    l.AddMarginFrame(h / 2, 0, 0);
    for (const VolumeRow &row : VOLUMES) {
      l.AddFrame(row.label, 0, 0, true);
      l.AddFrame(row.slider, 3, 0, true);
      l.AddMarginFrame(h / 2, 0, 0);
    }
    l.AddFrame(DLG_SOUND_CHILD_FOCUS, 0, 0, true);
    l.AddMarginFrame(h / 2, 0, 0);
    l.AddFrame(14, 0, 0, true);
    l.AddFrame(15, 0, 0, true);
    l.AddFrame(16, 0, 0, true);
    l.AddFrame(DLG_SOUND_CHILD_QUALITY, 3, 0, true);
    l.AddMarginFrame(h / 2, 0, 0);
    l.AddFrame(DLG_SOUND_CHILD_HARDWARE_3D, 0, 0, true);
    // A nested row whose 20 unit margin indents the reverb box below the hardware box it depends
    // on. The first End closes this row, the last one the column.
    l.BeginRow(3, 0, true);
    l.AddMarginFrame(20, 0, 0);
    l.AddFrame(DLG_SOUND_CHILD_REVERB, 0, 0, true);
    l.End();
    l.AddMarginFrame(h / 2, 0, 0);
    l.AddFrame(DLG_SOUND_CHILD_STEREO, 0, 0, true);
    l.AddMarginFrame(h / 2, 0, 0);
    l.AddFrame(DLG_SOUND_CHILD_OUTPUT, 0, 0, true);
    l.AddFrame(DLG_SOUND_CHILD_RESTORE, 0, 0, true);
    l.AddFrame(DLG_SOUND_CHILD_MUSIC_STATUS, 0, 0, true);
    l.End();
  }

  void Load() {
    uint32_t f = m_frameId;
    for (const VolumeRow &row : VOLUMES) {
      // The master row's type of -1 is no sound type, so its value comes from the preference,
      // which already holds a percentage. The others are fractions that Percent converts.
      uint32_t value = row.type < 0 ? PrefGetValue(row.pref) : Percent(SndGetTypeVolume(row.type));
      if (uint32_t slider = Child(f, row.slider))
        CtlSliderSetValue(slider, (int32_t)value);
    }
    // The box has the opposite sense of the setting: it is checked when sound does not go on
    // without the focus.
    SetCheck(f, DLG_SOUND_CHILD_FOCUS, true, !SndGetGlobalFocus());
    if (uint32_t quality = Child(f, DLG_SOUND_CHILD_QUALITY))
      CtlSliderSetValue(quality, (int32_t)SndGetQuality());
    bool channels = HardwareChannels();
    bool hardware = SndGetHardware3d();
    // With too few channels the box is disabled and shown unchecked, even if the setting is on.
    SetCheck(f, DLG_SOUND_CHILD_HARDWARE_3D, channels, hardware && channels);
    SetCheck(f, DLG_SOUND_CHILD_REVERB, hardware && SndDeviceSupportsHardware3d(),
             hardware && SndGetEax());
    SetCheck(f, DLG_SOUND_CHILD_STEREO, true, SndGetOptimizeStereo());
  }

  // Resets the sound module first, then reads its values back into the preferences, so the two
  // agree without a second list of defaults here.
  void RestoreDefaults() {
    SndResetOptions();
    PrefSetFlag(DLG_SOUND_PREF_OPTIMIZE_STEREO, SndGetOptimizeStereo());
    PrefSetFlag(DLG_SOUND_PREF_HARDWARE_3D, SndGetHardware3d());
    PrefSetFlag(DLG_SOUND_PREF_EAX, SndGetEax());
    PrefSetFlag(DLG_SOUND_PREF_GLOBAL_FOCUS, SndGetGlobalFocus());
    // Written as a fixed 100, in percent. It has to be stored before Load, which takes the master
    // slider from this preference.
    PrefSetValue(DLG_SOUND_PREF_VOL_MASTER, 100);
    PrefSetValue(DLG_SOUND_PREF_VOL_BACKGROUND, Percent(SndGetTypeVolume(SND_TYPE_BACKGROUND)));
    PrefSetValue(DLG_SOUND_PREF_VOL_DIALOG, Percent(SndGetTypeVolume(SND_TYPE_DIALOG)));
    PrefSetValue(DLG_SOUND_PREF_VOL_EFFECT, Percent(SndGetTypeVolume(SND_TYPE_EFFECT)));
    PrefSetValue(DLG_SOUND_PREF_VOL_MUSIC, Percent(SndGetTypeVolume(SND_TYPE_MUSIC)));
    PrefSetValue(DLG_SOUND_PREF_VOL_UI, Percent(SndGetTypeVolume(SND_TYPE_UI)));
    PrefSetValue(DLG_SOUND_PREF_QUALITY, SndGetQuality());
    Load();
  }

  void OnChildNotify(const FrameNotifyRec *n) {
    int32_t code = n->childCode;
    uint32_t id = n->notifyId;
    // The notification carries the slider's new value inside the pointer itself; nothing is
    // dereferenced.
    int32_t a = (int32_t)(intptr_t)n->a;
    for (const VolumeRow &row : VOLUMES) {
      // A row matches on both the slider's code and the change notification; anything else goes on
      // to the switch below.
      if (code != row.slider || id != CTL_SLIDER_NOTIFY_CHANGED)
        continue;
      // The slider's 0 to 100 becomes a fraction for the sound module, 75 giving 0.75, while the
      // preference keeps the whole percentage.
      if (row.type < 0)
        SndSetMasterVolume(a / 100.0f);
      else
        SndSetTypeVolume(row.type, a / 100.0f);
      PrefSetValue(row.pref, (uint32_t)a);
      return;
    }
    bool on = id == CTL_BTN_NOTIFY_CHECKED;
    // Without this test, any other notification from a check box would be taken for unchecking,
    // since on is false for it.
    bool checkNotify = id == CTL_BTN_NOTIFY_CHECKED || id == CTL_BTN_NOTIFY_UNCHECKED;
    switch (code) {
      case DLG_SOUND_CHILD_FOCUS:
        if (checkNotify) {
          // Checked: sound stops when the window loses the focus.
          SndSetGlobalFocus(!on);
          PrefSetFlag(DLG_SOUND_PREF_GLOBAL_FOCUS, !on);
        }
        break;
      case DLG_SOUND_CHILD_QUALITY:
        if (id == CTL_SLIDER_NOTIFY_CHANGED) {
          SndSetQuality(a);
          PrefSetValue(DLG_SOUND_PREF_QUALITY, (uint32_t)a);
        }
        break;
      case DLG_SOUND_CHILD_STEREO:
        if (checkNotify) {
          SndSetOptimizeStereo(on);
          PrefSetFlag(DLG_SOUND_PREF_OPTIMIZE_STEREO, on);
        }
        break;
      case DLG_SOUND_CHILD_HARDWARE_3D:
        if (checkNotify) {
          // Reverb needs hardware 3-D sound; its own setting stays stored.
          if (on)
            SetCheck(m_frameId, DLG_SOUND_CHILD_REVERB, SndDeviceSupportsHardware3d(),
                     CtlBtnIsChecked(Child(m_frameId, DLG_SOUND_CHILD_REVERB)));
          else
            SetCheck(m_frameId, DLG_SOUND_CHILD_REVERB, false, false);
          SndSetHardware3d(on);
          PrefSetFlag(DLG_SOUND_PREF_HARDWARE_3D, on);
        }
        break;
      case DLG_SOUND_CHILD_REVERB:
        if (checkNotify) {
          SndSetEax(on);
          PrefSetFlag(DLG_SOUND_PREF_EAX, on);
        }
        break;
      case DLG_SOUND_CHILD_RESTORE:
        if (id == CTL_BTN_NOTIFY_CLICK)
          RestoreDefaults();
        break;
      default:
        break;
    }
  }
};

// The music plug-in's state as a small icon with a tooltip; empty without
// a configured plug-in.
struct MusicStateRow {
  int32_t image;
  uint32_t tip;
};
// Indexed by the plug-in state. Row 0 is a filler, as OnCreate returns before reading it.
const MusicStateRow MUSIC_STATES[] = {{-1, 0}, {1, 481}, {3, 482}, {0, 483}};

class CUiMusicPluginStatus : public CUiWindow {
public:
  void OnCreate(void *) override {
    int32_t state = SndGetMusicPluginState();
    // The upper bound is the last index of MUSIC_STATES; a further state needs a row there and a
    // higher bound here.
    if (state <= 0 || state > 3)
      return;
    const MusicStateRow &row = MUSIC_STATES[state];
    HFrameImageList list = UiCtlCreateImageList(2, 7, 0, Coord2u(64, 64), Coord2u(128, 128),
                                                DLG_SOUND_ART_MUSIC_STATUS, 4);
    CtlImageListImage image = {list, row.image};
    uint32_t icon = FrameCreate(m_frameId, 0x280, 0, CtlImageListProc, &image, nullptr);
    FrameSetMouseFlags(icon, 16, 0);
    // Closes this function's handle once the icon has been created with the list; closing it
    // earlier would give the icon a closed handle.
    HandleCloseSafe(list);
    const char16_t *tip = TextEncodeId(row.tip);
    // The tooltip takes its data with a size in bytes, so the characters are counted and the
    // terminator added: 5 characters make 12 bytes.
    uint32_t length = 0;
    while (tip[length])
      ++length;
    FrameSetTooltip(icon, 0, UiTipTextProc, (void *)tip, (length + 1) * sizeof(char16_t));
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    // The icon has child code 0. Without one, the desired size is left as it came.
    uint32_t icon = FrameGetChild(m_frameId, 0);
    if (!icon || !measure || !measure->desired)
      return;
    FrameMeasure(measure->desired, icon, {measure->availWidth, measure->availHeight});
  }
};

}  // namespace

int32_t UiMusicPluginStatusProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CUiMusicPluginStatus>(hdr, param, extra);
}

// Routes frame messages to the SoundPage instance tied to the frame. Apart from measuring, they
// then go on to FrameDefProc, creation and destruction included.
int32_t DlgOptSoundProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      SoundPage::Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      SoundPage::Destroy(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        SoundPage::Ptr(hdr)->OnChildNotify((const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      SoundPage::Layout(hdr, param);
      break;
    // The default measuring runs first so that the page's layout has the last word on the size.
    // Returning here keeps the default from running a second time.
    case FRAME_MSG_MEASURE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      SoundPage::Measure(hdr, param);
      return result;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
