// The decoder's plain loop, kept beside the fast one as its reference.
#pragma once

#include <cstdint>

// CmpDecompress without the fast loop: every symbol goes through the careful
// step. Same results, same refusals.
bool CmpDecompressPlain(void *output, uint32_t outputBytes, const void *compressed,
                        uint32_t compressedBytes, const void *oldSource, uint32_t oldSourceBytes);
// CmpDecompress with the fast loop built for a CPU with the given features
// (CpuFeatures() bits, 0 for the portable build), so that tests reach each
// build; the CPU must have the features named.
bool CmpDecompressFor(uint32_t cpuFeatures, void *output, uint32_t outputBytes,
                      const void *compressed, uint32_t compressedBytes, const void *oldSource,
                      uint32_t oldSourceBytes);
