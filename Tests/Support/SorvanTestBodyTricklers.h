#pragma once

#include "SorvanTestNet.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

/**
 * Clients that each send a whole request head announcing a body, then one byte of that body per
 * step, for a fixed number of steps. What a server must still do while they are sending is checked
 * against NumFinished: a client counts once it has sent every byte it planned, and one the server
 * closed on stops early without counting (NumClosedOn counts those). With bSendBody false a client
 * sends its head and then nothing, for as many steps.
 */
class FSorvanTestBodyTricklers
{
public:
	FSorvanTestBodyTricklers(int Port, const std::string& Head, int NumClients, int NumSteps, std::chrono::milliseconds Step, bool bSendBody = true)
	{
		for (int Index = 0; Index < NumClients; ++Index)
		{
			Clients.emplace_back([this, Port, Head, NumSteps, Step, bSendBody]() { Trickle(Port, Head, NumSteps, Step, bSendBody); });
		}
	}

	~FSorvanTestBodyTricklers()
	{
		Stop();
	}

	/** Waits until every client has connected and sent its head (or failed to); a guard against hangs only. */
	void WaitUntilStarted() const
	{
		const auto GiveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (NumStarted.load() < static_cast<int>(Clients.size()) && std::chrono::steady_clock::now() < GiveUpAt)
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	}

	/** Clients that had their head taken by the server: connected and sent it whole. */
	int NumSentHead() const { return NumHeadsSent.load(); }

	/** Clients that sent every byte they planned without being closed on. */
	int NumFinished() const { return NumDone.load(); }

	/** Clients the server answered or closed on before they were done. */
	int NumClosedOn() const { return NumEnded.load(); }

	void Stop()
	{
		bStop = true;
		for (std::thread& Client : Clients)
		{
			if (Client.joinable())
			{
				Client.join();
			}
		}
	}

private:
	/** True once the server has answered, ended its side or reset the connection. */
	static bool IsEndedByServer(int Socket)
	{
		pollfd Poll{Socket, POLLIN | POLLRDHUP, 0};
		return ::poll(&Poll, 1, 0) > 0 && (Poll.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0;
	}

	void Trickle(int Port, const std::string& Head, int NumSteps, std::chrono::milliseconds Step, bool bSendBody)
	{
		const int Socket = SorvanTestNet::ConnectLoopback(Port);
		bool bOpen = Socket >= 0 && ::send(Socket, Head.data(), Head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Head.size());
		if (bOpen)
		{
			++NumHeadsSent;
		}
		++NumStarted;
		for (int Sent = 0; Sent < NumSteps && bOpen && !bStop; ++Sent)
		{
			for (auto Waited = std::chrono::milliseconds(0); Waited < Step && !bStop && bOpen; Waited += std::chrono::milliseconds(10))
			{
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
				bOpen = !IsEndedByServer(Socket);
			}
			bOpen = bOpen && !bStop && (!bSendBody || ::send(Socket, "x", 1, MSG_NOSIGNAL) == 1);
			if (!bOpen && !bStop)
			{
				++NumEnded;
			}
		}
		if (bOpen && !bStop)
		{
			++NumDone;
		}
		if (Socket >= 0)
		{
			::close(Socket);
		}
	}

	std::vector<std::thread> Clients;
	std::atomic<bool> bStop{false};
	std::atomic<int> NumStarted{0};
	std::atomic<int> NumHeadsSent{0};
	std::atomic<int> NumDone{0};
	std::atomic<int> NumEnded{0};
};
