#pragma once

#include "CoreTypes.h"

/** HTTP verbs a route answers; combine them to bind one handler to several verbs. */
enum class EHttpServerRequestVerbs : uint16
{
	VERB_NONE = 0,
	VERB_GET = 1 << 0,
	VERB_POST = 1 << 1,
	VERB_PUT = 1 << 2,
	VERB_PATCH = 1 << 3,
	VERB_DELETE = 1 << 4,
	VERB_OPTIONS = 1 << 5
};

constexpr EHttpServerRequestVerbs operator|(EHttpServerRequestVerbs A, EHttpServerRequestVerbs B)
{
	return static_cast<EHttpServerRequestVerbs>(static_cast<uint16>(A) | static_cast<uint16>(B));
}

constexpr EHttpServerRequestVerbs operator&(EHttpServerRequestVerbs A, EHttpServerRequestVerbs B)
{
	return static_cast<EHttpServerRequestVerbs>(static_cast<uint16>(A) & static_cast<uint16>(B));
}

constexpr EHttpServerRequestVerbs& operator|=(EHttpServerRequestVerbs& A, EHttpServerRequestVerbs B)
{
	return A = A | B;
}

constexpr bool EnumHasAnyFlags(EHttpServerRequestVerbs Flags, EHttpServerRequestVerbs Contains)
{
	return (Flags & Contains) != EHttpServerRequestVerbs::VERB_NONE;
}

/** Status codes of a reply. */
enum class EHttpServerResponseCodes : uint16
{
	Unknown = 0,

	Continue = 100,
	SwitchProtocol = 101,

	Ok = 200,
	Created = 201,
	Accepted = 202,
	Partial = 203,
	NoContent = 204,
	ResetContent = 205,
	PartialContent = 206,

	Ambiguous = 300,
	Moved = 301,
	Redirect = 302,
	RedirectMethod = 303,
	NotModified = 304,
	UseProxy = 305,
	RedirectKeepVerb = 307,

	BadRequest = 400,
	Denied = 401,
	PaymentReq = 402,
	Forbidden = 403,
	NotFound = 404,
	BadMethod = 405,
	NoneAcceptable = 406,
	ProxyAuthReq = 407,
	RequestTimeout = 408,
	Conflict = 409,
	Gone = 410,
	LengthRequired = 411,
	PrecondFailed = 412,
	RequestTooLarge = 413,
	UriTooLong = 414,
	UnsupportedMedia = 415,
	UnprocessableContent = 422,
	TooManyRequests = 429,

	ServerError = 500,
	NotSupported = 501,
	BadGateway = 502,
	ServiceUnavail = 503,
	GatewayTimeout = 504,
	VersionNotSup = 505
};

/** How every listener serves its connections; programs that compare themselves with a listener use the same. */
namespace HttpServerConnectionSettings
{
	/** Connections served at once; further ones queue until a worker is free. */
	constexpr uint32 NumWorkers = 8;
	/** Requests served on one kept-alive connection before it is closed. */
	constexpr uint32 KeepAliveMaxRequests = 10000;
	/** Seconds a kept-alive connection may stay idle. */
	constexpr uint32 KeepAliveTimeoutSeconds = 5;
}
