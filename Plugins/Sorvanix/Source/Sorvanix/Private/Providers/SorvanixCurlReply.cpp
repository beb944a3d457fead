#include "Providers/SorvanixCurlReply.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

FCurlReplyReader::FCurlReplyReader(FSSEEventReader& InEvents)
	: Events(InEvents)
{
}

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
	for (;;)
	{
		size_t End = HeadBytes.find("\r\n\r\n");
		size_t Separator = 4;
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
			bHeadDone = true;
			return true;
		}
		RetryAfterSeconds = -1.0;
		ContentType.Reset();
	}
}

void FCurlReplyReader::ReadHead(const std::string& Head)
{
	size_t LineStart = 0;
	bool bFirst = true;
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
			Status = (Line.rfind("HTTP/", 0) == 0 && Blank != std::string::npos) ? std::atoi(Line.c_str() + Blank + 1) : 0;
			bFirst = false;
		}
		else if (Line.size() > 12 && strncasecmp(Line.c_str(), "retry-after:", 12) == 0)
		{
			char* NumberEnd = nullptr;
			const double Seconds = std::strtod(Line.c_str() + 12, &NumberEnd);
			RetryAfterSeconds = (NumberEnd != Line.c_str() + 12 && Seconds >= 0.0) ? Seconds : -1.0;
		}
		else if (Line.size() > 13 && strncasecmp(Line.c_str(), "content-type:", 13) == 0)
		{
			const std::string Value = Line.substr(13, Line.find(';') == std::string::npos ? std::string::npos : Line.find(';') - 13);
			ContentType = FString(UTF8_TO_TCHAR(Value.c_str())).TrimStartAndEnd().ToLower();
		}
		LineStart = LineEnd + 1;
	}
}
