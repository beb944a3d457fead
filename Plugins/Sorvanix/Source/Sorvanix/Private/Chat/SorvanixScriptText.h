#pragma once

#include "CoreMinimal.h"

/** Texts of the scripts sent to a chat page. */
namespace SorvanixScriptText
{
	/**
	 * Text made safe inside a quoted JavaScript string (single or double quotes) placed in a script:
	 * backslash, both quotes, CR, LF, U+2028 and U+2029 are escaped, and "<" becomes "\x3C" so that
	 * no "</script>" can close an inline script. Every string argument of a page script goes through it.
	 */
	FString EscapeJsString(const FString& Text);

	/** "window.Name && window.Name(Args)": the guarded call of one page callback. */
	FString GuardedCall(const TCHAR* Callback, const FString& Args = FString());

	/** A guarded call with one string argument, escaped and in single quotes. */
	FString GuardedCallWithString(const TCHAR* Callback, const FString& Text);

	/**
	 * Script run by a page only while it shows the conversation ConversationId: a script about one
	 * conversation that reaches a page after it went to another is dropped there.
	 */
	FString ForConversation(const FString& ConversationId, const FString& Script);
}
