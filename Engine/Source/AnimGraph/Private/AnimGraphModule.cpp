#include "AnimBlueprintEditorUtils.h"

#include "BlueprintActionDatabase.h"
#include "BlueprintAssetNodeSpawner.h"
#include "BlueprintNodeSpawner.h"
#include "KismetCompiler.h"
#include "Animation/AnimBlueprint.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Templates/Casts.h"

namespace AnimGraphModulePrivate
{
	/**
	 * Hooks the animation rules into every Blueprint compile and the animation nodes into the
	 * action database. The Blueprint compiler and the database cannot depend on this module, so it
	 * registers itself while the program starts; the library is linked whole to keep this object.
	 */
	struct FAnimGraphHooksInstaller
	{
		FAnimGraphHooksInstaller()
		{
			FKismetCompilerContext::RegisterExtraValidator(FName(TEXT("AnimGraph")), [](UBlueprint* Blueprint, FCompilerResultsLog& Results)
				{
					FAnimBlueprintEditorUtils::ValidateAnimBlueprint(Blueprint, Results);
				});
			// Animation Blueprints made by any route (a factory, CreateBlueprint) get their animation graph.
			FKismetEditorUtilities::RegisterOnBlueprintCreatedCallback(this, nullptr, FKismetEditorUtilities::FOnBlueprintCreated::CreateLambda([](UBlueprint* Blueprint)
				{
					if (UAnimBlueprint* AnimBlueprint = Cast<UAnimBlueprint>(Blueprint))
					{
						FAnimBlueprintEditorUtils::EnsureAnimGraph(AnimBlueprint);
					}
				}));
			FBlueprintActionDatabase::RegisterActionProvider(FName(TEXT("AnimGraph")), [](FBlueprintActionDatabase::FActionRegistry& Registry)
				{
					TArray<UBlueprintNodeSpawner*> Spawners;
					FAnimBlueprintEditorUtils::GetNodeSpawners(Spawners);
					for (UBlueprintNodeSpawner* Spawner : Spawners)
					{
						// A loaded asset's players belong to it, so refreshing or clearing its entry reaches them;
						// players of assets only on disk belong to their node class until the asset loads.
						const UBlueprintAssetNodeSpawner* AssetSpawner = Cast<UBlueprintAssetNodeSpawner>(Spawner);
						UObject* LoadedAsset = AssetSpawner ? AssetSpawner->GetAssetData().FastGetAsset() : nullptr;
						UObject* Owner = LoadedAsset ? LoadedAsset : (UObject*)Spawner->NodeClass.Get();
						Registry.FindOrAdd(Owner).Add(Spawner);
					}
				});
		}
	};
	FAnimGraphHooksInstaller GAnimGraphHooksInstaller;
}
