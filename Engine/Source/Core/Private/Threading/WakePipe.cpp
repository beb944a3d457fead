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
	// Signals are single bytes, so a read that does not fill the buffer has taken them all.
	char Drain[64];
	bool bSignalled = false;
	for (ssize_t Read = sizeof(Drain); Read == static_cast<ssize_t>(sizeof(Drain));)
	{
		Read = ::read(ReadFd, Drain, sizeof(Drain));
		bSignalled = bSignalled || Read > 0;
	}
	return bSignalled;
}
