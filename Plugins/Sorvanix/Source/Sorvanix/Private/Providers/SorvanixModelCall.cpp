// One model request through the curl program. The body travels in an owner-only file; the header
// lines (and so every key) reach curl as a config read from its standard input, never on its command
// line; the reply is read from curl's output as it arrives, so text streams to the caller live and
// the call ends as soon as the stream's final event has been read.

#include "Agent/SorvanixAgent.h"

#include "Math/UnrealMathUtility.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Internationalization/Regex.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "Misc/ScopeLock.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Providers/SorvanixCurlReply.h"
#include "Providers/SorvanixSSEReader.h"
#include "Scrub/SorvanixScrubSinks.h"
#include "Shell/SorvanixServiceRequest.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace SorvanixModelCall
{
	static const TCHAR* const StatusMarker = TEXT("__SORVANIX_HTTP_CODE__");
	static const TCHAR* const MidStreamFailure = TEXT("The model provider returned a failed response mid-stream");
	/** Once the final event is read curl normally ends at once; one that keeps the connection open is ended after this. */
	static constexpr double FinishGraceSeconds = 0.2;
	/** How much of a failed call's reply its error line logs. */
	static constexpr int32 LoggedReplyChars = 2000;
	/**
	 * The longest reply read as a service's error body. The services' error replies are a few hundred
	 * bytes; a longer reply (an answer cut off, a page) is no error body, and only its head is read.
	 */
	static constexpr int32 MaxErrorBodyBytes = 64 * 1024;
	/** What is decoded of a longer reply: its logged head and room for a key that runs over the cut. */
	static constexpr int32 DecodedHeadBytes = 16 * 1024;

	/** Names that no other call, in this process or another, can be using at the same time. */
	static FString MakeCallSuffix()
	{
		static std::atomic<uint32> Counter{ 0 };
		return FString::Printf(TEXT("%u_%llu_%u"), FPlatformProcess::GetCurrentProcessId(),
			static_cast<unsigned long long>(FPlatformTime::Cycles64()), Counter.fetch_add(1) + 1);
	}

	/** Count bytes from Data as text. */
	static FString DecodeBytes(const uint8* Data, int32 Count)
	{
		FString Text;
		if (Count > 0)
		{
			FFileHelper::BufferToString(Text, Data, Count);
		}
		return Text;
	}

	/** Body as a JSON object when its first NumBytes are short enough to be an error body and read as one. */
	static TSharedPtr<FJsonObject> ReadErrorJson(const TArray<uint8>& Body, int32 NumBytes)
	{
		TSharedPtr<FJsonObject> Object;
		if (NumBytes == 0 || NumBytes > MaxErrorBodyBytes
			|| !FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(DecodeBytes(Body.GetData(), NumBytes)), Object))
		{
			return nullptr;
		}
		return Object;
	}

	/** The service as failure texts name it. */
	static const TCHAR* ServiceName(const FString& ProviderName)
	{
		if (ProviderName.Equals(TEXT("codex"), ESearchCase::IgnoreCase))
		{
			return TEXT("Codex proxy");
		}
		if (ProviderName.Equals(TEXT("openai"), ESearchCase::IgnoreCase))
		{
			return TEXT("OpenAI API");
		}
		if (ProviderName.Equals(TEXT("minimax"), ESearchCase::IgnoreCase))
		{
			return TEXT("MiniMax API");
		}
		return TEXT("Anthropic API");
	}

	static FString ConnectionFailureText(const FString& ProviderName)
	{
		if (ProviderName.Equals(TEXT("codex"), ESearchCase::IgnoreCase))
		{
			// The proxy runs on this machine: no internet connection is involved in reaching it.
			return TEXT("Could not connect to the Codex proxy \u2014 check that it is running");
		}
		return FString::Printf(TEXT("Could not connect to %s \u2014 check your internet connection"), ServiceName(ProviderName));
	}

	static FString UnexpectedReplyText(int32 HttpStatus, const FString& ContentType)
	{
		return FString::Printf(TEXT("HTTP %d from the model service: unexpected reply (%s)"), HttpStatus,
			ContentType.IsEmpty() ? TEXT("no content type") : *ContentType);
	}

	/**
	 * A reply that is one JSON document, not an event stream: by its media type, or, without one that
	 * says so, by a body that held no event and reads as an error body's JSON object.
	 */
	static bool IsJsonReply(const FString& ContentType, const FSSEEventReader& Events, const TArray<uint8>& Body)
	{
		if (ContentType.Equals(TEXT("application/json"), ESearchCase::IgnoreCase) || ContentType.EndsWith(TEXT("+json"), ESearchCase::IgnoreCase))
		{
			return true;
		}
		return Events.NumEvents() == 0 && ReadErrorJson(Body, Body.Num()).IsValid();
	}

	/**
	 * What a reply at status 200 is when it is no event stream and no JSON document ("an HTML page"), as
	 * the user is told; empty when it is, or may be, an event stream. A reply that held events is one,
	 * whatever its head says; one without a content type is judged by its first character.
	 */
	static FString NonStreamKind(const FString& ContentType, const FSSEEventReader& Events, const TArray<uint8>& Body)
	{
		if (Events.NumEvents() > 0 || ContentType.Equals(TEXT("text/event-stream"), ESearchCase::IgnoreCase))
		{
			return FString();
		}
		if (ContentType.IsEmpty())
		{
			int32 First = 0;
			while (First < Body.Num() && FChar::IsWhitespace(static_cast<TCHAR>(Body[First])))
			{
				++First;
			}
			return First < Body.Num() && Body[First] == '<' ? FString(TEXT("an HTML page")) : FString();
		}
		if (ContentType.Equals(TEXT("text/html"), ESearchCase::IgnoreCase) || ContentType.Equals(TEXT("application/xhtml+xml"), ESearchCase::IgnoreCase))
		{
			return TEXT("an HTML page");
		}
		if (ContentType.Equals(TEXT("text/plain"), ESearchCase::IgnoreCase))
		{
			return TEXT("plain text");
		}
		if (ContentType.EndsWith(TEXT("/xml"), ESearchCase::IgnoreCase))
		{
			return TEXT("an XML document");
		}
		return FString::Printf(TEXT("a reply of type %s"), *ContentType);
	}

	/**
	 * The status whose class an error type names, for an error that came with status 200: the
	 * services' words for a passing fault ask for a retry; every other error is final.
	 */
	static int32 StatusNamedBy(const FString& ErrorType)
	{
		struct FRow
		{
			const TCHAR* Type;
			int32 Status;
		};
		static const FRow Rows[] = {
			{ TEXT("overloaded_error"), 529 },
			{ TEXT("rate_limit_error"), 429 },
			{ TEXT("rate_limit_exceeded"), 429 },
			{ TEXT("api_error"), 500 },
			{ TEXT("server_error"), 500 },
			{ TEXT("timeout_error"), 408 },
		};
		for (const FRow& Row : Rows)
		{
			if (ErrorType.Equals(Row.Type, ESearchCase::IgnoreCase))
			{
				return Row.Status;
			}
		}
		return 200;
	}

	/** Leading decimal integer of the trimmed text; 0 when it starts otherwise. */
	static int32 LeadingInt(const FString& Text)
	{
		const FString Trimmed = Text.TrimStartAndEnd();
		int32 Value = 0;
		for (int32 Index = 0; Index < Trimmed.Len() && FChar::IsDigit(Trimmed[Index]); ++Index)
		{
			Value = Value * 10 + (Trimmed[Index] - TEXT('0'));
			if (Value > 100000)
			{
				break;
			}
		}
		return Value;
	}

	/**
	 * Where the status marker stands in the reply, with the status that follows it. Curl writes it
	 * after the body, so it is looked for in the reply's last MaxErrorBodyBytes: a long reply costs
	 * no search through it.
	 */
	static int32 FindStatusMarker(const TArray<uint8>& Body, int32& OutStatus)
	{
		const FTCHARToUTF8 Marker(StatusMarker);
		const int32 MarkerBytes = Marker.Length();
		const uint8* Bytes = Body.GetData();
		for (int32 At = FMath::Max(0, Body.Num() - MaxErrorBodyBytes); At + MarkerBytes <= Body.Num(); ++At)
		{
			if (std::memcmp(Bytes + At, Marker.Get(), MarkerBytes) == 0)
			{
				OutStatus = LeadingInt(DecodeBytes(Bytes + At + MarkerBytes, Body.Num() - At - MarkerBytes).TrimEnd());
				return At;
			}
		}
		return INDEX_NONE;
	}

	/** A header line as a quoted curl config value; false for a line that could smuggle in another. */
	static bool AppendHeaderLine(FString& ConfigText, const FString& Line)
	{
		if (Line.Contains(TEXT("\r"), ESearchCase::CaseSensitive) || Line.Contains(TEXT("\n"), ESearchCase::CaseSensitive))
		{
			return false;
		}
		FString Escaped = Line.Replace(TEXT("\\"), TEXT("\\\\"), ESearchCase::CaseSensitive);
		Escaped.ReplaceInline(TEXT("\""), TEXT("\\\""), ESearchCase::CaseSensitive);
		ConfigText += FString::Printf(TEXT("header = \"%s\"\n"), *Escaped);
		return true;
	}

	/** Only web addresses go to curl: anything else could be read as one of its options or protocols. */
	static bool IsWebUrl(const FString& Url)
	{
		return Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase) || Url.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase);
	}

	/**
	 * The request body as a file only the user can read (it may quote anything of the project),
	 * written through real folders of the project only; false with the reason when it is not there
	 * whole.
	 */
	static bool WriteRequestFile(const FString& Path, const FString& Text, SorvanixSecretScrub::FScrubMark ScrubbedAt, FString& OutReason)
	{
		SafeFile::FWriteOptions Options;
		Options.Root = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
		Options.Mode = 0600;
		FSafeFileStatus Status;
		if (SafeFile::MakeDirectories(FPaths::GetPath(Path), Options.Root, 0755, nullptr, &Status)
			&& SorvanixScrubSinks::WriteFile(Path, Text, Options, &Status, ScrubbedAt))
		{
			return true;
		}
		OutReason = Status.Describe();
		return false;
	}

	/** Deletes the call's request file on every way out. */
	struct FRequestFile
	{
		FString Path;

		~FRequestFile()
		{
			if (!Path.IsEmpty())
			{
				SafeFile::DeleteFile(Path, nullptr, FPaths::ConvertRelativePathToFull(FPaths::ProjectDir()), true);
			}
		}
	};

	struct FCurlPipes
	{
		void* OutRead = nullptr;
		void* OutWrite = nullptr;
		void* ErrRead = nullptr;
		void* ErrWrite = nullptr;
		void* InRead = nullptr;
		void* InWrite = nullptr;

		bool Create()
		{
			return FPlatformProcess::CreatePipe(OutRead, OutWrite, false) && FPlatformProcess::CreatePipe(ErrRead, ErrWrite, false)
				&& FPlatformProcess::CreatePipe(InRead, InWrite, true);
		}

		/** Only the child uses these ends once it runs; closing ours lets it see the end of its input. */
		void CloseChildEnds()
		{
			FPlatformProcess::ClosePipe(InRead, OutWrite);
			FPlatformProcess::ClosePipe(nullptr, ErrWrite);
			InRead = OutWrite = ErrWrite = nullptr;
		}

		void CloseInput()
		{
			FPlatformProcess::ClosePipe(nullptr, InWrite);
			InWrite = nullptr;
		}

		~FCurlPipes()
		{
			CloseChildEnds();
			CloseInput();
			FPlatformProcess::ClosePipe(OutRead, nullptr);
			FPlatformProcess::ClosePipe(ErrRead, nullptr);
		}
	};

	/** Moves what the child wrote into the reply and its error text; true when anything came. */
	static bool DrainChild(const FCurlPipes& Pipes, FCurlReplyReader& Reply, FString& StdErr)
	{
		TArray<uint8> Bytes;
		bool bAny = false;
		if (FPlatformProcess::ReadPipeToArray(Pipes.OutRead, Bytes))
		{
			Reply.Feed(Bytes.GetData(), Bytes.Num());
			bAny = true;
		}
		const FString Err = FPlatformProcess::ReadPipe(Pipes.ErrRead);
		StdErr += Err;
		return bAny || !Err.IsEmpty();
	}

	static TArray<FString> CurlArguments(const FString& Url, const FString& RequestPath)
	{
		// --include puts the reply head first on standard output: the status and "retry-after" are
		// known as soon as it arrives, also when the call ends curl after the final event. The URL
		// goes with --url, so one beginning with "-" can never be read as an option. --compressed
		// has curl decode a compressed body, which a service or proxy may send even unasked.
		return {
			TEXT("-sS"), TEXT("--no-buffer"), TEXT("--include"), TEXT("--suppress-connect-headers"), TEXT("--compressed"),
			TEXT("--connect-timeout"), TEXT("10"), TEXT("-X"), TEXT("POST"), TEXT("--url"), Url,
			TEXT("--config"), TEXT("-"),
			TEXT("--data-binary"), FString::Printf(TEXT("@%s"), *RequestPath),
		};
	}
}

FString FSorvanixAgent::GetRequestFolder()
{
	return FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Sorvanix")));
}

int32 FSorvanixAgent::RemoveOrphanedRequestFiles(const FString& Folder, const FString& Root)
{
	// Listed only when reached from Root through real folders: a link in the folder's place leads out.
	TArray<FSafeFolderEntry> Entries;
	if (!SafeFile::ListFolder(Folder, Entries, nullptr, Root))
	{
		return 0;
	}
	const uint32 OwnId = FPlatformProcess::GetCurrentProcessId();
	int32 Deleted = 0;
	for (const FSafeFolderEntry& Entry : Entries)
	{
		// "request_body_<process id>_<clock>_<counter>.json"; a link of that name is no call's file and stays.
		const FString& Name = Entry.Name;
		if (!Entry.bIsRegularFile || !Name.StartsWith(TEXT("request_body_"), ESearchCase::CaseSensitive)
			|| !Name.EndsWith(TEXT(".json"), ESearchCase::CaseSensitive))
		{
			continue;
		}
		const FString Rest = Name.Mid(FCString::Strlen(TEXT("request_body_")));
		const int32 Owner = FCString::Atoi(*Rest);
		const bool bOwnerRuns = Owner > 0 && static_cast<uint32>(Owner) != OwnId && (::kill(Owner, 0) == 0 || errno == EPERM);
		if (!bOwnerRuns && SafeFile::DeleteFile(Folder / Name, nullptr, Root, true))
		{
			++Deleted;
		}
	}
	return Deleted;
}

double FSorvanixAgent::GetRequestTimeLimitSeconds(int32 MaxTokens)
{
	return 300.0 + FMath::Max(0, MaxTokens - 15000) / 50.0;
}

double FSorvanixAgent::RequestTimeLimit() const
{
	return RequestTimeLimitOverrideSeconds >= 0.0 ? RequestTimeLimitOverrideSeconds : GetRequestTimeLimitSeconds(Config.MaxTokens);
}

TArray<FString> FSorvanixAgent::RunKeys() const
{
	return Config.ServiceKeys();
}

FString FSorvanixAgent::ScrubKeys(const FString& Text) const
{
	return SorvanixScrubSinks::Text(Text, RunKeys());
}

FString FSorvanixAgent::ScrubKeysHead(const FString& Text, int32 MaxChars) const
{
	return SorvanixScrubSinks::Head(Text, MaxChars, RunKeys());
}

TSharedPtr<FJsonValue> FSorvanixAgent::ScrubKeys(const TSharedPtr<FJsonValue>& Value) const
{
	return SorvanixScrubSinks::Json(Value, RunKeys());
}

bool FSorvanixAgent::PrepareCall(const TArray<TSharedPtr<FJsonValue>>& Messages, FPreparedCall& OutCall, FAnthropicCallOutcome& Outcome)
{
	using namespace SorvanixModelCall;

	FLLMRequestShape Shape;
	FSorvanixServiceRequest::FParts Parts;
	Parts.Verb = TEXT("POST");
	Parts.Url = Provider->GetEndpointUrl(Config);
	Parts.Auth = Provider->GetAuthHeader(Config);
	Parts.Headers.Add({TEXT("Content-Type"), TEXT("application/json")});
	// Built first: the shape it reports decides some headers.
	Parts.Body = Provider->BuildRequestBody(Config, Messages, ActiveTools, SystemPrompt, Shape);
	Parts.Headers.Append(Provider->GetExtraHeaders(Config, Shape));
	Parts.Keys = RunKeys();
	// Whatever the conversation holds (a tool's result, a pasted message, a context file), no
	// configured key leaves in it; the model sees "[redacted]" in its place.
	const FSorvanixServiceRequest Request = FSorvanixServiceRequest::Create(MoveTemp(Parts));
	const FString& BodyText = Request.BodyText();
	UE_LOG(LogSorvanixAgent, Verbose, TEXT("LLM request body length: %d"), BodyText.Len());

	OutCall.Url = Request.GetUrl();
	if (!IsWebUrl(OutCall.Url))
	{
		Outcome.ErrorType = TEXT("invalid_url");
		Outcome.ErrorMessage = FString::Printf(TEXT("The address of the %s must begin with http:// or https://, not '%s'; check the configured base URL"),
			ServiceName(Outcome.ProviderName), *ScrubKeys(OutCall.Url));
		UE_LOG(LogSorvanixAgent, Error, TEXT("%s"), *Outcome.ErrorMessage);
		return false;
	}
	for (const FSorvanixServiceRequest::FHeader& Header : Request.GetHeaders())
	{
		if (!AppendHeaderLine(OutCall.ConfigText, Header.Name + TEXT(": ") + Header.Value))
		{
			// A line break in a value would start a header of the caller's choosing.
			UE_LOG(LogSorvanixAgent, Error, TEXT("Refused a request header whose value holds a line break"));
			Outcome.ErrorType = TEXT("invalid_header");
			Outcome.ErrorMessage = TEXT("A request header value holds a line break; check the configured keys and addresses");
			return false;
		}
	}

	OutCall.RequestPath = FPaths::Combine(GetRequestFolder(), FString::Printf(TEXT("request_body_%s.json"), *MakeCallSuffix()));
	FString Reason;
	if (!WriteRequestFile(OutCall.RequestPath, BodyText, Request.BodyScrubbedAt(), Reason))
	{
		// No request goes out without its body: curl would send an empty one.
		UE_LOG(LogSorvanixAgent, Error, TEXT("Failed to write request body to %s: %s"), *OutCall.RequestPath, *Reason);
		Outcome.ErrorType = RequestFileErrorType;
		Outcome.ErrorMessage = FString::Printf(TEXT("Could not write the model request to %s: %s"), *OutCall.RequestPath, *Reason);
		// Nothing of this call is there to delete.
		OutCall.RequestPath.Empty();
		return false;
	}
	return true;
}

FSorvanixAgent::FCurlRun FSorvanixAgent::RunCurlChild(const FPreparedCall& Call, FCurlReplyReader& Reply, const FLLMStreamParser& Parser)
{
	using namespace SorvanixModelCall;

	FCurlRun Run;
	FCurlPipes Pipes;
	FProcHandle Child;
	if (Pipes.Create())
	{
		Child = FPlatformProcess::CreateProcArgv(TEXT("curl"), CurlArguments(Call.Url, Call.RequestPath), true, true, true, nullptr, 0,
			nullptr, Pipes.OutWrite, Pipes.InRead, Pipes.ErrWrite);
	}
	Pipes.CloseChildEnds();
	if (!Child.IsValid())
	{
		return Run;
	}
	Run.bStarted = true;
	{
		// Stored before the flag is read, so an abort either sees the child or is seen here.
		FScopeLock Lock(&ProcessLock);
		CurlProcess = Child;
	}
	if (bAbortRequested.load())
	{
		FPlatformProcess::TerminateProc(Child, true);
	}
	// The config is a few hundred bytes: the pipe takes it at once (or fails if curl died first).
	const FTCHARToUTF8 ConfigUtf8(*Call.ConfigText);
	FPlatformProcess::WritePipe(Pipes.InWrite, reinterpret_cast<const uint8*>(ConfigUtf8.Get()), ConfigUtf8.Length());
	Pipes.CloseInput();

	const double Start = FPlatformTime::Seconds();
	const double TimeLimit = RequestTimeLimit();
	double LastProgress = Start;
	double FinishedAt = -1.0;
	for (;;)
	{
		const double Now = FPlatformTime::Seconds();
		if (DrainChild(Pipes, Reply, Run.StdErr))
		{
			LastProgress = Now;
		}
		if (!FPlatformProcess::IsProcRunning(Child) || bAbortRequested.load())
		{
			break;
		}
		FinishedAt = (FinishedAt < 0.0 && Parser.IsStreamFinished()) ? Now : FinishedAt;
		Run.bStalled = Now - LastProgress >= StallLimitSeconds;
		Run.bTimedOut = Now - Start >= TimeLimit;
		if (Run.bStalled || Run.bTimedOut || (FinishedAt >= 0.0 && Now - FinishedAt >= FinishGraceSeconds))
		{
			break;
		}
		double Wait = FMath::Min(StallLimitSeconds - (Now - LastProgress), TimeLimit - (Now - Start));
		Wait = FinishedAt >= 0.0 ? FMath::Min(Wait, FinishGraceSeconds - (Now - FinishedAt)) : Wait;
		FPlatformProcess::WaitForProcOrPipes(Child, { Pipes.OutRead, Pipes.ErrRead }, static_cast<float>(Wait));
	}

	FPlatformProcess::TerminateProc(Child, true);
	FPlatformProcess::WaitForProc(Child);
	DrainChild(Pipes, Reply, Run.StdErr);
	FPlatformProcess::GetProcReturnCode(Child, &Run.ExitCode);
	{
		FScopeLock Lock(&ProcessLock);
		CurlProcess.Reset();
	}
	FPlatformProcess::CloseProc(Child);
	Run.HttpStatus = Reply.GetStatus();
	Run.RetryAfterSeconds = Reply.GetRetryAfterSeconds();
	Run.ContentType = Reply.GetContentType();
	return Run;
}

FAnthropicCallOutcome FSorvanixAgent::CallLLMOnce(const TArray<TSharedPtr<FJsonValue>>& Messages,
	TFunction<void(const FString&)> OnTextDelta, TFunction<void(const FString&)> OnThinking,
	TFunction<void(const FString&)> OnThinkingDelta, TFunction<void()> OnTextEnd)
{
	FAnthropicCallOutcome Outcome;
	Outcome.ProviderName = Provider->GetServiceName(Config);
	FPreparedCall Call;
	SorvanixModelCall::FRequestFile RequestFile;
	const bool bPrepared = PrepareCall(Messages, Call, Outcome);
	RequestFile.Path = Call.RequestPath;
	if (!bPrepared)
	{
		return Outcome;
	}

	TSharedPtr<FLLMStreamParser> Parser = Provider->CreateStreamParser();
	Parser->OnThinking = OnThinking;
	Parser->OnThinkingDelta = OnThinkingDelta;
	Parser->OnTextEnd = OnTextEnd;
	Parser->ScrubSecrets = [this](const FString& Text, int32 MaxChars) { return ScrubKeysHead(Text, MaxChars); };
	FSSEEventReader Events(*Parser, OnTextDelta);
	FCurlReplyReader Reply(Events);

	UE_LOG(LogSorvanixAgent, Log, TEXT("Running curl..."));
	const FCurlRun Run = RunCurlChild(Call, Reply, *Parser);
	UE_LOG(LogSorvanixAgent, Log, TEXT("curl done: exit=%d, http=%d, exec=%d, aborted=%d"), Run.ExitCode, Run.HttpStatus,
		Run.bStarted ? 1 : 0, bAbortRequested.load() ? 1 : 0);
	if (!Run.StdErr.IsEmpty())
	{
		UE_LOG(LogSorvanixAgent, Log, TEXT("curl: %s"), *ScrubKeysHead(Run.StdErr.TrimStartAndEnd(), 500));
	}
	const TArray<uint8>& Body = Reply.GetBody();
	UE_LOG(LogSorvanixAgent, Log, TEXT("Response: %d bytes"), Body.Num());
	if (bAbortRequested.load() && !Parser->IsStreamFinished())
	{
		// Stopped by the user: the reply is read no further, nor scrubbed, nor logged; what streamed
		// until now is the run's to keep.
		UE_LOG(LogSorvanixAgent, Log, TEXT("The model call was stopped after %d bytes of its reply"), Body.Num());
		Outcome.HttpStatus = Run.HttpStatus;
		ClassifyFailure(Outcome, Run.ExitCode, false);
		return Outcome;
	}
	if (Body.Num() > 0)
	{
		Events.Finish();
		UE_LOG(LogSorvanixAgent, Log, TEXT("Parsed %d SSE lines"), Events.NumLines());
	}

	Outcome.HttpStatus = Run.HttpStatus;
	Outcome.RetryAfterSeconds = Run.RetryAfterSeconds;
	// A stream whose final event was read is complete, whoever ended curl afterwards. A JSON reply is
	// no stream: it is read for the error it names, whatever its status; any other document (a network
	// sign-in page) is said for what it is.
	const bool bJsonReply = SorvanixModelCall::IsJsonReply(Run.ContentType, Events, Body);
	const FString NonStreamKind = Run.HttpStatus == 200 && !bJsonReply ? SorvanixModelCall::NonStreamKind(Run.ContentType, Events, Body) : FString();
	if (Run.HttpStatus == 200 && (Run.ExitCode == 0 || Parser->IsStreamFinished()) && !bJsonReply && NonStreamKind.IsEmpty())
	{
		FinishSuccess(*Parser, Outcome);
		return Outcome;
	}
	FinishFailure(Run, Body, NonStreamKind, Outcome);
	return Outcome;
}

void FSorvanixAgent::FinishSuccess(FLLMStreamParser& Parser, FAnthropicCallOutcome& Outcome) const
{
	FString StreamMessage;
	FString StreamCode;
	if (Parser.HasStreamError(StreamMessage, StreamCode))
	{
		Outcome.ErrorType = StreamCode.IsEmpty() ? FString(TEXT("stream_error")) : ScrubKeys(StreamCode);
		Outcome.ErrorMessage = StreamMessage.IsEmpty() ? FString(SorvanixModelCall::MidStreamFailure) : ScrubKeys(StreamMessage);
		UE_LOG(LogSorvanixAgent, Warning, TEXT("API call returned 200 with an in-stream error (type=%s): %s"), *Outcome.ErrorType,
			*Outcome.ErrorMessage.Left(300));
		// Read like an error body, so an overflow or a too-long prompt inside the stream is acted on.
		TSharedPtr<FJsonObject> Error = MakeShared<FJsonObject>();
		Error->SetStringField(TEXT("type"), Outcome.ErrorType);
		Error->SetStringField(TEXT("message"), Outcome.ErrorMessage);
		TSharedPtr<FJsonObject> ErrorBody = MakeShared<FJsonObject>();
		ErrorBody->SetObjectField(TEXT("error"), Error);
		Provider->ParseErrorBody(ErrorBody, Outcome);
		Outcome.Response.Reset();
		ClassifyFailure(Outcome, 0, true);
		return;
	}
	Outcome.Result = EAnthropicCallResult::Success;
	Outcome.Response = Parser.BuildResponse();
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
		UE_LOG(LogSorvanixAgent, Log, TEXT("Tokens: input=%d output=%d cache_read=%d cache_write=%d"), static_cast<int32>(Input),
			static_cast<int32>(Output), static_cast<int32>(CacheRead), static_cast<int32>(CacheWrite));
	}
}

TSharedPtr<FJsonObject> FSorvanixAgent::ReadFailedReply(const FCurlRun& Run, const TArray<uint8>& Body, FAnthropicCallOutcome& Outcome) const
{
	using namespace SorvanixModelCall;

	int32 BodyBytes = Body.Num();
	int32 MarkedStatus = 0;
	const int32 MarkerAt = FindStatusMarker(Body, MarkedStatus);
	if (MarkerAt != INDEX_NONE)
	{
		Outcome.HttpStatus = MarkedStatus;
		BodyBytes = MarkerAt;
	}
	// Whatever the service echoes back (a key repeated in a 401, as "\u" escapes or plain) keeps no
	// key: an error body is scrubbed after its strings are decoded, and only then logged and read.
	// Any other reply (a stream cut off, a page) is only logged: its head alone is decoded and
	// scrubbed, so that a long reply costs no more than the lines it leaves in the log.
	TSharedPtr<FJsonObject> ErrorBody = ReadErrorJson(Body, BodyBytes);
	FString Logged;
	if (ErrorBody.IsValid())
	{
		ErrorBody = ScrubKeys(MakeShared<FJsonValueObject>(ErrorBody))->AsObject();
		Logged = JsonToString(ErrorBody).Left(LoggedReplyChars);
	}
	else
	{
		Logged = ScrubKeysHead(DecodeBytes(Body.GetData(), FMath::Min(BodyBytes, DecodedHeadBytes)), LoggedReplyChars);
	}
	UE_LOG(LogSorvanixAgent, Error, TEXT("LLM API returned status %d (curl exit %d): %s"), Outcome.HttpStatus, Run.ExitCode, *Logged);
	return ErrorBody;
}

void FSorvanixAgent::FinishFailure(const FCurlRun& Run, const TArray<uint8>& Body, const FString& NonStreamKind, FAnthropicCallOutcome& Outcome) const
{
	using namespace SorvanixModelCall;

	if (const TSharedPtr<FJsonObject> ErrorBody = ReadFailedReply(Run, Body, Outcome))
	{
		Provider->ParseErrorBody(ErrorBody, Outcome);
	}
	if (!NonStreamKind.IsEmpty())
	{
		// Asking again gets the same page: the way to the service is what needs the user.
		Outcome.ErrorType = SorvanixCallErrors::NotEventStream;
		Outcome.ErrorMessage = FString::Printf(TEXT("HTTP 200 from the model service: the service answered with %s, not an event stream"), *NonStreamKind);
		ClassifyFailure(Outcome, 0, false);
		return;
	}
	if (Run.bStalled || Run.bTimedOut)
	{
		Outcome.ErrorType = TEXT("connection_error");
		Outcome.ErrorMessage = Run.bStalled
			? FString::Printf(TEXT("The %s sent nothing for %g seconds"), ServiceName(Outcome.ProviderName), StallLimitSeconds)
			: FString::Printf(TEXT("The %s did not finish its reply within %g seconds"), ServiceName(Outcome.ProviderName), RequestTimeLimit());
	}
	// Status 200 with the whole reply read and no stream in it: an error body, or a reply of no known form.
	const bool bWholeReplyAt200 = Outcome.HttpStatus == 200 && Run.ExitCode == 0;
	if (Outcome.ErrorMessage.IsEmpty() && Outcome.HttpStatus > 0 && (Outcome.HttpStatus != 200 || bWholeReplyAt200))
	{
		// An HTML error page, a redirect or an empty body: named by what is known of it.
		Outcome.ErrorMessage = UnexpectedReplyText(Outcome.HttpStatus, Run.ContentType);
		if (Outcome.ErrorType.IsEmpty())
		{
			Outcome.ErrorType = FString::Printf(TEXT("http_%d"), Outcome.HttpStatus);
		}
	}
	if (Outcome.ErrorMessage.IsEmpty() && Run.ExitCode != 0 && Outcome.HttpStatus == 200)
	{
		// The service was reached and answered: only its reply broke off.
		Outcome.ErrorType = SorvanixCallErrors::StreamCut;
		Outcome.ErrorMessage = FString::Printf(TEXT("The %s answered, but cut its reply off before it was complete"), ServiceName(Outcome.ProviderName));
	}
	if (Outcome.ErrorMessage.IsEmpty() && Run.ExitCode != 0)
	{
		Outcome.ErrorMessage = ConnectionFailureText(Outcome.ProviderName);
		if (Outcome.ErrorType.IsEmpty())
		{
			Outcome.ErrorType = TEXT("connection_error");
		}
	}
	if (bWholeReplyAt200)
	{
		// Classed by what the error says, as if it had come with the status its type stands for.
		FAnthropicCallOutcome Named = Outcome;
		Named.HttpStatus = StatusNamedBy(Outcome.ErrorType);
		ClassifyFailure(Named, Run.ExitCode, false);
		Named.HttpStatus = Outcome.HttpStatus;
		Outcome = MoveTemp(Named);
		return;
	}
	ClassifyFailure(Outcome, Run.ExitCode, false);
}

void FSorvanixAgent::ClassifyFailure(FAnthropicCallOutcome& Outcome, int32 ExitCode, bool bInStream) const
{
	const bool bAborted = bAbortRequested.load();
	Outcome.Result = ClassifyCallOutcome(ExitCode, bInStream ? 0 : Outcome.HttpStatus, Outcome.ErrorType, Outcome.ErrorMessage, bAborted);
	if (bAborted)
	{
		Outcome.ErrorMessage = TEXT("Aborted");
		return;
	}
	// A failure the service reports after its 200 status line is transient unless its type says otherwise.
	if (bInStream && Outcome.Result == EAnthropicCallResult::FatalError
		&& !Outcome.ErrorType.Equals(TEXT("insufficient_quota"), ESearchCase::IgnoreCase))
	{
		Outcome.Result = EAnthropicCallResult::RetryableError;
	}
	if (Outcome.Result != EAnthropicCallResult::MaxTokensOverflow)
	{
		return;
	}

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
	if (!bOutputOverflowForm
		&& (Outcome.InputTokens <= 0 || Outcome.ContextLimit <= 0 || Outcome.InputTokens >= Outcome.ContextLimit))
	{
		Outcome.Result = EAnthropicCallResult::PromptTooLong;
	}
}
