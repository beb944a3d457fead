#include "EdGraph/EdGraphNode.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphSchema.h"
#include "EngineStructs.h"
#include "Templates/Casts.h"
#include "Templates/UnrealTemplate.h"
#include "Misc/FeedbackContext.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectMemory.h"
#include "UObject/UObjectIterator.h"
#include "UObject/UnrealType.h"

using namespace UE::Engine::Private;

IMPLEMENT_ENUM(ENodeEnabledState, TEXT("/Script/Engine"), UEnum::ECppForm::EnumClass, {{TEXT("Enabled"), 0}, {TEXT("Disabled"), 1}, {TEXT("DevelopmentOnly"), 2}})

template <> UEnum* StaticEnum<ENodeAdvancedPins::Type>()
{
	static UEnum* Registered = nullptr;
	if (Registered == nullptr)
	{
		Registered = UE::CoreUObject::Private::RegisterNativeEnum(TEXT("ENodeAdvancedPins"), TEXT("/Script/Engine"), UEnum::ECppForm::Namespaced, {{TEXT("NoPins"), 0}, {TEXT("Shown"), 1}, {TEXT("Hidden"), 2}});
	}
	return Registered;
}

IMPLEMENT_CLASS(UEdGraphNode, TEXT("/Script/Engine"), CLASS_Abstract)
void UEdGraphNode::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("NodePosX"), &UEdGraphNode::NodePosX);
	R.Property(TEXT("NodePosY"), &UEdGraphNode::NodePosY);
	R.Property(TEXT("NodeWidth"), &UEdGraphNode::NodeWidth);
	R.Property(TEXT("NodeHeight"), &UEdGraphNode::NodeHeight);
	R.Property(TEXT("AdvancedPinDisplay"), &UEdGraphNode::AdvancedPinDisplay);
	R.Property(TEXT("EnabledState"), &UEdGraphNode::EnabledState);
	R.Property(TEXT("bUserSetEnabledState"), &UEdGraphNode::bUserSetEnabledState);
	R.Property(TEXT("bCanRenameNode"), &UEdGraphNode::bCanRenameNode);
	R.Property(TEXT("bCommentBubblePinned"), &UEdGraphNode::bCommentBubblePinned);
	R.Property(TEXT("bCommentBubbleVisible"), &UEdGraphNode::bCommentBubbleVisible);
	R.Property(TEXT("bCommentBubbleMakeVisible"), &UEdGraphNode::bCommentBubbleMakeVisible, CPF_Transient);
	R.Property(TEXT("bHasCompilerMessage"), &UEdGraphNode::bHasCompilerMessage, CPF_Transient);
	R.Property(TEXT("NodeComment"), &UEdGraphNode::NodeComment);
	R.Property(TEXT("ErrorType"), &UEdGraphNode::ErrorType, CPF_Transient);
	R.Property(TEXT("ErrorMsg"), &UEdGraphNode::ErrorMsg, CPF_Transient);
	AddGuidProperty(R, TEXT("NodeGuid"), &UEdGraphNode::NodeGuid);
	R.Property(TEXT("PinSnapshot"), &UEdGraphNode::PinSnapshot, CPF_TextExportTransient);
}

int32 UEdGraphNode::DeferLinkResolutionDepth = 0;

namespace
{
	/** Nodes whose pins still hold links read from text that did not resolve yet. */
	TSet<UEdGraphNode*>& NodesWithPendingLinks()
	{
		static TSet<UEdGraphNode*> Nodes;
		return Nodes;
	}

	/**
	 * Those of NodesWithPendingLinks done importing their pins: the ones a resolution pass visits.
	 * While a package loads, every node read but not yet loaded is still importing; keeping the ready
	 * ones apart spares each loaded node a walk over all the others.
	 */
	TSet<UEdGraphNode*>& NodesReadyToResolve()
	{
		static TSet<UEdGraphNode*> Nodes;
		return Nodes;
	}

	bool PinNameEquals(const UEdGraphPin* Pin, const FName& Name)
	{
		return Pin->PinName == Name;
	}
}

UEdGraphNode::~UEdGraphNode()
{
	NodesWithPendingLinks().Remove(this);
	NodesReadyToResolve().Remove(this);
	for (UEdGraphPin* Pin : Pins)
	{
		delete Pin;
	}
	for (UEdGraphPin* Pin : TrashedPins)
	{
		delete Pin;
	}
	for (UEdGraphPin* Pin : PinsBeforeImport)
	{
		delete Pin;
	}
}

UEdGraphPin* UEdGraphNode::CreatePin(EEdGraphPinDirection Dir, const FEdGraphPinType& InPinType, const FName PinName, int32 Index)
{
	UEdGraphPin* NewPin = UEdGraphPin::CreatePin(this);
	NewPin->PinName = PinName;
	NewPin->Direction = Dir;
	NewPin->PinType = InPinType;
	if (Index == INDEX_NONE || Index > Pins.Num())
	{
		Pins.Add(NewPin);
	}
	else
	{
		Pins.Insert(NewPin, Index);
	}
	return NewPin;
}

UEdGraphPin* UEdGraphNode::CreatePin(EEdGraphPinDirection Dir, const FName PinCategory, const FName PinSubCategory, UObject* PinSubCategoryObject, const FName PinName, const FCreatePinParams& PinParams)
{
	FEdGraphPinType PinType(PinCategory, PinSubCategory, PinSubCategoryObject, PinParams.ContainerType, PinParams.bIsReference, PinParams.ValueTerminalType);
	PinType.bIsConst = PinParams.bIsConst;
	return CreatePin(Dir, PinType, PinName, PinParams.Index);
}

UEdGraphPin* UEdGraphNode::CreatePin(EEdGraphPinDirection Dir, const FName PinCategory, const FName PinName, const FCreatePinParams& PinParams)
{
	return CreatePin(Dir, PinCategory, NAME_None, nullptr, PinName, PinParams);
}

UEdGraphPin* UEdGraphNode::CreatePin(EEdGraphPinDirection Dir, const FName PinCategory, UObject* PinSubCategoryObject, const FName PinName, const FCreatePinParams& PinParams)
{
	return CreatePin(Dir, PinCategory, NAME_None, PinSubCategoryObject, PinName, PinParams);
}

UEdGraphPin* UEdGraphNode::CreatePin(EEdGraphPinDirection Dir, const FName PinCategory, const FName PinSubCategory, const FName PinName, const FCreatePinParams& PinParams)
{
	return CreatePin(Dir, PinCategory, PinSubCategory, nullptr, PinName, PinParams);
}

UEdGraphPin* UEdGraphNode::FindPin(const FName PinName, EEdGraphPinDirection Direction) const
{
	for (UEdGraphPin* Pin : Pins)
	{
		if (Pin && PinNameEquals(Pin, PinName) && (Direction == EGPD_MAX || Pin->Direction == Direction))
		{
			return Pin;
		}
	}
	return nullptr;
}

UEdGraphPin* UEdGraphNode::FindPin(const FString& PinName, EEdGraphPinDirection Direction) const
{
	return FindPin(FName(*PinName), Direction);
}

UEdGraphPin* UEdGraphNode::FindPin(const TCHAR* PinName, EEdGraphPinDirection Direction) const
{
	return FindPin(FName(PinName), Direction);
}

UEdGraphPin* UEdGraphNode::FindPinChecked(const FName PinName, EEdGraphPinDirection Direction) const
{
	UEdGraphPin* Pin = FindPin(PinName, Direction);
	check(Pin);
	return Pin;
}

UEdGraphPin* UEdGraphNode::FindPinById(const FGuid& PinId) const
{
	for (UEdGraphPin* Pin : Pins)
	{
		if (Pin && Pin->PinId == PinId)
		{
			return Pin;
		}
	}
	return nullptr;
}

void UEdGraphNode::AddReferencedObjects(UObject* InThis, FReferenceCollector& Collector)
{
	UEdGraphNode* This = (UEdGraphNode*)InThis;
	for (const TArray<UEdGraphPin*>* List : {&This->Pins, &This->PinsBeforeImport, &This->TrashedPins})
	{
		// Every pin of every node is visited by each collection: its type's three object fields are
		// reported directly rather than found by walking the type's reflected properties.
		for (UEdGraphPin* Pin : *List)
		{
			FEdGraphPinType& Type = Pin->PinType;
			Collector.AddReferencedObject(Pin->DefaultObject.GetObjectReference(), This);
			Collector.AddReferencedObject(Type.PinSubCategoryObject, This);
			Collector.AddReferencedObject(Type.PinSubCategoryMemberReference.MemberParent, This);
			Collector.AddReferencedObject(Type.PinValueType.TerminalSubCategoryObject, This);
		}
	}
	Super::AddReferencedObjects(InThis, Collector);
}

void UEdGraphNode::FinishDestroy()
{
	for (const TArray<UEdGraphPin*>* List : {&Pins, &PinsBeforeImport})
	{
		for (UEdGraphPin* Pin : *List)
		{
			for (UEdGraphPin* Other : Pin->LinkedTo)
			{
				if (Other && Other->GetOwningNodeUnchecked() != this)
				{
					Other->LinkedTo.Remove(Pin);
				}
			}
		}
	}
	Super::FinishDestroy();
}

namespace
{
	/** Trashed pins outlive the operation that trashed them only until the next collection. */
	const FDelegateHandle GReleaseTrashedPinsAfterCollection = FCoreUObjectDelegates::GetPostGarbageCollect().AddStatic(&UEdGraphNode::ReleaseTrashedPins);
}

void UEdGraphNode::ReleaseTrashedPins()
{
	for (TObjectIterator<UEdGraphNode> It(RF_NoFlags); It; ++It)
	{
		for (UEdGraphPin* Pin : It->TrashedPins)
		{
			delete Pin;
		}
		It->TrashedPins.Empty();
	}
}

void UEdGraphNode::TrashPin(UEdGraphPin* Pin)
{
	if (Pin)
	{
		Pin->MarkAsGarbage();
		TrashedPins.Add(Pin);
	}
}

bool UEdGraphNode::RemovePin(UEdGraphPin* Pin)
{
	if (Pin == nullptr || !Pins.Contains(Pin))
	{
		return false;
	}
	// As the engine's link break does, both ends are recorded before the links go.
	Modify();
	for (UEdGraphPin* Other : Pin->LinkedTo)
	{
		if (Other)
		{
			Other->Modify();
		}
	}
	Pins.Remove(Pin);
	Pin->BreakAllPinLinks(true);
	TrashPin(Pin);
	return true;
}

void UEdGraphNode::BreakAllNodeLinks()
{
	TSet<UEdGraphNode*> Touched;
	for (UEdGraphPin* Pin : Pins)
	{
		for (UEdGraphPin* Other : Pin->LinkedTo)
		{
			if (Other && Other->GetOwningNodeUnchecked())
			{
				Touched.Add(Other->GetOwningNodeUnchecked());
			}
		}
		Pin->BreakAllPinLinks(false);
	}
	for (UEdGraphNode* Node : Touched)
	{
		Node->NodeConnectionListChanged();
	}
}

void UEdGraphNode::DiscardPins()
{
	for (UEdGraphPin* Pin : Pins)
	{
		TrashPin(Pin);
	}
	Pins.Reset();
}

void UEdGraphNode::ReconstructSinglePin(UEdGraphPin* NewPin, UEdGraphPin* OldPin)
{
	NewPin->MovePersistentDataFromOldPin(*OldPin);
}

namespace
{
	/** True when a reconstruct would leave Current as it is, Fresh being the pin AllocateDefaultPins makes in its place (see CopyPersistentDataFromOldPin). */
	bool KeepsPin(const UEdGraphPin& Fresh, const UEdGraphPin& Current)
	{
		const bool bSameDefinition = Fresh.PinName == Current.PinName && Fresh.Direction == Current.Direction && Fresh.PinType == Current.PinType
			&& Fresh.PinFriendlyName.ToString().Equals(Current.PinFriendlyName.ToString(), ESearchCase::CaseSensitive)
			&& Fresh.PinToolTip.Equals(Current.PinToolTip, ESearchCase::CaseSensitive)
			&& Fresh.AutogeneratedDefaultValue.Equals(Current.AutogeneratedDefaultValue, ESearchCase::CaseSensitive)
			&& Fresh.bAdvancedView == Current.bAdvancedView && Fresh.bNotConnectable == Current.bNotConnectable
			&& Fresh.bDefaultValueIsReadOnly == Current.bDefaultValueIsReadOnly && Fresh.bDefaultValueIsIgnored == Current.bDefaultValueIsIgnored
			&& Fresh.bDisplayAsMutableRef == Current.bDisplayAsMutableRef && (!Fresh.bHidden || Current.bHidden);
		// A default the user set is kept; one that repeated the autogenerated default follows the fresh pin's.
		const bool bSameDefault = !Current.DefaultValue.Equals(Current.AutogeneratedDefaultValue, ESearchCase::CaseSensitive)
			|| Fresh.DefaultValue.Equals(Current.DefaultValue, ESearchCase::CaseSensitive);
		const bool bSameDefaultObject = Current.DefaultObject != nullptr || Fresh.DefaultObject == nullptr;
		const bool bSameDefaultText = !Current.DefaultTextValue.IsEmpty() || Fresh.DefaultTextValue.IsEmpty();
		return bSameDefinition && bSameDefault && bSameDefaultObject && bSameDefaultText && Fresh.SubPins.Num() == 0 && Fresh.ParentPin == nullptr;
	}
}

bool UEdGraphNode::WouldReconstructKeepPins()
{
	if (HasAdvancedPins() && AdvancedPinDisplay == ENodeAdvancedPins::NoPins)
	{
		return false;
	}
	for (const UEdGraphPin* Pin : Pins)
	{
		if (Pin->bOrphanedPin || Pin->SubPins.Num() > 0 || Pin->ParentPin)
		{
			return false;
		}
	}
	TArray<UEdGraphPin*> Current = MoveTemp(Pins);
	Pins.Reset();
	AllocateDefaultPins();
	const TArray<UEdGraphPin*> Fresh = MoveTemp(Pins);
	Pins = MoveTemp(Current);
	bool bKeeps = Fresh.Num() == Pins.Num();
	for (int32 Index = 0; bKeeps && Index < Fresh.Num(); ++Index)
	{
		bKeeps = KeepsPin(*Fresh[Index], *Pins[Index]);
	}
	// Made only to be compared: nothing links to them and nothing else saw them.
	for (UEdGraphPin* Pin : Fresh)
	{
		Pin->MarkAsGarbage();
		delete Pin;
	}
	return bKeeps;
}

namespace EdGraphNodePrivate
{
	/** Moves (by Move) each old pin's links and values onto the new pin of its name and direction; says which old pins found one. */
	TArray<bool> MoveOldPinsToNewPins(const TArray<UEdGraphPin*>& Pins, const TArray<UEdGraphPin*>& OldPins, TFunctionRef<void(UEdGraphPin* NewPin, UEdGraphPin* OldPin)> Move)
	{
		TArray<bool> OldUsed;
		OldUsed.Init(false, OldPins.Num());
		TArray<bool> NewUsed;
		NewUsed.Init(false, Pins.Num());
		// Links and values move by pin name. A live pin of the name comes first; an orphan an earlier
		// rebuild left (the function a call names was not there yet) gives its links and value back to
		// the pin that is there again, so no orphaned copy of a live pin is left holding them.
		for (const bool bOrphans : {false, true})
		{
			for (int32 NewIndex = 0; NewIndex < Pins.Num(); ++NewIndex)
			{
				UEdGraphPin* NewPin = Pins[NewIndex];
				for (int32 Index = 0; !NewUsed[NewIndex] && Index < OldPins.Num(); ++Index)
				{
					UEdGraphPin* OldPin = OldPins[Index];
					if (!OldUsed[Index] && OldPin->bOrphanedPin == bOrphans && OldPin->Direction == NewPin->Direction && OldPin->PinName == NewPin->PinName)
					{
						Move(NewPin, OldPin);
						OldUsed[Index] = true;
						NewUsed[NewIndex] = true;
					}
				}
			}
		}
		return OldUsed;
	}
}

void UEdGraphNode::ReconstructNode()
{
	// Refreshing a big graph after a change of its Blueprint's members rebuilds every node: the nodes
	// whose pins stay as they are keep them, unrecorded, instead of being copied for undo and rebuilt.
	if (WouldReconstructKeepPins())
	{
		return;
	}
	Modify();
	TArray<UEdGraphPin*> OldPins = MoveTemp(Pins);
	Pins.Reset();
	AllocateDefaultPins();
	RestoreSplitPins(OldPins);

	const TArray<bool> OldUsed = EdGraphNodePrivate::MoveOldPinsToNewPins(Pins, OldPins, [this](UEdGraphPin* NewPin, UEdGraphPin* OldPin) { ReconstructSinglePin(NewPin, OldPin); });
	// A pin that no longer exists but is in use (linked, or holding a value of its own) stays as an
	// orphan; so does the split pin it is a member of, or a save would write a member of nothing.
	TArray<bool> OldKept;
	OldKept.Init(false, OldPins.Num());
	for (int32 Index = 0; Index < OldPins.Num(); ++Index)
	{
		OldKept[Index] = !OldUsed[Index] && (OldPins[Index]->LinkedTo.Num() > 0 || !OldPins[Index]->DoesDefaultValueMatchAutogenerated());
	}
	// Backwards: a split pin comes before its members, so a parent kept here is looked at for its own parent after.
	for (int32 Index = OldPins.Num() - 1; Index >= 0; --Index)
	{
		const int32 Parent = OldKept[Index] && OldPins[Index]->ParentPin ? OldPins.Find(OldPins[Index]->ParentPin) : INDEX_NONE;
		if (Parent != INDEX_NONE && !OldUsed[Parent])
		{
			OldKept[Parent] = true;
		}
	}
	for (int32 Index = 0; Index < OldPins.Num(); ++Index)
	{
		if (OldUsed[Index])
		{
			TrashPin(OldPins[Index]);
			continue;
		}
		UEdGraphPin* OldPin = OldPins[Index];
		if (OldKept[Index])
		{
			// The user sees it, and a save keeps what it held; a split pin keeps the members that stay.
			OldPin->SubPins.RemoveAll([&OldPins, &OldKept](const UEdGraphPin* Member)
				{
					const int32 At = OldPins.Find(const_cast<UEdGraphPin*>(Member));
					return At != INDEX_NONE && !OldKept[At];
				});
			OldPin->bOrphanedPin = true;
			OldPin->bNotConnectable = true;
			Pins.Add(OldPin);
		}
		else
		{
			TrashPin(OldPin);
		}
	}
	if (HasAdvancedPins() && AdvancedPinDisplay == ENodeAdvancedPins::NoPins)
	{
		AdvancedPinDisplay = ENodeAdvancedPins::Hidden;
	}
	if (const UEdGraphSchema* Schema = GetSchema())
	{
		Schema->ReconstructNode(*this);
	}
}

void UEdGraphNode::RestoreSplitPins(const TArray<UEdGraphPin*>& OldPins)
{
	// A struct pin the user split stays split: its new pin is split again before pins are matched by
	// name. One an earlier rebuild orphaned is split again too when its pin is back, for its members
	// to take their links and values back.
	const UEdGraphSchema* Schema = GetSchema();
	if (Schema == nullptr)
	{
		return;
	}
	for (const UEdGraphPin* OldPin : OldPins)
	{
		const bool bLiveNamesake = OldPin->bOrphanedPin && OldPins.ContainsByPredicate([OldPin](const UEdGraphPin* Other)
			{ return !Other->bOrphanedPin && Other->Direction == OldPin->Direction && Other->PinName == OldPin->PinName; });
		if (OldPin->SubPins.Num() == 0 || bLiveNamesake)
		{
			continue;
		}
		for (int32 Index = 0; Index < Pins.Num(); ++Index)
		{
			UEdGraphPin* NewPin = Pins[Index];
			if (NewPin->Direction == OldPin->Direction && NewPin->PinName == OldPin->PinName && NewPin->SubPins.Num() == 0)
			{
				Schema->SplitPin(NewPin, false);
				break;
			}
		}
	}
}

bool UEdGraphNode::HasAdvancedPins() const
{
	for (const UEdGraphPin* Pin : Pins)
	{
		if (Pin->bAdvancedView)
		{
			return true;
		}
	}
	return false;
}

FText UEdGraphNode::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return FText::FromString(GetClass()->GetName());
}

FText UEdGraphNode::GetTooltipText() const
{
	return GetNodeTitle(ENodeTitleType::FullTitle);
}

void UEdGraphNode::CreateNewGuid()
{
	NodeGuid = FGuid::NewGuid();
}

UEdGraph* UEdGraphNode::GetGraph() const
{
	return Cast<UEdGraph>(GetOuter());
}

const UEdGraphSchema* UEdGraphNode::GetSchema() const
{
	const UEdGraph* Graph = GetGraph();
	return Graph ? Graph->GetSchema() : nullptr;
}

void UEdGraphNode::SetEnabledState(ENodeEnabledState NewState, bool bUserAction)
{
	if (bUserAction)
	{
		bUserSetEnabledState = true;
	}
	EnabledState = NewState;
}

void UEdGraphNode::DestroyNode()
{
	BreakAllNodeLinks();
	if (UEdGraph* Graph = GetGraph())
	{
		Graph->Nodes.Remove(this);
	}
	MarkAsGarbage();
}

// ---------------------------------------------------------------------------------------------
// Text form: pins travel as "CustomProperties Pin (...)" records.

void UEdGraphNode::ExportCustomProperties(FString& Out, uint32 Indent, ECustomRecordForm Form)
{
	const FString Pad = FString::ChrN((int32)Indent, TEXT(' '));
	for (const UEdGraphPin* Pin : Pins)
	{
		Out += Pad;
		Out += TEXT("CustomProperties Pin ");
		if (Form == ECustomRecordForm::Compact)
		{
			Pin->ExportCompactTextItem(Out);
		}
		else
		{
			Pin->ExportTextItem(Out);
		}
		Out += TEXT("\r\n");
	}
}

void UEdGraphNode::ImportCustomProperties(const TCHAR* SourceText, FFeedbackContext* Warn)
{
	while (*SourceText == TEXT(' ') || *SourceText == TEXT('\t'))
	{
		++SourceText;
	}
	if (FCString::Strnicmp(SourceText, TEXT("Pin"), 3) != 0 || (SourceText[3] != TEXT(' ') && SourceText[3] != TEXT('\t') && SourceText[3] != TEXT('(')))
	{
		Super::ImportCustomProperties(SourceText, Warn);
		return;
	}
	SourceText += 3;
	BeginPinImport();

	// Read into a scratch pin first: an existing pin with the same PinId is reused so pointers others hold stay valid.
	UEdGraphPin Scratch(this);
	FString Error;
	bool bFreshPinId = false;
	TArray<FString> Unkept;
	if (!Scratch.ImportTextItem(SourceText, &Error, &bFreshPinId, Warn ? &Unkept : nullptr))
	{
		// The pin and the links it held are lost: whoever loads this says so.
		if (Warn)
		{
			Warn->Logf(ELogVerbosity::Warning, TEXT("%s: a pin record was dropped (%s)"), *GetPathName(), *Error);
		}
		return;
	}
	for (const FString& Part : Unkept)
	{
		// The pin loads; what of its record it does not keep as written is said.
		Warn->Logf(ELogVerbosity::Warning, TEXT("%s: pin %s: %s"), *GetPathName(), *Scratch.PinName.ToString(), *Part);
	}
	if (bFreshPinId && Warn)
	{
		// The pin and its links are kept; only its id is new, so the file's text of it changes.
		Warn->Logf(ELogVerbosity::Warning, TEXT("%s: pin %s had no valid PinId and was given a fresh one"), *GetPathName(), *Scratch.PinName.ToString());
	}
	if (FindPinById(Scratch.PinId))
	{
		// A second record of a pin read already: one pin cannot be two.
		if (Warn)
		{
			Warn->Logf(ELogVerbosity::Warning, TEXT("%s: a second record of pin %s was dropped"), *GetPathName(), *Scratch.PinName.ToString());
		}
		return;
	}
	UEdGraphPin* Target = nullptr;
	for (int32 Index = 0; Index < PinsBeforeImport.Num(); ++Index)
	{
		if (PinsBeforeImport[Index]->PinId == Scratch.PinId)
		{
			Target = PinsBeforeImport[Index];
			PinsBeforeImport.RemoveAt(Index);
			break;
		}
	}
	if (Target == nullptr)
	{
		Target = UEdGraphPin::CreatePin(this);
	}
	else
	{
		// Only this side is cleared: the other node restores its own side from its own record.
		Target->LinkedTo.Reset();
	}
	// The scratch pin is dropped after this: its texts move over.
	Target->PinId = Scratch.PinId;
	Target->PinName = Scratch.PinName;
	Target->PinFriendlyName = MoveTemp(Scratch.PinFriendlyName);
	Target->PinToolTip = MoveTemp(Scratch.PinToolTip);
	Target->Direction = Scratch.Direction;
	Target->PinType = MoveTemp(Scratch.PinType);
	Target->DefaultValue = MoveTemp(Scratch.DefaultValue);
	Target->AutogeneratedDefaultValue = MoveTemp(Scratch.AutogeneratedDefaultValue);
	Target->DefaultObject = Scratch.DefaultObject;
	Target->DefaultTextValue = MoveTemp(Scratch.DefaultTextValue);
	Target->PersistentGuid = Scratch.PersistentGuid;
	Target->bHidden = Scratch.bHidden;
	Target->bNotConnectable = Scratch.bNotConnectable;
	Target->bDefaultValueIsReadOnly = Scratch.bDefaultValueIsReadOnly;
	Target->bDefaultValueIsIgnored = Scratch.bDefaultValueIsIgnored;
	Target->bAdvancedView = Scratch.bAdvancedView;
	Target->bOrphanedPin = Scratch.bOrphanedPin;
	Target->bWasTrashed = false;
	Target->bLinkBackWhenResolved = bFreshPinId;
	Target->PendingLinks = MoveTemp(Scratch.PendingLinks);
	Target->ParentPin = nullptr;
	Target->SubPins.Reset();
	Target->PendingParentPinId = Scratch.PendingParentPinId;
	Target->PendingSubPinIds = MoveTemp(Scratch.PendingSubPinIds);
	Pins.Add(Target);
	if (Target->PendingLinks.Num() > 0)
	{
		NodesWithPendingLinks().Add(this);
	}
}

void UEdGraphNode::FinishPinImport()
{
	if (!bImportingPins)
	{
		return;
	}
	bImportingPins = false;
	if (NodesWithPendingLinks().Contains(this))
	{
		NodesReadyToResolve().Add(this);
	}
	for (UEdGraphPin* Leftover : PinsBeforeImport)
	{
		TrashPin(Leftover);
	}
	PinsBeforeImport.Reset();
	ResolveSplitPins();
}

void UEdGraphNode::ResolveSplitPins()
{
	// Split pins name their parent and members by PinId; all of them belong to this node.
	for (UEdGraphPin* Pin : Pins)
	{
		if (Pin->PendingParentPinId.IsValid())
		{
			Pin->ParentPin = FindPinById(Pin->PendingParentPinId);
		}
		for (const FGuid& SubId : Pin->PendingSubPinIds)
		{
			if (UEdGraphPin* Sub = FindPinById(SubId))
			{
				Pin->SubPins.AddUnique(Sub);
			}
		}
		Pin->PendingParentPinId = FGuid();
		Pin->PendingSubPinIds.Reset();
	}
}

namespace
{
	/** The pin of that id on a node of the graph of the same class as Namesake, or null. */
	UEdGraphPin* FindPinInGraphById(UEdGraph* Graph, const FGuid& PinId, const UEdGraphNode* Namesake)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			if (Node && Node != Namesake && Node->GetClass() == Namesake->GetClass())
			{
				if (UEdGraphPin* Found = Node->FindPinById(PinId))
				{
					return Found;
				}
			}
		}
		return nullptr;
	}
}

void UEdGraphNode::ResolvePendingLinks(const TMap<FString, UObject*>* NameMap, bool bDropUnresolved)
{
	UEdGraph* Graph = GetGraph();
	ResolvePendingLinksWith(
		[NameMap, Graph](const UEdGraphPin&, const UEdGraphPin::FPendingLink& Link) -> UEdGraphPin*
		{
			UEdGraphNode* OtherNode = nullptr;
			if (NameMap)
			{
				if (UObject* const* Found = NameMap->Find(Link.NodeName.ToString()))
				{
					OtherNode = Cast<UEdGraphNode>(*Found);
				}
			}
			if (OtherNode == nullptr && Graph)
			{
				OtherNode = Graph->FindNodeByName(Link.NodeName);
			}
			UEdGraphPin* OtherPin = OtherNode ? OtherNode->FindPinById(Link.PinId) : nullptr;
			if (OtherPin == nullptr && OtherNode && !OtherNode->bImportingPins && Graph && !NameMap)
			{
				// The named node lacks the pin: a namesake loaded under a fresh name holds it.
				OtherPin = FindPinInGraphById(Graph, Link.PinId, OtherNode);
			}
			return OtherPin;
		},
		bDropUnresolved, nullptr);
}

void UEdGraphNode::ResolvePendingLinksWith(TFunctionRef<UEdGraphPin*(const UEdGraphPin&, const UEdGraphPin::FPendingLink&)> FindTarget, bool bDropUnresolved, FOutputDevice* Warn)
{
	bool bAnyLeft = false;
	for (UEdGraphPin* Pin : Pins)
	{
		if (Pin->PendingLinks.Num() == 0)
		{
			continue;
		}
		// LinkedTo follows the recorded order. While some links cannot be resolved yet, the whole record
		// stays pending so a later pass still puts each link in its recorded place.
		TArray<UEdGraphPin*> Ordered;
		bool bPinHasLeft = false;
		for (int32 Index = 0; Index < Pin->PendingLinks.Num();)
		{
			const UEdGraphPin::FPendingLink& Link = Pin->PendingLinks[Index];
			UEdGraphPin* OtherPin = FindTarget(*Pin, Link);
			if (OtherPin == Pin)
			{
				// A record that names its own pin (a damaged or hand-written text): no pin links to itself.
				if (Warn)
				{
					Warn->Logf(ELogVerbosity::Warning, TEXT("%s: pin %s: its link to %s %s names the pin itself; the link is not kept"), *GetPathName(), *Pin->PinName.ToString(),
						*Link.NodeName.ToString(), *Link.PinId.ToString(EGuidFormats::Digits));
				}
				Pin->PendingLinks.RemoveAt(Index);
			}
			else if (OtherPin)
			{
				Ordered.AddUnique(OtherPin);
				++Index;
			}
			else if (bDropUnresolved)
			{
				if (Warn)
				{
					Warn->Logf(ELogVerbosity::Warning, TEXT("%s: pin %s: its link to %s %s names no pin of the graph; the link is not kept"), *GetPathName(), *Pin->PinName.ToString(),
						*Link.NodeName.ToString(), *Link.PinId.ToString(EGuidFormats::Digits));
				}
				Pin->PendingLinks.RemoveAt(Index);
			}
			else
			{
				bPinHasLeft = true;
				++Index;
			}
		}
		// Links made some other way since the record was read keep their places after the recorded ones.
		for (UEdGraphPin* Existing : Pin->LinkedTo)
		{
			Ordered.AddUnique(Existing);
		}
		Pin->LinkedTo = MoveTemp(Ordered);
		if (bPinHasLeft)
		{
			bAnyLeft = true;
		}
		else
		{
			if (Pin->bLinkBackWhenResolved)
			{
				for (UEdGraphPin* Other : Pin->LinkedTo)
				{
					Other->LinkedTo.AddUnique(Pin);
				}
				Pin->bLinkBackWhenResolved = false;
			}
			// Resolved for good: a big graph's pins would otherwise keep the record's space for the session.
			Pin->PendingLinks.Empty();
		}
	}
	if (!bAnyLeft)
	{
		NodesWithPendingLinks().Remove(this);
		NodesReadyToResolve().Remove(this);
	}
}

void UEdGraphNode::ResolveAllPendingLinks()
{
	// Only nodes done importing their pins resolve. Resolving changes the set, so the pass walks a copy.
	TArray<UEdGraphNode*, TInlineAllocator<8>> Ready;
	for (UEdGraphNode* Node : NodesReadyToResolve())
	{
		Ready.Add(Node);
	}
	for (UEdGraphNode* Node : Ready)
	{
		Node->ResolvePendingLinks(nullptr, false);
	}
}

void UEdGraphNode::PostEditImport()
{
	Super::PostEditImport();
	FinishPinImport();
	if (DeferLinkResolutionDepth == 0)
	{
		ResolveAllPendingLinks();
	}
}

void UEdGraphNode::BeginSnapshotRestore()
{
	BeginPinImport();
}

void UEdGraphNode::BeginPinImport()
{
	if (!bImportingPins)
	{
		bImportingPins = true;
		NodesReadyToResolve().Remove(this);
		PinsBeforeImport.Append(Pins);
		Pins.Reset();
	}
}

void UEdGraphNode::PostEditUndo()
{
	// The snapshot is taken whenever a transaction captures the node, so an empty one means the
	// node had no pins then.
	BeginSnapshotRestore();
	TArray<FString> Lines;
	PinSnapshot.ParseIntoArrayLines(Lines, true);
	for (const FString& Line : Lines)
	{
		FString Record = Line.TrimStart();
		if (Record.RemoveFromStart(TEXT("CustomProperties "), ESearchCase::CaseSensitive))
		{
			ImportCustomProperties(*Record, nullptr);
		}
	}
	PinSnapshot.Empty();
	FinishPinImport();
	ResolveAllPendingLinks();
	Super::PostEditUndo();
}

void UEdGraphNode::PreSaveToTransactionBuffer()
{
	Super::PreSaveToTransactionBuffer();
	RefreshPinSnapshot();
}

void UEdGraphNode::PostSaveToTransactionBuffer()
{
	Super::PostSaveToTransactionBuffer();
	PinSnapshot.Empty();
}

void UEdGraphNode::RefreshPinSnapshot()
{
	// Written into a buffer the thread keeps and copied at its final size: a batch records thousands
	// of nodes, and growing each snapshot from nothing touched fresh memory at every step.
	static thread_local FString Scratch;
	Scratch.Reset();
	// An undo record holds every pin of every node an edit touched: its pins leave out their unset fields.
	ExportCustomProperties(Scratch, 0, ECustomRecordForm::Compact);
	PinSnapshot = Scratch;
}

void UEdGraphNode::PostLoad()
{
	Super::PostLoad();
	FinishPinImport();
	// A package's links are resolved once all its nodes have their pins (PostLoadPackageText): tried
	// after each node, a link no pin answers would be tried again after every other one.
	if (!IsLoading())
	{
		ResolveAllPendingLinks();
	}
}

namespace
{
	/**
	 * Drops each link of the nodes' pins that the other pin does not hold back, told to Warn with the
	 * holding node named by NameOfNode and the other by NameOfOther.
	 */
	void DropLinksNotNamedBack(const TArray<UEdGraphNode*>& Nodes, FOutputDevice* Warn, TFunctionRef<FString(const UEdGraphNode*)> NameOfNode,
		TFunctionRef<FString(const UEdGraphNode*)> NameOfOther)
	{
		for (UEdGraphNode* Node : Nodes)
		{
			for (UEdGraphPin* Pin : Node->Pins)
			{
				for (int32 Index = Pin->LinkedTo.Num() - 1; Index >= 0; --Index)
				{
					UEdGraphPin* Other = Pin->LinkedTo[Index];
					if (Other != nullptr && Other->LinkedTo.Contains(Pin))
					{
						continue;
					}
					const UEdGraphNode* OtherNode = Other ? Other->GetOwningNodeUnchecked() : nullptr;
					if (Warn && Other)
					{
						Warn->Logf(ELogVerbosity::Warning, TEXT("%s: pin %s: its link to %s %s is not named back by that pin's record; the link is not kept"), *NameOfNode(Node),
							*Pin->PinName.ToString(), OtherNode ? *NameOfOther(OtherNode) : TEXT("None"), *Other->PinId.ToString(EGuidFormats::Digits));
					}
					Pin->LinkedTo.RemoveAt(Index);
				}
			}
		}
	}

	/**
	 * The pins a graph's links are looked up in after a load: a node by the name a link gives, then
	 * the pin by its PinId on that node; failing that, the pin by its PinId alone, which is unique in
	 * a file (a link whose node name is stale: the node was renamed in the file). A PinId two pins
	 * share (a node written twice) names neither. The full maps are built at the first link the
	 * graph's own index does not answer.
	 */
	class FLoadedLinkTargets
	{
	public:
		explicit FLoadedLinkTargets(const UEdGraph& InGraph)
			: Graph(InGraph)
		{
		}

		UEdGraphPin* Find(const UEdGraphPin::FPendingLink& Link)
		{
			UEdGraphNode* Node = bMapsBuilt ? NodesByName.FindRef(Link.NodeName) : Graph.FindNodeByName(Link.NodeName);
			if (UEdGraphPin* Pin = Node ? Node->FindPinById(Link.PinId) : nullptr)
			{
				return Pin;
			}
			BuildMaps();
			return PinsById.FindRef(Link.PinId);
		}

		UEdGraphNode* FindNode(FName Name)
		{
			BuildMaps();
			return NodesByName.FindRef(Name);
		}

	private:
		void BuildMaps()
		{
			if (bMapsBuilt)
			{
				return;
			}
			bMapsBuilt = true;
			for (UEdGraphNode* Node : Graph.Nodes)
			{
				if (Node == nullptr)
				{
					continue;
				}
				if (!NodesByName.Contains(Node->GetFName()))
				{
					NodesByName.Add(Node->GetFName(), Node);
				}
				for (UEdGraphPin* Pin : Node->Pins)
				{
					if (UEdGraphPin** Known = PinsById.Find(Pin->PinId))
					{
						*Known = nullptr;
					}
					else
					{
						PinsById.Add(Pin->PinId, Pin);
					}
				}
			}
		}

		const UEdGraph& Graph;
		bool bMapsBuilt = false;
		TMap<FName, UEdGraphNode*> NodesByName;
		TMap<FGuid, UEdGraphPin*> PinsById;
	};
}

void UEdGraphNode::SettleLinksAfterLoad(UEdGraph& Graph, FOutputDevice* Warn)
{
	TArray<UEdGraphNode*> Pending;
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		if (Node && NodesWithPendingLinks().Contains(Node))
		{
			Pending.AddUnique(Node);
		}
	}
	// A pin read with a fresh PinId (its record's could not be read) links back to what it names, and
	// the records that name it by its old id find that link standing.
	TSet<const UEdGraphPin*> FreshPins;
	for (UEdGraphNode* Node : Pending)
	{
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin->bLinkBackWhenResolved)
			{
				FreshPins.Add(Pin);
			}
		}
	}
	FLoadedLinkTargets Targets(Graph);
	const auto FindRecorded = [&Targets](const UEdGraphPin&, const UEdGraphPin::FPendingLink& Link) { return Targets.Find(Link); };
	for (UEdGraphNode* Node : Pending)
	{
		Node->ResolvePendingLinksWith(FindRecorded, false, nullptr);
	}
	for (UEdGraphNode* Node : Pending)
	{
		for (UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin->bLinkBackWhenResolved)
			{
				for (UEdGraphPin* Other : Pin->LinkedTo)
				{
					Other->LinkedTo.AddUnique(Pin);
				}
				Pin->bLinkBackWhenResolved = false;
			}
		}
	}
	const auto FindRecordedOrFresh = [&Targets, &FreshPins](const UEdGraphPin& From, const UEdGraphPin::FPendingLink& Link) -> UEdGraphPin*
	{
		if (UEdGraphPin* Recorded = Targets.Find(Link))
		{
			return Recorded;
		}
		const UEdGraphNode* Named = FreshPins.Num() > 0 ? Targets.FindNode(Link.NodeName) : nullptr;
		UEdGraphPin* const* Fresh = Named ? Named->Pins.FindByPredicate([&From, &FreshPins](const UEdGraphPin* Pin) { return FreshPins.Contains(Pin) && Pin->LinkedTo.Contains(&From); }) : nullptr;
		return Fresh ? *Fresh : nullptr;
	};
	for (UEdGraphNode* Node : Pending)
	{
		Node->ResolvePendingLinksWith(FindRecordedOrFresh, true, Warn);
	}
	// A link stands when both pins' records name it: one the other pin's record does not name back
	// (that record is damaged, or the node was written twice) is not kept.
	DropLinksNotNamedBack(Pending, Warn, [](const UEdGraphNode* Node) { return Node->GetPathName(); }, [](const UEdGraphNode* Node) { return Node->GetName(); });
}

void UEdGraphNode::SettleLinksAfterPaste(const TArray<TArray<UEdGraphNode*>>& Copies, const TArray<TMap<FString, UObject*>>& NameMaps, FOutputDevice* Warn)
{
	// The pasted pins by PinId, over every copy; an id two pasted pins share names neither.
	TMap<FGuid, UEdGraphPin*> PinsById;
	TMap<const UObject*, FString> TextNames;
	TSet<FString> NamesInText;
	TArray<UEdGraphNode*> AllNodes;
	for (int32 Copy = 0; Copy < Copies.Num(); ++Copy)
	{
		for (const TPair<FString, UObject*>& Named : NameMaps[Copy])
		{
			TextNames.FindOrAdd(Named.Value, Named.Key);
			NamesInText.Add(Named.Key);
		}
		for (UEdGraphNode* Node : Copies[Copy])
		{
			AllNodes.Add(Node);
			for (UEdGraphPin* Pin : Node->Pins)
			{
				if (UEdGraphPin** Known = PinsById.Find(Pin->PinId))
				{
					*Known = nullptr;
				}
				else
				{
					PinsById.Add(Pin->PinId, Pin);
				}
			}
		}
	}
	const auto TextName = [&TextNames](const UEdGraphNode* Node) { const FString* Name = TextNames.Find(Node); return Name ? *Name : Node->GetName(); };
	for (int32 Copy = 0; Copy < Copies.Num(); ++Copy)
	{
		const TMap<FString, UObject*>& NameMap = NameMaps[Copy];
		for (UEdGraphNode* Node : Copies[Copy])
		{
			Node->ResolvePendingLinksWith(
				[&](const UEdGraphPin& From, const UEdGraphPin::FPendingLink& Link) -> UEdGraphPin*
				{
					UObject* const* Named = NameMap.Find(Link.NodeName.ToString());
					const UEdGraphNode* NamedNode = Named ? Cast<UEdGraphNode>(*Named) : nullptr;
					if (UEdGraphPin* Pin = NamedNode ? NamedNode->FindPinById(Link.PinId) : nullptr)
					{
						return Pin;
					}
					if (NamedNode == nullptr && !NamesInText.Contains(Link.NodeName.ToString()))
					{
						// A node outside the text: the copy left it behind.
						return nullptr;
					}
					// Two nodes of one name in the text, or a node of another copy: the PinId alone, when no other pasted pin has it.
					if (UEdGraphPin* ById = PinsById.FindRef(Link.PinId))
					{
						return ById;
					}
					if (Warn && NamedNode == nullptr)
					{
						Warn->Logf(ELogVerbosity::Warning, TEXT("%s: pin %s: its link to %s %s leads into another copy of the text's nodes, where more than one pin has that PinId; the link is not kept"),
							*TextName(Node), *From.PinName.ToString(), *Link.NodeName.ToString(), *Link.PinId.ToString(EGuidFormats::Digits));
					}
					else if (Warn)
					{
						Warn->Logf(ELogVerbosity::Warning, TEXT("%s: pin %s: its link to %s %s names no pin of the pasted nodes; the link is not kept"), *TextName(Node),
							*From.PinName.ToString(), *Link.NodeName.ToString(), *Link.PinId.ToString(EGuidFormats::Digits));
					}
					return nullptr;
				},
				true, nullptr);
		}
	}
	// A link stands only when both records name it, as in a load.
	DropLinksNotNamedBack(AllNodes, Warn, TextName, TextName);
}

void UEdGraphNode::PostLoadPackageText(FOutputDevice* Warn)
{
	Super::PostLoadPackageText(Warn);
	// Its graph settled the links of the nodes in its list; a node in none has nothing to link to.
	if (NodesWithPendingLinks().Contains(this))
	{
		ResolvePendingLinksWith([](const UEdGraphPin&, const UEdGraphPin::FPendingLink&) -> UEdGraphPin* { return nullptr; }, true, Warn);
	}
}

void UEdGraphNode::PostDuplicate(bool bDuplicateForPIE)
{
	Super::PostDuplicate(bDuplicateForPIE);
	FinishPinImport();
	ResolveAllPendingLinks();
}

bool UEdGraphNode::CanPasteHere(const UEdGraph* TargetGraph) const
{
	return TargetGraph != nullptr && TargetGraph->GetSchema() != nullptr;
}

void UEdGraphNode::GetResourceSizeEx(FResourceSizeEx& CumulativeResourceSize)
{
	Super::GetResourceSizeEx(CumulativeResourceSize);
	SIZE_T Bytes = ObjectMemory::HeapBlockBytes((SIZE_T)Pins.GetAllocatedSize());
	for (const UEdGraphPin* Pin : Pins)
	{
		if (Pin == nullptr)
		{
			continue;
		}
		Bytes += ObjectMemory::HeapBlockBytes(sizeof(UEdGraphPin));
		for (const FString* Text : {&Pin->PinToolTip, &Pin->DefaultValue, &Pin->AutogeneratedDefaultValue})
		{
			Bytes += ObjectMemory::HeapBlockBytes((SIZE_T)Text->GetAllocatedSize());
		}
		Bytes += ObjectMemory::HeapBlockBytes((SIZE_T)Pin->LinkedTo.GetAllocatedSize()) + ObjectMemory::HeapBlockBytes((SIZE_T)Pin->SubPins.GetAllocatedSize());
	}
	CumulativeResourceSize.AddDedicatedSystemMemoryBytes(Bytes);
}
