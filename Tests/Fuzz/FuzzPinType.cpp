// The pin-type text parser on arbitrary text, with the engine classes registered so object and
// struct names resolve: a failure is an empty category with a reason, a success leaves the reason alone.

#include "FuzzSupport.h"

#include "Shell/SorvanixUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	SorvanFuzz::EnsureObjectWorld();
	const FString Text = SorvanFuzz::ToText(Data, Size);

	const FString Untouched = TEXT("untouched");
	FString Error = Untouched;
	const FEdGraphPinType Parsed = SorvanixUtils::ParsePinTypeString(Text, &Error);
	if (Parsed.PinCategory.IsNone())
	{
		checkf(!Error.IsEmpty() && Error != Untouched, TEXT("a refused type without a reason"));
	}
	else
	{
		checkf(Error == Untouched, TEXT("an accepted type wrote a reason: %s"), *Error);
	}
	SorvanixUtils::ParsePinTypeString(Text, nullptr);
	return 0;
}
