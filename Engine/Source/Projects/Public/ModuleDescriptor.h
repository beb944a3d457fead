#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "UObject/NameTypes.h"

class FJsonObject;
class FText;

/** When during start-up a plugin's module is loaded, earliest first. */
namespace ELoadingPhase
{
	enum Type : uint8
	{
		EarliestPossible,
		PostConfigInit,
		PostSplashScreen,
		PreEarlyLoadingScreen,
		PreLoadingScreen,
		PreDefault,
		Default,
		PostDefault,
		PostEngineInit,
		None,
		Max
	};

	/** Max when the text names no phase (compared ignoring case). */
	Type FromString(const TCHAR* Text);
	const TCHAR* ToString(Type Value);
}

/** Which kinds of program a module is built for. */
namespace EHostType
{
	enum Type : uint8
	{
		Runtime,
		RuntimeNoCommandlet,
		RuntimeAndProgram,
		CookedOnly,
		UncookedOnly,
		Developer,
		DeveloperTool,
		Editor,
		EditorNoCommandlet,
		EditorAndProgram,
		Program,
		ServerOnly,
		ClientOnly,
		ClientOnlyNoCommandlet,
		Max
	};

	Type FromString(const TCHAR* Text);
	const TCHAR* ToString(Type Value);
}

/** One entry of a descriptor's "Modules" list. */
struct FModuleDescriptor
{
	FName Name;
	EHostType::Type Type = EHostType::Runtime;
	ELoadingPhase::Type LoadingPhase = ELoadingPhase::Default;

	/** Reads {"Name", "Type", "LoadingPhase"}; false with a reason on a missing name or an unknown type or phase. */
	bool Read(const FJsonObject& Object, FText* OutFailReason);

	/** Editor programs load every kind of module except program-only and cooked-only ones. */
	bool IsLoadedInEditor() const;
};
