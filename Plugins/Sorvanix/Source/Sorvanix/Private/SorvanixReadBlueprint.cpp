/*
 * Looks up the blueprint, and optionally the graph, named in a JSON request body, and maps tool
 * arguments onto the blueprint read handlers. ResolveTarget answers the request itself with an
 * HTTP error whenever it returns false. On success it leaves the parsed body, the blueprint text
 * and the found objects in OutTarget. Run builds a fresh body from the arguments and picks the
 * overview, T3D export or graph description handler by "mode".
 */
#include "SorvanixReadBlueprint.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "SorvanixModule.h"
#include "SorvanixUtils.h"

namespace
{
	/** A member that must hold a JSON string (numbers and booleans do not count). */
	bool TryGetStrictString(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, FString& Out)
	{
		const TSharedPtr<FJsonValue> Value = Object->TryGetField(Key);
		// Checking the type first keeps a number or boolean field from being accepted as text.
		if (!Value.IsValid() || Value->Type != EJson::String)
		{
			return false;
		}
		return Value->TryGetString(Out);
	}

	void CopyIfPresent(const TSharedPtr<FJsonObject>& From, const TSharedPtr<FJsonObject>& To, const TCHAR* Key)
	{
		// Absent keys stay absent in the target, so handlers see a missing field rather than an
		// empty or null one.
		if (const TSharedPtr<FJsonValue> Value = From->TryGetField(Key))
		{
			To->SetField(Key, Value);
		}
	}
}

namespace SorvanixReadBlueprint
{
	bool ResolveTarget(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete, bool bWithGraph, FReadTarget& OutTarget)
	{
		// Each false return below has already sent its error through OnComplete, so the caller
		// must not answer the request again.
		OutTarget.Body = FSorvanixModule::ParseRequestBody(Request);
		if (!OutTarget.Body.IsValid())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
			return false;
		}
		// An empty string is treated the same as a missing field.
		if (!TryGetStrictString(OutTarget.Body, TEXT("blueprint"), OutTarget.BlueprintText) || OutTarget.BlueprintText.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"),
				TEXT("'blueprint' field is required and must be a non-empty string"), {});
			return false;
		}
		FString GraphText;
		if (bWithGraph)
		{
			// The graph is optional here: a missing or non-string value leaves GraphText empty,
			// and that empty text is still passed to FindGraph.
			TryGetStrictString(OutTarget.Body, TEXT("graph"), GraphText);
		}

		OutTarget.Blueprint = SorvanixUtils::FindBlueprint(OutTarget.BlueprintText);
		if (OutTarget.Blueprint == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("BLUEPRINT_NOT_FOUND"),
				FString::Printf(TEXT("Blueprint not found: %s"), *SorvanixUtils::EscapeControlCharacters(OutTarget.BlueprintText)), {});
			return false;
		}
		// Blueprint-only lookups leave OutTarget.Graph untouched.
		if (!bWithGraph)
		{
			return true;
		}

		TArray<FString> Candidates;
		OutTarget.Graph = SorvanixUtils::FindGraph(OutTarget.Blueprint, GraphText, &Candidates);
		if (OutTarget.Graph == nullptr)
		{
			TArray<FString> Suggestions;
			// When the lookup reports several matching candidates, they are listed in the
			// suggestion so the caller can retry by path.
			if (Candidates.Num() > 0)
			{
				Suggestions.Add(FString::Printf(TEXT("Ambiguous name \u2014 address one by path: %s"), *FString::Join(Candidates, TEXT(", "))));
			}
			FSorvanixModule::SendError(OnComplete, 404, TEXT("GRAPH_NOT_FOUND"), FString::Printf(TEXT("Graph not found: %s"), *SorvanixUtils::EscapeControlCharacters(GraphText)),
				Suggestions);
			return false;
		}
		return true;
	}

	FString Run(FSorvanixModule& Module, const TSharedPtr<FJsonObject>& Arguments)
	{
		// Null arguments act as an empty object, so the mode falls back to "describe".
		const TSharedPtr<FJsonObject> Args = Arguments.IsValid() ? Arguments : MakeShared<FJsonObject>();
		FString Mode = TEXT("describe");
		Args->TryGetStringField(TEXT("mode"), Mode);

		// The handlers read strings strictly, so a non-string "blueprint" still fails there as it should.
		const TSharedPtr<FJsonObject> Body = MakeShared<FJsonObject>();
		CopyIfPresent(Args, Body, TEXT("blueprint"));
		// Modes are compared case-insensitively; the overview handler receives only the blueprint
		// field.
		if (Mode.Equals(TEXT("overview"), ESearchCase::IgnoreCase))
		{
			return Module.ExecuteHandlerDirect(&FSorvanixModule::HandleBlueprintOverview, Body);
		}

		FString Graph;
		Args->TryGetStringField(TEXT("graph"), Graph);
		// "graph" is always set, as an empty string when the argument is absent.
		Body->SetStringField(TEXT("graph"), Graph);
		if (Mode.Equals(TEXT("t3d"), ESearchCase::IgnoreCase))
		{
			// The model always reads the compact text.
			Body->SetBoolField(TEXT("strip"), true);
			// Only these selection and paging keys are forwarded, with their JSON types unchanged.
			for (const TCHAR* Key : {TEXT("nodes"), TEXT("include_linked"), TEXT("offset"), TEXT("limit")})
			{
				CopyIfPresent(Args, Body, Key);
			}
			return Module.ExecuteHandlerDirect(&FSorvanixModule::HandleExportT3D, Body);
		}
		// Any other mode, "describe" included, ends here.
		return Module.ExecuteHandlerDirect(&FSorvanixModule::HandleDescribeGraph, Body);
	}
}
