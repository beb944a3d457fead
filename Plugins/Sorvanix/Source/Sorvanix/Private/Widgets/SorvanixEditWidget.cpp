#include "Blueprint/WidgetTree.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "GraphEditing/SorvanixCompile.h"
#include "GraphEditing/SorvanixEditing.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixToolArgs.h"
#include "SorvanixWidgetEdit.h"
#include "SorvanixWidgetJson.h"
#include "SorvanixWidgetLookup.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "UObject/Package.h"
#include "WidgetBlueprint.h"

namespace
{
	using FWidgetAction = void (*)(FWidgetEditBatch&, const FJsonObject&, FJsonObject&);

	struct FWidgetActionRow
	{
		const TCHAR* Name;
		FWidgetAction Run;
	};

	/** The actions in the order they are matched (letter case ignored). */
	const FWidgetActionRow WidgetActions[] = {
		{TEXT("add_widget"), &SorvanixWidgetEdit::AddWidget},
		{TEXT("remove_widget"), &SorvanixWidgetEdit::RemoveWidget},
		{TEXT("reparent_widget"), &SorvanixWidgetEdit::ReparentWidget},
		{TEXT("set_slot_property"), &SorvanixWidgetEdit::SetSlotProperty},
		{TEXT("set_widget_property"), &SorvanixWidgetEdit::SetWidgetProperty},
		{TEXT("rename_widget"), &SorvanixWidgetEdit::RenameWidget},
		{TEXT("replace_widget"), &SorvanixWidgetEdit::ReplaceWidget},
	};

	const TCHAR* const EditWrongKindHint = TEXT("edit_widget only works on Widget Blueprints; use edit_blueprint/edit_graph for ordinary Blueprints");

	bool IsEditorOpenOn(UObject* Asset)
	{
		UAssetEditorSubsystem* Editors = GEditor ? GEditor->GetEditorSubsystem<UAssetEditorSubsystem>() : nullptr;
		return Editors && Editors->FindEditorForAsset(Asset, false) != nullptr;
	}

	TSharedPtr<FJsonObject> RunOperation(FWidgetEditBatch& Batch, const TSharedPtr<FJsonValue>& Entry, int32 Index)
	{
		TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetNumberField(TEXT("index"), Index);
		const FJsonObject* Op = SorvanixToolArgs::AsOperation(Entry);
		if (Op == nullptr)
		{
			SorvanixWidgetEdit::MarkWidgetOpFailed(*Record, Batch.Failed, TEXT("BAD_OPERATION"), SorvanixToolArgs::NotAnOperationMessage);
			return Record;
		}
		FString Action;
		Op->TryGetStringField(TEXT("action"), Action);
		Record->SetStringField(TEXT("action"), Action);
		for (const FWidgetActionRow& Row : WidgetActions)
		{
			if (Action.Equals(Row.Name, ESearchCase::IgnoreCase))
			{
				Row.Run(Batch, *Op, *Record);
				return Record;
			}
		}
		SorvanixWidgetEdit::MarkWidgetOpFailed(*Record, Batch.Failed, TEXT("UNKNOWN_ACTION"), FString::Printf(TEXT("unknown action '%s'"), *Action));
		return Record;
	}

	/** The name a succeeded operation leaves its widget under: an added one's, a renamed one's new name, else the one it names. */
	FString ChangedWidgetName(const FJsonObject& Op, const FJsonObject& Record)
	{
		FString Name;
		if (Record.TryGetStringField(TEXT("name"), Name) || Record.TryGetStringField(TEXT("new_name"), Name))
		{
			return Name;
		}
		Op.TryGetStringField(TEXT("name"), Name);
		return Name;
	}

	/**
	 * The largest tree a reply carries unasked, in bytes of its compact JSON: past it a model could not
	 * use the reply, which then holds what changed and how to read the tree.
	 */
	constexpr int64 MaxTreeReplyBytes = 64 * 1024;

	int64 CompactJsonBytes(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(Object.ToSharedRef(), Writer);
		return FTCHARToUTF8(*Text).Length();
	}

	/**
	 * What the batch changed, as the tree holds it after the batch: "changed_widgets" (each widget a
	 * succeeded operation touched and that is still there, without its descendants, first touch
	 * first), "removed_widgets" (when any) and "widget_count". A reply costs the change, not the tree.
	 */
	void AddChanges(const UWidgetBlueprint* Blueprint, const TArray<TSharedPtr<FJsonValue>>& Operations, const TArray<TSharedPtr<FJsonValue>>& Results, FJsonObject& Data)
	{
		TArray<TSharedPtr<FJsonValue>> Changed;
		TArray<FString> Removed;
		TSet<const UWidget*> Listed;
		for (int32 Index = 0; Index < Results.Num(); ++Index)
		{
			const FJsonObject* Op = SorvanixToolArgs::AsOperation(Operations[Index]);
			const FJsonObject& Record = *Results[Index]->AsObject();
			bool bSucceeded = false;
			if (Op == nullptr || !Record.TryGetBoolField(TEXT("success"), bSucceeded) || !bSucceeded)
			{
				continue;
			}
			const FString Name = ChangedWidgetName(*Op, Record);
			if (Record.GetStringField(TEXT("action")).Equals(TEXT("remove_widget"), ESearchCase::IgnoreCase))
			{
				Removed.AddUnique(Name);
				continue;
			}
			const UWidget* Widget = Name.IsEmpty() ? nullptr : Blueprint->WidgetTree->FindWidget(FName(*Name));
			if (Widget && !Listed.Contains(Widget))
			{
				Listed.Add(Widget);
				Changed.Add(MakeShared<FJsonValueObject>(SorvanixWidgetJson::WidgetChangeToJson(Widget)));
			}
		}
		int32 Count = 0;
		Blueprint->WidgetTree->ForEachWidget([&Count](UWidget*) { ++Count; });
		Data.SetArrayField(TEXT("changed_widgets"), Changed);
		if (Removed.Num() > 0)
		{
			Data.SetArrayField(TEXT("removed_widgets"), FSorvanixModule::ToJsonStrings(Removed));
		}
		Data.SetNumberField(TEXT("widget_count"), Count);
	}

	/**
	 * The tree after the batch, as read_widget gives it; when include_tree is not given and the tree is
	 * larger than a model can use, what changed instead, with the tree's size and how to read it.
	 * include_tree true always carries the tree, false never.
	 */
	void AddTreeOrChanges(const UWidgetBlueprint* Blueprint, const FJsonObject& Body, const TArray<TSharedPtr<FJsonValue>>& Operations,
		const TArray<TSharedPtr<FJsonValue>>& Results, FJsonObject& Data)
	{
		bool bIncludeTree = false;
		const bool bAsked = Body.TryGetBoolField(TEXT("include_tree"), bIncludeTree);
		if (bAsked && !bIncludeTree)
		{
			AddChanges(Blueprint, Operations, Results, Data);
			return;
		}
		const TSharedPtr<FJsonObject> Tree = SorvanixWidgetJson::BuildWidgetTreeJson(Blueprint);
		const int64 TreeBytes = bAsked ? 0 : CompactJsonBytes(Tree);
		if (bAsked || TreeBytes <= MaxTreeReplyBytes)
		{
			Data.SetObjectField(TEXT("tree"), Tree);
			return;
		}
		AddChanges(Blueprint, Operations, Results, Data);
		Data.SetNumberField(TEXT("tree_bytes"), static_cast<double>(TreeBytes));
		Data.SetStringField(TEXT("note"), FString::Printf(
			TEXT("The widget tree after this batch is %lld KB, too large to include; changed_widgets lists what the batch changed. Read the tree with read_widget, or ask edit_widget for it with \"include_tree\": true."),
			static_cast<long long>((TreeBytes + 1023) / 1024)));
	}

	/** Only the compiler's errors and warnings, in log order. */
	TArray<TSharedPtr<FJsonValue>> ErrorsAndWarnings(const TArray<TSharedPtr<FJsonValue>>& Messages)
	{
		TArray<TSharedPtr<FJsonValue>> Kept;
		for (const TSharedPtr<FJsonValue>& Message : Messages)
		{
			const FString Severity = Message->AsObject()->GetStringField(TEXT("severity"));
			if (Severity == TEXT("error") || Severity == TEXT("warning"))
			{
				Kept.Add(Message);
			}
		}
		return Kept;
	}
}

namespace SorvanixWidgetEdit
{
	void MarkWidgetOpSucceeded(FJsonObject& Record, int32& Succeeded)
	{
		Record.SetBoolField(TEXT("success"), true);
		++Succeeded;
	}

	void MarkWidgetOpFailed(FJsonObject& Record, int32& Failed, const FString& ErrorCode, const FString& Message)
	{
		Record.SetBoolField(TEXT("success"), false);
		Record.SetStringField(TEXT("error_code"), ErrorCode);
		Record.SetStringField(TEXT("message"), Message);
		++Failed;
	}
}

bool FSorvanixModule::HandleEditWidget(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FJsonObject> Body = ParseRequestBody(Request);
	if (!Body.IsValid())
	{
		SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
		return true;
	}
	FString WidgetText;
	if (!Body->TryGetStringField(TEXT("widget"), WidgetText) || WidgetText.IsEmpty())
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'widget' field is required and must be a non-empty string"), {});
		return true;
	}
	const TArray<TSharedPtr<FJsonValue>>* Operations = nullptr;
	if (!Body->TryGetArrayField(TEXT("operations"), Operations) || Operations->Num() == 0)
	{
		SendError(OnComplete, 400, TEXT("MISSING_FIELD"), TEXT("'operations' must be a non-empty array"), {});
		return true;
	}
	UWidgetBlueprint* Blueprint = SorvanixWidgetLookup::FindRequestedWidgetBlueprint(Body, OnComplete, EditWrongKindHint, true, WidgetText);
	if (Blueprint == nullptr || !SorvanixEditing::CheckEditableScope(Blueprint, OnComplete))
	{
		return true;
	}
	const bool bEditorOpen = IsEditorOpenOn(Blueprint);
	UPackage* Package = Blueprint->GetOutermost();
	const bool bPackageWasDirty = Package->IsDirty();

	SorvanixAutoSave::FDirtiedPackages Dirtied;
	SorvanixEditing::FEditTransaction Transaction(NSLOCTEXT("Sorvanix", "EditWidget", "Edit Widget"), Blueprint);
	Blueprint->Modify();
	Blueprint->WidgetTree->Modify();
	FWidgetEditBatch Batch;
	Batch.Blueprint = Blueprint;
	TArray<TSharedPtr<FJsonValue>> Results;
	// A batch that changed nothing leaves the asset as clean as it was: no mark and no save.
	bool bChanged = false;
	{
		// The whole batch is one structural change: the classes and nodes follow it once, at its end.
		FScopedBlueprintEditBatch EditBatch;
		for (int32 Index = 0; Index < Operations->Num(); ++Index)
		{
			Results.Add(MakeShared<FJsonValueObject>(RunOperation(Batch, (*Operations)[Index], Index)));
		}
		bChanged = Batch.Succeeded > 0 || Batch.bChangedAnything;
		if (Batch.bStructuralChange)
		{
			FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(Blueprint);
		}
		else if (bChanged)
		{
			FBlueprintEditorUtils::MarkBlueprintAsModified(Blueprint);
		}
	}
	const FSorvanixCompileOutcome Compiled = SorvanixCompile::CompileBlueprint(Blueprint, false);
	TSharedPtr<FJsonObject> Data = MakeShared<FJsonObject>();
	Data->SetStringField(TEXT("widget"), Blueprint->GetPathName());
	Data->SetNumberField(TEXT("operations_succeeded"), Batch.Succeeded);
	Data->SetNumberField(TEXT("operations_failed"), Batch.Failed);
	Data->SetArrayField(TEXT("results"), Results);
	Data->SetBoolField(TEXT("compiled"), Compiled.bSuccess);
	Data->SetArrayField(TEXT("compile_messages"), ErrorsAndWarnings(Compiled.Messages));
	Data->SetBoolField(TEXT("editor_open"), bEditorOpen);
	if (bChanged)
	{
		SorvanixEditing::SaveAndReport(Blueprint, Dirtied, *Data);
	}
	else
	{
		Package->SetDirtyFlag(bPackageWasDirty);
	}
	AddTreeOrChanges(Blueprint, *Body, *Operations, Results, *Data);
	SendSuccess(OnComplete, Data);
	return true;
}
