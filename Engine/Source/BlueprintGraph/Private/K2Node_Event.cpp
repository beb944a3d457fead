/*
 * Implements several kinds of event node that share one pin layout: a delegate output carrying the
 * event's function name, a then exec, and an output per signature parameter. UK2Node_Event
 * resolves its signature from EventReference. Custom events take a user-chosen name and
 * user-defined pins. Component- and actor-bound events find their signature on a multicast
 * delegate property of DelegateOwnerClass. Paste handling scans every graph of the owning
 * Blueprint, so an override event is not duplicated and a pasted custom event gets an unused name.
 */
#include "K2Node_Event.h"

#include "Templates/Casts.h"

#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "K2Node_ActorBoundEvent.h"
#include "K2Node_ComponentBoundEvent.h"
#include "K2Node_CustomEvent.h"

IMPLEMENT_CLASS(UK2Node_Event, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_Event::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("EventReference"), &UK2Node_Event::EventReference);
	R.Property(TEXT("bOverrideFunction"), &UK2Node_Event::bOverrideFunction);
	R.Property(TEXT("bInternalEvent"), &UK2Node_Event::bInternalEvent);
	R.Property(TEXT("CustomFunctionName"), &UK2Node_Event::CustomFunctionName);
	R.Property(TEXT("FunctionFlags"), &UK2Node_Event::FunctionFlags);
}

const FName UK2Node_Event::DelegateOutputName(TEXT("OutputDelegate"));

UFunction* UK2Node_Event::FindEventSignatureFunction() const
{
	// Without a member name there is nothing to look up, so neither class is searched.
	if (EventReference.GetMemberName().IsNone())
	{
		return nullptr;
	}
	// An explicit parent class in the reference is searched first. Otherwise the owning
	// Blueprint's ParentClass is searched for the same name.
	if (UClass* Parent = EventReference.GetMemberParentClass())
	{
		return Parent->FindFunctionByName(EventReference.GetMemberName());
	}
	if (UBlueprint* Blueprint = GetBlueprint())
	{
		if (Blueprint->ParentClass)
		{
			return Blueprint->ParentClass->FindFunctionByName(EventReference.GetMemberName());
		}
	}
	return nullptr;
}

void UK2Node_Event::AllocateDefaultPins()
{
	UEdGraphPin* DelegatePin = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Delegate, DelegateOutputName);
	// The delegate pin's member name links it to the function name this event reports.
	DelegatePin->PinType.PinSubCategoryMemberReference.MemberName = GetFunctionName();
	CreateThenOutput();
	// Parameter pins follow the then pin, in the order the signature gives.
	for (const TPair<FName, FEdGraphPinType>& Parameter : GetSignatureParameters(FindEventSignatureFunction()))
	{
		CreatePin(EGPD_Output, Parameter.Value, Parameter.Key);
	}
	CreateUserDefinedPins();
}

FText UK2Node_Event::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	if (const UFunction* Signature = FindEventSignatureFunction())
	{
		return FText::FromString(FString(TEXT("Event ")) + UEdGraphSchema_K2::GetFriendlySignatureName(Signature).ToString());
	}
	// Without a signature, the title falls back to the function name made readable, so MyEvent
	// shows as Event My Event.
	return FText::FromString(FString(TEXT("Event ")) + NameToDisplayString(GetFunctionName().ToString(), false));
}

FText UK2Node_Event::GetTooltipText() const
{
	if (const UFunction* Signature = FindEventSignatureFunction())
	{
		const FText Tip = Signature->GetToolTipText();
		// A signature with an empty tooltip falls back to the full title, the same as a missing
		// signature.
		if (!Tip.IsEmpty())
		{
			return Tip;
		}
	}
	return GetNodeTitle(ENodeTitleType::FullTitle);
}

bool UK2Node_Event::IsCompatibleWithGraph(const UEdGraph* TargetGraph) const
{
	const UEdGraphSchema_K2* Schema = TargetGraph ? Cast<UEdGraphSchema_K2>(TargetGraph->GetSchema()) : nullptr;
	// Only event graphs accept these nodes; function and macro graphs are refused.
	return Schema && Schema->GetGraphType(TargetGraph) == GT_Ubergraph;
}

IMPLEMENT_CLASS(UK2Node_CustomEvent, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_CustomEvent::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("bCallInEditor"), &UK2Node_CustomEvent::bCallInEditor);
}

UK2Node_CustomEvent::UK2Node_CustomEvent()
{
	// Custom events can be renamed and their pins edited, unlike the other event kinds here.
	bCanRenameNode = true;
	bIsEditable = true;
}

void UK2Node_CustomEvent::AllocateDefaultPins()
{
	UEdGraphPin* DelegatePin = CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Delegate, DelegateOutputName);
	// Custom events use CustomFunctionName directly instead of a signature lookup.
	DelegatePin->PinType.PinSubCategoryMemberReference.MemberName = CustomFunctionName;
	CreateThenOutput();
	CreateUserDefinedPins();
}

FText UK2Node_CustomEvent::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	const FString Name = CustomFunctionName.ToString();
	if (TitleType == ENodeTitleType::FullTitle)
	{
		return FText::FromString(Name + TEXT("\nCustom Event"));
	}
	// An unnamed node shows an add prompt only in the menu. Other title types show the name string
	// as it is.
	if (TitleType == ENodeTitleType::MenuTitle && CustomFunctionName.IsNone())
	{
		return FText::FromString(TEXT("Add Custom Event..."));
	}
	return FText::FromString(Name);
}

void UK2Node_CustomEvent::OnRenameNode(const FString& NewName)
{
	// Modify records the node for undo before the name changes.
	Modify();
	CustomFunctionName = FName(*NewName);
}

IMPLEMENT_CLASS(UK2Node_ComponentBoundEvent, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_ComponentBoundEvent::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("DelegatePropertyName"), &UK2Node_ComponentBoundEvent::DelegatePropertyName);
	R.Property(TEXT("DelegateOwnerClass"), &UK2Node_ComponentBoundEvent::DelegateOwnerClass);
	R.Property(TEXT("ComponentPropertyName"), &UK2Node_ComponentBoundEvent::ComponentPropertyName);
}

void UK2Node_ComponentBoundEvent::InitializeComponentBoundEventParams(FName ComponentName, const FMulticastDelegateProperty* Delegate)
{
	// A null delegate leaves every field unchanged.
	if (Delegate == nullptr)
	{
		return;
	}
	ComponentPropertyName = ComponentName;
	DelegatePropertyName = Delegate->GetFName();
	DelegateOwnerClass = Delegate->GetOwnerClass();
	if (Delegate->SignatureFunction)
	{
		// The signature is stored as an external member on the delegate's owner class, so
		// FindEventSignatureFunction resolves it through GetMemberParentClass.
		EventReference.SetExternalMember(Delegate->SignatureFunction->GetFName(), DelegateOwnerClass);
	}
	// The name combines component, node and delegate names. For example, component Box, node
	// K2Node_ComponentBoundEvent_0 and delegate OnComponentHit give
	// BndEvt__Box_K2Node_ComponentBoundEvent_0_OnComponentHit. The node name keeps two bindings of
	// the same delegate apart.
	CustomFunctionName = FName(*FString::Printf(TEXT("BndEvt__%s_%s_%s"), *ComponentName.ToString(), *GetName(), *DelegatePropertyName.ToString()));
	// The function is generated for this binding, not inherited, so it is marked internal and not
	// an override.
	bOverrideFunction = false;
	bInternalEvent = true;
}

namespace K2NodeBoundEventPrivate
{
	UFunction* FindDelegateSignature(const UClass* OwnerClass, FName DelegatePropertyName)
	{
		if (OwnerClass == nullptr)
		{
			return nullptr;
		}
		// Only a multicast delegate property counts; any other property with that name yields
		// null.
		const FMulticastDelegateProperty* Delegate = CastField<FMulticastDelegateProperty>(OwnerClass->FindPropertyByName(DelegatePropertyName));
		return Delegate ? Delegate->SignatureFunction : nullptr;
	}

	/** The delegate pin, then, and one output per parameter of the bound delegate's signature. */
	void CreateBoundEventPins(UK2Node_Event* Node, const UFunction* Signature)
	{
		UEdGraphPin* DelegatePin = Node->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Delegate, UK2Node_Event::DelegateOutputName);
		DelegatePin->PinType.PinSubCategoryMemberReference.MemberName = Node->GetFunctionName();
		Node->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Exec, UEdGraphSchema_K2::PN_Then);
		// A null Signature is passed straight to GetSignatureParameters when the delegate lookup
		// fails.
		for (const TPair<FName, FEdGraphPinType>& Parameter : UK2Node::GetSignatureParameters(Signature))
		{
			Node->CreatePin(EGPD_Output, Parameter.Value, Parameter.Key);
		}
	}
}

UFunction* UK2Node_ComponentBoundEvent::GetDelegateSignature() const
{
	return K2NodeBoundEventPrivate::FindDelegateSignature(DelegateOwnerClass, DelegatePropertyName);
}

void UK2Node_ComponentBoundEvent::AllocateDefaultPins()
{
	K2NodeBoundEventPrivate::CreateBoundEventPins(this, GetDelegateSignature());
}

FText UK2Node_ComponentBoundEvent::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	// The title is the readable delegate name followed by the component name in parentheses, such
	// as On Component Hit (Box).
	return FText::FromString(FString::Printf(TEXT("%s (%s)"), *NameToDisplayString(DelegatePropertyName.ToString(), false), *ComponentPropertyName.ToString()));
}

IMPLEMENT_CLASS(UK2Node_ActorBoundEvent, TEXT("/Script/BlueprintGraph"), CLASS_None)
void UK2Node_ActorBoundEvent::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("DelegatePropertyName"), &UK2Node_ActorBoundEvent::DelegatePropertyName);
	R.Property(TEXT("DelegateOwnerClass"), &UK2Node_ActorBoundEvent::DelegateOwnerClass);
	R.Property(TEXT("EventOwner"), &UK2Node_ActorBoundEvent::EventOwner);
}

UFunction* UK2Node_ActorBoundEvent::GetDelegateSignature() const
{
	return K2NodeBoundEventPrivate::FindDelegateSignature(DelegateOwnerClass, DelegatePropertyName);
}

void UK2Node_ActorBoundEvent::AllocateDefaultPins()
{
	K2NodeBoundEventPrivate::CreateBoundEventPins(this, GetDelegateSignature());
}

FText UK2Node_ActorBoundEvent::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	// A null EventOwner shows None inside the parentheses.
	return FText::FromString(FString::Printf(TEXT("%s (%s)"), *NameToDisplayString(DelegatePropertyName.ToString(), false), EventOwner ? *EventOwner->GetName() : TEXT("None")));
}

namespace K2NodeEventPrivate
{
	/** Every event node of the Blueprint that holds Graph, other than Except. */
	TArray<const UK2Node_Event*> OtherEventsOfBlueprint(const UEdGraph* Graph, const UK2Node_Event* Except)
	{
		TArray<const UK2Node_Event*> Events;
		const UBlueprint* Blueprint = Graph ? Graph->GetTypedOuter<UBlueprint>() : nullptr;
		if (Blueprint == nullptr)
		{
			return Events;
		}
		TArray<UEdGraph*> Graphs;
		// Every graph of the Blueprint is scanned, not only Graph, so the checks see events in all
		// of its event graphs.
		Blueprint->GetAllGraphs(Graphs);
		for (const UEdGraph* Each : Graphs)
		{
			for (const UEdGraphNode* Node : Each->Nodes)
			{
				const UK2Node_Event* Event = Cast<UK2Node_Event>(Node);
				// IsValid filters out nodes that are pending destruction, so deleted events block
				// neither a paste nor a name.
				if (Event && Event != Except && IsValid(Event))
				{
					Events.Add(Event);
				}
			}
		}
		return Events;
	}
}

bool UK2Node_Event::CanPasteHere(const UEdGraph* TargetGraph) const
{
	if (!Super::CanPasteHere(TargetGraph))
	{
		return false;
	}
	// Non-override events may repeat freely; only overrides are limited to one per member name in
	// each Blueprint.
	if (!bOverrideFunction)
	{
		return true;
	}
	for (const UK2Node_Event* Other : K2NodeEventPrivate::OtherEventsOfBlueprint(TargetGraph, this))
	{
		// Another override with the same member name anywhere in the Blueprint blocks the paste.
		if (Other->bOverrideFunction && Other->EventReference.GetMemberName() == EventReference.GetMemberName())
		{
			return false;
		}
	}
	return true;
}

void UK2Node_CustomEvent::PostPasteNode()
{
	Super::PostPasteNode();
	const TArray<const UK2Node_Event*> Others = K2NodeEventPrivate::OtherEventsOfBlueprint(GetGraph(), this);
	auto IsTaken = [&Others](FName Candidate)
	{
		return Others.ContainsByPredicate([Candidate](const UK2Node_Event* Other) { return Other->GetFunctionName() == Candidate; });
	};
	// An unnamed event, or one whose name is not in use, keeps its name.
	if (CustomFunctionName.IsNone() || !IsTaken(CustomFunctionName))
	{
		return;
	}
	const FString Base = CustomFunctionName.ToString();
	FName Candidate = CustomFunctionName;
	// Suffixes are tried from 0 upward on the original base. A taken Fire becomes Fire_0, or
	// Fire_1 if Fire_0 is also taken.
	for (int32 Suffix = 0; IsTaken(Candidate); ++Suffix)
	{
		Candidate = FName(*FString::Printf(TEXT("%s_%d"), *Base, Suffix));
	}
	CustomFunctionName = Candidate;
}
