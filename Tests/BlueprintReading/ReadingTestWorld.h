#pragma once

#include "SorvanTestStrings.h"
#include "CoreMinimal.h"
#include "Shell/SorvanixModule.h"
#include "SorvanTestHandlers.h"

#include <ostream>
#include <string>

class UAnimBlueprint;
class UBlueprint;

namespace ReadingTest
{
	/** Object world, catalogue and editor once per process; "/Game/" is the sample project's content, only read. */
	void EnsureWorld();

	using FReply = SorvanTestHandlers::FReply;

	/** Runs Handler on Module with the JSON text as body. */
	FReply Call(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FString& BodyJson);

	/** The golden text Golden/<Name>.txt, read as UTF-8. */
	FString ReadGolden(const FString& Name);

	/** An actor Blueprint at PackageName (its asset name is the package's last segment), in memory only. */
	UBlueprint* MakeActorBlueprint(const FString& PackageName);

	/** An Animation Blueprint (no target skeleton) with its animation graph, in memory only. */
	UAnimBlueprint* MakeAnimBlueprint(const FString& Name);

}

