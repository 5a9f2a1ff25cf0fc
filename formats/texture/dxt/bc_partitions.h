#pragma once
// The partition shapes shared by BC6H (the first 32 two-subset shapes) and BC7: which subset each
// pixel of a block belongs to, and the anchor pixel of each subset, whose index is stored with
// its top bit left out (always 0).

#include "framework/types.h"

// Subset of pixel i (row order) of shape p: (kBcPartitions2[p] >> (2 * i)) & 3, the same for 3.
extern const u32 kBcPartitions2[64];
extern const u32 kBcPartitions3[64];

// Anchor pixel of subset 1 of the two-subset shapes, and of subsets 1 and 2 of the three-subset
// shapes. Subset 0's anchor is always pixel 0.
extern const u8 kBcAnchor2[64];
extern const u8 kBcAnchor3Second[64];
extern const u8 kBcAnchor3Third[64];
