/*
 * Builds against engine editor types the way plugin code uses them and checks that they behave as
 * such code expects. Compiler messages must carry graph tokens for their nodes, the action
 * registry must be keyed by FObjectKey, function-entry metadata and extra flags must reach the
 * compiled UFunction, and interfaces must be added and removed by FTopLevelAssetPath.
 */
#include "BlueprintActionDatabase.h"
#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphToken.h"
#include "K2Node_FunctionEntry.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/CompilerResultsLog.h"
#include "Logging/TokenizedMessage.h"
#include "SorvanTestStrings.h"
#include "Templates/Casts.h"
#include "UObject/ObjectKey.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

// These cases use the engine's own API shapes, as plugin code does: they build only against them.

TEST(EngineApiShapes, CompilerMessagesAreTokenizedWithGraphTokensForTheirNodes)
{
	UBlueprint* Blueprint = NewBlueprint();
	UEdGraphNode* Cast = Spawn(Blueprint->UbergraphPages[0], TEXT("Cast To Character"));
	ASSERT_NE(Cast, nullptr);
	const FCompilerResultsLog Log = Compile(Blueprint);
	const TArray<TSharedRef<FTokenizedMessage>>& Messages = Log.Messages;
	ASSERT_GT(Messages.Num(), 0);
	const UEdGraphNode* Named = nullptr;
	for (const TSharedRef<FTokenizedMessage>& Message : Messages)
	{
		// The unlinked cast should yield only errors, so every message is checked for error
		// severity.
		EXPECT_EQ(Message->GetSeverity(), EMessageSeverity::Error);
		for (const TSharedRef<IMessageToken>& Token : Message->GetMessageTokens())
		{
			if (Token->GetType() == EMessageToken::EdGraph)
			{
				// If several EdGraph tokens appear, the last one seen is kept, and it must resolve
				// to the cast node.
				Named = ::Cast<UEdGraphNode>(StaticCastSharedRef<FEdGraphToken>(Token)->GetGraphObject());
			}
		}
	}
	EXPECT_EQ(Named, Cast);
	// The first message's text must contain the cast node's list-view title, which its graph token
	// expands to.
	EXPECT_TRUE(Messages[0]->ToText().ToString().Contains(Cast->GetNodeTitle(ENodeTitleType::ListView).ToString()));
}

TEST(EngineApiShapes, ActionRegistryIsKeyedByObjectKeys)
{
	Initialize();
	UClass* Actor = FindClass(TEXT("Actor"));
	const FBlueprintActionDatabase::FActionRegistry& Registry = FBlueprintActionDatabase::Get().GetAllActions();
	// The lookup uses the Actor class's FObjectKey rather than a raw pointer.
	const FBlueprintActionDatabase::FActionList* ActorActions = Registry.Find(FObjectKey(Actor));
	ASSERT_NE(ActorActions, nullptr);
	EXPECT_GT(ActorActions->Num(), 0);
	for (const TPair<FObjectKey, FBlueprintActionDatabase::FActionList>& Entry : Registry)
	{
		// Every key in the registry must still resolve to a live object.
		ASSERT_NE(Entry.Key.ResolveObjectPtr(), nullptr);
	}
}

TEST(EngineApiShapes, FunctionEntryMetadataAndExtraFlagsReachTheCompiledFunction)
{
	UBlueprint* Blueprint = NewBlueprint();
	UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("ComputeScore")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Graph, true, nullptr);
	UK2Node_FunctionEntry* Entry = nullptr;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		// Keeps the first function entry node found and ignores the rest of the graph's nodes.
		Entry = Entry ? Entry : ::Cast<UK2Node_FunctionEntry>(Node);
	}
	ASSERT_NE(Entry, nullptr);
	FKismetUserDeclaredFunctionMetadata& MetaData = Entry->MetaData;
	MetaData.Category = FText::FromString(TEXT("Scoring"));
	MetaData.ToolTip = FText::FromString(TEXT("Adds up the score"));
	// The flag is set on the entry node, and the compile must copy it onto the UFunction's flags.
	Entry->AddExtraFlags(FUNC_BlueprintPure);
	EXPECT_NE(Entry->GetExtraFlags() & FUNC_BlueprintPure, 0);
	Compile(Blueprint);
	const UFunction* Function = Blueprint->GeneratedClass->FindFunctionByName(FName(TEXT("ComputeScore")));
	ASSERT_NE(Function, nullptr);
	EXPECT_TRUE(Function->HasAnyFunctionFlags(FUNC_BlueprintPure));
	EXPECT_TEXT_EQ(Function->GetMetaData(TEXT("Category")), FString(TEXT("Scoring")));
	EXPECT_TEXT_EQ(Function->GetMetaData(TEXT("ToolTip")), FString(TEXT("Adds up the score")));
}

TEST(EngineApiShapes, InterfacesAreNamedByTopLevelAssetPaths)
{
	UBlueprint* Blueprint = NewBlueprint();
	const FTopLevelAssetPath Interface(TEXT("/Script/Engine.BlendableInterface"));
	// The interface is named by the path "/Script/Engine.BlendableInterface", which must resolve
	// to a class for the call to succeed.
	ASSERT_TRUE(FBlueprintEditorUtils::ImplementNewInterface(Blueprint, Interface));
	ASSERT_EQ(Blueprint->ImplementedInterfaces.Num(), 1);
	EXPECT_TEXT_EQ(Blueprint->ImplementedInterfaces[0].Interface->GetName(), FString(TEXT("BlendableInterface")));
	FBlueprintEditorUtils::RemoveInterface(Blueprint, Interface);
	EXPECT_EQ(Blueprint->ImplementedInterfaces.Num(), 0);
}
