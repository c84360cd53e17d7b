// Doubly linked lists of value pointers in cells drawn from the list's own
// blocks. Blocks grow geometrically and are freed only with the list, so
// inserting and erasing never touch the heap once a block has room.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"

template <class T>
class TTagList {
public:
  struct Cell {
    T *m_value;
    Cell *m_next;
    Cell *m_prev;
  };

  // A position in the list; a null m_ptr is past either end.
  struct Iterator {
    Cell *m_ptr = nullptr;

    Iterator() = default;
    Iterator(Cell *ptr) : m_ptr(ptr) {}
    explicit operator bool() const { return m_ptr != nullptr; }
    bool operator==(const Iterator &other) const { return m_ptr == other.m_ptr; }
    T *Value() const { return m_ptr->m_value; }
    Iterator Next() const { return m_ptr->m_next; }
    Iterator Prev() const { return m_ptr->m_prev; }
  };

  enum : uint32_t {
    BLOCK_CELLS_MIN = 21,
    BLOCK_CELLS_MAX = 2730,
  };

  Cell *m_head = nullptr;
  Cell *m_tail = nullptr;
  Cell *m_free = nullptr;
  void *m_blocks = nullptr;  // most recent block; its first word links the previous
  uint32_t m_blockCells = 0;

  TTagList() = default;
  TTagList(const TTagList &) = delete;
  TTagList &operator=(const TTagList &) = delete;

  // The owner empties the list first: the values are its to release.
  ~TTagList() {
    ASSERT(!m_head);
    while (m_blocks) {
      void *prev = *(void **)m_blocks;
      MemFree(m_blocks);
      m_blocks = prev;
    }
  }

  Iterator Head() const { return m_head; }
  Iterator Tail() const { return m_tail; }

  // Links a new cell after afterCell, or at the tail when afterCell is null.
  Iterator Insert(T *value, Iterator afterCell) {
    if (!m_free)
      NewBlock();
    Cell *cell = m_free;
    m_free = cell->m_next;
    cell->m_value = value;
    Cell *prev = afterCell.m_ptr ? afterCell.m_ptr : m_tail;
    Cell *next = prev ? prev->m_next : m_head;
    cell->m_prev = prev;
    cell->m_next = next;
    if (prev)
      prev->m_next = cell;
    else
      m_head = cell;
    if (next)
      next->m_prev = cell;
    else
      m_tail = cell;
    return cell;
  }

  // Unlinks the cell and returns the one that followed it.
  Iterator Erase(Iterator iterator) {
    ASSERT(iterator.m_ptr);
    Cell *cell = iterator.m_ptr;
    Cell *next = cell->m_next;
    if (cell->m_prev)
      cell->m_prev->m_next = next;
    else
      m_head = next;
    if (next)
      next->m_prev = cell->m_prev;
    else
      m_tail = cell->m_prev;
    cell->m_value = nullptr;
    cell->m_prev = nullptr;
    cell->m_next = m_free;
    m_free = cell;
    return next;
  }

private:
  void NewBlock() {
    uint32_t cells = m_blockCells * 2;
    if (cells < BLOCK_CELLS_MIN)
      cells = BLOCK_CELLS_MIN;
    if (cells > BLOCK_CELLS_MAX)
      cells = BLOCK_CELLS_MAX;
    m_blockCells = cells;
    void **block = (void **)MEM_ALLOC(sizeof(void *) + (size_t)cells * sizeof(Cell), 0);
    *block = m_blocks;
    m_blocks = block;
    // Chained in address order, so cells go out from the block's start.
    Cell *first = (Cell *)(block + 1);
    for (uint32_t i = 0; i < cells; ++i)
      first[i].m_next = i + 1 < cells ? &first[i + 1] : m_free;
    m_free = first;
  }
};
