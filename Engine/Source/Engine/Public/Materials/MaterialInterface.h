#pragma once

#include "CoreMinimal.h"
#include "Math/Color.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

class UMaterial;
class UTexture;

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

/** How a material's colour meets what lies behind it. */
enum EBlendMode : uint8
{
	BLEND_Opaque = 0,
	BLEND_Masked = 1,
	BLEND_Translucent = 2,
	BLEND_Additive = 3,
	BLEND_Modulate = 4,
	BLEND_AlphaComposite = 5,
	BLEND_AlphaHoldout = 6,
	BLEND_TranslucentColoredTransmittance = 7,
	BLEND_MAX = 8,
};
DECLARE_ENUM(EBlendMode)

/** The lighting model; MSM_Strata is hidden, MSM_NUM counts the real models. */
enum EMaterialShadingModel : uint8
{
	MSM_Unlit = 0,
	MSM_DefaultLit = 1,
	MSM_Subsurface = 2,
	MSM_PreintegratedSkin = 3,
	MSM_ClearCoat = 4,
	MSM_SubsurfaceProfile = 5,
	MSM_TwoSidedFoliage = 6,
	MSM_Hair = 7,
	MSM_Cloth = 8,
	MSM_Eye = 9,
	MSM_SingleLayerWater = 10,
	MSM_ThinTranslucent = 11,
	MSM_Strata = 12,
	MSM_NUM = 13,
	MSM_FromMaterialExpression = 14,
	MSM_MAX = 15,
};
DECLARE_ENUM(EMaterialShadingModel)

/** The material's root inputs and outputs, in the engine's numbering. */
enum EMaterialProperty : int32
{
	MP_EmissiveColor = 0,
	MP_Opacity = 1,
	MP_OpacityMask = 2,
	MP_DiffuseColor = 3,
	MP_SpecularColor = 4,
	MP_BaseColor = 5,
	MP_Metallic = 6,
	MP_Specular = 7,
	MP_Roughness = 8,
	MP_Anisotropy = 9,
	MP_Normal = 10,
	MP_Tangent = 11,
	MP_WorldPositionOffset = 12,
	MP_WorldDisplacement_DEPRECATED = 13,
	MP_TessellationMultiplier_DEPRECATED = 14,
	MP_SubsurfaceColor = 15,
	MP_CustomData0 = 16,
	MP_CustomData1 = 17,
	MP_AmbientOcclusion = 18,
	MP_Refraction = 19,
	MP_PixelDepthOffset = 28,
	MP_ShadingModel = 29,
	MP_FrontMaterial = 30,
	MP_SurfaceThickness = 31,
	MP_Displacement = 32,
	MP_MaterialAttributes = 33,
	MP_MAX = 34,
};

/** Which layer a parameter belongs to; the tools read and write global parameters only. */
enum EMaterialParameterAssociation : uint8
{
	LayerParameter = 0,
	BlendParameter = 1,
	GlobalParameter = 2,
};
DECLARE_ENUM(EMaterialParameterAssociation)

/** Names a parameter: its name, its association and, for layers, the layer index. */
struct FMaterialParameterInfo
{
	DECLARE_STRUCT(FMaterialParameterInfo)

	FName Name;
	EMaterialParameterAssociation Association = GlobalParameter;
	int32 Index = INDEX_NONE;

	FMaterialParameterInfo() = default;
	explicit FMaterialParameterInfo(FName InName, EMaterialParameterAssociation InAssociation = GlobalParameter, int32 InIndex = INDEX_NONE)
		: Name(InName)
		, Association(InAssociation)
		, Index(InIndex)
	{
	}
	bool operator==(const FMaterialParameterInfo& Other) const { return Name == Other.Name && Association == Other.Association && Index == Other.Index; }
};

struct FScalarParameterValue
{
	DECLARE_STRUCT(FScalarParameterValue)
	FMaterialParameterInfo ParameterInfo;
	float ParameterValue = 0.0f;
	bool operator==(const FScalarParameterValue& Other) const { return ParameterInfo == Other.ParameterInfo && ParameterValue == Other.ParameterValue; }
};

struct FVectorParameterValue
{
	DECLARE_STRUCT(FVectorParameterValue)
	FMaterialParameterInfo ParameterInfo;
	FLinearColor ParameterValue = FLinearColor(0, 0, 0, 0);
	bool operator==(const FVectorParameterValue& Other) const { return ParameterInfo == Other.ParameterInfo && ParameterValue == Other.ParameterValue; }
};

struct FTextureParameterValue
{
	DECLARE_STRUCT(FTextureParameterValue)
	FMaterialParameterInfo ParameterInfo;
	UTexture* ParameterValue = nullptr;
	bool operator==(const FTextureParameterValue& Other) const { return ParameterInfo == Other.ParameterInfo && ParameterValue == Other.ParameterValue; }
};

/** A static switch of an instance; bOverride says whether the instance sets it or inherits it. */
struct FStaticSwitchParameter
{
	DECLARE_STRUCT(FStaticSwitchParameter)
	FMaterialParameterInfo ParameterInfo;
	bool Value = false;
	bool bOverride = false;
	bool operator==(const FStaticSwitchParameter& Other) const { return ParameterInfo == Other.ParameterInfo && Value == Other.Value && bOverride == Other.bOverride; }
};

struct FStaticParameterSet
{
	DECLARE_STRUCT(FStaticParameterSet)
	TArray<FStaticSwitchParameter> StaticSwitchParameters;
	bool operator==(const FStaticParameterSet& Other) const { return StaticSwitchParameters == Other.StaticSwitchParameters; }
};

/** The kinds of parameter a material can declare. */
enum class EMaterialParameterType : uint8
{
	Scalar,
	Vector,
	Texture,
	StaticSwitch,
};

/** Something a mesh slot or a post-process blendable can use: a material or an instance of one. */
class UMaterialInterface : public UObject
{
	DECLARE_CLASS(UMaterialInterface, UObject)
public:
	UMaterialInterface() = default;

	/** The material at the root of the parent chain; null when the chain ends without one. */
	virtual UMaterial* GetBaseMaterial() { return nullptr; }

	/** The parameters of Type the material (chain) declares, in declaration order, each name once. */
	virtual void GetAllParameterNames(EMaterialParameterType Type, TArray<FName>& OutNames);
	/** The value the material (chain) gives a global parameter; false when nothing declares it. */
	virtual bool GetScalarParameterValue(FName /*Name*/, float& /*OutValue*/) const { return false; }
	virtual bool GetVectorParameterValue(FName /*Name*/, FLinearColor& /*OutValue*/) const { return false; }
	virtual bool GetTextureParameterValue(FName /*Name*/, UTexture*& /*OutValue*/) const { return false; }
	virtual bool GetStaticSwitchParameterValue(FName /*Name*/, bool& /*OutValue*/) const { return false; }
};
