#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Shell/SorvanixModule.h"

/**
 * Request mapping of the routed tools: which handler a tool call reaches (by name and, for the read
 * tools, by "mode") and the request body that handler gets, built from the model's arguments with
 * only the keys the handler reads.
 */
namespace SorvanixToolRequests
{
	enum class EKeyType : uint8
	{
		String,
		Number,
		Boolean,
		Array,
		Object,
	};

	enum class EKeyRule : uint8
	{
		/** Written always; an absent argument gives the type's empty value. */
		Always,
		/** Written only when the arguments hold the key. */
		IfGiven,
		/** Written as true whatever the arguments say. */
		FixedTrue,
	};

	struct FBodyKey
	{
		const TCHAR* Key;
		EKeyType Type;
		EKeyRule Rule;
	};

	/** One row of the mapping: a tool (in one mode), its handler and its body keys in writing order. */
	struct FToolRoute
	{
		const TCHAR* Tool;
		/** The mode this row serves; empty for every other mode, null for a tool without modes. */
		const TCHAR* Mode;
		/** The local API route that serves the same handler; empty when it has none. */
		const TCHAR* Route;
		FSorvanixModule::FToolHandler Handler;
		TArray<FBodyKey> Keys;
	};

	/** The row a call reaches, its name and "mode" compared ignoring case; null for a name no row knows. */
	const FToolRoute* SelectRoute(const FString& Name, const TSharedPtr<FJsonObject>& Args);

	/** A fresh body holding the row's keys, read from the arguments. */
	TSharedPtr<FJsonObject> BuildBody(const FToolRoute& Route, const FJsonObject& Args);

	/** Every routed tool once, in table order. */
	TArray<FString> GetRoutedToolNames();
}
