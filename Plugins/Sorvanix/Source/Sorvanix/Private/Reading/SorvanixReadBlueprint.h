#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"
#include "HttpServerRequest.h"

class FJsonObject;
class FSorvanixModule;
class UBlueprint;
class UEdGraph;

/** The Blueprint read tools' shared request handling and the agent's "read_blueprint" dispatch. */
namespace SorvanixReadBlueprint
{
	/** What a read request names, once found. */
	struct FReadTarget
	{
		TSharedPtr<FJsonObject> Body;
		/** The request's "blueprint" text, unchanged. */
		FString BlueprintText;
		UBlueprint* Blueprint = nullptr;
		/** Null unless the graph was asked for. */
		UEdGraph* Graph = nullptr;
	};

	/**
	 * Parses the body, reads "blueprint" (and "graph" when bWithGraph) and finds them. On failure it
	 * answers the error reply through OnComplete and returns false; on success it answers nothing.
	 */
	bool ResolveTarget(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete, bool bWithGraph, FReadTarget& OutTarget);
}
