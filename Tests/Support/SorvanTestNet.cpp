#include "SorvanTestNet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int SorvanTestNet::FindFreePort()
{
	const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t Length = sizeof(Address);
	int Port = 0;
	if (::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0
		&& ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
	{
		Port = ntohs(Address.sin_port);
	}
	::close(Socket);
	return Port;
}
