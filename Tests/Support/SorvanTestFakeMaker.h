#pragma once

#include "Containers/UnrealString.h"
#include "HAL/PlatformProcess.h"

#include <string>

/**
 * The fake maker's service (Tests/Account/fake_maker_service.py) as a child process on a loopback
 * port of its own choosing, and its control API.
 */
class FSorvanFakeMaker
{
public:
	FSorvanFakeMaker() = default;
	~FSorvanFakeMaker() { Stop(); }
	FSorvanFakeMaker(const FSorvanFakeMaker&) = delete;
	FSorvanFakeMaker& operator=(const FSorvanFakeMaker&) = delete;

	/** One service for the whole program, started on first use and stopped when the program ends; null when it cannot be started. */
	static FSorvanFakeMaker* Shared();

	/** Starts the service and reads the port it announces; false when it cannot be started. */
	bool Start();
	void Stop();

	int32 Port() const { return ServerPort; }
	FString BaseUrl() const;
	/** Forgets codes, sessions, scripted replies and recorded requests. */
	bool Reset();
	/** Queues scripted replies, a JSON array of {"path", "status", "body" or "raw"}. */
	bool Script(const std::string& RepliesJson);
	/** Every request the service answered, as JSON text {"requests": [...]}. */
	std::string RequestLog();
	/** A POST to any path of the service; the reply's body, with the status in OutStatus. */
	std::string Post(const std::string& Path, const std::string& Body, const char* ContentType, int* OutStatus);
	std::string Get(const std::string& Path, int* OutStatus);

private:
	FProcHandle Process;
	int32 ServerPort = 0;
};
