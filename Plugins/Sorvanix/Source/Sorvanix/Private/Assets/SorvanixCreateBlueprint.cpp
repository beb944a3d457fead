/*
 * Creates a Blueprint asset for create_asset from the request's parent_class (default "Actor") and
 * blueprint_type (default "normal"), both compared ignoring case. The parent is resolved before
 * any transaction opens, so an unknown parent returns a 404 and changes nothing. A transient
 * factory is then given the parent and type, and the asset tools create the Blueprint in the
 * request's folder. A failed creation cancels the transaction and discards the package. The reply
 * echoes the type as written, and it names the parent only when one was resolved.
 */
#include "Dom/JsonObject.h"
#include "Engine/Blueprint.h"
#include "Factories/BlueprintFactory.h"
#include "ScopedTransaction.h"
#include "SorvanixClassLookup.h"
#include "SorvanixCreateAsset.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Searches only classes already in memory by full script path and returns null when none
	// matches.
	UClass* EngineClass(const TCHAR* Path)
	{
		return (UClass*)StaticFindObject(UClass::StaticClass(), nullptr, Path);
	}

	/** The parent a Blueprint type asks for: the function library base, none for an interface, else the resolved name. */
	UClass* ParentFor(const FString& BlueprintType, const FString& ParentName)
	{
		// For a function library the parent_class argument is ignored.
		if (BlueprintType.Equals(TEXT("function_library"), ESearchCase::IgnoreCase))
		{
			return EngineClass(TEXT("/Script/Engine.BlueprintFunctionLibrary"));
		}
		return ResolveClassByName(ParentName);
	}
}

namespace SorvanixCreateKinds
{
	FAssetToolOutcome CreateBlueprint(const FCreateAssetRequest& Request)
	{
		const FString ParentName = SorvanixAssetArgs::GetTextOr(Request.Args, TEXT("parent_class"), TEXT("Actor"));
		const FString BlueprintType = SorvanixAssetArgs::GetTextOr(Request.Args, TEXT("blueprint_type"), TEXT("normal"));
		const bool bInterface = BlueprintType.Equals(TEXT("interface"), ESearchCase::IgnoreCase);
		// An interface resolves no parent, so the not-found check applies only to the other types.
		UClass* Parent = bInterface ? nullptr : ParentFor(BlueprintType, ParentName);
		if (!bInterface && !Parent)
		{
			return FAssetToolOutcome::Error(404, TEXT("PARENT_CLASS_NOT_FOUND"), FString::Printf(TEXT("Could not resolve parent class: '%s'"), *ParentName),
				{TEXT("Use inspect_class to verify the class exists"), TEXT("Common classes: Actor, Character, Pawn, ActorComponent, PlayerController, GameModeBase")});
		}

		FScopedTransaction Transaction(FText::FromString(TEXT("Sorvan: Create Blueprint")));
		UBlueprintFactory* Factory = (UBlueprintFactory*)NewFactory(UBlueprintFactory::StaticClass());
		Factory->ParentClass = Parent ? Parent : EngineClass(TEXT("/Script/Engine.Actor"));
		// Any type other than interface or macro_library keeps the factory's default Blueprint
		// type.
		if (bInterface)
		{
			Factory->BlueprintType = BPTYPE_Interface;
			Factory->ParentClass = EngineClass(TEXT("/Script/CoreUObject.Interface"));
		}
		else if (BlueprintType.Equals(TEXT("macro_library"), ESearchCase::IgnoreCase))
		{
			Factory->BlueprintType = BPTYPE_MacroLibrary;
		}
		// Cancelling drops the undo step and discarding unloads whatever package the asset tools
		// made, so a failure leaves nothing behind.
		if (!CreateWithAssetTools(Request, UBlueprint::StaticClass(), Factory))
		{
			Transaction.Cancel();
			DiscardCreatedPackage(Request.PackagePath);
			return FAssetToolOutcome::Error(500, TEXT("CREATE_FAILED"), TEXT("Failed to create Blueprint asset"), {TEXT("Check the output log for details")});
		}

		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("asset_path"), Request.ObjectPath());
		Data->SetStringField(TEXT("asset_type"), TEXT("Blueprint"));
		Data->SetStringField(TEXT("blueprint_type"), BlueprintType);
		// An interface reply carries no parent_class, since Parent stayed null.
		if (Parent)
		{
			Data->SetStringField(TEXT("parent_class"), Parent->GetName());
		}
		Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Created Blueprint '%s'. Use read_blueprint to inspect it, then write_blueprint to add nodes."), *Request.Name));
		return FAssetToolOutcome::Success(Data);
	}
}
