/*
 * Holds a loopback TCP port busy by binding and listening on it with a backlog of one; if bind or
 * listen fails it closes the socket and returns -1.
 */
#include "ModuleShellTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ModuleShellTest
{
	int ListenOn(int Port)
	{
		const int Socket = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		Address.sin_port = htons(static_cast<uint16_t>(Port));
		if (bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0 || listen(Socket, 1) != 0)
		{
			close(Socket);
			return -1;
		}
		return Socket;
	}
}
