#pragma once

#include "CoreMinimal.h"

class UAnimBlueprint;

namespace ReadingTest
{
	/**
	 * ABP_Reading: AnimGraph with Root <- Slot <- state machine "Locomotion" (states Idle and Walk,
	 * a conduit, a global alias and an alias of Idle; entry Idle; Idle->Walk twice, the second with a
	 * custom blend; Walk->Idle on the automatic rule; Idle plays a sequence player). Built once.
	 */
	UAnimBlueprint* GetReadingAnimBlueprint();

	/** ABP_Twins: two state machines "Upper" and "Lower", each with a state "Idle". Built once. */
	UAnimBlueprint* GetTwinsAnimBlueprint();
}
