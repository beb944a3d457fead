/*
 * Handles the structural operations of a widget edit batch: adding, removing, reparenting,
 * renaming and replacing widgets in a Widget Blueprint's tree. Each operation looks up its widgets
 * through the batch's name index and runs its checks in a fixed order. On the first failure it
 * marks the record and returns. On success it changes the tree, tells the name index what it
 * added, removed or renamed, and sets the batch's structural-change flag. Adding and replacing
 * also resolve a widget class, with results cached per batch, and refuse a class whose instances
 * would contain the Blueprint being edited.
 */
#include "Blueprint/WidgetTree.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixToolArgs.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanixWidgetEdit.h"
#include "SorvanixWidgetJson.h"
#include "WidgetBlueprint.h"
#include "WidgetBlueprintEditorUtils.h"

namespace
{
	using namespace SorvanixWidgetEdit;
	using SorvanixWidgetJson::GetObjectClassName;

	// Returns empty text when the field is absent or not text.
	FString GetText(const FJsonObject& Op, const TCHAR* Key)
	{
		FString Text;
		Op.TryGetStringField(Key, Text);
		return Text;
	}

	bool HasNonEmptyText(const FJsonObject& Op, const TCHAR* Key)
	{
		// An empty string counts as absent, so an add with an empty name gets a generated one.
		return Op.HasField(Key) && !GetText(Op, Key).IsEmpty();
	}

	FString UnknownClassMessage(const FString& ClassText, const TArray<FString>& Candidates)
	{
		FString Message = FString::Printf(TEXT("unknown widget class '%s'"), *ClassText);
		if (Candidates.Num() > 0)
		{
			Message += FString::Printf(TEXT(" (did you mean: %s)"), *FString::Join(Candidates, TEXT(", ")));
		}
		return Message;
	}

	/**
	 * The optional "index" as a whole number: unset when absent. A value that is not a finite
	 * number inside the 32-bit range is refused (false) rather than cut.
	 */
	bool ReadOptionalIndex(const FJsonObject& Op, TOptional<int32>& OutIndex)
	{
		// An absent index is not an error: the caller then appends rather than inserts.
		if (!Op.HasField(TEXT("index")))
		{
			return true;
		}
		double Number = 0.0;
		FString Ignored;
		// The bounds are the int32 limits written as doubles, so the cast below stays in range;
		// the error text is dropped for the caller's own message.
		if (!SorvanixToolArgs::ReadNumber(Op, TEXT("index"), -2147483648.0, 2147483647.0, Number, Ignored))
		{
			return false;
		}
		OutIndex = (int32)Number;
		return true;
	}

	UPanelSlot* PlaceInPanel(UPanelWidget* Panel, UWidget* Widget, const TOptional<int32>& Index)
	{
		Panel->Modify();
		// Modify comes first, so the panel's child list is in the undo record. With an index the
		// widget is inserted there, otherwise it is appended; a null slot only means callers leave
		// out slot_class.
		return Index.IsSet() ? Panel->InsertChildAt(Index.GetValue(), Widget) : Panel->AddChild(Widget);
	}

	bool IsInSubtreeOf(const UWidget* Candidate, const UWidget* Root)
	{
		// Slots name their panels: a file can make two widgets each other's parent, so each is met once.
		TSet<const UWidget*> Seen;
		// Walks up from Candidate through its parents and returns true when Root is met.
		for (const UWidget* Walk = Candidate; Walk && !Seen.Contains(Walk); Walk = Walk->GetParent())
		{
			if (Walk == Root)
			{
				return true;
			}
			Seen.Add(Walk);
		}
		return false;
	}

	/** Refuses (and fails the record) a widget class whose instance would hold the Blueprint it is placed in. */
	bool CheckNotCircular(FWidgetEditBatch& Batch, const UClass* WidgetClass, FJsonObject& Record)
	{
		TSet<const UClass*> Visited;
		// Target is the Blueprint's own generated class, so any class that is it, derives from it,
		// or holds it in a nested tree is refused.
		if (!WidgetClassContains(WidgetClass, Batch.Blueprint->GeneratedClass, Visited))
		{
			return true;
		}
		const UObject* Inner = UBlueprint::GetBlueprintFromClass(WidgetClass);
		const FString InnerName = Inner ? Inner->GetName() : WidgetClass->GetName();
		// Placing a Blueprint in itself gets the shorter message; otherwise the message names both
		// Blueprints.
		MarkWidgetOpFailed(Record, Batch.Failed, TEXT("CIRCULAR_REFERENCE"),
			InnerName == Batch.Blueprint->GetName()
				? FString::Printf(TEXT("'%s' cannot contain itself"), *InnerName)
				: FString::Printf(TEXT("'%s' cannot be placed in '%s': '%s' already contains '%s', which would make a circular reference"), *InnerName,
					*Batch.Blueprint->GetName(), *InnerName, *Batch.Blueprint->GetName()));
		return false;
	}

	/** The parent checks of add_widget, before anything is made; the panel, or null after failing the record. */
	UPanelWidget* CheckAddParent(FWidgetEditBatch& Batch, const FString& ParentText, FJsonObject& Record)
	{
		UWidget* Parent = Batch.Names.FindWidget(Batch.Blueprint, ParentText);
		if (Parent == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("PARENT_NOT_FOUND"), FString::Printf(TEXT("parent '%s' not found"), *ParentText));
			return nullptr;
		}
		UPanelWidget* Panel = Cast<UPanelWidget>(Parent);
		if (Panel == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("PARENT_NOT_PANEL"),
				FString::Printf(TEXT("parent '%s' (%s) is not a panel and cannot hold children"), *ParentText, *GetObjectClassName(Parent)));
			return nullptr;
		}
		// Checked before anything is made; for example, a single-child panel that already holds a
		// child is full.
		if (!Panel->CanAddMoreChildren())
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("PARENT_FULL"),
				FString::Printf(TEXT("parent '%s' (%s) cannot accept more children"), *ParentText, *GetObjectClassName(Parent)));
			return nullptr;
		}
		return Panel;
	}
}

namespace SorvanixWidgetEdit
{
	/**
	 * Whether an instance of WidgetClass holds, at any depth, an instance of Target: WidgetClass is
	 * Target (or derives from it), or the Widget Blueprint behind WidgetClass or behind one of its
	 * parent classes has such a widget in its tree.
	 */
	bool WidgetClassContains(const UClass* WidgetClass, const UClass* Target, TSet<const UClass*>& Visited)
	{
		// A null class or a null target contains nothing.
		if (WidgetClass == nullptr || Target == nullptr)
		{
			return false;
		}
		// Covers the direct case: the class is the target or a subclass of it.
		if (WidgetClass->IsChildOf(Target))
		{
			return true;
		}
		// Any class in the parent chain may be a Widget Blueprint class with its own tree, so each
		// one is searched.
		for (const UClass* Class = WidgetClass; Class; Class = Class->GetSuperClass())
		{
			// Visited is shared across the recursion, so each class's tree is walked at most once,
			// and two Blueprints that hold each other cannot recurse forever.
			if (Visited.Contains(Class))
			{
				continue;
			}
			Visited.Add(Class);
			const UWidgetBlueprint* Blueprint = Cast<UWidgetBlueprint>(UBlueprint::GetBlueprintFromClass(Class));
			if (Blueprint == nullptr || Blueprint->WidgetTree == nullptr)
			{
				continue;
			}
			TArray<UWidget*> Widgets;
			Blueprint->WidgetTree->GetAllWidgets(Widgets);
			for (const UWidget* Widget : Widgets)
			{
				// Recurses on each contained widget's class, so if A holds B and B holds the
				// target, A counts as holding the target.
				if (Widget && WidgetClassContains(Widget->GetClass(), Target, Visited))
				{
					return true;
				}
			}
		}
		return false;
	}

	UClass* ResolveWidgetClass(FWidgetEditBatch& Batch, const FString& ClassText, TArray<FString>& OutCandidates)
	{
		// Only successful resolutions are cached, so an unknown class text is resolved again each
		// time and its candidates are produced fresh; a cache hit leaves OutCandidates untouched.
		if (UClass* const* Known = Batch.ResolvedClasses.Find(ClassText))
		{
			return *Known;
		}
		UClass* Class = SorvanixUtils::ResolveWidgetClass(ClassText, &OutCandidates);
		if (Class)
		{
			Batch.ResolvedClasses.Add(ClassText, Class);
		}
		return Class;
	}

	void AddWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record)
	{
		// The checks run in this order, each failing the record and returning: class, circular
		// containment, name, index, then parent.
		const FString ClassText = GetText(Op, TEXT("class"));
		TArray<FString> Candidates;
		UClass* WidgetClass = ResolveWidgetClass(Batch, ClassText, Candidates);
		if (WidgetClass == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("UNKNOWN_WIDGET_CLASS"), UnknownClassMessage(ClassText, Candidates));
			return;
		}
		if (!CheckNotCircular(Batch, WidgetClass, Record))
		{
			return;
		}
		// An empty or missing name leaves the naming to ConstructWidget, and the record later
		// reports the name it chose.
		const FString Name = HasNonEmptyText(Op, TEXT("name")) ? GetText(Op, TEXT("name")) : FString();
		const FString Unfree = Name.IsEmpty() ? FString() : Batch.Names.WhyNotFree(Batch.Blueprint, Name);
		if (!Unfree.IsEmpty())
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INVALID_NAME"), FString::Printf(TEXT("name '%s' is not valid/unique: %s"), *Name, *Unfree));
			return;
		}
		TOptional<int32> Index;
		if (!ReadOptionalIndex(Op, Index))
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INVALID_INDEX"), TEXT("'index' must be a whole number within the 32-bit range"));
			return;
		}
		UWidgetTree* Tree = Batch.Blueprint->WidgetTree;
		const bool bHasParent = HasNonEmptyText(Op, TEXT("parent"));
		// A widget becomes the root only in an empty tree when no parent is given. If a root
		// exists and no parent is given, CheckAddParent gets empty text, finds nothing and fails
		// with PARENT_NOT_FOUND.
		const bool bBecomesRoot = Tree->RootWidget == nullptr && !bHasParent;
		// The parent is checked before the widget is made, so a refused add leaves no object behind.
		UPanelWidget* Panel = bBecomesRoot ? nullptr : CheckAddParent(Batch, GetText(Op, TEXT("parent")), Record);
		if (!bBecomesRoot && Panel == nullptr)
		{
			return;
		}
		UWidget* Widget = Tree->ConstructWidget(WidgetClass, Name.IsEmpty() ? NAME_None : FName(*Name));
		if (Widget == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("CONSTRUCT_FAILED"), FString::Printf(TEXT("could not construct '%s'"), *ClassText));
			return;
		}
		bool bIsVariable = false;
		// bIsVariable changes only when is_variable is present and boolean; otherwise the class
		// default stays.
		if (Op.TryGetBoolField(TEXT("is_variable"), bIsVariable))
		{
			Widget->bIsVariable = bIsVariable;
		}
		// Registers the new name with the Blueprint and then with the batch's name index, so later
		// operations in the batch see it as taken.
		Batch.Blueprint->OnVariableAdded(Widget->GetFName());
		Batch.Names.NoteAdded(Widget);
		Record.SetStringField(TEXT("name"), Widget->GetName());
		if (bBecomesRoot)
		{
			Tree->RootWidget = Widget;
			Record.SetStringField(TEXT("set_as_root"), TEXT("true"));
		}
		else if (UPanelSlot* Slot = PlaceInPanel(Panel, Widget, Index))
		{
			Record.SetStringField(TEXT("slot_class"), GetObjectClassName(Slot));
		}
		// Set on every successful add, whether the widget became the root or a child.
		Batch.bStructuralChange = true;
		MarkWidgetOpSucceeded(Record, Batch.Succeeded);
	}

	void RemoveWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record)
	{
		const FString Name = GetText(Op, TEXT("name"));
		UWidget* Widget = Batch.Names.FindWidget(Batch.Blueprint, Name);
		if (Widget == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("WIDGET_NOT_FOUND"), FString::Printf(TEXT("widget '%s' not found"), *Name));
			return;
		}
		// Collected before removal, while the widget still holds its name, and returned so the
		// caller sees which graph nodes referred to it.
		const TArray<FString> References = Batch.Names.FindVariableReferences(Batch.Blueprint, Widget->GetFName());
		if (References.Num() > 0)
		{
			Record.SetArrayField(TEXT("graph_references"), FSorvanixModule::ToJsonStrings(References));
		}
		// The name index is told first, while Widget and its descendants are still in the tree to
		// be walked.
		Batch.Names.NoteRemoving(Widget);
		// DeleteSilently removes the widget without prompting about those references.
		FWidgetBlueprintEditorUtils::DeleteWidgets(Batch.Blueprint, {Widget}, EDeleteWidgetWarningType::DeleteSilently);
		Batch.bStructuralChange = true;
		MarkWidgetOpSucceeded(Record, Batch.Succeeded);
	}

	void ReparentWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record)
	{
		const FString Name = GetText(Op, TEXT("name"));
		const FString ParentText = GetText(Op, TEXT("new_parent"));
		// The look-ups are done up front; the else-if chain below reports only the first failure,
		// in the order written.
		UWidget* Widget = Batch.Names.FindWidget(Batch.Blueprint, Name);
		UWidget* NewParent = Batch.Names.FindWidget(Batch.Blueprint, ParentText);
		UPanelWidget* Panel = Cast<UPanelWidget>(NewParent);
		TOptional<int32> Index;
		if (Widget == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("WIDGET_NOT_FOUND"), FString::Printf(TEXT("widget '%s' not found"), *Name));
		}
		else if (NewParent == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("PARENT_NOT_FOUND"), FString::Printf(TEXT("new_parent '%s' not found"), *ParentText));
		}
		else if (Panel == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("PARENT_NOT_PANEL"), FString::Printf(TEXT("new_parent '%s' (%s) is not a panel"), *ParentText, *GetObjectClassName(NewParent)));
		}
		else if (Panel == Widget)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INVALID_REPARENT"), TEXT("a widget cannot be parented to itself"));
		}
		else if (IsInSubtreeOf(Panel, Widget))
		{
			// The hierarchy must stay a tree: a widget cannot move below one of its own descendants.
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INVALID_REPARENT"),
				FString::Printf(TEXT("new_parent '%s' is inside '%s'; a widget cannot be parented into its own subtree"), *ParentText, *Name));
		}
		else if (!Panel->CanAddMoreChildren())
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("PARENT_FULL"), FString::Printf(TEXT("new_parent '%s' cannot accept more children"), *ParentText));
		}
		else if (!ReadOptionalIndex(Op, Index))
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INVALID_INDEX"), TEXT("'index' must be a whole number within the 32-bit range"));
		}
		else
		{
			Widget->Modify();
			// A widget with no parent panel skips this step.
			if (UPanelWidget* OldParent = Widget->GetParent())
			{
				OldParent->Modify();
				OldParent->RemoveChild(Widget);
			}
			if (UPanelSlot* Slot = PlaceInPanel(Panel, Widget, Index))
			{
				Record.SetStringField(TEXT("slot_class"), GetObjectClassName(Slot));
			}
			Batch.bStructuralChange = true;
			MarkWidgetOpSucceeded(Record, Batch.Succeeded);
		}
	}

	void RenameWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record)
	{
		const FString Name = GetText(Op, TEXT("name"));
		const FString NewName = GetText(Op, TEXT("new_name"));
		UWidget* Widget = Batch.Names.FindWidget(Batch.Blueprint, Name);
		if (Widget == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("WIDGET_NOT_FOUND"), FString::Printf(TEXT("widget '%s' not found"), *Name));
			return;
		}
		if (NewName.IsEmpty())
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INVALID_NAME"), TEXT("'new_name' must be non-empty"));
			return;
		}
		// Passing Widget as Self lets a widget keep or recase its own name, for example renaming
		// Title to TITLE, where another widget's name would be refused.
		const FString Unfree = Batch.Names.WhyNotFree(Batch.Blueprint, NewName, Widget);
		if (!Unfree.IsEmpty())
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INVALID_NAME"), FString::Printf(TEXT("name '%s' is not valid/unique: %s"), *NewName, *Unfree));
			return;
		}
		UWidgetBlueprint* Blueprint = Batch.Blueprint;
		const FName OldName = Widget->GetFName();
		Widget->Modify();
		// Only a name the Blueprint tracks as a variable is renamed there; OldName was taken
		// before Rename changes it.
		if (Blueprint->WidgetVariableNameToGuidMap.Contains(OldName))
		{
			Blueprint->OnVariableRenamed(OldName, FName(*NewName));
		}
		Widget->SetDisplayLabel(NewName);
		// Renames the object itself; the display label set just before shows the new name in the
		// editor.
		Widget->Rename(*NewName, nullptr, REN_None);
		// Called after Rename, because the index expects the widget to hold its new name.
		Batch.Names.NoteRenamed(Widget, OldName);
		// Property bindings are matched by their name text with case ignored.
		for (FDelegateEditorBinding& Binding : Blueprint->Bindings)
		{
			if (Binding.ObjectName.Equals(OldName.ToString(), ESearchCase::IgnoreCase))
			{
				Binding.ObjectName = NewName;
			}
		}
		for (UWidgetAnimation* Animation : Blueprint->Animations)
		{
			if (Animation == nullptr)
			{
				continue;
			}
			for (FWidgetAnimationBinding& Binding : Animation->AnimationBindings)
			{
				// Animation bindings are compared as FName values, which also ignore case; an
				// animation is marked for undo only when one of its bindings changes.
				if (Binding.WidgetName == OldName)
				{
					Animation->Modify();
					Binding.WidgetName = FName(*NewName);
				}
			}
		}
		// Graph nodes that referred to the old variable name are pointed at the new one.
		FBlueprintEditorUtils::ReplaceVariableReferences(Blueprint, OldName, FName(*NewName));
		Record.SetStringField(TEXT("new_name"), NewName);
		Batch.bStructuralChange = true;
		MarkWidgetOpSucceeded(Record, Batch.Succeeded);
	}

	void ReplaceWidget(FWidgetEditBatch& Batch, const FJsonObject& Op, FJsonObject& Record)
	{
		const FString Name = GetText(Op, TEXT("name"));
		const FString ClassText = GetText(Op, TEXT("class"));
		UWidget* Widget = Batch.Names.FindWidget(Batch.Blueprint, Name);
		TArray<FString> Candidates;
		// The class is resolved before the widget is checked, but a missing widget is still the
		// first failure reported.
		UClass* NewClass = ResolveWidgetClass(Batch, ClassText, Candidates);
		if (Widget == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("WIDGET_NOT_FOUND"), FString::Printf(TEXT("widget '%s' not found"), *Name));
			return;
		}
		if (NewClass == nullptr)
		{
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("UNKNOWN_WIDGET_CLASS"), UnknownClassMessage(ClassText, Candidates));
			return;
		}
		if (!CheckNotCircular(Batch, NewClass, Record))
		{
			return;
		}
		// Children are never dropped: a class that cannot hold them all is refused.
		if (!FWidgetBlueprintEditorUtils::CanReplaceWidgetClass(Widget, NewClass))
		{
			// For a widget that is not a panel, the child count in the message is 0.
			const UPanelWidget* Panel = Cast<UPanelWidget>(Widget);
			MarkWidgetOpFailed(Record, Batch.Failed, TEXT("INCOMPATIBLE_CLASS"),
				FString::Printf(TEXT("'%s' (%s) holds %d child(ren) that a %s cannot hold"), *Name, *GetObjectClassName(Widget),
					Panel ? Panel->GetChildrenCount() : 0, *NewClass->GetName()));
			return;
		}
		// Asks ReplaceWidgets to keep the widget's name and references.
		FWidgetBlueprintEditorUtils::ReplaceWidgets(Batch.Blueprint, {Widget}, NewClass, EReplaceWidgetNamingMethod::MaintainNameAndReferences);
		Batch.bStructuralChange = true;
		MarkWidgetOpSucceeded(Record, Batch.Succeeded);
	}
}
