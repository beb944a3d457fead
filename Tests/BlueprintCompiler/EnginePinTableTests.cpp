// The stand-in's nodes checked against what the engine writes: each row pastes an engine clipboard
// text (the shapes the engine maker's template graphs hold) and holds every pin record of the text
// to the node the paste built: present, not orphaned, with the same name, direction, type and value,
// and the node's pins are the text's, in the text's order, with none added.

#include "BlueprintTestWorld.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraphSchema_K2.h"
#include "EdGraphUtilities.h"
#include "K2Node.h"
#include "K2Node_GenericToText.h"
#include "K2Node_GetClassDefaults.h"
#include "Templates/Casts.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "SorvanTestGraphs.h"
#include "SorvanTestStrings.h"
#include "UObject/ObjectText.h"

#include <gtest/gtest.h>

using namespace BlueprintTestWorld;

namespace
{
	struct FMember
	{
		const TCHAR* Name;
		FEdGraphPinType Type;
	};

	struct FEngineTextRow
	{
		const TCHAR* Fixture;
		const TCHAR* ParentClass;
		TArray<FMember> Members;
	};

	FEdGraphPinType RealPinType()
	{
		FEdGraphPinType Real = MakePinType(UEdGraphSchema_K2::PC_Real);
		Real.PinSubCategory = UEdGraphSchema_K2::PC_Double;
		return Real;
	}

	FEdGraphPinType ObjectArrayOf(const TCHAR* ClassName)
	{
		return MakePinType(UEdGraphSchema_K2::PC_Object, FindClass(ClassName), EPinContainerType::Array);
	}

	TArray<FEngineTextRow> Rows()
	{
		Initialize();
		return {
			{TEXT("EngineTemplates/MacrosAndGetVariations.t3d"), TEXT("Actor"),
				{{TEXT("Target"), MakePinType(UEdGraphSchema_K2::PC_Object, FindClass(TEXT("Actor")))}, {TEXT("Count"), MakePinType(UEdGraphSchema_K2::PC_Int)},
					{TEXT("bReady"), MakePinType(UEdGraphSchema_K2::PC_Boolean)}}},
			{TEXT("EngineTemplates/OperatorsAndOutputTypes.t3d"), TEXT("Actor"), {{TEXT("Starts"), ObjectArrayOf(TEXT("PlayerStart"))}}},
			{TEXT("EngineTemplates/ContainersAndClassDefaults.t3d"), TEXT("Actor"), {{TEXT("Speed"), RealPinType()}}},
			// The standard library's loops are held to the engine's text of them, not to a list of their own.
			{TEXT("EngineTemplates/StandardLoopMacros.t3d"), TEXT("Actor"), {{TEXT("Scores"), MakePinType(UEdGraphSchema_K2::PC_Int, nullptr, EPinContainerType::Array)}}},
			// The generic To Text node as the engine writes it, between the event whose value it reads and a text variable.
			{TEXT("EngineTemplates/ToTextOfAnEventValue.t3d"), TEXT("Actor"), {{TEXT("CountText"), MakePinType(UEdGraphSchema_K2::PC_Text)}}},
			// Operators as written: unlinked wildcards, a split Vector2D operand, an int beside a double (linked or not).
			{TEXT("EnginePastes/PromotableOperatorShapes.t3d"), TEXT("Actor"), {}},
		};
	}

	FString LoadTemplate(const TCHAR* File)
	{
		FString Text;
		FFileHelper::LoadFileToString(Text, *FPaths::Combine(FString(SORVAN_SOURCE_DIR), TEXT("Tests/BlueprintCompiler/Fixtures"), File));
		return Text;
	}

	FString DescribeType(const FEdGraphPinType& Type)
	{
		return FString::Printf(TEXT("%s/%s/%s/%d%s"), *Type.PinCategory.ToString(), *Type.PinSubCategory.ToString(),
			Type.PinSubCategoryObject ? *Type.PinSubCategoryObject->GetName() : TEXT("-"), (int32)Type.ContainerType, Type.bIsReference ? TEXT("&") : TEXT(""));
	}

	/** How the built pin differs from the pin the text wrote; empty when it does not. */
	FString Differences(const UEdGraphPin& Written, const UEdGraphPin* Built, bool bValueWritten)
	{
		if (Built == nullptr)
		{
			return TEXT("missing");
		}
		TArray<FString> Found;
		if (Built->bOrphanedPin)
		{
			Found.Add(TEXT("orphaned"));
		}
		if (DescribeType(Built->PinType) != DescribeType(Written.PinType))
		{
			Found.Add(FString::Printf(TEXT("type %s, text %s"), *DescribeType(Built->PinType), *DescribeType(Written.PinType)));
		}
		if (bValueWritten && !Built->DefaultValue.Equals(Written.DefaultValue, ESearchCase::CaseSensitive))
		{
			Found.Add(FString::Printf(TEXT("value \"%s\", text \"%s\""), *Built->DefaultValue, *Written.DefaultValue));
		}
		if (Built->DefaultObject != Written.DefaultObject)
		{
			const auto PathOf = [](const UObject* Object) { return Object ? Object->GetPathName() : FString(TEXT("None")); };
			Found.Add(FString::Printf(TEXT("object %s, text %s"), *PathOf(Built->DefaultObject), *PathOf(Written.DefaultObject)));
		}
		return FString::Join(Found, TEXT("; "));
	}

	FString DescribePinKey(const UEdGraphPin& Pin)
	{
		return FString(Pin.Direction == EGPD_Output ? TEXT(">") : TEXT("<")) + TEXT("'") + (Pin.PinName.IsNone() ? FString() : Pin.PinName.ToString()) + TEXT("'");
	}

	/**
	 * "Node: pins ..., text ..." where the node's pins are not the text's, in its order, with none added.
	 * A hidden pin the text leaves out (a self-context target) is no added pin: it is neither drawn nor linked.
	 */
	void ComparePinOrder(const UEdGraphNode* Node, const FString& NodeName, const TArray<FString>& Written, TArray<FString>& OutResult)
	{
		TArray<FString> Built;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			const FString Key = DescribePinKey(*Pin);
			if (!Pin->bHidden || Written.Contains(Key))
			{
				Built.Add(Key);
			}
		}
		if (Built != Written)
		{
			OutResult.Add(FString::Printf(TEXT("%s: pins %s, text %s"), *NodeName, *FString::Join(Built, TEXT(" ")), *FString::Join(Written, TEXT(" "))));
		}
	}

	/** "Node.Pin: difference" for every pin record of the text that the pasted graph does not hold as written. */
	TArray<FString> CompareWithText(UEdGraph* Graph, const FString& Text)
	{
		TArray<FString> Result;
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, true);
		UEdGraphNode* Node = nullptr;
		FString NodeName;
		TArray<FString> WrittenOrder;
		for (const FString& RawLine : Lines)
		{
			const FString Line = RawLine.TrimStartAndEnd();
			if (Line.StartsWith(TEXT("End Object")) && Node)
			{
				ComparePinOrder(Node, NodeName, WrittenOrder, Result);
				Node = nullptr;
				continue;
			}
			if (Line.StartsWith(TEXT("Begin Object")))
			{
				WrittenOrder.Reset();
				ObjectText::ParseAttribute(Line, TEXT("Name"), NodeName);
				Node = nullptr;
				for (UEdGraphNode* Each : Graph->Nodes)
				{
					Node = Each && Each->GetName() == NodeName ? Each : Node;
				}
				if (Node == nullptr)
				{
					Result.Add(NodeName + TEXT(": not pasted"));
				}
				continue;
			}
			if (Node == nullptr || !Line.StartsWith(TEXT("CustomProperties Pin (")))
			{
				continue;
			}
			UEdGraphPin* Written = UEdGraphPin::CreatePin(Node);
			FString Error;
			const bool bRead = Written->ImportTextItem(*Line.RightChop(FString(TEXT("CustomProperties Pin ")).Len()), &Error, nullptr, nullptr);
			const FString PinName = Written->PinName.IsNone() ? FString(TEXT("(unnamed)")) : FString::Printf(TEXT("'%s'"), *Written->PinName.ToString());
			WrittenOrder.Add(DescribePinKey(*Written));
			const FString Difference = bRead ? Differences(*Written, Node->FindPin(Written->PinName, Written->Direction), Line.Contains(TEXT(",DefaultValue="))) : TEXT("record unreadable: ") + Error;
			if (!Difference.IsEmpty())
			{
				Result.Add(FString::Printf(TEXT("%s.%s: %s"), *NodeName, *PinName, *Difference));
			}
			Written->MarkAsGarbage();
			delete Written;
		}
		return Result;
	}

	/** A Blueprint with the row's members, compiled so its skeleton holds them, and the row's text pasted into its event graph. */
	UBlueprint* PasteRow(const FEngineTextRow& Row, const FString& Text)
	{
		UBlueprint* Blueprint = NewBlueprint(Row.ParentClass);
		for (const FMember& Member : Row.Members)
		{
			FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(Member.Name), Member.Type);
		}
		Compile(Blueprint);
		TSet<UEdGraphNode*> Imported;
		FEdGraphUtilities::ImportNodesFromText(Blueprint->UbergraphPages[0], Text, Imported);
		return Blueprint;
	}
}

TEST(EnginePinTable, EveryPinTheEngineWroteIsOnThePastedNodeAsWritten)
{
	for (const FEngineTextRow& Row : Rows())
	{
		SCOPED_TRACE(FTCHARToUTF8(Row.Fixture).Get());
		const FString Text = LoadTemplate(Row.Fixture);
		ASSERT_FALSE(Text.IsEmpty());
		UBlueprint* Blueprint = PasteRow(Row, Text);
		EXPECT_TEXT_EQ(FString::Join(CompareWithText(Blueprint->UbergraphPages[0], Text), TEXT("\n")), FString());
		const FCompilerResultsLog Log = Compile(Blueprint);
		EXPECT_EQ(Log.NumErrors + Log.NumWarnings, 0) << FTCHARToUTF8(*Describe(Log)).Get();
	}
}

// The exec chain through the macros and the impure gets is whole after the paste: the compile
// would not see an orphaned link as lost, the chain is followed pin by pin.
TEST(EnginePinTable, ExecChainRunsThroughMacrosAndValidatedGets)
{
	const FEngineTextRow Row = Rows()[0];
	UBlueprint* Blueprint = PasteRow(Row, LoadTemplate(Row.Fixture));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	const TPair<const TCHAR*, const TCHAR*> Chain[] = {{TEXT("K2Node_CustomEvent_0"), TEXT("then")}, {TEXT("K2Node_VariableGet_0"), TEXT("then")},
		{TEXT("K2Node_MacroInstance_0"), TEXT("  ")}, {TEXT("K2Node_VariableGet_2"), TEXT("then")}, {TEXT("K2Node_MacroInstance_1"), TEXT("A")}};
	const TCHAR* Next[] = {TEXT("K2Node_VariableGet_0"), TEXT("K2Node_MacroInstance_0"), TEXT("K2Node_VariableGet_2"), TEXT("K2Node_MacroInstance_1"), TEXT("K2Node_MacroInstance_2")};
	for (int32 Index = 0; Index < UE_ARRAY_COUNT(Chain); ++Index)
	{
		SCOPED_TRACE(FTCHARToUTF8(Chain[Index].Key).Get());
		UEdGraphNode* From = nullptr;
		for (UEdGraphNode* Each : Graph->Nodes)
		{
			From = Each && Each->GetName() == Chain[Index].Key ? Each : From;
		}
		ASSERT_NE(From, nullptr);
		const UEdGraphPin* Out = From->FindPin(FName(Chain[Index].Value), EGPD_Output);
		ASSERT_NE(Out, nullptr);
		EXPECT_FALSE(Out->bOrphanedPin);
		ASSERT_EQ(Out->LinkedTo.Num(), 1);
		EXPECT_TEXT_EQ(Out->LinkedTo[0]->GetOwningNode()->GetName(), FString(Next[Index]));
		EXPECT_FALSE(Out->LinkedTo[0]->bOrphanedPin);
		EXPECT_FALSE(CastChecked<UK2Node>(From)->IsNodePure());
	}
}

// Set afterwards, the class pin types the output at once, and a link feeding it does too.
TEST(EnginePinTable, ClassPinTypesTheOutputWhenSetOrLinked)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	UEdGraphNode* Find = Spawn(Graph, TEXT("Get All Actors Of Class"));
	ASSERT_NE(Find, nullptr);
	UEdGraphPin* ClassPin = Find->FindPin(FName(TEXT("ActorClass")), EGPD_Input);
	const UEdGraphPin* Found = Find->FindPin(FName(TEXT("OutActors")), EGPD_Output);
	ASSERT_TRUE(ClassPin && Found);
	EXPECT_EQ(Found->PinType.PinSubCategoryObject, FindClass(TEXT("Actor")));
	Graph->GetSchema()->TrySetDefaultObject(*ClassPin, FindClass(TEXT("PlayerStart")));
	EXPECT_EQ(Found->PinType.PinSubCategoryObject, FindClass(TEXT("PlayerStart")));
	EXPECT_TRUE(Found->PinType.IsArray());
	Graph->GetSchema()->TrySetDefaultObject(*ClassPin, nullptr);
	EXPECT_EQ(Found->PinType.PinSubCategoryObject, FindClass(TEXT("Actor")));

	// Linked, the class the feeding pin carries types the output; unlinked, the declared type is back.
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("StartClass")), MakePinType(UEdGraphSchema_K2::PC_Class, FindClass(TEXT("PlayerStart")))));
	Compile(Blueprint);
	UEdGraphNode* Getter = Spawn(Graph, TEXT("Get StartClass"), Blueprint);
	ASSERT_NE(Getter, nullptr);
	ASSERT_TRUE(Link(Getter, TEXT("StartClass"), Find, TEXT("ActorClass")));
	EXPECT_EQ(Found->PinType.PinSubCategoryObject, FindClass(TEXT("PlayerStart")));
	EXPECT_TRUE(Found->PinType.IsArray());
	Graph->GetSchema()->BreakPinLinks(*ClassPin, true);
	EXPECT_EQ(Found->PinType.PinSubCategoryObject, FindClass(TEXT("Actor")));
}

// Every core struct's value as the editor fills it in is a value its own compile reads, the
// transform's "x,y,z|p,y,r|sx,sy,sz" form among them.
TEST(EnginePinTable, CoreStructDefaultsAreValuesTheCompileReads)
{
	const UEdGraphSchema_K2* Schema = (const UEdGraphSchema_K2*)UEdGraphSchema_K2::StaticClass()->GetDefaultObject();
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	UEdGraphNode* Owner = Spawn(Blueprint->UbergraphPages[0], TEXT("Branch"));
	for (const TCHAR* Path : {TEXT("/Script/CoreUObject.Vector"), TEXT("/Script/CoreUObject.Rotator"), TEXT("/Script/CoreUObject.Vector2D"), TEXT("/Script/CoreUObject.LinearColor"),
			 TEXT("/Script/CoreUObject.Transform")})
	{
		SCOPED_TRACE(FTCHARToUTF8(Path).Get());
		UScriptStruct* Struct = UClass::TryFindTypeSlow<UScriptStruct>(Path);
		ASSERT_NE(Struct, nullptr);
		UEdGraphPin* Pin = UEdGraphPin::CreatePin(Owner);
		Pin->PinType = MakePinType(UEdGraphSchema_K2::PC_Struct, Struct);
		const FString Default = Schema->GetDefaultValueForType(Pin->PinType);
		EXPECT_FALSE(Default.IsEmpty());
		EXPECT_TEXT_EQ(Schema->IsPinDefaultValid(Pin, Default, nullptr, FText::GetEmpty()), FString());
		Pin->MarkAsGarbage();
		delete Pin;
	}
}

// The Add Component node of the menu, by the name the engine's menu shows, compiles where it runs:
// the Relative Transform the node fills in is a value the compile reads.
TEST(EnginePinTable, AddStaticMeshComponentByItsMenuNameCompilesWhereItRuns)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	UEdGraphNode* Event = Spawn(Graph, TEXT("Event BeginPlay"));
	UEdGraphNode* Add = Spawn(Graph, TEXT("Add Static Mesh Component"));
	ASSERT_TRUE(Event && Add);
	EXPECT_TEXT_EQ(Add->GetClass()->GetName(), FString(TEXT("K2Node_AddComponent")));
	ASSERT_TRUE(Link(Event, TEXT("then"), Add, TEXT("execute")));
	const UEdGraphPin* Result = Add->FindPin(UEdGraphSchema_K2::PN_ReturnValue, EGPD_Output);
	ASSERT_NE(Result, nullptr);
	EXPECT_EQ(Result->PinType.PinSubCategoryObject, FindClass(TEXT("StaticMeshComponent")));
	const FCompilerResultsLog Log = Compile(Blueprint);
	EXPECT_EQ(Log.NumErrors, 0) << FTCHARToUTF8(*Describe(Log)).Get();
}

namespace
{
	TArray<FString> OutputNames(const UEdGraphNode* Node)
	{
		TArray<FString> Names;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin->Direction == EGPD_Output)
			{
				Names.Add(Pin->PinName.ToString());
			}
		}
		return Names;
	}

	TArray<FString> ShownRecords(const TArray<FOptionalPinFromProperty>& Records)
	{
		TArray<FString> Names;
		for (const FOptionalPinFromProperty& Record : Records)
		{
			if (Record.bShowPin)
			{
				Names.Add(Record.PropertyName.ToString());
			}
		}
		return Names;
	}
}

// A class just chosen on Get Class Defaults shows the properties the class declares and hides what it
// inherits, with a record for each; the records, not the class, decide the pins from then on, through
// a copy and paste of the node's text.
TEST(EnginePinTable, GetClassDefaultsShowsWhatItsRecordsSay)
{
	UBlueprint* Blueprint = NewBlueprint(TEXT("Actor"));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	FGraphNodeCreator<UK2Node_GetClassDefaults> Creator(*Graph);
	UK2Node_GetClassDefaults* Node = Creator.CreateNode(false);
	Creator.Finalize();
	const UEdGraphSchema* Schema = Graph->GetSchema();
	Schema->TrySetDefaultObject(*Node->GetClassPin(), FindClass(TEXT("StaticMeshActor")));
	EXPECT_TEXT_EQ(OutputNames(Node), TArray<FString>{TEXT("StaticMeshComponent")});
	EXPECT_TEXT_EQ(ShownRecords(Node->ShowPinForProperties), TArray<FString>{TEXT("StaticMeshComponent")});
	EXPECT_TRUE(Node->ShowPinForProperties.ContainsByPredicate([](const FOptionalPinFromProperty& Record) { return Record.PropertyName == FName(TEXT("InitialLifeSpan")); }));

	Schema->TrySetDefaultObject(*Node->GetClassPin(), FindClass(TEXT("Actor")));
	EXPECT_TRUE(OutputNames(Node).Contains(TEXT("InitialLifeSpan")));
	EXPECT_TEXT_EQ(OutputNames(Node), ShownRecords(Node->ShowPinForProperties));

	// Shown or hidden by the user, the choice is in the node's text and a paste of it keeps it.
	for (FOptionalPinFromProperty& Record : Node->ShowPinForProperties)
	{
		Record.bShowPin = Record.PropertyName == FName(TEXT("Tags")) || Record.PropertyName == FName(TEXT("bHidden"));
	}
	Node->ReconstructNode();
	const TArray<FString> Chosen = {TEXT("bHidden"), TEXT("Tags")};
	EXPECT_TEXT_EQ(OutputNames(Node), Chosen);
	const FString Text = SorvanTestGraphs::ExportWholeGraph(Graph);
	UBlueprint* Other = NewBlueprint(TEXT("Actor"));
	TSet<UEdGraphNode*> Imported;
	FEdGraphUtilities::ImportNodesFromText(Other->UbergraphPages[0], Text, Imported);
	ASSERT_EQ(Imported.Num(), 1);
	UEdGraphNode* Pasted = *Imported.CreateIterator();
	EXPECT_TEXT_EQ(OutputNames(Pasted), Chosen);
	Pasted->ReconstructNode();
	EXPECT_TEXT_EQ(OutputNames(Pasted), Chosen);
}

// To Text converts as the typed conversion of its value's type does, keeps that type through an export
// and a paste of its own text, and a value of no type, or of one nothing converts to text, does not compile.
TEST(EnginePinTable, ToTextConvertsItsValueAndKeepsItsTypeThroughItsOwnText)
{
	const FEngineTextRow Row = Rows()[4];
	UBlueprint* Blueprint = PasteRow(Row, LoadTemplate(Row.Fixture));
	UEdGraph* Graph = Blueprint->UbergraphPages[0];
	const auto FindToText = [Graph]()
	{
		UK2Node_GenericToText* Found = nullptr;
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			Found = Found ? Found : Cast<UK2Node_GenericToText>(Node);
		}
		return Found;
	};
	ASSERT_NE(FindToText(), nullptr);
	ASSERT_NE(FindToText()->GetConversionFunction(), nullptr);
	EXPECT_TEXT_EQ(FindToText()->GetConversionFunction()->GetName(), FString(TEXT("Conv_IntToText")));

	// The graph's own text, pasted in place of the graph, builds the same nodes.
	const FString Text = SorvanTestGraphs::ExportWholeGraph(Graph);
	const TArray<TObjectPtr<UEdGraphNode>> Pasted = Graph->Nodes;
	for (UEdGraphNode* Node : Pasted)
	{
		Node->DestroyNode();
	}
	TSet<UEdGraphNode*> Imported;
	FEdGraphUtilities::ImportNodesFromText(Graph, Text, Imported);
	EXPECT_TEXT_EQ(FString::Join(CompareWithText(Graph, Text), TEXT("\n")), FString());
	FCompilerResultsLog Log = Compile(Blueprint);
	EXPECT_EQ(Log.NumErrors + Log.NumWarnings, 0) << FTCHARToUTF8(*Describe(Log)).Get();

	// Unlinked, the value has no type; linked to a hit result, it has one nothing converts to text.
	UK2Node_GenericToText* ToText = FindToText();
	ASSERT_NE(ToText, nullptr);
	UEdGraphPin* Value = ToText->GetValuePin();
	Graph->GetSchema()->BreakPinLinks(*Value, true);
	EXPECT_EQ(Value->PinType.PinCategory, UEdGraphSchema_K2::PC_Wildcard);
	Log = Compile(Blueprint);
	EXPECT_NE(FindMessage(Log, EMessageSeverity::Error, TEXT("The type of Value is undetermined")), nullptr) << FTCHARToUTF8(*Describe(Log)).Get();
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, FName(TEXT("LastHit")), MakePinType(UEdGraphSchema_K2::PC_Struct, UClass::TryFindTypeSlow<UScriptStruct>(TEXT("/Script/Engine.HitResult")))));
	Compile(Blueprint);
	UEdGraphNode* Hit = Spawn(Graph, TEXT("Get LastHit"), Blueprint);
	ASSERT_NE(Hit, nullptr);
	ASSERT_TRUE(Link(Hit, TEXT("LastHit"), ToText, TEXT("Value")));
	EXPECT_EQ(Value->PinType.PinCategory, UEdGraphSchema_K2::PC_Struct);
	Log = Compile(Blueprint);
	EXPECT_NE(FindMessage(Log, EMessageSeverity::Error, TEXT("cannot convert")), nullptr) << FTCHARToUTF8(*Describe(Log)).Get();
}
