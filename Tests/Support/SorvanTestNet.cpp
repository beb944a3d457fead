#include "SorvanTestNet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace
{
	/**
	 * Ports this program holds a claim on, given back when it exits. A claim is a file named after
	 * the port in the machine's /tmp, holding the claimant's process id; a claim whose process has
	 * ended is stale and taken over.
	 */
	class FPortClaims
	{
	public:
		~FPortClaims()
		{
			for (const std::string& File : Files)
			{
				::unlink(File.c_str());
			}
		}

		bool TryClaim(int Port)
		{
			const std::string File = ClaimFile(Port);
			for (int Attempt = 0; Attempt < 2; ++Attempt)
			{
				const int Handle = ::open(File.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
				if (Handle >= 0)
				{
					const std::string Pid = std::to_string(::getpid());
					const bool bWritten = ::write(Handle, Pid.data(), Pid.size()) == static_cast<ssize_t>(Pid.size());
					::close(Handle);
					if (!bWritten)
					{
						::unlink(File.c_str());
						return false;
					}
					std::lock_guard<std::mutex> Guard(Lock);
					Files.push_back(File);
					return true;
				}
				if (errno != EEXIST || !IsStale(File))
				{
					return false;
				}
				::unlink(File.c_str());
			}
			return false;
		}

		void Release(int Port)
		{
			const std::string File = ClaimFile(Port);
			::unlink(File.c_str());
			std::lock_guard<std::mutex> Guard(Lock);
			std::erase(Files, File);
		}

	private:
		// Ports belong to the machine, so their claims do too: always the machine's /tmp, never a
		// run's own TMPDIR, or runs side by side would each see only their own claims.
		static std::string ClaimFile(int Port)
		{
			return "/tmp/sorvan-port-" + std::to_string(Port) + ".claim";
		}

		static bool IsStale(const std::string& File)
		{
			std::ifstream In(File);
			long Pid = 0;
			if (!(In >> Pid) || Pid <= 0)
			{
				return false; // being written right now, or not ours to judge
			}
			return ::kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH;
		}

		std::mutex Lock;
		std::vector<std::string> Files;
	};

	FPortClaims& Claims()
	{
		static FPortClaims Instance;
		return Instance;
	}

	/** The first port the kernel hands out for outgoing connections (32768 when unknown). */
	int EphemeralLow()
	{
		std::ifstream Range("/proc/sys/net/ipv4/ip_local_port_range");
		int Low = 0;
		return (Range >> Low) && Low > 0 ? Low : 32768;
	}

	bool CanListenOn(int Port)
	{
		const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
		if (Socket < 0)
		{
			return false;
		}
		sockaddr_in Address{};
		Address.sin_family = AF_INET;
		Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		Address.sin_port = htons(static_cast<uint16_t>(Port));
		const bool bBound = ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
		::close(Socket);
		return bBound;
	}
}

int SorvanTestNet::FindFreePort()
{
	// Below the ephemeral range the kernel never gives the port to an outgoing connection between
	// this pick and the server's bind; the claim keeps other test programs off it meanwhile.
	const int Low = 20000;
	const int High = EphemeralLow() > Low + 2000 ? EphemeralLow() : 30000;
	static std::mt19937 Random(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
	for (int Attempt = 0; Attempt < 500; ++Attempt)
	{
		const int Port = std::uniform_int_distribution<int>(Low, High - 1)(Random);
		if (!Claims().TryClaim(Port))
		{
			continue;
		}
		if (CanListenOn(Port))
		{
			return Port;
		}
		Claims().Release(Port);
	}
	return 0;
}

bool SorvanTestNet::TryClaimPort(int Port)
{
	return Claims().TryClaim(Port);
}

int SorvanTestNet::ConnectLoopback(int Port)
{
	const int Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in Address{};
	Address.sin_family = AF_INET;
	Address.sin_port = htons(static_cast<uint16_t>(Port));
	Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (Socket >= 0 && ::connect(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0)
	{
		::close(Socket);
		return -1;
	}
	return Socket;
}
