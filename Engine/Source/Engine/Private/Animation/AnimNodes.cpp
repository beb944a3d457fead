/*
 * Registers the enum and structs of the built-in animation graph nodes with reflection, naming
 * each node's fields and tagging some with the editor pin metadata described below. Nothing here
 * evaluates poses; it only fixes which fields are reflected and how the editor offers them as
 * pins. The layered bone blend is the one node given a constructor, which seeds its per-layer
 * arrays.
 */
#include "Animation/AnimNodes.h"

#include "Animation/AnimSequenceBase.h"
#include "Animation/BlendSpace.h"
#include "UObject/UnrealType.h"

// Pin metadata read by the editor nodes: "PinShownByDefault" and "PinHiddenByDefault" make a
// toggleable data pin, "AlwaysAsPin" a pin that cannot be hidden.

IMPLEMENT_ENUM(EEvaluatorDataSource, TEXT("/Script/Engine"), UEnum::ECppForm::Namespaced, {{TEXT("EDS_SourcePose"), 0}, {TEXT("EDS_DestinationPose"), 1}})

IMPLEMENT_STRUCT(FAnimNode_Root, TEXT("/Script/Engine"))
void FAnimNode_Root::StaticRegisterFields(FStructRegistrar& R)
{
	// The root node registers its result pose link plus Name and Group, none with pin metadata.
	R.Property(TEXT("Result"), &FAnimNode_Root::Result);
	R.Property(TEXT("Name"), &FAnimNode_Root::Name);
	R.Property(TEXT("Group"), &FAnimNode_Root::Group);
}

IMPLEMENT_STRUCT(FAnimNode_StateResult, TEXT("/Script/Engine"))
void FAnimNode_StateResult::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Result"), &FAnimNode_StateResult::Result);
}

IMPLEMENT_STRUCT(FAnimNode_TransitionResult, TEXT("/Script/Engine"))
void FAnimNode_TransitionResult::StaticRegisterFields(FStructRegistrar& R)
{
	// The transition condition is tagged AlwaysAsPin, so its pin cannot be hidden.
	R.Property(TEXT("bCanEnterTransition"), &FAnimNode_TransitionResult::bCanEnterTransition).Meta(TEXT("AlwaysAsPin"));
}

IMPLEMENT_STRUCT(FAnimNode_CustomTransitionResult, TEXT("/Script/Engine"))
void FAnimNode_CustomTransitionResult::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Result"), &FAnimNode_CustomTransitionResult::Result);
}

IMPLEMENT_STRUCT(FAnimNode_TransitionPoseEvaluator, TEXT("/Script/Engine"))
void FAnimNode_TransitionPoseEvaluator::StaticRegisterFields(FStructRegistrar& R)
{
	// DataSource takes the EEvaluatorDataSource values registered above, 0 or 1.
	R.Property(TEXT("DataSource"), &FAnimNode_TransitionPoseEvaluator::DataSource);
	R.Property(TEXT("FramesToCachePose"), &FAnimNode_TransitionPoseEvaluator::FramesToCachePose);
}

IMPLEMENT_STRUCT(FAnimNode_SequencePlayer, TEXT("/Script/Engine"))
void FAnimNode_SequencePlayer::StaticRegisterFields(FStructRegistrar& R)
{
	// Every sequence player input except GroupName gets a pin hidden by default; GroupName
	// registers no pin metadata.
	R.Property(TEXT("Sequence"), &FAnimNode_SequencePlayer::Sequence).Meta(TEXT("PinHiddenByDefault"));
	R.Property(TEXT("PlayRate"), &FAnimNode_SequencePlayer::PlayRate).Meta(TEXT("PinHiddenByDefault"));
	R.Property(TEXT("bLoopAnimation"), &FAnimNode_SequencePlayer::bLoopAnimation).Meta(TEXT("PinHiddenByDefault"));
	R.Property(TEXT("StartPosition"), &FAnimNode_SequencePlayer::StartPosition).Meta(TEXT("PinHiddenByDefault"));
	R.Property(TEXT("GroupName"), &FAnimNode_SequencePlayer::GroupName);
}

IMPLEMENT_STRUCT(FAnimNode_BlendSpacePlayer, TEXT("/Script/Engine"))
void FAnimNode_BlendSpacePlayer::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("BlendSpace"), &FAnimNode_BlendSpacePlayer::BlendSpace).Meta(TEXT("PinHiddenByDefault"));
	// Only the two blend coordinates have pins shown by default; the asset, rate, loop flag and
	// start position start hidden.
	R.Property(TEXT("X"), &FAnimNode_BlendSpacePlayer::X).Meta(TEXT("PinShownByDefault"));
	R.Property(TEXT("Y"), &FAnimNode_BlendSpacePlayer::Y).Meta(TEXT("PinShownByDefault"));
	R.Property(TEXT("PlayRate"), &FAnimNode_BlendSpacePlayer::PlayRate).Meta(TEXT("PinHiddenByDefault"));
	R.Property(TEXT("bLoop"), &FAnimNode_BlendSpacePlayer::bLoop).Meta(TEXT("PinHiddenByDefault"));
	R.Property(TEXT("StartPosition"), &FAnimNode_BlendSpacePlayer::StartPosition).Meta(TEXT("PinHiddenByDefault"));
}

IMPLEMENT_STRUCT(FAnimNode_TwoWayBlend, TEXT("/Script/Engine"))
void FAnimNode_TwoWayBlend::StaticRegisterFields(FStructRegistrar& R)
{
	// The two pose inputs register no pin metadata; Alpha's pin starts shown and bActiveValue's
	// starts hidden.
	R.Property(TEXT("A"), &FAnimNode_TwoWayBlend::A);
	R.Property(TEXT("B"), &FAnimNode_TwoWayBlend::B);
	R.Property(TEXT("Alpha"), &FAnimNode_TwoWayBlend::Alpha).Meta(TEXT("PinShownByDefault"));
	R.Property(TEXT("bActiveValue"), &FAnimNode_TwoWayBlend::bActiveValue).Meta(TEXT("PinHiddenByDefault"));
	R.Property(TEXT("bAlwaysUpdateChildren"), &FAnimNode_TwoWayBlend::bAlwaysUpdateChildren);
}

FAnimNode_LayeredBoneBlend::FAnimNode_LayeredBoneBlend()
{
	// Starts with one blend pose and a weight of 1.0 for it, so the first layer has a matching
	// weight entry.
	BlendPoses.AddDefaulted();
	BlendWeights.Add(1.0f);
}

IMPLEMENT_STRUCT(FAnimNode_LayeredBoneBlend, TEXT("/Script/Engine"))
void FAnimNode_LayeredBoneBlend::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("BasePose"), &FAnimNode_LayeredBoneBlend::BasePose);
	R.Property(TEXT("BlendPoses"), &FAnimNode_LayeredBoneBlend::BlendPoses);
	// Only the weights are tagged with a pin shown by default; the pose inputs and the mesh-space
	// flags carry no pin metadata.
	R.Property(TEXT("BlendWeights"), &FAnimNode_LayeredBoneBlend::BlendWeights).Meta(TEXT("PinShownByDefault"));
	R.Property(TEXT("bMeshSpaceRotationBlend"), &FAnimNode_LayeredBoneBlend::bMeshSpaceRotationBlend);
	R.Property(TEXT("bMeshSpaceScaleBlend"), &FAnimNode_LayeredBoneBlend::bMeshSpaceScaleBlend);
}

IMPLEMENT_STRUCT(FAnimNode_Slot, TEXT("/Script/Engine"))
void FAnimNode_Slot::StaticRegisterFields(FStructRegistrar& R)
{
	// The slot node's source, slot name and update flag all register without pin metadata.
	R.Property(TEXT("Source"), &FAnimNode_Slot::Source);
	R.Property(TEXT("SlotName"), &FAnimNode_Slot::SlotName);
	R.Property(TEXT("bAlwaysUpdateSourcePose"), &FAnimNode_Slot::bAlwaysUpdateSourcePose);
}

IMPLEMENT_STRUCT(FAnimNode_StateMachine, TEXT("/Script/Engine"))
void FAnimNode_StateMachine::StaticRegisterFields(FStructRegistrar& R)
{
	// None of the state machine's settings carry pin metadata.
	R.Property(TEXT("StateMachineIndexInClass"), &FAnimNode_StateMachine::StateMachineIndexInClass);
	R.Property(TEXT("MaxTransitionsPerFrame"), &FAnimNode_StateMachine::MaxTransitionsPerFrame);
	R.Property(TEXT("bSkipFirstUpdateTransition"), &FAnimNode_StateMachine::bSkipFirstUpdateTransition);
	R.Property(TEXT("bReinitializeOnBecomingRelevant"), &FAnimNode_StateMachine::bReinitializeOnBecomingRelevant);
}

IMPLEMENT_STRUCT(FAnimNode_SaveCachedPose, TEXT("/Script/Engine"))
void FAnimNode_SaveCachedPose::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("Pose"), &FAnimNode_SaveCachedPose::Pose);
	R.Property(TEXT("CachePoseName"), &FAnimNode_SaveCachedPose::CachePoseName);
}

IMPLEMENT_STRUCT(FAnimNode_UseCachedPose, TEXT("/Script/Engine"))
void FAnimNode_UseCachedPose::StaticRegisterFields(FStructRegistrar& R)
{
	// The use node registers both its link to the caching node and a CachePoseName of its own.
	R.Property(TEXT("LinkToCachingNode"), &FAnimNode_UseCachedPose::LinkToCachingNode);
	R.Property(TEXT("CachePoseName"), &FAnimNode_UseCachedPose::CachePoseName);
}

IMPLEMENT_STRUCT(FAnimNode_ConvertLocalToComponentSpace, TEXT("/Script/Engine"))
void FAnimNode_ConvertLocalToComponentSpace::StaticRegisterFields(FStructRegistrar& R)
{
	// Each space converter registers only its input pose: LocalPose here, ComponentPose in the
	// reverse converter below.
	R.Property(TEXT("LocalPose"), &FAnimNode_ConvertLocalToComponentSpace::LocalPose);
}

IMPLEMENT_STRUCT(FAnimNode_ConvertComponentToLocalSpace, TEXT("/Script/Engine"))
void FAnimNode_ConvertComponentToLocalSpace::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("ComponentPose"), &FAnimNode_ConvertComponentToLocalSpace::ComponentPose);
}
