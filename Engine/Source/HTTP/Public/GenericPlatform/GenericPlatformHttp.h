#pragma once

#include "CoreMinimal.h"

/** Address text helpers of the HTTP module that need no request. */
class FGenericPlatformHttp
{
public:
	/**
	 * The text with each "%XX" escape turned back into its byte, the bytes read as UTF-8. An escape
	 * that is not two hexadecimal digits stays as it stands; "+" stays "+".
	 */
	static FString UrlDecode(const FString& EncodedString);
};
