#include "Shell/SorvanixRealPath.h"

#include <climits>
#include <cstdlib>

namespace SorvanixRealPath
{
	/** The file system's own path with every link resolved; empty when it does not exist. */
	static FString Resolve(const FString& Path)
	{
		char Resolved[PATH_MAX];
		return realpath(TCHAR_TO_UTF8(*Path), Resolved) ? FString(UTF8_TO_TCHAR(Resolved)) : FString();
	}

	bool IsInside(const FString& Path, const FString& Folder)
	{
		const FString Real = Resolve(Path);
		FString RealFolder = Resolve(Folder);
		if (Real.IsEmpty() || RealFolder.IsEmpty())
		{
			return false;
		}
		if (!RealFolder.EndsWith(TEXT("/"), ESearchCase::CaseSensitive))
		{
			RealFolder += TEXT("/");
		}
		return Real.StartsWith(RealFolder, ESearchCase::CaseSensitive);
	}
}
