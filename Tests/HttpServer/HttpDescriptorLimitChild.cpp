// A listener in a process of its own with few file descriptors, as an editor under a low limit:
//   HttpDescriptorLimitChild <Port> <MaxDescriptors>
// Requests must carry "X-Key: k". GET /open opens a file (as an editing route does) and answers
// "opened", or why it could not. Heads may take an hour, so only the connection cap frees
// descriptors that idle clients hold. The process ends when its standard input closes.

#include "Containers/Ticker.h"
#include "HAL/PlatformProcess.h"
#include "HttpHeadGatedServer.h"
#include "HttpServerModule.h"
#include "HttpServerResponse.h"
#include "Misc/GameThread.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef SORVAN_CHILD_UBSAN_SUPPRESSIONS
/** The sanitizer cannot check types once this process is out of descriptors: see the suppressions file. */
extern "C" const char* __ubsan_default_options()
{
	return "suppressions=" SORVAN_CHILD_UBSAN_SUPPRESSIONS;
}
#endif

namespace
{
	FHttpRequestHandler MakeHandler(TFunction<bool(const FHttpServerRequest&, const FHttpResultCallback&)> Function)
	{
		FHttpRequestHandler Handler;
		Handler.BindLambda(MoveTemp(Function));
		return Handler;
	}

	bool IsInputClosed()
	{
		pollfd Poll{STDIN_FILENO, POLLIN, 0};
		char Byte;
		return ::poll(&Poll, 1, 0) > 0 && ::read(STDIN_FILENO, &Byte, 1) <= 0;
	}
}

int main(int ArgC, char** ArgV)
{
	if (ArgC != 3)
	{
		std::fprintf(stderr, "Usage: HttpDescriptorLimitChild <Port> <MaxDescriptors>\n");
		return 2;
	}
	const uint32 Port = static_cast<uint32>(std::atoi(ArgV[1]));
	const rlimit Limit{static_cast<rlim_t>(std::atoi(ArgV[2])), static_cast<rlim_t>(std::atoi(ArgV[2]))};
	if (::setrlimit(RLIMIT_NOFILE, &Limit) != 0)
	{
		std::perror("setrlimit");
		return 2;
	}
	FGameThread::SetCurrentThreadAsGameThread();
	HttpHeadDeadline::SetSeconds(3600.0);
	const TSharedPtr<IHttpRouter> Router = FHttpServerModule::Get().GetHttpRouter(Port, true);
	if (!Router.IsValid())
	{
		return 3;
	}
	Router->RegisterRequestPreprocessor(MakeHandler([](const FHttpServerRequest& Head, const FHttpResultCallback& OnComplete)
	{
		const TArray<FString>* Key = Head.Headers.Find(TEXT("X-Key"));
		if (Key && (*Key)[0] == TEXT("k"))
		{
			return false;
		}
		OnComplete(FHttpServerResponse::Error(EHttpServerResponseCodes::Denied, TEXT("no_key"), TEXT("No key")));
		return true;
	}));
	Router->BindRoute(TEXT("/open"), EHttpServerRequestVerbs::VERB_GET, MakeHandler([](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
	{
		const int File = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
		const FString Answer = File >= 0 ? FString(TEXT("opened")) : FString(UTF8_TO_TCHAR(std::strerror(errno)));
		if (File >= 0)
		{
			::close(File);
		}
		OnComplete(FHttpServerResponse::Create(Answer, TEXT("text/plain")));
		return true;
	}));
	FHttpServerModule::Get().StartAllListeners();
	while (!IsInputClosed())
	{
		FGameThread::ProcessPending();
		FTSTicker::GetCoreTicker().Tick(0.001f);
		FPlatformProcess::SleepNoStats(0.001f);
	}
	FHttpServerModule::Get().StopListener(Port);
	return 0;
}
