#pragma once

// The graphs the graph-size benchmarks work on, as the clipboard text a paste builds them from:
// the same text serves the benchmark that calls the handlers in process and the one that drives the
// editor host over its local API. Only the pins that carry a link or a value are written; the paste
// rebuilds every node's other pins.
#include "CoreMinimal.h"
#include "Misc/Guid.h"

namespace ScalingGraphText
{
	enum class EKind : uint8
	{
		/** A chain of exec reroute knots. */
		Knots,
		/** A chain of Print Strings. */
		PrintChain,
		/** Rows of ten: a custom event, a branch on a variable, a variable set from a sum, prints, a call and a knot. */
		Mixed,
	};

	inline const TCHAR* KindName(EKind Kind)
	{
		switch (Kind)
		{
		case EKind::Knots:
			return TEXT("knots");
		case EKind::PrintChain:
			return TEXT("print_chain");
		default:
			return TEXT("mixed");
		}
	}

	/** The manage_blueprint operations that add the variables the mixed graph reads and sets. */
	inline const TCHAR* MixedVariableOperations()
	{
		return TEXT(R"([{"action":"add_variable","name":"Health","type":"float"},{"action":"add_variable","name":"bAlive","type":"bool"}])");
	}

	inline FString JsonEscape(const FString& Text)
	{
		return Text.Replace(TEXT("\\"), TEXT("\\\\")).Replace(TEXT("\""), TEXT("\\\"")).Replace(TEXT("\r\n"), TEXT("\\r\\n")).Replace(TEXT("\n"), TEXT("\\n"));
	}

	/** Builds the text node by node; links are written on both of their ends, as a copy writes them. */
	class FGraphTextBuilder
	{
	public:
		/** FirstIndex numbers the nodes' names; the ids are new for every builder, as a fresh copy's are. */
		explicit FGraphTextBuilder(int32 InFirstIndex)
			: FirstIndex(InFirstIndex)
			, Salt(uint32(FGuid::NewGuid().A))
		{
		}

		/** A node of ClassName ("K2Node_Knot") at (X, Y) with its property lines; its index. */
		int32 AddNode(const TCHAR* ModulePath, const TCHAR* ClassName, int32 X, int32 Y, const FString& Properties = FString())
		{
			FNode& Node = Nodes.AddDefaulted_GetRef();
			Node.ClassPath = FString::Printf(TEXT("%s.%s"), ModulePath, ClassName);
			Node.Name = FString::Printf(TEXT("%s_%d"), ClassName, FirstIndex + Nodes.Num() - 1);
			Node.Properties = Properties;
			Node.X = X;
			Node.Y = Y;
			return Nodes.Num() - 1;
		}

		/** A pin record of the node; its index among the builder's pins. */
		int32 AddPin(int32 Node, const TCHAR* Name, bool bOutput, const TCHAR* Category, const TCHAR* Extra = TEXT(""))
		{
			FPin& Pin = Pins.AddDefaulted_GetRef();
			Pin.Node = Node;
			Pin.Record = FString::Printf(TEXT("PinName=\"%s\",%sPinType.PinCategory=\"%s\",%s"), Name, bOutput ? TEXT("Direction=\"EGPD_Output\",") : TEXT(""), Category, Extra);
			Nodes[Node].Pins.Add(Pins.Num() - 1);
			return Pins.Num() - 1;
		}

		void Link(int32 OutputPin, int32 InputPin)
		{
			Pins[OutputPin].Links.Add(InputPin);
			Pins[InputPin].Links.Add(OutputPin);
		}

		FString Build() const
		{
			FString Text;
			Text.Reserve(Nodes.Num() * 600);
			for (int32 Index = 0; Index < Nodes.Num(); ++Index)
			{
				const FNode& Node = Nodes[Index];
				Text += FString::Printf(TEXT("Begin Object Class=%s Name=\"%s\"\r\n%s   NodePosX=%d\r\n   NodePosY=%d\r\n   NodeGuid=%s\r\n"), *Node.ClassPath, *Node.Name,
					*Node.Properties, Node.X, Node.Y, *Id(Index, 0xA));
				for (const int32 PinIndex : Node.Pins)
				{
					const FPin& Pin = Pins[PinIndex];
					Text += FString::Printf(TEXT("   CustomProperties Pin (PinId=%s,%s"), *Id(PinIndex, 0xB), *Pin.Record);
					if (Pin.Links.Num() > 0)
					{
						Text += TEXT("LinkedTo=(");
						for (const int32 Other : Pin.Links)
						{
							Text += FString::Printf(TEXT("%s %s,"), *Nodes[Pins[Other].Node].Name, *Id(Other, 0xB));
						}
						Text += TEXT("),");
					}
					Text += TEXT(")\r\n");
				}
				Text += TEXT("End Object\r\n");
			}
			return Text;
		}

	private:
		struct FNode
		{
			FString ClassPath;
			FString Name;
			FString Properties;
			int32 X = 0;
			int32 Y = 0;
			TArray<int32> Pins;
		};
		struct FPin
		{
			int32 Node = 0;
			FString Record;
			TArray<int32> Links;
		};

		FString Id(int32 Index, uint32 Kind) const
		{
			return FString::Printf(TEXT("%08X%08X%08X%08X"), Salt, Kind, uint32(FirstIndex), uint32(Index));
		}

		int32 FirstIndex;
		uint32 Salt;
		TArray<FNode> Nodes;
		TArray<FPin> Pins;
	};

	inline const TCHAR* const BlueprintGraph = TEXT("/Script/BlueprintGraph");
	inline const TCHAR* const PrintStringReference =
		TEXT("   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetSystemLibrary'\",MemberName=\"PrintString\")\r\n");

	/** Nodes per exec chain: a graph is many chains, as a real one is. */
	constexpr int32 ChainLength = 100;

	/**
	 * Count nodes of Kind, linked into chains of about ChainLength, from (X, Y) in rows of 50
	 * columns; FirstIndex numbers their names (a paste renames those the graph already holds, as the
	 * editor's does).
	 */
	inline FString MakeGraphText(EKind Kind, int32 Count, int32 FirstIndex = 0, int32 X = 0, int32 Y = 0)
	{
		FGraphTextBuilder Builder(FirstIndex);
		auto At = [X, Y](int32 Index, int32& OutX, int32& OutY)
		{
			OutX = X + (Index % 50) * 320;
			OutY = Y + (Index / 50) * 240;
		};
		int32 PreviousExec = INDEX_NONE;
		int32 NodeX = 0;
		int32 NodeY = 0;
		for (int32 Index = 0; Index < Count;)
		{
			At(Index, NodeX, NodeY);
			if (Index % ChainLength == 0)
			{
				PreviousExec = INDEX_NONE;
			}
			if (Kind == EKind::Knots)
			{
				const int32 Knot = Builder.AddNode(BlueprintGraph, TEXT("K2Node_Knot"), NodeX, NodeY);
				const int32 In = Builder.AddPin(Knot, TEXT("InputPin"), false, TEXT("exec"));
				if (PreviousExec != INDEX_NONE)
				{
					Builder.Link(PreviousExec, In);
				}
				PreviousExec = Builder.AddPin(Knot, TEXT("OutputPin"), true, TEXT("exec"));
				++Index;
			}
			else if (Kind == EKind::PrintChain || Count - Index < 10)
			{
				const int32 Print = Builder.AddNode(BlueprintGraph, TEXT("K2Node_CallFunction"), NodeX, NodeY, PrintStringReference);
				const int32 In = Builder.AddPin(Print, TEXT("execute"), false, TEXT("exec"));
				if (PreviousExec != INDEX_NONE)
				{
					Builder.Link(PreviousExec, In);
				}
				Builder.AddPin(Print, TEXT("InString"), false, TEXT("string"), *FString::Printf(TEXT("DefaultValue=\"Step %d\","), Index));
				PreviousExec = Builder.AddPin(Print, TEXT("then"), true, TEXT("exec"));
				++Index;
			}
			else
			{
				// Ten nodes: event -> branch (bAlive) -> set Health (Health + 1) -> print -> hide -> knot; the branch's false -> print.
				const int32 Base = Index;
				auto Place = [&At, Base](int32 Offset, int32& OutX, int32& OutY) { At(Base + Offset, OutX, OutY); };
				int32 PX = 0;
				int32 PY = 0;
				Place(0, PX, PY);
				const int32 Event = Builder.AddNode(BlueprintGraph, TEXT("K2Node_CustomEvent"), PX, PY, FString::Printf(TEXT("   CustomFunctionName=\"Step_%d\"\r\n"), FirstIndex + Base));
				const int32 EventThen = Builder.AddPin(Event, TEXT("then"), true, TEXT("exec"));
				Place(1, PX, PY);
				const int32 GetAlive = Builder.AddNode(BlueprintGraph, TEXT("K2Node_VariableGet"), PX, PY, TEXT("   VariableReference=(MemberName=\"bAlive\",bSelfContext=True)\r\n"));
				const int32 Alive = Builder.AddPin(GetAlive, TEXT("bAlive"), true, TEXT("bool"));
				Place(2, PX, PY);
				const int32 Branch = Builder.AddNode(BlueprintGraph, TEXT("K2Node_IfThenElse"), PX, PY);
				Builder.Link(EventThen, Builder.AddPin(Branch, TEXT("execute"), false, TEXT("exec")));
				Builder.Link(Alive, Builder.AddPin(Branch, TEXT("Condition"), false, TEXT("bool")));
				const int32 BranchThen = Builder.AddPin(Branch, TEXT("then"), true, TEXT("exec"));
				const int32 BranchElse = Builder.AddPin(Branch, TEXT("else"), true, TEXT("exec"));
				Place(3, PX, PY);
				const int32 GetHealth = Builder.AddNode(BlueprintGraph, TEXT("K2Node_VariableGet"), PX, PY, TEXT("   VariableReference=(MemberName=\"Health\",bSelfContext=True)\r\n"));
				const int32 Health = Builder.AddPin(GetHealth, TEXT("Health"), true, TEXT("real"), TEXT("PinType.PinSubCategory=\"double\","));
				Place(4, PX, PY);
				const int32 Add = Builder.AddNode(BlueprintGraph, TEXT("K2Node_CallFunction"), PX, PY,
					TEXT("   bIsPureFunc=True\r\n   FunctionReference=(MemberParent=\"/Script/CoreUObject.Class'/Script/Engine.KismetMathLibrary'\",MemberName=\"Add_DoubleDouble\")\r\n"));
				Builder.Link(Health, Builder.AddPin(Add, TEXT("A"), false, TEXT("real"), TEXT("PinType.PinSubCategory=\"double\",")));
				Builder.AddPin(Add, TEXT("B"), false, TEXT("real"), TEXT("PinType.PinSubCategory=\"double\",DefaultValue=\"1.0\","));
				const int32 Sum = Builder.AddPin(Add, TEXT("ReturnValue"), true, TEXT("real"), TEXT("PinType.PinSubCategory=\"double\","));
				Place(5, PX, PY);
				const int32 Set = Builder.AddNode(BlueprintGraph, TEXT("K2Node_VariableSet"), PX, PY, TEXT("   VariableReference=(MemberName=\"Health\",bSelfContext=True)\r\n"));
				Builder.Link(BranchThen, Builder.AddPin(Set, TEXT("execute"), false, TEXT("exec")));
				Builder.Link(Sum, Builder.AddPin(Set, TEXT("Health"), false, TEXT("real"), TEXT("PinType.PinSubCategory=\"double\",")));
				const int32 SetThen = Builder.AddPin(Set, TEXT("then"), true, TEXT("exec"));
				Place(6, PX, PY);
				const int32 Print = Builder.AddNode(BlueprintGraph, TEXT("K2Node_CallFunction"), PX, PY, PrintStringReference);
				Builder.Link(SetThen, Builder.AddPin(Print, TEXT("execute"), false, TEXT("exec")));
				const int32 PrintThen = Builder.AddPin(Print, TEXT("then"), true, TEXT("exec"));
				Place(7, PX, PY);
				const int32 Hide = Builder.AddNode(BlueprintGraph, TEXT("K2Node_CallFunction"), PX, PY,
					TEXT("   FunctionReference=(MemberName=\"SetActorHiddenInGame\",bSelfContext=True)\r\n"));
				Builder.Link(PrintThen, Builder.AddPin(Hide, TEXT("execute"), false, TEXT("exec")));
				Builder.AddPin(Hide, TEXT("bNewHidden"), false, TEXT("bool"), TEXT("DefaultValue=\"true\","));
				const int32 HideThen = Builder.AddPin(Hide, TEXT("then"), true, TEXT("exec"));
				Place(8, PX, PY);
				const int32 Knot = Builder.AddNode(BlueprintGraph, TEXT("K2Node_Knot"), PX, PY);
				Builder.Link(HideThen, Builder.AddPin(Knot, TEXT("InputPin"), false, TEXT("exec")));
				Builder.AddPin(Knot, TEXT("OutputPin"), true, TEXT("exec"));
				Place(9, PX, PY);
				const int32 Other = Builder.AddNode(BlueprintGraph, TEXT("K2Node_CallFunction"), PX, PY, PrintStringReference);
				Builder.Link(BranchElse, Builder.AddPin(Other, TEXT("execute"), false, TEXT("exec")));
				Builder.AddPin(Other, TEXT("InString"), false, TEXT("string"), TEXT("DefaultValue=\"Not alive\","));
				Index += 10;
			}
		}
		return Builder.Build();
	}
}
