// The one way out to a service: a request's body and headers lose every configured key; its credential goes in its own header.

#include "Shell/SorvanixServiceRequest.h"

#include "Scrub/SorvanixScrubSinks.h"

#include "HttpModule.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

// Create builds the credential header first, so it stays unscrubbed and first in Headers. Each
// other header value is scrubbed against Parts.Keys. A null Body leaves the body text empty and
// ScrubbedAt at its default.
FSorvanixServiceRequest FSorvanixServiceRequest::Create(FParts Parts)
{
	FSorvanixServiceRequest Request;
	Request.Verb = MoveTemp(Parts.Verb);
	Request.Url = MoveTemp(Parts.Url);
	if (!Parts.Auth.Name.IsEmpty())
	{
		Request.Headers.Add(MoveTemp(Parts.Auth));
	}
	for (const FHeader& Header : Parts.Headers)
	{
		Request.Headers.Add({Header.Name, SorvanixScrubSinks::Text(Header.Value, Parts.Keys)});
	}
	if (Parts.Body.IsValid())
	{
		// The mark is taken before the scrub runs, so BodyScrubbedAt names the point the scrub
		// started from.
		Request.ScrubbedAt = SorvanixSecretScrub::MarkNow();
		// The object is wrapped in a JSON value so each string in it is scrubbed alone; the result
		// is written condensed, with no whitespace, into Body.
		const TSharedPtr<FJsonValue> Scrubbed = SorvanixScrubSinks::Json(MakeShared<FJsonValueObject>(Parts.Body), Parts.Keys);
		FJsonSerializer::Serialize(Scrubbed->AsObject().ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Request.Body));
	}
	return Request;
}

TSharedRef<IHttpRequest, ESPMode::ThreadSafe> FSorvanixServiceRequest::MakeHttpRequest() const
{
	const TSharedRef<IHttpRequest, ESPMode::ThreadSafe> Http = FHttpModule::Get().CreateRequest();
	Http->SetVerb(Verb);
	Http->SetURL(Url);
	for (const FHeader& Header : Headers)
	{
		Http->SetHeader(Header.Name, Header.Value);
	}
	// A request made with no body gets no content set.
	if (!Body.IsEmpty())
	{
		Http->SetContentAsString(Body);
	}
	return Http;
}
