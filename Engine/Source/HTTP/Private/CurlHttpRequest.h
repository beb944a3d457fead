/*
 * Declares the shared book of in-flight requests, and the response and request types built on the
 * HTTP interfaces. The registry, reached through GetRegistry, keeps under one mutex a set of
 * cancel flags, a count of requests in flight, whether new ones are accepted, and a generation
 * number that shut-down advances. Each request owns its cancel flag through a shared pointer, so
 * the registry's set can hold the same flag and raise it at shut-down while CancelRequest raises
 * it from the caller's side.
 */
#pragma once

#include "Interfaces/IHttpRequest.h"
#include "Interfaces/IHttpResponse.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace UE::Http::Private
{
	/** The module's book of requests in flight, so that shut-down can cancel and wait for them. */
	struct FHttpRegistry
	{
		/* Guards every field of the registry; the module's timeout accessors take it as well. */
		std::mutex Mutex;
		/* Notified by Leave on each exit; ShutdownModule waits on it until InFlight reaches zero. */
		std::condition_variable Drained;
		/* Flags are compared by pointer, so Leave removes the very flag Enter added. */
		std::set<std::shared_ptr<std::atomic<bool>>> Active;
		int32 InFlight = 0;
		bool bRunning = true;
		/* Advanced by each shut-down and compared by IsCurrent: a request that entered at 0 tests
		   stale after one shut-down (now 1), even once StartupModule accepts requests again. */
		uint64 Generation = 0;
		/* 180 seconds until SetHttpTimeout sets it; a setting of zero or less also yields 180. */
		float DefaultTimeout = 180.f;

		bool Enter(const std::shared_ptr<std::atomic<bool>>& Cancel, uint64& OutGeneration);
		void Leave(const std::shared_ptr<std::atomic<bool>>& Cancel);
		bool IsCurrent(uint64 RequestGeneration);
	};

	FHttpRegistry& GetRegistry();

	class FCurlHttpResponse : public IHttpResponse
	{
	public:
		FString URL;
		int32 Code = 0;
		TArray<FString> Headers;
		TArray<uint8> Content;

		virtual FString GetURL() const override { return URL; }
		virtual FString GetHeader(const FString& HeaderName) const override;
		virtual TArray<FString> GetAllHeaders() const override { return Headers; }
		virtual FString GetContentType() const override { return GetHeader(TEXT("Content-Type")); }
		virtual uint64 GetContentLength() const override { return static_cast<uint64>(Content.Num()); }
		virtual const TArray<uint8>& GetContent() const override { return Content; }
		virtual int32 GetResponseCode() const override { return Code; }
		virtual FString GetContentAsString() const override;
	};

	class FCurlHttpRequest : public IHttpRequest, public TSharedFromThis<FCurlHttpRequest, ESPMode::ThreadSafe>
	{
	public:
		virtual FString GetURL() const override { return URL; }
		virtual FString GetHeader(const FString& HeaderName) const override;
		virtual TArray<FString> GetAllHeaders() const override;
		virtual FString GetContentType() const override { return GetHeader(TEXT("Content-Type")); }
		virtual uint64 GetContentLength() const override { return static_cast<uint64>(Payload.Num()); }
		virtual const TArray<uint8>& GetContent() const override { return Payload; }

		virtual FString GetVerb() const override { return Verb; }
		/* Stored upper-cased, so "post" is reported back as "POST". */
		virtual void SetVerb(const FString& InVerb) override { Verb = InVerb.ToUpper(); }
		virtual void SetURL(const FString& InURL) override { URL = InURL; }
		virtual void SetContent(const TArray<uint8>& ContentPayload) override { Payload = ContentPayload; }
		virtual void SetContentAsString(const FString& ContentString) override;
		virtual void SetHeader(const FString& HeaderName, const FString& HeaderValue) override;
		virtual void SetTimeout(float InTimeoutSecs) override { TimeoutSeconds = InTimeoutSecs; }
		virtual bool SetResponseBodyReceiveStreamDelegateV2(FHttpRequestStreamDelegateV2 StreamDelegate) override;

		virtual bool ProcessRequest() override;
		/* Only raises the shared flag; status and completion are left to whatever reads it. */
		virtual void CancelRequest() override { Cancel->store(true); }

		virtual FHttpRequestCompleteDelegate& OnProcessRequestComplete() override { return CompleteDelegate; }
		virtual EHttpRequestStatus::Type GetStatus() const override { return Status.load(); }
		virtual FHttpResponsePtr GetResponse() const override { return Response; }

	private:
		/** The exchange on the worker thread: follows redirects itself so that every hop is checked. */
		void Perform(TSharedPtr<FCurlHttpResponse, ESPMode::ThreadSafe>& OutResponse);
		void Finish(TSharedPtr<FCurlHttpResponse, ESPMode::ThreadSafe> Received);

		FString Verb = TEXT("GET");
		FString URL;
		TArray<TPair<FString, FString>> RequestHeaders;
		TArray<uint8> Payload;
		float TimeoutSeconds = 0.f;
		FHttpRequestCompleteDelegate CompleteDelegate;
		FHttpRequestStreamDelegateV2 BodyStream;
		std::atomic<EHttpRequestStatus::Type> Status{EHttpRequestStatus::NotStarted};
		FHttpResponsePtr Response;
		std::shared_ptr<std::atomic<bool>> Cancel = std::make_shared<std::atomic<bool>>(false);
		uint64 Generation = 0;
	};
}
