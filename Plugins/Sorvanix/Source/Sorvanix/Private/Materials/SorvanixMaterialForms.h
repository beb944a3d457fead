#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"
#include "HttpServerRequest.h"
#include "Materials/MaterialInterface.h"

class FJsonObject;
class FJsonValue;
class IAssetEditorInstance;
class UMaterial;
class UMaterialExpression;
class UMaterialFunction;
class UObject;
struct FMaterialShadingModelField;

/** One root input the material tools can name, and the engine property it stands for. */
struct FMaterialPropertyName
{
	EMaterialProperty Property;
	const TCHAR* Name;
};

/** The shared pieces of the material tools: JSON forms, the root-input table and the edited material. */
namespace SorvanixMaterials
{
	/** The 18 nameable root inputs, in the order replies list them. */
	extern const FMaterialPropertyName MaterialPropertyNames[18];

	/** Whole-name match with letter case ignored; OutProperty is left alone when nothing matches. */
	bool FindMaterialPropertyByName(const FString& Name, EMaterialProperty& OutProperty);
	/** The class name without a leading "MaterialExpression" (any letter case). */
	FString GetExpressionClassName(const UMaterialExpression* Expression);
	/** The first caption line, else the class text. */
	FString GetExpressionTitle(const UMaterialExpression* Expression);
	TSharedPtr<FJsonObject> MaterialExpressionToJson(UMaterialExpression* Expression);
	TSharedPtr<FJsonObject> MaterialFunctionToJson(UMaterialFunction* Function);
	/** "function_inputs" and "function_outputs" of Function into Data. */
	void WriteFunctionInterface(UMaterialFunction* Function, FJsonObject& Data);

	/**
	 * The material to read or edit: the open material editor's material when one is open on the
	 * asset, else the asset. OutEditor is that editor, or null.
	 */
	UMaterial* ResolveEditedMaterial(UMaterial* Material, IAssetEditorInstance*& OutEditor);
	/** Brings an open material editor up to date after a change to the material it edits. */
	void RefreshMaterialEditor(IAssetEditorInstance* Editor);

	/** The enumerator name of the lowest model in the set; "None" for an empty set or one beyond the real models. */
	FString ShadingModelName(const FMaterialShadingModelField& Models);

	/**
	 * Why Expression may not take the parameter name Name in the material, empty when it may. The
	 * engine keys parameters by name without letter case: a name another parameter node holds in
	 * another letter case ("Rough", "rough") would be one parameter under two spellings. The very
	 * same name is one parameter shared by both nodes, as the editor allows.
	 */
	FString WhyNotParameterName(const UMaterial* Material, const UMaterialExpression* Expression, const FString& Name);
	/** The parameter name an expression carries (scalar, vector, switch or texture parameter); unset for other nodes. */
	TOptional<FName> GetParameterName(const UMaterialExpression* Expression);
	/** "[0] \"A\", [1] \"B\"", for messages that list where a wire can go. */
	FString ListExpressionInputs(UMaterialExpression* Expression);
	/** The compile errors of the material's resource for the editor's highest feature level. */
	TArray<FString> GetCompileErrors(UMaterial* Material);

	/** Writes one property of Object from Value; false with OutError when the property or the value is refused. */
	bool SetObjectPropertyFromJson(UObject* Object, const FString& PropertyName, const TSharedPtr<FJsonValue>& Value, FString& OutError);
	bool ParseLinearColorJson(const TSharedPtr<FJsonValue>& Value, FLinearColor& OutColor);
	/**
	 * The head every material tool shares: the body as a JSON object and its non-empty "material"
	 * text. Null after answering INVALID_JSON, or MISSING_FIELD with MissingMessage.
	 */
	TSharedPtr<FJsonObject> ParseMaterialRequest(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete, const TCHAR* MissingMessage, FString& OutMaterialText);

	/** A number as a request sends it, checked to be finite and inside the float range. */
	bool IsFiniteFloat(double Value);
}
