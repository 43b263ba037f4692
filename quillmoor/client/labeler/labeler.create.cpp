// The labelers the planet makes.
#include "quillmoor/client/labeler/hinged.labeler.h"
#include "quillmoor/client/labeler/point.labeler.h"

// The caller owns the new labeler; deleting it releases the features its labels still hold.
IPointLabeler* IPointLabeler::Create() { return new client::PointLabeler(); }
IHingedLabeler* IHingedLabeler::Create() { return new client::HingedLabeler(); }
