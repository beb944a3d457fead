#include "Shell/SorvanixProjectFile.h"

#include "Misc/Paths.h"
#include "Misc/SafeFile.h"

namespace SorvanixProjectFile
{
	bool SaveText(const FString& Path, const FString& Text, FString* OutReason)
	{
		SafeFile::FWriteOptions Options;
		Options.Root = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
		FSafeFileStatus Status;
		const bool bSaved = SafeFile::MakeDirectories(FPaths::GetPath(FPaths::ConvertRelativePathToFull(Path)), Options.Root, 0755, nullptr, &Status)
			&& SafeFile::SaveStringToFile(Text, Path, &Status, Options);
		if (!bSaved && OutReason != nullptr)
		{
			*OutReason = Status.Describe();
		}
		return bSaved;
	}
}
