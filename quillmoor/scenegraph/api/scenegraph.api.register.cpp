// The registration of the scene graph's six classes and their method tables.
// Names, argument names and help texts are what scripts read back, so they
// stand exactly as scripts have always seen them.
#include "framework/core/system/memory.h"
#include "quillmoor/scenegraph/api/scenegraph.api.h"

// Zero means not yet registered. These tags are constant-initialized, so they hold zero before any
// dynamic initialization in the program runs. scenegraph_api_init replaces each with its id, and
// tests only this first one to see whether it has already run.
unsigned qmScenegraph::classTag = 0;
unsigned qmScenegraphNode::classTag = 0;
unsigned qmVehicle::classTag = 0;
unsigned qmObject3d::classTag = 0;
unsigned qmMesh::classTag = 0;
unsigned qmCamera::classTag = 0;

namespace {

// A template because each member function pointer has its own type, which carries the class and
// the parameter list; M is deduced, so the rows below need no casts. args is one comma-separated
// string naming the script arguments in order, or null for a method that takes nothing beyond the
// context.
template <typename M>
void Add(unsigned cls, M method, unsigned result, const char* name, const char* args, const char* help) {
  // The null test keeps qmARGS from being applied to a method without arguments. The name is
  // needed twice, by registerMethod and inside the method info, and taking it from one parameter
  // keeps the two equal.
  APIManager::registerMethod(cls, name, qmMethodInfo(method, result, name, args ? qmARGS(args) : nullptr, help));
}

// The allocators share one signature returning the base pointer, so registerClass can take each of
// them as a qmAllocFn. The constructors read classTag, so an object allocated before its tag is
// assigned would be tagged zero.
qmClass* qmScenegraph_alloc() { return mem::pool_new<qmScenegraph>(); }
// No argument is passed on, so the constructor's default supplies the plain node's tag.
qmClass* qmScenegraphNode_alloc() { return mem::pool_new<qmScenegraphNode>(); }
qmClass* qmVehicle_alloc() { return mem::pool_new<qmVehicle>(); }
qmClass* qmObject3d_alloc() { return mem::pool_new<qmObject3d>(); }
qmClass* qmMesh_alloc() { return mem::pool_new<qmMesh>(); }
qmClass* qmCamera_alloc() { return mem::pool_new<qmCamera>(); }

// Short names for the result kinds, to keep the tables readable. The kind is what scripts are told
// to expect and is separate from the C++ return type: enable returns a bool in C++, yet is
// registered with N.
const unsigned N = qmReturnNone, I = qmReturnInteger, F = qmReturnFloat, O = qmReturnObject;

}  // namespace

void qmScenegraph::InitializeClass() {
  typedef qmScenegraph C;
  // Copied when the function runs, so classTag must already hold the registered id; running this
  // earlier would file the whole table under class 0.
  const unsigned c = classTag;
  Add(c, &C::setRenderBoundingBoxes, N, "setRenderBoundingBoxes", "enable",
      "Enable/disable rendering of object bounding boxes.");
  Add(c, &C::getRootNode, O, "getRootNode", nullptr, "Retrieve the root node of the scengraph.");
  Add(c, &C::getCurrentCamera, O, "getCurrentCamera", nullptr, "Retrieve the currently set camera.");
  // The four names stand for the four parameters after ctx, in order. The method pointer carries
  // the types: x and y are doubles, callback and user are unsigned.
  Add(c, &C::pick, N, "pick", "x,y,callback,user", "Determine which object is rendered at a location on the screen.");
  Add(c, &C::getLastPicked, O, "getLastPicked", nullptr,
      "Retrieve the object which was the result of the most recent call to pick().");
  Add(c, &C::getTextureFontWidth, I, "getTextureFontWidth", "font,text",
      "Determine the width of a string using the specified font.");
  Add(c, &C::getTextureFontHeight, I, "getTextureFontHeight", "font,text",
      "Determine the height of a string using the specified font.");
  Add(c, &C::setGlobalAmbient, N, "setGlobalAmbient", "red,green,blue", "Set the global ambient light scalar.");
  Add(c, &C::setGlobalDiffuse, N, "setGlobalDiffuse", "red,green,blue", "Set the global diffuse light scalar.");
  Add(c, &C::setGlobalSpecular, N, "setGlobalSpecular", "red,green,blue", "Set the global specualr light scalar.");
  // All eight arguments are qmClass pointers, so the compiler cannot catch a swapped pair; the
  // order of the names must follow the declaration. No result is declared, and the names mark the
  // last two objects as the outputs.
  Add(c, &C::concatHPR, N, "concatHPR", "imu_lla,imu_hpr,arm_xyz,arm_hpr,eye_xyz,eye_hpr,out_lla,out_hpr",
      "Super special case function for determining orientation of FLIR camera.");
}

// This table serves the plain node and, through registerBaseMethods, the four derived classes. A
// row changed here therefore changes what scripts see on vehicles, models, meshes and cameras too.
void qmScenegraphNode::InitializeClass() {
  typedef qmScenegraphNode C;
  const unsigned c = classTag;
  Add(c, &C::enable, N, "enable", nullptr, "Enable rendering.");
  Add(c, &C::disable, N, "disable", nullptr, "Disable rendering.");
  // The script's argument name is constrain while the C++ parameter is called on. Only position
  // ties the two together, so renaming a C++ parameter leaves the script interface alone, but
  // reordering parameters does not.
  Add(c, &C::constrain, N, "constrain", "constrain", "Constrain rotation to maintain up direction.");
  Add(c, &C::setCullMode, N, "setCullMode", "mode", "Set culling mode: mode is front, back, or none.");
  Add(c, &C::setNodeTests, N, "setNodeTests", "test_cam,test_size,test_earth,test_nearplane",
      "Set which tests are used to cull.");
  Add(c, &C::scaleNearPlane, N, "scaleNearPlane", "scale",
      "Set a scalar for the near plane to adjust depth sorting. Should be very close to 1.0.");
  Add(c, &C::isValid, I, "isValid", nullptr, "Determine if node/object is valid and usable.");
  Add(c, &C::isVisible, I, "isVisible", nullptr, "Determine if node/object is currently visible");
  Add(c, &C::isEnabled, I, "isEnabled", nullptr, "Determine if node/object is enabled.");
  Add(c, &C::getNodeID, I, "getNodeID", nullptr, "Get the unique ID of the node/object.");
  Add(c, &C::dumpNode, N, "dumpNode", "dump_matrix",
      "Dump the node/object's position and orientation info to standard out.");
  Add(c, &C::getWorldInfo, O, "getWorldInfo", nullptr,
      "Retrieve an object containing the position and orientation of the node/object.");
  Add(c, &C::setWorldInfo, N, "setWorldInfo", "world_info", "Set the position and orientation of the node/object.");
  Add(c, &C::getWorldPosition, O, "getWorldPosition", nullptr, "Retrieve the position of the node/object.");
  Add(c, &C::getWorldOrientation, O, "getWorldOrientation", nullptr, "Retrieve the orientation of the node/object.");
  // Longitude comes first, and as all three are doubles a reversed pair still compiles. A point at
  // 10 degrees east and 50 degrees north is passed as 10, 50 and then the altitude.
  Add(c, &C::setWorldPosition, N, "setWorldPosition", "longitude,latitude,altitude",
      "Set the position of the node/object.");
  Add(c, &C::setWorldOrientation, N, "setWorldOrientation", "heading,pitch,roll",
      "Set the orientation of the node/object.");
  Add(c, &C::getBoundingBoxSize, N, "getBoundingBoxSize", nullptr,
      "Get the bounding box dimensions (in meters) for the node/object.");
  Add(c, &C::resetTransform, N, "resetTransform", nullptr,
      "Reset the position and orientation of the node/object to its origin.");
  Add(c, &C::translate, N, "translate", "x,y,z", "Translate the node/object in meters.");
  Add(c, &C::translateCurve, N, "translateCurve", "x,y,z",
      "Translate the node/object in meters, while following the curve of the earth.");
  Add(c, &C::translateUnits, N, "translateUnits", "x,y,z", "Translate the node/object in true units.");
  Add(c, &C::translateLocal, N, "translateLocal", "x,y,z",
      "Translate the node/object, relative to its orientation, in meters.");
  Add(c, &C::translateLocalUnits, N, "translateLocalUnits", "x,y,z",
      "Translate the node/object, relative to its orientation, in true units.");
  Add(c, &C::translateLocalCurve, N, "translateLocalCurve", "x,y,z",
      "Translate the node/object, relative to its orientation, in meters, while following the curve of the earth.");
  Add(c, &C::rotateHPR, N, "rotateHPR", "heading,pitch,roll", "Rotate the node/object, in degrees.");
  Add(c, &C::scale, N, "scale", "x,y,z", "Scale the node/object, in true units.");
  Add(c, &C::scaleToWorld, N, "scaleToWorld", "unit_type",
      "Scale the node/object to match real-world size, using the specified units (such as inches, feet, etc...).");
  Add(c, &C::nodeLookAt, N, "nodeLookAt", "longitude,latitude,altitude",
      "Orient the node/object so it is pointed towards a specific location.");
  Add(c, &C::createNode, O, "createNode", "relative",
      "Create a new child node. If relative is set, its position and orientation will be relative to this "
      "node/object.");
  Add(c, &C::createVehicle, O, "createVehicle", "relative",
      "Create a new vehicle object. If relative is set, its position and orientation will be relative to this "
      "node/object.");
  // The file comes before relative here, while the other create methods take relative as their
  // only argument.
  Add(c, &C::createObject3d, O, "createObject3d", "file,relative",
      "Create a new 3d object from a file. If relative is set, its position and orientation will be relative to "
      "this node/object.");
  Add(c, &C::createMesh, O, "createMesh", "relative",
      "Create a new dynamic mesh object. If relative is set, its position and orientation will be relative to this "
      "node/object.");
  Add(c, &C::createCamera, O, "createCamera", "relative",
      "Create a new camera object. If relative is set, its position and orientation will be relative to this "
      "node/object.");
  Add(c, &C::getNode, O, "getNode", nullptr, "Retrieve the internal node of the object. If this is just a node then ");
  // A handle holds just an id, so removal concerns every handle that carries the same id, not only
  // the one the script called.
  Add(c, &C::removeNode, N, "removeNode", nullptr,
      "Remove this node/object from the scenegraph. It will no longer be valid after calling this function.");
  Add(c, &C::abandonParentNode, N, "abandonParentNode", nullptr, "Detach this node/object from its parent.");
  Add(c, &C::adoptChildNode, N, "adoptChildNode", "node", "Attach a node to this one as its child.");
}

// Lists only what a vehicle adds. The node methods have already been attached by
// registerBaseMethods when this runs, so repeating one here would register the same name for this
// class a second time.
void qmVehicle::InitializeClass() {
  typedef qmVehicle C;
  const unsigned c = classTag;
  Add(c, &C::setLongitudeState, N, "setLongitudeState", "fLon,fTime",
      "Set a state for the longitude of the vehicle at a given time.");
  Add(c, &C::setLatitudeState, N, "setLatitudeState", "fLat,fTime",
      "Set a state for the latitude of the vehicle at a given time.");
  Add(c, &C::setAltitudeState, N, "setAltitudeState", "fAlt,fTime",
      "Set a state for the altitude of the vehicle at a given time.");
  Add(c, &C::setHeadingState, N, "setHeadingState", "fHead,fTime",
      "Set a state for the heading of the vehicle at a given time.");
  Add(c, &C::setPitchState, N, "setPitchState", "fPit,fTime",
      "Set a state for the pitch of the vehicle at a given time.");
  Add(c, &C::setRollState, N, "setRollState", "fRoll,fTime", "Set a state for the roll of the vehicle at a given time.");
  Add(c, &C::predictState, N, "predictState", "fTime",
      "Set the world position/orientation of the object to a predicted state at a given time.");
  Add(c, &C::resetStates, N, "resetStates", nullptr, "Reset the predictors for all of the states.");
}

void qmObject3d::InitializeClass() {
  typedef qmObject3d C;
  const unsigned c = classTag;
  Add(c, &C::setTexture, N, "setTexture", "texture_file", "Set a texture from a file to the whole object.");
  // The two colors arrive as objects, unlike setDiffuse and the other material setters, which take
  // each component as a separate number.
  Add(c, &C::setTextureAsFont, N, "setTextureAsFont", "font,text,color,shadow_color",
      "Generate a texture from a string using a font and set it to the whole object.");
  Add(c, &C::setTextureWrapMode, N, "setTextureWrapMode", "mode",
      "Set the texture wrapping mode of the object: mode is clamp or repeat.");
  Add(c, &C::resetUVs, N, "resetUVs", nullptr, "Reset the UVs of the object to thier original position.");
  Add(c, &C::translateUVs, N, "translateUVs", "x,y", "Translate the UVs of the object.");
  Add(c, &C::rotateUVs, N, "rotateUVs", "x,y,z", "Rotate the UVs of the object.");
  Add(c, &C::scaleUVs, N, "scaleUVs", "x,y", "Scale the UVs of the object.");
  Add(c, &C::setDiffuse, N, "setDiffuse", "red,green,blue,alpha",
      "Set the diffuse color of the object. Color components are in the range of 0.0 to 1.0.");
  Add(c, &C::setAmbient, N, "setAmbient", "red,green,blue,alpha",
      "Set the ambient color of the object. Color components are in the range of 0.0 to 1.0.");
  Add(c, &C::setEmission, N, "setEmission", "red,green,blue,alpha",
      "Set the missive color of the object. Color components are in the range of 0.0 to 1.0.");
  // Shininess is the fifth number, after alpha, and the 0.0 to 1.0 range applies only to the four
  // color components before it.
  Add(c, &C::setSpecular, N, "setSpecular", "red,green,blue,alpha,shininess",
      "Set the specular color and shininess of the object. Color components are in the range of 0.0 to 1.0. TODO: "
      "Range of shininess.");
  Add(c, &C::setOpacity, N, "setOpacity", "opacity",
      "Set the overall opacity of the object. Opacity is in the range of 0.0 to 1.0.");
}

void qmMesh::InitializeClass() {
  typedef qmMesh C;
  const unsigned c = classTag;
  Add(c, &C::setColor, N, "setColor", "red,green,blue,alpha",
      "Set the color of the mesh. Color components are in the range of 0.0 to 1.0.");
  Add(c, &C::setType, N, "setType", "type",
      "Set the type of the mesh: type can be point, line, linestrip, lineloop, triangle, trianglestrip, "
      "trianglefan, quad, quadstrip, or polygon.");
  Add(c, &C::setPointSize, N, "setPointSize", "size",
      "Set the size of the points in the mesh. Only affects the mesh if it is a point type.");
  Add(c, &C::setLineWidth, N, "setLineWidth", "width",
      "Set the width of lines in the mesh. Only affects the mesh if it is a line type.");
  // The three methods that add a vertex have identical signatures and differ only in what the
  // numbers mean. The values 1, 2, 3 are true units here, meters in addVertexMeters, and longitude
  // 1, latitude 2, altitude 3 in addVertexPolar.
  Add(c, &C::addVertex, N, "addVertex", "x,y,z", "Add a vertex, using true units, to the mesh.");
  Add(c, &C::addVertexMeters, N, "addVertexMeters", "x,y,z", "Add a vertex, using meters, to the mesh.");
  Add(c, &C::addVertexPolar, N, "addVertexPolar", "longitude,latitude,altitude",
      "Add a vertex, using geographic coordinates, to the mesh.");
  Add(c, &C::clear, N, "clear", nullptr, "Clear all vertices from the mesh.");
  Add(c, &C::setAsFrustum, N, "setAsFrustum", "field_of_view,aspect_ratio,near_plane,far_plane",
      "Create the mesh as a frustum shape. This function clears the current contents of the shape.");
  // Here shape_file is a scriptable object, not a path as the file argument of createObject3d is.
  // The value -1 is reserved as the request for ground level and is not read as a height.
  Add(c, &C::convertFromShape, N, "convertFromShape", "shape_file,shape_index,elevation",
      "Create the mesh from a shape in a shape file. An elevation of -1 will set the elevation of each vertex to "
      "ground level. This function clears the current contents of the shape.");
  Add(c, &C::convertToShape, O, "convertToShape", "shape_file", "Append this mesh as a shape to a shape file object.");
  // None of the four result kinds used in these tables is a boolean, so yes/no answers such as
  // this one and isValid are declared as integers.
  Add(c, &C::isWaiting, I, "isWaiting", nullptr,
      "Determine if the shape is waiting for its vertices to receive elevation after a call to convertFromShape() "
      "with an elevation of -1. See convertFromShape().");
}

void qmCamera::InitializeClass() {
  typedef qmCamera C;
  const unsigned c = classTag;
  Add(c, &C::use, N, "use", nullptr, "Set this as the active camera.");
  Add(c, &C::useForVisibility, N, "useForVisibility", nullptr, "Set this as the active visibility camera.");
  Add(c, &C::isActive, N, "isActive", nullptr, "Returns whether this camera is the active camera.");
  Add(c, &C::setManualAspect, N, "setManualAspect", "manual",
      "Set the manual status of the aspect ratio of the camera. If manual is set, aspect ratio is controlled by the "
      "setAspectRatio() function.");
  Add(c, &C::setAspectRatio, N, "setAspectRatio", "aspect_ratio",
      "Set the aspect ratio of the camera. Only affects cameras whose aspect ratio is manual. See "
      "setManualAspect().");
  Add(c, &C::setOffset, N, "setOffset", "x,y", "TODO");
  Add(c, &C::setFieldOfView, N, "setFieldOfView", "field_of_view", "Set the field of view of the camera.");
  Add(c, &C::getManualAspect, I, "getManualAspect", nullptr,
      "If true, aspect ratio is manual. If false, it is automatic.");
  // Declared as a float, like the other camera measurements below, while the manual flag above is
  // an integer.
  Add(c, &C::getAspectRatio, F, "getAspectRatio", nullptr, "Retrieve the aspect ratio of the camera.");
  Add(c, &C::getFieldOfView, F, "getFieldOfView", nullptr, "Retrieve the field of view of the camera.");
  Add(c, &C::getOffsetX, F, "getOffsetX", nullptr, "TODO");
  Add(c, &C::getOffsetY, F, "getOffsetY", nullptr, "TODO");
  Add(c, &C::getNearPlane, F, "getNearPlane", nullptr, "Retrieve the near plane distance of the camera.");
}

// Works in a fixed order: a class gets its id, then its method table, and the node class is
// complete before the classes that build on it. A second call returns at once and changes nothing.
void scenegraph_api_init() {
  // Registering twice would give the classes second ids and tables.
  if (qmScenegraph::classTag != 0) return;
  // The id must be stored before InitializeClass runs, because that function reads it from
  // classTag. Storing it also arms the check above, which relies on registered ids being nonzero.
  qmScenegraph::classTag = APIManager::registerClass("qmScenegraph", &qmScenegraph_alloc);
  qmScenegraph::InitializeClass();
  // Comes before the derived classes because the loop below passes this tag to
  // registerBaseMethods; at that point the tag must be set and the node's table filled.
  qmScenegraphNode::classTag = APIManager::registerClass("qmScenegraphNode", &qmScenegraphNode_alloc);
  qmScenegraphNode::InitializeClass();
  // One row of the table that drives the loop, so that the four derived classes go through exactly
  // the same steps in the same order.
  struct Derived {
    // A pointer, because the id does not exist yet when the table is built; the loop writes it
    // through to the class's static member.
    unsigned* tag;
    const char* name;
    qmAllocFn alloc;
    // InitializeClass is static, so a plain function pointer holds it and no object is needed to
    // call it.
    void (*init)();
  };
  // The order of the rows is the order of registration, and so the order in which scripts see
  // these classes. A new kind of node handle needs a row here as well as its own classTag,
  // allocator and InitializeClass.
  const Derived derived[] = {
      {&qmVehicle::classTag, "qmVehicle", &qmVehicle_alloc, &qmVehicle::InitializeClass},
      {&qmObject3d::classTag, "qmObject3d", &qmObject3d_alloc, &qmObject3d::InitializeClass},
      {&qmMesh::classTag, "qmMesh", &qmMesh_alloc, &qmMesh::InitializeClass},
      {&qmCamera::classTag, "qmCamera", &qmCamera_alloc, &qmCamera::InitializeClass},
  };
  // For the first row, registerClass returns an id for qmVehicle, which is written to
  // qmVehicle::classTag; the node's methods are then attached to that id, and
  // qmVehicle::InitializeClass adds the vehicle's own. The rows are const, but that protects only
  // the tag pointer, not the static member it points to, so the write is allowed.
  for (const Derived& d : derived) {
    *d.tag = APIManager::registerClass(d.name, d.alloc);
    // Needs the id stored by the line above. The derived class comes first and the base second;
    // both are unsigned, so swapping them would compile and attach methods in the wrong direction.
    APIManager::registerBaseMethods(*d.tag, qmScenegraphNode::classTag);
    d.init();
  }
}
