#pragma once

#include "CoreMinimal.h"
#include "IAssetTools.h"
#include "Modules/ModuleInterface.h"

/** The module "AssetTools". */
class FAssetToolsModule : public IModuleInterface
{
public:
	virtual void StartupModule() override;
	virtual void ShutdownModule() override;

	IAssetTools& Get() const;
	/** The module (loaded on first use). */
	static FAssetToolsModule& GetModule();
};
