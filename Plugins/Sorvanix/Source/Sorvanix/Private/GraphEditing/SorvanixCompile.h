#pragma once

#include "CoreMinimal.h"

class FJsonValue;
class UBlueprint;
class UEdGraph;

/** What one compile of a Blueprint reported. */
struct FSorvanixCompileOutcome
{
	/** False when the Blueprint's status after the compile is an error. */
	bool bSuccess = false;
	int32 Errors = 0;
	int32 Warnings = 0;
	/** One {"severity", "message"} object per compiler message, in log order. */
	TArray<TSharedPtr<FJsonValue>> Messages;
};

namespace SorvanixCompile
{
	/**
	 * Compiles Blueprint (no options, a results log compatible with events) and collects its
	 * messages. Performance warnings are named "note" when bNamePerformanceNotes, else "info", as the
	 * edit tool and the compile tool report them.
	 */
	FSorvanixCompileOutcome CompileBlueprint(UBlueprint* Blueprint, bool bNamePerformanceNotes);
}

/** One line per node of Graph (comments aside) that has no link on any visible pin. Read-only. */
TArray<FString> CollectOrphanedNodeWarnings(UEdGraph* Graph);

/**
 * One line per head of a linked execution path of Graph that no root (a node without execution
 * input: events, entries) can reach, with the count of dead nodes downstream of it. Read-only.
 */
TArray<FString> CollectUnreachableExecWarnings(UEdGraph* Graph);
