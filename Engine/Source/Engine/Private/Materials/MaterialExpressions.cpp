/*
 * Implements the concrete material graph nodes: constants, parameters, texture nodes, arithmetic
 * and per-component math, masks and appends, function calls with their inputs and outputs,
 * reroutes and comments. Each node's constructor names its outputs, and ListInputs exposes its
 * input wires in display order. Compile checks types through FMaterialCompiler and returns the
 * MCT_ type of the requested output or INDEX_NONE, and GetCaption fills the editor title lines.
 * Nodes with inputs compile those inputs first, so errors from deeper in the graph are recorded
 * before the node's own checks. A material function call compiles the function body in a separate
 * compiler with the call's wires bound into the function's input nodes, then merges the errors and
 * costs back.
 */
#include "Materials/MaterialExpressions.h"

#include "Engine/Texture.h"
#include "Materials/Material.h"
#include "UObject/UnrealType.h"

namespace
{
	// SanitizeFloat keeps a decimal point, so 2 is shown as "2.0" in captions.
	FString FormatNumber(float Value)
	{
		return FString::SanitizeFloat(Value);
	}

	/** The type of a vector constant's output: the whole value, then one float per component. */
	int32 VectorOutputType(int32 OutputIndex, int32 Components)
	{
		// For example, a 3-vector asked for output 0 gives float3, while outputs 1 to 3 (R, G, B)
		// each give float1.
		return OutputIndex == 0 ? (int32)MaterialValueTypes::FloatOfComponents(Components) : (int32)MCT_Float1;
	}

	/** Any float fits a coordinate: one component is spread, more are cut to two. */
	int32 CheckNumeric(FMaterialCompiler& Compiler, UMaterialExpression* Owner, int32 Type, const TCHAR* What)
	{
		// INDEX_NONE passes through untouched, so a failure already reported upstream is not
		// reported again as non-numeric. Textures, static bools and material attributes have no
		// components and are rejected.
		if (Type != INDEX_NONE && MaterialValueTypes::ComponentCount((uint32)Type) == 0)
		{
			return Compiler.Errorf(Owner, FString::Printf(TEXT("%s input must be numeric, got %s"), What, *MaterialValueTypes::Describe((uint32)Type)));
		}
		return Type;
	}
}

IMPLEMENT_CLASS(UMaterialExpressionConstant, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionConstant::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("R"), &UMaterialExpressionConstant::R, CPF_Edit);
}
// One unnamed output holds the scalar.
UMaterialExpressionConstant::UMaterialExpressionConstant() { SetOutputNames({TEXT("")}); }
// Only the type matters to this compiler; R feeds the caption alone.
int32 UMaterialExpressionConstant::Compile(FMaterialCompiler&, int32) { return MCT_Float1; }
// A single caption line shows the value, so 0.5 shows as "0.5".
void UMaterialExpressionConstant::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(FormatNumber(R)); }

IMPLEMENT_CLASS(UMaterialExpressionConstant2Vector, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionConstant2Vector::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("R"), &UMaterialExpressionConstant2Vector::R, CPF_Edit);
	R.Property(TEXT("G"), &UMaterialExpressionConstant2Vector::G, CPF_Edit);
}
// Output 0 is the whole vector, then one output per component, in the order VectorOutputType
// expects.
UMaterialExpressionConstant2Vector::UMaterialExpressionConstant2Vector() { SetOutputNames({TEXT(""), TEXT("R"), TEXT("G")}); }
int32 UMaterialExpressionConstant2Vector::Compile(FMaterialCompiler&, int32 OutputIndex) { return VectorOutputType(OutputIndex, 2); }
void UMaterialExpressionConstant2Vector::GetCaption(TArray<FString>& OutCaptions) const
{
	// Values are comma separated, so R 1 and G 0 show as "1.0,0.0".
	OutCaptions.Add(FString::Printf(TEXT("%s,%s"), *FormatNumber(R), *FormatNumber(G)));
}

IMPLEMENT_CLASS(UMaterialExpressionConstant3Vector, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionConstant3Vector::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Constant"), &UMaterialExpressionConstant3Vector::Constant, CPF_Edit);
}
UMaterialExpressionConstant3Vector::UMaterialExpressionConstant3Vector() { SetOutputNames({TEXT(""), TEXT("R"), TEXT("G"), TEXT("B")}); }
int32 UMaterialExpressionConstant3Vector::Compile(FMaterialCompiler&, int32 OutputIndex) { return VectorOutputType(OutputIndex, 3); }
void UMaterialExpressionConstant3Vector::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(FString::Printf(TEXT("%s,%s,%s"), *FormatNumber(Constant.R), *FormatNumber(Constant.G), *FormatNumber(Constant.B)));
}

IMPLEMENT_CLASS(UMaterialExpressionConstant4Vector, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionConstant4Vector::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Constant"), &UMaterialExpressionConstant4Vector::Constant, CPF_Edit);
}
UMaterialExpressionConstant4Vector::UMaterialExpressionConstant4Vector() { SetOutputNames({TEXT(""), TEXT("R"), TEXT("G"), TEXT("B"), TEXT("A")}); }
int32 UMaterialExpressionConstant4Vector::Compile(FMaterialCompiler&, int32 OutputIndex) { return VectorOutputType(OutputIndex, 4); }
void UMaterialExpressionConstant4Vector::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(FString::Printf(TEXT("%s,%s,%s,%s"), *FormatNumber(Constant.R), *FormatNumber(Constant.G), *FormatNumber(Constant.B), *FormatNumber(Constant.A)));
}

IMPLEMENT_CLASS(UMaterialExpressionParameter, TEXT("/Script/Engine"), CLASS_Abstract)
void UMaterialExpressionParameter::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("ParameterName"), &UMaterialExpressionParameter::ParameterName, CPF_Edit);
	R.Property(TEXT("Group"), &UMaterialExpressionParameter::Group, CPF_Edit);
	R.Property(TEXT("SortPriority"), &UMaterialExpressionParameter::SortPriority, CPF_Edit);
}

IMPLEMENT_CLASS(UMaterialExpressionScalarParameter, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionScalarParameter::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("DefaultValue"), &UMaterialExpressionScalarParameter::DefaultValue, CPF_Edit);
	R.Property(TEXT("SliderMin"), &UMaterialExpressionScalarParameter::SliderMin, CPF_Edit);
	R.Property(TEXT("SliderMax"), &UMaterialExpressionScalarParameter::SliderMax, CPF_Edit);
}
UMaterialExpressionScalarParameter::UMaterialExpressionScalarParameter()
{
	// The default name is what GetParameterDeclaration reports until the parameter is renamed.
	ParameterName = FName(TEXT("Param"));
	SetOutputNames({TEXT("")});
}
int32 UMaterialExpressionScalarParameter::Compile(FMaterialCompiler&, int32) { return MCT_Float1; }
void UMaterialExpressionScalarParameter::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(ParameterName.ToString());
	// The second caption line shows the default value, such as "Param (0.5)".
	OutCaptions.Add(FString::Printf(TEXT("Param (%s)"), *FormatNumber(DefaultValue)));
}
bool UMaterialExpressionScalarParameter::GetParameterDeclaration(FName& OutName, EMaterialParameterType& OutType) const
{
	OutName = ParameterName;
	// Always succeeds, reporting this node as a scalar parameter under its current name.
	OutType = EMaterialParameterType::Scalar;
	return true;
}

IMPLEMENT_CLASS(UMaterialExpressionVectorParameter, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionVectorParameter::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("DefaultValue"), &UMaterialExpressionVectorParameter::DefaultValue, CPF_Edit);
}
UMaterialExpressionVectorParameter::UMaterialExpressionVectorParameter()
{
	ParameterName = FName(TEXT("Param"));
	// There are five outputs: the whole value, then R, G, B and A.
	SetOutputNames({TEXT(""), TEXT("R"), TEXT("G"), TEXT("B"), TEXT("A")});
}
// Output 0 types as float3, and each channel output types as float1.
int32 UMaterialExpressionVectorParameter::Compile(FMaterialCompiler&, int32 OutputIndex) { return VectorOutputType(OutputIndex, 3); }
void UMaterialExpressionVectorParameter::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(ParameterName.ToString());
	OutCaptions.Add(TEXT("Param"));
}
bool UMaterialExpressionVectorParameter::GetParameterDeclaration(FName& OutName, EMaterialParameterType& OutType) const
{
	OutName = ParameterName;
	OutType = EMaterialParameterType::Vector;
	return true;
}

IMPLEMENT_CLASS(UMaterialExpressionStaticBoolParameter, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionStaticBoolParameter::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("DefaultValue"), &UMaterialExpressionStaticBoolParameter::DefaultValue, CPF_Edit);
}
UMaterialExpressionStaticBoolParameter::UMaterialExpressionStaticBoolParameter()
{
	ParameterName = FName(TEXT("Param"));
	SetOutputNames({TEXT("")});
}
// A static bool has no components, so arithmetic and the numeric checks reject it.
int32 UMaterialExpressionStaticBoolParameter::Compile(FMaterialCompiler&, int32) { return MCT_StaticBool; }
void UMaterialExpressionStaticBoolParameter::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(ParameterName.ToString());
	// The second caption line names the default, such as "Static Bool Param (True)".
	OutCaptions.Add(FString::Printf(TEXT("Static Bool Param (%s)"), DefaultValue ? TEXT("True") : TEXT("False")));
}
bool UMaterialExpressionStaticBoolParameter::GetParameterDeclaration(FName& OutName, EMaterialParameterType& OutType) const
{
	OutName = ParameterName;
	OutType = EMaterialParameterType::StaticSwitch;
	return true;
}

IMPLEMENT_CLASS(UMaterialExpressionStaticSwitchParameter, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionStaticSwitchParameter::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("A"), &UMaterialExpressionStaticSwitchParameter::A, CPF_None);
	R.Property(TEXT("B"), &UMaterialExpressionStaticSwitchParameter::B, CPF_None);
}
UMaterialExpressionStaticSwitchParameter::UMaterialExpressionStaticSwitchParameter() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionStaticSwitchParameter::ListInputs(TArray<FInputSlot>& OutInputs)
{
	// Slot order is True then False, so GetInput(0) returns A.
	OutInputs.Add({FName(TEXT("True")), &A});
	OutInputs.Add({FName(TEXT("False")), &B});
}
int32 UMaterialExpressionStaticSwitchParameter::Compile(FMaterialCompiler& Compiler, int32)
{
	// Only the branch chosen by DefaultValue is compiled, and it must be wired. The other branch's
	// errors, cost and samplers are not counted.
	return DefaultValue ? Compiler.CompileRequired(this, A, TEXT("True")) : Compiler.CompileRequired(this, B, TEXT("False"));
}
void UMaterialExpressionStaticSwitchParameter::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(ParameterName.ToString());
	OutCaptions.Add(FString::Printf(TEXT("Switch Param (%s)"), DefaultValue ? TEXT("True") : TEXT("False")));
}

IMPLEMENT_CLASS(UMaterialExpressionTextureBase, TEXT("/Script/Engine"), CLASS_Abstract)
void UMaterialExpressionTextureBase::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Texture"), &UMaterialExpressionTextureBase::Texture, CPF_Edit);
}

IMPLEMENT_CLASS(UMaterialExpressionTextureSample, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionTextureSample::StaticRegisterFields(FClassRegistrar& R)
{
	// Coordinates and TextureObject are wires set in the graph, so they are not registered as
	// editable.
	R.Property(TEXT("Coordinates"), &UMaterialExpressionTextureSample::Coordinates, CPF_None);
	R.Property(TEXT("TextureObject"), &UMaterialExpressionTextureSample::TextureObject, CPF_None);
	R.Property(TEXT("ConstCoordinate"), &UMaterialExpressionTextureSample::ConstCoordinate, CPF_Edit);
}
UMaterialExpressionTextureSample::UMaterialExpressionTextureSample()
{
	// Output indices are 0 for RGB, 1 to 4 for single channels and 5 for RGBA; the return at the
	// end of Compile relies on this order.
	SetOutputNames({TEXT("RGB"), TEXT("R"), TEXT("G"), TEXT("B"), TEXT("A"), TEXT("RGBA")});
}
void UMaterialExpressionTextureSample::ListInputs(TArray<FInputSlot>& OutInputs)
{
	OutInputs.Add({FName(TEXT("UVs")), &Coordinates});
	OutInputs.Add({FName(TEXT("Tex")), &TextureObject});
}
int32 UMaterialExpressionTextureSample::Compile(FMaterialCompiler& Compiler, int32 OutputIndex)
{
	// A wired Tex input takes precedence over the node's own Texture property.
	if (TextureObject.IsConnected())
	{
		const int32 Type = Compiler.CompileInput(TextureObject);
		// An upstream failure was already reported, so only a real wrong type gets a new message.
		if (Type != INDEX_NONE && Type != (int32)MCT_Texture2D)
		{
			return Compiler.Errorf(this, FString::Printf(TEXT("Tex input requires a texture value, got %s"), *MaterialValueTypes::Describe((uint32)Type)));
		}
		if (Type == INDEX_NONE)
		{
			return INDEX_NONE;
		}
	}
	else if (!Texture)
	{
		// Without a Tex wire, the node needs its own Texture asset.
		return Compiler.Errorf(this, TEXT("Missing input texture"));
	}
	// CompileInput returns INDEX_NONE both for an unwired Coordinates and for a failed one. The
	// IsConnected test tells them apart, so a node with no UV wire still compiles.
	if (CheckNumeric(Compiler, this, Compiler.CompileInput(Coordinates), TEXT("UVs")) == INDEX_NONE && Coordinates.IsConnected())
	{
		return INDEX_NONE;
	}
	// OutputIndex 0 gives float3, 5 gives float4, and 1 to 4 give float1.
	return OutputIndex == 0 ? (int32)MCT_Float3 : OutputIndex == 5 ? (int32)MCT_Float4 : (int32)MCT_Float1;
}
void UMaterialExpressionTextureSample::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Texture Sample")); }

IMPLEMENT_CLASS(UMaterialExpressionTextureSampleParameter, TEXT("/Script/Engine"), CLASS_Abstract)
void UMaterialExpressionTextureSampleParameter::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("ParameterName"), &UMaterialExpressionTextureSampleParameter::ParameterName, CPF_Edit);
	R.Property(TEXT("Group"), &UMaterialExpressionTextureSampleParameter::Group, CPF_Edit);
}
bool UMaterialExpressionTextureSampleParameter::GetParameterDeclaration(FName& OutName, EMaterialParameterType& OutType) const
{
	OutName = ParameterName;
	// Always succeeds and reports a texture parameter under the current name.
	OutType = EMaterialParameterType::Texture;
	return true;
}
void UMaterialExpressionTextureSampleParameter::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(ParameterName.ToString());
	OutCaptions.Add(TEXT("Param"));
}

IMPLEMENT_CLASS(UMaterialExpressionTextureSampleParameter2D, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionTextureSampleParameter2D::StaticRegisterFields(FClassRegistrar& R) { (void)R; }
UMaterialExpressionTextureSampleParameter2D::UMaterialExpressionTextureSampleParameter2D() { ParameterName = FName(TEXT("Param")); }

IMPLEMENT_CLASS(UMaterialExpressionTextureObjectParameter, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionTextureObjectParameter::StaticRegisterFields(FClassRegistrar& R) { (void)R; }
UMaterialExpressionTextureObjectParameter::UMaterialExpressionTextureObjectParameter()
{
	ParameterName = FName(TEXT("Param"));
	SetOutputNames({TEXT("")});
}
int32 UMaterialExpressionTextureObjectParameter::Compile(FMaterialCompiler& Compiler, int32)
{
	// Without a texture asset the node fails, so any sample fed from it fails too.
	return Texture ? (int32)MCT_Texture2D : Compiler.Errorf(this, TEXT("Requires valid texture"));
}
void UMaterialExpressionTextureObjectParameter::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(ParameterName.ToString());
	OutCaptions.Add(TEXT("Param Tex Object"));
}

IMPLEMENT_CLASS(UMaterialExpressionTextureObject, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionTextureObject::StaticRegisterFields(FClassRegistrar& R) { (void)R; }
UMaterialExpressionTextureObject::UMaterialExpressionTextureObject() { SetOutputNames({TEXT("")}); }
int32 UMaterialExpressionTextureObject::Compile(FMaterialCompiler& Compiler, int32)
{
	return Texture ? (int32)MCT_Texture2D : Compiler.Errorf(this, TEXT("Requires valid texture"));
}
void UMaterialExpressionTextureObject::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Texture Object")); }

IMPLEMENT_CLASS(UMaterialExpressionArithmeticBase, TEXT("/Script/Engine"), CLASS_Abstract)
void UMaterialExpressionArithmeticBase::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("A"), &UMaterialExpressionArithmeticBase::A, CPF_None);
	R.Property(TEXT("B"), &UMaterialExpressionArithmeticBase::B, CPF_None);
	R.Property(TEXT("ConstA"), &UMaterialExpressionArithmeticBase::ConstA, CPF_Edit);
	R.Property(TEXT("ConstB"), &UMaterialExpressionArithmeticBase::ConstB, CPF_Edit);
}
UMaterialExpressionArithmeticBase::UMaterialExpressionArithmeticBase() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionArithmeticBase::ListInputs(TArray<FInputSlot>& OutInputs)
{
	OutInputs.Add({FName(TEXT("A")), &A});
	OutInputs.Add({FName(TEXT("B")), &B});
}
// Both sides are compiled before the check, so errors on both wires are reported. An unwired side
// counts as float1, standing for its ConstA or ConstB.
int32 UMaterialExpressionArithmeticBase::Compile(FMaterialCompiler& Compiler, int32)
{
	const int32 TypeA = Compiler.CompileInputOrConstant(A);
	const int32 TypeB = Compiler.CompileInputOrConstant(B);
	return Compiler.Arithmetic(this, TypeA, TypeB);
}
void UMaterialExpressionArithmeticBase::CaptionWithConstants(const TCHAR* Title, TArray<FString>& OutCaptions) const
{
	// With both wires in, the constants play no part, so only the title shows.
	if (A.IsConnected() && B.IsConnected())
	{
		OutCaptions.Add(Title);
		return;
	}
	const FString TextA = A.IsConnected() ? FString() : FormatNumber(ConstA);
	const FString TextB = B.IsConnected() ? FString() : FormatNumber(ConstB);
	// An unwired side shows its constant and a wired side is left blank. For example, A wired and
	// ConstB 2 give the title followed by "(,2.0)".
	OutCaptions.Add(FString::Printf(TEXT("%s(%s,%s)"), Title, *TextA, *TextB));
}

IMPLEMENT_CLASS(UMaterialExpressionMultiply, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionMultiply::StaticRegisterFields(FClassRegistrar& R) { (void)R; }
UMaterialExpressionMultiply::UMaterialExpressionMultiply()
{
	// These set only the fallback constants for unwired sides; they do not change the compiled
	// type.
	ConstA = 0.0f;
	ConstB = 1.0f;
}

IMPLEMENT_CLASS(UMaterialExpressionAdd, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionAdd::StaticRegisterFields(FClassRegistrar& R) { (void)R; }
UMaterialExpressionAdd::UMaterialExpressionAdd()
{
	ConstA = 0.0f;
	ConstB = 1.0f;
}

IMPLEMENT_CLASS(UMaterialExpressionSubtract, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionSubtract::StaticRegisterFields(FClassRegistrar& R) { (void)R; }
UMaterialExpressionSubtract::UMaterialExpressionSubtract()
{
	ConstA = 1.0f;
	ConstB = 1.0f;
}

IMPLEMENT_CLASS(UMaterialExpressionDivide, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionDivide::StaticRegisterFields(FClassRegistrar& R) { (void)R; }
UMaterialExpressionDivide::UMaterialExpressionDivide()
{
	ConstA = 1.0f;
	ConstB = 2.0f;
}

IMPLEMENT_CLASS(UMaterialExpressionLinearInterpolate, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionLinearInterpolate::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("A"), &UMaterialExpressionLinearInterpolate::A, CPF_None);
	R.Property(TEXT("B"), &UMaterialExpressionLinearInterpolate::B, CPF_None);
	R.Property(TEXT("Alpha"), &UMaterialExpressionLinearInterpolate::Alpha, CPF_None);
	R.Property(TEXT("ConstA"), &UMaterialExpressionLinearInterpolate::ConstA, CPF_Edit);
	R.Property(TEXT("ConstB"), &UMaterialExpressionLinearInterpolate::ConstB, CPF_Edit);
	R.Property(TEXT("ConstAlpha"), &UMaterialExpressionLinearInterpolate::ConstAlpha, CPF_Edit);
}
UMaterialExpressionLinearInterpolate::UMaterialExpressionLinearInterpolate() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionLinearInterpolate::ListInputs(TArray<FInputSlot>& OutInputs)
{
	OutInputs.Add({FName(TEXT("A")), &A});
	OutInputs.Add({FName(TEXT("B")), &B});
	OutInputs.Add({FName(TEXT("Alpha")), &Alpha});
}
int32 UMaterialExpressionLinearInterpolate::Compile(FMaterialCompiler& Compiler, int32)
{
	// A and B are combined first, then the result with Alpha. Alpha must therefore be a scalar or
	// as wide as the blend: float3 and float1 with a float3 alpha give float3, while a float2
	// alpha fails.
	const int32 Result = Compiler.Arithmetic(this, Compiler.CompileInputOrConstant(A), Compiler.CompileInputOrConstant(B));
	return Compiler.Arithmetic(this, Result, Compiler.CompileInputOrConstant(Alpha));
}
void UMaterialExpressionLinearInterpolate::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Lerp")); }

IMPLEMENT_CLASS(UMaterialExpressionComponentMask, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionComponentMask::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Input"), &UMaterialExpressionComponentMask::Input, CPF_None);
	R.Property(TEXT("R"), &UMaterialExpressionComponentMask::R, CPF_Edit);
	R.Property(TEXT("G"), &UMaterialExpressionComponentMask::G, CPF_Edit);
	R.Property(TEXT("B"), &UMaterialExpressionComponentMask::B, CPF_Edit);
	R.Property(TEXT("A"), &UMaterialExpressionComponentMask::A, CPF_Edit);
}
UMaterialExpressionComponentMask::UMaterialExpressionComponentMask() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionComponentMask::ListInputs(TArray<FInputSlot>& OutInputs) { OutInputs.Add({FName(), &Input}); }
int32 UMaterialExpressionComponentMask::Compile(FMaterialCompiler& Compiler, int32)
{
	// The input must be wired and numeric; a failure there already carries its own message.
	const int32 Type = CheckNumeric(Compiler, this, Compiler.CompileRequired(this, Input, TEXT("ComponentMask")), TEXT("ComponentMask"));
	if (Type == INDEX_NONE)
	{
		return INDEX_NONE;
	}
	const int32 Available = MaterialValueTypes::ComponentCount((uint32)Type);
	// Highest is the one-based position of the last selected channel; R and B selected give
	// Highest 3 and Selected 2.
	const int32 Highest = A ? 4 : B ? 3 : G ? 2 : R ? 1 : 0;
	const int32 Selected = (R ? 1 : 0) + (G ? 1 : 0) + (B ? 1 : 0) + (A ? 1 : 0);
	// A scalar input may feed any mask, while a wider input must reach the highest selected
	// channel. So float2 with R and B fails, while float3 with R and B gives float2. A mask with
	// no channel selected always fails.
	if (Selected == 0 || (Available > 1 && Highest > Available))
	{
		return Compiler.Errorf(this, FString::Printf(TEXT("Not enough components in (%s) for component mask %d%d%d%d"),
			*MaterialValueTypes::Describe((uint32)Type), R ? 1 : 0, G ? 1 : 0, B ? 1 : 0, A ? 1 : 0));
	}
	// The result width is the number of selected channels, not their positions.
	return (int32)MaterialValueTypes::FloatOfComponents(Selected);
}
void UMaterialExpressionComponentMask::GetCaption(TArray<FString>& OutCaptions) const
{
	// R and B selected give "Mask ( R B)".
	OutCaptions.Add(FString::Printf(TEXT("Mask (%s%s%s%s)"), R ? TEXT(" R") : TEXT(""), G ? TEXT(" G") : TEXT(""), B ? TEXT(" B") : TEXT(""), A ? TEXT(" A") : TEXT("")));
}

IMPLEMENT_CLASS(UMaterialExpressionAppendVector, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionAppendVector::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("A"), &UMaterialExpressionAppendVector::A, CPF_None);
	R.Property(TEXT("B"), &UMaterialExpressionAppendVector::B, CPF_None);
}
UMaterialExpressionAppendVector::UMaterialExpressionAppendVector() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionAppendVector::ListInputs(TArray<FInputSlot>& OutInputs)
{
	OutInputs.Add({FName(TEXT("A")), &A});
	OutInputs.Add({FName(TEXT("B")), &B});
}
int32 UMaterialExpressionAppendVector::Compile(FMaterialCompiler& Compiler, int32)
{
	// Both wires are compiled and checked before either result is tested, so problems on both
	// sides are reported together.
	const int32 TypeA = CheckNumeric(Compiler, this, Compiler.CompileRequired(this, A, TEXT("AppendVector A")), TEXT("A"));
	const int32 TypeB = CheckNumeric(Compiler, this, Compiler.CompileRequired(this, B, TEXT("AppendVector B")), TEXT("B"));
	if (TypeA == INDEX_NONE || TypeB == INDEX_NONE)
	{
		return INDEX_NONE;
	}
	// float3 plus float1 gives float4; float2 plus float3 totals 5 and fails below.
	const int32 Total = MaterialValueTypes::ComponentCount((uint32)TypeA) + MaterialValueTypes::ComponentCount((uint32)TypeB);
	if (Total > 4)
	{
		return Compiler.Errorf(this, FString::Printf(TEXT("Cannot append %s and %s: more than 4 components"),
			*MaterialValueTypes::Describe((uint32)TypeA), *MaterialValueTypes::Describe((uint32)TypeB)));
	}
	return (int32)MaterialValueTypes::FloatOfComponents(Total);
}
void UMaterialExpressionAppendVector::GetCaption(TArray<FString>& OutCaptions) const { (void)OutCaptions; }

IMPLEMENT_CLASS(UMaterialExpressionTime, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionTime::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("bIgnorePause"), &UMaterialExpressionTime::bIgnorePause, CPF_Edit);
	R.Property(TEXT("bOverride_Period"), &UMaterialExpressionTime::bOverride_Period, CPF_Edit);
	R.Property(TEXT("Period"), &UMaterialExpressionTime::Period, CPF_Edit);
}
UMaterialExpressionTime::UMaterialExpressionTime() { SetOutputNames({TEXT("")}); }
// Always float1; the pause and period settings play no part in the compiled type.
int32 UMaterialExpressionTime::Compile(FMaterialCompiler&, int32) { return MCT_Float1; }
void UMaterialExpressionTime::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Time")); }

IMPLEMENT_CLASS(UMaterialExpressionPanner, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionPanner::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Coordinate"), &UMaterialExpressionPanner::Coordinate, CPF_None);
	R.Property(TEXT("Time"), &UMaterialExpressionPanner::Time, CPF_None);
	R.Property(TEXT("Speed"), &UMaterialExpressionPanner::Speed, CPF_None);
	R.Property(TEXT("SpeedX"), &UMaterialExpressionPanner::SpeedX, CPF_Edit);
	R.Property(TEXT("SpeedY"), &UMaterialExpressionPanner::SpeedY, CPF_Edit);
	R.Property(TEXT("ConstCoordinate"), &UMaterialExpressionPanner::ConstCoordinate, CPF_Edit);
	R.Property(TEXT("bFractionalPart"), &UMaterialExpressionPanner::bFractionalPart, CPF_Edit);
}
UMaterialExpressionPanner::UMaterialExpressionPanner() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionPanner::ListInputs(TArray<FInputSlot>& OutInputs)
{
	OutInputs.Add({FName(TEXT("Coordinate")), &Coordinate});
	OutInputs.Add({FName(TEXT("Time")), &Time});
	OutInputs.Add({FName(TEXT("Speed")), &Speed});
}
int32 UMaterialExpressionPanner::Compile(FMaterialCompiler& Compiler, int32)
{
	// The two arrays keep each input and its error label in step by index.
	FExpressionInput* Inputs[] = {&Coordinate, &Time, &Speed};
	const TCHAR* Names[] = {TEXT("Coordinate"), TEXT("Time"), TEXT("Speed")};
	bool bFailed = false;
	for (int32 Index = 0; Index < 3; ++Index)
	{
		// Unwired inputs are skipped, and the loop does not stop at the first failure, so each bad
		// wire gets reported.
		if (Inputs[Index]->IsConnected() && CheckNumeric(Compiler, this, Compiler.CompileInput(*Inputs[Index]), Names[Index]) == INDEX_NONE)
		{
			bFailed = true;
		}
	}
	// The result is float2 whatever the widths of the wired inputs.
	return bFailed ? INDEX_NONE : (int32)MCT_Float2;
}
void UMaterialExpressionPanner::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Panner")); }

IMPLEMENT_CLASS(UMaterialExpressionTextureCoordinate, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionTextureCoordinate::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("CoordinateIndex"), &UMaterialExpressionTextureCoordinate::CoordinateIndex, CPF_Edit);
	R.Property(TEXT("UTiling"), &UMaterialExpressionTextureCoordinate::UTiling, CPF_Edit);
	R.Property(TEXT("VTiling"), &UMaterialExpressionTextureCoordinate::VTiling, CPF_Edit);
}
UMaterialExpressionTextureCoordinate::UMaterialExpressionTextureCoordinate() { SetOutputNames({TEXT("")}); }
// Always float2; CoordinateIndex appears only in the caption here.
int32 UMaterialExpressionTextureCoordinate::Compile(FMaterialCompiler&, int32) { return MCT_Float2; }
void UMaterialExpressionTextureCoordinate::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(FString::Printf(TEXT("TexCoord[%d]"), CoordinateIndex));
}

IMPLEMENT_CLASS(UMaterialExpressionMaterialFunctionCall, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionMaterialFunctionCall::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("MaterialFunction"), &UMaterialExpressionMaterialFunctionCall::MaterialFunction, CPF_Edit);
	R.Property(TEXT("FunctionInputs"), &UMaterialExpressionMaterialFunctionCall::FunctionInputs, CPF_None);
	R.Property(TEXT("FunctionOutputs"), &UMaterialExpressionMaterialFunctionCall::FunctionOutputs, CPF_None);
}
UMaterialExpressionMaterialFunctionCall::UMaterialExpressionMaterialFunctionCall() = default;
// Rebuilds the call's inputs and outputs from NewFunction, carrying wires over by input name. For
// example, with old inputs "UV" and "Scale" and new inputs "UV" and "Bias", UV keeps its wire,
// Bias starts unwired and Scale's wire is dropped.
bool UMaterialExpressionMaterialFunctionCall::SetMaterialFunction(UMaterialFunction* NewFunction)
{
	// The old inputs are moved out first so their wires can still be read after FunctionInputs is
	// cleared.
	TArray<FFunctionExpressionInput> OldInputs = MoveTemp(FunctionInputs);
	MaterialFunction = NewFunction;
	FunctionInputs.Reset();
	FunctionOutputs.Reset();
	Outputs.Reset();
	// A null function leaves the call with no inputs and no outputs. The result is true in every
	// case.
	if (!NewFunction)
	{
		return true;
	}
	TArray<FFunctionExpressionInput> Inputs;
	TArray<FFunctionExpressionOutput> FunctionOuts;
	// Entries keep the order returned here, which becomes the slot order and the output index
	// order.
	NewFunction->GetInputsAndOutputs(Inputs, FunctionOuts);
	for (FFunctionExpressionInput& Entry : Inputs)
	{
		// A wire into an input of the same name survives the change of function.
		for (const FFunctionExpressionInput& Old : OldInputs)
		{
			// If several old inputs share a name, the last match wins.
			if (Old.Input.InputName == Entry.Input.InputName)
			{
				Entry.Input.Expression = Old.Input.Expression;
				Entry.Input.OutputIndex = Old.Input.OutputIndex;
			}
		}
		FunctionInputs.Add(Entry);
	}
	for (const FFunctionExpressionOutput& Entry : FunctionOuts)
	{
		FunctionOutputs.Add(Entry);
		// Outputs mirrors FunctionOutputs entry for entry, so an index that passes CompileInput's
		// output check names the same function output here.
		Outputs.Add(Entry.Output);
	}
	return true;
}
void UMaterialExpressionMaterialFunctionCall::ListInputs(TArray<FInputSlot>& OutInputs)
{
	// Slots point into FunctionInputs, so they go stale when SetMaterialFunction rebuilds that
	// array.
	for (FFunctionExpressionInput& Entry : FunctionInputs)
	{
		OutInputs.Add({Entry.Input.InputName, &Entry.Input});
	}
}
int32 UMaterialExpressionMaterialFunctionCall::Compile(FMaterialCompiler& Compiler, int32 OutputIndex)
{
	if (!MaterialFunction)
	{
		// The caption reads "Unspecified Function" in this state.
		return Compiler.Errorf(this, TEXT("Missing Material Function"));
	}
	if (!FunctionOutputs.IsValidIndex(OutputIndex) || !FunctionOutputs[OutputIndex].ExpressionOutput)
	{
		// The output node stored for this index may be null, for example after the function lost
		// that output.
		return Compiler.Errorf(this, TEXT("Function output no longer exists"));
	}
	// A function that calls itself, however far down, would be compiled without end.
	if (Compiler.FunctionCallStack.Contains(MaterialFunction))
	{
		// The error names the repeated function: if F calls G and G calls F, the inner call
		// reports F.
		return Compiler.Errorf(this, FString::Printf(TEXT("Material function %s calls itself"), *MaterialFunction->GetName()));
	}
	// The body is compiled on its own with this call's wires bound to the function's inputs.
	for (FFunctionExpressionInput& Entry : FunctionInputs)
	{
		// An entry with no function-side input node stays unbound, and that input is not fed from
		// this call.
		if (Entry.ExpressionInput)
		{
			Entry.ExpressionInput->CallInput = &Entry.Input;
		}
	}
	// A fresh compiler gives the body its own cache. The function's nodes depend on this call's
	// wires, so results from another call or from the outer graph must not be reused.
	FMaterialCompiler Body;
	// The stack is copied, not shared, so it grows only along this chain of nested calls.
	Body.FunctionCallStack = Compiler.FunctionCallStack;
	Body.FunctionCallStack.Add(MaterialFunction);
	// The output node's A wire is compiled directly, and the output node is named in a
	// missing-wire error.
	const int32 Type = Body.CompileRequired(FunctionOutputs[OutputIndex].ExpressionOutput, FunctionOutputs[OutputIndex].ExpressionOutput->A, TEXT("function output"));
	// Bindings are cleared straight after, so later compiles of the function outside this call see
	// its input nodes unbound.
	for (FFunctionExpressionInput& Entry : FunctionInputs)
	{
		if (Entry.ExpressionInput)
		{
			Entry.ExpressionInput->CallInput = nullptr;
		}
	}
	// Body errors keep their node prefixes and are merged without duplicates, while the counters
	// below add in full.
	for (const FString& Error : Body.Errors)
	{
		Compiler.Errors.AddUnique(Error);
	}
	Compiler.Cost += Body.Cost;
	Compiler.Samplers += Body.Samplers;
	Compiler.VirtualSamples += Body.VirtualSamples;
	return Type;
}
void UMaterialExpressionMaterialFunctionCall::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(MaterialFunction ? MaterialFunction->GetName() : FString(TEXT("Unspecified Function")));
}

IMPLEMENT_CLASS(UMaterialExpressionFunctionInput, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionFunctionInput::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Preview"), &UMaterialExpressionFunctionInput::Preview, CPF_None);
	R.Property(TEXT("InputName"), &UMaterialExpressionFunctionInput::InputName, CPF_Edit);
	R.Property(TEXT("Description"), &UMaterialExpressionFunctionInput::Description, CPF_Edit);
	R.Property(TEXT("InputType"), &UMaterialExpressionFunctionInput::InputType, CPF_Edit);
	R.Property(TEXT("bUsePreviewValueAsDefault"), &UMaterialExpressionFunctionInput::bUsePreviewValueAsDefault, CPF_Edit);
	R.Property(TEXT("SortPriority"), &UMaterialExpressionFunctionInput::SortPriority, CPF_Edit);
}
UMaterialExpressionFunctionInput::UMaterialExpressionFunctionInput()
{
	InputName = FName(TEXT("In"));
	SetOutputNames({TEXT("")});
}
// Preview is the only listed slot; the wire from a calling node is held in CallInput instead.
void UMaterialExpressionFunctionInput::ListInputs(TArray<FInputSlot>& OutInputs) { OutInputs.Add({FName(TEXT("Preview")), &Preview}); }
int32 UMaterialExpressionFunctionInput::Compile(FMaterialCompiler& Compiler, int32)
{
	// Priority order is a wire bound by the current function call, then the Preview wire, then a
	// fixed type from InputType.
	if (CallInput && CallInput->IsConnected())
	{
		// The caller's wire is compiled by the body's compiler, so the caller-side nodes count
		// toward the body's totals.
		return Compiler.CompileInput(*CallInput);
	}
	if (Preview.IsConnected())
	{
		return Compiler.CompileInput(Preview);
	}
	switch (InputType)
	{
	case FunctionInput_Scalar: return MCT_Float1;
	case FunctionInput_Vector2: return MCT_Float2;
	case FunctionInput_Vector3: return MCT_Float3;
	case FunctionInput_Vector4: return MCT_Float4;
	case FunctionInput_StaticBool: return MCT_StaticBool;
	case FunctionInput_MaterialAttributes: return MCT_MaterialAttributes;
	// Any InputType not listed above falls through to texture.
	default: return MCT_Texture2D;
	}
}
void UMaterialExpressionFunctionInput::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(FString::Printf(TEXT("Input %s"), *InputName.ToString()));
}

IMPLEMENT_CLASS(UMaterialExpressionFunctionOutput, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionFunctionOutput::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("A"), &UMaterialExpressionFunctionOutput::A, CPF_None);
	R.Property(TEXT("OutputName"), &UMaterialExpressionFunctionOutput::OutputName, CPF_Edit);
	R.Property(TEXT("Description"), &UMaterialExpressionFunctionOutput::Description, CPF_Edit);
	R.Property(TEXT("SortPriority"), &UMaterialExpressionFunctionOutput::SortPriority, CPF_Edit);
}
UMaterialExpressionFunctionOutput::UMaterialExpressionFunctionOutput() { OutputName = FName(TEXT("Result")); }
void UMaterialExpressionFunctionOutput::ListInputs(TArray<FInputSlot>& OutInputs) { OutInputs.Add({FName(), &A}); }
int32 UMaterialExpressionFunctionOutput::Compile(FMaterialCompiler& Compiler, int32)
{
	// An unwired output fails with a "Missing function output input" error.
	return Compiler.CompileRequired(this, A, TEXT("function output"));
}
void UMaterialExpressionFunctionOutput::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(FString::Printf(TEXT("Output %s"), *OutputName.ToString()));
}

IMPLEMENT_CLASS(UMaterialExpressionNamedRerouteDeclaration, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionNamedRerouteDeclaration::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Input"), &UMaterialExpressionNamedRerouteDeclaration::Input, CPF_None);
	R.Property(TEXT("Name"), &UMaterialExpressionNamedRerouteDeclaration::Name, CPF_Edit);
	R.Property(TEXT("NodeColor"), &UMaterialExpressionNamedRerouteDeclaration::NodeColor, CPF_Edit);
}
UMaterialExpressionNamedRerouteDeclaration::UMaterialExpressionNamedRerouteDeclaration()
{
	Name = FName(TEXT("Name"));
	SetOutputNames({TEXT("")});
}
void UMaterialExpressionNamedRerouteDeclaration::ListInputs(TArray<FInputSlot>& OutInputs) { OutInputs.Add({FName(), &Input}); }
int32 UMaterialExpressionNamedRerouteDeclaration::Compile(FMaterialCompiler& Compiler, int32)
{
	// Passes its input's type straight through, and the input must be wired.
	return Compiler.CompileRequired(this, Input, TEXT("named reroute"));
}
void UMaterialExpressionNamedRerouteDeclaration::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(Name.ToString()); }

IMPLEMENT_CLASS(UMaterialExpressionNamedRerouteUsage, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionNamedRerouteUsage::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Declaration"), &UMaterialExpressionNamedRerouteUsage::Declaration, CPF_Edit);
}
UMaterialExpressionNamedRerouteUsage::UMaterialExpressionNamedRerouteUsage() { SetOutputNames({TEXT("")}); }
int32 UMaterialExpressionNamedRerouteUsage::Compile(FMaterialCompiler& Compiler, int32)
{
	// A usage with no declaration fails, and its caption reads "Invalid".
	if (!Declaration)
	{
		return Compiler.Errorf(this, TEXT("Invalid named reroute variable"));
	}
	// Going through CompileInput caches the declaration's result and puts it on the loop stack.
	// Many usages therefore compile it once, and a cycle through a named reroute is caught.
	FExpressionInput Through;
	Through.Expression = Declaration;
	return Compiler.CompileInput(Through);
}
void UMaterialExpressionNamedRerouteUsage::GetCaption(TArray<FString>& OutCaptions) const
{
	OutCaptions.Add(Declaration ? Declaration->Name.ToString() : FString(TEXT("Invalid")));
}

IMPLEMENT_CLASS(UMaterialExpressionComment, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionComment::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("SizeX"), &UMaterialExpressionComment::SizeX, CPF_None);
	R.Property(TEXT("SizeY"), &UMaterialExpressionComment::SizeY, CPF_None);
	R.Property(TEXT("Text"), &UMaterialExpressionComment::Text, CPF_Edit);
	R.Property(TEXT("CommentColor"), &UMaterialExpressionComment::CommentColor, CPF_Edit);
	R.Property(TEXT("FontSize"), &UMaterialExpressionComment::FontSize, CPF_Edit);
}
UMaterialExpressionComment::UMaterialExpressionComment() { Text = TEXT("Comment"); }
// Comment boxes only annotate the graph; any attempt to compile one is an error.
int32 UMaterialExpressionComment::Compile(FMaterialCompiler& Compiler, int32) { return Compiler.Errorf(this, TEXT("A comment has no output")); }
void UMaterialExpressionComment::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(Text); }

namespace
{
	/** The numeric type of a required single input, for the nodes that work component by component. */
	int32 CompileComponentwise(FMaterialCompiler& Compiler, UMaterialExpression* Owner, FExpressionInput& Input, const TCHAR* What)
	{
		// Returns the input's own type, so these nodes keep the width they are given: float3 in
		// gives float3 out.
		return CheckNumeric(Compiler, Owner, Compiler.CompileRequired(Owner, Input, What), What);
	}
}

IMPLEMENT_CLASS(UMaterialExpressionReroute, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionReroute::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Input"), &UMaterialExpressionReroute::Input, CPF_None);
}
UMaterialExpressionReroute::UMaterialExpressionReroute() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionReroute::ListInputs(TArray<FInputSlot>& OutInputs) { OutInputs.Add({FName(), &Input}); }
// A pure pass-through of a required wire.
int32 UMaterialExpressionReroute::Compile(FMaterialCompiler& Compiler, int32) { return Compiler.CompileRequired(this, Input, TEXT("Reroute")); }
void UMaterialExpressionReroute::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Reroute Node")); }

IMPLEMENT_CLASS(UMaterialExpressionOneMinus, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionOneMinus::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Input"), &UMaterialExpressionOneMinus::Input, CPF_None);
}
UMaterialExpressionOneMinus::UMaterialExpressionOneMinus() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionOneMinus::ListInputs(TArray<FInputSlot>& OutInputs) { OutInputs.Add({FName(), &Input}); }
int32 UMaterialExpressionOneMinus::Compile(FMaterialCompiler& Compiler, int32) { return CompileComponentwise(Compiler, this, Input, TEXT("1-x")); }
void UMaterialExpressionOneMinus::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("1-x")); }

IMPLEMENT_CLASS(UMaterialExpressionAbs, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionAbs::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Input"), &UMaterialExpressionAbs::Input, CPF_None);
}
UMaterialExpressionAbs::UMaterialExpressionAbs() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionAbs::ListInputs(TArray<FInputSlot>& OutInputs) { OutInputs.Add({FName(), &Input}); }
int32 UMaterialExpressionAbs::Compile(FMaterialCompiler& Compiler, int32) { return CompileComponentwise(Compiler, this, Input, TEXT("Abs")); }
void UMaterialExpressionAbs::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Abs")); }

IMPLEMENT_CLASS(UMaterialExpressionSaturate, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionSaturate::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Input"), &UMaterialExpressionSaturate::Input, CPF_None);
}
UMaterialExpressionSaturate::UMaterialExpressionSaturate() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionSaturate::ListInputs(TArray<FInputSlot>& OutInputs) { OutInputs.Add({FName(), &Input}); }
int32 UMaterialExpressionSaturate::Compile(FMaterialCompiler& Compiler, int32) { return CompileComponentwise(Compiler, this, Input, TEXT("Saturate")); }
void UMaterialExpressionSaturate::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Saturate")); }

IMPLEMENT_CLASS(UMaterialExpressionClamp, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionClamp::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Input"), &UMaterialExpressionClamp::Input, CPF_None);
	R.Property(TEXT("Min"), &UMaterialExpressionClamp::Min, CPF_None);
	R.Property(TEXT("Max"), &UMaterialExpressionClamp::Max, CPF_None);
	R.Property(TEXT("MinDefault"), &UMaterialExpressionClamp::MinDefault, CPF_Edit);
	R.Property(TEXT("MaxDefault"), &UMaterialExpressionClamp::MaxDefault, CPF_Edit);
}
UMaterialExpressionClamp::UMaterialExpressionClamp() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionClamp::ListInputs(TArray<FInputSlot>& OutInputs)
{
	// The main input is unnamed and comes first, followed by Min and Max.
	OutInputs.Add({FName(), &Input});
	OutInputs.Add({FName(TEXT("Min")), &Min});
	OutInputs.Add({FName(TEXT("Max")), &Max});
}
int32 UMaterialExpressionClamp::Compile(FMaterialCompiler& Compiler, int32)
{
	const int32 Type = CompileComponentwise(Compiler, this, Input, TEXT("Clamp"));
	// Min must be a scalar or match the input's width, and an unwired Min or Max counts as float1.
	const int32 Low = Compiler.Arithmetic(this, Type, Compiler.CompileInputOrConstant(Min));
	// After a failure, Max is not compiled at all, so its errors stay unreported until the earlier
	// problem is fixed. A float3 input with a float1 Min and a float3 Max gives float3.
	return Low == INDEX_NONE ? INDEX_NONE : Compiler.Arithmetic(this, Low, Compiler.CompileInputOrConstant(Max));
}
void UMaterialExpressionClamp::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Clamp")); }

IMPLEMENT_CLASS(UMaterialExpressionPower, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionPower::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Base"), &UMaterialExpressionPower::Base, CPF_None);
	R.Property(TEXT("Exponent"), &UMaterialExpressionPower::Exponent, CPF_None);
	R.Property(TEXT("ConstExponent"), &UMaterialExpressionPower::ConstExponent, CPF_Edit);
}
UMaterialExpressionPower::UMaterialExpressionPower() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionPower::ListInputs(TArray<FInputSlot>& OutInputs)
{
	OutInputs.Add({FName(TEXT("Base")), &Base});
	OutInputs.Add({FName(TEXT("Exp")), &Exponent});
}
int32 UMaterialExpressionPower::Compile(FMaterialCompiler& Compiler, int32)
{
	// The result takes Base's type; the exponent is checked only for being numeric, at any width.
	const int32 Type = CompileComponentwise(Compiler, this, Base, TEXT("Power Base"));
	if (Exponent.IsConnected() && CheckNumeric(Compiler, this, Compiler.CompileInput(Exponent), TEXT("Power Exp")) == INDEX_NONE)
	{
		return INDEX_NONE;
	}
	return Type;
}
void UMaterialExpressionPower::GetCaption(TArray<FString>& OutCaptions) const
{
	// An unwired exponent shows its constant, such as "Power(X, 2.0)".
	OutCaptions.Add(Exponent.IsConnected() ? FString(TEXT("Power")) : FString::Printf(TEXT("Power(X, %s)"), *FormatNumber(ConstExponent)));
}

IMPLEMENT_CLASS(UMaterialExpressionDotProduct, TEXT("/Script/Engine"), CLASS_None)
void UMaterialExpressionDotProduct::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("A"), &UMaterialExpressionDotProduct::A, CPF_None);
	R.Property(TEXT("B"), &UMaterialExpressionDotProduct::B, CPF_None);
}
UMaterialExpressionDotProduct::UMaterialExpressionDotProduct() { SetOutputNames({TEXT("")}); }
void UMaterialExpressionDotProduct::ListInputs(TArray<FInputSlot>& OutInputs)
{
	OutInputs.Add({FName(TEXT("A")), &A});
	OutInputs.Add({FName(TEXT("B")), &B});
}
int32 UMaterialExpressionDotProduct::Compile(FMaterialCompiler& Compiler, int32)
{
	const int32 TypeA = CompileComponentwise(Compiler, this, A, TEXT("Dot A"));
	const int32 TypeB = CompileComponentwise(Compiler, this, B, TEXT("Dot B"));
	// Arithmetic serves only as a width check here: float3 with float3, or with float1, passes.
	// The result is always a scalar.
	if (TypeA == INDEX_NONE || TypeB == INDEX_NONE || Compiler.Arithmetic(this, TypeA, TypeB) == INDEX_NONE)
	{
		return INDEX_NONE;
	}
	return MCT_Float1;
}
void UMaterialExpressionDotProduct::GetCaption(TArray<FString>& OutCaptions) const { OutCaptions.Add(TEXT("Dot")); }
