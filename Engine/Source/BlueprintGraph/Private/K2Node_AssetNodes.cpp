/*
 * Defines three Blueprint asset nodes: a load node allowed only in event and macro graphs, a node
 * that converts between soft and hard object or class references, and a data table row lookup. The
 * convert node starts with two wildcard pins and types them from its links. A typed link on the
 * input gives the input its own type and the output the counterpart; otherwise a typed link on the
 * output gives the input the counterpart of that type. The row node types its output from the row
 * struct of the table set as the pin's default. After ReconstructNode, both nodes fall back to the
 * pin types their old pins had.
 */
#include "K2Node_ConvertAsset.h"
#include "K2Node_GetDataTableRow.h"
#include "K2Node_LoadAsset.h"

#include "EdGraph/EdGraph.h"
#include "Engine/DataTable.h"
#include "UObject/Class.h"

namespace K2NodeAssetNodesPrivate
{
	// Class default object of the K2 schema, used here for its default-value helper.
	const UEdGraphSchema_K2* K2Schema()
	{
		return (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	}

	/** The type of the first linked pin that has one, or nullptr. */
	const FEdGraphPinType* FirstTypedLink(const UEdGraphPin* Pin)
	{
		if (Pin == nullptr)
		{
			return nullptr;
		}
		// Null and wildcard links are skipped, so two untyped convert nodes linked to each other
		// give no type.
		for (const UEdGraphPin* Linked : Pin->LinkedTo)
		{
			if (Linked && Linked->PinType.PinCategory != UEdGraphSchema_K2::PC_Wildcard)
			{
				return &Linked->PinType;
			}
		}
		return nullptr;
	}

	/** A soft reference's hard counterpart and the other way round; other types have none. */
	bool ToCounterpart(const FEdGraphPinType& Type, FEdGraphPinType& OutType)
	{
		// Each pair maps a soft category to its hard one and back. For example, PC_SoftClass gives
		// PC_Class and PC_Class gives PC_SoftClass, and the sub-category object is kept.
		const TPair<FName, FName> Pairs[] = {{UEdGraphSchema_K2::PC_SoftObject, UEdGraphSchema_K2::PC_Object}, {UEdGraphSchema_K2::PC_SoftClass, UEdGraphSchema_K2::PC_Class}};
		for (const TPair<FName, FName>& Pair : Pairs)
		{
			if (Type.PinCategory == Pair.Key || Type.PinCategory == Pair.Value)
			{
				OutType = Type;
				OutType.PinCategory = Type.PinCategory == Pair.Key ? Pair.Value : Pair.Key;
				OutType.bIsReference = false;
				OutType.bIsConst = false;
				return true;
			}
		}
		// Any other category leaves OutType untouched.
		return false;
	}
}

using namespace K2NodeAssetNodesPrivate;

IMPLEMENT_CLASS(UK2Node_LoadAsset, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_LoadAsset::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

void UK2Node_LoadAsset::AllocateDefaultPins()
{
	// Exec input, Then and Completed outputs, then one input and one output whose categories come
	// from the subclass hooks, with UObject as the base class.
	CreateExecInput();
	CreateThenOutput();
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Completed);
	CreatePin(EGPD_Input, GetInputCategory(), UObject::StaticClass(), GetInputPinName());
	CreatePin(EGPD_Output, GetOutputCategory(), UObject::StaticClass(), GetOutputPinName());
}

FText UK2Node_LoadAsset::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(GetTitleText());
}

bool UK2Node_LoadAsset::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	// Latent: only graphs with an event timeline can wait for the load.
	if (!Super::IsCompatibleWithGraph(TargetGraph))
	{
		return false;
	}
	const EGraphType Type = TargetGraph->GetSchema()->GetGraphType(TargetGraph);
	return Type == GT_Ubergraph || Type == GT_Macro;
}

IMPLEMENT_CLASS(UK2Node_LoadAssetClass, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_LoadAssetClass::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

IMPLEMENT_CLASS(UK2Node_ConvertAsset, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_ConvertAsset::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

const FName UK2Node_ConvertAsset::InputPinName(TEXT("Input"));
const FName UK2Node_ConvertAsset::OutputPinName(TEXT("Output"));

void UK2Node_ConvertAsset::AllocateDefaultPins()
{
	// RefreshPinTypes later replaces these wildcards with a soft/hard pair once links or a kept
	// type supply one.
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Wildcard, InputPinName);
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Wildcard, OutputPinName);
}

FText UK2Node_ConvertAsset::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	const UEdGraphPin* Input = FindPin(InputPinName, EGPD_Input);
	const FName Category = Input ? Input->PinType.PinCategory : NAME_None;
	// A soft input means the node resolves to a hard reference, and a hard input means it makes a
	// soft one. An untyped input gives the generic title.
	if (Category == UEdGraphSchema_K2::PC_SoftObject || Category == UEdGraphSchema_K2::PC_SoftClass)
	{
		return FText::FromString(TEXT("Resolve Asset"));
	}
	return FText::FromString(Category == UEdGraphSchema_K2::PC_Wildcard ? TEXT("Convert Asset") : TEXT("Make Soft Reference"));
}

void UK2Node_ConvertAsset::RefreshPinTypes(const FEdGraphPinType* KeptInput)
{
	UEdGraphPin* Input = FindPin(InputPinName, EGPD_Input);
	UEdGraphPin* Output = FindPin(OutputPinName, EGPD_Output);
	if (Input == nullptr || Output == nullptr)
	{
		return;
	}
	FEdGraphPinType InputType;
	FEdGraphPinType OutputType;
	// Order of preference: a typed link on the input, then the counterpart of a typed link on the
	// output, then the type kept from before reconstruction.
	if (const FEdGraphPinType* Fed = FirstTypedLink(Input))
	{
		InputType = *Fed;
		InputType.bIsReference = false;
		InputType.bIsConst = false;
	}
	else if (const FEdGraphPinType* Read = FirstTypedLink(Output))
	{
		// For example, an output linked to a PC_Object pin makes the input PC_SoftObject. The
		// return value is ignored because a failed match leaves InputType default-constructed, and
		// the check below then rejects it.
		ToCounterpart(*Read, InputType);
	}
	else if (KeptInput)
	{
		InputType = *KeptInput;
	}
	// Only a soft or hard object/class input types both pins; anything else, such as an int link,
	// resets both to wildcards.
	if (ToCounterpart(InputType, OutputType))
	{
		Input->PinType = InputType;
		Output->PinType = OutputType;
		return;
	}
	Input->PinType = FEdGraphPinType();
	Input->PinType.PinCategory = UEdGraphSchema_K2::PC_Wildcard;
	Output->PinType = Input->PinType;
}

void UK2Node_ConvertAsset::PinConnectionListChanged(UEdGraphPin* Pin)
{
	Super::PinConnectionListChanged(Pin);
	// No kept type is passed here, so removing the last typed link turns both pins back into
	// wildcards.
	RefreshPinTypes();
}

void UK2Node_ConvertAsset::ReconstructNode()
{
	// Fresh pins are wildcards: the links say the types again, or the node keeps the ones it had.
	const UEdGraphPin* OldInput = FindPin(InputPinName, EGPD_Input);
	// Copied before Super::ReconstructNode, while the old pin is still found by name.
	const FEdGraphPinType Kept = OldInput ? OldInput->PinType : FEdGraphPinType();
	Super::ReconstructNode();
	RefreshPinTypes(&Kept);
}

IMPLEMENT_CLASS(UK2Node_GetDataTableRow, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_GetDataTableRow::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

const FName UK2Node_GetDataTableRow::DataTablePinName(TEXT("DataTable"));
const FName UK2Node_GetDataTableRow::RowNamePinName(TEXT("RowName"));
const FName UK2Node_GetDataTableRow::RowNotFoundPinName(TEXT("RowNotFound"));

void UK2Node_GetDataTableRow::AllocateDefaultPins()
{
	CreateExecInput();
	// Then is relabelled as the found branch, and RowNotFound is the second exec output.
	CreateThenOutput()->PinFriendlyName = FText::FromString(TEXT("Row Found"));
	CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, RowNotFoundPinName)->PinFriendlyName = FText::FromString(TEXT("Row Not Found"));
	CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Object, UDataTable::StaticClass(), DataTablePinName);
	K2Schema()->SetPinAutogeneratedDefaultValueBasedOnType(CreatePin(EGPD_Input, UEdGraphSchema_K2::PC_Name, RowNamePinName));
	// Starts as a wildcard; RefreshRowType gives it the table's row struct.
	UEdGraphPin* Row = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Wildcard, UEdGraphSchema_K2::PN_ReturnValue);
	Row->PinFriendlyName = FText::FromString(TEXT("Out Row"));
}

FText UK2Node_GetDataTableRow::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(TEXT("Get Data Table Row"));
}

UDataTable* UK2Node_GetDataTableRow::GetDataTable() const
{
	const UEdGraphPin* TablePin = GetDataTablePin();
	// Only a table set as the pin's default counts. Once the pin is linked, its default is ignored
	// and this returns nullptr.
	return TablePin && TablePin->LinkedTo.Num() == 0 ? Cast<UDataTable>(TablePin->DefaultObject) : nullptr;
}

UScriptStruct* UK2Node_GetDataTableRow::GetRowStruct() const
{
	const UDataTable* Table = GetDataTable();
	return Table ? Table->RowStruct : nullptr;
}

void UK2Node_GetDataTableRow::RefreshRowType(const FEdGraphPinType* Kept)
{
	UEdGraphPin* Row = FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output);
	if (Row == nullptr)
	{
		return;
	}
	// Without a row struct, a kept struct type is restored. Otherwise the pin is left as it is,
	// which after reconstruction is the fresh wildcard.
	if (UScriptStruct* RowStruct = GetRowStruct())
	{
		Row->PinType = FEdGraphPinType();
		Row->PinType.PinCategory = UEdGraphSchema_K2::PC_Struct;
		Row->PinType.PinSubCategoryObject = RowStruct;
	}
	else if (Kept && Kept->PinCategory == UEdGraphSchema_K2::PC_Struct)
	{
		Row->PinType = *Kept;
	}
}

void UK2Node_GetDataTableRow::PinDefaultValueChanged(UEdGraphPin* Pin)
{
	Super::PinDefaultValueChanged(Pin);
	// Only the table pin's default affects the row type. Since no kept type is passed, clearing
	// the table leaves the last row type in place.
	if (Pin && Pin->PinName == DataTablePinName)
	{
		RefreshRowType();
	}
}

void UK2Node_GetDataTableRow::ReconstructNode()
{
	// A table that cannot be found (or arrives by a link) leaves the row typed as it was.
	const UEdGraphPin* OldRow = FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output);
	const FEdGraphPinType Kept = OldRow ? OldRow->PinType : FEdGraphPinType();
	Super::ReconstructNode();
	RefreshRowType(&Kept);
}
