// The item entry class family shared by the vendor pages.
#pragma once

#include <cstdint>

#include "yv/ui/game/vendor/vendor.h"

class CVnItem {
public:
  virtual ~CVnItem() = default;
  // Slot 1: the name flags the entry asks the item client for.
  virtual void GetNameFlags(uint32_t *flags);
  // Slot 2: texts, image state and whatever the derived entry shows.
  virtual void Refresh(bool first);
  // Slot 3: the item tooltip of list rows.
  virtual void UpdateTooltip();
  // The derived entry's own children, after the base ones.
  virtual void CreateChildren() {}
  // A message the derived entry answers; false passes it to the base.
  virtual bool OnMessage(uint32_t msgId, void *param, void *extra, int32_t *result);
  virtual void Layout(float width, float height);
  virtual float MeasureHeight(float width) const;

  bool Detail() const;
  uint32_t Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
  void SetItem(const VnItemInfo *info);
  void UpdateImageFlags();

  uint32_t m_frameId = 0;
  uint32_t m_itemId = 0;
  uint32_t m_nameQuantity = 0;
};

// The common procedure of every entry; `make` builds the entry's object at
// creation.
int32_t VnItemProcWith(const FrameMsgHdr *hdr, void *param, void *extra, CVnItem *(*make)());

// Values of a data record as the pages read them; 0 for an unknown item.
uint32_t VnItemValue(uint32_t itemId);
uint32_t VnItemFlags(uint32_t itemId);

// Creates a text child with a coded text.
uint32_t VnMakeText(uint32_t parent, uint32_t style, int32_t code, const char16_t *name,
                    const char16_t *coded);
uint32_t VnMakeButton(uint32_t parent, uint32_t style, int32_t code, const char16_t *name,
                      uint32_t textId);
void VnSend(uint32_t frame, uint32_t msg, uintptr_t value);
// The exit button at the bottom left and the action at the bottom right,
// each at its measured height; returns the band's height.
float VnPlaceButtons(uint32_t exit, uint32_t action, float width, float margin);
// Places frames top down in rows: returns the next row's top (y grows up).
float VnPlaceRow(uint32_t frame, float x, float top, float width, float height);
