// Placeholder until the services arrive.
#include "platform/windows.h"
