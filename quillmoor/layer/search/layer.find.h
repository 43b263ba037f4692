#pragma once
// The searches of the three layer kinds over their node trees: they fill a
// search record with the hits nearest its location (points, line segments)
// or the polygons that contain it. Each first runs the layer's load step and
// finds nothing while the layer is not ready; missing child tiles are asked
// for, so a later search can answer from finer tiles. "Visible" searches
// read the tile flags of the last drawn frame (leaf, traversed), so a call
// between frames answers for that frame. Main thread.
namespace VectorLayer {

class DataSearch;
class Layer;

// Points: every node on the way down; with the record's root flag every
// vertex of the root node (the only way to find an in-memory layer's
// points).
void FindNearestPoints(Layer& layer, DataSearch& search, bool visible);
// Line segments of the deepest nodes only.
void FindNearestLines(Layer& layer, DataSearch& search);
void FindNearestLinesVisible(Layer& layer, DataSearch& search);
// The polygons containing the location (odd-even over their rings).
void FindInside(Layer& layer, DataSearch& search);
// Nothing: only the load step runs.
void FindInsideVisible(Layer& layer, DataSearch& search);
// Every polygon of the tiles drawn in the last frame.
void FindAllVisible(Layer& layer, DataSearch& search);

}  // namespace VectorLayer
