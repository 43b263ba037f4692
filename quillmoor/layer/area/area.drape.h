#pragma once
// Area layers draped over the relief: each drawn tile's layer node gives
// its polygons (coverage on the tile's 128 x 128 grid and colour) to the
// layer texture the planet attached to the tile this frame; the terrain
// drawing then turns them into the tile's drape (LayerTexture::Prepare).
// Main thread only, inside the planet's frame.
namespace VectorLayer {

class Layer;
class LayerNode;

// The coverage of each polygon of the node on its tile's grid, computed
// once per node (a node decoded anew starts unprepared).
void prepare2d(LayerNode& node);
// Walks the layer's tree along the tiles of this frame down to the drawn
// ones (asking for child tiles on the way) and drapes their polygons.
void Render2D(Layer& layer, LayerNode* node);
// One drawn tile: colours from the layer's first feature filter, the
// coverage, and the polygons appended to the tile's layer texture.
void RenderGeometry2D(Layer& layer, LayerNode* node);

}  // namespace VectorLayer
