/*
 * Holds the running engine's version as one process-wide constant and formats any version as text.
 * Each component up to the requested one is appended with its own separator.
 */
#include "Misc/EngineVersion.h"

FEngineVersion::FEngineVersion(uint16 InMajor, uint16 InMinor, uint16 InPatch, uint32 InChangelist, const FString& InBranch)
	: Major(InMajor)
	, Minor(InMinor)
	, Patch(InPatch)
	, Changelist(InChangelist)
	, Branch(InBranch)
{
}

const FEngineVersion& FEngineVersion::Current()
{
	// A licensee-style build: no changelist of its own.
	static const FEngineVersion Version(5, 6, 1, 0, FString(TEXT("++UE5+Release-5.6")));
	return Version;
}

// Relies on the component enum being ordered Major < Minor < Patch < Changelist < Branch. For
// example, 4.27.2 with changelist 0 and branch Main gives "4.27.2-0+Main" at Branch and "4.27" at
// Minor. A zero changelist is still printed.
FString FEngineVersion::ToString(EVersionComponent LastComponent) const
{
	FString Result = FString::Printf(TEXT("%u"), static_cast<uint32>(Major));
	if (LastComponent >= EVersionComponent::Minor)
	{
		Result += FString::Printf(TEXT(".%u"), static_cast<uint32>(Minor));
	}
	if (LastComponent >= EVersionComponent::Patch)
	{
		Result += FString::Printf(TEXT(".%u"), static_cast<uint32>(Patch));
	}
	if (LastComponent >= EVersionComponent::Changelist)
	{
		Result += FString::Printf(TEXT("-%u"), Changelist);
	}
	if (LastComponent >= EVersionComponent::Branch && !Branch.IsEmpty())
	{
		Result += TEXT("+");
		Result += Branch;
	}
	return Result;
}
