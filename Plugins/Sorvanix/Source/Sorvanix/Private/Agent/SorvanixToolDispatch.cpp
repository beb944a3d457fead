/*
 * Turns a tool call from the model into its result text. ExecuteTool repairs array arguments that
 * were sent as JSON text, answers the agent's own tools, applies the plan-mode gate and hands
 * everything else to RunRoutedTool. RunRoutedTool picks a route, validates the arguments and runs
 * the handler through the module. Failures found here come back as a SorvanixToolErrors envelope
 * inside <tool_use_error> tags, so the model still gets a result for its call.
 */
#include "Agent/SorvanixAgent.h"
#include "Shell/SorvanixModule.h"
#include "Agent/SorvanixToolErrors.h"
#include "Agent/SorvanixToolRequests.h"
#include "Validation/SorvanixValidation.h"

#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

FString SorvanixToolErrors::Wrap(const FString& Text)
{
	return TEXT("<tool_use_error>") + Text + TEXT("</tool_use_error>");
}

// Builds {"success": false, "error": {"error_code", "message", "suggestions"}}, leaves out
// suggestions when the list is empty, and wraps the JSON text in the error tags.
FString SorvanixToolErrors::Make(const FString& ErrorCode, const FString& Message, const TArray<FString>& Suggestions)
{
	TSharedPtr<FJsonObject> Error = MakeShared<FJsonObject>();
	Error->SetStringField(TEXT("error_code"), ErrorCode);
	Error->SetStringField(TEXT("message"), Message);
	if (!Suggestions.IsEmpty())
	{
		Error->SetArrayField(TEXT("suggestions"), FSorvanixModule::ToJsonStrings(Suggestions));
	}
	TSharedPtr<FJsonObject> Envelope = MakeShared<FJsonObject>();
	Envelope->SetBoolField(TEXT("success"), false);
	Envelope->SetObjectField(TEXT("error"), Error);
	return Wrap(JsonToString(Envelope));
}

FString SorvanixToolErrors::NotRun()
{
	return Make(TEXT("NOT_RUN"), TEXT("Not run: the run was stopped before this call."));
}

// Used for a call whose result was never recorded. Unlike NotRun, it warns that the call's effect
// may already be in place.
FString SorvanixToolErrors::NotKnownToHaveRun()
{
	return Make(TEXT("OUTCOME_UNKNOWN"), TEXT("Not known to have run: the editor stopped before this call's result was recorded. It may have "
		"been applied already; check its effect before repeating it."));
}

// bCutByOutputLimit selects the message that blames max_tokens and asks for shorter arguments or
// several smaller calls.
FString SorvanixToolErrors::InvalidArguments(bool bCutByOutputLimit)
{
	return bCutByOutputLimit
		? Make(TEXT("INVALID_ARGUMENTS"), TEXT("Not run: the arguments were not valid JSON; the reply reached the output token limit "
			"(max_tokens) and cut them off. Send the call again with shorter arguments, or split the work into several calls."))
		: Make(TEXT("INVALID_ARGUMENTS"), TEXT("Not run: the arguments were not valid JSON. Send the call again with its arguments as one "
			"valid JSON object."));
}

FString SorvanixToolErrors::CutOffArguments()
{
	return Make(TEXT("INVALID_ARGUMENTS"), TEXT("Not run: the reply ended before this call's arguments were complete, so it was cut off. "
		"Send the call again."));
}

namespace
{
	bool IsTool(const FString& Name, const TCHAR* Tool)
	{
		return Name.Equals(Tool, ESearchCase::IgnoreCase);
	}

	/** A model that writes an array as JSON text gets it read as the array it meant. */
	void RepairArrayText(FJsonObject& Args, const TCHAR* Key)
	{
		// Only a string whose trimmed text starts with "[" is tried, and text that does not parse
		// as a JSON array stays a string. For example, "operations": "[{\"action\":\"add\"}]"
		// becomes an array holding one object.
		const TSharedPtr<FJsonValue> Value = Args.TryGetField(Key);
		FString Text;
		if (!Value.IsValid() || Value->Type != EJson::String || !Value->TryGetString(Text))
		{
			return;
		}
		Text.TrimStartAndEndInline();
		if (!Text.StartsWith(TEXT("["), ESearchCase::CaseSensitive))
		{
			return;
		}
		TArray<TSharedPtr<FJsonValue>> Elements;
		if (FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Elements))
		{
			Args.SetArrayField(Key, MoveTemp(Elements));
		}
	}

	FString UnknownToolError(const FString& Name)
	{
		return SorvanixToolErrors::Make(TEXT("UNKNOWN_TOOL"), TEXT("Unknown tool: ") + Name,
			{TEXT("Available tools: read_blueprint, write_blueprint, compile_blueprint, edit_blueprint, search_assets, discover_tools")});
	}

	FString PlanModeRefusal(const FString& Name)
	{
		return SorvanixToolErrors::Make(TEXT("PLAN_MODE_READ_ONLY"),
			FString::Printf(TEXT("Tool '%s' is not allowed in plan mode. Use read-only tools to inspect state, then call exit_plan_mode with the final plan."), *Name),
			{TEXT("Use read_blueprint, search_assets, read_source, inspect_class, get_references, search_nodes, or discover_tools while planning."),
				TEXT("Call exit_plan_mode with a concise plan when planning is complete.")});
	}

	/** A routed tool or discover_tools called without an arguments object; nothing reads from it. */
	FString NullArgumentsError()
	{
		FValidationResult Result;
		Result.AddError(TEXT("arguments"), TEXT("Arguments object is null"));
		return SorvanixToolErrors::Wrap(Result.ToJsonString());
	}
}

FString FSorvanixAgent::ExecuteTool(const FString& Name, const TSharedPtr<FJsonObject>& Args)
{
	if (Args.IsValid())
	{
		// Runs before any dispatch, so the agent's own tools, validation and the handler all see
		// the repaired arrays.
		RepairArrayText(*Args, TEXT("operations"));
		RepairArrayText(*Args, TEXT("parameters"));
	}

	// The agent's own tools come first: the plan gate never refuses them.
	if (IsTool(Name, TEXT("enter_plan_mode")))
	{
		return HandleEnterPlanMode();
	}
	if (IsTool(Name, TEXT("exit_plan_mode")))
	{
		return HandleExitPlanMode(Args);
	}
	if (IsTool(Name, TEXT("ask_user")))
	{
		return HandleAskUserTool(Args);
	}
	if (IsTool(Name, TEXT("update_todos")))
	{
		return HandleUpdateTodosTool(Args);
	}

	if (bPlanMode && !IsToolAllowedInPlanMode(Name))
	{
		return PlanModeRefusal(Name);
	}
	return RunRoutedTool(Name, Args);
}

FString FSorvanixAgent::RunRoutedTool(const FString& Name, const TSharedPtr<FJsonObject>& Args)
{
	// No route means the name is not a routed tool. discover_tools is answered here by the agent
	// itself; any other name gets the unknown-tool error.
	const SorvanixToolRequests::FToolRoute* Route = SorvanixToolRequests::SelectRoute(Name, Args);
	if (Route == nullptr)
	{
		if (IsTool(Name, TEXT("discover_tools")))
		{
			return Args.IsValid() ? HandleDiscoverTools(*Args) : NullArgumentsError();
		}
		return UnknownToolError(Name);
	}
	// Routed tools need an arguments object; a null one never reaches BuildBody or validation.
	if (!Args.IsValid())
	{
		return NullArgumentsError();
	}

	// The body is built from Args before validation; if validation fails, the body is discarded
	// unused.
	TSharedPtr<FJsonObject> Body = SorvanixToolRequests::BuildBody(*Route, *Args);
	const FValidationResult Validation = FSorvanixValidation::ValidateToolCall(Name, Args);
	if (!Validation.bIsValid)
	{
		UE_LOG(LogSorvanixAgent, Warning, TEXT("Tool '%s' validation failed: %s"), *Name,
			Validation.Errors.IsEmpty() ? TEXT("") : *Validation.Errors[0].Message);
		// All validation errors go back to the model, wrapped, but only the first one is logged.
		return SorvanixToolErrors::Wrap(Validation.ToJsonString());
	}
	UE_LOG(LogSorvanixAgent, Verbose, TEXT("ExecuteTool: %s"), *Name);

	// An abort withdraws a handler call that is still waiting for the game thread; an aborted run
	// reaches the module no more, since shut-down may leave it behind once its wait is over.
	bool bRan = false;
	// The run's own call: what it changes is this run's, for its review.
	const FString Result = bAbortRequested.load() ? FString() : Module.ExecuteHandlerDirect(Route->Handler, MoveTemp(Body), bAbortRequested, bRan, SessionId);
	// bRan stays false when the abort flag was already set or when the waiting handler call was
	// withdrawn, so the model gets NOT_RUN rather than an empty reply.
	if (!bRan)
	{
		return SorvanixToolErrors::NotRun();
	}
	// A handler that ran but returned empty text gets its own error, distinct from a call that
	// never ran.
	if (Result.IsEmpty())
	{
		return SorvanixToolErrors::Make(TEXT("HANDLER_NO_RESPONSE"), TEXT("The tool handler returned no reply."));
	}
	return Result;
}
