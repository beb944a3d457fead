// The object text import (package files and the clipboard) on arbitrary text, into a fresh package
// each run. A refused text must give a reason and create nothing in the package.

#include "FuzzSupport.h"

#include "UObject/ObjectText.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	SorvanFuzz::EnsureObjectWorld();
	const FString Text = SorvanFuzz::ToText(Data, Size);

	static int32 NumRuns = 0;
	UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/Fuzz/Pkg_%d"), NumRuns++));
	check(Package != nullptr);

	FObjectTextImportOptions Options;
	Options.bMakeUniqueNames = (Size & 1) != 0;
	TArray<UObject*> TopLevel;
	FString Error;
	if (!ObjectText::ImportObjects(Text, Package, Options, &TopLevel, &Error))
	{
		checkf(!Error.IsEmpty(), TEXT("a refused text without a reason"));
		TArray<UObject*> Created;
		GetObjectsWithOuter(Package, Created);
		checkf(Created.Num() == 0, TEXT("a refused text left %d objects behind"), Created.Num());
	}
	UnloadPackage(Package);
	return 0;
}
