// The pre-game scene: its frame procedure, its camera and its character
// slots.
#include "yv/ui/uipregame.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/model/mdlmat.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postprocmanager.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/programmer/programmer.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsbase.h"
#include "yv/composite/cpscomponent.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/download/download.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/char/charselect.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uigame.h"
#include "yv/ui/uipregame_internal.h"
#include "yv/ui/uistate.h"

namespace {

constexpr float PI = 3.14159265f;
// Angles are in radians: the wide field of view is 75 degrees, the close one 50. The pitch limits
// below are about -14 and 54 degrees.
constexpr float FOV_WIDE = 1.3089970f;
constexpr float FOV_CLOSE = 0.8726647f;
constexpr float PITCH_LIST = 0.0190058f;
constexpr float LOOK_RADIANS_PER_UNIT = 0.0013962634f;
constexpr float PITCH_MIN = -0.24504423f;
constexpr float PITCH_MAX = 0.9424779f;
constexpr float ZOOM_MIN = 85, ZOOM_MAX = 250;
constexpr float FADE_SECONDS = 0.25f;
constexpr float SCENE_BLOOM = 0.5f;
constexpr uint32_t UI_PREGAME_RANDOM_DYE = 0;

enum : uint32_t {
  TIMER_DEFERRED = 1,
  TIMER_MUSIC = 2,
  FILE_MUSIC = 134812,
  FILE_AMBIENCE = 96693,
  SOUND_STOP_FADE_MS = 500,
  UI_MSG_TRAVEL_CANCEL = 0x10000171,
  PROFESSION_HIGH = 14,
  PROFESSION_EXTRA_A = 17,
  PROFESSION_EXTRA_B = 19,
  APPEARANCE_RACE = 4,
  APPEARANCE_RACES = 3,
};

// Indexed by cameraMode: which movements the user controls. Mode 0 allows none, as the scene turns
// by itself there; mode 1 allows only yaw. The order must match the cases of PregameSetCameraMode.
const uint32_t CAM_MODE_FLAGS[PREGAME_CAMERA_MODES] = {
    0, PREGAME_CAM_YAW, PREGAME_CAM_PITCH | PREGAME_CAM_YAW | PREGAME_CAM_ZOOM,
    PREGAME_CAM_PITCH | PREGAME_CAM_YAW | PREGAME_CAM_ZOOM};

// The only scene. Frame creation sets it and asserts that none exists; frame destruction clears
// it.
PregameScene *s_scene;

// ---- Seams -------------------------------------------------------------------

void DefaultRequestFiles(uint32_t count, const uint32_t *fileIds, uint32_t flags) {
  DnRequestFiles(count, fileIds, flags);
}

bool DefaultFileInArchive(uint32_t fileId) {
  // Opening the file is the test for its presence, so the handle is closed at once.
  HFile file = FileOpenId(fileId, FILE_OPEN_READ, nullptr);
  if (!file)
    return false;
  HandleClose(file);
  return true;
}

// The flags are ignored here; a replaced host receives them.
void DefaultPlaySound(uint32_t fileId, uint32_t) {
  UiPlaySoundFile(fileId);
}

// An id the composite table lacks answers 20, above every real field.
uint32_t DefaultCompositeProfession(uint32_t compositeId) {
  const CompositeItem *item = CompositeFindItem(compositeId);
  return item ? CompositeItemProfession(*item) : 20;
}

void DefaultRunPendingComposites() {
  CompositeUpdatePending();
}

// chooserProc and downloadStatusProc are null by default, so their users test them before creating
// a frame.
constexpr PregameHost DEFAULT_HOST = {
    nullptr,           nullptr, DefaultRequestFiles, DefaultFileInArchive, DefaultPlaySound,
    DefaultCompositeProfession, DefaultRunPendingComposites};
PregameHost s_host = DEFAULT_HOST;

// ---- Small helpers -------------------------------------------------------------

float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Corrects by one turn at most, so the input must lie within 3 PI of zero. 3.2 becomes about
// -3.083.
float WrapAngle(float a) {
  if (a > PI)
    a -= 2 * PI;
  if (a < -PI)
    a += 2 * PI;
  return a;
}

// Setting both values leaves the spring nothing to catch up with. If only current were set, the
// next steps would pull the camera back to the old target.
void SetNow(SmoothDamp *d, float v) {
  d->current = d->target = v;
}

void Normalize(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector is left as it is, which avoids a division by zero.
  if (len > 0)
    for (int i = 0; i < 3; ++i)
      v[i] /= len;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The camera from given values of the springs.
void CameraFrom(const PregameScene *s, float pitch, float yaw, float distance,
                const float offset[2], float eye[3], float lookAt[3]) {
  // World z grows downwards, so subtracting offset[1] raises the point looked at, and a positive
  // pitch raises the eye. With yaw and pitch 0, distance 100 and offset (-50, 75), the camera
  // looks at the spot plus (0, -50, -75) from the spot plus (0, 50, -75).
  lookAt[0] = s->spotPos[0] + offset[0] * std::sin(yaw);
  lookAt[1] = s->spotPos[1] + offset[0] * std::cos(yaw);
  lookAt[2] = s->spotPos[2] - offset[1];
  eye[0] = lookAt[0] + distance * std::cos(pitch) * std::sin(yaw);
  eye[1] = lookAt[1] + distance * std::cos(pitch) * std::cos(yaw);
  eye[2] = lookAt[2] - distance * std::sin(pitch);
}

// Camera axes looking from eye at target with world up (0, 0, -1).
void ViewAxes(const float eye[3], const float target[3], float forward[3], float up[3]) {
  for (int i = 0; i < 3; ++i)
    forward[i] = target[i] - eye[i];
  Normalize(forward);
  const float worldUp[3] = {0, 0, -1};
  float right[3];
  Cross(forward, worldUp, right);
  Normalize(right);
  Cross(right, forward, up);
  Normalize(up);
}

// A frame on its way out can still be found by its code. Treating it as absent keeps messages and
// focus changes from reaching it, and keeps State from reporting it.
uint32_t Child(const PregameScene *s, int32_t code) {
  uint32_t child = FrameGetChild(s->frame, code);
  return child && !FrameIsDestroying(child) ? child : 0;
}

// The order matters because several children exist at once: the hidden list stays alive behind the
// chooser, and the faded login frame behind the list. The latest screen is therefore tested first.
uint32_t State(const PregameScene *s) {
  if (Child(s, PREGAME_CHILD_CHOOSER))
    return PREGAME_STATE_CHOOSER;
  if (Child(s, PREGAME_CHILD_SELECT))
    return PREGAME_STATE_CHAR_LIST;
  if (Child(s, PREGAME_CHILD_LOGIN))
    return PREGAME_STATE_LOGIN;
  return PREGAME_STATE_NONE;
}

// PREGAME_NONE is the largest unsigned value and so fails the range test: callers may pass it and
// get null, as they do for an empty slot.
UiCharModel *SlotModel(const PregameScene *s, uint32_t slot) {
  return slot < s->charSlots.Count() ? s->charSlots.Ptr()[slot].model : nullptr;
}

// The focused character comes first, then the one being created. The result can still be
// PREGAME_NONE, which SlotModel accepts.
uint32_t ShownSlot(const PregameScene *s) {
  return s->focusedSlot != PREGAME_NONE ? s->focusedSlot : s->charCreation;
}

void DropDeferred(PregameScene *s, uint32_t slot) {
  // Runs from the end, so a deletion does not shift the entries still to be visited.
  for (uint32_t i = s->deferred.Count(); i-- > 0;) {
    if (s->deferred[i]->slot == slot) {
      PregameDeferredEquip *entry = s->deferred[i];
      // Entries are built by placement new in a MEM_ALLOC block, so the destructor and MemFree are
      // separate steps.
      entry->~PregameDeferredEquip();
      MemFree(entry);
      s->deferred.DeleteOrdered(i);
    }
  }
  // An armed timer must not find the list empty.
  if (!s->deferred.Count())
    FrameKillTimer(s->frame, TIMER_DEFERRED);
}

// Leaves the timer alone: Logout kills it first, and OnDeferredTimer accepts an empty list.
void FreeDeferred(PregameScene *s) {
  for (uint32_t i = 0; i < s->deferred.Count(); ++i) {
    s->deferred[i]->~PregameDeferredEquip();
    MemFree(s->deferred[i]);
  }
  s->deferred.Clear();
}

// Empties the slot but keeps it in the array, because focusedSlot, createSlot, charCreation and
// the deferred entries all refer to slots by index. Deferred equipment goes too, since its timer
// asserts that the slot has a model.
void ReleaseSlot(PregameScene *s, uint32_t slot) {
  PregameCharSlot &c = s->charSlots[slot];
  if (c.model)
    c.model->Release();
  // A zeroed slot counts as empty everywhere: the model is null, a second release does nothing,
  // and FindSlot passes over the empty name.
  memset(&c, 0, sizeof(c));
  DropDeferred(s, slot);
}

void ReleaseAllSlots(PregameScene *s) {
  for (uint32_t i = 0; i < s->charSlots.Count(); ++i)
    ReleaseSlot(s, i);
  s->charSlots.Clear();
}

// A slot with an empty name never matches, so neither empty slots nor the character being created
// can be found by name.
uint32_t FindSlot(const PregameScene *s, const char16_t *name) {
  if (!name)
    return PREGAME_NONE;
  for (uint32_t i = 0; i < s->charSlots.Count(); ++i)
    if (s->charSlots.Ptr()[i].name[0] && !StrCmp(s->charSlots.Ptr()[i].name, name))
      return i;
  return PREGAME_NONE;
}

void PlaceHeadMarker(PregameScene *s, UiCharModel *model) {
  PregameDrawPlaceMarker(s, model);
}

// ---- Equipment -----------------------------------------------------------------

bool FilesPresent(const UiCharSummary &summary, bool request) {
  // True only if every file of the items is in the archive; a summary without items is complete at
  // once. With request set, the whole list is asked for first. The timer passes false and so
  // merely checks again.
  TArray<uint32_t> ids, files;
  for (uint32_t i = 0; i < summary.items.Count(); ++i)
    ids.Add(summary.items.Ptr()[i].compositeId);
  if (ids.Count())
    CompositeGetFiles(ids.Count(), ids.Ptr(), &files);
  if (request && files.Count())
    s_host.requestFiles(files.Count(), files.Ptr(), 16);
  for (uint32_t i = 0; i < files.Count(); ++i)
    if (!s_host.fileInArchive(files.Ptr()[i]))
      return false;
  return true;
}

void GiveItems(UiCharModel *model, const UiCharSummary &summary, bool filterExtra) {
  for (uint32_t i = 0; i < summary.items.Count(); ++i) {
    const UiCharSummaryItem &item = summary.items.Ptr()[i];
    // Items below PROFESSION_HIGH are left out. An id unknown to the composite table answers 20 by
    // default and is therefore still given to the model.
    uint32_t profession = s_host.compositeProfession(item.compositeId);
    if (filterExtra && !summary.extraItemsVisible &&
        (profession == PROFESSION_EXTRA_A || profession == PROFESSION_EXTRA_B))
      continue;
    if (profession >= PROFESSION_HIGH)
      model->SetItem(item.compositeId, item.color, item.flags);
  }
}

// Equips at once if all files are present. Otherwise the items are stored in a deferred entry, the
// figure is dressed in starter clothes, and OnDeferredTimer finishes the work.
void EquipSlot(PregameScene *s, uint32_t slot, const UiCharSummary &summary) {
  UiCharModel *model = SlotModel(s, slot);
  if (FilesPresent(summary, true)) {
    GiveItems(model, summary, true);
    return;
  }
  // All entries share one timer, so only the first entry starts it.
  if (!s->deferred.Count())
    FrameSetTimer(s->frame, TIMER_DEFERRED, 1.0f);
  void *block = MEM_ALLOC(sizeof(PregameDeferredEquip), 0);
  PregameDeferredEquip *entry = new (block) PregameDeferredEquip;
  entry->slot = slot;
  entry->summary.appearance = summary.appearance;
  entry->summary.chapter = summary.chapter;
  entry->summary.extraItemsVisible = summary.extraItemsVisible;
  // The entry needs its own copy of the items: AddSlot's summary is a local variable and is gone
  // when the timer fires.
  entry->summary.items.Append(summary.items.Ptr(), summary.items.Count());
  s->deferred.Add(entry);
  // Until the real items arrive the character wears its chapter's starter
  // clothes; a dye outside the basic ones asks for a random basic dye.
  uint32_t chapter = summary.chapter;
  // Chapter 0 means none is recorded: the profession in the appearance supplies it, and if that
  // also yields 0, chapter 1 is used.
  if (!chapter)
    chapter = ConstCharGetProfessionChapter(
        CharDataAppearanceDecodeSlot(CHAR_APPEARANCE_PROFESSION, summary.appearance));
  model->DressStarter(chapter ? chapter : 1, UI_PREGAME_RANDOM_DYE);
}

// Polls for the files of waiting characters. An entry still lacking a file is passed over, so one
// character's slow download does not hold up the others.
void OnDeferredTimer(PregameScene *s) {
  // A timer that outlived its list does nothing.
  if (!s->deferred.Count())
    return;
  for (uint32_t i = s->deferred.Count(); i-- > 0;) {
    PregameDeferredEquip *entry = s->deferred[i];
    if (!FilesPresent(entry->summary, false))
      continue;
    UiCharModel *model = SlotModel(s, entry->slot);
    ASSERT_MSG(model, "charModel");
    // The starter clothes have to come off before the real items go on.
    model->ClearItems();
    GiveItems(model, entry->summary, false);
    entry->~PregameDeferredEquip();
    MemFree(entry);
    s->deferred.DeleteOrdered(i);
  }
  // Checks again in a second for as long as an entry waits.
  if (s->deferred.Count())
    FrameSetTimer(s->frame, TIMER_DEFERRED, 1.0f);
}

// Create starts this timer with no delay, so music already in the archive starts right away;
// otherwise the archive is checked every second until the file is there.
void OnMusicTimer(PregameScene *s) {
  if (s_host.fileInArchive(FILE_MUSIC))
    s_host.playSound(FILE_MUSIC, 0x43);
  else
    FrameSetTimer(s->frame, TIMER_MUSIC, 1.0f);
}

// ---- Screens ----------------------------------------------------------------------

void BindKeys(PregameScene *s) {
  for (uint32_t key = 28; key <= 31; ++key)
    FrameRegisterKey(s->frame, key, 4);
}

// Pitch, distance and yaw are set only when coming from the wide view. From another mode the angle
// and zoom the user chose are kept.
void CharListCamera(PregameScene *s) {
  s->fov.target = FOV_WIDE;
  if (s->cameraMode == 0) {
    s->pitch.target = PITCH_LIST;
    s->distance.target = 100;
    s->yaw.target = 0;
  }
  // Must precede the fit, which frames the figure differently in each mode.
  s->cameraMode = 3;
  PregameFitCamera(s, true);
}

// Yaw gets no target, because OnTick keeps turning it while mode 0 lasts.
void WideCamera(PregameScene *s) {
  s->pitch.target = 0;
  s->distance.target = 100;
  s->fov.target = FOV_WIDE;
  s->cameraMode = 0;
  PregameFitCamera(s, true);
}

void EnterCharList(PregameScene *s) {
  FrameBroadcastMessage(UI_MSG_PREGAME_CHAR_LIST, nullptr, nullptr);
  BindKeys(s);
  FrameCreate(s->frame, 0x80, PREGAME_CHILD_SELECT, CharSelectProc, nullptr, nullptr);
  CharListCamera(s);
}

// Closes the chooser and brings back the list that was only hidden, asking it which slot the
// creation belonged to. If there is no list, only the chooser goes and the keys are bound again.
void LeaveCreation(PregameScene *s) {
  if (uint32_t chooser = Child(s, PREGAME_CHILD_CHOOSER))
    FrameDestroy(chooser);
  BindKeys(s);
  if (uint32_t select = Child(s, PREGAME_CHILD_SELECT)) {
    uint32_t slot = PREGAME_NONE;
    FrameSendMessage(select, CHAR_SELECT_MSG_GET_CREATE_SLOT, nullptr, &slot);
    // Set before CharListCamera, because the fit measures the shown slot.
    s->focusedSlot = slot;
    if (UiCharModel *model = SlotModel(s, slot))
      model->MakeControlled();
    FrameShow(select, true);
    FrameEnable(select, true);
    CharListCamera(s);
  }
}

void CreateLogin(PregameScene *s, uint32_t style) {
  // The frame faded out at the last login is still there: one login frame.
  if (uint32_t old = Child(s, PREGAME_CHILD_LOGIN))
    FrameDestroy(old);
  FrameCreate(s->frame, style, PREGAME_CHILD_LOGIN, ActFrLoginProc, nullptr, nullptr);
}

// Takes the scene from the list back to login. The deferred timer, its entries and the list go
// before the slots they refer to are released; then the session is closed, and a new login frame
// appears under the wide camera.
void Logout(PregameScene *s, bool flag) {
  FrameKillTimer(s->frame, TIMER_DEFERRED);
  FreeDeferred(s);
  FrameUnregisterAllKeys(s->frame);
  if (uint32_t select = Child(s, PREGAME_CHILD_SELECT))
    FrameDestroy(select);
  if (s->focusedSlot != PREGAME_NONE) {
    s->focusedSlot = PREGAME_NONE;
    PregameFitCamera(s, false);
  }
  s->charCreation = PREGAME_NONE;
  ReleaseAllSlots(s);
  UiShell().chatClear();
  UiShell().gcLogout();
  CreateLogin(s, flag ? 0x81 : 0x80);
  WideCamera(s);
  FrameBroadcastMessage(UI_MSG_PREGAME_LOGIN_VIEW, nullptr, nullptr);
}

// tell passes the new focus on to the list. The list's own report of a selection comes in with
// tell false, so it is not echoed back.
void FocusSlot(PregameScene *s, uint32_t index, bool tell) {
  ASSERT_MSG(index == PREGAME_NONE || index < s->charSlots.Count(),
             "index == (unsigned)-1 || index < m_charSlots.Count()");
  if (index == s->focusedSlot)
    return;
  s->focusedSlot = index;
  if (UiCharModel *model = SlotModel(s, index))
    PlaceHeadMarker(s, model);
  PregameFitCamera(s, false);
  if (tell && index != PREGAME_NONE)
    FrameSendMessage(Child(s, PREGAME_CHILD_SELECT), CHAR_SELECT_MSG_SELECT,
                     s->charSlots[index].name, nullptr);
}

// Adds one slot for a card of the list and dresses its figure. The list's card numbers are used as
// indices into charSlots, so the order of these calls matters.
void AddSlot(PregameScene *s, const CharSelectorAdd *add) {
  PregameCharSlot slot = {};
  if (!add || !add->info || !add->model) {
    // A card without a character still takes a slot, so that later cards keep matching indices.
    s->charSlots.Add(slot);
    return;
  }
  slot.model = add->model;
  // This is the slot's own reference; ReleaseSlot gives it back.
  slot.model->AddRef();
  StrCopy(slot.name, add->info->name, 20);
  // The slot must be in the array before EquipSlot runs, which finds the model by index.
  uint32_t index = s->charSlots.Add(slot);
  UiCharModel *model = slot.model;
  model->SetPlace(s->spotPos, s->spotDir);
  const uint32_t idle = UI_CHAR_MODEL_IDLE_SEQUENCE;
  model->SetSequences(1, 1, &idle);
  model->RequestRandomStart();
  UiCharSummary summary;
  // A summary longer than the limit is decoded as zero bytes. A failed decode is only logged; the
  // slot stays in place.
  uint32_t bytes = add->info->bytes <= GC_SUMMARY_DATA_BYTES ? add->info->bytes : 0;
  if (!UiCharSummaryDecode(&summary, bytes, add->info->data, nullptr))
    LogMsg(2,
           u"Character summary invalid for '%s'.  Please log in with this character to correct "
           u"the problem.",
           slot.name);
  // A race the client does not know shows the plain appearance.
  bool known = CharCliAppearanceGetSlot(APPEARANCE_RACE, summary.appearance) < APPEARANCE_RACES;
  model->SetAppearance(known ? summary.appearance : 0);
  EquipSlot(s, index, summary);
}

// Hides the open screens and puts a new figure into a slot. It needs the createSlot remembered
// from the list's create request and does nothing without it. A repeated call keeps the figure
// already made.
void PrepareCreationSlot(PregameScene *s) {
  if (s->createSlot == PREGAME_NONE)
    return;
  for (int32_t code : {PREGAME_CHILD_CHOOSER, PREGAME_CHILD_SELECT}) {
    if (uint32_t child = Child(s, code)) {
      FrameEnable(child, false);
      FrameShow(child, false);
    }
  }
  if (s->charCreation == PREGAME_NONE) {
    ASSERT_MSG(s->createSlot < s->charSlots.Count(), "m_createSlot < m_charSlots.Count()");
    uint32_t slot = s->createSlot;
    // If the card's slot is taken, the first empty one serves instead: with slots taken, empty,
    // taken and createSlot 0, the figure goes into slot 1. At least one slot must be empty.
    if (s->charSlots[slot].model) {
      slot = PREGAME_NONE;
      for (uint32_t i = 0; i < s->charSlots.Count(); ++i) {
        if (!s->charSlots[i].model) {
          slot = i;
          break;
        }
      }
    }
    ASSERT_MSG(slot != PREGAME_NONE, "m_charCreation != (unsigned)-1");
    s->charCreation = slot;
    UiCharModel *model = UiCharModelCreate();
    model->AddRef();
    model->MakeControlled();
    model->SetPlace(s->spotPos, s->spotDir);
    const uint32_t idle = UI_CHAR_MODEL_IDLE_SEQUENCE;
    model->SetSequences(1, 1, &idle);
    model->RequestRandomStart();
    s->charSlots[slot].model = model;
    s->charSlots[slot].name[0] = 0;
  }
  // With no focus, ShownSlot falls back to charCreation, so the camera fit and the tick measure
  // the new figure.
  s->focusedSlot = PREGAME_NONE;
}

// What the shell expects of a play: the record it enters the game with.
void NotifyPlay(PregameScene *s, const CharPlayRecord *play) {
  // The record is a local passed by address, so a receiver must copy whatever it needs after the
  // call returns.
  UiCharacterRecord record = {};
  memcpy(record.guid, play->characterId, sizeof(record.guid));
  record.name = play->characterName;
  record.mapId = 877;
  record.friendStatus = play->statusOverride;
  record.summary = play->summary;
  record.summaryBytes = play->summaryBytes;
  FrameNotifyParent(s->frame, PREGAME_NOTIFY_PLAY, &record, nullptr);
}

void NotifyLoggedIn(PregameScene *s, const LoginFrameLoggedIn *in) {
  // The parent is told of a login even when there is no result block; it then gets null and has to
  // allow for that.
  if (!in || !in->loginResult) {
    FrameNotifyParent(s->frame, PREGAME_NOTIFY_LOGGED_IN, nullptr, nullptr);
    return;
  }
  const uint8_t *block = in->loginResult;
  char16_t name[GC_ACCOUNT_CHARS];
  // Copying the bytes out avoids reading 16-bit characters at an offset that may be misaligned.
  // The last character is forced to zero, so a name that fills the whole field still ends.
  memcpy(name, block + LOGIN_RESULT_ACCOUNT, sizeof(name));
  name[GC_ACCOUNT_CHARS - 1] = 0;
  UiLoginResult result = {};
  memcpy(result.accountKey, block + GC_LOGIN_ACCOUNT_ID, sizeof(result.accountKey));
  result.name = name;
  memcpy(result.accountWords, block + GC_LOGIN_PORTAL_STATUS, sizeof(result.accountWords));
  FrameNotifyParent(s->frame, PREGAME_NOTIFY_LOGGED_IN, &result, nullptr);
}

// Ids are read per child: 6 from the login frame reports a login, while 6 from the chooser leaves
// creation.
void OnChildNotify(PregameScene *s, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case PREGAME_CHILD_LOGIN:
      if (n->notifyId == 6)
        NotifyLoggedIn(s, (const LoginFrameLoggedIn *)n->a);
      else if (n->notifyId == 7)
        FrameNotifyParent(s->frame, PREGAME_NOTIFY_CREATE_ACCOUNT, n->a, nullptr);
      else if (n->notifyId == 8)
        FrameNotifyParent(s->frame, PREGAME_NOTIFY_EDIT_ACCOUNT_LOGIN, nullptr, nullptr);
      break;
    case PREGAME_CHILD_SELECT:
      switch (n->notifyId) {
        case CHAR_SELECT_NOTIFY_EDIT_ACCOUNT:
          FrameNotifyParent(s->frame, PREGAME_NOTIFY_EDIT_ACCOUNT, nullptr, nullptr);
          break;
        case CHAR_SELECT_NOTIFY_ADD_SLOT:
          AddSlot(s, (const CharSelectorAdd *)n->a);
          break;
        case CHAR_SELECT_NOTIFY_CREATE: {
          // The card number is carried in the pointer value itself; there is nothing to
          // dereference.
          uint32_t card = (uint32_t)(uintptr_t)n->a;
          ASSERT_MSG(card < s->charSlots.Count(), "slot < m_charSlots.Count()");
          // Kept for PrepareCreationSlot, which runs on a later message.
          s->createSlot = card;
          // Without a chooser installed there is no creation to go on to:
          // the list stays up rather than leave an empty screen.
          if (!s_host.chooserProc)
            break;
          uint32_t select = Child(s, PREGAME_CHILD_SELECT);
          // The list is hidden rather than destroyed, because LeaveCreation shows it again and
          // asks it for the slot.
          FrameEnable(select, false);
          FrameShow(select, false);
          FrameCreate(s->frame, 0x80, PREGAME_CHILD_CHOOSER, s_host.chooserProc, nullptr, nullptr);
          WideCamera(s);
          s->focusedSlot = PREGAME_NONE;
          break;
        }
        case CHAR_SELECT_NOTIFY_CLEAR_SLOTS:
          ReleaseAllSlots(s);
          break;
        case CHAR_SELECT_NOTIFY_REMOVE_SLOT: {
          uint32_t slot = FindSlot(s, (const char16_t *)n->a);
          if (slot == PREGAME_NONE)
            break;
          if (s->focusedSlot == slot)
            s->focusedSlot = PREGAME_NONE;
          // The slot is emptied in place, so the characters after it keep their indices.
          ReleaseSlot(s, slot);
          break;
        }
        case CHAR_SELECT_NOTIFY_LOGOUT:
          Logout(s, false);
          break;
        case CHAR_SELECT_NOTIFY_STORE:
          // The store opens only from here: the shell makes it.
          FrameNotifyParent(s->frame, PREGAME_NOTIFY_STORE, n->a, nullptr);
          break;
        case CHAR_SELECT_NOTIFY_PLAY:
          NotifyPlay(s, (const CharPlayRecord *)n->a);
          break;
        case CHAR_SELECT_NOTIFY_RENAMED: {
          const CharSelectorRename *rename = (const CharSelectorRename *)n->a;
          // The slot is matched by the old name, so later requests with the new name find it only
          // after this copy.
          uint32_t slot = FindSlot(s, rename->oldName);
          if (slot != PREGAME_NONE)
            StrCopy(s->charSlots[slot].name, rename->newName, 20);
          break;
        }
        case CHAR_SELECT_NOTIFY_SELECTED:
          FocusSlot(s, FindSlot(s, (const char16_t *)n->a), false);
          break;
      }
      break;
    case PREGAME_CHILD_CHOOSER:
      if (n->notifyId == 6)
        LeaveCreation(s);
      else if (n->notifyId == 7)
        FrameNotifyParent(s->frame, PREGAME_NOTIFY_CHAR_TYPE, n->a, nullptr);
      break;
  }
}

void OnTick(PregameScene *s, float dt) {
  if (UiCharModel *model = SlotModel(s, ShownSlot(s))) {
    float extremes[2], current = 0;
    model->Measure(extremes, &current);
    // Outside mode 0 the fit stores the measured height, so a change from 70 to 72 refits once,
    // while differences of up to 1 are ignored.
    if (std::fabs(current - s->heightNow) > 1) {
      PlaceHeadMarker(s, model);
      PregameFitCamera(s, true);
    }
  }
  if (s->cameraMode == 0) {
    // The wide view turns by 0.01 radians per unit of dt, a full circle in about 628 units.
    // Wrapping at PI keeps the angle small, and SetNow keeps the yaw spring from working against
    // the turn.
    float yaw = s->yaw.current + dt * 0.01f;
    if (yaw > PI)
      yaw -= 2 * PI;
    SetNow(&s->yaw, yaw);
  }
  PregameDrawTickLights(s);
  // Follows the fit above, so targets changed in this tick take effect in this tick.
  PregameStepCamera(s, dt);
  s_host.runPendingComposites();
  // The scene owns the model clock outside a game: a figure whose textures
  // came late fades in by it, and without it stays invisible.
  ModelTick(dt);
  PostProcSetBloom(SCENE_BLOOM, true);
  PostProcUpdate(dt);
  for (uint32_t i = 0; i < s->charSlots.Count(); ++i) {
    if (UiCharModel *model = s->charSlots[i].model) {
      model->UpdateHighlight();
      model->Advance(dt, nullptr);
    }
  }
}

void OnRender(PregameScene *s, float dt) {
  s->windTime += dt;
  // Only a focused character is handed over; the figure being created counts once
  // PREGAME_MSG_FOCUS_CREATION has focused it.
  PregameDrawRender(s, dt, SlotModel(s, s->focusedSlot));
}

// The argument is only tested for null: with one the scene opens at login, without one at the
// character list.
void Create(PregameScene *s, void *loginArgument) {
  UiShell().sndStopAll(SOUND_STOP_FADE_MS);
  FrameRegisterMessage(s->frame, FRAME_MSG_RENDER);
  FrameRegisterMessage(s->frame, FRAME_MSG_RENDER_CUSTOM);
  FrameSetMouseFlags(s->frame, 0x26, 0);
  PregameDrawCreate(s);
  PostProcReset();
  PostProcSetBloom(SCENE_BLOOM, true);
  if (loginArgument)
    CreateLogin(s, 0x80);
  else
    EnterCharList(s);
  if (s_host.downloadStatusProc) {
    uint32_t status = FrameCreate(s->frame, 0, PREGAME_CHILD_DOWNLOAD, s_host.downloadStatusProc,
                                  nullptr, u"DnStat");
    FrameSetZOrder(status, 1);
  }
  FrameSetFormName(s->frame, u"UiPregame");
  const uint32_t music = FILE_MUSIC;
  // The music may still have to be downloaded, so it is requested here and left to TIMER_MUSIC;
  // the ambience is played directly.
  s_host.requestFiles(1, &music, 0x11);
  s_host.playSound(FILE_AMBIENCE, 0x41);
  FrameSetTimer(s->frame, TIMER_MUSIC, 0);
  FrameRegisterMessage(s->frame, UI_MSG_TRAVEL_CANCEL);
  FrameRegisterMessage(s->frame, UI_MSG_LEAVE_GAME);
}

// The state is asked for by broadcast; if nothing answers, it remains UI_STATE_NONE.
uint32_t UiStateNow() {
  uint32_t state = UI_STATE_NONE;
  FrameBroadcastMessage(UI_MSG_GAME_GET_STATE, nullptr, &state);
  return state;
}

void ShowActive(PregameScene *s, bool show) {
  uint32_t state = State(s);
  int32_t code = state == PREGAME_STATE_LOGIN       ? PREGAME_CHILD_LOGIN
                 : state == PREGAME_STATE_CHAR_LIST ? PREGAME_CHILD_SELECT
                 : state == PREGAME_STATE_CHOOSER   ? PREGAME_CHILD_CHOOSER
                                                    : -1;
  if (code < 0)
    return;
  // Hiding the list also takes the focus off its character, and showing it puts the focus back.
  // Hide and show must alternate: a second hide would save PREGAME_NONE over the remembered slot.
  if (code == PREGAME_CHILD_SELECT) {
    if (show) {
      s->focusedSlot = s->savedFocus;
    } else {
      s->savedFocus = s->focusedSlot;
      s->focusedSlot = PREGAME_NONE;
    }
  }
  FrameShow(Child(s, code), show);
}

int32_t OnControl(PregameScene *s, uint32_t msg, void *param, void *extra) {
  switch (msg) {
    case PREGAME_MSG_LEAVE_CREATION:
      // With the chooser still there, this is a step back to it and the unfinished figure is
      // released. Without it, the whole creation ends.
      if (uint32_t chooser = Child(s, PREGAME_CHILD_CHOOSER)) {
        FrameShow(chooser, true);
        FrameEnable(chooser, true);
        if (s->charCreation != PREGAME_NONE) {
          ReleaseSlot(s, s->charCreation);
          s->charCreation = PREGAME_NONE;
        }
      } else {
        LeaveCreation(s);
      }
      s->focusedSlot = PREGAME_NONE;
      break;
    case PREGAME_MSG_PREPARE_CREATION:
      PrepareCreationSlot(s);
      break;
    case PREGAME_MSG_CREATION_HEIGHT: {
      float height = 0;
      // The height stays 0 without a figure, and also while both extremes are 0, that is, before
      // the model has anything to measure.
      if (UiCharModel *model = SlotModel(s, s->charCreation)) {
        float extremes[2];
        model->Measure(extremes, &height);
        if (!extremes[0] && !extremes[1])
          height = 0;
      }
      if (extra)
        *(float *)extra = height;
      break;
    }
    // Answers the lowest and highest screen position of the figure as two floats, in units where
    // the bottom of the view is -1 and the top is 1. Both are 0 if there is nothing to measure.
    case PREGAME_MSG_CREATION_EXTENT: {
      float out[2] = {0, 0};
      if (s->charCreation != PREGAME_NONE) {
        UiCharModel *model = SlotModel(s, s->charCreation);
        ASSERT_MSG(model, "m_charSlots[m_charCreation].model");
        float extremes[2];
        model->Measure(extremes, nullptr);
        if (extremes[0] || extremes[1]) {
          float eye[3], lookAt[3], forward[3], up[3];
          // Uses the springs' targets, so the answer describes the settled view even while the
          // camera is still moving.
          CameraFrom(s, s->pitch.target, s->yaw.target, s->distance.target, s->offset.target, eye,
                     lookAt);
          ViewAxes(eye, lookAt, forward, up);
          float t = std::tan(s->fov.target / 2);
          float ys[2];
          for (int i = 0; i < 2; ++i) {
            float p[3] = {s->spotPos[0] - eye[0], s->spotPos[1] - eye[1],
                          s->spotPos[2] - extremes[i] - eye[2]};
            float depth = Dot(p, forward);
            // Dividing by depth and by t scales to half the view's height. With the 75 degree view
            // t is about 0.767, so a point 38.4 above the axis at depth 100 gives about 0.5. A
            // point not in front of the eye gives 0.
            ys[i] = depth > 0 ? Dot(p, up) / depth / t : 0;
          }
          out[0] = ys[0] < ys[1] ? ys[0] : ys[1];
          out[1] = ys[0] < ys[1] ? ys[1] : ys[0];
        }
      }
      if (extra)
        memcpy(extra, out, sizeof(out));
      break;
    }
    case PREGAME_MSG_SET_APPEARANCE: {
      UiCharModel *model = SlotModel(s, s->charCreation);
      ASSERT_MSG(model, "model");
      model->SetAppearance((uint32_t)(uintptr_t)param);
      // The new appearance is built and the model advanced by zero time before the fit below
      // measures it.
      s_host.runPendingComposites();
      model->Advance(0, nullptr);
      // In modes 1 and 2 the framing stays put while the appearance changes.
      if (s->cameraMode != 1 && s->cameraMode != 2)
        PregameFitCamera(s, false);
      if (s->models[5])
        ModelSetScale(s->models[5], model->GetScale());
      break;
    }
    case PREGAME_MSG_SET_EQUIP_ITEM: {
      UiCharModel *model = SlotModel(s, s->charCreation);
      ASSERT_MSG(model, "m_charSlots[m_charCreation].model");
      const uint32_t *words = (const uint32_t *)param;
      model->SetEquipItem(words[0], words[1]);
      break;
    }
    case PREGAME_MSG_FOCUS_CREATION:
      s->focusedSlot = param ? s->charCreation : PREGAME_NONE;
      break;
    case PREGAME_MSG_GET_CREATION_SLOT:
      if (extra)
        *(uint32_t *)extra = s->charCreation;
      break;
    case PREGAME_MSG_GET_STATE: {
      // The state goes out both ways, through extra and as the return value, so a sender may use
      // either.
      uint32_t state = State(s);
      if (extra)
        *(uint32_t *)extra = state;
      return (int32_t)state;
    }
    case PREGAME_MSG_AUTO_LOGIN: {
      ASSERT_MSG(!Child(s, PREGAME_CHILD_SELECT), "IsStateLogin()");
      const UiAutoLogin *login = (const UiAutoLogin *)param;
      if (uint32_t frame = Child(s, PREGAME_CHILD_LOGIN))
        if (login && login->password)
          LoginFrameSubmitPassword(frame, login->password);
      break;
    }
    case PREGAME_MSG_LOGIN_DONE:
      if (uint32_t select = Child(s, PREGAME_CHILD_SELECT))
        FrameDestroy(select);
      if (uint32_t login = Child(s, PREGAME_CHILD_LOGIN)) {
        // The login frame is only disabled and faded out. It still exists under the list, which is
        // why State tests the list first and CreateLogin removes an old login frame.
        FrameEnable(login, false);
        FrameFadeOpacity(login, 1, 0, FADE_SECONDS, 0);
      }
      EnterCharList(s);
      break;
    case PREGAME_MSG_SET_CAMERA_MODE:
      PregameSetCameraMode(s, (uint32_t)(uintptr_t)param);
      break;
    case PREGAME_MSG_ACTIVE:
      // A null param counts as inactive.
      ShowActive(s, param && *(const uint32_t *)param);
      break;
  }
  return 0;
}

}  // namespace

// ---- Camera ------------------------------------------------------------------------

PregameScene *PregameGetScene() {
  return s_scene;
}

// Uses the springs' current values, the view as it is in this tick; PregameFitCamera works on the
// targets instead.
void PregameComputeCamera(const PregameScene *s, float eye[3], float lookAt[3]) {
  CameraFrom(s, s->pitch.current, s->yaw.current, s->distance.current, s->offset.current, eye,
             lookAt);
}

// Sets where the springs should end up for a mode; PregameStepCamera moves them there over the
// next ticks. Mode 3 keeps the user's angle and distance unless the camera comes from mode 0.
void PregameSetCameraMode(PregameScene *s, uint32_t mode) {
  ASSERT_MSG(mode < PREGAME_CAMERA_MODES, "mode < CAMERA_MODES");
  switch (mode) {
    case 0:
      s->pitch.target = 0;
      s->distance.target = 100;
      s->fov.target = FOV_WIDE;
      break;
    case 1:
      s->pitch.target = PITCH_LIST;
      s->distance.target = 120.00001f;
      s->fov.target = FOV_WIDE;
      break;
    case 2:
      s->pitch.target = PITCH_LIST;
      s->distance.target = 85;
      s->fov.target = FOV_CLOSE;
      s->yaw.target = 0;
      break;
    case 3:
      s->fov.target = FOV_WIDE;
      if (s->cameraMode == 0) {
        s->pitch.target = PITCH_LIST;
        s->distance.target = 100;
        s->yaw.target = 0;
      }
      break;
  }
  // Stored only after the switch, because case 3 looks at the mode being left, and before the fit,
  // which looks at the new one.
  s->cameraMode = mode;
  PregameFitCamera(s, true);
}

// Has no effect in modes 0 and 1. Elsewhere the distance changes at once, without the spring, and
// stays between 85 and 250.
void PregameZoom(PregameScene *s, float amount) {
  if (!(CAM_MODE_FLAGS[s->cameraMode] & PREGAME_CAM_ZOOM))
    return;
  SetNow(&s->distance, Clamp(s->distance.current + amount, ZOOM_MIN, ZOOM_MAX));
}

// Chooses the height the camera looks at so that the figure suits the view. It first works out,
// from a provisional view, how much height is visible at the spot, then places the look-at point
// from the figure's height. Only targets change, so the camera glides there. refresh builds
// pending composites before the figure is measured.
void PregameFitCamera(PregameScene *s, bool refresh) {
  // The wide view has a fixed offset and ignores the figure; the stored heights are left alone
  // too.
  if (s->cameraMode == 0) {
    s->offset.target[0] = -50;
    s->offset.target[1] = 75;
    return;
  }
  s->offset.target[0] = 0;
  s->offset.target[1] = 35;
  float eye[3], lookAt[3];
  CameraFrom(s, s->pitch.target, s->yaw.target, s->distance.target, s->offset.target, eye, lookAt);
  const float aim[3] = {s->spotPos[0], s->spotPos[1], 35};
  float forward[3], up[3];
  ViewAxes(eye, aim, forward, up);
  // The rays through the bottom and top of the screen's centre line, each
  // carried out as far horizontally as the spot lies from the bottom one.
  float t = std::tan(s->fov.target / 2);
  float rays[2][3];
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k)
      rays[i][k] = forward[k] + (i ? t : -t) * up[k];
  float bottom[3];
  for (int k = 0; k < 3; ++k)
    bottom[k] = eye[k] + rays[0][k];
  // The horizontal distance both rays have to cover. Each is scaled to this length, so the
  // difference of their z values is the height visible there.
  float reach = std::hypot(s->spotPos[0] - bottom[0], s->spotPos[1] - bottom[1]);
  float z[2];
  for (int i = 0; i < 2; ++i) {
    // A vertical ray has no horizontal length; it adds nothing rather than divide by zero.
    float flat = std::hypot(rays[i][0], rays[i][1]);
    z[i] = bottom[2] + rays[i][2] * (flat > 0 ? reach / flat : 0);
  }
  float span = std::fabs(z[1] - z[0]);

  if (UiCharModel *model = SlotModel(s, ShownSlot(s))) {
    if (refresh)
      s_host.runPendingComposites();
    float extremes[2], current = 0;
    model->Measure(extremes, &current);
    s->heightNow = current;
    s->heightMin = extremes[0];
    s->heightMax = extremes[1];
    // A model that cannot be measured yet is taken to be 70 high. Without any model the heights of
    // the last fit are used.
    if (!s->heightMin && !s->heightMax)
      s->heightNow = s->heightMin = s->heightMax = 70;
  }
  if (s->cameraMode == 1) {
    // Mode 1 uses only 0.8 of the visible height. With heightMax 100 and a span of 100, 80 is
    // usable and the camera looks at height 60, so the top of the figure stays in view; with a
    // span of 150 the whole figure fits and it looks at 50.
    float shown = 0.8f * span;
    s->offset.target[1] = shown < s->heightMax ? s->heightMax - shown / 2 : s->heightMax / 2;
  } else {
    // A figure that fits is centred: height 70 in a span of 150 gives 35. A taller one keeps its
    // top at the upper edge: height 70 in a span of 60 gives 40.
    s->offset.target[1] = s->heightNow <= span ? s->heightNow / 2 : s->heightNow - span / 2;
  }
  s->offset.target[0] = 0;
}

void PregameStepCamera(PregameScene *s, float dt) {
  MathSmoothDamp(&s->pitch, dt);
  MathSmoothDamp2(&s->offset, dt);
  MathSmoothDamp(&s->distance, dt);
  MathSmoothDamp(&s->fov, dt);
  MathSmoothDamp(&s->yaw, dt);
}

// ---- Frame procedure -----------------------------------------------------------------

int32_t UiPregameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Creation and destruction come first because they make and remove the scene that the second
  // switch relies on.
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      // The scene draws its 3D pass itself: it asks for the render message.
      const FrameBaseClassQuery *query = (const FrameBaseClassQuery *)param;
      if (query && query->style)
        *query->style |= FRAME_STYLE_RENDER_MSG;
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(!s_scene, "!s_scene");
      void *block = MEM_ALLOC(sizeof(PregameScene), 0);
      // Stored before Create runs, because messages handled while the children are being made look
      // the scene up through s_scene.
      s_scene = new (block) PregameScene;
      PregameScene *s = s_scene;
      s->frame = hdr->frameId;
      for (SmoothDamp *d : {&s->pitch, &s->distance, &s->fov, &s->yaw})
        d->smoothTime = 1.0f;
      s->offset.smoothTime = 1.0f;
      // Distance, field of view and offset start at their targets, so the first view does not
      // glide in.
      SetNow(&s->distance, 100);
      SetNow(&s->fov, FOV_WIDE);
      s->offset.current[0] = s->offset.target[0] = -50;
      s->offset.current[1] = s->offset.target[1] = 75;
      // The landscape's materials come in a second, brighter set.
      ModelSetMaterialVariant(1);
      PregameFitCamera(s, false);
      Create(s, param ? *(void **)param : nullptr);
      break;
    }
    case FRAME_MSG_DESTROY:
      if (PregameScene *s = s_scene) {
        FreeDeferred(s);
        ReleaseAllSlots(s);
        PregameDrawDestroy(s);
        ModelSetMaterialVariant(0);
        s->~PregameScene();
        MemFree(s);
        // Cleared last: the lookup below then finds no scene and passes the message to
        // FrameDefProc.
        s_scene = nullptr;
      }
      break;
  }
  PregameScene *s = s_scene;
  // Messages outside the scene's lifetime, or for another frame, get the default handling.
  if (!s || s->frame != hdr->frameId)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_ENABLE:
      // Relies on the child codes from login to download being consecutive.
      for (int32_t code = PREGAME_CHILD_LOGIN; code <= PREGAME_CHILD_DOWNLOAD; ++code)
        if (uint32_t child = FrameGetChild(s->frame, code))
          FrameEnable(child, param != nullptr);
      break;
    case FRAME_MSG_MOUSE_DOWN: {
      const FrameMouseMsg *m = (const FrameMouseMsg *)param;
      if (UiStateNow() == UI_STATE_STORE)
        break;
      if ((m->button == 1 && !(m->buttonState & 4)) || (m->button == 2 && !(m->buttonState & 2)))
        FrameBeginMouseLook(m->button);
      break;
    }
    case FRAME_MSG_MOUSE_LOOK_MOVE: {
      const FrameMouseMsg *m = (const FrameMouseMsg *)param;
      uint32_t flags = CAM_MODE_FLAGS[s->cameraMode];
      // Turning takes precedence: zooming by dragging is reached only when bit 4 of buttonState is
      // clear.
      if (m->buttonState & 4) {
        if ((flags & PREGAME_CAM_YAW) && m->x != 0)
          SetNow(&s->yaw, WrapAngle(s->yaw.current + m->x * LOOK_RADIANS_PER_UNIT));
        if ((flags & PREGAME_CAM_PITCH) && m->y != 0)
          SetNow(&s->pitch,
                 Clamp(s->pitch.current - m->y * LOOK_RADIANS_PER_UNIT, PITCH_MIN, PITCH_MAX));
      } else if ((m->buttonState & 2) && m->y != 0) {
        PregameZoom(s, -m->y * 750);
      }
      break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
      const FrameMouseMsg *m = (const FrameMouseMsg *)param;
      // For the wheel message the button field carries the wheel's delta. A delta of 120 moves the
      // camera 13.75 closer: from 100 to 86.25, and the next one stops at the limit of 85.
      int32_t delta = (int32_t)m->button;
      if (UiStateNow() != UI_STATE_STORE && delta && s->cameraMode != 0)
        PregameZoom(s, (-(float)delta / 120) * 13.75f);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      OnChildNotify(s, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_RENDER_CUSTOM:
      OnRender(s, param ? *(const float *)param : 0);
      break;
    case FRAME_MSG_LAYOUT:
      // The visible height is worked out afresh after a layout.
      PregameFitCamera(s, false);
      break;
    case FRAME_MSG_TIMER: {
      const FrameTimerMsg *timer = (const FrameTimerMsg *)param;
      if (timer->timerId == TIMER_DEFERRED)
        OnDeferredTimer(s);
      else if (timer->timerId == TIMER_MUSIC)
        OnMusicTimer(s);
      break;
    }
    case FRAME_MSG_RENDER:
      OnTick(s, param ? *(const float *)param : 0);
      break;
    case UI_MSG_LEAVE_GAME: {
      const uint32_t *words = (const uint32_t *)param;
      // Only a nonzero first word leads to a logout; the broadcast made for UI_MSG_TRAVEL_CANCEL
      // carries zeros and passes without effect here.
      if (words && words[0]) {
        if (State(s) == PREGAME_STATE_CHOOSER) {
          // With the list destroyed first, LeaveCreation finds none and closes just the chooser,
          // instead of showing the list again right before the logout.
          if (uint32_t select = Child(s, PREGAME_CHILD_SELECT))
            FrameDestroy(select);
          LeaveCreation(s);
        }
        Logout(s, false);
      }
      break;
    }
    case UI_MSG_TRAVEL_CANCEL: {
      uint32_t words[2] = {0, 0};
      FrameBroadcastMessage(UI_MSG_LEAVE_GAME, words, nullptr);
      break;
    }
    default:
      // The scene's own messages form one range, and their result is returned without
      // FrameDefProc. A message added after PREGAME_MSG_ACTIVE is not handled until this bound is
      // moved.
      if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= PREGAME_MSG_ACTIVE)
        return OnControl(s, hdr->msgId, param, extra);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Seams ---------------------------------------------------------------------------

PregameHost *PregameHostGet() {
  // The caller gets the live table, so entries it replaces take effect at the next use;
  // PregameHostReset restores the defaults.
  return &s_host;
}

void PregameHostReset() {
  s_host = DEFAULT_HOST;
}

namespace {

// The shell creates the scene through the procedure installed here.
struct PregameRegistration {
  // Runs during static initialisation, so UiGameSetPregameProc must not depend on statics of other
  // source files, whose order of construction is not fixed.
  PregameRegistration() { UiGameSetPregameProc(UiPregameProc); }
} s_registration;

}  // namespace
