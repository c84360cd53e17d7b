// The guild registration page: a character without a guild types a guild
// name and tag and founds the guild for the fee. A character in a guild
// sees a notice that turns into the form when the guild is left.
#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uinamecreator.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vnguild_internal.h"
#include "yv/ui/game/vendor/vnitem_internal.h"

namespace {

// Shows one of two faces, a notice or a registration form, and m_mode records which is built. The
// form hosts an entry frame inside a view, and that frame holds two name creator controls. A
// change in either control travels up to the page, which asks the entry frame whether both texts
// are valid and enables the accept button accordingly. Accepting reads the texts out, marks the
// request pending and sends it. The vendor messages bring the answer, which closes the page or
// shows an error and allows another try.
enum : uint32_t {
  TEXT_ACCEPT = 35,
  TEXT_CANCEL = 967,
  TEXT_NOTICE = 1032,
  TEXT_NAME_LABEL = 1025,
  TEXT_TAG_LABEL = 1026,
  LABEL_COLOR = 0xFFFFEAB8,
  LABEL_STYLE = 7,
  ENTRY_MSG_GET_NAME = 70,  // param: capacity; extra: char16_t *
  ENTRY_MSG_GET_TAG = 71,
  ENTRY_MSG_IS_VALID = 72,  // extra: uint32_t *
  ENTRY_NOTIFY_CHANGED = 6,
  // The one error whose text takes the typed name as an argument, see OnResult.
  ERROR_NAME_TAKEN = 14,
  // Set while a registration is unanswered. It keeps the accept button disabled and stops a second
  // send.
  FLAG_PENDING = 1,
  // BuildForm insists on this mode, so a switch away from the notice has to come back here first.
  MODE_UNINITIALIZED = 0,
  MODE_IN_GUILD = 1,
  MODE_REGISTER = 2,
};

// ---- Name and tag entry -------------------------------------------------------------

struct Entry {
  uint32_t m_frameId = 0;
};

// The control's text when it fits `capacity` with its terminator; a
// longer one is refused, not cut.
bool EntryText(uint32_t creator, uint32_t capacity, char16_t *dest) {
  // Done before any test, so the buffer holds a valid empty string even when the text is refused.
  dest[0] = 0;
  uint32_t length = 0;
  if (!creator)
    return false;
  FrameSendMessage(creator, NAME_CREATOR_MSG_GET_LENGTH, nullptr, &length);
  // The length leaves out the terminator, so equality is already too long: a capacity of 5 takes 4
  // characters and refuses 5.
  if (length >= capacity)
    return false;
  FrameSendMessage(creator, NAME_CREATOR_MSG_GET_NAME, (void *)(uintptr_t)capacity, dest);
  return true;
}

// Asks each control for its own verdict and also checks that its text fits the size Register will
// use, so a text that passes here is not refused there. A missing control leaves its flag at 0 and
// makes the entry invalid.
bool EntryValid(uint32_t frame) {
  uint32_t tagValid = 0, nameValid = 0;
  const uint32_t tag = FrameGetChild(frame, VN_REG_ENTRY_TAG);
  const uint32_t name = FrameGetChild(frame, VN_REG_ENTRY_NAME);
  if (tag)
    FrameSendMessage(tag, NAME_CREATOR_MSG_IS_VALID, nullptr, &tagValid);
  if (name)
    FrameSendMessage(name, NAME_CREATOR_MSG_IS_VALID, nullptr, &nameValid);
  // Scratch space whose content is thrown away. It is sized for the name and reused for the tag,
  // so VN_GUILD_TAG_CHARS must not exceed VN_GUILD_NAME_CHARS.
  char16_t buffer[VN_GUILD_NAME_CHARS];
  return tagValid && nameValid && EntryText(tag, VN_GUILD_TAG_CHARS, buffer) &&
         EntryText(name, VN_GUILD_NAME_CHARS, buffer);
}

// Label, half a line, name, two lines, label, half a line, tag.
float EntryStack(uint32_t frame, float width, bool place) {
  const float font = FrameGetFontHeight(frame);
  const int32_t order[] = {VN_REG_ENTRY_NAME_LABEL, VN_REG_ENTRY_NAME, VN_REG_ENTRY_TAG_LABEL, VN_REG_ENTRY_TAG};
  const float gaps[] = {font / 2, 2 * font, font / 2, 0};
  float heights[4] = {}, total = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    FramePoint size = {0, 0};
    if (uint32_t child = FrameGetChild(frame, order[i]))
      FrameMeasure(&size, child, {width, 0});
    heights[i] = size.y;
    total += size.y + gaps[i];
  }
  if (place) {
    // Coordinates grow upwards, so the first label hangs from the top. With a font height of 10
    // and children of 12, 24, 12 and 24, total is 102 and they land at 90, 61, 29 and 0. The last
    // gap is zero, so the tag ends exactly at the bottom.
    float top = total;
    for (uint32_t i = 0; i < 4; ++i) {
      top -= heights[i];
      FrameSetRect(FrameGetChild(frame, order[i]), {0, top}, {width, heights[i]});
      top -= gaps[i];
    }
  }
  return total;
}

int32_t EntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      Entry *e = CtlRecordCreate<Entry>(hdr);
      if (!e)
        return result;
      const uint32_t frame = e->m_frameId = hdr->frameId;
      for (auto [code, text] : {std::pair{VN_REG_ENTRY_NAME_LABEL, TEXT_NAME_LABEL},
                                std::pair{VN_REG_ENTRY_TAG_LABEL, TEXT_TAG_LABEL}})
        if (uint32_t label = VnGuildText(frame, 0, code, TextEncodeId(text))) {
          FrameSetTextStyle(label, LABEL_STYLE);
          CtlTextSetColor(label, LABEL_COLOR);
        }
      // The controls receive their kind by address, so these have to be variables that live
      // through the calls below.
      const uint32_t guild = NAME_CREATOR_GUILD, tag = NAME_CREATOR_GUILD_TAG;
      // The focus goes to the edit inside the control, so typing can start with the name.
      if (uint32_t name = FrameCreate(frame, 0, VN_REG_ENTRY_NAME, UiNameCreatorProc, (void *)&guild, u"GuildName"))
        FrameSetFocus(FrameGetChild(name, NAME_CREATOR_CHILD_EDIT));
      FrameCreate(frame, 0, VN_REG_ENTRY_TAG, UiNameCreatorProc, (void *)&tag, u"GuildTag");
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Entry>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Entry *e = CtlRecordGet<Entry>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case ENTRY_MSG_GET_NAME:
    case ENTRY_MSG_GET_TAG: {
      ASSERT_MSG(extra, "dest");
      if (!extra)
        return 0;
      const int32_t code = hdr->msgId == ENTRY_MSG_GET_NAME ? VN_REG_ENTRY_NAME : VN_REG_ENTRY_TAG;
      // Returns 0 when the text does not fit or the control is missing. Register relies on that to
      // send nothing.
      return EntryText(FrameGetChild(e->m_frameId, code), (uint32_t)(uintptr_t)param, (char16_t *)extra);
    }
    case ENTRY_MSG_IS_VALID:
      ASSERT_MSG(extra, "valid");
      if (extra)
        *(uint32_t *)extra = EntryValid(e->m_frameId);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // Passed on without telling which field changed, since the page asks for the validity of
      // both together.
      if (n && n->notifyId == NAME_CREATOR_NOTIFY_CHANGED &&
          (n->childCode == VN_REG_ENTRY_NAME || n->childCode == VN_REG_ENTRY_TAG)) {
        FrameNotifyParent(e->m_frameId, ENTRY_NOTIFY_CHANGED, nullptr, nullptr);
        return 1;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        EntryStack(e->m_frameId, rec->clientWidth, true);
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {rec->availWidth, EntryStack(e->m_frameId, rec->availWidth, false)};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Page --------------------------------------------------------------------------

struct Page {
  // Taken from the service record once. The same number is displayed, compared with the gold and
  // sent with the request, so the three cannot drift apart.
  uint32_t cost = 0;
  uint32_t flags = 0;
  uint32_t m_frameId = 0;
  uint32_t m_mode = MODE_UNINITIALIZED;
};

// Registered by the form. The notice listens to UI_MSG_GUILD_CLEARED alone.
const uint32_t FORM_MESSAGES[] = {UI_MSG_GUILD_OWN, UI_MSG_GUILD_CLEARED, UI_MSG_CHAR_VENDOR_OPEN,
                                  UI_MSG_CHAR_VENDOR_CLOSE, UI_MSG_ITEM_GOLD};

uint32_t Child(const Page *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}
// Goes from the view to its content frame and on to page 0, the index BuildForm gives the entry.
// The result is 0 while the notice is shown, and callers test for that.
uint32_t EntryFrame(const Page *p) {
  const uint32_t view = Child(p, VN_REG_CHILD_ENTRY);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

// The button needs all four: no pending request, no guild, enough gold and a valid entry. Gold
// equal to the cost is enough, so a cost of 100 passes with 100 and fails with 99. It has to run
// again whenever one of these inputs changes.
void UpdateAccept(Page *p) {
  uint32_t valid = 0;
  if (uint32_t entry = EntryFrame(p))
    FrameSendMessage(entry, ENTRY_MSG_IS_VALID, nullptr, &valid);
  const uint32_t accept = Child(p, VN_REG_CHILD_ACCEPT);
  if (accept)
    FrameEnable(accept, !(p->flags & FLAG_PENDING) && VnGuildSvc().guildId() == 0 &&
                                                 (uint64_t)VnSvc().gold() >= (uint64_t)p->cost && valid);
}

void BuildForm(Page *p) {
  ASSERT_MSG(p->m_mode == MODE_UNINITIALIZED, "m_mode == MODE_UNINITIALIZED");
  // A second run would create the children and register the messages twice.
  if (p->m_mode != MODE_UNINITIALIZED)
    return;
  const uint32_t frame = p->m_frameId;
  p->m_mode = MODE_REGISTER;
  for (uint32_t msg : FORM_MESSAGES)
    FrameRegisterMessage(frame, msg);
  if (uint32_t view = FrameCreate(frame, 0x20000, VN_REG_CHILD_ENTRY, UiCtlViewProc, nullptr, u"Entry")) {
    const CtlViewPage page = {0, EntryProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  if (uint32_t gold = FrameCreate(frame, 0, VN_REG_CHILD_GOLD, GmGoldProc, nullptr, u"Gold"))
    VnSend(gold, GM_GOLD_MSG_SET_AMOUNT, p->cost);
  VnGuildButton(frame, VN_REG_CHILD_ACCEPT, TEXT_ACCEPT, u"BtnAccept");
  VnGuildButton(frame, VN_REG_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
  // Comes after the entry and the button exist, as it looks up both.
  UpdateAccept(p);
  FrameSetFormName(frame, u"VnGuildRegister");
}

void BuildNotice(Page *p) {
  const uint32_t frame = p->m_frameId;
  p->m_mode = MODE_IN_GUILD;
  const char16_t *name = VnGuildSvc().guildName(VnGuildSvc().guildId());
  VnGuildText(frame, 0, VN_REG_CHILD_NOTICE,
              TextEncodeIdArgs(TEXT_NOTICE, TEXT_PARAM_LITERAL_FIRST, name ? name : u"", 0u));
  VnGuildButton(frame, VN_REG_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
  FrameRegisterMessage(frame, UI_MSG_GUILD_CLEARED);
  FrameSetFormName(frame, u"VnGuildRegister-InGuild");
}

void Register(Page *p) {
  const uint32_t entry = EntryFrame(p);
  char16_t name[VN_GUILD_NAME_CHARS] = {}, tag[VN_GUILD_TAG_CHARS] = {};
  // The name is read first and the tag just if the name was accepted. A refusal of either leaves
  // fits false, and nothing is sent.
  const bool fits = entry &&
                    FrameSendMessage(entry, ENTRY_MSG_GET_NAME, (void *)(uintptr_t)VN_GUILD_NAME_CHARS, name) &&
                    FrameSendMessage(entry, ENTRY_MSG_GET_TAG, (void *)(uintptr_t)VN_GUILD_TAG_CHARS, tag);
  if (!fits || (p->flags & FLAG_PENDING))
    return;
  FrameEnable(Child(p, VN_REG_CHILD_ACCEPT), false);
  // The answer may come back inside the request.
  p->flags |= FLAG_PENDING;
  // The name and tag are local arrays, valid just until this function returns.
  VnGuildSvc().registerGuild(p->cost, name, tag);
}

void OnNotify(Page *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_REG_CHILD_ACCEPT:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Register(p);
      break;
    case VN_REG_CHILD_CANCEL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    // The entry frame sits inside the view, so its change notice arrives under the view's code.
    case VN_REG_CHILD_ENTRY:
      if (n->notifyId == ENTRY_NOTIFY_CHANGED)
        UpdateAccept(p);
      break;
    default:
      break;
  }
}

// Ignores answers to other kinds of service and those that come with no request pending. The close
// message means the page is done; the open message carries an error code in the second word.
void OnResult(Page *p, uint32_t msgId, void *param) {
  const uint32_t *words = VnGuildResultOf(VN_KIND_GUILD_REGISTER, param);
  if (!words || !(p->flags & FLAG_PENDING))
    return;
  // Cleared before UpdateAccept runs, which would otherwise leave the button disabled and rule out
  // another try.
  p->flags &= ~FLAG_PENDING;
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
    return;
  }
  UpdateAccept(p);
  const uint32_t text = VnTransactErrorText(VN_KIND_GUILD_REGISTER, words[1]);
  const char16_t *coded = TextEncodeId(text);
  char16_t name[VN_GUILD_NAME_CHARS] = {};
  // The page keeps no copy of the name it sent, so the name is read back from the entry. If that
  // fails, the text gets an empty name.
  if (words[1] == ERROR_NAME_TAKEN) {
    if (uint32_t entry = EntryFrame(p))
      FrameSendMessage(entry, ENTRY_MSG_GET_NAME, (void *)(uintptr_t)VN_GUILD_NAME_CHARS, name);
    coded = TextEncodeIdArgs(text, TEXT_PARAM_LITERAL_FIRST, name, 0u);
  }
  VnGuildError(p->m_frameId, VN_REG_CHILD_ERROR, coded);
}

void Layout(Page *p, const FrameLayoutRec *rec) {
  VnGuildLayout l(p->m_frameId, rec);
  l.Top(Child(p, VN_REG_CHILD_NOTICE));
  l.Buttons(Child(p, VN_REG_CHILD_CANCEL), Child(p, VN_REG_CHILD_ACCEPT), 100);
  if (uint32_t gold = Child(p, VN_REG_CHILD_GOLD)) {
    // The gold sits in the lower right corner of what the buttons left, and the strip cut off for
    // it is 30 high, 6 more than the control. With a rest from x 10 to 370 and a bottom at 40, the
    // gold starts at 230, 40 and reaches up to 64, and the entry begins at 70.
    FrameSetRect(gold, {l.m_rect.x1 - 140, l.m_rect.y0}, {140, 24});
    FrameMarginsShrink(30, FRAME_MARGINS_BOTTOM, &l.m_rect);
  }
  l.Fill(Child(p, VN_REG_CHILD_ENTRY));
}

}  // namespace

int32_t VnGuildRegisterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      Page *p = CtlRecordCreate<Page>(hdr);
      const VendorServiceRecord *r = VnGuildCreateRecord(param);
      ASSERT_MSG(r && r->kind == VN_KIND_GUILD_REGISTER, "service.service == CHAR_TRANSACTION_GUILD_REGISTER");
      if (p) {
        p->m_frameId = hdr->frameId;
        p->cost = r ? r->value : 0;
        // Decides just the first face; a later UI_MSG_GUILD_CLEARED can replace the notice with
        // the form.
        if (VnGuildSvc().guildId())
          BuildNotice(p);
        else
          BuildForm(p);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Page>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Page *p = CtlRecordGet<Page>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      OnResult(p, hdr->msgId, param);
      break;
    // Closes the page if the form is shown, whether or not a request of its own is pending. The
    // notice stays as it is.
    case UI_MSG_GUILD_OWN:
      if (p->m_mode == MODE_REGISTER)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    // The order matters. The old children go first, because the form creates a cancel button under
    // the same code. The message is unregistered because BuildForm registers it again with the
    // others. The mode is reset because BuildForm would otherwise return at once and leave the
    // page empty.
    case UI_MSG_GUILD_CLEARED:
      if (p->m_mode == MODE_IN_GUILD) {
        FrameDestroyChildren(p->m_frameId);
        FrameUnregisterMessage(p->m_frameId, UI_MSG_GUILD_CLEARED);
        p->m_mode = MODE_UNINITIALIZED;
        BuildForm(p);
        FrameRecalcLayout(p->m_frameId);
      }
      break;
    // More or less gold can change whether the fee is affordable, so the button is checked again.
    case UI_MSG_ITEM_GOLD:
      UpdateAccept(p);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      // The page asks for a fixed size, whatever room is offered.
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {380, 460};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
