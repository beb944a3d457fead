#pragma once

#include "CoreMinimal.h"
#include "Materials/Material.h"
#include "Templates/SubclassOf.h"

class UMaterialFunction;
class UMaterialInstanceConstant;
class UTexture;

/**
 * Edits materials, material functions and instances as a script would: create, wire and delete
 * expressions, recompile, read statistics and set instance parameters. Every change calls Modify on
 * what it changes first, so an open transaction can undo it.
 */
class UMaterialEditingLibrary : public UObject
{
	DECLARE_CLASS(UMaterialEditingLibrary, UObject)
public:
	UMaterialEditingLibrary() = default;

	/** A new expression of ExpressionClass in Material at the position; null for an abstract or non-expression class. */
	static UMaterialExpression* CreateMaterialExpression(UMaterial* Material, TSubclassOf<UMaterialExpression> ExpressionClass, int32 NodePosX = 0, int32 NodePosY = 0);
	static UMaterialExpression* CreateMaterialExpressionInFunction(UMaterialFunction* MaterialFunction, TSubclassOf<UMaterialExpression> ExpressionClass, int32 NodePosX = 0, int32 NodePosY = 0);
	/** Removes the expression and every wire into it or out of it. */
	static void DeleteMaterialExpression(UMaterial* Material, UMaterialExpression* Expression);
	/**
	 * Wires an output of From to an input of To. Outputs and inputs are found by name (letter case
	 * ignored); an empty name means the first output, or the first input. False when either is missing.
	 */
	static bool ConnectMaterialExpressions(UMaterialExpression* FromExpression, FString FromOutputName, UMaterialExpression* ToExpression, FString ToInputName);
	/** Wires an output of From to a root input of its material. */
	static bool ConnectMaterialProperty(UMaterialExpression* FromExpression, FString FromOutputName, EMaterialProperty Property);
	static void RecompileMaterial(UMaterial* Material);
	static int32 GetNumMaterialExpressions(const UMaterial* Material);
	static UMaterialExpression* GetMaterialPropertyInputNode(UMaterial* Material, EMaterialProperty Property);
	/** The name of the output that feeds the root input; empty when nothing feeds it. */
	static FString GetMaterialPropertyInputNodeOutputName(UMaterial* Material, EMaterialProperty Property);
	static FMaterialStatistics GetStatistics(UMaterialInterface* Material);

	static void GetScalarParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames);
	static void GetVectorParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames);
	static void GetTextureParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames);
	static void GetStaticSwitchParameterNames(UMaterialInterface* Material, TArray<FName>& ParameterNames);

	static float GetMaterialDefaultScalarParameterValue(UMaterial* Material, FName ParameterName);
	static FLinearColor GetMaterialDefaultVectorParameterValue(UMaterial* Material, FName ParameterName);
	static UTexture* GetMaterialDefaultTextureParameterValue(UMaterial* Material, FName ParameterName);
	static bool GetMaterialDefaultStaticSwitchParameterValue(UMaterial* Material, FName ParameterName);

	static float GetMaterialInstanceScalarParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, EMaterialParameterAssociation Association = GlobalParameter);
	static FLinearColor GetMaterialInstanceVectorParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, EMaterialParameterAssociation Association = GlobalParameter);
	static UTexture* GetMaterialInstanceTextureParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, EMaterialParameterAssociation Association = GlobalParameter);
	static bool GetMaterialInstanceStaticSwitchParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, EMaterialParameterAssociation Association = GlobalParameter);

	/** Each setter overrides a parameter the parent chain declares with that kind; false (nothing set) otherwise. */
	static bool SetMaterialInstanceScalarParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, float Value, EMaterialParameterAssociation Association = GlobalParameter);
	static bool SetMaterialInstanceVectorParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, FLinearColor Value, EMaterialParameterAssociation Association = GlobalParameter);
	static bool SetMaterialInstanceTextureParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, UTexture* Value, EMaterialParameterAssociation Association = GlobalParameter);
	static bool SetMaterialInstanceStaticSwitchParameterValue(UMaterialInstanceConstant* Instance, FName ParameterName, bool Value, EMaterialParameterAssociation Association = GlobalParameter, bool bUpdateStaticPermutations = true);
	static void UpdateMaterialInstance(UMaterialInstanceConstant* Instance);
};
