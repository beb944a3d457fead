#pragma once

#include "CoreMinimal.h"
#include "Containers/Map.h"
#include "Math/IntPoint.h"
#include "Misc/Guid.h"

/** One kept input pin of a baseline node: a pin whose default was set. */
struct FPinSnapshot
{
	FString PinName;
	FString DefaultValue;
};

/** One node of a baseline. */
struct FNodeSnapshot
{
	FString NodeName;
	FGuid NodeGuid;
	TArray<FPinSnapshot> Pins;
};

/** One input-pin default that changed since the baseline. */
struct FPinModification
{
	FString Node;
	FString Pin;
	FString Old;
	FString New;
};

/** A further Blueprint baselined in the same session; never compared with the primary's state. */
struct FAdditionalBlueprintDiff
{
	FString Blueprint;
	FString Graph;
	TArray<FNodeSnapshot> Baseline;
	TArray<FString> AddedNodeNames;
	TArray<FGuid> AddedNodeGuids;
	TArray<FGuid> ModifiedNodeGuids;
	TArray<FPinModification> PinModifications;
	FString AddedNodesT3D;
};

/**
 * The review record of one chat session: the primary Blueprint's graph before the run and what the
 * run added or changed there (the fields it shares with an additional Blueprint), the review's
 * state, the further Blueprints, and the nodes it placed away from everything (parked) until their
 * first wire.
 */
struct FDiffSession : public FAdditionalBlueprintDiff
{
	bool bHasPendingDiff = false;
	bool bCanReapply = false;
	TMap<FString, FAdditionalBlueprintDiff> AdditionalBlueprints;
	TMap<FGuid, FIntPoint> ParkedNodes;
};
