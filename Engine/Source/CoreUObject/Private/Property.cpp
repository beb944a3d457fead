/*
 * Implements values, metadata and text import/export for the field and property types. Quoting and
 * token helpers read and write bare or quoted text, and the numeric helpers parse whole tokens and
 * check them against the target type's range. Each property class writes its value in
 * ExportText_Internal and reads it back in ImportText_Internal. ImportText_Direct wraps every
 * import: it parses into a scratch copy and copies the result back only on success. FField
 * supplies the owner chain, path names and a metadata map, and enum properties store their value
 * through an owned numeric property.
 */
#include "UObject/UnrealType.h"
#include "UObject/GarbageCollection.h"

#include "ObjectWorldPrivate.h"
#include "PropertyTextUtils.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstdlib>
#include <new>
#include <type_traits>

using namespace PropertyTextUtils;

// Text helpers

namespace PropertyTextUtils
{
	// Escapes quote, backslash, newline, CR and tab as two-character sequences. Other characters,
	// including other control characters, go in raw, so a"b is written as "a\"b".
	void AppendQuoted(FString& Out, const FString& Value)
	{
		Out.AppendChar(TEXT('"'));
		// Runs of plain characters go in whole: a package quotes an object path for every node of every graph.
		const TCHAR* Run = *Value;
		const TCHAR* const End = Run + Value.Len();
		for (const TCHAR* At = Run; At < End; ++At)
		{
			// Letters, digits and most punctuation lie above every character that is escaped but '\\'.
			if (*At > TEXT('"') && *At != TEXT('\\'))
			{
				// Every escaped character but '\\' is at or below '"' (0x22). Characters at or
				// below it that need no escape, such as space, reach the switch, fall to the
				// default case and stay in the run.
				continue;
			}
			const TCHAR* Escape = nullptr;
			switch (*At)
			{
			case TEXT('"'): Escape = TEXT("\\\""); break;
			case TEXT('\\'): Escape = TEXT("\\\\"); break;
			case TEXT('\n'): Escape = TEXT("\\n"); break;
			case TEXT('\r'): Escape = TEXT("\\r"); break;
			case TEXT('\t'): Escape = TEXT("\\t"); break;
			default: break;
			}
			if (Escape)
			{
				// Writes the pending run before the escape, then restarts the run after the
				// escaped character.
				Out.AppendChars(Run, int32(At - Run));
				Out.AppendChars(Escape, 2);
				Run = At + 1;
			}
		}
		Out.AppendChars(Run, int32(End - Run));
		Out.AppendChar(TEXT('"'));
	}

	bool ReadQuoted(const TCHAR*& Buffer, FString& Out)
	{
		if (*Buffer != TEXT('"'))
		{
			return false;
		}
		const TCHAR* Cursor = Buffer + 1;
		FString Result;
		while (*Cursor && *Cursor != TEXT('"'))
		{
			// A run without escapes is copied whole: object paths and names are read by the ten thousand.
			const TCHAR* Run = Cursor;
			while (*Cursor && *Cursor != TEXT('"') && *Cursor != TEXT('\\'))
			{
				++Cursor;
			}
			if (Cursor != Run)
			{
				Result.AppendChars(Run, int32(Cursor - Run));
				continue;
			}
			// The Cursor[1] test stops a final backslash from skipping over the terminator.
			if (*Cursor == TEXT('\\') && Cursor[1])
			{
				++Cursor;
				switch (*Cursor)
				{
				case TEXT('n'):
					Result.AppendChar(TEXT('\n'));
					break;
				case TEXT('r'):
					Result.AppendChar(TEXT('\r'));
					break;
				case TEXT('t'):
					Result.AppendChar(TEXT('\t'));
					break;
				default:
					Result.AppendChar(*Cursor);
					break;
				}
				++Cursor;
				continue;
			}
			// Reached only by a backslash right before the terminator. It is kept, and the missing
			// closing quote then fails the read.
			Result.AppendChar(*Cursor++);
		}
		if (*Cursor != TEXT('"'))
		{
			return false;
		}
		Buffer = Cursor + 1;
		Out = MoveTemp(Result);
		return true;
	}

	// Tracks parentheses and skips quoted sections, escapes included, so their commas don't end
	// the value. When delimited, "(X=1,Y=2),Z" reads "(X=1,Y=2)" and stops at the ','. Leading
	// whitespace is left to callers; trailing whitespace is trimmed.
	void ReadUnquoted(const TCHAR*& Buffer, FString& Out, bool bDelimited)
	{
		const TCHAR* Start = Buffer;
		int32 Depth = 0;
		bool bInQuotes = false;
		while (*Buffer)
		{
			const TCHAR C = *Buffer;
			if (bInQuotes)
			{
				if (C == TEXT('\\') && Buffer[1])
				{
					Buffer += 2;
					continue;
				}
				if (C == TEXT('"'))
				{
					bInQuotes = false;
				}
			}
			else if (C == TEXT('"'))
			{
				bInQuotes = true;
			}
			else if (C == TEXT('('))
			{
				++Depth;
			}
			else if (C == TEXT(')'))
			{
				if (Depth == 0 && bDelimited)
				{
					break;
				}
				// When not delimited, Depth may go negative; it only matters in the delimited
				// tests.
				--Depth;
			}
			else if (C == TEXT(',') && Depth == 0 && bDelimited)
			{
				break;
			}
			++Buffer;
		}
		Out = FString((int32)(Buffer - Start), Start);
		Out.TrimEndInline();
	}

	// Fails only on a malformed quote. An unquoted read always succeeds, possibly with empty text.
	bool ReadValueText(const TCHAR*& Buffer, FString& Out, bool bDelimited)
	{
		SkipWhitespace(Buffer);
		if (*Buffer == TEXT('"'))
		{
			return ReadQuoted(Buffer, Out);
		}
		ReadUnquoted(Buffer, Out, bDelimited);
		return true;
	}

	// Out holds the raw token with its sign, hex prefix and exponent. Hex is accepted in both
	// modes. A trailing 'f' is consumed but left out of Out, so "1.5f" gives "1.5". ".5" counts as
	// digits.
	bool ReadNumber(const TCHAR*& Buffer, FString& Out, bool bAllowFraction)
	{
		SkipWhitespace(Buffer);
		const TCHAR* Cursor = Buffer;
		if (*Cursor == TEXT('+') || *Cursor == TEXT('-'))
		{
			++Cursor;
		}
		if (Cursor[0] == TEXT('0') && (Cursor[1] == TEXT('x') || Cursor[1] == TEXT('X')))
		{
			Cursor += 2;
			const TCHAR* Digits = Cursor;
			while (FChar::IsHexDigit(*Cursor))
			{
				++Cursor;
			}
			if (Cursor == Digits)
			{
				return false;
			}
			Out = FString((int32)(Cursor - Buffer), Buffer);
			Buffer = Cursor;
			return true;
		}
		const TCHAR* Digits = Cursor;
		while (FChar::IsDigit(*Cursor))
		{
			++Cursor;
		}
		bool bHasDigits = Cursor != Digits;
		if (bAllowFraction && *Cursor == TEXT('.'))
		{
			++Cursor;
			while (FChar::IsDigit(*Cursor))
			{
				++Cursor;
				bHasDigits = true;
			}
		}
		if (!bHasDigits)
		{
			return false;
		}
		// The exponent is taken only if digits follow, so "2e" reads "2" and leaves 'e', which
		// then fails IsValueEnd.
		if (bAllowFraction && (*Cursor == TEXT('e') || *Cursor == TEXT('E')))
		{
			const TCHAR* Exponent = Cursor + 1;
			if (*Exponent == TEXT('+') || *Exponent == TEXT('-'))
			{
				++Exponent;
			}
			if (FChar::IsDigit(*Exponent))
			{
				Cursor = Exponent;
				while (FChar::IsDigit(*Cursor))
				{
					++Cursor;
				}
			}
		}
		if (bAllowFraction && (*Cursor == TEXT('f') || *Cursor == TEXT('F')))
		{
			Out = FString((int32)(Cursor - Buffer), Buffer);
			Buffer = Cursor + 1;
			return true;
		}
		Out = FString((int32)(Cursor - Buffer), Buffer);
		Buffer = Cursor;
		return true;
	}

	// The pointer is a copy, so skipping whitespace here doesn't move the caller's cursor.
	bool IsValueEnd(const TCHAR* Buffer)
	{
		SkipWhitespace(Buffer);
		return *Buffer == 0 || *Buffer == TEXT(',') || *Buffer == TEXT(')');
	}

	void SkipValue(const TCHAR*& Buffer)
	{
		FString Ignored;
		SkipWhitespace(Buffer);
		if (*Buffer == TEXT('"'))
		{
			if (!ReadQuoted(Buffer, Ignored))
			{
				// An unterminated quote consumes everything up to the terminator.
				Buffer += FCString::Strlen(Buffer);
			}
			return;
		}
		ReadUnquoted(Buffer, Ignored, true);
	}

	// Returns false when no letter, digit or '_' follows, but Buffer has still moved past the
	// whitespace.
	bool ReadIdentifier(const TCHAR*& Buffer, FString& Out)
	{
		SkipWhitespace(Buffer);
		const TCHAR* Start = Buffer;
		while (FChar::IsAlnum(*Buffer) || *Buffer == TEXT('_'))
		{
			++Buffer;
		}
		Out = FString((int32)(Buffer - Start), Start);
		return Buffer != Start;
	}

	// Quoted names let non-identifier names through. An empty or malformed quoted name fails and
	// restores Buffer to the quote.
	bool ReadPropertyName(const TCHAR*& Buffer, FString& Out)
	{
		SkipWhitespace(Buffer);
		if (*Buffer != TEXT('"'))
		{
			return ReadIdentifier(Buffer, Out);
		}
		const TCHAR* Start = Buffer;
		FString Quoted;
		if (!ReadQuoted(Buffer, Quoted) || Quoted.IsEmpty())
		{
			Buffer = Start;
			return false;
		}
		Out = Quoted;
		return true;
	}

	// The test is ASCII-only, so names with other letters are quoted. ReadPropertyName reads
	// either form: "My Prop" is written as "\"My Prop\"".
	void AppendPropertyName(FString& Out, const FString& Name)
	{
		bool bIdentifier = !Name.IsEmpty();
		for (const TCHAR Char : Name)
		{
			bIdentifier = bIdentifier && ((Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('0') && Char <= TEXT('9')) || Char == TEXT('_'));
		}
		if (bIdentifier)
		{
			Out += Name;
		}
		else
		{
			AppendQuoted(Out, Name);
		}
	}
}

namespace
{
	// A static lets GetMetaData return a reference even for a missing key.
	const FString& EmptyMetaValue()
	{
		static const FString Empty;
		return Empty;
	}

	// strtoll needs narrow text, hence the UTF-8 conversion. Base 16 is chosen when the token
	// contains "0x". The errno test catches values beyond long long, and the End tests require the
	// whole token to be consumed.
	bool ParseSignedInteger(const FString& Token, int64& OutValue)
	{
		if (Token.IsEmpty())
		{
			return false;
		}
		FTCHARToUTF8 Utf8(*Token);
		char* End = nullptr;
		errno = 0;
		const bool bHex = Token.Contains(TEXT("0x"));
		const long long Value = std::strtoll(Utf8.Get(), &End, bHex ? 16 : 10);
		if (errno != 0 || End == Utf8.Get() || *End != 0)
		{
			return false;
		}
		OutValue = (int64)Value;
		return true;
	}

	bool ParseDouble(const FString& Token, double& OutValue)
	{
		if (Token.IsEmpty())
		{
			return false;
		}
		FString Clean = Token;
		// In hex, 'f' is a digit, so "0x1f" keeps it while "2.5f" becomes "2.5".
		if (Clean.EndsWith(TEXT("f")) && !Clean.Contains(TEXT("x")))
		{
			Clean.LeftChopInline(1);
		}
		FTCHARToUTF8 Utf8(*Clean);
		char* End = nullptr;
		const double Value = std::strtod(Utf8.Get(), &End);
		// Only requires strtod to consume the whole token.
		if (End == Utf8.Get() || *End != 0)
		{
			return false;
		}
		OutValue = Value;
		return true;
	}

	// Reads one whole number value (int64 or double); on failure reports the offending text.
	template <typename TValue>
	bool ReadNumericValue(const FProperty* Property, const TCHAR*& Buffer, FString& OutToken, TValue& OutValue, FOutputDevice* ErrorText)
	{
		constexpr bool bFloating = std::is_floating_point_v<TValue>;
		const TCHAR* Start = Buffer;
		bool bParsed = false;
		if (ReadNumber(Buffer, OutToken, bFloating) && IsValueEnd(Buffer))
		{
			if constexpr (bFloating)
			{
				bParsed = ParseDouble(OutToken, OutValue);
			}
			else
			{
				bParsed = ParseSignedInteger(OutToken, OutValue);
			}
		}
		if (!bParsed)
		{
			FString Shown;
			const TCHAR* Probe = Start;
			ReadUnquoted(Probe, Shown, true);
			Fail(ErrorText, TEXT("Invalid value '%s' for %s property %s"), *Shown, bFloating ? TEXT("number") : TEXT("integer"), *Property->GetName());
		}
		return bParsed;
	}

	// The value is parsed as int64 and then range-checked for T. For uint8, "256" and "-1" fail;
	// for int32, "2147483648" fails. Unsigned checks rule out negatives before comparing as
	// uint64.
	template <typename T>
	const TCHAR* ImportInteger(const FProperty* Property, const TCHAR* Buffer, void* Data, FOutputDevice* ErrorText)
	{
		FString Token;
		int64 Value = 0;
		if (!ReadNumericValue(Property, Buffer, Token, Value, ErrorText))
		{
			return nullptr;
		}
		if constexpr (std::is_unsigned_v<T>)
		{
			if (Value < 0 || (uint64)Value > (uint64)std::numeric_limits<T>::max())
			{
				Fail(ErrorText, TEXT("Value %s is out of range for property %s"), *Token, *Property->GetName());
				return nullptr;
			}
		}
		else
		{
			if (Value < (int64)std::numeric_limits<T>::min() || Value > (int64)std::numeric_limits<T>::max())
			{
				Fail(ErrorText, TEXT("Value %s is out of range for property %s"), *Token, *Property->GetName());
				return nullptr;
			}
		}
		*(T*)Data = (T)Value;
		return Buffer;
	}

	// No range check is made; the double is cast to T.
	template <typename T>
	const TCHAR* ImportFloating(const FProperty* Property, const TCHAR* Buffer, void* Data, FOutputDevice* ErrorText)
	{
		FString Token;
		double Value = 0.0;
		if (!ReadNumericValue(Property, Buffer, Token, Value, ErrorText))
		{
			return nullptr;
		}
		*(T*)Data = (T)Value;
		return Buffer;
	}

	// Reads the enum entry name (quoted or not) and returns its value.
	const TCHAR* ImportEnumName(const FProperty* Property, const UEnum* Enum, const TCHAR* Buffer, int64& OutValue, FOutputDevice* ErrorText)
	{
		FString Token;
		SkipWhitespace(Buffer);
		if (*Buffer == TEXT('"'))
		{
			if (!ReadQuoted(Buffer, Token))
			{
				Fail(ErrorText, TEXT("Unterminated quote in value of %s"), *Property->GetName());
				return nullptr;
			}
		}
		else
		{
			const TCHAR* Start = Buffer;
			while (FChar::IsAlnum(*Buffer) || *Buffer == TEXT('_') || *Buffer == TEXT(':'))
			{
				++Buffer;
			}
			Token = FString((int32)(Buffer - Start), Start);
		}
		const int32 Index = Enum->GetIndexByNameString(Token);
		// The name must be found and must be followed by a value end.
		if (Index == INDEX_NONE || !IsValueEnd(Buffer))
		{
			Fail(ErrorText, TEXT("'%s' is not a value of enum %s (property %s)"), *Token, *Enum->GetName(), *Property->GetName());
			return nullptr;
		}
		OutValue = Enum->GetValueByIndex(Index);
		return Buffer;
	}
}

// Drops a bool's 'b' prefix ("bIsOn" gives "Is On"), turns underscores into one space, and splits
// before capitals and digits. "HTTPServer2_port" gives "HTTP Server 2 port". Only index 0 is
// capitalized, so "_x" gives "x".
FString NameToDisplayString(const FString& InDisplayName, bool bIsBool)
{
	FString Source = InDisplayName;
	if (bIsBool && Source.Len() > 1 && Source[0] == TEXT('b') && FChar::IsUpper(Source[1]))
	{
		Source.RightChopInline(1);
	}
	FString Result;
	for (int32 Index = 0; Index < Source.Len(); ++Index)
	{
		const TCHAR C = Source[Index];
		if (C == TEXT('_'))
		{
			// Avoids leading and doubled spaces.
			if (!Result.IsEmpty() && !Result.EndsWith(TEXT(" ")))
			{
				Result.AppendChar(TEXT(' '));
			}
			continue;
		}
		if (Index > 0 && !Result.IsEmpty() && !Result.EndsWith(TEXT(" ")))
		{
			const TCHAR Prev = Source[Index - 1];
			const TCHAR NextChar = Index + 1 < Source.Len() ? Source[Index + 1] : 0;
			const bool bUpperAfterLower = FChar::IsUpper(C) && (FChar::IsLower(Prev) || FChar::IsDigit(Prev));
			// Splits before the last capital of an acronym when a lowercase letter follows, so
			// "HTTPServer" splits as "HTTP" and "Server".
			const bool bUpperEndsAcronym = FChar::IsUpper(C) && FChar::IsUpper(Prev) && NextChar && FChar::IsLower(NextChar);
			const bool bDigitAfterLetter = FChar::IsDigit(C) && FChar::IsAlpha(Prev);
			if (bUpperAfterLower || bUpperEndsAcronym || bDigitAfterLetter)
			{
				Result.AppendChar(TEXT(' '));
			}
		}
		Result.AppendChar(Index == 0 ? FChar::ToUpper(C) : C);
	}
	return Result;
}

// FField

FFieldClass* FField::StaticClass()
{
	// A function-local static gives one shared class object.
	static FFieldClass Class(TEXT("Field"), CASTCLASS_FField, CASTCLASS_FField, nullptr);
	return &Class;
}

FField::FField(FFieldVariant InOwner, const FName& InName)
	: Owner(InOwner)
	, NamePrivate(InName)
{
}

FField::~FField() = default;

void FField::Rename(const FName& NewName)
{
	NamePrivate = NewName;
	// The struct that lists this field by name must look it up under its new name.
	if (const UStruct* Struct = Owner.IsUObject() ? Cast<UStruct>(Owner.ToUObject()) : nullptr)
	{
		Struct->ForgetPropertyNames();
	}
}

// The base reports nothing. FByteProperty and FEnumProperty override this to report their enum.
void FField::AddReferencedObjects(FReferenceCollector& Collector)
{
	(void)Collector;
}

// Climbs through owning fields until an owner is a UObject. It returns null when ToField yields no
// further field.
UObject* FField::GetOwnerUObject() const
{
	const FField* Field = this;
	while (Field)
	{
		if (Field->Owner.IsUObject())
		{
			return Field->Owner.ToUObject();
		}
		Field = Field->Owner.ToField();
	}
	return nullptr;
}

UStruct* FField::GetOwnerStruct() const
{
	UObject* Object = GetOwnerUObject();
	return Object && Object->IsA(UStruct::StaticClass()) ? (UStruct*)Object : nullptr;
}

UClass* FField::GetOwnerClass() const
{
	UObject* Object = GetOwnerUObject();
	return Object && Object->IsA(UClass::StaticClass()) ? (UClass*)Object : nullptr;
}

// A ':' joins an object to its first field, and '.' joins nested fields: "/Game/A.A:Prop.Inner".
FString FField::GetPathName() const
{
	FString Result;
	if (FField* OwnerField = Owner.ToField())
	{
		Result = OwnerField->GetPathName() + TEXT(".");
	}
	else if (UObject* OwnerObject = Owner.ToUObject())
	{
		Result = OwnerObject->GetPathName() + TEXT(":");
	}
	return Result + GetName();
}

// The field class name, a space, then the path name.
FString FField::GetFullName() const
{
	return GetClass()->GetName() + TEXT(" ") + GetPathName();
}

bool FField::HasMetaData(const TCHAR* Key) const
{
	return MetaDataMap.Contains(FName(Key));
}

bool FField::HasMetaData(const FName& Key) const
{
	return MetaDataMap.Contains(Key);
}

const FString& FField::GetMetaData(const TCHAR* Key) const
{
	return GetMetaData(FName(Key));
}

const FString& FField::GetMetaData(const FName& Key) const
{
	const FString* Found = MetaDataMap.Find(Key);
	return Found ? *Found : EmptyMetaValue();
}

const FString* FField::FindMetaData(const TCHAR* Key) const
{
	return MetaDataMap.Find(FName(Key));
}

const FString* FField::FindMetaData(const FName& Key) const
{
	return MetaDataMap.Find(Key);
}

// A present key with an empty value counts as true, as does "true" in any case. Anything else,
// including "1", is false, and a missing key is false.
bool FField::GetBoolMetaData(const TCHAR* Key) const
{
	const FString* Found = FindMetaData(Key);
	return Found && (Found->IsEmpty() || Found->Equals(TEXT("true"), ESearchCase::IgnoreCase));
}

// Returns 0 when the key is missing.
int32 FField::GetIntMetaData(const TCHAR* Key) const
{
	const FString* Found = FindMetaData(Key);
	return Found ? FCString::Atoi(**Found) : 0;
}

void FField::SetMetaData(const TCHAR* Key, const TCHAR* Value)
{
	// Add replaces an existing value under the same key.
	MetaDataMap.Add(FName(Key), FString(Value));
}

void FField::SetMetaData(const FName& Key, const FString& Value)
{
	MetaDataMap.Add(Key, Value);
}

void FField::SetMetaData(const FName& Key, FString&& Value)
{
	MetaDataMap.Add(Key, MoveTemp(Value));
}

void FField::RemoveMetaData(const TCHAR* Key)
{
	MetaDataMap.Remove(FName(Key));
}

// Replaces the whole map rather than merging. A null Source leaves it unchanged.
void FField::CopyMetaData(const FField* Source)
{
	if (Source)
	{
		MetaDataMap = Source->MetaDataMap;
	}
}

FText FField::GetDisplayNameText() const
{
	if (const FString* DisplayName = FindMetaData(TEXT("DisplayName")))
	{
		return FText::FromString(*DisplayName);
	}
	// DisplayName metadata wins. Otherwise the name is converted, with the 'b' rule applied only
	// to bool properties.
	return FText::FromString(NameToDisplayString(GetName(), IsA<FBoolProperty>()));
}

FText FField::GetToolTipText(bool bShortTooltip) const
{
	// ShortTooltip is used only when asked for and present. Otherwise ToolTip is used, or empty
	// text when it is missing.
	if (bShortTooltip)
	{
		if (const FString* Short = FindMetaData(TEXT("ShortTooltip")))
		{
			return FText::FromString(*Short);
		}
	}
	const FString* ToolTip = FindMetaData(TEXT("ToolTip"));
	return FText::FromString(ToolTip ? *ToolTip : FString());
}

// FProperty

FProperty::FProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags)
	: FField(InOwner, InName)
{
	(void)InObjectFlags;
}

// Transient values port only with PPF_IncludeTransient, PPF_Copy or PPF_Duplicate.
// TextExportTransient values port only with PPF_Copy. DuplicateTransient values are dropped under
// PPF_Duplicate, even when the transient test passed.
bool FProperty::ShouldPort(uint32 PortFlags) const
{
	if (HasAnyPropertyFlags(CPF_Transient) && (PortFlags & PPF_IncludeTransient) == 0 && (PortFlags & (PPF_Copy | PPF_Duplicate)) == 0)
	{
		return false;
	}
	if (HasAnyPropertyFlags(CPF_TextExportTransient) && (PortFlags & PPF_Copy) == 0)
	{
		return false;
	}
	if (HasAnyPropertyFlags(CPF_DuplicateTransient) && (PortFlags & PPF_Duplicate) != 0)
	{
		return false;
	}
	return true;
}

// Only the field classes are compared; subclasses add type details such as the enum.
bool FProperty::SameType(const FProperty* Other) const
{
	return Other && GetClass() == Other->GetClass();
}

// Destroys the value, then initializes it again.
void FProperty::ClearValue(void* Data) const
{
	DestroyValueInternal(Data);
	InitializeValueInternal(Data);
}

bool FProperty::Identical_InContainer(const void* A, const void* B, int32 ArrayIndex, uint32 PortFlags) const
{
	// A null B is passed through, and each Identical treats it as the default value, such as
	// false, empty or None.
	return Identical(ContainerPtrToValuePtr<void>(A, ArrayIndex), B ? ContainerPtrToValuePtr<void>(B, ArrayIndex) : nullptr, PortFlags);
}

void FProperty::ExportTextItem_InContainer(FString& ValueStr, const void* Container, const void* DefaultContainer, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	ExportText_Internal(ValueStr, ContainerPtrToValuePtr<void>(Container), DefaultContainer ? ContainerPtrToValuePtr<void>(DefaultContainer) : nullptr, Parent, PortFlags, ExportRootScope);
}

bool FProperty::ExportText_Direct(FString& ValueStr, const void* Data, const void* Delta, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	// Nothing is written and false is returned only when a separate delta exists and is identical,
	// so values equal to their default are skipped.
	if (Data == Delta || !Delta || !Identical(Data, Delta, PortFlags))
	{
		ExportText_Internal(ValueStr, Data, Delta, Parent, PortFlags, ExportRootScope);
		return true;
	}
	return false;
}

bool FProperty::ExportText_InContainer(int32 Index, FString& ValueStr, const void* Data, const void* Delta, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	return ExportText_Direct(ValueStr, ContainerPtrToValuePtr<void>(Data, Index), Delta ? ContainerPtrToValuePtr<void>(Delta, Index) : nullptr, Parent, PortFlags, ExportRootScope);
}

const TCHAR* FProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyPtr, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	if (!Buffer)
	{
		return nullptr;
	}
	if (!ErrorText)
	{
		// A null ErrorText is replaced, so the import helpers always have a device to report to.
		ErrorText = GetImportWarningDevice();
	}
	// Import into a scratch value so a failure leaves the destination as it was.
	const SIZE_T Alignment = (SIZE_T)FMath::Max(GetMinAlignment(), (int32)alignof(std::max_align_t));
	// The scratch copy is aligned for both the property and max_align_t. Its size is at least one
	// byte, so a zero-size type still gets a valid allocation.
	const int32 ScratchSize = FMath::Max(ElementSize * ArrayDim, 1);
	void* Scratch = ::operator new((SIZE_T)ScratchSize, std::align_val_t(Alignment));
	for (int32 Byte = 0; Byte < ScratchSize; ++Byte)
	{
		((uint8*)Scratch)[Byte] = 0;
	}
	// Initializing before the copy means CopyValuesInternal writes into a constructed value.
	// Copying the current value in keeps any parts the text leaves out.
	InitializeValueInternal(Scratch);
	CopyValuesInternal(Scratch, PropertyPtr, 1);
	const TCHAR* Result = ImportText_Internal(Buffer, Scratch, PortFlags, OwnerObject, ErrorText);
	if (Result)
	{
		// Copied back only when the import returned a cursor; a failed import leaves PropertyPtr
		// untouched.
		CopyValuesInternal(PropertyPtr, Scratch, 1);
	}
	DestroyValueInternal(Scratch);
	::operator delete(Scratch, std::align_val_t(Alignment));
	return Result;
}

const TCHAR* FProperty::ImportText_InContainer(const TCHAR* Buffer, void* Container, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	return ImportText_Direct(Buffer, ContainerPtrToValuePtr<void>(Container), OwnerObject, PortFlags, ErrorText);
}

// The base class has no object references to visit.
void FProperty::VisitObjectReferences(void* Value, const TFunctionRef<void(UObject*& Reference)>& Visitor) const
{
	(void)Value;
	(void)Visitor;
}

void FProperty::CopyTypeFrom(const FProperty* Source)
{
	(void)Source;
}

FProperty* FProperty::DuplicateTo(FFieldVariant NewOwner, const FName& NewName) const
{
	// CloneEmpty makes a blank instance of the same class. The shared state and metadata are
	// copied here, and CopyTypeFrom adds what each subclass needs.
	FProperty* Copy = CloneEmpty(NewOwner, NewName);
	Copy->ArrayDim = ArrayDim;
	Copy->PropertyFlags = PropertyFlags;
	Copy->RepNotifyFunc = RepNotifyFunc;
	Copy->CopyMetaData(this);
	Copy->CopyTypeFrom(this);
	return Copy;
}

// Numbers

void FNumericProperty::SetNumericPropertyValueFromString(void* Data, const TCHAR* Value) const
{
	// The string is converted without validation, through Atod or Atoi64.
	if (IsFloatingPoint())
	{
		SetFloatingPointPropertyValue(Data, FCString::Atod(Value));
	}
	else
	{
		SetIntPropertyValue(Data, (int64)FCString::Atoi64(Value));
	}
}

FString FNumericProperty::GetNumericPropertyValueToString(void const* Data) const
{
	if (IsFloatingPoint())
	{
		return FString::SanitizeFloat(GetFloatingPointPropertyValue(Data));
	}
	// Integers are printed through their signed value.
	return FString::Printf(TEXT("%lld"), (long long)GetSignedIntPropertyValue(Data));
}

// With ExtendedTypeText given, an enum EColor gives "TEnumAsByte" plus "<EColor>". Without it, the
// result is "TEnumAsByte<EColor>".
FString FByteProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)CPPExportFlags;
	if (Enum)
	{
		if (ExtendedTypeText)
		{
			*ExtendedTypeText = FString::Printf(TEXT("<%s>"), *Enum->GetName());
		}
		return ExtendedTypeText ? FString(TEXT("TEnumAsByte")) : FString::Printf(TEXT("TEnumAsByte<%s>"), *Enum->GetName());
	}
	return TEXT("uint8");
}

bool FByteProperty::SameType(const FProperty* Other) const
{
	// The cast holds because the base check has already matched the field classes.
	return FProperty::SameType(Other) && ((const FByteProperty*)Other)->Enum == Enum;
}

void FByteProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const uint8 Value = *(const uint8*)PropertyValue;
	if (Enum)
	{
		const int32 Index = Enum->GetIndexByValue(Value);
		if (Index != INDEX_NONE)
		{
			ValueStr += Enum->GetNameStringByIndex(Index);
			return;
		}
	}
	// Values with no enum entry are written as decimals, for example 200.
	ValueStr += FString::Printf(TEXT("%d"), (int32)Value);
}

const TCHAR* FByteProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32, UObject*, FOutputDevice* ErrorText) const
{
	if (Enum)
	{
		SkipWhitespace(Buffer);
		// With an enum, a leading digit takes the integer path, so "3" stores 3 whether or not an
		// entry has that value.
		if (!FChar::IsDigit(*Buffer))
		{
			int64 Value = 0;
			const TCHAR* Result = ImportEnumName(this, Enum, Buffer, Value, ErrorText);
			if (Result)
			{
				*(uint8*)Data = (uint8)Value;
			}
			return Result;
		}
	}
	return ImportInteger<uint8>(this, Buffer, Data, ErrorText);
}

namespace
{
	/** Whether Text reads back as exactly Value. */
	template <typename T>
	bool ReadsBackAs(const char* Text, T Value)
	{
		// NaN never equals itself, so it never reads back. The caller's isfinite test keeps such
		// values out of the search.
		return T(std::strtod(Text, nullptr)) == Value;
	}

	/**
	 * The engine's six decimals where they read back as the same value (most values, and every
	 * file written before), otherwise the fewest significant digits that do: 1e-07, 0.123456789.
	 */
	template <typename T>
	void AppendRoundTripNumber(FString& Out, T Value)
	{
		// 512 bytes hold "%f" of the largest double, about 309 integer digits plus six decimals.
		char Buffer[512];
		std::snprintf(Buffer, sizeof(Buffer), "%f", double(Value));
		if (!ReadsBackAs(Buffer, Value) && std::isfinite(double(Value)))
		{
			constexpr int32 MaxDigits = std::numeric_limits<T>::max_digits10;
			for (int32 Digits = 1; Digits <= MaxDigits; ++Digits)
			{
				std::snprintf(Buffer, sizeof(Buffer), "%.*g", Digits, double(Value));
				if (ReadsBackAs(Buffer, Value))
				{
					break;
				}
			}
		}
		Out += FString(Buffer);
	}

	// Floats use "%f" unless round-trip output is requested. Integers are built backwards in a
	// 24-character buffer, enough for 20 digits and a sign: -305 fills '5', '0', '3', then '-'.
	template <typename T>
	void AppendNumberText(FString& Out, T Value, int32 PortFlags)
	{
		char Buffer[512];
		if constexpr (std::is_floating_point_v<T>)
		{
			if (PortFlags & PropertyTextUtils::PortFlagRoundTripNumbers)
			{
				AppendRoundTripNumber(Out, Value);
				return;
			}
			std::snprintf(Buffer, sizeof(Buffer), "%f", double(Value));
		}
		else
		{
			// Integers (node positions, counts) are written by the thousand per package: digits go straight in.
			const bool bNegative = Value < T(0);
			// The negation is done in uint64, so the int64 minimum gives 2^63 without overflow.
			uint64 Magnitude = bNegative ? uint64(0) - uint64(int64(Value)) : uint64(Value);
			TCHAR Digits[24];
			int32 First = UE_ARRAY_COUNT(Digits);
			do
			{
				Digits[--First] = TCHAR('0' + Magnitude % 10);
				Magnitude /= 10;
			} while (Magnitude != 0);
			if (bNegative)
			{
				Digits[--First] = TEXT('-');
			}
			Out.AppendChars(Digits + First, UE_ARRAY_COUNT(Digits) - First);
			return;
		}
		// Reached only on the plain floating-point path.
		Out += FString(Buffer);
	}
}

// For each numeric class, defines GetCPPType, export through AppendNumberText, and import through
// ImportInteger or ImportFloating with that class's C++ type, which sets the range check.
#define SORVAN_IMPLEMENT_NUMERIC(TClass, TCppType, CppTypeName, ImportFunction) \
	FString TClass::GetCPPType(FString*, uint32) const \
	{ \
		return TEXT(CppTypeName); \
	} \
	void TClass::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const \
	{ \
		AppendNumberText(ValueStr, *(const TCppType*)PropertyValue, PortFlags); \
	} \
	const TCHAR* TClass::ImportText_Internal(const TCHAR* Buffer, void* Data, int32, UObject*, FOutputDevice* ErrorText) const \
	{ \
		return ImportFunction<TCppType>(this, Buffer, Data, ErrorText); \
	}

SORVAN_IMPLEMENT_NUMERIC(FIntProperty, int32, "int32", ImportInteger)
SORVAN_IMPLEMENT_NUMERIC(FInt64Property, int64, "int64", ImportInteger)
SORVAN_IMPLEMENT_NUMERIC(FUInt32Property, uint32, "uint32", ImportInteger)
SORVAN_IMPLEMENT_NUMERIC(FFloatProperty, float, "float", ImportFloating)
SORVAN_IMPLEMENT_NUMERIC(FDoubleProperty, double, "double", ImportFloating)

#undef SORVAN_IMPLEMENT_NUMERIC

// Bool

FBoolProperty::FBoolProperty(FFieldVariant InOwner, const FName& InName)
	: FProperty(InOwner, InName)
{
	// Starts as a one-byte native bool until SetBoolSize says otherwise.
	ElementSize = 1;
}

// A native bool, or a zero mask, becomes a native bool with bit 1. Otherwise the mask is shifted
// down a byte at a time: 0x400 gives ByteOffset 1 and ByteMask 0x04. FieldMask 0xff lets any
// nonzero byte of a native bool read as true.
void FBoolProperty::SetBoolSize(uint32 InSize, bool bIsNativeBool, uint32 InBitMask)
{
	if (bIsNativeBool || InBitMask == 0)
	{
		InBitMask = 1;
		bIsNativeBool = true;
	}
	FieldSize = (uint8)InSize;
	ElementSize = (int32)InSize;
	// The byte holding the bit and the bit inside it.
	uint8 TestByte = 0;
	uint32 Mask = InBitMask;
	while (Mask > 0xff)
	{
		Mask >>= 8;
		++TestByte;
	}
	ByteOffset = TestByte;
	ByteMask = (uint8)Mask;
	FieldMask = bIsNativeBool ? (uint8)0xff : ByteMask;
}

bool FBoolProperty::GetPropertyValue(void const* A) const
{
	const uint8* Byte = (const uint8*)A + ByteOffset;
	// Only the bits in FieldMask are tested, at ByteOffset.
	return (*Byte & FieldMask) != 0;
}

void FBoolProperty::SetPropertyValue(void* A, bool Value) const
{
	uint8* Byte = (uint8*)A + ByteOffset;
	if (IsNativeBool())
	{
		*(bool*)Byte = Value;
		return;
	}
	*Byte = (uint8)((*Byte & ~FieldMask) | (Value ? ByteMask : 0));
}

FString FBoolProperty::GetCPPType(FString*, uint32) const
{
	return IsNativeBool() ? TEXT("bool") : TEXT("uint8");
}

bool FBoolProperty::Identical(const void* A, const void* B, uint32) const
{
	const bool ValueA = GetPropertyValue(A);
	// A missing B counts as false.
	const bool ValueB = B ? GetPropertyValue(B) : false;
	return ValueA == ValueB;
}

bool FBoolProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other);
}

void FBoolProperty::InitializeValueInternal(void* Dest) const
{
	// Each element is cleared; for a bitfield only its own bit changes.
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		SetPropertyValue((uint8*)Dest + Index * ElementSize, false);
	}
}

void FBoolProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		SetPropertyValue((uint8*)Dest + Index * ElementSize, GetPropertyValue((const uint8*)Src + Index * ElementSize));
	}
}

void FBoolProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ValueStr += GetPropertyValue(PropertyValue) ? TEXT("True") : TEXT("False");
}

const TCHAR* FBoolProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32, UObject*, FOutputDevice* ErrorText) const
{
	FString Token;
	SkipWhitespace(Buffer);
	const bool bQuoted = *Buffer == TEXT('"');
	if (bQuoted)
	{
		if (!ReadQuoted(Buffer, Token))
		{
			Fail(ErrorText, TEXT("Unterminated quote in value of %s"), *GetName());
			return nullptr;
		}
	}
	else
	{
		// ReadIdentifier reads digits too, so "1" and "0" arrive here. "-1" reads nothing and
		// fails.
		ReadIdentifier(Buffer, Token);
	}
	// Words match in any case and must be followed by a value end, so "Truex" and "2" fail.
	static const TCHAR* const TrueWords[] = {TEXT("True"), TEXT("Yes"), TEXT("On"), TEXT("1")};
	static const TCHAR* const FalseWords[] = {TEXT("False"), TEXT("No"), TEXT("Off"), TEXT("0")};
	for (const TCHAR* Word : TrueWords)
	{
		if (Token.Equals(Word, ESearchCase::IgnoreCase) && IsValueEnd(Buffer))
		{
			SetPropertyValue(Data, true);
			return Buffer;
		}
	}
	for (const TCHAR* Word : FalseWords)
	{
		if (Token.Equals(Word, ESearchCase::IgnoreCase) && IsValueEnd(Buffer))
		{
			SetPropertyValue(Data, false);
			return Buffer;
		}
	}
	FString Shown = Token;
	// The error shows the token plus the rest of the value.
	if (!IsValueEnd(Buffer))
	{
		FString Rest;
		ReadUnquoted(Buffer, Rest, true);
		Shown += Rest;
	}
	Fail(ErrorText, TEXT("Invalid value '%s' for bool property %s (expected True or False)"), *Shown, *GetName());
	return nullptr;
}

FProperty* FBoolProperty::CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const
{
	return new FBoolProperty(NewOwner, NewName);
}

void FBoolProperty::CopyTypeFrom(const FProperty* Source)
{
	// Source is taken to be an FBoolProperty. The bit layout and size are copied.
	const FBoolProperty* Other = (const FBoolProperty*)Source;
	FieldSize = Other->FieldSize;
	ByteOffset = Other->ByteOffset;
	ByteMask = Other->ByteMask;
	FieldMask = Other->FieldMask;
	ElementSize = Other->ElementSize;
}

// Strings, names, texts

bool FStrProperty::Identical(const void* A, const void* B, uint32) const
{
	const FString& ValueA = *(const FString*)A;
	// The comparison is case-sensitive, and a missing B matches only an empty string.
	return B ? ValueA.Equals(*(const FString*)B, ESearchCase::CaseSensitive) : ValueA.IsEmpty();
}

void FStrProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const FString& Value = *(const FString*)PropertyValue;
	// Only delimited output is quoted; otherwise the raw string is appended.
	if (PortFlags & PPF_Delimited)
	{
		AppendQuoted(ValueStr, Value);
	}
	else
	{
		ValueStr += Value;
	}
}

const TCHAR* FStrProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject*, FOutputDevice* ErrorText) const
{
	FString Value;
	const TCHAR* Cursor = Buffer;
	SkipWhitespace(Cursor);
	if (*Cursor == TEXT('"'))
	{
		if (!ReadQuoted(Cursor, Value))
		{
			Fail(ErrorText, TEXT("Unterminated quote in value of %s"), *GetName());
			return nullptr;
		}
		// Without PPF_Delimited, text such as "a" b, which only starts with a quoted part, is
		// stored whole, outer quotes included.
		if (!(PortFlags & PPF_Delimited) && !IsValueEnd(Cursor))
		{
			// A non-delimited text that merely starts with a quote is taken whole.
			*(FString*)Data = FString(Buffer);
			return Buffer + FCString::Strlen(Buffer);
		}
	}
	else if (PortFlags & PPF_Delimited)
	{
		// A delimited bare value stops at a top-level ',' or ')': "abc, x" gives "abc".
		ReadUnquoted(Cursor, Value, true);
	}
	else
	{
		// A non-delimited bare value takes the whole buffer, leading whitespace included.
		Value = FString(Buffer);
		Cursor = Buffer + FCString::Strlen(Buffer);
	}
	*(FString*)Data = MoveTemp(Value);
	return Cursor;
}

bool FNameProperty::Identical(const void* A, const void* B, uint32) const
{
	const FName& ValueA = *(const FName*)A;
	if (!B)
	{
		return ValueA.IsNone();
	}
	const FName& ValueB = *(const FName*)B;
	// The string test adds case sensitivity, so "Foo" and "foo" count as different.
	return ValueA == ValueB && ValueA.ToString().Equals(ValueB.ToString(), ESearchCase::CaseSensitive);
}

void FNameProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32 PortFlags, UObject*) const
{
	const FString Value = ((const FName*)PropertyValue)->ToString();
	if (PortFlags & PPF_Delimited)
	{
		AppendQuoted(ValueStr, Value);
	}
	else
	{
		ValueStr += Value;
	}
}

const TCHAR* FNameProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject*, FOutputDevice* ErrorText) const
{
	FString Value;
	if (!ReadValueText(Buffer, Value, (PortFlags & PPF_Delimited) != 0))
	{
		Fail(ErrorText, TEXT("Unterminated quote in value of %s"), *GetName());
		return nullptr;
	}
	*(FName*)Data = Value.Equals(TEXT("None"), ESearchCase::IgnoreCase) ? FName() : FName(*Value);
	return Buffer;
}

bool FTextProperty::Identical(const void* A, const void* B, uint32) const
{
	const FText& ValueA = *(const FText*)A;
	if (!B)
	{
		return ValueA.IsEmpty();
	}
	const FText& ValueB = *(const FText*)B;
	// Compares display strings and keys case-sensitively; namespaces are not compared.
	return ValueA.ToString().Equals(ValueB.ToString(), ESearchCase::CaseSensitive) && FTextInspector::GetKey(ValueA).Get(FString()) == FTextInspector::GetKey(ValueB).Get(FString());
}

void FTextProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const FText& Value = *(const FText*)PropertyValue;
	const FString Namespace = FTextInspector::GetNamespace(Value).Get(FString());
	const FString Key = FTextInspector::GetKey(Value).Get(FString());
	const FString* Source = FTextInspector::GetSourceString(Value);
	const FString SourceText = Source ? *Source : Value.ToString();
	// With no key, the text is written as INVTEXT("...") or, when empty, as "". With a key it is
	// written as NSLOCTEXT("UI", "Ok", "OK"). The source string is used when there is one,
	// otherwise the display string.
	if (Key.IsEmpty())
	{
		if (SourceText.IsEmpty())
		{
			ValueStr += TEXT("\"\"");
			return;
		}
		ValueStr += TEXT("INVTEXT(");
		AppendQuoted(ValueStr, SourceText);
		ValueStr += TEXT(")");
		return;
	}
	ValueStr += TEXT("NSLOCTEXT(");
	AppendQuoted(ValueStr, Namespace);
	ValueStr += TEXT(", ");
	AppendQuoted(ValueStr, Key);
	ValueStr += TEXT(", ");
	AppendQuoted(ValueStr, SourceText);
	ValueStr += TEXT(")");
}

const TCHAR* FTextProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32 PortFlags, UObject*, FOutputDevice* ErrorText) const
{
	SkipWhitespace(Buffer);
	// Structural errors return false without a message, and the caller then reports a malformed
	// macro. Every argument must be quoted.
	auto ReadArguments = [this, ErrorText](const TCHAR*& Cursor, int32 Count, TArray<FString>& Out) -> bool {
		SkipWhitespace(Cursor);
		if (*Cursor != TEXT('('))
		{
			return false;
		}
		++Cursor;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			SkipWhitespace(Cursor);
			FString Argument;
			if (!ReadQuoted(Cursor, Argument))
			{
				Fail(ErrorText, TEXT("Expected a quoted argument in the text value of %s"), *GetName());
				return false;
			}
			Out.Add(Argument);
			SkipWhitespace(Cursor);
			if (Index + 1 < Count)
			{
				if (*Cursor != TEXT(','))
				{
					return false;
				}
				++Cursor;
			}
		}
		if (*Cursor != TEXT(')'))
		{
			return false;
		}
		++Cursor;
		return true;
	};
	struct FMacro
	{
		const TCHAR* Name;
		int32 Arguments;
	};
	static const FMacro Macros[] = {{TEXT("NSLOCTEXT"), 3}, {TEXT("LOCTEXT"), 2}, {TEXT("INVTEXT"), 1}};
	for (const FMacro& Macro : Macros)
	{
		const int32 Length = FCString::Strlen(Macro.Name);
		// The macro name must be followed directly by '(' or a space, so a bare value like
		// "INVTEXTx" is read as plain text.
		if (FCString::Strncmp(Buffer, Macro.Name, Length) == 0 && (Buffer[Length] == TEXT('(') || Buffer[Length] == TEXT(' ')))
		{
			const TCHAR* Cursor = Buffer + Length;
			TArray<FString> Arguments;
			if (!ReadArguments(Cursor, Macro.Arguments, Arguments))
			{
				Fail(ErrorText, TEXT("Malformed %s(...) in the value of %s"), Macro.Name, *GetName());
				return nullptr;
			}
			if (Macro.Arguments == 3)
			{
				*(FText*)Data = FText::AsLocalizable_Advanced(*Arguments[0], *Arguments[1], *Arguments[2]);
			}
			else if (Macro.Arguments == 2)
			{
				*(FText*)Data = FText::AsLocalizable_Advanced(TEXT(""), *Arguments[0], *Arguments[1]);
			}
			else
			{
				*(FText*)Data = FText::AsCultureInvariant(Arguments[0]);
			}
			return Cursor;
		}
	}
	FString Value;
	// Anything that is not a macro becomes plain text.
	if (!ReadValueText(Buffer, Value, (PortFlags & PPF_Delimited) != 0))
	{
		Fail(ErrorText, TEXT("Unterminated quote in value of %s"), *GetName());
		return nullptr;
	}
	*(FText*)Data = FText::FromString(Value);
	return Buffer;
}

// Enum

FEnumProperty::FEnumProperty(FFieldVariant InOwner, const FName& InName, UEnum* InEnum, FNumericProperty* InUnderlying)
	: FProperty(InOwner, InName)
	, Enum(InEnum)
{
	// Without an underlying property, a byte property is created. AddCppProperty takes ownership,
	// sets its owner and copies its size.
	AddCppProperty(InUnderlying ? InUnderlying : new FByteProperty(FFieldVariant(), FName(TEXT("UnderlyingType"))));
}

FEnumProperty::~FEnumProperty()
{
	delete UnderlyingProp;
}

void FEnumProperty::AddCppProperty(FProperty* Inner)
{
	FNumericProperty* Numeric = CastField<FNumericProperty>(Inner);
	// Asserts the inner property is numeric. A different earlier underlying property is deleted
	// before being replaced.
	check(Numeric);
	if (UnderlyingProp && UnderlyingProp != Numeric)
	{
		delete UnderlyingProp;
	}
	UnderlyingProp = Numeric;
	UnderlyingProp->SetOwnerVariant(FFieldVariant(this));
	ElementSize = UnderlyingProp->ElementSize;
}

int32 FEnumProperty::GetMinAlignment() const
{
	return UnderlyingProp->GetMinAlignment();
}

FString FEnumProperty::GetCPPType(FString*, uint32) const
{
	// CppType is preferred, then the enum name, then "uint8" when there is no enum.
	return Enum ? (Enum->CppType.IsEmpty() ? Enum->GetName() : Enum->CppType) : FString(TEXT("uint8"));
}

bool FEnumProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	// Values are compared through the underlying numeric storage.
	return UnderlyingProp->Identical(A, B, PortFlags);
}

bool FEnumProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && ((const FEnumProperty*)Other)->Enum == Enum;
}

void FEnumProperty::InitializeValueInternal(void* Dest) const
{
	// Every byte is zeroed, so a new value is 0.
	for (int32 Index = 0; Index < ArrayDim * ElementSize; ++Index)
	{
		((uint8*)Dest)[Index] = 0;
	}
}

void FEnumProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	// A plain byte copy of Count elements.
	for (int32 Index = 0; Index < Count * ElementSize; ++Index)
	{
		((uint8*)Dest)[Index] = ((const uint8*)Src)[Index];
	}
}

void FEnumProperty::ExportText_Internal(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const int64 Value = UnderlyingProp->GetSignedIntPropertyValue(PropertyValue);
	// A value with no entry, such as 7, is written as "7".
	if (Enum && Enum->GetIndexByValue(Value) != INDEX_NONE)
	{
		ValueStr += Enum->GetNameStringByValue(Value);
		return;
	}
	ValueStr += FString::Printf(TEXT("%lld"), (long long)Value);
}

const TCHAR* FEnumProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, int32, UObject*, FOutputDevice* ErrorText) const
{
	if (!Enum)
	{
		Fail(ErrorText, TEXT("Property %s has no enum"), *GetName());
		return nullptr;
	}
	int64 Value = 0;
	// Unlike FByteProperty there is no digit path; the text always goes through the name lookup.
	const TCHAR* Result = ImportEnumName(this, Enum, Buffer, Value, ErrorText);
	if (Result)
	{
		UnderlyingProp->SetIntPropertyValue(Data, Value);
	}
	return Result;
}

FProperty* FEnumProperty::CloneEmpty(FFieldVariant NewOwner, const FName& NewName) const
{
	// The underlying property is duplicated, so the clone owns its own copy. The new constructor's
	// AddCppProperty then sets its owner.
	return new FEnumProperty(NewOwner, NewName, Enum, (FNumericProperty*)UnderlyingProp->DuplicateTo(FFieldVariant(), UnderlyingProp->GetFName()));
}

void FEnumProperty::CopyTypeFrom(const FProperty* Source)
{
	// Only the enum is copied; CloneEmpty has already duplicated the underlying property.
	Enum = ((const FEnumProperty*)Source)->Enum;
}

namespace UE::CoreUObject::Private
{
	FNumericProperty* CreateUnderlyingEnumProperty(FFieldVariant Owner, int32 Size, bool bSigned)
	{
		const FName Name(TEXT("UnderlyingType"));
		// Size 1 always gives a byte and size 8 always gives int64, whatever bSigned is. Any other
		// size gives int32 or uint32 by sign, so (Owner, 2, true) yields an FIntProperty.
		switch (Size)
		{
		case 1:
			return new FByteProperty(Owner, Name);
		case 8:
			return new FInt64Property(Owner, Name);
		default:
			return bSigned ? (FNumericProperty*)new FIntProperty(Owner, Name) : (FNumericProperty*)new FUInt32Property(Owner, Name);
		}
	}
}

FName FPropertyChangedEvent::GetPropertyName() const
{
	// None when no property is set.
	return Property ? Property->GetFName() : FName();
}

FName FPropertyChangedEvent::GetMemberPropertyName() const
{
	return MemberProperty ? MemberProperty->GetFName() : FName();
}

void FByteProperty::AddReferencedObjects(FReferenceCollector& Collector)
{
	// Reports the enum to the collector so it is kept while the property refers to it.
	Collector.AddReferencedObject(Enum);
}

void FEnumProperty::AddReferencedObjects(FReferenceCollector& Collector)
{
	Collector.AddReferencedObject(Enum);
}
