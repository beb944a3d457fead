/*
 * Implements the MaterialTest helpers. They start the test editor world once, create material,
 * function, instance and texture assets under /Game/MaterialTests, and send handler calls through
 * one shared module. They also pull record arrays out of replies. Every creator goes through
 * EnsureWorld first, so a test may call any helper without setting up the world itself.
 */
#include "MaterialTestWorld.h"

#include "AssetToolsModule.h"
#include "Engine/Texture2D.h"
#include "Factories/MaterialFactoryNew.h"
#include "IAssetTools.h"
#include "MaterialEditingLibrary.h"
#include "Materials/MaterialFunction.h"
#include "Materials/MaterialInstanceConstant.h"
#include "SorvanTestContent.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace MaterialTest
{
	namespace
	{
		const TCHAR* const Folder = TEXT("/Game/MaterialTests");

		// Makes the factory in the transient package, then lets Configure set factory fields
		// before the asset is created; NewInstance uses this to set the parent. The check stops
		// the process if CreateAsset returns null, instead of handing a null asset to a test.
		UObject* CreateWith(UClass* FactoryClass, UClass* AssetClass, const FString& Name, TFunctionRef<void(UFactory*)> Configure)
		{
			EnsureWorld();
			UFactory* Factory = NewObject<UFactory>(GetTransientPackage(), FactoryClass);
			Configure(Factory);
			UObject* Asset = FAssetToolsModule::GetModule().Get().CreateAsset(Name, Folder, AssetClass, Factory);
			check(Asset);
			return Asset;
		}
	}

	void EnsureWorld()
	{
		// Mounts a scratch copy of the sample content, under the label "sorvan-materials", as the
		// world's content.
		SorvanTestEditorWorld::StartOnce([]() { SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-materials"); });
	}

	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		EnsureWorld();
		// A single module instance serves every call in the process, so any state it keeps carries
		// over between tests.
		static FSorvanixModule Module;
		return SorvanTestHandlers::Call(Module, Handler, BodyJson);
	}

	UMaterial* NewMaterial(const FString& Name)
	{
		return Cast<UMaterial>(CreateWith(UMaterialFactoryNew::StaticClass(), UMaterial::StaticClass(), Name, [](UFactory*) {}));
	}

	UMaterialFunction* NewFunction(const FString& Name)
	{
		return Cast<UMaterialFunction>(CreateWith(UMaterialFunctionFactoryNew::StaticClass(), UMaterialFunction::StaticClass(), Name, [](UFactory*) {}));
	}

	UMaterialInstanceConstant* NewInstance(const FString& Name, UMaterialInterface* Parent)
	{
		return Cast<UMaterialInstanceConstant>(CreateWith(UMaterialInstanceConstantFactoryNew::StaticClass(), UMaterialInstanceConstant::StaticClass(), Name,
			[Parent](UFactory* Factory) { Cast<UMaterialInstanceConstantFactoryNew>(Factory)->InitialParent = Parent; }));
	}

	UTexture2D* NewTexture(const FString& Name)
	{
		EnsureWorld();
		// Textures are made directly in a package under the Textures subfolder rather than through
		// a factory.
		return Cast<UTexture2D>(SorvanTestContent::MakeAssetInPackage(FString(Folder) + TEXT("/Textures/") + Name, UTexture2D::StaticClass()));
	}

	UMaterialExpression* Add(UMaterial* Material, TSubclassOf<UMaterialExpression> Class, int32 X, int32 Y)
	{
		return UMaterialEditingLibrary::CreateMaterialExpression(Material, Class, X, Y);
	}

	FString Describe(const UMaterial* Material)
	{
		return Call(&FSorvanixModule::HandleDescribeMaterial, FString::Printf(TEXT("{\"material\":\"%s\"}"), *Material->GetPathName())).Body;
	}

	// Returns an empty array when the reply has no data or Key is not an array. Otherwise it
	// returns each element converted to an object, in order.
	TArray<TSharedPtr<FJsonObject>> Records(const FReply& Reply, const TCHAR* Key)
	{
		TArray<TSharedPtr<FJsonObject>> Out;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Reply.Data() && Reply.Data()->TryGetArrayField(Key, Values))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				Out.Add(Value->AsObject());
			}
		}
		return Out;
	}
}
