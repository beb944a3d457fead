#pragma once

#include "CoreUObject.h"
#include "UObject/SoftObjectPtr.h"

/** A transactional asset class with values of several kinds, a reference and a registry-searchable tag. */
class UEdTestAsset : public UObject
{
	DECLARE_CLASS(UEdTestAsset, UObject)
public:
	UEdTestAsset() = default;

	int32 Count = 0;
	float Ratio = 0.25f;
	FString Label;
	FString Category;
	TArray<int32> Values;
	UObject* Ref = nullptr;
	/** A reference by path only: the registry records it as a soft dependency. */
	TSoftObjectPtr<UObject> SoftRef;
};

class UEdTestDerivedAsset : public UEdTestAsset
{
	DECLARE_CLASS(UEdTestDerivedAsset, UEdTestAsset)
public:
	UEdTestDerivedAsset() = default;

	int32 Extra = 0;
};

namespace EdTest
{
	/** Starts the object world, mounts /Game/ on a fresh temporary folder and starts the editor (once per process). */
	void StartEditorWorld();
	/** The temporary content folder mounted as /Game/. */
	const FString& GetContentDir();
	/** The object's full text form (inner objects included). */
	FString Export(const UObject* Object);
	/** A transactional public asset of Class in a new package. */
	UEdTestAsset* MakeAsset(const FString& PackageName, UClass* Class = nullptr);
	/** Saves the asset's package to its file; false on failure. */
	bool Save(UObject* Asset);
}
