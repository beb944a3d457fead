#pragma once

#include "CoreMinimal.h"
#include "Subsystems/AssetEditorSubsystem.h"

class UMaterialInterface;

/**
 * The material editor as other code sees it. The editor works on a copy of the material until the
 * user applies it; GetMaterialInterface gives that copy. Its editor name is "MaterialEditor".
 */
class IMaterialEditor : public IAssetEditorInstance
{
public:
	virtual UMaterialInterface* GetMaterialInterface() const = 0;
	/** Takes a change made to the edited material's graph from outside into the editor. */
	virtual void UpdateMaterialAfterGraphChange() = 0;
	/** Tells the editor its material changed under it (panels and details refresh). */
	virtual void NotifyExternalMaterialChange() = 0;
	virtual void ForceRefreshExpressionPreviews() = 0;
};
