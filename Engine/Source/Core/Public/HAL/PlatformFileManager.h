#pragma once

#include "GenericPlatform/GenericPlatformFile.h"

// Owner of the file layer in use.
class FPlatformFileManager
{
public:
	static FPlatformFileManager& Get();

	IPlatformFile& GetPlatformFile();

private:
	FPlatformFileManager() = default;
};
