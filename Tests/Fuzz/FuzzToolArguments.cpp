// The tool argument validators: the first line names the tool, the rest is the argument object as
// the model sent it. A refusal must list its errors and write a failure envelope that reads back.

#include "FuzzSupport.h"

#include "Validation/SorvanixValidation.h"

#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	size_t NameEnd = 0;
	while (NameEnd < Size && NameEnd < 64 && Data[NameEnd] != '\n')
	{
		++NameEnd;
	}
	const FString ToolName = SorvanFuzz::ToText(Data, NameEnd);
	const size_t ArgsStart = NameEnd < Size ? NameEnd + 1 : Size;
	const FString ArgsText = SorvanFuzz::ToText(Data + ArgsStart, Size - ArgsStart);

	TSharedPtr<FJsonObject> Args;
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(ArgsText), Args) || !Args.IsValid())
	{
		return 0;
	}
	const FValidationResult Result = FSorvanixValidation::ValidateToolCall(ToolName, Args);
	checkf(Result.bIsValid == (Result.Errors.Num() == 0), TEXT("validity and error list disagree"));
	if (!Result.bIsValid)
	{
		TSharedPtr<FJsonObject> Envelope;
		checkf(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Result.ToJsonString()), Envelope) && Envelope.IsValid(),
			TEXT("the failure envelope is not a JSON object: %s"), *Result.ToJsonString());
	}
	return 0;
}
