#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Containers/Array.h"

class IFileManager;

// Whole-file reading and writing of bytes and text.
struct FFileHelper
{
	enum class EEncodingOptions
	{
		// UTF-16 LE with a byte-order mark when the text holds a character outside ASCII, else one byte
		// per character.
		AutoDetect,
		// One byte per character; characters above U+00FF become '?'.
		ForceAnsi,
		// UTF-16 LE with a byte-order mark.
		ForceUnicode,
		// UTF-8 with a byte-order mark.
		ForceUTF8,
		// UTF-8 without a byte-order mark.
		ForceUTF8WithoutBOM
	};

	// Reads the whole file; false (and Result empty) when it cannot be read.
	static bool LoadFileToArray(TArray<uint8>& Result, const TCHAR* Filename, uint32 Flags = 0);

	// Reads the whole file as text (see BufferToString).
	static bool LoadFileToString(FString& Result, const TCHAR* Filename, uint32 Flags = 0);

	// Reads the file as lines. Lines end at "\r\n", "\n" or "\r"; empty lines are kept, and a final line
	// end does not start another line.
	static bool LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename);

	// Decodes loaded bytes: a UTF-8 or UTF-16 (LE or BE) byte-order mark is honoured and dropped;
	// without one the bytes are read as UTF-8.
	static void BufferToString(FString& Result, const uint8* Buffer, int32 Size);

	// Writes the bytes as the whole file (or appends them with FILEWRITE_Append), creating missing
	// folders. False when the file cannot be written, for example when it is read-only.
	static bool SaveArrayToFile(const TArray<uint8>& Array, const TCHAR* Filename,
		IFileManager* FileManager = nullptr, uint32 WriteFlags = 0);

	// Writes the text in the chosen encoding. When appending to a file that already has content, no
	// byte-order mark is written again.
	static bool SaveStringToFile(const FString& String, const TCHAR* Filename,
		EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect, IFileManager* FileManager = nullptr,
		uint32 WriteFlags = 0);

	// Writes each line followed by a line feed, in one encoding chosen over all lines.
	static bool SaveStringArrayToFile(const TArray<FString>& Lines, const TCHAR* Filename,
		EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect, IFileManager* FileManager = nullptr,
		uint32 WriteFlags = 0);
};
