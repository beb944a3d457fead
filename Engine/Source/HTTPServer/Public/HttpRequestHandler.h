#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "HttpResultCallback.h"
#include "HttpServerRequest.h"

/**
 * A route's handler, called on the game thread. It answers through the callback, now or later;
 * returning false without having answered means the route did not handle the request.
 */
using FHttpRequestHandler = TDelegate<bool(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)>;
