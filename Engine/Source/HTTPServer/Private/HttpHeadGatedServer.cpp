#include "HttpHeadGatedServer.h"

#include "HttpServerConstants.h"

#include "HAL/PlatformTime.h"
#include "HAL/UnrealMemory.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace HttpHeadDeadline
{
	namespace
	{
		std::atomic<double> Seconds{10.0};
	}

	double GetSeconds()
	{
		return Seconds.load();
	}

	void SetSeconds(double InSeconds)
	{
		Seconds.store(InSeconds);
	}
}

namespace HttpUnadmittedConnections
{
	namespace
	{
		std::atomic<int32> SetValue{0};
	}

	int32 GetMax()
	{
		if (const int32 Set = SetValue.load())
		{
			return Set;
		}
		rlimit Limit{};
		const rlim_t Descriptors = ::getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY ? Limit.rlim_cur : 4096;
		return static_cast<int32>(std::clamp<rlim_t>(Descriptors / 4, 16, 1024));
	}

	void SetMax(int32 Max)
	{
		SetValue.store(std::max(0, Max));
	}
}

namespace HttpKeepAliveDeadline
{
	namespace
	{
		std::atomic<double> Seconds{0.0};
	}

	double GetSeconds()
	{
		const double Set = Seconds.load();
		return Set > 0.0 ? Set : static_cast<double>(HttpServerConnectionSettings::KeepAliveTimeoutSeconds);
	}

	void SetSeconds(double InSeconds)
	{
		Seconds.store(std::max(0.0, InSeconds));
	}
}

namespace HttpBodyDeadline
{
	namespace
	{
		std::atomic<double> Seconds{10.0};
	}

	double GetSeconds()
	{
		return Seconds.load();
	}

	void SetSeconds(double InSeconds)
	{
		Seconds.store(InSeconds);
	}
}

namespace HttpHeadGateConfig
{
	/** A head this large without its blank line is no request this server serves; the connection ends. */
	constexpr size_t MaxHeadBytes = 64u * 1024u;
	/** Bytes taken from the socket at a time, also while a route reads a body line by line. */
	constexpr size_t ReadChunkBytes = 16u * 1024u;
	constexpr int MaxEventsPerWait = 256;
	/** Seconds of silence a body read or a reply write may meet before the request is given up. */
	constexpr int IoTimeoutMilliseconds = 5000;
	/**
	 * How long a worker that has just answered waits on the connection for its next head before it
	 * hands the connection back to the loop. A client that asks again at once (a script, a tool
	 * sequence) is then served by the thread its bytes wake, without the loop's and the pool's
	 * hand-offs; an idle connection costs the worker no more than this, once per answer.
	 */
	constexpr int NextHeadGraceMilliseconds = 2;
	/**
	 * How long a connection closed on a request whose input was not all read goes on being read (and
	 * what comes discarded) before it is closed: closing at once with bytes unread resets the
	 * connection, and a client still sending its body would then lose the answer it was given.
	 */
	constexpr double LingerSeconds = 5.0;
	/**
	 * Reply bytes a connection may hold that its client has not yet read: the loop writes them out,
	 * so that a client slow to read holds no worker. A reply larger than this is written by its
	 * worker, which waits while the socket is full, as before.
	 */
	constexpr size_t MaxUnreadReplyBytes = 16u * 1024u * 1024u;
	/**
	 * Each byte of a body that comes moves its deadline on by the time this rate takes for it: a body
	 * that keeps coming at least this fast is taken whole however large (a big call from a page on a
	 * busy machine), while one that trickles still meets its deadline.
	 */
	constexpr double MinBodyBytesPerSecond = 64.0 * 1024.0;
	/** Reads of a lingering connection per wake-up, so that a fast sender does not keep the loop from the others. */
	constexpr int LingerReadsPerWake = 16;
	const char* const HeadEnd = "\r\n\r\n";
	/** What a head that cannot be framed is answered with; nothing after it on the connection is served. */
	const char* const BadHeadReply = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

namespace
{
	double Now()
	{
		return FPlatformTime::Seconds();
	}

	/** A body's deadline once Received more of its bytes have come. */
	double BodyDeadlineAfter(double Deadline, size_t Received)
	{
		return Deadline + static_cast<double>(Received) / HttpHeadGateConfig::MinBodyBytesPerSecond;
	}

	void CloseSocket(int Socket)
	{
		::shutdown(Socket, SHUT_RDWR);
		::close(Socket);
	}

	/** Waits until the socket can be read or written; false on time-out or error. */
	bool WaitForSocket(int Socket, short Events, int Milliseconds)
	{
		pollfd Poll{Socket, Events, 0};
		for (;;)
		{
			const int Ready = ::poll(&Poll, 1, Milliseconds);
			if (Ready < 0 && errno == EINTR)
			{
				continue;
			}
			return Ready > 0;
		}
	}

	/** Bytes the socket holds that its client has not read yet; -1 when the system does not say. */
	int NumQueuedForClient(int Socket)
	{
		int Queued = 0;
		return ::ioctl(Socket, SIOCOUTQ, &Queued) == 0 ? Queued : -1;
	}

	/** Whether the client read since Queued was taken: what the socket holds for it went down. */
	bool HasClientRead(int Socket, int& Queued)
	{
		const int Before = Queued;
		Queued = NumQueuedForClient(Socket);
		return Before >= 0 && Queued >= 0 && Queued < Before;
	}

	/**
	 * Waits until the socket takes more of a reply; false once its client has read nothing for the
	 * write time limit. A full socket wakes its writer only once a good part of it is free, so a
	 * client that reads slowly is told from one that reads nothing by what the socket still holds.
	 */
	bool WaitToWrite(int Socket)
	{
		for (int Queued = NumQueuedForClient(Socket);;)
		{
			if (WaitForSocket(Socket, POLLOUT, HttpHeadGateConfig::IoTimeoutMilliseconds))
			{
				return true;
			}
			if (!HasClientRead(Socket, Queued))
			{
				return false;
			}
		}
	}

	void AddressText(const sockaddr_storage& Address, std::string& OutIp, int& OutPort)
	{
		char Text[INET6_ADDRSTRLEN] = {};
		if (Address.ss_family == AF_INET)
		{
			const sockaddr_in& V4 = reinterpret_cast<const sockaddr_in&>(Address);
			::inet_ntop(AF_INET, &V4.sin_addr, Text, sizeof(Text));
			OutPort = ntohs(V4.sin_port);
		}
		else if (Address.ss_family == AF_INET6)
		{
			const sockaddr_in6& V6 = reinterpret_cast<const sockaddr_in6&>(Address);
			::inet_ntop(AF_INET6, &V6.sin6_addr, Text, sizeof(Text));
			OutPort = ntohs(V6.sin6_port);
		}
		OutIp = Text;
	}

	/** An end of a connection as the library reports it; read from the socket once. */
	struct FEndpoint
	{
		bool bKnown = false;
		std::string Ip;
		int Port = 0;
	};

	/**
	 * The body of the request at the front of a connection, waited for by the loop: a worker takes
	 * the request only once the whole of it has come (or its deadline has passed), so that a client
	 * sending slowly holds no worker. Offsets are into the connection's buffer, which nothing
	 * compacts while the loop waits.
	 */
	struct FAwaitedBody
	{
		bool bActive = false;
		bool bChunked = false;
		/** Where the request ends in the buffer: known from the head for a body of a given length. */
		size_t End = 0;
		/** A chunked body: where the next chunk-size (or trailer) line starts, and the data bytes so far. */
		size_t ScanAt = 0;
		bool bInTrailers = false;
		uint64_t DataBytes = 0;
		/** When the body must have come: counted from the end of its head, moved on by what comes (see MinBodyBytesPerSecond). */
		double Deadline = 0.0;
		/** The loop has told the client to go on sending ("100 Continue"); the library's own is then not sent again. */
		bool bContinueSent = false;
	};

	/** What the loop does with a connection once the reply bytes it holds are out. */
	enum class EAfterReply
	{
		/** No reply bytes are held. */
		None,
		AwaitRequest,
		Linger,
		Close
	};

	/** What is known of an awaited body's end from the bytes buffered so far. */
	enum class EBodyEnd
	{
		NotYet,
		Found,
		/** The body breaks its framing or grows past the limit: the worker answers that without waiting. */
		Unframed
	};

	/** How a request head says its body is framed. */
	struct FHeadFraming
	{
		/** False for a head whose request line or framing headers cannot be read one way only. */
		bool bValid = false;
		bool bChunked = false;
		uint64_t ContentLength = 0;
		size_t HeadBytes = 0;

		/** True when the library has taken the whole request (head and body) and nothing of the next. */
		bool IsWhollyTaken(size_t Taken) const
		{
			// Where a chunked body ends is the library's to find: such a connection is not reused.
			return !bChunked && Taken == HeadBytes + ContentLength;
		}
	};

	/**
	 * A request whose route answers later. The worker that read it lets the connection go, dropping
	 * the library's reply; once the answer is given, a worker serves the request again from its head
	 * alone, and the route's answer is what the library writes then.
	 */
	struct FDeferral
	{
		/** Non-zero from the route's call until the answer is given. */
		uint64_t Id = 0;
		/** The worker has let the connection go: the answer's giver hands it to a worker. */
		bool bParked = false;
		/** The route's answer, once given; the replay's route writes it. */
		std::function<void(httplib::Response&)> Answer;
		/** What the first serving knew: the head, its framing, whether it was the connection's last. */
		FHeadFraming Framing;
		bool bLastRequest = false;
	};

	/** One accepted connection and the bytes read from it that no request has taken yet. */
	struct FConnection
	{
		int Socket = -1;
		std::string Buffered;
		size_t Consumed = 0;
		double Deadline = 0.0;
		int32 RequestsServed = 0;
		/** Closed for requests: what still comes is read and dropped until the client closes or Deadline passes. */
		bool bLingering = false;
		/** The request being served: bytes the library has taken of it, and when its reads give up. */
		size_t TakenByRequest = 0;
		double ReadDeadline = 0.0;
		/** The reply to the request being served says the connection ends. */
		bool bReplyEndsConnection = false;
		/** The library asks for both ends with every request; they do not change while the connection lives. */
		FEndpoint Remote;
		FEndpoint Local;
		/** A request on it passed the server's own checks; until then it is among the first closed when too many wait. */
		bool bAdmitted = false;
		/** Order of acceptance: the oldest unadmitted connection is closed first. */
		uint64_t Sequence = 0;
		FAwaitedBody Awaited;
		/** Set while a request is served when the loop already said "100 Continue" for it. */
		bool bContinueSent = false;
		/** Reply bytes the socket has not taken yet (from UnreadSent on), and what follows once it has. */
		std::string Unread;
		size_t UnreadSent = 0;
		/** What the socket held for the client when the write-out's deadline was last set. */
		int QueuedAtDeadline = -1;
		EAfterReply AfterReply = EAfterReply::None;
		/** The head of the request being served, kept for its replay should its answer come later. */
		std::string RequestHead;
		FDeferral Deferral;
		/** The request is being served again with its answer: its head is read from RequestHead. */
		bool bReplaying = false;
		size_t ReplayRead = 0;

		size_t NumUnread() const { return Unread.size() - UnreadSent; }

		size_t NumBuffered() const { return Buffered.size() - Consumed; }

		/** Drops what requests have taken, so the buffer holds only what is still to come. */
		void Compact()
		{
			Buffered.erase(0, Consumed);
			Consumed = 0;
		}

		bool HasWholeHead() const
		{
			return Buffered.find(HttpHeadGateConfig::HeadEnd, Consumed) != std::string::npos;
		}

		/** The head waiting at the front of the buffer, its blank line included; empty when it is not whole. */
		std::string_view NextHead() const
		{
			const size_t End = Buffered.find(HttpHeadGateConfig::HeadEnd, Consumed);
			return End == std::string::npos ? std::string_view() : std::string_view(Buffered).substr(Consumed, End + 4 - Consumed);
		}

		/** Starts serving the request at the front; a body the loop waited for keeps the deadline it had there. */
		void BeginRequest(double DefaultReadDeadline)
		{
			RequestHead.assign(NextHead());
			TakenByRequest = 0;
			ReadDeadline = Awaited.bActive ? Awaited.Deadline : DefaultReadDeadline;
			bContinueSent = Awaited.bContinueSent;
			bReplyEndsConnection = false;
			Awaited = FAwaitedBody();
		}
	};

	bool IsControl(unsigned char Char)
	{
		return Char < 0x20 || Char == 0x7F;
	}

	std::string_view TrimBlanks(std::string_view Text)
	{
		while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t'))
		{
			Text.remove_prefix(1);
		}
		while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t'))
		{
			Text.remove_suffix(1);
		}
		return Text;
	}

	bool EqualsIgnoringCase(std::string_view A, std::string_view B)
	{
		return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) { return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y)); });
	}

	/** "METHOD target HTTP/1.x" with single blanks between and no control character. */
	bool IsRequestLine(std::string_view Line)
	{
		if (std::any_of(Line.begin(), Line.end(), [](char Char) { return IsControl(static_cast<unsigned char>(Char)); }))
		{
			return false;
		}
		const size_t First = Line.find(' ');
		const size_t Second = First == std::string_view::npos ? First : Line.find(' ', First + 1);
		if (First == 0 || Second == std::string_view::npos || Second == First + 1 || Line.find(' ', Second + 1) != std::string_view::npos)
		{
			return false;
		}
		const std::string_view Version = Line.substr(Second + 1);
		return Version == "HTTP/1.1" || Version == "HTTP/1.0";
	}

	/**
	 * Adds the lengths a Content-Length value gives (a list of the same number is one length); false
	 * for a value that is no number or names another length than one seen before.
	 */
	bool AddContentLength(std::string_view Value, bool& bOutSeen, uint64_t& InOutLength)
	{
		for (size_t Start = 0; Start <= Value.size();)
		{
			size_t End = Value.find(',', Start);
			End = End == std::string_view::npos ? Value.size() : End;
			const std::string_view Digits = TrimBlanks(Value.substr(Start, End - Start));
			if (Digits.empty() || Digits.size() > 18 || !std::all_of(Digits.begin(), Digits.end(), [](char Char) { return Char >= '0' && Char <= '9'; }))
			{
				return false;
			}
			const uint64_t Length = std::stoull(std::string(Digits));
			if (bOutSeen && Length != InOutLength)
			{
				return false;
			}
			bOutSeen = true;
			InOutLength = Length;
			Start = End + 1;
		}
		return true;
	}

	/**
	 * Reads how a whole head frames its request: a request line of its three parts, header lines of
	 * a name and a colon, and one body length (Content-Length, or chunked alone). Anything the
	 * library could read another way than the client meant is not valid.
	 */
	FHeadFraming ReadHeadFraming(std::string_view Head)
	{
		FHeadFraming Framing;
		Framing.HeadBytes = Head.size();
		size_t LineEnd = Head.find("\r\n");
		if (!IsRequestLine(Head.substr(0, LineEnd)))
		{
			return Framing;
		}
		bool bLengthSeen = false;
		int32 NumTransferEncodings = 0;
		for (size_t Start = LineEnd + 2; Start < Head.size(); Start = LineEnd + 2)
		{
			LineEnd = Head.find("\r\n", Start);
			const std::string_view Line = Head.substr(Start, LineEnd - Start);
			if (Line.empty())
			{
				break;
			}
			const size_t Colon = Line.find(':');
			if (Colon == 0 || Colon == std::string_view::npos || Line.front() == ' ' || Line.front() == '\t'
				|| std::any_of(Line.begin(), Line.end(), [](char Char) { return Char != '\t' && IsControl(static_cast<unsigned char>(Char)); }))
			{
				return Framing;
			}
			const std::string_view Name = Line.substr(0, Colon);
			const std::string_view Value = TrimBlanks(Line.substr(Colon + 1));
			if (EqualsIgnoringCase(Name, "Content-Length") && !AddContentLength(Value, bLengthSeen, Framing.ContentLength))
			{
				return Framing;
			}
			if (EqualsIgnoringCase(Name, "Transfer-Encoding"))
			{
				// Only "chunked" is read as a coding; anything else would leave the body's end unknown.
				if (++NumTransferEncodings > 1 || !EqualsIgnoringCase(Value, "chunked"))
				{
					return Framing;
				}
				Framing.bChunked = true;
			}
		}
		// Both would say where the body ends, perhaps differently.
		Framing.bValid = !(Framing.bChunked && bLengthSeen);
		return Framing;
	}

	/** The longest chunk-size or trailer line the loop reads while it waits for a chunked body. */
	constexpr size_t MaxChunkLineBytes = 4096;

	/** The hexadecimal chunk size at the start of a chunk-size line (extensions after ';' ignored); false when there is none. */
	bool ReadChunkSize(std::string_view Line, uint64_t& OutSize)
	{
		const std::string_view Digits = TrimBlanks(Line.substr(0, Line.find(';')));
		if (Digits.empty() || Digits.size() > 15)
		{
			return false;
		}
		OutSize = 0;
		for (const char Char : Digits)
		{
			const int Value = std::isxdigit(static_cast<unsigned char>(Char)) ? (std::isdigit(static_cast<unsigned char>(Char)) ? Char - '0' : std::tolower(Char) - 'a' + 10) : -1;
			if (Value < 0)
			{
				return false;
			}
			OutSize = OutSize * 16 + static_cast<uint64_t>(Value);
		}
		return true;
	}

	/**
	 * Follows a chunked body through what has been buffered, from where the last look stopped (so a
	 * body that comes a byte at a time is read once): chunks, the last (empty) chunk, then trailer
	 * lines up to a blank line. Found sets Body.End past that blank line.
	 */
	EBodyEnd FindChunkedBodyEnd(const std::string& Buffer, FAwaitedBody& Body, uint64_t MaxDataBytes)
	{
		for (;;)
		{
			const size_t LineEnd = Buffer.find("\r\n", Body.ScanAt);
			if (LineEnd == std::string::npos)
			{
				return Buffer.size() - Body.ScanAt > MaxChunkLineBytes ? EBodyEnd::Unframed : EBodyEnd::NotYet;
			}
			const std::string_view Line = std::string_view(Buffer).substr(Body.ScanAt, LineEnd - Body.ScanAt);
			if (Line.size() > MaxChunkLineBytes)
			{
				return EBodyEnd::Unframed;
			}
			if (Body.bInTrailers)
			{
				Body.ScanAt = LineEnd + 2;
				if (Line.empty())
				{
					Body.End = Body.ScanAt;
					return EBodyEnd::Found;
				}
				continue;
			}
			uint64_t Size = 0;
			if (!ReadChunkSize(Line, Size) || Body.DataBytes + Size > MaxDataBytes)
			{
				return EBodyEnd::Unframed;
			}
			if (Size == 0)
			{
				Body.bInTrailers = true;
				Body.ScanAt = LineEnd + 2;
				continue;
			}
			const size_t ChunkEnd = LineEnd + 2 + static_cast<size_t>(Size);
			if (Buffer.size() < ChunkEnd + 2)
			{
				return EBodyEnd::NotYet;
			}
			if (Buffer.compare(ChunkEnd, 2, "\r\n") != 0)
			{
				return EBodyEnd::Unframed;
			}
			Body.DataBytes += Size;
			Body.ScanAt = ChunkEnd + 2;
		}
	}

	/** What the buffer shows of the awaited body's end. */
	EBodyEnd FindBodyEnd(const std::string& Buffer, FAwaitedBody& Body, uint64_t MaxDataBytes)
	{
		if (Body.bChunked)
		{
			return FindChunkedBodyEnd(Buffer, Body, MaxDataBytes);
		}
		return Buffer.size() >= Body.End ? EBodyEnd::Found : EBodyEnd::NotYet;
	}

	/**
	 * A whole head read as the library reads it (a framed head only: ReadHeadFraming has passed it):
	 * the method, the target, the path decoded, the query, and each header whose value is not blank,
	 * trimmed and decoded. What the server's check decides on this is what it decides on the
	 * library's own request.
	 */
	httplib::Request ParseHead(std::string_view Head)
	{
		httplib::Request Request;
		size_t LineEnd = Head.find("\r\n");
		const std::string_view RequestLine = Head.substr(0, LineEnd);
		const size_t First = RequestLine.find(' ');
		const size_t Second = RequestLine.find(' ', First + 1);
		Request.method = std::string(RequestLine.substr(0, First));
		Request.target = std::string(RequestLine.substr(First + 1, Second - First - 1));
		Request.version = std::string(RequestLine.substr(Second + 1));
		const size_t Query = Request.target.find('?');
		Request.path = httplib::detail::decode_url(Request.target.substr(0, Query), false);
		if (Query != std::string::npos)
		{
			httplib::detail::parse_query_text(Request.target.substr(Query + 1), Request.params);
		}
		for (size_t Start = LineEnd + 2; Start < Head.size(); Start = LineEnd + 2)
		{
			LineEnd = Head.find("\r\n", Start);
			const std::string_view Line = Head.substr(Start, LineEnd - Start);
			const size_t Colon = Line.find(':');
			const std::string_view Value = TrimBlanks(Line.substr(Colon == std::string_view::npos ? Line.size() : Colon + 1));
			if (Line.empty() || Colon == std::string_view::npos || Value.empty())
			{
				continue;
			}
			Request.headers.emplace(std::string(Line.substr(0, Colon)), httplib::detail::decode_url(std::string(Value), false));
		}
		return Request;
	}

	enum class ESendUnread
	{
		AllOut,
		/** The socket takes no more for now. */
		Full,
		Failed
	};

	/** Sends what the socket takes of a connection's held reply bytes, without waiting. */
	ESendUnread SendUnread(FConnection& Connection)
	{
		while (Connection.NumUnread() > 0)
		{
			const ssize_t Sent = ::send(Connection.Socket, Connection.Unread.data() + Connection.UnreadSent, Connection.NumUnread(), MSG_NOSIGNAL | MSG_DONTWAIT);
			if (Sent > 0)
			{
				Connection.UnreadSent += static_cast<size_t>(Sent);
				continue;
			}
			if (Sent < 0 && errno == EINTR)
			{
				continue;
			}
			return Sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? ESendUnread::Full : ESendUnread::Failed;
		}
		Connection.Unread.clear();
		Connection.UnreadSent = 0;
		return ESendUnread::AllOut;
	}

	/** The interim answer a client that asked for it waits for before it sends its body. */
	const std::string_view ContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

	/** The library's view of a connection: buffered bytes first, then the socket, each wait bounded. */
	class FConnectionStream final : public httplib::Stream
	{
	public:
		explicit FConnectionStream(FConnection& InConnection)
			: Connection(InConnection)
		{
		}

		virtual bool is_readable() const override
		{
			if (Connection.bReplaying)
			{
				return Connection.ReplayRead < Connection.RequestHead.size();
			}
			return Connection.NumBuffered() > 0 || WaitForSocket(Connection.Socket, POLLIN, ReadWaitMilliseconds());
		}

		virtual bool is_writable() const override
		{
			return WaitToWrite(Connection.Socket);
		}

		virtual ssize_t read(char* Data, size_t Size) override
		{
			if (Connection.bReplaying)
			{
				// The replay reads the head again and nothing more: the body was taken the first time.
				const size_t Taken = std::min(Size, Connection.RequestHead.size() - Connection.ReplayRead);
				std::memcpy(Data, Connection.RequestHead.data() + Connection.ReplayRead, Taken);
				Connection.ReplayRead += Taken;
				return static_cast<ssize_t>(Taken);
			}
			if (Connection.NumBuffered() == 0 && !FillBuffer())
			{
				return -1;
			}
			if (Connection.NumBuffered() == 0)
			{
				return 0;
			}
			const size_t Taken = std::min(Size, Connection.NumBuffered());
			std::memcpy(Data, Connection.Buffered.data() + Connection.Consumed, Taken);
			Connection.Consumed += Taken;
			Connection.TakenByRequest += Taken;
			return static_cast<ssize_t>(Taken);
		}

		/**
		 * The library writes a reply's head and its body separately. The head of a reply whose length
		 * it announces is held and goes out with the body in one send (one packet for a small reply,
		 * which the client then reads at once); streamed replies announce no length and go out as
		 * they are written.
		 */
		virtual ssize_t write(const char* Data, size_t Size) override
		{
			// A reply made before the route's answer exists is dropped; the replay writes the real one.
			if (Connection.Deferral.Id != 0 && !Connection.bReplaying)
			{
				return static_cast<ssize_t>(Size);
			}
			// The client was told to go on (or did without) the first time the request was served.
			if ((Connection.bContinueSent || Connection.bReplaying) && std::string_view(Data, Size) == ContinueReply)
			{
				Connection.bContinueSent = false;
				return static_cast<ssize_t>(Size);
			}
			if (HeldHead.empty() && IsReplyHeadEndingConnection(Data, Size))
			{
				Connection.bReplyEndsConnection = true;
			}
			if (HeldHead.empty() && IsHeadOfSizedReply(Data, Size))
			{
				HeldHead.assign(Data, Size);
				return static_cast<ssize_t>(Size);
			}
			const bool bSent = SendAll(HeldHead.data(), HeldHead.size(), Data, Size, !HeldHead.empty());
			HeldHead.clear();
			return bSent ? static_cast<ssize_t>(Size) : -1;
		}

		/** Sends a head still held (a reply without a body); false when the connection failed. */
		bool FlushHeldHead()
		{
			const bool bSent = SendAll(HeldHead.data(), HeldHead.size(), nullptr, 0, true);
			HeldHead.clear();
			return bSent;
		}

		virtual void get_remote_ip_and_port(std::string& OutIp, int& OutPort) const override
		{
			ReadEndpoint(Connection.Remote, ::getpeername, OutIp, OutPort);
		}

		virtual void get_local_ip_and_port(std::string& OutIp, int& OutPort) const override
		{
			ReadEndpoint(Connection.Local, ::getsockname, OutIp, OutPort);
		}

		virtual socket_t socket() const override
		{
			return Connection.Socket;
		}

	private:
		using FAddressQuery = int (*)(int, sockaddr*, socklen_t*);

		/** A reply head saying "Connection: close" (the library does not end the connection for it). */
		static bool IsReplyHeadEndingConnection(const char* Data, size_t Size)
		{
			const std::string_view Text(Data, Size);
			return Text.starts_with("HTTP/1.") && Text.find("\r\nConnection: close\r\n") != std::string_view::npos;
		}

		/** How long a read may wait: the quiet-time limit, cut short by the request's own deadline. */
		int ReadWaitMilliseconds() const
		{
			const double Left = (Connection.ReadDeadline - Now()) * 1000.0;
			return static_cast<int>(std::clamp(std::ceil(Left), 0.0, static_cast<double>(HttpHeadGateConfig::IoTimeoutMilliseconds)));
		}

		static bool IsHeadOfSizedReply(const char* Data, size_t Size)
		{
			const std::string_view Text(Data, Size);
			return Text.starts_with("HTTP/1.") && Text.ends_with(HttpHeadGateConfig::HeadEnd) && Text.find("\r\nContent-Length:") != std::string_view::npos;
		}

		/**
		 * Sends First then Second, in as few calls as the socket takes them, waiting a bounded time
		 * while it is full. What a full socket does not take of a whole reply (bWholeReply: its
		 * length announced, nothing more to come) is instead kept for the loop to write out, up to a
		 * limit, so that the worker goes on; a streamed reply's parts go out as they are written.
		 */
		bool SendAll(const char* First, size_t FirstSize, const char* Second, size_t SecondSize, bool bWholeReply)
		{
			if (Connection.NumUnread() > 0)
			{
				// Behind what is held, in order.
				Connection.Unread.append(First, FirstSize).append(Second, SecondSize);
				return SendUnreadDownTo(bWholeReply ? MaxUnreadBytes() : 0);
			}
			iovec Parts[2] = {{const_cast<char*>(First), FirstSize}, {const_cast<char*>(Second), SecondSize}};
			size_t Index = 0;
			const auto SkipSent = [&Parts, &Index]()
			{
				while (Index < 2 && Parts[Index].iov_len == 0)
				{
					++Index;
				}
			};
			for (SkipSent(); Index < 2; SkipSent())
			{
				msghdr Message{};
				Message.msg_iov = Parts + Index;
				Message.msg_iovlen = 2 - Index;
				ssize_t Sent = ::sendmsg(Connection.Socket, &Message, MSG_NOSIGNAL);
				if (Sent < 0 && errno == EINTR)
				{
					continue;
				}
				if (Sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && bWholeReply && Parts[Index].iov_len + (Index == 0 ? Parts[1].iov_len : 0) <= MaxUnreadBytes())
				{
					for (; Index < 2; ++Index)
					{
						Connection.Unread.append(static_cast<const char*>(Parts[Index].iov_base), Parts[Index].iov_len);
					}
					return true;
				}
				if (Sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
				{
					if (!WaitToWrite(Connection.Socket))
					{
						return false;
					}
					continue;
				}
				if (Sent < 0)
				{
					return false;
				}
				// The socket may take part of what was offered: what is left goes next.
				while (Sent > 0)
				{
					const size_t Taken = std::min(static_cast<size_t>(Sent), Parts[Index].iov_len);
					Parts[Index].iov_base = static_cast<char*>(Parts[Index].iov_base) + Taken;
					Parts[Index].iov_len -= Taken;
					Sent -= static_cast<ssize_t>(Taken);
					SkipSent();
				}
			}
			return true;
		}

		/**
		 * How much of a whole reply the loop may write out for the worker. A replayed answer was
		 * already made whole in memory: holding it all costs nothing more, and its client, slow to read
		 * or not reading, must not hold the worker.
		 */
		size_t MaxUnreadBytes() const
		{
			return Connection.bReplaying ? std::numeric_limits<size_t>::max() : HttpHeadGateConfig::MaxUnreadReplyBytes;
		}

		/** While more reply bytes are held than Limit, waits (bounded) for the socket and sends them; false when it stays full or fails. */
		bool SendUnreadDownTo(size_t Limit)
		{
			while (Connection.NumUnread() > Limit)
			{
				const ESendUnread Sent = SendUnread(Connection);
				if (Sent == ESendUnread::Failed || (Sent == ESendUnread::Full && !WaitToWrite(Connection.Socket)))
				{
					return false;
				}
			}
			return true;
		}

		void ReadEndpoint(FEndpoint& Endpoint, FAddressQuery Query, std::string& OutIp, int& OutPort) const
		{
			if (!Endpoint.bKnown)
			{
				sockaddr_storage Address{};
				socklen_t Length = sizeof(Address);
				Endpoint.bKnown = Query(Connection.Socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0;
				if (Endpoint.bKnown)
				{
					AddressText(Address, Endpoint.Ip, Endpoint.Port);
				}
			}
			if (Endpoint.bKnown)
			{
				OutIp = Endpoint.Ip;
				OutPort = Endpoint.Port;
			}
		}

		/** Takes what the socket has (waiting a bounded time for it); false on error or time-out, true with nothing at its end. */
		bool FillBuffer()
		{
			if (Now() >= Connection.ReadDeadline)
			{
				return false;
			}
			Connection.Compact();
			char Chunk[HttpHeadGateConfig::ReadChunkBytes];
			for (;;)
			{
				const ssize_t Received = ::recv(Connection.Socket, Chunk, sizeof(Chunk), 0);
				if (Received >= 0)
				{
					Connection.Buffered.append(Chunk, static_cast<size_t>(Received));
					Connection.ReadDeadline = BodyDeadlineAfter(Connection.ReadDeadline, static_cast<size_t>(Received));
					return true;
				}
				if (errno == EINTR)
				{
					continue;
				}
				// A body that has not come by the request's deadline is given up, however long it trickles.
				if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitForSocket(Connection.Socket, POLLIN, ReadWaitMilliseconds()))
				{
					return false;
				}
			}
		}

		FConnection& Connection;
		/** The head of the reply being written, until its body comes. */
		std::string HeldHead;
	};

	/** The connection whose request this thread serves (a worker serves one at a time), for routes to admit it. */
	thread_local FConnection* ServedConnection = nullptr;
	/** The answer the request this thread serves again was given; null unless it replays one. */
	thread_local const std::function<void(httplib::Response&)>* ReplayAnswer = nullptr;


	/** The library's task queue for accepted sockets: the server's socket hand-over runs on the accept thread itself. */
	class FInlineTaskQueue final : public httplib::TaskQueue
	{
	public:
		explicit FInlineTaskQueue(TFunction<void()> InOnShutdown)
			: OnShutdown(MoveTemp(InOnShutdown))
		{
		}

		virtual void enqueue(std::function<void()> Task) override
		{
			Task();
		}

		virtual void shutdown() override
		{
			OnShutdown();
		}

	private:
		TFunction<void()> OnShutdown;
	};
}

/**
 * The event loop that waits for request heads, and the workers that serve one request each. A
 * connection is owned by exactly one of: the waiting set (the loop reads it), the ready queue, or
 * the worker serving it; it moves between them under the mutex, which orders one owner's last touch
 * before the next owner's first.
 */
class FHeadGatedHttpServer::FGate : public std::enable_shared_from_this<FHeadGatedHttpServer::FGate>
{
public:
	using FServeRequest = TFunction<bool(FConnection&, bool bLastRequest, bool& bOutClosed)>;

	FGate(int32 NumWorkers, size_t MaxRequestsPerConnection, double InKeepAliveSeconds, FServeRequest InServe, FBodyWaitCheck InBodyWaitCheck, uint64_t InMaxBodyBytes)
		: MaxRequests(MaxRequestsPerConnection)
		, MaxUnadmitted(static_cast<size_t>(HttpUnadmittedConnections::GetMax()))
		, HeadSeconds(HttpHeadDeadline::GetSeconds())
		, BodySeconds(HttpBodyDeadline::GetSeconds())
		, KeepAliveSeconds(InKeepAliveSeconds)
		, Serve(MoveTemp(InServe))
		, BodyWaitCheck(MoveTemp(InBodyWaitCheck))
		, MaxBodyBytes(InMaxBodyBytes)
	{
		Poller = ::epoll_create1(EPOLL_CLOEXEC);
		WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
		epoll_event Event{};
		Event.events = EPOLLIN;
		Event.data.ptr = nullptr;
		::epoll_ctl(Poller, EPOLL_CTL_ADD, WakeFd, &Event);
		Loop = std::thread([this]() { RunLoop(); });
		for (int32 Index = 0; Index < NumWorkers; ++Index)
		{
			Workers.emplace_back([this]() { RunWorker(); });
		}
	}

	~FGate()
	{
		Shutdown();
		::close(Poller);
		::close(WakeFd);
	}

	/** A socket the accept loop has just taken. */
	void Adopt(int Socket)
	{
		const int Flags = ::fcntl(Socket, F_GETFL, 0);
		::fcntl(Socket, F_SETFL, Flags | O_NONBLOCK);
		const int Yes = 1;
		::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &Yes, sizeof(Yes));
		FConnection* Connection = new FConnection();
		Connection->Socket = Socket;
		Connection->Sequence = NextSequence++;
		WaitForHead(Connection, HeadSeconds);
	}

	/**
	 * Holds the accept thread while more strangers wait than the cap allows, until the loop has
	 * closed the oldest, so that later connections wait in the system's queue rather than in this
	 * process's descriptors: on a busy machine the loop can fall behind, and the accept thread alone
	 * would otherwise take descriptors up to the process's limit, which every file the editor opens
	 * meanwhile then meets. IsListenerStopping ends the wait when the server stops.
	 */
	void WaitForRoomForStrangers(const std::function<bool()>& IsListenerStopping)
	{
		std::unique_lock<std::mutex> Lock(Mutex);
		while (Unadmitted.size() > MaxUnadmitted && !bStopping && !IsListenerStopping())
		{
			RoomForStrangers.wait_for(Lock, std::chrono::milliseconds(50));
		}
	}

	/** Closes waiting connections and lets the workers finish the requests they serve; idempotent. */
	void Shutdown()
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			if (bStopping)
			{
				return;
			}
			bStopping = true;
		}
		WakeLoop();
		if (Loop.joinable())
		{
			Loop.join();
		}
		ReadyChanged.notify_all();
		for (std::thread& Worker : Workers)
		{
			Worker.join();
		}
		Workers.clear();
		// Parked connections, and those whose answer came late, wait for a worker that is no more.
		std::lock_guard<std::mutex> Lock(Mutex);
		bWorkersEnded = true;
		for (FConnection* Connection : Ready)
		{
			Close(Connection);
		}
		Ready.clear();
		for (const auto& [Id, Connection] : Deferrals)
		{
			if (Connection->Deferral.bParked)
			{
				Close(Connection);
			}
		}
		Deferrals.clear();
	}

	/** Marks the request the worker serves on Connection as answered later; the id its answer is given under. */
	uint64_t Defer(FConnection* Connection)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		const uint64_t Id = NextDeferralId++;
		Connection->Deferral = FDeferral();
		Connection->Deferral.Id = Id;
		Deferrals.emplace(Id, Connection);
		return Id;
	}

	/**
	 * Gives a deferred request its answer (any thread); a parked connection goes to a worker, one
	 * still being let go is replayed by its worker. Later answers, and answers to connections the
	 * server has closed, are dropped.
	 */
	void Resume(uint64_t Id, std::function<void(httplib::Response&)> WriteAnswer)
	{
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			const auto Found = Deferrals.find(Id);
			if (Found == Deferrals.end())
			{
				return;
			}
			FConnection* Connection = Found->second;
			Deferrals.erase(Found);
			Connection->Deferral.Answer = MoveTemp(WriteAnswer);
			if (!Connection->Deferral.bParked)
			{
				return;
			}
			if (bWorkersEnded)
			{
				Close(Connection);
				return;
			}
			Ready.push_back(Connection);
		}
		ReadyChanged.notify_one();
	}

	int32 NumWaiting() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return static_cast<int32>(Waiting.size());
	}

private:
	void WakeLoop()
	{
		const uint64_t One = 1;
		ssize_t Written;
		do
		{
			Written = ::write(WakeFd, &One, sizeof(One));
		}
		while (Written < 0 && errno == EINTR);
	}

	static void Close(FConnection* Connection)
	{
		CloseSocket(Connection->Socket);
		delete Connection;
	}

	/** Puts the connection in the waiting set and asks the loop to read it; closes it when the server is stopping. */
	void WaitForHead(FConnection* Connection, double Seconds)
	{
		HandToLoop(Connection, Seconds, EPOLLIN | EPOLLRDHUP);
	}

	/**
	 * Hands a connection whose client has not read all of its reply to the loop, which writes the
	 * rest out as the client reads and then does After; a client that reads nothing for the write
	 * time limit is closed on.
	 */
	void WriteOutThen(FConnection* Connection, EAfterReply After)
	{
		Connection->AfterReply = After;
		Connection->QueuedAtDeadline = NumQueuedForClient(Connection->Socket);
		HandToLoop(Connection, HttpHeadGateConfig::IoTimeoutMilliseconds / 1000.0, EPOLLOUT);
	}

	/** Puts the connection in the waiting set, the loop to wake for Events or at the deadline; closes it when the server is stopping. */
	void HandToLoop(FConnection* Connection, double Seconds, uint32_t Events)
	{
		Connection->Deadline = Now() + Seconds;
		bool bWakeLoop = false;
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			if (bStopping)
			{
				Close(Connection);
				return;
			}
			Waiting.insert(Connection);
			if (!Connection->bAdmitted)
			{
				Unadmitted.emplace(Connection->Sequence, Connection);
				// The loop, which owns waiting connections, closes the oldest.
				bWakeLoop |= Unadmitted.size() > MaxUnadmitted;
			}
			if (Connection->Deadline < NextSweep)
			{
				NextSweep = Connection->Deadline;
				bWakeLoop = true;
			}
			// Armed under the lock, so a sweep cannot close it in between.
			epoll_event Event{};
			Event.events = Events | EPOLLONESHOT;
			Event.data.ptr = Connection;
			if (::epoll_ctl(Poller, EPOLL_CTL_MOD, Connection->Socket, &Event) != 0)
			{
				::epoll_ctl(Poller, EPOLL_CTL_ADD, Connection->Socket, &Event);
			}
		}
		if (bWakeLoop)
		{
			WakeLoop();
		}
	}

	/**
	 * True when the connection is in the waiting set, so the loop owns it (loop thread). A worker
	 * hands a connection back by putting it there under the mutex after its last touch; the event
	 * that then wakes the loop is no ordering the language knows of, the mutex taken here is, so the
	 * loop reads the connection only after asking.
	 */
	bool IsWaiting(FConnection* Connection) const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return Waiting.contains(Connection);
	}

	/** Drops a connection from the waiting set (loop thread); true when it was there. */
	bool TakeFromWaiting(FConnection* Connection)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return ForgetWaiting(Connection);
	}

	/** Removes a waiting connection from the sets that hold it (under the mutex); true when it was waiting. */
	bool ForgetWaiting(FConnection* Connection)
	{
		Unadmitted.erase(Connection->Sequence);
		return Waiting.erase(Connection) > 0;
	}

	/** Closes the oldest unadmitted waiting connections beyond the cap (loop thread). */
	void CloseOldestUnadmitted()
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		if (Unadmitted.size() <= MaxUnadmitted)
		{
			return;
		}
		while (Unadmitted.size() > MaxUnadmitted)
		{
			FConnection* Oldest = Unadmitted.begin()->second;
			ForgetWaiting(Oldest);
			::epoll_ctl(Poller, EPOLL_CTL_DEL, Oldest->Socket, nullptr);
			Close(Oldest);
		}
		RoomForStrangers.notify_all();
	}

	void RunLoop()
	{
		epoll_event Events[HttpHeadGateConfig::MaxEventsPerWait];
		for (;;)
		{
			int TimeoutMilliseconds;
			{
				std::lock_guard<std::mutex> Lock(Mutex);
				if (bStopping)
				{
					break;
				}
				TimeoutMilliseconds = NextSweep == std::numeric_limits<double>::infinity()
					? -1 : static_cast<int>(std::clamp(std::ceil((NextSweep - Now()) * 1000.0), 0.0, 3600000.0));
			}
			const int Count = ::epoll_wait(Poller, Events, HttpHeadGateConfig::MaxEventsPerWait, TimeoutMilliseconds);
			for (int Index = 0; Index < Count; ++Index)
			{
				if (Events[Index].data.ptr == nullptr)
				{
					uint64_t Drained;
					while (::read(WakeFd, &Drained, sizeof(Drained)) > 0)
					{
					}
					continue;
				}
				ReadHead(static_cast<FConnection*>(Events[Index].data.ptr));
			}
			SweepIfDue();
			CloseOldestUnadmitted();
		}
		std::lock_guard<std::mutex> Lock(Mutex);
		for (FConnection* Connection : Waiting)
		{
			Close(Connection);
		}
		Waiting.clear();
		Unadmitted.clear();
	}

	/** What reading a waiting connection came to. */
	enum class ETaken
	{
		/** Nothing to serve yet: the loop waits for more. */
		More,
		/** A request (head, and a body the loop waited for) is here for a worker. */
		Request,
		/** The connection is over: closed, failed, or its head too large. */
		Over
	};

	/** Takes what a waiting connection sent; a request ready to be served goes to a worker. */
	void ReadHead(FConnection* Connection)
	{
		if (!IsWaiting(Connection))
		{
			return;
		}
		if (Connection->AfterReply != EAfterReply::None)
		{
			WriteOut(Connection);
			return;
		}
		if (Connection->bLingering)
		{
			Drain(Connection);
			return;
		}
		const ETaken Taken = TakeWhatCame(*Connection);
		if (Taken == ETaken::More)
		{
			if (Connection->Awaited.bActive)
			{
				SetWaitDeadline(Connection, Connection->Awaited.Deadline);
			}
			Rearm(Connection);
			return;
		}
		if (!TakeFromWaiting(Connection))
		{
			return;
		}
		if (Taken == ETaken::Over)
		{
			::epoll_ctl(Poller, EPOLL_CTL_DEL, Connection->Socket, nullptr);
			Close(Connection);
			return;
		}
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Ready.push_back(Connection);
		}
		ReadyChanged.notify_one();
	}

	/** Writes what the socket takes of a connection's held reply; once all is out, does what follows it (loop thread). */
	void WriteOut(FConnection* Connection)
	{
		const size_t SentBefore = Connection->UnreadSent;
		const ESendUnread Sent = SendUnread(*Connection);
		if (Sent == ESendUnread::Full)
		{
			if (Connection->UnreadSent != SentBefore)
			{
				Connection->QueuedAtDeadline = NumQueuedForClient(Connection->Socket);
				SetWaitDeadline(Connection, Now() + HttpHeadGateConfig::IoTimeoutMilliseconds / 1000.0);
			}
			Rearm(Connection, EPOLLOUT);
			return;
		}
		const EAfterReply After = Sent == ESendUnread::Failed ? EAfterReply::Close : Connection->AfterReply;
		Connection->AfterReply = EAfterReply::None;
		if (After == EAfterReply::Linger)
		{
			LingerThenClose(Connection);
		}
		else if (After == EAfterReply::AwaitRequest)
		{
			SetWaitDeadline(Connection, Now() + KeepAliveSeconds);
			// What the client sent meanwhile is already here, or wakes the loop when it comes.
			ReadHead(Connection);
		}
		else if (TakeFromWaiting(Connection))
		{
			::epoll_ctl(Poller, EPOLL_CTL_DEL, Connection->Socket, nullptr);
			Close(Connection);
		}
	}

	/**
	 * Reads what the socket holds until a request is ready for a worker: a whole head, and when the
	 * server lets the request in, its whole body. A head of a request the server refuses goes to a
	 * worker at once, its body unread.
	 */
	ETaken TakeWhatCame(FConnection& Connection)
	{
		char Chunk[HttpHeadGateConfig::ReadChunkBytes];
		for (;;)
		{
			if (Connection.HasWholeHead() && PrepareNextRequest(Connection) == ENextRequest::Serve)
			{
				return ETaken::Request;
			}
			const ssize_t Received = ::recv(Connection.Socket, Chunk, sizeof(Chunk), 0);
			if (Received > 0)
			{
				Connection.Buffered.append(Chunk, static_cast<size_t>(Received));
				if (Connection.Awaited.bActive)
				{
					Connection.Awaited.Deadline = BodyDeadlineAfter(Connection.Awaited.Deadline, static_cast<size_t>(Received));
				}
				if (!Connection.HasWholeHead() && Connection.NumBuffered() > HttpHeadGateConfig::MaxHeadBytes)
				{
					return ETaken::Over;
				}
				continue;
			}
			if (Received < 0 && errno == EINTR)
			{
				continue;
			}
			if (Received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			{
				return ETaken::More;
			}
			// A client may end its sending side right after its requests and still wait for the
			// answers: what it sent whole is served (a body cut short fails at once in the worker).
			return Received == 0 && Connection.HasWholeHead() ? ETaken::Request : ETaken::Over;
		}
	}

	enum class ENextRequest
	{
		Serve,
		AwaitBody
	};

	/**
	 * Decides whether the request whose whole head is at the front of the buffer can be served now
	 * or its body is to be waited for outside the workers: only a request the server lets in (its
	 * check on the head passes) is worth the memory its body takes while it comes. Called by the
	 * connection's owner, the loop or a worker.
	 */
	ENextRequest PrepareNextRequest(FConnection& Connection)
	{
		FAwaitedBody& Body = Connection.Awaited;
		if (!Body.bActive && !StartAwaitingBody(Connection))
		{
			return ENextRequest::Serve;
		}
		const EBodyEnd End = FindBodyEnd(Connection.Buffered, Body, MaxBodyBytes);
		return End == EBodyEnd::NotYet && Now() < Body.Deadline ? ENextRequest::AwaitBody : ENextRequest::Serve;
	}

	/**
	 * Begins waiting for the body of the request at the front when it has one that has not all come
	 * and the server lets the request in. A body already here is read by the worker at once.
	 */
	bool StartAwaitingBody(FConnection& Connection)
	{
		const std::string_view HeadText = Connection.NextHead();
		const FHeadFraming Framing = ReadHeadFraming(HeadText);
		if (!BodyWaitCheck || !Framing.bValid || (!Framing.bChunked && Framing.ContentLength == 0) || Framing.ContentLength > MaxBodyBytes)
		{
			return false;
		}
		FAwaitedBody Body;
		Body.bChunked = Framing.bChunked;
		Body.End = Connection.Consumed + Framing.HeadBytes + static_cast<size_t>(Framing.ContentLength);
		Body.ScanAt = Connection.Consumed + Framing.HeadBytes;
		if (FindBodyEnd(Connection.Buffered, Body, MaxBodyBytes) != EBodyEnd::NotYet)
		{
			return false;
		}
		const httplib::Request Head = ParseHead(HeadText);
		if (!BodyWaitCheck(Head))
		{
			return false;
		}
		// It showed what the server asks for: it is no stranger's, and keeps its place however many others wait.
		Admit(Connection);
		Body.bActive = true;
		Body.Deadline = Now() + BodySeconds;
		if (Head.get_header_value("Expect") == "100-continue")
		{
			// Sent while nothing else is being written on the connection; a full socket just means the client goes on by itself.
			Body.bContinueSent = ::send(Connection.Socket, ContinueReply.data(), ContinueReply.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(ContinueReply.size());
		}
		Connection.Awaited = Body;
		return true;
	}

	void Admit(FConnection& Connection)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Connection.bAdmitted = true;
		Unadmitted.erase(Connection.Sequence);
	}

	/** Moves a waiting connection's deadline (loop thread), so that the sweep finds it in time. */
	void SetWaitDeadline(FConnection* Connection, double Deadline)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		Connection->Deadline = Deadline;
		NextSweep = std::min(NextSweep, Deadline);
	}

	/** Asks the loop to read a waiting connection again when more comes, or to write when it can (loop thread). */
	void Rearm(FConnection* Connection, uint32_t Events = EPOLLIN | EPOLLRDHUP)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		epoll_event Event{};
		Event.events = Events | EPOLLONESHOT;
		Event.data.ptr = Connection;
		::epoll_ctl(Poller, EPOLL_CTL_MOD, Connection->Socket, &Event);
	}

	/** Reads and drops what a lingering connection sent; closes it at its end (loop thread). */
	void Drain(FConnection* Connection)
	{
		char Chunk[HttpHeadGateConfig::ReadChunkBytes];
		for (int Reads = 0; Reads < HttpHeadGateConfig::LingerReadsPerWake; ++Reads)
		{
			const ssize_t Received = ::recv(Connection->Socket, Chunk, sizeof(Chunk), 0);
			if (Received > 0 || (Received < 0 && errno == EINTR))
			{
				continue;
			}
			if (Received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
			{
				break;
			}
			if (TakeFromWaiting(Connection))
			{
				::epoll_ctl(Poller, EPOLL_CTL_DEL, Connection->Socket, nullptr);
				Close(Connection);
			}
			return;
		}
		Rearm(Connection);
	}

	/**
	 * Ends a connection whose client may still be sending: the answers written go out with the end of
	 * the server's side, and what still comes is read and dropped by the loop until the client closes
	 * or the linger time is over.
	 */
	void LingerThenClose(FConnection* Connection)
	{
		::shutdown(Connection->Socket, SHUT_WR);
		Connection->bLingering = true;
		Connection->Buffered.clear();
		Connection->Consumed = 0;
		WaitForHead(Connection, HttpHeadGateConfig::LingerSeconds);
	}

	/** A reply is being written out to a client that has read some of it since its deadline was set. */
	static bool IsWritingOutToAReader(FConnection& Connection)
	{
		return Connection.AfterReply != EAfterReply::None && HasClientRead(Connection.Socket, Connection.QueuedAtDeadline);
	}

	/** Closes the waiting connections whose head is overdue (loop thread). */
	void SweepIfDue()
	{
		const double Time = Now();
		std::lock_guard<std::mutex> Lock(Mutex);
		if (Time < NextSweep)
		{
			return;
		}
		NextSweep = std::numeric_limits<double>::infinity();
		for (auto It = Waiting.begin(); It != Waiting.end();)
		{
			FConnection* Connection = *It;
			if (Connection->Deadline <= Time && IsWritingOutToAReader(*Connection))
			{
				Connection->Deadline = Time + HttpHeadGateConfig::IoTimeoutMilliseconds / 1000.0;
			}
			if (Connection->Deadline <= Time)
			{
				::epoll_ctl(Poller, EPOLL_CTL_DEL, Connection->Socket, nullptr);
				Unadmitted.erase(Connection->Sequence);
				// A body overdue is answered by a worker at once (its deadline has passed); a head overdue gets nothing.
				if (Connection->Awaited.bActive && !Connection->bLingering)
				{
					Ready.push_back(Connection);
					ReadyChanged.notify_one();
				}
				else
				{
					Close(Connection);
				}
				It = Waiting.erase(It);
				continue;
			}
			NextSweep = std::min(NextSweep, Connection->Deadline);
			++It;
		}
	}

	void RunWorker()
	{
		ServingGate = this;
		for (;;)
		{
			FConnection* Connection = nullptr;
			{
				std::unique_lock<std::mutex> Lock(Mutex);
				if (Ready.empty() && !bStopping)
				{
					Lock.unlock();
					// An idle worker may wait for long: what its caches kept of the last request goes where a trim finds it.
					FMemory::MarkTLSCachesAsUnusedOnCurrentThread();
					Lock.lock();
				}
				ReadyChanged.wait(Lock, [this]() { return !Ready.empty() || bStopping; });
				if (Ready.empty())
				{
					return;
				}
				Connection = Ready.front();
				Ready.pop_front();
			}
			if (Connection->Deferral.Answer)
			{
				ServeFrom(Connection, ERequestStep::Replay);
			}
			else
			{
				ServeFrom(Connection, ERequestStep::Serve);
			}
		}
	}

	/** Where a worker takes up a connection: a request whose head is here, or one whose answer has come. */
	enum class ERequestStep
	{
		Serve,
		Replay
	};

	/**
	 * Serves the requests whose heads have arrived, then hands the connection back to the loop or
	 * closes it. A head that cannot be framed is answered 400 here, and a request whose input the
	 * library did not take exactly (a refusal before its body, a head the library could not read)
	 * ends the connection: what follows it is never read as requests. A request whose route answers
	 * later lets the worker go: the connection waits for the answer, and goes on from there.
	 */
	void ServeFrom(FConnection* Connection, ERequestStep Step)
	{
		do
		{
			const EServed Served = Step == ERequestStep::Replay ? ReplayWithAnswer(Connection) : ServeNextRequest(Connection);
			if (Served != EServed::GoOn)
			{
				return;
			}
			Step = ERequestStep::Serve;
		}
		while (Connection->NumUnread() == 0 && (Connection->HasWholeHead() || AwaitNextHeadBriefly(*Connection)) && PrepareNextRequest(*Connection) == ENextRequest::Serve);
		if (Connection->NumUnread() > 0)
		{
			// The client has not read its answer: the loop writes it out, then serves what comes next.
			WriteOutThen(Connection, EAfterReply::AwaitRequest);
			return;
		}
		// The next request's body, when it is on its way, is waited for by the loop.
		WaitForHead(Connection, Connection->Awaited.bActive ? Connection->Awaited.Deadline - Now() : KeepAliveSeconds);
	}

	/** What serving one request left the worker with. */
	enum class EServed
	{
		/** Answered; the connection may serve its next request. */
		GoOn,
		/** The connection has been ended or handed on; the worker lets it go. */
		LetGo
	};

	/** Serves the request at the front of the buffer. */
	EServed ServeNextRequest(FConnection* Connection)
	{
		++Connection->RequestsServed;
		const FHeadFraming Framing = ReadHeadFraming(Connection->NextHead());
		if (!Framing.bValid)
		{
			RefuseHead(Connection);
			return EServed::LetGo;
		}
		const bool bLast = static_cast<size_t>(Connection->RequestsServed) >= MaxRequests || IsStopping();
		bool bClosed = false;
		Connection->BeginRequest(Now() + BodySeconds);
		ServedConnection = Connection;
		const bool bServed = Serve(*Connection, bLast, bClosed);
		ServedConnection = nullptr;
		if (Connection->Deferral.Id != 0)
		{
			Connection->Deferral.Framing = Framing;
			Connection->Deferral.bLastRequest = bLast;
			return ParkUntilAnswered(Connection) ? EServed::LetGo : ReplayWithAnswer(Connection);
		}
		return AfterServing(Connection, Framing, bServed, bClosed, bLast);
	}

	/** Serves a deferred request again from its head; its route writes the answer given. */
	EServed ReplayWithAnswer(FConnection* Connection)
	{
		FDeferral Deferral = MoveTemp(Connection->Deferral);
		Connection->Deferral = FDeferral();
		Connection->bReplaying = true;
		Connection->ReplayRead = 0;
		Connection->bReplyEndsConnection = false;
		ReplayAnswer = &Deferral.Answer;
		ServedConnection = Connection;
		bool bClosed = false;
		const bool bServed = Serve(*Connection, Deferral.bLastRequest, bClosed);
		ServedConnection = nullptr;
		ReplayAnswer = nullptr;
		Connection->bReplaying = false;
		return AfterServing(Connection, Deferral.Framing, bServed, bClosed, Deferral.bLastRequest);
	}

	/** Ends the connection after a request that closes it, or readies it for the next one. */
	EServed AfterServing(FConnection* Connection, const FHeadFraming& Framing, bool bServed, bool bClosed, bool bLast)
	{
		const bool bInputLeft = !Framing.IsWhollyTaken(Connection->TakenByRequest);
		if (!bServed || bClosed || bLast || bInputLeft || Connection->bReplyEndsConnection)
		{
			EndAfterServing(Connection, bServed && (bInputLeft || Connection->NumBuffered() > 0));
			return EServed::LetGo;
		}
		Connection->Compact();
		return EServed::GoOn;
	}

	/**
	 * Lets a deferred request's connection wait for its answer; false when the answer has already
	 * come (the worker replays it at once). A connection parked while the server stops is closed.
	 */
	bool ParkUntilAnswered(FConnection* Connection)
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		if (Connection->Deferral.Answer)
		{
			return false;
		}
		if (bStopping)
		{
			Deferrals.erase(Connection->Deferral.Id);
			Close(Connection);
			return true;
		}
		Connection->Deferral.bParked = true;
		return true;
	}

	void RefuseHead(FConnection* Connection)
	{
		FConnectionStream Stream(*Connection);
		const std::string_view Reply = HttpHeadGateConfig::BadHeadReply;
		const bool bSent = Stream.write(Reply.data(), Reply.size()) >= 0 && Stream.FlushHeldHead();
		EndAfterServing(Connection, bSent);
	}

	/** Closes a connection after its last answer; one whose client may still be sending lingers first. */
	void EndAfterServing(FConnection* Connection, bool bLinger)
	{
		if (Connection->NumUnread() > 0)
		{
			WriteOutThen(Connection, bLinger ? EAfterReply::Linger : EAfterReply::Close);
			return;
		}
		if (bLinger)
		{
			LingerThenClose(Connection);
			return;
		}
		::epoll_ctl(Poller, EPOLL_CTL_DEL, Connection->Socket, nullptr);
		Close(Connection);
	}

	/**
	 * Waits a short grace on the socket for the rest of the next head while no other connection is
	 * waiting for a worker; true when a whole head has arrived (a head the client sent along with
	 * the last request is taken at once). A partial head, an end or an error go back to the loop,
	 * which deals with them as with any waiting connection.
	 */
	bool AwaitNextHeadBriefly(FConnection& Connection)
	{
		const double GraceEnd = Now() + HttpHeadGateConfig::NextHeadGraceMilliseconds / 1000.0;
		for (double Left = GraceEnd - Now(); Left > 0.0 && !IsWorkerWanted(); Left = GraceEnd - Now())
		{
			if (!WaitForSocket(Connection.Socket, POLLIN, static_cast<int>(std::ceil(Left * 1000.0))))
			{
				return false;
			}
			const size_t Before = Connection.NumBuffered();
			if (TakeNextHeadIfHere(Connection))
			{
				return true;
			}
			if (Connection.NumBuffered() == Before || Connection.NumBuffered() > HttpHeadGateConfig::MaxHeadBytes)
			{
				// Readable without bytes: the client has closed or the socket failed.
				return false;
			}
		}
		return false;
	}

	/** A connection waits for a worker, or the server is stopping: a worker then does not linger. */
	bool IsWorkerWanted() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return !Ready.empty() || bStopping;
	}

	/**
	 * Takes what the client has sent since the request just answered; true when that holds a whole
	 * head, which the same worker then serves without a trip through the loop.
	 */
	bool TakeNextHeadIfHere(FConnection& Connection)
	{
		char Chunk[HttpHeadGateConfig::ReadChunkBytes];
		while (!Connection.HasWholeHead() && Connection.NumBuffered() <= HttpHeadGateConfig::MaxHeadBytes)
		{
			const ssize_t Received = ::recv(Connection.Socket, Chunk, sizeof(Chunk), 0);
			if (Received <= 0)
			{
				// Nothing more yet, an end or an error: the loop finds out which.
				break;
			}
			Connection.Buffered.append(Chunk, static_cast<size_t>(Received));
		}
		return Connection.HasWholeHead();
	}

	bool IsStopping() const
	{
		std::lock_guard<std::mutex> Lock(Mutex);
		return bStopping;
	}

	const size_t MaxRequests;
	const size_t MaxUnadmitted;
	const double HeadSeconds;
	const double BodySeconds;
	const double KeepAliveSeconds;
	const FServeRequest Serve;
	const FBodyWaitCheck BodyWaitCheck;
	const uint64_t MaxBodyBytes;
	int Poller = -1;
	int WakeFd = -1;
	std::thread Loop;
	std::vector<std::thread> Workers;

	mutable std::mutex Mutex;
	std::condition_variable ReadyChanged;
	/** Told when the loop has closed strangers beyond the cap (see WaitForRoomForStrangers). */
	std::condition_variable RoomForStrangers;
	std::unordered_set<FConnection*> Waiting;
	/** The waiting connections not yet admitted, oldest first. */
	std::map<uint64_t, FConnection*> Unadmitted;
	/** Written by the accept thread only. */
	uint64_t NextSequence = 0;
	std::deque<FConnection*> Ready;
	/** Connections whose request waits for its answer, by the answer's id: parked, or being let go by their worker. */
	std::unordered_map<uint64_t, FConnection*> Deferrals;
	uint64_t NextDeferralId = 1;
	bool bWorkersEnded = false;
	double NextSweep = std::numeric_limits<double>::infinity();
	bool bStopping = false;
};

FHeadGatedHttpServer::FHeadGatedHttpServer(int32 InNumWorkers)
	: NumWorkers(InNumWorkers)
{
	new_task_queue = [this]() -> httplib::TaskQueue*
	{
		FGate* Started = StartGate();
		return new FInlineTaskQueue([this, Started]()
		{
			Started->Shutdown();
		});
	};
}

FHeadGatedHttpServer::~FHeadGatedHttpServer()
{
	if (const std::shared_ptr<FGate> Current = std::atomic_load(&Gate))
	{
		Current->Shutdown();
	}
}

void FHeadGatedHttpServer::SetBodyWaitCheck(FBodyWaitCheck Check)
{
	BodyWaitCheck = MoveTemp(Check);
}

void FHeadGatedHttpServer::WidenListenBacklog()
{
	const socket_t Socket = svr_sock_.load();
	if (Socket != INVALID_SOCKET)
	{
		::listen(Socket, SOMAXCONN);
	}
}

thread_local FHeadGatedHttpServer::FGate* FHeadGatedHttpServer::ServingGate = nullptr;

void FHeadGatedHttpServer::FDeferredReply::Resume(std::function<void(httplib::Response&)> WriteAnswer)
{
	if (const std::shared_ptr<FGate> Current = Gate.lock())
	{
		Current->Resume(Id, MoveTemp(WriteAnswer));
	}
}

std::shared_ptr<FHeadGatedHttpServer::FDeferredReply> FHeadGatedHttpServer::DeferCurrentReply()
{
	if (ServingGate == nullptr || ServedConnection == nullptr || ServedConnection->bReplaying)
	{
		return nullptr;
	}
	return std::make_shared<FDeferredReply>(ServingGate->shared_from_this(), ServingGate->Defer(ServedConnection));
}

bool FHeadGatedHttpServer::WriteReplayedAnswer(httplib::Response& Reply)
{
	if (ReplayAnswer == nullptr)
	{
		return false;
	}
	(*ReplayAnswer)(Reply);
	return true;
}

bool FHeadGatedHttpServer::IsReplayingCurrentRequest()
{
	return ReplayAnswer != nullptr;
}

void FHeadGatedHttpServer::AdmitCurrentConnection()
{
	if (ServedConnection != nullptr)
	{
		ServedConnection->bAdmitted = true;
	}
}

bool FHeadGatedHttpServer::IsListening() const
{
	return is_running() && std::atomic_load(&Gate) != nullptr;
}

int32 FHeadGatedHttpServer::NumWaitingConnections() const
{
	const std::shared_ptr<FGate> Current = std::atomic_load(&Gate);
	return Current ? Current->NumWaiting() : 0;
}

FHeadGatedHttpServer::FGate* FHeadGatedHttpServer::StartGate()
{
	const std::shared_ptr<FGate> Started = std::make_shared<FGate>(NumWorkers, keep_alive_max_count_, static_cast<double>(keep_alive_timeout_sec_),
		[this](FConnection& Connection, bool bLastRequest, bool& bOutClosed)
		{
			FConnectionStream Stream(Connection);
			const bool bServed = process_request(Stream, bLastRequest, bOutClosed, nullptr);
			return Stream.FlushHeldHead() && bServed;
		},
		BodyWaitCheck, static_cast<uint64_t>(payload_max_length_));
	std::atomic_store(&Gate, Started);
	return Started.get();
}

bool FHeadGatedHttpServer::process_and_close_socket(socket_t Socket)
{
	const std::shared_ptr<FGate> Current = std::atomic_load(&Gate);
	Current->Adopt(Socket);
	Current->WaitForRoomForStrangers([this]() { return svr_sock_ == INVALID_SOCKET; });
	return true;
}
