#include "Misc/CoreDelegates.h"

FSimpleMulticastDelegate& FCoreDelegates::GetMemoryTrimDelegate()
{
	// Never destroyed: pools still bound to it free their blocks while static objects are torn down.
	static FSimpleMulticastDelegate* Delegate = new FSimpleMulticastDelegate();
	return *Delegate;
}

FSimpleMulticastDelegate& FCoreDelegates::GetThreadCachesUnusedDelegate()
{
	// Never destroyed, as the trim's: threads may go idle while static objects are torn down.
	static FSimpleMulticastDelegate* Delegate = new FSimpleMulticastDelegate();
	return *Delegate;
}
