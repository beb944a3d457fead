#pragma once

#include "CoreMinimal.h"

class UEdGraph;

namespace SorvanixFormatGraph
{
	/**
	 * What the Format Graph command does to a graph: one "Format Graph" undo step that lays out
	 * every non-comment node and refits the comments (no knots, no event comments), then tells
	 * the graph's listeners and marks the owning Blueprint modified (not compiled, not saved).
	 * A null graph does nothing; the caller reports it.
	 */
	void FormatGraphAsOneUndoStep(UEdGraph* Graph);
}
