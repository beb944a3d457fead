#include "EdGraph/EdGraphPin.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphSchema.h"
#include "EngineStructs.h"
#include "UObject/UObjectGlobals.h"

using namespace UE::Engine::Private;
using namespace EdGraphText;

DECLARE_ENUM(EPinContainerType)
IMPLEMENT_ENUM(EPinContainerType, TEXT("/Script/Engine"), UEnum::ECppForm::EnumClass, {{TEXT("None"), 0}, {TEXT("Array"), 1}, {TEXT("Set"), 2}, {TEXT("Map"), 3}})
DECLARE_ENUM(EEdGraphPinDirection)
IMPLEMENT_ENUM(EEdGraphPinDirection, TEXT("/Script/Engine"), UEnum::ECppForm::Regular, {{TEXT("EGPD_Input"), 0}, {TEXT("EGPD_Output"), 1}})

IMPLEMENT_STRUCT(FSimpleMemberReference, TEXT("/Script/Engine"))
void FSimpleMemberReference::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("MemberParent"), &FSimpleMemberReference::MemberParent);
	R.Property(TEXT("MemberName"), &FSimpleMemberReference::MemberName);
	AddGuidProperty(R, TEXT("MemberGuid"), &FSimpleMemberReference::MemberGuid);
}

IMPLEMENT_STRUCT(FEdGraphTerminalType, TEXT("/Script/Engine"))
void FEdGraphTerminalType::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("TerminalCategory"), &FEdGraphTerminalType::TerminalCategory);
	R.Property(TEXT("TerminalSubCategory"), &FEdGraphTerminalType::TerminalSubCategory);
	R.Property(TEXT("TerminalSubCategoryObject"), &FEdGraphTerminalType::TerminalSubCategoryObject);
	R.Property(TEXT("bTerminalIsConst"), &FEdGraphTerminalType::bTerminalIsConst);
	R.Property(TEXT("bTerminalIsWeakPointer"), &FEdGraphTerminalType::bTerminalIsWeakPointer);
	R.Property(TEXT("bTerminalIsUObjectWrapper"), &FEdGraphTerminalType::bTerminalIsUObjectWrapper);
}

IMPLEMENT_STRUCT(FEdGraphPinType, TEXT("/Script/Engine"))
void FEdGraphPinType::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("PinCategory"), &FEdGraphPinType::PinCategory);
	R.Property(TEXT("PinSubCategory"), &FEdGraphPinType::PinSubCategory);
	R.Property(TEXT("PinSubCategoryObject"), &FEdGraphPinType::PinSubCategoryObject);
	R.Property(TEXT("PinSubCategoryMemberReference"), &FEdGraphPinType::PinSubCategoryMemberReference);
	R.Property(TEXT("PinValueType"), &FEdGraphPinType::PinValueType);
	R.Property(TEXT("ContainerType"), &FEdGraphPinType::ContainerType);
	R.Property(TEXT("bIsReference"), &FEdGraphPinType::bIsReference);
	R.Property(TEXT("bIsConst"), &FEdGraphPinType::bIsConst);
	R.Property(TEXT("bIsWeakPointer"), &FEdGraphPinType::bIsWeakPointer);
	R.Property(TEXT("bIsUObjectWrapper"), &FEdGraphPinType::bIsUObjectWrapper);
	R.Property(TEXT("bSerializeAsSinglePrecisionFloat"), &FEdGraphPinType::bSerializeAsSinglePrecisionFloat);
}

FEdGraphTerminalType FEdGraphTerminalType::FromPinType(const FEdGraphPinType& PinType)
{
	FEdGraphTerminalType Result;
	Result.TerminalCategory = PinType.PinCategory;
	Result.TerminalSubCategory = PinType.PinSubCategory;
	Result.TerminalSubCategoryObject = PinType.PinSubCategoryObject;
	Result.bTerminalIsConst = PinType.bIsConst;
	Result.bTerminalIsWeakPointer = PinType.bIsWeakPointer;
	Result.bTerminalIsUObjectWrapper = PinType.bIsUObjectWrapper;
	return Result;
}

FEdGraphPinType FEdGraphPinType::GetPinTypeForTerminalType(const FEdGraphTerminalType& TerminalType)
{
	FEdGraphPinType Result;
	Result.PinCategory = TerminalType.TerminalCategory;
	Result.PinSubCategory = TerminalType.TerminalSubCategory;
	Result.PinSubCategoryObject = TerminalType.TerminalSubCategoryObject;
	Result.bIsConst = TerminalType.bTerminalIsConst;
	Result.bIsWeakPointer = TerminalType.bTerminalIsWeakPointer;
	Result.bIsUObjectWrapper = TerminalType.bTerminalIsUObjectWrapper;
	return Result;
}

FEdGraphPinType FEdGraphPinType::GetTerminalTypeForContainer(const FEdGraphPinType& ContainerType)
{
	FEdGraphPinType Result = ContainerType;
	Result.ContainerType = EPinContainerType::None;
	Result.PinValueType = FEdGraphTerminalType();
	return Result;
}

bool FEdGraphPinType::operator==(const FEdGraphPinType& Other) const
{
	return PinCategory == Other.PinCategory && PinSubCategory == Other.PinSubCategory && PinSubCategoryObject == Other.PinSubCategoryObject
		&& PinSubCategoryMemberReference == Other.PinSubCategoryMemberReference && PinValueType == Other.PinValueType && ContainerType == Other.ContainerType
		&& bIsReference == Other.bIsReference && bIsConst == Other.bIsConst && bIsWeakPointer == Other.bIsWeakPointer && bIsUObjectWrapper == Other.bIsUObjectWrapper;
}

// ---------------------------------------------------------------------------------------------

namespace
{
	/** A broken link must not come back when the pin's remaining pending links are resolved later. */
	void ForgetPendingLink(UEdGraphPin* Pin, const UEdGraphPin* Other)
	{
		const UEdGraphNode* OtherNode = Other->GetOwningNodeUnchecked();
		if (Pin->PendingLinks.Num() == 0 || OtherNode == nullptr)
		{
			return;
		}
		const FName OtherNodeName = OtherNode->GetFName();
		Pin->PendingLinks.RemoveAll([OtherNodeName, Other](const UEdGraphPin::FPendingLink& Link) {
			return Link.PinId == Other->PinId && Link.NodeName == OtherNodeName;
		});
	}
}

UEdGraphPin::UEdGraphPin(UEdGraphNode* InOwningNode)
	: OwningNode(InOwningNode)
{
}

UEdGraphPin* UEdGraphPin::CreatePin(UEdGraphNode* InOwningNode)
{
	UEdGraphPin* Pin = new UEdGraphPin(InOwningNode);
	Pin->PinId = FGuid::NewGuid();
	return Pin;
}

const UEdGraphSchema* UEdGraphPin::GetSchema() const
{
	return OwningNode ? OwningNode->GetSchema() : nullptr;
}

FText UEdGraphPin::GetDisplayName() const
{
	if (!PinFriendlyName.IsEmpty())
	{
		return PinFriendlyName;
	}
	if (const UEdGraphSchema* Schema = GetSchema())
	{
		return Schema->GetPinDisplayName(this);
	}
	return FText::FromString(NameToDisplayString(PinName.ToString(), PinType.PinCategory == FName(TEXT("bool"))));
}

bool UEdGraphPin::Modify(bool bAlwaysMarkDirty)
{
	return OwningNode ? OwningNode->Modify(bAlwaysMarkDirty) : false;
}

void UEdGraphPin::MakeLinkTo(UEdGraphPin* ToPin)
{
	if (ToPin == nullptr || ToPin == this)
	{
		return;
	}
	if (!LinkedTo.Contains(ToPin))
	{
		LinkedTo.Add(ToPin);
	}
	if (!ToPin->LinkedTo.Contains(this))
	{
		ToPin->LinkedTo.Add(this);
	}
}

void UEdGraphPin::BreakLinkTo(UEdGraphPin* ToBreak, bool bNotifyNodes)
{
	if (ToBreak == nullptr)
	{
		return;
	}
	const bool bWasLinked = LinkedTo.Remove(ToBreak) > 0;
	const bool bWasLinkedBack = ToBreak->LinkedTo.Remove(this) > 0;
	ForgetPendingLink(this, ToBreak);
	ForgetPendingLink(ToBreak, this);
	if (bNotifyNodes && (bWasLinked || bWasLinkedBack))
	{
		if (OwningNode)
		{
			OwningNode->PinConnectionListChanged(this);
		}
		if (ToBreak->OwningNode)
		{
			ToBreak->OwningNode->PinConnectionListChanged(ToBreak);
		}
	}
}

void UEdGraphPin::BreakAllPinLinks(bool bNotifyNodes)
{
	const TArray<UEdGraphPin*> Links = LinkedTo;
	for (UEdGraphPin* Other : Links)
	{
		BreakLinkTo(Other, bNotifyNodes);
	}
	LinkedTo.Reset();
}

FString UEdGraphPin::GetDefaultAsString() const
{
	if (DefaultObject)
	{
		return DefaultObject->GetPathName();
	}
	if (!DefaultTextValue.IsEmpty())
	{
		return DefaultTextValue.ToString();
	}
	return DefaultValue;
}

FText UEdGraphPin::GetDefaultAsText() const
{
	return DefaultTextValue.IsEmpty() ? FText::FromString(GetDefaultAsString()) : DefaultTextValue;
}

bool UEdGraphPin::DoesDefaultValueMatchAutogenerated() const
{
	if (const UEdGraphSchema* Schema = GetSchema())
	{
		return Schema->DoesDefaultValueMatchAutogenerated(*this);
	}
	return DefaultValue.Equals(AutogeneratedDefaultValue, ESearchCase::IgnoreCase);
}

void UEdGraphPin::CopyPersistentDataFromOldPin(const UEdGraphPin& SourcePin)
{
	PinId = SourcePin.PinId;
	PersistentGuid = SourcePin.PersistentGuid;
	// A default the user set survives; one that merely repeated the old autogenerated default follows the new one.
	if (!SourcePin.DefaultValue.Equals(SourcePin.AutogeneratedDefaultValue, ESearchCase::CaseSensitive))
	{
		DefaultValue = SourcePin.DefaultValue;
	}
	if (SourcePin.DefaultObject)
	{
		DefaultObject = SourcePin.DefaultObject;
	}
	if (!SourcePin.DefaultTextValue.IsEmpty())
	{
		DefaultTextValue = SourcePin.DefaultTextValue;
	}
	bHidden = bHidden || SourcePin.bHidden;
}

void UEdGraphPin::MovePersistentDataFromOldPin(UEdGraphPin& SourcePin)
{
	CopyPersistentDataFromOldPin(SourcePin);
	const TArray<UEdGraphPin*> Links = SourcePin.LinkedTo;
	for (UEdGraphPin* Other : Links)
	{
		if (Other == nullptr)
		{
			continue;
		}
		const int32 Index = Other->LinkedTo.Find(&SourcePin);
		if (Index != INDEX_NONE)
		{
			Other->LinkedTo[Index] = this;
		}
		else
		{
			Other->LinkedTo.AddUnique(this);
		}
		LinkedTo.AddUnique(Other);
	}
	SourcePin.LinkedTo.Reset();
}

void UEdGraphPin::MarkAsGarbage()
{
	for (UEdGraphPin* Other : LinkedTo)
	{
		if (Other)
		{
			Other->LinkedTo.Remove(this);
		}
	}
	LinkedTo.Reset();
	PendingLinks.Reset();
	bWasTrashed = true;
}

const TCHAR* UEdGraphPin::DirectionToString(EEdGraphPinDirection InDirection)
{
	return InDirection == EGPD_Output ? TEXT("EGPD_Output") : TEXT("EGPD_Input");
}

// ---------------------------------------------------------------------------------------------
// Pin record text

namespace
{
	const TCHAR* BoolText(bool bValue)
	{
		return bValue ? TEXT("True") : TEXT("False");
	}

	const TCHAR* ContainerText(EPinContainerType Type)
	{
		switch (Type)
		{
		case EPinContainerType::Array: return TEXT("Array");
		case EPinContainerType::Set: return TEXT("Set");
		case EPinContainerType::Map: return TEXT("Map");
		default: return TEXT("None");
		}
	}

	FString ExportTerminal(const FEdGraphTerminalType& Terminal)
	{
		TArray<FString> Fields;
		if (!Terminal.TerminalCategory.IsNone())
		{
			Fields.Add(FString(TEXT("TerminalCategory=")) + QuoteString(Terminal.TerminalCategory.ToString()));
		}
		if (!Terminal.TerminalSubCategory.IsNone())
		{
			Fields.Add(FString(TEXT("TerminalSubCategory=")) + QuoteString(Terminal.TerminalSubCategory.ToString()));
		}
		if (Terminal.TerminalSubCategoryObject)
		{
			Fields.Add(FString(TEXT("TerminalSubCategoryObject=")) + ExportObjectPath(Terminal.TerminalSubCategoryObject));
		}
		if (Terminal.bTerminalIsConst)
		{
			Fields.Add(TEXT("bTerminalIsConst=True"));
		}
		if (Terminal.bTerminalIsWeakPointer)
		{
			Fields.Add(TEXT("bTerminalIsWeakPointer=True"));
		}
		if (Terminal.bTerminalIsUObjectWrapper)
		{
			Fields.Add(TEXT("bTerminalIsUObjectWrapper=True"));
		}
		return FString(TEXT("(")) + FString::Join(Fields, TEXT(",")) + TEXT(")");
	}

	FString ExportMemberReference(const FSimpleMemberReference& Reference)
	{
		TArray<FString> Fields;
		if (Reference.MemberParent)
		{
			Fields.Add(FString(TEXT("MemberParent=")) + ExportObjectPath(Reference.MemberParent));
		}
		if (!Reference.MemberName.IsNone())
		{
			Fields.Add(FString(TEXT("MemberName=")) + QuoteString(Reference.MemberName.ToString()));
		}
		if (Reference.MemberGuid.IsValid())
		{
			Fields.Add(FString(TEXT("MemberGuid=")) + Reference.MemberGuid.ToString(EGuidFormats::Digits));
		}
		return FString(TEXT("(")) + FString::Join(Fields, TEXT(",")) + TEXT(")");
	}

	bool ParseBoolText(const FString& Value)
	{
		return Value.Equals(TEXT("True"), ESearchCase::IgnoreCase) || Value.Equals(TEXT("1"));
	}

	FString InnerOfParens(const FString& Value)
	{
		if (Value.StartsWith(TEXT("(")) && Value.EndsWith(TEXT(")")))
		{
			return Value.Mid(1, Value.Len() - 2);
		}
		return FString();
	}

	/** The PinId of a "<NodeName> <PinId>" pin reference. */
	FString PinIdOfReference(const FString& Reference)
	{
		FString NodeName;
		FString PinIdText;
		return Reference.TrimStartAndEnd().Split(TEXT(" "), &NodeName, &PinIdText) ? PinIdText.TrimStartAndEnd() : FString();
	}

	FName NameFromText(const FString& Value)
	{
		const FString Plain = Unquote(Value);
		return Plain.IsEmpty() ? NAME_None : FName(*Plain);
	}

	void ImportTerminal(const FString& Value, FEdGraphTerminalType& Out)
	{
		Out = FEdGraphTerminalType();
		TArray<TPair<FString, FString>> Fields;
		if (!SplitFields(InnerOfParens(Value), Fields))
		{
			return;
		}
		for (const TPair<FString, FString>& Field : Fields)
		{
			if (Field.Key == TEXT("TerminalCategory")) { Out.TerminalCategory = NameFromText(Field.Value); }
			else if (Field.Key == TEXT("TerminalSubCategory")) { Out.TerminalSubCategory = NameFromText(Field.Value); }
			else if (Field.Key == TEXT("TerminalSubCategoryObject")) { Out.TerminalSubCategoryObject = ResolveObjectPath(Field.Value); }
			else if (Field.Key == TEXT("bTerminalIsConst")) { Out.bTerminalIsConst = ParseBoolText(Field.Value); }
			else if (Field.Key == TEXT("bTerminalIsWeakPointer")) { Out.bTerminalIsWeakPointer = ParseBoolText(Field.Value); }
			else if (Field.Key == TEXT("bTerminalIsUObjectWrapper")) { Out.bTerminalIsUObjectWrapper = ParseBoolText(Field.Value); }
		}
	}

	void ImportMemberReference(const FString& Value, FSimpleMemberReference& Out)
	{
		Out = FSimpleMemberReference();
		TArray<TPair<FString, FString>> Fields;
		if (!SplitFields(InnerOfParens(Value), Fields))
		{
			return;
		}
		for (const TPair<FString, FString>& Field : Fields)
		{
			if (Field.Key == TEXT("MemberParent")) { Out.MemberParent = ResolveObjectPath(Field.Value); }
			else if (Field.Key == TEXT("MemberName")) { Out.MemberName = NameFromText(Field.Value); }
			else if (Field.Key == TEXT("MemberGuid")) { FGuid::Parse(Field.Value, Out.MemberGuid); }
		}
	}
}

void UEdGraphPin::ExportTextItem(FString& ValueStr) const
{
	ValueStr += TEXT("(PinId=");
	ValueStr += PinId.ToString(EGuidFormats::Digits);
	ValueStr += TEXT(",PinName=");
	// An unnamed pin (FlipFlop's input) is written with an empty name, not as "None".
	ValueStr += QuoteString(PinName.IsNone() ? FString() : PinName.ToString());
	if (!PinFriendlyName.IsEmpty())
	{
		ValueStr += TEXT(",PinFriendlyName=");
		ValueStr += ExportTextValue(PinFriendlyName);
	}
	if (!PinToolTip.IsEmpty())
	{
		ValueStr += TEXT(",PinToolTip=");
		ValueStr += QuoteString(PinToolTip);
	}
	if (Direction == EGPD_Output)
	{
		ValueStr += TEXT(",Direction=\"EGPD_Output\"");
	}
	ValueStr += TEXT(",PinType.PinCategory=");
	ValueStr += QuoteString(PinType.PinCategory.IsNone() ? FString() : PinType.PinCategory.ToString());
	ValueStr += TEXT(",PinType.PinSubCategory=");
	ValueStr += QuoteString(PinType.PinSubCategory.IsNone() ? FString() : PinType.PinSubCategory.ToString());
	ValueStr += TEXT(",PinType.PinSubCategoryObject=");
	ValueStr += ExportObjectPath(PinType.PinSubCategoryObject);
	ValueStr += TEXT(",PinType.PinSubCategoryMemberReference=");
	ValueStr += ExportMemberReference(PinType.PinSubCategoryMemberReference);
	ValueStr += TEXT(",PinType.PinValueType=");
	ValueStr += ExportTerminal(PinType.PinValueType);
	ValueStr += TEXT(",PinType.ContainerType=");
	ValueStr += ContainerText(PinType.ContainerType);
	ValueStr += FString::Printf(TEXT(",PinType.bIsReference=%s,PinType.bIsConst=%s,PinType.bIsWeakPointer=%s,PinType.bIsUObjectWrapper=%s,PinType.bSerializeAsSinglePrecisionFloat=%s"),
		BoolText(PinType.bIsReference), BoolText(PinType.bIsConst), BoolText(PinType.bIsWeakPointer), BoolText(PinType.bIsUObjectWrapper), BoolText(PinType.bSerializeAsSinglePrecisionFloat));
	if (!DefaultValue.IsEmpty())
	{
		ValueStr += TEXT(",DefaultValue=");
		ValueStr += QuoteString(DefaultValue);
	}
	if (!AutogeneratedDefaultValue.IsEmpty())
	{
		ValueStr += TEXT(",AutogeneratedDefaultValue=");
		ValueStr += QuoteString(AutogeneratedDefaultValue);
	}
	if (DefaultObject)
	{
		ValueStr += TEXT(",DefaultObject=");
		ValueStr += QuoteString(DefaultObject->GetPathName());
	}
	if (!DefaultTextValue.IsEmpty())
	{
		ValueStr += TEXT(",DefaultTextValue=");
		ValueStr += ExportTextValue(DefaultTextValue);
	}
	if (LinkedTo.Num() > 0)
	{
		ValueStr += TEXT(",LinkedTo=(");
		for (const UEdGraphPin* Other : LinkedTo)
		{
			if (Other && Other->OwningNode)
			{
				ValueStr += Other->OwningNode->GetName();
				ValueStr += TEXT(" ");
				ValueStr += Other->PinId.ToString(EGuidFormats::Digits);
				ValueStr += TEXT(",");
			}
		}
		ValueStr += TEXT(")");
	}
	if (SubPins.Num() > 0)
	{
		ValueStr += TEXT(",SubPins=(");
		for (const UEdGraphPin* Sub : SubPins)
		{
			if (Sub && Sub->OwningNode)
			{
				ValueStr += Sub->OwningNode->GetName() + TEXT(" ") + Sub->PinId.ToString(EGuidFormats::Digits) + TEXT(",");
			}
		}
		ValueStr += TEXT(")");
	}
	if (ParentPin && ParentPin->OwningNode)
	{
		ValueStr += TEXT(",ParentPin=") + ParentPin->OwningNode->GetName() + TEXT(" ") + ParentPin->PinId.ToString(EGuidFormats::Digits);
	}
	ValueStr += TEXT(",PersistentGuid=");
	ValueStr += PersistentGuid.ToString(EGuidFormats::Digits);
	ValueStr += FString::Printf(TEXT(",bHidden=%s,bNotConnectable=%s,bDefaultValueIsReadOnly=%s,bDefaultValueIsIgnored=%s,bAdvancedView=%s,bOrphanedPin=%s,)"),
		BoolText(bHidden), BoolText(bNotConnectable), BoolText(bDefaultValueIsReadOnly), BoolText(bDefaultValueIsIgnored), BoolText(bAdvancedView), BoolText(bOrphanedPin));
}

bool UEdGraphPin::ImportTextItem(const TCHAR* Buffer, FString* OutError)
{
	FString Text = FString(Buffer).TrimStartAndEnd();
	if (!Text.StartsWith(TEXT("(")) || !Text.EndsWith(TEXT(")")))
	{
		if (OutError)
		{
			*OutError = TEXT("Pin record is not enclosed in parentheses");
		}
		return false;
	}
	TArray<TPair<FString, FString>> Fields;
	if (!SplitFields(Text.Mid(1, Text.Len() - 2), Fields))
	{
		if (OutError)
		{
			*OutError = TEXT("Pin record has unbalanced quotes or parentheses");
		}
		return false;
	}

	// Start from a blank pin so a record fully describes it (undo restores exactly what was saved).
	FEdGraphPinType NewType;
	PinFriendlyName = FText::GetEmpty();
	PinToolTip.Reset();
	Direction = EGPD_Input;
	DefaultValue.Reset();
	AutogeneratedDefaultValue.Reset();
	DefaultObject = nullptr;
	DefaultTextValue = FText::GetEmpty();
	PersistentGuid = FGuid();
	bHidden = bNotConnectable = bDefaultValueIsReadOnly = bDefaultValueIsIgnored = bAdvancedView = bOrphanedPin = false;
	PendingLinks.Reset();
	PendingParentPinId = FGuid();
	PendingSubPinIds.Reset();
	bool bHasPinId = false;

	for (const TPair<FString, FString>& Field : Fields)
	{
		const FString& Key = Field.Key;
		const FString& Value = Field.Value;
		if (Key == TEXT("PinId"))
		{
			bHasPinId = FGuid::Parse(Value, PinId);
		}
		else if (Key == TEXT("PinName")) { PinName = NameFromText(Value); }
		else if (Key == TEXT("PinFriendlyName")) { ImportTextValue(*Value, PinFriendlyName); }
		else if (Key == TEXT("PinToolTip")) { PinToolTip = Unquote(Value); }
		else if (Key == TEXT("Direction")) { Direction = Unquote(Value).Equals(TEXT("EGPD_Output"), ESearchCase::IgnoreCase) ? EGPD_Output : EGPD_Input; }
		else if (Key == TEXT("PinType.PinCategory")) { NewType.PinCategory = NameFromText(Value); }
		else if (Key == TEXT("PinType.PinSubCategory")) { NewType.PinSubCategory = NameFromText(Value); }
		else if (Key == TEXT("PinType.PinSubCategoryObject")) { NewType.PinSubCategoryObject = ResolveObjectPath(Value); }
		else if (Key == TEXT("PinType.PinSubCategoryMemberReference")) { ImportMemberReference(Value, NewType.PinSubCategoryMemberReference); }
		else if (Key == TEXT("PinType.PinValueType")) { ImportTerminal(Value, NewType.PinValueType); }
		else if (Key == TEXT("PinType.ContainerType"))
		{
			const FString Container = Unquote(Value);
			NewType.ContainerType = Container == TEXT("Array") ? EPinContainerType::Array : Container == TEXT("Set") ? EPinContainerType::Set : Container == TEXT("Map") ? EPinContainerType::Map : EPinContainerType::None;
		}
		else if (Key == TEXT("PinType.bIsArray"))
		{
			// 4.x text says arrays with a flag instead of a container type.
			if (ParseBoolText(Value))
			{
				NewType.ContainerType = EPinContainerType::Array;
			}
		}
		else if (Key == TEXT("PinType.bIsReference")) { NewType.bIsReference = ParseBoolText(Value); }
		else if (Key == TEXT("PinType.bIsConst")) { NewType.bIsConst = ParseBoolText(Value); }
		else if (Key == TEXT("PinType.bIsWeakPointer")) { NewType.bIsWeakPointer = ParseBoolText(Value); }
		else if (Key == TEXT("PinType.bIsUObjectWrapper")) { NewType.bIsUObjectWrapper = ParseBoolText(Value); }
		else if (Key == TEXT("PinType.bSerializeAsSinglePrecisionFloat")) { NewType.bSerializeAsSinglePrecisionFloat = ParseBoolText(Value); }
		else if (Key == TEXT("DefaultValue")) { DefaultValue = Unquote(Value); }
		else if (Key == TEXT("AutogeneratedDefaultValue")) { AutogeneratedDefaultValue = Unquote(Value); }
		else if (Key == TEXT("DefaultObject")) { DefaultObject = ResolveObjectPath(Value); }
		else if (Key == TEXT("DefaultTextValue")) { ImportTextValue(*Value, DefaultTextValue); }
		else if (Key == TEXT("LinkedTo"))
		{
			TArray<FString> Entries;
			InnerOfParens(Value).ParseIntoArray(Entries, TEXT(","), true);
			for (const FString& Entry : Entries)
			{
				FString NodeName;
				FString PinIdText;
				if (Entry.TrimStartAndEnd().Split(TEXT(" "), &NodeName, &PinIdText))
				{
					FPendingLink Link;
					Link.NodeName = FName(*NodeName.TrimStartAndEnd());
					if (FGuid::Parse(PinIdText.TrimStartAndEnd(), Link.PinId))
					{
						PendingLinks.Add(Link);
					}
				}
			}
		}
		else if (Key == TEXT("SubPins"))
		{
			TArray<FString> Entries;
			InnerOfParens(Value).ParseIntoArray(Entries, TEXT(","), true);
			for (const FString& Entry : Entries)
			{
				FGuid SubId;
				if (FGuid::Parse(PinIdOfReference(Entry), SubId))
				{
					PendingSubPinIds.Add(SubId);
				}
			}
		}
		else if (Key == TEXT("ParentPin")) { FGuid::Parse(PinIdOfReference(Value), PendingParentPinId); }
		else if (Key == TEXT("PersistentGuid")) { FGuid::Parse(Value, PersistentGuid); }
		else if (Key == TEXT("bHidden")) { bHidden = ParseBoolText(Value); }
		else if (Key == TEXT("bNotConnectable")) { bNotConnectable = ParseBoolText(Value); }
		else if (Key == TEXT("bDefaultValueIsReadOnly")) { bDefaultValueIsReadOnly = ParseBoolText(Value); }
		else if (Key == TEXT("bDefaultValueIsIgnored")) { bDefaultValueIsIgnored = ParseBoolText(Value); }
		else if (Key == TEXT("bAdvancedView")) { bAdvancedView = ParseBoolText(Value); }
		else if (Key == TEXT("bOrphanedPin")) { bOrphanedPin = ParseBoolText(Value); }
	}
	PinType = NewType;
	if (!bHasPinId || !PinId.IsValid())
	{
		if (OutError)
		{
			*OutError = TEXT("Pin record has no valid PinId");
		}
		return false;
	}
	return true;
}
