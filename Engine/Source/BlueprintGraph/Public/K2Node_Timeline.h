#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"

class UTimelineTemplate;

/** A timeline of an Actor Blueprint: play controls in, Update/Finished/Direction and one pin per track out. */
class UK2Node_Timeline : public UK2Node
{
	DECLARE_CLASS(UK2Node_Timeline, UK2Node)
public:
	UK2Node_Timeline() = default;

	FName TimelineName;
	FGuid TimelineGuid;
	bool bAutoPlay = false;
	bool bLoop = false;
	bool bReplicated = false;
	bool bIgnoreTimeDilation = false;

	virtual void AllocateDefaultPins() override;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsCompatibleWithGraph(const UEdGraph* TargetGraph) const override;
	virtual bool NodeCausesStructuralBlueprintChange() const override { return true; }
	/** A new node gets its own timeline in the Blueprint ("Timeline", "Timeline_0", ...). */
	virtual void PostPlacedNewNode() override;
	/** A pasted timeline whose timeline another node already stands for gets its own copy of it. */
	virtual void PostPasteNode() override;
	/** The Blueprint's timeline this node stands for. */
	UTimelineTemplate* GetTimelineTemplate() const;

private:
	/** Gives the node a new timeline of the Blueprint (a copy of CopyFrom's settings and tracks when given). */
	void AddOwnTimeline(const UTimelineTemplate* CopyFrom);
};
