#include "GraphEditing/SorvanixEditing.h"

#include "Dom/JsonObject.h"
#include "Shell/SorvanixAutoSave.h"
#include "Shell/SorvanixModule.h"
#include "UObject/Package.h"

namespace
{
	UPackage* GetPackageOf(const UObject* Asset)
	{
		return Asset ? Asset->GetOutermost() : nullptr;
	}
}

namespace SorvanixEditing
{
	bool CheckEditableScope(const UObject* Asset, const FHttpResultCallback& OnComplete)
	{
		const UPackage* Package = GetPackageOf(Asset);
		const FString PackageName = Package ? Package->GetName() : FString();
		if (PackageName.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase))
		{
			return true;
		}
		FSorvanixModule::SendError(OnComplete, 403, TEXT("OUT_OF_SCOPE"),
			FString::Printf(TEXT("Only /Game/ assets can be edited (got '%s')"), *PackageName),
			{TEXT("Engine, plugin, and script content is read-only via this tool")});
		return false;
	}

	void SaveAndReport(UObject* Asset, FJsonObject& Data)
	{
		FString SaveError;
		SorvanixAutoSave::SaveAsset(Asset, SaveError);
		if (!SaveError.IsEmpty())
		{
			Data.SetBoolField(TEXT("saved"), false);
			Data.SetStringField(TEXT("save_error"), SaveError);
		}
	}

	FEditTransaction::FEditTransaction(const FText& Title, const UObject* Asset)
		: Package(GetPackageOf(Asset))
		, bPackageWasDirty(Package && Package->IsDirty())
		, Transaction(Title)
	{
	}

	void FEditTransaction::Cancel()
	{
		Transaction.Cancel();
		if (Package)
		{
			Package->SetDirtyFlag(bPackageWasDirty);
		}
	}
}
