/*
 * Builds the shared world for the node-insertion tests and the helpers they call. EnsureWorld
 * starts the editor world once per process through StartOnce, mounting the engine content from the
 * source tree and a scratch game folder. On the first start only, it resets the autosave switch
 * and registers an action provider that adds four spawners. These are also kept in a static map
 * keyed by menu name, which is what TestSpawner reads. The Blueprint factories, TestSpawner and
 * Call each run EnsureWorld first, so whichever test runs first sets everything up. The graph
 * helpers build graphs and check that every link is two-way.
 */
#include "InsertTestWorld.h"

#include "AnimBlueprintEditorUtils.h"
#include "Animation/AnimBlueprint.h"
#include "BlueprintActionDatabase.h"
#include "BlueprintNodeSpawner.h"
#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transactor.h"
#include "Editor.h"
#include "Engine/Blueprint.h"
#include "HttpServerResponse.h"
#include "K2Node_IfThenElse.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestGraphs.h"
#include "Shell/SorvanixAutoSave.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace InsertTest
{
	namespace
	{
		// A function-local static gives one map for the whole process. Entries are added whenever
		// the provider runs, and Add replaces an existing key, so after a database refresh each
		// name maps to the newest spawner.
		TMap<FString, UBlueprintNodeSpawner*>& TestSpawners()
		{
			static TMap<FString, UBlueprintNodeSpawner*> Spawners;
			return Spawners;
		}

		// The resolver scores the menu name and keywords set here. A null NodeClass is allowed,
		// and gives a spawner that places nothing.
		UBlueprintNodeSpawner* MakeTestSpawner(UClass* NodeClass, const TCHAR* MenuName, const TCHAR* Keywords)
		{
			UBlueprintNodeSpawner* Spawner = UBlueprintNodeSpawner::Create(NodeClass);
			Spawner->DefaultMenuSignature.MenuName = FText::FromString(MenuName);
			Spawner->DefaultMenuSignature.Keywords = FText::FromString(Keywords);
			TestSpawners().Add(MenuName, Spawner);
			return Spawner;
		}

		void RegisterTestActions()
		{
			// The lambda runs when the action database builds its actions, not here. Until then
			// the map stays empty, which is why TestSpawner forces GetAllActions first.
			FBlueprintActionDatabase::RegisterActionProvider(FName(TEXT("NodeInsertionTests")), [](FBlueprintActionDatabase::FActionRegistry& Registry)
				{
					// All four test spawners are filed under the Branch node class key.
					FBlueprintActionDatabase::FActionList& List = Registry.FindOrAdd(UK2Node_IfThenElse::StaticClass());
					List.Add(MakeTestSpawner(UK2Node_IfThenElse::StaticClass(), TEXT("Zorbly Quux Frame"), TEXT("wibblewobble")));
					List.Add(MakeTestSpawner(UK2Node_IfThenElse::StaticClass(), TEXT("Alpha Tie One"), TEXT("")));
					List.Add(MakeTestSpawner(UK2Node_IfThenElse::StaticClass(), TEXT("Alpha Tie Two"), TEXT("")));
					List.Add(MakeTestSpawner(nullptr, TEXT("Zorbly Void"), TEXT("")));
				});
		}
	}

	void EnsureWorld()
	{
		// The setup lambda runs once. StartOnce reports true only to the call that actually
		// started the world, so the block below runs once too.
		const bool bFirst = SorvanTestEditorWorld::StartOnce([]()
			{
				// Mounting /Engine/ onto the source tree's content folder is what lets the
				// engine's macro libraries load.
				FPackageName::RegisterMountPoint(TEXT("/Engine/"), FString(SORVAN_SOURCE_DIR) / TEXT("Engine/Content"));
				SorvanTestContent::MountScratchGameContent("sorvan-insert");
			});
		if (bFirst)
		{
			SorvanixAutoSave::ResetSwitchForTesting();
			RegisterTestActions();
		}
	}

	FReply Call(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		EnsureWorld();
		return SorvanTestHandlers::Call(Module, Handler, BodyJson);
	}

	UBlueprint* MakeActorBlueprint(const FString& Name, const TCHAR* Root)
	{
		EnsureWorld();
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		// Root and Name are joined directly, so a Root given by the caller needs its trailing
		// slash.
		UPackage* Package = CreatePackage(*(FString(Root) + Name));
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(*Name), BPTYPE_Normal);
		UEdGraph* Graph = EventGraph(Blueprint);
		// Removing nodes until none are left empties the event graph of the default nodes
		// CreateBlueprint adds. Tests then start from a blank graph.
		while (Graph->Nodes.Num() > 0)
		{
			Graph->RemoveNode(Graph->Nodes.Last());
		}
		return Blueprint;
	}

	UEdGraph* EventGraph(UBlueprint* Blueprint)
	{
		// This expects at least one ubergraph page, which a Blueprint made by CreateBlueprint has.
		return Blueprint->UbergraphPages[0];
	}

	UAnimBlueprint* MakeAnimBlueprint(const FString& Name, USkeleton* Skeleton)
	{
		EnsureWorld();
		UPackage* Package = CreatePackage(*(TEXT("/Game/InsertTests/") + Name));
		UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, FName(*Name), Skeleton);
		// Ensuring the animation graph here lets FindAnimGraph find it in every test.
		FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
		return Blueprint;
	}

	UBlueprintNodeSpawner* TestSpawner(const TCHAR* MenuName)
	{
		EnsureWorld();
		// The result is discarded; the call only forces the providers to run, so TestSpawners is
		// filled before the lookup.
		FBlueprintActionDatabase::Get().GetAllActions();
		UBlueprintNodeSpawner** Found = TestSpawners().Find(MenuName);
		return Found ? *Found : nullptr;
	}

	UEdGraphNode* Spawn(UEdGraph* Graph, const TCHAR* MenuName, int32 X, int32 Y)
	{
		// The spawner is found through the whole database, not the test map, so any action may be
		// spawned. check stops the run when the name is missing.
		UBlueprintNodeSpawner* Spawner = SorvanTestGraphs::FindSpawner(MenuName);
		check(Spawner);
		UEdGraphNode* Node = Spawner->Invoke(Graph, FBindingSet(), FVector2D(double(X), double(Y)));
		// The position is set again on the node after Invoke, so the node ends at exactly (X, Y).
		Node->NodePosX = X;
		Node->NodePosY = Y;
		return Node;
	}

	UEdGraphNode* FindNode(const UEdGraph* Graph, const FString& Name)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			// Null entries are skipped, and the first node whose object name matches without
			// regard to case is returned.
			if (Node && Node->GetName().Equals(Name, ESearchCase::IgnoreCase))
			{
				return Node;
			}
		}
		return nullptr;
	}

	UEdGraphPin* Pin(const UEdGraphNode* Node, const TCHAR* Name)
	{
		return Node ? Node->FindPin(Name) : nullptr;
	}

	void Connect(UEdGraphPin* A, UEdGraphPin* B)
	{
		// A failing ASSERT here returns from this helper only, not from the calling test.
		ASSERT_TRUE(A && B);
		// The link is made through the schema of A's graph, so that schema's rules decide whether
		// it is allowed.
		ASSERT_TRUE(A->GetOwningNode()->GetGraph()->GetSchema()->TryCreateConnection(A, B));
	}

	::testing::AssertionResult LinksAreWhole(const UEdGraph* Graph)
	{
		// The first pass collects every pin of the graph. This lets the second pass spot a link to
		// a pin whose node is no longer in Nodes.
		TSet<const UEdGraphPin*> GraphPins;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				GraphPins.Add(Pin);
			}
		}
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				for (const UEdGraphPin* Linked : Pin->LinkedTo)
				{
					if (!GraphPins.Contains(Linked))
					{
						return ::testing::AssertionFailure() << ToStd(Node->GetName()) << "." << ToStd(Pin->PinName.ToString()) << " links to a pin outside the graph";
					}
					// A link counts as whole only when the other pin lists this pin back; a
					// one-sided link fails here.
					if (!Linked->LinkedTo.Contains(Pin))
					{
						return ::testing::AssertionFailure() << ToStd(Node->GetName()) << "." << ToStd(Pin->PinName.ToString()) << " is not linked back";
					}
				}
			}
		}
		return ::testing::AssertionSuccess();
	}

	int32 UndoDepth()
	{
		return GEditor->Trans->GetQueueLength();
	}

	std::string ToStd(const FString& Text)
	{
		// The length is passed explicitly, so the std::string holds exactly the converted bytes.
		const FTCHARToUTF8 Utf8(*Text);
		return std::string(Utf8.Get(), Utf8.Length());
	}
}
