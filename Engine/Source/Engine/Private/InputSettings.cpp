/*
 * Loads the project's action and axis input mappings from the text of DefaultInput.ini, parsing it
 * by hand. LoadConfig reads that file with a size limit and passes the text to LoadFromIniText.
 * LoadFromIniText empties both mapping arrays and then walks the lines, taking only those that
 * fall under the input settings section. Each value of the form "(...)" is split into named fields
 * by ParseFields. The readers then turn those fields into names, keys, flags and scales, and use
 * defaults wherever a field is missing.
 */
#include "GameFramework/InputSettings.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UInputSettings, TEXT("/Script/Engine"), CLASS_Config)
void UInputSettings::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

namespace InputSettingsPrivate
{
	// A section header must equal this text after trimming for its lines to be read.
	const TCHAR* const SectionName = TEXT("[/Script/Engine.InputSettings]");

	/** The fields of a "(Name=Value,Name="Quoted, value",...)" text; quotes are dropped from values. */
	TMap<FString, FString> ParseFields(const FString& Text)
	{
		TMap<FString, FString> Fields;
		FString Body = Text.TrimStartAndEnd();
		// Text that is not wrapped in parentheses gives an empty map.
		if (!Body.StartsWith(TEXT("(")) || !Body.EndsWith(TEXT(")")))
		{
			return Fields;
		}
		Body = Body.Mid(1, Body.Len() - 2);
		FString Field;
		// bQuoted is true while inside a pair of quotes, so commas there do not split fields. For
		// example, (A="x, y",B=1) gives A = x, y and B = 1.
		bool bQuoted = false;
		auto Flush = [&Fields, &Field]()
		{
			FString Name;
			FString Value;
			// Split cuts at the first "=", so the value may itself contain "=". For example,
			// Key=(KeyName="SpaceBar") keeps the whole parenthesised text as its value. A field
			// with no "=" is dropped.
			if (Field.Split(TEXT("="), &Name, &Value))
			{
				Value.TrimStartAndEndInline();
				if (Value.Len() >= 2 && Value.StartsWith(TEXT("\"")) && Value.EndsWith(TEXT("\"")))
				{
					Value = Value.Mid(1, Value.Len() - 2);
				}
				// When a name appears twice, Add replaces the earlier value, so the last one wins.
				Fields.Add(Name.TrimStartAndEnd(), Value);
			}
			Field.Reset();
		};
		for (const TCHAR Character : Body)
		{
			if (Character == TEXT('"'))
			{
				bQuoted = !bQuoted;
			}
			if (Character == TEXT(',') && !bQuoted)
			{
				Flush();
				continue;
			}
			Field.AppendChar(Character);
		}
		// The last field has no comma after it, so it must be flushed here.
		Flush();
		return Fields;
	}

	bool ReadBool(const TMap<FString, FString>& Fields, const TCHAR* Name)
	{
		const FString* Value = Fields.Find(Name);
		// Only the text True or 1 counts as true. A missing field or any other text counts as
		// false.
		return Value && (*Value == TEXT("True") || *Value == TEXT("1"));
	}

	FName ReadName(const TMap<FString, FString>& Fields, const TCHAR* Name)
	{
		const FString* Value = Fields.Find(Name);
		// A missing field gives NAME_None.
		return Value ? FName(**Value) : NAME_None;
	}

	/** "Key=SpaceBar" or the struct form "Key=(KeyName="SpaceBar")". */
	FKey ReadKey(const TMap<FString, FString>& Fields)
	{
		const FString* Value = Fields.Find(TEXT("Key"));
		if (Value == nullptr)
		{
			return FKey();
		}
		// The struct form is parsed again as a field list, and its KeyName field is read.
		if (Value->StartsWith(TEXT("(")))
		{
			return FKey(ReadName(ParseFields(*Value), TEXT("KeyName")));
		}
		return FKey(FName(**Value));
	}

	/** Whether Line adds to ArrayName ("+Name=..." or "Name=..."); the text after "=" goes to OutValue. */
	bool MatchArrayLine(const FString& Line, const TCHAR* ArrayName, FString& OutValue)
	{
		// A leading "+" is optional. Lines with other prefixes, such as "-" or ".", do not match.
		const FString Stripped = Line.StartsWith(TEXT("+")) ? Line.Mid(1) : Line;
		const FString Prefix = FString(ArrayName) + TEXT("=");
		if (!Stripped.StartsWith(Prefix, ESearchCase::CaseSensitive))
		{
			return false;
		}
		OutValue = Stripped.Mid(Prefix.Len());
		return true;
	}
}

UInputSettings* UInputSettings::GetInputSettings()
{
	// The settings live on the class default object, so every caller shares one instance.
	return StaticClass()->GetDefaultObject<UInputSettings>();
}

void UInputSettings::GetActionNames(TArray<FName>& OutActionNames) const
{
	OutActionNames.Reset();
	for (const FInputActionKeyMapping& Mapping : ActionMappings)
	{
		// Each name is listed once, in the order of its first mapping.
		OutActionNames.AddUnique(Mapping.ActionName);
	}
}

void UInputSettings::GetAxisNames(TArray<FName>& OutAxisNames) const
{
	OutAxisNames.Reset();
	for (const FInputAxisKeyMapping& Mapping : AxisMappings)
	{
		OutAxisNames.AddUnique(Mapping.AxisName);
	}
}

void UInputSettings::LoadConfig()
{
	FString IniText;
	// A config file holds a few pages of text; anything far larger is not one. Read only where it lies in the project.
	if (!SafeFile::LoadFileToString(IniText, FPaths::ProjectConfigDir() + TEXT("DefaultInput.ini"), 16 * 1024 * 1024, nullptr,
			FPaths::ConvertRelativePathToFull(FPaths::ProjectDir())))
	{
		// If the read fails, the text is emptied, so the load below still clears both arrays.
		IniText.Reset();
	}
	LoadFromIniText(IniText);
}

void UInputSettings::LoadFromIniText(const FString& IniText)
{
	using namespace InputSettingsPrivate;
	// Resetting first means a reload replaces the mappings instead of adding to them.
	ActionMappings.Reset();
	AxisMappings.Reset();
	TArray<FString> Lines;
	IniText.ParseIntoArrayLines(Lines);
	bool bInSection = false;
	for (const FString& RawLine : Lines)
	{
		const FString Line = RawLine.TrimStartAndEnd();
		if (Line.StartsWith(TEXT("[")))
		{
			// Any header line opens or closes reading, so entries of other sections are skipped.
			bInSection = Line == SectionName;
			continue;
		}
		FString Value;
		if (!bInSection || Line.IsEmpty())
		{
			continue;
		}
		if (MatchArrayLine(Line, TEXT("ActionMappings"), Value))
		{
			// Each matching line adds a mapping even when its fields fail to parse; the mapping
			// then holds the default values from the readers.
			const TMap<FString, FString> Fields = ParseFields(Value);
			FInputActionKeyMapping& Mapping = ActionMappings.AddDefaulted_GetRef();
			Mapping.ActionName = ReadName(Fields, TEXT("ActionName"));
			Mapping.Key = ReadKey(Fields);
			Mapping.bShift = ReadBool(Fields, TEXT("bShift"));
			Mapping.bCtrl = ReadBool(Fields, TEXT("bCtrl"));
			Mapping.bAlt = ReadBool(Fields, TEXT("bAlt"));
			Mapping.bCmd = ReadBool(Fields, TEXT("bCmd"));
		}
		else if (MatchArrayLine(Line, TEXT("AxisMappings"), Value))
		{
			const TMap<FString, FString> Fields = ParseFields(Value);
			FInputAxisKeyMapping& Mapping = AxisMappings.AddDefaulted_GetRef();
			Mapping.AxisName = ReadName(Fields, TEXT("AxisName"));
			Mapping.Key = ReadKey(Fields);
			const FString* Scale = Fields.Find(TEXT("Scale"));
			// A missing Scale gives 1.0. Text that is not a number gives whatever Atof returns,
			// which is 0 for text with no leading number.
			Mapping.Scale = Scale ? FCString::Atof(**Scale) : 1.0f;
		}
	}
}
