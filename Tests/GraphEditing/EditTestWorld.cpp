/*
 * Helpers for graph-editing tests that start a shared editor world, run tool handlers, build fresh
 * Blueprints with unique package names, spawn and link nodes, read saved package files and drive
 * undo and redo. The builders and Call run EnsureWorld first, so any helper can be the first call
 * of a test. The Blueprint builders empty the undo history after creating the asset, so a test's
 * undo depth counts only the steps its own handler calls record.
 */
#include "EditTestWorld.h"

#include "AnimBlueprintEditorUtils.h"
#include "Animation/AnimBlueprint.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transactor.h"
#include "Engine/Blueprint.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FileHelper.h"
#include "Misc/GameThread.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestGraphs.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"


namespace EditTest
{
	void EnsureWorld()
	{
		SorvanTestEditorWorld::StartOnce([]()
			{
				// The mount callback receives the source tree root and the scratch name
				// "sorvan-edit"; it is handed to StartOnce, which decides when it runs.
				SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-edit");
			});
	}

	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		EnsureWorld();
		// One module object serves every Call in the process; as a function-local static it is
		// built on the first Call, after EnsureWorld has run.
		static FSorvanixModule Module;
		return SorvanTestHandlers::Call(Module, Handler, BodyJson);
	}

	namespace
	{
		FString MakeUniquePackageName(const TCHAR* Prefix)
		{
			// The counter only rises, so each call within a process gives a distinct name, e.g.
			// "BP_Layout" twice gives "/Game/EditTests/BP_Layout_1" then
			// "/Game/EditTests/BP_Layout_2".
			static int32 Counter = 0;
			return FString::Printf(TEXT("/Game/EditTests/%s_%d"), Prefix, ++Counter);
		}
	}

	UBlueprint* MakeActorBlueprint(const TCHAR* Prefix)
	{
		EnsureWorld();
		const FString PackageName = MakeUniquePackageName(Prefix);
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		UPackage* Package = CreatePackage(*PackageName);
		// Stops the test run outright if the Actor class cannot be found or the package was not
		// created.
		check(Actor && Package);
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), BPTYPE_Normal);
		// Drops any transactions recorded while creating the asset, so undo depth starts at 0 and
		// a later Undo cannot remove the Blueprint.
		GEditor->ResetTransaction(FText::GetEmpty());
		return Blueprint;
	}

	UAnimBlueprint* MakeAnimBlueprint(const TCHAR* Prefix)
	{
		EnsureWorld();
		const FString PackageName = MakeUniquePackageName(Prefix);
		UPackage* Package = CreatePackage(*PackageName);
		UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), nullptr);
		FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
		GEditor->ResetTransaction(FText::GetEmpty());
		return Blueprint;
	}

	UEdGraph* GetEventGraph(UBlueprint* Blueprint)
	{
		// The first ubergraph page is taken as the event graph; a Blueprint with no pages gives
		// null.
		return Blueprint->UbergraphPages.Num() > 0 ? Blueprint->UbergraphPages[0].Get() : nullptr;
	}

	UEdGraphNode* Spawn(UEdGraph* Graph, const TCHAR* MenuName, int32 X, int32 Y)
	{
		UBlueprintNodeSpawner* Spawner = SorvanTestGraphs::FindSpawner(MenuName);
		check(Spawner != nullptr);
		UEdGraphNode* Node = Spawner->Invoke(Graph, FBindingSet(), FVector2D(double(X), double(Y)));
		// The stored position is set again after Invoke, so the node sits exactly at (X, Y)
		// whatever the spawner did with the location.
		Node->NodePosX = X;
		Node->NodePosY = Y;
		return Node;
	}

	bool Link(UEdGraphNode* From, const TCHAR* OutputPin, UEdGraphNode* To, const TCHAR* InputPin)
	{
		UEdGraphPin* Output = From->FindPin(OutputPin, EGPD_Output);
		UEdGraphPin* Input = To->FindPin(InputPin, EGPD_Input);
		// A missing pin on either side short-circuits to false without asking the schema.
		return Output && Input && From->GetGraph()->GetSchema()->TryCreateConnection(Output, Input);
	}

	FString GetPackageFile(const UObject* Asset)
	{
		return FPackageName::LongPackageNameToFilename(Asset->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
	}

	FString ReadPackageFile(const UObject* Asset)
	{
		FString Text;
		// The load result is ignored and Text starts empty, so a missing package file yields the
		// empty string that tests read as "not saved".
		FFileHelper::LoadFileToString(Text, *GetPackageFile(Asset));
		return Text;
	}

	FString ExportGraph(const UEdGraph* Graph)
	{
		return SorvanTestGraphs::ExportWholeGraph(Graph);
	}

	int32 GetUndoDepth()
	{
		return SorvanTestEditorWorld::GetUndoDepth();
	}

	bool Undo()
	{
		return SorvanTestEditorWorld::Undo();
	}

	bool Redo()
	{
		return SorvanTestEditorWorld::Redo();
	}
}
