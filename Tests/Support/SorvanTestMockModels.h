#pragma once

#include "Containers/UnrealString.h"
#include "HAL/PlatformProcess.h"

#include <string>

/**
 * The scripted mock model service (Tests/MockModels/mock_models.py) as a child process on a loopback
 * port of its own choosing, and its control API: queue replies, read back the recorded requests.
 */
class FSorvanMockModels
{
public:
	FSorvanMockModels() = default;
	~FSorvanMockModels() { Stop(); }
	FSorvanMockModels(const FSorvanMockModels&) = delete;
	FSorvanMockModels& operator=(const FSorvanMockModels&) = delete;

	/**
	 * One service for the whole program, started on first use and stopped when the program ends; null
	 * when it cannot be started.
	 */
	static FSorvanMockModels* Shared();

	/** Starts the service and reads the port it announces; false when it cannot be started. */
	bool Start();
	/** Ends the service; safe to call more than once. */
	void Stop();

	int32 Port() const { return ServerPort; }
	FString BaseUrl() const;
	/**
	 * Drops the queued replies and the recorded requests. bStrict: until the next reset the service
	 * refuses requests that break the real services' rules, and streams in their live shapes.
	 */
	bool Reset(bool bStrict = false);
	/** Queues replies given as a JSON array text. */
	bool Script(const std::string& RepliesJson);
	/** Waits until Count model requests are recorded; false when TimeoutMs passes first. */
	bool WaitForRequests(int32 Count, int32 TimeoutMs = 10000);
	/** The control API's record as JSON text: "requests" and "pending_replies". */
	std::string RequestLog();

	/**
	 * A reply that sends a recorded event stream (Tests/Providers/Fixtures/FixtureName) byte for byte
	 * at status 200, as the service sent it; one the test cannot mistake for it when the file is missing.
	 */
	static std::string RecordedStreamReply(const char* FixtureName);

private:
	std::string Post(const char* Path, const std::string& Body, int* OutStatus);

	FProcHandle Process;
	int32 ServerPort = 0;
};
