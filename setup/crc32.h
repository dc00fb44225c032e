// CRC-32 of ZIP archives, PNG chunks and the setup package: the reflected polynomial 0xEDB88320,
// register inverted before and after, so that a computation starts from 0 and continues piece
// by piece.
#pragma once
#include <cstddef>
#include <cstdint>

// The CRC of data continued from previous (0 for a new computation). Null data gives 0; an
// empty piece gives previous unchanged.
uint32_t Crc32Update(uint32_t previous, const void* data, size_t length);
