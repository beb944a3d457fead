#pragma once

#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"

class UAnimGraphNode_Base;

/** A graph that passes poses to a result node (the AnimGraph, state graphs, transition graphs). */
class UAnimationGraph : public UEdGraph
{
	DECLARE_CLASS(UAnimationGraph, UEdGraph)
public:
	UAnimationGraph() = default;

	/** The first node that reports itself as the graph's sink, or nullptr. */
	UAnimGraphNode_Base* FindSinkNode() const;
};

/** The graph inside a state: its result node is the state's pose. */
class UAnimationStateGraph : public UAnimationGraph
{
	DECLARE_CLASS(UAnimationStateGraph, UAnimationGraph)
public:
	UAnimationStateGraph() = default;

	class UAnimGraphNode_StateResult* MyResultNode = nullptr;
	class UAnimGraphNode_StateResult* GetResultNode() const { return MyResultNode; }
};

/** A transition's rule graph (also a conduit's): its result node says whether the transition may be taken. */
class UAnimationTransitionGraph : public UAnimationGraph
{
	DECLARE_CLASS(UAnimationTransitionGraph, UAnimationGraph)
public:
	UAnimationTransitionGraph() = default;

	class UAnimGraphNode_TransitionResult* MyResultNode = nullptr;
	class UAnimGraphNode_TransitionResult* GetResultNode() const { return MyResultNode; }
};

/** A transition's custom blend: source and destination poses in, the blended pose out. */
class UAnimationCustomTransitionGraph : public UAnimationGraph
{
	DECLARE_CLASS(UAnimationCustomTransitionGraph, UAnimationGraph)
public:
	UAnimationCustomTransitionGraph() = default;

	class UAnimGraphNode_CustomTransitionResult* MyResultNode = nullptr;
	class UAnimGraphNode_CustomTransitionResult* GetResultNode() const { return MyResultNode; }
};
