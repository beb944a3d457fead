#include "K2Node_CallFunction.h"

#include "Engine/Blueprint.h"

IMPLEMENT_CLASS(UK2Node_CallFunction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallFunction::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("bIsPureFunc"), &UK2Node_CallFunction::bIsPureFunc);
	R.Property(TEXT("bIsConstFunc"), &UK2Node_CallFunction::bIsConstFunc);
	R.Property(TEXT("bIsInterfaceCall"), &UK2Node_CallFunction::bIsInterfaceCall);
	R.Property(TEXT("bIsFinalFunction"), &UK2Node_CallFunction::bIsFinalFunction);
	R.Property(TEXT("bWantsEnumToExecExpansion"), &UK2Node_CallFunction::bWantsEnumToExecExpansion);
	R.Property(TEXT("FunctionReference"), &UK2Node_CallFunction::FunctionReference);
}

void UK2Node_CallFunction::SetFromFunction(const UFunction* Function)
{
	if (Function == nullptr)
	{
		return;
	}
	bIsPureFunc = Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
	bIsConstFunc = Function->HasAnyFunctionFlags(FUNC_Const);
	UClass* OwnerClass = Function->GetOuterUClass();
	UClass* SelfClass = GetBlueprintClassFromNode();
	// The Blueprint's own functions live on its generated class while nodes resolve against its skeleton.
	const bool bOwnBlueprint = OwnerClass && GetBlueprint() && UBlueprint::GetBlueprintFromClass(OwnerClass) == GetBlueprint();
	const bool bSelfContext = OwnerClass && !Function->HasAnyFunctionFlags(FUNC_Static) && (bOwnBlueprint || (SelfClass && SelfClass->IsChildOf(OwnerClass)));
	if (bSelfContext)
	{
		FunctionReference.SetSelfMember(Function->GetFName());
	}
	else
	{
		FunctionReference.SetExternalMember(Function->GetFName(), OwnerClass);
	}
}

UFunction* UK2Node_CallFunction::GetTargetFunction() const
{
	UClass* SelfClass = GetBlueprintClassFromNode();
	if (UFunction* Found = FunctionReference.ResolveMemberFunction(SelfClass))
	{
		return Found;
	}
	if (FunctionReference.IsSelfContext())
	{
		if (UBlueprint* Blueprint = GetBlueprint())
		{
			for (UClass* Candidate : {Blueprint->SkeletonGeneratedClass, Blueprint->GeneratedClass, Blueprint->ParentClass})
			{
				if (Candidate)
				{
					if (UFunction* Found = Candidate->FindFunctionByName(FunctionReference.GetMemberName()))
					{
						return Found;
					}
				}
			}
		}
	}
	return nullptr;
}

FName UK2Node_CallFunction::GetWorldContextPinName(const UFunction* Function)
{
	if (Function)
	{
		if (const FString* WorldContext = Function->FindMetaData(TEXT("WorldContext")))
		{
			return FName(**WorldContext);
		}
	}
	return NAME_None;
}

FText UK2Node_CallFunction::GetUserFacingFunctionName(const UFunction* Function)
{
	return UEdGraphSchema_K2::GetFriendlySignatureName(Function);
}

namespace
{
	/** Parameter names from "AdvancedDisplay" metadata: a name list, or a count of leading parameters to keep visible. */
	bool IsAdvancedParam(const UFunction* Function, const FProperty* Param, int32 ParamIndex)
	{
		const FString* Advanced = Function->FindMetaData(TEXT("AdvancedDisplay"));
		if (Advanced == nullptr || Advanced->IsEmpty())
		{
			return false;
		}
		if (Advanced->IsNumeric())
		{
			return ParamIndex >= FCString::Atoi(**Advanced);
		}
		TArray<FString> Names;
		Advanced->ParseIntoArray(Names, TEXT(","), true);
		for (const FString& Name : Names)
		{
			if (Name.TrimStartAndEnd() == Param->GetName())
			{
				return true;
			}
		}
		return false;
	}

	/** The parameter names a metadata key lists, comma-separated ("ArrayParm", "ArrayTypeDependentParams"). */
	TArray<FName> GetParamNameList(const UFunction* Function, const TCHAR* Key)
	{
		TArray<FName> Result;
		const FString* Value = Function ? Function->FindMetaData(Key) : nullptr;
		if (Value == nullptr)
		{
			return Result;
		}
		TArray<FString> Names;
		Value->ParseIntoArray(Names, TEXT(","), true);
		for (const FString& Name : Names)
		{
			const FString Trimmed = Name.TrimStartAndEnd();
			if (!Trimmed.IsEmpty())
			{
				Result.Add(FName(*Trimmed));
			}
		}
		return Result;
	}

	/** Replaces the value part of a type (category, sub-category, class or struct) and keeps its container and flags. */
	void SetTerminalType(FEdGraphPinType& Type, const FEdGraphPinType& Terminal)
	{
		Type.PinCategory = Terminal.PinCategory;
		Type.PinSubCategory = Terminal.PinSubCategory;
		Type.PinSubCategoryObject = Terminal.PinSubCategoryObject;
		Type.PinSubCategoryMemberReference = Terminal.PinSubCategoryMemberReference;
	}

	FEdGraphPinType MakeWildcardType()
	{
		FEdGraphPinType Wildcard;
		Wildcard.PinCategory = UEdGraphSchema_K2::PC_Wildcard;
		return Wildcard;
	}

	/** The first line of a pin tooltip names the pin; the second its type, which changes with it. */
	void RefreshTypeInToolTip(UEdGraphPin* Pin)
	{
		FString Name = Pin->PinToolTip;
		const int32 Break = Name.Find(TEXT("\n"), ESearchCase::CaseSensitive);
		if (Break != INDEX_NONE)
		{
			Name.LeftInline(Break);
		}
		Pin->PinToolTip = Name + TEXT("\n") + UEdGraphSchema_K2::TypeToText(Pin->PinType).ToString();
	}
}

UEdGraphPin* UK2Node_CallFunction::CreateSelfPin(const UFunction* Function)
{
	// An override may be called on any object of the class that first declared the function, in
	// self context or not: an inherited call's Target takes another actor as well as this one.
	const UFunction* FirstDeclared = Function;
	while (FirstDeclared->GetSuperFunction())
	{
		FirstDeclared = FirstDeclared->GetSuperFunction();
	}
	return CreateTargetPinForMemberOf(FirstDeclared->GetOuterUClass());
}

bool UK2Node_CallFunction::CreatePinsForFunctionCall(const UFunction* Function)
{
	if (Function == nullptr)
	{
		return false;
	}
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	if (!bIsPureFunc)
	{
		CreateExecInput();
		CreateThenOutput();
	}

	UClass* OwnerClass = Function->GetOuterUClass();
	UEdGraphPin* SelfPin = CreateSelfPin(Function);
	SelfPin->PinFriendlyName = NSLOCTEXT("K2Node", "Target", "Target");
	SelfPin->PinToolTip = FString::Printf(TEXT("Target\n%s"), *UEdGraphSchema_K2::TypeToText(SelfPin->PinType).ToString());
	if (Function->HasAnyFunctionFlags(FUNC_Static))
	{
		// Library functions run on the class default object; the target is not the user's to set.
		SelfPin->bHidden = true;
		SelfPin->DefaultObject = OwnerClass ? OwnerClass->GetDefaultObject() : nullptr;
	}

	const FName WorldContextName = GetWorldContextPinName(Function);
	// The latent action's bookkeeping is filled in by the compiler, never by the user.
	const FString* LatentInfoMeta = Function->FindMetaData(TEXT("LatentInfo"));
	const FName LatentInfoName = LatentInfoMeta && !LatentInfoMeta->IsEmpty() ? FName(**LatentInfoMeta) : NAME_None;
	const TArray<FName> ArrayParams = GetParamNameList(Function, TEXT("ArrayParm"));
	const TArray<FName> DependentParams = GetParamNameList(Function, TEXT("ArrayTypeDependentParams"));
	int32 ParamIndex = 0;
	bool bAnyAdvanced = false;
	for (TFieldIterator<FProperty> It(Function); It; ++It)
	{
		FProperty* Param = *It;
		if (!Param->HasAnyPropertyFlags(CPF_Parm))
		{
			continue;
		}
		const bool bIsReturn = Param->HasAnyPropertyFlags(CPF_ReturnParm);
		const bool bIsOutput = bIsReturn || (Param->HasAnyPropertyFlags(CPF_OutParm) && !Param->HasAnyPropertyFlags(CPF_ReferenceParm | CPF_ConstParm));
		FEdGraphPinType Type;
		if (!Schema->ConvertPropertyToPinType(Param, Type))
		{
			continue;
		}
		if (bIsOutput)
		{
			Type.bIsReference = false;
		}
		// The catalogue gives these parameters a stand-in type; the node's pins take theirs from their links.
		const bool bArrayParam = !bIsReturn && ArrayParams.Contains(Param->GetFName());
		const bool bTypeFollowsArray = bArrayParam || (!bIsReturn && DependentParams.Contains(Param->GetFName()));
		if (bTypeFollowsArray)
		{
			SetTerminalType(Type, MakeWildcardType());
			Type.PinValueType = FEdGraphTerminalType();
			if (bArrayParam)
			{
				Type.ContainerType = EPinContainerType::Array;
			}
		}
		UEdGraphPin* Pin = CreatePin(bIsOutput ? EGPD_Output : EGPD_Input, Type, bIsReturn ? UEdGraphSchema_K2::PN_ReturnValue : Param->GetFName());
		const FString DisplayName = bIsReturn ? FString(TEXT("Return Value")) : NameToDisplayString(Param->GetName(), Type.PinCategory == UEdGraphSchema_K2::PC_Boolean);
		Pin->PinToolTip = DisplayName + TEXT("\n") + UEdGraphSchema_K2::TypeToText(Type).ToString();
		if (!bIsOutput)
		{
			const FString MetaKey = FString(TEXT("CPP_Default_")) + Param->GetName();
			if (bTypeFollowsArray)
			{
				// A wildcard has no value to default to; the type it gets later decides.
			}
			else if (const FString* CppDefault = Function->FindMetaData(*MetaKey))
			{
				Schema->SetPinAutogeneratedDefaultValue(Pin, *CppDefault);
			}
			else
			{
				Schema->SetPinAutogeneratedDefaultValueBasedOnType(Pin);
			}
			if ((!WorldContextName.IsNone() && Param->GetFName() == WorldContextName) || (!LatentInfoName.IsNone() && Param->GetFName() == LatentInfoName))
			{
				Pin->bHidden = true;
			}
		}
		if (!bIsReturn && IsAdvancedParam(Function, Param, ParamIndex))
		{
			Pin->bAdvancedView = true;
			bAnyAdvanced = true;
		}
		++ParamIndex;
	}
	if (bAnyAdvanced && AdvancedPinDisplay == ENodeAdvancedPins::NoPins)
	{
		AdvancedPinDisplay = ENodeAdvancedPins::Hidden;
	}
	return true;
}

void UK2Node_CallFunction::AllocateDefaultPins()
{
	if (UFunction* Function = GetTargetFunction())
	{
		bIsPureFunc = Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
		CreatePinsForFunctionCall(Function);
	}
	else if (!bIsPureFunc)
	{
		// A missing function keeps its execution pins so its links survive until the compiler reports it.
		CreateExecInput();
		CreateThenOutput();
	}
}

void UK2Node_CallFunction::PinConnectionListChanged(UEdGraphPin* Pin)
{
	Super::PinConnectionListChanged(Pin);
	PropagateArrayTypeInfo(true);
}

void UK2Node_CallFunction::ReconstructNode()
{
	// Fresh pins are wildcards again; the links they kept say their type.
	Super::ReconstructNode();
	PropagateArrayTypeInfo(false);
}

void UK2Node_CallFunction::GetArrayTypePins(TArray<UEdGraphPin*>& OutArrayPins, TArray<UEdGraphPin*>& OutDependentPins) const
{
	OutArrayPins.Reset();
	OutDependentPins.Reset();
	const UFunction* Function = GetTargetFunction();
	if (Function == nullptr)
	{
		return;
	}
	const TArray<FName> ArrayParams = GetParamNameList(Function, TEXT("ArrayParm"));
	const TArray<FName> DependentParams = GetParamNameList(Function, TEXT("ArrayTypeDependentParams"));
	for (UEdGraphPin* Pin : Pins)
	{
		if (Pin == nullptr || Pin->bOrphanedPin || Pin->PinName == UEdGraphSchema_K2::PN_ReturnValue)
		{
			continue;
		}
		if (ArrayParams.Contains(Pin->PinName))
		{
			OutArrayPins.Add(Pin);
		}
		else if (DependentParams.Contains(Pin->PinName))
		{
			OutDependentPins.Add(Pin);
		}
	}
}

void UK2Node_CallFunction::PropagateArrayTypeInfo(bool bNotifyLinked)
{
	if (bPropagatingArrayType)
	{
		return;
	}
	TArray<UEdGraphPin*> ArrayPins;
	TArray<UEdGraphPin*> DependentPins;
	GetArrayTypePins(ArrayPins, DependentPins);
	if (ArrayPins.Num() == 0 && DependentPins.Num() == 0)
	{
		return;
	}

	// The linked array decides; an element linked to a dependent pin types the node until an array is linked.
	FEdGraphPinType Element = MakeWildcardType();
	auto FindLinkedType = [&Element](const TArray<UEdGraphPin*>& Candidates)
	{
		for (const UEdGraphPin* Pin : Candidates)
		{
			for (const UEdGraphPin* Other : Pin->LinkedTo)
			{
				if (Other && Other->PinType.PinCategory != UEdGraphSchema_K2::PC_Wildcard)
				{
					Element = Other->PinType;
					return true;
				}
			}
		}
		return false;
	};
	if (!FindLinkedType(ArrayPins))
	{
		FindLinkedType(DependentPins);
	}

	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	TArray<UEdGraphPin*> Changed;
	for (const TArray<UEdGraphPin*>* Group : {&ArrayPins, &DependentPins})
	{
		for (UEdGraphPin* Pin : *Group)
		{
			FEdGraphPinType NewType = Pin->PinType;
			SetTerminalType(NewType, Element);
			if (NewType == Pin->PinType)
			{
				continue;
			}
			Pin->PinType = NewType;
			RefreshTypeInToolTip(Pin);
			if (Pin->Direction == EGPD_Input && !NewType.IsContainer())
			{
				// A value typed in earlier survives only if the new type still accepts it.
				const FString Kept = Pin->DefaultValue;
				Pin->AutogeneratedDefaultValue.Reset();
				Pin->DefaultValue.Reset();
				if (NewType.PinCategory != UEdGraphSchema_K2::PC_Wildcard)
				{
					Schema->SetPinAutogeneratedDefaultValueBasedOnType(Pin);
					if (!Kept.IsEmpty() && Schema->IsPinDefaultValid(Pin, Kept, nullptr, FText::GetEmpty()).IsEmpty())
					{
						Pin->DefaultValue = Kept;
					}
				}
			}
			Changed.Add(Pin);
		}
	}
	if (!bNotifyLinked || Changed.Num() == 0)
	{
		return;
	}
	// Nodes that type themselves from their links (reroutes, assignments, other array calls) follow.
	bPropagatingArrayType = true;
	for (UEdGraphPin* Pin : Changed)
	{
		const TArray<UEdGraphPin*> Links = Pin->LinkedTo;
		for (UEdGraphPin* Other : Links)
		{
			if (UEdGraphNode* OtherNode = Other ? Other->GetOwningNodeUnchecked() : nullptr)
			{
				OtherNode->PinConnectionListChanged(Other);
			}
		}
	}
	bPropagatingArrayType = false;
}

FText UK2Node_CallFunction::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	const UFunction* Function = GetTargetFunction();
	const FString Name = Function ? GetUserFacingFunctionName(Function).ToString() : NameToDisplayString(FunctionReference.GetMemberName().ToString(), false);
	if (TitleType == ENodeTitleType::FullTitle && Function && !Function->HasAnyFunctionFlags(FUNC_Static) && !FunctionReference.IsSelfContext())
	{
		if (const UClass* Owner = Function->GetOuterUClass())
		{
			const FString* OwnerDisplay = Owner->FindMetaData(TEXT("DisplayName"));
			return FText::FromString(FString::Printf(TEXT("%s\nTarget is %s"), *Name, OwnerDisplay ? **OwnerDisplay : *NameToDisplayString(Owner->GetName(), false)));
		}
	}
	return FText::FromString(Name);
}

FText UK2Node_CallFunction::GetTooltipText() const
{
	if (const UFunction* Function = GetTargetFunction())
	{
		const FText Tip = Function->GetToolTipText();
		if (!Tip.IsEmpty())
		{
			return Tip;
		}
	}
	return GetNodeTitle(ENodeTitleType::ListView);
}
