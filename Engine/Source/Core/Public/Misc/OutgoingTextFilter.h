#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/SharedPointer.h"

/**
 * A rewrite that texts leaving the editor pass on their way out: every log line before any output
 * device sees it, and what the editor's own windows show outside them. A module that knows texts that
 * must never leave (its secrets) installs one; the engine never learns what they are.
 */
class IOutgoingTextFilter
{
public:
	virtual ~IOutgoingTextFilter() = default;

	/** Text as it may leave. Called from any thread, from several at once. */
	virtual FString FilterOutgoing(const FString& Text) const = 0;
};

namespace OutgoingTextFilter
{
	/** Installs Filter in place of any other (null: none). A call under way ends with the filter it began with. */
	CORE_API void Install(TSharedPtr<IOutgoingTextFilter> Filter);

	/** Text through the installed filter, or as it is when there is none. Safe from any thread. */
	CORE_API FString Apply(const FString& Text);
}
