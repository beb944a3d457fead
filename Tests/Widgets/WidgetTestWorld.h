#pragma once

#include "CoreMinimal.h"
#include "SorvanTestEditorWorld.h"
#include "SorvanTestHandlers.h"
#include "SorvanTestStrings.h"

class UK2Node_VariableGet;
class UWidget;
class UWidgetBlueprint;

/** The widget tools' test world: the editor on a scratch copy of the sample content. */
namespace WidgetTest
{
	using SorvanTestHandlers::FReply;

	void EnsureWorld();
	FReply Call(FSorvanixModule::FToolHandler Handler, const FString& BodyJson);
	/** A new Widget Blueprint "/Game/WidgetTests/<Prefix>_<N>" made by create_asset with the root class ("none" for none); the undo history is emptied. */
	UWidgetBlueprint* MakeWidgetBlueprint(const TCHAR* Prefix, const TCHAR* RootWidget = TEXT("CanvasPanel"));
	/** One edit_widget request on Blueprint with the operations as a JSON array text. */
	FReply Edit(const UWidgetBlueprint* Blueprint, const FString& OperationsJson);
	/** Edit, expecting every operation to succeed. */
	FReply EditOk(const UWidgetBlueprint* Blueprint, const FString& OperationsJson);
	UWidget* FindWidget(const UWidgetBlueprint* Blueprint, const TCHAR* Name);

	TArray<TSharedPtr<FJsonObject>> Results(const FReply& Reply);
	TSharedPtr<FJsonObject> Result(const FReply& Reply, int32 Index = 0);
	FString Text(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key);
	/** The names of Panel's children in order. */
	TArray<FString> ChildNames(const UWidget* Panel);
	/** The Blueprint with its tree as text, for comparing states. */
	FString Snapshot(const UWidgetBlueprint* Blueprint);
	/** A variable-get node for the member VariableName in the Blueprint's event graph. */
	UK2Node_VariableGet* PlaceVariableGet(UWidgetBlueprint* Blueprint, const TCHAR* VariableName);

	using SorvanTestEditorWorld::GetUndoDepth;
	using SorvanTestEditorWorld::Undo;
	using SorvanTestEditorWorld::Redo;
}
