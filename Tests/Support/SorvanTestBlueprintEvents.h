#pragma once

// Counting what a Blueprint goes through while a test acts on it (header-only; needs Engine).
#include "CoreMinimal.h"
#include "Engine/Blueprint.h"

/** Counts the Blueprint's structural refreshes (OnChanged) and compiles (OnCompiled) for its lifetime. */
struct FSorvanBlueprintEventCounter
{
	explicit FSorvanBlueprintEventCounter(UBlueprint* InBlueprint)
		: Blueprint(InBlueprint)
	{
		ChangedHandle = Blueprint->OnChanged().AddLambda([this](UBlueprint*) { ++Refreshes; });
		CompiledHandle = Blueprint->OnCompiled().AddLambda([this](UBlueprint*) { ++Compiles; });
	}
	~FSorvanBlueprintEventCounter()
	{
		Blueprint->OnChanged().Remove(ChangedHandle);
		Blueprint->OnCompiled().Remove(CompiledHandle);
	}
	FSorvanBlueprintEventCounter(const FSorvanBlueprintEventCounter&) = delete;
	FSorvanBlueprintEventCounter& operator=(const FSorvanBlueprintEventCounter&) = delete;

	int32 Refreshes = 0;
	int32 Compiles = 0;

private:
	UBlueprint* Blueprint;
	FDelegateHandle ChangedHandle;
	FDelegateHandle CompiledHandle;
};
