/*
 * Builds the JavaScript text sent to chat pages: string escaping, guarded callback calls and a
 * wrapper that scopes a script to one conversation. GuardedCallWithString and ForConversation
 * escape their string arguments. Args, Script and the callback name are inserted as raw code.
 */
#include "Chat/SorvanixScriptText.h"

FString SorvanixScriptText::EscapeJsString(const FString& Text)
{
	FString Out;
	// Escaping only ever grows the text, so a few extra characters are reserved up front.
	Out.Reserve(Text.Len() + 8);
	for (int32 Index = 0; Index < Text.Len(); ++Index)
	{
		const TCHAR Char = Text[Index];
		switch (Char)
		{
		case TEXT('\\'): Out += TEXT("\\\\"); break;
		case TEXT('\''): Out += TEXT("\\'"); break;
		case TEXT('"'): Out += TEXT("\\\""); break;
		case TEXT('\n'): Out += TEXT("\\n"); break;
		case TEXT('\r'): Out += TEXT("\\r"); break;
		case TEXT('<'): Out += TEXT("\\x3C"); break;
		case TCHAR(0x2028): Out += TEXT("\\u2028"); break;
		case TCHAR(0x2029): Out += TEXT("\\u2029"); break;
		default: Out.AppendChar(Char); break;
		}
	}
	return Out;
}

FString SorvanixScriptText::GuardedCall(const TCHAR* Callback, const FString& Args)
{
	// Example: GuardedCall(TEXT("f"), TEXT("1")) gives "window.f && window.f(1)"; the name appears
	// twice, unescaped.
	return FString::Printf(TEXT("window.%s && window.%s(%s)"), Callback, Callback, *Args);
}

FString SorvanixScriptText::GuardedCallWithString(const TCHAR* Callback, const FString& Text)
{
	return GuardedCall(Callback, FString::Printf(TEXT("'%s'"), *EscapeJsString(Text)));
}

FString SorvanixScriptText::ForConversation(const FString& ConversationId, const FString& Script)
{
	// The script becomes a function body followed by ";", so a final statement without a semicolon
	// still ends inside the function.
	return GuardedCall(TEXT("forConversation"), FString::Printf(TEXT("'%s', function () { %s; }"), *EscapeJsString(ConversationId), *Script));
}
