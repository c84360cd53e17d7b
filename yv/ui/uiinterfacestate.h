// The page state machine of multi-page flows (the store, the account
// wizards, the card selection): the current state and, per state, where a
// forward step leads and where a back step returns to. The owner sets the
// next state as the user chooses; going forward records the way back, so
// that going back retraces the pages the user visited.
//
// States are the owner's numbers from 0 to the count less one; a link or
// the current state of UI_STATE_LINK_NONE means none. A next link may name
// a value past the last state: owners use that to mark that the flow may go
// on. Every precondition is an assertion. UI thread only.
#pragma once

#include <cstdint>

constexpr uint32_t UI_STATE_LINK_NONE = 0xFFFFFFFFu;

class CInterfaceState {
public:
  explicit CInterfaceState(uint32_t stateCount);
  // Asserts "ValidateState(newState)" for the initial state.
  CInterfaceState(uint32_t stateCount, uint32_t initialState);
  ~CInterfaceState();
  CInterfaceState(const CInterfaceState &) = delete;
  CInterfaceState &operator=(const CInterfaceState &) = delete;

  bool ValidateState(uint32_t state) const;
  uint32_t GetState() const { return m_current; }
  // The current state's links; the current state must be valid.
  uint32_t GetNextState() const;
  uint32_t GetBackState() const;
  // Moves without touching any link.
  void SetState(uint32_t state);
  // A link never points from a state to itself.
  void SetNextState(uint32_t toState);
  void SetNextStateOf(uint32_t fromState, uint32_t toState);
  void SetBackStateOf(uint32_t fromState, uint32_t toState);
  // Follows the next link and records the back link of the new state.
  uint32_t GoNext();
  // Follows the back link; no link changes.
  uint32_t GoBack();
  // Shows another page in place of the current one, which does not become
  // part of the way back: the new state inherits the back link. False,
  // with nothing changed, when state is already current.
  bool ReplaceState(uint32_t state);

private:
  struct Link {
    uint32_t next;
    uint32_t back;
  };
  uint32_t m_current = UI_STATE_LINK_NONE;
  uint32_t m_count = 0;
  Link *m_links = nullptr;
};
