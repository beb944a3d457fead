#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

/**
 * The runtime half of an animation graph node. Each editor node class holds one of these structs
 * as a reflected property (usually "Node"); its pose-link fields become pose input pins and its
 * other fields may be shown as data pins (metadata "PinShownByDefault", "PinHiddenByDefault",
 * "AlwaysAsPin").
 */
struct FAnimNode_Base
{
	DECLARE_STRUCT(FAnimNode_Base)
};

/** A link to the node that feeds a pose; LinkID is the feeding node's index in the compiled graph. */
struct FPoseLinkBase
{
	DECLARE_STRUCT(FPoseLinkBase)

	int32 LinkID = INDEX_NONE;
};

/** A pose in local (bone) space. */
struct FPoseLink : public FPoseLinkBase
{
	DECLARE_STRUCT(FPoseLink)
};

/** A pose in component space. */
struct FComponentSpacePoseLink : public FPoseLinkBase
{
	DECLARE_STRUCT(FComponentSpacePoseLink)
};
