/*
 * Checks the names and texts that tools receive before they become objects, assets or files. Each
 * WhyNot function returns an empty string when the text is accepted, and otherwise the first
 * failing rule as a message. CheckNoNulInRequest walks a JSON request through two mutually
 * recursive helpers, building a dotted and indexed place for each string. Asset path text is
 * checked character by character, then for composed form, then for part length. Storable packages
 * are checked against byte limits on their absolute file path. No state is shared between calls.
 */
#include "Shell/SorvanixNameRules.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Kismet2/Kismet2NameValidators.h"
#include "Misc/PackageName.h"
#include "Misc/UnicodeForms.h"
#include "Misc/Paths.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"

#include <climits>

namespace
{
	// Declared ahead because it and CheckNoNulInObject call each other.
	bool CheckNoNulInValue(const FString& Place, const TSharedPtr<FJsonValue>& Value, FString& OutError);

	bool CheckNoNulInObject(const FString& Prefix, const FJsonObject& Object, FString& OutError)
	{
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : Object.Values)
		{
			// Places join as "operations[0]." plus "value", giving "operations[0].value"; at the
			// top level the prefix is empty, so a key stands alone.
			if (!CheckNoNulInValue(Prefix + Field.Key, Field.Value, OutError))
			{
				return false;
			}
		}
		return true;
	}

	bool CheckNoNulInValue(const FString& Place, const TSharedPtr<FJsonValue>& Value, FString& OutError)
	{
		// An unset pointer holds no string, so it passes.
		if (!Value.IsValid())
		{
			return true;
		}
		if (Value->Type == EJson::String)
		{
			const FString Text = Value->AsString();
			int32 Found = INDEX_NONE;
			if (Text.FindChar(TCHAR(0), Found))
			{
				OutError = FString::Printf(TEXT("'%s' must not contain the NUL character (got \"%s\")"), *Place, *SorvanixUtils::EscapeControlCharacters(Text));
				return false;
			}
			return true;
		}
		if (Value->Type == EJson::Object)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			// An object that cannot be read counts as passing; otherwise its keys are checked
			// under Place followed by a dot.
			return !Value->TryGetObject(Object) || Object == nullptr || !Object->IsValid() || CheckNoNulInObject(Place + TEXT("."), **Object, OutError);
		}
		if (Value->Type == EJson::Array)
		{
			const TArray<TSharedPtr<FJsonValue>>& Elements = Value->AsArray();
			for (int32 Index = 0; Index < Elements.Num(); ++Index)
			{
				// Place "operations" with Index 0 becomes "operations[0]". Numbers, booleans and
				// nulls fall through to true.
				if (!CheckNoNulInValue(FString::Printf(TEXT("%s[%d]"), *Place, Index), Elements[Index], OutError))
				{
					return false;
				}
			}
		}
		return true;
	}
}

namespace
{
	/** A file system's longest file name, in bytes. */
	constexpr int32 MaxFileNameBytes = NAME_MAX;
	/** A file system's longest path, in bytes, without its terminating NUL. */
	constexpr int32 MaxPathBytes = PATH_MAX - 1;

	bool IsBidiControl(TCHAR Char)
	{
		return (Char >= 0x202A && Char <= 0x202E) || (Char >= 0x2066 && Char <= 0x2069) || Char == 0x200E || Char == 0x200F || Char == 0x061C;
	}

	bool IsZeroWidth(TCHAR Char)
	{
		return (Char >= 0x200B && Char <= 0x200D) || Char == 0x2060 || Char == 0xFEFF;
	}

	int32 Utf8Bytes(const FString& Text)
	{
		// Counts UTF-8 bytes, not TCHARs, because the limits are in bytes; "é" is one TCHAR but
		// two bytes.
		return FTCHARToUTF8(*Text, Text.Len()).Length();
	}

	/** The first part between "/" longer than a file name may be; empty when none is. */
	FString FindOverlongPart(const FString& Path, int32 MaxBytes)
	{
		TArray<FString> Parts;
		// Passing true drops empty parts, so a leading or doubled "/" yields no empty part.
		Path.ParseIntoArray(Parts, TEXT("/"), true);
		for (const FString& Part : Parts)
		{
			if (Utf8Bytes(Part) > MaxBytes)
			{
				return Part;
			}
		}
		return FString();
	}

	/** A long part as a message shows it: its start, and how long it is. */
	FString DescribeOverlongPart(const FString& Part)
	{
		// Only the first 24 characters are shown, but the length given is the whole part's UTF-8
		// byte count.
		return FString::Printf(TEXT("'%s...' is %d bytes long; a folder or file name holds at most %d"), *Part.Left(24), Utf8Bytes(Part), MaxFileNameBytes);
	}
}

namespace SorvanixNameRules
{
	FString WhyNotAssetPathText(const FString& Text)
	{
		// Characters are checked before normalisation, so the first offending character is the one
		// reported.
		for (const TCHAR Char : Text)
		{
			if (IsBidiControl(Char))
			{
				return FString::Printf(TEXT("it holds U+%04X, a bidirectional control character, which changes the order its text is shown in"), uint32(Char));
			}
			if (IsZeroWidth(Char))
			{
				return FString::Printf(TEXT("it holds U+%04X, an invisible (zero-width) character"), uint32(Char));
			}
		}
		// "e" followed by U+0301 composes to "é", so the two texts differ and the message offers
		// the composed spelling.
		const FString Composed = UnicodeForms::ToComposed(Text);
		if (!Composed.Equals(Text, ESearchCase::CaseSensitive))
		{
			return FString::Printf(TEXT("it is not in Unicode's composed form (NFC), in which the same letters always make the same name: write it as '%s'"), *Composed);
		}
		const FString Overlong = FindOverlongPart(Text, MaxFileNameBytes);
		return Overlong.IsEmpty() ? FString() : DescribeOverlongPart(Overlong);
	}

	FString WhyNotStorablePackage(const FString& LongPackageName, const FString& Extension)
	{
		FString Filename;
		// A name that maps to no file returns empty here; this function does not refuse it.
		if (!FPackageName::TryConvertLongPackageNameToFilename(LongPackageName, Filename, Extension))
		{
			return FString();
		}
		// Made absolute because the limits apply to the real path on disk, including the project's
		// own location.
		const FString FullPath = FPaths::ConvertRelativePathToFull(Filename);
		const FString Overlong = FindOverlongPart(FullPath, MaxFileNameBytes);
		if (!Overlong.IsEmpty())
		{
			return DescribeOverlongPart(Overlong);
		}
		// MaxPathBytes is PATH_MAX minus one, leaving room for the terminating NUL.
		if (Utf8Bytes(FullPath) > MaxPathBytes)
		{
			return FString::Printf(TEXT("its file would be %d bytes of path in the project, and the file system holds at most %d"), Utf8Bytes(FullPath), MaxPathBytes);
		}
		return FString();
	}

	FString WhyNotValueName(const FString& Name, const TCHAR* Refused)
	{
		if (Name.IsEmpty())
		{
			return TEXT("Name cannot be empty.");
		}
		if (SorvanixToolArgs::HasControlCharacter(Name))
		{
			return TEXT("Name cannot contain control characters.");
		}
		// Runs after the empty check, so indexing the first and last characters stays in range.
		if (FChar::IsWhitespace(Name[0]) || FChar::IsWhitespace(Name[Name.Len() - 1]))
		{
			return TEXT("Name cannot begin or end with a blank.");
		}
		if (Name.Equals(TEXT("None"), ESearchCase::IgnoreCase))
		{
			return TEXT("'None' means no name.");
		}
		// Uses >= because names must be strictly shorter than the limit.
		if (Name.Len() >= FKismetNameValidator::GetMaximumNameLength())
		{
			return FString::Printf(TEXT("Names must have fewer than %d characters."), FKismetNameValidator::GetMaximumNameLength());
		}
		// Refused is read up to its terminating NUL, so the default empty text skips the loop; the
		// message lists the whole set, not the character that was found.
		for (const TCHAR* Invalid = Refused; *Invalid; ++Invalid)
		{
			int32 Found = INDEX_NONE;
			if (Name.FindChar(*Invalid, Found))
			{
				return FString::Printf(TEXT("Name cannot contain the following characters: %s"), *SorvanixUtils::EscapeControlCharacters(Refused));
			}
		}
		return FString();
	}

	FString WhyNotObjectName(const FString& Name)
	{
		return WhyNotValueName(Name, UE_BLUEPRINT_INVALID_NAME_CHARACTERS);
	}

	bool CheckNoNulInRequest(const FJsonObject& Body, FString& OutError)
	{
		return CheckNoNulInObject(FString(), Body, OutError);
	}
}
