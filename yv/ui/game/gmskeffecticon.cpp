// The effects monitor's icons: skill effects with their countdown, upkeep
// enchantments, and the mission, counter and morale icons with their tips.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grtex2d.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/controls/gmctlskcard.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/gmskeffect_internal.h"
#include "yv/ui/game/gmviewinput.h"
#include "yv/ui/uiicon.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : uint32_t {
  FX_STYLE_COMPACT_ICON = 0x1000,
  FX_FLOATER_STYLE = 0x1080,
  FX_SKILL_IMAGE_STYLE = 0x1080,
  FX_UPKEEP_IMAGE_STYLE = 0x80,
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
  FX_RANK_OFFSET = 100,
  FX_LIST_FORMAT = 21,
  FX_LIST_TEX_OP = 7,
  FX_ART_TEXTURE_FLAGS = 0x50,
};
constexpr float FX_DIMMED = 0.25f;

// The pop-in: fade in while growing past full size, then settle.
const GmEffectFloaterKey FX_OPACITY[2] = {{0, 0, 0}, {0.2f, 3, 1.0f}};
const GmEffectFloaterPivotKey FX_PIVOT[1] = {{0, 0, 0.5f, 0.5f}};
const GmEffectFloaterKey FX_SIZE[3] = {{0, 0, 0.25f}, {0.2f, 3, 4.0f}, {0.3f, 2, 1.0f}};
const GmEffectFloaterKey FX_SIZE_COMPACT[3] = {{0, 0, 0.25f}, {0.2f, 3, 1.6f}, {0.3f, 2, 1.0f}};

uint32_t FxArg(const void *param) {
  return param ? *(const uint32_t *)param : 0;
}

bool FxTipsOff() {
  return GmEffectSvc().prefFlag(GM_EFFECT_PREF_NO_TIPS) != 0;
}

// A picture list image as the floater's model.
bool FxListPicture(uint32_t list, GmEffectFloaterCreate *rec) {
  CtlImageListImage image = {};
  CtlImageListGetImage(list, &image);
  if (!image.imageList || image.index < 0) {
    HandleCloseSafe(image.imageList);
    return false;
  }
  FramePoint dims = {0, 0}, pos = {0, 0};
  HGrMaterial material = FrameImageListGetImage(image.imageList, (uint32_t)image.index, &dims, &pos);
  HandleCloseSafe(image.imageList);
  if (!material)
    return false;
  const float rect[4] = {0, 0, 1, 1};
  const float uvPos[2] = {pos.x, pos.y}, uvSize[2] = {dims.x, dims.y};
  rec->iconModel = SkillImageCreateQuadModel(rect, material, uvPos, uvSize);
  HandleCloseSafe(material);
  rec->texRect[0] = rec->texRect[1] = 0;
  rec->texRect[2] = rec->texRect[3] = 1;
  return rec->iconModel != nullptr;
}

// A skill image's icon as the floater's model.
bool FxImagePicture(uint32_t image, GmEffectFloaterCreate *rec) {
  GmCtlSkillImageIconModel model = {};
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, nullptr, &model);
  rec->iconModel = model.model;
  rec->texRect[0] = model.x0;
  rec->texRect[1] = model.y0;
  rec->texRect[2] = model.x1;
  rec->texRect[3] = model.y1;
  return model.model != nullptr;
}

// ---- The icons' shared part ---------------------------------------------------------

class GmEffect : public CUiWindow {
public:
  void OnChildNotify(const FrameNotifyRec *notify) override;
  void OnMouseDown(const FrameMouseMsg *mouse) override;
  // Messages 70 and 71 and the broadcasts; 0 for any other.
  int32_t Control(uint32_t msgId, void *param);
  virtual void UiMessage(uint32_t, const void *) {}

protected:
  virtual int32_t IconCode() const = 0;
  virtual int32_t FloaterCode() const = 0;
  virtual int32_t FloaterZ() const = 0;
  virtual bool TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) = 0;
  virtual void Clicked(bool doubleClick) = 0;
  virtual void PopInEnded(uint32_t floater);
  // The icon's own tooltip; only while flag preference 51 is clear.
  virtual void SetTip() {}
  void ApplyTip();
  void PopIn();
  uint32_t Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
  bool Compact() const { return FrameTestStyles(m_frameId, FX_STYLE_COMPACT_ICON) != 0; }
  // 6 sorts the icon again; 7 has it destroyed, so nothing may follow.
  void Notify(uint32_t notifyId) { FrameNotifyParent(m_frameId, notifyId, nullptr, nullptr); }
  void PrefChanged(const void *param) {
    if (FxArg(param) == GM_EFFECT_PREF_NO_TIPS)
      ApplyTip();
  }
};

void GmEffect::ApplyTip() {
  if (FxTipsOff())
    FrameClearTooltip(m_frameId);
  else
    SetTip();
}

void GmEffect::PopIn() {
  const FrameProc floaterProc = GmEffectSvc().floaterProc;
  const uint32_t icon = Child(IconCode());
  if (!floaterProc || !icon || Child(FloaterCode()))
    return;
  GmEffectFloaterCreate rec = {};
  if (!TakePicture(icon, &rec))
    return;
  rec.scale[0] = rec.scale[1] = 1;
  rec.opacity = FX_OPACITY;
  rec.opacityKeys = 2;
  rec.pivot = FX_PIVOT;
  rec.pivotKeys = 1;
  rec.size = Compact() ? FX_SIZE_COMPACT : FX_SIZE;
  rec.sizeKeys = 3;
  FrameShow(icon, false);
  const uint32_t floater =
      FrameCreate(m_frameId, FX_FLOATER_STYLE, FloaterCode(), floaterProc, &rec, nullptr);
  HandleCloseSafe(rec.iconModel);
  if (!floater) {
    FrameShow(icon, true);
    return;
  }
  FrameSetMouseFlags(floater, 0, ~0u);
  FrameSetZOrder(floater, FloaterZ());
}

void GmEffect::PopInEnded(uint32_t floater) {
  if (uint32_t icon = Child(IconCode()))
    FrameShow(icon, true);
  FrameDestroy(floater);
}

void GmEffect::OnChildNotify(const FrameNotifyRec *notify) {
  if (notify && notify->childCode == FloaterCode() &&
      notify->notifyId == GM_EFFECT_FLOATER_NOTIFY_DONE)
    PopInEnded(notify->childId);
}

void GmEffect::OnMouseDown(const FrameMouseMsg *mouse) {
  if (mouse && mouse->button == 0)
    Clicked(mouse->doubleClick != 0);
}

// The tip opens away from the screen's nearest corner.
int32_t GmEffect::Control(uint32_t msgId, void *param) {
  switch (msgId) {
    case GM_EFFECT_ICON_MSG_POP_IN:
      PopIn();
      return 1;
    case GM_EFFECT_ICON_MSG_PLACEMENT: {
      const uint32_t flags = (uint32_t)(uintptr_t)param;
      const bool right = flags & GM_EFFECT_PLACE_RIGHT, low = flags & GM_EFFECT_PLACE_LOW;
      const uint32_t anchor = (right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT) |
                              (low ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM);
      const uint32_t align =
          flags & GM_EFFECT_PLACE_TALL
              ? (right ? FRAME_TIP_RIGHT : FRAME_TIP_LEFT) | (low ? FRAME_TIP_TOP : FRAME_TIP_BOTTOM)
              : (right ? FRAME_TIP_LEFT : FRAME_TIP_RIGHT) | (low ? FRAME_TIP_BOTTOM : FRAME_TIP_TOP);
      FrameSetTooltipPlacement(m_frameId, anchor, align, FramePoint{0, 0});
      return 1;
    }
    default:
      return 0;
  }
}

// The procedure every icon class shares: its class messages first, then
// the instance's.
template <class T>
int32_t FxIconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param && hdr->msgId >= FRAME_MSG_EX) {
    T *icon = UiCtlInstance<T>(hdr);
    if (hdr->msgId >= 0x10000000) {
      icon->UiMessage(hdr->msgId, param);
      return FrameDefProc(hdr, param, extra);
    }
    if (int32_t handled = icon->Control(hdr->msgId, param))
      return handled;
  }
  return UiCtlInstanceProc<T>(hdr, param, extra);
}

// ---- Skill effects ----------------------------------------------------------------

struct FxInstance {
  uint32_t buffId;
  uint32_t sourceAgent;
  uint32_t rank;
};

class GmEffectSkill : public GmEffect {
public:
  void OnCreate(void *createParam) override;
  void OnTick(const FrameTickRec *tick) override;
  int32_t Control(uint32_t msgId, void *param);
  void UiMessage(uint32_t msgId, const void *param) override;

protected:
  int32_t IconCode() const override { return 0; }
  int32_t FloaterCode() const override { return 1; }
  int32_t FloaterZ() const override { return 1; }
  bool TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) override;
  void Clicked(bool doubleClick) override;
  void SetTip() override;

private:
  void Add(const CharCliBuffTarget &buff);
  void Extend(const CharCliBuffExtendNotice &extend);
  void Remove(uint32_t buffId);
  void UpdateRank();
  void StartCountdown(float seconds);
  void SetIconOpacity(float opacity);

  TArray<FxInstance> m_instances{21};
  uint32_t m_agentId = 0;
  uint32_t m_skillId = 0;
  uint32_t m_rank = 0;
  float m_longest = 0;
  float m_elapsed = 0;
  float m_duration = 0;
  float m_nextBlink = 0;
  bool m_ticking = false;
};

void GmEffectSkill::OnCreate(void *createParam) {
  ASSERT_MSG(createParam, "msg.createParam");
  if (!createParam)
    return;
  const auto *create = (const GmEffectSkillCreate *)createParam;
  m_agentId = create->agent;
  m_skillId = create->skill;
  ASSERT_MSG(m_agentId, "m_agentId");
  ASSERT_MSG(m_skillId, "m_skillId");
  const uint32_t image = FrameCreate(m_frameId, FX_SKILL_IMAGE_STYLE, IconCode(),
                                     GmCtlSkillImageProc, nullptr, nullptr);
  FrameSetMouseFlags(image, 0, ~0u);
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)m_skillId, nullptr);
  for (uint32_t msg : {GM_EFFECT_UI_BUFF_TARGET_ADDED, GM_EFFECT_UI_BUFF_TARGET_EXTENDED,
                       GM_EFFECT_UI_BUFF_TARGET_REMOVED, GM_EFFECT_UI_PREF_FLAG})
    FrameRegisterMessage(m_frameId, msg);
  ApplyTip();
}

int32_t GmEffectSkill::Control(uint32_t msgId, void *param) {
  if (msgId != GM_EFFECT_SKILL_MSG_ADD)
    return GmEffect::Control(msgId, param);
  const auto *buff = (const CharCliBuffTarget *)param;
  ASSERT_MSG(buff, "targetBuff");
  if (buff) {
    ASSERT_MSG(buff->skill == m_skillId, "targetBuff.skill == m_skillId");
    if (buff->skill == m_skillId)
      Add(*buff);
  }
  return 1;
}

void GmEffectSkill::UiMessage(uint32_t msgId, const void *param) {
  switch (msgId) {
    case GM_EFFECT_UI_BUFF_TARGET_ADDED: {
      const auto *notice = (const CharCliBuffTargetNotice *)param;
      if (notice && notice->agent == m_agentId && notice->target &&
          notice->target->skill == m_skillId)
        Add(*notice->target);
      break;
    }
    case GM_EFFECT_UI_BUFF_TARGET_EXTENDED:
      if (param)
        Extend(*(const CharCliBuffExtendNotice *)param);
      break;
    case GM_EFFECT_UI_BUFF_TARGET_REMOVED:
      Remove((uint32_t)(uintptr_t)param);
      break;
    case GM_EFFECT_UI_PREF_FLAG:
      PrefChanged(param);
      break;
    default:
      break;
  }
}

void GmEffectSkill::Add(const CharCliBuffTarget &buff) {
  uint32_t at = 0;
  while (at < m_instances.Count() && m_instances[at].rank < buff.value)
    ++at;
  m_instances.Insert({buff.buffId, buff.sourceAgent, buff.value}, at);
  if (buff.duration > 0) {
    const float left = buff.duration - (float)(GmEffectSvc().nowMs() - buff.startTime) / 1000;
    if (left > 0)
      StartCountdown(left);
  }
  UpdateRank();
  Notify(GM_EFFECT_NOTIFY_ACTIVATE);
}

// The rank is taken over, the order kept.
void GmEffectSkill::Extend(const CharCliBuffExtendNotice &extend) {
  for (uint32_t i = 0; i < m_instances.Count(); ++i) {
    if (m_instances[i].buffId != extend.buffId)
      continue;
    m_instances[i].rank = extend.value;
    StartCountdown(extend.duration);
    UpdateRank();
    Notify(GM_EFFECT_NOTIFY_ACTIVATE);
    return;
  }
}

void GmEffectSkill::Remove(uint32_t buffId) {
  for (uint32_t i = m_instances.Count(); i-- > 0;) {
    if (m_instances[i].buffId != buffId)
      continue;
    m_instances.DeleteOrdered(i);
    UpdateRank();
    if (!m_instances.Count())
      Notify(GM_EFFECT_NOTIFY_REMOVE);
    return;
  }
}

void GmEffectSkill::UpdateRank() {
  uint32_t rank = 0;
  if (m_instances.Count()) {
    rank = m_instances.Top()->rank;
    if (rank > 99)
      rank -= FX_RANK_OFFSET;
  }
  if (rank == m_rank)
    return;
  m_rank = rank;
  ApplyTip();
}

// The tip describes the skill at the rank it lies on the agent with; at
// rank 0 (none known) it gives the whole range.
void GmEffectSkill::SetTip() {
  const FrameProc tip = GmCtlSkillCardSvc().tipSkillProc;
  if (!tip) {
    FrameClearTooltip(m_frameId);
    return;
  }
  GmCtlSkillTipCreate create = {m_skillId, 0, m_rank ? 2u : 1u, m_agentId, m_rank};
  FrameSetTooltip(m_frameId, 0, tip, &create, sizeof create);
}

// A longer time restarts the countdown; a shorter one than is left is
// ignored.
void GmEffectSkill::StartCountdown(float seconds) {
  if (!(seconds > m_duration - m_elapsed))
    return;
  m_longest = std::max(m_longest, seconds);
  m_elapsed = 0;
  m_duration = seconds;
  SetIconOpacity(1);
  m_nextBlink = std::max(0.0f, seconds - GmEffectBlinkLead(seconds));
  const float sweep[2] = {seconds, m_longest};
  if (uint32_t image = Child(IconCode()))
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, (void *)sweep, nullptr);
  if (!m_ticking) {
    FrameRegisterMessage(m_frameId, FRAME_MSG_TICK);
    m_ticking = true;
  }
}

void GmEffectSkill::OnTick(const FrameTickRec *tick) {
  if (!tick || !m_ticking)
    return;
  m_elapsed += tick->smoothed;
  if (m_elapsed > m_duration) {
    // Run out: dimmed until the server takes the buff away.
    SetIconOpacity(FX_DIMMED);
    FrameUnregisterMessage(m_frameId, FRAME_MSG_TICK);
    m_ticking = false;
    return;
  }
  if (m_elapsed <= m_nextBlink)
    return;
  const uint32_t image = Child(IconCode());
  SetIconOpacity(image && FrameGetOpacity(image) <= FX_DIMMED ? 1.0f : FX_DIMMED);
  m_nextBlink += GmEffectBlinkStep(m_duration, m_nextBlink);
}

void GmEffectSkill::SetIconOpacity(float opacity) {
  if (uint32_t image = Child(IconCode()))
    FrameSetOpacity(image, opacity);
}

bool GmEffectSkill::TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) {
  return FxImagePicture(icon, rec);
}

// Selects the newest caster still in sight; with the call-target key the
// effect is called out to the party.
void GmEffectSkill::Clicked(bool doubleClick) {
  const GmEffectServices &svc = GmEffectSvc();
  for (uint32_t i = m_instances.Count(); i-- > 0;) {
    const uint32_t source = m_instances[i].sourceAgent;
    if (!source || !svc.agentValid(source))
      continue;
    UiMsgGameSelect select = {UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT,
                              source};
    if (doubleClick)
      select.selectFlags |= UiMsgGameSelect::FLAG_DBL_CLICK;
    FrameBroadcastMessage(UI_MSG_GAME_SELECT, &select, nullptr);
    break;
  }
  if (!GmViewInputServices().callTargetKeyDown())
    return;
  if (m_skillId == GM_EFFECT_SKILL_CALL_TARGET)
    svc.callTarget(GM_EFFECT_CALL_SKILL, m_agentId);
  else
    svc.dropOnAgent(m_agentId, m_skillId);
}

// ---- Upkeep -------------------------------------------------------------------------

class GmEffectUpkeep : public GmEffect {
public:
  void OnCreate(void *createParam) override;
  void UiMessage(uint32_t msgId, const void *param) override;

protected:
  int32_t IconCode() const override { return 1; }
  int32_t FloaterCode() const override { return 0; }
  int32_t FloaterZ() const override { return 1; }
  bool TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) override;
  void Clicked(bool doubleClick) override;

private:
  uint32_t m_sourceAgentId = 0;
  CharCliBuffSource m_sourceBuff = {};
};

void GmEffectUpkeep::OnCreate(void *createParam) {
  ASSERT_MSG(createParam, "msg.createParam");
  const auto *create = (const GmEffectUpkeepCreate *)createParam;
  if (!create || !create->source)
    return;
  m_sourceAgentId = create->sourceAgent;
  m_sourceBuff = *create->source;
  ASSERT_MSG(m_sourceAgentId, "m_sourceAgentId");
  ASSERT_MSG(m_sourceBuff.buffId < (uint32_t)(CTL_EFFECT_UPKEEP_TERM - CTL_EFFECT_UPKEEP_FIRST),
             "m_sourceBuff.buffId");
  const uint32_t image = FrameCreate(m_frameId, FX_UPKEEP_IMAGE_STYLE, IconCode(),
                                     GmCtlSkillImageProc, nullptr, nullptr);
  FrameSetZOrder(image, 0);
  FrameSetMouseFlags(image, 0, ~0u);
  FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                   (void *)(uintptr_t)(m_sourceBuff.skill < SKILLS ? m_sourceBuff.skill : 0), nullptr);
  FrameRegisterMessage(m_frameId, GM_EFFECT_UI_BUFF_SOURCE_REMOVED);
  if (FrameProc tip = GmEffectSvc().upkeepTipProc) {
    GmEffectUpkeepTipCreate record = {m_sourceBuff.buffId, m_sourceBuff.skill,
                                      m_sourceBuff.targetAgent};
    FrameSetTooltip(m_frameId, 0, tip, &record, sizeof record);
  }
}

void GmEffectUpkeep::UiMessage(uint32_t msgId, const void *param) {
  const auto *removed = (const CharCliBuffRemovedNotice *)param;
  if (msgId == GM_EFFECT_UI_BUFF_SOURCE_REMOVED && removed &&
      removed->agent == m_sourceAgentId && removed->buffId == m_sourceBuff.buffId)
    Notify(GM_EFFECT_NOTIFY_REMOVE);
}

bool GmEffectUpkeep::TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) {
  return FxImagePicture(icon, rec);
}

// A double click ends the enchantment; a click targets its bearer.
void GmEffectUpkeep::Clicked(bool doubleClick) {
  const GmEffectServices &svc = GmEffectSvc();
  if (doubleClick) {
    svc.cancel(m_sourceBuff.buffId);
    return;
  }
  if (svc.agentValid(m_sourceBuff.targetAgent))
    svc.setTarget(m_sourceBuff.targetAgent);
  if (GmViewInputServices().callTargetKeyDown())
    svc.drop(m_sourceAgentId, m_sourceBuff.buffId);
}

// ---- Picture icons: mission, counter, morale ----------------------------------------

// A tip whose text follows the broadcasts it names.
struct FxTipCreate {
  UiTipFactoryCreate base;
  uint32_t agent;
};

class FxTip : public UiTipContent {
public:
  explicit FxTip(uint32_t agent) : m_agent(agent) {}

protected:
  uint32_t m_agent;
  TArray<char16_t> m_name;
  const char16_t *Name() {
    const char16_t *name = GmEffectSvc().agentName(m_agent);
    return TextEscapeMarkup(&m_name, name ? name : u"");
  }
};

class FxMissionTip : public FxTip {
public:
  using FxTip::FxTip;
  const char16_t *GetText() override {
    const GmEffectServices &svc = GmEffectSvc();
    const uint32_t a = svc.missionCounterA(), b = svc.missionCounterB();
    if (GmEffectMissionWord(FX_MISSION_WORD_FLAGS) & FX_MISSION_FLAG_COUNTED)
      return TextEncodeIdArgs(a ? FX_TIP_MISSION_COUNT : FX_TIP_MISSION_COUNT_ZERO,
                              TEXT_PARAM_NUM_FIRST, b, 0u);
    bool open = false, medals = false, complete = false;
    GmEffectGetMissionState(&open, &medals, &complete);
    if (!open)
      return TextEncodeId(FX_TIP_MISSION_LOST);
    if (complete)
      return TextEncodeId(FX_TIP_MISSION_COMPLETE);
    return TextEncodeId(medals ? FX_TIP_MISSION_MEDALS : FX_TIP_MISSION_OPEN);
  }
  bool HandleMessage(const FrameMsgHdr *hdr, void *, void *) override {
    return hdr->msgId == GM_EFFECT_UI_MISSION_COUNTERS || hdr->msgId == GM_EFFECT_UI_MISSION_NOTICE;
  }
  void GetMessages(TArray<uint32_t> *messages) override {
    messages->Add(GM_EFFECT_UI_MISSION_COUNTERS);
    messages->Add(GM_EFFECT_UI_MISSION_NOTICE);
  }
};

class FxCounterTip : public FxTip {
public:
  using FxTip::FxTip;
  const char16_t *GetText() override {
    const GmEffectServices &svc = GmEffectSvc();
    const uint32_t value = svc.counterValue(m_agent);
    if (m_agent == svc.controlledAgent())
      return TextEncodeIdArgs(FX_TIP_COUNTER_OWN, TEXT_PARAM_NUM_FIRST, value, 0u);
    return TextEncodeIdArgs(FX_TIP_COUNTER_OTHER, TEXT_PARAM_NUM_FIRST, value,
                            TEXT_PARAM_LITERAL_FIRST, Name(), 0u);
  }
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    return hdr->msgId == GM_EFFECT_UI_COUNTER && FxArg(param) == m_agent;
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(GM_EFFECT_UI_COUNTER); }
};

class FxMoraleTip : public FxTip {
public:
  using FxTip::FxTip;
  const char16_t *GetText() override {
    const GmEffectServices &svc = GmEffectSvc();
    const bool penalty = svc.morale(m_agent) <= GM_EFFECT_MORALE_NEUTRAL;
    if (m_agent == svc.controlledAgent())
      return TextEncodeId(penalty ? FX_TIP_MORALE_OWN_PENALTY : FX_TIP_MORALE_OWN_BOOST);
    return TextEncodeIdArgs(penalty ? FX_TIP_MORALE_OTHER_PENALTY : FX_TIP_MORALE_OTHER_BOOST,
                            TEXT_PARAM_LITERAL_FIRST, Name(), 0u);
  }
  bool HandleMessage(const FrameMsgHdr *hdr, void *param, void *) override {
    return hdr->msgId == GM_EFFECT_UI_MORALE && FxArg(param) == m_agent;
  }
  void GetMessages(TArray<uint32_t> *messages) override { messages->Add(GM_EFFECT_UI_MORALE); }
};

template <class Tip>
UiTipContent *FxMakeTip(const void *block) {
  return new Tip(((const FxTipCreate *)block)->agent);
}

// Picture lists shared by every icon of a class, made with the class.
HFrameImageList s_missionList, s_counterList, s_moraleList;

class GmEffectPicture : public GmEffect {
public:
  void OnCreate(void *createParam) override {
    ASSERT_MSG(createParam, "msg.createParam");
    m_agentId = FxArg(createParam);
    ASSERT_MSG(m_agentId, "m_agentId");
  }

protected:
  int32_t IconCode() const override { return 1; }
  int32_t FloaterCode() const override { return 0; }
  bool TakePicture(uint32_t icon, GmEffectFloaterCreate *rec) override {
    return FxListPicture(icon, rec);
  }
  void Clicked(bool) override {
    if (GmViewInputServices().callTargetKeyDown())
      GmEffectSvc().callTarget(CallKind(), m_agentId);
  }
  virtual uint32_t CallKind() const = 0;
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
    FrameSetTooltip(m_frameId, UI_TIP_STYLE_NARROW, UiTipFactoryProc, &tip, sizeof tip);
  }

  uint32_t m_agentId = 0;
};

// ---- Counter and morale ---------------------------------------------------------------

class GmEffectValue : public GmEffectPicture {
public:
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
  void UiMessage(uint32_t msgId, const void *param) override {
    if (msgId == GM_EFFECT_UI_PREF_FLAG)
      PrefChanged(param);
    else if (msgId == Broadcast() && FxArg(param) == m_agentId)
      Refresh(true);
  }

protected:
  static constexpr int32_t TEXT_CODE = 2;
  int32_t FloaterZ() const override { return 2; }
  virtual HFrameImageList List() const = 0;
  virtual uint32_t Broadcast() const = 0;
  // False when the value is back at its neutral one.
  virtual bool Show(uint32_t text) = 0;
  void Refresh(bool notify) {
    const bool shown = Show(Child(TEXT_CODE));
    if (notify)
      Notify(shown ? GM_EFFECT_NOTIFY_ACTIVATE : GM_EFFECT_NOTIFY_REMOVE);
  }
};

class GmEffectCounter : public GmEffectValue {
protected:
  HFrameImageList List() const override { return s_counterList; }
  uint32_t Broadcast() const override { return GM_EFFECT_UI_COUNTER; }
  uint32_t CallKind() const override { return GM_EFFECT_CALL_COUNTER; }
  void SetTip() override { SetDynamicTip<FxCounterTip>(); }
  bool Show(uint32_t text) override {
    const uint32_t value = GmEffectSvc().counterValue(m_agentId);
    if (!value)
      return false;
    if (text)
      CtlTextSetCodedText(text, TextEncodeIdArgs(FX_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, value, 0u));
    return true;
  }
};

class GmEffectMorale : public GmEffectValue {
protected:
  HFrameImageList List() const override { return s_moraleList; }
  uint32_t Broadcast() const override { return GM_EFFECT_UI_MORALE; }
  uint32_t CallKind() const override { return GM_EFFECT_CALL_MORALE; }
  void SetTip() override { SetDynamicTip<FxMoraleTip>(); }
  bool Show(uint32_t text) override {
    const uint32_t morale = GmEffectSvc().morale(m_agentId);
    if (!morale || morale == GM_EFFECT_MORALE_NEUTRAL)
      return false;
    if (uint32_t list = Child(IconCode()); list && s_moraleList)
      CtlImageListSetIndex(list, morale < GM_EFFECT_MORALE_NEUTRAL ? FX_MORALE_PICTURE_PENALTY
                                                                   : FX_MORALE_PICTURE_BOOST);
    char16_t value[16];
    GmEffectFormatMorale(value, morale);
    if (text)
      CtlTextSetText(text, value);
    return true;
  }
};

// ---- Mission --------------------------------------------------------------------------

class GmEffectMission : public GmEffectPicture {
public:
  void OnCreate(void *createParam) override;
  void OnLayout(const FrameLayoutRec *layout) override;
  void UiMessage(uint32_t msgId, const void *param) override;

protected:
  enum : int32_t { BAR_CODE = 2, TEXT_CODE = 3 };
  int32_t FloaterZ() const override { return 3; }
  uint32_t CallKind() const override { return GM_EFFECT_CALL_MISSION; }
  void SetTip() override { SetDynamicTip<FxMissionTip>(); }
  void PopInEnded(uint32_t floater) override {
    GmEffect::PopInEnded(floater);
    Refresh();
  }

private:
  void Refresh();
  uint32_t m_barValue = 0;
};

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
  const bool settled = !(counted && a) && (!open || complete);
  if (uint32_t list = Child(IconCode()); list && s_missionList)
    CtlImageListSetIndex(list, settled ? FX_MISSION_PICTURE_SETTLED : FX_MISSION_PICTURE_OPEN);
  if (uint32_t text = Child(TEXT_CODE)) {
    FrameShow(text, a != 0);
    if (a)
      CtlTextSetCodedText(text, TextEncodeIdArgs(FX_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, b, 0u));
  }
  if (uint32_t bar = Child(BAR_CODE)) {
    const uint32_t total = a + b;
    FrameShow(bar, total != 0);
    if (total) {
      CtlProgressSetMax(bar, total);
      CtlProgressSetValue(bar, b);
      if (b > m_barValue)
        FrameSendMessage(bar, UI_BAR_MSG_THIN_PULSE, nullptr, nullptr);
      const uint32_t colour = settled ? FX_BAR_SETTLED : FX_BAR_OPEN;
      FrameSendMessage(bar, UI_BAR_MSG_THIN_COLOR, (void *)&colour, nullptr);
    }
    m_barValue = b;
  }
}

// The picture fills the icon; the bar runs across its foot, the count sits
// at its upper right.
void GmEffectMission::OnLayout(const FrameLayoutRec *layout) {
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
    const float y = pixel > 0 ? std::floor(0.04f * h / pixel) * pixel : 0.04f * h;
    FrameSetRect(bar, FramePoint{(w - barWidth) / 2, y}, FramePoint{barWidth, m.y});
  }
  if (uint32_t text = Child(TEXT_CODE)) {
    FramePoint m = {0, 0};
    FrameMeasure(&m, text, FramePoint{0, 0});
    FrameSetRect(text, FramePoint{0.89f * w - m.x, 0.125f * h}, m);
  }
}

// ---- Class art -------------------------------------------------------------------------

// The pictures of separate art files, one 56 x 56 image each.
void FxClassInit(HFrameImageList *list, uint32_t count, const uint32_t *art) {
  ASSERT_MSG(!*list, "!sm_imageList");
  *list = FrameImageListCreate(FX_LIST_FORMAT, FX_LIST_TEX_OP, 0, Coord2u(UI_ICON_SIZE, UI_ICON_SIZE),
                               count);
  for (uint32_t i = 0; i < count; ++i) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(art[i], path);
    const uint32_t index = FrameImageListAllocImage(*list);
    if (HGrTexture texture = GrTextureLoad(path, FX_ART_TEXTURE_FLAGS)) {
      FrameImageListBlitImage(*list, index, texture, Coord2u(0, 0), 0, 0);
      HandleCloseSafe(texture);
    }
  }
}

void FxClassShutdown(HFrameImageList *list) {
  ASSERT_MSG(*list, "sm_imageList");
  HandleCloseSafe(*list);
  *list = nullptr;
}

}  // namespace

// ---- The arithmetic ----------------------------------------------------------------------

float GmEffectBlinkLead(float seconds) {
  return std::clamp(0.2f * seconds, 2.0f, 4.0f);
}

float GmEffectBlinkStep(float duration, float nextBlink) {
  return std::clamp((duration - nextBlink) * 0.125f, 0.0625f, 0.333f);
}

// A morale far off its range still fits: the value is written in full.
void GmEffectFormatMorale(char16_t out[16], uint32_t morale) {
  char text[16];
  snprintf(text, sizeof text, "%+lld%%", (long long)morale - GM_EFFECT_MORALE_NEUTRAL);
  uint32_t i = 0;
  for (; text[i] && i < 15; ++i)
    out[i] = (char16_t)text[i];
  out[i] = 0;
}

// ---- The procedures -----------------------------------------------------------------------

int32_t GmEffectSkillProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FxIconProc<GmEffectSkill>(hdr, param, extra);
}

int32_t GmEffectUpkeepProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return FxIconProc<GmEffectUpkeep>(hdr, param, extra);
}

int32_t GmEffectMissionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
    ASSERT_MSG(!s_missionList, "!sm_imageList");
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(GM_EFFECT_ART_MISSION, path);
    s_missionList = FrameImageListCreateFromArt(17, 7, 0, Coord2u(56, 56), Coord2u(128, 64),
                                                path, 2);
  } else if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
    FxClassShutdown(&s_missionList);
  }
  return FxIconProc<GmEffectMission>(hdr, param, extra);
}

int32_t GmEffectCounterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  static const uint32_t ART[] = {GM_EFFECT_ART_COUNTER};
  if (hdr->msgId == FRAME_MSG_CLASS_INIT)
    FxClassInit(&s_counterList, 1, ART);
  else if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN)
    FxClassShutdown(&s_counterList);
  return FxIconProc<GmEffectCounter>(hdr, param, extra);
}

int32_t GmEffectMoraleProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  static const uint32_t ART[] = {GM_EFFECT_ART_MORALE_BOOST, GM_EFFECT_ART_MORALE_PENALTY};
  if (hdr->msgId == FRAME_MSG_CLASS_INIT)
    FxClassInit(&s_moraleList, 2, ART);
  else if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN)
    FxClassShutdown(&s_moraleList);
  return FxIconProc<GmEffectMorale>(hdr, param, extra);
}
