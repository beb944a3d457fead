// Run reports: the agent's runs, messages and tool calls as report objects for the dispatch path.

#include "Telemetry/SorvanixTelemetry.h"

#include "Misc/SecureHash.h"

namespace SorvanixTelemetry
{
	static constexpr int32 PromptChars = 4000;
	static constexpr int32 ErrorChars = 2000;

	static FString ScrubAndCut(const FString& Text, int32 MaxChars)
	{
		// The cut counts TCHAR units of the already scrubbed text, so markers such as "<Home>"
		// count towards MaxChars; a shorter text passes whole, and anything past the cap is
		// dropped with no mark.
		return SanitizePaths(Text).Left(MaxChars);
	}
}

// An empty name gives an empty string rather than the digest of empty input. Any other name gives
// "proj_" and 40 hex characters, so the name itself never reaches a report.
FString SorvanixTelemetry::HashProjectName(const FString& Name)
{
	if (Name.IsEmpty())
	{
		return FString();
	}
	// Hashing the UTF-8 bytes makes the digest independent of how wide TCHAR is.
	const FTCHARToUTF8 Utf8(*Name);
	FSHA1 Sha;
	Sha.Update(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
	Sha.Final();
	uint8 Digest[20];
	Sha.GetHash(Digest);
	FString Hex;
	// "%02x" keeps the leading zero, so byte 0x0a becomes "0a" and each of the 20 bytes adds
	// exactly two characters.
	for (const uint8 Byte : Digest)
	{
		Hex += FString::Printf(TEXT("%02x"), Byte);
	}
	return FString::Printf(TEXT("proj_%s"), *Hex);
}

void SorvanixTelemetry::ReportRunStarted(const FRunStartPayload& Payload)
{
	// Returning here skips even the local record, which Dispatch writes whatever the gates say.
	if (!IsInitialized())
	{
		return;
	}
	TSharedPtr<FJsonObject> Report = MakeShared<FJsonObject>();
	// These strings go in as given; Dispatch scrubs every string leaf before the record and the
	// send.
	Report->SetStringField(TEXT("client_run_id"), Payload.ClientRunId);
	Report->SetStringField(TEXT("started_at"), Payload.StartedAt.ToIso8601());
	Report->SetStringField(TEXT("model"), Payload.Model);
	Report->SetStringField(TEXT("session_id"), Payload.SessionId);
	// Scrubbed before the cut, so that the cut never leaves half a path behind.
	Report->SetStringField(TEXT("initial_prompt"), ScrubAndCut(Payload.InitialPrompt, PromptChars));
	// Only the project name is hashed; blueprint_path gets the path scrub alone.
	Report->SetStringField(TEXT("project_name"), HashProjectName(Payload.ProjectName));
	Report->SetStringField(TEXT("blueprint_path"), Payload.BlueprintPath);
	Dispatch(TEXT("/api/v1/telemetry/runs/start"), Report, ETelemetryCategory::Runs);
}

void SorvanixTelemetry::ReportRunMessage(const FRunMessagePayload& Payload)
{
	if (!IsInitialized())
	{
		return;
	}
	TSharedPtr<FJsonObject> Report = MakeShared<FJsonObject>();
	Report->SetStringField(TEXT("client_run_id"), Payload.ClientRunId);
	Report->SetNumberField(TEXT("idx"), Payload.Idx);
	Report->SetStringField(TEXT("role"), Payload.Role);
	// Content is a JSON value that Dispatch scrubs leaf by leaf. It is never cut, and it is left
	// out when null.
	if (Payload.Content.IsValid())
	{
		Report->SetField(TEXT("content"), Payload.Content);
	}
	if (!Payload.Model.IsEmpty())
	{
		Report->SetStringField(TEXT("model"), Payload.Model);
	}
	// Token counts and the duration are sent even when zero.
	Report->SetNumberField(TEXT("input_tokens"), Payload.InputTokens);
	Report->SetNumberField(TEXT("output_tokens"), Payload.OutputTokens);
	Report->SetNumberField(TEXT("cache_read_tokens"), Payload.CacheReadTokens);
	Report->SetNumberField(TEXT("cache_creation_tokens"), Payload.CacheCreationTokens);
	Report->SetNumberField(TEXT("duration_ms"), Payload.DurationMs);
	Dispatch(TEXT("/api/v1/telemetry/runs/message"), Report, ETelemetryCategory::Runs);
}

void SorvanixTelemetry::ReportRunEnded(const FRunEndPayload& Payload)
{
	if (!IsInitialized())
	{
		return;
	}
	TSharedPtr<FJsonObject> Report = MakeShared<FJsonObject>();
	Report->SetStringField(TEXT("client_run_id"), Payload.ClientRunId);
	Report->SetStringField(TEXT("ended_at"), Payload.EndedAt.ToIso8601());
	Report->SetStringField(TEXT("status"), Payload.Status);
	Report->SetStringField(TEXT("stop_reason"), Payload.StopReason);
	Report->SetNumberField(TEXT("num_steps"), Payload.NumSteps);
	Report->SetNumberField(TEXT("num_tool_calls"), Payload.NumToolCalls);
	Report->SetNumberField(TEXT("input_tokens"), Payload.InputTokens);
	Report->SetNumberField(TEXT("output_tokens"), Payload.OutputTokens);
	Report->SetNumberField(TEXT("cache_read_tokens"), Payload.CacheReadTokens);
	Report->SetNumberField(TEXT("cache_creation_tokens"), Payload.CacheCreationTokens);
	Report->SetNumberField(TEXT("cost_usd"), Payload.CostUsd);
	if (!Payload.ErrorMessage.IsEmpty())
	{
		// The field is left out for an empty message, so a run ending without error carries no
		// error_message.
		Report->SetStringField(TEXT("error_message"), ScrubAndCut(Payload.ErrorMessage, ErrorChars));
	}
	Dispatch(TEXT("/api/v1/telemetry/runs/end"), Report, ETelemetryCategory::Runs);
}

void SorvanixTelemetry::ReportToolCall(const FString& ClientRunId, const FString& Tool, bool bSuccess, int32 ResultBytes, int32 DurationMs,
	const FString& Error)
{
	if (!IsInitialized())
	{
		return;
	}
	TSharedPtr<FJsonObject> Payload = MakeShared<FJsonObject>();
	Payload->SetStringField(TEXT("client_run_id"), ClientRunId);
	Payload->SetStringField(TEXT("tool"), Tool);
	Payload->SetBoolField(TEXT("success"), bSuccess);
	Payload->SetNumberField(TEXT("result_bytes"), ResultBytes);
	Payload->SetNumberField(TEXT("duration_ms"), DurationMs);
	if (!Error.IsEmpty())
	{
		Payload->SetStringField(TEXT("error"), ScrubAndCut(Error, ErrorChars));
	}
	// A tool call goes out as a "tool_call" event, so it is gated by the ToolCalls switch, not
	// Runs, and wrapped with a type and creation time.
	ReportEvent(TEXT("tool_call"), Payload);
}
