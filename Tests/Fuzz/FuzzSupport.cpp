#include "FuzzSupport.h"

#include "Containers/StringConv.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

FString SorvanFuzz::ToText(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return FString();
	}
	const int32 Length = (int32)(Size < MaxInputBytes ? Size : MaxInputBytes);
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), Length);
	return FString(Converted.Length(), Converted.Get());
}

void SorvanFuzz::EnsureObjectWorld()
{
	static bool bReady = false;
	if (bReady)
	{
		return;
	}
	bReady = true;
	InitCoreUObject();
}

#if defined(SORVAN_LIBFUZZER)
// Objects of the object world live until the process ends and are never freed, so the leak check
// at exit would report the whole world; libFuzzer's own check after each input still runs.
extern "C" const char* __lsan_default_options()
{
	return "leak_check_at_exit=0";
}
#endif
