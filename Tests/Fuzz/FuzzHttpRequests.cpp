// Any bytes a client may send the gated server, on one connection, in pieces of the size the first
// byte picks, then the end of its sending: heads, kept-alive requests, bodies of requests the server
// waits for (those that show "X-Key: k") and bodies it leaves to the worker. Whatever comes, the
// server answers only with whole HTTP/1.1 replies and ends the connection, and it still serves the
// next client.

#include "FuzzSupport.h"

#include "HttpHeadGatedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace
{
	struct FServer
	{
		FHeadGatedHttpServer Server{ 2 };
		int Port = 0;
		std::thread Listener;

		FServer()
		{
			// Cut short, so that an input that stops inside a head or a body costs no long wait.
			HttpHeadDeadline::SetSeconds(2.0);
			HttpBodyDeadline::SetSeconds(2.0);
			Server.SetBodyWaitCheck([](const httplib::Request& Head) { return Head.get_header_value("X-Key") == "k"; });
			Server.set_payload_max_length(4096);
			Server.set_read_timeout(2, 0);
			Server.set_write_timeout(2, 0);
			const auto Echo = [](const httplib::Request& Request, httplib::Response& Response)
			{
				Response.set_content(std::to_string(Request.body.size()), "text/plain");
			};
			Server.Get("/echo", Echo);
			Server.Post("/echo", Echo);
			Port = Server.bind_to_any_port("127.0.0.1");
			checkf(Port > 0, TEXT("the server could not bind"));
			Listener = std::thread([this]() { Server.listen_after_bind(); });
		}

		~FServer()
		{
			Server.stop();
			Listener.join();
		}
	};

	int Connect(int Port)
	{
		const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_port = htons(static_cast<uint16_t>(Port));
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		checkf(Socket >= 0 && ::connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0, TEXT("could not connect"));
		return Socket;
	}

	/** Everything the server sends until it closes, or until it sends nothing for ten seconds. */
	std::string ReadToEnd(int Socket)
	{
		std::string Received;
		char Chunk[4096];
		pollfd Poll{ Socket, POLLIN, 0 };
		while (::poll(&Poll, 1, 10000) > 0)
		{
			const ssize_t Count = ::recv(Socket, Chunk, sizeof(Chunk), 0);
			if (Count <= 0)
			{
				break;
			}
			Received.append(Chunk, static_cast<size_t>(Count));
		}
		return Received;
	}

	/** Sends Bytes in pieces, ends the sending side, and reads the server's whole answer. */
	std::string Exchange(int Port, const uint8_t* Bytes, size_t Size, size_t Piece)
	{
		const int Socket = Connect(Port);
		for (size_t Offset = 0; Offset < Size; Offset += Piece)
		{
			const size_t Count = Piece < Size - Offset ? Piece : Size - Offset;
			if (::send(Socket, Bytes + Offset, Count, MSG_NOSIGNAL) != static_cast<ssize_t>(Count))
			{
				break;
			}
		}
		::shutdown(Socket, SHUT_WR);
		std::string Received = ReadToEnd(Socket);
		::close(Socket);
		return Received;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0 || Size > SorvanFuzz::MaxInputBytes)
	{
		return 0;
	}
	static FServer* Server = new FServer();
	const size_t Piece = static_cast<size_t>(Data[0]) % 61 + 1;
	const std::string Received = Exchange(Server->Port, Data + 1, Size - 1, Piece);
	checkf(Received.empty() || Received.rfind("HTTP/1.1 ", 0) == 0, TEXT("a reply that is no HTTP/1.1 reply"));

	static const std::string Plain = "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
	const std::string Next = Exchange(Server->Port, reinterpret_cast<const uint8_t*>(Plain.data()), Plain.size(), Plain.size());
	checkf(Next.rfind("HTTP/1.1 200 ", 0) == 0, TEXT("the next client was not served"));
	return 0;
}
