/*
 * Builds a pure math-operator node whose operand type follows what is linked to it, and which
 * calls the matching KismetMathLibrary function. Pins are made as wildcards: A, B, one pin per
 * extra operand, and a result. UpdateOperandTypes then picks the function and retypes every pin.
 * It runs after pin creation, on link changes and after a rebuild. It first tries the types the
 * operands already hold, which may be mixed. If that fails, it uses the first typed link and an
 * "<Op>_<Type><Type>" function. ReconstructNode snapshots typed pins in TypesBeforeRebuild so that
 * rebuilt wildcard pins can regain them.
 */
#include "K2Node_PromotableOperator.h"

#include "UObject/Class.h"

IMPLEMENT_CLASS(UK2Node_PromotableOperator, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_PromotableOperator::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("OperationName"), &UK2Node_PromotableOperator::OperationName);
	R.Property(TEXT("NumAdditionalInputs"), &UK2Node_PromotableOperator::NumAdditionalInputs);
}

namespace K2NodePromotableOperatorPrivate
{
	FEdGraphPinType Wildcard()
	{
		FEdGraphPinType Type;
		Type.PinCategory = UEdGraphSchema_K2::PC_Wildcard;
		return Type;
	}

	FEdGraphPinType Boolean()
	{
		FEdGraphPinType Type;
		Type.PinCategory = UEdGraphSchema_K2::PC_Boolean;
		return Type;
	}

	/** The word the math library's function names use for a type ("Int", "Double", "Vector"), empty when it has none. */
	FString GetTypeSuffix(const FEdGraphPinType& Type)
	{
		// Container pins never match a library operator, so they get no suffix.
		if (Type.IsContainer())
		{
			return FString();
		}
		const FName Category = Type.PinCategory;
		if (Category == UEdGraphSchema_K2::PC_Int) return TEXT("Int");
		if (Category == UEdGraphSchema_K2::PC_Int64) return TEXT("Int64");
		// Every real width maps to the one "Double" family of operators.
		if (Category == UEdGraphSchema_K2::PC_Real || Category == UEdGraphSchema_K2::PC_Float || Category == UEdGraphSchema_K2::PC_Double) return TEXT("Double");
		if (Category == UEdGraphSchema_K2::PC_Byte) return TEXT("Byte");
		if (Category == UEdGraphSchema_K2::PC_Boolean) return TEXT("Bool");
		if (Category == UEdGraphSchema_K2::PC_String) return TEXT("Str");
		if (Category == UEdGraphSchema_K2::PC_Text) return TEXT("Text");
		// A struct uses its own name, so a Vector pin looks for "Add_VectorVector".
		if (Category == UEdGraphSchema_K2::PC_Struct && Type.PinSubCategoryObject)
		{
			return Type.PinSubCategoryObject->GetName();
		}
		return FString();
	}

	/** Extra operands follow A and B: C, D, ... */
	FName GetAdditionalPinName(int32 Index)
	{
		// Index 0 gives 'C' and 1 gives 'D'; the index is capped at 23, which gives 'Z'.
		const TCHAR Letter = (TCHAR)(TEXT('C') + FMath::Min(Index, 23));
		return FName(*FString(1, &Letter));
	}

	bool IsOperandPin(const UEdGraphPin* Pin)
	{
		// Operands are input pins that are not exec or self meta pins and not orphans left over
		// from a rebuild.
		return Pin->Direction == EGPD_Input && !UEdGraphSchema_K2::IsMetaPin(*Pin) && !Pin->bOrphanedPin;
	}
}

using namespace K2NodePromotableOperatorPrivate;

const TArray<FName>& UK2Node_PromotableOperator::GetOperatorNames()
{
	static const TArray<FName> Names = {FName(TEXT("Add")), FName(TEXT("Subtract")), FName(TEXT("Multiply")), FName(TEXT("Divide")), FName(TEXT("Greater")),
		FName(TEXT("GreaterEqual")), FName(TEXT("Less")), FName(TEXT("LessEqual")), FName(TEXT("EqualEqual")), FName(TEXT("NotEqual"))};
	return Names;
}

bool UK2Node_PromotableOperator::IsComparisonOperator(FName Operation)
{
	static const TArray<FName> Comparisons = {FName(TEXT("Greater")), FName(TEXT("GreaterEqual")), FName(TEXT("Less")), FName(TEXT("LessEqual")), FName(TEXT("EqualEqual")), FName(TEXT("NotEqual"))};
	return Comparisons.Contains(Operation);
}

bool UK2Node_PromotableOperator::CanAddPin() const
{
	// Only Add and Multiply take more than two operands.
	return OperationName == FName(TEXT("Add")) || OperationName == FName(TEXT("Multiply"));
}

FName UK2Node_PromotableOperator::GetOperationFromFunctionName(FName FunctionName)
{
	// The library names its operators "<Operation>_<Type><Type>" ("Greater_DoubleDouble").
	FString Operation = FunctionName.ToString();
	// "Greater_DoubleDouble" yields Greater; a name without '_' or whose prefix is not a known
	// operator, such as "Percent_IntInt", yields NAME_None.
	int32 Underscore = INDEX_NONE;
	if (!Operation.FindChar(TEXT('_'), Underscore))
	{
		return NAME_None;
	}
	Operation.LeftInline(Underscore);
	return GetOperatorNames().Contains(FName(*Operation)) ? FName(*Operation) : NAME_None;
}

void UK2Node_PromotableOperator::AllocateDefaultPins()
{
	bIsPureFunc = true;
	// The engine's copy of this node names only the function it calls.
	if (OperationName.IsNone())
	{
		OperationName = GetOperationFromFunctionName(FunctionReference.GetMemberName());
	}
	CreatePin(EGPD_Input, Wildcard(), FName(TEXT("A")));
	CreatePin(EGPD_Input, Wildcard(), FName(TEXT("B")));
	// NumAdditionalInputs is serialized, so a saved node gets back C, D, ... in the same count.
	for (int32 Index = 0; Index < NumAdditionalInputs; ++Index)
	{
		CreatePin(EGPD_Input, Wildcard(), GetAdditionalPinName(Index));
	}
	// A comparison's result is Boolean from the start; any other operator's result follows the
	// operands.
	CreatePin(EGPD_Output, IsComparisonOperator(OperationName) ? Boolean() : Wildcard(), UEdGraphSchema_K2::PN_ReturnValue);
	// True keeps the type of the function already referenced when nothing typed is linked yet.
	UpdateOperandTypes(true);
}

void UK2Node_PromotableOperator::AddInputPin()
{
	if (!CanAddPin())
	{
		return;
	}
	// Records the node for undo before its pins and count change.
	Modify();
	// The pin is named from the count before the increment: with 0 extra inputs it is C, and the
	// count becomes 1.
	CreatePin(EGPD_Input, Wildcard(), GetAdditionalPinName(NumAdditionalInputs));
	++NumAdditionalInputs;
	UpdateOperandTypes(true);
}

FText UK2Node_PromotableOperator::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(NameToDisplayString(OperationName.ToString(), false));
}

void UK2Node_PromotableOperator::PinConnectionListChanged(UEdGraphPin* Pin)
{
	UK2Node::PinConnectionListChanged(Pin);
	UpdateOperandTypes();
}

void UK2Node_PromotableOperator::ReconstructNode()
{
	// Rebuilt pins start as wildcards, so typed pin types are saved by name for
	// KeepHeldOperandTypes to restore.
	for (const UEdGraphPin* Pin : Pins)
	{
		if (!Pin->bOrphanedPin && Pin->PinType.PinCategory != UEdGraphSchema_K2::PC_Wildcard)
		{
			TypesBeforeRebuild.Add(Pin->PinName, Pin->PinType);
		}
	}
	UK2Node::ReconstructNode();
	UpdateOperandTypes(true);
	// Cleared so that a later link change does not reuse types from this rebuild.
	TypesBeforeRebuild.Reset();
}

namespace K2NodePromotableOperatorPrivate
{
	/** Whether an operand of type Held takes a parameter of type Declared: reals of either width are one type. */
	bool FitsParameter(const FEdGraphPinType& Held, const FEdGraphPinType& Declared)
	{
		// Reals skip the subcategory check, so a float operand fits a double parameter.
		return Held.PinCategory == Declared.PinCategory && Held.PinSubCategoryObject == Declared.PinSubCategoryObject && Held.ContainerType == Declared.ContainerType
			&& (Held.PinCategory == UEdGraphSchema_K2::PC_Real || Held.PinSubCategory == Declared.PinSubCategory);
	}

	/** Whether a pin of type Held may keep its link to Other. */
	bool LinkFits(const FEdGraphPinType& Held, const UEdGraphPin* Other)
	{
		// A missing or wildcard link never blocks a type.
		return Other == nullptr || Other->PinType.PinCategory == UEdGraphSchema_K2::PC_Wildcard || FitsParameter(Other->PinType, Held);
	}
}

UFunction* UK2Node_PromotableOperator::FindOperatorFunctionFor(const TArray<FEdGraphPinType>& OperandTypes) const
{
	UClass* MathLibrary = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.KismetMathLibrary"));
	// A node needs at least A and B to match a two-parameter operator.
	if (MathLibrary == nullptr || OperandTypes.Num() < 2)
	{
		return nullptr;
	}
	// For Add the prefix is "Add_", so only that operation's overloads are scanned.
	const FString Prefix = OperationName.ToString() + TEXT("_");
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	for (UFunction* Function : MathLibrary->GetFunctions())
	{
		if (Function == nullptr || !Function->GetName().StartsWith(Prefix, ESearchCase::CaseSensitive))
		{
			continue;
		}
		// The library's operators take two operands; extra pins repeat the second one's type.
		TArray<FEdGraphPinType> Declared;
		// Collects the non-return parameters as pin types; functions with anything other than two
		// of them are skipped.
		for (TFieldIterator<FProperty> It(Function); It; ++It)
		{
			FEdGraphPinType Type;
			if (It->HasAnyPropertyFlags(CPF_Parm) && !It->HasAnyPropertyFlags(CPF_ReturnParm) && Schema->ConvertPropertyToPinType(*It, Type))
			{
				Declared.Add(Type);
			}
		}
		bool bFits = Declared.Num() == 2;
		for (int32 Index = 0; bFits && Index < OperandTypes.Num(); ++Index)
		{
			// With operands Int, Int, Int, index 2 is checked against the second parameter, like
			// B. The first function in the library's order that fits wins.
			bFits = FitsParameter(OperandTypes[Index], Declared[FMath::Min(Index, 1)]);
		}
		if (bFits)
		{
			return Function;
		}
	}
	return nullptr;
}

bool UK2Node_PromotableOperator::KeepHeldOperandTypes(bool bRebuild)
{
	// A change of links that leaves nothing typed linked makes the node a wildcard again.
	const bool bAnyTypedLink = Pins.ContainsByPredicate([](const UEdGraphPin* Pin)
		{ return Pin->LinkedTo.ContainsByPredicate([](const UEdGraphPin* Other) { return Other && Other->PinType.PinCategory != UEdGraphSchema_K2::PC_Wildcard; }); });
	// On a plain link change with nothing typed linked, this path gives up, so the caller can make
	// the node a wildcard again.
	if (!bRebuild && !bAnyTypedLink)
	{
		return false;
	}
	TArray<UEdGraphPin*> Operands;
	TArray<FEdGraphPinType> Held;
	for (UEdGraphPin* Pin : Pins)
	{
		if (!IsOperandPin(Pin))
		{
			continue;
		}
		const FEdGraphPinType* Before = TypesBeforeRebuild.Find(Pin->PinName);
		// During a rebuild the saved type wins over the wildcard the pin was just given.
		const FEdGraphPinType Type = Before ? *Before : Pin->PinType;
		const bool bLinkDisagrees = Pin->LinkedTo.ContainsByPredicate([&Type](const UEdGraphPin* Other) { return !LinkFits(Type, Other); });
		// One untyped operand, or a link its type cannot take, falls back to the single-type path.
		if (Type.PinCategory == UEdGraphSchema_K2::PC_Wildcard || bLinkDisagrees)
		{
			return false;
		}
		Operands.Add(Pin);
		Held.Add(Type);
	}
	UFunction* Function = FindOperatorFunctionFor(Held);
	if (Function == nullptr)
	{
		return false;
	}
	FunctionReference.SetExternalMember(Function->GetFName(), Function->GetOuterUClass());
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	for (int32 Index = 0; Index < Operands.Num(); ++Index)
	{
		// Only operands whose type actually changes get a new default, so defaults the user typed
		// survive.
		if (!(Operands[Index]->PinType == Held[Index]))
		{
			Operands[Index]->PinType = Held[Index];
			Schema->SetPinAutogeneratedDefaultValueBasedOnType(Operands[Index]);
		}
	}
	// Starts from a guess, then takes the function's own return type when it declares one.
	FEdGraphPinType Result = IsComparisonOperator(OperationName) ? Boolean() : Held[0];
	for (TFieldIterator<FProperty> It(Function); It; ++It)
	{
		if (It->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			Schema->ConvertPropertyToPinType(*It, Result);
		}
	}
	if (UEdGraphPin* ReturnPin = FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output))
	{
		ReturnPin->PinType = Result;
	}
	return true;
}

UFunction* UK2Node_PromotableOperator::FindOperatorFunction(const FEdGraphPinType& Type) const
{
	// An Int operand gives "Add_IntInt"; a type without a suffix finds nothing.
	const FString Suffix = GetTypeSuffix(Type);
	UClass* MathLibrary = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.KismetMathLibrary"));
	if (Suffix.IsEmpty() || MathLibrary == nullptr)
	{
		return nullptr;
	}
	return MathLibrary->FindFunctionByName(FName(*FString::Printf(TEXT("%s_%s%s"), *OperationName.ToString(), *Suffix, *Suffix)));
}

void UK2Node_PromotableOperator::UpdateOperandTypes(bool bKeepReferencedType)
{
	// Retyping pins and changing the function may lead back here. The flag, restored by
	// TGuardValue on exit, makes such nested calls do nothing.
	if (bUpdatingTypes)
	{
		return;
	}
	TGuardValue<bool> Guard(bUpdatingTypes, true);
	// The pins are the truth: the function follows the types they hold, mixed ones included.
	if (KeepHeldOperandTypes(bKeepReferencedType))
	{
		return;
	}
	// The first typed link on any operand or on the result decides; comparisons' results say nothing.
	FEdGraphPinType Linked = Wildcard();
	for (const UEdGraphPin* Pin : Pins)
	{
		const bool bOperand = IsOperandPin(Pin);
		const bool bTypedResult = Pin->Direction == EGPD_Output && !IsComparisonOperator(OperationName);
		if (!bOperand && !bTypedResult)
		{
			continue;
		}
		for (const UEdGraphPin* Other : Pin->LinkedTo)
		{
			if (Other && Other->PinType.PinCategory != UEdGraphSchema_K2::PC_Wildcard)
			{
				Linked = Other->PinType;
				// The library's operators take values, so reference and const flags are not
				// carried to the operands.
				Linked.bIsReference = false;
				Linked.bIsConst = false;
				break;
			}
		}
		// The inner break only leaves one pin's links; this stops the scan at the first pin that
		// found a type.
		if (Linked.PinCategory != UEdGraphSchema_K2::PC_Wildcard)
		{
			break;
		}
	}
	if (Linked.PinCategory == UEdGraphSchema_K2::PC_Wildcard && bKeepReferencedType)
	{
		// A rebuilt node with nothing typed linked keeps the operand type of the function it calls.
		Linked = GetReferencedOperandType();
	}
	// No type found means no function, and the operands become wildcards below.
	UFunction* Function = Linked.PinCategory == UEdGraphSchema_K2::PC_Wildcard ? nullptr : FindOperatorFunction(Linked);
	if (Function)
	{
		FunctionReference.SetExternalMember(Function->GetFName(), Function->GetOuterUClass());
	}
	else if (!bKeepReferencedType || GetTargetFunction() != nullptr)
	{
		// A link change always drops the reference. A rebuild drops it only while the named
		// function still resolves.
		FunctionReference = FMemberReference();
	}
	// A rebuilt node whose function cannot be found keeps naming it, so the compile can say which.
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	// Operands take the linked type only when a function exists for it.
	const FEdGraphPinType OperandType = Function ? Linked : Wildcard();
	for (UEdGraphPin* Pin : Pins)
	{
		if (IsOperandPin(Pin))
		{
			// Only a change of category or subcategory object resets the default. Reference or
			// const differences do not.
			const bool bChanged = Pin->PinType.PinCategory != OperandType.PinCategory || Pin->PinType.PinSubCategoryObject != OperandType.PinSubCategoryObject;
			Pin->PinType = OperandType;
			if (bChanged)
			{
				// Wildcard pins lose their default; typed pins get the type's standard one.
				OperandType.PinCategory == UEdGraphSchema_K2::PC_Wildcard ? Schema->SetPinAutogeneratedDefaultValue(Pin, FString()) : Schema->SetPinAutogeneratedDefaultValueBasedOnType(Pin);
			}
		}
		else if (Pin->Direction == EGPD_Output)
		{
			Pin->PinType = IsComparisonOperator(OperationName) ? Boolean() : OperandType;
		}
	}
}

FEdGraphPinType UK2Node_PromotableOperator::GetReferencedOperandType() const
{
	// With Add_IntInt referenced, the first non-return parameter gives Int; no reference or no
	// such function gives a wildcard.
	const UFunction* Function = FunctionReference.GetMemberName().IsNone() ? nullptr : GetTargetFunction();
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	for (TFieldIterator<FProperty> It(Function); Function && It; ++It)
	{
		FEdGraphPinType Type;
		if (It->HasAnyPropertyFlags(CPF_Parm) && !It->HasAnyPropertyFlags(CPF_ReturnParm) && Schema->ConvertPropertyToPinType(*It, Type))
		{
			Type.bIsReference = false;
			Type.bIsConst = false;
			return Type;
		}
	}
	return Wildcard();
}

void UK2Node_PromotableOperator::NodeConnectionListChanged()
{
	UK2Node::NodeConnectionListChanged();
	UpdateOperandTypes();
}
