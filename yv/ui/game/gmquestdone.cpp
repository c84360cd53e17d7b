// The quest and mission complete window.
#include "yv/ui/game/gmquestdone.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlseq.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "yv/comm/commcli.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmcine.h"
#include "yv/ui/game/gmview.h"

namespace {

// Shows the end of a quest or mission as a once-played model with a notes text and a rewards text,
// and posts most of the wording to chat. GmQuestCompleteShow opens the window and hands it the
// first message; later ones arrive through the window's own subscriptions and replace what is on
// show. Model, notes and rewards each end on their own timer, and a polling timer destroys the
// window once all three are gone. The Window record hangs on the frame's parameter slot from the
// create message to the destroy message.
enum : uint32_t {
  CHILD_NOTES = 0,
  CHILD_REWARDS = 1,
  STYLE_WINDOW = 128,
  STYLE_NOTES = 0x80100,
  STYLE_REWARDS = 256,
  SORT_KEY = 6,

  TIMER_MODEL = 0,
  TIMER_NOTES = 1,
  TIMER_REWARDS = 2,
  TIMER_POLL = 3,

  CHAT_CHANNEL = 10,
  MODEL_FLAGS = 18,
  CLEAR_DEPTH = 2,

  TEXT_NO_AMOUNT = 3,
  TEXT_LINE_BREAK = 2,
  TEXT_AMOUNT_1 = 1237,
  TEXT_AMOUNT_1_2 = 61802,
  TEXT_AMOUNT_1_3 = 64899,
  TEXT_AMOUNT_ALL = 61803,
  TEXT_REWARDS_HEADING = 33631,
  TEXT_MEDAL_LINE = 33630,
  TEXT_MEDAL_CHAT = 33632,
  TEXT_PRIMARY = 1235,
  TEXT_SECONDARY = 1236,

  MISSION_WORD_KIND = 1,
  MISSION_WORD_NAME = 29,
  MISSIONS = 877,
};
constexpr float FADE_SECONDS = 1.0f;
// Counted from the creation of the text, so it includes the fade in: one second in, six at full
// opacity, then one second of fade out, about eight in all.
constexpr float TEXT_SECONDS = 7.0f;
constexpr float POLL_SECONDS = 1.0f;
constexpr float CAMERA_FOV = 1.309f;
constexpr float CAMERA_FAR = 1000.0f;
constexpr float NOTES_BELOW_BAR = 70.0f;
constexpr float REWARDS_ABOVE_BAR = 60.0f;

// Owns the model and the light. modelFile and sequence are 0 whenever no model is loaded.
struct Window {
  uint32_t frameId;
  HModel model;
  HGrLight light;
  uint32_t modelFile;
  uint32_t sequence;
};

// Serves GmQuestCompleteGetState; the window procedure itself works from the frame's parameter
// slot.
Window *s_window;  // one at a time: child 8 of the view

const GmViewServices &Svc() {
  return GmViewSvc();
}

uint32_t MissionWord(uint32_t word) {
  return Svc().missionClientWord(word);
}

// Clears the handles as well as closing them, so it can run again on a window without a model, as
// it does when the frame is destroyed after the animation has ended.
void CloseModel(Window *w) {
  if (w->model)
    HandleClose(w->model);
  if (w->light)
    HandleClose(w->light);
  w->model = nullptr;
  w->light = nullptr;
  w->modelFile = 0;
  w->sequence = 0;
}

// Replaces any model on show. The old timer goes first, or it would cut the new animation short at
// the old one's end. If the model can't be created, no timer is set and the fields stay cleared,
// so the poll doesn't wait for it.
void SetModel(Window *w, uint32_t fileId, uint32_t sequence) {
  FrameKillTimer(w->frameId, TIMER_MODEL);
  CloseModel(w);
  ASSERT_MSG(fileId, "modelFileName");
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  static const float ORIGIN[3] = {0, 0, 0};
  w->model = ModelCreate(path, ORIGIN, MODEL_FLAGS, nullptr);
  if (!w->model)
    return;
  w->modelFile = fileId;
  w->sequence = sequence;
  ModelPlaySequence(w->model, sequence, MODEL_PLAY_ONCE);
  static const uint8_t WHITE[3] = {255, 255, 255};
  w->light = GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE, 1.0f);
  if (w->light) {
    static const float DIRECTION[3] = {1, -1, 1};
    GrLightSetDirection(w->light, DIRECTION, false);
    GrLightSetAmbient(w->light, WHITE, 0.5f);
    // Stays off between frames so that it doesn't light the rest of the scene; OnDraw turns it on
    // around its own drawing.
    GrLightDisable(w->light);
  }
  uint32_t count = 0, first = 0;
  ModelFindSequence(w->model, sequence, &count, &first);
  float duration = 0.0f;
  if (count >= 1) {
    ModelSequenceInfo info = {};
    ModelGetSequenceInfo(w->model, first, &info);
    duration = std::max(info.duration, 0.0f);
  } else {
    // A model file without the sequence is outside data: show nothing
    // rather than wait for an end that never comes.
    LogMsgA(2, "quest complete: model %u has no sequence 0x%08x", fileId, sequence);
  }
  // This timer is what closes the model. Without it w->model would stay set and the poll would
  // never destroy the window.
  FrameSetTimer(w->frameId, TIMER_MODEL, duration);
}

// Returns 0 on failure, and the callers then set no fade timer. The text gets its place later, in
// OnLayout, which is why the parent's layout is invalidated here.
uint32_t CreateText(uint32_t parent, uint32_t code, uint32_t style, const char16_t *coded) {
  uint32_t child = FrameCreate(parent, style, (int32_t)code, CtlTextMlProc, (void *)coded, nullptr);
  if (!child)
    return 0;
  FrameAddClass(child, UiCtlTipProc, 0);
  FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
  FrameFadeOpacity(child, 0.0f, 1.0f, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
  FrameInvalidateLayout(parent);
  return child;
}

// Null notes just remove the old text. The old timer must die with the old text: if new notes came
// five seconds after the first ones, it would fade them after two seconds instead of seven.
void SetNotes(Window *w, const char16_t *coded) {
  FrameKillTimer(w->frameId, TIMER_NOTES);
  GmViewDestroyAllChildren(w->frameId, CHILD_NOTES);
  if (!coded)
    return;
  if (!CreateText(w->frameId, CHILD_NOTES, STYLE_NOTES, coded))
    return;
  FrameSetTimer(w->frameId, TIMER_NOTES, TEXT_SECONDS);
  CommCliDisplayCodedText(CHAT_CHANNEL, coded);
}

// The first amount decides: {0, 5, 0} gives the text without amounts. {100, 0, 5} picks
// TEXT_AMOUNT_1_3 and passes 5 as parameter 2, since that text takes two parameters. The arguments
// are pairs of parameter number and value, ended by a 0.
const char16_t *SimpleBlurb(TextWordArray *text, const GmQuestReward &r) {
  uint32_t a1 = r.amount[0], a2 = r.amount[1], a3 = r.amount[2];
  if (!a1)
    return TextEncodeIdInto(text, TEXT_NO_AMOUNT);
  if (a2 && a3)
    return TextEncodeIdArgsInto(text, TEXT_AMOUNT_ALL, 1u, a1, 2u, a2, 3u, a3, 0u);
  if (a2)
    return TextEncodeIdArgsInto(text, TEXT_AMOUNT_1_2, 1u, a1, 2u, a2, 0u);
  if (a3)
    return TextEncodeIdArgsInto(text, TEXT_AMOUNT_1_3, 1u, a1, 2u, a3, 0u);
  return TextEncodeIdArgsInto(text, TEXT_AMOUNT_1, 1u, a1, 0u);
}

// Gives text id 0 for a type outside the medal range, so the name lookup is never asked for a
// medal it doesn't have.
uint32_t MedalName(uint32_t medal) {
  return medal >= 1 && medal < CHAR_MISSION_MEDALS ? ConstCharGetMissionMedalName(medal) : 0;
}

// The type of the first reward decides how the whole list is treated: one simple reward, or a
// medal line for each entry. A count of 0 only removes the old text. With post false the rewards
// are shown but not sent to chat.
void SetRewards(Window *w, const GmQuestReward *rewards, uint32_t count, bool post) {
  FrameKillTimer(w->frameId, TIMER_REWARDS);
  GmViewDestroyAllChildren(w->frameId, CHILD_REWARDS);
  if (!count)
    return;
  ASSERT_MSG(rewards, "rewardStart");
  if (!rewards)
    return;
  TextWordArray blurb;
  bool simple = rewards[0].type == REWARD_TYPE_SIMPLE;
  if (simple) {
    // The server sends one simple reward; any more are logged, not shown.
    if (count > 1)
      LogMsgA(2, "quest complete: %u simple rewards, the first is shown", count);
    SimpleBlurb(&blurb, rewards[0]);
  } else {
    // Two medal rewards give one text of a heading and two lines, each line after a break of its
    // own.
    TextEncodeIdInto(&blurb, TEXT_REWARDS_HEADING);
    for (uint32_t i = 0; i < count; ++i) {
      const GmQuestReward &r = rewards[i];
      TextAppendId(&blurb, TEXT_LINE_BREAK);
      TextAppendIdArgs(&blurb, TEXT_MEDAL_LINE, 1u, r.amount[0], 2u, r.amount[1], 3u,
                       r.amount[2], TEXT_PARAM_CODED_FIRST, TextEncodeId(MedalName(r.type)), 0u);
    }
  }
  ASSERT_MSG(blurb.Count(), "codedRewardsBlurb.Ptr()");
  if (CreateText(w->frameId, CHILD_REWARDS, STYLE_REWARDS, blurb.Ptr()))
    FrameSetTimer(w->frameId, TIMER_REWARDS, TEXT_SECONDS);
  if (!post)
    return;
  if (simple) {
    CommCliDisplayCodedText(CHAT_CHANNEL, blurb.Ptr());
    return;
  }
  // Chat gets one message per medal reward, without the heading, so each line carries the mission
  // name itself.
  uint32_t missionName = MissionWord(MISSION_WORD_NAME);
  for (uint32_t i = 0; i < count; ++i) {
    const GmQuestReward &r = rewards[i];
    TextWordArray line;
    TextEncodeIdArgsInto(&line, TEXT_MEDAL_CHAT, 1u, r.amount[0], 2u, r.amount[1], 3u,
                         r.amount[2], TEXT_PARAM_CODED_FIRST, TextEncodeId(MedalName(r.type)),
                         TEXT_PARAM_CODED_FIRST + 1, TextEncodeId(missionName), 0u);
    CommCliDisplayCodedText(CHAT_CHANNEL, line.Ptr());
  }
}

// The model file and sequence of a medal message; false for the medal and
// kind combinations the game has no model for.
bool MedalModel(uint32_t medal, uint32_t *file, uint32_t *sequence) {
  // Keeps medal - 1 within the three entries of the tables below.
  if (medal < 1 || medal > 3)
    return false;
  static const uint32_t PARTY[3] = {0xeed59343, 0x36375250, 0x3000a470};
  static const uint32_t SOLO[3] = {0x31e4da33, 0x36375250, 0x3000a470};
  // The party mode flag goes before the mission kind, so in that mode every medal has a model
  // whatever the kind is.
  if (Svc().partyModeFlag()) {
    *file = 293044;
    *sequence = PARTY[medal - 1];
    return true;
  }
  uint32_t kind = MissionWord(MISSION_WORD_KIND);
  if (kind == 2)
    *file = 175190;
  else if (kind == 4 || kind == 5)
    *file = 229493;
  else
    return false;
  *sequence = SOLO[medal - 1];
  return true;
}

// Picks by what was gained in this completion. Returns false when neither part was gained or the
// mission kind is above 1, leaving the outputs untouched.
bool NonMedalModel(const UiMsgQuestCompleteMissionNonMedal &m, uint32_t *file,
                   uint32_t *sequence) {
  bool primary = (m.completionFlagsGained & COMPLETION_FLAG_PRIMARY) != 0;
  bool secondary = (m.completionFlagsGained & COMPLETION_FLAG_SECONDARY) != 0;
  if ((!primary && !secondary) || MissionWord(MISSION_WORD_KIND) > 1)
    return false;
  if (Svc().partyModeFlag()) {
    *file = 293044;
    *sequence = primary ? (secondary ? 0x36375250 : 0xeed59343) : 0xeffc3528;
    return true;
  }
  *file = 9179;
  // Each part looks at its own bit of flags: primary at 2, secondary at 1. With both parts gained
  // and flags 1, the primary branch finds bit 2 clear and takes 0xeed59343.
  if (primary)
    *sequence = m.flags & 2 ? 0xcb8a2e7f : 0xeed59343;
  else
    *sequence = m.flags & 1 ? 0xb23844d1 : 0xeffc3528;
  return true;
}

void OnComplete(Window *w, uint32_t msgId, const void *param) {
  if (!param)
    return;
  // Every message is read through this type for its notes and rewards, so the medal and non-medal
  // records must begin with the same fields.
  const UiMsgQuestComplete &rec = *(const UiMsgQuestComplete *)param;
  uint32_t file = 0, sequence = 0;
  bool model = true, post = true;
  switch (msgId) {
    case UI_MSG_QUEST_COMPLETE:
      // The one message whose rewards don't go to chat; its notes still do.
      file = 301094, sequence = 0x35e6ae29, post = false;
      break;
    case UI_MSG_QUEST_COMPLETE_REWARDS:
      file = 301107, sequence = 0x35e6ae29;
      break;
    case UI_MSG_QUEST_COMPLETE_OTHER:
      file = 293044, sequence = 0xd08981e2;
      break;
    case UI_MSG_QUEST_COMPLETE_MEDAL:
      model = MedalModel(((const UiMsgQuestCompleteMedal *)param)->medal, &file, &sequence);
      break;
    case UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL: {
      const auto &m = *(const UiMsgQuestCompleteMissionNonMedal *)param;
      model = NonMedalModel(m, &file, &sequence);
      break;
    }
    default:
      return;
  }
  if (model) {
    SetModel(w, file, sequence);
  } else {
    LogMsgA(2, "quest complete: no model for message 0x%08x in a mission of kind %u", msgId,
            MissionWord(MISSION_WORD_KIND));
    // The previous message's model would otherwise go on playing beside the new texts.
    FrameKillTimer(w->frameId, TIMER_MODEL);
    CloseModel(w);
  }
  // The order of these calls is the order of the chat lines: notes, then primary and secondary,
  // then rewards.
  SetNotes(w, rec.codedNotes);
  if (msgId == UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL) {
    const auto &m = *(const UiMsgQuestCompleteMissionNonMedal *)param;
    if (m.completionFlagsGained & COMPLETION_FLAG_PRIMARY)
      CommCliDisplayCodedText(CHAT_CHANNEL, TextEncodeId(TEXT_PRIMARY));
    if (m.completionFlagsGained & COMPLETION_FLAG_SECONDARY)
      CommCliDisplayCodedText(CHAT_CHANNEL, TextEncodeId(TEXT_SECONDARY));
  }
  SetRewards(w, rec.rewards, rec.rewardCount, post);
}

// The child must exist: its timer is set only after it was created and is killed before it is
// replaced. The fade destroys the child at its end, which is what the poll waits for.
void FadeOut(uint32_t frame, uint32_t code, const char *what) {
  uint32_t child = FrameGetChild(frame, (int32_t)code);
  ASSERT_MSG(child, what);
  if (child)
    FrameFadeOpacity(child, 1.0f, 0.0f, FADE_SECONDS, FRAME_FADE_DESTROY);
}

// Each case kills its timer before acting, so a timer acts once each time it is set; the poll sets
// itself again for as long as something is on show.
void OnTimer(Window *w, uint32_t timerId) {
  uint32_t frame = w->frameId;
  switch (timerId) {
    case TIMER_MODEL:
      FrameKillTimer(frame, TIMER_MODEL);
      CloseModel(w);
      break;
    case TIMER_NOTES:
      FrameKillTimer(frame, TIMER_NOTES);
      FadeOut(frame, CHILD_NOTES, "completionNotesFrameId");
      break;
    case TIMER_REWARDS:
      FrameKillTimer(frame, TIMER_REWARDS);
      FadeOut(frame, CHILD_REWARDS, "rewardsFrameId");
      break;
    case TIMER_POLL:
      FrameKillTimer(frame, TIMER_POLL);
      // Destroying the frame runs the destroy message, which deletes w, so nothing after this may
      // touch it. A text in the middle of its fade out still counts as a child and keeps the
      // window open until a later poll.
      if (!w->model && !FrameGetChild(frame, CHILD_NOTES) && !FrameGetChild(frame, CHILD_REWARDS))
        FrameDestroy(frame);
      else
        FrameSetTimer(frame, TIMER_POLL, POLL_SECONDS);
      break;
  }
}

void OnDraw(Window *w, float elapsed) {
  if (!w->model)
    return;
  FrameSetProjection(w->frameId, CAMERA_FOV, CAMERA_FAR, GR_PERSPECTIVE_VERTICAL);
  // Pairs with the pop at the end. The only early return comes before this line, so the view
  // transform is always restored.
  GrTransformPush(GR_TRANSFORM_VIEW);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  static const float EYE[3] = {0, 250, -35}, TARGET[3] = {0, 0, 0}, UP[3] = {0, 0, -1};
  GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, TARGET, UP);
  HGrDevice device = FrameSystemGetDevice();
  // Depth left by what was drawn earlier could hide parts of the model.
  GrDeviceClear(device, CLEAR_DEPTH, nullptr);
  if (w->light)
    GrLightEnable(w->light);
  // The view direction is the eye negated and normalised, which holds only while TARGET is the
  // origin. The length is about 252.4, giving roughly (0, -0.99, 0.14).
  float length = sqrtf(EYE[0] * EYE[0] + EYE[1] * EYE[1] + EYE[2] * EYE[2]);
  const float direction[3] = {-EYE[0] / length, -EYE[1] / length, -EYE[2] / length};
  ModelRenderList models(16);
  ModelViewPush();
  ModelViewSet(EYE, direction);
  ModelRender(w->model, elapsed, &models, 0);
  ModelViewPop();
  if (models.Count()) {
    GrModelsSetView(models.Count(), models.Ptr());
    // The haze is set to nothing for this draw only, so the scene's haze doesn't tint the model;
    // the pop brings it back.
    GrDevicePushHaze(device);
    static const uint32_t NO_HAZE = 0;
    GrDeviceSetHaze(device, &NO_HAZE, 0.0f, 0.0f);
    GrDeviceSetHazeHeight(device, 0.0f, 0.0f);
    GrDeviceDrawModels(device, models.Count(), models.Ptr(), 0);
    GrDevicePopHaze(device);
  }
  if (w->light)
    GrLightDisable(w->light);
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void PlaceChild(uint32_t child, float width, float height, bool top, float bar) {
  FramePoint size = {};
  FrameMeasure(&size, child, FramePoint{width, height});
  // y is the lower edge and grows upwards. With height 600, bar 50 and a text 40 high, notes land
  // at 600 - 50 - 70 - 40 = 440 and rewards at 50 + 60 = 110.
  float y = top ? height - bar - NOTES_BELOW_BAR - size.y : bar + REWARDS_ABOVE_BAR;
  FrameSetRect(child, FramePoint{(width - size.x) / 2, y}, size);
}

void OnLayout(Window *w, const FrameLayoutRec *rec) {
  float width = rec->clientWidth, height = rec->clientHeight;
  // The offsets start at the inner edge of the cinematic bars, so the texts stay clear of them at
  // any window size.
  float bar = GmCinematicBarHeight(width, height);
  if (uint32_t notes = FrameGetChild(w->frameId, CHILD_NOTES))
    PlaceChild(notes, width, height, true, bar);
  if (uint32_t rewards = FrameGetChild(w->frameId, CHILD_REWARDS))
    PlaceChild(rewards, width, height, false, bar);
}

}  // namespace

int32_t GmQuestCompleteProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(!*hdr->param, "!*hdr.param");
    // Owned by the frame through its parameter slot; the destroy message deletes it and clears the
    // slot.
    Window *w = new Window{frame, nullptr, nullptr, 0, 0};
    *hdr->param = w;
    s_window = w;
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFF);
    // The model draws from the render message, which the frame system sends
    // only to frames with this style.
    FrameGetRecord(frame)->style |= FRAME_STYLE_RENDER_MSG;
    for (uint32_t msg : {UI_MSG_QUEST_COMPLETE, UI_MSG_QUEST_COMPLETE_REWARDS,
                         UI_MSG_QUEST_COMPLETE_MEDAL, UI_MSG_QUEST_COMPLETE_MISSION_NON_MEDAL,
                         UI_MSG_QUEST_COMPLETE_OTHER})
      FrameRegisterMessage(frame, msg);
    FrameRegisterMessage(frame, FRAME_MSG_RENDER_CUSTOM);
    // The first check comes a second after creation. GmQuestCompleteShow sends its message right
    // after creating the window, so there is normally something on show by then.
    FrameSetTimer(frame, TIMER_POLL, POLL_SECONDS);
    return FrameDefProc(hdr, param, extra);
  }
  // Without a record, as after the destroy message has cleared the slot, everything goes to the
  // default procedure.
  Window *w = hdr->param ? (Window *)*hdr->param : nullptr;
  if (!w)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The handles must be closed before the record that holds them is deleted.
      CloseModel(w);
      if (s_window == w)
        s_window = nullptr;
      delete w;
      *hdr->param = nullptr;
      break;
    case FRAME_MSG_RENDER_CUSTOM:
      OnDraw(w, param ? ((const FrameRenderRec *)param)->seconds : 0.0f);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        OnLayout(w, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_TIMER:
      if (param)
        OnTimer(w, ((const FrameTimerMsg *)param)->timerId);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
    case FRAME_MSG_NOTIFY:
      // A text decoded: measure and place it again.
      FrameInvalidateLayout(frame);
      break;
    default:
      // Relies on the completion ids lying between these two. An id in the range that OnComplete
      // doesn't know is taken but changes nothing.
      if (hdr->msgId >= UI_MSG_QUEST_COMPLETE && hdr->msgId <= UI_MSG_QUEST_COMPLETE_OTHER) {
        OnComplete(w, hdr->msgId, param);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void GmQuestCompleteShow(uint32_t view, uint32_t msgId, const void *record) {
  // An open window is subscribed and has the message already.
  if (FrameGetChild(view, CONTROL_QUEST_COMPLETE))
    return;
  uint32_t window = FrameCreate(view, STYLE_WINDOW, CONTROL_QUEST_COMPLETE, GmQuestCompleteProc,
                                nullptr, nullptr);
  if (!window)
    return;
  FrameSetZOrder(window, SORT_KEY);
  // The new window subscribed too late to receive the message that caused it, so it is handed over
  // directly.
  FrameSendMessage(window, msgId, (void *)record, nullptr);
}

// All zero without a window. Once the animation ends the file, sequence and light are cleared too,
// even while texts are still showing.
GmQuestCompleteState GmQuestCompleteGetState() {
  if (!s_window)
    return {};
  return {s_window->modelFile, s_window->sequence, s_window->light != nullptr};
}
