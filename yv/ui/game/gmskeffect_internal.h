// Inside the effects monitor: what the monitor and its icon controls share.
#pragma once

#include <cstdint>

#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/uiwindow.h"

enum : uint32_t {
  // UI messages the strip reads.
  GM_EFFECT_UI_BUFF_TARGET_ADDED = 0x10000055,    // {agent, const CharCliBuffTarget *}
  GM_EFFECT_UI_BUFF_TARGET_EXTENDED = 0x10000056, // {buff id, rank, seconds}
  GM_EFFECT_UI_BUFF_TARGET_REMOVED = 0x10000057,  // the buff id
  GM_EFFECT_UI_BUFF_SOURCE_ADDED = 0x10000062,    // {agent, const CharCliBuffSource *}
  GM_EFFECT_UI_BUFF_SOURCE_REMOVED = 0x10000063,  // {agent, buff id}
  GM_EFFECT_UI_COUNTER = 0x10000046,              // {agent, ...}
  GM_EFFECT_UI_MORALE = 0x10000047,               // {agent, ...}
  GM_EFFECT_UI_MISSION_COUNTERS = 0x1000006C,     // {A, B}
  GM_EFFECT_UI_MISSION_NOTICE = 0x10000154,
  GM_EFFECT_UI_PREF_FLAG = 0x1000013F,            // {flag number, value}

  // Tooltips show while this flag preference is clear.
  GM_EFFECT_PREF_NO_TIPS = 51,
  // Call-target kinds of the icons.
  GM_EFFECT_CALL_SKILL = 8,
  GM_EFFECT_CALL_MISSION = 4,
  GM_EFFECT_CALL_COUNTER = 6,
  GM_EFFECT_CALL_MORALE = 7,
  // The skill type whose skills the help guide does not note.
  GM_EFFECT_SKILL_TYPE_UNNOTED = 8,
  GM_EFFECT_MORALE_NEUTRAL = 100,
  // Icons of a compact strip: the smaller pop-in, plain texts.
  GM_EFFECT_ICON_STYLE_COMPACT = 0x1000,
};

// The create record of a skill effect icon.
struct GmEffectSkillCreate {
  uint32_t agent;
  uint32_t skill;
};
// The create record of an upkeep icon.
struct GmEffectUpkeepCreate {
  uint32_t sourceAgent;
  const CharCliBuffSource *source;
};

// A buff timed for seconds starts blinking this long before it ends, and
// blinks again after each step: faster towards the end.
float GmEffectBlinkLead(float seconds);
float GmEffectBlinkStep(float duration, float nextBlink);

// A word of the current map's mission record; 0 outside the maps.
uint32_t GmEffectMissionWord(uint32_t word);

// The text the morale icon shows for a morale value ("-10%", "+15%").
void GmEffectFormatMorale(char16_t out[16], uint32_t morale);

// The first word of a UI message's record; 0 for none.
inline uint32_t GmEffectArg(const void *param) {
  return param ? *(const uint32_t *)param : 0;
}
// Flag preference 51 hides the icons' tooltips.
inline bool GmEffectTipsOff() {
  return GmEffectSvc().prefFlag(GM_EFFECT_PREF_NO_TIPS) != 0;
}

// ---- The icons' shared part: pop-in, tooltip placement, clicks ------------------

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
  bool Compact() const { return FrameTestStyles(m_frameId, GM_EFFECT_ICON_STYLE_COMPACT) != 0; }
  // 6 sorts the icon again; 7 has it destroyed, so nothing may follow.
  void Notify(uint32_t notifyId) { FrameNotifyParent(m_frameId, notifyId, nullptr, nullptr); }
  void PrefChanged(const void *param) {
    if (GmEffectArg(param) == GM_EFFECT_PREF_NO_TIPS)
      ApplyTip();
  }
};

// The procedure every icon class shares: its class messages first, then
// the instance's.
template <class T>
int32_t GmEffectIconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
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
