#pragma once

// The animation node classes of the add-node menu.

#include "CoreMinimal.h"
#include "AnimGraphNode_Base.h"
#include "Animation/AnimNodes.h"

/** The animation graph's final pose ("Output Pose"). */
class UAnimGraphNode_Root : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_Root, UAnimGraphNode_Base)
public:
	UAnimGraphNode_Root() = default;
	FAnimNode_Root Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsSinkNode() const override { return true; }
	virtual UScriptStruct* GetOutputPoseStruct() const override { return nullptr; }
	virtual bool CanUserDeleteNode() const override { return false; }
	virtual bool CanDuplicateNode() const override { return false; }
};

/** A state's final pose ("Output Animation Pose"). */
class UAnimGraphNode_StateResult : public UAnimGraphNode_Root
{
	DECLARE_CLASS(UAnimGraphNode_StateResult, UAnimGraphNode_Root)
public:
	UAnimGraphNode_StateResult() = default;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};

/** A rule graph's result: its Boolean input "bCanEnterTransition". */
class UAnimGraphNode_TransitionResult : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_TransitionResult, UAnimGraphNode_Base)
public:
	UAnimGraphNode_TransitionResult() = default;
	FAnimNode_TransitionResult Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsSinkNode() const override { return true; }
	virtual UScriptStruct* GetOutputPoseStruct() const override { return nullptr; }
	virtual bool CanUserDeleteNode() const override { return false; }
	virtual bool CanDuplicateNode() const override { return false; }
};

/** A custom blend graph's result pose. */
class UAnimGraphNode_CustomTransitionResult : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_CustomTransitionResult, UAnimGraphNode_Base)
public:
	UAnimGraphNode_CustomTransitionResult() = default;
	FAnimNode_CustomTransitionResult Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual bool IsSinkNode() const override { return true; }
	virtual UScriptStruct* GetOutputPoseStruct() const override { return nullptr; }
	virtual bool CanUserDeleteNode() const override { return false; }
	virtual bool CanDuplicateNode() const override { return false; }
};

/** The source or destination pose inside a custom blend graph. */
class UAnimGraphNode_TransitionPoseEvaluator : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_TransitionPoseEvaluator, UAnimGraphNode_Base)
public:
	UAnimGraphNode_TransitionPoseEvaluator() = default;
	FAnimNode_TransitionPoseEvaluator Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
};

/** Plays an animation sequence ("Sequence Player", or "Play '<Asset>'" in the menu for one asset). */
class UAnimGraphNode_SequencePlayer : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_SequencePlayer, UAnimGraphNode_Base)
public:
	UAnimGraphNode_SequencePlayer() = default;
	FAnimNode_SequencePlayer Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
	virtual UAnimationAsset* GetAnimationAsset() const override;
	virtual void SetAnimationAsset(UAnimationAsset* Asset) override;
};

/** Samples a blend space at (X, Y). */
class UAnimGraphNode_BlendSpacePlayer : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_BlendSpacePlayer, UAnimGraphNode_Base)
public:
	UAnimGraphNode_BlendSpacePlayer() = default;
	FAnimNode_BlendSpacePlayer Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
	virtual UAnimationAsset* GetAnimationAsset() const override;
	virtual void SetAnimationAsset(UAnimationAsset* Asset) override;
};

/** Blends pose A to pose B by Alpha (or by bActiveValue when that pin is shown). */
class UAnimGraphNode_TwoWayBlend : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_TwoWayBlend, UAnimGraphNode_Base)
public:
	UAnimGraphNode_TwoWayBlend() = default;
	FAnimNode_TwoWayBlend BlendNode;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
};

/** Blends poses over a base pose per bone ("Layered blend per bone"). */
class UAnimGraphNode_LayeredBoneBlend : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_LayeredBoneBlend, UAnimGraphNode_Base)
public:
	UAnimGraphNode_LayeredBoneBlend() = default;
	FAnimNode_LayeredBoneBlend Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
};

/** Plays montages of its slot over its source pose ("Slot 'DefaultSlot'"). */
class UAnimGraphNode_Slot : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_Slot, UAnimGraphNode_Base)
public:
	UAnimGraphNode_Slot() = default;
	FAnimNode_Slot Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
};

/** Stores a pose under a name for use elsewhere in the graph. */
class UAnimGraphNode_SaveCachedPose : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_SaveCachedPose, UAnimGraphNode_Base)
public:
	UAnimGraphNode_SaveCachedPose() = default;
	FAnimNode_SaveCachedPose Node;
	FString CacheName;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
	virtual UScriptStruct* GetOutputPoseStruct() const override { return nullptr; }
	virtual void PostPlacedNewNode() override;
};

/** Converts a local-space pose into component space. */
class UAnimGraphNode_LocalToComponentSpace : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_LocalToComponentSpace, UAnimGraphNode_Base)
public:
	UAnimGraphNode_LocalToComponentSpace() = default;
	FAnimNode_ConvertLocalToComponentSpace Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
	virtual UScriptStruct* GetOutputPoseStruct() const override;
};

/** Converts a component-space pose into local space. */
class UAnimGraphNode_ComponentToLocalSpace : public UAnimGraphNode_Base
{
	DECLARE_CLASS(UAnimGraphNode_ComponentToLocalSpace, UAnimGraphNode_Base)
public:
	UAnimGraphNode_ComponentToLocalSpace() = default;
	FAnimNode_ConvertComponentToLocalSpace Node;
	virtual FText GetNodeTitle(ENodeTitleType::Type TitleType) const override;
	virtual FText GetMenuCategory() const override;
};
