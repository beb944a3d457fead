#include "K2Node_CallFunction.h"

#include "Engine/Blueprint.h"

IMPLEMENT_CLASS(UK2Node_CallFunction, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CallFunction::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("bIsPureFunc"), &UK2Node_CallFunction::bIsPureFunc);
	R.Property(TEXT("bDefaultsToPureFunc"), &UK2Node_CallFunction::bDefaultsToPureFunc);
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

	/** The parameter names a metadata key lists, comma-separated ("ArrayParm", "MapKeyParam"). */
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

	/** A parameter whose element type follows the others of its group: its own element, or a map's values. */
	struct FFollowingParam
	{
		FName Name;
		bool bMapValue = false;
	};
	using FFollowingGroup = TArray<FFollowingParam>;

	void AddFollowingParams(FFollowingGroup& Group, const TArray<FName>& Names, bool bMapValue)
	{
		for (const FName& Name : Names)
		{
			Group.Add(FFollowingParam{Name, bMapValue});
		}
	}

	/**
	 * The groups of parameters that share one element type, as the container libraries declare them:
	 * "ArrayParm" with "ArrayTypeDependentParams"; each "SetParam" group ("TargetSet|NewItem", groups
	 * separated by commas); a "MapParam"'s keys with "MapKeyParam" and its values with "MapValueParam".
	 */
	TArray<FFollowingGroup> GetFollowingGroups(const UFunction* Function)
	{
		TArray<FFollowingGroup> Groups;
		AddFollowingParams(Groups.AddDefaulted_GetRef(), GetParamNameList(Function, TEXT("ArrayParm")), false);
		AddFollowingParams(Groups.Last(), GetParamNameList(Function, TEXT("ArrayTypeDependentParams")), false);
		for (const FName& SetGroup : GetParamNameList(Function, TEXT("SetParam")))
		{
			TArray<FString> Names;
			SetGroup.ToString().ParseIntoArray(Names, TEXT("|"), true);
			FFollowingGroup& Group = Groups.AddDefaulted_GetRef();
			for (const FString& Name : Names)
			{
				Group.Add(FFollowingParam{FName(*Name.TrimStartAndEnd()), false});
			}
		}
		const TArray<FName> Maps = GetParamNameList(Function, TEXT("MapParam"));
		if (Maps.Num() > 0)
		{
			AddFollowingParams(Groups.AddDefaulted_GetRef(), Maps, false);
			AddFollowingParams(Groups.Last(), GetParamNameList(Function, TEXT("MapKeyParam")), false);
			AddFollowingParams(Groups.AddDefaulted_GetRef(), Maps, true);
			AddFollowingParams(Groups.Last(), GetParamNameList(Function, TEXT("MapValueParam")), false);
		}
		Groups.RemoveAll([](const FFollowingGroup& Group) { return Group.Num() == 0; });
		return Groups;
	}

	bool IsFollowingParam(const TArray<FFollowingGroup>& Groups, const FName Name, bool bMapValue)
	{
		for (const FFollowingGroup& Group : Groups)
		{
			for (const FFollowingParam& Param : Group)
			{
				if (Param.Name == Name && Param.bMapValue == bMapValue)
				{
					return true;
				}
			}
		}
		return false;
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
	const TArray<FFollowingGroup> FollowingGroups = GetFollowingGroups(Function);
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
		// The catalogue gives these parameters a stand-in element type; the node's pins take theirs from
		// their links and keep the container the parameter declares.
		const bool bTypeFollowsLinks = !bIsReturn && IsFollowingParam(FollowingGroups, Param->GetFName(), false);
		if (bTypeFollowsLinks)
		{
			SetTerminalType(Type, MakeWildcardType());
		}
		if (!bIsReturn && IsFollowingParam(FollowingGroups, Param->GetFName(), true))
		{
			Type.PinValueType = FEdGraphTerminalType::FromPinType(MakeWildcardType());
		}
		UEdGraphPin* Pin = CreatePin(bIsOutput ? EGPD_Output : EGPD_Input, Type, bIsReturn ? UEdGraphSchema_K2::PN_ReturnValue : Param->GetFName());
		const FString DisplayName = bIsReturn ? FString(TEXT("Return Value")) : NameToDisplayString(Param->GetName(), Type.PinCategory == UEdGraphSchema_K2::PC_Boolean);
		Pin->PinToolTip = DisplayName + TEXT("\n") + UEdGraphSchema_K2::TypeToText(Type).ToString();
		if (!bIsOutput)
		{
			const FString MetaKey = FString(TEXT("CPP_Default_")) + Param->GetName();
			if (bTypeFollowsLinks)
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
	else
	{
		// A missing function keeps the form the text gives it, its execution pins or none, so its
		// links survive until the compiler reports it.
		bIsPureFunc = bIsPureFunc || bDefaultsToPureFunc;
		if (!bIsPureFunc)
		{
			CreateExecInput();
			CreateThenOutput();
		}
	}
}

void UK2Node_CallFunction::PinConnectionListChanged(UEdGraphPin* Pin)
{
	Super::PinConnectionListChanged(Pin);
	PropagateContainerTypeInfo(true);
	ApplyDeterminedOutputType();
}

void UK2Node_CallFunction::PinDefaultValueChanged(UEdGraphPin* Pin)
{
	Super::PinDefaultValueChanged(Pin);
	ApplyDeterminedOutputType();
}

void UK2Node_CallFunction::ReconstructNode()
{
	// Fresh pins are wildcards again; the links they kept say their type.
	Super::ReconstructNode();
	PropagateContainerTypeInfo(false);
	ApplyDeterminedOutputType();
}

void UK2Node_CallFunction::ApplyDeterminedOutputType()
{
	const UFunction* Function = GetTargetFunction();
	const TArray<FName> ClassParams = GetParamNameList(Function, TEXT("DeterminesOutputType"));
	const UEdGraphPin* ClassPin = ClassParams.Num() > 0 ? FindPin(ClassParams[0], EGPD_Input) : nullptr;
	if (ClassPin == nullptr)
	{
		return;
	}
	const UEdGraphPin* Source = ClassPin->LinkedTo.Num() > 0 ? ClassPin->LinkedTo[0] : nullptr;
	UClass* Picked = Source ? Cast<UClass>(Source->PinType.PinSubCategoryObject) : Cast<UClass>(ClassPin->DefaultObject);
	TArray<FName> Outputs = GetParamNameList(Function, TEXT("DynamicOutputParam"));
	if (Outputs.IsEmpty())
	{
		Outputs.Add(UEdGraphSchema_K2::PN_ReturnValue);
	}
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	for (TFieldIterator<FProperty> It(Function); It; ++It)
	{
		const bool bReturn = It->HasAnyPropertyFlags(CPF_ReturnParm);
		UEdGraphPin* Output = FindPin(bReturn ? UEdGraphSchema_K2::PN_ReturnValue : It->GetFName(), EGPD_Output);
		FEdGraphPinType Declared;
		if (Output == nullptr || !Outputs.Contains(Output->PinName) || !Schema->ConvertPropertyToPinType(*It, Declared))
		{
			continue;
		}
		// Only a class below the declared one narrows the output; anything else leaves the declared type.
		const UClass* DeclaredClass = Cast<UClass>(Declared.PinSubCategoryObject);
		const bool bNarrows = Picked && DeclaredClass && Picked->IsChildOf(DeclaredClass);
		Output->PinType.PinSubCategoryObject = bNarrows ? Picked : Declared.PinSubCategoryObject;
	}
}

void UK2Node_CallFunction::GetTypeFollowingGroups(TArray<TArray<FTypeSlot>>& OutGroups) const
{
	OutGroups.Reset();
	const UFunction* Function = GetTargetFunction();
	if (Function == nullptr)
	{
		return;
	}
	for (const FFollowingGroup& Params : GetFollowingGroups(Function))
	{
		TArray<FTypeSlot>& Group = OutGroups.AddDefaulted_GetRef();
		for (const FFollowingParam& Param : Params)
		{
			UEdGraphPin* Pin = FindPin(Param.Name);
			if (Pin && !Pin->bOrphanedPin && Pin->PinName != UEdGraphSchema_K2::PN_ReturnValue)
			{
				Group.Add(FTypeSlot{Pin, Param.bMapValue});
			}
		}
		// The linked container decides; an element linked to a single pin types the group until one is.
		Group.StableSort([](const FTypeSlot& A, const FTypeSlot& B) { return A.Pin->PinType.IsContainer() && !B.Pin->PinType.IsContainer(); });
	}
}

void UK2Node_CallFunction::PropagateContainerTypeInfo(bool bNotifyLinked)
{
	if (bPropagatingArrayType)
	{
		return;
	}
	TArray<TArray<FTypeSlot>> Groups;
	GetTypeFollowingGroups(Groups);
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	TArray<UEdGraphPin*> Changed;
	for (const TArray<FTypeSlot>& Group : Groups)
	{
		const FEdGraphPinType Element = FindLinkedElementType(Group);
		for (const FTypeSlot& Slot : Group)
		{
			UEdGraphPin* Pin = Slot.Pin;
			FEdGraphPinType NewType = Pin->PinType;
			if (Slot.bMapValue)
			{
				NewType.PinValueType = FEdGraphTerminalType::FromPinType(Element);
			}
			else
			{
				SetTerminalType(NewType, Element);
			}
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
			Changed.AddUnique(Pin);
		}
	}
	if (!bNotifyLinked || Changed.Num() == 0)
	{
		return;
	}
	// Nodes that type themselves from their links (reroutes, assignments, other container calls) follow.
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

FEdGraphPinType UK2Node_CallFunction::FindLinkedElementType(const TArray<FTypeSlot>& Group)
{
	for (const FTypeSlot& Slot : Group)
	{
		for (const UEdGraphPin* Other : Slot.Pin->LinkedTo)
		{
			if (Other == nullptr)
			{
				continue;
			}
			// A map's value slot reads the linked map's values; every other slot the linked pin's own element.
			const FEdGraphPinType Linked = Slot.bMapValue ? FEdGraphPinType::GetPinTypeForTerminalType(Other->PinType.PinValueType) : Other->PinType;
			if (Linked.PinCategory != UEdGraphSchema_K2::PC_Wildcard && !Linked.PinCategory.IsNone())
			{
				return Linked;
			}
		}
	}
	return MakeWildcardType();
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
