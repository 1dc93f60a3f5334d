#pragma once
// The transfer of prepared rows into a row-list view is shared with the planner window.
#include "planner/ListViewRows.h"
