#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/UserDefinedStruct.h"

/** Editing user-defined structures as the structure editor does. */
class FStructureEditorUtils
{
public:
	/** A new structure asset with one Boolean member "MemberVar_0". */
	static UUserDefinedStruct* CreateUserDefinedStruct(UObject* InParent, FName Name, EObjectFlags Flags);
	/** Appends a member "MemberVar_<N>" of that type; false for a type a structure cannot hold. */
	static bool AddVariable(UUserDefinedStruct* Struct, const FEdGraphPinType& VarType);
	/** Removes a member; the last one stays (a structure has at least one). */
	static bool RemoveVariable(UUserDefinedStruct* Struct, FGuid VarGuid);
	/** Sets the member's display name; false when empty, invalid or taken by another member. */
	static bool RenameVariable(UUserDefinedStruct* Struct, FGuid VarGuid, const FString& NewDisplayNameStr);
	static bool ChangeVariableType(UUserDefinedStruct* Struct, FGuid VarGuid, const FEdGraphPinType& NewType);
	/** Sets the member's default value (text form); false when the value does not fit the type. */
	static bool ChangeVariableDefaultValue(UUserDefinedStruct* Struct, FGuid VarGuid, const FString& NewDefaultValue);
	static bool IsUniqueVariableFriendlyName(UUserDefinedStruct* Struct, const FString& DisplayName);
	static FString GetVariableFriendlyName(const UUserDefinedStruct* Struct, FGuid VarGuid);
	static FStructVariableDescription* GetVarDescByGuid(UUserDefinedStruct* Struct, FGuid VarGuid);
	static TArray<FStructVariableDescription>& GetVarDesc(UUserDefinedStruct* Struct);
	/** Rebuilds the structure's properties from its members. */
	static void CompileStructure(UUserDefinedStruct* Struct);
};
