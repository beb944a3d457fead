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

	/**
	 * The rule for the text of a new asset's name and of its folder path, on every path that takes
	 * one (creating, duplicating, renaming, moving, and the tools' argument checks): it reads as it
	 * is stored, so no two assets look alike. No bidirectional control (U+202A-202E, U+2066-2069,
	 * U+200E, U+200F, U+061C) or zero-width character (U+200B-200D, U+2060, U+FEFF); Unicode's
	 * composed form (NFC), so the same letters are always the same name; no folder or name part
	 * longer than a file system's file name (255 bytes of UTF-8). Judged on the text alone. Empty
	 * when Text may be used, else why not.
	 */
	FString WhyNotAssetPathText(const FString& Text);

	/**
	 * Why the file system could not hold the file of a package (or a folder) under the project's
	 * content: a folder or file name in its path over 255 bytes, or the whole path over PATH_MAX.
	 * Empty when it can, or when the name maps to no file.
	 */
	FString WhyNotStorablePackage(const FString& LongPackageName, const FString& Extension);
}
