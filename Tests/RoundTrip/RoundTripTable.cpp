/*
 * Runs the round-trip table: each case gets a fresh asset from MakeAsset, its preparation requests
 * are applied and saved, then the case's request is sent through Call. A refused case must leave
 * the package file byte-for-byte as it was. A successful case must change the file, and its
 * package must survive an unload and reload. After the reload, the package must save to the same
 * text, and ReadBack must give the same reply before and after. Bodies carry the placeholders
 * {asset} and {node}, filled from the asset only when a request is sent, so a preparation step can
 * set the {node} that later requests use.
 */
#include "RoundTripTable.h"

#include "Engine/Blueprint.h"
#include "Engine/SCS_Node.h"
#include "Engine/SimpleConstructionScript.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Misc/PackageName.h"

#include <gtest/gtest.h>

namespace
{
	using namespace RoundTrip;

	// Replaces only the exact, case-sensitive placeholders; an asset with no node turns {node}
	// into an empty string.
	FString Expand(const FString& Body, const FAssetUnderTest& Asset)
	{
		return Body.Replace(TEXT("{asset}"), *Asset.Path, ESearchCase::CaseSensitive).Replace(TEXT("{node}"), *Asset.Node, ESearchCase::CaseSensitive);
	}

	/** The replies of several reads as one: their texts in order, and the first failure's envelope when one failed. */
	FReply Combined(const TArray<FReply>& Replies)
	{
		// Replies must hold at least one reply, since the first is taken as the base. A failure
		// already marked on the first reply keeps its envelope, because later ones replace it only
		// while Out does not yet mark a failure.
		FReply Out = Replies[0];
		for (int32 Index = 1; Index < Replies.Num(); ++Index)
		{
			Out.Body += TEXT("\n") + Replies[Index].Body;
			if (MarksFailure(Replies[Index]) && !MarksFailure(Out))
			{
				Out.Envelope = Replies[Index].Envelope;
			}
		}
		return Out;
	}

	/**
	 * The whole text of each graph, with every node's place, links, defaults and properties. A graph
	 * an operation removed or renamed reads as its refusal text, which a reload must give again.
	 */
	FReply ExportGraphs(const FAssetUnderTest& Asset, std::initializer_list<const TCHAR*> Graphs)
	{
		TArray<FReply> Replies;
		for (const TCHAR* Graph : Graphs)
		{
			FReply Reply = Call(&FSorvanixModule::HandleExportT3D, FString::Printf(TEXT(R"({"blueprint":"%s","graph":"%s","strip":false})"), *Asset.Path, Graph));
			// A missing graph gets an empty envelope, so MarksFailure does not count it. Its
			// refusal text stays in Body, so a reload must produce the same refusal to match.
			if (Reply.Status == 404 && Reply.Body.Contains(TEXT("GRAPH_NOT_FOUND"), ESearchCase::CaseSensitive))
			{
				Reply.Envelope = MakeShared<FJsonObject>();
			}
			Replies.Add(MoveTemp(Reply));
		}
		return Combined(Replies);
	}

	FReply DescribeAnimation(const FAssetUnderTest& Asset)
	{
		return Call(&FSorvanixModule::HandleManageAnimation, FString::Printf(TEXT(R"({"asset":"%s","operations":[{"action":"get"}]})"), *Asset.Path));
	}

	/** A saved Widget Blueprint whose canvas root holds "Label" and a box with a panel of each slot kind, each with a child. */
	FString NewWidgetTree()
	{
		// The Widget Blueprint's object path is its package plus "." plus the short name, as the
		// edit tool expects. Box and Label are both parented to the canvas root, so the root name
		// is passed twice.
		const FString Package = NewWidgetBlueprint();
		const FString Path = Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Package);
		const FReply Reply = Call(&FSorvanixModule::HandleEditWidget, FString::Printf(TEXT(R"({"widget":"%s","operations":[)")
			TEXT(R"({"action":"add_widget","class":"VerticalBox","name":"Box","parent":"%s"},)")
			TEXT(R"({"action":"add_widget","class":"TextBlock","name":"Label","parent":"%s"},)")
			TEXT(R"({"action":"add_widget","class":"Border","name":"Frame","parent":"Box"},)")
			TEXT(R"({"action":"add_widget","class":"GridPanel","name":"Grid","parent":"Box"},)")
			TEXT(R"({"action":"add_widget","class":"Overlay","name":"Layers","parent":"Box"},)")
			TEXT(R"({"action":"add_widget","class":"HorizontalBox","name":"Row","parent":"Box"},)")
			TEXT(R"({"action":"add_widget","class":"Image","name":"InFrame","parent":"Frame"},)")
			TEXT(R"({"action":"add_widget","class":"Image","name":"InGrid","parent":"Grid"},)")
			TEXT(R"({"action":"add_widget","class":"Image","name":"InLayers","parent":"Layers"},)")
			TEXT(R"({"action":"add_widget","class":"Image","name":"InRow","parent":"Row"}]})"),
			*Path, *RootWidgetName(Package), *RootWidgetName(Package)));
		// The tree is part of the asset's starting state, so a failed edit stops the run rather
		// than producing a failed case.
		check(!MarksFailure(Reply));
		SaveIfDirty(Package);
		// Empties the editor's undo history, so the setup edits are not part of what the case
		// works on.
		GEditor->ResetTransaction(FText::GetEmpty());
		return Package;
	}

	/** Runs the case's preparation and saves it; false (with a failure) when a step failed. */
	bool Prepare(const FCase& Case, FAssetUnderTest& Asset)
	{
		for (const FPreparation& Step : Case.Prepare)
		{
			// Each step is expanded with the asset as it stands now, so a step can use a {node}
			// that an earlier step's reply set.
			const FReply Reply = Call(Step.Handler, Expand(Step.Body, Asset));
			if (MarksFailure(Reply))
			{
				ADD_FAILURE() << "preparation failed: " << TCHAR_TO_UTF8(*Reply.Body);
				return false;
			}
			// MarksFailure returned false, so Envelope is valid here and can be dereferenced.
			// Steps without a "node_name" leave Asset.Node unchanged.
			TSharedPtr<FJsonObject> Data;
			FString Made;
			if (Reply.Envelope->TryGetObjectField(TEXT("data"), Data) && Data->TryGetStringField(TEXT("node_name"), Made))
			{
				Asset.Node = Made;
			}
		}
		// Saving here makes the file that RunCases reads as its "before" include the preparation.
		SaveIfDirty(Asset.Package);
		return true;
	}

	/** The overview, every component's changed values and the class defaults, as one reply. */
	FReply ReadStructure(const FAssetUnderTest& Asset)
	{
		TArray<FString> Reads;
		// The Blueprint's own components and those of its parent Blueprints, which it may override.
		for (const UBlueprint* Blueprint = LoadObject<UBlueprint>(nullptr, *Asset.Path); Blueprint; Blueprint = UBlueprint::GetBlueprintFromClass(Blueprint->ParentClass))
		{
			if (Blueprint->SimpleConstructionScript)
			{
				// Component names are JSON-escaped, because inherited or odd variable names could
				// otherwise break the request body.
				for (const USCS_Node* Node : Blueprint->SimpleConstructionScript->GetAllNodes())
				{
					Reads.Add(FString::Printf(TEXT(R"({"action":"get_component_property","name":"%s"})"), *JsonText(Node->GetVariableName().ToString())));
				}
			}
		}
		TArray<FReply> Replies;
		Replies.Add(Call(&FSorvanixModule::HandleBlueprintOverview, FString::Printf(TEXT(R"({"blueprint":"%s"})"), *Asset.Path)));
		// A chain with no construction-script nodes skips the component read, so that request
		// never has an empty operations list.
		if (Reads.Num() > 0)
		{
			Replies.Add(Call(&FSorvanixModule::HandleManageComponents,
				FString::Printf(TEXT(R"({"blueprint":"%s","operations":[%s]})"), *Asset.Path, *FString::Join(Reads, TEXT(",")))));
		}
		Replies.Add(Call(&FSorvanixModule::HandleManageBlueprint,
			FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"get_class_default"}]})"), *Asset.Path)));
		return Combined(Replies);
	}
}

namespace RoundTrip
{
	FAssetUnderTest MakeAsset(EAsset Kind)
	{
		// Each kind gets a new package under "/Game/RoundTrip", either a numbered copy of a sample
		// or a new numbered asset, so cases never share state.
		FAssetUnderTest Asset;
		switch (Kind)
		{
		case EAsset::Actor: Asset.Package = CopySample(TEXT("/Game/Blueprints/BP_DemoActor")); break;
		case EAsset::AnimBlueprint: Asset.Package = CopySample(TEXT("/Game/Characters/ABP_Character")); break;
		case EAsset::WidgetBlueprint: Asset.Package = NewWidgetBlueprint(); break;
		case EAsset::Montage: Asset.Package = NewMontage(); break;
		// NewMaterial also writes the scalar expression's name into Asset.Node, so material cases
		// can use {node} without a preparation step.
		case EAsset::Material: Asset.Package = NewMaterial(Asset.Node); break;
		case EAsset::ActorGraphs: Asset.Package = CopySample(TEXT("/Game/Blueprints/BP_DemoActor")); break;
		case EAsset::BlendSpace: Asset.Package = NewBlendSpace(); break;
		case EAsset::BlendSpace1D: Asset.Package = CopySample(TEXT("/Game/Characters/BS_WalkRun")); break;
		case EAsset::AnimSequence: Asset.Package = CopySample(TEXT("/Game/Characters/AS_Run")); break;
		case EAsset::MaterialInstance: Asset.Package = NewMaterialInstance(); break;
		case EAsset::ParameterMaterial: Asset.Package = NewParameterMaterial(); break;
		case EAsset::Composite: Asset.Package = NewComposite(); break;
		case EAsset::ActorStructure: Asset.Package = CopySample(TEXT("/Game/Blueprints/BP_DemoActor")); break;
		case EAsset::CharacterStructure: Asset.Package = CopySample(TEXT("/Game/Blueprints/BP_DemoCharacter")); break;
		case EAsset::WidgetTree: Asset.Package = NewWidgetTree(); break;
		case EAsset::ChildStructure: Asset.Package = CopySample(TEXT("/Game/Blueprints/BP_DemoChildActor")); break;
		}
		// For example, "/Game/RoundTrip/BP_DemoActor_RT3" becomes
		// "/Game/RoundTrip/BP_DemoActor_RT3.BP_DemoActor_RT3".
		Asset.Path = Asset.Package + TEXT(".") + FPackageName::GetLongPackageAssetName(Asset.Package);
		if (Kind == EAsset::WidgetBlueprint || Kind == EAsset::WidgetTree)
		{
			// Widget cases use the canvas root as their {node}.
			Asset.Node = RootWidgetName(Asset.Package);
		}
		return Asset;
	}

	FReply ReadBack(EAsset Kind, const FAssetUnderTest& Asset)
	{
		// Each branch reads what the matching mutations can change. The read runs once before the
		// reload and once after, so it has to be deterministic for an unchanged asset.
		switch (Kind)
		{
		case EAsset::Actor:
			return Call(&FSorvanixModule::HandleManageBlueprint,
				FString::Printf(TEXT(R"({"blueprint":"%s","operations":[{"action":"get_class_default"}]})"), *Asset.Path));
		case EAsset::AnimBlueprint:
			// The machine's own reply, and the text that shows what it leaves out (aliases' states, trigger times, new machines).
			return Combined({Call(&FSorvanixModule::HandleManageStateMachine,
								 FString::Printf(TEXT(R"({"blueprint":"%s","state_machine":"AnimGraph/Locomotion","operations":[{"action":"get"}]})"), *Asset.Path)),
				ExportGraphs(Asset, {TEXT("AnimGraph"), TEXT("AnimGraph/Locomotion"), TEXT("AnimGraph/Locomotion/Idle"), TEXT("AnimGraph/Locomotion/WalkRun")})});
		case EAsset::WidgetBlueprint:
		case EAsset::WidgetTree:
			return Call(&FSorvanixModule::HandleDescribeWidget, FString::Printf(TEXT(R"({"widget":"%s"})"), *Asset.Path));
		case EAsset::Montage:
		case EAsset::BlendSpace:
		case EAsset::BlendSpace1D:
		case EAsset::AnimSequence:
		case EAsset::Composite:
			return DescribeAnimation(Asset);
		case EAsset::Material:
		case EAsset::ParameterMaterial:
			// The graph, and the settings and parameter defaults the graph reply leaves out.
			return Combined({Call(&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT(R"({"material":"%s"})"), *Asset.Path)),
				Call(&FSorvanixModule::HandleMaterialOverview, FString::Printf(TEXT(R"({"material":"%s"})"), *Asset.Path))});
		case EAsset::ActorGraphs:
			return ExportGraphs(Asset, {TEXT("EventGraph"), TEXT("GetPrompt"), TEXT("ApplyDamage")});
		case EAsset::MaterialInstance:
			return Call(&FSorvanixModule::HandleMaterialOverview, FString::Printf(TEXT(R"({"material":"%s"})"), *Asset.Path));
		case EAsset::ActorStructure:
		case EAsset::CharacterStructure:
		case EAsset::ChildStructure:
			return ReadStructure(Asset);
		}
		// A kind with no branch gets an empty reply, which has no envelope, so MarksFailure
		// reports it as a failure.
		return FReply();
	}

	FString JsonText(const FString& Text)
	{
		FString Out;
		for (const TCHAR Char : Text)
		{
			// For example, Quote"d becomes Quote\"d. Characters at 0x20 and above, non-ASCII
			// included, pass through unchanged.
			if (Char == TEXT('"') || Char == TEXT('\\'))
			{
				Out.AppendChar(TEXT('\\'));
				Out.AppendChar(Char);
			}
			else if (Char < 0x20)
			{
				Out += FString::Printf(TEXT("\\u%04x"), int32(Char));
			}
			else
			{
				Out.AppendChar(Char);
			}
		}
		return Out;
	}

	const TCHAR* const MachineKey = TEXT("machine");

	FString Batch(const TCHAR* AssetKey, const FString& Operations)
	{
		// Compares contents, so any string equal to "machine" takes this branch, not only the
		// MachineKey pointer itself.
		if (FCString::Strcmp(AssetKey, MachineKey) == 0)
		{
			// A state-machine batch names its asset under "blueprint" and always targets the
			// Locomotion machine in AnimGraph.
			return FString::Printf(TEXT(R"({"blueprint":"{asset}","state_machine":"AnimGraph/Locomotion","operations":[%s]})"), *Operations);
		}
		// For example, Batch(TEXT("material"), Ops) gives
		// {"material":"{asset}","operations":[Ops]}. {asset} is filled later by Expand.
		return FString::Printf(TEXT(R"({"%s":"{asset}","operations":[%s]})"), AssetKey, *Operations);
	}

	const TArray<FString>& PlainNames()
	{
		// The third name is 248 repeated 'N' characters. The static locals are built once and
		// returned by reference.
		static const TArray<FString> Names = {TEXT("Plain"), TEXT("Gr\u00f6\u00dfe_\u540d\u524d"), FString::ChrN(248, TEXT('N'))};
		return Names;
	}

	const TArray<FString>& RefusedNames()
	{
		static const TArray<FString> Names = {TEXT("Dot.Name"), TEXT("Quote\"d"), TEXT("Colon:x"), TEXT("Trail "), TEXT(" Lead"), TEXT("Tab\tName")};
		return Names;
	}

	const TArray<FString>& EdgeNumbers()
	{
		static const TArray<FString> Numbers = {TEXT("0.123456789"), TEXT("1e-07"), TEXT("-2.5e-38"), TEXT("3.4028234e38"), TEXT("1.401298464324817e-45")};
		return Numbers;
	}

	const TArray<FString>& ValueOnlyNames()
	{
		static const TArray<FString> Names = {TEXT("Dot.Name"), TEXT("Quote\"d"), TEXT("Colon:x")};
		return Names;
	}

	void AddNamingCases(std::vector<FCase>& Cases, EAsset Kind, FHandler Handler, const TCHAR* AssetKey, const TCHAR* Operation, const FString& Code, ENameKind NameKind)
	{
		// For Value kinds, the value-only names join the kept list and are skipped among the
		// refused ones below. For example, "Dot.Name" is then expected to succeed, while "Trail ",
		// " Lead" and the tab name are still refused.
		TArray<FString> Kept = PlainNames();
		if (NameKind == ENameKind::Value)
		{
			Kept.Append(ValueOnlyNames());
		}
		for (const FString& Name : Kept)
		{
			// Kept labels cut the name to 24 characters, so the long name does not flood the
			// trace. Their RefusedWith is empty, which marks the case as one that must succeed.
			Cases.push_back({TCHAR_TO_UTF8(*FString::Printf(TEXT("%s name %s"), Operation, *Name.Left(24))), Kind, Handler,
				Batch(AssetKey, FString(Operation).Replace(TEXT("{name}"), *JsonText(Name), ESearchCase::CaseSensitive)), FString()});
		}
		for (const FString& Name : RefusedNames())
		{
			if (NameKind == ENameKind::Value && ValueOnlyNames().Contains(Name))
			{
				continue;
			}
			// Refused labels quote the name, so leading or trailing spaces show in the label.
			Cases.push_back({TCHAR_TO_UTF8(*FString::Printf(TEXT("%s name '%s'"), Operation, *Name)), Kind, Handler,
				Batch(AssetKey, FString(Operation).Replace(TEXT("{name}"), *JsonText(Name), ESearchCase::CaseSensitive)), Code});
		}
	}

	void RunCases(const std::vector<FCase>& Cases)
	{
		EnsureWorld();
		for (const FCase& Case : Cases)
		{
			// Labels every expectation in this iteration with the case, so one loop can report
			// many cases.
			SCOPED_TRACE(Case.Label);
			FAssetUnderTest Asset = MakeAsset(Case.Kind);
			if (!Prepare(Case, Asset))
			{
				// A failed preparation has already recorded its failure; the loop moves on to the
				// next case.
				continue;
			}
			const FString Before = FileText(Asset.Package);
			// An empty before-text would mean the starting asset was never saved, and the
			// comparisons below would prove nothing.
			EXPECT_FALSE(Before.IsEmpty());
			const FReply Reply = Call(Case.Handler, Expand(Case.Body, Asset));
			if (!Case.RefusedWith.IsEmpty())
			{
				EXPECT_TRUE(MarksFailure(Reply)) << TCHAR_TO_UTF8(*Reply.Body);
				EXPECT_TRUE(Reply.Body.Contains(Case.RefusedWith, ESearchCase::CaseSensitive)) << TCHAR_TO_UTF8(*Reply.Body);
				// What a refusal left changed in memory would reach the file with the next auto-save.
				SaveIfDirty(Asset.Package);
				EXPECT_TEXT_EQ(FileText(Asset.Package), Before);
				continue;
			}
			if (MarksFailure(Reply))
			{
				ADD_FAILURE() << TCHAR_TO_UTF8(*Reply.Body);
				continue;
			}
			// A tool that leaves its change unsaved (a material's) has it saved as the host's auto-save does.
			SaveIfDirty(Asset.Package);
			const FString Saved = FileText(Asset.Package);
			// The tool's change must reach the file. An identical file would mean the success was
			// not kept.
			EXPECT_FALSE(Saved.Equals(Before, ESearchCase::CaseSensitive)) << "the tool saved nothing";
			// Read before the reload, so ReadBefore describes the package as the tool left it in
			// memory.
			const FReply ReadBefore = ReadBack(Case.Kind, Asset);
			FString Error;
			const FString Resaved = ReloadAndResave(Asset.Package, Error);
			EXPECT_TEXT_EQ(Error, TEXT(""));
			// The reloaded package must save to exactly the text the tool saved. Any field lost or
			// changed by loading would show here.
			EXPECT_TEXT_EQ(Resaved, Saved);
			EXPECT_TRUE(Case.Kept.IsEmpty() || Resaved.Contains(Case.Kept, ESearchCase::CaseSensitive)) << "not kept: " << TCHAR_TO_UTF8(*Case.Kept);
			const FReply ReadAfter = ReadBack(Case.Kind, Asset);
			EXPECT_FALSE(MarksFailure(ReadAfter)) << TCHAR_TO_UTF8(*ReadAfter.Body);
			// The read after the reload must match the read before it, which catches state the
			// file text alone does not show.
			EXPECT_TEXT_EQ(ReadAfter.Body, ReadBefore.Body);
		}
	}
}
