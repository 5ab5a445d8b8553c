#include "interop_support.h"
