#include "HAL/WakePipe.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

FWakePipe::FWakePipe()
{
	int Fds[2] = {-1, -1};
	if (::pipe2(Fds, O_CLOEXEC | O_NONBLOCK) == 0)
	{
		ReadFd = Fds[0];
		WriteFd = Fds[1];
	}
}

FWakePipe::~FWakePipe()
{
	if (ReadFd >= 0)
	{
		::close(ReadFd);
	}
	if (WriteFd >= 0)
	{
		::close(WriteFd);
	}
}

void FWakePipe::Signal()
{
	// A full pipe already holds a signal the waiter has not taken, so a failed write loses nothing.
	const char Byte = 1;
	ssize_t Written;
	do
	{
		Written = ::write(WriteFd, &Byte, 1);
	}
	while (Written < 0 && errno == EINTR);
}

bool FWakePipe::Wait(int32 MaxMilliseconds)
{
	pollfd Readable{ReadFd, POLLIN, 0};
	if (::poll(&Readable, 1, MaxMilliseconds < 0 ? -1 : MaxMilliseconds) <= 0)
	{
		return false;
	}
	char Drain[64];
	bool bSignalled = false;
	while (::read(ReadFd, Drain, sizeof(Drain)) > 0)
	{
		bSignalled = true;
	}
	return bSignalled;
}
