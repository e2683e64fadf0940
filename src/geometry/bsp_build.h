// The BSP build: turns a list of triangles into the node tree of BspTree.
//
// Rule: nodes are built one at a time from a stack of pending lists (front
// side before back side, as a recursion would), so the build needs no call
// stack as deep as the tree, and a node's list is freed as soon as the node
// is split. Every triangle object sits in exactly one pending list or node,
// so the lists never hold more than the tree will.
#pragma once

#include "geometry/bsp_tree.h"
#include "utilities/array.h"

namespace bsp_detail {

// Builds the nodes for the triangles of list, in list order, and empties
// list (its storage stays). Returns the root, or null for an empty list.
// statistics receives the figures of this build.
BspNode *buildNodes(Array<BspTriangle *> &list, int splitCost, int balanceCost, int planarCost,
                    const BspBuildLimits &limits, BspStatistics &statistics);

}  // namespace bsp_detail
