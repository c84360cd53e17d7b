// Model file bloating: the stored form of a model or animation file
// (stream 0 of its archive file id, a chunk container of type 2 or 5) is
// expanded into the bloated model (stream 2) and the collision file
// (stream 11); type-5 files also give up their two UI images (streams 1
// and 12). Bloating runs once per file, on the caller's thread; two bloats
// of one file id never run at once.
#pragma once

#include <cstdint>

struct MdlBloatState;

// Bloats the stored form (bytes, data) of archive file fileId. With state
// null everything happens in this call. With state (the address of the
// caller's pointer, null before the first call) the bloat is split: the
// first call writes streams 2 and 11 and, for type 5, keeps the record and
// returns; the second call writes the UI images and frees the record,
// ignoring its byte-count and data arguments. The caller keeps the data
// valid and unchanged until the record is freed.
//
// True when every chunk bloated, and when the data is no container of type
// 2 or 5 (nothing is written). False when a chunk failed (the rest is still
// written, the failed chunk left out and reported) or when stream 2 or 11
// cannot be opened for writing.
bool IMdlDecompBloat(uint32_t fileId, uint32_t bytes, const void *data, MdlBloatState **state);

// Writes streams 1 and 12 of a type-5 file from its stored form; false when
// stream 0 cannot be read or holds no first UI image.
bool IMdlDecompUnpackUiImpostor(uint32_t fileId);
