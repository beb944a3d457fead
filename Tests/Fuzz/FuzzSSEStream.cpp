// A stored event stream replayed through the Anthropic (MiniMax) or the OpenAI Responses parser: the
// first byte picks the parser, the rest is the stream. Whatever the stream, the reply message must
// be built and must write out as JSON, also when the bytes arrive in pieces.

#include "FuzzSupport.h"

#include "Providers/AnthropicSSEParser.h"
#include "Providers/OpenAIResponsesSSEParser.h"
#include "Providers/SorvanixSSEReader.h"

#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace
{
	void ReplayThrough(FLLMStreamParser& Parser, const FString& Stream)
	{
		int32 NumDeltas = 0;
		Parser.OnThinking = [&NumDeltas](const FString&) { ++NumDeltas; };
		Parser.OnThinkingDelta = [&NumDeltas](const FString&) { ++NumDeltas; };
		const int32 NumPieces = SorvanixSSEReader::Replay(Stream, Parser, [&NumDeltas](const FString&) { ++NumDeltas; });
		checkf(NumPieces >= 1, TEXT("a stream has at least one line piece"));

		const TSharedPtr<FJsonObject> Response = Parser.BuildResponse();
		checkf(Response.IsValid(), TEXT("no reply message built"));
		FString Written;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Written);
		checkf(FJsonSerializer::Serialize(Response, Writer), TEXT("the reply message does not write out"));

		FString ErrorMessage;
		FString ErrorCode;
		Parser.HasStreamError(ErrorMessage, ErrorCode);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	const FString Stream = SorvanFuzz::ToText(Data + 1, Size - 1);

	const FString First = SorvanixSSEReader::ExtractFirstJsonObject(Stream);
	checkf(First.Len() <= Stream.Len() && Stream.Left(First.Len()) == First, TEXT("the first object is not a prefix of the data"));

	if ((Data[0] & 1) == 0)
	{
		FAnthropicStreamParser Parser;
		ReplayThrough(Parser, Stream);
	}
	else
	{
		FOpenAIStreamState Parser;
		ReplayThrough(Parser, Stream);
	}

	// The same bytes as a model call reads them, in pieces of the size the first byte picks: a piece
	// may end inside a line or inside a UTF-8 character.
	FAnthropicStreamParser Live;
	FSSEEventReader Events(Live, nullptr);
	const size_t Piece = static_cast<size_t>(Data[0] >> 1) % 13 + 1;
	for (size_t Offset = 1; Offset < Size; Offset += Piece)
	{
		Events.FeedBytes(Data + Offset, static_cast<int32>(Piece < Size - Offset ? Piece : Size - Offset));
	}
	Events.Finish();
	checkf(Events.NumLines() >= 1, TEXT("a stream has at least one line piece"));
	checkf(Live.BuildResponse().IsValid(), TEXT("no reply message built"));
	return 0;
}
