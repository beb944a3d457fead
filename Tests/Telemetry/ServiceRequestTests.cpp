// The one way out to a service: every kind of request the editor sends leaves without another key in
// its body or its headers, and with its own credential untouched in the one header that carries it.

#include "Account/SorvanixAuth.h"
#include "Interfaces/IHttpRequest.h"
#include "Providers/SorvanixAnthropicProvider.h"
#include "Providers/SorvanixOpenAIProvider.h"
#include "Scrub/SorvanixSecretScrub.h"
#include "Shell/SorvanixServiceRequest.h"

#include "SorvanTestKeySpellings.h"
#include "SorvanTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	/** Another provider's key, remembered as every configured key is. */
	const TCHAR* const OtherKey = TEXT("sk-proj-OtherProvidersKey-4Xv8Qm2Lt6Wc0Rz");

	struct FKind
	{
		const char* Name;
		FSorvanixServiceRequest::FParts Parts;
		/** The credential's header the request must carry as it was given; none when the name is empty. */
		FSorvanixServiceRequest::FHeader Auth;
	};

	/** A body and a header of the caller's that quote the other key, and the own credential in the body too. */
	void AddQuotes(FSorvanixServiceRequest::FParts& Parts, const FString& OwnCredential)
	{
		const TSharedRef<FJsonObject> Body = Parts.Body.IsValid() ? Parts.Body.ToSharedRef() : MakeShared<FJsonObject>();
		Body->SetStringField(TEXT("description"), FString(TEXT("pasted: ")) + OtherKey + TEXT(" then ") + OwnCredential);
		Body->SetStringField(TEXT("encoded"), UTF8_TO_TCHAR(SorvanTestKeySpellings::PercentEncoded(TCHAR_TO_UTF8(OtherKey)).c_str()));
		Parts.Body = Body;
		Parts.Headers.Add({TEXT("X-Note"), OtherKey});
	}

	FKind Backend(const char* Name, const TCHAR* Verb, const TCHAR* Path, const FString& Token)
	{
		FKind Kind{Name, SorvanixAuth::BackendRequestParts(Verb, Path, Token), {}};
		Kind.Auth = Kind.Parts.Auth;
		AddQuotes(Kind.Parts, Token);
		return Kind;
	}

	FKind ModelCall(const char* Name, const ILLMProvider& Provider, const FSorvanixAgentConfig& Config)
	{
		FKind Kind{Name, {}, Provider.GetAuthHeader(Config)};
		Kind.Parts.Verb = TEXT("POST");
		Kind.Parts.Url = Provider.GetEndpointUrl(Config);
		Kind.Parts.Auth = Kind.Auth;
		Kind.Parts.Headers = Provider.GetExtraHeaders(Config, FLLMRequestShape());
		Kind.Parts.Keys = Config.ServiceKeys();
		AddQuotes(Kind.Parts, Kind.Auth.Value.Replace(TEXT("Bearer "), TEXT("")));
		return Kind;
	}
}

TEST(ServiceRequest, EveryKindLeavesWithoutAnotherKeyAndWithItsOwnCredentialInItsHeaderOnly)
{
	SorvanixSecretScrub::RememberSecret(OtherKey);
	FSorvanixAgentConfig Config;
	Config.Model = TEXT("claude-sonnet-4-6");
	Config.ApiBaseUrl = TEXT("https://models.example");
	Config.AnthropicApiKey = TEXT("sk-ant-api03-OwnAnthropicKey-9Pd3Hs7Kq1Vb");
	Config.OpenAIApiKey = TEXT("sk-proj-OwnOpenAIKey-2Fg6Jn0Tw4Yc8Ue");
	FSorvanixAgentConfig OpenAIConfig = Config;
	OpenAIConfig.Model = TEXT("gpt-5.5");
	FSorvanixServiceRequest::FParts UpdateCheck;
	UpdateCheck.Url = TEXT("https://releases.example/latest.json");
	AddQuotes(UpdateCheck, FString());

	const FKind Kinds[] = {
		ModelCall("model call, key header", FAnthropicProvider(), Config),
		ModelCall("model call, bearer key", FOpenAIProvider(), OpenAIConfig),
		Backend("telemetry event", TEXT("POST"), TEXT("/api/v1/telemetry/events"), TEXT("tok-telemetry")),
		Backend("crash report", TEXT("POST"), TEXT("/api/v1/telemetry/crashes"), TEXT("tok-crash")),
		Backend("bug report", TEXT("POST"), TEXT("/api/v1/bugs/report"), TEXT("tok-bug")),
		Backend("sign-in", TEXT("POST"), TEXT("/auth/plugin/poll"), FString()),
		Backend("session check", TEXT("GET"), TEXT("/auth/plugin/me"), TEXT("tok-session")),
		{"update check", UpdateCheck, {}},
	};
	for (const FKind& Kind : Kinds)
	{
		SCOPED_TRACE(Kind.Name);
		const FSorvanixServiceRequest Request = FSorvanixServiceRequest::Create(Kind.Parts);
		const FString& Body = Request.BodyText();
		EXPECT_TRUE(Body.Contains(TEXT("\"pasted: [redacted] then "))) << TCHAR_TO_UTF8(*Body);
		EXPECT_TRUE(Body.Contains(TEXT("\"encoded\":\"[redacted]\""))) << TCHAR_TO_UTF8(*Body);
		EXPECT_FALSE(Body.Contains(OtherKey));
		for (const FString& Key : Config.ServiceKeys())
		{
			EXPECT_FALSE(Key.Len() > 0 && Body.Contains(Key)) << "a configured key left in the body";
		}
		const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Http = Request.MakeHttpRequest();
		EXPECT_TEXT_EQ(Http->GetHeader(TEXT("X-Note")), TEXT("[redacted]"));
		if (!Kind.Auth.Name.IsEmpty())
		{
			EXPECT_TEXT_EQ(Http->GetHeader(Kind.Auth.Name), Kind.Auth.Value);
			EXPECT_TEXT_EQ(Request.GetHeaders()[0].Name, Kind.Auth.Name);
		}
		EXPECT_TEXT_EQ(Http->GetVerb(), Kind.Parts.Verb);
		EXPECT_TEXT_EQ(Http->GetURL(), Kind.Parts.Url);
	}
}
