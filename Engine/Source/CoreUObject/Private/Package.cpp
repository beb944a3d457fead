#include "UObject/Package.h"

#include "HAL/FileManager.h"
#include "Misc/FeedbackContext.h"
#include "Misc/GameThread.h"
#include "Misc/OutputDevice.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/SafeFile.h"
#include "ObjectWorldPrivate.h"
#include "Templates/Casts.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/ObjectText.h"
#include "UObject/PackageFileText.h"
#include "UObject/SavePackage.h"
#include "UObject/SavePackageBatch.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

using namespace UE::CoreUObject::Private;

IMPLEMENT_CLASS(UPackage, TEXT("/Script/CoreUObject"), CLASS_None)

void UPackage::StaticRegisterFields(FClassRegistrar&)
{
}

TMulticastDelegate<void(UPackage*)> UPackage::PackageDirtyStateChangedEvent;
TMulticastDelegate<void(UPackage*, bool)> UPackage::PackageMarkedDirtyEvent;
TMulticastDelegate<void(const FString&, UPackage*)> UPackage::PackageSavedEvent;

TMulticastDelegate<void(const FString&, UPackage*, const ANSICHAR*, int64)>& UE::SavePackage::OnPackageWritten()
{
	static TMulticastDelegate<void(const FString&, UPackage*, const ANSICHAR*, int64)> Event;
	return Event;
}

TMulticastDelegate<void(UPackage*, bool)>& UE::SavePackage::OnPackageSaving()
{
	static TMulticastDelegate<void(UPackage*, bool)> Delegate;
	return Delegate;
}

namespace
{
	const TCHAR* const PackageFileHeader = TEXT("Begin Package");
	const TCHAR* const PackageFileFooter = TEXT("End Package");

	FString ToNativePath(const FString& Path)
	{
		return FPaths::ConvertRelativePathToFull(Path);
	}

	// Owner-write bit of an existing file or folder (mode bits, so the answer is the same for every user).
	bool IsWritableByMode(const FString& Path, bool& bOutExists)
	{
		struct stat Info;
		FTCHARToUTF8 Utf8(*Path);
		if (::stat(Utf8.Get(), &Info) != 0)
		{
			bOutExists = false;
			return true;
		}
		bOutExists = true;
		return (Info.st_mode & S_IWUSR) != 0;
	}

	/** The project's folder, without its closing "/", when the full path lies inside it; empty otherwise. */
	FString ProjectRootOf(const FString& FullPath)
	{
		FString Root = ToNativePath(FPaths::ProjectDir());
		Root.RemoveFromEnd(TEXT("/"));
		return !Root.IsEmpty() && FullPath.StartsWith(Root + TEXT("/"), ESearchCase::CaseSensitive) ? Root : FString();
	}

	/**
	 * Whether the package file may be written at FullPath: no folder on the way is a link, the file is
	 * not read-only, its folder made when missing (below the project's root, through no link) and writable.
	 */
	bool PrepareToWrite(const FString& FullPath, const FString& Root, FString& OutError)
	{
		const FString Directory = FPaths::GetPath(FullPath);
		UE::SavePackage::FSaveBatch* const Batch = UE::SavePackage::FSaveBatch::GetOpen();
		const bool bFolderChecked = Batch && Batch->HasCheckedFolder(Directory);
		if (!bFolderChecked)
		{
			const FString Link = GetPackageFolderLink(FullPath);
			if (!Link.IsEmpty())
			{
				OutError = FString::Printf(TEXT("Cannot write %s: %s is a link, and the project's packages are written only inside its own folders"), *FullPath, *Link);
				return false;
			}
		}
		bool bExists = false;
		if (!IsWritableByMode(FullPath, bExists) && bExists)
		{
			OutError = FString::Printf(TEXT("File is read-only: %s"), *FullPath);
			return false;
		}
		if (bFolderChecked)
		{
			return true;
		}
		bool bDirectoryExists = false;
		const bool bDirectoryWritable = IsWritableByMode(Directory, bDirectoryExists);
		if (!bDirectoryExists)
		{
			const bool bMade = Root.IsEmpty() ? IFileManager::Get().MakeDirectory(*Directory, true) : SafeFile::MakeDirectories(Directory, Root);
			if (!bMade)
			{
				OutError = FString::Printf(TEXT("Cannot create folder %s"), *Directory);
				return false;
			}
		}
		else if (!bDirectoryWritable)
		{
			OutError = FString::Printf(TEXT("Folder is read-only: %s"), *Directory);
			return false;
		}
		if (Batch)
		{
			Batch->NoteCheckedFolder(Directory);
		}
		return true;
	}

	/**
	 * A fresh temporary file beside the package file (created without following links) renamed over
	 * it: a reader sees the old or the new package, and a link at the package's name is replaced, not
	 * written through. Inside a save batch only the temporary file is written here; the batch puts it
	 * in place. OutTemporary gets its name then, and stays empty otherwise.
	 */
	bool WriteFileAtomically(const FString& FullPath, const ANSICHAR* Bytes, int64 ByteCount, FString& OutTemporary, FString& OutError)
	{
		const FString Root = ProjectRootOf(FullPath);
		if (!PrepareToWrite(FullPath, Root, OutError))
		{
			return false;
		}
		SafeFile::FWriteOptions Options;
		// No folder on the way may turn into a link between the look above and the write.
		Options.Root = Root;
		FSafeFileStatus Status;
		const bool bWritten = UE::SavePackage::FSaveBatch::GetOpen()
			? SafeFile::WriteTemporary(FullPath, reinterpret_cast<const uint8*>(Bytes), ByteCount, OutTemporary, &Status, Options)
			: (Options.bSync = true, SafeFile::SaveFile(FullPath, reinterpret_cast<const uint8*>(Bytes), ByteCount, &Status, Options));
		if (!bWritten)
		{
			OutError = FString::Printf(TEXT("Cannot write %s: %s"), *FullPath, *Status.Describe());
			return false;
		}
		return true;
	}

	struct FUtf8View
	{
		const ANSICHAR* Data;
		int32 Count;
		const ANSICHAR* Get() const { return Data; }
		int32 Length() const { return Count; }
	};

	int64 CapacityOf(const FString& Text) { return int64(Text.GetCharArray().Max()) * sizeof(TCHAR); }
	int64 CapacityOf(const TArray<ANSICHAR>& Bytes) { return Bytes.Max(); }
	int64 CapacityOf(const TArray<uint8>& Bytes) { return Bytes.Max(); }

	/**
	 * A buffer for a package being saved or loaded that the process keeps for the next save or load:
	 * writing megabytes into freshly mapped memory on every auto-save, or reading a big package into
	 * it, cost more than building or parsing the text. A save or load made while another one holds
	 * the buffer (on another thread, or a package loaded by a reference in the one loading) uses a
	 * buffer of its own. A collection that finds the buffer unused since the one before frees it:
	 * tens of megabytes for a big graph's package stay no longer than the saves that use them.
	 */
	template <typename BufferType>
	class TKeptBuffer
	{
	public:
		TKeptBuffer()
			: bUsesKept(!Slot().bInUse.exchange(true))
			, Buffer(bUsesKept ? Slot().Buffer : Own)
		{
			Buffer.Reset();
		}
		~TKeptBuffer()
		{
			if (bUsesKept)
			{
				// A very big package does not keep its buffer even for the next save.
				if (CapacityOf(Slot().Buffer) > KeptLimit)
				{
					Slot().Buffer.Empty();
				}
				Slot().bUsedSinceRelease = true;
				Slot().bInUse.store(false);
			}
		}
		TKeptBuffer(const TKeptBuffer&) = delete;
		TKeptBuffer& operator=(const TKeptBuffer&) = delete;

		BufferType& Get() { return Buffer; }

		/** Frees the kept buffer when no save or load used it since the last call. */
		static void ReleaseIfIdle()
		{
			FSlot& Kept = Slot();
			if (Kept.bInUse.exchange(true))
			{
				return;
			}
			if (!Kept.bUsedSinceRelease)
			{
				Kept.Buffer.Empty();
			}
			Kept.bUsedSinceRelease = false;
			Kept.bInUse.store(false);
		}

	private:
		struct FSlot
		{
			BufferType Buffer;
			std::atomic<bool> bInUse{false};
			/** Written only by whoever holds bInUse. */
			bool bUsedSinceRelease = false;
		};
		static FSlot& Slot()
		{
			static FSlot Kept;
			return Kept;
		}

		static constexpr int64 KeptLimit = 64 * 1024 * 1024;
		const bool bUsesKept;
		BufferType Own;
		BufferType& Buffer;
	};

	void AppendAssetRegistryTags(const UObject* Asset, FString& Text)
	{
		TArray<FAssetRegistryTag> Tags;
		Asset->GetAssetRegistryTags(Tags);
		if (Tags.Num() == 0)
		{
			return;
		}
		Text += FString::Printf(TEXT("Begin AssetRegistryTags Name=\"%s\"\n"), *Asset->GetName());
		for (const FAssetRegistryTag& Tag : Tags)
		{
			FString Value = Tag.Value.Replace(TEXT("\\"), TEXT("\\\\")).Replace(TEXT("\""), TEXT("\\\"")).Replace(TEXT("\n"), TEXT("\\n"));
			Text += FString::Printf(TEXT("   %s=\"%s\"\n"), *Tag.Name.ToString(), *Value);
		}
		Text += TEXT("End AssetRegistryTags\n");
	}

	/** The class's block holds only the objects inside it; the class itself is built from its Blueprint. */
	void AppendClassInnerObjects(UClass* Class, FString& Text, const FObjectTextExportOptions& Options)
	{
		TArray<UObject*> Inners;
		Class->GetInnerObjects(Inners);
		Inners.RemoveAll([](const UObject* Inner) { return Inner->IsGarbage() || Inner->IsA(UField::StaticClass()) || Inner->HasAnyFlags(RF_Transient | RF_ClassDefaultObject); });
		if (Inners.Num() == 0)
		{
			return;
		}
		Text += FString::Printf(TEXT("Begin Object Class=%s Name=\"%s\" Flags=\"Public|Standalone\"%s"), *Class->GetClass()->GetPathName(), *Class->GetName(), Options.LineTerminator);
		for (UObject* Inner : Inners)
		{
			ObjectText::ExportObject(Inner, Text, Options, 1);
		}
		Text += FString(TEXT("End Object")) + Options.LineTerminator;
	}

	/**
	 * The package's UTF-8 bytes, converted object by object: the text is built in a small wide
	 * buffer that stays in the cache, and the whole package never exists as UTF-16 (twice its size,
	 * in fresh memory at every save of a bigger package). A flush falls after an "End Object" line,
	 * so a surrogate pair is never cut.
	 */
	class FPackageUtf8Writer : public IObjectTextSink
	{
	public:
		/** Pending is the wide buffer (kept between saves: one property of a big graph, its node list, is longer than a piece). */
		FPackageUtf8Writer(FString& InPending, TArray<ANSICHAR>& InBytes)
			: Pending(InPending)
			, Bytes(InBytes)
		{
			Pending.Reserve(FlushLength * 2);
		}

		FString& Text() { return Pending; }

		void ObjectWritten(FString& Text) override
		{
			if (Text.Len() >= FlushLength)
			{
				Flush();
			}
		}

		void Flush()
		{
			if (Pending.Len() == 0)
			{
				return;
			}
			// The converter reserves for the worst case (three bytes a unit); growing by doubling keeps
			// a package of many pieces from being copied once per piece.
			const int64 Needed = int64(Bytes.Num()) + 3 * int64(Pending.Len()) + 1;
			if (Needed > Bytes.Max())
			{
				Bytes.Reserve((int32)FMath::Min<int64>(FMath::Max<int64>(Needed, 2 * int64(Bytes.Max())), MAX_int32));
			}
			StringConv::Utf16ToUtf8(*Pending, Pending.Len(), Bytes);
			Pending.Reset();
		}

	private:
		static constexpr int32 FlushLength = 32 * 1024;
		FString& Pending;
		TArray<ANSICHAR>& Bytes;
	};

	/** The package's text, handed to Writer piece by piece. */
	void BuildPackageText(UPackage* Package, FPackageUtf8Writer& Writer)
	{
		FObjectTextExportOptions Options;
		Options.LineTerminator = TEXT("\n");
		Options.bWriteObjectFlags = true;
		Options.bWriteExportPath = false;
		// A package keeps what was set, to the bit, as the engine's binary packages do.
		Options.bRoundTripNumbers = true;
		// A pin record in full is mostly fields at the values a record read from text starts with:
		// the package keeps what differs, which reads back to the same pins.
		Options.CustomRecordForm = ECustomRecordForm::Compact;
		Options.Sink = &Writer;
		FString& Text = Writer.Text();
		Text += FString::Printf(TEXT("%s Name=\"%s\"\n"), PackageFileHeader, *Package->GetName());
		TArray<UObject*> TopLevel;
		Package->GetTopLevelObjects(TopLevel);
		// The registry reads these without loading the package.
		for (UObject* Object : TopLevel)
		{
			if (Object->IsAsset() && !Object->IsA(UClass::StaticClass()))
			{
				AppendAssetRegistryTags(Object, Text);
			}
		}
		for (UObject* Object : TopLevel)
		{
			// Classes are rebuilt from their Blueprints; structures and enumerations made in the editor are saved.
			if (Object->HasAnyFlags(RF_Transient | RF_ClassDefaultObject) || Object->IsA(UClass::StaticClass()) || Object->HasAnyFlags(RF_MarkAsNative))
			{
				continue;
			}
			ObjectText::ExportObject(Object, Text, Options, 0);
		}
		// Objects that live in the classes the package defines (component templates), then the
		// classes' defaults as changes against the parent class's defaults.
		for (UObject* Object : TopLevel)
		{
			UClass* Class = Cast<UClass>(Object);
			if (Class && !Class->IsNative() && !Class->HasAnyFlags(RF_Transient) && !Class->IsGarbage())
			{
				AppendClassInnerObjects(Class, Text, Options);
			}
		}
		for (UObject* Object : TopLevel)
		{
			UClass* Class = Cast<UClass>(Object);
			UObject* Defaults = Class && !Class->IsNative() && !Class->HasAnyFlags(RF_Transient) && !Class->IsGarbage() ? Class->GetDefaultObject(false) : nullptr;
			if (Defaults && Defaults->GetOuter() == Package)
			{
				ObjectText::ExportObject(Defaults, Text, Options, 0);
			}
		}
		Text += PackageFileFooter;
		Text += TEXT("\n");
		Writer.Flush();
	}
	/** Whether a redirector of Package points at an asset whose package is unsaved or has no file yet; OutAsset names it. */
	bool RedirectsToUnsavedAsset(const UPackage* Package, FString& OutAsset)
	{
		TArray<UObject*> TopLevel;
		Package->GetTopLevelObjects(TopLevel);
		for (UObject* Object : TopLevel)
		{
			const UObjectRedirector* Redirector = Cast<UObjectRedirector>(Object);
			const UPackage* Destination = Redirector && Redirector->DestinationObject ? Redirector->DestinationObject->GetPackage() : nullptr;
			// A package saved earlier in the open batch is put in place before this one, in save order.
			const UE::SavePackage::FSaveBatch* Batch = UE::SavePackage::FSaveBatch::GetOpen();
			if (Destination && Destination != Package && (Destination->IsDirty()
				|| !(FPackageName::DoesPackageExist(Destination->GetName()) || (Batch && Batch->Holds(Destination)))))
			{
				OutAsset = Redirector->DestinationObject->GetPathName();
				return true;
			}
		}
		return false;
	}

	/**
	 * The objects' text of a package file: between the header line and the last footer, as UTF-8.
	 * The file is read as it is, without converting all of it to wide text first; a file written as
	 * UTF-16 is converted into Converted (the registry's scan reads the same encodings). False with
	 * the reason when the file is no package, or one cut short (no footer: the objects after the cut
	 * would be missing).
	 */
	bool FindPackageBody(const TArray<uint8>& Bytes, TArray<ANSICHAR>& Converted, const ANSICHAR*& OutBody, int32& OutLength, FString& OutAfterFooter, FString& OutError)
	{
		OutError = Bytes.Num() == 0 ? TEXT("the file is empty") : TEXT("not a package file");
		const ANSICHAR* Text = nullptr;
		int64 TextSize = 0;
		PackageFileText::ToUtf8(Bytes.GetData(), Bytes.Num(), Converted, Text, TextSize);
		const uint8* Data = reinterpret_cast<const uint8*>(Text);
		const int32 Size = (int32)TextSize;
		const int32 HeaderLength = FCString::Strlen(PackageFileHeader);
		if (Size < HeaderLength)
		{
			return false;
		}
		for (int32 Index = 0; Index < HeaderLength; ++Index)
		{
			if (FChar::ToLower(TCHAR(Data[Index])) != FChar::ToLower(PackageFileHeader[Index]))
			{
				return false;
			}
		}
		const uint8* const End = Data + Size;
		const uint8* HeaderEnd = static_cast<const uint8*>(std::memchr(Data, '\n', Size));
		if (HeaderEnd == nullptr)
		{
			return false;
		}
		const uint8* const Body = HeaderEnd + 1;
		const char* const Footer = "End Package";
		const int32 FooterLength = int32(std::strlen(Footer));
		const uint8* BodyEnd = nullptr;
		for (int64 At = int64(End - Body) - FooterLength; At >= 0; --At)
		{
			const uint8* const Candidate = Body + At;
			if (std::memcmp(Candidate, Footer, FooterLength) == 0)
			{
				BodyEnd = Candidate;
				break;
			}
		}
		if (BodyEnd == nullptr)
		{
			OutError = TEXT("the file ends before its \"End Package\" line (cut short)");
			return false;
		}
		OutBody = reinterpret_cast<const ANSICHAR*>(Body);
		OutLength = int32(BodyEnd - Body);
		// What follows the footer is read by nothing: a file's line break and blanks are all it should hold.
		const uint8* AfterFooter = BodyEnd + FooterLength;
		while (AfterFooter < End && (*AfterFooter == ' ' || *AfterFooter == '\t' || *AfterFooter == '\r' || *AfterFooter == '\n'))
		{
			++AfterFooter;
		}
		if (AfterFooter < End)
		{
			// The first line of it, as a message shows it.
			int32 Shown = 0;
			while (Shown < 80 && AfterFooter + Shown < End && AfterFooter[Shown] != '\r' && AfterFooter[Shown] != '\n')
			{
				++Shown;
			}
			const uint8* Rest = AfterFooter + Shown;
			while (Rest < End && (*Rest == ' ' || *Rest == '\t' || *Rest == '\r' || *Rest == '\n'))
			{
				++Rest;
			}
			OutAfterFooter = FString::Printf(TEXT("%d bytes after its \"End Package\" line are not read (\"%s%s\")"), int32(End - AfterFooter),
				*FString(FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(AfterFooter), Shown).Get()), Rest < End ? TEXT("...") : TEXT(""));
		}
		return true;
	}
}

// UPackage

void UPackage::SetDirtyFlag(bool bIsDirty)
{
	if (this == GetTransientPackage() || bDirty == bIsDirty)
	{
		return;
	}
	bDirty = bIsDirty;
	PackageDirtyStateChangedEvent.Broadcast(this);
}

UObject* UPackage::FindAssetInPackage(EObjectFlags RequiredTopLevelFlags) const
{
	const FString AssetName = FPackageName::GetLongPackageAssetName(GetName());
	TArray<UObject*> TopLevel;
	GetTopLevelObjects(TopLevel);
	UObject* FirstPublic = nullptr;
	for (UObject* Object : TopLevel)
	{
		if (Object->HasAnyFlags(RF_ClassDefaultObject) || (RequiredTopLevelFlags != RF_NoFlags && !Object->HasAnyFlags(RequiredTopLevelFlags)))
		{
			continue;
		}
		if (Object->GetName().Equals(AssetName, ESearchCase::IgnoreCase))
		{
			return Object;
		}
		if (!FirstPublic && Object->HasAnyFlags(RF_Public) && !Object->IsA(UField::StaticClass()))
		{
			FirstPublic = Object;
		}
	}
	return FirstPublic;
}

void UPackage::GetTopLevelObjects(TArray<UObject*>& OutObjects) const
{
	GetInnerObjects(OutObjects);
}

FSavePackageResultStruct UPackage::Save(UPackage* InOuter, UObject* InAsset, const TCHAR* Filename, const FSavePackageArgs& SaveArgs)
{
	FSavePackageResultStruct Result(ESavePackageResult::Error);
	auto Report = [&SaveArgs, &Result](const FString& Message) {
		Result.ErrorMessage = Message;
		UE_LOG(LogUObject, Warning, TEXT("Save failed: %s"), *Message);
		if (SaveArgs.Error)
		{
			SaveArgs.Error->Logf(ELogVerbosity::Warning, TEXT("%s"), *Message);
		}
	};
	if (!InOuter || InOuter->IsGarbage())
	{
		Report(TEXT("No package to save"));
		return Result;
	}
	FString Reason;
	if (!FPackageName::IsValidLongPackageName(InOuter->GetName(), false, &Reason))
	{
		Report(FString::Printf(TEXT("Invalid package name %s: %s"), *InOuter->GetName(), *Reason));
		return Result;
	}
	if (InAsset && InAsset->GetPackage() != InOuter)
	{
		Report(FString::Printf(TEXT("%s is not in package %s"), *InAsset->GetPathName(), *InOuter->GetName()));
		return Result;
	}
	if (!Filename || !*Filename)
	{
		Report(TEXT("No file name"));
		return Result;
	}
	FString Unsaved;
	if (RedirectsToUnsavedAsset(InOuter, Unsaved))
	{
		// Written now, the redirector would replace the only copy of the asset on disk.
		Report(FString::Printf(TEXT("%s redirects to %s, which has unsaved changes: save that first"), *InOuter->GetName(), *Unsaved));
		return Result;
	}
	const FString PreviousFile = InOuter->GetLoadedPath();
	// The last save's size spares the regrowing of a big package's bytes.
	const int64 LastSize = IFileManager::Get().FileSize(Filename);
	TKeptBuffer<TArray<ANSICHAR>> KeptBytes;
	TArray<ANSICHAR>& Utf8 = KeptBytes.Get();
	if (LastSize > 0)
	{
		Utf8.Reserve((int32)FMath::Min<int64>(LastSize + LastSize / 8, MAX_int32 / 2));
	}
	TKeptBuffer<FString> KeptText;
	FPackageUtf8Writer Writer(KeptText.Get(), Utf8);
	UE::SavePackage::OnPackageSaving().Broadcast(InOuter, false);
	BuildPackageText(InOuter, Writer);
	UE::SavePackage::OnPackageSaving().Broadcast(InOuter, true);
	Utf8.Add(ANSICHAR(0));
	const FUtf8View Bytes{Utf8.GetData(), Utf8.Num() - 1};
	const FString SavedFile = ToNativePath(FString(Filename));
	FString WriteError;
	FString Temporary;
	if (!WriteFileAtomically(SavedFile, Bytes.Get(), Bytes.Length(), Temporary, WriteError))
	{
		Report(WriteError);
		return Result;
	}
	// Renamed in letter case only: the file under the old spelling held this same package.
	const bool bOldSpellingLeft = PreviousFile.Equals(SavedFile, ESearchCase::IgnoreCase) && !PreviousFile.Equals(SavedFile, ESearchCase::CaseSensitive);
	if (UE::SavePackage::FSaveBatch* Batch = UE::SavePackage::FSaveBatch::GetOpen())
	{
		Batch->Add(InOuter, SavedFile, Temporary, bOldSpellingLeft ? PreviousFile : FString());
	}
	else if (bOldSpellingLeft)
	{
		IFileManager::Get().Delete(*PreviousFile, false, true, true);
	}
	InOuter->SetLoadedPath(SavedFile);
	if ((SaveArgs.SaveFlags & SAVE_KeepDirty) == 0)
	{
		InOuter->SetDirtyFlag(false);
	}
	InOuter->ClearPackageFlags(PKG_NewlyCreated);
	Result.Result = ESavePackageResult::Success;
	Result.TotalFileSize = Bytes.Length();
	UE::SavePackage::OnPackageWritten().Broadcast(FString(Filename), InOuter, Bytes.Get(), (int64)Bytes.Length());
	PackageSavedEvent.Broadcast(FString(Filename), InOuter);
	return Result;
}

bool UPackage::SavePackage(UPackage* InOuter, UObject* InAsset, const TCHAR* Filename, const FSavePackageArgs& SaveArgs)
{
	return Save(InOuter, InAsset, Filename, SaveArgs).IsSuccessful();
}

// Save batches

namespace
{
	UE::SavePackage::FSaveBatch* GOpenSaveBatch = nullptr;
}

UE::SavePackage::FSaveBatch::FSaveBatch()
{
	check(IsInGameThread() && GOpenSaveBatch == nullptr);
	GOpenSaveBatch = this;
}

UE::SavePackage::FSaveBatch::~FSaveBatch()
{
	for (const FString& Failure : Commit())
	{
		UE_LOG(LogUObject, Warning, TEXT("Save failed: %s"), *Failure);
	}
	if (GOpenSaveBatch == this)
	{
		GOpenSaveBatch = nullptr;
	}
}

UE::SavePackage::FSaveBatch* UE::SavePackage::FSaveBatch::GetOpen()
{
	return GOpenSaveBatch;
}

void UE::SavePackage::FSaveBatch::Suspend()
{
	check(IsInGameThread() && GOpenSaveBatch == this);
	GOpenSaveBatch = nullptr;
}

void UE::SavePackage::FSaveBatch::Reopen()
{
	check(IsInGameThread() && GOpenSaveBatch == nullptr);
	GOpenSaveBatch = this;
}

bool UE::SavePackage::FSaveBatch::Holds(const UPackage* Package) const
{
	return Pending.ContainsByPredicate([Package](const FPendingFileRecord& File) { return File.Package == Package; });
}

bool UE::SavePackage::FSaveBatch::HasCheckedFolder(const FString& Folder) const
{
	return CheckedFolders.Contains(Folder);
}

void UE::SavePackage::FSaveBatch::NoteCheckedFolder(const FString& Folder)
{
	CheckedFolders.Add(Folder);
}

void UE::SavePackage::FSaveBatch::Add(UPackage* Package, const FString& Path, const FString& Temporary, const FString& PreviousFile)
{
	Pending.Add({Package, Path, Temporary, PreviousFile});
}

TArray<FString> UE::SavePackage::FSaveBatch::Commit()
{
	const TSharedRef<FCommitWork> Work = BeginCommit();
	Work->PutFilesInPlace();
	return Work->Finish();
}

TSharedRef<UE::SavePackage::FSaveBatch::FCommitWork> UE::SavePackage::FSaveBatch::BeginCommit()
{
	const TSharedRef<FCommitWork> Work = MakeShared<FCommitWork>();
	Work->Files = MoveTemp(Pending);
	Pending.Reset();
	return Work;
}

void UE::SavePackage::FSaveBatch::FCommitWork::PutFilesInPlace()
{
	if (Files.Num() == 0)
	{
		return;
	}
	const auto Fail = [this](const FPendingFileRecord& File, const FString& Why) { Failures.Add({File.Package, FString::Printf(TEXT("Cannot write %s: %s"), *File.Path, *Why)}); };
	TArray<FString> Paths;
	for (const FPendingFileRecord& File : Files)
	{
		Paths.Add(File.Path);
	}
	// Every new file's bytes are on the disk before any of them replaces an old file.
	FSafeFileStatus Status;
	if (!SafeFile::SyncFileSystemsOf(Paths, &Status))
	{
		for (const FPendingFileRecord& File : Files)
		{
			SafeFile::DiscardTemporary(File.Path, File.Temporary);
			Fail(File, Status.Describe());
		}
		return;
	}
	// In save order, and none after a failure: a file saved later may need an earlier one (a
	// redirector the asset it leads to), which must not be missing when the later one is in place.
	TArray<const FPendingFileRecord*> InPlace;
	bool bStopped = false;
	for (const FPendingFileRecord& File : Files)
	{
		FSafeFileStatus PlaceStatus;
		// Through no link below the project, as the temporary file was written.
		const FString Root = ProjectRootOf(File.Path);
		if (bStopped || !SafeFile::PutInPlace(File.Path, File.Temporary, &PlaceStatus, Root))
		{
			SafeFile::DiscardTemporary(File.Path, File.Temporary, Root);
			Fail(File, bStopped ? FString(TEXT("not put in place, as an earlier file of the same save could not be")) : PlaceStatus.Describe());
			bStopped = true;
			continue;
		}
		if (!File.PreviousFile.IsEmpty())
		{
			IFileManager::Get().Delete(*File.PreviousFile, false, true, true);
		}
		InPlace.Add(&File);
	}
	Placed = InPlace.Num();
	// The renames themselves last too.
	if (!SafeFile::SyncFileSystemsOf(Paths, &Status))
	{
		for (const FPendingFileRecord* File : InPlace)
		{
			Fail(*File, FString::Printf(TEXT("written, but not flushed to the disk: %s"), *Status.Describe()));
		}
	}
}

TArray<FString> UE::SavePackage::FSaveBatch::FCommitWork::Finish()
{
	check(IsInGameThread());
	TArray<FString> Texts;
	for (const FFailure& Failure : Failures)
	{
		Failure.Package->SetDirtyFlag(true);
		Texts.Add(Failure.Text);
	}
	if (Files.Num() > 0)
	{
		UE_LOG(LogUObject, Log, TEXT("Put %d package files in place with two flushes for all of them (%d failed)"), Placed, Files.Num() - Placed);
	}
	Files.Reset();
	Failures.Reset();
	return Texts;
}

// Packages in memory

UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName)
{
	if (!PackageName || !*PackageName)
	{
		return nullptr;
	}
	UObject* Found = FObjectWorld::Get().FindInOuter(InOuter, FCString::Strlen(PackageName), PackageName);
	return Found && Found->IsA(UPackage::StaticClass()) ? (UPackage*)Found : nullptr;
}

UPackage* CreatePackage(const TCHAR* PackageName)
{
	FString Name = PackageName ? FString(PackageName) : FString();
	if (Name.IsEmpty())
	{
		static int32 Untitled = 0;
		do
		{
			Name = FString::Printf(TEXT("/Temp/Untitled_%d"), Untitled++);
		} while (FindPackage(nullptr, *Name));
	}
	if (UPackage* Existing = FindPackage(nullptr, *Name))
	{
		return Existing;
	}
	FString Reason;
	if (!FPackageName::IsValidLongPackageName(Name, true, &Reason))
	{
		UE_LOG(LogUObject, Warning, TEXT("CreatePackage refused %s: %s"), *Name, *Reason);
		return nullptr;
	}
	UPackage* Package = NewObject<UPackage>(nullptr, UPackage::StaticClass(), FName(*Name), RF_Public);
	return Package;
}

UPackage* GetTransientPackage()
{
	static UPackage* Transient = nullptr;
	if (!Transient || Transient->IsGarbage())
	{
		Transient = FindPackage(nullptr, TEXT("/Engine/Transient"));
		if (!Transient)
		{
			Transient = NewObject<UPackage>(nullptr, UPackage::StaticClass(), FName(TEXT("/Engine/Transient")), RF_Transient | RF_Public);
			// Lives as long as the process: objects without an outer are made in it at any time.
			Transient->AddToRoot();
		}
		Transient->SetFlags(RF_Transient);
	}
	return Transient;
}

void UnloadPackage(UPackage* Package)
{
	if (!Package || Package == GetTransientPackage() || Package->HasAnyPackageFlags(PKG_CompiledIn))
	{
		return;
	}
	Package->MarkAsGarbage();
}

namespace
{
	bool IsLoadQuiet(uint32 LoadFlags)
	{
		return (LoadFlags & (LOAD_NoWarn | LOAD_Quiet)) != 0;
	}

	/** The long package name the input names and, when the input is a file name, that file; false when it names none. */
	bool ResolvePackageToLoad(const FString& Input, uint32 LoadFlags, FString& OutPackageName, FString& OutFilename)
	{
		const FString Extension = FPaths::GetExtension(Input, true);
		if (Extension.Equals(FPackageName::GetAssetPackageExtension(), ESearchCase::IgnoreCase) || Extension.Equals(FPackageName::GetMapPackageExtension(), ESearchCase::IgnoreCase))
		{
			OutFilename = Input;
			return FPackageName::TryConvertFilenameToLongPackageName(Input, OutPackageName);
		}
		OutPackageName = Input;
		if (!FPackageName::IsValidLongPackageName(OutPackageName, true))
		{
			if (!IsLoadQuiet(LoadFlags))
			{
				UE_LOG(LogUObject, Warning, TEXT("LoadPackage: invalid package name %s"), *OutPackageName);
			}
			return false;
		}
		return true;
	}

	/** The numbers of the file's lines in the package body that hold a NUL character (the body begins on line 2). */
	TArray<int32> LinesHoldingNul(const ANSICHAR* Body, int32 BodyLength)
	{
		TArray<int32> Lines;
		const ANSICHAR* const End = Body + BodyLength;
		const ANSICHAR* Counted = Body;
		int32 Line = 2;
		for (const ANSICHAR* Nul = (const ANSICHAR*)std::memchr(Body, 0, BodyLength); Nul != nullptr; Nul = (const ANSICHAR*)std::memchr(Nul + 1, 0, End - Nul - 1))
		{
			for (; Counted < Nul; ++Counted)
			{
				Line += *Counted == '\n' ? 1 : 0;
			}
			if (Lines.Num() == 0 || Lines.Last() != Line)
			{
				Lines.Add(Line);
			}
		}
		return Lines;
	}

	/**
	 * What a load's objects tell: a warning is something lost or changed; a line shown at Display is
	 * a note (a pair of names the tools would refuse, say), where nothing is lost.
	 */
	class FLoadProblems : public FFeedbackContext
	{
	public:
		void Serialize(const TCHAR* V, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			FFeedbackContext::Serialize(V, Verbosity, Category);
			const ELogVerbosity::Type Level = (ELogVerbosity::Type)(Verbosity & ELogVerbosity::VerbosityMask);
			(Level == ELogVerbosity::Display ? Notes : Losses).Add(FString(V));
		}

		TArray<FString> Losses;
		TArray<FString> Notes;
	};

	/**
	 * Imports the package text into Package as loaded objects; false (with a warning) when a value
	 * cannot be read. AfterFooter says what follows the package's footer, when anything does.
	 */
	bool ImportLoadedObjects(UPackage* Package, const FString& Filename, const ANSICHAR* Body, int32 BodyLength, const FString& AfterFooter)
	{
		Package->SetLoadedPath(ToNativePath(Filename));
		FObjectTextImportOptions Options;
		Options.bApplyObjectFlags = true;
		Options.ExtraFlags = (EObjectFlags)(RF_WasLoaded | RF_LoadCompleted);
		Options.bCallPostEditImport = false;
		// A value that cannot be read fails the load: loading the rest would let the next save
		// write the package without it. An object of a class that no longer exists is left out
		// instead, as the engine's loader turns a missing import into null.
		Options.bLenient = false;
		Options.bSkipUnknownClasses = true;
		// The body begins after the header line.
		Options.FirstLineNumber = 2;
		FLoadProblems Problems;
		Options.Warn = &Problems;
		FString Error;
		if (!ObjectText::ImportObjectsFromUtf8(Body, BodyLength, Package, Options, &Error))
		{
			UE_LOG(LogUObject, Warning, TEXT("LoadPackage: %s: %s"), *Filename, *Error);
			return false;
		}
		TArray<FString> Losses = MoveTemp(Problems.Losses);
		// The asset itself left out (its class no longer exists): there is nothing to load.
		const FString AssetName = FPackageName::GetLongPackageAssetName(Package->GetName());
		if (Losses.Num() > 0 && StaticFindObjectFast(nullptr, Package, FName(*AssetName)) == nullptr)
		{
			UE_LOG(LogUObject, Warning, TEXT("LoadPackage: %s: its asset %s could not be made: %s"), *Filename, *AssetName, *Losses[0]);
			return false;
		}
		// A value is read up to the end of its text, which a NUL ends early: the rest of its line is not read.
		for (const int32 Line : LinesHoldingNul(Body, BodyLength))
		{
			Losses.Add(FString::Printf(TEXT("line %d holds a NUL character; what follows it on the line is not read"), Line));
		}
		if (!AfterFooter.IsEmpty())
		{
			Losses.Add(AfterFooter);
		}
		for (const FString& Problem : Losses)
		{
			UE_LOG(LogUObject, Warning, TEXT("LoadPackage: %s loaded with a loss: %s"), *Filename, *Problem);
		}
		for (const FString& Note : Problems.Notes)
		{
			UE_LOG(LogUObject, Warning, TEXT("LoadPackage: %s loaded with a note: %s"), *Filename, *Note);
		}
		return true;
	}

	/**
	 * Reads a package file and finds its objects' text; false with why not, in the words the load
	 * report reads ("cannot read <file>: <reason>", "<file>: not a package file").
	 */
	bool ReadPackageText(const FString& Filename, TArray<uint8>& Bytes, TArray<ANSICHAR>& Converted, const ANSICHAR*& OutBody, int32& OutLength, FString& OutAfterFooter,
		FString& OutProblem)
	{
		const FString Link = GetPackageFolderLink(ToNativePath(Filename));
		if (!Link.IsEmpty())
		{
			OutProblem = FString::Printf(TEXT("cannot read %s: %s is a link, and the project's packages are read only inside its own folders"), *Filename, *Link);
			return false;
		}
		FSafeFileStatus Status;
		if (!SafeFile::LoadFileToArray(Bytes, Filename, FPackageName::MaxPackageFileBytes, &Status))
		{
			OutProblem = FString::Printf(TEXT("cannot read %s: %s"), *Filename, *Status.Describe());
			return false;
		}
		FString BodyError;
		if (!FindPackageBody(Bytes, Converted, OutBody, OutLength, OutAfterFooter, BodyError))
		{
			OutProblem = FString::Printf(TEXT("%s: %s"), *Filename, *BodyError);
			return false;
		}
		return true;
	}

	/** Reads the package file and makes its objects; the loaded package, or null with a warning. */
	UPackage* LoadPackageFile(const FString& PackageName, const FString& Filename)
	{
		TKeptBuffer<TArray<uint8>> KeptBytes;
		TArray<uint8>& Bytes = KeptBytes.Get();
		const ANSICHAR* Body = nullptr;
		int32 BodyLength = 0;
		TArray<ANSICHAR> Converted;
		FString AfterFooter;
		FString Problem;
		if (!ReadPackageText(Filename, Bytes, Converted, Body, BodyLength, AfterFooter, Problem))
		{
			UE_LOG(LogUObject, Warning, TEXT("LoadPackage: %s"), *Problem);
			return nullptr;
		}

		FObjectWorld& World = FObjectWorld::Get();
		++World.LoadingDepth;
		UPackage* Package = CreatePackage(*PackageName);
		const bool bLoaded = Package && ImportLoadedObjects(Package, Filename, Body, BodyLength, AfterFooter);
		--World.LoadingDepth;
		if (!bLoaded)
		{
			UnloadPackage(Package);
			return nullptr;
		}
		Package->SetDirtyFlag(false);
		Package->MarkAsFullyLoaded();
		FCoreUObjectDelegates::GetOnPackageLoaded().Broadcast(Package);
		return Package;
	}
}

UPackage* LoadPackage(UPackage* InOuter, const TCHAR* InLongPackageNameOrFilename, uint32 LoadFlags, FArchive* InReaderOverride, const void* InstancingContext)
{
	(void)InOuter;
	(void)InReaderOverride;
	(void)InstancingContext;
	if (!InLongPackageNameOrFilename || !*InLongPackageNameOrFilename)
	{
		return nullptr;
	}
	FString PackageName;
	FString Filename;
	if (!ResolvePackageToLoad(FString(InLongPackageNameOrFilename), LoadFlags, PackageName, Filename))
	{
		return nullptr;
	}
	if (UPackage* Existing = FindPackage(nullptr, *PackageName))
	{
		return Existing;
	}
	if (Filename.IsEmpty() && !FPackageName::DoesPackageExist(PackageName, &Filename))
	{
		// A folder or another entry that is no file at the package's path is not "no file": it is named.
		const FString Problem = GetPackageFileProblem(PackageName);
		if (!Problem.IsEmpty())
		{
			UE_LOG(LogUObject, Warning, TEXT("LoadPackage: %s"), *Problem);
			return nullptr;
		}
		if (!IsLoadQuiet(LoadFlags))
		{
			UE_LOG(LogUObject, Warning, TEXT("LoadPackage: no file for %s"), *PackageName);
		}
		return nullptr;
	}
	return LoadPackageFile(PackageName, Filename);
}

FString GetPackageFolderLink(const FString& Filename)
{
	const FString Root = ProjectRootOf(Filename);
	if (Root.IsEmpty())
	{
		return FString();
	}
	return SafeFile::FirstLinkBelow(Root, FPaths::GetPath(Filename));
}

FString GetPackageFileProblem(const FString& LongPackageName)
{
	for (const FString* Extension : {&FPackageName::GetAssetPackageExtension(), &FPackageName::GetMapPackageExtension()})
	{
		FString Filename;
		if (!FPackageName::TryConvertLongPackageNameToFilename(LongPackageName, Filename, *Extension)
			|| (!IFileManager::Get().FileExists(*Filename) && !IFileManager::Get().DirectoryExists(*Filename)))
		{
			continue;
		}
		TArray<uint8> Bytes;
		TArray<ANSICHAR> Converted;
		const ANSICHAR* Body = nullptr;
		int32 Length = 0;
		FString AfterFooter;
		FString Problem;
		return ReadPackageText(Filename, Bytes, Converted, Body, Length, AfterFooter, Problem) ? FString() : Problem;
	}
	return FString();
}

UObject* StaticLoadObject(UClass* Class, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, uint32 LoadFlags, void* Sandbox, bool bAllowObjectReconciliation, const void* InstancingContext)
{
	(void)Filename;
	(void)Sandbox;
	(void)bAllowObjectReconciliation;
	(void)InstancingContext;
	if (!Name || !*Name)
	{
		return nullptr;
	}
	FString Path = FPackageName::ExportTextPathToObjectPath(FString(Name).TrimStartAndEnd().TrimQuotes());
	if (Path.IsEmpty() || Path.Equals(TEXT("None"), ESearchCase::IgnoreCase))
	{
		return nullptr;
	}
	const bool bWantsRedirector = Class && Class->IsChildOf(UObjectRedirector::StaticClass());
	auto Accept = [Class, LoadFlags, &Path, bWantsRedirector](UObject* Found) -> UObject* {
		// The old path of a renamed asset gives the asset, as it does to every package saved before the rename.
		Found = bWantsRedirector ? Found : UObjectRedirector::Follow(Found);
		if (!Found)
		{
			return nullptr;
		}
		if (Class && !Found->IsA(Class))
		{
			if ((LoadFlags & (LOAD_NoWarn | LOAD_Quiet)) == 0)
			{
				UE_LOG(LogUObject, Warning, TEXT("%s is a %s, not a %s"), *Path, *Found->GetClass()->GetName(), *Class->GetName());
			}
			return nullptr;
		}
		return Found;
	};
	if (InOuter)
	{
		return Accept(StaticFindObject(nullptr, InOuter, *Path));
	}
	if (UObject* Found = StaticFindObject(nullptr, nullptr, *Path))
	{
		return Accept(Found);
	}
	const FString PackageName = FPackageName::ObjectPathToPackageName(Path);
	if (!FPackageName::IsValidLongPackageName(PackageName, true))
	{
		return nullptr;
	}
	if (!Path.Contains(TEXT(".")))
	{
		return Class && Class->IsChildOf(UPackage::StaticClass()) ? Accept(LoadPackage(nullptr, *PackageName, LoadFlags)) : nullptr;
	}
	if (!LoadPackage(nullptr, *PackageName, LoadFlags | LOAD_NoWarn))
	{
		return nullptr;
	}
	return Accept(StaticFindObject(nullptr, nullptr, *Path));
}

UClass* StaticLoadClass(UClass* BaseClass, UObject* InOuter, const TCHAR* Name, const TCHAR* Filename, uint32 LoadFlags, void* Sandbox)
{
	UObject* Object = StaticLoadObject(UClass::StaticClass(), InOuter, Name, Filename, LoadFlags, Sandbox);
	if (!Object)
	{
		return nullptr;
	}
	UClass* Class = (UClass*)Object;
	if (BaseClass && !Class->IsChildOf(BaseClass))
	{
		UE_LOG(LogUObject, Warning, TEXT("%s is not derived from %s"), *Class->GetPathName(), *BaseClass->GetName());
		return nullptr;
	}
	return Class;
}

void UE::CoreUObject::Private::ReleaseIdlePackageBuffers()
{
	TKeptBuffer<TArray<ANSICHAR>>::ReleaseIfIdle();
	TKeptBuffer<FString>::ReleaseIfIdle();
	TKeptBuffer<TArray<uint8>>::ReleaseIfIdle();
}
