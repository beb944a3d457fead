#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialInterface.h"

/** An instance of a material with its own parameter values over its parent's. */
class UMaterialInstance : public UMaterialInterface
{
	DECLARE_CLASS(UMaterialInstance, UMaterialInterface)
public:
	UMaterialInstance() = default;

	UMaterialInterface* Parent = nullptr;
	TArray<FScalarParameterValue> ScalarParameterValues;
	TArray<FVectorParameterValue> VectorParameterValues;
	TArray<FTextureParameterValue> TextureParameterValues;
	FStaticParameterSet StaticParameters;

	virtual UMaterial* GetBaseMaterial() override;
	virtual void GetAllParameterNames(EMaterialParameterType Type, TArray<FName>& OutNames) override;
	virtual bool GetScalarParameterValue(FName Name, float& OutValue) const override;
	virtual bool GetVectorParameterValue(FName Name, FLinearColor& OutValue) const override;
	virtual bool GetTextureParameterValue(FName Name, UTexture*& OutValue) const override;
	virtual bool GetStaticSwitchParameterValue(FName Name, bool& OutValue) const override;
	/** Whether the parent chain declares a global parameter of Type named Name. */
	bool DeclaresParameter(FName Name, EMaterialParameterType Type) const;
	/** A parent that leads back to this instance (a file that closes a loop of parents) is cleared. */
	virtual void PostLoad() override;
	/** Tells Warn of a parameter the file overrides more than once (the first override is the one used). */
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;
};

/** The editor-made material instance asset. */
class UMaterialInstanceConstant : public UMaterialInstance
{
	DECLARE_CLASS(UMaterialInstanceConstant, UMaterialInstance)
public:
	UMaterialInstanceConstant() = default;

	void SetParentEditorOnly(UMaterialInterface* NewParent) { Parent = NewParent; }
	void SetScalarParameterValueEditorOnly(const FMaterialParameterInfo& Info, float Value);
	void SetVectorParameterValueEditorOnly(const FMaterialParameterInfo& Info, const FLinearColor& Value);
	void SetTextureParameterValueEditorOnly(const FMaterialParameterInfo& Info, UTexture* Value);
	void SetStaticSwitchParameterValueEditorOnly(const FMaterialParameterInfo& Info, bool Value);
};
