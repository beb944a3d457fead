#pragma once

#include "CoreMinimal.h"

class FJsonObject;

/** What the tools accept as names and texts: only what an asset keeps exactly, through a save and a restart. */
namespace SorvanixNameRules
{
	/**
	 * The rule for an object a tool creates or renames (a variable, function, macro, event,
	 * dispatcher, parameter, component, widget, state, conduit or alias): not empty, no character
	 * the engine refuses in such a name (quotes, "." ":" "/" "|" "@" "#" brackets and the like),
	 * no control character, no blank at either end, shorter than the engine's name limit.
	 * Empty when Name may be used, else why not.
	 */
	FString WhyNotObjectName(const FString& Name);

	/**
	 * The rule for a name kept as a value (a montage section or slot, a sync group): not empty,
	 * not "None", no control character, no blank at either end, none of Refused, shorter than the
	 * engine's name limit. Empty when Name may be used, else why not.
	 */
	FString WhyNotValueName(const FString& Name, const TCHAR* Refused = TEXT(""));

	/**
	 * Walks every string of a tool's request, free text included, for a NUL character: no asset
	 * text keeps one (a name, value or pin default would be cut there). False with OutError
	 * naming the key's place ("'operations[0].value' ...") at the first one.
	 */
	bool CheckNoNulInRequest(const FJsonObject& Body, FString& OutError);
}
