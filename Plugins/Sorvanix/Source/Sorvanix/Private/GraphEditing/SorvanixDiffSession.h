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
	/** The node's clipboard text at the baseline, links included: what brings it back if the run deletes it. */
	FString ExportText;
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
	/**
	 * Baseline nodes the run deleted: their object names, GUIDs, places in the graph's node list and
	 * their clipboard text at the baseline with their links. A reject puts them back, a reapply
	 * deletes them again; kept after a reject, as the pin changes are.
	 */
	TArray<FString> DeletedNodeNames;
	TArray<FGuid> DeletedNodeGuids;
	TArray<int32> DeletedNodeIndices;
	FString DeletedNodesT3D;
	TMap<FString, FAdditionalBlueprintDiff> AdditionalBlueprints;
	TMap<FGuid, FIntPoint> ParkedNodes;
	/**
	 * Set while a reject or reapply saves the Blueprint, and written to the state file before that
	 * save: the record before the decision, and what the graph holds once the decision is saved (the
	 * nodes it brought in, those it took out, the values of the changed pins). Start-up keeps this
	 * record when the saved Blueprint agrees with that, else the one before.
	 */
	TSharedPtr<FDiffSession> StepBefore;
	TArray<FGuid> StepPresent;
	TArray<FGuid> StepAbsent;
	TArray<FPinModification> StepPins;
};
