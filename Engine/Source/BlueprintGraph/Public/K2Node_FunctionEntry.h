#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"
#include "K2Node_FunctionTerminator.h"

/** What the user declares about a Blueprint function; it becomes the compiled function's metadata. */
struct FKismetUserDeclaredFunctionMetadata
{
	DECLARE_STRUCT(FKismetUserDeclaredFunctionMetadata)

	FText ToolTip;
	FText Category;
	FText Keywords;
	FText CompactNodeTitle;
	FString DeprecationMessage;
	bool bIsDeprecated = false;
	bool bCallInEditor = false;
	bool bThreadSafe = false;
	/** Further keys the user set ("BlueprintProtected", "BlueprintPrivate", ...), copied onto the compiled function. */
	TMap<FName, FString> MetaData;

	void SetMetaData(FName Key, const FString& Value) { MetaData.Add(Key, Value); }
	const FString* FindMetaData(FName Key) const { return MetaData.Find(Key); }
	bool HasMetaData(FName Key) const { return MetaData.Contains(Key); }
};

/** The entry of a function graph: its parameters are output pins; it carries the function's flags and local variables. */
class UK2Node_FunctionEntry : public UK2Node_FunctionTerminator
{
	DECLARE_CLASS(UK2Node_FunctionEntry, UK2Node_FunctionTerminator)
public:
	UK2Node_FunctionEntry() = default;

	TArray<FBPVariableDescription> LocalVariables;
	bool bEnforceConstCorrectness = false;
	FKismetUserDeclaredFunctionMetadata MetaData;

	/** Function flags the user chose (FUNC_BlueprintPure, FUNC_Const, access, ...) on top of the defaults. */
	int32 GetExtraFlags() const { return ExtraFlags; }
	void SetExtraFlags(int32 InFlags) { ExtraFlags = InFlags; }
	void AddExtraFlags(int32 InFlags) { ExtraFlags |= InFlags; }
	void ClearExtraFlags(int32 InFlags) { ExtraFlags &= ~InFlags; }

	virtual void AllocateDefaultPins() override;
	virtual bool NodeCausesStructuralBlueprintChange() const override { return true; }
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual EEdGraphPinDirection GetUserPinDirection(const FUserPinInfo& Info) const override { (void)Info; return EGPD_Output; }
	int32 GetFunctionFlags() const;
	virtual bool IsNodePure() const override { return false; }

private:
	int32 ExtraFlags = 0;
};
