/*
 * Registers the reflection data for FKey and attaches text hooks to it. With these hooks, a key is
 * exported as its bare name. On import, a key can be read as a bare name, as a quoted name, or in
 * the full struct form.
 */
#include "InputCoreStructs.h"

#include "UObject/UnrealType.h"

namespace InputCoreStructsPrivate
{
	bool EndsBareKeyName(TCHAR Char)
	{
		// A bare name stops at the end of the string, at a comma, at a closing parenthesis or at
		// whitespace. So "SpaceBar)" yields SpaceBar and leaves the parenthesis for the caller.
		return Char == 0 || Char == TEXT(',') || Char == TEXT(')') || Char == TEXT(' ') || Char == TEXT('\t') || Char == TEXT('\r') || Char == TEXT('\n');
	}

	/** A key is written by its name alone ("InputKey=SpaceBar"), as the engine writes it. */
	void ExportKey(FString& ValueStr, const void* Value, int32 PortFlags)
	{
		(void)PortFlags;
		ValueStr += ((const FKey*)Value)->KeyName.ToString();
	}

	/** Reads a bare or quoted key name, or the struct form "(KeyName="SpaceBar")". */
	const TCHAR* ImportKey(const TCHAR* Buffer, void* Value, int32 PortFlags, FOutputDevice* ErrorText)
	{
		while (*Buffer == TEXT(' ') || *Buffer == TEXT('\t'))
		{
			++Buffer;
		}
		// The parenthesised struct form is handed to the struct's own importer, which parses the
		// KeyName field.
		if (*Buffer == TEXT('('))
		{
			return TBaseStructure<FKey>::Get()->ImportStructText(Buffer, Value, nullptr, PortFlags, ErrorText);
		}
		FString Name;
		if (*Buffer == TEXT('"'))
		{
			const TCHAR* Start = ++Buffer;
			while (*Buffer && *Buffer != TEXT('"'))
			{
				++Buffer;
			}
			// A quote with no closing quote fails the import by returning null.
			if (*Buffer != TEXT('"'))
			{
				return nullptr;
			}
			Name = FString(int32(Buffer - Start), Start);
			// Steps past the closing quote, so the returned pointer lands after the whole quoted
			// token.
			++Buffer;
		}
		else
		{
			const TCHAR* Start = Buffer;
			while (!EndsBareKeyName(*Buffer))
			{
				++Buffer;
			}
			Name = FString(int32(Buffer - Start), Start);
		}
		((FKey*)Value)->KeyName = Name.IsEmpty() ? NAME_None : FName(*Name);
		// Returns the position just after the name, so the caller can go on parsing from there. An
		// empty name, for example from "", is stored as NAME_None.
		return Buffer;
	}

	void RegisterKey(FStructRegistrar& R)
	{
		R.Property(TEXT("KeyName"), &FKey::KeyName);
		R.Meta(TEXT("BlueprintType"), TEXT("true"));
		FStructTextHooks Hooks;
		Hooks.Export = &ExportKey;
		Hooks.Import = &ImportKey;
		((UScriptStruct*)R.GetStruct())->SetTextHooks(Hooks);
	}
}

IMPLEMENT_BASE_STRUCTURE(FKey, TEXT("/Script/InputCore"), &InputCoreStructsPrivate::RegisterKey)
