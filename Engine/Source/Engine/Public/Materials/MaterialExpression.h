#pragma once

#include "CoreMinimal.h"
#include "Materials/MaterialInterface.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

class UMaterial;
class UMaterialExpression;
class UMaterialFunction;
class FMaterialCompiler;

/** One input of an expression or a root input of a material: the expression that feeds it and which of its outputs. */
struct FExpressionInput
{
	DECLARE_STRUCT(FExpressionInput)

	UMaterialExpression* Expression = nullptr;
	int32 OutputIndex = 0;
	FName InputName;

	bool IsConnected() const { return Expression != nullptr; }
	void Connect(int32 InOutputIndex, UMaterialExpression* InExpression)
	{
		OutputIndex = InOutputIndex;
		Expression = InExpression;
	}
	bool operator==(const FExpressionInput& Other) const { return Expression == Other.Expression && OutputIndex == Other.OutputIndex && InputName == Other.InputName; }
};

/** One output of an expression; an unnamed output has the name None. */
struct FExpressionOutput
{
	DECLARE_STRUCT(FExpressionOutput)

	FName OutputName;

	FExpressionOutput() = default;
	explicit FExpressionOutput(FName InName)
		: OutputName(InName)
	{
	}
	bool operator==(const FExpressionOutput& Other) const { return OutputName == Other.OutputName; }
};

/** What an expression output carries, as the compiler checks it (bits, as the engine counts them). */
enum EMaterialValueType : uint32
{
	MCT_Unknown = 0,
	MCT_Float1 = 1,
	MCT_Float2 = 2,
	MCT_Float3 = 4,
	MCT_Float4 = 8,
	MCT_Texture2D = 16,
	MCT_StaticBool = 32,
	MCT_MaterialAttributes = 64,
};

namespace MaterialValueTypes
{
	/** "float", "float2", ... as compile messages name them. */
	FString Describe(uint32 Type);
	/** The type of N float components (1 to 4); MCT_Unknown otherwise. */
	uint32 FloatOfComponents(int32 Components);
	/** 1 to 4 for float types, 0 for the rest. */
	int32 ComponentCount(uint32 Type);
}

/**
 * A node of a material's (or material function's) expression graph. Its inputs are named members
 * the subclass lists; its outputs are the Outputs array. Compile checks the node for the material
 * compiler and answers the type of one output, or INDEX_NONE after reporting an error.
 */
class UMaterialExpression : public UObject
{
	DECLARE_CLASS(UMaterialExpression, UObject)
public:
	UMaterialExpression() = default;

	int32 MaterialExpressionEditorX = 0;
	int32 MaterialExpressionEditorY = 0;
	/** The material or function the expression belongs to. */
	UMaterial* Material = nullptr;
	UMaterialFunction* Function = nullptr;
	/** The node's comment bubble text. */
	FString Desc;
	bool bCollapsed = false;
	TArray<FExpressionOutput> Outputs;

	int32 CountInputs() const;
	/** The input at Index, or null when there is none. */
	FExpressionInput* GetInput(int32 Index);
	/** The input's name as the node shows it; None for an unnamed input. */
	FName GetInputName(int32 Index) const;
	virtual TArray<FExpressionOutput>& GetOutputs() { return Outputs; }
	/** The caption lines of the node; empty when the class has none of its own. */
	virtual void GetCaption(TArray<FString>& OutCaptions) const { (void)OutCaptions; }
	/** The parameter this node declares, if any (ParameterName and its kind). */
	virtual bool GetParameterDeclaration(FName& /*OutName*/, EMaterialParameterType& /*OutType*/) const { return false; }
	virtual int32 Compile(FMaterialCompiler& Compiler, int32 OutputIndex);
	/** Texture samples the node makes when compiled (each needs a sampler). */
	virtual int32 GetSamplerCount() const { return 0; }

protected:
	struct FInputSlot
	{
		FName Name;
		FExpressionInput* Input = nullptr;
	};
	/** The inputs in order; null slots leave a gap (an index with no input). */
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) { (void)OutInputs; }
	void SetOutputNames(std::initializer_list<const TCHAR*> Names);
};

/**
 * Checks a material's graph: each reachable output gets a type, and what cannot be typed is an
 * error message. Counts samplers and a crude instruction cost on the way.
 */
class FMaterialCompiler
{
public:
	/** Type of what Input carries; INDEX_NONE when it is not connected or failed (failures report). */
	int32 CompileInput(FExpressionInput& Input);
	/** Type of Input, or of the constant fallback (float) when it is not connected. */
	int32 CompileInputOrConstant(FExpressionInput& Input);
	/** Type of Input, which must be connected; reports "Missing <What> input" otherwise. */
	int32 CompileRequired(UMaterialExpression* Owner, FExpressionInput& Input, const TCHAR* What);
	/** Reports an error on Expression and answers INDEX_NONE. */
	int32 Errorf(const UMaterialExpression* Expression, const FString& Message);
	/** Result of arithmetic between two types, reporting a mismatch on Owner. */
	int32 Arithmetic(UMaterialExpression* Owner, int32 A, int32 B);

	TArray<FString> Errors;
	int32 Cost = 0;
	int32 Samplers = 0;
	int32 VirtualSamples = 0;
	/** The material functions whose bodies are being compiled around this compiler, outermost first. */
	TArray<const UMaterialFunction*> FunctionCallStack;

private:
	TMap<TPair<UMaterialExpression*, int32>, int32> Done;
	TArray<UMaterialExpression*> Stack;
	TSet<UMaterialExpression*> Counted;
};
