// The effects monitor's status icons: the mission, the agent's counter and
// its morale, each a picture with its number and a tip that follows the
// character client.
#include <cmath>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/gmskeffect_internal.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/uiicon.h"

namespace {

// Three status icons share one flow: creation stores the agent, builds the child frames and
// registers for broadcasts, and a value broadcast then makes the icon read the services again. The
// base classes hold that flow, while the derived ones supply the picture list, the message and the
// way a value is shown. Tips are separate objects that fetch their text from the same services;
// the icon hands them nothing but the agent. The picture lists belong to the class: they are made
// at class initialisation, before the icon handler sees the message, and released at class
// shutdown.
enum : uint32_t {
  FX_LIST_STYLE = 0x80,
  FX_MISSION_CHILD_STYLE = 0x100,
  FX_VALUE_TEXT_STYLE = 0x94080,
  FX_TEXT_STYLE = 8,
  FX_TEXT_STYLE_COMPACT = 0,
  FX_TEXT_LAYOUT = 8,
  FX_WHITE = 0xFFFFFFFF,
  FX_BAR_SETTLED = 0xFFCCAA00,
  FX_BAR_OPEN = 0xFFCC0000,
  FX_MISSION_FLAG_COUNTED = 0x10000000,
  FX_MISSION_WORD_FLAGS = 4,
  FX_TEXT_NUMBER = 4,
  FX_TIP_MISSION_COUNT_ZERO = 64879,
  FX_TIP_MISSION_COUNT = 64880,
  FX_TIP_MISSION_COMPLETE = 64875,
  FX_TIP_MISSION_MEDALS = 64876,
  FX_TIP_MISSION_OPEN = 64877,
  FX_TIP_MISSION_LOST = 64878,
  FX_TIP_COUNTER_OWN = 50499,
  FX_TIP_COUNTER_OTHER = 50498,
  FX_TIP_MORALE_OWN_PENALTY = 50503,
  FX_TIP_MORALE_OWN_BOOST = 50501,
  FX_TIP_MORALE_OTHER_PENALTY = 50502,
  FX_TIP_MORALE_OTHER_BOOST = 50500,
  FX_MORALE_PICTURE_BOOST = 0,
  FX_MORALE_PICTURE_PENALTY = 1,
  FX_MISSION_PICTURE_OPEN = 0,
  FX_MISSION_PICTURE_SETTLED = 1,
  FX_LIST_FORMAT = 21,
  FX_LIST_TEX_OP = 7,
  FX_MISSION_ART_FORMAT = 17,
  FX_ART_TEXTURE_FLAGS = 0x50,
};

// A picture list image as the floater's model.
bool FxListPicture(uint32_t list, GmEffectFloaterCreate *rec) {
  // Asks the list control for its current image, turns that into a material and builds a unit quad
  // from it. False means the record has no model to show.
  CtlImageListImage image = {};
  CtlImageListGetImage(list, &image);
  // The image list handle is closed on this path too: an image can be refused for its index while
  // the list itself was handed over.
  if (!image.imageList || image.index < 0) {
    HandleCloseSafe(image.imageList);
    return false;
  }
  FramePoint dims = {0, 0}, pos = {0, 0};
  HGrMaterial material =
      FrameImageListGetImage(image.imageList, (uint32_t)image.index, &dims, &pos);
  // The list was needed only to reach the material, so its handle is closed before the material is
  // tested and neither outcome leaks it.
  HandleCloseSafe(image.imageList);
  if (!material)
    return false;
  const float rect[4] = {0, 0, 1, 1};
  // The material's place and size in the list become the quad's texture window, so the floater
  // shows this one picture and not its neighbours.
  const float uvPos[2] = {pos.x, pos.y}, uvSize[2] = {dims.x, dims.y};
  rec->iconModel = SkillImageCreateQuadModel(rect, material, uvPos, uvSize);
  HandleCloseSafe(material);
  rec->texRect[0] = rec->texRect[1] = 0;
  rec->texRect[2] = rec->texRect[3] = 1;
  return rec->iconModel != nullptr;
}

// A tip whose text follows the broadcasts it names.
struct FxTipCreate {
  // First member on purpose: the tip factory is given the address of the whole record and finds
  // its own part at the start.
  UiTipFactoryCreate base;
  uint32_t agent;
};

// Common base of the tips: keeps the agent and can give its name. The derived tips build their
// text from the services on each call and cache no value.
class FxTip : public UiTipContent {
public:
  explicit FxTip(uint32_t agent) : m_agent(agent) {}

protected:
  uint32_t m_agent;
  // Holds the escaped name. It is a member so that the text outlives the call to Name() that wrote
  // it.
  TArray<char16_t> m_name;
  // Escaped so that markup characters in a character's name are shown and not obeyed. An agent
  // without a name gives an empty string.
  const char16_t *Name() {
    const char16_t *name = GmEffectSvc().agentName(m_agent);
    return TextEscapeMarkup(&m_name, name ? name : u"");
  }
};

class GmEffectMissionTip : public FxTip {
public:
  using FxTip::FxTip;
  const char16_t *GetText() override {
    const GmEffectServices &svc = GmEffectSvc();
    const uint32_t a = svc.missionCounterA(), b = svc.missionCounterB();
    // A counted mission is described by its counters alone. Counter A picks the sentence, zero or
    // not, but the number put into it is counter B in both cases.
    if (GmEffectMissionWord(FX_MISSION_WORD_FLAGS) & FX_MISSION_FLAG_COUNTED)
      return TextEncodeIdArgs(a ? FX_TIP_MISSION_COUNT : FX_TIP_MISSION_COUNT_ZERO,
                              TEXT_PARAM_NUM_FIRST, b, 0u);
    bool open = false, medals = false, complete = false;
    GmEffectGetMissionState(&open, &medals, &complete);
    // Tested before completion, so a mission that is not open reads as lost whatever the other two
    // flags say.
    if (!open)
      return TextEncodeId(FX_TIP_MISSION_LOST);
    if (complete)
      return TextEncodeId(FX_TIP_MISSION_COMPLETE);
    return TextEncodeId(medals ? FX_TIP_MISSION_MEDALS : FX_TIP_MISSION_OPEN);
  }
  bool HandleMessage(const FrameMsgHdr *hdr, void *, void *) override {
    return hdr->msgId == GM_EFFECT_UI_MISSION_COUNTERS || hdr->msgId == GM_EFFECT_UI_MISSION_NOTICE;
  }
  // Keep this list in step with HandleMessage: a message tested there but not named here would not
  // be asked for.
  void GetMessages(TArray<uint32_t> *messages) override {
    messages->Add(GM_EFFECT_UI_MISSION_COUNTERS);
    messages->Add(GM_EFFECT_UI_MISSION_NOTICE);
  }
};

class GmEffectCounterTip : public FxTip {
public:
  using FxTip::FxTip;
  const char16_t *GetText() override {
    const GmEffectServices &svc = GmEffectSvc();
    const uint32_t value = svc.counterValue(m_agent);
    // The controlled agent's sentence needs only the number; another agent's sentence also takes
    // the name as a second parameter.
    if (m_agent == svc.controlledAgent())
      return TextEncodeIdArgs(FX_TIP_COUNTER_OWN, TEXT_PARAM_NUM_FIRST, value, 0u);
    return TextEncodeIdArgs(FX_TIP_COUNTER_OTHER, TEXT_PARAM_NUM_FIRST, value,
                            TEXT_PARAM_LITERAL_FIRST, Name(), 0u);
  }
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    // The broadcast goes out for every agent's counter, so the agent it carries is compared with
    // the tip's own.
    return hdr->msgId == GM_EFFECT_UI_COUNTER && GmEffectArg(param) == m_agent;
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(GM_EFFECT_UI_COUNTER); }
};

class GmEffectMoraleTip : public FxTip {
public:
  using FxTip::FxTip;
  const char16_t *GetText() override {
    const GmEffectServices &svc = GmEffectSvc();
    // Neutral counts with the penalties here. The icon asks for removal at that value, so the
    // choice matters only while a tip is still up.
    const bool penalty = svc.morale(m_agent) <= GM_EFFECT_MORALE_NEUTRAL;
    if (m_agent == svc.controlledAgent())
      return TextEncodeId(penalty ? FX_TIP_MORALE_OWN_PENALTY : FX_TIP_MORALE_OWN_BOOST);
    return TextEncodeIdArgs(penalty ? FX_TIP_MORALE_OTHER_PENALTY : FX_TIP_MORALE_OTHER_BOOST,
                            TEXT_PARAM_LITERAL_FIRST, Name(), 0u);
  }
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    return hdr->msgId == GM_EFFECT_UI_MORALE && GmEffectArg(param) == m_agent;
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(GM_EFFECT_UI_MORALE); }
};

// One factory function per tip class, so a plain function pointer in the create record is enough
// to select the class. The block must be an FxTipCreate, and the new object belongs to the caller.
template <class Tip>
UiTipContent *FxMakeTip(const void *block) {
  return new Tip(((const FxTipCreate *)block)->agent);
}

// Picture lists shared by every icon of a class, made with the class.
HFrameImageList s_missionList, s_counterList, s_moraleList;

// What the three icons have in common: the agent, the picture child, the click and the tip. Child
// codes must stay distinct within an icon: 0 is the floater, 1 the picture, and the derived
// classes number theirs from 2.
class GmEffectPicture : public GmEffect {
public:
  // Derived classes call this first, because their tips and values are looked up by m_agentId.
  // Agent 0 is not accepted.
  void OnCreate(void *createParam) override {
    ASSERT_MSG(createParam, "msg.createParam");
    m_agentId = GmEffectArg(createParam);
    ASSERT_MSG(m_agentId, "m_agentId");
  }

protected:
  int32_t IconCode() const override { return 1; }
  int32_t FloaterCode() const override { return 0; }
  // Here the icon argument is the list child's frame, so the floater copies whichever picture that
  // child shows at the moment.
  bool TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) override {
    return FxListPicture(icon, rec);
  }
  // A click does something only while the call-target key is held: it then calls out this kind of
  // status for the agent. The argument makes no difference.
  void Clicked(bool) override {
    if (GmViewInputServices().callTargetKeyDown())
      GmEffectSvc().callTarget(CallKind(), m_agentId);
  }
  virtual uint32_t CallKind() const = 0;
  // Makes the picture child at the bottom of the z order. Without a list the child is still
  // created, but with no image, so lookups by IconCode() keep working.
  uint32_t MakeList(HFrameImageList list, uint32_t style, int32_t index) {
    const CtlImageListImage image = {list, index};
    const uint32_t child = FrameCreate(m_frameId, style, IconCode(), CtlImageListProc,
                                       list ? (void *)&image : nullptr, nullptr);
    FrameSetZOrder(child, 0);
    FrameSetMouseFlags(child, 0, ~0u);
    return child;
  }
  template <class Tip>
  void SetDynamicTip() {
    FxTipCreate tip = {{FxMakeTip<Tip>}, m_agentId};
    // The size given is that of the whole FxTipCreate, not of its base, since FxMakeTip reads the
    // agent that lies behind the base.
    FrameSetTooltip(m_frameId, UI_TIP_STYLE_NARROW, UiTipFactoryProc, &tip, sizeof tip);
  }

  uint32_t m_agentId = 0;
};

// ---- Counter and morale ---------------------------------------------------------------

class GmEffectValue : public GmEffectPicture {
public:
  // Runs after construction, so the virtual List() and Broadcast() already reach the derived
  // class. The children come before Refresh, which writes into the text child.
  void OnCreate(void *createParam) override {
    GmEffectPicture::OnCreate(createParam);
    MakeList(List(), FX_LIST_STYLE, 0);
    const uint32_t text =
        FrameCreate(m_frameId, FX_VALUE_TEXT_STYLE, TEXT_CODE, CtlTextProc, nullptr, nullptr);
    FrameSetZOrder(text, 1);
    FrameSetTextStyle(text, Compact() ? FX_TEXT_STYLE_COMPACT : FX_TEXT_STYLE);
    FrameRegisterMessage(m_frameId, Broadcast());
    FrameRegisterMessage(m_frameId, GM_EFFECT_UI_PREF_FLAG);
    ApplyTip();
    // The monitor sorts the icon itself once it is made.
    Refresh(false);
  }
  // The preference message is handled for the icon as a whole; a value message counts only if it
  // names this icon's agent.
  void UiMessage(uint32_t msgId, const void *param) override {
    if (msgId == GM_EFFECT_UI_PREF_FLAG)
      PrefChanged(param);
    else if (msgId == Broadcast() && GmEffectArg(param) == m_agentId)
      Refresh(true);
  }

protected:
  static constexpr int32_t TEXT_CODE = 2;
  // One above the text's z order of 1, so the floater is the topmost of the icon's children.
  int32_t FloaterZ() const override { return 2; }
  virtual HFrameImageList List() const = 0;
  virtual uint32_t Broadcast() const = 0;
  // False when the value is back at its neutral one.
  virtual bool Show(uint32_t text) = 0;
  // Show both updates the children and reports whether there is something to show. With notify
  // set, that answer becomes a request to the monitor to activate or remove the icon.
  void Refresh(bool notify) {
    const bool shown = Show(Child(TEXT_CODE));
    if (notify)
      Notify(shown ? GM_EFFECT_NOTIFY_ACTIVATE : GM_EFFECT_NOTIFY_REMOVE);
  }
};

// The counter's side of GmEffectValue: its neutral value is 0, and its number is shown as it
// stands.
class GmEffectCounter : public GmEffectValue {
protected:
  HFrameImageList List() const override { return s_counterList; }
  uint32_t Broadcast() const override { return GM_EFFECT_UI_COUNTER; }
  uint32_t CallKind() const override { return GM_EFFECT_CALL_COUNTER; }
  void SetTip() override { SetDynamicTip<GmEffectCounterTip>(); }
  // At 0 the text is left as it was, because the icon is about to be removed. A counter of 3
  // writes "3" and returns true.
  bool Show(uint32_t text) override {
    const uint32_t value = GmEffectSvc().counterValue(m_agentId);
    if (!value)
      return false;
    if (text)
      CtlTextSetCodedText(text, TextEncodeIdArgs(FX_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, value, 0u));
    return true;
  }
};

// The morale's side of GmEffectValue: besides the number it switches between two pictures, for
// values above and below neutral.
class GmEffectMorale : public GmEffectValue {
protected:
  HFrameImageList List() const override { return s_moraleList; }
  uint32_t Broadcast() const override { return GM_EFFECT_UI_MORALE; }
  uint32_t CallKind() const override { return GM_EFFECT_CALL_MORALE; }
  void SetTip() override { SetDynamicTip<GmEffectMoraleTip>(); }
  // Both 0 and the neutral value mean nothing to show, and neither touches the children.
  bool Show(uint32_t text) override {
    const uint32_t morale = GmEffectSvc().morale(m_agentId);
    if (!morale || morale == GM_EFFECT_MORALE_NEUTRAL)
      return false;
    // The index depends on the order of the art in GmEffectMoraleProc: boost first, penalty
    // second. Without a picture list there is no index to set.
    if (uint32_t list = Child(IconCode()); list && s_moraleList)
      CtlImageListSetIndex(list, morale < GM_EFFECT_MORALE_NEUTRAL ? FX_MORALE_PICTURE_PENALTY
                                                                   : FX_MORALE_PICTURE_BOOST);
    char16_t value[16];
    GmEffectFormatMorale(value, morale);
    // Set as plain text, since the string is ready for display and not a coded one.
    if (text)
      CtlTextSetText(text, value);
    return true;
  }
};

// ---- Mission --------------------------------------------------------------------------

class GmEffectMission : public GmEffectPicture {
public:
  // The mission icon has its own refresh instead of GmEffectValue's: it shows a picture, a bar and
  // a count at once, and it never asks the monitor to add or remove it.
  void OnCreate(void *createParam) override;
  void OnLayout(const FrameLayoutRec *layout) override;
  void UiMessage(uint32_t msgId, const void *param) override;

protected:
  enum : int32_t { BAR_CODE = 2, TEXT_CODE = 3 };
  // Above the bar, which has z order 2, the highest among this icon's other children.
  int32_t FloaterZ() const override { return 3; }
  uint32_t CallKind() const override { return GM_EFFECT_CALL_MISSION; }
  void SetTip() override { SetDynamicTip<GmEffectMissionTip>(); }
  // The base finishes with the floater first; the children are then brought up to date with the
  // current counters.
  void PopInEnded(uint32_t floater) override {
    GmEffect::PopInEnded(floater);
    Refresh();
  }

private:
  void Refresh();
  // Counter B as of the last refresh, kept to tell growth from an unchanged or falling count. It
  // starts at 0, so an icon created with progress already made pulses its bar once.
  uint32_t m_barValue = 0;
};

// The three children must exist before the closing Refresh, which finds them by code and would
// skip one that is not there yet.
void GmEffectMission::OnCreate(void *createParam) {
  GmEffectPicture::OnCreate(createParam);
  MakeList(s_missionList, FX_MISSION_CHILD_STYLE, FX_MISSION_PICTURE_OPEN);
  const uint32_t bar = FrameCreate(m_frameId, FX_MISSION_CHILD_STYLE, BAR_CODE,
                                   UiCtlProgressThinProc, nullptr, nullptr);
  FrameSetZOrder(bar, 2);
  FrameSetMouseFlags(bar, 0, ~0u);
  const uint32_t text =
      FrameCreate(m_frameId, FX_MISSION_CHILD_STYLE, TEXT_CODE, CtlTextProc, nullptr, nullptr);
  CtlTextSetColor(text, FX_WHITE);
  CtlTextSetLayoutParam(text, FX_TEXT_LAYOUT);
  FrameSetZOrder(text, 1);
  for (uint32_t msg :
       {GM_EFFECT_UI_MISSION_COUNTERS, GM_EFFECT_UI_MISSION_NOTICE, GM_EFFECT_UI_PREF_FLAG})
    FrameRegisterMessage(m_frameId, msg);
  ApplyTip();
  Refresh();
}

// The mission messages are taken without an agent test, since the mission state read from the
// services is not tied to one agent.
void GmEffectMission::UiMessage(uint32_t msgId, const void *param) {
  switch (msgId) {
    case GM_EFFECT_UI_MISSION_COUNTERS:
      Refresh();
      // The count starts: the icon calls attention to itself.
      if (GmEffectSvc().missionCounterA() && !GmEffectSvc().missionCounterB())
        PopIn();
      break;
    case GM_EFFECT_UI_MISSION_NOTICE:
      Refresh();
      break;
    case GM_EFFECT_UI_PREF_FLAG:
      PrefChanged(param);
      break;
    default:
      break;
  }
}

// Settled: nothing is left to do for the mission, or it cannot be done.
void GmEffectMission::Refresh() {
  const GmEffectServices &svc = GmEffectSvc();
  const uint32_t a = svc.missionCounterA(), b = svc.missionCounterB();
  const bool counted = GmEffectMissionWord(FX_MISSION_WORD_FLAGS) & FX_MISSION_FLAG_COUNTED;
  bool open = false, medals = false, complete = false;
  GmEffectGetMissionState(&open, &medals, &complete);
  // A counted mission with counter A above 0 is unsettled whatever the other flags say. Otherwise
  // a mission that is not open, or is complete, is settled; one that is open and incomplete is
  // not.
  const bool settled = !(counted && a) && (!open || complete);
  if (uint32_t list = Child(IconCode()); list && s_missionList)
    CtlImageListSetIndex(list, settled ? FX_MISSION_PICTURE_SETTLED : FX_MISSION_PICTURE_OPEN);
  if (uint32_t text = Child(TEXT_CODE)) {
    // The count is shown only while A is above 0, but the number in it is B. With A = 3 and B = 0
    // it reads "0".
    FrameShow(text, a != 0);
    if (a)
      CtlTextSetCodedText(text, TextEncodeIdArgs(FX_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, b, 0u));
  }
  if (uint32_t bar = Child(BAR_CODE)) {
    // The bar's full length is both counters together: A = 3 and B = 7 give a maximum of 10 and a
    // value of 7. With both at 0 the bar is hidden.
    const uint32_t total = a + b;
    FrameShow(bar, total != 0);
    if (total) {
      // The maximum goes in before the value, so that the new value is not measured against an
      // old, smaller maximum.
      CtlProgressSetMax(bar, total);
      CtlProgressSetValue(bar, b);
      // Only a rise pulses, so a refresh for another reason, such as a notice or the end of a
      // pop-in, stays quiet.
      if (b > m_barValue)
        FrameSendMessage(bar, UI_BAR_MSG_THIN_PULSE, nullptr, nullptr);
      const uint32_t colour = settled ? FX_BAR_SETTLED : FX_BAR_OPEN;
      FrameSendMessage(bar, UI_BAR_MSG_THIN_COLOR, (void *)&colour, nullptr);
    }
    // Stored for a hidden bar as well: both counters at 0 reset it, and the next count pulses from
    // its first step.
    m_barValue = b;
  }
}

// The picture fills the icon; the bar runs across its foot, the count sits
// at its upper right.
void GmEffectMission::OnLayout(const FrameLayoutRec *layout) {
  // A call without a layout record has no size to work from and changes nothing.
  if (!layout)
    return;
  const float w = layout->clientWidth, h = layout->clientHeight;
  if (uint32_t list = Child(IconCode()))
    FrameSetRect(list, FramePoint{0, 0}, FramePoint{w, h});
  if (uint32_t bar = Child(BAR_CODE)) {
    FramePoint m = {0, 0};
    FrameMeasure(&m, bar, FramePoint{0, 0});
    const float pixel = FrameGetPixelSize();
    const float barWidth = 0.85f * w;
    // Rounded down to a whole pixel so that the thin bar's edge stays sharp: with h = 96 and a
    // pixel of 1, 3.84 becomes 3. A pixel size of 0 would divide by zero, so the raw value is used
    // then.
    const float y = pixel > 0 ? std::floor(0.04f * h / pixel) * pixel : 0.04f * h;
    // Centred: with w = 96 the bar is 81.6 wide and starts at 7.2. Its height is the one it
    // measured for itself.
    FrameSetRect(bar, FramePoint{(w - barWidth) / 2, y}, FramePoint{barWidth, m.y});
  }
  if (uint32_t text = Child(TEXT_CODE)) {
    FramePoint m = {0, 0};
    FrameMeasure(&m, text, FramePoint{0, 0});
    // The right edge is fixed at 0.89 of the width and the text grows to the left, so longer
    // numbers do not run out of the icon. With w = 96 and a text 20 wide it starts at 65.44.
    FrameSetRect(text, FramePoint{0.89f * w - m.x, 0.125f * h}, m);
  }
}

// ---- Class art -------------------------------------------------------------------------

// The pictures of separate art files, one 56 x 56 image each.
void FxClassInit(HFrameImageList *list, uint32_t count, const uint32_t *art) {
  // A list left from an earlier initialisation would be overwritten and its handle lost.
  ASSERT_MSG(!*list, "!sm_imageList");
  *list = FrameImageListCreate(FX_LIST_FORMAT, FX_LIST_TEX_OP, 0,
                               Coord2u(UI_ICON_SIZE, UI_ICON_SIZE), count);
  for (uint32_t i = 0; i < count; ++i) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(art[i], path);
    // The slot is taken before the texture is loaded, so a file that fails to load still uses up
    // its index and the later pictures keep theirs.
    const uint32_t index = FrameImageListAllocImage(*list);
    if (HGrTexture texture = GrTextureLoad(path, FX_ART_TEXTURE_FLAGS)) {
      FrameImageListBlitImage(*list, index, texture, Coord2u(0, 0), 0, 0);
      HandleCloseSafe(texture);
    }
  }
}

// Sets the pointer back to null after closing, which FxClassInit requires if the class is
// initialised again.
void FxClassShutdown(HFrameImageList *list) {
  ASSERT_MSG(*list, "sm_imageList");
  HandleCloseSafe(*list);
  *list = nullptr;
}

}  // namespace

// A morale far off its range still fits: the value is written in full.
void GmEffectFormatMorale(char16_t out[16], uint32_t morale) {
  char text[16];
  // Widened to a signed 64-bit value first, so a morale below neutral comes out negative instead
  // of wrapping: 15 below gives "-15%", 10 above gives "+10%". Even the largest 32-bit morale
  // needs at most 12 characters.
  snprintf(text, sizeof text, "%+lld%%", (long long)morale - GM_EFFECT_MORALE_NEUTRAL);
  uint32_t i = 0;
  // The text is plain ASCII, so widening it one character at a time is enough. Stopping at 15
  // keeps room for the terminator.
  for (; text[i] && i < 15; ++i)
    out[i] = (char16_t)text[i];
  out[i] = 0;
}

// ---- The procedures -----------------------------------------------------------------------

int32_t GmEffectMissionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
    ASSERT_MSG(!s_missionList, "!sm_imageList");
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(GM_EFFECT_ART_MISSION, path);
    // One art file supplies both mission pictures, so the list is cut from it directly instead of
    // going through FxClassInit, which loads a file per picture.
    s_missionList = FrameImageListCreateFromArt(FX_MISSION_ART_FORMAT, FX_LIST_TEX_OP, 0,
                                                Coord2u(56, 56), Coord2u(128, 64), path, 2);
  } else if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
    FxClassShutdown(&s_missionList);
  }
  // Class messages are passed on as well; the code above only adds the list's lifetime to them.
  return GmEffectIconProc<GmEffectMission>(hdr, param, extra);
}

int32_t GmEffectCounterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  static const uint32_t ART[] = {GM_EFFECT_ART_COUNTER};
  if (hdr->msgId == FRAME_MSG_CLASS_INIT)
    FxClassInit(&s_counterList, 1, ART);
  else if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN)
    FxClassShutdown(&s_counterList);
  return GmEffectIconProc<GmEffectCounter>(hdr, param, extra);
}

int32_t GmEffectMoraleProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The order is the picture index used by GmEffectMorale::Show, so the two must change together.
  static const uint32_t ART[] = {GM_EFFECT_ART_MORALE_BOOST, GM_EFFECT_ART_MORALE_PENALTY};
  if (hdr->msgId == FRAME_MSG_CLASS_INIT)
    FxClassInit(&s_moraleList, 2, ART);
  else if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN)
    FxClassShutdown(&s_moraleList);
  return GmEffectIconProc<GmEffectMorale>(hdr, param, extra);
}
