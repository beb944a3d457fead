#pragma once

#include "CoreTypes.h"

struct FCrc
{
	// CRC-32 (reflected, polynomial 0xEDB88320); chaining CRC values continues a running checksum,
	// so MemCrc32(Data, Len) equals zlib's crc32(0, Data, Len).
	static uint32 MemCrc32(const void* Data, int32 Length, uint32 CRC = 0);
	// CRC-32 over each character widened to four little-endian bytes.
	static uint32 StrCrc32(const TCHAR* Data, uint32 CRC = 0);
	static uint32 StrCrc32(const ANSICHAR* Data, uint32 CRC = 0);
};
