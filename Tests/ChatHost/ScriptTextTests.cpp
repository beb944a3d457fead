// The one escaper for string arguments of page scripts, and the guarded-call form.

#include "Chat/SorvanixScriptText.h"

#include "SorvanTestStrings.h"

#include <gtest/gtest.h>

TEST(ScriptText, EscapesEveryCharacterThatCouldEndTheStringOrTheScript)
{
	struct FCase
	{
		const char* Name;
		FString In;
		FString Out;
	};
	const FCase Cases[] = {
		{"plain", TEXT("Add a jump"), TEXT("Add a jump")},
		{"backslash first", TEXT("a\\'b"), TEXT("a\\\\\\'b")},
		{"both quotes", TEXT("it's \"x\""), TEXT("it\\'s \\\"x\\\"")},
		{"line ends", TEXT("a\r\nb"), TEXT("a\\r\\nb")},
		{"line and paragraph separators", FString(TEXT("a")) + TCHAR(0x2028) + TEXT("b") + TCHAR(0x2029), TEXT("a\\u2028b\\u2029")},
		{"closing tag", TEXT("</script><b>"), TEXT("\\x3C/script>\\x3Cb>")},
		{"tab stays", TEXT("a\tb"), TEXT("a\tb")},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EXPECT_TEXT_EQ(SorvanixScriptText::EscapeJsString(Case.In), Case.Out);
	}
}

TEST(ScriptText, GuardedCallNamesTheCallbackTwice)
{
	EXPECT_TEXT_EQ(SorvanixScriptText::GuardedCall(TEXT("onAgentStarted")), TEXT("window.onAgentStarted && window.onAgentStarted()"));
	EXPECT_TEXT_EQ(SorvanixScriptText::GuardedCallWithString(TEXT("onSessionIdAssigned"), TEXT("a'b")),
		TEXT("window.onSessionIdAssigned && window.onSessionIdAssigned('a\\'b')"));
}
