/*
 * Maps loading-phase and host-type names to enum values and back, through two tables indexed by
 * enum value, and fills a module descriptor from a JSON object using those lookups. The
 * static_asserts tie each table's length to its enum's Max, so an index equal to Max is the "not
 * found" value that FromString returns and ToString rejects.
 */
#include "ModuleDescriptor.h"

#include "Dom/JsonObject.h"
#include "Internationalization/Text.h"

namespace
{
	const TCHAR* const LoadingPhaseNames[] = {
		TEXT("EarliestPossible"), TEXT("PostConfigInit"), TEXT("PostSplashScreen"), TEXT("PreEarlyLoadingScreen"),
		TEXT("PreLoadingScreen"), TEXT("PreDefault"), TEXT("Default"), TEXT("PostDefault"), TEXT("PostEngineInit"),
		TEXT("None"),
	};
	static_assert(UE_ARRAY_COUNT(LoadingPhaseNames) == ELoadingPhase::Max);

	const TCHAR* const HostTypeNames[] = {
		TEXT("Runtime"), TEXT("RuntimeNoCommandlet"), TEXT("RuntimeAndProgram"), TEXT("CookedOnly"),
		TEXT("UncookedOnly"), TEXT("Developer"), TEXT("DeveloperTool"), TEXT("Editor"), TEXT("EditorNoCommandlet"),
		TEXT("EditorAndProgram"), TEXT("Program"), TEXT("ServerOnly"), TEXT("ClientOnly"), TEXT("ClientOnlyNoCommandlet"),
	};
	static_assert(UE_ARRAY_COUNT(HostTypeNames) == EHostType::Max);

	// Case-insensitive linear search; a null Text or no match returns Count, which equals the
	// enum's Max for both tables.
	int32 IndexOfName(const TCHAR* const* Names, int32 Count, const TCHAR* Text)
	{
		for (int32 Index = 0; Text != nullptr && Index < Count; ++Index)
		{
			if (FCString::Stricmp(Names[Index], Text) == 0)
			{
				return Index;
			}
		}
		return Count;
	}
}

ELoadingPhase::Type ELoadingPhase::FromString(const TCHAR* Text)
{
	return static_cast<Type>(IndexOfName(LoadingPhaseNames, UE_ARRAY_COUNT(LoadingPhaseNames), Text));
}

const TCHAR* ELoadingPhase::ToString(Type Value)
{
	// Any value at or past Max gives an empty string instead of reading past the table.
	return Value < Max ? LoadingPhaseNames[Value] : TEXT("");
}

EHostType::Type EHostType::FromString(const TCHAR* Text)
{
	return static_cast<Type>(IndexOfName(HostTypeNames, UE_ARRAY_COUNT(HostTypeNames), Text));
}

const TCHAR* EHostType::ToString(Type Value)
{
	return Value < Max ? HostTypeNames[Value] : TEXT("");
}

// Name and Type are required, and Type must be a known host type. LoadingPhase is optional and
// defaults to Default, but a present yet unknown phase fails. On failure the reason goes to
// OutFailReason when one is given, and fields assigned before the failing check keep their new
// values.
bool FModuleDescriptor::Read(const FJsonObject& Object, FText* OutFailReason)
{
	FString NameText;
	if (!Object.TryGetStringField(TEXT("Name"), NameText) || NameText.IsEmpty())
	{
		if (OutFailReason)
		{
			*OutFailReason = FText::FromString(TEXT("Module descriptor has no name"));
		}
		return false;
	}
	Name = FName(NameText);

	FString TypeText;
	if (!Object.TryGetStringField(TEXT("Type"), TypeText) || EHostType::FromString(*TypeText) == EHostType::Max)
	{
		if (OutFailReason)
		{
			*OutFailReason = FText::FromString(FString::Printf(TEXT("Module '%s' has an unknown type '%s'"), *NameText, *TypeText));
		}
		return false;
	}
	Type = EHostType::FromString(*TypeText);

	FString PhaseText;
	LoadingPhase = ELoadingPhase::Default;
	if (Object.TryGetStringField(TEXT("LoadingPhase"), PhaseText))
	{
		LoadingPhase = ELoadingPhase::FromString(*PhaseText);
		if (LoadingPhase == ELoadingPhase::Max)
		{
			if (OutFailReason)
			{
				*OutFailReason = FText::FromString(FString::Printf(TEXT("Module '%s' has an unknown loading phase '%s'"), *NameText, *PhaseText));
			}
			return false;
		}
	}
	return true;
}

bool FModuleDescriptor::IsLoadedInEditor() const
{
	// Program, cooked-only, server-only and client-only modules are the ones kept out of the
	// editor; every other host type loads there.
	return Type != EHostType::Program && Type != EHostType::CookedOnly && Type != EHostType::ServerOnly
		&& Type != EHostType::ClientOnly && Type != EHostType::ClientOnlyNoCommandlet;
}
