#include "SorvanixWidgetNames.h"

#include "Blueprint/WidgetTree.h"
#include "Components/Widget.h"
#include "EdGraph/EdGraph.h"
#include "K2Node_Variable.h"
#include "Shell/SorvanixNameRules.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"
#include "WidgetBlueprint.h"

UWidget* FWidgetBatchNames::FindWidget(const UWidgetBlueprint* Blueprint, const FString& Name)
{
	UWidgetTree* Tree = Blueprint->WidgetTree;
	if (Name.IsEmpty() || Tree == nullptr)
	{
		return nullptr;
	}
	if (!IsTreeOwnedByName(Blueprint))
	{
		return Tree->FindWidget(FName(*Name));
	}
	// The tree's search takes the first widget of that name it meets, else one of the tree's objects
	// not placed yet: with every widget the tree's own object, both are the tree's object of that name.
	const FName Key(*Name);
	UWidget* Widget = Cast<UWidget>(StaticFindObjectFast(UWidget::StaticClass(), Tree, Key));
	// Only a widget marked for removal and still placed is the walk's alone to find.
	return Widget && Widget->IsGarbage() ? Tree->FindWidget(Key) : Widget;
}

bool FWidgetBatchNames::IsTreeOwnedByName(const UWidgetBlueprint* Blueprint)
{
	if (!bTreeOwnsItsWidgets.IsSet())
	{
		// A file may place a widget of another outer in the tree; such a tree is searched by walking it.
		const UWidgetTree* Tree = Blueprint->WidgetTree;
		bool bOwned = true;
		Tree->ForEachWidget([Tree, &bOwned](UWidget* Widget) { bOwned = bOwned && Widget->GetOuter() == Tree; });
		bTreeOwnsItsWidgets = bOwned;
	}
	return bTreeOwnsItsWidgets.GetValue();
}

FString FWidgetBatchNames::WhyNotFree(const UWidgetBlueprint* Blueprint, const FString& Name, const UWidget* Self)
{
	const FString Unfit = SorvanixNameRules::WhyNotObjectName(Name);
	if (!Unfit.IsEmpty())
	{
		return Unfit;
	}
	const UWidget* Widget = FindWidget(Blueprint, Name);
	if (Widget && Widget != Self)
	{
		return FString::Printf(TEXT("the Blueprint already has the widget '%s'"), *Widget->GetName());
	}
	ForgetIfFreed(Name);
	if (!Members.IsSet())
	{
		Members.Emplace(Blueprint);
	}
	const TOptional<SorvanixMemberNames::FMember> Holder = Members->FindHolder(Name, Self);
	const bool bItself = Self && Holder.IsSet() && Holder->Kind == TEXT("widget") && Holder->Name.Equals(Self->GetName(), ESearchCase::IgnoreCase);
	if (Holder.IsSet() && !bItself)
	{
		return TEXT("the Blueprint already has ") + SorvanixMemberNames::Describe(Holder.GetValue());
	}
	if (!Validator.IsSet())
	{
		Validator.Emplace(Blueprint);
	}
	EValidatorResult Verdict = Validator->IsValid(Name);
	// A validator made for the renamed widget lets its own name through before it looks at the others.
	if (Self && Verdict == EValidatorResult::AlreadyInUse && FName(*Name) == Self->GetFName())
	{
		Verdict = EValidatorResult::Ok;
	}
	return Verdict == EValidatorResult::Ok ? FString() : INameValidatorInterface::GetErrorText(Name, Verdict).ToString();
}

void FWidgetBatchNames::ForgetIfFreed(const FString& Name)
{
	if (Freed.Contains(FName(*Name)))
	{
		// Whether the name is still held elsewhere (the compiled class keeps a removed variable's
		// until the batch's compile) is for a fresh walk to say.
		Members.Reset();
		Validator.Reset();
		Freed.Reset();
	}
}

void FWidgetBatchNames::NoteAdded(const UWidget* Widget)
{
	// Variable widgets are members; the validator, made before, need not learn of it: the widget's
	// name is refused as the tree's before the validator is asked.
	if (Members.IsSet() && Widget->bIsVariable)
	{
		Members->Add(TEXT("widget"), Widget->GetName());
	}
}

TArray<FString> FWidgetBatchNames::FindVariableReferences(const UWidgetBlueprint* Blueprint, FName WidgetName)
{
	if (!VariableReferences.IsSet())
	{
		TMap<FName, TArray<FVariableReference>>& ByName = VariableReferences.Emplace();
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		int32 Place = 0;
		for (const UEdGraph* Graph : Graphs)
		{
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				if (const UK2Node_Variable* Variable = Cast<UK2Node_Variable>(Node))
				{
					ByName.FindOrAdd(Variable->GetVarName()).Add({Place++, Graph->GetName() + TEXT(":") + Node->GetName()});
				}
			}
		}
	}
	TArray<FString> Texts;
	if (const TArray<FVariableReference>* References = VariableReferences->Find(WidgetName))
	{
		for (const FVariableReference& Reference : *References)
		{
			Texts.Add(Reference.Text);
		}
	}
	return Texts;
}

void FWidgetBatchNames::NoteRenamed(const UWidget* Widget, FName OldName)
{
	Freed.Add(OldName);
	TArray<FVariableReference> Moved;
	if (VariableReferences.IsSet() && VariableReferences->RemoveAndCopyValue(OldName, Moved))
	{
		// The rename points every node of the old name at the new one; nodes that named the new name
		// already (a variable the Blueprint lacks) keep their places beside them.
		TArray<FVariableReference>& Renamed = VariableReferences->FindOrAdd(Widget->GetFName());
		Renamed.Append(Moved);
		Renamed.StableSort([](const FVariableReference& A, const FVariableReference& B) { return A.Place < B.Place; });
	}
	NoteAdded(Widget);
}

void FWidgetBatchNames::NoteRemoving(UWidget* Widget)
{
	Freed.Add(Widget->GetFName());
	UWidgetTree::ForWidgetAndChildren(Widget, [this](UWidget* Child) { Freed.Add(Child->GetFName()); });
}
