#pragma once

#include "CoreMinimal.h"
#include "EdGraphSchema_K2.h"

/**
 * The rules of animation graphs: pose pins carry one link each (a new link replaces the old one),
 * local-space and component-space poses never connect, and exec pins have no place here.
 */
class UAnimationGraphSchema : public UEdGraphSchema_K2
{
	DECLARE_CLASS(UAnimationGraphSchema, UEdGraphSchema_K2)
public:
	UAnimationGraphSchema() = default;

	static const FName PN_SequenceName;
	static const FName DefaultEvaluationHandlerName;

	static bool IsPosePin(const FEdGraphPinType& PinType);
	static bool IsLocalSpacePosePin(const FEdGraphPinType& PinType);
	static bool IsComponentSpacePosePin(const FEdGraphPinType& PinType);
	/** The pin type of a local-space (or component-space) pose. */
	static FEdGraphPinType MakeLocalSpacePosePin();
	static FEdGraphPinType MakeComponentSpacePosePin();

	virtual const FPinConnectionResponse CanCreateConnection(const UEdGraphPin* A, const UEdGraphPin* B) const override;
	virtual bool TryCreateConnection(UEdGraphPin* A, UEdGraphPin* B) const override;
	/** Adds the result node ("Output Pose"). */
	virtual void CreateDefaultNodesForGraph(UEdGraph& Graph) const override;
	virtual EGraphType GetGraphType(const UEdGraph* TestEdGraph) const override;
};

/** The rules inside a state: the same as the animation graph, with the state's result node. */
class UAnimationStateGraphSchema : public UAnimationGraphSchema
{
	DECLARE_CLASS(UAnimationStateGraphSchema, UAnimationGraphSchema)
public:
	UAnimationStateGraphSchema() = default;
	virtual void CreateDefaultNodesForGraph(UEdGraph& Graph) const override;
};

/** The rules of a transition's custom blend graph. */
class UAnimationCustomTransitionSchema : public UAnimationGraphSchema
{
	DECLARE_CLASS(UAnimationCustomTransitionSchema, UAnimationGraphSchema)
public:
	UAnimationCustomTransitionSchema() = default;
	/** Adds the result node and the source and destination pose evaluators. */
	virtual void CreateDefaultNodesForGraph(UEdGraph& Graph) const override;
};

/** The rules of a transition's rule graph: ordinary pure K2 logic feeding "bCanEnterTransition". */
class UAnimationTransitionSchema : public UEdGraphSchema_K2
{
	DECLARE_CLASS(UAnimationTransitionSchema, UEdGraphSchema_K2)
public:
	UAnimationTransitionSchema() = default;
	virtual void CreateDefaultNodesForGraph(UEdGraph& Graph) const override;
	virtual EGraphType GetGraphType(const UEdGraph* TestEdGraph) const override;
};

/** The rules of a conduit's rule graph. */
class UAnimationConduitGraphSchema : public UAnimationTransitionSchema
{
	DECLARE_CLASS(UAnimationConduitGraphSchema, UAnimationTransitionSchema)
public:
	UAnimationConduitGraphSchema() = default;
};
