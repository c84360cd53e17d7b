// The compressed stream: an LZ77 coder with Huffman-coded blocks, in a plain
// form and a delta form that can also copy from an older version of the data.
#pragma once

#include <cstdint>

// Expands `compressed` into exactly outputBytes bytes. A compressed size equal
// to the output size means the bytes are stored as they are. oldSource is the
// older version a delta stream copies from (may be null with oldSourceBytes 0).
// Returns false on corrupt data (logged), which includes a compressed size
// above the output size; the output is then undefined.
bool CmpDecompress(void *output, uint32_t outputBytes, const void *compressed,
                   uint32_t compressedBytes, const void *oldSource, uint32_t oldSourceBytes);

// Compresses sourceBytes bytes into `output`, an area of sourceBytes bytes, and
// sets *outputBytes. When the stream would not save at least 4 bytes the source
// is stored instead (*outputBytes == sourceBytes). An old source of comparable
// size (between half and twice the source) selects the delta form. flags must be 0.
void CmpCompress(void *output, uint32_t *outputBytes, const void *source, uint32_t sourceBytes,
                 const void *oldSource, uint32_t oldSourceBytes, uint32_t flags);
