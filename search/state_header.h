#pragma once
// The state file's head is read and written in records/state_header.h.
#include "records/state_header.h"
