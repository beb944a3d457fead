/*
 * Implements the entry and result nodes that bound a function graph. Both share a
 * FunctionReference whose member name identifies the function, with the graph's own name used when
 * the member name is empty. The entry node holds user metadata, local variables and extra flags.
 * It takes its title and flags from the matching function on the referenced parent class. A graph
 * may hold only one result node, and both nodes add user-defined pins after their exec pin.
 */
#include "K2Node_FunctionTerminator.h"

#include "EdGraph/EdGraph.h"
#include "K2Node_FunctionEntry.h"
#include "K2Node_FunctionResult.h"

IMPLEMENT_CLASS(UK2Node_FunctionTerminator, TEXT("/Script/BlueprintGraph"), CLASS_Abstract)
void UK2Node_FunctionTerminator::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("FunctionReference"), &UK2Node_FunctionTerminator::FunctionReference);
}

FName UK2Node_FunctionTerminator::GetFunctionName() const
{
	// An empty reference falls back to the graph name, so a function graph named DoThing reports
	// DoThing.
	if (!FunctionReference.GetMemberName().IsNone())
	{
		return FunctionReference.GetMemberName();
	}
	const UEdGraph* Graph = GetGraph();
	// With no graph the name is NAME_None.
	return Graph ? Graph->GetFName() : NAME_None;
}

IMPLEMENT_STRUCT(FKismetUserDeclaredFunctionMetadata, TEXT("/Script/BlueprintGraph"))
void FKismetUserDeclaredFunctionMetadata::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ToolTip"), &FKismetUserDeclaredFunctionMetadata::ToolTip);
	R.Property(TEXT("Category"), &FKismetUserDeclaredFunctionMetadata::Category);
	R.Property(TEXT("Keywords"), &FKismetUserDeclaredFunctionMetadata::Keywords);
	R.Property(TEXT("CompactNodeTitle"), &FKismetUserDeclaredFunctionMetadata::CompactNodeTitle);
	R.Property(TEXT("DeprecationMessage"), &FKismetUserDeclaredFunctionMetadata::DeprecationMessage);
	R.Property(TEXT("bIsDeprecated"), &FKismetUserDeclaredFunctionMetadata::bIsDeprecated);
	R.Property(TEXT("bCallInEditor"), &FKismetUserDeclaredFunctionMetadata::bCallInEditor);
	R.Property(TEXT("bThreadSafe"), &FKismetUserDeclaredFunctionMetadata::bThreadSafe);
	R.Property(TEXT("MetaData"), &FKismetUserDeclaredFunctionMetadata::MetaData);
}

IMPLEMENT_CLASS(UK2Node_FunctionEntry, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_FunctionEntry::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("ExtraFlags"), &UK2Node_FunctionEntry::ExtraFlags);
	R.Property(TEXT("LocalVariables"), &UK2Node_FunctionEntry::LocalVariables);
	R.Property(TEXT("bEnforceConstCorrectness"), &UK2Node_FunctionEntry::bEnforceConstCorrectness);
	R.Property(TEXT("MetaData"), &UK2Node_FunctionEntry::MetaData);
}

void UK2Node_FunctionEntry::AllocateDefaultPins()
{
	CreateThenOutput();
	CreateUserDefinedPins();
}

FText UK2Node_FunctionEntry::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	const FName Name = GetFunctionName();
	// The construction script gets a fixed title rather than its function name.
	if (Name == UEdGraphSchema_K2::FN_UserConstructionScript)
	{
		return FText::FromString(TEXT("Construction Script"));
	}
	// A function found on the referenced parent class provides its friendly signature name.
	// Otherwise the plain name is made readable.
	if (UClass* Parent = FunctionReference.GetMemberParentClass())
	{
		if (UFunction* Signature = Parent->FindFunctionByName(Name))
		{
			return UEdGraphSchema_K2::GetFriendlySignatureName(Signature);
		}
	}
	return FText::FromString(NameToDisplayString(Name.ToString(), false));
}

int32 UK2Node_FunctionEntry::GetFunctionFlags() const
{
	// ExtraFlags are always kept, and the flags of a parent-class function with the same name are
	// ORed in. For example, ExtraFlags 0x1 and a parent function with 0x400 give 0x401.
	int32 Flags = ExtraFlags;
	if (UClass* Parent = FunctionReference.GetMemberParentClass())
	{
		if (UFunction* Signature = Parent->FindFunctionByName(GetFunctionName()))
		{
			Flags |= (int32)Signature->FunctionFlags;
		}
	}
	return Flags;
}

IMPLEMENT_CLASS(UK2Node_FunctionResult, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_FunctionResult::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UK2Node_FunctionResult::AllocateDefaultPins()
{
	CreateExecInput();
	CreateUserDefinedPins();
}

bool UK2Node_FunctionTerminator::CanPasteHere(const UEdGraph* TargetGraph) const
{
	// Both terminator kinds may only be pasted into a function graph.
	return Super::CanPasteHere(TargetGraph) && TargetGraph->GetSchema()->GetGraphType(TargetGraph) == GT_Function;
}

bool UK2Node_FunctionResult::CanPasteHere(const UEdGraph* TargetGraph) const
{
	if (!Super::CanPasteHere(TargetGraph))
	{
		return false;
	}
	// A result node may not be pasted into a graph that already holds another one. This node
	// itself is skipped, so a check on a node already in the graph still passes.
	return !TargetGraph->Nodes.ContainsByPredicate([this](const UEdGraphNode* Node) { return Node != this && Node && Node->IsA(UK2Node_FunctionResult::StaticClass()); });
}

FText UK2Node_FunctionResult::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(TEXT("Return Node"));
}
