/*
 * Runs the create-asset route: it checks the folder, name and asset type, then passes the prepared
 * request to the maker for that kind. CheckFrame fills an FCreateAssetRequest and returns either
 * an error outcome or nothing. HandleCreateAsset switches on the kind found and sends whichever
 * outcome results. NewFactory, CreateWithAssetTools and DiscardCreatedPackage are shared steps
 * that kind makers such as CreateAnimationAsset call to build a factory, create through the asset
 * tools and clean up after a failed create.
 */
#include "SorvanixCreateAsset.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "AssetToolsModule.h"
#include "Dom/JsonObject.h"
#include "Factories/Factory.h"
#include "Misc/PackageName.h"
#include "Shell/SorvanixModule.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	enum class ECreateKind : uint8
	{
		Blueprint,
		WidgetBlueprint,
		Struct,
		Enum,
		Animation,
		Material,
		MaterialFunction,
	};

	struct FKindRow
	{
		const TCHAR* Name;
		ECreateKind Kind;
	};

	/** The kinds in the order they are tested. */
	const FKindRow KindRows[] = {
		{TEXT("Blueprint"), ECreateKind::Blueprint},
		{TEXT("WidgetBlueprint"), ECreateKind::WidgetBlueprint},
		{TEXT("UserDefinedStruct"), ECreateKind::Struct},
		{TEXT("UserDefinedEnum"), ECreateKind::Enum},
		{TEXT("Material"), ECreateKind::Material},
		{TEXT("MaterialFunction"), ECreateKind::MaterialFunction},
		{TEXT("AnimBlueprint"), ECreateKind::Animation},
		{TEXT("AnimMontage"), ECreateKind::Animation},
		{TEXT("AnimComposite"), ECreateKind::Animation},
		{TEXT("BlendSpace"), ECreateKind::Animation},
		{TEXT("BlendSpace1D"), ECreateKind::Animation},
		{TEXT("AimOffsetBlendSpace"), ECreateKind::Animation},
		{TEXT("AimOffsetBlendSpace1D"), ECreateKind::Animation},
		{TEXT("AnimSequence"), ECreateKind::Animation},
	};

	const FKindRow* FindKind(const FString& AssetType)
	{
		for (const FKindRow& Row : KindRows)
		{
			// FString == TCHAR* ignores case, so "blueprint" finds the Blueprint row, while
			// Request.AssetType keeps the caller's spelling.
			if (AssetType == Row.Name)
			{
				return &Row;
			}
		}
		return nullptr;
	}

	FString ListKinds()
	{
		TArray<FString> Names;
		for (const FKindRow& Row : KindRows)
		{
			Names.Add(Row.Name);
		}
		// Gives e.g. "Blueprint, WidgetBlueprint, UserDefinedStruct, …" in table order, for the
		// unknown-type hint.
		return FString::Join(Names, TEXT(", "));
	}

	/** The frame's checks, in order; an error outcome, or the request ready for its kind. */
	TOptional<FAssetToolOutcome> CheckFrame(const TSharedPtr<FJsonObject>& Args, FCreateAssetRequest& Out, const FKindRow*& OutKind)
	{
		Out.Args = Args;
		Out.AssetType = SorvanixAssetArgs::GetText(Args, TEXT("asset_type"));
		Out.Name = SorvanixAssetArgs::GetText(Args, TEXT("name"));
		const FString Path = SorvanixAssetArgs::GetText(Args, TEXT("path"));
		// Drops a trailing slash: "/Game/Props/" becomes "/Game/Props", and "/Game/" becomes
		// "/Game".
		const FString Folder = Path.EndsWith(TEXT("/")) ? Path.LeftChop(1) : Path;
		// Tested on Path, not Folder. Both tests ignore case, so "/game/Props" counts as under
		// /Game while "/GameData" does not.
		const bool bUnderGame = Path.Equals(TEXT("/Game"), ESearchCase::IgnoreCase) || Path.StartsWith(TEXT("/Game/"));
		// The folder-name check runs only under /Game; a path elsewhere gets the out-of-scope
		// error below instead.
		const FString FolderProblem = bUnderGame ? SorvanixAssetPaths::WhyNotNewAssetFolder(Folder) : FString();
		if (!FolderProblem.IsEmpty())
		{
			return FAssetToolOutcome::Error(403, TEXT("OUT_OF_SCOPE"), FString::Printf(TEXT("path '%s' is not a valid folder: %s"), *Path, *FolderProblem),
				{TEXT("Folder names hold letters, digits and underscores, e.g. /Game/Props/Doors")});
		}
		if (!bUnderGame)
		{
			return FAssetToolOutcome::Error(403, TEXT("OUT_OF_SCOPE"), FString::Printf(TEXT("path must be inside /Game/ (got '%s')"), *Path),
				{TEXT("New assets can only be created under /Game/")});
		}
		FString Reason;
		// The order of checks decides which error a request with several faults gets: folder,
		// scope, name, then type.
		if (!SorvanixAssetPaths::IsValidAssetName(Out.Name, &Reason, Folder))
		{
			return FAssetToolOutcome::Error(400, TEXT("INVALID_ASSET_NAME"), FString::Printf(TEXT("name '%s' is not a valid asset name: %s"), *Out.Name, *Reason),
				{TEXT("Use letters, digits and underscores, e.g. BP_Door")});
		}
		OutKind = FindKind(Out.AssetType);
		if (!OutKind)
		{
			return FAssetToolOutcome::Error(400, TEXT("UNKNOWN_ASSET_TYPE"), FString::Printf(TEXT("Unknown asset_type: '%s'"), *Out.AssetType),
				{FString::Printf(TEXT("Use one of: %s"), *ListKinds())});
		}
		Out.Folder = SorvanixAssetPaths::CanonicalProjectPath(Folder);
		// Example: path "/Game/Props/" and name "BP_Door" give "/Game/Props/BP_Door" when the
		// canonical form of the folder is unchanged.
		Out.PackagePath = Out.Folder + TEXT("/") + Out.Name;
		// A file there that is no readable package is named as such: creating would write over it.
		if (TOptional<FAssetToolOutcome> Unreadable = SorvanixAssetPaths::RefuseUnreadablePackage(Out.PackagePath, FString::Printf(TEXT("Cannot create '%s'"), *Out.PackagePath)))
		{
			return Unreadable;
		}
		// Empty when the package path is free, which tells the caller to go on to the kind maker.
		return SorvanixAssetPaths::RefuseTakenPackage(Out.PackagePath);
	}
}

namespace SorvanixCreateKinds
{
	UFactory* NewFactory(UClass* FactoryClass)
	{
		// Made in the transient package, so the factory belongs to no asset package.
		return NewObject<UFactory>(GetTransientPackage(), FactoryClass);
	}

	UObject* CreateWithAssetTools(const FCreateAssetRequest& Request, UClass* AssetClass, UFactory* Factory)
	{
		// Folder is the package folder and Name the asset name; the result is null when the asset
		// tools cannot create the asset.
		return FAssetToolsModule::GetModule().Get().CreateAsset(Request.Name, Request.Folder, AssetClass, Factory);
	}

	void DiscardCreatedPackage(const FString& PackagePath)
	{
		UPackage* Package = FindPackage(nullptr, *PackagePath);
		// Nothing is loaded under that path, so there is nothing to discard.
		if (!Package)
		{
			return;
		}
		TArray<UObject*> TopLevel;
		Package->GetTopLevelObjects(TopLevel);
		for (UObject* Object : TopLevel)
		{
			// Each top-level object is removed from the registry, loses the flags that keep it
			// alive, and is marked as garbage before the package is unloaded.
			IAssetRegistry::GetChecked().AssetDeleted(Object);
			Object->ClearFlags(RF_Standalone | RF_Public);
			Object->MarkAsGarbage();
		}
		UnloadPackage(Package);
	}
}

bool FSorvanixModule::HandleCreateAsset(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Args = SorvanixAssetArgs::ParseOrRefuse(Request, OnComplete);
	if (!Args.IsValid())
	{
		return true;
	}
	FCreateAssetRequest Create;
	const FKindRow* Kind = nullptr;
	TOptional<FAssetToolOutcome> Outcome = CheckFrame(Args, Create, Kind);
	// No outcome means every check passed and Kind is non-null.
	if (!Outcome.IsSet())
	{
		switch (Kind->Kind)
		{
		case ECreateKind::Blueprint:
			Outcome = SorvanixCreateKinds::CreateBlueprint(Create);
			break;
		case ECreateKind::WidgetBlueprint:
			Outcome = SorvanixCreateKinds::CreateWidgetBlueprint(Create);
			break;
		case ECreateKind::Struct:
			Outcome = SorvanixCreateKinds::CreateStruct(Create);
			break;
		case ECreateKind::Enum:
			Outcome = SorvanixCreateKinds::CreateEnum(Create);
			break;
		case ECreateKind::Material:
			Outcome = SorvanixCreateKinds::CreateMaterial(Create);
			break;
		case ECreateKind::MaterialFunction:
			Outcome = SorvanixCreateKinds::CreateMaterialFunction(Create);
			break;
		// Only ECreateKind::Animation is left for the default case, and the canonical Kind->Name,
		// not the caller's spelling, chooses the animation kind.
		default:
			Outcome = SorvanixCreateKinds::CreateAnimationAsset(Create, Kind->Name);
			break;
		}
	}
	// Every branch and every refusal sets Outcome, so it is always set here.
	Outcome->Send(OnComplete);
	return true;
}
