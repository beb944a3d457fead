#pragma once

#include "CoreMinimal.h"
#include "HttpServerResponse.h"

/** Completes a request; takes ownership of the reply. Callable from any thread, once. */
using FHttpResultCallback = TFunction<void(TUniquePtr<FHttpServerResponse>&& Response)>;
