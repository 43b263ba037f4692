#pragma once
// Choosing where a model comes from: its ".model" cache while that is not
// older than the OBJ file, else the OBJ file (and its libraries), after which
// the cache is written anew beside it. Main thread only; the caller owns the
// ModelData it passes.
#include "framework/generic/containers.h"
#include "quillmoor/scenegraph/model.data.h"

// Loads `name` + ".model" or `name` + ".obj" (names resolved through the
// search paths) into `model`. `folder` receives the folder of the file read,
// with a trailing "/": textures are looked for there. True when the model
// has at least one mesh. A cache that exists, is new enough and fails to
// read stops the load: the OBJ file is not tried.
bool LoadModelFiles(const qm::string& name, ModelData& model, qm::string& folder);
