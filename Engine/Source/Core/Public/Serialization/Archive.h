#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"

// A byte stream that is either read (loading) or written (saving).
class FArchive
{
public:
	virtual ~FArchive() = default;

	// Reads into V when loading, writes V when saving; a failure sets the error flag.
	virtual void Serialize(void* V, int64 Length) = 0;
	virtual int64 Tell() = 0;
	virtual int64 TotalSize() = 0;
	virtual void Seek(int64 InPos) = 0;
	virtual void Flush()
	{
	}
	// Takes Bytes as everything written so far when nothing was, so a finished text moves into the
	// stream instead of being copied; false (Bytes untouched) when the stream cannot take them so.
	virtual bool AdoptBytes(TArray<uint8>& Bytes)
	{
		(void)Bytes;
		return false;
	}
	// Ends the stream; false when any operation failed.
	virtual bool Close()
	{
		return !bArIsError;
	}

	bool AtEnd()
	{
		return Tell() >= TotalSize();
	}
	bool IsLoading() const
	{
		return bArIsLoading;
	}
	bool IsSaving() const
	{
		return bArIsSaving;
	}
	bool IsError() const
	{
		return bArIsError;
	}
	void SetError()
	{
		bArIsError = true;
	}

protected:
	bool bArIsLoading = false;
	bool bArIsSaving = false;
	bool bArIsError = false;
};
