// The account creation wizard, its e-mail panel, and the page mechanism of
// the account wizards.
#include "yv/ui/account/actwizcreate.h"

#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/text/text.h"
#include "yv/ui/account/actfrlogin.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/uigame.h"

namespace {

enum : uint32_t {
  MSG_LANGUAGE = 64,
  // The states are also bit positions in the rows' masks: STATE_EMAIL is 2, so a row shown there
  // carries the mask 4. ActWizShowPage shows nothing for states from 32 up.
  STATE_START = 1,
  STATE_EMAIL = 2,
  STATE_COUNT = 3,
  // A next link past the last page: the page may go on.
  STATE_GO_ON = STATE_COUNT,
  TEXT_CANCEL = 24,
  TEXT_NEXT = 28,
  TEXT_PREV = 27,
  TEXT_CREATE = 447,
  TEXT_TITLE_START = 78,
  TEXT_TITLE_EMAIL = 76,
  TEXT_HEADER = 160,
  TEXT_START_CREATE = 162,
  TEXT_CREATED = 298,
  TEXT_EMAIL_EXPLAIN = 31429,
  TEXT_EMAIL_POLICY = 54,
  TEXT_EMAIL = 55,
  TEXT_EMAIL_VERIFY = 56,
  TEXT_PASSWORD = 172,
  TEXT_PASSWORD_VERIFY = 57,
  TEXT_ERROR_EMAIL = 52,
  TEXT_ERROR_EMAIL_VERIFY = 129,
  TEXT_ERROR_PASSWORD = 297,
  TEXT_ERROR_PASSWORD_VERIFY = 53,
  ERROR_KIND_CREATE_ACCOUNT = 13,
  CANCEL_CREATE_ACCOUNT = 0,
  RESULT_CANCELLED = 1,
  STYLE_BACK = 0x2000,
  STYLE_FORWARD = 0x4000,
  STYLE_START_CREATE = 0x40000,
  STYLE_PASSWORD = 0x1000000,
  STYLE_MARK = 768,
  STYLE_ERROR_TEXT = 0x2000,
  BORDER_CLASS_FLAGS = 16,
  // The marks: four 32 x 32 images cut from one 64 x 64 art.
  ART_MARKS = 0x1F1014,
  ART_BOTTOM_BAR = 0x1F1003,  // 256 x 64
  ART_BANNER = 0x1F1016,      // 512 x 64
  // The backdrop bands, stretched over the band.
  ART_BACKDROP_FIRST = 0x1F1018,
  ART_BACKDROP_SECOND = 0x1F101A,
  BACKDROP_ART_SIZE = 256,
  // How the banner and the bands are drawn.
  ART_TEX_OP = 7,
  ART_LAYER_FLAGS = 410,
  ART_MATERIAL_FLAGS = 0x3E0,
  MARK_SIZE = 32,
  MARK_ART_SIZE = 64,
  MARKS = 4,
  FIELDS = 4,
};
constexpr float FADE_SECONDS = 0.25f;

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

// True for the frame itself and for its descendants, false when nothing has the focus.
// ActWizShowPage uses it to leave the focus in a field that is being typed in.
bool FocusWithin(uint32_t frame) {
  uint32_t focus = FrameGetFocus();
  return focus && (focus == frame || FrameIsAncestor(frame, focus));
}

}  // namespace

// The pre-game screens' bottom bar: a band of art along the top of the frame.
int32_t ActWizBottomBarProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
      break;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // Bit 1 stands for layer 1, counted as in ActPanelBackdropProc. When only other layers are
      // dirty, no art is added.
      if (draw->dirtyLayers & 2) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ART_BOTTOM_BAR, path);
        // The art keeps its height of 64 but is stretched from 256 to the whole client width.
        const FrameRect &r = draw->clientRect;
        FrameContentAddArt(hdr->frameId, FrameRect{r.x0, r.y0, r.x1, r.y0 + 64}, path,
                           Coord2u(256, 64), FramePoint{0, 0}, FramePoint{256, 64}, 4, 0, 1,
                           nullptr);
      }
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

namespace {

// The same 380 as the height of the page forms, so the band fills such a page; in a taller frame
// it keeps to the bottom edge.
constexpr float BACKDROP_HEIGHT = 380;
constexpr float BACKDROP_RIGHT_GAP = 8;
constexpr uint32_t BACKDROP_LAYER = 1;

// One layer of the art through the screens' material.
HGrMaterial ArtMaterial(HGrTexture texture) {
  // Named constants, because GrMaterialCreate takes pointers to per-layer values and an enumerator
  // has no address.
  const uint32_t texOp = ART_TEX_OP, layerFlags = ART_LAYER_FLAGS;
  return GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, ART_MATERIAL_FLAGS,
                          0);
}

// The caller owns the returned handle and closes it once the texture is in a material or copied.
HGrTexture LoadArt(uint32_t fileId, uint32_t flags) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return GrTextureLoad(path, flags);
}

// The band's recolouring by the class flags: hue turn and saturation.
void BackdropTint(uint32_t flags, float *hue, float *saturation) {
  *hue = 0;
  *saturation = 1;
  // The panel flag wins when both are set. Without either flag hue 0 and saturation 1 remain,
  // which the caller takes as no recolouring.
  if (flags & ACT_BACKDROP_PANEL) {
    *hue = -3.0f;
  } else if (flags & ACT_BACKDROP_EXPLAIN) {
    bool second = flags & ACT_BACKDROP_SECOND_ART;
    *hue = second ? -2.5f : -1.6f;
    *saturation = second ? 1.0f : 0.46f;
  }
}

}  // namespace

// Added to a panel as a further class; the flags given with the class arrive in hdr->flags and
// choose both the art and its tint. Other messages, and drawing when layer 1 is not dirty, go
// straight to the default procedure.
int32_t ActPanelBackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The layer above the panels' own background, which fills layer 0: within
  // one layer the order of two materials is not kept.
  if (hdr->msgId == FRAME_MSG_DRAW && param &&
      (((const FrameDrawRec *)param)->dirtyLayers & (1u << BACKDROP_LAYER))) {
    const FrameRect &r = ((const FrameDrawRec *)param)->clientRect;
    uint32_t art = hdr->flags & ACT_BACKDROP_SECOND_ART ? ART_BACKDROP_SECOND : ART_BACKDROP_FIRST;
    float hue, saturation;
    BackdropTint(hdr->flags, &hue, &saturation);
    HGrTexture texture = LoadArt(art, GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_SINGLE_LEVEL);
    // The neutral tint skips the copy and draws the loaded art directly.
    if (hue != 0 || saturation != 1) {
      // A recoloured copy: the shared art keeps its colours.
      HGrTexture copy = GrTextureCreateModifiable(
          0, Coord2u(BACKDROP_ART_SIZE, BACKDROP_ART_SIZE), 0,
          GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_SINGLE_LEVEL);
      GrTextureBltAll(copy, Coord2u(0, 0), texture, 0);
      GrTextureAdjustColor(copy, 0, 1, hue, saturation, 1);
      // The loaded art is let go only after its pixels are in the copy. From here on texture names
      // the copy, so the single close further down serves both paths.
      HandleCloseSafe(texture);
      texture = copy;
    }
    HGrMaterial material = ArtMaterial(texture);
    // The material is made before the texture handle is closed, and the frame gets the material
    // before that handle is closed in turn. StartPageProc keeps the same order for its banner.
    HandleCloseSafe(texture);
    // In a client area of 480 x 400 the band runs from x 0 to 472 and from y 20 to 400.
    FrameContentAddMaterial(hdr->frameId,
                            FrameRect{r.x0, r.y1 - BACKDROP_HEIGHT, r.x1 - BACKDROP_RIGHT_GAP, r.y1},
                            material, FramePoint{1, 1}, FramePoint{0, 0}, BACKDROP_LAYER,
                            nullptr);
    HandleCloseSafe(material);
  }
  return FrameDefProc(hdr, param, extra);
}

namespace {

// ---------------------------------------------------------------------------
// The e-mail panel

struct CrEmail {
  // Owned by the panel's record: made in CrEmailCreate and closed when the panel is destroyed.
  HFrameImageList marks;
};

// The order of the fields: e-mail, its repeat, password, its repeat. The marks, the error texts,
// the names and the valid array all use the same index, so a change of order has to be made in all
// of them.
const int32_t FIELD_EDIT[FIELDS] = {ACT_CR_EMAIL_CHILD_EDIT, ACT_CR_EMAIL_CHILD_VERIFY_EDIT,
                                    ACT_CR_EMAIL_CHILD_PASSWORD_EDIT,
                                    ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT};

// Each row gives a child code and then x, y, width and height. Labels and edits alternate from
// code 2 in steps of 52 units; the marks 11 to 14 stand right of the edits, which end at x = 376,
// and the errors 16 to 19 right of the labels. Code 10, the border, spans the whole panel.
const FrameFormControl EMAIL_FORM[] = {
    {0, 16, 16, 448, 40, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {1, 16, 60, 448, 36, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {2, 16, 104, 200, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {3, 16, 124, 360, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {4, 16, 156, 200, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {5, 16, 176, 360, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {6, 16, 208, 200, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {7, 16, 228, 360, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {8, 16, 260, 200, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {9, 16, 280, 360, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {10, 0, 0, 480, 380, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {11, 384, 124, 24, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {12, 384, 176, 24, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {13, 384, 228, 24, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {14, 384, 280, 24, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {16, 224, 104, 240, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {17, 224, 156, 240, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {18, 224, 208, 240, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {19, 224, 260, 240, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
};

uint32_t MakeText(uint32_t frame, uint32_t style, int32_t code, const char16_t *name,
                  const char16_t *coded) {
  uint32_t text = FrameCreate(frame, style, code, CtlTextProc, nullptr, name);
  CtlTextSetCodedText(text, coded);
  return text;
}

// The border's rectangle is the full 480 x 380 in both forms that use it and so overlaps the other
// controls, which is why its mouse flags and z-order are set apart from theirs.
void MakeBorder(uint32_t frame, int32_t code, const char16_t *name) {
  uint32_t border = FrameCreate(frame, 0, code, UiCtlPanelProc, nullptr, name);
  FrameSetClassFlags(border, UiCtlPanelProc, BORDER_CLASS_FLAGS, 0);
  FrameSetMouseFlags(border, 0, 0xFFFFFFFF);
  FrameSetZOrder(border, -1);
}

// Creates the children in the order of the shared field index and applies the form last, when all
// the frames it places exist.
void CrEmailCreate(uint32_t panel, CrEmail *state) {
  static const struct {
    int32_t code;
    const char16_t *name;
    uint32_t textId;
  } LABELS[] = {
      {2, u"EmailText", TEXT_EMAIL},
      {4, u"EmailVerifyText", TEXT_EMAIL_VERIFY},
      {6, u"PasswordText", TEXT_PASSWORD},
      {8, u"PasswordVerifyText", TEXT_PASSWORD_VERIFY},
  };
  static const char16_t *const EDITS[FIELDS] = {u"EmailEdit", u"EmailVerifyEdit",
                                                u"PasswordEdit", u"PasswordVerifyEdit"};
  static const char16_t *const MARK_NAMES[FIELDS] = {
      u"ErrorEmailImg", u"ErrorEmailVerifyImg", u"ErrorPasswordImg", u"ErrorPasswordVerifyImg"};
  static const char16_t *const ERROR_NAMES[FIELDS] = {u"ErrorEmail", u"ErrorEmailVerify",
                                                      u"ErrorPassword", u"ErrorPasswordVerify"};

  MakeText(panel, 0, 0, u"EmailExplain", TextEncodeId(TEXT_EMAIL_EXPLAIN));
  uint32_t policy = MakeText(panel, 0, 1, u"EmailPolicyText", TextEncodeId(TEXT_EMAIL_POLICY));
  FrameSetTextStyle(policy, 8);
  for (const auto &label : LABELS)
    MakeText(panel, 0, label.code, label.name, TextEncodeId(label.textId));
  for (uint32_t i = 0; i < FIELDS; ++i) {
    // Fields 0 and 1 are the addresses, 2 and 3 the passwords; this decides both the style and the
    // length limit.
    bool password = i >= 2;
    uint32_t edit = FrameCreate(panel, password ? (uint32_t)STYLE_PASSWORD : 0u, FIELD_EDIT[i],
                                UiCtlEditProc, nullptr, EDITS[i]);
    uint32_t chars = password ? (uint32_t)ACT_CR_PASSWORD_CHARS : (uint32_t)ACT_CR_EMAIL_CHARS;
    // One more than the text length, the same count that FieldText passes when it reads the edit
    // back.
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(chars + 1), nullptr);
  }
  MakeBorder(panel, 10, u"Border");

  // The 64 x 64 art holds two images of 32 across and two down, which makes the four marks.
  state->marks = UiCtlCreateImageList(2, 7, 0, Coord2u(MARK_SIZE, MARK_SIZE),
                                      Coord2u(MARK_ART_SIZE, MARK_ART_SIZE), ART_MARKS, MARKS);
  // The marks start as invalid, which fits fields that are still empty; CrEmailValidate switches
  // them on the first change.
  CtlImageListImage image = {state->marks, (int32_t)ACT_CR_EMAIL_MARK_INVALID};
  for (uint32_t i = 0; i < FIELDS; ++i)
    FrameCreate(panel, STYLE_MARK, ACT_CR_EMAIL_CHILD_MARK_FIRST + (int32_t)i, CtlImageListProc,
                &image, MARK_NAMES[i]);

  // Validation wants more than ACT_CR_PASSWORD_MIN characters, so the text names that number plus
  // one, the shortest length accepted. Changing the comparison there means changing this argument
  // too.
  const char16_t *errors[FIELDS] = {
      TextEncodeId(TEXT_ERROR_EMAIL), TextEncodeId(TEXT_ERROR_EMAIL_VERIFY),
      TextEncodeIdArgs(TEXT_ERROR_PASSWORD, TEXT_PARAM_NUM_FIRST, ACT_CR_PASSWORD_MIN + 1, 0),
      TextEncodeId(TEXT_ERROR_PASSWORD_VERIFY)};
  for (uint32_t i = 0; i < FIELDS; ++i)
    MakeText(panel, STYLE_ERROR_TEXT, ACT_CR_EMAIL_CHILD_ERROR_FIRST + (int32_t)i, ERROR_NAMES[i],
             errors[i]);
  FrameSetFormFromMemory(panel, u"ActCrEmail", 480, 380, sizeof EMAIL_FORM / sizeof EMAIL_FORM[0],
                         EMAIL_FORM);
}

// The text of a field; at most chars units are read, the rest is dropped.
void FieldText(uint32_t panel, uint32_t field, char16_t *buffer, uint32_t chars) {
  // The buffer needs room for chars + 1 units. Clearing all of it gives an empty text when the
  // edit is missing, and lets CrEmailValidate compare whole arrays, because nothing stale follows
  // the terminator.
  memset(buffer, 0, (chars + 1) * sizeof(char16_t));
  if (uint32_t edit = Child(panel, FIELD_EDIT[field]))
    CtlEditGetText(edit, chars + 1, buffer);
}

// Checks all four fields on each change, since editing one field can alter the verdict on its
// repeat. The marks show the single results, and the parent hears only whether all of them hold.
void CrEmailValidate(uint32_t panel) {
  char16_t email[ACT_CR_EMAIL_CHARS + 1], emailAgain[ACT_CR_EMAIL_CHARS + 1];
  char16_t password[ACT_CR_PASSWORD_CHARS + 1], passwordAgain[ACT_CR_PASSWORD_CHARS + 1];
  FieldText(panel, 0, email, ACT_CR_EMAIL_CHARS);
  FieldText(panel, 1, emailAgain, ACT_CR_EMAIL_CHARS);
  FieldText(panel, 2, password, ACT_CR_PASSWORD_CHARS);
  FieldText(panel, 3, passwordAgain, ACT_CR_PASSWORD_CHARS);
  uint32_t passwordLength = 0;
  while (password[passwordLength])
    ++passwordLength;

  bool valid[FIELDS];
  valid[0] = ActSvc().nameFilterAccount(email) == 0;
  // A repeat counts only when the field it repeats is valid, so two equal but unacceptable
  // addresses are both marked invalid. The comparison covers the whole arrays and depends on
  // FieldText having cleared them.
  valid[1] = valid[0] && !memcmp(email, emailAgain, sizeof email);
  // Strictly longer: a password of exactly ACT_CR_PASSWORD_MIN characters fails.
  valid[2] = passwordLength > ACT_CR_PASSWORD_MIN;
  valid[3] = valid[2] && !memcmp(password, passwordAgain, sizeof password);
  memset(password, 0, sizeof password);
  memset(passwordAgain, 0, sizeof passwordAgain);

  bool all = true;
  for (uint32_t i = 0; i < FIELDS; ++i) {
    if (uint32_t mark = Child(panel, ACT_CR_EMAIL_CHILD_MARK_FIRST + (int32_t)i))
      CtlImageListSetIndex(mark, valid[i] ? (int32_t)ACT_CR_EMAIL_MARK_VALID
                                          : (int32_t)ACT_CR_EMAIL_MARK_INVALID);
    all = all && valid[i];
  }
  // Sent after each check, even when the verdict is the same as before. The wizard turns it into
  // its next link, which in turn enables or disables the create button.
  FrameNotifyParent(panel, all ? ACT_CR_EMAIL_NOTIFY_VALID : ACT_CR_EMAIL_NOTIFY_INVALID, nullptr,
                    nullptr);
}

void CrEmailOnChildNotify(uint32_t panel, const FrameNotifyRec *rec) {
  // The class is checked as well as the number, so the same notification number from another kind
  // of child does not start a validation.
  if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED && FrameHasClass(rec->childId, UiCtlEditProc)) {
    CrEmailValidate(panel);
    return;
  }
  // The error texts have consecutive codes in field order, so the difference is the field's index:
  // the third error text gives 2, the password edit. The difference is signed because lower codes
  // make it negative.
  int32_t error = rec->childCode - ACT_CR_EMAIL_CHILD_ERROR_FIRST;
  if (error >= 0 && error < (int32_t)FIELDS && rec->notifyId == 5)
    FrameSetFocus(Child(panel, FIELD_EDIT[error]));
}

// Answers ACT_CR_EMAIL_MSG_READ. Only fields 0 and 2 are read: the repeats served the validation
// and are not sent. Nothing is validated here, so the caller has to know that the input was
// accepted.
void CrEmailRead(uint32_t panel, ActCrEmailFields *out) {
  char16_t email[ACT_CR_EMAIL_CHARS + 1], password[ACT_CR_PASSWORD_CHARS + 1];
  FieldText(panel, 0, email, ACT_CR_EMAIL_CHARS);
  FieldText(panel, 2, password, ACT_CR_PASSWORD_CHARS);
  // The last unit of each field stays the terminator.
  email[ACT_CR_EMAIL_CHARS - 1] = 0;
  password[ACT_CR_PASSWORD_CHARS - 1] = 0;
  // The lengths come from the receiver's arrays, which must not be longer than the local ones.
  memcpy(out->email, email, sizeof out->email);
  memcpy(out->password, password, sizeof out->password);
  memset(password, 0, sizeof password);
}

// ---------------------------------------------------------------------------
// The start page

// The page's design when the data's form file has none: the banner across
// the page under the header, the button below it.
const FrameFormControl START_FORM[] = {
    {ACT_CREATE_LOGIN_CHILD_HEADER, 16, 16, 448, 40, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_LOGIN_CHILD_BORDER, 0, 0, 480, 380, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_LOGIN_CHILD_BANNER, 0, 72, 480, 60, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_LOGIN_CHILD_CREATE, 160, 300, 160, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
};

// The page keeps no record of its own. It builds its children on creation and afterwards only
// passes on the click of its button, leaving the choice of the next page to the wizard.
int32_t StartPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t page = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    uint32_t header =
        MakeText(page, 0, ACT_CREATE_LOGIN_CHILD_HEADER, u"Header", TextEncodeId(TEXT_HEADER));
    FrameSetTextStyle(header, 8);
    MakeBorder(page, ACT_CREATE_LOGIN_CHILD_BORDER, u"BorderCreate");
    uint32_t create = FrameCreate(page, STYLE_START_CREATE, ACT_CREATE_LOGIN_CHILD_CREATE,
                                  UiCtlBtnProc, nullptr, u"BtnCreate");
    CtlBtnSetCodedText(create, TextEncodeId(TEXT_START_CREATE));
    uint32_t banner =
        FrameCreate(page, 0, ACT_CREATE_LOGIN_CHILD_BANNER, CtlImgProc, nullptr, u"ImgBanner");
    HGrTexture texture = LoadArt(ART_BANNER, GR_TEXTURE_SINGLE_LEVEL);
    HGrMaterial material = ArtMaterial(texture);
    HandleCloseSafe(texture);
    // The whole texture, from 0,0 to 1,1, is used at its own size of 512 x 64; the form then gives
    // the banner frame 480 x 60.
    CtlImgSetImage(banner, material, FramePoint{0, 0}, FramePoint{1, 1}, FramePoint{512, 64});
    HandleCloseSafe(material);
    FrameSetZOrder(banner, 1);
    FrameSetFormFromMemory(page, u"ActCreate-CreateLogin", 480, 380,
                           sizeof START_FORM / sizeof START_FORM[0], START_FORM);
  } else if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    // Its button speaks for the page.
    auto *rec = (const FrameNotifyRec *)param;
    // Sent on under the page's own child code, so the wizard sees a click from
    // ACT_CREATE_CHILD_LOGIN and needs no knowledge of the button inside.
    if (rec->childCode == ACT_CREATE_LOGIN_CHILD_CREATE && rec->notifyId == CTL_BTN_NOTIFY_CLICK)
      FrameNotifyParent(page, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// The wizard

const ActWizRow CREATE_ROWS[] = {
    {ACT_CREATE_CHILD_BOTTOM_BAR, u"BottomBar", ActWizBottomBarProc, 0, 0, ACT_WIZ_ALL_STATES, -1, 0,
     false},
    {ACT_CREATE_CHILD_EMAIL, u"Email", ActCrEmailProc, 0, 0, 1u << STATE_EMAIL, 0, ACT_WIZ_FOCUS,
     true},
    {ACT_CREATE_CHILD_CANCEL, u"BtnCancel", nullptr, STYLE_BACK, TEXT_CANCEL, 1u << STATE_START,
     1, 0, false},
    {ACT_CREATE_CHILD_CREATE, u"BtnCreate", nullptr, STYLE_FORWARD, TEXT_CREATE,
     1u << STATE_EMAIL, 1, ACT_WIZ_ENABLE, false},
    {ACT_CREATE_CHILD_LOGIN, u"Login", StartPageProc, 0, 0, 1u << STATE_START, 0, 0, true},
    {ACT_CREATE_CHILD_NEXT, u"BtnNext", nullptr, STYLE_FORWARD, TEXT_NEXT, 1u << STATE_START, 1,
     ACT_WIZ_ENABLE, false},
    {ACT_CREATE_CHILD_PREV, u"BtnPrev", nullptr, STYLE_BACK, TEXT_PREV, 1u << STATE_EMAIL, 1, 0,
     false},
    {ACT_CREATE_CHILD_TITLE, u"TopBarText", CtlTextProc, 0, 0, ACT_WIZ_ALL_STATES, 1, 0, false},
};
// Both pages use the same form name and the same design; they differ in the title and in the rows
// their state shows.
const ActWizPage CREATE_PAGES[] = {
    {STATE_START, TEXT_TITLE_START, u"ActCreate-Base"},
    {STATE_EMAIL, TEXT_TITLE_EMAIL, u"ActCreate-Base"},
};
// The wizard's design when the data's form file has none.
const FrameFormControl CREATE_FORM[] = {
    {ACT_CREATE_CHILD_BOTTOM_BAR, 0, 704, 1024, 64, FORM_ANCHOR_LEFT | FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_CREATE_CHILD_TITLE, 272, 120, 480, 32, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_CHILD_LOGIN, 272, 160, 480, 380, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_CHILD_EMAIL, 272, 160, 480, 380, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_CHILD_CANCEL, 272, 560, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_CHILD_PREV, 272, 560, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_CHILD_NEXT, 632, 560, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_CREATE_CHILD_CREATE, 632, 560, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
};
// Cancel and Prev share one rectangle in the form, as do Next and Create, and so do the two page
// panels. That works because the state masks show only one of each pair at a time; a new state has
// to keep to this.
const ActWizTable CREATE_TABLE = {CREATE_ROWS,  sizeof CREATE_ROWS / sizeof CREATE_ROWS[0],
                                  CREATE_PAGES, sizeof CREATE_PAGES / sizeof CREATE_PAGES[0],
                                  ACT_CREATE_CHILD_TITLE, CREATE_FORM,
                                  sizeof CREATE_FORM / sizeof CREATE_FORM[0]};

struct WizCreate {
  CInterfaceState state{STATE_COUNT, STATE_START};
  // Set once by End, so that a further click during the fade does not end the wizard or log out
  // again.
  bool ended = false;
};

void ShowPage(uint32_t wiz, WizCreate *w) {
  ActWizShowPage(wiz, CREATE_TABLE, w->state);
}

// Reached from the cancel button and from closing the success message. It starts the fade, tells
// the parent and then logs out of the login client.
void End(uint32_t wiz, WizCreate *w) {
  if (w->ended)
    return;
  // Set before the notification goes out, so a call that comes back here from it returns at once.
  w->ended = true;
  ActWizEnd(wiz);
  ActSvc().gcLogout();
}

// Runs only while the create button is enabled, which ActWizShowPage ties to the next link and so
// to the last verdict of the e-mail panel. The reply comes later as GC_EVENT_ACCOUNT_CREATED and
// ends up in OnCreated.
void Submit(uint32_t wiz) {
  uint32_t panel = Child(wiz, ACT_CREATE_CHILD_EMAIL);
  uint32_t create = Child(wiz, ACT_CREATE_CHILD_CREATE);
  if (!panel || !create || !FrameIsEnabled(create))
    return;
  // Keeps a second request from being sent while this one runs. The wait dialog is not a row of
  // the table, so it is not disabled and can still be cancelled.
  ActWizEnableAll(wiz, CREATE_TABLE, false);
  FrameCreate(wiz, 0, ACT_CREATE_CHILD_NET_WAIT, ActSvc().netWaitProc, nullptr, nullptr);
  ActCrEmailFields fields = {};
  // The panel fills the structure while the message is handled, so the fields are ready on the
  // next line.
  FrameSendMessage(panel, ACT_CR_EMAIL_MSG_READ, &fields, nullptr);
  ActSvc().gcCreateAccount(fields.email, fields.password);
  memset(&fields, 0, sizeof fields);
}

// The wait dialog goes first, whatever the result. On success the controls stay disabled, because
// closing the message box ends the wizard. A cancelled request enables them at once, and for other
// results they come back when the error box is closed.
void OnCreated(uint32_t wiz, const ActClientEvent &event) {
  if (uint32_t wait = Child(wiz, ACT_CREATE_CHILD_NET_WAIT))
    FrameDestroy(wait);
  uint32_t result = event.Word();
  if (result == 0) {
    ActSvc().messageBox(wiz, ACT_CREATE_CHILD_MESSAGE_BOX, TextEncodeId(TEXT_CREATED));
  } else if (result == RESULT_CANCELLED) {
    ActWizEnableAll(wiz, CREATE_TABLE, true);
  } else {
    // The error box reads the reply as a login block; the rest stays zero.
    uint8_t block[LOGIN_RESULT_BYTES] = {};
    // Copies no more than arrived and no more than the block holds. The reply begins with its
    // result, which the box takes as the error code.
    memcpy(block, event.data, event.bytes < sizeof block ? event.bytes : sizeof block);
    ActSvc().errorBoxForLogin(wiz, ACT_CREATE_CHILD_ERROR_BOX, ERROR_KIND_CREATE_ACCOUNT, block);
  }
}

void OnChildNotify(uint32_t wiz, WizCreate *w, const FrameNotifyRec *rec) {
  uint32_t id = rec->notifyId;
  switch (rec->childCode) {
    case ACT_CREATE_CHILD_LOGIN:
      // The start page's own button chooses the e-mail page.
      if (id == CTL_BTN_NOTIFY_CLICK) {
        // Only the link is set; the page stays. ShowPage then finds a next link and enables the
        // next button, which does the actual move.
        w->state.SetNextState(STATE_EMAIL);
        ShowPage(wiz, w);
      }
      break;
    case ACT_CREATE_CHILD_NEXT:
      // The move needs an enabled button and a link that names a real state, so the link is tested
      // before GoNext follows it.
      if (id == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(rec->childId) &&
          w->state.ValidateState(w->state.GetNextState())) {
        w->state.GoNext();
        ShowPage(wiz, w);
      }
      break;
    case ACT_CREATE_CHILD_PREV:
      if (id == CTL_BTN_NOTIFY_CLICK && w->state.GetBackState() != UI_STATE_LINK_NONE) {
        w->state.GoBack();
        ShowPage(wiz, w);
      }
      break;
    case ACT_CREATE_CHILD_EMAIL:
      // STATE_GO_ON is no page, only a link that is not UI_STATE_LINK_NONE. That is enough for
      // ShowPage to enable the create button; the invalid verdict removes the link and disables it
      // again. Other notifications leave the page alone.
      if (id == ACT_CR_EMAIL_NOTIFY_VALID)
        w->state.SetNextState(STATE_GO_ON);
      else if (id == ACT_CR_EMAIL_NOTIFY_INVALID)
        w->state.SetNextState(UI_STATE_LINK_NONE);
      else
        break;
      ShowPage(wiz, w);
      break;
    case ACT_CREATE_CHILD_CREATE:
      if (id == CTL_BTN_NOTIFY_CLICK)
        Submit(wiz);
      break;
    case ACT_CREATE_CHILD_NET_WAIT:
      // The page comes back at once: a request the login client no longer
      // holds would otherwise never answer.
      if (id == 7) {
        ActSvc().gcCancel(CANCEL_CREATE_ACCOUNT);
        // Destroyed here because no reply may come to do it; OnCreated looks for the dialog and
        // copes when it is gone.
        FrameDestroy(rec->childId);
        ActWizEnableAll(wiz, CREATE_TABLE, true);
      }
      break;
    case ACT_CREATE_CHILD_CANCEL:
      if (id == CTL_BTN_NOTIFY_CLICK)
        End(wiz, w);
      break;
    case ACT_CREATE_CHILD_MESSAGE_BOX:
      // 6 is the notification a message box sends when it is closed. The account exists by now, so
      // the wizard has nothing more to do.
      if (id == 6)
        End(wiz, w);
      break;
    case ACT_CREATE_CHILD_ERROR_BOX:
      // The fields still hold their text, so the input can be corrected and sent again.
      if (id == 6)
        ActWizEnableAll(wiz, CREATE_TABLE, true);
      break;
  }
}

// The shell opens the wizard with this procedure.
const bool s_createInstalled = (UiGameSetActCreateProc(ActWizCreateProc), true);

}  // namespace

// ---------------------------------------------------------------------------
// Pages

void ActWizShowPage(uint32_t frame, const ActWizTable &table, const CInterfaceState &state) {
  uint32_t current = state.GetState();
  ASSERT_MSG(state.ValidateState(current), "m_state.ValidateState(state)");
  // A link of any value other than none counts, even one past the last page such as STATE_GO_ON.
  bool hasNext = state.GetNextState() != UI_STATE_LINK_NONE;
  bool hasBack = state.GetBackState() != UI_STATE_LINK_NONE;
  for (uint32_t i = 0; i < table.rowCount; ++i) {
    const ActWizRow &row = table.rows[i];
    uint32_t child = Child(frame, row.code);
    // For state 2 the e-mail row's mask 4 gives 4 >> 2 & 1 = 1 and is shown, the cancel row's mask
    // 2 gives 0 and is hidden. The test against 32 comes first, because a shift by the full width
    // of the mask is undefined.
    bool shown = current < 32 && (row.states >> current & 1) &&
                 (!(row.flags & ACT_WIZ_BACK_ONLY) || hasBack);
    // A child that was shown once is hidden, not destroyed, so typed text survives going back and
    // forth between the pages. One that was not needed so far is not created either.
    if (!shown) {
      if (child)
        FrameShow(child, false);
      continue;
    }
    if (!child) {
      // A row without a procedure is a button and takes its label from textId. A row with one gets
      // a text only when textId is not 0; the title row has 0 and is filled from the page below.
      child = FrameCreate(frame, row.style, row.code, row.proc ? row.proc : UiCtlBtnProc, nullptr,
                          row.name);
      if (!row.proc)
        CtlBtnSetCodedText(child, TextEncodeId(row.textId));
      else if (row.textId)
        CtlTextSetCodedText(child, TextEncodeId(row.textId));
      if (row.border)
        FrameAddClass(child, UiCtlPanelProc, 0);
      FrameSetZOrder(child, row.zOrder);
    }
    FrameShow(child, true);
    // The page is shown again on each verdict of the e-mail panel, thus while the user types.
    // Without the test the focus would be taken from the edit and given to the panel each time.
    if ((row.flags & ACT_WIZ_FOCUS) && !FocusWithin(child))
      FrameSetFocus(child);
    // Applied on each call, so it also overrides what ActWizEnableAll set before.
    if (row.flags & ACT_WIZ_ENABLE)
      FrameEnable(child, hasNext);
  }
  const ActWizPage *page = nullptr;
  // The search does not stop at a match, so of two pages with the same state the later one counts.
  // A state without a page keeps the former title and form.
  for (uint32_t i = 0; i < table.pageCount; ++i)
    if (table.pages[i].state == current)
      page = &table.pages[i];
  if (!page)
    return;
  if (uint32_t title = Child(frame, table.titleCode))
    CtlTextSetCodedText(title, TextEncodeId(page->titleId));
  // Comes after the loop, so that children created in this call are placed too. The design size is
  // 1024 x 768.
  FrameSetFormFromMemory(frame, page->formName, 1024, 768, table.formCount, table.form);
}

// Reaches hidden children too and passes over rows not created yet. Wait dialogs and boxes are not
// in the table and keep their state.
void ActWizEnableAll(uint32_t frame, const ActWizTable &table, bool enable) {
  for (uint32_t i = 0; i < table.rowCount; ++i)
    if (uint32_t child = Child(frame, table.rows[i].code))
      FrameEnable(child, enable);
}

void ActWizEnd(uint32_t frame) {
  // The faded wizard goes: the shell makes a new one the next time.
  FrameFadeOpacity(frame, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
  // The fade has only begun when the parent is told, so the frame still exists during the
  // notification; it is destroyed when the fade is done.
  FrameNotifyParent(frame, ACT_WIZ_NOTIFY_END, nullptr, nullptr);
}

// The panel reports validity to its parent and hands out its fields only on request, through
// ACT_CR_EMAIL_MSG_READ. Between the two it keeps nothing but the image list, since the texts stay
// in the edits.
int32_t ActCrEmailProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t panel = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE:
      if (CrEmail *state = CtlRecordCreate<CrEmail>(hdr))
        CrEmailCreate(panel, state);
      FrameAddClass(panel, ActPanelBackdropProc, ACT_BACKDROP_PANEL);
      break;
    case FRAME_MSG_DESTROY:
      // The image list handle is closed by the callback, which gets the record while it still
      // exists.
      CtlRecordDestroy<CrEmail>(hdr, [](CrEmail *state) { HandleCloseSafe(state->marks); });
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      CrEmailOnChildNotify(panel, (const FrameNotifyRec *)param);
      break;
    case ACT_CR_EMAIL_MSG_READ:
      if (param)
        CrEmailRead(panel, (ActCrEmailFields *)param);
      return 0;
  }
  return FrameDefProc(hdr, param, extra);
}

// Input comes in two ways: notifications from the children drive the pages, and raw events bring
// the login client's reply. The handlers that need the record do nothing when it is missing.
int32_t ActWizCreateProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t wiz = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (WizCreate *w = CtlRecordCreate<WizCreate>(hdr)) {
        // Raw events reach only frames that subscribe to them; without this the reply to Submit
        // would not arrive and the wait dialog would stay.
        FrameRegisterMessage(wiz, FRAME_MSG_RAW_EVENT);
        ShowPage(wiz, w);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<WizCreate>(hdr);
      break;
    case MSG_LANGUAGE:
      // Showing the page again sets the title and the form anew without changing the state.
      if (WizCreate *w = CtlRecordGet<WizCreate>(hdr))
        ShowPage(wiz, w);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (WizCreate *w = CtlRecordGet<WizCreate>(hdr))
        OnChildNotify(wiz, w, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_RAW_EVENT: {
      ActClientEvent event;
      // Other login events pass by here as well, so the code is compared after the event has been
      // read successfully.
      if (CtlRecordGet<WizCreate>(hdr) &&
          ActReadClientEvent((const FrameRawEventRec *)param, &event) &&
          event.code == GC_EVENT_ACCOUNT_CREATED)
        OnCreated(wiz, event);
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}
