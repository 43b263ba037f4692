#pragma once
// A loaded model as the scene graph holds it: a counted resource that its
// model node owns (one reference, given back when the node goes). Main
// thread only.
#include "interfaces/resource.h"

class IObject3D : public IResource {};
