#include "Layout/SorvanixLayout.h"

#include "AnimationGraphSchema.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "EdGraph/EdGraphSchema.h"
#include "EdGraphNode_Comment.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_CustomEvent.h"
#include "K2Node_Event.h"
#include "K2Node_CallFunction.h"
#include "K2Node_EnumEquality.h"
#include "K2Node_GetArrayItem.h"
#include "K2Node_Knot.h"
#include "K2Node_Self.h"
#include "K2Node_VariableGet.h"
#include "LayeredLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <vector>

DEFINE_LOG_CATEGORY(LogSorvanixLayout);

struct FSorvanixLayout::FLayoutGraph
{
	TArray<UEdGraphNode*> Nodes;
	TMap<UEdGraphNode*, TArray<UEdGraphNode*>> Successors;
	TMap<UEdGraphNode*, TArray<UEdGraphNode*>> Predecessors;
	/** Successors and predecessors without the links that close a cycle: what the layers follow. */
	TMap<UEdGraphNode*, TArray<UEdGraphNode*>> ForwardSuccessors;
	TMap<UEdGraphNode*, TArray<UEdGraphNode*>> ForwardPredecessors;
	TMap<UEdGraphNode*, int32> Layer;
	TMap<UEdGraphNode*, int32> Order;
	TMap<UEdGraphNode*, FNodeSize> Size;
	/** Position of each node in Nodes: names are unique, so comparing these compares names. */
	TMap<UEdGraphNode*, int32> IndexOf;
};

struct FSorvanixLayout::FSolverInputs
{
	explicit FSolverInputs(const FLayeredConfig& Config)
		: Layout(Config)
	{
	}

	FLayeredLayout Layout;
	TMap<UEdGraphNode*, int32> VertexOf;
	TArray<TPair<UEdGraphPin*, UEdGraphPin*>> Edges;
};

namespace SorvanixLayoutPrivate
{
	/**
	 * Box estimates of the nodes seen during one layout call. A node's pins and title do not change
	 * while the layout runs, so each is estimated once (titles are costly); comments, whose stored
	 * size the layout itself changes, are never kept.
	 */
	thread_local TMap<const UEdGraphNode*, FNodeSize>* GSizeCache = nullptr;
	/** The same for the drawn sizes. */
	thread_local TMap<const UEdGraphNode*, FNodeSize>* GDrawnSizeCache = nullptr;
	/** Whether each node class seen during one layout call is a comment: its name is read once, not once per node and test. */
	thread_local TMap<const UClass*, bool>* GCommentClassCache = nullptr;

	/** Holds a size cache for the outermost layout call of the thread. */
	struct FScopedSizeCache
	{
		FScopedSizeCache()
		{
			if (GSizeCache == nullptr)
			{
				GSizeCache = &Cache;
				GDrawnSizeCache = &DrawnCache;
				GCommentClassCache = &CommentClasses;
				bOwner = true;
			}
		}
		~FScopedSizeCache()
		{
			if (bOwner)
			{
				GSizeCache = nullptr;
				GDrawnSizeCache = nullptr;
				GCommentClassCache = nullptr;
			}
		}
		FScopedSizeCache(const FScopedSizeCache&) = delete;
		FScopedSizeCache& operator=(const FScopedSizeCache&) = delete;

		TMap<const UEdGraphNode*, FNodeSize> Cache;
		TMap<const UEdGraphNode*, FNodeSize> DrawnCache;
		TMap<const UClass*, bool> CommentClasses;
		bool bOwner = false;
	};

	/** The estimate of a node's box: a knot's side, the widest node, and a header and a pin row's height. */
	constexpr int32 KnotSide = 16;
	constexpr int32 MaxNodeWidth = 400;
	constexpr int32 NodeHeaderHeight = 36;
	constexpr int32 PinRowHeight = 24;

	/**
	 * The least the editor draws: a title band of 24 (it draws 28 and more), a pin row of 20 (22 to
	 * 26), title letters of 5.5 wide (a bold title's average is about 7) beside 40 of icon and
	 * margins (60), and 48 across a node drawn without title (a compact operator or a variable).
	 */
	constexpr int32 DrawnTitleHeight = 24;
	constexpr int32 DrawnSubtitleHeight = 12;
	constexpr int32 DrawnPinRowHeight = 20;
	constexpr int32 DrawnTitleMargin = 40;
	constexpr int32 DrawnMinTitledWidth = 80;
	constexpr int32 DrawnUntitledWidth = 48;

	/** Whether the editor draws the node without a title band: a compact operator, or a variable read. */
	bool IsDrawnWithoutTitle(const UEdGraphNode* Node)
	{
		if (const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
		{
			const UFunction* Function = Call->GetTargetFunction();
			return Function != nullptr && Function->HasMetaData(TEXT("CompactNodeTitle"));
		}
		if (const UK2Node_VariableGet* Get = Cast<UK2Node_VariableGet>(Node))
		{
			return Get->IsNodePure();
		}
		return Node->IsA<UK2Node_GetArrayItem>() || Node->IsA<UK2Node_EnumEquality>() || Node->IsA<UK2Node_Self>();
	}

	/**
	 * Rows of pins the editor shows on one side: visible pins, but not advanced ones while they are
	 * collapsed, nor an event's delegate pin, which sits in its title band.
	 */
	int32 CountDrawnPins(const UEdGraphNode* Node, EEdGraphPinDirection Direction)
	{
		const bool bAdvancedCollapsed = Node->AdvancedPinDisplay == ENodeAdvancedPins::Hidden;
		const bool bEvent = Node->IsA<UK2Node_Event>();
		int32 Count = 0;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			const bool bInTitle = bEvent && Pin != nullptr && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Delegate;
			Count += (Pin != nullptr && !Pin->bHidden && Pin->Direction == Direction && !(bAdvancedCollapsed && Pin->bAdvancedView) && !bInTitle) ? 1 : 0;
		}
		return Count;
	}

	/** Rounds down, also for negative values. */
	int32 FloorDivide(int32 Value, int32 Divisor)
	{
		return Value >= 0 ? Value / Divisor : -((-(int64)Value - 1) / Divisor) - 1;
	}

	/**
	 * Visits (CellX, CellY) for each square cell of CellSize that the box from (MinX, MinY) to
	 * (MaxX, MaxY), ends excluded, covers; false, visiting none, when they outnumber the Entries of
	 * an index by more than a few: testing every entry is cheaper then.
	 */
	template <typename TVisit>
	bool ForEachGridCell(int32 MinX, int32 MinY, int32 MaxX, int32 MaxY, int32 CellSize, int32 Entries, TVisit&& Visit)
	{
		const int32 MinCellX = FloorDivide(MinX, CellSize);
		const int32 MinCellY = FloorDivide(MinY, CellSize);
		const int32 MaxCellX = FloorDivide(MaxX - 1, CellSize);
		const int32 MaxCellY = FloorDivide(MaxY - 1, CellSize);
		if (double(MaxCellX - MinCellX + 1) * double(MaxCellY - MinCellY + 1) > double(Entries) + 16.0)
		{
			return false;
		}
		for (int32 CellY = MinCellY; CellY <= MaxCellY; ++CellY)
		{
			for (int32 CellX = MinCellX; CellX <= MaxCellX; ++CellX)
			{
				Visit(CellX, CellY);
			}
		}
		return true;
	}

	bool IsCommentBox(const UEdGraphNode* Node)
	{
		return Node != nullptr && Node->GetClass()->IsChildOf(UEdGraphNode_Comment::StaticClass());
	}

	bool IsExecPin(const UEdGraphPin* Pin)
	{
		return Pin != nullptr && Pin->PinType.PinCategory == UEdGraphSchema_K2::PC_Exec;
	}

	/** Round to the nearest integer, halves toward positive infinity. */
	int32 RoundHalfUp(double Value)
	{
		return (int32)std::floor(Value + 0.5);
	}

	/** Rebuilds or extends a comment's list of the nodes under it. */
	void SetCommentMembers(UEdGraphNode_Comment* Comment, const TArray<UEdGraphNode*>& Members, bool bClearFirst)
	{
		if (bClearFirst)
		{
			Comment->ClearNodesUnderComment();
		}
		for (UEdGraphNode* Member : Members)
		{
			Comment->AddNodeUnderComment(Member);
		}
	}

	struct FKeywordGroup
	{
		const TCHAR* Keywords[6];
		float R;
		float G;
		float B;
	};

	const FKeywordGroup KeywordGroups[] = {
		{{TEXT("destroy"), TEXT("death"), TEXT("die"), TEXT("dead"), TEXT("kill"), TEXT("remove")}, 0.40f, 0.16f, 0.18f},
		{{TEXT("damage"), TEXT("hit"), TEXT("hurt"), TEXT("health"), TEXT("attack")}, 0.55f, 0.20f, 0.22f},
		{{TEXT("spawn"), TEXT("create"), TEXT("add"), TEXT("build"), TEXT("construct")}, 0.22f, 0.46f, 0.30f},
		{{TEXT("begin"), TEXT("init"), TEXT("start"), TEXT("setup"), TEXT("ready"), TEXT("load")}, 0.18f, 0.32f, 0.55f},
		{{TEXT("tick"), TEXT("update"), TEXT("frame"), TEXT("loop")}, 0.16f, 0.42f, 0.45f},
		{{TEXT("move"), TEXT("look"), TEXT("jump"), TEXT("click"), TEXT("touch")}, 0.55f, 0.36f, 0.16f},
		{{TEXT("overlap"), TEXT("collision")}, 0.42f, 0.26f, 0.48f},
		{{TEXT("sound"), TEXT("audio"), TEXT("play"), TEXT("music"), TEXT("sfx")}, 0.30f, 0.30f, 0.52f},
	};

	/**
	 * Removes a knot made or dissolved by the reroute step: links broken, out of the graph, and gone
	 * (a knot left alive in the graph's objects would be saved with it, and a load places every node
	 * the file nests in a graph back into it).
	 */
	void DropKnot(UEdGraph* Graph, UK2Node_Knot* Knot)
	{
		Knot->Modify();
		for (UEdGraphPin* Pin : Knot->Pins)
		{
			if (Pin != nullptr)
			{
				Pin->BreakAllPinLinks(true);
			}
		}
		Graph->RemoveNode(Knot);
		Knot->MarkAsGarbage();
	}

	bool AreLinked(const UEdGraphPin* A, UEdGraphPin* B)
	{
		return A != nullptr && B != nullptr && A->LinkedTo.Contains(B);
	}
}

using namespace SorvanixLayoutPrivate;

/**
 * The node boxes a new reroute knot must stay off, bucketed by X so that a knot only looks at
 * the boxes of its own column. Knots placed so far join it, so two knots never stack either.
 */
struct FSorvanixLayout::FKnotObstacles
{
	static constexpr int32 BucketWidth = 128;
	/** Free space kept between a moved knot and the box it was moved off. */
	static constexpr int32 Clearance = 8;
	static constexpr int32 KnotSize = 16;

	TMap<int32, TArray<FRect>> Buckets;

	static int32 BucketOf(int32 X)
	{
		return X >= 0 ? X / BucketWidth : -((BucketWidth - 1 - X) / BucketWidth);
	}

	void Add(const FRect& Box)
	{
		for (int32 Bucket = BucketOf(Box.MinX); Bucket <= BucketOf(Box.MaxX - 1); ++Bucket)
		{
			Buckets.FindOrAdd(Bucket).Add(Box);
		}
	}

	/** The boxes whose X range meets [X, X + KnotSize) (a box may be listed twice). */
	void InColumn(int32 X, TArray<FRect>& Out) const
	{
		Out.Reset();
		for (int32 Bucket = BucketOf(X); Bucket <= BucketOf(X + KnotSize - 1); ++Bucket)
		{
			if (const TArray<FRect>* Boxes = Buckets.Find(Bucket))
			{
				for (const FRect& Box : *Boxes)
				{
					if (X < Box.MaxX && Box.MinX < X + KnotSize)
					{
						Out.Add(Box);
					}
				}
			}
		}
	}

	static bool IsFree(int32 Y, const TArray<FRect>& Column)
	{
		for (const FRect& Box : Column)
		{
			if (Y < Box.MaxY && Box.MinY < Y + KnotSize)
			{
				return false;
			}
		}
		return true;
	}

	/** Whether a knot at (X, Y) touches no box. */
	bool IsFreeAt(int32 X, int32 Y) const
	{
		TArray<FRect> Column;
		InColumn(X, Column);
		return IsFree(Y, Column);
	}

	/**
	 * The grid Y nearest to Wanted where a knot at X touches no box; Wanted itself when free.
	 * Ties go to the upper spot so that the result does not depend on the boxes' order.
	 */
	int32 FreeY(int32 X, int32 Wanted, int32 GridSize) const
	{
		TArray<FRect> Column;
		InColumn(X, Column);
		if (IsFree(Wanted, Column))
		{
			return Wanted;
		}
		int32 Best = Wanted;
		int64 BestDistance = MAX_int64;
		auto Consider = [&](int32 Candidate)
		{
			const int64 Distance = FMath::Abs(int64(Candidate) - int64(Wanted));
			if ((Distance < BestDistance || (Distance == BestDistance && Candidate < Best)) && IsFree(Candidate, Column))
			{
				Best = Candidate;
				BestDistance = Distance;
			}
		};
		for (const FRect& Box : Column)
		{
			// Just above the box and just below it, on the grid.
			const int32 Above = Box.MinY - Clearance - KnotSize;
			Consider(Above >= 0 ? (Above / GridSize) * GridSize : -(((-Above) + GridSize - 1) / GridSize) * GridSize);
			const int32 Below = Box.MaxY + Clearance;
			Consider(Below >= 0 ? ((Below + GridSize - 1) / GridSize) * GridSize : -(((-Below) / GridSize) * GridSize));
		}
		return Best;
	}
};

// ------------------------------------------------------------------------------------------------ geometry

int32 FSorvanixLayout::SnapToGrid(int32 Value)
{
	const int32 Half = GridSize / 2;
	return Value >= 0 ? ((Value + Half) / GridSize) * GridSize : -(((Half - Value) / GridSize) * GridSize);
}

bool FSorvanixLayout::IsCommentNode(const UEdGraphNode* Node)
{
	if (Node == nullptr)
	{
		return false;
	}
	const UClass* Class = Node->GetClass();
	if (GCommentClassCache != nullptr)
	{
		if (const bool* Known = GCommentClassCache->Find(Class))
		{
			return *Known;
		}
	}
	const bool bComment = Class->GetName().Contains(TEXT("Comment"), ESearchCase::IgnoreCase);
	if (GCommentClassCache != nullptr)
	{
		GCommentClassCache->Add(Class, bComment);
	}
	return bComment;
}

int32 FSorvanixLayout::CountVisiblePins(const UEdGraphNode* Node, EEdGraphPinDirection Direction)
{
	int32 Count = 0;
	if (Node != nullptr)
	{
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			Count += (Pin != nullptr && !Pin->bHidden && Pin->Direction == Direction) ? 1 : 0;
		}
	}
	return Count;
}

float FSorvanixLayout::PinOffsetY(const UEdGraphNode* Node, const UEdGraphPin* Pin)
{
	if (Node == nullptr || Pin == nullptr)
	{
		return 38.0f;
	}
	int32 VisibleBefore = 0;
	for (const UEdGraphPin* Other : Node->Pins)
	{
		if (Other == Pin)
		{
			break;
		}
		VisibleBefore += (Other != nullptr && !Other->bHidden && Other->Direction == Pin->Direction) ? 1 : 0;
	}
	return float(24 * VisibleBefore + 38);
}

FNodeSize FSorvanixLayout::EstimateNodeSize(const UEdGraphNode* Node)
{
	if (Node == nullptr)
	{
		return FNodeSize{220, 74};
	}
	if (IsCommentNode(Node))
	{
		return FNodeSize{FMath::Max(Node->NodeWidth, 100), FMath::Max(Node->NodeHeight, 40)};
	}
	if (GSizeCache != nullptr)
	{
		if (const FNodeSize* Known = GSizeCache->Find(Node))
		{
			return *Known;
		}
	}
	const FString ClassName = Node->GetClass()->GetName();
	if (ClassName.Contains(TEXT("Knot"), ESearchCase::IgnoreCase))
	{
		return FNodeSize{KnotSide, KnotSide};
	}
	const int32 Rows = FMath::Max3(1, CountVisiblePins(Node, EGPD_Input), CountVisiblePins(Node, EGPD_Output));
	struct FBaseWidth
	{
		const TCHAR* Fragment;
		int32 Width;
	};
	static const FBaseWidth BaseWidths[] = {
		{TEXT("Event"), 250},
		{TEXT("IfThenElse"), 200},
		{TEXT("MacroInstance"), 240},
		{TEXT("DynamicCast"), 260},
	};
	int32 Width = 220;
	for (const FBaseWidth& Base : BaseWidths)
	{
		if (ClassName.Contains(Base.Fragment, ESearchCase::IgnoreCase))
		{
			Width = Base.Width;
			break;
		}
	}
	const int32 TitleLength = Node->GetNodeTitle(ENodeTitleType::FullTitle).ToString().Len();
	if (TitleLength > 10)
	{
		Width = FMath::Max(Width, 8 * TitleLength + 80);
	}
	const FNodeSize Size{FMath::Min(Width, MaxNodeWidth), PinRowHeight * Rows + NodeHeaderHeight};
	if (GSizeCache != nullptr)
	{
		GSizeCache->Add(Node, Size);
	}
	return Size;
}

FNodeSize FSorvanixLayout::EstimateDrawnSize(const UEdGraphNode* Node)
{
	if (Node == nullptr)
	{
		return FNodeSize{0, 0};
	}
	if (IsCommentNode(Node) || Node->GetClass()->GetName().Contains(TEXT("Knot"), ESearchCase::IgnoreCase))
	{
		return EstimateNodeSize(Node);
	}
	if (GDrawnSizeCache != nullptr)
	{
		if (const FNodeSize* Known = GDrawnSizeCache->Find(Node))
		{
			return *Known;
		}
	}
	const FNodeSize Size = DrawnSizeOf(Node);
	if (GDrawnSizeCache != nullptr)
	{
		GDrawnSizeCache->Add(Node, Size);
	}
	return Size;
}

FNodeSize FSorvanixLayout::DrawnSizeOf(const UEdGraphNode* Node)
{
	const int32 Rows = FMath::Max3(1, CountDrawnPins(Node, EGPD_Input), CountDrawnPins(Node, EGPD_Output));
	if (IsDrawnWithoutTitle(Node))
	{
		return FNodeSize{DrawnUntitledWidth, DrawnPinRowHeight * Rows};
	}
	// A title's later lines (the target class) are drawn below its first, in a smaller font.
	TArray<FString> Lines;
	Node->GetNodeTitle(ENodeTitleType::FullTitle).ToString().ParseIntoArray(Lines, TEXT("\n"), false);
	int32 Longest = 0;
	for (const FString& Line : Lines)
	{
		Longest = FMath::Max(Longest, Line.Len());
	}
	const int32 Subtitles = FMath::Max(0, Lines.Num() - 1);
	const int32 Width = FMath::Max(DrawnMinTitledWidth, DrawnTitleMargin + Longest * 11 / 2);
	return FNodeSize{FMath::Min(Width, MaxNodeWidth), DrawnTitleHeight + DrawnSubtitleHeight * Subtitles + DrawnPinRowHeight * Rows};
}

FSorvanixLayout::FRect FSorvanixLayout::DrawnRect(const UEdGraphNode* Node)
{
	const FNodeSize Size = EstimateDrawnSize(Node);
	return FRect{Node->NodePosX, Node->NodePosY, Node->NodePosX + Size.Width, Node->NodePosY + Size.Height};
}

bool FSorvanixLayout::AnyDrawnOverlap(const TArray<UEdGraphNode*>& Nodes)
{
	// Swept from left to right: each box is compared with the boxes that start before it ends.
	TArray<FRect> Boxes;
	Boxes.Reserve(Nodes.Num());
	for (const UEdGraphNode* Node : Nodes)
	{
		if (Node != nullptr && !IsCommentNode(Node) && !Node->IsA<UK2Node_Knot>())
		{
			Boxes.Add(DrawnRect(Node));
		}
	}
	std::sort(Boxes.GetData(), Boxes.GetData() + Boxes.Num(), [](const FRect& A, const FRect& B) { return A.MinX < B.MinX; });
	for (int32 A = 0; A < Boxes.Num(); ++A)
	{
		for (int32 B = A + 1; B < Boxes.Num() && Boxes[B].MinX < Boxes[A].MaxX; ++B)
		{
			if (Boxes[A].Overlaps(Boxes[B]))
			{
				return true;
			}
		}
	}
	return false;
}

FSorvanixLayout::FRect FSorvanixLayout::NodeRect(const UEdGraphNode* Node)
{
	const FNodeSize Size = EstimateNodeSize(Node);
	const int32 X = Node != nullptr ? Node->NodePosX : 0;
	const int32 Y = Node != nullptr ? Node->NodePosY : 0;
	return FRect{X, Y, X + Size.Width, Y + Size.Height};
}

FSorvanixLayout::FRect FSorvanixLayout::NodeReach(const UEdGraphNode* Node)
{
	return IsCommentNode(Node) ? NodeRect(Node) : NonCommentReach(Node);
}

FSorvanixLayout::FRect FSorvanixLayout::NonCommentReach(const UEdGraphNode* Node)
{
	// A pin row per pin at most, and never wider than the widest node.
	const int32 Rows = FMath::Max(1, Node->Pins.Num());
	return FRect{Node->NodePosX, Node->NodePosY, Node->NodePosX + MaxNodeWidth, Node->NodePosY + FMath::Max(KnotSide, PinRowHeight * Rows + NodeHeaderHeight)};
}

FSorvanixLayout::FRect FSorvanixLayout::CommentRect(const UEdGraphNode* Comment)
{
	return FRect{Comment->NodePosX, Comment->NodePosY, Comment->NodePosX + FMath::Max(Comment->NodeWidth, 100), Comment->NodePosY + FMath::Max(Comment->NodeHeight, 40)};
}

bool FSorvanixLayout::IsCentreInComment(const UEdGraphNode* Node, const UEdGraphNode* Comment)
{
	const FNodeSize Size = EstimateDrawnSize(Node);
	const int32 CX = Node->NodePosX + Size.Width / 2;
	const int32 CY = Node->NodePosY + Size.Height / 2;
	const FRect Box = CommentRect(Comment);
	return CX >= Box.MinX && CX <= Box.MaxX && CY >= Box.MinY && CY <= Box.MaxY;
}

bool FSorvanixLayout::NodesBounds(const TArray<UEdGraphNode*>& Nodes, FRect& OutBounds)
{
	bool bAny = false;
	for (const UEdGraphNode* Node : Nodes)
	{
		if (Node != nullptr)
		{
			const FRect Box = NodeRect(Node);
			OutBounds = bAny ? OutBounds.Union(Box) : Box;
			bAny = true;
		}
	}
	return bAny;
}

// ------------------------------------------------------------------------------------------------ profiles

EGraphLayoutProfile FSorvanixLayout::SelectProfile(const UEdGraph* Graph)
{
	const UEdGraphSchema* Schema = Graph != nullptr ? Graph->GetSchema() : nullptr;
	if (Schema == nullptr)
	{
		return EGraphLayoutProfile::K2Exec;
	}
	if (Schema->GetClass()->IsChildOf(UAnimationGraphSchema::StaticClass()))
	{
		return EGraphLayoutProfile::AnimPose;
	}
	if (Schema->GetClass()->GetName().Contains(TEXT("Material"), ESearchCase::IgnoreCase))
	{
		return EGraphLayoutProfile::MaterialData;
	}
	return EGraphLayoutProfile::K2Exec;
}

EGraphLayoutProfile FSorvanixLayout::SelectProfile(const FLayoutGraph& Graph)
{
	for (const UEdGraphNode* Node : Graph.Nodes)
	{
		if (Node != nullptr)
		{
			return SelectProfile(Node->GetGraph());
		}
	}
	return EGraphLayoutProfile::K2Exec;
}

bool FSorvanixLayout::ProfileHasSpine(EGraphLayoutProfile Profile)
{
	return Profile == EGraphLayoutProfile::K2Exec || Profile == EGraphLayoutProfile::AnimPose;
}

bool FSorvanixLayout::IsSpinePin(const UEdGraphPin* Pin, EGraphLayoutProfile Profile)
{
	if (Pin == nullptr)
	{
		return false;
	}
	switch (Profile)
	{
	case EGraphLayoutProfile::K2Exec:
		return IsExecPin(Pin);
	case EGraphLayoutProfile::AnimPose:
		return UAnimationGraphSchema::IsPosePin(Pin->PinType);
	default:
		return false;
	}
}

bool FSorvanixLayout::IsSpineNode(const UEdGraphNode* Node, EGraphLayoutProfile Profile)
{
	if (Node == nullptr || !ProfileHasSpine(Profile))
	{
		return false;
	}
	for (const UEdGraphPin* Pin : Node->Pins)
	{
		if (IsSpinePin(Pin, Profile))
		{
			return true;
		}
	}
	return false;
}

bool FSorvanixLayout::HasExecPins(const UEdGraphNode* Node)
{
	if (Node != nullptr)
	{
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (IsExecPin(Pin))
			{
				return true;
			}
		}
	}
	return false;
}

TArray<UEdGraphNode*> FSorvanixLayout::SortNodesByName(const TSet<UEdGraphNode*>& Nodes)
{
	// Names are read once; the sort then compares cached strings.
	TArray<TPair<FString, UEdGraphNode*>> Named;
	Named.Reserve(Nodes.Num());
	for (UEdGraphNode* Node : Nodes)
	{
		if (Node != nullptr)
		{
			Named.Add(TPair<FString, UEdGraphNode*>(Node->GetName(), Node));
		}
	}
	Named.Sort([](const TPair<FString, UEdGraphNode*>& A, const TPair<FString, UEdGraphNode*>& B)
	{
		return A.Key.Compare(B.Key, ESearchCase::IgnoreCase) < 0;
	});
	TArray<UEdGraphNode*> Result;
	Result.Reserve(Named.Num());
	for (const TPair<FString, UEdGraphNode*>& Entry : Named)
	{
		Result.Add(Entry.Value);
	}
	return Result;
}

// ------------------------------------------------------------------------------------------------ full re-layout

TSet<UEdGraphNode*> FSorvanixLayout::ExpandToSubgraph(const TSet<UEdGraphNode*>& Seed)
{
	TSet<UEdGraphNode*> Result;
	TArray<UEdGraphNode*> Queue;
	for (UEdGraphNode* Node : Seed)
	{
		if (Node != nullptr && !IsCommentNode(Node) && !Result.Contains(Node))
		{
			Result.Add(Node);
			Queue.Add(Node);
		}
	}
	for (int32 Head = 0; Head < Queue.Num(); ++Head)
	{
		for (const UEdGraphPin* Pin : Queue[Head]->Pins)
		{
			if (Pin == nullptr)
			{
				continue;
			}
			for (const UEdGraphPin* Linked : Pin->LinkedTo)
			{
				UEdGraphNode* Owner = Linked != nullptr ? Linked->GetOwningNodeUnchecked() : nullptr;
				if (Owner != nullptr && !IsCommentNode(Owner) && !Result.Contains(Owner))
				{
					Result.Add(Owner);
					Queue.Add(Owner);
				}
			}
		}
	}
	return Result;
}

FSorvanixLayout::FLayoutGraph FSorvanixLayout::BuildLayoutGraph(const TSet<UEdGraphNode*>& Set)
{
	FLayoutGraph Graph;
	Graph.Nodes = SortNodesByName(Set);
	for (int32 Index = 0; Index < Graph.Nodes.Num(); ++Index)
	{
		UEdGraphNode* Node = Graph.Nodes[Index];
		Graph.Successors.Add(Node, TArray<UEdGraphNode*>());
		Graph.Predecessors.Add(Node, TArray<UEdGraphNode*>());
		Graph.Size.Add(Node, EstimateNodeSize(Node));
		Graph.IndexOf.Add(Node, Index);
	}
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		TArray<UEdGraphNode*>& Successors = Graph.Successors.FindChecked(Node);
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin == nullptr || Pin->Direction != EGPD_Output)
			{
				continue;
			}
			for (const UEdGraphPin* Linked : Pin->LinkedTo)
			{
				UEdGraphNode* Other = Linked != nullptr ? Linked->GetOwningNodeUnchecked() : nullptr;
				if (Other == nullptr || Other == Node || !Graph.IndexOf.Contains(Other) || Successors.Contains(Other))
				{
					continue;
				}
				Successors.Add(Other);
				Graph.Predecessors.FindChecked(Other).Add(Node);
			}
		}
	}
	return Graph;
}

void FSorvanixLayout::BreakCycles(FLayoutGraph& Graph)
{
	// A depth-first walk from the nodes nothing feeds (then from any node left, both in name
	// order) meets every link that closes a cycle as a link back to a node still on its path.
	// Leaving out exactly those links keeps every other link pointing rightwards: a state
	// machine's transition back to an earlier state is the only wire that runs backwards.
	const int32 Count = Graph.Nodes.Num();
	TArray<uint8> State; // 0 unseen, 1 on the walk's path, 2 done
	State.Init(0, Count);
	TSet<TPair<UEdGraphNode*, UEdGraphNode*>> Closing;
	TArray<TPair<int32, int32>> Stack;
	auto Walk = [&Graph, &State, &Closing, &Stack](int32 Start)
	{
		State[Start] = 1;
		Stack.Add(TPair<int32, int32>(Start, 0));
		while (Stack.Num() > 0)
		{
			TPair<int32, int32>& Top = Stack.Last();
			UEdGraphNode* Node = Graph.Nodes[Top.Key];
			const TArray<UEdGraphNode*>& Successors = Graph.Successors.FindChecked(Node);
			if (Top.Value == Successors.Num())
			{
				State[Top.Key] = 2;
				Stack.Pop();
				continue;
			}
			UEdGraphNode* Successor = Successors[Top.Value++];
			const int32 Next = Graph.IndexOf.FindChecked(Successor);
			if (State[Next] == 1)
			{
				Closing.Add(TPair<UEdGraphNode*, UEdGraphNode*>(Node, Successor));
			}
			else if (State[Next] == 0)
			{
				State[Next] = 1;
				Stack.Add(TPair<int32, int32>(Next, 0));
			}
		}
	};
	for (int32 Index = 0; Index < Count; ++Index)
	{
		if (State[Index] == 0 && Graph.Predecessors.FindChecked(Graph.Nodes[Index]).Num() == 0)
		{
			Walk(Index);
		}
	}
	for (int32 Index = 0; Index < Count; ++Index)
	{
		if (State[Index] == 0)
		{
			Walk(Index);
		}
	}
	Graph.ForwardSuccessors.Empty(Count);
	Graph.ForwardPredecessors.Empty(Count);
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		Graph.ForwardSuccessors.Add(Node, TArray<UEdGraphNode*>());
		Graph.ForwardPredecessors.Add(Node, TArray<UEdGraphNode*>());
	}
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		for (UEdGraphNode* Successor : Graph.Successors.FindChecked(Node))
		{
			if (!Closing.Contains(TPair<UEdGraphNode*, UEdGraphNode*>(Node, Successor)))
			{
				Graph.ForwardSuccessors.FindChecked(Node).Add(Successor);
				Graph.ForwardPredecessors.FindChecked(Successor).Add(Node);
			}
		}
	}
}

void FSorvanixLayout::AssignLayers(FLayoutGraph& Graph)
{
	BreakCycles(Graph);
	const int32 Count = Graph.Nodes.Num();
	TArray<int32> InDegree;
	InDegree.SetNum(Count);
	// The ready list is always taken from its smallest name first: a min-heap of name ranks.
	std::priority_queue<int32, std::vector<int32>, std::greater<int32>> Ready;
	for (int32 Index = 0; Index < Count; ++Index)
	{
		InDegree[Index] = Graph.ForwardPredecessors.FindChecked(Graph.Nodes[Index]).Num();
		if (InDegree[Index] == 0)
		{
			Ready.push(Index);
		}
	}
	// Without the closing links the graph is acyclic, so every node comes out of the heap.
	TArray<UEdGraphNode*> Topological;
	Topological.Reserve(Count);
	while (!Ready.empty())
	{
		const int32 Index = Ready.top();
		Ready.pop();
		UEdGraphNode* Node = Graph.Nodes[Index];
		Topological.Add(Node);
		for (UEdGraphNode* Successor : Graph.ForwardSuccessors.FindChecked(Node))
		{
			const int32 SuccessorIndex = Graph.IndexOf.FindChecked(Successor);
			if (--InDegree[SuccessorIndex] == 0)
			{
				Ready.push(SuccessorIndex);
			}
		}
	}
	check(Topological.Num() == Count);

	Graph.Layer.Empty();
	for (UEdGraphNode* Node : Topological)
	{
		int32 Layer = 0;
		bool bAny = false;
		for (UEdGraphNode* Predecessor : Graph.ForwardPredecessors.FindChecked(Node))
		{
			if (const int32* PredecessorLayer = Graph.Layer.Find(Predecessor))
			{
				Layer = bAny ? FMath::Max(Layer, *PredecessorLayer + 1) : *PredecessorLayer + 1;
				bAny = true;
			}
		}
		Graph.Layer.Add(Node, Layer);
	}

	// Data nodes move into the column just left of their nearest consumer.
	const EGraphLayoutProfile Profile = SelectProfile(Graph);
	if (!ProfileHasSpine(Profile))
	{
		return;
	}
	for (int32 Index = Topological.Num() - 1; Index >= 0; --Index)
	{
		UEdGraphNode* Node = Topological[Index];
		const TArray<UEdGraphNode*>& Successors = Graph.ForwardSuccessors.FindChecked(Node);
		if (Successors.Num() == 0 || IsSpineNode(Node, Profile))
		{
			continue;
		}
		int32 Nearest = Graph.Layer.FindChecked(Successors[0]);
		for (UEdGraphNode* Successor : Successors)
		{
			Nearest = FMath::Min(Nearest, Graph.Layer.FindChecked(Successor));
		}
		if (Nearest >= 1)
		{
			Graph.Layer.FindChecked(Node) = Nearest - 1;
		}
	}
}

namespace
{
	/** The nodes by layer; Nodes is in name order, so each layer starts sorted by name. */
	TArray<TArray<UEdGraphNode*>> LayersInNameOrder(const TArray<UEdGraphNode*>& Nodes, const TMap<UEdGraphNode*, int32>& Layer)
	{
		int32 MaxLayer = 0;
		for (UEdGraphNode* Node : Nodes)
		{
			MaxLayer = FMath::Max(MaxLayer, Layer.FindRef(Node));
		}
		TArray<TArray<UEdGraphNode*>> Layers;
		Layers.SetNum(MaxLayer + 1);
		for (UEdGraphNode* Node : Nodes)
		{
			Layers[FMath::Max(0, Layer.FindRef(Node))].Add(Node);
		}
		return Layers;
	}

	/** Where Linked stands among its owner's output pins, when that is before Best; Best otherwise. */
	int32 EarlierOutputPosition(const UEdGraphPin* Linked, int32 Best)
	{
		const UEdGraphNode* Owner = Linked != nullptr ? Linked->GetOwningNodeUnchecked() : nullptr;
		if (Owner == nullptr)
		{
			return Best;
		}
		int32 Position = 0;
		for (const UEdGraphPin* OwnerPin : Owner->Pins)
		{
			if (OwnerPin == Linked)
			{
				return FMath::Min(Best, Position);
			}
			Position += (OwnerPin != nullptr && OwnerPin->Direction == EGPD_Output) ? 1 : 0;
		}
		return Best;
	}

	/** The position among its owner's output pins of the first-placed pin feeding each node. */
	TMap<UEdGraphNode*, int32> FeedingPinPositions(const TArray<UEdGraphNode*>& Nodes)
	{
		TMap<UEdGraphNode*, int32> FeedingPin;
		for (UEdGraphNode* Node : Nodes)
		{
			int32 Best = MAX_int32;
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin == nullptr || Pin->Direction != EGPD_Input)
				{
					continue;
				}
				for (const UEdGraphPin* Linked : Pin->LinkedTo)
				{
					Best = EarlierOutputPosition(Linked, Best);
				}
			}
			FeedingPin.Add(Node, Best);
		}
		return FeedingPin;
	}

	/** What a node of a layer is sorted by: where its neighbours stand, then its feeding pin, then its name. */
	struct FLayerSortKey
	{
		int64 Barycentre = 0;
		int32 Feeding = 0;
		int32 NameRank = 0;
		UEdGraphNode* Node = nullptr;

		bool operator<(const FLayerSortKey& Other) const
		{
			if (Barycentre != Other.Barycentre)
			{
				return Barycentre < Other.Barycentre;
			}
			if (Feeding != Other.Feeding)
			{
				return Feeding < Other.Feeding;
			}
			return NameRank < Other.NameRank;
		}
	};

	/** The mean order of the node's placed neighbours, in thousandths; its own order without any. */
	int64 Barycentre(UEdGraphNode* Node, const TArray<UEdGraphNode*>& Neighbours, const TMap<UEdGraphNode*, int32>& Order)
	{
		int64 Sum = 0;
		int32 Count = 0;
		for (UEdGraphNode* Neighbour : Neighbours)
		{
			if (const int32* NeighbourOrder = Order.Find(Neighbour))
			{
				Sum += int64(*NeighbourOrder) * 1000;
				++Count;
			}
		}
		return Count > 0 ? Sum / Count : int64(Order.FindRef(Node)) * 1000;
	}
}

void FSorvanixLayout::OrderWithinLayers(FLayoutGraph& Graph)
{
	TArray<TArray<UEdGraphNode*>> Layers = LayersInNameOrder(Graph.Nodes, Graph.Layer);
	const int32 MaxLayer = Layers.Num() - 1;
	Graph.Order.Empty();
	for (const TArray<UEdGraphNode*>& Layer : Layers)
	{
		for (int32 Index = 0; Index < Layer.Num(); ++Index)
		{
			Graph.Order.Add(Layer[Index], Index);
		}
	}
	const TMap<UEdGraphNode*, int32> FeedingPin = FeedingPinPositions(Graph.Nodes);
	// One sweep down the layers by predecessors, one back up by successors.
	for (int32 L = 1; L <= MaxLayer; ++L)
	{
		if (Layers[L].Num() >= 2)
		{
			SortLayerByNeighbours(Graph, Layers[L], Graph.Predecessors, FeedingPin);
		}
	}
	for (int32 L = MaxLayer - 1; L >= 0; --L)
	{
		if (Layers[L].Num() >= 2)
		{
			SortLayerByNeighbours(Graph, Layers[L], Graph.Successors, FeedingPin);
		}
	}
}

void FSorvanixLayout::SortLayerByNeighbours(FLayoutGraph& Graph, TArray<UEdGraphNode*>& Layer, const TMap<UEdGraphNode*, TArray<UEdGraphNode*>>& Neighbours,
	const TMap<UEdGraphNode*, int32>& FeedingPin)
{
	TArray<FLayerSortKey> Keys;
	for (UEdGraphNode* Node : Layer)
	{
		FLayerSortKey Key;
		Key.Node = Node;
		Key.Barycentre = Barycentre(Node, Neighbours.FindChecked(Node), Graph.Order);
		Key.Feeding = FeedingPin.FindChecked(Node);
		Key.NameRank = Graph.IndexOf.FindChecked(Node);
		Keys.Add(Key);
	}
	Keys.Sort();
	for (int32 Index = 0; Index < Keys.Num(); ++Index)
	{
		Layer[Index] = Keys[Index].Node;
		Graph.Order.FindChecked(Keys[Index].Node) = Index;
	}
}

void FSorvanixLayout::BuildSolverInputs(const FLayoutGraph& Graph, FSolverInputs& Inputs)
{
	FLayeredConfig Config;
	Config.LayerSpacing = float(HorizontalSpacing);
	Config.LayerGap = float(WideColumnGap);
	Config.NodeSpacing = float(VerticalSpacing);
	Config.bKeepSeededOrder = false;
	Inputs.Layout.SetConfig(Config);

	for (UEdGraphNode* Node : Graph.Nodes)
	{
		const FNodeSize Size = Graph.Size.FindRef(Node);
		Inputs.VertexOf.Add(Node, Inputs.Layout.AddVertex(float(Size.Width), float(Size.Height)));
	}
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		const int32 Vertex = Inputs.VertexOf.FindChecked(Node);
		Inputs.Layout.SetSeedRank(Vertex, Graph.Layer.FindRef(Node));
		Inputs.Layout.SetSeedOrder(Vertex, Graph.Order.FindRef(Node));
	}
	const EGraphLayoutProfile Profile = SelectProfile(Graph);
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		for (UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin == nullptr || Pin->Direction != EGPD_Output)
			{
				continue;
			}
			const float FromPortY = PinOffsetY(Node, Pin);
			const bool bSpine = IsSpinePin(Pin, Profile);
			for (UEdGraphPin* Linked : Pin->LinkedTo)
			{
				UEdGraphNode* Other = Linked != nullptr ? Linked->GetOwningNodeUnchecked() : nullptr;
				const int32* OtherVertex = Other != nullptr && Other != Node ? Inputs.VertexOf.Find(Other) : nullptr;
				if (OtherVertex == nullptr)
				{
					continue;
				}
				const float ToPortY = PinOffsetY(Other, Linked);
				Inputs.Layout.AddEdge(Inputs.VertexOf.FindChecked(Node), *OtherVertex, FromPortY, ToPortY, bSpine);
				Inputs.Edges.Add(TPair<UEdGraphPin*, UEdGraphPin*>(Pin, Linked));
			}
		}
	}
}

void FSorvanixLayout::AssignCoordinates(FLayoutGraph& Graph)
{
	FSolverInputs Inputs{FLayeredConfig()};
	BuildSolverInputs(Graph, Inputs);
	Inputs.Layout.Solve();
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		const TVector2<double> Position = Inputs.Layout.GetPosition(Inputs.VertexOf.FindChecked(Node));
		Node->NodePosX = FMath::RoundToInt(Position.X);
		Node->NodePosY = SnapToGrid((int32)Position.Y);
	}
}

FSorvanixLayout::FOverlapIndex::FOverlapIndex(const TArray<TObjectPtr<UEdGraphNode>>& Nodes, TArray<UEdGraphNode_Comment*>* OutCommentBoxes)
{
	// Each node's class is asked whether it is a comment twice over (by its name and by its base).
	// A graph holds few node classes: a short list answers these for the whole graph faster than a
	// look-up per node and question.
	struct FClassKind
	{
		const UClass* Class;
		bool bCommentNode;
		bool bCommentBox;
	};
	TArray<FClassKind, TInlineAllocator<32>> Kinds;
	Waiting.Reserve(Nodes.Num());
	for (UEdGraphNode* Node : Nodes)
	{
		if (Node == nullptr)
		{
			continue;
		}
		const UClass* Class = Node->GetClass();
		const FClassKind* Kind = Kinds.FindByPredicate([Class](const FClassKind& Each) { return Each.Class == Class; });
		if (Kind == nullptr)
		{
			Kind = &Kinds.Add_GetRef(FClassKind{Class, IsCommentNode(Node), IsCommentBox(Node)});
		}
		if (Kind->bCommentBox && OutCommentBoxes != nullptr)
		{
			OutCommentBoxes->Add((UEdGraphNode_Comment*)Node);
		}
		if (!Kind->bCommentNode)
		{
			Waiting.Add(FWaiting{Node, NonCommentReach(Node)});
		}
	}
	ScanBudget = int64(Waiting.Num()) * 4;
}

void FSorvanixLayout::FOverlapIndex::Admit(UEdGraphNode* Node, const FRect& Reach)
{
	// A node listed twice, or put in by Update after it moved, is indexed once.
	if (!EntryOf.Contains(Node))
	{
		EntryOf.Add(Node, Entries.Num());
		Add(Node, Reach);
		bSized.Last() = false;
	}
}

void FSorvanixLayout::FOverlapIndex::AdmitNear(const FRect& Box)
{
	if (Waiting.Num() == 0)
	{
		return;
	}
	ScanBudget -= Waiting.Num();
	const bool bAll = ScanBudget < 0;
	for (int32 Index = Waiting.Num() - 1; Index >= 0; --Index)
	{
		if (bAll || Box.Overlaps(Waiting[Index].Reach))
		{
			Admit(Waiting[Index].Node, Waiting[Index].Reach);
			Waiting.RemoveAtSwap(Index, 1, false);
		}
	}
}

void FSorvanixLayout::FOverlapIndex::Add(UEdGraphNode* Node, const FRect& Box)
{
	Entries.Add(Node);
	Rects.Add(Box);
	Boxes.Add(Box);
	bSized.Add(true);
	Seen.Add(0);
	Insert(Entries.Num() - 1);
}

const FSorvanixLayout::FRect& FSorvanixLayout::FOverlapIndex::BoxOf(int32 Entry)
{
	if (!bSized[Entry])
	{
		// The reach starts where the node stood when indexed and holds its box there.
		const FNodeSize Size = EstimateNodeSize(Entries[Entry]);
		const FRect& Reach = Rects[Entry];
		Boxes[Entry] = FRect{Reach.MinX, Reach.MinY, Reach.MinX + Size.Width, Reach.MinY + Size.Height};
		bSized[Entry] = true;
	}
	return Boxes[Entry];
}

bool FSorvanixLayout::FOverlapIndex::ForEachCell(const FRect& Box, TFunctionRef<void(const FIntPoint&)> Visit) const
{
	return ForEachGridCell(Box.MinX, Box.MinY, Box.MaxX, Box.MaxY, CellSize, Entries.Num(), [&Visit](int32 CellX, int32 CellY) { Visit(FIntPoint(CellX, CellY)); });
}

void FSorvanixLayout::FOverlapIndex::Insert(int32 Entry)
{
	if (!ForEachCell(Rects[Entry], [this, Entry](const FIntPoint& Cell) { Cells.FindOrAdd(Cell).Add(Entry); }))
	{
		Large.Add(Entry);
	}
}

void FSorvanixLayout::FOverlapIndex::Remove(int32 Entry)
{
	if (!ForEachCell(Rects[Entry], [this, Entry](const FIntPoint& Cell) { Cells.FindOrAdd(Cell).RemoveSingleSwap(Entry); }))
	{
		Large.RemoveSingleSwap(Entry);
	}
}

void FSorvanixLayout::FOverlapIndex::Update(UEdGraphNode* Node)
{
	const int32* Entry = EntryOf.Find(Node);
	if (Entry == nullptr)
	{
		// Still waiting (or never listed): indexed where it stands now; its waiting entry is dropped when reached.
		if (Node != nullptr && !IsCommentNode(Node))
		{
			EntryOf.Add(Node, Entries.Num());
			Add(Node, NodeRect(Node));
		}
		return;
	}
	const FRect Now = NodeRect(Node);
	const FRect& Held = BoxOf(*Entry);
	if (Now.MinX == Held.MinX && Now.MinY == Held.MinY && Now.MaxX == Held.MaxX && Now.MaxY == Held.MaxY)
	{
		// Unmoved: the cells its reach took still hold its box.
		return;
	}
	Remove(*Entry);
	Rects[*Entry] = Now;
	Boxes[*Entry] = Now;
	Insert(*Entry);
}

void FSorvanixLayout::FOverlapIndex::ForEachOverlapping(const FRect& Box, TFunctionRef<void(UEdGraphNode*, const FRect&)> Visit)
{
	AdmitNear(Box);
	++Stamp;
	auto VisitEntry = [this, &Box, &Visit](int32 Entry)
	{
		if (Seen[Entry] != Stamp)
		{
			Seen[Entry] = Stamp;
			if (Box.Overlaps(Rects[Entry]) && Box.Overlaps(BoxOf(Entry)))
			{
				Visit(Entries[Entry], Boxes[Entry]);
			}
		}
	};
	const bool bByCells = ForEachCell(Box, [this, &VisitEntry](const FIntPoint& Cell)
	{
		if (const TArray<int32>* InCell = Cells.Find(Cell))
		{
			for (const int32 Entry : *InCell)
			{
				VisitEntry(Entry);
			}
		}
	});
	if (!bByCells)
	{
		for (int32 Entry = 0; Entry < Entries.Num(); ++Entry)
		{
			VisitEntry(Entry);
		}
		return;
	}
	for (const int32 Entry : Large)
	{
		VisitEntry(Entry);
	}
}

void FSorvanixLayout::ResolveOverlaps(FLayoutGraph& Graph, FOverlapIndex& Others)
{
	if (Graph.Nodes.Num() == 0)
	{
		return;
	}
	FRect Box;
	bool bFirst = true;
	for (UEdGraphNode* Node : Graph.Nodes)
	{
		const FNodeSize* Known = Graph.Size.Find(Node);
		const FNodeSize Size = Known != nullptr ? *Known : FNodeSize{220, 74};
		const FRect NodeBox{Node->NodePosX, Node->NodePosY, Node->NodePosX + Size.Width, Node->NodePosY + Size.Height};
		Box = bFirst ? NodeBox : Box.Union(NodeBox);
		bFirst = false;
	}
	// A push can land the component on a node further down, so test again until it is clear.
	// Every push puts the top below some node's bottom, so this ends after at most one push per node.
	int32 Total = 0;
	for (;;)
	{
		int32 Push = 0;
		Others.ForEachOverlapping(Box, [&Graph, &Box, &Push](UEdGraphNode* Other, const FRect& Rect)
		{
			if (!Graph.IndexOf.Contains(Other))
			{
				Push = FMath::Max(Push, Rect.MaxY - Box.MinY + VerticalSpacing);
			}
		});
		if (Push <= 0)
		{
			break;
		}
		Box = Box.Shifted(0, Push);
		Total += Push;
	}
	if (Total > 0)
	{
		for (UEdGraphNode* Node : Graph.Nodes)
		{
			Node->NodePosY += Total;
		}
	}
}

void FSorvanixLayout::FormatNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes, bool bReroute, bool bGroup, FStartPositions* OutStarts)
{
	if (Graph == nullptr)
	{
		return;
	}
	const FScopedSizeCache SizeCache;
	const TSet<UEdGraphNode*> Seed = LayoutSeed(Graph, Nodes);
	if (Seed.Num() == 0)
	{
		return;
	}
	TSet<UEdGraphNode*> Expanded = ExpandToSubgraph(Seed);
	if (bReroute)
	{
		DissolveEarlierKnots(Graph, Expanded);
		if (Expanded.Num() == 0)
		{
			return;
		}
	}
	// One walk of the graph lists the nodes the overlap index may need and the comment boxes.
	TArray<UEdGraphNode_Comment*> CommentBoxes;
	FOverlapIndex Others(Graph->Nodes, &CommentBoxes);
	const FCommentMembers Comments = CollectCommentMembers(Graph, CommentBoxes);
	const TArray<TSet<UEdGraphNode*>> Components = SplitIntoComponents(Expanded);
	if (OutStarts != nullptr)
	{
		NoteStarts(Expanded, Comments, *OutStarts);
	}
	for (const TSet<UEdGraphNode*>& Component : Components)
	{
		LayOutComponent(Component, Others);
	}
	if (bReroute)
	{
		InsertReroutes(Graph, Expanded);
	}
	FollowMembers(Comments);
	if (bGroup)
	{
		GroupEventSubtrees(Graph, Expanded);
	}
	UE_LOG(LogSorvanixLayout, Log, TEXT("Format applied to %d nodes across %d component(s)"), Expanded.Num(), Components.Num());
}

TSet<UEdGraphNode*> FSorvanixLayout::LayoutSeed(const UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes)
{
	TSet<UEdGraphNode*> Seed;
	auto AddNonComment = [&Seed](UEdGraphNode* Node)
	{
		if (Node != nullptr && !IsCommentNode(Node))
		{
			Seed.Add(Node);
		}
	};
	if (Nodes.Num() == 0)
	{
		for (UEdGraphNode* Node : Graph->Nodes)
		{
			AddNonComment(Node);
		}
	}
	else
	{
		for (UEdGraphNode* Node : Nodes)
		{
			AddNonComment(Node);
		}
	}
	return Seed;
}

void FSorvanixLayout::DissolveEarlierKnots(UEdGraph* Graph, TSet<UEdGraphNode*>& Expanded)
{
	// The knots of an earlier rerouting go before the layout: laid out as nodes they would shape
	// the layout, and a second run would not give the first run's positions.
	const UEdGraphSchema* Schema = Graph->GetSchema();
	if (Schema == nullptr || SelectProfile(Graph) == EGraphLayoutProfile::MaterialData)
	{
		return;
	}
	for (UEdGraphNode* Knot : DissolveKnots(Graph, Expanded, Schema))
	{
		Expanded.Remove(Knot);
	}
}

FSorvanixLayout::FCommentMembers FSorvanixLayout::CollectCommentMembers(const UEdGraph* Graph, const TArray<UEdGraphNode_Comment*>& CommentBoxes)
{
	FCommentMembers Comments;
	for (UEdGraphNode_Comment* Node : CommentBoxes)
	{
		TArray<UEdGraphNode*> Members;
		for (UEdGraphNode* Candidate : Graph->Nodes)
		{
			if (Candidate != nullptr && !IsCommentNode(Candidate) && IsCentreInComment(Candidate, Node))
			{
				Members.Add(Candidate);
			}
		}
		Comments.Add(MakeCommentFrame(Node, MoveTemp(Members)));
	}
	return Comments;
}

FSorvanixLayout::FCommentFrame FSorvanixLayout::MakeCommentFrame(UEdGraphNode_Comment* Comment, TArray<UEdGraphNode*>&& Members)
{
	FCommentFrame Frame;
	Frame.Comment = Comment;
	Frame.Members = MoveTemp(Members);
	Frame.Starts.Reserve(Frame.Members.Num());
	for (const UEdGraphNode* Member : Frame.Members)
	{
		Frame.Starts.Emplace(Member->NodePosX, Member->NodePosY);
	}
	return Frame;
}

TArray<UEdGraphNode*> FSorvanixLayout::CommentsFramingOnly(const UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes)
{
	TArray<UEdGraphNode*> Framing;
	if (Graph == nullptr || Nodes.Num() == 0)
	{
		return Framing;
	}
	const FScopedSizeCache SizeCache;
	for (UEdGraphNode* Comment : Graph->Nodes)
	{
		if (!IsCommentBox(Comment) || Nodes.Contains(Comment))
		{
			continue;
		}
		auto Holds = [Comment](const UEdGraphNode* Node) { return Node != nullptr && !IsCommentNode(Node) && IsCentreInComment(Node, Comment); };
		bool bHoldsOne = false;
		for (const UEdGraphNode* Node : Nodes)
		{
			bHoldsOne = bHoldsOne || Holds(Node);
		}
		// The graph's other nodes are looked at only for the few comments that hold one of Nodes.
		bool bHoldsOther = false;
		for (int32 Index = 0; bHoldsOne && !bHoldsOther && Index < Graph->Nodes.Num(); ++Index)
		{
			bHoldsOther = !Nodes.Contains(Graph->Nodes[Index]) && Holds(Graph->Nodes[Index]);
		}
		if (bHoldsOne && !bHoldsOther)
		{
			Framing.Add(Comment);
		}
	}
	return Framing;
}

void FSorvanixLayout::NoteStarts(const TSet<UEdGraphNode*>& Expanded, const FCommentMembers& Comments, FStartPositions& OutStarts)
{
	// Only these move: the laid-out nodes, and each comment that holds members, which follows them.
	for (UEdGraphNode* Node : Expanded)
	{
		OutStarts.Emplace(Node, FIntPoint(Node->NodePosX, Node->NodePosY));
	}
	for (const FCommentFrame& Frame : Comments)
	{
		// A comment box whose class name does not say so is laid out as a node too: listed once.
		if (Frame.Members.Num() > 0 && !Expanded.Contains(Frame.Comment))
		{
			OutStarts.Emplace(Frame.Comment, FIntPoint(Frame.Comment->NodePosX, Frame.Comment->NodePosY));
		}
	}
}

TArray<TSet<UEdGraphNode*>> FSorvanixLayout::SplitIntoComponents(const TSet<UEdGraphNode*>& Expanded)
{
	TArray<TSet<UEdGraphNode*>> Components;
	TSet<UEdGraphNode*> Visited;
	for (UEdGraphNode* Node : SortNodesByName(Expanded))
	{
		if (Visited.Contains(Node))
		{
			continue;
		}
		TSet<UEdGraphNode*> Start;
		Start.Add(Node);
		TSet<UEdGraphNode*> Component;
		for (UEdGraphNode* Member : ExpandToSubgraph(Start))
		{
			if (Expanded.Contains(Member))
			{
				Component.Add(Member);
				Visited.Add(Member);
			}
		}
		if (Component.Num() > 0)
		{
			Components.Add(MoveTemp(Component));
		}
	}
	return Components;
}

void FSorvanixLayout::LayOutComponent(const TSet<UEdGraphNode*>& Component, FOverlapIndex& Others)
{
	FLayoutGraph Layout = LayOutInPlace(Component);
	ResolveOverlaps(Layout, Others);
	for (UEdGraphNode* Node : Layout.Nodes)
	{
		Others.Update(Node);
	}
}

FSorvanixLayout::FLayoutGraph FSorvanixLayout::LayOutInPlace(const TSet<UEdGraphNode*>& Set)
{
	int32 OldX = MAX_int32;
	int32 OldY = MAX_int32;
	for (const UEdGraphNode* Node : Set)
	{
		OldX = FMath::Min(OldX, Node->NodePosX);
		OldY = FMath::Min(OldY, Node->NodePosY);
	}
	FLayoutGraph Layout = BuildLayoutGraph(Set);
	AssignLayers(Layout);
	OrderWithinLayers(Layout);
	AssignCoordinates(Layout);
	int32 NewX = MAX_int32;
	int32 NewY = MAX_int32;
	for (const UEdGraphNode* Node : Layout.Nodes)
	{
		NewX = FMath::Min(NewX, Node->NodePosX);
		NewY = FMath::Min(NewY, Node->NodePosY);
	}
	const int32 DX = SnapToGrid(OldX - NewX);
	const int32 DY = SnapToGrid(OldY - NewY);
	for (UEdGraphNode* Node : Layout.Nodes)
	{
		Node->NodePosX += DX;
		Node->NodePosY += DY;
	}
	return Layout;
}

void FSorvanixLayout::FollowMembers(const FCommentMembers& Comments)
{
	for (const FCommentFrame& Frame : Comments)
	{
		if (Frame.Members.Num() == 0)
		{
			continue;
		}
		const FIntPoint Moved(Frame.Members[0]->NodePosX - Frame.Starts[0].X, Frame.Members[0]->NodePosY - Frame.Starts[0].Y);
		bool bAllAlike = true;
		for (int32 Index = 1; Index < Frame.Members.Num() && bAllAlike; ++Index)
		{
			bAllAlike = FIntPoint(Frame.Members[Index]->NodePosX - Frame.Starts[Index].X, Frame.Members[Index]->NodePosY - Frame.Starts[Index].Y) == Moved;
		}
		if (bAllAlike && Moved == FIntPoint(0, 0))
		{
			continue;
		}
		UEdGraphNode_Comment* Comment = Frame.Comment;
		Comment->Modify();
		if (bAllAlike)
		{
			Comment->NodePosX += Moved.X;
			Comment->NodePosY += Moved.Y;
		}
		else
		{
			FRect Bounds;
			NodesBounds(Frame.Members, Bounds);
			Comment->NodePosX = Bounds.MinX - CommentPad;
			Comment->NodePosY = Bounds.MinY - CommentTitlePad;
			Comment->NodeWidth = Bounds.MaxX - Bounds.MinX + 2 * CommentPad;
			Comment->NodeHeight = Bounds.MaxY - Bounds.MinY + CommentPad + CommentTitlePad;
		}
		SetCommentMembers(Comment, Frame.Members, true);
	}
}

// ------------------------------------------------------------------------------------------------ reroute knots

TSet<UEdGraphNode*> FSorvanixLayout::DissolveKnots(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes, const UEdGraphSchema* Schema)
{
	// A knot goes only when every wire through it could be made directly.
	TSet<UEdGraphNode*> Dissolved;
	for (UEdGraphNode* Node : SortNodesByName(Nodes))
	{
		if (!Node->GetClass()->IsChildOf(UK2Node_Knot::StaticClass()))
		{
			continue;
		}
		UK2Node_Knot* Knot = (UK2Node_Knot*)Node;
		UEdGraphPin* In = Knot->GetInputPin();
		UEdGraphPin* Out = Knot->GetOutputPin();
		TArray<UEdGraphPin*> Sources;
		TArray<UEdGraphPin*> Targets;
		for (UEdGraphPin* Pin : In != nullptr ? In->LinkedTo : TArray<UEdGraphPin*>())
		{
			if (Pin != nullptr)
			{
				Sources.Add(Pin);
			}
		}
		for (UEdGraphPin* Pin : Out != nullptr ? Out->LinkedTo : TArray<UEdGraphPin*>())
		{
			if (Pin != nullptr)
			{
				Targets.Add(Pin);
			}
		}
		TArray<TPair<UEdGraphPin*, UEdGraphPin*>> Made;
		bool bAllMade = true;
		for (UEdGraphPin* S : Sources)
		{
			for (UEdGraphPin* T : Targets)
			{
				S->GetOwningNode()->Modify();
				T->GetOwningNode()->Modify();
				S->Modify();
				T->Modify();
				if (AreLinked(S, T))
				{
					continue;
				}
				if (Schema->TryCreateConnection(S, T))
				{
					Made.Add(TPair<UEdGraphPin*, UEdGraphPin*>(S, T));
				}
				else
				{
					bAllMade = false;
				}
			}
		}
		if (bAllMade)
		{
			DropKnot(Graph, Knot);
			Dissolved.Add(Knot);
			continue;
		}
		// Keep the knot with its wires as they were; undo the direct links made for it.
		Knot->Modify();
		for (const TPair<UEdGraphPin*, UEdGraphPin*>& Link : Made)
		{
			Link.Key->BreakLinkTo(Link.Value);
		}
		for (UEdGraphPin* S : Sources)
		{
			if (In != nullptr && !AreLinked(S, In))
			{
				S->MakeLinkTo(In);
			}
		}
		for (UEdGraphPin* T : Targets)
		{
			if (Out != nullptr && !AreLinked(Out, T))
			{
				Out->MakeLinkTo(T);
			}
		}
		UE_LOG(LogSorvanixLayout, Warning, TEXT("InsertReroutes: could not dissolve %s; keeping it"), *Knot->GetName());
	}

	return Dissolved;
}

void FSorvanixLayout::InsertReroutes(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes)
{
	if (Graph == nullptr || Nodes.Num() == 0)
	{
		return;
	}
	const UEdGraphSchema* Schema = Graph->GetSchema();
	if (Schema == nullptr)
	{
		UE_LOG(LogSorvanixLayout, Warning, TEXT("InsertReroutes: graph has no schema, skipping"));
		return;
	}
	if (SelectProfile(Graph) == EGraphLayoutProfile::MaterialData)
	{
		UE_LOG(LogSorvanixLayout, Warning, TEXT("InsertReroutes: material graph, skipping (UK2Node_Knot not applicable)"));
		return;
	}

	// FormatNodes dissolved the knots of an earlier run before its layout; knots still in the set
	// could not be dissolved and stay as they are.
	TSet<UEdGraphNode*> Remaining;
	for (UEdGraphNode* Node : Nodes)
	{
		if (Node != nullptr && Node->GetGraph() == Graph)
		{
			Remaining.Add(Node);
		}
	}
	if (Remaining.Num() == 0)
	{
		return;
	}

	// The solver runs again over the laid-out nodes only to learn where the long wires' dummy
	// vertices lie; the nodes keep their positions.
	FLayoutGraph Layout = BuildLayoutGraph(Remaining);
	AssignLayers(Layout);
	OrderWithinLayers(Layout);
	FSolverInputs Inputs{FLayeredConfig()};
	// Every node box, to tell the knot spots that a node stands on.
	FKnotObstacles Obstacles;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node != nullptr && !IsCommentNode(Node))
		{
			Obstacles.Add(NodeRect(Node));
		}
	}
	BuildSolverInputs(Layout, Inputs);
	Inputs.Layout.Solve();
	for (int32 Edge = 0; Edge < Inputs.Edges.Num(); ++Edge)
	{
		RerouteEdge(Graph, Schema, Inputs, Edge, Obstacles);
	}
}

void FSorvanixLayout::RerouteEdge(UEdGraph* Graph, const UEdGraphSchema* Schema, const FSolverInputs& Inputs, int32 Edge, FKnotObstacles& Obstacles)
{
	if (Inputs.Layout.GetEdgeChain(Edge).Num() == 0)
	{
		return;
	}
	UEdGraphPin* SP = Inputs.Edges[Edge].Key;
	UEdGraphPin* TP = Inputs.Edges[Edge].Value;
	UEdGraphNode* SN = SP != nullptr ? SP->GetOwningNodeUnchecked() : nullptr;
	UEdGraphNode* TN = TP != nullptr ? TP->GetOwningNodeUnchecked() : nullptr;
	if (SN == nullptr || TN == nullptr || !AreLinked(SP, TP))
	{
		return;
	}
	const TArray<UK2Node_Knot*> Knots = SpawnKnots(Graph, KnotSpots(Inputs, Edge, Obstacles));
	if (WireThroughKnots(Schema, SP, TP, Knots, Edge))
	{
		// A knot's chain runs through one column per knot, so they only block later wires.
		for (const UK2Node_Knot* Knot : Knots)
		{
			Obstacles.Add(FRect{Knot->NodePosX, Knot->NodePosY, Knot->NodePosX + FKnotObstacles::KnotSize, Knot->NodePosY + FKnotObstacles::KnotSize});
		}
		return;
	}
	for (UK2Node_Knot* Knot : Knots)
	{
		DropKnot(Graph, Knot);
	}
	// Linking a single-link pin to the first knot replaced the wire; put it back.
	if (!AreLinked(SP, TP))
	{
		SP->Modify();
		TP->Modify();
		SP->MakeLinkTo(TP);
	}
}

TArray<FIntPoint> FSorvanixLayout::KnotSpots(const FSolverInputs& Inputs, int32 Edge, const FKnotObstacles& Obstacles)
{
	const TArray<int32>& Chain = Inputs.Layout.GetEdgeChain(Edge);
	const UEdGraphPin* SP = Inputs.Edges[Edge].Key;
	const UEdGraphPin* TP = Inputs.Edges[Edge].Value;
	UEdGraphNode* SN = SP->GetOwningNodeUnchecked();
	UEdGraphNode* TN = TP->GetOwningNodeUnchecked();
	const TVector2<double> SourceVertex = Inputs.Layout.GetPosition(Inputs.VertexOf.FindChecked(SN));
	const float SX = float(SourceVertex.X);
	const float Span = float(Inputs.Layout.GetPosition(Inputs.VertexOf.FindChecked(TN)).X) - SX;
	const int32 Offset = SN->NodePosX - RoundHalfUp(SX);
	const float SY = float(SN->NodePosY) + PinOffsetY(SN, SP);
	const float TY = float(TN->NodePosY) + PinOffsetY(TN, TP);

	// Knots sit on the straight line from pin to pin; when a node blocks any of those spots,
	// the whole wire follows the lane the solver kept free for it instead.
	TArray<FIntPoint> Spots;
	bool bStraightFree = true;
	for (int32 Dummy : Chain)
	{
		const TVector2<double> Position = Inputs.Layout.GetPosition(Dummy);
		const float T = FMath::Abs(Span) > 0.0001f ? (float(Position.X) - SX) / Span : 0.5f;
		const int32 X = Offset + RoundHalfUp(Position.X);
		const int32 Wanted = SnapToGrid(RoundHalfUp(SY + (TY - SY) * T) - 8);
		bStraightFree = bStraightFree && Obstacles.IsFreeAt(X, Wanted);
		Spots.Add(FIntPoint(X, Wanted));
	}
	if (!bStraightFree)
	{
		const int32 OffsetY = SN->NodePosY - RoundHalfUp(SourceVertex.Y);
		for (int32 Index = 0; Index < Chain.Num(); ++Index)
		{
			const int32 Lane = SnapToGrid(OffsetY + RoundHalfUp(Inputs.Layout.GetPosition(Chain[Index]).Y) - 8);
			Spots[Index].Y = Obstacles.FreeY(Spots[Index].X, Lane, GridSize);
		}
	}
	return Spots;
}

TArray<UK2Node_Knot*> FSorvanixLayout::SpawnKnots(UEdGraph* Graph, const TArray<FIntPoint>& Spots)
{
	TArray<UK2Node_Knot*> Knots;
	for (const FIntPoint& Spot : Spots)
	{
		// Transactional from the start, so the caller's transaction records the knot as created.
		UK2Node_Knot* Knot = NewObject<UK2Node_Knot>(Graph, NAME_None, RF_Transactional);
		Knot->CreateNewGuid();
		Knot->AllocateDefaultPins();
		Graph->AddNode(Knot, false, false);
		Knot->NodePosX = Spot.X;
		Knot->NodePosY = Spot.Y;
		Knots.Add(Knot);
	}
	return Knots;
}

bool FSorvanixLayout::WireThroughKnots(const UEdGraphSchema* Schema, UEdGraphPin* Source, UEdGraphPin* Target, const TArray<UK2Node_Knot*>& Knots, int32 Edge)
{
	Source->GetOwningNodeUnchecked()->Modify();
	Knots[0]->Modify();
	if (!Schema->TryCreateConnection(Source, Knots[0]->GetInputPin()))
	{
		UE_LOG(LogSorvanixLayout, Warning, TEXT("InsertReroutes: TryCreateConnection Source->Knot[0] failed for edge %d; leaving original wire intact"), Edge);
		return false;
	}
	for (int32 K = 1; K < Knots.Num(); ++K)
	{
		Knots[K - 1]->Modify();
		Knots[K]->Modify();
		if (!Schema->TryCreateConnection(Knots[K - 1]->GetOutputPin(), Knots[K]->GetInputPin()))
		{
			UE_LOG(LogSorvanixLayout, Warning, TEXT("InsertReroutes: TryCreateConnection Knot[%d]->Knot[%d] failed for edge %d; leaving original wire intact"), K - 1, K, Edge);
			return false;
		}
	}
	Knots.Last()->Modify();
	Target->GetOwningNodeUnchecked()->Modify();
	if (!Schema->TryCreateConnection(Knots.Last()->GetOutputPin(), Target))
	{
		UE_LOG(LogSorvanixLayout, Warning, TEXT("InsertReroutes: TryCreateConnection Knot[N]->Target failed for edge %d; leaving original wire intact"), Edge);
		return false;
	}
	Source->Modify();
	Target->Modify();
	if (AreLinked(Source, Target))
	{
		Source->BreakLinkTo(Target);
	}
	return true;
}

// ------------------------------------------------------------------------------------------------ event comments

FLinearColor FSorvanixLayout::KeywordColorForTitle(const FString& Title)
{
	const FString Lower = Title.ToLower();
	for (const FKeywordGroup& Group : KeywordGroups)
	{
		for (const TCHAR* Keyword : Group.Keywords)
		{
			if (Keyword != nullptr && Lower.Contains(Keyword, ESearchCase::IgnoreCase))
			{
				return FLinearColor(Group.R, Group.G, Group.B, 1.0f);
			}
		}
	}
	return FLinearColor(0.30f, 0.34f, 0.40f, 1.0f);
}

void FSorvanixLayout::GroupEventSubtrees(UEdGraph* Graph, const TSet<UEdGraphNode*>& Nodes)
{
	if (Graph == nullptr || Nodes.Num() == 0)
	{
		return;
	}
	const FScopedSizeCache SizeCache;
	TArray<UEdGraphNode*> Roots;
	for (UEdGraphNode* Node : SortNodesByName(Nodes))
	{
		const bool bEvent = Node->GetClass()->IsChildOf(UK2Node_Event::StaticClass()) || Node->GetClass()->IsChildOf(UK2Node_CustomEvent::StaticClass());
		bool bExecOut = false;
		bool bLinkedExecIn = false;
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (!IsExecPin(Pin))
			{
				continue;
			}
			bExecOut |= Pin->Direction == EGPD_Output;
			bLinkedExecIn |= Pin->Direction == EGPD_Input && Pin->LinkedTo.Num() > 0;
		}
		if (bEvent || (bExecOut && !bLinkedExecIn))
		{
			Roots.Add(Node);
		}
	}

	TArray<UEdGraphNode*> CommentList;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (IsCommentBox(Node))
		{
			CommentList.Add(Node);
		}
	}

	for (UEdGraphNode* Root : Roots)
	{
		TArray<UEdGraphNode*> Subtree;
		TSet<UEdGraphNode*> InSubtree;
		Subtree.Add(Root);
		InSubtree.Add(Root);
		for (int32 Head = 0; Head < Subtree.Num(); ++Head)
		{
			for (const UEdGraphPin* Pin : Subtree[Head]->Pins)
			{
				if (Pin == nullptr || Pin->Direction != EGPD_Output)
				{
					continue;
				}
				for (const UEdGraphPin* Linked : Pin->LinkedTo)
				{
					UEdGraphNode* Owner = Linked != nullptr ? Linked->GetOwningNodeUnchecked() : nullptr;
					if (Owner != nullptr && Nodes.Contains(Owner) && !InSubtree.Contains(Owner))
					{
						InSubtree.Add(Owner);
						Subtree.Add(Owner);
					}
				}
			}
		}
		if (Subtree.Num() < 2)
		{
			continue;
		}
		const bool bCovered = CommentList.ContainsByPredicate([&Subtree](const UEdGraphNode* Comment)
		{
			for (const UEdGraphNode* Member : Subtree)
			{
				if (!IsCentreInComment(Member, Comment))
				{
					return false;
				}
			}
			return true;
		});
		if (bCovered)
		{
			continue;
		}
		FRect Bounds;
		NodesBounds(Subtree, Bounds);
		const FString Title = Root->GetNodeTitle(ENodeTitleType::MenuTitle).ToString();
		UEdGraphNode_Comment* Comment = NewObject<UEdGraphNode_Comment>(Graph, NAME_None, RF_Transactional);
		Graph->AddNode(Comment, false, false);
		Comment->CreateNewGuid();
		Comment->NodePosX = Bounds.MinX - CommentPad;
		Comment->NodePosY = Bounds.MinY - CommentTitlePad;
		Comment->NodeWidth = Bounds.MaxX - Bounds.MinX + 2 * CommentPad;
		Comment->NodeHeight = Bounds.MaxY - Bounds.MinY + CommentPad + CommentTitlePad;
		Comment->NodeComment = Title;
		Comment->CommentColor = KeywordColorForTitle(Title);
		Comment->bCommentBubbleVisible = false;
		SetCommentMembers(Comment, Subtree, true);
		CommentList.Add(Comment);
	}
}

// ------------------------------------------------------------------------------------------------ new nodes

/**
 * Boxes that do not move, in a grid of square cells built once: the pairs of a cell and a box in
 * it, sorted by cell, so that a look-up costs what lies near it and building costs one sort.
 */
struct FSorvanixLayout::FFixedBoxIndex
{
	void Build(TArray<FRect>&& InBoxes)
	{
		Boxes = MoveTemp(InBoxes);
		CellBoxes.Reserve(Boxes.Num() * 2);
		for (int32 Entry = 0; Entry < Boxes.Num(); ++Entry)
		{
			if (!ForEachCell(Boxes[Entry], [this, Entry](int64 Cell) { CellBoxes.Add(FCellBox{Cell, Entry}); }))
			{
				Large.Add(Entry);
			}
		}
		std::sort(CellBoxes.GetData(), CellBoxes.GetData() + CellBoxes.Num(), [](const FCellBox& A, const FCellBox& B) { return A.Cell < B.Cell; });
	}

	/** Whether Test holds for a box (its index) that overlaps Box (strictly); Test is asked about such boxes only. */
	template <typename TTest>
	bool AnyOverlapping(const FRect& Box, TTest&& Test) const
	{
		auto Hits = [this, &Box, &Test](int32 Entry) { return Boxes[Entry].Overlaps(Box) && Test(Entry); };
		bool bHit = false;
		const bool bByCells = ForEachCell(Box, [this, &Hits, &bHit](int64 Cell)
		{
			const FCellBox* End = CellBoxes.GetData() + CellBoxes.Num();
			const FCellBox* At = std::lower_bound(CellBoxes.GetData(), End, Cell, [](const FCellBox& Each, int64 Wanted) { return Each.Cell < Wanted; });
			for (; !bHit && At < End && At->Cell == Cell; ++At)
			{
				bHit = Hits(At->Entry);
			}
		});
		if (!bByCells)
		{
			for (int32 Entry = 0; Entry < Boxes.Num() && !bHit; ++Entry)
			{
				bHit = Hits(Entry);
			}
			return bHit;
		}
		for (int32 Index = 0; Index < Large.Num() && !bHit; ++Index)
		{
			bHit = Hits(Large[Index]);
		}
		return bHit;
	}

private:
	static constexpr int32 CellSize = 512;

	struct FCellBox
	{
		int64 Cell = 0;
		int32 Entry = 0;
	};

	/** Visits the cells Box covers; false, visiting none, when they outnumber the boxes. */
	template <typename TVisit>
	bool ForEachCell(const FRect& Box, TVisit&& Visit) const
	{
		return ForEachGridCell(Box.MinX, Box.MinY, Box.MaxX, Box.MaxY, CellSize, Boxes.Num(), [&Visit](int32 CellX, int32 CellY) { Visit((int64(CellY) << 32) | int64(uint32(CellX))); });
	}

	TArray<FRect> Boxes;
	/** Each box under each cell it covers, in the order of the cells. */
	TArray<FCellBox> CellBoxes;
	/** Boxes too large for the cells, tested by every look-up. */
	TArray<int32> Large;
};

/** What one PlaceNewNodes call knows about the graph and what it has placed so far. */
struct FSorvanixLayout::FPlacement
{
	TSet<UEdGraphNode*> NewSet;
	TArray<UEdGraphNode*> ExistingComments;
	TSet<UEdGraphNode*>* OutUnanchored = nullptr;
	bool bForceRelayout = false;
	/** The existing nodes but comment boxes; none of them moves while new nodes are placed. */
	TArray<UEdGraphNode*> ExistingNodes;
	/**
	 * Obstacles for the clusters, indexed so that placing a cluster costs what lies near it, not
	 * the whole graph: each existing node by the box it reaches at most (read without estimating
	 * its size, which is estimated only for the nodes near a spot tried), and the boxes of the
	 * clusters placed so far.
	 */
	FFixedBoxIndex ExistingReaches;
	FOverlapIndex PlacedBoxes;
	/** Whether there is any obstacle; then the top and the right edge of them all. */
	bool bAnyObstacle = false;
	int32 ObstaclesTop = 0;
	int32 ObstaclesRight = 0;
	/** The lowest edge of the clusters placed so far. */
	TOptional<int32> PlacedBottom;

	void AddExistingNodes(TArray<UEdGraphNode*>&& Nodes);
	void AddPlacedBox(const FRect& Box);
	/** Whether Box overlaps an existing node or a cluster placed so far. */
	bool IsBlocked(const FRect& Box);
	/** The lowest edge of the existing nodes and the clusters placed so far; unset while there are none. */
	TOptional<int32> Bottom();

private:
	/** The lowest edge of the existing nodes, once a cluster has found no free spot. */
	TOptional<int32> ExistingBottom;

	void AddToEdges(int32 Top, int32 Right)
	{
		ObstaclesTop = bAnyObstacle ? FMath::Min(ObstaclesTop, Top) : Top;
		ObstaclesRight = bAnyObstacle ? FMath::Max(ObstaclesRight, Right) : Right;
		bAnyObstacle = true;
	}
};

void FSorvanixLayout::FPlacement::AddExistingNodes(TArray<UEdGraphNode*>&& Nodes)
{
	ExistingNodes = MoveTemp(Nodes);
	if (ExistingNodes.IsEmpty())
	{
		return;
	}
	// A node's top is its position. Its right edge is estimated only where it can lie furthest
	// right: past the rightmost edge some node reaches for sure, being at least a knot wide.
	TArray<FRect> Reaches;
	Reaches.Reserve(ExistingNodes.Num());
	int32 Top = MAX_int32;
	int32 SureRight = MIN_int32;
	for (UEdGraphNode* Node : ExistingNodes)
	{
		const FRect& Reach = Reaches.Add_GetRef(NodeReach(Node));
		Top = FMath::Min(Top, Reach.MinY);
		SureRight = FMath::Max(SureRight, IsCommentNode(Node) ? Reach.MaxX : Reach.MinX + KnotSide);
	}
	int32 Right = SureRight;
	for (int32 Index = 0; Index < ExistingNodes.Num(); ++Index)
	{
		if (Reaches[Index].MaxX >= SureRight)
		{
			Right = FMath::Max(Right, NodeRect(ExistingNodes[Index]).MaxX);
		}
	}
	// Their bottom edge is estimated only when a cluster finds no free spot (see Bottom).
	AddToEdges(Top, Right);
	ExistingReaches.Build(MoveTemp(Reaches));
}

void FSorvanixLayout::FPlacement::AddPlacedBox(const FRect& Box)
{
	PlacedBoxes.Add(nullptr, Box);
	AddToEdges(Box.MinY, Box.MaxX);
	PlacedBottom = PlacedBottom.IsSet() ? FMath::Max(*PlacedBottom, Box.MaxY) : Box.MaxY;
}

bool FSorvanixLayout::FPlacement::IsBlocked(const FRect& Box)
{
	bool bBlocked = false;
	PlacedBoxes.ForEachOverlapping(Box, [&bBlocked](UEdGraphNode*, const FRect&) { bBlocked = true; });
	return bBlocked || ExistingReaches.AnyOverlapping(Box, [this, &Box](int32 Entry) { return NodeRect(ExistingNodes[Entry]).Overlaps(Box); });
}

TOptional<int32> FSorvanixLayout::FPlacement::Bottom()
{
	if (!ExistingBottom.IsSet() && !ExistingNodes.IsEmpty())
	{
		int32 Lowest = MIN_int32;
		for (const UEdGraphNode* Node : ExistingNodes)
		{
			Lowest = FMath::Max(Lowest, NodeRect(Node).MaxY);
		}
		ExistingBottom = Lowest;
	}
	if (ExistingBottom.IsSet() && PlacedBottom.IsSet())
	{
		return FMath::Max(*ExistingBottom, *PlacedBottom);
	}
	return ExistingBottom.IsSet() ? ExistingBottom : PlacedBottom;
}

/** The existing node a cluster is placed beside, the cluster node wired to it, and the side. */
struct FSorvanixLayout::FAnchor
{
	UEdGraphNode* Node = nullptr;
	UEdGraphNode* Linked = nullptr;
	/** The anchor feeds the cluster, which therefore goes to its right. */
	bool bFeedsCluster = false;
};

void FSorvanixLayout::PlaceNewNodes(UEdGraph* Graph, const TSet<UEdGraphNode*>& NewNodes, TSet<UEdGraphNode*>* OutUnanchored, bool bForceRelayout)
{
	if (Graph == nullptr || NewNodes.Num() == 0)
	{
		return;
	}
	const FScopedSizeCache SizeCache;
	FPlacement Placement;
	Placement.OutUnanchored = OutUnanchored;
	Placement.bForceRelayout = bForceRelayout;
	TArray<UEdGraphNode*> NewComments;
	for (UEdGraphNode* Node : NewNodes)
	{
		if (IsCommentBox(Node))
		{
			NewComments.Add(Node);
		}
		else if (Node != nullptr)
		{
			Placement.NewSet.Add(Node);
		}
	}
	if (Placement.NewSet.Num() == 0)
	{
		return;
	}
	TArray<UEdGraphNode*> ExistingNodes;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		if (Node != nullptr && !NewNodes.Contains(Node))
		{
			(IsCommentBox(Node) ? Placement.ExistingComments : ExistingNodes).Add(Node);
		}
	}
	Placement.AddExistingNodes(MoveTemp(ExistingNodes));
	// A new comment's members are taken before anything moves; it then goes where they went.
	FCommentMembers NewFrames;
	for (UEdGraphNode* Comment : NewComments)
	{
		TArray<UEdGraphNode*> Members;
		for (UEdGraphNode* Node : NewNodes)
		{
			if (Placement.NewSet.Contains(Node) && IsCentreInComment(Node, Comment))
			{
				Members.Add(Node);
			}
		}
		NewFrames.Add(MakeCommentFrame((UEdGraphNode_Comment*)Comment, MoveTemp(Members)));
	}
	const TArray<TSet<UEdGraphNode*>> Clusters = FindClusters(Placement.NewSet);
	const TOptional<FIntPoint> BlockOffset = PlaceClusters(Placement, Clusters);
	FollowMembers(NewFrames);
	// A new comment that holds no node (a banner over the selection) keeps its place in the block.
	for (const FCommentFrame& Frame : NewFrames)
	{
		if (Frame.Members.Num() == 0 && BlockOffset.IsSet() && BlockOffset.GetValue() != FIntPoint(0, 0))
		{
			Frame.Comment->Modify();
			Frame.Comment->NodePosX += BlockOffset->X;
			Frame.Comment->NodePosY += BlockOffset->Y;
		}
	}
	UE_LOG(LogSorvanixLayout, Log, TEXT("Placed %d new node(s) in %d cluster(s); existing nodes untouched"), Placement.NewSet.Num(), Clusters.Num());
}

TArray<TSet<UEdGraphNode*>> FSorvanixLayout::FindClusters(const TSet<UEdGraphNode*>& NewSet)
{
	TArray<TSet<UEdGraphNode*>> Clusters;
	TSet<UEdGraphNode*> Clustered;
	for (UEdGraphNode* Start : SortNodesByName(NewSet))
	{
		if (Clustered.Contains(Start))
		{
			continue;
		}
		TSet<UEdGraphNode*> Cluster;
		TArray<UEdGraphNode*> Stack;
		Cluster.Add(Start);
		Clustered.Add(Start);
		Stack.Add(Start);
		while (Stack.Num() > 0)
		{
			UEdGraphNode* Node = Stack.Pop();
			for (const UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin == nullptr)
				{
					continue;
				}
				for (const UEdGraphPin* Linked : Pin->LinkedTo)
				{
					UEdGraphNode* Owner = Linked != nullptr ? Linked->GetOwningNodeUnchecked() : nullptr;
					if (Owner != nullptr && NewSet.Contains(Owner) && !Cluster.Contains(Owner))
					{
						Cluster.Add(Owner);
						Clustered.Add(Owner);
						Stack.Add(Owner);
					}
				}
			}
		}
		Clusters.Add(MoveTemp(Cluster));
	}
	return Clusters;
}

TOptional<FIntPoint> FSorvanixLayout::PlaceClusters(FPlacement& Placement, const TArray<TSet<UEdGraphNode*>>& ClusterSets)
{
	TArray<TArray<UEdGraphNode*>> Clusters;
	TArray<FAnchor> Anchors;
	for (const TSet<UEdGraphNode*>& ClusterSet : ClusterSets)
	{
		const TArray<UEdGraphNode*>& Cluster = Clusters.Add_GetRef(SortNodesByName(ClusterSet));
		LayOutClusterIfCrowded(ClusterSet, Cluster, Placement.bForceRelayout);
		Anchors.Add(FindAnchor(Cluster, Placement.NewSet));
	}
	const TSet<int32> Block = FindUnanchoredBlock(Clusters, Anchors);
	TOptional<FIntPoint> BlockOffset;
	for (int32 Index = 0; Index < Clusters.Num(); ++Index)
	{
		if (!Block.Contains(Index))
		{
			PlaceCluster(Placement, Clusters[Index], Anchors[Index]);
		}
		else if (!BlockOffset.IsSet())
		{
			// The block goes where its first cluster's turn comes, all of it by one offset.
			TArray<UEdGraphNode*> Nodes;
			for (const int32 Member : Block)
			{
				Nodes.Append(Clusters[Member]);
			}
			BlockOffset = PlaceCluster(Placement, Nodes, FAnchor());
		}
	}
	return BlockOffset;
}

TSet<int32> FSorvanixLayout::FindUnanchoredBlock(const TArray<TArray<UEdGraphNode*>>& Clusters, const TArray<FAnchor>& Anchors)
{
	TSet<int32> Block;
	FOverlapIndex Taken;
	TArray<FRect> Boxes;
	for (int32 Index = 0; Index < Clusters.Num(); ++Index)
	{
		if (Anchors[Index].Node != nullptr)
		{
			continue;
		}
		Boxes.Reset();
		bool bOverlaps = false;
		for (const UEdGraphNode* Node : Clusters[Index])
		{
			if (Node->IsA<UK2Node_Knot>())
			{
				continue;
			}
			const FRect& Box = Boxes.Add_GetRef(DrawnRect(Node));
			Taken.ForEachOverlapping(Box, [&bOverlaps](UEdGraphNode*, const FRect&) { bOverlaps = true; });
		}
		if (!bOverlaps)
		{
			Block.Add(Index);
			for (const FRect& Box : Boxes)
			{
				Taken.Add(nullptr, Box);
			}
		}
	}
	return Block;
}

FIntPoint FSorvanixLayout::PlaceCluster(FPlacement& Placement, const TArray<UEdGraphNode*>& Cluster, const FAnchor& Anchor)
{
	if (Anchor.Node == nullptr && Placement.OutUnanchored != nullptr)
	{
		for (UEdGraphNode* Node : Cluster)
		{
			Placement.OutUnanchored->Add(Node);
		}
	}
	const FIntPoint Base = BaseOffset(Placement, Anchor, Cluster);
	UEdGraphNode* AnchorComment = nullptr;
	const TArray<FRect> Comments = CommentObstacles(Placement, Anchor.Node, AnchorComment);
	FRect Box;
	NodesBounds(Cluster, Box);
	const FIntPoint Offset = SearchFreeOffset(Box, Base, Placement, Comments);
	for (UEdGraphNode* Node : Cluster)
	{
		Node->NodePosX += Offset.X;
		Node->NodePosY += Offset.Y;
	}
	NodesBounds(Cluster, Box);
	Placement.AddPlacedBox(Box);
	if (AnchorComment != nullptr)
	{
		GrowAnchorComment(AnchorComment, Box, Cluster);
	}
	return Offset;
}

void FSorvanixLayout::LayOutClusterIfCrowded(const TSet<UEdGraphNode*>& ClusterSet, const TArray<UEdGraphNode*>& Cluster, bool bForce)
{
	// Boxes as the editor draws them at least: the ones it drew apart stay apart, and so keep their places.
	if (bForce || AnyDrawnOverlap(Cluster))
	{
		LayOutInPlace(ClusterSet);
	}
}

FSorvanixLayout::FAnchor FSorvanixLayout::FindAnchor(const TArray<UEdGraphNode*>& Cluster, const TSet<UEdGraphNode*>& NewSet)
{
	FAnchor Best;
	int32 BestRank = MAX_int32;
	FString BestText;
	for (UEdGraphNode* Node : Cluster)
	{
		for (const UEdGraphPin* Pin : Node->Pins)
		{
			if (Pin == nullptr)
			{
				continue;
			}
			const bool bInput = Pin->Direction == EGPD_Input;
			const int32 Rank = IsExecPin(Pin) ? (bInput ? 0 : 1) : UAnimationGraphSchema::IsPosePin(Pin->PinType) ? (bInput ? 2 : 3) : (bInput ? 4 : 5);
			for (const UEdGraphPin* Other : Pin->LinkedTo)
			{
				UEdGraphNode* Owner = Other != nullptr ? Other->GetOwningNodeUnchecked() : nullptr;
				if (Owner == nullptr || NewSet.Contains(Owner) || IsCommentNode(Owner))
				{
					continue;
				}
				const FString Text = Owner->GetName() + TEXT(".") + Pin->GetName();
				if (Rank < BestRank || (Rank == BestRank && Text.Compare(BestText, ESearchCase::IgnoreCase) < 0))
				{
					BestRank = Rank;
					BestText = Text;
					Best = FAnchor{Owner, Node, bInput};
				}
			}
		}
	}
	return Best;
}

FIntPoint FSorvanixLayout::BaseOffset(const FPlacement& Placement, const FAnchor& Anchor, const TArray<UEdGraphNode*>& Cluster)
{
	int32 DX = 0;
	int32 DY = 0;
	if (Anchor.Node != nullptr)
	{
		const FRect AnchorBox = NodeRect(Anchor.Node);
		const UEdGraphNode* Linked = Anchor.Linked;
		DX = Anchor.bFeedsCluster ? AnchorBox.MaxX + PlacementGapX - Linked->NodePosX
			: AnchorBox.MinX - EstimateNodeSize(Linked).Width - PlacementGapX - Linked->NodePosX;
		DY = AnchorBox.MinY - Linked->NodePosY;
		return FIntPoint(SnapToGrid(DX), SnapToGrid(DY));
	}
	// Right of every existing node and every cluster placed so far, top-aligned with the topmost.
	FRect ClusterBox;
	if (Placement.bAnyObstacle && NodesBounds(Cluster, ClusterBox))
	{
		DX = Placement.ObstaclesRight - ClusterBox.MinX + SubgraphMargin;
		DY = Placement.ObstaclesTop - ClusterBox.MinY;
	}
	return FIntPoint(SnapToGrid(DX), SnapToGrid(DY));
}

TArray<FSorvanixLayout::FRect> FSorvanixLayout::CommentObstacles(const FPlacement& Placement, const UEdGraphNode* Anchor, UEdGraphNode*& OutAnchorComment)
{
	TArray<FRect> Obstacles;
	OutAnchorComment = nullptr;
	for (UEdGraphNode* Comment : Placement.ExistingComments)
	{
		if (Anchor != nullptr && IsCentreInComment(Anchor, Comment))
		{
			OutAnchorComment = OutAnchorComment != nullptr ? OutAnchorComment : Comment;
			continue;
		}
		Obstacles.Add(CommentRect(Comment));
	}
	return Obstacles;
}

FIntPoint FSorvanixLayout::SearchFreeOffset(const FRect& ClusterBox, const FIntPoint& Base, FPlacement& Placement, const TArray<FRect>& Comments)
{
	// Keep a grid step of clearance around the cluster.
	const FRect Cleared = ClusterBox.Grown(GridSize);
	auto IsFree = [&Cleared, &Placement, &Comments](const FIntPoint& Offset)
	{
		const FRect Moved = Cleared.Shifted(Offset.X, Offset.Y);
		return !Comments.ContainsByPredicate([&Moved](const FRect& Obstacle) { return Moved.Overlaps(Obstacle); }) && !Placement.IsBlocked(Moved);
	};
	// Columns one layer apart; in each, rows 0, +96, -96, +192, -192, ... up to 960 either way.
	for (int32 Column = 0; Column < 4; ++Column)
	{
		for (int32 Row = 0; Row <= 20; ++Row)
		{
			const int32 RowOffset = Row == 0 ? 0 : (Row % 2 == 1 ? 96 * ((Row + 1) / 2) : -96 * (Row / 2));
			const FIntPoint Candidate(Base.X + HorizontalSpacing * Column, Base.Y + RowOffset);
			if (IsFree(Candidate))
			{
				return Candidate;
			}
		}
	}
	// No free spot: below every obstacle, in the first column.
	TOptional<int32> Lowest = Placement.Bottom();
	for (const FRect& Comment : Comments)
	{
		Lowest = Lowest.IsSet() ? FMath::Max(*Lowest, Comment.MaxY) : Comment.MaxY;
	}
	return FIntPoint(Base.X, SnapToGrid(Lowest.Get(0) - ClusterBox.MinY + SubgraphMargin));
}

void FSorvanixLayout::GrowAnchorComment(UEdGraphNode* Comment, const FRect& ClusterBox, const TArray<UEdGraphNode*>& Cluster)
{
	Comment->Modify();
	const FRect Box = CommentRect(Comment);
	const int32 X = FMath::Min(Box.MinX, ClusterBox.MinX - CommentPad);
	const int32 Y = FMath::Min(Box.MinY, ClusterBox.MinY - CommentPad);
	Comment->NodePosX = X;
	Comment->NodePosY = Y;
	Comment->NodeWidth = FMath::Max(Box.MaxX, ClusterBox.MaxX + CommentPad) - X;
	Comment->NodeHeight = FMath::Max(Box.MaxY, ClusterBox.MaxY + CommentPad) - Y;
	SetCommentMembers((UEdGraphNode_Comment*)Comment, Cluster, false);
}
