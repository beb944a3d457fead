#pragma once

#include "CoreMinimal.h"
#include "UObject/ResolvableObjectPtr.h"
#include "K2Node.h"

/**
 * The base of the switch nodes: one execution input, a "Selection" pin whose value picks one of the
 * case outputs, and a "Default" output taken when no case matches.
 */
class UK2Node_Switch : public UK2Node
{
	DECLARE_CLASS(UK2Node_Switch, UK2Node)
public:
	UK2Node_Switch() = default;

	static const FName SelectionPinName;
	static const FName DefaultPinName;

	bool bHasDefaultPin = true;
	/**
	 * The library function that compares the selection with a case. The engine's switches keep it as
	 * a hidden, unconnectable pin named after the function, whose value is the library's default object.
	 */
	FName FunctionName;
	/** The library that holds FunctionName; none means the switch's own library. */
	TResolvableObjectPtr<UClass> FunctionClass;

	virtual void AllocateDefaultPins() override;
	virtual FText GetMenuCategory() const override;
	UEdGraphPin* GetSelectionPin() const { return FindPin(SelectionPinName, EGPD_Input); }
	UEdGraphPin* GetDefaultPin() const { return FindPin(DefaultPinName, EGPD_Output); }
	/** The case outputs, in order (the default pin is not a case). */
	TArray<UEdGraphPin*> GetCasePins() const;
	/** Appends a case output after the last one. */
	virtual void AddPinToSwitchNode();

	/** The hidden comparison pin. */
	UEdGraphPin* GetFunctionPin() const { return FindPin(FunctionName, EGPD_Input); }

protected:
	virtual FEdGraphPinType GetSelectionPinType() const;
	/** The path of the library the comparison function lives in when FunctionClass names none. */
	virtual const TCHAR* GetDefaultFunctionLibrary() const { return TEXT("/Script/Engine.KismetMathLibrary"); }
	/** Brings FunctionName up to date with the node's settings before its pins are made. */
	virtual void UpdateFunctionName() {}

private:
	void CreateFunctionPin();
	virtual void CreateCasePins() {}
	/** The name the next added case gets. */
	virtual FName GetNextCasePinName() const { return NAME_None; }
	/** Called when a case is added, to keep the node's own list of cases. */
	virtual void OnCaseAdded(FName CaseName) { (void)CaseName; }
};
