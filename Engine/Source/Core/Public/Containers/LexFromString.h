#pragma once

// LexToString / LexFromString live with FString.
#include "Containers/UnrealString.h"
