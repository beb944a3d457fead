// The T3D import tool: counts and warnings, the graph-kind check, failures that leave nothing
// behind, link repair to existing nodes inside the one undo step, placement and parking.

#include "InsertTestWorld.h"

#include "Animation/AnimBlueprint.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "EdGraphUtilities.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/Blueprint.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_FunctionEntry.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Layout/SorvanixLayout.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Reading/SorvanixT3D.h"
#include "Shell/SorvanixAutoSave.h"
#include "Shell/SorvanixUtils.h"
#include "SorvanTestBlueprintRequests.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

using namespace InsertTest;

namespace
{
	/** A print node in placeholder form; {NAME} names it and {EXEC_LINKS} fills the LinkedTo list of its exec input. */
	const TCHAR* const PrintBlock = TEXT(
		"Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"{NAME}\"\n"
		"   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\",MemberName=\"{FUNCTION}\")\n"
		"   NodeGuid=GUID_{NAME}\n"
		"   CustomProperties Pin (PinId=LINK_{NAME}_EXEC,PinName=\"execute\",PinType.PinCategory=\"exec\",LinkedTo=({EXEC_LINKS}))\n"
		"   CustomProperties Pin (PinId=LINK_{NAME}_THEN,PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")\n"
		"   CustomProperties Pin (PinId=LINK_{NAME}_STR,PinName=\"InString\",PinType.PinCategory=\"string\",DefaultValue=\"Hello\")\n"
		"End Object\n");

	FString MakePrint(const FString& Name, const FString& ExecLinks = FString(), const FString& Function = TEXT("PrintString"))
	{
		return FString(PrintBlock).Replace(TEXT("{NAME}"), *Name, ESearchCase::CaseSensitive).Replace(TEXT("{EXEC_LINKS}"), *ExecLinks, ESearchCase::CaseSensitive)
			.Replace(TEXT("{FUNCTION}"), *Function, ESearchCase::CaseSensitive);
	}

	FString MakeBlock(const TCHAR* ClassPath, const FString& Name)
	{
		return FString::Printf(TEXT("Begin Object Class=%s Name=\"%s\"\n   NodeGuid=GUID_%s\nEnd Object\n"), ClassPath, *Name, *Name);
	}

	FString JsonString(const FString& Text)
	{
		FString Escaped = Text.Replace(TEXT("\\"), TEXT("\\\\")).Replace(TEXT("\""), TEXT("\\\"")).Replace(TEXT("\n"), TEXT("\\n"));
		return TEXT("\"") + Escaped + TEXT("\"");
	}

	class FInjectT3DTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			static int32 Counter = 0;
			Blueprint = MakeActorBlueprint(FString::Printf(TEXT("BP_Inject%d"), Counter++));
			Graph = EventGraph(Blueprint);
			Event = Spawn(Graph, TEXT("Event BeginPlay"), 0, 0);
			Print = Spawn(Graph, TEXT("Print String"), 400, 0);
			AutoSave(Blueprint);
		}

		FReply Inject(const FString& T3D, const FString& Target = FString(), const FString& Extra = FString())
		{
			return Call(Module, &FSorvanixModule::HandleInjectT3D, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"t3d\": %s%s}"),
				Target.IsEmpty() ? *Blueprint->GetPathName() : *Target, *JsonString(T3D), *Extra));
		}

		/** The warnings as one text, one a line, for a part of one of them to be looked for. */
		static FString AllWarnings(const FReply& Reply)
		{
			return FString::Join(Warnings(Reply), TEXT("\n"));
		}

		static TArray<FString> Warnings(const FReply& Reply)
		{
			TArray<FString> Texts;
			const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
			if (Reply.Data() && Reply.Data()->TryGetArrayField(TEXT("import_warnings"), Values))
			{
				for (const TSharedPtr<FJsonValue>& Value : *Values)
				{
					Texts.Add(Value->AsString());
				}
			}
			return Texts;
		}

		FSorvanixModule Module;
		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		UEdGraphNode* Event = nullptr;
		UEdGraphNode* Print = nullptr;
	};
}

TEST_F(FInjectT3DTest, CountsWhatArrivedAndNamesWhatDidNot)
{
	const FString T3D = MakePrint(TEXT("K2Node_CallFunction_NEW")) + MakeBlock(TEXT("/Script/BlueprintGraph.K2Node_IfThenElse"), TEXT("K2Node_IfThenElse_NEW")) +
		MakeBlock(TEXT("/Script/BlueprintGraph.K2Node_NoSuchClass"), TEXT("K2Node_Bogus"));
	const FReply Reply = Inject(T3D);
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	const TSharedPtr<FJsonObject> Data = Reply.Data();
	EXPECT_EQ(Data->GetIntegerField(TEXT("nodes_requested")), 3);
	EXPECT_EQ(Data->GetIntegerField(TEXT("nodes_imported")), 2);
	EXPECT_EQ(Data->GetIntegerField(TEXT("nodes_rejected")), 1);
	EXPECT_TRUE(Data->GetBoolField(TEXT("compile_success")));
	const TArray<FString> Texts = Warnings(Reply);
	ASSERT_EQ(Texts.Num(), 1);
	// The class the node names does not exist here: the warning says so instead of guessing at function paths.
	EXPECT_TEXT_EQ(Texts[0], TEXT("WARNING: 1 of 3 nodes failed to import (silently rejected by UE). Missing: K2Node_Bogus. Node class not found in this editor: K2Node_Bogus (/Script/BlueprintGraph.K2Node_NoSuchClass)"));
	EXPECT_EQ(Data->GetArrayField(TEXT("imported_nodes")).Num(), 2);
	const FString Readback = Data->GetStringField(TEXT("readback_t3d"));
	EXPECT_TRUE(Readback.Contains(TEXT("K2Node_CallFunction_NEW")));
	EXPECT_FALSE(Readback.Contains(TEXT("LINK_")));
	// The read-back is the stripped export of the imported nodes, in the order the reply lists them.
	TSet<UObject*> Arrived;
	for (const TSharedPtr<FJsonValue>& Entry : Data->GetArrayField(TEXT("imported_nodes")))
	{
		Arrived.Add(FindNode(Graph, Entry->AsObject()->GetStringField(TEXT("name"))));
	}
	FString Export;
	FEdGraphUtilities::ExportNodesToText(Arrived, Export);
	EXPECT_TEXT_EQ(Readback, SorvanixT3D::StripT3D(Export));
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
}

// The reply names every pasted node with the GUID the paste gave it; the pins and the read-back
// text are those of the first page of them, and a bigger paste's read-back says how many more it
// leaves out, so that a paste of thousands does not echo its whole text.
TEST_F(FInjectT3DTest, TheReplyNamesEveryPastedNodeAndReadsBackAPageOfThem)
{
	for (const int32 Count : {3, 50, 63})
	{
		SCOPED_TRACE(Count);
		FString T3D;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			T3D += FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_Knot Name=\"K2Node_Knot_P%d\"\n   NodePosX=%d\n")
				TEXT("   CustomProperties Pin (PinId=LINK_P%d_IN,PinName=\"InputPin\",PinType.PinCategory=\"exec\")\n")
				TEXT("   CustomProperties Pin (PinId=LINK_P%d_OUT,PinName=\"OutputPin\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")\nEnd Object\n"),
				Index, Index * 32, Index, Index);
		}
		const FReply Reply = Inject(T3D);
		ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body.Left(400));
		const TArray<TSharedPtr<FJsonValue>> Entries = Reply.Data()->GetArrayField(TEXT("imported_nodes"));
		ASSERT_EQ(Entries.Num(), Count);
		TArray<UEdGraphNode*> ReadBack;
		TSet<FString> Guids;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const TSharedPtr<FJsonObject> Entry = Entries[Index]->AsObject();
			UEdGraphNode* Node = FindNode(Graph, Entry->GetStringField(TEXT("name")));
			ASSERT_NE(Node, nullptr) << ToStd(Entry->GetStringField(TEXT("name")));
			EXPECT_TEXT_EQ(Entry->GetStringField(TEXT("class")), TEXT("K2Node_Knot"));
			EXPECT_TEXT_EQ(Entry->GetStringField(TEXT("guid")), Node->NodeGuid.ToString(EGuidFormats::Digits));
			Guids.Add(Entry->GetStringField(TEXT("guid")));
			const bool bPage = Index < 50;
			EXPECT_EQ(Entry->HasField(TEXT("pins")), bPage) << Index;
			if (bPage)
			{
				EXPECT_EQ(Entry->GetArrayField(TEXT("pins")).Num(), Node->Pins.Num());
				ReadBack.Add(Node);
			}
		}
		EXPECT_EQ(Guids.Num(), Count) << "each pasted node has a GUID of its own";
		TSet<UObject*> PageNodes;
		for (UEdGraphNode* Node : ReadBack)
		{
			PageNodes.Add(Node);
		}
		FString Export;
		FEdGraphUtilities::ExportNodesToText(PageNodes, Export);
		const FString Marker = Count > 50 ? FString::Printf(TEXT("\n[truncated: %d more nodes]\n"), Count - 50) : FString();
		EXPECT_TEXT_EQ(Reply.Data()->GetStringField(TEXT("readback_t3d")), SorvanixT3D::StripT3D(Export) + Marker);
	}
}

// A pasted event adds a function to the class: a call of it already in the graph takes its
// parameters at once, as a node added after the event would.
TEST_F(FInjectT3DTest, AnExistingCallOfAPastedEventTakesItsParameters)
{
	const FReply Call = Inject(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"K2Node_CallFunction_Early\"\n")
		TEXT("   FunctionReference=(MemberName=\"StepLater\",bSelfContext=True)\nEnd Object\n"));
	ASSERT_EQ(Call.Status, 200) << ToStd(Call.Body);
	const UEdGraphNode* Early = FindNode(Graph, TEXT("K2Node_CallFunction_Early"));
	ASSERT_NE(Early, nullptr);
	ASSERT_EQ(Early->FindPin(TEXT("Amount")), nullptr);

	const FReply Event = Inject(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CustomEvent Name=\"K2Node_CustomEvent_Later\"\n")
		TEXT("   CustomFunctionName=\"StepLater\"\n")
		TEXT("   CustomProperties UserDefinedPin (PinName=\"Amount\",PinType=(PinCategory=\"int\"),DesiredPinDirection=EGPD_Output)\nEnd Object\n"));
	ASSERT_EQ(Event.Status, 200) << ToStd(Event.Body);
	const UEdGraphPin* Amount = Early->FindPin(TEXT("Amount"));
	ASSERT_NE(Amount, nullptr) << ToStd(Event.Body);
	EXPECT_EQ(Amount->Direction, EGPD_Input);
	EXPECT_TEXT_EQ(Amount->PinType.PinCategory.ToString(), TEXT("int"));
	EXPECT_TRUE(Event.Data()->GetBoolField(TEXT("compile_success"))) << ToStd(Event.Body);
}

TEST_F(FInjectT3DTest, WarnsOfUnresolvedFunctionsAndPoseNodesInAnEventGraph)
{
	const FString T3D = MakePrint(TEXT("K2Node_CallFunction_Lost"), FString(), TEXT("NoSuchFunction")) +
		MakeBlock(TEXT("/Script/AnimGraph.AnimGraphNode_TwoWayBlend"), TEXT("AnimGraphNode_TwoWayBlend_NEW"));
	const FReply Reply = Inject(T3D);
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("nodes_rejected")), 1);
	const TArray<FString> Texts = Warnings(Reply);
	ASSERT_EQ(Texts.Num(), 2) << ToStd(FString::Join(Texts, TEXT("\n")));
	EXPECT_TEXT_EQ(Texts[0], TEXT("WARNING: 1 of 2 nodes failed to import (silently rejected by UE). Missing: AnimGraphNode_TwoWayBlend_NEW. Schema rejection: AnimGraphNode_TwoWayBlend_NEW (AnimGraphNode_TwoWayBlend is an animation node, not legal in a K2 graph). Animation nodes only belong in an Animation Blueprint's anim graph."));
	EXPECT_TEXT_EQ(Texts[1], TEXT("WARNING: Node 'K2Node_CallFunction_Lost' has unresolved function 'NoSuchFunction'. This will cause compilation errors."));
	EXPECT_EQ(FindNode(Graph, TEXT("AnimGraphNode_TwoWayBlend_NEW")), nullptr);
}

TEST_F(FInjectT3DTest, ExecNodesAreTakenOutOfAnAnimationGraph)
{
	UAnimBlueprint* Anim = MakeAnimBlueprint(TEXT("ABP_Rejects"), nullptr);
	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Anim);
	const FString NotBlock = TEXT(
		"Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"K2Node_CallFunction_Pure\"\n"
		"   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetMathLibrary'\",MemberName=\"Not_PreBool\")\n"
		"   NodeGuid=GUID_PURE\n"
		"   CustomProperties Pin (PinId=LINK_PURE_A,PinName=\"A\",PinType.PinCategory=\"bool\")\n"
		"   CustomProperties Pin (PinId=LINK_PURE_RET,PinName=\"ReturnValue\",Direction=\"EGPD_Output\",PinType.PinCategory=\"bool\")\n"
		"End Object\n");
	const FReply Reply = Inject(MakePrint(TEXT("K2Node_CallFunction_Exec")) + NotBlock, Anim->GetPathName());
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("nodes_imported")), 1);
	EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("nodes_rejected")), 1);
	const TArray<FString> Texts = Warnings(Reply);
	ASSERT_GE(Texts.Num(), 1);
	EXPECT_TEXT_EQ(Texts[0], TEXT("WARNING: 1 node(s) were rejected by the target graph's schema and NOT added: K2Node_CallFunction_Exec (K2Node_CallFunction). In an animation graph, impure (exec) nodes are not legal \u2014 pure data nodes (getters, pure functions, struct breaks) are."));
	EXPECT_EQ(FindNode(AnimGraph, TEXT("K2Node_CallFunction_Exec")), nullptr);
	EXPECT_NE(FindNode(AnimGraph, TEXT("K2Node_CallFunction_Pure")), nullptr);
}

// An event alone is turned away by an animation graph as every exec node is, whether the graph's
// check or the paste itself (the Blueprint already has that event) refused it.
TEST_F(FInjectT3DTest, AnEventAloneInAnAnimationGraphIsASchemaMismatch)
{
	UAnimBlueprint* Anim = MakeAnimBlueprint(TEXT("ABP_EventAlone"), nullptr);
	const FString Event = TEXT(
		"Begin Object Class=/Script/BlueprintGraph.K2Node_Event Name=\"K2Node_Event_Update\"\n"
		"   EventReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.AnimInstance'\",MemberName=\"BlueprintUpdateAnimation\")\n"
		"   bOverrideFunction=True\n"
		"   NodeGuid=GUID_UPDATE\n"
		"End Object\n");
	const struct
	{
		const char* Name;
		FString Graph;
	} Steps[] = {{"first into the animation graph", FString()}, {"once the event graph has it", TEXT("EventGraph")}, {"then into the animation graph again", FString()}};
	for (const auto& Step : Steps)
	{
		SCOPED_TRACE(Step.Name);
		const FReply Reply = Inject(Event, Anim->GetPathName(), Step.Graph.IsEmpty() ? FString() : FString::Printf(TEXT(", \"graph\": \"%s\""), *Step.Graph));
		if (!Step.Graph.IsEmpty())
		{
			ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
			continue;
		}
		EXPECT_EQ(Reply.Status, 400) << ToStd(Reply.Body);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("SCHEMA_MISMATCH"));
		EXPECT_TEXT_CONTAINS(Reply.ErrorMessage(), TEXT("K2Node_Event_Update (K2Node_Event)"));
	}
}

TEST_F(FInjectT3DTest, FailedImportsLeaveNoTrace)
{
	UAnimBlueprint* Anim = MakeAnimBlueprint(TEXT("ABP_Inject"), nullptr);
	AutoSave(Anim);
	UEdGraph* AnimGraph = SorvanixUtils::FindAnimGraph(Anim);
	struct FCase
	{
		const char* Name;
		UBlueprint* Target;
		UEdGraph* Graph;
		FString T3D;
		const TCHAR* Code;
		const TCHAR* Message;
	};
	const FCase Cases[] = {
		{"SchemaMismatch", Anim, AnimGraph, MakePrint(TEXT("K2Node_CallFunction_Exec")), TEXT("SCHEMA_MISMATCH"),
			TEXT("Node(s) rejected by the target graph's schema and not added: K2Node_CallFunction_Exec (K2Node_CallFunction).")},
		{"ImportFailed", Blueprint, Graph, MakeBlock(TEXT("/Script/BlueprintGraph.K2Node_NoSuchClass"), TEXT("K2Node_Bogus")), TEXT("IMPORT_FAILED"),
			TEXT("ImportNodesFromText produced no nodes from 1 Begin Object block(s). Requested nodes: K2Node_Bogus. Node class not found in this editor: K2Node_Bogus (/Script/BlueprintGraph.K2Node_NoSuchClass)")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const int32 Depth = UndoDepth();
		const int32 Nodes = Case.Graph->Nodes.Num();
		const FReply Reply = Inject(Case.T3D, Case.Target->GetPathName());
		EXPECT_EQ(Reply.Status, 400);
		EXPECT_TEXT_EQ(Reply.ErrorCode(), Case.Code);
		EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Message);
		EXPECT_EQ(Case.Graph->Nodes.Num(), Nodes);
		EXPECT_EQ(UndoDepth(), Depth);
		EXPECT_FALSE(Case.Target->GetOutermost()->IsDirty());
	}
}

TEST_F(FInjectT3DTest, RequestFailures)
{
	const FReply NoText = Call(Module, &FSorvanixModule::HandleInjectT3D, TEXT("{\"blueprint\": \"BP_NoSuchThing\", \"t3d\": \"\"}"));
	EXPECT_TEXT_EQ(NoText.ErrorCode(), TEXT("MISSING_FIELD"));
	EXPECT_TEXT_EQ(NoText.ErrorMessage(), TEXT("'t3d' field is required and must be non-empty"));

	const FReply Invalid = Inject(TEXT("CustomProperties Pin (PinId=notaguid,PinName=\"x\")"));
	EXPECT_TEXT_EQ(Invalid.ErrorCode(), TEXT("INVALID_T3D"));
	EXPECT_EQ(Invalid.Status, 400);

	UBlueprint* Engine = MakeActorBlueprint(TEXT("BP_EngineInject"), TEXT("/Engine/InsertTests/"));
	const FReply Scope = Inject(MakePrint(TEXT("K2Node_CallFunction_NEW")), Engine->GetPathName());
	EXPECT_EQ(Scope.Status, 403);
	EXPECT_TEXT_EQ(Scope.ErrorCode(), TEXT("OUT_OF_SCOPE"));
	EXPECT_EQ(EventGraph(Engine)->Nodes.Num(), 0);
}

// A paste links only among its own nodes: a link the text names to a node of the graph is left out
// and named, the existing node keeps its pins as they were, and one undo takes the import back.
TEST_F(FInjectT3DTest, ALinkToAnExistingNodeIsLeftOutAndNamed)
{
	const FString ThenId = Event->FindPin(TEXT("then"))->PinId.ToString(EGuidFormats::Digits);
	const FString T3D = MakePrint(TEXT("K2Node_CallFunction_NEW"), FString::Printf(TEXT("%s %s,"), *Event->GetName(), *ThenId));
	const int32 Nodes = Graph->Nodes.Num();
	const FReply Reply = Inject(T3D);
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	UEdGraphNode* New = FindNode(Graph, TEXT("K2Node_CallFunction_NEW"));
	ASSERT_NE(New, nullptr);
	EXPECT_TRUE(Event->FindPin(TEXT("then"))->LinkedTo.IsEmpty());
	EXPECT_TRUE(New->FindPin(TEXT("execute"))->LinkedTo.IsEmpty());
	EXPECT_TEXT_CONTAINS(AllWarnings(Reply), FString::Printf(TEXT("Link K2Node_CallFunction_NEW.execute -> %s was left out: a paste links only among its own nodes and %s is not in it; wire to existing nodes with edit_blueprint"),
		*Event->GetName(), *Event->GetName()));
	EXPECT_TRUE(LinksAreWhole(Graph));

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Graph->Nodes.Num(), Nodes);
	EXPECT_EQ(FindNode(Graph, TEXT("K2Node_CallFunction_NEW")), nullptr);
	EXPECT_TRUE(LinksAreWhole(Graph));
}

// A link of the text to a pin of the Blueprint, in this graph or another, is left out and named; one
// to a PinId no pin of the Blueprint has is refused with the text, whatever form the id is written in.
TEST_F(FInjectT3DTest, LinksOutOfThePasteAreLeftOutWhenThePinExistsAndRefusedWhenItDoesNot)
{
	UEdGraph* Other = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Other")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Other, true, nullptr);
	UEdGraphNode* Entry = Other->Nodes[0];
	const UEdGraphPin* EntryThen = Entry->FindPin(TEXT("then"));
	ASSERT_NE(EntryThen, nullptr);
	const FGuid PrintThen = Print->FindPin(TEXT("then"))->PinId;
	const struct
	{
		const char* Name;
		FString Target;
		FString PinId;
		bool bAccepted;
	} Cases[] = {
		{"a pin of this graph", Print->GetName(), PrintThen.ToString(EGuidFormats::Digits), true},
		{"the same, written with hyphens and in lower case", Print->GetName(), PrintThen.ToString(EGuidFormats::DigitsWithHyphens).ToLower(), true},
		{"a pin of another graph of the Blueprint", Entry->GetName(), EntryThen->PinId.ToString(EGuidFormats::Digits), true},
		{"a pin of the graph, the link naming another node", Event->GetName(), PrintThen.ToString(EGuidFormats::Digits), true},
		{"a PinId no pin has", Print->GetName(), TEXT("0123456789ABCDEF0123456789ABCDEF"), false},
	};
	for (const auto& Case : Cases)
	{
		const FString Name = FString::Printf(TEXT("K2Node_CallFunction_Out%d"), int32(&Case - Cases));
		const int32 Nodes = Graph->Nodes.Num();
		const FReply Reply = Inject(MakePrint(Name, FString::Printf(TEXT("%s %s,"), *Case.Target, *Case.PinId)));
		if (!Case.bAccepted)
		{
			EXPECT_EQ(Reply.Status, 400) << Case.Name;
			EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("INVALID_T3D"));
			EXPECT_EQ(Graph->Nodes.Num(), Nodes) << Case.Name;
			continue;
		}
		ASSERT_EQ(Reply.Status, 200) << Case.Name << ": " << ToStd(Reply.Body);
		EXPECT_TEXT_CONTAINS(AllWarnings(Reply), FString::Printf(TEXT("Link %s.execute -> %s was left out"), *Name, *Case.Target));
		EXPECT_TRUE(FindNode(Graph, Name)->FindPin(TEXT("execute"))->LinkedTo.IsEmpty()) << Case.Name;
		EXPECT_TRUE(Print->FindPin(TEXT("then"))->LinkedTo.IsEmpty()) << Case.Name;
		EXPECT_TRUE(EntryThen->LinkedTo.IsEmpty()) << Case.Name;
	}
}

// As the editor's paste does, every imported node ends with a GUID and PinIds no other node of the
// graph has, and the links the text makes among its own nodes stand.
TEST_F(FInjectT3DTest, ImportedNodesGetAnIdentityOfTheirOwn)
{
	const TCHAR* const BranchClass = TEXT("/Script/BlueprintGraph.K2Node_IfThenElse");
	const FString PrintGuid = Print->NodeGuid.ToString(EGuidFormats::Digits);
	const struct
	{
		const char* Name;
		FString T3D;
		TArray<FString> Nodes;
		/** The first node's "then" links to the second's "execute" in the text. */
		bool bLinkedInText;
	} Cases[] = {
		{"no NodeGuid in either block",
			FString::Printf(TEXT("Begin Object Class=%s Name=\"K2Node_IfThenElse_A\"\nEnd Object\nBegin Object Class=%s Name=\"K2Node_IfThenElse_B\"\nEnd Object\n"), BranchClass, BranchClass),
			{TEXT("K2Node_IfThenElse_A"), TEXT("K2Node_IfThenElse_B")}, false},
		{"the GUID of a node in the graph, shared by both blocks, which link to each other",
			FString::Printf(TEXT("Begin Object Class=%s Name=\"K2Node_IfThenElse_C\"\n   NodeGuid=%s\n")
				TEXT("   CustomProperties Pin (PinId=LINK_C_THEN,PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\",LinkedTo=(K2Node_IfThenElse_D LINK_D_EXEC,))\nEnd Object\n")
				TEXT("Begin Object Class=%s Name=\"K2Node_IfThenElse_D\"\n   NodeGuid=%s\n")
				TEXT("   CustomProperties Pin (PinId=LINK_D_EXEC,PinName=\"execute\",PinType.PinCategory=\"exec\",LinkedTo=(K2Node_IfThenElse_C LINK_C_THEN,))\nEnd Object\n"),
				BranchClass, *PrintGuid, BranchClass, *PrintGuid),
			{TEXT("K2Node_IfThenElse_C"), TEXT("K2Node_IfThenElse_D")}, true},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FReply Reply = Inject(Case.T3D);
		ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
		TSet<FGuid> NodeGuids;
		TSet<FGuid> PinIds;
		int32 PinCount = 0;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			EXPECT_TRUE(Node->NodeGuid.IsValid()) << ToStd(Node->GetName());
			NodeGuids.Add(Node->NodeGuid);
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				PinIds.Add(Pin->PinId);
				++PinCount;
			}
		}
		EXPECT_EQ(NodeGuids.Num(), Graph->Nodes.Num()) << "no two nodes share a GUID";
		EXPECT_EQ(PinIds.Num(), PinCount) << "no two pins share a PinId";
		EXPECT_TEXT_EQ(Print->NodeGuid.ToString(EGuidFormats::Digits), PrintGuid) << "the node already in the graph keeps its GUID";
		UEdGraphNode* First = FindNode(Graph, Case.Nodes[0]);
		UEdGraphNode* Second = FindNode(Graph, Case.Nodes[1]);
		ASSERT_NE(First, nullptr);
		ASSERT_NE(Second, nullptr);
		EXPECT_EQ(First->FindPin(TEXT("then"))->LinkedTo.Contains(Second->FindPin(TEXT("execute"))), Case.bLinkedInText);
		EXPECT_TRUE(LinksAreWhole(Graph));
	}
}

// A node exported and written back into its own graph is a second node with identities of its own;
// the original keeps its links, whatever the copy's text says about them.
TEST_F(FInjectT3DTest, ACopyWrittenBackBesideItsOriginalIsANewNodeAndLeavesTheOriginalWired)
{
	ASSERT_TRUE(Graph->GetSchema()->TryCreateConnection(Event->FindPin(TEXT("then")), Print->FindPin(TEXT("execute"))));
	TSet<UObject*> Original;
	Original.Add(Print);
	FString Text;
	FEdGraphUtilities::ExportNodesToText(Original, Text);
	const int32 Nodes = Graph->Nodes.Num();

	const FReply Reply = Inject(Text);
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	ASSERT_EQ(Graph->Nodes.Num(), Nodes + 1);
	UEdGraphNode* Copy = Graph->Nodes.Last();
	EXPECT_NE(Copy->NodeGuid, Print->NodeGuid);
	for (const UEdGraphPin* Pin : Copy->Pins)
	{
		EXPECT_FALSE(Print->Pins.ContainsByPredicate([Pin](const UEdGraphPin* Other) { return Other->PinId == Pin->PinId; })) << ToStd(Pin->PinName.ToString());
	}
	const UEdGraphPin* Then = Event->FindPin(TEXT("then"));
	ASSERT_EQ(Then->LinkedTo.Num(), 1);
	EXPECT_EQ(Then->LinkedTo[0], Print->FindPin(TEXT("execute")));
	EXPECT_TRUE(Copy->FindPin(TEXT("execute"))->LinkedTo.IsEmpty());
	EXPECT_TEXT_CONTAINS(AllWarnings(Reply), FString::Printf(TEXT("Link %s.execute -> %s was left out"), *Copy->GetName(), *Event->GetName()));
	EXPECT_TRUE(LinksAreWhole(Graph));
}

TEST_F(FInjectT3DTest, UnlinkedImportIsParkedRightOfEverything)
{
	Module.ArmDiffSessionForRun(FString(), Blueprint->GetPathName());
	// What follows is the run's own tool calls.
	const FSorvanixModule::FRunToolCallScope RunCall(Module, Module.CurrentSessionId);
	// The agent's call: in-process, with the body its tool mapping builds (the bare name here).
	const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("blueprint"), Blueprint->GetName());
	Body->SetStringField(TEXT("graph"), TEXT(""));
	Body->SetStringField(TEXT("t3d"), MakePrint(TEXT("K2Node_CallFunction_Parked")));
	const FString Result = Module.ExecuteHandlerDirect(&FSorvanixModule::HandleInjectT3D, Body);
	ASSERT_FALSE(FSorvanixModule::IsToolResultError(Result)) << ToStd(Result);
	const UEdGraphNode* New = FindNode(Graph, TEXT("K2Node_CallFunction_Parked"));
	ASSERT_NE(New, nullptr);
	EXPECT_GT(New->NodePosX, Print->NodePosX);
	EXPECT_EQ(New->NodePosY, Event->NodePosY);
	const FIntPoint* Parked = Module.GetActiveSession()->ParkedNodes.Find(New->NodeGuid);
	ASSERT_NE(Parked, nullptr);
	EXPECT_EQ(*Parked, FIntPoint(New->NodePosX, New->NodePosY));
	EXPECT_FALSE(Module.GetActiveSession()->ParkedNodes.Contains(Print->NodeGuid));
}

// A pure function runs wherever its value is read: the import keeps the rule insert_node keeps and
// turns its exec nodes away before anything is saved, while pure nodes go in.
TEST_F(FInjectT3DTest, ExecNodesAreRefusedByAPureFunction)
{
	UEdGraph* Compute = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Compute")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Compute, true, nullptr);
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	Schema->AddExtraFunctionFlags(Compute, FUNC_BlueprintPure);
	AutoSave(Blueprint);
	const int32 NodesBefore = Compute->Nodes.Num();

	const FReply Refused = Inject(MakePrint(TEXT("K2Node_CallFunction_InPure")), FString(), TEXT(", \"graph\": \"Compute\""));
	EXPECT_EQ(Refused.Status, 400) << ToStd(Refused.Body);
	EXPECT_TEXT_EQ(Refused.ErrorCode(), TEXT("SCHEMA_MISMATCH"));
	EXPECT_TEXT_CONTAINS(Refused.ErrorMessage(), TEXT("K2Node_CallFunction_InPure (K2Node_CallFunction)"));
	EXPECT_EQ(Compute->Nodes.Num(), NodesBefore);
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());

	const FString NotBlock = TEXT(
		"Begin Object Class=/Script/BlueprintGraph.K2Node_CallFunction Name=\"K2Node_CallFunction_Not\"\n"
		"   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetMathLibrary'\",MemberName=\"Not_PreBool\")\n"
		"End Object\n");
	const FReply Mixed = Inject(MakePrint(TEXT("K2Node_CallFunction_Exec")) + NotBlock, FString(), TEXT(", \"graph\": \"Compute\""));
	ASSERT_EQ(Mixed.Status, 200) << ToStd(Mixed.Body);
	EXPECT_EQ(Mixed.Data()->GetIntegerField(TEXT("nodes_imported")), 1);
	EXPECT_NE(FindNode(Compute, TEXT("K2Node_CallFunction_Not")), nullptr);
	EXPECT_EQ(FindNode(Compute, TEXT("K2Node_CallFunction_Exec")), nullptr);
	ASSERT_GE(Warnings(Mixed).Num(), 1);
	EXPECT_TEXT_CONTAINS(Warnings(Mixed)[0], TEXT("This is a pure function"));
}

// NodeGuids and PinIds are the Blueprint's: a node copied from another graph of it is renewed, as
// one copied within its own graph is, so no two nodes of the Blueprint share an identity.
TEST_F(FInjectT3DTest, IdentitiesAreUniqueAcrossTheBlueprint)
{
	UEdGraph* Other = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Other")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Other, true, nullptr);
	TSet<UObject*> One;
	One.Add(Print);
	FString Copy;
	FEdGraphUtilities::ExportNodesToText(One, Copy);
	const FReply Reply = Inject(Copy, FString(), TEXT(", \"graph\": \"Other\""));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);

	TArray<UEdGraph*> Graphs;
	Blueprint->GetAllGraphs(Graphs);
	TSet<FGuid> NodeGuids;
	TSet<FGuid> PinIds;
	int32 Nodes = 0;
	int32 Pins = 0;
	for (const UEdGraph* Each : Graphs)
	{
		for (const UEdGraphNode* Node : Each->Nodes)
		{
			NodeGuids.Add(Node->NodeGuid);
			++Nodes;
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				PinIds.Add(Pin->PinId);
				++Pins;
			}
		}
	}
	EXPECT_EQ(NodeGuids.Num(), Nodes);
	EXPECT_EQ(PinIds.Num(), Pins);
}

// The count is of the nodes a paste brings: objects nested in a node (a collapsed graph and its
// nodes, a state machine's states) arrive with it and are no failed nodes.
TEST_F(FInjectT3DTest, CountsTopLevelNodesOnly)
{
	const FString Collapsed = TEXT(
		"Begin Object Class=/Script/BlueprintGraph.K2Node_Composite Name=\"K2Node_Composite_Nest\"\n"
		"   Begin Object Class=/Script/Engine.EdGraph Name=\"Nested\"\n"
		"      Begin Object Class=/Script/BlueprintGraph.K2Node_IfThenElse Name=\"K2Node_IfThenElse_Inner\"\n"
		"      End Object\n"
		"   End Object\n"
		"End Object\n");
	const FReply Reply = Inject(Collapsed + MakeBlock(TEXT("/Script/BlueprintGraph.K2Node_IfThenElse"), TEXT("K2Node_IfThenElse_Top")));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("nodes_requested")), 2);
	EXPECT_EQ(Reply.Data()->GetIntegerField(TEXT("nodes_imported")), 2);
	EXPECT_FALSE(Reply.Data()->HasField(TEXT("nodes_rejected")));
	EXPECT_TRUE(Warnings(Reply).IsEmpty()) << ToStd(Reply.Body);
}

// A function's entry and result pasted into a graph that has its own are left out, and the warning
// names them and says why.
TEST_F(FInjectT3DTest, ASecondEntryOrResultIsLeftOutAndNamed)
{
	FString Paste;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Paste, *FPaths::Combine(FString(SORVAN_SOURCE_DIR), TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/FunctionBodyWithEntryAndResult.t3d"))));
	UEdGraph* Greeting = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("ShowGreeting")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Greeting, true, nullptr);
	const FReply First = Inject(Paste, FString(), TEXT(", \"graph\": \"ShowGreeting\""));
	ASSERT_EQ(First.Status, 200) << ToStd(First.Body);
	EXPECT_EQ(First.Data()->GetIntegerField(TEXT("nodes_requested")), 3);
	EXPECT_EQ(First.Data()->GetIntegerField(TEXT("nodes_imported")), 2);
	ASSERT_EQ(Warnings(First).Num(), 2) << ToStd(First.Body);
	EXPECT_TEXT_CONTAINS(Warnings(First)[0], TEXT("Missing: K2Node_FunctionEntry_0. Schema rejection: K2Node_FunctionEntry_0 (K2Node_FunctionEntry: 'ShowGreeting' holds one at most"));
	// Its links went with it.
	EXPECT_TEXT_EQ(Warnings(First)[1], TEXT("Link K2Node_CallFunction_0.execute -> K2Node_FunctionEntry_0 was left out with K2Node_FunctionEntry_0, which was not added"));
	EXPECT_TRUE(First.Data()->GetBoolField(TEXT("compile_success"))) << ToStd(First.Body);

	const FReply Second = Inject(Paste, FString(), TEXT(", \"graph\": \"ShowGreeting\""));
	ASSERT_EQ(Second.Status, 200) << ToStd(Second.Body);
	EXPECT_EQ(Second.Data()->GetIntegerField(TEXT("nodes_imported")), 1);
	ASSERT_EQ(Warnings(Second).Num(), 3) << ToStd(Second.Body);
	EXPECT_TEXT_CONTAINS(Warnings(Second)[0], TEXT("K2Node_FunctionResult_0 (K2Node_FunctionResult: 'ShowGreeting' holds one at most"));
	EXPECT_TEXT_CONTAINS(Warnings(Second)[2], TEXT(".then -> K2Node_FunctionResult_0 was left out with K2Node_FunctionResult_0, which was not added"));
	EXPECT_TRUE(Second.Data()->GetBoolField(TEXT("compile_success"))) << ToStd(Second.Body);
}

namespace
{
	FString LoadEnginePaste(const TCHAR* Name)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *FPaths::Combine(FString(SORVAN_SOURCE_DIR), TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes"), Name));
		return Text;
	}

	/** Every link of the graph as "Node.Pin -> Node.Pin", by pin identity: what a later paste must leave as it is. */
	TArray<TPair<const UEdGraphPin*, const UEdGraphPin*>> LinksOf(const UEdGraph* Graph)
	{
		TArray<TPair<const UEdGraphPin*, const UEdGraphPin*>> Links;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				for (const UEdGraphPin* Other : Pin->LinkedTo)
				{
					Links.Add({Pin, Other});
				}
			}
		}
		return Links;
	}
}

// An agent that retries a paste of the engine's own clipboard text gets two independent copies: the
// second event is left out (the Blueprint has it) and named, its links go with it, and the first
// copy's wires stay exactly as they were.
TEST_F(FInjectT3DTest, ARepeatedPasteLeavesTheFirstCopyWired)
{
	FBlueprintEditorUtils::RemoveNode(Blueprint, Event, true);
	const FString Paste = LoadEnginePaste(TEXT("AsyncActionAndEnumNames.t3d"));
	ASSERT_FALSE(Paste.IsEmpty());
	const FReply First = Inject(Paste);
	ASSERT_EQ(First.Status, 200) << ToStd(First.Body);
	EXPECT_EQ(First.Data()->GetIntegerField(TEXT("nodes_imported")), 5);
	EXPECT_TRUE(Warnings(First).IsEmpty()) << ToStd(First.Body);
	const auto FirstLinks = LinksOf(Graph);
	const int32 FirstNodes = Graph->Nodes.Num();
	ASSERT_GE(FirstLinks.Num(), 8);

	for (int32 Round = 0; Round < 2; ++Round)
	{
		SCOPED_TRACE(Round);
		const FReply Again = Inject(Paste);
		ASSERT_EQ(Again.Status, 200) << ToStd(Again.Body);
		EXPECT_EQ(Again.Data()->GetIntegerField(TEXT("nodes_imported")), 4);
		const TArray<FString> Texts = Warnings(Again);
		ASSERT_GE(Texts.Num(), 1) << ToStd(Again.Body);
		EXPECT_TEXT_CONTAINS(Texts[0], TEXT("WARNING: 1 of 5 nodes failed to import (silently rejected by UE). Missing: K2Node_Event_0. Schema rejection: K2Node_Event_0 (K2Node_Event: the Blueprint already has this event"));
		EXPECT_FALSE(Texts[0].Contains(TEXT("FunctionReference"))) << ToStd(Texts[0]);
		for (const FString& Text : Texts)
		{
			EXPECT_FALSE(Text.Contains(TEXT("replaced"))) << ToStd(Text);
		}
		EXPECT_TEXT_CONTAINS(AllWarnings(Again), TEXT("was left out with K2Node_Event_0, which was not added"));
		// The first copy: every node and link as it was.
		for (int32 Index = 0; Index < FirstNodes; ++Index)
		{
			for (const UEdGraphPin* Pin : Graph->Nodes[Index]->Pins)
			{
				for (const UEdGraphPin* Other : Pin->LinkedTo)
				{
					EXPECT_TRUE(FirstLinks.Contains(TPair<const UEdGraphPin*, const UEdGraphPin*>(Pin, Other))) << ToStd(Graph->Nodes[Index]->GetName()) << "." << ToStd(Pin->GetName());
				}
			}
		}
		int32 KeptLinks = 0;
		for (int32 Index = 0; Index < FirstNodes; ++Index)
		{
			for (const UEdGraphPin* Pin : Graph->Nodes[Index]->Pins)
			{
				KeptLinks += Pin->LinkedTo.Num();
			}
		}
		EXPECT_EQ(KeptLinks, FirstLinks.Num());
		EXPECT_TRUE(LinksAreWhole(Graph));
	}
	TSet<FGuid> NodeGuids;
	TSet<FGuid> PinIds;
	int32 Pins = 0;
	for (const UEdGraphNode* Node : Graph->Nodes)
	{
		NodeGuids.Add(Node->NodeGuid);
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			PinIds.Add(Pin->PinId);
			++Pins;
		}
	}
	EXPECT_EQ(NodeGuids.Num(), Graph->Nodes.Num());
	EXPECT_EQ(PinIds.Num(), Pins);
}

// Links among pasted nodes obey the rules edit_blueprint's connect obeys: the same wire drawn by
// either tool ends the same (refused, one link kept, or through the same conversion node).
TEST_F(FInjectT3DTest, PastedLinksObeyTheSchemaAsEditBlueprintDoes)
{
	struct FWire
	{
		int32 From;
		const TCHAR* FromPin;
		int32 To;
		const TCHAR* ToPin;
	};
	struct FCase
	{
		const char* Name;
		TArray<const TCHAR*> Nodes;
		TArray<FWire> Wires;
		/** The pin whose links are counted afterwards: node index and pin name. */
		int32 CheckedNode;
		const TCHAR* CheckedPin;
		int32 LinksAfter;
		bool bConversion;
		const TCHAR* Warning;
	};
	const FCase Cases[] = {
		{"exec into a data input", {TEXT("Branch"), TEXT("Print String")}, {{0, TEXT("then"), 1, TEXT("InString")}}, 1, TEXT("InString"), 0, false, TEXT("the graph does not allow it")},
		{"data into an exec input", {TEXT("NOT Boolean"), TEXT("Print String")}, {{0, TEXT("ReturnValue"), 1, TEXT("execute")}}, 1, TEXT("execute"), 0, false, TEXT("the graph does not allow it")},
		{"bool into a string input", {TEXT("NOT Boolean"), TEXT("Print String")}, {{0, TEXT("ReturnValue"), 1, TEXT("InString")}}, 0, TEXT("ReturnValue"), 1, true, TEXT("goes through the conversion node")},
		{"two links into one bool input", {TEXT("NOT Boolean"), TEXT("NOT Boolean"), TEXT("Branch")}, {{0, TEXT("ReturnValue"), 2, TEXT("Condition")}, {1, TEXT("ReturnValue"), 2, TEXT("Condition")}},
			2, TEXT("Condition"), 1, false, TEXT("takes one link only")},
		{"one exec output into two inputs", {TEXT("Branch"), TEXT("Print String"), TEXT("Print String")}, {{0, TEXT("then"), 1, TEXT("execute")}, {0, TEXT("then"), 2, TEXT("execute")}},
			0, TEXT("then"), 1, false, TEXT("takes one link only")},
	};
	int32 Round = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// The paste: the engine's export of the nodes wired as the case says, links written on both ends.
		UBlueprint* Scratch = MakeActorBlueprint(FString::Printf(TEXT("BP_SchemaScratch%d"), Round));
		UBlueprint* Edited = MakeActorBlueprint(FString::Printf(TEXT("BP_SchemaEdited%d"), Round));
		UBlueprint* Pasted = MakeActorBlueprint(FString::Printf(TEXT("BP_SchemaPasted%d"), Round++));
		TArray<UEdGraphNode*> Drawn;
		TArray<UEdGraphNode*> Spawned;
		TSet<UObject*> Export;
		for (int32 Index = 0; Index < Case.Nodes.Num(); ++Index)
		{
			Drawn.Add(Spawn(EventGraph(Scratch), Case.Nodes[Index], Index * 300, 0));
			Spawned.Add(Spawn(EventGraph(Edited), Case.Nodes[Index], Index * 300, 0));
			Export.Add(Drawn.Last());
		}
		for (const FWire& Wire : Case.Wires)
		{
			Pin(Drawn[Wire.From], Wire.FromPin)->MakeLinkTo(Pin(Drawn[Wire.To], Wire.ToPin));
		}
		FString Text;
		FEdGraphUtilities::ExportNodesToText(Export, Text);
		UEdGraph* PasteGraph = EventGraph(Pasted);
		const FReply Reply = Inject(Text, Pasted->GetPathName());
		ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
		ASSERT_EQ(PasteGraph->Nodes.Num(), Case.Nodes.Num() + (Case.bConversion ? 1 : 0));
		EXPECT_EQ(Pin(PasteGraph->Nodes[Case.CheckedNode], Case.CheckedPin)->LinkedTo.Num(), Case.LinksAfter);
		EXPECT_TEXT_CONTAINS(AllWarnings(Reply), Case.Warning);
		EXPECT_TRUE(LinksAreWhole(PasteGraph));
		EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success")) || !Case.bConversion) << ToStd(Reply.Body);

		// The same wires through edit_blueprint.
		FString Operations;
		for (const FWire& Wire : Case.Wires)
		{
			Operations += FString::Printf(TEXT("%s{\"action\": \"connect\", \"source_node\": \"%s\", \"source_pin\": \"%s\", \"target_node\": \"%s\", \"target_pin\": \"%s\"}"),
				Operations.IsEmpty() ? TEXT("") : TEXT(", "), *Spawned[Wire.From]->GetName(), Wire.FromPin, *Spawned[Wire.To]->GetName(), Wire.ToPin);
		}
		const FReply EditReply = Call(Module, &FSorvanixModule::HandleEditGraph, FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [%s]}"), *Edited->GetPathName(), *Operations));
		ASSERT_EQ(EditReply.Status, 200) << ToStd(EditReply.Body);
		EXPECT_EQ(EventGraph(Edited)->Nodes.Num(), PasteGraph->Nodes.Num());
		EXPECT_EQ(Pin(Spawned[Case.CheckedNode], Case.CheckedPin)->LinkedTo.Num(), Case.LinksAfter);
	}
}

namespace
{
	/** A node's pins as a paste must bring them back: name, value, hidden flag, split parent and links by pin name. */
	FString DescribePinsForComparison(const UEdGraph* Graph)
	{
		FString Text;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			Text += Node->GetClass()->GetName() + TEXT("\n");
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				Text += FString::Printf(TEXT("  %s=%s hidden=%d parent=%s subpins=%d links="), *Pin->PinName.ToString(), *Pin->DefaultValue, Pin->bHidden ? 1 : 0,
					Pin->ParentPin ? *Pin->ParentPin->PinName.ToString() : TEXT("-"), Pin->SubPins.Num());
				for (const UEdGraphPin* Other : Pin->LinkedTo)
				{
					Text += Other->GetOwningNode()->GetClass()->GetName() + TEXT(".") + Other->PinName.ToString() + TEXT(" ");
				}
				Text += TEXT("\n");
			}
		}
		return Text;
	}
}

// The agent copies a graph by reading it as stripped T3D and writing that text back: a split struct
// pin keeps its split, its members' values and their links, exactly as the full export gives them.
TEST_F(FInjectT3DTest, AStrippedCopyKeepsSplitPinsAsTheFullOneDoes)
{
	UBlueprint* Source = MakeActorBlueprint(TEXT("BP_SplitSource"));
	ASSERT_EQ(Inject(LoadEnginePaste(TEXT("KnotsAndSplitRotator.t3d")), Source->GetPathName()).Status, 200);
	UEdGraphPin* Roll = nullptr;
	for (UEdGraphNode* Node : EventGraph(Source)->Nodes)
	{
		Roll = Roll ? Roll : Node->FindPin(TEXT("NewRotation_Roll"));
	}
	ASSERT_NE(Roll, nullptr);
	Roll->DefaultValue = TEXT("45.000000");
	ASSERT_EQ(Roll->GetOwningNode()->FindPin(TEXT("NewRotation_Pitch"))->LinkedTo.Num(), 1);
	const FString Expected = DescribePinsForComparison(EventGraph(Source));

	for (const bool bStrip : {false, true})
	{
		SCOPED_TRACE(bStrip ? "stripped" : "full");
		const FReply Read = Call(Module, &FSorvanixModule::HandleExportT3D,
			FString::Printf(TEXT("{\"blueprint\": \"%s\", \"strip\": %s}"), *Source->GetPathName(), bStrip ? TEXT("true") : TEXT("false")));
		ASSERT_EQ(Read.Status, 200) << ToStd(Read.Body);
		UBlueprint* Copy = MakeActorBlueprint(bStrip ? TEXT("BP_SplitStrippedCopy") : TEXT("BP_SplitFullCopy"));
		const FReply Written = Inject(Read.Data()->GetStringField(TEXT("t3d")), Copy->GetPathName());
		ASSERT_EQ(Written.Status, 200) << ToStd(Written.Body);
		EXPECT_TEXT_EQ(DescribePinsForComparison(EventGraph(Copy)), Expected);
	}
}

// What a pasted text holds that its nodes do not keep as written is named in the reply, as a
// package load names it: a key no node or pin record has, a key given twice (with the value kept),
// a value that does not parse, a link entry that names no pin.
TEST_F(FInjectT3DTest, WhatThePasteDoesNotKeepAsWrittenIsNamed)
{
	struct FCase
	{
		const char* Label;
		const TCHAR* From;
		const TCHAR* To;
		const TCHAR* Named;
	};
	const FCase Cases[] = {
		{"a key no pin record has", TEXT("PinName=\"InString\","), TEXT("PinName=\"InString\",bLegacyFlag=True,"), TEXT("pin InString: bLegacyFlag=True is no field of a pin record; it is not kept")},
		{"a pin key given twice", TEXT("DefaultValue=\"Hello\")"), TEXT("DefaultValue=\"Lost\",DefaultValue=\"Hello\")"),
			TEXT("pin InString: DefaultValue is given twice: the later value \"Hello\" is kept, \"Lost\" is not")},
		{"a pin flag that is not True or False", TEXT("PinName=\"InString\","), TEXT("PinName=\"InString\",bHidden=Maybe,"), TEXT("pin InString: bHidden=Maybe is not True or False; it is read as False")},
		{"a node key given twice", TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n"), TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n   NodePosX=10\n   NodePosX=20\n"),
			TEXT("NodePosX is given twice: the later value 20 is kept, 10 is not")},
		{"a key no node has", TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n"), TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n   bLegacyNodeFlag=True\n"), TEXT("has no property bLegacyNodeFlag")},
		{"a node value that does not parse", TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n"), TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n   NodePosX=left\n"), TEXT("Cannot import NodePosX")},
		{"a link entry whose PinId is not a GUID", TEXT("LinkedTo=(K2Node_CallFunction_A LINK_K2Node_CallFunction_A_THEN,)"), TEXT("LinkedTo=(K2Node_CallFunction_A NotAPin,)"),
			TEXT("pin execute: LinkedTo entry \"K2Node_CallFunction_A NotAPin\" names no pin (its PinId is not a GUID); the link is not kept")},
		{"a link entry without its blank", TEXT("LinkedTo=(K2Node_CallFunction_A LINK_K2Node_CallFunction_A_THEN,)"), TEXT("LinkedTo=(K2Node_CallFunction_ALINK_K2Node_CallFunction_A_THEN,)"),
			TEXT("names no pin (it has no blank between the node name and the PinId)")},
		// Object references of pin records: a reference to an object this editor lacks is read as None.
		{"a pin's default object this editor lacks", TEXT("PinName=\"InString\","), TEXT("PinName=\"InString\",DefaultObject=\"/Game/Vanished/DA_Gone.DA_Gone\","),
			TEXT("names the object 'DA_Gone' (/Game/Vanished/DA_Gone.DA_Gone), which this editor does not have: the default object of its pin InString keeps the reference, which the compile names until it exists.")},
		{"a pin's value type this editor lacks", TEXT("PinName=\"InString\","),
			TEXT("PinName=\"InString\",PinType.PinValueType=(TerminalCategory=\"struct\",TerminalSubCategoryObject=\"/Script/CoreUObject.ScriptStruct'/Script/Vanished.Gone'\"),"),
			TEXT("names the struct 'Gone' (/Script/Vanished.Gone), which this editor does not have: the type of its pin InString arrived without it.")},
		{"a user-defined pin's type this editor lacks", TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n"),
			TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n   CustomProperties UserDefinedPin (PinName=\"Extra\",PinType=(PinCategory=\"struct\",PinSubCategoryObject=\"/Script/CoreUObject.ScriptStruct'/Script/Vanished.Gone'\"),DesiredPinDirection=EGPD_Output)\n"),
			TEXT("names the struct 'Gone' (/Script/Vanished.Gone), which this editor does not have: the type of its pin Extra arrived without it.")},
		{"a record no node holds", TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n"), TEXT("   NodeGuid=GUID_K2Node_CallFunction_B\n   CustomProperties Breakpoint (Enabled=True)\n"),
			TEXT("the record \"CustomProperties Breakpoint (Enabled=True)\" is no record this object holds; it is not kept")},
		{"a pin type the function's signature no longer has", TEXT("PinName=\"InString\",PinType.PinCategory=\"string\""), TEXT("PinName=\"InString\",PinType.PinCategory=\"name\""),
			TEXT("pin InString: its type Name is not kept; it is String here")},
		{"a one-sided link", TEXT("LinkedTo=(K2Node_CallFunction_A LINK_K2Node_CallFunction_A_THEN,)"), TEXT("LinkedTo=()"),
			TEXT("K2Node_CallFunction_A: pin then: its link to K2Node_CallFunction_B ")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Label);
		// A's "then" and B's "execute" each name the other.
		const FString First = MakePrint(TEXT("K2Node_CallFunction_A")).Replace(TEXT("PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")"),
			TEXT("PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\",LinkedTo=(K2Node_CallFunction_B LINK_K2Node_CallFunction_B_EXEC,))"), ESearchCase::CaseSensitive);
		const FString T3D = First + MakePrint(TEXT("K2Node_CallFunction_B"), TEXT("K2Node_CallFunction_A LINK_K2Node_CallFunction_A_THEN,"));
		ASSERT_TRUE(T3D.Contains(Case.From, ESearchCase::CaseSensitive));
		const FReply Clean = Inject(T3D);
		ASSERT_EQ(Clean.Status, 200) << ToStd(Clean.Body);
		EXPECT_EQ(Warnings(Clean).Num(), 0) << ToStd(Clean.Body);
		const FReply Reply = Inject(T3D.Replace(Case.From, Case.To, ESearchCase::CaseSensitive));
		ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
		EXPECT_TEXT_CONTAINS(AllWarnings(Reply), Case.Named);
	}
}

// Two pasted nodes of one name (texts merged by hand) each keep the wire their records give: a link
// written against that name finds its pin by PinId. A link one record gives and the other pin's
// record does not name back is dropped and named, as a load drops and names it.
TEST_F(FInjectT3DTest, PastedLinksFindTheirPinsByIdAndOneSidedLinksAreNamed)
{
	const auto ThenTo = [](const FString& Block, const TCHAR* Links)
	{
		return Block.Replace(TEXT("PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\")"),
			*FString::Printf(TEXT("PinName=\"then\",Direction=\"EGPD_Output\",PinType.PinCategory=\"exec\",LinkedTo=(%s))"), Links), ESearchCase::CaseSensitive);
	};
	const TCHAR* const ToTarget = TEXT("K2Node_CallFunction_T LINK_K2Node_CallFunction_T_EXEC,");
	const FString First = ThenTo(MakePrint(TEXT("K2Node_CallFunction_Dup")), ToTarget);
	// The second node of the name has pin ids of its own.
	const FString Second = ThenTo(MakePrint(TEXT("K2Node_CallFunction_Dup2")), ToTarget)
		.Replace(TEXT("Name=\"K2Node_CallFunction_Dup2\""), TEXT("Name=\"K2Node_CallFunction_Dup\""), ESearchCase::CaseSensitive);
	const FString Target = MakePrint(TEXT("K2Node_CallFunction_T"), TEXT("K2Node_CallFunction_Dup LINK_K2Node_CallFunction_Dup_THEN,K2Node_CallFunction_Dup LINK_K2Node_CallFunction_Dup2_THEN,"));
	const FReply Reply = Inject(First + Second + Target);
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	const UEdGraphNode* Pasted = FindNode(Graph, TEXT("K2Node_CallFunction_T"));
	ASSERT_NE(Pasted, nullptr);
	const UEdGraphPin* Execute = Pin(Pasted, TEXT("execute"));
	ASSERT_NE(Execute, nullptr);
	ASSERT_EQ(Execute->LinkedTo.Num(), 2) << ToStd(Reply.Body);
	EXPECT_NE(Execute->LinkedTo[0]->GetOwningNode(), Execute->LinkedTo[1]->GetOwningNode());
	for (const UEdGraphPin* Then : Execute->LinkedTo)
	{
		EXPECT_TEXT_EQ(Then->PinName.ToString(), TEXT("then"));
		EXPECT_TRUE(Then->LinkedTo.Contains(Execute));
	}
	EXPECT_FALSE(AllWarnings(Reply).Contains(TEXT("left out"), ESearchCase::CaseSensitive)) << ToStd(Reply.Body);

	// The same node twice, pin ids and all: the target's one entry goes to one of them, and the other's link is named, not wired.
	const FReply Doubled = Inject(First + First + MakePrint(TEXT("K2Node_CallFunction_T"), TEXT("K2Node_CallFunction_Dup LINK_K2Node_CallFunction_Dup_THEN,")));
	ASSERT_EQ(Doubled.Status, 200) << ToStd(Doubled.Body);
	EXPECT_TEXT_CONTAINS(AllWarnings(Doubled), TEXT("pin then: its link to K2Node_CallFunction_T "));
	EXPECT_TEXT_CONTAINS(AllWarnings(Doubled), TEXT(" is not named back by that pin's record; the link is not kept"));
}

namespace
{
	/** The reply's compile messages, one "severity: message" a line. */
	FString CompileMessages(const FReply& Reply)
	{
		TArray<FString> Lines;
		for (const TSharedPtr<FJsonValue>& Entry : Reply.Data()->GetArrayField(TEXT("compile_messages")))
		{
			Lines.Add(Entry->AsObject()->GetStringField(TEXT("severity")) + TEXT(": ") + Entry->AsObject()->GetStringField(TEXT("message")));
		}
		return FString::Join(Lines, TEXT("\n"));
	}
}

// Engine clipboard texts whose nodes name what this editor lacks: the paste names each member it
// could not resolve by that member's own name (the enum, macro or function of the text), a node that
// keeps a missing enum or macro is named by it and its compile names the path, a Make Array element
// keeps its value text, and a function's entry pasted into an animation graph is left out for the
// reason the graph's kind gives.
TEST_F(FInjectT3DTest, PastesNameWhatTheyCouldNotResolveByItsOwnName)
{
	struct FPasteCase
	{
		const TCHAR* File;
		bool bAnimGraph;
		TArray<FString> Warnings;
		bool bCompiles;
		const TCHAR* CompileMessage;
	};
	const FPasteCase Cases[] = {
		{TEXT("SwitchOnEnumOfMissingPlugin.t3d"), false,
			{TEXT("WARNING: K2Node_SwitchEnum_0 names the enum 'EWeatherKind' (/Script/WeatherSystem.EWeatherKind), which this editor does not have: its Enum keeps the reference, which the compile names until it exists; the type of its pin Selection arrived without it.")},
			false, TEXT("error: Switch on EWeatherKind refers to '/Script/WeatherSystem.EWeatherKind' (its Enum), which cannot be found")},
		{TEXT("MacroOfMissingLibrary.t3d"), false,
			{TEXT("WARNING: K2Node_MacroInstance_0 names the macro 'RetryWithBackoff' (/Game/Shared/BPML_Combat.BPML_Combat:RetryWithBackoff), which this editor does not have: its macro graph keeps the reference, which the compile names until it exists.")},
			false, TEXT("error: RetryWithBackoff refers to '/Game/Shared/BPML_Combat.BPML_Combat:RetryWithBackoff' (its MacroGraph), which cannot be found")},
		{TEXT("PromotableOperatorOfMissingFunction.t3d"), false,
			{TEXT("WARNING: Node 'K2Node_PromotableOperator_0' has unresolved function 'Less_TimespanTimespan'. This will cause compilation errors.")},
			false, TEXT("error: Could not find a function named \"Less_TimespanTimespan\" in 'KismetMathLibrary' for Less")},
		{TEXT("MakeArrayOfPluginEnum.t3d"), false,
			{TEXT("WARNING: K2Node_MakeArray_0 names the enum 'EWeatherKind' (/Script/WeatherSystem.EWeatherKind), which this editor does not have: the types of its pins Array, [0], [1], [2] arrived without it."),
				TEXT("WARNING: K2Node_CallArrayFunction_0 names the enum 'EWeatherKind' (/Script/WeatherSystem.EWeatherKind), which this editor does not have: the type of its pin TargetArray arrived without it.")},
			true, nullptr},
		{TEXT("FunctionBodyOfPureMath.t3d"), true,
			{TEXT("WARNING: 2 of 3 nodes failed to import (silently rejected by UE). Missing: K2Node_FunctionEntry_0, K2Node_FunctionResult_0. Schema rejection: ")
				TEXT("K2Node_FunctionEntry_0 (K2Node_FunctionEntry: the animation graph 'AnimGraph' holds no function entry or result); ")
				TEXT("K2Node_FunctionResult_0 (K2Node_FunctionResult: the animation graph 'AnimGraph' holds no function entry or result). ")
				TEXT("Use insert_node with anim node menu names (e.g. \"Two Way Blend\", \"Play 'Asset'\") for animation graphs."),
				TEXT("Link K2Node_CallFunction_0.Value -> K2Node_FunctionEntry_0 was left out with K2Node_FunctionEntry_0, which was not added"),
				TEXT("Link K2Node_CallFunction_0.ReturnValue -> K2Node_FunctionResult_0 was left out with K2Node_FunctionResult_0, which was not added")},
			true, nullptr},
	};
	int32 Counter = 0;
	for (const FPasteCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.File));
		UBlueprint* Target = Case.bAnimGraph ? (UBlueprint*)MakeAnimBlueprint(FString::Printf(TEXT("ABP_Paste%d"), Counter++), nullptr)
											 : MakeActorBlueprint(FString::Printf(TEXT("BP_Paste%d"), Counter++));
		const FReply Reply = Inject(LoadEnginePaste(Case.File), Target->GetPathName());
		ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
		EXPECT_TEXT_EQ(Warnings(Reply), Case.Warnings);
		EXPECT_EQ(Reply.Data()->GetBoolField(TEXT("compile_success")), Case.bCompiles) << ToStd(CompileMessages(Reply));
		if (Case.CompileMessage)
		{
			EXPECT_TEXT_CONTAINS(CompileMessages(Reply), Case.CompileMessage);
		}
	}

	// The elements of the Make Array kept their values, the first entry of the enum included.
	UBlueprint* Forecast = MakeActorBlueprint(TEXT("BP_Forecast"));
	ASSERT_EQ(Inject(LoadEnginePaste(TEXT("MakeArrayOfPluginEnum.t3d")), Forecast->GetPathName()).Status, 200);
	const UEdGraphNode* MakeArray = FindNode(EventGraph(Forecast), TEXT("K2Node_MakeArray_0"));
	ASSERT_NE(MakeArray, nullptr);
	EXPECT_TEXT_EQ(Pin(MakeArray, TEXT("[0]"))->DefaultValue, TEXT("Stormy"));
	EXPECT_TEXT_EQ(Pin(MakeArray, TEXT("[1]"))->DefaultValue, TEXT("Sunny"));
	EXPECT_TEXT_EQ(Pin(MakeArray, TEXT("[2]"))->DefaultValue, TEXT("Rainy"));
}

// Text copied in the widget designer holds widgets, not nodes: it is refused as a whole, with the
// tool that edits widgets, and nothing changes.
TEST_F(FInjectT3DTest, WidgetDesignerTextIsRefusedAsAWhole)
{
	const int32 NodesBefore = Graph->Nodes.Num();
	const FReply Reply = Inject(LoadEnginePaste(TEXT("WidgetDesignerCopy.t3d")));
	EXPECT_EQ(Reply.Status, 400) << ToStd(Reply.Body);
	EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("INVALID_T3D"));
	EXPECT_TEXT_EQ(Reply.ErrorMessage(), TEXT("widget designer text: use edit_widget"));
	EXPECT_EQ(Graph->Nodes.Num(), NodesBefore);
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
}

// A pasted custom event whose name another member holds, in any letter case, takes the nearest free
// name, as the editor's paste does, and the reply names the rename and the member that holds the name.
TEST_F(FInjectT3DTest, APastedEventTakingAMembersNameIsRenamedAndNamed)
{
	FEdGraphPinType Float;
	Float.PinCategory = UEdGraphSchema_K2::PC_Real;
	Float.PinSubCategory = UEdGraphSchema_K2::PC_Float;
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("handleoverlap")), Float, FString()));
	const FReply Reply = Inject(LoadEnginePaste(TEXT("SubsystemAndCreateEvent.t3d")));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_TEXT_CONTAINS(AllWarnings(Reply), TEXT("WARNING: K2Node_CustomEvent_0's custom event 'HandleOverlap' is named 'HandleOverlap_0': the Blueprint already has the variable 'handleoverlap'."));
	const UK2Node_CustomEvent* Event = Cast<UK2Node_CustomEvent>(FindNode(Graph, TEXT("K2Node_CustomEvent_0")));
	ASSERT_NE(Event, nullptr);
	EXPECT_TEXT_EQ(Event->CustomFunctionName.ToString(), TEXT("HandleOverlap_0"));
	EXPECT_NE(FBlueprintEditorUtils::FindNewVariableIndex(Blueprint, FName(TEXT("handleoverlap"))), INDEX_NONE);
}

// Events of one paste whose names clash among themselves or with other members: each later one is
// settled against the names the ones before it kept or took, not the names they came with.
TEST_F(FInjectT3DTest, EventsOfOnePasteSettleAgainstEachOthersNewNames)
{
	struct FExpected
	{
		const TCHAR* Node;
		const TCHAR* Name;
	};
	const auto PasteEvents = [this](std::initializer_list<FExpected> Events)
	{
		FString T3D;
		for (const FExpected& Event : Events)
		{
			T3D += FString::Printf(TEXT("Begin Object Class=/Script/BlueprintGraph.K2Node_CustomEvent Name=\"K2Node_CustomEvent_%s\"\n   CustomFunctionName=\"%s\"\nEnd Object\n"), Event.Node, Event.Name);
		}
		return Inject(T3D);
	};
	const auto ExpectNames = [this](std::initializer_list<FExpected> Events)
	{
		for (const FExpected& Expected : Events)
		{
			const UK2Node_CustomEvent* Event = Cast<UK2Node_CustomEvent>(FindNode(Graph, FString(TEXT("K2Node_CustomEvent_")) + Expected.Node));
			ASSERT_NE(Event, nullptr) << ToStd(Expected.Node);
			EXPECT_TEXT_EQ(Event->CustomFunctionName.ToString(), Expected.Name);
		}
	};

	// Among themselves: the paste numbers the later of two names that differ in letter case.
	const FReply Among = PasteEvents({{TEXT("A"), TEXT("Ping")}, {TEXT("B"), TEXT("PING")}, {TEXT("C"), TEXT("Ping_0")}});
	ASSERT_EQ(Among.Status, 200) << ToStd(Among.Body);
	ExpectNames({{TEXT("A"), TEXT("Ping")}, {TEXT("B"), TEXT("PING_0")}, {TEXT("C"), TEXT("Ping_0_0")}});
	EXPECT_TEXT_CONTAINS(AllWarnings(Among), TEXT("K2Node_CustomEvent_B's custom event 'PING' is named 'PING_0': the Blueprint already has the custom event 'Ping'."));
	EXPECT_TEXT_CONTAINS(AllWarnings(Among), TEXT("K2Node_CustomEvent_C's custom event 'Ping_0' is named 'Ping_0_0': the Blueprint already has the custom event 'PING_0'."));

	// With a function holding the first one's name: the first gives way to it and to the second's
	// numbered name; the second is then named against the function, no longer against the first.
	const FReply Function = Call(Module, &FSorvanixModule::HandleManageBlueprint,
		FString::Printf(TEXT("{\"blueprint\": \"%s\", \"operations\": [{\"action\": \"add_function\", \"name\": \"Echo\"}]}"), *Blueprint->GetPathName()));
	ASSERT_EQ(Function.Status, 200) << ToStd(Function.Body);
	const FReply Beside = PasteEvents({{TEXT("D"), TEXT("Echo")}, {TEXT("E"), TEXT("echo")}});
	ASSERT_EQ(Beside.Status, 200) << ToStd(Beside.Body);
	ExpectNames({{TEXT("D"), TEXT("Echo_1")}, {TEXT("E"), TEXT("echo_0")}});
	EXPECT_TEXT_CONTAINS(AllWarnings(Beside), TEXT("K2Node_CustomEvent_D's custom event 'Echo' is named 'Echo_1': the Blueprint already has the function 'Echo'."));
	EXPECT_TEXT_CONTAINS(AllWarnings(Beside), TEXT("K2Node_CustomEvent_E's custom event 'echo' is named 'echo_0': the Blueprint already has the function 'Echo'."));
}

namespace
{
	/** The text with From replaced by To in the record of each pin named PinName. */
	FString ReplaceInPinRecords(const FString& Text, const TCHAR* PinName, const TCHAR* From, const TCHAR* To)
	{
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		FString Result;
		const FString Key = FString::Printf(TEXT("PinName=\"%s\""), PinName);
		for (const FString& Line : Lines)
		{
			Result += (Line.Contains(Key, ESearchCase::CaseSensitive) ? Line.Replace(From, To, ESearchCase::CaseSensitive) : Line) + TEXT("\n");
		}
		return Result;
	}

	/** Whether Pin holds a link to a pin named OtherPin of the node named OtherNode. */
	bool IsLinkedTo(const UEdGraphPin* Pin, const TCHAR* OtherNode, const TCHAR* OtherPin)
	{
		return Pin && Pin->LinkedTo.ContainsByPredicate([OtherNode, OtherPin](const UEdGraphPin* Other)
			{ return Other && Other->GetOwningNode()->GetName().Equals(OtherNode, ESearchCase::CaseSensitive) && Other->PinName.ToString().Equals(OtherPin, ESearchCase::CaseSensitive); });
	}
}

// A split struct pin's members start with the struct member's default, as the engine's do: text that
// gives that default (a Spawn Transform's scale of 1, a text colour's G 0.66, B 1, A 1) keeps it, and a
// value the text gives as a default this editor does not share is named.
TEST_F(FInjectT3DTest, SplitMembersKeepTheDefaultsTheTextGives)
{
	const FString Paste = LoadEnginePaste(TEXT("SpawnActorWithSplitTransform.t3d"));
	const FReply Reply = Inject(Paste);
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_FALSE(AllWarnings(Reply).Contains(TEXT("is not kept"), ESearchCase::CaseSensitive)) << ToStd(AllWarnings(Reply));
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success"))) << ToStd(Reply.Body);
	const UEdGraphNode* Spawn = FindNode(Graph, TEXT("K2Node_SpawnActorFromClass_0"));
	ASSERT_NE(Spawn, nullptr);
	const UEdGraphPin* Scale = Pin(Spawn, TEXT("SpawnTransform_Scale"));
	ASSERT_NE(Scale, nullptr);
	EXPECT_TEXT_EQ(Scale->DefaultValue, TEXT("1.000000,1.000000,1.000000"));
	EXPECT_EQ(Scale->ParentPin, Pin(Spawn, TEXT("SpawnTransform")));
	const UEdGraphNode* Print = FindNode(Graph, TEXT("K2Node_CallFunction_0"));
	ASSERT_NE(Print, nullptr);
	EXPECT_TEXT_EQ(Pin(Print, TEXT("TextColor_G"))->DefaultValue, TEXT("0.660000"));
	EXPECT_TEXT_EQ(Pin(Print, TEXT("TextColor_B"))->DefaultValue, TEXT("1.000000"));
	EXPECT_TEXT_EQ(Pin(Print, TEXT("TextColor_A"))->DefaultValue, TEXT("1.000000"));
	EXPECT_TEXT_EQ(Pin(Print, TEXT("TextColor_R"))->DefaultValue, TEXT("0.000000"));

	// A text whose editor called 5 seconds Print String's default (the default here is 2): the node held
	// 5, so 5 is what it keeps, and there is nothing to name.
	UBlueprint* Other = MakeActorBlueprint(TEXT("BP_OtherDefaults"));
	const FReply Kept = Inject(ReplaceInPinRecords(Paste, TEXT("Duration"), TEXT("\"2.000000\""), TEXT("\"5.000000\"")), Other->GetPathName());
	ASSERT_EQ(Kept.Status, 200) << ToStd(Kept.Body);
	EXPECT_FALSE(AllWarnings(Kept).Contains(TEXT("is not kept"), ESearchCase::CaseSensitive)) << ToStd(AllWarnings(Kept));
	const UEdGraphNode* OtherPrint = FindNode(Other->UbergraphPages[0], TEXT("K2Node_CallFunction_0"));
	ASSERT_NE(OtherPrint, nullptr);
	EXPECT_TEXT_EQ(Pin(OtherPrint, TEXT("Duration"))->DefaultValue, TEXT("5.000000"));
}

// A self-context call of a function the Blueprint inherits takes a Target of the function's class,
// as the engine types it: another actor feeds it (Destroy Actor fed by an array's element, Get Actor
// Location fed by the player's character) and the paste keeps those links.
TEST_F(FInjectT3DTest, InheritedCallsTakeATargetOfTheirClass)
{
	FEdGraphPinType Actors;
	Actors.PinCategory = UEdGraphSchema_K2::PC_Object;
	Actors.PinSubCategoryObject = UClass::TryFindTypeSlow<UClass>(TEXT("/Script/Engine.Actor"));
	Actors.ContainerType = EPinContainerType::Array;
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("Targets")), Actors));
	const FReply Reply = Inject(LoadEnginePaste(TEXT("InheritedCallTargets.t3d")));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_FALSE(AllWarnings(Reply).Contains(TEXT("was not made"), ESearchCase::CaseSensitive)) << ToStd(AllWarnings(Reply));
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success"))) << ToStd(Reply.Body);
	const UEdGraphPin* DestroyTarget = Pin(FindNode(Graph, TEXT("K2Node_CallFunction_0")), TEXT("self"));
	const UEdGraphPin* LocationTarget = Pin(FindNode(Graph, TEXT("K2Node_CallFunction_2")), TEXT("self"));
	ASSERT_NE(DestroyTarget, nullptr);
	ASSERT_NE(LocationTarget, nullptr);
	for (const UEdGraphPin* Target : {DestroyTarget, LocationTarget})
	{
		EXPECT_NE(Target->PinType.PinSubCategory, UEdGraphSchema_K2::PSC_Self);
		EXPECT_EQ(Target->PinType.PinSubCategoryObject, Actors.PinSubCategoryObject);
	}
	EXPECT_TRUE(IsLinkedTo(DestroyTarget, TEXT("K2Node_GetArrayItem_0"), TEXT("Output")));
	EXPECT_TRUE(IsLinkedTo(LocationTarget, TEXT("K2Node_CallFunction_1"), TEXT("ReturnValue")));
}

// A local variable node as the engine writes it (its function's name in MemberScope, no bSelfContext)
// has no Target pin, reads and writes the function's local and compiles.
TEST_F(FInjectT3DTest, ALocalInTheEnginesFormHasNoTargetAndCompiles)
{
	UEdGraph* Function = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("ComputeScore")), UEdGraph::StaticClass(), UEdGraphSchema_K2::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph<UClass>(Blueprint, Function, true, nullptr);
	UK2Node_FunctionEntry* Entry = nullptr;
	for (UEdGraphNode* Node : Function->Nodes)
	{
		Entry = Entry ? Entry : Cast<UK2Node_FunctionEntry>(Node);
	}
	ASSERT_NE(Entry, nullptr);
	FBPVariableDescription Local;
	Local.VarName = FName(TEXT("Total"));
	Local.VarGuid = FGuid::NewGuid();
	Local.VarType.PinCategory = UEdGraphSchema_K2::PC_Int;
	Entry->LocalVariables.Add(Local);
	AutoSave(Blueprint);

	const FReply Reply = Inject(LoadEnginePaste(TEXT("LocalVariableOfAFunction.t3d")), FString(), TEXT(", \"graph\": \"ComputeScore\""));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success"))) << ToStd(Reply.Body);
	for (const TCHAR* Name : {TEXT("K2Node_VariableGet_0"), TEXT("K2Node_VariableSet_0")})
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Name));
		const UEdGraphNode* Node = FindNode(Function, Name);
		ASSERT_NE(Node, nullptr);
		EXPECT_EQ(Node->FindPin(UEdGraphSchema_K2::PN_Self), nullptr);
		ASSERT_NE(Node->FindPin(TEXT("Total")), nullptr);
		EXPECT_EQ(Node->FindPin(TEXT("Total"))->PinType.PinCategory, UEdGraphSchema_K2::PC_Int);
	}
	EXPECT_TRUE(IsLinkedTo(Pin(FindNode(Function, TEXT("K2Node_VariableSet_0")), TEXT("Total")), TEXT("K2Node_VariableGet_0"), TEXT("Total")));
}

// One selection copied twice into one text pastes as two copies, each with the links among its own
// nodes, and the reply names the repeated names.
TEST_F(FInjectT3DTest, OneSelectionCopiedTwicePastesTwoWiredCopies)
{
	const int32 NodesBefore = Graph->Nodes.Num();
	const FReply Reply = Inject(LoadEnginePaste(TEXT("OneSelectionCopiedTwice.t3d")));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("nodes_imported")), 4);
	const TArray<FString> Expected = {TEXT("WARNING: the text names K2Node_CallFunction_0, K2Node_CallFunction_1 more than once: it holds 2 copies of its nodes, pasted side by side, each with the links among its own nodes.")};
	EXPECT_TEXT_EQ(Warnings(Reply), Expected);
	TArray<FString> Wires;
	for (int32 Index = NodesBefore; Index < Graph->Nodes.Num(); ++Index)
	{
		const UEdGraphPin* Then = Pin(Graph->Nodes[Index], TEXT("then"));
		for (const UEdGraphPin* Linked : Then ? Then->LinkedTo : TArray<UEdGraphPin*>())
		{
			EXPECT_TRUE(Linked->LinkedTo.Contains(Then));
			Wires.Add(Pin(Graph->Nodes[Index], TEXT("InString"))->DefaultValue + TEXT(" -> ") + Pin(Linked->GetOwningNode(), TEXT("InString"))->DefaultValue);
		}
	}
	const TArray<FString> TwoWires = {TEXT("First -> Second"), TEXT("First -> Second")};
	EXPECT_TEXT_EQ(Wires, TwoWires);
}

// A 4.2x text gives bIsArray, bIsMap and bIsSet beside the container type on every pin: flags that
// agree with it are read without a word, a flag that says otherwise is named.
TEST_F(FInjectT3DTest, LegacyContainerFlagsAreReadSilentlyUnlessTheyDisagree)
{
	const FString Paste = LoadEnginePaste(TEXT("LegacyContainerFlags.t3d"));
	const FReply Reply = Inject(Paste);
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("nodes_imported")), 1);
	EXPECT_FALSE(AllWarnings(Reply).Contains(TEXT("PinType.bIs"), ESearchCase::CaseSensitive)) << ToStd(AllWarnings(Reply));

	UBlueprint* Other = MakeActorBlueprint(TEXT("BP_LegacyFlags"));
	const FReply Named = Inject(ReplaceInPinRecords(Paste, TEXT("InString"), TEXT("PinType.bIsSet=False"), TEXT("PinType.bIsSet=True")), Other->GetPathName());
	ASSERT_EQ(Named.Status, 200) << ToStd(Named.Body);
	EXPECT_TEXT_CONTAINS(AllWarnings(Named), TEXT("pin InString: PinType.bIsSet=True disagrees with the pin's container type; the pin is read as a single value"));
	EXPECT_EQ(AllWarnings(Named).Find(TEXT("PinType.bIs"), ESearchCase::CaseSensitive), AllWarnings(Named).Find(TEXT("PinType.bIsSet=True"), ESearchCase::CaseSensitive));
}

// Nodes copied in the material or Control Rig editor have no paste route: refused as what they are
// with one reason, whether the request names a material or a Blueprint, and nothing changes.
TEST_F(FInjectT3DTest, TextOfOtherEditorsIsRefusedAsWhatItIs)
{
	const TPair<const TCHAR*, const TCHAR*> Cases[] = {
		{TEXT("MaterialEditorNodes.t3d"), TEXT("material text: material nodes have no paste route; use create_material_expression and edit_material")},
		{TEXT("ControlRigNodes.t3d"), TEXT("Control Rig text: Control Rig graph nodes have no paste route into a Blueprint or material")},
	};
	const int32 NodesBefore = Graph->Nodes.Num();
	for (const TPair<const TCHAR*, const TCHAR*>& Case : Cases)
	{
		for (const FString& Target : {FString(TEXT("/Game/Materials/M_Base")), Blueprint->GetPathName()})
		{
			SCOPED_TRACE(TCHAR_TO_UTF8(*(FString(Case.Key) + TEXT(" into ") + Target)));
			const FReply Reply = Inject(LoadEnginePaste(Case.Key), Target);
			EXPECT_EQ(Reply.Status, 400) << ToStd(Reply.Body);
			EXPECT_TEXT_EQ(Reply.ErrorCode(), TEXT("INVALID_T3D"));
			EXPECT_TEXT_EQ(Reply.ErrorMessage(), Case.Value);
		}
	}
	EXPECT_EQ(Graph->Nodes.Num(), NodesBefore);
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
}

namespace
{
	/** Where a clipboard text puts each of its nodes, and the size it gives each comment box, by name. */
	struct FTextLayout
	{
		TMap<FString, FIntPoint> Places;
		TMap<FString, FIntPoint> CommentSizes;
	};

	FTextLayout ReadTextLayout(const FString& Text)
	{
		FTextLayout Layout;
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines);
		FString Name;
		bool bComment = false;
		int32 Depth = 0;
		auto Value = [](const FString& Line) { return FCString::Atoi(*Line.Mid(Line.Find(TEXT("=")) + 1)); };
		for (const FString& Raw : Lines)
		{
			const FString Line = Raw.TrimStart();
			if (Line.StartsWith(TEXT("Begin Object")) && ++Depth == 1)
			{
				const int32 At = Line.Find(TEXT("Name=\"")) + 6;
				Name = Line.Mid(At, Line.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, At) - At);
				bComment = Line.Contains(TEXT("EdGraphNode_Comment"));
				Layout.Places.Add(Name, FIntPoint(0, 0));
				if (bComment)
				{
					Layout.CommentSizes.Add(Name, FIntPoint(400, 100));
				}
			}
			else if (Line.StartsWith(TEXT("End Object")))
			{
				--Depth;
			}
			else if (Depth == 1 && Line.StartsWith(TEXT("NodePosX=")))
			{
				Layout.Places[Name].X = Value(Line);
			}
			else if (Depth == 1 && Line.StartsWith(TEXT("NodePosY=")))
			{
				Layout.Places[Name].Y = Value(Line);
			}
			else if (Depth == 1 && bComment && Line.StartsWith(TEXT("NodeWidth=")))
			{
				Layout.CommentSizes[Name].X = Value(Line);
			}
			else if (Depth == 1 && bComment && Line.StartsWith(TEXT("NodeHeight=")))
			{
				Layout.CommentSizes[Name].Y = Value(Line);
			}
		}
		return Layout;
	}

	FString LoadFixture(const TCHAR* RelativePath)
	{
		FString Text;
		EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *FPaths::Combine(FString(SORVAN_SOURCE_DIR), RelativePath))) << ToStd(RelativePath);
		return Text;
	}

	const TCHAR* const PackedGraphFixture = TEXT("Tests/NodeInsertion/Fixtures/PackedEventGraph.t3d");

	/** Whether the node's estimated box lies wholly inside the comment's box. */
	bool Frames(const UEdGraphNode* Comment, const UEdGraphNode* Node)
	{
		const FNodeSize Size = FSorvanixLayout::EstimateNodeSize(Node);
		return Comment->NodePosX <= Node->NodePosX && Node->NodePosX + Size.Width <= Comment->NodePosX + Comment->NodeWidth
			&& Comment->NodePosY <= Node->NodePosY && Node->NodePosY + Size.Height <= Comment->NodePosY + Comment->NodeHeight;
	}
}

// A selection pasted as the editor drew it keeps its arrangement: a graph packed as tightly as the
// engine's templates, with comment boxes around its groups, and the engine pastes of the other
// tests. Into an empty graph every node and comment stays where the text puts it; beside existing
// nodes all of them move by one offset, comments keeping their sizes.
TEST_F(FInjectT3DTest, APasteKeepsTheArrangementTheEditorDrew)
{
	const TCHAR* const Fixtures[] = {PackedGraphFixture,
		TEXT("Tests/BlueprintCompiler/Fixtures/EngineClipboardGraph.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/EnhancedInputActions.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/KnotsAndSplitRotator.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/FlowAndArrayNodes.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/PromotableOperators.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/SpawnActorWithSplitTransform.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/ComponentTableAndInputNodes.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/ArrayMacroAndTextBlockCalls.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/AsyncActionAndEnumNames.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/AxisAndDebugKeyEvents.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/EnumsCopiesAndMemberCalls.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/InheritedCallTargets.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/MathExpression.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/OneSelectionCopiedTwice.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/SubsystemAndCreateEvent.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/MembersCollectionsAndEnumsThatAreMissing.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/NodesNamingWhatIsMissing.t3d"),
		TEXT("Tests/BlueprintCompiler/Fixtures/EnginePastes/LegacyContainerFlags.t3d")};
	static int32 Round = 0;
	for (const TCHAR* Fixture : Fixtures)
	{
		const FString Text = LoadFixture(Fixture);
		const FTextLayout Written = ReadTextLayout(Text);
		UBlueprint* Empty = MakeActorBlueprint(FString::Printf(TEXT("BP_Arranged%d"), Round++));
		UBlueprint* Busy = MakeActorBlueprint(FString::Printf(TEXT("BP_Arranged%d"), Round++));
		UEdGraph* BusyGraph = EventGraph(Busy);
		UEdGraphNode* Existing = Spawn(BusyGraph, TEXT("Print String"), 400, 0);
		// Named apart from the pasted nodes, so that each of those keeps the name its text gives it.
		Existing->Rename(TEXT("ExistingPrint"));
		const FReply IntoEmpty = Inject(Text, Empty->GetPathName());
		ASSERT_EQ(IntoEmpty.Status, 200) << ToStd(Fixture) << "\n" << ToStd(IntoEmpty.Body);
		const FReply BesideOthers = Inject(Text, Busy->GetPathName());
		ASSERT_EQ(BesideOthers.Status, 200) << ToStd(Fixture) << "\n" << ToStd(BesideOthers.Body);

		TOptional<FIntPoint> Offset;
		for (const TPair<FString, FIntPoint>& Entry : Written.Places)
		{
			const UEdGraphNode* InEmpty = FindNode(EventGraph(Empty), Entry.Key);
			const UEdGraphNode* Beside = FindNode(BusyGraph, Entry.Key);
			// A node of a class this editor lacks is left out (and named by the reply).
			EXPECT_EQ(InEmpty != nullptr, Beside != nullptr) << ToStd(Fixture) << " " << ToStd(Entry.Key);
			if (InEmpty == nullptr || Beside == nullptr)
			{
				continue;
			}
			EXPECT_EQ(FIntPoint(InEmpty->NodePosX, InEmpty->NodePosY), Entry.Value) << ToStd(Fixture) << " " << ToStd(Entry.Key);
			const FIntPoint Moved(Beside->NodePosX - Entry.Value.X, Beside->NodePosY - Entry.Value.Y);
			EXPECT_EQ(Moved, Offset.Get(Moved)) << ToStd(Fixture) << " " << ToStd(Entry.Key);
			Offset = Moved;
			if (const FIntPoint* Size = Written.CommentSizes.Find(Entry.Key))
			{
				EXPECT_EQ(FIntPoint(InEmpty->NodeWidth, InEmpty->NodeHeight), *Size) << ToStd(Fixture) << " " << ToStd(Entry.Key);
				EXPECT_EQ(FIntPoint(Beside->NodeWidth, Beside->NodeHeight), *Size) << ToStd(Fixture) << " " << ToStd(Entry.Key);
			}
		}
		EXPECT_EQ(FIntPoint(Existing->NodePosX, Existing->NodePosY), FIntPoint(400, 0)) << ToStd(Fixture);
	}
}

// The same graph written with its nodes crowded onto each other is laid out, and each comment box
// frames the nodes it held.
TEST_F(FInjectT3DTest, APasteWhoseNodesReallyOverlapIsLaidOutAndItsCommentsFrameThem)
{
	// Every node but the comments pulled to an eighth of its distance from X = 0.
	FString Crowded;
	bool bComment = false;
	TArray<FString> Lines;
	LoadFixture(PackedGraphFixture).ParseIntoArrayLines(Lines);
	for (const FString& Line : Lines)
	{
		bComment = Line.StartsWith(TEXT("Begin Object")) ? Line.Contains(TEXT("EdGraphNode_Comment")) : bComment;
		const bool bX = !bComment && Line.TrimStart().StartsWith(TEXT("NodePosX="));
		Crowded += bX ? FString::Printf(TEXT("   NodePosX=%d"), FCString::Atoi(*Line.Mid(Line.Find(TEXT("=")) + 1)) / 8) : Line;
		Crowded += TEXT("\n");
	}
	const FTextLayout Written = ReadTextLayout(Crowded);
	UBlueprint* Target = MakeActorBlueprint(TEXT("BP_Crowded"));
	UEdGraph* TargetGraph = EventGraph(Target);
	const FReply Reply = Inject(Crowded, Target->GetPathName());
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);

	TArray<UEdGraphNode*> Nodes;
	TArray<UEdGraphNode*> Comments;
	for (const TPair<FString, FIntPoint>& Entry : Written.Places)
	{
		UEdGraphNode* Node = FindNode(TargetGraph, Entry.Key);
		ASSERT_NE(Node, nullptr) << ToStd(Entry.Key);
		(Written.CommentSizes.Contains(Entry.Key) ? Comments : Nodes).Add(Node);
	}
	ASSERT_EQ(Comments.Num(), 2);
	int32 Framed = 0;
	for (const UEdGraphNode* Node : Nodes)
	{
		for (const UEdGraphNode* Other : Nodes)
		{
			const bool bKnot = Node->GetClass()->GetName().Contains(TEXT("Knot")) || Other->GetClass()->GetName().Contains(TEXT("Knot"));
			const FNodeSize A = FSorvanixLayout::EstimateNodeSize(Node);
			const FNodeSize B = FSorvanixLayout::EstimateNodeSize(Other);
			const bool bOverlap = Node->NodePosX < Other->NodePosX + B.Width && Other->NodePosX < Node->NodePosX + A.Width
				&& Node->NodePosY < Other->NodePosY + B.Height && Other->NodePosY < Node->NodePosY + A.Height;
			EXPECT_TRUE(Node == Other || bKnot || !bOverlap) << ToStd(Node->GetName()) << " / " << ToStd(Other->GetName());
		}
		const bool bFramed = Frames(Comments[0], Node) || Frames(Comments[1], Node);
		EXPECT_TRUE(bFramed) << ToStd(Node->GetName());
		Framed += bFramed ? 1 : 0;
	}
	EXPECT_EQ(Framed, Nodes.Num());
}

// Nodes pasted with nothing to wire to are parked with their comment box; the first wire to an
// existing node places them beside it, and the comment goes with them and frames them there.
TEST_F(FInjectT3DTest, ACommentPastedAroundParkedNodesGoesWithThemOnTheirFirstWire)
{
	// A graph whose only node is a print; the paste's own begin-play event stays its only one.
	UBlueprint* Wired = MakeActorBlueprint(TEXT("BP_FirstWire"));
	UEdGraph* WiredGraph = EventGraph(Wired);
	UEdGraphNode* Existing = Spawn(WiredGraph, TEXT("Print String"), 400, 0);
	Existing->Rename(TEXT("ExistingPrint"));
	Module.ArmDiffSessionForRun(FString(), Wired->GetPathName());
	// What follows is the run's own tool calls.
	const FSorvanixModule::FRunToolCallScope RunCall(Module, Module.CurrentSessionId);
	const FReply Pasted = Inject(LoadFixture(PackedGraphFixture), Wired->GetPathName());
	ASSERT_EQ(Pasted.Status, 200) << ToStd(Pasted.Body);
	UEdGraphNode* Comment = FindNode(WiredGraph, TEXT("EdGraphNode_Comment_0"));
	UEdGraphNode* Target = FindNode(WiredGraph, TEXT("K2Node_CallFunction_1"));
	ASSERT_TRUE(Comment != nullptr && Target != nullptr);
	const FIntPoint ParkedAt(Comment->NodePosX, Comment->NodePosY);
	ASSERT_TRUE(Module.GetActiveSession()->ParkedNodes.Contains(Target->NodeGuid));

	const FReply Edited = Call(Module, &FSorvanixModule::HandleEditGraph, FString::Printf(
		TEXT("{\"blueprint\": \"%s\", \"operations\": [{\"action\": \"connect\", \"source_node\": \"%s\", \"source_pin\": \"then\", \"target_node\": \"%s\", \"target_pin\": \"execute\"}]}"),
		*Wired->GetPathName(), *Existing->GetName(), *Target->GetName()));
	ASSERT_EQ(Edited.Status, 200) << ToStd(Edited.Body);
	EXPECT_NE(FIntPoint(Comment->NodePosX, Comment->NodePosY), ParkedAt);
	EXPECT_EQ(FIntPoint(Existing->NodePosX, Existing->NodePosY), FIntPoint(400, 0));
	for (const TCHAR* Name : {TEXT("K2Node_Event_0"), TEXT("K2Node_CallFunction_0"), TEXT("K2Node_CallFunction_1")})
	{
		const UEdGraphNode* Node = FindNode(WiredGraph, Name);
		ASSERT_NE(Node, nullptr) << ToStd(Name);
		EXPECT_TRUE(Frames(Comment, Node)) << ToStd(Name);
		EXPECT_FALSE(Module.GetActiveSession()->ParkedNodes.Contains(Node->NodeGuid)) << ToStd(Name);
	}
}

namespace
{
	/** "Node.Pin" of every orphaned pin of the graph's nodes. */
	TArray<FString> OrphanedPins(const UEdGraph* Graph)
	{
		TArray<FString> Orphans;
		for (const UEdGraphNode* Node : Graph->Nodes)
		{
			for (const UEdGraphPin* Each : Node->Pins)
			{
				if (Each->bOrphanedPin)
				{
					Orphans.Add(Node->GetName() + TEXT(".") + Each->PinName.ToString());
				}
			}
		}
		return Orphans;
	}
}

// A selection copied in the engine names, on its pins, the nodes that were not copied. Text as the
// engine writes it pastes whole: those links are left out and each is named. Text written with
// placeholders is the writer's own, and a link of it to a pin that exists nowhere is still refused.
TEST_F(FInjectT3DTest, EngineTextOfASelectionPastesWholeAndNamesItsLinksToNodesNotCopied)
{
	const FString Selection = LoadEnginePaste(TEXT("SelectionWithOutsideLinks.t3d"));
	ASSERT_FALSE(Selection.IsEmpty());
	const FReply Reply = Inject(Selection);
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("nodes_imported")), 2);
	const UEdGraphNode* Branch = FindNode(Graph, TEXT("K2Node_IfThenElse_3"));
	const UEdGraphNode* Printed = FindNode(Graph, TEXT("K2Node_CallFunction_12"));
	ASSERT_TRUE(Branch && Printed);
	EXPECT_TRUE(IsLinkedTo(Pin(Branch, TEXT("then")), TEXT("K2Node_CallFunction_12"), TEXT("execute")));
	EXPECT_TEXT_EQ(Pin(Printed, TEXT("InString"))->DefaultValue, TEXT("Ready"));
	const TCHAR* const LeftOut[] = {TEXT("K2Node_IfThenElse_3.execute -> K2Node_Event_4"), TEXT("K2Node_IfThenElse_3.Condition -> K2Node_VariableGet_7"),
		TEXT("K2Node_IfThenElse_3.else -> K2Node_CallFunction_40"), TEXT("K2Node_CallFunction_12.then -> K2Node_CallFunction_41"),
		TEXT("K2Node_CallFunction_12.InString -> K2Node_CallFunction_39")};
	for (const TCHAR* Link : LeftOut)
	{
		EXPECT_TEXT_CONTAINS(AllWarnings(Reply), FString::Printf(TEXT("Link %s was left out"), Link));
	}
	EXPECT_EQ(Warnings(Reply).Num(), UE_ARRAY_COUNT(LeftOut)) << ToStd(Reply.Body);
	EXPECT_TRUE(LinksAreWhole(Graph));
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success"))) << ToStd(Reply.Body);

	const int32 Nodes = Graph->Nodes.Num();
	// The same nodes with their GUIDs written as placeholders.
	const FReply Refused = Inject(Selection.Replace(TEXT("NodeGuid="), TEXT("NodeGuid=GUID_"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Refused.Status, 400) << ToStd(Refused.Body);
	EXPECT_TEXT_EQ(Refused.ErrorCode(), TEXT("INVALID_T3D"));
	EXPECT_TEXT_CONTAINS(Refused.ErrorMessage(), TEXT("which is not defined in this write call and does not exist in the graph"));
	EXPECT_EQ(Graph->Nodes.Num(), Nodes);
}

// A custom event pasted with the calls of it: once the event's function is there, each call's
// parameter pin is the live one and carries its link; no orphaned copy of it is left.
TEST_F(FInjectT3DTest, AnEventPastedWithItsCallersLeavesNoOrphanedCopyOfItsParameter)
{
	const FReply Reply = Inject(LoadEnginePaste(TEXT("EventPastedWithItsCallers.t3d")));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_TEXT_EQ(OrphanedPins(Graph), TArray<FString>());
	for (const TCHAR* Call : {TEXT("K2Node_CallFunction_0"), TEXT("K2Node_CallFunction_1")})
	{
		SCOPED_TRACE(FTCHARToUTF8(Call).Get());
		const UEdGraphNode* Node = FindNode(Graph, Call);
		ASSERT_NE(Node, nullptr);
		const int32 Amounts = Node->Pins.FilterByPredicate([](const UEdGraphPin* Each) { return Each->PinName == FName(TEXT("Amount")); }).Num();
		EXPECT_EQ(Amounts, 1);
		EXPECT_TRUE(IsLinkedTo(Pin(Node, TEXT("Amount")), TEXT("K2Node_CallFunction_2"), TEXT("ReturnValue")));
	}
	EXPECT_TRUE(LinksAreWhole(Graph));
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success"))) << ToStd(Reply.Body);
}

// Operators paste with the pin types they were written with: no conversion node the text does not
// have is put in, an int beside a double stays one, and the compile takes them as they are.
TEST_F(FInjectT3DTest, OperatorsPasteWithTheirWrittenTypesAndNothingPutBetween)
{
	const int32 NodesBefore = Graph->Nodes.Num();
	const FReply Reply = Inject(LoadEnginePaste(TEXT("PromotableOperatorShapes.t3d")));
	ASSERT_EQ(Reply.Status, 200) << ToStd(Reply.Body);
	EXPECT_EQ(Reply.Data()->GetNumberField(TEXT("nodes_imported")), 9);
	EXPECT_EQ(Graph->Nodes.Num(), NodesBefore + 9);
	EXPECT_TEXT_EQ(Warnings(Reply), TArray<FString>());
	const UEdGraphNode* IntBesideDouble = FindNode(Graph, TEXT("K2Node_PromotableOperator_3"));
	ASSERT_NE(IntBesideDouble, nullptr);
	EXPECT_TEXT_EQ(Pin(IntBesideDouble, TEXT("A"))->PinType.PinCategory.ToString(), TEXT("real"));
	EXPECT_TEXT_EQ(Pin(IntBesideDouble, TEXT("A"))->DefaultValue, TEXT("2.500000"));
	EXPECT_TEXT_EQ(Pin(IntBesideDouble, TEXT("B"))->PinType.PinCategory.ToString(), TEXT("int"));
	EXPECT_TRUE(IsLinkedTo(Pin(IntBesideDouble, TEXT("B")), TEXT("K2Node_CallFunction_1"), TEXT("ReturnValue")));
	EXPECT_TRUE(LinksAreWhole(Graph));
	EXPECT_TRUE(Reply.Data()->GetBoolField(TEXT("compile_success"))) << ToStd(Reply.Body);
}

// Pastes of 1,500 nodes and their deletion, once the undo history lets them go and a collection ran,
// leave the object list as long as it was: each pasted node's place goes to a later object. Before,
// every paste added 1,500 places for good, which the collector marked and every walk over all objects
// (an asset's rename, move or delete) stepped through at each use.
TEST_F(FInjectT3DTest, PastesAndDeletesOfManyNodesLeaveTheObjectListAsLongAsBefore)
{
	constexpr int32 Knots = 1500;
	const std::string Graph = "{\"blueprint\":\"" + std::string(TCHAR_TO_UTF8(*Blueprint->GetPathName())) + R"(","graph":"EventGraph")";
	const auto PasteAndDelete = [&]()
	{
		const FReply Pasted = Call(Module, &FSorvanixModule::HandleInjectT3D, FString(UTF8_TO_TCHAR((Graph + ",\"t3d\":" + SorvanTestBlueprintRequests::KnotChainJson(Knots) + "}").c_str())));
		const std::vector<std::string> Names = SorvanTestBlueprintRequests::PastedKnotNames(std::string(TCHAR_TO_UTF8(*Pasted.Body)));
		ASSERT_EQ(Names.size(), size_t(Knots)) << TCHAR_TO_UTF8(*Pasted.Body.Left(400));
		const FReply Deleted = Call(Module, &FSorvanixModule::HandleEditGraph,
			FString(UTF8_TO_TCHAR((Graph + ",\"operations\":" + SorvanTestBlueprintRequests::DeleteOperationsJson(Names) + "}").c_str())));
		ASSERT_EQ(Deleted.Status, 200) << TCHAR_TO_UTF8(*Deleted.Body.Left(400));
		// As the undo cap does with old steps: the history lets the nodes go, and a collection frees them.
		GEditor->Trans->Reset(FText::GetEmpty());
		CollectGarbage(GARBAGE_COLLECTION_KEEPFLAGS);
	};
	PasteAndDelete();
	const int32 Slots = UE::CoreUObject::Private::GetObjectArrayNum();
	for (int32 Cycle = 0; Cycle < 4; ++Cycle)
	{
		PasteAndDelete();
	}
	EXPECT_EQ(EventGraph(Blueprint)->Nodes.Num(), 2) << "the event and the print the test began with";
	EXPECT_LT(UE::CoreUObject::Private::GetObjectArrayNum() - Slots, Knots) << "four pastes of " << Knots << " nodes, deleted and collected";
}
