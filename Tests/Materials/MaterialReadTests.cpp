#include "MaterialTestWorld.h"
