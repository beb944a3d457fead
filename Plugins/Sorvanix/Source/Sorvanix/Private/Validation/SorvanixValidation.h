// Argument validation of the agent's tool calls: every call the model makes is checked here before
// its handler runs, and a refusal names each bad argument so the model can correct itself.

#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

/** One refused argument: the key path of the argument and what is wrong with it. */
struct FValidationError
{
	FString Field;
	FString Message;
};

/** The outcome of one validator: valid until the first error is added, errors in the order found. */
struct FValidationResult
{
	bool bIsValid = true;
	TArray<FValidationError> Errors;

	void AddError(const FString& Field, const FString& Message);
	void AddError(FString&& Field, FString&& Message);

	/** Appends the errors of another result (an operation's) after the ones collected so far. */
	void Append(FValidationResult&& Other);

	/** The failure envelope ("VALIDATION_ERROR") as the engine's pretty JSON writer lays it out. */
	FString ToJsonString() const;
};

/**
 * The tool validators. All members are static, pure and callable from any thread: they read only the
 * argument object handed to them; the few fixed word lists they share are built once on first use.
 */
class FSorvanixValidation
{
public:
	typedef FValidationResult (*FToolValidator)(const TSharedPtr<FJsonObject>& Args);

	/** The validator of a tool, its name compared ignoring letter case; null for a tool without one. */
	static FToolValidator FindToolValidator(const FString& ToolName);

	/** Runs the tool's validator; a tool without a validator is valid. */
	static FValidationResult ValidateToolCall(const FString& ToolName, const TSharedPtr<FJsonObject>& Args);

	/**
	 * The rule for every path argument that names an asset or a folder: "/Game" exactly, or "/Game/"
	 * in any letter case followed by segments that are neither empty, "." nor "..", and no backslash
	 * or control character anywhere. A single trailing "/" (a folder written with its separator) is
	 * allowed.
	 */
	static bool IsGamePath(const FString& Path);

	/** For a path IsGamePath refuses: what is wrong with it, naming Key ("'path' must not contain ..."). */
	static FString DescribeGamePathProblem(const FString& Key, const FString& Path);

	/** A letter or "_" first, then letters, digits or "_"; letters and digits by Unicode category. */
	static bool IsValidIdentifier(const FString& Name);

	// Blueprint graph tools
	static FValidationResult ValidateReadBlueprint(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateWriteBlueprint(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateEditBlueprint(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateEditOperation(const TSharedPtr<FJsonObject>& Operation, int32 Index);
	static FValidationResult ValidateCompileBlueprint(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateInsertNode(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateLayoutGraph(const TSharedPtr<FJsonObject>& Args);

	// Blueprint structure and components
	static FValidationResult ValidateManageBlueprint(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateManageOperation(const TSharedPtr<FJsonObject>& Operation, int32 Index);
	static FValidationResult ValidateManageComponents(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateComponentOperation(const TSharedPtr<FJsonObject>& Operation, int32 Index);

	// Materials
	static FValidationResult ValidateReadMaterial(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateCompileMaterial(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateCreateMaterialExpression(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateEditMaterial(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateMaterialEditOperation(const TSharedPtr<FJsonObject>& Op, int32 Index);
	static FValidationResult ValidateCreateMaterialInstance(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateSetMaterialInstanceParameter(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateManageMaterial(const TSharedPtr<FJsonObject>& Args);

	// Widget Blueprints
	static FValidationResult ValidateReadWidget(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateEditWidget(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateWidgetEditOperation(const TSharedPtr<FJsonObject>& Op, int32 Index);

	// Animation assets and state machines
	static FValidationResult ValidateAnimation(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateAnimationOperation(const TSharedPtr<FJsonObject>& Op, int32 Index);
	static FValidationResult ValidateStateMachine(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateStateMachineOperation(const TSharedPtr<FJsonObject>& Op, int32 Index);

	// Assets
	static FValidationResult ValidateCreateAsset(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateManageAsset(const TSharedPtr<FJsonObject>& Args);

	// Search and inspection
	static FValidationResult ValidateSearchAssets(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateSearchNodes(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateGetReferences(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateInspectClass(const TSharedPtr<FJsonObject>& Args);

	// Source and logs
	static FValidationResult ValidateReadSource(const TSharedPtr<FJsonObject>& Args);
	static FValidationResult ValidateReadLogs(const TSharedPtr<FJsonObject>& Args);
};
