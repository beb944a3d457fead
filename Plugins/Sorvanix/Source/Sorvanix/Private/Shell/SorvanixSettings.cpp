/*
 * Keeps the plugin's backend choice and custom address as a config class, read from and written to
 * the project's Default<ConfigName>.ini by direct line handling. PostInitProperties has the class
 * default object load that file. LoadConfig finds the class's section and imports each config
 * property whose name matches a key. TryUpdateDefaultConfigFile rewrites only that section and
 * keeps every other line. Both reads go through SorvanixProjectFile with a 16 MiB cap.
 */
#include "SorvanixSettings.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Shell/SorvanixProjectFile.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

IMPLEMENT_ENUM(ESorvanixBackend, TEXT("/Script/Sorvanix"), UEnum::ECppForm::EnumClass,
	{{TEXT("Production"), 0}, {TEXT("Development"), 1}, {TEXT("Custom"), 2}})

IMPLEMENT_CLASS(USorvanixSettings, TEXT("/Script/Sorvanix"), CLASS_Config | CLASS_DefaultConfig)

void USorvanixSettings::StaticRegisterFields(FClassRegistrar& R)
{
	// The config name makes the file name: "Sorvanix" gives DefaultSorvanix.ini in the project's
	// config folder.
	R.ConfigName(TEXT("Sorvanix"));
	R.Meta(TEXT("DisplayName"), TEXT("Sorvanix"));
	R.Property(TEXT("Backend"), &USorvanixSettings::Backend, CPF_Edit | CPF_Config).Meta(TEXT("Category"), TEXT("Backend"));
	// The edit condition only governs editing; LoadConfig and TryUpdateDefaultConfigFile handle
	// CustomUrl whatever Backend holds.
	R.Property(TEXT("CustomUrl"), &USorvanixSettings::CustomUrl, CPF_Edit | CPF_Config)
		.Meta(TEXT("Category"), TEXT("Backend"))
		.Meta(TEXT("EditCondition"), TEXT("Backend == ESorvanixBackend::Custom"));
}

namespace SorvanixSettingsIni
{
	/** "[/Script/Sorvanix.SorvanixSettings]" for this class. */
	FString SectionHeader(const UClass* Class)
	{
		return FString::Printf(TEXT("[%s]"), *Class->GetPathName());
	}

	bool IsSectionHeader(const FString& Line)
	{
		// Callers trim first. Any bracketed line ends the current section, whatever name it holds.
		return Line.StartsWith(TEXT("[")) && Line.EndsWith(TEXT("]"));
	}

	/** The key of a "Key=Value" line, or empty. */
	FString KeyOf(const FString& Line)
	{
		FString Key;
		// Splits at the first "=", so "Backend = Custom" gives "Backend". A line with no "=" gives
		// an empty key, which matches no property, so such lines are kept on rewrite.
		return Line.Split(TEXT("="), &Key, nullptr) ? Key.TrimStartAndEnd() : FString();
	}
}

FName USorvanixSettings::GetCategoryName() const
{
	return FName(TEXT("Plugins"));
}

/** A config file holds a few pages of text; anything far larger is not one. */
static constexpr int64 MaxConfigFileBytes = 16 * 1024 * 1024;

FString USorvanixSettings::GetDefaultConfigFilename()
{
	return FPaths::ProjectConfigDir() / FString::Printf(TEXT("Default%s.ini"), *StaticClass()->ClassConfigName.ToString());
}

void USorvanixSettings::PostInitProperties()
{
	Super::PostInitProperties();
	// Only the class default object reads the file here.
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		LoadConfig();
	}
}

void USorvanixSettings::LoadConfig()
{
	FString Text;
	// A missing, too large or unreadable file leaves every property at its default.
	if (!SorvanixProjectFile::LoadText(GetDefaultConfigFilename(), MaxConfigFileBytes, Text))
	{
		return;
	}
	TArray<FString> Lines;
	Text.ParseIntoArrayLines(Lines, false);
	const FString Header = SorvanixSettingsIni::SectionHeader(GetClass());
	bool bInSection = false;
	for (const FString& RawLine : Lines)
	{
		const FString Line = RawLine.TrimStartAndEnd();
		if (SorvanixSettingsIni::IsSectionHeader(Line))
		{
			// A header for another class stops reading. A repeated header for this class starts it
			// again, so a later duplicate key wins.
			bInSection = Line.Equals(Header, ESearchCase::IgnoreCase);
			continue;
		}
		FString Key;
		FString Value;
		// The value is not trimmed and may itself hold "=", since only the first one splits.
		if (!bInSection || !Line.Split(TEXT("="), &Key, &Value))
		{
			continue;
		}
		Key.TrimStartAndEndInline();
		for (TFieldIterator<FProperty> It(GetClass()); It; ++It)
		{
			// Keys match property names without regard to case; keys that match no config property
			// are ignored.
			if (It->HasAnyPropertyFlags(CPF_Config) && It->GetName().Equals(Key, ESearchCase::IgnoreCase))
			{
				// A value the property cannot read leaves it as it was.
				It->ImportText_Direct(*Value, It->ContainerPtrToValuePtr<void>(this), this, PPF_None);
			}
		}
	}
}

bool USorvanixSettings::TryUpdateDefaultConfigFile()
{
	const FString Filename = GetDefaultConfigFilename();
	FString Existing;
	FSafeFileStatus Status;
	// A file that is there but cannot be read (not a regular file, too large) is not replaced by our lines alone.
	if (!SorvanixProjectFile::LoadText(Filename, MaxConfigFileBytes, Existing, &Status) && Status.Error != ESafeFileError::Missing)
	{
		return false;
	}
	TArray<FString> Lines;
	Existing.ParseIntoArrayLines(Lines, false);
	// Trailing blank lines go, so an appended section follows exactly one blank line.
	while (Lines.Num() > 0 && Lines.Last().TrimStartAndEnd().IsEmpty())
	{
		Lines.Pop();
	}

	TArray<FString> OwnLines;
	TArray<FString> OwnKeys;
	// One "Name=ExportedValue" line per config property, in field order, plus the names used to
	// drop the old lines.
	for (TFieldIterator<FProperty> It(GetClass()); It; ++It)
	{
		if (It->HasAnyPropertyFlags(CPF_Config))
		{
			FString Value;
			It->ExportText_Direct(Value, It->ContainerPtrToValuePtr<void>(this), nullptr, this, PPF_None);
			OwnLines.Add(It->GetName() + TEXT("=") + Value);
			OwnKeys.Add(It->GetName());
		}
	}

	// Our section is rewritten in place (or added at the end); its unknown keys and every other section stay.
	const FString Header = SorvanixSettingsIni::SectionHeader(GetClass());
	TArray<FString> Output;
	bool bWritten = false;
	for (int32 Index = 0; Index < Lines.Num(); ++Index)
	{
		const FString Trimmed = Lines[Index].TrimStartAndEnd();
		// Headers match after trimming and without regard to case; the header is written back in
		// the canonical form.
		if (!Trimmed.Equals(Header, ESearchCase::IgnoreCase))
		{
			Output.Add(Lines[Index]);
			continue;
		}
		Output.Add(Header);
		Output.Append(OwnLines);
		// Runs to the next section header. Old lines for our keys are dropped, since OwnLines
		// already hold them; comments, blanks and unknown keys follow our lines.
		for (++Index; Index < Lines.Num() && !SorvanixSettingsIni::IsSectionHeader(Lines[Index].TrimStartAndEnd()); ++Index)
		{
			if (!OwnKeys.Contains(SorvanixSettingsIni::KeyOf(Lines[Index])))
			{
				Output.Add(Lines[Index]);
			}
		}
		// Steps back so the outer loop's increment lands on the next section header instead of
		// skipping it.
		--Index;
		bWritten = true;
	}
	if (!bWritten)
	{
		// A blank separator is added only when the file had other lines; a new file starts with
		// the header.
		if (Output.Num() > 0)
		{
			Output.Add(FString());
		}
		Output.Add(Header);
		Output.Append(OwnLines);
	}

	// The lines are joined with "\n" plus a final newline; the save's result is the method's
	// result.
	return SorvanixProjectFile::SaveText(Filename, FString::Join(Output, TEXT("\n")) + TEXT("\n"));
}
