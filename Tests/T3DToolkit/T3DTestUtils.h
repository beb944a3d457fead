#pragma once

#include "CoreMinimal.h"
#include "Containers/StringConv.h"

#include <fstream>
#include <sstream>
#include <string>

namespace T3DTest
{

	/** A fixture of this suite as text; empty when it cannot be read. */
	inline FString LoadFixture(const TCHAR* Name)
	{
		const std::string Path = std::string(SORVAN_TEST_DIR) + "/Fixtures/" + ToUtf8(FString(Name));
		std::ifstream File(Path, std::ios::binary);
		std::stringstream Buffer;
		Buffer << File.rdbuf();
		const std::string Bytes = Buffer.str();
		return FString(int32(Bytes.size()), Bytes.data());
	}
}
