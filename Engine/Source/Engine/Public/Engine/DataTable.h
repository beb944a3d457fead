#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

/** A table of rows that all share one row structure. */
class UDataTable : public UObject
{
	DECLARE_CLASS(UDataTable, UObject)
public:
	UDataTable() = default;

	/** The structure of every row; recorded as the registry tag "RowStructure" (its path name). */
	UScriptStruct* RowStruct = nullptr;

	const UScriptStruct* GetRowStruct() const { return RowStruct; }

	virtual void GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const override;
};
