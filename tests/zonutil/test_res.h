// Resource numbers of the zonutil test program.
#pragma once
#define IDB_HALF_RED 101
#define IDD_PROBE 201
#define ID_MISSING 299  // no resource has this number
