#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

class UDataTable;
class UScriptStruct;

/**
 * Get Data Table Row: looks a row up by name; "then" ("Row Found") or "RowNotFound" runs, and the
 * row comes out on "ReturnValue" ("Out Row"), typed by the table's row structure.
 */
class UK2Node_GetDataTableRow : public UK2Node
{
	DECLARE_CLASS(UK2Node_GetDataTableRow, UK2Node)
public:
	UK2Node_GetDataTableRow() = default;

	static const FName DataTablePinName;
	static const FName RowNamePinName;
	static const FName RowNotFoundPinName;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override { return FText::FromString(TEXT("Utilities|Data Table")); }
	virtual void PinDefaultValueChanged(UEdGraphPin* Pin) override;
	virtual void ReconstructNode() override;
	UEdGraphPin* GetDataTablePin() const { return FindPin(DataTablePinName, EGPD_Input); }
	/** The table chosen on the DataTable pin, or nullptr when it is linked or unset. */
	UDataTable* GetDataTable() const;
	/** The row structure of the chosen table, or nullptr. */
	UScriptStruct* GetRowStruct() const;

private:
	/** The row pin takes the table's row structure; a linked table keeps the row type the node has. */
	void RefreshRowType(const FEdGraphPinType* Kept = nullptr);
};
