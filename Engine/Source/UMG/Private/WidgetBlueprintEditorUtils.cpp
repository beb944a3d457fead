/*
 * Implements editor operations on a Widget Blueprint's tree: deleting widgets together with their
 * descendants, swapping a widget's class while keeping its children, slot layout and named-slot
 * bindings, and moving editable property values to and from text. Both tree edits call Modify on
 * the objects they touch before changing them, so undo can restore them. Discarded widgets are
 * renamed into the transient package and marked as garbage. Text import goes through
 * ImportOneProperty, which puts the old value back whenever the text does not parse completely.
 */
#include "WidgetBlueprintEditorUtils.h"

#include "Blueprint/WidgetTree.h"
#include "Misc/OutputDevice.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "WidgetBlueprint.h"

namespace
{
	// Moving a widget out leaves no redirector behind and does not mark packages dirty.
	constexpr ERenameFlags DiscardRenameFlags = REN_DontCreateRedirectors | REN_DoNotDirty;

	// AddUnique keeps each widget once even when a selection holds both a widget and one of its
	// ancestors; a parent is added before its descendants.
	void CollectSubtree(UWidget* Widget, TArray<UWidget*>& Out)
	{
		Out.AddUnique(Widget);
		UWidgetTree::ForWidgetAndChildren(Widget, [&Out](UWidget* Child) { Out.AddUnique(Child); });
	}

	/** Moves a widget out of the Blueprint for good (undo brings it back from the transaction's records). */
	void DiscardWidget(UWidget* Widget)
	{
		// A null name with the transient package as outer frees the widget's name within the tree
		// before the widget is marked as garbage.
		Widget->Rename(nullptr, GetTransientPackage(), DiscardRenameFlags);
		Widget->MarkAsGarbage();
	}

	/** Copies the editable layout values of one slot onto another of the same class. */
	void CopySlotLayout(const UPanelSlot* From, UPanelSlot* To)
	{
		// Slots of different classes copy nothing; a canvas slot, for example, gives nothing to a
		// border slot.
		if (From == nullptr || To == nullptr || From->GetClass() != To->GetClass())
		{
			return;
		}
		// PropertyLink runs through inherited properties as well, and only editable ones are
		// copied.
		for (FProperty* Property = From->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
		{
			if (Property->HasAnyPropertyFlags(CPF_Edit))
			{
				Property->CopyCompleteValue_InContainer(To, From);
			}
		}
	}

	/** A device that only remembers whether something was reported. */
	class FImportErrorSink : public FOutputDevice
	{
	public:
		// Any message at any verbosity sets this, so a warning during import also counts as a
		// failure.
		bool bFailed = false;
		virtual void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			(void)V;
			(void)Verbosity;
			(void)Category;
			bFailed = true;
		}
	};

	bool IsOnlyWhitespace(const TCHAR* Rest)
	{
		// A null Rest counts as all whitespace; ImportOneProperty checks for null before calling
		// this.
		for (; Rest && *Rest; ++Rest)
		{
			if (!FChar::IsWhitespace(*Rest))
			{
				return false;
			}
		}
		return true;
	}

	/** Imports Text into Property of Object; on any failure the old value is put back. */
	bool ImportOneProperty(UObject* Object, FProperty* Property, const FString& Text)
	{
		FString OldValue;
		// The current value is exported first so it can be restored after a failed import.
		Property->ExportText_InContainer(0, OldValue, Object, Object, Object, PPF_None);
		FImportErrorSink Errors;
		// Rest points where parsing stopped, and null means the parse failed.
		const TCHAR* Rest = Property->ImportText_InContainer(*Text, Object, Object, PPF_None, &Errors);
		// All three checks must pass: for "1.5 junk", parsing stops at "junk", so the old value is
		// put back.
		if (Rest != nullptr && !Errors.bFailed && IsOnlyWhitespace(Rest))
		{
			return true;
		}
		// The restore import has no error device, and its result is ignored.
		Property->ImportText_InContainer(*OldValue, Object, Object, PPF_None);
		return false;
	}
}

void FWidgetBlueprintEditorUtils::DeleteWidgets(UWidgetBlueprint* Blueprint, const TSet<UWidget*>& Widgets, EDeleteWidgetWarningType WarningType)
{
	(void)WarningType;
	if (Blueprint == nullptr || Blueprint->WidgetTree == nullptr)
	{
		return;
	}
	UWidgetTree* Tree = Blueprint->WidgetTree;
	Blueprint->Modify();
	Tree->Modify();
	// Doomed holds the selected widgets together with all their descendants.
	TArray<UWidget*> Doomed;
	for (UWidget* Widget : Widgets)
	{
		if (Widget)
		{
			CollectSubtree(Widget, Doomed);
		}
	}
	// Every object is recorded with Modify before any of them changes, so undo sees their states
	// before the delete.
	for (UWidget* Widget : Doomed)
	{
		Widget->Modify();
		if (UPanelWidget* Parent = Widget->GetParent())
		{
			Parent->Modify();
		}
	}
	// Only the selected widgets are detached; their descendants stay attached under them.
	for (UWidget* Widget : Widgets)
	{
		if (Widget)
		{
			Tree->RemoveWidget(Widget);
		}
	}
	for (UWidget* Widget : Doomed)
	{
		const FString Name = Widget->GetName();
		// The name match ignores letter case, in line with FName comparison.
		Blueprint->Bindings.RemoveAll([&Name](const FDelegateEditorBinding& Binding) { return Binding.ObjectName.Equals(Name, ESearchCase::IgnoreCase); });
		Blueprint->WidgetVariableNameToGuidMap.Remove(Widget->GetFName());
		// Named-slot bindings that point at a discarded widget are removed, so ForEachWidget no
		// longer reaches it.
		for (auto It = Tree->NamedSlotBindings.CreateIterator(); It; ++It)
		{
			if (It->Value == Widget)
			{
				It.RemoveCurrent();
			}
		}
		DiscardWidget(Widget);
	}
}

// Non-panels and empty panels can take any concrete widget class. A panel with children needs a
// panel class, and if it has more than one child, that class's default object must allow multiple
// children: three children with a single-child class fail the check.
bool FWidgetBlueprintEditorUtils::CanReplaceWidgetClass(const UWidget* Widget, const UClass* NewClass)
{
	if (Widget == nullptr || NewClass == nullptr || !NewClass->IsChildOf(UWidget::StaticClass()) || NewClass->HasAnyClassFlags(CLASS_Abstract))
	{
		return false;
	}
	const UPanelWidget* Panel = Cast<UPanelWidget>(Widget);
	const int32 ChildCount = Panel ? Panel->GetChildrenCount() : 0;
	if (ChildCount == 0)
	{
		return true;
	}
	// GetDefaultObject is not const, which is why the class pointer is cast.
	const UPanelWidget* NewDefaults = Cast<UPanelWidget>(const_cast<UClass*>(NewClass)->GetDefaultObject());
	return NewDefaults && (ChildCount <= 1 || NewDefaults->CanHaveMultipleChildren());
}

// Widgets that fail CanReplaceWidgetClass are skipped, so the result holds only the replacements
// actually made.
TArray<UWidget*> FWidgetBlueprintEditorUtils::ReplaceWidgets(UWidgetBlueprint* Blueprint, const TSet<UWidget*>& Widgets, UClass* NewClass, EReplaceWidgetNamingMethod NamingMethod)
{
	TArray<UWidget*> Replacements;
	if (Blueprint == nullptr || Blueprint->WidgetTree == nullptr)
	{
		return Replacements;
	}
	UWidgetTree* Tree = Blueprint->WidgetTree;
	for (UWidget* Old : Widgets)
	{
		if (!CanReplaceWidgetClass(Old, NewClass))
		{
			continue;
		}
		Tree->Modify();
		Old->Modify();
		int32 Index = INDEX_NONE;
		// The index is read before anything moves, because it decides where the replacement goes.
		UPanelWidget* Parent = UWidgetTree::FindWidgetParent(Old, Index);
		if (Parent)
		{
			Parent->Modify();
		}
		const FName OldName = Old->GetFName();
		// Every naming method except UseNewGeneratedName keeps the old name.
		const bool bKeepName = NamingMethod != EReplaceWidgetNamingMethod::UseNewGeneratedName;
		// The old widget leaves the tree's name space first, so the replacement can take its name.
		Old->Rename(nullptr, GetTransientPackage(), DiscardRenameFlags);
		UWidget* New = Tree->ConstructWidget(NewClass, bKeepName ? OldName : NAME_None);
		New->bIsVariable = Old->bIsVariable;
		// The children move over in their existing order onto the new panel, which
		// CanReplaceWidgetClass has already confirmed is a panel.
		if (UPanelWidget* OldPanel = Cast<UPanelWidget>(Old))
		{
			UPanelWidget* NewPanel = CastChecked<UPanelWidget>(New);
			for (UWidget* Child : OldPanel->GetAllChildren())
			{
				if (Child)
				{
					Child->Modify();
					NewPanel->AddChild(Child);
				}
			}
		}
		// A root is swapped by pointer. Otherwise the new widget is inserted just after the old
		// one, and the old one is then removed: with the old widget at index 2, the new one goes
		// in at 3 and then shifts down to 2.
		if (Tree->RootWidget == Old)
		{
			Tree->RootWidget = New;
		}
		else if (Parent)
		{
			UPanelSlot* OldSlot = Old->Slot;
			UPanelSlot* NewSlot = Parent->InsertChildAt(Index + 1, New);
			CopySlotLayout(OldSlot, NewSlot);
			Parent->RemoveChild(Old);
		}
		for (TPair<FName, TObjectPtr<UWidget>>& Binding : Tree->NamedSlotBindings)
		{
			if (Binding.Value == Old)
			{
				Binding.Value = New;
			}
		}
		// A kept name keeps its existing GUID entry; only a newly generated name needs a new one.
		if (!bKeepName)
		{
			Blueprint->OnVariableAdded(New->GetFName());
		}
		Old->MarkAsGarbage();
		Replacements.Add(New);
	}
	return Replacements;
}

// A null object or an unknown property name is skipped, and a failed import leaves the old value
// in place without any report.
void FWidgetBlueprintEditorUtils::ImportPropertiesFromText(UObject* Object, const TMap<FName, FString>& Properties)
{
	for (const TPair<FName, FString>& Entry : Properties)
	{
		if (FProperty* Property = Object ? Object->GetClass()->FindPropertyByName(Entry.Key) : nullptr)
		{
			ImportOneProperty(Object, Property, Entry.Value);
		}
	}
}

// Only editable properties are exported, and keys that are already present are overwritten, so the
// output can be passed back to ImportPropertiesFromText.
void FWidgetBlueprintEditorUtils::ExportPropertiesToText(UObject* Object, TMap<FName, FString>& ExportedProperties)
{
	if (Object == nullptr)
	{
		return;
	}
	for (FProperty* Property = Object->GetClass()->PropertyLink; Property; Property = Property->PropertyLinkNext)
	{
		if (Property->HasAnyPropertyFlags(CPF_Edit))
		{
			FString Value;
			Property->ExportText_InContainer(0, Value, Object, Object, Object, PPF_None);
			ExportedProperties.Add(Property->GetFName(), Value);
		}
	}
}
