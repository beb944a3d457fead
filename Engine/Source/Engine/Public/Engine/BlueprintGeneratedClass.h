#pragma once

#include "Engine/Blueprint.h"
