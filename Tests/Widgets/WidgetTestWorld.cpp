/*
 * Implements the widget test helpers. Every request passes through Call, which first ensures the
 * editor world and then forwards to one module instance kept for the whole process.
 * MakeWidgetBlueprint creates uniquely named assets through create_asset, and Edit wraps
 * operations in an edit_widget body. The reading helpers mostly delegate to SorvanTestHandlers.
 */
#include "WidgetTestWorld.h"

#include "Blueprint/WidgetTree.h"
#include "EdGraph/EdGraph.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "K2Node_VariableGet.h"
#include "SorvanTestContent.h"
#include "SorvanTestGraphs.h"
#include "Shell/SorvanixUtils.h"
#include "Widgets/SorvanixWidgetJson.h"
#include "UObject/ObjectText.h"
#include "WidgetBlueprint.h"

#include <gtest/gtest.h>

namespace WidgetTest
{
	// Every helper that sends a request calls this first, so individual tests need no setup of
	// their own.
	void EnsureWorld()
	{
		SorvanTestEditorWorld::StartOnce([]()
			{
				SorvanTestContent::MountScratchSampleContent(FString(SORVAN_SOURCE_DIR), "sorvan-widgets");
			});
	}

	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson)
	{
		EnsureWorld();
		// A function-local static, so one module is built on the first call and reused by every
		// later request.
		static FSorvanixModule Module;
		return SorvanTestHandlers::Call(Module, Handler, BodyJson);
	}

	UWidgetBlueprint* MakeWidgetBlueprint(const TCHAR* Prefix, const TCHAR* RootWidget)
	{
		// Numbers each new Blueprint (WBP_Props_1, WBP_Props_2, ...) so cases in the same process
		// never share a path.
		static int32 Counter = 0;
		const FString Name = FString::Printf(TEXT("%s_%d"), Prefix, ++Counter);
		const FReply Reply = Call(&FSorvanixModule::HandleCreateAsset,
			FString::Printf(TEXT(R"({"asset_type":"WidgetBlueprint","name":"%s","path":"/Game/WidgetTests","root_widget":"%s"})"), *Name, RootWidget));
		UWidgetBlueprint* Blueprint = SorvanixUtils::FindWidgetBlueprint(FString::Printf(TEXT("/Game/WidgetTests/%s"), *Name));
		// check aborts the whole run, not only the current test, if creation fails or the asset
		// cannot be found.
		check(Reply.Status == 200 && Blueprint);
		// Clears the undo history so undo depths measured by a test count only its own edits.
		GEditor->ResetTransaction(FText::GetEmpty());
		return Blueprint;
	}

	FReply Edit(const UWidgetBlueprint* Blueprint, const FString& OperationsJson)
	{
		return Call(&FSorvanixModule::HandleEditWidget,
			FString::Printf(TEXT("{\"widget\": \"%s\", \"operations\": %s}"), *Blueprint->GetPathName(), *OperationsJson));
	}

	FReply EditOk(const UWidgetBlueprint* Blueprint, const FString& OperationsJson)
	{
		const FReply Reply = Edit(Blueprint, OperationsJson);
		EXPECT_EQ(Reply.Status, 200) << TCHAR_TO_UTF8(*Reply.Body);
		// Starting at -1 makes a missing operations_failed field fail the check just like a
		// nonzero count.
		double Failed = -1;
		EXPECT_TRUE(Reply.Data() && Reply.Data()->TryGetNumberField(TEXT("operations_failed"), Failed) && Failed == 0) << TCHAR_TO_UTF8(*Reply.Body);
		return Reply;
	}

	UWidget* FindWidget(const UWidgetBlueprint* Blueprint, const TCHAR* Name)
	{
		// Returns null when the Blueprint has no widget tree; the tree tests clear it on purpose.
		return Blueprint->WidgetTree ? Blueprint->WidgetTree->FindWidget(FName(Name)) : nullptr;
	}

	TArray<TSharedPtr<FJsonObject>> Results(const FReply& Reply)
	{
		return SorvanTestHandlers::ResultRecords(Reply);
	}

	TSharedPtr<FJsonObject> Result(const FReply& Reply, int32 Index)
	{
		return SorvanTestHandlers::ResultRecord(Reply, Index);
	}

	FString Text(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		return SorvanTestHandlers::TextOf(Object, Key);
	}

	TArray<FString> ChildNames(const UWidget* Widget)
	{
		TArray<FString> Names;
		if (const UPanelWidget* Panel = Cast<UPanelWidget>(Widget))
		{
			for (const UWidget* Child : Panel->GetAllChildren())
			{
				// A null child is listed as "(null)", so the list length still matches the panel's
				// child count.
				Names.Add(Child ? Child->GetName() : FString(TEXT("(null)")));
			}
		}
		return Names;
	}

	FString Snapshot(const UWidgetBlueprint* Blueprint)
	{
		FString Out;
		const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out);
		// The snapshot is the tree JSON followed by the exported object text, so a change in
		// either part shows up in the comparison.
		FJsonSerializer::Serialize(SorvanixWidgetJson::BuildWidgetTreeJson(Blueprint).ToSharedRef(), Writer);
		ObjectText::ExportObject(Blueprint, Out);
		return Out;
	}

	UK2Node_VariableGet* PlaceVariableGet(UWidgetBlueprint* Blueprint, const TCHAR* VariableName)
	{
		// Places the node on the first event graph page at (0, 400). ReconstructNode rebuilds its
		// pins once the variable reference is set.
		UK2Node_VariableGet* Node = SorvanTestGraphs::Place<UK2Node_VariableGet>(Blueprint->UbergraphPages[0], 0, 400);
		Node->VariableReference.SetSelfMember(FName(VariableName));
		Node->ReconstructNode();
		return Node;
	}
}
