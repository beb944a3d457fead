#pragma once

#include "CoreTypes.h"

/** What an event handler answers: whether it consumed the event. */
class FReply
{
public:
	static FReply Handled() { return FReply(true); }
	static FReply Unhandled() { return FReply(false); }

	bool IsEventHandled() const { return bHandled; }

private:
	explicit FReply(bool bInHandled)
		: bHandled(bInHandled)
	{
	}

	bool bHandled;
};
