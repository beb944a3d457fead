#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

/** A pin the user added to a function entry, result, event or tunnel. */
struct FUserPinInfo
{
	DECLARE_STRUCT(FUserPinInfo)

	FName PinName;
	FEdGraphPinType PinType;
	EEdGraphPinDirection DesiredPinDirection = EGPD_MAX;
	FString PinDefaultValue;
};

/** Nodes whose pins the user edits; the user pins travel as "CustomProperties UserDefinedPin (...)" records. */
class UK2Node_EditablePinBase : public UK2Node
{
	DECLARE_CLASS(UK2Node_EditablePinBase, UK2Node)
public:
	UK2Node_EditablePinBase() = default;

	TArray<TSharedPtr<FUserPinInfo>> UserDefinedPins;
	bool bIsEditable = false;

	/** Adds a user pin and the node pin for it. */
	UEdGraphPin* CreateUserDefinedPin(const FName InPinName, const FEdGraphPinType& InPinType, EEdGraphPinDirection InDesiredDirection, bool bUseUniqueName = true);
	void RemoveUserDefinedPinByName(const FName PinName);
	bool UserDefinedPinExists(const FName PinName) const;
	virtual bool CanCreateUserDefinedPin(const FEdGraphPinType& InPinType, EEdGraphPinDirection InDesiredDirection, FText& OutErrorMessage) { (void)InPinType; (void)InDesiredDirection; (void)OutErrorMessage; return true; }
	virtual bool IsEditable() const { return bIsEditable; }
	/** The pins the node makes for its user pins. */
	void CreateUserDefinedPins();
	/** Which direction user pins become on this node. */
	virtual EEdGraphPinDirection GetUserPinDirection(const FUserPinInfo& Info) const { return Info.DesiredPinDirection; }

	virtual void ExportCustomProperties(FString& Out, uint32 Indent, ECustomRecordForm Form) override;
	virtual void ImportCustomProperties(const TCHAR* SourceText, FFeedbackContext* Warn) override;
	virtual void PostEditImport() override;
	virtual void PostEditUndo() override;
	virtual void PostLoad() override;

protected:
	/** A replayed snapshot lists every user pin, so the list starts empty. */
	virtual void BeginSnapshotRestore() override;

private:
	bool bImportingUserPins = false;
};
