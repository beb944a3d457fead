// The graph-address text: transition addresses ("From->To[#N][@blend]") and graph-name keys.

#include "FuzzSupport.h"

#include "Shell/SorvanixUtils.h"

// Only an accepted address is checked: it must name both a source and a target state, while a
// refused one's outputs are ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = SorvanFuzz::ToText(Data, Size);

	FString From;
	FString To;
	bool bHasIndex = false;
	int32 Index = -1;
	bool bBlend = false;
	if (SorvanixUtils::ParseTransitionAddress(Text, From, To, bHasIndex, Index, bBlend))
	{
		checkf(!From.IsEmpty() && !To.IsEmpty(), TEXT("an accepted address without both state names"));
	}

	const FString Key = SorvanixUtils::NormalizeGraphName(Text);
	// Normalizing must be idempotent, so normalizing a key again returns the same key.
	checkf(SorvanixUtils::NormalizeGraphName(Key) == Key, TEXT("a graph-name key changes when normalized again"));
	return 0;
}
