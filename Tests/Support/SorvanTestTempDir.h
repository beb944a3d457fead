#pragma once

// Unique scratch folders for tests and benchmarks (header-only), removed with everything in them.
#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "Misc/Paths.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>
#include <sys/stat.h>

namespace SorvanTestTempDir
{
	/** The permission bits of Path (0 when it does not exist). */
	inline unsigned ModeOf(const std::string& Path)
	{
		struct stat Info;
		return stat(Path.c_str(), &Info) == 0 ? static_cast<unsigned>(Info.st_mode & 0777) : 0u;
	}

	/** Makes a fresh folder named after Prefix in the system's temporary folder (TMPDIR honoured); empty on failure. */
	inline std::string MakeUnique(const char* Prefix)
	{
		std::error_code Error;
		const std::filesystem::path Base = std::filesystem::temp_directory_path(Error);
		std::string Pattern = ((Error ? std::filesystem::path("/tmp") : Base) / (std::string(Prefix) + "-XXXXXX")).string();
		return mkdtemp(Pattern.data()) != nullptr ? Pattern : std::string();
	}

	/** Removes Folder and everything under it; folders a test made read-only get their rights back first. */
	inline void RemoveTree(const std::string& Folder)
	{
		if (Folder.empty())
		{
			return;
		}
		std::error_code Error;
		for (auto It = std::filesystem::recursive_directory_iterator(Folder, Error);
			!Error && It != std::filesystem::recursive_directory_iterator(); It.increment(Error))
		{
			if (It->is_directory(Error) && !It->is_symlink(Error))
			{
				std::filesystem::permissions(It->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Error);
			}
		}
		std::filesystem::remove_all(Folder, Error);
	}
}

/** A unique scratch folder that lives as long as this object. */
class FSorvanScopedTempDir
{
public:
	explicit FSorvanScopedTempDir(const char* Prefix)
		: Native(SorvanTestTempDir::MakeUnique(Prefix))
		, Path(UTF8_TO_TCHAR(Native.c_str()))
	{
	}
	~FSorvanScopedTempDir() { SorvanTestTempDir::RemoveTree(Native); }
	FSorvanScopedTempDir(const FSorvanScopedTempDir&) = delete;
	FSorvanScopedTempDir& operator=(const FSorvanScopedTempDir&) = delete;

	bool IsValid() const { return !Native.empty(); }

	/** The folder as the file system spells it (UTF-8). */
	const std::string Native;
	/** The folder as engine text. */
	const FString Path;
};

/** A scratch folder that is the project while this object lives; the previous project comes back after. */
class FSorvanScopedProjectDir
{
public:
	explicit FSorvanScopedProjectDir(const char* Prefix)
		: Folder(Prefix)
		, Previous(FPaths::ProjectDir())
	{
		FPaths::SetProjectDir(Folder.Path + TEXT("/"));
	}
	~FSorvanScopedProjectDir() { FPaths::SetProjectDir(Previous); }

	bool IsValid() const { return Folder.IsValid(); }

	const FSorvanScopedTempDir Folder;
	const FString Previous;
};

namespace SorvanTestTempDir
{
	/** One scratch folder for the whole test program, removed when it exits, failed tests included. */
	inline const FString& ProgramScratch()
	{
		static const FSorvanScopedTempDir Folder{"sorvan-test"};
		return Folder.Path;
	}
}
