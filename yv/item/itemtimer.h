// Item timers: an agent timer holding a list of pending events sorted by
// due time on the agent clock (world 0). The queue fires the head; each
// due event reaches Expire. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/agent/agent_internal.h"

class CItemTimer : public CAgentTimer {
public:
  explicit CItemTimer(uint32_t key) : m_key(key) {}
  // Pending events are dropped without Cancel; call CancelAll first when
  // the owner wants to hear of them.
  ~CItemTimer() override = default;

  // A delay of 0 expires at once (Expire may destroy the timer: the caller
  // must not touch it afterwards). Among equal due times the newest comes
  // first.
  void Schedule(void *object, uint32_t delayMs, uint32_t value);
  // The first event of object, unfired; nothing when there is none.
  void Cancel(void *object);
  void CancelAll();
  bool HasPending() const { return !m_list.empty(); }
  uint32_t Key() const { return m_key; }

  // The queue calls it at the head's due time.
  void TimerProc() override;

  uint32_t m_state = 0;

protected:
  virtual void Expire(void *object, uint32_t value) = 0;
  virtual void OnCancel(void *, uint32_t) {}

private:
  struct Event {
    uint32_t due;
    void *object;
    uint32_t value;
  };
  // The head is scheduled in the queue, or the timer leaves it.
  void Requeue();

  uint32_t m_key;
  std::vector<Event> m_list;  // head first
};
