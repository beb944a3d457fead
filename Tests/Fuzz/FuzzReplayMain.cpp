// Runs a fuzz target once over every file of the seed folders (or files) named on the command line,
// plus the empty input: the regression run of the normal build. A crash or failed check ends the
// process; a missing or empty seed folder is a failure too, so a lost corpus does not pass silently.

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace
{
	bool CollectInputs(const std::filesystem::path& Path, std::vector<std::filesystem::path>& OutFiles)
	{
		std::error_code Error;
		if (std::filesystem::is_regular_file(Path, Error))
		{
			OutFiles.push_back(Path);
			return true;
		}
		std::filesystem::directory_iterator It(Path, Error);
		if (Error)
		{
			fprintf(stderr, "cannot read seed folder %s: %s\n", Path.c_str(), Error.message().c_str());
			return false;
		}
		const size_t Before = OutFiles.size();
		for (const std::filesystem::directory_entry& Entry : It)
		{
			if (Entry.is_regular_file(Error))
			{
				OutFiles.push_back(Entry.path());
			}
		}
		if (OutFiles.size() == Before)
		{
			fprintf(stderr, "seed folder %s holds no file\n", Path.c_str());
			return false;
		}
		return true;
	}

	/** The exact bytes on the heap, so a read past the end is a read past the allocation. */
	bool RunFile(const std::filesystem::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		if (!Stream)
		{
			fprintf(stderr, "cannot open %s\n", Path.c_str());
			return false;
		}
		const std::vector<char> Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
		uint8_t* Copy = new uint8_t[Bytes.empty() ? 1 : Bytes.size()];
		std::copy(Bytes.begin(), Bytes.end(), Copy);
		LLVMFuzzerTestOneInput(Copy, Bytes.size());
		delete[] Copy;
		return true;
	}
}

int main(int ArgC, char** ArgV)
{
	if (ArgC < 2)
	{
		fprintf(stderr, "usage: %s <seed folder or file>...\n", ArgV[0]);
		return 2;
	}
	std::vector<std::filesystem::path> Files;
	for (int Arg = 1; Arg < ArgC; ++Arg)
	{
		if (!CollectInputs(ArgV[Arg], Files))
		{
			return 1;
		}
	}
	std::sort(Files.begin(), Files.end());

	LLVMFuzzerTestOneInput(nullptr, 0);
	for (const std::filesystem::path& File : Files)
	{
		if (!RunFile(File))
		{
			return 1;
		}
	}
	printf("%zu inputs ran\n", Files.size() + 1);
	return 0;
}
