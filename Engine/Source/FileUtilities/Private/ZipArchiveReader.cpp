/*
 * Reads a zip archive through libzip, either from a path or through an engine file handle that a
 * libzip source callback wraps. Construction opens the archive read-only and lists its entry names
 * once into two parallel arrays, the converted name and its archive index. Every later lookup
 * scans those names case-sensitively and uses the stored index to stat and open the entry. A
 * whole-entry read allocates the declared size and then requires the data to end exactly there,
 * while a chunked read hands 64 KiB pieces to a consumer and counts them against the declared
 * size. The reader owns both the handle and the archive and releases them in its destructor.
 */
#include "FileUtilities/ZipArchiveReader.h"

#include "Containers/StringConv.h"
#include "GenericPlatform/GenericPlatformFile.h"

#include <zip.h>

// The reader and the libzip source callback share this state through the user-data pointer, so it
// has to outlive the archive.
struct FZipArchiveReaderState
{
	IFileHandle* FileHandle = nullptr;
	// Read once by the handle constructor; the path constructor leaves it at 0 because it does not
	// use the callback.
	int64 FileSize = 0;
	// Offset where the next READ starts; OPEN resets it to 0, and READ and SEEK move it.
	int64 Position = 0;
	// Set by the callback when a command fails, and handed back to libzip on ZIP_SOURCE_ERROR.
	zip_error_t SourceError;
	zip_t* Archive = nullptr;
	// Entry names as listed, each with its index in the archive (deleted slots are skipped).
	TArray<FString> Names;
	// Has the same length as Names. Indices[i] is the libzip index of Names[i], and it differs
	// from i once a nameless slot has been skipped.
	TArray<zip_uint64_t> Indices;
};

namespace ZipArchiveReaderInternal
{
	// libzip reads the archive through this callback, so any IFileHandle can back it.
	static zip_int64_t ReadFromHandle(void* UserData, void* Data, zip_uint64_t Length, zip_source_cmd_t Command)
	{
		// UserData is the State pointer given to zip_source_function_create in the handle
		// constructor.
		FZipArchiveReaderState& State = *static_cast<FZipArchiveReaderState*>(UserData);
		switch (Command)
		{
		case ZIP_SOURCE_OPEN:
			State.Position = 0;
			return 0;

		case ZIP_SOURCE_READ:
		{
			const int64 Remaining = State.FileSize - State.Position;
			// The count is clamped to what is left of the file. For example, FileSize 100,
			// Position 90 and Length 64 give 10, and a position past the end gives 0, which libzip
			// takes as end of data.
			const int64 Count = Remaining < 0 ? 0 : (zip_uint64_t(Remaining) < Length ? Remaining : int64(Length));
			if (Count == 0)
			{
				return 0;
			}
			// Seeks before every read because a SEEK command may have moved Position in between. A
			// failed seek or a failed read is reported as ZIP_ER_READ.
			if (!State.FileHandle->Seek(State.Position) || !State.FileHandle->Read(static_cast<uint8*>(Data), Count))
			{
				zip_error_set(&State.SourceError, ZIP_ER_READ, 0);
				return -1;
			}
			State.Position += Count;
			return Count;
		}

		case ZIP_SOURCE_CLOSE:
			return 0;

		case ZIP_SOURCE_STAT:
		{
			// Only the size is reported, taken from FileSize; a buffer too small for a zip_stat_t
			// is rejected.
			if (Length < sizeof(zip_stat_t))
			{
				zip_error_set(&State.SourceError, ZIP_ER_INVAL, 0);
				return -1;
			}
			zip_stat_t* Stat = static_cast<zip_stat_t*>(Data);
			zip_stat_init(Stat);
			Stat->size = zip_uint64_t(State.FileSize);
			Stat->valid |= ZIP_STAT_SIZE;
			return sizeof(zip_stat_t);
		}

		case ZIP_SOURCE_ERROR:
			return zip_error_to_data(&State.SourceError, Data, Length);

		case ZIP_SOURCE_FREE:
			// The handle belongs to the reader, which deletes it after the archive.
			return 0;

		case ZIP_SOURCE_SEEK:
		{
			// The helper applies the whence and offset in Data to the current position and file
			// size, and returns a negative value, with SourceError set, when the request is
			// invalid.
			const zip_int64_t NewPosition = zip_source_seek_compute_offset(zip_uint64_t(State.Position), zip_uint64_t(State.FileSize), Data, Length, &State.SourceError);
			if (NewPosition < 0)
			{
				return -1;
			}
			State.Position = NewPosition;
			return 0;
		}

		case ZIP_SOURCE_TELL:
			return State.Position;

		case ZIP_SOURCE_SUPPORTS:
			// Lists the commands handled above, with -1 ending the list; anything else reaching
			// this callback falls to the default branch.
			return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
				ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);

		default:
			zip_error_set(&State.SourceError, ZIP_ER_OPNOTSUPP, 0);
			return -1;
		}
	}

	// A linear, case-sensitive scan where the first match wins, so of duplicate names only the
	// first can be reached; it returns a position in Names, not an archive index.
	static int32 FindEntry(const FZipArchiveReaderState& State, const FString& FileName)
	{
		for (int32 Index = 0; Index < State.Names.Num(); ++Index)
		{
			if (State.Names[Index].Equals(FileName, ESearchCase::CaseSensitive))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	static void ListEntries(FZipArchiveReaderState& State)
	{
		const zip_int64_t Count = zip_get_num_entries(State.Archive, 0);
		for (zip_int64_t Index = 0; Index < Count; ++Index)
		{
			// Names flagged as UTF-8 or valid as UTF-8 come back unchanged; others are read as CP437.
			const char* Name = zip_get_name(State.Archive, zip_uint64_t(Index), ZIP_FL_ENC_GUESS);
			// Entries that libzip reports without a name go into neither array, which keeps Names
			// and Indices aligned.
			if (Name == nullptr)
			{
				continue;
			}
			const FUTF8ToTCHAR Converted(Name);
			State.Names.Add(FString(Converted.Length(), Converted.Get()));
			State.Indices.Add(zip_uint64_t(Index));
		}
	}
}

// With a null handle or an empty file the reader stays invalid (Archive null), yet it still owns
// the handle and deletes it.
FZipArchiveReader::FZipArchiveReader(IFileHandle* InFileHandle)
	: State(new FZipArchiveReaderState)
{
	zip_error_init(&State->SourceError);
	State->FileHandle = InFileHandle;
	if (InFileHandle == nullptr)
	{
		return;
	}
	State->FileSize = InFileHandle->Size();
	if (State->FileSize <= 0)
	{
		return;
	}

	zip_error_t OpenError;
	zip_error_init(&OpenError);
	// State is the user data, so the callback reads through this reader's handle.
	zip_source_t* Source = zip_source_function_create(&ZipArchiveReaderInternal::ReadFromHandle, State, &OpenError);
	if (Source != nullptr)
	{
		State->Archive = zip_open_from_source(Source, ZIP_RDONLY, &OpenError);
		if (State->Archive == nullptr)
		{
			// On failure the source still belongs to the caller and is freed here; on success the
			// archive owns it.
			zip_source_free(Source);
		}
	}
	zip_error_fini(&OpenError);

	if (State->Archive != nullptr)
	{
		ZipArchiveReaderInternal::ListEntries(*State);
	}
}

// Opens the archive through libzip's own file access. FileHandle stays null, and the error code is
// not kept.
FZipArchiveReader::FZipArchiveReader(const FString& FilePath)
	: State(new FZipArchiveReaderState)
{
	zip_error_init(&State->SourceError);
	int ErrorCode = 0;
	State->Archive = zip_open(TCHAR_TO_UTF8(*FilePath), ZIP_RDONLY, &ErrorCode);
	if (State->Archive != nullptr)
	{
		ZipArchiveReaderInternal::ListEntries(*State);
	}
}

FZipArchiveReader::~FZipArchiveReader()
{
	// The archive is released first because releasing it frees the source, whose callback still
	// uses State and FileHandle.
	if (State->Archive != nullptr)
	{
		// Read-only: discarding releases the archive without any attempt to write it back.
		zip_discard(State->Archive);
	}
	delete State->FileHandle;
	zip_error_fini(&State->SourceError);
	delete State;
}

bool FZipArchiveReader::IsValid() const
{
	return State->Archive != nullptr;
}

TArray<FString> FZipArchiveReader::GetFileNames() const
{
	return State->Names;
}

bool FZipArchiveReader::TryReadFile(const FString& FileName, TArray<uint8>& OutData) const
{
	// Cleared at the start, so every early false return leaves OutData empty.
	OutData.Reset();
	if (State->Archive == nullptr)
	{
		return false;
	}

	int32 Found = INDEX_NONE;
	for (int32 Index = 0; Index < State->Names.Num(); ++Index)
	{
		if (State->Names[Index].Equals(FileName, ESearchCase::CaseSensitive))
		{
			Found = Index;
			break;
		}
	}
	if (Found == INDEX_NONE)
	{
		return false;
	}
	const zip_uint64_t EntryIndex = State->Indices[Found];

	zip_stat_t Stat;
	zip_stat_init(&Stat);
	// Refused before any inflation when the size is unknown or above MaxEntryBytes. This bounds
	// the allocation below to 1 GiB, which still fits in int32.
	if (zip_stat_index(State->Archive, EntryIndex, 0, &Stat) != 0 || (Stat.valid & ZIP_STAT_SIZE) == 0
		|| Stat.size > MaxEntryBytes)
	{
		return false;
	}

	zip_file_t* Entry = zip_fopen_index(State->Archive, EntryIndex, 0);
	if (Entry == nullptr)
	{
		return false;
	}

	const int64 Declared = int64(Stat.size);
	OutData.SetNumUninitialized(int32(Declared));
	int64 Total = 0;
	bool bOk = true;
	// Loops because zip_fread can return fewer bytes than asked. A result of 0 or below before
	// Declared bytes means the data is shorter than declared or is damaged.
	while (Total < Declared)
	{
		const zip_int64_t Got = zip_fread(Entry, OutData.GetData() + Total, zip_uint64_t(Declared - Total));
		if (Got <= 0)
		{
			bOk = false;
			break;
		}
		Total += Got;
	}
	if (bOk)
	{
		// The data must end where the entry says it ends: more bytes means a lying header (an
		// inflation bomb), and reaching the end is also where the checksum is verified.
		uint8 Extra = 0;
		bOk = zip_fread(Entry, &Extra, 1) == 0;
	}
	zip_fclose(Entry);

	if (!bOk)
	{
		// Drops any partly read data, so a false result always comes with an empty array.
		OutData.Empty();
	}
	return bOk;
}

bool FZipArchiveReader::TryReadFileInChunks(const FString& FileName, TFunctionRef<bool(const uint8* Data, int64 Count)> Consumer) const
{
	if (State->Archive == nullptr)
	{
		return false;
	}
	const int32 Found = ZipArchiveReaderInternal::FindEntry(*State, FileName);
	if (Found == INDEX_NONE)
	{
		return false;
	}
	const zip_uint64_t EntryIndex = State->Indices[Found];
	zip_stat_t Stat;
	zip_stat_init(&Stat);
	if (zip_stat_index(State->Archive, EntryIndex, 0, &Stat) != 0 || (Stat.valid & ZIP_STAT_SIZE) == 0)
	{
		return false;
	}
	zip_file_t* Entry = zip_fopen_index(State->Archive, EntryIndex, 0);
	if (Entry == nullptr)
	{
		return false;
	}
	// Each consumer call gets at most this many bytes.
	constexpr zip_uint64_t ChunkBytes = 64 * 1024;
	TArray<uint8> Chunk;
	Chunk.SetNumUninitialized(int32(ChunkBytes));
	const zip_uint64_t Declared = Stat.size;
	zip_uint64_t Total = 0;
	bool bOk = true;
	for (;;)
	{
		const zip_int64_t Got = zip_fread(Entry, Chunk.GetData(), ChunkBytes);
		if (Got < 0)
		{
			bOk = false;
			break;
		}
		if (Got == 0)
		{
			// The end is also where libzip checks the entry's checksum.
			bOk = Total == Declared;
			break;
		}
		Total += zip_uint64_t(Got);
		// The size check runs before the consumer. For example, with 100000 declared and two
		// 65536-byte reads, the second read brings Total to 131072, so it fails without passing
		// that chunk on.
		if (Total > Declared || !Consumer(Chunk.GetData(), int64(Got)))
		{
			bOk = false;
			break;
		}
	}
	zip_fclose(Entry);
	return bOk;
}

bool FZipArchiveReader::IsSymbolicLink(const FString& FileName) const
{
	if (State->Archive == nullptr)
	{
		return false;
	}
	// Only the first entry with that exact name is examined.
	for (int32 Index = 0; Index < State->Names.Num(); ++Index)
	{
		if (!State->Names[Index].Equals(FileName, ESearchCase::CaseSensitive))
		{
			continue;
		}
		zip_uint8_t System = 0;
		zip_uint32_t Attributes = 0;
		if (zip_file_get_external_attributes(State->Archive, State->Indices[Index], 0, &System, &Attributes) != 0)
		{
			return false;
		}
		// Unix archivers keep the file mode in the upper half; 0120000 is a symbolic link.
		constexpr zip_uint32_t TypeMask = 0170000;
		constexpr zip_uint32_t LinkType = 0120000;
		// Example: a mode of 0120777 stored in the upper 16 bits masks to 0120000, a link, while a
		// regular 0100644 masks to 0100000. Archives made on other systems always give false.
		return System == ZIP_OPSYS_UNIX && ((Attributes >> 16) & TypeMask) == LinkType;
	}
	return false;
}
