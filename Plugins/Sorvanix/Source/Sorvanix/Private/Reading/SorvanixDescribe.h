#pragma once

#include "CoreMinimal.h"
#include "Containers/Set.h"

class UAnimationStateMachineGraph;
class UAnimStateTransitionNode;
class UBlueprint;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;

/**
 * Text descriptions of graphs for the model. They read the graph and change nothing; run on the
 * game thread. Titles, names and values are written as the engine gives them, never escaped.
 */

/** The Markdown description of a Blueprint (execution) graph; OutEntryPoints counts its chains. */
FString DescribeBlueprintGraph(UBlueprint* Blueprint, UEdGraph* Graph, int32& OutEntryPoints);

/** Appends the description of an animation, state, transition or state-machine graph; false (nothing written) for any other graph. */
bool DescribeAnimGraph(UBlueprint* Blueprint, UEdGraph* Graph, FString& Out);

/** Appends entry, states, conduits, aliases and transitions; MachineAddress (may be empty) prefixes the addresses written. */
void DescribeStateMachine(UAnimationStateMachineGraph* Graph, FString& Out, const FString& MachineAddress);

/** Appends the pose tree below Node, inputs indented two blanks per level; a node met again is only named. */
void AppendPoseTree(UEdGraphNode* Node, int32 Depth, FString& Out, TSet<UEdGraphNode*>& Visited);

/** One line on what a state's inner graph plays. */
FString SummarizeStateGraph(UEdGraph* Graph);

/** " (pin<-Source, pin=Value)" for the node's wired or set non-pose inputs; empty when there are none. */
FString DescribePinLinks(UEdGraphNode* Node);

/** Appends the node's input pose pins in pin order. */
void CollectInputPosePins(UEdGraphNode* Node, TArray<UEdGraphPin*>& Out);

/** The graph's first result (sink) node in node order, or null. */
UEdGraphNode* FindAnimGraphSinkNode(UEdGraph* Graph);

/** A title on one line: every line feed becomes a blank and carriage returns go, so a second line cannot pass for another entry. */
FString JoinTitleLines(const FString& Title);

/** The node's one-line list title, trimmed; its object name when that is empty; "(null)" for no node. */
FString GetNodeDescriptionTitle(UEdGraphNode* Node);

/** "crossfade=0.20s, priority=2, bidirectional, disabled, auto-rule" as they apply. */
FString DescribeTransitionProperties(UAnimStateTransitionNode* Node);

/** What decides the transition: the node driving its rule, the rule's fixed value, or a node count. */
FString DescribeTransitionRule(UAnimStateTransitionNode* Node);

/** Appends the "### Animation" section of an Animation Blueprint's overview; nothing for other Blueprints. */
void AppendAnimationOverviewSection(UBlueprint* Blueprint, FString& Out);
