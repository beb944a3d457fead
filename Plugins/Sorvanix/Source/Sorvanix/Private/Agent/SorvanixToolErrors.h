#pragma once

#include "CoreMinimal.h"

/** The tool errors the agent composes for the model: condensed failure envelopes in "<tool_use_error>". */
namespace SorvanixToolErrors
{
	/** Text between "<tool_use_error>" and "</tool_use_error>". */
	FString Wrap(const FString& Text);

	/**
	 * {"success":false,"error":{"error_code","message"}} with "suggestions" only when some are given,
	 * written by the JSON writer and wrapped.
	 */
	FString Make(const FString& ErrorCode, const FString& Message, const TArray<FString>& Suggestions = TArray<FString>());

	/** The result of a tool call that a stopped run never ran. */
	FString NotRun();

	/** The result of a tool call whose record a run that ended abruptly (a crash) never wrote. */
	FString NotKnownToHaveRun();

	/**
	 * The result of a tool call whose arguments did not parse as a JSON object, which is not run;
	 * bCutByOutputLimit: the reply ended at the output limit, which cut them.
	 */
	FString InvalidArguments(bool bCutByOutputLimit);

	/** The result of a tool call whose reply ended before its arguments were complete, which is not run. */
	FString CutOffArguments();
}
