#pragma once

#include "CoreMinimal.h"

/** A shortened text and how many items (node blocks, or execution chains) the input held, kept and left out. */
struct FTruncationResult
{
	FString Text;
	int32 TotalItems = 0;
	int32 IncludedItems = 0;
	int32 OmittedItems = 0;
};

/**
 * Shortens long tool output along its natural seams: T3D text at node boundaries, a graph
 * description at the boundaries of its execution chains, and pages T3D text by node. Pure text
 * functions without shared state, called from the game thread and the agent's worker thread.
 * Sizes and offsets of any value are accepted: they are clamped, and sums never overflow.
 */
class FSorvanixTruncation
{
public:
	/** The node blocks of a T3D text, in order; text between blocks is dropped, text after the last kept. */
	static TArray<FString> SplitT3DIntoNodeBlocks(const FString& T3D);

	/** Whole node blocks while they fit in MaxChars (the first always), then a marker with the rest. */
	static FTruncationResult TruncateT3DByNodeBoundary(const FString& T3D, int32 MaxChars);

	/** Head, whole execution chains while they fit (the first always), a marker, and the node list whole. */
	static FTruncationResult TruncateDescribeByChain(const FString& Text, int32 MaxChars);

	/** The node blocks from Offset, at most Limit of them, with a marker naming the next offset. */
	static FTruncationResult PaginateT3DNodes(const FString& T3D, int32 Offset, int32 Limit);

	/**
	 * The marker that closes a page holding blocks Start to End - 1 of Total, naming the next offset;
	 * empty when the page reaches the last block. For callers that make only the page's own text.
	 */
	static FString MakePageMarker(int32 Start, int32 End, int32 Total);

	/** The marker that follows whole node blocks when Omitted more were left out; empty for none. */
	static FString MakeOmittedNodesMarker(int32 Omitted);

	/** The node blocks a page of T3D holds when no page size is asked for (an export's, a paste's read-back). */
	static constexpr int32 DefaultPageNodes = 50;
};
