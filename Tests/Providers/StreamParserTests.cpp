// The event reader and the two stream parsers on recorded replies (Fixtures/*.sse).

#include "Providers/AnthropicSSEParser.h"
#include "Providers/OpenAIResponsesSSEParser.h"
#include "Providers/SorvanixCurlReply.h"
#include "Providers/SorvanixSSEReader.h"
#include "ProvidersTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	/** Records what the reader hands over. */
	class FRecordingParser : public FLLMStreamParser
	{
	public:
		// One entry per delivered event: its type, a space, and its data as compact JSON.
		std::vector<std::string> Events;

		virtual bool ProcessEvent(const FString& EventType, const TSharedPtr<FJsonObject>& Data, FString& OutTextDelta) override
		{
			Events.push_back(ToUtf8(EventType) + " " + Compact(Data));
			// Always fills a delta, so the return value alone decides whether the reader calls its
			// text callback.
			OutTextDelta = TEXT("t");
			// Reports text for the first, third, fifth event and so on: four events give two
			// callbacks and six give three.
			return Events.size() % 2 == 1;
		}
		virtual TSharedPtr<FJsonObject> BuildResponse() override { return MakeShared<FJsonObject>(); }
		virtual bool HasStreamError(FString&, FString&) const override { return false; }
		virtual bool IsStreamFinished() const override { return false; }
	};

	struct FReplay
	{
		// Text pieces in the order the reader passed them to the text callback.
		std::vector<std::string> Text;
		std::vector<std::string> Thinking;
		std::vector<std::string> ThinkingDeltas;
		// The line count Replay returns.
		int32 Lines = 0;
	};

	/** One event, its data given as JSON text, into the state; true when it gave reply text (in Text). */
	bool FeedEvent(FAnthropicStreamState& State, FString& Text, const char* Name, const char* Json)
	{
		FSSEEvent Event;
		Event.EventType = Name;
		// A malformed Json leaves Data null, which lets a test send an event with no data.
		Event.Data = ParseObject(std::string(Json));
		return State.ProcessEvent(Event, Text);
	}

	FReplay Replay(FLLMStreamParser& Parser, const TCHAR* Fixture)
	{
		FReplay Out;
		// The callbacks are set before the replay starts, so pieces from the first event are not
		// lost.
		Parser.OnThinking = [&Out](const FString& Text) { Out.Thinking.push_back(ToUtf8(Text)); };
		Parser.OnThinkingDelta = [&Out](const FString& Text) { Out.ThinkingDeltas.push_back(ToUtf8(Text)); };
		Out.Lines = SorvanixSSEReader::Replay(LoadFixture(Fixture), Parser, [&Out](const FString& Text) { Out.Text.push_back(ToUtf8(Text)); });
		return Out;
	}

	TEST(SSEReader, EventBoundariesAndDataLines)
	{
		FRecordingParser Parser;
		TArray<std::string> Texts;
		const int32 Lines = SorvanixSSEReader::Replay(LoadFixture(TEXT("reader_edges.sse")), Parser, [&Texts](const FString& Text) { Texts.Add(ToUtf8(Text)); });
		// The third event had no event line, so it reaches the parser with an empty type; the last
		// ends without a line feed and is still delivered by Replay.
		EXPECT_EQ(Parser.Events, (std::vector<std::string>{
			R"(Custom_Name {"type":"x","text":"a{b}\"c"})",
			R"(second {"no":"blank"})",
			R"( {"unnamed":true})",
			R"(last {"final":"no line feed"})",
		}));
		// Counts every line of the fixture, blank and comment lines included.
		EXPECT_EQ(Lines, 18);
		// Four events, odd-numbered ones report text, so 2.
		EXPECT_EQ(Texts.Num(), 2) << "only the events the parser reports as text reach the callback";

		// A file ending in a blank line delivers its last event once.
		FRecordingParser Once;
		// A null text callback is accepted.
		SorvanixSSEReader::Replay(TEXT("data: {\"a\":1}\n\n"), Once, nullptr);
		EXPECT_EQ(Once.Events.size(), 1u);
	}

	TEST(SSEReader, BytesFedInAnyPiecesGiveTheSameEventsAsTheWholeReply)
	{
		// The blank lines close the fixture's last event; the next event carries two-, three- and
		// four-byte UTF-8 characters; the tail event has no closing blank line.
		const FString Whole = LoadFixture(TEXT("reader_edges.sse"))
			+ FString(UTF8_TO_TCHAR("\n\nevent: utf8\ndata: {\"text\":\"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80\"}\n\nevent: tail\ndata: {\"n\":1}"));
		FRecordingParser Reference;
		const int32 ReferenceLines = SorvanixSSEReader::Replay(Whole, Reference, nullptr);
		ASSERT_EQ(Reference.Events.size(), 6u);
		const FTCHARToUTF8 Utf8(*Whole);
		const uint8* Bytes = reinterpret_cast<const uint8*>(Utf8.Get());
		// Pieces of 1, 2 and 3 bytes cut the multi-byte characters at every position, so the
		// reader must hold partial sequences until the rest arrives; the last size feeds
		// everything in one call.
		for (int32 Piece : { 1, 2, 3, 5, 64, Utf8.Length() })
		{
			SCOPED_TRACE(Piece);
			FRecordingParser Parser;
			int32 Texts = 0;
			FSSEEventReader Reader(Parser, [&Texts](const FString&) { ++Texts; });
			for (int32 Offset = 0; Offset < Utf8.Length(); Offset += Piece)
			{
				Reader.FeedBytes(Bytes + Offset, FMath::Min(Piece, Utf8.Length() - Offset));
			}
			// Five events have closing blank lines; the tail waits until Finish.
			EXPECT_EQ(Parser.Events.size(), 5u) << "the last event has no closing blank line yet";
			Reader.Finish();
			EXPECT_EQ(Parser.Events, Reference.Events);
			EXPECT_EQ(Reader.NumLines(), ReferenceLines);
			// Six events, odd-numbered ones report text, so 3 callbacks for every piece size.
			EXPECT_EQ(Texts, 3);
		}

		// An event reaches the parser as soon as its blank line arrives.
		FRecordingParser Live;
		FSSEEventReader Reader(Live, nullptr);
		const std::string First = "event: a\ndata: {\"x\":1}\n";
		Reader.FeedBytes(reinterpret_cast<const uint8*>(First.data()), static_cast<int32>(First.size()));
		// The data line ended, but the event stays open until its blank line.
		EXPECT_TRUE(Live.Events.empty());
		Reader.FeedBytes(reinterpret_cast<const uint8*>("\n"), 1);
		EXPECT_EQ(Live.Events, (std::vector<std::string>{ R"(a {"x":1})" }));
	}

	TEST(CurlReplyReader, HeadThenBodyWhateverTheReadsCutTheyAre)
	{
		struct FCase
		{
			const char* Label;
			std::string Output;
			int32 Status;
			double RetryAfter;
		};
		const std::string Body = "event: a\ndata: {\"x\":1}\n\n";
		// The interim 100 head is skipped, and its Retry-After of 9 is not used; header names
		// match in any case and the value may carry extra spaces; a date wait is measured from the
		// reply's Date (07:28:04 - 07:28:00 = 4); without a Date a past time gives 0;
		// Retry-After-Ms wins over Retry-After (2500 ms = 2.5).
		const FCase Cases[] = {
			{ "plain", "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n" + Body, 200, -1.0 },
			{ "interim head first", "HTTP/1.1 100 Continue\r\nRetry-After: 9\r\n\r\nHTTP/2 429 \r\nretry-after: 7\r\n\r\n" + Body, 429, 7.0 },
			{ "fraction", "HTTP/1.1 529 Overloaded\r\nRETRY-AFTER:  0.5\r\n\r\n" + Body, 529, 0.5 },
			{ "date form, from the reply's date", "HTTP/1.1 503 x\r\nDate: Wed, 21 Oct 2015 07:28:00 GMT\r\nRetry-After: Wed, 21 Oct 2015 07:28:04 GMT\r\n\r\n" + Body, 503, 4.0 },
			{ "date form already past", "HTTP/1.1 503 x\r\nRetry-After: Wed, 21 Oct 2015 07:28:00 GMT\r\n\r\n" + Body, 503, 0.0 },
			{ "milliseconds first", "HTTP/1.1 429 x\r\nretry-after: 9\r\nRetry-After-Ms: 2500\r\n\r\n" + Body, 429, 2.5 },
			{ "interim head's wait dropped", "HTTP/1.1 100 Continue\r\nRetry-After-Ms: 900\r\n\r\nHTTP/1.1 429 x\r\n\r\n" + Body, 429, -1.0 },
		};
		for (const FCase& Case : Cases)
		{
			// Pieces of 1 and 4 bytes split the CRLFs and the boundary between head and body.
			for (size_t Piece : { size_t(1), size_t(4), Case.Output.size() })
			{
				SCOPED_TRACE(std::string(Case.Label) + " in pieces of " + std::to_string(Piece));
				FRecordingParser Parser;
				FSSEEventReader Events(Parser, nullptr);
				FCurlReplyReader Reply(Events);
				for (size_t Offset = 0; Offset < Case.Output.size(); Offset += Piece)
				{
					Reply.Feed(reinterpret_cast<const uint8*>(Case.Output.data()) + Offset, static_cast<int32>(std::min(Piece, Case.Output.size() - Offset)));
				}
				EXPECT_EQ(Reply.GetStatus(), Case.Status);
				EXPECT_DOUBLE_EQ(Reply.GetRetryAfterSeconds(), Case.RetryAfter);
				// Only the body bytes are kept: the heads never reach the body or the event
				// reader.
				EXPECT_EQ(std::string(reinterpret_cast<const char*>(Reply.GetBody().GetData()), Reply.GetBody().Num()), Body);
				// No Finish is called, so the event was parsed while bytes were being fed.
				EXPECT_EQ(Parser.Events, (std::vector<std::string>{ R"(a {"x":1})" })) << "the event streamed before the transfer ended";
			}
		}

		// Nothing but an unfinished head: no status yet, no body.
		FRecordingParser Parser;
		FSSEEventReader Events(Parser, nullptr);
		FCurlReplyReader Reply(Events);
		// 17 bytes is exactly the status line with its CRLF; without the closing blank line the
		// head is not finished.
		Reply.Feed(reinterpret_cast<const uint8*>("HTTP/1.1 200 OK\r\n"), 17);
		EXPECT_EQ(Reply.GetStatus(), 0);
		EXPECT_EQ(Reply.GetBody().Num(), 0);
	}

	// Every form the services send a wait in, and what is no wait at all.
	TEST(RetryAfter, HeaderForms)
	{
		struct FCase
		{
			const TCHAR* RetryAfterMs;
			const TCHAR* RetryAfter;
			const TCHAR* Date;
			double Seconds;
		};
		// Milliseconds win over seconds unless they do not parse ("soon" falls back to 2); -1
		// means no usable wait: empty, negative, infinite, not a number, with units, or an ISO
		// date.
		const FCase Cases[] = {
			{ TEXT(""), TEXT("3"), TEXT(""), 3.0 },
			{ TEXT(""), TEXT(" 1.5 "), TEXT(""), 1.5 },
			{ TEXT("2500"), TEXT(""), TEXT(""), 2.5 },
			{ TEXT("2500"), TEXT("9"), TEXT(""), 2.5 },
			{ TEXT("soon"), TEXT("2"), TEXT(""), 2.0 },
			{ TEXT(""), TEXT("Tue, 01 Apr 2025 10:00:04 GMT"), TEXT(""), 4.0 },
			{ TEXT(""), TEXT("Tuesday, 01-Apr-25 10:00:04 GMT"), TEXT(""), 4.0 },
			{ TEXT(""), TEXT("Tue Apr  1 10:00:04 2025"), TEXT(""), 4.0 },
			// The service's clock decides, not this machine's.
			{ TEXT(""), TEXT("Tue, 01 Apr 2025 09:00:06 GMT"), TEXT("Tue, 01 Apr 2025 09:00:00 GMT"), 6.0 },
			{ TEXT(""), TEXT("Tue, 01 Apr 2025 10:00:04 GMT"), TEXT("not a date"), 4.0 },
			{ TEXT(""), TEXT("Tue, 01 Apr 2025 09:59:00 GMT"), TEXT(""), 0.0 },
			{ TEXT(""), TEXT(""), TEXT(""), -1.0 },
			{ TEXT(""), TEXT("-5"), TEXT(""), -1.0 },
			{ TEXT("inf"), TEXT("nan"), TEXT(""), -1.0 },
			{ TEXT(""), TEXT("3 seconds"), TEXT(""), -1.0 },
			{ TEXT(""), TEXT("1.2.3"), TEXT(""), -1.0 },
			{ TEXT(""), TEXT("2025-04-01T10:00:04Z"), TEXT(""), -1.0 },
		};
		// With Now at 10:00:00, each form naming 10:00:04 gives 4 seconds, and 09:59:00 is already
		// past, giving 0.
		const FDateTime Now(2025, 4, 1, 10, 0, 0);
		for (const FCase& Case : Cases)
		{
			EXPECT_DOUBLE_EQ(SorvanixRetryAfter::WaitSeconds(Case.RetryAfterMs, Case.RetryAfter, Case.Date, Now), Case.Seconds)
				<< ToUtf8(Case.RetryAfterMs) << " | " << ToUtf8(Case.RetryAfter) << " | " << ToUtf8(Case.Date);
		}
	}

	TEST(SSEReader, FirstJsonObject)
	{
		// Braces inside strings are not counted, so the first object ends after its closing brace
		// and the second is left out.
		EXPECT_EQ(ToUtf8(SorvanixSSEReader::ExtractFirstJsonObject(TEXT(R"({"a":"}{"}{"b":2})"))), R"({"a":"}{"})");
		// The escaped quote does not end the string, so the brace after it is still inside the
		// string.
		EXPECT_EQ(ToUtf8(SorvanixSSEReader::ExtractFirstJsonObject(TEXT(R"({"a":"\"}"} tail)"))), R"({"a":"\"}"})");
		// An object that never closes is returned whole.
		EXPECT_EQ(ToUtf8(SorvanixSSEReader::ExtractFirstJsonObject(TEXT(R"({"open":)"))), R"({"open":)");
		// A stray closing brace first spoils the count for the rest.
		EXPECT_EQ(ToUtf8(SorvanixSSEReader::ExtractFirstJsonObject(TEXT(R"(}{"a":1}{"b":2})"))), R"(}{"a":1}{"b":2})");
	}

	TEST(AnthropicStreamParser, FullReply)
	{
		FAnthropicStreamParser Parser;
		const FReplay Out = Replay(Parser, TEXT("anthropic_full.sse"));
		EXPECT_EQ(Out.ThinkingDeltas, (std::vector<std::string>{ "Let me ", "think..." }));
		EXPECT_EQ(Out.Thinking, (std::vector<std::string>{ "Let me think..." }));
		EXPECT_EQ(Out.Text, (std::vector<std::string>{ "I will read ", "the blueprint." }));
		// The tool input whose text was not an object ("[1, 2]") is kept as unparsed_input beside
		// an empty input, and usage includes both cache counts.
		EXPECT_EQ(Compact(Parser.BuildResponse()),
			R"({"content":[{"type":"thinking","thinking":"Let me think...","signature":"abc123"},)"
			R"({"type":"redacted_thinking","data":"ZW5jcnlwdGVk"},)"
			R"({"type":"text","text":"I will read the blueprint."},)"
			R"({"type":"tool_use","id":"toolu_01","name":"read_blueprint","input":{"blueprint_name":"BP_{Test}\""}},)"
			R"({"type":"tool_use","id":"toolu_02","name":"compile_blueprint","input":{},"unparsed_input":"[1, 2]"}],)"
			R"("stop_reason":"tool_use","usage":{"input_tokens":100,"output_tokens":20,"cache_read_input_tokens":40,"cache_creation_input_tokens":7}})");
		FString Message = TEXT("untouched");
		FString Code = TEXT("untouched");
		// With no error, both out-parameters are left as they were.
		EXPECT_FALSE(Parser.HasStreamError(Message, Code));
		EXPECT_EQ(ToUtf8(Message), "untouched");
	}

	TEST(AnthropicStreamParser, InStreamErrorAndCutStream)
	{
		FAnthropicStreamParser Failed;
		Replay(Failed, TEXT("anthropic_error.sse"));
		FString Message;
		FString Code;
		ASSERT_TRUE(Failed.HasStreamError(Message, Code));
		EXPECT_EQ(ToUtf8(Code), "overloaded_error");
		EXPECT_EQ(ToUtf8(Message), "Overloaded");

		FAnthropicStreamParser Cut;
		const FReplay Out = Replay(Cut, TEXT("anthropic_cut.sse"));
		EXPECT_EQ(Out.Text, (std::vector<std::string>{ "Cut" }));
		// Text that was already shown stays in the reply, but without message_stop the reply
		// counts as failed, with the code stream_error.
		ASSERT_TRUE(Cut.HasStreamError(Message, Code)) << "a 200 reply without message_stop is not a finished answer";
		EXPECT_EQ(ToUtf8(Code), "stream_error");
		EXPECT_EQ(Compact(Cut.BuildResponse()),
			R"({"content":[],"stop_reason":"","usage":{"input_tokens":9,"output_tokens":0,"cache_read_input_tokens":0,"cache_creation_input_tokens":0}})");
	}

	// A reply with the service's own web search: its search call and results are the service's business
	// and stay out of the reply; every text block the page was shown is in it.
	TEST(AnthropicStreamParser, WebSearchReplyKeepsEveryTextBlock)
	{
		FAnthropicStreamParser Parser;
		const FReplay Out = Replay(Parser, TEXT("anthropic_web_search.sse"));
		EXPECT_EQ(Out.Text, (std::vector<std::string>{ "I'll search for the current weather in Paris.", "Here is what I found: ",
			"Paris is sunny today, 18 \xC2\xB0" "C in the afternoon", ". Let me know if you want the week's forecast." }));
		// Four separate text blocks, each kept as its own block rather than merged.
		EXPECT_EQ(Compact(Parser.BuildResponse()),
			"{\"content\":[{\"type\":\"text\",\"text\":\"I'll search for the current weather in Paris.\"},"
			"{\"type\":\"text\",\"text\":\"Here is what I found: \"},"
			"{\"type\":\"text\",\"text\":\"Paris is sunny today, 18 \xC2\xB0" "C in the afternoon\"},"
			"{\"type\":\"text\",\"text\":\". Let me know if you want the week's forecast.\"}],"
			"\"stop_reason\":\"end_turn\",\"usage\":{\"input_tokens\":10682,\"output_tokens\":510,\"cache_read_input_tokens\":0,\"cache_creation_input_tokens\":0}}");
	}

	// Some services give a tool's whole input in its block's start and no delta after it; deltas that do
	// come complete it, and win where both name a member.
	TEST(AnthropicStreamParser, ToolInputGivenInTheBlockStart)
	{
		FAnthropicStreamParser Parser;
		Replay(Parser, TEXT("anthropic_tool_input_at_start.sse"));
		EXPECT_EQ(Compact(Parser.BuildResponse()),
			R"({"content":[{"type":"tool_use","id":"call_function_0x9h1k2","name":"read_blueprint","input":{"blueprint":"/Game/Blueprints/BP_DemoActor","mode":"overview"}},)"
			R"({"type":"tool_use","id":"call_function_7q2m5s8","name":"search_assets","input":{"query":"BP_","class":"Blueprint"}}],)"
			R"("stop_reason":"tool_use","usage":{"input_tokens":1240,"output_tokens":61,"cache_read_input_tokens":0,"cache_creation_input_tokens":0}})");

		FAnthropicStreamState State;
		FString Text;
		auto Event = [&State, &Text](const char* Name, const char* Json) { return FeedEvent(State, Text, Name, Json); };
		// Delta {"y": 3} merges into the start's {"x":1,"y":2}, giving {"x":1,"y":3}.
		Event("content_block_start", R"({"content_block":{"type":"tool_use","id":"a","name":"n","input":{"x":1,"y":2}}})");
		Event("content_block_delta", R"({"delta":{"type":"input_json_delta","partial_json":"{\"y\": 3}"}})");
		Event("content_block_stop", "{}");
		Event("content_block_start", R"({"content_block":{"type":"tool_use","id":"b","name":"n","input":{"x":1}}})");
		// A fragment that does not parse leaves the start's input and keeps the fragment as
		// unparsed_input.
		Event("content_block_delta", R"({"delta":{"type":"input_json_delta","partial_json":"{\"y\": "}})");
		Event("content_block_stop", "{}");
		EXPECT_EQ(Compact(State.BuildResponse()),
			R"({"content":[{"type":"tool_use","id":"a","name":"n","input":{"x":1,"y":3}},)"
			R"({"type":"tool_use","id":"b","name":"n","input":{"x":1},"unparsed_input":"{\"y\": "}],)"
			R"("stop_reason":"","usage":{"input_tokens":0,"output_tokens":0,"cache_read_input_tokens":0,"cache_creation_input_tokens":0}})");
	}

	TEST(AnthropicStreamParser, StateEdges)
	{
		FAnthropicStreamState State;
		FString Text;
		auto Event = [&State, &Text](const char* Name, const char* Json) { return FeedEvent(State, Text, Name, Json); };
		// A stop with no open block, and blocks of unknown kinds, leave nothing behind.
		Event("content_block_stop", "{}");
		// Event names match without regard to case; server tool blocks produce no content.
		Event("CONTENT_BLOCK_START", R"({"content_block":{"type":"server_tool_use","id":"x"}})");
		Event("content_block_stop", "{}");
		// Opening a text block gives no text to show.
		EXPECT_TRUE(Event("Content_Block_Start", R"({"content_block":{"type":"TEXT"}})") == false);
		// An empty text delta still counts as text, and the block type "TEXT" is matched without
		// regard to case, so the reply holds one empty text block.
		EXPECT_TRUE(Event("content_block_delta", R"({"delta":{"type":"TEXT_DELTA","text":""}})"));
		EXPECT_EQ(ToUtf8(Text), "");
		Event("ping", "{}");
		Event("content_block_stop", "{}");
		FSSEEvent Null;
		Null.EventType = TEXT("message_stop");
		// With null data, message_stop neither reports text nor marks the stream complete.
		EXPECT_FALSE(State.ProcessEvent(Null, Text));
		EXPECT_FALSE(State.bStreamComplete);
		EXPECT_EQ(Compact(State.BuildResponse()),
			R"({"content":[{"type":"text","text":""}],"stop_reason":"","usage":{"input_tokens":0,"output_tokens":0,"cache_read_input_tokens":0,"cache_creation_input_tokens":0}})");
	}

	TEST(OpenAIStreamState, FullReply)
	{
		FOpenAIStreamState State;
		FLogCapture Log;
		const FReplay Out = Replay(State, TEXT("openai_full.sse"));
		EXPECT_EQ(Out.Text, (std::vector<std::string>{ "The weather", " is fine" }));
		EXPECT_EQ(Out.ThinkingDeltas, (std::vector<std::string>{ "First I ", "look." }));
		EXPECT_EQ(Out.Thinking, (std::vector<std::string>{ "First I look." }));
		// The thinking item with no summary still gives an empty thinking block; the call whose
		// arguments do not parse keeps them as unparsed_input, beside an empty input.
		EXPECT_EQ(Compact(State.BuildResponse()),
			R"({"content":[{"type":"thinking","thinking":"First I look."},{"type":"thinking","thinking":""},)"
			R"({"type":"text","text":"The weather is fine"},)"
			R"({"type":"tool_use","id":"call_AbCdEf_123-456","name":"get_weather","input":{"location":"Paris"}},)"
			R"({"type":"tool_use","id":"call_bad","name":"broken","input":{},"unparsed_input":"NOT VALID JSON"}],)"
			R"("stop_reason":"tool_use","usage":{"input_tokens":100,"output_tokens":50,"cache_read_input_tokens":20,"cache_creation_input_tokens":0}})");
		FString Message;
		FString Code;
		EXPECT_FALSE(State.HasStreamError(Message, Code));
		EXPECT_EQ(Log.Count(TEXT("FOpenAIStreamState: failed to parse function_call arguments as JSON \u2014 using empty input. args='NOT VALID JSON'")), 1);
		EXPECT_EQ(Log.Count(TEXT("FOpenAIStreamState: output_item.done function_call missing call_id \u2014 skipping")), 1);
		// Zero because output_item.added is handled; response.created is the only unhandled event
		// logged.
		EXPECT_EQ(Log.Count(TEXT("FOpenAIStreamState: unhandled event type 'response.output_item.added'")), 0);
		EXPECT_EQ(Log.Count(TEXT("FOpenAIStreamState: unhandled event type 'response.created' \u2014 skipping")), 1);
	}

	TEST(OpenAIStreamState, IncompleteKeepsTextAndTerminalErrors)
	{
		FOpenAIStreamState Incomplete;
		Replay(Incomplete, TEXT("openai_incomplete.sse"));
		// An incomplete reply keeps its text and maps the output-token cut to max_tokens, and it
		// is not an error.
		EXPECT_EQ(Compact(Incomplete.BuildResponse()),
			R"({"content":[{"type":"text","text":"Partial"}],"stop_reason":"max_tokens",)"
			R"("usage":{"input_tokens":200,"output_tokens":4096,"cache_read_input_tokens":50,"cache_creation_input_tokens":0}})");
		FString Message;
		FString Code;
		EXPECT_FALSE(Incomplete.HasStreamError(Message, Code));

		FOpenAIStreamState Failed;
		Replay(Failed, TEXT("openai_failed.sse"));
		ASSERT_TRUE(Failed.HasStreamError(Message, Code));
		EXPECT_EQ(ToUtf8(Code), "server_error");
		EXPECT_EQ(ToUtf8(Message), "The model produced an internal error");

		FOpenAIStreamState Error;
		Replay(Error, TEXT("openai_error.sse"));
		ASSERT_TRUE(Error.HasStreamError(Message, Code));
		EXPECT_EQ(ToUtf8(Code), "rate_limit_exceeded");
		EXPECT_EQ(ToUtf8(Message), "Too many requests");

		FOpenAIStreamState Unfinished;
		FString Delta;
		EXPECT_TRUE(Unfinished.ProcessEvent(TEXT("response.output_text.delta"), ParseObject(std::string(R"({"delta":"hi"})")), Delta));
		EXPECT_EQ(ToUtf8(Delta), "hi");
		// Without a closing event the stream counts as failed.
		EXPECT_TRUE(Unfinished.HasStreamError(Message, Code)) << "no closing event";
		// An empty delta is still text, but an object delta or null data is not.
		EXPECT_TRUE(Unfinished.ProcessEvent(TEXT("response.output_text.delta"), ParseObject(std::string(R"({"delta":""})")), Delta));
		EXPECT_FALSE(Unfinished.ProcessEvent(TEXT("response.output_text.delta"), ParseObject(std::string(R"({"delta":{}})")), Delta));
		EXPECT_FALSE(Unfinished.ProcessEvent(TEXT("response.output_text.delta"), nullptr, Delta));
		// ProcessEvent does not fall back to the data's "type" when the event name is empty.
		EXPECT_FALSE(Unfinished.ProcessEvent(TEXT(""), ParseObject(std::string(R"({"type":"response.completed"})")), Delta));
		// After response.completed the error clears; a state that saw no events builds an empty
		// reply with end_turn.
		Unfinished.ProcessEvent(TEXT("response.completed"), ParseObject(std::string("{}")), Delta);
		EXPECT_FALSE(Unfinished.HasStreamError(Message, Code));
		EXPECT_EQ(Compact(FOpenAIStreamState().BuildResponse()),
			R"({"content":[],"stop_reason":"end_turn","usage":{"input_tokens":0,"output_tokens":0,"cache_read_input_tokens":0,"cache_creation_input_tokens":0}})");
	}

	TEST(OpenAIStreamState, LiveErrorShapesStopsAndRefusals)
	{
		struct FCase
		{
			const char* Name;
			const char* Stream;
			bool bStreamError;
			/** The error's class word (failed streams) or the stop reason and refusal (finished ones). */
			const char* Expected;
		};
		// The nested error type wins over its code, and a code is used when there is no type; in
		// the flat shape "type" names the event, so the code is empty. For finished streams
		// Expected is the stop reason, a space, then the refusal.
		const FCase Cases[] = {
			{ "nested out-of-credit type, null code",
				"event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"insufficient_quota\",\"code\":null,\"message\":\"No credit\",\"param\":null}}\n\n",
				true, "insufficient_quota" },
			{ "nested out-of-credit type, another code",
				"event: error\ndata: {\"type\":\"error\",\"error\":{\"type\":\"insufficient_quota\",\"code\":\"billing_hard_limit_reached\",\"message\":\"No credit\"}}\n\n",
				true, "insufficient_quota" },
			{ "nested code without a type",
				"event: error\ndata: {\"type\":\"error\",\"error\":{\"code\":\"rate_limit_exceeded\",\"message\":\"slow\"}}\n\n", true, "rate_limit_exceeded" },
			{ "flat documented shape: its type names the event",
				"event: error\ndata: {\"type\":\"error\",\"code\":null,\"message\":\"boom\",\"param\":null}\n\n", true, "" },
			{ "content filter",
				"event: response.incomplete\ndata: {\"type\":\"response.incomplete\",\"response\":{\"incomplete_details\":{\"reason\":\"content_filter\"}}}\n\n",
				false, "content_filter " },
			{ "length cut",
				"event: response.incomplete\ndata: {\"type\":\"response.incomplete\",\"response\":{\"incomplete_details\":{\"reason\":\"max_output_tokens\"}}}\n\n",
				false, "max_tokens " },
			{ "refusal part, data lines padded",
				"event: response.refusal.delta\ndata:  {\"delta\": \"I can't\"}  \n\nevent: response.refusal.done\ndata:   {\"refusal\": \"I can't help.\"}\n\n"
				"event: response.completed\ndata: {\"response\":{}}\n\n",
				false, "refusal I can't help." },
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			FOpenAIStreamState State;
			SorvanixSSEReader::Replay(FString(UTF8_TO_TCHAR(Case.Stream)), State, nullptr);
			FString Message;
			FString Code;
			ASSERT_EQ(State.HasStreamError(Message, Code), Case.bStreamError);
			if (Case.bStreamError)
			{
				EXPECT_EQ(ToUtf8(Code), Case.Expected);
				continue;
			}
			const TSharedPtr<FJsonObject> Reply = State.BuildResponse();
			FString Refusal;
			Reply->TryGetStringField(TEXT("refusal"), Refusal);
			EXPECT_EQ(ToUtf8(Reply->GetStringField(TEXT("stop_reason")) + TEXT(" ") + Refusal), Case.Expected);
		}
	}

	TEST(AnthropicStreamParser, LiveThinkingEndAndCumulativeUsage)
	{
		FAnthropicStreamParser Parser;
		std::vector<std::string> Deltas;
		Parser.OnThinkingDelta = [&Deltas](const FString& Piece) { Deltas.push_back(ToUtf8(Piece)); };
		const char* const Stream =
			"event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":10,\"cache_read_input_tokens\":0,\"output_tokens\":1}}}\n\n"
			"event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"thinking\",\"thinking\":\"\"}}\n\n"
			"event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"hm\"}}\n\n"
			"event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"\"}}\n\n"
			"event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"signature_delta\",\"signature\":\"sig\"}}\n\n"
			"event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":0}\n\n"
			"event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},"
			"\"usage\":{\"input_tokens\":10,\"cache_creation_input_tokens\":0,\"cache_read_input_tokens\":4,\"output_tokens\":25}}\n\n"
			"event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
		// message_start reported 1 output token and message_delta 25; the reply keeps 25 and 10
		// input tokens, so later usage replaces earlier usage rather than adding to it.
		SorvanixSSEReader::Replay(FString(UTF8_TO_TCHAR(Stream)), Parser, nullptr);
		EXPECT_EQ(Compact(Parser.BuildResponse()),
			R"({"content":[{"type":"thinking","thinking":"hm","signature":"sig"}],"stop_reason":"end_turn",)"
			R"("usage":{"input_tokens":10,"output_tokens":25,"cache_read_input_tokens":4,"cache_creation_input_tokens":0}})");
		// The empty thinking delta is not passed to the callback.
		EXPECT_EQ(Deltas, (std::vector<std::string>{ "hm" }));
	}

	/** The same reply in the stream dialects services and proxies write. */
	TEST(SSEReader, DialectsGiveTheSameReply)
	{
		struct FDialect
		{
			const char* Label;
			TFunction<FString(const FString&)> Rewrite;
		};
		// The split keeps empty lines, so blank event separators are still there after the event
		// lines are removed.
		const auto WithoutEventLines = [](const FString& Text)
		{
			TArray<FString> Lines;
			Text.ParseIntoArray(Lines, TEXT("\n"), false);
			FString Out;
			for (const FString& Line : Lines)
			{
				if (!Line.StartsWith(TEXT("event:"), ESearchCase::CaseSensitive))
				{
					Out += Line + TEXT("\n");
				}
			}
			return Out;
		};
		// Each dialect rewrites the same fixture: no event lines, no blank after the colon, a
		// leading byte-order mark, or all three together.
		const FDialect Dialects[] = {
			{ "data lines only", WithoutEventLines },
			{ "no blank after the colon", [](const FString& Text) { return Text.Replace(TEXT("data: "), TEXT("data:"), ESearchCase::CaseSensitive).Replace(TEXT("event: "), TEXT("event:"), ESearchCase::CaseSensitive); } },
			{ "byte-order mark first", [](const FString& Text) { return FString(TEXT("\uFEFF")) + Text; } },
			{ "all of them", [WithoutEventLines](const FString& Text) { return FString(TEXT("\uFEFF")) + WithoutEventLines(Text).Replace(TEXT("data: "), TEXT("data:"), ESearchCase::CaseSensitive); } },
		};
		for (const TCHAR* Fixture : { TEXT("anthropic_full.sse"), TEXT("openai_full.sse") })
		{
			const bool bOpenAI = FString(Fixture).StartsWith(TEXT("openai"));
			const auto MakeParser = [bOpenAI]() -> TSharedPtr<FLLMStreamParser>
			{
				return bOpenAI ? TSharedPtr<FLLMStreamParser>(MakeShared<FOpenAIStreamState>()) : TSharedPtr<FLLMStreamParser>(MakeShared<FAnthropicStreamParser>());
			};
			TSharedPtr<FLLMStreamParser> Plain = MakeParser();
			const FReplay Expected = Replay(*Plain, Fixture);
			for (const FDialect& Dialect : Dialects)
			{
				SCOPED_TRACE(std::string(ToUtf8(Fixture)) + ": " + Dialect.Label);
				TSharedPtr<FLLMStreamParser> Parser = MakeParser();
				std::vector<std::string> Text;
				// The rewritten stream must give the same reply and text pieces as the fixture
				// read plainly, and the stream must end finished without an error.
				SorvanixSSEReader::Replay(Dialect.Rewrite(LoadFixture(Fixture)), *Parser, [&Text](const FString& Piece) { Text.push_back(ToUtf8(Piece)); });
				EXPECT_EQ(Compact(Parser->BuildResponse()), Compact(Plain->BuildResponse()));
				EXPECT_EQ(Text, Expected.Text);
				FString Message;
				FString Code;
				EXPECT_FALSE(Parser->HasStreamError(Message, Code)) << ToUtf8(Message);
				EXPECT_TRUE(Parser->IsStreamFinished());
			}
		}

		// Exactly one blank after the colon belongs to the syntax; a second one is the value's.
		FRecordingParser Padded;
		// Event type " x" keeps its second blank. The comment line is skipped, and the bare
		// "event" and "data" lines give no event, so only one event is delivered.
		SorvanixSSEReader::Replay(TEXT("event:  x\ndata:  {\"a\":1}\n\n:comment\nevent\ndata\n\n"), Padded, nullptr);
		EXPECT_EQ(Padded.Events, (std::vector<std::string>{ R"( x {"a":1})" }));
	}
}

namespace
{
	/** Events as the live services write them: data lines only, each object's "type" naming its event. */
	std::string DataLines(std::initializer_list<const char*> Objects)
	{
		std::string Stream;
		for (const char* Object : Objects)
		{
			// Each object becomes a data line closed by a blank line, with no event line.
			Stream += std::string("data: ") + Object + "\n\n";
		}
		return Stream;
	}

	struct FEndCase
	{
		// Printed in the scoped trace when a case fails.
		const char* Name;
		// Picks the Responses parser when true, and the Anthropic parser otherwise.
		bool bOpenAI;
		std::string Stream;
		/** The reply's "content", compact. */
		std::string Content;
		const char* StopReason;
		/** Whole reasoning blocks handed to OnThinking, joined by "|". */
		const char* Thinking;
	};

	// Text, reasoning and calls whose end event never came are finished as if it had: what the user
	// read is in the reply. A call is run only when its arguments arrived whole.
	TEST(StreamEnd, OpenBlocksAreFinishedWhenTheResponseEnds)
	{
		const char* const Created = R"({"type":"response.created","response":{"id":"resp_1","status":"in_progress","output":[]},"sequence_number":0})";
		const char* const Hello = R"({"type":"response.output_text.delta","item_id":"msg_1","output_index":0,"content_index":0,"delta":"Hello","sequence_number":1})";
		const char* const World = R"({"type":"response.output_text.delta","item_id":"msg_1","output_index":0,"content_index":0,"delta":" world","sequence_number":2})";
		const char* const CallAdded = R"({"type":"response.output_item.added","output_index":0,"item":{"type":"function_call","id":"fc_1","call_id":"call_1","name":"read_blueprint","arguments":"","status":"in_progress"}})";
		const char* const ArgsHead = R"({"type":"response.function_call_arguments.delta","item_id":"fc_1","output_index":0,"delta":"{\"blueprint\":"})";
		const char* const ArgsTail = R"({"type":"response.function_call_arguments.delta","item_id":"fc_1","output_index":0,"delta":"\"/Game/BP\"}"})";
		// Shared by each completed event, so all those cases report the same usage.
		const char* const Usage = R"("usage":{"input_tokens":5,"output_tokens":2,"input_tokens_details":{"cached_tokens":0}})";
		const std::string CompletedBare = std::string(R"({"type":"response.completed","response":{"id":"resp_1","status":"completed",)") + Usage + "}}";
		const std::string CompletedWithMessage = std::string(R"({"type":"response.completed","response":{"id":"resp_1","status":"completed","output":[)")
			+ R"({"type":"message","id":"msg_1","status":"completed","role":"assistant","content":[{"type":"output_text","text":"Hello world","annotations":[]}]}],)"
			+ Usage + "}}";
		const std::string CompletedWithCall = std::string(R"({"type":"response.completed","response":{"id":"resp_1","status":"completed","output":[)")
			+ R"({"type":"function_call","id":"fc_1","call_id":"call_1","name":"read_blueprint","arguments":"{\"blueprint\":\"/Game/BP\"}","status":"completed"}],)"
			+ Usage + "}}";
		// The tool_use block expected whenever the call's arguments end up whole.
		const char* const ReadCall = R"({"type":"tool_use","id":"call_1","name":"read_blueprint","input":{"blueprint":"/Game/BP"}})";

		// Text, reasoning and calls left open are finished when the response ends. A finished
		// message item is not added again from the completed output, and a cut call is completed
		// from that output when it is present. Without it, the call is kept with its fragment and
		// "cut_off":true, so it cannot run. An Anthropic block is ended by message_stop or by the
		// next block's start.
		const FEndCase Cases[] = {
			{ "text deltas, then the completed response with its output", true, DataLines({ Created, Hello, World, CompletedWithMessage.c_str() }),
				R"([{"type":"text","text":"Hello world"}])", "end_turn", "" },
			{ "text deltas, then a completed response without output", true, DataLines({ Created, Hello, World, CompletedBare.c_str() }),
				R"([{"type":"text","text":"Hello world"}])", "end_turn", "" },
			{ "a finished message is not repeated from the output", true,
				DataLines({ Hello, World, R"({"type":"response.output_item.done","item":{"type":"message","id":"msg_1","content":[]}})", CompletedWithMessage.c_str() }),
				R"([{"type":"text","text":"Hello world"}])", "end_turn", "" },
			{ "a call whose arguments arrived whole runs", true, DataLines({ CallAdded, ArgsHead, ArgsTail, CompletedBare.c_str() }),
				std::string("[") + ReadCall + "]", "tool_use", "" },
			{ "a call whose arguments were announced done runs", true,
				DataLines({ CallAdded, R"({"type":"response.function_call_arguments.done","item_id":"fc_1","arguments":"{\"blueprint\":\"/Game/BP\"}"})", CompletedBare.c_str() }),
				std::string("[") + ReadCall + "]", "tool_use", "" },
			{ "a cut call is completed from the response's output", true, DataLines({ CallAdded, ArgsHead, CompletedWithCall.c_str() }),
				std::string("[") + ReadCall + "]", "tool_use", "" },
			{ "a cut call without output is kept as cut, never run", true, DataLines({ CallAdded, ArgsHead, CompletedBare.c_str() }),
				R"([{"type":"tool_use","id":"call_1","name":"read_blueprint","input":{},"unparsed_input":"{\"blueprint\":","cut_off":true}])", "tool_use", "" },
			{ "a call that never got an argument is cut as well", true, DataLines({ CallAdded, CompletedBare.c_str() }),
				R"([{"type":"tool_use","id":"call_1","name":"read_blueprint","input":{},"unparsed_input":"","cut_off":true}])", "tool_use", "" },
			{ "an open reasoning summary", true,
				DataLines({ R"({"type":"response.reasoning_summary_text.delta","item_id":"rs_1","delta":"Thinking"})", Hello, CompletedBare.c_str() }),
				R"([{"type":"thinking","thinking":"Thinking"},{"type":"text","text":"Hello"}])", "end_turn", "Thinking" },
			{ "text cut by the output limit", true,
				DataLines({ Hello, R"({"type":"response.incomplete","response":{"incomplete_details":{"reason":"max_output_tokens"}}})" }),
				R"([{"type":"text","text":"Hello"}])", "max_tokens", "" },
			{ "an Anthropic text block without its stop", false,
				"event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":3}}}\n\n"
				"event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
				"event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Kept.\"}}\n\n"
				"event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},\"usage\":{\"output_tokens\":2}}\n\n"
				"event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n",
				R"([{"type":"text","text":"Kept."}])", "end_turn", "" },
			{ "an Anthropic call cut before its stop", false,
				"event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"tool_use\",\"id\":\"toolu_1\",\"name\":\"read_blueprint\",\"input\":{}}}\n\n"
				"event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"input_json_delta\",\"partial_json\":\"{\\\"blueprint\\\":\"}}\n\n"
				"event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"tool_use\"}}\n\n"
				"event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n",
				R"([{"type":"tool_use","id":"toolu_1","name":"read_blueprint","input":{},"unparsed_input":"{\"blueprint\":","cut_off":true}])", "tool_use", "" },
			{ "an Anthropic thinking block that the next block's start ends", false,
				"event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"thinking\",\"thinking\":\"\"}}\n\n"
				"event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"Hm.\"}}\n\n"
				"event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
				"event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"Done.\"}}\n\n"
				"event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":1}\n\n"
				"event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"}}\n\n"
				"event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n",
				R"([{"type":"thinking","thinking":"Hm."},{"type":"text","text":"Done."}])", "end_turn", "Hm." },
		};
		for (const FEndCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			TSharedPtr<FLLMStreamParser> Parser = Case.bOpenAI ? TSharedPtr<FLLMStreamParser>(MakeShared<FOpenAIStreamState>())
															   : TSharedPtr<FLLMStreamParser>(MakeShared<FAnthropicStreamParser>());
			std::string Thinking;
			// Whole reasoning blocks are joined with "|", so two blocks would read "A|B".
			Parser->OnThinking = [&Thinking](const FString& Text) { Thinking += (Thinking.empty() ? "" : "|") + ToUtf8(Text); };
			SorvanixSSEReader::Replay(FString(UTF8_TO_TCHAR(Case.Stream.c_str())), *Parser, nullptr);
			FString Message;
			FString Code;
			EXPECT_FALSE(Parser->HasStreamError(Message, Code)) << ToUtf8(Message);
			const TSharedPtr<FJsonObject> Reply = Parser->BuildResponse();
			std::string Content;
			// Each block is printed compact and joined with commas, so a single block gives [
			// {block} ] with no outer padding.
			for (const TSharedPtr<FJsonValue>& Block : Reply->GetArrayField(TEXT("content")))
			{
				Content += (Content.empty() ? "" : ",") + Compact(Block->AsObject());
			}
			EXPECT_EQ("[" + Content + "]", Case.Content);
			EXPECT_EQ(ToUtf8(Reply->GetStringField(TEXT("stop_reason"))), Case.StopReason);
			EXPECT_EQ(Thinking, Case.Thinking);
		}
	}

	// The event-stream format ends lines with CR, LF or CRLF; all three give the same reply.
	TEST(SSEReader, EveryLineEndGivesTheSameReply)
	{
		for (const TCHAR* Fixture : { TEXT("anthropic_full.sse"), TEXT("openai_full.sse") })
		{
			const bool bOpenAI = FString(Fixture).StartsWith(TEXT("openai"));
			const auto MakeParser = [bOpenAI]() -> TSharedPtr<FLLMStreamParser>
			{
				return bOpenAI ? TSharedPtr<FLLMStreamParser>(MakeShared<FOpenAIStreamState>()) : TSharedPtr<FLLMStreamParser>(MakeShared<FAnthropicStreamParser>());
			};
			TSharedPtr<FLLMStreamParser> Plain = MakeParser();
			const FReplay Expected = Replay(*Plain, Fixture);
			// CRLF is first turned into LF so that the rewrite below does not produce CR CR LF.
			const FString Text = LoadFixture(Fixture).Replace(TEXT("\r\n"), TEXT("\n"), ESearchCase::CaseSensitive);
			for (const TCHAR* LineEnd : { TEXT("\r"), TEXT("\r\n") })
			{
				SCOPED_TRACE(ToUtf8(FString(Fixture) + (FString(LineEnd).Len() == 1 ? TEXT(" CR") : TEXT(" CRLF"))));
				// Every LF becomes the chosen ending, either a lone CR or CRLF.
				const FString Rewritten = Text.Replace(TEXT("\n"), LineEnd, ESearchCase::CaseSensitive);
				const FTCHARToUTF8 Utf8(*Rewritten);
				// Fed a byte at a time too, so that a CR and the LF after it arrive apart.
				for (int32 Piece : { 1, Utf8.Length() })
				{
					TSharedPtr<FLLMStreamParser> Parser = MakeParser();
					std::vector<std::string> Pieces;
					FSSEEventReader Reader(*Parser, [&Pieces](const FString& Delta) { Pieces.push_back(ToUtf8(Delta)); });
					for (int32 Offset = 0; Offset < Utf8.Length(); Offset += Piece)
					{
						Reader.FeedBytes(reinterpret_cast<const uint8*>(Utf8.Get()) + Offset, FMath::Min(Piece, Utf8.Length() - Offset));
					}
					Reader.Finish();
					EXPECT_EQ(Compact(Parser->BuildResponse()), Compact(Plain->BuildResponse()));
					EXPECT_EQ(Pieces, Expected.Text);
					// The stream must finish with either line ending, and in both piece sizes.
					EXPECT_TRUE(Parser->IsStreamFinished());
				}
			}
		}
	}
}

namespace
{
	/** What a parser showed and what its reply kept, compact. */
	struct FShownAndKept
	{
		std::string Shown;
		std::string Content;
	};

	FShownAndKept ShowAndKeep(FLLMStreamParser& Parser, const std::string& Stream)
	{
		FShownAndKept Out;
		// Thinking pieces are wrapped in parentheses so that one string shows them apart from
		// text, in the order they arrived: "(Hm)Yes".
		Parser.OnThinkingDelta = [&Out](const FString& Piece) { Out.Shown += "(" + ToUtf8(Piece) + ")"; };
		SorvanixSSEReader::Replay(FString(UTF8_TO_TCHAR(Stream.c_str())), Parser, [&Out](const FString& Piece) { Out.Shown += ToUtf8(Piece); });
		const TSharedPtr<FJsonObject> Reply = Parser.BuildResponse();
		for (const TSharedPtr<FJsonValue>& Block : Reply->GetArrayField(TEXT("content")))
		{
			Out.Content += (Out.Content.empty() ? "" : ",") + Compact(Block->AsObject());
		}
		return Out;
	}

	// Calls streamed side by side (the second added before the first's done) are assembled apart, by
	// their place in the output, and each ends once, at its own done, in the order the model wrote them.
	TEST(OpenAIStreamState, OverlappingCallsEndEachAtItsOwnDone)
	{
		// Call 2's done arrives before call 1's, and call 1 gets a second done. The reply still
		// orders the calls by output index and gives each one once, with the arguments from its
		// deltas. The completed output adds no duplicates.
		const std::string Stream = DataLines({
			R"({"type":"response.output_item.added","output_index":0,"item":{"type":"message","id":"msg_1"}})",
			R"({"type":"response.output_text.delta","item_id":"msg_1","output_index":0,"delta":"Both:"})",
			R"({"type":"response.output_item.added","output_index":1,"item":{"type":"function_call","id":"fc_1","call_id":"call_1","name":"read","arguments":""}})",
			R"({"type":"response.output_item.added","output_index":2,"item":{"type":"function_call","id":"fc_2","call_id":"call_2","name":"read","arguments":""}})",
			R"({"type":"response.function_call_arguments.delta","item_id":"fc_1","output_index":1,"delta":"{\"path\":"})",
			R"({"type":"response.function_call_arguments.delta","item_id":"fc_2","output_index":2,"delta":"{\"path\":\"/Game/B\"}"})",
			R"({"type":"response.function_call_arguments.delta","item_id":"fc_1","output_index":1,"delta":"\"/Game/A\"}"})",
			R"({"type":"response.output_item.done","output_index":2,"item":{"type":"function_call","id":"fc_2","call_id":"call_2","name":"read","arguments":""}})",
			R"({"type":"response.output_item.done","output_index":1,"item":{"type":"function_call","id":"fc_1","call_id":"call_1","name":"read","arguments":""}})",
			R"({"type":"response.output_item.done","output_index":1,"item":{"type":"function_call","id":"fc_1","call_id":"call_1","name":"read","arguments":"{\"path\":\"/Game/A\"}"}})",
			R"({"type":"response.completed","response":{"output":[{"type":"message","id":"msg_1","content":[]},)"
			R"({"type":"function_call","id":"fc_1","call_id":"call_1","name":"read","arguments":"{\"path\":\"/Game/A\"}"},)"
			R"({"type":"function_call","id":"fc_2","call_id":"call_2","name":"read","arguments":"{\"path\":\"/Game/B\"}"}]}})",
		});
		FOpenAIStreamState State;
		const FShownAndKept Out = ShowAndKeep(State, Stream);
		EXPECT_EQ(Out.Content, R"({"type":"text","text":"Both:"},)"
			R"({"type":"tool_use","id":"call_1","name":"read","input":{"path":"/Game/A"}},)"
			R"({"type":"tool_use","id":"call_2","name":"read","input":{"path":"/Game/B"}})");

		// Without output indexes the argument pieces find their call by its item id.
		FOpenAIStreamState ById;
		// With no output indexes, deltas are matched to calls by item id.
		const std::string WithoutIndexes = DataLines({
			R"({"type":"response.output_item.added","item":{"type":"function_call","id":"fc_1","call_id":"call_1","name":"read"}})",
			R"({"type":"response.output_item.added","item":{"type":"function_call","id":"fc_2","call_id":"call_2","name":"read"}})",
			R"({"type":"response.function_call_arguments.delta","item_id":"fc_2","delta":"{\"path\":\"/Game/B\"}"})",
			R"({"type":"response.function_call_arguments.delta","item_id":"fc_1","delta":"{\"path\":\"/Game/A\"}"})",
			R"({"type":"response.output_item.done","item":{"type":"function_call","id":"fc_1","call_id":"call_1","name":"read"}})",
			R"({"type":"response.output_item.done","item":{"type":"function_call","id":"fc_2","call_id":"call_2","name":"read"}})",
			R"({"type":"response.completed","response":{}})",
		});
		EXPECT_EQ(ShowAndKeep(ById, WithoutIndexes).Content,
			R"({"type":"tool_use","id":"call_1","name":"read","input":{"path":"/Game/A"}},)"
			R"({"type":"tool_use","id":"call_2","name":"read","input":{"path":"/Game/B"}})");
	}

	// A piece for a block whose start never came is shown, and so it is kept: the same in both stream forms.
	TEST(StreamEnd, PiecesOfBlocksNeverStartedAreKeptAsShown)
	{
		struct FCase
		{
			const char* Name;
			bool bOpenAI;
			std::string Stream;
			const char* Shown;
			const char* Content;
		};
		const char* const Stop = "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
		// A piece whose block was never started is shown and kept. Anthropic text at index 1,
		// inside a reasoning block's place, becomes its own text block after the thinking.
		const FCase Cases[] = {
			{ "Anthropic text with no block started", false,
				std::string("event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Orphan\"}}\n\n") + Stop,
				"Orphan", R"({"type":"text","text":"Orphan"})" },
			{ "Anthropic reasoning with no block started, then a started text", false,
				std::string("event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"Hm\"}}\n\n")
					+ "event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":1,\"content_block\":{\"type\":\"text\",\"text\":\"\"}}\n\n"
					+ "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"Yes\"}}\n\n"
					+ "event: content_block_stop\ndata: {\"type\":\"content_block_stop\",\"index\":1}\n\n" + Stop,
				"(Hm)Yes", R"({"type":"thinking","thinking":"Hm"},{"type":"text","text":"Yes"})" },
			{ "Anthropic text inside a reasoning block's place", false,
				std::string("event: content_block_start\ndata: {\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"thinking\",\"thinking\":\"\"}}\n\n")
					+ "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"Hm\"}}\n\n"
					+ "event: content_block_delta\ndata: {\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"text_delta\",\"text\":\"Said\"}}\n\n" + Stop,
				"(Hm)Said", R"({"type":"thinking","thinking":"Hm"},{"type":"text","text":"Said"})" },
			{ "Responses text with no item added", true,
				DataLines({ R"({"type":"response.output_text.delta","item_id":"msg_1","delta":"Orphan"})", R"({"type":"response.completed","response":{}})" }),
				"Orphan", R"({"type":"text","text":"Orphan"})" },
			{ "Responses reasoning with no item added", true,
				DataLines({ R"({"type":"response.reasoning_summary_text.delta","item_id":"rs_1","delta":"Hm"})", R"({"type":"response.completed","response":{}})" }),
				"(Hm)", R"({"type":"thinking","thinking":"Hm"})" },
		};
		for (const FCase& Case : Cases)
		{
			SCOPED_TRACE(Case.Name);
			TSharedPtr<FLLMStreamParser> Parser = Case.bOpenAI ? TSharedPtr<FLLMStreamParser>(MakeShared<FOpenAIStreamState>())
															   : TSharedPtr<FLLMStreamParser>(MakeShared<FAnthropicStreamParser>());
			const FShownAndKept Out = ShowAndKeep(*Parser, Case.Stream);
			EXPECT_EQ(Out.Shown, Case.Shown);
			EXPECT_EQ(Out.Content, Case.Content);
		}
	}
}
