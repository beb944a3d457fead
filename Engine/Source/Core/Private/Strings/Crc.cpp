/*
 * Computes a table-driven 32-bit CRC over memory or null-terminated strings, using a 256-entry
 * table built at compile time.
 */
#include "Misc/Crc.h"

namespace
{
	struct FCrcTable
	{
		uint32 Entries[256];
		constexpr FCrcTable()
			: Entries{}
		{
			for (uint32 I = 0; I < 256; ++I)
			{
				uint32 Value = I;
				for (int32 Bit = 0; Bit < 8; ++Bit)
				{
					Value = (Value & 1) ? (Value >> 1) ^ 0xEDB88320u : (Value >> 1);
				}
				Entries[I] = Value;
			}
		}
	};
	constexpr FCrcTable CrcTable;

	FORCEINLINE uint32 UpdateByte(uint32 Crc, uint8 Byte)
	{
		return (Crc >> 8) ^ CrcTable.Entries[(Crc ^ Byte) & 0xFF];
	}
}

uint32 FCrc::MemCrc32(const void* InData, int32 Length, uint32 CRC)
{
	const uint8* Data = static_cast<const uint8*>(InData);
	// Inverting on entry and exit lets a previous result be passed as CRC to continue over more
	// data; zero length returns CRC unchanged.
	uint32 Crc = ~CRC;
	for (int32 I = 0; I < Length; ++I)
	{
		Crc = UpdateByte(Crc, Data[I]);
	}
	return ~Crc;
}

uint32 FCrc::StrCrc32(const TCHAR* Data, uint32 CRC)
{
	uint32 Crc = ~CRC;
	for (; Data && *Data; ++Data)
	{
		// Each character counts as four bytes, low first, of which only the low 16 bits are read;
		// the ANSI overload pads the same way, so equal text below 256 gives equal values.
		const uint32 Char = *Data;
		Crc = UpdateByte(Crc, (uint8)(Char & 0xFF));
		Crc = UpdateByte(Crc, (uint8)((Char >> 8) & 0xFF));
		Crc = UpdateByte(Crc, 0);
		Crc = UpdateByte(Crc, 0);
	}
	return ~Crc;
}

uint32 FCrc::StrCrc32(const ANSICHAR* Data, uint32 CRC)
{
	uint32 Crc = ~CRC;
	for (; Data && *Data; ++Data)
	{
		Crc = UpdateByte(Crc, (uint8)*Data);
		Crc = UpdateByte(Crc, 0);
		Crc = UpdateByte(Crc, 0);
		Crc = UpdateByte(Crc, 0);
	}
	return ~Crc;
}
