// One model request through the curl program. The body travels in a file; the header lines (and so
// every key) reach curl as a config read from its standard input, never on its command line; the
// reply is written to a second file and replayed through the provider's parser once curl has ended.

#include "SorvanixAgent.h"

#include "Math/UnrealMathUtility.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Internationalization/Regex.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "SorvanixSSEReader.h"

#include <atomic>

namespace SorvanixModelCall
{
	// Splits a reply body from a status code in the reply text; it is looked for only after a
	// failed transfer.
	static const TCHAR* const StatusMarker = TEXT("__SORVANIX_HTTP_CODE__");
	static const TCHAR* const MidStreamFailure = TEXT("The model provider returned a failed response mid-stream");
	// Upper bound, in seconds, on the sleep between polls of a running curl.
	static constexpr double PollSeconds = 0.05;

	/** Names that no other call, in this process or another, can be using at the same time. */
	static FString MakeCallSuffix()
	{
		// Joins the process id, a cycle count and a process-wide counter that starts at 1, for
		// example "4120_98765432_1". The atomic keeps two threads of one process from drawing the
		// same count.
		static std::atomic<uint32> Counter{ 0 };
		return FString::Printf(TEXT("%u_%llu_%u"), FPlatformProcess::GetCurrentProcessId(),
			static_cast<unsigned long long>(FPlatformTime::Cycles64()), Counter.fetch_add(1) + 1);
	}

	static const TCHAR* ServiceName(const FString& ProviderName)
	{
		// Names are matched case-insensitively, and any other provider name is reported as
		// Anthropic.
		if (ProviderName.Equals(TEXT("openai"), ESearchCase::IgnoreCase))
		{
			return TEXT("OpenAI");
		}
		if (ProviderName.Equals(TEXT("minimax"), ESearchCase::IgnoreCase))
		{
			return TEXT("MiniMax");
		}
		return TEXT("Anthropic");
	}

	/** Leading decimal integer of the trimmed text; 0 when it starts otherwise. */
	static int32 LeadingInt(const FString& Text)
	{
		const FString Trimmed = Text.TrimStartAndEnd();
		int32 Value = 0;
		for (int32 Index = 0; Index < Trimmed.Len() && FChar::IsDigit(Trimmed[Index]); ++Index)
		{
			Value = Value * 10 + (Trimmed[Index] - TEXT('0'));
			// Stops after passing 100000 so the int32 cannot overflow: "1234567" gives 123456, "
			// 404 " gives 404, and "abc" gives 0.
			if (Value > 100000)
			{
				break;
			}
		}
		return Value;
	}

	/** A header line as a quoted curl config value; false for a line that could smuggle in another. */
	static bool AppendHeaderLine(FString& ConfigText, const FString& Line)
	{
		// A CR or LF would end the quoted value and begin a new config line, so such a line is
		// refused rather than escaped.
		if (Line.Contains(TEXT("\r"), ESearchCase::CaseSensitive) || Line.Contains(TEXT("\n"), ESearchCase::CaseSensitive))
		{
			return false;
		}
		// Backslashes are doubled before quotes are escaped, because the other order would double
		// the backslash just added. a"b\c becomes a\"b\\c.
		FString Escaped = Line.Replace(TEXT("\\"), TEXT("\\\\"), ESearchCase::CaseSensitive);
		Escaped.ReplaceInline(TEXT("\""), TEXT("\\\""), ESearchCase::CaseSensitive);
		ConfigText += FString::Printf(TEXT("header = \"%s\"\n"), *Escaped);
		return true;
	}

	/** Deletes the call's files on every way out. */
	struct FCallFiles
	{
		FString RequestPath;
		FString ReplyPath;

		// Runs on every return from CallLLMOnce once Files exists. Missing files are not an error,
		// and failures are quiet.
		~FCallFiles()
		{
			IFileManager::Get().Delete(*RequestPath, false, true, true);
			IFileManager::Get().Delete(*ReplyPath, false, true, true);
		}
	};
}

FSorvanixAgent::FCurlRun FSorvanixAgent::RunCurlChild(const TArray<FString>& Args, const FString& ConfigText, const FString& ReplyPath)
{
	FCurlRun Run;
	void* OutRead = nullptr;
	void* OutWrite = nullptr;
	void* ErrRead = nullptr;
	void* ErrWrite = nullptr;
	void* InRead = nullptr;
	void* InWrite = nullptr;
	// The && stops at the first pipe that cannot be made, and curl is then never started. Only the
	// stdin pipe is one the parent writes to.
	const bool bPipes = FPlatformProcess::CreatePipe(OutRead, OutWrite, false)
		&& FPlatformProcess::CreatePipe(ErrRead, ErrWrite, false)
		&& FPlatformProcess::CreatePipe(InRead, InWrite, true);

	FProcHandle Child;
	if (bPipes)
	{
		// curl's stdout, stdin and stderr are attached to the child ends of the three pipes.
		Child = FPlatformProcess::CreateProcArgv(TEXT("curl"), Args, true, true, true, nullptr, 0, nullptr, OutWrite, InRead, ErrWrite);
	}
	// Only the child uses its ends from here on; closing ours lets it see the end of its input.
	FPlatformProcess::ClosePipe(InRead, OutWrite);
	FPlatformProcess::ClosePipe(nullptr, ErrWrite);
	// These are nulled so the closing calls at the end skip them.
	InRead = nullptr;
	OutWrite = nullptr;
	ErrWrite = nullptr;

	if (Child.IsValid())
	{
		// bStarted stays false when the pipes or the process could not be made.
		Run.bStarted = true;
		{
			FScopeLock Lock(&ProcessLock);
			// Stored under ProcessLock, which is also held when it is cleared below, so a reader
			// of CurlProcess sees either the running child or nothing.
			CurlProcess = Child;
		}

		// The config is a few hundred bytes; a pipe takes it at once unless curl died first.
		const FTCHARToUTF8 ConfigUtf8(*ConfigText);
		const uint8* Bytes = reinterpret_cast<const uint8*>(ConfigUtf8.Get());
		int32 Remaining = ConfigUtf8.Length();
		// Stops early if curl has exited or an abort is requested. Written is clamped at zero so a
		// failed write never moves the pointer backwards.
		while (Remaining > 0 && FPlatformProcess::IsProcRunning(Child) && !bAbortRequested.load())
		{
			int32 Written = 0;
			FPlatformProcess::WritePipe(InWrite, Bytes, Remaining, &Written);
			Bytes += FMath::Max(Written, 0);
			Remaining -= FMath::Max(Written, 0);
			if (Remaining > 0)
			{
				FPlatformProcess::Sleep(0.001f);
			}
		}
		// Closing the write end marks the end of the config that "--config -" reads.
		FPlatformProcess::ClosePipe(nullptr, InWrite);
		InWrite = nullptr;

		// -1 matches what FileSize gives for a reply file that does not exist yet, so the stall
		// clock runs from the start until the file first appears or grows.
		int64 LastSize = -1;
		double LastProgress = FPlatformTime::Seconds();
		// Short sleeps first so that quick replies are not held up; never longer than one poll.
		double Sleep = 0.001;
		while (FPlatformProcess::IsProcRunning(Child))
		{
			// Both pipes are drained every round so that curl does not block on a full pipe.
			Run.StdOut += FPlatformProcess::ReadPipe(OutRead);
			Run.StdErr += FPlatformProcess::ReadPipe(ErrRead);
			FPlatformProcess::Sleep(static_cast<float>(Sleep));
			// The sleep runs 1, 2, 4, 8, 16 and 32 ms, then 50 ms every round after.
			Sleep = FMath::Min(Sleep * 2.0, SorvanixModelCall::PollSeconds);
			if (bAbortRequested.load())
			{
				// Terminates curl together with its child tree and leaves the loop; WaitForProc
				// below still reaps it.
				FPlatformProcess::TerminateProc(Child, true);
				break;
			}
			const int64 Size = IFileManager::Get().FileSize(*ReplyPath);
			const double Now = FPlatformTime::Seconds();
			// Progress means the reply file's size changing. An unchanged size for
			// StallLimitSeconds ends the run as stalled.
			if (Size != LastSize)
			{
				LastSize = Size;
				LastProgress = Now;
			}
			else if (Now - LastProgress >= StallLimitSeconds)
			{
				Run.bStalled = true;
				FPlatformProcess::TerminateProc(Child, true);
				break;
			}
		}
		// After the loop, curl has exited or been terminated. The last reads pick up output
		// written at exit, such as the status printed by "-w".
		FPlatformProcess::WaitForProc(Child);
		Run.StdOut += FPlatformProcess::ReadPipe(OutRead);
		Run.StdErr += FPlatformProcess::ReadPipe(ErrRead);
		FPlatformProcess::GetProcReturnCode(Child, &Run.ExitCode);
		{
			FScopeLock Lock(&ProcessLock);
			// Cleared under the lock before the handle is closed.
			CurlProcess.Reset();
		}
		FPlatformProcess::CloseProc(Child);
	}
	FPlatformProcess::ClosePipe(OutRead, nullptr);
	FPlatformProcess::ClosePipe(ErrRead, nullptr);
	// InWrite is still open only when curl never started; the other handles are null or already
	// closed.
	FPlatformProcess::ClosePipe(nullptr, InWrite);
	return Run;
}

FAnthropicCallOutcome FSorvanixAgent::CallLLMOnce(const TArray<TSharedPtr<FJsonValue>>& Messages,
	TFunction<void(const FString&)> OnTextDelta, TFunction<void(const FString&)> OnThinking,
	TFunction<void(const FString&)> OnThinkingDelta)
{
	using namespace SorvanixModelCall;

	FLLMRequestShape Shape;
	const TSharedPtr<FJsonObject> Body = Provider->BuildRequestBody(Config, Messages, ActiveTools, SystemPrompt, Shape);
	const FString BodyText = JsonToString(Body);
	UE_LOG(LogSorvanixAgent, Verbose, TEXT("LLM request body length: %d"), BodyText.Len());

	// The thinking callbacks go onto the parser, while OnTextDelta is handed to the replay
	// instead.
	TSharedPtr<FLLMStreamParser> Parser = Provider->CreateStreamParser();
	Parser->OnThinking = OnThinking;
	Parser->OnThinkingDelta = OnThinkingDelta;

	FAnthropicCallOutcome Outcome;
	Outcome.ProviderName = Provider->GetName();

	const FString Folder = FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Sorvanix")));
	IFileManager::Get().MakeDirectory(*Folder, true);
	const FString Suffix = MakeCallSuffix();
	// Files is declared before the first early return, so the files are deleted on every path out
	// of this call.
	FCallFiles Files;
	Files.RequestPath = FPaths::Combine(Folder, FString::Printf(TEXT("request_body_%s.json"), *Suffix));
	Files.ReplyPath = FPaths::Combine(Folder, FString::Printf(TEXT("response_sse_%s.txt"), *Suffix));

	const FString Url = Provider->GetEndpointUrl(Config);
	FString ConfigText;
	// Content-Type goes first. A provider line with a line break aborts the call before the body
	// is written or curl runs.
	AppendHeaderLine(ConfigText, TEXT("Content-Type: application/json"));
	for (const FString& Line : Provider->GetExtraCurlHeaders(Config, Shape))
	{
		if (!AppendHeaderLine(ConfigText, Line))
		{
			// A line break in a value would start a header of the caller's choosing.
			UE_LOG(LogSorvanixAgent, Error, TEXT("Refused a request header whose value holds a line break"));
			Outcome.ErrorType = TEXT("invalid_header");
			Outcome.ErrorMessage = TEXT("A request header value holds a line break; check the configured keys and addresses");
			return Outcome;
		}
	}

	// A failed write is only logged, and the call still runs.
	if (!FFileHelper::SaveStringToFile(BodyText, *Files.RequestPath, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM))
	{
		UE_LOG(LogSorvanixAgent, Error, TEXT("Failed to write request body to %s"), *Files.RequestPath);
	}

	UE_LOG(LogSorvanixAgent, Log, TEXT("Running curl..."));
	// -w prints the status code on stdout for LeadingInt, "--config -" takes the header lines from
	// stdin, -o sends the reply to its file, and -sS hides progress but keeps errors on stderr.
	const TArray<FString> Args = {
		TEXT("-sS"), TEXT("--no-buffer"), TEXT("--connect-timeout"), TEXT("10"),
		TEXT("-X"), TEXT("POST"), Url,
		TEXT("--config"), TEXT("-"),
		TEXT("--data-binary"), FString::Printf(TEXT("@%s"), *Files.RequestPath),
		TEXT("-o"), Files.ReplyPath,
		TEXT("-w"), TEXT("%{http_code}"),
	};
	const FCurlRun Run = RunCurlChild(Args, ConfigText, Files.ReplyPath);
	// Read after the run, so an abort requested during it counts.
	const bool bAborted = bAbortRequested.load();

	// curl prints 000 when no HTTP reply came, which reads as 0.
	int32 Status = LeadingInt(Run.StdOut);
	UE_LOG(LogSorvanixAgent, Log, TEXT("curl done: exit=%d, http=%d, exec=%d, aborted=%d"), Run.ExitCode, Status,
		Run.bStarted ? 1 : 0, bAborted ? 1 : 0);
	if (!Run.StdErr.IsEmpty())
	{
		UE_LOG(LogSorvanixAgent, Log, TEXT("curl: %s"), *Run.StdErr.TrimStartAndEnd().Left(500));
	}

	TArray<uint8> Bytes;
	// The reply file is read whatever the status. A missing or empty file leaves ReplyText empty
	// and skips the replay.
	FFileHelper::LoadFileToArray(Bytes, *Files.ReplyPath);
	FString ReplyText;
	if (Bytes.Num() > 0)
	{
		FFileHelper::BufferToString(ReplyText, Bytes.GetData(), Bytes.Num());
	}
	UE_LOG(LogSorvanixAgent, Log, TEXT("Response: %d bytes"), Bytes.Num());
	if (Bytes.Num() > 0)
	{
		// The replay runs before the status is checked, so OnTextDelta sees the text of any reply
		// that parses as a stream.
		const int32 NumLines = SorvanixSSEReader::Replay(ReplyText, *Parser, OnTextDelta);
		UE_LOG(LogSorvanixAgent, Log, TEXT("Parsed %d SSE lines"), NumLines);
	}

	const bool bTransferOk = Run.ExitCode == 0 && Status == 200;
	if (!bTransferOk)
	{
		// For a reply ending "}__SORVANIX_HTTP_CODE__429", Status becomes 429 and the reply is cut
		// to the JSON before the marker, ready for the error parse below.
		const int32 MarkerAt = ReplyText.Find(StatusMarker, ESearchCase::CaseSensitive);
		if (MarkerAt != INDEX_NONE)
		{
			Status = LeadingInt(ReplyText.Mid(MarkerAt + FCString::Strlen(StatusMarker)).TrimEnd());
			ReplyText.LeftInline(MarkerAt);
		}
	}
	Outcome.HttpStatus = Status;

	// Tested again because Status may have come from the marker, so exit 0 with a marker status of
	// 200 also lands here.
	if (Run.ExitCode == 0 && Status == 200)
	{
		FString StreamMessage;
		FString StreamCode;
		// A 200 whose stream carried an error event. A missing code or message falls back to
		// "stream_error" or MidStreamFailure.
		if (Parser->HasStreamError(StreamMessage, StreamCode))
		{
			Outcome.ErrorType = StreamCode.IsEmpty() ? FString(TEXT("stream_error")) : StreamCode;
			Outcome.ErrorMessage = StreamMessage.IsEmpty() ? FString(MidStreamFailure) : StreamMessage;
			UE_LOG(LogSorvanixAgent, Warning, TEXT("API call returned 200 with an in-stream error (type=%s): %s"),
				*Outcome.ErrorType, *Outcome.ErrorMessage.Left(300));
			// Read like an error body, so an overflow or a too-long prompt inside the stream is acted on.
			TSharedPtr<FJsonObject> Error = MakeShared<FJsonObject>();
			Error->SetStringField(TEXT("type"), Outcome.ErrorType);
			Error->SetStringField(TEXT("message"), Outcome.ErrorMessage);
			TSharedPtr<FJsonObject> ErrorBody = MakeShared<FJsonObject>();
			ErrorBody->SetObjectField(TEXT("error"), Error);
			Provider->ParseErrorBody(ErrorBody, Outcome);
			// Cleared because the provider's error parse may store the made-up body as the
			// response.
			Outcome.Response.Reset();
			// With bInStream true, the 200 status is not passed on, and a fatal result becomes
			// retryable unless its type is insufficient_quota.
			ClassifyFailure(Outcome, Run.ExitCode, true);
			return Outcome;
		}
		Outcome.Result = EAnthropicCallResult::Success;
		// Success is set regardless of what the parser builds, so a null response still counts as
		// success, with stop_reason logged as "null".
		Outcome.Response = Parser->BuildResponse();
		FString StopReason = TEXT("null");
		if (Outcome.Response.IsValid())
		{
			Outcome.Response->TryGetStringField(TEXT("stop_reason"), StopReason);
		}
		UE_LOG(LogSorvanixAgent, Log, TEXT("API call success, response valid=%d, stop_reason=%s"), Outcome.Response.IsValid() ? 1 : 0, *StopReason);
		const TSharedPtr<FJsonObject>* Usage = nullptr;
		if (Outcome.Response.IsValid() && Outcome.Response->TryGetObjectField(TEXT("usage"), Usage) && Usage)
		{
			double Input = 0, Output = 0, CacheRead = 0, CacheWrite = 0;
			(*Usage)->TryGetNumberField(TEXT("input_tokens"), Input);
			(*Usage)->TryGetNumberField(TEXT("output_tokens"), Output);
			(*Usage)->TryGetNumberField(TEXT("cache_read_input_tokens"), CacheRead);
			(*Usage)->TryGetNumberField(TEXT("cache_creation_input_tokens"), CacheWrite);
			// Token counts are logged cut to int32; nothing else reads them here.
			UE_LOG(LogSorvanixAgent, Log, TEXT("Tokens: input=%d output=%d cache_read=%d cache_write=%d"), static_cast<int32>(Input),
				static_cast<int32>(Output), static_cast<int32>(CacheRead), static_cast<int32>(CacheWrite));
		}
		return Outcome;
	}

	// On the failure path, the first 2000 characters of the reply are logged, then the reply is
	// read as a JSON error body if it parses.
	UE_LOG(LogSorvanixAgent, Error, TEXT("LLM API returned status %d (curl exit %d): %s"), Status, Run.ExitCode, *ReplyText.Left(2000));
	TSharedPtr<FJsonObject> ErrorBody;
	TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(ReplyText);
	if (FJsonSerializer::Deserialize(Reader, ErrorBody) && ErrorBody.IsValid())
	{
		Provider->ParseErrorBody(ErrorBody, Outcome);
	}
	if (Run.bStalled)
	{
		// A stall overrides whatever the error body said, and the message names the service and
		// the limit.
		Outcome.ErrorType = TEXT("connection_error");
		Outcome.ErrorMessage = FString::Printf(TEXT("The %s API sent nothing for %g seconds"), ServiceName(Outcome.ProviderName),
			StallLimitSeconds);
	}
	// Applies only when neither the body nor the stall gave a message and curl itself failed. An
	// existing ErrorType is kept.
	if (Outcome.ErrorMessage.IsEmpty() && Run.ExitCode != 0)
	{
		Outcome.ErrorMessage = FString::Printf(TEXT("Could not connect to %s API \u2014 check your internet connection"), ServiceName(Outcome.ProviderName));
		if (Outcome.ErrorType.IsEmpty())
		{
			Outcome.ErrorType = TEXT("connection_error");
		}
	}
	ClassifyFailure(Outcome, Run.ExitCode, false);
	return Outcome;
}

void FSorvanixAgent::ClassifyFailure(FAnthropicCallOutcome& Outcome, int32 ExitCode, bool bInStream) const
{
	const bool bAborted = bAbortRequested.load();
	// An in-stream failure passes status 0 so that its 200 does not steer the classification.
	Outcome.Result = ClassifyCallOutcome(ExitCode, bInStream ? 0 : Outcome.HttpStatus, Outcome.ErrorType, Outcome.ErrorMessage, bAborted);
	if (bAborted)
	{
		// An abort keeps the classified result but always carries the message "Aborted".
		Outcome.ErrorMessage = TEXT("Aborted");
		return;
	}
	// A failure the service reports after its 200 status line is transient unless its type says otherwise.
	if (bInStream && Outcome.Result == EAnthropicCallResult::FatalError
		&& !Outcome.ErrorType.Equals(TEXT("insufficient_quota"), ESearchCase::IgnoreCase))
	{
		Outcome.Result = EAnthropicCallResult::RetryableError;
	}
	// Only an output overflow needs the numbers below; every other result is final at this point.
	if (Outcome.Result != EAnthropicCallResult::MaxTokensOverflow)
	{
		return;
	}

	// Reads "input + output > limit": "150000 + 64000 > 200000" gives InputTokens 150000 and
	// ContextLimit 200000. Without a match, both keep their earlier values.
	FRegexMatcher Matcher(FRegexPattern(TEXT("(\\d+)\\s*\\+\\s*\\d+\\s*>\\s*(\\d+)")), Outcome.ErrorMessage);
	if (Matcher.FindNext())
	{
		Outcome.InputTokens = FCString::Atoi(*Matcher.GetCaptureGroup(1));
		Outcome.ContextLimit = FCString::Atoi(*Matcher.GetCaptureGroup(2));
	}

	// The OpenAI form of an overflow: when the input alone fills the window (or no numbers came), a
	// smaller output limit cannot help; the history must be trimmed instead.
	const bool bOutputOverflowForm = Outcome.ErrorType.Equals(TEXT("invalid_request_error"), ESearchCase::IgnoreCase)
		&& Outcome.ErrorMessage.Contains(TEXT("max_tokens"), ESearchCase::IgnoreCase)
		&& Outcome.ErrorMessage.Contains(TEXT("exceed context limit"), ESearchCase::IgnoreCase);
	// Outside the output-overflow form, the overflow becomes PromptTooLong when the input alone
	// reaches the limit or a number is missing. So 210000 + 8000 > 200000 becomes PromptTooLong,
	// while 150000 + 64000 > 200000 stays MaxTokensOverflow. The output-overflow form stays
	// MaxTokensOverflow whatever the numbers.
	if (!bOutputOverflowForm
		&& (Outcome.InputTokens <= 0 || Outcome.ContextLimit <= 0 || Outcome.InputTokens >= Outcome.ContextLimit))
	{
		Outcome.Result = EAnthropicCallResult::PromptTooLong;
	}
}
