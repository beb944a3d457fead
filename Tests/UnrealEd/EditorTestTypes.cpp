/*
 * Registers the two test asset classes in the /Script/UnrealEdTests package and gives tests
 * helpers to start the editor and to export, make and save assets. Category is the one field
 * flagged as searchable by the asset registry, and the registry tag filters match on it. A
 * non-empty content folder marks startup as done, so StartEditorWorld runs its steps once per
 * process and later calls return at once.
 */
#include "EditorTestTypes.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Editor.h"
#include "HAL/PlatformProcess.h"
#include "Misc/PackageName.h"
#include "SorvanTestContent.h"

IMPLEMENT_CLASS(UEdTestAsset, TEXT("/Script/UnrealEdTests"), CLASS_None)
void UEdTestAsset::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Count"), &UEdTestAsset::Count, CPF_Edit);
	R.Property(TEXT("Ratio"), &UEdTestAsset::Ratio, CPF_Edit);
	R.Property(TEXT("Label"), &UEdTestAsset::Label, CPF_Edit);
	R.Property(TEXT("Category"), &UEdTestAsset::Category, CPF_Edit | CPF_AssetRegistrySearchable);
	R.Property(TEXT("Values"), &UEdTestAsset::Values, CPF_Edit);
	R.Property(TEXT("Ref"), &UEdTestAsset::Ref, CPF_Edit);
	R.Property(TEXT("SoftRef"), &UEdTestAsset::SoftRef, CPF_Edit);
}

IMPLEMENT_CLASS(UEdTestDerivedAsset, TEXT("/Script/UnrealEdTests"), CLASS_None)
void UEdTestDerivedAsset::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Extra"), &UEdTestDerivedAsset::Extra, CPF_Edit);
}

namespace EdTest
{
	namespace
	{
		FString ContentDir;
	}

	const FString& GetContentDir()
	{
		return ContentDir;
	}

	void StartEditorWorld()
	{
		if (!ContentDir.IsEmpty())
		{
			return;
		}
		InitCoreUObject();
		// The folder is mounted after CoreUObject starts and before the editor initializes.
		ContentDir = SorvanTestContent::MountScratchGameContent("unrealed-tests");
		UEditorEngine::InitializeEditor();
		IAssetRegistry::Get();
	}

	FString Export(const UObject* Object)
	{
		FString Text;
		ObjectText::ExportObject(Object, Text);
		return Text;
	}

	UEdTestAsset* MakeAsset(const FString& PackageName, UClass* Class)
	{
		// A null class falls back to UEdTestAsset.
		return static_cast<UEdTestAsset*>(SorvanTestContent::MakeAssetInPackage(PackageName, Class ? Class : UEdTestAsset::StaticClass()));
	}

	bool Save(UObject* Asset)
	{
		return SorvanTestContent::SaveAssetPackage(Asset);
	}
}
