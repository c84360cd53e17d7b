/*
 * Keeps the designs of dialogs and computes from them where a child goes when its parent's size
 * differs from the design. Form files and in-memory tables both end up in two arrays: forms sorted
 * by name hash, and the controls of all forms, one run per form. Binding looks a form up, stores
 * its hash in the frame and a control index in each matching child, and queues those children for
 * layout; the queries then turn that index back into a control, its form and a size or position.
 * Loading has to come before binding, since an unknown name binds nothing.
 */
#include "engine/frame/frform.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "engine/frame/frform_internal.h"
#include "engine/frame/frplace_internal.h"

// The first and count of a form's controls are kept as 32 bits: at 16 bits
// a run past the 65,536th control of all forms would name another form's
// controls.

namespace {

TArray<FormRecord> s_forms(16);
// Grows only at its end until FormClearAll, so an index kept in a frame's formControl stays good
// while forms are added. Records in s_forms shift on insertion, so no pointer to one may be held
// across AddForm.
TArray<FormCtlSpec> s_ctlSpecs(64);

// Forms are found by bisection over the hashes.
FormRecord *FindForm(uint32_t hash, uint32_t *index) { return s_forms.FindSorted(hash, index); }

// Inserts a form at its sorted place; null when its hash is taken.
FormRecord *AddForm(uint32_t hash, uint32_t defWidth, uint32_t defHeight) {
  uint32_t index;
  if (FindForm(hash, &index))
    return nullptr;
  // The run starts at the present end of s_ctlSpecs, so the caller must append this form's
  // controls before another form is added, and then set the count.
  FormRecord record = {hash, (uint16_t)defWidth, (uint16_t)defHeight, s_ctlSpecs.Count(), 0};
  return s_forms.Insert(record, index);
}

// Letters may come in either case and any order, and unknown characters are skipped: "B L" gives
// bottom and left. Null or empty text gives 0, which centres the control on both axes.
uint32_t AnchorLetters(const char16_t *text) {
  uint32_t flags = 0;
  for (; text && *text; ++text) {
    switch (*text) {
      case u'B': case u'b': flags |= FORM_ANCHOR_BOTTOM; break;
      case u'L': case u'l': flags |= FORM_ANCHOR_LEFT; break;
      case u'R': case u'r': flags |= FORM_ANCHOR_RIGHT; break;
      case u'T': case u't': flags |= FORM_ANCHOR_TOP; break;
      case u'S': case u's': flags |= FORM_ANCHOR_SCREEN; break;
      default: break;
    }
  }
  return flags;
}

// One section of a form file as a form.
void LoadForm(HProfile profile, const char16_t *section) {
  uint32_t hash = StrHashI(section);
  uint32_t defWidth = ProfileGetUnsigned(profile, section, u"DefSize", 0, 0);
  uint32_t defHeight = ProfileGetUnsigned(profile, section, u"DefSize", 0, 1);
  FormRecord *form = AddForm(hash, defWidth, defHeight);
  // A section of the same name lands here just as a true hash collision does, and its controls are
  // dropped with it.
  if (!form) {
    LogMsg(2, u"Frame: Form '%s' hashes to same value as an existing form.", section);
    return;
  }
  // These are the sizes after the cut to 16 bits, so a DefSize of 65536 counts as zero in the
  // checks below.
  uint16_t formWidth = form->defWidth, formHeight = form->defHeight;
  uint32_t first = s_ctlSpecs.Count();

  HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
  while (const char16_t *key = ProfileKeyEnumNext(keys)) {
    if (!StrCmpI(key, u"DefSize"))
      continue;
    uint32_t keyHash = StrHashI(key);
    bool taken = false;
    // Only this form's run is searched: the same key in two forms is no clash, as Bind looks
    // through one form's run at a time.
    for (uint32_t i = first; i < s_ctlSpecs.Count() && !taken; ++i)
      taken = s_ctlSpecs[i].key == keyHash;
    if (taken) {
      LogMsg(2,
             u"Frame: Control key '%s' in form '%s' hashes to the same value as another key in "
             u"the same section.",
             key, section);
      continue;
    }
    FormCtlSpec spec = {};
    spec.key = keyHash;
    // With the form's hash in the control, a control index alone is enough to reach the design
    // size later.
    spec.formHash = hash;
    spec.anchorFlags = AnchorLetters(ProfileGetString(profile, section, key, nullptr, 4));
    // Only a control held by just its left or top side ignores the design size on that axis; far,
    // stretched and centred ones subtract it. The message is a warning: the control is added all
    // the same.
    if (!(spec.anchorFlags & FORM_ANCHOR_SCREEN)) {
      uint32_t horizontal = spec.anchorFlags & (FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT);
      uint32_t vertical = spec.anchorFlags & (FORM_ANCHOR_TOP | FORM_ANCHOR_BOTTOM);
      if (horizontal != FORM_ANCHOR_LEFT && !formWidth)
        LogMsg(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key,
               section);
      if (vertical != FORM_ANCHOR_TOP && !formHeight)
        LogMsg(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key,
               section);
    }
    // Value 4 holds the anchor letters, so the minimum size is in values 5 and 6. A missing number
    // reads as 0, and a large one keeps its low 16 bits: a y of 70000 becomes 4464.
    spec.x = (int16_t)ProfileGetInt(profile, section, key, 0, 0);
    spec.y = (int16_t)ProfileGetInt(profile, section, key, 0, 1);
    spec.width = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 2);
    spec.height = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 3);
    spec.minWidth = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 5);
    spec.minHeight = (uint16_t)ProfileGetUnsigned(profile, section, key, 0, 6);
    s_ctlSpecs.Add(spec);
  }
  HandleClose(keys);
  // The insertion above may have moved the record.
  FindForm(hash, nullptr)->ctlSpecCount = s_ctlSpecs.Count() - first;
}

// Any negative index but FORM_CONTROL_NONE turns into a huge unsigned number and fails the assert.
// The pointer is good only until the next control is added.
const FormCtlSpec *ControlOf(int32_t ctlSpec) {
  if (ctlSpec == FORM_CONTROL_NONE)
    return nullptr;
  ASSERT_MSG((uint32_t)ctlSpec < s_ctlSpecs.Count(), "m_ctlSpec < s_ctlSpecs.Count()");
  return &s_ctlSpecs[(uint32_t)ctlSpec];
}

// The form must be there: a control is added only after its form, and both tables are cleared
// together.
const FormRecord &FormOfControl(const FormCtlSpec &spec) {
  const FormRecord *form = FindForm(spec.formHash, nullptr);
  ASSERT_MSG(form, "dlgSpec");
  return *form;
}

// What a control is laid out against: its parent, or the whole UI.
void ReferenceSize(const FormCtlSpec &spec, const uint32_t parentSize[2], uint32_t out[2]) {
  if (spec.anchorFlags & FORM_ANCHOR_SCREEN) {
    FramePoint root;
    FrameGetScreenSize(&root);
    out[0] = MathRoundToUnsigned(root.x);
    out[1] = MathRoundToUnsigned(root.y);
  } else {
    out[0] = parentSize[0];
    out[1] = parentSize[1];
  }
}

// One axis of a control's size: stretched with both anchors of the pair.
uint32_t SizeAxis(uint32_t size, bool stretch, uint32_t reference, uint32_t design) {
  if (!size || !stretch)
    return size;
  // Adds the parent's growth over the design: 380 wide in a 400 design becomes 580 in a parent of
  // 600. The sum is signed and 64 bits wide so that a shrunken parent gives a negative number to
  // clamp, not a wrapped huge one. The floor is 1 because 0 means a size still to be measured.
  int64_t v = (int64_t)size + reference - design;
  return v < 1 ? 1 : (uint32_t)v;
}

// One axis of a control's place. The arithmetic is unsigned, halves
// rounding down, as the design offsets were made for.
uint32_t PlaceAxis(int16_t pos, uint32_t size, bool nearSide, bool farSide, uint32_t reference,
                   uint32_t design, uint32_t own) {
  // A negative position is sign-extended and then wraps; the sums below wrap back, so the caller's
  // cast to int32_t gives the right signed result. The near side is tested first and so wins when
  // both anchors are set.
  uint32_t p = (uint32_t)(int32_t)pos;
  if (nearSide)
    return p;
  // For a control at 250, 20 high, in a 300 design, a parent of 500 gives 250 + 20 + 500 - 300 -
  // 20 = 450: still 30 from the far edge.
  if (farSide)
    return p + size + reference - design - own;  // the far margin stays as designed
  // Each term is halved by itself; one division of the whole sum would move controls with odd
  // sizes. Two terms of 5 give 2 + 2 = 4 here, not 5.
  return size / 2 + reference / 2 + p - design / 2 - own / 2;  // the centre offset stays
}

// Binds frame to the form with that hash.
void Bind(Frame *frame, uint32_t hash) {
  const FormRecord *form = FindForm(hash, nullptr);
  if (!form)
    return;
  // Despite its name, formIndex holds the form's hash, which stays valid when later insertions
  // shift the records.
  frame->formIndex = (int32_t)hash;
  uint32_t first = form->firstCtlSpec, count = form->ctlSpecCount;
  for (uint32_t i = first; i < first + count; ++i) {
    const FormCtlSpec &spec = s_ctlSpecs[i];
    // The key is a child code or a name hash depending on where the form came from, so the flag
    // must pick the lookup. A control without a matching child is passed over.
    Frame *child = spec.anchorFlags & FORM_ANCHOR_MEMORY
                       ? FrameFindChild(&frame->relation, (int32_t)spec.key)
                       : FrameFindNamed(&frame->relation, spec.key);
    if (!child)
      continue;
    child->formControl = (int32_t)i;
    FramePlacementQueue(child, false);
  }
}

bool HasKeys(HProfile profile, const char16_t *section) {
  HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
  bool any = ProfileKeyEnumNext(keys) != nullptr;
  HandleClose(keys);
  return any;
}

Frame *RecordOrRoot(uint32_t frame) { return frame ? FrameFromId(frame) : FrameGetRoot(); }

}  // namespace

//============================================================================
// Loading and binding

void FrameLoadFormFile(const char16_t *filename) {
  ASSERT(filename);
  HProfile profile = ProfileCreate();
  if (!ProfileLoadFile(profile, filename)) {
    uint32_t stream;
    uint32_t fileId = ExtractArchiveFileId(filename, &stream);
    if (fileId) {
      // The longest text is "0x" and eight digits, 11 characters with the terminator.
      char16_t id[16];
      StrPrintf(id, 16, u"%#08x", fileId);
      LogMsg(2, u"Frame: Failed to load form file %s", id);
    } else {
      LogMsg(2, u"Frame: Failed to load form file %s", filename);
    }
    HandleClose(profile);
    return;
  }
  HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
  while (const char16_t *section = ProfileSectionEnumNext(sections)) {
    // The profile keeps a nameless section for keys before the first
    // name; without keys it is no form.
    if (!*section && !HasKeys(profile, section))
      continue;
    LoadForm(profile, section);
  }
  HandleClose(sections);
  HandleClose(profile);
}

void FormRegister(const char16_t *formName, int32_t defWidth, int32_t defHeight, uint32_t count,
                  const FrameFormControl *controls) {
  ASSERT(formName);
  ASSERT(count);
  ASSERT(controls);
  uint32_t hash = StrHashI(formName);
  FormRecord *form = AddForm(hash, (uint32_t)defWidth, (uint32_t)defHeight);
  if (!form)
    return;  // the first definition stays
  // The count can be set beforehand because the loop adds every entry; LoadForm, which may skip
  // keys, has to count afterwards.
  form->ctlSpecCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    const FrameFormControl &c = controls[i];
    // The memory flag keeps a child code from being taken for a name hash, here and in
    // FormFindControl.
    FormCtlSpec spec = {(uint32_t)c.childCode, hash, c.anchorFlags | FORM_ANCHOR_MEMORY,
                        (int16_t)c.x,           (int16_t)c.y,
                        (uint16_t)c.width,      (uint16_t)c.height,
                        (uint16_t)c.minWidth,   (uint16_t)c.minHeight};
    s_ctlSpecs.Add(spec);
  }
}

void FrameSetFormFromMemory(uint32_t frame, const char16_t *formName, int32_t defWidth,
                            int32_t defHeight, uint32_t count, const FrameFormControl *controls) {
  ASSERT(formName);
  ASSERT_MSG(count, "formControlCount");
  ASSERT_MSG(controls, "formControls");
  // When the name is already taken this adds nothing, and the frame is bound to the existing form
  // with that form's controls.
  FormRegister(formName, defWidth, defHeight, count, controls);
  Bind(RecordOrRoot(frame), StrHashI(formName));
}

void FrameSetFormName(uint32_t frame, const char16_t *formName) {
  ASSERT(formName);
  Bind(RecordOrRoot(frame), StrHashI(formName));
}

//============================================================================
// Queries

void FormGetDefSize(const Frame *frame, uint32_t out[2]) {
  // A formIndex of -1 becomes FORM_HASH_NONE in this cast.
  FormDefSize((uint32_t)frame->formIndex, out);
}

void FormGetControlMinSize(const Frame *frame, uint32_t out[2]) {
  FormControlMinSize(frame->formControl, out);
}

void FormGetControlSize(const Frame *frame, const uint32_t parentSize[2], uint32_t out[2]) {
  FormControlSize(frame->formControl, parentSize, out);
}

void FormGetControlPosition(const Frame *frame, const int32_t offset[2],
                            const uint32_t parentSize[2], const uint32_t ownSize[2],
                            int32_t out[2]) {
  FormControlPosition(frame->formControl, offset, parentSize, ownSize, out);
}

void FormDefSize(uint32_t formHash, uint32_t out[2]) {
  out[0] = out[1] = 0;
  if (formHash == FORM_HASH_NONE)
    return;
  const FormRecord *form = FindForm(formHash, nullptr);
  // A hash other than FORM_HASH_NONE must name a form still in the table; a frame left bound
  // across FormClearAll would stop here.
  ASSERT_MSG(form, "dlgSpec");
  out[0] = form->defWidth;
  out[1] = form->defHeight;
}

void FormControlMinSize(int32_t ctlSpec, uint32_t out[2]) {
  out[0] = out[1] = 0;
  if (const FormCtlSpec *spec = ControlOf(ctlSpec)) {
    out[0] = spec->minWidth;
    out[1] = spec->minHeight;
  }
}

void FormControlSize(int32_t ctlSpec, const uint32_t parentSize[2], uint32_t out[2]) {
  out[0] = out[1] = 0;
  const FormCtlSpec *spec = ControlOf(ctlSpec);
  if (!spec)
    return;
  // The design size comes from the control's own form, whichever form the parent is bound to at
  // the moment.
  const FormRecord &form = FormOfControl(*spec);
  uint32_t ref[2];
  ReferenceSize(*spec, parentSize, ref);
  uint32_t flags = spec->anchorFlags;
  out[0] = SizeAxis(spec->width,
                    (flags & FORM_ANCHOR_LEFT) && (flags & FORM_ANCHOR_RIGHT), ref[0],
                    form.defWidth);
  out[1] = SizeAxis(spec->height,
                    (flags & FORM_ANCHOR_BOTTOM) && (flags & FORM_ANCHOR_TOP), ref[1],
                    form.defHeight);
}

void FormControlPosition(int32_t ctlSpec, const int32_t offset[2], const uint32_t parentSize[2],
                         const uint32_t ownSize[2], int32_t out[2]) {
  out[0] = out[1] = 0;
  const FormCtlSpec *spec = ControlOf(ctlSpec);
  if (!spec)
    return;
  const FormRecord &form = FormOfControl(*spec);
  uint32_t ref[2];
  ReferenceSize(*spec, parentSize, ref);
  uint32_t flags = spec->anchorFlags;
  // The own size may differ from the designed one, through stretching, measuring or the minimum,
  // so both go in: the far margin and the centre are kept for the real size.
  uint32_t x = PlaceAxis(spec->x, spec->width, flags & FORM_ANCHOR_LEFT, flags & FORM_ANCHOR_RIGHT,
                         ref[0], form.defWidth, ownSize[0]);
  uint32_t y = PlaceAxis(spec->y, spec->height, flags & FORM_ANCHOR_TOP,
                         flags & FORM_ANCHOR_BOTTOM, ref[1], form.defHeight, ownSize[1]);
  // So far the place is relative to the whole UI; taking off the parent's offset makes it relative
  // to the parent, like the others.
  if (flags & FORM_ANCHOR_SCREEN) {
    x -= (uint32_t)offset[0];
    y -= (uint32_t)offset[1];
  }
  out[0] = (int32_t)x;
  out[1] = (int32_t)y;
}

//============================================================================
// Tables

const FormRecord *FormFind(uint32_t hash) { return FindForm(hash, nullptr); }

uint32_t FormCtlSpecCount() { return s_ctlSpecs.Count(); }

const FormCtlSpec &FormGetCtlSpec(uint32_t index) { return s_ctlSpecs[index]; }

int32_t FormFindControl(const char16_t *formName, const char16_t *controlName) {
  const FormRecord *form = FindForm(StrHashI(formName), nullptr);
  if (!form)
    return FORM_CONTROL_NONE;
  uint32_t key = StrHashI(controlName);
  // Controls given in memory are left out, since their key is a child code that might happen to
  // equal the name's hash.
  for (uint32_t i = form->firstCtlSpec; i < form->firstCtlSpec + form->ctlSpecCount; ++i)
    if (s_ctlSpecs[i].key == key && !(s_ctlSpecs[i].anchorFlags & FORM_ANCHOR_MEMORY))
      return (int32_t)i;
  return FORM_CONTROL_NONE;
}

// Frames keep the hash and index they were bound with, so none that is still bound may be queried
// after this.
void FormClearAll() {
  s_forms.Clear();
  s_ctlSpecs.Clear();
}
