/*
 * Provides the reflection data and runtime behaviour of materials and material functions.
 * UMaterial holds one input per root property and a collection of expressions.
 * ForceRecompileForRendering compiles the connected root inputs on separate pixel and vertex
 * compilers. It checks each result type against the type its root expects and stores errors or
 * shader statistics in a fresh resource. Parameter queries scan the expressions in order for a
 * declaration of the given name and type. After text loading, expressions not yet listed are
 * added, and parameters that share a name across types or letter case are reported. Material
 * functions also drop any call that would make a function reach itself.
 */
#include "Materials/Material.h"

#include "Engine/Texture.h"
#include "Materials/MaterialExpressions.h"
#include "Materials/MaterialFunction.h"
#include "Misc/OutputDevice.h"
#include "Templates/Casts.h"
#include "UObject/ReferenceLoops.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

// The highest feature level is the default.
ERHIFeatureLevel::Type GMaxRHIFeatureLevel = ERHIFeatureLevel::SM6;

IMPLEMENT_STRUCT(FMaterialShadingModelField, TEXT("/Script/Engine"))
void FMaterialShadingModelField::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ShadingModelField"), &FMaterialShadingModelField::ShadingModelField);
}

EMaterialShadingModel FMaterialShadingModelField::GetFirstShadingModel() const
{
	// Returns the lowest set bit among the first 16 bits. For example, a field of 0b1100 gives
	// model 2, and an empty field gives MSM_MAX.
	for (int32 Bit = 0; Bit < 16; ++Bit)
	{
		if (ShadingModelField & (1 << Bit))
		{
			return (EMaterialShadingModel)Bit;
		}
	}
	return MSM_MAX;
}

IMPLEMENT_STRUCT(FMaterialExpressionCollection, TEXT("/Script/Engine"))
void FMaterialExpressionCollection::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Expressions"), &FMaterialExpressionCollection::Expressions);
	R.Property(TEXT("EditorComments"), &FMaterialExpressionCollection::EditorComments);
}

void FMaterialExpressionCollection::AddExpression(UMaterialExpression* Expression)
{
	// Comment expressions go to EditorComments and all other expressions go to Expressions.
	// AddUnique keeps either list free of repeats.
	if (UMaterialExpressionComment* Comment = Cast<UMaterialExpressionComment>(Expression))
	{
		EditorComments.AddUnique(Comment);
		return;
	}
	Expressions.AddUnique(Expression);
}

void FMaterialExpressionCollection::AddUnlistedExpressions(const UObject* Owner)
{
	TArray<UObject*> Nested;
	// The false argument limits the search to objects whose outer is Owner directly, not to deeper
	// nested objects.
	GetObjectsWithOuter(Owner, Nested, false);
	for (UObject* Object : Nested)
	{
		UMaterialExpression* Expression = Cast<UMaterialExpression>(Object);
		// Only expressions that are not garbage and are not already in either list are added.
		if (Expression && !Expression->IsGarbage() && !Expressions.Contains(Expression) && !EditorComments.Contains(Cast<UMaterialExpressionComment>(Expression)))
		{
			AddExpression(Expression);
		}
	}
}

void FMaterialExpressionCollection::RemoveExpression(UMaterialExpression* Expression)
{
	Expressions.Remove(Expression);
	// Removal is tried on both lists; for an expression that is not a comment, the cast yields
	// null.
	EditorComments.Remove((UMaterialExpressionComment*)Cast<UMaterialExpressionComment>(Expression));
}

IMPLEMENT_CLASS(UMaterial, TEXT("/Script/Engine"), CLASS_None)
void UMaterial::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("MaterialDomain"), &UMaterial::MaterialDomain, CPF_Edit | CPF_AssetRegistrySearchable);
	R.Property(TEXT("BlendMode"), &UMaterial::BlendMode, CPF_Edit | CPF_AssetRegistrySearchable);
	R.Property(TEXT("ShadingModel"), &UMaterial::ShadingModel, CPF_Edit | CPF_AssetRegistrySearchable);
	R.Property(TEXT("ShadingModels"), &UMaterial::ShadingModels, CPF_None);
	R.Property(TEXT("TwoSided"), &UMaterial::TwoSided, CPF_Edit);
	R.Property(TEXT("OpacityMaskClipValue"), &UMaterial::OpacityMaskClipValue, CPF_Edit);
	R.Property(TEXT("bUseMaterialAttributes"), &UMaterial::bUseMaterialAttributes, CPF_Edit);
	R.Property(TEXT("bUsedWithSkeletalMesh"), &UMaterial::bUsedWithSkeletalMesh, CPF_Edit);
	R.Property(TEXT("bUsedWithParticleSprites"), &UMaterial::bUsedWithParticleSprites, CPF_Edit);
	R.Property(TEXT("bUsedWithStaticLighting"), &UMaterial::bUsedWithStaticLighting, CPF_Edit);
	R.Property(TEXT("bUsedWithInstancedStaticMeshes"), &UMaterial::bUsedWithInstancedStaticMeshes, CPF_Edit);
	R.Property(TEXT("bTangentSpaceNormal"), &UMaterial::bTangentSpaceNormal, CPF_Edit);
	R.Property(TEXT("BaseColor"), &UMaterial::BaseColor, CPF_None);
	R.Property(TEXT("Metallic"), &UMaterial::Metallic, CPF_None);
	R.Property(TEXT("Specular"), &UMaterial::Specular, CPF_None);
	R.Property(TEXT("Roughness"), &UMaterial::Roughness, CPF_None);
	R.Property(TEXT("Anisotropy"), &UMaterial::Anisotropy, CPF_None);
	R.Property(TEXT("EmissiveColor"), &UMaterial::EmissiveColor, CPF_None);
	R.Property(TEXT("Opacity"), &UMaterial::Opacity, CPF_None);
	R.Property(TEXT("OpacityMask"), &UMaterial::OpacityMask, CPF_None);
	R.Property(TEXT("Normal"), &UMaterial::Normal, CPF_None);
	R.Property(TEXT("Tangent"), &UMaterial::Tangent, CPF_None);
	R.Property(TEXT("WorldPositionOffset"), &UMaterial::WorldPositionOffset, CPF_None);
	R.Property(TEXT("SubsurfaceColor"), &UMaterial::SubsurfaceColor, CPF_None);
	R.Property(TEXT("AmbientOcclusion"), &UMaterial::AmbientOcclusion, CPF_None);
	R.Property(TEXT("Refraction"), &UMaterial::Refraction, CPF_None);
	R.Property(TEXT("PixelDepthOffset"), &UMaterial::PixelDepthOffset, CPF_None);
	R.Property(TEXT("Displacement"), &UMaterial::Displacement, CPF_None);
	R.Property(TEXT("FrontMaterial"), &UMaterial::FrontMaterial, CPF_None);
	R.Property(TEXT("MaterialAttributes"), &UMaterial::MaterialAttributes, CPF_None);
	R.Property(TEXT("ExpressionCollection"), &UMaterial::ExpressionCollection, CPF_None);
}

UMaterial::UMaterial()
{
	// A new material starts with the DefaultLit shading model.
	ShadingModels.AddShadingModel(MSM_DefaultLit);
}

UMaterial::~UMaterial() = default;

FExpressionInput* UMaterial::GetExpressionInputForProperty(EMaterialProperty Property)
{
	switch (Property)
	{
	case MP_BaseColor: return &BaseColor;
	case MP_Metallic: return &Metallic;
	case MP_Specular: return &Specular;
	case MP_Roughness: return &Roughness;
	case MP_Anisotropy: return &Anisotropy;
	case MP_EmissiveColor: return &EmissiveColor;
	case MP_Opacity: return &Opacity;
	case MP_OpacityMask: return &OpacityMask;
	case MP_Normal: return &Normal;
	case MP_Tangent: return &Tangent;
	case MP_WorldPositionOffset: return &WorldPositionOffset;
	case MP_SubsurfaceColor: return &SubsurfaceColor;
	case MP_AmbientOcclusion: return &AmbientOcclusion;
	case MP_Refraction: return &Refraction;
	case MP_PixelDepthOffset: return &PixelDepthOffset;
	case MP_Displacement: return &Displacement;
	case MP_FrontMaterial: return &FrontMaterial;
	case MP_MaterialAttributes: return &MaterialAttributes;
	// Any property without a member here gives null.
	default: return nullptr;
	}
}

void UMaterial::SetShadingModel(EMaterialShadingModel Model)
{
	ShadingModel = Model;
	// The field is rebuilt from empty, so only Model remains set in it.
	ShadingModels = FMaterialShadingModelField();
	ShadingModels.AddShadingModel(Model);
}

namespace
{
	/** A root input, its name in messages and the type it takes (0: any). */
	struct FRootInput
	{
		EMaterialProperty Property;
		const TCHAR* Name;
		uint32 Expected;
	};

	// The table order is the order of compiling. WorldPositionOffset is left out here because it
	// is compiled on the vertex compiler.
	const FRootInput PixelInputs[] = {
		{MP_BaseColor, TEXT("BaseColor"), MCT_Float3},
		{MP_Metallic, TEXT("Metallic"), MCT_Float1},
		{MP_Specular, TEXT("Specular"), MCT_Float1},
		{MP_Roughness, TEXT("Roughness"), MCT_Float1},
		{MP_Anisotropy, TEXT("Anisotropy"), MCT_Float1},
		{MP_EmissiveColor, TEXT("EmissiveColor"), MCT_Float3},
		{MP_Opacity, TEXT("Opacity"), MCT_Float1},
		{MP_OpacityMask, TEXT("OpacityMask"), MCT_Float1},
		{MP_Normal, TEXT("Normal"), MCT_Float3},
		{MP_Tangent, TEXT("Tangent"), MCT_Float3},
		{MP_SubsurfaceColor, TEXT("SubsurfaceColor"), MCT_Float3},
		{MP_AmbientOcclusion, TEXT("AmbientOcclusion"), MCT_Float1},
		{MP_Refraction, TEXT("Refraction"), MCT_Float1},
		{MP_PixelDepthOffset, TEXT("PixelDepthOffset"), MCT_Float1},
		{MP_Displacement, TEXT("Displacement"), MCT_Float1},
		{MP_FrontMaterial, TEXT("FrontMaterial"), 0},
		{MP_MaterialAttributes, TEXT("MaterialAttributes"), MCT_MaterialAttributes},
	};

	// These base counts are added to each stage's compiled cost to give the reported instruction
	// counts.
	constexpr int32 PixelBaseInstructions = 24;
	constexpr int32 VertexBaseInstructions = 16;

	/** A value reaches a root input when it is one float (spread), at least as wide, or exactly the type. */
	bool FitsRootInput(int32 Actual, uint32 Expected)
	{
		// An Expected of 0 accepts any type. Otherwise the component counts decide: Float1 into
		// Float3 fits because it is spread, Float4 into Float3 fits because it is wider, Float2
		// into Float3 does not, and any type with no component count fails.
		if (Expected == 0 || (uint32)Actual == Expected)
		{
			return true;
		}
		const int32 Have = MaterialValueTypes::ComponentCount((uint32)Actual);
		const int32 Need = MaterialValueTypes::ComponentCount(Expected);
		return Have > 0 && Need > 0 && (Have == 1 || Have >= Need);
	}

	void CompileRootInput(FMaterialCompiler& Compiler, FExpressionInput& Input, const TCHAR* Name, uint32 Expected)
	{
		// An unconnected input adds no cost, no samplers and no errors.
		if (!Input.IsConnected())
		{
			return;
		}
		const int32 Type = Compiler.CompileInput(Input);
		// A result of INDEX_NONE gets no cast message from this check.
		if (Type != INDEX_NONE && !FitsRootInput(Type, Expected))
		{
			Compiler.Errors.AddUnique(FString::Printf(TEXT("(Input %s) Cannot cast from %s to %s."), Name, *MaterialValueTypes::Describe((uint32)Type),
				*MaterialValueTypes::Describe(Expected)));
		}
	}
}

void UMaterial::ForceRecompileForRendering()
{
	FMaterialCompiler Pixel;
	for (const FRootInput& Root : PixelInputs)
	{
		// Every property in PixelInputs has a case in GetExpressionInputForProperty, so the
		// returned pointer is never null here.
		CompileRootInput(Pixel, *GetExpressionInputForProperty(Root.Property), Root.Name, Root.Expected);
	}
	// A separate compiler keeps the vertex stage's cost and samplers apart from the pixel stage's.
	FMaterialCompiler Vertex;
	CompileRootInput(Vertex, WorldPositionOffset, TEXT("WorldPositionOffset"), MCT_Float3);

	// Each call replaces the previous resource, so errors and statistics from an earlier compile
	// do not carry over.
	Resource = MakeUnique<FMaterialResource>();
	Resource->CompileErrors = Pixel.Errors;
	for (const FString& Error : Vertex.Errors)
	{
		// AddUnique merges the errors, so a message raised on both stages appears only once.
		Resource->CompileErrors.AddUnique(Error);
	}
	if (Resource->CompileErrors.Num() > 0)
	{
		// A material that does not compile has no shaders to measure.
		return;
	}
	FMaterialStatistics& Stats = Resource->Statistics;
	// For example, a pixel cost of 10 is reported as 34 instructions.
	Stats.NumPixelShaderInstructions = PixelBaseInstructions + Pixel.Cost;
	Stats.NumVertexShaderInstructions = VertexBaseInstructions + Vertex.Cost;
	Stats.NumPixelTextureSamples = Pixel.Samplers;
	Stats.NumVertexTextureSamples = Vertex.Samplers;
	Stats.NumSamplers = Pixel.Samplers + Vertex.Samplers;
	Stats.NumVirtualTextureSamples = Pixel.VirtualSamples + Vertex.VirtualSamples;
}

const FMaterialResource* UMaterial::GetMaterialResource(ERHIFeatureLevel::Type FeatureLevel, EMaterialQualityLevel::Type QualityLevel) const
{
	(void)QualityLevel;
	// QualityLevel is ignored. Every feature level below Num gets the same resource, which is null
	// until the first compile.
	return FeatureLevel < ERHIFeatureLevel::Num ? Resource.Get() : nullptr;
}

UMaterialExpression* UMaterial::FindParameterExpression(FName Name, EMaterialParameterType Type) const
{
	// Returns the first expression, in collection order, that declares this name with this type.
	for (UMaterialExpression* Expression : GetExpressions())
	{
		FName Declared;
		EMaterialParameterType DeclaredType;
		if (Expression && Expression->GetParameterDeclaration(Declared, DeclaredType) && DeclaredType == Type && Declared == Name)
		{
			return Expression;
		}
	}
	return nullptr;
}

namespace
{
	const TCHAR* ParameterTypeWord(EMaterialParameterType Type)
	{
		switch (Type)
		{
		case EMaterialParameterType::Scalar:
			return TEXT("scalar");
		case EMaterialParameterType::Vector:
			return TEXT("vector");
		case EMaterialParameterType::Texture:
			return TEXT("texture");
		// The default case covers StaticSwitch and any other type.
		default:
			return TEXT("static switch");
		}
	}
}

void UMaterial::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	// Unlisted expressions are added first, so the check below also sees them.
	ExpressionCollection.AddUnlistedExpressions(this);
	// One name (letter case aside) is one parameter to the engine: two types of it, or two spellings, are what the tools refuse to make.
	TMap<FName, TPair<FString, EMaterialParameterType>> FirstOfName;
	// Told holds message texts already written, so each distinct pair of parameters is logged
	// once.
	TSet<FString> Told;
	for (const UMaterialExpression* Expression : GetExpressions())
	{
		FName Declared;
		EMaterialParameterType Type;
		if (!Expression || !Expression->GetParameterDeclaration(Declared, Type))
		{
			continue;
		}
		const FString Spelling = Declared.ToString();
		// FName comparison ignores letter case, so MyParam and myparam share one entry here. This
		// is why a difference in spelling can be detected.
		const TPair<FString, EMaterialParameterType>* First = FirstOfName.Find(Declared);
		if (First == nullptr)
		{
			FirstOfName.Add(Declared, TPair<FString, EMaterialParameterType>(Spelling, Type));
			continue;
		}
		// Each later declaration is compared only with the first one of that name, never with the
		// others.
		const bool bOtherType = First->Value != Type;
		const bool bOtherSpelling = !First->Key.Equals(Spelling, ESearchCase::CaseSensitive);
		const FString Pair = FString::Printf(TEXT("the %s parameter %s and the %s parameter %s"), ParameterTypeWord(First->Value), *First->Key, ParameterTypeWord(Type), *Spelling);
		if ((bOtherType || bOtherSpelling) && !Told.Contains(Pair))
		{
			Told.Add(Pair);
			Warn->Logf(ELogVerbosity::Display, TEXT("%s: %s share one name%s; the tools refuse to make such a pair"), *GetPathName(), *Pair,
				bOtherSpelling ? TEXT(", letter case aside") : TEXT(""));
		}
	}
}

void UMaterial::GetAllParameterNames(EMaterialParameterType Type, TArray<FName>& OutNames)
{
	for (UMaterialExpression* Expression : GetExpressions())
	{
		FName Declared;
		EMaterialParameterType DeclaredType;
		if (Expression && Expression->GetParameterDeclaration(Declared, DeclaredType) && DeclaredType == Type)
		{
			// OutNames is not cleared, so the names are appended to whatever it already holds.
			// AddUnique skips any name already present.
			OutNames.AddUnique(Declared);
		}
	}
}

bool UMaterial::GetScalarParameterValue(FName Name, float& OutValue) const
{
	const UMaterialExpressionScalarParameter* Found = Cast<UMaterialExpressionScalarParameter>(FindParameterExpression(Name, EMaterialParameterType::Scalar));
	// The comma expression writes OutValue only when a parameter is found; otherwise OutValue
	// keeps its old value and the result is false.
	return Found && (OutValue = Found->DefaultValue, true);
}

bool UMaterial::GetVectorParameterValue(FName Name, FLinearColor& OutValue) const
{
	const UMaterialExpressionVectorParameter* Found = Cast<UMaterialExpressionVectorParameter>(FindParameterExpression(Name, EMaterialParameterType::Vector));
	return Found && (OutValue = Found->DefaultValue, true);
}

bool UMaterial::GetTextureParameterValue(FName Name, UTexture*& OutValue) const
{
	const UMaterialExpressionTextureBase* Found = Cast<UMaterialExpressionTextureBase>(FindParameterExpression(Name, EMaterialParameterType::Texture));
	return Found && (OutValue = Found->Texture, true);
}

bool UMaterial::GetStaticSwitchParameterValue(FName Name, bool& OutValue) const
{
	const UMaterialExpressionStaticBoolParameter* Found = Cast<UMaterialExpressionStaticBoolParameter>(FindParameterExpression(Name, EMaterialParameterType::StaticSwitch));
	return Found && (OutValue = Found->DefaultValue, true);
}

// Functions.

IMPLEMENT_ENUM(EFunctionInputType, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("FunctionInput_Scalar"), 0}, {TEXT("FunctionInput_Vector2"), 1},
	{TEXT("FunctionInput_Vector3"), 2}, {TEXT("FunctionInput_Vector4"), 3}, {TEXT("FunctionInput_Texture2D"), 4}, {TEXT("FunctionInput_TextureCube"), 5},
	{TEXT("FunctionInput_Texture2DArray"), 6}, {TEXT("FunctionInput_VolumeTexture"), 7}, {TEXT("FunctionInput_StaticBool"), 8},
	{TEXT("FunctionInput_MaterialAttributes"), 9}, {TEXT("FunctionInput_MAX"), 10}})

IMPLEMENT_STRUCT(FFunctionExpressionInput, TEXT("/Script/Engine"))
void FFunctionExpressionInput::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ExpressionInput"), &FFunctionExpressionInput::ExpressionInput);
	R.Property(TEXT("Input"), &FFunctionExpressionInput::Input);
}

IMPLEMENT_STRUCT(FFunctionExpressionOutput, TEXT("/Script/Engine"))
void FFunctionExpressionOutput::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ExpressionOutput"), &FFunctionExpressionOutput::ExpressionOutput);
	R.Property(TEXT("Output"), &FFunctionExpressionOutput::Output);
}

IMPLEMENT_CLASS(UMaterialFunction, TEXT("/Script/Engine"), CLASS_None)
void UMaterialFunction::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Description"), &UMaterialFunction::Description, CPF_Edit | CPF_AssetRegistrySearchable);
	R.Property(TEXT("bExposeToLibrary"), &UMaterialFunction::bExposeToLibrary, CPF_Edit);
	R.Property(TEXT("ExpressionCollection"), &UMaterialFunction::ExpressionCollection, CPF_None);
}

namespace
{
	/** The functions the calls of Function's graph name. */
	void AddCalledFunctions(const UObject* Function, TArray<const UObject*>& OutCalled)
	{
		// Lists the target of every call in Function's graph, so that FindPath can walk from
		// function to function.
		for (const UMaterialExpression* Expression : static_cast<const UMaterialFunction*>(Function)->GetExpressions())
		{
			if (const UMaterialExpressionMaterialFunctionCall* Call = Cast<UMaterialExpressionMaterialFunctionCall>(Expression))
			{
				OutCalled.Add(Call->MaterialFunction);
			}
		}
	}
}

void UMaterialFunction::PostLoad()
{
	Super::PostLoad();
	for (UMaterialExpression* Expression : GetExpressions())
	{
		UMaterialExpressionMaterialFunctionCall* Call = Cast<UMaterialExpressionMaterialFunctionCall>(Expression);
		TArray<const UObject*> Loop;
		// A path from the called function back to this one means this call closes a loop of calls.
		if (Call && ReferenceLoops::FindPath(Call->MaterialFunction, this, &AddCalledFunctions, Loop))
		{
			// This function is put at the front, so the reported loop reads from this function,
			// through the call, and back.
			Loop.Insert(this, 0);
			ReferenceLoops::ReportClearedAtLoad(Call, TEXT("function"), Call->MaterialFunction, Loop);
			// Clearing the call breaks the loop, so later walks over the call graph end.
			Call->MaterialFunction = nullptr;
		}
	}
}

void UMaterialFunction::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	// Expressions whose outer is this function but that were not listed in the text are added.
	ExpressionCollection.AddUnlistedExpressions(this);
}

void UMaterialFunction::GetInputsAndOutputs(TArray<FFunctionExpressionInput>& OutInputs, TArray<FFunctionExpressionOutput>& OutOutputs) const
{
	for (UMaterialExpression* Expression : GetExpressions())
	{
		if (UMaterialExpressionFunctionInput* Input = Cast<UMaterialExpressionFunctionInput>(Expression))
		{
			FFunctionExpressionInput& Entry = OutInputs.AddDefaulted_GetRef();
			Entry.ExpressionInput = Input;
			Entry.Input.InputName = Input->InputName;
		}
		else if (UMaterialExpressionFunctionOutput* Output = Cast<UMaterialExpressionFunctionOutput>(Expression))
		{
			FFunctionExpressionOutput& Entry = OutOutputs.AddDefaulted_GetRef();
			Entry.ExpressionOutput = Output;
			Entry.Output.OutputName = Output->OutputName;
		}
	}
	// A stable sort keeps graph order among entries that have equal SortPriority.
	OutInputs.StableSort([](const FFunctionExpressionInput& A, const FFunctionExpressionInput& B) { return A.ExpressionInput->SortPriority < B.ExpressionInput->SortPriority; });
	OutOutputs.StableSort([](const FFunctionExpressionOutput& A, const FFunctionExpressionOutput& B) { return A.ExpressionOutput->SortPriority < B.ExpressionOutput->SortPriority; });
}
