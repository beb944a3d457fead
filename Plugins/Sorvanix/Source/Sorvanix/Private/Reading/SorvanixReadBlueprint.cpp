#include "Reading/SorvanixReadBlueprint.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Shell/SorvanixModule.h"
#include "Shell/SorvanixUtils.h"

namespace
{
	/** A member that must hold a JSON string (numbers and booleans do not count). */
	bool TryGetStrictString(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key, FString& Out)
	{
		const TSharedPtr<FJsonValue> Value = Object->TryGetField(Key);
		if (!Value.IsValid() || Value->Type != EJson::String)
		{
			return false;
		}
		return Value->TryGetString(Out);
	}

	/** The one suggestion naming the candidates of an ambiguous name; none (the defaults apply) without candidates. */
	TArray<FString> MakeAmbiguitySuggestions(const TArray<FString>& Candidates)
	{
		TArray<FString> Suggestions;
		if (Candidates.Num() > 0)
		{
			Suggestions.Add(FString::Printf(TEXT("Ambiguous name \u2014 address one by path: %s"), *FString::Join(Candidates, TEXT(", "))));
		}
		return Suggestions;
	}
}

namespace SorvanixReadBlueprint
{
	bool ResolveTarget(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete, bool bWithGraph, FReadTarget& OutTarget)
	{
		OutTarget.Body = FSorvanixModule::ParseRequestBody(Request);
		if (!OutTarget.Body.IsValid())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("INVALID_JSON"), TEXT("Request body must be valid JSON"), {});
			return false;
		}
		if (!TryGetStrictString(OutTarget.Body, TEXT("blueprint"), OutTarget.BlueprintText) || OutTarget.BlueprintText.IsEmpty())
		{
			FSorvanixModule::SendError(OnComplete, 400, TEXT("MISSING_FIELD"),
				TEXT("'blueprint' field is required and must be a non-empty string"), {});
			return false;
		}
		// The engine's typed reader: a number or a boolean reads as its text, null, an array or an
		// object as no graph at all. The in-process call passes the model's value on unchanged, so
		// both paths read it here alike.
		FString GraphText;
		if (bWithGraph)
		{
			OutTarget.Body->TryGetStringField(TEXT("graph"), GraphText);
		}

		TArray<FString> BlueprintCandidates;
		OutTarget.Blueprint = SorvanixUtils::FindBlueprint(OutTarget.BlueprintText, &BlueprintCandidates);
		if (OutTarget.Blueprint == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("BLUEPRINT_NOT_FOUND"),
				FString::Printf(TEXT("Blueprint not found: %s"), *SorvanixUtils::EscapeControlCharacters(OutTarget.BlueprintText)),
				MakeAmbiguitySuggestions(BlueprintCandidates));
			return false;
		}
		if (!bWithGraph)
		{
			return true;
		}

		TArray<FString> Candidates;
		OutTarget.Graph = SorvanixUtils::FindGraph(OutTarget.Blueprint, GraphText, &Candidates);
		if (OutTarget.Graph == nullptr)
		{
			FSorvanixModule::SendError(OnComplete, 404, TEXT("GRAPH_NOT_FOUND"),
				FString::Printf(TEXT("Graph not found: %s"), *SorvanixUtils::EscapeControlCharacters(GraphText)), MakeAmbiguitySuggestions(Candidates));
			return false;
		}
		return true;
	}
}
