#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"
#include "Materials/MaterialInterface.h"

class UMaterialExpressionComment;

/** The feature levels a material compiles for; the editor's highest is GMaxRHIFeatureLevel. */
namespace ERHIFeatureLevel
{
	enum Type : uint8
	{
		ES3_1 = 0,
		SM5 = 1,
		SM6 = 2,
		Num = 3,
	};
}
extern ERHIFeatureLevel::Type GMaxRHIFeatureLevel;

/** The engine's quality levels; the active one decides which resource a material uses. */
namespace EMaterialQualityLevel
{
	enum Type : uint8
	{
		Low = 0,
		High = 1,
		Medium = 2,
		Epic = 3,
		Num = 4,
	};
}

/** Cost figures of a compiled material, as the material editor shows them. */
struct FMaterialStatistics
{
	int32 NumVertexShaderInstructions = 0;
	int32 NumPixelShaderInstructions = 0;
	int32 NumSamplers = 0;
	int32 NumVertexTextureSamples = 0;
	int32 NumPixelTextureSamples = 0;
	int32 NumVirtualTextureSamples = 0;
};

/** What compiling a material for one feature level left: its errors and its statistics. */
class FMaterialResource
{
public:
	const TArray<FString>& GetCompileErrors() const { return CompileErrors; }
	const FMaterialStatistics& GetStatistics() const { return Statistics; }

	TArray<FString> CompileErrors;
	FMaterialStatistics Statistics;
};

/** The set of shading models a material uses: bit n stands for EMaterialShadingModel n. */
struct FMaterialShadingModelField
{
	DECLARE_STRUCT(FMaterialShadingModelField)

	int32 ShadingModelField = 0;

	void AddShadingModel(EMaterialShadingModel Model) { ShadingModelField |= (1 << (int32)Model); }
	bool IsValid() const { return ShadingModelField > 0 && ShadingModelField < (1 << MSM_NUM); }
	/** The lowest model in the set; MSM_MAX for an empty set. */
	EMaterialShadingModel GetFirstShadingModel() const;
	bool operator==(const FMaterialShadingModelField& Other) const { return ShadingModelField == Other.ShadingModelField; }
};

/** The expressions of a material and its comment boxes. */
struct FMaterialExpressionCollection
{
	DECLARE_STRUCT(FMaterialExpressionCollection)

	TArray<UMaterialExpression*> Expressions;
	TArray<UMaterialExpressionComment*> EditorComments;

	void AddExpression(UMaterialExpression* Expression);
	void RemoveExpression(UMaterialExpression* Expression);
	/**
	 * An expression the file nests in Owner but lists nowhere (a list edited by hand or merged
	 * badly) would be in no graph and never saved again: it goes back to the list its class says.
	 */
	void AddUnlistedExpressions(const UObject* Owner);
	bool operator==(const FMaterialExpressionCollection& Other) const { return Expressions == Other.Expressions && EditorComments == Other.EditorComments; }
};

/** A material asset: its settings, its expression graph and the root inputs the graph feeds. */
class UMaterial : public UMaterialInterface
{
	DECLARE_CLASS(UMaterial, UMaterialInterface)
public:
	UMaterial();
	virtual ~UMaterial();

	EMaterialDomain MaterialDomain = MD_Surface;
	EBlendMode BlendMode = BLEND_Opaque;
	EMaterialShadingModel ShadingModel = MSM_DefaultLit;
	FMaterialShadingModelField ShadingModels;
	bool TwoSided = false;
	float OpacityMaskClipValue = 0.3333f;
	bool bUseMaterialAttributes = false;
	bool bUsedWithSkeletalMesh = false;
	bool bUsedWithParticleSprites = false;
	bool bUsedWithStaticLighting = false;
	bool bUsedWithInstancedStaticMeshes = false;
	bool bTangentSpaceNormal = true;

	FExpressionInput BaseColor;
	FExpressionInput Metallic;
	FExpressionInput Specular;
	FExpressionInput Roughness;
	FExpressionInput Anisotropy;
	FExpressionInput EmissiveColor;
	FExpressionInput Opacity;
	FExpressionInput OpacityMask;
	FExpressionInput Normal;
	FExpressionInput Tangent;
	FExpressionInput WorldPositionOffset;
	FExpressionInput SubsurfaceColor;
	FExpressionInput AmbientOcclusion;
	FExpressionInput Refraction;
	FExpressionInput PixelDepthOffset;
	FExpressionInput Displacement;
	FExpressionInput FrontMaterial;
	FExpressionInput MaterialAttributes;

	FMaterialExpressionCollection ExpressionCollection;

	virtual UMaterial* GetBaseMaterial() override { return this; }

	/** The material's expressions in their order (comments are kept apart). */
	const TArray<UMaterialExpression*>& GetExpressions() const { return ExpressionCollection.Expressions; }
	/** The root input of Property; null for a property the material has no input for. */
	FExpressionInput* GetExpressionInputForProperty(EMaterialProperty Property);
	EBlendMode GetBlendMode() const { return BlendMode; }
	bool IsTwoSided() const { return TwoSided; }
	FMaterialShadingModelField GetShadingModels() const { return ShadingModels; }
	bool IsShadingModelFromMaterialExpression() const { return ShadingModel == MSM_FromMaterialExpression; }
	/** Sets the model and makes the set hold that model alone. */
	void SetShadingModel(EMaterialShadingModel Model);

	/** Compiles the graph anew: the errors and statistics of every feature level are replaced. */
	void ForceRecompileForRendering();
	/** The result of the last compile for a feature level; null before the first compile. */
	const FMaterialResource* GetMaterialResource(ERHIFeatureLevel::Type FeatureLevel, EMaterialQualityLevel::Type QualityLevel = EMaterialQualityLevel::Num) const;

	virtual void GetAllParameterNames(EMaterialParameterType Type, TArray<FName>& OutNames) override;
	virtual bool GetScalarParameterValue(FName Name, float& OutValue) const override;
	virtual bool GetVectorParameterValue(FName Name, FLinearColor& OutValue) const override;
	virtual bool GetTextureParameterValue(FName Name, UTexture*& OutValue) const override;
	virtual bool GetStaticSwitchParameterValue(FName Name, bool& OutValue) const override;
	/** The expression that declares a parameter of Type named Name, or null. */
	UMaterialExpression* FindParameterExpression(FName Name, EMaterialParameterType Type) const;

	/** Takes back unlisted expressions, and tells Warn of parameters whose names the tools would refuse side by side. */
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;

private:
	TUniquePtr<FMaterialResource> Resource;
};
