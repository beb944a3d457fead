#include "Modules/ModuleManager.h"

// The solver keeps no state of its own; the module exists so the plugin can load it by name.
IMPLEMENT_MODULE(FDefaultModuleImpl, SorvanLayoutCore)
