#include "EdGraph/EdGraphPin.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphSchema.h"
#include "EngineStructs.h"
#include "Misc/Parse.h"
#include "TextFieldScanner.h"
#include "UObject/ObjectText.h"
#include "UObject/UObjectGlobals.h"

#include <cstring>
#include <initializer_list>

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
	if (SourcePin.DefaultObject.IsSet())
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

	/** Appends QuoteString of the name's text, "" for none; the name's text needs no string of its own. */
	void AppendQuotedName(FString& Out, const FName& Name)
	{
		if (Name.IsNone())
		{
			Out += TEXT("\"\"");
			return;
		}
		// Pin records quote tens of thousands of names per export: one scratch text serves them all.
		static thread_local FString Scratch;
		Scratch.Reset();
		Name.AppendString(Scratch);
		AppendQuotedString(Out, Scratch);
	}

	/** Starts the next field of a parenthesised list: a comma before every field but the first. */
	void AppendFieldKey(FString& Out, bool& bFirst, const TCHAR* Key)
	{
		if (!bFirst)
		{
			Out.AppendChar(TEXT(','));
		}
		bFirst = false;
		Out += Key;
	}

	/** Appends "(Key=Value,...)" with the terminal's set fields, "()" when none is set. */
	void AppendTerminal(FString& Out, const FEdGraphTerminalType& Terminal)
	{
		bool bFirst = true;
		Out.AppendChar(TEXT('('));
		if (!Terminal.TerminalCategory.IsNone())
		{
			AppendFieldKey(Out, bFirst, TEXT("TerminalCategory="));
			AppendQuotedName(Out, Terminal.TerminalCategory);
		}
		if (!Terminal.TerminalSubCategory.IsNone())
		{
			AppendFieldKey(Out, bFirst, TEXT("TerminalSubCategory="));
			AppendQuotedName(Out, Terminal.TerminalSubCategory);
		}
		if (Terminal.TerminalSubCategoryObject)
		{
			AppendFieldKey(Out, bFirst, TEXT("TerminalSubCategoryObject="));
			AppendObjectPath(Out, Terminal.TerminalSubCategoryObject);
		}
		if (Terminal.bTerminalIsConst)
		{
			AppendFieldKey(Out, bFirst, TEXT("bTerminalIsConst=True"));
		}
		if (Terminal.bTerminalIsWeakPointer)
		{
			AppendFieldKey(Out, bFirst, TEXT("bTerminalIsWeakPointer=True"));
		}
		if (Terminal.bTerminalIsUObjectWrapper)
		{
			AppendFieldKey(Out, bFirst, TEXT("bTerminalIsUObjectWrapper=True"));
		}
		Out.AppendChar(TEXT(')'));
	}

	/** Appends "(MemberParent=...,MemberName=...,MemberGuid=...)" with the set fields, "()" when none is set. */
	void AppendMemberReference(FString& Out, const FSimpleMemberReference& Reference)
	{
		bool bFirst = true;
		Out.AppendChar(TEXT('('));
		if (Reference.MemberParent)
		{
			AppendFieldKey(Out, bFirst, TEXT("MemberParent="));
			AppendObjectPath(Out, Reference.MemberParent);
		}
		if (!Reference.MemberName.IsNone())
		{
			AppendFieldKey(Out, bFirst, TEXT("MemberName="));
			AppendQuotedName(Out, Reference.MemberName);
		}
		if (Reference.MemberGuid.IsValid())
		{
			AppendFieldKey(Out, bFirst, TEXT("MemberGuid="));
			Reference.MemberGuid.AppendString(Out, EGuidFormats::Digits);
		}
		Out.AppendChar(TEXT(')'));
	}

	bool ParseBoolText(const FString& Value)
	{
		return (Value.Len() == 4 && FCString::Stricmp(*Value, TEXT("True")) == 0) || (Value.Len() == 1 && Value[0] == TEXT('1'));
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

	/** Whether a reference text names an object ("None" and nothing name none). */
	bool NamesAnObject(const FString& Value)
	{
		const FString Trimmed = Value.TrimStartAndEnd().TrimQuotes();
		return !Trimmed.IsEmpty() && !Trimmed.Equals(TEXT("None"), ESearchCase::IgnoreCase);
	}

	/** Resolves a reference of the record; one that names an object this editor lacks is read as None and told to OutUnkept as Key. */
	UObject* ResolveNamedObject(const TCHAR* Key, const FString& Value, TArray<FString>* OutUnkept)
	{
		UObject* Object = ResolveObjectPath(Value);
		if (Object == nullptr && OutUnkept && NamesAnObject(Value))
		{
			OutUnkept->Add(FString::Printf(TEXT("%s=%s %s"), Key, *Value.TrimStartAndEnd(), UEdGraphPin::UnresolvedObjectReading));
		}
		return Object;
	}

	void ImportTerminal(const FString& Value, FEdGraphTerminalType& Out, TArray<FString>* OutUnkept)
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
			else if (Field.Key == TEXT("TerminalSubCategoryObject")) { Out.TerminalSubCategoryObject = ResolveNamedObject(TEXT("PinType.PinValueType.TerminalSubCategoryObject"), Field.Value, OutUnkept); }
			else if (Field.Key == TEXT("bTerminalIsConst")) { Out.bTerminalIsConst = ParseBoolText(Field.Value); }
			else if (Field.Key == TEXT("bTerminalIsWeakPointer")) { Out.bTerminalIsWeakPointer = ParseBoolText(Field.Value); }
			else if (Field.Key == TEXT("bTerminalIsUObjectWrapper")) { Out.bTerminalIsUObjectWrapper = ParseBoolText(Field.Value); }
		}
	}

	void ImportMemberReference(const FString& Value, FSimpleMemberReference& Out, TArray<FString>* OutUnkept)
	{
		Out = FSimpleMemberReference();
		TArray<TPair<FString, FString>> Fields;
		if (!SplitFields(InnerOfParens(Value), Fields))
		{
			return;
		}
		for (const TPair<FString, FString>& Field : Fields)
		{
			if (Field.Key == TEXT("MemberParent")) { Out.MemberParent = ResolveNamedObject(TEXT("PinType.PinSubCategoryMemberReference.MemberParent"), Field.Value, OutUnkept); }
			else if (Field.Key == TEXT("MemberName")) { Out.MemberName = NameFromText(Field.Value); }
			else if (Field.Key == TEXT("MemberGuid")) { FGuid::Parse(Field.Value, Out.MemberGuid); }
		}
	}
}

namespace
{
	/** Appends a literal without measuring it: a pin record is mostly fixed keys, written tens of thousands of times per save. */
	template <int32 N>
	void AppendLiteral(FString& Out, const TCHAR (&Literal)[N])
	{
		Out.AppendChars(Literal, N - 1);
	}

	/** Appends ",Key=True" or ",Key=False". */
	template <int32 N>
	void AppendBoolField(FString& Out, const TCHAR (&Key)[N], bool bValue)
	{
		AppendLiteral(Out, Key);
		if (bValue)
		{
			AppendLiteral(Out, TEXT("True"));
		}
		else
		{
			AppendLiteral(Out, TEXT("False"));
		}
	}

	/** Appends "<NodeName> <PinId>", the reference a pin record gives to another pin. */
	void AppendPinReference(FString& Out, const UEdGraphPin& Pin)
	{
		Pin.GetOwningNodeUnchecked()->GetFName().AppendString(Out);
		Out.AppendChar(TEXT(' '));
		Pin.PinId.AppendString(Out, EGuidFormats::Digits);
	}

}

namespace
{
	bool IsUnsetTerminal(const FEdGraphTerminalType& Terminal)
	{
		return Terminal.TerminalCategory.IsNone() && Terminal.TerminalSubCategory.IsNone() && !Terminal.TerminalSubCategoryObject && !Terminal.bTerminalIsConst &&
			   !Terminal.bTerminalIsWeakPointer && !Terminal.bTerminalIsUObjectWrapper;
	}

	bool IsUnsetMemberReference(const FSimpleMemberReference& Reference)
	{
		return !Reference.MemberParent && Reference.MemberName.IsNone() && !Reference.MemberGuid.IsValid();
	}

	/** ",Key=True" or ",Key=False"; a compact record writes only a set flag (a missing key reads as False). */
	template <int32 N>
	void AppendFlag(FString& Out, const TCHAR (&Key)[N], bool bValue, bool bCompact)
	{
		if (!bCompact)
		{
			AppendBoolField(Out, Key, bValue);
		}
		else if (bValue)
		{
			AppendLiteral(Out, Key);
			AppendLiteral(Out, TEXT("True"));
		}
	}

	/** ",Key=(<NodeName> <PinId>,...)" for the pins that still have a node; nothing for none. */
	template <int32 N>
	void AppendPinReferences(FString& Out, const TCHAR (&Key)[N], const TArray<UEdGraphPin*>& Pins)
	{
		if (Pins.Num() == 0)
		{
			return;
		}
		AppendLiteral(Out, Key);
		for (const UEdGraphPin* Other : Pins)
		{
			if (Other && Other->GetOwningNodeUnchecked())
			{
				AppendPinReference(Out, *Other);
				Out.AppendChar(TEXT(','));
			}
		}
		Out.AppendChar(TEXT(')'));
	}

	/**
	 * A pin's "(PinId=...,...)" record, written straight into Out (a package holds one per pin,
	 * tens of thousands for a big graph). A compact record leaves out the fields that hold what a
	 * pin read from text starts with: an undo record holds every pin of every node an edit touched.
	 */
	void AppendPinRecord(FString& Out, const UEdGraphPin& Pin, bool bCompact)
	{
		const FEdGraphPinType& Type = Pin.PinType;
		AppendLiteral(Out, TEXT("(PinId="));
		Pin.PinId.AppendString(Out, EGuidFormats::Digits);
		// The engine leaves an unnamed pin's name out (FlipFlop's input): a record without it reads as None.
		if (!Pin.PinName.IsNone())
		{
			AppendLiteral(Out, TEXT(",PinName="));
			AppendQuotedName(Out, Pin.PinName);
		}
		if (!Pin.PinFriendlyName.IsEmpty())
		{
			AppendLiteral(Out, TEXT(",PinFriendlyName="));
			Out += ExportTextValue(Pin.PinFriendlyName);
		}
		if (!Pin.PinToolTip.IsEmpty())
		{
			AppendLiteral(Out, TEXT(",PinToolTip="));
			AppendQuotedString(Out, Pin.PinToolTip);
		}
		if (Pin.Direction == EGPD_Output)
		{
			AppendLiteral(Out, TEXT(",Direction=\"EGPD_Output\""));
		}
		AppendLiteral(Out, TEXT(",PinType.PinCategory="));
		AppendQuotedName(Out, Type.PinCategory);
		if (!bCompact || !Type.PinSubCategory.IsNone())
		{
			AppendLiteral(Out, TEXT(",PinType.PinSubCategory="));
			AppendQuotedName(Out, Type.PinSubCategory);
		}
		if (!bCompact || Type.PinSubCategoryObject)
		{
			AppendLiteral(Out, TEXT(",PinType.PinSubCategoryObject="));
			AppendObjectPath(Out, Type.PinSubCategoryObject);
		}
		if (!bCompact || !IsUnsetMemberReference(Type.PinSubCategoryMemberReference))
		{
			AppendLiteral(Out, TEXT(",PinType.PinSubCategoryMemberReference="));
			AppendMemberReference(Out, Type.PinSubCategoryMemberReference);
		}
		if (!bCompact || !IsUnsetTerminal(Type.PinValueType))
		{
			AppendLiteral(Out, TEXT(",PinType.PinValueType="));
			AppendTerminal(Out, Type.PinValueType);
		}
		if (!bCompact || Type.ContainerType != EPinContainerType::None)
		{
			AppendLiteral(Out, TEXT(",PinType.ContainerType="));
			Out += ContainerText(Type.ContainerType);
		}
		// Most pins set none of these flags: their five fields are then written as one piece.
		if (!Type.bIsReference && !Type.bIsConst && !Type.bIsWeakPointer && !Type.bIsUObjectWrapper && !Type.bSerializeAsSinglePrecisionFloat)
		{
			if (!bCompact)
			{
				AppendLiteral(Out, TEXT(",PinType.bIsReference=False,PinType.bIsConst=False,PinType.bIsWeakPointer=False,PinType.bIsUObjectWrapper=False,PinType.bSerializeAsSinglePrecisionFloat=False"));
			}
		}
		else
		{
			AppendFlag(Out, TEXT(",PinType.bIsReference="), Type.bIsReference, bCompact);
			AppendFlag(Out, TEXT(",PinType.bIsConst="), Type.bIsConst, bCompact);
			AppendFlag(Out, TEXT(",PinType.bIsWeakPointer="), Type.bIsWeakPointer, bCompact);
			AppendFlag(Out, TEXT(",PinType.bIsUObjectWrapper="), Type.bIsUObjectWrapper, bCompact);
			AppendFlag(Out, TEXT(",PinType.bSerializeAsSinglePrecisionFloat="), Type.bSerializeAsSinglePrecisionFloat, bCompact);
		}
		if (!Pin.DefaultValue.IsEmpty())
		{
			AppendLiteral(Out, TEXT(",DefaultValue="));
			AppendQuotedString(Out, Pin.DefaultValue);
		}
		if (!Pin.AutogeneratedDefaultValue.IsEmpty())
		{
			AppendLiteral(Out, TEXT(",AutogeneratedDefaultValue="));
			AppendQuotedString(Out, Pin.AutogeneratedDefaultValue);
		}
		if (Pin.DefaultObject.IsSet())
		{
			AppendLiteral(Out, TEXT(",DefaultObject="));
			AppendQuotedString(Out, Pin.DefaultObject ? Pin.DefaultObject->GetPathName() : Pin.DefaultObject.GetUnresolvedText());
		}
		if (!Pin.DefaultTextValue.IsEmpty())
		{
			AppendLiteral(Out, TEXT(",DefaultTextValue="));
			Out += ExportTextValue(Pin.DefaultTextValue);
		}
		AppendPinReferences(Out, TEXT(",LinkedTo=("), Pin.LinkedTo);
		AppendPinReferences(Out, TEXT(",SubPins=("), Pin.SubPins);
		if (Pin.ParentPin && Pin.ParentPin->GetOwningNodeUnchecked())
		{
			AppendLiteral(Out, TEXT(",ParentPin="));
			AppendPinReference(Out, *Pin.ParentPin);
		}
		if (!bCompact || Pin.PersistentGuid.IsValid())
		{
			AppendLiteral(Out, TEXT(",PersistentGuid="));
			Pin.PersistentGuid.AppendString(Out, EGuidFormats::Digits);
		}
		// The same for the pin's own flags and the record's end.
		if (!Pin.bHidden && !Pin.bNotConnectable && !Pin.bDefaultValueIsReadOnly && !Pin.bDefaultValueIsIgnored && !Pin.bAdvancedView && !Pin.bOrphanedPin)
		{
			if (bCompact)
			{
				AppendLiteral(Out, TEXT(",)"));
			}
			else
			{
				AppendLiteral(Out, TEXT(",bHidden=False,bNotConnectable=False,bDefaultValueIsReadOnly=False,bDefaultValueIsIgnored=False,bAdvancedView=False,bOrphanedPin=False,)"));
			}
			return;
		}
		AppendFlag(Out, TEXT(",bHidden="), Pin.bHidden, bCompact);
		AppendFlag(Out, TEXT(",bNotConnectable="), Pin.bNotConnectable, bCompact);
		AppendFlag(Out, TEXT(",bDefaultValueIsReadOnly="), Pin.bDefaultValueIsReadOnly, bCompact);
		AppendFlag(Out, TEXT(",bDefaultValueIsIgnored="), Pin.bDefaultValueIsIgnored, bCompact);
		AppendFlag(Out, TEXT(",bAdvancedView="), Pin.bAdvancedView, bCompact);
		AppendFlag(Out, TEXT(",bOrphanedPin="), Pin.bOrphanedPin, bCompact);
		AppendLiteral(Out, TEXT(",)"));
	}
}

void UEdGraphPin::ExportTextItem(FString& ValueStr) const
{
	AppendPinRecord(ValueStr, *this, false);
}

void UEdGraphPin::ExportCompactTextItem(FString& ValueStr) const
{
	AppendPinRecord(ValueStr, *this, true);
}

namespace
{
	/** The keys of a pin record; a record's keys are matched ignoring letter case. */
	enum class EPinRecordKey : uint8
	{
		PinId,
		PinName,
		PinFriendlyName,
		PinToolTip,
		Direction,
		Type_PinCategory,
		Type_PinSubCategory,
		Type_PinSubCategoryObject,
		Type_PinSubCategoryMemberReference,
		Type_PinValueType,
		Type_ContainerType,
		Type_bIsArray,
		Type_bIsMap,
		Type_bIsSet,
		Type_bIsReference,
		Type_bIsConst,
		Type_bIsWeakPointer,
		Type_bIsUObjectWrapper,
		Type_bSerializeAsSinglePrecisionFloat,
		DefaultValue,
		AutogeneratedDefaultValue,
		DefaultObject,
		DefaultTextValue,
		LinkedTo,
		SubPins,
		ParentPin,
		PersistentGuid,
		bHidden,
		bNotConnectable,
		bDefaultValueIsReadOnly,
		bDefaultValueIsIgnored,
		bAdvancedView,
		bOrphanedPin,
		/** A key no pin record has: kept only to be named. */
		Unknown,
	};

	struct FPinRecordKeyName
	{
		const TCHAR* Name;
		int32 Length;
		EPinRecordKey Key;
	};

	/** The keys in the order records are written. */
	const FPinRecordKeyName PinRecordKeyNames[] = {
		{TEXT("PinId"), 5, EPinRecordKey::PinId},
		{TEXT("PinName"), 7, EPinRecordKey::PinName},
		{TEXT("PinFriendlyName"), 15, EPinRecordKey::PinFriendlyName},
		{TEXT("PinToolTip"), 10, EPinRecordKey::PinToolTip},
		{TEXT("Direction"), 9, EPinRecordKey::Direction},
		{TEXT("PinType.PinCategory"), 19, EPinRecordKey::Type_PinCategory},
		{TEXT("PinType.PinSubCategory"), 22, EPinRecordKey::Type_PinSubCategory},
		{TEXT("PinType.PinSubCategoryObject"), 28, EPinRecordKey::Type_PinSubCategoryObject},
		{TEXT("PinType.PinSubCategoryMemberReference"), 37, EPinRecordKey::Type_PinSubCategoryMemberReference},
		{TEXT("PinType.PinValueType"), 20, EPinRecordKey::Type_PinValueType},
		{TEXT("PinType.ContainerType"), 21, EPinRecordKey::Type_ContainerType},
		{TEXT("PinType.bIsArray"), 16, EPinRecordKey::Type_bIsArray},
		{TEXT("PinType.bIsMap"), 14, EPinRecordKey::Type_bIsMap},
		{TEXT("PinType.bIsSet"), 14, EPinRecordKey::Type_bIsSet},
		{TEXT("PinType.bIsReference"), 20, EPinRecordKey::Type_bIsReference},
		{TEXT("PinType.bIsConst"), 16, EPinRecordKey::Type_bIsConst},
		{TEXT("PinType.bIsWeakPointer"), 22, EPinRecordKey::Type_bIsWeakPointer},
		{TEXT("PinType.bIsUObjectWrapper"), 25, EPinRecordKey::Type_bIsUObjectWrapper},
		{TEXT("PinType.bSerializeAsSinglePrecisionFloat"), 40, EPinRecordKey::Type_bSerializeAsSinglePrecisionFloat},
		{TEXT("DefaultValue"), 12, EPinRecordKey::DefaultValue},
		{TEXT("AutogeneratedDefaultValue"), 25, EPinRecordKey::AutogeneratedDefaultValue},
		{TEXT("DefaultObject"), 13, EPinRecordKey::DefaultObject},
		{TEXT("DefaultTextValue"), 16, EPinRecordKey::DefaultTextValue},
		{TEXT("LinkedTo"), 8, EPinRecordKey::LinkedTo},
		{TEXT("SubPins"), 7, EPinRecordKey::SubPins},
		{TEXT("ParentPin"), 9, EPinRecordKey::ParentPin},
		{TEXT("PersistentGuid"), 14, EPinRecordKey::PersistentGuid},
		{TEXT("bHidden"), 7, EPinRecordKey::bHidden},
		{TEXT("bNotConnectable"), 15, EPinRecordKey::bNotConnectable},
		{TEXT("bDefaultValueIsReadOnly"), 23, EPinRecordKey::bDefaultValueIsReadOnly},
		{TEXT("bDefaultValueIsIgnored"), 22, EPinRecordKey::bDefaultValueIsIgnored},
		{TEXT("bAdvancedView"), 13, EPinRecordKey::bAdvancedView},
		{TEXT("bOrphanedPin"), 12, EPinRecordKey::bOrphanedPin},
	};
	constexpr int32 PinRecordKeyCount = int32(UE_ARRAY_COUNT(PinRecordKeyNames));

	/**
	 * The key whose name is [Begin, End), letter case ignored (as FString equality ignores it), or null.
	 * Records are written in the table's order, so the search starts at InOutNext (the entry after the
	 * last key found) and usually matches at once; keys in any other order are still found.
	 */
	const EPinRecordKey* FindPinRecordKey(const TCHAR* Begin, const TCHAR* End, int32& InOutNext)
	{
		const FPinRecordKeyName* const Names = PinRecordKeyNames;
		constexpr int32 NameCount = PinRecordKeyCount;
		const int32 Length = int32(End - Begin);
		const int32 Start = InOutNext >= 0 && InOutNext < NameCount ? InOutNext : 0;
		for (int32 Step = 0; Step < NameCount; ++Step)
		{
			const int32 At = (Start + Step) % NameCount;
			const FPinRecordKeyName& Name = Names[At];
			if (Name.Length != Length)
			{
				continue;
			}
			// Keys are written in the table's spelling; other letter cases compare code unit by code unit.
			if (std::memcmp(Begin, Name.Name, sizeof(TCHAR) * Length) == 0)
			{
				InOutNext = At + 1;
				return &Name.Key;
			}
			int32 Index = 0;
			while (Index < Length && (Begin[Index] == Name.Name[Index] || UE::Core::Private::ToLowerCodeUnit(Begin[Index]) == UE::Core::Private::ToLowerCodeUnit(Name.Name[Index])))
			{
				++Index;
			}
			if (Index == Length)
			{
				InOutNext = At + 1;
				return &Name.Key;
			}
		}
		return nullptr;
	}

	/** ParseBoolText of a field's value. */
	bool ParseBoolField(const FTextFieldRange& Field)
	{
		const int32 Length = int32(Field.ValueEnd - Field.ValueBegin);
		return (Length == 4 && FCString::Strnicmp(Field.ValueBegin, TEXT("True"), 4) == 0) || Field.ValueIs(TEXT("1"));
	}

	/**
	 * The text inside a value's quotes when the quoted string has no escapes (the usual case), as
	 * [OutBegin, OutEnd); false when the value needs Unquote's full reading.
	 */
	bool FindPlainQuotedText(const FTextFieldRange& Field, const TCHAR*& OutBegin, const TCHAR*& OutEnd)
	{
		if (Field.ValueBegin == Field.ValueEnd || *Field.ValueBegin != TEXT('"'))
		{
			return false;
		}
		for (const TCHAR* Cursor = Field.ValueBegin + 1; Cursor < Field.ValueEnd; ++Cursor)
		{
			if (*Cursor == TEXT('\\'))
			{
				return false;
			}
			if (*Cursor == TEXT('"'))
			{
				OutBegin = Field.ValueBegin + 1;
				OutEnd = Cursor;
				return true;
			}
		}
		return false;
	}

	/** Unquote of a field's value. */
	FString UnquoteField(const FTextFieldRange& Field)
	{
		const TCHAR* Begin = nullptr;
		const TCHAR* End = nullptr;
		if (FindPlainQuotedText(Field, Begin, End))
		{
			return FString(int32(End - Begin), Begin);
		}
		// A quoted value with escapes (a tool tip's line breaks) is read in place when its quotes close inside it.
		FString Text;
		const TCHAR* QuotedEnd = Field.ValueBegin < Field.ValueEnd && *Field.ValueBegin == TEXT('"') ? ReadQuotedString(Field.ValueBegin, Text) : nullptr;
		if (QuotedEnd == nullptr || QuotedEnd > Field.ValueEnd)
		{
			Text = Unquote(Field.Value());
		}
		// The pin keeps this text: without the room the unescaping grew it by.
		Text.Shrink();
		return Text;
	}

	/** Whether a Direction value names the output side, letter case ignored; the usual quoted value is read in place. */
	bool IsOutputDirection(const FTextFieldRange& Field)
	{
		const TCHAR* Begin = nullptr;
		const TCHAR* End = nullptr;
		if (FindPlainQuotedText(Field, Begin, End))
		{
			return End - Begin == 11 && FCString::Strnicmp(Begin, TEXT("EGPD_Output"), 11) == 0;
		}
		return UnquoteField(Field).Equals(TEXT("EGPD_Output"), ESearchCase::IgnoreCase);
	}

	/** NameFromText of a field's value, without a copy of the text when it is a plain quoted name. */
	FName NameFromField(const FTextFieldRange& Field)
	{
		const TCHAR* Begin = nullptr;
		const TCHAR* End = nullptr;
		if (FindPlainQuotedText(Field, Begin, End))
		{
			return Begin == End ? NAME_None : FName(int32(End - Begin), Begin);
		}
		return NameFromText(Field.Value());
	}

	/** A field's value as a message shows it: long values are cut. */
	FString ShownValue(const TCHAR* Begin, const TCHAR* End)
	{
		constexpr int32 Shown = 80;
		return End - Begin <= Shown ? FString(int32(End - Begin), Begin) : FString(Shown, Begin) + TEXT("...");
	}

	FString ShownValue(const FTextFieldRange& Field)
	{
		return ShownValue(Field.ValueBegin, Field.ValueEnd);
	}

	/**
	 * ResolveObjectPath of a field's value; "None" (the usual value) is answered without a search. A
	 * value that names an object this editor lacks is read as None and told to OutUnkept.
	 */
	UObject* ResolveObjectField(const FTextFieldRange& Field, TArray<FString>* OutUnkept)
	{
		if (Field.ValueIs(TEXT("None")) || Field.ValueBegin == Field.ValueEnd)
		{
			return nullptr;
		}
		UObject* Object = ResolveObjectPathText(Field.ValueBegin, Field.ValueEnd);
		if (Object == nullptr && OutUnkept && NamesAnObject(Field.Value()))
		{
			OutUnkept->Add(FString::Printf(TEXT("%s=%s %s"), *Field.Key(), *ShownValue(Field), UEdGraphPin::UnresolvedObjectReading));
		}
		return Object;
	}
	/**
	 * A default object the project lacks is kept by its path (the record writes it back, the compile names
	 * it); a value that is no object path at all reads as None.
	 */
	void ImportDefaultObject(UEdGraphPin& Pin, const FTextFieldRange& Field)
	{
		Pin.DefaultObject = ResolveObjectField(Field, nullptr);
		if (Pin.DefaultObject || Field.ValueIs(TEXT("None")) || !NamesAnObject(Field.Value()))
		{
			return;
		}
		FString ClassPath;
		FString ObjectPath;
		const FString Value = UnquoteField(Field);
		if (FObjectPropertyBase::ParseObjectPathText(*Value, ClassPath, ObjectPath) && ObjectPath.StartsWith(TEXT("/")))
		{
			Pin.DefaultObject.SetUnresolved(ClassPath, FSoftObjectPath(ObjectPath));
		}
	}
	/** A key of a record with where its value lies. */
	struct FPinRecordField
	{
		EPinRecordKey Key;
		FTextFieldRange Range;
	};
	/**
	 * The fields of one record, on the stack: a package reads tens of thousands of records, and a
	 * record holds one field per key (more only when a key repeats, which the heap then takes).
	 */
	class FPinRecordFields
	{
	public:
		void Add(const FPinRecordField& Field)
		{
			if (Count < InlineCount)
			{
				Inline[Count++] = Field;
			}
			else
			{
				Overflow.Add(Field);
			}
		}

		template <typename VisitorType>
		void ForEach(VisitorType&& Visitor) const
		{
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Visitor(Inline[Index]);
			}
			for (const FPinRecordField& Field : Overflow)
			{
				Visitor(Field);
			}
		}

	private:
		static constexpr int32 InlineCount = 48;
		FPinRecordField Inline[InlineCount];
		int32 Count = 0;
		TArray<FPinRecordField> Overflow;
	};

	/**
	 * The key at Cursor when it is spelled exactly as written and followed by '=' (the usual record), sets
	 * OutKeyEnd. Records are written in the table's order with optional keys left out, so the keys from
	 * InOutNext on are tried in turn.
	 */
	const EPinRecordKey* MatchWrittenKey(const TCHAR* Cursor, int32& InOutNext, const TCHAR*& OutKeyEnd)
	{
		for (int32 At = FMath::Max(InOutNext, 0); At < PinRecordKeyCount; ++At)
		{
			const FPinRecordKeyName& Name = PinRecordKeyNames[At];
			// Compared up to the first difference, so the record's terminator ends a short text's comparison.
			int32 Same = 0;
			while (Same < Name.Length && Cursor[Same] == Name.Name[Same])
			{
				++Same;
			}
			if (Same == Name.Length && Cursor[Same] == TEXT('='))
			{
				OutKeyEnd = Cursor + Name.Length;
				InOutNext = At + 1;
				return &Name.Key;
			}
		}
		return nullptr;
	}

	/** Where a value ends when it is one of the short words most fields hold ("False", "True", "None", "()"), else null. */
	const TCHAR* FindShortValueEnd(const TCHAR* Cursor)
	{
		const TCHAR* Rest = nullptr;
		switch (*Cursor)
		{
		case TEXT('F'): Rest = TEXT("alse"); break;
		case TEXT('T'): Rest = TEXT("rue"); break;
		case TEXT('N'): Rest = TEXT("one"); break;
		case TEXT('('): Rest = TEXT(")"); break;
		default: return nullptr;
		}
		const TCHAR* Text = Cursor + 1;
		while (*Rest && *Text == *Rest)
		{
			++Text;
			++Rest;
		}
		return *Rest == 0 && (*Text == TEXT(',') || TextFieldScanner::IsRecordClose(Text)) ? Text : nullptr;
	}

	/**
	 * The fields of a "(Key=Value,...)" record, read in one pass up to its closing parenthesis (a key no
	 * record has as Unknown); false with the reason when it is not a record. A field's key and value are
	 * trimmed of white space.
	 */
	bool ReadPinRecord(const TCHAR* Buffer, FPinRecordFields& OutFields, FString* OutError)
	{
		const auto Refuse = [Buffer, OutError]()
		{
			if (OutError)
			{
				const TCHAR* Begin = Buffer;
				const TCHAR* End = Buffer + FCString::Strlen(Buffer);
				TextFieldScanner::TrimRange(Begin, End);
				const bool bEnclosed = End - Begin >= 2 && *Begin == TEXT('(') && End[-1] == TEXT(')');
				*OutError = bEnclosed ? TEXT("Pin record has unbalanced quotes or parentheses") : TEXT("Pin record is not enclosed in parentheses");
			}
			return false;
		};
		const TCHAR* Cursor = Buffer;
		while (FChar::IsWhitespace(*Cursor))
		{
			++Cursor;
		}
		if (*Cursor != TEXT('('))
		{
			return Refuse();
		}
		++Cursor;
		int32 NextKey = 0;
		for (;;)
		{
			while (*Cursor == TEXT(' ') || *Cursor == TEXT(','))
			{
				++Cursor;
			}
			if (TextFieldScanner::IsRecordClose(Cursor))
			{
				return true;
			}
			FPinRecordField Field;
			Field.Range.KeyBegin = Cursor;
			const EPinRecordKey* Key = MatchWrittenKey(Cursor, NextKey, Field.Range.KeyEnd);
			if (Key == nullptr)
			{
				while (*Cursor && *Cursor != TEXT('=') && !TextFieldScanner::IsRecordClose(Cursor))
				{
					++Cursor;
				}
				if (*Cursor != TEXT('='))
				{
					return Refuse();
				}
				Field.Range.KeyEnd = Cursor;
				TextFieldScanner::TrimRange(Field.Range.KeyBegin, Field.Range.KeyEnd);
				Key = FindPinRecordKey(Field.Range.KeyBegin, Field.Range.KeyEnd, NextKey);
				Cursor = Field.Range.KeyEnd;
				while (*Cursor != TEXT('='))
				{
					++Cursor;
				}
			}
			else
			{
				Cursor = Field.Range.KeyEnd;
			}
			Field.Range.ValueBegin = Cursor + 1;
			const TCHAR* ValueEnd = FindShortValueEnd(Field.Range.ValueBegin);
			Cursor = ValueEnd ? ValueEnd : TextFieldScanner::FindRecordValueEnd(Field.Range.ValueBegin);
			if (Cursor == nullptr)
			{
				return Refuse();
			}
			Field.Range.ValueEnd = Cursor;
			TextFieldScanner::TrimRange(Field.Range.ValueBegin, Field.Range.ValueEnd);
			Field.Key = Key ? *Key : EPinRecordKey::Unknown;
			OutFields.Add(Field);
			if (*Cursor == TEXT(')'))
			{
				return true;
			}
		}
	}


	/** FGuid::Parse of a field's value; the 32-digit form every record writes is read in place. */
	bool ParseGuidText(const TCHAR* Begin, const TCHAR* End, FGuid& OutGuid)
	{
		if (End - Begin != 32)
		{
			return FGuid::Parse(FString(int32(End - Begin), Begin), OutGuid);
		}
		uint32 Parts[4] = {0, 0, 0, 0};
		for (int32 Part = 0; Part < 4; ++Part)
		{
			uint32 Value = 0;
			for (const TCHAR* Digit = Begin + Part * 8; Digit < Begin + Part * 8 + 8; ++Digit)
			{
				if (!FChar::IsHexDigit(*Digit))
				{
					return false;
				}
				Value = (Value << 4) | uint32(FParse::HexDigit(*Digit));
			}
			Parts[Part] = Value;
		}
		OutGuid = FGuid(Parts[0], Parts[1], Parts[2], Parts[3]);
		return true;
	}

	bool ParseGuidField(const FTextFieldRange& Field, FGuid& OutGuid)
	{
		return ParseGuidText(Field.ValueBegin, Field.ValueEnd, OutGuid);
	}

	/** Blanks what a record describes, so a record fully describes the pin (undo restores exactly what was saved). */
	void ResetRecordedState(UEdGraphPin& Pin)
	{
		Pin.PinFriendlyName = FText::GetEmpty();
		Pin.PinToolTip.Reset();
		Pin.Direction = EGPD_Input;
		Pin.DefaultValue.Reset();
		Pin.AutogeneratedDefaultValue.Reset();
		Pin.DefaultObject = nullptr;
		Pin.DefaultTextValue = FText::GetEmpty();
		Pin.PersistentGuid = FGuid();
		Pin.bHidden = Pin.bNotConnectable = Pin.bDefaultValueIsReadOnly = Pin.bDefaultValueIsIgnored = Pin.bAdvancedView = Pin.bOrphanedPin = false;
		Pin.PendingLinks.Reset();
		Pin.PendingParentPinId = FGuid();
		Pin.PendingSubPinIds.Reset();
	}

	/** The pin's identity and labels; false when the key is not one of them. */
	bool ImportHeaderField(UEdGraphPin& Pin, EPinRecordKey Key, const FTextFieldRange& Field, bool& bInOutHasPinId)
	{
		switch (Key)
		{
		case EPinRecordKey::PinId: bInOutHasPinId = ParseGuidField(Field, Pin.PinId); return true;
		case EPinRecordKey::PinName: Pin.PinName = NameFromField(Field); return true;
		case EPinRecordKey::PinFriendlyName: ImportTextValue(*Field.Value(), Pin.PinFriendlyName); return true;
		case EPinRecordKey::PinToolTip: Pin.PinToolTip = UnquoteField(Field); return true;
		case EPinRecordKey::Direction: Pin.Direction = IsOutputDirection(Field) ? EGPD_Output : EGPD_Input; return true;
		default: return false;
		}
	}

	/** A "PinType." field; false when the key is not one. */
	bool ImportPinTypeField(FEdGraphPinType& Type, EPinRecordKey Key, const FTextFieldRange& Field, TArray<FString>* OutUnkept)
	{
		switch (Key)
		{
		case EPinRecordKey::Type_PinCategory: Type.PinCategory = NameFromField(Field); return true;
		case EPinRecordKey::Type_PinSubCategory: Type.PinSubCategory = NameFromField(Field); return true;
		case EPinRecordKey::Type_PinSubCategoryObject: Type.PinSubCategoryObject = ResolveObjectField(Field, OutUnkept); return true;
		case EPinRecordKey::Type_PinSubCategoryMemberReference:
			// "()", the usual value, leaves the default.
			Type.PinSubCategoryMemberReference = FSimpleMemberReference();
			if (!Field.ValueIs(TEXT("()")))
			{
				ImportMemberReference(Field.Value(), Type.PinSubCategoryMemberReference, OutUnkept);
			}
			return true;
		case EPinRecordKey::Type_PinValueType:
			Type.PinValueType = FEdGraphTerminalType();
			if (!Field.ValueIs(TEXT("()")))
			{
				ImportTerminal(Field.Value(), Type.PinValueType, OutUnkept);
			}
			return true;
		case EPinRecordKey::Type_ContainerType:
		{
			const FString Container = Field.ValueIs(TEXT("None")) ? FString() : UnquoteField(Field);
			Type.ContainerType = Container == TEXT("Array") ? EPinContainerType::Array : Container == TEXT("Set") ? EPinContainerType::Set : Container == TEXT("Map") ? EPinContainerType::Map : EPinContainerType::None;
			return true;
		}
		case EPinRecordKey::Type_bIsArray:
		case EPinRecordKey::Type_bIsMap:
		case EPinRecordKey::Type_bIsSet:
			// Read with the container type, once the whole record is (ReadLegacyContainerFlags).
			return true;
		case EPinRecordKey::Type_bIsReference: Type.bIsReference = ParseBoolField(Field); return true;
		case EPinRecordKey::Type_bIsConst: Type.bIsConst = ParseBoolField(Field); return true;
		case EPinRecordKey::Type_bIsWeakPointer: Type.bIsWeakPointer = ParseBoolField(Field); return true;
		case EPinRecordKey::Type_bIsUObjectWrapper: Type.bIsUObjectWrapper = ParseBoolField(Field); return true;
		case EPinRecordKey::Type_bSerializeAsSinglePrecisionFloat: Type.bSerializeAsSinglePrecisionFloat = ParseBoolField(Field); return true;
		default: return false;
		}
	}

	/** The default value fields; false when the key is not one of them. */
	bool ImportDefaultValueField(UEdGraphPin& Pin, EPinRecordKey Key, const FTextFieldRange& Field, TArray<FString>* OutUnkept)
	{
		switch (Key)
		{
		case EPinRecordKey::DefaultValue: Pin.DefaultValue = UnquoteField(Field); return true;
		case EPinRecordKey::AutogeneratedDefaultValue: Pin.AutogeneratedDefaultValue = UnquoteField(Field); return true;
		case EPinRecordKey::DefaultObject: ImportDefaultObject(Pin, Field); return true;
		case EPinRecordKey::DefaultTextValue: ImportTextValue(*Field.Value(), Pin.DefaultTextValue); return true;
		default: return false;
		}
	}

	/** Why one "<NodeName> <PinId>" entry of a LinkedTo list names no pin; null when it is one. */
	const TCHAR* FindUnreadableLink(const TCHAR* EntryBegin, const TCHAR* EntryEnd, UEdGraphPin::FPendingLink& OutLink)
	{
		if (EntryBegin == EntryEnd)
		{
			return TEXT("it is empty");
		}
		const TCHAR* Blank = EntryBegin;
		while (Blank < EntryEnd && *Blank != TEXT(' '))
		{
			++Blank;
		}
		if (Blank == EntryEnd)
		{
			return TEXT("it has no blank between the node name and the PinId");
		}
		const TCHAR* NameEnd = Blank;
		const TCHAR* IdBegin = Blank + 1;
		const TCHAR* IdEnd = EntryEnd;
		TextFieldScanner::TrimRange(EntryBegin, NameEnd);
		TextFieldScanner::TrimRange(IdBegin, IdEnd);
		if (!ParseGuidText(IdBegin, IdEnd, OutLink.PinId))
		{
			return TEXT("its PinId is not a GUID");
		}
		// A zero id names no pin: such a link could never be resolved.
		if (!OutLink.PinId.IsValid())
		{
			return TEXT("its PinId is zero");
		}
		OutLink.NodeName = FName(int32(NameEnd - EntryBegin), EntryBegin);
		return nullptr;
	}

	/**
	 * "LinkedTo=(<NodeName> <PinId>,...)": links kept pending until the node resolves them. Each entry
	 * is read where it lies; an entry that names no pin (no blank between name and id, an unreadable
	 * or zero id, nothing at all) is skipped, and told to OutUnkept when given.
	 */
	void ImportLinkedTo(UEdGraphPin& Pin, const FTextFieldRange& Field, TArray<FString>* OutUnkept)
	{
		const TCHAR* Cursor = Field.ValueBegin;
		const TCHAR* End = Field.ValueEnd;
		if (End - Cursor < 2 || *Cursor != TEXT('(') || End[-1] != TEXT(')'))
		{
			if (OutUnkept)
			{
				OutUnkept->Add(FString::Printf(TEXT("LinkedTo=%s is not a list in parentheses; its links are not kept"), *ShownValue(Field)));
			}
			return;
		}
		++Cursor;
		--End;
		while (Cursor < End)
		{
			const TCHAR* EntryBegin = Cursor;
			while (Cursor < End && *Cursor != TEXT(','))
			{
				++Cursor;
			}
			const TCHAR* EntryEnd = Cursor;
			// Blanks after the last comma end the list; an entry ends at a comma.
			const bool bEndsAtComma = Cursor < End;
			++Cursor;
			TextFieldScanner::TrimRange(EntryBegin, EntryEnd);
			if (EntryBegin == EntryEnd && !bEndsAtComma)
			{
				continue;
			}
			UEdGraphPin::FPendingLink Link;
			if (const TCHAR* Reason = FindUnreadableLink(EntryBegin, EntryEnd, Link))
			{
				if (OutUnkept)
				{
					OutUnkept->Add(FString::Printf(TEXT("LinkedTo entry \"%s\" names no pin (%s); the link is not kept"), *ShownValue(EntryBegin, EntryEnd), Reason));
				}
				continue;
			}
			Pin.PendingLinks.Add(Link);
		}
	}

	/** Links to other pins and the split-pin relations; false when the key is not one of them. */
	bool ImportLinkField(UEdGraphPin& Pin, EPinRecordKey Key, const FTextFieldRange& Field, TArray<FString>* OutUnkept)
	{
		switch (Key)
		{
		case EPinRecordKey::LinkedTo: ImportLinkedTo(Pin, Field, OutUnkept); return true;
		case EPinRecordKey::SubPins:
		{
			TArray<FString> Entries;
			InnerOfParens(Field.Value()).ParseIntoArray(Entries, TEXT(","), true);
			for (const FString& Entry : Entries)
			{
				FGuid SubId;
				if (FGuid::Parse(PinIdOfReference(Entry), SubId))
				{
					Pin.PendingSubPinIds.Add(SubId);
				}
				else if (OutUnkept && !Entry.TrimStartAndEnd().IsEmpty())
				{
					OutUnkept->Add(FString::Printf(TEXT("SubPins entry \"%s\" names no pin; it is not kept"), *Entry.TrimStartAndEnd()));
				}
			}
			return true;
		}
		case EPinRecordKey::ParentPin:
			if (!FGuid::Parse(PinIdOfReference(Field.Value()), Pin.PendingParentPinId) && OutUnkept)
			{
				OutUnkept->Add(FString::Printf(TEXT("ParentPin=%s names no pin; it is not kept"), *ShownValue(Field)));
			}
			return true;
		default: return false;
		}
	}

	/** The persistent GUID and the flags at the end of a record. */
	void ImportFlagField(UEdGraphPin& Pin, EPinRecordKey Key, const FTextFieldRange& Field)
	{
		switch (Key)
		{
		case EPinRecordKey::PersistentGuid: ParseGuidField(Field, Pin.PersistentGuid); break;
		case EPinRecordKey::bHidden: Pin.bHidden = ParseBoolField(Field); break;
		case EPinRecordKey::bNotConnectable: Pin.bNotConnectable = ParseBoolField(Field); break;
		case EPinRecordKey::bDefaultValueIsReadOnly: Pin.bDefaultValueIsReadOnly = ParseBoolField(Field); break;
		case EPinRecordKey::bDefaultValueIsIgnored: Pin.bDefaultValueIsIgnored = ParseBoolField(Field); break;
		case EPinRecordKey::bAdvancedView: Pin.bAdvancedView = ParseBoolField(Field); break;
		case EPinRecordKey::bOrphanedPin: Pin.bOrphanedPin = ParseBoolField(Field); break;
		default: break;
		}
	}

	bool IsBoolKey(EPinRecordKey Key)
	{
		switch (Key)
		{
		case EPinRecordKey::Type_bIsArray:
		case EPinRecordKey::Type_bIsMap:
		case EPinRecordKey::Type_bIsSet:
		case EPinRecordKey::Type_bIsReference:
		case EPinRecordKey::Type_bIsConst:
		case EPinRecordKey::Type_bIsWeakPointer:
		case EPinRecordKey::Type_bIsUObjectWrapper:
		case EPinRecordKey::Type_bSerializeAsSinglePrecisionFloat:
		case EPinRecordKey::bHidden:
		case EPinRecordKey::bNotConnectable:
		case EPinRecordKey::bDefaultValueIsReadOnly:
		case EPinRecordKey::bDefaultValueIsIgnored:
		case EPinRecordKey::bAdvancedView:
		case EPinRecordKey::bOrphanedPin:
			return true;
		default:
			return false;
		}
	}

	/** Whether the value, quoted or bare, is one of Words (letter case ignored); the usual quoted value is read in place. */
	bool ValueIsOneOf(const FTextFieldRange& Field, std::initializer_list<const TCHAR*> Words)
	{
		const TCHAR* Begin = Field.ValueBegin;
		const TCHAR* End = Field.ValueEnd;
		FString Unquoted;
		if (!FindPlainQuotedText(Field, Begin, End) && Begin < End && *Begin == TEXT('"'))
		{
			Unquoted = UnquoteField(Field);
			Begin = *Unquoted;
			End = Begin + Unquoted.Len();
		}
		for (const TCHAR* Word : Words)
		{
			const int32 Length = FCString::Strlen(Word);
			if (End - Begin == Length && FCString::Strnicmp(Begin, Word, Length) == 0)
			{
				return true;
			}
		}
		return false;
	}

	/** How a field's value is read when the key does not take it; null when it does. */
	const TCHAR* FindUnreadableValue(const FPinRecordField& Field)
	{
		const FTextFieldRange& Range = Field.Range;
		if (IsBoolKey(Field.Key))
		{
			return Range.ValueIs(TEXT("False")) || Range.ValueIs(TEXT("True")) || ValueIsOneOf(Range, {TEXT("True"), TEXT("False"), TEXT("1"), TEXT("0")}) ? nullptr
				: TEXT("is not True or False; it is read as False");
		}
		switch (Field.Key)
		{
		case EPinRecordKey::Direction:
			return ValueIsOneOf(Range, {TEXT("EGPD_Input"), TEXT("EGPD_Output")}) ? nullptr : TEXT("is not EGPD_Input or EGPD_Output; it is read as EGPD_Input");
		case EPinRecordKey::Type_ContainerType:
			return ValueIsOneOf(Range, {TEXT("None"), TEXT("Array"), TEXT("Set"), TEXT("Map")}) ? nullptr : TEXT("is not None, Array, Set or Map; it is read as None");
		case EPinRecordKey::PersistentGuid:
		{
			FGuid Guid;
			return ParseGuidField(Range, Guid) ? nullptr : TEXT("is not a GUID; it is read as zero");
		}
		default:
			return nullptr;
		}
	}

	/** "Key is given twice: ..." for each key of the record given more than once (not links or split pins: every copy of those is read). */
	void CollectRepeatedKeys(const FPinRecordFields& Fields, uint64 Repeated, TArray<FString>& OutUnkept)
	{
		for (int32 Key = 0; Key < int32(EPinRecordKey::Unknown); ++Key)
		{
			if ((Repeated & (uint64(1) << Key)) == 0)
			{
				continue;
			}
			TArray<FString> Values;
			FString Name;
			Fields.ForEach([Key, &Values, &Name](const FPinRecordField& Field)
				{
					if (int32(Field.Key) == Key)
					{
						Name = Field.Range.Key();
						Values.Add(ShownValue(Field.Range));
					}
				});
			OutUnkept.Add(ObjectText::DescribeRepeatedKey(Name, Values));
		}
	}

	/**
	 * What a record holds that its pin does not keep as written, besides its links: keys no record
	 * has, a key given twice (the last value is the one read), values the key does not take.
	 */
	void CollectUnkeptFields(const FPinRecordFields& Fields, TArray<FString>& OutUnkept)
	{
		static_assert(int32(EPinRecordKey::Unknown) < 64, "a key's bit must fit");
		uint64 Seen = 0;
		uint64 Repeated = 0;
		Fields.ForEach([&Seen, &Repeated, &OutUnkept](const FPinRecordField& Field)
			{
				if (Field.Key == EPinRecordKey::Unknown)
				{
					OutUnkept.Add(FString::Printf(TEXT("%s=%s is no field of a pin record; it is not kept"), *Field.Range.Key(), *ShownValue(Field.Range)));
					return;
				}
				if (const TCHAR* Reading = FindUnreadableValue(Field))
				{
					OutUnkept.Add(FString::Printf(TEXT("%s=%s %s"), *Field.Range.Key(), *ShownValue(Field.Range), Reading));
				}
				const uint64 Bit = uint64(1) << int32(Field.Key);
				if (Field.Key != EPinRecordKey::LinkedTo && Field.Key != EPinRecordKey::SubPins)
				{
					Repeated |= Seen & Bit;
					Seen |= Bit;
				}
			});
		if (Repeated != 0)
		{
			CollectRepeatedKeys(Fields, Repeated, OutUnkept);
		}
	}
}

namespace
{
	/** The container a 4.x flag says the pin is; None for other keys. */
	EPinContainerType ContainerOfLegacyFlag(EPinRecordKey Key)
	{
		switch (Key)
		{
		case EPinRecordKey::Type_bIsArray: return EPinContainerType::Array;
		case EPinRecordKey::Type_bIsMap: return EPinContainerType::Map;
		case EPinRecordKey::Type_bIsSet: return EPinContainerType::Set;
		default: return EPinContainerType::None;
		}
	}

	const TCHAR* DescribeContainer(EPinContainerType Container)
	{
		switch (Container)
		{
		case EPinContainerType::Array: return TEXT("an array");
		case EPinContainerType::Map: return TEXT("a map");
		case EPinContainerType::Set: return TEXT("a set");
		default: return TEXT("a single value");
		}
	}

	/**
	 * 4.x records give bIsArray, bIsMap and bIsSet, beside a container type or in place of one. The
	 * container type decides when given, else the flag that is True; a flag that agrees says nothing
	 * and is read silently, one that says otherwise is named.
	 */
	void ReadLegacyContainerFlags(const FPinRecordFields& Fields, FEdGraphPinType& Type, TArray<FString>* OutUnkept)
	{
		bool bHasContainerType = false;
		Fields.ForEach([&bHasContainerType](const FPinRecordField& Field) { bHasContainerType = bHasContainerType || Field.Key == EPinRecordKey::Type_ContainerType; });
		if (!bHasContainerType)
		{
			Fields.ForEach([&Type](const FPinRecordField& Field)
				{
					const EPinContainerType Said = ContainerOfLegacyFlag(Field.Key);
					if (Said != EPinContainerType::None && Type.ContainerType == EPinContainerType::None && ParseBoolField(Field.Range))
					{
						Type.ContainerType = Said;
					}
				});
		}
		if (OutUnkept == nullptr)
		{
			return;
		}
		Fields.ForEach([&Type, OutUnkept](const FPinRecordField& Field)
			{
				const EPinContainerType Said = ContainerOfLegacyFlag(Field.Key);
				if (Said != EPinContainerType::None && ParseBoolField(Field.Range) != (Type.ContainerType == Said))
				{
					OutUnkept->Add(FString::Printf(TEXT("%s=%s disagrees with the pin's container type; the pin is read as %s"), *Field.Range.Key(), *ShownValue(Field.Range),
						DescribeContainer(Type.ContainerType)));
				}
			});
	}
}

bool UEdGraphPin::ImportTextItem(const TCHAR* Buffer, FString* OutError, bool* bOutFreshPinId, TArray<FString>* OutUnkept)
{
	if (bOutFreshPinId)
	{
		*bOutFreshPinId = false;
	}
	FPinRecordFields Fields;
	if (!ReadPinRecord(Buffer, Fields, OutError))
	{
		return false;
	}
	ResetRecordedState(*this);
	FEdGraphPinType NewType;
	bool bHasPinId = false;
	if (OutUnkept)
	{
		CollectUnkeptFields(Fields, *OutUnkept);
	}
	Fields.ForEach([this, &NewType, &bHasPinId, OutUnkept](const FPinRecordField& Field)
		{
			if (!ImportHeaderField(*this, Field.Key, Field.Range, bHasPinId) && !ImportPinTypeField(NewType, Field.Key, Field.Range, OutUnkept) && !ImportDefaultValueField(*this, Field.Key, Field.Range, OutUnkept) &&
				!ImportLinkField(*this, Field.Key, Field.Range, OutUnkept))
			{
				ImportFlagField(*this, Field.Key, Field.Range);
			}
		});
	ReadLegacyContainerFlags(Fields, NewType, OutUnkept);
	PinType = NewType;
	if ((!bHasPinId || !PinId.IsValid()) && bOutFreshPinId)
	{
		PinId = FGuid::NewGuid();
		*bOutFreshPinId = true;
		return true;
	}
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
