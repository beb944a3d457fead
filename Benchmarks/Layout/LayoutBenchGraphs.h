#pragma once

// The Blueprint-like event graphs that the layout benchmarks lay out (header-only): events,
// exec spines with branches whose side chains may rejoin, pure expressions feeding them, all
// scattered inside each event's band as nodes dropped in by hand or by an agent would be.
#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "K2Node_CallFunction.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_IfThenElse.h"
#include "SorvanTestGraphs.h"

namespace LayoutBenchGraphs
{
	using SorvanTestGraphs::NthPin;

	struct FRandom
	{
		uint32 State;
		uint32 Next()
		{
			State = State * 1664525u + 1013904223u;
			return State >> 8;
		}
		int32 Below(int32 N) { return int32(Next() % uint32(N)); }
		bool Chance(int32 Percent) { return Below(100) < Percent; }
	};

	/** Builds one graph of about NodeCount nodes: events, exec spines, branches, pure fan-in. */
	class FGraphGenerator
	{
	public:
		FGraphGenerator(UEdGraph* InGraph, uint32 Seed)
			: Graph(InGraph)
			, Random{Seed}
		{
		}

		void Generate(int32 NodeCount)
		{
			int32 EventIndex = 0;
			while (Graph->Nodes.Num() < NodeCount)
			{
				FGraphNodeCreator<UK2Node_CustomEvent> Creator(*Graph);
				UK2Node_CustomEvent* Event = Creator.CreateNode(false);
				Event->CustomFunctionName = FName(*FString::Printf(TEXT("Event%d"), EventIndex));
				Creator.Finalize();
				BandTop = 2400 * EventIndex++;
				Event->NodePosY = BandTop;
				Shared.Reset();
				BuildSpine(NthPin(Event, EGPD_Output, true), 8 + Random.Below(14), NodeCount, 0);
			}
		}

	private:
		UEdGraphNode* Call(const TCHAR* ClassName, const TCHAR* Function)
		{
			UClass* Class = UClass::TryFindTypeSlow<UClass>(ClassName);
			UFunction* Target = Class != nullptr ? Class->FindFunctionByName(FName(Function)) : nullptr;
			check(Target != nullptr);
			FGraphNodeCreator<UK2Node_CallFunction> Creator(*Graph);
			UK2Node_CallFunction* Node = Creator.CreateNode(false);
			Node->SetFromFunction(Target);
			Creator.Finalize();
			// Scattered inside the event's own band, as nodes dropped in by hand or by the agent would be.
			Node->NodePosX = Random.Below(3000);
			Node->NodePosY = BandTop + Random.Below(800);
			return Node;
		}

		/**
		 * A pure expression feeding Input: new nodes down to Depth, or, for an exec node's input, a
		 * value computed earlier read again (never inside an expression, which could close a loop).
		 */
		void FeedData(UEdGraphPin* Input, int32 Depth, int32 NodeCount, bool bTopLevel = true)
		{
			if (Input == nullptr || Graph->Nodes.Num() >= NodeCount)
			{
				return;
			}
			if (bTopLevel && Shared.Num() > 0 && Random.Chance(25))
			{
				Shared[Random.Below(Shared.Num())]->MakeLinkTo(Input);
				return;
			}
			static const TCHAR* const Pure[][2] = {
				{TEXT("/Script/Engine.KismetMathLibrary"), TEXT("Add_DoubleDouble")},
				{TEXT("/Script/Engine.KismetMathLibrary"), TEXT("Multiply_DoubleDouble")},
				{TEXT("/Script/Engine.KismetMathLibrary"), TEXT("Greater_DoubleDouble")},
				{TEXT("/Script/Engine.KismetMathLibrary"), TEXT("RandomFloat")},
			};
			const int32 Kind = Depth <= 0 ? 3 : Random.Below(4);
			UEdGraphNode* Node = Call(Pure[Kind][0], Pure[Kind][1]);
			UEdGraphPin* Output = NthPin(Node, EGPD_Output, false);
			Output->MakeLinkTo(Input);
			Shared.Add(Output);
			for (int32 Index = 0; Index < 2; ++Index)
			{
				if (Random.Chance(60))
				{
					FeedData(NthPin(Node, EGPD_Input, false, Index), Depth - 1, NodeCount, false);
				}
			}
		}

		/** Length exec nodes after From; branches open side chains that may rejoin the spine. */
		void BuildSpine(UEdGraphPin* From, int32 Length, int32 NodeCount, int32 Nesting)
		{
			TArray<UEdGraphPin*> Rejoin;
			for (int32 Step = 0; Step < Length && From != nullptr && Graph->Nodes.Num() < NodeCount; ++Step)
			{
				const int32 Roll = Random.Below(100);
				UEdGraphNode* Node = nullptr;
				if (Roll < 22)
				{
					FGraphNodeCreator<UK2Node_IfThenElse> Creator(*Graph);
					Node = Creator.CreateNode(false);
					Creator.Finalize();
					Node->NodePosX = Random.Below(3000);
					Node->NodePosY = BandTop + Random.Below(800);
					FeedData(Node->FindPin(TEXT("Condition")), 2, NodeCount);
				}
				else if (Roll < 65)
				{
					Node = Call(TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("PrintString"));
					if (Random.Chance(50))
					{
						UEdGraphNode* Convert = Call(TEXT("/Script/Engine.KismetStringLibrary"), TEXT("Conv_DoubleToString"));
						NthPin(Convert, EGPD_Output, false)->MakeLinkTo(Node->FindPin(TEXT("InString")));
						FeedData(NthPin(Convert, EGPD_Input, false), 2, NodeCount);
					}
				}
				else
				{
					Node = Call(TEXT("/Script/Engine.KismetSystemLibrary"), TEXT("Delay"));
					FeedData(Node->FindPin(TEXT("Duration")), 3, NodeCount);
				}
				UEdGraphPin* Execute = NthPin(Node, EGPD_Input, true);
				From->MakeLinkTo(Execute);
				for (UEdGraphPin* Pending : Rejoin)
				{
					Pending->MakeLinkTo(Execute);
				}
				Rejoin.Reset();
				if (Node->IsA<UK2Node_IfThenElse>() && Nesting < 2)
				{
					UEdGraphPin* Else = Node->FindPin(TEXT("else"));
					BuildSideChain(Else, 1 + Random.Below(3), NodeCount, Random.Chance(40) ? &Rejoin : nullptr, Nesting);
				}
				From = NthPin(Node, EGPD_Output, true);
			}
		}

		void BuildSideChain(UEdGraphPin* From, int32 Length, int32 NodeCount, TArray<UEdGraphPin*>* Rejoin, int32 Nesting)
		{
			const int32 Before = Graph->Nodes.Num();
			BuildSpine(From, Length, NodeCount, Nesting + 1);
			if (Rejoin != nullptr && Graph->Nodes.Num() > Before)
			{
				// The last exec node of the side chain continues into the spine again.
				for (int32 Index = Graph->Nodes.Num() - 1; Index >= Before; --Index)
				{
					UEdGraphPin* Out = NthPin(Graph->Nodes[Index], EGPD_Output, true);
					if (Out != nullptr && Out->LinkedTo.Num() == 0)
					{
						Rejoin->Add(Out);
						break;
					}
				}
			}
		}

		UEdGraph* Graph;
		FRandom Random;
		int32 BandTop = 0;
		TArray<UEdGraphPin*> Shared;
	};

	/** Fills Graph with about NodeCount generated nodes; the same count always gives the same graph. */
	inline void Generate(UEdGraph* Graph, int32 NodeCount)
	{
		FGraphGenerator(Graph, 20240u + uint32(NodeCount)).Generate(NodeCount);
	}
}
