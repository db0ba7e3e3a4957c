#pragma once
// The group index is read and written in records/group_index.h.
#include "records/group_index.h"
