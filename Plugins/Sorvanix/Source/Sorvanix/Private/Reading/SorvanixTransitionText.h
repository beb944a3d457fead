#pragma once

#include "CoreMinimal.h"

class UAnimStateTransitionNode;

/**
 * The graph address of a transition's rule graph: "From->To", with "#k" when several transitions of
 * Transitions join states whose names read alike (blanks and underscores alike, letter case
 * ignored, as the address reader matches them; k counts from 1 in list order), behind "MachineAddress/"
 * when that is not empty. A missing end state reads "?"; a null transition gives the empty text.
 * Transitions holds the machine graph's transitions in node order: every one of them, or at least
 * every one whose end states read alike this one's. SorvanixUtils::FindGraph resolves every
 * address written here.
 */
FString MakeTransitionAddress(const FString& MachineAddress, UAnimStateTransitionNode* Transition, const TArray<UAnimStateTransitionNode*>& Transitions);

class UAnimStateNodeBase;

/** The graph address of a state's or conduit's graph: "MachineAddress/<bound graph name>"; empty for a null node or one without a bound graph (an alias). */
FString MakeStateGraphAddress(const FString& MachineAddress, const UAnimStateNodeBase* StateNode);
