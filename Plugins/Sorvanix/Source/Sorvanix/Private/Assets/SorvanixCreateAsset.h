#pragma once

#include "CoreMinimal.h"
#include "SorvanixAssetCommon.h"

class FJsonObject;
class UClass;
class UFactory;
class UObject;

/** One create_asset request after the frame's checks: the kind, the new asset's name, folder and package. */
struct FCreateAssetRequest
{
	TSharedPtr<FJsonObject> Args;
	/** As the request wrote it. */
	FString AssetType;
	FString Name;
	/** The folder without a trailing "/", "/Game" spelled as mounted. */
	FString Folder;
	/** Folder + "/" + Name. */
	FString PackagePath;

	/** PackagePath + "." + Name. */
	FString ObjectPath() const { return PackagePath + TEXT(".") + Name; }
};

/** The kinds of create_asset beyond the frame; each runs inside its own transaction and reports its reply. */
namespace SorvanixCreateKinds
{
	FAssetToolOutcome CreateBlueprint(const FCreateAssetRequest& Request);
	/** A Widget Blueprint with its parent ("UserWidget" by default) and root panel ("CanvasPanel"; "none" for no root). */
	FAssetToolOutcome CreateWidgetBlueprint(const FCreateAssetRequest& Request);
	FAssetToolOutcome CreateStruct(const FCreateAssetRequest& Request);
	FAssetToolOutcome CreateEnum(const FCreateAssetRequest& Request);
	/** A new material, and a new material function; both stay unsaved. */
	FAssetToolOutcome CreateMaterial(const FCreateAssetRequest& Request);
	FAssetToolOutcome CreateMaterialFunction(const FCreateAssetRequest& Request);
	/** The eight animation kinds; Kind is the table's spelling ("AnimMontage"). */
	FAssetToolOutcome CreateAnimationAsset(const FCreateAssetRequest& Request, const FString& Kind);

	/** A factory of FactoryClass in the transient package, as the kinds made through the asset tools use. */
	UFactory* NewFactory(UClass* FactoryClass);
	/** Creates through the asset tools in the request's folder. */
	UObject* CreateWithAssetTools(const FCreateAssetRequest& Request, UClass* AssetClass, UFactory* Factory);
	/** Takes what a failed kind made out of the world: its objects become garbage and its package is unloaded. */
	void DiscardCreatedPackage(const FString& PackagePath);
}
