#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

/** Lenient readers of the JSON that streamed model events carry: a missing or mistyped member reads as absent. */
namespace SorvanixStreamJson
{
	/** The object member Key, or null. */
	inline TSharedPtr<FJsonObject> ReadObject(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		const TSharedPtr<FJsonObject>* Found = nullptr;
		if (Object.IsValid() && Object->TryGetObjectField(Key, Found) && Found)
		{
			return *Found;
		}
		return nullptr;
	}

	/**
	 * Sets InOutValue to the number member Key when there is one (fraction dropped). The number is the
	 * service's: one outside the int32 range is held at its nearest end, as converting it is undefined.
	 */
	inline void ReadCount(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, int32& InOutValue)
	{
		double Number = 0.0;
		if (!Object.IsValid() || !Object->TryGetNumberField(Key, Number) || Number != Number)
		{
			return;
		}
		InOutValue = Number >= double(MAX_int32) ? MAX_int32 : Number <= double(MIN_int32) ? MIN_int32 : static_cast<int32>(Number);
	}
}
