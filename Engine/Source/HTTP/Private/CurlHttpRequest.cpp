/*
 * Runs HTTP requests with libcurl on a detached thread and reports the outcome on the game thread.
 * ProcessRequest enters the request's cancel flag and generation in a registry, then a thread runs
 * Perform. Perform follows redirects itself, one easy handle per hop, dropping non-portable
 * headers when the origin changes and switching to GET where the status calls for it. The per-hop
 * callbacks share an FHop: headers restart at each status line, the body is buffered or streamed,
 * and the progress callback polls the cancel flag. Afterwards the thread leaves the registry and
 * queues Finish, which runs only while the registry still reports that generation as current.
 */
#include "CurlHttpRequest.h"

#include "Async/Async.h"
#include "Containers/StringConv.h"
#include "HttpModule.h"

#include <curl/curl.h>
#include <string>
#include <thread>

namespace UE::Http::Private
{
	static constexpr int32 MaxRedirects = 10;

	static std::string ToUtf8(const FString& Text)
	{
		FTCHARToUTF8 Converted(*Text);
		return std::string(Converted.Get(), Converted.Length());
	}

	static FString FromUtf8Bytes(const char* Bytes, size_t Num)
	{
		FUTF8ToTCHAR Converted(Bytes, static_cast<int32>(Num));
		return FString(Converted.Length(), Converted.Get());
	}

	// Matches the name followed directly by a colon, ignoring case, and returns the trimmed rest
	// of the first matching line. For example, "content-type:  text/html " gives "text/html" for
	// Content-Type. A missing header gives an empty string, the same as an empty value.
	static FString FindHeader(const TArray<FString>& Lines, const FString& Name)
	{
		const FString Prefix = Name + TEXT(":");
		for (const FString& Line : Lines)
		{
			if (Line.StartsWith(Prefix, ESearchCase::IgnoreCase))
			{
				return Line.RightChop(Prefix.Len()).TrimStartAndEnd();
			}
		}
		return FString();
	}

	FString FCurlHttpResponse::GetHeader(const FString& HeaderName) const
	{
		return FindHeader(Headers, HeaderName);
	}

	FString FCurlHttpResponse::GetContentAsString() const
	{
		return FromUtf8Bytes(reinterpret_cast<const char*>(Content.GetData()), static_cast<size_t>(Content.Num()));
	}

	FString FCurlHttpRequest::GetHeader(const FString& HeaderName) const
	{
		for (const TPair<FString, FString>& Header : RequestHeaders)
		{
			if (Header.Key.Equals(HeaderName, ESearchCase::IgnoreCase))
			{
				return Header.Value;
			}
		}
		return FString();
	}

	TArray<FString> FCurlHttpRequest::GetAllHeaders() const
	{
		TArray<FString> Lines;
		for (const TPair<FString, FString>& Header : RequestHeaders)
		{
			Lines.Add(Header.Key + TEXT(": ") + Header.Value);
		}
		return Lines;
	}

	void FCurlHttpRequest::SetContentAsString(const FString& ContentString)
	{
		const std::string Bytes = ToUtf8(ContentString);
		Payload.Reset();
		Payload.Append(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()));
	}

	// Replaces the value of the first key that matches ignoring case and keeps that key's original
	// spelling; only names not yet present are appended.
	void FCurlHttpRequest::SetHeader(const FString& HeaderName, const FString& HeaderValue)
	{
		for (TPair<FString, FString>& Header : RequestHeaders)
		{
			if (Header.Key.Equals(HeaderName, ESearchCase::IgnoreCase))
			{
				Header.Value = HeaderValue;
				return;
			}
		}
		RequestHeaders.Add(TPair<FString, FString>(HeaderName, HeaderValue));
	}

	static bool HasWebScheme(const FString& Url)
	{
		return Url.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) || Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase);
	}

	/** Scheme, host and port of Url as curl parses them; empty when it does not parse. */
	static std::string OriginOf(const std::string& Url)
	{
		CURLU* Handle = curl_url();
		std::string Origin;
		if (Handle != nullptr && curl_url_set(Handle, CURLUPART_URL, Url.c_str(), 0) == CURLUE_OK)
		{
			char* Scheme = nullptr;
			char* Host = nullptr;
			char* Port = nullptr;
			if (curl_url_get(Handle, CURLUPART_SCHEME, &Scheme, 0) == CURLUE_OK
				&& curl_url_get(Handle, CURLUPART_HOST, &Host, 0) == CURLUE_OK
				&& curl_url_get(Handle, CURLUPART_PORT, &Port, CURLU_DEFAULT_PORT) == CURLUE_OK)
			{
				Origin = std::string(Scheme) + "://" + Host + ":" + Port;
				for (char& Char : Origin)
				{
					Char = static_cast<char>(std::tolower(static_cast<unsigned char>(Char)));
				}
			}
			curl_free(Scheme);
			curl_free(Host);
			curl_free(Port);
		}
		curl_url_cleanup(Handle);
		return Origin;
	}

	/** Headers that describe the body and may follow a redirect anywhere; every other header stays with its origin. */
	static bool IsPortableHeader(const FString& Name)
	{
		return Name.Equals(TEXT("Accept"), ESearchCase::IgnoreCase) || Name.Equals(TEXT("Content-Type"), ESearchCase::IgnoreCase)
			|| Name.Equals(TEXT("User-Agent"), ESearchCase::IgnoreCase);
	}

	static bool IsRedirectStatus(long Code)
	{
		return Code == 301 || Code == 302 || Code == 303 || Code == 307 || Code == 308;
	}

	// Per-hop results, written by the header, body and progress callbacks while curl_easy_perform
	// runs.
	struct FHop
	{
		std::string Body;
		TArray<FString> Headers;
		std::atomic<bool>* Cancel = nullptr;
		/** Where the body goes instead of Body, when bound. */
		FHttpRequestStreamDelegateV2* Stream = nullptr;
		// Status of the latest status line, set by OnHeader before the body of that response
		// arrives.
		long Code = 0;
		bool bHasLocation = false;
	};

	static size_t OnBody(char* Data, size_t Size, size_t Count, void* User)
	{
		FHop& Hop = *static_cast<FHop*>(User);
		const size_t Length = Size * Count;
		// A redirect that will be followed has a body nobody reads.
		if (Hop.Stream != nullptr && !(IsRedirectStatus(Hop.Code) && Hop.bHasLocation))
		{
			int64 Taken = static_cast<int64>(Length);
			Hop.Stream->ExecuteIfBound(Data, Taken);
			// Fewer bytes than given stops the transfer.
			return Taken < static_cast<int64>(Length) ? 0 : Length;
		}
		Hop.Body.append(Data, Length);
		return Length;
	}

	static size_t OnHeader(char* Data, size_t Size, size_t Count, void* User)
	{
		FHop& Hop = *static_cast<FHop*>(User);
		FString Line = FromUtf8Bytes(Data, Size * Count).TrimStartAndEnd();
		// A new status line starts a new response, so the headers and Location flag of the
		// previous one are dropped. The code is the number after the first space, so "HTTP/1.1 302
		// Found" gives 302.
		if (Line.StartsWith(TEXT("HTTP/"), ESearchCase::IgnoreCase))
		{
			Hop.Headers.Reset();
			Hop.bHasLocation = false;
			int32 Space = INDEX_NONE;
			Hop.Code = Line.FindChar(TEXT(' '), Space) ? FCString::Atoi(*Line.Mid(Space + 1)) : 0;
		}
		else if (!Line.IsEmpty())
		{
			Hop.bHasLocation = Hop.bHasLocation || Line.StartsWith(TEXT("Location:"), ESearchCase::IgnoreCase);
			Hop.Headers.Add(Line);
		}
		// Returning the full size keeps curl going; header lines are never refused.
		return Size * Count;
	}

	static int OnProgress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
	{
		// A nonzero return makes curl abort the transfer, so setting Cancel stops the hop at
		// curl's next progress call.
		return static_cast<FHop*>(User)->Cancel->load() ? 1 : 0;
	}

	void FCurlHttpRequest::Perform(TSharedPtr<FCurlHttpResponse, ESPMode::ThreadSafe>& OutResponse)
	{
		// A timeout of 0 or less falls back to the module's timeout, and it applies to each hop
		// separately; for example, 30 s becomes 30000 ms per hop.
		const float Timeout = TimeoutSeconds > 0.f ? TimeoutSeconds : FHttpModule::Get().GetHttpTimeout();
		std::string Url = ToUtf8(URL);
		std::string HopVerb = ToUtf8(Verb);
		bool bSendBody = true;
		// Works on a copy so that stripping headers on a cross-origin hop does not change
		// RequestHeaders.
		TArray<TPair<FString, FString>> Headers = RequestHeaders;

		// Allows the first request plus up to MaxRedirects redirects. If the last allowed hop is
		// also a followable redirect, the loop ends without a response.
		for (int32 Hop = 0; Hop <= MaxRedirects && !Cancel->load(); ++Hop)
		{
			CURL* Easy = curl_easy_init();
			if (Easy == nullptr)
			{
				return;
			}
			FHop Received;
			Received.Cancel = Cancel.get();
			Received.Stream = BodyStream.IsBound() ? &BodyStream : nullptr;
			// An "Expect:" line with no value stops curl from sending its own Expect header.
			curl_slist* HeaderList = curl_slist_append(nullptr, "Expect:");
			for (const TPair<FString, FString>& Header : Headers)
			{
				HeaderList = curl_slist_append(HeaderList, ToUtf8(Header.Key + TEXT(": ") + Header.Value).c_str());
			}
			curl_easy_setopt(Easy, CURLOPT_URL, Url.c_str());
			// Only http and https are allowed, and curl does not follow redirects itself, so every
			// Location goes through the checks below.
			curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
			curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L);
			curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYPEER, 1L);
			curl_easy_setopt(Easy, CURLOPT_SSL_VERIFYHOST, 2L);
			curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
			curl_easy_setopt(Easy, CURLOPT_TIMEOUT_MS, static_cast<long>(Timeout * 1000.f));
			curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, HeaderList);
			curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &OnBody);
			curl_easy_setopt(Easy, CURLOPT_WRITEDATA, &Received);
			curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &OnHeader);
			curl_easy_setopt(Easy, CURLOPT_HEADERDATA, &Received);
			curl_easy_setopt(Easy, CURLOPT_NOPROGRESS, 0L);
			curl_easy_setopt(Easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
			curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, &Received);
			if (HopVerb == "GET")
			{
				curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
			}
			else if (HopVerb == "HEAD")
			{
				curl_easy_setopt(Easy, CURLOPT_NOBODY, 1L);
			}
			else
			{
				curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, HopVerb.c_str());
			}
			// Methods other than GET and HEAD send Payload; an empty payload is sent as a
			// zero-length body.
			if (HopVerb != "GET" && HopVerb != "HEAD" && (bSendBody || HopVerb == "POST"))
			{
				curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bSendBody ? Payload.Num() : 0));
				curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, bSendBody && Payload.Num() > 0 ? reinterpret_cast<const char*>(Payload.GetData()) : "");
			}

			const CURLcode Result = curl_easy_perform(Easy);
			long Code = 0;
			char* Location = nullptr;
			curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &Code);
			// Even with redirect following off, curl reports the absolute target it would have
			// followed; it is copied to Next before cleanup because the string belongs to the
			// handle.
			curl_easy_getinfo(Easy, CURLINFO_REDIRECT_URL, &Location);
			const std::string Next = Location != nullptr ? std::string(Location) : std::string();
			curl_easy_cleanup(Easy);
			curl_slist_free_all(HeaderList);
			// Any transport error, cancellation included, leaves OutResponse null.
			if (Result != CURLE_OK)
			{
				return;
			}

			const bool bRedirect = IsRedirectStatus(Code) && !Next.empty();
			if (!bRedirect)
			{
				OutResponse = MakeShared<FCurlHttpResponse>();
				OutResponse->URL = FromUtf8Bytes(Url.data(), Url.size());
				OutResponse->Code = static_cast<int32>(Code);
				OutResponse->Headers = MoveTemp(Received.Headers);
				OutResponse->Content.Append(reinterpret_cast<const uint8*>(Received.Body.data()), static_cast<int32>(Received.Body.size()));
				return;
			}
			// A redirect to any scheme other than http or https ends the request without a
			// response.
			if (!HasWebScheme(FromUtf8Bytes(Next.data(), Next.size())))
			{
				return;
			}
			if (OriginOf(Next) != OriginOf(Url))
			{
				Headers.RemoveAll([](const TPair<FString, FString>& Header) { return !IsPortableHeader(Header.Key); });
			}
			// A 303 always continues as a GET without a body, and so do 301 and 302 after a POST;
			// 307 and 308 keep the method and the body.
			if (Code == 303 || ((Code == 301 || Code == 302) && HopVerb == "POST"))
			{
				HopVerb = "GET";
				bSendBody = false;
			}
			Url = Next;
		}
	}

	bool FCurlHttpRequest::SetResponseBodyReceiveStreamDelegateV2(FHttpRequestStreamDelegateV2 StreamDelegate)
	{
		// The stream cannot be changed while a request is running, because the worker thread reads
		// BodyStream.
		if (Status.load() == EHttpRequestStatus::Processing)
		{
			return false;
		}
		BodyStream = MoveTemp(StreamDelegate);
		return true;
	}

	bool FCurlHttpRequest::ProcessRequest()
	{
		EHttpRequestStatus::Type Expected = Status.load();
		if (Expected == EHttpRequestStatus::Processing || !HasWebScheme(URL))
		{
			return false;
		}
		FHttpModule::Get();
		Cancel->store(false);
		// If the registry refuses, no thread starts and the status stays as it was.
		if (!GetRegistry().Enter(Cancel, Generation))
		{
			return false;
		}
		Status.store(EHttpRequestStatus::Processing);
		Response.Reset();
		// The thread and the queued task each hold a shared reference, so the request lives until
		// its completion has run or been dropped.
		TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe> Self = AsShared();
		std::thread([Self]()
		{
			TSharedPtr<FCurlHttpResponse, ESPMode::ThreadSafe> Received;
			Self->Perform(Received);
			const uint64 RequestGeneration = Self->Generation;
			// Out of the book before the completion is queued: a shut-down from here on drops the completion by its generation.
			GetRegistry().Leave(Self->Cancel);
			AsyncTask(ENamedThreads::GameThread, [Self, Received, RequestGeneration]()
			{
				if (GetRegistry().IsCurrent(RequestGeneration))
				{
					Self->Finish(Received);
				}
			});
		}).detach();
		return true;
	}

	void FCurlHttpRequest::Finish(TSharedPtr<FCurlHttpResponse, ESPMode::ThreadSafe> Received)
	{
		// A request cancelled after its response arrived still fails and does not store that
		// response. Response was reset when processing began, so the delegate then gets a null
		// response.
		const bool bSucceeded = Received.IsValid() && !Cancel->load();
		if (bSucceeded)
		{
			Response = Received;
		}
		Status.store(bSucceeded ? EHttpRequestStatus::Succeeded : EHttpRequestStatus::Failed);
		FHttpRequestPtr Request = AsShared();
		CompleteDelegate.ExecuteIfBound(Request, Response, bSucceeded);
	}
}
