#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"

// UTF-16 <-> UTF-8 conversion. Malformed input never fails: a lone surrogate, an invalid or
// truncated byte sequence, an overlong form or a value above U+10FFFF each becomes U+FFFD.
namespace StringConv
{
	// Appends the UTF-8 form of Count code units (no terminator).
	void Utf16ToUtf8(const TCHAR* Source, int32 Count, TArray<ANSICHAR>& Out);
	// Appends the UTF-16 form of Count bytes (no terminator).
	void Utf8ToUtf16(const ANSICHAR* Source, int32 Count, TArray<TCHAR>& Out);
}

class FTCHARToUTF8
{
public:
	explicit FTCHARToUTF8(const TCHAR* Source);
	FTCHARToUTF8(const TCHAR* Source, int32 SourceLen);
	FTCHARToUTF8(const FTCHARToUTF8&) = delete;
	FTCHARToUTF8& operator=(const FTCHARToUTF8&) = delete;

	// Null-terminated UTF-8 text; valid for the lifetime of this object.
	const ANSICHAR* Get() const { return Buffer.GetData(); }
	// Bytes, without the terminator.
	int32 Length() const { return Buffer.Num() - 1; }

private:
	TArray<ANSICHAR> Buffer;
};

class FUTF8ToTCHAR
{
public:
	explicit FUTF8ToTCHAR(const ANSICHAR* Source);
	FUTF8ToTCHAR(const ANSICHAR* Source, int32 SourceLen);
	explicit FUTF8ToTCHAR(const UTF8CHAR* Source)
		: FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(Source))
	{
	}
	FUTF8ToTCHAR(const FUTF8ToTCHAR&) = delete;
	FUTF8ToTCHAR& operator=(const FUTF8ToTCHAR&) = delete;

	const TCHAR* Get() const { return Buffer.GetData(); }
	// Code units, without the terminator.
	int32 Length() const { return Buffer.Num() - 1; }

private:
	TArray<TCHAR> Buffer;
};

// "ANSI" text is treated as UTF-8 throughout.
using FTCHARToANSI = FTCHARToUTF8;
using FANSIToTCHAR = FUTF8ToTCHAR;

#define TCHAR_TO_UTF8(str) ((ANSICHAR*)FTCHARToUTF8((const TCHAR*)(str)).Get())
#define UTF8_TO_TCHAR(str) ((TCHAR*)FUTF8ToTCHAR((const ANSICHAR*)(str)).Get())
#define TCHAR_TO_ANSI(str) ((ANSICHAR*)FTCHARToUTF8((const TCHAR*)(str)).Get())
#define ANSI_TO_TCHAR(str) ((TCHAR*)FUTF8ToTCHAR((const ANSICHAR*)(str)).Get())
