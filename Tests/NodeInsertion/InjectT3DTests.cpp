#include "InsertTestWorld.h"
