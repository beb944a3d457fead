/*
 * Creates a Material or a Material Function for create_asset; both go through one routine that is
 * driven by a table entry per kind. The entry supplies the factory class, asset class, transaction
 * title and reply texts. The routine opens a transaction, makes a transient factory and has the
 * asset tools create the asset in the request's folder. A failure cancels the transaction and
 * discards the package. A success marks the package dirty and leaves the asset unsaved.
 */
#include "Dom/JsonObject.h"
#include "Factories/MaterialFactoryNew.h"
#include "Materials/Material.h"
#include "Materials/MaterialFunction.h"
#include "ScopedTransaction.h"
#include "SorvanixCreateAsset.h"

namespace
{
	/** One material kind: its factory, the class it makes, its transaction, failure text and message. */
	struct FMaterialKind
	{
		// Held as functions and called only when a kind runs, so building the table asks no class
		// for anything.
		UClass* (*FactoryClass)();
		UClass* (*AssetClass)();
		const TCHAR* TransactionTitle;
		const TCHAR* FailureMessage;
		const TCHAR* AssetType;
		const TCHAR* Message;
	};

	// Adapts a type's StaticClass to the plain function pointer the table holds.
	template <class T>
	UClass* ClassOf()
	{
		return T::StaticClass();
	}

	const FMaterialKind MaterialKind = {&ClassOf<UMaterialFactoryNew>, &ClassOf<UMaterial>, TEXT("Sorvan: Create Material"), TEXT("Failed to create Material asset"),
		TEXT("Material"),
		TEXT("Created Material. Build the graph with create_material_expression + edit_material (connect to BaseColor/Roughness/Normal/\u2026), then compile_material. Use manage_material to set shading model (e.g. Unlit) or blend mode.")};

	const FMaterialKind FunctionKind = {&ClassOf<UMaterialFunctionFactoryNew>, &ClassOf<UMaterialFunction>, TEXT("Sorvan: Create Material Function"),
		TEXT("Failed to create Material Function asset"), TEXT("MaterialFunction"),
		TEXT("Created Material Function (unsaved; manage_asset's save writes it). Its graph cannot be built with the material graph tools, which work on materials only.")};

	/** Creates the asset in memory and leaves it unsaved: materials reach disk through manage_asset's save. */
	FAssetToolOutcome CreateKind(const FCreateAssetRequest& Request, const FMaterialKind& Kind)
	{
		FScopedTransaction Transaction(FText::FromString(Kind.TransactionTitle));
		// The factory is created here and handed straight to the asset tools.
		UObject* Asset = SorvanixCreateKinds::CreateWithAssetTools(Request, Kind.AssetClass(), SorvanixCreateKinds::NewFactory(Kind.FactoryClass()));
		if (!Asset)
		{
			Transaction.Cancel();
			SorvanixCreateKinds::DiscardCreatedPackage(Request.PackagePath);
			return FAssetToolOutcome::Error(500, TEXT("CREATE_FAILED"), Kind.FailureMessage, {TEXT("Check the output log for details")});
		}
		// Dirty, so the editor counts the new package among its unsaved changes until manage_asset
		// saves it.
		Asset->MarkPackageDirty();
		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("asset_path"), Request.ObjectPath());
		Data->SetStringField(TEXT("asset_type"), Kind.AssetType);
		Data->SetStringField(TEXT("message"), Kind.Message);
		return FAssetToolOutcome::Success(Data);
	}
}

namespace SorvanixCreateKinds
{
	// Each public kind only picks its table entry.
	FAssetToolOutcome CreateMaterial(const FCreateAssetRequest& Request)
	{
		return CreateKind(Request, MaterialKind);
	}

	FAssetToolOutcome CreateMaterialFunction(const FCreateAssetRequest& Request)
	{
		return CreateKind(Request, FunctionKind);
	}
}
