/*
 * Registers the base anim node and the pose link structs, each link exposing LinkID as transient
 * so it is not saved.
 */
#include "Animation/AnimNodeBase.h"

#include "UObject/UnrealType.h"

IMPLEMENT_STRUCT(FAnimNode_Base, TEXT("/Script/Engine"))
void FAnimNode_Base::StaticRegisterFields(FStructRegistrar& R)
{
	(void)R;
}

IMPLEMENT_STRUCT(FPoseLinkBase, TEXT("/Script/Engine"))
void FPoseLinkBase::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("LinkID"), &FPoseLinkBase::LinkID, CPF_Transient);
}

IMPLEMENT_STRUCT(FPoseLink, TEXT("/Script/Engine"))
void FPoseLink::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("LinkID"), static_cast<int32 FPoseLink::*>(&FPoseLinkBase::LinkID), CPF_Transient);
}

IMPLEMENT_STRUCT(FComponentSpacePoseLink, TEXT("/Script/Engine"))
void FComponentSpacePoseLink::StaticRegisterFields(FStructRegistrar& R)
{
	R.Property(TEXT("LinkID"), static_cast<int32 FComponentSpacePoseLink::*>(&FPoseLinkBase::LinkID), CPF_Transient);
}
