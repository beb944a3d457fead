/*
 * Defines the base material graph node and the compiler that checks types by walking node inputs.
 * Each node lists its input slots through ListInputs and reports the value type of one output from
 * Compile, calling back into the compiler for each upstream wire. Types are MCT_ codes, and
 * INDEX_NONE marks failure. FMaterialCompiler::CompileInput caches results per node output, keeps
 * a stack of nodes in progress to catch loops, and counts cost and samplers once per node. Errorf
 * collects messages without duplicates and returns INDEX_NONE, so a failure travels back up as an
 * ordinary return value.
 */
#include "Materials/MaterialExpression.h"

#include "Engine/Texture.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressions.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

IMPLEMENT_STRUCT(FExpressionInput, TEXT("/Script/Engine"))
void FExpressionInput::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Expression"), &FExpressionInput::Expression);
	R.Property(TEXT("OutputIndex"), &FExpressionInput::OutputIndex);
	R.Property(TEXT("InputName"), &FExpressionInput::InputName);
}

IMPLEMENT_STRUCT(FExpressionOutput, TEXT("/Script/Engine"))
void FExpressionOutput::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("OutputName"), &FExpressionOutput::OutputName);
}

namespace MaterialValueTypes
{
	// Gives a readable name for error text; any code not listed reads as "unknown".
	FString Describe(uint32 Type)
	{
		switch (Type)
		{
		case MCT_Float1: return TEXT("float");
		case MCT_Float2: return TEXT("float2");
		case MCT_Float3: return TEXT("float3");
		case MCT_Float4: return TEXT("float4");
		case MCT_Texture2D: return TEXT("texture2D");
		case MCT_StaticBool: return TEXT("bool");
		case MCT_MaterialAttributes: return TEXT("MaterialAttributes");
		default: return TEXT("unknown");
		}
	}

	// Counts outside 1 to 4 give MCT_Unknown.
	uint32 FloatOfComponents(int32 Components)
	{
		switch (Components)
		{
		case 1: return MCT_Float1;
		case 2: return MCT_Float2;
		case 3: return MCT_Float3;
		case 4: return MCT_Float4;
		default: return MCT_Unknown;
		}
	}

	// Every non-float type gives 0, which callers use as the test for "not numeric".
	int32 ComponentCount(uint32 Type)
	{
		switch (Type)
		{
		case MCT_Float1: return 1;
		case MCT_Float2: return 2;
		case MCT_Float3: return 3;
		case MCT_Float4: return 4;
		default: return 0;
		}
	}
}

IMPLEMENT_CLASS(UMaterialExpression, TEXT("/Script/Engine"), CLASS_Abstract)
void UMaterialExpression::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("MaterialExpressionEditorX"), &UMaterialExpression::MaterialExpressionEditorX, CPF_None);
	R.Property(TEXT("MaterialExpressionEditorY"), &UMaterialExpression::MaterialExpressionEditorY, CPF_None);
	R.Property(TEXT("Material"), &UMaterialExpression::Material, CPF_None);
	R.Property(TEXT("Function"), &UMaterialExpression::Function, CPF_None);
	R.Property(TEXT("Desc"), &UMaterialExpression::Desc, CPF_Edit);
	R.Property(TEXT("bCollapsed"), &UMaterialExpression::bCollapsed, CPF_None);
	// Outputs is marked transient; constructors fill it through SetOutputNames.
	R.Property(TEXT("Outputs"), &UMaterialExpression::Outputs, CPF_Transient);
}

int32 UMaterialExpression::CountInputs() const
{
	// The slot list is rebuilt on every call, and its slots point into this node's own members.
	// ListInputs is non-const, which is why the const_cast is needed.
	TArray<FInputSlot> Slots;
	const_cast<UMaterialExpression*>(this)->ListInputs(Slots);
	return Slots.Num();
}

FExpressionInput* UMaterialExpression::GetInput(int32 Index)
{
	TArray<FInputSlot> Slots;
	ListInputs(Slots);
	// An index past the end gives nullptr.
	return Slots.IsValidIndex(Index) ? Slots[Index].Input : nullptr;
}

FName UMaterialExpression::GetInputName(int32 Index) const
{
	TArray<FInputSlot> Slots;
	const_cast<UMaterialExpression*>(this)->ListInputs(Slots);
	return Slots.IsValidIndex(Index) ? Slots[Index].Name : FName();
}

int32 UMaterialExpression::Compile(FMaterialCompiler& Compiler, int32 OutputIndex)
{
	(void)OutputIndex;
	// Nodes that produce no value keep this default, which records an error and returns
	// INDEX_NONE.
	return Compiler.Errorf(this, TEXT("Expression cannot be compiled"));
}

void UMaterialExpression::SetOutputNames(std::initializer_list<const TCHAR*> Names)
{
	// Any earlier outputs are replaced. A null or empty name gives an unnamed FName(), as used for
	// the single main output of most nodes.
	Outputs.Reset();
	for (const TCHAR* Name : Names)
	{
		Outputs.Add(FExpressionOutput(Name && *Name ? FName(Name) : FName()));
	}
}

// The compiler.

int32 FMaterialCompiler::CompileInput(FExpressionInput& Input)
{
	UMaterialExpression* Expression = Input.Expression;
	if (!Expression)
	{
		// An unwired input records no error here; callers that need a wire use CompileRequired.
		return INDEX_NONE;
	}
	// Results are cached per node and output index because one node's outputs can differ in type,
	// such as a texture sample's RGB (float3) and R (float1).
	const TPair<UMaterialExpression*, int32> Key(Expression, Input.OutputIndex);
	// The cache is checked before the loop stack, so a finished node reached again by a second
	// path is reused and not mistaken for a loop.
	if (const int32* Known = Done.Find(Key))
	{
		return *Known;
	}
	// A node still on the stack is being compiled further up this same chain, which means a cycle.
	// Neither this error nor the bad-index error below is cached.
	if (Stack.Contains(Expression))
	{
		return Errorf(Expression, TEXT("Material expression loop"));
	}
	if (!Expression->GetOutputs().IsValidIndex(Input.OutputIndex))
	{
		return Errorf(Expression, FString::Printf(TEXT("Output %d does not exist"), Input.OutputIndex));
	}
	// Push and pop bracket Compile, so Stack holds exactly the current chain of nodes.
	Stack.Add(Expression);
	const int32 Type = Expression->Compile(*this, Input.OutputIndex);
	Stack.Pop();
	// Counted is per node, not per output, so a texture sample used through both its RGB and A
	// outputs adds cost 1 and its samplers once.
	if (!Counted.Contains(Expression))
	{
		Counted.Add(Expression);
		Cost += 1;
		Samplers += Expression->GetSamplerCount();
		const UMaterialExpressionTextureBase* Texture = Cast<UMaterialExpressionTextureBase>(Expression);
		if (Expression->GetSamplerCount() > 0 && Texture && Texture->Texture && Texture->Texture->VirtualTextureStreaming)
		{
			VirtualSamples += 1;
		}
	}
	// Failures are cached too, so a broken node reached by many paths is compiled and reported
	// once.
	Done.Add(Key, Type);
	return Type;
}

int32 FMaterialCompiler::CompileInputOrConstant(FExpressionInput& Input)
{
	// An unwired input stands for the node's scalar constant, so it types as float1.
	return Input.IsConnected() ? CompileInput(Input) : (int32)MCT_Float1;
}

int32 FMaterialCompiler::CompileRequired(UMaterialExpression* Owner, FExpressionInput& Input, const TCHAR* What)
{
	if (!Input.IsConnected())
	{
		return Errorf(Owner, FString::Printf(TEXT("Missing %s input"), What));
	}
	return CompileInput(Input);
}

int32 FMaterialCompiler::Errorf(const UMaterialExpression* Expression, const FString& Message)
{
	// The node name is prefixed, so the same message from two different nodes stays distinct under
	// AddUnique.
	const FString Text = Expression ? FString::Printf(TEXT("(Node %s) %s"), *Expression->GetName(), *Message) : Message;
	Errors.AddUnique(Text);
	return INDEX_NONE;
}

int32 FMaterialCompiler::Arithmetic(UMaterialExpression* Owner, int32 A, int32 B)
{
	// The earlier failure was already reported, so it passes through without a second message.
	if (A == INDEX_NONE || B == INDEX_NONE)
	{
		return INDEX_NONE;
	}
	const int32 CountA = MaterialValueTypes::ComponentCount((uint32)A);
	const int32 CountB = MaterialValueTypes::ComponentCount((uint32)B);
	if (CountA == 0 || CountB == 0)
	{
		return Errorf(Owner, FString::Printf(TEXT("Attempting to perform arithmetic on non-numeric types: %s %s"),
			*MaterialValueTypes::Describe((uint32)A), *MaterialValueTypes::Describe((uint32)B)));
	}
	// Equal widths, or a scalar on the right, keep A's type; a scalar on the left takes B's type.
	// For example, float3 with float1 gives float3, float1 with float2 gives float2, and float2
	// with float3 fails below.
	if (CountA == CountB || CountB == 1)
	{
		return A;
	}
	if (CountA == 1)
	{
		return B;
	}
	return Errorf(Owner, FString::Printf(TEXT("Arithmetic between types %s and %s are undefined"),
		*MaterialValueTypes::Describe((uint32)A), *MaterialValueTypes::Describe((uint32)B)));
}
