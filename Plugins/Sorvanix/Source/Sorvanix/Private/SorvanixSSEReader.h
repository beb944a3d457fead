#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class FLLMStreamParser;

/** Cuts a stored server-sent-event reply into events and replays them through a stream parser. */
namespace SorvanixSSEReader
{
	/**
	 * Replays Text event by event; reply text that the parser reports goes to OnTextDelta (may be
	 * unbound). Returns the number of line pieces read, the empty piece after the last line feed included.
	 */
	int32 Replay(const FString& Text, FLLMStreamParser& Parser, const TFunction<void(const FString&)>& OnTextDelta);

	/** The first complete JSON object at the start of Data, or all of Data when none closes. */
	FString ExtractFirstJsonObject(const FString& Data);
}
