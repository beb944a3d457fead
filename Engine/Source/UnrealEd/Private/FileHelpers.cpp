/*
 * Appends every loaded package that is dirty, valid, not transient and not compiled in, without
 * clearing the array first.
 */
#include "FileHelpers.h"

#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

void FEditorFileUtils::GetDirtyContentPackages(TArray<UPackage*>& OutDirtyPackages)
{
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		if (It->IsDirty() && IsValid(*It) && !It->HasAnyFlags(RF_Transient) && !It->HasAnyPackageFlags(PKG_CompiledIn))
		{
			OutDirtyPackages.Add(*It);
		}
	}
}
