/*
 * Declares the concrete node classes of a material expression graph. Each class keeps its inputs
 * as FExpressionInput members and names them to the base through a ListInputs override, which is
 * what lets the base's input counting and lookup see them. Compile answers a type for one output
 * through FMaterialCompiler, and GetCaption fills the node's title lines. Parameter nodes report
 * their name and kind through GetParameterDeclaration, and texture samplers report what they cost
 * through GetSamplerCount. Most classes share the local macro below, which is undefined at the end
 * so it stays private to this header.
 */
#pragma once

// The material expression classes, with the engine's names.

#include "CoreMinimal.h"
#include "Materials/MaterialExpression.h"
#include "Materials/MaterialFunction.h"

class UTexture;

// Each class that uses this macro must define its constructor, Compile and GetCaption out of line.
// The macro ends in a public section, so the members written after it in the class body are
// public.
#define SORVAN_EXPRESSION_BODY(TClass, TSuper) \
	DECLARE_CLASS(TClass, TSuper) \
public: \
	TClass(); \
	virtual int32 Compile(FMaterialCompiler& Compiler, int32 OutputIndex) override; \
	virtual void GetCaption(TArray<FString>& OutCaptions) const override;

class UMaterialExpressionConstant : public UMaterialExpression
{
	// With no ListInputs override this node has no inputs. A single float R is all it holds.
	SORVAN_EXPRESSION_BODY(UMaterialExpressionConstant, UMaterialExpression)
	float R = 0.0f;
};

class UMaterialExpressionConstant2Vector : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionConstant2Vector, UMaterialExpression)
	float R = 0.0f;
	float G = 0.0f;
};

class UMaterialExpressionConstant3Vector : public UMaterialExpression
{
	// Declared with a full FLinearColor, so it holds four components even though its name says
	// three vectors.
	SORVAN_EXPRESSION_BODY(UMaterialExpressionConstant3Vector, UMaterialExpression)
	FLinearColor Constant = FLinearColor(0, 0, 0, 0);
};

class UMaterialExpressionConstant4Vector : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionConstant4Vector, UMaterialExpression)
	FLinearColor Constant = FLinearColor(0, 0, 0, 0);
};

/** The base of the named parameters a material exposes to its instances. */
class UMaterialExpressionParameter : public UMaterialExpression
{
	// This class uses DECLARE_CLASS and not the macro, so it adds no Compile or GetCaption of its
	// own. Its subclasses supply both.
	DECLARE_CLASS(UMaterialExpressionParameter, UMaterialExpression)
public:
	UMaterialExpressionParameter() = default;
	// This is the name that instances override by and that UMaterialInstance looks up.
	FName ParameterName;
	FName Group;
	// The default of 32 applies to every parameter subclass that does not set its own value.
	int32 SortPriority = 32;
};

class UMaterialExpressionScalarParameter : public UMaterialExpressionParameter
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionScalarParameter, UMaterialExpressionParameter)
	float DefaultValue = 0.0f;
	float SliderMin = 0.0f;
	float SliderMax = 0.0f;
	// Here the scalar node reports ParameterName together with its kind, so the material can find
	// this node by name.
	virtual bool GetParameterDeclaration(FName& OutName, EMaterialParameterType& OutType) const override;
};

class UMaterialExpressionVectorParameter : public UMaterialExpressionParameter
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionVectorParameter, UMaterialExpressionParameter)
	FLinearColor DefaultValue = FLinearColor(1, 1, 1, 1);
	virtual bool GetParameterDeclaration(FName& OutName, EMaterialParameterType& OutType) const override;
};

class UMaterialExpressionStaticBoolParameter : public UMaterialExpressionParameter
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionStaticBoolParameter, UMaterialExpressionParameter)
	bool DefaultValue = false;
	virtual bool GetParameterDeclaration(FName& OutName, EMaterialParameterType& OutType) const override;
};

/** Picks its True or False input by a static switch the instances can set. */
class UMaterialExpressionStaticSwitchParameter : public UMaterialExpressionStaticBoolParameter
{
	// There is no GetParameterDeclaration override here, so the switch reports whatever
	// UMaterialExpressionStaticBoolParameter reports, and it keeps that class's DefaultValue.
	SORVAN_EXPRESSION_BODY(UMaterialExpressionStaticSwitchParameter, UMaterialExpressionStaticBoolParameter)
	FExpressionInput A;
	FExpressionInput B;
protected:
	// Lists A and B so that the base's CountInputs and GetInput can reach the two branches.
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

/** The base of the nodes that reference a texture. */
class UMaterialExpressionTextureBase : public UMaterialExpression
{
	DECLARE_CLASS(UMaterialExpressionTextureBase, UMaterialExpression)
public:
	UMaterialExpressionTextureBase() = default;
	// Null until a texture is assigned, so code that reads it must allow for a node with no
	// texture.
	UTexture* Texture = nullptr;
};

class UMaterialExpressionTextureSample : public UMaterialExpressionTextureBase
{
	// Compile and GetCaption here are inherited by the parameter subclasses below, except where
	// they override them.
	SORVAN_EXPRESSION_BODY(UMaterialExpressionTextureSample, UMaterialExpressionTextureBase)
	FExpressionInput Coordinates;
	FExpressionInput TextureObject;
	// This int is kept apart from the Coordinates input and is used alongside it.
	int32 ConstCoordinate = 0;
	// Every sample node adds one to the compiler's sampler count, including the parameter
	// subclasses that do not override this.
	virtual int32 GetSamplerCount() const override { return 1; }
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

/** A texture sample whose texture is a parameter. */
class UMaterialExpressionTextureSampleParameter : public UMaterialExpressionTextureSample
{
	// Uses DECLARE_CLASS, so it keeps UMaterialExpressionTextureSample's Compile, ListInputs and
	// sampler count. It overrides only its caption and its parameter declaration.
	DECLARE_CLASS(UMaterialExpressionTextureSampleParameter, UMaterialExpressionTextureSample)
public:
	UMaterialExpressionTextureSampleParameter() = default;
	// These fields repeat the members of UMaterialExpressionParameter because this class does not
	// derive from it. Code that casts to that base will not find this parameter.
	FName ParameterName;
	FName Group;
	virtual bool GetParameterDeclaration(FName& OutName, EMaterialParameterType& OutType) const override;
	virtual void GetCaption(TArray<FString>& OutCaptions) const override;
};

class UMaterialExpressionTextureSampleParameter2D : public UMaterialExpressionTextureSampleParameter
{
	DECLARE_CLASS(UMaterialExpressionTextureSampleParameter2D, UMaterialExpressionTextureSampleParameter)
public:
	// The constructor is the only thing this subclass adds.
	UMaterialExpressionTextureSampleParameter2D();
};

/** A texture object parameter: passes a texture, sampled elsewhere. */
class UMaterialExpressionTextureObjectParameter : public UMaterialExpressionTextureSampleParameter
{
	// Keeps the inherited Coordinates and TextureObject members, but the empty ListInputs below
	// hides them. The node then has no inputs and adds no sampler.
	SORVAN_EXPRESSION_BODY(UMaterialExpressionTextureObjectParameter, UMaterialExpressionTextureSampleParameter)
	virtual int32 GetSamplerCount() const override { return 0; }
protected:
	virtual void ListInputs(TArray<FInputSlot>& /*OutInputs*/) override {}
};

class UMaterialExpressionTextureObject : public UMaterialExpressionTextureBase
{
	// Passes a texture on and overrides neither ListInputs nor GetSamplerCount, so it has no
	// inputs and is counted as zero samplers.
	SORVAN_EXPRESSION_BODY(UMaterialExpressionTextureObject, UMaterialExpressionTextureBase)
};

/** The shared body of the two-operand arithmetic nodes: A and B, with constants for open inputs. */
class UMaterialExpressionArithmeticBase : public UMaterialExpression
{
	DECLARE_CLASS(UMaterialExpressionArithmeticBase, UMaterialExpression)
public:
	// The constructor is out of line, so the output setup for all four arithmetic nodes lives
	// there.
	UMaterialExpressionArithmeticBase();
	FExpressionInput A;
	FExpressionInput B;
	float ConstA = 0.0f;
	// The defaults fill in for open inputs. With only A connected to 3, Multiply works on 3 and 1,
	// while Add and Subtract work on 3 and 1 as well.
	float ConstB = 1.0f;
	// A single Compile serves Multiply, Add, Subtract and Divide. Any rule that differs between
	// these operations has to live here, because the subclasses override only their captions.
	virtual int32 Compile(FMaterialCompiler& Compiler, int32 OutputIndex) override;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
	// Each subclass passes only its title to this helper, so the caption layout is shared by all
	// four nodes.
	void CaptionWithConstants(const TCHAR* Title, TArray<FString>& OutCaptions) const;
};

// Differs from its siblings only in its constructor and caption title.
class UMaterialExpressionMultiply : public UMaterialExpressionArithmeticBase
{
	DECLARE_CLASS(UMaterialExpressionMultiply, UMaterialExpressionArithmeticBase)
public:
	UMaterialExpressionMultiply();
	virtual void GetCaption(TArray<FString>& OutCaptions) const override { CaptionWithConstants(TEXT("Multiply"), OutCaptions); }
};

class UMaterialExpressionAdd : public UMaterialExpressionArithmeticBase
{
	DECLARE_CLASS(UMaterialExpressionAdd, UMaterialExpressionArithmeticBase)
public:
	UMaterialExpressionAdd();
	virtual void GetCaption(TArray<FString>& OutCaptions) const override { CaptionWithConstants(TEXT("Add"), OutCaptions); }
};

class UMaterialExpressionSubtract : public UMaterialExpressionArithmeticBase
{
	DECLARE_CLASS(UMaterialExpressionSubtract, UMaterialExpressionArithmeticBase)
public:
	UMaterialExpressionSubtract();
	virtual void GetCaption(TArray<FString>& OutCaptions) const override { CaptionWithConstants(TEXT("Subtract"), OutCaptions); }
};

class UMaterialExpressionDivide : public UMaterialExpressionArithmeticBase
{
	DECLARE_CLASS(UMaterialExpressionDivide, UMaterialExpressionArithmeticBase)
public:
	UMaterialExpressionDivide();
	virtual void GetCaption(TArray<FString>& OutCaptions) const override { CaptionWithConstants(TEXT("Divide"), OutCaptions); }
};

class UMaterialExpressionLinearInterpolate : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionLinearInterpolate, UMaterialExpression)
	FExpressionInput A;
	FExpressionInput B;
	FExpressionInput Alpha;
	float ConstA = 0.0f;
	float ConstB = 1.0f;
	// The blend amount used while Alpha is open; at 0.5 the result is halfway from ConstA to
	// ConstB.
	float ConstAlpha = 0.5f;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

class UMaterialExpressionComponentMask : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionComponentMask, UMaterialExpression)
	FExpressionInput Input;
	// Each flag keeps one channel of Input. The four flags all start false.
	bool R = false;
	bool G = false;
	bool B = false;
	bool A = false;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

class UMaterialExpressionAppendVector : public UMaterialExpression
{
	// Joins A and B into one value, so its result depends on the component counts of both inputs.
	SORVAN_EXPRESSION_BODY(UMaterialExpressionAppendVector, UMaterialExpression)
	FExpressionInput A;
	FExpressionInput B;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

class UMaterialExpressionTime : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionTime, UMaterialExpression)
	bool bIgnorePause = false;
	bool bOverride_Period = false;
	float Period = 0.0f;
};

class UMaterialExpressionPanner : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionPanner, UMaterialExpression)
	FExpressionInput Coordinate;
	FExpressionInput Time;
	FExpressionInput Speed;
	float SpeedX = 0.0f;
	float SpeedY = 0.0f;
	// Used together with the Coordinate input, as UMaterialExpressionTextureSample does with its
	// own Coordinates.
	int32 ConstCoordinate = 0;
	bool bFractionalPart = false;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

class UMaterialExpressionTextureCoordinate : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionTextureCoordinate, UMaterialExpression)
	int32 CoordinateIndex = 0;
	float UTiling = 1.0f;
	float VTiling = 1.0f;
};

/** A call of a material function: one input per function input, one output per function output. */
class UMaterialExpressionMaterialFunctionCall : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionMaterialFunctionCall, UMaterialExpression)
	UMaterialFunction* MaterialFunction = nullptr;
	// Rebuilt by SetMaterialFunction. Each entry pairs an input expression of the function with
	// the pin that this call exposes for it.
	TArray<FFunctionExpressionInput> FunctionInputs;
	TArray<FFunctionExpressionOutput> FunctionOutputs;
	/** Points the call at Function and rebuilds its inputs and outputs from it. */
	bool SetMaterialFunction(UMaterialFunction* NewFunction);
protected:
	// The call's inputs come from FunctionInputs, so their count changes whenever the function is
	// set again.
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

class UMaterialExpressionFunctionInput : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionFunctionInput, UMaterialExpression)
	FExpressionInput Preview;
	FName InputName;
	FString Description;
	// A new input starts as a three-component vector.
	EFunctionInputType InputType = FunctionInput_Vector3;
	bool bUsePreviewValueAsDefault = false;
	int32 SortPriority = 0;
	/** The input a call node feeds while this input is compiled for it; null outside a call. */
	FExpressionInput* CallInput = nullptr;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

class UMaterialExpressionFunctionOutput : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionFunctionOutput, UMaterialExpression)
	FExpressionInput A;
	FName OutputName;
	FString Description;
	int32 SortPriority = 0;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

class UMaterialExpressionNamedRerouteDeclaration : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionNamedRerouteDeclaration, UMaterialExpression)
	FExpressionInput Input;
	FName Name;
	FLinearColor NodeColor = FLinearColor(1, 1, 1, 1);
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

class UMaterialExpressionNamedRerouteUsage : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionNamedRerouteUsage, UMaterialExpression)
	UMaterialExpressionNamedRerouteDeclaration* Declaration = nullptr;
};

/** A comment box; it has no inputs or outputs and compiles to nothing. */
class UMaterialExpressionComment : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionComment, UMaterialExpression)
	int32 SizeX = 400;
	int32 SizeY = 100;
	FString Text;
	FLinearColor CommentColor = FLinearColor(1, 1, 1, 1);
	int32 FontSize = 18;
};

/** A wire's bend point: passes its one input through unchanged. */
class UMaterialExpressionReroute : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionReroute, UMaterialExpression)
	FExpressionInput Input;
protected:
	// This single listed input is what the node passes through.
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

/** 1 - Input, component by component ("1-x"). */
class UMaterialExpressionOneMinus : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionOneMinus, UMaterialExpression)
	FExpressionInput Input;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

/** The absolute value of each component. */
class UMaterialExpressionAbs : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionAbs, UMaterialExpression)
	FExpressionInput Input;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

/** Each component clamped to 0..1. */
class UMaterialExpressionSaturate : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionSaturate, UMaterialExpression)
	FExpressionInput Input;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

/** Input clamped between Min and Max (the defaults stand in for open inputs). */
class UMaterialExpressionClamp : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionClamp, UMaterialExpression)
	FExpressionInput Input;
	FExpressionInput Min;
	FExpressionInput Max;
	// These defaults stand in for Min and Max when those inputs are open. With neither connected,
	// Input is clamped to 0..1, the same as Saturate.
	float MinDefault = 0.0f;
	float MaxDefault = 1.0f;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

/** Base raised to Exponent (ConstExponent when the exponent is open); the result has Base's type. */
class UMaterialExpressionPower : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionPower, UMaterialExpression)
	FExpressionInput Base;
	FExpressionInput Exponent;
	// With Exponent open, the default exponent of 2 squares Base.
	float ConstExponent = 2.0f;
protected:
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

/** The dot product of A and B, one float ("Dot"). */
class UMaterialExpressionDotProduct : public UMaterialExpression
{
	SORVAN_EXPRESSION_BODY(UMaterialExpressionDotProduct, UMaterialExpression)
	FExpressionInput A;
	FExpressionInput B;
protected:
	// Lists A and B. The result is a single float whatever the widths of A and B.
	virtual void ListInputs(TArray<FInputSlot>& OutInputs) override;
};

#undef SORVAN_EXPRESSION_BODY
