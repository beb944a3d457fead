/*
 * Splits a raw curl reply, as its bytes arrive, into the HTTP head and the body. Feed holds bytes
 * until a complete final head has been read, skipping interim 1xx heads, and records the status,
 * the content type and the retry hints from it. After that, every byte goes both to the Body
 * buffer and to the SSE event reader. WaitSeconds turns the retry hints into a number of seconds
 * to wait.
 */
#include "Providers/SorvanixCurlReply.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

FCurlReplyReader::FCurlReplyReader(FSSEEventReader& InEvents)
	: Events(InEvents)
{
}

// A head can be split across reads, so bytes collect in HeadBytes until ReadHeads has taken the
// final head.
void FCurlReplyReader::Feed(const uint8* Data, int32 Num)
{
	if (Num <= 0)
	{
		return;
	}
	if (!bHeadDone)
	{
		HeadBytes.append(reinterpret_cast<const char*>(Data), static_cast<size_t>(Num));
		if (!ReadHeads())
		{
			return;
		}
		// What followed the head in this read is the first part of the body.
		const std::string Rest = MoveTemp(HeadBytes);
		HeadBytes.clear();
		Data = reinterpret_cast<const uint8*>(Rest.data());
		Num = static_cast<int32>(Rest.size());
		Body.Append(Data, Num);
		Events.FeedBytes(Data, Num);
		return;
	}
	Body.Append(Data, Num);
	Events.FeedBytes(Data, Num);
}

bool FCurlReplyReader::ReadHeads()
{
	// Loops because one read can carry several heads, for example a "100 Continue" head and then
	// the "200 OK" head, each ended by a blank line.
	for (;;)
	{
		size_t End = HeadBytes.find("\r\n\r\n");
		size_t Separator = 4;
		// Whichever blank line comes first, CRLF or bare LF, ends the head; Separator is its
		// length.
		const size_t BareEnd = HeadBytes.find("\n\n");
		if (BareEnd != std::string::npos && (End == std::string::npos || BareEnd < End))
		{
			End = BareEnd;
			Separator = 2;
		}
		if (End == std::string::npos)
		{
			return false;
		}
		ReadHead(HeadBytes.substr(0, End));
		HeadBytes.erase(0, End + Separator);
		// "100 Continue" and other interim heads come before the real one.
		if (Status < 100 || Status >= 200)
		{
			// The wait is worked out once, from the final head only. Unparsable status lines
			// (Status 0) also end head reading here.
			RetryAfterSeconds = SorvanixRetryAfter::WaitSeconds(RetryAfterMs, RetryAfter, Date, FDateTime::UtcNow());
			bHeadDone = true;
			return true;
		}
		// Fields from an interim head are cleared so they cannot leak into the final one.
		RetryAfter.Reset();
		RetryAfterMs.Reset();
		Date.Reset();
		ContentType.Reset();
	}
}

// Matches the header name as a prefix, ignoring letter case, and returns the member to fill. Other
// lines get null.
FString* FCurlReplyReader::HeadValueFor(const std::string& Line)
{
	struct FField
	{
		const char* Name;
		FString FCurlReplyReader::*Value;
	};
	static const FField Fields[] = {
		{ "retry-after:", &FCurlReplyReader::RetryAfter },
		{ "retry-after-ms:", &FCurlReplyReader::RetryAfterMs },
		{ "date:", &FCurlReplyReader::Date },
	};
	for (const FField& Field : Fields)
	{
		if (strncasecmp(Line.c_str(), Field.Name, strlen(Field.Name)) == 0)
		{
			return &(this->*Field.Value);
		}
	}
	return nullptr;
}

void FCurlReplyReader::ReadHead(const std::string& Head)
{
	size_t LineStart = 0;
	bool bFirst = true;
	// Uses <= so a last line without a newline is still read.
	while (LineStart <= Head.size())
	{
		size_t LineEnd = Head.find('\n', LineStart);
		if (LineEnd == std::string::npos)
		{
			LineEnd = Head.size();
		}
		std::string Line = Head.substr(LineStart, LineEnd - LineStart);
		if (!Line.empty() && Line.back() == '\r')
		{
			Line.pop_back();
		}
		if (bFirst)
		{
			// "HTTP/1.1 200 OK", "HTTP/2 429"
			const size_t Blank = Line.find(' ');
			// The number after the first space: "HTTP/2 429" gives 429. A first line that is not
			// HTTP gives 0.
			Status = (Line.rfind("HTTP/", 0) == 0 && Blank != std::string::npos) ? std::atoi(Line.c_str() + Blank + 1) : 0;
			bFirst = false;
		}
		else if (FString* Value = HeadValueFor(Line))
		{
			*Value = FString(UTF8_TO_TCHAR(Line.substr(Line.find(':') + 1).c_str())).TrimStartAndEnd();
		}
		else if (Line.size() > 13 && strncasecmp(Line.c_str(), "content-type:", 13) == 0)
		{
			// Keeps only the media type: "Text/Event-Stream; charset=utf-8" becomes
			// "text/event-stream".
			const std::string Value = Line.substr(13, Line.find(';') == std::string::npos ? std::string::npos : Line.find(';') - 13);
			ContentType = FString(UTF8_TO_TCHAR(Value.c_str())).TrimStartAndEnd().ToLower();
		}
		LineStart = LineEnd + 1;
	}
}

namespace
{
	/** A plain non-negative decimal number ("3", "2500", "1.5"), blanks around it allowed; none too long to hold. */
	bool ParseDecimal(const FString& Text, double& OutValue)
	{
		// Rejects signs, exponents, a second point, and text with no digits such as ".".
		const FString Trimmed = Text.TrimStartAndEnd();
		int32 Digits = 0;
		int32 Points = 0;
		for (const TCHAR Char : Trimmed)
		{
			Digits += FChar::IsDigit(Char) ? 1 : 0;
			Points += Char == TEXT('.') ? 1 : 0;
			if (!FChar::IsDigit(Char) && Char != TEXT('.'))
			{
				return false;
			}
		}
		if (Digits == 0 || Points > 1)
		{
			return false;
		}
		OutValue = FCString::Atod(*Trimmed);
		return FMath::IsFinite(OutValue);
	}
}

// Tries retry-after-ms first ("2500" gives 2.5), then retry-after in seconds ("3" gives 3), then
// retry-after as an HTTP date. Returns -1 when no hint can be used.
double SorvanixRetryAfter::WaitSeconds(const FString& RetryAfterMs, const FString& RetryAfter, const FString& Date, const FDateTime& Now)
{
	double Value = 0.0;
	if (ParseDecimal(RetryAfterMs, Value))
	{
		return Value / 1000.0;
	}
	if (ParseDecimal(RetryAfter, Value))
	{
		return Value;
	}
	FDateTime Until;
	if (!FDateTime::ParseHttpDate(RetryAfter, Until))
	{
		return -1.0;
	}
	// The date is measured from the reply's own Date header when it parses, so the local clock's
	// offset does not enter; otherwise from Now.
	FDateTime From = Now;
	FDateTime Sent;
	if (FDateTime::ParseHttpDate(Date, Sent))
	{
		From = Sent;
	}
	// A date already in the past gives 0, never a negative wait.
	return FMath::Max((Until - From).GetTotalSeconds(), 0.0);
}
