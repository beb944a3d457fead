#pragma once

#include "HAL/CriticalSection.h"
#include "Misc/ScopeRWLock.h"

/** Holds a critical section for the lifetime of the scope. */
class FScopeLock
{
public:
	explicit FScopeLock(FCriticalSection* InSection)
		: Section(InSection)
	{
		Section->Lock();
	}

	~FScopeLock()
	{
		Unlock();
	}

	/** Releases the section early; the destructor then does nothing. */
	void Unlock()
	{
		if (Section != nullptr)
		{
			Section->Unlock();
			Section = nullptr;
		}
	}

	FScopeLock(const FScopeLock&) = delete;
	FScopeLock& operator=(const FScopeLock&) = delete;

private:
	FCriticalSection* Section;
};
