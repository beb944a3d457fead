/*
 * Creates a Widget Blueprint for create_asset. The parent (default "UserWidget") must derive from
 * UserWidget, and the root (default "CanvasPanel") must be a panel class or "none". Both are
 * checked before a transaction opens, so a bad argument returns an error and changes nothing. The
 * asset tools then create the Blueprint from a widget factory, and MakeRoot gives its tree the
 * requested root inside the same transaction. The reply reports the root class the tree actually
 * holds.
 */
#include "Blueprint/UserWidget.h"
#include "Blueprint/WidgetTree.h"
#include "Dom/JsonObject.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "ScopedTransaction.h"
#include "SorvanixClassLookup.h"
#include "SorvanixCreateAsset.h"
#include "Shell/SorvanixUtils.h"
#include "WidgetBlueprint.h"
#include "WidgetBlueprintFactory.h"

namespace
{
	/** The root class asked for: unset for "none"; an error outcome when it is no panel class. */
	TOptional<FAssetToolOutcome> ResolveRootClass(const FString& RootName, UClass*& OutRootClass)
	{
		// Cleared first, so "none" leaves the caller with no root class.
		OutRootClass = nullptr;
		// "none" is matched ignoring case; an unset result means the root was accepted.
		if (RootName.Equals(TEXT("none"), ESearchCase::IgnoreCase))
		{
			return {};
		}
		TArray<FString> Candidates;
		// The resolver fills Candidates with near names, which become the "Did you mean"
		// suggestions below.
		OutRootClass = SorvanixUtils::ResolveWidgetClass(RootName, &Candidates);
		// A class that resolves but is no panel is refused in the same way as an unknown name.
		if (OutRootClass && OutRootClass->IsChildOf(UPanelWidget::StaticClass()))
		{
			return {};
		}
		TArray<FString> Suggestions = {TEXT("root_widget must be a panel widget class (CanvasPanel, VerticalBox, HorizontalBox, Overlay, GridPanel...) or \"none\"")};
		for (const FString& Candidate : Candidates)
		{
			Suggestions.Add(FString::Printf(TEXT("Did you mean '%s'?"), *Candidate));
		}
		return FAssetToolOutcome::Error(400, TEXT("INVALID_ROOT_WIDGET"), FString::Printf(TEXT("Could not resolve '%s' as a panel widget class"), *RootName), Suggestions);
	}

	/** Gives a new Blueprint's empty tree its root; the reported root class name, or "none". */
	FString MakeRoot(UWidgetBlueprint* Blueprint, UClass* RootClass)
	{
		UWidgetTree* Tree = Blueprint->WidgetTree;
		// Nothing is built when no root was asked for, the tree is missing, or the factory already
		// gave the tree a root; the existing root's class name is reported instead, or "none".
		if (RootClass == nullptr || Tree == nullptr || Tree->RootWidget != nullptr)
		{
			return Tree && Tree->RootWidget ? Tree->RootWidget->GetClass()->GetName() : FString(TEXT("none"));
		}
		// Records the tree in the open transaction before its root changes, so undo restores the
		// empty tree.
		Tree->Modify();
		FString Reported = TEXT("none");
		// If construction fails, the tree stays empty and the reply says "none", although a root
		// was asked for.
		if (UWidget* Root = Tree->ConstructWidget(RootClass))
		{
			Tree->RootWidget = Root;
			Blueprint->OnVariableAdded(Root->GetFName());
			Reported = Root->GetClass()->GetName();
		}
		// The Blueprint is marked and compiled even when no widget was constructed.
		FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		return Reported;
	}
}

namespace SorvanixCreateKinds
{
	FAssetToolOutcome CreateWidgetBlueprint(const FCreateAssetRequest& Request)
	{
		const FString ParentName = SorvanixAssetArgs::GetTextOr(Request.Args, TEXT("parent_class"), TEXT("UserWidget"));
		UClass* Parent = ResolveClassByName(ParentName);
		// A null class and a class outside UserWidget get the same 404.
		if (Parent == nullptr || !Parent->IsChildOf(UUserWidget::StaticClass()))
		{
			return FAssetToolOutcome::Error(404, TEXT("PARENT_CLASS_NOT_FOUND"), FString::Printf(TEXT("Could not resolve '%s' as a UserWidget subclass"), *ParentName),
				{TEXT("Widget Blueprint parents must derive from UserWidget"), TEXT("Omit parent_class to use UserWidget")});
		}
		const FString RootName = SorvanixAssetArgs::GetTextOr(Request.Args, TEXT("root_widget"), TEXT("CanvasPanel"));
		UClass* RootClass = nullptr;
		// A set optional is the refusal, returned as it stands.
		if (TOptional<FAssetToolOutcome> Refusal = ResolveRootClass(RootName, RootClass))
		{
			return Refusal.GetValue();
		}

		FScopedTransaction Transaction(FText::FromString(TEXT("Sorvan: Create Widget Blueprint")));
		UWidgetBlueprintFactory* Factory = (UWidgetBlueprintFactory*)NewFactory(UWidgetBlueprintFactory::StaticClass());
		Factory->ParentClass = Parent;
		UWidgetBlueprint* Blueprint = Cast<UWidgetBlueprint>(CreateWithAssetTools(Request, UWidgetBlueprint::StaticClass(), Factory));
		if (Blueprint == nullptr)
		{
			// A failed creation leaves nothing behind: no undo step and no stray package.
			Transaction.Cancel();
			DiscardCreatedPackage(Request.PackagePath);
			return FAssetToolOutcome::Error(500, TEXT("CREATE_FAILED"), TEXT("Failed to create Widget Blueprint asset"), {TEXT("Check the output log for details")});
		}
		// The root is built only after the Blueprint exists.
		const FString Root = MakeRoot(Blueprint, RootClass);

		TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
		Data->SetStringField(TEXT("asset_path"), Request.ObjectPath());
		Data->SetStringField(TEXT("asset_type"), TEXT("WidgetBlueprint"));
		Data->SetStringField(TEXT("parent_class"), Parent->GetName());
		// Reports the root MakeRoot found or made, which may differ from the root_widget argument.
		Data->SetStringField(TEXT("root_widget"), Root);
		Data->SetStringField(TEXT("message"), FString::Printf(TEXT("Created Widget Blueprint '%s'. Use read_widget to inspect the tree, edit_widget to add widgets, and the standard graph tools for its event graph."), *Request.Name));
		return FAssetToolOutcome::Success(Data);
	}
}
