#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FJsonValue;

/**
 * The shape of what the review state file and the files beside it hold, as the module writes them:
 * a value is trusted only when every key it holds has the kind of value the module writes there, all
 * the way down. Each check says why a value is not of its shape (a path to the first key that is
 * not), empty when it is. Keys the module does not write are let be.
 */
namespace SorvanixReviewStateShape
{
	/** A member of the state file's "sessions": a conversation's record in place, or the name of its record's file. */
	FString WhyNotAStateEntry(const FJsonValue& Entry);

	/** A conversation's record (in the state file, or in a file of its own). */
	FString WhyNotARecord(const FJsonObject& Record);

	/** The long change lists of a graph, in their file beside the state. */
	FString WhyNotChangeLists(const FJsonObject& Lists);
}
