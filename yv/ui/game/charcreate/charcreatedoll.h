// The character-creation preview: the doll keeps the pre-game scene's
// preview character dressed like the character being made (the appearance
// word, and for each equipment slot the item the preview server put on,
// once every file of that item is in the archive), and the download
// indicator beside it shows one icon for each slot still waiting.
//
// Threads: the UI thread only. The downloader fills the archive in the
// background; the doll polls on the draw broadcast.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "engine/frame/frame.h"

struct ItemCliData;

enum : uint32_t {
  CR_DOLL_EQUIP_SLOTS = 9,  // item equip slots 0..8; 9 is none
  // Messages of the download indicator (from the doll); param: equip slot.
  CR_DOWNLOAD_MSG_WAITING = 70,
  CR_DOWNLOAD_MSG_DONE = 71,
  CR_DOWNLOAD_ICON_NONE = 8,
};

// Child codes.
enum : int32_t {
  CR_DOLL_CHILD_DOWNLOAD = 0,
  CR_DOWNLOAD_CHILD_TEXT = 0,  // icons are equip slot + 1
};

// The doll is CrAppearanceDollProc (charcreatepages.h): create param
// CCharCreateContext *, child 4 of the wizard. The indicator is its child.
int32_t CrDownloadProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The icon image of an item equip slot (CR_DOWNLOAD_ICON_NONE for none).
uint32_t CrDownloadSlotIcon(uint32_t equipSlot);
// Where the icon of list position `index` goes after a text `textWidth` wide.
float CrDownloadIconX(float textWidth, uint32_t index);

// ---- File readiness ---------------------------------------------------------

// Whether the archive holds the whole file. The first question asks the
// downloader for it; a file once ready stays ready until CrDollForgetFiles.
bool CrDollFileReady(uint32_t fileId, bool closeWhenReady);
// Every file of an item (its composite parts' for a composite item).
bool CrDollItemFilesReady(uint32_t itemId);
// Closes and forgets every entry (class shutdown, program end).
void CrDollForgetFiles();

// ---- Seam ----------------------------------------------------------------------

// What the doll asks of the item client, the composite data, the
// downloader, the archive and the model system. The defaults are those.
struct CrDollServices {
  bool (*itemKnown)(uint32_t item);               // ItemCliValidate
  const ItemCliData *(*itemData)(uint32_t item);  // ItemCliGetData
  void (*compositeFiles)(uint32_t id, TArray<uint32_t> *files);  // CompositeGetFiles
  uint32_t (*requestFiles)(uint32_t count, const uint32_t *ids, uint32_t flags);  // DnRequestFiles
  HFile (*openFile)(uint32_t fileId);             // FileOpenId
  bool (*readComplete)(HFile file);               // FileIsReadComplete
  void (*closeFile)(HFile file);                  // HandleClose
  void (*updateComposites)();                     // CompositeUpdatePending
  void (*modelTick)(float elapsed);               // ModelTick
  void (*modifyBudget)(bool limited);             // GrTextureSetModifyBudget
};
// Null restores the defaults; returns the previous table.
const CrDollServices *CrDollSetServices(const CrDollServices *services);
// The real entries, which null restores (start-up installs them).
const CrDollServices *CrDollDefaultServices();
