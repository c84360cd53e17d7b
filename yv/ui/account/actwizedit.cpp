// The account edit wizard.
#include "yv/ui/account/actwizedit.h"

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frtext.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/account/actwizcreate.h"
#include "yv/ui/uigame.h"

namespace {

// Runs a table-driven wizard that opens on a page chosen from the account type and sends the
// player to a web page for changes. Creation puts a WizEdit record into the frame's parameter
// slot, and later messages fetch it from there. A topic button only sets the next link of the
// state; the next button then reads that link and either opens the account URL or moves to a real
// page. After a step in the state ActWizShowPage must be called, as it brings the children in line
// with EDIT_TABLE and the state.
enum : uint32_t {
  MSG_LANGUAGE = 64,
  // One more than the highest page number, ACT_EDIT_PAGE_ZELMOR at 21, so the page numbers all lie
  // below it.
  STATE_COUNT = 22,
  // The topics a type button chooses: next links that name no page.
  TOPIC_FIRST = 2,
  // The topics end at 11 and the pages start at 15, so a next link is one or the other and never
  // both.
  TOPIC_LAST = 11,
  TOPIC_ACCOUNT_NAME = 2,
  TOPIC_PASSWORD = 3,
  TOPIC_ADDRESS = 4,
  URL_ACCOUNT = 17,
  TEXT_CANCEL = 24,
  TEXT_NEXT = 28,
  TEXT_EXPLAIN = 136,
  TEXT_ACCOUNT_NAME = 137,
  TEXT_ADDRESS = 138,
  TEXT_PASSWORD = 140,
  TEXT_ZELMOR_EXPLAIN = 41047,
  STYLE_BACK = 0x2000,
  STYLE_FORWARD = 0x4000,
  STYLE_TYPE_BUTTON = 0x40000,
  // One bit for each page number, so a page must be below 32 to fit such a mask; the highest here
  // is bit 21.
  TYPE_PAGES = 1u << ACT_EDIT_PAGE_DEFAULT | 1u << ACT_EDIT_PAGE_DEFAULT_B |
               1u << ACT_EDIT_PAGE_COIN_C | 1u << ACT_EDIT_PAGE_COIN_A |
               1u << ACT_EDIT_PAGE_COIN_B | 1u << ACT_EDIT_PAGE_ZELMOR,
  // Used by the account name button alone, which is why coin and Zelmor accounts can't choose that
  // topic.
  DEFAULT_PAGES = 1u << ACT_EDIT_PAGE_DEFAULT | 1u << ACT_EDIT_PAGE_DEFAULT_B,
};

// A row ties a child's code and form name to its procedure, style, text and the mask of pages it
// belongs to. The next button is the one row with ACT_WIZ_ENABLE: it stays disabled until a topic
// is chosen.
const ActWizRow EDIT_ROWS[] = {
    {ACT_EDIT_CHILD_BOTTOM_BAR, u"BottomBar", ActWizBottomBarProc, 0, 0, ACT_WIZ_ALL_STATES, -1, 0,
     false},
    // The type pages have no other way out.
    {ACT_EDIT_CHILD_CANCEL, u"BtnCancel", nullptr, STYLE_BACK, TEXT_CANCEL, TYPE_PAGES, 1, 0,
     false},
    {ACT_EDIT_CHILD_NEXT, u"BtnNext", nullptr, STYLE_FORWARD, TEXT_NEXT, TYPE_PAGES, 1,
     ACT_WIZ_ENABLE, false},
    {ACT_EDIT_CHILD_TITLE, u"TopBarText", CtlTextProc, 0, 0, ACT_WIZ_ALL_STATES, 1, 0, false},
    {ACT_EDIT_CHILD_EXPLAIN, u"TypeExplainText", CtlTextProc, 0, TEXT_EXPLAIN, TYPE_PAGES, -1, 0,
     true},
    {ACT_EDIT_CHILD_ACCOUNT_NAME, u"TypeAccountNameBtn", nullptr, STYLE_TYPE_BUTTON,
     TEXT_ACCOUNT_NAME, DEFAULT_PAGES, 0, 0, false},
    {ACT_EDIT_CHILD_PASSWORD, u"TypePasswordBtn", nullptr, STYLE_TYPE_BUTTON, TEXT_PASSWORD,
     TYPE_PAGES, 0, 0, false},
    {ACT_EDIT_CHILD_ADDRESS, u"TypeAddressBtn", nullptr, STYLE_TYPE_BUTTON, TEXT_ADDRESS,
     TYPE_PAGES, 0, 0, false},
    {ACT_EDIT_CHILD_ZELMOR_EXPLAIN, u"ZelmorExplain", CtlTextProc, 0, TEXT_ZELMOR_EXPLAIN,
     TYPE_PAGES, 1, 0, false},
};
// Page number, title text and form name. Pages may share a form: the three coin pages differ only
// in their titles, 150 to 152.
const ActWizPage EDIT_PAGES[] = {
    {ACT_EDIT_PAGE_DEFAULT, 149, u"ActEdit-TypeDefault"},
    {ACT_EDIT_PAGE_DEFAULT_B, 149, u"ActEdit-TypeDefault"},
    {ACT_EDIT_PAGE_COIN_C, 151, u"ActEdit-TypeOrmicCoin"},
    {ACT_EDIT_PAGE_COIN_A, 150, u"ActEdit-TypeOrmicCoin"},
    {ACT_EDIT_PAGE_COIN_B, 152, u"ActEdit-TypeOrmicCoin"},
    {ACT_EDIT_PAGE_ZELMOR, 153, u"ActEdit-TypeZelmor"},
};
// The wizard's design when the data's form file has none.
const FrameFormControl EDIT_FORM[] = {
    {ACT_EDIT_CHILD_BOTTOM_BAR, 0, 704, 1024, 64, FORM_ANCHOR_LEFT | FORM_ANCHOR_BOTTOM, 0, 0},
    {ACT_EDIT_CHILD_TITLE, 272, 120, 480, 32, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_EXPLAIN, 272, 160, 480, 240, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_ZELMOR_EXPLAIN, 288, 176, 448, 80, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_ACCOUNT_NAME, 288, 420, 448, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_PASSWORD, 288, 456, 448, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_ADDRESS, 288, 492, 448, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_CANCEL, 272, 560, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {ACT_EDIT_CHILD_NEXT, 632, 560, 120, 28, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
};
// The counts come from sizeof, so a new row, page or form entry needs no change here. The title
// child is named separately because its text belongs to the page; its row has text 0.
const ActWizTable EDIT_TABLE = {EDIT_ROWS,  sizeof EDIT_ROWS / sizeof EDIT_ROWS[0],
                                EDIT_PAGES, sizeof EDIT_PAGES / sizeof EDIT_PAGES[0],
                                ACT_EDIT_CHILD_TITLE, EDIT_FORM,
                                sizeof EDIT_FORM / sizeof EDIT_FORM[0]};

struct WizEdit {
  CInterfaceState state;
  // Set by the first cancel click, so that more clicks during the fade-out don't call ActWizEnd
  // again.
  bool ended = false;
  explicit WizEdit(uint32_t first) : state(STATE_COUNT, first) {}
};

// Gives null when the slot is absent or already holds a record, so a live record is never
// replaced; the caller then skips the page setup.
WizEdit *Create(const FrameMsgHdr *hdr) {
  ASSERT_MSG(hdr->param && !*hdr->param, "hdr.param && !*hdr.param");
  if (!hdr->param || *hdr->param)
    return nullptr;
  // Built by placement new in MEM_ALLOC memory, so a plain delete would not match it. The account
  // type is read here and not again while the wizard is open.
  auto *w = new (MEM_ALLOC(sizeof(WizEdit), 0)) WizEdit(ActWizEditFirstPage(ActSvc().gcGetAccountType()));
  *hdr->param = w;
  return w;
}

// Changes the next link and leaves the current page alone. The page is shown again so that the
// next button follows the new link and becomes enabled.
void ChooseTopic(uint32_t wiz, WizEdit *w, uint32_t topic) {
  w->state.SetNextState(topic);
  ActWizShowPage(wiz, EDIT_TABLE, w->state);
}

void OnChildNotify(uint32_t wiz, WizEdit *w, const FrameNotifyRec *rec) {
  if (rec->notifyId != CTL_BTN_NOTIFY_CLICK)
    return;
  switch (rec->childCode) {
    case ACT_EDIT_CHILD_ACCOUNT_NAME:
      ChooseTopic(wiz, w, TOPIC_ACCOUNT_NAME);
      break;
    case ACT_EDIT_CHILD_PASSWORD:
      ChooseTopic(wiz, w, TOPIC_PASSWORD);
      break;
    case ACT_EDIT_CHILD_ADDRESS:
      ChooseTopic(wiz, w, TOPIC_ADDRESS);
      break;
    case ACT_EDIT_CHILD_NEXT: {
      if (!FrameIsEnabled(rec->childId))
        break;
      uint32_t next = w->state.GetNextState();
      // Checked before ValidateState because topic numbers are below STATE_COUNT too. The state
      // isn't touched, so the link stays set and the button can open the page again.
      if (next >= TOPIC_FIRST && next <= TOPIC_LAST) {
        ActSvc().openUrl(URL_ACCOUNT);
      } else if (w->state.ValidateState(next)) {
        w->state.GoNext();
        ActWizShowPage(wiz, EDIT_TABLE, w->state);
      }
      break;
    }
    case ACT_EDIT_CHILD_CANCEL:
      if (!w->ended) {
        w->ended = true;
        ActWizEnd(wiz);
      }
      break;
  }
}

// The shell opens the wizard with this procedure.
const bool s_editInstalled = (UiGameSetActEditProc(ActWizEditProc), true);

}  // namespace

// Types 4 and 13 give page 19, type 8 gives 21 and type 9 gives 18. Any other type, such as 0 or
// 12, falls through to 15; pages 17 and 20 are never a first page.
uint32_t ActWizEditFirstPage(uint32_t accountType) {
  switch (accountType) {
    case 4:
    case 13:
      return ACT_EDIT_PAGE_COIN_A;
    case 8:
      return ACT_EDIT_PAGE_ZELMOR;
    case 9:
      return ACT_EDIT_PAGE_COIN_C;
  }
  return ACT_EDIT_PAGE_DEFAULT;
}

// Whatever is handled here still goes on to FrameDefProc, which also gives the return value.
int32_t ActWizEditProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t wiz = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (WizEdit *w = Create(hdr)) {
        ActWizShowPage(wiz, EDIT_TABLE, w->state);
        // Must follow ActWizShowPage, because the child is looked up here and not created.
        if (uint32_t explain = FrameGetChild(wiz, ACT_EDIT_CHILD_EXPLAIN)) {
          FrameSetTextStyle(explain, 8);
          FrameAddClass(explain, ActPanelBackdropProc, ACT_BACKDROP_EXPLAIN);
        }
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<WizEdit>(hdr);
      break;
    case MSG_LANGUAGE:
      // The state is kept, so the page and the chosen topic survive the message.
      if (WizEdit *w = CtlRecordGet<WizEdit>(hdr))
        ActWizShowPage(wiz, EDIT_TABLE, w->state);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (WizEdit *w = CtlRecordGet<WizEdit>(hdr))
        OnChildNotify(wiz, w, (const FrameNotifyRec *)param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
