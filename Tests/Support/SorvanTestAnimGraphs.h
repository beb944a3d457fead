#pragma once

// State-machine building for tests and benchmarks (header-only, like SorvanTestGraphs.h).
#include "CoreMinimal.h"
#include "AnimStateNodes.h"
#include "AnimationStateMachineSchema.h"
#include "EdGraph/EdGraph.h"
#include "UObject/UObjectGlobals.h"

namespace SorvanTestAnimGraphs
{
	/** A state-machine node of class TNode placed as the editor places one, renamed to Name when given. */
	template <typename TNode>
	TNode* PlaceState(UEdGraph* Machine, const TCHAR* Name, int32 X = 0)
	{
		TNode* Node = FEdGraphSchemaAction_NewStateNode::SpawnNodeFromTemplate(Machine, NewObject<TNode>(Machine), FVector2D(double(X), 0.0), false);
		if (Name)
		{
			Node->OnRenameNode(Name);
		}
		return Node;
	}

	/** A transition from one state to another. */
	inline UAnimStateTransitionNode* LinkStates(UAnimStateNodeBase* From, UAnimStateNodeBase* To)
	{
		UEdGraph* Machine = From->GetGraph();
		UAnimStateTransitionNode* Transition = FEdGraphSchemaAction_NewStateNode::SpawnNodeFromTemplate(Machine, NewObject<UAnimStateTransitionNode>(Machine), FVector2D(0.0, 0.0), false);
		Transition->CreateConnections(From, To);
		return Transition;
	}
}
