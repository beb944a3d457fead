#pragma once

// Files a user's folder may hold that are not ordinary files (header-only): FIFOs, sockets, links,
// huge sparse files. Made with the standard library and the system calls, independent of the code
// under test.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace SorvanTestHostileFiles
{
	inline bool MakeFifo(const std::string& Path)
	{
		std::error_code Error;
		std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Error);
		return mkfifo(Path.c_str(), 0644) == 0;
	}

	/** A bound Unix socket left in the folder (the descriptor is closed; the name stays). */
	inline bool MakeSocket(const std::string& Path)
	{
		sockaddr_un Address{};
		if (Path.size() >= sizeof(Address.sun_path))
		{
			return false;
		}
		Address.sun_family = AF_UNIX;
		Path.copy(Address.sun_path, Path.size());
		const int Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
		const bool bBound = Socket >= 0 && ::bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) == 0;
		if (Socket >= 0)
		{
			::close(Socket);
		}
		return bBound;
	}

	/** A file of Size bytes that takes no disk space (all zeros). */
	inline bool MakeSparse(const std::string& Path, long long Size)
	{
		const int File = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		const bool bMade = File >= 0 && ::ftruncate(File, static_cast<off_t>(Size)) == 0;
		if (File >= 0)
		{
			::close(File);
		}
		return bMade;
	}

	inline bool MakeLink(const std::string& Target, const std::string& Path)
	{
		std::error_code Error;
		std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Error);
		return ::symlink(Target.c_str(), Path.c_str()) == 0;
	}

	/** A second name for the file at Target (a hard link), as a folder handed over may hold one. */
	inline bool MakeHardLink(const std::string& Target, const std::string& Path)
	{
		std::error_code Error;
		std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Error);
		return ::link(Target.c_str(), Path.c_str()) == 0;
	}

	/**
	 * While it lives, keeps looking for a reader blocked on the FIFO and, when one is, opens and closes
	 * the writing end so that the reader sees the end of the file; and opens the reading end now and
	 * then, draining it, so that a writer blocked on the FIFO gets through. A code under test that
	 * blocks on a FIFO then fails its assertions instead of hanging the suite; a code that never opens
	 * it is not affected.
	 */
	class FFifoUnblocker
	{
	public:
		explicit FFifoUnblocker(std::string InPath)
			: Path(std::move(InPath))
			, Worker([this]() { Run(); })
		{
		}

		~FFifoUnblocker()
		{
			bStop = true;
			Worker.join();
		}

		FFifoUnblocker(const FFifoUnblocker&) = delete;
		FFifoUnblocker& operator=(const FFifoUnblocker&) = delete;

	private:
		void Run()
		{
			while (!bStop)
			{
				// Opening the writing end without blocking succeeds only while a reader has it open.
				const int Writer = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK);
				if (Writer >= 0)
				{
					::close(Writer);
				}
				const int Reader = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK);
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
				if (Reader >= 0)
				{
					char Buffer[4096];
					while (::read(Reader, Buffer, sizeof(Buffer)) > 0)
					{
					}
					::close(Reader);
				}
			}
		}

		std::string Path;
		std::atomic<bool> bStop{false};
		std::thread Worker;
	};
}
