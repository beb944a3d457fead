#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionEntry.h"
#include "UObject/UObjectGlobals.h"
#include "K2Node_VariableGet.h"
#include "K2Node_VariableSet.h"

#include <gtest/gtest.h>

/** A fresh actor Blueprint per test with helpers to spawn nodes the way the editor does. */
class FBlueprintGraphTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite();
	void SetUp() override;

	UBlueprint* MakeBlueprint(UClass* ParentClass, const TCHAR* BaseName = TEXT("BP_Test"));
	UEdGraph* EventGraph() const { return Blueprint->UbergraphPages[0]; }
	static const UEdGraphSchema_K2* Schema();
	static UClass* FindClass(const TCHAR* Path);
	static UFunction* FindFunction(const TCHAR* ClassPath, const TCHAR* Name);

	template <typename T>
	T* Spawn(UEdGraph* Graph, int32 X, int32 Y, TFunctionRef<void(T*)> Setup)
	{
		FGraphNodeCreator<T> Creator(*Graph);
		T* Node = Creator.CreateNode();
		Node->NodePosX = X;
		Node->NodePosY = Y;
		Setup(Node);
		Creator.Finalize();
		return Node;
	}
	UK2Node_CallFunction* SpawnCall(UEdGraph* Graph, const TCHAR* ClassPath, const TCHAR* Function, int32 X = 0, int32 Y = 0);
	UK2Node_Event* SpawnEvent(UEdGraph* Graph, const TCHAR* EventName, int32 X = 0, int32 Y = 0);
	UK2Node_VariableGet* SpawnGet(UEdGraph* Graph, const TCHAR* VarName, int32 X = 0, int32 Y = 0);
	UK2Node_VariableSet* SpawnSet(UEdGraph* Graph, const TCHAR* VarName, int32 X = 0, int32 Y = 0);
	static FEdGraphPinType MakeType(const FName& Category, UObject* SubObject = nullptr, const FName& SubCategory = NAME_None);

	/** The pin with that name and direction; fails the test when missing. */
	static UEdGraphPin* Pin(const UEdGraphNode* Node, const TCHAR* Name, EEdGraphPinDirection Direction = EGPD_MAX);
	static bool AreLinked(const UEdGraphPin* A, const UEdGraphPin* B);
	/** Export text with the ExportPath attributes removed (they name the graph the nodes live in). */
	static FString WithoutExportPaths(const FString& Text);

	UBlueprint* Blueprint = nullptr;
	UClass* ActorClass = nullptr;
};
