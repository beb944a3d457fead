#pragma once

#include "CoreMinimal.h"
#include "Engine/Texture.h"
#include "Math/IntPoint.h"

/** A two-dimensional texture; only its imported size is kept. */
class UTexture2D : public UTexture
{
	DECLARE_CLASS(UTexture2D, UTexture)
public:
	UTexture2D() = default;

	/** Width and height of the imported source; recorded as the registry tag "Dimensions" ("WxH"). */
	FIntPoint ImportedSize = FIntPoint(0, 0);

	int32 GetSizeX() const { return ImportedSize.X; }
	int32 GetSizeY() const { return ImportedSize.Y; }

	virtual void GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const override;
};
