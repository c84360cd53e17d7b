// The preview doll and the table of files known to be in the archive.
#include "yv/ui/game/charcreate/charcreatedoll.h"

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frform.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/game/charcreate/charcreatedoll_internal.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/game/charcreate/charcreatewin.h"
#include "yv/ui/uipregame.h"

namespace {

// Keeps the character in the pre-game scene in step with the creation context, by sending the
// scene an appearance word and an item for each equip slot. CrAppearanceDollProc takes the change
// messages; Refresh then sends a slot's item through SetEquip or, while its files are not ready,
// empties the slot and marks it in m_missing. Draw polls the marked slots at each render message.
// Two numberings meet here: equipment slots index the context, equip slots index the scene and
// m_missing.
enum : uint32_t {
  HEAD_EQUIP_SLOT = 4,
};

const CrDollServices &Svc() {
  return CrDollGetServices();
}

// ---- The doll ----------------------------------------------------------------------

struct Doll {
  uint32_t m_frameId = 0;
  // Borrowed from the create param, so it has to outlive the doll.
  CCharCreateContext *m_context = nullptr;
  // Values no real character has, so the first look finds a change.
  uint32_t m_profession = 0;
  uint32_t m_race = 3;
  uint32_t m_sex = 2;
  uint32_t m_missing = 0;  // bit per equip slot waiting for its files
  bool m_showHelm = false;
};

uint32_t Scene(const Doll *d) {
  return d->m_context->GetSceneFrame();
}

bool Finishing(const Doll *d) {
  const uint32_t window = FrameGetParent(d->m_frameId);
  // Stays 0, meaning not finishing, when there is no parent or it leaves the message unanswered.
  uint32_t finishing = 0;
  if (window)
    FrameSendMessage(window, CHAR_CREATE_MSG_IS_FINISHING, nullptr, &finishing);
  return finishing != 0;
}

void Indicate(const Doll *d, uint32_t msg, uint32_t equipSlot) {
  if (uint32_t download = FrameGetChild(d->m_frameId, CR_DOLL_CHILD_DOWNLOAD))
    FrameSendMessage(download, msg, (void *)(uintptr_t)equipSlot, nullptr);
}

void SendAppearance(const Doll *d) {
  FrameSendMessage(Scene(d), PREGAME_MSG_SET_APPEARANCE,
                   (void *)(uintptr_t)d->m_context->GetAppearance(), nullptr);
}

void SendItem(const Doll *d, uint32_t item, uint32_t equipSlot) {
  // The record lives on the stack, so the scene has to read it during the send. The appearance
  // word, by contrast, travels in the param itself.
  uint32_t rec[2] = {item, equipSlot};
  FrameSendMessage(Scene(d), PREGAME_MSG_SET_EQUIP_ITEM, rec, nullptr);
}

// Weapons show only in the body state, the helm only there and when asked.
void SetEquip(Doll *d, uint32_t equipSlot, uint32_t item) {
  if (item) {
    // Cleared before the state rules below: a helm whose files are in stops waiting even where it
    // may not show. With item 14 on slot 4 outside the body state, bit 4 goes and the scene gets
    // item 0; a later state change sends 14 again.
    d->m_missing &= ~(1u << equipSlot);
    Indicate(d, CR_DOWNLOAD_MSG_DONE, equipSlot);
  }
  const bool body = d->m_context->GetCreateState() == CR_STATE_BODY;
  if ((equipSlot <= 1 && !body) || (equipSlot == HEAD_EQUIP_SLOT && (!body || !d->m_showHelm)))
    item = 0;
  if (item && !Svc().itemKnown(item)) {
    LogMsgA(2, "Invalid item id %u set on slot %u", item, equipSlot);
    item = 0;
  }
  SendItem(d, item, equipSlot);
}

bool ItemReady(const Doll *d, uint32_t item) {
  return !Finishing(d) && CrDollItemFilesReady(item);
}

void Refresh(Doll *d, uint32_t slot) {
  CCharCreateContext *c = d->m_context;
  if (c->IsSlotBusy(slot))
    return;  // the server's answer comes as CR_MSG_EQUIP_SLOT
  const uint32_t equip = c->GetSlotEquipSlot(slot);
  // Also keeps the shift below in range: 9 means no equip slot, and only bits 0 to 8 are used.
  if (equip >= CR_DOLL_EQUIP_SLOTS)
    return;
  const uint32_t item = c->GetSlotItem(slot);
  // While the character is being finished ItemReady is false even for complete files, so the slot
  // is emptied and marked, and Draw takes it up again if finishing ends.
  if (item && !ItemReady(d, item)) {
    SetEquip(d, equip, 0);
    d->m_missing |= 1u << equip;
    Indicate(d, CR_DOWNLOAD_MSG_WAITING, equip);
    return;
  }
  SetEquip(d, equip, item);
}

void RefreshAll(Doll *d) {
  for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
    Refresh(d, slot);
}

void AppearanceChanged(Doll *d) {
  CCharCreateContext *c = d->m_context;
  if (c->GetSex() == d->m_sex && c->GetProfession() == d->m_profession &&
      c->GetRace() == d->m_race) {
    SendAppearance(d);
    return;
  }
  d->m_sex = c->GetSex();
  d->m_profession = c->GetProfession();
  d->m_race = c->GetRace();
  // The old items come off before the word changes the body, and the new ones follow it: nine
  // empty slots, the word, then the refresh.
  for (uint32_t equip = 0; equip < CR_DOLL_EQUIP_SLOTS; ++equip)
    SendItem(d, 0, equip);
  SendAppearance(d);
  RefreshAll(d);
}

void FlagsChanged(Doll *d) {
  const bool show = d->m_context->TestFlags(CR_FLAG_SHOW_HELM) != 0;
  // Other flags share this message, so only a change of the helm flag goes on.
  if (show == d->m_showHelm)
    return;
  d->m_showHelm = show;
  Refresh(d, 0);
}

// Slots whose items were waiting go on as soon as their last file is in.
void Draw(Doll *d, float elapsed) {
  CCharCreateContext *c = d->m_context;
  if (!Finishing(d)) {
    for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
      const uint32_t equip = c->GetSlotEquipSlot(slot);
      if (equip >= CR_DOLL_EQUIP_SLOTS || !(d->m_missing & (1u << equip)))
        continue;
      const uint32_t item = c->GetSlotItem(slot);
      if (!item || CrDollItemFilesReady(item))
        SetEquip(d, equip, item);
    }
  }
  Svc().updateComposites();
  Svc().modelTick(elapsed);
}

void Create(Doll *d) {
  const uint32_t f = d->m_frameId;
  Svc().modifyBudget(false);
  // Has to exist before the first Refresh, since Indicate drops its message when there is no such
  // child.
  FrameCreate(f, 0, CR_DOLL_CHILD_DOWNLOAD, CrDownloadProc, nullptr, u"Download");
  for (uint32_t msg : {(uint32_t)CR_MSG_APPEARANCE, (uint32_t)CR_MSG_SEX,
                       (uint32_t)CR_MSG_EQUIP_SLOT, (uint32_t)CR_MSG_FLAGS,
                       (uint32_t)CR_MSG_STATE, (uint32_t)FRAME_MSG_RENDER})
    FrameRegisterMessage(f, msg);
  SendAppearance(d);
  d->m_showHelm = d->m_context->TestFlags(CR_FLAG_SHOW_HELM) != 0;
  if (d->m_showHelm)
    Refresh(d, 0);
  RefreshAll(d);
  FrameSetFormName(f, u"CharCreate-Doll");
}

}  // namespace

// ---- The procedure ---------------------------------------------------------------

int32_t CrAppearanceDollProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_SHUTDOWN:
      CrDollForgetFiles();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE: {
      // The param points to the create param, so it is dereferenced once to get the context.
      auto *context = (CCharCreateContext *)(param ? *(void **)param : nullptr);
      ASSERT_MSG(context, "msg.createParam");
      if (!context)
        return FrameDefProc(hdr, param, extra);
      if (Doll *d = CtlRecordCreate<Doll>(hdr)) {
        d->m_frameId = hdr->frameId;
        d->m_context = context;
        Create(d);
      }
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      // Without a context no record was made and Create never ran, so the budget is switched back
      // only when a record exists. This looks at the record before it is destroyed.
      if (hdr->param && *hdr->param)
        Svc().modifyBudget(true);
      CtlRecordDestroy<Doll>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  Doll *d = CtlRecordGet<Doll>(hdr);
  if (!d)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_SHOW:
      FrameSendMessage(Scene(d), PREGAME_MSG_FOCUS_CREATION, param, nullptr);
      break;
    case CR_MSG_APPEARANCE:
    case CR_MSG_SEX:
      AppearanceChanged(d);
      return 1;
    case CR_MSG_EQUIP_SLOT:
      if (param && *(const uint32_t *)param < EQUIPMENT_SLOTS)
        Refresh(d, *(const uint32_t *)param);
      return 1;
    case CR_MSG_FLAGS:
      FlagsChanged(d);
      return 1;
    case CR_MSG_STATE:
      // The state decides whether weapons and helm show, so each slot is sent again.
      RefreshAll(d);
      return 1;
    case FRAME_MSG_RENDER:
      Draw(d, param ? *(const float *)param : 0.0f);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
