#pragma once

#include "CoreMinimal.h"

/**
 * The path part of a request URL ("/api/v1/status"), without the query. Trailing slashes are
 * dropped (the root "/" stays) so "/a/" and "/a" name the same route.
 */
class FHttpPath
{
public:
	FHttpPath() = default;
	FHttpPath(const FString& InPath);
	FHttpPath(const TCHAR* InPath);

	const FString& GetPath() const
	{
		return Path;
	}

	/** True for a path that begins with "/". */
	bool IsValidPath() const;

	/** Exact, case-sensitive comparison. */
	bool operator==(const FHttpPath& Other) const
	{
		return Path.Equals(Other.Path, ESearchCase::CaseSensitive);
	}

private:
	FString Path;
};
