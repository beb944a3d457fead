#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

class UMaterial;

/** Where a material is used (the engine's values). */
enum EMaterialDomain : uint8
{
	MD_Surface = 0,
	MD_DeferredDecal = 1,
	MD_LightFunction = 2,
	MD_Volume = 3,
	MD_PostProcess = 4,
	MD_UI = 5,
	MD_RuntimeVirtualTexture = 6,
	MD_MAX = 7,
};
DECLARE_ENUM(EMaterialDomain)

/** Something a mesh slot or a post-process blendable can use: a material or an instance of one. */
class UMaterialInterface : public UObject
{
	DECLARE_CLASS(UMaterialInterface, UObject)
public:
	UMaterialInterface() = default;

	/** The material at the root of the parent chain; null when the chain ends without one. */
	virtual UMaterial* GetBaseMaterial() { return nullptr; }
};

/** A material asset; only what slot assignment and blendables read of it. */
class UMaterial : public UMaterialInterface
{
	DECLARE_CLASS(UMaterial, UMaterialInterface)
public:
	UMaterial() = default;

	EMaterialDomain MaterialDomain = MD_Surface;

	virtual UMaterial* GetBaseMaterial() override { return this; }
};

/** An instance of a material with its own parameter values (the parameters are not modelled here). */
class UMaterialInstance : public UMaterialInterface
{
	DECLARE_CLASS(UMaterialInstance, UMaterialInterface)
public:
	UMaterialInstance() = default;

	UMaterialInterface* Parent = nullptr;

	virtual UMaterial* GetBaseMaterial() override;
};

/** The editor-made material instance asset. */
class UMaterialInstanceConstant : public UMaterialInstance
{
	DECLARE_CLASS(UMaterialInstanceConstant, UMaterialInstance)
public:
	UMaterialInstanceConstant() = default;
};
