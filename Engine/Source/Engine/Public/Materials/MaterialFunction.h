#pragma once

#include "CoreMinimal.h"
#include "Materials/Material.h"

class UMaterialExpressionFunctionInput;
class UMaterialExpressionFunctionOutput;

/** The type a function input takes. */
enum EFunctionInputType : uint8
{
	FunctionInput_Scalar = 0,
	FunctionInput_Vector2 = 1,
	FunctionInput_Vector3 = 2,
	FunctionInput_Vector4 = 3,
	FunctionInput_Texture2D = 4,
	FunctionInput_TextureCube = 5,
	FunctionInput_Texture2DArray = 6,
	FunctionInput_VolumeTexture = 7,
	FunctionInput_StaticBool = 8,
	FunctionInput_MaterialAttributes = 9,
	FunctionInput_MAX = 10,
};
DECLARE_ENUM(EFunctionInputType)

/** One input of a function as a call node shows it: the function's input expression and the call's pin. */
struct FFunctionExpressionInput
{
	DECLARE_STRUCT(FFunctionExpressionInput)

	UMaterialExpressionFunctionInput* ExpressionInput = nullptr;
	FExpressionInput Input;
	bool operator==(const FFunctionExpressionInput& Other) const { return ExpressionInput == Other.ExpressionInput && Input == Other.Input; }
};

struct FFunctionExpressionOutput
{
	DECLARE_STRUCT(FFunctionExpressionOutput)

	UMaterialExpressionFunctionOutput* ExpressionOutput = nullptr;
	FExpressionOutput Output;
	bool operator==(const FFunctionExpressionOutput& Other) const { return ExpressionOutput == Other.ExpressionOutput && Output == Other.Output; }
};

/** A reusable piece of material graph with named inputs and outputs, called from materials. */
class UMaterialFunction : public UObject
{
	DECLARE_CLASS(UMaterialFunction, UObject)
public:
	UMaterialFunction() = default;

	FString Description;
	bool bExposeToLibrary = false;
	FMaterialExpressionCollection ExpressionCollection;

	const TArray<UMaterialExpression*>& GetExpressions() const { return ExpressionCollection.Expressions; }
	/** A call that leads back to this function (a file that closes a loop of calls) loses its function. */
	virtual void PostLoad() override;
	/** Takes back expressions the file nests in the function but lists nowhere. */
	virtual void PostLoadPackageText(FOutputDevice* Warn) override;
	/** The function's input and output expressions, each list by sort priority, then graph order. */
	void GetInputsAndOutputs(TArray<FFunctionExpressionInput>& OutInputs, TArray<FFunctionExpressionOutput>& OutOutputs) const;
};
