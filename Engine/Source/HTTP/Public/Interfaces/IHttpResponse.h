#pragma once

#include "Interfaces/IHttpBase.h"

/** A received response. */
class IHttpResponse : public IHttpBase
{
public:
	virtual int32 GetResponseCode() const = 0;
	/** The body read as UTF-8. */
	virtual FString GetContentAsString() const = 0;
};
