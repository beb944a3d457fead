/*
 * Shared helpers for the reading tests: they start the editor world with source content mounted,
 * call tool handlers, load golden text files, and create actor or anim Blueprints in fresh
 * packages. Each helper that touches the world calls EnsureWorld first, so tests can run in any
 * order.
 */
#include "ReadingTestWorld.h"

#include "AnimBlueprintEditorUtils.h"
#include "Animation/AnimBlueprint.h"
#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "HttpServerResponse.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/GameThread.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanTestContent.h"
#include "SorvanTestEditorWorld.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace ReadingTest
{
	void EnsureWorld()
	{
		// The content mount is passed as the start step, so it is in place before any handler is
		// called.
		SorvanTestEditorWorld::StartOnce([]() { SorvanTestContent::MountSourceContent(FString(SORVAN_SOURCE_DIR)); });
	}

	FReply Call(FSorvanixModule& Module, FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		EnsureWorld();
		return SorvanTestHandlers::Call(Module, Handler, BodyJson);
	}

	FString ReadGolden(const FString& Name)
	{
		FString Text;
		// The load result is ignored, so a missing golden file yields an empty string.
		FFileHelper::LoadFileToString(Text, *(FString(SORVAN_TEST_DIR) / TEXT("Golden") / (Name + TEXT(".txt"))));
		return Text;
	}

	UBlueprint* MakeActorBlueprint(const FString& PackageName)
	{
		EnsureWorld();
		UClass* Actor = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
		UPackage* Package = CreatePackage(*PackageName);
		check(Actor && Package);
		// The asset name is the package path's last segment; "/Game/ReadingTests/BP_Paging" gives
		// "BP_Paging".
		return FKismetEditorUtilities::CreateBlueprint(Actor, Package, FName(*FPackageName::GetLongPackageAssetName(PackageName)), BPTYPE_Normal);
	}

	UAnimBlueprint* MakeAnimBlueprint(const FString& Name)
	{
		EnsureWorld();
		UPackage* Package = CreatePackage(*(TEXT("/Game/ReadingTests/") + Name));
		UAnimBlueprint* Blueprint = FAnimBlueprintEditorUtils::CreateAnimBlueprint(Package, FName(*Name), nullptr);
		// EnsureAnimGraph gives the new anim Blueprint its anim graph.
		FAnimBlueprintEditorUtils::EnsureAnimGraph(Blueprint);
		return Blueprint;
	}

}
