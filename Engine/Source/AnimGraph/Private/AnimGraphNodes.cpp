/*
 * Registers the reflected fields of the animation graph node classes and gives each its title,
 * menu category and, for asset players, asset access. Titles that vary read the node's own data
 * (sequence, blend space, slot name, cache name, evaluator source); the rest are fixed texts. Menu
 * titles match the names used by the animation editor's node spawners, and asset players take
 * assets through SetAnimationAsset, which casts to the type each player holds.
 */
#include "AnimGraphNodes.h"

#include "Animation/AnimSequenceBase.h"
#include "Animation/BlendSpace.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

#define LOCTEXT_NAMESPACE "AnimGraphNodes"

IMPLEMENT_CLASS(UAnimGraphNode_Root, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_Root::StaticRegisterFields(FClassRegistrar& R)
{
	// Each node class exposes its runtime node struct as an editable property named Node; the
	// two-way blend calls it BlendNode.
	R.Property(TEXT("Node"), &UAnimGraphNode_Root::Node, CPF_Edit);
}

FText UAnimGraphNode_Root::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	// The same title for every title type.
	return LOCTEXT("OutputPose", "Output Pose");
}

IMPLEMENT_CLASS(UAnimGraphNode_StateResult, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_StateResult::StaticRegisterFields(FClassRegistrar& R)
{
	(void)R;
}

FText UAnimGraphNode_StateResult::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return LOCTEXT("OutputAnimationPose", "Output Animation Pose");
}

IMPLEMENT_CLASS(UAnimGraphNode_TransitionResult, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_TransitionResult::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_TransitionResult::Node, CPF_Edit);
}

FText UAnimGraphNode_TransitionResult::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return LOCTEXT("Result", "Result");
}

IMPLEMENT_CLASS(UAnimGraphNode_CustomTransitionResult, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_CustomTransitionResult::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_CustomTransitionResult::Node, CPF_Edit);
}

FText UAnimGraphNode_CustomTransitionResult::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return LOCTEXT("CustomTransitionResult", "Custom Transition Blend Result");
}

IMPLEMENT_CLASS(UAnimGraphNode_TransitionPoseEvaluator, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_TransitionPoseEvaluator::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_TransitionPoseEvaluator::Node, CPF_Edit);
}

FText UAnimGraphNode_TransitionPoseEvaluator::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	// EDS_SourcePose gives Source Pose; any other data source gives Destination Pose.
	return Node.DataSource == EEvaluatorDataSource::EDS_SourcePose ? LOCTEXT("SourcePose", "Source Pose") : LOCTEXT("DestinationPose", "Destination Pose");
}

IMPLEMENT_CLASS(UAnimGraphNode_SequencePlayer, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_SequencePlayer::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_SequencePlayer::Node, CPF_Edit);
}

FText UAnimGraphNode_SequencePlayer::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	// The generic name is used for the menu and when no sequence is set; a sequence named Walk
	// gives Play Walk.
	if (Node.Sequence == nullptr || TitleType == ENodeTitleType::MenuTitle)
	{
		return LOCTEXT("SequencePlayer", "Sequence Player");
	}
	return FText::FromString(FString::Printf(TEXT("Play %s"), *Node.Sequence->GetName()));
}

FText UAnimGraphNode_SequencePlayer::GetMenuCategory() const
{
	return LOCTEXT("AssetPlayers", "Animation|Asset Players");
}

UAnimationAsset* UAnimGraphNode_SequencePlayer::GetAnimationAsset() const
{
	return Node.Sequence;
}

// An asset that is not a sequence casts to null and clears the sequence, so a blend space passed
// here leaves the player empty.
void UAnimGraphNode_SequencePlayer::SetAnimationAsset(UAnimationAsset* Asset)
{
	Node.Sequence = Cast<UAnimSequenceBase>(Asset);
}

IMPLEMENT_CLASS(UAnimGraphNode_BlendSpacePlayer, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_BlendSpacePlayer::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_BlendSpacePlayer::Node, CPF_Edit);
}

FText UAnimGraphNode_BlendSpacePlayer::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	if (Node.BlendSpace == nullptr || TitleType == ENodeTitleType::MenuTitle)
	{
		return LOCTEXT("BlendSpacePlayer", "Blend Space Player");
	}
	// Same text as the asset-player menu entries, quotes included.
	return FText::FromString(FString::Printf(TEXT("Blendspace Player '%s'"), *Node.BlendSpace->GetName()));
}

FText UAnimGraphNode_BlendSpacePlayer::GetMenuCategory() const
{
	return LOCTEXT("AssetPlayers", "Animation|Asset Players");
}

UAnimationAsset* UAnimGraphNode_BlendSpacePlayer::GetAnimationAsset() const
{
	return Node.BlendSpace;
}

void UAnimGraphNode_BlendSpacePlayer::SetAnimationAsset(UAnimationAsset* Asset)
{
	// A non-blend-space asset casts to null and clears the blend space.
	Node.BlendSpace = Cast<UBlendSpace>(Asset);
}

IMPLEMENT_CLASS(UAnimGraphNode_TwoWayBlend, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_TwoWayBlend::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("BlendNode"), &UAnimGraphNode_TwoWayBlend::BlendNode, CPF_Edit);
}

FText UAnimGraphNode_TwoWayBlend::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	// The menu shows Two Way Blend while the placed node shows Blend.
	return TitleType == ENodeTitleType::MenuTitle ? LOCTEXT("TwoWayBlend", "Two Way Blend") : LOCTEXT("Blend", "Blend");
}

FText UAnimGraphNode_TwoWayBlend::GetMenuCategory() const
{
	return LOCTEXT("Blends", "Animation|Blends");
}

IMPLEMENT_CLASS(UAnimGraphNode_LayeredBoneBlend, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_LayeredBoneBlend::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_LayeredBoneBlend::Node, CPF_Edit);
}

FText UAnimGraphNode_LayeredBoneBlend::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return LOCTEXT("LayeredBlendPerBone", "Layered blend per bone");
}

FText UAnimGraphNode_LayeredBoneBlend::GetMenuCategory() const
{
	return LOCTEXT("Blends", "Animation|Blends");
}

IMPLEMENT_CLASS(UAnimGraphNode_Slot, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_Slot::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_Slot::Node, CPF_Edit);
}

FText UAnimGraphNode_Slot::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	// The title always carries the slot name, for the menu as well.
	return FText::FromString(FString::Printf(TEXT("Slot '%s'"), *Node.SlotName.ToString()));
}

FText UAnimGraphNode_Slot::GetMenuCategory() const
{
	return LOCTEXT("Montage", "Animation|Montage");
}

IMPLEMENT_CLASS(UAnimGraphNode_SaveCachedPose, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_SaveCachedPose::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_SaveCachedPose::Node, CPF_Edit);
	R.Property(TEXT("CacheName"), &UAnimGraphNode_SaveCachedPose::CacheName, CPF_Edit);
}

FText UAnimGraphNode_SaveCachedPose::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	if (TitleType == ENodeTitleType::MenuTitle)
	{
		return LOCTEXT("NewSaveCachedPose", "New Save cached pose...");
	}
	// Outside the menu the title shows CacheName, so an empty name would show empty quotes.
	return FText::FromString(FString::Printf(TEXT("Save cached pose '%s'"), *CacheName));
}

FText UAnimGraphNode_SaveCachedPose::GetMenuCategory() const
{
	return LOCTEXT("CachedPoses", "Animation|Cached Poses");
}

void UAnimGraphNode_SaveCachedPose::PostPlacedNewNode()
{
	// Only an empty name is filled, so a name already set when the node is placed is kept.
	if (CacheName.IsEmpty())
	{
		CacheName = TEXT("SavePose");
	}
}

IMPLEMENT_CLASS(UAnimGraphNode_LocalToComponentSpace, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_LocalToComponentSpace::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_LocalToComponentSpace::Node, CPF_Edit);
}

FText UAnimGraphNode_LocalToComponentSpace::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return LOCTEXT("LocalToComponent", "Local To Component");
}

FText UAnimGraphNode_LocalToComponentSpace::GetMenuCategory() const
{
	return LOCTEXT("ConvertSpaces", "Animation|Convert Spaces");
}

// This node outputs a component-space pose link; Component To Local declares no output struct
// here.
UScriptStruct* UAnimGraphNode_LocalToComponentSpace::GetOutputPoseStruct() const
{
	return FComponentSpacePoseLink::StaticStruct();
}

IMPLEMENT_CLASS(UAnimGraphNode_ComponentToLocalSpace, TEXT("/Script/AnimGraph"), CLASS_None)
void UAnimGraphNode_ComponentToLocalSpace::StaticRegisterFields(FClassRegistrar& R)
{
	R.Property(TEXT("Node"), &UAnimGraphNode_ComponentToLocalSpace::Node, CPF_Edit);
}

FText UAnimGraphNode_ComponentToLocalSpace::GetNodeTitle(ENodeTitleType::Type TitleType) const
{
	(void)TitleType;
	return LOCTEXT("ComponentToLocal", "Component To Local");
}

FText UAnimGraphNode_ComponentToLocalSpace::GetMenuCategory() const
{
	return LOCTEXT("ConvertSpaces", "Animation|Convert Spaces");
}

#undef LOCTEXT_NAMESPACE
