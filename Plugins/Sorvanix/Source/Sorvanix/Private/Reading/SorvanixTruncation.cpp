#include "Reading/SorvanixTruncation.h"

namespace
{
	// Room kept for the marker line that follows the kept node blocks.
	constexpr int64 NodeMarkerReserve = 50;
	// Room kept for the chains marker in a shortened description.
	constexpr int64 ChainMarkerReserve = 60;
	// Each kept chain is followed by a blank line.
	constexpr int64 ChainSeparatorLen = 2;

	const TCHAR* const FlowHeading = TEXT("### Execution Flow");
	const TCHAR* const NodesHeading = TEXT("### Nodes");
	// The heading and the blank line after it.
	constexpr int32 FlowHeadingBlockLen = 20;
}

TArray<FString> FSorvanixTruncation::SplitT3DIntoNodeBlocks(const FString& T3D)
{
	TArray<FString> Blocks;
	TArray<FString> Lines;
	T3D.ParseIntoArrayLines(Lines, true);

	int32 Depth = 0;
	FString Current;
	for (const FString& Line : Lines)
	{
		const FString Trimmed = Line.TrimStartAndEnd();
		if (Trimmed.StartsWith(TEXT("Begin Object")))
		{
			if (Depth == 0)
			{
				// Whatever stood between two blocks is not part of either.
				Current.Reset();
			}
			++Depth;
		}
		Current += Line;
		Current.AppendChar(TEXT('\n'));
		// A stray "End Object" outside every block does not open a negative depth.
		if (Trimmed.StartsWith(TEXT("End Object")) && Depth > 0 && --Depth == 0)
		{
			Blocks.Add(MoveTemp(Current));
			Current.Reset();
		}
	}
	if (!Current.TrimStartAndEnd().IsEmpty())
	{
		Blocks.Add(MoveTemp(Current));
	}
	return Blocks;
}

FTruncationResult FSorvanixTruncation::TruncateT3DByNodeBoundary(const FString& T3D, int32 MaxChars)
{
	FTruncationResult Result;
	const TArray<FString> Blocks = SplitT3DIntoNodeBlocks(T3D);
	Result.TotalItems = Blocks.Num();
	if (T3D.Len() <= MaxChars)
	{
		Result.Text = T3D;
		Result.IncludedItems = Blocks.Num();
		return Result;
	}

	for (const FString& Block : Blocks)
	{
		const bool bFits = int64(Result.Text.Len()) + Block.Len() + NodeMarkerReserve <= int64(MaxChars);
		if (Result.IncludedItems > 0 && !bFits)
		{
			break;
		}
		Result.Text += Block;
		++Result.IncludedItems;
	}
	Result.OmittedItems = Result.TotalItems - Result.IncludedItems;
	Result.Text += MakeOmittedNodesMarker(Result.OmittedItems);
	return Result;
}

FTruncationResult FSorvanixTruncation::TruncateDescribeByChain(const FString& Text, int32 MaxChars)
{
	FTruncationResult Result;
	const int32 FlowPos = Text.Find(FlowHeading);
	if (Text.Len() <= MaxChars || FlowPos == INDEX_NONE)
	{
		// Within bounds, or nothing to cut along: the text stays whole.
		Result.Text = Text;
		Result.TotalItems = 1;
		Result.IncludedItems = 1;
		return Result;
	}

	// The node list follows the flow; one standing before it belongs to the head.
	const int32 NodesPos = Text.Find(NodesHeading, ESearchCase::IgnoreCase, ESearchDir::FromStart, FlowPos);
	const FString Head = Text.Left(FlowPos);
	const FString Flow = NodesPos == INDEX_NONE ? Text.Mid(FlowPos) : Text.Mid(FlowPos, NodesPos - FlowPos);
	const FString Tail = NodesPos == INDEX_NONE ? FString() : Text.Mid(NodesPos);

	TArray<FString> Pieces;
	Flow.RightChop(FlowHeadingBlockLen).ParseIntoArray(Pieces, TEXT("\n\n"), true);
	TArray<FString> Chains;
	for (FString& Piece : Pieces)
	{
		if (!Piece.TrimStartAndEnd().IsEmpty())
		{
			Chains.Add(MoveTemp(Piece));
		}
	}
	Result.TotalItems = Chains.Num();

	const int64 Budget = int64(MaxChars) - Head.Len() - FlowHeadingBlockLen - Tail.Len() - ChainMarkerReserve;
	FString Kept;
	for (const FString& Chain : Chains)
	{
		const bool bFits = int64(Kept.Len()) + Chain.Len() + ChainSeparatorLen <= Budget;
		if (Result.IncludedItems > 0 && !bFits)
		{
			break;
		}
		Kept += Chain;
		Kept += TEXT("\n\n");
		++Result.IncludedItems;
	}
	Result.OmittedItems = Result.TotalItems - Result.IncludedItems;
	if (Result.OmittedItems > 0)
	{
		Kept += FString::Printf(TEXT("[truncated: %d more execution chains]\n\n"), Result.OmittedItems);
	}

	Result.Text.Reserve(Head.Len() + FlowHeadingBlockLen + Kept.Len() + Tail.Len());
	Result.Text += Head;
	Result.Text += TEXT("### Execution Flow\n\n");
	Result.Text += Kept;
	Result.Text += Tail;
	return Result;
}

FTruncationResult FSorvanixTruncation::PaginateT3DNodes(const FString& T3D, int32 Offset, int32 Limit)
{
	FTruncationResult Result;
	const TArray<FString> Blocks = SplitT3DIntoNodeBlocks(T3D);
	const int32 Total = Blocks.Num();
	Result.TotalItems = Total;

	// A negative offset reads from the start and a page holds at least one node; the end is
	// computed in 64 bits, so no offset or limit can wrap around.
	const int32 Start = FMath::Clamp(Offset, 0, Total);
	const int64 WantedEnd = int64(Start) + FMath::Max(Limit, 1);
	const int32 End = int32(FMath::Min(WantedEnd, int64(Total)));

	for (int32 Index = Start; Index < End; ++Index)
	{
		Result.Text += Blocks[Index];
	}
	Result.IncludedItems = End - Start;
	Result.OmittedItems = Total - Result.IncludedItems;
	Result.Text += MakePageMarker(Start, End, Total);
	return Result;
}

FString FSorvanixTruncation::MakeOmittedNodesMarker(int32 Omitted)
{
	return Omitted > 0 ? FString::Printf(TEXT("\n[truncated: %d more nodes]\n"), Omitted) : FString();
}

FString FSorvanixTruncation::MakePageMarker(int32 Start, int32 End, int32 Total)
{
	if (End >= Total)
	{
		return FString();
	}
	return FString::Printf(TEXT("\n[showing nodes %d-%d of %d, use offset=%d to see more]\n"), Start, End - 1, Total, End);
}
