/*
 * Normalizes a path by chopping trailing slashes, so "/a//" becomes "/a" while a lone "/" stays.
 */
#include "HttpPath.h"

FHttpPath::FHttpPath(const FString& InPath)
	: Path(InPath)
{
	while (Path.Len() > 1 && Path[Path.Len() - 1] == TEXT('/'))
	{
		Path.LeftChopInline(1);
	}
}

FHttpPath::FHttpPath(const TCHAR* InPath)
	: FHttpPath(FString(InPath))
{
}

bool FHttpPath::IsValidPath() const
{
	return Path.Len() > 0 && Path[0] == TEXT('/');
}
