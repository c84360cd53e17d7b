// The page state machine.
#include "yv/ui/uiinterfacestate.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"

// With zero states one entry is still allocated, but no state is valid.
CInterfaceState::CInterfaceState(uint32_t stateCount) : m_count(stateCount) {
  // The table is made once and never resized.
  m_links = (Link *)MEM_ALLOC(sizeof(Link) * (stateCount ? stateCount : 1), 0);
  for (uint32_t i = 0; i < stateCount; ++i)
    m_links[i] = {UI_STATE_LINK_NONE, UI_STATE_LINK_NONE};
}

// Delegates first, so the links and the count exist when SetState checks the range.
CInterfaceState::CInterfaceState(uint32_t stateCount, uint32_t initialState)
    : CInterfaceState(stateCount) {
  SetState(initialState);
}

CInterfaceState::~CInterfaceState() {
  MemFree(m_links);
}

bool CInterfaceState::ValidateState(uint32_t state) const {
  return state < m_count;
}

uint32_t CInterfaceState::GetNextState() const {
  ASSERT_MSG(ValidateState(m_current), "ValidateState(fromState)");
  return m_links[m_current].next;
}

uint32_t CInterfaceState::GetBackState() const {
  ASSERT_MSG(ValidateState(m_current), "ValidateState(fromState)");
  return m_links[m_current].back;
}

void CInterfaceState::SetState(uint32_t state) {
  ASSERT_MSG(ValidateState(state), "ValidateState(newState)");
  m_current = state;
}

void CInterfaceState::SetNextState(uint32_t toState) {
  SetNextStateOf(m_current, toState);
}

// Only fromState is range checked; a bad toState asserts when GoNext follows it.
void CInterfaceState::SetNextStateOf(uint32_t fromState, uint32_t toState) {
  ASSERT_MSG(ValidateState(fromState), "ValidateState(fromState)");
  ASSERT_MSG(fromState != toState, "fromState != toState");
  m_links[fromState].next = toState;
}

void CInterfaceState::SetBackStateOf(uint32_t fromState, uint32_t toState) {
  ASSERT_MSG(ValidateState(fromState), "ValidateState(fromState)");
  ASSERT_MSG(fromState != toState, "fromState != toState");
  m_links[fromState].back = toState;
}

// The back link is written while m_current is still the state being left. A missing next link
// asserts here.
uint32_t CInterfaceState::GoNext() {
  uint32_t next = GetNextState();
  SetBackStateOf(next, m_current);
  SetState(next);
  return next;
}

// Leaves both states' links alone, so GoNext can return the same way.
uint32_t CInterfaceState::GoBack() {
  uint32_t back = GetBackState();
  SetState(back);
  return back;
}

// With back 1 and current 2, replacing by 3 sets 1's next to 3 and 3's back to 1; 2 drops out of
// the path.
bool CInterfaceState::ReplaceState(uint32_t state) {
  if (state == m_current)
    return false;
  uint32_t back = GetBackState();
  // Replacing a state with the one before it steps back: a state cannot be
  // its own neighbour, and the step before keeps its own links.
  if (back == state) {
    m_current = state;
    return true;
  }
  // The first page has no state before it, so there is no next link to redirect.
  if (ValidateState(back))
    SetNextStateOf(back, state);
  SetBackStateOf(state, back);
  m_current = state;
  return true;
}
