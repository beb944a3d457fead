#pragma once

// A folder that refuses writes the way users' folders do (header-only): a link in its place, a
// read-only file system (a read-only bind mount as root; without root, a folder without write rights),
// or a full disk (a small tmpfs filled to the last byte; needs root, as mounting does). Undone when the
// object goes, or earlier by Lift (the disk gets room again, the folder becomes writable, the link a
// real folder again).

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

enum class ESorvanWriteFault
{
	/** The folder is a link to a folder outside (the module writes its files through real folders only). */
	Link,
	ReadOnly,
	Full,
};

inline const char* SorvanWriteFaultName(ESorvanWriteFault Fault)
{
	switch (Fault)
	{
	case ESorvanWriteFault::Link: return "Link";
	case ESorvanWriteFault::ReadOnly: return "ReadOnly";
	default: return "Full";
	}
}

class FSorvanFaultyFolder
{
public:
	/** Makes Folder (made when missing) refuse writes; Problem() is empty when that worked. */
	FSorvanFaultyFolder(std::string InFolder, ESorvanWriteFault InFault)
		: Folder(std::move(InFolder))
		, Fault(InFault)
	{
		std::error_code Error;
		std::filesystem::create_directories(Folder, Error);
		switch (Fault)
		{
		case ESorvanWriteFault::Link: MakeLink(); break;
		case ESorvanWriteFault::ReadOnly: MakeReadOnly(); break;
		case ESorvanWriteFault::Full: MakeFull(); break;
		}
	}

	~FSorvanFaultyFolder()
	{
		Lift();
		if (bMounted)
		{
			umount2(Folder.c_str(), MNT_DETACH);
		}
		if (!Outside.empty())
		{
			std::error_code Error;
			std::filesystem::remove_all(Outside, Error);
		}
	}

	FSorvanFaultyFolder(const FSorvanFaultyFolder&) = delete;
	FSorvanFaultyFolder& operator=(const FSorvanFaultyFolder&) = delete;

	/** Why the fault could not be made (the test then skips); empty when it holds. */
	const std::string& Problem() const { return SetupProblem; }

	/** What the file system answers a write in the folder, as the module's messages quote it. */
	const char* Reason() const
	{
		switch (Fault)
		{
		case ESorvanWriteFault::Link: return "reached through a link";
		case ESorvanWriteFault::ReadOnly: return bMounted ? "Read-only file system" : "Permission denied";
		default: return "No space left on device";
		}
	}

	/** The folder the link leads to (Link only): nothing may be written there. */
	const std::string& LinkTarget() const { return Outside; }

	/**
	 * The folder takes writes again, keeping what it holds: the full disk gets its room back, the
	 * read-only folder its rights, and the link becomes the real folder it led to.
	 */
	void Lift()
	{
		if (bLifted || !SetupProblem.empty())
		{
			return;
		}
		bLifted = true;
		std::error_code Error;
		switch (Fault)
		{
		case ESorvanWriteFault::Link:
			std::filesystem::remove(Folder, Error);
			std::filesystem::create_directories(Folder, Error);
			std::filesystem::copy(Outside, Folder, std::filesystem::copy_options::recursive, Error);
			break;
		case ESorvanWriteFault::ReadOnly:
			if (bMounted)
			{
				umount2(Folder.c_str(), MNT_DETACH);
				bMounted = false;
			}
			else
			{
				chmod(Folder.c_str(), 0755);
			}
			break;
		case ESorvanWriteFault::Full:
			std::filesystem::remove(Filler(), Error);
			break;
		}
	}

private:
	std::string Filler() const { return Folder + "/.filler"; }

	/** Copies what the folder holds into a fresh folder in the system's temporary folder (Outside); false when none could be made. */
	bool CopyOutside()
	{
		std::string Pattern = (std::filesystem::temp_directory_path() / "sorvan-outside-XXXXXX").string();
		if (mkdtemp(Pattern.data()) == nullptr)
		{
			SetupProblem = std::string("no folder outside: ") + std::strerror(errno);
			return false;
		}
		Outside = Pattern;
		std::error_code Error;
		std::filesystem::copy(Folder, Outside, std::filesystem::copy_options::recursive, Error);
		return true;
	}

	/** Moves what the folder holds into a fresh folder outside and puts a link to it in its place. */
	void MakeLink()
	{
		if (!CopyOutside())
		{
			return;
		}
		std::error_code Error;
		std::filesystem::remove_all(Folder, Error);
		if (Error || symlink(Outside.c_str(), Folder.c_str()) != 0)
		{
			SetupProblem = "the folder could not become a link";
		}
	}

	void MakeReadOnly()
	{
		if (geteuid() != 0)
		{
			// Without root no mount is possible, and a folder without write rights refuses its owner.
			if (chmod(Folder.c_str(), 0555) != 0)
			{
				SetupProblem = std::string("chmod: ") + std::strerror(errno);
			}
			return;
		}
		// Root writes into any folder whatever its rights: only a read-only file system refuses it.
		if (mount(Folder.c_str(), Folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
		{
			SetupProblem = std::string("bind mount: ") + std::strerror(errno);
			return;
		}
		bMounted = true;
		if (mount(nullptr, Folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
		{
			SetupProblem = std::string("read-only remount: ") + std::strerror(errno);
		}
	}

	/** A 2 MB tmpfs over the folder, holding what the folder held, filled to the last byte. */
	void MakeFull()
	{
		if (geteuid() != 0)
		{
			SetupProblem = "a full disk needs a small tmpfs, and mounting one needs root";
			return;
		}
		if (!CopyOutside())
		{
			return;
		}
		if (mount("tmpfs", Folder.c_str(), "tmpfs", 0, "size=2m,mode=0755") != 0)
		{
			SetupProblem = std::string("tmpfs: ") + std::strerror(errno);
			return;
		}
		bMounted = true;
		std::error_code Error;
		std::filesystem::copy(Outside, Folder, std::filesystem::copy_options::recursive, Error);
		const int File = open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
		if (File < 0)
		{
			SetupProblem = std::string("filler: ") + std::strerror(errno);
			return;
		}
		const std::vector<char> Block(64 * 1024, 'x');
		while (write(File, Block.data(), Block.size()) > 0)
		{
		}
		// The last partial block too: a single byte more must not fit.
		while (write(File, Block.data(), 1) > 0)
		{
		}
		close(File);
	}

	std::string Folder;
	ESorvanWriteFault Fault;
	std::string Outside;
	std::string SetupProblem;
	bool bMounted = false;
	bool bLifted = false;
};
