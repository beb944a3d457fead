/*
 * Edits materials and material functions from script: it creates expression nodes inside a
 * material or function, deletes them after unhooking every input and root property that read them,
 * wires outputs to inputs or to the material's root properties by name, and reads or writes
 * parameter values on materials and constant instances. The anonymous helpers hold the shared
 * steps: the creatability check, placing a new node, resolving output and input names to slots,
 * and resetting an input. Graph and parameter edits call Modify on each existing object before
 * changing it, so the change is recorded for undo.
 */
#include "MaterialEditingLibrary.h"

#include "Engine/Texture.h"
#include "Materials/MaterialExpressions.h"
#include "Materials/MaterialFunction.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

// StaticRegisterFields adds nothing to the registrar; only the class itself is registered under
// the MaterialEditor script package.
IMPLEMENT_CLASS(UMaterialEditingLibrary, TEXT("/Script/MaterialEditor"), CLASS_None)
void UMaterialEditingLibrary::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

namespace
{
	// A null class fails here, as does one outside the UMaterialExpression hierarchy or flagged
	// abstract, deprecated or superseded; both create functions then return null without touching
	// their target.
	bool IsCreatable(UClass* ExpressionClass)
	{
		return ExpressionClass && ExpressionClass->IsChildOf(UMaterialExpression::StaticClass())
			&& !ExpressionClass->HasAnyClassFlags(CLASS_Abstract | CLASS_Deprecated | CLASS_NewerVersionExists);
	}

	// RF_Transactional lets the new node take part in undo; the caller must still set its Material
	// or Function back pointer and add it to the owner's collection, since this helper does
	// neither.
	UMaterialExpression* NewExpression(UObject* Owner, UClass* ExpressionClass, int32 NodePosX, int32 NodePosY)
	{
		UMaterialExpression* Expression = NewObject<UMaterialExpression>(Owner, ExpressionClass, NAME_None, RF_Transactional);
		Expression->MaterialExpressionEditorX = NodePosX;
		Expression->MaterialExpressionEditorY = NodePosY;
		Expression->MarkPackageDirty();
		return Expression;
	}

	/** The output of Expression named Name (letter case ignored); the first one for an empty name. */
	int32 FindOutputIndex(UMaterialExpression* Expression, const FString& Name)
	{
		// A node with no outputs gives INDEX_NONE even for an empty name; with several matches the
		// first wins, e.g. outputs "RGB", "R" and name "r" give 1.
		TArray<FExpressionOutput>& Outputs = Expression->GetOutputs();
		if (Name.IsEmpty())
		{
			return Outputs.Num() > 0 ? 0 : INDEX_NONE;
		}
		for (int32 Index = 0; Index < Outputs.Num(); ++Index)
		{
			if (Outputs[Index].OutputName.ToString().Equals(Name, ESearchCase::IgnoreCase))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	// Null input slots are skipped, so an empty name returns the first real input; names match
	// without regard to letter case and the first match wins.
	FExpressionInput* FindInputByName(UMaterialExpression* Expression, const FString& Name)
	{
		for (int32 Index = 0; Index < Expression->CountInputs(); ++Index)
		{
			FExpressionInput* Input = Expression->GetInput(Index);
			if (Input && (Name.IsEmpty() || Expression->GetInputName(Index).ToString().Equals(Name, ESearchCase::IgnoreCase)))
			{
				return Input;
			}
		}
		return nullptr;
	}

	// The Material back pointer is preferred; when it is unset and the outer is not a UMaterial,
	// the result is null.
	UMaterial* OwningMaterial(UMaterialExpression* Expression)
	{
		return Expression->Material ? Expression->Material : Cast<UMaterial>(Expression->GetOuter());
	}

	// Built once on first call; DeleteMaterialExpression unhooks the deleted node only from the
	// root properties listed here.
	const TArray<EMaterialProperty>& AllRootProperties()
	{
		static const TArray<EMaterialProperty> Properties = {MP_BaseColor, MP_Metallic, MP_Specular, MP_Roughness, MP_Anisotropy, MP_EmissiveColor,
			MP_Opacity, MP_OpacityMask, MP_Normal, MP_Tangent, MP_WorldPositionOffset, MP_SubsurfaceColor, MP_AmbientOcclusion, MP_Refraction,
			MP_PixelDepthOffset, MP_Displacement, MP_FrontMaterial, MP_MaterialAttributes};
		return Properties;
	}

	// OutputIndex goes back to 0 so the input reads as plainly unlinked, not as pointing at a
	// stale slot.
	void ClearInput(FExpressionInput& Input)
	{
		Input.Expression = nullptr;
		Input.OutputIndex = 0;
	}
}

UMaterialExpression* UMaterialEditingLibrary::CreateMaterialExpression(UMaterial* Material, TSubclassOf<UMaterialExpression> ExpressionClass, int32 NodePosX, int32 NodePosY)
{
	UClass* Class = ExpressionClass.Get();
	// Failing here returns before Modify, so nothing is recorded and nothing changes.
	if (!Material || !IsCreatable(Class))
	{
		return nullptr;
	}
	Material->Modify();
	UMaterialExpression* Expression = NewExpression(Material, Class, NodePosX, NodePosY);
	// OwningMaterial reads this pointer, which ConnectMaterialProperty needs to find the
	// material's root inputs.
	Expression->Material = Material;
	Material->ExpressionCollection.AddExpression(Expression);
	return Expression;
}

UMaterialExpression* UMaterialEditingLibrary::CreateMaterialExpressionInFunction(UMaterialFunction* MaterialFunction, TSubclassOf<UMaterialExpression> ExpressionClass, int32 NodePosX, int32 NodePosY)
{
	UClass* Class = ExpressionClass.Get();
	if (!MaterialFunction || !IsCreatable(Class))
	{
		return nullptr;
	}
	MaterialFunction->Modify();
	UMaterialExpression* Expression = NewExpression(MaterialFunction, Class, NodePosX, NodePosY);
	Expression->Function = MaterialFunction;
	MaterialFunction->ExpressionCollection.AddExpression(Expression);
	return Expression;
}

// Order matters: every input and root property that reads the node is cleared first, then the node
// leaves the collection and is marked as garbage, so no link is left pointing at a dead object.
void UMaterialEditingLibrary::DeleteMaterialExpression(UMaterial* Material, UMaterialExpression* Expression)
{
	if (!Material || !Expression)
	{
		return;
	}
	Material->Modify();
	for (UMaterialExpression* Other : Material->GetExpressions())
	{
		// The node's own inputs are skipped, since the node itself is being removed.
		if (!Other || Other == Expression)
		{
			continue;
		}
		for (int32 Index = 0; Index < Other->CountInputs(); ++Index)
		{
			FExpressionInput* Input = Other->GetInput(Index);
			if (Input && Input->Expression == Expression)
			{
				// Each node is modified only when one of its inputs actually changes, keeping
				// untouched nodes out of the undo record.
				Other->Modify();
				ClearInput(*Input);
			}
		}
	}
	for (const EMaterialProperty Property : AllRootProperties())
	{
		FExpressionInput* Root = Material->GetExpressionInputForProperty(Property);
		if (Root && Root->Expression == Expression)
		{
			// No separate Modify here: the material was already modified before the loop.
			ClearInput(*Root);
		}
	}
	Expression->Modify();
	Material->ExpressionCollection.RemoveExpression(Expression);
	Expression->MarkAsGarbage();
}

// Empty names pick the first output and the first non-null input; if either name fails to resolve
// it returns false and nothing is modified.
bool UMaterialEditingLibrary::ConnectMaterialExpressions(UMaterialExpression* FromExpression, FString FromOutputName, UMaterialExpression* ToExpression, FString ToInputName)
{
	if (!FromExpression || !ToExpression)
	{
		return false;
	}
	const int32 OutputIndex = FindOutputIndex(FromExpression, FromOutputName);
	FExpressionInput* Input = FindInputByName(ToExpression, ToInputName);
	if (OutputIndex == INDEX_NONE || !Input)
	{
		return false;
	}
	// Only the target is modified, because the link is stored on its input, not on the source
	// node.
	ToExpression->Modify();
	Input->Connect(OutputIndex, FromExpression);
	return true;
}

bool UMaterialEditingLibrary::ConnectMaterialProperty(UMaterialExpression* FromExpression, FString FromOutputName, EMaterialProperty Property)
{
	UMaterial* Material = FromExpression ? OwningMaterial(FromExpression) : nullptr;
	FExpressionInput* Root = Material ? Material->GetExpressionInputForProperty(Property) : nullptr;
	// INDEX_NONE here covers every failure at once: null source, no owning material, no root input
	// for the property, or an unresolved output name; when it is not INDEX_NONE, Material and Root
	// are both non-null.
	const int32 OutputIndex = Root ? FindOutputIndex(FromExpression, FromOutputName) : INDEX_NONE;
	if (OutputIndex == INDEX_NONE)
	{
		return false;
	}
	Material->Modify();
	Root->Connect(OutputIndex, FromExpression);
	return true;
}

void UMaterialEditingLibrary::RecompileMaterial(UMaterial* Material)
{
	if (Material)
	{
		Material->ForceRecompileForRendering();
		Material->MarkPackageDirty();
	}
}

int32 UMaterialEditingLibrary::GetNumMaterialExpressions(const UMaterial* Material)
{
	return Material ? Material->GetExpressions().Num() : 0;
}

UMaterialExpression* UMaterialEditingLibrary::GetMaterialPropertyInputNode(UMaterial* Material, EMaterialProperty Property)
{
	FExpressionInput* Root = Material ? Material->GetExpressionInputForProperty(Property) : nullptr;
	return Root ? Root->Expression : nullptr;
}

// Returns empty when nothing is linked or the stored OutputIndex is out of range, which a caller
// cannot tell apart from an output whose name is empty.
FString UMaterialEditingLibrary::GetMaterialPropertyInputNodeOutputName(UMaterial* Material, EMaterialProperty Property)
{
	FExpressionInput* Root = Material ? Material->GetExpressionInputForProperty(Property) : nullptr;
	if (!Root || !Root->Expression)
	{
		return FString();
	}
	const TArray<FExpressionOutput>& Outputs = Root->Expression->GetOutputs();
	return Outputs.IsValidIndex(Root->OutputIndex) ? Outputs[Root->OutputIndex].OutputName.ToString() : FString();
}

FMaterialStatistics UMaterialEditingLibrary::GetStatistics(UMaterialInterface* Material)
{
	// Instances resolve to their base material, so the statistics are those of the base.
	UMaterial* Base = Material ? Material->GetBaseMaterial() : nullptr;
	if (!Base)
	{
		return FMaterialStatistics();
	}
	// With no resource for the highest feature level the material is recompiled before the
	// resource is read again.
	if (!Base->GetMaterialResource(GMaxRHIFeatureLevel))
	{
		Base->ForceRecompileForRendering();
	}
	return Base->GetMaterialResource(GMaxRHIFeatureLevel)->GetStatistics();
}

void UMaterialEditingLibrary::GetScalarParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames)
{
	// Reset first, so a null material yields an empty list rather than the caller's old entries.
	ParameterNames.Reset();
	if (Material)
	{
		Material->GetAllParameterNames(EMaterialParameterType::Scalar, ParameterNames);
	}
}

void UMaterialEditingLibrary::GetVectorParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames)
{
	ParameterNames.Reset();
	if (Material)
	{
		Material->GetAllParameterNames(EMaterialParameterType::Vector, ParameterNames);
	}
}

void UMaterialEditingLibrary::GetTextureParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames)
{
	ParameterNames.Reset();
	if (Material)
	{
		Material->GetAllParameterNames(EMaterialParameterType::Texture, ParameterNames);
	}
}

void UMaterialEditingLibrary::GetStaticSwitchParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames)
{
	ParameterNames.Reset();
	if (Material)
	{
		Material->GetAllParameterNames(EMaterialParameterType::StaticSwitch, ParameterNames);
	}
}

float UMaterialEditingLibrary::GetMaterialDefaultScalarParameterValue(UMaterial* Material, FName ParameterName)
{
	// Value keeps this initial 0 whenever the material is null or the getter does not write it;
	// the vector, texture and switch getters below fall back to transparent black, null and false
	// the same way.
	float Value = 0.0f;
	if (Material)
	{
		Material->GetScalarParameterValue(ParameterName, Value);
	}
	return Value;
}

FLinearColor UMaterialEditingLibrary::GetMaterialDefaultVectorParameterValue(UMaterial* Material, FName ParameterName)
{
	FLinearColor Value(0, 0, 0, 0);
	if (Material)
	{
		Material->GetVectorParameterValue(ParameterName, Value);
	}
	return Value;
}

UTexture* UMaterialEditingLibrary::GetMaterialDefaultTextureParameterValue(UMaterial* Material, FName ParameterName)
{
	UTexture* Value = nullptr;
	if (Material)
	{
		Material->GetTextureParameterValue(ParameterName, Value);
	}
	return Value;
}

bool UMaterialEditingLibrary::GetMaterialDefaultStaticSwitchParameterValue(UMaterial* Material, FName ParameterName)
{
	bool Value = false;
	if (Material)
	{
		Material->GetStaticSwitchParameterValue(ParameterName, Value);
	}
	return Value;
}

float UMaterialEditingLibrary::GetMaterialInstanceScalarParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, EMaterialParameterAssociation Association)
{
	float Value = 0.0f;
	// Only GlobalParameter lookups are made; any other association returns the initial value
	// without querying the instance.
	if (Instance && Association == GlobalParameter)
	{
		Instance->GetScalarParameterValue(ParameterName, Value);
	}
	return Value;
}

FLinearColor UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, EMaterialParameterAssociation Association)
{
	FLinearColor Value(0, 0, 0, 0);
	if (Instance && Association == GlobalParameter)
	{
		Instance->GetVectorParameterValue(ParameterName, Value);
	}
	return Value;
}

UTexture* UMaterialEditingLibrary::GetMaterialInstanceTextureParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, EMaterialParameterAssociation Association)
{
	UTexture* Value = nullptr;
	if (Instance && Association == GlobalParameter)
	{
		Instance->GetTextureParameterValue(ParameterName, Value);
	}
	return Value;
}

bool UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, EMaterialParameterAssociation Association)
{
	bool Value = false;
	if (Instance && Association == GlobalParameter)
	{
		Instance->GetStaticSwitchParameterValue(ParameterName, Value);
	}
	return Value;
}

bool UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, float Value, EMaterialParameterAssociation Association)
{
	// Returns false without changing anything when the instance is null or does not declare a
	// scalar parameter of that name; the association is passed through into the parameter info.
	if (!Instance || !Instance->DeclaresParameter(ParameterName, EMaterialParameterType::Scalar))
	{
		return false;
	}
	Instance->Modify();
	Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(ParameterName, Association), Value);
	return true;
}

bool UMaterialEditingLibrary::SetMaterialInstanceVectorParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, FLinearColor Value, EMaterialParameterAssociation Association)
{
	if (!Instance || !Instance->DeclaresParameter(ParameterName, EMaterialParameterType::Vector))
	{
		return false;
	}
	Instance->Modify();
	Instance->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(ParameterName, Association), Value);
	return true;
}

bool UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, UTexture* Value, EMaterialParameterAssociation Association)
{
	if (!Instance || !Instance->DeclaresParameter(ParameterName, EMaterialParameterType::Texture))
	{
		return false;
	}
	Instance->Modify();
	Instance->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(ParameterName, Association), Value);
	return true;
}

bool UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, bool Value, EMaterialParameterAssociation Association, bool bUpdateStaticPermutations)
{
	if (!Instance || !Instance->DeclaresParameter(ParameterName, EMaterialParameterType::StaticSwitch))
	{
		return false;
	}
	Instance->Modify();
	Instance->SetStaticSwitchParameterValueEditorOnly(FMaterialParameterInfo(ParameterName, Association), Value);
	// With bUpdateStaticPermutations set, UpdateMaterialInstance runs right after the value is
	// stored, so the instance gets PostEditChange and is marked dirty.
	if (bUpdateStaticPermutations)
	{
		UpdateMaterialInstance(Instance);
	}
	return true;
}

void UMaterialEditingLibrary::UpdateMaterialInstance(UMaterialInstanceConstant* Instance)
{
	if (Instance)
	{
		// PostEditChange runs before the package is marked dirty; this function does not call
		// Modify, so the instance is not recorded for undo here.
		Instance->PostEditChange();
		Instance->MarkPackageDirty();
	}
}
