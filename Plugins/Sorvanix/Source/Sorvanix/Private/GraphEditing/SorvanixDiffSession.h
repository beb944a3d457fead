#pragma once

#include "CoreMinimal.h"
#include "Containers/Map.h"
#include "Math/IntPoint.h"
#include "Misc/Guid.h"

/** The three defaults a pin carries; a change to any of them is a change the review shows. */
enum class EPinDefaultForm : uint8
{
	Value,
	Object,
	Text,
};

/**
 * One kept input pin of a baseline node: a pin with a default of any form. The object and text
 * defaults are kept in their clipboard text forms (empty when unset), so they compare exactly.
 */
struct FPinSnapshot
{
	FString PinName;
	FString DefaultValue;
	FString DefaultObject;
	FString DefaultText;
};

/** One node of a baseline. */
struct FNodeSnapshot
{
	FString NodeName;
	FGuid NodeGuid;
	TArray<FPinSnapshot> Pins;
};

/** One input-pin default that changed since the baseline; Old and New are texts of the changed form. */
struct FPinModification
{
	FString Node;
	FString Pin;
	FString Old;
	FString New;
	EPinDefaultForm Form = EPinDefaultForm::Value;
};

/** One link of a baseline between two of its nodes, from an output pin to an input pin. */
struct FLinkSnapshot
{
	FString FromNode;
	FString FromPin;
	FString ToNode;
	FString ToPin;
	/** The GUIDs of both nodes; not saved, known only while the baseline is. */
	FGuid FromGuid;
	FGuid ToGuid;
};

/** A link between two baseline nodes that the run made (bAdded) or broke. */
struct FLinkModification : public FLinkSnapshot
{
	bool bAdded = false;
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
	/** Links between the baseline's nodes at the time of the baseline. */
	TArray<FLinkSnapshot> BaselineLinks;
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
	/** Links between baseline nodes that the run made or broke; kept, like the pin changes, for reapply. */
	TArray<FLinkModification> LinkModifications;
	/** Object names of baseline nodes the run deleted: reported, never restored. */
	TArray<FString> DeletedNodeNames;
	TMap<FString, FAdditionalBlueprintDiff> AdditionalBlueprints;
	TMap<FGuid, FIntPoint> ParkedNodes;
};
