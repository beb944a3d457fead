#pragma once

#include "RoundTripWorld.h"

#include <string>
#include <vector>

// The table behind "a success is what is kept": each case applies one request of a mutating tool
// to a freshly saved asset, then the package is unloaded and loaded again from its file as after a
// host restart. A success must come back exactly (the reloaded package saves to the same text the
// tool saved, and the read tool answers the same before and after); a refusal must leave the file
// as it was. Each tool area keeps its cases in a file of its own and runs them with RunCases.
namespace RoundTrip
{
	using FHandler = FSorvanixModule::FToolHandler;

	enum class EAsset
	{
		Actor,
		AnimBlueprint,
		WidgetBlueprint,
		Montage,
		Material,
		/** BP_DemoActor, read back as the full text of its event graph and two function graphs. */
		ActorGraphs,
		BlendSpace,
		BlendSpace1D,
		AnimSequence,
		MaterialInstance,
		/** A material with a node of each parameter kind (see NewParameterMaterial), read back as Material. */
		ParameterMaterial,
		Composite,
		/** BP_DemoActor and BP_DemoCharacter, read back through their overview, components (inherited ones too) and class defaults. */
		ActorStructure,
		CharacterStructure,
		/** A Widget Blueprint holding a panel of each slot kind, each with a child. */
		WidgetTree,
		/** BP_DemoChildActor, whose components come from its parent Blueprint; read back as ActorStructure. */
		ChildStructure,
	};

	struct FAssetUnderTest
	{
		FString Package;
		/** The object path the tools are given. */
		FString Path;
		/** A node name the operations may use ({node}). */
		FString Node;
	};

	/** A fresh saved asset of the kind, under a name of its own. */
	FAssetUnderTest MakeAsset(EAsset Kind);

	/** The read-tool request that shows what a kind of asset keeps. */
	FReply ReadBack(EAsset Kind, const FAssetUnderTest& Asset);

	/** A request that makes what a case works on; an insert_node reply's "node_name" becomes the asset's {node}. */
	struct FPreparation
	{
		FHandler Handler;
		FString Body;
	};

	struct FCase
	{
		std::string Label;
		EAsset Kind;
		FHandler Handler;
		/** The request, with {asset} for the asset's path and {node} for its node. */
		FString Body;
		/** Empty: every operation must succeed; else the error code the request is refused with. */
		FString RefusedWith;
		/** When set, a text the reloaded package must hold: the value asked for, as the package writes it. */
		FString Kept = FString();
		/** Requests run and saved before the file is taken, in order, for what no sample asset holds. */
		std::vector<FPreparation> Prepare = {};
	};

	/** Applies each case to an asset of its own and checks what comes back after a reload. */
	void RunCases(const std::vector<FCase>& Cases);

	/** A text as a JSON string's contents. */
	FString JsonText(const FString& Text);

	/** The asset key of a state-machine batch, which names the machine too. */
	extern const TCHAR* const MachineKey;

	/** A batch request of the operations on {asset}, under the tool's asset key. */
	FString Batch(const TCHAR* AssetKey, const FString& Operations);

	/** Names every naming operation takes: the plain ones are kept as given, the others are refused. */
	const TArray<FString>& PlainNames();
	const TArray<FString>& RefusedNames();
	/** Numbers at the float and double limits and ones six decimals lose. */
	const TArray<FString>& EdgeNumbers();
	/** Names a value name keeps (a montage section's): characters an object name may not hold. */
	const TArray<FString>& ValueOnlyNames();

	enum class ENameKind
	{
		Object,
		Value,
	};

	/** One case per plain name (kept) and per refused name (refused with Code); {name} in Operation is replaced. */
	void AddNamingCases(std::vector<FCase>& Cases, EAsset Kind, FHandler Handler, const TCHAR* AssetKey, const TCHAR* Operation, const FString& Code, ENameKind NameKind = ENameKind::Object);
}
