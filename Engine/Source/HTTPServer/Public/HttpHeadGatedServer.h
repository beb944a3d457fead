#pragma once

#include "CoreMinimal.h"

#include <httplib.h>

#include <functional>
#include <memory>

/**
 * The HTTP library's server with one change to how connections are served: a connection reaches
 * the worker pool only once a whole request head has arrived. Until then (a new connection, or a
 * kept-alive one between requests) one event-loop thread waits on it, and closes it when the head
 * has not come within the time limit or grows past the size limit. A client that connects and sends
 * nothing, or trickles a request line, so holds no worker. The body of a request that the server's own
 * check lets in (see SetBodyWaitCheck) is waited for there too, within its deadline, so that a client
 * that shows its key and then sends slowly holds no worker either; and the part of a whole reply that
 * a client slow to read has not taken is written out there (up to a limit), so that such a client
 * holds none as it reads. Each worker serves one request and hands the connection back. Routes, handlers and the library's settings work as on the plain server.
 *
 * Requests are framed strictly: a head whose request line or body length can be read more than one
 * way (a control character in the line, two different Content-Length values, an unknown transfer
 * coding) is answered 400 and ends the connection; a body must arrive within its deadline; and a
 * request whose input the library did not take exactly (a route that answered without reading the
 * body, a head the library refused), or whose reply says "Connection: close", ends the connection,
 * so that nothing after it is read as a request. A connection ended while its client may still be
 * sending is read and emptied by the loop for a few seconds first, so that the client gets its
 * answer rather than a reset.
 */
class FHeadGatedHttpServer : public httplib::Server
{
public:
	/** NumWorkers requests are served at once; heads are waited for outside them. */
	explicit FHeadGatedHttpServer(int32 NumWorkers);
	virtual ~FHeadGatedHttpServer() override;

	FHeadGatedHttpServer(const FHeadGatedHttpServer&) = delete;
	FHeadGatedHttpServer& operator=(const FHeadGatedHttpServer&) = delete;

	/** Judges a request from its head alone (path, query, headers as the library reads them); called on the loop's thread. */
	using FBodyWaitCheck = std::function<bool(const httplib::Request& Head)>;

	/**
	 * The check a request's head must pass for the loop to wait for its body before a worker serves
	 * it: the server's own check on its key, so that only clients it serves cost the memory of a body
	 * on its way. Without one, every body is read by the worker serving its request. Set before
	 * listening; the check must not block.
	 */
	void SetBodyWaitCheck(FBodyWaitCheck Check);

	/** Lets many clients connect at once without their connections being refused; call after binding. */
	void WidenListenBacklog();

	/**
	 * True once the accept loop runs and its gate has read the connection limits: the library calls
	 * itself running before it builds its task queue, where the gate starts, so a caller changing the
	 * limits right after the library's own check could still change what this listener uses.
	 */
	bool IsListening() const;

	/** Connections waiting for a request head (opened, or kept alive between requests). */
	int32 NumWaitingConnections() const;

	/**
	 * Marks the connection whose request the calling thread serves as admitted: a request on it
	 * passed the server's own checks (its token). Called from a route or a pre-routing handler;
	 * does nothing on any other thread. Connections never admitted are the first closed when
	 * too many of them wait (see HttpUnadmittedConnections).
	 */
	static void AdmitCurrentConnection();

	class FGate;

	/** The answer to a request whose worker was let go before it was given (see DeferCurrentReply). */
	class FDeferredReply
	{
	public:
		FDeferredReply(const std::shared_ptr<FGate>& InGate, uint64_t InId)
			: Gate(InGate)
			, Id(InId)
		{
		}

		/**
		 * Gives the answer, from any thread; only the first counts. WriteAnswer fills the library's
		 * reply when a worker serves the request again. Does nothing once the server has stopped.
		 */
		void Resume(std::function<void(httplib::Response&)> WriteAnswer);

	private:
		const std::weak_ptr<FGate> Gate;
		const uint64_t Id;
	};

	/**
	 * Lets the worker serving the calling thread's request go before the request is answered: what
	 * the library replies to it now is dropped, and the connection waits, neither read nor served,
	 * until the answer is given; a worker then serves the request again from its head (its body is
	 * not read again), and the route writes the answer through WriteReplayedAnswer. So a request
	 * whose answer takes long, and a client that does not read it, hold no worker. Called from a
	 * route on a worker; null on any other thread.
	 */
	static std::shared_ptr<FDeferredReply> DeferCurrentReply();

	/** On the replay of a deferred request: fills Reply with the answer given and returns true; false otherwise. */
	static bool WriteReplayedAnswer(httplib::Response& Reply);

	/** True while the calling thread serves a deferred request again with its answer. */
	static bool IsReplayingCurrentRequest();

private:
	/** The gate whose worker the calling thread is. */
	static thread_local FGate* ServingGate;

	virtual bool process_and_close_socket(socket_t Socket) override;

	/** Made when the accept loop starts (the library asks for its task queue then); ended when it ends. */
	FGate* StartGate();

	const int32 NumWorkers;
	FBodyWaitCheck BodyWaitCheck;
	std::shared_ptr<FGate> Gate;
};

/**
 * How many connections that have not passed the server's own checks (new ones, and those whose
 * requests were all refused) may wait for a request head at once; shared by every gated server of
 * the process. Beyond it the oldest of them are closed, so that a client that shows its token always
 * finds a descriptor free, however many others connect and say nothing.
 */
namespace HttpUnadmittedConnections
{
	/** The cap for servers started afterwards: set, or a quarter of the process's descriptor limit (16 to 1024). */
	int32 GetMax();
	/** Sets the cap for servers started afterwards (tests lower it); 0 goes back to the one the descriptor limit gives. */
	void SetMax(int32 Max);
}

/** How long a connection may take to send a whole request head; shared by every gated server of the process. */
namespace HttpHeadDeadline
{
	/** Seconds from a connection's opening to the end of its first request head (10 unless set). */
	double GetSeconds();
	/** Sets the limit for servers started afterwards (tests shorten it). */
	void SetSeconds(double Seconds);
}

/** How long a kept-alive connection may wait for its next request; shared by every listener of the process. */
namespace HttpKeepAliveDeadline
{
	/** Seconds a kept-alive connection may stay idle (HttpServerConnectionSettings::KeepAliveTimeoutSeconds unless set). */
	double GetSeconds();
	/** Sets the limit for listeners started afterwards (tests lengthen it); 0 goes back to the default. */
	void SetSeconds(double Seconds);
}

/** How long a request's body may take to arrive once its head has; shared by every gated server of the process. */
namespace HttpBodyDeadline
{
	/**
	 * Seconds from the end of a request's head to the last byte of its body (10 unless set); every
	 * 64 KiB that comes adds a second, so a large body sent steadily is never cut by it.
	 */
	double GetSeconds();
	/** Sets the limit for servers started afterwards (tests shorten it). */
	void SetSeconds(double Seconds);
}
