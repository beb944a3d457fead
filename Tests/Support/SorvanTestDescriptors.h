#pragma once

#include "CoreMinimal.h"

#include <filesystem>

namespace SorvanTestDescriptors
{
	/** Descriptors this process holds open: files, sockets, pipes. */
	inline int32 NumOpen()
	{
		int32 Count = 0;
		for ([[maybe_unused]] const std::filesystem::directory_entry& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
		{
			++Count;
		}
		return Count;
	}
}
