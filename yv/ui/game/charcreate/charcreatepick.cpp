// The appearance group, its pickers and their dolls.
#include "yv/ui/game/charcreate/charcreatepick.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/random.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "yv/char/cli/ccdata.h"
#include "yv/composite/data/cpsdata.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/charcreate/charcreateart.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatepage.h"
#include "yv/ui/game/charcreate/charcreatepage_internal.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/uicardselect.h"

namespace {

// Builds the grids of small character dolls from which an appearance is chosen, and keeps them in
// step with the creation context. The group creates four pickers and makes the one under the mouse
// active; each picker tells its dolls what to show, which one is picked and when to fade. A click
// or arrow key only writes the choice to the context; the marks move when CR_MSG_APPEARANCE
// reaches the picker. A change of another kind rebuilds the dolls one by one on a timer, a new sex
// or profession redoes them all at once. While a picker is inactive both kinds of work wait in its
// flags.
enum : uint32_t {
  KIND_FACE = CHAR_APPEARANCE_FACE,
  KIND_HAIR_COLOR = CHAR_APPEARANCE_HAIR_COLOR,
  KIND_HAIR_STYLE = CHAR_APPEARANCE_HAIR_STYLE,
  KIND_PROFESSION = CHAR_APPEARANCE_PROFESSION,
  KIND_HEIGHT = CHAR_APPEARANCE_BODY,
  KIND_SKIN_COLOR = CHAR_APPEARANCE_SKIN_COLOR,
  PICKER_STYLE = 0x100,
  DOLL_STYLE = 0x18200,
  KEY_FLAGS = 4,
  TIMER_STEP = 0,
  TIMER_FADE = 0,
  // Composite part types of faces and hair styles, sex 0 then sex 1.
  TYPE_FACE_SEX0 = 11,
  TYPE_FACE_SEX1 = 10,
  TYPE_HAIR_SEX0 = 13,
  TYPE_HAIR_SEX1 = 12,
  STATE_APPEARANCE = 3,
};
// These sizes depend on each other. HOT_SIZE is DOLL_SIZE plus twice HOT_OFFSET (68 + 10.2), which
// keeps a grown doll centred on its cell, and PICKER_EXTRA is CELL_Y plus the 4 units left under
// the last row.
constexpr float CELL = 73, CELL_X = 8, CELL_Y = 23, PICKER_WIDTH = 308, PICKER_EXTRA = 27,
                DOLL_SIZE = 68, HOT_SIZE = 78.2f, HOT_OFFSET = 5.1f, SPRING_TIME = 0.075f,
                FADE = 0.5f, STEP_SECONDS = 1.0f / 32, FADE_TICK = 1.0f / 60, FAINT = 0.1f;

// Lives on the creator's stack; the picker must take what it needs while it handles its create
// message.
struct PickCreate {
  CCharCreateContext *context;
  uint32_t kind;
  uint32_t preset;
};

// Also a stack object of the creator, so the doll copies the three fields into its record during
// creation.
struct DollCreate {
  CCharCreateContext *context;
  uint32_t kind;
  uint32_t index;
};

uint32_t FaceCount(uint32_t race, uint32_t sex, uint32_t profession) {
  return ConstCharGetAppearanceCount(KIND_FACE, race, profession, sex);
}

// The word in use showing the choice, at full height for a common size.
// Dolls past the race's choices are hidden; they keep the word in use
// rather than ask the maps for a choice that does not exist.
uint32_t DollWord(const CCharCreateContext *c, uint32_t kind, uint32_t index) {
  // Every other slot comes from the context's current word, so a doll shows the whole character
  // and differs from it only in this kind and in height.
  const uint32_t race = c->GetRace(), sex = c->GetSex(), profession = c->GetProfession();
  uint32_t word = c->GetAppearance();
  const bool mapped = race == 0 || kind == KIND_FACE ||
                      index < ConstCharGetAppearanceCount(kind, race, profession, sex);
  if (mapped) {
    // Encoding all ones gives the mask of the slot, and clearing it first keeps bits of the old
    // choice from mixing with the new one.
    word &= ~CharDataAppearanceEncodeSlot(kind, ~0u);
    word |= CharDataAppearanceEncodeSlot(kind,
                                         CharCreateMapChoice(kind, index, race, sex, profession));
  }
  word |= CharDataAppearanceEncodeSlot(KIND_HEIGHT, ~0u);
  return word;
}

// ---- The doll ----------------------------------------------------------------------

struct PickDoll {
  uint32_t m_frameId = 0;
  CCharCreateContext *m_context = nullptr;
  uint32_t m_kind = 0;
  uint32_t m_index = 0;
  // Ignored while m_picked is set: a picked doll stays large whether the mouse is over it or not.
  bool m_hovered = false;
  bool m_picked = false;
  // The fade runs from m_fadeFrom to m_fadeTo; m_fadeElapsed stays between 0 and m_fadeDuration.
  float m_fadeDuration = 0;
  float m_fadeElapsed = 0;
  float m_fadeFrom = 0;
  float m_fadeTo = 0;
  // How far the doll's lower-left corner has moved left and down from its cell; it runs together
  // with m_size so that growth looks centred.
  CardSelectSpring m_offset = {SPRING_TIME, 0, 0, 0};
  CardSelectSpring m_size = {SPRING_TIME, DOLL_SIZE, DOLL_SIZE, 0};
};

// Sets only the targets; DollTick moves the frame there over the following ticks. The large doll
// goes above its neighbours, which stay at 1, but below the selection mark at 4.
void DollGrow(PickDoll *d, bool big) {
  d->m_offset.target = big ? HOT_OFFSET : 0;
  d->m_size.target = big ? HOT_SIZE : DOLL_SIZE;
  FrameSetZOrder(d->m_frameId, big ? 2 : 1);
}

void DollSetOpacity(PickDoll *d) {
  // A duration of zero counts as finished, which avoids the division and gives m_fadeTo at once.
  const float t = d->m_fadeDuration > 0 ? d->m_fadeElapsed / d->m_fadeDuration : 1;
  float opacity = d->m_fadeFrom + t * (d->m_fadeTo - d->m_fadeFrom);
  FrameSetOpacity(d->m_frameId, opacity);
  // The doll control gets the opacity as well as the frame. The pointer is to a local, valid only
  // during the send.
  FrameSendMessage(d->m_frameId, DOLL_MSG_SET_OPACITY, &opacity, nullptr);
}

void DollFade(PickDoll *d, const CrPickFade &fade) {
  // Continue from the opacity it has now.
  const float now = FrameGetOpacity(d->m_frameId);
  d->m_fadeFrom = fade.from;
  d->m_fadeTo = fade.to;
  d->m_fadeDuration = fade.seconds;
  const float span = fade.to - fade.from;
  // Turns the present opacity back into a position on the new fade. With a fade from 0 to 1 in 0.5
  // s and an opacity of 0.4 now, t is 0.4, elapsed becomes 0.2 and 0.3 s remain. Equal ends would
  // divide by zero, so they count as finished.
  float t = span != 0 ? (now - fade.from) / span : 1;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  d->m_fadeElapsed = t * fade.seconds;
  // The opacity itself is not touched here; the first timer step applies it, even when the fade is
  // already at its end.
  FrameSetTimer(d->m_frameId, TIMER_FADE, FADE_TICK);
}

void DollFadeStep(PickDoll *d, float dt) {
  d->m_fadeElapsed += dt;
  // Clamped before the opacity is computed, so a late timer cannot carry it past m_fadeTo. The
  // timer is armed again only while time remains, which ends the fade.
  if (d->m_fadeElapsed >= d->m_fadeDuration)
    d->m_fadeElapsed = d->m_fadeDuration;
  DollSetOpacity(d);
  if (d->m_fadeElapsed < d->m_fadeDuration)
    FrameSetTimer(d->m_frameId, TIMER_FADE, FADE_TICK);
}

// Runs on every tick and is what places the doll; LayoutPick does not. The picker's height is read
// anew each time, so dolls follow a picker that gains or loses rows.
void DollTick(PickDoll *d, float dt) {
  CardSelectSpringStep(&d->m_offset, dt);
  CardSelectSpringStep(&d->m_size, dt);
  const uint32_t picker = FrameGetParent(d->m_frameId);
  FramePoint pos = {}, size = {};
  FrameGetPlacement(picker, &pos, &size, nullptr, nullptr);
  // Cells are counted from the top while y grows upwards, hence the need for the height.
  const FramePoint at = CrPickCell(d->m_index, size.y);
  FrameSetRect(d->m_frameId, {at.x - d->m_offset.value, at.y - d->m_offset.value},
               {d->m_size.value, d->m_size.value});
}

// ---- The picker ----------------------------------------------------------------------

struct Pick {
  uint32_t m_frameId = 0;
  CCharCreateContext *m_context = nullptr;
  uint32_t m_kind = 0;
  // Starts as the appearance state so that the activation sent by CreateGroup takes effect before
  // any CR_MSG_STATE has arrived.
  uint32_t m_state = STATE_APPEARANCE;
  // The next doll Step will rebuild; a pass is over when it reaches the choice count.
  uint32_t m_updateCount = 0;
  // Another kind of appearance has changed, so the dolls' words are out of date. Only Activate
  // clears it.
  bool m_dirty = false;
  bool m_active = false;
  // Sex or profession has changed and each doll needs a new word at once. Cleared by Repick with
  // words true.
  bool m_relayout = false;
};

// At most CR_PICK_DOLLS, and read from the context on each call, so it can differ between two
// steps of one rebuild.
uint32_t Count(const Pick *p) {
  const CCharCreateContext *c = p->m_context;
  return CrPickChoiceCount(p->m_kind, c->GetRace(), c->GetSex(), c->GetProfession());
}

uint32_t DollFrame(const Pick *p, uint32_t i) {
  return FrameGetChild(p->m_frameId, CR_PICK_CHILD_DOLL_FIRST + (int32_t)i);
}

// Can be Count or more when the stored value maps to no choice of this race; Key checks for that.
uint32_t Picked(const Pick *p) {
  const CCharCreateContext *c = p->m_context;
  return CrPickIndexOf(p->m_kind, c->GetAppearanceValue(p->m_kind), c->GetRace(), c->GetSex(),
                       c->GetProfession());
}

// The word travels in the pointer argument itself, not behind it.
void GiveWord(const Pick *p, uint32_t i) {
  if (uint32_t doll = DollFrame(p, i))
    FrameSendMessage(doll, DOLL_MSG_SET_APPEARANCE,
                     (void *)(uintptr_t)DollWord(p->m_context, p->m_kind, i), nullptr);
}

void PlaceSelection(const Pick *p) {
  const uint32_t selection = FrameGetChild(p->m_frameId, CR_PICK_CHILD_SELECTION);
  if (!selection)
    return;
  FramePoint pos = {}, size = {};
  FrameGetPlacement(p->m_frameId, &pos, &size, nullptr, nullptr);
  const FramePoint cell = CrPickCell(Picked(p), size.y);
  // The mark must enclose the doll even when grown: that reaches from -5.1 to 73.1 around the cell
  // corner, the mark from -8.1 to 77 across and from -7.1 to 78 upwards.
  FrameSetRect(selection, {cell.x - 8.1f, cell.y - 7.1f}, {85.1f, 85.1f});
}

// Re-pick (words false) or re-apply every doll at once (words true).
void Repick(Pick *p, bool words) {
  if (words)
    p->m_relayout = false;
  const uint32_t n = Count(p), picked = Picked(p);
  for (uint32_t i = 0; i < CR_PICK_DOLLS; ++i) {
    const uint32_t doll = DollFrame(p, i);
    if (!doll)
      continue;
    if (i >= n) {
      // Dolls are never created or destroyed as the choice count changes; the surplus is only
      // hidden, and Activate shows those within the count.
      FrameShow(doll, false);
      continue;
    }
    if (words)
      GiveWord(p, i);
    // Sent to every doll in the count, not just the two that change; the doll itself ignores a
    // flag it already has.
    FrameSendMessage(doll, CR_PICK_DOLL_MSG_PICKED, (void *)(uintptr_t)(i == picked), nullptr);
  }
  PlaceSelection(p);
}

// One doll rebuilt every step, so a change costs one model a 1/32 s.
void Step(Pick *p) {
  if (p->m_updateCount >= Count(p))
    return;
  // Armed before the doll is rebuilt, so each step leads to the next. The step after the last doll
  // returns above without arming, which ends the pass. With 16 choices the first doll changes at
  // once and the last after 15 steps, about 0.47 s.
  FrameSetTimer(p->m_frameId, TIMER_STEP, STEP_SECONDS);
  GiveWord(p, p->m_updateCount++);
}

// Setting the index back to 0 makes a pass already under way start over, so dolls it had done with
// the older word are done again.
void Restart(Pick *p) {
  p->m_updateCount = 0;
  Step(p);
}

void FadeChild(const Pick *p, int32_t code, float from, float to) {
  if (uint32_t child = FrameGetChild(p->m_frameId, code))
    FrameFadeOpacity(child, from, to, FADE, FRAME_FADE_FROM_SOURCE);
}

void Activate(Pick *p, bool active) {
  // In another state the call is dropped whole and m_active keeps its value; StateChanged repeats
  // the activation on return.
  if (p->m_state != STATE_APPEARANCE)
    return;
  p->m_active = active;
  const uint32_t n = Count(p);
  for (uint32_t i = 0; i < CR_PICK_DOLLS; ++i) {
    const uint32_t doll = DollFrame(p, i);
    if (!doll)
      continue;
    if (i >= n) {
      FrameShow(doll, false);
      continue;
    }
    // The flag is not compared with the old one, so calls may repeat. A doll already at the wanted
    // opacity ends its fade on the first timer step, because DollFade resumes from the present
    // opacity.
    CrPickFade fade = {active ? 0.0f : 1.0f, active ? 1.0f : 0.0f, FADE};
    FrameSendMessage(doll, CR_PICK_DOLL_MSG_FADE, &fade, nullptr);
    if (active) {
      FrameShow(doll, true);
      // A random value for each doll keeps the sixteen from moving in unison.
      float start = RandomFloatRange(0, 2);
      FrameSendMessage(doll, DOLL_MSG_PAUSE, &start, nullptr);
    }
  }
  if (active) {
    // The postponed work is done now. The full pass goes first since it also hides surplus dolls
    // and moves the mark; the dirty pass then goes through the dolls one per step.
    if (p->m_relayout)
      Repick(p, true);
    if (p->m_dirty) {
      p->m_dirty = false;
      Restart(p);
    }
    FadeChild(p, CR_PICK_CHILD_BACKGROUND, FAINT, 1);
    FadeChild(p, CR_PICK_CHILD_SELECTION, 0, 1);
    // Arrow keys should go to the picker that has just become active.
    FrameSetFocus(p->m_frameId);
  } else {
    FadeChild(p, CR_PICK_CHILD_BACKGROUND, 1, FAINT);
    FadeChild(p, CR_PICK_CHILD_SELECTION, 1, 0);
  }
}

void Key(Pick *p, uint32_t key) {
  const uint32_t n = Count(p);
  // An inactive picker ignores keys. The test for zero choices must also come before n - 1 below,
  // which would wrap around.
  if (!p->m_active || !n)
    return;
  // A stored value that names no cell here moves as if from the last one.
  const uint32_t picked = Picked(p) < n ? Picked(p) : n - 1;
  // CrPickMove needs a start inside 0..n-1, which the line above ensures.
  const int32_t value = CrPickMove((int32_t)picked, key, n);
  ASSERT_MSG(value >= 0 && value < (signed)n, "newValue >= 0 && newValue < (signed)valueCount");
  if (value >= 0 && value < (int32_t)n)
    p->m_context->SetAppearance(p->m_kind, (uint32_t)value);
}

void AppearanceChanged(Pick *p, uint32_t kind) {
  // The models already show each choice of this kind, so only the mark has to move.
  if (kind == p->m_kind) {
    Repick(p, false);
    return;
  }
  if (kind == KIND_HEIGHT || kind == KIND_PROFESSION)
    return;  // the dolls show a common height; a profession comes with its own message
  // Each doll shows the whole character, so a new hair colour, for example, makes the face dolls
  // out of date too. An inactive picker just remembers this.
  p->m_dirty = true;
  if (p->m_active)
    Restart(p);
}

void Reshaped(Pick *p) {
  // Set before anything else so that an inactive picker finds it in Activate. The layout is
  // recalculated at once because the number of rows may have changed and Repick places the mark by
  // the picker's height.
  p->m_relayout = true;
  FrameInvalidateLayout(p->m_frameId);
  FrameRecalcLayout(p->m_frameId);
  if (p->m_active)
    Repick(p, true);
}

void StateChanged(Pick *p) {
  p->m_state = p->m_context->GetCreateState();
  if (p->m_state != STATE_APPEARANCE)
    return;
  // Repeats the last activation, since calls made in other states were dropped and flagged work
  // may be waiting.
  Activate(p, p->m_active);
  Repick(p, false);
  for (uint32_t i = 0; i < CR_PICK_DOLLS; ++i)
    if (uint32_t doll = DollFrame(p, i); doll && FrameIsShown(doll))
      FrameInvalidateLayout(doll);
}

void CreatePick(Pick *p, const PickCreate *create) {
  const uint32_t f = p->m_frameId;
  p->m_context = create->context;
  p->m_kind = create->kind;
  // Text ids indexed by appearance kind; the order must follow the CHAR_APPEARANCE_* values, and a
  // kind given a picker needs its entry here.
  static const uint32_t LABELS[CHAR_APPEARANCES] = {419, 416, 415, 0, 0, 0, 0, 417};
  CrCreateLabel(f, 0, CR_PICK_CHILD_LABEL, LABELS[p->m_kind], u"Label", true);
  for (uint32_t i = 0; i < CR_PICK_DOLLS; ++i) {
    // Makes Face1 to Face16 whatever the kind. Two digits and the terminator fill seven of the
    // eight characters, so the buffer and this code hold for counts up to 99 only.
    char16_t name[8] = u"Face";
    const uint32_t number = i + 1;
    uint32_t at = 4;
    if (number >= 10)
      name[at++] = (char16_t)(u'0' + number / 10);
    name[at++] = (char16_t)(u'0' + number % 10);
    name[at] = 0;
    DollCreate dollCreate = {p->m_context, p->m_kind, i};
    const uint32_t doll = FrameCreate(f, DOLL_STYLE, CR_PICK_CHILD_DOLL_FIRST + (int32_t)i,
                                      CrAppearancePickDollProc, &dollCreate, name);
    if (!doll)
      continue;
    FrameSetZOrder(doll, 1);
    const GmDollCamera camera = {create->preset, 1};
    FrameSendMessage(doll, DOLL_MSG_SET_CAMERA, (void *)&camera, nullptr);
    FrameSendMessage(doll, DOLL_MSG_SET_HIDDEN_PARTS, (void *)(intptr_t)-16, nullptr);
    const GmDollRotation rotation = {0, 0, create->preset};
    FrameSendMessage(doll, DOLL_MSG_SET_ROTATION, (void *)&rotation, nullptr);
    // Dolls start hidden; they appear when Activate runs with true.
    FrameShow(doll, false);
    FrameInvalidateLayout(doll);
  }
  if (uint32_t background =
          FrameCreate(f, 0, CR_PICK_CHILD_BACKGROUND, UiCtlPanelProc, nullptr, u"Background")) {
    // The stacking order is background 0, dolls 1, the grown doll 2 and the selection mark 4.
    FrameSetZOrder(background, 0);
    FrameSetOpacity(background, FAINT);
    FrameSetMouseFlags(background, 0, ~0u);
  }
  if (uint32_t selection =
          FrameCreate(f, 0, CR_PICK_CHILD_SELECTION, GmCtlSelectionProc, nullptr, u"Selection")) {
    FrameSetZOrder(selection, 4);
    FrameSetOpacity(selection, 0);
    FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_SELECTED, (void *)1, nullptr);
  }
  // Relies on the four key codes being consecutive, 28 to 31.
  for (uint32_t key = CR_PICK_KEY_DOWN; key <= CR_PICK_KEY_UP; ++key)
    FrameRegisterKey(f, key, KEY_FLAGS);
  for (uint32_t msg : {CR_MSG_SEX, CR_MSG_APPEARANCE, CR_MSG_CHAPTER, CR_MSG_PROFESSION,
                       CR_MSG_STATE})
    FrameRegisterMessage(f, msg);
  FrameSetFormName(f, u"CharCreate-AppearancePick");
  if (uint32_t first = DollFrame(p, 0))
    FrameSendMessage(first, CR_PICK_DOLL_MSG_PICKED, (void *)1, nullptr);
}

// Places everything but the dolls, which follow the new height in DollTick. The label goes against
// the top edge, and the mark has to be set again because cells are measured from the top.
void LayoutPick(const Pick *p, float w, float h) {
  if (uint32_t background = FrameGetChild(p->m_frameId, CR_PICK_CHILD_BACKGROUND))
    FrameSetRect(background, {0, 0}, {w, h});
  if (uint32_t label = FrameGetChild(p->m_frameId, CR_PICK_CHILD_LABEL)) {
    FramePoint size = {};
    FrameMeasure(&size, label, {w, h});
    FrameSetRect(label, {CELL_X, h - size.y}, {size.x, size.y});
  }
  PlaceSelection(p);
}

// ---- The group ----------------------------------------------------------------------

struct Group {
  uint32_t m_frameId = 0;
  CCharCreateContext *m_context = nullptr;
};

struct PickerDef {
  int32_t code;
  const char16_t *name;
  // The preset is used twice, for the doll's camera and for its rotation.
  uint32_t kind;
  uint32_t preset;
};
constexpr PickerDef PICKERS[] = {
    {CR_APPEARANCE_CHILD_SKIN_COLOR, u"SkinColor", KIND_SKIN_COLOR, 3},
    {CR_APPEARANCE_CHILD_HAIR_STYLE, u"HairStyle", KIND_HAIR_STYLE, 5},
    {CR_APPEARANCE_CHILD_HAIR_COLOR, u"HairColor", KIND_HAIR_COLOR, 5},
    {CR_APPEARANCE_CHILD_FACE, u"FaceType", KIND_FACE, 4},
};

// The pickers must exist before the activation at the end. It gives the page one active picker,
// hair style, before the mouse has been over any of them.
void CreateGroup(Group *g) {
  const uint32_t f = g->m_frameId;
  for (const PickerDef &def : PICKERS) {
    PickCreate create = {g->m_context, def.kind, def.preset};
    FrameCreate(f, PICKER_STYLE, def.code, CrAppearancePickProc, &create, def.name);
  }
  FrameSetFormName(f, u"CharCreate-AppearanceGroup");
  for (uint32_t msg :
       {(uint32_t)CR_MSG_SEX, (uint32_t)CR_MSG_PROFESSION, (uint32_t)FRAME_MSG_MOUSE_OVER_FRAME})
    FrameRegisterMessage(f, msg);
  for (const PickerDef &def : PICKERS)
    if (uint32_t picker = FrameGetChild(f, def.code))
      FrameInvalidateLayout(picker);
  if (uint32_t hair = FrameGetChild(f, CR_APPEARANCE_CHILD_HAIR_STYLE))
    FrameSendMessage(hair, CR_PICK_MSG_ACTIVE, (void *)1, nullptr);
}

void MouseOver(const Group *g, uint32_t frame) {
  // With the mouse over no frame, or below over a frame outside the pickers, nothing is sent and
  // the last active picker stays active.
  if (!frame)
    return;
  int32_t hit = -1;
  // The picker codes run from 0 to 3. The frame reported is often a doll inside the picker, so
  // ancestors count as well.
  for (int32_t code = 0; code < 4 && hit < 0; ++code)
    if (uint32_t picker = FrameGetChild(g->m_frameId, code);
        picker && (picker == frame || FrameIsAncestor(picker, frame)))
      hit = code;
  if (hit < 0)
    return;
  for (int32_t code = 0; code < 4; ++code)
    if (uint32_t picker = FrameGetChild(g->m_frameId, code))
      FrameSendMessage(picker, CR_PICK_MSG_ACTIVE, (void *)(uintptr_t)(code == hit), nullptr);
}

// Hair style and hair colour stand on the left, face and skin colour on the right, each lower
// picker 40 below the upper one. At height 600 a hair style grid of 16 choices is 319 high and
// lies at y 600 - 36 - 319 = 245; hair colour then starts 395 from the top.
void LayoutGroup(const Group *g, float w, float h) {
  auto place = [&](int32_t code, bool left, float top) {
    const uint32_t picker = FrameGetChild(g->m_frameId, code);
    // A missing picker counts as height 0, so the one below it moves up.
    if (!picker)
      return 0.0f;
    FramePoint size = {};
    FrameMeasure(&size, picker, {w, h});
    const float x = left ? 20 : w - 20 - size.x;
    FrameSetRect(picker, {x, h - top - size.y}, size);
    return size.y;
  };
  const float hairStyle = place(CR_APPEARANCE_CHILD_HAIR_STYLE, true, 36);
  place(CR_APPEARANCE_CHILD_HAIR_COLOR, true, 36 + hairStyle + 40);
  const float face = place(CR_APPEARANCE_CHILD_FACE, false, 36);
  place(CR_APPEARANCE_CHILD_SKIN_COLOR, false, 36 + face + 40);
}

template <class T>
T *CreateParam(void *param) {
  // The create message's param points to the pointer that was given to FrameCreate, hence the
  // double indirection.
  return param ? *(T **)param : nullptr;
}

}  // namespace

// ---- Rules -----------------------------------------------------------------------

int32_t CrPickMove(int32_t v, uint32_t key, uint32_t count) {
  // Expects 0 <= v < count. Taken as signed so that v - 4 and v - 1 can go below zero.
  const int32_t n = (int32_t)count;
  switch (key) {
    case CR_PICK_KEY_DOWN:
      // Past the last cell it returns to the top of the column. With 10 choices, 5 goes to 9, but
      // 7 goes to 3 because the last row has no fourth cell.
      return v + 4 >= n ? v % 4 : v + 4;
    case CR_PICK_KEY_UP: {
      if (v - 4 >= 0)
        return v - 4;
      // Goes to the same column in the last row, or one row higher if that row is too short. With
      // 10 choices, 1 goes to 9, while 2 gives 10, which does not exist, and so 6.
      int32_t up = v - 4 + (n + 3) / 4 * 4;
      if (up >= n)
        up -= 4;
      return up;
    }
    // Left and right follow reading order: 3 goes to 4 in the next row, and only the ends of the
    // whole grid wrap.
    case CR_PICK_KEY_RIGHT:
      return v + 1 >= n ? 0 : v + 1;
    case CR_PICK_KEY_LEFT:
      return v - 1 < 0 ? n - 1 : v - 1;
    default:
      return v;
  }
}

// Index 5 in a picker 319 high is column 1, row 1: x = 73 + 8 = 81, y = 319 - 2 * 73 - 23 = 150.
FramePoint CrPickCell(uint32_t index, float height) {
  return {(float)(index % CR_PICK_COLUMNS) * CELL + CELL_X,
          height - (float)(index / CR_PICK_COLUMNS + 1) * CELL - CELL_Y};
}

float CrPickHeight(uint32_t count) {
  // Rounds up to whole rows: 5 choices take two rows, 2 * 73 + 27 = 173. No choices still leave 27
  // for the label.
  return (float)((count + CR_PICK_COLUMNS - 1) / CR_PICK_COLUMNS) * CELL + PICKER_EXTRA;
}

uint32_t CrPickChoiceCount(uint32_t kind, uint32_t race, uint32_t sex, uint32_t profession) {
  // Stays 0 for a kind that has no picker.
  uint32_t count = 0;
  switch (kind) {
    case KIND_FACE:
      CompositeGetDataFile(sex ? TYPE_FACE_SEX1 : TYPE_FACE_SEX0, race, profession, &count);
      break;
    case KIND_HAIR_STYLE:
      CompositeGetDataFile(sex ? TYPE_HAIR_SEX1 : TYPE_HAIR_SEX0, race, profession, &count);
      break;
    case KIND_HAIR_COLOR:
      ConstColorHairGet(race, sex, profession, &count);
      break;
    case KIND_SKIN_COLOR:
      ConstColorSkinGet(race, sex, profession, &count);
      break;
    default:
      break;
  }
  // Capped because a picker has only CR_PICK_DOLLS dolls; choices beyond that cannot be shown.
  return count < CR_PICK_DOLLS ? count : CR_PICK_DOLLS;
}

uint32_t CrPickIndexOf(uint32_t kind, uint32_t value, uint32_t race, uint32_t sex,
                       uint32_t profession) {
  switch (kind) {
    case KIND_HAIR_STYLE: {
      const uint32_t n = ConstCharGetAppearanceCount(KIND_HAIR_STYLE, race, profession, sex);
      for (uint32_t i = 0; i < n; ++i)
        if (ConstCharMapHairStyle(i, race, profession, sex) == value)
          return i;
      return value;
    }
    case KIND_FACE: {
      // Face values are numbered through races 0, 1 and 2 in turn, so each race's count is taken
      // off until the value fits. With counts 5, 4 and 6, value 7 is index 2 of race 1. The race
      // argument plays no part here.
      uint32_t first = 0;
      for (uint32_t r = 0; r < 3; ++r) {
        const uint32_t n = FaceCount(r, sex, profession);
        if (value < first + n)
          return value - first;
        first += n;
      }
      return value;
    }
    case KIND_HAIR_COLOR:
    case KIND_SKIN_COLOR: {
      // For race 0 the stored colour is the index itself; the other races need a search through
      // their map, where the first match wins.
      if (race == 0)
        return value;
      const uint32_t n = ConstCharGetAppearanceCount(kind, race, profession, sex);
      for (uint32_t i = 0; i < n; ++i)
        if ((kind == KIND_HAIR_COLOR ? ConstCharMapHairColor(i, race, profession)
                                     : ConstCharMapSkinColor(i, race, profession)) == value)
          return i;
      return value;
    }
    default:
      return value;
  }
}

// ---- Procedures ---------------------------------------------------------------------

int32_t CrAppearancePickDollProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmDollProc);
    case FRAME_MSG_CREATE: {
      // The control must be set up before it can take the appearance message sent below.
      const int32_t result = FrameDefProc(hdr, param, extra);  // the doll control first
      const DollCreate *create = CreateParam<const DollCreate>(param);
      ASSERT_MSG(create, "msg.createParam");
      if (!create)
        return result;
      if (PickDoll *d = CtlRecordCreate<PickDoll>(hdr)) {
        d->m_frameId = hdr->frameId;
        d->m_context = create->context;
        d->m_kind = create->kind;
        d->m_index = create->index;
        // DollTick depends on this registration; it moves and sizes the doll.
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_TICK);
        FrameSendMessage(hdr->frameId, DOLL_MSG_SET_APPEARANCE,
                         (void *)(uintptr_t)DollWord(d->m_context, d->m_kind, d->m_index),
                         nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<PickDoll>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  PickDoll *d = CtlRecordGet<PickDoll>(hdr);
  if (!d)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW:
      if (auto *draw = (const FrameDrawRec *)param) {
        const FrameRect &r = draw->clientRect;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(CR_ART_DOLL_FRAME, path);
        // The border art reaches 2.5 units beyond the doll on each side.
        FrameContentAddArt(hdr->frameId, {r.x0 - 2.5f, r.y0 - 2.5f, r.x1 + 2.5f, r.y1 + 2.5f},
                           path, Coord2u(64, 64), {0, 0}, {64, 64}, 7, 0, 0, nullptr);
      }
      break;
    case FRAME_MSG_MOUSE_OVER:
      // Leaving a picked doll must not shrink it.
      if (!d->m_picked) {
        d->m_hovered = param != nullptr;
        DollGrow(d, d->m_hovered);
      }
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0) {
        // Passes the cell index, as Key does, not the stored value. The doll does not mark itself;
        // the picker does that in Repick.
        d->m_context->SetAppearance(d->m_kind, d->m_index);
        CrPlaySound(CR_SOUND_SELECT);
        return 1;
      }
      break;
    case CR_PICK_DOLL_MSG_PICKED: {
      const bool picked = param != nullptr;
      // Without this test a Repick would shrink a doll that is only grown because the mouse is
      // over it.
      if (picked != d->m_picked) {
        d->m_picked = picked;
        DollGrow(d, picked);
      }
      return 1;
    }
    case CR_PICK_DOLL_MSG_FADE:
      if (param)
        DollFade(d, *(const CrPickFade *)param);
      return 1;
    case FRAME_MSG_TIMER:
      DollFadeStep(d, param ? ((const FrameTimerMsg *)param)->elapsed : FADE_TICK);
      return 1;
    case FRAME_MSG_TICK:
      if (auto *tick = (const FrameTickRec *)param)
        DollTick(d, tick->smoothed);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t CrAppearancePickProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const PickCreate *create = CreateParam<const PickCreate>(param);
      ASSERT_MSG(create, "msg.createParam");
      if (create)
        if (Pick *p = CtlRecordCreate<Pick>(hdr)) {
          p->m_frameId = hdr->frameId;
          CreatePick(p, create);
        }
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Pick>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  Pick *p = CtlRecordGet<Pick>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
      // The height follows the current choice count, so a new sex or profession needs a new
      // layout.
      if (auto *rec = (const FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {PICKER_WIDTH, CrPickHeight(Count(p))};
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        LayoutPick(p, rec->clientWidth, rec->clientHeight);
        return 1;
      }
      break;
    case CR_PICK_MSG_ACTIVE:
      Activate(p, param != nullptr);
      return 1;
    case CR_PICK_MSG_GET_STATE:
      // Written through extra; a null pointer leaves the message without effect.
      if (extra)
        *(uint32_t *)extra = (p->m_dirty ? (uint32_t)CR_PICK_STATE_DIRTY : 0u) |
                             (p->m_active ? (uint32_t)CR_PICK_STATE_ACTIVE : 0u) |
                             (p->m_relayout ? (uint32_t)CR_PICK_STATE_RELAYOUT : 0u);
      return 1;
    case FRAME_MSG_KEY_DOWN:
      if (auto *key = (const FrameKeyRec *)param) {
        Key(p, key->key);
        return 1;
      }
      break;
    case FRAME_MSG_TIMER:
      // The picker has a single timer, the one that drives the rebuild.
      Step(p);
      return 1;
    case CR_MSG_APPEARANCE:
      // param points to the kind that changed, not to its new value.
      if (param)
        AppearanceChanged(p, *(const uint32_t *)param);
      return 1;
    case CR_MSG_SEX:
    case CR_MSG_PROFESSION:
      Reshaped(p);
      return 1;
    case CR_MSG_STATE:
      StateChanged(p);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t CrAppearanceProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *context = CreateParam<CCharCreateContext>(param);
      ASSERT_MSG(context, "msg.createParam");
      if (context)
        if (Group *g = CtlRecordCreate<Group>(hdr)) {
          g->m_frameId = hdr->frameId;
          g->m_context = context;
          CreateGroup(g);
        }
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Group>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  Group *g = CtlRecordGet<Group>(hdr);
  if (!g)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_OVER_FRAME:
      if (auto *over = (const FrameMouseOverRec *)param)
        MouseOver(g, over->newFrame);
      break;
    case CR_MSG_SEX:
    case CR_MSG_PROFESSION:
      // The pickers may have new heights, and the lower ones are placed under the upper ones.
      FrameInvalidateLayout(g->m_frameId);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        LayoutGroup(g, rec->clientWidth, rec->clientHeight);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
