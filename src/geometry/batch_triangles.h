// Handing a model's triangles to a BspTree the way the scene does: every
// consecutive group of three indices of an indexed batch is one triangle, and
// a vertex's position is the first three floats of its record.
#pragma once

#include "geometry/batch.h"
#include "geometry/bsp_tree.h"

// Adds the batch's triangles to tree with the given tag and returns how many
// were added. A group that names a vertex past the batch's vertices is
// skipped; a batch without indices or with vertices shorter than three floats
// adds nothing.
unsigned int addBatchTriangles(BspTree &tree, const Batch &batch, int tag = 0);

// How many of the triangles addBatchTriangles would add have a corner with
// a coordinate that is not a finite number (NaN or infinite).
unsigned int countNonFiniteBatchTriangles(const Batch &batch);
