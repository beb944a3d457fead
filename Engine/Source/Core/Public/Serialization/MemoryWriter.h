/*
 * Writes archive bytes into a caller-owned array, held by reference so it must outlive the writer.
 * Writes go at the current offset, overwriting or growing the array.
 */
#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Serialization/Archive.h"

#include <cstring>

/** An archive that writes into a byte array, growing it as needed, from its start. */
class FMemoryWriter : public FArchive
{
public:
	explicit FMemoryWriter(TArray<uint8>& InBytes)
		: Bytes(InBytes)
	{
		bArIsSaving = true;
	}

	virtual void Serialize(void* V, int64 Length) override
	{
		if (Length <= 0)
		{
			return;
		}
		/* The array indexes with int32, so a write ending past MAX_int32 sets the error flag and
		   writes nothing. */
		if (Offset + Length > int64(MAX_int32))
		{
			SetError();
			return;
		}
		const int32 End = int32(Offset + Length);
		if (End > Bytes.Num())
		{
			Bytes.SetNumUninitialized(End);
		}
		std::memcpy(Bytes.GetData() + Offset, V, size_t(Length));
		Offset = End;
	}

	/* This works only before anything was written; the offset moves to the adopted array's end, so
	   later writes append. */
	virtual bool AdoptBytes(TArray<uint8>& InBytes) override
	{
		if (Offset != 0 || Bytes.Num() != 0)
		{
			return false;
		}
		Bytes = MoveTemp(InBytes);
		InBytes.Reset();
		Offset = Bytes.Num();
		return true;
	}

	virtual int64 Tell() override { return Offset; }
	virtual int64 TotalSize() override { return Bytes.Num(); }
	virtual void Seek(int64 InPos) override { Offset = InPos; }

private:
	TArray<uint8>& Bytes;
	int64 Offset = 0;
};
