#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

enum class EVersionComponent : uint8
{
	Major,
	Minor,
	Patch,
	Changelist,
	Branch,
};

/** A version of the engine: major.minor.patch, changelist and branch. */
class FEngineVersion
{
public:
	FEngineVersion() = default;
	FEngineVersion(uint16 InMajor, uint16 InMinor, uint16 InPatch, uint32 InChangelist, const FString& InBranch);

	/** The version of the running engine. */
	static const FEngineVersion& Current();

	uint16 GetMajor() const { return Major; }
	uint16 GetMinor() const { return Minor; }
	uint16 GetPatch() const { return Patch; }
	uint32 GetChangelist() const { return Changelist; }
	const FString& GetBranch() const { return Branch; }

	/** "5.6.1-0+++UE5+Release-5.6" up to the given component; the branch only when there is one. */
	FString ToString(EVersionComponent LastComponent = EVersionComponent::Branch) const;

private:
	uint16 Major = 0;
	uint16 Minor = 0;
	uint16 Patch = 0;
	uint32 Changelist = 0;
	FString Branch;
};
