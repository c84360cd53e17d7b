// Pools of the character view's queued records. Freeing a record unlinks it
// from every list it is in, so that no list is left holding a freed record.
#include <new>

#include "base/rtl/pool.h"
#include "yv/agentview/agentview.h"

using IAgentView::ActionChar;
using IAgentView::EffectChar;

namespace {

const char ACTION_TAG[] = "IAgentView::ActionChar";
const char EFFECT_TAG[] = "IAgentView::EffectChar";

CPool s_actionPool;
CPool s_effectPool;

}  // namespace

namespace IAgentView {

ActionChar::ActionChar() {
  static const int32_t s_offset = AvLinkOffset(&EffectChar::effectLink);
  effects.SetLinkOffset(s_offset);
}

}  // namespace IAgentView

ActionChar *ActionCharAlloc() {
  return new (PoolAlloc(&s_actionPool, sizeof(ActionChar), ACTION_TAG)) ActionChar;
}

void ActionCharFree(ActionChar *record) {
  // The links leave their rings, and the effects list lets go of its
  // records, as the record is destroyed.
  record->~ActionChar();
  PoolFree(&s_actionPool, record, sizeof(ActionChar));
}

EffectChar *EffectCharAlloc() {
  return new (PoolAlloc(&s_effectPool, sizeof(EffectChar), EFFECT_TAG)) EffectChar;
}

void EffectCharFree(EffectChar *record) {
  record->~EffectChar();
  PoolFree(&s_effectPool, record, sizeof(EffectChar));
}

void CharPoolsDestroy() {
  PoolDestroy(&s_actionPool, ACTION_TAG);
  PoolDestroy(&s_effectPool, EFFECT_TAG);
}
