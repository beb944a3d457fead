#pragma once

// The runtime node structs of the animation node classes the editor offers.

#include "CoreMinimal.h"
#include "Animation/AnimNodeBase.h"

class UAnimSequenceBase;
class UBlendSpace;

/** The graph's final pose. */
struct FAnimNode_Root : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_Root)

	FPoseLink Result;
	FName Name;
	FName Group;
};

/** A state's final pose. */
struct FAnimNode_StateResult : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_StateResult)

	FPoseLink Result;
};

/** Whether a transition may be taken. */
struct FAnimNode_TransitionResult : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_TransitionResult)

	bool bCanEnterTransition = false;
};

/** The blended pose of a custom transition. */
struct FAnimNode_CustomTransitionResult : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_CustomTransitionResult)

	FPoseLink Result;
};

/** Which pose a transition's pose evaluator provides. */
enum class EEvaluatorDataSource : uint8
{
	EDS_SourcePose,
	EDS_DestinationPose,
};
DECLARE_ENUM(EEvaluatorDataSource)

/** The source or destination pose inside a custom transition graph. */
struct FAnimNode_TransitionPoseEvaluator : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_TransitionPoseEvaluator)

	EEvaluatorDataSource DataSource = EEvaluatorDataSource::EDS_SourcePose;
	int32 FramesToCachePose = 1;
};

struct FAnimNode_SequencePlayer : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_SequencePlayer)

	UAnimSequenceBase* Sequence = nullptr;
	float PlayRate = 1.0f;
	bool bLoopAnimation = true;
	float StartPosition = 0.0f;
	FName GroupName;
};

struct FAnimNode_BlendSpacePlayer : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_BlendSpacePlayer)

	UBlendSpace* BlendSpace = nullptr;
	float X = 0.0f;
	float Y = 0.0f;
	float PlayRate = 1.0f;
	bool bLoop = true;
	float StartPosition = 0.0f;
};

struct FAnimNode_TwoWayBlend : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_TwoWayBlend)

	FPoseLink A;
	FPoseLink B;
	float Alpha = 0.0f;
	/** Blends fully to B while true (used when the Boolean pin drives the blend). */
	bool bActiveValue = false;
	bool bAlwaysUpdateChildren = false;
};

struct FAnimNode_LayeredBoneBlend : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_LayeredBoneBlend)

	FAnimNode_LayeredBoneBlend();

	FPoseLink BasePose;
	TArray<FPoseLink> BlendPoses;
	TArray<float> BlendWeights;
	bool bMeshSpaceRotationBlend = false;
	bool bMeshSpaceScaleBlend = false;
};

struct FAnimNode_Slot : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_Slot)

	FPoseLink Source;
	FName SlotName = FName(TEXT("DefaultSlot"));
	bool bAlwaysUpdateSourcePose = false;
};

struct FAnimNode_StateMachine : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_StateMachine)

	int32 StateMachineIndexInClass = INDEX_NONE;
	int32 MaxTransitionsPerFrame = 3;
	bool bSkipFirstUpdateTransition = true;
	bool bReinitializeOnBecomingRelevant = true;
};

struct FAnimNode_SaveCachedPose : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_SaveCachedPose)

	FPoseLink Pose;
	FName CachePoseName;
};

struct FAnimNode_UseCachedPose : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_UseCachedPose)

	FPoseLink LinkToCachingNode;
	FName CachePoseName;
};

/** Turns a local-space pose into a component-space pose. */
struct FAnimNode_ConvertLocalToComponentSpace : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_ConvertLocalToComponentSpace)

	FPoseLink LocalPose;
};

/** Turns a component-space pose into a local-space pose. */
struct FAnimNode_ConvertComponentToLocalSpace : public FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_ConvertComponentToLocalSpace)

	FComponentSpacePoseLink ComponentPose;
};
