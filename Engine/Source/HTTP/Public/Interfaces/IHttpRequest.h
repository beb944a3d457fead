#pragma once

#include "Delegates/Delegate.h"
#include "Interfaces/IHttpBase.h"
#include "Templates/SharedPointer.h"

class IHttpRequest;
class IHttpResponse;

using FHttpRequestPtr = TSharedPtr<IHttpRequest, ESPMode::ThreadSafe>;
using FHttpResponsePtr = TSharedPtr<IHttpResponse, ESPMode::ThreadSafe>;

/** Request, response (null when none arrived), and whether the connection succeeded. */
DECLARE_DELEGATE_ThreeParams(FHttpRequestCompleteDelegate, FHttpRequestPtr, FHttpResponsePtr, bool);

/**
 * One piece of a response body as it arrives: its bytes and their number. Setting the number lower
 * than given (to what was taken) stops the transfer, and the request then fails.
 */
DECLARE_DELEGATE_TwoParams(FHttpRequestStreamDelegateV2, void* /*Ptr*/, int64& /*InOutLength*/);

namespace EHttpRequestStatus
{
	enum Type
	{
		NotStarted,
		Processing,
		Failed,
		Succeeded,
	};
}

/**
 * One outgoing request. Only http and https are spoken (also on redirects); certificates are always
 * verified against the system's store; credentials never follow a redirect to another host.
 */
class IHttpRequest : public IHttpBase
{
public:
	virtual FString GetVerb() const = 0;
	virtual void SetVerb(const FString& Verb) = 0;
	virtual void SetURL(const FString& URL) = 0;
	virtual void SetContent(const TArray<uint8>& ContentPayload) = 0;
	/** The body as UTF-8. */
	virtual void SetContentAsString(const FString& ContentString) = 0;
	virtual void SetHeader(const FString& HeaderName, const FString& HeaderValue) = 0;
	/** Seconds for the whole exchange; 0 or less means the module's default. */
	virtual void SetTimeout(float InTimeoutSecs) = 0;
	/**
	 * Hands the response body to the delegate piece by piece, on the request's worker thread, instead
	 * of keeping it in the response (whose content then stays empty). The body of a redirect that is
	 * followed is not handed over. Set before ProcessRequest.
	 */
	virtual bool SetResponseBodyReceiveStreamDelegateV2(FHttpRequestStreamDelegateV2 StreamDelegate) = 0;

	/** Starts the request; false when it cannot start (bad address or scheme, already running, module shut down). */
	virtual bool ProcessRequest() = 0;
	/** Stops a running request; its completion then reports failure. */
	virtual void CancelRequest() = 0;

	virtual FHttpRequestCompleteDelegate& OnProcessRequestComplete() = 0;
	virtual EHttpRequestStatus::Type GetStatus() const = 0;
	virtual FHttpResponsePtr GetResponse() const = 0;
};
